// The main menu in this process on a headless display: its version line,
// its buttons and hot keys and the states they ask for, the quit question,
// the re-entry flags, the ripple, ticker and backdrop over a manual clock,
// and the menu's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "MainState.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "golden.h"
#include "shipped_support.h"
#include "plat_test.h"
#include "qin.h"
#include "qloc.h"
#include "qutl_sys.h"

namespace {

using twodtest::mouseAt;
constexpr int kUp = kQTwoDButtonReleased;

// The application with its request queue in view.
class TestApp : public CQTrovApp {
 public:
  const std::deque<Request>& Requests() const { return m_requests; }
  void ClearRequests() { m_requests.clear(); }
};

// A screen the menu can push.
class Probe : public CQState {
 public:
  explicit Probe(const char* name) { m_name = name; }
};

const char* const kProbeNames[8] = {"Action", "Pilot", "Campaign", "Training",
                                    "Standalone", "Options", "Multiplayer", "Credits"};
template <int N>
CQState* makeProbe() {
  return new Probe(kProbeNames[N]);
}

// Buttons 40 x 20 at these positions; the hit square is 25 around the centre.
struct Control {
  const char* name;
  int x, y;
  int id;
  int scanCode;
  const char* pushed;  // probe name, null for the quit question
};
const Control kControls[] = {
    {"INSTANTACTION", 100, 100, 0, 0x17, "Action"},  {"MULTIPLAYER", 100, 160, 1, 0x32, "Multiplayer"},
    {"OPTIONS", 100, 220, 3, 0x18, "Options"},       {"STANDALONE", 100, 280, 4, 0x19, "Standalone"},
    {"NEWCAMPAIGN", 300, 100, 5, 0x2E, "Campaign"},  {"CREDITS", 300, 160, 6, 0x13, "Credits"},
    {"QUIT", 300, 220, 7, 0x10, nullptr},
};

std::string dialogFile() {
  std::string buttons;
  for (const Control& c : kControls) {
    char line[256];
    std::snprintf(line, sizeof line, "    %s (POSITION (%d %d) BITMAP (\"mm_btn\") RADIUS 25.0%s)\n", c.name, c.x, c.y,
                  c.id == 0 ? " MAXRADIUS 60 AUXBITMAP (\"mm_aux\" -12 6) LABEL (\"MSG_INSTANT_ACTION_BTN\" 50 4 0)"
                            : "");
    buttons += line;
  }
  return "(MAINMENU (\n  FONTS ((0 \"Sans\" 12 (255 255 0)))\n  PRIMITIVES (\n"
         "    BACKGROUND (BITMAP (\"mm_back\") POSITION (0 0))\n"
         "    TROV3TEXT (BITMAP (\"mm_title\") POSITION (400 20)))\n  BUTTONS (\n" +
         buttons + "  )))\n";
}

class MainMenu : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    app = std::make_unique<TestApp>();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetDisplaySize(640, 480);
    DetailSetFastMenu(0);
    // A backdrop larger than the screen with a diagonal pattern, so each
    // piece of it shows where it came from.
    writeImages({{"mm_back", trovtest::image16(700, 520, [](int x, int y) {
                    return static_cast<uint16_t>(((x / 10 + y / 10) & 1) ? 0x0010 : (x % 32) << 11 | (y % 64) << 5);
                  })},
                 {"mm_title", imgtest::solid(60, 10, 0xFFE0)},
                 {"mm_btn", imgtest::solid(40, 20, 0x07E0)},
                 {"mm_aux", imgtest::solid(8, 8, 0xFFFF)}});
    tree.write("game/dialog.qrd", dialogFile());
    creators(true);
  }
  void TearDown() override {
    if (entered) state()->Exit();
    creators(false);
    app.reset();
    qInSetTextCallback(nullptr, nullptr);
    qInShutdown();
    TwoDTest::TearDown();
  }
  static void creators(bool probes) {
    const CQMainState::SubStateCreator made[8] = {makeProbe<0>, makeProbe<1>, makeProbe<2>, makeProbe<3>,
                                                  makeProbe<4>, makeProbe<5>, makeProbe<6>, makeProbe<7>};
    for (int i = 0; i < 8; ++i) CQMainState::SetSubStateCreator(i, probes ? made[i] : nullptr);
  }
  CQMainState* state() { return static_cast<CQMainState*>(MainStateObject()); }
  CQMainMenuDialog* enter() {
    EXPECT_EQ(state()->Enter(), 1);
    entered = true;
    return state()->Menu();
  }
  // The names of the states pushed so far, "Replace:<name>" for a replace.
  std::vector<std::string> requested() const {
    std::vector<std::string> out;
    for (const CQGameApp::Request& r : app->Requests()) {
      const std::string name = r.state && r.state->Name() ? r.state->Name() : "(none)";
      out.push_back(r.kind == CQGameApp::kRequestPush ? name : "Replace:" + name);
    }
    return out;
  }
  // One frame of the menu with the pointer here.
  void frameAt(int x, int y, int left = 0, float seconds = 0.02f) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({mouseAt(x, y, left), mouseAt(x, y)});
    frame(*state()->Menu(), seconds);
  }
  // One state update with the key pressed in it, then released.
  void pressKeys(std::initializer_list<int> keys) {
    for (int k : keys) platTestInjectKey(k, true);
    state()->Update();
    for (int k : keys) platTestInjectKey(k, false);
    state()->Update();
  }
  void markBoxes() { boxMark = platTestBoxLog().size(); }
  size_t newBoxes() const { return platTestBoxLog().size() - boxMark; }
  std::unique_ptr<TestApp> app;
  bool entered = false;
  size_t boxMark = 0;
};

TEST_F(MainMenu, VersionLineSitsInTheBottomRightCorner) {
  CQMainMenuDialog* menu = enter();
  ASSERT_TRUE(menu->Loaded());
  const std::string expected = std::string(qLocText(5)) + " " + GetShortVersionText();
  EXPECT_EQ(std::string(menu->versionLine.GetText()), expected);
  EXPECT_EQ(expected.rfind("Trovlancer 3", 0), 0u);
  const int height = menu->versionLine.GetHeight();
  EXPECT_EQ(menu->versionLine.x + menu->versionLine.width, 640 - 5);
  EXPECT_EQ(menu->versionLine.y + height, 480 - 3);
  EXPECT_EQ(gMainMenuDialog, menu);
}

TEST_F(MainMenu, EachButtonAndItsHotKeyAskForTheirScreen) {
  CQMainMenuDialog* menu = enter();
  ASSERT_TRUE(menu->Loaded());
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    CQMainMenuButton* button = menu->Button(c.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->x, c.x);
    for (int viaKey = 0; viaKey < 2; ++viaKey) {
      app->ClearRequests();
      markBoxes();
      platTestAnswerBoxes({2});  // the quit question is answered Cancel
      if (viaKey)
        pressKeys({c.scanCode});
      else
        frameAt(c.x + 20, c.y + 10, kUp);
      if (c.pushed) {
        EXPECT_EQ(requested(), std::vector<std::string>{c.pushed});
        EXPECT_EQ(newBoxes(), 0u);
      } else {
        EXPECT_TRUE(requested().empty());
        ASSERT_EQ(newBoxes(), 1u);
        EXPECT_EQ(platTestBoxLog().back().text, "Are you sure you want to quit?");
      }
    }
  }
}

TEST_F(MainMenu, QuitQuestionBothAnswers) {
  enter();
  platTestAnswerBoxes({2});
  pressKeys({0x10});
  EXPECT_TRUE(requested().empty());
  platTestAnswerBoxes({1});
  pressKeys({0x10});
  EXPECT_EQ(requested(), std::vector<std::string>{"Replace:Exit State"});
  // Escape asks the same question.
  app->ClearRequests();
  markBoxes();
  platTestAnswerBoxes({1});
  pressKeys({0x01});
  EXPECT_EQ(newBoxes(), 1u);
  EXPECT_EQ(requested(), std::vector<std::string>{"Replace:Exit State"});
}

TEST_F(MainMenu, OneHotKeyAFrameInTheirOrder) {
  enter();
  markBoxes();
  pressKeys({0x17, 0x10});  // I and Q together: instant action, no question
  EXPECT_EQ(requested(), std::vector<std::string>{"Action"});
  EXPECT_EQ(newBoxes(), 0u);
  app->ClearRequests();
  pressKeys({0x13, 0x18, 0x2E});  // R, O, C: O is tested first
  EXPECT_EQ(requested(), std::vector<std::string>{"Options"});
}

TEST_F(MainMenu, ScreensNotYetBuiltAskForNothing) {
  // Every creator answers "not part of the program".
  for (int i = 0; i < 8; ++i) CQMainState::SetSubStateCreator(i, +[]() -> CQState* { return nullptr; });
  enter();
  for (int key : {0x17, 0x32, 0x18, 0x19, 0x2E, 0x13}) pressKeys({key});
  EXPECT_TRUE(requested().empty());
  EXPECT_EQ(gActionState, nullptr);
}

TEST_F(MainMenu, EnterOpensWhatTheFlagsAsk) {
  struct Case {
    int network, instant, followUp, reentry, credits;
    std::vector<std::string> pushed;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, {}},
      {1, 0, 0, 0, 0, {"Multiplayer"}},
      {1, 1, 1, 0, 0, {"Multiplayer", "Action"}},
      {0, 1, 0, 1, 1, {"Action"}},
      {0, 0, 0, 1, 1, {}},  // this menu has no TRAINING control: the re-entry click reaches nothing
      {0, 0, 0, 0, 1, {"Credits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.network << c.instant << c.reentry << c.credits);
    app->ClearRequests();
    app->EnableNetwork(c.network);
    app->SetInstantActionPending(c.instant, c.followUp);
    app->SetMenuReentry(c.reentry);
    app->SetCreditsPending(c.credits);
    enter();
    EXPECT_EQ(requested(), c.pushed);
    EXPECT_EQ(app->InstantActionPending(), 0);
    EXPECT_EQ(app->InstantActionFollowUp(), c.followUp);
    // Only the first of instant action, re-entry and credits is used up.
    EXPECT_EQ(app->MenuReentry(), c.instant ? c.reentry : 0);
    EXPECT_EQ(app->CreditsPending(), c.credits && (c.instant || c.reentry) ? 1 : 0);
    EXPECT_NE(gCreditsState, nullptr);
    state()->Exit();
    entered = false;
    EXPECT_EQ(gCreditsState, nullptr);
    EXPECT_EQ(gMainMenuDialog, nullptr);
    app->EnableNetwork(0);
    app->SetCreditsPending(0);
    app->SetMenuReentry(0);
  }
}

TEST_F(MainMenu, RippleRunsWhileThePointerRestsAndFadesOut) {
  CQMainMenuDialog* menu = enter();
  CQMainMenuButton* button = menu->Button(0);
  frameAt(120, 110, 0, 0.1f);  // enter: the ripple starts, then takes its first step
  ASSERT_TRUE(button->RippleActive());
  EXPECT_EQ(button->rippleRadius, 20 + 12);
  EXPECT_NEAR(button->rippleAmplitude, 6.7f, 1e-5f);
  EXPECT_EQ(button->ripple.x, 120);
  EXPECT_EQ(button->ripple.y, 110);
  EXPECT_EQ(button->ripple.outerRadius, 32);
  EXPECT_EQ(button->ripple.innerRadius, 32 - 36);
  EXPECT_EQ(button->ripple.amplitude, 6);
  EXPECT_NEAR(button->ripple.phase, 12.0f / 12.0f * 3.14159265f, 1e-4f);
  int frames = 1;
  while (button->RippleActive() && frames < 100) {
    frameAt(120, 110, 0, 0.1f);
    ++frames;
  }
  // 7.0 less 0.3 a frame stays above 2.0 for 17 steps; the next frame stops it.
  EXPECT_EQ(frames, 18);
  EXPECT_EQ(button->rippleRadius, 60);  // held at MAXRADIUS
  // Leaving and coming back starts it afresh; leaving stops it at once.
  frameAt(500, 400);
  frameAt(120, 110, 0, 0.0f);
  EXPECT_TRUE(button->RippleActive());
  EXPECT_EQ(button->rippleRadius, 20);
  frameAt(500, 400);
  EXPECT_FALSE(button->RippleActive());
}

TEST_F(MainMenu, HitSquareAroundTheCentreWidenedByTheLabel) {
  CQMainMenuDialog* menu = enter();
  CQMainMenuButton* plain = menu->Button(1);  // at (100, 160), centre (120, 170)
  const QVidRect* r = plain->GetBounds();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->left, 95);
  EXPECT_EQ(r->top, 145);
  EXPECT_EQ(r->right, 145);
  EXPECT_EQ(r->bottom, 195);
  EXPECT_TRUE(plain->HitTest(95, 195));
  EXPECT_FALSE(plain->HitTest(94, 170));
  CQMainMenuButton* labelled = menu->Button(0);
  // Its second picture sits at the button's position plus the offset given.
  EXPECT_EQ(labelled->aux.x, 100 - 12);
  EXPECT_EQ(labelled->aux.y, 100 + 6);
  EXPECT_FALSE(labelled->aux.IsHidden());
  CQTwoDFlashText* label = labelled->labels[CQTwoDButton::kNormal].at(0);
  label->GetHeight();
  const QVidRect* w = labelled->GetBounds();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->left, 95);
  EXPECT_EQ(w->right, std::max(145, 150 + label->width));
  // A disabled button cannot be hit.
  plain->enabled = 0;
  EXPECT_EQ(plain->GetBounds(), nullptr);
  EXPECT_FALSE(plain->HitTest(120, 170));
  app->ClearRequests();
  frameAt(120, 170, kUp);
  EXPECT_TRUE(requested().empty());
}

TEST_F(MainMenu, BackdropAndTickerScrollOnTheManualClock) {
  CQMainMenuDialog* menu = enter();
  ASSERT_TRUE(menu->backdrop.Animated());
  // 22 pixels a second in each direction, fractions carried.
  for (int i = 0; i < 4; ++i) frameAt(600, 400, 0, 0.125f);
  EXPECT_EQ(menu->backdrop.View().left, 11);
  EXPECT_EQ(menu->backdrop.View().top, 11);
  EXPECT_EQ(menu->backdrop.View().right, 640 + 11);
  // The ticker: 50 pixels a second to the left.
  EXPECT_EQ(menu->ticker.x, 400 - 25);
  // Past the image's right edge (700 wide) the view takes columns from its left.
  for (int i = 0; i < 20; ++i) frameAt(600, 400, 0, 0.125f);
  const QVidRect& v = menu->backdrop.View();
  EXPECT_EQ(v.left, 66);
  EXPECT_EQ(v.top, 66);
  frameAt(600, 400, 0, 2.0f);  // 44 more: right 750 > 700, bottom 589 > 520
  EXPECT_EQ(v.left, 110);
  const auto& p1 = menu->backdrop.PieceAt(1);
  EXPECT_EQ(p1.source.left, 0);
  EXPECT_EQ(p1.source.right, 750 - 700);
  EXPECT_EQ(p1.x, 700 - 110);
  // The view wraps once its left reaches the image width.
  for (int i = 0; i < 30; ++i) frameAt(600, 400, 0, 1.0f);
  EXPECT_LT(menu->backdrop.View().left, 700);
  EXPECT_EQ(menu->backdrop.View().right - menu->backdrop.View().left, 640);
  // The ticker comes back in from the right once it has left the screen.
  for (int i = 0; i < 3; ++i) frameAt(600, 400, 0, 3.0f);
  EXPECT_GT(menu->ticker.x, 400 - 25 - 460);
}

TEST_F(MainMenu, FastMenuIsAStillPicture) {
  DetailSetFastMenu(1);
  CQMainMenuDialog* menu = enter();
  ASSERT_TRUE(menu->Loaded());
  EXPECT_FALSE(menu->backdrop.Animated());
  EXPECT_EQ(menu->backdrop.owner, nullptr);  // no longer drawn
  EXPECT_EQ(menu->ticker.owner, nullptr);    // never bound
  CQMainMenuButton* button = menu->Button(0);
  EXPECT_TRUE(button->IsStatic());
  EXPECT_EQ(button->image, nullptr);
  EXPECT_TRUE(button->aux.IsHidden());
  EXPECT_EQ(menu->bitmaps[0].owner, menu);
  EXPECT_NE(menu->bitmaps[0].image, nullptr);
  frameAt(120, 110, 0, 0.5f);
  EXPECT_FALSE(button->RippleActive());
  // The buttons still answer.
  app->ClearRequests();
  frameAt(120, 110, kUp);
  EXPECT_EQ(requested(), std::vector<std::string>{"Action"});
}

TEST_F(MainMenu, MissingSectionLeavesAnEmptyMenuThatStillAsksToQuit) {
  tree.write("game/dialog.qrd", "(OTHER ())");
  CQMainMenuDialog* menu = enter();
  EXPECT_FALSE(menu->Loaded());
  pressKeys({0x17});
  EXPECT_TRUE(requested().empty());
  platTestAnswerBoxes({1});
  pressKeys({0x01});
  EXPECT_EQ(requested(), std::vector<std::string>{"Replace:Exit State"});
}

TEST_F(MainMenu, PictureOfTheMenu) {
  CQMainMenuDialog* menu = enter();
  for (int i = 0; i < 3; ++i) frameAt(600, 400, 0, 0.25f);
  frameAt(120, 170, 0, 0.1f);  // the pointer on MULTIPLAYER: one ripple step
  ASSERT_NE(menu, nullptr);
  // Every second pixel each way keeps the golden image small.
  constexpr int kW = 320, kH = 240;
  std::vector<uint16_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels[y * kW + x] = back(2 * x, 2 * y);
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/frontend/golden/main_menu.trg",
                                    pixels, kW, kH),
            0);
}

// The shipped menu with its training button, the pointer resting on it.
TEST_F(MainMenu, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  CQMainMenuDialog* menu = enter();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->Loaded());
  for (int i = 0; i < 3; ++i) frameAt(600, 400, 0, 0.25f);
  frameAt(320, 291, 0, 0.1f);
  constexpr int kW = 320, kH = 240;
  std::vector<uint16_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels[y * kW + x] = back(2 * x, 2 * y);
  EXPECT_EQ(trovtest::compareGolden(
                std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/frontend/golden/shipped_main_menu.trg", pixels, kW, kH),
            0);
}

}  // namespace

namespace {

TEST_F(MainMenu, StillMenuStaysOnScreenFrameAfterFrame) {
  DetailSetFastMenu(1);
  enter();
  for (int i = 0; i < 3; ++i) state()->Update();
  EXPECT_EQ(back(120, 170), 0x07E0);  // MULTIPLAYER's picture, from the still background
  EXPECT_EQ(back(120, 110), 0x07E0);
}

}  // namespace

namespace {

// The same menu with the video opened on the reference 3D device, as an
// install for the 3D device starts it: its images go through the device as
// textured tiles, and the picture must be the software one, pixel for pixel.
class MainMenuOnDevice : public MainMenu {
 protected:
  void SetUp() override {
    MainMenu::SetUp();
    qVidClose();
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(open(5, 1), 0);
    ASSERT_NE(qVidGetDevice3D(), nullptr);
    qRndrSetClipRect(qVidGetScreenRect());
    ASSERT_TRUE(qTwoDIsHardware());
  }
  // The picture is read where the device draws.
  uint16_t drawn(int x, int y) {
    EXPECT_EQ(qVidLockRenderBuffer(), 0);
    const uint16_t v = qvidtest::pixel(qVidRenderBufferDesc, x, y);
    qVidUnlockRenderBuffer();
    return v;
  }
};

TEST_F(MainMenuOnDevice, PictureOfTheMenuMatchesTheSoftwareOne) {
  CQMainMenuDialog* menu = enter();
  ASSERT_TRUE(menu->Loaded());
  for (int i = 0; i < 3; ++i) frameAt(600, 400, 0, 0.25f);
  frameAt(120, 170, 0, 0.1f);
  ASSERT_NE(menu->backdrop.image, nullptr);
  EXPECT_NE(menu->backdrop.image->twoD, nullptr) << "the backdrop went through the device as tiles";
  constexpr int kW = 320, kH = 240;
  std::vector<uint16_t> pixels(kW * kH);
  ASSERT_EQ(qVidLockRenderBuffer(), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels[y * kW + x] = qvidtest::pixel(qVidRenderBufferDesc, 2 * x, 2 * y);
  qVidUnlockRenderBuffer();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/frontend/golden/main_menu.trg",
                                    pixels, kW, kH),
            0);
}

TEST_F(MainMenuOnDevice, ButtonsAnswerAndTheStillMenuStays) {
  DetailSetFastMenu(1);
  enter();
  for (int i = 0; i < 3; ++i) {
    state()->Update();
    int w = 0, h = 0;
    const std::vector<uint16_t> shown = qvidtest::screen(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(shown[170 * 640 + 120], 0x07E0) << "frame " << i;  // MULTIPLAYER's picture
    EXPECT_EQ(shown[110 * 640 + 120], 0x07E0) << "frame " << i;
    EXPECT_EQ(drawn(120, 170), 0x07E0);
  }
  app->ClearRequests();
  frameAt(120, 110, kUp);
  EXPECT_EQ(requested(), std::vector<std::string>{"Action"});
}

}  // namespace
