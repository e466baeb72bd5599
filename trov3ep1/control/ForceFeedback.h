// Force feedback for the player's own vehicle: recoil and buzz when firing, a
// spin off walls, a directional shove when hit, footfalls, landings, falls,
// jump-jet rumble, wading, the centring spring while alive and the slack spring
// and shaking once dead. The shapes come from the project "force_eff.ifr"; the
// game only picks the named effect and sets its gain and, for two, direction.
//
// gForceFeedback exists only while a force-feedback joystick is present;
// callers check it and act only for the player's own vehicle.
#pragma once

#include <cstdint>
#include <vector>

#include "plat_force.h"
#include "qmath.h"

// All effects the project holds under one name. An absent set (the name is
// missing, or the project is) does nothing and answers false.
class CQForceEffect {
 public:
  CQForceEffect(const char* name, PlatForceProject* project);
  CQForceEffect(const CQForceEffect&) = delete;
  CQForceEffect& operator=(const CQForceEffect&) = delete;

  bool Start();  // every effect once, in order; false at the first failure
  bool Stop();
  // Gain held to 0..100 and direction to 0..360, each sent x100 to the set's
  // first effect; only that value changes, the effect keeps its other data.
  bool SetGain(int gain);
  bool SetDirection(int degrees);
  bool IsPresent() const { return !effects_.empty(); }
  int32_t Count() const { return static_cast<int32_t>(effects_.size()); }

 private:
  std::vector<PlatForceEffect*> effects_;  // owned by the project
};

class CQForceProject {
 public:
  CQForceProject(const char* fileName, PlatJoystick* device);
  ~CQForceProject();
  CQForceProject(const CQForceProject&) = delete;
  CQForceProject& operator=(const CQForceProject&) = delete;
  void Release();

  PlatForceProject* handle = nullptr;  // null when the file did not load
  PlatJoystick* device = nullptr;  // not owned
};

class CQForceFeedback {
 public:
  // The effect sets in the order they are made and stopped.
  enum Set { kRecoil, kSpinMove, kLaserBuzz, kImpactForce, kFootfall, kJets, kSpring, kDeadSpring, kDeadDance,
             kWater, kImpactLand, kFall, kSetCount };
  static const char* const kEffectNames[kSetCount];

  explicit CQForceFeedback(PlatJoystick* device);
  ~CQForceFeedback();
  CQForceFeedback(const CQForceFeedback&) = delete;
  CQForceFeedback& operator=(const CQForceFeedback&) = delete;

  void PlayForEvent(int32_t weaponIndex);
  void PlaySpin(float strength);
  void PlayImpact(const QVec3& knockback, float strength);
  void PlayFootfall(float strength);
  void PlayLanding(float strength);
  void PlayFall();
  void SetJets(bool on);
  void SetSpring(bool on);
  void SetDeadSpring(bool on);
  void SetDeadDance(bool on);
  void SetWater(bool on);
  void StopAll();

  CQForceEffect* GetSet(Set set) const { return sets_[set]; }

 private:
  void PlayOnce(Set set, int gain);
  void Switch(Set set, bool on);

  CQForceProject* project_ = nullptr;
  CQForceEffect* sets_[kSetCount] = {};
};

extern CQForceFeedback* gForceFeedback;

// Engine start: destroys an earlier object, then makes one when a joystick
// with force feedback was found.
void ForceFeedbackEngineStart();
void ForceFeedbackShutdown();
