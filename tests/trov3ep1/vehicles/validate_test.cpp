// Direction windows, the camera's vehicle cycling, the nearest segment hit
// and the debug readout's lines.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "../../gameq/qClass/scene_support.h"
#include "objects_support.h"
#include "promote1.h"

namespace {

using objtest::Thing;
using objtest::Vehicle;

// Unit direction for a heading and elevation in radians. Zero yaw and pitch give (0, 0, -1), so
// minus Z is straight ahead, and positive yaw turns toward minus X: a yaw of pi/2 gives about (-1,
// 0, 0). The tests build both inputs and expected results with it, so the window code has to share
// this sign convention.
QVec3 dir(float yaw, float pitch) {
  return QVec3{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

// Before Set is called the limits sit at FLT_MAX, which no sine or cosine can reach, so in()
// refuses even straight ahead. Constrain must still return finite numbers here, although there is
// no allowed direction to move to.
TEST(ValidateDir, ANewWindowLetsNothingPassAndConstrainsToZero) {
  CQValidateDir w;
  EXPECT_EQ(w.upperYaw.threshold, FLT_MAX);
  EXPECT_EQ(w.lowerYaw.threshold, FLT_MAX);
  EXPECT_EQ(w.sinMin, FLT_MAX);
  // The last vector points straight up and has no horizontal part, the input where normalising a
  // heading could divide by zero.
  for (QVec3 v : {dir(0, 0), dir(1, 0.2f), QVec3{0, 1, 0}}) {
    EXPECT_FALSE(w.in(&v));
    QVec3 o{7, 7, 7};
    EXPECT_FALSE(w.Constrain(&v, &o));
    EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
  }
}

// Runs in() over full, one-sided, straddling and reversed windows. A reversed pair, such as yaw
// from 0.3 to 0.1, is an empty window and is not swapped into order: yaw 0.2 lies between the two
// numbers and is still refused.
TEST(ValidateDir, WindowsPassAndRefuseByPitchAndYaw) {
  struct Case {
    const char* name;
    float minPitch, maxPitch, minYaw, maxYaw;
    float yaw, pitch;
    bool passes;
  } cases[] = {
      {"full yaw circle, level", -0.2588f, 0.5f, -6.2831855f, 6.2831855f, 3.0f, 0.0f, true},
      {"full yaw circle, behind", -0.2588f, 0.5f, -6.2831855f, 6.2831855f, -3.1f, 0.4f, true},
      {"full yaw circle, too high", -0.2588f, 0.5f, -6.2831855f, 6.2831855f, 0.0f, 0.55f, false},
      {"full yaw circle, too low", -0.2588f, 0.5f, -6.2831855f, 6.2831855f, 0.0f, -0.3f, false},
      {"reversed yaw lets nothing pass", -1.0f, 1.0f, 0.3f, 0.1f, 0.2f, 0.0f, false},
      {"positive window, inside", -1.0f, 1.0f, 0.2f, 0.8f, 0.5f, 0.0f, true},
      {"positive window, below it", -1.0f, 1.0f, 0.2f, 0.8f, 0.1f, 0.0f, false},
      {"negative window, inside", -1.0f, 1.0f, -0.8f, -0.2f, -0.5f, 0.0f, true},
      {"negative window, at zero", -1.0f, 1.0f, -0.8f, -0.2f, 0.0f, 0.0f, false},
      {"straddling window, left", -1.0f, 1.0f, -0.5f, 1.0f, 0.9f, 0.0f, true},
      {"straddling window, right", -1.0f, 1.0f, -0.5f, 1.0f, -0.45f, 0.0f, true},
      {"straddling window, outside", -1.0f, 1.0f, -0.5f, 1.0f, -0.6f, 0.0f, false},
      {"reversed pitch lets nothing pass", 0.5f, 0.1f, -3.0f, 3.0f, 0.0f, 0.3f, false},
  };
  // Each case gets a fresh window, so nothing carries over from the one before.
  for (const Case& c : cases) {
    CQValidateDir w;
    w.Set(c.minPitch, c.maxPitch, c.minYaw, c.maxYaw);
    const QVec3 v = dir(c.yaw, c.pitch);
    EXPECT_EQ(w.in(&v), c.passes) << c.name;
  }
  CQValidateDir w;
  w.Set(-0.2588f, 0.5f, -6.2831855f, 6.2831855f);
  // A full yaw circle brings both thresholds down to -1, the opposite end from the FLT_MAX of a
  // window that was never set.
  EXPECT_EQ(w.upperYaw.threshold, -1.0f);
  EXPECT_EQ(w.lowerYaw.threshold, -1.0f);
  // Pitch limits are kept as sines, not angles: sin(-0.2588) is about -0.2559 and sin(0.5) about
  // 0.4794. For a unit vector they compare directly with its y.
  EXPECT_NEAR(w.sinMin, -0.2559f, 1e-4f);
  EXPECT_NEAR(w.sinMax, 0.4794f, 1e-4f);
}

// Straight up has no yaw to test, so pitch alone decides whether it passes.
TEST(ValidateDir, StraightUpPassesYawAndClampsAlongMinusZ) {
  CQValidateDir w;
  w.Set(-0.5f, 0.5f, -1.0f, 1.0f);
  const QVec3 up{0, 1, 0};
  EXPECT_FALSE(w.in(&up));
  QVec3 o;
  // With no heading to keep, the clamped result is laid along minus Z at the maximum pitch: (0,
  // sin 0.5, -cos 0.5), about (0, 0.479, -0.878).
  EXPECT_FALSE(w.Constrain(&up, &o));
  EXPECT_NEAR(o.x, 0.0f, 1e-6f);
  EXPECT_NEAR(o.y, std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(o.z, -std::cos(0.5f), 1e-6f);
  // Raising the maximum pitch to a quarter turn lets the same vector in while yaw stays limited to
  // one radian either side, which shows that pitch was what refused it above.
  w.Set(-0.5f, 1.5707964f, -1.0f, 1.0f);
  EXPECT_TRUE(w.in(&up));
}

// Constrain returns true when the direction was already inside and false when it had to move it.
// Pitch and yaw are corrected separately, so a direction that breaks one limit keeps its other
// angle.
TEST(ValidateDir, ConstrainPullsPitchAlongItsHeadingAndYawToTheNearerLimit) {
  CQValidateDir w;
  w.Set(-0.2f, 0.4f, -0.5f, 1.0f);
  struct Case {
    const char* name;
    float yaw, pitch;
    float outYaw, outPitch;
  } cases[] = {
      {"too high, yaw fine", 0.3f, 0.9f, 0.3f, 0.4f},
      {"too low, yaw fine", -0.3f, -0.6f, -0.3f, -0.2f},
      {"beyond the maximum yaw", 1.4f, 0.1f, 1.0f, 0.1f},
      {"beyond the minimum yaw", -1.0f, 0.0f, -0.5f, 0.0f},
      {"far beyond the minimum, pitch too", -1.2f, 0.7f, -0.5f, 0.4f},
      {"behind, nearer the maximum", 2.5f, 0.0f, 1.0f, 0.0f},
  };
  // Nearness is measured round the circle. Yaw 2.5 is 1.5 past the maximum of 1.0 but about 3.28
  // from the minimum of -0.5 going the other way, so it lands on 1.0. Yaw -1.2 with pitch 0.7
  // breaks both limits and ends at -0.5 and 0.4.
  for (const Case& c : cases) {
    const QVec3 v = dir(c.yaw, c.pitch);
    QVec3 o;
    EXPECT_FALSE(w.Constrain(&v, &o)) << c.name;
    const QVec3 e = dir(c.outYaw, c.outPitch);
    EXPECT_NEAR(o.x, e.x, 1e-4f) << c.name;
    EXPECT_NEAR(o.y, e.y, 1e-4f) << c.name;
    EXPECT_NEAR(o.z, e.z, 1e-4f) << c.name;
  }
  // A window on one side of straight ahead has one empty half; the limit is still the nearer one.
  CQValidateDir side;
  side.Set(-1.0f, 1.0f, 0.2f, 0.8f);
  // Yaw 0 and -0.3 lie below the window and go to 0.2, while 1.2 lies above it and goes to 0.8.
  for (auto [yaw, limit] : {std::pair{0.0f, 0.2f}, std::pair{-0.3f, 0.2f}, std::pair{1.2f, 0.8f}}) {
    const QVec3 v = dir(yaw, 0.0f);
    QVec3 out;
    EXPECT_FALSE(side.Constrain(&v, &out));
    const QVec3 e = dir(limit, 0.0f);
    EXPECT_NEAR(out.x, e.x, 1e-4f) << yaw;
    EXPECT_NEAR(out.z, e.z, 1e-4f) << yaw;
  }
  const QVec3 inside = dir(0.2f, 0.1f);
  QVec3 o;
  // This uses the first window again, not the one-sided one. The comparison of x is exact because
  // a direction already inside must come back unchanged, not rebuilt from its angles.
  EXPECT_TRUE(w.Constrain(&inside, &o));
  EXPECT_EQ(o.x, inside.x);
}

TEST(ValidateDir, SetUpVariantsAndFrames) {
  // SetLimits mirrors the yaw window.
  CQValidateDir a, b;
  // Mirroring negates the yaw limits and swaps them: -1.0 to 0.5 becomes -0.5 to 1.0, the window
  // given to Set on the next line.
  a.SetLimits(-0.2f, 0.4f, -1.0f, 0.5f);
  b.Set(-0.2f, 0.4f, -0.5f, 1.0f);
  // Comparing bytes covers every field at once, so both ways of setting up must produce identical
  // bits, not just nearly equal limits.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // Extended pitch is reported and clamped.
  CQValidateDir c, d;
  // A minimum pitch of -2.0 goes past straight down and is cut to -pi/2, giving the same window as
  // d.
  c.Set(-2.0f, 0.3f, -1.0f, 1.0f);
  d.Set(-1.5707964f, 0.3f, -1.0f, 1.0f);
  EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0);
  // Symmetric halves, capped.
  CQValidateDir e, f;
  // The first argument is the pitch half-angle, capped from 3.0 to pi/2, and the second the yaw
  // half-angle, capped from 9.0 to a full turn.
  e.SetSymmetric(3.0f, 9.0f);
  f.Set(-1.5707964f, 1.5707964f, -6.2831855f, 6.2831855f);
  EXPECT_EQ(std::memcmp(&e, &f, sizeof e), 0);
  // A frame turned half round: world forward is local backward.
  CQValidateDir g;
  g.Set(-0.5f, 0.5f, -0.3f, 0.3f);
  // Negating X and Z while keeping Y is a half turn about the vertical axis. The last three zeros
  // leave the frame without an offset.
  const QMatrix turned{{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0}};
  const QVec3 back{0, 0, 1};
  EXPECT_TRUE(g.inFrame(&back, &turned));
  const QVec3 fwd{0, 0, -1};
  EXPECT_FALSE(g.inFrame(&fwd, &turned));
  QVec3 o;
  // The result is in the frame's own axes, not the world's: world (0, 0, 1) comes back with z at
  // -1.
  EXPECT_TRUE(g.ConstrainInFrame(&back, &turned, &o));
  EXPECT_EQ(o.z, -1.0f);
}

// ---- camera cycling, nearest hit, readout ----------------------------------------------------------------

class DebugAids : public scenetest::SceneTest {
 protected:
  // Entities go first, while the scene that the base class tears down still exists.
  void TearDown() override {
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
};

// The search starts after the followed vehicle and wraps at the end of the list. Entities that are
// not vehicles are passed over, so v1 leads to v2 across two of them.
TEST_F(DebugAids, CameraCyclesThroughVehiclesInListOrderAndWraps) {
  auto* v1 = (new Vehicle(1))->Bind("v1");
  CQEntity plain;
  auto* thing = new Thing(2);
  auto* v2 = (new Vehicle(2))->Bind("v2");
  std::vector<CQEntity*> list = {v1, &plain, thing, v2};
  struct Case {
    const char* name;
    CQVehicle* followed;
    CQVehicle* next;
  } cases[] = {
      {"first to the next vehicle, skipping others", v1, v2},
      {"last wraps to the first", v2, v1},
      {"not in the list: the first", nullptr, v1},
  };
  for (const Case& c : cases) EXPECT_EQ(NextCameraVehicle(list, c.followed), c.next) << c.name;
  std::vector<CQEntity*> none = {&plain, thing};
  EXPECT_EQ(NextCameraVehicle(none, nullptr), nullptr);
  // An empty list gives null even when a vehicle is being followed; the old one is not handed
  // back.
  EXPECT_EQ(NextCameraVehicle({}, v1), nullptr);
  delete thing;
}

// The hits lie at distances 1 (water), 5, 5 and 9 from the point. Water is dropped, and the tie at
// 5 goes to the earlier result, so the answer is (0, 0, -5) and not (5, 0, 0).
TEST_F(DebugAids, NearestSegmentHitSkipsWaterAndKeepsTheFirstOfEquals) {
  QMaterial waterTemplate{};
  gModMaterialDefaults(&waterTemplate);
  waterTemplate.surfaceType = 1;
  QMaterial* water = gModInternMaterial(&waterTemplate);
  gwNode* a = objtest::newNode("a");
  gwNode* b = objtest::newNode("b");
  gwDIResult results[2]{};
  results[0].count = 2;
  results[0].hits[0] = gwDIHit{{}, {0, 0, -1}, {}, 0, water, a, nullptr};  // nearest, but water
  results[0].hits[1] = gwDIHit{{}, {0, 0, -5}, {}, 0, nullptr, a, nullptr};
  results[1].count = 2;
  results[1].hits[0] = gwDIHit{{}, {5, 0, 0}, {}, 0, nullptr, b, nullptr};  // as near: the first stays
  results[1].hits[1] = gwDIHit{{}, {0, 0, -9}, {}, 0, nullptr, nullptr, nullptr};
  const QVec3 p{0, 0, 0};
  QVec3 out{};
  ASSERT_TRUE(NearestSegmentHit(results, 2, &p, &out));
  EXPECT_EQ(out.z, -5.0f);
  // The search writes to the caller's array: the skipped water hit loses its node, which was a
  // before the call.
  EXPECT_EQ(results[0].hits[0].node, nullptr);
  gwDIResult onlyWater{};
  onlyWater.count = 1;
  onlyWater.hits[0] = gwDIHit{{}, {0, 0, -1}, {}, 0, water, a, nullptr};
  EXPECT_FALSE(NearestSegmentHit(&onlyWater, 1, &p, &out));
}

// The rows also fix the precedence. The first has the dynamics, mode and final flags all set and
// prints the dynamics text; the third prints the mode text although its final flag is set. "DEAD"
// appears when just that final flag remains, and with nothing set the line is empty.
TEST(DebugReadout, LineTwoByTheControllersState) {
  struct Case {
    QVehicleDebugState state;
    const char* expected;
  } cases[] = {
      {{true, true, "hover", true, 1, 2, true}, "tank using hover dynamics - A"},
      {{true, false, "hover", false, 0, 0, false}, "tank using hover dynamics"},
      {{false, false, nullptr, true, 3, 17, true}, "tank is in mode 3 and had goal node 17"},
      {{false, false, nullptr, false, 0, 0, true}, "tank is DEAD!"},
      {{false, false, nullptr, false, 0, 0, false}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VehicleDebugLine2("tank", c.state), c.expected);
}

TEST_F(DebugAids, ReadoutLinesShowPositionHeadingAndZones) {
  auto* v = (new Vehicle(1))->Bind("v");
  // Coordinates are cut toward zero, not rounded or floored: 12.7 prints as 12 and -3.9 as -3.
  gwObject3DTranslate(v->node, 12.7f, -3.9f, 100.2f);
  gwSceneUpdate();
  // The count of 2 limits what is printed, so the third slot does not show. Each id is followed by
  // a space, including the last.
  v->zone = QIdSet{2, {4, 9, kQIdAny}};
  std::string lines[3];
  VehicleDebugLines(v, nullptr, lines);
  EXPECT_EQ(lines[0], "POS 12 -3 100 YAW 0");
  EXPECT_EQ(lines[1], "VEH ZONES(2): 4 9 ");
  EXPECT_EQ(lines[2], "CAM ZONES(0): ");
}

}  // namespace
