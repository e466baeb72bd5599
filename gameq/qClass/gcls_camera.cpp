// Camera nodes: placement, clip distances, field of view with zoom, level of
// detail, horizons and zone; the update that brings a camera's world and
// view matrices, frustum planes and corners and the 3D sound listener up to
// date; and the view footprint, which files the partition cells under the
// camera's view in rings around the camera's cell for the render walk.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "gcls_internal.h"
#include "gmod.h"
#include "gmod_cull.h"
#include "qsnd.h"
#include "qutl_clock.h"

gwCameraData* gwCameraCurrentData = nullptr;
// A count of 0 with each id at kQIdAny is the kind of record gwCameraSetZone ignores because it
// restricts nothing.
QIdSet gwCameraCurrentZone{0, {kQIdAny, kQIdAny, kQIdAny}};
int32_t gwCameraObjectHSETest = 1;
// Shift added to the world translation by the latest update of any camera. A plain gwCameraUpdate
// puts it back to zero.
QVec3 gwCameraWrapOffset{0, 0, 0};
// One footprint shared by all cameras: each gwCameraBuildFootprint call overwrites it, so it has
// to be read before the next camera builds its own.
gwFootprint gwCameraFootprint{};

namespace {

// The listener follows one camera; these are process-wide like the sound
// output itself.
uint32_t gListenerNextFrame = 0;
// Both hold what was last handed to the sound output. The position is also the base from which the
// next velocity is derived.
QVec3 gListenerPosition{0, 0, 0};
QVec3 gListenerVelocity{0, 0, 0};
int32_t gUnusedOption = 0;

// Within 10 degrees of level the view seen from above is covered by the
// triangle of the apex and the two lower far corners.
constexpr float kLevelLimit = 0.174533f;
// 63 is binary 111111, one bit for each of six planes, and is the starting mask for the sphere
// test in the footprint.
constexpr uint32_t kAllPlanes = 63;

// The checks run from node to data to class, so a node without data yields the null-data status
// whatever its class. gclsCamera is reached only once the class is known to match.
gwCameraData* cameraData(gwNode* camera, int* status) {
  if (!camera) {
    *status = GCLS_NULL_NODE();
    return nullptr;
  }
  if (!camera->classData) {
    *status = GCLS_NULL_DATA();
    return nullptr;
  }
  if (camera->classType != kGwClassCamera) {
    *status = GCLS_BAD_CLASS(kGwClassCamera, camera->classType);
    return nullptr;
  }
  *status = 0;
  return gclsCamera(camera);
}

// Declares cam in the caller's scope and leaves the caller with the error status on failure. It
// therefore fits only functions that return an int status, once per scope and before the first use
// of cam.
#define CAMERA_OR_RETURN(camera)                    \
  int status_ = 0;                                  \
  gwCameraData* cam = cameraData(camera, &status_); \
  if (!cam) return status_

// After every rotation or translation change: the node is queued so that
// its box follows, and the matrices below it are rebuilt.
void placementChanged(gwNode* camera, gwCameraData* cam) {
  // A camera without a parent is neither flagged nor queued. Its children's matrices are still
  // marked through the camera itself further down.
  if (camera->parentCount > 0) {
    cam->flags |= kGwCameraPlaced;
    gwNodeQueueUpdate(camera, 0);
    for (int i = 0; i < camera->childCount; ++i) gwNodeMarkMatricesStale(camera->children[i]);
  }
  if (camera->childCount > 0) gwNodeMarkMatricesStale(camera);
}

// Zoom divides the angle itself, not its tangent: a base field of 1.2 with zoom 2 gives 0.6, half
// angle 0.3 and projection factor 1 / tan(0.3), about 3.23. Both stale flags are raised because
// the projection and the far corners depend on the half angles; the next update rebuilds them.
void fieldOfViewChanged(gwCameraData* cam, bool hold) {
  for (int i = 0; i < 2; ++i) {
    float fov = cam->baseFov[i] / cam->zoom[i];
    // The negated comparison also catches NaN, as from 0 / 0, which fails every ordering test.
    // Only the zoom path asks for this limit; gwCameraSetFOV passes false.
    if (hold && !(fov <= kGwCameraMaxZoomedFOV)) fov = kGwCameraMaxZoomedFOV;
    cam->fov[i] = fov;
    cam->halfAngles[i] = fov / 2;
    cam->projFactors[i] = 1.0f / std::tan(cam->halfAngles[i]);
  }
  cam->projectionStale = 1;
  cam->frustumStale = 1;
}

// With an explicit matrix the translation is its last row, else the position.
QVec3 translationOf(const gwCameraData* cam) {
  if (!(cam->flags & kGwCameraExplicit)) return cam->position;
  const float* t = &cam->explicitMatrix.m[9];
  return QVec3{t[0], t[1], t[2]};
}

// Writes to the same place translationOf reads from, so that set, add and get agree whichever form
// the placement has.
void setTranslation(gwCameraData* cam, const QVec3& v) {
  if (!(cam->flags & kGwCameraExplicit)) {
    cam->position = v;
    return;
  }
  cam->explicitMatrix.m[9] = v.x;
  cam->explicitMatrix.m[10] = v.y;
  cam->explicitMatrix.m[11] = v.z;
}

QVec3 along(const QVec3& p, const QVec3& d, float s) { return QVec3{p.x + d.x * s, p.y + d.y * s, p.z + d.z * s}; }

void moveListener(gwCameraData* cam) {
  const uint32_t frame = gclsFrame();
  if (!(cam->flags & kGwCameraListener) || frame < gListenerNextFrame) return;
  const float dt = qUtlFrameDelta();
  QVec3 v{0, 0, 0};
  if (dt != 0) {
    const QVec3& p = cam->worldPosition;
    v = QVec3{(p.x - gListenerPosition.x) / dt, (p.y - gListenerPosition.y) / dt, (p.z - gListenerPosition.z) / dt};
    // A jump (a cut, a teleport) must not be heard as a Doppler shift.
    if (!(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < qSndSpeedOfSound())) v = QVec3{0, 0, 0};
  }
  gListenerPosition = cam->worldPosition;
  gListenerVelocity = v;
  qSndSetListener(cam->worldMatrix.m, &v.x);
  gListenerNextFrame = frame + 1;
}

// Shared body of both public updates. The world matrix comes first, since the position, direction,
// angles, listener and transformed planes are taken from it; the stale flags then decide which
// projection-dependent parts are rebuilt.
int update(gwNode* camera, const QVec3* offset) {
  CAMERA_OR_RETURN(camera);
  // Built on a level of its own: the caller's matrix stack is left as it was.
  QMatrix m;
  gclsWorldMatrixOf(camera, &m);
  gwCameraWrapOffset = offset ? *offset : QVec3{0, 0, 0};
  m.m[9] += gwCameraWrapOffset.x;
  m.m[10] += gwCameraWrapOffset.y;
  m.m[11] += gwCameraWrapOffset.z;
  cam->worldPosition = QVec3{m.m[9], m.m[10], m.m[11]};
  // The camera looks down its negative z axis, so the third matrix row is negated. An identity
  // matrix gives (0, 0, -1), in line with the far corners at -far below.
  cam->forward = QVec3{-m.m[6], -m.m[7], -m.m[8]};
  cam->worldMatrix = m;
  qMtxToEuler(m.m, &cam->worldAngles);
  qMtxSetCamera(&cam->worldMatrix);
  moveListener(cam);
  cam->matrixStale = 1;
  if (cam->projectionStale) {
    cam->projectionStale = 0;
    gModSetupFrustum(cam);
  }
  cam->matrixStale = 0;
  // Done on every update because the world matrix may have changed, whereas gModSetupFrustum above
  // runs only after a change of projection.
  gModTransformFrustum(cam);
  // The apex and corners are in camera space, so moving or turning the camera leaves them valid.
  // With far 100 and a half angle of 45 degrees, the half width is 100 * tan(45°) = 100. Corners 0
  // and 1 must stay the lower pair: the footprint of a level view takes just those two.
  if (cam->frustumStale) {
    cam->frustumStale = 0;
    cam->apex = QVec3{0, 0, 0};
    const float far = cam->farDist;
    const float w = far * std::tan(cam->halfAngles[0]);
    const float h = far * std::tan(cam->halfAngles[1]);
    cam->farCorners[0] = QVec3{w, -h, -far};
    cam->farCorners[1] = QVec3{-w, -h, -far};
    cam->farCorners[2] = QVec3{w, h, -far};
    cam->farCorners[3] = QVec3{-w, h, -far};
  }
  cam->nearPoint = along(cam->worldPosition, cam->forward, cam->nearDist);
  cam->farPoint = along(cam->worldPosition, cam->forward, cam->farDist);
  return 0;
}

// True only if the node really moved, which lets gwCameraMoveHorizons skip the scene update for a
// camera at rest. A failed read or write counts as not moved.
bool moveHorizon(gwNode* node, float x, float y, float z) {
  float ox = 0, oy = 0, oz = 0;
  if (gwObject3DGetTranslate(node, &ox, &oy, &oz) != 0) return false;
  if (ox == x && oy == y && oz == z) return false;
  return gwObject3DTranslate(node, x, y, z) == 0;
}

// floor for cell indices, held inside the int range.
int32_t cellIndex(float v) {
  // Floor, not a cast, is needed left of the origin: -0.5 must give cell -1, where truncation
  // would give 0. The negated test below also sends NaN to the lower limit, keeping the final cast
  // defined.
  const double d = std::floor(static_cast<double>(v));
  if (!(d > -1e9)) return -1000000000;
  if (d > 1e9) return 1000000000;
  return static_cast<int32_t>(d);
}

// Grows with the direction's angle from p to q over [0, 4), clockwise seen
// from above with z up, starting at +x; no trigonometry.
float pseudoAngle(const QVec3& p, const QVec3& q, float* distance) {
  // With z up, a point straight along +x gives 0, along -z 1, along -x 2 and along +z 3. The
  // distance is |dx| + |dz|, which is enough to rank points lying in the same direction;
  // coincident points give distance 0, which the hull search uses to skip them.
  const float dz = p.z - q.z, dx = q.x - p.x;
  const float d = std::fabs(dx) + std::fabs(dz);
  *distance = d;
  const float t = d != 0 ? dz / d : 0;
  if (dx >= 0) return dz >= 0 ? t : t + 4;
  return 2 - t;
}

// The last column and row lie below the first, so a loop over the range runs zero times. The ring
// entries keep old contents; only ringCount tells which are valid.
void resetFootprint(gwFootprint& f) {
  f.pointCount = 0;
  f.firstColumn = f.firstRow = 0;
  f.lastColumn = f.lastRow = -1;
  std::fill(std::begin(f.ringCount), std::end(f.ringCount), 0);
}

}  // namespace

// ---- creation and children ----------------------------------------------------------------

gwNode* gwCameraNew() {
  gwNode* node = gwNodeNew();
  auto* cam = static_cast<gwCameraData*>(gclsAllocData(sizeof(gwCameraData)));
  // The field of view is divided by the zoom, so 1 is the neutral value.
  cam->zoom[0] = cam->zoom[1] = 1.0f;
  // All three flags start raised so that the first update builds the projection and the far
  // corners.
  cam->frustumStale = cam->projectionStale = cam->matrixStale = 1;
  cam->fixedZone = 0;
  gModIdSetReset(&cam->zone);
  node->classType = kGwClassCamera;
  node->classData = cam;
  gwListPushFront(kGwListCameras, node);
  return node;
}

int gwCameraAddChild(gwNode* camera, gwNode* child) {
  if (!camera) return GCLS_NULL_NODE();
  const int result = gwNodeLinkChild(camera, child);
  gwNodeMarkMatricesStale(camera);
  return result;
}

int gwCameraRemoveChild(gwNode* camera, gwNode* child) { return gwNodeUnlinkChild(camera, child); }

// ---- switches ------------------------------------------------------------------------------

int gwCameraSetActive(gwNode* camera, int on) {
  CAMERA_OR_RETURN(camera);
  return gwNodeSetActive(camera, on);
}

int gwCameraSetSoundListener(gwNode* camera, int on) {
  CAMERA_OR_RETURN(camera);
  if (on) {
    cam->flags |= kGwCameraListener;
    // Frame 0 lets the next update of this camera move the listener at once, even if another
    // camera already did so in this frame.
    gListenerNextFrame = 0;
  } else {
    cam->flags &= ~kGwCameraListener;
  }
  return 0;
}

int gwCameraSetUnlit(gwNode* camera, int on) {
  CAMERA_OR_RETURN(camera);
  if (on)
    cam->flags |= kGwCameraUnlit;
  else
    cam->flags &= ~kGwCameraUnlit;
  return 0;
}

int gwCameraSetObjectHSETest(int on) {
  gwCameraObjectHSETest = on;
  return 0;
}

int gwCameraSetUnusedOption(int value) {
  gUnusedOption = value;
  return 0;
}

// ---- world and window --------------------------------------------------------------------

int gwCameraSetWorld(gwNode* camera, gwNode* world) {
  if (!camera || !world) return GCLS_NULL_NODE();
  if (!camera->classData || !world->classData) return GCLS_NULL_DATA();
  if (camera->classType != kGwClassCamera) return GCLS_BAD_CLASS(kGwClassCamera, camera->classType);
  if (world->classType != kGwClassWorld) return GCLS_BAD_CLASS(kGwClassWorld, world->classType);
  gclsCamera(camera)->world = world;
  return 0;
}

// Tests the node itself instead of using cameraData, so a wrong node gives nullptr without going
// through the GCLS status macros.
gwNode* gwCameraGetWorld(gwNode* camera) {
  if (!camera || !camera->classData || camera->classType != kGwClassCamera) return nullptr;
  return gclsCamera(camera)->world;
}

int gwCameraSetWindow(gwNode* camera, gwNode* window) {
  CAMERA_OR_RETURN(camera);
  cam->window = window;
  return 0;
}

gwNode* gwCameraGetWindow(gwNode* camera) {
  int status = 0;
  gwCameraData* cam = cameraData(camera, &status);
  return cam ? cam->window : nullptr;
}

// ---- placement --------------------------------------------------------------------------------

int gwCameraSetRotate(gwNode* camera, float x, float y, float z) {
  CAMERA_OR_RETURN(camera);
  cam->rotation = QVec3{x, y, z};
  // Leaving explicit mode means the translation is read from position again, no longer from the
  // last row of the explicit matrix.
  cam->flags &= ~kGwCameraExplicit;
  cam->matrixStale = 1;
  placementChanged(camera, cam);
  return 0;
}

int gwCameraAddRotate(gwNode* camera, float dx, float dy, float dz) {
  CAMERA_OR_RETURN(camera);
  cam->rotation.x += dx;
  cam->rotation.y += dy;
  cam->rotation.z += dz;
  cam->matrixStale = 1;
  placementChanged(camera, cam);
  return 0;
}

int gwCameraSetTranslate(gwNode* camera, float x, float y, float z) {
  CAMERA_OR_RETURN(camera);
  setTranslation(cam, QVec3{x, y, z});
  placementChanged(camera, cam);
  return 0;
}

int gwCameraAddTranslate(gwNode* camera, float dx, float dy, float dz) {
  CAMERA_OR_RETURN(camera);
  // Read and written through the helpers, so the step is added to the explicit matrix's
  // translation when that is in force.
  const QVec3 t = translationOf(cam);
  setTranslation(cam, QVec3{t.x + dx, t.y + dy, t.z + dz});
  placementChanged(camera, cam);
  return 0;
}

int gwCameraGetTranslate(gwNode* camera, float* x, float* y, float* z) {
  CAMERA_OR_RETURN(camera);
  const QVec3 t = translationOf(cam);
  if (x) *x = t.x;
  if (y) *y = t.y;
  if (z) *z = t.z;
  return 0;
}

// ---- view -------------------------------------------------------------------------------------

int gwCameraSetNearFarClip(gwNode* camera, float nearDist, float farDist) {
  CAMERA_OR_RETURN(camera);
  cam->nearDist = nearDist;
  cam->farDist = farDist;
  // The next update recomputes the far corners from the new distance. The near and far points need
  // no flag, being derived on every update.
  cam->frustumStale = 1;
  return 0;
}

int gwCameraGetNearFarClip(gwNode* camera, float* nearDist, float* farDist) {
  CAMERA_OR_RETURN(camera);
  if (nearDist) *nearDist = cam->nearDist;
  if (farDist) *farDist = cam->farDist;
  return 0;
}

int gwCameraSetZoom(gwNode* camera, float horizontal, float vertical) {
  CAMERA_OR_RETURN(camera);
  cam->zoom[0] = horizontal;
  cam->zoom[1] = vertical;
  fieldOfViewChanged(cam, true);
  return 0;
}

int gwCameraGetZoom(gwNode* camera, float* horizontal, float* vertical) {
  CAMERA_OR_RETURN(camera);
  if (horizontal) *horizontal = cam->zoom[0];
  if (vertical) *vertical = cam->zoom[1];
  return 0;
}

int gwCameraSetFOV(gwNode* camera, float horizontal, float vertical) {
  CAMERA_OR_RETURN(camera);
  cam->baseFov[0] = horizontal;
  cam->baseFov[1] = vertical;
  fieldOfViewChanged(cam, false);
  return 0;
}

// Returns the field as set, before zoom; the zoomed angle is kept apart in fov.
int gwCameraGetFOV(gwNode* camera, float* horizontal, float* vertical) {
  CAMERA_OR_RETURN(camera);
  if (horizontal) *horizontal = cam->baseFov[0];
  if (vertical) *vertical = cam->baseFov[1];
  return 0;
}

int gwCameraSetLODMultiplier(gwNode* camera, float multiplier) {
  CAMERA_OR_RETURN(camera);
  cam->lodMultiplier = multiplier;
  // Inverse square of the multiplier: 2 gives 0.25 and 0.5 gives 4.
  cam->lodFactor = 1.0f / (multiplier * multiplier);
  return 0;
}

int gwCameraGetLODMultiplier(gwNode* camera, float* multiplier) {
  CAMERA_OR_RETURN(camera);
  if (multiplier) *multiplier = cam->lodMultiplier;
  return 0;
}

int gwCameraBindHorizon(gwNode* camera, gwNode* node) {
  CAMERA_OR_RETURN(camera);
  cam->horizon = node;
  return 0;
}

int gwCameraBindHorizonXZ(gwNode* camera, gwNode* node) {
  CAMERA_OR_RETURN(camera);
  cam->flatHorizon = node;
  return 0;
}

// Uses the world position left by the last update, wrap offset included, so the camera has to be
// updated first. The flat horizon follows in x and z but keeps its own y.
int gwCameraMoveHorizons(gwNode* camera) {
  CAMERA_OR_RETURN(camera);
  const QVec3 p = cam->worldPosition;
  bool moved = false;
  // The call stands before the || so that it is always made; with moved first, a true value would
  // skip the move.
  if (cam->horizon) moved = moveHorizon(cam->horizon, p.x, p.y, p.z) || moved;
  if (cam->flatHorizon) {
    float x = 0, y = 0, z = 0;
    if (gwObject3DGetTranslate(cam->flatHorizon, &x, &y, &z) == 0)
      moved = moveHorizon(cam->flatHorizon, p.x, y, p.z) || moved;
  }
  // One scene update serves both horizons.
  if (moved) gwSceneUpdate();
  return 0;
}

// ---- zone -------------------------------------------------------------------------------------

int gwCameraSetZone(gwNode* camera, const QIdSet* zone) {
  CAMERA_OR_RETURN(camera);
  // A record that restricts nothing, or holds more ids than it has room
  // for, leaves the camera's zone as it is.
  if (!zone || zone->count == 0 || zone->count > 3) return 0;
  // A single kQIdAny among the ids in use makes the record ignored as a whole. The result is still
  // 0, so the caller cannot tell from the status whether the zone was taken.
  for (int i = 0; i < zone->count; ++i)
    if (zone->ids[i] == kQIdAny) return 0;
  cam->zone = *zone;
  cam->fixedZone = 1;
  return 0;
}

int gwCameraGetCurrentZone(QIdSet* zone) {
  if (zone) *zone = gwCameraCurrentZone;
  return 0;
}

// Gives the values last sent to the sound output, so a jump at or above the speed of sound shows
// up as zero velocity.
int gwCameraGetListener(QVec3* position, QVec3* velocity) {
  if (position) *position = gListenerPosition;
  if (velocity) *velocity = gListenerVelocity;
  return 0;
}

// ---- update -----------------------------------------------------------------------------------

int gwCameraUpdate(gwNode* camera) { return update(camera, nullptr); }

int gwCameraUpdateWrapped(gwNode* camera, const QVec3* offset) { return update(camera, offset); }

// ---- view footprint ---------------------------------------------------------------------------

int find_convex_hull_xz(QVec3* points, int32_t count) {
  if (!points || count <= 0) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "Returning from find_convex_hull_xz in unexpected line.");
    return 0;
  }
  int32_t chosen = 0;
  for (int32_t i = 1; i < count; ++i) {
    const QVec3& p = points[i];
    const QVec3& s = points[chosen];
    if (p.z > s.z || (p.z == s.z && p.x < s.x)) chosen = i;
  }
  points[count] = points[chosen];  // the start again, to close on
  float previous = 0;
  // For (x, z) points (0,0), (2,0), (2,-2), (0,-2) and (1,-1), the walk starts at (0,0) and takes
  // edges at angles 0, 1, 2 and 3. The last one meets the copied start, so 4 is returned and
  // (1,-1) is left behind the hull.
  for (int32_t d = 0; d < count; ++d) {
    std::swap(points[d], points[chosen]);
    int32_t next = -1;
    float bestAngle = 0, bestDistance = 0;
    for (int32_t i = d + 1; i <= count; ++i) {
      float distance = 0;
      const float angle = pseudoAngle(points[d], points[i], &distance);
      // Edge angles never fall while going round a convex hull, so a smaller angle would turn back
      // inside. At equal angles the farther point wins below, which drops points in the middle of
      // an edge.
      if (distance == 0 || angle < previous) continue;
      // On a full tie the start wins: the hull closes rather than visiting
      // a copy of a point already on it.
      if (next < 0 || angle < bestAngle || (angle == bestAngle && distance > bestDistance) ||
          (angle == bestAngle && distance == bestDistance && i == count)) {
        next = i;
        bestAngle = angle;
        bestDistance = distance;
      }
    }
    // No candidate means that only copies of the current point or backward directions remain, so
    // identical points give a hull of 1. On the last pass only the copied start is left to test,
    // so the walk ends here at the latest.
    if (next < 0 || next == count) return d + 1;
    previous = bestAngle;
    chosen = next;
  }
  qTrace(kQErrLevel, __FILE__, __LINE__, "Returning from find_convex_hull_xz in unexpected line.");
  return 0;
}

int gwCameraBuildFootprint(gwNode* camera) {
  gwFootprint& f = gwCameraFootprint;
  // Cleared before any check, so an early return leaves an empty footprint instead of the previous
  // camera's.
  resetFootprint(f);
  CAMERA_OR_RETURN(camera);
  gwNode* world = cam->world;
  if (!world || !world->classData || world->classType != kGwClassWorld) return 1;
  gwWorldData* w = gclsWorld(world);
  if (!w->grid || w->columns <= 0 || w->rows <= 0) return 1;
  const QVec3 eye = cam->worldPosition;
  int32_t eyeColumn = 0, eyeRow = 0;
  if (gwWorldClampCellOfPoint(world, eye.x, eye.z, &eyeColumn, &eyeRow) != 0) return 1;
  // The eye's cell indexes the grid directly further down and is the centre of the rings, so it
  // must lie within the grid.
  eyeColumn = std::clamp(eyeColumn, 0, w->columns - 1);
  eyeRow = std::clamp(eyeRow, 0, w->rows - 1);

  // The apex and the far corners in world space.
  const bool tilted = std::fabs(cam->worldAngles.x) > kLevelLimit || std::fabs(cam->worldAngles.z) > kLevelLimit;
  // A tilted view needs the apex and all four far corners, since any of them may lie on the
  // outline. The hull step then writes a sixth entry, so points must have room for it. Apex,
  // corner 0 and corner 1 of a level view already run in the same turning sense as the hull's
  // output.
  int32_t count = tilted ? 5 : 3;
  f.points[0] = cam->apex;
  for (int32_t i = 1; i < count; ++i) f.points[i] = cam->farCorners[i - 1];
  QMatrix m;
  // m becomes the top of the matrix stack, so it has to be popped before this function returns.
  qMtxPush(&m);
  if (qMtxGetTop() != &m) {  // the stack is full
    qMtxPop();
    return 1;
  }
  qMtxLoadIdentity();
  qMtxTranslate(eye.x, eye.y, eye.z);
  qMtxRotateY(cam->worldAngles.y);
  if (tilted) {
    qMtxRotateX(cam->worldAngles.x);
    qMtxRotateZ(cam->worldAngles.z);
  }
  qMtxTransformPoints(f.points, static_cast<uint32_t>(count));
  qMtxPop();
  float minX = f.points[0].x, maxX = minX, minZ = f.points[0].z, maxZ = minZ;
  for (int32_t i = 1; i < count; ++i) {
    minX = std::min(minX, f.points[i].x);
    maxX = std::max(maxX, f.points[i].x);
    minZ = std::min(minZ, f.points[i].z);
    maxZ = std::max(maxZ, f.points[i].z);
  }
  // The bounds were taken before this, as the hull call reorders the points. A triangle needs no
  // hull.
  if (count > 3) count = find_convex_hull_xz(f.points, count);
  f.pointCount = count;
  if (!gModDIPointInPolygonInit(f.points, count))
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "%s: Line %d: ERROR from gModDIPointInPolygonInit() for camera frustrum footprint.\n", __FILE__,
                __LINE__);

  // The cell range under the footprint's bounding rectangle.
  int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  if (!w->virtualPartitions) {
    gwWorldClampCellOfPoint(world, minX, maxZ, &c0, &r0);
    gwWorldClampCellOfPoint(world, maxX, minZ, &c1, &r1);
    c0 = std::clamp(c0, 0, w->columns - 1);
    c1 = std::clamp(c1, 0, w->columns - 1);
    r0 = std::clamp(r0, 0, w->rows - 1);
    r1 = std::clamp(r1, 0, w->rows - 1);
  } else {
    // Indices are left unclamped here because virtual cells go on beyond the grid. With origin 0
    // and cell width 100, minX = -50 gives column -1, which is wrapped to a real column later.
    c0 = cellIndex((minX - w->originX) * w->inverseCellWidth);
    c1 = cellIndex((maxX - w->originX) * w->inverseCellWidth);
    r0 = cellIndex((maxZ - w->originZ) * w->inverseCellDepth);
    r1 = cellIndex((minZ - w->originZ) * w->inverseCellDepth);
  }
  // Which end is smaller depends on the sign of the cell size, so both ranges are sorted before
  // the loops.
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  f.firstColumn = c0;
  f.lastColumn = c1;
  f.firstRow = r0;
  f.lastRow = r1;

  // No cell beyond the last ring can be filed: the loop stays within reach.
  const int32_t reach = kGwFootprintRings - 1;
  // The ring number is the sum of both distances, so a column or row farther than reach cannot
  // fit. This also bounds the loops when virtual indices run to a billion.
  const int32_t cFrom = std::max(c0, eyeColumn - reach), cTo = std::min(c1, eyeColumn + reach);
  const int32_t rFrom = std::max(r0, eyeRow - reach), rTo = std::min(r1, eyeRow + reach);
  if (cFrom != c0 || cTo != c1 || rFrom != r0 || rTo != r1)
    qTrace(kQErrLevel, __FILE__, __LINE__, "Error: Need more diamond tiler rings.");

  if (gModView.camera != cam) gModSetCamera(cam);
  // A cell is kept only if it shares a bit with the eye's cell: an eye mask of 6 accepts a cell
  // mask of 4 but not 1.
  const int32_t eyeMask = w->grid[eyeRow][eyeColumn].visibilityMask;
  const float halfDiagonal = -w->negHalfDiagonal;
  for (int32_t c = cFrom; c <= cTo; ++c) {
    for (int32_t r = rFrom; r <= rTo; ++r) {
      // c and r stay the place in the view, used for the centre and the ring; wc and wr name the
      // real grid cell whose data is read. Without virtual partitions the two pairs are equal.
      int32_t wc = c, wr = r, inside = 1;
      if (w->virtualPartitions) gwWorldWrapCell(world, c, r, &wc, &wr, &inside);
      // The wrap size comes with the scene data.
      if (wc < 0 || wr < 0 || wc >= w->columns || wr >= w->rows) continue;
      const gwPartitionCell& cell = w->grid[wr][wc];
      if (!(cell.visibilityMask & eyeMask)) continue;
      const QVec3 centre{w->originX + static_cast<float>(c) * w->cellWidth + w->halfCellWidth, 0,
                         w->originZ + static_cast<float>(r) * w->cellDepth + w->halfCellDepth};
      if (!gModDIPointInPolygon(&centre, w->negHalfDiagonal)) continue;
      // A wrapped cell skips the sphere test and keeps all six bits, because the stored box centre
      // belongs to the real cell and not to the place where it is seen.
      uint32_t clip = kAllPlanes;
      const bool wrapped = !inside;
      if (!wrapped) {
        const bool boxed = cell.flags & kGwCellHasBox;
        if (gModCullSphere(boxed ? &cell.centre : &centre, boxed ? cell.radius : halfDiagonal, &clip) != 0) continue;
      }
      // With the eye in column 5, row 5, the cell at column 7, row 4 falls in ring 2 + 1 = 3. The
      // loops cover a square, so its corners can still exceed the last ring and are dropped below.
      const int32_t ring = std::abs(c - eyeColumn) + std::abs(r - eyeRow);
      if (ring >= kGwFootprintRings) {
        qTrace(kQErrLevel, __FILE__, __LINE__, "Error: Need more diamond tiler rings.");
        continue;
      }
      if (f.ringCount[ring] >= kGwFootprintRingCells) {
        qTrace(kQErrLevel, __FILE__, __LINE__, "Error: Need more diamond tiler cells per ring.");
        continue;
      }
      gwFootprintCell& e = f.rings[ring][f.ringCount[ring]++];
      e.column = wc;
      e.row = wr;
      e.wrapped = wrapped ? 1 : 0;
      // Distance from the real cell to where it appears. With 10 columns of width 100, column -1
      // wraps to 9 and gets (-1 - 9) * 100 = -1000.
      e.offsetX = wrapped ? static_cast<float>(c - wc) * w->cellWidth : 0.0f;
      e.offsetZ = wrapped ? static_cast<float>(r - wr) * w->cellDepth : 0.0f;
      e.clipFlags = clip;
    }
  }
  // Cells dropped for want of rings or room are only traced; the status is still 0.
  return 0;
}
