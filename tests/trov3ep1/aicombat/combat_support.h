// The attack movements' small world: the movement world with a collision
// mark per vehicle and a pilot whose vehicle reports a health ratio.
#pragma once

#include <cstdlib>
#include <set>

#include "AiEngage.h"
#include "move_support.h"

namespace combattest {

class CombatWorld : public movetest::MoveWorld {
 public:
  bool TrovContactMarked(CQVehicle* v) override { return motion[v].trov && marked.count(v) != 0; }
  // One flat surface at groundY when hasGround is set.
  bool GroundHeight(const QVec3&, float* height) override {
    if (!hasGround) return false;
    *height = groundY;
    return true;
  }
  std::set<CQVehicle*> marked;
  bool hasGround = false;
  float groundY = 0.0f;
};

class HealthVehicle : public objtest::Vehicle {
 public:
  explicit HealthVehicle(bool trov) : objtest::Vehicle(0, trov) {}
  float GetHealthRatio() override { return health; }
  float health = 1.0f;
};

// A pilot on a vehicle with health, a hold order at the base and the
// default parameters.
struct Fighter {
  explicit Fighter(CombatWorld& world, bool trov = false) : world(world), vehicle(trov), pilot(&vehicle, &controls) {
    world.motion[&vehicle].trov = trov;
    pilot.block.mayLeaveNet = 1;
    pilot.block.flags[0] = 0;
    pilot.PushProgram(AiHoldProgram());
    std::srand(7);
  }
  ~Fighter() { pilot.ClearOrders(); }
  aitest::Body& body() { return world.body(&vehicle); }
  CQAiState* State() { return pilot.TopOrder()->State(); }
  template <typename S>
  S* As() {
    return dynamic_cast<S*>(State());
  }

  CombatWorld& world;
  HealthVehicle vehicle;
  movetest::MoveControls controls;
  CQAiPilot pilot;
};

// The target: a vehicle with its default program.
struct Target {
  explicit Target(CombatWorld& world) : world(world) {
    vehicle.flag = 1;
    program.reset(new CQAiDefaultProgram(&vehicle));
  }
  aitest::Body& body() { return world.body(&vehicle); }
  CQAiStateDef* Element(int place) { return AiStateDefOf(program->GetElement(place)); }
  CQAiOrder* Run(Fighter& f, int place) { return f.pilot.PushProgramAt(program.get(), Element(place)); }

  CombatWorld& world;
  objtest::Vehicle vehicle;
  std::unique_ptr<CQAiDefaultProgram> program;
};

inline float HorizontalDistance(const QVec3& a, const QVec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace combattest
