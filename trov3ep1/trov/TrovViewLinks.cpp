// What the cameras, the HUD, the controls and the aim ask of a Trov: the
// followed Trov's view state, the HUD's aim point, the body's sway for the
// head bob, the tracked velocity of the target.
#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "CameraManager.h"
#include "Hud.h"
#include "HudRoot.h"
#include "Trov.h"
#include "TrovData.h"
#include "TrovParts.h"
#include "Weapon.h"
#include "WeaponGroups.h"

// ---- camera focus ----

void CQTrov::SetCameraFocus() {
  CQHud* hud = TrovGetHud(this);
  if (hud) hud->vehicle = this;
  // The player's Trov that was viewed from elsewhere runs again.
  if (!IsPlayer() || state != 14) return;
  state = previousState;
  flag = 1;
  if (hud && !IsShutDown()) hud->Show(1);
}

void CQTrov::ClearCameraFocus() {
  if (CQHud* hud = TrovGetHud(this); hud && hud->vehicle == this) hud->Hide();
  // A dead Trov keeps its state: the wreck handling reads it.
  if (!IsPlayer() || state == 14 || state == 10 || !alive) return;
  previousState = state;
  state = 14;
}

void TrovSetCameraOn(CQTrov* trov, bool on) {
  if (!(trov = TrovChecked(trov))) return;
  if (on)
    trov->SetCameraFocus();
  else
    trov->ClearCameraFocus();
}

// ---- the cameras' questions ----

void TrovShowCockpit(CQTrov* trov) {
  trov = TrovChecked(trov);
  if (trov && trov->torso) trov->torso->ShowCockpitFrame(true);
}

void TrovSetCameraOrientationRate(CQTrov* trov, int camera, float rate) {
  trov = TrovChecked(trov);
  if (!trov || !std::isfinite(rate)) return;
  if (CQCamera* c = trov->GetCamera(camera)) c->orientationRate = rate;
}

void TrovTorsoResetAimView(CQTrov* trov) {
  trov = TrovChecked(trov);
  if (!trov || !trov->torso) return;
  CQTrovTorsoPart* t = trov->torso;
  t->lookTwist = t->lookPitch = 0.0f;
  t->lookTwistRate = t->lookPitchRate = 0.0f;
  t->look = QQuat{1, 0, 0, 0};
}

bool TrovBodyMotion(CQTrov* trov, QVec3* out) {
  trov = TrovChecked(trov);
  if (!trov || !out) return false;
  // The body rolls with the torso's lean into a turn.
  *out = {0.0f, 0.0f, trov->lean};
  return true;
}

void TrovSetViewedFromOutside(CQTrov* trov, bool outside) {
  // Looking at the Trov from its side or back, the reticle points away from
  // where the torso should aim: HUD aiming waits until the view is in front.
  if ((trov = TrovChecked(trov))) trov->SetAimSuspended(outside ? 1 : 0);
}

void TrovClearWeaponGroupLock(CQTrov* trov) {
  trov = TrovChecked(trov);
  CQWeaponGroups* groups = trov ? trov->weaponGroups : nullptr;
  if (!groups) return;
  for (uint32_t i = 0; i < groups->count; ++i) {
    CQWeapon* w = groups->weapons[i];
    if (!w) continue;
    w->lockActive = 0;
    w->lockedEntity = nullptr;
    w->lockTarget = QWepLockTarget{};
  }
}

// ---- the controls and the HUD ----

int TrovJumpJetCount(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov ? trov->jumpJets : 0;
}

int TrovHeatWarning(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov ? trov->heatModel.warning : 0;
}

bool TrovHudAimPoint(CQTrov* trov, QVec3* out) {
  trov = TrovChecked(trov);
  if (!trov || !out || CameraFollowedVehicle() != trov) return false;
  return HudReticleAimPoint(trov, out);
}

// ---- the target's velocity ----

void CQTrov::TrackTargetVelocity(float dt) {
  CQTargetable* target = currentTarget ? currentTarget->GetTarget() : nullptr;
  if (target != trackedTarget) {
    trackedTarget = target;
    trackedVelocity = {0, 0, 0};
  }
  if (!target) return;
  const QVec3* goal = target->GetVelocityPtr();
  if (!goal) return;
  const auto ease = [dt](float& v, float g, float rate) {
    v += (g - v) * std::min(rate * dt, 1.0f);
    if (std::fabs(g - v) < 0.05f) v = g;
  };
  ease(trackedVelocity.x, goal->x, 3.0f);
  ease(trackedVelocity.y, goal->y, 0.25f);
  ease(trackedVelocity.z, goal->z, 3.0f);
}

bool TrovVelocityEstimate(CQTrov* trov, CQTargetable* target, QVec3* out) {
  trov = TrovChecked(trov);
  if (!trov || !target || !out || target != trov->trackedTarget) return false;
  *out = trov->trackedVelocity;
  return true;
}
