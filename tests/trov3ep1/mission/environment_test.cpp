// The mission environment read from "world.qrd": every key, its default, the
// Direct3D-only ranges, the cloud band, weather kinds, the fluctuation's
// amplitude rule and the temperature floor; the terrain surface names.
#include <gtest/gtest.h>

#include "CoreState.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "mission_support.h"
#include "qtwod.h"
#include "qvid.h"

namespace {

using namespace missiontest;

// Runs each test against the global gUnload, with a campaign game whose mission is m1. The render
// mode is saved because some tests change it and it affects which ranges are read.
class Environment : public MissionObjectTest {
 protected:
  void SetUp() override {
    MissionObjectTest::SetUp();
    host.game = &game;
    savedMode = qVidRenderMode;
  }
  void TearDown() override {
    // The environment is freed before the base class takes down what SetUp built first.
    gUnload.FreeEnvironment();
    qVidRenderMode = savedMode;
    MissionObjectTest::TearDown();
  }
  // Puts the text in place as the host's world file, then has gUnload read it. The returned
  // reference is to gUnload's own environment, so a later load or FreeEnvironment changes what an
  // earlier reference shows.
  const QMissionEnvironment& load(const std::string& text, const char* mission = "m1") {
    host.worldText = text;
    gUnload.LoadEnvironment("world.qrd", mission);
    return gUnload.Environment();
  }
  TestGame game{kGameCampaign, 0, "c1", "m1"};
  int savedMode = 0;
};

TEST_F(Environment, MissingFileOrSectionKeepsTheDefaults) {
  // The second text has an empty defaults section and one for another name; its jet_ceiling of 9
  // must not leak into m1.
  for (const char* text : {"", "defaults ( ) other ( jet_ceiling 9 )"}) {
    // Both globals start with wrong values, so the test passes only if loading writes the defaults
    // rather than leaving the old values alone.
    gJetCeiling = 1.0f;
    gAmbientTemperature = 3.0f;
    const QMissionEnvironment& e = load(text);
    EXPECT_EQ(e.fogPresent, 0);
    EXPECT_EQ(gJetCeiling, 150.0f);
    EXPECT_EQ(gAmbientTemperature, 20.0f);
    EXPECT_EQ(gAmbientInvTemperature, 0.05f);
    EXPECT_EQ(e.underwaterRange[1], 250.0f);
    EXPECT_EQ(e.underwaterAltitude[1], 100.0f);
    EXPECT_EQ(e.underwaterColor[2], 80.0f);
    EXPECT_EQ(e.cloudPresent, 0);
    EXPECT_EQ(e.fluctuating, 0);
    EXPECT_EQ(e.weather, nullptr);
  }
}

TEST_F(Environment, MissionSectionOverridesTheDefaults) {
  // The mission's section is laid over the defaults key by key, even inside a block: m1 replaces
  // the fog's range but gives no colour, so the colour from the defaults stays.
  const QMissionEnvironment& e =
      load("defaults ( jet_ceiling 200 ai_headlights true fog ( range ( 10 900 ) color ( 1 2 3 ) ) )"
           "m1 ( jet_ceiling 240 fog ( range ( 20 700 ) altitude ( 5 50 ) state 2 ) )");
  EXPECT_EQ(gJetCeiling, 240.0f);
  EXPECT_EQ(e.aiHeadlights, 1);
  EXPECT_EQ(e.fogPresent, 1);
  EXPECT_EQ(e.fogRange[0], 20.0f);
  EXPECT_EQ(e.fogRange[1], 700.0f);
  EXPECT_EQ(e.fogColor[2], 3.0f);  // kept from the defaults
  EXPECT_EQ(e.fogAltitude[1], 50.0f);
  EXPECT_EQ(e.fogState, 2);
}

TEST_F(Environment, HardwareRangesApplyOnlyInDirect3D) {
  const std::string text =
      "m1 ( fog ( range ( 10 500 ) hwrange ( 30 900 ) ) underwater ( range ( 1 60 ) hwrange ( 2 80 ) color ( 9 9 9 ) "
      "altitude ( -5 5 ) ) )";
  struct Case {
    int mode;
    float fogFar, waterFar;
  } cases[] = {{0, 500.0f, 60.0f}, {1, 900.0f, 80.0f}};
  for (const Case& c : cases) {
    // The mode has to be set before load, because reading picks either range or hwrange and stores
    // it in the one fogRange or underwaterRange pair.
    qVidRenderMode = c.mode;
    const QMissionEnvironment& e = load(text);
    EXPECT_EQ(e.fogRange[1], c.fogFar) << c.mode;
    EXPECT_EQ(e.underwaterRange[1], c.waterFar) << c.mode;
    EXPECT_EQ(e.underwaterColor[0], 9.0f);
    EXPECT_EQ(e.underwaterAltitude[0], -5.0f);
  }
}

TEST_F(Environment, CloudBandKeepsWithinNinetyPercentOfTheLayer) {
  struct Case {
    const char* depth;
    // The layer is 100 thick with its middle at 250, so the depth is held between 0 and 90. Depth
    // 95 becomes 90 and gives a band from 160 to 340; depth -4 becomes 0 and the band shrinks to
    // the single height 250.
    float used;
  } cases[] = {{"", 0.0f}, {"depth 10", 10.0f}, {"depth 95", 90.0f}, {"depth -4", 0.0f}};
  for (const Case& c : cases) {
    const QMissionEnvironment& e =
        load(std::string("m1 ( cloud_cover ( top 300 bottom 200 color ( 1 0 0 ) ") + c.depth + " ) )");
    EXPECT_EQ(e.cloudPresent, 1) << c.depth;
    EXPECT_EQ(e.cloudDeathPresent, 0) << c.depth;
    EXPECT_FLOAT_EQ(e.cloudDepthUsed, c.used) << c.depth;
    EXPECT_FLOAT_EQ(e.cloudBand[0], 250.0f - c.used) << c.depth;
    EXPECT_FLOAT_EQ(e.cloudBand[1], 250.0f + c.used) << c.depth;
    // The file gives colours as fractions, so a red of 1 is packed as 255.
    EXPECT_EQ(e.cloudPixel, qVidPackColor(255, 0, 0)) << c.depth;
  }
  const QMissionEnvironment& e = load("m1 ( cloud_cover ( top 10 bottom 0 death ( 1 2 ) ) )");
  EXPECT_EQ(e.cloudDeathPresent, 1);
  EXPECT_EQ(e.cloudDeath[1], 2.0f);
}

TEST_F(Environment, TemperatureOfZeroOrLessIsTwenty) {
  struct Case {
    const char* value;
    // The inverse is kept beside the temperature, so the fallback to 20 also prevents a division
    // by zero and a negative inverse. A valid 40 gives 0.025.
    float want;
  } cases[] = {{"0", 20.0f}, {"-15", 20.0f}, {"40", 40.0f}};
  for (const Case& c : cases) {
    load(std::string("m1 ( ambient_temperature ") + c.value + " )");
    EXPECT_EQ(gAmbientTemperature, c.want) << c.value;
    EXPECT_FLOAT_EQ(gAmbientInvTemperature, 1.0f / c.want) << c.value;
  }
}

TEST_F(Environment, WeatherKinds) {
  struct Case {
    const char* text;
    int kind;
    // Without a count there are 100 particles, and two billion is cut to 10000. An unknown type
    // such as HAIL makes no weather object and reports 0 particles, although the text asks for 40.
    int particles;
  } cases[] = {
      {"weather ( type \"SNOW\" )", 1, 100},
      {"weather ( type \"RAIN\" particles 40 gravity 3 color ( 255 255 255 ) alpha_gradient ( 0.5 0.1 ) )", 2, 40},
      {"weather ( type \"HAIL\" particles 40 )", 0, 0},
      {"weather ( type \"SNOW\" particles 2000000000 )", 1, 10000},
  };
  for (const Case& c : cases) {
    const QMissionEnvironment& e = load(std::string("m1 ( ") + c.text + " )");
    EXPECT_EQ(e.weatherKind, c.kind) << c.text;
    EXPECT_EQ(e.weather != nullptr, c.kind != 0) << c.text;
    EXPECT_EQ(e.weatherParticles, c.particles) << c.text;
    if (e.weather) {
      EXPECT_EQ(e.weather->count, c.particles) << c.text;
    }
    gUnload.FreeEnvironment();
    // The pointer itself has to become null, since a null weather is how the environment says
    // there is none.
    EXPECT_EQ(gUnload.Environment().weather, nullptr);
  }
  const QMissionEnvironment& e = load("m1 ( weather ( type \"RAIN\" gravity 3 alpha_gradient ( 0.5 0.1 ) ) )");
  ASSERT_NE(e.weather, nullptr);
  EXPECT_EQ(e.weather->gravity, 3.0f);
  EXPECT_EQ(e.weather->nearGradient, 0.5f);
}

TEST_F(Environment, FluctuationNeedsAnAmplitude) {
  struct Case {
    const char* text;
    uint8_t on;
    // Leaving the amplitude out differs from writing 0: an empty block fluctuates at 0.3, while an
    // explicit 0 switches the fluctuation off.
    float amplitude;
  } cases[] = {
      {"fluctuate ( )", 1, 0.3f},
      {"fluctuate ( amplitude 0 )", 0, 0.0f},
      {"fluctuate ( amplitude 0.5 period 2 heading 90 )", 1, 0.5f},
  };
  for (const Case& c : cases) {
    const QMissionEnvironment& e = load(std::string("m1 ( ") + c.text + " )");
    EXPECT_EQ(e.fluctuating, c.on) << c.text;
    EXPECT_FLOAT_EQ(e.fluctuationAmplitude, c.amplitude) << c.text;
    gUnload.FreeEnvironment();
  }
  const QMissionEnvironment& e = load("m1 ( fluctuate ( heading 90 ) )");
  // The heading is in degrees, so 90 gives a sine of 1. Period, wavelength and base are not in the
  // text and show their defaults; the base of 0.7 and the default amplitude of 0.3 add up to 1.
  EXPECT_NEAR(e.headingSin, 1.0f, 1e-6);
  EXPECT_EQ(e.fluctuationPeriod, 5.0f);
  EXPECT_EQ(e.fluctuationWavelength, 500.0f);
  EXPECT_FLOAT_EQ(e.fluctuationBase, 0.7f);
}

TEST_F(Environment, NearFarClipReplacesTheCameraRange) {
  const QMissionEnvironment& e = load("m1 ( camera ( nearfar_clip ( 0.5 3000 ) ) )");
  EXPECT_EQ(e.clip[0], 0.5f);
  EXPECT_EQ(e.clip[1], 3000.0f);
}

TEST_F(Environment, GameTypeSectionWinsOverTheMissionName) {
  // A game that hands out an environment section of its own. Both it and m1 set jet_ceiling, so 77
  // instead of 240 shows which one is used.
  class OwnSection : public TestGame {
   public:
    OwnSection() : TestGame(kGameCampaign, 0, "c1", "m1") {}
    QRdrNode* GetEnvironmentNode() override { return node; }
    QRdrNode* node = nullptr;
  } own;
  own.node = parse("( jet_ceiling 77 )");
  host.game = &own;
  load("m1 ( jet_ceiling 240 )");
  EXPECT_EQ(gJetCeiling, 77.0f);
}

// The camera reads the four heights through MissionGetHeightFade; heights
// that fall would give the ramps negative widths, so such a fade is refused.
TEST_F(Environment, HeightFadeNeedsRisingHeights) {
  struct Case {
    const char* text;
    bool present;
    // The order is low start, low end, high start, high end, and no value may be below the one
    // before it. Equal heights pass, as in 10 10 10 10, but low ( 0 10 ) with high ( 5 60 ) is
    // refused because 5 is below 10. A missing pair is refused as well.
    float bounds[4];
  } cases[] = {
      {"", false, {}},
      {"height_fade ( low ( -5 10 ) high ( 40 60 ) )", true, {-5, 10, 40, 60}},
      {"height_fade ( low ( 10 10 ) high ( 10 10 ) )", true, {10, 10, 10, 10}},
      {"height_fade ( low ( 10 5 ) high ( 40 60 ) )", false, {}},
      {"height_fade ( low ( 0 10 ) high ( 5 60 ) )", false, {}},
      {"height_fade ( low ( 0 10 ) )", false, {}},
  };
  for (const Case& c : cases) {
    load(std::string("m1 ( ") + c.text + " )");
    // No expected bound is 7, so a height left unwritten would show.
    float b[4] = {7, 7, 7, 7};
    ASSERT_EQ(MissionGetHeightFade(b), c.present) << c.text;
    if (c.present) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.bounds[i]) << c.text << " " << i;
    }
    gUnload.FreeEnvironment();
    // Once the environment is freed the fade must be gone too, or the heights of one mission would
    // carry over to the next.
    EXPECT_FALSE(MissionGetHeightFade(b)) << c.text;
  }
}

// The fade value reaches the fade overlay only after the start-of-mission
// fade-in is over, clamped to 0..1.
TEST_F(Environment, HeightFadeDrivesTheFinishedFadeOverlay) {
  CQFadeOverlay& fade = MissionFadeOverlay();
  fade.Begin(false);
  MissionSetFadeOverlay(0.25f);
  EXPECT_EQ(fade.progress, 1.0);  // the fade-in still runs
  // Sets by hand the state a finished fade-in leaves, instead of stepping through more than three
  // seconds.
  fade.done = 1;
  fade.progress = 0.0;
  struct Case {
    float value;
    double progress;
  } cases[] = {{0.25f, 0.25}, {1.5f, 1.0}, {-2.0f, 0.0}, {1.0f, 1.0}};
  for (const Case& c : cases) {
    MissionSetFadeOverlay(c.value);
    EXPECT_EQ(fade.progress, c.progress) << c.value;
  }
  // The overlay is shared, so its tint is cleared for whatever runs next.
  fade.progress = 0.0;
}

// The weather is what the camera shows under open sky and hides under a roof.
TEST_F(Environment, WeatherIsTheExteriorOverlay) {
  bool shown = true;
  load("m1 ( )");
  // The return value tells whether there is an overlay at all; the flag passed in tells whether it
  // is shown, and is read only after a true answer.
  EXPECT_FALSE(MissionExteriorOverlay(&shown));
  MissionShowExteriorOverlay(true);  // nothing to show: no effect, no crash
  const QMissionEnvironment& e = load("m1 ( weather ( type \"RAIN\" particles 4 ) )");
  ASSERT_NE(e.weather, nullptr);
  // Hiding, showing and hiding again runs the switch in both directions on the same weather
  // object.
  for (bool show : {false, true, false}) {
    MissionShowExteriorOverlay(show);
    ASSERT_TRUE(MissionExteriorOverlay(&shown));
    EXPECT_EQ(shown, show);
    EXPECT_EQ(e.weather->IsHidden(), !show);
  }
}

TEST(TerrainNames, KindsAndUnknown) {
  EXPECT_STREQ(TerrainSurfaceName(0), "default");
  EXPECT_STREQ(TerrainSurfaceName(7), "trov");
  EXPECT_STREQ(TerrainSurfaceName(10), "noslip");
  // 11 and -1 lie just outside the named kinds 0 to 10, and a caller still gets a printable name
  // for them.
  EXPECT_STREQ(TerrainSurfaceName(11), "unknown");
  EXPECT_STREQ(TerrainSurfaceName(-1), "unknown");
}

}  // namespace
