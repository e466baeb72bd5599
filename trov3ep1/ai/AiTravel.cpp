// Movers and the travel state.
#include "AiTravel.h"

#include <cmath>

#include "AiParams.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "InOutNets.h"
#include "Targetable.h"
#include "Vehicle.h"

namespace {

// A leg is cut to this length only when its distance exceeds midDistance plus the cap. With
// midDistance 60, a leg of 250 stays whole and one of 300 is cut to 200.
constexpr float kLegCap = 200.0f;
constexpr float kHoldSeconds = 10.0f;
// Counted from the moment a leg is planned. If the leg is done or given up sooner, RunTravel
// brakes until this time is over, so routes are not planned again on every frame.
constexpr float kReplanSeconds = 1.0f;
// A detour point on the start itself leaves a track this long.
constexpr float kShortestLeg = 0.01f;

// The horizontal unit vector and distance from one point to another; a zero
// distance keeps the direction given.
float directionXZ(const QVec3& from, const QVec3& to, QVec3* out) {
  QVec3 d;
  const float distance = qVecDirectionXZ(&from, &to, &d);
  // PlanLeg depends on *out staying untouched when the points coincide: it lays out its very short
  // leg along the direction it already had.
  if (distance > 0.0f) *out = d;
  return distance;
}

}  // namespace

// With an exact decay (1 - c) / c equals e^x - 1: a rate of 0.8 gives x = 0.1, c near 0.905 and a
// result near 0.105.
float AiStoppedThrottle(CQVehicle* vehicle) {
  float rate = 0.0f;
  if (!vehicle || !AiWorld().ThrottleRate(vehicle, &rate)) return 0.1f;
  // The rate comes from type data: keep the exponent where the bit pattern
  // still makes a positive float.
  float x = 0.125f * rate;
  // Written as a negated comparison so that NaN also becomes 0; a plain x <= 0 test would let it
  // through.
  if (!(x > 0.0f)) x = 0.0f;
  if (x > 80.0f) x = 80.0f;
  const float c = FastDecayFactor(x);
  return c != 0.0f ? (1.0f - c) / c : 0.1f;
}

CQTargetable* AiOrderOwner(CQAiOrder* order) {
  CQAiProgramRun* run = order ? order->Run() : nullptr;
  CQAiDefaultRun* defaultRun = run ? run->AsDefaultRun() : nullptr;
  CQAiProgram* program = defaultRun ? defaultRun->Program() : nullptr;
  CQAiDefaultProgram* d = program ? program->AsDefaultProgram() : nullptr;
  return d ? d->Owner() : nullptr;
}

// ---- mover ----

CQAiMover::CQAiMover(CQAiOrder* order) {
  pilot = order ? order->Pilot() : nullptr;
  vehicle = pilot ? pilot->Vehicle() : nullptr;
  track = pilot ? &pilot->track : nullptr;
  if (vehicle) {
    CQAiWorld& world = AiWorld();
    hasPosition = world.VehiclePosition(vehicle, &position);
    world.VehicleForward(vehicle, &forward);
  }
  // Stored in the pilot's own track, from which FaceAndBrake and ComputeThrottle read it back as
  // the limit below which the vehicle counts as stopped.
  if (track) track->stoppedThrottle = AiStoppedThrottle(vehicle);
}

CQController* CQAiMover::Controls() const { return pilot ? pilot->Controls() : nullptr; }

// The order is fixed: aim gives wanted, Steer turns wanted into dot and turn, and ComputeThrottle
// needs that dot. The errors must be fresh from UpdateErrors, because nothing here refreshes them.
// The route is asked for a way round a fence only when the vehicle is not near the track.
void CQAiMover::FollowTrack() {
  if (!track) return;
  aim = track->RabbitPoint();
  if (track->IsNearTrack()) {
    AimAtPoint();
  } else if (InOutRouteTarget(vehicle, position, aim, &aim, 1)) {
    // The reversing test in AimAtPoint measures the rabbit, not a detour point, so a detour is
    // faced nose first.
    AimDirect();
  } else {
    AimAtPoint();
  }
  Steer();
  ComputeThrottle();
}

void CQAiMover::FollowTrackChecked() {
  if (!track) return;
  aim = track->RabbitPoint();
  if (InOutRouteTarget(vehicle, position, aim, &aim, 1))
    AimDirect();
  else
    AimAtPoint();
  Steer();
  ComputeThrottle();
}

void CQAiMover::FollowTrackDirect() {
  if (!track) return;
  aim = track->RabbitPoint();
  AimAtPoint();
  Steer();
  ComputeThrottle();
}

// Works in two phases over several frames. While the throttle is beyond the stopped limit it
// pushes fully the other way without turning, for example -1 against a throttle of 0.6; after that
// the throttle is 0 and the vehicle turns toward its current target, or the track's goal when
// there is none.
void CQAiMover::FaceAndBrake() {
  CQController* controls = Controls();
  const float t = controls ? controls->GetThrottle() : 0.0f;
  const float stopped = track ? track->stoppedThrottle : 0.1f;
  if (std::fabs(t) > stopped) {
    throttle = t > 0.0f ? -1.0f : 1.0f;
    turn = 0.0f;
    return;
  }
  throttle = 0.0f;
  CQTargetRef* ref = vehicle ? vehicle->currentTarget : nullptr;
  CQTargetable* target = ref ? ref->GetTarget() : nullptr;
  if (!target || !AiWorld().ObjectPosition(target, &aim)) aim = track ? track->goal : position;
  AimDirect();
  Steer();
}

void CQAiMover::UpdateErrors() {
  if (!track) return;
  alongError = std::fabs(track->alongError);
  lateralError = std::fabs(track->lateralError);
  errorSum = alongError + lateralError;
}

void CQAiMover::AimAtPoint() {
  qVecDirectionXZ(&position, &aim, &wanted);
  dot = forward.x * wanted.x + forward.z * wanted.z;
  if (!track) return;
  // The rabbit stands past the goal: back up to it rather than turn round.
  const float past = track->along - track->minimumAlong;
  // Example: with minimumAlong 50 and the rabbit at 40, past is -10; a dot of -0.9 lies below the
  // reverse cone, so wanted is flipped and dot becomes 0.9. Steer then lines up the tail, and
  // ComputeThrottle negates the throttle.
  if (-track->reverseRange < past && past < 0.0f && dot < track->reverseCone) {
    dot = -dot;
    wanted.x = -wanted.x;
    wanted.z = -wanted.z;
    reversing = 1;
  }
}

void CQAiMover::AimDirect() { qVecDirectionXZ(&position, &aim, &wanted); }

void CQAiMover::Steer() {
  dot = forward.x * wanted.x + forward.z * wanted.z;
  CQController* controls = Controls();
  const float previous = controls ? controls->GetTurnTarget() : 0.0f;
  cross = 0.0f;
  const AiTurnLimits& limits = track ? track->turnLimits : AiTurnLimitsFine;
  if (dot < limits.cosBehind) {
    // Keeps turning the way it already turned. With the aim almost straight behind, the sign of
    // the cross product can change from frame to frame and the vehicle would swing to and fro.
    turn = previous >= 0.0f ? 1.0f : -1.0f;
  } else if (dot >= limits.cosTolerance) {
    turn = 0.0f;
  } else {
    // Facing -z with the aim toward +x, this gives -1 * 1 - 0 * 0 = -1; an aim toward -x gives +1.
    cross = forward.z * wanted.x - wanted.z * forward.x;
    turn = AiTurnFromCross(cross, limits.sinTolerance, limits.gain, limits.minimumTurn, dot);
  }
}

void CQAiMover::ComputeThrottle() {
  if (!track) return;
  if (dot > track->throttleCone) {
    const float ea = alongError - track->alongDeadBand;
    const float el = lateralError - track->lateralDeadBand;
    if (ea > 0.0f || el > 0.0f) {
      // With the default gains and dead bands, an along error of 20 gives 19 / 19 = 1, while an
      // error of 2 gives about 0.05 and is raised to minThrottle. The minimum is applied after the
      // cruise limit, so it wins if cruiseSpeed is lower.
      float t = track->lateralGain * std::max(el, 0.0f) + track->alongGain * std::max(ea, 0.0f);
      const float cruise = pilot ? pilot->cruiseSpeed : 1.0f;
      if (t > cruise) t = cruise;
      if (t < track->minThrottle) t = track->minThrottle;
      throttle = reversing ? -t : t;
    } else {
      throttle = 0.0f;
    }
    return;
  }
  // Not facing the way: brake against the motion.
  CQController* controls = Controls();
  const float t = controls ? controls->GetThrottle() : 0.0f;
  throttle = t > track->stoppedThrottle ? -1.0f : (t < -track->stoppedThrottle ? 1.0f : 0.0f);
}

// ---- approach movers ----

CQAiApproachMover::CQAiApproachMover(CQAiOrder* order, CQAiTravelState* travel, const QVec3* t)
    : CQAiMover(order), travel(travel) {
  if (t) {
    target = *t;
    hasTarget = true;
  }
}

void CQAiApproachMover::UpdateErrors() {
  CQAiMover::UpdateErrors();
  if (!track || !travel) return;
  endPoint = track->TrackEndPoint();
  endDistance = qVecDirectionXZ(&target, &endPoint, &endDirection);
  // The target may have moved since the leg was planned. Once the leg's end lies within
  // nearDistance of it, endFar drops and UpdateHold lets go of the leg.
  endFar = endDistance >= travel->nearDistance;
  arrived = track->RabbitArrived() && errorSum < travel->stoppingDistance;
}

void CQAiApproachMover::UpdateTarget() {
  noTarget = !hasPosition || !hasTarget;
  if (noTarget || !travel) {
    inBand = 0;
    return;
  }
  targetDistance = qVecDirectionXZ(&position, &target, &targetDirection);
  inBand = travel->nearDistance < targetDistance && targetDistance < travel->farDistance;
}

void CQAiApproachMover::UpdateHold() {
  // Reads endFar and arrived, so UpdateErrors has to run earlier in the same frame; on a fresh
  // mover both are 0 and hold would come out false.
  hold = !noTarget && travel && AiWorld().Clock() < travel->holdUntil && endFar && !arrived;
}

CQAiOwnerApproachMover::CQAiOwnerApproachMover(CQAiOrder* order, CQAiTravelState* travel)
    : CQAiApproachMover(order, travel, nullptr) {
  CQTargetable* owner = AiOrderOwner(order);
  // An inactive owner leaves hasTarget false, which UpdateTarget turns into noTarget and the
  // state's Update into a finished order.
  if (owner && owner->flag != 0) hasTarget = AiWorld().ObjectPosition(owner, &target);
}

// ---- travel ----

void CQAiTravelState::OnResumed() {
  replanTime = FLT_MAX;
  SetStep(0);
  holdUntil = 0.0f;
  detour = 0;
}

void CQAiTravelState::BeginTravel(CQAiApproachMover& m) {
  CQAiWorld& world = AiWorld();
  SetStep(0);
  speed = m.pilot && m.vehicle ? world.SpeedOfFraction(m.vehicle, m.pilot->cruiseSpeed) : 0.0f;
  holdUntil = 0.0f;
  replanTime = FLT_MAX;
  stoppingDistance = m.vehicle ? world.StoppingDistance(m.vehicle, speed) : FLT_MAX;
  if (m.pilot) {
    farDistance = m.pilot->RoleValue(CQAiParamRole::FarTravelDistance);
    nearDistance = m.pilot->RoleValue(CQAiParamRole::NearTravelDistance);
  }
  legCap = kLegCap;
  extra.reset();
  detour = 0;
  // The aimed-for distance is the middle of the band, so far 100 and near 40 give 70 and leave 30
  // of slack on both sides.
  midDistance = (farDistance + nearDistance) * 0.5f;
  if (m.vehicle) InOutRouteEnsure(m.vehicle);
}

// Chooses start and aim, bends the leg round a fence, caps it, begins the track and restarts both
// timers. It relies on targetDistance and targetDirection from UpdateTarget, and on arrived and
// the end values from UpdateErrors where those have run.
void CQAiTravelState::PlanLeg(CQAiApproachMover& m) {
  if (!m.pilot || !m.track) return;
  CQAiTrack& track = *m.track;
  // 1: where the leg starts.
  QVec3 from = m.position;
  float dist = m.targetDistance;
  QVec3 dir = m.targetDirection;
  // Along counts from the goal, so a value above length means the rabbit is still behind the
  // track's start. The new leg then keeps the old start.
  if (!m.arrived && track.length < track.along) {
    from = m.pilot->lastStart;
    dist = directionXZ(from, m.target, &dir);
  } else if (detour && m.arrived && m.endDistance >= midDistance) {
    // The last leg ended at a detour point that is still far from the target, so the next one
    // continues from there.
    from = m.endPoint;
    dist = m.endDistance;
    dir = m.endDirection;
  }
  // 2: inside mid, back off to the far distance on our side.
  QVec3 aim = m.target;
  bool exact = true;
  if (dist < midDistance) {
    // With far 100, near 40 and a start 50 short of the target, the aim lies 100 short of it,
    // which is 50 behind the start.
    aim = {m.target.x - farDistance * dir.x, m.target.y, m.target.z - farDistance * dir.z};
    dist = farDistance;
    dir = {-dir.x, 0.0f, -dir.z};
    exact = false;
  }
  // 3: around a fence.
  QVec3 out;
  detour = InOutRouteTarget(m.vehicle, from, aim, &out, routeMode) ? 1 : 0;
  if (detour) {
    dist = directionXZ(from, out, &dir);
    aim = out;
    exact = false;
    if (dist == 0.0f) {
      from = {out.x - kShortestLeg * dir.x, out.y, out.z - kShortestLeg * dir.z};
      dist = kShortestLeg;
    }
  }
  // 4: at most one leg cap beyond mid.
  if (dist > midDistance + legCap) {
    aim = {from.x + legCap * dir.x, aim.y, from.z + legCap * dir.z};
    exact = false;
    // The shortened leg no longer ends at the fence point, so clearing this also keeps RunTravel
    // from requesting the gate yet.
    detour = 0;
  }
  // 5
  m.pilot->lastStart = from;
  track.Begin(m.pilot->lastStart, aim, speed, m.vehicle);
  // 6: where the rabbit stops.
  if (exact) {
    track.minimumAlong = midDistance;
  } else if (detour && nearDistance > 0.0f) {
    float ca, cl;
    track.TrackCoordinates(m.target, &ca, &cl);
    if (std::fabs(cl) < nearDistance) {
      // Half the chord that the nearDistance circle round the target cuts from the track. With
      // near 50, cl 30 and ca 20, q is 40 and the circle spans -20 to 60, so the rabbit stops at
      // 60, where it would enter. If the circle does not cover the goal, the rabbit runs to 0.
      const float q = std::sqrt(nearDistance * nearDistance - cl * cl);
      const float end = ca + q;
      track.minimumAlong = (end < 0.0f || ca - q > 0.0f) ? 0.0f : std::min(end, track.length);
    }
  }
  // 7
  const float now = AiWorld().Clock();
  holdUntil = now + kHoldSeconds;
  replanTime = now + kReplanSeconds;
}

// A state machine that resumes where the last frame stopped. The stored step picks an entry, cases
// chain through at within the frame, and a return leaves the step for the next frame. UpdateTarget
// must have run on the mover first.
void CQAiTravelState::RunTravel(CQAiApproachMover& m) {
  enum At { kS0, kS2, kS3, kS4, kS6, kS7, kS8, kS9, kS10, kApproach, kDrive, kFollow, kArrive, kWait, kSettle, kEnd };
  static const At entry[] = {kS0, kApproach, kS2, kS3, kS4, kSettle, kS6, kS7, kS8, kS9, kS10};
  const int32_t step = Step();
  // The step has four bits, so 11 to 15 could be stored without a table entry; they restart at 0.
  At at = step <= 10 ? entry[step] : kS0;
  bool retried = false;
  CQController* controls = m.Controls();
  auto apply = [&](int32_t k) {
    if (controls) {
      controls->SetTurn(m.turn);
      controls->SetThrottle(m.throttle);
    }
    SetStep(k);
  };
  // A leg that bends round a fence at its gate hands the gate to the pilot.
  auto gate = [&](int32_t k) {
    CQAiProgram* program = nullptr;
    CQAiStateDef* via = nullptr;
    // Returns before any controls are set. Steps 8 and 9 both begin by planning again, so the leg
    // is fresh when this state next runs.
    if (!detour || !m.pilot || !InOutRouteGate(m.vehicle, &program, &via)) return false;
    m.pilot->PostViaRequest(program, via);
    SetStep(k);
    return true;
  };
  // Every path ends in a return; the guard only bounds a fault.
  for (int guard = 0; guard < 32; ++guard) {
    switch (at) {
      case kS10:
        holdUntil = 0.0f;
        replanTime = FLT_MAX;
        detour = 0;
        [[fallthrough]];
      case kS0:
        m.UpdateErrors();
        PlanLeg(m);
        if (gate(8)) return;
        at = kApproach;
        break;
      case kS8:
        PlanLeg(m);
        if (gate(8)) return;
        at = kApproach;
        break;
      case kApproach:
        if (m.noTarget) {
          at = kEnd;
          break;
        }
        if (m.inBand) {
          m.FaceAndBrake();
          apply(1);
          return;
        }
        m.UpdateErrors();
        at = kFollow;
        break;
      case kS6:
        m.UpdateErrors();
        retried = true;
        at = kDrive;
        break;
      case kDrive:
        if (m.noTarget) {
          at = kEnd;
          break;
        }
        m.UpdateErrors();
        at = kFollow;
        break;
      case kS7:
        m.UpdateErrors();
        at = kFollow;
        break;
      case kFollow:
        m.UpdateHold();
        if (!m.hold) {
          at = kArrive;
          break;
        }
        // The track cannot be null here: hold needs endFar, which UpdateErrors sets only when
        // there is a track.
        if (m.track->IsNearTrack()) {
          m.FollowTrack();
          apply(2);
        } else {
          m.FollowTrackDirect();
          apply(7);
        }
        return;
      case kS2:
        m.UpdateErrors();
        m.UpdateHold();
        if (m.hold) {
          m.FollowTrack();
          apply(2);
          return;
        }
        at = kArrive;
        break;
      case kS3:
        m.UpdateErrors();
        m.UpdateHold();
        at = kArrive;
        break;
      case kArrive:
        if (!m.noTarget && m.arrived && m.inBand) {
          m.FaceAndBrake();
          apply(3);
          return;
        }
        at = kWait;
        break;
      case kS4:
        m.UpdateErrors();
        at = kWait;
        break;
      case kWait:
        if (AiWorld().Clock() < replanTime) {
          m.FaceAndBrake();
          apply(4);
          return;
        }
        [[fallthrough]];
      case kS9:
        PlanLeg(m);
        if (gate(9)) return;
        at = kSettle;
        break;
      case kSettle:
        if (!m.noTarget && m.inBand) {
          m.FaceAndBrake();
          apply(5);
          return;
        }
        // One more pass through driving is allowed with the new leg. Without the flag, a leg that
        // ends its hold at once could send kSettle and kDrive round in a circle within the frame.
        if (!retried) {
          retried = true;
          at = kDrive;
          break;
        }
        m.FaceAndBrake();
        apply(6);
        return;
      case kEnd:
        // Leaves the rabbit's place as the start that a later PlanLeg may take up again.
        if (m.pilot && m.track) m.pilot->lastStart = m.track->RabbitPoint();
        SetStep(10);
        return;
    }
  }
}

// ---- owner travel ----

CQAiOwnerTravelState::CQAiOwnerTravelState(CQAiStateDef* def, CQAiOrder* order) : CQAiTravelState(order), def(def) {
  CQAiOwnerApproachMover mover(order, this);
  BeginTravel(mover);
}

void CQAiOwnerTravelState::Update(float) {
  CQAiOwnerApproachMover mover(order, this);
  mover.UpdateTarget();
  RunTravel(mover);
  if (mover.noTarget) order->Finish();
}
