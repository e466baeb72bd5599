// What the content generators share: a 16-bit (5-6-5) picture written as an
// image stream with the engine's own writer, text drawn into it with the
// platform's font engine, 16-bit PCM WAVE files with optional cue points,
// and the chassis listing the build makes from the catalogue table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_table.h"

struct PlatFont;
struct QImage;

namespace datagen {

struct Rgb {
  int r, g, b;
};

uint16_t pack565(Rgb c);
Rgb mix(Rgb a, Rgb b, double t);  // t 0 gives a, 1 gives b

// A 16-bit picture; pixel value 0 is the key colour of images drawn with
// transparency, so opaque pictures never hold it.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint16_t> px;
  Picture() = default;
  Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  uint16_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // An opaque colour: a colour that packs to 0 becomes the nearest non-key one.
  void set(int x, int y, Rgb c);
};

// The picture as an engine image owning a copy of its pixels (16-bit;
// transparency makes black the key); null when out of memory.
QImage* toImage(const Picture& p, bool transparency);

// Writes the picture as an image stream; transparency makes black the key.
bool writeStream(const std::string& path, const Picture& p, bool transparency, std::string* why);

// A font of the platform's font engine: face name (data faces, then the
// system's DejaVu family), character height in pixels, weight.
PlatFont* openFont(const char* face, int height, int weight);
// Text drawn at (x, y) in one colour; false when the font engine fails.
bool drawText(Picture* p, PlatFont* font, const char* text, int x, int y, Rgb colour);
bool textExtent(PlatFont* font, const char* text, int* w, int* h);

// Mono 16-bit PCM; cue points as sample positions.
bool writeWave(const std::string& path, int rate, const std::vector<int16_t>& samples,
               const std::vector<uint32_t>& cues, std::string* why);

// The engine's scene and model stores for a tool's run. The engine reaches
// files through the platform's resolver, which keeps paths inside the game's
// folders; for a tool every folder is the game's.
struct SceneEngine {
  SceneEngine();
  ~SceneEngine();
  SceneEngine(const SceneEngine&) = delete;
  SceneEngine& operator=(const SceneEngine&) = delete;
  bool started = false;  // false when the model store could not start
};

// Parses an integer argument in [lo, hi]; false on anything else.
bool parseInt(const char* s, int lo, int hi, int* out);

// The chassis listing the build makes from the catalogue table (name,
// tonnage, leg geometry per chassis); false with the reason.
bool readChassisListing(const std::string& path, std::vector<catalogue::ListedChassis>* out, std::string* why);

}  // namespace datagen
