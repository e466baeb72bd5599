// The active light table, the choice of the lights that reach a model, the
// software vertex lighting of textured and flat polygons, and the light
// modulation field.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "gcls.h"
#include "gmod_clip.h"
#include "model_support.h"
#include "qimg.h"
#include "qrndr.h"

namespace {

using modtest::ModelTest;

// A light record with the flags, intensities and colour given; ranges 32 and 64.
gwLightData lightRecord(uint32_t flags, float ambient, float diffuse, std::array<float, 3> colour = {1, 1, 1}) {
  // Value-initialisation zeroes the fields not set here, so a light sits at the eye, the origin of
  // camera space, until a test moves it. inverseSpan is 1 / (64 - 32), which turns a distance
  // between the two ranges into a fraction of the fade.
  gwLightData l{};
  l.flags = flags;
  l.ambientIntensity = ambient;
  l.diffuseIntensity = diffuse;
  std::memcpy(l.color, colour.data(), sizeof l.color);
  l.range1 = 32;
  l.range2 = 64;
  l.range1Sq = 32 * 32;
  l.range2Sq = 64 * 64;
  l.inverseSpan = 1.0f / 32;
  return l;
}

// The squares and the inverse span derive from the two ranges, so all five change together. r2
// must differ from r1, or the span divides by zero; ranges 2 and 6 give 4, 36 and 0.25.
void setRanges(gwLightData& l, float r1, float r2) {
  l.range1 = r1;
  l.range2 = r2;
  l.range1Sq = r1 * r1;
  l.range2Sq = r2 * r2;
  l.inverseSpan = 1.0f / (r2 - r1);
}

constexpr uint32_t kPoint = kGwLightPoint;
// A range-limited light needs the in-reach flag too: SelectionByRange clears it, and the light
// then reaches nothing even at distance 10.
constexpr uint32_t kRangedPoint = kGwLightPoint | kGwLightRangeLimited | kGwLightInReach;
constexpr uint32_t kSpot = kGwLightPoint | kGwLightDirectional;
constexpr uint32_t kSun = kGwLightDirected;

// The module and the renderer's shade sets on the headless platform, with a
// world of lights the test fills and a polygon work record for the lighting.
class Lights : public ModelTest {
 protected:
  // Starts each test from known global state: palette shading off, the modulation field reset, an
  // identity matrix for the camera. The field tests count on the reset values: base 0.8, amplitude
  // 0.2, wavelength 170 and period 5 s.
  void SetUp() override {
    ModelTest::SetUp();
    // The flat polygon results are packed in this layout: red from bit 11, green from bit 5, blue
    // from bit 0.
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    gModSetPaletteShading(0);
    gModLightFluctuateReset();
    const QMatrix id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    qMtxSetCamera(&id);
    gModSoftPolygon = QClipPolygon{};
    // The lighting calls take a vertex count but no vertices; polygon() fills these global arrays,
    // and the work record points at them.
    gModSoftPolygon.positions = gModSoftPositions;
    gModSoftPolygon.attributes = gModSoftAttributes;
  }
  void TearDown() override {
    // The light table points into the fixture's own vectors, so it is emptied before they are
    // destroyed.
    gModCollectLights(nullptr, nullptr, 0);
    gModLightFluctuateReset();
    gModSetTint(nullptr, 0);
    ModelTest::TearDown();
  }

  // Makes the records the world's lights, every node active.
  void world(std::vector<gwLightData> records) {
    lights = std::move(records);
    // Both vectors reach their full size before an address is taken; growing one later could move
    // its elements and leave the table with stale pointers.
    nodes.assign(lights.size(), gwNode{});
    nodePtrs.clear();
    lightPtrs.clear();
    for (size_t i = 0; i < lights.size(); ++i) {
      nodes[i].flags = kGwNodeActive;
      nodePtrs.push_back(&nodes[i]);
      lightPtrs.push_back(&lights[i]);
    }
    gModCollectLights(nodePtrs.data(), lightPtrs.data(), static_cast<int32_t>(lights.size()));
  }

  // The polygon in hand: its camera-space vertices, levels and shadows cleared.
  void polygon(const std::vector<QVec3>& positions) {
    for (size_t i = 0; i < positions.size(); ++i) {
      gModSoftPositions[i] = positions[i];
      // The same arrays serve case after case, so old levels must be wiped or they would show in
      // vertices the lighting leaves alone.
      gModSoftAttributes[i] = QClipAttr{};
    }
  }
  float level(int v) const { return gModSoftAttributes[v].word[kQClipWordLevel]; }

  std::vector<gwLightData> lights;
  std::vector<gwNode> nodes;
  std::vector<gwNode*> nodePtrs;
  std::vector<gwLightData*> lightPtrs;
};

// ---- collection -------------------------------------------------------------------------------

TEST_F(Lights, CollectionKeepsTheFirst128ActiveLightsInListOrder) {
  std::vector<gwLightData> records(150, lightRecord(kPoint, 0.1f, 0.1f));
  // None of the suns' indices ends in 3, so all three stay active when nodes are switched off
  // below. Nine of every ten lights remain: indices up to 139 give 126 entries, 140 and 141 make
  // 128, and 149 comes too late.
  records[5].flags = kSun;
  records[40].flags = kSun;
  records[149].flags = kSun;  // beyond the table: never collected
  world(records);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i % 10 == 3) nodes[i].flags = 0;
  }
  // world() collected while every node was active; the changed flags count only once the table is
  // collected again.
  gModCollectLights(nodePtrs.data(), lightPtrs.data(), 150);
  const QModLightTable& t = gModLightTable;
  ASSERT_EQ(t.count, MAX_LIGHTS);
  EXPECT_EQ(t.anyLights, 1);
  EXPECT_EQ(t.given, 150);
  int32_t k = 0;
  // k follows the table while i walks the world and skips the inactive nodes, so a gap or a change
  // of order shows up as a wrong pointer.
  for (size_t i = 0; i < nodes.size() && k < MAX_LIGHTS; ++i) {
    if (i % 10 == 3) continue;
    ASSERT_EQ(t.entries[k].node, &nodes[i]) << "entry " << k;
    EXPECT_EQ(t.entries[k].light, &lights[i]);
    ++k;
  }
  EXPECT_EQ(gModGetDirectedLight(), &nodes[40]) << "the later directed source is the sun";
  gModCollectLights(nullptr, nullptr, 0);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.anyLights, 0);
  EXPECT_EQ(gModGetDirectedLight(), nullptr);
}

TEST_F(Lights, ShadeRecordsFollowTheSunAndTheFog) {
  const float fog[3] = {0.1f, 0.2f, 0.3f};
  gModSetFogColor(fog);
  world({lightRecord(kPoint, 0.1f, 0.1f), lightRecord(kSun, 0.25f, 0.5f, {0.9f, 0.8f, 0.7f})});
  // A reference to the global record, so the checks after each later world() call see what that
  // collection left there.
  const gModShadeRecord& sun = gModSunShade;
  EXPECT_EQ(sun.a[1], 0.8f);
  EXPECT_EQ(sun.b[2], 0.3f);
  // The sun's ambient 0.25 plus its diffuse 0.5, paired with the sun's colour in a; b holds the
  // fog's colour at weight 1.
  EXPECT_EQ(sun.weightA, 0.75f);
  EXPECT_EQ(sun.weightB, 1.0f);
  EXPECT_EQ(gModLightShade.a[0], 0.9f);
  EXPECT_EQ(gModLightShade.b[0], 0.9f);
  EXPECT_EQ(gModLightShade.weightA, 0.0f);
  EXPECT_EQ(gModLightShade.weightB, 1.0f);

  world({lightRecord(kPoint, 0.1f, 0.1f)});
  EXPECT_EQ(sun.a[0], 0.1f) << "without a sun both colours are the fog's";
  EXPECT_EQ(sun.b[0], 0.1f);
  EXPECT_EQ(sun.weightA, 0.0f);
  EXPECT_EQ(gModLightShade.a[0], 0.0f);
  EXPECT_EQ(gModLightShade.weightB, 1.0f);

  qVidRenderMode = 1;
  world({lightRecord(kSun, 0.5f, 0.5f, {0.4f, 0.4f, 0.4f})});
  // The 0.1 remains from the collection before; a rewritten record would hold the new sun's 0.4.
  EXPECT_EQ(sun.a[0], 0.1f) << "the Direct3D path leaves the records alone";
  EXPECT_EQ(gModGetDirectedLight(), &nodes[0]);
  // The mode is global and this fixture's TearDown does not set it back. EXPECT checks carry on
  // after a failure, so this line is still reached.
  qVidRenderMode = 0;
}

// ---- selection ----------------------------------------------------------------------------------

TEST_F(Lights, SelectionByRange) {
  // Ambient 0.25 + diffuse 0.5; ranges 32 and 64. The light sits at the
  // eye; the model's centre is d ahead.
  struct Case {
    const char* name;
    uint32_t flags;
    float d, radius;
    int32_t reaches, full;
    float intensity;
  };
  // The sphere's nearest and farthest points decide. Radius 5 at 10 ends at 15, inside 32. Radius
  // 6 at 50 begins at 44 and gets (64 - 44) / 32 = 0.625 of 0.75, about 0.469. Radius 10 at 80
  // begins at 70, past 64. A sun still counts as reaching when its intensity has faded to 0.
  const Case cases[] = {
      {"unranged, however far", kPoint, 5000, 1, 1, 1, 0.75f},
      {"ranged, the cell out of its reach", kRangedPoint & ~kGwLightInReach, 10, 5, 0, 0, 0},
      {"sphere within range 1", kRangedPoint, 10, 5, 1, 1, 0.75f},
      {"partly within range 2", kRangedPoint, 50, 6, 1, 0, 0.75f * (64 - 44) / 32},
      {"beyond range 2", kRangedPoint, 80, 10, 0, 0, 0},
      {"sun faded out by its range", kSun | kGwLightRangeLimited | kGwLightInReach, 200, 10, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world({lightRecord(c.flags, 0.25f, 0.5f)});
    const QVec3 centre{0, 0, c.d};
    // The call returns the number of lights that reach the sphere; with one light in the world
    // that equals the entry's own flag.
    EXPECT_EQ(gModSelectLightsSoftware(&centre, c.radius), c.reaches);
    const QModLightEntry& e = gModLightTable.entries[0];
    EXPECT_EQ(e.reaches, c.reaches);
    EXPECT_EQ(e.full, c.full);
    EXPECT_FLOAT_EQ(e.intensity, c.intensity);
  }
}

TEST_F(Lights, InTheSunsFadeBandPaletteShadingKeepsOnlyTheSun) {
  gwLightData sun = lightRecord(kSun | kGwLightRangeLimited | kGwLightInReach, 0.2f, 0.5f);
  setRanges(sun, 100, 200);
  world({sun, lightRecord(kPoint, 0.2f, 0.3f)});
  // With radius 10 the sphere covers 140 to 160, wholly inside the fade band from 100 to 200.
  const QVec3 centre{0, 0, 150};
  EXPECT_EQ(gModSelectLightsSoftware(&centre, 10), 2);
  gModSetPaletteShading(1);
  EXPECT_EQ(gModSelectLightsSoftware(&centre, 10), 1);
  EXPECT_EQ(gModLightTable.entries[1].reaches, 0);
  EXPECT_EQ(gModLightTable.sunIndex, 0);
  // This sphere ends at 60, short of the band, so palette shading keeps the point light as well.
  const QVec3 nearer{0, 0, 50};
  EXPECT_EQ(gModSelectLightsSoftware(&nearer, 10), 2) << "wholly inside the sun's range 1";
}

// ---- textured polygons -----------------------------------------------------------------------------

TEST_F(Lights, VertexLevelsByTable) {
  const QVec3 towardEye{0, 0, -1}, awayFromEye{0, 0, 1};
  const std::array<float, 3> lilac{0.5f, 0.25f, 1.0f};
  const std::array<float, 3> gold{1.0f, 0.75f, 0.0f};
  float ambient[3] = {0.3f, 0.6f, 0.9f};
  qRndrSetAmbientShade(ambient);
  struct Case {
    const char* name;
    std::vector<gwLightData> lights;
    QVec3 normal;
    std::vector<QVec3> positions;
    int32_t mode, flags;
    int result;
    std::array<float, 3> levels;
    std::array<float, 3> colour;  // of the shade set selected
  };
  gwLightData ranged = lightRecord(kRangedPoint, 0.2f, 0.3f, lilac);
  setRanges(ranged, 2, 6);
  ranged.viewPosition = QVec3{0, 0, 10};
  gwLightData spot = lightRecord(kSpot, 0.2f, 0.3f, lilac);
  spot.viewDirection = QVec3{0, 0, -1};  // at the eye, shining ahead
  gwLightData darkSpot = spot;
  darkSpot.ambientIntensity = 0;
  gwLightData sun = lightRecord(kSun, 0.2f, 0.5f, gold);
  sun.viewDirection = QVec3{0, 0, -1};
  const std::vector<QVec3> ahead = {{1, 0, 10}, {0, 4, 10}, {-5, 0, 10}};
  const std::vector<QVec3> spread = {{0, 0, 10}, {10, 0, 10}, {0, -10, 10}};
  // The two outer vertices lie 45 degrees off the spot's axis, so the diffuse 0.3 is scaled by
  // 0.7071: 255 x 0.4121 is about 105.1, against 127.5 on the axis.
  const float slanted = 255 * (0.3f * 0.70710678f + 0.2f);
  // A sun's level is a shadow, one minus its light: 1 - (0.002 + 0.2) gives about 203.5, just
  // under the 204 of ambient alone.
  const float sunAway = 255 * (1 - (0.004021569f * 0.5f + 0.2f));
  // The mode picks the source: 2 the lights, 4 the tint, 0 neither. Bit 0x80 in the flags drops a
  // sun's diffuse part, so 1 - 0.2 gives 204. Two lights of 0.5 add up to 255, and no single
  // light's colour can stand for both, so the ambient shade is expected.
  const Case cases[] = {
      {"point light, unranged", {lightRecord(kPoint, 0.2f, 0.3f, lilac)}, towardEye, ahead, 2, 1, 1,
       {127.5f, 127.5f, 127.5f}, lilac},
      // At 1, 4 and 5 from the light: full, (6 - 4) / 4 and (6 - 5) / 4 of 0.5.
      {"point light, ranged", {ranged}, towardEye, ahead, 2, 1, 1, {127.5f, 63.75f, 31.875f}, lilac},
      {"point light beyond range 2 of a vertex", {ranged}, towardEye, {{1, 0, 10}, {0, 4, 10}, {-7, 0, 10}}, 2, 1, 1,
       {127.5f, 63.75f, 0}, lilac},
      {"spot facing the polygon", {spot}, towardEye, spread, 2, 1, 1, {127.5f, slanted, slanted}, lilac},
      {"spot behind the polygon: ambient only", {spot}, awayFromEye, spread, 2, 1, 1, {51, 51, 51}, lilac},
      {"spot behind, no ambient", {darkSpot}, awayFromEye, spread, 2, 1, 0, {0, 0, 0}, {}},
      // Shadow 1 - 0.7 becomes a light without palette shading.
      {"sun facing", {sun}, towardEye, spread, 2, 1, 1, {76.5f, 76.5f, 76.5f}, gold},
      {"sun facing, the face normal at any length", {sun}, QVec3{0, 0, -64}, spread, 2, 1, 1, {76.5f, 76.5f, 76.5f},
       gold},
      {"sun facing, ambient only model", {sun}, towardEye, spread, 2, 0x81, 1, {204, 204, 204}, gold},
      {"sun behind keeps a sliver of diffuse", {sun}, awayFromEye, spread, 2, 1, 1, {sunAway, sunAway, sunAway},
       gold},
      {"tint alone", {}, towardEye, spread, 4, 1, 1, {102, 102, 102}, {0, 1, 0}},
      {"lights switched off", {lightRecord(kPoint, 0.2f, 0.3f)}, towardEye, spread, 0, 1, 0, {0, 0, 0}, {}},
      {"two lights: the model's ambient colour",
       {lightRecord(kPoint, 0.2f, 0.3f, lilac), lightRecord(kPoint, 0.2f, 0.3f, gold)},
       towardEye,
       spread,
       2,
       1,
       1,
       {255, 255, 255},
       {0.3f, 0.6f, 0.9f}},
  };
  const float green[3] = {0, 1, 0};
  // The tint stays set for every case, so the rows with mode 2 also show that it is not mixed in
  // unasked.
  gModSetTint(green, 0.4f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world(c.lights);
    polygon(c.positions);
    const QVec3 centre{0, 0, 10};
    // Selection stores each light's reach and intensity in the table, so it has to run for every
    // new world before the polygon is lit.
    gModSelectLightsSoftware(&centre, 5);
    // A grey that no row expects is selected first; if the lighting failed to choose a shade, the
    // colour check would find this one.
    float grey[3] = {0.04f, 0.04f, 0.04f};
    qRndrSetLightShadeColor(grey);
    qRndrSelectLightShade();
    // The call writes to the flags, so it gets a copy and the table row stays as it is.
    int32_t shadeMode = 0, flags = c.flags;
    EXPECT_EQ(gModLightPolygonSoftware(&c.normal, 3, &shadeMode, &flags, nullptr, c.mode), c.result);
    for (int v = 0; v < 3; ++v) EXPECT_NEAR(level(v), c.levels[static_cast<size_t>(v)], 0.01f) << "vertex " << v;
    // A result of 0 means that no light was applied, so those rows have no colour to compare.
    if (c.result) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(qRndrCurrentShade.colour[k], c.colour[static_cast<size_t>(k)], 1e-6f);
    }
  }
}

TEST_F(Lights, LevelsThatVaryAreFlagged) {
  gwLightData ranged = lightRecord(kRangedPoint, 0.2f, 0.3f);
  setRanges(ranged, 2, 6);
  ranged.viewPosition = QVec3{0, 0, 10};
  world({ranged});
  // Distances 1, 1 and 4 from the light give full, full and half strength, so the levels differ
  // and bit 0x40 is expected. The next polygon keeps all three vertices at distance 1.
  polygon({{1, 0, 10}, {1, 0, 10}, {0, 4, 10}});
  const QVec3 centre{0, 0, 10}, normal{0, 0, -1};
  gModSelectLightsSoftware(&centre, 5);
  int32_t mode = 0, flags = 1;
  EXPECT_EQ(gModLightPolygonSoftware(&normal, 3, &mode, &flags, nullptr, 2), 1);
  EXPECT_EQ(flags & 0x40, 0x40);
  polygon({{1, 0, 10}, {0, 1, 10}, {-1, 0, 10}});
  // Drops the 0x40 left by the first call, which would otherwise be mistaken for the second call's
  // answer.
  flags = 1;
  EXPECT_EQ(gModLightPolygonSoftware(&normal, 3, &mode, &flags, nullptr, 2), 1);
  EXPECT_EQ(flags & 0x40, 0) << "all within range 1";
}

TEST_F(Lights, SunShadowsUnderPaletteShading) {
  gModSetPaletteShading(1);
  const uint16_t palette[1] = {0};  // any palette: only its presence counts
  // Shadow 0.3 at the sun's range 1, moving toward 0.8 by the fade: at 12
  // half way (0.55), at 15 seven eighths (0.7375).
  gwLightData sun = lightRecord(kSun | kGwLightRangeLimited | kGwLightInReach, 0.2f, 0.5f);
  // The fade runs over 8 units, so depth 12 is 4/8 and depth 15 is 7/8 of the way. The end value
  // 0.8 is one minus the ambient 0.2.
  setRanges(sun, 8, 16);
  sun.viewDirection = QVec3{0, 0, -1};
  world({sun});
  const QVec3 normal{0, 0, -1}, centre{0, 0, 12};
  ASSERT_EQ(gModSelectLightsSoftware(&centre, 4), 1);

  polygon({{0, 0, 8}, {0, 0, 12}, {0, 0, 15}});
  int32_t mode = 0, flags = 1;
  EXPECT_EQ(gModLightPolygonSoftware(&normal, 3, &mode, &flags, palette, 2), 1);
  EXPECT_NEAR(level(0), 76.5f, 0.01f);
  EXPECT_NEAR(level(1), 140.25f, 0.01f);
  EXPECT_NEAR(level(2), 188.0625f, 0.01f);
  EXPECT_EQ(flags & 0x40, 0x40);
  EXPECT_EQ(qRndrLightShadeSet, qImgFindPaletteShade(&gModLightShade));
  EXPECT_GE(qRndrLightShadeSet, 0);

  // Per-vertex shading not allowed: vertex 0's shadow as one palette level.
  polygon({{0, 0, 8}, {0, 0, 12}, {0, 0, 15}});
  // With bit 1 clear the call reports 0 and puts the result in the vertex's shadow word and the
  // fog shade index instead of the levels.
  flags = 0;
  // Clears the fog shade beforehand, so the index checked below must come from the lighting call.
  qRndrSetFogShade(nullptr, 0);
  EXPECT_EQ(gModLightPolygonSoftware(&normal, 3, &mode, &flags, palette, 2), 0);
  EXPECT_NEAR(gModSoftAttributes[0].word[kQClipWordShadow], 76.5f, 0.01f);
  EXPECT_EQ(level(1), 0.0f);
  // Each shade set takes up 32 indices; a shadow of 0.3 lies 9.6 steps into them, cut to 9.
  EXPECT_EQ(qRndrFogShadeIndex, 32 * qImgFindPaletteShade(&gModLightShade) + 9);
}

TEST_F(Lights, TheModulationFieldShadesTheSunPerVertex) {
  // Base 0.5 and amplitude 0.5 with a wavelength of 128: the factor is 1
  // where both waves are at their top and 0 where one is at its bottom.
  gModLightFluctuateSetWavelength(128);
  gModLightFluctuateSetBaseAndAmp(0.5f, 0.5f);
  gModLightFluctuateEnable(1);
  gwLightData sun = lightRecord(kSun, 0.2f, 0.5f);
  sun.viewDirection = QVec3{0, 0, -1};
  world({sun});
  const QVec3 normal{0, 0, -1}, centre{0, 0, 10};
  gModSelectLightsSoftware(&centre, 50);
  // Camera (x, y, z) is world (x, -y, -z) here.
  polygon({{32, 0, -32}, {32, 0, 32}, {96, 0, -32}});
  // A wave of length 128 peaks at 32 and bottoms at 96 and -32. World z is the negated camera z,
  // so vertex 0 is at world x, z of (32, 32), two peaks, while vertex 1 at (32, -32) and vertex 2
  // at (96, 32) each meet one bottom.
  int32_t mode = 0, flags = 1;
  EXPECT_EQ(gModLightPolygonSoftware(&normal, 3, &mode, &flags, nullptr, 2), 1);
  EXPECT_NEAR(level(0), 76.5f, 0.01f) << "factor 1";
  // The factor scales the sun's whole 0.7, ambient included: 1 - 0 x 0.7 is full shadow, 255,
  // where a factor of 1 leaves 0.3, or 76.5.
  EXPECT_NEAR(level(1), 255.0f, 0.01f) << "factor 0: all shadow";
  EXPECT_NEAR(level(2), 255.0f, 0.01f);
  polygon({{32, 0, -32}, {32, 0, 32}, {96, 0, -32}});
  flags = 0x81;
  gModLightPolygonSoftware(&normal, 3, &mode, &flags, nullptr, 2);
  EXPECT_NEAR(level(1), 204.0f, 0.01f) << "an ambient-only model is not modulated";
}

// ---- flat polygons -------------------------------------------------------------------------------

TEST_F(Lights, FlatPolygonColoursByTable) {
  float white[3] = {1, 1, 1};
  qRndrSetAmbientShade(white);
  // Its range 2 is 64 and it stands about 990 away from the polygon, so it is never selected and
  // the colour must come back untouched.
  gwLightData far = lightRecord(kRangedPoint, 0.2f, 0.3f);
  far.viewPosition = QVec3{0, 0, 1000};
  struct Case {
    const char* name;
    std::vector<gwLightData> lights;
    int32_t colour;
    float minimumLevel;
    int result;
    int32_t expected;
  };
  // From black, 127/256 of a 5-bit field's 31 is 15.4 and of the 6-bit green's 63 is 31.3, cut to
  // 15 and 31. At 190/256 they are 23.0 and 46.8, cut to 23 and 46.
  const Case cases[] = {
      // Level trunc(0.5 x 254) = 127: each field 127 / 256 of the way to white.
      {"one white light", {lightRecord(kPoint, 0.2f, 0.3f)}, 0x0000, 0, 1, 15 << 11 | 31 << 5 | 15},
      {"nothing reaches", {far}, 0x1234, 0, 0, 0x1234},
      // Raised to 0.75: trunc(0.75 x 254) = 190 toward the ambient white.
      {"minimum level", {lightRecord(kPoint, 0.2f, 0.3f)}, 0x0000, 0.75f, 1, 23 << 11 | 46 << 5 | 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world(c.lights);
    polygon({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
    const QVec3 centre{0, 0, 10}, normal{0, 0, -1};
    gModSelectLightsSoftware(&centre, 2);
    // The colour goes in and comes out through the same variable, so every case works on a copy.
    int32_t colour = c.colour;
    EXPECT_EQ(gModLightFlatPolygonSoftware(&normal, 3, &colour, c.minimumLevel, 0, 2), c.result);
    EXPECT_EQ(colour, c.expected);
  }
}

// ---- the modulation field ----------------------------------------------------------------------

// With the default wavelength of 170 the waves peak at 42.5 and bottom at 127.5.
constexpr float kPeak = 42.5f, kTrough = 127.5f;

TEST_F(Lights, FieldOffIsExactlyOne) {
  EXPECT_EQ(gModLightFluctuateAt(kPeak, kPeak), 1.0f);
  // Any nonzero value switches the field on, and the call hands the value back.
  EXPECT_EQ(gModLightFluctuateEnable(5), 5);
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(kPeak, kPeak), 1.0f) << "base 0.8 + amplitude 0.2";
  // One wave at its bottom takes the whole amplitude off the base: 0.8 - 0.2.
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(kTrough, kPeak), 0.6f);
  gModLightFluctuateEnable(0);
  EXPECT_EQ(gModLightFluctuateAt(kTrough, kPeak), 1.0f);
}

TEST_F(Lights, BaseAndAmplitudeAreHeldInsideZeroToOne) {
  struct Case {
    float base, amplitude, wantBase, wantAmplitude;
  };
  // The base is held to 0 to 1 first, then the amplitude to the smaller distance from either end:
  // base 0.7 leaves 0.3, base 1 leaves nothing. The amplitude of -0.5 also comes out as a positive
  // 0.3.
  const Case cases[] = {{1.2f, 0.5f, 1, 0}, {0.7f, -0.5f, 0.7f, 0.3f}, {0.3f, 0.5f, 0.3f, 0.3f}, {-1, 0.2f, 0, 0}};
  gModLightFluctuateEnable(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_FLOAT_EQ(gModLightFluctuateSetBaseAndAmp(c.base, c.amplitude), c.wantBase);
    // The setter returns only the base, so the amplitude is read back through a peak and a trough
    // sample.
    EXPECT_FLOAT_EQ(gModLightFluctuateAt(kPeak, kPeak), c.wantBase + c.wantAmplitude);
    EXPECT_FLOAT_EQ(gModLightFluctuateAt(kTrough, kPeak), c.wantBase - c.wantAmplitude);
  }
}

TEST_F(Lights, FieldSamplesItsSineTableAndDrifts) {
  gModLightFluctuateEnable(1);
  gModLightFluctuateSetBaseAndAmp(0.5f, 0.5f);
  // The table has 128 steps to a wavelength: -42.5 / 170 x 128 is -32, whose low seven bits are
  // 96, three quarters of a turn and so the wave's bottom.
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(-kPeak, kPeak), 0.0f) << "negative steps wrap by their low seven bits";
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(kPeak + 0.5f, kPeak), 1.0f) << "the nearest table step";
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(0, kPeak), 0.5f);
  // A period of 4 s: a quarter turn per second of drift.
  gModLightFluctuateSetPeriod(4);
  const float east[2] = {1, 0}, west[2] = {-1, 0};
  // One second of four shifts the wave by a quarter turn, so position 0 now reads the peak. The
  // drift adds up from call to call.
  gModLightFluctuateAdvance(1, east);
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(0, kPeak), 1.0f);
  gModLightFluctuateAdvance(3, east);
  EXPECT_NEAR(gModLightFluctuateAt(0, kPeak), 0.5f, 1e-6f) << "a whole turn";
  // Two and three seconds westward make -1.25 turns; without the whole turn that is a quarter
  // backwards, the wave's bottom.
  gModLightFluctuateAdvance(2, west);
  gModLightFluctuateAdvance(3, west);
  EXPECT_NEAR(gModLightFluctuateAt(0, kPeak), 0.0f, 1e-6f) << "-5 quarter turns keep their sign: -1 quarter";
}

TEST_F(Lights, ZeroPeriodOrWavelengthSwitchesTheFieldOff) {
  gModLightFluctuateEnable(1);
  gModLightFluctuateSetBaseAndAmp(0.5f, 0.5f);
  // A period of zero is taken as a request to switch off, not stored, so enabling the field again
  // brings the old drift speed back.
  gModLightFluctuateSetPeriod(0);
  EXPECT_EQ(gModLightFluctuateAt(kTrough, kPeak), 1.0f);
  gModLightFluctuateEnable(1);
  EXPECT_FLOAT_EQ(gModLightFluctuateAt(kTrough, kPeak), 0.0f) << "the wavelength was kept";
  const float east[2] = {1, 0};
  gModLightFluctuateAdvance(1.25f, east);  // the default period of 5 s: a quarter turn
  EXPECT_NEAR(gModLightFluctuateAt(0, kPeak), 1.0f, 1e-6f) << "the period was kept";
  gModLightFluctuateSetWavelength(0);
  EXPECT_EQ(gModLightFluctuateAt(kTrough, kPeak), 1.0f);
  gModLightFluctuateEnable(1);
  // Position 85 is half of the kept wavelength of 170, and the quarter turn of drift from above
  // still applies, so the sample lands at three quarters, the bottom.
  EXPECT_NEAR(gModLightFluctuateAt(kTrough - 0.25f * 170, kPeak), 0.0f, 1e-6f) << "k unchanged";
}

}  // namespace
