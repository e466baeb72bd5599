// A ground vehicle's tuning as its type data gives it: the model's support,
// collision and track nodes, the speed, turn, friction and suspension keys
// with their defaults, the motion mode and the destroy animation.
#pragma once

#include <cstdint>

#include "promote1.h"
#include "qmath.h"

struct gwNode;
struct QRdrNode;
struct QAnimDef;

// Motion modes; only basic and track are simulated, the others stay still.
constexpr int32_t kDynModeBasic = 0;
constexpr int32_t kDynModeFly = 1;
constexpr int32_t kDynModeSub = 2;
constexpr int32_t kDynModeTrack = 3;
constexpr int32_t kDynModeHover = 4;
constexpr int32_t kDynModeAmphib = 5;

constexpr int kDynSupportPoints = 4;
constexpr int kDynCollisionPoints = 12;
constexpr int kDynWaveValues = 7;

struct CQDynamicsBlock {
  gwNode* rightMorphs = nullptr;
  gwNode* leftMorphs = nullptr;
  gwNode* chassis = nullptr;
  gwNode* rightTracks = nullptr;
  gwNode* leftTracks = nullptr;
  int32_t counters[2] = {0, 0};
  int32_t supportCount = 0;
  QVec3 support[kDynSupportPoints] = {};
  float supportExtra[kDynSupportPoints] = {};
  QVec3 collision[kDynCollisionPoints] = {};

  float accel = 10.0f, maxSpeed = 30.0f;
  float staticFriction = 10000.0f, slideFriction = 10.0f, frictionThird = 0.0f;
  float stopping = 8.0f;
  float quicksandFactor = 0.9f, lavaFactor = 0.8f;
  float turnAccel = 0.6f, turnRate = 2.0f;
  float turnDamping = 30.0f;
  float sideDamping = 30.0f, speedDamping = 30.0f;
  float tiltDamping = 8.0f;
  float mass = 1.0f, inverseMass = 1.0f;
  float gunPitchMin = -0.2588f, gunPitchMax = 0.5f;
  int32_t mode = kDynModeTrack;
  float wave[kDynWaveValues] = {};
  float rideHeight = 2.0f;
  float chassisSmooth = 0.0f;
  float chassisPitch[3] = {0, 0, 0};
  float chassisRoll[3] = {0, 0, 0};
  float bounceKeep = 0.5f, bounceSpin = 0.15f;
  QAnimDef* destroyAnim = nullptr;
  CQValidateDir gunLimits;
};

// The mode of a mode word by its first two letters; fallback when none matches.
int32_t DynamicsModeOfWord(const char* word, int32_t fallback);

// Fills the block from the vehicle's node tree and its type's dynamics list
// (which may be null: every key then takes its default). name and typeName
// find the destroy animation and name the vehicle in reports. The collision
// count is written only when the points come from the "collision" list.
// False, reported, when the type gives neither support nodes nor a
// "platform" list, or neither collide nodes nor a "collision" list: such a
// vehicle cannot stand or collide, so it is not to be created.
bool ReadDynamicsBlock(CQDynamicsBlock* block, gwNode* vehicleNode, QRdrNode* list, const char* name,
                       const char* typeName, int32_t* outCollisionCount);
