// What the pilot, the mission, the HUD, the AI and the developer tools ask of
// a Trov through free functions: every one takes null (or an object that is
// no Trov) and then does nothing or answers neutrally.
#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "Detail.h"
#include "GameType.h"
#include "HudRadar.h"
#include "HudRoot.h"
#include "HudState.h"
#include "Pilot.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovController.h"
#include "TrovData.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "Weapon.h"
#include "WeaponGroups.h"
#include "qwep.h"
#include "gcls.h"
#include "qsnd.h"

namespace {

// Control mode of the player's controller: the joystick aims the torso when
// the option says so.
int32_t playerControlMode() { return DetailGetUseJoystick() ? 6 : 3; }

// The type's sound of an engine powering up.
constexpr int kPowerUpSound = 7;

int rounded(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// ---- the mission's player Trov ----

CQTrov* TrovCreatePlayer(CQTrovData* type, const CQTrovSlot* slot, const char* name) {
  // The caller's use of the type is spent here: once past this test, Release runs whatever Create
  // returns. A slot without a configuration, or no slot, falls back to the type's configuration 0.
  if (!type) return nullptr;
  CQTrovConfig* config = slot && slot->config ? slot->config : type->GetConfiguration(0);
  CQTrov* trov = CQTrov::Create(type, CQPlayerTrovController::Get(playerControlMode()), config, name);
  type->Release();  // the Trov holds its own use
  return trov;
}

void TrovPlace(CQTrov* trov, const float position[3], float heading) {
  trov = TrovChecked(trov);
  if (!trov || !position) return;
  const QVec3 at{position[0], position[1], position[2]};
  TrovJoinWorld(trov);
  // The pilot's placement also settles the Trov and marks it shut down.
  if (CurrentPilot && CurrentPilot->GetVehicle() == trov) {
    CurrentPilot->PlaceVehicle(at, heading);
  } else {
    trov->SnapToGround(&at, heading);
  }
}

void TrovJoinWorld(CQTrov* trov) {
  trov = TrovChecked(trov);
  gwNode* world = CQTrov::worldSource ? CQTrov::worldSource() : nullptr;
  if (world && trov && trov->node && trov->node->parentCount == 0) gwWorldAddChild(world, trov->node);
}

void TrovDelete(CQTrov* trov) { delete TrovChecked(trov); }

// ---- the pilot's vehicle ----

CQVehicle* TrovAsVehicle(CQTrov* trov) { return TrovChecked(trov); }

CQWeaponGroups* TrovWeaponGroups(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov ? trov->weaponGroups : nullptr;
}

void TrovSnapToGround(CQTrov* trov, const QVec3* position, float heading) {
  trov = TrovChecked(trov);
  if (trov && position) trov->SnapToGround(position, heading);
}

void TrovSetInvincible(CQTrov* trov, bool on) {
  if ((trov = TrovChecked(trov))) trov->invincible = on ? 1 : 0;
}

void TrovSetControlFlags(CQTrov* trov, unsigned bits, bool on) {
  if (!(trov = TrovChecked(trov))) return;
  trov->controlFlags = on ? trov->controlFlags | bits : trov->controlFlags & ~bits;
}

void TrovUpdate(CQTrov* trov, float step) {
  if ((trov = TrovChecked(trov))) trov->Update(step);
}

// Records the shut-down state directly, without stopping the controller or playing a sound. The
// HUD state kept here is the one TrovSetShutdown shows again at power-up, so a wrong value
// surfaces only then.
void TrovMarkShutDown(CQTrov* trov, int hudState, bool clearPowerDownRequest) {
  if (!(trov = TrovChecked(trov))) return;
  trov->shutDown = 1;
  trov->hudBeforeShutdown = hudState;
  if (clearPowerDownRequest) trov->shutdownRequested = 0;
}

void TrovSetShutdown(CQTrov* trov, int shutdown) {
  // A heat lock blocks both directions: while it holds, the Trov can neither ask for a power-down
  // nor start up through here.
  if (!(trov = TrovChecked(trov)) || trov->heatLock) return;
  if (shutdown) {
    // A Trov in the air cannot power down; the power-down completes in its frame.
    if (trov->airborne) return;
    trov->shutdownRequested = 1;
    if (trov->controller) trov->controller->StopAll();
    return;
  }
  // With neither a finished nor a pending shutdown there is nothing to undo, and the controller,
  // HUD and sound are left alone. A power-down that was only requested is cancelled by the same
  // path.
  if (!trov->shutDown && !trov->shutdownRequested) return;
  if (trov->controller) trov->controller->StopAll();
  // The HUD belongs to the type and can be showing another Trov, so it changes only when it is
  // bound to this one and the camera follows this one.
  if (CQHud* hud = TrovGetHud(trov); hud && hud->vehicle == trov && CameraFollowedVehicle() == trov)
    hud->Show(trov->hudBeforeShutdown);
  // The engine's power-up sound, for a Trov near enough to be heard.
  if (trov->detailFlags & kTrovDetailSounds) TrovPlayCue(trov, kPowerUpSound, 1.0f);
  trov->shutDown = 0;
  trov->shutdownRequested = 0;
}

bool TrovWorldPosition(CQTrov* trov, QVec3* out) { return out && TrovGetPosition(trov, out); }

bool TrovForward(CQTrov* trov, QVec3* out) {
  trov = TrovChecked(trov);
  // On failure out is left untouched. With an unrotated matrix the third row is 0, 0, 1, so the
  // forward direction comes out as 0, 0, -1.
  if (!trov || !out || !trov->matrix) return false;
  // The matrix's third row is the Trov's length, positive backward.
  const float* m = trov->matrix->m;
  *out = {-m[6], -m[7], -m[8]};
  return true;
}

void TrovRebuild(CQTrov* trov, const CQTrovConfig* config) {
  if (!(trov = TrovChecked(trov))) return;
  if (!config) {
    CQTrov::Rebuild(trov, -1);
    return;
  }
  // A configuration of another chassis first brings that chassis; the
  // configuration is then kept through a rebuild in place.
  if (config->chassis != trov->Chassis()) {
    CQTrov::Rebuild(trov, config->chassis);
    // The chassis is read again because the rebuild may have left the old one; fitting the
    // configuration then would pair it with a chassis it was not made for.
    if (trov->Chassis() != config->chassis) return;
  }
  // The pointer itself is stored, not a copy, so the configuration must outlive at least the
  // rebuild below. The cast is needed because the field is not const.
  trov->config = const_cast<CQTrovConfig*>(config);
  CQTrov::Rebuild(trov, -1);
}

int TrovChassisId(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov ? trov->Chassis() : -1;
}

void TrovChangeChassis(CQTrov* trov, int chassis) {
  if ((trov = TrovChecked(trov)) && chassis >= 0) CQTrov::Rebuild(trov, chassis);
}

void TrovTakeCamera(CQTrov* trov) {
  if (!(trov = TrovChecked(trov))) return;
  trov->TakeCamera();
  // The HUD is reached through the type, so it must be pointed at the Trov that now has the
  // camera; TrovSetShutdown compares this field before it changes the HUD.
  if (CQHud* hud = TrovGetHud(trov)) hud->vehicle = trov;
}

void TrovSetLightMode(CQTrov* trov, int mode) {
  if (!(trov = TrovChecked(trov))) return;
  // -1 keeps the headlight as it is, applying it again to the rebuilt torso.
  const bool on = mode < 0 ? trov->IsTorsoLightOn() : mode != 0;
  trov->SetHeadlight(on);
}

bool TrovTypeHasHud(CQTrov* trov) { return TrovGetHud(trov) != nullptr; }

// ---- the HUD ----

CQHud* TrovGetHud(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov && trov->data ? trov->data->GetHud() : nullptr;
}

bool TrovRadarScene(CQTrov* trov, HudRadarScene* out) {
  trov = TrovChecked(trov);
  if (!trov || !out || !trov->node) return false;
  TrovGetPosition(trov, &out->position);
  out->orientation = trov->orientation;
  out->allyMask = trov->friendMask;
  out->enemyMask = trov->enemyMask;
  out->c3Computers = trov->equipment[6];
  return true;
}

float TrovHealthRatio(CQTrov* trov) {
  trov = TrovChecked(trov);
  return trov ? trov->GetHealthRatio() : 1.0f;
}

bool TrovGetDevInfo(CQTrov* trov, QTrovDevInfo* out) {
  trov = TrovChecked(trov);
  if (!trov || !out) return false;
  *out = QTrovDevInfo{};
  // Everything was reset just above, so a Trov without a controller or a leg reports the defaults
  // of QTrovDevInfo for those fields rather than values of an earlier call.
  out->name = trov->name;
  out->jumping = trov->airborne != 0;
  QVec3 p{0, 0, 0};
  TrovGetPosition(trov, &p);
  out->position[0] = rounded(p.x);
  out->position[1] = rounded(p.y);
  out->position[2] = rounded(p.z);
  const QVec3& m = trov->localVelocity;
  const QVec3& w = trov->velocity;
  const float mv[3] = {m.x, m.y, m.z}, wv[3] = {w.x, w.y, w.z};
  for (int i = 0; i < 3; ++i) {
    out->velocityM[i] = rounded(mv[i]);
    out->velocityW[i] = rounded(wv[i]);
  }
  out->stateName = TrovLibGetChassisName(trov->Chassis());
  if (CQController* c = trov->controller) {
    out->throttleTarget = c->GetThrottleTarget();
    out->throttleSpeed = c->GetThrottle() * trov->maxSpeed;
    out->moveW = c->GetTurn();
  }
  // Local z is positive backward, so the sign is turned to make forward motion positive: a local z
  // of -12 reports 12.
  out->moveV = -trov->localVelocity.z;
  if (trov->leftLeg) out->legs[0] = trov->leftLeg->GetInternal(0);
  if (trov->rightLeg) out->legs[1] = trov->rightLeg->GetInternal(0);
  out->zoneCount = trov->zone.count;
  return true;
}

// ---- the AI pilots ----

void TrovSetJumpJetFuel(CQTrov* trov, float fuel) {
  if ((trov = TrovChecked(trov))) trov->jetFuel = std::clamp(fuel, 0.0f, 1.0f);
}

float TrovSpeedOfFraction(CQTrov* trov, float fraction) {
  trov = TrovChecked(trov);
  return trov ? trov->ThrottleToSpeed(fraction) : 0.0f;
}

// ---- the type's cues the HUD plays on the Trov ----

void TrovPlayCue(CQTrov* trov, int cue, float volume) {
  if (!(trov = TrovChecked(trov)) || !trov->data || cue < 0 || cue >= kTrovSoundCount) return;
  QVec3 at{0, 0, 0};
  TrovGetPosition(trov, &at);
  // When no voice comes back the earlier handle stays, so TrovStopCue can still reach a voice that
  // is running.
  if (QSndVoice* v = trov->data->PlayCue(cue, volume, &at, trov)) trov->cueVoices[cue] = v;
}

void TrovStopCue(CQTrov* trov, int cue) {
  if (!(trov = TrovChecked(trov)) || cue < 0 || cue >= kTrovSoundCount) return;
  // A reference to the slot, so that clearing it also clears the array and no later call uses the
  // stopped voice.
  if (QSndVoice*& v = trov->cueVoices[cue]) {
    qSndStop(v);
    v = nullptr;
  }
}

bool TrovCueRunning(CQTrov* trov, int cue) {
  trov = TrovChecked(trov);
  if (!trov || cue < 0 || cue >= kTrovSoundCount || !trov->cueVoices[cue]) return false;
  if (qSndIsPlaying(trov->cueVoices[cue])) return true;
  trov->cueVoices[cue] = nullptr;  // a finished voice is not held past its end
  return false;
}

bool TrovHudState(CQTrov* trov, HudVehicleState* out) {
  trov = TrovChecked(trov);
  if (!trov || !out) return false;
  out->allyMask = trov->friendMask;
  out->enemyMask = trov->enemyMask;
  out->speed = trov->GetSpeed();
  out->throttle = trov->controller ? trov->controller->GetThrottle() : 0.0f;
  out->jumpJets = trov->equipment[11] > 0;
  out->fuel = trov->jetFuel;
  out->heat = trov->heat;
  out->coolant = trov->coolant;
  for (int i = 0; i < kHudEquipmentTypes && i < 15; ++i) out->equipment[i] = trov->equipment[i];
  out->amsPresent = trov->equipment[0] > 0;
  out->amsAmmo = trov->antiMissileRounds;
  out->mascLevel = trov->mascMarker;
  out->weaponCount = trov->weaponsMounted;
  out->hasWeapons = trov->weaponsMounted > 0;
  // A negative answer becomes 0, so that currentGroup can index the groups.
  out->currentGroup = std::max(0, WeaponGroupsCurrentGroup(trov->weaponGroups));
  out->chassisId = trov->Chassis();
  out->techBase = TrovLibGetTechBase(trov->Chassis());
  out->shutDown = trov->IsShutDown();
  // These three read trov without checking it, so they have to come after the test at the top.
  TrovHudWeapons(trov, out);
  TrovHudDamage(trov, &out->damage);
  TrovHudTarget(trov, out);
  // The scene the HUD's views and the reticle's ray work in.
  out->node = trov->node;
  out->world = CQTrov::worldSource ? CQTrov::worldSource() : nullptr;
  out->mainCamera = CameraSceneNode();
  out->modelHeight = trov->height;
  // The cockpit frame, while it hangs on the torso.
  gwNode* cage = trov->data ? trov->data->hudCage : nullptr;
  out->cockpit = cage && cage->parentCount > 0 ? cage : nullptr;
  // The caller may pass the same state again and again; without the clear, old contacts would pile
  // up in it.
  out->contactNodes.clear();
  for (CQTargetRef* ref : trov->contacts)
    if (CQTargetable* t = ref ? ref->GetTarget() : nullptr)
      if (gwNode* n = t->GetBoundNode()) out->contactNodes.push_back(n);
  return true;
}

void TrovHudWeapons(CQTrov* trov, HudVehicleState* out) {
  CQWeaponGroups* groups = trov->weaponGroups;
  if (!groups) return;
  out->fireMode = groups->fireMode;
  out->weaponRange = groups->GetGroupRange();
  for (int g = 0; g < kHudWeaponGroups && g < kWeaponGroupCount; ++g) {
    const CQWeaponGroup* group = groups->groups[g];
    HudWeaponGroupState& line = out->groups[g];
    line.weapons.clear();
    line.selected = 0;
    if (!group) continue;
    for (uint32_t i = 0; i < group->count && i < static_cast<uint32_t>(kWeaponsMax); ++i) {
      CQWeapon* w = group->weapons[i];
      if (!w) continue;
      HudWeaponState entry;
      const char* display = TrovLibGetWeaponDisplayName(w->weaponIndex);
      // The display name wins, then the type's own name, then an empty text, so the entry is never
      // given a null.
      entry.name = display && *display ? display : (w->type && w->type->name ? w->type->name : "");
      entry.index = w->weaponIndex;
      entry.recycle = std::clamp(w->GetReadiness(), 0.0f, 1.0f);
      entry.damage = std::clamp(w->GetDamage(), 0.0f, 1.0f);
      entry.ammo = w->GetAmmoCount();
      entry.canFire = w->CanFire();
      entry.locks = w->type && (w->type->flags & kQWepLockOn) && entry.canFire;
      // selected counts entries in line.weapons, not places in the group, because empty places are
      // skipped: for a weapon, a gap and then the current weapon it is 1, not 2. It is taken
      // before the push, when the size is still the index this entry is about to get.
      if (w == group->current) line.selected = static_cast<int32_t>(line.weapons.size());
      line.weapons.push_back(std::move(entry));
    }
  }
}

void TrovHudDamage(CQTrov* trov, HudDamageState* out) {
  // A value that is not a number would pass through clamp unchanged, so anything not finite is
  // shown as 0, the same as a missing or destroyed part.
  auto level = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  auto internalOf = [&](CQTrovPart* part, int section) {
    return part && !part->IsDestroyed() ? level(part->GetInternal(section)) : 0.0f;
  };
  auto armourOf = [&](CQTrovPart* part, int section) {
    return part && !part->IsDestroyed() ? level(part->GetArmour(section)) : 0.0f;
  };
  // Head, torso left, torso right, torso centre, arms, legs.
  out->zones[0] = internalOf(trov->head, 0);
  // The torso's section 0 is the centre and 1 and 2 are the sides, while the HUD wants the centre
  // last, so the indexes do not run in step.
  out->zones[1] = internalOf(trov->torso, 1);
  out->zones[2] = internalOf(trov->torso, 2);
  out->zones[3] = internalOf(trov->torso, 0);
  out->zones[4] = internalOf(trov->leftArm, 0);
  out->zones[5] = internalOf(trov->rightArm, 0);
  out->zones[6] = internalOf(trov->leftLeg, 0);
  out->zones[7] = internalOf(trov->rightLeg, 0);
  // Slots 0 to 5 are the torso's six armour sections, with the rear ones at 3 to 5; the head, arms
  // and legs follow in 6 to 10.
  for (int s = 0; s < 6; ++s) out->armourLeft[s] = armourOf(trov->torso, s);
  CQTrovPart* limbs[5] = {trov->head, trov->leftArm, trov->rightArm, trov->leftLeg, trov->rightLeg};
  for (int i = 0; i < 5; ++i) out->armourLeft[6 + i] = armourOf(limbs[i], 0);
  // armourLeft holds fractions from 0 to 1, while armour holds the configuration's own amounts, so
  // the two are not in the same unit.
  for (int i = 0; i < kHudArmourSlots && i < kTrovArmourLocations; ++i)
    out->armour[i] = trov->config ? static_cast<float>(trov->config->armour[i]) : 0.0f;
}

void TrovHudTarget(CQTrov* trov, HudVehicleState* out) {
  HudTargetState& t = out->target;
  CQTargetRef* ref = trov->currentTarget;
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  if (!ref) return;
  // A target reference counts as present even when its object is gone; hasObject tells the two
  // apart, and the fields after it are filled only with an object.
  t.present = true;
  // Another target object changes the serial; the same one keeps it.
  const uintptr_t key = reinterpret_cast<uintptr_t>(ref->target);
  // Both halves of the address are mixed into 32 bits, and the low bit is set so that the serial
  // is never 0: halves of 1 and 4 give 5, and a null target gives 1.
  t.serial = static_cast<uint32_t>(key ^ (key >> 32)) | 1u;
  t.hasObject = target != nullptr;
  if (!target) return;
  const char* name = target->GetDisplayName();
  t.displayName = name ? name : "";
  t.distance = ref->GetDistance();
  t.direction = ref->direction;
  t.teamMask = target->teamMask;
  t.shutDown = target->IsShutDown();
  t.node = target->GetBoundNode();
  if (const float* p = target->GetTargetableWorldPosition()) t.position = QVec3{p[0], p[1], p[2]};
  t.size = ref->GetTargetRadius();
  if (CQTrov* other = target->AsTrov()) {
    t.trov = true;
    t.dead = !TrovIsAlive(other);
    t.chassisId = other->Chassis();
    const char* chassis = TrovLibGetChassisName(other->Chassis());
    t.chassisName = chassis ? chassis : "";
    t.configName = other->config ? other->config->Name() : "";
    t.height = other->height;
    TrovHudDamage(other, &t.damage);
  }
}
