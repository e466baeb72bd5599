// The liveries as the renderers draw them: two lancemates of one chassis
// stand side by side in front of the player's view, one in its chassis's
// standard skin and one repainted with a team livery. On either renderer both
// draw textured (many colours on their boxes, never the flat material) and
// the two apart by their colours: steel against the livery's red.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "Mission.h"
#include "Trov.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovSkin.h"
#include "battle_fixture.h"
#include "gcls.h"
#include "plat_video_test.h"
#include "qent.h"

namespace {

using battletest::BattleLoad;

class BattleLiveries : public BattleLoad, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    engine.device3D = GetParam();
    BattleLoad::SetUp();
  }
  // The picture two frames on: the front buffer shows the frame before.
  std::vector<uint16_t> still() {
    EXPECT_TRUE(playFrames(2));
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(platTestFrontBuffer(&px, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    return px;
  }
};

// The rows of the view above the battle's hills.
constexpr int kSkyRows = 200;

// What one walker put on the picture: its pixels' count, distinct colours
// and mean colour (8-bit channels).
struct Drawn {
  int pixels = 0;
  int red = 0;  // red well over green: the livery's red, not its black stripes
  size_t colours = 0;
  double r = 0, g = 0, b = 0;
};

Drawn drawnIn(const std::vector<uint16_t>& shown, int x0, int x1) {
  Drawn d;
  std::set<uint16_t> seen;
  // Only the sky above the hills: the display's clear colour (the commonest
  // pixel there) but for the walkers standing in it.
  std::map<uint16_t, int> counts;
  for (int y = 0; y < kSkyRows; ++y)
    for (int x = x0; x < x1; ++x) ++counts[shown[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]];
  uint16_t sky = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, sky = colour;
  for (int y = 0; y < kSkyRows; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint16_t p = shown[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
      if (p == sky) continue;
      ++d.pixels;
      seen.insert(p);
      const double r = ((p >> 11) & 31) * 255.0 / 31, g = ((p >> 5) & 63) * 255.0 / 63, b = (p & 31) * 255.0 / 31;
      d.r += r;
      d.g += g;
      d.b += b;
      d.red += r > 2.5 * g + 8.0;
    }
  d.colours = seen.size();
  if (d.pixels) {
    d.r /= d.pixels;
    d.g /= d.pixels;
    d.b /= d.pixels;
  }
  return d;
}

TEST_P(BattleLiveries, AStandardSkinAndATeamLiveryDrawTexturedInTheirOwnColours) {
  ASSERT_NO_FATAL_FAILURE(launchAsCampaign());
  ASSERT_TRUE(playFrames(110));  // faded in
  // The view the frame draws: the mission's camera, its forward along -z.
  ASSERT_NE(gUnload.camera, nullptr);
  QMatrix view{};
  ASSERT_EQ(gwNodeGetWorldMatrix(gUnload.camera, &view), 0);
  auto* standard = dynamic_cast<CQTrov*>(qEntFindByName("tallowick_ally2"));
  auto* painted = dynamic_cast<CQTrov*>(qEntFindByName("tallowick_ally1"));
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(painted, nullptr);
  CQTrovDefinition* def = TrovLibGetDefinition(TrovLibFindChassis("tallowick"));
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->skins, nullptr);
  ASSERT_GE(def->skins->skins.size(), 6u);
  ASSERT_TRUE(painted->ApplySkin(def->skins->skins[5]));  // red with black stripes
  ASSERT_TRUE(standard->ApplySkin(def->skins->skins[0]));

  // 30 m ahead of the camera, 6 m to either side of the line of sight and
  // 10 m above the ground, so that their bodies stand against the sky.
  QVec3 ahead{-view.m[6], 0.0f, -view.m[8]};
  const float len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  ASSERT_GT(len, 0.1f);
  ahead.x /= len;
  ahead.z /= len;
  const QVec3 side{-ahead.z, 0.0f, ahead.x};
  const float* ground = standard->GetWorldPosition();
  ASSERT_NE(ground, nullptr);
  const float at[3] = {view.m[9], ground[1] + 10.0f, view.m[11]};
  // A Trov is moved as the game moves one: its placement reset there. The
  // entity's own translate alone is undone by the next frame, which puts the
  // body back at the last placement the Trov accepted.
  auto place = [&](CQTrov* t, float offset) {
    const QVec3 p{at[0] + ahead.x * 30.0f + side.x * offset, at[1], at[2] + ahead.z * 30.0f + side.z * offset};
    t->ResetTransform(&p);
  };
  place(standard, -6.0f);
  place(painted, 6.0f);
  gwSceneUpdate();
  const std::vector<uint16_t> shown = still();
  const Drawn left = drawnIn(shown, 0, 320), right = drawnIn(shown, 320, 640);
  for (const Drawn* d : {&left, &right}) {
    SCOPED_TRACE(d == &left ? "standard skin" : "team livery");
    EXPECT_GT(d->pixels, 4000) << "the walker stands in view";
  }
  // The standard skin: steel plates of many shades (a flat material gives a
  // shade or two per face), neither red nor any other hue.
  EXPECT_GT(left.colours, 12u);
  EXPECT_LT(std::abs(left.r - left.g), 0.15 * left.r) << left.r << " " << left.g << " " << left.b;
  EXPECT_LT(std::abs(left.r - left.b), 0.15 * left.r);
  EXPECT_LT(left.red, left.pixels / 50);
  // Livery 5: red with black stripes, both of them on the walker.
  EXPECT_GT(right.r, 2.5 * right.g) << right.r << " " << right.g << " " << right.b;
  EXPECT_GT(right.r, 2.5 * right.b);
  EXPECT_GT(right.red, right.pixels / 5);
  EXPECT_LT(right.red, right.pixels * 4 / 5);
  endMission();
}

INSTANTIATE_TEST_SUITE_P(Renderers, BattleLiveries, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

}  // namespace
