// The AI's behaviour-program services: route search over generated programs
// and the weighted choice of the next definition.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AiPilot.h"
#include "AiProgram.h"
#include "AiRoute.h"
#include "AiState.h"
#include "qutl_misc.h"

namespace {

// Answers the position of the one benchmark vehicle.
class BenchWorld : public CQAiWorld {
 public:
  bool VehiclePosition(CQVehicle*, QVec3* out) override {
    *out = {0, 0, 0};
    return true;
  }
  void VehicleForward(CQVehicle*, QVec3* out) override { *out = {0, 0, -1}; }
};

// The vehicle is only passed along: the benchmark world answers for it.
int vehicleStandIn;
CQVehicle* benchVehicle() { return reinterpret_cast<CQVehicle*>(&vehicleStandIn); }

// n branch definitions scattered over a 1000-unit square, each with three
// links: to the next and to two others drawn from a fixed seed.
struct GeneratedProgram {
  explicit GeneratedProgram(int n) {
    qUtlSeedRand(1234);
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(qUtlRand() % 1000), z = static_cast<float>(qUtlRand() % 1000);
      defs.push_back(std::make_unique<CQAiBranchStateDef>(nullptr, QVec3{x, 0, z}));
    }
    defs[0]->SetPosition(QVec3{0, 0, 0});
    for (int i = 0; i < n; ++i) {
      defs[i]->RequestLink(defs[(i + 1) % n].get());
      // Two more, distinct: a link already there is refused and drawn again.
      for (int added = 0; added < 2;) {
        const int j = qUtlRand() % n;
        if (j != i && defs[i]->RequestLink(defs[j].get())) ++added;
      }
    }
    std::vector<CQAiStateDef*> raw;
    for (auto& d : defs) raw.push_back(d.get());
    program = std::make_unique<Program>(raw.data(), n);
  }
  // The definitions belong to the generator, not to the program.
  class Program : public CQAiProgram {
   public:
    Program(CQAiStateDef* const* d, int n) : CQAiProgram(d, n) {}
    ~Program() override {
      for (CQNodeElement*& e : elements) e = nullptr;
    }
  };
  std::vector<std::unique_ptr<CQAiBranchStateDef>> defs;
  std::unique_ptr<Program> program;
};

void RouteSearch(benchmark::State& state) {
  BenchWorld world;
  AiSetWorld(&world);
  GeneratedProgram g(static_cast<int>(state.range(0)));
  CQAiPilot pilot(benchVehicle());
  CQAiRouteSearch search;
  for (auto _ : state) {
    const bool found = search.Plan(&pilot, g.program.get(), g.defs.front().get(), g.defs.back().get());
    benchmark::DoNotOptimize(found);
  }
  state.counters["route"] = static_cast<double>(search.Route().size());
  AiSetWorld(nullptr);
}
BENCHMARK(RouteSearch)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

void ChooseNext(benchmark::State& state) {
  BenchWorld world;
  AiSetWorld(&world);
  GeneratedProgram g(static_cast<int>(state.range(0)));
  CQAiPilot pilot(benchVehicle());
  size_t i = 0;
  for (auto _ : state) {
    CQAiStateDef* next = g.defs[i]->ChooseNext(&pilot, QVec3{1, 0, 0});
    benchmark::DoNotOptimize(next);
    if (++i == g.defs.size()) i = 0;
  }
  AiSetWorld(nullptr);
}
BENCHMARK(ChooseNext)->Arg(1000);

}  // namespace
