// Keyframe scripts: the recorded motion of a set of named objects, a
// translation and a rotation per frame (and optionally a per-frame velocity
// track), read from the motion archive (binary, version 4) or from loose
// ".qan" text files, and evaluated at any time with interpolation, blending,
// mirroring, resampling and a placement override.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plat_files.h"
#include "qmath.h"

class CQArchive;
struct QList;
class CQSIScript;

constexpr uint32_t kSIScriptVersion = 4;
constexpr int kSIScriptNameBytes = 67;  // 66 characters and the terminator
// Track flags of a binary object record.
constexpr uint32_t kSITrackTranslation = 8;
constexpr uint32_t kSITrackRotation = 4;
constexpr uint32_t kSITrackThird = 2;
// Frame counts beyond this are refused when read from a file.
constexpr uint32_t kSIScriptMaxFrames = 1u << 16;
// Keys of all objects together beyond this are refused likewise.
constexpr uint64_t kSIScriptMaxKeys = 1u << 20;

// The one open script archive and the script search path (the game fills and
// frees it).
extern CQArchive* qSIScriptArchive;
extern QList* qSIScriptPaths;

void qSIScriptOpenArchive(const char* path);
void qSIScriptCloseArchive();

// Qz(c) x Qy(b) x Qx(a), normalised.
void qSIQuatFromAngles(float a, float b, float c, QQuat* out);

class CQSIScriptObject {
 public:
  // Own arrays of frames + 1 keys (translations zero, rotations identity).
  CQSIScriptObject(CQSIScript* script, uint32_t frames, bool third);
  // Shares the other's arrays and name without owning them.
  CQSIScriptObject(CQSIScript* script, const CQSIScriptObject& other);
  ~CQSIScriptObject();
  CQSIScriptObject(const CQSIScriptObject&) = delete;
  CQSIScriptObject& operator=(const CQSIScriptObject&) = delete;

  void GetTranslation(float t, QVec3* out);
  void GetRotation(float t, QQuat* out);
  void GetDelta(float t, QVec3* out);
  void GetTranslationBlend(float t, CQSIScriptObject* other, float weight, QVec3* out);
  void GetDeltaBlend(float t, CQSIScriptObject* other, float weight, QVec3* out);
  void GetRotationBlend(float t, CQSIScriptObject* other, float weight, QQuat* out);

  void Mirror(uint32_t n);
  void SetOverride(const QMatrix* matrix, bool multiply);
  bool Resample(uint32_t n);
  bool Rotate(uint32_t n);
  bool BuildDeltas();
  void ReleaseThird();

  QVec3* translation = nullptr;
  QVec3* third = nullptr;  // none, or frames + 1 vectors
  QQuat* rotation = nullptr;
  uint32_t overrideOn = 0;
  QMatrix overrideMatrix{};
  uint8_t used = 0;
  uint8_t owns = 1;
  std::string name;
  CQSIScript* script;

 private:
  void Interpolate(const CQSIScript* at, const QVec3* keys, QVec3* out) const;
  void Slerp(const CQSIScript* at, const QQuat* keys, QQuat* out) const;
  void ApplyOverride(QVec3* v) const;
  void FreeArrays();
};

class CQSIScript {
 public:
  CQSIScript();
  explicit CQSIScript(const char* name);
  CQSIScript(const CQSIScript& other);
  CQSIScript& operator=(const CQSIScript&) = delete;
  virtual ~CQSIScript();

  // 1, or 0 when the file could not be written in full.
  virtual int Write(PlatFile file);
  // False for another version, counts the file cannot hold, or a short file.
  virtual bool Read(PlatFile file);
  virtual void SetSpeed(float speed);

  bool Load(const char* name);
  bool LoadText(const char* path);
  // The text form from memory (what LoadText reads from its file).
  bool ParseText(const char* text, size_t length);

  CQSIScriptObject* FindObject(const char* name, bool exact);
  uint32_t FreeUnusedObjects();
  bool SetFrameCount(uint32_t n);
  void SetLoopTime(float t);
  void SetFrameRate(float rate);
  bool RotateFrames(uint32_t n);
  bool BuildDeltas(CQSIScriptObject* object);
  bool ReleaseObject(CQSIScriptObject* object);
  void SetTime(float t, bool force);
  void SetTimeUnlooped(float t, bool force);
  // The time update that matches the looping switch.
  void Update(float t);

  float speed = 1.0f;
  float valueA = 1.0f;
  float valueB = -1.0f;
  uint8_t loaded = 0;
  char name[kSIScriptNameBytes] = {};
  float loopTime = 0.0f;
  float inverseLoopTime = 0.0f;
  float frameDuration = 0.0f;
  float frameRate = 0.0f;
  uint32_t frameCount = 0;
  uint32_t objectCount = 0;
  CQSIScriptObject** objects = nullptr;
  uint32_t looping = 1;
  float lastTime = 0.0f;
  float phase = 0.0f;
  float fraction = 0.0f;
  int32_t lowerKey = 0;
  int32_t upperKey = 1;

 private:
  void FreeObjects();
  void SetName(const char* text);
  // The cache test, the scaled time and the phase shared by both updates;
  // false when the keys are already placed.
  bool BeginTimeUpdate(float t, bool force, float* scaled);
  bool hasLastTime_ = false;
};

// Exchanges the objects of two slots; each slot keeps its name.
bool qSISwapObjects(CQSIScriptObject** a, CQSIScriptObject** b);
