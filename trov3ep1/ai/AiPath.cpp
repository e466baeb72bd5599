// The pilot's path record.
#include "AiPath.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"

// Starts with the steered point horizontally at the start, since the lead is the whole distance,
// and drops any lateral offset set earlier. A negative speed counts as zero, because it would make
// Frame push the point away from the destination.
void CQAiPath::Aim(const QVec3& from, const QVec3& to, float pathSpeed, CQVehicle*) {
  destination = to;
  AiDirection d;
  d.Set(to, from);
  back = d.direction;
  lead = d.distance;
  speed = std::max(pathSpeed, 0.0f);
  lateral = 0.0f;
}

void CQAiPath::Frame(float dt, CQVehicle*) {
  if (dt > 0.0f) lead = std::max(lead - speed * dt, 0.0f);
}

QVec3 CQAiPath::SteeredPoint() const {
  // The lateral offset is to the right of the direction of travel.
  return {destination.x + back.x * lead + back.z * lateral, destination.y,
          destination.z + back.z * lead - back.x * lateral};
}

bool CQAiPath::Arrived(const QVec3& p, float arrivalRadius) const {
  const float dx = destination.x - p.x, dz = destination.z - p.z;
  return dx * dx + dz * dz <= arrivalRadius * arrivalRadius;
}

void CQAiPath::Stop() {
  // SteeredPoint reads lead and lateral, so the new destination has to be taken before both are
  // cleared.
  destination = SteeredPoint();
  lead = 0.0f;
  speed = 0.0f;
  lateral = 0.0f;
}

bool CQAiPath::CorrectReachable(QVec3* point) {
  float ground = 0.0f;
  if (!point || !AiWorld().GroundHeight(*point, &ground) || point->y >= ground) return false;
  point->y = ground;
  return true;
}

CQAiPathStep CQAiPath::Step(const QVec3& p, const QVec3& forward, float arrivalRadius) {
  CQAiPathStep out;
  const float dx = destination.x - p.x, dz = destination.z - p.z;
  out.remaining = std::sqrt(dx * dx + dz * dz);
  out.arrived = out.remaining <= arrivalRadius;
  if (out.arrived) {
    lastTurn = 0.0f;
    return out;
  }
  const QVec3 aim = SteeredPoint();
  QVec3 wanted{aim.x - p.x, 0.0f, aim.z - p.z};
  // A vehicle standing exactly on the steered point gets no direction from it, so it heads for the
  // destination itself.
  if (wanted.x == 0.0f && wanted.z == 0.0f) wanted = {dx, 0.0f, dz};
  const float w = std::sqrt(wanted.x * wanted.x + wanted.z * wanted.z);
  if (w == 0.0f) return out;
  wanted = {wanted.x / w, 0.0f, wanted.z / w};
  float dot = 1.0f, cross = 0.0f;
  out.turn = AiSteer(forward, wanted, &dot, &cross, lastTurn, tuning);
  lastTurn = out.turn;
  // Full speed outside twice the arrival radius, easing down inside it, and
  // slow while the nose points well away from the goal.
  const float ease = arrivalRadius > 0.0f ? std::min((out.remaining - arrivalRadius) / arrivalRadius, 1.0f) : 1.0f;
  // With a radius of 10 and 15 left, ease is 0.5; a dot of 0 is raised to 0.3, so the throttle is
  // 0.15 and the vehicle still creeps while it turns.
  out.throttle = std::max(ease, 0.0f) * std::clamp(dot, 0.3f, 1.0f);
  return out;
}
