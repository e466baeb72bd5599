// hudgen: the HUD's pictures, drawn from code in the HUD's greens and the
// damage colours, written as image streams for the image archive, and the
// HUD layout file for the 640x480 display.
//
//   hudgen list                 the names of every picture, one a line
//   hudgen image NAME OUTPUT    one picture
//   hudgen layout OUTPUT        the layout file (its V640x480 section)
//
// Every picture but the damage backgrounds is drawn with black as the key
// colour. Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datagen.h"
#include "plat_text.h"
#include "toolkit.h"

namespace {

using datagen::Picture;
using datagen::Rgb;

const Rgb kHudGreen{0, 255, 0};
const Rgb kHudDark{0, 96, 0};
const Rgb kHudPale{160, 255, 160};

// The compass tape: 1300 pixels a turn, north 184 pixels from its left end,
// with room for the frame's window on either side.
constexpr int kTapeTurn = 1300;
constexpr int kTapeNorth = 184;
constexpr int kTapeWidth = 1600;
constexpr int kTapeHeight = 12;
constexpr int kFrameWidth = 150;
constexpr int kFrameHeight = 26;

// Damage silhouette: each zone's place in a 75 x 70 picture and its size.
constexpr int kSilhouetteW = 75, kSilhouetteH = 70;
struct Zone {
  const char* word;
  int x, y, w, h;
};
const Zone kZones[] = {{"head", 30, 2, 15, 12},   {"ltorso", 46, 6, 12, 30}, {"rtorso", 19, 6, 12, 30},
                       {"ctorso", 31, 15, 15, 25}, {"larm", 58, 8, 12, 32},  {"rarm", 5, 8, 12, 32},
                       {"lleg", 39, 42, 14, 26},   {"rleg", 22, 42, 14, 26}};
struct Look {
  const char* suffix;
  Rgb colour;
};
const Look kLooks[] = {{"_blue", {40, 90, 230}}, {"_grn", {40, 200, 60}}, {"_yel", {235, 210, 40}},
                       {"_red", {225, 40, 30}},  {"_blk", {24, 24, 24}}};
const Look kBackgrounds[] = {{"dmg_bg_blue", {12, 24, 60}}, {"dmg_bg_red", {60, 12, 12}}, {"dmg_bg_grn", {10, 48, 16}}};

void usage() {
  std::fprintf(stderr,
               "usage: hudgen list\n"
               "       hudgen image NAME OUTPUT\n"
               "       hudgen layout OUTPUT\n");
}

void fillRect(Picture* p, int x0, int y0, int w, int h, Rgb c) {
  for (int y = std::max(y0, 0); y < std::min(y0 + h, p->h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, p->w); ++x) p->set(x, y, c);
}

void frameRect(Picture* p, int x0, int y0, int w, int h, Rgb c) {
  fillRect(p, x0, y0, w, 1, c);
  fillRect(p, x0, y0 + h - 1, w, 1, c);
  fillRect(p, x0, y0, 1, h, c);
  fillRect(p, x0 + w - 1, y0, 1, h, c);
}

// A zone of the silhouette: a plate with a lighter rim, corners cut.
Picture zone(const Zone& z, Rgb c) {
  Picture p(z.w, z.h);
  const Rgb rim = datagen::mix(c, Rgb{255, 255, 255}, 0.35);
  for (int y = 0; y < z.h; ++y)
    for (int x = 0; x < z.w; ++x) {
      const bool corner = (x + y < 2) || (z.w - 1 - x + y < 2) || (x + z.h - 1 - y < 2) ||
                          (z.w - 1 - x + z.h - 1 - y < 2);
      if (corner) continue;
      const bool edge = x == 0 || y == 0 || x == z.w - 1 || y == z.h - 1;
      p.set(x, y, edge ? rim : c);
    }
  return p;
}

Picture background(Rgb c) {
  Picture p(kSilhouetteW, kSilhouetteH);
  for (int y = 0; y < kSilhouetteH; ++y)
    for (int x = 0; x < kSilhouetteW; ++x) p.set(x, y, (x + y) % 8 == 0 ? datagen::mix(c, Rgb{0, 0, 0}, 0.4) : c);
  frameRect(&p, 0, 0, kSilhouetteW, kSilhouetteH, datagen::mix(c, Rgb{255, 255, 255}, 0.3));
  return p;
}

// The warning light: a disc with a pale centre.
Picture light(Rgb c) {
  constexpr int kSize = 10;
  Picture p(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - 4.5, dy = y - 4.5, r = std::sqrt(dx * dx + dy * dy);
      if (r <= 4.8) p.set(x, y, datagen::mix(c, Rgb{255, 255, 255}, r < 1.8 ? 0.5 : 0.0));
    }
  return p;
}

// The reticle: a cross with a gap at the centre and a small ring.
Picture reticle(Rgb c) {
  constexpr int kSize = 31, kMid = 15;
  Picture p(kSize, kSize);
  for (int i = 0; i < kSize; ++i) {
    if (std::abs(i - kMid) < 5) continue;
    p.set(i, kMid, c);
    p.set(kMid, i, c);
  }
  for (int a = 0; a < 64; ++a) {
    const double t = a * 2.0 * M_PI / 64.0;
    p.set(kMid + static_cast<int>(std::lround(3.0 * std::cos(t))), kMid + static_cast<int>(std::lround(3.0 * std::sin(t))), c);
  }
  return p;
}

// An arrow pointing to a screen edge: a filled triangle, tip on the edge side.
Picture arrow(Rgb c, int side) {  // 0 left, 1 right, 2 up, 3 down
  constexpr int kLong = 16, kShort = 11;
  const bool across = side < 2;
  Picture p(across ? kShort : kLong, across ? kLong : kShort);
  for (int a = 0; a < kShort; ++a) {
    const int half = a * (kLong / 2) / (kShort - 1);  // widens away from the tip
    for (int b = kLong / 2 - half; b < kLong / 2 + half + (a ? 0 : 1); ++b) {
      const int along = side == 0 || side == 2 ? a : kShort - 1 - a;
      if (across)
        p.set(along, b, c);
      else
        p.set(b, along, c);
    }
  }
  return p;
}

// A gauge frame: an outline with a window for its bar and ticks down the side.
Picture gaugeFrame(int w, int h, int barX, int barTop, int barH) {
  Picture p(w, h);
  frameRect(&p, 0, 0, w, h, kHudDark);
  frameRect(&p, barX - 1, barTop - 1, 7, barH + 2, kHudGreen);
  for (int t = 0; t <= 4; ++t) fillRect(&p, barX + 7, barTop + t * (barH - 1) / 4, 3, 1, kHudPale);
  return p;
}

// The heat bar: green at the foot through yellow to red at the top.
Picture heatBar() {
  constexpr int kW = 8, kH = 100;
  Picture p(kW, kH);
  for (int y = 0; y < kH; ++y) {
    const double t = 1.0 - static_cast<double>(y) / (kH - 1);
    const Rgb c = t < 0.5 ? datagen::mix(Rgb{0, 200, 0}, Rgb{240, 220, 0}, t * 2.0)
                          : datagen::mix(Rgb{240, 220, 0}, Rgb{230, 30, 20}, (t - 0.5) * 2.0);
    fillRect(&p, 0, y, kW, 1, c);
  }
  return p;
}

Picture heatMeter() {
  constexpr int kW = 12, kH = 100;
  Picture p(kW, kH);
  frameRect(&p, 1, 0, 10, kH, kHudDark);
  for (int t = 0; t <= 10; ++t) fillRect(&p, 0, t * (kH - 1) / 10, t % 5 == 0 ? 4 : 2, 1, kHudGreen);
  return p;
}

// A small right-pointing marker (the heat arrow and the weapon marks).
Picture marker(int w, int h, Rgb c, bool hollow) {
  Picture p(w, h);
  for (int x = 0; x < w; ++x) {
    const int half = (w - 1 - x) * (h / 2) / std::max(w - 1, 1);
    for (int y = h / 2 - half; y <= h / 2 + half; ++y)
      if (!hollow || x == 0 || y == h / 2 - half || y == h / 2 + half) p.set(x, y, c);
  }
  return p;
}

// The zoom window's centre mark: four short ticks around a gap.
Picture zoomMark(Rgb c) {
  constexpr int kSize = 15, kMid = 7;
  Picture p(kSize, kSize);
  for (int i = 0; i < kSize; ++i) {
    if (std::abs(i - kMid) < 3) continue;
    p.set(i, kMid, c);
    p.set(kMid, i, c);
  }
  return p;
}

bool compassTape(Picture* p) {
  *p = Picture(kTapeWidth, kTapeHeight);
  PlatFont* font = datagen::openFont("Mono", 9, 400);
  const double perDegree = kTapeTurn / 360.0;
  static const char* const kCardinal[4] = {"N", "E", "S", "W"};
  // From -40 to 400 degrees so that both ends of the window see the wrap.
  for (int deg = -40; deg <= 400; deg += 5) {
    const int x = kTapeNorth + static_cast<int>(std::lround(deg * perDegree));
    if (x < 0 || x >= kTapeWidth) continue;
    const int d = ((deg % 360) + 360) % 360;
    const int tall = d % 90 == 0 ? 0 : d % 30 == 0 ? 7 : 9;
    for (int y = tall; y < kTapeHeight; ++y) p->set(x, y, kHudGreen);
    if (d % 90 == 0 && font && !datagen::drawText(p, font, kCardinal[d / 90], x + 2, 0, kHudPale)) {
      platFontRelease(font);
      return false;
    }
  }
  if (font) platFontRelease(font);
  return true;
}

Picture compassFrame() {
  Picture p(kFrameWidth, kFrameHeight);
  frameRect(&p, 0, 6, kFrameWidth, kFrameHeight - 12, kHudDark);
  // The notch at the centre marks the heading.
  const int mid = kFrameWidth / 2;
  for (int y = 0; y < 6; ++y)
    for (int x = mid - (5 - y); x <= mid + (5 - y); ++x) p.set(x, y, kHudGreen);
  fillRect(&p, mid, kFrameHeight - 6, 1, 6, kHudGreen);
  return p;
}

struct Item {
  std::string name;
  std::function<bool(Picture*, bool*)> draw;  // sets whether black is the key
};

std::vector<Item> items() {
  std::vector<Item> list;
  for (const Zone& z : kZones)
    for (const Look& l : kLooks)
      list.push_back({std::string("dmg_") + z.word + l.suffix, [z, l](Picture* p, bool* key) {
                        *p = zone(z, l.colour);
                        *key = true;
                        return true;
                      }});
  for (const Look& b : kBackgrounds)
    list.push_back({b.suffix, [b](Picture* p, bool* key) {
                      *p = background(b.colour);
                      *key = false;
                      return true;
                    }});
  const Look lights[] = {{"hud_light_green", {0, 220, 0}}, {"hud_light_yellow", {240, 220, 0}},
                         {"hud_light_red", {240, 30, 20}}};
  for (const Look& l : lights)
    list.push_back({l.suffix, [l](Picture* p, bool* key) {
                      *p = light(l.colour);
                      *key = true;
                      return true;
                    }});
  auto keyed = [&list](const std::string& name, std::function<Picture()> make) {
    list.push_back({name, [make](Picture* p, bool* key) {
                      *p = make();
                      *key = true;
                      return true;
                    }});
  };
  keyed("ret_on", [] { return reticle(Rgb{255, 60, 40}); });
  keyed("ret_off", [] { return reticle(kHudGreen); });
  list.push_back({"hud_compass", [](Picture* p, bool* key) {
                    *key = true;
                    return compassTape(p);
                  }});
  keyed("hud_compass_frame", [] { return compassFrame(); });
  keyed("ret_over", [] { return reticle(Rgb{240, 220, 0}); });
  keyed("ret_cant", [] { return reticle(Rgb{128, 128, 128}); });
  // The command screen's pick mark.
  keyed("ret_cmd", [] { return reticle(Rgb{90, 200, 255}); });
  const Look arrowKinds[] = {{"en", {230, 30, 20}}, {"ally", {40, 90, 255}}, {"othere", {1, 162, 31}}};
  static const char* const kSides[4] = {"left", "right", "up", "down"};
  for (const Look& k : arrowKinds)
    for (int side = 0; side < 4; ++side)
      keyed(std::string("hud_") + k.suffix + "arrow_" + kSides[side], [k, side] { return arrow(k.colour, side); });
  const Look zoomLooks[] = {{"hud_zoomoff", kHudGreen}, {"hud_zoomon", {255, 60, 40}},
                            {"hud_zoomover", {240, 220, 0}}, {"hud_zoomcant", {128, 128, 128}}};
  for (const Look& z : zoomLooks) keyed(z.suffix, [z] { return zoomMark(z.colour); });
  keyed("hud_speed_frame", [] { return gaugeFrame(26, 58, 15, 5, 47); });
  keyed("hud_coolant_frame", [] { return gaugeFrame(22, 80, 9, 7, 72); });
  keyed("hud_fuel_frame", [] { return gaugeFrame(28, 60, 16, 5, 52); });
  keyed("hud_heat_bar", [] { return heatBar(); });
  keyed("hud_heat_meter", [] { return heatMeter(); });
  keyed("lab_toggler_green", [] { return marker(8, 9, kHudGreen, false); });
  keyed("hud_weapon_select", [] { return marker(6, 5, kHudGreen, false); });
  keyed("hud_weapon_chain", [] { return marker(6, 5, kHudGreen, true); });
  return list;
}

const char kLayout[] =
    "; The HUD's placements for each display resolution; a widget whose\n"
    "; section or key is missing keeps its built-in place.\n"
    "(\n"
    "  V640x480 (\n"
    "    MFD (size (75 100) position (530 370))\n"
    "    TARGET (size (75 100) position (10 370))\n"
    "    TIMER (position (580 15))\n"
    "    COMPASS (tape (245 19) frame (245 11))\n"
    "    GAUGES (speed_frame (575 256) fuel_frame (527 296) heat_bar (18 163) heat_meter (16 163)\n"
    "            heat_text (30 277) heat_arrow (10 150) coolant_frame (8 290))\n"
    "    WEAPONS (width 110 position (530 30))\n"
    "    EQUIPMENT (width 110 position (530 30))\n"
    "  )\n"
    ")\n";

int body(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "list" && argc == 2) {
    for (const Item& i : items()) std::printf("%s\n", i.name.c_str());
    return toolkit::kExitOk;
  }
  std::string why;
  if (command == "layout" && argc == 3) {
    if (!toolkit::writeReplacing(argv[2], kLayout, sizeof kLayout - 1, &why)) {
      std::fprintf(stderr, "hudgen: cannot write %s: %s\n", argv[2], why.c_str());
      return toolkit::kExitWriteFailed;
    }
    return toolkit::kExitOk;
  }
  if (command == "image" && argc == 4) {
    for (const Item& i : items()) {
      if (i.name != argv[2]) continue;
      Picture p;
      bool key = true;
      if (!i.draw(&p, &key)) {
        std::fprintf(stderr, "hudgen: the font engine could not draw %s\n", argv[2]);
        return toolkit::kExitBadInput;
      }
      if (!datagen::writeStream(argv[3], p, key, &why)) {
        std::fprintf(stderr, "hudgen: cannot write %s: %s\n", argv[3], why.c_str());
        return toolkit::kExitWriteFailed;
      }
      return toolkit::kExitOk;
    }
    std::fprintf(stderr, "hudgen: no picture named %s\n", argv[2]);
    return toolkit::kExitUsage;
  }
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("hudgen", body, argc, argv); }
