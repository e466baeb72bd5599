// The graphics and audio options screen driven headless: what the
// installation and the devices allow, the resolution and texture lists per
// device, lighting and the inverted levels both ways, the volume preview and
// its undoing, and the question a new device asks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Detail.h"
#include "FrontEndStates.h"
#include "GameOptionsState.h"
#include "GfxOptionsState.h"
#include "plat_settings.h"
#include "plat_video_test.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "screen_support.h"
#include "shipped_support.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0";

std::vector<int32_t> values(const CQCycleButton& b) {
  std::vector<int32_t> out;
  for (const auto& item : b.items) out.push_back(item.value);
  return out;
}

// Video memory the fake devices report: device 0 answers with gMemory
// bytes (or fails below 0), device 1 has 4 MB.
int64_t gMemory = 32 << 20;
int32_t fakeVideoMemory(int32_t device, int32_t* total, int32_t* freeBytes) {
  const int64_t bytes = device == 1 ? (4 << 20) : gMemory;
  if (bytes < 0) return 0;
  if (total) *total = static_cast<int32_t>(bytes);
  if (freeBytes) *freeBytes = static_cast<int32_t>(bytes);
  return 1;
}

class GfxOptions : public screentest::ScreenTest {
 protected:
  PlatTestOptions options() const override {
    PlatTestOptions o = ScreenTest::options();
    machine_ = tree.write("game/machine.reg", std::string("[") + kKey + "]\n\"InstallOptions\"=dword:0x00000000\n")
                   .string();
    o.machineSettingsFile = machine_.c_str();
    return o;
  }
  void SetUp() override {
    ScreenTest::SetUp();
    // Two displays: the second lists nothing above 1024 x 768.
    PlatTestVideoOptions video;
    PlatTestDisplay second;
    second.name = "Second";
    second.description = "Cobalt Lantern 4";
    second.modes = {{640, 480, 16}, {800, 600, 16}, {1024, 768, 16}};
    video.displays.push_back(second);
    start(video);
    ASSERT_EQ(open(5), 0);
    savedHook = qVidHookTable.videoMemory;
    qVidHookTable.videoMemory = fakeVideoMemory;
    gMemory = 32 << 20;
    writeOptionScreens();
    install(0xFFFFF);
  }
  void TearDown() override {
    if (entered) gfx()->Exit();
    parent.reset();
    qVidHookTable.videoMemory = savedHook;
    ScreenTest::TearDown();
  }
  void install(uint32_t optionsWord) {
    PlatKey* k = nullptr;
    ASSERT_EQ(platSettingsOpen(PlatHive::Machine, kKey, true, &k), PlatStatus::Ok);
    ASSERT_EQ(platSettingsWrite(k, "InstallOptions", PlatValueType::Dword, &optionsWord, 4), PlatStatus::Ok);
    platSettingsClose(k);
    QSysInfo info;
    qSysDetect(&info);
    ASSERT_EQ(qSysHasInstallOption(-1) != 0, optionsWord != 0);
  }
  // The game options screen (the parent) and its graphics screen, made afresh.
  CQGfxOptionsDialog* make() {
    parent.reset(static_cast<CQGameOptionsState*>(CreateGameOptionsState()));
    return gfx()->Options();
  }
  CQGfxOptionsState* gfx() { return static_cast<CQGfxOptionsState*>(parent->GfxState()); }
  CQGfxOptionsDialog* enter() {
    if (!parent) make();
    EXPECT_EQ(gfx()->Enter(), 1);
    entered = true;
    return gfx()->Options();
  }
  std::unique_ptr<CQGameOptionsState> parent;
  bool entered = false;
  int32_t (*savedHook)(int32_t, int32_t*, int32_t*) = nullptr;
  mutable std::string machine_;
};

TEST_F(GfxOptions, InstallOptionsChooseTheDevicesAndSoundLevels) {
  struct Case {
    uint32_t options;
    std::vector<int32_t> devices, sound;
  };
  const Case cases[] = {
      {0x0000FF00, {-1}, {}},
      {0x000000FF, {0, 1}, {}},
      {0x0005FFFF, {-1, 0, 1}, {0, 2}},
      {0x00010100, {-1}, {2}},
      {0x00040001, {0, 1}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.options);
    install(c.options);
    CQGfxOptionsDialog* d = make();
    ASSERT_TRUE(d->loaded);
    EXPECT_EQ(values(d->videoDevice), c.devices);
    EXPECT_EQ(values(d->soundQuality), c.sound);
    if (c.devices.size() > 1) {
      EXPECT_EQ(d->videoDevice.items[c.devices.size() - 1].text, "Cobalt Lantern 4");
    }
  }
  EXPECT_EQ(std::string(gfx()->Name()), "Gfx and Audio Options State");
}

TEST_F(GfxOptions, TextureLevelsFollowInstallationAndVideoMemory) {
  struct Case {
    uint32_t options;
    int device;
    int64_t memory;
    std::vector<int32_t> levels;
  };
  const Case cases[] = {
      {0x0007, 0, 32 << 20, {6, 5, 3}},
      {0x0007, 1, 0, {6, 5}},  // the 4 MB device: no 8 MB textures
      {0x0007, 0, -1, {6}},    // the query fails: as for 2 MB
      {0x0007, 0, 0, {6}},     // no memory reported: as for 2 MB
      {0x0003, 0, 32 << 20, {6, 5}},
      {0x0700, -1, 0, {6, 5, 0}},
      {0x0500, -1, 0, {6, 0}},
  };
  CQGfxOptionsDialog* d = make();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.options << " " << c.device);
    install(c.options);
    gMemory = c.memory;
    d->textures.FillTextures(c.device);
    EXPECT_EQ(values(d->textures), c.levels);
    EXPECT_EQ(d->textures.CurrentValue(), 6);  // the remembered level
  }
}

TEST_F(GfxOptions, ResolutionsPerDeviceAndTheRememberedOneClamped) {
  CQGfxOptionsDialog* d = make();
  d->resolution.FillResolutions(-1);
  EXPECT_EQ(values(d->resolution), (std::vector<int32_t>{3, 5}));
  d->resolution.FillResolutions(0);
  EXPECT_EQ(values(d->resolution), (std::vector<int32_t>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(d->resolution.items.back().text, "1600 x 1200");
  // The device without 1600 x 1200: its list stops at 1024 x 768 and the
  // remembered 1600 x 1200 comes down to it.
  *d->RememberedMode(1) = 10;
  d->videoDevice.SelectByValue(1);
  d->OnCommand(CQGfxOptionsDialog::kDevice, 1, 0);
  EXPECT_EQ(values(d->resolution), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(d->resolution.CurrentValue(), 7);
  // A choice is remembered for the device shown.
  d->resolution.SelectByValue(6);
  d->OnCommand(CQGfxOptionsDialog::kResolution, 1, 0);
  EXPECT_EQ(*d->RememberedMode(1), 6);
  d->videoDevice.SelectByValue(0);
  d->OnCommand(CQGfxOptionsDialog::kDevice, 1, 0);
  EXPECT_EQ(d->resolution.CurrentValue(), 5);
  d->videoDevice.SelectByValue(1);
  d->OnCommand(CQGfxOptionsDialog::kDevice, 1, 0);
  EXPECT_EQ(d->resolution.CurrentValue(), 6);
  // Lighting and self shadows are for 3D devices only.
  EXPECT_TRUE(d->lighting.enabled);
  d->videoDevice.SelectByValue(-1);
  d->OnCommand(CQGfxOptionsDialog::kDevice, 1, 0);
  EXPECT_FALSE(d->lighting.enabled);
  EXPECT_FALSE(d->selfShadows.enabled);
  EXPECT_FALSE(d->shadows.enabled);
}

TEST_F(GfxOptions, LightingAndLevelsBothWays) {
  struct Case {
    int32_t flags;
    int32_t item;
  };
  const Case cases[] = {{0x0, -1}, {0x1, 3}, {0x20001, 1}, {0x40001, 2}, {0x60001, 0}};
  DetailSetHWCardDev(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DetailSetGfxFlags(c.flags | 0x100);  // other bits stay as they are
    DetailSetObjectLOD(2);
    DetailSetEffectsLevel(0);
    CQGfxOptionsDialog* d = enter();
    EXPECT_EQ(d->lighting.CurrentValue(), c.item);
    EXPECT_EQ(values(d->lighting), (std::vector<int32_t>{-1, 0, 3, 1, 2}));
    EXPECT_EQ(d->objectDetail.CurrentValue(), 0);    // LOW
    EXPECT_EQ(d->specialEffects.CurrentValue(), 2);  // HIGH
    // Stored over lighting off with light map B: only the lighting bits change.
    DetailSetGfxFlags(0x40100);
    d->objectDetail.SelectByValue(1);
    d->specialEffects.SelectByValue(0);
    d->Apply(1);
    EXPECT_EQ(DetailGetGfxFlags(), c.item == -1 ? 0x40100 : c.flags | 0x100);
    EXPECT_EQ(DetailGetObjectLOD(), 1);
    EXPECT_EQ(DetailGetEffectsLevel(), 2);
    gfx()->Exit();
    entered = false;
  }
  // On the software renderer lighting and shadows are switched off.
  DetailSetHWCardDev(-1);
  DetailSetGfxFlags(0x1);
  DetailSetShadow(1);
  CQGfxOptionsDialog* d = enter();
  d->Apply(1);
  EXPECT_EQ(DetailGetGfxFlags(), 0);
  EXPECT_EQ(DetailGetShadow(), 0);
  EXPECT_EQ(DetailGetShadowParts(), 0);
}

TEST_F(GfxOptions, SlidersPreviewAndLeavingRestores) {
  DetailSetCDVolume(0.5f);
  DetailSetSoundVolume(0.25f);
  for (int viaBack = 0; viaBack < 2; ++viaBack) {
    SCOPED_TRACE(viaBack);
    app->ClearRequests();
    CQGfxOptionsDialog* d = enter();
    EXPECT_FLOAT_EQ(d->music.value, 0.5f);
    click(*d, 275, 305);  // three quarters along the music slider
    EXPECT_FLOAT_EQ(DetailGetCDVolume(), 0.75f);
    click(*d, 210, 345);
    EXPECT_FLOAT_EQ(DetailGetSoundVolume(), 0.1f);
    if (viaBack)
      click(*d, 160, 430);
    else
      screentest::pressKeys(gfx(), {0x01});
    EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
    EXPECT_FLOAT_EQ(DetailGetCDVolume(), 0.5f);
    EXPECT_FLOAT_EQ(DetailGetSoundVolume(), 0.25f);
    gfx()->Exit();
    entered = false;
  }
}

TEST_F(GfxOptions, NewDeviceAsksToRestart) {
  for (int answer : {1, 2}) {
    SCOPED_TRACE(answer);
    DetailSetHWCardDev(0);
    DetailSetInvincible(0);
    DetailSetObjectLOD(0);
    app->ClearRequests();
    make();
    parent->Options()->Apply(0);
    parent->Options()->invincible.Select(1);  // an unsaved choice on the parent screen
    CQGfxOptionsDialog* d = enter();
    EXPECT_EQ(d->deviceAtEntry, 0);
    d->videoDevice.SelectByValue(1);
    d->OnCommand(CQGfxOptionsDialog::kDevice, 1, 0);
    d->objectDetail.SelectByValue(0);  // LOW
    const size_t asked = platTestBoxLog().size();
    platTestAnswerBoxes({answer});
    click(*d, 60, 430);  // ACCEPT
    ASSERT_EQ(platTestBoxLog().size() - asked, 1u);
    EXPECT_EQ(platTestBoxLog().back().caption, "Video Settings");
    if (answer == 1) {
      EXPECT_EQ(app->Described(), (std::vector<std::string>{"Pop:1", "Replace:Exit State"}));
      EXPECT_EQ(DetailGetHWCardDev(), 1);
      EXPECT_EQ(DetailGetInvincible(), 1);
    } else {
      EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:1"});
      EXPECT_EQ(DetailGetHWCardDev(), 0);
      EXPECT_EQ(d->videoDevice.CurrentValue(), 0);
      EXPECT_EQ(DetailGetInvincible(), 0);
    }
    EXPECT_EQ(DetailGetObjectLOD(), 2);  // the other choices are stored either way
    gfx()->Exit();
    entered = false;
  }
}

TEST_F(GfxOptions, PictureOfTheScreen) {
  DetailSetHWCardDev(0);
  DetailSetCDVolume(0.5f);
  DetailSetSoundVolume(0.8f);
  CQGfxOptionsDialog* d = enter();
  frame(*d);
  expectGolden("gfx_options");
}

TEST_F(GfxOptions, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  DetailSetHWCardDev(0);
  DetailSetCDVolume(0.5f);
  DetailSetSoundVolume(0.8f);
  CQGfxOptionsDialog* d = enter();
  frame(*d);
  expectGolden("shipped_gfx_options");
}

}  // namespace
