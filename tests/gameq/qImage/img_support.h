// Images, archives and a started image module for the image tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "qimg.h"
#include "qutl_path.h"
#include "pixel_support.h"
#include "qvid.h"
#include "trov_test.h"

namespace imgtest {

using trovtest::use555;
using trovtest::use565;

using trovtest::image16;

inline QImage* solid(int w, int h, uint16_t c) {
  return image16(w, h, [c](int, int) { return c; });
}

// A palettised image: indices by fn(x, y), its own palette of count colours.
template <typename Fn>
QImage* image8(int w, int h, std::vector<uint16_t> palette, Fn fn) {
  QImage* image = qImgNew();
  qImgSetSize(image, w, h);
  auto* px = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h + 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>(fn(x, y));
  auto* pal = static_cast<uint16_t*>(std::calloc(256, 2));
  if (!palette.empty()) std::memcpy(pal, palette.data(), palette.size() * 2);
  image->paletteCount = static_cast<int16_t>(palette.size());
  image->palette = pal;
  qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels | kQImgFlagOwnsPalette);
  qImgSetPixels(image, px, nullptr);
  return image;
}

inline uint16_t px(const QImage* image, int x, int y) {
  return static_cast<const uint16_t*>(image->pixels)[y * image->pitch + x];
}

// The stream bytes of an image.
inline std::string streamOf(const QImage* image) {
  FILE* f = std::tmpfile();
  EXPECT_EQ(qImgWrite(f, image), 1);
  std::string s(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
  std::fclose(f);
  return s;
}

// A stdio file holding the bytes, rewound.
inline FILE* memFile(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

struct Item {
  std::string name;
  QImage* image;
  int32_t palette = -1;
};

// An archive's bytes; the images are freed.
inline std::string archiveBytes(std::vector<Item> items, std::vector<std::vector<uint16_t>> palettes = {}) {
  std::vector<QImgArchiveItem> list;
  for (const Item& i : items) list.push_back(QImgArchiveItem{i.name.c_str(), i.image, i.palette});
  std::vector<const uint16_t*> pals;
  for (auto& p : palettes) {
    p.resize(256);
    pals.push_back(p.data());
  }
  FILE* f = std::tmpfile();
  EXPECT_EQ(qImgWriteArchive(f, list.data(), static_cast<int32_t>(list.size()), pals.data(),
                             static_cast<int32_t>(pals.size())),
            1);
  std::string bytes(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  for (const Item& i : items) qImgFree(i.image);
  return bytes;
}

// Writes an archive; the images are freed.
inline void writeArchive(const std::filesystem::path& path, std::vector<Item> items,
                         std::vector<std::vector<uint16_t>> palettes = {}) {
  std::filesystem::create_directories(path.parent_path());
  const std::string bytes = archiveBytes(std::move(items), std::move(palettes));
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void put32(std::string* s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

// A headless game tree with archives under game/qbd on the image search
// path; the image module started in software mode on a 5-6-5 display.
class ImageTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    use565();
    qVidRenderMode = 0;
    std::filesystem::create_directories(tree.game() / "qbd");
    qImgInit(nullptr, 0);
    qImgAddSearchPath("qbd");
  }
  void TearDown() override {
    qImgShutdown();
    qImgEnableArchives(1);
    qVidRenderMode = 0;
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
  std::filesystem::path qbd(const std::string& name) const { return tree.game() / "qbd" / name; }
};

}  // namespace imgtest
