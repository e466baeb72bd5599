// The command line, window placement, the game's message boxes, version
// text, video mode cycling, CD music, screenshots, strings and helpers, and
// the console interpreter's game commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Detail.h"
#include "TrovApp.h"
#include "TrovFrame.h"
#include "qnet.h"
#include "TrovInterp.h"
#include "TrovUtil.h"
#include "qutl_sys.h"
#include "trov_test.h"

namespace {

// An option is known by a fixed, case-sensitive prefix after a single dash. Whatever follows the
// prefix is ignored, so "-nofmvXYZ" counts, while "-nofm" is too short.
TEST(CommandLine, OptionsByTheirFirstCharacters) {
  struct Case {
    const char* line;
    int noFmv, seasick, cdGiven, cdTrack, noClutter, verbose;
  };
  // The track is read from the digits right after "-cd" and ends at the first other character:
  // "-cd12x4" gives 12. Without digits it is 0, which is why cdGiven is kept apart from it. A
  // number too large stops at 0x7FFFFFFF.
  const Case cases[] = {
      {"trov3ep1", 0, 0, 0, 0, 0, 0},
      {"trov3ep1 -nofmv", 1, 0, 0, 0, 0, 0},
      {"trov3ep1 -nofmvXYZ", 1, 0, 0, 0, 0, 0},
      {"trov3ep1 -nofm", 0, 0, 0, 0, 0, 0},
      {"trov3ep1 -seasick", 0, 1, 0, 0, 0, 0},
      {"trov3ep1 -seasic", 0, 0, 0, 0, 0, 0},
      {"trov3ep1 -cd7", 0, 0, 1, 7, 0, 0},
      {"trov3ep1 -cd", 0, 0, 1, 0, 0, 0},
      {"trov3ep1 -cdx", 0, 0, 1, 0, 0, 0},
      {"trov3ep1 -cd12x4", 0, 0, 1, 12, 0, 0},
      {"trov3ep1 -cd99999999999999", 0, 0, 1, 0x7FFFFFFF, 0, 0},
      {"trov3ep1 -noclutte", 0, 0, 0, 0, 1, 0},
      {"trov3ep1 -noclutt", 0, 0, 0, 0, 0, 0},
      {"trov3ep1 -verbose", 0, 0, 0, 0, 0, 1},
      {"trov3ep1   -verbose   -nofmv -seasick -cd3 -noclutter", 1, 1, 1, 3, 1, 1},
      {"trov3ep1 nofmv -NOFMV --nofmv", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const QTrovCommandLine o = TrovParseCommandLine(c.line);
    EXPECT_EQ(o.noFmv, c.noFmv) << c.line;
    EXPECT_EQ(o.seasick, c.seasick) << c.line;
    EXPECT_EQ(o.cdGiven, c.cdGiven) << c.line;
    EXPECT_EQ(o.cdTrack, c.cdTrack) << c.line;
    EXPECT_EQ(o.noClutter, c.noClutter) << c.line;
    EXPECT_EQ(o.verbose, c.verbose) << c.line;
  }
  // A null line is accepted and sets no option.
  EXPECT_EQ(TrovParseCommandLine(nullptr).noFmv, 0);
}

TEST(WindowPlacement, StaysInsideTheWorkArea) {
  struct Case {
    PlatRect work;
    int x, y, ex, ey;
  };
  // The window is 640 by 480. In the last row 500 + 640 passes 800, so x becomes 800 - 640 = 160,
  // and y becomes 600 - 480 = 120. In the second row that sum gives -40, and the top-left limit,
  // which has the last word, brings it back to 0.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0, 0, 0, 0},
      {{0, 0, 600, 400}, 0, 0, 0, 0},          // smaller: the top-left corner wins
      {{100, 50, 1920, 1080}, 0, 0, 100, 50},  // pushed right and down
      {{0, 0, 800, 600}, 500, 400, 160, 120},  // pushed left and up
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    TrovPlaceWindow(c.work, 640, 480, &x, &y);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
}

// The texts are spelled out here, so a new version number has to be entered in this test too.
TEST(Version, FromTheBuild) {
  EXPECT_STREQ(GetShortVersionText(), "1.0");
  EXPECT_STREQ(GetVersionText(), "1.0.0.0");
}

TEST(CQStringTest, CopiesOrderAndEquality) {
  // The last two hold a null text, which is not the same as an empty one: two nulls are equal, but
  // a null is neither less than nor equal to a real string.
  CQString a("alpha"), b("beta"), none, none2;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
  EXPECT_FALSE(none < a);  // nothing is ordered against a null string
  EXPECT_FALSE(a < none);
  EXPECT_TRUE(none == none2);
  EXPECT_FALSE(none == a);
  CQString c(a);
  EXPECT_TRUE(c == a);
  // The copy owns its own buffer; a shared pointer would be freed twice or change along with the
  // original.
  EXPECT_NE(c.Text(), a.Text());
  c = b;
  EXPECT_STREQ(c.Text(), "beta");
  const CQString& same = c;
  // An assignment that freed the old text before copying would read freed memory here.
  c = same;  // assignment to itself keeps the text
  EXPECT_STREQ(c.Text(), "beta");
  c.Assign(nullptr);
  EXPECT_EQ(c.Text(), nullptr);
}

TEST(Helpers, StickCurveAndPlanes) {
  EXPECT_FLOAT_EQ(StickResponseCurve(0.0f, 0.5f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(StickResponseCurve(0.5f, 0.5f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(StickResponseCurve(-0.5f, 0.5f, 1.0f), -0.5f);
  EXPECT_FLOAT_EQ(StickResponseCurve(2.0f, 0.5f, 1.0f), 1.0f);
  // Above the midpoint the curve is 1 - 2(1 - x)², so 0.75 gives 0.875. The lines above fix the
  // rest: the sign is kept and input beyond 1 is held at 1.
  EXPECT_FLOAT_EQ(StickResponseCurve(0.75f, 0.5f, 1.0f), 1.0f - 2.0f * 0.0625f);
  float p[3] = {1.0f, 0.0f, 2.0f};
  const float q[3] = {0.0f, 5.0f, 0.0f}, flat[3] = {0.0f, 1.0f, 0.0f}, wall[3] = {1.0f, 0.0f, 0.0f};
  // Moves p up or down onto the plane through q with the given normal. On the flat plane that is
  // q's height, 5.
  PlaneSolveY(p, q, flat);
  EXPECT_FLOAT_EQ(p[1], 5.0f);
  // Reset first, so that the 5 below can only come from the second call. A wall's normal has no y
  // part to divide by, and q's height is taken instead.
  p[1] = 0.0f;
  PlaneSolveY(p, q, wall);
  EXPECT_FLOAT_EQ(p[1], 5.0f);
  float up[3] = {0.0f, 0.0f, 0.0f};
  // A zero vector has no heading to keep, so it comes out pointing along z.
  DirSetY(up, 0.0f);
  EXPECT_FLOAT_EQ(up[2], 1.0f);
  EXPECT_FLOAT_EQ(GetUnitValue(), 300.0f);
  float m[3][3];
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  EulerToMatrix(zero, m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m[r][c], r == c ? 1.0f : 0.0f);
}

// The settings are started here for every test, since the message boxes and video mode functions
// under test work with them.
class Shell : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
  }
  void TearDown() override {
    qSysFreeSettings();
    HeadlessTest::TearDown();
  }
};

TEST_F(Shell, MessageBoxWithoutVideoUsesTheSystemBox) {
  // Queues the reply, so the box returns 7 without waiting for a user.
  platTestAnswerBoxes({7});
  EXPECT_EQ(GameMessageBoxText(4, "Caption", "100% sure? %s%n"), 7);
  ASSERT_EQ(platTestBoxLog().size(), 1u);
  EXPECT_EQ(platTestBoxLog()[0].caption, "Caption");
  EXPECT_EQ(platTestBoxLog()[0].text, "100% sure? %s%n");  // as it stands, never a format
  // Only the low four bits are compared, so further flags in the type do not matter.
  EXPECT_EQ(platTestBoxLog()[0].type & 0xF, 4u);
  // Nothing without a caption or a format.
  EXPECT_EQ(GameMessageBoxf(0, nullptr, "x"), 0);
  EXPECT_EQ(GameMessageBoxf(0, "c", nullptr), 0);
  EXPECT_EQ(GameMessageBoxText(0, "c", nullptr), 0);
  // Still one entry: the refused calls returned 0 without opening a box.
  EXPECT_EQ(platTestBoxLog().size(), 1u);
}

TEST_F(Shell, FormattedBoxIsCutAndEnded) {
  const std::string word(3000, 'w');
  EXPECT_EQ(GameMessageBoxf(0, "Long", "%s!", word.c_str()), 1);
  ASSERT_EQ(platTestBoxLog().size(), 1u);
  // The 3001 characters are cut to 1023, which leaves room for the terminator in 1024 bytes; the
  // "!" is lost.
  EXPECT_EQ(platTestBoxLog()[0].text, std::string(1023, 'w'));
  // The fast-menu option is as it was after the box.
  DetailSetFastMenu(1);
  GameMessageBoxText(0, "c", "t");
  EXPECT_EQ(DetailGetFastMenu(), 1);
}

TEST_F(Shell, NetworkTextIsBoundedAndNeverAFormat) {
  struct Message {
    NetMessageHeader header;
    char text[12];
  };
  // The header's size counts its own 4 bytes plus the text, here 4 + 12. Since the text has no
  // terminator, only that size can bound the read.
  Message m{{12, 4 + 12}, {'%', 's', '%', 'n', ' ', 'h', 'i', '%', 'd', '!', '!', '!'}};  // no terminator
  EXPECT_EQ(TrovShowNetworkText(1, &m.header), 1);
  ASSERT_EQ(platTestBoxLog().size(), 1u);
  EXPECT_EQ(platTestBoxLog()[0].text, "%s%n hi%d!!!");
  m.header.size = 4 + 3;
  TrovShowNetworkText(1, &m.header);
  EXPECT_EQ(platTestBoxLog()[1].text, "%s%");
  m.header.size = 4;  // nothing after the header
  EXPECT_EQ(TrovShowNetworkText(1, &m.header), 0);
  // Smaller than the header itself: size minus 4 would be negative, so this has to be refused
  // before any length is worked out.
  m.header.size = 2;
  EXPECT_EQ(TrovShowNetworkText(1, &m.header), 0);
  EXPECT_EQ(TrovShowNetworkText(1, nullptr), 0);
  EXPECT_EQ(platTestBoxLog().size(), 2u);
}

TEST_F(Shell, SoftwareModesCycleThreeFiveThree) {
  int lo = 0, hi = 0;
  // Device -1 stands for software, whose modes run from 3 to 5.
  EXPECT_TRUE(VideoModeRange(-1, &lo, &hi));
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 5);
  DetailSetHWCardDev(-1);
  EXPECT_EQ(VideoModeNext(3), 5);
  EXPECT_EQ(VideoModeNext(5), 3);
  // Mode 4 lies inside the range but is not part of the cycle, so it is returned unchanged.
  EXPECT_EQ(VideoModeNext(4), 4);
  // Video is not open: a refused switch leaves the mode and its setting.
  DetailSetVMode(5);
  EXPECT_EQ(VideoModeSwitch(3), 5);
  EXPECT_EQ(DetailGetVMode(), 5);
  EXPECT_EQ(DetailGetDisplayWidth(), 640);
  EXPECT_EQ(VideoModeCycle(), 5);
  EXPECT_EQ(DetailGetInGameVMode(), 5);
}

TEST_F(Shell, CdVolumeSwitchesTheMusic) {
  CdMusicPlay(4, 3);
  EXPECT_TRUE(CdMusicOn());
  // 2047 on both sides switches the music off, and 2048 on just one side is enough to switch it on
  // again. Track and mode are kept in between.
  CdVolumeSet(2047, 2047);
  EXPECT_FALSE(CdMusicOn());
  CdVolumeSet(0, 2048);
  EXPECT_TRUE(CdMusicOn());
  EXPECT_EQ(CdMusicTrack(), 4);
  EXPECT_EQ(CdMusicMode(), 3);
}

TEST_F(Shell, ScreenshotsSkipExistingFiles) {
  // The counter lives on between tests, so it is reset before the files numbered 0 and 1 are put
  // in the way.
  ScreenShotResetCounter();
  tree.write("game/kx300000000.bmp", "taken");
  tree.write("game/kx300000001.bmp", "taken");
  ScreenShotTake();  // no picture without video, but the number moved on
  EXPECT_EQ(ScreenShotCounter(), 2);
  EXPECT_EQ(trovtest::readFile(tree.game() / "kx300000000.bmp"), "taken");
}

TEST_F(Shell, ConsoleGravityAndTheObsoleteArchiveCommand) {
  CQTrovInterp interp;
  gTrovGravity = -9.8f;
  gTrovInverseGravity = 1.0f / -9.8f;
  // The command has to update both globals together: the inverse becomes 1 / -4 = -0.25.
  interp.ExecuteLine("WorldSetGravity -4");
  EXPECT_FLOAT_EQ(gTrovGravity, -4.0f);
  EXPECT_FLOAT_EQ(gTrovInverseGravity, -0.25f);
  // Taking a missing argument as 0 would make the inverse infinite, which the isfinite check below
  // would catch.
  interp.ExecuteLine("WorldSetGravity");  // no argument: nothing changes
  EXPECT_FLOAT_EQ(gTrovGravity, -4.0f);
  EXPECT_TRUE(std::isfinite(gTrovInverseGravity));
  interp.ExecuteLine("worldsetgravity 2");  // another case is another word
  EXPECT_FLOAT_EQ(gTrovGravity, -4.0f);
  interp.DefineTrue("USEQBD");
  // No such file was written; the command is expected to do no more than clear the macro that was
  // just defined.
  interp.ExecuteLine("GameQReadQBDFile some.qbd");
  EXPECT_EQ(interp.IsMacroTrue("USEQBD"), 0);
  // No line above defines this variable, so the interpreter must provide it itself.
  EXPECT_NE(interp.FindVariable("DamageScale"), nullptr);
  EXPECT_FALSE(interp.SetVehicle(nullptr));
}

}  // namespace
