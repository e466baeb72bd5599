// Every game setting: its stored form, its round trip through the settings
// store, the defaults of the rules, and the behaviour of the setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "Detail.h"
#include "qrdr.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "trov_test.h"

namespace {

const char* const kCompany = "Halcyra";
const char* const kProduct = "Trovlancer 3 EP1";

// Registry path only, no DetailInit: each test starts the settings itself, so it can first write a
// rules file or occupy a setting's name.
class Settings : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    qSysSetRegistryPath(kCompany, kProduct, "1.0");
  }
  // The settings are freed before the base fixture is torn down, the reverse of the set-up order.
  void TearDown() override {
    qSysFreeSettings();
    HeadlessTest::TearDown();
  }
  // Writes the settings, forgets them and starts again from the store.
  void restart() {
    ASSERT_EQ(qSysWriteSettings(), 1);
    // Setting the path again drops the values in memory, so what the next DetailInit shows comes
    // from the store, or from the defaults where nothing was stored.
    qSysSetRegistryPath(kCompany, kProduct, "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
  }
};

// Pins the layout that stored settings depend on. Type 0 goes with the integers, 1 with the
// floats, 3 with the 260-byte name and 7 with the raw blocks. Scope 1 marks what survives a
// restart; a scope 2 setting such as VMode goes back to its default, as the end of
// EachSettingRoundTrips shows.
TEST_F(Settings, StoredForms) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  struct Form {
    const char* name;
    int32_t type, size, scope;
  };
  const Form forms[] = {
      {"HWCardFlag", 0, 4, 1},      {"HWCardDev", 0, 4, 1},        {"TextureMemory_SW", 0, 4, 1},
      {"TextureMemory_HW", 0, 4, 1}, {"GfxFlags_SW", 0, 4, 1},      {"GfxFlags_HW", 0, 4, 1},
      {"SoundLOD", 0, 4, 1},        {"ObjectLOD_SW", 0, 4, 1},     {"ObjectLOD_HW", 0, 4, 1},
      {"EffectsLevel_SW", 0, 4, 1}, {"EffectsLevel_HW", 0, 4, 1},  {"ShadowParts_SW", 0, 4, 1},
      {"ShadowParts_HW", 0, 4, 1},  {"Shadow", 0, 4, 1},           {"GameOptions", 0, 4, 1},
      {"MouseAccelX", 1, 4, 1},     {"MouseAccelY", 1, 4, 1},      {"JoyAccelX", 1, 4, 1},
      {"JoyAccelY", 1, 4, 1},       {"GameIntensity", 0, 4, 1},    {"MouseMode", 0, 4, 1},
      {"SoundVolume", 1, 4, 1},     {"CDVolume", 1, 4, 1},         {"VStride", 0, 4, 2},
      {"Camera", 7, 12, 2},         {"Render", 7, 40, 2},          {"Display", 7, 40, 2},
      {"Window", 7, 40, 2},         {"VMode", 0, 4, 2},            {"InGameVMode", 0, 4, 1},
      {"ActiveCtlCfg", 3, 260, 1},
  };
  for (const Form& f : forms) {
    QSetting* s = DetailSetting(f.name);
    // This must stop the test on a missing setting, because the next lines read through the
    // pointer.
    ASSERT_NE(s, nullptr) << f.name;
    EXPECT_EQ(s->type, f.type) << f.name;
    EXPECT_EQ(s->size, f.size) << f.name;
    EXPECT_EQ(s->scope, f.scope) << f.name;
  }
}

// A null rules name is valid: DetailInit still returns 1 and each setting takes its built-in
// default.
TEST_F(Settings, DefaultsWithoutRules) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  EXPECT_EQ(DetailGetHWCardFlag(), 0);
  EXPECT_EQ(DetailGetHWCardDev(), -1);
  EXPECT_EQ(DetailGetCameraMode(), 1);
  EXPECT_EQ(DetailGetHeatMgmt(), 1);
  EXPECT_EQ(DetailGetUseJoystick(), 1);
  EXPECT_EQ(DetailGetFastMenu(), 0);
  EXPECT_EQ(DetailGetVMode(), 5);
  EXPECT_EQ(DetailGetInGameVMode(), 5);
  EXPECT_FLOAT_EQ(DetailGetMouseAccelX(), 1.3f);
  EXPECT_FLOAT_EQ(DetailGetSoundVolume(), 0.5f);
  EXPECT_EQ(DetailGetMouseMode(), 2);
  EXPECT_EQ(DetailGetGameIntensity(), 1);
  EXPECT_EQ(DetailGetVStride(), 1);
  EXPECT_STREQ(DetailGetActiveCtlCfg(), "DefaultCtlConfig");
  EXPECT_EQ(DetailGetDisplayWidth(), 640);
  EXPECT_EQ(DetailGetDisplayDepth(), 16);
  // The hardware variant was set last and stays selected until the device
  // choice: lighting, transparency, perspective and global light.
  EXPECT_EQ(DetailRendererSelector(), 1);
  // Bit 4 is masked out, so its state does not matter here. The rest must be exactly 27 for
  // hardware and, below, 11 for software.
  EXPECT_EQ(DetailGetGfxFlags() & ~4, 1 | 2 | 8 | 16);
  EXPECT_EQ(DetailGetEffectsLevel(), 0);
  // The selector decides which of the _SW and _HW settings the shared getters read, so the same
  // call gives 0 before this line and 1 after it.
  DetailSetRendererSelector(0);  // software: no global light
  EXPECT_EQ(DetailGetGfxFlags() & ~4, 1 | 2 | 8);
  EXPECT_EQ(DetailGetEffectsLevel(), 1);
}

// Follows keywords from the file through the rules into the getters: QVID_800x600x16 becomes 6,
// camTetherZ becomes 2. The file is written under "game" but named without a folder.
TEST_F(Settings, RuleDefaultsComeFromTheFile) {
  tree.write("game/rules.qrd",
             "(VMode ((DEFAULT QVID_800x600x16)) InGameVMode ((DEFAULT QVID_1024x768x16))\n"
             " CameraMode ((DEFAULT camTetherZ)) FastMenu ((DEFAULT TRUE)) AllVideoBuffer ((DEFAULT TRUE))\n"
             " TextureMemory_SW (((CPU_MHZ >= 266) TEXMEM_8MB) (DEFAULT TEXMEM_4MB)))");
  ASSERT_EQ(DetailInit("rules.qrd"), 1);
  EXPECT_EQ(DetailGetVMode(), 6);
  EXPECT_EQ(DetailGetInGameVMode(), 7);
  EXPECT_EQ(DetailGetCameraMode(), 2);
  EXPECT_EQ(DetailGetFastMenu(), 1);
  // AllVideoBuffer has no getter of its own here; its TRUE shows up as bit 0x10000 of the graphics
  // flags.
  EXPECT_NE(DetailGetGfxFlags() & 0x10000, 0);
  DetailSetRendererSelector(0);
  // 3000 >= 266 holds, so the first rule gives TEXMEM_8MB, which is 3; the DEFAULT after it would
  // have given 5.
  EXPECT_EQ(DetailGetTextureMemory(), 3);  // the test machine runs at 3000 MHz
  // A named file that cannot be found is a failure, unlike a null name.
  EXPECT_EQ(DetailInit("missing.qrd"), 0);
}

// Each setting's setter, then the value read back after the store wrote and
// read it again.
TEST_F(Settings, EachSettingRoundTrips) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  // One row per setting. The renderer-specific rows select their renderer in both steps, since an
  // earlier row may have left the other one selected.
  struct Trip {
    const char* name;
    std::function<void()> set;
    std::function<bool()> check;
  };
  // The floats are exact binary fractions (2.5, 0.25, 0.125), so comparing with == after the round
  // trip is sound. The device row also expects the card flag to be 1, though it calls only the
  // device setter.
  const Trip trips[] = {
      {"HWCardDev", [] { DetailSetHWCardDev(2); }, [] { return DetailGetHWCardDev() == 2 && DetailGetHWCardFlag() == 1; }},
      {"TextureMemory_SW", [] { DetailSetRendererSelector(0), DetailSetTextureMemory(4); },
       [] { return DetailSetRendererSelector(0), DetailGetTextureMemory() == 4; }},
      {"TextureMemory_HW", [] { DetailSetRendererSelector(1), DetailSetTextureMemory(6); },
       [] { return DetailSetRendererSelector(1), DetailGetTextureMemory() == 6; }},
      {"GfxFlags_SW", [] { DetailSetRendererSelector(0), DetailSetGfxFlags(0x1000B); },
       [] { return DetailSetRendererSelector(0), DetailGetGfxFlags() == 0x1000B; }},
      {"GfxFlags_HW", [] { DetailSetRendererSelector(1), DetailSetGfxFlags(0x60011); },
       [] { return DetailSetRendererSelector(1), DetailGetGfxFlags() == 0x60011; }},
      {"SoundLOD", [] { DetailSetSoundLOD(2); }, [] { return DetailGetSoundLOD() == 2; }},
      {"ObjectLOD_SW", [] { DetailSetRendererSelector(0), DetailSetObjectLOD(2); },
       [] { return DetailSetRendererSelector(0), DetailGetObjectLOD() == 2; }},
      {"EffectsLevel_HW", [] { DetailSetRendererSelector(1), DetailSetEffectsLevel(1); },
       [] { return DetailSetRendererSelector(1), DetailGetEffectsLevel() == 1; }},
      {"ShadowParts_SW", [] { DetailSetRendererSelector(0), DetailSetShadowParts(1); },
       [] { return DetailSetRendererSelector(0), DetailGetShadowParts() == 1; }},
      {"ObjectLOD_HW", [] { DetailSetRendererSelector(1), DetailSetObjectLOD(1); },
       [] { return DetailSetRendererSelector(1), DetailGetObjectLOD() == 1; }},
      {"EffectsLevel_SW", [] { DetailSetRendererSelector(0), DetailSetEffectsLevel(2); },
       [] { return DetailSetRendererSelector(0), DetailGetEffectsLevel() == 2; }},
      {"ShadowParts_HW", [] { DetailSetRendererSelector(1), DetailSetShadowParts(1); },
       [] { return DetailSetRendererSelector(1), DetailGetShadowParts() == 1; }},
      {"Shadow", [] { DetailSetRendererSelector(1), DetailSetShadow(0); },
       [] { return DetailSetRendererSelector(1), DetailGetShadow() == 0; }},
      {"GameOptions", [] { DetailSetInvincible(1), DetailSetKX2JJets(1), DetailSetHeatMgmt(0); },
       [] { return DetailGetInvincible() == 1 && DetailGetKX2JJets() == 1 && DetailGetHeatMgmt() == 0; }},
      {"MouseAccelX", [] { DetailSetMouseAccelX(2.5f); }, [] { return DetailGetMouseAccelX() == 2.5f; }},
      {"MouseAccelY", [] { DetailSetMouseAccelY(0.25f); }, [] { return DetailGetMouseAccelY() == 0.25f; }},
      {"JoyAccelX", [] { DetailSetJoyAccelX(3.0f); }, [] { return DetailGetJoyAccelX() == 3.0f; }},
      {"JoyAccelY", [] { DetailSetJoyAccelY(0.5f); }, [] { return DetailGetJoyAccelY() == 0.5f; }},
      {"GameIntensity", [] { DetailSetGameIntensity(2); }, [] { return DetailGetGameIntensity() == 2; }},
      {"MouseMode", [] { DetailSetMouseMode(1); }, [] { return DetailGetMouseMode() == 1; }},
      {"SoundVolume", [] { DetailSetSoundVolume(0.75f); }, [] { return DetailGetSoundVolume() == 0.75f; }},
      {"CDVolume", [] { DetailSetCDVolume(0.125f); }, [] { return DetailGetCDVolume() == 0.125f; }},
      {"InGameVMode", [] { DetailSetInGameVMode(9); }, [] { return DetailGetInGameVMode() == 9; }},
      {"ActiveCtlCfg", [] { DetailSetActiveCtlCfg("Keys Of Mine"); },
       [] { return std::strcmp(DetailGetActiveCtlCfg(), "Keys Of Mine") == 0; }},
  };
  // All setters run before the one restart, and all checks after it, so a new row must not
  // overwrite what another row checks. This also shows that the settings do not disturb each other
  // in the store.
  for (const Trip& t : trips) t.set();
  restart();
  for (const Trip& t : trips) EXPECT_TRUE(t.check()) << t.name;
  // Run-time settings are never stored.
  DetailSetVMode(7);
  // The 7 just set is lost and the default 5 comes back, because VMode has scope 2.
  restart();
  EXPECT_EQ(DetailGetVMode(), 5);
}

TEST_F(Settings, AStoredNameThatFillsItsFieldEndsInsideIt) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  // Fills all 260 bytes, leaving no terminator. After the reload the last byte has to be the
  // terminator, hence a length of 259; otherwise strlen would run past the field.
  std::memset(DetailSetting("ActiveCtlCfg")->value.block, 'k', 260);
  restart();
  EXPECT_EQ(std::strlen(DetailGetActiveCtlCfg()), 259u);
}

TEST_F(Settings, ASettingThatCannotBeCreatedIsSkipped) {
  // Another type under the same name: the game cannot create its own.
  ASSERT_NE(qSysAddSetting("SoundLOD", 7, 8, 2), nullptr);
  // Both names are taken before DetailInit, with type 7 where the game wants type 0. DetailInit
  // must still succeed, and the accessors must cope with having no setting behind them.
  ASSERT_NE(qSysAddSetting("GameOptions", 7, 8, 2), nullptr);
  ASSERT_EQ(DetailInit(nullptr), 1);
  EXPECT_EQ(DetailGetSoundLOD(), 0);
  // With no setting to write to, the setter does nothing and the getter keeps giving 0.
  DetailSetSoundLOD(2);
  EXPECT_EQ(DetailGetSoundLOD(), 0);
  // Camera mode, invincibility and fast menus are all kept in GameOptions, so losing that one
  // setting makes each of them read 0. The camera mode would otherwise default to 1.
  EXPECT_EQ(DetailGetCameraMode(), 0);
  DetailSetInvincible(1);
  EXPECT_EQ(DetailGetInvincible(), 0);
  EXPECT_EQ(DetailSetFastMenu(1), 0);
}

// The camera mode is held in two bits of GameOptions: bit 0 means mode 1, bit 8 alone means mode
// 2, neither means mode 0. Setting 2 clears bit 0, while setting 1 leaves bit 8 as it was, so the
// reader has to look at bit 0 first.
TEST_F(Settings, CameraModeBits) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  DetailSetCameraMode(2);
  EXPECT_EQ(DetailGetGameOptions() & 0x101, 0x100);
  DetailSetCameraMode(1);  // bit 8 stays; bit 0 wins
  EXPECT_EQ(DetailGetGameOptions() & 0x101, 0x101);
  EXPECT_EQ(DetailGetCameraMode(), 1);
  // A mode outside 0 to 2 is ignored and the former one stays.
  DetailSetCameraMode(7);
  EXPECT_EQ(DetailGetCameraMode(), 1);
  DetailSetCameraMode(0);
  EXPECT_EQ(DetailGetGameOptions() & 0x101, 0);
}

// Returning the old value lets a caller switch the option for a while and put it back. The option
// is bit 0x200 of GameOptions.
TEST_F(Settings, FastMenuReturnsThePreviousValue) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  EXPECT_EQ(DetailSetFastMenu(1), 0);
  EXPECT_EQ(DetailSetFastMenu(0), 1);
  EXPECT_EQ(DetailGetGameOptions() & 0x200, 0);
}

TEST_F(Settings, ShadowBelongsToTheHardwareRenderer) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  DetailSetRendererSelector(1);
  DetailSetShadow(0);
  DetailSetRendererSelector(0);
  // With software selected this write must be dropped. Had it reached the setting, the last check,
  // made with hardware selected again, would read 1.
  DetailSetShadow(1);
  EXPECT_EQ(DetailGetShadow(), 0);
  DetailSetRendererSelector(1);
  EXPECT_EQ(DetailGetShadow(), 0);
}

// Mode 3 renders at 320x240 into a 640x480 window, so each pixel is doubled and the point
// conversions halve or double the coordinates in place.
TEST_F(Settings, VideoModesSizeTheRectangles) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  DetailSetVMode(3);
  EXPECT_EQ(DetailGetRenderRect()->width, 320);
  EXPECT_EQ(DetailGetWindowRect()->width, 640);
  EXPECT_EQ(DetailGetPixelDouble(), 1);
  QPoint p{100, 50};
  DisplayToRenderPoint(&p);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 25);
  // Halving gives (2500, -20), which is then clamped to the render rectangle: 319 is the last
  // column of 320, and 0 the first row.
  QPoint far{5000, -40};
  DisplayToRenderPoint(&far);
  EXPECT_EQ(far.x, 319);
  EXPECT_EQ(far.y, 0);
  RenderToWindowPoint(&p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
  DetailSetVMode(7);
  EXPECT_EQ(DetailGetDisplayWidth(), 1024);
  EXPECT_EQ(DetailGetPixelDouble(), 0);
  // Moves the origin away from (0, 0), so that the next mode change has something to reset.
  DetailSetDisplayOrigin(10, 20);
  DetailSetVMode(4);  // sizes stay, origins go to (0, 0)
  EXPECT_EQ(DetailGetDisplayRect()->left, 0);
  EXPECT_EQ(DetailGetDisplayRect()->top, 0);
  EXPECT_EQ(DetailGetDisplayWidth(), 1024);
  // The last row is inclusive: top 0 plus height 768 minus 1.
  EXPECT_EQ(DetailGetDisplayRect()->lastRow, 767);
}

TEST_F(Settings, NoClutterFromTheLevelAndFromTheCommandLine) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  DetailSetObjectLOD(2);
  EXPECT_EQ(DetailGetNoClutter(), 1);
  DetailSetObjectLOD(1);
  EXPECT_EQ(DetailGetNoClutter(), 0);
  // The option stays when the start-up re-applies the level.
  DetailSetNoClutter(1);
  // The object level is still 1, and setting that level cleared the option a moment ago. Applying
  // all settings must therefore not clear it in the same way.
  DetailApplyAll();
  EXPECT_EQ(DetailGetNoClutter(), 1);
}

TEST_F(Settings, GameIntensityRows) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  // The number is stored as given, and only the row lookup is clamped: 5 picks the last row,
  // "high", and -1 the first, "low".
  DetailSetGameIntensity(5);
  EXPECT_EQ(DetailGetGameIntensity(), 5);
  EXPECT_STREQ(DetailIntensity().name, "high");
  EXPECT_FLOAT_EQ(DetailIntensity().damage, 1.3f);
  DetailSetGameIntensity(-1);
  EXPECT_STREQ(DetailIntensity().name, "low");
  EXPECT_EQ(DetailIntensity().noDamageFlash, 1);
  // A row in "intensity.qrd" replaces the built-in one only when whole.
  tree.write("game/intensity.qrd", "(medium (0.25 2 1.5 TRUE FALSE) high (1 2 3))");
  // The file was written after DetailInit and still takes effect, so no restart is needed. Its
  // medium row has all five values and replaces the built-in one.
  DetailSetGameIntensity(1);
  EXPECT_FLOAT_EQ(DetailIntensity().aiInterval, 0.25f);
  EXPECT_FLOAT_EQ(DetailIntensity().aiAim, 2.0f);
  EXPECT_EQ(DetailIntensity().noDamageFlash, 1);
  EXPECT_EQ(DetailIntensity().noHeatEffect, 0);
  DetailSetGameIntensity(2);
  // The high row in the file has only three values, so none of them is used: the interval stays at
  // the built-in 1.2 and does not become 1.
  EXPECT_FLOAT_EQ(DetailIntensity().aiInterval, 1.2f);
}

TEST_F(Settings, GraphicsFlagsChooseTheLightMapMode) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  struct Case {
    int flags, mode;
  };
  // Bit 0x20000 alone gives 1, 0x40000 alone gives 2, both together give -1, and other flags
  // without either give 0. The pair has to be told apart from the single bits.
  const Case cases[] = {{0x20000, 1}, {0x60000, -1}, {0x40000, 2}, {0x1, 0}};
  for (const Case& c : cases) {
    DetailSetGfxFlags(c.flags);
    EXPECT_EQ(DetailLightMapMode(), c.mode) << c.flags;
    // The engine's own mode, which the 3D drawing reads, follows.
    EXPECT_EQ(qVidLightMapMode, c.mode) << c.flags;
  }
  DetailSetGfxFlags(0);  // no flags: the mode stays
  EXPECT_EQ(DetailLightMapMode(), 0);
  EXPECT_EQ(qVidLightMapMode, 0);
}

// Re-applying every setting at start-up hands the selected renderer's
// light-map choice to the engine, so the 3D drawing uses light maps only when
// the hardware flags ask for them.
TEST_F(Settings, ApplyingAllSettingsSetsTheEngineLightMapMode) {
  ASSERT_EQ(DetailInit(nullptr), 1);
  struct Case {
    int hardware, hwFlags, swFlags, mode;
  };
  // The two renderers get flags that lead to different modes, so the result tells whose were used.
  // In the first row hardware gives 1 where software would have given 2.
  const Case cases[] = {{1, 0x1 | 0x20000, 0x1 | 0x40000, 1},
                        {1, 0x1 | 0x60000, 0x1, -1},
                        {0, 0x1 | 0x20000, 0x1 | 0x40000, 2},
                        {0, 0x1 | 0x20000, 0x1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DetailSetRendererSelector(1);
    DetailSetGfxFlags(c.hwFlags);
    DetailSetRendererSelector(0);
    DetailSetGfxFlags(c.swFlags);
    // Software is the selected renderer at this point, so the hardware rows pass only if the card
    // flag decides which flags are applied.
    DetailSetHWCardFlag(c.hardware);
    qVidLightMapMode = 7;  // anything the apply must replace
    DetailApplyAll();
    EXPECT_EQ(qVidLightMapMode, c.mode);
  }
  // The engine's mode is a global that outlives this test, so it is not left at the last case's
  // value.
  qVidLightMapMode = -1;
}

}  // namespace
