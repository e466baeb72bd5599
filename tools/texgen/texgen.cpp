// texgen: the battle map's terrain textures and the walkers' skin textures,
// drawn procedurally and packed into texture archives.
//
//   texgen terrain ARCHIVE                     the terrain textures
//   texgen skins CHASSIS_LISTING ARCHIVE...    every walker's skins, the same
//                                              set into each archive
//   texgen list terrain                        the names, one a line
//   texgen list skins CHASSIS_LISTING
//
// Every texture is 16-bit, opaque, a power of two from 8 to 256 on each side,
// named in lower case without extension within the game's texture-name
// limit of 19 characters (the archive writer sorts the names for the
// loader's binary search). All inputs are read and every picture drawn
// before an archive is written;
// each archive is written beside its target and renamed into place.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"
#include "qimg.h"
#include "toolkit.h"
#include "walker_names.h"

namespace {

using datagen::Rgb;

void usage() {
  std::fprintf(stderr,
               "usage: texgen terrain ARCHIVE\n"
               "       texgen skins CHASSIS_LISTING ARCHIVE...\n"
               "       texgen list terrain\n"
               "       texgen list skins CHASSIS_LISTING\n");
}

// A texture to draw: its name, size and the look it is drawn in.
struct Texture {
  std::string name;
  int w, h;
  Rgb base, accent;
  int pattern;  // 0 speckle, 1 cracks, 2 plates, 3 ripples, 4 scorch, 5 camouflage, 6 blocks,
               // 7 stripes, 8 chevrons
  uint32_t seed;
};

uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
uint32_t nameSeed(const std::string& s) {
  uint32_t h = 2166136261U;
  for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619U;
  return h;
}
// Lattice value noise in [0, 1), wrapping at the texture's size so that
// tiles join without a seam.
double lattice(uint32_t seed, int x, int y) { return (hash(seed ^ hash(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U)) & 0xFFFF) / 65536.0; }
double noise(uint32_t seed, int x, int y, int cell, int w, int h) {
  const int cw = w / cell, ch = h / cell;
  const int gx = x / cell, gy = y / cell;
  const double fx = (x % cell) / static_cast<double>(cell), fy = (y % cell) / static_cast<double>(cell);
  auto at = [&](int i, int j) { return lattice(seed, ((i % cw) + cw) % cw, ((j % ch) + ch) % ch); };
  const double a = at(gx, gy), b = at(gx + 1, gy), c = at(gx, gy + 1), d = at(gx + 1, gy + 1);
  const double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}
double fractal(uint32_t seed, int x, int y, int w, int h) {
  double v = 0, amp = 0.5, sum = 0;
  for (int cell = std::min(w, h) / 2; cell >= 2; cell /= 2, amp *= 0.5) {
    v += amp * noise(seed + static_cast<uint32_t>(cell), x, y, cell, w, h);
    sum += amp;
  }
  return sum > 0 ? v / sum : 0;
}

datagen::Picture draw(const Texture& t) {
  datagen::Picture p(t.w, t.h);
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) {
      double v = fractal(t.seed, x, y, t.w, t.h);
      switch (t.pattern) {
        case 1:  // cracks: dark where the noise crosses its middle
          if (std::abs(v - 0.5) < 0.02) v = 0.0;
          break;
        case 2:  // plates: panel seams and rivets
          if (x % (t.w / 2) == 0 || y % (t.h / 2) == 0) v *= 0.35;
          else if ((x % (t.w / 2)) == 3 && (y % (t.h / 4)) == 3) v = 1.0;
          break;
        case 3:  // ripples of wet ground
          v = 0.6 * v + 0.4 * (0.5 + 0.5 * std::sin((x + y) * 6.2831853 * 4 / t.w + v * 6));
          break;
        case 4:  // scorch: mostly dark, with glowing spots
          v = v * v;
          break;
        case 5:  // camouflage: hard-edged blotches of the accent
          v = v > 0.5 ? 0.95 : 0.05 + 0.1 * v;
          break;
        case 6:  // blocks: squares of 8 pixels, some of them the accent
          v = (hash(t.seed ^ static_cast<uint32_t>((x / 8) * 131 + (y / 8) * 977)) & 3) == 0 ? 0.9 : 0.1 * v;
          break;
        case 7:  // diagonal stripes, a quarter of the width apart
          v = ((x + y) % (t.w / 4)) < t.w / 10 ? 0.95 : 0.15 * v;
          break;
        case 8:  // chevrons pointing up
          v = ((std::abs(x - t.w / 2) + y) % (t.w / 4)) < t.w / 12 ? 0.95 : 0.15 * v;
          break;
        default:
          break;
      }
      p.set(x, y, datagen::mix(t.base, t.accent, v));
    }
  return p;
}

std::vector<Texture> terrainTextures() {
  // By the surface each covers: the ground's materials are typed by these.
  return {{"ter_grass", 128, 128, {52, 84, 38}, {112, 150, 70}, 0, 11},
          {"ter_dirt", 128, 128, {88, 66, 44}, {150, 122, 88}, 1, 12},
          {"ter_mud", 128, 128, {52, 42, 32}, {98, 82, 60}, 3, 13},
          {"ter_concrete", 64, 64, {110, 110, 106}, {168, 166, 160}, 1, 14},
          {"ter_detail", 256, 256, {96, 96, 96}, {160, 160, 160}, 0, 15}};
}

// The team liveries 1-8, each a colour pair and a pattern of its own, so
// that teams tell apart by hue and by shape at a distance; the same livery
// on every chassis (drawn from the chassis's own seed).
struct Livery {
  Rgb base, accent;
  int pattern;
};
const Livery kLiveries[walker::kTeamSkins] = {
    {{196, 170, 118}, {122, 92, 56}, 5},   // 1 sand with brown blotches
    {{44, 74, 38}, {98, 76, 46}, 5},       // 2 green with brown blotches
    {{224, 228, 232}, {128, 140, 156}, 6}, // 3 white with grey blocks
    {{112, 112, 116}, {44, 44, 50}, 6},    // 4 grey with dark blocks
    {{168, 30, 34}, {28, 20, 20}, 7},      // 5 red with black stripes
    {{22, 30, 70}, {92, 112, 190}, 8},     // 6 navy with pale chevrons
    {{222, 112, 28}, {52, 20, 10}, 8},     // 7 orange with dark chevrons
    {{104, 128, 152}, {196, 206, 218}, 2}, // 8 blue steel plates
};

// A chassis's colours: a steel tone turned a little toward a hue of its own.
std::vector<Texture> skinTextures(const std::vector<catalogue::ListedChassis>& chassis) {
  std::vector<Texture> out;
  for (const catalogue::ListedChassis& c : chassis) {
    const uint32_t s = nameSeed(c.name);
    const Rgb tint{static_cast<int>(60 + s % 80), static_cast<int>(60 + (s >> 8) % 80),
                   static_cast<int>(60 + (s >> 16) % 80)};
    const Rgb steel = datagen::mix({70, 76, 82}, tint, 0.4), light = datagen::mix({170, 176, 182}, tint, 0.3);
    const std::vector<std::string> names = walker::standardSkin(c.name);
    out.push_back({names[0], 64, 64, steel, light, 2, s});
    out.push_back({names[1], 64, 32, steel, light, 0, s + 1});
    for (int k = 1; k <= walker::kTeamSkins; ++k) {
      const Livery& l = kLiveries[k - 1];
      const std::vector<std::string> team = walker::teamSkin(c.name, k);
      out.push_back({team[0], 64, 64, l.base, l.accent, l.pattern, s + 16u * static_cast<uint32_t>(k)});
      out.push_back({team[1], 64, 32, l.base, l.accent, l.pattern, s + 16u * static_cast<uint32_t>(k) + 1u});
    }
  }
  const std::vector<std::string> damage = walker::damageSkin();
  out.push_back({damage[0], 64, 64, {20, 16, 14}, {200, 90, 30}, 4, 21});
  out.push_back({damage[1], 64, 32, {20, 16, 14}, {200, 90, 30}, 4, 22});
  return out;
}

bool powerOfTwoInRange(int v) { return v >= 8 && v <= 256 && (v & (v - 1)) == 0; }

// Lower case, no extension, within the texture directory's name limit, and
// a size the renderers take; a broken set names its first fault.
bool checkSet(const std::vector<Texture>& set, std::string* why) {
  for (size_t i = 0; i < set.size(); ++i) {
    const Texture& t = set[i];
    // The game's texture directory holds shorter names than the archive: a
    // longer one is never found there.
    if (t.name.empty() || t.name.size() >= static_cast<size_t>(kQImgTextureNameBytes)) {
      *why = "texture name \"" + t.name + "\" is empty or longer than " + std::to_string(kQImgTextureNameBytes - 1);
      return false;
    }
    for (char c : t.name)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
        *why = "texture name \"" + t.name + "\" holds other than lower-case letters, digits and underscores";
        return false;
      }
    if (!powerOfTwoInRange(t.w) || !powerOfTwoInRange(t.h)) {
      *why = "texture " + t.name + " is not a power of two from 8 to 256";
      return false;
    }
    for (size_t j = 0; j < i; ++j)
      if (set[j].name == t.name) {
        *why = "texture name " + t.name + " twice";
        return false;
      }
  }
  return true;
}

// Draws the set and writes it into every archive.
int writeArchives(const std::vector<Texture>& set, const std::vector<std::string>& archives) {
  std::string why;
  if (!checkSet(set, &why)) {
    std::fprintf(stderr, "texgen: %s\n", why.c_str());
    return toolkit::kExitBadInput;
  }
  std::vector<QImage*> images;
  std::vector<QImgArchiveItem> items;
  int status = toolkit::kExitOk;
  for (const Texture& t : set) {
    QImage* image = datagen::toImage(draw(t), false);
    if (!image) {
      std::fprintf(stderr, "texgen: out of memory\n");
      status = toolkit::kExitBadInput;
      break;
    }
    images.push_back(image);
    items.push_back(QImgArchiveItem{t.name.c_str(), image, -1});
  }
  for (size_t a = 0; status == toolkit::kExitOk && a < archives.size(); ++a) {
    toolkit::ReplacingFile file(archives[a]);
    FILE* f = file.Open(&why) ? file.Stream() : nullptr;
    if (!f || qImgWriteArchive(f, items.data(), static_cast<int32_t>(items.size()), nullptr, 0) != 1 ||
        !file.Commit(&why)) {
      std::fprintf(stderr, "texgen: cannot write %s%s%s\n", archives[a].c_str(), why.empty() ? "" : ": ", why.c_str());
      status = toolkit::kExitWriteFailed;
    }
  }
  for (QImage* image : images) qImgFree(image);
  return status;
}

bool readListing(const char* path, std::vector<catalogue::ListedChassis>* out) {
  std::string why;
  if (datagen::readChassisListing(path, out, &why)) return true;
  std::fprintf(stderr, "texgen: %s: %s\n", path, why.c_str());
  return false;
}

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::vector<catalogue::ListedChassis> chassis;
  if (command == "terrain" && argc == 3) return writeArchives(terrainTextures(), {argv[2]});
  if (command == "skins" && argc >= 4) {
    if (!readListing(argv[2], &chassis)) return toolkit::kExitBadInput;
    std::vector<std::string> archives(argv + 3, argv + argc);
    for (size_t i = 0; i < archives.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (toolkit::sameFile(archives[i], archives[j]) || archives[i] == archives[j]) {
          std::fprintf(stderr, "texgen: %s named twice\n", archives[i].c_str());
          return toolkit::kExitUsage;
        }
    return writeArchives(skinTextures(chassis), archives);
  }
  if (command == "list" && argc >= 3) {
    const std::string what = argv[2];
    std::vector<Texture> set;
    if (what == "terrain" && argc == 3) {
      set = terrainTextures();
    } else if (what == "skins" && argc == 4) {
      if (!readListing(argv[3], &chassis)) return toolkit::kExitBadInput;
      set = skinTextures(chassis);
    } else {
      usage();
      return toolkit::kExitUsage;
    }
    for (const Texture& t : set) std::printf("%s\n", t.name.c_str());
    return toolkit::kExitOk;
  }
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("texgen", run, argc, argv); }
