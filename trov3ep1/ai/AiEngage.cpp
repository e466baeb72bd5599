// The engagement state and the attack movements of a default program.
#include "AiEngage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "AiParams.h"
#include "AiProgram.h"
#include "AiRoute.h"
#include "Detail.h"
#include "Targetable.h"
#include "Trov.h"
#include "Vehicle.h"

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;
constexpr float kTwoPi = 6.2831853f;
// The approach's movement sub-phases that end it.
bool approachEnded(int32_t step) { return step == 1 || step == 3 || step == 5; }

const AiTurnLimits& weaveLimits() {
  static const AiTurnLimits limits{std::cos(5.0f * kDegree), std::sin(5.0f * kDegree), 1.2f, 0.1f,
                                   std::cos(175.0f * kDegree)};
  return limits;
}

float horizontalDistance(const QVec3& a, const QVec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Ignores height. Points that share x and z give the fixed direction -z instead of a division by
// zero, so callers can count on a vector of length 1.
QVec3 horizontalUnit(const QVec3& from, const QVec3& to) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float l = std::sqrt(dx * dx + dz * dz);
  if (l <= 0.0f) return {0.0f, 0.0f, -1.0f};
  return {dx / l, 0.0f, dz / l};
}

// The mask keeps 15 bits, so the result stays within 0 to 1, both ends included, even where
// RAND_MAX is larger than 32767.
float randomUnit() { return static_cast<float>(std::rand() & 0x7fff) / 32767.0f; }

// The position of the state that the order below runs: its program's element
// nearest to the vehicle. Null with fewer than two orders.
CQAiStateDef* nearestBelow(CQAiPilot* pilot, const QVec3& at) {
  CQAiOrderQueue& queue = pilot->Queue();
  // The engagement order itself is on top at Count() - 1, so with fewer than two orders the index
  // Count() - 2 would point at nothing.
  if (queue.Count() < 2) return nullptr;
  CQAiOrder* below = queue.OrderAt(queue.Count() - 2);
  CQAiProgram* program = below ? below->Program() : nullptr;
  if (!program) return nullptr;
  CQAiStateDef* def = AiStateDefOf(program->FindNearestElement(at));
  // An element without a place of its own gives no home.
  if (!def || def == AiNullStateDef() || !def->Position()) return nullptr;
  return def;
}

}  // namespace

// Any non-zero component of push counts as a contact. Null and vehicles that are not a Trov answer
// false, so the ram never backs off for them.
bool CQAiWorld::TrovContactMarked(CQVehicle* vehicle) {
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  return trov && (trov->push.x != 0.0f || trov->push.y != 0.0f || trov->push.z != 0.0f);
}

int32_t AiAttackElementOfStrategy(int32_t strategy) {
  // Strategy 1 gives element 2 (Zig Zag) and strategy 5 gives element 7 (Strafe). Element 1 is
  // left out of the table because it is the engagement state, which would otherwise push itself.
  static const int32_t places[] = {0, 2, 3, 4, 6, 7, 8, 9};
  return strategy >= 0 && strategy < 8 ? places[strategy] : 0;
}

// ---- engagement ----

CQAiEngageState::CQAiEngageState(CQAiStateDef* def, CQAiOrder* order) : CQAiTravelState(order), def(def) {}

CQAiEngageState::~CQAiEngageState() {
  // The pilot must not keep pointing at a home point that goes with us.
  CQAiPilot* pilot = Pilot();
  CQAiEngageHome* home = Home();
  // The addresses are compared so that a home point set by another state stays in place.
  if (pilot && home && pilot->homePoint == &home->home) pilot->homePoint = nullptr;
}

// Null until Enter has stored the home. The cast is unchecked, so extra must hold nothing but a
// CQAiEngageHome in this state.
CQAiEngageHome* CQAiEngageState::Home() { return static_cast<CQAiEngageHome*>(extra.get()); }

// Starts the chase and fixes its limits. The health mark lies p9Value5 below the present ratio: at
// 0.8 with a value of 0.3 it is 0.5. Home is the vehicle's own position unless the order below has
// a placed element near it. The pilot gets a pointer into extra, so extra must not be replaced or
// freed while homePoint still refers to it.
void CQAiEngageState::Enter(CQAiPilot* pilot, CQVehicle* vehicle, const QVec3& at) {
  CQAiOwnerApproachMover mover(order, this);
  BeginTravel(mover);
  extra.reset(new CQAiEngageHome);
  CQAiEngageHome* home = Home();
  CQAiWorld& world = AiWorld();
  pilot->secondLeaveHealth = vehicle->GetHealthRatio() - pilot->block.p9Value5;
  pilot->leaveDeadline = world.Clock() + DetailIntensity().aiInterval * pilot->block.p2Value7;
  home->home = at;
  if (CQAiStateDef* below = nearestBelow(pilot, at)) home->home = *below->Position();
  pilot->homePoint = &home->home;
}

// Answers true once the approach is over: on giveUp, on an ending sub-phase or when the mover
// finds no target. The movers are made anew on each call, so progress between ticks lives in this
// state's own travel fields. The sub-phase is tested before the run, so that an ended approach is
// not driven further, and again after it, so that the end is reported in the same tick.
bool CQAiEngageState::Approach(const QVec3* point, bool giveUp) {
  if (giveUp) return true;
  if (approachEnded(Step())) return true;
  if (point) {
    CQAiApproachMover mover(order, this, point);
    mover.UpdateTarget();
    RunTravel(mover);
    if (mover.noTarget) return true;
  } else {
    CQAiOwnerApproachMover mover(order, this);
    mover.UpdateTarget();
    RunTravel(mover);
    if (mover.noTarget) return true;
  }
  return approachEnded(Step());
}

// Each tick runs the phases until one has to wait. A normal course is 0 and 1 in the first tick, 1
// until the chase ends, then a pushed attack movement; when that is gone, 2 starts the way home, 4
// and 3 drive it, 5 queues the pop and 6 waits for it.
void CQAiEngageState::Update(float) {
  CQAiAttackContext c;
  if (!c.Init(order)) return;
  CQAiPilot* pilot = c.pilot;
  CQAiWorld& world = AiWorld();
  // Phases run on in one tick; the guard only bounds a fault.
  for (int guard = 0; guard < 8; ++guard) {
    switch (Phase()) {
      case 0:
        Enter(pilot, c.vehicle, c.at);
        // The new deadline and health mark count for the chase that starts now.
        c.Init(order);
        SetPhase(1);
        continue;
      case 1: {
        if (!Approach(nullptr, c.lost)) return;
        CQAiProgram* program = order->Program();
        CQAiDefaultProgram* defaults = program ? program->AsDefaultProgram() : nullptr;
        // The movement is pushed only for a target that is still valid and a default program that
        // has an element at that place. In the other cases the state turns for home within this
        // tick.
        if (!c.lost && defaults) {
          const int32_t place = AiAttackElementOfStrategy(pilot->block.attackStrategy);
          CQAiStateDef* movement = AiStateDefOf(defaults->GetElement(place));
          if (movement && movement != AiNullStateDef()) {
            pilot->Queue().AddAction(new AiPushProgramAtAction(program, movement));
            SetStep(0);
            // Set before the movement takes over, so that this state turns for home when it runs
            // again and does not repeat the chase.
            SetPhase(2);
            return;
          }
        }
        SetPhase(2);
        continue;
      }
      case 2: {
        CQAiEngageHome* home = Home();
        if (!home) {
          SetPhase(0);
          continue;
        }
        // Looked up again from where the vehicle stands now, because after a long chase another
        // element of the order below may be nearer than the one Enter found. If there is none, the
        // vehicle returns to the stored home.
        home->returnDef = nearestBelow(pilot, c.at);
        home->returnPoint = home->home;
        if (home->returnDef) home->returnPoint = *home->returnDef->Position();
        // The chase may have left sub-phase 1, 3 or 5 behind, and Approach would then report the
        // way home as finished before it began.
        SetStep(0);
        farDistance = 20.0f;
        // Below 0, so that standing right on the point counts as arrived.
        nearDistance = -1.0f;
        midDistance = 0.0f;
        // From here on mayLeaveNet doubles as a signal: if it becomes 1 during the drive, phases 3
        // and 4 give up the return and phase 5 starts a new chase from phase 0.
        pilot->block.mayLeaveNet = 0;
        if (pilot->block.p6Value3 != 0) pilot->autoLeaveTime = world.Clock() + pilot->block.p6Value2;
        SetPhase(4);
        return;
      }
      case 3:
      case 4: {
        CQAiEngageHome* home = Home();
        // The way home needs no target: with the net switch off the pilot
        // counts as leaving, which must not end the return before it starts.
        const bool giveUp = pilot->block.mayLeaveNet == 1 || !home;
        if (!Approach(home ? &home->returnPoint : nullptr, giveUp)) {
          SetPhase(3);
          return;
        }
        SetPhase(5);
        continue;
      }
      default: {
        if (pilot->block.mayLeaveNet == 1) {
          SetPhase(0);
          continue;
        }
        // Lifts the limits that Enter set. FLT_MAX is a deadline that does not come, and homePoint
        // is cleared before the pop so that it does not outlast the home.
        pilot->leaveDeadline = FLT_MAX;
        pilot->secondLeaveHealth = 0.0f;
        pilot->homePoint = nullptr;
        // Phase 2 turned the switch off. It is turned on again here only when p6Value3 and
        // p6Value4 are both 0; otherwise it stays off as the order is popped.
        if (pilot->block.p6Value3 == 0 && pilot->block.p6Value4 == 0) {
          pilot->block.mayLeaveNet = 1;
          pilot->autoLeaveTime = FLT_MAX;
        }
        CQAiEngageHome* home = Home();
        CQAiStateDef* back = home ? home->returnDef : nullptr;
        if (back)
          pilot->Queue().AddActionFirst(new AiPopAndSwitchAction(back));
        else
          pilot->Queue().AddActionFirst(new AiPopAction);
        // Without this phase a further tick before the pop is carried out would queue a second one
        // and take away the order below as well.
        SetPhase(6);
        return;
      }
      case 6:
        // Waiting for the pending pop.
        return;
    }
  }
}

// ---- the attack movements ----

bool CQAiAttackContext::Init(CQAiOrder* order) {
  pilot = order ? order->Pilot() : nullptr;
  vehicle = pilot ? pilot->Vehicle() : nullptr;
  if (!vehicle) return false;
  target = AiOrderOwner(order);
  CQAiWorld& world = AiWorld();
  const bool hasAt = world.VehiclePosition(vehicle, &at);
  world.VehicleForward(vehicle, &forward);
  const bool hasTarget = target && world.ObjectPosition(target, &targetAt);
  lost = !hasAt || !hasTarget || target->flag == 0 || pilot->ShouldLeave(vehicle) == 1;
  return true;
}

CQAiAttackState::CQAiAttackState(CQAiStateDef* def, CQAiOrder* order) : CQAiState(order), def(def) {
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  if (!vehicle) return;
  CQAiWorld& world = AiWorld();
  speed = world.SpeedOfFraction(vehicle, pilot->speedFactor);
  arrival = world.StoppingDistance(vehicle, speed);
  // The margin of 1.3 keeps a destination valid while the target moves a little. With an
  // attackRadius of 50, a point picked 48 away is kept until the target is 65 or more from it.
  engageRadius = pilot->block.attackRadius * 1.3f;
  minRange = pilot->block.minRange;
}

void CQAiAttackState::Lose(CQAiPilot* pilot) {
  pilot->lastStart = pilot->path.SteeredPoint();
  order->Finish();
}

void CQAiAttackState::Aim(CQAiPilot* pilot, const QVec3& from, const QVec3& to) {
  pilot->lastStart = from;
  pilot->path.Aim(from, to, speed, pilot->Vehicle());
}

// The axis is taken once, from the vehicle to the target, and stays fixed, so the weave keeps its
// direction while both move. With the target already lost it stays at -z.
CQAiZigZagState::CQAiZigZagState(CQAiStateDef* def, CQAiOrder* order) : CQAiAttackState(def, order) {
  CQAiAttackContext c;
  if (c.Init(order) && !c.lost) axis = horizontalUnit(c.at, c.targetAt);
}

void CQAiZigZagState::Update(float) {
  CQAiAttackContext c;
  if (!c.Init(order)) return;
  if (c.lost) {
    order->Finish();
    return;
  }
  CQAiPilot* pilot = c.pilot;
  const CQAiParamBlock& p = pilot->block;
  CQController* controls = pilot->Controls();
  // s is the axis turned by 90 degrees, the line along which the vehicle weaves.
  const QVec3 s{axis.z, 0.0f, -axis.x};
  const QVec3 d{c.targetAt.x - c.at.x, 0.0f, c.targetAt.z - c.at.z};
  const float radius = p.attackRadius != 0.0f ? p.attackRadius : 1.0f;
  // e is the range error in attack radii: 150 along the axis at a radius of 100 gives 0.5, too
  // far; 50 gives -0.5, too near. The radius of 1 above stands in for 0 to avoid dividing by zero.
  const float e = (d.x * axis.x + d.z * axis.z - p.attackRadius) / radius;
  const float l = d.x * s.x + d.z * s.z;
  // Driving along s makes l fall. Past -p2Value6 the vehicle changes to side 1 and backs up, past
  // +p2Value6 it goes forward again, and in between the side is kept.
  if (side == 0 && l < -p.p2Value6)
    side = 1;
  else if (side == 1 && l > p.p2Value6)
    side = 0;
  const float current = controls->GetThrottle();
  // Goes by the throttle in effect, not by the side alone, since the vehicle may still be rolling
  // the old way after a change. Backing moves it against its heading, so the radial part is
  // negated to go on closing the range error.
  const bool reverse = (side == 0 && current <= -0.1f) || (side == 1 && current < 0.1f);
  const float radial = reverse ? -e : e;
  QVec3 wanted{radial * axis.x + s.x, 0.0f, radial * axis.z + s.z};
  const float w = std::sqrt(wanted.x * wanted.x + wanted.z * wanted.z);
  wanted = w > 0.0f ? QVec3{wanted.x / w, 0.0f, wanted.z / w} : s;
  float a = 1.0f, cross = 0.0f;
  const float previous = turn == 0.0f ? 1.0f : turn;
  turn = AiSteer(c.forward, wanted, &a, &cross, previous, weaveLimits());
  controls->SetTurn(turn);
  // Looking ahead: a point the vehicle cannot reach turns it the other way.
  CQAiWorld& world = AiWorld();
  // Looks ahead by three times the driving speed, at most 10 units: a speed of 2 probes at 6, a
  // speed of 8 at 10.
  const float reach = std::min(3.0f * world.SpeedOfFraction(c.vehicle, std::fabs(p.p4Value4)), 10.0f);
  const float sign = side == 1 ? -1.0f : 1.0f;
  QVec3 probe{c.at.x + wanted.x * reach * sign, c.at.y, c.at.z + wanted.z * reach * sign};
  if (CQAiPath::CorrectReachable(&probe)) side = side ? 0 : 1;
  // The side may just have been flipped by the probe, so the throttle already follows the new side
  // while the turn sent above belongs to the old one. Below 0.5 the vehicle only turns.
  throttle = a >= 0.5f ? (side == 1 ? -p.p4Value4 : p.p4Value4) : 0.0f;
  controls->SetThrottle(throttle);
}

bool CQAiRandomMoveState::Pick(const CQAiAttackContext& c) {
  CQAiPilot* pilot = c.pilot;
  const float distance = minRange + (pilot->block.attackRadius - minRange) * randomUnit();
  const float bearing = randomUnit() * kTwoPi;
  QVec3 point{c.targetAt.x + std::cos(bearing) * distance, c.targetAt.y, c.targetAt.z + std::sin(bearing) * distance};
  CQAiPath::CorrectReachable(&point);
  Aim(pilot, pilot->path.Destination(), point);
  return true;
}

void CQAiRandomMoveState::Update(float dt) {
  CQAiAttackContext c;
  if (!c.Init(order)) return;
  CQAiPilot* pilot = c.pilot;
  CQController* controls = pilot->Controls();
  bool picked = false;
  if (phase == 0 || phase == 3) {
    if (c.lost) {
      Lose(pilot);
      return;
    }
    picked = Pick(c);
  }
  // At most one point is drawn per tick. Coming from phase 2, a used-up point fails the first
  // attempt and its replacement is tried in the second. A point drawn above that fails at once
  // sets phase 3, and the next tick draws again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    pilot->path.Frame(dt, c.vehicle);
    const CQAiPathStep step = pilot->path.Step(c.at, c.forward, 0.5f * arrival);
    const float fromTarget = horizontalDistance(pilot->path.Destination(), c.targetAt);
    const bool arrived = pilot->path.Arrived(c.at, 0.5f * arrival) && step.remaining <= 10.0f;
    const bool worth = !c.lost && fromTarget > minRange && fromTarget < engageRadius && !arrived;
    if (worth) {
      turn = step.turn;
      throttle = step.throttle;
      controls->SetTurn(turn);
      controls->SetThrottle(throttle);
      phase = 2;
      return;
    }
    if (c.lost) {
      Lose(pilot);
      return;
    }
    if (picked) {
      phase = 3;
      return;
    }
    picked = Pick(c);
  }
}

// The base is the start mirrored through the target, as far behind it as the vehicle is in front.
// From (0, 0, 0) past a target at (0, 0, -50) with range 10, side 0 gives x 20, z -100 and side 1
// gives x -20, z -100.
QVec3 CQAiStrafeState::StrafePoint(const QVec3& from, const QVec3& to, float range, int side) {
  const QVec3 base{2.0f * to.x - from.x, to.y, 2.0f * to.z - from.z};
  const QVec3 r = horizontalUnit(to, from);
  const QVec3 across{r.z, 0.0f, -r.x};
  const float aside = (side ? -2.0f : 2.0f) * range;
  return {base.x + across.x * aside, base.y, base.z + across.z * aside};
}

void CQAiStrafeState::Update(float dt) {
  CQAiAttackContext c;
  if (!c.Init(order)) return;
  CQAiPilot* pilot = c.pilot;
  CQController* controls = pilot->Controls();
  if (phase == 0 || phase == 3) {
    if (c.lost) {
      Lose(pilot);
      return;
    }
    QVec3 point = StrafePoint(c.at, c.targetAt, minRange, std::rand() & 1);
    CQAiPath::CorrectReachable(&point);
    Aim(pilot, c.at, point);
  }
  pilot->path.Frame(dt, c.vehicle);
  const CQAiPathStep step = pilot->path.Step(c.at, c.forward, 0.5f * arrival);
  // A loss on the way only sets phase 3. The next tick finishes the order if the target is still
  // lost, or else draws a new pass.
  if (c.lost || (pilot->path.Arrived(c.at, arrival) && step.remaining <= arrival)) {
    phase = 3;
    return;
  }
  turn = step.turn;
  throttle = step.throttle;
  controls->SetTurn(turn);
  controls->SetThrottle(throttle);
  phase = 2;
}

void CQAiRamState::Update(float dt) {
  CQAiAttackContext c;
  if (!c.Init(order)) return;
  CQAiPilot* pilot = c.pilot;
  CQController* controls = pilot->Controls();
  if (phase == 0 || phase == 4) {
    if (c.lost) {
      Lose(pilot);
      return;
    }
    QVec3 point = c.targetAt;
    CQAiPath::CorrectReachable(&point);
    Aim(pilot, c.at, point);
    phase = 2;
  } else if (phase == 2 && AiWorld().TrovContactMarked(c.vehicle)) {
    const float a = randomUnit() * kTwoPi;
    const float r = 0.9f * pilot->block.attackRadius;
    QVec3 point{c.targetAt.x + std::cos(a) * r, c.targetAt.y, c.targetAt.z + std::sin(a) * r};
    CQAiPath::CorrectReachable(&point);
    Aim(pilot, c.at, point);
    phase = 3;
  }
  pilot->path.Frame(dt, c.vehicle);
  const CQAiPathStep step = pilot->path.Step(c.at, c.forward, 0.5f * arrival);
  // Phase 4 aims afresh on the next tick. It is also reached when the target has moved
  // engageRadius or more from the destination, since the path itself does not follow the target.
  if (c.lost || horizontalDistance(pilot->path.Destination(), c.targetAt) >= engageRadius ||
      (pilot->path.Arrived(c.at, arrival) && step.remaining <= arrival)) {
    phase = 4;
    return;
  }
  if (phase == 2 && horizontalDistance(c.at, c.targetAt) < 30.0f) {
    const QVec3 dir = horizontalUnit(c.at, c.targetAt);
    // The turn is the sine of the angle to the target, so it fades out as the nose lines up.
    // Behind the vehicle the sine shrinks again, hence the full turn; a target exactly astern
    // gives 0 and turns by +1.
    float t = c.forward.z * dir.x - dir.z * c.forward.x;
    if (c.forward.x * dir.x + c.forward.z * dir.z < 0.0f) t = t < 0.0f ? -1.0f : 1.0f;
    turn = t;
    throttle = pilot->speedFactor;
  } else {
    turn = step.turn;
    throttle = step.throttle;
  }
  controls->SetTurn(turn);
  controls->SetThrottle(throttle);
}

CQAiState* AiAttackElementState(int32_t place, CQAiStateDef* def, void* buffer, CQAiOrder* order) {
  switch (place) {
    case 1:
      return AiBuildState<CQAiEngageState>(buffer, def, order);
    case 2:
      return AiBuildState<CQAiZigZagState>(buffer, def, order);
    case 6:
      return AiBuildState<CQAiRandomMoveState>(buffer, def, order);
    case 7:
      return AiBuildState<CQAiStrafeState>(buffer, def, order);
    case 9:
      return AiBuildState<CQAiRamState>(buffer, def, order);
    default:
      return nullptr;
  }
}
