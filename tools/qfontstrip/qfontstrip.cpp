// qfontstrip: a bitmap-font strip, the glyphs '!' to '~' side by side on the
// key colour, as an image stream the font loader scans.
//
//   qfontstrip OUTPUT.qis FACE HEIGHT R G B [--bold]
//
// The scan finds a glyph as a run of columns holding some non-key pixel and
// the gaps as columns that are wholly key colour, so every glyph is followed
// by one key column (its spacing) and a glyph with an empty column inside (the gap of '"')
// gets one near-black pixel on its bottom row there. The strip is padded with
// key columns until its width gives the font's space (width / 95 - 1); a
// proportional face whose glyphs need more room gets a wider space.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"
#include "plat_text.h"
#include "qimg.h"
#include "toolkit.h"

namespace {

constexpr uint16_t kFiller = 0x0821;  // near black, yet not the key
constexpr int kGap = 1;  // the scan counts one key column into the glyph: its spacing

void usage() { std::fprintf(stderr, "usage: qfontstrip OUTPUT.qis FACE HEIGHT R G B [--bold]\n"); }

int body(int argc, char** argv) {
  if (argc < 7 || argc > 8 || (argc == 8 && std::strcmp(argv[7], "--bold") != 0)) {
    usage();
    return toolkit::kExitUsage;
  }
  int height = 0, rgb[3] = {};
  if (!datagen::parseInt(argv[3], 6, 96, &height) || !datagen::parseInt(argv[4], 0, 255, &rgb[0]) ||
      !datagen::parseInt(argv[5], 0, 255, &rgb[1]) || !datagen::parseInt(argv[6], 0, 255, &rgb[2])) {
    std::fprintf(stderr, "qfontstrip: HEIGHT is 6..96 and R G B are 0..255\n");
    usage();
    return toolkit::kExitUsage;
  }
  const datagen::Rgb colour{rgb[0], rgb[1], rgb[2]};
  if (datagen::pack565(colour) == 0) {
    std::fprintf(stderr, "qfontstrip: the glyph colour must not be black, the key colour\n");
    return toolkit::kExitUsage;
  }
  PlatFont* font = datagen::openFont(argv[2], height, argc == 8 ? 700 : 400);
  if (!font) {
    std::fprintf(stderr, "qfontstrip: no font for face \"%s\"\n", argv[2]);
    return toolkit::kExitBadInput;
  }
  const PlatFontMetrics m = platFontMetrics(font);
  const int h = std::max(1, m.height);
  int spaceW = 0, spaceH = 0;
  datagen::textExtent(font, " ", &spaceW, &spaceH);
  std::vector<std::vector<uint16_t>> columns;  // the strip, column by column
  bool ok = true;
  for (int c = '!'; c <= '~' && ok; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    int w = 0, th = 0;
    ok = datagen::textExtent(font, text, &w, &th);
    datagen::Picture cell(w + 8, h);
    ok = ok && datagen::drawText(&cell, font, text, 4, 0, colour);
    if (!ok) break;
    int left = cell.w, right = -1;
    for (int x = 0; x < cell.w; ++x)
      for (int y = 0; y < h; ++y)
        if (cell.at(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    if (right < 0) {  // no ink at all: one filler column keeps the glyph's place
      left = right = 0;
      cell.at(0, h - 1) = kFiller;
    }
    for (int x = left; x <= right; ++x) {
      std::vector<uint16_t> col(static_cast<size_t>(h));
      bool any = false;
      for (int y = 0; y < h; ++y) {
        col[static_cast<size_t>(y)] = cell.at(x, y);
        any = any || col[static_cast<size_t>(y)] != 0;
      }
      if (!any) col[static_cast<size_t>(h - 1)] = kFiller;
      columns.push_back(std::move(col));
    }
    for (int g = 0; g < kGap; ++g) columns.emplace_back(static_cast<size_t>(h), uint16_t{0});
  }
  platFontRelease(font);
  if (!ok) {
    std::fprintf(stderr, "qfontstrip: the font engine could not draw face \"%s\"\n", argv[2]);
    return toolkit::kExitBadInput;
  }
  const int wanted = (std::max(spaceW, 2) + 1) * kQImgFontGlyphs;
  while (static_cast<int>(columns.size()) < wanted) columns.emplace_back(static_cast<size_t>(h), uint16_t{0});
  datagen::Picture strip(static_cast<int>(columns.size()), h);
  for (int x = 0; x < strip.w; ++x)
    for (int y = 0; y < h; ++y) strip.at(x, y) = columns[static_cast<size_t>(x)][static_cast<size_t>(y)];
  std::string why;
  if (!datagen::writeStream(argv[1], strip, true, &why)) {
    std::fprintf(stderr, "qfontstrip: cannot write %s: %s\n", argv[1], why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qfontstrip", body, argc, argv); }
