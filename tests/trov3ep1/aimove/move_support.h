// The movement states' small world: the behaviour-state world with speeds,
// velocities, stopping distances and throttle rates per vehicle, controls
// that also report a current throttle and the jump command, and a driver
// that pairs a pilot with its vehicle and an owner with a default program.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "AiMoveStates.h"
#include "AiParams.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "AiTrack.h"
#include "AiTravel.h"
#include "ai_fixture.h"
#include "objects_support.h"

namespace movetest {

struct Motion {
  float speed = 0.0f;
  QVec3 velocity{0, 0, 0};
  bool trov = false;  // answers a throttle rate
  float throttleRate = 0.0f;
  bool lead = false;
  QVec3 leadPoint{0, 0, 0};
};

class MoveWorld : public aitest::World {
 public:
  float StoppingDistance(CQVehicle*, float speed) override { return speed / deceleration; }
  bool ThrottleRate(CQVehicle* v, float* rate) override {
    if (!motion[v].trov) return false;
    *rate = motion[v].throttleRate;
    return true;
  }
  float JumpJetFuel(CQVehicle* v) override { return body(v).fuel; }
  float VehicleSpeed(CQVehicle* v) override { return motion[v].speed; }
  void VehicleVelocity(CQVehicle* v, QVec3* out) override { *out = motion[v].velocity; }
  bool ObjectPosition(CQTargetable* o, QVec3* out) override {
    CQVehicle* v = o ? o->AsVehicle() : nullptr;
    return v && VehiclePosition(v, out);
  }
  bool ObjectTargetPosition(CQTargetable* o, QVec3* out) override { return ObjectPosition(o, out); }
  void ObjectForward(CQTargetable* o, QVec3* out) override {
    CQVehicle* v = o ? o->AsVehicle() : nullptr;
    *out = v ? body(v).forward : QVec3{0, 0, 0};
  }
  bool LeadPoint(CQVehicle* v, QVec3* out) override {
    if (!motion[v].lead) return false;
    *out = motion[v].leadPoint;
    return true;
  }

  float deceleration = 5.0f;
  std::map<CQVehicle*, Motion> motion;
};

class MoveControls : public aitest::Controls {
 public:
  bool IsReversed() override { return reversed; }
  float GetThrottle() override { return current; }
  void SetJump(float v) override { jumpCommand = v; }

  bool reversed = false;
  float current = 0.0f;
  float jumpCommand = -1.0f;
};

// Writes one of the parameters that share a word of the block.
inline void SetRole(CQAiParams& params, CQAiParamRole role, float value) {
  for (const CQAiParamRoleWord& entry : kAiParamRoleWords)
    if (entry.role == role) std::memcpy(reinterpret_cast<char*>(&params.block) + entry.word * 4, &value, 4);
}

struct Driver {
  explicit Driver(MoveWorld& world, bool trov = false) : world(world), vehicle(0, trov), pilot(&vehicle, &controls) {
    pilot.block.mayLeaveNet = 1;
    pilot.block.flags[0] = 0;
    // A base order, so that finished orders leave a count the tests compare.
    pilot.PushProgram(AiHoldProgram());
  }
  ~Driver() { pilot.ClearOrders(); }
  aitest::Body& body() { return world.body(&vehicle); }
  Motion& motion() { return world.motion[&vehicle]; }

  MoveWorld& world;
  objtest::Vehicle vehicle;
  MoveControls controls;
  CQAiPilot pilot;
};

// An owner vehicle with its default program.
struct Owner {
  explicit Owner(MoveWorld& world) : world(world) { program.reset(new CQAiDefaultProgram(&vehicle)); }
  aitest::Body& body() { return world.body(&vehicle); }
  CQAiStateDef* Element(int place) { return AiStateDefOf(program->GetElement(place)); }
  // Pushes an order of the owner's program at element place on the driver.
  CQAiOrder* Run(Driver& d, int place) { return d.pilot.PushProgramAt(program.get(), Element(place)); }

  MoveWorld& world;
  objtest::Vehicle vehicle;
  std::unique_ptr<CQAiDefaultProgram> program;
};

// The body answers the controls at once: speed = throttle x top speed,
// turning at 1.5 rad/s at full turn (a positive turn is to the left).
struct Sim {
  Sim(MoveWorld& world, Driver& d) : world(world), d(d) {}
  void Frame(float dt) {
    world.clock += dt;
    d.pilot.track.Tick(dt, &d.vehicle);
    d.pilot.Update(dt);
    aitest::Body& b = d.body();
    const float a = d.controls.turn * 1.5f * dt;
    const QVec3 f = b.forward;
    b.forward = {f.x * std::cos(a) + f.z * std::sin(a), 0, -f.x * std::sin(a) + f.z * std::cos(a)};
    const float speed = d.controls.throttle * world.topSpeed;
    d.controls.current = d.controls.throttle;
    d.motion().speed = speed;
    b.position.x += b.forward.x * speed * dt;
    b.position.z += b.forward.z * speed * dt;
  }
  float DistanceTo(const QVec3& p) const {
    const QVec3& at = world.body(&d.vehicle).position;
    return std::hypot(at.x - p.x, at.z - p.z);
  }
  MoveWorld& world;
  Driver& d;
};

}  // namespace movetest
