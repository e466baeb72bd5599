/*
 * Turns pictures, text, sound samples and the chassis listing into the forms the generators need.
 * Drawing packs colours into 16-bit pixels held by a Picture; writing copies those into an engine
 * image and streams it through a replacing file that is committed only after the whole stream
 * succeeded. WAVE files are assembled in memory first, so their chunk sizes are known before
 * anything is written. SceneEngine brackets the process-wide engine stores: its constructor sets
 * them up and its destructor takes them down.
 */
#include "datagen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "plat_text.h"
#include "qimg.h"
#include "qvid.h"
#include "toolkit.h"

namespace datagen {

namespace {

constexpr PlatPixelFormat k565{16, 0xF800, 0x07E0, 0x001F, 0};

int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Low byte first whatever the host's byte order, as RIFF requires; put32(0x12345678) appends 78 56
// 34 12.
void put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string* s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

// Out-of-range channels are clamped, then lose their low bits: (255, 128, 0) gives 31, 32, 0,
// packed as 0xFC00. Dark colours such as (7, 3, 7) pack to 0, the key value.
uint16_t pack565(Rgb c) {
  return static_cast<uint16_t>((clampByte(c.r) >> 3) << 11 | (clampByte(c.g) >> 2) << 5 | (clampByte(c.b) >> 3));
}

Rgb mix(Rgb a, Rgb b, double t) {
  // Adding 0.5 before the cast rounds non-negative results to nearest: 10 to 20 at t 0.25 is 12.5,
  // giving 13.
  auto m = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

void Picture::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  const uint16_t v = pack565(c);
  // 0x0821 is one step in each channel: 1 << 11, 1 << 5 and 1.
  at(x, y) = v ? v : 0x0821;
}

QImage* toImage(const Picture& p, bool transparency) {
  QImage* image = qImgNew();
  qImgSetSize(image, p.w, p.h);
  auto* px = static_cast<uint16_t*>(std::malloc(p.px.size() * 2));
  if (!px) {
    qImgFree(image);
    return nullptr;
  }
  std::memcpy(px, p.px.data(), p.px.size() * 2);
  qImgSetPixels(image, px, nullptr);
  // The owning flag hands the malloc block to the image, so it is not freed here.
  qImgSetFlags(image, kQImgFlag16Bit | kQImgFlagOwnsPixels | (transparency ? kQImgFlagAlpha : 0));
  return image;
}

bool writeStream(const std::string& path, const Picture& p, bool transparency, std::string* why) {
  if (p.w <= 0 || p.h <= 0 || p.w > 4096 || p.h > 4096) {
    *why = "picture size out of range";
    return false;
  }
  QImage* image = toImage(p, transparency);
  if (!image) {
    *why = "out of memory";
    return false;
  }
  toolkit::ReplacingFile out(path);
  FILE* f = out.Open(why) ? out.Stream() : nullptr;
  // A failed open leaves f null and keeps the reason Open gave; a failed write skips Commit. The
  // image is freed either way.
  bool ok = f && qImgWrite(f, image) == 1;
  if (f && !ok) *why = "cannot write the image";
  ok = ok && out.Commit(why);
  qImgFree(image);
  return ok;
}

PlatFont* openFont(const char* face, int height, int weight) {
  PlatFontDesc d{};
  d.height = -height;
  d.weight = weight;
  d.quality = 1;
  std::snprintf(d.face, sizeof d.face, "%s", face);
  return platFontCreate(d);
}

bool textExtent(PlatFont* font, const char* text, int* w, int* h) {
  return platTextExtent(font, text, static_cast<int>(std::strlen(text)), w, h);
}

bool drawText(Picture* p, PlatFont* font, const char* text, int x, int y, Rgb colour) {
  // Drawn into a cleared block first, so only ink pixels reach the picture.
  std::vector<uint16_t> block(p->px.size(), 0);
  PlatTextTarget target{block.data(), p->w, p->h, p->w * 2, k565};
  PlatRect rect{x, y, p->w, p->h};
  const uint32_t c = static_cast<uint32_t>(clampByte(colour.r)) | static_cast<uint32_t>(clampByte(colour.g)) << 8 |
                     static_cast<uint32_t>(clampByte(colour.b)) << 16;
  if (!platTextDraw(font, target, text, static_cast<int>(std::strlen(text)), rect,
                    kPlatTextLeft | kPlatTextNoPrefix, c, kPlatTextTransparent, 0))
    return false;
  const uint16_t ink = pack565(colour) ? pack565(colour) : 0x0821;
  // The block is only a mask: any nonzero pixel becomes full ink, so intermediate shades never
  // reach the picture.
  for (size_t i = 0; i < block.size(); ++i)
    if (block[i]) p->px[i] = ink;
  return true;
}

bool writeWave(const std::string& path, int rate, const std::vector<int16_t>& samples,
               const std::vector<uint32_t>& cues, std::string* why) {
  // Holds everything after the RIFF size field, so its length is that field's value: 100 samples
  // without cues give 4 + 24 + 208 = 236.
  std::string body;
  body += "WAVE";
  body += "fmt ";
  put32(&body, 16);
  put16(&body, 1);  // PCM
  put16(&body, 1);
  put32(&body, static_cast<uint32_t>(rate));
  put32(&body, static_cast<uint32_t>(rate) * 2);
  put16(&body, 2);
  put16(&body, 16);
  if (!cues.empty()) {
    body += "cue ";
    // The count takes 4 bytes and each cue 24, so two cues give 52.
    put32(&body, 4 + 24 * static_cast<uint32_t>(cues.size()));
    put32(&body, static_cast<uint32_t>(cues.size()));
    for (size_t i = 0; i < cues.size(); ++i) {
      put32(&body, static_cast<uint32_t>(i + 1));  // identifier
      put32(&body, cues[i]);                       // play-order position
      body += "data";
      put32(&body, 0);  // chunk start
      put32(&body, 0);  // block start
      put32(&body, cues[i]);  // sample offset
    }
  }
  body += "data";
  put32(&body, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t s : samples) put16(&body, static_cast<uint16_t>(s));
  std::string file = "RIFF";
  put32(&file, static_cast<uint32_t>(body.size()));
  file += body;
  return toolkit::writeReplacing(path, file.data(), file.size(), why);
}

bool parseInt(const char* s, int lo, int hi, int* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and never clears it, so a stale value would reject
  // good input.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool readChassisListing(const std::string& path, std::vector<catalogue::ListedChassis>* out, std::string* why) {
  std::vector<uint8_t> bytes;
  if (!toolkit::readInput(path, &bytes, why)) return false;
  std::string reason;
  if (catalogue::parseChassisListing(std::string(bytes.begin(), bytes.end()), out, &reason)) return true;
  *why = path + ": " + reason;
  return false;
}

SceneEngine::SceneEngine() {
  platFilesSetGameFolder("/");
  qVidRenderMode = 0;
  gModInit();
  started = gModStart() == 0;
  // Runs even when the model store failed to start, so callers must test started.
  gClsInit();
}

// The folder is cleared for the whole process, so two instances must not overlap: the first
// destroyed would take it from the other.
SceneEngine::~SceneEngine() {
  gClsSceneFree();
  gModShutdown();
  qImgFreeTextureDirectory();
  platFilesSetGameFolder(nullptr);
}

}  // namespace datagen
