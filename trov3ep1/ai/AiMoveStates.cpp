// The movement states.
#include "AiMoveStates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AiEngage.h"
#include "AiParams.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "AiRoute.h"
#include "AiTrack.h"
#include "AiTravel.h"
#include "InOutNets.h"
#include "Targetable.h"
#include "Vehicle.h"
#include "qutl_misc.h"

namespace {

constexpr float kBrakeDeadZone = 1.0f;
constexpr float kBrakeGain = 0.2f;
constexpr float kFuelLow = 0.1f;
constexpr float kFuelHigh = 0.6f;
constexpr float kJumpAtCeiling = 0.01f;
constexpr float kRecentHit = 1.0f;
constexpr uint16_t kSwerveFrames = 8;
constexpr float kSlotBehind = 0.9f;
constexpr float kReplanDriftSquared = 400.0f;  // 20 units
constexpr float kBranchRetry = 5.0f;

CQAiFaceThreatStateDef faceThreatDef(false, true);
CQAiFaceThreatStateDef faceThreatGroundDef(true, true);

// Whether the pilot must break off (its can-leave switch off, or a break-off
// condition of its parameters holds).
bool mustReturn(CQAiPilot* pilot, CQVehicle* vehicle) { return pilot->ShouldLeave(vehicle) != 0; }

// The order's pilot, its vehicle and the program's owner, with the two
// positions; complete when all of them are there.
struct OwnerView {
  // The chain stops at the first missing piece, so at and ownerAt may be relied on only when
  // complete is true.
  explicit OwnerView(CQAiOrder* order) {
    pilot = order ? order->Pilot() : nullptr;
    vehicle = pilot ? pilot->Vehicle() : nullptr;
    owner = AiOrderOwner(order);
    CQAiWorld& world = AiWorld();
    complete = vehicle && owner && world.VehiclePosition(vehicle, &at) && world.ObjectPosition(owner, &ownerAt);
  }
  // Complete and the owner active.
  bool Active() const { return complete && owner->flag != 0; }

  CQAiPilot* pilot;
  CQVehicle* vehicle;
  CQTargetable* owner;
  QVec3 at{0.0f, 0.0f, 0.0f}, ownerAt{0.0f, 0.0f, 0.0f};
  bool complete;
};

float horizontalDistanceSquared(const QVec3& a, const QVec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

CQAiStateDef* AiFaceThreatStateDef() { return &faceThreatDef; }
CQAiStateDef* AiFaceThreatGroundStateDef() { return &faceThreatGroundDef; }

// ---- face threat ----

CQAiState* CQAiFaceThreatStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiFaceThreatState>(buffer, order, noJump);
}

// The count and the reference taken here are given back in the destructor, so the two must stay
// paired. noJump also comes out true for a vehicle that is no Trov or has no jets.
CQAiFaceThreatState::CQAiFaceThreatState(CQAiOrder* order, bool noJumpGiven) : CQAiState(order) {
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  CQAiWorld& world = AiWorld();
  noJump = noJumpGiven || !(vehicle && vehicle->AsTrov() && world.JumpJetCount(vehicle) > 0);
  jumpIntensity = noJump ? 0.0f : 1.0f;
  const float now = world.Clock();
  endTime = now;
  if (!pilot) return;
  ++pilot->faceThreatCount;
  pilot->HoldReference(&threat);
  pilot->Controls()->Reset();
  const float lo = pilot->block.scanDurationMin, hi = pilot->block.scanDurationMax;
  // The stay is drawn evenly between the limits: with 2 and 6, a draw at half the random range
  // gives 4 s.
  endTime = now + lo + static_cast<float>(qUtlRand()) * (hi - lo) / static_cast<float>(kQUtlRandMax);
}

CQAiFaceThreatState::~CQAiFaceThreatState() {
  CQAiPilot* pilot = Pilot();
  if (!pilot) return;
  pilot->Controls()->Reset();
  pilot->ReleaseReference(&threat);
  --pilot->faceThreatCount;
}

CQAiStateDef* CQAiFaceThreatState::Definition() { return AiFaceThreatStateDef(); }

void CQAiFaceThreatState::OnCovered() {
  // Nothing of this state is touched after the switch.
  order->SwitchState(AiReturnStateDef());
}

// The work goes in steps kept between frames: 0 brakes until the vehicle is almost still, 1 looks
// for a threat, 2 turns towards it. One call can pass through several steps. Braking goes on
// during all of them.
void CQAiFaceThreatState::Update(float) {
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  if (!vehicle) return;
  CQAiWorld& world = AiWorld();
  // 1: the jets rest between 0.1 and 0.6 of fuel.
  if (!noJump) {
    // Between the two levels the last intensity stands, which keeps the jets from flickering: at
    // 0.3 they stay off after running low but stay on while a fuller tank drains.
    const float fuel = world.JumpJetFuel(vehicle);
    if (fuel < kFuelLow)
      jumpIntensity = 0.0f;
    else if (fuel > kFuelHigh)
      jumpIntensity = 1.0f;
  }
  // 2
  if (world.Clock() >= endTime) {
    order->Finish();
    return;
  }
  // 3: brake against the motion.
  const bool airborne = world.VehicleAirborne(vehicle);
  float g;
  if (airborne) {
    QVec3 local;
    world.VehicleLocalVelocity(vehicle, &local);
    g = -local.z;
  } else {
    g = world.VehicleSpeed(vehicle);
  }
  // The command opposes the motion: speed 4 gives -0.6, speed -4 gives 0.6, and 6 or more gives
  // the full -1. Within 1 of standstill it is 0, which is what lets step 0 end.
  float h = 0.0f;
  if (g > kBrakeDeadZone)
    h = std::max(-(kBrakeGain * (g - kBrakeDeadZone)), -1.0f);
  else if (g < -kBrakeDeadZone)
    h = std::min(-(kBrakeGain * (g + kBrakeDeadZone)), 1.0f);
  // 4
  float turn = 0.0f;
  // A threat that left the world is looked for again.
  if (step == 2 && !threat) step = 1;
  if (step == 0 && std::fabs(h) <= 0.0001f) step = 1;
  if (step == 1) {
    if (!threat) {
      // The sources are tried in order: a target of kind 1, whoever hit the vehicle within the
      // last second, then a target of kind 3. With none found, step stays 1 and the search repeats
      // next frame.
      CQTargetRef* ref = vehicle->FindFirstTarget(1);
      threat = ref ? ref->GetTarget() : nullptr;
      if (!threat && pilot->threats.HitWithin(kRecentHit)) threat = pilot->threats.GetLatestAttacker();
      if (!threat) {
        ref = vehicle->FindFirstTarget(3);
        threat = ref ? ref->GetTarget() : nullptr;
      }
    }
    if (threat) {
      pilot->faceThreatFound = 1;
      turn = rememberedTurn;
      step = 2;
    }
  }
  if (step == 2) {
    QVec3 aim, at, forward;
    CQTargetRef* current = vehicle->currentTarget;
    // LeadPoint is told only the vehicle, not the threat, so it is used only while the threat is
    // also the current target. Otherwise the aim is the threat's own target position.
    const bool lead = vehicle->AsTrov() && current && current->GetTarget() == threat && world.LeadPoint(vehicle, &aim);
    if ((lead || world.ObjectTargetPosition(threat, &aim)) && world.VehiclePosition(vehicle, &at)) {
      AiDirection d;
      d.Set(at, aim);
      world.VehicleForward(vehicle, &forward);
      turn = AiSteer(forward, d.direction, nullptr, nullptr, rememberedTurn, AiTurnLimitsNormal);
      rememberedTurn = turn;
    }
    // An end time of 0 makes the next Update finish the order; this frame's controls are still
    // written.
    if ((pilot->block.flags[0] & kAiFaceThreatEndsOnClear) && pilot->faceThreatFound == 0) endTime = 0.0f;
  }
  // 5
  CQController* controls = pilot->Controls();
  QVec3 at{0.0f, 0.0f, 0.0f};
  const bool high = world.VehiclePosition(vehicle, &at) && at.y >= pilot->RoleValue(CQAiParamRole::JumpCeiling);
  controls->SetJump(high ? kJumpAtCeiling : jumpIntensity);
  if (airborne)
    controls->SetJetForward(h);
  else
    controls->SetThrottle(h);
  controls->SetTurn(turn);
}

// ---- escort ----

CQAiEscortState::CQAiEscortState(CQAiStateDef* def, CQAiOrder* order) : CQAiDefaultState(order), def(def) {
  Reset();
  framesLeft = 0;
  mode = 0;
  rememberedTurn = 0.0f;
}

// The margins keep the escort from switching back and forth at one distance. A near value of 50
// starts a manoeuvre below 45, and the manoeuvre lasts until the distance passes 50. A squared
// range of 10000 gives a leave distance of 110.
void CQAiEscortState::Reset() {
  CQAiPilot* pilot = Pilot();
  if (!pilot) return;
  throttle = pilot->Controls()->IsReversed() ? -1.0f : 1.0f;
  nearDistance = 0.9f * pilot->RoleValue(CQAiParamRole::EscortNearDistance);
  leaveDistance = 1.1f * std::sqrt(std::max(pilot->RoleValue(CQAiParamRole::EscortRangeSquared), 0.0f));
}

void CQAiEscortState::OnResumed() { Reset(); }

// Mode 0 watches the distance and the relative motion; modes 1, 2 and 3 open the gap when the
// owner is ahead, behind or to the side. Each of these ends when the distance exceeds p or the
// owner's bearing no longer fits, and mode 0 then chooses again. When mode 0 finds nothing to do,
// it returns without writing the controls.
void CQAiEscortState::Update(float) {
  const OwnerView view(order);
  // 1
  if (!view.Active()) {
    order->Finish();
    return;
  }
  CQAiPilot* pilot = view.pilot;
  CQVehicle* vehicle = view.vehicle;
  CQAiWorld& world = AiWorld();
  AiDirection d;
  d.Set(view.at, view.ownerAt);
  const float dist = d.distance;
  const QVec3& u = d.direction;
  QVec3 forward;
  world.VehicleForward(vehicle, &forward);
  // fa tells where the owner lies: near 1 it is ahead, near -1 behind, near 0 to the side.
  const float fa = forward.x * u.x + forward.z * u.z;
  QVec3 va, vb{0.0f, 0.0f, 0.0f};
  world.VehicleVelocity(vehicle, &va);
  if (CQVehicle* ownerVehicle = view.owner->AsVehicle()) world.VehicleVelocity(ownerVehicle, &vb);
  QVec3 r{va.x - vb.x, va.y - vb.y, va.z - vb.z};
  const float rs = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  const QVec3 rn = rs > 0.0f ? QVec3{r.x / rs, r.y / rs, r.z / rs} : QVec3{0.0f, 0.0f, 0.0f};
  // closing is 1 when the motion relative to the owner points straight at it; side is the sideways
  // part, whose sign picks the direction of the swerve.
  const float closing = rn.x * u.x + rn.y * u.y + rn.z * u.z;
  const float side = rn.z * u.x - rn.x * u.z;
  const float p = pilot->RoleValue(CQAiParamRole::EscortNearDistance);
  CQController* controls = pilot->Controls();
  const AiTurnLimits& limits = AiTurnLimitsNormal;
  float turn = rememberedTurn;

  // A mode that no longer holds hands back to watching in the same frame.
  for (int pass = 0; pass < 3; ++pass) {
    // Three passes cover a full change: mode 1 with fa now -0.6 and the owner still near drops to
    // mode 0, which picks mode 2, which then drives.
    if (mode == 0) {
      if (dist > leaveDistance) {
        framesLeft = 0;
        order->Finish();
        return;
      }
      if (dist < nearDistance) {
        if (fa > 0.5f) {
          mode = 1;
          throttle = -1.0f;
        } else if (fa < -0.5f) {
          mode = 2;
          throttle = 1.0f;
        } else {
          mode = 3;
          throttle = throttle < 0.0f ? -1.0f : 1.0f;
        }
        framesLeft = 0;
        continue;
      }
      // closing * dist is the relative travel left until the closest approach. At distance 60 with
      // closing 0.5 that is 30, so a p of 50 calls for a swerve. A side within 0.17 of 0 gives no
      // turn.
      if (rs > 0.2f && closing > 0.0f && closing * dist <= p) {
        turn = side < -0.17f ? 1.0f : (side > 0.17f ? -1.0f : 0.0f);
        throttle = controls->IsReversed() ? -1.0f : 1.0f;
        framesLeft = kSwerveFrames;
      } else if (framesLeft > 0) {
        // After the last swerve the vehicle runs straight on for up to eight frames before it goes
        // back to plain watching.
        turn = 0.0f;
        throttle = controls->IsReversed() ? -1.0f : 1.0f;
        --framesLeft;
      } else {
        return;
      }
      break;
    }
    if (mode == 1) {
      if (fa < 0.0f || dist > p) {
        mode = 0;
        continue;
      }
      // Keep facing the owner while reversing.
      turn = AiSteer(forward, u, nullptr, nullptr, turn, limits);
      break;
    }
    if (mode == 2) {
      if (fa > 0.0f || dist > p) {
        mode = 0;
        continue;
      }
      if (fa < limits.cosBehind) {
        turn = rememberedTurn != 0.0f ? rememberedTurn : 1.0f;
      } else {
        // The cross product is taken with -u, so the turn leads to the heading directly away from
        // the owner.
        const float cross = forward.z * -u.x - -u.z * forward.x;
        turn = AiTurnFromCross(cross, limits.sinTolerance, limits.gain, limits.minimumTurn, 1.0f);
      }
      break;
    }
    // mode 3
    if (fa < -0.8f || fa > 0.8f || dist > p) {
      mode = 0;
      continue;
    }
    // w is at right angles to the line to the owner, and the sign of fa picks the side. With u (0,
    // 0, -1) and fa 0.3 it is (-1, 0, 0).
    const QVec3 w = fa >= 0.0f ? QVec3{u.z, 0.0f, -u.x} : QVec3{-u.z, 0.0f, u.x};
    const float cross = forward.z * w.x - w.z * forward.x;
    turn = AiTurnFromCross(cross, limits.sinTolerance, limits.gain, limits.minimumTurn, 1.0f);
    break;
  }
  rememberedTurn = turn;
  controls->SetTurn(turn);
  controls->SetThrottle(throttle);
}

// Keeps the order running while both positions are known and the owner is nearer than
// leaveDistance; it writes no controls.
void CQAiFieldBaseEscortState::Update(float) {
  const OwnerView view(order);
  if (view.complete) {
    AiDirection d;
    d.Set(view.at, view.ownerAt);
    if (d.distance < leaveDistance) return;
  }
  order->Finish();
}

// ---- follow ----

QVec3 CQAiFollowState::SlotPoint(const QVec3& o, const QVec3& f, float radius) {
  // With radius 50 and the owner at x 100 facing (1, 0, 0), the slot lies 45 units behind it, at x
  // 55. f should have length 1, or the gap scales with it.
  const float back = kSlotBehind * radius;
  return {o.x - back * f.x, o.y, o.z - back * f.z};
}

CQAiFollowState::CQAiFollowState(CQAiStateDef* def, CQAiOrder* order) : CQAiState(order), def(def) {
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  CQAiWorld& world = AiWorld();
  throttle = pilot ? pilot->cruiseSpeed : 0.0f;
  speed = vehicle ? world.SpeedOfFraction(vehicle, throttle) : 0.0f;
  stoppingDistance = vehicle ? world.StoppingDistance(vehicle, speed) : 0.0f;
  inverseStoppingDistance = stoppingDistance > 0.0f ? 1.0f / stoppingDistance : 0.0f;
}

// Phases 0 and 3 plan a track to the slot, phase 2 drives it. Ending while driving takes two
// calls: the first goes to phase 3 and leaves the controls alone, the second finishes the order.
// If only the slot has moved, the same phase 3 plans a new track.
void CQAiFollowState::Update(float) {
  CQAiDriveContext context;
  if (!context.Init(order)) return;
  CQAiPilot* pilot = context.pilot;
  CQAiWorld& world = AiWorld();
  CQTargetable* owner = AiOrderOwner(order);
  // 1
  QVec3 ownerForward{1.0f, 0.0f, 0.0f};
  if (owner) world.ObjectForward(owner, &ownerForward);
  if (ownerForward.x == 0.0f && ownerForward.z == 0.0f) ownerForward = {1.0f, 0.0f, 0.0f};
  // 2
  QVec3 ownerAt{0.0f, 0.0f, 0.0f};
  const bool finished = !context.hasPosition || !owner || !world.ObjectPosition(owner, &ownerAt) ||
                        owner->flag == 0 || mustReturn(pilot, context.vehicle);
  // 3
  const QVec3 s = SlotPoint(ownerAt, ownerForward, pilot->RoleValue(CQAiParamRole::StationRadius));
  // 4
  if (phase == 0 || phase == 3) {
    if (finished) {
      pilot->lastStart = context.track->RabbitPoint();
      order->Finish();
      return;
    }
    // aimed keeps the wished slot, because the route search may replace slot with a detour point.
    slot = s;
    aimed = s;
    detour = InOutRouteTargetFrom(context.vehicle, slot, &slot);
    pilot->lastStart = context.position;
    context.track->Begin(context.position, slot, speed, context.vehicle);
  }
  // 5. Drift is measured from the slot the track was planned for: a detour
  // point lies far from the slot by nature, and measuring from it would
  // plan again every frame without ever driving. A detour leg ends where
  // its track does; the next plan starts from there.
  const AiDriveError errors = AiDriveErrors(context);
  if (finished || horizontalDistanceSquared(aimed, s) >= kReplanDriftSquared ||
      (detour && phase == 2 && context.track->RabbitArrived())) {
    phase = 3;
    return;
  }
  AiDriveOnTrack(errors, errors.sum, 0.5f * stoppingDistance, context, &turn, &throttle, inverseStoppingDistance,
                 0.04f, 0.04f);
  CQController* controls = pilot->Controls();
  controls->SetTurn(turn);
  controls->SetThrottle(throttle);
  phase = 2;
}

// ---- circle ----

CQAiCircleState::CQAiCircleState(CQAiStateDef* def, CQAiOrder* order) : CQAiDefaultState(order), def(def) {
  CQAiPilot* pilot = Pilot();
  speedFraction = pilot ? std::min(pilot->RoleValue(CQAiParamRole::CircleSpeed), pilot->cruiseSpeed) : 0.0f;
}

// orbit holds two things: its sign is the circling direction, its size the time of the last
// reversal. Reversing at clock 12 turns 5 into -12. signbit also tells -0 from 0, so a direction
// survives at clock 0.
void CQAiCircleState::Reverse(float now) { orbit = std::signbit(orbit) ? now : -now; }

void CQAiCircleState::OnResumed() { Reverse(AiWorld().Clock()); }

void CQAiCircleState::OnFenceContact(float now) {
  CQAiPilot* pilot = Pilot();
  // The test must come before Reverse, which overwrites the time it reads. After a reversal at 12,
  // a contact at 12.6 clears mayLeaveNet and one at 13.5 does not. A resume counts as a reversal
  // too.
  if (pilot && std::fabs(orbit) + 1.0f > now) pilot->block.mayLeaveNet = 0;
  Reverse(now);
}

// Blends the tangent with a pull along r, the unit vector to the owner, that grows with the
// distance error. With radius 50 and distance 75, s is 0.5, so r (1, 0, 0) and a positive orbit
// give (0.5, 0, -1) before scaling to length 1: a course bending inwards. Inside the radius s is
// negative and pushes outwards. A radius of 0 drops the pull.
QVec3 CQAiCircleState::Tangent(const QVec3& r, float t, float radius, float orbit) {
  const float s = radius != 0.0f ? (t - radius) / radius : 0.0f;
  const float g = std::signbit(orbit) ? -1.0f : 1.0f;
  QVec3 c{g * r.z + s * r.x, 0.0f, s * r.z - g * r.x};
  const float l = std::sqrt(c.x * c.x + c.z * c.z);
  if (l > 0.0f) {
    c.x /= l;
    c.z /= l;
  }
  return c;
}

void CQAiCircleState::Update(float) {
  const OwnerView view(order);
  // 1
  if (!view.Active() || mustReturn(view.pilot, view.vehicle)) {
    order->Finish();
    return;
  }
  CQAiPilot* pilot = view.pilot;
  CQVehicle* vehicle = view.vehicle;
  CQAiWorld& world = AiWorld();
  const QVec3& at = view.at;
  const QVec3& ownerAt = view.ownerAt;
  // 2-3
  QVec3 r{ownerAt.x - at.x, 0.0f, ownerAt.z - at.z};
  const float t = std::sqrt(r.x * r.x + r.z * r.z);
  if (t > 0.0f) {
    r.x /= t;
    r.z /= t;
  }
  const QVec3 c = Tangent(r, t, pilot->RoleValue(CQAiParamRole::StationRadius), orbit);
  // 4
  const float look =
      std::max(3.0f * world.StoppingDistance(vehicle, world.SpeedOfFraction(vehicle, speedFraction)), 10.0f);
  // aim only probes for a fence ahead: the vehicle steers by c, not by the point the route search
  // hands back.
  QVec3 aim{at.x + look * c.x, at.y + look * c.y, at.z + look * c.z};
  const bool detour = InOutRouteTargetFrom(vehicle, aim, &aim);
  // 5: a fence ahead turns the circle round; two within a second end it.
  if (detour) OnFenceContact(world.Clock());
  // 6
  QVec3 forward;
  world.VehicleForward(vehicle, &forward);
  float dot = 0.0f;
  const float turn = AiSteer(forward, c, &dot, nullptr, rememberedTurn, AiTurnLimitsNormal);
  rememberedTurn = turn;
  // 7
  CQController* controls = pilot->Controls();
  // The throttle stays 0 until the heading is within 60 degrees of the course. A fence contact
  // also stops the vehicle for this frame, because c was computed before the direction was
  // reversed.
  controls->SetThrottle(!detour && dot >= 0.5f ? speedFraction : 0.0f);
  controls->SetTurn(turn);
  status = 1;
}

// ---- branch ----

CQAiBranchState::CQAiBranchState(CQAiBranchStateDef* def, CQAiOrder* order)
    : CQAiState(order), def(def), retryTime(FLT_MAX) {
  // The track starts at lastStart, which the state before has set, rather than at the vehicle's
  // position.
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  CQAiWorld& world = AiWorld();
  const float s = vehicle ? world.SpeedOfFraction(vehicle, pilot->cruiseSpeed) : 0.0f;
  if (pilot) pilot->track.Begin(pilot->lastStart, *def->PositionOrDefault(), s, vehicle);
  stoppingDistance = vehicle ? world.StoppingDistance(vehicle, s) : 0.0f;
  inverseStoppingDistance = stoppingDistance > 0.0f ? 1.0f / stoppingDistance : 0.0f;
}

void CQAiBranchState::OnResumed() {
  // Phase 0 makes the next Update test the track again, even if the state was waiting to retry.
  phase = 0;
  if (CQAiPilot* pilot = Pilot()) pilot->Controls()->Reset();
}

// Phases 0 and 1 drive to the branch point, phase 2 waits there. On arrival, or once the wait is
// over, the definition picks a successor. With none usable the vehicle stops and asks again 5 s
// later.
void CQAiBranchState::Update(float) {
  CQAiDriveContext context;
  if (!context.Init(order)) return;
  CQAiPilot* pilot = context.pilot;
  CQController* controls = pilot->Controls();
  if (phase == 2) {
    if (AiWorld().Clock() < retryTime) return;
  } else {
    const AiDriveError errors = AiDriveErrors(context);
    // Both tests are needed: the track's moving point can reach the end while the vehicle still
    // trails it.
    if (!(context.track->RabbitArrived() && errors.sum <= stoppingDistance)) {
      AiDriveOnTrack(errors, errors.sum, 0.5f * stoppingDistance, context, &turn, &throttle, inverseStoppingDistance,
                     0.04f, 0.04f);
      controls->SetTurn(turn);
      controls->SetThrottle(throttle);
      phase = 1;
      return;
    }
  }
  // Choose, against the way the track came.
  const QVec3 heading{-context.track->direction[0], 0.0f, -context.track->direction[1]};
  CQAiStateDef* next = def->ChooseNext(pilot, heading);
  if (next && next->AsStateDef()) {
    pilot->lastStart = *next->PositionOrDefault();
    // Nothing of this state is touched after the switch.
    order->SwitchState(next);
    return;
  }
  turn = 0.0f;
  throttle = 0.0f;
  controls->SetTurn(0.0f);
  controls->SetThrottle(0.0f);
  retryTime = AiWorld().Clock() + kBranchRetry;
  phase = 2;
}

// ---- the default program's elements ----

CQAiState* AiDefaultElementState(int32_t place, CQAiStateDef* def, void* buffer, CQAiOrder* order) {
  // place picks the kind of state to build in buffer. The result is null without a buffer or when
  // the escort is refused, so a caller must be ready for no state at all.
  if (!buffer) return nullptr;
  switch (place) {
    case 0:
      return AiBuildState<CQAiOwnerTravelState>(buffer, def, order);
    case 3:
      return AiBuildState<CQAiCircleState>(buffer, def, order);
    case 4:
      return AiBuildState<CQAiFaceThreatState>(buffer, order, false);
    case 8:
      return AiBuildState<CQAiFollowState>(buffer, def, order);
    case 5:
      break;
    case 1:
    case 2:
    case 6:
    case 7:
    case 9:
      return AiAttackElementState(place, def, buffer, order);
    default:
      return AiBuildState<CQAiPlainState>(buffer, order, def);
  }
  // Element 5: the escort, refused where it makes no sense.
  CQAiPilot* pilot = order ? order->Pilot() : nullptr;
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  CQTargetable* owner = AiOrderOwner(order);
  if (!vehicle || !owner) return nullptr;
  CQVehicle* ownerVehicle = owner->AsVehicle();
  // Field bases are settled before the lancemate rule, which therefore does not touch them; they
  // are refused only another field base as owner.
  if (vehicle->AsMobileFieldBase()) {
    if (ownerVehicle && ownerVehicle->AsMobileFieldBase()) return nullptr;
    return AiBuildState<CQAiFieldBaseEscortState>(buffer, def, order);
  }
  CQAiWorld& world = AiWorld();
  if (world.VehicleIsLancemate(vehicle) && ownerVehicle &&
      (world.VehicleIsLancemate(ownerVehicle) || ownerVehicle == world.PlayerVehicle()))
    return nullptr;
  return AiBuildState<CQAiEscortState>(buffer, def, order);
}
