// The image tool: pictures in, streams and archives out, read back by the
// engine's own readers.
#include "img_support.h"

using namespace imgtest;

namespace {

// The comment line in the header makes the tool's reader skip comments between the fields.
std::string ppm(int w, int h, const std::vector<uint8_t>& rgb) {
  std::string s = "P6\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(rgb.begin(), rgb.end());
  return s;
}

std::string bmp24(int w, int h, const std::vector<uint8_t>& rgb) {
  // BMP rows are padded to a multiple of four bytes: three pixels take 9 bytes and are stored in
  // 12.
  const int stride = (w * 3 + 3) & ~3;
  std::string s(54 + stride * h, '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(&s, 2, static_cast<int32_t>(s.size()));
  put32(&s, 10, 54);
  put32(&s, 14, 40);
  put32(&s, 18, w);
  put32(&s, 22, h);  // bottom-up
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = &rgb[(y * w + x) * 3];
      // A positive height means the bottom row is stored first, so picture row 0 lands in the last
      // stride. Each pixel is stored blue, green, red, hence the reversed copy below.
      char* o = &s[54 + (h - 1 - y) * stride + x * 3];
      o[0] = static_cast<char>(c[2]);
      o[1] = static_cast<char>(c[1]);
      o[2] = static_cast<char>(c[0]);
    }
  return s;
}

QImage* readStream(const std::filesystem::path& p) { return trovtest::readImageStream(p); }

class Tool : public ImageTest {};

TEST_F(Tool, StreamFromPpmAndBmp) {
  trovtest::TempDir dir;
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 8, 4, 8};
  dir.write("a.ppm", ppm(3, 2, rgb));
  dir.write("a.bmp", bmp24(3, 2, rgb));
  // The length is given because the first alpha byte is zero and would otherwise end the string.
  dir.write("a.pgm", "P5 3 2 255\n" + std::string("\x00\x10\x20\x30\x40\xFF", 6));
  for (const char* in : {"a.ppm", "a.bmp"}) {
    trovtest::ToolRun r = trovtest::runTool("qimgtool", std::string("stream --key --clamp-u --alpha a.pgm ") + in + " a.qis", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    QImage* img = readStream(dir.path() / "a.qis");
    ASSERT_NE(img, nullptr) << in;
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    EXPECT_EQ(px(img, 0, 0), 0xF800);
    EXPECT_EQ(px(img, 1, 0), 0x07E0);
    EXPECT_EQ(px(img, 2, 0), 0x001F);
    EXPECT_EQ(px(img, 0, 1), 0xFFFF);
    // The colour (8, 4, 8) is the smallest that survives the cut to 5-6-5 in each channel: 8 >> 3,
    // 4 >> 2 and 8 >> 3 are all 1, giving 0x0800 + 0x0020 + 0x0001.
    EXPECT_EQ(px(img, 2, 1), 0x0821);
    EXPECT_EQ(img->textureFlags, kQImgTexClampU);
    ASSERT_NE(img->alpha, nullptr);
    EXPECT_EQ(img->alpha[5], 0xFF);
    EXPECT_TRUE(img->flags & kQImgFlagAlpha);
    qImgFree(img);
  }
}

TEST_F(Tool, ArchiveWithSharedPalettesLoadsThroughThePools) {
  trovtest::TempDir dir;
  dir.write("Wall.ppm", ppm(2, 1, {255, 0, 0, 0, 0, 255}));
  dir.write("floor.ppm", ppm(3, 1, {255, 0, 0, 0, 0, 255, 0, 0, 255}));  // the same colours in the same order
  dir.write("sky.ppm", ppm(1, 1, {255, 255, 255}));
  const std::string out = (tree.game() / "qbd" / "texture.qbd").string();
  trovtest::ToolRun r = trovtest::runTool("qimgtool", "archive --palette --shared '" + out + "' Wall.ppm floor.ppm Sky2=sky.ppm", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  trovtest::ToolRun l = trovtest::runTool("qimgtool", "list '" + out + "'", dir);
  ASSERT_EQ(l.status, 0);
  // Wall and floor both list red then blue, so they share one palette; white needs the second.
  EXPECT_NE(l.out.find("2 palettes, 3 images"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("sky2"), std::string::npos);
  qImgAddTexturePool("texture", 0, 0);
  QImage* wall = qImgLoad("wall", 1);
  QImage* floor = qImgLoad("FLOOR", 1);
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(wall->palette, floor->palette);  // one shared palette for the same colours
  // Colours are looked up through the stored index, so the test does not depend on the palette
  // order the tool picks.
  EXPECT_EQ(wall->palette[static_cast<uint8_t*>(wall->pixels)[0]], 0xF800);
  EXPECT_EQ(floor->palette[static_cast<uint8_t*>(floor->pixels)[2]], 0x001F);
  qImgFree(wall);
  qImgFree(floor);
}

// Exit status 1 stands for bad input and 2 for a wrong command line.
TEST_F(Tool, BadInputAndUsage) {
  trovtest::TempDir dir;
  dir.write("junk.ppm", "P6 99999 1 255\n");
  EXPECT_EQ(trovtest::runTool("qimgtool", "stream junk.ppm out.qis", dir).status, 1);
  EXPECT_EQ(trovtest::runTool("qimgtool", "stream missing.ppm out.qis", dir).status, 1);
  EXPECT_EQ(trovtest::runTool("qimgtool", "stream only-one", dir).status, 2);
  EXPECT_EQ(trovtest::runTool("qimgtool", "frobnicate", dir).status, 2);
  dir.write("a.ppm", ppm(1, 1, {1, 2, 3}));
  // Entry names ignore case, so a and A count as the same name.
  EXPECT_EQ(trovtest::runTool("qimgtool", "archive out.qbd a.ppm A=a.ppm", dir).status, 1);  // one name twice
  // The entry count at offset 12 is 65535, while the file ends right after its 24-byte header.
  dir.write("bad.qbd", std::string("QTEX\x01\0\0\0\0\0\0\0\xFF\xFF\0\0", 16) + std::string(8, '\0'));
  EXPECT_EQ(trovtest::runTool("qimgtool", "list bad.qbd", dir).status, 1);
}

TEST_F(Tool, BrokenStreamsAndArchivesAreRefusedNotCrashedOn) {
  trovtest::TempDir dir;
  // A palettised 1x1 stream with flag 0x10: its palette is some archive's, so
  // it carries none of its own.
  std::string shared(16, '\0');
  shared[0] = static_cast<char>(kQImgFlagSharedPalette);
  put32(&shared, 4, 1 | 1 << 16);  // width 1, height 1
  put32(&shared, 12, 256);         // 256 colours, no texture flags
  // The one pixel, index 7; a palette would be needed to turn it into a colour.
  shared += '\x07';
  dir.write("shared.qis", shared);
  for (const char* args : {"archive --shared out.qbd shared.qis", "archive out.qbd shared.qis"}) {
    trovtest::ToolRun r = trovtest::runTool("qimgtool", args, dir);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("without a palette of its own"), std::string::npos) << args << ": " << r.err;
    // A refusal must leave no output behind, so the input has to be checked before the archive is
    // created or the file removed afterwards.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.qbd")) << args;
  }
  // An entry offset near 0xFFFFFFFF must not wrap past the bounds check.
  std::string archive("QTEX\x01\0\0\0\0\0\0\0\x01\0\0\0", 16);
  archive += std::string(8, '\0');
  std::string entry(40, '\0');
  entry.replace(0, 4, "wrap");
  // Taken as unsigned this is 4294967288. Adding a 16-byte stream header in 32 bits wraps it round
  // to 8, which would look like a place inside this 64-byte file.
  put32(&entry, 32, static_cast<int32_t>(0xFFFFFFF8u));
  put32(&entry, 36, -1);
  dir.write("wrap.qbd", archive + entry);
  trovtest::ToolRun l = trovtest::runTool("qimgtool", "list wrap.qbd", dir);
  EXPECT_EQ(l.status, 1) << l.err;
  EXPECT_NE(l.out.find("offset 4294967288 outside the file"), std::string::npos) << l.out;
}

}  // namespace
