// What the animation module's files share: the table, the switches and the
// helpers the loader, the run time, the event handlers and the saver use.
#pragma once

#include <string>
#include <vector>

#include "qeff.h"

struct QAnimModule {
  bool loaded = false;
  int loadResult = 0;
  std::string lastError;
  QAnimFileImage image;  // definitions (entry 0 unused), tracks, texts
  gwNode* world = nullptr;
  int loadOption = 1;
  char fileName[128] = {};
  int32_t debugFrame = 0;
  // run time
  QVec3 viewer{};
  bool viewerSet = false;
  uint8_t zones[4] = {};
  bool zonesSet = false;
  int immediateStop = 0;
  int effectsDetail = 2;
  int cameraOption = 1;
  float remaining = 0;  // frame time left for this sequence
  uint8_t stagger = 0;
  float random[200] = {};
  int randomIndex = 0;
  // records
  std::vector<QAnimActivationRecord> records;
  int recordLocal = 1;
  int recordForward = 1;
  QAnimForwardCallback forward = nullptr;
  int saveEnabled = 1;
};

extern QAnimModule gAnim;

// Resets the module state (at init).
void qeffAnimModuleInit();
// Event handlers by code; null where a code has none.
using QAnimHandler = int (*)(QAnimDef* instance, QAnimSequence* seq, uint8_t* event);
extern QAnimHandler gAnimHandlers[kQAnimEventCodes + 1];
void qEffAnimInstallEventHandlers();
// The frame time of this frame.
float qeffFrameTime();
// Whether the definition may be used (not null, not invalid).
inline bool qeffValid(const QAnimDef* d) { return d && d->state != ANIM_STATE_INVALID; }
// The node of a reference index (1 and up; -100 the root), null when out of range.
gwNode* qeffRefNode(QAnimDef* d, int32_t ref);
// The ref point of the placement rule (world point).
QVec3 qeffRefPoint(QAnimDef* d, int32_t ref, const QVec3& offset);
// Saves and restores the node states of the bound node entries.
void qeffSaveNodeStates(QAnimDef* d);
void qeffRestoreNodeStates(QAnimDef* d);
void qeffRewind(QAnimSequence* seq);
// Runs the damage sequence once now.
void qeffRunDamageSequence(QAnimDef* d);
// Makes an activation record of the kind from the arguments of a start.
void qeffMakeRecord(int kind, QAnimDef* d, gwNode* root, const QVec3* a, const QVec3* b, const QVec3* c,
                    gwNode* n1, gwNode* n2);
// Registers the save sections (at init when saving is enabled).
void qeffRegisterSaveSections();
// Points the runner at a restored instance and lets it tick.
void qEffAnimResumeRunner(QAnimDef* instance);
