// The motion classes: speed matching, preparation of loaded scripts,
// mirroring, blends and one-shots.
#include "TrovAnim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "qerr.h"

namespace {

// The keys of a script at a position: forced, so a rate change with the same
// time is never answered from the time cache.
void place(CQSIScript* script, float t) {
  // The placement moves the script's own keys, so all objects of one script share it; currentTime
  // is not touched.
  if (script->looping)
    script->SetTime(t, true);
  else
    script->SetTimeUnlooped(t, true);
}

// Placement comes first because the object is read through its script's current keys. Either
// output may be null and is then skipped.
void sample(CQSIScriptObject* o, float t, QVec3* position, QQuat* rotation) {
  place(o->script, t);
  if (position) o->GetTranslation(t, position);
  if (rotation) o->GetRotation(t, rotation);
}

QVec3 lerp(const QVec3& a, const QVec3& b, float f) {
  return QVec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// An object's keys read at another script's key indices (a blend's), held
// inside the object's own keys.
struct KeysAt {
  int32_t lo, hi;
  float f;
  // The fraction is taken over unchanged. Once both indices are held at the limit they name the
  // same key, and the fraction no longer matters.
  KeysAt(const CQSIScript* at, const CQSIScriptObject* o) {
    const int32_t last = static_cast<int32_t>(o->script->frameCount);
    lo = std::min(at->lowerKey, last);
    hi = std::min(at->upperKey, last);
    f = at->fraction;
  }
  QVec3 vec(const QVec3* keys) const { return lerp(keys[lo], keys[hi], f); }
  QQuat quat(const QQuat* keys) const {
    QQuat q;
    qQuatSlerp(&keys[lo], &keys[hi], f, &q);
    return q;
  }
};

// Row-vector form: e[0] to e[8] hold the rotation rows, e[9] to e[11] the translation. The copy p
// is needed because v is overwritten while its old components are still being read.
void transform(const QMatrix& m, QVec3* v) {
  const float* e = m.m;
  const QVec3 p = *v;
  v->x = p.x * e[0] + p.y * e[3] + p.z * e[6] + e[9];
  v->y = p.x * e[1] + p.y * e[4] + p.z * e[7] + e[10];
  v->z = p.x * e[2] + p.y * e[5] + p.z * e[8] + e[11];
}

// A pair with one side missing stays as it is. The pointers come by reference so that the members
// themselves can change.
void swapPair(CQSIScriptObject*& a, CQSIScriptObject*& b) {
  if (!a || !b) return;
  qSISwapObjects(&a, &b);
}

// A hip delta that large is a broken track: read as standing still.
float sensibleDelta(float z) { return std::fabs(z) > 1000.0f ? 0.0f : z; }

}  // namespace

// ---- CQTrovMotion -------------------------------------------------------------

CQTrovMotion::CQTrovMotion(const CQTrovMotion& other)
    : CQSIScript(other), currentTime(other.currentTime), nominalSpeed(other.nominalSpeed) {
  looping = other.looping;
}

// Keeps currentTime x rate constant: at rate 2 and time 3, a new rate of 4 gives time 1.5, and
// both products are 6. A new rate of 0 leaves the time alone, but the next nonzero rate then
// starts from old = 0 and sets the time to 0.
void CQTrovMotion::SetSpeed(float v) {
  const float old = speed;
  const float rate = v * valueA;
  if (rate != 0.0f) currentTime = old * currentTime / rate;
  speed = rate;
}

void CQTrovMotion::SetTime(float t) { currentTime = t; }

void CQTrovMotion::Advance(float dt) { currentTime += dt; }

// A plain motion has no weight to set. CQTrovMotionBlend overrides this, so callers can set a
// blend through the base class.
void CQTrovMotion::SetBlend(float) {}

// Solves speed x currentTime / loopTime for equal values on both sides. If the other has rate 2,
// time 3 and loop 12 (phase 0.5), a loop of 8 at rate 1 gets time 4, again 0.5. With an own rate
// of 0 or an other loop time of 0 the time stays unchanged.
void CQTrovMotion::MatchPhase(const CQTrovMotion& other) {
  const float d = speed * other.loopTime;
  if (d != 0.0f) currentTime = other.speed * other.currentTime * loopTime / d;
}

// With a stride of 40 and a loop of 2 the script covers 20 per time unit, so v = 30 gives the
// factor 1.5. The rate itself is not touched here; SetSpeed applies the factor on its next call.
void CQTrovMotion::SetNominalSpeed(float v) {
  nominalSpeed = v;
  valueA = valueB > 1.0f ? v * loopTime / valueB : 1.0f;
}

// ---- CQTrovBodyMotion -----------------------------------------------------------

CQTrovBodyMotion::CQTrovBodyMotion(const char* scriptName) : CQTrovMotion(scriptName) { FindBodyObjects(); }

CQTrovBodyMotion::CQTrovBodyMotion(const CQTrovBodyMotion& other) : CQTrovMotion(other) {
  // The objects are looked up in this script instead of copying the other's pointers, which belong
  // to the other motion.
  FindBodyObjects();
  std::copy(std::begin(other.stepMarkers), std::end(other.stepMarkers), stepMarkers);
}

void CQTrovBodyMotion::FindBodyObjects() {
  lfoot = FindObject("lfoot", true);
  rfoot = FindObject("rfoot", true);
  hip = FindObject("hip", true);
  torso = FindObject("torso", true);
  larm = FindObject("larm", true);
  rarm = FindObject("rarm", true);
  lhand = FindObject("lhand", true);
  rhand = FindObject("rhand", true);
  char toe[16];
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 4; ++i) {
      // Side 1 with i = 2 gives "rtoe03" in toes[6], the layout that Toe() and SwapSides() index.
      std::snprintf(toe, sizeof toe, "%ctoe%02d", side == 0 ? 'l' : 'r', i + 1);
      toes[side * 4 + i] = FindObject(toe, true);
    }
}

void CQTrovBodyMotion::SetHipOverride(const QMatrix* matrix) {
  if (hip) hip->SetOverride(matrix, false);
}

void CQTrovBodyMotion::SetFootOverride(int foot, const QMatrix* matrix) {
  if (CQSIScriptObject* o = Foot(foot)) o->SetOverride(matrix, false);
}

// Writes z only; x and y of the output keep the caller's values, while the blend's override sets
// them to 0. Without a hip z is 0.
void CQTrovBodyMotion::GetHipDelta(QVec3* out) {
  if (!out) return;
  QVec3 d{0, 0, 0};
  if (hip) {
    place(this, currentTime);
    hip->GetDelta(currentTime, &d);
  }
  out->z = sensibleDelta(d.z);
}

void CQTrovBodyMotion::GetFoot(int foot, QVec3* position, QQuat* rotation) {
  if (CQSIScriptObject* o = Foot(foot)) sample(o, currentTime, position, rotation);
}

// Arms, hands and toes are optional in a loaded script, so their getters report a missing object
// by returning false and leave the outputs untouched.
bool CQTrovBodyMotion::GetArm(int arm, QVec3* position, QQuat* rotation) {
  CQSIScriptObject* o = Arm(arm);
  if (!o) return false;
  sample(o, currentTime, position, rotation);
  return true;
}

bool CQTrovBodyMotion::GetHand(int hand, QVec3* position, QQuat* rotation) {
  CQSIScriptObject* o = Hand(hand);
  if (!o) return false;
  sample(o, currentTime, position, rotation);
  return true;
}

void CQTrovBodyMotion::GetHip(QVec3* position, QQuat* rotation) {
  if (hip) sample(hip, currentTime, position, rotation);
}

void CQTrovBodyMotion::GetTorso(QVec3* position, QQuat* rotation) {
  if (torso) sample(torso, currentTime, position, rotation);
}

void CQTrovBodyMotion::GetTorsoRotation(QQuat* rotation) {
  if (torso) sample(torso, currentTime, nullptr, rotation);
}

bool CQTrovBodyMotion::GetToeRotation(int foot, int toe, QQuat* rotation) {
  CQSIScriptObject* o = Toe(foot, toe);
  if (!o) return false;
  sample(o, currentTime, nullptr, rotation);
  return true;
}

void CQTrovBodyMotion::SwapSides() {
  swapPair(lfoot, rfoot);
  swapPair(larm, rarm);
  swapPair(lhand, rhand);
  for (int i = 0; i < 4; ++i) swapPair(toes[i], toes[4 + i]);
}

// The order matters: the sides are swapped before Prepare, so that the frame alignment there works
// on the foot that is now the left one. SwapSides and Prepare are virtual, so a one-shot also
// swaps its legs and uses its own preparation.
void CQTrovBodyMotion::Mirror(float spd, uint32_t frames) {
  for (uint32_t i = 0; i < objectCount; ++i)
    if (objects[i]) objects[i]->Mirror(frameCount);
  SwapSides();
  Prepare(spd, frames);
}

// A marker outside 0 to 2 goes to time 0.
void CQTrovBodyMotion::SetTimeToMarker(int marker) {
  currentTime = marker >= 0 && marker < 3 ? speed * stepMarkers[marker] : 0.0f;
}

void CQTrovBodyMotion::Prepare(float spd, uint32_t frames) {
  // A negative valueB means the stride is not measured yet. It must be taken before RotateFrames
  // changes which keys are first and last; a later Prepare, as from Mirror, keeps the value. Hip z
  // running from 0 to -42 gives 42, while a run of 0.6 counts as 0, which makes the rate factor 1.
  if (valueB < 0.0f) {
    float stride = 0.0f;
    if (hip && frameCount > 0) stride = std::fabs(hip->translation[0].z - hip->translation[frameCount - 1].z);
    valueB = stride < 1.0f ? 0.0f : stride;
  }
  // Without a positive speed, nominalSpeed and the rate factor keep their earlier values.
  if (spd > 0.0f) {
    BuildDeltas(hip);
    SetNominalSpeed(spd);
  }
  FreeUnusedObjects();
  // The left foot's furthest-forward key becomes frame 0, so every gait
  // starts at the same point of its step.
  if (lfoot && frameCount > 0) {
    // Forward is towards smaller z. The strict comparison keeps the first of equal keys: z values
    // 5, -3, 2, -3 give frame 1.
    uint32_t best = 0;
    for (uint32_t i = 1; i < frameCount; ++i)
      if (lfoot->translation[i].z < lfoot->translation[best].z) best = i;
    RotateFrames(best);
  }
  // Resampling comes last, so the alignment has searched the keys as loaded. A count of 0 keeps
  // the present number of keys.
  if (frames > 0) SetFrameCount(frames);
}

// Steps through the loop for the moment when the feet are level in z with the right foot raised
// highest. It changes the motion's rate and does not restore it. With a foot missing it returns 10
// and leaves the markers alone.
float CQTrovBodyMotion::FindStepMarkers() {
  SetSpeed(1.0f);
  float best = 10.0f, highest = -10.0f;
  if (!lfoot || !rfoot) return best;
  for (int k = 0;; ++k) {
    const float t = static_cast<float>(k) * 0.01f;
    // In this negated form a NaN loop time also ends the loop; a plain t > loopTime would never be
    // true.
    if (!(t <= loopTime)) break;
    QVec3 l, r;
    sample(lfoot, t, &l, nullptr);
    sample(rfoot, t, &r, nullptr);
    // Comparing magnitudes also gives 0 for feet at 5 and -5, so the height test below has to pick
    // among the candidates.
    const float d = std::fabs(std::fabs(l.z) - std::fabs(r.z));
    // A difference below 0.2 counts as level even when it is worse than the best, provided the
    // right foot is higher. After 0.05 at height 3, a sample of 0.15 at height 4 wins, and 0.15 is
    // what gets returned.
    if ((d < best || std::fabs(d) < 0.2f) && r.y > highest) {
      best = d;
      highest = r.y;
      stepMarkers[0] = t;
    }
  }
  // Marker 1 lies half a loop from marker 0, on whichever side stays inside the loop, and marker 2
  // midway between them. For a loop of 1, marker 0 at 0.7 gives 0.2 and 0.45; at 0.3 it gives 0.8
  // and 0.55.
  const float half = loopTime * 0.5f;
  if (stepMarkers[0] + half > loopTime) {
    stepMarkers[1] = stepMarkers[0] - half;
    stepMarkers[2] = stepMarkers[1] + half * 0.5f;
  } else {
    stepMarkers[1] = stepMarkers[0] + half;
    stepMarkers[2] = stepMarkers[0] + half * 0.5f;
  }
  return best;
}

// ---- CQTrovMotionBlend --------------------------------------------------------------

CQTrovMotionBlend::CQTrovMotionBlend(CQTrovBodyMotion* a, CQTrovBodyMotion* b) : first(a), second(b) {
  frameCount = first->frameCount;
  SetLoopTime(first->loopTime);
  nominalSpeed = std::max(first->nominalSpeed, second->nominalSpeed);
  // Needs loopTime and nominalSpeed set above; it fills in the stride and the rate factor.
  SetBlend(0.0f);
}

// Each source multiplies v by its own rate factor, so the three rates can differ.
void CQTrovMotionBlend::SetSpeed(float v) {
  first->SetSpeed(v);
  second->SetSpeed(v);
  CQTrovMotion::SetSpeed(v);
}

void CQTrovMotionBlend::Advance(float dt) {
  CQTrovMotion::Advance(dt);
  first->Advance(dt);
  second->Advance(dt);
}

void CQTrovMotionBlend::SetBlend(float w) {
  weight = w;
  if (loopTime != 0.0f) {
    const float next = first->loopTime + (second->loopTime - first->loopTime) * w;
    if (next > 0.0f) {
      // Keeps the fraction of the loop: going from loop 2 to 3 moves time 1 to 1.5, half way in
      // both.
      currentTime = next * currentTime / loopTime;
      SetLoopTime(next);
    }
  }
  valueB = first->valueB + (second->valueB - first->valueB) * w;
  const float oldFactor = valueA;
  // Has to follow the new loop time and stride, since the factor is computed from both.
  SetNominalSpeed(nominalSpeed);
  const float newFactor = valueA;
  // Same position, same phase: the rate and the time trade the factor change.
  if (valueB > 1.0f && oldFactor != 0.0f && newFactor != 0.0f) {
    // With the factor going from 1 to 1.5, rate 2 and time 3 become rate 3 and time 2; the product
    // stays 6.
    speed = newFactor * (speed / oldFactor);
    currentTime = oldFactor / newFactor * currentTime;
  }
}

void CQTrovMotionBlend::SetHipOverride(const QMatrix* matrix) {
  first->SetHipOverride(matrix);
  second->SetHipOverride(matrix);
}

void CQTrovMotionBlend::SetFootOverride(int foot, const QMatrix* matrix) {
  first->SetFootOverride(foot, matrix);
  second->SetFootOverride(foot, matrix);
}

// Places the keys on the blend's own timing and reads the sources' key arrays directly, so the
// sources' current times play no part. The weight is ignored when only one object exists.
bool CQTrovMotionBlend::Sample(CQSIScriptObject* a, CQSIScriptObject* b, QVec3* position, QQuat* rotation) {
  if (!a && !b) return false;
  place(this, currentTime);
  if (!a || !b) {  // one source alone answers
    CQSIScriptObject* o = a ? a : b;
    const KeysAt k(this, o);
    if (position) *position = k.vec(o->translation);
    if (rotation) *rotation = k.quat(o->rotation);
    return true;
  }
  const KeysAt ka(this, a), kb(this, b);
  if (position) *position = lerp(ka.vec(a->translation), kb.vec(b->translation), weight);
  if (rotation) {
    const QQuat qa = ka.quat(a->rotation), qb = kb.quat(b->rotation);
    qQuatSlerp(&qa, &qb, weight, rotation);
  }
  return true;
}

void CQTrovMotionBlend::GetHipDelta(QVec3* out) {
  if (!out) return;
  float z = 0.0f;
  CQSIScriptObject *a = first->hip, *b = second->hip;
  if (a && b) {
    place(this, currentTime);
    const KeysAt ka(this, a), kb(this, b);
    const float za = a->third ? ka.vec(a->third).z : 0.0f;
    const float zb = b->third ? kb.vec(b->third).z : 0.0f;
    z = (za + (zb - za) * weight) * speed;
  }
  *out = QVec3{0.0f, 0.0f, sensibleDelta(z)};
}

void CQTrovMotionBlend::GetFoot(int foot, QVec3* position, QQuat* rotation) {
  QVec3 p;
  if (!Sample(first->Foot(foot), second->Foot(foot), &p, rotation)) return;
  CQSIScriptObject* own = first->Foot(foot);
  // Sample reads raw keys, so the override is applied here, after mixing, and to the position
  // only. SetFootOverride hands the same matrix to both sources, so the first's is the one
  // consulted.
  if (own && own->overrideOn) transform(own->overrideMatrix, &p);
  if (position) *position = p;
}

bool CQTrovMotionBlend::GetArm(int arm, QVec3* position, QQuat* rotation) {
  return Sample(first->Arm(arm), second->Arm(arm), position, rotation);
}

bool CQTrovMotionBlend::GetHand(int hand, QVec3* position, QQuat* rotation) {
  return Sample(first->Hand(hand), second->Hand(hand), position, rotation);
}

void CQTrovMotionBlend::GetHip(QVec3* position, QQuat* rotation) {
  // Sample would answer from a single source; the hip, torso and toes require both.
  if (first->hip && second->hip) Sample(first->hip, second->hip, position, rotation);
}

void CQTrovMotionBlend::GetTorsoRotation(QQuat* rotation) {
  if (first->torso && second->torso) Sample(first->torso, second->torso, nullptr, rotation);
}

bool CQTrovMotionBlend::GetToeRotation(int foot, int toe, QQuat* rotation) {
  CQSIScriptObject *a = first->Toe(foot, toe), *b = second->Toe(foot, toe);
  if (!a || !b) return false;
  return Sample(a, b, nullptr, rotation);
}

void CQTrovMotionBlend::SetTimeToMarker(int marker) {
  first->SetTimeToMarker(marker);
  second->SetTimeToMarker(marker);
  currentTime = first->currentTime;
}

// ---- CQTrovOneShotMotion ---------------------------------------------------------------

CQTrovOneShotMotion::CQTrovOneShotMotion(const char* scriptName) : CQTrovBodyMotion(scriptName) {
  looping = 0;  // a finished one-shot holds its last pose
  FindLegObjects();
}

CQTrovOneShotMotion::CQTrovOneShotMotion(const CQTrovOneShotMotion& other) : CQTrovBodyMotion(other) {
  looping = 0;
  FindLegObjects();
  // The base copy brought over the other's currentTime, which has to be cleared for a fresh start.
  Rewind();
}

void CQTrovOneShotMotion::FindLegObjects() {
  lthigh = FindObject("lthigh", true);
  rthigh = FindObject("rthigh", true);
  lcalf = FindObject("lcalf", true);
  rcalf = FindObject("rcalf", true);
}

// Stops at either end and ignores further calls until Rewind or PlayReverse clears finished. With
// loop time 2, time 1.9 and a step of 0.2, it holds at 2. PlayReverse keeps the current time, so
// reversing from 0 finishes on the first positive step.
void CQTrovOneShotMotion::Advance(float dt) {
  if (finished) return;
  const float t = currentTime + (reversed ? -dt : dt);
  if (t > loopTime) {
    currentTime = loopTime;
    finished = true;
  } else if (t < 0.0f) {
    currentTime = 0.0f;
    finished = true;
  } else {
    currentTime = t;
  }
}

// One-shots neither travel nor loop: no stride, no alignment; they are
// resampled so that the frame rate alone sets their length.
void CQTrovOneShotMotion::Prepare(float, uint32_t frames) {
  valueB = 0.0f;
  FreeUnusedObjects();
  if (frames > 0) SetFrameCount(frames);
}

void CQTrovOneShotMotion::SwapSides() {
  CQTrovBodyMotion::SwapSides();
  swapPair(lthigh, rthigh);
  swapPair(lcalf, rcalf);
}

// An index other than 0 or 1, or a missing object, leaves the outputs untouched.
void CQTrovOneShotMotion::GetThigh(int i, QVec3* position, QQuat* rotation) {
  if (CQSIScriptObject* o = i == 0 ? lthigh : i == 1 ? rthigh : nullptr) sample(o, currentTime, position, rotation);
}

void CQTrovOneShotMotion::GetCalf(int i, QVec3* position, QQuat* rotation) {
  if (CQSIScriptObject* o = i == 0 ? lcalf : i == 1 ? rcalf : nullptr) sample(o, currentTime, position, rotation);
}

// ---- factories ---------------------------------------------------------------------------

CQTrovBodyMotion* CreateBodyMotion(const char* scriptName, float nominal, uint32_t frames) {
  CQTrovBodyMotion* m = new CQTrovBodyMotion(scriptName);
  // Feet, hip and torso are mandatory; a zero in the report shows which one is missing.
  if (m->loaded && (!m->lfoot || !m->rfoot || !m->hip || !m->torso)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Motion (%s):  feet=( 0x%08x, 0x%08x ) hip=0x%08x, torso=0x%08x",
                scriptName ? scriptName : "", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m->lfoot)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m->rfoot)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m->hip)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m->torso)));
    // Treats the incomplete script as not loaded, so the one cleanup path below handles both
    // cases.
    m->loaded = 0;
  }
  if (!m->loaded) {
    delete m;
    return nullptr;
  }
  m->Prepare(nominal, frames);
  return m;
}

CQTrovMotionBlend* CreateMotionBlend(CQTrovBodyMotion* first, CQTrovBodyMotion* second) {
  // The caller owns the blend and still owns both sources.
  return first && second ? new CQTrovMotionBlend(first, second) : nullptr;
}

CQTrovOneShotMotion* CreateOneShotMotion(const char* scriptName, uint32_t frames) {
  CQTrovOneShotMotion* m = new CQTrovOneShotMotion(scriptName);
  // Only loading is checked here, so a one-shot may lack any body object.
  if (!m->loaded) {
    delete m;
    return nullptr;
  }
  m->SetFrameRate(15.0f);
  m->Prepare(0.0f, frames);
  return m;
}
