// The application object in this process (without its start): the device
// choice, the video memory check, the state table, the quit question, the
// system-key filter and the network switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Detail.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "plat_video_test.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "trov_test.h"

namespace {

// Runs the application object on a test platform made of a game tree, a machine settings file and
// a described set of displays. Each test calls start with the install option bits and the video
// set-up it wants, then drives the app and reads the result from the Detail settings or the app
// itself. Nothing is made before start, so app is null until then. TearDown takes things down in
// reverse, the app first and the platform last.
class App : public ::testing::Test {
 protected:
  void start(uint32_t installOptions, const PlatTestVideoOptions& video = {}) {
    char reg[160];
    std::snprintf(reg, sizeof reg,
                  "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x%08X\n", installOptions);
    // These strings are members because the platform options take bare pointers into them, which
    // locals would leave dangling once start returns.
    machine_ = tree.write("game/machine.reg", reg).string();
    game_ = tree.game().string();
    config_ = tree.config().string();
    PlatTestOptions o;
    o.gameFolder = game_.c_str();
    o.userSettingsFolder = config_.c_str();
    o.machineSettingsFile = machine_.c_str();
    platform = std::make_unique<trovtest::PlatformScope>(o);
    platTestSetVideoOptions(video);
    qVidInitGlobals();
    app = std::make_unique<CQTrovApp>();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
  }
  void TearDown() override {
    app.reset();
    qVidClose();
    qVidFreeWorkBuffer();
    platform.reset();
  }
  trovtest::GameTree tree;
  std::string machine_, game_, config_;
  std::unique_ptr<trovtest::PlatformScope> platform;
  std::unique_ptr<CQTrovApp> app;
};

// A stored device of 999 stands for automatic choice and resolves to the highest device index.
TEST_F(App, AutomaticDeviceIsTheLastOneFound) {
  start(0xFFFF);
  DetailSetHWCardDev(999);
  DetailSetVMode(3);
  app->SelectDevice(1, 0);
  EXPECT_EQ(DetailGetHWCardFlag(), 1);
  EXPECT_EQ(DetailGetHWCardDev(), qVidGetDeviceCount() - 1);
  EXPECT_EQ(DetailGetVMode(), 5);  // raised for the 3D device
  EXPECT_EQ(DetailRendererSelector(), 1);
}

// The low byte of the install options is clear here, and that alone turns the request for hardware
// into software, with device -1.
TEST_F(App, SoftwareWithoutTheHardwareOption) {
  start(0xFF00);
  app->SelectDevice(1, 0);
  EXPECT_EQ(DetailGetHWCardFlag(), 0);
  EXPECT_EQ(DetailGetHWCardDev(), -1);
  EXPECT_EQ(DetailRendererSelector(), 0);
}

TEST_F(App, NoThreeDDeviceFallsBackToSoftware) {
  PlatTestVideoOptions video;
  video.displays[0].drivers.clear();
  start(0xFFFF, video);
  DetailSetHWCardDev(999);
  app->SelectDevice(1, 0);
  EXPECT_EQ(DetailGetHWCardFlag(), 0);
  EXPECT_EQ(DetailGetHWCardDev(), -1);
}

// The device is stored again on each pass, because the fallback itself overwrites it with -1.
TEST_F(App, AStoredDeviceOutOfRangeFallsBackToSoftware) {
  start(0xFFFF);
  for (int device : {7, -5, 4}) {
    DetailSetHWCardDev(device);
    app->SelectDevice(1, 0);
    EXPECT_EQ(DetailGetHWCardFlag(), 0) << device;
    EXPECT_EQ(DetailGetHWCardDev(), -1) << device;
  }
}

// With 2048 KB the check passes only if the lowest install option bit is set: 0xFFFE fails and
// 0xFFFF passes. Without that bit 32768 KB passes, and so does 512 KB, so the refusal does not
// simply cover everything below a limit.
TEST_F(App, SmallVideoMemoryNeedsTheSmallTextureSet) {
  struct Case {
    uint32_t installOptions, videoKB;
    bool passes;
  };
  for (const Case c : {Case{0xFF00 | 0xFE, 2048, false}, Case{0xFF00 | 0xFF, 2048, true},
                       Case{0xFF00 | 0xFE, 32768, true}, Case{0xFF00 | 0xFE, 512, true}}) {
    PlatTestVideoOptions video;
    video.displays[0].videoTotalKB = c.videoKB;
    video.displays[0].videoFreeKB = c.videoKB;
    start(c.installOptions, video);
    DetailSetHWCardDev(0);
    qVidSelectDevice(0);
    int insert = 0;
    EXPECT_EQ(app->CheckVideoMemory(1, &insert), c.passes) << c.videoKB;
    EXPECT_EQ(insert, c.passes ? 0 : 2);
    EXPECT_TRUE(app->CheckVideoMemory(0, &insert));  // software never asks
    // Called by hand so that start can build a fresh platform for the next case. The framework
    // calls it once more at the end, when the pointers are already null.
    TearDown();
  }
}

// Ids 2 and 12 both give a state named Main State, so a name does not identify an id. Ids without
// a state give null.
TEST_F(App, StateTable) {
  start(0xFF00);
  struct Row {
    int id;
    const char* name;
  };
  const Row rows[] = {{0, "Attract State"}, {1, "Intro State"}, {2, "Main State"}, {4, "Exit State"},
                      {7, "Pre-Lab State"}, {12, "Main State"}};
  for (const Row& r : rows) {
    ASSERT_NE(app->GetState(r.id), nullptr) << r.id;
    EXPECT_STREQ(app->GetState(r.id)->Name(), r.name);
  }
  for (int id : {-1, 10, 11, 13}) EXPECT_EQ(app->GetState(id), nullptr) << id;
  EXPECT_EQ(app->InitialState(), app->GetState(kStateIntro));
}

// The queued box answers are used in order: 2 declines and leaves no request, 1 accepts and posts
// one.
TEST_F(App, QuitAsksFirst) {
  start(0xFF00);
  platTestAnswerBoxes({2, 1});
  EXPECT_FALSE(app->ConfirmQuit());
  EXPECT_EQ(app->PendingRequests(), 0u);
  EXPECT_TRUE(app->ConfirmQuit());
  EXPECT_EQ(app->PendingRequests(), 1u);
  ASSERT_EQ(platTestBoxLog().size(), 2u);
  EXPECT_EQ(platTestBoxLog()[0].caption, "Quit");
  EXPECT_EQ(platTestBoxLog()[0].text, "Are you sure you want to quit?");
}

TEST_F(App, SystemKeysAreSwallowedOnlyWhenAsked) {
  start(0xFF00);
  const PlatMsg down{nullptr, kPlatMsgSysKeyDown, 0, 0, 0}, up{nullptr, kPlatMsgSysKeyUp, 0, 0, 0},
      close{nullptr, kPlatMsgClose, 0, 0, 0};
  EXPECT_FALSE(app->PreTranslateMessage(down));
  app->SetSwallowSystemKeys(1);
  EXPECT_TRUE(app->PreTranslateMessage(down));
  EXPECT_TRUE(app->PreTranslateMessage(up));
  EXPECT_FALSE(app->PreTranslateMessage(close));
}

// EnableAI reports the opposite of the network switch. Switching on twice is not counted, so a
// single switch off is enough.
TEST_F(App, NetworkSwitchAndOptionFields) {
  start(0xFF00);
  EXPECT_EQ(app->EnableAI(), 1);
  app->EnableNetwork(1);
  EXPECT_EQ(app->NetworkOn(), 1);
  EXPECT_EQ(app->EnableAI(), 0);
  app->EnableNetwork(1);
  EXPECT_EQ(app->NetworkOn(), 1);
  app->EnableNetwork(0);
  EXPECT_EQ(app->NetworkOn(), 0);
  EXPECT_EQ(app->EnableAI(), 1);
  // A name of 100 characters is cut to its first 63.
  app->SetMissionName(std::string(100, 'm').c_str());
  EXPECT_EQ(std::string(app->MissionName()), std::string(63, 'm'));
  app->ChooseNextState(1);
  EXPECT_EQ(app->LaunchIntoGame(), 1);
  EXPECT_EQ(app->NextState(), app->GetState(kStateMain));
}

// The load state needs both the launch flag and the default pilot. No pilot, another pilot or a
// clear flag leads to the main state.
TEST_F(App, LaunchIntoTheGameLoadsOnlyForTheDefaultPilot) {
  start(0xFF00);
  struct Case {
    int flag;
    const char* pilot;  // null: none current
    int expected;
  };
  const Case cases[] = {{1, nullptr, kStateMain},      {1, kDefaultPilotName, kStateLoad}, {1, "Maret", kStateMain},
                        {0, kDefaultPilotName, kStateMain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + (c.pilot ? c.pilot : "(none)"));
    CurrentPilot = c.pilot ? PilotCreate(c.pilot) : nullptr;
    ASSERT_EQ(CurrentPilot != nullptr, c.pilot != nullptr);
    app->ChooseNextState(c.flag);
    EXPECT_EQ(app->LaunchIntoGame(), c.flag);
    EXPECT_EQ(app->NextState(), app->GetState(c.expected));
  }
  // Cleared before the pilots are freed, so that the global does not keep pointing at one of them
  // for later tests.
  CurrentPilot = nullptr;
  PilotFreeAll();
}

}  // namespace
