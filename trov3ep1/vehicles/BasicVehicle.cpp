// Basic vehicles: the object, its factory, HUD icons, shared cameras, the
// engine-sound list, the speed effect, damage and destruction.
#include "BasicVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AiPilot.h"
#include "Camera.h"
#include "CameraManager.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovUtil.h"
#include "VehicleSim.h"
#include "WeaponGroups.h"
#include "gcls.h"
#include "qeff.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qwep.h"

gwNode* (*CQBasicVehicle::worldSource)() = MissionGetWorld;
float (*CQBasicVehicle::gravitySource)() = GameWorldGravity;

// ---- engine sounds ---------------------------------------------------------------------------

namespace {
// Half the root of a number near the float range's top: far enough that no
// listener hears a voice parked there.
const QVec3 gFarPoint = [] {
  // The value is about 5.05e18. Its square is about 2.55e37, and three of those add up to about
  // 7.7e37, still below the float limit of 3.4e38, so a squared distance to this point does not
  // overflow.
  const float h = static_cast<float>(0.5 * std::sqrt(1.0208470804804034e38));
  return QVec3{h, -h, h};
}();
}  // namespace

const QVec3& EngineSoundFarPoint() { return gFarPoint; }

CQEngineSoundList& EngineSounds() {
  static CQEngineSoundList list;
  return list;
}

// Entries are shared by sound name: vehicles with the same engine sound get the same entry and so
// one voice between them. A null name or a full list gives null, which the handles treat as having
// no sound.
CQEngineSoundEntry* CQEngineSoundList::FindOrAdd(const char* name) {
  if (!name) return nullptr;
  for (CQEngineSoundEntry& e : entries) {
    const char* n = e.sound ? qSndGetName(e.sound) : nullptr;
    if (n && std::strcmp(n, name) == 0) return &e;
  }
  if (entries.size() >= static_cast<size_t>(kCapacity)) {
    qErrReportf(0x200, __FILE__, __LINE__, "CQEngineSoundList is too small");
    return nullptr;
  }
  entries.push_back(CQEngineSoundEntry{nullptr, qSndFind(name), nullptr});
  return &entries.back();
}

// Each voice is both released and stopped before its entry is cleared. Raising the generation
// covers handles that point at an entry without owning it, since the loop can only reach owners.
void CQEngineSoundList::ReleaseAll() {
  for (CQEngineSoundEntry& e : entries) {
    // A handle still attached must not reach into the emptied list.
    if (e.owner) e.owner->entry = nullptr;
    if (e.voice) {
      qSndReleaseVoice(e.voice);
      qSndStop(e.voice);
    }
    e = CQEngineSoundEntry{};
  }
  entries.clear();
  ++generation;
}

void ReleaseAllEngineSounds() { EngineSounds().ReleaseAll(); }

// Every use of the entry goes through here. A handle attached under generation 3 finds the list at
// 4 after a release and drops its pointer instead of following it into the emptied list.
CQEngineSoundEntry* CQEngineSoundHandle::Current() {
  if (entry && generation != EngineSounds().generation) entry = nullptr;
  return entry;
}

void CQEngineSoundHandle::Attach(const char* name) {
  // The old entry is given up first; otherwise it would go on naming this handle as its owner
  // after the handle had moved to another sound.
  Detach();
  entry = EngineSounds().FindOrAdd(name);
  generation = EngineSounds().generation;
}

void CQEngineSoundHandle::Detach() {
  Silence();
  entry = nullptr;
}

void CQEngineSoundHandle::Play(const QVec3* position, const QVec3* velocity, int) {
  CQEngineSoundEntry* e = Current();
  // The first handle to play owns the entry until it falls silent. Other handles on the same sound
  // return here and leave the voice where the owner put it.
  if (!e || (e->owner && e->owner != this)) return;
  const float* p = position ? &position->x : nullptr;
  const float* v = velocity ? &velocity->x : nullptr;
  if (e->voice) {
    // A voice that exists is moved, not restarted, so one parked at the far point comes back
    // simply by getting a real position.
    qSndUpdate3D(e->voice, p, v);
  } else if (e->sound) {
    e->voice = qSndPlayAt(e->sound, 1.0f, p, v);
    if (e->voice) qSndHoldVoice(e->voice);
  }
  e->owner = this;
}

void CQEngineSoundHandle::Silence() {
  CQEngineSoundEntry* e = Current();
  // Only the owner may park the voice. A handle that never got to play must not cut off the
  // vehicle now being heard.
  if (!e || e->owner != this) return;
  // Ownership is freed but the voice is kept, held and out of earshot, ready for the next handle
  // that plays this sound.
  e->owner = nullptr;
  if (e->voice) {
    const QVec3 still{0, 0, 0};
    qSndUpdate3D(e->voice, &gFarPoint.x, &still.x);
  }
}

bool CQEngineSoundHandle::Owns() {
  CQEngineSoundEntry* e = Current();
  return e && e->owner == this;
}

// ---- the speed effect ------------------------------------------------------------------------

void CQSpeedEffect::SetEffect(const char* name) {
  Stop();
  definition = name ? qEffAnimFindByName(name) : nullptr;
}

void CQSpeedEffect::Update(gwNode* node, float speed) {
  const float now = qUtlFrameTotal();
  // An instance that ended on its own is gone.
  if (instance && !qEffAnimIfValid(instance)) instance = nullptr;
  // The vehicle passes its throttle as the speed, so the effect runs above nine tenths of full
  // input, forward or backward. Throttle -0.95 starts it; at 0.9 exactly it ends on the first
  // frame whose time is past stopTime.
  if (std::fabs(speed) > 0.9f) {
    stopTime = now;  // no linger time
    if (!instance && definition && node) instance = qEffAnimStartOnNode(definition, node, nullptr);
  } else if (instance && now > stopTime) {
    Stop();
  }
}

void CQSpeedEffect::Stop() {
  // The instance may have ended by itself since the last update, so it is checked before being
  // stopped.
  if (instance && qEffAnimIfValid(instance)) qEffAnimStop(instance);
  instance = nullptr;
}

// ---- HUD icons and cameras -------------------------------------------------------------------

namespace {
QImage* gIcons[3] = {nullptr, nullptr, nullptr};
CQCameraList* gCameras = nullptr;

// The quaternion has its scalar part first and takes half the angle in radians.
QQuat turnAboutX(float angle) { return QQuat{std::cos(angle * 0.5f), std::sin(angle * 0.5f), 0.0f, 0.0f}; }
}  // namespace

void LoadVehicleHudIcons() {
  // The order matters: the position of a name is the kind that VehicleHudIcon looks up.
  static const char* const kNames[3] = {"hud_veh_ally_sm", "hud_veh_enemy_sm", "hud_veh_other_sm"};
  for (int i = 0; i < 3; ++i)
    if (!gIcons[i]) gIcons[i] = qImgLoad(kNames[i], 0);
}

void FreeVehicleHudIcons() {
  for (QImage*& icon : gIcons)
    if (icon) icon = qImgRelease(icon);
}

QImage* VehicleHudIcon(int kind) { return kind >= 0 && kind < 3 ? gIcons[kind] : nullptr; }

// One list is built on first use and shared by all basic vehicles, so changing a camera here
// changes it for each of them. Ids are 0, 1 and 3; GetCamera looks up by id, not by place in the
// list.
CQCameraList* BasicVehicleCameras() {
  if (gCameras) return gCameras;
  gCameras = new CQCameraList;
  gCameras->defaultId = 0;
  auto* chase = new CQFollowCamera(0);
  chase->deltaRot = turnAboutX(-0.06f);
  chase->desiredPos = {0.0f, 0.43f, 1.0f};
  chase->distVaryFactor = 1.0f;
  gCameras->Add(chase);
  auto* close = new CQFollowCamera(1);
  close->desiredPos = {0.0f, 1.0f, 0.0f};
  close->distVaryFactor = 0.0f;
  close->dist = 1.0f;
  gCameras->Add(close);
  auto* top = new CQFollowCamera(3);
  // About -81 degrees, just short of straight down.
  top->deltaRot = turnAboutX(-1.4137164f);
  top->desiredPos = {0.0f, 1.0f, 0.0f};
  top->distVaryFactor = 0.0f;
  top->dist = 150.0f;
  top->distFactor = 0.0f;
  top->distVary = 0.0f;
  gCameras->Add(top);
  return gCameras;
}

void FreeBasicVehicleCameras() {
  delete gCameras;
  // Cleared so that the next call to BasicVehicleCameras builds a new list instead of returning
  // the deleted one.
  gCameras = nullptr;
}

// ---- the vehicle -----------------------------------------------------------------------------

CQBasicVehicle::CQBasicVehicle(CQBasicVehicleController* c, gwNode* n) {
  // Net number 0 binds to no net, so a vehicle made without a controller starts inactive. The
  // vehicle owns whichever controller it ends up with and deletes it in the destructor.
  controller = c ? c : AiVehicleControllerCreate(0);
  // Without the AI's controller a still one keeps the vehicle's record.
  if (!controller) controller = new CQBasicVehicleController();
  controller->SetVehicle(this);
  BasicVehicleCameras();
  // Registration and the hit callback depend on a node; the destructor undoes them under the same
  // condition.
  if (n) {
    SetNode(n);
    qEntRegister(this);
    qWepSetHitCallback(this, n, 1, HitCallback);
  }
}

CQBasicVehicle::~CQBasicVehicle() {
  // The shared sound entry may hold a pointer to this handle, so it must let go before the
  // vehicle's memory does.
  engineSound.Detach();
  speedEffect.Stop();
  delete controller;
  controller = nullptr;
  if (node) {
    // The pointer is kept locally because the vehicle's node is set to null before the tree is
    // deleted. The hit callbacks go first, since they carry this vehicle as their user pointer.
    gwNode* n = node;
    qWepRemoveHitCallbacks(n);
    if (gwNode* w = worldSource ? worldSource() : nullptr) gwNodeRemoveChild(w, n);
    CQTargetable::SetNode(nullptr);
    qEntUnregister(this);
    gwNodeDeleteTree(n);
  }
}

int CQBasicVehicle::HitCallback(void* user, QWepType* weapon, gwDIHit* hit, float damage) {
  if (auto* v = static_cast<CQBasicVehicle*>(user)) v->ApplyDamage(weapon, hit, damage);
  return 0;
}

// Elements 9 to 11 of the matrix are the translation. The pointer looks into the live matrix, so
// it follows the vehicle and is null without one.
const float* CQBasicVehicle::Position() { return matrix ? &matrix->m[9] : nullptr; }

// Makes the matrix agree with the controller's angles. Only the nine rotation elements are
// written, so the position stays. The controller's copy is taken after Refresh, and up is the
// matrix's second row.
void CQBasicVehicle::RefreshPlacement() {
  if (!controller || !matrix) return;
  CQBasicVehicleController& c = *controller;
  const float a[3] = {c.angles.x, c.angles.y, c.angles.z};
  float r[3][3];
  EulerToMatrix(a, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) matrix->m[i * 3 + j] = r[i][j];
  Refresh();
  c.nodeMatrix = *matrix;
  c.up = {matrix->m[3], matrix->m[4], matrix->m[5]};
  // The nose is local -z, hence the negated third row, flattened to the ground plane. With no
  // rotation this gives (0, 0, -1). A nose pointing straight up or down leaves length 0, and the
  // previous heading is kept.
  QVec3 h{-matrix->m[6], 0.0f, -matrix->m[8]};
  if (qVecNormalize(&h) > 0.0f) c.headingVector = h;
}

// The controller thinks first, because its throttle, turn and trigger feed the simulation and
// weapons of the same frame. Inactivity is tested after that, so a controller that goes inactive
// while thinking is silenced at once.
void CQBasicVehicle::Update(float dt) {
  if (!controller) return;
  const int thought = controller->Update(dt);
  if (controller->IsInactive()) {
    flag = 0;
    engineSound.Detach();
    speedEffect.Stop();
    return;
  }
  if (thought != 1 || !controller->IsBrainRunning()) return;
  SimulateStep(this);
  speedEffect.Update(node, controller->throttle);
  if (CQVehicle* player = GamePlayerVehicle()) {
    // This overwrites any aim point path following stored in playerPosition during the same frame,
    // after the simulation step and before the weapons step.
    if (const float* p = player->GetTargetPosition()) controller->playerPosition = {p[0], p[1], p[2]};
  }
  BasicVehicleUpdateWeapons(this, controller->trigger != 0, dt);
  Refresh();
}

QImage* CQBasicVehicle::GetHudIcon(int kind) { return VehicleHudIcon(kind); }

void CQBasicVehicle::SetDamageShading(bool on) {
  if (!node) return;
  if (on && controller) {
    const float red[3] = {1.0f, 0.0f, 0.0f};
    const float ratio = controller->maxHealth != 0.0f ? controller->health / controller->maxHealth : 0.0f;
    // The red deepens with damage: at a quarter of full health the strength is 0.75 * 0.6 = 0.45,
    // and at none it reaches 0.6.
    gwObject3DSetTint(node, red, (1.0f - ratio) * 0.6f);
  }
  gwObject3DSetTintOn(node, on ? 1 : 0);
}

void CQBasicVehicle::Destroy() {
  // The flag lets destruction run once; a second call finds it cleared and returns before the
  // animation and the kill report.
  if (!flag) return;
  engineSound.Detach();
  flag = 0;
  if (controller) {
    controller->health = 0.0f;
    // Health at 0 also matters to an AI controller: its SetProgram refuses a vehicle without
    // health, so a new net cannot revive the wreck.
    controller->state = kBasicStateInactive;
    controller->OnVehicleDestroyed();
    AiVehiclePathTidy(controller);
    if (controller->params.destroyAnim && node) qEffAnimStartOnNode(controller->params.destroyAnim, node, nullptr);
  }
  // Stops any running beam with the rest of the weapons.
  BasicVehicleDestroyWeapons(this);
  qWepReportKill(1, nullptr);
}

// Returns 1 only when damage without a weapon destroys the vehicle, and 0 in all other cases. An
// inactive vehicle loses no health.
int CQBasicVehicle::ApplyDamage(QWepType* weapon, gwDIHit* hit, float damage) {
  if (!controller) return 0;
  if (controller->IsInactive()) {
    flag = 0;
    engineSound.Detach();
    return 0;
  }
  controller->health -= damage;
  if (controller->health <= 0.0f) {
    if (!weapon) {
      Destroy();
      return 1;
    }
    // The shooter is credited before Destroy, while this vehicle is still active. A hit without a
    // shooter, or from a node no entity owns, credits nobody.
    if (gwNode* shooter = qWepGetHitShooter()) {
      if (CQTargetable* killer = CQNodeOwner(shooter).GetEntity()) killer->CreditKill(this);
    }
    Destroy();
    // After Destroy, so the weapon engine keeps this hit as the killing one.
    qWepReportKill(1, hit);
    return 0;
  }
  qWepReportHealthRatio(controller->maxHealth != 0.0f ? controller->health / controller->maxHealth : 0.0f);
  // Only a surviving vehicle is pushed, and only by more than 5 damage from a weapon without this
  // flag bit. With damage 20 and inverse mass 0.05, k is 1 and the impulse gets 0.025 and 1.667;
  // heavier vehicles get less.
  if (weapon && !(weapon->flags & 0x400000u) && damage > 5.0f) {
    const float k = damage * controller->params.inverseMass;
    const QVec3* ends = qWepGetHitPosition();
    QVec3 dir{0, 0, 0};
    if (ends) qVecDirection(&ends[1], &ends[0], &dir);
    ApplyImpulse(this, &dir, k * 0.025f, k * 1.667f);
  }
  return 0;
}

float CQBasicVehicle::GetTonnage() { return controller ? controller->params.mass : 0.0f; }

bool CQBasicVehicle::InDirectionRange(const QVec3* local) {
  return controller && local && controller->params.gunLimits.in(local);
}

// The world variants need the vehicle's matrix to bring the direction into its frame, and answer
// false without one.
bool CQBasicVehicle::InDirectionRangeWorld(const QVec3* world) {
  return controller && world && matrix && controller->params.gunLimits.inFrame(world, matrix);
}

bool CQBasicVehicle::ClampToDirectionRange(const QVec3* local, QVec3* out) {
  return controller && local && out && controller->params.gunLimits.Constrain(local, out);
}

bool CQBasicVehicle::ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) {
  return controller && world && out && matrix && controller->params.gunLimits.ConstrainInFrame(world, matrix, out);
}

float CQBasicVehicle::GetHealthRatio() {
  if (!controller || controller->maxHealth == 0.0f) return 0.0f;
  return controller->health / controller->maxHealth;
}

void CQBasicVehicle::OnTargetingReset() {
  CQVehicle::OnTargetingReset();
  // The voice is parked but the entry stays attached, so a later Play can take it up again; Detach
  // would lose the sound.
  engineSound.Silence();
}

void CQBasicVehicle::SetPlacement(const QVec3* position, float heading) { PlaceBasicVehicle(this, position, heading); }

void CQBasicVehicle::DrawHud(int) {}

void CQBasicVehicle::TakeCamera() {
  if (CQCameraManager* m = CameraManager()) m->SetTarget(this, GetDefaultCamera());
}

CQCamera* CQBasicVehicle::GetCamera(int index) { return BasicVehicleCameras()->FindById(index); }

CQCamera* CQBasicVehicle::GetDefaultCamera() { return BasicVehicleCameras()->GetDefault(); }

float CQBasicVehicle::GetSpeed() { return controller ? controller->throttle * controller->params.maxSpeed : 0.0f; }

float CQBasicVehicle::ThrottleToSpeed(float t) { return controller ? t * controller->params.maxSpeed : 0.0f; }

float CQBasicVehicle::SpeedToThrottle(float s) {
  if (!controller || controller->params.maxSpeed == 0.0f) return 0.0f;
  return s / controller->params.maxSpeed;
}

// Treats speedDamping as speed gained per unit of time: reaching 20 at 5 takes 4. The time counts
// from standstill, and a damping of 0 gives 0.
float CQBasicVehicle::TimeToReachSpeed(float s) {
  if (!controller || controller->params.speedDamping == 0.0f) return 0.0f;
  return s / controller->params.speedDamping;
}

float CQBasicVehicle::TimeToReachCurrentSpeed() { return TimeToReachSpeed(std::fabs(GetSpeed())); }

float CQBasicVehicle::TimeToReachThrottle(float t) { return TimeToReachSpeed(std::fabs(ThrottleToSpeed(t))); }

float CQBasicVehicle::ThrottleReachableIn(float time) {
  if (!controller || controller->params.maxSpeed == 0.0f) return 0.0f;
  // With damping 5, time 2 and top speed 20 the result is 0.5. Longer times stop at 1 and negative
  // ones at 0.
  const float t = controller->params.speedDamping * time / controller->params.maxSpeed;
  return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

float CQBasicVehicle::TurnRadius(float speed, float) {
  if (!controller) return 0.0f;
  // The radius is speed over turn rate, so speed 10 at rate 0.5 gives 20. The lower bound on the
  // rate keeps a vehicle that barely turns from dividing by zero.
  return speed / std::max(controller->params.turnRate, kMinTurnRate);
}

float CQBasicVehicle::CurrentTurnRadius() {
  return controller ? TurnRadius(std::fabs(controller->forwardSpeed), controller->turn) : 0.0f;
}

float CQBasicVehicle::TurnRadiusAtThrottle(float t, float turn) {
  return controller ? TurnRadius(std::fabs(t * controller->params.maxSpeed), turn) : 0.0f;
}

float CQBasicVehicle::ThrottleForTurnRadius(float r, float turn) {
  if (!controller || controller->params.maxSpeed == 0.0f) return 0.0f;
  // Solves radius = speed / rate for speed, then scales to throttle. Rate 0.5, full turn, radius
  // 20 and top speed 40 give 0.25; the sign of the turn does not matter.
  const float t = std::fabs(controller->params.turnRate * turn) * r / controller->params.maxSpeed;
  return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

bool CQBasicVehicle::TestAimLimit(float angle) { return controller && controller->TestAimLimit(angle); }

void CQBasicVehicle::SetAimTarget(const QVec3* point) {
  if (controller) controller->SetAimTarget(point);
}

// Either node may be null and its part is then skipped. The setup goes to the controller, whose
// ReadSetup also sets up the model.
void CQBasicVehicle::ReadTypeData(QRdrNode* typeEntry, QRdrNode* setup) {
  if (typeEntry) {
    QRdrNode* sounds = qRdrFindKey(typeEntry, "sounds");
    if (sounds && sounds->type == kQRdrList) {
      if (const char* engine = qRdrGetString(sounds, "engine")) engineSound.Attach(engine);
    }
    if (const char* motion = qRdrGetString(typeEntry, "motion_anim")) motionAnim = qEffAnimFindByName(motion);
  }
  if (controller && setup) controller->ReadSetup(setup);
}

bool CQBasicVehicle::ReadDynamics(QRdrNode* dynamics, const char* name, const char* typeName) {
  if (!controller) return false;
  // All twelve collide nodes leave the count alone: it stays at twelve.
  controller->collisionCount = kDynCollisionPoints;
  return ReadDynamicsBlock(&controller->params, node, dynamics, name, typeName, &controller->collisionCount);
}

void CQBasicVehicle::PlaceSupportPoints() {
  if (!controller) return;
  controller->ResetState();
  if (const float* p = Position()) {
    // The count is held within the array bounds. Each point is the vehicle's position plus its
    // offset, with no rotation applied.
    const int n = std::min<int>(std::max(controller->collisionCount, 0), kDynCollisionPoints);
    for (int i = 0; i < n; ++i) {
      const QVec3& c = controller->params.collision[i];
      controller->collisionWorld[i] = {p[0] + c.x, p[1] + c.y, p[2] + c.z};
    }
  }
  FindGroundZone(this);
}

void FindGroundZone(CQBasicVehicle* v) {
  gwNode* world = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr;
  const float* p = v ? v->Position() : nullptr;
  if (!world || !p || !v->node) return;
  int surface = 0;
  gwNodeGetAltitudeSurface(v->node, &surface);
  // The vehicle's own altitude surface is switched off during the query so that it does not find
  // itself as ground. The earlier setting is put back right after the query, before any return.
  gwNodeSetAltitudeSurface(v->node, 0);
  // One result is shared by all calls, so the count is cleared before each query and the function
  // must not run on two threads at once.
  static gwDIResult result;
  result.count = 0;
  gwDIQueryGround(world, p[0], 500.0f, p[2], &result);
  gwNodeSetAltitudeSurface(v->node, surface);
  // Surfaces more than 4 above the vehicle are ignored: at height 10 a road at 12 still counts, a
  // bridge at 20 does not. With no hit left, the zone stays as it was.
  const int best = HighestHitBelow(result, p[1] + 4.0f);
  if (best < 0) return;
  SetZoneFromHit(v, result.hits[best]);
}

void SetZoneFromHit(CQBasicVehicle* v, const gwDIHit& hit) {
  if (!v) return;
  int id = -1;
  // An id the hit shares with the mission's zones is preferred; without mission zones or a match,
  // the hit's first id is used.
  if (CQTrov::missionZones) id = gModIdSetFirstCommon(CQTrov::missionZones, &hit.zone);
  if (id == -1) id = hit.zone.ids[0];
  v->SetZone(&hit.zone, id);
}

// A node already bearing the name is used as it is, and the type is then not consulted. Otherwise
// the type's tree is copied, named and added to the world. Null means neither was found or the
// copy failed. The vehicle deletes its node when destroyed, even one that was found by name.
CQBasicVehicle* CreateBasicVehicle(CQBasicVehicleController* controller, const char* typeName, const char* name) {
  gwNode* node = name ? gwListFindByName(kGwListAll, name) : nullptr;
  if (!node) {
    gwNode* type = typeName ? gwListFindByName(kGwListAll, typeName) : nullptr;
    if (!type) return nullptr;
    node = gwNodeCopyTree(type, 1, 0);
    if (!node) return nullptr;
    if (name) gwNodeSetName(node, name);
    gwNode* world = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr;
    if (world) gwNodeAddChild(world, node);
  }
  return new CQBasicVehicle(controller, node);
}
