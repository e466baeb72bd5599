// The damage diagram: zone looks at their thresholds, bars filling from the
// top, the bar layout and its small step, the list move, and pictures of
// both silhouettes and the bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HudDamage.h"
#include "widget_support.h"

namespace {

// Checks how damage values turn into what the display shows: each zone level picks one of five
// pictures, and armour values set the height and filling of a row of bars. Zone values reach a
// view through Bind, while the bars need UpdateFromZones first for their places and heights and
// then UpdateFromParts for the filling. Most tests read the computed members directly; the last
// one draws everything and compares the picture with a stored one.
class HudDamage : public hudtest::WidgetTest {};

TEST_F(HudDamage, LightLooksAtTheirThresholds) {
  CQHudDamageView view(0, 0, false);
  struct Case {
    float level;
    int look;  // 0 blue .. 4 black
  };
  // A level on a threshold belongs to the worse look: 0.7 gives 2 and 0.4 gives 3, while 0.71 and
  // 0.41 are still one better. Only a full 1.0 is blue. Negative levels and NaN end at black, so a
  // bad value never looks intact.
  const Case cases[] = {{1.0f, 0},  {0.99f, 1}, {0.71f, 1}, {0.7f, 2},  {0.41f, 2},
                        {0.4f, 3},  {0.01f, 3}, {0.0f, 4},  {-0.5f, 4}, {std::nanf(""), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    view.lights[0].SetLevel(c.level);
    EXPECT_EQ(view.lights[0].Look(), c.look);
    EXPECT_EQ(view.lights[0].image, HudDamageImageTable().zones[0].images[c.look]);
  }
}

TEST_F(HudDamage, OwnTrovFromBehindTargetFromTheFront) {
  CQHudDamageView own(100, 50, false), target(100, 50, true);
  // Light 1 reads the torso's left section: behind, it sits where the right torso images are.
  EXPECT_EQ(own.lights[1].x, 100 + 19);
  EXPECT_EQ(target.lights[1].x, 100 + 46);
  EXPECT_EQ(own.lights[4].x, 100 + 2);
  EXPECT_EQ(target.lights[4].x, 100 + 58);
  // The rectangle is 75 wide and 70 high from the given corner, hence 175 and 120.
  EXPECT_EQ(own.GetRect().right, 175);
  EXPECT_EQ(own.GetRect().bottom, 120);
  EXPECT_TRUE(own.IsHidden());
  // The values go by zone index: 0.5 at index 1 gives look 2, and 0 at index 4 gives black. The
  // view stays hidden until it has a state to show.
  HudDamageState d = hudtest::damageAt({1, 0.5f, 1, 1, 0, 1, 1, 1});
  own.Bind(&d);
  EXPECT_FALSE(own.IsHidden());
  EXPECT_EQ(own.lights[1].Look(), 2);
  EXPECT_EQ(own.lights[4].Look(), 4);
  own.Bind(nullptr);
  EXPECT_TRUE(own.IsHidden());
}

TEST_F(HudDamage, BarsFillFromTheTopAndLoseAtTheFoot) {
  CQHtalBar bar;
  bar.SetBar(0, 10, 5, 40, false);
  struct Case {
    float level;
    int filled;
  };
  // The filled part is level times the height of 40, cut to whole pixels: 0.99 gives 39.6 and so
  // 39. Values outside 0 to 1 are limited, infinity fills the bar and NaN leaves it empty.
  for (const Case c : {Case{0.0f, 0}, Case{1.0f, 40}, Case{0.5f, 20}, Case{0.99f, 39}, Case{1.5f, 40},
                       Case{-1.0f, 0}, Case{std::numeric_limits<float>::infinity(), 40}, Case{std::nanf(""), 0}}) {
    SCOPED_TRACE(c.level);
    bar.SetLevel(c.level);
    EXPECT_EQ(bar.filled, c.filled);
  }
}

TEST_F(HudDamage, BarLayoutAndSmallStep) {
  struct Case {
    int width, gap;
    int torsoStep;  // half width + small step
    int right;
  };
  // Below 12 the small step is 2 pixels; from 12 on a quarter of the width.
  const Case cases[] = {{5, 5, 2 + 2, 0}, {6, 4, 3 + 2, 0}, {11, 4, 5 + 2, 0}, {12, 4, 6 + 3, 0}, {16, 4, 8 + 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CQHtal bars(10, 100, 60, c.width, c.gap);
    HudDamageState d = hudtest::damageAt({});
    const int end = bars.UpdateFromZones(&d);
    // With width 5 and gap 5, g is 2, s is 2 and m is 4. Bar 1 starts at 10 + 5 + 5 = 20, bar 6 at
    // 40, bar 7 at 47 and bar 10 at 71, and the returned end is 77.
    const int w = c.width, g = w / 2, s = w < 12 ? 2 : g / 2, m = g + s;
    EXPECT_EQ(m, c.torsoStep);
    const int x1 = 10 + w + c.gap;
    EXPECT_EQ(bars.bars[1].barX, x1);
    EXPECT_EQ(bars.bars[2].barX - bars.bars[1].barX, m);
    EXPECT_EQ(bars.bars[6].barX, x1 + 5 * m);
    const int x2 = x1 + 5 * m + g + c.gap;
    EXPECT_EQ(bars.bars[7].barX, x2);
    EXPECT_EQ(bars.bars[8].barX, x2 + s + w);
    const int x3 = x2 + s + 2 * w + c.gap;
    EXPECT_EQ(bars.bars[10].barX, x3 + s + w);
    EXPECT_EQ(end, x3 + s + 2 * w + 1);
    // The largest value (centre torso, 40) fills the height.
    EXPECT_EQ(bars.bars[3].fullHeight, 60);
    EXPECT_EQ(bars.bars[0].fullHeight, 18);  // head 12 of 40
  }
}

TEST_F(HudDamage, BarScaleOnlyGrows) {
  CQHtal bars(0, 50, 40, 5, 5);
  HudDamageState heavy = hudtest::damageAt({}), light = hudtest::damageAt({});
  for (float& a : heavy.armour) a *= 2.0f;
  EXPECT_EQ(bars.UpdateFromZones(nullptr), 0);
  bars.UpdateFromZones(&heavy);
  bars.UpdateFromZones(&light);
  // The scale keeps the largest value seen, so the lighter state does not stretch its bars: 40 of
  // 80 on a height of 40 gives 20.
  EXPECT_EQ(bars.bars[3].fullHeight, 20);  // 40 of the 80 seen before
  // Armour slot 0 feeds bar 3. Half of its 20 pixels gives 10 filled.
  light.armourLeft[0] = 0.5f;
  bars.UpdateFromParts(&light);
  EXPECT_EQ(bars.bars[3].filled, 10);
}

TEST_F(HudDamage, ListMoveByOrTo) {
  CQTwoDObject a(10, 20), b(30, 40);
  CQTwoDObject* list[] = {&a, &b};
  HudListMove result;
  WidgetListMove(&result, list, list + 2, true, 5, -5);
  EXPECT_EQ(a.GetX(), 15);
  EXPECT_EQ(b.GetY(), 35);
  EXPECT_TRUE(result.relative);
  // With false the numbers are a position, not an offset, so both objects land on the same point
  // whatever distance they had before.
  WidgetListMove(&result, list, list + 2, false, 7, 8);
  EXPECT_EQ(a.GetX(), 7);
  EXPECT_EQ(b.GetY(), 8);
  EXPECT_FALSE(result.relative);
  EXPECT_EQ(result.b, 8);
}

TEST_F(HudDamage, SilhouettesAndBarsPicture) {
  CQHudDamageView own(2, 2, false), target(82, 2, true);
  HudDamageState d = hudtest::damageAt({1.0f, 0.9f, 0.6f, 0.3f, 0.0f, 1.0f, 0.75f, 0.2f});
  own.Bind(&d);
  target.Bind(&d);
  target.SetBackdrop(1);
  CQHtal bars(162, 20, 50, 6, 4);
  // The heights have to be set from the zones before the filling is taken from armourLeft.
  bars.UpdateFromZones(&d);
  const float left[kHudArmourSlots] = {1.0f, 0.8f, 0.5f, 0.0f, 0.25f, 1.0f, 0.6f, 0.9f, 0.1f, 1.0f, 0.5f};
  for (int k = 0; k < kHudArmourSlots; ++k) d.armourLeft[k] = left[k];
  bars.UpdateFromParts(&d);
  frame([&] {
    own.Update(0.0f);
    target.Update(0.0f);
    bars.Update(0.0f);
  });
  EXPECT_EQ(golden("damage_diagram", 240, 76), 0);
}

}  // namespace
