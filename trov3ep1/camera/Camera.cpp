// The follow camera family and the camera lists of Trov types.
#include "Camera.h"

#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "Detail.h"
#include "Hud.h"
#include "Trov.h"
#include "TrovController.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "Vehicle.h"
#include "gcls.h"
#include "qrdr.h"

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
// QQuat lists w first, so this is w = 1 with no vector part.
constexpr QQuat kIdentity{1, 0, 0, 0};

// The exact comparison is enough because a front look assigns kIdentity itself. A rotation that is
// merely close to identity is still multiplied in, which gives the right result at the cost of one
// product.
bool isIdentity(const QQuat& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

QQuat aboutX(float a) {
  const QVec3 axis{1, 0, 0};
  QQuat q;
  qQuatFromAxisAngle(&axis, a, &q);
  return q;
}

QQuat aboutY(float a) {
  const QVec3 axis{0, 1, 0};
  QQuat q;
  qQuatFromAxisAngle(&axis, a, &q);
  return q;
}

QQuat multiply(const QQuat& a, const QQuat& b) {
  QQuat out;
  qQuatMultiply(&a, &b, &out);
  return out;
}

// A zero vector comes back unchanged, so there is no division by zero.
QVec3 normalised(QVec3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0.0f) v = QVec3{v.x / len, v.y / len, v.z / len};
  return v;
}

CQTrov* followedTrov(CQCameraManager* m) { return m && m->vehicle ? TrovFromVehicle(m->vehicle) : nullptr; }

CQTrovController* trovController(CQCameraManager* m) {
  CQController* c = m && m->vehicle ? m->vehicle->GetController() : nullptr;
  return c ? c->AsTrovController() : nullptr;
}

// The viewsLocked hook is optional; while it is unset, views count as unlocked.
bool viewsLocked(CQCameraManager* m) { return m && m->link.viewsLocked && m->link.viewsLocked(); }

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

CQCamera::CQCamera(int i) : id(i) {}
void CQCamera::Attach(CQCameraManager*) {}
void CQCamera::Detach(CQCameraManager* m) { SetInside(m, false); }
bool CQCamera::Update(float, CQCameraManager*) { return false; }
void CQCamera::SetLook(int direction) { look = direction; }
void CQCamera::Apply(CQCameraManager*) {}
bool CQCamera::Accepts(CQCameraManager*) { return false; }
void CQCamera::SetInside(CQCameraManager*, bool) {}

// Keeps the angles in degrees next to the quaternion built from them, so GetDeltaAngles returns
// what was set without converting back. qQuatFromEuler gets the y angle first, then x, then z.
// Writing deltaAngles directly would leave deltaRot stale.
void CQCamera::SetDeltaAngles(float x, float y, float z) {
  deltaAngles[0] = x;
  deltaAngles[1] = y;
  deltaAngles[2] = z;
  qQuatFromEuler(y * kDegrees, x * kDegrees, z * kDegrees, &deltaRot);
}

void CQCamera::GetDeltaAngles(float* x, float* y, float* z) const {
  if (x) *x = deltaAngles[0];
  if (y) *y = deltaAngles[1];
  if (z) *z = deltaAngles[2];
}

// ---- follow camera -------------------------------------------------------------------------------

CQFollowCamera::CQFollowCamera(int i) : CQCamera(i), initialDist(dist) {}

// Reads over values that are already in place, so the defaults must be set before this call, as
// CameraListBuild does.
bool CQFollowCamera::ReadKeys(QRdrNode* list) {
  if (!list) return false;
  qRdrGetFloat(list, "dist", &dist);
  qRdrGetFloat(list, "dist_vary_factor", &distVaryFactor);
  qRdrGetFloat(list, "dist_vary", &distVary);
  qRdrGetFloat(list, "dist_factor", &distFactor);
  qRdrGetFloat(list, "dist_catch_up", &distCatchUp);
  float v[3] = {desiredPos.x, desiredPos.y, desiredPos.z};
  if (qRdrKeyFloat3(list, "desired_pos", v)) desiredPos = QVec3{v[0], v[1], v[2]};
  float r[3] = {deltaAngles[0], deltaAngles[1], deltaAngles[2]};
  // Goes through SetDeltaAngles so that deltaRot follows the new angles.
  if (qRdrKeyFloat3(list, "delta_rot", r)) SetDeltaAngles(r[0], r[1], r[2]);
  if (QRdrNode* limits = qRdrFindKey(list, "look_limits")) {
    float deg = 0.0f;
    // Limits are degrees in the definition and radians in the fields: 45 becomes about 0.785.
    if (qRdrGetFloat(limits, "left", &deg)) limitLeft = deg * kDegrees;
    if (qRdrGetFloat(limits, "right", &deg)) limitRight = deg * kDegrees;
    if (qRdrGetFloat(limits, "up", &deg)) limitUp = deg * kDegrees;
    if (qRdrGetFloat(limits, "down", &deg)) limitDown = deg * kDegrees;
  }
  // Keeps initialDist equal to the distance that results from defaults and keys together.
  initialDist = dist;
  return true;
}

bool CQFollowCamera::Accepts(CQCameraManager* m) {
  if (!m || !m->vehicle || !m->vehicle->IsTrovKind()) return false;
  // The attach id is exempt from the view lock; the other ids are refused while views are locked.
  if (id == kCameraAttach) return true;
  return !viewsLocked(m);
}

void CQFollowCamera::Attach(CQCameraManager* m) {
  // Must come first: SetLook, called further down for the godseye and area cameras, finds its Trov
  // through this member.
  manager = m;
  CQTrov* trov = followedTrov(m);
  CQTrovController* controller = trovController(m);
  switch (id) {
    case kCameraTether:
    case kCameraQuavel:
      TrovTorsoShowCockpitFrame(trov, false);
      if (controller && (controller->modeFlags & kControlJoystick)) {
        TrovShowCockpit(trov);
        torsoRelative = true;
      } else if (controller) {
        controller->SelectView(DetailGetMouseMode());
      }
      break;
    case kCameraAttach:
      TrovTorsoShowCockpitFrame(trov, true);
      torsoRelative = true;
      TrovClearWeaponGroupLock(trov);
      if (controller) controller->SelectView(DetailGetMouseMode());
      // The inside request goes to the manager's current camera, which need not be this one. Among
      // the camera types here only CQCockpitCamera acts on it; the others inherit an empty
      // SetInside.
      if (m && m->current && (!TrovIsAlive(trov) || TrovGetState(trov) == 12 || TrovGetState(trov) == 13))
        m->current->SetInside(m, true);
      break;
    case kCameraGodseye:
    case kCameraArea:
      TrovTorsoShowCockpitFrame(trov, false);
      SetLook(kLookFront);
      break;
    default:
      break;
  }
}

void CQFollowCamera::Detach(CQCameraManager* m) { SetInside(m, false); }

void CQFollowCamera::SetLook(int direction) {
  CQTrov* trov = manager ? followedTrov(manager) : nullptr;
  // A Trov that is shut down or dead keeps its present view: neither lookRot nor look changes.
  // Without a manager there is no Trov to ask, and the look is still set.
  if (trov && (TrovIsShutDown(trov) || !TrovIsAlive(trov))) return;
  TrovTorsoClearLook(trov);
  switch (direction) {
    case kLookLeft:
      lookRot = aboutY(limitLeft);
      break;
    case kLookRight:
      lookRot = aboutY(limitRight);
      break;
    case kLookUp:
      lookRot = aboutX(limitUp);
      break;
    case kLookDown:
      lookRot = aboutX(limitDown);
      break;
    case kLookFront:
      lookRot = kIdentity;
      TrovTorsoResetAimView(trov);
      break;
    default:
      break;
  }
  if (trov && manager && HudPresent(manager->vehicle)) HudRefreshWeaponDisplay(manager->vehicle);
  look = direction;
}

// Gathers all that one frame needs, so UpdateFrom works from a snapshot instead of querying the
// Trov's position and motion itself. On false, out is left untouched and must not be used.
bool CQFollowCamera::Subject(CQCameraManager* m, CQCameraSubject* out) const {
  CQTrov* trov = followedTrov(m);
  if (!trov) return false;
  TrovGetPosition(trov, &out->position);
  TrovGetOrientation(trov, &out->orientation);
  out->speed = TrovGetForwardSpeed(trov);
  out->hasTorsoAim = TrovTorsoAimRotation(trov, &out->torsoAim);
  out->hasAimMatrix = TrovTorsoAimMatrix(trov, &out->aimMatrix);
  TrovBodyMotion(trov, &out->bodyMotion);
  out->twist = TrovTorsoTwistRate(trov);
  out->pitch = TrovTorsoPitchRate(trov);
  return true;
}

// The shared frame step. Derived cameras change the placement by overriding UpdateFrom, not this.
bool CQFollowCamera::Update(float dt, CQCameraManager* m) {
  CQCameraSubject s;
  if (!Subject(m, &s)) return false;
  UpdateFrom(dt, m, s);
  return true;
}

// Makes the camera drop back on acceleration and then close up. Despite its name,
// m->laggedDistance holds a speed that trails laggedSpeed at the rate distCatchUp; the gap between
// the two, times distVary, is the extra distance. With dist 12, distVary 0.5, distFactor 0 and
// distCatchUp 0.4, a jump from 0 to 20 at dt 0.1 moves the trailing value to 0.8 and gives (20 -
// 0.8) * 0.5 + 12 = 21.6. At steady speed the gap closes and the distance returns to 12.
float CQFollowCamera::LaggedDistance(float dt, CQCameraManager* m, float speed, bool slowFall, bool floor) {
  const float s = std::fabs(speed);
  if (slowFall && s < laggedSpeed)
    laggedSpeed += (s - laggedSpeed) * dt * 0.15f;
  else
    laggedSpeed = s;
  m->laggedDistance += dt * (laggedSpeed - m->laggedDistance) * distCatchUp;
  float d = (laggedSpeed - m->laggedDistance) * distVary + distFactor * laggedSpeed + dist;
  // While braking the trailing value exceeds laggedSpeed and the gap turns negative; the floor
  // stops the camera from closing in below 90% of dist, 10.8 for a dist of 12.
  if (floor) d = std::max(d, 0.9f * dist);
  return d;
}

// The torso's aim is the right-hand factor, as lookRot is in the callers; quaternion products do
// not commute, so the order matters. Normalising removes the length error of the product.
QQuat CQFollowCamera::FollowOrientation(const CQCameraSubject& s) const {
  QQuat o = s.orientation;
  if (torsoRelative && s.hasTorsoAim) {
    o = multiply(o, s.torsoAim);
    qQuatNormalize(&o, &o);
  }
  return o;
}

void CQFollowCamera::UpdateFrom(float dt, CQCameraManager* m, const CQCameraSubject& s) {
  const float d = LaggedDistance(dt, m, s.speed, true, true);
  QQuat o = FollowOrientation(s);
  if (!isIdentity(lookRot)) o = multiply(o, lookRot);
  m->currentDistance = d;
  m->Place(s.position, d, o, desiredPos, deltaRot);
}

void CQFollowCamera::Apply(CQCameraManager* m) {
  CQCameraSubject s;
  if (!m || !Subject(m, &s)) return;
  // Setting both lag values to the current speed removes the gap, so the distance formula reduces
  // to distFactor * speed + dist with the same floor, and the next Update starts without a
  // leftover swing.
  laggedSpeed = std::fabs(s.speed);
  m->laggedDistance = laggedSpeed;
  const float d = std::max(distFactor * laggedSpeed + dist, 0.9f * dist);
  QQuat o = FollowOrientation(s);
  if (!isIdentity(lookRot)) o = multiply(o, lookRot);
  m->currentDistance = d;
  m->Place(s.position, d, o, desiredPos, deltaRot, true);
}

// ---- cockpit camera ------------------------------------------------------------------------------

CQCockpitCamera::CQCockpitCamera() : CQFollowCamera(kCameraAttach) {}

bool CQCockpitCamera::Accepts(CQCameraManager* m) { return m && m->vehicle && m->vehicle->IsTrovKind(); }

void CQCockpitCamera::UpdateFrom(float dt, CQCameraManager* m, const CQCameraSubject& s) {
  // Neither slow fall nor floor is used here, so the distance may go below dist. It runs before
  // the inside check so that the lag values stay current while the camera hangs under the torso.
  const float d = LaggedDistance(dt, m, s.speed, false, false);
  m->currentDistance = d;
  if (inside) {
    // The scene camera hangs under the torso: its placement is the torso's.
    m->placed = true;
    return;
  }
  // The torso's aim frame, when available, replaces FollowOrientation, and lookRot is then left
  // out further down.
  QQuat o = s.hasAimMatrix ? multiply(s.orientation, s.aimMatrix) : FollowOrientation(s);
  if (m->link.headBob && m->link.headBob()) {
    // The bob is a set of angles, not an offset: body motion plus a fifth of the torso's pitch or
    // twist rate. With bodyMotion.x 0.01, pitch 0.1 and bobFactor 1, bob.x is 0.03.
    const QVec3 bob{(s.bodyMotion.x + s.pitch * 0.2f) * bobFactor, (s.bodyMotion.y + s.twist * 0.2f) * bobFactor,
                    s.bodyMotion.z * bobFactor};
    QQuat turn;
    qQuatFromEuler(bob.y, bob.x, bob.z, &turn);
    o = multiply(o, turn);
  }
  if (!s.hasAimMatrix && !isIdentity(lookRot)) o = multiply(o, lookRot);
  m->Place(s.position, d, o, desiredPos, deltaRot);
}

void CQCockpitCamera::Apply(CQCameraManager* m) {
  CQCameraSubject s;
  if (!m || !Subject(m, &s)) return;
  laggedSpeed = std::fabs(s.speed);
  m->laggedDistance = laggedSpeed;
  // Inside, only the lag values are reset; placing the camera would overwrite its offset under the
  // torso.
  if (inside) return;
  const QQuat o = s.hasAimMatrix ? multiply(s.orientation, s.aimMatrix) : FollowOrientation(s);
  m->Place(s.position, dist, o, desiredPos, deltaRot, true);
}

void CQCockpitCamera::SetInside(CQCameraManager* m, bool in) {
  // Repeating the present state does nothing, so the camera is not added to the torso twice.
  // Without a scene node, inside stays unchanged and a later call can still make the switch.
  if (in == inside || !m || !m->node) return;
  gwNode* cam = m->node;
  CQTrov* trov = followedTrov(m);
  gwNode* torso = TrovTorsoNode(trov);
  inside = in;
  if (in) {
    if (torso) gwNodeAddChild(torso, cam);
    // Under the torso, desiredPos serves as a local offset; the default of (0, 2, 0) sits 2 units
    // up.
    gwCameraSetTranslate(cam, desiredPos.x, desiredPos.y, desiredPos.z);
    gwCameraSetRotate(cam, 0.0f, 0.0f, 0.0f);
    if (CQTrovController* c = trovController(m); c && c->viewMode == 1) c->SelectView(0);
  } else {
    // Counts down because each removal shortens the parent list; counting up would skip entries.
    for (int i = cam->parentCount - 1; i >= 0; --i) gwNodeRemoveChild(cam->parents[i], cam);
    QVec3 at{0, 0, 0};
    QQuat o = kIdentity;
    // With its parents gone the camera needs a scene position: the Trov's position plus desiredPos
    // turned by its orientation. An unrotated Trov at (10, 0, 5) with offset (0, 2, 0) gives (10,
    // 2, 5).
    TrovGetPosition(trov, &at);
    TrovGetOrientation(trov, &o);
    QVec3 offset;
    qQuatRotate(&o, &desiredPos, &offset);
    gwCameraSetTranslate(cam, at.x + offset.x, at.y + offset.y, at.z + offset.z);
  }
}

// ---- fixed-angle camera --------------------------------------------------------------------------

CQFixedAngleCamera::CQFixedAngleCamera(float fov) : CQFollowCamera(kCameraArea) {
  // Replaces the inherited distance. The height below is the tangent of half the field of view, in
  // radians: 60 degrees gives about 0.577 up for 1 along z.
  dist = initialDist = 40.0f;
  // The Trov sits at the edge of the view, whatever the field of view.
  desiredPos = QVec3{0, std::tan(fov / 2.0f), 1.0f};
  distVaryFactor = 1.0f;
}

void CQFixedAngleCamera::UpdateFrom(float dt, CQCameraManager* m, const CQCameraSubject& s) {
  const float d = LaggedDistance(dt, m, s.speed, true, false);
  // Follows the body's orientation alone; the torso's aim plays no part.
  const QQuat o = multiply(s.orientation, lookRot);
  m->currentDistance = d;
  m->Place(s.position, d, o, desiredPos, deltaRot);
}

// Turns by fixed angles instead of the look limits, and also while the Trov is shut down or dead.
// Up and down leave the viewed-from-outside flag as the last other direction set it.
void CQFixedAngleCamera::SetLook(int direction) {
  CQTrov* trov = manager ? followedTrov(manager) : nullptr;
  switch (direction) {
    case kLookLeft:
      lookRot = aboutY(90.0f * kDegrees);
      TrovSetViewedFromOutside(trov, true);
      break;
    case kLookRight:
      lookRot = aboutY(-90.0f * kDegrees);
      TrovSetViewedFromOutside(trov, true);
      break;
    case kLookBack:
      lookRot = aboutY(180.0f * kDegrees);
      TrovSetViewedFromOutside(trov, true);
      break;
    case kLookFront:
      lookRot = kIdentity;
      TrovSetViewedFromOutside(trov, false);
      break;
    case kLookUp:
      lookRot = kIdentity;
      break;
    case kLookDown:
      lookRot = aboutX(-30.0f * kDegrees);
      break;
    default:
      break;
  }
  look = direction;
}

// ---- lists ---------------------------------------------------------------------------------------

CQCamera* CQCameraList::FindById(int i) const {
  // With duplicate ids the camera added first wins.
  for (CQCamera* c : cameras)
    if (c->id == i) return c;
  return nullptr;
}

// The list owns its cameras. Clearing it lets the destructor call this again without deleting
// anything twice.
void CQCameraList::DeleteAll() {
  for (CQCamera* c : cameras) delete c;
  cameras.clear();
}

// An unlisted chassis, including the -1 of an unknown name, gets 0.5.
float CameraChaseHeight(int chassis) {
  switch (chassis) {
    case 0:
      return 0.7f;
    case 2:
    case 22:
      return 0.6f;
    case 4:
    case 6:
    case 19:
      return 0.55f;
    case 10:
    case 13:
    case 15:
    case 21:
    case 23:
      return 0.65f;
    case 11:
    case 12:
    case 17:
    case 20:
      return 0.45f;
    case 16:
      return 0.42f;
    case 24:
      return 0.63f;
    default:
      return 0.5f;
  }
}

namespace {

void setChase(CQFollowCamera* c, float distance, float deltaX, QVec3 desired, float varyFactor, float factor,
              float vary, float catchUp) {
  c->dist = c->initialDist = distance;
  c->SetDeltaAngles(deltaX, 0.0f, 0.0f);
  c->desiredPos = desired;
  c->distVaryFactor = varyFactor;
  c->distFactor = factor;
  c->distVary = vary;
  c->distCatchUp = catchUp;
}

}  // namespace

// Builds all the cameras with defaults first and applies the section's keys last. The caller owns
// the list and releases it with CameraListDestroy.
CQCameraList* CameraListBuild(int chassis, QRdrNode* section) {
  auto* list = new CQCameraList();
  list->defaultId = kCameraTether;

  auto* tether = new CQFollowCamera(kCameraTether);
  // Normalising makes the chassis height set only the direction: 0.7 with 0.93 becomes about (0,
  // 0.601, 0.799), while dist alone sets how far away the camera is.
  setChase(tether, 12.0f, -5.0f, normalised(QVec3{0, CameraChaseHeight(chassis), 0.93f}), 1.0f, 0.0f, 0.5f, 0.4f);
  auto* attach = new CQCockpitCamera();
  // Passing the camera's own distCatchUp keeps its default, since setChase writes every value.
  setChase(attach, 0.0f, 0.0f, QVec3{0, 2.0f, 0}, 0.0f, 0.0f, 0.0f, attach->distCatchUp);
  attach->positionRate = 2.0f;
  attach->orientationRate = 4.0f;
  auto* quavel = new CQFollowCamera(kCameraQuavel);
  setChase(quavel, 14.0f, 2.0f, normalised(QVec3{0.36f, -0.12f, 1.0f}), 1.0f, 0.0f, 0.5f, 0.4f);
  auto* godseye = new CQFollowCamera(kCameraGodseye);
  setChase(godseye, 120.0f, -81.0f, QVec3{0, 1.0f, 0}, 0.0f, 0.0f, 0.0f, godseye->distCatchUp);
  auto* mcb = new CQFollowCamera(kCameraMcbTether);
  setChase(mcb, 30.0f, -9.0f, QVec3{0, 0.2f, 1.0f}, 1.0f, 0.0f, 0.2f, 0.2f);
  const CQCameraManager* manager = CameraManager();
  // Falls back to 60 degrees when no manager exists yet. The area camera turns this into its
  // offset once, in its constructor.
  const float fov = manager ? manager->FieldOfView() : 60.0f * kDegrees;
  auto* area = new CQFixedAngleCamera(fov);

  // Names and cameras are paired by index, in the order of the camera ids; a new camera must take
  // the same place in both arrays.
  static const char* const kKeys[kCameraCount] = {"tether", "attach", "quavelcam", "godseye", "mcbtether", "area"};
  CQFollowCamera* all[kCameraCount] = {tether, attach, quavel, godseye, mcb, area};
  for (int i = 0; i < kCameraCount; ++i) {
    // ReadKeys returns at once for a null list, so a camera whose key is not found keeps its
    // defaults.
    if (section) all[i]->ReadKeys(qRdrFindKey(section, kKeys[i]));
    list->Add(all[i]);
  }
  return list;
}

// A null or unknown name, or a definition without a tree, still yields a full list with default
// values.
CQCameraList* CameraListCreate(const char* chassisName) {
  const int chassis = chassisName ? TrovLibFindChassis(chassisName) : -1;
  CQTrovDefinition* def = chassis >= 0 ? TrovLibGetDefinition(chassis) : nullptr;
  QRdrNode* section = def && def->tree ? qRdrFindKey(def->tree, "camera") : nullptr;
  return CameraListBuild(chassis, section);
}

void CameraListDestroy(CQCameraList* list) { delete list; }
