// A Trov put somewhere else takes its collision volume along: nothing
// between the old place and the new one is hit.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "TrovCollision.h"

namespace {

class PlacementTest : public walkertest::WalkerTest {};

TEST_F(PlacementTest, VolumeMovesWithThePlacementAndFindsNoWallBetween) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  gwNode* w = walkertest::testWorld();
  const float x = kCentreX, z = kCentreZ;
  // A wall across the way, ahead of the Trov.
  const QVec3 wall[4] = {{x + 20, -5, z - 3}, {x + 20, 30, z - 3}, {x - 20, 30, z - 3}, {x - 20, -5, z - 3}};
  addSurface(w, "wall", wall, 0);
  t->collision.Frame(t, w);
  ASSERT_TRUE(t->collision.built);
  struct Case {
    float dz;  // the new place's offset from the centre
  } const cases[] = {{-10.0f}, {-20.0f}, {8.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dz);
    const QVec3 there{x, 0.0f, z + c.dz};
    t->SetPlacement(&there, 0.0f);
    for (int i = 0; i < t->collision.pointCount; ++i) {
      EXPECT_FLOAT_EQ(t->collision.previous[i].x, t->collision.world[i].x) << i;
      EXPECT_FLOAT_EQ(t->collision.previous[i].z, t->collision.world[i].z) << i;
      EXPECT_NEAR(t->collision.world[i].z - t->collision.local[i].z, z + c.dz, 1e-3f) << i;
    }
    // Walking on from the new place crosses nothing.
    t->localVelocity = {0, 0, -1};
    EXPECT_FALSE(t->collision.Frame(t, w));
    EXPECT_FALSE(t->collision.blockingAnswered);
    EXPECT_NEAR(t->matrix->m[11], z + c.dz, 1e-4f);
  }
}

TEST_F(PlacementTest, PlacingBeforeTheFirstFrameBuildsLater) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  const QVec3 at{kCentreX, 0.0f, kCentreZ};
  t->SetPlacement(&at, 0.0f);
  EXPECT_FALSE(t->collision.built);
  t->collision.Frame(t, walkertest::testWorld());
  EXPECT_TRUE(t->collision.built);
  EXPECT_NEAR(t->collision.world[10].z - t->collision.local[10].z, kCentreZ, 1e-3f);
}

}  // namespace
