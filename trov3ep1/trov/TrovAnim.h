// A Trov's motions: keyframe scripts of its legs, hip, torso, arms and hands.
// Looping body motions (the gaits) play matched to ground speed, a blend
// mixes two gaits without jumps, and one-shot motions (falls, get-ups,
// collapses) run once forward or backward.
//
// The script's playback rate (speed), rate factor (valueA) and stride
// (valueB) are the motion's; the position of a motion is current time x rate.
#pragma once

#include <cstdint>

#include "qmath.h"
#include "si_script.h"

class CQTrovMotion : public CQSIScript {
 public:
  CQTrovMotion() = default;
  explicit CQTrovMotion(const char* scriptName) : CQSIScript(scriptName) {}
  CQTrovMotion(const CQTrovMotion& other);

  // rate := v x rate factor, keeping the position when the rate is not 0.
  void SetSpeed(float v) override;
  virtual void SetTime(float t);
  using CQSIScript::SetTime;  // the script's key placement at a time
  virtual void Advance(float dt);
  virtual void SetBlend(float w);

  // Puts this motion at the phase the other stands at.
  void MatchPhase(const CQTrovMotion& other);
  // rate factor := V x loop time / stride when the stride is above 1, else 1.
  void SetNominalSpeed(float v);

  float Rate() const { return speed; }
  float RateFactor() const { return valueA; }
  float Stride() const { return valueB; }

  float currentTime = 0.0f;
  float nominalSpeed = 0.0f;
};

class CQTrovBodyMotion : public CQTrovMotion {
 public:
  // Loads the script and finds its objects (not yet checked or prepared).
  explicit CQTrovBodyMotion(const char* scriptName);
  CQTrovBodyMotion(const CQTrovBodyMotion& other);

  virtual void SetHipOverride(const QMatrix* matrix);
  virtual void SetFootOverride(int foot, const QMatrix* matrix);
  virtual void GetHipDelta(QVec3* out);
  virtual void GetFoot(int foot, QVec3* position, QQuat* rotation);
  virtual bool GetArm(int arm, QVec3* position, QQuat* rotation);
  virtual bool GetHand(int hand, QVec3* position, QQuat* rotation);
  virtual void GetHip(QVec3* position, QQuat* rotation);
  virtual void GetTorso(QVec3* position, QQuat* rotation);
  virtual void GetTorsoRotation(QQuat* rotation);
  virtual bool GetToeRotation(int foot, int toe, QQuat* rotation);
  virtual void Mirror(float speed, uint32_t frames);
  virtual void SetTimeToMarker(int marker);
  virtual void Prepare(float speed, uint32_t frames);

  // Finds the three step markers; returns the best foot difference found.
  float FindStepMarkers();

  CQSIScriptObject* lfoot = nullptr;
  CQSIScriptObject* rfoot = nullptr;
  CQSIScriptObject* hip = nullptr;
  CQSIScriptObject* torso = nullptr;
  CQSIScriptObject* larm = nullptr;
  CQSIScriptObject* rarm = nullptr;
  CQSIScriptObject* lhand = nullptr;
  CQSIScriptObject* rhand = nullptr;
  CQSIScriptObject* toes[8] = {};  // ltoe01-04, then rtoe01-04
  float stepMarkers[3] = {0.0f, 0.0f, 0.0f};

 protected:
  CQTrovBodyMotion() = default;  // a blend: no script, no objects
  void FindBodyObjects();
  // Swaps the left and right objects after the script was mirrored.
  virtual void SwapSides();
  CQSIScriptObject* Foot(int i) const { return i == 0 ? lfoot : i == 1 ? rfoot : nullptr; }
  CQSIScriptObject* Arm(int i) const { return i == 0 ? larm : i == 1 ? rarm : nullptr; }
  CQSIScriptObject* Hand(int i) const { return i == 0 ? lhand : i == 1 ? rhand : nullptr; }
  CQSIScriptObject* Toe(int foot, int toe) const {
    return foot >= 0 && foot < 2 && toe >= 0 && toe < 4 ? toes[foot * 4 + toe] : nullptr;
  }
  friend class CQTrovMotionBlend;
};

// Two body motions mixed by a weight (0 the first, 1 the second); it owns
// neither.
class CQTrovMotionBlend : public CQTrovBodyMotion {
 public:
  CQTrovMotionBlend(CQTrovBodyMotion* first, CQTrovBodyMotion* second);

  void SetSpeed(float v) override;
  void Advance(float dt) override;
  void SetBlend(float w) override;
  void SetHipOverride(const QMatrix* matrix) override;
  void SetFootOverride(int foot, const QMatrix* matrix) override;
  void GetHipDelta(QVec3* out) override;
  void GetFoot(int foot, QVec3* position, QQuat* rotation) override;
  bool GetArm(int arm, QVec3* position, QQuat* rotation) override;
  bool GetHand(int hand, QVec3* position, QQuat* rotation) override;
  void GetHip(QVec3* position, QQuat* rotation) override;
  void GetTorsoRotation(QQuat* rotation) override;
  bool GetToeRotation(int foot, int toe, QQuat* rotation) override;
  void SetTimeToMarker(int marker) override;

  float weight = 0.0f;
  CQTrovBodyMotion* first;
  CQTrovBodyMotion* second;

 private:
  // Both sources' objects sampled at the blend's own time and mixed.
  bool Sample(CQSIScriptObject* a, CQSIScriptObject* b, QVec3* position, QQuat* rotation);
};

class CQTrovOneShotMotion : public CQTrovBodyMotion {
 public:
  explicit CQTrovOneShotMotion(const char* scriptName);
  // A copy starts rewound.
  CQTrovOneShotMotion(const CQTrovOneShotMotion& other);

  void Advance(float dt) override;
  void Prepare(float speed, uint32_t frames) override;

  bool IsPlaying() const { return reversed || currentTime > 0.0f; }
  void PlayReverse() {
    reversed = true;
    finished = false;
  }
  void Rewind() {
    currentTime = 0.0f;
    finished = false;
    reversed = false;
  }
  void GetThigh(int i, QVec3* position, QQuat* rotation);
  void GetCalf(int i, QVec3* position, QQuat* rotation);

  CQSIScriptObject* lthigh = nullptr;
  CQSIScriptObject* rthigh = nullptr;
  CQSIScriptObject* lcalf = nullptr;
  CQSIScriptObject* rcalf = nullptr;
  bool finished = false;
  bool reversed = false;

 protected:
  void SwapSides() override;

 private:
  void FindLegObjects();
};

// A prepared body motion; null when the script does not load or lacks
// lfoot, rfoot, hip or torso (reported).
CQTrovBodyMotion* CreateBodyMotion(const char* scriptName, float nominalSpeed, uint32_t frames);
// Null when either is null.
CQTrovMotionBlend* CreateMotionBlend(CQTrovBodyMotion* first, CQTrovBodyMotion* second);
// A prepared one-shot at 15 keys per second; null when not loaded.
CQTrovOneShotMotion* CreateOneShotMotion(const char* scriptName, uint32_t frames);
