// A small world for the behaviour states: vehicles whose position, heading
// and motion the test sets, a manual mission clock, a control interface that
// records what the states ask, and helpers that build little programs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AiPilot.h"
#include "AiProgram.h"
#include "AiState.h"
#include "Valve.h"
#include "Vehicle.h"
#include "objects_support.h"

namespace aitest {

struct Body {
  QVec3 position{0, 0, 0};
  QVec3 forward{0, 0, -1};
  QVec3 localVelocity{0, 0, 0};
  bool airborne = false;
  int jets = 0;
  float fuel = 0.0f;
  const char* nodeName = nullptr;
  bool lancemate = false;
  bool hasPosition = true;
};

class World : public CQAiWorld {
 public:
  World() { AiSetWorld(this); }
  ~World() override { AiSetWorld(nullptr); }

  float Clock() override { return clock; }
  float Gravity() override { return gravity; }
  bool VehiclePosition(CQVehicle* v, QVec3* out) override {
    Body& b = body(v);
    if (!b.hasPosition) return false;
    *out = b.position;
    return true;
  }
  void VehicleForward(CQVehicle* v, QVec3* out) override { *out = body(v).forward; }
  void VehicleLocalVelocity(CQVehicle* v, QVec3* out) override { *out = body(v).localVelocity; }
  bool VehicleAirborne(CQVehicle* v) override { return body(v).airborne; }
  const char* VehicleNodeName(CQVehicle* v) override { return body(v).nodeName; }
  bool VehicleIsLancemate(CQVehicle* v) override { return body(v).lancemate; }
  int JumpJetCount(CQVehicle* v) override { return body(v).jets; }
  void SetJumpJetFuel(CQVehicle* v, float f) override { body(v).fuel = f; }
  float SpeedOfFraction(CQVehicle*, float fraction) override { return fraction * topSpeed; }
  float ScaleByUnitFactor(float value) override { return value * unitFactor; }
  float DivideByUnitFactor(float value) override { return value / unitFactor; }
  void PlaySoundAt(QSound* sound, const QVec3& at) override { sounds.push_back({sound, at}); }
  bool HasCurrentPilot() override { return hasPilot; }
  int GameType() override { return gameType; }
  CQVehicle* PlayerVehicle() override { return player; }

  Body& body(CQVehicle* v) { return bodies[v]; }

  float clock = 0.0f;
  float gravity = -9.8f;
  float topSpeed = 10.0f;
  float unitFactor = 1.0f;
  bool hasPilot = true;
  int gameType = 1;
  CQVehicle* player = nullptr;
  std::map<CQVehicle*, Body> bodies;
  struct Sound {
    QSound* sound;
    QVec3 at;
  };
  std::vector<Sound> sounds;
};

// Records the last value of every control request.
class Controls : public CQController {
 public:
  void Reset() override { ++resets; }
  void SetTrigger(bool on) override { trigger = on; }
  void SetThrottle(float v) override { throttle = v; }
  void SetTurn(float v) override { turn = v; }
  float GetTurnTarget() override { return turn; }
  void SetJumpNow(float v) override { jump = v; }
  void SetJetForward(float v) override { jetForward = v; }

  int resets = 0;
  bool trigger = true;
  float throttle = 0, turn = 0, jump = 0, jetForward = 0;
};

// A pilot with a vehicle, its controls and its body in the world.
struct Driver {
  explicit Driver(World& world) : world(world), pilot(&vehicle, &controls) {}
  Body& body() { return world.body(&vehicle); }
  World& world;
  objtest::Vehicle vehicle;
  Controls controls;
  CQAiPilot pilot;
};

inline std::unique_ptr<CQAiBranchStateDef> Branch(float x, float z, const char* name = nullptr) {
  return std::make_unique<CQAiBranchStateDef>(name, QVec3{x, 0, z});
}

// Links a -> b through the handshake; fails the test when refused.
inline void Join(CQAiStateDef* a, CQAiStateDef* b) { ASSERT_EQ(a->RequestLink(b), 1); }

// Deletes the valves a test made.
struct ValveScope {
  ~ValveScope() { ValveDeleteAll(); }
};

// A program over definitions the test owns: they are not freed with it.
class Borrowed : public CQAiProgram {
 public:
  using CQAiProgram::CQAiProgram;
  ~Borrowed() override {
    for (CQNodeElement*& e : elements) e = nullptr;
  }
};

// A definition that scores what the test sets, pointing the request as the default does.
class Scored : public CQAiBranchStateDef {
 public:
  Scored(float x, float z, float score) : CQAiBranchStateDef(nullptr, QVec3{x, 0, z}), score(score) {}
  float ScoreWithHeading(CQAiPilot* p, CQAiStateDef* from, CQAiHeadingRequest& r) override {
    CQAiBranchStateDef::ScoreWithHeading(p, from, r);
    return score;
  }
  float score;
};

// A definition whose entry the test switches.
class Gate : public CQAiBranchStateDef {
 public:
  Gate(float x, float z) : CQAiBranchStateDef(nullptr, QVec3{x, 0, z}) {}
  bool CanEnter(CQAiPilot*, CQAiStateDef*) override { return open; }
  bool open = true;
};

// A body that flies on its jets: vertical thrust against gravity, fore/aft
// jets change the ground speed, turns swing the nose.
struct Flight {
  Flight(World& world, Driver& d) : world(world), d(d) {}
  void Step(float dt) {
    Body& b = d.body();
    const float thrust = world.ScaleByUnitFactor(d.controls.jump) - world.gravity;
    vy += thrust * dt;
    b.position.y += vy * dt;
    if (b.position.y <= 0.0f) {
      b.position.y = 0.0f;
      if (vy < 0.0f) vy = 0.0f;
    }
    b.airborne = b.position.y > 0.0f;
    ground += 20.0f * d.controls.jetForward * dt;
    if (!b.airborne) ground = 0.0f;
    const float angle = -d.controls.turn * 1.5f * dt;
    const QVec3 f = b.forward;
    b.forward = {f.x * std::cos(angle) - f.z * std::sin(angle), 0, f.x * std::sin(angle) + f.z * std::cos(angle)};
    b.position.x += b.forward.x * ground * dt;
    b.position.z += b.forward.z * ground * dt;
    b.localVelocity = {0, vy, -ground};
    peak = std::max(peak, b.position.y);
    world.clock += dt;
  }
  World& world;
  Driver& d;
  float vy = 0.0f, ground = 0.0f, peak = 0.0f;
};

}  // namespace aitest
