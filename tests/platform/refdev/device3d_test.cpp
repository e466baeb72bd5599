// The reference 3D device, pixel by pixel: the fill rule on shared edges,
// flat and Gouraud colour, perspective texturing, depth compares and writes,
// texture formats, addressing, filtering and mip choice, blending, fog,
// culling, wireframe, clipping, dithering, indexed draws, state read-back,
// textures made on another thread while drawing, and the device choice.
// Every expected value below is worked out by hand from the vertex values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "golden.h"
#include "plat_test.h"
#include "plat_video.h"
#include "trov_test.h"

namespace {

using trovtest::PlatformScope;

// The target is small enough to compare pixel by pixel, and wide enough for the 4 x 4 dither
// pattern to repeat four times each way.
constexpr int kW = 16, kH = 16;
// The masks stand in the order red, green, blue, alpha; a zero last mask means the format carries
// no alpha.
constexpr PlatPixelFormat k565{16, 0xF800, 0x07E0, 0x001F, 0};
constexpr PlatPixelFormat k555{16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr PlatPixelFormat k1555{16, 0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr PlatPixelFormat k4444{16, 0x0F00, 0x00F0, 0x000F, 0xF000};

// The arguments are not in the order of the struct: u and v come before z and rhw here. The
// defaults keep a vertex neutral, with rhw 1 for no perspective and a top specular byte of 0xFF
// for no fog.
PlatTLVertex tl(float x, float y, uint32_t colour, float u = 0, float v = 0, float z = 0.5f, float rhw = 1,
                uint32_t specular = 0xFF000000) {
  return PlatTLVertex{x, y, z, rhw, colour, specular, u, v};
}

// Low bits are cut off, not rounded: 128, 128, 128 becomes 16, 32, 16, which is 0x8410.
uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// Gives each test its own display, 16 x 16 target, depth surface and device, with a scene already
// open. Tests set states, call draw() and read the result back with px() or at(). Textures made
// through texture() belong to the fixture, which releases them in TearDown.
class Device3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = platDisplayOpen(nullptr, 0, false);
    ASSERT_NE(display, nullptr);
    target = platSurfaceCreate(display, kW, kH, PlatPlacement::System, true);
    depth = platSurfaceCreateDepth(display, kW, kH);
    // The depth surface has to be attached before the device is made: platDevice3DCreate returns
    // null for a target without one, as the last test of the device choice shows.
    ASSERT_EQ(platSurfaceAttachDepth(target, depth), PlatStatus::Ok);
    dev = platDevice3DCreate(display, target);
    ASSERT_NE(dev, nullptr);
    platDevice3DViewport(dev, 0, 0, kW, kH, 0, 1);
    // The engine's usual stage 0: texture times diffuse for colour and alpha.
    platDevice3DSetStage(dev, 0, kPlatTssColourArg2, kPlatArgDiffuse);
    platDevice3DSetStage(dev, 0, kPlatTssAlphaOp, kPlatOpModulate);
    platDevice3DSetStage(dev, 0, kPlatTssAlphaArg2, kPlatArgDiffuse);
    // With culling and the depth test off, vertex order and z have no effect on a test unless it
    // turns them on itself.
    platDevice3DSetState(dev, kPlatRsCullMode, kPlatCullNone);
    platDevice3DSetState(dev, kPlatRsZEnable, 0);
    clear(0, 0);
    // Draws fail outside a scene, so it is opened here and closed in TearDown. A test that ends it
    // early must begin it again.
    ASSERT_EQ(platDevice3DBeginScene(dev), PlatStatus::Ok);
  }
  // Goes from the inside out: scene, textures, device, display. scope.end() comes last, when
  // nothing the fixture made should still be open.
  void TearDown() override {
    platDevice3DEndScene(dev);
    for (PlatTexture* t : textures) platTextureRelease(t);
    platDevice3DRelease(dev);
    platDisplayClose(display);
    EXPECT_EQ(scope.end(), 0);
  }
  // z is the raw 16-bit depth value, not a fraction: 0x8000 is about the middle of the range.
  void clear(uint16_t colour, uint16_t z) {
    ASSERT_EQ(platSurfaceFill(target, nullptr, colour), PlatStatus::Ok);
    ASSERT_EQ(platSurfaceFillDepth(depth, nullptr, z), PlatStatus::Ok);
  }
  // Works for the colour target and the depth surface alike, since both hold 16 bits a pixel. The
  // pitch counts bytes, so the row step is taken on a byte pointer before x indexes 16-bit values.
  uint16_t at(PlatSurface* s, int x, int y) {
    PlatLock l;
    EXPECT_EQ(platSurfaceLock(s, &l), PlatStatus::Ok);
    uint16_t v = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + y * l.pitch)[x];
    platSurfaceUnlock(s);
    return v;
  }
  uint16_t px(int x, int y) { return at(target, x, y); }
  // Rows follow each other from the top, so pixel (x, y) is element 16 y + x.
  std::vector<uint16_t> all() {
    std::vector<uint16_t> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out.push_back(px(x, y));
    return out;
  }
  // The assertion sits in a void helper: a refused draw marks the test as failed, but returns from
  // this helper alone and the test goes on.
  void draw(uint32_t primitive, const std::vector<PlatTLVertex>& v) {
    ASSERT_EQ(platDevice3DDraw(dev, primitive, PlatVertexKind::TL, v.data(), static_cast<int>(v.size())),
              PlatStatus::Ok);
  }
  // A texture whose level l is filled by texel(l, x, y), uploaded and set on stage 0.
  template <typename F>
  PlatTexture* texture(int w, int h, int levels, const PlatPixelFormat& f, F texel, int stage = 0) {
    PlatTexture* t = platTextureCreate(dev, w, h, levels, f, stage);
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    // From here on TearDown releases the texture. A test that releases one itself must take it out
    // of this list, or it would be released twice.
    textures.push_back(t);
    for (int l = 0; l < levels; ++l) {
      PlatLock lk;
      EXPECT_EQ(platTextureLock(t, l, &lk), PlatStatus::Ok);
      // Width, height and pitch come from the lock, so the same loop serves the smaller mip levels
      // too.
      for (int y = 0; y < lk.height; ++y)
        for (int x = 0; x < lk.width; ++x)
          reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(lk.pixels) + y * lk.pitch)[x] = texel(l, x, y);
      EXPECT_EQ(platTextureUnlock(t, l), PlatStatus::Ok);
    }
    // The upload comes once, after the last level has been filled and unlocked.
    EXPECT_EQ(platTextureUpload(t), PlatStatus::Ok);
    platDevice3DSetTexture(dev, stage, t);
    return t;
  }
  // Each pixel's additive hit count when every triangle adds 8 to blue.
  void countHits() {
    // One plus One adds the drawn colour to the screen. With kHit a pixel missed by the triangles
    // stays 0, one hit once reads 1 and one hit twice reads 2.
    platDevice3DSetState(dev, kPlatRsAlphaBlend, 1);
    platDevice3DSetState(dev, kPlatRsSrcBlend, kPlatBlendOne);
    platDevice3DSetState(dev, kPlatRsDestBlend, kPlatBlendOne);
  }
  PlatformScope scope;
  PlatDisplay* display = nullptr;
  PlatSurface *target = nullptr, *depth = nullptr;
  PlatDevice3D* dev = nullptr;
  std::vector<PlatTexture*> textures;
};

constexpr uint32_t kHit = 0xFF000008;  // adds 1 to a 5-bit blue per hit

TEST_F(Device3DTest, TopLeftRuleTakesTopAndLeftEdgesOnly) {
  // Pixel centres lie at whole coordinates, so the whole top row and left column of this triangle
  // fall exactly on its edges. Pixel (4, 0) lies on the slanted edge as well as the top one and
  // must stay empty.
  draw(kPlatTriangleList, {tl(0, 0, 0xFFFFFFFF), tl(4, 0, 0xFFFFFFFF), tl(0, 4, 0xFFFFFFFF)});
  // Row y covers x = 0 .. 3 - y: the pixels on the slanted (right) edge are out.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px(x, y), (y < 4 && x <= 3 - y) ? 0xFFFF : 0) << x << "," << y;
}

TEST_F(Device3DTest, SharedEdgesLeaveNoGapAndNoDoubleHit) {
  countHits();
  // The same rectangle (0.5,0.5)-(12.25,9.5) as a list, as a fan about an
  // inside point and as a strip: 12 columns x 9 rows, each pixel hit once.
  const float l = 0.5f, t = 0.5f, r = 12.25f, b = 9.5f;
  struct Case {
    uint32_t primitive;
    std::vector<PlatTLVertex> v;
  };
  // The additional vertices lie on the outline or inside it, such as 7.9 on the top edge and 3.1
  // on the bottom one. They change where the inner edges run but not which pixels are covered. The
  // fan repeats its first outline vertex to close the ring.
  const Case cases[] = {
      {kPlatTriangleList, {tl(l, t, kHit), tl(r, t, kHit), tl(r, b, kHit), tl(l, t, kHit), tl(r, b, kHit), tl(l, b, kHit)}},
      {kPlatTriangleFan,
       {tl(5.3f, 3.7f, kHit), tl(l, t, kHit), tl(7.9f, t, kHit), tl(r, t, kHit), tl(r, b, kHit), tl(3.1f, b, kHit),
        tl(l, b, kHit), tl(l, t, kHit)}},
      {kPlatTriangleStrip, {tl(l, t, kHit), tl(l, b, kHit), tl(6.6f, t, kHit), tl(4.2f, b, kHit), tl(r, t, kHit), tl(r, b, kHit)}},
  };
  for (const Case& c : cases) {
    // Hits add up on the screen, so each case must start from black.
    clear(0, 0);
    draw(c.primitive, c.v);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Centres between 0.5 and 12.25 are 1 to 12, and those between 0.5 and 9.5 are 1 to 9. No
        // centre lies on the outline, so a wrong count points to the inner edges.
        bool inside = x >= 1 && x <= 12 && y >= 1 && y <= 9;
        EXPECT_EQ(px(x, y), inside ? 1 : 0) << "primitive " << c.primitive << " at " << x << "," << y;
      }
  }
}

TEST_F(Device3DTest, FlatTakesTheFirstVertexGouraudInterpolates) {
  // Blue depends on x alone, because both vertices at x = 0 are black; the row sampled does not
  // matter.
  std::vector<PlatTLVertex> tri = {tl(0, 0, 0xFF000000), tl(8, 0, 0xFF0000FF), tl(0, 8, 0xFF000000)};
  platDevice3DSetState(dev, kPlatRsShadeMode, kPlatShadeGouraud);
  draw(kPlatTriangleList, tri);
  // Blue = 255 x / 8: 63.75 -> 64, 127.5 -> 128, 191.25 -> 191 (then 5 bits).
  EXPECT_EQ(px(2, 1), 64 >> 3);
  EXPECT_EQ(px(4, 1), 128 >> 3);
  EXPECT_EQ(px(6, 1), 191 >> 3);
  platDevice3DSetState(dev, kPlatRsShadeMode, kPlatShadeFlat);
  draw(kPlatTriangleList, tri);
  // Vertex 0 is black, so the flat triangle is black even near its blue corner.
  EXPECT_EQ(px(6, 1), 0);
  // Now the blue vertex comes first and the triangle turns blue, 255 >> 3 = 31. The swap also
  // reverses the winding, which has no effect with culling off.
  std::swap(tri[0], tri[1]);
  draw(kPlatTriangleList, tri);
  EXPECT_EQ(px(1, 1), 31);

  // A strip's triangles take their flat colour from vertex i.
  clear(0, 0);
  // Triangle 0 uses vertices 0, 1, 2 and is red from vertex 0; triangle 1 uses vertices 1, 2, 3
  // and is green from vertex 1. Pixel (1, 1) lies in the first and (6, 6) in the second.
  draw(kPlatTriangleStrip, {tl(0, 0, 0xFFFF0000), tl(0, 8, 0xFF00FF00), tl(8, 0, 0xFF0000FF), tl(8, 8, 0xFFFFFFFF)});
  EXPECT_EQ(px(1, 1), 0xF800);
  EXPECT_EQ(px(6, 6), 0x07E0);
}

TEST_F(Device3DTest, TexturingIsPerspectiveCorrect) {
  // Texel x of an 8 x 8 texture has red 4x (5 bits), so the pixel names its texel.
  texture(8, 8, 1, k565, [](int, int x, int) { return static_cast<uint16_t>((x * 4) << 11); });
  // Left edge rhw 1, right edge 0.25; u runs 0..1 across 8 pixels.
  draw(kPlatTriangleFan, {tl(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0, 0.5f, 1), tl(7.5f, -0.5f, 0xFFFFFFFF, 1, 0, 0.5f, 0.25f),
                          tl(7.5f, 7.5f, 0xFFFFFFFF, 1, 1, 0.5f, 0.25f), tl(-0.5f, 7.5f, 0xFFFFFFFF, 0, 1, 0.5f, 1)});
  // At pixel x the screen fraction is s = (x + 0.5) / 8; u = 0.25 s / (1 - 0.75 s).
  const int expected[8] = {0, 0, 0, 1, 1, 2, 4, 6};  // floor(8 u)
  // Both u times rhw and rhw run linearly across the screen, and u is their quotient. At pixel 5,
  // s = 0.6875 and u = 0.171875 / 0.484375 = 0.355, so 8 u = 2.84 falls in texel 2, whose red is
  // 8.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, 3) >> 11, expected[x] * 4) << x;
  // Without perspective the same quad maps affinely: texel x at pixel x.
  platDevice3DSetState(dev, kPlatRsPerspective, 0);
  // The rhw values are unchanged, so a device that ignored the switch would repeat the bent row
  // above. Here 8 u = x + 0.5, the middle of texel x.
  draw(kPlatTriangleFan, {tl(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0, 0.5f, 1), tl(7.5f, -0.5f, 0xFFFFFFFF, 1, 0, 0.5f, 0.25f),
                          tl(7.5f, 7.5f, 0xFFFFFFFF, 1, 1, 0.5f, 0.25f), tl(-0.5f, 7.5f, 0xFFFFFFFF, 0, 1, 0.5f, 1)});
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, 3) >> 11, x * 4) << x;
}

TEST_F(Device3DTest, EveryDepthCompareAndTheWriteSwitch) {
  platDevice3DSetState(dev, kPlatRsZEnable, 1);
  // Stored depth 0x8000; fragments at 0x7FFF, 0x8000, 0x8001.
  const float zs[3] = {32767.0f / 65535, 32768.0f / 65535, 32769.0f / 65535};
  // The three flags tell whether a fragment below, equal to or above the stored depth passes. The
  // fragment is the left operand: Less accepts 0x7FFF against 0x8000.
  struct Case {
    uint32_t func;
    bool less, equal, greater;
  };
  const Case cases[] = {{kPlatCmpNever, false, false, false},   {kPlatCmpLess, true, false, false},
                        {kPlatCmpEqual, false, true, false},    {kPlatCmpLessEqual, true, true, false},
                        {kPlatCmpGreater, false, false, true},  {kPlatCmpNotEqual, true, false, true},
                        {kPlatCmpGreaterEqual, false, true, true}, {kPlatCmpAlways, true, true, true}};
  for (const Case& c : cases) {
    platDevice3DSetState(dev, kPlatRsZFunc, c.func);
    for (int k = 0; k < 3; ++k) {
      for (int write = 0; write < 2; ++write) {
        // A passing fragment may have replaced the stored depth, so it is put back before each
        // draw.
        clear(0, 0x8000);
        platDevice3DSetState(dev, kPlatRsZWrite, static_cast<uint32_t>(write));
        // A single point carries its z unchanged to the pixel, so no interpolation can shift it by
        // the one step that separates the three values.
        draw(kPlatPointList, {tl(1, 1, 0xFFFFFFFF, 0, 0, zs[k])});
        bool pass = k == 0 ? c.less : k == 1 ? c.equal : c.greater;
        EXPECT_EQ(px(1, 1), pass ? 0xFFFF : 0) << "func " << c.func << " fragment " << k;
        // 0x7FFF + k is the fragment's own depth. It is stored only if the compare passes and
        // writes are on; a passing fragment with writes off still colours the pixel.
        EXPECT_EQ(at(depth, 1, 1), pass && write ? 0x7FFF + k : 0x8000) << "func " << c.func << " fragment " << k;
      }
    }
  }
  // Depth off: neither tested nor written.
  platDevice3DSetState(dev, kPlatRsZFunc, kPlatCmpNever);
  platDevice3DSetState(dev, kPlatRsZEnable, 0);
  clear(0, 0x8000);
  // The compare is still Never and the write switch still on from the loop. A white pixel
  // therefore proves that no test ran, and the old 0x8000 that nothing was stored, since z = 1
  // would leave 0xFFFF.
  draw(kPlatPointList, {tl(1, 1, 0xFFFFFFFF, 0, 0, 1.0f)});
  EXPECT_EQ(px(1, 1), 0xFFFF);
  EXPECT_EQ(at(depth, 1, 1), 0x8000);
}

TEST_F(Device3DTest, TextureFormats) {
  // Blending by source alpha makes the alpha of a texel visible as brightness over black. Formats
  // without alpha bits must come out opaque.
  platDevice3DSetState(dev, kPlatRsAlphaBlend, 1);
  platDevice3DSetState(dev, kPlatRsSrcBlend, kPlatBlendSrcAlpha);
  platDevice3DSetState(dev, kPlatRsDestBlend, kPlatBlendInvSrcAlpha);
  struct Case {
    PlatPixelFormat format;
    uint16_t texel, expected;  // over a black screen
  };
  const Case cases[] = {
      {k565, 0xF81F, 0xF81F},
      {k555, 0x7C1F, 0xF81F},                    // 5-bit green 0 stays 0; red and blue full
      {k1555, 0x83E0, 0x07E0},                   // opaque green
      {k1555, 0x03E0, 0x0000},                   // alpha bit clear: nothing shows
      {k4444, 0xF0F0, 0x07E0},                   // opaque green
      {k4444, 0x80F0, static_cast<uint16_t>(((255 * 136 + 127) / 255 >> 2) << 5)},  // alpha 8 x 17 = 136
  };
  for (const Case& c : cases) {
    clear(0, 0);
    // Each new texture takes the place of the one before on stage 0; the replaced ones stay in the
    // fixture's list until TearDown.
    texture(1, 1, 1, c.format, [&](int, int, int) { return c.texel; });
    draw(kPlatPointList, {tl(2, 2, 0xFFFFFFFF, 0.5f, 0.5f)});
    EXPECT_EQ(px(2, 2), c.expected) << std::hex << c.texel;
  }
  // Three textures that must be refused: a 4-4-4 format without an alpha mask, a width that is no
  // power of two, and five levels where 8 x 8 has just four (8, 4, 2, 1).
  EXPECT_EQ(platTextureCreate(dev, 8, 8, 1, PlatPixelFormat{16, 0xF00, 0xF0, 0xF, 0}, 0), nullptr);
  EXPECT_EQ(platTextureCreate(dev, 6, 8, 1, k565, 0), nullptr);
  EXPECT_EQ(platTextureCreate(dev, 8, 8, 5, k565, 0), nullptr);
}

TEST_F(Device3DTest, WrapAndClampPerAxis) {
  // 4 x 4, texel (x, y) = red x, blue y.
  texture(4, 4, 1, k565, [](int, int x, int y) { return static_cast<uint16_t>((x << 11) | y); });
  // The two axes have different results in the mixed cases, so a device that swapped the U and V
  // modes would fail them.
  struct Case {
    uint32_t u, v;
    uint16_t expected;  // at u 1.3, v 1.6: texel (5, 6) wrapped (1, 2), clamped (3, 3)
  };
  const Case cases[] = {{kPlatAddressWrap, kPlatAddressWrap, (1 << 11) | 2},
                        {kPlatAddressClamp, kPlatAddressWrap, (3 << 11) | 2},
                        {kPlatAddressWrap, kPlatAddressClamp, (1 << 11) | 3},
                        {kPlatAddressClamp, kPlatAddressClamp, (3 << 11) | 3}};
  for (const Case& c : cases) {
    platDevice3DSetStage(dev, 0, kPlatTssAddressU, c.u);
    platDevice3DSetStage(dev, 0, kPlatTssAddressV, c.v);
    // 1.3 x 4 = 5.2 and 1.6 x 4 = 6.4 give texel (5, 6). -0.7 x 4 = -2.8 and -0.4 x 4 = -1.6 must
    // round down to (-3, -2); cutting towards zero would give (-2, -1) and wrap to (2, 3) instead.
    draw(kPlatPointList, {tl(3, 3, 0xFFFFFFFF, 1.3f, 1.6f), tl(4, 3, 0xFFFFFFFF, -0.7f, -0.4f)});
    EXPECT_EQ(px(3, 3), c.expected);
    // Negative coordinates: texel (-3, -2) wraps to (1, 2) and clamps to (0, 0).
    EXPECT_EQ(px(4, 3), ((c.u == kPlatAddressWrap ? 1 : 0) << 11) | (c.v == kPlatAddressWrap ? 2 : 0));
  }
}

TEST_F(Device3DTest, BilinearBlendsTheFourNearestTexels) {
  // Black and white columns; halfway between them is grey 128 (256 / 2 weights).
  texture(2, 2, 1, k565, [](int, int x, int) { return x ? 0xFFFF : 0; });
  // Clamping keeps the opposite column from being blended in at the border of this two-texel
  // texture.
  platDevice3DSetStage(dev, 0, kPlatTssAddress, kPlatAddressClamp);
  // Both filters are set, so the result does not depend on whether the device treats a lone point
  // as magnified or minified.
  platDevice3DSetStage(dev, 0, kPlatTssMagFilter, kPlatFilterLinear);
  platDevice3DSetStage(dev, 0, kPlatTssMinFilter, kPlatFilterLinear);
  // Texel centres sit at half texels: 0.5 x 2 - 0.5 = 0.5 is halfway between the columns, and
  // 0.625 x 2 - 0.5 = 0.75 is weight 192. A v of 0.25 is the centre of the top row, so the rows
  // add nothing.
  draw(kPlatPointList, {tl(1, 1, 0xFFFFFFFF, 0.5f, 0.25f), tl(2, 1, 0xFFFFFFFF, 0.625f, 0.25f)});
  EXPECT_EQ(px(1, 1), rgb565(128, 128, 128));
  // u 0.625: weight 192 of 256 towards the white texel: (255 x 192 + 128) >> 8 = 191.
  EXPECT_EQ(px(2, 1), rgb565(191, 191, 191));
}

TEST_F(Device3DTest, MipLevelFollowsTheFootprintAndTheBias) {
  // 8 x 8 with four levels: red, green, blue, white.
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  // Each level has one solid colour, so the pixel tells which level was sampled.
  texture(8, 8, 4, k565, [&](int l, int, int) { return colours[l]; });
  platDevice3DSetStage(dev, 0, kPlatTssMipFilter, kPlatMipPoint);
  // The whole texture over 4 x 4 pixels: 2 texels a pixel, level 1.
  auto quad = [&](float side) {
    draw(kPlatTriangleFan, {tl(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0), tl(side - 0.5f, -0.5f, 0xFFFFFFFF, 1, 0),
                            tl(side - 0.5f, side - 0.5f, 0xFFFFFFFF, 1, 1), tl(-0.5f, side - 0.5f, 0xFFFFFFFF, 0, 1)});
  };
  struct Case {
    float side, bias;
    uint32_t mip;
    uint16_t expected;
  };
  // The level is log2(8 / side) plus the bias: side 4 with bias 1 gives 1 + 1 = 2, blue, and side
  // 1 gives 3, white. Without mip-mapping level 0 is used at the size that otherwise picks level
  // 1.
  const Case cases[] = {
      {8, 0, kPlatMipPoint, 0xF800},  {4, 0, kPlatMipPoint, 0x07E0},  {2, 0, kPlatMipPoint, 0x001F},
      {4, -1, kPlatMipPoint, 0xF800}, {4, 1, kPlatMipPoint, 0x001F},  {4, 0, kPlatMipNone, 0xF800},
      {1, 0, kPlatMipPoint, 0xFFFF},  {4, 0.5f, kPlatMipLinear, rgb565(0, 128, 128)},  // halfway green to blue
  };
  for (const Case& c : cases) {
    clear(0, 0);
    platDevice3DSetStage(dev, 0, kPlatTssMipFilter, c.mip);
    float bias = c.bias;
    uint32_t bits;
    // The state value is a 32-bit integer that carries the bits of a float. Copying the bytes
    // keeps them, where a conversion would turn 0.5 into 0.
    std::memcpy(&bits, &bias, 4);
    platDevice3DSetStage(dev, 0, kPlatTssMipLodBias, bits);
    quad(c.side);
    EXPECT_EQ(px(0, 0), c.expected) << "side " << c.side << " bias " << c.bias;
  }
}

TEST_F(Device3DTest, BlendPairs) {
  struct Case {
    uint32_t src, dst;
    uint32_t colour;  // drawn
    uint16_t screen, expected;
  };
  // No texture is set in this test, so the source is the vertex colour itself. The screen value is
  // widened to 8 bits a channel before the sum: a blue of 31 counts as 255.
  const Case cases[] = {
      // red at alpha 128 over blue: 255 x 128 / 255 = 128 red, 255 x 127 / 255 = 127 blue
      {kPlatBlendSrcAlpha, kPlatBlendInvSrcAlpha, 0x80FF0000, 0x001F, rgb565(128, 0, 127)},
      // additive: half red plus the blue below
      {kPlatBlendSrcAlpha, kPlatBlendOne, 0x80FF0000, 0x001F, rgb565(128, 0, 255)},
      // multiply the white screen by the source colour
      {kPlatBlendZero, kPlatBlendSrcColour, 0xFFFF8000, 0xFFFF, rgb565(255, 128, 0)},
      {kPlatBlendOne, kPlatBlendZero, 0x10204080, 0xFFFF, rgb565(0x20, 0x40, 0x80)},
      {kPlatBlendOne, kPlatBlendOne, 0xFF808080, rgb565(192, 192, 192), 0xFFFF},  // saturates
      {kPlatBlendDestColour, kPlatBlendZero, 0xFF808080, 0xFFFF, rgb565(128, 128, 128)},
      {kPlatBlendInvSrcColour, kPlatBlendZero, 0xFF00FF00, 0xFFFF, 0},  // (255-c) c: 0 everywhere
  };
  platDevice3DSetState(dev, kPlatRsAlphaBlend, 1);
  for (const Case& c : cases) {
    clear(c.screen, 0);
    platDevice3DSetState(dev, kPlatRsSrcBlend, c.src);
    platDevice3DSetState(dev, kPlatRsDestBlend, c.dst);
    // One point leaves one blended pixel. The neighbour must keep the screen value, which shows
    // that the blend touched nothing beside it.
    draw(kPlatPointList, {tl(5, 5, c.colour)});
    EXPECT_EQ(px(5, 5), c.expected) << c.src << "/" << c.dst;
    EXPECT_EQ(px(6, 5), c.screen);
  }
}

TEST_F(Device3DTest, VertexFogMixesTowardsTheFogColour) {
  platDevice3DSetState(dev, kPlatRsFogColour, 0x000000FF);
  // The fog factor travels in the top byte of the specular colour; 0x80 is 128 of 255.
  const PlatTLVertex p = tl(1, 1, 0xFFFF0000, 0, 0, 0.5f, 1, 0x80000000);
  draw(kPlatPointList, {p});
  EXPECT_EQ(px(1, 1), 0xF800);  // fog off: the factor is ignored
  platDevice3DSetState(dev, kPlatRsFogEnable, 1);
  // Red keeps 255 x 128 / 255 = 128 and the blue fog adds 255 x 127 / 255 = 127. The second point
  // uses the default specular, whose factor of 255 leaves it pure red.
  draw(kPlatPointList, {p, tl(2, 1, 0xFFFF0000)});
  EXPECT_EQ(px(1, 1), rgb565(128, 0, 127));  // f = 128/255
  EXPECT_EQ(px(2, 1), 0xF800);  // factor 0xFF: no fog
  // Interpolated across a triangle: factor 255 at x = 0 down to 0 at x = 8.
  draw(kPlatTriangleList, {tl(0, 4, 0xFFFF0000, 0, 0, 0.5f, 1, 0xFF000000), tl(8, 4, 0xFFFF0000, 0, 0, 0.5f, 1, 0),
                           tl(0, 12, 0xFFFF0000, 0, 0, 0.5f, 1, 0xFF000000)});
  // Both vertices at x = 0 have factor 255, so the factor depends on x alone and is 127.5 at x = 4
  // in whichever row is read.
  EXPECT_EQ(px(4, 5), rgb565((128 * 255 + 127) / 255, 0, (127 * 255 + 127) / 255));  // 127.5 -> 128
}

TEST_F(Device3DTest, CullingBySignedScreenArea) {
  // Clockwise is meant as seen on the screen, where y grows downwards: right along the top, then
  // down to the left.
  const std::vector<PlatTLVertex> clockwise = {tl(0, 0, 0xFFFFFFFF), tl(6, 0, 0xFFFFFFFF), tl(0, 6, 0xFFFFFFFF)};
  const std::vector<PlatTLVertex> counter = {tl(8, 8, 0xFFFFFFFF), tl(8, 14, 0xFFFFFFFF), tl(14, 8, 0xFFFFFFFF)};
  struct Case {
    uint32_t mode;
    bool cw, ccw;
  };
  const Case cases[] = {{kPlatCullNone, true, true}, {kPlatCullCW, false, true}, {kPlatCullCCW, true, false}};
  for (const Case& c : cases) {
    // Wireframe is tried as well, because a culled triangle must lose its edges along with its
    // inside.
    for (uint32_t fill : {kPlatFillSolid, kPlatFillWireframe}) {
      clear(0, 0);
      platDevice3DSetState(dev, kPlatRsFillMode, fill);
      platDevice3DSetState(dev, kPlatRsCullMode, c.mode);
      draw(kPlatTriangleList, clockwise);
      draw(kPlatTriangleList, counter);
      // Both sampled pixels lie on the top edge of their triangle, which the solid fill and the
      // wireframe both draw. One expected value therefore serves both fill modes.
      EXPECT_EQ(px(1, 0), c.cw ? 0xFFFF : 0) << c.mode << " fill " << fill;
      EXPECT_EQ(px(9, 8), c.ccw ? 0xFFFF : 0) << c.mode << " fill " << fill;
    }
  }
}

TEST_F(Device3DTest, WireframeDrawsEveryTriangleEdgeAndLinesSkipTheirLastPixel) {
  platDevice3DSetState(dev, kPlatRsFillMode, kPlatFillWireframe);
  // The fan makes two triangles, (1,1) (6,1) (6,6) and (1,1) (6,6) (1,6). They share the diagonal,
  // which must show although it is not part of the outline.
  draw(kPlatTriangleFan, {tl(1, 1, 0xFFFFFFFF), tl(6, 1, 0xFFFFFFFF), tl(6, 6, 0xFFFFFFFF), tl(1, 6, 0xFFFFFFFF)});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool edge = ((y == 1 || y == 6) && x >= 1 && x <= 6) || ((x == 1 || x == 6) && y >= 1 && y <= 6) ||
                  (x == y && x >= 1 && x <= 6);  // the fan's inner edge
      EXPECT_EQ(px(x, y), edge ? 0xFFFF : 0) << x << "," << y;
    }
  clear(0, 0);
  platDevice3DSetState(dev, kPlatRsFillMode, kPlatFillSolid);
  // The first line covers x = 0 to 3 and the second y = 10 to 13. Pixel (4, 14) stays empty
  // because no further line starts there.
  draw(kPlatLineStrip, {tl(0, 10, 0xFFFFFFFF), tl(4, 10, 0xFFFFFFFF), tl(4, 14, 0xFFFFFFFF)});
  for (int x = 0; x < 6; ++x) EXPECT_EQ(px(x, 10), x <= 4 ? 0xFFFF : 0) << x;  // (4, 10) starts the second line
  for (int y = 10; y < 16; ++y) EXPECT_EQ(px(4, y), (y >= 10 && y < 14) ? 0xFFFF : 0) << y;
  // Points go to the nearest pixel centre.
  draw(kPlatPointList, {tl(10.4f, 3.6f, 0xFFFF0000)});
  // 10.4 rounds to 10 and 3.6 to 4.
  EXPECT_EQ(px(10, 4), 0xF800);
}

TEST_F(Device3DTest, ViewportAndSurfaceClip) {
  platDevice3DViewport(dev, 2, 3, 4, 5, 0, 1);
  // The slanted edge runs along x + y = 200, far beyond the surface, so the viewport alone decides
  // what is drawn: columns 2 to 5 and rows 3 to 7.
  draw(kPlatTriangleList, {tl(-100, -100, 0xFFFFFFFF), tl(300, -100, 0xFFFFFFFF), tl(-100, 300, 0xFFFFFFFF)});
  int count = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool in = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(px(x, y), in ? 0xFFFF : 0);
      count += px(x, y) != 0;
    }
  // 4 columns x 5 rows.
  EXPECT_EQ(count, 20);
  // A viewport past the surface is cut to it; far-off and broken vertices draw nothing.
  platDevice3DViewport(dev, -50, -50, 500, 500, 0, 1);
  clear(0, 0);
  draw(kPlatTriangleList, {tl(-100, -100, 0xFFFFFFFF), tl(300, -100, 0xFFFFFFFF), tl(-100, 300, 0xFFFFFFFF)});
  // The far corner shows that cutting the oversized viewport did not cost the last row or column.
  EXPECT_EQ(px(15, 15), 0xFFFF);
  clear(0, 0);
  // Pixel (0, 0) is a corner of this triangle and would be hit if the good vertex were still used.
  // One far-off or NaN coordinate must drop the triangle as a whole.
  draw(kPlatTriangleList, {tl(0, 0, 0xFFFFFFFF), tl(1e9f, 0, 0xFFFFFFFF), tl(0, NAN, 0xFFFFFFFF)});
  EXPECT_EQ(px(0, 0), 0);
}

TEST_F(Device3DTest, DitherVariesOverFourByFourAndIsRepeatable) {
  // The quad reaches half a pixel past the outermost centres, so all 256 pixels are filled and
  // none lies on an edge.
  auto fillAll = [&] {
    draw(kPlatTriangleFan, {tl(-0.5f, -0.5f, 0xFF848484), tl(15.5f, -0.5f, 0xFF848484), tl(15.5f, 15.5f, 0xFF848484),
                            tl(-0.5f, 15.5f, 0xFF848484)});
  };
  fillAll();
  // Without dithering the picture is uniform: 132 >> 3 = 16 for red and blue, 132 >> 2 = 33 for
  // green.
  for (uint16_t p : all()) EXPECT_EQ(p, rgb565(0x84, 0x84, 0x84));
  platDevice3DSetState(dev, kPlatRsDither, 1);
  fillAll();
  std::vector<uint16_t> first = all();
  // 0x84 = 132: red/blue step up where the threshold / 2 reaches 4 (thresholds 8..15).
  EXPECT_EQ(first[0], rgb565(0x84, 0x84, 0x84));                       // threshold 0
  // Red and blue reach 136 >> 3 = 17, one step more than without dithering. Green reaches 134 >> 2
  // = 33 and does not change.
  EXPECT_EQ(first[1], rgb565(0x84 + 4, 0x84 + 2, 0x84 + 4) & 0xFFFF);  // threshold 8
  EXPECT_EQ(first[4], first[0]);                                       // the pattern repeats every 4
  // The same draw on a fresh screen must give the same picture: the threshold depends on the
  // position of the pixel and not on what was drawn before.
  clear(0, 0);
  fillAll();
  EXPECT_EQ(all(), first);
}

TEST_F(Device3DTest, IndexedDrawsCheckEveryIndex) {
  const std::vector<PlatTLVertex> v = {tl(0, 0, 0xFFFFFFFF), tl(4, 0, 0xFFFFFFFF), tl(4, 4, 0xFFFFFFFF),
                                       tl(0, 4, 0xFFFFFFFF), tl(8, 0, 0xFFFF0000), tl(8, 4, 0xFFFF0000)};
  // Four triangles: the first two make the white square from x = 0 to 4, the others the red one
  // from 4 to 8. The red ones begin with index 4, and flat shading takes the colour from there
  // although vertices 1 and 2 are white.
  const uint16_t idx[] = {0, 1, 2, 0, 2, 3, 4, 5, 2, 4, 2, 1};
  platDevice3DSetState(dev, kPlatRsShadeMode, kPlatShadeFlat);
  EXPECT_EQ(platDevice3DDrawIndexed(dev, kPlatTriangleList, PlatVertexKind::TL, v.data(), 6, idx, 12), PlatStatus::Ok);
  EXPECT_EQ(px(1, 1), 0xFFFF);
  EXPECT_EQ(px(6, 1), 0xF800);
  EXPECT_EQ(px(9, 1), 0);
  clear(0, 0);
  // An index past the vertices given refuses the whole draw.
  EXPECT_EQ(platDevice3DDrawIndexed(dev, kPlatTriangleList, PlatVertexKind::TL, v.data(), 5, idx, 12),
            PlatStatus::InvalidArg);
  // The first two triangles use valid indices, yet they must not be drawn either: the indices are
  // checked before a pixel is touched.
  EXPECT_EQ(px(1, 1), 0);
  // All these indices are 0 and so within range, which leaves their number as the reason for the
  // refusal.
  std::vector<uint16_t> many(kPlatMaxIndices + 3, 0);
  EXPECT_EQ(platDevice3DDrawIndexed(dev, kPlatTriangleList, PlatVertexKind::TL, v.data(), 6, many.data(),
                                    kPlatMaxIndices + 3),
            PlatStatus::InvalidArg);
  // 9 names no primitive, so the call is refused as a bad argument. Outside a scene the arguments
  // are fine and the result is Failed instead.
  EXPECT_EQ(platDevice3DDraw(dev, 9, PlatVertexKind::TL, v.data(), 3), PlatStatus::InvalidArg);
  platDevice3DEndScene(dev);
  EXPECT_EQ(platDevice3DDraw(dev, kPlatTriangleList, PlatVertexKind::TL, v.data(), 3), PlatStatus::Failed);
  // TearDown ends the scene, so one has to be open again.
  platDevice3DBeginScene(dev);
}

TEST_F(Device3DTest, ThreeStagesOverTwoCoordinateSets) {
  // Stage 0 red texture (set 0), stage 1 a texture half dark by u of set 1, modulated.
  texture(2, 2, 1, k565, [](int, int, int) { return 0xF81F; }, 0);
  // The left column is grey and the right one white. The second coordinate set picks between them:
  // u 0.25 falls in texel 0 and u 0.75 in texel 1.
  texture(2, 2, 1, k565, [](int, int x, int) { return x ? 0xFFFF : rgb565(128, 128, 128); }, 1);
  platDevice3DSetStage(dev, 1, kPlatTssColourOp, kPlatOpModulate);
  platDevice3DSetStage(dev, 1, kPlatTssColourArg1, kPlatArgTexture);
  platDevice3DSetStage(dev, 1, kPlatTssColourArg2, kPlatArgCurrent);
  platDevice3DSetStage(dev, 1, kPlatTssAlphaOp, kPlatOpSelectArg2);
  platDevice3DSetStage(dev, 1, kPlatTssTexCoordIndex, 1);
  // Stage 2: diffuse times current.
  platDevice3DSetStage(dev, 2, kPlatTssColourOp, kPlatOpModulate);
  platDevice3DSetStage(dev, 2, kPlatTssColourArg1, kPlatArgDiffuse);
  platDevice3DSetStage(dev, 2, kPlatTssColourArg2, kPlatArgCurrent);
  // The yellow diffuse of the first point removes blue from the red and blue texel; the white one
  // of the second keeps both. Diffuse enters at stage 0 and again at stage 2, which changes
  // nothing because its channels are 0 or 255.
  PlatTLVertex2 p[2] = {{1, 1, 0.5f, 1, 0xFFFFFF00, 0xFF000000, 0.25f, 0.25f, 0.25f, 0.25f},
                        {2, 1, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0.25f, 0.25f, 0.75f, 0.25f}};
  ASSERT_EQ(platDevice3DDraw(dev, kPlatPointList, PlatVertexKind::TL2, p, 2), PlatStatus::Ok);
  // Red x diffuse x stage-1 grey 132 (expand of 16 << 3): 255 * 255 * 132; blue dropped by yellow diffuse.
  const int grey = (128 >> 3 << 3) | (128 >> 5);
  EXPECT_EQ(px(1, 1), rgb565(grey, 0, 0));
  EXPECT_EQ(px(2, 1), 0xF81F);
}

// Pixels never depend on which inner loop draws them: blending One into
// Zero changes no pixel but keeps a draw on the one-pixel loop, so the
// four-pixel loop is checked against it for point and bilinear sampling,
// with and without fog, under both address modes; the triangles are small
// and scattered, so many cover no pixel centre or only a few.
TEST_F(Device3DTest, FourPixelAndOnePixelLoopsAgree) {
  // All 256 texels differ: a row step of 257 times 15 is 3855, less than one column step of 4099,
  // and the largest value still fits 16 bits. One wrong texel therefore changes the picture.
  texture(16, 16, 1, k565, [](int, int x, int y) { return static_cast<uint16_t>(x * 4099 + y * 257); });
  platDevice3DSetState(dev, kPlatRsZEnable, 1);
  // Depth is cleared to 0 and larger values win, so overlapping triangles hide one another and the
  // depth surface takes part in the comparison.
  platDevice3DSetState(dev, kPlatRsZFunc, kPlatCmpGreaterEqual);
  platDevice3DSetState(dev, kPlatRsFogColour, 0x00307090);
  uint32_t seed = 7;
  auto rnd = [&](float lo, float hi) {
    // A small generator with a fixed seed, whose unsigned product may wrap. The value is taken
    // from bit 8 upwards, since the lowest bits of such a generator repeat after a short run.
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  std::vector<PlatTLVertex> tris;
  // 60 vertices make 20 large triangles. Coordinates from -4 to 20 reach past the 16 x 16 surface,
  // so spans are cut at its borders as well.
  for (int i = 0; i < 60; ++i) {
    float rhw = rnd(0.1f, 1.0f);
    uint32_t colour = 0xFF000000u | static_cast<uint32_t>(rnd(0, 16777215));
    const uint32_t fog = static_cast<uint32_t>(rnd(0, 255)) << 24;
    tris.push_back(tl(rnd(-4, 20), rnd(-4, 20), colour, rnd(-3, 3), rnd(-3, 3), rnd(0, 1), rhw, fog));
  }
  // Slivers and specks as distant geometry gives them.
  for (int i = 0; i < 120; ++i) {
    // Each of these 120 triangles is at most 1.5 pixels high. The first vertex has fog factor 128
    // and the other two 255, so fog varies even inside a speck.
    const float x = rnd(-1, 17), y = rnd(-1, 17), rhw = rnd(0.1f, 1.0f);
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(rnd(0, 16777215));
    tris.push_back(tl(x, y, colour, rnd(-3, 3), rnd(-3, 3), rnd(0, 1), rhw, 0x80000000u));
    tris.push_back(tl(x + rnd(-1.5f, 1.5f), y + rnd(0, 0.9f), colour, rnd(-3, 3), rnd(-3, 3), rnd(0, 1), rhw));
    tris.push_back(tl(x + rnd(-1.5f, 1.5f), y + rnd(0, 1.5f), colour, rnd(-3, 3), rnd(-3, 3), rnd(0, 1), rhw));
  }
  struct Case {
    uint32_t filter, fog, address;
  };
  const Case cases[] = {{kPlatFilterPoint, 0, kPlatAddressWrap},  {kPlatFilterPoint, 0, kPlatAddressClamp},
                        {kPlatFilterLinear, 0, kPlatAddressWrap}, {kPlatFilterLinear, 0, kPlatAddressClamp},
                        {kPlatFilterPoint, 1, kPlatAddressWrap},  {kPlatFilterLinear, 1, kPlatAddressClamp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " fog " << c.fog << " address " << c.address);
    platDevice3DSetStage(dev, 0, kPlatTssAddress, c.address);
    platDevice3DSetStage(dev, 0, kPlatTssMagFilter, c.filter);
    platDevice3DSetStage(dev, 0, kPlatTssMinFilter, c.filter);
    platDevice3DSetState(dev, kPlatRsFogEnable, c.fog);
    // Index 0 holds the run without blending and index 1 the run kept on the one-pixel loop. Both
    // draw the same vertex list under the same states.
    std::vector<uint16_t> pictures[2], depths[2];
    for (int single = 0; single < 2; ++single) {
      clear(0, 0);
      platDevice3DSetState(dev, kPlatRsAlphaBlend, static_cast<uint32_t>(single));
      platDevice3DSetState(dev, kPlatRsSrcBlend, kPlatBlendOne);
      platDevice3DSetState(dev, kPlatRsDestBlend, kPlatBlendZero);
      draw(kPlatTriangleList, tris);
      pictures[single] = all();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) depths[single].push_back(at(depth, x, y));
    }
    platDevice3DSetState(dev, kPlatRsAlphaBlend, 0);
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(depths[0], depths[1]);
    // Two empty pictures would agree too, so at least one pixel must have been drawn.
    EXPECT_NE(pictures[0], std::vector<uint16_t>(pictures[0].size(), 0)) << "something was drawn";
  }
}

TEST_F(Device3DTest, StatesReadBack) {
  platDevice3DSetState(dev, kPlatRsZFunc, kPlatCmpGreaterEqual);
  EXPECT_EQ(platDevice3DGetState(dev, kPlatRsZFunc), kPlatCmpGreaterEqual);
  EXPECT_EQ(platDevice3DGetState(dev, kPlatRsFillMode), kPlatFillSolid);
  // An unknown state number reads as 0, and so does a stage past the last one, such as 8 below.
  EXPECT_EQ(platDevice3DGetState(dev, 9999), 0u);
  // kPlatTssAddress is a shorthand that sets both axes, which then read back one by one.
  platDevice3DSetStage(dev, 2, kPlatTssAddress, kPlatAddressClamp);
  EXPECT_EQ(platDevice3DGetStage(dev, 2, kPlatTssAddressU), kPlatAddressClamp);
  EXPECT_EQ(platDevice3DGetStage(dev, 2, kPlatTssAddressV), kPlatAddressClamp);
  // Until it is set, a stage takes the coordinate set of its own number.
  EXPECT_EQ(platDevice3DGetStage(dev, 3, kPlatTssTexCoordIndex), 3u);
  EXPECT_EQ(platDevice3DGetStage(dev, 8, kPlatTssColourOp), 0u);
  PlatTexture* t = texture(2, 2, 2, k565, [](int, int, int) { return 0; });
  EXPECT_EQ(platDevice3DGetTexture(dev, 0), t);
  EXPECT_EQ(platTextureLevels(t), 2);
  platTextureRelease(t);
  // The only texture in the list has just been released, so emptying it keeps TearDown from doing
  // that again.
  textures.clear();
  EXPECT_EQ(platDevice3DGetTexture(dev, 0), nullptr);  // a released texture leaves its stages
  EXPECT_STREQ(platDevice3DDriverName(dev), "reference");
}

TEST_F(Device3DTest, TexturesMadeOnAnotherThreadWhileDrawing) {
  std::atomic<bool> done{false};
  std::vector<PlatTexture*> made;
  // The loader creates, fills and uploads 40 textures on the same device that the main thread
  // draws with. It sets none of them on a stage, so the drawing must not be affected.
  std::thread loader([&] {
    for (int i = 0; i < 40; ++i) {
      PlatTexture* t = platTextureCreate(dev, 16, 16, 5, k1555, 0);
      for (int l = 0; l < 5; ++l) {
        PlatLock lk;
        if (platTextureLock(t, l, &lk) != PlatStatus::Ok) continue;
        for (int k = 0; k < lk.width * lk.height; ++k) lk.pixels[k] = static_cast<uint16_t>(0x8000 | i);
        platTextureUnlock(t, l);
      }
      platTextureUpload(t);
      made.push_back(t);
    }
    done = true;
  });
  texture(4, 4, 1, k565, [](int, int, int) { return 0x07E0; });
  int frames = 0;
  // At least five draws are made even if the loader is done first; otherwise drawing goes on for
  // as long as the loader works.
  while (!done || frames < 5) {
    draw(kPlatTriangleFan, {tl(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0), tl(15.5f, -0.5f, 0xFFFFFFFF, 1, 0),
                            tl(15.5f, 15.5f, 0xFFFFFFFF, 1, 1), tl(-0.5f, 15.5f, 0xFFFFFFFF, 0, 1)});
    ++frames;
  }
  // The vector made is not locked. It may be read from here on because the loader has ended and
  // join orders its writes before these reads.
  loader.join();
  EXPECT_EQ(px(7, 7), 0x07E0);
  ASSERT_EQ(made.size(), 40u);
  platDevice3DSetTexture(dev, 0, made.back());
  draw(kPlatPointList, {tl(3, 3, 0xFFFFFFFF, 0.5f, 0.5f)});
  // 1-5-5-5 texel 0x8027: green 1 -> 8 -> 2 of 6 bits, blue 7 -> 57 -> 7.
  EXPECT_EQ(px(3, 3), (2 << 5) | 7);
  // These textures were made without the fixture's helper, so they are not in its list and have to
  // be released here, before TearDown releases the device.
  for (PlatTexture* t : made) platTextureRelease(t);
}

// A display with a w x h render surface, its depth surface and a device on them.
struct DeviceScreen {
  // The order matters as in the fixture: depth is attached before the device is made. There is no
  // destructor, so whoever uses this releases dev and closes d before asking scope.end().
  DeviceScreen(int w, int h) {
    d = platDisplayOpen(nullptr, 0, false);
    s = platSurfaceCreate(d, w, h, PlatPlacement::System, true);
    z = platSurfaceCreateDepth(d, w, h);
    platSurfaceAttachDepth(s, z);
    dev = platDevice3DCreate(d, s);
  }
  PlatDisplay* d = nullptr;
  PlatSurface *s = nullptr, *z = nullptr;
  PlatDevice3D* dev = nullptr;
};

#ifdef TROV_GOLDEN_DIR
// A larger picture through most of the device at once, against its golden image.
TEST(Device3DGolden, SceneMatchesItsGolden) {
  // Built only where TROV_GOLDEN_DIR is defined. The scene is layered by depth: the buffer starts
  // at 0 and larger values win, so the layers go from 0.1 at the back to 0.99 in front.
  constexpr int w = 64, h = 48;
  PlatformScope scope;
  DeviceScreen screen(w, h);
  PlatDisplay* d = screen.d;
  PlatSurface *s = screen.s, *z = screen.z;
  PlatDevice3D* dev = screen.dev;
  ASSERT_NE(dev, nullptr);
  platSurfaceFill(s, nullptr, rgb565(0, 0, 64));
  platSurfaceFillDepth(z, nullptr, 0);
  auto set = [&](uint32_t st, uint32_t v) { platDevice3DSetState(dev, st, v); };
  auto stage = [&](int i, uint32_t st, uint32_t v) { platDevice3DSetStage(dev, i, st, v); };
  // As with the fixture's helper, a refused draw fails the test but does not stop it; the picture
  // is still compared at the end.
  auto drawTL = [&](uint32_t p, std::vector<PlatTLVertex> v) {
    ASSERT_EQ(platDevice3DDraw(dev, p, PlatVertexKind::TL, v.data(), static_cast<int>(v.size())), PlatStatus::Ok);
  };
  // The pitch is in bytes and pixels are 16 bits wide, hence the division by 2.
  auto makeTexture = [&](int side, int levels, const PlatPixelFormat& f, auto texel) {
    PlatTexture* t = platTextureCreate(dev, side, side, levels, f, 0);
    for (int l = 0; l < levels; ++l) {
      PlatLock lk;
      platTextureLock(t, l, &lk);
      for (int y = 0; y < lk.height; ++y)
        for (int x = 0; x < lk.width; ++x) lk.pixels[y * lk.pitch / 2 + x] = texel(l, x, y);
      platTextureUnlock(t, l);
    }
    platTextureUpload(t);
    return t;
  };
  PlatTexture* checker = makeTexture(16, 5, k565, [](int l, int x, int y) {
    // Odd texels take a tint that depends on the level, so the floor shows in colour which mip
    // levels were used where.
    const uint16_t tint[5] = {0xFFFF, 0xFFE0, 0x07FF, 0xF81F, 0x7BEF};
    return ((x ^ y) & 1) ? tint[l] : static_cast<uint16_t>(0x0000);
  });
  PlatTexture* glow = makeTexture(4, 1, k4444, [](int, int x, int y) {
    // Alpha grows along the diagonal from 0 to (3 + 3) x 2 = 12, within its four bits; the colour
    // below it is constant.
    return static_cast<uint16_t>(((x + y) * 2) << 12 | 0x0FA4);
  });
  ASSERT_EQ(platDevice3DBeginScene(dev), PlatStatus::Ok);
  set(kPlatRsCullMode, kPlatCullNone);
  set(kPlatRsZFunc, kPlatCmpGreaterEqual);
  stage(0, kPlatTssColourArg2, kPlatArgDiffuse);
  stage(0, kPlatTssAlphaOp, kPlatOpModulate);
  stage(0, kPlatTssAlphaArg2, kPlatArgDiffuse);
  // Behind everything: a Gouraud fan.
  drawTL(kPlatTriangleFan, {tl(32, 24, 0xFF806040, 0, 0, 0.1f), tl(-1, -1, 0xFF2040C0, 0, 0, 0.1f),
                            tl(65, -1, 0xFFC02040, 0, 0, 0.1f), tl(65, 49, 0xFF20C040, 0, 0, 0.1f),
                            tl(-1, 49, 0xFFC0C020, 0, 0, 0.1f), tl(-1, -1, 0xFF2040C0, 0, 0, 0.1f)});
  // A receding floor with a trilinear mip-mapped checker.
  platDevice3DSetTexture(dev, 0, checker);
  stage(0, kPlatTssMinFilter, kPlatFilterLinear);
  stage(0, kPlatTssMagFilter, kPlatFilterLinear);
  stage(0, kPlatTssMipFilter, kPlatMipLinear);
  // rhw rises from 0.2 at the top edge to 1 at the bottom, so the top is five times as far away.
  // The texture repeats eight times each way, which needs the wrap mode still in force here.
  drawTL(kPlatTriangleFan, {tl(2, 26, 0xFFFFFFFF, 0, 0, 0.3f, 0.2f), tl(62, 26, 0xFFFFFFFF, 8, 0, 0.3f, 0.2f),
                            tl(62, 47, 0xFFFFFFFF, 8, 8, 0.6f, 1.0f), tl(2, 47, 0xFFFFFFFF, 0, 8, 0.6f, 1.0f)});
  // Bilinear, clamped and fogged towards orange.
  stage(0, kPlatTssMipFilter, kPlatMipNone);
  stage(0, kPlatTssAddress, kPlatAddressClamp);
  set(kPlatRsFogEnable, 1);
  set(kPlatRsFogColour, 0x00FF8000);
  // Coordinates run from -0.2 to 1.2, so a clamped border shows around the texture. The four
  // corners have different fog factors: 255, 64, 0 and 192.
  drawTL(kPlatTriangleFan, {tl(4, 3, 0xFFFFFFFF, -0.2f, -0.2f, 0.5f, 1, 0xFF000000),
                            tl(24, 3, 0xFFFFFFFF, 1.2f, -0.2f, 0.5f, 1, 0x40000000),
                            tl(24, 20, 0xFFFFFFFF, 1.2f, 1.2f, 0.5f, 1, 0x00000000),
                            tl(4, 20, 0xFFFFFFFF, -0.2f, 1.2f, 0.5f, 1, 0xC0000000)});
  set(kPlatRsFogEnable, 0);
  // Additive glow and a multiplying quad over the floor, depth writes off.
  set(kPlatRsAlphaBlend, 1);
  set(kPlatRsZWrite, 0);
  platDevice3DSetTexture(dev, 0, glow);
  // The glow's coordinates go up to 3, so it needs wrapping again after the clamped quad.
  stage(0, kPlatTssAddress, kPlatAddressWrap);
  set(kPlatRsSrcBlend, kPlatBlendSrcAlpha);
  set(kPlatRsDestBlend, kPlatBlendOne);
  drawTL(kPlatTriangleList, {tl(20, 10, 0xC0FFFFFF, 0, 0, 0.7f), tl(44, 14, 0x80FFFFFF, 3, 0, 0.7f),
                             tl(30, 40, 0xFFFFFFFF, 1, 3, 0.7f)});
  // Without a texture the vertex colours alone multiply the screen, as Zero and SrcColour drop the
  // source term.
  platDevice3DSetTexture(dev, 0, nullptr);
  set(kPlatRsSrcBlend, kPlatBlendZero);
  set(kPlatRsDestBlend, kPlatBlendSrcColour);
  drawTL(kPlatTriangleStrip, {tl(40, 28, 0xFF8080FF, 0, 0, 0.8f), tl(60, 28, 0xFFFF8080, 0, 0, 0.8f),
                              tl(40, 44, 0xFF80FF80, 0, 0, 0.8f), tl(60, 44, 0xFFFFFFFF, 0, 0, 0.8f)});
  set(kPlatRsAlphaBlend, 0);
  set(kPlatRsZWrite, 1);
  // Two textures over two coordinate sets.
  platDevice3DSetTexture(dev, 0, checker);
  platDevice3DSetTexture(dev, 1, glow);
  stage(1, kPlatTssColourOp, kPlatOpModulate);
  stage(1, kPlatTssColourArg1, kPlatArgTexture);
  stage(1, kPlatTssColourArg2, kPlatArgCurrent);
  stage(1, kPlatTssAlphaOp, kPlatOpSelectArg2);
  stage(1, kPlatTssTexCoordIndex, 1);
  // The first coordinate pair runs from 0 to 2 for the checker on stage 0, the second from 0 to 1
  // for the glow on stage 1.
  PlatTLVertex2 two[4] = {{44, 2, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0, 0, 0},
                          {62, 2, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 2, 0, 1, 0},
                          {62, 20, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 2, 2, 1, 1},
                          {44, 20, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 2, 0, 1}};
  ASSERT_EQ(platDevice3DDraw(dev, kPlatTriangleFan, PlatVertexKind::TL2, two, 4), PlatStatus::Ok);
  // Stage 1 is switched off and both textures are removed, so the remaining draws show plain
  // vertex colours.
  stage(1, kPlatTssColourOp, kPlatOpDisable);
  platDevice3DSetTexture(dev, 0, nullptr);
  platDevice3DSetTexture(dev, 1, nullptr);
  // A dithered Gouraud strip, a wireframe fan, a line strip and points in front.
  set(kPlatRsDither, 1);
  drawTL(kPlatTriangleStrip, {tl(0, 21, 0xFF000000, 0, 0, 0.95f), tl(0, 25, 0xFF000000, 0, 0, 0.95f),
                              tl(64, 21, 0xFFFFFFFF, 0, 0, 0.95f), tl(64, 25, 0xFFFFFFFF, 0, 0, 0.95f)});
  set(kPlatRsDither, 0);
  set(kPlatRsFillMode, kPlatFillWireframe);
  drawTL(kPlatTriangleFan, {tl(12, 34, 0xFFFFFF00, 0, 0, 0.97f), tl(4, 28, 0xFFFFFF00, 0, 0, 0.97f),
                            tl(20, 28, 0xFFFF0000, 0, 0, 0.97f), tl(22, 42, 0xFF00FF00, 0, 0, 0.97f),
                            tl(6, 44, 0xFF0000FF, 0, 0, 0.97f)});
  set(kPlatRsFillMode, kPlatFillSolid);
  drawTL(kPlatLineStrip, {tl(26, 46, 0xFFFFFFFF, 0, 0, 0.99f), tl(34, 30, 0xFFFF00FF, 0, 0, 0.99f),
                          tl(38, 46, 0xFF00FFFF, 0, 0, 0.99f)});
  // The second point rounds to (62, 47). The third lies exactly between pixels at 31.5, 23.5, so
  // the golden image also fixes which way a tie goes.
  drawTL(kPlatPointList, {tl(1, 1, 0xFFFFFFFF, 0, 0, 0.99f), tl(62.4f, 46.6f, 0xFFFF0000, 0, 0, 0.99f),
                          tl(31.5f, 23.5f, 0xFF00FF00, 0, 0, 0.99f)});
  ASSERT_EQ(platDevice3DEndScene(dev), PlatStatus::Ok);

  // Rows are copied without the padding that the pitch may contain, so the vector is exactly 64 x
  // 48 values.
  std::vector<uint16_t> px;
  PlatLock lk;
  ASSERT_EQ(platSurfaceLock(s, &lk), PlatStatus::Ok);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(lk.pixels[y * lk.pitch / 2 + x]);
  platSurfaceUnlock(s);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_GOLDEN_DIR) + "/scene.trg", px, w, h), 0);
  platTextureRelease(checker);
  platTextureRelease(glow);
  platDevice3DRelease(dev);
  platDisplayClose(d);
  EXPECT_EQ(scope.end(), 0);
}
#endif

// A device other than the reference one is asked for: one line says so and
// the reference device draws.
TEST(Device3DChoice, UnknownDeviceFallsBackToReference) {
  PlatformScope scope;
  PlatDisplay* d = platDisplayOpen(nullptr, 0, false);
  PlatSurface* s = platSurfaceCreate(d, 4, 4, PlatPlacement::System, true);
  // The same call succeeds further down once a depth surface is attached, so that was the reason
  // for the null.
  EXPECT_EQ(platDevice3DCreate(d, s), nullptr);  // no depth surface
  platSurfaceAttachDepth(s, platSurfaceCreateDepth(d, 4, 4));
  setenv("TROV_DEVICE3D", "gl", 1);
  testing::internal::CaptureStderr();
  PlatDevice3D* a = platDevice3DCreate(d, s);
  // A second device is made while the variable is still set: the message must appear once for
  // both, not once for each.
  PlatDevice3D* b = platDevice3DCreate(d, s);
  std::string err = testing::internal::GetCapturedStderr();
  // Removed before the first assertion that could leave the test, so later tests do not inherit
  // the setting.
  unsetenv("TROV_DEVICE3D");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("\"gl\""), std::string::npos) << err;
  EXPECT_STREQ(platDevice3DDriverName(a), "reference");
  platDevice3DRelease(a);
  platDevice3DRelease(b);
  platDisplayClose(d);
  EXPECT_EQ(scope.end(), 0);
}

// The processor's 8-lane loops, span by span and over a triangle's rows with
// masked lanes, against the 4-lane ones: a screen of triangles of every
// width (spans of 1 to some 90 pixels, so that groups end anywhere), drawn
// twice over itself, must come out the same pixel for pixel in every opaque
// pipeline and depth compare. Without such a processor the runs take the
// same loops and agree trivially.
struct WideCase {
  const char* name;
  bool textured, bilinear, fog, gouraud, format555;
  uint32_t zFunc;
  bool zWrite;
  // Off in just two cases, so the others need not mention it.
  bool zEnable = true;
};

// kFour turns both vector options off, kEight turns on the wide one, and kMasked turns on the wide
// and the masked one.
enum class Loops { kFour, kEight, kMasked };

// Draws one case with the chosen loops and returns the colour surface followed by the depth
// surface, 2 x 160 x 96 = 30720 values. Without a device the result is empty, which the size check
// of the caller catches.
std::vector<uint16_t> drawGrid(const WideCase& k, Loops loops) {
  constexpr int w = 160, h = 96;
  PlatTestOptions o;
  o.deviceWideVectors = loops != Loops::kFour;
  o.deviceMaskedVectors = loops == Loops::kMasked;
  // The options go to the scope before a display or device exists. The scope lives for one call,
  // so the next run starts with options of its own.
  PlatformScope scope(o);
  DeviceScreen screen(w, h);
  PlatDisplay* d = screen.d;
  PlatSurface *s = screen.s, *z = screen.z;
  PlatDevice3D* dev = screen.dev;
  EXPECT_NE(dev, nullptr);
  if (!dev) return {};
  PlatTexture* tex = platTextureCreate(dev, 32, 32, 1, k.format555 ? k555 : k565, 0);
  PlatLock lk;
  platTextureLock(tex, 0, &lk);
  // The seed is fixed, so the runs to be compared sample the same texture.
  uint32_t seed = 99;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      seed = seed * 1103515245u + 12345u;
      lk.pixels[y * lk.pitch / 2 + x] = static_cast<uint16_t>(seed >> 16);
    }
  platTextureUnlock(tex, 0);
  platTextureUpload(tex);
  // The caller counts pixels that differ from 0x1234 as drawn. Depth starts in the middle, so the
  // triangles have parts on either side of it.
  platSurfaceFill(s, nullptr, 0x1234);
  platSurfaceFillDepth(z, nullptr, 0x8000);
  platDevice3DBeginScene(dev);
  platDevice3DSetState(dev, kPlatRsCullMode, kPlatCullNone);
  platDevice3DSetState(dev, kPlatRsZEnable, k.zEnable ? 1 : 0);
  platDevice3DSetState(dev, kPlatRsZFunc, k.zFunc);
  platDevice3DSetState(dev, kPlatRsZWrite, k.zWrite ? 1 : 0);
  platDevice3DSetState(dev, kPlatRsShadeMode, k.gouraud ? kPlatShadeGouraud : kPlatShadeFlat);
  platDevice3DSetStage(dev, 0, kPlatTssColourArg2, kPlatArgDiffuse);
  // An untextured case leaves stage 0 empty; the texture is still made and released, which keeps
  // the steps the same for all cases.
  if (k.textured) platDevice3DSetTexture(dev, 0, tex);
  const uint32_t filter = k.bilinear ? kPlatFilterLinear : kPlatFilterPoint;
  platDevice3DSetStage(dev, 0, kPlatTssMagFilter, filter);
  platDevice3DSetStage(dev, 0, kPlatTssMinFilter, filter);
  platDevice3DSetState(dev, kPlatRsFogEnable, k.fog ? 1 : 0);
  platDevice3DSetState(dev, kPlatRsFogColour, 0x00604830);
  // Columns of triangles 1 to 17 pixels wide at the top, widening downwards;
  // depth and rhw vary so that both passes meet every compare's cases.
  std::vector<PlatTLVertex> v;
  // The fraction keeps the column edges off the pixel centres at the start. The number of columns
  // follows from the widths, as the loop ends when x passes the right border.
  float x = 0.3f;
  for (int i = 0; x < w; ++i) {
    const float cw = 1.0f + static_cast<float>(i % 17);
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(i * 37 % 256) << 16 | 0x8000 | static_cast<uint32_t>(i * 11 % 256);
    const uint32_t fog = static_cast<uint32_t>(i * 29 % 256) << 24;
    const float z0 = 0.2f + 0.03f * static_cast<float>(i % 19), rhw = 0.5f + 0.04f * static_cast<float>(i % 13);
    // Four vertices make a column: top left, top right, bottom left, bottom right. The XORs give
    // three corners colours or fog factors unlike the first, so Gouraud and fog change along the
    // spans.
    v.push_back(PlatTLVertex{x, -0.5f, z0, rhw, c, fog, 0.1f * i, 0.0f});
    v.push_back(PlatTLVertex{x + cw, -0.5f, z0 + 0.1f, rhw * 1.5f, c ^ 0x00F0F0F0u, 0xFF000000u, 0.1f * i + 0.7f, 0.1f});
    // The bottom edge goes from 40 pixels left of the column's middle to 37 right of it.
    // Neighbouring columns therefore overlap heavily and the depth compare has work to do.
    v.push_back(PlatTLVertex{x + cw * 0.5f - 40.0f, h + 0.5f, 0.9f - z0 * 0.5f, rhw * 0.7f, c ^ 0x000F0F0Fu, fog ^ 0x80000000u,
                             0.1f * i + 0.2f, 2.3f});
    v.push_back(PlatTLVertex{x + cw * 0.5f + 37.0f, h + 0.5f, 0.9f - z0 * 0.5f, rhw * 0.7f, c, fog, 0.1f * i + 1.2f, 2.1f});
    // A step of nine tenths of the width lets each column overlap the next a little, so no gap
    // opens at the top.
    x += cw * 0.9f;
  }
  std::vector<PlatTLVertex> tris;
  // Two triangles a column, (0, 1, 3) and (0, 3, 2). Both begin with the top left vertex, so a
  // flat column has one colour.
  for (size_t i = 0; i + 3 < v.size(); i += 4)
    for (size_t j : {i, i + 1, i + 3, i, i + 3, i + 2}) tris.push_back(v[j]);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(platDevice3DDraw(dev, kPlatTriangleList, PlatVertexKind::TL, tris.data(), static_cast<int>(tris.size())),
              PlatStatus::Ok);
    // Turns the depth order round: 0.2 becomes 0.84 and 0.8 becomes 0.36, which stays within 0 to
    // 1. Fragments that were behind in the first pass can now lie in front.
    for (PlatTLVertex& t : tris) t.z = 1.0f - t.z * 0.8f;  // the second pass crosses the first
  }
  platDevice3DEndScene(dev);
  std::vector<uint16_t> out;
  // Colour must come first, because the caller counts drawn pixels in the first half of the
  // result.
  for (PlatSurface* from : {s, z}) {
    PlatLock l;
    EXPECT_EQ(platSurfaceLock(from, &l), PlatStatus::Ok);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx)
        out.push_back(reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(l.pixels) + y * l.pitch)[xx]);
    platSurfaceUnlock(from);
  }
  platTextureRelease(tex);
  platDevice3DRelease(dev);
  platDisplayClose(d);
  EXPECT_EQ(scope.end(), 0);
  return out;
}

TEST(Device3DWideLoops, SamePixelsAsTheFourPixelLoops) {
  // The flags stand in the order of WideCase: textured, bilinear, fog, gouraud, 555 format, then
  // the depth compare, the write switch and the depth test.
  const WideCase cases[] = {
      {"flat colour", false, false, false, false, false, kPlatCmpGreaterEqual, true},
      {"gouraud", false, false, false, true, false, kPlatCmpLessEqual, true},
      {"point sampled", true, false, false, true, false, kPlatCmpGreaterEqual, true},
      {"point sampled 555", true, false, false, true, true, kPlatCmpLess, true},
      {"bilinear fog", true, true, true, true, false, kPlatCmpGreater, true},
      {"no depth write", true, false, true, true, false, kPlatCmpLessEqual, false},
      {"not equal", true, true, false, false, false, kPlatCmpNotEqual, true},
      {"always", true, false, false, true, false, kPlatCmpAlways, true},
      {"no depth test", true, false, true, true, false, kPlatCmpAlways, false, false},
      {"flat no depth test", false, false, false, false, true, kPlatCmpAlways, false, false},
  };
  for (const WideCase& k : cases) {
    // The four-lane picture is drawn once a case and serves as the reference for both kinds of
    // 8-lane loops.
    const std::vector<uint16_t> narrow = drawGrid(k, Loops::kFour);
    for (Loops loops : {Loops::kEight, Loops::kMasked}) {
      const char* which = loops == Loops::kEight ? "8 lanes" : "masked 8 lanes";
      const std::vector<uint16_t> wide = drawGrid(k, loops);
      // Stops here on unequal sizes, since the loop below indexes both vectors with the same i.
      ASSERT_EQ(wide.size(), narrow.size()) << k.name << ", " << which;
      size_t differing = 0, changed = 0;
      for (size_t i = 0; i < wide.size(); ++i) {
        differing += wide[i] != narrow[i];
        // Only the first half, the colour surface, is counted against the fill value; the second
        // half holds depths.
        changed += i < wide.size() / 2 && wide[i] != 0x1234;
      }
      EXPECT_EQ(differing, 0u) << k.name << ", " << which;
      // A quarter of all values is half of the colour pixels, 7680 of 15360. Without this check
      // two runs that drew nothing would pass as equal.
      EXPECT_GT(changed, wide.size() / 4) << k.name << ", " << which << ": the grid covers the screen";
    }
  }
}

}  // namespace
