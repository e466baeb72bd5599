// Backup, deploy and terminus nodes, the field base's deployment signals and
// the repair trip to the field base.
#include "AiDeploy.h"

#include <algorithm>
#include <cmath>

#include "AiEngage.h"
#include "AiNetEdit.h"
#include "AiNetwork.h"
#include "AiRoute.h"
#include "FieldBase.h"
#include "PhaseListener.h"
#include "Trov.h"
#include "Valve.h"
#include "Vehicle.h"
#include "Waynet.h"

namespace {

// Added to the world clock when GoOn finds no way onward, so a blocked node asks again at that
// interval and not on each update.
constexpr float kRetry = 5.0f;
// Multiplied by dt in the deploy slide: an update of 0.04 moves the vehicle by 0.02.
constexpr float kSlideSpeed = 0.5f;
constexpr float kDeployOut = 40.0f;
// Used twice in the repair trip: as the distance at which the approach may stop, and as the limit
// beyond which a vehicle under repair counts as having left.
constexpr float kServiceRange = 6.5f;
constexpr float kServiceTime = 30.0f;
constexpr float kTwoPi = 6.2831853f;

// Null until AiMcbDeployReset runs. The deploy node checks for that and then does not wait at all.
CQValve* mcbDeploy = nullptr;
int32_t mcbAwaited = 0;
// The field base's station flags are the commander's own: called (the bases
// are on their way) and player waiting (the bases stand ready, through the
// repair until they fold in).
uint8_t* stationFlag(int which) {
  // An unknown index gives null, which makes the getter below return 0 and the setter do nothing.
  switch (which) {
    case 0:
      return &gMfbCalled;
    case 1:
      return &gMfbPlayerWaiting;
    default:
      return nullptr;
  }
}

class McbDeployListener : public CQPhaseListener {
 public:
  // The valve pointer and both flags outlive a mission, so they are set afresh at each load.
  int OnMissionLoaded() override {
    AiMcbDeployReset();
    return 1;
  }
};
McbDeployListener mcbDeployListener;

// Horizontal direction from one point to another, ignoring height. Offsets of 3 in x and 4 in z
// give length 5 and (0.6, 0, 0.8). Coinciding points give a zero vector, which callers must be
// ready for; the length is written in that case too.
QVec3 unitXZ(const QVec3& from, const QVec3& to, float* length = nullptr) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float l = std::sqrt(dx * dx + dz * dz);
  if (length) *length = l;
  if (l <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {dx / l, 0.0f, dz / l};
}

float distanceXZ(const QVec3& a, const QVec3& b) {
  float l = 0.0f;
  unitXZ(a, b, &l);
  return l;
}

// A snapshot of pilot, vehicle, position and heading, taken once. It does not follow a
// PlaceVehicle made later in the same update. Test ok before using the rest: it stays false
// without an order, pilot or vehicle, or when the world gives no position.
struct Where {
  explicit Where(CQAiOrder* order) {
    pilot = order ? order->Pilot() : nullptr;
    vehicle = pilot ? pilot->Vehicle() : nullptr;
    if (!vehicle) return;
    CQAiWorld& world = AiWorld();
    ok = world.VehiclePosition(vehicle, &at);
    world.VehicleForward(vehicle, &forward);
  }
  CQAiPilot* pilot = nullptr;
  CQVehicle* vehicle = nullptr;
  QVec3 at{0.0f, 0.0f, 0.0f};
  QVec3 forward{0.0f, 0.0f, -1.0f};
  bool ok = false;
};

// The turn law toward wanted; the alignment goes to dot.
float turnToward(const QVec3& forward, const QVec3& wanted, float previous, const AiTurnLimits& limits,
                 float* dot = nullptr) {
  float a = 1.0f, cross = 0.0f;
  const float t = AiSteer(forward, wanted, &a, &cross, previous, limits);
  if (dot) *dot = a;
  return t;
}

}  // namespace

// ---- signals ----

CQValve* AiMcbDeployValve() { return mcbDeploy; }
int32_t AiMcbDeployAwaited() { return mcbAwaited; }
uint8_t AiMfbStationFlag(int which) {
  const uint8_t* flag = stationFlag(which);
  return flag ? *flag : 0;
}
void AiMfbSetStationFlag(int which, uint8_t value) {
  if (uint8_t* flag = stationFlag(which)) *flag = value;
}

// The valve starts at 0 while the awaited value is 1, so deploy nodes let vehicles pass until
// something sets the valve to 1.
void AiMcbDeployReset() {
  mcbDeploy = CQValve::GetOrCreate("mcbdeploy");
  mcbAwaited = 1;
  if (mcbDeploy) mcbDeploy->SetValue(0);
  AiMfbSetStationFlag(0, 0);
  AiMfbSetStationFlag(1, 0);
}

void CQAiWorld::PlaceVehicle(CQVehicle* vehicle, const QVec3& position, const QVec3& forward) {
  if (!vehicle) return;
  QVec3 p = position;
  // Heading 0 faces negative z: forward (0, 0, -1) gives atan2(0, 1) = 0, and (-1, 0, 0) gives a
  // quarter turn. Both signs must stay negated to match that.
  vehicle->SetPlacement(&p, std::atan2(-forward.x, -forward.z));
}

void CQAiWorld::SetTrovShutdown(CQVehicle* vehicle, bool on) {
  if (CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr) trov->SetShutdown(on);
}

bool CQAiWorld::TrovIsShutDown(CQVehicle* vehicle) {
  CQTrov* trov = vehicle ? vehicle->AsTrov() : nullptr;
  return trov && trov->IsShutDown();
}

// ---- the node states ----

CQAiNodeState::CQAiNodeState(CQAiBranchStateDef* def, CQAiOrder* order) : CQAiState(order), def(def) {
  CQAiPilot* pilot = Pilot();
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  if (!vehicle) return;
  CQAiWorld& world = AiWorld();
  // The arrival distance is the stopping distance at the pilot's chosen speed, so a faster vehicle
  // begins its arrival earlier. The path runs from lastStart, which the previous node has to set
  // before it hands over.
  const float speed = world.SpeedOfFraction(vehicle, pilot->speedFactor);
  arrival = world.StoppingDistance(vehicle, speed);
  inverseArrival = arrival > 0.0f ? 1.0f / arrival : 0.0f;
  pilot->path.Aim(pilot->lastStart, Node(), speed, vehicle);
}

void CQAiNodeState::OnResumed() {
  // Starts the approach over, since the vehicle may have been moved while another state was in
  // control.
  phase = 0;
  if (CQAiPilot* pilot = Pilot()) pilot->Controls()->Reset();
}

// Advances the path, applies its turn and throttle and returns the distance left. Without a usable
// vehicle it returns 0, which the callers' comparisons with arrival read as having arrived.
float CQAiNodeState::Steer(float dt, float radius) {
  Where w(order);
  if (!w.ok) return 0.0f;
  w.pilot->path.Frame(dt, w.vehicle);
  const CQAiPathStep step = w.pilot->path.Step(w.at, w.forward, radius);
  turn = step.turn;
  throttle = step.throttle;
  CQController* controls = w.pilot->Controls();
  controls->SetTurn(turn);
  controls->SetThrottle(throttle);
  return step.remaining;
}

// Leaves for the next node, or stops the vehicle and arms the retry timer. waitPhase must be a
// phase in which the caller's Update tests WaitOver: 2 for plain nodes, 3 for backup, 6 for
// deploy. After a true result the caller must return at once.
bool CQAiNodeState::GoOn(int32_t waitPhase) {
  CQAiPilot* pilot = Pilot();
  if (!pilot) return false;
  CQAiStateDef* next = def->ChooseNext(pilot, pilot->path.Travel());
  if (next && next->AsStateDef() && next != AiNullStateDef()) {
    // Set before the switch because the next node state's constructor aims its path from this
    // point.
    pilot->lastStart = Node();
    // Nothing of this state is touched after the switch.
    order->SwitchState(next);
    return true;
  }
  turn = throttle = 0.0f;
  pilot->Controls()->SetTurn(0.0f);
  pilot->Controls()->SetThrottle(0.0f);
  timer = AiWorld().Clock() + kRetry;
  phase = waitPhase;
  return false;
}

bool CQAiNodeState::WaitOver() const { return AiWorld().Clock() >= timer; }

void CQAiPlainNodeState::Update(float dt) {
  // Phases 0 and 1 drive to the node; from 2 on the vehicle stands and asks for a way onward
  // whenever the timer has run out.
  if (phase >= 2) {
    if (WaitOver()) GoOn(2);
    return;
  }
  if (Steer(dt, 0.5f * arrival) > arrival) {
    phase = 1;
    return;
  }
  GoOn(2);
}

void CQAiBackupState::Update(float dt) {
  Where w(order);
  if (!w.ok) return;
  CQController* controls = w.pilot->Controls();
  // The backing phase drives along the path into the node rear first: the
  // rear turns toward the direction of travel, later the nose does.
  const QVec3 travel = w.pilot->path.Travel();
  const QVec3 rear{-w.forward.x, 0.0f, -w.forward.z};
  float a = 1.0f;
  // Phase 0 turns the rear to the path, 1 reverses into the node, 2 swings the nose round to the
  // same direction, and 3 waits for a way onward.
  switch (phase) {
    case 0:
      turn = turnToward(rear, travel, turn, AiTurnLimitsNormal, &a);
      if (a < 0.9f) {
        controls->SetTurn(turn);
        return;
      }
      phase = 1;
      [[fallthrough]];
    case 1: {
      w.pilot->path.Frame(dt, w.vehicle);
      // The rear is passed as the heading, so the path steers as if the vehicle were driving
      // forwards that way.
      const CQAiPathStep step = w.pilot->path.Step(w.at, rear, 0.5f * arrival);
      if (step.remaining <= arrival) {
        throttle = 0.0f;
        controls->SetThrottle(0.0f);
        controls->SetTurn(turn);
        phase = 2;
        return;
      }
      turn = step.turn;
      throttle = step.throttle;
      controls->SetTurn(turn);
      // The step's throttle is meant for the rear as front, so it is negated to reverse the real
      // vehicle.
      controls->SetThrottle(-throttle);
      return;
    }
    case 2:
      turn = turnToward(w.forward, travel, turn, AiTurnLimitsNormal, &a);
      if (a < 0.9f) {
        controls->SetTurn(turn);
        return;
      }
      GoOn(3);
      return;
    default:
      if (WaitOver()) GoOn(3);
      return;
  }
}

CQAiDeployState::CQAiDeployState(CQAiDeployStateDef* def, CQAiOrder* order) : CQAiNodeState(def, order), deploy(def) {}

// Looks up the target node only to choose which way to face; GoOn picks the actual successor on
// its own. Returns null for an index outside the program, the null state or a node without a
// position.
CQAiStateDef* CQAiDeployState::NextNode() {
  CQAiProgram* program = order->Program();
  const int32_t index = deploy->targetIndex;
  if (!program || index < 0 || index >= program->GetElementCount()) return nullptr;
  CQAiStateDef* next = AiStateDefOf(program->GetElement(index));
  return next && next != AiNullStateDef() && next->PositionOrDefault() ? next : nullptr;
}

void CQAiDeployState::Update(float dt) {
  Where w(order);
  if (!w.ok) return;
  CQAiPilot* pilot = w.pilot;
  CQController* controls = pilot->Controls();
  CQAiWorld& world = AiWorld();
  const QVec3 node = Node();
  // Each continue re-enters the switch with the new phase, so finished steps chain within one
  // update. The longest chain, 0, 2, 3, 4, 41, 42, takes six rounds, and the limit of 8 leaves
  // room for it.
  for (int guard = 0; guard < 8; ++guard) {
    switch (phase) {
      case 0:
      case 1:
        if (Steer(dt, 0.5f * arrival) > arrival) {
          phase = 1;
          return;
        }
        // Held at 0 from arrival until the wait is over, then set to 1 just before GoOn.
        pilot->block.p5Value3 = 0;
        // Tightens the approach: the first leg ends at the stopping distance, this one within 1
        // unit of the node.
        arrival = 1.0f;
        phase = 2;
        continue;
      case 2:
        if (Steer(dt, 0.5f) > 1.0f) return;
        turn = throttle = 0.0f;
        phase = 3;
        continue;
      case 3: {
        // The vehicle has to be almost at rest before it is aligned and then moved by hand.
        if (std::fabs(world.VehicleSpeed(w.vehicle)) > 0.1f) {
          controls->SetThrottle(0.0f);
          controls->SetTurn(0.0f);
          return;
        }
        CQAiStateDef* next = NextNode();
        if (next) {
          const QVec3 to = *next->PositionOrDefault();
          pilot->path.Aim(node, to, world.VehicleSpeed(w.vehicle), w.vehicle);
          // Points from the next node back to this one, so the vehicle stands with its rear to the
          // next node. With this node at the origin and the next at z = 10, it faces (0, 0, -1).
          direction = unitXZ(to, node);
        }
        // Covers both a missing next node and one at the same horizontal spot, where unitXZ gives
        // zero; the vehicle then keeps its present heading.
        if (!next || (direction.x == 0.0f && direction.z == 0.0f)) direction = {w.forward.x, 0.0f, w.forward.z};
        turn = turnToward(w.forward, direction, turn, AiTurnLimitsJump);
        phase = 4;
        continue;
      }
      case 4:
        turn = turnToward(w.forward, direction, turn, AiTurnLimitsNormal);
        // Alignment is finished only when the turn law itself returns exactly 0.
        if (turn != 0.0f) {
          controls->SetThrottle(throttle);
          controls->SetTurn(turn);
          return;
        }
        phase = 41;
        continue;
      // Closes the last gap by placing the vehicle directly, without the controls. Height is kept
      // while sliding; the final placement takes the node's position in full, so the end point is
      // exact.
      case 41: {
        const float step = kSlideSpeed * dt;
        float away = 0.0f;
        const QVec3 toNode = unitXZ(w.at, node, &away);
        if (away > step) {
          const QVec3 p{w.at.x + toNode.x * step, w.at.y, w.at.z + toNode.z * step};
          world.PlaceVehicle(w.vehicle, p, direction);
          return;
        }
        world.PlaceVehicle(w.vehicle, node, direction);
        phase = 42;
        continue;
      }
      case 42:
      case 5: {
        CQValve* mcb = AiMcbDeployValve();
        // Holds the vehicle while the deploy valve has the awaited value, unless the second valve
        // has reached its own number, which releases it early.
        const bool waiting = mcb && mcb->GetValue() == AiMcbDeployAwaited() &&
                             !(deploy->secondValve && deploy->secondValve->GetValue() == deploy->secondNumber);
        if (waiting) {
          turn = turnToward(w.forward, direction, turn, AiTurnLimitsJump);
          controls->SetThrottle(0.0f);
          controls->SetTurn(turn);
          // Phase 42 is the first pass and 5 the later ones, so the first valve is set once per
          // deployment and later changes to it are not overwritten.
          if (phase == 42 && deploy->firstValve && deploy->firstValve->GetValue() != deploy->firstNumber)
            deploy->firstValve->SetValue(deploy->firstNumber);
          phase = 5;
          return;
        }
        pilot->block.p5Value3 = 1;
        GoOn(6);
        return;
      }
      default:
        // A route given to the pilot cuts the wait short.
        if (WaitOver() || pilot->Route()) GoOn(6);
        return;
    }
  }
}

void CQAiTerminusState::Update(float dt) {
  // Phase 2 marks the pop action as queued, so further updates cannot queue it twice.
  if (phase > 1) return;
  CQAiPilot* pilot = Pilot();
  if (!pilot) return;
  if (Steer(dt, 0.5f * arrival) > arrival) {
    phase = 1;
    return;
  }
  CQAiOrderQueue& queue = pilot->Queue();
  queue.SetRepeat(true);
  order->callbacksAllowed = 1;
  pilot->lastStart = Node();
  queue.AddActionFirst(new AiPopAction);
  phase = 2;
}

CQAiState* CQAiTerminusStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiTerminusState>(buffer, this, order);
}
CQAiState* CQAiValveAssignNodeDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiValveAssignNodeState>(buffer, this, order);
}
void CQAiValveAssignNodeDef::Resolve(CQAiNetwork* network) {
  // The base class resolves its own links first. An index out of range or one naming the null
  // state leaves next as it was.
  CQAiBranchStateDef::Resolve(network);
  if (!network || nextIndex < 0 || nextIndex >= network->GetElementCount()) return;
  CQAiStateDef* def = AiStateDefOf(network->GetElement(nextIndex));
  if (def && def != AiNullStateDef()) next = def;
}
CQAiState* CQAiBackupStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiBackupState>(buffer, this, order);
}
CQAiState* CQAiDeployStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiDeployState>(buffer, this, order);
}

// ---- the repair trip ----

bool CQAiWorld::FieldBaseNav(QVec3* out) {
  CQMcbWaynet* waynet = McbWaynetGet();
  CQNavPoint* nav = waynet ? waynet->CurrentNav() : nullptr;
  if (!nav || !out) return false;
  *out = nav->position;
  return true;
}

// Only a Trov qualifies, and only while the waynet has a current nav point.
bool CanDeployAt(CQAiPilot* pilot, CQAiOrder*) {
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  QVec3 nav;
  return vehicle && vehicle->AsTrov() && AiWorld().FieldBaseNav(&nav);
}

CQAiState* CQAiFieldBaseDeployStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiFieldBaseDeployState>(buffer, this, order);
}

CQAiStateDef* AiFieldBaseDeployStateDef() {
  // One shared definition, built on first use and owned here; callers must not delete it.
  static CQAiFieldBaseDeployStateDef def;
  return &def;
}

bool AiPushFieldBaseDeploy(CQAiPilot* pilot) {
  if (!pilot || !CanDeployAt(pilot, pilot->TopOrder())) return false;
  return pilot->Queue().PushState(AiFieldBaseDeployStateDef()) != 0;
}

// Rounds the bearing from the vehicle to the nav point to the nearest third of a circle, then
// steps back 40 units along it. With the nav at the origin, a start at (10, 0, -100) rounds to
// bearing 0 and gives (0, 0, -40); a start at (-100, 0, 0) has bearing 90 degrees, rounds to 120
// and gives about (-34.6, 0, 20).
QVec3 CQAiFieldBaseDeployState::DeployPoint(const QVec3& from, const QVec3& nav) {
  const float dx = nav.x - from.x, dz = nav.z - from.z;
  const float bearing = std::floor(std::atan2(dx, dz) * 3.0f / kTwoPi + 0.5f) * kTwoPi / 3.0f;
  return {nav.x - kDeployOut * std::sin(bearing), nav.y, nav.z - kDeployOut * std::cos(bearing)};
}

CQAiFieldBaseDeployState::CQAiFieldBaseDeployState(CQAiStateDef* def, CQAiOrder* order) : CQAiState(order), def(def) {
  Where w(order);
  // An early return leaves phase unset here, and an Update in phase 0 just finishes the order.
  if (!w.ok || !w.vehicle->AsTrov() || !AiWorld().FieldBaseNav(&nav)) return;
  point = DeployPoint(w.at, nav);
  phase = 1;
}

CQAiFieldBaseDeployState::~CQAiFieldBaseDeployState() {
  // Cleans up when the order is dropped midway. Nothing is saved before the final approach or
  // after PowerUp, so the flag is not restored twice; phase 7 is the one in which the Trov is shut
  // down.
  if (!saved) return;
  CQAiPilot* pilot = Pilot();
  if (!pilot) return;
  pilot->block.p5Value3 = savedFlag ? 1 : 0;
  if (phase == 7) {
    AiWorld().SetTrovShutdown(pilot->Vehicle(), false);
    pilot->awakeWhileShutDown = 0;
  }
}

float CQAiFieldBaseDeployState::Steer(float dt) {
  Where w(order);
  if (!w.ok) return 0.0f;
  w.pilot->path.Frame(dt, w.vehicle);
  const CQAiPathStep step = w.pilot->path.Step(w.at, w.forward, 0.5f * arrival);
  CQController* controls = w.pilot->Controls();
  controls->SetTurn(step.turn);
  controls->SetThrottle(step.throttle);
  return step.remaining;
}

void CQAiFieldBaseDeployState::PowerUp() {
  // Used without a null check, as Update has already found the pilot and its vehicle.
  CQAiPilot* pilot = Pilot();
  AiWorld().SetTrovShutdown(pilot->Vehicle(), false);
  pilot->awakeWhileShutDown = 0;
  pilot->block.p5Value3 = savedFlag ? 1 : 0;
  saved = 0;
}

void CQAiFieldBaseDeployState::Update(float dt) {
  Where w(order);
  if (!w.ok) return;
  CQAiPilot* pilot = w.pilot;
  CQController* controls = pilot->Controls();
  CQAiWorld& world = AiWorld();
  for (int guard = 0; guard < 8; ++guard) {
    switch (phase) {
      case 0:
        pilot->lastStart = w.at;
        order->Finish();
        return;
      case 1:
      case 9: {
        // The correction works on a copy, so the ideal point is kept and can be corrected anew on
        // later updates.
        QVec3 p = point;
        CQAiPath::CorrectReachable(&p);
        speed = world.SpeedOfFraction(w.vehicle, pilot->speedFactor);
        pilot->lastStart = w.at;
        pilot->path.Aim(w.at, p, speed, w.vehicle);
        arrival = world.StoppingDistance(w.vehicle, speed);
        Steer(dt);
        phase = 2;
        return;
      }
      case 2:
      case 3:
      case 10: {
        QVec3 p = point;
        const bool moved = CQAiPath::CorrectReachable(&p);
        const QVec3 dest = pilot->path.Destination();
        // Re-aims only when the corrected point has shifted by at least 1 unit, and carries
        // lateral over because the new aim would otherwise start without the old value.
        if (distanceXZ(dest, p) >= 1.0f) {
          const float lateral = pilot->path.lateral;
          pilot->path.Aim(w.at, p, speed, w.vehicle);
          pilot->path.lateral = lateral;
        }
        if (moved || Steer(dt) > arrival) {
          phase = 3;
          return;
        }
        // Remembered once, before it is cleared for the final approach; PowerUp or the destructor
        // puts it back.
        savedFlag = pilot->block.p5Value3 == 1 ? 1 : 0;
        saved = 1;
        pilot->block.p5Value3 = 0;
        pilot->path.Aim(w.at, nav, speed, w.vehicle);
        phase = 4;
        return;
      }
      case 4:
        if (Steer(dt) > arrival) return;
        // An arrival distance of 20 becomes 5, within service range, so phase 5 stops there. One
        // of 40 becomes 10, and a vehicle still 9 away goes on in phase 8 until it is within 3.25.
        arrival *= 0.25f;
        phase = 5;
        continue;
      case 5: {
        const float remaining = Steer(dt);
        if (remaining > arrival) return;
        if (remaining <= kServiceRange) {
          pilot->path.Stop();
          phase = 6;
          continue;
        }
        arrival = 0.5f * kServiceRange;
        phase = 8;
        return;
      }
      case 8:
        if (Steer(dt) > arrival) return;
        pilot->path.Stop();
        phase = 6;
        continue;
      case 6:
        // Waits only while the base is called but not yet ready. If it was not called, the code
        // shuts down, finds the flags wrong in phase 7 and powers up again within the same update.
        if (AiMfbStationFlag(0) == 1 && AiMfbStationFlag(1) == 0) {
          controls->SetTurn(0.0f);
          controls->SetThrottle(0.0f);
          return;
        }
        controls->SetTurn(0.0f);
        controls->SetThrottle(0.0f);
        world.SetTrovShutdown(w.vehicle, true);
        pilot->awakeWhileShutDown = 1;
        serviceEnd = world.Clock() + kServiceTime;
        phase = 7;
        continue;
      case 7: {
        const float dx = w.at.x - nav.x, dz = w.at.z - nav.z;
        // The repair ends on time, on leaving the range (squared distance above 42.25), when
        // either flag drops, or when the Trov is no longer shut down.
        const bool over = world.Clock() > serviceEnd || dx * dx + dz * dz > kServiceRange * kServiceRange;
        if (AiMfbStationFlag(0) == 1 && AiMfbStationFlag(1) == 1 && world.TrovIsShutDown(w.vehicle) && !over) {
          controls->SetTurn(0.0f);
          controls->SetThrottle(0.0f);
          return;
        }
        PowerUp();
        pilot->lastStart = w.at;
        // Moves past phase 7 before finishing, so the destructor does not power up again and a
        // further Update does nothing.
        phase = 11;
        order->Finish();
        return;
      }
      default:
        return;
    }
  }
}
