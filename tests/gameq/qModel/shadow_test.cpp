// Projected shadows: the image of a caster (coverage, blur and the grey
// ramp), casters that have nothing to show, the per-frame lists with their
// limit of 200, the per-cell cull and the texture hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "golden_support.h"
#include "qrndr.h"
#include "scene_model_support.h"

namespace {

using modtest::Poly;

constexpr int kSize = 8;

QHwTexture* fakeTexture(int n) { return reinterpret_cast<QHwTexture*>(static_cast<uintptr_t>(0x1000 + n)); }

int gCreated = 0, gReloaded = 0, gFreed = 0;
QHwTexture* createHook(QTextureEntry*) { return fakeTexture(++gCreated); }
int32_t reloadHook(QTextureEntry*) { return ++gReloaded; }
void freeHook(QHwTexture*) { ++gFreed; }

class Shadows : public modtest::SceneModelTest {
 protected:
  void SetUp() override {
    SceneModelTest::SetUp();
    savedHooks_ = qVidHookTable;
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    gModShadowInit();
    gCreated = gReloaded = gFreed = 0;
  }
  void TearDown() override {
    while (QShadow* s = gModShadowFirst()) gModShadowFree(s);
    qVidHookTable = savedHooks_;
    qRndrShutdown();
    SceneModelTest::TearDown();
  }

  // A flat square at height y over x, z in [lo, hi], facing the image.
  static Poly square(float lo, float hi, float y) {
    QMaterial t = modtest::flatTemplate(10, 20, 30);
    return modtest::groundSquare(lo, hi, y, gModInternMaterial(&t));
  }

  static QShadow* shadowOf(gwNode* owner, uint32_t colour, int size = kSize) {
    QShadow* s = gModShadowNew();
    gModShadowSetSize(s, size, size);
    gModShadowSetOwner(s, owner);
    gModShadowSetEnabled(s, 1);
    gModShadowSetColor(s, colour);
    return s;
  }

  static uint16_t pixel(const QShadow* s, int x, int y) {
    const QImage* im = s->texture->image;
    return static_cast<const uint16_t*>(im->pixels)[y * im->width + x];
  }

  static uint16_t grey(int level) { return qVidPackColor(level, level, level); }
  // Ramp entry k for a colour whose low five bits are c5.
  static uint16_t ramp(int k, int c5) { return grey(255 - 8 * ((k * (31 - c5)) / 9)); }

  QVidHookTable savedHooks_{};
  const QVec3 down_{0, -1, 0};
};

// ---- the image ---------------------------------------------------------------------------

TEST_F(Shadows, SquareCasterBlursIntoTheRampAndKeepsAWhiteBorder) {
  struct Case {
    const char* name;
    uint32_t colour;
  };
  // Black darkens to level 7; low five bits 31 give an all-white ramp.
  const Case cases[] = {{"black", 0x0000}, {"mid grey", 0x0010}, {"no shade", 0x001F}};
  gwNode* owner = modelNode("caster", {square(-2, 2, 3)}, 10, 0, -5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QShadow* s = shadowOf(owner, c.colour);
    const QVec3 at{10, 3, -5};
    gModShadowSetPosition(s, &at);
    ASSERT_EQ(gModShadowRender(s, &down_, 0), 0);
    EXPECT_FLOAT_EQ(s->minX, 8);
    EXPECT_FLOAT_EQ(s->maxX, 12);
    EXPECT_FLOAT_EQ(s->minZ, -7);
    EXPECT_FLOAT_EQ(s->maxZ, -3);
    EXPECT_FLOAT_EQ(s->top, 5);
    EXPECT_FLOAT_EQ(s->invWidth, 0.25f);
    EXPECT_FLOAT_EQ(s->groundX, 10);
    EXPECT_FLOAT_EQ(s->groundZ, -5);
    const int c5 = static_cast<int>(c.colour & 31);
    // Coverage is the 6 x 6 interior; a pixel there gets 3 + 2 x its covered
    // neighbours: 3 at a corner (entry 4), 5 on an edge (entry 6), 8 inside (entry 9).
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool border = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
        const bool edgeX = x == 1 || x == kSize - 2, edgeY = y == 1 || y == kSize - 2;
        const int entry = border ? 0 : (edgeX && edgeY) ? 4 : (edgeX || edgeY) ? 6 : 9;
        EXPECT_EQ(pixel(s, x, y), ramp(entry, c5)) << x << "," << y;
      }
    }
    gModShadowFree(s);
  }
  EXPECT_EQ(ramp(9, 0), grey(7));
  EXPECT_EQ(ramp(9, 31), grey(255));
}

TEST_F(Shadows, SlantedLightCarriesTheCasterAlongItsSlopes) {
  // A square at height 4 under a light going 1 in x per 2 down: it lands 2
  // farther along x.
  gwNode* owner = modelNode("caster", {square(0, 4, 4)});
  QShadow* s = shadowOf(owner, 0);
  const QVec3 at{0, 4, 0};
  gModShadowSetPosition(s, &at);
  const QVec3 light{1, -2, 0};
  ASSERT_EQ(gModShadowRender(s, &light, 0), 0);
  EXPECT_FLOAT_EQ(s->slopeX, -0.5f);
  EXPECT_FLOAT_EQ(s->slopeZ, 0);
  EXPECT_FLOAT_EQ(s->slopeLength, 0.5f);
  EXPECT_FLOAT_EQ(s->minX, 2);
  EXPECT_FLOAT_EQ(s->maxX, 6);
  EXPECT_FLOAT_EQ(s->groundX, 2);
  EXPECT_EQ(pixel(s, 3, 3), ramp(9, 0));
}

TEST_F(Shadows, BackFacingPolygonsDrawNothing) {
  Poly reversed = square(-2, 2, 1);
  std::reverse(reversed.pos.begin(), reversed.pos.end());
  gwNode* owner = modelNode("caster", {reversed});
  QShadow* s = shadowOf(owner, 0);
  ASSERT_EQ(gModShadowRender(s, &down_, 0), 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) EXPECT_EQ(pixel(s, x, y), grey(255)) << x << "," << y;
}

TEST_F(Shadows, NothingIsDoneWithoutADownwardLightAnImageOrWhenDisabled) {
  gwNode* owner = modelNode("caster", {square(-2, 2, 1)});
  QShadow* s = shadowOf(owner, 0);
  const QVec3 level{1, 0, 0}, up{0, 1, 0};
  EXPECT_EQ(gModShadowRender(s, &level, 0), 1);
  EXPECT_EQ(gModShadowRender(s, &up, 0), 1);
  gModShadowSetEnabled(s, 0);
  EXPECT_EQ(gModShadowRender(s, &down_, 0), 1);
  QShadow* bare = gModShadowNew();
  gModShadowSetOwner(bare, owner);
  gModShadowSetEnabled(bare, 1);
  EXPECT_EQ(gModShadowRender(bare, &down_, 0), 1);
  // The image was never touched: still the zeros it was made with.
  EXPECT_EQ(pixel(s, 3, 3), 0);
}

TEST_F(Shadows, CasterWithoutGroundWidthOrDepthRendersNothing) {
  // A wall in the y-z plane under a light straight down: no width on the
  // ground, so the reciprocal would be infinite and every position NaN.
  Poly wall;
  wall.pos = {{0, 0, -2}, {0, 4, -2}, {0, 4, 2}, {0, 0, 2}};
  wall.mats = {square(0, 1, 0).mats[0]};
  wall.twoSided = true;
  struct Case {
    const char* name;
    Poly poly;
  };
  Poly beam = wall;
  for (QVec3& v : beam.pos) std::swap(v.x, v.z);  // the same wall turned: no depth
  const Case cases[] = {{"no width", wall}, {"no depth", beam}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gwNode* owner = modelNode(c.name, {c.poly});
    QShadow* s = shadowOf(owner, 0);
    uint16_t* px = static_cast<uint16_t*>(s->texture->image->pixels);
    std::fill(px, px + kSize * kSize, 0x1234);
    EXPECT_EQ(gModShadowRender(s, &down_, 0), 1);
    EXPECT_TRUE(std::all_of(px, px + kSize * kSize, [](uint16_t p) { return p == 0x1234; }));
    EXPECT_FALSE(std::isinf(s->invWidth) || std::isnan(s->invWidth));
    EXPECT_FALSE(std::isinf(s->invDepth) || std::isnan(s->invDepth));
  }
}

TEST_F(Shadows, ResizingToTheSameSizeKeepsImageAndTexture) {
  qVidHookTable.createTexture = createHook;
  qVidHookTable.reloadTexture = reloadHook;
  qVidHookTable.freeTexture = freeHook;
  QShadow* s = shadowOf(nullptr, 0);
  gModShadowUpload(s);
  EXPECT_STREQ(s->texture->name, "gModShadow");
  EXPECT_EQ(s->texture->image->flags & (kQImgFlag16Bit | kQImgFlagAlpha), kQImgFlag16Bit | kQImgFlagAlpha);
  EXPECT_EQ(s->texture->hwTexture, fakeTexture(1));
  gModShadowUpload(s);
  EXPECT_EQ(gCreated, 1);
  EXPECT_EQ(gReloaded, 1);
  const QImage* image = s->texture->image;
  gModShadowSetSize(s, kSize, kSize);
  EXPECT_EQ(s->texture->image, image);
  EXPECT_EQ(s->texture->hwTexture, fakeTexture(1));
  gModShadowSetSize(s, 32, 32);
  EXPECT_EQ(s->texture->image->width, 32);
  EXPECT_EQ(s->texture->hwTexture, nullptr);
  EXPECT_EQ(gFreed, 1);
  gModShadowUpload(s);
  gModShadowFree(s);
  EXPECT_EQ(gFreed, 2);
}

// ---- the lists --------------------------------------------------------------------------

TEST_F(Shadows, TwoHundredAndFirstEnabledShadowIsNotCollected) {
  std::vector<QShadow*> made;
  for (int i = 0; i < kQShadowMaxListed + 1; ++i) {
    QShadow* s = gModShadowNew();
    gModShadowSetEnabled(s, 1);
    made.push_back(s);
  }
  QShadow* disabled = gModShadowNew();
  gModShadowCollect();
  gModShadowSelectCollected();
  ASSERT_EQ(gModShadowCameraCount, kQShadowMaxListed);
  // New shadows go second in the list, so the first one made stays first
  // and the second one made ends up last.
  const std::vector<QShadow*> listed(gModShadowCameraList, gModShadowCameraList + gModShadowCameraCount);
  EXPECT_EQ(listed.front(), made[0]);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), made[1]), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), disabled), 0);
  // A freed shadow leaves the list at once.
  gModShadowFree(made[0]);
  EXPECT_EQ(gModShadowCameraCount, kQShadowMaxListed - 1);
  EXPECT_NE(gModShadowCameraList[0], made[0]);
}

TEST_F(Shadows, CellCullKeepsShadowsWhoseGroundBoundsOverlapTheBoxLessTheWrapOffset) {
  struct Bounds {
    float minX, minZ, maxX, maxZ;
  };
  const Bounds bounds[] = {{0, 0, 10, 10}, {20, 0, 30, 10}, {-5, 40, 5, 50}};
  std::vector<QShadow*> made;
  for (const Bounds& b : bounds) {
    QShadow* s = gModShadowNew();
    gModShadowSetEnabled(s, 1);
    s->minX = b.minX;
    s->minZ = b.minZ;
    s->maxX = b.maxX;
    s->maxZ = b.maxZ;
    made.push_back(s);
  }
  gModShadowCollect();
  const QVec3 savedOffset = gwCameraWrapOffset;
  struct Case {
    const char* name;
    float box[6];
    QVec3 offset;
    int count;
  };
  const Case cases[] = {
      {"first only", {5, 0, 5, 15, 0, 15}, {0, 0, 0}, 1},
      {"touching edges do not overlap", {10, 0, 10, 20, 0, 20}, {0, 0, 0}, 0},
      {"first two", {5, 0, 5, 25, 0, 9}, {0, 0, 0}, 2},
      {"shifted by the wrap offset onto the third", {100, 0, 140, 104, 0, 144}, {100, 0, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gwCameraWrapOffset = c.offset;
    gModShadowCull(c.box);
    gModShadowSelectCulled();
    EXPECT_EQ(gModShadowCameraCount, c.count);
  }
  gwCameraWrapOffset = savedOffset;
  gModShadowSelectCollected();
  EXPECT_EQ(gModShadowCameraCount, 3);
}

TEST_F(Shadows, InitSwitchesShadowsOnOnlyInDirect3DMode) {
  gModSetShadows(1);
  gModShadowInit();
  EXPECT_EQ(gModGetShadows(), 0);
}

}  // namespace

namespace {

// A closed box of outward faces over [x0, x1] x [y0, y1] x [z0, z1].
std::vector<Poly> boxFaces(float x0, float y0, float z0, float x1, float y1, float z1) {
  const QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const float box[6] = {x0, y0, z0, x1, y1, z1};
  QVec3 c[8];
  qMtxTransformBox(&identity, box, c);
  static const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  QMaterial t = modtest::flatTemplate(60, 60, 60);
  QMaterial* mat = gModInternMaterial(&t);
  std::vector<Poly> faces;
  for (const auto& f : kFaces) {
    Poly p;
    p.pos = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    p.mats = {mat};
    faces.push_back(p);
  }
  return faces;
}

}  // namespace

TEST_F(Shadows, VehicleSizedCasterUnderALowSunMatchesItsGoldenImage) {
  // A hull with a turret and a long barrel on top, 64 x 64 as the player's
  // vehicle has it, under a low sun.
  std::vector<Poly> parts = boxFaces(-3, 1, -2, 3, 3, 2);
  for (const Poly& p : boxFaces(-1, 3, -1, 1.5f, 4.5f, 1)) parts.push_back(p);
  for (const Poly& p : boxFaces(1.5f, 3.6f, -0.3f, 7, 4.1f, 0.3f)) parts.push_back(p);
  gwNode* owner = modelNode("hull", parts, 40, 0, -30);
  QShadow* s = shadowOf(owner, 0x0008, 64);
  const QVec3 at{40, 2, -30};
  gModShadowSetPosition(s, &at);
  const QVec3 sun{0.6f, -1, 0.35f};
  ASSERT_EQ(gModShadowRender(s, &sun, 0), 0);
  const QImage* im = s->texture->image;
  const auto* px = static_cast<const uint16_t*>(im->pixels);
  const std::vector<uint16_t> pixels(px, px + 64 * 64);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_MODEL_GOLDEN_DIR) + "/shadow_hull.trg", pixels, 64, 64), 0);
}
