// Small game objects for the vehicle tests: a targetable, a vehicle that can
// pose as a Trov, a turret, and named targets posing as targets and traps.
//
// The kinds whose classes are built elsewhere (Trov, turret, target, trap) are
// answered with the object's own address under the kind's pointer type. Those
// pointers are only compared, never followed.
#pragma once

#include "Vehicle.h"
#include "gcls.h"

namespace objtest {

inline gwNode* newNode(const char* name) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  return n;
}

class Thing : public CQTargetable {
 public:
  explicit Thing(uint32_t spec = 0) { SetTeams(spec); }
};

class Turret : public CQTargetable {
 public:
  const CQTurret* AsTurret() const override { return reinterpret_cast<const CQTurret*>(this); }
  CQTurret* AsTurret() override { return reinterpret_cast<CQTurret*>(this); }
};

class Vehicle : public CQVehicle {
 public:
  explicit Vehicle(uint32_t spec = 0, bool trov = false, bool basic = false) : trov_(trov), basic_(basic) {
    SetTeams(spec);
  }
  const CQTrov* AsTrov() const override { return trov_ ? reinterpret_cast<const CQTrov*>(this) : nullptr; }
  CQTrov* AsTrov() override { return trov_ ? reinterpret_cast<CQTrov*>(this) : nullptr; }
  CQBasicVehicle* AsBasicVehicle() override { return basic_ ? reinterpret_cast<CQBasicVehicle*>(this) : nullptr; }
  CQController* GetController() override { return controller; }
  void Destroy() override { ++destroyed; }
  void TakeCamera() override { ++cameraTaken; }
  CQCamera* GetCamera(int) override { return nullptr; }
  CQCamera* GetDefaultCamera() override { return nullptr; }
  float GetSpeed() override { return 0; }
  float ThrottleToSpeed(float) override { return 0; }
  float SpeedToThrottle(float) override { return 0; }
  float TimeToReachSpeed(float) override { return 0; }
  float TimeToReachCurrentSpeed() override { return 0; }
  float TimeToReachThrottle(float) override { return 0; }
  float ThrottleReachableIn(float) override { return 0; }
  float TurnRadius(float, float) override { return 0; }
  float CurrentTurnRadius() override { return 0; }
  float TurnRadiusAtThrottle(float, float) override { return 0; }
  float ThrottleForTurnRadius(float, float) override { return 0; }
  bool IsJumping() override { return false; }
  bool TestAimLimit(float) override { return true; }

  // Binds a new node of that name and joins the entity list.
  Vehicle* Bind(const char* name) {
    SetNode(newNode(name));
    qEntRegister(this);
    return this;
  }

  CQController* controller = nullptr;
  int destroyed = 0;
  int cameraTaken = 0;

 private:
  bool trov_, basic_;
};

class Named : public CQNamedTarget {
 public:
  enum Kind { kPlain, kTarget, kTrap };
  explicit Named(Kind kind = kPlain, gwNode* node = nullptr) : CQNamedTarget(nullptr), kind_(kind) {
    if (node) SetNode(node);
  }
  CQTarget* AsTarget() override { return kind_ != kPlain ? reinterpret_cast<CQTarget*>(this) : nullptr; }
  CQTrap* AsTrap() override { return kind_ == kTrap ? reinterpret_cast<CQTrap*>(this) : nullptr; }

 private:
  Kind kind_;
};

// A controller that counts the friendly-fire notices it receives.
class Brain : public virtual CQController {
 public:
  explicit Brain(CQVehicle* v) : CQController(v) {}
  void OnFriendlyFire(CQVehicle* victim) override { victims.push_back(victim); }
  std::vector<CQVehicle*> victims;
};

}  // namespace objtest
