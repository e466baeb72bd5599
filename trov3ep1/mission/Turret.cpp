// Turrets: the turret file, construction, the per-frame fire loop, target
// acquisition, aiming, hits and deactivation.
#include "Turret.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "AnimHooks.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "Projectile.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "qeff.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

// Indexed by the kind passed to GetHudIcon, in step with gIcons.
const char* const kIconNames[3] = {"hud_turret_ally_sm", "hud_turret_enemy_sm", "hud_turret_other_sm"};
QImage* gIcons[3] = {nullptr, nullptr, nullptr};
// Owned here from LoadTurretsFromTree until UnloadTurretsForMission frees it.
QRdrNode* gTree = nullptr;
// Turrets constructed since the last load. It hands out turretIndex and is the divisor for the
// retargeting turns in AcquireTarget; deleting a turret does not lower it, so the remaining
// indexes stay valid.
uint32_t gCounter = 0;
// Holds every live turret: the constructor adds it and the destructor takes it out.
std::vector<CQTurret*> gTurrets;
gwNode* gWorld = nullptr;

// A world given through TurretsSetWorld takes precedence over the mission's own.
gwNode* turretWorld() { return gWorld ? gWorld : MissionGetWorld(); }

const float kStill[3] = {0.0f, 0.0f, 0.0f};
constexpr float kDegrees = 0.0174532925199f;
constexpr float kHalfPi = 1.570796f;
// Cosine of the widest angle between barrel and target at which a turret may fire, about 27
// degrees.
constexpr float kAimCone = 0.89f;

void report(const char* format, const char* text) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, format, text ? text : "");
}

// ---- reading the record ----------------------------------------------------------------

bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list && qRdrListSize(n) >= 1; }
// Slot 0 of a list is not an item, so a list of size 5 has items 1 to 4, and all indexes passed to
// item start at 1.
int32_t itemCount(const QRdrNode* list) { return isList(list) ? qRdrListSize(list) - 1 : 0; }
// An index out of range, or a node that is no list, gives null, which textOf and numberOf accept;
// readers can therefore chain these calls without checking each step.
QRdrNode* item(QRdrNode* list, int32_t i) { return i >= 1 && i <= itemCount(list) ? &list->value.list[i] : nullptr; }
const char* textOf(const QRdrNode* n) { return n && n->type == kQRdrString && n->value.s ? n->value.s : nullptr; }

// The output is written only on success, so callers can preset a default and keep it when the
// value is missing, of another type, or not finite.
bool numberOf(const QRdrNode* n, float* out) {
  if (!n) return false;
  float v;
  if (n->type == kQRdrFloat)
    v = n->value.f;
  else if (n->type == kQRdrInt)
    v = static_cast<float>(n->value.i);
  else
    return false;
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The value after a key of this list itself (never of a nested list).
QRdrNode* keyOf(QRdrNode* record, const char* key) { return isList(record) ? qRdrFindKeyAt(record, key, 1) : nullptr; }

// A single value may be written bare or as a one-item list.
QRdrNode* single(QRdrNode* value) { return isList(value) && itemCount(value) >= 1 ? item(value, 1) : value; }

bool keyNumber(QRdrNode* record, const char* key, float* out) {
  QRdrNode* v = keyOf(record, key);
  return v && numberOf(single(v), out);
}

// Compares every text item at this level, keys and plain values alike, and does not look into
// nested lists.
bool hasWord(QRdrNode* record, const char* word) {
  for (int32_t i = 1; i <= itemCount(record); ++i) {
    const char* t = textOf(item(record, i));
    if (t && std::strcmp(t, word) == 0) return true;
  }
  return false;
}

// Every name of a list value (a bare name counts as a list of one); false
// when any item is not a name.
bool namesOf(QRdrNode* value, std::vector<const char*>* out) {
  // On failure the names before the bad item stay in the output: animationsOf still uses them,
  // while the PARTS reader clears them. An empty list also counts as failure.
  out->clear();
  if (!value) return false;
  if (const char* t = textOf(value)) {
    out->push_back(t);
    return true;
  }
  for (int32_t i = 1; i <= itemCount(value); ++i) {
    const char* t = textOf(item(value, i));
    if (!t) return false;
    out->push_back(t);
  }
  return !out->empty();
}

std::vector<QAnimDef*> animationsOf(QRdrNode* record, const char* key, const char* turretName) {
  std::vector<QAnimDef*> anims;
  std::vector<const char*> names;
  QRdrNode* v = keyOf(record, key);
  // A missing key is not an error and gives an empty list. Names that match no animation are left
  // out.
  if (!v) return anims;
  if (!namesOf(v, &names)) report("turret %s: an animation list holds something that is not a name", turretName);
  for (const char* n : names)
    if (QAnimDef* a = qEffAnimFindByName(n)) anims.push_back(a);
  return anims;
}

bool nodeActive(const gwNode* n) { return n && (n->flags & kGwNodeActive); }

QVec3 worldOf(gwNode* n) {
  QVec3 p{0, 0, 0};
  if (n) gwNodeGetWorldPosition(n, &p);
  return p;
}

// The position relative to the parent, where worldOf gives the world position; both give the
// origin for a null node.
QVec3 translationOf(gwNode* n) {
  QVec3 p{0, 0, 0};
  if (n) gwObject3DGetTranslate(n, &p.x, &p.y, &p.z);
  return p;
}

// Points are row vectors, so the translation in m[9] to m[11] is added last.
QVec3 transformPoint(const QMatrix& m, const QVec3& p) {
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9],
               p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

// The direction turned into the frame whose rows are m's first three.
QVec3 intoFrame(const QMatrix& m, const QVec3& d) {
  // Each component is the product with one row, which undoes the rotation that transformPoint
  // applies as long as the rows are unit length and perpendicular. Translation plays no part, so
  // only directions belong here.
  return QVec3{d.x * m.m[0] + d.y * m.m[1] + d.z * m.m[2], d.x * m.m[3] + d.y * m.m[4] + d.z * m.m[5],
               d.x * m.m[6] + d.y * m.m[7] + d.z * m.m[8]};
}

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool isShown(const gwNode* n) { return n && (n->flags & kGwNodeActive); }

}  // namespace

// ---- construction ----------------------------------------------------------------------

CQTurret::CQTurret(gwNode* n, QAnimDef* genericDestroyAnim, QRdrNode* record) {
  // The opposing side is the default; Read changes it when the record holds ALLY.
  SetTeams(kTeamOpposingSide);
  turretIndex = gCounter++;
  // The turret stays off until Read finds PARTS in the record and a "healthy" node below this one.
  flag = 0;
  idle = 0;
  directionRange.SetSymmetric(kHalfPi, 6.2831855f);
  gTurrets.push_back(this);
  if (n) {
    SetNode(n);
    qEntRegister(this);
  }
  Read(n, genericDestroyAnim, record);
}

CQTurret::~CQTurret() {
  // Unbinding comes while the object is still whole, because it removes the hit callbacks that
  // carry this pointer; the animation hooks that carry it are dropped afterwards.
  delete antiMissile;
  antiMissile = nullptr;
  if (beamLauncher) beamLauncher = qWepFreeLauncher(beamLauncher);
  if (node) {
    CQTurret::SetNode(nullptr);
    qEntUnregister(this);
  }
  AnimHooksForgetEntity(this);
  auto it = std::find(gTurrets.begin(), gTurrets.end(), this);
  if (it != gTurrets.end()) gTurrets.erase(it);
}

void CQTurret::Read(gwNode* n, QAnimDef* genericDestroyAnim, QRdrNode* record) {
  const char* name = n ? n->name : "";
  std::vector<const char*> names;
  if (QRdrNode* parts = keyOf(record, "PARTS")) {
    healthyNode = n ? gwNodeFindDescendant(n, "healthy") : nullptr;
    if (healthyNode) {
      // Finding the "healthy" node is what switches the turret on. Faulty PARTS names are reported
      // but do not switch it off again; it then has no gun or fire point node.
      flag = 1;
      if (!namesOf(parts, &names) || names.size() < 2 || names.size() > 4) {
        report("turret %s: PARTS needs 2, 3 or 4 node names", name);
        names.clear();
      }
      // The names are positional: two mean gun and fire point, three mean base, gun and fire
      // point, and four add a second fire point. The base is thus read only when there are at
      // least three.
      size_t at = 0;
      if (names.size() >= 3) baseNode = gwNodeFindDescendant(n, names[at++]);
      if (!names.empty()) {
        gunNode = gwNodeFindDescendant(n, names[at++]);
        firePointNodes[0] = gwNodeFindDescendant(n, names[at++]);
        firePointCount = 1;
      }
      if (names.size() == 4) {
        firePointNodes[1] = gwNodeFindDescendant(n, names[at]);
        firePointCount = 2;
      }
    }
  }
  if (QRdrNode* path = keyOf(record, "DEACTIVATE")) {
    if (!namesOf(path, &names)) {
      report("turret %s: DEACTIVATE is not a list of node names", name);
    } else {
      // The first name is searched for in the whole world and each further one below the node just
      // found. If a step fails the result is null, and Update then has no such node to watch.
      gwNode* found = gwListFindByName(kGwListAll, names[0]);
      for (size_t i = 1; found && i < names.size(); ++i) found = gwNodeFindDescendant(found, names[i]);
      deactivationNode = found;
    }
  }
  if (QRdrNode* effect = keyOf(record, "EFFECT")) {
    const char* effectName = textOf(item(effect, 1));
    float duration = 0.0f;
    if (!effectName || !numberOf(item(effect, 2), &duration) || duration < 0.0f) {
      report("turret %s: EFFECT needs a node name and a duration", name);
    } else {
      effectNode = n ? gwNodeFindDescendant(n, effectName) : nullptr;
      effectDuration = duration;
      QModel3D* model = nullptr;
      if (effectNode && gwNodeGetModel(effectNode, &model) == kGwOk && model) gModSetTextureScroll(model, 1, 10.0f, 0.0f);
    }
  }
  float number = 0.0f;
  if (keyOf(record, "HEALTH")) {
    // Health is kept as a fraction, so HEALTH turns into a damage scale: 50 gives 0.02, and a hit
    // of 10 takes away 0.2.
    if (keyNumber(record, "HEALTH", &number) && number > 0.0f)
      damageScale = 1.0f / number;
    else
      report("turret %s: HEALTH is not a positive number", name);
  }
  // A named animation that cannot be found leaves the turret without one. Only when the key is
  // absent does it fall back, first to an animation named like the node and then to the file's
  // generic one.
  if (QRdrNode* d = keyOf(record, "DESTROY_ANIM")) {
    const char* animName = textOf(single(d));
    destroyAnim = animName ? qEffAnimFindByName(animName) : nullptr;
  } else {
    destroyAnim = n ? qEffAnimFindByName(n->name) : nullptr;
    if (!destroyAnim) destroyAnim = genericDestroyAnim;
  }
  onFireAnims = animationsOf(record, "ONFIRE_ANIM", name);
  wakeupAnims = animationsOf(record, "WAKEUP_ANIM", name);
  sleepAnims = animationsOf(record, "SLEEP_ANIM", name);
  auxAnims = animationsOf(record, "AUX_ANIM", name);
  for (QAnimDef* a : auxAnims) InstallTurretAnimHooks(this, a);
  int32_t on = 0;
  if (qRdrNodeBool(single(keyOf(record, "IS_IDLE")), &on)) idle = on ? 1 : 0;
  if (QRdrNode* sounds = keyOf(record, "SOUNDS")) {
    if (const char* s = textOf(single(keyOf(sounds, "FIRE")))) fireSound = qSndFind(s);
  }
  if (QRdrNode* limits = keyOf(record, "LIMITS")) {
    // Without usable YAW numbers the turret may turn all the way round. A pair of -90 and 90
    // becomes about -1.57 and 1.57 radians; pitch is held to a quarter turn either way in each
    // case.
    float yaw[2] = {-360.0f, 360.0f};
    if (QRdrNode* y = keyOf(limits, "YAW")) {
      float a = 0, b = 0;
      if (numberOf(item(y, 1), &a) && numberOf(item(y, 2), &b)) {
        yaw[0] = a;
        yaw[1] = b;
      } else {
        report("turret %s: LIMITS YAW needs two numbers", name);
      }
    }
    directionRange.SetLimits(-kHalfPi, kHalfPi, yaw[0] * kDegrees, yaw[1] * kDegrees);
  }
  int32_t bbox = 1;
  if (QRdrNode* b = keyOf(record, "BBOX")) qRdrNodeInt(single(b), &bbox);
  if (QRdrNode* weapon = keyOf(record, "WEAPON")) {
    if (const char* w = textOf(single(keyOf(weapon, "NAME")))) weaponType = qWepFindType(w);
    int32_t ammo = 0;
    if (qRdrNodeInt(single(keyOf(weapon, "AMMO")), &ammo)) ammoCount = ammo;
    // The range falls back in steps: DETECTION_RANGE if given, else the weapon's own range, else
    // 200 when the weapon type is unknown.
    detectionRange = weaponType ? weaponType->range : 200.0f;
    if (keyNumber(weapon, "DETECTION_RANGE", &number) && number >= 0.0f) detectionRange = number;
    if (QRdrNode* fl = keyOf(weapon, "FIRE_LIMITS")) {
      float a = 0, b = 0;
      if (numberOf(item(fl, 1), &a) && numberOf(item(fl, 2), &b) && a >= 0.0f && b >= 0.0f) {
        burstDuration = a;
        burstPause = b;
      } else {
        report("turret %s: FIRE_LIMITS needs two numbers of seconds", name);
      }
    }
    // The number is used as the time between shots, not as shots per time: 2 makes Fire wait 2
    // after each shot.
    if (keyNumber(weapon, "FIRE_RATE", &number) && number >= 0.0f) fireInterval = number;
  }
  if (keyOf(record, "AMS_RANGE")) {
    // With an anti-missile system the turret aims at incoming projectiles instead of vehicles, and
    // Aim turns it faster.
    if (keyNumber(record, "AMS_RANGE", &number) && number > 0.0f) {
      antiMissile = new CQAntiMissile;
      antiMissile->Init(number, 0.0f, 100);
      hasAntiMissile = 1;
    } else {
      report("turret %s: AMS_RANGE is not a positive number", name);
    }
  }
  if (hasWord(record, "ALLY")) {
    SetTeams(static_cast<uint32_t>(TeamOfSide(0)));
    teamRelationsCurrent = false;
  }
  float height = 8.0f, width = 4.0f;
  // The value read here stays in number until the radius is set at the end, so number must not be
  // reused in between.
  const bool hasHeight = keyNumber(record, "TURRET_HEIGHT", &number) && number > 0.0f;
  // Everything below places, measures or hooks the node, so a turret without one keeps only what
  // the record said.
  if (!n) return;

  worldPosition = worldOf(n);
  float rx = 0, ry = 0, rz = 0;
  gwObject3DGetRotate(n, &rx, &ry, &rz);
  aimDirection = QVec3{rx, ry, rz};
  qVecNormalize(&aimDirection);
  // These point at the nodes' own matrices; Aim reads the gun's pivot through them.
  baseMatrix = baseNode ? gwObject3DGetMatrix(baseNode) : nullptr;
  gunMatrix = gunNode ? gwObject3DGetMatrix(gunNode) : nullptr;
  // The offsets are relative to each fire point's parent; Fire later carries them into the world
  // with the gun's matrix.
  for (int i = 0; i < 2; ++i) firePointPositions[i] = translationOf(firePointNodes[i]);
  // The effect starts hidden because Fire takes a hidden effect as the sign that the charge-up has
  // not begun.
  if (effectNode) gwNodeSetActive(effectNode, 0);
  if (healthyNode) gwNodeSetIntersectBBOX(healthyNode, bbox ? 1 : 0);
  if (weaponType && (weaponType->flags & kQWepBeam)) {
    beamLauncher = qWepCreateLauncher(weaponType, n, &zone, 0, &muzzlePoint, &fireDirection, 1);
    // For a beam this replaces FIRE_RATE. The next call to Fire then falls exactly when the burst
    // ends, which is where the beam gets switched off.
    fireInterval = burstDuration;
  }
  if (destroyAnim) {
    qEffAnimResume(destroyAnim, n);
    if (gwNode* destroyed = gwNodeFindDescendant(n, "destroyed")) gwNodeSetActive(destroyed, 0);
    if (healthFraction > 0.0f && !qWepSetHitCallback(this, n, 1, TurretHitCallback))
      report("Failed to install weapons callback for (%s)", name);
  } else {
    report("No destroy animation for (%s)", name);
  }
  gwListFlushUpdates();
  float box[6];
  // Without a box the height 8 and width 4 set above are used.
  if ((n->flags & kGwNodeHasBox) && gwNodeGetBox(n, box) == kGwOk) {
    height = box[4] - box[1];
    width = box[3] - box[0];
  }
  if (gwNode* c = GetCentroidNode()) gwObject3DTranslate(c, 0.0f, 0.5f * height, 0.0f);
  if (gwNode* t = GetTargetNode()) gwObject3DTranslate(t, 0.0f, 0.65f * height, 0.0f);
  // For a box 4 high and 4 wide the helpers go up to 2 and 2.6, and the radius is the larger of 4
  // and 4.6. TURRET_HEIGHT replaces only the radius, not the helper heights.
  radius = hasHeight ? number : std::max(height, width * 1.15f);
  effectiveSensorRange = detectionRange;
  effectiveSensorRangeSq = detectionRange * detectionRange;
  RefreshIfLinked();
}

gwNode* CQTurret::SetNode(gwNode* n, const char* name, const char* centroidName, const char* targetName) {
  // Must run before the base class lets go of the node, since afterwards there is nothing to
  // remove the callbacks from.
  if (!n && node) qWepRemoveHitCallbacks(node);
  return CQTargetable::SetNode(n, name, centroidName, targetName);
}

void CQTurret::ResumeAuxAnims() {
  for (QAnimDef* a : auxAnims) qEffAnimResume(a, node);
}

// ---- overrides ---------------------------------------------------------------------------

QImage* CQTurret::GetHudIcon(int kind) { return kind >= 0 && kind < 3 ? gIcons[kind] : nullptr; }

void CQTurret::SetDamageShading(bool on) {
  if (!flag || !node) return;
  if (on) {
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // The tint grows with the damage: a quarter of the health left gives 0.75 * 0.6 = 0.45.
    // Switching off skips this step and only turns the tint off.
    gwObject3DSetTint(node, red, (1.0f - healthFraction) * 0.6f);
  }
  gwObject3DSetTintOn(node, on ? 1 : 0);
}

void CQTurret::Destroy() {
  healthFraction = 0.0f;
  // Deactivate credits whoever is in killer, so a turret destroyed this way counts for the player.
  killer = GamePlayerVehicle();
  Deactivate(true);
}

// The wake and sleep codes only flip idle; the turret stays bound and keeps its target. Codes not
// known here go to the base class.
void CQTurret::HandleEvent(int code) {
  if (code == kAnimEventWake)
    idle = 0;
  else if (code == kAnimEventSleep)
    idle = 1;
  else if (code == kAnimEventDestroy)
    Deactivate(true);
  else
    CQTargetable::HandleEvent(code);
}

namespace {
QMatrix frameOf(const QQuat& q) {
  QMatrix m{};
  qQuatToMatrix(&q, m.m);
  return m;
}
}  // namespace

bool CQTurret::InDirectionRange(const QVec3* local) { return local && directionRange.in(local); }
bool CQTurret::InDirectionRangeWorld(const QVec3* world) {
  // The world variants differ from the local ones only in measuring the range within the frame of
  // the turret's orientation.
  const QMatrix m = frameOf(orientation);
  return world && directionRange.inFrame(world, &m);
}
bool CQTurret::ClampToDirectionRange(const QVec3* local, QVec3* out) {
  return local && out && directionRange.Constrain(local, out);
}
bool CQTurret::ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) {
  const QMatrix m = frameOf(orientation);
  return world && out && directionRange.ConstrainInFrame(world, &m, out);
}

bool CQTurret::IsActive() {
  // A sleeping turret is never active, and an awake one only when its zones share an id with the
  // player's.
  if (!flag || idle == 1) return false;
  CQVehicle* player = GamePlayerVehicle();
  return player && gModIdSetsIntersect(&zone, &player->zone);
}

bool CQTurret::KeepUpdating() {
  // The contact pass keeps the reference to the player in the second slot.
  const CQTargetRef* playerRef = this->playerRef;
  // Squared distances are compared, which saves a root: a range of 200 is tested as 40000.
  return flag && playerRef && playerRef->distanceSquared < detectionRange * detectionRange;
}

// ---- the frame ---------------------------------------------------------------------------

void CQTurret::Update(float dt) {
  // Kept for Aim, which needs the step to turn at a rate independent of the frame rate.
  frameStep = dt;
  // Tested before idle, so that a sleeping turret without health is shut down too.
  if (healthFraction <= 0.0f) {
    Deactivate(true);
    return;
  }
  if (idle) return;
  worldPosition = worldOf(node);
  // A turret whose nodes were switched off, or whose DEACTIVATE node was, shuts down quietly,
  // without the destroy animation.
  if (!nodeActive(healthyNode) || !nodeActive(node) || (deactivationNode && !nodeActive(deactivationNode))) {
    Deactivate(false);
    return;
  }
  // A mine never aims: as soon as there is a target it plays its destroy animation and detonates
  // where it stands.
  if (weaponType && (weaponType->flags & kQWepMine)) {
    if (AcquireTarget()) {
      if (destroyAnim && node) qEffAnimStartOnNode(destroyAnim, node, kStill);
      qWepRemoteDetonate(weaponType, &worldPosition, node);
    }
    return;
  }
  const float now = qUtlFrameTotal();
  // True during the charge-up, when the effect is visible and the shot still lies ahead.
  if (isShown(effectNode) && now < nextFireTime) {
    QModel3D* model = nullptr;
    if (gwNodeGetModel(effectNode, &model) == kGwOk && model) gModScrollTexture(model);
  }
  // The order of the conditions matters: Aim must run first, as it decides fireEnabled for this
  // frame. Losing the target clears fireEnabled.
  if (!AcquireTarget()) {
    fireEnabled = 0;
  } else if (Aim(&targetPoint) && fireEnabled && now >= nextFireTime) {
    Fire(now);
  }
  // Comes after firing, so a beam is stopped in the same frame in which Fire ended its burst or
  // the target was lost.
  if (beamLauncher && !fireEnabled && beamOn) {
    beamOn = 0;
    qWepBeamStop(beamLauncher);
  }
}

void CQTurret::Fire(float now) {
  // With an effect each shot takes two calls. At time 10 with a duration of 1.5, the first call
  // shows the effect; the second comes at 11.5 or later, finds it visible, hides it and fires.
  if (effectNode && !isShown(effectNode)) {
    // The charge-up: the effect shows for its duration before the shot.
    nextFireTime = now + effectDuration;
    gwNodeSetActive(effectNode, 1);
    return;
  }
  // A burstEnd of zero means that no burst is running. The first shot at time 10 with a duration
  // of 3 sets it to 13.
  if (burstDuration != 0.0f && burstEnd == 0.0f) burstEnd = now + burstDuration;
  if (effectNode) gwNodeSetActive(effectNode, 0);
  // Two fire points take turns, while a turret with one or none uses slot 0.
  if (firePointCount < 2)
    firePointIndex = 0;
  else
    firePointIndex = (firePointIndex + 1) % firePointCount;
  QMatrix gunWorld{};
  gwNode* gun = gunNode ? gunNode : node;
  // If the matrix cannot be had, the muzzle point of the previous shot stays in use.
  if (gun && gwNodeGetWorldMatrix(gun, &gunWorld) == 0) muzzlePoint = transformPoint(gunWorld, firePointPositions[firePointIndex]);
  qVecDirection(&muzzlePoint, &targetPoint, &fireDirection);
  if (weaponType && weaponType->gravity != 0.0f) {
    const float y = qWepAimPitchForTarget(weaponType, &muzzlePoint, 0, &targetPoint, nullptr);
    // An answer of -1 leaves the straight line to the target in place. Otherwise, a level
    // direction (0.6, 0, 0.8) with y = 0.6 is scaled by 0.8 to (0.48, 0.6, 0.64), which again has
    // length 1.
    if (y != -1.0f) {
      // The vertical component takes the ballistic value; the horizontal
      // part is rescaled so the direction stays a unit vector.
      const float yy = std::clamp(y, -1.0f, 1.0f);
      const float h = std::sqrt(fireDirection.x * fireDirection.x + fireDirection.z * fireDirection.z);
      const float want = std::sqrt(1.0f - yy * yy);
      const float s = h > 0.0f ? want / h : 0.0f;
      fireDirection = QVec3{fireDirection.x * s, yy, fireDirection.z * s};
    }
  }
  if (antiMissile && antiMissileFound) {
    antiMissile->Engage(1.0f);
    // Cleared so that one sighting is engaged once; AcquireTarget sets it again.
    antiMissileFound = 0;
  }
  if (fireSound) qSndPlayAt(fireSound, 1.0f, &worldPosition.x, nullptr);
  if (!beamLauncher) {
    if (weaponType) {
      qWepTypeSelectMuzzleAnim(weaponType, 0);
      if ((weaponType->fire.flags & 0x2) && firePointNodes[firePointIndex])
        qWepTypeSetMuzzleNode(weaponType, firePointNodes[firePointIndex]);
      CQVehicle* player = GamePlayerVehicle();
      const bool hostile = player && (player->teamMask & enemyMask) != 0;
      // The lock is set just around this launch and cleared right after, so that it does not carry
      // over to the next shot fired by someone else.
      qWepSetNextShotLock(&lockActive, &lockTarget);
      LaunchProjectile(weaponType, node, nullptr, &muzzlePoint, &fireDirection, &launchVelocity, 0, nullptr, hostile);
      qWepSetNextShotLock(nullptr, nullptr);
    }
    // These play for projectile weapons only; a beam turret never gets to this loop.
    for (QAnimDef* a : onFireAnims) qEffAnimStartOnNode(a, node, kStill);
  } else if (!beamOn) {
    beamOn = 1;
    qWepSetNextShotLock(&lockActive, &lockTarget);
    qWepBeamStart(beamLauncher);
    qWepSetNextShotLock(nullptr, nullptr);
  }
  // Continuing the example, the first shot at 13 or later ends the burst, and with a pause of 5
  // the next one waits until 18. Clearing fireEnabled lets Update stop a beam at once.
  if (burstDuration != 0.0f && now >= burstEnd) {
    burstEnd = 0.0f;
    fireEnabled = 0;
    nextFireTime = now + burstPause;
  } else {
    nextFireTime = now + fireInterval;
  }
}

bool CQTurret::AcquireTarget() {
  const QVec3* point = nullptr;
  gwNode* targetNode = nullptr;
  // A turret with an anti-missile system looks for projectiles only and never falls back to
  // vehicles.
  if (antiMissile) {
    antiMissileFound = antiMissile->FindIncomingProjectile(0, &worldPosition) ? 1 : 0;
    point = antiMissile->GetTargetPosition();
  } else {
    // The nearest-enemy search is spread over the frames: with 8 turrets, frame 19 is the turn of
    // index 19 % 8 = 3. The first test keeps the modulo from dividing by zero.
    if (gCounter && static_cast<uint32_t>(qVidFrameCount) % gCounter == turretIndex) TargetNearestVisibleEnemy();
    CQTargetable* t = currentTarget ? currentTarget->GetTarget() : nullptr;
    // Targets other than vehicles are ignored here.
    if (t && t->AsVehicle()) {
      point = reinterpret_cast<const QVec3*>(t->GetTargetPosition());
      targetNode = t->GetNode();
    }
  }
  if (!point) {
    hasTarget = 0;
    return false;
  }
  targetPoint = *point;
  // The lock keeps the pointer to the target's own position, whereas targetPoint is a copy taken
  // for this frame.
  lockTarget = QWepLockTarget{targetNode, point, nullptr};
  lockActive = 1;
  hasTarget = 1;
  return true;
}

bool CQTurret::Aim(const QVec3* point) {
  if (!point || !node) return false;
  QMatrix world{};
  if (gwNodeGetWorldMatrix(node, &world) != 0) return false;
  // The angle is measured from the gun's pivot, or from the node's origin when there is no gun,
  // and then expressed in the turret's own frame, where the limits apply.
  const QVec3 pivot = transformPoint(world, gunMatrix ? QVec3{gunMatrix->m[9], gunMatrix->m[10], gunMatrix->m[11]}
                                                      : QVec3{0, 0, 0});
  QVec3 desired = intoFrame(world, QVec3{point->x - pivot.x, point->y - pivot.y, point->z - pivot.z});
  const float distance = qVecNormalize(&desired);
  const float h = qMathExpNeg(frameStep * (hasAntiMissile ? 8.0f : 3.0f));
  const QVec3 old = aimDirection;
  // The old direction keeps the share h and the wanted one gets the rest, so the turret swings
  // round gradually. The blend is shorter than a unit vector and has to be normalized again.
  aimDirection = QVec3{h * old.x + (1 - h) * desired.x, h * old.y + (1 - h) * desired.y, h * old.z + (1 - h) * desired.z};
  qVecNormalize(&aimDirection);
  // Judged after the turn: the target must be closer than the detection range and inside the aim
  // cone.
  fireEnabled = distance < detectionRange && dot(desired, aimDirection) > kAimCone ? 1 : 0;
  const float x = aimDirection.x, y = aimDirection.y, z = aimDirection.z;
  // As the direction has unit length, c is the cosine of the pitch and y its sine. Yaw counts from
  // -z: (0, 0, -1) gives cs = 1 and sn = 0. Straight up or down leaves no yaw to compute, so the
  // presets hold.
  const float c = qMathFastSqrt(x * x + z * z);
  float cs = 1.0f, sn = 0.0f;
  if (c != 0.0f) {
    cs = -z / c;
    sn = -x / c;
  }
  if (!directionRange.in(&aimDirection)) {
    // Outside the limits the old direction comes back and no node is moved, so the turret rests at
    // its last allowed pose.
    aimDirection = old;
    fireEnabled = 0;
    return false;
  }
  if (baseMatrix && baseNode) {
    // With a base the work is split: the base takes the yaw and the gun only the pitch. Both start
    // from a copy of the current matrix, so their translations survive.
    QMatrix b = *baseMatrix;
    b.m[0] = cs;
    b.m[2] = -sn;
    b.m[6] = sn;
    b.m[8] = cs;
    gwObject3DSetMatrix(baseNode, b.m);
    if (gunMatrix && gunNode) {
      QMatrix g = *gunMatrix;
      g.m[4] = c;
      g.m[5] = y;
      g.m[7] = -y;
      g.m[8] = c;
      gwObject3DSetMatrix(gunNode, g.m);
    }
  } else if (gunMatrix && gunNode) {
    // A lone gun takes both turns in one matrix, pitch first and then yaw. The negated third row
    // equals the aim direction: -c * sn is x, y stays y, and -c * cs is z.
    QMatrix g = *gunMatrix;
    g.m[0] = cs;
    g.m[2] = -sn;
    g.m[3] = sn * y;
    g.m[4] = c;
    g.m[5] = cs * y;
    g.m[6] = c * sn;
    g.m[7] = -y;
    g.m[8] = c * cs;
    gwObject3DSetMatrix(gunNode, g.m);
  }
  return true;
}

int CQTurret::OnHit(float damage) {
  healthFraction -= damage * damageScale;
  // Stored before Deactivate, which hands out the credit. After a hit that leaves health it stays
  // set, so a later shutdown is credited to the last shooter.
  killer = CQNodeOwner(qWepGetHitShooter()).GetEntity();
  if (healthFraction > 0.0f) {
    qWepReportHealthRatio(healthFraction);
  } else {
    Deactivate(true);
    qWepReportKill(1, nullptr);
  }
  return 0;
}

// Safe to reach more than once as far as credit goes, because killer is cleared at the end.
// Clearing flag makes IsActive and KeepUpdating answer false, and without its callbacks the node
// passes on no more hits.
void CQTurret::Deactivate(bool destroyed) {
  if (killer) killer->CreditKill(this);
  if (destroyed && destroyAnim && node) qEffAnimStartOnNode(destroyAnim, node, kStill);
  flag = 0;
  if (isShown(effectNode)) gwNodeSetActive(effectNode, 0);
  if (node) qWepRemoveHitCallbacks(node);
  if (beamOn) {
    beamOn = 0;
    if (beamLauncher) qWepBeamStop(beamLauncher);
  }
  killer = nullptr;
}

int TurretHitCallback(void* user, QWepType*, gwDIHit* hit, float damage) {
  // The node hit names its turret; the user data is the turret that installed the record.
  CQTurret* t = hit ? CQNodeOwner(hit->node).GetTurret() : nullptr;
  if (!t) t = static_cast<CQTurret*>(user);
  return t ? t->OnHit(damage) : 0;
}

// ---- the mission's turrets ---------------------------------------------------------------

uint32_t TurretCount() { return gCounter; }
void TurretsSetWorld(gwNode* world) { gWorld = world; }
// This is the live list, not a copy; deleting a turret changes it, so it must not be walked with a
// plain iterator while turrets are deleted.
const std::vector<CQTurret*>& Turrets() { return gTurrets; }

bool LoadTurretsForMission(const char* fileName, const QIdSet* zones) {
  QRdrNode* tree = fileName ? qRdrReadFile(fileName, nullptr) : nullptr;
  if (!tree) {
    report("Failed to read %s", fileName);
    return false;
  }
  // The tree now belongs to LoadTurretsFromTree and must not be freed here.
  return LoadTurretsFromTree(tree, zones);
}

bool LoadTurretsFromTree(QRdrNode* tree, const QIdSet* zones) {
  // Frees the tree held so far, so the tree passed in must not be that same one.
  UnloadTurretsForMission();
  // Each mission's turrets count from 0, so the retargeting turns stay one
  // turret per frame however many missions were loaded before.
  gCounter = 0;
  for (int i = 0; i < 3; ++i) gIcons[i] = qImgAcquire(kIconNames[i]);
  gTree = tree;
  if (!tree) return false;
  QAnimDef* generic = nullptr;
  if (const char* g = textOf(single(keyOf(tree, "GENERIC_DESTROY_ANIM")))) generic = qEffAnimFindByName(g);
  QRdrNode* list = keyOf(tree, "TURRET");
  // Prefixes and records alternate: pair 0 is items 1 and 2, pair 1 is items 3 and 4. With an odd
  // count the last item is reported and ignored.
  const int32_t items = itemCount(list);
  if (list && !isList(list)) report("turret file: TURRET is not a list%s", "");
  if (items % 2) report("turret file: TURRET ends with a prefix without a record%s", "");
  if (items / 2 > kTurretMaxRecords) report("turret file: only the first records of TURRET are read%s", "");
  const int32_t pairs = std::min(items / 2, kTurretMaxRecords);
  for (int32_t p = 0; p < pairs; ++p) {
    const char* prefix = textOf(item(list, 2 * p + 1));
    QRdrNode* record = item(list, 2 * p + 2);
    if (!prefix || !*prefix || !isList(record)) {
      report("turret file: record %s is not a node-name prefix and a list", std::to_string(p + 1).c_str());
      // One bad pair costs only itself; the following ones are still read.
      continue;
    }
    std::vector<gwNode*> nodes;
    gwListMatchPrefix(prefix, kGwListAll);
    for (gwNode* n = gwListMatchPrefix(nullptr, kGwListAll); n; n = gwListMatchPrefix(nullptr, kGwListAll)) {
      gwNode* healthy = gwNodeFindDescendant(n, "healthy");
      // A node becomes a turret only if a "healthy" node below it is active. The matches are
      // gathered before any turret is built, since building one searches the node lists too.
      if (nodeActive(healthy)) nodes.push_back(n);
    }
    for (gwNode* n : nodes) {
      // Reaching the limit ends the load, but with true, as the turrets made so far stay in use.
      if (gTurrets.size() >= static_cast<size_t>(kTurretMaxPerMission)) {
        report("turret file: more turrets than a mission holds; %s and later nodes get none", n->name);
        return true;
      }
      // An entity already owning the node is only reported; the turret is built all the same.
      if (CQTargetable* owner = CQNodeOwner(n).GetEntity()) {
        gwNode* ownerNode = owner->GetNode();
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "EntityApp: %s, Turret: %s", ownerNode ? ownerNode->name : "",
                    n->name);
      }
      // The pointer is not lost: the constructor has put the turret into gTurrets.
      auto* t = new CQTurret(n, generic, record);
      if (gwNode* world = turretWorld()) t->CheckZone(world, zones);
      t->ResumeAuxAnims();
    }
  }
  return true;
}

// The deletion loop ends because each destructor takes its turret out of gTurrets. The tree is
// freed last, and each pointer released here is nulled, so calling this with nothing loaded does
// no harm.
void UnloadTurretsForMission() {
  for (QImage*& icon : gIcons) {
    if (icon) qImgRelease(icon);
    icon = nullptr;
  }
  // Turrets the mission's entities did not take are deleted here.
  while (!gTurrets.empty()) delete gTurrets.back();
  if (gTree) gTree = qRdrFree(gTree);
}
