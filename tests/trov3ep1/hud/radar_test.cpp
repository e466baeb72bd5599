// The radar: size changes that always arrive, nav and range texts at their
// switch points, contacts on the rim, the compass tape, and pictures of the
// radar small, large and in map mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "HudRadar.h"
#include "hud_support.h"

namespace {

// Drives the radar without a vehicle: a test binds it to nullptr, writes its scene fields by hand,
// and calls Update between the begin and end of 2D drawing. That one Update both moves the radar a
// step towards its target place and size and paints it, so pixels and texts are only current after
// a draw. Size changes therefore need repeated frames before a picture is compared. The step,
// compass, image cycle and map conversion tests call their helpers directly and need no radar.
class HudRadarTest : public hudtest::HudTest {
 protected:
  // Frames until the radar stops moving; the count.
  int settle(CQHudRadar& radar, int limit = 100) {
    // A return equal to the limit can mean the radar never arrived, so callers that compare the
    // count also catch a stall.
    int frames = 0;
    // The comparison is exact, so it relies on the last step landing on the target instead of
    // passing it.
    while (frames < limit && (radar.x != radar.targetX || radar.y != radar.targetY ||
                              radar.radius != radar.targetRadius)) {
      draw(radar);
      ++frames;
    }
    return frames;
  }
  void draw(CQHudRadar& radar) {
    qTwoDBeginDraw();
    radar.Update(0.02f);
    qTwoDEndDraw();
  }
  // A world around a vehicle at the origin facing -z, sensors to 1000 m.
  void fill(HudRadarScene& s) {
    // The masks sort contacts into three kinds. Team 1 is an ally and team 2 an enemy, while team
    // 4 below matches neither mask and so covers the third icon.
    s.sensorRange = 1000.0f;
    s.allyMask = 1;
    s.enemyMask = 2;
    auto contact = [&](QVec3 p, uint32_t team, bool target) {
      HudRadarContact c;
      c.position = p;
      // The distance is a field of its own beside the position, so both have to agree; (300, 0,
      // -400) gives 500.
      c.distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      c.teamMask = team;
      c.currentTarget = target;
      c.icons[0] = image("icon_ally");
      c.icons[1] = image("icon_enemy");
      c.icons[2] = image("icon_other");
      return c;
    };
    s.contacts.push_back(contact({300, 0, -400}, 1, false));
    s.contacts.push_back(contact({-500, 0, -200}, 2, false));
    s.contacts.push_back(contact({-200, 0, 600}, 4, false));
    s.contacts.push_back(contact({400, 0, 300}, 2, true));
    s.contacts.push_back(contact({0, 0, -2000}, 2, false));  // beyond the range: on the rim
    // At about 141 m this contact is well within range, so only its visible flag can keep it out
    // of the picture.
    HudRadarContact hidden = contact({100, 0, 100}, 2, false);
    hidden.visible = false;
    s.contacts.push_back(hidden);
    s.nav.present = true;
    s.nav.name = "Kestrel";
    s.nav.position = {600, 0, -600};
    s.nav.icons[0] = image("nav0");
    s.nav.icons[1] = image("nav1");
    // Both lists mix true and false flags, so the pictures cover either value.
    s.mines = {{{20, 0, 30}, true}, {{-40, 0, -10}, true}, {{60, 0, 0}, false}, {{200, 0, 0}, true}};
    s.projectiles = {{{100, 0, -100}, true}, {{-100, 0, 50}, false}};
  }
};

TEST(HudRadarStep, ATenthOfTheWayButAtLeastAPixel) {
  struct Case {
    int from, to, step, frames;
  };
  // 125 pixels close in 11 frames (10 of 12, then 5); short ways still arrive.
  for (const Case c : {Case{55, 180, 12, 11}, Case{180, 55, 12, 11}, Case{50, 180, 13, 10}, Case{10, 19, 1, 9},
                       Case{19, 10, 1, 9}, Case{7, 8, 1, 1}, Case{40, 40, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // The step is fixed once from the whole way, not recomputed from what remains. 130 pixels give
    // 13 and arrive in 10 frames, while 9 pixels would give 0 without the one-pixel minimum.
    const int step = HudRadarStepFor(c.to - c.from);
    EXPECT_EQ(step, c.step);
    int at = c.from, frames = 0;
    // The cap ends the loop if a step of 0 ever came back for a way that isn't 0.
    while (at != c.to && frames < 1000) {
      at = HudRadarMoveToward(at, c.to, step);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
  }
}

TEST_F(HudRadarTest, SizeChangesArrive) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  EXPECT_EQ(radar.radius, 50);
  EXPECT_EQ(radar.sizeRadius[1], 180);
  // A screen 360 wide puts the large centre 125 pixels right of the small one.
  radar.SetScreenSize(360, 480);
  radar.SetSizeMode(1);
  EXPECT_EQ(radar.stepX, 12);
  EXPECT_EQ(radar.stepRadius, 13);
  // The slowest axis sets the count. The radius covers 130 pixels at 13 a frame in 10 frames, but
  // x covers 125 at 12 and needs 11.
  EXPECT_EQ(settle(radar), 11);
  EXPECT_EQ(radar.x, 180);
  EXPECT_EQ(radar.y, 240);
  EXPECT_EQ(radar.radius, 180);
  // A few pixels' change still arrives.
  radar.SetScreenSize(350, 474);
  radar.SetSizeMode(1);
  // x goes from 180 to 175 one pixel at a time, which takes 5 frames; the radius needs only 3 to
  // reach 177.
  EXPECT_EQ(settle(radar), 5);
  EXPECT_EQ(radar.x, 175);
  EXPECT_EQ(radar.radius, 177);
  radar.ToggleSize();
  EXPECT_EQ(radar.sizeMode, 0);
  settle(radar);
  EXPECT_EQ(radar.x, 55);
  EXPECT_EQ(radar.radius, 50);
}

TEST_F(HudRadarTest, NavAndRangeTextsAtTheirSwitchPoints) {
  struct Case {
    float distance;
    const char* text;
  };
  // Metres are rounded up, so 12.2 reads 13m. The unit is chosen from the unrounded distance:
  // 999.6 still reads 1000m, and 1000.4 is the first case in kilometres.
  for (const Case c : {Case{999.6f, "OP: Kestrel [1000m]"}, Case{1000.4f, "OP: Kestrel [1.00km]"},
                       Case{12.2f, "OP: Kestrel [13m]"}, Case{2504.0f, "OP: Kestrel [2.50km]"},
                       Case{0.0f, "OP: Kestrel [0m]"}}) {
    SCOPED_TRACE(c.distance);
    CQHudRadar radar(60.0f);
    radar.Bind(nullptr);
    radar.scene.sensorRange = 1500.0f;
    radar.scene.nav.present = true;
    radar.scene.nav.name = "Kestrel";
    radar.scene.nav.position = {0.0f, 0.0f, -c.distance};
    draw(radar);
    EXPECT_STREQ(radar.navText.GetText(), c.text);
    EXPECT_STREQ(radar.rangeText.GetText(), "1.5km");
    // The range text sits on the rim below right; the nav text under the circle.
    EXPECT_EQ(radar.rangeText.x, 55 + 35);
    // With the centre at (55, 55) and radius 50, x is the circle's left edge, 55 - 50, and y is 15
    // below its bottom, 55 + 50 + 15.
    EXPECT_EQ(radar.navText.x, 5);
    EXPECT_EQ(radar.navText.y, 120);
  }
}

TEST_F(HudRadarTest, ContactBeyondTheRangeSitsOnTheRim) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  HudRadarContact c;
  c.position = {0.0f, 0.0f, -2000.0f};
  c.distance = 2000.0f;
  c.teamMask = 2;
  c.icons[1] = image("icon_enemy");
  radar.scene.enemyMask = 2;
  radar.scene.contacts = {c};
  draw(radar);
  // Straight ahead on a circle of radius 50 about (55, 55): the icon's centre at (55, 5).
  EXPECT_EQ(back(55, 5), 0xF800);
  EXPECT_EQ(back(53, 3), 0xF800);
  EXPECT_NE(back(55, 9), 0xF800);
}

TEST_F(HudRadarTest, FuzzJittersTheNavPointByUpToAHundredMetresTimesTheFuzz) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  radar.scene.nav.present = true;
  radar.scene.nav.name = "Kestrel";
  radar.scene.nav.position = {0.0f, 0.0f, -500.0f};
  radar.SetFuzz(0.5f);
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    draw(radar);
    int metres = 0;
    // The pattern only matches the metres form, which holds because the jittered distance stays
    // well short of 1000 m.
    ASSERT_EQ(std::sscanf(radar.navText.GetText(), "OP: Kestrel [%dm]", &metres), 1);
    // 50 m each way in x and z at most.
    EXPECT_GE(metres, 449);
    EXPECT_LE(metres, 551);
    seen.insert(radar.navText.GetText());
  }
  // Several different texts show that the offset is drawn anew from frame to frame, not once when
  // the fuzz is set.
  EXPECT_GT(seen.size(), 5u);
  radar.SetFuzz(0.0f);
  // The text is rewritten by the draw, so clearing the fuzz needs one more frame before the true
  // distance shows.
  draw(radar);
  EXPECT_STREQ(radar.navText.GetText(), "OP: Kestrel [500m]");
}

TEST_F(HudRadarTest, MapModeNeedsAMap) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  radar.ToggleMap();
  // With no maps in the scene the toggle is refused and the radar stays in its normal mode.
  EXPECT_EQ(radar.mapMode, 0);
  HudRadarMap small;
  small.name = "small";
  small.image = image("map_small");
  HudRadarMap large = small;
  large.name = "large";
  large.image = image("map_large");
  // The large map comes first on purpose: taking the first entry, or using the size mode as an
  // index, would pick the wrong one.
  radar.scene.maps = {large, small};
  radar.ToggleMap();
  // This has to stop the test on failure, since the next line reads through the map pointer.
  ASSERT_EQ(radar.mapMode, 1);
  EXPECT_EQ(radar.map->name, "small");
  EXPECT_EQ(radar.navText.y, 80 + 15);
  radar.SetSizeMode(1);
  // The size change swaps the map at once, without waiting for a frame.
  EXPECT_EQ(radar.map->name, "large");
  draw(radar);
  EXPECT_EQ(radar.navText.x, 10);
  radar.ToggleMap();
  EXPECT_EQ(radar.mapMode, 0);
  EXPECT_EQ(radar.map, nullptr);
}

TEST_F(HudRadarTest, HiddenRadarSetsItsRadiusToZeroAndHidesOnDraw) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  // Hiding takes two stages: the radius drops to 0 at once, but the radar only counts as hidden
  // after the next draw. Show undoes both without a frame.
  radar.Hide();
  EXPECT_EQ(radar.radius, 0);
  EXPECT_FALSE(radar.IsHidden());
  draw(radar);
  EXPECT_TRUE(radar.IsHidden());
  radar.Show(-1.0f);
  EXPECT_FALSE(radar.IsHidden());
  EXPECT_EQ(radar.radius, 50);
  radar.SetFuzz(3.0f);
  // The fuzz is held between 0 and 1, and the second check reads it from the left cone, which
  // receives the same value as the radar.
  EXPECT_FLOAT_EQ(radar.GetNoise(), 1.0f);
  radar.SetFuzz(-1.0f);
  EXPECT_FLOAT_EQ(radar.coneLeft.noise, 0.0f);
}

TEST_F(HudRadarTest, CompassTape) {
  struct Case {
    float heading;
    bool flipped;
    int centre;
  };
  constexpr float kPi = 3.14159265f;
  // The figures fit a tape of 1300 pixels a turn, about 206.9 per radian, cut to whole pixels and
  // starting at 184. A heading of -1 wraps to 5.283 and gives 1093. A flipped map adds half a
  // turn, so pi comes back to 184 and 2.0 becomes 5.142, or 1063.
  for (const Case c : {Case{0.0f, false, 184}, Case{1.0f, false, 184 + 206}, Case{-1.0f, false, 184 + 1093},
                       Case{kPi, true, 184}, Case{2.0f, true, 184 + 1063}}) {
    SCOPED_TRACE(c.heading);
    CQHudCompass compass;
    compass.mapFlipped = c.flipped;
    compass.SetHeading(c.heading);
    EXPECT_EQ(compass.halfWindow, 75);
    EXPECT_EQ(compass.window.left, c.centre - 75);
    EXPECT_EQ(compass.window.right, c.centre + 75);
    EXPECT_EQ(compass.window.bottom, 8);
  }
}

TEST_F(HudRadarTest, ImageCycleSteps) {
  const char* names[] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};
  CQHudImageCycle cycle(names, 3, 0, 0);
  cycle.period = 0.5f;
  // Time left over after a step carries on: the totals 0.3, 0.6, 0.9, 1.2 and 1.5 pass the
  // half-second marks once, twice and a third time, which wraps to 0. Restarting the clock at each
  // step would leave the fifth entry at 2.
  const int expected[] = {0, 1, 1, 2, 0};
  for (int e : expected) {
    qTwoDBeginDraw();
    cycle.Update(0.3f);
    qTwoDEndDraw();
    EXPECT_EQ(cycle.index, e);
  }
  EXPECT_EQ(cycle.image, cycle.images[0]);
}

TEST_F(HudRadarTest, PictureOfTheSmallRadar) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  fill(radar.scene);
  radar.scene.threatBits = 2;
  // The sides lie 900 m out, inside the 1000 m range, but the corners are about 1273 m away, so
  // the outline crosses the rim.
  radar.scene.insideRegion = {{-900, 0, -900}, {900, 0, -900}, {900, 0, 900}, {-900, 0, 900}};
  draw(radar);
  EXPECT_EQ(golden("radar_small", 160, 150), 0);
}

TEST_F(HudRadarTest, PictureOfTheLargeRadar) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  fill(radar.scene);
  // At 800 m the nav point, about 849 m away, falls outside the range, unlike in the small
  // picture.
  radar.scene.sensorRange = 800.0f;
  radar.SetSizeMode(1);
  settle(radar);
  // The frames drawn while the radar grew are still in the back buffer and would show in the
  // picture.
  clearBack();
  draw(radar);
  // Every second pixel each way keeps the golden image small.
  constexpr int kW = 320, kH = 240;
  std::vector<uint16_t> px(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px[static_cast<size_t>(y) * kW + x] = back(2 * x, 2 * y);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/hud/golden/radar_large.trg", px,
                                    kW, kH),
            0);
}

TEST_F(HudRadarTest, AMapPointGoesBackToTheWorldPointItShows) {
  HudRadarMap map;
  map.image = image("map_large");  // 200 x 160
  ASSERT_NE(map.image, nullptr);
  map.left = 220;
  map.top = 160;
  // At 0.1 pixels per metre the 200 x 160 picture covers 2000 x 1600 m, so an origin of (-1000,
  // -800) puts world zero in its middle.
  map.pixelsPerMetre = 0.1f;
  map.originX = -1000.0f;
  map.originZ = -800.0f;
  const struct {
    bool flip;
    int32_t x, y;
    bool on;
    float worldX, worldZ;
  } cases[] = {
      {false, 220, 160, true, -1000.0f, -800.0f},  // the picture's corner is the origin
      {false, 320, 240, true, 0.0f, 0.0f},
      {false, 419, 319, true, 990.0f, 790.0f},  // the last pixel
      {false, 420, 240, false, 0, 0},           // one past the right edge
      {false, 219, 240, false, 0, 0},
      {true, 320, 240, true, 0.0f, 0.0f},  // a flipped map mirrors round its middle
      {true, 230, 170, true, 900.0f, 700.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.flip ? " flipped" : ""));
    map.flip = c.flip;
    QVec3 p{0.0f, 7.0f, 0.0f};
    ASSERT_EQ(map.MapToWorld(c.x, c.y, &p), c.on);
    // Points off the picture have no world position to compare or convert back.
    if (!c.on) continue;
    EXPECT_NEAR(p.x, c.worldX, 1e-3);
    EXPECT_NEAR(p.z, c.worldZ, 1e-3);
    EXPECT_EQ(p.y, 7.0f) << "the height is the ground query's";
    int32_t x = 0, y = 0;
    // The way back must give the very same pixel, so rounding in the division by the scale may not
    // shift it.
    EXPECT_TRUE(map.WorldToMap(p, &x, &y));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  map.pixelsPerMetre = 0.0f;
  QVec3 p{};
  EXPECT_FALSE(map.MapToWorld(320, 240, &p)) << "no scale, no world point";
}

TEST_F(HudRadarTest, PictureOfTheMapMode) {
  CQHudRadar radar(60.0f);
  radar.Bind(nullptr);
  fill(radar.scene);
  HudRadarMap map;
  map.name = "large";
  map.image = image("map_large");
  map.left = 0;
  map.top = 0;
  map.pixelsPerMetre = 0.1f;
  map.originX = -1000.0f;
  map.originZ = -800.0f;
  // The radar is in its small size and the only map is named large, so this also covers using a
  // map of the other size.
  radar.scene.maps = {map};
  // On the map this is pixel (90, 90): (-100 + 1000) * 0.1 across and (100 + 800) * 0.1 down.
  radar.scene.position = {-100, 0, 100};
  radar.scene.sensorRange = 300.0f;
  radar.ToggleMap();
  ASSERT_EQ(radar.mapMode, 1);
  draw(radar);
  EXPECT_EQ(golden("radar_map", 220, 200), 0);
}

}  // namespace
