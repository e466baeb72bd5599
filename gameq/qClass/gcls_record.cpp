// Stored node records and class records, field by field.
#include "gcls_record.h"

#include <cstring>

// Converts records between memory and a flat byte stream, using one function per record for both
// directions, so the order of the calls is the stored layout. The coders hand fields to a
// GclsCodec, whose integer and float methods split values into little-endian bytes and pass them
// to raw, which appends to out_ or copies from in_. A failed read clears ok_ and later reads give
// zeros, so coders run to their end without checks and the caller learns of failure from the
// codec. Pointers come back null and must be rebuilt after loading.
void GclsCodec::raw(void* data, size_t n) {
  if (n == 0) return;
  if (!reading()) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
    return;
  }
  // Comparing with the remaining bytes avoids the overflow that pos_ + n could hit. With inSize_
  // 10 and pos_ 8, a request for 4 exceeds the 2 left and fails. Once ok_ is false, even a later
  // read that would fit is refused.
  if (!ok_ || n > inSize_ - pos_) {
    ok_ = false;
    // Zeroing gives the numeric methods defined bytes to assemble, so a failed u32 yields 0 and a
    // failed f32 yields 0.0.
    std::memset(data, 0, n);
    return;
  }
  std::memcpy(data, in_ + pos_, n);
  pos_ += n;
}

void GclsCodec::u16(uint16_t& v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  raw(b, 2);
  // 0x1234 is stored as 34 12 and rebuilt as 0x34 | 0x12 << 8, whatever the byte order of the
  // machine.
  if (reading()) v = static_cast<uint16_t>(b[0] | b[1] << 8);
}

void GclsCodec::i16(int16_t& v) {
  // The sign survives the unsigned trip: -2 becomes 0xFFFE, is stored as FE FF, and converts back
  // to -2.
  uint16_t u = static_cast<uint16_t>(v);
  u16(u);
  v = static_cast<int16_t>(u);
}

void GclsCodec::u32(uint32_t& v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  raw(b, 4);
  // Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted
  // by 24 would not fit a signed int.
  if (reading())
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
}

void GclsCodec::i32(int32_t& v) {
  uint32_t u = static_cast<uint32_t>(v);
  u32(u);
  v = static_cast<int32_t>(u);
}

void GclsCodec::f32(float& v) {
  uint32_t u;
  // Copies the bit pattern rather than converting the number, so 1.0f travels as 0x3F800000.
  std::memcpy(&u, &v, 4);
  u32(u);
  std::memcpy(&v, &u, 4);
}

namespace {

// A pointer field: stored as 0, read back as null whatever the file holds.
template <typename T>
void nullPointer(GclsCodec& c, T*& p) {
  // The result is dropped, but the call is still needed when reading, or the next field would
  // start in this slot.
  c.word(0);
  if (c.reading()) p = nullptr;
}

}  // namespace

// The words in w stand in for classData, model and box, which are null after reading, so the
// caller must resolve them from w. The record does not say whether it ends with a pool word, so
// withPoolWord must match between writing and reading.
void gclsCodeNode(GclsCodec& c, gwNode& n, GclsNodeWords& w, bool withPoolWord) {
  c.raw(n.name, kGwNameChars);
  // Forces termination, so a name filling all kGwNameChars bytes loses its last character.
  if (c.reading()) n.name[kGwNameChars - 1] = '\0';
  c.u32(n.flags);
  c.i32(n.ownerKind);
  c.u32(n.flags2);
  c.u8(n.zoneId);
  c.zeros(3);
  c.u32(n.classType);
  w.classBlock = c.word(w.classBlock);
  if (c.reading()) n.classData = nullptr;
  w.model = c.word(w.model);
  if (c.reading()) n.model = nullptr;
  nullPointer(c, n.owner);
  c.i32(n.actionPriority);
  c.word(0);
  if (c.reading()) n.action = nullptr;
  for (int16_t& r : n.cellRange) c.i16(r);
  // Both counts keep their stored values while the arrays come back null, so rebuild the arrays
  // before using the counts to walk them.
  c.i16(n.parentCount);
  c.i16(n.childCount);
  nullPointer(c, n.parents);
  nullPointer(c, n.children);
  c.vec(n.sphereCentre);
  c.f32(n.sphereRadius);
  w.box = c.word(w.box);
  if (c.reading()) n.box = nullptr;
  c.floats(n.ownBox, 6);
  c.floats(n.modelBox, 6);
  c.floats(n.childrenBox, 6);
  nullPointer(c, n.spare);
  c.i32(n.lightingStamp);
  c.u32(n.moveStamp);
  nullPointer(c, n.userData);
  nullPointer(c, n.updateEntry);
  if (withPoolWord) c.u32(w.poolWord);
}

// refs works both ways: the caller fills it before writing and receives the stored words after
// reading, while the four node pointers in d are cleared.
void gclsCodeCamera(GclsCodec& c, gwCameraData& d, int32_t refs[4]) {
  for (int i = 0; i < 4; ++i) refs[i] = c.word(refs[i]);
  if (c.reading()) d.world = d.window = d.horizon = d.flatHorizon = nullptr;
  c.u32(d.flags);
  c.vec(d.position);
  c.vec(d.rotation);
  c.vec(d.worldPosition);
  c.vec(d.worldAngles);
  c.mat(d.worldMatrix);
  c.vec(d.forward);
  c.mat(d.explicitMatrix);
  c.f32(d.nearDist);
  c.f32(d.farDist);
  c.vec(d.nearPoint);
  c.vec(d.farPoint);
  c.f32(d.lodMultiplier);
  c.f32(d.lodFactor);
  c.floats(d.zoom, 2);
  c.floats(d.baseFov, 2);
  c.floats(d.fov, 2);
  c.floats(d.halfAngles, 2);
  c.i32(d.frustumStale);
  c.vec(d.apex);
  for (QVec3& v : d.farCorners) c.vec(v);
  c.i32(d.projectionStale);
  for (QVec3& v : d.planeNormals) c.vec(v);
  c.i32(d.matrixStale);
  for (QVec3& v : d.worldPlaneNormals) c.vec(v);
  c.i32(d.reserved1);
  c.floats(d.projFactors, 2);
  c.i32(d.reserved2);
  c.i32(d.fixedZone);
  // These four bytes are copied exactly as they lie in memory, without the byte ordering that i32
  // applies.
  c.raw(&d.zone, 4);
}

void gclsCodeWorld(GclsCodec& c, gwWorldData& d) {
  c.u32(d.flags);
  c.i32(d.dirtyCount);
  c.i32(d.dirtyCapacity);
  nullPointer(c, d.dirtyCells);
  c.i32(d.fogState);
  c.floats(d.fogColor, 3);
  c.f32(d.fogNear);
  c.f32(d.fogFar);
  c.f32(d.fogAltitudeHigh);
  c.f32(d.fogAltitudeLow);
  c.f32(d.fogDensity);
  c.f32(d.originX);
  c.f32(d.originZ);
  c.f32(d.width);
  c.f32(d.depth);
  c.f32(d.farX);
  c.f32(d.farZ);
  c.f32(d.boundMinX);
  c.f32(d.boundNearZ);
  c.f32(d.boundMaxX);
  c.f32(d.boundFarZ);
  c.i32(d.maxDECFeatures);
  c.i32(d.virtualPartitions);
  c.i32(d.wrapColumns);
  c.i32(d.wrapRows);
  c.i32(d.trailColumn);
  c.i32(d.trailRow);
  c.f32(d.cellWidth);
  c.f32(d.cellDepth);
  c.f32(d.halfCellWidth);
  c.f32(d.halfCellDepth);
  c.f32(d.inverseCellWidth);
  c.f32(d.inverseCellDepth);
  c.f32(d.negHalfDiagonal);
  c.f32(d.toleranceX);
  c.f32(d.toleranceZ);
  c.i32(d.columns);
  c.i32(d.rows);
  // The grid comes back null although columns and rows are restored.
  nullPointer(c, d.grid);
  c.floats(d.unused, 3);
  c.i32(d.lightCount);
  nullPointer(c, d.lightNodes);
  nullPointer(c, d.lightData);
  c.i32(d.soundCount);
  nullPointer(c, d.soundNodes);
  nullPointer(c, d.soundData);
  c.i32(d.gridNotOwned);
}

void gclsCodeCell(GclsCodec& c, gwPartitionCell& d) {
  c.u32(d.flags);
  c.i32(d.visibilityMask);
  c.f32(d.x);
  c.f32(d.z);
  c.floats(d.box, 6);
  c.vec(d.centre);
  c.f32(d.radius);
  c.u8(d.spare);
  c.u8(d.featureCount);
  c.i16(d.entryCount);
  nullPointer(c, d.entries);
  c.i32(d.clutterCount);
  nullPointer(c, d.clutter);
  c.f32(d.clutterMinY);
  c.f32(d.clutterMaxY);
  nullPointer(c, d.clutterTree);
  c.i32(d.clutterTreeSize);
}

void gclsCodeWindow(GclsCodec& c, gwWindowData& d) {
  c.i32(d.originX);
  c.i32(d.originY);
  c.i32(d.width);
  c.i32(d.height);
  for (gwClearPolygon& p : d.clear) {
    // All vertex slots are coded whatever count says, which keeps the record length fixed.
    for (QVec3& v : p.vertices) c.vec(v);
    c.u32(p.count);
  }
  c.u32(d.polygonIndex);
  c.i32(d.buffer);
  nullPointer(c, d.targetPixels);
  c.i32(d.targetWidth);
  c.i32(d.targetHeight);
  c.i32(d.targetPitch);
}

void gclsCodeDisplay(GclsCodec& c, gwDisplayData& d) {
  c.i32(d.originX);
  c.i32(d.originY);
  c.i32(d.width);
  c.i32(d.height);
  c.floats(d.clearColor, 3);
}

void gclsCodeObject3D(GclsCodec& c, gwObject3DData& d) {
  c.u32(d.flags);
  c.f32(d.opacity);
  c.floats(d.tintColor, 3);
  c.f32(d.tintFactor);
  c.vec(d.rotation);
  c.vec(d.scale);
  c.mat(d.local);
  // The cached matrix is stored beside the local one, so it returns as saved and is not recomputed
  // here.
  c.mat(d.cached);
}

void gclsCodeLOD(GclsCodec& c, gwLODData& d) {
  c.i32(d.distanceSwitch);
  c.f32(d.nearSq);
  c.f32(d.outer);
  c.f32(d.farSq);
  c.floats(d.fadeLength, 3);
  c.floats(d.fadeSwitch, 3);
  c.floats(d.fadeTarget, 3);
  c.floats(d.boundsScale, 3);
  c.f32(d.opacityFadeIn);
  c.f32(d.opacityFadeInSwitch);
  c.f32(d.opacityFadeOut);
  c.f32(d.opacityFadeOutSwitch);
  c.i32(d.uniformScale);
  c.i32(d.morph);
  c.f32(d.morphLengthSq);
}

void gclsCodeLight(GclsCodec& c, gwLightData& d) {
  c.vec(d.orientation);
  c.vec(d.position);
  c.vec(d.worldAngles);
  c.vec(d.worldPosition);
  c.floats(d.reserved1, 12);
  c.vec(d.pointPosition);
  c.floats(d.reserved2, 3);
  c.vec(d.viewPosition);
  c.vec(d.worldDirection);
  c.vec(d.viewDirection);
  c.f32(d.diffuseIntensity);
  c.f32(d.ambientIntensity);
  c.floats(d.color, 3);
  c.floats(d.ambientColor, 3);
  c.floats(d.diffuse, 3);
  c.floats(d.ambient, 3);
  c.floats(d.combined, 3);
  c.u32(d.flags);
  c.f32(d.range1);
  c.f32(d.range2);
  c.f32(d.range1Sq);
  c.f32(d.range2Sq);
  c.f32(d.inverseSpan);
  c.i32(d.worldCount);
  nullPointer(c, d.worlds);
}

void gclsCodeSound(GclsCodec& c, gwSoundData& d) {
  nullPointer(c, d.sound);
  nullPointer(c, d.voice);
  c.raw(d.name, kGwNameChars);
  if (c.reading()) d.name[kGwNameChars - 1] = '\0';
  c.u32(d.flags);
  c.vec(d.position);
  c.vec(d.worldPosition);
  // The length follows the declared array, so resizing reserved changes the stored layout.
  c.raw(d.reserved, sizeof d.reserved);
  c.i32(d.mode);
  c.floats(d.ranges, 4);
  c.i32(d.worldCount);
  nullPointer(c, d.worlds);
}

bool gclsPutBytes(FILE* file, const std::vector<uint8_t>& bytes) {
  // An empty vector succeeds without touching the file. With an element size of 1, fwrite returns
  // a byte count, so 60 of 100 bytes gives false. Output is buffered, so a true result does not
  // prove the data has reached the disk.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
