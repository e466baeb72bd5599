// The collision volume's rules: points by motion, hit kinds, the wall
// response, collision energy and shares, pushes, and the contact pool.
#include <gtest/gtest.h>

#include <vector>

#include "../trovbody/walker_support.h"
#include "TrovCollision.h"

namespace {

TEST(CollisionPoints, ChosenByMotion) {
  CQTrovCollision c;
  struct Case {
    float vz, yaw;
    bool player;
    std::vector<int> points;
  } cases[] = {
      {0.0f, 0.0f, false, {10}},
      {-5.0f, 0.0f, false, {0, 1, 2, 10}},
      {-5.0f, 0.0f, true, {0, 1, 2, 6, 7, 10}},
      {5.0f, 0.0f, false, {3, 4, 5, 10}},
      {5.0f, 0.0f, true, {3, 4, 5, 8, 9, 10}},
      {-1.0f, 1.0f, false, {0, 2, 3, 5, 10}},
  };
  for (const Case& k : cases) {
    int out[12];
    const int n = c.ChoosePoints(k.vz, k.yaw, k.player, out);
    EXPECT_EQ(std::vector<int>(out, out + n), k.points) << k.vz << " " << k.yaw;
  }
}

TEST(CollisionPoints, VolumeFollowsTheBoxAndSkis) {
  CQTrovCollision c;
  c.BuildVolume({-2, 0, -3}, {2, 10, 3}, 5.0f, -1.5f);
  EXPECT_FLOAT_EQ(c.local[0].z, -4.5f);
  EXPECT_FLOAT_EQ(c.local[3].z, 4.5f);
  EXPECT_FLOAT_EQ(c.local[1].y, 4.0f);
  EXPECT_FLOAT_EQ(c.local[6].x, -1.5f);
  EXPECT_FLOAT_EQ(c.local[7].x, 1.5f);
  EXPECT_FLOAT_EQ(c.local[10].y, 10.0f);
  c.BuildVolume({-2, 0, -3}, {2, 10, 3}, 0.0f, -1.5f);
  EXPECT_FLOAT_EQ(c.local[0].z, -6.0f);
  EXPECT_FLOAT_EQ(c.local[3].z, 6.0f);
}

TEST(CollisionKinds, HitsSortByOwnerPointAndNormal) {
  using O = QTrovHitOwner;
  struct Case {
    O owner;
    int point;
    float ny;
    bool callback, second, airborne;
    int kind;
  } cases[] = {
      {O::Trov, 0, 0.0f, false, false, false, kTrovContactTrov},
      {O::Vehicle, 10, -1.0f, false, false, false, kTrovContactVehicle},
      {O::None, 10, -0.5f, false, false, false, kTrovContactOverhead},
      {O::None, 1, 0.0f, true, false, false, kTrovContactCallback},
      {O::None, 1, 0.1f, false, false, false, kTrovContactWall},
      {O::None, 1, 0.9f, false, false, false, -1},    // ground under a body point
      {O::None, 7, 0.1f, false, false, false, -1},    // feet meet no walls
      {O::None, 7, 0.1f, false, true, true, kTrovContactWall},  // landing against a wall
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrovContactKind(c.owner, c.point, c.ny, c.callback, c.second, c.airborne), c.kind) << c.point;
}

TEST(WallResponse, SlidingKeepsTheSpeedAlongAndLosesNinetyPercentInto) {
  // A wall facing +x; the Trov runs into it at 45 degrees.
  const QVec3 n{1, 0, 0}, p{0, 0, 0}, e{-1, 0, -1}, v{-10, 0, -10};
  const QTrovWallAnswer a = TrovWallResponse(n, p, e, v, 0.1f, 0.05f);
  ASSERT_TRUE(a.applies);
  EXPECT_NEAR(a.velocity.z, -10.0f, 1e-4f);
  EXPECT_NEAR(a.velocity.x, 1.0f, 1e-4f);
  EXPECT_NEAR(a.correction.x, 2.0f, 1e-5f);  // back out of the wall
  EXPECT_NEAR(a.correction.z, 0.0f, 1e-5f);
  EXPECT_NE(a.yaw, 0.0f);
  // A level normal (a floor) gives nothing.
  EXPECT_FALSE(TrovWallResponse({0, 1, 0}, p, e, v, 0.1f, 0.05f).applies);
}

TEST(CollisionEnergy, SharesByTonnageAndPushes) {
  EXPECT_FLOAT_EQ(TrovCollisionEnergy(30.0f, 40.0f, 25.0f, 25.0f), 2500.0f * 0.2f / 2500.0f);
  float own = 0, other = 0;
  TrovCollisionShares(25.0f, 75.0f, &own, &other);
  EXPECT_FLOAT_EQ(own, 0.25f);
  EXPECT_FLOAT_EQ(other, 0.75f);
  EXPECT_TRUE(TrovPushedBy(30.0f, 75.0f, false));   // light near heavy
  EXPECT_FALSE(TrovPushedBy(75.0f, 30.0f, false));  // heavy near light
  EXPECT_TRUE(TrovPushedBy(50.0f, 45.0f, false));   // 0.9 of its weight
  EXPECT_FALSE(TrovPushedBy(30.0f, 75.0f, true));
}

class CollisionFrameTest : public walkertest::WalkerTest {};

TEST_F(CollisionFrameTest, StandingTrovTestsOnlyTheTopPointAndAllocatesOnce) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->collision.Frame(t, walkertest::testWorld());
  EXPECT_EQ(t->collision.lastPointsTested, 1);
  // A wall in front of a walking Trov: contacts come from the pool.
  gwNode* w = walkertest::testWorld();
  const float x = kCentreX, z = kCentreZ;
  const QVec3 wall[4] = {{x + 20, -5, z - 3}, {x + 20, 30, z - 3}, {x - 20, 30, z - 3}, {x - 20, -5, z - 3}};
  addSurface(w, "wall", wall, 0);
  for (int i = 0; i < 5; ++i) {
    t->localVelocity = {0, 0, -10};
    t->collision.MovePoints(*t->matrix, true);
    for (QVec3& p : t->collision.previous) p.z += 10.0f;
    t->collision.Frame(t, w);
  }
  const size_t grown = TrovContactPool::Allocated();
  EXPECT_GT(grown, 0u);  // the wall was hit
  for (int i = 0; i < 20; ++i) {
    t->localVelocity = {0, 0, -10};
    t->collision.MovePoints(*t->matrix, true);
    for (QVec3& p : t->collision.previous) p.z += 10.0f;
    t->collision.Frame(t, w);
  }
  EXPECT_EQ(TrovContactPool::Allocated(), grown);
}

}  // namespace
