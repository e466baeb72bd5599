// The Direct3D back end: the 3D device on the render buffer, state caches that
// send only changes, hardware textures, the polygon hooks, the transparent and
// overwrite buckets, the layered batch and the screen tint.
//
// Threads: hardware textures are made and reloaded on the mission loader's
// thread too; that work goes only through the platform's locked texture calls
// and the entry's own image. The device, the caches and the buckets belong to
// the main thread.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gmod.h"
#include "gmod_clip.h"
#include "plat_core.h"
#include "plat_video.h"
#include "qerr.h"
#include "qimg.h"
#include "qvid.h"
#include "qvid_internal.h"

// Turns polygon calls into draws on one 3D device, whose whole state sits in a single Back object.
// Opaque polygons are drawn at once; see-through ones and those marked for overwriting are copied
// into two queues that the flush functions draw and empty. State changes pass through caches of
// the last value sent, so resetCaches must run whenever the device changes. qVidOpenDevice3D has
// to come before drawing, since it sends the base states and gives the queues their room. The draw
// functions count on blending off, depth writing on and a greater-or-equal depth test, and the
// special passes put these back.
#define QVID_SOURCE "qvid_d3d"

// Taken from the chosen driver when the device opens. It stays 0, like the stage count, when the
// driver can't modulate.
int32_t qVidMaxSimultaneousTextures = 0;
int32_t qVidMaxTextureStages = 0;
int32_t qVidLayerCaps = 0;
QTextureEntry* qVidLightMapTexture = nullptr;
int32_t qVidLightMapMode = -1;

namespace {

// Marks a cache slot whose device value isn't known. It differs from the values set here, so the
// first set after a reset goes out.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
// In a transformed Direct3D vertex the top byte of the specular colour is the fog factor, and 255
// there means no fog.
constexpr uint32_t kNoFog = 0xFF000000u;
constexpr int kStages = 8;

// Pending states, applied at the next scene begin.
constexpr int kPendingFill = 1, kPendingDither = 2, kPendingBias = 4;

// One queued see-through polygon. Its vertices lie in the shared pool from first onwards, and a
// count of 4 with additive blending is stored as 0x80000004. The fog colour is kept with it, since
// the one in force may have changed by the time of the flush.
struct TransparentRecord {
  int32_t primitive;
  uint32_t count;  // bit 31: additive
  QHwTexture* texture;
  int32_t first;  // index of its first vertex in the pool
  float fog[3];
};

// Carries its own vertices, so a polygon can't have more than kQVidMaxPolyVertices. The kind picks
// the states at the flush: 0 is blended, 1 to 3 have no texture, 4 to 6 are textured and opaque.
struct OverwriteRecord {
  int32_t kind;
  int32_t count;
  QHwTexture* texture;
  QVidTLVertex v[kQVidMaxPolyVertices];
};

// The last value sent for each state. Textures and fog distances have separate known flags,
// because null is a valid texture and no float could be set aside to mean unknown.
struct Caches {
  uint32_t cull, srcBlend, dstBlend, alphaBlend, zWrite, shade, fogEnable, fogMode;
  float fogStart, fogEnd;
  bool fogStartKnown, fogEndKnown;
  QHwTexture* tex[kStages];
  bool texKnown[kStages];
  uint32_t addrU[kStages], addrV[kStages], coord[kStages];
  uint32_t colourOp0, alphaOp0, minFilter0, magFilter0;
};

// A full quad, prepared by qVidD3DSetViewportTint and drawn once by qVidD3DDrawTint.
struct Tint {
  bool armed = false;
  QVidTLVertex v[4] = {};
};

struct Back {
  PlatDevice3D* device = nullptr;
  Caches cache{};
  int pending = 0;
  int fillMode = 0;  // 0 solid, 1 wireframe
  std::vector<TransparentRecord> transparent;
  std::vector<QVidTLVertex> pool;
  int32_t poolUsed = 0;
  std::vector<OverwriteRecord> overwrite;
  // Scratch room shared by the polygon hooks. The contents last until the next hook, so the queue
  // functions copy the vertices out.
  QVidTLVertex staging[kQVidMaxPolyVertices] = {};
  Tint tint;
  float tintDepth = 0.99f;
  // The two default textures and the images and entries behind them.
  QImage defaultImage{}, clearImage{};
  uint16_t defaultPixels[64] = {}, clearPixels[64] = {};
  QTextureEntry defaultEntry{}, clearEntry{};
  QHwTexture* defaultTexture = nullptr;
  QHwTexture* clearTexture = nullptr;
  // Set just while the default textures are being freed. At other times qVidFreeTexture refuses to
  // free them.
  bool closing = false;
};

// The object is made at the first call, so it exists no matter which function is used first.
Back& back() {
  static Back b;
  return b;
}

void report(const char* format, int32_t value) {
  qErrReportf(kQErrLevel, "gameq\\qVideo\\" QVID_SOURCE, __LINE__, format, value);
}

// Texture work also runs on the loader thread: its reports are formatted in
// a buffer of their own rather than the reporter's shared one.
void textureReport(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void textureReport(int line, const char* format, ...) {
  char text[kQErrBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  qTrace(kQErrLevel, "gameq\\qVideo\\" QVID_SOURCE, line, text);
}

// Returns -1 whatever the status, so that a caller can report and fail in one statement.
int32_t textureStatus(PlatStatus st, int line) {
  textureReport(line, "DirectDraw Error [%s]", qVidErrorText(qvid::resultCode(static_cast<int32_t>(st))));
  return -1;
}

// The state calls take a 32-bit integer, so a float travels as its bit pattern: 1.0 goes out as
// 0x3F800000.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ---- cached states ---------------------------------------------------------------

void sendState(uint32_t state, uint32_t value) {
  if (back().device) platDevice3DSetState(back().device, state, value);
}

// The slot takes the new value even when there is no device to send it to. That is why
// qVidOpenDevice3D resets the caches after making a device: a value stored earlier would otherwise
// be held back.
void cached(uint32_t& slot, uint32_t state, uint32_t value) {
  if (slot == value) return;
  slot = value;
  sendState(state, value);
}

void setSrcBlend(uint32_t v) { cached(back().cache.srcBlend, kPlatRsSrcBlend, v); }
void setDstBlend(uint32_t v) { cached(back().cache.dstBlend, kPlatRsDestBlend, v); }
void setAlphaBlend(bool on) { cached(back().cache.alphaBlend, kPlatRsAlphaBlend, on ? 1u : 0u); }
void setZWrite(bool on) { cached(back().cache.zWrite, kPlatRsZWrite, on ? 1u : 0u); }
void setShade(uint32_t v) { cached(back().cache.shade, kPlatRsShadeMode, v); }
void setFogOn(bool on) { cached(back().cache.fogEnable, kPlatRsFogEnable, on ? 1u : 0u); }

void stageState(int stage, uint32_t state, uint32_t value) {
  if (back().device) platDevice3DSetStage(back().device, stage, state, value);
}

void setAddress(int stage, uint32_t u, uint32_t v) {
  Caches& c = back().cache;
  if (c.addrU[stage] != u) {
    c.addrU[stage] = u;
    stageState(stage, kPlatTssAddressU, u);
  }
  if (c.addrV[stage] != v) {
    c.addrV[stage] = v;
    stageState(stage, kPlatTssAddressV, v);
  }
}

void setCoordIndex(int stage, uint32_t index) {
  Caches& c = back().cache;
  if (c.coord[stage] == index) return;
  c.coord[stage] = index;
  stageState(stage, kPlatTssTexCoordIndex, index);
}

// The texture of a stage with its address modes (none: no texture).
void setTexture(int stage, QHwTexture* t) {
  Caches& c = back().cache;
  // The known flag is tested first, because after a reset the slot holds null and a request for no
  // texture would look already done.
  if (!c.texKnown[stage] || c.tex[stage] != t) {
    c.tex[stage] = t;
    c.texKnown[stage] = true;
    if (back().device) platDevice3DSetTexture(back().device, stage, t ? t->texture : nullptr);
  }
  // The address modes belong to the texture and are checked at each call, even when the texture is
  // unchanged. This undoes modes that the layered batch has set over them. Without a texture they
  // stay as they are.
  if (t) setAddress(stage, static_cast<uint32_t>(t->addressU), static_cast<uint32_t>(t->addressV));
}

void setAlphaOp0(uint32_t op) {
  Caches& c = back().cache;
  if (c.alphaOp0 == op) return;
  c.alphaOp0 = op;
  stageState(0, kPlatTssAlphaOp, op);
}

// Stage 0's colour operation (its arguments stay texture and diffuse).
void colourOp0(uint32_t op) {
  Caches& c = back().cache;
  if (c.colourOp0 == op) return;
  c.colourOp0 = op;
  stageState(0, kPlatTssColourOp, op);
}

// The first argument of stage 0 is the texture, so the vertex alpha has no effect. alphaModulated
// multiplies the two and is what a fading polygon needs.
void alphaFromTexture() { setAlphaOp0(kPlatOpSelectArg1); }
void alphaModulated() { setAlphaOp0(kPlatOpModulate); }

// Concerns stage 0 alone; the other stages keep the linear filters they got when the device
// opened.
void setFilter0(uint32_t filter) {
  Caches& c = back().cache;
  if (c.minFilter0 != filter) {
    c.minFilter0 = filter;
    stageState(0, kPlatTssMinFilter, filter);
  }
  if (c.magFilter0 != filter) {
    c.magFilter0 = filter;
    stageState(0, kPlatTssMagFilter, filter);
  }
}

// Touches the memory of the caches and sends nothing. The next set of each state then goes to the
// device.
void resetCaches() {
  Caches& c = back().cache;
  c.cull = c.srcBlend = c.dstBlend = c.alphaBlend = c.zWrite = c.shade = c.fogEnable = c.fogMode = kUnknown;
  c.fogStartKnown = c.fogEndKnown = false;
  c.fogStart = c.fogEnd = 0;
  for (int s = 0; s < kStages; ++s) {
    c.tex[s] = nullptr;
    c.texKnown[s] = false;
    c.addrU[s] = c.addrV[s] = c.coord[s] = kUnknown;
  }
  c.colourOp0 = c.alphaOp0 = c.minFilter0 = c.magFilter0 = kUnknown;
}

// ---- drawing ------------------------------------------------------------------------

void draw(uint32_t primitive, const QVidTLVertex* v, int32_t n) {
  Back& b = back();
  if (!b.device || !v || n <= 0) return;
  PlatStatus st = platDevice3DDraw(b.device, primitive, PlatVertexKind::TL, v, n);
  // A plain Failed status is passed over without a report; other errors are reported. Either way
  // the caller isn't told, and the polygon is missing from the picture.
  if (st != PlatStatus::Ok && st != PlatStatus::Failed) QVID_REPORT(st);
}

// The colour of a display-format pixel with an alpha byte.
uint32_t argbOf(uint32_t colour, int32_t alpha) { return qVidUnpackColor(static_cast<uint16_t>(colour), alpha); }

// Guards the fixed arrays of kQVidMaxPolyVertices: the staging array, the overwrite records and
// the two-texture vertices of the batch. A refused polygon is reported and dropped whole, not cut
// short.
bool polygonFits(int32_t n) {
  if (n >= 0 && n <= kQVidMaxPolyVertices) return true;
  report("Polygon of %d vertices refused: at most 64.", n);
  return false;
}

// A vertex array holds the work buffer's vertices at most.
int32_t workCapacity() {
  // Counts from the aligned start to the end of the block, so the bytes skipped for alignment are
  // not counted as room. Without a work buffer it gives 0, and a draw of one vertex or more is
  // then refused.
  if (!qVidWorkBuffer || !qVidWorkVertices) return 0;
  return static_cast<int32_t>((qVidWorkBuffer + kQVidWorkBufferBytes - reinterpret_cast<uint8_t*>(qVidWorkVertices)) /
                              static_cast<int32_t>(sizeof(QVidTLVertex)));
}

// Copies the vertices, so the caller may reuse its array at once. The pool is written by index and
// must have been given its size by qVidOpenDevice3D.
void queueTransparent(int32_t primitive, const QVidTLVertex* v, int32_t n, QHwTexture* t, bool additive) {
  Back& b = back();
  if (n <= 0 || !v) return;
  if (static_cast<int32_t>(b.transparent.size()) >= kQVidMaxTransparentPolys) {
    report("Not enough MAX_TRANSPARENT_POLYS: need %d", static_cast<int32_t>(b.transparent.size()) + 1);
    return;
  }
  // Both limits are tested before anything is written, so a refused polygon leaves the queue as it
  // was. The sum has to stay below the pool size, so a polygon that would fill it exactly is
  // refused too.
  if (b.poolUsed + n >= kQVidMaxTransparentVertices) {
    report("Not enough MAX_TRANSPARENT_VERTICES: need %d", b.poolUsed + n);
    return;
  }
  TransparentRecord r{};
  r.primitive = primitive;
  r.count = static_cast<uint32_t>(n) | (additive ? 0x80000000u : 0u);
  r.texture = t;
  r.first = b.poolUsed;
  for (int i = 0; i < 3; ++i) r.fog[i] = qVidFogColorInForce[i];
  std::copy(v, v + n, b.pool.begin() + b.poolUsed);
  b.poolUsed += n;
  b.transparent.push_back(r);
}

// Records are kept in the order of the calls, and the flush draws them in that order, so a later
// polygon covers an earlier one.
void queueOverwrite(int32_t kind, const QVidTLVertex* v, int32_t n, QHwTexture* t) {
  Back& b = back();
  if (n <= 0 || !v || !polygonFits(n)) return;
  if (static_cast<int32_t>(b.overwrite.size()) >= kQVidMaxOverwritePolys) {
    report("Not enough QVID_MAX_OVERWRITE_POLYS: need %d", static_cast<int32_t>(b.overwrite.size()) + 1);
    return;
  }
  OverwriteRecord& r = b.overwrite.emplace_back();
  r.kind = kind;
  r.count = n;
  r.texture = t;
  std::copy(v, v + n, r.v);
}

// The staging array from the current vertices: 1/w = z, no fog, one colour.
QVidTLVertex* stageBuilt(int32_t n, uint32_t argb) {
  // Works on a copy, so qVidVertexArray keeps its own colours. The caller has to check the count
  // first, because the staging array has a fixed length.
  Back& b = back();
  for (int i = 0; i < n; ++i) {
    b.staging[i] = qVidVertexArray[i];
    b.staging[i].rhw = b.staging[i].z;
    b.staging[i].specular = kNoFog;
    b.staging[i].diffuse = argb;
  }
  return b.staging;
}

// The entry's hardware texture (the default one when it has none).
QHwTexture* textureOf(QTextureEntry* entry) {
  // Can still give null when the default texture could not be made; setTexture then draws without
  // one.
  if (entry && entry->hwTexture) return entry->hwTexture;
  return back().defaultTexture;
}

bool additiveOf(QTextureEntry* entry) {
  return entry && entry->image && (entry->image->textureFlags & kQImgTexAdditive);
}

// Sets neither blending nor depth writing. It relies on the passes before it having left blending
// off and depth writing on.
void drawUntexturedAtOnce(const QVidTLVertex* v, int32_t n, uint32_t shade) {
  setShade(shade);
  setTexture(0, nullptr);
  draw(static_cast<uint32_t>(qVidPrimitiveType), v, n);
}

// ---- textures ---------------------------------------------------------------------------

bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Releases the platform texture before the wrapper that holds it. Cache entries are not looked at
// here; qVidFreeTexture sees to them first.
void destroy(QHwTexture* t) {
  if (!t) return;
  platTextureRelease(t->texture);
  delete t;
}

// 100 gives 64 and 64 gives 64. Values below 1 give 1, so the result can be used as a side length.
int largestPow2AtMost(int v) {
  int p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// Converts one display pixel for an alpha texture.
uint16_t toAlphaTexel(uint16_t p, int alpha, bool plane, bool is4444, bool source555) {
  // In 4-4-4-4, the 5-6-5 pixel 0xFC08 with alpha 200 becomes 0xCF84: alpha 12, red 15, green 8,
  // blue 4. Green first drops to five bits so that both source formats share the last step.
  if (is4444) {
    int r = source555 ? (p >> 10) & 31 : (p >> 11) & 31;
    int g = source555 ? (p >> 5) & 31 : ((p >> 5) & 63) >> 1;
    int bl = p & 31;
    return static_cast<uint16_t>(((alpha >> 4) << 12) | ((r >> 1) << 8) | ((g >> 1) << 4) | (bl >> 1));
  }
  uint16_t colour = source555 ? static_cast<uint16_t>(p & 0x7FFF)
                              : static_cast<uint16_t>(((p >> 1) & 0x7C00) | ((p >> 1) & 0x03E0) | (p & 0x1F));
  // One bit is left for alpha. With an alpha plane, 128 and above count as opaque; without one, a
  // pixel value of 0 is the transparent key. So 0xFC08 with alpha 200 becomes 0xFE08.
  bool opaque = plane ? (alpha & 0x80) != 0 : p != 0;
  return static_cast<uint16_t>(colour | (opaque ? 0x8000 : 0));
}

// Goes by the flag and not by an alpha plane: an image with the flag and no plane is a keyed one.
bool hasAlpha(const QImage* image) { return image && (image->flags & kQImgFlagAlpha); }

}  // namespace

int32_t qVidCopyImageToTexture(PlatTexture* texture, QTextureEntry* entry, int32_t alpha) {
  if (!texture || !entry) return -1;
  const int levels = platTextureLevels(texture);
  // A green of five bits means that the display uses 5-5-5; otherwise the pixels are read as
  // 5-6-5.
  const bool source555 = qvid::state().gBits == 5;
  int level = 0;
  // One chain entry fills one level, and the walk stops when either the chain or the levels run
  // out.
  for (QTextureEntry* e = entry; e && level < levels; e = e->nextMip, ++level) {
    const QImage* image = e->image;
    // Checked before the level is locked, so leaving here leaves no lock behind. Levels copied
    // earlier keep their new pixels.
    if (!image || !image->pixels || image->paletteCount != 0) return -1;
    PlatLock lk;
    PlatStatus st = platTextureLock(texture, level, &lk);
    if (st != PlatStatus::Ok) return textureStatus(st, __LINE__);
    QVidRect r{0, 0, image->width, image->height};
    if (e->source) {
      // The corners may come in either order: left 40 and right 8 give the span 8 to 40. The span
      // is then held inside the image.
      r.left = std::max(0, std::min(e->source->left, e->source->right));
      r.top = std::max(0, std::min(e->source->top, e->source->bottom));
      r.right = std::min<int32_t>(image->width, std::max(e->source->left, e->source->right));
      r.bottom = std::min<int32_t>(image->height, std::max(e->source->top, e->source->bottom));
    }
    // The image's pitch counts pixels, while the locked texture's pitch counts bytes. A pitch of 0
    // means rows without padding.
    const int32_t pitch = image->pitch > 0 ? image->pitch : image->width;
    // The smaller of level and rectangle is copied, so neither side is overrun. Texels beyond that
    // are not written.
    const int w = std::min(lk.width, r.right - r.left), h = std::min(lk.height, r.bottom - r.top);
    const auto* px = static_cast<const uint16_t*>(image->pixels);
    // Has to agree with the format chosen in qVidCreateTexture, which also asks for an alpha plane
    // and the device's 4-4-4-4 flag. A different answer would write texels in the wrong layout.
    const bool is4444 = lk.pitch > 0 && alpha && image->alpha && qVidGetSelectedDevice() &&
                        qVidGetSelectedDevice()->fmt4444;
    for (int y = 0; y < h; ++y) {
      uint16_t* to = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(lk.pixels) + y * lk.pitch);
      const size_t row = static_cast<size_t>(r.top + y) * pitch + r.left;
      for (int x = 0; x < w; ++x) {
        uint16_t p = px[row + x];
        if (!alpha) to[x] = p;
        else to[x] = toAlphaTexel(p, image->alpha ? image->alpha[row + x] : 0, image->alpha != nullptr, is4444, source555);
      }
    }
    platTextureUnlock(texture, level);
  }
  return 0;
}

// Makes, fills and uploads a texture for an entry and its chain. A refusal reports and returns the
// shared default texture, so the entry can still be drawn. That is null while the default itself
// is being made. The caller owns a new texture and gives it back through qVidFreeTexture.
QHwTexture* qVidCreateTexture(QTextureEntry* entry) {
  Back& b = back();
  const qvid::State& s = qvid::state();
  if (!entry || !entry->image) return b.defaultTexture;
  QImage* image = entry->image;
  int w = image->width, h = image->height;
  if (entry->source) {
    // A source rectangle with swapped corners still gives a positive size.
    w = std::abs(entry->source->right - entry->source->left);
    h = std::abs(entry->source->bottom - entry->source->top);
  }
  const PlatDevice3DCaps* caps = s.selectedDriver ? &s.selectedDriver->caps : nullptr;
  const char* name = entry->name;
  auto refuse = [&](const char* format) {
    textureReport(__LINE__, format, name, w, h);
    return b.defaultTexture;
  };
  // A limit of 0 in the driver's data means that it sets none. Without a chosen driver the checks
  // on caps are skipped.
  if (caps && ((caps->maxTexW > 0 && w > caps->maxTexW) || (caps->maxTexH > 0 && h > caps->maxTexH)))
    return refuse("Texture [%s] dimensions [%d x %d] are too large.  Using default texture.");
  if (caps && caps->powerOfTwo && (!isPow2(w) || (w != h && !isPow2(h))))
    return refuse("Texture [%s] dimensions [%d x %d] are not power of 2.Using default texture.");
  // The longer side may be at most eight times the shorter: 256 x 32 passes and 256 x 16 is
  // refused.
  if (w != h && (w > 8 * h || h > 8 * w))
    return refuse("Texture [%s] dimensions [%d x %d] have bad aspect ratio.Using default texture.");
  if (image->paletteCount != 0) {
    textureReport(__LINE__, "Texture [%s] Palettes not supported  Using default texture.", name);
    return b.defaultTexture;
  }
  if (w <= 0 || h <= 0) return b.defaultTexture;
  // The side is the largest power of two not above the square root of the area: 128 x 64 gives
  // about 90.5 and so 64. Entries with a source rectangle are left out, since their rectangle
  // refers to the image at its old size.
  if (caps && caps->squareOnly && w != h && !entry->source) {
    for (QTextureEntry* e = entry; e; e = e->nextMip)
      if (e->image) qImgResampleSquare(e->image, largestPow2AtMost(static_cast<int>(std::sqrt(
                                                     static_cast<double>(e->image->width) * e->image->height))));
    // The size is read again, because the resampling above may have changed the image.
    w = image->width;
    h = image->height;
  }
  // The format: the display's without alpha, 1-5-5-5 for keyed images,
  // 4-4-4-4 (when the device has it) for images with an alpha plane.
  const bool alpha = hasAlpha(image);
  PlatPixelFormat format{16, s.rMask, s.gMask, s.bMask, 0};
  int bits[4] = {s.rBits, s.gBits, s.bBits, 0};
  if (alpha) {
    bool use4444 = image->alpha && s.selectedDevice && s.selectedDevice->fmt4444;
    format = use4444 ? PlatPixelFormat{16, 0x0F00, 0x00F0, 0x000F, 0xF000}
                     : PlatPixelFormat{16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    bits[0] = bits[1] = bits[2] = use4444 ? 4 : 5;
    bits[3] = use4444 ? 4 : 1;
  }
  // The four-channel format is shared state of the main thread.
  if (platIsMainThread())
    qVidSetAlphaPixelFormat(bits[0], bits[1], bits[2], bits[3], format.r, format.g, format.b, format.a);
  int levels = 1;
  for (QTextureEntry* e = entry->nextMip; e; e = e->nextMip) ++levels;
  // The platform keeps at most the full chain down to 1 x 1.
  int most = 1;
  // Counts the halvings of the longer side: 64 x 16 allows 7 levels, from 64 down to 1. A longer
  // chain is cut to that.
  for (int side = std::max(w, h); side > 1; side >>= 1) ++most;
  levels = std::min(levels, most);
  PlatTexture* pt = platTextureCreate(b.device, w, h, levels, format, entry == qImgGetSoilTexture() ? 1 : 0);
  if (!pt) {
    textureStatus(PlatStatus::NoMemory, __LINE__);
    return b.defaultTexture;
  }
  // Copy and upload are judged together. After a failure the new texture is released here, and the
  // wrapper hasn't been made yet.
  if (qVidCopyImageToTexture(pt, entry, alpha) != 0 || platTextureUpload(pt) != PlatStatus::Ok) {
    textureReport(__LINE__, "Texture [%s] could not be loaded.", name);
    platTextureRelease(pt);
    return b.defaultTexture;
  }
  auto* t = new QHwTexture{};
  t->texture = pt;
  t->levels = levels;
  // The value 4 marks a texture with alpha. The polygon hooks test for it to send such polygons to
  // the transparent queue, and qVidReloadTexture uses it to convert pixels the same way again.
  t->alphaMode = alpha ? 4 : 1;
  t->addressU = (image->textureFlags & kQImgTexClampU) ? kPlatAddressClamp : kPlatAddressWrap;
  t->addressV = (image->textureFlags & kQImgTexClampV) ? kPlatAddressClamp : kPlatAddressWrap;
  return t;
}

// Gives access to the largest level alone. Both result pointers may be null. Pair it with
// qVidUnlockTexture, which also uploads what was written.
int32_t qVidLockTexture(QHwTexture* t, void** pixels, int32_t* pitch) {
  if (!t || !t->texture) return -1;
  PlatLock lk;
  PlatStatus st = platTextureLock(t->texture, 0, &lk);
  if (st != PlatStatus::Ok) return QVID_REPORT(st);
  if (pixels) *pixels = lk.pixels;
  if (pitch) *pitch = lk.pitch;
  return 0;
}

int32_t qVidUnlockTexture(QHwTexture* t) {
  if (!t || !t->texture) return -1;
  PlatStatus st = platTextureUnlock(t->texture, 0);
  // The upload follows the unlock, and just when the unlock succeeded, so that the new pixels
  // reach the device.
  if (st == PlatStatus::Ok) st = platTextureUpload(t->texture);
  return st == PlatStatus::Ok ? 0 : QVID_REPORT(st);
}

// Sets the caller's pointer to null and does nothing else: no object is released here.
void qVidReleaseComObject(void** object) {
  if (object) *object = nullptr;
}

// Refills the texture the entry already has, so its size, format and address stay the same and
// pointers held elsewhere remain good.
int32_t qVidReloadTexture(QTextureEntry* entry) {
  if (!entry || !entry->hwTexture || !entry->hwTexture->texture) return -1;
  QHwTexture* t = entry->hwTexture;
  // An entry whose texture was refused holds the shared default one. Copying its image there would
  // change every entry that shares it, so this counts as done.
  if (t == back().defaultTexture || t == back().clearTexture) return 0;
  if (qVidCopyImageToTexture(t->texture, entry, t->alphaMode == 4) != 0) return -1;
  PlatStatus st = platTextureUpload(t->texture);
  return st == PlatStatus::Ok ? 0 : textureStatus(st, __LINE__);
}

// Queued polygons keep bare pointers to their textures, so flush the queues before freeing a
// texture that they may use.
void qVidFreeTexture(QHwTexture* t) {
  Back& b = back();
  if (!t) return;
  if (!b.closing && (t == b.defaultTexture || t == b.clearTexture)) return;
  Caches& c = b.cache;
  // The slots are marked unknown because a new texture may land at the same address. The cache
  // would then take it for the one already set and not send it.
  for (int s = 0; s < kStages; ++s)
    if (c.tex[s] == t) c.texKnown[s] = false;
  destroy(t);
}

QHwTexture* qVidD3DDefaultTexture() { return back().defaultTexture; }
QHwTexture* qVidD3DClearTexture() { return back().clearTexture; }

void qVidD3DOpenDefaults() {
  Back& b = back();
  // Done even when the textures exist, so a tint prepared earlier doesn't show up after a restart.
  b.tint.armed = false;
  if (b.defaultTexture) return;
  // Diagonal stripes of four colours with a black square in the middle.
  static const uint16_t kStripe[4] = {0xF800, 0x03E0, 0x001F, 0x38E3};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) b.defaultPixels[y * 8 + x] = kStripe[(x + y) % 4];
  b.defaultPixels[3 * 8 + 3] = b.defaultPixels[3 * 8 + 4] = b.defaultPixels[4 * 8 + 3] = b.defaultPixels[4 * 8 + 4] = 0;
  std::fill(std::begin(b.clearPixels), std::end(b.clearPixels), 0);
  // The images borrow the pixel arrays inside Back and the entries point to those images, so none
  // of these need freeing.
  auto setUp = [](QImage& image, uint16_t* pixels, bool alpha, QTextureEntry& entry, const char* name) {
    image = QImage{};
    image.width = image.height = 8;
    image.pixelCount = 64;
    image.pitch = 8;
    image.flags = static_cast<uint8_t>(kQImgFlag16Bit | (alpha ? kQImgFlagAlpha : 0));
    image.pixels = pixels;
    entry = QTextureEntry{};
    entry.image = &image;
    entry.state = kQTexLoaded;
    // The directory's name field holds 19 characters: the longer name is cut.
    std::memcpy(entry.name, name, std::min(std::strlen(name), sizeof entry.name - 1));
  };
  setUp(b.defaultImage, b.defaultPixels, false, b.defaultEntry, "QVID_DEFAULT_TEXTURE");
  // The pixels are all 0 and the image is keyed without an alpha plane, so each texel ends up
  // fully transparent. qVidD3DDrawScreenPoly relies on this.
  setUp(b.clearImage, b.clearPixels, true, b.clearEntry, "QVID_DEFAULT_CLEAR");
  // The default texture comes first because it is what qVidCreateTexture returns when the clear
  // texture fails.
  b.defaultTexture = qVidCreateTexture(&b.defaultEntry);
  b.defaultEntry.hwTexture = b.defaultTexture;
  b.clearTexture = qVidCreateTexture(&b.clearEntry);
  // A clear texture that could not be made must not pass for the default one.
  if (b.clearTexture == b.defaultTexture) b.clearTexture = nullptr;
  b.clearEntry.hwTexture = b.clearTexture;
}

void qVidD3DFreeDefaults() {
  Back& b = back();
  // Without this flag qVidFreeTexture would return without freeing either texture.
  b.closing = true;
  qVidFreeTexture(b.clearTexture);
  qVidFreeTexture(b.defaultTexture);
  b.closing = false;
  b.clearTexture = b.defaultTexture = nullptr;
  b.defaultEntry.hwTexture = b.clearEntry.hwTexture = nullptr;
}

// ---- device ---------------------------------------------------------------------

PlatDevice3D* qVidGetDevice3D() { return back().device; }

void qVidD3DClearCaps() {
  qVidMaxSimultaneousTextures = 0;
  qVidMaxTextureStages = 0;
  qVidLayerCaps = 0;
}

// Copies the driver's texture formats to the device record. The 4-4-4-4 flag decides the layout of
// alpha textures, so this has to run before they are created.
void qVidEnumTextureFormats() {
  qvid::State& s = qvid::state();
  QVidDevice* d = s.selectedDevice;
  if (!d || !s.selectedDriver) return;
  const PlatDevice3DCaps& c = s.selectedDriver->caps;
  d->fmt565 = c.fmt565;
  d->fmt555 = c.fmt555;
  d->fmt1555 = c.fmt1555;
  d->fmt4444 = c.fmt4444;
}

// Polygons still in the queues are dropped undrawn, and the queues give back their memory.
// Textures are not freed here. The caches are reset because the next device starts with states of
// its own.
void qVidD3DReleaseDevice() {
  Back& b = back();
  if (b.device) platDevice3DRelease(b.device);
  b.device = nullptr;
  b.transparent.clear();
  b.transparent.shrink_to_fit();
  b.pool.clear();
  b.pool.shrink_to_fit();
  b.poolUsed = 0;
  b.overwrite.clear();
  b.overwrite.shrink_to_fit();
  resetCaches();
}

// Builds the depth buffer, the device and its base states, in that order. The render buffer must
// already have its surface. The function may be called again: an earlier depth buffer and device
// are released and replaced.
int32_t qVidOpenDevice3D() {
  Back& b = back();
  qvid::State& s = qvid::state();
  qVidSetClearEnable(1);
  qVidReadDisplayDriverName();
  PlatSurface* render = qVidRenderBufferDesc.surface;
  if (!render) return QVID_REPORT(PlatStatus::InvalidArg);
  // The depth buffer: the render buffer's size, attached to it.
  if (qVidZBuffer) platSurfaceRelease(qVidZBuffer);
  qVidZBuffer = platSurfaceCreateDepth(s.display, qVidRenderBufferDesc.width, qVidRenderBufferDesc.height);
  if (!qVidZBuffer) return QVID_REPORT(PlatStatus::NoMemory);
  // The depth buffer is attached before the device is created on the same surface.
  PlatStatus st = platSurfaceAttachDepth(render, qVidZBuffer);
  if (st != PlatStatus::Ok) return QVID_REPORT(st);
  if (b.device) platDevice3DRelease(b.device);
  b.device = platDevice3DCreate(s.display, render);
  if (!b.device) return QVID_REPORT(PlatStatus::NoDevice);
  // Has to stand between making the device and the first state call. Values remembered from an
  // earlier device would otherwise keep the same settings from being sent to the new one.
  resetCaches();
  platDevice3DViewport(b.device, 0, 0, qVidFrontBufferDesc.width, qVidFrontBufferDesc.height, 0, 1);
  qVidEnumTextureFormats();

  cached(b.cache.cull, kPlatRsCullMode, kPlatCullNone);
  sendState(kPlatRsZEnable, 1);
  // The vertices use z as 1/w, which is larger for nearer points. The nearer one therefore wins
  // with greater-or-equal, the opposite of the usual test.
  sendState(kPlatRsZFunc, kPlatCmpGreaterEqual);
  sendState(kPlatRsSpecular, 0);
  setShade(kPlatShadeFlat);
  sendState(kPlatRsPerspective, 1);
  setSrcBlend(kPlatBlendSrcAlpha);
  setDstBlend(kPlatBlendInvSrcAlpha);
  colourOp0(kPlatOpModulate);
  // The arguments of stage 0 are set here once. Later code changes just its operations, and
  // alphaFromTexture depends on the first argument being the texture.
  stageState(0, kPlatTssColourArg1, kPlatArgTexture);
  stageState(0, kPlatTssColourArg2, kPlatArgDiffuse);
  stageState(0, kPlatTssAlphaArg1, kPlatArgTexture);
  stageState(0, kPlatTssAlphaArg2, kPlatArgDiffuse);
  for (int i = 0; i < kStages; ++i) {
    stageState(i, kPlatTssMinFilter, kPlatFilterLinear);
    stageState(i, kPlatTssMagFilter, kPlatFilterLinear);
    stageState(i, kPlatTssMipFilter, kPlatMipLinear);
    setTexture(i, nullptr);
    setAddress(i, kPlatAddressWrap, kPlatAddressWrap);
    setCoordIndex(i, static_cast<uint32_t>(i));
  }
  // The loop sent the filters past the cache, so the slots for stage 0 are filled in by hand to
  // match.
  b.cache.minFilter0 = b.cache.magFilter0 = kPlatFilterLinear;
  b.fillMode = 0;
  qVidSetFogEnable(1);
  qVidSetTintDepth(0.99f);
  const float fog[3] = {76.5f, 51.0f, 25.5f};
  std::copy(fog, fog + 3, qVidFogColorSetup);
  if (!std::equal(fog, fog + 3, qVidFogColorInForce)) {
    std::copy(fog, fog + 3, qVidFogColorInForce);
    qVidHookTable.applyFogColour();
  }
  qVidD3DClearCaps();
  if (s.selectedDriver && s.selectedDriver->caps.modulate) {
    qVidMaxTextureStages = s.selectedDriver->caps.maxStages;
    qVidMaxSimultaneousTextures = s.selectedDriver->caps.maxTextures;
  }
  if (qVidHasCaps(3)) qVidLayerCaps = 1;
  // Fill mode, dither and mip bias are held back until the first scene begins.
  b.pending = kPendingFill | kPendingDither | kPendingBias;
  b.transparent.clear();
  // The record list is given its full room now, so that queueing doesn't have to allocate. The
  // pool gets its full length, because queueTransparent writes into it by index.
  b.transparent.reserve(kQVidMaxTransparentPolys);
  b.pool.assign(kQVidMaxTransparentVertices, QVidTLVertex{});
  b.poolUsed = 0;
  b.overwrite.clear();
  b.overwrite.reserve(kQVidMaxOverwritePolys);
  return 0;
}

// ---- scene and pending states ---------------------------------------------------------

int32_t qVidBeginSceneD3D() {
  Back& b = back();
  if (!b.device) return 0;
  PlatStatus st = platDevice3DBeginScene(b.device);
  // Leaves before the pending bits are cleared, so the states are tried again at the next begin.
  if (st != PlatStatus::Ok) return QVID_REPORT(st);
  if (b.pending & kPendingFill) sendState(kPlatRsFillMode, b.fillMode ? kPlatFillWireframe : kPlatFillSolid);
  if ((b.pending & kPendingDither) && qVidDitherState >= 0) sendState(kPlatRsDither, qVidDitherState ? 1 : 0);
  if (b.pending & kPendingBias) stageState(0, kPlatTssMipLodBias, floatBits(qVidMipLodBias));
  b.pending = 0;
  return 0;
}

int32_t qVidEndSceneD3D() {
  Back& b = back();
  if (!b.device) return 0;
  PlatStatus st = platDevice3DEndScene(b.device);
  // The restore calls run here, at the end of the scene, and their result becomes the result of
  // this function.
  if (st == PlatStatus::Lost) {
    // The depth buffer is lost with the others and comes back with them.
    if (qVidZBuffer) platSurfaceRestore(qVidZBuffer);
    return qVidRestoreSurfaces();
  }
  return st == PlatStatus::Ok ? 0 : QVID_REPORT(st);
}

int32_t qVidSetWireframe(int32_t on) {
  Back& b = back();
  if (!b.device) return 0;
  // Remembered as well as sent, because a fill mode still pending at the next scene begin is taken
  // from here.
  b.fillMode = on ? 1 : 0;
  sendState(kPlatRsFillMode, on ? kPlatFillWireframe : kPlatFillSolid);
  return 1;
}

void qVidSetDither(int32_t value) { qVidDitherState = value; }

void qVidSetLightMapTexture(QTextureEntry* texture) { qVidLightMapTexture = texture; }
QTextureEntry* qVidGetLightMapTexture() { return qVidLightMapTexture; }

void qVidSetMipLodBias(float bias) {
  // Held to -1 to 1, so 2.5 becomes 1. Infinity and not-a-number become 0, since clamping would
  // not remove the latter.
  qVidMipLodBias = std::isfinite(bias) ? std::clamp(bias, -1.0f, 1.0f) : 0.0f;
  back().pending |= kPendingBias;
}

// Returns the mode now in force, which is the one just passed and not the one before it.
uint32_t qVidSetCullMode(uint32_t mode) {
  cached(back().cache.cull, kPlatRsCullMode, mode);
  return back().cache.cull;
}

void qVidSetViewport(float left, float top, float right, float bottom) {
  Back& b = back();
  if (!b.device) return;
  const int x = static_cast<int>(left), y = static_cast<int>(top);
  // The corner and the size are cut to whole pixels separately: left 10.5 and right 20.4 give x =
  // 10 and a width of 9.
  platDevice3DViewport(b.device, x, y, static_cast<int>(right - left), static_cast<int>(bottom - top), 0, 1);
}

// Mode 1 is linear, and other values give point sampling.
void qVidSetFiltering(int32_t mode) { setFilter0(mode == 1 ? kPlatFilterLinear : kPlatFilterPoint); }

// ---- fog ------------------------------------------------------------------------------

void qVidSetFogEnable(int32_t on) {
  setFogOn(on != 0);
  // The linear mode is set even when fog goes off, so turning it on again needs just the one
  // switch.
  cached(back().cache.fogMode, kPlatRsFogVertexMode, kPlatFogLinear);
}

void qVidSetFogStart(float start) {
  Caches& c = back().cache;
  // The known flag makes the first distance go out even if it is 0, the value the reset leaves in
  // the slot.
  if (c.fogStartKnown && c.fogStart == start) return;
  c.fogStart = start;
  c.fogStartKnown = true;
  sendState(kPlatRsFogStart, floatBits(start));
}

void qVidSetFogEnd(float end) {
  Caches& c = back().cache;
  if (c.fogEndKnown && c.fogEnd == end) return;
  c.fogEnd = end;
  c.fogEndKnown = true;
  sendState(kPlatRsFogEnd, floatBits(end));
}

// Rounds and holds each component to 0 to 255. The opening fog of 76.5, 51 and 25.5 becomes 77, 51
// and 26, which is 0x4D331A.
static uint32_t fogColourWord(const float colour[3]) {
  auto c = [&](int i) { return static_cast<uint32_t>(std::clamp(std::lround(colour[i]), 0L, 255L)); };
  return c(0) << 16 | c(1) << 8 | c(2);
}

void qVidSetFog(int32_t, float start, float end) {
  Caches& c = back().cache;
  // This function sends its states without comparing them, but still records them. Otherwise the
  // cached setters would work from old values afterwards.
  c.fogEnable = 1;
  sendState(kPlatRsFogEnable, 1);
  sendState(kPlatRsFogColour, fogColourWord(qVidFogColorSetup));
  c.fogMode = kPlatFogLinear;
  sendState(kPlatRsFogVertexMode, kPlatFogLinear);
  c.fogStart = start;
  c.fogEnd = end;
  c.fogStartKnown = c.fogEndKnown = true;
  sendState(kPlatRsFogStart, floatBits(start));
  sendState(kPlatRsFogEnd, floatBits(end));
}

void qVidApplyFogColorD3D() { sendState(kPlatRsFogColour, fogColourWord(qVidFogColorInForce)); }

// ---- polygon hooks ----------------------------------------------------------------------

void qVidD3DDrawScreenPoly(const float* xyz, int32_t n) {
  Back& b = back();
  if (!xyz || n <= 0 || !polygonFits(n)) return;
  // At least 1, so the texture coordinates below never divide by zero before a mode is set.
  const float rw = static_cast<float>(std::max(1, qVidRenderBufferDesc.width));
  const float rh = static_cast<float>(std::max(1, qVidRenderBufferDesc.height));
  QHwTexture* clear = b.clearTexture;
  for (int i = 0; i < n; ++i) {
    // The points are taken from last to first: with four of them the order is 3, 2, 1, 0.
    const float* p = xyz + 3 * (n - 1 - i);
    QVidTLVertex& v = b.staging[i];
    v = QVidTLVertex{p[0], p[1], p[2], clear ? p[2] : 1.0f, clear ? 0xFFFFFFFFu : 0u, kNoFog, p[0] / rw, p[1] / rh};
  }
  setShade(kPlatShadeFlat);
  // With the clear texture each texel has alpha 0, so blending leaves the colours on screen alone
  // while the polygon still passes through the depth stage. Without it the polygon is drawn in
  // plain black.
  if (clear) {
    setTexture(0, clear);
    alphaFromTexture();
    setAlphaBlend(true);
    draw(static_cast<uint32_t>(qVidPrimitiveType), b.staging, n);
    // Blending goes off again at once, since the opaque draws don't set it themselves.
    setAlphaBlend(false);
  } else {
    setTexture(0, nullptr);
    draw(static_cast<uint32_t>(qVidPrimitiveType), b.staging, n);
  }
}

void qVidD3DDrawLines(uint32_t colour, int32_t alpha, int32_t n) {
  // Lines are drawn opaque or not at all: an alpha other than 255 returns here. The positions must
  // already be in the work vertices, and n points make n - 1 joined segments.
  if (alpha != 255 || n <= 0 || n > workCapacity()) return;
  const uint32_t argb = argbOf(colour, alpha);
  for (int i = 0; i < n; ++i) qVidWorkVertices[i].diffuse = argb;
  setShade(kPlatShadeFlat);
  setTexture(0, nullptr);
  draw(kPlatLineStrip, qVidWorkVertices, n);
}

// Alpha and the overwrite flag choose among four ways: an opaque polygon is drawn at once or
// queued as kind 1, a see-through one goes to the transparent queue or is queued as kind 0.
void qVidD3DQueueFlatPoly(uint32_t colour, int32_t alpha, int32_t n, int32_t overwrite) {
  if (!qVidVertexArray || n <= 0 || !polygonFits(n)) return;
  QVidTLVertex* v = stageBuilt(n, argbOf(colour, alpha));
  if (alpha == 255) {
    if (overwrite) queueOverwrite(1, v, n, nullptr);
    else drawUntexturedAtOnce(v, n, kPlatShadeFlat);
  } else if (overwrite) {
    queueOverwrite(0, v, n, nullptr);
  } else {
    queueTransparent(qVidPrimitiveType, v, n, nullptr, false);
  }
}

void qVidD3DQueueShadedPoly(const float* xyz, const uint16_t* colours, int32_t alpha, int32_t n, int32_t overwrite) {
  Back& b = back();
  if (!xyz || !colours || n <= 0 || !polygonFits(n)) return;
  for (int i = 0; i < n; ++i) {
    // Points and colours are read from last to first with the same index, so each point keeps its
    // own colour.
    const int k = n - 1 - i;
    const float* p = xyz + 3 * k;
    b.staging[i] = QVidTLVertex{p[0], p[1], p[2], p[2], argbOf(colours[k], alpha), kNoFog, 0, 0};
  }
  if (alpha == 255) {
    if (overwrite) queueOverwrite(2, b.staging, n, nullptr);
    else drawUntexturedAtOnce(b.staging, n, kPlatShadeFlat);
  } else if (overwrite) {
    queueOverwrite(0, b.staging, n, nullptr);
  } else {
    queueTransparent(qVidPrimitiveType, b.staging, n, nullptr, false);
  }
}

void qVidD3DDrawSolidPoly(int32_t alpha, int32_t n, int32_t overwrite) {
  // An alpha of 254 or less draws nothing. The vertices are used as the caller left them, so rhw,
  // fog and colours must be filled in already.
  if (alpha <= 254 || !qVidVertexArray || n <= 0 || !polygonFits(n)) return;
  if (overwrite) queueOverwrite(3, qVidVertexArray, n, nullptr);
  else drawUntexturedAtOnce(qVidVertexArray, n, kPlatShadeGouraud);
}

void qVidD3DDrawTexturedPoly(int32_t n, QTextureEntry* entry, float alpha, int32_t) {
  if (!qVidVertexArray || n <= 0 || !polygonFits(n)) return;
  QHwTexture* t = textureOf(entry);
  // A texture with alpha is never opaque here, even at alpha 1.0, so it goes to the queue and is
  // sorted with the other see-through polygons.
  const bool opaque = alpha >= 1.0f && (!t || t->alphaMode != 4);
  // The product is cut, not rounded: 0.5 gives 127. The clamp keeps the value within the one byte
  // it is shifted into.
  const uint32_t a = opaque ? 255u : static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  for (int i = 0; i < n; ++i) {
    QVidTLVertex& v = qVidVertexArray[i];
    // Written into qVidVertexArray itself, so the caller's rhw, fog and colours are replaced.
    // White leaves the texture's colours unchanged when they are multiplied.
    v.rhw = v.z;
    v.specular = kNoFog;
    v.diffuse = a << 24 | 0xFFFFFF;
  }
  if (opaque) {
    setShade(kPlatShadeFlat);
    setTexture(0, t);
    alphaFromTexture();
    draw(static_cast<uint32_t>(qVidPrimitiveType), qVidVertexArray, n);
  } else {
    queueTransparent(qVidPrimitiveType, qVidVertexArray, n, t, additiveOf(entry));
  }
}

// The shared body of the lit hooks. The vertices keep the caller's light colours and their alpha;
// the alpha argument just decides whether the polygon counts as opaque. The kind matters for
// opaque polygons in the overwrite queue and nowhere else.
static void litPoly(int kind, int32_t n, QTextureEntry* entry, float alpha, int32_t overwrite) {
  if (!qVidVertexArray || n <= 0 || !polygonFits(n)) return;
  QHwTexture* t = textureOf(entry);
  const bool opaque = alpha >= 1.0f && (!t || t->alphaMode != 4);
  if (opaque) {
    if (overwrite) {
      queueOverwrite(kind, qVidVertexArray, n, t);
      return;
    }
    setShade(kPlatShadeGouraud);
    setTexture(0, t);
    alphaFromTexture();
    draw(static_cast<uint32_t>(qVidPrimitiveType), qVidVertexArray, n);
  } else if (overwrite) {
    queueOverwrite(0, qVidVertexArray, n, t);
  } else {
    queueTransparent(qVidPrimitiveType, qVidVertexArray, n, t, additiveOf(entry));
  }
}

void qVidD3DDrawLitPolyA(int32_t n, QTextureEntry* e, float alpha, int32_t o) { litPoly(4, n, e, alpha, o); }
void qVidD3DDrawLitPolyB(int32_t n, QTextureEntry* e, float alpha, int32_t o) { litPoly(5, n, e, alpha, o); }
void qVidD3DDrawLitPolyC(int32_t n, QTextureEntry* e, float alpha, int32_t o) { litPoly(6, n, e, alpha, o); }
// Ignores its first argument and queues with the same kind as qVidD3DDrawLitPolyC, so the two draw
// alike.
void qVidD3DDrawLitPolyD(int32_t, int32_t n, QTextureEntry* e, float alpha, int32_t o) { litPoly(6, n, e, alpha, o); }

static void drawIndexed(int32_t indexCount, int32_t vertexCount) {
  Back& b = back();
  if (!b.device || indexCount <= 0) return;
  // Draws from the shared work vertices and index array. The counts are checked against both
  // arrays and the platform's limit before the device reads them.
  if (vertexCount > workCapacity() || indexCount > kQVidIndexCount || vertexCount > kPlatMaxIndexedVertices) {
    report("Indexed draw of %d vertices refused.", vertexCount);
    return;
  }
  PlatStatus st = platDevice3DDrawIndexed(b.device, kPlatTriangleList, PlatVertexKind::TL, qVidWorkVertices,
                                          vertexCount, qVidIndexArray, indexCount);
  if (st == PlatStatus::InvalidArg) report("Indexed draw of %d indices refused.", indexCount);
  else if (st != PlatStatus::Ok && st != PlatStatus::Failed) QVID_REPORT(st);
}

void qVidD3DDrawIndexedTextured(int32_t indexCount, int32_t vertexCount, QTextureEntry* entry, int32_t shadeMode) {
  QHwTexture* t = textureOf(entry);
  // Textures with alpha are skipped altogether, because this path draws at once and can't sort its
  // triangles by depth.
  if (t && t->alphaMode == 4) return;
  setShade(static_cast<uint32_t>(shadeMode));
  setTexture(0, t);
  alphaFromTexture();
  drawIndexed(indexCount, vertexCount);
}

void qVidD3DDrawIndexedUntextured(int32_t indexCount, int32_t vertexCount, int32_t shadeMode) {
  setShade(static_cast<uint32_t>(shadeMode));
  setTexture(0, nullptr);
  drawIndexed(indexCount, vertexCount);
}

void qVidD3DDrawPoints(const float* point, int32_t colourOrCount, int32_t alpha) {
  Back& b = back();
  if (gModDebugDraw) qVidDumpRenderStates();
  setShade(kPlatShadeFlat);
  setTexture(0, nullptr);
  // The second argument has two meanings. Without a point it is the number of vertices ready in
  // the work buffer, and alpha isn't used; with a point it is that point's colour.
  if (!point) {
    if (colourOrCount <= 0 || colourOrCount > workCapacity()) return;
    draw(kPlatPointList, qVidWorkVertices, colourOrCount);
    return;
  }
  QVidTLVertex& v = b.staging[0];
  v = QVidTLVertex{point[0], point[1], point[2], point[2], argbOf(static_cast<uint32_t>(colourOrCount), alpha), kNoFog, 0, 0};
  if (alpha < 255) queueTransparent(kPlatPointList, &v, 1, nullptr, false);
  else draw(kPlatPointList, &v, 1);
}

// ---- the buckets --------------------------------------------------------------------------

namespace {

int32_t zKey(const TransparentRecord& r) {
  int32_t k;
  std::memcpy(&k, &back().pool[static_cast<size_t>(r.first)].z, 4);
  return k;
}

// Quicksort with a median of three on ranges longer than 9, then one
// insertion sort over the whole order.
void sortRange(std::vector<int32_t>& o, const std::vector<int32_t>& key, int lo, int hi) {
  while (hi - lo + 1 > 9) {
    int mid = lo + (hi - lo) / 2;
    // These three swaps put the smallest of the three keys at lo and the largest at hi. They act
    // as stops, so the inner scans don't run out of the range.
    if (key[o[mid]] < key[o[lo]]) std::swap(o[mid], o[lo]);
    if (key[o[hi]] < key[o[lo]]) std::swap(o[hi], o[lo]);
    if (key[o[hi]] < key[o[mid]]) std::swap(o[hi], o[mid]);
    // Held as a value, because the swaps below may move the entry at mid.
    const int32_t pivot = key[o[mid]];
    int i = lo, j = hi;
    while (i <= j) {
      while (key[o[i]] < pivot) ++i;
      while (key[o[j]] > pivot) --j;
      if (i <= j) std::swap(o[i++], o[j--]);
    }
    // The shorter part is handled by the call and the longer one by the loop, which keeps the
    // depth of calls small even for badly ordered input.
    if (j - lo < hi - i) {
      sortRange(o, key, lo, j);
      lo = i;
    } else {
      sortRange(o, key, i, hi);
      hi = j;
    }
  }
}

void sortFarToNear(std::vector<int32_t>& order) {
  const auto& recs = back().transparent;
  std::vector<int32_t> key(recs.size());
  for (size_t i = 0; i < recs.size(); ++i) key[i] = zKey(recs[i]);
  if (!order.empty()) sortRange(order, key, 0, static_cast<int>(order.size()) - 1);
  // Finishes the runs of up to nine that sortRange left unsorted. Keys rise, and as z is 1/w the
  // farthest polygon comes first. The strict comparison leaves equal keys in the order found.
  for (size_t i = 1; i < order.size(); ++i) {
    int32_t v = order[i];
    size_t j = i;
    for (; j > 0 && key[order[j - 1]] > key[v]; --j) order[j] = order[j - 1];
    order[j] = v;
  }
}

}  // namespace

void qVidD3DFlushTransparent() {
  Back& b = back();
  if (b.transparent.empty()) {
    setAlphaBlend(false);
    setZWrite(true);
    return;
  }
  setShade(kPlatShadeGouraud);
  setAlphaBlend(true);
  // Depth writing is off so that see-through polygons don't hide one another. They are still
  // tested against the opaque picture.
  setZWrite(false);
  std::vector<int32_t> order(b.transparent.size());
  // Starts with the polygon queued last. Among nine polygons or fewer this decides ties: at equal
  // depth, the later one is drawn first.
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(order.size() - 1 - i);
  sortFarToNear(order);
  for (int32_t i : order) {
    const TransparentRecord& r = b.transparent[static_cast<size_t>(i)];
    setTexture(0, r.texture);
    alphaModulated();
    // Additive polygons keep the whole picture behind them and add to it; the others cover it in
    // proportion to their alpha.
    setDstBlend((r.count & 0x80000000u) ? kPlatBlendOne : kPlatBlendInvSrcAlpha);
    // Puts back the fog colour that was in force when the polygon was queued. The last one used
    // stays in force after the flush, and the next qVidApplyFogColor sees the difference from the
    // requested colour and corrects it.
    if (!std::equal(r.fog, r.fog + 3, qVidFogColorInForce)) {
      std::copy(r.fog, r.fog + 3, qVidFogColorInForce);
      qVidHookTable.applyFogColour();
    }
    draw(static_cast<uint32_t>(r.primitive), &b.pool[static_cast<size_t>(r.first)],
         static_cast<int32_t>(r.count & 0x7FFFFFFFu));
  }
  setDstBlend(kPlatBlendInvSrcAlpha);
  setAlphaBlend(false);
  setZWrite(true);
  // Forgets the polygons but keeps the memory, so the next frame can queue without allocating.
  b.transparent.clear();
  b.poolUsed = 0;
}

void qVidD3DFlushOverwrite() {
  Back& b = back();
  if (b.overwrite.empty()) {
    setAlphaBlend(false);
    setZWrite(true);
    return;
  }
  // Each polygon passes the depth test whatever is there, so what shows is decided by the order of
  // the queue. This state has no cache and must be set back by hand below.
  sendState(kPlatRsZFunc, kPlatCmpAlways);
  for (const OverwriteRecord& r : b.overwrite) {
    switch (r.kind) {
      case 0:
        setShade(kPlatShadeGouraud);
        setAlphaBlend(true);
        // The blended kind leaves the depth buffer alone, while the opaque kinds write their depth
        // into it.
        setZWrite(false);
        setTexture(0, r.texture);
        alphaModulated();
        break;
      case 4:
        setShade(kPlatShadeFlat);
        setAlphaBlend(false);
        setZWrite(true);
        setTexture(0, r.texture);
        alphaModulated();
        break;
      case 5:
      case 6:
        setShade(kPlatShadeGouraud);
        setAlphaBlend(false);
        setZWrite(true);
        setTexture(0, r.texture);
        alphaFromTexture();
        break;
      case 1:
      case 2:
      case 3:
        setShade(kPlatShadeFlat);
        setAlphaBlend(false);
        setZWrite(true);
        setTexture(0, nullptr);
        break;
      // An unknown kind is skipped without a draw, so it can't run with the states of the record
      // before it.
      default:
        continue;
    }
    draw(static_cast<uint32_t>(qVidPrimitiveType), r.v, r.count);
  }
  setAlphaBlend(false);
  setZWrite(true);
  sendState(kPlatRsZFunc, kPlatCmpGreaterEqual);
  b.overwrite.clear();
}

int32_t qVidD3DTransparentCount() { return static_cast<int32_t>(back().transparent.size()); }
int32_t qVidD3DOverwriteCount() { return static_cast<int32_t>(back().overwrite.size()); }

// ---- the layered batch --------------------------------------------------------------------

static uint8_t channel(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void qVidD3DDrawBatch(int32_t n, QTextureEntry* entry) {
  Back& b = back();
  if (!qVidVertexArray || n <= 0 || !polygonFits(n)) return;
  QHwTexture* base = textureOf(entry);
  setShade(kPlatShadeGouraud);
  setTexture(0, base);
  alphaFromTexture();
  // The base goes down opaque, and the layers below are blended over it in their order.
  draw(static_cast<uint32_t>(qVidPrimitiveType), qVidVertexArray, n);

  const qvid::State& s = qvid::state();
  // 1 forces the three-stage way, and 0 chooses it for a driver with exactly three stages and two
  // textures. Other values use two stages.
  const bool multi = gModMultiTexture == 1 ||
                     (gModMultiTexture == 0 && s.selectedDriver && s.selectedDriver->caps.maxStages == 3 &&
                      s.selectedDriver->caps.maxTextures == 2);
  setAlphaBlend(true);
  static const QClipLayers kNone{};
  const QClipLayers& L = gModBatchLayers ? *gModBatchLayers : kNone;
  // Held to the size of the layer arrays, so a wrong count can't read past them.
  const int layers = std::clamp(L.count, 0, kQClipMaxLayers);
  for (int k = 0; k < layers; ++k) {
    QHwTexture* lt = L.textures[k];
    // Kind 2 adds light: base texture times layer texture times vertex colour, added to the
    // picture. The vertices carry two sets of coordinates, the base's and the layer's.
    if (L.kinds[k] == 2) {
      PlatTLVertex2 v2[kQVidMaxPolyVertices];
      for (int i = 0; i < n; ++i) {
        const QVidTLVertex& v = qVidVertexArray[i];
        const float* c = L.colors[k][i];
        uint32_t colour = static_cast<uint32_t>(channel(c[0])) << 16 | static_cast<uint32_t>(channel(c[1])) << 8 |
                          channel(c[2]);
        // The layer's alpha is joined by an OR, so it must already be in the top byte, with zeros
        // below.
        v2[i] = PlatTLVertex2{v.x, v.y, v.z, v.rhw, colour | L.alphas[k], v.specular, v.u, v.v,
                              L.coords[k][i].u, L.coords[k][i].v};
      }
      setTexture(0, base);
      setCoordIndex(0, 0);
      setTexture(1, lt);
      setCoordIndex(1, 1);
      setAddress(1, kPlatAddressClamp, kPlatAddressClamp);
      stageState(1, kPlatTssColourOp, kPlatOpModulate);
      stageState(1, kPlatTssColourArg1, kPlatArgTexture);
      stageState(1, kPlatTssColourArg2, kPlatArgCurrent);
      stageState(1, kPlatTssAlphaOp, kPlatOpSelectArg2);
      stageState(1, kPlatTssAlphaArg2, kPlatArgCurrent);
      // Stage 0 passes the base through, stage 1 multiplies by the layer and stage 2 by the vertex
      // colour. The other branch brings the vertex colour in at stage 0. The product is the same
      // either way.
      if (multi) {
        setTexture(2, nullptr);
        colourOp0(kPlatOpSelectArg1);
        stageState(2, kPlatTssColourOp, kPlatOpModulate);
        stageState(2, kPlatTssColourArg1, kPlatArgDiffuse);
        stageState(2, kPlatTssColourArg2, kPlatArgCurrent);
        stageState(2, kPlatTssAlphaOp, kPlatOpModulate);
        stageState(2, kPlatTssAlphaArg1, kPlatArgDiffuse);
        stageState(2, kPlatTssAlphaArg2, kPlatArgCurrent);
      } else {
        colourOp0(kPlatOpModulate);
        alphaModulated();
      }
      setSrcBlend(kPlatBlendSrcAlpha);
      setDstBlend(kPlatBlendOne);
      setFogOn(true);
      const bool blackFog = qVidFogColorInForce[0] == 0 && qVidFogColorInForce[1] == 0 && qVidFogColorInForce[2] == 0;
      // Fog fades this pass to black while it is being added. With the real fog colour, the fog
      // already in the picture would be added a second time.
      if (!blackFog) sendState(kPlatRsFogColour, 0);
      if (b.device) platDevice3DDraw(b.device, static_cast<uint32_t>(qVidPrimitiveType), PlatVertexKind::TL2, v2, n);
      if (!blackFog) qVidApplyFogColorD3D();
      alphaFromTexture();
      // The other draws use stage 0 alone, so stages 1 and 2 are switched off again before
      // anything else is drawn.
      stageState(1, kPlatTssColourOp, kPlatOpDisable);
      stageState(1, kPlatTssAlphaOp, kPlatOpDisable);
      stageState(2, kPlatTssColourOp, kPlatOpDisable);
      stageState(2, kPlatTssAlphaOp, kPlatOpDisable);
      setTexture(1, nullptr);
      continue;
    }
    if (L.kinds[k] == 1) {
      // Multiplies the picture by the layer: the source itself counts zero and the picture is
      // scaled by the source colour, so a layer value of about half darkens it by half. Fog is off
      // because it would alter the factor.
      setSrcBlend(kPlatBlendZero);
      setDstBlend(kPlatBlendSrcColour);
      setFogOn(false);
      setTexture(0, lt);
      // Has to follow setTexture, which sets the texture's own address modes.
      setAddress(0, kPlatAddressClamp, kPlatAddressClamp);
      colourOp0(kPlatOpSelectArg1);
    } else {
      setSrcBlend(kPlatBlendSrcAlpha);
      setDstBlend(kPlatBlendInvSrcAlpha);
      setFogOn(true);
      setTexture(0, lt);
      setAddress(0, kPlatAddressWrap, kPlatAddressWrap);
      colourOp0(kPlatOpModulate);
    }
    for (int i = 0; i < n; ++i) {
      // The layer's coordinates replace those in qVidVertexArray and aren't put back, so the
      // caller has to fill the array again before reusing it.
      qVidVertexArray[i].u = L.coords[k][i].u;
      qVidVertexArray[i].v = L.coords[k][i].v;
    }
    draw(static_cast<uint32_t>(qVidPrimitiveType), qVidVertexArray, n);
  }
  // Puts back the blend factors, the stage 0 operation and the fog that the other draw functions
  // take for granted.
  setSrcBlend(kPlatBlendSrcAlpha);
  setDstBlend(kPlatBlendInvSrcAlpha);
  setAlphaBlend(false);
  setCoordIndex(0, 0);
  colourOp0(kPlatOpModulate);
  setFogOn(true);
}

// ---- textured quads and the tint -----------------------------------------------------------

void qVidD3DSetTextureState(QTextureEntry* entry, int32_t) {
  // Sets the states and also draws: the first four vertices of the current array must form the
  // quad. The second argument isn't used.
  if (!qVidVertexArray) return;
  QHwTexture* t = textureOf(entry);
  setAlphaBlend(t && t->alphaMode == 4);
  setZWrite(true);
  setShade(kPlatShadeFlat);
  setTexture(0, t);
  draw(static_cast<uint32_t>(qVidPrimitiveType), qVidVertexArray, 4);
}

void qVidSetTintDepth(float depth) {
  Back& b = back();
  b.tintDepth = depth;
  // A tint that is already prepared moves to the new depth too, not just later ones.
  for (QVidTLVertex& v : b.tint.v) v.z = v.rhw = depth;
}

void qVidD3DSetViewportTint(uint16_t colour, float alpha, const QVidRect* rect) {
  Back& b = back();
  if (!rect) return;
  // Alpha is held to 0 to 1 and cut to a whole number, so 0.5 gives 127.
  const uint32_t argb = qVidUnpackColor(colour, static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  const float l = static_cast<float>(rect->left), t = static_cast<float>(rect->top);
  const float r = static_cast<float>(rect->right), bt = static_cast<float>(rect->bottom);
  const float xs[4] = {l, r, r, l}, ys[4] = {t, t, bt, bt};
  for (int i = 0; i < 4; ++i) b.tint.v[i] = QVidTLVertex{xs[i], ys[i], b.tintDepth, b.tintDepth, argb, kNoFog, 0, 0};
  // A second call before the draw replaces the first tint, so at most one is shown.
  b.tint.armed = true;
}

void qVidD3DDrawTint() {
  Back& b = back();
  if (!b.tint.armed) return;
  setShade(kPlatShadeGouraud);
  setAlphaBlend(true);
  setZWrite(false);
  setTexture(0, nullptr);
  // Without a texture the stage's texture argument is opaque white: the
  // tint's own alpha must come through.
  alphaModulated();
  sendState(kPlatRsZFunc, kPlatCmpAlways);
  draw(static_cast<uint32_t>(qVidPrimitiveType), b.tint.v, 4);
  // One request gives one draw: the tint has to be set again for the next picture.
  b.tint.armed = false;
  // The depth test has no cache, so the usual one must be restored here or later polygons would
  // ignore depth.
  sendState(kPlatRsZFunc, kPlatCmpGreaterEqual);
  setAlphaBlend(false);
  setZWrite(true);
}

// ---- diagnostics -----------------------------------------------------------------------------

void qVidDumpRenderStates() {
  // Asks the device for its values and not the caches, so the output shows what is really set. It
  // goes to the error stream and is flushed at the end.
  PlatDevice3D* d = back().device;
  if (!d) return;
  auto out = [](const char* format, auto... args) {
    std::fprintf(stderr, format, args...);
  };
  for (uint32_t st = 1; st <= 64; ++st) out("Render State %d : %d\n", static_cast<int>(st), static_cast<int>(platDevice3DGetState(d, st)));
  for (uint32_t st = 128; st <= 135; ++st)
    out("Render State %d : %d\n", static_cast<int>(st), static_cast<int>(platDevice3DGetState(d, st)));
  for (int stage = 0; stage < 2; ++stage)
    for (uint32_t st = 1; st <= 23; ++st)
      out("Texture Stage %d State %d : %d\n", stage, static_cast<int>(st),
          static_cast<int>(platDevice3DGetStage(d, stage, st)));
  std::fflush(stderr);
}
