// Slide shows read from a script in the test's game tree and played
// headless on the manual clock: loading and its errors, a run from start to
// end, skipping, fades and the integer wait.
#include <string>

#include "../qTwoD/twod_support.h"
#include "plat_test.h"
#include "qfmv.h"

namespace {

constexpr uint16_t kRed = 0xF800, kBlue = 0x001F, kWhite = 0xFFFF;
constexpr int kEscape = 0x01, kSpace = 0x39;

class SlideShow : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    writeImages({{"red", imgtest::solid(8, 6, kRed)}, {"blue", imgtest::solid(4, 4, kBlue)}});
  }
  void TearDown() override {
    qInShutdown();
    TwoDTest::TearDown();
  }
  void script(const std::string& body) { tree.write("game/fmv.qrd", body); }
  static void press(int scan) {
    platTestInjectKey(scan, true);
    qInPoll(0);
  }
  // Released, and a poll later up: no state left.
  static void release(int scan) {
    platTestInjectKey(scan, false);
    qInPoll(0);
    qInPoll(0);
  }
  uint16_t shown(int x, int y) {
    int w = 0;
    std::vector<uint16_t> px = qvidtest::screen(&w);
    return px[static_cast<size_t>(y) * w + x];
  }
};

TEST_F(SlideShow, LoadingCountsEntriesAndRejectsBadOnesCleanly) {
  CQFmvScript s;
  EXPECT_EQ(s.Load("none.qrd", "INTRO"), -1);
  script(R"((FMV_PATH "movies" INTRO ((SHOWIMAGE "red") (WAIT 1.5) (JUGGLE 3) (STOPCD))))");
  EXPECT_EQ(s.Load("fmv.qrd", "OUTRO"), 0);
  EXPECT_EQ(s.First(), nullptr);
  EXPECT_EQ(s.Load("fmv.qrd", "INTRO"), 4);  // the unknown keyword counts but makes nothing
  EXPECT_STREQ(s.MovieFolder(), "movies");
  int actions = 0;
  for (CQFmvAction* a = s.First(); a; a = a->next) ++actions;
  EXPECT_EQ(actions, 3);
  EXPECT_EQ(s.Current(), s.First());

  struct Bad {
    const char* entries;
    int kept;  // actions built before the bad entry
  } bad[] = {
      {"(WAIT 1.0) WAIT 2.0", 1},  // an entry not in parentheses
      {"(SHOWIMAGE 12)", 0},
      {"(SHOWIMAGE \"red\" 1)", 0},
      {"(BLITIMAGE \"red\")", 0},
      {"(FADEIN (0 0 300) 1.0)", 0},
      {"(FADEOUT (0 0) 1.0)", 0},
      {"(FADEIN (0 0 0) \"slow\")", 0},
      {"(FADEIN (0 0 0) -2.0)", 0},
      {"(FADEOUT (0 0 0) 1.0 1.5)", 0},
      {"(BLUR 5) (BLUR 1000000)", 1},
      {"(BLURH -1)", 0},
      {"(PLAYCD 0)", 0},
      {"(PLAYCD 2) (PLAYSOUND)", 1},
      {"(STOPCD 3)", 0},
      {"((WAIT 1))", 0},
  };
  for (const Bad& b : bad) {
    script(std::string("(S (") + b.entries + "))");
    CQFmvScript t;
    EXPECT_EQ(t.Load("fmv.qrd", "S"), 0) << b.entries;
    int built = 0;
    for (CQFmvAction* a = t.First(); a; a = a->next) ++built;
    EXPECT_EQ(built, b.kept) << b.entries;
  }
}

TEST_F(SlideShow, AnIntegerWaitIsTakenAsSeconds) {
  script("(S ((WAIT 3) (STOPCD)))");
  CQFmvScript s("fmv.qrd", "S");
  ASSERT_TRUE(s.StartAt(10.0));
  EXPECT_TRUE(s.UpdateAt(12.9));
  EXPECT_NE(dynamic_cast<CQFmvWaitAction*>(s.Current()), nullptr);
  EXPECT_TRUE(s.UpdateAt(13.0));
  EXPECT_NE(dynamic_cast<CQFmvCdStopAction*>(s.Current()), nullptr);
}

TEST_F(SlideShow, RunsFromStartToEndOnTheMillisecondTimer) {
  script(R"((INTRO ((SHOWIMAGE "red") (WAIT 2.0) (SHOWIMAGE "blue" 10 20) (BLUR 1) (FADEOUT (0 0 0) 1.0) (STOPCD))))");
  CQFmvScript s("fmv.qrd", "INTRO");
  clearBack(kWhite);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.Update());
  EXPECT_EQ(shown(0, 0), kRed);  // the whole-screen image at the top left
  EXPECT_EQ(shown(8, 0), kWhite);
  int frames = 1;
  bool blueSeen = false;
  while (s.Update()) {
    platTestAdvanceClock(100);
    if (!blueSeen && shown(10, 20) == kBlue) blueSeen = true;
    ASSERT_LT(++frames, 200);
  }
  EXPECT_TRUE(blueSeen);
  EXPECT_GE(frames, 30);  // two seconds of waiting and one of fading, at ten frames a second
  EXPECT_EQ(shown(0, 0), 0);  // faded out to black
  EXPECT_EQ(s.Current(), nullptr);
  // Rewound, it plays again.
  s.Clear(false);
  EXPECT_TRUE(s.StartAt(0.0));
}

TEST_F(SlideShow, SkipKeysCutWaitsShortButNotImages) {
  script(R"((S ((SHOWIMAGE "red") (WAIT 3.0) (SHOWIMAGE "blue") (WAIT 3.0))))");
  CQFmvScript s("fmv.qrd", "S");
  ASSERT_TRUE(s.StartAt(0.0));
  press(kEscape);
  EXPECT_TRUE(s.UpdateAt(0.1));  // an image cannot be skipped: it shows, and the wait starts
  release(kEscape);
  EXPECT_NE(dynamic_cast<CQFmvWaitAction*>(s.Current()), nullptr);
  EXPECT_TRUE(s.UpdateAt(0.5));
  press(kSpace);
  EXPECT_TRUE(s.UpdateAt(0.6));  // the second image starts at once
  release(kSpace);
  auto* image = dynamic_cast<CQFmvImageAction*>(s.Current());
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image->image, nullptr);
  EXPECT_TRUE(s.UpdateAt(0.7));
  EXPECT_EQ(shown(0, 0), kBlue);
  press(kEscape);
  EXPECT_FALSE(s.UpdateAt(0.8));  // skipping the last wait ends the show
  EXPECT_EQ(s.Current(), nullptr);
  EXPECT_FALSE(s.UpdateAt(0.9));
}

TEST_F(SlideShow, SkippingPassesOverFadesAndStopsAtTheCdStop) {
  script(R"((S ((WAIT 3.0) (FADEOUT (0 0 0) 1.0) (PLAYCD 4) (STOPCD) (WAIT 1.0))))");
  CQFmvScript s("fmv.qrd", "S");
  ASSERT_TRUE(s.StartAt(0.0));
  press(kEscape);
  EXPECT_TRUE(s.UpdateAt(0.2));
  EXPECT_NE(dynamic_cast<CQFmvCdStopAction*>(s.Current()), nullptr);
  CQFmvAction* fade = s.First()->next;
  EXPECT_EQ(static_cast<CQFmvFadeAction*>(fade)->capture, nullptr);  // never started
  release(kEscape);
  EXPECT_TRUE(s.UpdateAt(0.3));
  EXPECT_NE(dynamic_cast<CQFmvWaitAction*>(s.Current()), nullptr);
}

TEST_F(SlideShow, AKeyHeldSinceBeforeTheStartDoesNotSkip) {
  script("(S ((WAIT 3.0) (STOPCD)))");
  CQFmvScript s("fmv.qrd", "S");
  press(kEscape);
  ASSERT_TRUE(s.StartAt(0.0));
  qInPoll(0);  // still held: no new state
  EXPECT_TRUE(s.UpdateAt(1.0));
  EXPECT_NE(dynamic_cast<CQFmvWaitAction*>(s.Current()), nullptr);
  release(kEscape);
  press(kEscape);
  EXPECT_TRUE(s.UpdateAt(1.1));
  EXPECT_NE(dynamic_cast<CQFmvCdStopAction*>(s.Current()), nullptr);
}

TEST_F(SlideShow, FadesTintByTheirShareOfTheTime) {
  script(R"((S ((FADEIN (0 0 0) 2.0) (FADEOUT (255 0 0) 2.0 0.5))))");
  CQFmvScript s("fmv.qrd", "S");
  clearBack(kWhite);
  ASSERT_TRUE(s.StartAt(5.0));
  auto* in = static_cast<CQFmvFadeAction*>(s.Current());
  auto* out = static_cast<CQFmvFadeAction*>(in->next);
  EXPECT_TRUE(s.UpdateAt(6.0));
  EXPECT_DOUBLE_EQ(in->lastIntensity, 0.5);
  const uint16_t half = shown(3, 3);
  EXPECT_NE(half, kWhite);
  EXPECT_NE(half, 0);
  EXPECT_TRUE(s.UpdateAt(7.0));  // drawn at intensity 0, then over
  EXPECT_DOUBLE_EQ(in->lastIntensity, 0.0);
  EXPECT_EQ(s.Current(), out);
  EXPECT_TRUE(s.UpdateAt(8.0));
  EXPECT_DOUBLE_EQ(out->lastIntensity, 0.25);
  EXPECT_TRUE(s.UpdateAt(9.5));  // ends fully tinted at its level
  EXPECT_DOUBLE_EQ(out->lastIntensity, 0.5);
  EXPECT_EQ(s.Current(), nullptr);
  EXPECT_FALSE(s.UpdateAt(9.6));
}

TEST_F(SlideShow, AnActionRunsToItsEndOnTheTick) {
  CQFmvWaitAction wait(0.25f);
  const uint32_t before = platClockTickMs();
  wait.RunToEnd();
  EXPECT_GE(platClockTickMs() - before, 250u);
  CQFmvBlurAction blur(3, 2);
  blur.RunToEnd();
  EXPECT_EQ(qRndrEffect.pixels, qVidBackBufferDesc.pixels);  // pointed back at the back buffer
}

}  // namespace
