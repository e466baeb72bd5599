// The HUD root: layout sections by display mode, the fuzz channels and their
// decay, the timer text, and the mode switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HudRoot.h"
#include "hud_support.h"
#include "qutl_misc.h"
#include "../vehicles/objects_support.h"

namespace {

// The HUD binds to a Trov it only hands back to the Trov's own functions.
CQTrov* fixtureTrov() {
  // A vehicle posing as a Trov: the Trov's functions answer it as no Trov.
  static objtest::Vehicle* posing = new objtest::Vehicle(0, true);
  return posing->AsTrov();
}

const char* kLayout =
    "(V640x480 (MFD (size (80 90) position (540 380)) TARGET (size (70 60)) TIMER (position (570 12))\n"
    "           COMPASS (tape (250 20) frame (250 12)))\n"
    " V800x600 (MFD (size (100 120) position (690 470)) TARGET (size (100 120) position (10 470))\n"
    "           TIMER (position (730 15)))\n"
    " V1024x768 (MFD (size (-20 100) position (900 600)) TARGET (size (100 120) position (99999 0))))";

class HudRoot : public hudtest::HudTest {};

TEST(HudRootSections, ByDisplayMode) {
  struct Case {
    int vmode;
    const char* section;
  };
  for (const Case c : {Case{2, nullptr}, Case{3, "V640x480"}, Case{4, nullptr}, Case{5, "V640x480"},
                       Case{6, "V800x600"}, Case{7, "V1024x768"}, Case{8, "V1152x864"}, Case{9, "V1280x1024"},
                       Case{10, "V1600x1200"}, Case{11, nullptr}}) {
    SCOPED_TRACE(c.vmode);
    const char* got = HudLayoutSectionName(c.vmode);
    if (!c.section)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.section);
  }
}

TEST_F(HudRoot, LayoutFollowsTheDisplayMode) {
  tree.write("game/hud.qrd", kLayout);
  struct Case {
    int vmode;
    QVidRect mfd, target;
    int timerX, timerY, tapeX;
  };
  const Case cases[] = {
      // 640x480: the MFD and timer move; the target display lacks its position and keeps its place.
      {5, {540, 380, 620, 470}, {10, 370, 85, 470}, 570, 12, 250},
      {6, {690, 470, 790, 590}, {10, 470, 110, 590}, 730, 15, 245},
      // A size below 1 or a place far off any screen keeps the built-in place.
      {7, {530, 370, 605, 470}, {10, 370, 85, 470}, 580, 15, 245},
      // 640x400 has no section: every widget keeps the place it was built with.
      {4, {530, 370, 605, 470}, {10, 370, 85, 470}, 580, 15, 245},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmode);
    DetailSetVMode(c.vmode);
    CQHud hud(nullptr);
    EXPECT_EQ(hud.mfdRect.left, c.mfd.left);
    EXPECT_EQ(hud.mfdRect.top, c.mfd.top);
    EXPECT_EQ(hud.mfdRect.right, c.mfd.right);
    EXPECT_EQ(hud.mfdRect.bottom, c.mfd.bottom);
    EXPECT_EQ(hud.targetRect.left, c.target.left);
    EXPECT_EQ(hud.targetRect.bottom, c.target.bottom);
    EXPECT_EQ(hud.timer.x, c.timerX);
    EXPECT_EQ(hud.timer.y, c.timerY);
    EXPECT_EQ(hud.compass.tape.x, c.tapeX);
    // Without a vehicle the HUD is hidden; the layout tree is let go.
    EXPECT_EQ(hud.active, 0);
    EXPECT_EQ(hud.LayoutSection(), nullptr);
  }
}

TEST_F(HudRoot, MissingLayoutKeepsBuiltInPlaces) {
  CQHud hud(fixtureTrov());
  EXPECT_EQ(hud.mfdRect.left, 530);
  EXPECT_EQ(hud.timer.x, 580);
  EXPECT_EQ(hud.active, 1);
  EXPECT_TRUE(hud.Hide());
  EXPECT_EQ(hud.active, 0);
  EXPECT_FALSE(hud.Hide());
  hud.Show(1);
  EXPECT_EQ(hud.active, 1);
  EXPECT_FALSE(hud.radar.IsHidden());
}

TEST_F(HudRoot, FuzzChannels) {
  struct Case {
    int channel;
    int changed;  // bit per channel, -1: one channel of the four
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{3, 8}, Case{4, 15}, Case{5, -1}, Case{6, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.channel);
    CQHud hud(fixtureTrov());
    hud.AddFuzz(0.3f, c.channel);
    int mask = 0, count = 0;
    for (int i = 0; i < kHudFuzzChannels; ++i)
      if (hud.fuzzLevel[i] != 0.0f) {
        mask |= 1 << i;
        ++count;
        EXPECT_FLOAT_EQ(hud.fuzzLevel[i], 0.3f);
      }
    if (c.changed < 0)
      EXPECT_EQ(count, 1);
    else
      EXPECT_EQ(mask, c.changed);
    // Channel 0 reaches the radar at once.
    EXPECT_FLOAT_EQ(hud.radar.GetNoise(), hud.fuzzLevel[0]);
  }
  CQHud hud(fixtureTrov());
  hud.AddFuzz(0.8f, 0);
  hud.AddFuzz(0.8f, 0);
  EXPECT_FLOAT_EQ(hud.fuzzLevel[0], 1.6f);  // no ceiling on the level
  EXPECT_FLOAT_EQ(hud.radar.GetNoise(), 1.0f);
  struct UpTo {
    float start, amount, limit, result;
  };
  for (const UpTo u : {UpTo{0.0f, 0.1f, 0.5f, 0.1f}, UpTo{0.45f, 0.1f, 0.5f, 0.5f}, UpTo{0.6f, 0.1f, 0.5f, 0.6f},
                       UpTo{0.5f, 0.1f, 0.5f, 0.5f}}) {
    hud.fuzzLevel[2] = u.start;
    hud.AddFuzzUpTo(u.amount, 2, u.limit);
    EXPECT_FLOAT_EQ(hud.fuzzLevel[2], u.result) << u.start;
  }
  hud.fuzzLevel[1] = 0.2f;
  hud.PulseEffect(0.5f, 1);
  EXPECT_FLOAT_EQ(hud.fuzzLevel[1], 0.5f);
  hud.PulseEffect(0.3f, 1);
  EXPECT_FLOAT_EQ(hud.fuzzLevel[1], 0.5f);
  hud.ResetLayout();
  for (float level : hud.fuzzLevel) EXPECT_FLOAT_EQ(level, 0.0f);
}

TEST_F(HudRoot, FuzzFallsBackAtTwoPerSecond) {
  CQHud hud(fixtureTrov());
  hud.AddFuzz(1.0f, kHudFuzzAll);
  hud.DrawDamageFlash(0.1f);
  for (float level : hud.fuzzLevel) EXPECT_NEAR(level, 0.8f, 1e-6f);
  EXPECT_NEAR(hud.radar.GetNoise(), 0.8f, 1e-6f);
  hud.DrawDamageFlash(0.25f);
  EXPECT_NEAR(hud.fuzzLevel[3], 0.4f, 1e-6f);
  // Close to the rest level it snaps there.
  int frames = 0;
  while (hud.fuzzLevel[0] != 0.0f && frames < 1000) {
    hud.DrawDamageFlash(0.1f);
    ++frames;
  }
  EXPECT_LT(frames, 30);
  EXPECT_EQ(hud.fuzzLevel[0], 0.0f);
  EXPECT_FLOAT_EQ(hud.radar.GetNoise(), 0.0f);
  // Without a vehicle the radar's fuzz is cleared and nothing decays.
  CQHud idle(nullptr);
  idle.AddFuzz(0.5f, 0);
  idle.DrawDamageFlash(0.1f);
  EXPECT_FLOAT_EQ(idle.fuzzLevel[0], 0.5f);
  EXPECT_FLOAT_EQ(idle.radar.GetNoise(), 0.0f);
}

TEST_F(HudRoot, FuzzDrawsStaticOnlyWithAnAmount) {
  clearBack();
  qRndrAllocScreenEffects();
  qTwoDBeginDraw();
  qRndrSetEffectTarget(qVidBackBufferDesc.pixels, qVidBackBufferDesc.width, qVidBackBufferDesc.height,
                       qVidBackBufferDesc.pitch);
  HudDrawFuzz(0.0f, QVidRect{0, 0, 20, 20});
  HudDrawFuzz(-1.0f, QVidRect{0, 0, 20, 20});
  int touched = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) touched += back(x, y) != 0;
  EXPECT_EQ(touched, 0);
  HudDrawFuzz(5.0f, QVidRect{0, 0, 20, 20});
  const uint16_t shades[3] = {qVidPackColor(32, 64, 32), qVidPackColor(64, 128, 64), qVidPackColor(96, 192, 96)};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint16_t p = back(x, y);
      touched += p != 0;
      if (p) {
        EXPECT_TRUE(p == shades[0] || p == shades[1] || p == shades[2]);
      }
    }
  EXPECT_GT(touched, 0);
  EXPECT_EQ(back(25, 5), 0);
  qTwoDEndDraw();
  qRndrFreeScreenEffects();
}

TEST(HudClock, TimerTexts) {
  struct Case {
    float seconds;
    const char* text;
  };
  for (const Case c : {Case{0.0f, "00:00:00"}, Case{59.9f, "00:00:59"}, Case{3725.0f, "01:02:05"},
                       Case{-3725.0f, "-01:02:05"}, Case{-30.0f, "-00:00:30"}, Case{-0.5f, "00:00:00"},
                       Case{360000.0f, "100:00:00"}}) {
    char text[32];
    HudFormatClock(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

TEST_F(HudRoot, UpdateWritesTheMissionClock) {
  CQHud hud(fixtureTrov());
  hud.Update(0.02f);
  EXPECT_STREQ(hud.timer.GetText(), "00:00:00");
  CQHud idle(nullptr);
  idle.Update(0.02f);
  EXPECT_STREQ(idle.timer.GetText(), "00:00:00.00");
}

}  // namespace

namespace {

class HudRootDraw : public hudtest::HudTest {
 protected:
  bool drawn(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (back(x, y) != 0) return true;
    return false;
  }
};

TEST_F(HudRootDraw, HiddenHudStillDrawsItsTimerButNotItsGroup) {
  struct Case {
    int mode;
    bool compass, radar;
  };
  for (const Case c : {Case{1, true, true}, Case{0, false, false}}) {
    SCOPED_TRACE(c.mode);
    CQHud hud(fixtureTrov());
    hud.SetMode(c.mode);
    clearBack();
    qTwoDBeginDraw();
    hud.Update(0.02f);
    hud.Draw(0.02f);
    qTwoDEndDraw();
    EXPECT_EQ(drawn(245, 11, 395, 35), c.compass);
    EXPECT_EQ(drawn(0, 0, 120, 120), c.radar);
    EXPECT_TRUE(drawn(580, 15, 640, 35));  // the timer
    EXPECT_EQ(hud.radar.IsHidden(), !c.radar);
  }
}

}  // namespace
