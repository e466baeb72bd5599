// One frame of anti-missile work: 32 vehicles each search a registry of 500
// projectiles for the nearest incoming one and engage it.
#include <benchmark/benchmark.h>

#include <vector>

#include "Projectile.h"
#include "WeaponType.h"

namespace {

float g_now = 0.0f;
float benchClock() { return g_now; }

void BM_AntiMissileSearches(benchmark::State& state) {
  constexpr int kProjectiles = 500;
  constexpr int kSearchers = 32;
  WeaponSetClock(benchClock);
  std::vector<QWepProjectile> shots(kProjectiles);
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned wraparound keeps this generator well defined, and the fixed seed gives the same
    // layout on every call.
    seed = seed * 1103515245u + 12345u;
    // Keeps 15 bits, 0 to 32767, so the result runs from 0 to 1 inclusive; times 2000 less 1000
    // gives -1000 to 1000.
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (QWepProjectile& p : shots) {
    p.position = QVec3{next() * 2000 - 1000, next() * 100, next() * 2000 - 1000};
    p.state = 1;
  }
  std::vector<CQAntiMissile> systems(kSearchers);
  std::vector<QVec3> places(kSearchers);
  for (int i = 0; i < kSearchers; ++i) places[i] = QVec3{next() * 2000 - 1000, 0, next() * 2000 - 1000};
  int found = 0;
  for (auto _ : state) {
    ClearProjectileRegistry();
    // The low bit of the index splits the shots 250 to each value, and the searchers pass the same
    // bit.
    for (int i = 0; i < kProjectiles; ++i) RegisterProjectile(&shots[i], i & 1);
    for (int i = 0; i < kSearchers; ++i) {
      CQAntiMissile& ams = systems[i];
      if (ams.rounds < 1) ams.Init(150.0f, 0.6f, 1000000);
      if (ams.FindIncomingProjectile(i & 1, &places[i])) {
        ++found;
        ams.Engage(1.0f);
      }
    }
    // Undoes any state change from engaging, so each frame starts with all 500 shots in state 1.
    for (QWepProjectile& p : shots) p.state = 1;
    g_now += 0.05f;
  }
  benchmark::DoNotOptimize(found);
  // The registry was given addresses inside shots, so empty it before that vector is destroyed.
  ClearProjectileRegistry();
  WeaponSetClock(nullptr);
}
BENCHMARK(BM_AntiMissileSearches);

}  // namespace
