// Direction windows and the vehicle module's debug aids.
#include "promote1.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "CameraManager.h"
#include "DevTools.h"
#include "Hud.h"
#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "qerr.h"
#include "qvid.h"

namespace {

// Tests and clamps directions against pitch and yaw windows, and builds the vehicle module's
// developer readouts and camera commands. Set turns angles into cosines and sines once; Classify
// then compares a unit direction with them using dot products, and in and Constrain both work from
// its result. Set, or one of the two methods that forward to it, must run before a window accepts
// anything. The second half formats text for the HUD's developer lines, moves the camera between
// vehicles of the entity list and picks the nearest hit from query results.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Yaw 0 faces -z and a positive yaw turns towards -x, so a quarter turn gives (-1, 0, 0).
QVec3 yawDirection(float yaw) { return QVec3{-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

// A direction lies in the window when its dot product with the middle direction reaches the
// threshold. For 0 to pi/2 the middle is pi/4 and the threshold cos(pi/4), about 0.707.
QYawWindow yawWindow(float a, float b) {
  const QVec3 d = yawDirection((a + b) * 0.5f);
  const float half = (b - a) * 0.5f;
  float threshold;
  // Reversed limits mean an empty window: no dot product of unit vectors reaches FLT_MAX. Set
  // relies on this to close the side it does not need.
  if (a > b)
    threshold = FLT_MAX;
  else if (half >= kPi)
    threshold = -1.0f;
  else
    threshold = std::cos(half);
  return QYawWindow{d.x, 0.0f, d.z, threshold};
}

// Takes the dot product with each matrix row, which turns a world direction into the frame's own
// axes. The translation is left out, so this suits directions and not points.
QVec3 intoFrame(const QVec3* v, const QMatrix* f) {
  const float* m = f->m;
  return QVec3{m[0] * v->x + m[1] * v->y + m[2] * v->z, m[3] * v->x + m[4] * v->y + m[5] * v->z,
               m[6] * v->x + m[7] * v->y + m[8] * v->z};
}

float dotXZ(const QVec3& a, const QVec3& b) { return a.x * b.x + a.z * b.z; }

}  // namespace

// ---- direction windows -------------------------------------------------------------------------------

CQValidateDir::CQValidateDir()
    : upperYaw{0, 0, 0, FLT_MAX},
      lowerYaw{0, 0, 0, FLT_MAX},
      upperEdge{0, 0, 0},
      lowerEdge{0, 0, 0},
      sinMin(FLT_MAX),
      sinMax(FLT_MAX),
      cosMin(0),
      cosMax(0) {}

void CQValidateDir::Set(float a, float b, float c, float d) {
  // The yaw range is split at 0 into a lower and an upper window. A range wholly on one side is
  // covered by one of them, and the other gets reversed limits and stays shut. With -0.5 to 1.0,
  // the lower covers -0.5 to 0 and the upper 0 to 1.0.
  if (d < 0.0f) {
    lowerYaw = yawWindow(c, d);
    upperYaw = yawWindow(0.0f, d);
  } else if (c > 0.0f) {
    lowerYaw = yawWindow(c, 0.0f);
    upperYaw = yawWindow(c, d);
  } else {
    lowerYaw = yawWindow(c, 0.0f);
    upperYaw = yawWindow(0.0f, d);
  }
  // The outer limits, so an outside direction is turned to the nearer one.
  upperEdge = yawDirection(d);
  lowerEdge = yawDirection(c);
  if (a < -kHalfPi || b > kHalfPi) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "Requires version of CQValidateDir::in() that handles extended pitch values (%g, %g)", a, b);
    if (a < -kHalfPi) a = -kHalfPi;
    if (b > kHalfPi) b = kHalfPi;
  }
  // Equal limits close the window as well as reversed ones, so a pitch range of zero width accepts
  // nothing.
  if (a >= b) {
    sinMin = sinMax = FLT_MAX;
    cosMin = cosMax = 0.0f;
  } else {
    // cos(pi/2 - a) is sin(a) and sin(pi/2 - a) is cos(a). A minimum pitch of -0.5 gives sinMin of
    // about -0.479 and cosMin of about 0.878.
    sinMin = std::cos(kHalfPi - a);
    sinMax = std::cos(kHalfPi - b);
    cosMin = std::sin(kHalfPi - a);
    cosMax = std::sin(kHalfPi - b);
  }
}

// Yaw has the opposite sign here, so the limits are negated and also swapped to keep the smaller
// one first: 0.2 to 0.6 reaches Set as -0.6 to -0.2. Clamping the pitch beforehand keeps Set from
// reporting an error.
void CQValidateDir::SetLimits(float minPitch, float maxPitch, float minYaw, float maxYaw) {
  auto clamp = [](float x, float lim) { return x < -lim ? -lim : x > lim ? lim : x; };
  minPitch = clamp(minPitch, kHalfPi);
  maxPitch = clamp(maxPitch, kHalfPi);
  minYaw = clamp(minYaw, kTwoPi);
  maxYaw = clamp(maxYaw, kTwoPi);
  Set(minPitch, maxPitch, -maxYaw, -minYaw);
}

// A negative half width reaches Set as reversed limits and closes the window.
void CQValidateDir::SetSymmetric(float pitchHalf, float yawHalf) {
  if (pitchHalf > kHalfPi) pitchHalf = kHalfPi;
  if (yawHalf > kTwoPi) yawHalf = kTwoPi;
  Set(-pitchHalf, pitchHalf, -yawHalf, yawHalf);
}

bool CQValidateDir::Classify(const QVec3* v, QValidateDirDetails* r) const {
  // For a unit vector y is the sine of the pitch, so no angle has to be computed. A vector of
  // another length would be judged wrongly.
  r->inPitch = sinMin <= v->y && v->y <= sinMax;
  // So close to straight up or down the heading means nothing. Both yaw flags are set, which
  // leaves the decision to pitch alone.
  if (std::fabs(v->y) >= 0.999f) {
    r->hasHorizontal = 0;
    r->inUpper = r->inLower = 1;
    r->horizontalLength = 0.0f;
    r->horizontalDirection = QVec3{0, 0, 0};
    r->marginLower = r->marginUpper = 0.0f;
  } else {
    r->hasHorizontal = 1;
    // Normalizing the horizontal part makes the yaw test independent of pitch. Its old length is
    // kept so that Constrain can rebuild the vector.
    QVec3 h{v->x, 0.0f, v->z};
    r->horizontalLength = qVecNormalize(&h);
    r->horizontalDirection = h;
    r->marginUpper = upperYaw.x * h.x + upperYaw.z * h.z - upperYaw.threshold;
    r->inUpper = r->marginUpper >= 0.0f;
    r->marginLower = lowerYaw.x * h.x + lowerYaw.z * h.z - lowerYaw.threshold;
    r->inLower = r->marginLower >= 0.0f;
  }
  return r->inPitch && (r->inUpper || r->inLower);
}

bool CQValidateDir::in(const QVec3* v) const {
  QValidateDirDetails scratch;
  return Classify(v, &scratch);
}

bool CQValidateDir::inFrame(const QVec3* v, const QMatrix* frame) const {
  const QVec3 local = intoFrame(v, frame);
  return in(&local);
}

// Returns true with an unchanged copy when the direction passes. Otherwise yaw is corrected first
// and pitch second, and the result is false.
bool CQValidateDir::Constrain(const QVec3* v, QVec3* o) const {
  QValidateDirDetails r;
  if (Classify(v, &r)) {
    *o = *v;
    return true;
  }
  QVec3 h;
  if (r.hasHorizontal) {
    // A heading inside either window is kept, since then only the pitch failed. Otherwise the edge
    // with the larger dot product is the one at the smaller angle.
    if (r.inUpper || r.inLower)
      h = r.horizontalDirection;
    else
      // The nearer of the two outer limits.
      h = dotXZ(lowerEdge, r.horizontalDirection) >= dotXZ(upperEdge, r.horizontalDirection) ? lowerEdge : upperEdge;
  } else {
    h = QVec3{0.0f, 0.0f, -1.0f};
  }
  // At a pitch limit the horizontal part is scaled by that limit's cosine, so the result keeps
  // unit length. With a sinMax of 0.5, (-0.6, 0.8, 0) becomes about (-0.866, 0.5, 0).
  const float y = v->y;
  if (y < sinMin)
    *o = QVec3{h.x * cosMin, sinMin, h.z * cosMin};
  else if (y > sinMax)
    *o = QVec3{h.x * cosMax, sinMax, h.z * cosMax};
  else
    *o = QVec3{h.x * r.horizontalLength, y, h.z * r.horizontalLength};
  return false;
}

// The result stays in the frame's axes, even when the direction passed unchanged; a caller that
// needs world axes has to turn it back.
bool CQValidateDir::ConstrainInFrame(const QVec3* v, const QMatrix* frame, QVec3* out) const {
  const QVec3 local = intoFrame(v, frame);
  return Constrain(&local, out);
}

// ---- debug aids --------------------------------------------------------------------------------------

std::string VehicleDebugLine2(const char* nodeName, const QVehicleDebugState& st) {
  char buffer[256];
  // The states are tested in order of priority: a vehicle that ignores collisions shows its
  // dynamics mode even if its brain runs or it is inactive.
  const char* name = nodeName ? nodeName : "";
  if (st.ignoresCollisions)
    std::snprintf(buffer, sizeof buffer, st.airborne ? "%s using %s dynamics - A" : "%s using %s dynamics", name,
                  st.modeName ? st.modeName : "");
  else if (st.brainRunning)
    std::snprintf(buffer, sizeof buffer, "%s is in mode %d and had goal node %d", name, st.pathState, st.pathNode);
  else if (st.inactive)
    std::snprintf(buffer, sizeof buffer, "%s is DEAD!", name);
  else
    buffer[0] = 0;
  return buffer;
}

void VehicleDebugLines(CQEntity* vehicle, gwNode* cameraNode, std::string lines[3]) {
  char buffer[256];
  const float* p = vehicle ? vehicle->GetWorldPosition() : nullptr;
  const QVec3 pos = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
  // The heading from the node's own matrix: its forward axis is -z.
  const QMatrix* m = vehicle ? vehicle->matrix : nullptr;
  // Inverts yawDirection: the z row points backwards, so its x and z parts are the sine and cosine
  // of the yaw.
  const float yaw = m ? std::atan2(m->m[6], m->m[8]) : 0.0f;
  std::snprintf(buffer, sizeof buffer, "POS %d %d %d YAW %d", static_cast<int>(pos.x), static_cast<int>(pos.y),
                static_cast<int>(pos.z), static_cast<int>(yaw * 57.29577951308));
  lines[0] = buffer;
  auto zones = [&](const char* label, const QIdSet* z) {
    const int n = z ? z->count : 0;
    std::string s;
    std::snprintf(buffer, sizeof buffer, "%s(%d): ", label, n);
    s = buffer;
    // The label shows the full count but at most three ids follow, so a count of 4 still prints
    // three.
    for (int i = 0; i < n && i < 3; ++i) {
      std::snprintf(buffer, sizeof buffer, "%d ", z->ids[i]);
      s += buffer;
    }
    return s;
  };
  lines[1] = zones("VEH ZONES", vehicle ? &vehicle->zone : nullptr);
  const QIdSet* camZone = nullptr;
  // classData is cast only after the class type has confirmed that it belongs to a camera.
  if (cameraNode && cameraNode->classType == kGwClassCamera && cameraNode->classData)
    camZone = &static_cast<gwCameraData*>(cameraNode->classData)->zone;
  lines[2] = zones("CAM ZONES", camZone);
}

void VehicleDebugReadout(CQEntity* vehicle, const char* line2, gwNode* cameraNode) {
  std::string lines[3];
  VehicleDebugLines(vehicle, cameraNode, lines);
  HudDevLineSet(2, line2 ? line2 : "");
  for (int i = 0; i < 3; ++i) HudDevLineSet(3 + i, lines[i].c_str());
}

CQVehicle* NextCameraVehicle(const std::vector<CQEntity*>& list, CQVehicle* followed) {
  auto vehicleOf = [](CQEntity* e) -> CQVehicle* {
    auto* t = e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr;
    return t ? t->AsVehicle() : nullptr;
  };
  CQVehicle* first = nullptr;
  // The list size serves as the mark for "followed not found", which also covers a null followed.
  size_t at = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    CQVehicle* v = vehicleOf(list[i]);
    if (!first && v) first = v;
    if (followed && v == followed && at == list.size()) at = i;
  }
  if (!first || at == list.size()) return first;
  // Search behind the followed vehicle, then fall back to the first. When followed is the only
  // vehicle it is returned itself, so the caller has to compare.
  for (size_t i = at + 1; i < list.size(); ++i)
    if (CQVehicle* v = vehicleOf(list[i])) return v;
  return first;
}

void CycleCameraVehicle() {
  // The lines are blanked before the check for a followed vehicle, so they go even when there is
  // none.
  for (int i = 0; i < kHudDevLines; ++i) HudDevLineSet(i, "");
  CQVehicle* followed = CameraFollowedVehicle();
  if (!followed) return;
  CQVehicle* next = NextCameraVehicle(qEntList().entities, followed);
  if (next && next != followed) next->TakeCamera();
}

void PickCameraVehicle() {
  qVidFlipToGdi();
  if (CQVehicle* v = VehiclePickDialogRun()) v->TakeCamera();
}

void DumpCameraMarker() {
  // Counts for the life of the program, and only when a vehicle is followed.
  static int marker = 0;
  CQVehicle* v = CameraFollowedVehicle();
  if (!v) return;
  std::printf("Marker #%3d\n", marker++);
  const float* p = v->GetWorldPosition();
  const QVec3 pos = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
  std::printf("\tV: pos( %g %g %g ) yaw ( %g )\n", pos.x, pos.y, pos.z, 0.0);
  QVec3 c;
  if (CQTrov* trov = v->AsTrov(); trov && TrovHudAimPoint(trov, &c)) {
    std::printf("\tC: pos( %g %g %g ) \n", c.x, c.y, c.z);
    HudMessagePrintPlain("C: pos( %g %g %g ) ", c.x, c.y, c.z);
  }
}

bool NearestSegmentHit(gwDIResult* results, int count, const QVec3* point, QVec3* out) {
  bool found = false;
  float best = 0.0f;
  for (int r = 0; r < count; ++r) {
    gwDIResult& result = results[r];
    // The count is also bounded by the array size, so a larger count cannot lead past the stored
    // hits.
    for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i) {
      gwDIHit& hit = result.hits[i];
      // This changes the caller's results: dropped hits keep a null node after the call. On equal
      // distances the earlier hit wins, and out is left untouched when nothing counts.
      if (hit.material && hit.material->surfaceType == 1) hit.node = nullptr;
      if (!hit.node) continue;
      const float d = qVecDist(point, &hit.point);
      if (!found || d < best) {
        found = true;
        best = d;
        *out = hit.point;
      }
    }
  }
  return found;
}
