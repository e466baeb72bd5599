// The image loaders' fuzz corpora (image streams, texture archives, the
// texture directory, fonts) replayed through the fuzz bodies; and the
// disabled test that writes those corpora with the module's own writers
// (run it with --gtest_also_run_disabled_tests to make them anew).
#include "engine_loaders.h"
#include "fuzz_replay.h"
#include "img_support.h"
#include "qrdr.h"
#include "qutl_qar.h"

using namespace imgtest;
using trovtest::FuzzTarget;

namespace {

// Takes its parameter through WithParamInterface because the fixture already derives from
// HeadlessTest. The teardown drops the path state before the base class finishes, so one corpus
// does not leave its paths to the next.
class ImageFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<FuzzTarget> {
 protected:
  void TearDown() override {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_P(ImageFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

// Each name selects a corpus and must match the one passed to writeFuzzSeed below, or new seeds
// would not reach the body meant for them.
INSTANTIATE_TEST_SUITE_P(Corpora, ImageFuzzSeeds,
                         ::testing::Values(FuzzTarget{"image_stream", fuzzImageStream},
                                           FuzzTarget{"image_archive", fuzzImageArchive},
                                           FuzzTarget{"texture_directory", fuzzTextureDirectory},
                                           FuzzTarget{"fonts", fuzzFonts}),
                         trovtest::fuzzTargetName);

// ---- the corpora's seeds ----

std::string fileBytes(FILE* f) {
  // The size is read from the current position, so the stream must stand at its end, as it does
  // right after writing. Rewinding also allows the switch from writing to reading. The stream is
  // closed here, so the caller must not use it again.
  std::string s(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
  std::fclose(f);
  return s;
}

// An 8 x 8 palettised stream of 4 colours with one-byte palette entries.
std::string oneBytePaletteStream() {
  // A 16-byte header, 64 pixel indices and 4 palette bytes, 84 bytes in total. A palette with two
  // bytes per entry would need 8.
  std::string s(16, '\0');
  s[4] = 8;
  s[6] = 8;
  s[12] = 4;
  for (int i = 0; i < 64; ++i) s += static_cast<char>(i % 4);
  s += std::string("\x10\x20\x30\x40", 4);
  return s;
}

// A font strip: 94 glyphs of two ink columns and one key column.
QImage* fontStrip(int height) {
  // Column x belongs to glyph x / 3, and its third column is the key: columns 3 and 4 are ink of
  // glyph 1, column 5 is blank.
  return image16(94 * 3, height, [height](int x, int y) { return x % 3 == 2 || y == height - 1 ? 0 : 0x100 + x / 3; });
}

class ImageSeedWriter : public ImageTest {};

// For each loader a well-formed seed is written first, and further seeds are made by cutting it or
// changing a few bytes, so that they pass the early checks and fail deeper in.
TEST_F(ImageSeedWriter, DISABLED_WriteCorpora) {
  using trovtest::writeFuzzSeed;
  // Image streams.
  QImage* alpha = image16(4, 4, [](int x, int y) { return 0x0841 * (x + y); });
  // One byte for each of the 4 x 4 pixels, with values from 0 to 15 * 17 = 255. The owning flag
  // set below hands the block to the image, so it is not freed here.
  auto* plane = static_cast<uint8_t*>(std::malloc(16));
  for (int i = 0; i < 16; ++i) plane[i] = static_cast<uint8_t>(i * 17);
  alpha->alpha = plane;
  alpha->flags |= kQImgFlagOwnsAlpha | kQImgFlagAlpha;
  const std::string direct = streamOf(alpha);
  qImgFree(alpha);
  writeFuzzSeed("image_stream", "direct_alpha.img", direct);
  QImage* pal = image8(8, 8, {0x0000, 0xF800, 0x07E0, 0x001F}, [](int x, int y) { return (x + y) % 4; });
  const std::string palettised = streamOf(pal);
  qImgFree(pal);
  writeFuzzSeed("image_stream", "palette.img", palettised);
  writeFuzzSeed("image_stream", "palette_one_byte.img", oneBytePaletteStream());
  // Keeps the header and the 8 x 8 indices and drops the palette behind them; the flag then says
  // that the palette is kept elsewhere.
  std::string shared = palettised.substr(0, 16 + 64);
  shared[0] = static_cast<char>(shared[0] | kQImgFlagSharedPalette);
  writeFuzzSeed("image_stream", "shared_palette.img", shared);
  // Ends 14 bytes after the header, where the 16 pixels alone need 32.
  writeFuzzSeed("image_stream", "cut.img", direct.substr(0, 30));
  std::string huge = direct.substr(0, 16);
  // Sets both dimensions to 0x7f7f, or 32639, with no pixel data after the header.
  huge[4] = huge[5] = huge[6] = huge[7] = '\x7f';
  writeFuzzSeed("image_stream", "huge.img", huge);

  // Texture archives.
  const std::string archive =
      archiveBytes({{"own", image8(8, 8, {0xF800, 0x07E0}, [](int x, int) { return x % 2; })},
                 {"rocks", solid(16, 8, 0x0F0F)},
                 {"shared", image8(8, 8, {}, [](int x, int y) { return x * y; }), 0}},
                {{0x001F, 0xFFFF, 0x7BEF}});
  writeFuzzSeed("image_archive", "three.qbd", archive);
  std::string oneByte = archiveBytes({{"bytepal", solid(8, 8, 0x1234)}});
  // The records start at byte 24, and the field at 32 in the first one holds where its stream
  // begins. Everything from there on is replaced by the one-byte-palette stream.
  const size_t stream = static_cast<size_t>(qUtlGetLE32(reinterpret_cast<const uint8_t*>(oneByte.data()) + 24 + 32));
  oneByte = oneByte.substr(0, stream) + oneBytePaletteStream();
  writeFuzzSeed("image_archive", "one_byte_palette.qbd", oneByte);
  // Three records of 40 bytes end at 144, so a cut at 90 falls inside the second one.
  writeFuzzSeed("image_archive", "cut.qbd", archive.substr(0, 90));
  std::string badIndex = archive;
  // Points the third record at palette 9, while the archive holds a single palette. The change is
  // made on a copy, leaving the good archive as it was.
  put32(&badIndex, 24 + 2 * 40 + 36, 9);
  writeFuzzSeed("image_archive", "bad_palette_index.qbd", badIndex);

  // The texture directory section: a count of two bytes, then the records.
  qImgFreeTextureDirectory();
  qImgGetTexture("rocks01.bmp");
  qImgGetTexture("maps\\wall.tga");
  FILE* f = std::tmpfile();
  qImgWriteTextureDirectory(f);
  const std::string records = fileBytes(f);
  // The length is given explicitly because the count contains a zero byte, which would otherwise
  // end the string.
  writeFuzzSeed("texture_directory", "two.dir", std::string("\x02\x00", 2) + records);
  // Announces three records with two present, so the reader runs out of data.
  writeFuzzSeed("texture_directory", "short.dir", std::string("\x03\x00", 2) + records);
  // Both count bytes are 0xff, which is -1 as a signed 16-bit number.
  writeFuzzSeed("texture_directory", "negative.dir", std::string("\xff\xff", 2) + records);
  qImgFreeTextureDirectory();

  // Fonts: the description, a zero byte, the image archive with the strips.
  const std::string strips = archiveBytes({{"small", fontStrip(4)}});
  // The name "missing" has no strip in the archive, so the seed also covers a font that fails to
  // load between two that do.
  writeFuzzSeed("fonts", "two.fnt", std::string("(FONTS (small missing small))") + '\0' + strips);
  writeFuzzSeed("fonts", "windows.fnt",
                "(WINDOWS_FONTS (Title (face \"Serif\" height -14 color (255 128 0) align CENTER) bare (height 10) stray))");
  // The description is whole, and the archive behind the zero byte stops halfway.
  writeFuzzSeed("fonts", "cut_strip.fnt", std::string("(FONTS (small))") + '\0' + strips.substr(0, strips.size() / 2));
}

}  // namespace
