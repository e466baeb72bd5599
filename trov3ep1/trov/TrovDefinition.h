// A chassis's definition file "dfn_<chassis>.qrd": handling, aim limits,
// skins, fire points, headlight and the built-in configurations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TrovConfig.h"
#include "TrovLight.h"
#include "TrovSkin.h"
#include "promote1.h"

struct QRdrNode;

// The aim window of one body part (radians).
struct CQAimLimits {
  float minPitch = 0.0f, maxPitch = 0.0f, minYaw = 0.0f, maxYaw = 0.0f;
};

// What the fix-up of fire points needs of a vehicle: its name, the part that
// holds a node of its model, and the aim limits of torso and arms.
class CQFirePointHost {
 public:
  virtual ~CQFirePointHost() = default;
  virtual const char* DisplayName() const = 0;
  // The zone of the part that owns the named node and the node's translation;
  // false when the model has no such node or no part holds it.
  virtual bool FindPart(const char* node, int* zone, float translation[3]) const = 0;
  virtual CQAimLimits Torso() const = 0;  // maxYaw holds the twist limit
  virtual CQAimLimits LeftArm() const = 0;
  virtual CQAimLimits RightArm() const = 0;
};

class CQTrovFirePoint {
 public:
  CQTrovFirePoint() = default;
  // Fixes every fire point of the list once (the first vehicle of a chassis).
  static void CFixup(std::vector<CQTrovFirePoint>& points, const CQFirePointHost& host);

  float aimTolerance = 0.473451f;
  float minPitch = 0.0f, maxPitch = 0.0f, minYaw = 0.0f, maxYaw = 0.0f;
  CQValidateDir range;
  CQAimLimits window;  // what range was set to
  std::string name;
  float radius = 0.0f, share = 0.0f;
  int32_t fileZone = -1;
  int32_t zone = -1;
  float translation[3] = {0.0f, 0.0f, 0.0f};
  uint8_t fixed = 0;
};

struct CQTrovPartDef {
  const char* node = nullptr;
  float scale = 1.0f;
  int32_t value = -1;
  int32_t zone = -1;
};

class CQTrovDefinition {
 public:
  explicit CQTrovDefinition(int chassis);
  // Saves the user configurations, then frees everything.
  ~CQTrovDefinition();
  CQTrovDefinition(const CQTrovDefinition&) = delete;
  CQTrovDefinition& operator=(const CQTrovDefinition&) = delete;

  // The tree of "dfn_<chassis>.qrd" from the definition folder; null without a file.
  static QRdrNode* ReadTree(int chassis);
  // Parses a read tree, which the definition keeps (and frees); false without
  // a tree. A second parse does nothing.
  bool Parse(QRdrNode* tree);
  int FindFirePoint(const char* name) const;

  int32_t chassis;
  uint8_t read = 0;
  QRdrNode* tree = nullptr;
  int32_t reserved = 0;
  int32_t minRating = 10, maxRating = 400;
  uint8_t chicken = 0;
  CQTrovSkinSet* skins = nullptr;
  CQTrovConfigStore* store = nullptr;
  std::vector<CQTrovFirePoint> firePoints;
  CQTrovPartDef parts[18];
  float crouch = 1.0f;
  float lodRange[2] = {95.0f, 85.0f};
  float leanAngle, leanFactor = 1.0f, leanSpeed = 1.0f;
  float shakePitch, shakeYaw, shakeRoll, shakeFreq = 14.0f, shakeDamp = 2.9f;
  float twistLimit, maxPitch, minPitch;
  float recoilBend = 0.5f, recoilSlide = 0.0f, recoilTwist;
  float aimFreq = 3.0f, aimMinPitch, aimMaxPitch, aimMinYaw, aimMaxYaw, aimArmPitch = 0.3f;
  uint8_t ignoreArms = 0;
  CQLightParams headlight;
  // Handling values copied into every configuration of the file.
  float maxTurnRate = 1.2566371f * 0.5f, accelRate = 0.5f, decelRate = 1.3f, turnAccel = 1.5f;
  // The last armour allocation report, for whoever wants to show it.
  std::string lastArmourReport;

 private:
  void ParseSkins(QRdrNode* list);
  void ParseFirePoints(QRdrNode* list);
  void ParseConfigurations(QRdrNode* list);
  CQTrovConfig* ParseConfiguration(const char* name, QRdrNode* body);
};

// Where definition files are read from.
constexpr const char* kTrovDefinitionFolder = "..\\data\\common\\qrdr\\trovs";
