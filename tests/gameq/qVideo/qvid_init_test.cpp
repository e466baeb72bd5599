// The probe, result-code names, the display driver's tweak, screenshots and
// palettes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvid_fixture.h"

namespace {

using qvidtest::pixel;
using qvidtest::VideoTest;

// A file that cannot be opened yields an empty vector and no exception, so a missing screenshot
// shows up as a failed size check.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
// 24 would not fit a signed int. There is no bounds check: at + 3 must lie inside the buffer,
// which is why the tests assert the size first.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

TEST(QVidErrors, NamesResultCodesAndAnswersTheProbe) {
  EXPECT_EQ(qVidErrorName(0, "test", 1), 0);
  EXPECT_EQ(qVidErrorName(kQVidErrSurfaceLost, "test", 1), -1);
  // The codes are HRESULTs, written unsigned and cast to the signed type the function takes. The
  // DirectDraw ones carry their number in the low word: 0x01C2 is 450, the surface lost error. A
  // code without a name must give the fallback text and not null.
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0x887601C2, "DDERR_SURFACELOST"},     {0x887602F8, "D3DERR_SCENE_IN_SCENE"},
      {0x8876021C, "DDERR_WASSTILLDRAWING"}, {0x80070057, "DDERR_INVALIDPARAMS"},
      {0x8876017C, "DDERR_OUTOFVIDEOMEMORY"}, {0x88760816, "D3DERR_ZBUFFER_NOTPRESENT"},
      {0x00012345, "Unknown Error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(qVidErrorText(static_cast<int32_t>(c.code)), c.name) << std::hex << c.code;
  int32_t version = 0, platform = 0;
  qVidProbeDirectX(&version, &platform);
  EXPECT_EQ(version, 0x700);
  EXPECT_EQ(platform, 2);
}

TEST_F(VideoTest, TheDriverTweakComesFromItsOwnSectionOrTheDefault) {
  // The order of the search can be read from the rows: the driver's own section wins over default,
  // and default serves drivers without a section. A section that lacks the offset leaves -0.5.
  // With no file, NV3DD32.DLL gets 0.0 and reference keeps -0.5. An empty driver name does not
  // even use the default section.
  struct Case {
    const char* driver;
    const char* file;  // relative to the game folder, or null
    const char* text;
    float offset;
  } cases[] = {
      {"NV3DD32.DLL", nullptr, nullptr, 0.0f},
      {"NV3DD32.DLL", "tweaks.qrd", "(default (texel_pixel_offset -0.25))", -0.25f},
      {"reference", "tweaks.qrd", "(reference (texel_pixel_offset 0.125)) (default (texel_pixel_offset -0.25))", 0.125f},
      {"reference", "tweaks.qrd", "(other.dll (texel_pixel_offset 0.125)) (default (texel_pixel_offset -0.25))", -0.25f},
      {"reference", "tweaks.qrd", "(reference (something 1))", -0.5f},
      {"reference", "qbd/tweaks.qrd", "(reference (texel_pixel_offset 0.0))", 0.0f},
      {"reference", nullptr, nullptr, -0.5f},
      {"", "tweaks.qrd", "(default (texel_pixel_offset -0.25))", -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " " + (c.text ? c.text : "no file"));
    // Both places are searched, so a file left by the previous row would answer for this one.
    std::filesystem::remove(tree.game() / "tweaks.qrd");
    std::filesystem::remove(tree.game() / "qbd" / "tweaks.qrd");
    if (c.file) tree.write(std::string("game/") + c.file, c.text);
    PlatTestVideoOptions o;
    o.driverName = c.driver;
    start(o);
    // Starting the module must bring the offset back to -0.5; otherwise the rows that expect -0.5
    // could pass or fail on the value of the row before. The tweak is applied by the name query
    // that follows.
    EXPECT_FLOAT_EQ(qVidTexelPixelOffset, -0.5f);
    qVidReadDisplayDriverName();
    EXPECT_STREQ(qVidGetDisplayDriverName(), c.driver);
    EXPECT_FLOAT_EQ(qVidTexelPixelOffset, c.offset);
  }
}

TEST_F(VideoTest, AScreenshotIsA24BitBottomUpBitmapOfTheFrontBuffer) {
  ASSERT_EQ(open(5), 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixel(qVidBackBufferDesc, x, y) = 0xFFFF;
  pixel(qVidBackBufferDesc, 0, 0) = 0xF800;  // red, top left
  pixel(qVidBackBufferDesc, 639, 479) = 0x001F;  // blue, bottom right
  pixel(qVidBackBufferDesc, 1, 479) = 0x07E0;  // green
  // The capture copies the front buffer, so what was drawn must be presented before it can appear
  // in the file.
  qVidPresent(nullptr, nullptr, 1, 0);
  CQScreenShot shot;
  ASSERT_EQ(shot.Capture(), 1);
  ASSERT_EQ(shot.Write("kx300000001.bmp"), 1);
  std::vector<uint8_t> bmp = readFile(tree.game() / "kx300000001.bmp");
  // A row is 640 x 3 = 1920 bytes, already a multiple of four, so it needs no padding. 1920 x 480
  // = 921,600 bytes of pixels plus 54 bytes of headers (14 + 40) make 921,654.
  ASSERT_EQ(bmp.size(), 921654u);
  EXPECT_EQ(le16(bmp, 0), 0x4D42);
  EXPECT_EQ(le32(bmp, 2), 921654u);
  EXPECT_EQ(le32(bmp, 6), 0u);
  EXPECT_EQ(le32(bmp, 10), 54u);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(le32(bmp, 18), 640u);
  EXPECT_EQ(le32(bmp, 22), 480u);
  EXPECT_EQ(le16(bmp, 26), 1);
  EXPECT_EQ(le16(bmp, 28), 24);
  EXPECT_EQ(le32(bmp, 30), 0u);
  EXPECT_EQ(le32(bmp, 34), 921600u);
  EXPECT_EQ(le32(bmp, 38), 2u);
  EXPECT_EQ(le32(bmp, 42), 2u);
  EXPECT_EQ(le32(bmp, 46), 0u);
  EXPECT_EQ(le32(bmp, 50), 0u);
  auto at = [&](int x, int row) { return std::vector<uint8_t>(&bmp[54 + row * 1920 + x * 3], &bmp[54 + row * 1920 + x * 3 + 3]); };
  // The file's first row is the screen's last; bytes run blue, green, red.
  EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));
  // Channels are widened by shifting, with zeros below: full 6-bit green is 63 << 2 = 0xFC and
  // full 5-bit red or blue is 31 << 3 = 0xF8, so white does not reach 0xFF.
  EXPECT_EQ(at(1, 0), (std::vector<uint8_t>{0x00, 0xFC, 0x00}));
  EXPECT_EQ(at(639, 0), (std::vector<uint8_t>{0xF8, 0x00, 0x00}));
  EXPECT_EQ(at(0, 479), (std::vector<uint8_t>{0x00, 0x00, 0xF8}));
  // Written again, the file is made anew.
  ASSERT_EQ(shot.Write("kx300000001.bmp"), 1);
  // Equal content also means equal length, so the second write neither appended to the file nor
  // changed the captured rows, for instance by flipping them again.
  EXPECT_EQ(readFile(tree.game() / "kx300000001.bmp"), bmp);
  EXPECT_EQ(shot.Write("no\\such\\folder\\kx3.bmp"), 0);
  // Swapping a row with itself counts as success. Valid rows run from 0 to 479, so 480 and -1 are
  // refused.
  EXPECT_EQ(shot.SwapRows(3, 3), 1);
  EXPECT_EQ(shot.SwapRows(0, 480), 0);
  EXPECT_EQ(shot.SwapRows(-1, 0), 0);
}

// The shell opens in a window by default: the front buffer is never locked
// for drawing there, yet a screenshot copies the last presented picture in
// both display modes.
TEST_F(VideoTest, ScreenshotsWorkInAWindowAndInFullScreen) {
  for (int fullScreen : {1, 0}) {
    SCOPED_TRACE(fullScreen);
    start(PlatTestVideoOptions{});
    ASSERT_EQ(open(5, 0, fullScreen), 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pixel(qVidBackBufferDesc, x, y) = static_cast<uint16_t>(x ^ (y << 5));
    qVidPresent(nullptr, nullptr, 1, 0);
    // Drawn after the present: not in the picture shown.
    pixel(qVidBackBufferDesc, 5, 5) = 0xFFFF;

    QImage* copy = qVidCaptureBuffer(2);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->width, 640);
    ASSERT_EQ(copy->height, 480);
    const auto* px = static_cast<const uint16_t*>(copy->pixels);
    // The pattern gives 5 ^ 160 = 165 here. A copy taken from the back buffer would hold the
    // 0xFFFF drawn after the present.
    EXPECT_EQ(px[5 * 640 + 5], static_cast<uint16_t>(5 ^ (5 << 5)));
    EXPECT_EQ(px[479 * 640 + 639], static_cast<uint16_t>(639 ^ (479 << 5)));
    qImgFree(copy);
    // The capture must not leave the front buffer locked, in either display mode.
    EXPECT_EQ(qVidFrontBufferDesc.locked, 0);

    CQScreenShot shot;
    ASSERT_EQ(shot.Capture(), 1);
    ASSERT_EQ(shot.Write("kx3window.bmp"), 1);
    EXPECT_EQ(readFile(tree.game() / "kx3window.bmp").size(), 921654u);
    ASSERT_EQ(qVidClose(), 0);
  }
}

TEST_F(VideoTest, ScreenshotsOfA555DisplayUseItsMasks) {
  PlatTestVideoOptions o;
  o.displayGreenBits = 5;
  start(o);
  ASSERT_EQ(open(3), 0);
  // In 5-5-5, 0x7FFF is white and 0x03E0 full green. Read with 5-6-5 masks, the green would come
  // out as 31 << 2 = 0x7C and white would lose half its red, so wrong masks cannot pass the checks
  // below.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixel(qVidBackBufferDesc, x, y) = y == 0 ? 0x03E0 : 0x7FFF;
  qVidPresent(nullptr, nullptr, 1, 0);
  CQScreenShot shot;
  ASSERT_EQ(shot.Capture(), 1);
  ASSERT_EQ(shot.Width(), 640);
  const uint8_t* rows = shot.Rows();
  EXPECT_EQ(rows[0], 0xF8);
  EXPECT_EQ(rows[1], 0xF8);
  EXPECT_EQ(rows[2], 0xF8);
  // Rows are stored bottom up, so the green line at the top of the screen is the last of the 480.
  const uint8_t* top = rows + 479 * 1920;
  EXPECT_EQ(top[0], 0x00);
  EXPECT_EQ(top[1], 0xF8);
  EXPECT_EQ(top[2], 0x00);
}

TEST_F(VideoTest, ACaptureNeedsOpenVideo) {
  CQScreenShot shot;
  // SetUp starts the module without opening a mode, so there is no front buffer to copy and the
  // capture reports 0.
  EXPECT_EQ(shot.Capture(), 0);
}

TEST_F(VideoTest, PalettesAreRedGreenBlueTriplesAndBadFilesChangeNothing) {
  EXPECT_EQ(qVidApplyPalette(nullptr), kQVidNotOpen);
  std::string bytes;
  // The three channels follow different formulas, so a swapped order is noticed: entry 200 is 200,
  // 55, 100. The full file has 768 bytes; the short one stops at 700, after 233 whole entries and
  // one stray byte.
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);
    bytes += static_cast<char>(255 - i);
    bytes += static_cast<char>(i / 2);
  }
  tree.write("game/test.pal", bytes);
  tree.write("game/short.pal", bytes.substr(0, 700));
  ASSERT_EQ(open(5), 0);
  ASSERT_EQ(qVidLoadPalette("test.pal"), 0);
  auto expectTriples = [&] {
    const QVidPaletteEntry* p = qVidGetPalette();
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(p[i].red, i);
      ASSERT_EQ(p[i].green, 255 - i);
      ASSERT_EQ(p[i].blue, i / 2);
      ASSERT_EQ(p[i].flags, 0);
    }
  };
  expectTriples();
  EXPECT_EQ(qVidLoadPalette(nullptr), 0);  // the last name again
  testing::internal::CaptureStderr();
  EXPECT_EQ(qVidLoadPalette("short.pal"), kQVidNoPaletteFile);
  EXPECT_EQ(qVidLoadPalette("missing.pal"), kQVidNoPaletteFile);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("QVID: could not open palette missing.pal\n"), std::string::npos) << log;
  // The short file could be read in part, so this shows that the palette is replaced only after a
  // complete load.
  expectTriples();
  QVidPaletteEntry bright[256] = {};
  bright[0] = QVidPaletteEntry{250, 1, 2, 3};
  EXPECT_EQ(qVidApplyPalette(bright), 0);
  EXPECT_EQ(qVidGetPalette()[0].red, 250);
}

}  // namespace
