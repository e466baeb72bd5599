/*
 * Plans and flies an AI vehicle's jump to the position of its definition's successor. The
 * definition admits only vehicles with jump jets and builds the state, whose constructor turns the
 * planned profile into phase durations. Update then works through a chain of phases: turn on the
 * ground, boost, coast, hold the top, fall, brake, land. As a timed phase begins, its duration
 * becomes an end time on the world clock, so each start must be passed just once and in order.
 * After touchdown the order switches to the successor.
 */
#include "AiJump.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"
#include "AiRoute.h"
#include "Vehicle.h"

// Boost and coast together climb rise: thrust for boostTime, then slow at the down rate until the
// climb stops. Fall and brake mirror this over drop. With up 10, down -10 and rise 10, ratio is -1
// and timeFactor 0.1, so boost and coast last 1 s each and climb 5 units each. An up above 0 and a
// down below 0 keep timeFactor positive.
void CQAiJumpProfile::Plan(const QVec3& from, const QVec3& to, float up, float down, float clearance, float s) {
  distance = std::hypot(to.x - from.x, to.z - from.z);
  const float dy = to.y - from.y;
  // The top lies clearance above the higher of the two ends.
  if (dy >= 0.0f) {
    rise = dy + clearance;
    drop = clearance;
    heightStep = dy;
  } else {
    rise = clearance;
    drop = clearance - dy;
    heightStep = -dy;
  }
  wait = 0.0f;
  top = from.y + rise;
  ratio = up / down;
  timeFactor = 2.0f / ((down - up) * ratio);
  boostTime = std::sqrt(timeFactor * rise);
  coastTime = -ratio * boostTime;
  brakeTime = std::sqrt(timeFactor * drop);
  fallTime = -ratio * brakeTime;
  totalTime = boostTime + coastTime + brakeTime + fallTime;
  neededSpeed = totalTime > 0.0f ? distance / totalTime : 3.4028235e38f;
  SetSpeed(s);
}

float CQAiJumpProfile::SetSpeed(float s) {
  if (s > neededSpeed) {
    wait = 0.0f;
    horizontalSpeed = neededSpeed;
    return neededSpeed;
  }
  if (s <= 0.0f) {
    wait = 0.0f;
    horizontalSpeed = s;
    return s;
  }
  // Distance 100 with a totalTime of 4 needs speed 25; at 20 the crossing takes 5 s, which leaves
  // a wait of 1 s.
  wait = distance / s - totalTime;
  horizontalSpeed = s;
  return s;
}

bool CQAiJumpStateDef::CanEnter(CQAiPilot* pilot, CQAiStateDef*) {
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  return vehicle && AiWorld().JumpJetCount(vehicle) > 0;
}

float CQAiJumpStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) {
  if (!CanEnter(pilot, from)) return 0.0f;
  return CQAiLinkedStateDef::ScoreWithHeading(pilot, from, request);
}

CQAiState* CQAiJumpStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiJumpState>(buffer, order, this);
}

namespace {

// What one frame of a jump reads: the pilot, its vehicle, where it is and
// where the target lies.
struct JumpContext {
  JumpContext(CQAiPilot* pilot, const QVec3& target) : pilot(pilot), vehicle(pilot->Vehicle()) {
    CQAiWorld& world = AiWorld();
    world.VehiclePosition(vehicle, &position);
    world.VehicleForward(vehicle, &forward);
    world.VehicleLocalVelocity(vehicle, &local);
    toTarget.Set(position, target);
  }
  void Steer() {
    CQController* controls = pilot->Controls();
    controls->SetTurn(Turn());
  }
  float Turn() {
    return AiSteer(forward, toTarget.direction, nullptr, nullptr, pilot->Controls()->GetTurnTarget(),
                   AiTurnLimitsJump);
  }
  // Forward is -z, so e is the excess forward speed; 2 units too fast gives a jet command of -1.
  void HoldSpeed(float v) {
    const float e = -local.z - v;
    pilot->Controls()->SetJetForward(std::fabs(e) > 0.1f ? -0.5f * e : 0.0f);
  }
  bool Airborne() { return AiWorld().VehicleAirborne(vehicle); }

  CQAiPilot* pilot;
  CQVehicle* vehicle;
  QVec3 position{0, 0, 0}, forward{0, 0, -1}, local{0, 0, 0};
  AiDirection toTarget;
};

float unitThrust(float acceleration) {
  return std::clamp(AiWorld().DivideByUnitFactor(acceleration), 0.0f, 1.0f);
}

float jumpSpeed(CQAiPilot* pilot) { return AiWorld().SpeedOfFraction(pilot->Vehicle(), pilot->cruiseSpeed); }

}  // namespace

CQAiJumpState::CQAiJumpState(CQAiOrder* order, CQAiJumpStateDef* d)
    : CQAiState(order), boost(0), coast(0), wait(0), fall(0), brake(0), speed(0), def(d) {
  CQAiPilot* pilot = Pilot();
  if (!pilot || !pilot->Vehicle()) return;
  CQAiWorld& world = AiWorld();
  const float s = jumpSpeed(pilot);
  const QVec3 target = *def->Next()->PositionOrDefault();
  AiPilotTrackBegin(pilot, pilot->lastStart, target, s);
  const float g = world.Gravity();
  QVec3 at{0, 0, 0};
  world.VehiclePosition(pilot->Vehicle(), &at);
  CQAiJumpProfile profile;
  profile.Plan(at, target, world.ScaleByUnitFactor(1.0f) - g, world.ScaleByUnitFactor(0.01f) - g, def->clearance, s);
  top = profile.top;
  boost = profile.boostTime;
  coast = profile.coastTime;
  wait = profile.wait;
  fall = profile.fallTime;
  brake = profile.brakeTime;
  speed = profile.horizontalSpeed;
  landingDistance = (fall + brake) * s;
}

void CQAiJumpState::Update(float dt) {
  CQAiPilot* pilot = Pilot();
  if (!pilot || !pilot->Vehicle()) return;
  CQAiWorld& world = AiWorld();
  CQController* controls = pilot->Controls();
  JumpContext jc(pilot, *def->Next()->PositionOrDefault());
  // The AI's jets never run dry.
  world.SetJumpJetFuel(jc.vehicle, 1.0f);
  const float clock = world.Clock();
  const float g = world.Gravity();

  // Each phase either holds for this frame or sets up the next and falls through.
  switch (phase) {
    case 0:
    case 1: {
      const float turn = jc.Turn();
      if (turn != 0.0f) {
        controls->SetThrottle(0.0f);
        controls->SetTurn(turn);
        phase = 1;
        return;
      }
      controls->SetThrottle(pilot->cruiseSpeed);
      boost += clock;
      [[fallthrough]];
    }
    case 2:
      // Boost does not ask for Airborne, since the vehicle starts on the ground. If it is still
      // there when the boost ends, the later phases all fail their tests and the jump ends in that
      // frame.
      if (clock < boost) {
        controls->SetJumpNow(1.0f);
        jc.HoldSpeed(speed);
        jc.Steer();
        phase = 2;
        return;
      }
      coast += clock;
      [[fallthrough]];
    case 3:
      if (clock < coast && jc.Airborne()) {
        controls->SetJumpNow(0.01f);
        jc.HoldSpeed(speed);
        jc.Steer();
        phase = 3;
        return;
      }
      jc.toTarget.Set(jc.position, *def->Next()->PositionOrDefault());
      {
        const float s = jumpSpeed(pilot);
        // A time limit for the hold, should the landing distance not be reached: the crossing time
        // at cruise speed plus 5 s.
        cruiseEnd = clock + (s > 0.0f ? jc.toTarget.distance / s : 0.0f) + 5.0f;
      }
      [[fallthrough]];
    case 4:
      if (clock < cruiseEnd && jc.Airborne() && jc.toTarget.distance > landingDistance) {
        // Within 0.1 of the top the vertical speed is cancelled in one frame; otherwise the
        // acceleration closes the gap in five frames. One unit low and at rest, a dt of 0.1 gives
        // 2 * 1 / 0.25 = 8.
        const float h = jc.position.y - top;
        const float v = jc.local.y;
        float acceleration = 0.0f;
        if (dt > 0.0f) {
          if (h >= -0.1f && h <= 0.1f)
            acceleration = -v / dt;
          else
            acceleration = 2.0f * (-h - 5.0f * v * dt) / (25.0f * dt * dt);
        }
        controls->SetJumpNow(unitThrust(g + acceleration));
        jc.HoldSpeed(speed);
        jc.Steer();
        phase = 4;
        return;
      }
      fall += clock;
      [[fallthrough]];
    case 5:
      if (clock < fall && jc.Airborne()) {
        controls->SetJumpNow(0.01f);
        // fall is an end time by now while brake is still a duration, so their sum is the planned
        // landing time.
        jc.HoldSpeed(jc.toTarget.distance / (brake + fall - clock));
        jc.Steer();
        phase = 5;
        return;
      }
      brake += clock;
      [[fallthrough]];
    case 6:
      // Ends early once the sinking has stopped, so that the thrust does not lift the vehicle
      // again.
      if (clock < brake && jc.local.y < 0.0f && jc.Airborne()) {
        controls->SetJumpNow(unitThrust(dt > 0.0f ? g - jc.local.y / dt : g));
        jc.HoldSpeed(jc.toTarget.distance / (brake - clock));
        jc.Steer();
        phase = 6;
        return;
      }
      controls->SetThrottle(0.0f);
      controls->SetJumpNow(0.0f);
      controls->SetTurn(0.0f);
      [[fallthrough]];
    default:
      if (jc.Airborne()) {
        phase = 7;
        return;
      }
      // Jump and branch states plan their tracks from lastStart when they are built, so it is set
      // before the switch.
      pilot->lastStart = jc.position;
      order->SwitchState(def->Next());
  }
}

CQAiJumpFragment::CQAiJumpFragment(float clearance, const QVec3& at)
    : jump(clearance), point(nullptr, at) {
  jump.RequestLink(&point);
  point.RequestLink(&end);
}
