// The attack planners of 32 AI vehicles fighting: every pilot's target
// choice over its 31 contacts at once (the worst frame), and a frame of
// every planner's state machine while they aim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AiPilot.h"
#include "AttackPlanner.h"
#include "Vehicle.h"
#include "WeaponGroups.h"
#include "objects_support.h"
#include "qutl_misc.h"

namespace {

constexpr int kFighters = 32;

class BenchWorld : public CQAiWorld {
 public:
  float Clock() override { return clock; }
  CQVehicle* PlayerVehicle() override { return nullptr; }
  bool LineOfSight(CQTargetable*, CQTargetable*) override { return true; }
  float clock = 10.0f;
};

// A vehicle standing at a fixed point, inside its limits in every direction.
class Fighter : public objtest::Vehicle {
 public:
  Fighter(uint32_t team, QVec3 at) : objtest::Vehicle(team) {
    p[0] = at.x;
    p[1] = at.y;
    p[2] = at.z;
  }
  const float* GetTargetableWorldPosition() override { return p; }
  bool InDirectionRangeWorld(const QVec3*) override { return true; }
  bool ClampToDirectionRange(const QVec3* local, QVec3* out) override {
    *out = *local;
    return true;
  }

  float p[3];
};

// Two teams of 16 on a 400-unit square from a fixed seed; every fighter sees
// every other, nearest first.
struct Battle {
  Battle() {
    qUtlSeedRand(4242);
    for (int i = 0; i < kFighters; ++i) {
      const QVec3 at{static_cast<float>(qUtlRand() % 400), 0.0f, -static_cast<float>(qUtlRand() % 400)};
      fighters.push_back(std::make_unique<Fighter>(i < kFighters / 2 ? 1 : 2, at));
      Fighter* f = fighters.back().get();
      f->weaponGroups = new CQWeaponGroups(f);
      pilots.push_back(std::make_unique<CQAiPilot>(f));
      f->controller = pilots.back().get();
      pilots.back()->Planner()->engagementRange = 600.0f;
      pilots.back()->Planner()->values.baseAttackRange = 600.0f;
    }
    for (auto& f : fighters) {
      for (auto& g : fighters)
        if (g != f) f->contacts.push_back(new CQTargetRef(f.get(), g.get()));
      std::sort(f->contacts.begin(), f->contacts.end(),
                [](const CQTargetRef* a, const CQTargetRef* b) { return a->distanceSquared < b->distanceSquared; });
    }
  }
  ~Battle() {
    pilots.clear();
    fighters.clear();
  }
  // The contact pass's share: directions are measured afresh every frame.
  void Refresh() {
    for (auto& f : fighters)
      for (CQTargetRef* r : f->contacts) r->distance = -1.0f;
  }

  BenchWorld world;
  std::vector<std::unique_ptr<Fighter>> fighters;
  std::vector<std::unique_ptr<CQAiPilot>> pilots;
};

void BM_ChooseTargetAllPilots(benchmark::State& state) {
  Battle battle;
  AiSetWorld(&battle.world);
  for (auto _ : state) {
    battle.Refresh();
    for (auto& f : battle.fighters) {
      CQAttackPlanner* planner = f->controller->AsAiPilot()->Planner();
      planner->rechooseTime = 0.0f;
      CQAttackFrame frame;
      frame.vehicle = f.get();
      benchmark::DoNotOptimize(planner->ChooseTarget(&frame));
    }
  }
  AiSetWorld(nullptr);
}
BENCHMARK(BM_ChooseTargetAllPilots)->Unit(benchmark::kMicrosecond);

void BM_PlannerUpdateAllPilots(benchmark::State& state) {
  Battle battle;
  AiSetWorld(&battle.world);
  for (auto _ : state) {
    battle.Refresh();
    battle.world.clock += 1.0f / 30.0f;
    for (auto& p : battle.pilots) p->Planner()->Update(1.0f / 30.0f);
  }
  AiSetWorld(nullptr);
}
BENCHMARK(BM_PlannerUpdateAllPilots)->Unit(benchmark::kMicrosecond);

}  // namespace
