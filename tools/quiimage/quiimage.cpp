// quiimage: the user interface's pictures, drawn from code in one palette
// (dark steel plates, amber highlights, pale text) and written as image
// streams for the image archive.
//
//   quiimage backdrop OUTPUT W H          a tile that repeats seamlessly both ways
//   quiimage button OUTPUT W H LOOK       a bevelled plate; LOOK normal, rollover, pressed, disabled
//   quiimage bullet OUTPUT SIZE LOOK      the small emblem beside a menu button
//   quiimage cursor OUTPUT                the mouse pointer
//   quiimage panel OUTPUT W H [STYLE]     a framed panel (the message box); STYLE single,
//                                         double or double2 for the screens' panels
//   quiimage frame OUTPUT W H [double]    an outline, open inside; "double" draws the
//                                         double panels' two lines, for a frame laid
//                                         over controls it must not hide
//   quiimage glow OUTPUT W H              a soft amber glow fading to its edges
//   quiimage arrow OUTPUT SIZE DIR LOOK   a triangle pointing left, right, up or down
//   quiimage bar OUTPUT W H               a list's selection bar, or a slider's track
//   quiimage fill OUTPUT W H              a slider's fill
//   quiimage check OUTPUT SIZE on|off     a check box
//   quiimage title OUTPUT W H TEXT        a title strip: TEXT large on the key colour
//   quiimage slide OUTPUT W H TITLE LINE  a full-screen slide: a title and one line under it
//   quiimage icon OUTPUT W H SHADE TEXT   a lab or rank icon: a plate in SHADE (green, grey,
//                                         red or yellow) with TEXT on it
//
// Buttons, bullets, the cursor, the title strip, frames, glows, arrows and
// check boxes are drawn with black as the key colour; the other pictures are
// opaque.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "datagen.h"
#include "plat_text.h"
#include "toolkit.h"

namespace {

using datagen::Picture;
using datagen::Rgb;

const Rgb kDeep{12, 20, 32};
const Rgb kSteel{38, 56, 76};
const Rgb kSteelLight{84, 112, 140};
const Rgb kAmber{232, 163, 60};
const Rgb kAmberDark{150, 92, 24};
const Rgb kPale{226, 234, 242};
const Rgb kGrey{96, 102, 110};

void usage() {
  std::fprintf(stderr,
               "usage: quiimage backdrop OUTPUT W H\n"
               "       quiimage button OUTPUT W H normal|rollover|pressed|disabled\n"
               "       quiimage bullet OUTPUT SIZE normal|rollover|pressed|disabled\n"
               "       quiimage cursor OUTPUT\n"
               "       quiimage panel OUTPUT W H [single|double|double2]\n"
               "       quiimage frame OUTPUT W H [double]\n"
               "       quiimage glow OUTPUT W H\n"
               "       quiimage arrow OUTPUT SIZE left|right|up|down normal|rollover|pressed|disabled\n"
               "       quiimage bar OUTPUT W H\n"
               "       quiimage fill OUTPUT W H\n"
               "       quiimage check OUTPUT SIZE on|off\n"
               "       quiimage title OUTPUT W H TEXT\n"
               "       quiimage slide OUTPUT W H TITLE LINE\n"
               "       quiimage icon OUTPUT W H green|grey|red|yellow TEXT\n");
}

// Plates and lines of armour: a diagonal lattice and rivets whose periods
// divide the tile, so the scrolling backdrop shows no seam.
Picture backdrop(int w, int h) {
  Picture p(w, h);
  const double kx = 2.0 * M_PI / w, ky = 2.0 * M_PI / h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double wave = 0.5 + 0.25 * std::sin(kx * x * 2 + ky * y) + 0.25 * std::cos(ky * y * 3 - kx * x);
      Rgb c = datagen::mix(kDeep, kSteel, 0.35 + 0.4 * wave);
      const int cellX = x % (w / 4), cellY = y % (h / 4);
      if (cellX == 0 || cellY == 0) c = datagen::mix(c, kDeep, 0.6);
      if (cellX == 1 || cellY == 1) c = datagen::mix(c, kSteelLight, 0.25);
      const int dx = cellX - w / 8, dy = cellY - h / 8;
      if (dx * dx + dy * dy <= 2) c = datagen::mix(c, kSteelLight, 0.5);
      p.set(x, y, c);
    }
  return p;
}

enum class Look { Normal, Rollover, Pressed, Disabled };

bool parseLook(const char* s, Look* look) {
  const struct {
    const char* name;
    Look look;
  } kLooks[] = {{"normal", Look::Normal}, {"rollover", Look::Rollover}, {"pressed", Look::Pressed},
                {"disabled", Look::Disabled}};
  for (const auto& l : kLooks)
    if (std::strcmp(s, l.name) == 0) {
      *look = l.look;
      return true;
    }
  return false;
}

// A plate with rounded corners (outside them the key colour), a light edge
// above and a dark one below; pressed swaps the two.
Picture button(int w, int h, Look look) {
  Picture p(w, h);
  Rgb face = kSteel, edge = kAmber;
  if (look == Look::Rollover) face = datagen::mix(kSteel, kAmber, 0.35);
  if (look == Look::Pressed) face = datagen::mix(kSteel, kAmberDark, 0.5);
  if (look == Look::Disabled) {
    face = datagen::mix(kSteel, kGrey, 0.5);
    edge = kGrey;
  }
  const int r = std::min(h / 2, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x < r ? r - x : x >= w - r ? x - (w - 1 - r) : 0;
      const int cy = y < r ? r - y : y >= h - r ? y - (h - 1 - r) : 0;
      const double d = std::sqrt(double(cx * cx + cy * cy));
      if (d > r) continue;  // key colour
      const double t = double(y) / (h - 1);
      Rgb c = datagen::mix(datagen::mix(face, kPale, 0.15), datagen::mix(face, kDeep, 0.3), t);
      const bool rim = d > r - 1.5 || x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const bool top = y < h / 2;
      if (rim) c = (top != (look == Look::Pressed)) ? edge : datagen::mix(edge, kDeep, 0.6);
      p.set(x, y, c);
    }
  return p;
}

Picture bullet(int s, Look look) {
  Picture p(s, s);
  const Rgb fill = look == Look::Disabled ? kGrey : look == Look::Normal ? kAmberDark : kAmber;
  const int c = s / 2;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const int d = std::abs(x - c) + std::abs(y - c);
      if (d > c) continue;
      p.set(x, y, d >= c - 1 ? kPale : datagen::mix(fill, kPale, 0.3 * (1.0 - double(d) / c)));
    }
  return p;
}

Picture cursor() {
  Picture p(16, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x <= y && x < 16; ++x) {
      const bool inTip = y < 17 && x <= y * 11 / 16;
      const bool inTail = y >= 12 && x >= 4 && x <= 8 && y - 12 >= (x - 4) && y < 22;
      if (!inTip && !inTail) continue;
      p.set(x, y, kAmber);
    }
  // A dark outline so the pointer reads on any background.
  Picture out = p;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 16; ++x) {
      if (!p.at(x, y)) continue;
      const bool edge = x == 0 || y == 0 || x == 15 || y == 23 || !p.at(x - 1, y) || !p.at(x + 1, y) ||
                        !p.at(x, y - 1) || !p.at(x, y + 1);
      if (edge) out.set(x, y, kDeep);
    }
  return out;
}

Picture panel(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
      Rgb c = datagen::mix(kSteel, kDeep, 0.55 + 0.3 * double(y) / h);
      if (edge < 2) c = kAmber;
      else if (edge < 4) c = kAmberDark;
      else if (y < 30 && edge >= 4) c = datagen::mix(kSteel, kAmberDark, 0.35);
      p.set(x, y, c);
    }
  return p;
}

// The screens' panels: one amber line round a dark plate ("single"), two
// lines ("double"), or two lines with a heading band ("double2").
enum class PanelStyle { Box, Single, Double, Double2 };

Picture styledPanel(int w, int h, PanelStyle style) {
  if (style == PanelStyle::Box) return panel(w, h);
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
      Rgb c = datagen::mix(kDeep, kSteel, 0.35 - 0.2 * double(y) / h);
      if (edge == 0) c = kAmber;
      else if (style != PanelStyle::Single && edge == 3) c = kAmberDark;
      else if (style == PanelStyle::Double2 && edge > 3 && y < 24) c = datagen::mix(kSteel, kAmberDark, 0.3);
      p.set(x, y, c);
    }
  return p;
}

Picture frame(int w, int h, bool twoLines) {
  Picture p(w, h);
  for (int x = 0; x < w; ++x) {
    p.set(x, 0, kAmber);
    p.set(x, h - 1, kAmberDark);
  }
  for (int y = 0; y < h; ++y) {
    p.set(0, y, kAmber);
    p.set(w - 1, y, kAmberDark);
  }
  // The inner line of the double panels, three pixels in.
  if (twoLines && w > 8 && h > 8) {
    for (int x = 3; x < w - 3; ++x) {
      p.set(x, 3, kAmberDark);
      p.set(x, h - 4, kAmberDark);
    }
    for (int y = 3; y < h - 3; ++y) {
      p.set(3, y, kAmberDark);
      p.set(w - 4, y, kAmberDark);
    }
  }
  return p;
}

// Brightest along the middle line, fading out; the faintest is dropped so
// the key colour shows the background through it.
Picture glow(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dy = std::abs(y - (h - 1) / 2.0) / (h / 2.0);
      const double dx = std::max(0.0, std::abs(x - (w - 1) / 2.0) - (w / 2.0 - h / 2.0)) / (h / 2.0);
      const double t = 1.0 - std::min(1.0, std::sqrt(dx * dx + dy * dy));
      if (t < 0.15) continue;
      p.set(x, y, datagen::mix(kAmberDark, kAmber, t));
    }
  return p;
}

enum class Dir { Left, Right, Up, Down };

bool parseDir(const char* s, Dir* dir) {
  const struct {
    const char* name;
    Dir dir;
  } kDirs[] = {{"left", Dir::Left}, {"right", Dir::Right}, {"up", Dir::Up}, {"down", Dir::Down}};
  for (const auto& d : kDirs)
    if (std::strcmp(s, d.name) == 0) {
      *dir = d.dir;
      return true;
    }
  return false;
}

Picture arrow(int s, Dir dir, Look look) {
  Picture p(s, s);
  const Rgb fill = look == Look::Disabled  ? kGrey
                   : look == Look::Normal  ? kAmberDark
                   : look == Look::Pressed ? kPale
                                           : kAmber;
  for (int v = 0; v < s; ++v)
    for (int u = 0; u < s; ++u) {
      // u runs along the arrow from its base to its tip, v across it.
      const double half = (s - 1) / 2.0 * (1.0 - double(u) / (s - 1));
      if (std::abs(v - (s - 1) / 2.0) > half) continue;
      int x = u, y = v;
      if (dir == Dir::Left) x = s - 1 - u;
      if (dir == Dir::Up || dir == Dir::Down) {
        x = v;
        y = dir == Dir::Down ? u : s - 1 - u;
      }
      const bool rim = std::abs(v - (s - 1) / 2.0) > half - 1.0 || u == 0;
      p.set(x, y, rim ? kPale : fill);
    }
  return p;
}

Picture bar(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = datagen::mix(kSteel, kSteelLight, 0.5 - 0.4 * std::abs(y - (h - 1) / 2.0) / (h / 2.0));
      if (y == 0 || y == h - 1) c = kAmberDark;
      p.set(x, y, c);
    }
  return p;
}

Picture fill(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.set(x, y, datagen::mix(kAmberDark, kAmber, 0.3 + 0.7 * double(x) / std::max(1, w - 1)));
  return p;
}

Picture check(int s, bool on) {
  Picture p(s, s);
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const int edge = std::min(std::min(x, y), std::min(s - 1 - x, s - 1 - y));
      if ((x == 0 || x == s - 1) && (y == 0 || y == s - 1)) continue;  // rounded: the corners are key
      if (edge == 0) p.set(x, y, kAmber);
      else if (edge == 1) p.set(x, y, kDeep);
      else if (on && edge >= 3) p.set(x, y, kAmber);
      else p.set(x, y, kSteel);
    }
  return p;
}

bool title(Picture* p, const char* text) {
  PlatFont* font = datagen::openFont("Sans", std::max(8, p->h * 3 / 4), 700);
  if (!font) return false;
  int tw = 0, th = 0;
  bool ok = datagen::textExtent(font, text, &tw, &th);
  const int x = std::max(0, (p->w - tw) / 2), y = std::max(0, (p->h - th) / 2);
  // A dark shadow, then the text in amber over it.
  ok = ok && datagen::drawText(p, font, text, x + 2, y + 2, kAmberDark) && datagen::drawText(p, font, text, x, y, kAmber);
  platFontRelease(font);
  return ok;
}

bool slide(Picture* p, const char* heading, const char* line) {
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x) {
      const double dx = (x - p->w / 2.0) / p->w, dy = (y - p->h * 0.45) / p->h;
      p->set(x, y, datagen::mix(kSteel, kDeep, std::min(1.0, 2.2 * std::sqrt(dx * dx + dy * dy))));
    }
  for (int x = p->w / 6; x < p->w * 5 / 6; ++x) p->set(x, p->h / 2 + 6, kAmberDark);
  PlatFont* big = datagen::openFont("Sans", std::max(8, p->h / 10), 700);
  PlatFont* small = datagen::openFont("Sans", std::max(8, p->h / 28), 400);
  bool ok = big && small;
  int w = 0, h = 0;
  if (ok && (ok = datagen::textExtent(big, heading, &w, &h)))
    ok = datagen::drawText(p, big, heading, (p->w - w) / 2 + 2, p->h / 2 - h + 2, kDeep) &&
         datagen::drawText(p, big, heading, (p->w - w) / 2, p->h / 2 - h, kAmber);
  if (ok && (ok = datagen::textExtent(small, line, &w, &h)))
    ok = datagen::drawText(p, small, line, (p->w - w) / 2, p->h / 2 + 16, kPale);
  if (big) platFontRelease(big);
  if (small) platFontRelease(small);
  return ok;
}

// The lab's shades: green a free choice, grey not available, red chosen
// elsewhere, yellow the selected one.
bool parseShade(const char* s, Rgb* out) {
  const struct {
    const char* name;
    Rgb rgb;
  } shades[] = {{"green", {70, 150, 80}}, {"grey", {96, 102, 110}}, {"red", {170, 52, 44}}, {"yellow", {214, 190, 60}}};
  for (const auto& k : shades)
    if (std::strcmp(s, k.name) == 0) {
      *out = k.rgb;
      return true;
    }
  return false;
}

bool icon(Picture* p, Rgb shade, const char* text) {
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x) {
      const int edge = std::min(std::min(x, y), std::min(p->w - 1 - x, p->h - 1 - y));
      const double t = double(y) / std::max(1, p->h - 1);
      p->set(x, y, edge == 0 ? shade : edge == 1 ? kDeep : datagen::mix(datagen::mix(shade, kDeep, 0.45), kDeep, 0.5 * t));
    }
  PlatFont* font = datagen::openFont("Sans", std::max(8, std::min(p->h / 3, p->w / 5)), 700);
  if (!font) return false;
  int tw = 0, th = 0;
  bool ok = datagen::textExtent(font, text, &tw, &th);
  ok = ok && datagen::drawText(p, font, text, std::max(2, (p->w - tw) / 2), std::max(2, (p->h - th) / 2),
                               datagen::mix(shade, kPale, 0.6));
  platFontRelease(font);
  return ok;
}

int body(int argc, char** argv) {
  if (argc < 3) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string kind = argv[1];
  int w = 0, h = 0;
  auto size = [&](int at) {
    return argc > at + 1 && datagen::parseInt(argv[at], 1, 2048, &w) && datagen::parseInt(argv[at + 1], 1, 2048, &h);
  };
  Picture p;
  bool key = true;
  Look look = Look::Normal;
  if (kind == "backdrop" && argc == 5 && size(3) && w >= 8 && h >= 8) {
    p = backdrop(w, h);
    key = false;
  } else if (kind == "button" && argc == 6 && size(3) && w >= 4 && h >= 4 && parseLook(argv[5], &look)) {
    p = button(w, h, look);
  } else if (kind == "bullet" && argc == 5 && datagen::parseInt(argv[3], 4, 128, &w) && parseLook(argv[4], &look)) {
    p = bullet(w, look);
  } else if (kind == "cursor" && argc == 3) {
    p = cursor();
  } else if (kind == "panel" && (argc == 5 || argc == 6) && size(3) && w >= 16 && h >= 16) {
    PanelStyle style = PanelStyle::Box;
    if (argc == 6) {
      const std::string name = argv[5];
      if (name == "single") style = PanelStyle::Single;
      else if (name == "double") style = PanelStyle::Double;
      else if (name == "double2") style = PanelStyle::Double2;
      else {
        usage();
        return toolkit::kExitUsage;
      }
    }
    p = styledPanel(w, h, style);
    key = false;
  } else if (kind == "frame" && (argc == 5 || (argc == 6 && std::strcmp(argv[5], "double") == 0)) && size(3) &&
             w >= 2 && h >= 2) {
    p = frame(w, h, argc == 6);
  } else if (kind == "glow" && argc == 5 && size(3) && w >= 4 && h >= 4) {
    p = glow(w, h);
  } else if (kind == "arrow" && argc == 6 && datagen::parseInt(argv[3], 4, 128, &w)) {
    Dir dir = Dir::Left;
    if (!parseDir(argv[4], &dir) || !parseLook(argv[5], &look)) {
      usage();
      return toolkit::kExitUsage;
    }
    p = arrow(w, dir, look);
  } else if (kind == "bar" && argc == 5 && size(3) && h >= 2) {
    p = bar(w, h);
    key = false;
  } else if (kind == "fill" && argc == 5 && size(3)) {
    p = fill(w, h);
    key = false;
  } else if (kind == "check" && argc == 5 && datagen::parseInt(argv[3], 6, 64, &w) &&
             (std::strcmp(argv[4], "on") == 0 || std::strcmp(argv[4], "off") == 0)) {
    p = check(w, std::strcmp(argv[4], "on") == 0);
  } else if (kind == "title" && argc == 6 && size(3)) {
    p = Picture(w, h);
    if (!title(&p, argv[5])) {
      std::fprintf(stderr, "quiimage: the font engine could not draw the title\n");
      return toolkit::kExitBadInput;
    }
  } else if (kind == "slide" && argc == 7 && size(3)) {
    p = Picture(w, h);
    key = false;
    if (!slide(&p, argv[5], argv[6])) {
      std::fprintf(stderr, "quiimage: the font engine could not draw the slide\n");
      return toolkit::kExitBadInput;
    }
  } else if (kind == "icon" && argc == 7 && size(3) && w >= 8 && h >= 8) {
    Rgb shade;
    if (!parseShade(argv[5], &shade)) {
      usage();
      return toolkit::kExitUsage;
    }
    p = Picture(w, h);
    key = false;
    if (!icon(&p, shade, argv[6])) {
      std::fprintf(stderr, "quiimage: the font engine could not draw the icon\n");
      return toolkit::kExitBadInput;
    }
  } else {
    usage();
    return toolkit::kExitUsage;
  }
  std::string why;
  if (!datagen::writeStream(argv[2], p, key, &why)) {
    std::fprintf(stderr, "quiimage: cannot write %s: %s\n", argv[2], why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("quiimage", body, argc, argv); }
