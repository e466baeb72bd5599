// Stored node records: the scene archive, the node library and the tools that
// write libraries share these little-endian codecs. One field list serves
// both directions, so writer and reader cannot drift apart. Pointer fields are
// never stored as they are: the file holds 0 or the index the format defines,
// and readers set the pointer themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gcls.h"

// Stored sizes.
constexpr int kGclsNodeBytes = 208;  // the node record without its pool word
constexpr int kGclsPoolNodeBytes = 212;  // the scene archive's: with the pool word
constexpr int kGclsCameraBytes = 488;
constexpr int kGclsWorldBytes = 204;
constexpr int kGclsCellBytes = 88;
constexpr int kGclsCellEntryBytes = 12;
constexpr int kGclsWindowBytes = 248;
constexpr int kGclsDisplayBytes = 28;
constexpr int kGclsObject3DBytes = 144;
constexpr int kGclsLODBytes = 92;
constexpr int kGclsLightBytes = 256;
constexpr int kGclsSoundBytes = 148;

// Writes into a growing buffer, or reads from a span; the first short read
// sticks and later reads yield zeros.
class GclsCodec {
 public:
  static GclsCodec Writer() { return GclsCodec(); }
  static GclsCodec Reader(const uint8_t* data, size_t size) { return GclsCodec(data, size); }

  bool reading() const { return in_ != nullptr; }
  bool ok() const { return ok_; }
  size_t size() const { return reading() ? pos_ : out_.size(); }
  const std::vector<uint8_t>& bytes() const { return out_; }
  // Reading: true when count records of size bytes can still follow.
  bool fits(int64_t count, int64_t size) const {
    if (count < 0 || size <= 0) return false;
    return count == 0 || static_cast<uint64_t>(count) <= (inSize_ - pos_) / static_cast<uint64_t>(size);
  }

  void u8(uint8_t& v) { raw(&v, 1); }
  void u16(uint16_t& v);
  void i16(int16_t& v);
  void u32(uint32_t& v);
  void i32(int32_t& v);
  void f32(float& v);
  void floats(float* v, int n) {
    for (int i = 0; i < n; ++i) f32(v[i]);
  }
  void vec(QVec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void mat(QMatrix& m) { floats(m.m, 12); }
  void raw(void* data, size_t n);
  // A stored word in place of a pointer or reference: written as given,
  // read back as the file holds it.
  int32_t word(int32_t value) {
    i32(value);
    return value;
  }
  void zeros(size_t n) {
    uint8_t z[8] = {};
    while (n) {
      const size_t k = n < sizeof z ? n : sizeof z;
      raw(z, k);
      n -= k;
    }
  }

 private:
  GclsCodec() = default;
  GclsCodec(const uint8_t* data, size_t size) : in_(data), inSize_(size) {}
  std::vector<uint8_t> out_;
  const uint8_t* in_ = nullptr;
  size_t inSize_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The stored words of a node record that stand for pointers or are
// rebuilt by the reader.
struct GclsNodeWords {
  int32_t classBlock = 0;  // scene archive: the class block's file offset
  int32_t model = -1;  // model index (library: nonzero when a model follows)
  int32_t box = 0;  // 0 own, 1 model, 2 children box
  uint32_t poolWord = 0;  // scene archive only
};

// Node record. Writing stores the node's values with every pointer as 0
// (the model and box as the words give them); reading fills the node's plain
// fields and leaves its pointers null.
void gclsCodeNode(GclsCodec& c, gwNode& n, GclsNodeWords& words, bool withPoolWord);
// Camera: the four node references (world, window, horizon, flat horizon)
// are stored as words; reading leaves the pointers null.
void gclsCodeCamera(GclsCodec& c, gwCameraData& d, int32_t refs[4]);
// World and cell: every pointer stored as 0, read back null.
void gclsCodeWorld(GclsCodec& c, gwWorldData& d);
void gclsCodeCell(GclsCodec& c, gwPartitionCell& d);
void gclsCodeWindow(GclsCodec& c, gwWindowData& d);
void gclsCodeDisplay(GclsCodec& c, gwDisplayData& d);
void gclsCodeObject3D(GclsCodec& c, gwObject3DData& d);
void gclsCodeLOD(GclsCodec& c, gwLODData& d);
void gclsCodeLight(GclsCodec& c, gwLightData& d);
void gclsCodeSound(GclsCodec& c, gwSoundData& d);

// Whole-buffer helpers for files.
bool gclsPutBytes(FILE* file, const std::vector<uint8_t>& bytes);
