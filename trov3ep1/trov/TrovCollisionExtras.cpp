// What a Trov does with vehicles it runs into, targets that crowd it and
// breakable things over its head.
#include <algorithm>
#include <cmath>

#include "BasicVehicle.h"
#include "MpRemote.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovCollision.h"
#include "TrovData.h"
#include "TrovParts.h"
#include "qwep.h"

// At distance 4 the push is 5.5, and it fades to nothing at 9. A negative distance or NaN fails
// the comparisons and gives 0.
float TrovProximityPushDistance(float d) { return d >= 0.0f && d < 9.0f ? (9.0f - d) * 1.1f : 0.0f; }

// A box of 6 by 3 by 10 has volume 180 and gives 0.25.
float TrovBreakableDamage(const float b[6]) {
  const float v = std::fabs((b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]));
  return v / 180.0f * 0.25f;
}

// All refusals come before the first damage, so a false result leaves the Trov untouched and
// AnswerOverhead can fall back to the wall response.
bool TrovBreaksOverhead(CQTrov* trov, gwNode* node) {
  if (!trov || !node || !qWepNodeHasHitRecord(node)) return false;
  CQTargetable* owner = CQNodeOwner(node).GetEntity();
  if (owner && owner->IsActive()) return false;
  float box[6] = {};
  if (gwNodeGetBox(node, box) != 0) return false;
  const float v = TrovBreakableDamage(box);
  // Written this way round so that NaN is refused along with a flat box.
  if (!(v > 0.0f)) return false;
  if (trov->head) trov->head->TakeDamage(0.1f * v, 0);
  if (trov->torso) {
    trov->torso->TakeDamage(0.4f * v, 0);
    trov->torso->TakeDamage(0.25f * v, 1);
    trov->torso->TakeDamage(0.25f * v, 2);
  }
  if (trov->hip) trov->hip->TakeDamage(v, 0);
  return true;
}

namespace {

// The damage two Trovs exchange on their torsos when they meet.
void exchangeTorsoDamage(CQTrov* own, CQTrov* other) {
  // Uses the velocities as they are at the call, which in ProximityPush is after the shove has
  // been added.
  const float e = TrovCollisionEnergy(own->velocity.x + other->velocity.x, own->velocity.z + other->velocity.z,
                                      own->maxSpeed, other->maxSpeed);
  float mine = 0.5f, theirs = 0.5f;
  TrovCollisionShares(own->GetTonnage(), other->GetTonnage(), &mine, &theirs);
  const auto hurt = [](CQTrov* t, float amount) {
    if (!t->torso || !(amount > 0.0f)) return;
    t->torso->TakeDamage(0.5f * amount, 0);
    t->torso->TakeDamage(0.25f * amount, 1);
    t->torso->TakeDamage(0.25f * amount, 2);
  };
  // Each side takes the other's share: at 100 against 50 tons the heavier takes a third of the
  // energy and the lighter two thirds.
  hurt(own, theirs * e);
  if (other->remote)
    TrovReportCollision(own, other, mine * e, mine);
  else
    hurt(other, mine * e);
}

}  // namespace

bool CQTrovCollision::AnswerVehicles(CQTrov* trov, bool* ended) {
  *ended = false;
  // The head of the list that passes the tests below is kept for the single wall response after
  // the loop.
  QTrovContact* first = nullptr;
  // Several volume points may touch one vehicle: it is struck and shoved once.
  CQBasicVehicle* struck[12] = {};
  int struckCount = 0;
  for (QTrovContact* c = lists[kTrovContactVehicle]; c; c = c->next) {
    CQBasicVehicle* v = CQNodeOwner(c->hit.node).GetBasicVehicle();
    if (!v || !v->controller) continue;
    // Feet pass over a vehicle that is no longer active, while body points still run into it.
    const bool foot = c->point >= 6 && c->point <= 9;
    if (!v->IsActive() && foot) continue;
    if (v->controller->IgnoresCollisions()) continue;
    if (!first) first = c;
    // Comes after first is set, and skips only the repeated impact and shove.
    if (std::find(struck, struck + struckCount, v) != struck + struckCount) continue;
    if (struckCount < 12) struck[struckCount++] = v;
    if (!trov->IsFriend(v)) {
      const float m = trov->maxSpeed;
      // Grows with the square of the share of top speed: 20 at full speed, 5 at half. Friends skip
      // the impact but are still shoved.
      const float strength =
          m > 0.0f ? 20.0f * (trov->velocity.x * trov->velocity.x + trov->velocity.z * trov->velocity.z) / (m * m)
                   : 0.0f;
      // The wall response is skipped here, and Frame drops the remaining contacts. Vehicles
      // earlier in the list have already been shoved.
      if (BasicVehicleTakeImpact(v, trov->velocity, strength)) {
        *ended = true;
        return true;
      }
    }
    // The shove: the body takes a share of the Trov's velocity by tonnage.
    CQVehicleSimRecord& body = *v->controller;
    // A shove never sends the body off faster than the Trov came.
    const float k = std::min(trov->GetTonnage() * BasicVehiclePushFactor(v) * 0.1f, 1.0f);
    // Added to the body's own velocity. The share k is capped at 1: 100 tons with a push factor of
    // 0.05 gives 0.5, while a factor of 0.2 would give 2 and is cut to 1.
    body.velocity.x += trov->velocity.x * k;
    body.velocity.y += trov->velocity.y * k;
    body.velocity.z += trov->velocity.z * k;
    // The same in the vehicle's frame: forward along its heading, side to its right.
    const QVec3& h = body.headingVector;
    body.forwardSpeed = body.velocity.x * h.x + body.velocity.z * h.z;
    body.sideSpeed = body.velocity.x * -h.z + body.velocity.z * h.x;
    body.verticalSpeed = body.velocity.y;
  }
  if (!first) return false;
  // Must follow the loop, because it changes the Trov's velocity, which every shove uses.
  AnswerWall(trov, *first);
  return true;
}

bool CQTrovCollision::ProximityPush(CQTrov* trov) {
  const float* own = trov->GetWorldPosition();
  if (!own) return false;
  const float ownTons = trov->GetTonnage();
  CQTargetable* pick = nullptr;
  CQTrov* pickTrov = nullptr;
  // Takes the first match in list order, not the nearest. If that one proves to be out of range,
  // nothing else is tried.
  for (CQTargetRef* ref : trov->contacts) {
    CQTargetable* t = ref ? ref->GetTarget() : nullptr;
    if (!t || t == trov) continue;
    CQVehicle* vehicle = t->AsVehicle();
    CQTrov* other = vehicle ? vehicle->AsTrov() : nullptr;
    if (other) {
      // The chassis is tested here, so TrovPushedBy is passed false and judges tonnage alone.
      if (other->Chassis() == kTrovChassisWithPlainEffects ||
          !TrovPushedBy(ownTons, other->GetTonnage(), false))
        continue;
      pick = t;
      pickTrov = other;
      break;
    }
    // Another target counts when its body stands solid in the way.
    CQBasicVehicle* basic = vehicle ? vehicle->AsBasicVehicle() : nullptr;
    if (basic && basic->controller && !basic->controller->IgnoresCollisions() && basic->IsActive()) {
      pick = t;
      break;
    }
  }
  if (!pick) return false;
  const float* at = pick->GetWorldPosition();
  if (!at) return false;
  float dx = own[0] - at[0], dz = own[2] - at[2];
  const float d = std::sqrt(dx * dx + dz * dz);
  const float amount = TrovProximityPushDistance(d);
  if (!(amount > 0.0f)) return false;
  // Avoids dividing by a distance of nearly zero.
  if (d > 1e-4f) {
    dx /= d;
    dz /= d;
  } else {
    // Standing on the very spot: away along the Trov's back.
    dx = -trov->heading.x;
    dz = -trov->heading.z;
  }
  const QVec3 shove{dx * amount, 0.0f, dz * amount};
  if (trov->matrix) {
    trov->matrix->m[9] += shove.x;
    trov->matrix->m[11] += shove.z;
  }
  // The saved matrix gets the same shift so that the two do not drift apart.
  trov->savedMatrix.m[9] += shove.x;
  trov->savedMatrix.m[11] += shove.z;
  for (int i = 0; i < pointCount; ++i) {
    world[i].x += shove.x;
    world[i].z += shove.z;
  }
  // With a target 4 away on the negative x side and a z speed of -10, away is 6 and the x velocity
  // gains 6 + 5.5 = 11.5.
  const float away = std::fabs(trov->velocity.z) * 0.6f;
  trov->velocity.x += dx * away + shove.x;
  trov->velocity.z += dz * away + shove.z;
  trov->push.x += dx * away + shove.x;
  trov->push.z += dz * away + shove.z;
  // The updated velocity picks the side to turn to. The yaw rate is replaced here, whereas
  // AnswerWall adds to it.
  const float cross = trov->velocity.x * dz - trov->velocity.z * dx;
  trov->angularVelocity.y = trov->handling[1] * 1.8f * (cross >= 0.0f ? 1.0f : -1.0f);
  if (CQController* ctl = trov->controller) ctl->SetThrottle(ctl->GetThrottle() * 0.7f);
  if (trov->IsPlayer()) TrovPlayCue(trov, 13, 1.0f);
  // Pushing starts at 0.9 of the own tonnage but damage only at equal weight: a Trov of 100 tons
  // is pushed by one of 95 without either being hurt.
  if (pickTrov && pickTrov->GetTonnage() >= ownTons) exchangeTorsoDamage(trov, pickTrov);
  return true;
}

// With share 0.5, bounce 0.1 and an x velocity of 20, the change sent in x is 1.
void TrovReportCollision(CQTrov* trov, CQTrov* other, float damage, float ownShare) {
  const float b = trov->collision.bounce;
  MpSendCollision(other, damage, ownShare * b * trov->velocity.x, ownShare * b * trov->velocity.z);
}

// Five frames later is still fresh, six is not. The unsigned difference also works when the
// counter wraps, and a frame later than now gives a huge value and fails.
bool TrovNetworkImpactFresh(uint32_t at, uint32_t now) { return now - at <= 5u; }

bool CQTrovCollision::AnswerNetworkImpact(CQTrov* trov) {
  CQTrov::NetImpact& impact = trov->netImpact;
  if (!impact.pending) return false;
  // Cleared before the tests, so a stale or unusable impact is dropped and not tried again.
  impact.pending = false;
  const float speed = std::sqrt(impact.vx * impact.vx + impact.vz * impact.vz);
  const float* at = trov->GetWorldPosition();
  if (!TrovNetworkImpactFresh(impact.frame, trov->frameCount) || !(speed > 1e-4f) || !at) return false;
  // The other vehicle stands like a wall whose normal is the push it gave.
  QTrovContact c{};
  c.hit.normal = {impact.vx / speed, 0.0f, impact.vz / speed};
  c.hit.point = {at[0], at[1], at[2]};
  const float dt = trov->frameStep > 0.0f ? trov->frameStep : 1.0f / 30.0f;
  QVec3 d{trov->velocity.x * dt, 0.0f, trov->velocity.z * dt};
  // A Trov not moving into it is struck as if it ran in at the reported speed.
  if (d.x * c.hit.normal.x + d.z * c.hit.normal.z >= 0.0f) {
    // The minimum of 0.01 keeps the segment long enough to have a direction to reflect.
    const float into = std::max(speed * dt, 0.01f);
    d = {-c.hit.normal.x * into, 0.0f, -c.hit.normal.z * into};
  }
  c.end = {at[0] + d.x, at[1], at[2] + d.z};
  c.start = c.hit.point;
  // No volume point lies behind this contact, and AnswerWall does not read the field. The contact
  // lives on the stack and must never be given to the pool.
  c.point = -1;
  AnswerWall(trov, c);
  return true;
}
