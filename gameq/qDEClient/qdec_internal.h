// What the terrain-feature client's files share: the module state and the
// feature records.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "gmod.h"
#include "qdec.h"
#include "qgeo_model.h"

struct QAnimDef;

struct QDecTextureAnim {
  int32_t ground;  // material index, kQDecNoMaterial for row 0
  QMaterial* crater;
  QAnimDef* anim;
};

// One feature while it is built, and afterwards the owner of its nodes.
struct QDecFeature {
  uint32_t type;
  uint8_t settings[44];
  std::vector<float> rim;  // the circle, after clipping the clipped outline
  float box[4];  // min x, min z, max x, max z
  gwPartitionCell* cell;
  QGeoPatch* patch;
  int row;
  float x, y, z;  // the centre fitted into the cell
  float radius, depth;
  bool textured;
  int nodes;  // nodes that name it as their owner
  bool committed;  // built and logged: its last node frees it
};

struct QDecState {
  gwNode* world = nullptr;
  gwWorldData* data = nullptr;
  QDecCraterSettings crater{};
  QDecQuickSandSettings quick{};
  std::vector<QDecTextureAnim> table;
  std::vector<std::string> quickNames;
  float quickSpeed = 0;
  bool quickSand = false;
  bool saving = true;
  QMaterial* quickSurface = nullptr;
  QMaterial* quickBowl = nullptr;
  std::vector<QDecFeatureEntry> log;
  std::vector<gwNode*> patched;
  std::set<QDecFeature*> live;
};

QDecState& qdecState();
void qdecTrace(const char* text);

// The record with its rim, or null (refused: see the outline steps).
QDecFeature* qdecOutline(uint32_t type, const void* settings, int32_t points, float radius, float depth, float x,
                         float y, float z);
// Frees a record and the uncommitted models of its patch.
void qdecFreeFeature(QDecFeature* f);
// Clips the rim into the terrain; false when nothing could be cut.
bool qdecClip(QDecFeature* f);
// A new "QDEC_FEATURE" node owned by the record, and its model.
QModel3D* qdecFeatureNode(QDecFeature* f, gwNode** nodeOut);
// Detaches and frees a feature node with its model; the record goes with its last node.
void qdecRemoveFeatureNode(gwNode* node);
// Logs the feature and commits its patch.
void qdecCommit(QDecFeature* f, uint32_t type, const void* settings, int bytes);
// The middle ring and bottom centre of a bowl.
void qdecBowl(const QDecFeature* f, std::vector<float>& middle, float* bottom);
