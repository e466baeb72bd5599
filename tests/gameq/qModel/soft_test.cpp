// The software draw hook on a 16 x 16 target: exact pixels of small quads
// (unshaded, lit, tinted and fogged, textured and flat), clipping at the
// near plane and the screen edges, facing, the small-polygon test and the
// per-object overrides, points models, halos and facades.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gcls.h"
#include "gmod_clip.h"
#include "gmod_cull.h"
#include "model_support.h"
#include "qrndr.h"
#include "qrndr_2d.h"

namespace {

using modtest::ModelTest;

constexpr int kSize = 16;

QMatrix identity() { return QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

QMatrix translation(float x, float y, float z) {
  QMatrix m = identity();
  m.m[9] = x;
  m.m[10] = y;
  m.m[11] = z;
  return m;
}

// A camera node at height h looking straight down (world -y), its picture's
// top toward world -z: world (X, Y, Z) is camera (X, Z, h - Y).
QMatrix lookingDown(float h) { return QMatrix{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, h, 0}}; }

// A 16-bit texture the rasteriser can address; texel (x, y) names itself.
struct Texture {
  QImage image{};
  QTextureEntry entry{};
  std::vector<uint16_t> texels;
  std::vector<uint8_t> alpha;
  Texture(int w, int h) {
    image.width = static_cast<int16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.pixelCount = w * h;
    image.pitch = w;
    image.flags = kQImgFlag16Bit;
    texels.resize(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texels[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(0x1000 + y * 64 + x);
    image.pixels = texels.data();
    qRndrSetTextureMetrics(&image);
    entry.image = &image;
  }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  uint16_t texel(int x, int y) const { return texels[static_cast<size_t>(y * image.width + x)]; }
  void withAlphaPlane() {
    alpha.assign(texels.size(), 255);
    image.alpha = alpha.data();
    image.flags |= kQImgFlagAlpha;
  }
};

QMaterial* flatColour(uint16_t packed, uint16_t level = 0xFF) {
  QMaterial t = modtest::flatTemplate(1, 2, 3);
  t.packedColor = packed;
  t.flags = static_cast<uint16_t>((t.flags & ~kQMatLevelMask) | level);
  return gModInternMaterial(&t);
}

// Each 565 field of p moved toward the same field of `to` by k 32nds, as
// the renderer's fog span blends: floor((k f + (31 - k) t) / 32).
uint16_t spanBlend(uint16_t p, uint16_t to, int k) {
  auto field = [&](int shift, int mask) {
    const int f = p >> shift & mask, t = to >> shift & mask;
    return ((k * f + (31 - k) * t) / 32) << shift;
  };
  return static_cast<uint16_t>(field(11, 31) | field(5, 63) | field(0, 31));
}

// The module on the headless platform with the renderer on a 16 x 16 565
// target, a view of that size with scale 8 and near distance 1, and the
// camera at the origin looking along -z.
class SoftDraw : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    savedProjection_ = qProjection;
    ASSERT_EQ(modtest::openSoftTarget(&pixels, kSize), 0);

    modtest::smallView(&camera, kSize);
    placeCamera(identity());
    gModSetFogState(0);
    gModCollectLights(nullptr, nullptr, 0);
    qRndrClearSprites();
  }
  void TearDown() override {
    qRndrHseClose();
    qRndrShutdown();
    const QMatrix id = identity();
    qMtxSetCamera(&id);
    gModCollectLights(nullptr, nullptr, 0);
    qProjection = savedProjection_;
    ModelTest::TearDown();
  }

  void placeCamera(const QMatrix& node) {
    cameraNode = node;
    qMtxSetCamera(&cameraNode);
  }

  // A model of the given vertices (world space) with one polygon over all
  // of them in order.
  QModel3D* polygonModel(const std::vector<QVec3>& corners, QMaterial* mat, const std::vector<QTexCoord>& uv = {},
                         bool twoSided = false) {
    QModel3D* m = gModNewModel();
    const int32_t n = static_cast<int32_t>(corners.size());
    modtest::rawVertices(m, n);
    std::copy(corners.begin(), corners.end(), m->vertices);
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    QPolygon* p = modtest::rawPolygon(m, order, mat, uv);
    if (twoSided) p->flags |= kQPolyTwoSided;
    float box[6];
    gModComputeBounds(m, box);
    return m;
  }

  // The square under the looking-down camera at height 66 that covers
  // pixels 4..11 both ways, texels mapped one to one.
  QModel3D* floorSquare(QMaterial* mat) {
    return polygonModel({{-8, 50, -8}, {-8, 50, 8}, {8, 50, 8}, {8, 50, -8}}, mat, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  }

  void draw(QModel3D* m, uint32_t clip = 0, const QMatrix& place = identity()) {
    gwNode node{};
    node.model = m;
    QMatrix nodeMatrix = place;
    qMtxPush(&nodeMatrix);
    EXPECT_EQ(gModDrawSoftware(&node, clip), 0);
    qMtxPop();
  }

  void resetTarget(uint16_t background = 0) {
    std::fill(pixels.begin(), pixels.end(), background);
    qRndrHseReset();
  }

  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * kSize + x)]; }

  // Rows of the picture: '#' where the pixel is not the background.
  std::vector<std::string> picture(uint16_t background = 0) const {
    std::vector<std::string> rows;
    for (int y = 0; y < kSize; ++y) {
      std::string r;
      for (int x = 0; x < kSize; ++x) r += at(x, y) == background ? '.' : '#';
      rows.push_back(r);
    }
    return rows;
  }

  // One unranged point light of white, ambient 0.2 and diffuse 0.3, made the
  // world's only light.
  void oneWhiteLight() {
    light = gwLightData{};
    light.flags = kGwLightPoint;
    light.ambientIntensity = 0.2f;
    light.diffuseIntensity = 0.3f;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    lightNode = gwNode{};
    lightNode.flags = kGwNodeActive;
    lightNodes[0] = &lightNode;
    lightRecords[0] = &light;
    gModCollectLights(lightNodes, lightRecords, 1);
  }

  // Fog that lies at level 127.5 on everything at height 50: beyond its far
  // distance, halfway up its height band.
  void halfFogAtHeight50() {
    gModSetFogState(2);
    gModSetFogNear(0.5f);
    gModSetFogFar(1.0f);
    gModSetFogAltitudeLow(0);
    gModSetFogAltitudeHigh(100);
  }

  gwCameraData camera{};
  QMatrix cameraNode{};
  std::vector<uint16_t> pixels;
  gwLightData light{};
  gwNode lightNode{};
  gwNode* lightNodes[1] = {};
  gwLightData* lightRecords[1] = {};

 private:
  QProjection savedProjection_{};
};

// ---- exact pixels ----------------------------------------------------------------------

TEST_F(SoftDraw, TexturedSquareUnshadedLitTintedAndFogged) {
  Texture tex(8, 8);
  placeCamera(lookingDown(66));
  const float black[3] = {0, 0, 0};
  const float blue[3] = {0, 0, 1};
  float fogColour[3] = {0, 0, 0};
  qRndrSetFogColor(fogColour);
  enum Shading { kNone, kLit, kTinted, kFogged };
  struct Case {
    const char* name;
    Shading shading;
    uint16_t toward;  // the colour the texels move halfway toward
  };
  const Case cases[] = {
      {"unshaded", kNone, 0},
      // ambient 0.2 + diffuse 0.3: level 127.5, half of the way to the light's white
      {"lit", kLit, 0xFFFF},
      {"tinted", kTinted, 0x001F},
      // beyond the fog's far distance, halfway up its band: level 127.5 toward black
      {"fogged", kFogged, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetTarget();
    gModCollectLights(nullptr, nullptr, 0);
    gModSetFogState(0);
    gModSetTint(black, 0);
    QModel3D* m = floorSquare(modtest::textured(&tex.entry));
    if (c.shading == kLit) {
      m->flags |= kQModDynamicLight;
      oneWhiteLight();
    } else if (c.shading == kTinted) {
      gModSetTint(blue, 0.5f);
    } else if (c.shading == kFogged) {
      halfFogAtHeight50();
    }
    draw(m);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        if (!inside) {
          ASSERT_EQ(at(x, y), 0) << x << "," << y;
          continue;
        }
        const uint16_t texel = tex.texel(x - 4, y - 4);
        // Level 127.5 leaves the texel 16 of 31 parts.
        const uint16_t expected = c.shading == kNone ? texel : spanBlend(texel, c.toward, 16);
        ASSERT_EQ(at(x, y), expected) << x << "," << y;
      }
    }
  }
  gModSetTint(black, 0);
}

TEST_F(SoftDraw, FlatSquareLitAndFogged) {
  placeCamera(lookingDown(66));
  float fogColour[3] = {0, 0, 0};
  qRndrSetFogColor(fogColour);
  struct Case {
    const char* name;
    uint16_t colour;
    bool lit;
  };
  // Both move the colour 127 / 256 of the way: white toward the black fog,
  // black toward the white light (level trunc(0.5 x 254)).
  const Case cases[] = {{"fogged white", 0xFFFF, false}, {"lit black", 0x0000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetTarget(0x1234);
    gModCollectLights(nullptr, nullptr, 0);
    gModSetFogState(0);
    QModel3D* m = floorSquare(flatColour(c.colour));
    if (c.lit) {
      m->flags |= kQModDynamicLight;
      oneWhiteLight();
    } else {
      halfFogAtHeight50();
    }
    draw(m);
    // Red 15 of 31, green 31 of 63, blue 15 of 31 either way.
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        ASSERT_EQ(at(x, y), inside ? 0x7BEF : 0x1234) << x << "," << y;
      }
  }
}

TEST_F(SoftDraw, PolygonCutByTheNearPlaneAndTheScreenEdges) {
  // A floor 4 below the eye running from 16 ahead to 8 behind: cut at the
  // near plane (z = 1), then at the bottom and both sides. Row r covers the
  // pixel centres with |x - 8| <= 1.5 (r + 0.5 - 8), from row 10 down.
  QModel3D* m = polygonModel({{-6, -4, -16}, {-6, -4, 8}, {6, -4, 8}, {6, -4, -16}}, flatColour(0xF800));
  draw(m, kQModClipNear | kQModClipEdges);
  const std::vector<std::string> expected = {
      "................", "................", "................", "................", "................",
      "................", "................", "................", "................", "................",
      "....########....", "...##########...", ".##############.", "################", "################",
      "################",
  };
  EXPECT_EQ(picture(), expected);
  EXPECT_EQ(at(8, 14), 0xF800);
}

TEST_F(SoftDraw, ScreenEdgeCutKeepsTheTextureWhereItWas) {
  // The square sits across the left edge (screen x -4 to 4): the texture
  // gradients come from the points before the cut, so pixel x shows texel x + 4.
  Texture tex(8, 8);
  QModel3D* m = polygonModel({{-24, 8, -16}, {-24, -8, -16}, {-8, -8, -16}, {-8, 8, -16}},
                             modtest::textured(&tex.entry), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  draw(m, kQModClipLeft);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool inside = x < 4 && y >= 4 && y < 12;
      ASSERT_EQ(at(x, y), inside ? tex.texel(x + 4, y - 4) : 0) << x << "," << y;
    }
}

// ---- facing, size and overrides ---------------------------------------------------------------

TEST_F(SoftDraw, FacingDecidesWhatIsDrawnAndWhichSideIsFront) {
  const std::vector<QVec3> facing = {{-8, 8, -16}, {-8, -8, -16}, {8, -8, -16}, {8, 8, -16}};
  std::vector<QVec3> away(facing.rbegin(), facing.rend());
  // In the plane through the eye: N . A is 0.
  const std::vector<QVec3> edgeOn = {{0, 8, -16}, {0, -8, -16}, {0, -8, -32}};
  struct Case {
    const char* name;
    std::vector<QVec3> corners;
    bool twoSided;
    bool drawn;
    int32_t winding;
  };
  const Case cases[] = {
      {"facing the eye", facing, false, true, 1},
      {"seen from behind", away, false, false, 1},
      {"two-sided from behind", away, true, true, 0},
      {"edge-on", edgeOn, false, false, 1},
      {"two-sided edge-on", edgeOn, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetTarget();
    qRndrWinding = 1;
    draw(polygonModel(c.corners, flatColour(0x07E0), {}, c.twoSided));
    EXPECT_EQ(at(8, 8) == 0x07E0, c.drawn);
    EXPECT_EQ(qRndrWinding, c.winding);
  }
}

TEST_F(SoftDraw, PolygonsBelowTheSmallestDoubledAreaAreLeftOut) {
  // Camera x of 2 units is one screen pixel at depth 16. Half opacity sends
  // the flat triangle to the see-through list, which counts it.
  gModSetOpacity(0.5f);
  struct Case {
    float legX;  // screen pixels
    int32_t listed;
  };
  for (const Case& c : {Case{1.95f, 0}, Case{2.05f, 1}}) {
    SCOPED_TRACE(c.legX);
    qRndrResetDrawLists();
    // Screen (8, 8), (8, 10), (8 + legX, 8): doubled area 2 x legX.
    draw(polygonModel({{0, 0, -16}, {0, -4, -16}, {2 * c.legX, 0, -16}}, flatColour(0x001F)));
    EXPECT_EQ(qRndrGetTransparentCount(), c.listed);
  }
  gModSetOpacity(1.0f);
}

TEST_F(SoftDraw, HalfOpacityHandsOverUnshadedWithHalfTheAlpha) {
  oneWhiteLight();
  halfFogAtHeight50();
  placeCamera(lookingDown(66));
  QModel3D* m = floorSquare(flatColour(0xFFFF));
  m->flags |= kQModDynamicLight;
  gModSetOpacity(0.5f);
  draw(m);
  gModSetOpacity(1.0f);
  ASSERT_EQ(qRndrGetTransparentCount(), 1);
  const QRndrTransparentPoly* e = qRndrGetTransparent(0);
  EXPECT_EQ(e->alpha.i, 127);
  EXPECT_EQ(e->colour, 0xFFFF) << "neither fogged nor lit";
  EXPECT_EQ(e->count, 4);
}

TEST_F(SoftDraw, ForcedTransparencyDefersToTheOverwriteList) {
  Texture tex(8, 8);
  placeCamera(lookingDown(66));
  gModSetForceTransparent(1);
  draw(floorSquare(modtest::textured(&tex.entry)));
  draw(floorSquare(flatColour(0x1111)));
  gModSetForceTransparent(0);
  ASSERT_EQ(qRndrGetOverwriteCount(), 2);
  EXPECT_EQ(qRndrGetOverwrite(0)->kind, 1);
  EXPECT_EQ(qRndrGetOverwrite(0)->texture, &tex.entry);
  EXPECT_EQ(qRndrGetOverwrite(1)->kind, 0);
  EXPECT_EQ(at(8, 8), 0) << "nothing drawn yet";
  qRndrDrawOverwriteList();
  EXPECT_EQ(at(8, 8), 0x1111) << "the later one lies over the earlier";
}

TEST_F(SoftDraw, PriorityBiasesTheDepth) {
  // Two flat squares at one depth: the one of higher priority wins whatever the order.
  for (bool highFirst : {true, false}) {
    SCOPED_TRACE(highFirst);
    resetTarget();
    QModel3D* low = polygonModel({{-8, 8, -16}, {-8, -8, -16}, {8, -8, -16}, {8, 8, -16}}, flatColour(0x0001));
    QModel3D* high = polygonModel({{-8, 8, -16}, {-8, -8, -16}, {8, -8, -16}, {8, 8, -16}}, flatColour(0x0002));
    gModSetPriority(high, 5);
    if (highFirst) {
      draw(high);
      draw(low);
    } else {
      draw(low);
      draw(high);
    }
    EXPECT_EQ(at(8, 8), 0x0002);
  }
}

TEST_F(SoftDraw, TexturesWithAnAlphaPlaneStayUnshadedWithoutPaletteShading) {
  Texture tex(8, 8);
  tex.withAlphaPlane();
  placeCamera(lookingDown(66));
  halfFogAtHeight50();
  for (int palette : {0, 1}) {
    SCOPED_TRACE(palette);
    qRndrResetDrawLists();
    gModSetPaletteShading(palette);
    draw(floorSquare(modtest::textured(&tex.entry)));
    ASSERT_EQ(qRndrGetTransparentCount(), 1) << "see-through textures wait for the end of the frame";
    // The fog path selects the sun's record as light shade set; the plain path leaves none.
    EXPECT_EQ(qRndrLightShadeSet >= 0, palette == 1);
  }
}

// ---- points models -----------------------------------------------------------------------

TEST_F(SoftDraw, PointsModelsDrawOneSpritePerVisibleVertex) {
  QModel3D* m = polygonModel({{0, 0, -16}, {-8, 0, -16}, {0, 0, 4}, {40, 0, -16}}, flatColour(0x4321));
  m->kind = kQModKindPoints;
  const QMatrix* before = qMtxGetTop();
  gModSetHalos(0);
  draw(m);
  EXPECT_EQ(qRndrGetSpriteCount(), 0);
  EXPECT_EQ(qMtxGetTop(), before);
  gModSetHalos(1);
  draw(m);
  EXPECT_EQ(qMtxGetTop(), before);
  // Behind the eye and right of the screen: not drawn.
  ASSERT_EQ(qRndrGetSpriteCount(), 2);
  const QRndrSprite* a = qRndrGetSprite(0);
  EXPECT_FLOAT_EQ(a->x, 8);
  EXPECT_FLOAT_EQ(a->y, 8);
  EXPECT_EQ(a->colour, 0x4321);
  EXPECT_EQ(a->halo, nullptr);
  EXPECT_FLOAT_EQ(a->position.z, -16) << "world position";
  EXPECT_FLOAT_EQ(qRndrGetSprite(1)->x, 4);
}

TEST_F(SoftDraw, PointsModelWithoutPolygonsDrawsNothing) {
  QModel3D* m = gModNewModel();
  modtest::rawVertices(m, 3);
  m->kind = kQModKindPoints;
  draw(m);
  EXPECT_EQ(qRndrGetSpriteCount(), 0);
}

// ---- halos ----------------------------------------------------------------------------------

class SoftHalos : public SoftDraw {
 protected:
  void SetUp() override {
    SoftDraw::SetUp();
    tick(60);  // from here on every tick is one 60 ms frame
  }
  // A model with one halo of three points across the screen's middle row.
  QModelHalo& haloModel(uint32_t kind, float period) {
    model = gModNewModel();
    model->halos = gModAllocZero<QModelHalo>(1);
    model->haloCount = 1;
    QModelHalo& h = model->halos[0];
    h.kind = kind;
    h.words1[1] = std::bit_cast<uint32_t>(period);
    h.pointCount = 3;
    h.points = gModAllocZero<QVec3>(3);
    h.points[0] = QVec3{-8, 0, -16};
    h.points[1] = QVec3{0, 0, -16};
    h.points[2] = QVec3{8, 0, -16};
    h.packedColor = 0x00AA;
    h.words4[1] = 0x00BBu << 16;  // the second colour, point index 0
    return h;
  }
  // One presented frame of 60 ms in which the model is drawn `views` times.
  void frame(int views = 1) {
    ++qVidFrameCount;
    tick(60);
    qRndrClearSprites();
    for (int i = 0; i < views; ++i) draw(model);
  }
  // (screen x, colour) of each sprite queued.
  std::vector<std::pair<float, int32_t>> sprites() const {
    std::vector<std::pair<float, int32_t>> out;
    for (int32_t i = 0; i < qRndrGetSpriteCount(); ++i) out.emplace_back(qRndrGetSprite(i)->x, qRndrGetSprite(i)->colour);
    return out;
  }
  QModel3D* model = nullptr;
};

TEST_F(SoftHalos, ChaseStepsThroughItsPointsAndWraps) {
  haloModel(1, 0.1f);
  using S = std::vector<std::pair<float, int32_t>>;
  frame();  // 0.06 s
  EXPECT_EQ(sprites(), (S{{4, 0xAA}}));
  frame();  // 0.12 s: step to point 1, the previous one in the second colour
  EXPECT_EQ(sprites(), (S{{8, 0xAA}, {4, 0xBB}}));
  frame();
  frame();
  EXPECT_EQ(sprites(), (S{{12, 0xAA}, {8, 0xBB}}));
  frame();
  frame();
  EXPECT_EQ(sprites(), (S{{4, 0xAA}})) << "wrapped to point 0";
}

TEST_F(SoftHalos, TimersStepOncePerFrameHoweverManyViewsDraw) {
  haloModel(1, 0.1f);
  frame(2);
  frame(2);  // 0.12 s of frames, not 0.24 s of draws
  ASSERT_EQ(qRndrGetSpriteCount(), 4);
  EXPECT_FLOAT_EQ(qRndrGetSprite(0)->x, 8);
  frame(3);
  EXPECT_FLOAT_EQ(qRndrGetSprite(0)->x, 8) << "0.06 s into point 1";
}

TEST_F(SoftHalos, SingleHalosBlinkOnlyWhenAsked) {
  QModelHalo& h = haloModel(0, 0.1f);
  frame();
  frame();
  frame();
  EXPECT_EQ(qRndrGetSprite(0)->colour, 0xAA) << "blink 0 keeps its colour";
  h.words1[0] = 1;
  std::vector<int32_t> colours;
  for (int i = 0; i < 6; ++i) {
    frame();
    colours.push_back(qRndrGetSprite(0)->colour);
  }
  EXPECT_EQ(colours, (std::vector<int32_t>{0xAA, 0xBB, 0xBB, 0xAA, 0xAA, 0xBB}));
  EXPECT_FLOAT_EQ(qRndrGetSprite(0)->x, 4) << "always point 0";
}

TEST_F(SoftHalos, SpritesCarryTheDepthOffsetAndTheParameterBlock) {
  QModelHalo& h = haloModel(0, 1.0f);
  h.words4[2] = 10;  // depth offset
  h.words12[1] = std::bit_cast<uint32_t>(300.0f);  // fade end
  frame();
  ASSERT_EQ(qRndrGetSpriteCount(), 1);
  const QRndrSprite* s = qRndrGetSprite(0);
  EXPECT_FLOAT_EQ(s->depth, (1.0f / 16) * (10 * 0.01f + 1));
  EXPECT_EQ(s->halo, &h.sprite);
  EXPECT_FLOAT_EQ(s->halo->fadeFar, 300.0f);
  EXPECT_FLOAT_EQ(s->position.x, -8);
  gModSetHalos(0);
  frame();
  EXPECT_EQ(qRndrGetSpriteCount(), 0);
  gModSetHalos(1);
}

// ---- facades and shading decisions --------------------------------------------------------

// The mean of the transformed vertex references of the model's polygon.
QVec3 drawnCentroid(const QModel3D* m) {
  QVec3 sum{0, 0, 0};
  const QPolygon& p = m->polygons[0];
  const int32_t n = gModPolyVertexCount(&p);
  for (int32_t k = 0; k < n; ++k) {
    const QVec3& v = gModXformVertices[p.vertexIndices[k]];
    sum = QVec3{sum.x + v.x / n, sum.y + v.y / n, sum.z + v.z / n};
  }
  return sum;
}

TEST_F(SoftDraw, FacadeAboutItsCentroidKeepsTheCentroidInPlace) {
  QModel3D* m = polygonModel({{1, -1, 0}, {3, -1, 0}, {2, 2, 0}}, flatColour(1));
  m->kind = kQModKindFacade;
  m->facadeMode = 0;
  const QMatrix place = translation(0, 0, -20);
  for (bool aboutCentroid : {true, false}) {
    SCOPED_TRACE(aboutCentroid);
    m->flags = aboutCentroid ? (m->flags | kQModFacadeCentroid) : (m->flags & ~kQModFacadeCentroid);
    std::vector<QVec3> seen;
    for (float yaw : {0.0f, 1.0f}) {
      camera.worldAngles.y = yaw;
      QMatrix nodeMatrix = place;
      qMtxPush(&nodeMatrix);
      gwNode node{};
      node.model = m;
      gModDrawSoftware(&node, 0);
      qMtxPop();
      for (int i = 0; i < 12; ++i) EXPECT_EQ(nodeMatrix.m[i], place.m[i]) << "the node's matrix is left as it was";
      seen.push_back(drawnCentroid(m));
    }
    // World (2, 0, -20) is camera (2, 0, 20).
    if (aboutCentroid) {
      for (const QVec3& c : seen) {
        EXPECT_NEAR(c.x, 2, 1e-4f);
        EXPECT_NEAR(c.y, 0, 1e-4f);
        EXPECT_NEAR(c.z, 20, 1e-4f);
      }
    } else {
      EXPECT_GT(std::fabs(seen[1].x - seen[0].x) + std::fabs(seen[1].z - seen[0].z), 0.5f);
    }
  }
}

TEST_F(SoftDraw, CentroidCountsSharedVerticesPerReferenceAndMorphs) {
  QModel3D* m = gModNewModel();
  modtest::rawVertices(m, 4);  // (i, 0, 0)
  modtest::rawPolygon(m, {0, 1, 2}, flatColour(1));
  modtest::rawPolygon(m, {0, 2, 3}, flatColour(1));
  QVec3 c;
  gModModelCentroid(m, &c);
  EXPECT_FLOAT_EQ(c.x, 8.0f / 6);
  m->morphs = gModAllocZero<QVec3>(1);
  m->morphs[0] = QVec3{0, 6, 0};
  m->morphCount = 1;
  m->morphWeight = 0.5f;
  m->flags |= kQModMorph;
  gModModelCentroid(m, &c);
  EXPECT_FLOAT_EQ(c.y, 2 * 3.0f / 6) << "vertex 0 is referenced twice";
  gModModelCentroid(gModNewModel(), &c);
  EXPECT_EQ(c.x, 0.0f);
}

TEST_F(SoftDraw, ShadeFlagsAndTheBlendedAmbientColour) {
  placeCamera(lookingDown(66));
  QModel3D* m = floorSquare(flatColour(1));
  m->flags = 0;
  QMatrix node = identity(), top{};
  qMtxPush(&node);
  qMtxLoadIdentity();
  qMtxPush(&top);
  qMtxLoadViewConcat();
  EXPECT_EQ(gModModelShadeFlags(m), 0);
  halfFogAtHeight50();
  EXPECT_EQ(gModModelShadeFlags(m), kQModShadeFog);
  gModSetFogState(0);
  EXPECT_EQ(gModModelShadeFlags(m), 0);
  gModSetFogState(1);
  EXPECT_EQ(gModModelShadeFlags(m), 0) << "fog state 1 fogs only fogged models";

  // Two unranged lights, red of weight 1 and blue of weight 0.5, and a tint
  // of green with amount 0.5: (1, 1, 0.5) / 2.
  gwLightData red{}, blue{};
  red.flags = blue.flags = kGwLightPoint;
  red.diffuseIntensity = 1.0f;
  red.color[0] = 1;
  blue.ambientIntensity = 0.5f;
  blue.color[2] = 1;
  gwNode a{}, b{};
  a.flags = b.flags = kGwNodeActive;
  gwNode* nodes[2] = {&a, &b};
  gwLightData* records[2] = {&red, &blue};
  gModCollectLights(nodes, records, 2);
  EXPECT_EQ(gModModelShadeFlags(m), 0) << "the model does not take dynamic light";
  m->flags |= kQModDynamicLight;
  const float green[3] = {0, 1, 0};
  gModSetTint(green, 0.5f);
  EXPECT_EQ(gModModelShadeFlags(m), kQModShadeLights | kQModShadeTint);
  EXPECT_NEAR(qRndrAmbientSet.colour[0], 0.5f, 1e-6f);
  EXPECT_NEAR(qRndrAmbientSet.colour[1], 0.5f, 1e-6f);
  EXPECT_NEAR(qRndrAmbientSet.colour[2], 0.25f, 1e-6f);
  *gModGfxFlags = ~1;
  EXPECT_EQ(gModModelShadeFlags(m), kQModShadeTint) << "dynamic lighting off in the graphics flags";
  *gModGfxFlags = -1;
  gModSetTint(nullptr, 0);
  qMtxPop();
  qMtxPop();
}

}  // namespace
