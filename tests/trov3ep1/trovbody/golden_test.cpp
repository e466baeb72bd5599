// A golden image of the generated walker standing on sloped ground: body
// settled on its skis, feet on the slope. Set TROV_UPDATE_GOLDEN=1 to write
// it anew.
#include <vector>

#include "golden.h"
#include "sunlit_view.h"
#include "walker_support.h"

#ifdef TROV_BODY_GOLDEN_DIR

namespace {

using walkertest::WalkerTest;

constexpr int kW = 96, kH = 72;
constexpr uint16_t kSky = walkertest::SunlitView::kSky;

class TrovGolden : public WalkerTest {
 protected:
  void TearDown() override {
    trovs.clear();
    WalkerTest::TearDown();
  }
};

TEST_F(TrovGolden, AWalkerStandingOnASlope) {
  gwNode* world = ground(20.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  const QVec3 at{kCentreX, groundAt(kCentreX, kCentreZ) + 0.3f, kCentreZ};
  t->SetPlacement(&at, 0.6f);
  for (int i = 0; i < 240; ++i) {
    t->push = {0, 0, 0};
    t->UpdateBody(1.0f / 30.0f);
  }
  ASSERT_EQ(t->airborne, 0);
  gwWorldAddChild(world, t->node);

  walkertest::SunlitView view(world, kW, kH, 1.2f);
  const float cx = kCentreX - 14.0f, cz = kCentreZ - 14.0f;
  view.Shoot(cx, groundAt(cx, cz) + 8.0f, cz, -0.35f, 3.14159265f + 0.785f);
  const std::vector<uint16_t>& pixels = view.pixels;

  int trovPixels = 0;
  for (uint16_t p : pixels) trovPixels += p != kSky ? 1 : 0;
  EXPECT_GT(trovPixels, kW * kH / 4);  // ground and walker fill much of the picture
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_BODY_GOLDEN_DIR) + "/trov_on_slope.trg", pixels, kW, kH), 0);
  gwWorldRemoveChild(world, t->node);
}

}  // namespace

#endif
