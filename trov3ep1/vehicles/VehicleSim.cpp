// The ground-vehicle simulation and the per-frame pass over every entity.
#include "VehicleSim.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AiPilot.h"
#include "BasicVehicle.h"
#include "Camera.h"
#include "CameraManager.h"
#include "GameState.h"
#include "InOutNets.h"
#include "NodeOwner.h"
#include "TrovDead.h"
#include "TrovUtil.h"
#include "gcls.h"
#include "gmod.h"
#include "qwep.h"

namespace {

float gDt = 0.0f;
// For a zero frame time the rate stays finite at 10000, so code that multiplies by it does not
// divide by zero.
float gRate = 10000.0f;
bool gListUpdate = true;

// One full turn in radians; WrapHeading adds or subtracts it.
constexpr float kTwoPi = 6.2831855f;
constexpr float kAirborneLimit = 0.5236f;  // 30 degrees
// Measured down from the raised probe, so a point finds ground down to 496 below itself.
constexpr float kGroundReach = 500.0f;
// Ground at most this far above a point still carries it (a kerb, a slope
// climbed within one frame); higher surfaces are overhangs.
constexpr float kStepUp = 4.0f;
constexpr int kTopViewCamera = 3;
constexpr int kSpecialSurface = 5;
constexpr int kQuicksandSurface = 3;
constexpr int kLavaSurface = 4;

// Shared result buffer of queryGround. The hit pointers it hands out point in here, so they hold
// until the next query and have to be used before it.
gwDIResult gGround[kDynSupportPoints];
// One result per collision point, filled and read within a single collisionPass.
gwDIResult gSegments[kDynCollisionPoints];

// Zero has its own sign value. skidStep relies on this: a side speed that lands exactly on zero
// counts as a change of sign and ends the skid.
float sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// Null while no world source is set; the callers then skip their ground or collision query.
gwNode* world() { return CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr; }

// The rotation rows of the angles (pitch, heading, roll).
void rotationOf(const QVec3& a, QMatrix* m) {
  const float in[3] = {a.x, a.y, a.z};
  float r[3][3];
  EulerToMatrix(in, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[i * 3 + j] = r[i][j];
}

// p turned by the matrix's rotation.
QVec3 turned(const QMatrix& m, const QVec3& p) {
  // Row vector times matrix: m[0..2], m[3..5] and m[6..8] are the body's side, up and rear axes in
  // the world. The translation in m[9..11] is left out, so callers add the position themselves.
  return {p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7],
          p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8]};
}

// A world direction in the frame turned by the heading alone (x side, z forward speed).
QVec3 toHeadingFrame(const QVec3& v, float heading) {
  // The inverse of composeVelocity. The heading vector at angle h is (-sin h, 0, -cos h), so a
  // positive z result is motion backwards and a vehicle driving forward has a negative
  // forwardSpeed.
  const float s = std::sin(heading), c = std::cos(heading);
  return {v.x * c - v.z * s, v.y, v.x * s + v.z * c};
}

QVec3 position(CQBasicVehicle* v) { return {v->matrix->m[9], v->matrix->m[10], v->matrix->m[11]}; }

void setPosition(CQBasicVehicle* v, const QVec3& p) {
  v->matrix->m[9] = p.x;
  v->matrix->m[10] = p.y;
  v->matrix->m[11] = p.z;
}

// Each point's ground: the highest surface no more than kStepUp above it and
// within reach below it, in one batched query without the vehicle itself.
// hits[i] is null for a point without ground.
void queryGround(CQBasicVehicle* v, const QVec3* points, int n, float* ground, const gwDIHit** hits) {
  // n may be at most kDynSupportPoints, the size of the probe and result arrays. ground[i] is
  // written only where hits[i] becomes non-null, so callers test the hit first.
  for (int i = 0; i < n; ++i) hits[i] = nullptr;
  gwNode* w = world();
  if (!w || n <= 0) return;
  QVec3 probe[kDynSupportPoints];
  // The query takes one start height for the whole batch, so it has to be that of the highest
  // probe. Lower points can then receive hits above their own probe, which the range test below
  // drops.
  float top = -3.4e38f;
  for (int i = 0; i < n; ++i) {
    probe[i] = {points[i].x, points[i].y + kStepUp, points[i].z};
    top = std::max(top, probe[i].y);
  }
  int surface = 0;
  // The vehicle's own altitude surface is switched off for the query, or its points could come to
  // rest on the vehicle itself. The old value goes back right after.
  if (v->node) {
    gwNodeGetAltitudeSurface(v->node, &surface);
    gwNodeSetAltitudeSurface(v->node, 0);
  }
  gwDIQueryGroundPoints(w, probe, n, top, gGround);
  if (v->node) gwNodeSetAltitudeSurface(v->node, surface);
  for (int i = 0; i < n; ++i) {
    const gwDIResult& r = gGround[i];
    const int count = std::min<int>(r.count, kGwDIMaxHits);
    for (int h = 0; h < count; ++h) {
      const float y = r.hits[h].point.y;
      // Example: a point at height 10 has its probe at 14. A surface at 13 is taken as a step, one
      // at 15 is passed over as an overhang, and one below -486 is out of reach.
      if (y > probe[i].y || y < probe[i].y - kGroundReach) continue;
      if (!hits[i] || y > ground[i]) {
        ground[i] = y;
        hits[i] = &r.hits[h];
      }
    }
  }
}

int surfaceClass(const gwDIHit* hit) { return hit && hit->material ? hit->material->surfaceType : 0; }

// The support and collision points at the vehicle's current placement, at rest.
void placePoints(CQBasicVehicle* v, CQBasicVehicleController& c) {
  // Starts the suspension and the collision sweep from the present pose. Last and current
  // collision points are made equal, so the first sweep has no length, and the speed limits begin
  // without any surface reduction.
  const QVec3 p = position(v);
  for (int i = 0; i < kDynSupportPoints; ++i) {
    const QVec3 o = turned(*v->matrix, c.params.support[i]);
    c.supportWorld[i] = {p.x + o.x, p.y + o.y, p.z + o.z};
    c.supportSpeed[i] = 0.0f;
    c.supportAirborne[i] = 0;
  }
  const int n = std::clamp<int>(c.collisionCount, 0, kDynCollisionPoints);
  for (int i = 0; i < n; ++i) {
    const QVec3 o = turned(*v->matrix, c.params.collision[i]);
    c.collisionWorld[i] = c.collisionLast[i] = {p.x + o.x, p.y + o.y, p.z + o.z};
  }
  c.maxSpeedNow = c.params.maxSpeed;
  c.maxTurnNow = c.params.turnRate;
  c.supportsPlaced = 1;
}

void transformCollisionPoints(CQBasicVehicle* v, CQBasicVehicleController& c, bool alsoLast) {
  // With alsoLast false only the end of each sweep moves and the start stays at last frame's
  // place. With true both are set, which begins the next frame's sweep from the settled pose.
  const QVec3 p = position(v);
  const int n = std::clamp<int>(c.collisionCount, 0, kDynCollisionPoints);
  for (int i = 0; i < n; ++i) {
    const QVec3 o = turned(*v->matrix, c.params.collision[i]);
    c.collisionWorld[i] = {p.x + o.x, p.y + o.y, p.z + o.z};
    if (alsoLast) c.collisionLast[i] = c.collisionWorld[i];
  }
}

void composeVelocity(CQVehicleSimRecord& r) {
  // forwardSpeed counts against the heading: with heading (0, 0, -1) and forwardSpeed -10 the
  // velocity is (0, verticalSpeed, -10), which is motion along the heading.
  const float hx = r.headingVector.x, hz = r.headingVector.z;
  r.velocity = {-hx * r.forwardSpeed - hz * r.sideSpeed, r.verticalSpeed, -r.forwardSpeed * hz + hx * r.sideSpeed};
}

// The heading vector of the rotation rows (flat, unit).
QVec3 flatHeading(const QMatrix& m, const QVec3& fallback) {
  // A body pointing straight up or down has no flat direction, so the caller's fallback, its
  // previous heading, is kept.
  QVec3 h{-m.m[6], 0.0f, -m.m[8]};
  return qVecNormalize(&h) > 0.0f ? h : fallback;
}

// A pending heading request (track mode): turns toward the direction and
// snaps onto it once it is within one frame's turn.
void headingRequestStep(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt) {
  if (!r.headingRequested) return;
  // A turn input other than the one the request set is the driver's own.
  if (r.turn != 0.0f && r.turn != r.headingRequestTurn) {
    r.headingRequested = 0;
    return;
  }
  const QVec3& h = r.headingVector;
  const float dot = r.headingRequestX * h.x + r.headingRequestZ * h.z;
  // dot is the cosine of the angle left to turn. At turnRate 2 and dt 0.05 one frame covers 0.1
  // rad, cosine 0.995; a request 0.05 rad away has dot 0.9987 and goes to the snap below.
  if (dot < std::cos(dt * p.turnRate)) {
    // The sign of the cross product picks the shorter way round. A request exactly behind the
    // vehicle gives zero and turns the positive way.
    const float s = h.z * r.headingRequestX - h.x * r.headingRequestZ >= 0.0f ? 1.0f : -1.0f;
    r.turn = s;
    // Remembered so that the next frame can tell this turn input from one set by the driver, which
    // would cancel the request.
    r.headingRequestTurn = s;
    r.turnRateState = s * p.turnRate;
  } else {
    r.headingRequested = 0;
    r.turn = 0.0f;
    r.headingRequestTurn = 0.0f;
    r.turnRateState = 0.0f;
    // Both parts are negated because the heading vector is minus the sine and cosine of the angle.
    r.angles.y = std::atan2(-r.headingRequestX, -r.headingRequestZ);
  }
}

// The skid law (track mode): side force from the turn and the slope against
// the friction; also decides when a vehicle that grips starts to slide.
void skidStep(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt, const QVec3& newHeading, bool fullLaw) {
  if (fullLaw) {
    // angles.y already holds this frame's turn while velocity is still last frame's. Splitting
    // that velocity in the new frame lets the body turn under its motion, and the difference shows
    // up as side speed.
    const QVec3 local = toHeadingFrame(r.velocity, r.angles.y);
    r.sideSpeed = local.x;
    r.forwardSpeed = local.z;
    // The throttle is applied here because trackStep does not call ApplySpeedLaw while the vehicle
    // skids.
    r.forwardSpeed -= r.throttle * p.accel * dt;
    r.forwardSpeed = std::clamp(r.forwardSpeed, -r.maxSpeedNow, r.maxSpeedNow);
  }
  float force = 0.0f;
  // The turn force divides by dt, so a frame with almost no time adds no force.
  if (dt >= 1e-7f) {
    const QVec3& o = r.headingVector;
    // Sine of the angle turned this frame. Turning at 2 rad/s with forwardSpeed 10 and dt 0.05
    // gives about 0.0998 * 10 / 0.05, a sideways force near 20.
    const float turnSine = o.z * newHeading.x - o.x * newHeading.z;
    force = turnSine * r.forwardSpeed * (1.0f / dt) + r.up.x * -60.0f;
    // A vehicle already sliding is braked by slideFriction against its motion. One that grips
    // breaks loose only when the force passes staticFriction, and then just the excess moves it;
    // below that the tyres hold and the force is dropped.
    if (r.sideSpeed != 0.0f) {
      force -= sign(r.sideSpeed) * p.slideFriction;
    } else if (std::fabs(force) > p.staticFriction) {
      r.skidding = 1;
      force -= sign(force) * p.staticFriction;
    } else {
      force = 0.0f;
    }
  }
  const float before = r.sideSpeed;
  const float after = before + force * dt;
  // Friction may stop a slide but not reverse it. Side speed 0.2 with force -10 over 0.05 s would
  // become -0.3, so it is set to zero and the vehicle grips again.
  if (before != 0.0f && sign(after) != sign(before)) {
    r.skidding = 0;
    r.sideSpeed = 0.0f;
  } else {
    r.sideSpeed = after;
  }
}

// Holds a copy of the hit and the swept segment of the point that made it, so a record does not
// depend on the result buffer.
struct CollisionRecord {
  gwDIHit hit;
  QVec3 start, end;
};

std::vector<CollisionRecord>& recordList(int i) {
  static std::vector<CollisionRecord> lists[4];
  // The lists are static and keep their capacity when cleared, which spares an allocation in most
  // frames.
  for (auto& l : lists)
    if (l.capacity() < kDynCollisionPoints * 4) l.reserve(kDynCollisionPoints * 4);
  return lists[i];
}

void bounce(CQBasicVehicle* v, CQBasicVehicleController& c, gwDIHit& hit, const QVec3& contact,
            const QVec3& other, bool callback) {
  // The hit node is told first, before the vehicle is moved or slowed. Callers pass callback false
  // for contacts that have no world node.
  if (callback && hit.node && qWepNodeHasHitRecord(hit.node)) qWepDispatchCollide(&contact, &hit, 1.0f);
  c.bounced = 1;
  const QVec3& n = hit.normal;
  // A purely vertical normal has no horizontal direction to reflect in, so the vehicle is marked
  // as bounced but neither moved nor slowed.
  if (n.x == 0.0f && n.z == 0.0f) return;
  const float s = std::sqrt(c.velocity.x * c.velocity.x + c.velocity.y * c.velocity.y + c.velocity.z * c.velocity.z);
  QVec3 nh{0, 0, 0};
  qVecNormalizeXZ(&n, &nh);
  nh.y = 0.0f;
  // The part of the path that went beyond the contact is mirrored back out. With normal (1, 0, 0),
  // contact x 0 and end x -0.4, r.x is 0.4 and the whole vehicle shifts by 0.8.
  const QVec3 d{other.x - contact.x, 0.0f, other.z - contact.z};
  QVec3 r{0, 0, 0};
  qVecReflect(&nh, &d, &r);
  // The point that went through now lies at contact + r.
  const QVec3 shift{contact.x + r.x - other.x, 0.0f, contact.z + r.z - other.z};
  QVec3 p = position(v);
  p.x += shift.x;
  p.z += shift.z;
  setPosition(v, p);
  const int count = std::clamp<int>(c.collisionCount, 0, kDynCollisionPoints);
  for (int i = 0; i < count; ++i) {
    c.collisionWorld[i].x += shift.x;
    c.collisionWorld[i].z += shift.z;
  }
  // A vehicle at rest is pushed out, but has no speed to turn back and would divide by zero below.
  if (s <= 0.0f) return;
  const QVec3 u{c.velocity.x / s, c.velocity.y / s, c.velocity.z / s};
  // Example with bounceKeep 0.5: velocity (-10, 0, 0) against normal (1, 0, 0) gives un -1, no
  // tangent part and away 5, so it leaves at 5 along the normal.
  const float un = u.x * nh.x + u.z * nh.z;
  // The part into the surface comes back out, reduced; the part along it stays.
  const QVec3 tangent{(u.x - un * nh.x) * s, 0.0f, (u.z - un * nh.z) * s};
  const float away = -c.params.bounceKeep * un * s;
  c.velocity = {tangent.x + away * nh.x, c.velocity.y, tangent.z + away * nh.z};
  // The next frame builds its velocity from the heading-frame speeds, so the bounce is lost unless
  // it is written back to them.
  const QVec3 local = toHeadingFrame(c.velocity, c.angles.y);
  c.sideSpeed = local.x;
  c.forwardSpeed = local.z;
  // A glancing hit adds spin in proportion to the speed, with its direction set by the side the
  // vehicle came from. A head-on hit has a zero cross product and adds none.
  c.turnRateState += sign(u.x * nh.z - u.z * nh.x) * s * c.params.bounceSpin;
}

void collisionPass(CQBasicVehicle* v, CQBasicVehicleController& c, float previousHeight) {
  gwNode* w = world();
  const int n = std::clamp<int>(c.collisionCount, 0, kDynCollisionPoints);
  if (!w || n == 0) return;
  // Each collision point sweeps from its last place to its present one, so a thin wall crossed
  // within one frame is still found.
  QVec3 segs[2 * kDynCollisionPoints];
  for (int i = 0; i < n; ++i) {
    segs[2 * i] = c.collisionLast[i];
    segs[2 * i + 1] = c.collisionWorld[i];
  }
  const uint32_t saved = v->node ? v->node->flags : 0;
  // The vehicle's own node must not answer its own sweep. All flags are saved and put back whole
  // after the query.
  if (v->node) v->node->flags &= ~(kGwNodeIntersectSurface | kGwNodeIntersectBox);
  gwDIQuerySegments(w, segs, 2 * n, gSegments);
  if (v->node) v->node->flags = saved;

  enum { kVehicles, kTrovs, kCeilings, kWalls };
  for (int i = 0; i < 4; ++i) recordList(i).clear();
  for (int i = 0; i < n; ++i) {
    const gwDIResult& r = gSegments[i];
    const int count = std::min<int>(r.count, kGwDIMaxHits);
    for (int h = 0; h < count; ++h) {
      const gwDIHit& hit = r.hits[h];
      CQNodeOwner owner(hit.node);
      CQVehicle* other = hit.node ? owner.GetVehicle() : nullptr;
      // Hits on nodes that belong to this vehicle are skipped as well.
      if (other == v) continue;
      int list = -1;
      // The order matters: active trovs and vehicles are sorted out before the normal is looked
      // at, so their sides do not count as walls. An inactive one falls through and is treated by
      // its surface slope like scenery.
      if (other && other->AsTrov() && other->IsActive()) {
        list = kTrovs;
      } else if (other && other->IsActive()) {
        list = kVehicles;
      } else if (hit.normal.y < -0.9f) {
        list = kCeilings;
      } else if (hit.normal.y >= 0.71f) {
        if (hit.material && hit.material->surfaceType == kSpecialSurface) c.onSpecialSurface = 1;
      } else {
        list = kWalls;
      }
      if (list >= 0) recordList(list).push_back(CollisionRecord{hit, segs[2 * i], segs[2 * i + 1]});
    }
  }
  // Other vehicles take precedence over trovs, and only the first record bounces, so several
  // points touching one body do not push the vehicle several times.
  std::vector<CollisionRecord>& hitVehicles = recordList(kVehicles).empty() ? recordList(kTrovs) : recordList(kVehicles);
  if (!hitVehicles.empty()) {
    CollisionRecord& first = hitVehicles.front();
    bounce(v, c, first.hit, first.hit.point, first.end, true);
  }
  if (!recordList(kCeilings).empty()) {
    // Upward motion is turned downward at the support points too, because suspension recomputes
    // verticalSpeed from their speeds. The height from before the frame is restored.
    if (c.verticalSpeed > 0.0f) c.verticalSpeed = -c.verticalSpeed;
    for (float& s : c.supportSpeed)
      if (s > 0.0f) s = -s;
    QVec3 p = position(v);
    p.y = previousHeight;
    setPosition(v, p);
    for (int i = 0; i < n; ++i) c.collisionWorld[i] = c.collisionLast[i];
  }
  bool bounced = !hitVehicles.empty();
  if (!recordList(kWalls).empty()) {
    CollisionRecord& first = recordList(kWalls).front();
    bounce(v, c, first.hit, first.hit.point, first.end, true);
    bounced = true;
  }
  for (int i = 0; i < 4; ++i) recordList(i).clear();
  // An entry/exit fence the vehicle may not cross turns it back like a wall.
  QVec3 normal, contact;
  // The fence is asked only when no vehicle, trov or wall has turned the vehicle back this frame.
  if (!bounced && v->pushRecord && InOutRouteBounce(v->pushRecord, &normal, &contact)) {
    // An empty hit carrying just the normal lets the fence share the bounce code; it has no node
    // to notify.
    gwDIHit fence{};
    fence.normal = normal;
    bounce(v, c, fence, contact, position(v), false);
  }
}

// The four-point suspension (track mode).
void suspension(CQBasicVehicle* v, CQBasicVehicleController& c, float dt, const QMatrix& before) {
  // The plane needs all four points; a type with fewer keeps its height.
  if (c.params.supportCount < kDynSupportPoints) return;
  const CQDynamicsBlock& p = c.params;
  const QVec3 pos = position(v);
  QVec3 pts[kDynSupportPoints];
  for (int i = 0; i < kDynSupportPoints; ++i) {
    const QVec3 o = turned(before, p.support[i]);
    // The points move over the ground with the body, but each keeps the height it had at the end
    // of the last frame. That height is what gravity and the ground act on below.
    pts[i] = {pos.x + o.x, c.supportWorld[i].y, pos.z + o.z};
  }
  float g[kDynSupportPoints] = {};
  const gwDIHit* hits[kDynSupportPoints] = {};
  queryGround(v, pts, kDynSupportPoints, g, hits);
  // One point without ground leaves height, tilt and the airborne state as they were.
  for (const gwDIHit* h : hits)
    if (!h) return;

  int quicksand = 0, lava = 0;
  for (int i = 0; i < kDynSupportPoints; ++i) {
    const int k = surfaceClass(hits[i]);
    if (k == kQuicksandSurface || k == kLavaSurface) g[i] -= 0.3f;  // the point sinks in
    quicksand += k == kQuicksandSurface;
    lava += k == kLavaSurface;
  }
  // Two points must be on the surface before it slows the vehicle, and quicksand wins a two-two
  // tie. With the defaults quicksand cuts maxSpeed from 30 to 27. The speed law has already run,
  // so the new limits count from the next frame.
  const float factor = quicksand >= 2 ? p.quicksandFactor : lava >= 2 ? p.lavaFactor : 1.0f;
  c.maxSpeedNow = p.maxSpeed * factor;
  c.maxTurnNow = p.turnRate * factor;

  // The point over the lowest ground is left out: three points fix a plane, and the body rests on
  // the higher three.
  int pivot = 0;
  for (int i = 1; i < kDynSupportPoints; ++i)
    if (g[i] < g[pivot]) pivot = i;
  bool allAirborne = true;
  for (int i = 0; i < kDynSupportPoints; ++i) {
    c.supportGround[i] = g[i];
    if (i == pivot) continue;
    float& y = pts[i].y;
    float& s = c.supportSpeed[i];
    // Speed is updated before height, so gravity already acts on the height of the same frame.
    s -= dt * c.gravity;
    const float next = y + dt * s;
    if (next > g[i]) {
      y = next;
      c.supportAirborne[i] = 1;
    } else {
      // A resting point follows the ground down; one that lands stops on
      // it. Ground that rose under a point lifts it without launching it.
      s = c.supportAirborne[i] || dt <= 0.0f ? 0.0f : std::min((g[i] - y) / dt, 0.0f);
      y = g[i];
      c.supportAirborne[i] = 0;
    }
    allAirborne = allAirborne && c.supportAirborne[i];
  }
  c.airborne = allAirborne ? 1 : 0;

  // Tilt rates: toward the plane of the three carrying points on the ground,
  // nose down while in the air.
  float aim[2];
  if (!c.airborne) {
    // The normal of the plane comes from the cross product of two edges. Its sign depends on which
    // point was left out, so it is flipped to point up before the angles are taken.
    int idx[3], k = 0;
    for (int i = 0; i < kDynSupportPoints; ++i)
      if (i != pivot) idx[k++] = i;
    const QVec3 a = pts[idx[0]], b = pts[idx[1]], d = pts[idx[2]];
    const QVec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{d.x - a.x, d.y - a.y, d.z - a.z};
    QVec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (n.y < 0.0f) n = {-n.x, -n.y, -n.z};
    if (qVecNormalize(&n) > 0.0f && dt > 0.0f) {
      const QVec3 local = toHeadingFrame(n, c.angles.y);
      const float pitch = static_cast<float>(qMathAsin(local.z));
      const float roll = static_cast<float>(qMathAsin(-local.x));
      // The aim is the rate that would close the gap in a single frame; the damping below lets
      // through only a share of it.
      aim[0] = (pitch - c.angles.x) / dt;
      aim[1] = (roll - c.angles.z) / dt;
    } else {
      aim[0] = aim[1] = 0.0f;
    }
  } else {
    // In the air the nose is driven down at 0.7 rad/s or faster, while roll is drawn back toward
    // level.
    aim[0] = std::min((c.angles.x + kAirborneLimit) * -0.7f, -0.7f);
    aim[1] = c.angles.z * -0.7f;
  }
  const float k = qMathExpNeg(dt * p.tiltDamping);
  // Blends the old rate with the aimed one. With k 0.67, a third of the new aim enters each frame,
  // which keeps small bumps from jerking the body.
  for (int i = 0; i < 2; ++i) c.tiltRates[i] = c.tiltRates[i] * k + aim[i] * (1.0f - k);
  c.angles.x += c.tiltRates[0] * dt;
  c.angles.z += c.tiltRates[1] * dt;
  if (c.airborne) {
    float* angle[2] = {&c.angles.x, &c.angles.z};
    for (int i = 0; i < 2; ++i) {
      if (std::fabs(*angle[i]) < kAirborneLimit) continue;
      *angle[i] = *angle[i] > 0.0f ? kAirborneLimit : -kAirborneLimit;
      // At the 30 degree limit the rate is cleared so that it does not build up against the stop,
      // and the points lose upward speed.
      c.tiltRates[i] = 0.0f;
      for (float& s : c.supportSpeed) s = std::min(s, 0.0f);
    }
  }

  // The body follows the smoothed tilt: its height is the best rigid fit to
  // the three carrying points, which then move with it. Points in the air
  // keep their fall; resting ones take theirs from the ground next frame.
  QMatrix after = *v->matrix;
  rotationOf(c.angles, &after);
  QVec3 o[kDynSupportPoints];
  float height = 0.0f, speed = 0.0f;
  for (int i = 0; i < kDynSupportPoints; ++i) {
    o[i] = turned(after, p.support[i]);
    if (i == pivot) continue;
    // The mean difference between simulated and rotated heights is the least-squares height of the
    // origin: differences of 2.0, 2.1 and 2.2 give 2.1.
    height += pts[i].y - o[i].y;
    speed += c.supportSpeed[i];
  }
  height /= 3.0f;
  speed /= 3.0f;
  const QVec3 origin{pos.x, height, pos.z};
  for (int i = 0; i < kDynSupportPoints; ++i)
    c.supportWorld[i] = {origin.x + o[i].x, origin.y + o[i].y, origin.z + o[i].z};
  // The left-out point was not simulated, so it takes the mean speed. It may be one of the
  // carrying points next frame and needs a usable value.
  c.supportSpeed[pivot] = speed;
  c.verticalSpeed = speed;
  setPosition(v, origin);
}

void basicStep(CQBasicVehicle* v, CQBasicVehicleController& c, float dt) {
  const CQDynamicsBlock& p = c.params;
  CQCameraManager* cm = CameraManager();
  const bool topView = cm && cm->current && cm->current->id == kTopViewCamera && cm->vehicle == v;
  if (topView) {
    // Seen from above the turn input slides the vehicle sideways.
    c.angles.y = 0.0f;
    if (c.turn == 0.0f) {
      c.sideSpeed = 0.0f;
    } else {
      // Side speed falls as turn is positive, so equal signs mean the vehicle slides against the
      // input. With turn 1 and side speed 3 the old slide is dropped, and at dt 0.05 and accel 10
      // the new speed is -0.5.
      if (c.turn * c.sideSpeed > 0.0f) c.sideSpeed = 0.0f;
      c.sideSpeed -= dt * c.turn * p.accel;
    }
  } else {
    if (c.headingRequested) {
      // In this mode a heading request is met at once, without the gradual turn of the track mode.
      c.angles.y = std::atan2(-c.headingRequestX, -c.headingRequestZ);
      c.turn = 0.0f;
      c.turnRateState = 0.0f;
      c.headingRequested = 0;
    }
    c.Steer(&c.params);
    c.angles.y += c.turnRateState * dt;
  }
  c.angles.y = WrapHeading(c.angles.y);
  rotationOf(c.angles, v->matrix);
  c.up = {v->matrix->m[3], v->matrix->m[4], v->matrix->m[5]};
  c.headingVector = flatHeading(*v->matrix, c.headingVector);
  c.maxSpeedNow = p.maxSpeed;
  // ApplySpeedLaw damps the side speed, which seen from above is the driver's own motion, so it is
  // saved and put back.
  const float side = c.sideSpeed;
  ApplySpeedLaw(c, p, dt);
  if (topView) c.sideSpeed = side;
  composeVelocity(c);
  QVec3 pos = position(v);
  pos.x += dt * c.velocity.x;
  pos.z += dt * c.velocity.z;

  const int n = std::clamp<int>(p.supportCount, 0, kDynSupportPoints);
  QVec3 pts[kDynSupportPoints] = {};
  for (int i = 0; i < n; ++i) {
    const QVec3 o = turned(*v->matrix, p.support[i]);
    pts[i] = {pos.x + o.x, pos.y + o.y + dt * c.verticalSpeed, pos.z + o.z};
  }
  float g[kDynSupportPoints] = {};
  const gwDIHit* hits[kDynSupportPoints] = {};
  queryGround(v, pts, n, g, hits);
  bool found = false;
  float highest = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (!hits[i]) continue;
    if (!found || g[i] > highest) highest = g[i];
    found = true;
  }
  // The body rides above the highest ground under its points: ground at 10 with rideHeight 2 puts
  // it at 12. Without ground it keeps its height.
  if (found) pos.y = highest + p.rideHeight;
  // Pitch and roll are cleared, so this mode keeps the vehicle level whatever the slope.
  c.angles.x = c.angles.z = 0.0f;
  c.maxTurnNow = p.turnRate;
  // hits[0] points into the shared result buffer, so the zone is read before another ground query
  // can overwrite it.
  if (n > 0 && hits[0]) SetZoneFromHit(v, *hits[0]);
  setPosition(v, pos);
  v->RefreshPlacement();
}

void trackStep(CQBasicVehicle* v, CQBasicVehicleController& c, float dt) {
  const CQDynamicsBlock& p = c.params;
  // Kept for collisionPass, which returns the vehicle to this height when it meets a ceiling.
  const float previousHeight = position(v).y;
  headingRequestStep(c, p, dt);
  if (c.airborne) {
    // In the air the turn input has no effect and the spin just fades.
    c.turnRateState *= qMathExpNeg(dt);
  } else {
    c.Steer(&c.params);
  }
  c.angles.y = WrapHeading(c.angles.y + c.turnRateState * dt);
  c.savedAngles = c.angles;
  // The suspension places its support points with the rotation from before this frame's turn, so
  // it is copied before the matrix is overwritten.
  const QMatrix before = *v->matrix;
  rotationOf(c.angles, v->matrix);
  c.up = {v->matrix->m[3], v->matrix->m[4], v->matrix->m[5]};
  // Kept apart from c.headingVector until the skid law has run, because that law measures the turn
  // between the old and the new heading.
  const QVec3 newHeading = flatHeading(*v->matrix, c.headingVector);

  if (c.airborne) {
    const float k = qMathExpNeg(dt);
    c.forwardSpeed *= k;
    c.sideSpeed *= k;
  } else if (c.skidding) {
    skidStep(c, p, dt, newHeading, true);
  } else {
    // While gripping, the speed law handles the throttle and the skid law only tests whether the
    // tyres let go. While skidding, the skid law does both.
    ApplySpeedLaw(c, p, dt);
    skidStep(c, p, dt, newHeading, false);
  }
  c.headingVector = newHeading;
  composeVelocity(c);
  QVec3 pos = position(v);
  pos.x += dt * c.velocity.x;
  pos.z += dt * c.velocity.z;
  setPosition(v, pos);
  c.prevVelocity = c.velocity;

  transformCollisionPoints(v, c, false);
  c.bounced = 0;
  // Collisions come before the suspension, so the ground is sampled where a bounce has left the
  // vehicle.
  if (!c.IgnoresCollisions()) collisionPass(v, c, previousHeight);

  suspension(v, c, dt, before);
  if (c.shadow) {
    // The shadow changes only after two frames in the same state, so a single-frame hop does not
    // make it flicker.
    if (c.airborne && c.wasAirborne) gwNodeSetActive(c.shadow, 0);
    if (!c.airborne && !c.wasAirborne) gwNodeSetActive(c.shadow, 1);
  }
  c.wasAirborne = c.airborne;
  v->RefreshPlacement();
  transformCollisionPoints(v, c, true);

  // The tracks' textures run with the ground speed of each side.
  if (p.rightTracks && p.leftTracks) {
    QModel3D* right = nullptr;
    QModel3D* left = nullptr;
    gwNodeGetModel(p.rightTracks, &right);
    gwNodeGetModel(p.leftTracks, &left);
    if (right) {
      // Each side scrolls by the forward speed plus or minus the turn. Turning on the spot at rate
      // 1 gives 3.87 on the right and -3.87 on the left, so the tracks run in opposite directions.
      gModSetTextureScroll(right, 1, 0.0f, (c.turnRateState * 2.25f - c.forwardSpeed) * 1.72f);
      gModScrollTexture(right);
    }
    if (left) {
      gModSetTextureScroll(left, 1, 0.0f, (-c.forwardSpeed - c.turnRateState * 2.25f) * 1.72f);
      gModScrollTexture(left);
    }
  }
}

}  // namespace

int HighestHitBelow(const gwDIResult& result, float top) {
  // A hit exactly at top counts, and of two hits at the same height the first is kept.
  const int count = std::min<int>(result.count, kGwDIMaxHits);
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const float y = result.hits[i].point.y;
    if (y <= top && (best < 0 || y > result.hits[best].point.y)) best = i;
  }
  return best;
}

float VehicleFrameTime() { return gDt; }
float VehicleFrameRate() { return gRate; }

void VehicleSetFrameTime(float dt) {
  gDt = dt;
  gRate = dt != 0.0f ? 1.0f / dt : 10000.0f;
}

void VehicleSetListUpdate(bool on) { gListUpdate = on; }

void VehicleFramePass(float dt) {
  CQEntityList& list = qEntList();
  list.BroadcastSlot13(0);
  CQVehicle* player = GamePlayerVehicle();
  if (player) player->Integrate(dt);
  if (gListUpdate) {
    // The player's vehicle had its update.
    const uint8_t saved = player ? player->updateFlag : 0;
    // With its flag cleared for the pass and restored afterwards, the player's vehicle is not
    // integrated twice. It still updates when the list is switched off.
    if (player) player->updateFlag = 0;
    list.UpdateAll(dt);
    if (player) player->updateFlag = saved;
  }
  list.BroadcastSlot15(0);
}

void VehicleFrame(float dt) {
  // The frame time is set first because SimulateStep reads it from here and not from a parameter.
  // The camera updates last, so it sees this frame's final positions.
  VehicleSetFrameTime(dt);
  CQTargetable* observer = ObserverVehicle();
  // The observer must really be a vehicle; otherwise two null pointers would compare as equal.
  if (observer && observer->AsVehicle() && observer->AsVehicle() == CameraFollowedVehicle()) observer->Integrate(dt);
  AiActiveVehicleCountReset();
  VehicleFramePass(dt);
  DeadTrovUpdateAll(dt);
  if (CQCameraManager* m = CameraManager()) m->Update(dt);
}

void SteerTurnRate(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt) {
  if (r.turn == 0.0f) {
    r.turnRateState *= qMathExpNeg(dt * p.turnDamping);
    return;
  }
  // Reversing the input drops the old spin at once instead of working it off.
  if (r.turn * r.turnRateState < 0.0f) r.turnRateState = 0.0f;
  // With turnAccel 0.6 the rate grows by 0.03 in a 0.05 s frame and needs about 3.3 s to reach 2.
  // The cap is maxTurnNow, which already includes the surface factor.
  r.turnRateState += r.turn * dt * p.turnAccel;
  r.turnRateState = std::clamp(r.turnRateState, -r.maxTurnNow, r.maxTurnNow);
}

void SteerDirect(CQVehicleSimRecord& r) { r.turnRateState = r.turn * r.maxTurnNow; }

void ApplySpeedLaw(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt) {
  const float t = r.throttle;
  if (t != 0.0f) {
    // Still rolling against the throttle: the old motion dies out first.
    if (t * r.forwardSpeed > 0.0f) r.forwardSpeed *= qMathExpNeg(dt * p.speedDamping);
    r.forwardSpeed -= t * p.accel * dt;
    // The limit scales with the throttle: half throttle with maxSpeedNow 30 allows 15, and a
    // faster vehicle is cut to that within the frame.
    const float limit = std::fabs(t) * r.maxSpeedNow;
    r.forwardSpeed = std::clamp(r.forwardSpeed, -limit, limit);
  } else {
    r.forwardSpeed *= qMathExpNeg(dt * p.speedDamping);
  }
  if (r.sideSpeed != 0.0f) {
    r.sideSpeed *= qMathExpNeg(dt * p.sideDamping);
    // Damping alone would not reach zero, and skidStep treats any side speed other than zero as
    // sliding.
    if (std::fabs(r.sideSpeed) < 0.01f) r.sideSpeed = 0.0f;
  }
}

float WrapHeading(float h) {
  // One correction is enough as long as a single frame adds less than a full turn; 6.5 becomes
  // about 0.217.
  if (h < -kTwoPi) h += kTwoPi;
  if (h > kTwoPi) h -= kTwoPi;
  return h;
}

void HeadingRequest(CQVehicleSimRecord& r, float x, float z) {
  const float len = std::sqrt(x * x + z * z);
  // A direction of no length is ignored and leaves an earlier request in place.
  if (len <= 0.0f) return;
  r.headingRequestX = x / len;
  r.headingRequestZ = z / len;
  r.headingRequested = 1;
  // The turn input held now is recorded, so that it does not cancel the request on the next frame;
  // a different one will.
  r.headingRequestTurn = r.turn;
}

void SimulateStep(CQBasicVehicle* v) {
  CQBasicVehicleController* c = v ? v->controller : nullptr;
  // A frozen vehicle keeps its pose, and the speeds copied to it last stay as they are.
  if (!c || !v->matrix || c->frozen) return;
  if (!c->supportsPlaced) placePoints(v, *c);
  const float dt = gDt;
  if (c->params.mode == kDynModeBasic) {
    basicStep(v, *c, dt);
  } else if (c->params.mode == kDynModeTrack) {
    trackStep(v, *c, dt);
  }
  const QVec3 reference{0.0f, 0.0f, -1.0f};
  // The nose direction includes pitch. The orientation is the turn from -z to it, so the body's
  // roll does not enter.
  QVec3 f{-v->matrix->m[6], -v->matrix->m[7], -v->matrix->m[8]};
  if (qVecNormalize(&f) > 0.0f) qQuatFromTo(&reference, &f, &v->orientation);
  v->velocity = c->velocity;
  v->localVelocity = {c->sideSpeed, c->verticalSpeed, c->forwardSpeed};
}

void ApplyImpulse(CQBasicVehicle* v, const QVec3* direction, float a, float b) {
  CQBasicVehicleController* c = v ? v->controller : nullptr;
  if (!c || !direction) return;
  // The push works against the direction: at heading 0, direction (0, 0, 1) with b 5 lowers
  // forwardSpeed by 5. Only controller state changes here; the vehicle moves at its next
  // simulation step.
  const QVec3 local = toHeadingFrame(*direction, c->angles.y);
  c->angles.x -= local.z * a;
  c->angles.z += local.x * a;
  c->sideSpeed -= local.x * b;
  c->forwardSpeed -= local.z * b;
}

void PlaceBasicVehicle(CQBasicVehicle* v, const QVec3* position, float heading) {
  CQBasicVehicleController* c = v ? v->controller : nullptr;
  if (!c || !position || !v->matrix) return;
  QVec3 p = *position;
  if (gwNode* w = world()) {
    static gwDIResult result;
    result.count = 0;
    int surface = 0;
    if (v->node) {
      gwNodeGetAltitudeSurface(v->node, &surface);
      gwNodeSetAltitudeSurface(v->node, 0);
    }
    // The search starts 10 above the requested height, so a position slightly below the ground
    // still finds it. Without a hit the given height is used.
    const float top = p.y + 10.0f;
    gwDIQueryGround(w, p.x, top, p.z, &result);
    if (v->node) gwNodeSetAltitudeSurface(v->node, surface);
    const int best = HighestHitBelow(result, top);
    // Set down 0.1 above the surface, not exactly on it.
    if (best >= 0) p.y = result.hits[best].point.y + 0.1f;
  }
  setPosition(v, p);
  c->angles.y = heading;
  c->Reset();
  v->RefreshPlacement();
  c->velocity = {0, 0, 0};
  c->sideSpeed = c->verticalSpeed = c->forwardSpeed = 0.0f;
  c->airborne = c->wasAirborne = 0;
  c->headingRequested = 0;
  // Runs after the matrix and speeds are settled, so the support points start at rest in the new
  // pose.
  placePoints(v, *c);
  // No segment is swept from the old place.
  for (int i = 0; i < kDynCollisionPoints; ++i) c->collisionWorld[i] = c->collisionLast[i] = p;
  if (CQAiPilot* pilot = c->AsAiPilot()) AiPilotOnTargetingReset(pilot);
}
