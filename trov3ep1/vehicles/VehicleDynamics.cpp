// The ground vehicle's tuning read from its model and its type's dynamics list.
#include "VehicleDynamics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gcls.h"
#include "qeff.h"
#include "qerr.h"
#include "qrdr.h"

namespace {

// Reports about vehicle types name the set-up's file.
constexpr const char* kSource = "player";
constexpr int kReportLevel = 0x800;
constexpr float kTwoPi = 6.2831855f;

const char* orNone(const char* s) { return s ? s : "(null)"; }

bool numberOf(const QRdrNode* node, float* out) {
  if (!node) return false;
  if (node->type == kQRdrFloat) {
    *out = node->value.f;
    return true;
  }
  if (node->type == kQRdrInt) {
    *out = static_cast<float>(node->value.i);
    return true;
  }
  return false;
}

// The n values after a key: a list of at least n numbers, or (for one value)
// a number. Nothing is stored unless all n are numbers.
bool keyFloats(QRdrNode* list, const char* key, float* out, int n) {
  QRdrNode* v = list ? qRdrFindKey(list, key) : nullptr;
  if (!v) return false;
  float tmp[kDynWaveValues];
  if (v->type == kQRdrList && v->value.list) {
    if (qRdrListSize(v) < n + 1) return false;
    for (int i = 0; i < n; ++i)
      if (!numberOf(&v->value.list[i + 1], &tmp[i])) return false;
  } else if (n != 1 || !numberOf(v, &tmp[0])) {
    return false;
  }
  for (int i = 0; i < n; ++i) out[i] = tmp[i];
  return true;
}

// A list element that is a point: a list of three numbers.
bool pointOf(const QRdrNode* e, QVec3* out) {
  if (!e || e->type != kQRdrList || !e->value.list || qRdrListSize(e) < 4) return false;
  float v[3];
  for (int i = 0; i < 3; ++i)
    if (!numberOf(&e->value.list[i + 1], &v[i])) return false;
  *out = {v[0], v[1], v[2]};
  return true;
}

// Reads up to capacity points of a point list key into out; more are reported
// and ignored, and a malformed element ends the list there. -1 without the
// key or with no point at all.
int readPointList(QRdrNode* list, const char* key, QVec3* out, int capacity, const char* name) {
  QRdrNode* v = list ? qRdrFindKey(list, key) : nullptr;
  if (!v || v->type != kQRdrList || !v->value.list) return -1;
  const int elements = qRdrListSize(v) - 1;
  int count = 0;
  for (int i = 0; i < elements; ++i) {
    QVec3 p;
    if (!pointOf(&v->value.list[i + 1], &p)) {
      qErrReportf(kReportLevel, kSource, __LINE__, "Bad point %d in \"%s\" of %s: the rest is ignored", i, key,
                  orNone(name));
      break;
    }
    if (count == capacity) {
      qErrReportf(kReportLevel, kSource, __LINE__, "\"%s\" of %s has %d points; only %d are used", key,
                  orNone(name), elements, capacity);
      break;
    }
    out[count++] = p;
  }
  return count > 0 ? count : -1;
}

bool translationOf(gwNode* n, QVec3* out) {
  return gwObject3DGetTranslate(n, &out->x, &out->y, &out->z) == 0;
}

// The collide nodes in storage order: points 3-5 take nodes 06-08 and points
// 6-8 nodes 03-05, so each side's run of points lies together.
constexpr int kCollideOrder[kDynCollisionPoints] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};

}  // namespace

int32_t DynamicsModeOfWord(const char* word, int32_t fallback) {
  if (!word) return fallback;
  static const struct {
    const char* prefix;
    int32_t mode;
  } kModes[] = {{"ba", kDynModeBasic}, {"fl", kDynModeFly},   {"su", kDynModeSub},
                {"tr", kDynModeTrack}, {"ho", kDynModeHover}, {"am", kDynModeAmphib}};
  for (const auto& m : kModes)
    if (std::strncmp(word, m.prefix, 2) == 0) return m.mode;
  return fallback;
}

bool ReadDynamicsBlock(CQDynamicsBlock* block, gwNode* vehicleNode, QRdrNode* list, const char* name,
                       const char* typeName, int32_t* outCollisionCount) {
  if (!block) return false;
  CQDynamicsBlock& b = *block;
  bool usable = true;

  // 1. The morph and track nodes.
  b.rightMorphs = vehicleNode ? gwNodeFindSubNode(vehicleNode, "right_morphs") : nullptr;
  b.leftMorphs = vehicleNode ? gwNodeFindSubNode(vehicleNode, "left_morphs") : nullptr;
  b.chassis = vehicleNode ? gwNodeFindSubNode(vehicleNode, "chassis") : nullptr;
  b.rightTracks = vehicleNode ? gwNodeFindSubNode(vehicleNode, "rtracks") : nullptr;
  b.leftTracks = vehicleNode ? gwNodeFindSubNode(vehicleNode, "ltracks") : nullptr;
  b.counters[0] = b.counters[1] = 0;
  b.supportCount = kDynSupportPoints;

  // 2. The support points: the four nodes, else the "platform" list.
  gwNode* supports[kDynSupportPoints] = {};
  bool allSupports = vehicleNode != nullptr;
  for (int i = 0; i < kDynSupportPoints && allSupports; ++i) {
    char nodeName[16];
    std::snprintf(nodeName, sizeof nodeName, "support%02d", i);
    supports[i] = gwNodeFindSubNode(vehicleNode, nodeName);
    allSupports = supports[i] && translationOf(supports[i], &b.support[i]);
  }
  if (allSupports) {
    for (gwNode* n : supports) gwNodeSetActive(n, 0);
  } else {
    qErrReportf(kReportLevel, kSource, __LINE__, "Cannot find support points for %s!", orNone(name));
    const int n = readPointList(list, "platform", b.support, kDynSupportPoints, name);
    if (n < 0) {
      qErrReportf(kReportLevel, kSource, __LINE__, "%s has neither support nodes nor a \"platform\" list",
                  orNone(name));
      b.supportCount = 0;
      usable = false;
    } else {
      b.supportCount = n;
      for (float& f : b.supportExtra) f = 0.0f;
    }
  }

  // 3. The collision points: all twelve nodes, else the "collision" list.
  gwNode* collides[kDynCollisionPoints] = {};
  QVec3 read[kDynCollisionPoints] = {};
  bool allCollides = vehicleNode != nullptr;
  for (int k = 0; k < kDynCollisionPoints && allCollides; ++k) {
    char nodeName[16];
    std::snprintf(nodeName, sizeof nodeName, "collide%02d", kCollideOrder[k]);
    collides[k] = gwNodeFindSubNode(vehicleNode, nodeName);
    allCollides = collides[k] && translationOf(collides[k], &read[k]);
  }
  if (allCollides) {
    for (int k = 0; k < kDynCollisionPoints; ++k) {
      b.collision[k] = read[k];
      gwNodeSetActive(collides[k], 0);
    }
  } else {
    qErrReportf(kReportLevel, kSource, __LINE__, "Cannot find collision points for %s!", orNone(name));
    const int n = readPointList(list, "collision", b.collision, kDynCollisionPoints, name);
    if (n < 0) {
      qErrReportf(kReportLevel, kSource, __LINE__, "%s has neither collide nodes nor a \"collision\" list",
                  orNone(name));
      if (outCollisionCount) *outCollisionCount = 0;
      usable = false;
    } else if (outCollisionCount) {
      *outCollisionCount = n;
    }
  }

  // 4. The tuning keys, each with its default.
  float two[2] = {10.0f, 30.0f};
  keyFloats(list, "rates", two, 2);
  b.accel = two[0];
  b.maxSpeed = two[1];
  float three[3] = {10000.0f, 10.0f, 0.0f};
  keyFloats(list, "friction", three, 3);
  b.staticFriction = three[0];
  b.slideFriction = three[1];
  b.frictionThird = three[2];
  b.stopping = 8.0f;
  keyFloats(list, "stopping", &b.stopping, 1);
  // Sliding never grips harder than standing.
  if (b.slideFriction > b.staticFriction) b.slideFriction = b.staticFriction * 0.9f;
  b.quicksandFactor = 0.9f;
  keyFloats(list, "quicksand_slowdown", &b.quicksandFactor, 1);
  b.lavaFactor = 0.8f;
  keyFloats(list, "lava_slowdown", &b.lavaFactor, 1);
  two[0] = 0.6f;
  two[1] = 2.0f;
  keyFloats(list, "turns", two, 2);
  b.turnAccel = two[0];
  b.turnRate = two[1];
  b.turnDamping = 30.0f;
  keyFloats(list, "turn_damping", &b.turnDamping, 1);
  two[0] = two[1] = 30.0f;
  keyFloats(list, "rate_damping", two, 2);
  b.sideDamping = two[0];
  b.speedDamping = two[1];
  b.tiltDamping = 8.0f;
  keyFloats(list, "a_damping", &b.tiltDamping, 1);
  b.mass = 1.0f;
  keyFloats(list, "mass", &b.mass, 1);
  b.inverseMass = 1.0f / b.mass;
  two[0] = -0.2588f;
  two[1] = 0.5f;
  keyFloats(list, "gun_pitch", two, 2);
  b.gunPitchMin = two[0];
  b.gunPitchMax = two[1];
  b.gunLimits.SetLimits(two[0], two[1], -kTwoPi, kTwoPi);
  if (QRdrNode* m = list ? qRdrFindKey(list, "mode") : nullptr) {
    const char* word = nullptr;
    if (qRdrNodeString(m, &word)) b.mode = DynamicsModeOfWord(word, b.mode);
  } else {
    b.mode = kDynModeTrack;
  }
  for (const char* key : {"amphib_wave", "hover_wave", "sub_wave"}) keyFloats(list, key, b.wave, kDynWaveValues);
  b.rideHeight = 2.0f;
  keyFloats(list, "mode_alt", &b.rideHeight, 1);
  b.chassisSmooth = 0.0f;
  if (keyFloats(list, "chas_smooth", &b.chassisSmooth, 1)) b.chassisSmooth = std::fabs(b.chassisSmooth);
  for (float& f : b.chassisPitch) f = 0.0f;
  if (keyFloats(list, "chas_pitch", b.chassisPitch, 3)) b.chassisPitch[2] = std::fabs(b.chassisPitch[2]);
  for (float& f : b.chassisRoll) f = 0.0f;
  if (keyFloats(list, "chas_roll", b.chassisRoll, 3)) b.chassisRoll[2] = std::fabs(b.chassisRoll[2]);
  two[0] = 0.5f;
  two[1] = 0.15f;
  keyFloats(list, "collision_d", two, 2);
  b.bounceKeep = two[0];
  b.bounceSpin = two[1];

  // 5. The destroy animation, by the vehicle's name, else by its type's.
  b.destroyAnim = name ? qEffAnimFindByName(name) : nullptr;
  if (!b.destroyAnim && typeName) b.destroyAnim = qEffAnimFindByName(typeName);
  if (!b.destroyAnim)
    qErrReportf(kReportLevel, kSource, __LINE__, "No destroy animation for (%s) or (%s)", orNone(name),
                orNone(typeName));
  return usable;
}
