// One weapon tick with 500 projectiles in flight over the reference terrain
// (64 x 64 cells of 100 m, 400 objects): straight slugs that query their
// path once at launch, shells under gravity that query every step, and
// guided missiles chasing a moving point. Spent projectiles are replaced
// so that every iteration flies the same number. The clock is the manual
// one, 33 ms a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "gcls.h"
#include "plat_test.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"
#include "refscene.h"

namespace {

constexpr int kInFlight = 500;
constexpr uint32_t kFrameMs = 33;

const char* const kWeapons = R"(
(VERSION 2)
(BALLISTICS (
  SLUG ((VELOCITY 150) (RANGE 1500) (DAMAGE 1) (FIRE_RATE 20))
  SHELL ((VELOCITY 150) (RANGE 1200) (GRAVITY 9.8) (DAMAGE 3) (FIRE_RATE 20))
  MISSILE ((VELOCITY 80) (RANGE 1500) (DAMAGE 5) (LOCK_ON 0.5) (TURN_RATE 1.5) (FIRE_RATE 10)
           (LOCK_ON_LEAD (0.5 1.5)))
))
)";

uint32_t gSeed = 77;
float nextUnit() {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<float>((gSeed >> 8) & 0xFFFF) / 65535.0f;
}

void BM_WeaponTick500(benchmark::State& state) {
  PlatTestOptions options;
  platTestBegin(options);
  {
    refscene::Options sceneOptions;
    sceneOptions.width = 64;
    sceneOptions.height = 48;
    refscene::Scene scene(sceneOptions);
    gwNode* parent = gwObject3DNew();
    gwNodeSetActive(parent, 1);
    gwNodeAddChild(scene.world(), parent);
    gwSceneUpdate();
    qWepSetSaveEnabled(0);
    qWepInit();
    const std::string text = kWeapons;
    QRdrNode* tree = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    if (!tree || qWepLoadTypesFromTree(parent, tree, nullptr) != 0) {
      state.SkipWithError("the weapon file did not load");
      return;
    }
    QWepType* types[3] = {qWepFindType("SLUG"), qWepFindType("SHELL"), qWepFindType("MISSILE")};
    QVec3 quarry{3200, 40, -3200};
    const QVec3 quarryVelocity{12, 0, -5};
    const int32_t lockCount = 1;
    const QWepLockTarget lock{nullptr, &quarry, &quarryVelocity};
    int32_t launched = 0;
    auto topUp = [&] {
      int32_t s[4];
      qWepGetStats(s);
      for (int32_t live = s[2]; live < kInFlight; ++live) {
        QWepType* t = types[launched % 3];
        const float x = 200 + nextUnit() * 6000, z = -200 - nextUnit() * 6000;
        const QVec3 from{x, refscene::Scene::groundHeight(x, z) + 5 + nextUnit() * 20, z};
        const float heading = nextUnit() * 6.2831853f;
        QVec3 dir{std::sin(heading), -0.02f + 0.06f * nextUnit(), std::cos(heading)};
        qVecNormalize(&dir);
        if (t == types[2]) qWepSetNextShotLock(&lockCount, &lock);
        if (!qWepLaunch(t, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr)) break;
        ++launched;
      }
    };
    qUtlClockReset();
    // Settle into a steady mix of young and old shots before timing.
    for (int i = 0; i < 120; ++i) {
      topUp();
      platTestAdvanceClock(kFrameMs);
      qUtlClockTick();
      weapon_tick(qWepTickNode());
      gwSceneUpdate();
      ++qVidFrameCount;
    }
    for (auto _ : state) {
      state.PauseTiming();
      topUp();
      quarry.x += quarryVelocity.x * kFrameMs / 1000.0f;
      quarry.z += quarryVelocity.z * kFrameMs / 1000.0f;
      platTestAdvanceClock(kFrameMs);
      qUtlClockTick();
      state.ResumeTiming();
      weapon_tick(qWepTickNode());
      gwSceneUpdate();
      ++qVidFrameCount;
    }
    int32_t s[4];
    qWepGetStats(s);
    state.counters["in_flight"] = static_cast<double>(s[2]);
    state.counters["pool"] = static_cast<double>(s[0]);
    qWepUnloadTypes(nullptr);
  }
  platTestEnd();
}

}  // namespace

BENCHMARK(BM_WeaponTick500)->Unit(benchmark::kMicrosecond);
