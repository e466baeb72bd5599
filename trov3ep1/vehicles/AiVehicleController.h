// The controller every basic vehicle gets unless its creator supplies one:
// it binds the vehicle to a path net by number, takes its ranges from the net
// (or, where the net leaves them open, from the vehicle's set-up keys), and
// every frame runs path following against the player's vehicle.
#pragma once

#include <cstdint>

#include "AiPathNet.h"
#include "BasicController.h"

class CQAiProgram;

// Ranges an AI vehicle takes where its net leaves the value at 0.
constexpr float kAiVehicleActivationRange2 = 102400.0f;  // 320 squared
constexpr float kAiVehicleAttackRadius2 = 1500.0f;
constexpr float kAiVehicleAttackDwell = 10.0f;
constexpr float kAiVehiclePursuitNear2 = 4624.0f;  // 68 squared
constexpr float kAiVehiclePursuitFar2 = 4900.0f;   // 70 squared
constexpr float kAiVehicleNotPursuitDwell = 3.0f;
constexpr float kAiVehicleReturnRange2 = 62500.0f;  // 250 squared

class CQAiVehicleController : public CQBasicVehicleController {
 public:
  CQAiVehicleController(CQVehicle* vehicle, int32_t netNumber);
  ~CQAiVehicleController() override;

  // Where the AI vehicles find the vehicle they pursue (the player's) and
  // the time; tests give their own.
  static CQVehicle* (*targetSource)();
  static float (*clockSource)();

  CQAiVehicleController* AsAiVehicleController() override { return this; }
  int GetPathState() override { return path.state; }
  int GetPathNodeIndex() override;
  void ReadSetup(QRdrNode* tree) override;
  void SetupModel() override { Activate(); }
  bool IsInactive() override { return state == kBasicStateInactive; }

  int Update(float dt) override { return Think(dt); }
  bool IsBrainRunning() override { return state == kBasicStateActive; }
  // A behaviour program is no path net: refused.
  bool SetProgram(CQAiProgram*) override { return false; }
  bool DropProgram(CQAiProgram*) override { return false; }
  // An inactive vehicle with a node takes the net's number and comes alive
  // on that net, keeping its set-up keys; false otherwise.
  bool SetProgram(CQAiPathNet* net);
  // Active on exactly that net: goes inactive and forgets it.
  bool DropProgram(CQAiPathNet* net);

  // Basic model set-up, then the vehicle is bound to its net (or left inactive).
  void Activate();
  // Counts the vehicle as thinking and runs one frame of path following.
  int Think(float dt);

  // The vehicle's lock-on target as fire control last set it.
  bool locked = false;
  QVec3 lockPosition{0.0f, 0.0f, 0.0f};
  QVec3 lockVelocity{0.0f, 0.0f, 0.0f};

  int32_t netNumber = 0;
  CQAiPathState path;

 private:
  // The set-up keys read, kept so that a new net can take them again.
  struct SetupKeys {
    bool hasActivation = false, hasPursuit = false, hasNotPursuitDwell = false, hasReturnRange = false;
    float activation = 0.0f, pursuitFirst = 0.0f, pursuitSecond = 0.0f;
    float notPursuitDwell = 0.0f, returnRange = 0.0f;
  };
  class Driver;
  // The net's ranges, with their defaults where the net left 0.
  void TakeNetRanges();
  void ApplySetupKeys();
  void BindToNet(CQAiPathNet* net);

  SetupKeys keys;
  CQAiPathWeapon pathWeapon;
};
