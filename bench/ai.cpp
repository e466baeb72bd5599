// The AI's behaviour-program services: route search over generated programs
// and the weighted choice of the next definition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AiMoveStates.h"
#include "AiPathNet.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "AiRoute.h"
#include "AiState.h"
#include "AiTrovPilot.h"
#include "Valve.h"
#include "Vehicle.h"
#include "qrdr.h"
#include "qutl_misc.h"

namespace {

// Answers the position of the one benchmark vehicle.
class BenchWorld : public CQAiWorld {
 public:
  float Clock() override { return clock; }
  float clock = 0.0f;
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


// A vehicle standing at a fixed point.
class StandingVehicle : public CQVehicle {
 public:
  const float* GetTargetableWorldPosition() override { return position; }
  void TakeCamera() override {}
  CQCamera* GetCamera(int) override { return nullptr; }
  CQCamera* GetDefaultCamera() override { return nullptr; }
  float GetSpeed() override { return 0; }
  float ThrottleToSpeed(float) override { return 0; }
  float SpeedToThrottle(float) override { return 0; }
  float TimeToReachSpeed(float) override { return 0; }
  float TimeToReachCurrentSpeed() override { return 0; }
  float TimeToReachThrottle(float) override { return 0; }
  float ThrottleReachableIn(float) override { return 0; }
  float TurnRadius(float, float) override { return 0; }
  float CurrentTurnRadius() override { return 0; }
  float TurnRadiusAtThrottle(float, float) override { return 0; }
  float ThrottleForTurnRadius(float, float) override { return 0; }
  bool IsJumping() override { return false; }
  bool TestAimLimit(float) override { return true; }
  float position[3] = {0, 0, 0};
};

// A region holding nothing, so its triggers are tested every frame.
struct Nowhere : CQAiNetwork {
  Nowhere() : CQAiNetwork(20002) {}
  bool Contains(const QVec3&) override { return false; }
};

// 32 AI Trov pilots thinking one frame each: three contacts apiece (an enemy
// inside the activation range), two triggers (near and region), a base order
// under a stacked one, time scans on.
void ThirtyTwoTrovPilotsThink(benchmark::State& state) {
  BenchWorld world;
  AiSetWorld(&world);
  constexpr int kPilots = 32;
  std::vector<std::unique_ptr<StandingVehicle>> vehicles(kPilots), enemies(kPilots);
  std::vector<std::unique_ptr<CQAiTrovPilot>> pilots;
  Nowhere region;
  CQValve* valve = CQValve::GetOrCreate("bench_alarm");
  CQAiParams record;
  record.block.scanOnTime = 1;
  record.block.scanOnHit = 1;
  CQAiTrigger near(CQAiTrigger(), valve);
  near.flags = CQAiTrigger::kEnabled | CQAiTrigger::kNear;
  near.nearRange = 1.0f;
  CQAiTrigger inside = near;
  inside.flags = CQAiTrigger::kEnabled;
  inside.region = &region;
  inside.regionBits = CQAiTrigger::kInside;
  record.triggers.Add(near);
  record.triggers.Add(inside);
  for (int i = 0; i < kPilots; ++i) {
    vehicles[i] = std::make_unique<StandingVehicle>();
    enemies[i] = std::make_unique<StandingVehicle>();
    vehicles[i]->teamMask = 2;
    vehicles[i]->enemyMask = 4;
    enemies[i]->teamMask = 4;
    for (float d : {150.0f, 300.0f, 450.0f}) {
      auto* ref = new CQTargetRef();
      ref->target = ref->targetEntity = d == 300.0f ? enemies[i].get() : vehicles[(i + 1) % kPilots].get();
      ref->distanceSquared = d * d;
      vehicles[i]->contacts.push_back(ref);
    }
    pilots.push_back(std::make_unique<CQAiTrovPilot>(vehicles[i].get(), nullptr, &record));
    pilots.back()->PushProgram(AiHoldProgram());
  }
  AiThinkEnable();
  for (auto _ : state) {
    for (auto& p : pilots) {
      benchmark::DoNotOptimize(p->Think(1.0f / 30.0f));
      // The scans stack face-threat orders that a real scan would end.
      if (p->OrderCount() > 3) p->PopOrdersTo(p->BottomOrder());
    }
    world.clock += 1.0f / 30.0f;
  }
  size_t orders = 0;
  for (auto& p : pilots) orders += p->OrderCount();
  state.counters["orders"] = static_cast<double>(orders);
  AiThinkDisable();
  pilots.clear();
  ValveDeleteAll();
  AiSetWorld(nullptr);
}
BENCHMARK(ThirtyTwoTrovPilotsThink)->Unit(benchmark::kMicrosecond);

// Vehicles at their own positions, all facing -z, at 10 units a second at
// full throttle.
class MovingWorld : public BenchWorld {
 public:
  bool VehiclePosition(CQVehicle* v, QVec3* out) override { return CQAiWorld::VehiclePosition(v, out); }
  float SpeedOfFraction(CQVehicle*, float fraction) override { return 10.0f * fraction; }
};

// 32 AI Trov pilots in the movement states of an owner's default program
// (travel, circle, face-threat, escort and follow in turn), each ticking
// its track and its state once a frame while the owner walks on.
void ThirtyTwoPilotsMove(benchmark::State& state) {
  MovingWorld world;
  AiSetWorld(&world);
  constexpr int kPilots = 32;
  StandingVehicle owner;
  std::unique_ptr<CQAiProgram> program(AiDefaultProgramCreate(&owner));
  CQAiDefaultProgram* d = program->AsDefaultProgram();
  std::vector<std::unique_ptr<StandingVehicle>> vehicles(kPilots);
  std::vector<std::unique_ptr<CQAiTrovPilot>> pilots;
  CQAiParams record;
  record.block.scanDurationMin = record.block.scanDurationMax = 1.0e6f;
  record.block.mayLeaveNet = 1;
  const int32_t places[] = {0, 3, 4, 5, 8};
  for (int i = 0; i < kPilots; ++i) {
    vehicles[i] = std::make_unique<StandingVehicle>();
    vehicles[i]->position[0] = static_cast<float>(i * 7 - 100);
    vehicles[i]->position[2] = static_cast<float>(i * 5);
    pilots.push_back(std::make_unique<CQAiTrovPilot>(vehicles[i].get(), nullptr, &record));
    pilots.back()->PushProgram(AiHoldProgram());
    pilots.back()->PushProgramAt(d, AiStateDefOf(d->GetElement(places[i % 5])));
  }
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    owner.position[2] -= 3.0f * dt;
    for (auto& p : pilots) {
      p->track.Tick(dt, p->Vehicle());
      benchmark::DoNotOptimize(p->Update(dt));
    }
    world.clock += dt;
  }
  int moving = 0;
  for (auto& p : pilots) moving += p->TopOrder()->Program() == d ? 1 : 0;
  state.counters["moving"] = moving;
  pilots.clear();
  program.reset();
  AiSetWorld(nullptr);
}
BENCHMARK(ThirtyTwoPilotsMove)->Unit(benchmark::kMicrosecond);

// A ground vehicle as path following sees it, moving at once as told: 12
// units a second at full throttle, turning at 1.5 rad/s (positive turns the
// nose toward the target on the right, as path following asks).
class PathBody : public CQAiPathDriver {
 public:
  float Now() override { return *clock; }
  QVec3 Position() override { return position; }
  QVec3 Centroid() override { return position; }
  QVec3 Heading() override { return heading; }
  QVec3 Velocity() override { return {heading.x * speed, 0.0f, heading.z * speed}; }
  float HealthFraction() override { return 1.0f; }
  bool BouncedOrHitWall() override { return false; }
  bool ProbeBlocked(const QVec3&, const QVec3&) override { return false; }
  void SetThrottle(float v) override { speed = 12.0f * v; }
  void SetTurn(float v) override { turn = v; }
  void RequestHeading(const QVec3& d) override { heading = d; }
  bool HeadingRequestDone() override { return true; }
  void SetAimPoint(const QVec3&) override {}
  CQAiPathWeapon* CurrentWeapon() override { return &weapon; }
  void StartBeam() override {}
  void LockOn(const QVec3&, const QVec3&) override {}
  void ClearLock() override {}
  int32_t Random(int32_t n) override { return n > 0 ? static_cast<int32_t>(qUtlRand() % n) : 0; }
  void Move(float dt) {
    const float a = -turn * 1.5f * dt;
    const QVec3 h = heading;
    heading = {h.x * std::cos(a) + h.z * std::sin(a), 0.0f, -h.x * std::sin(a) + h.z * std::cos(a)};
    position.x += heading.x * speed * dt;
    position.z += heading.z * speed * dt;
  }
  const float* clock = nullptr;
  QVec3 position{0.0f, 0.0f, 0.0f};
  QVec3 heading{0.0f, 0.0f, -1.0f};
  float speed = 0.0f, turn = 0.0f;
  CQAiPathWeapon weapon;
};

// 32 AI ground vehicles patrolling a ring of 20 path nodes (each also linked
// across the ring), one frame of path following each, with a target that
// comes near now and then to start pursuits.
void ThirtyTwoPathVehiclesFollow(benchmark::State& state) {
  constexpr int kNodes = 20;
  constexpr int kVehicles = 32;
  std::string text = "( type ( ST ) attack_rad ( 60 ) attack_dwell ( 4 ) not_pursuit_dwell ( 2 )";
  for (int i = 0; i < kNodes; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kNodes;
    char node[96];
    std::snprintf(node, sizeof node, " node_%02d ( 1 ( %.1f 0 %.1f ) ( %d %d %d ) )", i, 300.0f * std::cos(a),
                  300.0f * std::sin(a), (i + 1) % kNodes, (i + kNodes - 1) % kNodes, (i + kNodes / 2) % kNodes);
    text += node;
  }
  text += " )";
  QRdrNode* tree = qRdrParseMemory("bench", text.data(), text.size());
  auto* net = static_cast<CQAiPathNet*>(AiPathNetRead(40, tree, "ring"));
  qRdrFree(tree);
  qUtlSeedRand(77);
  float clock = 0.0f;
  std::vector<PathBody> bodies(kVehicles);
  std::vector<CQAiPathState> states(kVehicles);
  for (int i = 0; i < kVehicles; ++i) {
    CQAiPathNode* start = net->FindNode(i % kNodes);
    bodies[i].clock = &clock;
    bodies[i].position = start->position;
    AiPathStateBegin(&states[i], net, start);
    states[i].attackRadius2 = 3600.0f;
    states[i].pursuitNear2 = 400.0f;
    states[i].pursuitFar2 = 900.0f;
    states[i].returnRange2 = 40000.0f;
  }
  CQAiPathTarget target;
  target.active = true;
  target.inSight = true;
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    // The target circles the ring once a minute.
    const float a = 6.2831853f * clock / 60.0f;
    target.position = target.centroid = target.aimPoint = {300.0f * std::cos(a), 0.0f, 300.0f * std::sin(a)};
    for (int i = 0; i < kVehicles; ++i) {
      AiPathFollow(&states[i], &bodies[i], target);
      bodies[i].Move(dt);
    }
    clock += dt;
  }
  int pursuing = 0;
  for (const CQAiPathState& s : states) pursuing += s.state == kAiPathPursue ? 1 : 0;
  state.counters["pursuing"] = pursuing;
  for (CQAiPathState& s : states) AiPathStateClear(&s);
  AiPathNetsFreeAll();
}
BENCHMARK(ThirtyTwoPathVehiclesFollow)->Unit(benchmark::kMicrosecond);

}  // namespace
