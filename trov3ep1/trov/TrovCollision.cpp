// A Trov's collision volume, contact passes and responses.
#include "TrovCollision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ForceFeedback.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovParts.h"
#include "TrovSkis.h"
#include "qwep.h"

// ---- the contact pool ----

namespace {
// Owns only the contacts waiting for reuse. Those handed out belong to the lists of a
// CQTrovCollision until its Release gives them back, while allocated counts both kinds.
struct Pool {
  std::vector<QTrovContact*> waiting;
  size_t allocated = 0;
  ~Pool() {
    for (QTrovContact* c : waiting) delete c;
  }
};
// The pool is built on the first call, so it is ready whichever user comes first.
Pool& pool() {
  static Pool p;
  return p;
}
}  // namespace

// The contact given back last is handed out first, with its old contents still in it. The caller
// must set every field, next included, as SegmentPass does.
QTrovContact* TrovContactPool::Take() {
  Pool& p = pool();
  if (!p.waiting.empty()) {
    QTrovContact* c = p.waiting.back();
    p.waiting.pop_back();
    return c;
  }
  ++p.allocated;
  return new QTrovContact{};
}

// A contact may be given back only once and after it has left its list; a second entry in waiting
// would let two later takers share it.
void TrovContactPool::Give(QTrovContact* c) {
  if (c) pool().waiting.push_back(c);
}

size_t TrovContactPool::Allocated() { return pool().allocated; }
size_t TrovContactPool::Waiting() { return pool().waiting.size(); }

// Contacts still held in lists survive and stay counted: with 12 allocated and 9 waiting, 3
// remain. The min keeps the unsigned count from wrapping below zero.
void TrovContactPool::Drain() {
  Pool& p = pool();
  for (QTrovContact* c : p.waiting) delete c;
  p.allocated -= std::min(p.allocated, p.waiting.size());
  p.waiting.clear();
  p.waiting.shrink_to_fit();
}

// ---- rules ----

int TrovContactKind(QTrovHitOwner owner, int point, float n, bool hasCallback, bool secondPass, bool airborne) {
  // The order of the tests decides the kind. An owner wins over point and normal, so touching a
  // Trov or vehicle counts even from a foot point or on a flat top.
  if (owner == QTrovHitOwner::Trov) return kTrovContactTrov;
  if (owner == QTrovHitOwner::Vehicle) return kTrovContactVehicle;
  // Only the top point can report an overhead, and only from a surface that faces clearly
  // downwards.
  if (point == 10 && n < -0.3f) return kTrovContactOverhead;
  // Tested before the floor rule, so a flat surface with a hit record still becomes a contact.
  if (hasCallback) return kTrovContactCallback;
  // A normal of 0.78 or more lies within about 39 degrees of vertical. Foot points 6 to 9 and the
  // top point count as floor-like whatever the slope.
  const bool floorLike = point > 5 || std::fabs(n) >= 0.78f;
  // In the air, the second pass lets the feet find walls too: point 7 on a normal y of 0.2 is
  // ignored in the first pass but is a wall in the second.
  const bool landingSide = secondPass && airborne && point <= 9 && n < 0.78f;
  if (floorLike && !landingSide) return -1;
  return kTrovContactWall;
}

// Mirrors the segment in x-z. With normal (1,0,0), hit (0,0,0), end (-1,0,1) and velocity
// (-7.07,0,7.07), the reflected end is (1,0,1), so the correction is (2,0,0). At bounce 0.1 the
// new velocity is about (0.71,0,7.07), and at spin 0.05 the yaw is 0.5.
QTrovWallAnswer TrovWallResponse(const QVec3& n0, const QVec3& p, const QVec3& e, const QVec3& v, float bounce,
                                 float spin) {
  QTrovWallAnswer a;
  // Also keeps the division by nl below from dividing by zero.
  if (n0.x == 0.0f && n0.z == 0.0f) return a;
  a.applies = true;
  // The velocity gives only this length and its y; the new direction in x-z comes from the
  // segment.
  const float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const float nl = std::sqrt(n0.x * n0.x + n0.z * n0.z);
  const float nx = n0.x / nl, nz = n0.z / nl;
  const float dx = e.x - p.x, dz = e.z - p.z;
  const float nd = nx * dx + nz * dz;
  const float rx = dx - 2.0f * nd * nx, rz = dz - 2.0f * nd * nz;
  // The Trov ends where the segment reflected off the wall would.
  a.correction = {p.x + rx - e.x, 0.0f, p.z + rz - e.z};
  const float rl = std::sqrt(rx * rx + rz * rz);
  // If the segment ends on the hit point in x-z, there is no direction to reflect, and the new x
  // and z speeds become zero.
  const float rnx = rl > 0.0f ? rx / rl : 0.0f, rnz = rl > 0.0f ? rz / rl : 0.0f;
  // The wall's tangent on the side the reflection leaves by: the speed
  // along it is kept, the speed into the wall comes back at the bounce share.
  const float rn = rnx * nx + rnz * nz;
  float tx = rnx - rn * nx, tz = rnz - rn * nz;
  const float tl = std::sqrt(tx * tx + tz * tz);
  // A head-on hit has no tangent, so only the bounce share is left.
  if (tl > 0.0f) {
    tx /= tl;
    tz /= tl;
  }
  const float rsx = s * rnx, rsz = s * rnz;
  const float along = rsx * tx + rsz * tz;
  const float into = bounce * (rsx * nx + rsz * nz);
  a.velocity = {along * tx + into * nx, v.y, along * tz + into * nz};
  a.yaw = spin * s * (dz * rsx - rsz * dx >= 0.0f ? 1.0f : -1.0f);
  return a;
}

// With summed velocity (20, 0) and top speeds of 20 each, this gives 400 x 0.2 / 1600 = 0.05.
float TrovCollisionEnergy(float u, float w, float m1, float m2) {
  const float m = m1 + m2;
  return m > 0.0f ? (u * u + w * w) * 0.2f / (m * m) : 0.0f;
}

// The shares add up to 1: 75 and 25 tons give 0.75 and 0.25, and a zero total gives halves.
// Callers hurt each Trov by the other's share, so the lighter one suffers more.
void TrovCollisionShares(float t1, float t2, float* own, float* other) {
  const float t = t1 + t2;
  *own = t > 0.0f ? t1 / t : 0.5f;
  *other = t > 0.0f ? t2 / t : 0.5f;
}

// A Trov of 50 tons is pushed by one of 45 but not by one of 40.
bool TrovPushedBy(float ownTons, float otherTons, bool otherPlainChassis) {
  return !otherPlainChassis && otherTons >= 0.9f * ownTons;
}

// ---- the volume ----

CQTrovCollision::CQTrovCollision() = default;
// Contacts still listed go back to the pool, which would otherwise lose them.
CQTrovCollision::~CQTrovCollision() { Release(); }

// Points 0 to 2 form the row at minimum z, which is the front, 3 to 5 the back row, 6 to 9 the
// feet, and 10 the top. ChoosePoints, TrovContactKind and AnswerTrovs rely on this numbering.
// Without skis, a box from (-1,0,-1) to (1,2,1) puts the rows at z -2 and 2 and at height 0.8.
void CQTrovCollision::BuildVolume(const QVec3& a, const QVec3& b, float skiHalf, float footX) {
  const float cx = (a.x + b.x) * 0.5f, cy = (a.y + b.y) * 0.4f, cz = (a.z + b.z) * 0.5f;
  const float zf = skiHalf > 0.0f ? -0.9f * skiHalf : 2.0f * a.z;
  const float zb = skiHalf > 0.0f ? 0.9f * skiHalf : 2.0f * b.z;
  const QVec3 pts[11] = {{a.x, cy, zf},           {cx, cy, zf},           {b.x, cy, zf},
                         {a.x, cy, zb},           {cx, cy, zb},           {b.x, cy, zb},
                         {footX, 0.75f, 1.25f * a.z}, {-footX, 0.75f, 1.25f * a.z}, {footX, 0.75f, -1.25f * a.z},
                         {-footX, 0.75f, -1.25f * a.z}, {cx, b.y, cz}};
  std::copy(std::begin(pts), std::end(pts), local);
  pointCount = 11;
}

// The matrix holds three rows of rotation and then the translation in m[9] to m[11]. A reset makes
// the next segments start where the body stands instead of at the origin.
void CQTrovCollision::MovePoints(const QMatrix& mx, bool reset) {
  const float* m = mx.m;
  for (int i = 0; i < pointCount; ++i) {
    const QVec3& p = local[i];
    world[i] = {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
    if (reset) previous[i] = world[i];
  }
}

// A turn that outweighs the forward speed tests the four corners; otherwise the row facing the
// movement is tested, with its two feet for a player. At z speed -2 and yaw rate 0.5 (1.65 after
// scaling) a player gets 0, 1, 2, 6, 7 and 10. A Trov standing still tests only point 10.
int CQTrovCollision::ChoosePoints(float vz, float yawRate, bool player, int out[12]) const {
  int n = 0;
  if (std::fabs(vz) < std::fabs(yawRate * 3.3f)) {
    for (int i : {0, 2, 3, 5}) out[n++] = i;
  } else if (vz != 0.0f) {
    const bool back = vz >= 0.0f;
    for (int i = 0; i < 3; ++i) out[n++] = back ? 3 + i : i;
    if (player) {
      out[n++] = back ? 8 : 6;
      out[n++] = back ? 9 : 7;
    }
  }
  out[n++] = 10;
  return n;
}

void CQTrovCollision::Release() {
  for (QTrovContact*& head : lists) {
    while (head) {
      // Read before Give, because the contact no longer belongs to this list afterwards.
      QTrovContact* next = head->next;
      TrovContactPool::Give(head);
      head = next;
    }
  }
}

bool CQTrovCollision::SegmentPass(gwNode* worldNode, gwNode* own, const int* points, int count, bool second,
                                  bool airborne) {
  // Each pass starts with empty lists, so contacts from an earlier pass must not be kept across
  // this call.
  Release();
  free = 1;
  if (!worldNode || count <= 0) return false;
  // The segment and result arrays hold twelve points.
  count = std::min(count, 12);
  // Point 10 rises from body height to the top of the box to find overhangs.
  previous[10] = {world[10].x, world[0].y, world[10].z};
  QVec3 segs[24];
  for (int i = 0; i < count; ++i) {
    segs[2 * i] = previous[points[i]];
    segs[2 * i + 1] = world[points[i]];
  }
  // Shared by every collision object, so a pass must finish reading it before another begins.
  static gwDIResult results[12];
  const uint32_t savedFlags = own ? own->flags : 0;
  // Keeps the Trov's own body out of the query. The saved flags go back right after it, so no
  // return may come between.
  if (own) own->flags &= ~(kGwNodeIntersectSurface | kGwNodeIntersectBox);
  gwDIQuerySegments(worldNode, segs, 2 * count, results);
  if (own) own->flags = savedFlags;
  for (int i = 0; i < count; ++i) {
    const gwDIResult& r = results[i];
    for (int h = 0; h < r.count && h < kGwDIMaxHits; ++h) {
      const gwDIHit& hit = r.hits[h];
      CQNodeOwner owner(hit.node);
      const QTrovHitOwner who = owner.GetTrov() ? QTrovHitOwner::Trov
                                : owner.GetVehicle() ? QTrovHitOwner::Vehicle
                                                     : QTrovHitOwner::None;
      const bool callback = who == QTrovHitOwner::None && hit.node && qWepNodeHasHitRecord(hit.node);
      const int kind = TrovContactKind(who, points[i], hit.normal.y, callback, second, airborne);
      if (kind < 0) continue;
      QTrovContact* c = TrovContactPool::Take();
      c->hit = hit;
      c->start = segs[2 * i];
      c->end = segs[2 * i + 1];
      c->point = points[i];
      // Added at the head, so the last hit found comes first. The answers that look at one contact
      // only take that one.
      c->next = lists[kind];
      lists[kind] = c;
    }
  }
  // Hits that were ignored leave free at 1, and the pass then reports nothing found.
  for (QTrovContact* head : lists)
    if (head) free = 0;
  return !free;
}

// ---- responses ----

void CQTrovCollision::AnswerWall(CQTrov* trov, const QTrovContact& c) {
  const QTrovWallAnswer a = TrovWallResponse(c.hit.normal, c.hit.point, c.end, trov->velocity, bounce, spin);
  if (!a.applies) return;
  if (CQForceFeedback* ff = trov->Feedback(); ff && trov->maxSpeed > 0.0f) {
    const QVec3& v = trov->velocity;
    ff->PlaySpin(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / trov->maxSpeed);
  }
  // The world points move with the matrix so that the second pass and next frame's start positions
  // match the corrected place.
  if (trov->matrix) {
    trov->matrix->m[9] += a.correction.x;
    trov->matrix->m[11] += a.correction.z;
  }
  for (int i = 0; i < pointCount; ++i) {
    world[i].x += a.correction.x;
    world[i].z += a.correction.z;
  }
  // Takes the change of velocity, so it must come before the velocity is overwritten.
  trov->push.x += a.velocity.x - trov->velocity.x;
  trov->push.z += a.velocity.z - trov->velocity.z;
  trov->velocity = a.velocity;
  if (CQController* ctl = trov->controller) {
    // A throttle of 0.8 becomes -0.8 under a running brain and 0.08 otherwise.
    const float t = ctl->GetThrottle();
    ctl->SetThrottle(ctl->IsBrainRunning() ? -t : 0.1f * t);
  }
  trov->angularVelocity.y += a.yaw;
}

bool CQTrovCollision::AnswerTrovs(CQTrov* trov) {
  QTrovContact* c = lists[kTrovContactTrov];
  if (!c) return false;
  CQTrov* other = CQNodeOwner(c->hit.node).GetTrov();
  if (!other || other == trov || trov->IsFriend(other)) return false;
  const float e = TrovCollisionEnergy(trov->velocity.x + other->velocity.x, trov->velocity.z + other->velocity.z,
                                      trov->maxSpeed, other->maxSpeed);
  float own = 0.5f, theirs = 0.5f;
  TrovCollisionShares(trov->GetTonnage(), other->GetTonnage(), &own, &theirs);
  // Feet 6 and 8 damage part 4, feet 7 and 9 part 5, and any other point part 1, where the amount
  // is split over three sections.
  const int zone = c->point == 10 ? 1 : c->point >= 6 ? (c->point % 2 == 0 ? 4 : 5) : 1;
  const auto hurt = [zone](CQTrov* t, float amount) {
    CQTrovPart* p = t->GetPart(zone);
    if (!p) return;
    if (zone == 1) {
      p->TakeDamage(0.5f * amount, 0);
      p->TakeDamage(0.25f * amount, 1);
      p->TakeDamage(0.25f * amount, 2);
    } else {
      p->TakeDamage(amount, 0);
    }
  };
  hurt(trov, theirs * e);
  // A Trov run by another player is not damaged here; its share is sent instead.
  if (other->remote)
    TrovReportCollision(trov, other, own * e, own);
  else
    hurt(other, own * e);
  AnswerWall(trov, *c);
  return true;
}

void CQTrovCollision::AnswerOverhead(CQTrov* trov) {
  QTrovContact* c = lists[kTrovContactOverhead];
  if (!c) return;
  // Hitting something on the way up turns the rise into a fall: 6 becomes -3.96. Otherwise the
  // object is either broken through or treated as a wall.
  if (trov->airborne && trov->localVelocity.y > 0.0f) {
    trov->localVelocity.y *= -0.66f;
    trov->velocity.y = std::min(trov->velocity.y, 0.0f);
    if (trov->head) trov->head->TakeDamage(0.002f, 0);
  } else if (!TrovBreaksOverhead(trov, c->hit.node)) {
    AnswerWall(trov, *c);
  }
}

bool CQTrovCollision::AnswerCallbacks(CQTrov* trov) {
  bool blocked = false;
  // Every contact is dispatched, even after one has blocked, but the wall response is applied once
  // so corrections do not add up.
  for (QTrovContact* c = lists[kTrovContactCallback]; c; c = c->next) {
    if (qWepDispatchCollide(&c->end, &c->hit, 20.0f) > 0.0f) {
      if (!blocked) AnswerWall(trov, *c);
      blocked = true;
    }
  }
  return blocked;
}

bool CQTrovCollision::AnswerWalls(CQTrov* trov) {
  QTrovContact* c = lists[kTrovContactWall];
  if (!c) return false;
  AnswerWall(trov, *c);
  return true;
}

bool CQTrovCollision::Frame(CQTrov* trov, gwNode* worldNode) {
  vehicleAnswered = trovAnswered = overheadAnswered = blockingAnswered = false;
  if (!enabled || !trov || !trov->matrix) return false;
  // Waits for the node, since the box and foot position come from the model.
  if (!built && trov->node) {
    float box[6] = {-1, 0, -1, 1, 2, 1};
    gwNodeUpdateChildrenBox(trov->node);
    gwNodeGetBox(trov->node, box);
    CQTrovFootPart* foot = trov->GetFoot(0);
    BuildVolume({box[0], box[1], box[2]}, {box[3], box[4], box[5]}, trov->skis ? trov->skis->length * 0.5f : 0.0f,
                foot ? foot->Translation().x : box[0] * 0.5f);
    MovePoints(*trov->matrix, true);
    built = true;
  }
  MovePoints(*trov->matrix, false);
  int points[12];
  const int n = ChoosePoints(trov->localVelocity.z, trov->angularVelocity.y, trov->IsPlayer(), points);
  lastPointsTested = n;
  // Read once so that both passes judge the same state, whatever the answers change.
  const bool airborne = trov->airborne != 0;
  if (SegmentPass(worldNode, trov->node, points, n, false, airborne)) {
    bool ended = false;
    // Vehicles come first because one that takes the impact ends the frame, leaving the other
    // contacts unanswered.
    vehicleAnswered = AnswerVehicles(trov, &ended);
    if (ended) {
      Release();
      for (int i = 0; i < pointCount; ++i) previous[i] = world[i];
      return false;
    }
    trovAnswered = AnswerTrovs(trov);
    if (AnswerCallbacks(trov)) blockingAnswered = true;
    if (lists[kTrovContactOverhead]) {
      AnswerOverhead(trov);
      overheadAnswered = true;
    }
    if (AnswerWalls(trov)) blockingAnswered = true;
  }
  Release();
  // An overhead contact alone does not stop the proximity push. A reported impact waits until a
  // frame with no other answer.
  if (!vehicleAnswered && !trovAnswered && !blockingAnswered) {
    trovAnswered = ProximityPush(trov);
    if (!trovAnswered) trovAnswered = AnswerNetworkImpact(trov);
  }
  bool blocked = false;
  // Sweeps the same points again from last frame's positions to the corrected ones. Only this pass
  // decides the result, and vehicle or Trov contacts do not count as blocking.
  if (vehicleAnswered || trovAnswered || overheadAnswered || blockingAnswered) {
    if (SegmentPass(worldNode, trov->node, points, n, true, airborne))
      blocked = lists[kTrovContactCallback] || lists[kTrovContactOverhead] || lists[kTrovContactWall];
    Release();
  }
  // Must come last, as both passes start from the old positions.
  for (int i = 0; i < pointCount; ++i) previous[i] = world[i];
  return blocked;
}
