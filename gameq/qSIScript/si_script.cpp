// Keyframe scripts: loading (archive, search path, loose text), the time
// cache, interpolation and the editing operations.
#include "si_script.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qerr.h"
#include "qutl_path.h"
#include "qutl_qar.h"

// Loads keyframe scripts, samples them at a given time, edits them and writes them out. A script
// owns a list of objects whose tracks hold one key more than there are frames; the extra key
// repeats the first so that a loop closes. The object getters first update the script's clock,
// which stores two key indices and a fraction shared by all its objects, and then interpolate
// their own keys. Loading tries the binary form in the open archive, then text from the search
// paths, then the name itself as a text file. Copied scripts share the key arrays of their source,
// which has to outlive them.
CQArchive* qSIScriptArchive = nullptr;
QList* qSIScriptPaths = nullptr;

void qSIScriptCloseArchive() {
  if (!qSIScriptArchive) return;
  qSIScriptArchive->Close();
  delete qSIScriptArchive;
  qSIScriptArchive = nullptr;
}

// Closes the archive in use first, even if the new one then fails to open. After a failure the
// pointer is null, and loading goes straight to text files.
void qSIScriptOpenArchive(const char* path) {
  qSIScriptCloseArchive();
  qSIScriptArchive = new CQArchive();
  if (!qSIScriptArchive->Open(path)) {
    delete qSIScriptArchive;
    qSIScriptArchive = nullptr;
  }
}

// Angles are in radians and enter as halves: a = pi/2 alone gives w = x = 0.7071. The product is z
// by y, then by x; changing that order changes the resulting rotation. Normalizing removes the
// rounding error of the two products.
void qSIQuatFromAngles(float a, float b, float c, QQuat* out) {
  const QQuat qx{std::cos(a * 0.5f), std::sin(a * 0.5f), 0, 0};
  const QQuat qy{std::cos(b * 0.5f), 0, std::sin(b * 0.5f), 0};
  const QQuat qz{std::cos(c * 0.5f), 0, 0, std::sin(c * 0.5f)};
  QQuat zy, zyx;
  qQuatMultiply(&qz, &qy, &zy);
  qQuatMultiply(&zy, &qx, &zyx);
  qQuatNormalize(&zyx, out);
}

bool qSISwapObjects(CQSIScriptObject** a, CQSIScriptObject** b) {
  CQSIScriptObject* t = *a;
  *a = *b;
  *b = t;
  // Swaps the names back, so each slot keeps its name while the keys change places. With an empty
  // slot on either side, the name moves along with its object.
  if (*a && *b) std::swap((*a)->name, (*b)->name);
  return true;
}

namespace {

constexpr QQuat kIdentityQuat{1, 0, 0, 0};

void identity(QMatrix* m) {
  *m = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
}

QVec3 lerp(const QVec3& a, const QVec3& b, float f) {
  return QVec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

void scale(QVec3* v, float s) {
  v->x *= s;
  v->y *= s;
  v->z *= s;
}

// ---- little-endian file access, bounded by what the file still holds ----

struct In {
  PlatFile file;
  // Bytes that may still be read, counted from the starting position to the end of the file.
  int64_t left;
  bool ok = true;
  // A failure is sticky: once ok is false no further read is tried, so callers can read several
  // values and test ok once.
  bool bytes(void* p, uint32_t n) {
    uint32_t got = 0;
    if (!ok || static_cast<int64_t>(n) > left || !platFileRead(file, p, n, &got) || got != n) return ok = false;
    left -= n;
    return true;
  }
  // After an earlier failure the buffer stays zero and the result is 0.
  uint32_t u32() {
    uint8_t b[4] = {};
    bytes(b, 4);
    return qUtlGetLE32(b);
  }
  float f32() {
    const uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // A block of count little-endian floats.
  bool floats(std::vector<float>* out, uint32_t count) {
    // The buffer is allocated before the bound is checked, so the caller has to compare large
    // counts with what is left first.
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
    if (!bytes(raw.data(), static_cast<uint32_t>(raw.size()))) return false;
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = qUtlGetLE32(&raw[static_cast<size_t>(i) * 4]);
      std::memcpy(&(*out)[i], &v, 4);
    }
    return true;
  }
  // Leaves the output as it was if the block cannot be read in full.
  void vectors(QVec3* out, uint32_t n) {
    std::vector<float> f;
    if (floats(&f, n * 3))
      for (uint32_t i = 0; i < n; ++i) out[i] = QVec3{f[i * 3], f[i * 3 + 1], f[i * 3 + 2]};
  }
  void quaternions(QQuat* out, uint32_t n) {  // w first
    std::vector<float> f;
    if (floats(&f, n * 4))
      for (uint32_t i = 0; i < n; ++i) out[i] = QQuat{f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
  }
};

struct Out {
  std::vector<uint8_t> data;  // the whole script, written at once
  void u32(uint32_t v) {
    uint8_t b[4];
    qUtlPutLE32(b, v);
    data.insert(data.end(), b, b + 4);
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  // A length and then the characters, without a terminator: a name of 3 letters takes 7 bytes.
  void text(const std::string& t) {
    u32(static_cast<uint32_t>(t.size()));
    data.insert(data.end(), t.begin(), t.end());
  }
};

}  // namespace

// ---- objects --------------------------------------------------------------

CQSIScriptObject::CQSIScriptObject(CQSIScript* owner, uint32_t frames, bool withThird) : script(owner) {
  identity(&overrideMatrix);
  // One key more than frames, for the closing key. Positions start at zero, but rotations need the
  // identity below, since an all-zero quaternion is no rotation.
  translation = new QVec3[frames + 1]();
  rotation = new QQuat[frames + 1];
  for (uint32_t i = 0; i <= frames; ++i) rotation[i] = kIdentityQuat;
  if (withThird) third = new QVec3[frames + 1]();
}

// Takes over the pointers without copying the keys. With owns at 0 this object does not free them,
// so the source object must live longer. The override is not taken over.
CQSIScriptObject::CQSIScriptObject(CQSIScript* owner, const CQSIScriptObject& other)
    : translation(other.translation), third(other.third), rotation(other.rotation), owns(0), name(other.name),
      script(owner) {
  identity(&overrideMatrix);
}

CQSIScriptObject::~CQSIScriptObject() { FreeArrays(); }

// Shared arrays are just let go. The pointers are cleared in both cases, so a second call does
// nothing.
void CQSIScriptObject::FreeArrays() {
  if (owns) {
    delete[] translation;
    delete[] third;
    delete[] rotation;
  }
  translation = third = nullptr;
  rotation = nullptr;
}

// Blends read the other object at this script's key indices; an object of
// a shorter script is held at its own last key.
void CQSIScriptObject::Interpolate(const CQSIScript* at, const QVec3* keys, QVec3* out) const {
  const int32_t last = static_cast<int32_t>(script->frameCount);
  // With 10 frames here and the other script between keys 20 and 21, both indices become 10, the
  // closing key, and the fraction has no effect.
  const int32_t lo = at->lowerKey < last ? at->lowerKey : last;
  const int32_t hi = at->upperKey < last ? at->upperKey : last;
  *out = lerp(keys[lo], keys[hi], at->fraction);
}

void CQSIScriptObject::Slerp(const CQSIScript* at, const QQuat* keys, QQuat* out) const {
  const int32_t last = static_cast<int32_t>(script->frameCount);
  const int32_t lo = at->lowerKey < last ? at->lowerKey : last;
  const int32_t hi = at->upperKey < last ? at->upperKey : last;
  qQuatSlerp(&keys[lo], &keys[hi], at->fraction, out);
}

// Treats the position as a row vector: three rows of rotation and scale, then the offset in m[9]
// to m[11]. The copy is needed because x is overwritten while y and z still depend on it.
void CQSIScriptObject::ApplyOverride(QVec3* v) const {
  const float* m = overrideMatrix.m;
  const QVec3 p = *v;
  v->x = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9];
  v->y = p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10];
  v->z = p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11];
}

// The update is cached by time, so asking several objects of a script for the same t places the
// keys once.
void CQSIScriptObject::GetTranslation(float t, QVec3* out) {
  script->Update(t);
  Interpolate(script, translation, out);
  if (overrideOn) ApplyOverride(out);
}

void CQSIScriptObject::GetRotation(float t, QQuat* out) {
  script->Update(t);
  Slerp(script, rotation, out);
}

void CQSIScriptObject::GetDelta(float t, QVec3* out) {
  if (!third) {
    *out = QVec3{0, 0, 0};
    return;
  }
  script->Update(t);
  Interpolate(script, third, out);
  if (overrideOn) ApplyOverride(out);
  // Time runs through the keys at the script's speed, so the rate of change grows with it: at
  // speed 2 the delta doubles.
  scale(out, script->speed);
}

// Just this script's clock is moved; the other object is read at the same key indices, whatever
// its own script's time is. A weight of 0 gives this object and 1 the other. The override matrices
// are not applied.
void CQSIScriptObject::GetTranslationBlend(float t, CQSIScriptObject* other, float weight, QVec3* out) {
  script->Update(t);
  QVec3 a, b;
  Interpolate(script, translation, &a);
  other->Interpolate(script, other->translation, &b);
  *out = lerp(a, b, weight);
}

// An object without the third track counts as zero. The result is scaled by this script's speed,
// not the other's.
void CQSIScriptObject::GetDeltaBlend(float t, CQSIScriptObject* other, float weight, QVec3* out) {
  script->Update(t);
  QVec3 a{0, 0, 0}, b{0, 0, 0};
  if (third) Interpolate(script, third, &a);
  if (other->third) other->Interpolate(script, other->third, &b);
  *out = lerp(a, b, weight);
  scale(out, script->speed);
}

void CQSIScriptObject::GetRotationBlend(float t, CQSIScriptObject* other, float weight, QQuat* out) {
  script->Update(t);
  QQuat a, b;
  Slerp(script, rotation, &a);
  other->Slerp(script, other->rotation, &b);
  qQuatSlerp(&a, &b, weight, out);
}

// The range includes key n, so n at or above the frame count covers the closing key as well. Keys
// are changed in place, so objects sharing the arrays are mirrored with them.
void CQSIScriptObject::Mirror(uint32_t n) {
  if (n > script->frameCount) n = script->frameCount;
  for (uint32_t i = 0; i <= n; ++i) {
    translation[i].x = -translation[i].x;
    QVec3 e;
    qQuatToEuler(&rotation[i], &e);
    qQuatFromEuler(-e.y, e.x, -e.z, &rotation[i]);
  }
}

// A null matrix switches the override off but keeps its values, so a later call with multiply set
// still builds on them.
void CQSIScriptObject::SetOverride(const QMatrix* matrix, bool multiply) {
  if (!matrix) {
    overrideOn = 0;
    return;
  }
  overrideOn = 1;
  if (!multiply) {
    overrideMatrix = *matrix;
    return;
  }
  const float* c = overrideMatrix.m;
  const float* g = matrix->m;
  QMatrix n;
  // The new matrix is applied first and the earlier one after it. The offset row passes through
  // the old matrix too and then adds the old offset. The product goes to a temporary because each
  // element needs the old values.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      n.m[r * 3 + k] = g[r * 3] * c[k] + g[r * 3 + 1] * c[3 + k] + g[r * 3 + 2] * c[6 + k] + (r == 3 ? c[9 + k] : 0.0f);
  overrideMatrix = n;
}

// Samples the old keys at n even times, so the script must still have its old frame count here,
// and the caller has to set the new one afterwards. Speed and override matrix are reset first, or
// they would be baked into the new keys.
bool CQSIScriptObject::Resample(uint32_t n) {
  if (n == 0 || n == script->frameCount || script->frameCount == 0) return true;
  script->speed = 1.0f;
  identity(&overrideMatrix);
  QVec3* nt = new QVec3[n + 1];
  QQuat* nr = new QQuat[n + 1];
  QVec3* nd = third ? new QVec3[n + 1] : nullptr;
  // A loop of 2 seconds with 4 new frames is sampled at 0, 0.5, 1 and 1.5; the closing key is then
  // copied from key 0.
  const float step = script->loopTime / static_cast<float>(n);
  float t = 0.0f;
  for (uint32_t i = 0; i < n; ++i, t += step) {
    GetTranslation(t, &nt[i]);
    GetRotation(t, &nr[i]);
    if (nd) GetDelta(t, &nd[i]);
  }
  nt[n] = nt[0];
  nr[n] = nr[0];
  if (nd) nd[n] = nd[0];
  // Must come before owns is set: the old flag decides whether the old arrays are deleted, while
  // the new ones belong to this object.
  FreeArrays();
  owns = 1;
  translation = nt;
  rotation = nr;
  third = nd;
  return true;
}

namespace {
template <typename T>
void rotateKeys(T* keys, uint32_t frames, uint32_t n) {
  // The closing key is left out of the rotation and made again from the new key 0. With 4 frames
  // and n = 1, keys 0 1 2 3 become 1 2 3 0 and the closing key holds the old key 1.
  std::vector<T> old(keys, keys + frames);
  for (uint32_t i = 0; i < frames; ++i) keys[i] = old[(i + n) % frames];
  keys[frames] = keys[0];
}
}  // namespace

bool CQSIScriptObject::Rotate(uint32_t n) {
  const uint32_t frames = script->frameCount;
  if (frames == 0 || n % frames == 0) return true;
  rotateKeys(translation, frames, n % frames);
  rotateKeys(rotation, frames, n % frames);
  if (third) rotateKeys(third, frames, n % frames);
  return true;
}

// Each delta is the step from the previous key times the frame rate, so it is in units per second:
// a move of 1 between keys at 30 frames a second gives 30. An existing track is kept as it is.
bool CQSIScriptObject::BuildDeltas() {
  if (third) return true;
  const uint32_t frames = script->frameCount;
  third = new QVec3[frames + 1]();
  if (frames < 2) return true;  // no neighbouring keys to difference
  const float rate = script->frameRate;
  auto diff = [&](const QVec3& a, const QVec3& b) {
    return QVec3{(a.x - b.x) * rate, (a.y - b.y) * rate, (a.z - b.z) * rate};
  };
  third[0] = diff(translation[0], QVec3{0, 0, 0});
  for (uint32_t i = 1; i < frames; ++i) third[i] = diff(translation[i], translation[i - 1]);
  // Key 0 has no key before it to difference, so it gets the mean of its neighbours around the
  // loop, keys 1 and frames - 1.
  third[0] = lerp(third[1], third[frames - 1], 0.5f);
  third[frames] = third[0];
  return true;
}

// After this the object reports a zero delta until the track is built again.
void CQSIScriptObject::ReleaseThird() {
  if (owns) delete[] third;
  third = nullptr;
}

// ---- scripts ----------------------------------------------------------------

CQSIScript::CQSIScript() : loaded(1) {}

CQSIScript::CQSIScript(const char* scriptName) {
  if (Load(scriptName)) {
    // Load has set loaded by now, without which the loop time could not be changed. The rate
    // replaces a loop time read from a binary script: 45 frames give 1.5 seconds.
    SetFrameRate(30.0f);
  } else {
    char text[128];
    std::snprintf(text, sizeof text, "Script (%s) not loaded", scriptName ? scriptName : "");
    qTrace(0, __FILE__, __LINE__, text);
  }
}

// Makes new objects that point at the source's key arrays, so that script must outlive this one.
// Empty slots stay empty, which keeps the object indices equal. The loop time goes through its
// setter to derive the other timing values.
CQSIScript::CQSIScript(const CQSIScript& other)
    : speed(other.speed), valueA(other.valueA), valueB(other.valueB), loaded(1), loopTime(other.loopTime),
      frameCount(other.frameCount) {
  std::memcpy(name, other.name, sizeof name);
  SetLoopTime(other.loopTime);
  objectCount = other.objectCount;
  objects = new CQSIScriptObject*[objectCount]();
  for (uint32_t i = 0; i < objectCount; ++i)
    if (other.objects[i]) objects[i] = new CQSIScriptObject(this, *other.objects[i]);
}

CQSIScript::~CQSIScript() { FreeObjects(); }

void CQSIScript::FreeObjects() {
  for (uint32_t i = 0; i < objectCount; ++i) delete objects[i];
  delete[] objects;
  objects = nullptr;
  objectCount = 0;
}

void CQSIScript::SetName(const char* text) {
  // The field holds 66 characters: longer names are cut.
  std::snprintf(name, sizeof name, "%s", text ? text : "");
}

void CQSIScript::SetSpeed(float s) { speed = s; }

void CQSIScript::SetLoopTime(float t) {
  if (!loaded) return;
  // Written as a negated comparison so that a NaN is refused too. The earlier timing then stays in
  // force.
  if (!(t > 0.0f) || frameCount == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "CQSIScript::SetLoopTime( t=%.2f )", t);
    qTrace(0, __FILE__, __LINE__, text);
    return;
  }
  loopTime = t;
  inverseLoopTime = 1.0f / t;
  // With 60 frames and t = 2 a frame lasts 1/30 second and the rate is 30.
  frameDuration = t / static_cast<float>(frameCount);
  frameRate = static_cast<float>(frameCount) / t;
  // Drops the cached time, so the next update places the keys anew even for the same t.
  hasLastTime_ = false;
}

void CQSIScript::SetFrameRate(float rate) {
  if (rate > 0.0f) SetLoopTime(static_cast<float>(frameCount) / rate);
}

bool CQSIScript::SetFrameCount(uint32_t n) {
  if (n == frameCount) return true;
  if (n == 0 || n > kSIScriptMaxFrames) return false;
  for (uint32_t i = 0; i < objectCount; ++i)
    if (objects[i]) objects[i]->Resample(n);
  // Set after the loop, because each object reads its old keys by the old count. The loop time
  // stays, so it is the frame rate that changes.
  frameCount = n;
  SetLoopTime(loopTime);
  return true;
}

bool CQSIScript::RotateFrames(uint32_t n) {
  if (n == 0) return true;
  for (uint32_t i = 0; i < objectCount; ++i)
    if (objects[i]) objects[i]->Rotate(n);
  return true;
}

bool CQSIScript::BuildDeltas(CQSIScriptObject* object) { return object ? object->BuildDeltas() : false; }

// Gives up the object's third track; the object itself stays in its slot.
bool CQSIScript::ReleaseObject(CQSIScriptObject* object) {
  if (!object) return false;
  object->ReleaseThird();
  return true;
}

// Case is ignored. Without exact, the name has to begin with the wanted text, so "arm" finds
// "Arm_left", and the first match in slot order wins.
CQSIScriptObject* CQSIScript::FindObject(const char* wanted, bool exact) {
  if (!wanted) return nullptr;
  const size_t n = std::strlen(wanted);
  for (uint32_t i = 0; i < objectCount; ++i) {
    CQSIScriptObject* o = objects[i];
    if (!o) continue;
    const bool match =
        exact ? strcasecmp(o->name.c_str(), wanted) == 0 : strncasecmp(o->name.c_str(), wanted, n) == 0;
    if (match) {
      // This mark is what keeps the object when unused ones are freed, so all lookups should come
      // before that call.
      o->used = 1;
      return o;
    }
  }
  return nullptr;
}

// Freed slots become null and are not closed up, so indices stay valid but loops must test for
// null. The result is the number of slots, not of objects left.
uint32_t CQSIScript::FreeUnusedObjects() {
  for (uint32_t i = 0; i < objectCount; ++i)
    if (objects[i] && !objects[i]->used) {
      delete objects[i];
      objects[i] = nullptr;
    }
  return objectCount;
}

// ---- time -----------------------------------------------------------------

namespace {
// Key indices and fraction of a position along the keys, held inside the
// frames + 1 keys whatever rounding gives.
void placeKeys(float position, uint32_t frames, int32_t* lower, int32_t* upper, float* fraction) {
  // Position 3.25 gives keys 3 and 4 with fraction 0.25; exactly 3 gives key 3 twice with fraction
  // 0.
  const float lo = std::floor(position);
  const float hi = std::ceil(position);
  const int32_t last = static_cast<int32_t>(frames);
  *lower = lo < 0 ? 0 : (lo > static_cast<float>(last) ? last : static_cast<int32_t>(lo));
  *upper = hi < 0 ? 0 : (hi > static_cast<float>(last) ? last : static_cast<int32_t>(hi));
  *fraction = position - lo;
}
}  // namespace

// Returns true when the caller still has to place the keys. False means that the time is
// unchanged, or that the script was put at its first key because the time is zero or not finite,
// or there are no frames or no loop time.
bool CQSIScript::BeginTimeUpdate(float t, bool force, float* scaled) {
  if (hasLastTime_ && t == lastTime && !force) return false;
  hasLastTime_ = true;
  lastTime = t;
  *scaled = t * speed;
  if (*scaled == 0.0f || frameCount == 0 || !(loopTime > 0.0f) || !std::isfinite(*scaled)) {
    phase = 0.0f;
    fraction = 0.0f;
    lowerKey = 0;
    upperKey = frameCount > 0 ? 1 : 0;
    return false;
  }
  const float q = *scaled / loopTime;
  // The position within the loop from 0 up to 1, also for negative times: with a loop of 2
  // seconds, 5 gives 0.5 and -0.5 gives 0.75.
  phase = q - std::floor(q);
  if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f;  // beyond float precision
  return true;
}

void CQSIScript::SetTime(float t, bool force) {
  float s;
  if (!BeginTimeUpdate(t, force, &s)) return;
  placeKeys(phase * static_cast<float>(frameCount), frameCount, &lowerKey, &upperKey, &fraction);
}

void CQSIScript::SetTimeUnlooped(float t, bool force) {
  float s;
  if (!BeginTimeUpdate(t, force, &s)) return;
  // The exact end would wrap to phase 0 and show the first key, so it is held at the last frame's
  // key instead.
  if (s == loopTime) {
    phase = 1.0f;
    fraction = 0.0f;
    lowerKey = static_cast<int32_t>(frameCount) - 1;
    upperKey = static_cast<int32_t>(frameCount);
    return;
  }
  // Spans one key interval less than the looped form, so the motion does not run on into the
  // closing key: with 11 frames, phase 0.5 is position 5.
  placeKeys(phase * static_cast<float>(frameCount - 1), frameCount, &lowerKey, &upperKey, &fraction);
}

void CQSIScript::Update(float t) {
  if (looping)
    SetTime(t, false);
  else
    SetTimeUnlooped(t, false);
}

// ---- binary form ------------------------------------------------------------

int CQSIScript::Write(PlatFile file) {
  // The order of the values here must match the reader: version, loop time, frames, objects,
  // valueB, valueA, then the object records.
  Out out;
  out.u32(kSIScriptVersion);
  out.f32(loopTime);
  out.u32(frameCount);
  out.u32(objectCount);
  out.f32(valueB);
  out.f32(valueA);
  const uint32_t keys = frameCount + 1;
  for (uint32_t i = 0; i < objectCount; ++i) {
    const CQSIScriptObject* o = objects[i];
    if (!o) {  // a freed slot is written as an empty record
      out.u32(0);
      out.u32(0);
      continue;
    }
    out.text(o->name);
    const uint32_t flags = (o->translation ? kSITrackTranslation : 0) | (o->rotation ? kSITrackRotation : 0) |
                           (o->third ? kSITrackThird : 0);
    out.u32(flags);
    // Translation comes before the third track and rotation last, with the closing key included in
    // each.
    for (const QVec3* track : {o->translation, o->third})
      if (track)
        for (uint32_t k = 0; k < keys; ++k) {
          out.f32(track[k].x);
          out.f32(track[k].y);
          out.f32(track[k].z);
        }
    if (o->rotation)
      for (uint32_t k = 0; k < keys; ++k) {
        out.f32(o->rotation[k].w);
        out.f32(o->rotation[k].x);
        out.f32(o->rotation[k].y);
        out.f32(o->rotation[k].z);
      }
  }
  uint32_t put = 0;
  const uint32_t n = static_cast<uint32_t>(out.data.size());
  // Succeeds only if the file took the whole buffer; a short write counts as failure.
  return platFileWrite(file, out.data.data(), n, &put) && put == n ? 1 : 0;
}

// Starts at the file's current position, so a script may lie inside a larger file. The present
// content survives a bad header, but a failure in the object records leaves the script empty.
bool CQSIScript::Read(PlatFile file) {
  const int64_t pos = platFileSeek(file, 0, PlatSeek::Current);
  const int64_t size = platFileSize(file);
  if (pos < 0 || size < pos) return false;
  In in{file, size - pos};
  if (in.u32() != kSIScriptVersion || !in.ok) return false;
  const float time = in.f32();
  const uint32_t frames = in.u32();
  const uint32_t count = in.u32();
  // Every object record takes at least its name length and flags; the
  // counts are held to what the rest of the file can hold.
  if (!in.ok || frames == 0 || frames > kSIScriptMaxFrames || static_cast<int64_t>(count) * 8 > in.left - 8 ||
      static_cast<uint64_t>(count) * (frames + 1) > kSIScriptMaxKeys)
    return false;
  FreeObjects();
  loopTime = time;
  frameCount = frames;
  SetLoopTime(time);
  valueB = in.f32();
  valueA = in.f32();
  objects = new CQSIScriptObject*[count]();
  objectCount = count;
  const uint32_t keys = frames + 1;
  for (uint32_t i = 0; i < count && in.ok; ++i) {
    // Starts with default keys, so a track that the flags leave out stays at zero or at the
    // identity.
    CQSIScriptObject* o = new CQSIScriptObject(this, frames, false);
    objects[i] = o;
    char* text = nullptr;
    if (qUtlReadString(file, &text) < 0) {
      in.ok = false;
      break;
    }
    // The string was read past the bounded reader, so its length field and characters are taken
    // off by hand: 9 bytes for a name of 5 letters.
    in.left -= 4 + static_cast<int64_t>(std::strlen(text));
    o->name = text;
    std::free(text);
    const uint32_t flags = in.u32();
    // Bytes per key: with all three tracks it is 40, so 30 frames need 31 x 40 = 1240. Checking
    // this first keeps the track reads from allocating more than the file can fill.
    const int64_t need = ((flags & kSITrackTranslation) ? 12 : 0) + ((flags & kSITrackThird) ? 12 : 0) +
                         ((flags & kSITrackRotation) ? 16 : 0);
    if (need * keys > in.left) in.ok = false;
    if (!in.ok) break;
    if (flags & kSITrackTranslation) in.vectors(o->translation, keys);
    if (flags & kSITrackThird) {
      o->third = new QVec3[keys]();
      in.vectors(o->third, keys);
    }
    if (flags & kSITrackRotation) in.quaternions(o->rotation, keys);
  }
  if (!in.ok) {
    FreeObjects();
    frameCount = 0;
    return false;
  }
  return true;
}

// ---- text form --------------------------------------------------------------

namespace {

// A cursor over the words of a text script. Taking the next word requires that one is left;
// reading a number does not, and gives 0 at the end of the list.
struct Words {
  std::vector<std::string> list;
  size_t at = 0;
  bool more() const { return at < list.size(); }
  const std::string& next() { return list[at++]; }
  float number() { return more() ? std::strtof(next().c_str(), nullptr) : 0.0f; }
};

// Tests for a prefix and minds the case, so a keyword with characters attached is still
// recognised.
bool begins(const std::string& word, const char* key) { return word.compare(0, std::strlen(key), key) == 0; }

}  // namespace

bool CQSIScript::ParseText(const char* text, size_t length) {
  // Splits the text at white space and zero bytes, counts frames and objects to size the arrays,
  // and then walks the words again to fill the keys.
  Words words;
  size_t i = 0;
  while (i < length) {
    while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < length && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '\0') ++i;
    if (i > start) words.list.emplace_back(text + start, i - start);
    // Neither inner loop moves past a zero byte, so without this step the outer loop would not
    // end.
    if (i < length && text[i] == '\0') ++i;
  }
  // First pass: frames, and the objects of the first frame.
  uint32_t frames = 0, count = 0;
  for (const std::string& w : words.list) {
    if (begins(w, "Frame")) {
      if (++frames > kSIScriptMaxFrames) return false;
    } else if (begins(w, "Object") && frames == 1) {
      ++count;
    }
  }
  if (frames == 0 || static_cast<uint64_t>(count) * (frames + 1) > kSIScriptMaxKeys) return false;
  FreeObjects();
  frameCount = frames;
  // Must come before the rate is set, because the loop time cannot be changed while loaded is 0.
  loaded = 1;
  SetFrameRate(30.0f);
  objects = new CQSIScriptObject*[count]();
  objectCount = count;
  for (uint32_t k = 0; k < count; ++k) objects[k] = new CQSIScriptObject(this, frames, false);

  // Second pass: the keys.
  int64_t frame = -1, object = -1;
  bool ok = true;
  while (words.more() && ok) {
    const std::string& w = words.next();
    if (begins(w, "Frame")) {
      ++frame;
      object = -1;
      // Drops the word after the frame keyword, so it cannot be taken for a keyword itself.
      if (words.more()) words.next();
      continue;
    }
    if (!begins(w, "Object") || frame < 0) continue;
    // A later frame may not list more objects than the first one, which set the array size. With
    // fewer, the remaining objects keep their default keys there.
    if (++object >= static_cast<int64_t>(count) || frame >= static_cast<int64_t>(frames)) {
      ok = false;
      break;
    }
    CQSIScriptObject* o = objects[object];
    const std::string objectName = words.more() ? words.next() : std::string();
    // Names come from the first frame. In later frames objects are matched by their order, and the
    // name is read but not compared.
    if (frame == 0) o->name = objectName;
    bool scaling = false, rotation = false, translation = false;
    // The three parts may come in any order, and unknown words between them are skipped. All three
    // are expected, since they are what ends the loop.
    while (words.more() && !(scaling && rotation && translation)) {
      const std::string& k = words.next();
      if (begins(k, "Scaling")) {
        // Scaling is read to get past its three numbers and is not kept.
        words.number();
        words.number();
        words.number();
        scaling = true;
      } else if (begins(k, "Rotation")) {
        // Separate declarations are evaluated left to right; calls placed directly in an argument
        // list would have no fixed order and could mix up the angles.
        const float a = words.number(), b = words.number(), c = words.number();
        qSIQuatFromAngles(a, b, c, &o->rotation[frame]);
        rotation = true;
      } else if (begins(k, "Translation")) {
        const float x = words.number(), y = words.number(), z = words.number();
        o->translation[frame] = QVec3{x, y, z};
        translation = true;
      }
    }
  }
  if (!ok) {
    FreeObjects();
    frameCount = 0;
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    // Closes the loop: with 3 frames the text fills keys 0 to 2, and key 3 repeats key 0.
    objects[k]->translation[frames] = objects[k]->translation[0];
    objects[k]->rotation[frames] = objects[k]->rotation[0];
  }
  return true;
}

bool CQSIScript::LoadText(const char* path) {
  FILE* f = path ? platFOpen(path, "rb") : nullptr;
  if (!f) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return ParseText(text.data(), text.size());
}

// The first source that works ends the search. The script's name is the base name, set even if
// loading then fails.
bool CQSIScript::Load(const char* scriptName) {
  if (!scriptName) return false;
  char base[kPlatMaxName];
  platPathSplit(scriptName, nullptr, nullptr, base, nullptr);
  SetName(base);
  bool ok = false;
  if (qSIScriptArchive) {
    const int index = qSIScriptArchive->FindEntry(scriptName);
    int32_t size = 0;
    const PlatFile f = index >= 0 ? qSIScriptArchive->SeekEntry(index, &size) : kPlatFileInvalid;
    if (f != kPlatFileInvalid) ok = Read(f);
  }
  if (!ok) {
    char file[kPlatMaxName + 8];
    // The search uses just the base name, so folders in the script name play no part here: base
    // "walk" looks for "walk.qan".
    std::snprintf(file, sizeof file, "%s.qan", base);
    const char* found = qUtlPathListFind(qSIScriptPaths, file);
    if (found) ok = LoadText(found);
  }
  if (!ok) ok = LoadText(scriptName);
  // Also clears the flag after a failed reload, and from then on the loop time cannot be changed.
  loaded = ok ? 1 : 0;
  return ok;
}
