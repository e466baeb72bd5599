/*
 * Turns game events into force effects on a joystick. The constructor loads one project and makes
 * a set of effects for each name; the play and switch calls then pick a set, stop it, adjust gain
 * or direction and start it. When the project does not load, the set pointers stay null and every
 * such call does nothing. The global object is made at engine start and may be null, so callers
 * test it first.
 */
#include "ForceFeedback.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qin.h"

CQForceFeedback* gForceFeedback = nullptr;

// The order must be that of the enum Set, because the constructor uses one index for both the name
// and the slot.
const char* const CQForceFeedback::kEffectNames[kSetCount] = {
    "Recoil", "Spin Move", "laser buzz", "impact force", "footfall", "jets1", "Spring", "dead spring",
    "dead dance", "water", "impact land", "i_fall"};

namespace {

constexpr char kProjectFile[] = "force_eff.ifr";

// Truncation toward zero, held within the int range first.
int truncated(float v) { return v == v ? static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f)) : 0; }

// Both ends of a weapon range belong to it; gain is on the 0 to 100 scale of SetGain.
struct WeaponFeel {
  int32_t first, last;
  CQForceFeedback::Set set;
  int gain;
};

// Weapon rows of the vehicle library and what firing them feels like.
constexpr WeaponFeel kWeaponFeel[] = {
    {0, 3, CQForceFeedback::kRecoil, 60},     {19, 21, CQForceFeedback::kRecoil, 60},
    {38, 40, CQForceFeedback::kRecoil, 60},   {41, 43, CQForceFeedback::kRecoil, 40},
    {9, 9, CQForceFeedback::kRecoil, 100},    {11, 11, CQForceFeedback::kRecoil, 100},
    {23, 26, CQForceFeedback::kRecoil, 100},  {49, 51, CQForceFeedback::kRecoil, 100},
    {4, 4, CQForceFeedback::kLaserBuzz, 50},  {16, 16, CQForceFeedback::kLaserBuzz, 50},
    {35, 35, CQForceFeedback::kLaserBuzz, 50}, {5, 5, CQForceFeedback::kLaserBuzz, 80},
    {17, 17, CQForceFeedback::kLaserBuzz, 80}, {36, 36, CQForceFeedback::kLaserBuzz, 80},
    {7, 7, CQForceFeedback::kLaserBuzz, 100}, {18, 18, CQForceFeedback::kLaserBuzz, 100},
    {37, 37, CQForceFeedback::kLaserBuzz, 100}};

}  // namespace

// ---- CQForceEffect ----------------------------------------------------------------

CQForceEffect::CQForceEffect(const char* name, PlatForceProject* project) {
  // The first call, without a buffer, only asks for the number of effects; the second fills the
  // list. The list is then cut to the number really made, so no empty entry reaches Start or Stop.
  int count = platForceCreateEffects(project, name, nullptr, 0);
  if (count <= 0) return;
  effects_.resize(static_cast<size_t>(count));
  count = platForceCreateEffects(project, name, effects_.data(), count);
  effects_.resize(static_cast<size_t>(std::max(count, 0)));
}

bool CQForceEffect::Start() {
  if (effects_.empty()) return false;
  for (PlatForceEffect* e : effects_)
    if (platForceStart(e, 1) != PlatStatus::Ok) return false;
  return true;
}

bool CQForceEffect::Stop() {
  if (effects_.empty()) return false;
  for (PlatForceEffect* e : effects_)
    if (platForceStop(e) != PlatStatus::Ok) return false;
  return true;
}

bool CQForceEffect::SetGain(int gain) {
  if (effects_.empty()) return false;
  return platForceGain(effects_.front(), std::clamp(gain, 0, 100) * 100) == PlatStatus::Ok;
}

bool CQForceEffect::SetDirection(int degrees) {
  if (effects_.empty()) return false;
  return platForceDirection(effects_.front(), std::clamp(degrees, 0, 360) * 100) == PlatStatus::Ok;
}

// ---- CQForceProject ---------------------------------------------------------------

CQForceProject::CQForceProject(const char* fileName, PlatJoystick* joystick) : device(joystick) {
  if (fileName && joystick) handle = platForceLoadProject(fileName, joystick);
}

CQForceProject::~CQForceProject() { Release(); }

// Clearing the handle lets the destructor call this again after an explicit release without
// releasing twice.
void CQForceProject::Release() {
  if (handle) platForceReleaseProject(handle);
  handle = nullptr;
}

// ---- CQForceFeedback -------------------------------------------------------------

CQForceFeedback::CQForceFeedback(PlatJoystick* device) {
  project_ = new CQForceProject(kProjectFile, device);
  // Returning here leaves all the sets null, which the play functions check for.
  if (!project_->handle || !project_->device) return;
  for (int s = 0; s < kSetCount; ++s) {
    auto* set = new CQForceEffect(kEffectNames[s], project_->handle);
    sets_[s] = set;
  }
}

CQForceFeedback::~CQForceFeedback() {
  // The project goes first; its effects go with it.
  delete project_;
  // The sets hold only pointers to the project's effects and do not touch them when deleted, so
  // they may go after the project.
  for (CQForceEffect*& set : sets_) {
    delete set;
    set = nullptr;
  }
}

// Stopping first makes a repeated event begin anew, and the gain is in place before the effect is
// felt.
void CQForceFeedback::PlayOnce(Set set, int gain) {
  CQForceEffect* e = sets_[set];
  if (!e) return;
  e->Stop();
  e->SetGain(gain);
  e->Start();
}

// Stops in either case, so switching on twice restarts the effect.
void CQForceFeedback::Switch(Set set, bool on) {
  CQForceEffect* e = sets_[set];
  if (!e) return;
  e->Stop();
  if (on) e->Start();
}

// The first matching row wins: weapon 42 falls in 41 to 43 and gives a recoil of gain 40. An index
// outside all rows, such as 12, plays nothing.
void CQForceFeedback::PlayForEvent(int32_t weaponIndex) {
  for (const WeaponFeel& w : kWeaponFeel) {
    if (weaponIndex >= w.first && weaponIndex <= w.last) {
      PlayOnce(w.set, w.gain);
      return;
    }
  }
}

// Full strength gives gain 80 and half strength 40.
void CQForceFeedback::PlaySpin(float strength) {
  PlayOnce(kSpinMove, truncated(std::clamp(strength, 0.0f, 1.0f) * 80.0f));
}

void CQForceFeedback::PlayImpact(const QVec3& knockback, float strength) {
  CQForceEffect* e = sets_[kImpactForce];
  if (!e) return;
  e->Stop();
  // Single precision, so the quarter turns come out whole (90, not 89.9999).
  constexpr float kPi = std::numbers::pi_v<float>;
  // Only x and z count. A knockback along -z gives 180 degrees, along -x 90 and along +x 270. The
  // arctangent lies within plus or minus pi, so the angle runs from 0 to a full turn and the clamp
  // only catches rounding.
  float angle = kPi - std::atan2(-knockback.x, -knockback.z);
  angle = std::clamp(angle, 0.0f, 2.0f * kPi);
  e->SetGain(truncated(strength * 100.0f));
  e->SetDirection(truncated(angle * 57.29577951308f));
  e->Start();
}

void CQForceFeedback::PlayFootfall(float strength) { PlayOnce(kFootfall, truncated(strength * 100.0f)); }

void CQForceFeedback::PlayLanding(float strength) { PlayOnce(kImpactLand, truncated(strength * 100.0f)); }

// Starts without a Stop, unlike PlayOnce, and sets direction 0 as well as full gain.
void CQForceFeedback::PlayFall() {
  CQForceEffect* e = sets_[kFall];
  if (!e) return;
  e->SetGain(100);
  e->SetDirection(0);
  e->Start();
}

void CQForceFeedback::SetJets(bool on) { Switch(kJets, on); }
void CQForceFeedback::SetSpring(bool on) { Switch(kSpring, on); }
void CQForceFeedback::SetDeadSpring(bool on) { Switch(kDeadSpring, on); }
void CQForceFeedback::SetDeadDance(bool on) { Switch(kDeadDance, on); }
void CQForceFeedback::SetWater(bool on) { Switch(kWater, on); }

void CQForceFeedback::StopAll() {
  for (CQForceEffect* e : sets_)
    if (e) e->Stop();
}

void ForceFeedbackEngineStart() {
  ForceFeedbackShutdown();
  if (qInHasJoystick() && qInJoyHasForceFeedback()) gForceFeedback = new CQForceFeedback(qInGetJoyDevice());
}

// Does nothing when there is no object, so it may be called repeatedly.
void ForceFeedbackShutdown() {
  delete gForceFeedback;
  gForceFeedback = nullptr;
}
