// Craters in the loaded battle: a missile of the sample weapon file that
// strikes the battle's ground digs a crater into it through the weapon
// engine's impact; a beam striking the same ground leaves it whole.
#include <string>

#include "battle_fixture.h"
#include "gcls.h"
#include "qdec.h"

namespace {

using battletest::BattleLoad;

int gCraters = 0;
void countCrater(const QDecCraterSettings*) { ++gCraters; }
int craters() {
  gCraters = 0;
  qDecEnumFeatures(countCrater, nullptr);
  return gCraters;
}

// A detonation there strikes the battle's ground at (x, z): a quarter of a
// metre into it, where the weapon engine's ground test from a metre above
// the point finds the ground.
bool atGround(float x, float z, QVec3* out) {
  gwNode* world = gwListFindByName(kGwListAll, "world1");
  if (!world) return false;
  gwDIResult r{};
  const QVec3 from{x, 500.0f, z};
  if (gwDIQueryGroundBelow(world, &from, &r) != 0 || r.count == 0) return false;
  *out = QVec3{x, r.hits[0].point.y - 0.25f, z};
  return true;
}

TEST_F(BattleLoad, AMissileStrikingTheGroundDigsACraterAndABeamDoesNot) {
  ASSERT_NO_FATAL_FAILURE(launchAsCampaign());
  ASSERT_TRUE(playFrames(2));
  ASSERT_EQ(craters(), 0);
  EXPECT_EQ(gwListFindByName(kGwListAll, "QDEC_FEATURE"), nullptr);

  QWepType* beam = qWepFindType("ERLaser_Large");
  QWepType* missile = qWepFindType("SRM4");
  ASSERT_NE(beam, nullptr);
  ASSERT_NE(missile, nullptr);
  QVec3 at{};
  ASSERT_TRUE(atGround(1000.0f, -760.0f, &at));
  EXPECT_EQ(qWepDetonateAt(beam, &at), 1);  // it struck the ground
  EXPECT_EQ(craters(), 0);

  ASSERT_TRUE(atGround(1060.0f, -790.0f, &at));
  EXPECT_EQ(qWepDetonateAt(missile, &at), 1);
  EXPECT_EQ(craters(), 1);
  gwNode* feature = gwListFindByName(kGwListAll, "QDEC_FEATURE");
  ASSERT_NE(feature, nullptr);
  EXPECT_NE(feature->model, nullptr);
  // The bowl sinks below the ground it was cut from.
  gwDIResult r{};
  const QVec3 from{1060.0f, 500.0f, -790.0f};
  ASSERT_EQ(gwDIQueryGroundBelow(gwListFindByName(kGwListAll, "world1"), &from, &r), 0);
  ASSERT_GT(r.count, 0);
  EXPECT_LT(r.hits[0].point.y, at.y + 0.25f - 0.5f);
  EXPECT_TRUE(playFrames(5));
  endMission();
}

}  // namespace
