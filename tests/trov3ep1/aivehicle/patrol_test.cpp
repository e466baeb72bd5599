// A headless run: an AI tank patrols a square course read as a path net,
// pursues a stand-in for the player's vehicle that comes near, fires on it,
// and returns to its course when its attack dwell ends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "aivehicle_support.h"
#include "qwep.h"

namespace {

using aivehtest::AiVehicleTest;
using aivehtest::clock;
using aivehtest::distance2D;
using aivehtest::kDt;

// The course's corners, in patrol order.
const QVec3 kCorners[4] = {{176, 0, -176}, {336, 0, -176}, {336, 0, -336}, {176, 0, -336}};
const QVec3 kFarAway{40.0f, 0.0f, -40.0f};

// Each corner links to the next and the one before: a vehicle that never
// turns back goes round.
const char* kCourse =
    "type ( ST ) attack_rad ( 60 ) pursuit_range ( 20 30 ) attack_dwell ( 8 ) not_pursuit_dwell ( 3 )"
    " return_range ( 150 )"
    " node_00 ( 1 ( 176 0 -176 ) ( 1 3 ) ) node_01 ( 1 ( 336 0 -176 ) ( 2 0 ) )"
    " node_02 ( 1 ( 336 0 -336 ) ( 3 1 ) ) node_03 ( 1 ( 176 0 -336 ) ( 0 2 ) )";

// How far a point lies from the course's edges.
float offCourse(const QVec3& p) {
  float best = 1e9f;
  for (int i = 0; i < 4; ++i) {
    const QVec3& a = kCorners[i];
    const QVec3& b = kCorners[(i + 1) % 4];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float t = std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / (dx * dx + dz * dz), 0.0f, 1.0f);
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.z - (a.z + t * dz)));
  }
  return best;
}

class TankRun : public AiVehicleTest {
 protected:
  void SetUp() override {
    AiVehicleTest::SetUp();
    net(12, kCourse);
    tank = aiVehicle("tank", 12, "", kCorners[0]);
    c = ai(tank);
    // A gun without weapon groups: fire control only raises the trigger.
    gun.name = "ember cannon";
    CQBrainWeaponSlot& slot = c->weapons.slots[0];
    slot.type = &gun;
    slot.interval = 0.5f;
    slot.minRange = 0.0f;
    slot.maxRange = 100.0f;
    c->weapons.current = &slot;
    player = vehicle("scout");
    place(player, kFarAway);
    aivehtest::target() = player;
  }
  static void place(CQBasicVehicle* v, const QVec3& at) {
    v->SetPlacement(&at, 0.0f);
    drive(v, 2);
  }
  // Frames of the mission clock; the course nodes the tank reached are logged.
  void run(float seconds, bool (*until)(TankRun*) = nullptr) {
    const int frames = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < frames; ++i) {
      clock() += kDt;
      tank->Update(kDt);
      player->Update(kDt);
      const int node = c->GetPathNodeIndex();
      if (node >= 0 && (visited.empty() || visited.back() != node)) visited.push_back(node);
      if (c->trigger) fired = true;
      worstOffCourse = std::max(worstOffCourse, offCourse(at(tank)));
      if (until && until(this)) return;
    }
  }
  // The logged nodes from `from` on go round the course in order.
  void expectGoesRound(size_t from, size_t atLeast) {
    ASSERT_GE(visited.size(), from + atLeast);
    for (size_t i = from + 1; i < visited.size(); ++i)
      EXPECT_EQ(visited[i], (visited[i - 1] + 1) % 4) << "step " << i;
  }


 public:
  QWepType gun{};
  CQBasicVehicle* tank = nullptr;
  CQAiVehicleController* c = nullptr;
  CQBasicVehicle* player = nullptr;
  std::vector<int> visited;
  bool fired = false;
  float worstOffCourse = 0.0f;
};

TEST_F(TankRun, PatrolsTheCoursePursuesThePlayerAndReturns) {
  ASSERT_FALSE(c->IsInactive());
  ASSERT_EQ(c->GetPathState(), kAiPathPatrol);

  // Patrol: the player is far off; the tank goes round, never turning back.
  run(45.0f);
  expectGoesRound(0, 6);
  EXPECT_LT(worstOffCourse, 25.0f);
  EXPECT_FALSE(fired);
  EXPECT_EQ(c->GetPathState(), kAiPathPatrol);

  // The player comes within the attack radius, ahead of the tank.
  const QVec3 t = at(tank);
  const QVec3 ahead{t.x + c->headingVector.x * 45.0f, 0.0f, t.z + c->headingVector.z * 45.0f};
  place(player, ahead);
  run(2.0f, [](TankRun* r) { return r->c->GetPathState() == kAiPathPursue; });
  ASSERT_EQ(c->GetPathState(), kAiPathPursue);
  const float started = clock();

  // Pursuit: the tank closes to its pursuit ranges and fires.
  run(5.0f);
  EXPECT_EQ(c->GetPathState(), kAiPathPursue);
  const float gap = distance2D(at(tank), at(player));
  EXPECT_GT(gap, 15.0f);
  EXPECT_LT(gap, 36.0f);
  EXPECT_TRUE(fired);

  // The attack dwell ends: back to patrolling, by way of a return node.
  run(5.0f, [](TankRun* r) { return r->c->GetPathState() == kAiPathPatrol; });
  ASSERT_EQ(c->GetPathState(), kAiPathPatrol);
  EXPECT_NEAR(clock() - started, 8.0f, 0.2f);
  EXPECT_EQ(c->GetPathNodeIndex(), -1) << "heading for its return node";
  place(player, kFarAway);

  const size_t back = visited.size();
  run(50.0f);
  expectGoesRound(back, 5);
  EXPECT_LT(offCourse(at(tank)), 25.0f);
}

TEST_F(TankRun, ANetFreedWhileTheTankHoldsAReturnNodeLeavesItStill) {
  run(6.0f);
  const QVec3 t = at(tank);
  place(player, {t.x + c->headingVector.x * 40.0f, 0.0f, t.z + c->headingVector.z * 40.0f});
  run(2.0f, [](TankRun* r) { return r->c->GetPathState() == kAiPathPursue; });
  ASSERT_EQ(c->GetPathState(), kAiPathPursue);
  ASSERT_EQ(c->GetPathNodeIndex(), -1) << "a return node leads back to the net";
  AiPathNetsFreeAll();
  EXPECT_TRUE(c->IsInactive());
  EXPECT_EQ(c->path.net, nullptr);
  EXPECT_EQ(c->path.current, nullptr);
  const QVec3 before = at(tank);
  run(1.0f);
  EXPECT_EQ(tank->flag, 0);
  EXPECT_EQ(at(tank).x, before.x);
  EXPECT_EQ(at(tank).z, before.z);
}

TEST_F(TankRun, AWallAheadStopsTheTankWhichTurnsOnTheSpotToItsNextNodeAndDrivesOn) {
  // A wall across the first leg, facing the tank as it comes along +x.
  const QVec3 wall[4] = {{250, 0, -200}, {250, 0, -150}, {250, 12, -150}, {250, 12, -200}};
  surface(wall, 6);
  bool waited = false, movedWhileWaiting = false, crossed = false;
  const int frames = static_cast<int>(20.0f / kDt);
  QVec3 last = at(tank);
  for (int i = 0; i < frames; ++i) {
    run(kDt);
    const QVec3 p = at(tank);
    if (c->GetPathState() == kAiPathWait) {
      waited = true;
      movedWhileWaiting = movedWhileWaiting || c->throttle != 0.0f;
    }
    crossed = crossed || (p.x > 250.0f && p.z > -200.0f && p.z < -150.0f && last.x <= 250.0f);
    last = p;
  }
  EXPECT_TRUE(waited);
  EXPECT_FALSE(movedWhileWaiting);
  EXPECT_FALSE(crossed);
  // On from there: the node beyond the corner it could not reach.
  EXPECT_NE(std::find(visited.begin(), visited.end(), 2), visited.end());
  EXPECT_EQ(c->GetPathState(), kAiPathPatrol);
}

// The player stands 56 off the first leg, inside the attack radius as the
// tank passes; a wall between them hides it.
class SightRun : public TankRun {
 protected:
  void SetUp() override {}
  void TearDown() override {}
};

TEST_F(SightRun, OnlyAPlayerInSightStartsAPursuit) {
  for (const bool walled : {false, true}) {
    TankRun::SetUp();
    if (walled) {
      // Facing the tank's side.
      const QVec3 wall[4] = {{312, 0, -150}, {200, 0, -150}, {200, 12, -150}, {312, 12, -150}};
      surface(wall, 6);
    }
    place(player, {256.0f, 0.0f, -120.0f});
    run(9.0f, [](TankRun* r) { return r->c->GetPathState() == kAiPathPursue; });
    EXPECT_EQ(c->GetPathState(), walled ? kAiPathPatrol : kAiPathPursue) << walled;
    visited.clear();
    TankRun::TearDown();
  }
}

}  // namespace
