// The MFD and the target display: clipping to the round zoom view, where the
// target is marked (bracket, zoom view, one arrow per side), the damage
// display command, the info lines, the lock animation, and pictures of the
// target display in its three modes and of its arrows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Detail.h"
#include "HudMfd.h"
#include "widget_support.h"

namespace {

TEST(HudClipCircle, SegmentsAgainstTheInscribedCircle) {
  const QVidRect r{0, 0, 100, 100};  // centre (50, 50), radius 50
  struct Case {
    QTwoDPointF a, b;
    bool inside;
    QTwoDPointF wantA, wantB;
  };
  const Case cases[] = {
      {{40, 50}, {60, 50}, true, {40, 50}, {60, 50}},      // both ends inside stay
      {{-20, 50}, {120, 50}, true, {0, 50}, {100, 50}},    // through: cut at the rim
      {{50, 50}, {50, 200}, true, {50, 50}, {50, 100}},    // one end inside
      {{50, 200}, {50, 50}, true, {50, 100}, {50, 50}},    // the same the other way
      {{0, 0}, {10, 0}, false, {}, {}},                    // a corner of the rectangle
      {{-10, -10}, {-5, 200}, false, {}, {}},              // beside the circle
      {{200, 50}, {300, 50}, false, {}, {}},               // on the line, beyond the circle
      {{50, 50}, {50, 50}, true, {50, 50}, {50, 50}},      // a point inside
      {{99, 99}, {99, 99}, false, {}, {}},                 // a point outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y);
    QTwoDPointF a = c.a, b = c.b;
    ASSERT_EQ(HudClipSegmentToCircle(r, &a, &b), c.inside);
    if (!c.inside) continue;
    EXPECT_NEAR(a.x, c.wantA.x, 1e-3);
    EXPECT_NEAR(a.y, c.wantA.y, 1e-3);
    EXPECT_NEAR(b.x, c.wantB.x, 1e-3);
    EXPECT_NEAR(b.y, c.wantB.y, 1e-3);
  }
}

TEST(HudTargetMarkChoice, OneArrowPerSideNoneForCorners) {
  struct Case {
    int mainCode;
    int arrow;  // -1 none
  };
  const Case cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {5, -1}, {6, -1}, {9, -1}, {10, -1}, {3, -1}, {15, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainCode);
    HudProjection main;
    main.code = c.mainCode;
    const HudTargetMark m = HudChooseTargetMark(main, false, HudProjection{});
    EXPECT_EQ(m.arrow, c.arrow);
    EXPECT_EQ(m.place, c.arrow < 0 ? HudTargetPlace::kNone : HudTargetPlace::kArrow);
  }
}

TEST(HudTargetMarkChoice, ZoomViewFirstThenMainThenArrow) {
  struct Case {
    HudProjection main, zoom;
    bool zoomShown;
    HudTargetPlace place;
    int arrow;
  };
  const Case cases[] = {
      {{0, 100, 100, 90}, {0, 40, 40, 30}, true, HudTargetPlace::kZoom, -1},
      {{0, 100, 100, 90}, {2, 140, 40, 30}, true, HudTargetPlace::kMain, -1},
      {{0, 100, 100, 90}, {0, 40, 40, 30}, false, HudTargetPlace::kMain, -1},
      // Off both: the zoom left its right side and the main projection lies inward of it: nothing.
      {{1, -10, 100, 0}, {2, 140, 40, 0}, true, HudTargetPlace::kNone, -1},
      // Off both, outward on the zoom's side: the main out-code's arrow.
      {{2, 700, 100, 0}, {2, 140, 40, 0}, true, HudTargetPlace::kArrow, 1},
      {{8, 300, 500, 0}, {8, 40, 95, 0}, true, HudTargetPlace::kArrow, 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const HudTargetMark m = HudChooseTargetMark(c.main, c.zoomShown, c.zoom);
    EXPECT_EQ(m.place, c.place);
    EXPECT_EQ(m.arrow, c.arrow);
  }
}

class HudMfdTest : public hudtest::WidgetTest {
 protected:
  // A vehicle on team 1 (allies 1, enemies 2) with an enemy Trov 400 m ahead.
  HudVehicleState vehicle() {
    HudVehicleState s;
    s.allyMask = 1;
    s.enemyMask = 2;
    s.damage = hudtest::damageAt({1, 1, 0.8f, 0.5f, 1, 0.3f, 1, 0});
    HudTargetState& t = s.target;
    t.present = true;
    t.trov = true;
    t.teamMask = 2;
    t.chassisName = "Grimhollow";
    t.configName = "Ashfall";
    t.displayName = "Grimhollow";
    t.distance = 400.0f;
    t.damage = hudtest::damageAt({0.5f, 1, 1, 0.2f, 0, 1, 0.9f, 1});
    t.main = HudProjection{0, 120.0f, 60.0f, 40.0f};
    return s;
  }
};

TEST_F(HudMfdTest, SoftwareDisplaysStartWithBarsAndRememberChanges) {
  CQHudMfd mfd(10, 10, 75, 100, true);
  EXPECT_EQ(mfd.GetMode(), 3);
  mfd.ToggleMode();
  EXPECT_EQ(mfd.GetMode(), 1);
  CQHudMfd second(10, 10, 75, 100, true);
  EXPECT_EQ(second.GetMode(), 1);
  // Pixel doubling forces the bars.
  DetailSetPixelDouble(1);
  second.ToggleMode();
  EXPECT_EQ(second.mode, 3);
  second.ToggleMode();
  EXPECT_EQ(second.mode, 3);
  DetailSetPixelDouble(0);
}

TEST_F(HudMfdTest, DamageDisplayCommandByTargetKind) {
  struct Case {
    bool trov;
    int stored;
    int storedAfter;
    int shownAfter;
  };
  // A target that is no Trov shows the camera view for any nonzero mode; with 2
  // or 3 stored (GetMode gives 1) the command changes nothing.
  const Case cases[] = {{true, 0, 1, 1},  {true, 1, 2, 2},  {true, 2, 3, 3},  {true, 3, 1, 1},
                        {false, 0, 1, 1}, {false, 1, 2, 1}, {false, 2, 2, 1}, {false, 3, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "trov " << c.trov << " stored " << c.stored);
    HudVehicleState s = vehicle();
    s.target.trov = c.trov;
    CQHudTarget target(10, 100, 75, 100);
    target.Bind(nullptr, &s);
    target.SetTarget(true);
    target.mode = c.stored;
    target.ToggleMode();
    EXPECT_EQ(target.mode, c.storedAfter);
    EXPECT_EQ(target.GetMode(), c.shownAfter);
  }
}

TEST_F(HudMfdTest, InfoLinesAndKindColours) {
  struct Case {
    float distance;
    bool hideConfig;
    const char* zone;
    const char* line;
  };
  const Case cases[] = {{1000.0f, false, "", "Grimhollow: Ashfall (1000m)"},
                        {1500.0f, false, "", "Grimhollow: Ashfall 1.50km"},
                        {12.2f, true, "", "Grimhollow (13m)"},
                        {400.0f, false, "left arm", "Grimhollow: Ashfall (400m)[left arm]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HudVehicleState s = vehicle();
    s.target.distance = c.distance;
    s.target.configNameHidden = c.hideConfig;
    s.target.zoneName = c.zone;
    CQHudTarget target(10, 100, 75, 100);
    target.Bind(nullptr, &s);
    target.SetTarget(true);
    target.UpdateInfo();
    EXPECT_STREQ(target.lines[1].GetText(), c.line);
    EXPECT_STREQ(target.lines[0].GetText(), "Grimhollow");
    EXPECT_EQ(target.kind, 0);
    EXPECT_EQ(target.lines[1].colour, CQHudMfd::kRed);
    EXPECT_EQ(target.silhouette.backgroundIndex, 1);
  }
}

TEST_F(HudMfdTest, ADeadOrLostTargetBlanksTheDisplay) {
  HudVehicleState s = vehicle();
  CQHudTarget target(10, 100, 75, 100);
  target.Bind(nullptr, &s);
  target.SetTarget(true);
  EXPECT_EQ(target.GetMode(), 3);
  EXPECT_FALSE(target.silhouette.IsHidden());
  s.target.dead = true;
  target.RefreshDisplay(false);
  EXPECT_EQ(target.GetMode(), 0);
  EXPECT_TRUE(target.silhouette.IsHidden());
  s.target = HudTargetState{};
  target.UpdateInfo();
  EXPECT_TRUE(target.IsHidden());
  EXPECT_STREQ(target.lines[0].GetText(), "");
}

TEST_F(HudMfdTest, LockAnimationGrowsTheBracketForAThirdOfASecond) {
  HudVehicleState s = vehicle();
  CQHudTarget target(10, 100, 75, 100);
  target.Bind(nullptr, &s);
  target.SetTarget(true);
  ASSERT_FLOAT_EQ(target.lockTimer, 0.3f);
  // Height 20 (y 60 against 40) plus the screen height times timer / 0.3.
  const float heights[] = {20.0f + 480.0f, 20.0f + 480.0f * 0.2f / 0.3f, 20.0f + 480.0f * 0.1f / 0.3f, 20.0f, 20.0f};
  for (float h : heights) {
    SCOPED_TRACE(h);
    target.Step(0.1f);
    // The top corner stands 2h/3 above the centre (before the screen clip).
    if (h <= 60.0f * 1.5f) {
      EXPECT_NEAR(target.bracket[0].y, 60.0f - 2.0f * h / 3.0f, 1.0f);
    }
    EXPECT_NEAR(target.hitArea[0].y, 60.0f - 1.154701f * h, 1.0f);
  }
  EXPECT_FLOAT_EQ(target.lockTimer, 0.0f);
  // The hit area answers inside the bracket, the beacon anywhere.
  EXPECT_TRUE(target.HitTest(120, 60));
  EXPECT_FALSE(target.HitTest(300, 300));
  s.target.beaconRunning = true;
  EXPECT_TRUE(target.HitTest(300, 300));
}

TEST_F(HudMfdTest, LeadIndicatorShakesAgainstEcm) {
  HudVehicleState s = vehicle();
  s.target.leadOnScreen = true;
  s.target.leadX = 150.0f;
  s.target.leadY = 2.0f;  // held 7 pixels inside the screen
  CQHudTarget target(10, 100, 75, 100);
  target.Bind(nullptr, &s);
  target.SetTarget(true);
  target.targetComputer = true;
  target.Step(0.0f);
  EXPECT_EQ(target.lead.x, 150);
  EXPECT_EQ(target.lead.y, 7);
  EXPECT_EQ(target.lead.colour, qVidPackColor(0, 255, 0));
  s.target.ecm = 1;
  s.target.leadY = 100.0f;
  bool moved = false;
  for (int i = 0; i < 20; ++i) {
    target.Step(0.0f);
    EXPECT_LE(std::abs(target.lead.x - 150), 4);
    EXPECT_LE(std::abs(target.lead.y - 100), 4);
    moved = moved || target.lead.x != 150 || target.lead.y != 100;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(target.lead.colour, qVidPackColor(255, 226, 4));
}

TEST_F(HudMfdTest, TargetDisplayModesPicture) {
  for (int mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    clearBack();
    HudVehicleState s = vehicle();
    CQHudTarget target(10, 120, 75, 100);
    target.Bind(nullptr, &s);
    target.SetTarget(true);
    target.SetMode(mode);
    target.lockTimer = 0.0f;
    target.UpdateInfo();
    frame([&] {
      target.Step(0.0f);
      target.Update(0.0f);
    });
    EXPECT_EQ(golden("target_mode" + std::to_string(mode), 200, 230), 0);
  }
}

TEST_F(HudMfdTest, ArrowsPicture) {
  struct Side {
    int code;
    float x, y;
    uint32_t team;
  };
  // Enemy left and up, ally right, other below.
  const Side sides[] = {{1, -50, 100, 2}, {4, 150, -40, 2}, {2, 700, 60, 1}, {8, 80, 900, 4}};
  clearBack();
  for (const Side& side : sides) {
    HudVehicleState s = vehicle();
    s.target.teamMask = side.team;
    s.target.main = HudProjection{side.code, side.x, side.y, side.y};
    CQHudTarget target(10, 120, 75, 100);
    target.screenWidth = 240;
    target.screenHeight = 200;
    target.Bind(nullptr, &s);
    target.SetTarget(true);
    target.SetMode(0);
    frame([&] {
      target.Step(0.0f);
      target.arrow.Update(0.0f);
    });
    EXPECT_FALSE(target.arrow.IsHidden());
  }
  EXPECT_EQ(golden("target_arrows", 240, 200), 0);
}

}  // namespace
