// The camera manager.
#include "CameraManager.h"

#include <algorithm>
#include <cmath>

#include "Detail.h"
#include "GameState.h"
#include "Mission.h"
#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "qeff.h"

namespace {

// Set by the constructor and read by the free functions at the end, which must each allow for
// null.
CQCameraManager* gManager = nullptr;

bool defaultHeadBob() { return false; }

// Filled by position, so the entries must keep the order of the members of CQCameraMissionLink.
const CQCameraMissionLink kDefaultLink{GameLocksExternalViews, MissionGetFog,  MissionGetHeightFade,
                                       MissionSetFadeOverlay,  MissionExteriorOverlay, MissionShowExteriorOverlay,
                                       defaultHeadBob};

QVec3 add(const QVec3& a, const QVec3& b) { return QVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
QVec3 sub(const QVec3& a, const QVec3& b) { return QVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
QVec3 scale(const QVec3& a, float s) { return QVec3{a.x * s, a.y * s, a.z * s}; }
float length(const QVec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Moves from toward to by rate x dt (all of the way when that is 1 or more).
QQuat approach(const QQuat& from, const QQuat& to, float t) {
  // A rate of 3 at 0.1 s gives t = 0.3, three tenths of the way. From 1 on the target itself is
  // returned, so a long frame can't overshoot, and a negative t counts as 0.
  if (t >= 1.0f) return to;
  QQuat out;
  qQuatSlerp(&from, &to, std::max(t, 0.0f), &out);
  qQuatNormalize(&out, &out);
  return out;
}

// A query that does not see the followed vehicle's own polygons.
class ExcludeOwn {
 public:
  // Saves the node's intersect flag and clears it; the destructor puts it back when the scope
  // ends, also on an early return. A null node makes the object do nothing.
  explicit ExcludeOwn(gwNode* n) : node_(n) {
    if (node_) {
      gwNodeGetIntersectSurface(node_, &was_);
      gwNodeSetIntersectSurface(node_, 0);
    }
  }
  ~ExcludeOwn() {
    if (node_) gwNodeSetIntersectSurface(node_, was_);
  }
  // A copy would restore the flag a second time, perhaps while another query still needs it off.
  ExcludeOwn(const ExcludeOwn&) = delete;
  ExcludeOwn& operator=(const ExcludeOwn&) = delete;

 private:
  gwNode* node_;
  int was_ = 0;
};

// The nearest hit of a segment; false when nothing is hit.
bool nearestHit(gwNode* world, const QVec3& a, const QVec3& b, QVec3* point) {
  if (!world) return false;
  gwDIResult r{};
  // The hit is read at index count, just past the first count entries, so secondCount must be
  // nonzero before it is used. On false, point is left untouched.
  if (gwDIQuerySegmentNearest(world, &a, &b, &r) != 0 || r.secondCount == 0) return false;
  *point = r.hits[r.count].point;
  return true;
}

void applyFog(gwNode* world, const QMissionFog& f) {
  gwWorldSetFogState(world, f.state);
  gwWorldSetFogColor(world, f.color[0], f.color[1], f.color[2]);
  gwWorldSetFogRange(world, f.nearDist, f.farDist);
  gwWorldSetFogAltitude(world, f.altitudeLow, f.altitudeHigh);
}

}  // namespace

const CQCameraMissionLink& CameraDefaultMissionLink() { return kDefaultLink; }

CQCameraManager::CQCameraManager(gwNode* camera) : CQSceneCamera(camera, nullptr, nullptr), link(kDefaultLink) {
  gwNode* world = World();
  if (gwNode* horizon = world ? gwNodeFindDescendant(world, "horizon") : nullptr) gwCameraBindHorizon(node, horizon);
  gManager = this;
}

// The camera is detached while the manager is still whole. The global pointer is cleared only when
// it is this manager, so destroying an older one leaves a newer one in place.
CQCameraManager::~CQCameraManager() {
  if (current) current->Detach(this);
  if (gManager == this) gManager = nullptr;
}

gwNode* CQCameraManager::World() const { return node ? gwCameraGetWorld(node) : nullptr; }
gwNode* CQCameraManager::VehicleNode() const { return vehicle ? vehicle->GetBoundNode() : nullptr; }

// The horizontal angle in radians. Without a node, on a failed call or for an angle that is not
// positive it is 60 degrees, about 1.047.
float CQCameraManager::FieldOfView() const {
  float h = 0.0f, v = 0.0f;
  if (node && gwCameraGetFOV(node, &h, &v) == 0 && h > 0.0f) return h;
  return 60.0f * 3.14159265f / 180.0f;
}

// The order matters: the camera's own update comes first, then GroundCheck may lift the position,
// and only then is the fade taken from the corrected height. Setting placed during the camera's
// update skips the ground check for this frame.
void CQCameraManager::Update(float dt) {
  frameTime = dt;
  placed = false;
  if (current) current->Update(dt, this);
  if (!placed && current && vehicle) GroundCheck();
  UpdateOverlay(HeightFade());
}

// The old camera is detached and the old vehicle loses its focus before either pointer changes, so
// Detach still sees the old pair. Both arguments may be null. The closing Update uses the last
// frame time, so the new view does not wait for the next frame.
void CQCameraManager::SetTarget(CQVehicle* v, CQCamera* camera) {
  if (current) current->Detach(this);
  if (vehicle) vehicle->ClearCameraFocus();
  vehicle = v;
  current = camera;
  if (vehicle) vehicle->SetCameraFocus();
  if (current) current->Attach(this);
  Update(frameTime);
}

void CQCameraManager::SelectCamera(int index) {
  CQCamera* camera = vehicle ? vehicle->GetCamera(index) : nullptr;
  // Asked before anything is detached, so a missing or refusing camera leaves the current one
  // running.
  if (!camera || !camera->Accepts(this)) return;
  if (current) {
    previousId = current->id;
    current->Detach(this);
  }
  current = camera;
  current->Attach(this);
}

void CQCameraManager::RefreshCamera() {
  if (current) current->Apply(this);
}

// Tether leads to mode 1, attach to mode 2 and any other camera to mode 0. While the views are
// locked, attach stays where it is. Only the setting is changed here; SelectCamera is not called
// directly.
void CQCameraManager::CycleViewMode() {
  if (!current) return;
  if (current->id == kCameraTether) {
    DetailSetCameraMode(1);
  } else if (current->id == kCameraAttach) {
    if (!(link.viewsLocked && link.viewsLocked())) DetailSetCameraMode(2);
  } else {
    DetailSetCameraMode(0);
  }
}

// Orbit and view both turn toward o but at their own rates, so the camera's place and its gaze can
// lag differently. With a position rate of 2 and a frame of 0.05 s, the orbit covers 0.1 of the
// remaining turn. With immediate both jump to o.
void CQCameraManager::Place(const QVec3& target, float d, const QQuat& o, const QVec3& desired, const QQuat& delta,
                            bool immediate) {
  const float pr = current ? current->positionRate : 2.0f;
  const float orr = current ? current->orientationRate : 3.0f;
  // Distance 0 means no orbiting: desired is then a plain offset from the target, not rotated, and
  // orbit keeps its last value.
  if (d != 0.0f) {
    orbit = immediate ? o : approach(orbit, o, pr * frameTime);
    QVec3 offset;
    qQuatRotate(&orbit, &desired, &offset);
    position = add(target, scale(offset, d));
    if (current && (current->id == kCameraTether || current->id == kCameraQuavel || current->id == kCameraArea))
      ObstacleCheck(target);
  } else {
    position = add(target, desired);
  }
  view = immediate ? o : approach(view, o, orr * frameTime);
  // The delta is combined after the easing, so a change to it shows at once.
  qQuatMultiply(&view, &delta, &finalRot);
  // Position, view and finalRot are kept up to date even without a scene node.
  if (!node) return;
  QVec3 angles;
  qQuatToEuler(&finalRot, &angles);
  gwCameraSetTranslate(node, position.x, position.y, position.z);
  gwCameraSetRotate(node, angles.x, angles.y, angles.z);
}

// Looks from the target to one unit beyond the camera and, on a hit, puts the camera one unit
// before it. With the camera at distance 10 and a wall at 8 it moves to 7; a wall at 10.5 brings
// it to 9.5.
void CQCameraManager::ObstacleCheck(const QVec3& target) {
  gwNode* world = World();
  if (!world) return;
  ExcludeOwn own(VehicleNode());
  QVec3 dir = sub(position, target);
  const float len = length(dir);
  // A camera on its target has no direction to search along, and the division below would fail.
  if (len <= 0.0f) return;
  dir = scale(dir, 1.0f / len);
  QVec3 hit;
  if (nearestHit(world, target, add(position, scale(dir, kObstacleMargin)), &hit))
    position = sub(hit, scale(dir, kObstacleMargin));
  // Side probes keep the view out of walls beside it.
  QVec3 side{dir.z, 0.0f, -dir.x};
  // The side vector is horizontal and at right angles to the line of sight. It vanishes when the
  // camera is straight above or below the target, and then there is no side probe.
  const float sideLen = length(side);
  if (sideLen <= 0.0f) return;
  side = scale(side, kObstacleMargin / sideLen);
  // Each probe reaches two units. A wall at 0.5 gives a penetration of 1.5, and the camera moves
  // 1.5 units the other way. The first side that hits ends the loop, so the other is not probed
  // after the move.
  for (float sign : {1.0f, -1.0f}) {
    const QVec3 probe = scale(side, 2.0f * sign);
    if (nearestHit(world, position, add(position, probe), &hit)) {
      const float reach = length(sub(hit, position));
      const float penetration = 2.0f * kObstacleMargin - reach;
      position = sub(position, scale(probe, penetration / (2.0f * kObstacleMargin)));
      break;
    }
  }
}

// Takes all surfaces on the vertical line through the camera, starting well above it so that
// ground over a sunken camera is found too. When the query finds nothing, fog, zones and height
// stay as they were.
void CQCameraManager::GroundCheck() {
  gwNode* world = World();
  if (!world || !node) return;
  gwDIResult r{};
  if (gwDIQueryGround(world, position.x, position.y + kGroundProbeHeight, position.z, &r) != 0 || r.count == 0) return;
  // A water type of 0 or less matches no surface, so every hit then counts as solid.
  const int32_t water = gModSurfaceTypeOfName("water");
  auto isWater = [&](const gwDIHit& h) { return h.material && water > 0 && h.material->surfaceType == water; };
  // The ground: the highest solid surface at or below the camera; when the
  // camera has sunk through every one, the lowest above it.
  const gwDIHit* ground = nullptr;
  const gwDIHit* waterHit = nullptr;
  for (int i = 0; i < r.count && i < kGwDIMaxHits; ++i) {
    const gwDIHit& h = r.hits[i];
    if (isWater(h)) {
      if (!waterHit || h.point.y > waterHit->point.y) waterHit = &h;
      continue;
    }
    // With the camera at 10, hits at 4, 8 and 15 give ground 8, while hits at 12 and 15 give 12.
    // The outcome does not depend on the order of the hits.
    const bool below = h.point.y <= position.y;
    if (!ground) {
      ground = &h;
    } else {
      const bool groundBelow = ground->point.y <= position.y;
      if (below && (!groundBelow || h.point.y > ground->point.y)) ground = &h;
      if (!below && !groundBelow && h.point.y < ground->point.y) ground = &h;
    }
  }
  // The very low height stands for no ground, so water alone can still decide the test below.
  const float groundY = ground ? ground->point.y : -1e30f;
  // Water counts only when its surface is above both the camera and the ground; a pool under the
  // chosen floor is ignored.
  const bool wet = waterHit && waterHit->point.y > position.y && waterHit->point.y > groundY;
  // Fog is sent only on a change between wet and dry, not on each frame.
  if (wet != underwater) {
    underwater = wet;
    QMissionFog fog;
    if (link.fog && link.fog(wet ? 1 : 0, &fog)) applyFog(world, fog);
  }
  // Only a camera below the ground is lifted: at 9 under ground 10 it goes to 10.5. The node is
  // written again because Place has already given it the old height. The attach camera is exempt.
  if (ground && !(current && current->id == kCameraAttach) && position.y < groundY) {
    position.y = groundY + kGroundClearance;
    gwCameraSetTranslate(node, position.x, position.y, position.z);
  }
  const gwDIHit* zoneHit = ground ? ground : waterHit;
  if (zoneHit) {
    gwCameraSetZone(node, &zoneHit->zone);
    qEffAnimSetActiveZones(zoneHit->zone.ids);
  }
}

// Rises between the first two bounds, stays 1 between the middle two and falls between the last
// two. With bounds 100, 200, 300 and 500, height 150 gives 0.5, 250 gives 1 and 400 gives 0.5.
float CQCameraManager::HeightFade() const {
  float b[4];
  if (!link.heightFade || !link.heightFade(b)) return 0.0f;
  const float y = position.y;
  if (y < b[0] || y > b[3]) return 0.0f;
  float v = 1.0f;
  if (y < b[1])
    v = b[1] > b[0] ? (y - b[0]) / (b[1] - b[0]) : 1.0f;
  else if (y > b[2])
    v = b[3] > b[2] ? (b[3] - y) / (b[3] - b[2]) : 1.0f;
  v = std::clamp(v, 0.0f, 1.0f);
  if (link.setFade) link.setFade(v);
  return v;
}

// The overlay is shown only when the fade is exactly 0 and nothing but the followed vehicle lies
// within the probe's length overhead. Without a world it counts as open sky. The link is called
// only when the state changes.
void CQCameraManager::UpdateOverlay(float fade) {
  bool shown = false;
  if (!vehicle || !link.overlay || !link.overlay(&shown)) return;
  bool show = false;
  if (fade == 0.0f) {
    gwNode* world = World();
    ExcludeOwn own(VehicleNode());
    QVec3 hit;
    show = !world || !nearestHit(world, position, add(position, QVec3{0, kOverlayProbe, 0}), &hit);
  }
  if (show != shown && link.showOverlay) link.showOverlay(show);
}

// ---- what other areas ask --------------------------------------------------------------------------

CQCameraManager* CameraManager() { return gManager; }

void CameraApplyMode(int mode) {
  if (gManager) gManager->SelectCamera(mode);
}

CQVehicle* CameraFollowedVehicle() { return gManager ? gManager->vehicle : nullptr; }
gwNode* CameraSceneNode() { return gManager ? gManager->node : nullptr; }

// Needs a manager but no current camera, since it reads finalRot, which keeps its starting value
// until the first Place.
bool CameraCurrentForward(QVec3* out) {
  if (!gManager || !out) return false;
  const QVec3 ahead{0, 0, -1};  // an unturned camera looks along -z
  qQuatRotate(&gManager->finalRot, &ahead, out);
  return true;
}

bool CameraManagerExists() { return gManager != nullptr; }
// Camera ids are the indices the vehicle's camera list answers by.
int CameraCurrentIndex() { return gManager && gManager->current ? gManager->current->id : -1; }
// Current stays set, so the other functions go on answering for the detached camera.
void CameraCurrentDetach() {
  if (gManager && gManager->current) gManager->current->Detach(gManager);
}
void CameraSelect(int index) {
  if (gManager) gManager->SelectCamera(index);
}

int CameraLookDirection() { return gManager && gManager->current ? gManager->current->look : kLookFront; }
int CameraCurrentType() { return gManager && gManager->current ? gManager->current->id : -1; }
bool CameraCurrentIsFollow() { return gManager && gManager->CurrentFollow(); }
// Ignored unless the current camera is a follow camera.
void CameraSetCurrentTorsoRelative(bool on) {
  if (CQFollowCamera* f = gManager ? gManager->CurrentFollow() : nullptr) f->torsoRelative = on;
}
