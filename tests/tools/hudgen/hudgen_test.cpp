// The HUD picture maker: every picture the HUD loads is listed and reads back
// with its size and key, the compass tape covers a turn and the window on
// both sides, the layout file reads as the HUD expects, and bad arguments
// write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pixel_support.h"
#include "qimg.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

// Runs hudgen in temporary folders and judges it by its exit status, the lines it prints and the
// files it leaves there. The picture tests take names from listed(), have one picture made at a
// time and load it with readStream, whose result the caller frees with qImgFree. The layout test
// parses the written text with the qRdr functions and checks numbers under a single resolution's
// section. The last test expects argument lists the tool refuses to give status 2 and no output
// file.
QImage* readStream(const std::filesystem::path& p) { return trovtest::readImageStream(p); }

// One name for each printed line, in the tool's own order. ASSERT cannot be used in a function
// that returns a value, so after a failed run the caller still gets whatever was printed, perhaps
// nothing.
std::vector<std::string> listed() {
  trovtest::TempDir dir;
  const trovtest::ToolRun r = trovtest::runTool("hudgen", "list", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

TEST(HudGen, ListsEveryPictureTheHudLoads) {
  std::vector<std::string> want = {"dmg_bg_blue",     "dmg_bg_red",       "dmg_bg_grn", "hud_light_green",
                                   "hud_light_yellow", "hud_light_red",   "ret_on",     "ret_off",
                                   "hud_compass",     "hud_compass_frame"};
  // Eight zones by five looks make 40 names, from dmg_head_blue to dmg_rleg_blk.
  for (const char* zone : {"head", "ltorso", "rtorso", "ctorso", "larm", "rarm", "lleg", "rleg"})
    for (const char* look : {"_blue", "_grn", "_yel", "_red", "_blk"}) want.push_back(std::string("dmg_") + zone + look);
  // Three kinds by four sides make 12 names, such as hud_enarrow_left. With the 10 above, the 40
  // zone pictures and the 15 below, 77 are expected.
  for (const char* kind : {"en", "ally", "othere"})
    for (const char* side : {"left", "right", "up", "down"}) want.push_back(std::string("hud_") + kind + "arrow_" + side);
  for (const char* name : {"ret_over", "ret_cant", "ret_cmd", "hud_zoomoff", "hud_zoomon", "hud_zoomover",
                           "hud_zoomcant", "hud_speed_frame", "hud_coolant_frame", "hud_fuel_frame", "hud_heat_bar",
                           "hud_heat_meter", "lab_toggler_green", "hud_weapon_select", "hud_weapon_chain"})
    want.push_back(name);
  std::vector<std::string> got = listed();
  // With both lists sorted the tool may print in any order, but a missing, extra or repeated name
  // still fails.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(HudGen, PicturesReadBackWithTheirSizeAndKey) {
  struct Case {
    const char* name;
    int w, h;
    // Whether kQImgFlagAlpha must be set; dmg_bg_grn is the one case without it.
    bool keyed;
  };
  // The tape: 1300 pixels a turn from 184, and the frame's half width of
  // 75 on either side of any heading.
  const Case cases[] = {{"hud_compass", 1600, 12, true},   {"hud_compass_frame", 150, 26, true},
                        {"dmg_bg_grn", 75, 70, false},      {"dmg_head_red", 15, 12, true},
                        {"dmg_lleg_blk", 14, 26, true},     {"hud_light_yellow", 10, 10, true},
                        {"ret_on", 31, 31, true},           {"hud_enarrow_left", 11, 16, true},
                        {"hud_allyarrow_down", 16, 11, true}, {"hud_speed_frame", 26, 58, true},
                        {"hud_heat_bar", 8, 100, true}};
  trovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is asserted before the file is read: o.qis is reused, so after a failed run the
    // previous case's picture could still be there.
    ASSERT_EQ(trovtest::runTool("hudgen", std::string("image ") + c.name + " o.qis", dir).status, 0);
    QImage* image = readStream(dir.path() / "o.qis");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_EQ((image->flags & kQImgFlagAlpha) != 0, c.keyed);
    qImgFree(image);
  }
  // 184 + 1300 + 75 = 1559, so a tape of 1600 has 41 pixels to spare.
  EXPECT_GE(cases[0].w, 184 + 1300 + 75);
  // Every listed picture is made.
  for (const std::string& name : listed()) {
    ASSERT_EQ(trovtest::runTool("hudgen", "image " + name + " all.qis", dir).status, 0) << name;
    QImage* image = readStream(dir.path() / "all.qis");
    ASSERT_NE(image, nullptr) << name;
    qImgFree(image);
  }
}

TEST(HudGen, LayoutReadsAsTheHudExpects) {
  trovtest::TempDir dir;
  ASSERT_EQ(trovtest::runTool("hudgen", "layout hud.qrd", dir).status, 0);
  const std::string text = trovtest::readFile(dir.path() / "hud.qrd");
  QRdrNode* tree = qRdrParseMemory("hud.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  QRdrNode* section = qRdrFindKey(tree, "V640x480");
  ASSERT_NE(section, nullptr);
  // Every pair is read into v, so each read is asserted: a failed one could leave the previous
  // pair to be compared.
  int32_t v[2];
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "MFD"), "position"), v));
  EXPECT_EQ(v[0], 530);
  EXPECT_EQ(v[1], 370);
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "TARGET"), "size"), v));
  EXPECT_EQ(v[0], 75);
  EXPECT_EQ(v[1], 100);
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "TIMER"), "position"), v));
  EXPECT_EQ(v[0], 580);
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "COMPASS"), "tape"), v));
  EXPECT_EQ(v[1], 19);
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "GAUGES"), "speed_frame"), v));
  EXPECT_EQ(v[0], 575);
  EXPECT_EQ(v[1], 256);
  ASSERT_TRUE(qRdrNodeInt2(qRdrFindKey(qRdrFindKey(section, "WEAPONS"), "position"), v));
  EXPECT_EQ(v[0], 530);
  int32_t width = 0;
  ASSERT_TRUE(qRdrNodeInt(qRdrFindKey(qRdrFindKey(section, "EQUIPMENT"), "width"), &width));
  EXPECT_EQ(width, 110);
  qRdrFree(tree);
}

TEST(HudGen, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  // No command, too few operands, an unknown picture, one operand too many and an unknown command.
  // o.qis is the only output name given.
  for (const char* args : {"", "image", "image nothing o.qis", "image hud_compass", "layout", "layout o.qis extra",
                           "paint o.qis"}) {
    EXPECT_EQ(trovtest::runTool("hudgen", args, dir).status, 2) << args;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.qis")) << args;
  }
}

}  // namespace
