// One frame of weapon-group work: 32 vehicles with 8 weapons each (cannons,
// missile salvos and beams) update their groups with the trigger held in
// linked mode, aimed at a point ahead of their muzzles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TrovLib.h"
#include "WeaponGroups.h"
#include "WeaponType.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_test.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// One type for each kind of fire: a timed beam, a single shell, and a salvo of 4 missiles spaced
// 0.05 apart.
const char* const kWeapons = R"(
(VERSION 2)
(BALLISTICS (
  ERLaser_Medium ((BEAM (TIMED_DAMAGE 1)) (DAMAGE 5.0) (RANGE 300.0) (FIRE_RATE 0.25) (HEAT (4.0 1.5)) (U_FIRE_TIME 0.5))
  AC20 ((DAMAGE 20.0) (RANGE 270.0) (VELOCITY 200.0) (FIRE_RATE 0.5) (HEAT (7.0 0.0)))
  LRM10 ((DAMAGE 1.0) (RANGE 630.0) (VELOCITY 80.0) (FIRE_RATE 0.3) (SALVO (count 4 delta 0.05 radius 6.0))
    (HEAT (4.0 0.0)))
))
)";

// The weapons' clock. The loop moves it by the same 0.033 it passes to Update, so fire rates and
// time steps agree and results don't depend on real time.
float g_now = 0.0f;
float benchClock() { return g_now; }

// Builds the vehicles on bare muzzle nodes, without Trovs or terrain, so the timed part is the
// groups' own work plus an occasional emptying of the projectile pools.
void BM_WeaponGroupsUpdate(benchmark::State& state) {
  constexpr int kVehicles = 32;
  // Three AC20, three LRM10 and two ERLaser_Medium on each vehicle.
  const char* mounts[8] = {"AC20", "AC20", "LRM10", "LRM10", "ERLaser_Medium", "ERLaser_Medium", "AC20", "LRM10"};
  platTestBegin(PlatTestOptions{});
  qVidRenderMode = 0;
  gModInit();
  gModStart();
  gClsInit();
  WeaponSetClock(benchClock);
  {
    gwNode* world = gwWorldNew();
    gwWorldSetExtents(world, 4000, -4000);
    gwWorldSetPartition(world, 500, -500);
    gwNode* parent = gwObject3DNew();
    gwNodeSetActive(parent, 1);
    gwNodeAddChild(world, parent);
    gwSceneUpdate();
    qWepSetSaveEnabled(0);
    qWepInit();
    const std::string text = kWeapons;
    QRdrNode* tree = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    // CreateWeaponTypeInfo runs for the types as they load; FreeWeaponTypeInfo is its partner at
    // unloading.
    if (!tree || qWepLoadTypesFromTree(parent, tree, CreateWeaponTypeInfo) != 0) {
      state.SkipWithError("the weapon file did not load");
      return;
    }
    std::vector<CQWeaponGroups*> vehicles;
    std::vector<QVec3> aims;
    for (int v = 0; v < kVehicles; ++v) {
      gwNode* muzzle = gwObject3DNew();
      // Eight columns 100 apart and four rows 400 apart: v = 10 lands at x = 300, z = -500.
      const float x = 100.0f + 100.0f * static_cast<float>(v % 8), z = -100.0f - 400.0f * static_cast<float>(v / 8);
      gwObject3DTranslate(muzzle, x, 2.0f, z);
      gwNodeSetActive(muzzle, 1);
      gwNodeAddChild(world, muzzle);
      auto* groups = new CQWeaponGroups(nullptr);
      // All eight weapons share the vehicle's one muzzle. The huge ammo load keeps them from
      // running dry during a long run.
      for (int w = 0; w < 8; ++w)
        if (CQWeapon* weapon = groups->AddWeapon(TrovLibFindWeapon(mounts[w]), muzzle, nullptr, w % 2))
          WeaponAddAmmo(weapon, 1000000);
      // 150 ahead along negative z at muzzle height, which is within the shortest range in the
      // table, 270.
      aims.push_back(QVec3{x, 2.0f, z - 150.0f});
      vehicles.push_back(groups);
    }
    gwSceneUpdate();
    // Done in a second loop because push_back can move the vector's elements; the addresses passed
    // here hold only once aims has stopped growing.
    for (size_t v = 0; v < vehicles.size(); ++v) vehicles[v]->SetAimPoint(&aims[v]);
    std::vector<double> start;
    // Taken after loading ammo, so the difference at the end is purely what was fired.
    for (CQWeaponGroups* groups : vehicles) start.push_back(groups->ammoFirepower);
    int frame = 0;
    for (auto _ : state) {
      g_now += 0.033f;
      for (CQWeaponGroups* groups : vehicles) {
        groups->SetTrigger(true);
        groups->Update(0.033f);
      }
      // Shots are not flown here; the pools are emptied now and then.
      if (++frame % 64 == 0) qWepClearAllProjectiles();
    }
    // Firepower spent per frame, to show the weapons really fire.
    double spent = 0;
    for (size_t v = 0; v < vehicles.size(); ++v) spent += start[v] - vehicles[v]->ammoFirepower;
    state.counters["firepower_per_frame"] = benchmark::Counter(spent / static_cast<double>(frame));
    // The groups go first, then the shots in flight, and the weapon types that both depend on
    // last.
    for (CQWeaponGroups* groups : vehicles) delete groups;
    qWepClearAllProjectiles();
    qWepUnloadTypes(FreeWeaponTypeInfo);
  }
  WeaponSetClock(nullptr);
  gClsSceneFree();
  gModShutdown();
  platTestEnd();
}
BENCHMARK(BM_WeaponGroupsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
