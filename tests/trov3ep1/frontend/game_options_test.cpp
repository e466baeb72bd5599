// The game options screen driven headless: the controls taken from the
// settings, ACCEPT storing them, BACK and Escape leaving them, the warning
// fonts, mouse-Y inversion keeping its magnitude, and the switch to 640 x 480.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Detail.h"
#include "FrontEndStates.h"
#include "GameOptionsState.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qrdr.h"
#include "qutl_sys.h"
#include "qvid.h"
#include "screen_support.h"
#include "shipped_support.h"

namespace {


// The two fonts differ only in colour, and their names are the ones the warning-font test looks
// up.
constexpr char kFonts[] =
    "WINDOWS_FONTS (\"ia_small_green\" (face \"Sans\" height -12 weight 400 color (0 200 0))"
    " \"ia_small_red\" (face \"Sans\" height -12 weight 400 color (200 0 0)))";

// Every option the screen sets, as one record.
struct Options {
  // The six switches after camera hold 0 or 1. The sign of accelY carries the mouse inversion and
  // its size the speed, so one float covers both.
  int intensity, camera, invincible, ammo, heat, torso, throttle, jets;
  float accelY;
  // Compares accelY exactly, without a tolerance, so a value must come back from the settings
  // unchanged for two records to match.
  bool operator==(const Options&) const = default;
};
Options current() {
  // Values are listed in the order the fields are declared, since the braces fill them by
  // position. The switches are reduced to 0 or 1 so that they compare equal to the literals in the
  // tests.
  return {DetailGetGameIntensity(), DetailGetCameraMode(),   DetailGetInvincible() ? 1 : 0,
          DetailGetInfiniteAmmo() ? 1 : 0, DetailGetHeatMgmt() ? 1 : 0, DetailGetTorsoAutoRtn() ? 1 : 0,
          DetailGetThrottleConst() ? 1 : 0, DetailGetKX2JJets() ? 1 : 0, DetailGetMouseAccelY()};
}
void setAll(const Options& o) {
  DetailSetGameIntensity(o.intensity);
  DetailSetCameraMode(o.camera);
  DetailSetInvincible(o.invincible);
  DetailSetInfiniteAmmo(o.ammo);
  DetailSetHeatMgmt(o.heat);
  DetailSetTorsoAutoRtn(o.torso);
  DetailSetThrottleConst(o.throttle);
  DetailSetKX2JJets(o.jets);
  DetailSetMouseAccelY(o.accelY);
}

class GameOptions : public screentest::ScreenTest {
 protected:
  // The font list is emptied before the parsed WINDOWS_FONTS node is loaded. The parse length
  // leaves out the string's closing null.
  void SetUp() override {
    ScreenTest::SetUp();
    fonts = qRdrParseMemory("fonts", kFonts, sizeof kFonts - 1);
    ASSERT_NE(fonts, nullptr);
    qImgWinFontsFree();
    qImgWinFontsLoad(qRdrFindKey(fonts, "WINDOWS_FONTS"));
    writeOptionScreens();
  }
  void TearDown() override {
    // Exit runs only for a state still entered. A test that calls Exit itself must clear the flag,
    // or the state would be left twice.
    if (entered) state->Exit();
    state.reset();
    qImgWinFontsFree();
    qRdrFree(fonts);
    ScreenTest::TearDown();
  }
  CQGameOptionsDialog* enter() {
    // The state is created on the first call and reused afterwards, so a test that enters in a
    // loop gets the same state each time, with its controls expected to be taken afresh from the
    // settings.
    if (!state) state.reset(static_cast<CQGameOptionsState*>(CreateGameOptionsState()));
    EXPECT_EQ(state->Enter(), 1);
    entered = true;
    return state->Options();
  }
  void click(int x, int y) { ScreenTest::click(*state->Options(), x, y); }
  // The stored values as a fresh start reads them.
  Options stored() {
    // Shutting the settings down and starting them again replaces the live values with the saved
    // ones. The live values are kept first and put back at the end, so a test can go on using
    // current().
    const Options now = current();
    DetailShutdown();
    EXPECT_EQ(DetailInit(nullptr), 1);
    const Options read = current();
    setAll(now);
    return read;
  }
  // Picks the values of o on the screen's buttons.
  static void choose(CQGameOptionsDialog* d, const Options& o) {
    // Difficulty and camera are picked by value because an item's position need not equal its
    // value: camera item 0 has value 1. The switches below use the item index, which is the 0 or 1
    // itself.
    d->difficulty.SelectByValue(o.intensity);
    d->camera.SelectByValue(o.camera);
    d->invincible.Select(o.invincible);
    d->infiniteAmmo.Select(o.ammo);
    d->heatMgmt.Select(o.heat);
    d->torsoAutoRtn.Select(o.torso);
    d->throttleConst.Select(o.throttle);
    d->kx2JJets.Select(o.jets);
    // Only the sign of accelY reaches the screen; its magnitude has no control here.
    d->invertMouseY.Select(o.accelY < 0.0f ? 1 : 0);
  }
  std::unique_ptr<CQGameOptionsState> state;
  QRdrNode* fonts = nullptr;
  bool entered = false;
};

TEST_F(GameOptions, ItemsInTheirOrderAndTakenFromTheSettings) {
  const Options start{2, 2, 1, 0, 0, 1, 0, 1, -1.3f};
  setAll(start);
  CQGameOptionsDialog* d = enter();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(std::string(state->Name()), "Game Options State");
  ASSERT_EQ(d->camera.Count(), 3);
  EXPECT_EQ(d->camera.items[0].value, 1);
  EXPECT_EQ(d->camera.items[0].text, "Cockpit");
  EXPECT_EQ(d->camera.items[1].value, 0);
  EXPECT_EQ(d->camera.items[2].text, "Tether (zoom)");
  EXPECT_EQ(d->difficulty.items[0].text, "Low");
  // With values 1 and 0 at items 0 and 1, the camera value 2 is found at item 2.
  EXPECT_EQ(d->camera.Current(), 2);
  EXPECT_EQ(d->difficulty.CurrentValue(), 2);
  EXPECT_EQ(d->invincible.Current(), 1);
  EXPECT_EQ(d->heatMgmt.Current(), 0);
  EXPECT_EQ(d->kx2JJets.Current(), 1);
  EXPECT_EQ(d->invertMouseY.Current(), 1);
  EXPECT_STREQ(d->invincible.labels[CQTwoDButton::kNormal][0]->GetText(), "On");
}

TEST_F(GameOptions, AcceptStoresEveryChoiceAndPopsSeven) {
  // Each field here differs from the chosen record below, so a control that failed to store its
  // value would show up in the comparison.
  setAll({0, 0, 0, 0, 1, 0, 0, 0, 1.3f});
  const Options before = stored();
  CQGameOptionsDialog* d = enter();
  const Options chosen{1, 2, 1, 1, 0, 1, 1, 1, -1.3f};
  choose(d, chosen);
  click(60, 430);  // ACCEPT
  EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:7"});
  EXPECT_EQ(current(), chosen);
  EXPECT_EQ(stored(), chosen);
  // Shows that the saved values were not already the chosen ones before ACCEPT.
  EXPECT_NE(before, chosen);
}

TEST_F(GameOptions, BackAndEscapeLeaveEverySettingAsItWas) {
  const Options start{1, 1, 0, 1, 1, 0, 1, 0, 2.0f};
  setAll(start);
  // Saves the starting values first; otherwise stored() could read back older ones and the
  // comparison with start would mean nothing.
  ASSERT_EQ(qSysWriteSettings(), 1);
  for (int viaEscape = 0; viaEscape < 2; ++viaEscape) {
    SCOPED_TRACE(viaEscape);
    app->ClearRequests();
    CQGameOptionsDialog* d = enter();
    // Every control is moved away from its starting value, so any one that was stored on leaving
    // would be noticed.
    choose(d, {2, 0, 1, 0, 0, 1, 0, 1, -1.0f});
    if (viaEscape)
      screentest::pressKeys(state.get(), {0x01});
    else
      click(160, 430);  // BACK
    EXPECT_EQ(app->Described(), std::vector<std::string>{"Pop:7"});
    EXPECT_EQ(current(), start);
    EXPECT_EQ(stored(), start);
    state->Exit();
    entered = false;
  }
}

TEST_F(GameOptions, InvertingMouseYKeepsTheMagnitude) {
  struct Case {
    float stored;
    int inverted;
    float expected;
  };
  // An already inverted -0.7 stays -0.7 rather than flipping back. Zero has no magnitude to keep,
  // so 1.3 is used with the chosen sign.
  const Case cases[] = {{2.0f, 1, -2.0f}, {2.0f, 0, 2.0f},  {-2.0f, 0, 2.0f}, {-0.7f, 1, -0.7f},
                        {0.0f, 1, -1.3f}, {0.0f, 0, 1.3f}, {1.3f, 1, -1.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " " << c.inverted);
    DetailSetMouseAccelY(c.stored);
    CQGameOptionsDialog* d = enter();
    EXPECT_EQ(d->invertMouseY.Current(), c.stored < 0.0f ? 1 : 0);
    d->invertMouseY.Select(c.inverted);
    d->Apply(1);
    EXPECT_FLOAT_EQ(DetailGetMouseAccelY(), c.expected);
    state->Exit();
    entered = false;
  }
}

TEST_F(GameOptions, AssistedChoicesShowInTheWarningFont) {
  CQGameOptionsDialog* d = enter();
  CQWinFont* green = qImgWinFontFind("ia_small_green");
  CQWinFont* red = qImgWinFontFind("ia_small_red");
  ASSERT_NE(green, nullptr);
  ASSERT_NE(red, nullptr);
  struct Case {
    CQWarningCycleButton* button;
    int item;
    CQWinFont* font;
  };
  // Heat management runs the other way round: switching it off is the assisted choice, so its item
  // 0 is red, while for the other two it is item 1.
  const Case cases[] = {{&d->invincible, 1, red},  {&d->invincible, 0, green}, {&d->infiniteAmmo, 1, red},
                        {&d->infiniteAmmo, 0, green}, {&d->heatMgmt, 0, red},   {&d->heatMgmt, 1, green}};
  for (const Case& c : cases) {
    c.button->Select(c.item);
    EXPECT_EQ(c.button->labels[CQTwoDButton::kNormal][0]->fontRecord, c.font) << c.item;
  }
}

TEST_F(GameOptions, EnteringSwitchesTo640x480) {
  // Starts from mode 3 and confirms it, so that finding mode 5 afterwards proves that entering
  // made the switch.
  ASSERT_EQ(VideoModeSwitch(3), 3);
  ASSERT_EQ(DetailGetVMode(), 3);
  enter();
  EXPECT_EQ(DetailGetVMode(), 5);
  EXPECT_EQ(qVidGetBackBufferWidth(), 640);
  EXPECT_EQ(qVidGetBackBufferHeight(), 480);
}

TEST_F(GameOptions, UnsavedChoicesSurviveASubScreen) {
  setAll({0, 0, 0, 0, 0, 0, 0, 0, 1.3f});
  CQGameOptionsDialog* d = enter();
  const Options chosen{2, 1, 1, 1, 1, 1, 1, 1, -1.3f};
  choose(d, chosen);
  click(260, 430);  // GFX_AUDIO_OPTIONS
  // The push is checked only if a graphics state exists; the suspend and resume below run either
  // way.
  if (state->GfxState()) {
    EXPECT_EQ(app->Described(), std::vector<std::string>{"Push:Gfx and Audio Options State"});
  }
  // Called directly instead of through the queue. If Resume took the controls from the settings
  // again, Apply would store the starting values set above and the comparison would fail.
  state->Suspend(1);
  state->Resume(1);
  d->Apply(1);
  EXPECT_EQ(current(), chosen);
}

TEST_F(GameOptions, PictureOfTheScreen) {
  // Fixes every option so that the picture does not depend on defaults.
  setAll({1, 0, 1, 0, 0, 1, 0, 0, -1.3f});
  CQGameOptionsDialog* d = enter();
  frame(*d);
  expectGolden("game_options");
}

TEST_F(GameOptions, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  setAll({1, 0, 1, 0, 0, 1, 0, 0, -1.3f});
  CQGameOptionsDialog* d = enter();
  frame(*d);
  expectGolden("shipped_game_options");
}

// Each shipped plate answers its own click only: the screen's title carried as
// a far label of ACCEPT would widen its hit square over BACK and GRAPHICS.
TEST_F(GameOptions, ShippedPlatesEachAnswerOnlyTheirOwnClick) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  const struct {
    int x, y;
    std::vector<std::string> requests;
  } cases[] = {
      {90, 437, {"Pop:7"}},                              // ACCEPT
      {240, 437, {"Pop:7"}},                             // BACK
      {390, 437, {"Push:Gfx and Audio Options State"}},  // GRAPHICS AND AUDIO
      {550, 437, {"Push:Controls Configure State"}},     // CONTROLS
      {320, 24, {}},                                     // the title
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // Empties the queue so that each row sees only the requests of its own click; the title's row
    // expects none at all.
    app->ClearRequests();
    enter();
    frame(*state->Options());
    click(c.x, c.y);
    EXPECT_EQ(app->Described(), c.requests);
    state->Exit();
    entered = false;
  }
}

}  // namespace
