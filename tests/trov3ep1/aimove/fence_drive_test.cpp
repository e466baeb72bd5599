// A whole drive past an entry/exit fence: an AI Trov told to follow the
// player's vehicle finds its way round a red fence that stands between them
// and then keeps its slot behind the vehicle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "InOutFence.h"
#include "InOutNets.h"
#include "move_support.h"

using namespace movetest;

namespace {

const float kRed[3] = {255, 0, 0};

// The fence's square, wound so that vehicles keep out of its inside.
constexpr float kX0 = 60.0f, kZ0 = -40.0f, kX1 = 140.0f, kZ1 = 40.0f;

class FenceDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    const QVec3 corners[4] = {{kX0, 0, kZ0}, {kX0, 0, kZ1}, {kX1, 0, kZ1}, {kX1, 0, kZ0}};
    auto* group = new CQInOutGroup;
    group->Add(InOutFenceBuild(corners, 4, kRed, "inoutm1Stockade"));
    CQInOutGroup* list[] = {group};
    InOutNetsAdoptGroups(list, 1);
    InOutNetsSelectGroup(0);
  }
  void TearDown() override { InOutNetsFreeAll(); }
  static bool inside(const QVec3& p) { return p.x > kX0 && p.x < kX1 && p.z > kZ0 && p.z < kZ1; }
};

TEST_F(FenceDrive, AFollowerGoesRoundARedFenceToItsSlotAndStaysThere) {
  MoveWorld world;
  Owner owner(world);
  Driver d(world, true);
  SetRole(d.pilot, CQAiParamRole::StationRadius, 20.0f);
  // The owner stands beyond the fence, facing on along +x; the slot is 18
  // behind it, the straight way there runs through the fence.
  owner.body().position = {200, 0, 0};
  owner.body().forward = {1, 0, 0};
  d.body().position = {0, 0, 0};
  d.body().forward = {1, 0, 0};
  owner.Run(d, 8);
  ASSERT_NE(dynamic_cast<CQAiFollowState*>(d.pilot.TopOrder()->State()), nullptr);
  const QVec3 slot = CQAiFollowState::SlotPoint(owner.body().position, owner.body().forward, 20.0f);

  Sim sim(world, d);
  const float dt = 0.05f;
  bool enteredFence = false;
  float widest = 0.0f;
  for (int frame = 0; frame < 1600; ++frame) {
    sim.Frame(dt);
    enteredFence = enteredFence || inside(d.body().position);
    widest = std::max(widest, std::fabs(d.body().position.z));
  }
  EXPECT_FALSE(enteredFence);
  EXPECT_GT(widest, kZ1) << "it went round the fence";
  EXPECT_LT(sim.DistanceTo(slot), 8.0f);
  ASSERT_NE(dynamic_cast<CQAiFollowState*>(d.pilot.TopOrder()->State()), nullptr);

  // It keeps the slot while the owner stands.
  float worst = 0.0f;
  for (int frame = 0; frame < 400; ++frame) {
    sim.Frame(dt);
    worst = std::max(worst, sim.DistanceTo(slot));
  }
  EXPECT_LT(worst, 8.0f);
  d.pilot.ClearOrders();
}

}  // namespace
