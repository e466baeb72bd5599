// The skis' rules one at a time (ground pick, point integration, slope
// slide, profile and point choice) and the solve's edge cases on a Trov.
#include <cmath>

#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

// Starts from the material defaults and changes only the surface type, so the rules under test see
// no other difference between surfaces.
QMaterial* surface(int type) {
  QMaterial t{};
  gModMaterialDefaults(&t);
  t.surfaceType = type;
  return gModInternMaterial(&t);
}

// Defaults to level ground with no material; the hit lies at x and z zero, since the rules are
// told the point's height separately.
gwDIHit hitAt(float y, QMaterial* m = nullptr, QVec3 normal = {0, 1, 0}) {
  gwDIHit h{};
  h.point = {0, y, 0};
  h.normal = normal;
  h.material = m;
  return h;
}

// These rules are static functions of CQTrovSkis, so they are tested with hand-made hits and
// numbers and need no Trov.
class SkiRules : public scenetest::SceneTest {};

TEST_F(SkiRules, GroundPickTakesTheHighestClimbableHitAndNotesWater) {
  QMaterial* water = surface(kTerrainWater);
  QMaterial* dirt = surface(3);
  struct Case {
    const char* what;
    std::vector<gwDIHit> hits;
    // The point may climb to y + step. With y 2 and step 1.5 the limit is 3.5, so a hit at 3 is
    // taken and one at 9 is passed over.
    float y, step;
    float height;
    int chosen;
    bool inWater;
    float waterHeight;
  } cases[] = {
      {"no hit keeps the point's own height", {}, 7.0f, 2.0f, 7.0f, 0, false, kSkiNoWater},
      {"the highest within the step", {hitAt(1.0f, dirt), hitAt(3.0f, dirt), hitAt(2.0f, dirt)}, 2.0f, 1.5f, 3.0f, 1,
       false, kSkiNoWater},
      {"a hit above the step is passed over", {hitAt(1.0f, dirt), hitAt(9.0f, dirt)}, 2.0f, 1.5f, 1.0f, 0, false,
       kSkiNoWater},
      {"all above the step: the lowest", {hitAt(8.0f, dirt), hitAt(6.0f, dirt)}, 2.0f, 1.0f, 6.0f, 0, false,
       kSkiNoWater},
      {"water is no ground but wets a point below it", {hitAt(4.0f, water), hitAt(1.0f, dirt)}, 3.0f, 0.5f, 1.0f, 1,
       true, 4.0f},
      {"water far below the point leaves it dry", {hitAt(0.5f, water), hitAt(0.0f, dirt)}, 3.0f, 0.5f, 0.0f, 1,
       false, 0.5f},
  };
  for (const Case& c : cases) {
    gwDIResult r{};
    r.count = static_cast<uint8_t>(c.hits.size());
    for (size_t i = 0; i < c.hits.size(); ++i) r.hits[i] = c.hits[i];
    const CQSkiGround g = CQTrovSkis::PickGround(r, c.y, c.step);
    EXPECT_FLOAT_EQ(g.height, c.height) << c.what;
    // Without hits the index refers to nothing, so only the height and the water answers are
    // checked.
    if (!c.hits.empty()) {
      EXPECT_EQ(g.hit, c.chosen) << c.what;
    }
    EXPECT_EQ(g.inWater, c.inWater) << c.what;
    // The water height is reported even when the point is dry, as in the last case, where water at
    // 0.5 lies under a point at 3.
    EXPECT_FLOAT_EQ(g.water, c.waterHeight) << c.what;
  }
}

TEST_F(SkiRules, PointIntegrationFallsLandsAndMarksAFastRise) {
  struct Case {
    const char* what;
    float dt, y, v, ground;
    float y2, v2;
    bool fast;
  } cases[] = {
      {"falls freely above the ground", 0.1f, 10.0f, 0.0f, 0.0f, 9.0f, -10.0f, false},
      {"lands on the ground with the speed that reaches it", 0.1f, 0.5f, 0.0f, 0.0f, 0.0f, -5.0f, false},
      {"a step up lifts slowly", 0.1f, 0.0f, 0.0f, 1.0f, 1.0f, 10.0f, false},
      {"a tall step up lifts fast", 0.1f, 0.0f, 0.0f, 3.0f, 3.0f, 30.0f, true},
      {"a tiny step keeps the divisor at 1/30 s", 0.001f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f / 0.0333f, true},
  };
  for (const Case& c : cases) {
    float y = c.y, v = c.v;
    // Gravity is 100 and changes the speed before the position: from rest, 0.1 s gives -10 and
    // then a fall of 1, from 10 to 9. A point that would pass the ground is put on it, with the
    // speed that covers the distance: (0 - 0.5) / 0.1 = -5. In the last case the divisor 0.0333
    // keeps the speed near 30, where the real step of 0.001 would give 1000.
    EXPECT_EQ(CQTrovSkis::IntegratePoint(c.dt, &y, &v, c.ground, 100.0f), c.fast) << c.what;
    EXPECT_NEAR(y, c.y2, 1e-4f) << c.what;
    EXPECT_NEAR(v, c.v2, 1e-3f) << c.what;
  }
}

TEST_F(SkiRules, SlopeSlidePushesDownSteepGroundUnlessItHolds) {
  struct Case {
    const char* what;
    int surfaceType;  // -1: no material
    QVec3 normal;
    bool slides;
  } cases[] = {
      {"grass too steep", 2, {0.6f, 0.8f, 0.0f}, true},
      {"no surface record slides", -1, {0.6f, 0.8f, 0.0f}, true},
      {"noslip holds", kTerrainNoSlip, {0.6f, 0.8f, 0.0f}, false},
      {"a Trov's own surface holds", kTerrainTrov, {0.6f, 0.8f, 0.0f}, false},
      {"gentle ground holds", 2, {0.5f, 0.86f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    QVec3 push{0, 0, 0};
    const gwDIHit h = hitAt(0.0f, c.surfaceType < 0 ? nullptr : surface(c.surfaceType), c.normal);
    EXPECT_EQ(CQTrovSkis::SlopeSlide(0.1f, h, &push), c.slides) << c.what;
    // The push follows the horizontal part of the normal: 20 * 0.1 * 0.6 = 1.2 on the steep cases.
    // The limit of steepness lies between a normal y of 0.8, which slides, and 0.86, which holds.
    EXPECT_FLOAT_EQ(push.x, c.slides ? 20.0f * 0.1f * c.normal.x : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(push.z, 0.0f) << c.what;
  }
}

class Skis : public WalkerTest {};

TEST_F(Skis, FlatGroundKeepsHeightLevelAndAnswersGrounded) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->push = {0, 0, 0};
  // Solve answers whether the Trov is airborne, so false means that it stands.
  EXPECT_FALSE(t->skis->Solve(1.0f / 30.0f));
  // Element 10 of the saved matrix holds the body's height here; later tests write it to lift the
  // Trov.
  EXPECT_NEAR(t->savedMatrix.m[10], 0.0f, 1e-5f);
  EXPECT_TRUE(t->skis->level[0] && t->skis->level[1]);
  EXPECT_FLOAT_EQ(t->skis->pitch[0], 0.0f);
  EXPECT_EQ(t->skis->pushed, 0);
  for (float s : t->skis->speed) EXPECT_FLOAT_EQ(s, 0.0f);
  // The profile is the ground under each ski; AdjustFoot leaves a point be.
  EXPECT_NEAR(t->skis->GroundHeightAt(0, -3.0f, nullptr), 0.0f, 1e-5f);
  QVec3 p{1, 2, 3};
  EXPECT_TRUE(t->skis->AdjustFoot(1, &p));
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 3);
}

TEST_F(Skis, ProfileIsTheParabolaThroughTheThreeGroundHeights) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovSkis& s = *t->skis;
  s.ground[0] = 2.0f;  // front, z = -6
  s.ground[1] = 1.0f;  // middle, z = 0
  s.ground[2] = 3.0f;  // rear, z = +6
  // Reset comes after the heights are written, so that the profile is built from them. The curve
  // is 1 + z / 12 + z * z / 24: at z = -6 that is 1 - 0.5 + 1.5 = 2, and at +6 it is 1 + 0.5 + 1.5
  // = 3.
  s.Reset();
  EXPECT_NEAR(s.ProfileHeight(0, -6.0f), 2.0f, 1e-5f);
  EXPECT_NEAR(s.ProfileHeight(0, 0.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(s.ProfileHeight(0, 6.0f), 3.0f, 1e-5f);
  // Point choice: the middle within a quarter ski, else front or rear.
  struct Case {
    float z;
    int point;
  } cases[] = {{0.0f, 1}, {2.9f, 1}, {-2.9f, 1}, {3.0f, 2}, {-3.0f, 0}, {-6.0f, 0}};
  // The points span 12 units, so a quarter is 3 and the limit itself already belongs to the outer
  // point: 2.9 picks the middle, 3.0 the rear.
  for (const Case& c : cases) EXPECT_EQ(s.ChoosePoint(0, c.z), c.point) << c.z;
  // The second ski's points follow the first's three in the same order, hence the offset of 3.
  for (const Case& c : cases) EXPECT_EQ(s.ChoosePoint(1, c.z), c.point + 3) << c.z;
}

TEST_F(Skis, ALiftMakesItAirborneAndTheCeilingCapsTheRise) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->jetLift = 5.0f;
  EXPECT_TRUE(t->skis->Solve(1.0f / 30.0f));
  // Height 149 under the default ceiling of 150: at most 0.25 per second up.
  t->savedMatrix.m[10] = 149.0f;
  // Uncapped, a speed of 10 would raise the body by 1.0 in this 0.1 s step; the ceiling leaves
  // 0.25 * 0.1 = 0.025.
  t->skis->SetPointSpeeds(10.0f);
  const float before = t->savedMatrix.m[10];
  EXPECT_TRUE(t->skis->Solve(0.1f));
  EXPECT_NEAR(t->savedMatrix.m[10] - before, 0.025f, 1e-4f);
  t->jetLift = 0.0f;
}

TEST_F(Skis, AFrameWithoutTimeChangesNoSpeed) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->savedMatrix.m[10] = 2.0f;  // below the step: a point would snap
  t->skis->SetPointSpeeds(-3.0f);
  t->skis->Solve(0.0f);
  // A speed worked out as distance over time has no meaning when the time is zero, so every point
  // must keep the -3 it had.
  for (float s : t->skis->speed) EXPECT_FLOAT_EQ(s, -3.0f);
  for (float v : {t->velocity.y, t->localVelocity.y}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Skis, AFastRiseIsStoppedOnTheGroundNextFrame) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovSkis& s = *t->skis;
  // Point 6 lies beyond the six that ChoosePoint can return, so the rule is tested on a point
  // outside the two skis' profiles.
  s.fastRise[6] = 1;
  s.speed[6] = 25.0f;
  s.level[0] = s.level[1] = 0;
  // The point is already at ground height; left alone, a speed of 25 would carry it about 0.83
  // higher in this one frame.
  s.above[6] = 0.0f;
  s.Solve(1.0f / 30.0f);
  EXPECT_LE(s.speed[6], 0.0f);
}

TEST_F(Skis, AWallTopUnderTheFrontPointsPushesBackUnlessItHolds) {
  struct Case {
    const char* what;
    int surfaceType;
    float push;  // along the heading
  } cases[] = {{"dirt", 3, -0.5f}, {"noslip", kTerrainNoSlip, 0.0f}, {"a Trov's surface", kTerrainTrov, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwNode* w = ground(0.0f);
    // A wall top 4 above the ground under the front points (z = -6) only.
    addFloor(w, kCentreX - 20.0f, kCentreZ - 30.0f, kCentreX + 20.0f, kCentreZ - 4.0f, 4.0f, c.surfaceType);
    CQTrov* t = make();
    ASSERT_NE(t, nullptr);
    const QVec3 at{kCentreX, 0.0f, kCentreZ};
    t->SetPlacement(&at, 0.0f);
    // Solve adds to the push, so it starts at zero to leave only the wall's share to measure.
    t->push = {0, 0, 0};
    t->skis->Solve(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(t->skis->ground[0], 4.0f);
    EXPECT_FLOAT_EQ(t->skis->ground[1], 0.0f);
    // The front point must not rise faster than the middle one, or the ski would climb the wall
    // top instead of being held back by it.
    EXPECT_FLOAT_EQ(t->skis->speed[0], t->skis->speed[1]);
    QVec3 heading;
    t->GetHeading(&heading);
    // Projects the push onto the heading, where a negative value points backwards: on dirt the two
    // skis together give -1.0.
    const float along = t->push.x * heading.x + t->push.z * heading.z;
    EXPECT_NEAR(along, 2.0f * c.push, 1e-4f);  // one push per ski
    EXPECT_EQ(t->skis->pushed != 0, c.push != 0.0f);
    // The Trov goes before the next case lays out its own ground and wall.
    trovs.clear();
  }
}

}  // namespace
