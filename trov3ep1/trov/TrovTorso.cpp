// Torso and arm aiming: view modes, rate and position steering, recoil,
// tilt and shake, the cockpit cage and headlight, arm aim and recoil poses.
#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovLight.h"
#include "TrovParts.h"
#include "Weapon.h"
#include "qeff.h"
#include "qsnd.h"

namespace {

// Quaternions here are stored w first, with the half angle. A positive angle turns the forward
// direction (0, 0, -1) towards -x, so twist has the opposite sign to the yaw that
// ClampAimDirection returns.
QQuat yawBy(float a) { return {std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f}; }
QQuat pitchBy(float b) { return {std::cos(b * 0.5f), std::sin(b * 0.5f), 0.0f, 0.0f}; }

QQuat mul(const QQuat& a, const QQuat& b) {
  QQuat o;
  qQuatMultiply(&a, &b, &o);
  return o;
}

QQuat normalised(const QQuat& q) {
  QQuat o;
  qQuatNormalize(&q, &o);
  return o;
}

QVec3 rotate(const QQuat& q, const QVec3& v) {
  QVec3 o;
  qQuatRotate(&q, &v, &o);
  return o;
}

// Each component the dot product of a row of m with v.
QVec3 byRows(const QMatrix& m, const QVec3& v) {
  // The rows are the node's axes expressed in world space, as toWorld in FindHitSection uses them.
  // The dot products therefore take a world direction into the node's own frame; translation plays
  // no part.
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// On false the three outputs are left unset, so a caller must test the result before reading them.
bool cameraLookLimits(CQTrov* trov, float* left, float* down, float* up) {
  CQCamera* c = trov ? trov->GetCamera(1) : nullptr;
  CQFollowCamera* f = c ? c->AsFollowCamera() : nullptr;
  if (!f) return false;
  *left = f->limitLeft;
  *down = f->limitDown;
  *up = f->limitUp;
  return true;
}

bool followedWithSlowHud(CQTrov* trov) {
  return trov && CameraFollowedVehicle() == trov && HudPresent(trov) && !HudStateBit4(trov);
}

bool groupsAimPoint(CQTrov* trov, QVec3* out) { return trov && WeaponGroupsAimPoint(trov->weaponGroups, out); }

// Crossing of segments ab and cd in x and z.
bool crossesXZ(const QVec3& a, const QVec3& b, const QVec3& c, const QVec3& d) {
  // The sign tells on which side of the line pq the point r lies; zero means it is on the line.
  const auto side = [](const QVec3& p, const QVec3& q, const QVec3& r) {
    return (q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x);
  };
  const float d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  // Each segment must have its ends on opposite sides of the other. The zero tests reject touching
  // ends and collinear segments, which the sign comparison alone could count as a crossing.
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

}  // namespace

// These three hooks can be replaced or set to null; each place that calls one tests it first and
// has a fallback.
bool (*CQTrovTorsoPart::lookLimits)(CQTrov*, float*, float*, float*) = cameraLookLimits;
bool (*CQTrovTorsoPart::slowAim)(CQTrov*) = followedWithSlowHud;
bool (*CQTrovArmPart::aimPointOf)(CQTrov*, QVec3*) = groupsAimPoint;

// ---- torso ----

CQTrovTorsoPart::CQTrovTorsoPart(CQTrov* o) : CQTrovPart(o, nullptr, kZoneTorso) {}

CQTrovTorsoPart::~CQTrovTorsoPart() { delete headlight; }

// The base call may change node, so the headlight is attached again afterwards or it would stay
// with the former model.
void CQTrovTorsoPart::SelectModel(int index) {
  CQTrovPart::SelectModel(index);
  if (headlight && node) headlight->AttachTo(node, nullptr);
}

bool CQTrovTorsoPart::Attach() {
  if (!CQTrovPart::Attach()) return false;
  LoadTorsoLimits();
  if (CQTrovDefinition* def = owner ? TrovLibGetDefinition(owner->Chassis()) : nullptr) {
    shakePitch = def->shakePitch;
    shakeYaw = def->shakeYaw;
    shakeRoll = def->shakeRoll;
    shakeFreq = def->shakeFreq;
    shakeDamp = def->shakeDamp;
    // Created once and kept, so a second Attach doesn't leak the first light.
    if (!headlight) headlight = CQSpotlight::Create(node, &def->headlight);
  }
  gwNode* outline = node ? gwNodeFindSubNode(node, "torso_polys") : nullptr;
  float box[6];
  // The comma operator refreshes the subtree before the box is read. The larger absolute extent of
  // each axis is kept: x from -3 to 2 gives a halfWidth of 3. If the box can't be read, the former
  // sizes stay.
  if (gwNodeUpdateSubtree(outline ? outline : node), gwNodeGetBox(outline ? outline : node, box) == 0) {
    halfWidth = std::max(std::fabs(box[0]), std::fabs(box[3]));
    halfDepth = std::max(std::fabs(box[2]), std::fabs(box[5]));
  }
  ShowCockpitFrame(false);
  return true;
}

void CQTrovTorsoPart::LoadTorsoLimits() {
  if (CQTrovDefinition* def = owner ? TrovLibGetDefinition(owner->Chassis()) : nullptr) {
    twistLimit = def->twistLimit;
    minPitch = def->minPitch;
    maxPitch = def->maxPitch;
  }
}

// Writes to the same three fields as LoadTorsoLimits, so the order of the two calls decides which
// limits the next clamp uses. When the hook gives no answer, the limits already loaded remain in
// force.
void CQTrovTorsoPart::LoadLookLimits() {
  float left, down, up;
  if (lookLimits && lookLimits(owner, &left, &down, &up)) {
    twistLimit = left;
    minPitch = down;
    maxPitch = up;
  }
}

// Armour and internals are kept as fractions starting at 1, with the scale beside them. Section 0
// is copied from the base part's values, so the base call has to come first.
void CQTrovTorsoPart::InitStructure(const CQTrovConfig* config) {
  if (!config) return;
  CQTrovPart::InitStructure(config);
  const int side = owner ? TrovLibGetInternalSideTorso(owner->Chassis()) : 0;
  for (int s = 1; s < 6; ++s) {
    sectionArmour[s] = 1.0f;
    sectionScale[s] = ArmourScaleOf(config->GetArmourPoints(s));
  }
  sectionArmour[0] = armour;
  sectionScale[0] = armourScale;
  for (int i = 0; i < 2; ++i) {
    sideInternal[i] = 1.0f;
    sideScale[i] = InternalScaleOf(side);
  }
}

float CQTrovTorsoPart::GetArmour(int s) { return s <= 0 || s > 5 ? armour : sectionArmour[s]; }
float CQTrovTorsoPart::GetArmourScale(int s) { return s <= 0 || s > 5 ? armourScale : sectionScale[s]; }
// Front and rear sections of one column share an internal structure: sections 1 and 4 both give
// side 1, the left, while 0 and 3 give the centre.
float CQTrovTorsoPart::GetInternal(int s) {
  const int side = s % 3;
  return side == 0 ? internal : sideInternal[side - 1];
}
float CQTrovTorsoPart::GetInternalScale(int s) {
  const int side = s % 3;
  return side == 0 ? internalScale : sideScale[side - 1];
}

// A section whose internal structure is gone can't regain armour, whatever value is passed.
// Section 0 lives both in armour and in sectionArmour[0], and both are written to keep them equal.
void CQTrovTorsoPart::SetArmour(float f, int s) {
  if (s < 0 || s > 5) return;
  if (destroyed || GetInternal(s) <= 0.0f) f = 0.0f;
  if (s == 0) armour = f;
  sectionArmour[s] = f;
}

void CQTrovTorsoPart::SetInternal(float f, int s) {
  if (s < 0 || s > 5 || !owner) return;
  const int side = s % 3;
  float& value = side == 0 ? internal : sideInternal[side - 1];
  // Once at zero, a structure can't be revived on a local Trov; a remote one still accepts the new
  // value.
  if (value <= 0.0f && !owner->remote) return;
  // The value is zeroed before the consequences run, so the SetArmour calls below already see the
  // structure as gone. Losing the centre destroys the torso and with it the Trov; losing a side
  // takes that side's arm, contents, and front and rear armour.
  if (f <= 0.0f) {
    value = 0.0f;
    if (side == 0) {
      Destroy(0, 1);
    } else {
      CQTrovArmPart* arm = side == 1 ? owner->leftArm : owner->rightArm;
      if (arm) {
        arm->SetArmour(0.0f, 0);
        arm->SetInternal(0.0f, 0);
      }
      DestroyContents(side == 1 ? kZoneLeftTorso : kZoneRightTorso);
      SetArmour(0.0f, side);
      SetArmour(0.0f, side + 3);
    }
  } else {
    value = f;
  }
  owner->SendNetworkMessage(21, side == 0 ? kZoneTorso : side == 1 ? kZoneLeftTorso : kZoneRightTorso);
  owner->NoteHealthChanged();
}

int CQTrovTorsoPart::GetZoneCode() { return 6; }

float CQTrovTorsoPart::UpdateShading(bool on) {
  const float v = CQTrovPart::UpdateShading(on);
  // The hip is shaded along with the torso. The qualified name calls the base version directly,
  // bypassing any override in the hip, and its result is dropped.
  if (owner && owner->hip) owner->hip->CQTrovPart::UpdateShading(on);
  return v;
}

// Works in plan view: the torso is a rectangle in x and z whose border is cut into sections, and
// the shot's path is tested against each piece.
int CQTrovTorsoPart::FindHitSection(const CQHitRecord& hit) const {
  if (!node) return 0;
  QMatrix w;
  gwNodeGetWorldMatrix(node, &w);
  const float W = halfWidth, D = halfDepth, c = 0.2f * halfWidth;
  struct Edge {
    float ax, az, bx, bz;
    int section;
  };
  // The front is at -D. With a halfWidth of 5, c is 1, so the centre sections span -1 to 1 and the
  // side sections take the rest out to 5. The two flanks count as sections 1 and 2.
  const Edge edges[8] = {{c, -D, -c, -D, 0},  {-c, D, c, D, 3},  {-c, -D, -W, -D, 1}, {-W, D, -c, D, 4},
                         {W, -D, c, -D, 2},   {c, D, W, D, 5},   {-W, -D, -W, D, 1},  {W, D, W, -D, 2}};
  const auto toWorld = [&w](float x, float z) {
    return QVec3{x * w.m[0] + z * w.m[6] + w.m[9], 0.0f, x * w.m[2] + z * w.m[8] + w.m[11]};
  };
  const QVec3& P = hit.point;
  const QVec3& Q = hit.previous;
  // The path between the two hit points may be too short to reach the border, so it is stretched
  // both ways: points at 0 and 1 along the line become ends at 10 and -9.
  const QVec3 a{Q.x + 10.0f * (P.x - Q.x), 0.0f, Q.z + 10.0f * (P.z - Q.z)};
  const QVec3 b{P.x + 10.0f * (Q.x - P.x), 0.0f, P.z + 10.0f * (Q.z - P.z)};
  // A line that crosses no edge counts as a hit on section 0.
  int section = 0;
  for (const Edge& e : edges) {
    if (crossesXZ(a, b, toWorld(e.ax, e.az), toWorld(e.bx, e.bz))) {
      section = e.section;
      break;
    }
  }
  // A side that is already gone passes the hit inwards to the centre section of the same face:
  // with the left internal at zero, section 4 becomes 3 and section 1 becomes 0.
  if (const_cast<CQTrovTorsoPart*>(this)->GetInternal(section) <= 0.0f)
    section = section == 1 || section == 2 ? 0 : section == 4 || section == 5 ? 3 : section;
  return section;
}

void CQTrovTorsoPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  if (w && owner && owner->IsPlayer() && w->hudFuzz > 0.0f) HudAddFuzz(owner, w->hudFuzz, 4, w->hudFuzzTime);
  CQTrovPart::OnWeaponHit(w, h, d, k);
}

void CQTrovTorsoPart::Destroy(int variant, int) {
  // The destroyed test makes the death sequence run once, even if further damage arrives.
  if (destroyed || !owner) return;
  if (variant == 1) owner->blownUp = 1;
  int effect = 1, motion = -1;
  if (variant == 0 && owner->Chassis() != kTrovChassisWithPlainEffects) {
    effect = TrovDeathChoice(owner->airborne != 0, TrovGetForwardSpeed(owner), &motion);
  } else {
    CQTrovFootPart* lf = owner->GetFoot(0);
    CQTrovFootPart* rf = owner->GetFoot(1);
    const float* p = owner->GetWorldPosition();
    // The water effect needs both feet in water and is placed at the left foot's water surface,
    // under the Trov's own x and z.
    if (lf && rf && lf->inWater && rf->inWater && p && owner->data && owner->data->waterDeathEffect) {
      const float at[3] = {p[0], lf->waterSurface, p[2]};
      qEffAnimStart(owner->data->waterDeathEffect, nullptr, at, nullptr, nullptr);
    }
  }
  owner->deathEffect = effect;
  owner->deathMotion = motion;
  if (owner->models[0]) {
    gwNodeSetName(owner->models[0], "deadtrov");
    QAnimDef* def = owner->data ? owner->data->deathEffects[effect] : nullptr;
    // In low detail the death effect is shown for the player's Trov alone.
    const bool hidden = CQTrov::Tuning().lowDetail && !owner->IsPlayer();
    if (def && !hidden) {
      QVec3 v;
      owner->GetVelocity(&v);
      qEffAnimStartAttached(def, nullptr, owner->models[0], nullptr, &v);
    }
  }
  // The effect and motion choices are stored before this call, so whatever runs at death can read
  // them.
  owner->Die();
  MarkDestroyed();
  owner->alive = 0;
}

// The offset is ignored; the torso takes just the rotation as its base pose, and a null rotation
// changes nothing.
void CQTrovTorsoPart::SetTransform(const QVec3*, const QQuat* rotation) {
  if (!rotation) return;
  pose = *rotation;
  ApplyMatrix();
}

// Layers the disturbances on the steered aim without altering it: recoil twist, then tilt, then
// shake, each in the frame left by the one before. Changing the order changes the pose.
// Normalising removes the rounding error of the products.
QQuat CQTrovTorsoPart::GetAimMatrix() const {
  QQuat shake;
  qQuatExp(&shakePosition, &shake);
  return normalised(mul(mul(mul(aim, yawBy(appliedRecoilTwist)), tiltRotation), shake));
}

void CQTrovTorsoPart::ApplyMatrix() {
  // The lean into a turn rolls the torso about the Trov's forward axis.
  const QQuat lean = owner ? owner->leanRotation : QQuat{1, 0, 0, 0};
  WriteMatrix(mul(lean, mul(pose, GetAimMatrix())));
  CQTrovPart::ApplyMatrix();
}

// The requested mode is kept just for a player's Trov that isn't remote. Remote ones get 2, which
// skips the steering in Update, and others get 0, which follows an aim point. The servo voice is
// stopped here because UpdateServo, which would otherwise stop it, runs in mode 1 alone.
void CQTrovTorsoPart::SetViewMode(int mode) {
  if (owner && owner->AsRemoteTrov()) mode = 2;
  else if (!owner || !owner->IsPlayer()) mode = 0;
  viewMode = mode;
  if (owner && owner->voices[4]) {
    qSndStop(owner->voices[4]);
    owner->voices[4] = nullptr;
  }
}

void CQTrovTorsoPart::SetFreeLook(bool on) {
  if (on == freeLook) return;
  freeLook = on;
  // Free look starts from the torso's present direction, with zero offsets, so the view doesn't
  // jump.
  if (on) {
    lookTwist = lookPitch = 0.0f;
    look = aim;
  }
}

bool CQTrovTorsoPart::SetTwistRate(float rate, float lookRate) {
  twistRate = rate;
  lookTwistRate = lookRate;
  // A nonzero rate takes over from aim point steering; a zero rate leaves the point in place.
  if (rate != 0.0f) hasAimPoint = false;
  return true;
}

bool CQTrovTorsoPart::SetPitchRate(float rate, float lookRate) {
  pitchRate = rate;
  lookPitchRate = lookRate;
  if (rate != 0.0f) hasAimPoint = false;
  return true;
}

float CQTrovTorsoPart::GetTwistRate() const {
  return twist == twistLimit || twist == -twistLimit ? 0.0f : twistRate;
}
float CQTrovTorsoPart::GetPitchRate() const { return pitch == minPitch || pitch == maxPitch ? 0.0f : pitchRate; }

void CQTrovTorsoPart::Recentre(int mode) {
  if (!node || !owner || owner->IsShutDown()) return;
  recentre = mode;
  // Mode 0 needs nothing but an aim point straight ahead, so the request is finished at once. In
  // the other modes the value stays set; in mode 1 Update carries it out over several frames.
  if (viewMode != 0) return;
  const QVec3 ahead{0.0f, 0.0f, -1.0f};
  AimAt(&ahead, false);
  recentre = 0;
}

// The point is used as a unit direction, not a position. With localPoint true it is turned through
// the owner's matrix at each ComputeAim, so it follows the Trov's turning; with false it is used
// as it stands. Returns true when the direction lies within the limits, or when a null point
// clears the aim.
bool CQTrovTorsoPart::SetAimPoint(const QVec3* point, QVec3* outDirection, bool localPoint) {
  if (!point) {
    hasAimPoint = false;
    return true;
  }
  hasAimPoint = true;
  aimPoint = *point;
  localAim = localPoint;
  float p, y;
  return !ComputeAim(outDirection, &p, &y);
}

bool CQTrovTorsoPart::AimAt(const QVec3* point, bool localPoint) {
  QVec3 scratch;
  return SetAimPoint(point, &scratch, localPoint);
}

// Returns true when the direction had to be clamped, the reverse of ClampAimDirection. As a side
// effect it stores alignment, measured against the unclamped direction and the forward vector of
// the last update.
bool CQTrovTorsoPart::ComputeAim(QVec3* out, float* outPitch, float* outYaw) {
  QVec3 d = aimPoint;
  if (localAim && owner && owner->matrix) d = byRows(*owner->matrix, aimPoint);
  alignment = forward.x * d.x + forward.y * d.y + forward.z * d.z;
  const bool within = ClampAimDirection(&d, outPitch, outYaw);
  if (within) {
    *out = d;
    return false;
  }
  *out = {std::sin(*outYaw), std::sin(*outPitch), -std::cos(*outYaw)};
  return true;
}

// Yaw is zero along -z and grows towards +x. The direction (1, 0, 0) gives a yaw of about 1.571;
// with a twistLimit of 1 the output is 1 and the result false. Clamping y first keeps rounding
// just above 1 from making asin return NaN.
bool CQTrovTorsoPart::ClampAimDirection(const QVec3* d, float* outPitch, float* outYaw) const {
  float p = std::asin(std::clamp(d->y, -1.0f, 1.0f));
  float y = std::atan2(d->x, -d->z);
  const float cp = std::clamp(p, minPitch, maxPitch);
  const float cy = std::clamp(y, -twistLimit, twistLimit);
  *outPitch = cp;
  *outYaw = cy;
  return cp == p && cy == y;
}

bool CQTrovTorsoPart::ClampWorldAimDirection(const QVec3* d, float* outPitch, float* outYaw) const {
  QVec3 turned = *d;
  if (owner && owner->matrix) turned = byRows(*owner->matrix, *d);
  return ClampAimDirection(&turned, outPitch, outYaw);
}

// ComputeAim is called for its side effect on alignment; its outputs are discarded.
float CQTrovTorsoPart::UpdateAimAlignment() {
  QVec3 d;
  float p, y;
  ComputeAim(&d, &p, &y);
  return alignment;
}

void CQTrovTorsoPart::ShowCockpitFrame(bool on) {
  gwNode* cage = owner && owner->data ? owner->data->hudCage : nullptr;
  if (!cage || !node) return;
  // The cage belongs to the owner's data and not to this part, so the code climbs its first
  // parents to find out whether it hangs under this torso. If so, it is unlinked from its direct
  // parent and its marks are removed.
  for (gwNode* p = cage->parentCount > 0 ? cage->parents[0] : nullptr; p; p = p->parentCount > 0 ? p->parents[0] : nullptr) {
    if (p == node) {
      gwNodeRemoveChild(cage->parents[0], cage);
      CQNodeOwner(cage).Unmark(static_cast<uint32_t>(zone), this);
      break;
    }
  }
  // A cage that still has a parent here is in use elsewhere and is left alone.
  if (on && cage->parentCount == 0) {
    gwNodeAddChild(node, cage);
    MarkNodes(cage);
  }
}

void CQTrovTorsoPart::SetHeadlight(bool on) {
  if (headlight) headlight->SetOn(on, true);
}
void CQTrovTorsoPart::ToggleHeadlight() {
  if (headlight) headlight->SetOn(!headlight->on, true);
}
bool CQTrovTorsoPart::IsHeadlightOn() const { return headlight && headlight->on; }
void CQTrovTorsoPart::SetHeadlightDistance(float distanceSq) {
  if (headlight) headlight->UpdateLod(distanceSq);
}

// Steps one pair of angles, the torso's or the look's, against whichever limits are loaded, and
// returns whether a limit stopped it. The rates are per second: a rate of 1 over 0.1 s adds 0.1,
// or 0.03 with slow aim.
bool CQTrovTorsoPart::IntegrateAim(float dt, float* tw, float* pi, float* twRate, float* piRate) {
  if (autoCentrePitch) {
    *pi -= *pi * 1.75f * dt;
    if (std::fabs(*pi) < 0.05f) *pi = 0.0f;
    *piRate = 0.0f;
  }
  const float s = slowAim && slowAim(owner) ? 0.3f : 1.0f;
  *pi += s * *piRate * dt;
  *tw += s * *twRate * dt;
  const float ct = std::clamp(*tw, -twistLimit, twistLimit);
  const float cp = std::clamp(*pi, minPitch, maxPitch);
  const bool clamped = ct != *tw || cp != *pi;
  *tw = ct;
  *pi = cp;
  return clamped;
}

// Mode 0 steers towards the aim point, mode 1 follows the input rates, and other modes leave the
// aim as it is. All of them finish in CommonTail, which needs this frame's aim to be in place.
void CQTrovTorsoPart::Update(float dt) {
  if (viewMode == 0) {
    if (hasAimPoint) {
      QVec3 d;
      float p, y;
      ComputeAim(&d, &p, &y);
      if (!autoCentrePitch) {
        // The weight is the share of the old angle that is kept: at 0.8, a pitch of 0 with a
        // target of 0.5 moves to 0.1. Below 0.03 the old angle is dropped, so a long frame lands
        // on the target exactly. Yaw enters with a minus because twist runs the other way.
        float w = TrovFastExpNeg(2.0f * dt);
        if (w < 0.03f) w = 0.0f;
        pitch = w * pitch + (1.0f - w) * p;
        twist = w * twist - (1.0f - w) * y;
      }
      const QQuat R = normalised(mul(yawBy(twist), pitchBy(pitch)));
      if (freeLook) look = R;
      else aim = R;
      forward = rotate(R, {0.0f, 0.0f, -1.0f});
      QVec3 flat{forward.x, 0.0f, forward.z};
      qVecNormalize(&flat);
      flatForward = flat;
      alignment = forward.x * d.x + forward.y * d.y + forward.z * d.z;
    }
  } else if (viewMode == 1) {
    alignment = 1.0f;
    if (autoCentrePitch) {
      pitch -= pitch * 1.75f * dt;
      if (std::fabs(pitch) < 0.05f) pitch = 0.0f;
      pitchRate = 0.0f;
    }
    const bool slow = slowAim && slowAim(owner);
    const bool moving = twistRate != 0.0f || pitchRate != 0.0f || lookTwistRate != 0.0f || lookPitchRate != 0.0f;
    // Steering input cancels recentring, so while recentre is set all four rates are zero and the
    // approach targets below become zero too.
    if (moving) recentre = 0;
    if (recentre == 2) {
      CQController* c = owner ? owner->controller : nullptr;
      // Turn input also ends the recentring, as does the twist reaching exactly zero, which the
      // snap in approach makes possible.
      if (c && c->GetTurn() == 0.0f && twist != 0.0f) {
        // The legs turn after the torso at the turn rate of the present throttle.
        const float turnRate = owner->handling[1] * (1.0f - std::fabs(c->GetThrottle()) * 0.8f);
        // Dividing by the turn rate asks for a turning speed of 1.75 times the twist per second.
        // At half throttle the rate is 0.6 of its full value, so the request grows to match. The
        // turn is reset to zero after the movement step so it doesn't linger as input.
        c->SetTurn(turnRate != 0.0f ? 1.75f * twist / turnRate : 0.0f);
        owner->UpdateMovement(dt);
        c->SetTurn(0.0f);
      } else {
        recentre = 0;
      }
    }
    bool clamped = false;
    if (!autoReturn && recentre == 0) {
      // The torso's limits must be loaded before its angles are stepped, and the look limits
      // before the look offsets, since both steps clamp against the same fields.
      LoadTorsoLimits();
      clamped = IntegrateAim(dt, &twist, &pitch, &twistRate, &pitchRate);
      LoadLookLimits();
      IntegrateAim(dt, &lookTwist, &lookPitch, &lookTwistRate, &lookPitchRate);
    } else {
      // Here the rates act as positions, as fractions of the limit. Each frame closes k * dt of
      // the gap: from 0 towards 1 with k 1.75 and 0.1 s gives 0.175. Within 0.01 the value snaps
      // to the target instead of creeping.
      float k = 1.75f;
      if (recentre != 0) k = slow ? 0.3f : 1.4f;
      const auto approach = [k, dt](float a, float target) {
        a += (target - a) * k * dt;
        return std::fabs(target - a) < 0.01f ? target : a;
      };
      LoadTorsoLimits();
      twist = approach(twist, twistRate * twistLimit);
      // The two pitch limits can differ in size, so the sign picks one: -0.5 with a minPitch of
      // -0.4 aims for -0.2.
      pitch = approach(pitch, pitchRate >= 0.0f ? pitchRate * maxPitch : std::fabs(pitchRate) * minPitch);
      LoadLookLimits();
      lookTwist = approach(lookTwist, lookTwistRate * twistLimit);
      lookPitch = approach(lookPitch, lookPitchRate >= 0.0f ? lookPitchRate * maxPitch
                                                             : std::fabs(lookPitchRate) * minPitch);
    }
    aim = normalised(mul(yawBy(twist), pitchBy(pitch)));
    // The look angles are offsets on top of the torso's, so the view is carried along when the
    // torso turns.
    look = normalised(mul(yawBy(twist + lookTwist), pitchBy(pitch + lookPitch)));
    UpdateServo(moving, clamped);
  }
  CommonTail(dt);
}

void CQTrovTorsoPart::UpdateServo(bool moving, bool clamped) {
  if (!owner) return;
  // A reference to the owner's voice slot, so starting and clearing the sound updates the slot
  // itself. A voice already there is left running rather than restarted each frame, and it stops
  // when motion ends, a limit is reached or free look begins.
  QSndVoice*& voice = owner->voices[4];
  if (!freeLook && !voice && moving && !clamped) {
    if (owner->data) voice = owner->data->PlayCue(4, 0.6f, nullptr, owner);
  } else if (voice && (freeLook || !moving || clamped)) {
    qSndStop(voice);
    voice = nullptr;
  }
}

void CQTrovTorsoPart::CommonTail(float dt) {
  // The recoil target fades while the applied twist chases it, which turns a sudden kick into a
  // smooth swing. Over 0.1 s a target of 0.2 falls to 0.14, and an applied twist of 0 rises to
  // 0.07. Tilt follows its impulse in the same way, more slowly.
  recoilTwist *= 1.0f - 3.0f * dt;
  appliedRecoilTwist = (appliedRecoilTwist - recoilTwist) * (1.0f - 5.0f * dt) + recoilTwist;
  tiltImpulse = {tiltImpulse.x * (1.0f - 0.9f * dt), tiltImpulse.y * (1.0f - 0.9f * dt),
                 tiltImpulse.z * (1.0f - 0.9f * dt)};
  const float k = 1.0f - 2.5f * dt;
  tilt = {(tilt.x - tiltImpulse.x) * k + tiltImpulse.x, (tilt.y - tiltImpulse.y) * k + tiltImpulse.y,
          (tilt.z - tiltImpulse.z) * k + tiltImpulse.z};
  qQuatExp(&tilt, &tiltRotation);
  const float step = 1.0f / 15.0f;
  // The shake is a damped spring, stepped at most 1/15 s at a time because one large step could
  // make it grow instead of settle. A 0.1 s frame takes two steps, of about 0.067 and 0.033.
  // Velocity uses the position just updated.
  for (float left = dt; left > 0.0f; left -= step) {
    const float h = std::min(step, left);
    shakePosition = {shakePosition.x + h * shakeVelocity.x, shakePosition.y + h * shakeVelocity.y,
                     shakePosition.z + h * shakeVelocity.z};
    const float f2 = shakeFreq * shakeFreq * h;
    shakeVelocity = {shakeVelocity.x - f2 * shakePosition.x, shakeVelocity.y - f2 * shakePosition.y,
                     shakeVelocity.z - f2 * shakePosition.z};
    const float damp = 1.0f - h * shakeDamp;
    shakeVelocity = {shakeVelocity.x * damp, shakeVelocity.y * damp, shakeVelocity.z * damp};
  }
  // Taken from the steered aim alone, so recoil, tilt and shake move the model without disturbing
  // the aiming calculations.
  forward = rotate(aim, {0.0f, 0.0f, -1.0f});
  QVec3 flat{forward.x, 0.0f, forward.z};
  qVecNormalize(&flat);
  flatForward = flat;
  ApplyMatrix();
  CQTrovPart::Update(dt);
}

void CQTrovTorsoPart::Shake(const QVec3* d, float m) {
  // Without a horizontal direction there is no axis to tilt about, so the tilt impulse is cleared
  // and the shake left as it is.
  if (d->x == 0.0f && d->z == 0.0f) {
    tiltImpulse = {0.0f, 0.0f, 0.0f};
    return;
  }
  m = std::clamp(m, 0.0f, 1.0f);
  QMatrix M{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (node) gwNodeGetWorldMatrix(node, &M);
  const float s = -0.5f * m * 0.2617994f;
  // The axis is horizontal and at right angles to d, so the torso tips along the line of the blow.
  // It is brought into the node's frame because the tilt is applied there. A new blow replaces the
  // earlier impulse and shake velocity instead of adding to them.
  const QVec3 i = byRows(M, {d->z, 0.0f, -d->x});
  tiltImpulse = {s * i.x, s * i.y, s * i.z};
  shakeVelocity = byRows(M, {-0.5f * shakePitch * d->z, 0.5f * shakeYaw * d->x, 0.5f * shakeRoll * d->x});
}

// ---- arm ----

CQTrovArmPart::CQTrovArmPart(CQTrov* o, int z, bool withHand) : CQTrovPart(o, nullptr, z) {
  if (withHand) hand = new CQTrovHandPart(o, z == kZoneLeftArm ? kZoneLeftHand : kZoneRightHand, this);
}

CQTrovArmPart::~CQTrovArmPart() { delete hand; }

bool CQTrovArmPart::Attach() {
  if (!CQTrovPart::Attach()) {
    delete hand;
    hand = nullptr;
    return false;
  }
  if (CQTrovDefinition* def = TrovLibGetDefinition(owner->Chassis())) {
    // Kept as a sine because ApplyRecoilPose scales it by the recoil and then takes the arcsine.
    recoilBend = std::sin(def->recoilBend);
    recoilSlide = def->recoilSlide;
    recoilTwistLimit = def->recoilTwist;
    aimFreq = def->aimFreq;
    minPitch = def->aimMinPitch;
    maxPitch = def->aimMaxPitch;
    minYaw = def->aimMinYaw;
    maxYaw = def->aimMaxYaw;
    armPitchFactor = def->aimArmPitch;
    ignoreArms = def->ignoreArms != 0;
  }
  recoil[0] = 0.0f;
  // The rest offset is recorded before any recoil moves the arm; ApplyRecoilPose measures its
  // slide from it.
  rest = Translation();
  if (hand) {
    if (hand->Attach()) {
      const QVec3 t = hand->rest;
      handDistance = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    } else {
      // The hand must leave the owner's list before it is deleted, or the list would hold a
      // dangling pointer.
      auto& list = owner->children;
      list.erase(std::remove(list.begin(), list.end(), hand), list.end());
      delete hand;
      hand = nullptr;
    }
  }
  return true;
}

// The limits are given for the left arm and mirrored for the right: -0.2 to 0.8 becomes -0.8 to
// 0.2.
void CQTrovArmPart::YawRange(float* lo, float* hi) const {
  if (zone == kZoneLeftArm) {
    *lo = minYaw;
    *hi = maxYaw;
  } else {
    *lo = -maxYaw;
    *hi = -minYaw;
  }
}

void CQTrovArmPart::Update(float dt) {
  // While this detail bit is clear, aiming and recoil both stand still.
  if (!owner || !(owner->detailFlags & 16)) return;
  // The aim pose comes first because the recoil pose is built on the rotations it sets; the other
  // way round, aiming would overwrite the kick.
  UpdateAim(dt);
  if (recoil[0] > 0.0f) {
    recoil[0] *= TrovFastExpNeg(6.0f * dt);
    ApplyRecoilPose();
    if (recoil[0] < 0.001f) recoil[0] = 0.0f;
  }
  if (hand) hand->Update(dt);
  CQTrovPart::Update(dt);
}

void CQTrovArmPart::UpdateAim(float dt) {
  if (destroyed) return;
  float lo, hi;
  YawRange(&lo, &hi);
  QVec3 target;
  if (node && aimPointOf && aimPointOf(owner, &target)) {
    QVec3 P;
    gwNodeGetWorldPosition(node, &P);
    QVec3 angles{0, 0, 0};
    if (owner->torso && owner->torso->node) gwNodeGetWorldAngles(owner->torso->node, &angles);
    QQuat q, Q;
    qQuatFromEuler(angles.y, angles.x, angles.z, &q);
    // The conjugate undoes the torso's world rotation, giving the target direction in the torso's
    // frame, where the arm's limits apply.
    qQuatConjugate(&q, &Q);
    const QVec3 l = rotate(Q, {target.x - P.x, target.y - P.y, target.z - P.z});
    const float tp = std::clamp(std::atan2(l.y, std::sqrt(l.x * l.x + l.z * l.z)), minPitch, maxPitch);
    const float ty = std::clamp(std::atan2(-l.x, -l.z), lo, hi);
    // Exponential smoothing gives the same motion at different frame rates. With s at 0.5, an
    // angle of 0 and a target of 0.4 give 0.2. Without a target the angles ease back to zero at
    // half this speed.
    const float s = std::exp(-dt * aimFreq);
    aimPitch = std::clamp(tp + s * (aimPitch - tp), minPitch, maxPitch);
    aimYaw = std::clamp(ty + s * (aimYaw - ty), lo, hi);
  } else {
    const float s = std::exp(-dt * aimFreq * 0.5f);
    aimPitch *= s;
    aimYaw *= s;
  }
  if (!hand) {
    qQuatFromEuler(aimYaw, aimPitch, 0.0f, &armRotation);
    SetTransform(nullptr, &armRotation);
  } else if (ignoreArms) {
    SetTransform(nullptr, &armRotation);
    qQuatFromEuler(aimYaw, aimPitch, 0.0f, &hand->restRotation);
    hand->SetTransform(nullptr, &hand->restRotation);
  } else {
    // The arm takes the yaw and some pitch that grows with it, and the hand makes up the
    // difference. A yaw of 0.4 with a factor of 0.5 pitches the arm 0.2, so an aimPitch of 0.3
    // leaves 0.1 for the hand.
    const float c = std::fabs(aimYaw) * armPitchFactor;
    qQuatFromEuler(aimYaw, c, 0.0f, &armRotation);
    SetTransform(nullptr, &armRotation);
    hand->restRotation = pitchBy(aimPitch - c);
    hand->SetTransform(nullptr, &hand->restRotation);
  }
}

void CQTrovArmPart::Recoil(float x) {
  recoil[0] = std::clamp(recoil[0] + x, 0.0f, 1.0f);
  if (owner && owner->torso) {
    float& r = owner->torso->recoilTwist;
    // The arms twist the torso in opposite directions, so equal shots from both cancel out.
    // Repeated shots add up, but not past the limit.
    r += zone == kZoneLeftArm ? x * recoilTwistLimit : -x * recoilTwistLimit;
    r = std::clamp(r, -recoilTwistLimit, recoilTwistLimit);
  }
}

// Builds the pose from the stored rest offsets and aim rotations, not from the current transform,
// so the kick doesn't accumulate from frame to frame. Forward is -z, so a positive slide moves
// backwards.
void CQTrovArmPart::ApplyRecoilPose() {
  const QVec3 s{0.0f, 0.0f, recoilSlide * recoil[0]};
  if (!hand) {
    const QVec3 r = rotate(armRotation, s);
    const QVec3 t{rest.x + r.x, rest.y + r.y, rest.z + r.z};
    SetTransform(&t, nullptr);
    return;
  }
  const QQuat B = pitchBy(std::asin(std::clamp(-recoilBend * recoil[0], -1.0f, 1.0f)));
  const QQuat bent = mul(armRotation, B);
  SetTransform(nullptr, &bent);
  QQuat Bc;
  qQuatConjugate(&B, &Bc);
  // The hand gets the inverse of the arm's bend ahead of its own rotation. The two cancel, so the
  // weapon keeps its direction while the arm bends.
  const QQuat H = mul(Bc, hand->restRotation);
  const QVec3 r = rotate(H, s);
  const QVec3 t{hand->rest.x + r.x, hand->rest.y + r.y, hand->rest.z + r.z};
  hand->SetTransform(&t, &H);
}

void CQTrovArmPart::OnWeaponHit(const CQHitWeapon* w, const CQHitRecord* h, float d, const QVec3* k) {
  if (w && owner && owner->IsPlayer() && w->hudFuzz > 0.0f) HudAddFuzz(owner, w->hudFuzz, 3, w->hudFuzzTime);
  CQTrovPart::OnWeaponHit(w, h, d, k);
}

void CQTrovArmPart::Shake(const QVec3* d, float m) {
  // Arms have no shake state of their own; the torso carries them along.
  if (owner && owner->torso) owner->torso->Shake(d, m);
}

void CQTrovArmPart::Destroy(int variant, int stub) {
  if (destroyed) return;
  internal = 0.0f;
  CQTrovPart::Destroy(variant, stub);
  if (hand && !hand->IsDestroyed()) {
    DestroyContents(hand->zone);
    // The hand is flagged directly and taken off the owner's list, but not deleted: the arm still
    // owns it and frees it in its destructor.
    hand->destroyed = 1;
    auto& list = owner->children;
    list.erase(std::remove(list.begin(), list.end(), hand), list.end());
  }
}

gwNode* CQTrovArmPart::CopyWreckStub(QMatrix* w, QMatrix* l, QVec3* v, int stub) {
  // The hand is reported as destroyed before the base class copies the wreck.
  if (hand && owner) owner->PartDestroyed(hand);
  return CQTrovPart::CopyWreckStub(w, l, v, stub);
}
