// The rasterisers on small targets: the fill rule, occlusion through the
// span buffer, perspective texturing against a reference, filler choice,
// keyed and translucent textures, fog, and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "rndr_fixture.h"

using namespace rndrtest;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Adds pixel sets to the shared target, so that coverage can be compared exactly and without
// regard to order. A pixel counts as covered when it is not zero, which means that tests using
// covered() have to draw non-zero colours on a target cleared to zero.
class Raster : public Target {
 public:
  Pixels covered() {
    Pixels p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != 0) p.insert({x, y});
    return p;
  }
  // The pixels qRndrFlatFill covers, on a cleared target.
  Pixels fillPixels(const std::vector<QVec3>& v) {
    // Only the pixels are cleared, not the span buffer: the fan tests fill the same area again and
    // again and expect full coverage each time.
    clear();
    qRndrFlatFill(v.data(), static_cast<int32_t>(v.size()), 0xFFFF);
    return covered();
  }
  static Pixels rect(int x0, int y0, int x1, int y1) {  // inclusive
    Pixels p;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
  }
};

// ---- fill rule ---------------------------------------------------------------------

TEST_F(Raster, LinesAndColumnsFollowTheTopLeftRule) {
  const struct {
    float left, top, right, bottom;
    Pixels expected;
  } cases[] = {
      {1, 2.5f, 9, 5.5f, rect(1, 2, 8, 4)},  // a bottom on a line centre excludes that line
      {1, 2.5f, 9, 5.51f, rect(1, 2, 8, 5)},
      {3.5f, 0, 7.5f, 2, rect(3, 0, 6, 1)},  // a left boundary on a centre includes it, a right one not
      {3.49f, 0, 7.51f, 1, rect(3, 0, 7, 0)},
      {2, 2, 2.4f, 8, Pixels{}},  // no pixel centre inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.right << "," << c.bottom);
    // Counter-clockwise on the screen: the vertices after the top one run down the left side.
    EXPECT_EQ(fillPixels({{c.left, c.top, 1}, {c.left, c.bottom, 1}, {c.right, c.bottom, 1}, {c.right, c.top, 1}}),
              c.expected);
  }
}

TEST_F(Raster, WindingPicksWhichSideIsLeft) {
  const std::vector<QVec3> ccw = {{1, 1, 1}, {1, 5, 1}, {5, 5, 1}, {5, 1, 1}};
  const std::vector<QVec3> cw = {{1, 1, 1}, {5, 1, 1}, {5, 5, 1}, {1, 5, 1}};
  EXPECT_EQ(fillPixels(ccw), rect(1, 1, 4, 4));
  EXPECT_EQ(fillPixels(cw), Pixels{});
  // The flag swaps which vertex order is drawn; the other order covers nothing, as if seen from
  // behind.
  qRndrWinding = 0;
  EXPECT_EQ(fillPixels(cw), rect(1, 1, 4, 4));
  EXPECT_EQ(fillPixels(ccw), Pixels{});
}

// Whole polygon against its fan of triangles: the triangles must cover the
// same pixels, each exactly once.
void expectFanTilesPolygon(Raster* t, const std::vector<QVec3>& poly) {
  const Pixels whole = t->fillPixels(poly);
  Pixels seen;
  // Written as i + 2 < size because the size is unsigned: size - 2 would wrap for fewer than two
  // vertices.
  for (size_t i = 0; i + 2 < poly.size(); ++i) {
    const Pixels tri = t->fillPixels({poly[0], poly[i + 1], poly[i + 2]});
    // A failed insert means that an earlier triangle has already drawn the pixel. Gaps, and pixels
    // outside the polygon, show up in the comparison after the loop.
    for (const auto& p : tri) EXPECT_TRUE(seen.insert(p).second) << "pixel " << p.first << "," << p.second << " twice";
  }
  EXPECT_EQ(seen, whole);
}

TEST_F(Raster, SharedEdgesAreDrawnOnceWithoutGaps) {
  // Vertices on line centres and pixel centres included.
  expectFanTilesPolygon(this, {{1.3f, 0.7f, 1}, {0.6f, 9.1f, 1}, {7.5f, 14.5f, 1}, {14.2f, 8.9f, 1}, {9.5f, 2.5f, 1}});
  expectFanTilesPolygon(this, {{2, 2.5f, 1}, {2, 12.5f, 1}, {12.5f, 12.5f, 1}, {12.5f, 2.5f, 1}});
  expectFanTilesPolygon(this, {{8, 0.5f, 1}, {0.5f, 8, 1}, {8, 15.5f, 1}, {15.5f, 8, 1}});
}

// No turn against the others (straight runs and repeated vertices allowed).
bool convex(const std::vector<QVec3>& p) {
  int sign = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const QVec3 &a = p[i], &b = p[(i + 1) % n], &c = p[(i + 2) % n];
    // The cross product of two successive edges gives the direction of the turn. Straight runs and
    // repeated points give zero, which neither sets the sign nor rejects the polygon.
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (s && sign && s != sign) return false;
    if (s) sign = s;
  }
  return true;
}

TEST_F(Raster, RandomConvexPolygonsTileWithTheirFans) {
  // The fixed seed repeats the same polygons on every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  for (int round = 0; round < 300; ++round) {
    const int n = 3 + static_cast<int>(u01(rng) * 7);
    // The centre lies in 4..12 and the radius in 2..8, so vertices can fall as far out as -4 or
    // 20; they are clamped to the target below.
    const float cx = 4 + u01(rng) * 8, cy = 4 + u01(rng) * 8, r = 2 + u01(rng) * 6;
    std::vector<float> angles(n);
    for (float& a : angles) a = u01(rng) * 6.2831853f;
    // With y growing downwards, falling angles run counter-clockwise on the screen. In the other
    // order both the polygon and its fan would be empty, and the test would pass without checking
    // anything.
    std::sort(angles.begin(), angles.end(), std::greater<float>());  // the left side follows the top vertex
    std::vector<QVec3> poly;
    for (float a : angles) {
      float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
      if (round % 3 == 0) {  // snap to half pixels: vertices on centres and edges
        x = std::round(x * 2) / 2;
        y = std::round(y * 2) / 2;
      }
      poly.push_back({std::clamp(x, 0.0f, 16.0f), std::clamp(y, 0.0f, 16.0f), 1});
    }
    if (!convex(poly)) continue;  // snapping can dent it
    std::ostringstream desc;
    // Nine digits are enough to reproduce a float exactly, so a failing polygon can be copied from
    // the message.
    desc.precision(9);
    for (const QVec3& v : poly) desc << "(" << v.x << ", " << v.y << ") ";
    SCOPED_TRACE(desc.str());
    expectFanTilesPolygon(this, poly);
    if (HasFailure()) break;
  }
}

TEST_F(Raster, APolygonBeyondTheTargetStaysInsideIt) {
  EXPECT_EQ(fillPixels({{-20, -20, 1}, {-20, 40, 1}, {40, 40, 1}, {40, -20, 1}}), rect(0, 0, 15, 15));
}

TEST_F(Raster, PolygonsOfMoreThanSixtyFourVerticesAreRefused) {
  auto circle = [](int n) {
    std::vector<QVec3> v;
    for (int i = 0; i < n; ++i) {
      // The angle runs backwards from the top vertex (8, 1), so the left side comes first and the
      // winding is the one that gets drawn. Otherwise an empty result would prove nothing about
      // the vertex limit.
      const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      v.push_back({8 + 7 * std::sin(a), 8 - 7 * std::cos(a), 1});
    }
    return v;
  };
  EXPECT_FALSE(fillPixels(circle(64)).empty());
  EXPECT_TRUE(fillPixels(circle(65)).empty());
  const auto big = circle(200);
  const auto plane = flatPlane(1);
  clear();
  qRndrFlatPoly(big.data(), plane.data(), 200, 0xFFFF);
  EXPECT_TRUE(covered().empty());
}

// ---- occlusion ------------------------------------------------------------------------

TEST_F(Raster, TheNearPolygonHidesTheFarOneInEitherOrder) {
  const std::vector<QVec3> far = {{2, 2, 0}, {2, 10, 0}, {10, 10, 0}, {10, 2, 0}};
  const std::vector<QVec3> near = {{6, 6, 0}, {6, 14, 0}, {14, 14, 0}, {14, 6, 0}};
  // The depth comes from these planes and not from the vertices, whose z is 0 throughout. The
  // larger value is the nearer one.
  const auto farPlane = flatPlane(1.0f), nearPlane = flatPlane(2.0f);
  std::vector<uint16_t> first;
  for (int order = 0; order < 2; ++order) {
    clear();
    // Without the reset the second round would be tested against the spans of the first, and the
    // drawing order would no longer matter.
    qRndrHseReset();
    if (order == 0) {
      qRndrFlatPoly(far.data(), farPlane.data(), 4, 0x1111);
      qRndrFlatPoly(near.data(), nearPlane.data(), 4, 0x2222);
    } else {
      qRndrFlatPoly(near.data(), nearPlane.data(), 4, 0x2222);
      qRndrFlatPoly(far.data(), farPlane.data(), 4, 0x1111);
    }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inNear = x >= 6 && y >= 6 && x < 14 && y < 14, inFar = x >= 2 && y >= 2 && x < 10 && y < 10;
        EXPECT_EQ(at(x, y), inNear ? 0x2222 : inFar ? 0x1111 : 0) << order << ": " << x << "," << y;
      }
  }
}

TEST_F(Raster, ClipPolygonsMaskTheFrame) {
  qRndrHseAddClipRect(4, 4, 8, 8, 0, 100.0f);
  // Held polygons enter the lines at a reset, so this has to come between adding the rectangle and
  // drawing.
  qRndrHseReset();
  const std::vector<QVec3> all = {{0, 0, 0}, {0, 16, 0}, {16, 16, 0}, {16, 0, 0}};
  const auto plane = flatPlane(1.0f);
  qRndrFlatPoly(all.data(), plane.data(), 4, 0xFFFF);
  qRndrHseClearClipPolys();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(at(x, y), x >= 4 && x < 8 && y >= 4 && y < 8 ? 0 : 0xFFFF);
}

TEST_F(Raster, DepthScaleAppliesToTheSpanStepToo) {
  qRndrDepthScale = 2.0f;
  qRndrDepthOffset = 0.5f;
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 2, 0}, {16, 2, 0}, {16, 0, 0}};
  // Three points of x, y and depth define the plane. Depth rises by 1.6 over 16 pixels, 0.1 a
  // pixel.
  const std::vector<QVec3> plane = {{0, 0, 1.0f}, {16, 0, 2.6f}, {0, 2, 1.0f}};
  qRndrFlatPoly(quad.data(), plane.data(), 4, 0xFFFF);
  const QHseSpan* s = qRndrHseLine(0);
  ASSERT_NE(s, nullptr);
  // Depth is taken at the pixel centre: 1.0 + 0.5 * 0.1 = 1.05, scaled by 2 and offset by 0.5 to
  // 2.6.
  EXPECT_NEAR(s->z0, (1.0f + 0.5f * 0.1f) * 2 + 0.5f, 1e-5f);
  // The step is scaled, 0.1 * 2, but the offset does not enter it. Were the step left unscaled, z1
  // would drift away from the plane along the span.
  EXPECT_NEAR(s->dz, 0.2f, 1e-6f);
  EXPECT_NEAR(s->z1, s->z0 + 15 * s->dz, 1e-5f);
}

// ---- flat blends and fog ----------------------------------------------------------------

TEST_F(Raster, FlatAlphaBlendsOverWhatIsThereInBothFormats) {
  for (bool is555 : {false, true}) {
    SCOPED_TRACE(is555);
    // The fixture has already opened a target, so it is taken down before one in the wanted format
    // is opened.
    TearDown();
    open(16, 16, is555);
    clear(is555 ? 0x001F : 0x001F);
    const std::vector<QVec3> quad = {{0, 0, 0}, {0, 2, 0}, {4, 2, 0}, {4, 0, 0}};
    const auto plane = flatPlane(1.0f);
    const uint16_t red = is555 ? 0x7C00 : 0xF800;
    qRndrFlatAlphaPoly(quad.data(), plane.data(), 4, 128, red);
    // About half of red's 31 is 15 and about half of blue's 31 stays as 15. In 555 that is 15 <<
    // 10 | 15 = 0x3C0F, in 565 it is 15 << 11 | 15 = 0x780F.
    const uint16_t expected = is555 ? static_cast<uint16_t>(0x3C00 | 15) : static_cast<uint16_t>(0x780F);
    EXPECT_EQ(at(0, 0), expected);
    EXPECT_EQ(at(3, 1), expected);
    EXPECT_EQ(at(4, 0), 0x001F);
    EXPECT_EQ(lineSpans(0).size(), 0u) << "blended polygons are not recorded";
  }
}

TEST_F(Raster, FlatFogTriangleLevels) {
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrSelectFogShade();
  const std::vector<QVec3> tri = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}};
  const auto plane = flatPlane(1.0f);
  // One fog value is used for all three corners. 4 is still too little to change black, and 300,
  // beyond the byte range, gives nearly full fog and does not wrap round.
  const struct {
    float fog;
    uint16_t expected;  // black polygon
  } cases[] = {
      {0, 0}, {4, 0}, {128, static_cast<uint16_t>(14 << 11 | 29 << 5 | 14)}, {300, static_cast<uint16_t>(30 << 11 | 61 << 5 | 30)}};
  for (const auto& c : cases) {
    clear(0x1234);
    // At equal depth the span already recorded wins, so a triangle left from the case before could
    // hide this one.
    qRndrHseReset();
    const float fog[3] = {c.fog, c.fog, c.fog};
    qRndrFlatFogTriangle(tri.data(), plane.data(), fog, 3, 0x0000, 0);
    EXPECT_EQ(at(1, 1), c.expected) << c.fog;
    // This pixel lies beyond the slanted edge and must keep the background.
    EXPECT_EQ(at(15, 15), 0x1234);
  }
  // Fog growing to the right: unchanged at the left edge, more fog further on.
  clear();
  qRndrHseReset();
  // The values follow the order of the corners, so 255 belongs to (16, 0) and the fog grows along
  // x.
  const float ramp[3] = {0, 0, 255};
  qRndrFlatFogTriangle(tri.data(), plane.data(), ramp, 3, 0x0000, 0);
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_LT(at(4, 0) & 0x1F, at(12, 0) & 0x1F);
}

// ---- textures ---------------------------------------------------------------------------

TEST_F(Raster, TexelsMapOneToOneOntoAFlatSquare) {
  for (bool is555 : {false, true}) {
    SCOPED_TRACE(is555);
    TearDown();
    open(16, 16, is555);
    TestTexture t(8, 8);
    t.numbered();
    const std::vector<QVec3> quad = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
    const std::vector<QVec3> plane = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
    // One u, v pair for each point of the plane. 1.0 is the full texture, so 8 texels fall on 8
    // pixels and pixel (x, y) must show texel (x, y).
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    qRndrTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, -1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(at(x, y), t.texel(x, y)) << x << "," << y;
    EXPECT_EQ(at(8, 0), 0);
    EXPECT_EQ(at(0, 8), 0);
  }
}

TEST_F(Raster, PerspectiveMatchesTheExactMappingAtSubSpanEnds) {
  TearDown();
  open(64, 4);
  // Adaptive correction is switched off so that the fixed sub-span length of 8 applies, which the
  // node check on x % 8 relies on.
  qRndrSetAdaptiveCorrection(0, 0, 0.0f);
  qRndrSetSubdivision(8);
  TestTexture t(64, 64);
  t.numbered();
  // w falls from 1 at the left to 0.5 at the right; u runs 0..1 across.
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 4, 0}, {64, 4, 0}, {64, 0, 0}};
  const std::vector<QVec3> plane = {{0, 0, 1.0f}, {64, 0, 0.5f}, {0, 4, 1.0f}};
  const float uv[6] = {0, 0, 1, 0, 0, 0};
  qRndrTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, -1);
  int farFromAffine = 0;
  for (int x = 0; x < 64; ++x) {
    // The depth value w and the product u * w are linear across the screen, and u is their
    // quotient. At c = 32, w is 0.75 and u * w is 0.25, which gives texel 21.3 where an affine
    // mapping would give 32.
    const double c = x + 0.5, wc = 1.0 - 0.5 * c / 64.0, u = (0.5 * c / 64.0) / wc * 64.0;
    // Numbered texels count up from 0x1000 along rows of 64, so the low six bits are the column.
    const int col = (at(x, 1) - 0x1000) & 63;
    // Exact where a sub-span starts and at the piece's end; between them
    // linear, within a third of a texel of the exact mapping here.
    if (x % 8 == 0 || x == 63) EXPECT_EQ(col, static_cast<int>(std::floor(u))) << "node pixel " << x;
    else EXPECT_NEAR(col + 0.5, u, 1.0) << x;
    // 64 texels lie on 64 pixels, so the affine column is c itself. The count makes sure that the
    // curve is strong enough for the test to tell the two mappings apart.
    if (std::fabs(c - u) > 5) ++farFromAffine;
  }
  EXPECT_GT(farFromAffine, 20) << "the mapping must differ from the affine one";
}

// Records what the rasterisers hand a fixed-width filler.
struct Recorder {
  // Static because a filler is a plain function without a context argument. The counts add up over
  // calls, so each test clears them before it draws.
  static inline std::vector<int32_t> counts;
  static inline const uint16_t* palette = nullptr;
  static void fill(int32_t, int32_t, int32_t count) {
    counts.push_back(count);
    // Taken during the call, since the rasteriser sets qRndrSpan up for each draw.
    palette = qRndrSpan.palette;
  }
};

TEST_F(Raster, SubSpanLengths) {
  TearDown();
  open(128, 2);
  TestTexture t(64, 64);
  // The polygon is one line high, so the recorded counts are the sub-spans of a single 100-pixel
  // span.
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 1, 0}, {100, 1, 0}, {100, 0, 0}};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  qRndrSpanFillers.textured[6] = Recorder::fill;  // 16-bit texels, width 64
  const struct {
    int32_t fixed;  // 0: adaptive 16 / 64 / 0.1
    float wRight;
    // Each list adds up to the 100 pixels of the span; the last run is the remainder, as in 32 +
    // 32 + 32 + 4.
    std::vector<int32_t> runs;
  } cases[] = {
      {32, 1.0f, {32, 32, 32, 4}},
      {0, 1.0f, {64, 36}},  // w constant along x: the longest sub-span
      {0, 0.5f, {16, 16, 16, 16, 16, 16, 4}},  // w halves: 10 pixels, raised to the minimum
  };
  for (const auto& c : cases) {
    // The adaptive cases set a fixed length of 32 as well. Runs of 64 and 16 show that the
    // adaptive lengths take precedence over it.
    qRndrSetSubdivision(c.fixed ? c.fixed : 32);
    qRndrSetAdaptiveCorrection(c.fixed ? 0 : 16, c.fixed ? 0 : 64, 0.1f);
    const std::vector<QVec3> plane = {{0, 0, 1.0f}, {100, 0, c.wRight}, {0, 1, 1.0f}};
    Recorder::counts.clear();
    // The cases draw at the same place and at the same depth on the left edge, so spans from the
    // case before must not stay in the buffer.
    qRndrHseReset();
    qRndrTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, -1);
    EXPECT_EQ(Recorder::counts, c.runs) << c.fixed << " " << c.wRight;
  }
}

TEST_F(Raster, FillerAndPaletteChoice) {
  TestTexture pal(256, 4, true), direct(256, 4);
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 1, 0}, {4, 1, 0}, {4, 0, 0}};
  const auto plane = flatPlane(1.0f);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  // Both textures are 256 wide, a power of 8. Palettised fillers are found at 20 minus the power,
  // here 12, and 16-bit ones at 12 minus the power, here 4.
  qRndrSpanFillers.textured[12] = Recorder::fill;
  qRndrSpanFillers.textured[4] = Recorder::fill;
  Recorder::counts.clear();
  qRndrTexPoly(&pal.entry, quad.data(), nullptr, plane.data(), uv, 4, 2);
  ASSERT_EQ(Recorder::counts.size(), 1u);
  // The first 256 entries are the unshaded palette, so shade 2 starts at (2 + 1) * 256 = 768.
  EXPECT_EQ(Recorder::palette, pal.palette.data() + 768);
  qRndrHseReset();
  Recorder::counts.clear();
  qRndrTexPoly(&direct.entry, quad.data(), nullptr, plane.data(), uv, 4, 2);
  // A 16-bit texture has no palette to shade, so the shade is ignored and the same span is drawn.
  EXPECT_EQ(Recorder::counts.size(), 1u);
  qRndrHseReset();
  Recorder::counts.clear();
  qRndrTexPoly(&pal.entry, quad.data(), nullptr, plane.data(), uv, 4, -1);
  EXPECT_EQ(Recorder::palette, pal.palette.data());
}

// An 8 x 8 palettised image stream: every index 1; palette entries of one
// byte (flags 0) or two (flag 0x01).
QImage* readPalettised(bool twoByteEntries) {
  std::vector<uint8_t> s(16, 0);
  s[0] = twoByteEntries ? kQImgFlag16Bit : 0;
  s[4] = 8;
  s[6] = 8;
  s[12] = 4;  // palette entries
  // With every index 1, any pixel drawn shows palette entry 1, wherever the texture coordinates
  // fall.
  s.insert(s.end(), 64, 1);
  const std::vector<uint8_t> pal = twoByteEntries ? std::vector<uint8_t>{0, 0, 0x1F, 0, 0xE0, 0x07, 0, 0xF8}
                                                  : std::vector<uint8_t>{0x00, 0x12, 0x56, 0x78};
  s.insert(s.end(), pal.begin(), pal.end());
  FILE* f = std::tmpfile();
  if (!f) return nullptr;
  std::fwrite(s.data(), 1, s.size(), f);
  std::rewind(f);
  QImage* image = qImgRead(f);
  std::fclose(f);
  if (image) qRndrSetTextureMetrics(image);
  return image;
}

// Shade levels come from the shade records; a palette from data that was
// never extended by them (one-byte entries) is drawn unshaded, never read
// past its end, whatever shade or light set is asked for.
TEST_F(Raster, ShadesAPaletteDoesNotHoldDrawUnshaded) {
  const QImgShadeRecord record{{0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.0f, 1.0f};
  const int32_t set = qImgAddPaletteShade(&record);
  ASSERT_GE(set, 0);
  // Each shade record contributes a fixed number of levels, so valid shades run from 0 to levels -
  // 1 and the case that asks for levels itself is one too far.
  const int32_t levels = qImgGetPaletteShadeCount() * kQImgShadeLevels;
  QImage* shortPal = readPalettised(false);
  QImage* longPal = readPalettised(true);
  ASSERT_NE(shortPal, nullptr);
  ASSERT_NE(longPal, nullptr);
  ASSERT_NE(shortPal->paletteCount, 0);
  QTextureEntry shortEntry{}, longEntry{};
  shortEntry.image = shortPal;
  longEntry.image = longPal;

  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
  const auto plane = flatPlane(1.0f);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  // The whole table is saved because the second half of the test draws through the real fillers.
  const QRndrSpanFillers saved = qRndrSpanFillers;
  const int32_t entry = 20 - 3;  // palettised, width 8
  qRndrSpanFillers.textured[entry] = Recorder::fill;
  struct Case {
    QTextureEntry* texture;
    int32_t shade;
    std::ptrdiff_t level;  // -1: the base palette
  } cases[] = {
      {&longEntry, 5, 5}, {&longEntry, levels - 1, levels - 1}, {&longEntry, levels, -1},
      {&shortEntry, 5, -1}, {&shortEntry, 0, -1}, {&shortEntry, levels - 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shade);
    Recorder::counts.clear();
    Recorder::palette = nullptr;
    qRndrHseReset();
    qRndrTexPoly(c.texture, quad.data(), nullptr, plane.data(), uv, 4, c.shade);
    // A draw that was refused would never reach the recorder, so this is checked before the
    // palette is compared.
    ASSERT_FALSE(Recorder::counts.empty());
    // Level 5 starts at entry (5 + 1) * 256 = 1536, and level -1 gives offset 0, the base palette.
    EXPECT_EQ(Recorder::palette, c.texture->image->palette + (c.level + 1) * 256);
  }
  qRndrSpanFillers = saved;

  // Drawn through the real fillers: the short palette's own colour.
  for (int32_t shade : {5, levels - 1}) {
    clear();
    qRndrHseReset();
    qRndrTexPoly(&shortEntry, quad.data(), nullptr, plane.data(), uv, 4, shade);
    EXPECT_EQ(at(3, 3), shortPal->palette[1]) << shade;
    clear();
    qRndrHseReset();
    // The keyed path is checked apart from the opaque one, with the same shades.
    qRndrKeyedTexPoly(&shortEntry, quad.data(), plane.data(), uv, 4, shade);
    EXPECT_EQ(at(3, 3), shortPal->palette[1]) << shade;
  }
  // Per-pixel fog with a light shade set the palette does not hold.
  const int32_t savedSet = qRndrLightShadeSet;
  // The light shade set is global state, so the old value is put back right after the draw.
  qRndrLightShadeSet = set;
  const float fog[3] = {200, 200, 200};
  clear();
  qRndrHseReset();
  qRndrTexFogTriangle(&shortEntry, quad.data(), nullptr, plane.data(), uv, fog, 3, 0, -1);
  qRndrLightShadeSet = savedSet;
  qImgFree(shortPal);
  qImgFree(longPal);
}

TEST_F(Raster, TexturesTheFillersCannotAddressAreNotDrawn) {
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
  const auto plane = flatPlane(1.0f);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  // True when at least one of the three texture rasterisers draws a pixel, so a false result means
  // that all of them refused the texture.
  auto draws = [&](TestTexture& t) {
    // Zero texels would be skipped as transparent by the keyed draw and look like a refusal, so
    // all are made non-zero.
    std::fill(t.texels.begin(), t.texels.end(), 0xFFFF);
    clear();
    qRndrHseReset();
    qRndrTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, -1);
    qRndrHseReset();
    qRndrKeyedTexPoly(&t.entry, quad.data(), plane.data(), uv, 4, -1);
    qRndrHseReset();
    qRndrTranslucentTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, 128, -1);
    return !covered().empty();
  };
  TestTexture ok(8, 8);
  EXPECT_TRUE(draws(ok));
  // One limit is broken at a time: a width of 4 is too small, 2048 too large, 48 is not a power of
  // two, and a height of 4096 is too large.
  TestTexture narrow(4, 8), wide(2048, 2), odd(48, 8), tall(8, 4096);
  EXPECT_FALSE(draws(narrow));
  EXPECT_FALSE(draws(wide));
  EXPECT_FALSE(draws(odd));
  EXPECT_FALSE(draws(tall));
  TestTexture unset(8, 8);
  std::memset(unset.image.texWords, 0, sizeof unset.image.texWords);
  EXPECT_FALSE(draws(unset)) << "never set up for the fillers";
  TestTexture noPalette(8, 8, true);
  noPalette.image.palette = nullptr;
  EXPECT_FALSE(draws(noPalette));
}

TEST_F(Raster, KeyedTextureOfZerosLeavesTargetAndSpanBuffer) {
  TestTexture t(8, 8);
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
  const std::vector<QVec3> plane = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  // The background is not zero, so a zero texel written by mistake would show.
  clear(0x5555);
  qRndrKeyedTexPoly(&t.entry, quad.data(), plane.data(), uv, 4, -1);
  for (uint16_t p : pixels) ASSERT_EQ(p, 0x5555);
  // Keyed polygons leave no spans, since what lies behind their holes must still be able to show.
  EXPECT_EQ(lineSpans(0).size(), 0u);
  // Non-zero texels show, zero ones keep what was there.
  t.numbered();
  t.texel(3, 2) = 0;
  qRndrKeyedTexPoly(&t.entry, quad.data(), plane.data(), uv, 4, -1);
  EXPECT_EQ(at(2, 2), t.texel(2, 2));
  EXPECT_EQ(at(3, 2), 0x5555);
  EXPECT_EQ(lineSpans(2).size(), 0u);
}

TEST_F(Raster, KeyedAlphaTextureWithOpacity) {
  TestTexture t(8, 8);
  std::fill(t.texels.begin(), t.texels.end(), 0xFFFF);
  t.texel(1, 0) = 0;
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 1, 0}, {8, 1, 0}, {8, 0, 0}};
  // The plane's points need not be corners of the polygon: the third lies at y = 8 although only
  // one line is drawn, which keeps the mapping at one texel a pixel.
  const std::vector<QVec3> plane = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  // Opacity is a fraction here, not a byte as for translucent textures. At 128 / 255 over black,
  // white comes out as 15, 30, 15.
  qRndrKeyedTexAlphaPoly(&t.entry, quad.data(), plane.data(), uv, 4, 128.0f / 255.0f, -1);
  EXPECT_EQ(at(0, 0), 15 << 11 | 30 << 5 | 15);
  EXPECT_EQ(at(1, 0), 0);
  // With an alpha plane the plane's byte times the opacity is the coverage.
  TestTexture a(8, 8);
  std::fill(a.texels.begin(), a.texels.end(), 0xFFFF);
  a.withAlpha(255);
  clear();
  qRndrKeyedTexAlphaPoly(&a.entry, quad.data(), plane.data(), uv, 4, 0.5f, -1);
  // Green is 31 here and 30 in the case without an alpha plane, so the two expected values are not
  // interchangeable.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 0), 15 << 11 | 31 << 5 | 15) << x;
}

TEST_F(Raster, TranslucentTextureBlendsAndRecordsNothing) {
  TestTexture t(8, 8);
  std::fill(t.texels.begin(), t.texels.end(), 0xFFFF);
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 2, 0}, {8, 2, 0}, {8, 0, 0}};
  const auto plane = flatPlane(1.0f);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  qRndrTranslucentTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, 128, -1);
  // White at 128 over black gives about half of 31, 63 and 31.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 1), 15 << 11 | 31 << 5 | 15) << x;
  EXPECT_EQ(lineSpans(1).size(), 0u);
}

TEST_F(Raster, WithoutTransparencyTranslucentTexturesDrawKeyed) {
  TearDown();
  // The last argument opens the target without transparency. Non-zero texels then replace the
  // pixel unblended, and zero texels leave the background alone, whatever opacity is passed.
  open(16, 16, false, 0);
  TestTexture t(8, 8);
  t.numbered();
  t.texel(2, 0) = 0;
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 1, 0}, {8, 1, 0}, {8, 0, 0}};
  const std::vector<QVec3> plane = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  clear(0x5555);
  qRndrTranslucentTexPoly(&t.entry, quad.data(), nullptr, plane.data(), uv, 4, 128, -1);
  EXPECT_EQ(at(0, 0), t.texel(0, 0));
  EXPECT_EQ(at(2, 0), 0x5555);
  EXPECT_EQ(at(7, 0), t.texel(7, 0));
}

TEST_F(Raster, FogOverTexturesAndPerPixelFogLevels) {
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrSelectFogShade();
  const std::vector<QVec3> tri = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}};
  const auto plane = flatPlane(1.0f);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  const float fog[3] = {128, 128, 128};
  TestTexture black(8, 8);
  qRndrTexFogTriangle(&black.entry, tri.data(), nullptr, plane.data(), uv, fog, 3, 0, -1);
  EXPECT_EQ(at(2, 2), 14 << 11 | 29 << 5 | 14) << "the fog pass after the texels";

  // A palettised texture with a light shade set and no shade: the fog picks
  // one of 32 shaded palettes per pixel (128 / 8 = level 16).
  TestTexture p(8, 8, true);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) p.index(x, y) = static_cast<uint8_t>(x + 1);
  // The colour encodes both the level, in steps of 16, and the index 1..8, so a wrong palette and
  // a wrong texel can be told apart. The tables start after the 256 unshaded entries.
  for (int level = 0; level < 32; ++level)
    for (int i = 1; i <= 8; ++i) p.palette[256 + level * 256 + i] = static_cast<uint16_t>(0x700 + level * 16 + i);
  qRndrLightShadeSet = 0;
  clear();
  qRndrHseReset();
  const std::vector<QVec3> texPlane = {{0, 0, 1}, {16, 0, 1}, {0, 16, 1}};  // two pixels per texel
  qRndrTexFogTriangle(&p.entry, tri.data(), nullptr, texPlane.data(), uv, fog, 3, 0, -1);
  // Pixel 2 falls on texel 1, which holds index 2; fog 128 selects level 16, so the colour is
  // 0x700 + 256 + 2 = 0x802.
  EXPECT_EQ(at(2, 2), 0x700 + 16 * 16 + 2);
  // The fan's next triangle keeps the first one's planes (not these shifted
  // coordinates) and takes its own fog (40 / 8 = level 5).
  const std::vector<QVec3> next = {{0, 0, 0}, {16, 16, 0}, {16, 0, 0}};
  const float shifted[6] = {0.5f, 0, 1.5f, 0, 0.5f, 1};
  const float more[3] = {40, 40, 40};
  qRndrTexFogTriangle(&p.entry, next.data(), nullptr, texPlane.data(), shifted, more, 3, 1, -1);
  // Pixel (14, 12) lies outside the first triangle, so the colour comes from this one. Column 14 /
  // 2 = 7 holds index 8; the shifted coordinates would have given column 3 and index 4.
  EXPECT_EQ(at(14, 12), 0x700 + 5 * 16 + 8);
  qRndrLightShadeSet = -1;
}

TEST_F(Raster, NearPolygonsUseTheCameraSpaceSetUp) {
  qProjSetViewport(0, 0, 8, 8, 1, 1, 1, 1000);
  const QVec3 cam[3] = {{-4, -4, 4}, {-4, 4, 4}, {4, -4, 4}};
  QVec3 screen[3];
  // The same projected points serve as the polygon and as its plane, so both draws below describe
  // one triangle, once with and once without its camera-space corners.
  qProjProjectPoints(cam, screen, 3);
  const std::vector<QVec3> tri(screen, screen + 3);
  const float uv[6] = {0, 0, 0, 1, 1, 0};
  TestTexture t(16, 16);
  t.numbered();
  qRndrTexPoly(&t.entry, tri.data(), nullptr, screen, uv, 3, -1);
  const std::vector<uint16_t> fromScreen = pixels;
  clear();
  // Both draws have the same depth, so without the reset the spans of the first would hide the
  // second.
  qRndrHseReset();
  qRndrTexPoly(&t.entry, tri.data(), cam, screen, uv, 3, -1);
  int same = 0, drawn = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Pixels the first draw left empty are skipped, since two zeros would count as agreement.
    if (fromScreen[i] == 0) continue;
    ++drawn;
    same += pixels[i] == fromScreen[i];
  }
  EXPECT_GT(drawn, 20);
  // The two set-ups reach the texel by different arithmetic, so up to two pixels may round to a
  // neighbouring texel.
  EXPECT_GE(same, drawn - 2);
}

TEST_F(Raster, NothingIsDrawnBeforeTheSpanBufferOpens) {
  // The fixture has opened the buffer, so it is closed here to get the state before opening.
  // Drawing then has no lines to record in and must return without touching the target.
  qRndrHseClose();
  const std::vector<QVec3> quad = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
  const auto plane = flatPlane(1.0f);
  qRndrFlatPoly(quad.data(), plane.data(), 4, 0xFFFF);
  qRndrOccluderSpans(quad.data(), 4);
  EXPECT_TRUE(covered().empty());
}

}  // namespace
