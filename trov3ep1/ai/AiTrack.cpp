// The track follower and the drive operations.
#include "AiTrack.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"
#include "InOutNets.h"
#include "Vehicle.h"

namespace {

// The rabbit starts level with a point that lies this close to the new track.
constexpr float kCapture = 50.0f;

QVec3 horizontalUnit(float x, float z) {
  const float l = std::sqrt(x * x + z * z);
  if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {x / l, 0.0f, z / l};
}

}  // namespace

void CQAiTrack::Begin(const QVec3& from, const QVec3& newGoal, float newSpeed, CQVehicle* vehicle) {
  CQAiWorld& world = AiWorld();
  ++tracksBegun;
  const bool first = tracksBegun == 1;
  QVec3 at{from};
  const bool hasPosition = vehicle && world.VehiclePosition(vehicle, &at);
  const QVec3 reference = first ? at : RabbitPoint();

  const float dx = from.x - newGoal.x, dz = from.z - newGoal.z;
  const float l = std::sqrt(dx * dx + dz * dz);
  if (l > 0.0f) {
    direction[0] = dx / l;
    direction[1] = dz / l;
  } else {
    // No length: the track points the vehicle straight on.
    QVec3 forward{0.0f, 0.0f, -1.0f};
    if (vehicle) world.VehicleForward(vehicle, &forward);
    const QVec3 back = horizontalUnit(-forward.x, -forward.z);
    direction[0] = back.x;
    direction[1] = back.z;
  }
  length = along = l;
  minimumAlong = 0.0f;
  lateral = wantedLateral = 0.0f;
  speed = newSpeed;
  goal = newGoal;

  auto capture = [this](const QVec3& p) {
    float a, f;
    TrackCoordinates(p, &a, &f);
    if (a < -kCapture || a > length + kCapture || std::fabs(f) > kCapture) return false;
    along = a;
    lateral = f;
    return true;
  };
  if (!capture(reference) && !first && hasPosition) capture(at);
  if (hasPosition) Errors(at, &alongError, &lateralError);
}

void CQAiTrack::Tick(float dt, CQVehicle* vehicle) {
  CQAiWorld& world = AiWorld();
  lateral += (wantedLateral - lateral) * lateralRate * dt;
  if (std::fabs(wantedLateral - lateral) < 0.05f) lateral = wantedLateral;
  if (along > minimumAlong) along = std::max(along - dt * speed, minimumAlong);

  QVec3 at;
  if (!vehicle || world.VehicleAirborne(vehicle) || !world.VehiclePosition(vehicle, &at)) return;
  Errors(at, &alongError, &lateralError);

  if (keepUp) {
    float r = reach - std::fabs(lateralError) * lateralPenalty;
    if (r <= 0.0f) {
      Advance(alongError);
    } else {
      r *= leadScale;
      if (std::fabs(alongError) > r) Advance(alongError - std::copysign(r, alongError));
    }
  }

  if (!passSwitch) return;
  if (pilot && pilot->SteeringChecksAllowed() && OffTrack() > offTrackLimit) return;
  const float w = passWindow + std::max(alongError, 0.0f);
  const float radiusSquared = w * w + passWidth * passWidth;
  for (CQTargetRef* ref : vehicle->contacts) {
    CQTargetable* target = ref ? ref->GetTarget() : nullptr;
    CQVehicle* other = target ? target->AsVehicle() : nullptr;
    if (!other || ref->distanceSquared > radiusSquared) break;
    QVec3 p;
    if (other == vehicle || !world.VehiclePosition(other, &p)) continue;
    const float shift = PassShift(p);
    if (shift != 0.0f) Shift(0.0f, shift);
  }
}

QVec3 CQAiTrack::RabbitPoint() const {
  return {goal.x + along * direction[0] + lateral * direction[1], goal.y,
          goal.z + along * direction[1] - lateral * direction[0]};
}

QVec3 CQAiTrack::TrackEndPoint() const {
  if (minimumAlong == 0.0f) return goal;
  return {goal.x + minimumAlong * direction[0], goal.y, goal.z + minimumAlong * direction[1]};
}

void CQAiTrack::TrackCoordinates(const QVec3& p, float* alongOut, float* lateralOut) const {
  const float dx = p.x - goal.x, dz = p.z - goal.z;
  *alongOut = dx * direction[0] + dz * direction[1];
  *lateralOut = dx * direction[1] - dz * direction[0];
}

void CQAiTrack::Errors(const QVec3& p, float* alongOut, float* lateralOut) const {
  TrackCoordinates(p, alongOut, lateralOut);
  *alongOut -= along;
  *lateralOut -= lateral;
}

void CQAiTrack::Advance(float a) {
  a = std::clamp(a, std::min(minimumAlong - along, length - along), length - along);
  along += a;
  alongError -= a;
}

void CQAiTrack::Shift(float a, float l) {
  along += a;
  alongError -= a;
  lateral += l;
  lateralError -= l;
}

float CQAiTrack::OffTrack() const {
  float off = std::fabs(lateralError);
  if (alongError < 0.0f)
    off -= alongError;
  else if (alongError > length)
    off += alongError - length;
  return off;
}

bool CQAiTrack::IsNearTrack() const {
  return !(pilot && pilot->SteeringChecksAllowed() && OffTrack() > offTrackLimit);
}

float CQAiTrack::PassShift(const QVec3& p) const {
  float ca, cl;
  Errors(p, &ca, &cl);
  // The along distance from the other vehicle to the stretch between our
  // vehicle and the rabbit; 0 when it lies within it.
  const float d1 = alongError - ca, d2 = -ca;
  const float lo = std::min(d1, d2), hi = std::max(d1, d2);
  const float gap = lo >= 0.0f ? lo : (hi > 0.0f ? 0.0f : hi);
  const float room = passWindow - std::fabs(gap);

  float b = -cl;
  bool close = false;
  if (std::fabs(b) + std::fabs(gap) < passWindow && std::fabs(b) < passWidth) {
    b = std::copysign(std::min(room, passWidth), b);
    close = true;
  }
  const float m = lateralError - cl;
  float t;
  if (std::fabs(m) + std::fabs(gap) < passWindow && std::fabs(m) < passWidth)
    t = std::copysign(std::min(room, passWidth), m);
  else
    t = close ? std::copysign(b, m) : -cl;
  const float v = std::clamp(t + lateral + cl, -offTrackLimit, offTrackLimit);
  return v - lateral;
}

// ---- drive ----

bool CQAiDriveContext::Init(CQAiOrder* order) {
  pilot = order ? order->Pilot() : nullptr;
  vehicle = pilot ? pilot->Vehicle() : nullptr;
  track = pilot ? &pilot->track : nullptr;
  if (!vehicle) return false;
  CQAiWorld& world = AiWorld();
  hasPosition = world.VehiclePosition(vehicle, &position);
  world.VehicleForward(vehicle, &forward);
  return true;
}

AiDriveError AiDriveErrors(const CQAiDriveContext& context) {
  AiDriveError e;
  if (!context.track) return e;
  e.along = std::fabs(context.track->alongError);
  e.lateral = std::fabs(context.track->lateralError);
  e.sum = e.along + e.lateral;
  return e;
}

void AiDriveOnTrack(const AiDriveError& errors, float errorSum, float slowDown, const CQAiDriveContext& context,
                    float* turnOut, float* throttleOut, float gain, float alongDeadBand, float lateralDeadBand) {
  *turnOut = 0.0f;
  *throttleOut = 0.0f;
  const CQAiTrack* track = context.track;
  if (!track || !context.pilot) return;
  QVec3 aim = track->RabbitPoint();
  bool reverse = track->alongError < 0.0f;
  QVec3 wanted;
  QVec3 detour;
  if (!track->IsNearTrack() && InOutRouteTargetFrom(context.vehicle, aim, &detour)) {
    qVecDirectionXZ(&context.position, &detour, &wanted);
    reverse = false;
  } else if (errorSum >= slowDown && qVecDistXZ(&context.position, &aim) >= 1.0f) {
    qVecDirectionXZ(&context.position, &aim, &wanted);
  } else if (track->alongError >= 0.0f) {
    wanted = {-track->direction[0], 0.0f, -track->direction[1]};
  } else {
    wanted = {track->direction[0], 0.0f, track->direction[1]};
  }
  CQController* controls = context.pilot->Controls();
  const float previous = controls->GetTurnTarget();
  float dot = 0.0f;
  bool reversing = false;
  *turnOut = reverse ? AiSteerOrReverse(context.forward, wanted, &dot, nullptr, previous, &reversing,
                                        AiTurnLimitsNormal)
                     : AiSteer(context.forward, wanted, &dot, nullptr, previous, AiTurnLimitsNormal);
  if (dot <= track->facingCosine) return;
  const float ea = std::max(errors.along - alongDeadBand, 0.0f);
  const float el = errors.lateral - lateralDeadBand;
  if (ea <= 0.0f && el <= 0.0f) return;
  float throttle = gain * (std::max(el, 0.0f) + 4.0f * ea);
  if (reversing) throttle = -throttle;
  const float cruise = std::fabs(context.pilot->cruiseSpeed);
  *throttleOut = std::clamp(throttle, -cruise, cruise);
}
