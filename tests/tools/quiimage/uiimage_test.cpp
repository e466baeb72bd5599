// The interface picture maker: every kind read back by the engine's image
// reader, keyed pictures with key pixels around their shapes, opaque ones
// without any.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pixel_support.h"
#include "qimg.h"
#include "trov_test.h"

namespace {

QImage* readStream(const std::filesystem::path& p) { return trovtest::readImageStream(p); }

int keyPixels(const QImage* image) {
  int n = 0;
  for (int i = 0; i < image->pixelCount; ++i) n += static_cast<const uint16_t*>(image->pixels)[i] == 0;
  return n;
}

TEST(UiImage, EveryKindReadsBackWithItsSizeAndKey) {
  struct Case {
    const char* args;
    int w, h;
    bool keyed;
  } cases[] = {
      {"backdrop o.qis 640 480", 640, 480, false},       {"button o.qis 240 28 normal", 240, 28, true},
      {"button o.qis 100 26 disabled", 100, 26, true},   {"bullet o.qis 12 rollover", 12, 12, true},
      {"cursor o.qis", 16, 24, true},                    {"panel o.qis 360 170", 360, 170, false},
      {"title o.qis 400 48 'TROVLANCER 3'", 400, 48, true}, {"slide o.qis 320 240 HALCYRA presents", 320, 240, false},
  };
  trovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("quiimage", c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    QImage* image = readStream(dir.path() / "o.qis");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_EQ((image->flags & kQImgFlagAlpha) != 0, c.keyed);
    const int keys = keyPixels(image);
    if (c.keyed) {
      EXPECT_GT(keys, 0) << "a keyed picture shows its shape";
      EXPECT_LT(keys, image->pixelCount) << "and has some";
    } else {
      EXPECT_EQ(keys, 0) << "an opaque picture never holds the key colour";
    }
    qImgFree(image);
  }
}

TEST(UiImage, ButtonLooksDifferAndCornersAreKey) {
  trovtest::TempDir dir;
  std::vector<std::vector<uint16_t>> looks;
  for (const char* look : {"normal", "rollover", "pressed", "disabled"}) {
    ASSERT_EQ(trovtest::runTool("quiimage", std::string("button b.qis 120 24 ") + look, dir).status, 0);
    QImage* image = readStream(dir.path() / "b.qis");
    ASSERT_NE(image, nullptr);
    const auto* px = static_cast<const uint16_t*>(image->pixels);
    EXPECT_EQ(px[0], 0) << look;
    EXPECT_EQ(px[119], 0) << look;
    EXPECT_NE(px[12 * 120 + 60], 0) << look;
    looks.emplace_back(px, px + image->pixelCount);
    qImgFree(image);
  }
  for (size_t a = 0; a < looks.size(); ++a)
    for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a], looks[b]) << a << " " << b;
}

TEST(UiImage, SameArgumentsSameBytes) {
  trovtest::TempDir dir;
  ASSERT_EQ(trovtest::runTool("quiimage", "backdrop a.qis 64 64", dir).status, 0);
  ASSERT_EQ(trovtest::runTool("quiimage", "backdrop b.qis 64 64", dir).status, 0);
  EXPECT_EQ(trovtest::readFile(dir.path() / "a.qis"), trovtest::readFile(dir.path() / "b.qis"));
}

TEST(UiImage, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  for (const char* args : {"", "sprite o.qis", "button o.qis 10 10 shiny", "button o.qis 0 10 normal",
                           "backdrop o.qis 4000 10", "cursor", "panel o.qis 8 8", "title o.qis 10 10"}) {
    EXPECT_EQ(trovtest::runTool("quiimage", args, dir).status, 2) << args;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.qis")) << args;
  }
}

}  // namespace
