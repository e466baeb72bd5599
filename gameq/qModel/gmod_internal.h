// What the model module's files share among themselves (and with its tests):
// little-endian record streams and the model store's inner state.
#pragma once

#include "gcls.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gmod.h"
#include "gmod_clip.h"

// Writes little-endian words to a file; the first failure sticks.
class QModWriter {
 public:
  explicit QModWriter(FILE* file) : file_(file) {}
  bool ok() const { return ok_; }
  void u32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    raw(b, 4);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
  }
  void u16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    raw(b, 2);
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void vec(const QVec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void raw(const void* data, size_t n) {
    if (ok_ && n && std::fwrite(data, 1, n, file_) != n) ok_ = false;
  }

 private:
  FILE* file_;
  bool ok_ = true;
};

// Reads little-endian words from a file; the first failure sticks and every
// later read yields zeros. remaining() bounds what a count may ask for.
class QModReader {
 public:
  explicit QModReader(FILE* file) : file_(file) {
    long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      long end = std::ftell(file);
      if (end >= here) end_ = end;
      std::fseek(file, here, SEEK_SET);
    }
    if (end_ < 0) ok_ = false;
  }
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  int64_t position() const { return std::ftell(file_); }
  int64_t remaining() const {
    long here = std::ftell(file_);
    return here < 0 || end_ < here ? 0 : end_ - here;
  }
  bool seek(int64_t pos) {
    if (!ok_ || pos < 0 || pos > end_ || std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) ok_ = false;
    return ok_;
  }
  // True when count records of size bytes can still be in the file.
  bool fits(int64_t count, int64_t size) {
    if (count < 0 || (count > 0 && count > remaining() / size)) ok_ = false;
    return ok_;
  }
  uint32_t u32() {
    uint8_t b[4] = {};
    raw(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  uint16_t u16() {
    uint8_t b[2] = {};
    raw(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  QVec3 vec() {
    QVec3 v;
    v.x = f32();
    v.y = f32();
    v.z = f32();
    return v;
  }
  void raw(void* data, size_t n) {
    if (ok_ && std::fread(data, 1, n, file_) != n) ok_ = false;
    if (!ok_) std::memset(data, 0, n);
  }

 private:
  FILE* file_;
  int64_t end_ = -1;
  bool ok_ = true;
};

// ---- the model store ----------------------------------------------------------

// Exit code when the model store cannot grow: the program failed (the scene
// graph's fatal stop uses the same).
constexpr int kQModAbortExitCode = kGwFatalExitCode;

// Whether the module is started (the store exists).
bool gModIsStarted();
// 1 for a record index on the free list, 0 for one in use, -1 outside the store.
int gModModelIsFree(int32_t index);
// Empties the store, freeing every record in use; the module's stop calls it.
void gModFreeModelStore();
// Frees every array a model owns and zeroes the record but its link.
void gModReleaseModelArrays(QModel3D* model);
// Frees the arrays one polygon owns and zeroes it.
void gModReleasePolygon(QPolygon* polygon);
// Test hook: refuse to grow the model store past this many blocks (-1: no
// limit), as when memory runs out.
void gModTestLimitModelBlocks(int32_t blocks);

// The engine's reallocation helper for the arrays a model owns, refusing
// sizes beyond its 32-bit reach. A size of 0 frees the block and gives null.
void* qModRealloc(void* block, int64_t bytes);
void qModFree(void* block);

// Resizes an array block to count elements of T; null on failure, with the
// old block untouched.
template <typename T>
T* gModGrow(T* block, int64_t count) {
  return static_cast<T*>(qModRealloc(block, count * static_cast<int64_t>(sizeof(T))));
}
// A new zero-filled array of count elements of T; null for 0 or on failure.
template <typename T>
T* gModAllocZero(int64_t count) {
  T* p = static_cast<T*>(qModRealloc(nullptr, count * static_cast<int64_t>(sizeof(T))));
  if (p) std::memset(static_cast<void*>(p), 0, static_cast<size_t>(count) * sizeof(T));
  return p;
}

// ---- the software drawing's per-polygon scratch ---------------------------------

// Camera-space positions and attribute records of the polygon in hand (the
// work record gModSoftPolygon points at them while a polygon is drawn), and
// the plane record: its first three projected points before screen clipping.
extern QVec3 gModSoftPositions[kQClipMaxVertices];
extern QClipAttr gModSoftAttributes[kQClipMaxVertices];
extern QVec3 gModSoftPlane[3];

// The vertices a drawing pass takes of a model (at most the buffers' size).
int32_t gModDrawnVertexCount(const QModel3D* model);
// The model's vertices, morphed when it morphs, through the matrix-stack top
// into gModXformVertices; their number.
int32_t gModTransformModelVertices(const QModel3D* model);

// ---- the device's fog colour -----------------------------------------------------------

// Makes colour (0..1) the fog colour the 3D device blends toward, sending it
// only when it differs from the one in force.
void gModSendDeviceFogColor(const float* colour);

// ---- what the two draw hooks share ---------------------------------------------------

// Composes the top for a facade: turned to the eye by its facade mode.
void gModPlaceFacade(QModel3D* model);
// A camera-space point in world space, through the camera matrix.
QVec3 gModCameraToWorld(const QVec3& point);
// Whether a screen point lies within the clip rectangle (bounds included).
bool gModInClipRect(const QVec3& screen);

// The model's level of the matrix stack for one draw, composed onto the
// level below; at the stack's base an identity level stands in. ok() is
// false when the stack is full (nothing may be drawn then).
class QModModelLevel {
 public:
  QModModelLevel() {
    if (ownBase_) {
      qMtxPush(&base_);
      qMtxLoadIdentity();
    }
    qMtxPush(&top_);
  }
  ~QModModelLevel() {
    qMtxPop();
    if (ownBase_) qMtxPop();
  }
  QModModelLevel(const QModModelLevel&) = delete;
  QModModelLevel& operator=(const QModModelLevel&) = delete;
  bool ok() const { return qMtxGetTop() == &top_; }

 private:
  QMatrix base_{};
  QMatrix top_{};
  bool ownBase_ = qMtxGetTop() == nullptr;
};

// Each polygon keeps its arrays in blocks of their own. Asking for them a few
// polygons ahead (the arrays first, then what they point to) lets the waits
// for memory overlap instead of coming one after another.
constexpr int32_t kQModFetchAhead = 8;
inline void gModPrefetchPolygonArrays(const QPolygon* p) {
  __builtin_prefetch(p->vertexIndices);
  __builtin_prefetch(p->layerMaterials);
  __builtin_prefetch(p->layerCoords);
  __builtin_prefetch(p->colors);
}
inline void gModPrefetchPolygonContents(const QPolygon* p) {
  if (p->layerCount > 0 && p->layerMaterials) __builtin_prefetch(p->layerMaterials[0]);
  if (p->layerCount > 0 && p->layerCoords) __builtin_prefetch(p->layerCoords[0]);
}

// The words of a halo the drawing reads and steps.
namespace qmodhalo {
inline float wordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline uint32_t& haloBlink(QModelHalo& h) { return h.words1[0]; }
inline float haloPeriod(const QModelHalo& h) { return wordFloat(h.words1[1]); }
inline uint32_t& haloTimer(QModelHalo& h) { return h.words4[0]; }
inline uint32_t& haloState(QModelHalo& h) { return h.words4[1]; }
inline int16_t haloDepthOffset(const QModelHalo& h) { return static_cast<int16_t>(h.words4[2] & 0xFFFF); }
// The sprite block's unused word: one more than the frame of the last step.
inline uint32_t& haloStamp(QModelHalo& h) { return h.words12[4]; }
}  // namespace qmodhalo

// ---- the Direct3D drawing's batch, which its lighting works on -------------------------

// The records of the part of a material group in hand, and their number.
extern QClipPolygon* gModBatchRecords;
extern int32_t gModBatchRecordCount;
