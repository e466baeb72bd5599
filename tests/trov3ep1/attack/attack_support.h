// Small pieces for the attack tests: units whose place, heading, health,
// heat and arc the test sets, a control interface that records the
// trigger, and an AI world with a manual clock and a line of sight the test
// blocks per object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "AiPilot.h"
#include "AttackPlanner.h"
#include "Vehicle.h"
#include "objects_support.h"

namespace attacktest {

class Unit : public objtest::Vehicle {
 public:
  Unit(uint32_t spec, QVec3 at, bool trov = false) : objtest::Vehicle(spec, trov) { Place(at); }
  void Place(QVec3 at) {
    p[0] = at.x;
    p[1] = at.y;
    p[2] = at.z;
  }
  const float* GetTargetableWorldPosition() override { return node ? CQVehicle::GetTargetableWorldPosition() : p; }
  void GetHeading(QVec3* out) override { *out = heading; }
  bool InDirectionRangeWorld(const QVec3*) override { return inArc; }
  bool ClampToDirectionRange(const QVec3* local, QVec3* out) override {
    *out = *local;
    return within;
  }
  float GetHealthRatio() override { return health; }
  float GetHeat() override { return heat; }
  // A contact on other, appended (the test adds them nearest first).
  CQTargetRef* See(CQTargetable* other) {
    contacts.push_back(new CQTargetRef(this, other));
    return contacts.back();
  }

  float p[3] = {0, 0, 0};
  QVec3 heading{0, 0, -1};
  bool inArc = true;
  bool within = true;
  float health = 1.0f;
  float heat = 0.0f;
};

// Records what the planner does with the trigger.
class Trigger : public virtual CQController {
 public:
  void SetTrigger(bool pressed) override {
    this->pressed = pressed;
    ++calls;
  }
  bool pressed = false;
  int calls = 0;
};

class World : public CQAiWorld {
 public:
  World() { AiSetWorld(this); }
  ~World() override { AiSetWorld(nullptr); }
  float Clock() override { return clock; }
  CQVehicle* PlayerVehicle() override { return player; }
  bool LineOfSight(CQTargetable*, CQTargetable* to) override { return blind.count(to) == 0; }

  float clock = 10.0f;
  CQVehicle* player = nullptr;
  std::set<CQTargetable*> blind;
};

// A shooter with its pilot at the origin facing -z.
struct Shooter {
  explicit Shooter(uint32_t spec = 1) : unit(spec, QVec3{0, 0, 0}), pilot(&unit, &trigger) {
    unit.controller = &pilot;
    planner().engagementRange = 500.0f;
    planner().values.baseAttackRange = 400.0f;
  }
  CQAttackPlanner& planner() { return *pilot.Planner(); }
  // Default block values: attack everything, target mode 0, aim mode 0.
  CQAiParamBlock& block() { return pilot.block; }

  Unit unit;
  Trigger trigger;
  CQAiPilot pilot;
};

}  // namespace attacktest
