/*
 * Runs the small states an AI order passes through on its way along a net: setting speed, waiting,
 * playing a sound, testing or setting valves, turning on the spot. A definition gates and scores
 * entry through CanEnter and ScoreWithHeading, and its CreateState builds the run-time state,
 * whose Update then acts on the pilot, vehicle or valves. A state leaves by switching its order to
 * another definition, which is the last thing its Update does. Some go straight to their
 * successor, while others leave through AiPassOn, where an active route may choose the next step
 * instead.
 */
#include "AiNodeStates.h"

#include <cmath>
#include <cstring>

#include "AiPilot.h"
#include "AiRoute.h"
#include "Vehicle.h"

namespace {

// A state that keeps its definition.
template <typename Def>
class NodeState : public CQAiState {
 public:
  // The definition is borrowed: nothing here deletes it, so it must outlive the state.
  NodeState(CQAiOrder* order, Def* def) : CQAiState(order), def(def) {}
  CQAiStateDef* Definition() override { return def; }

 protected:
  Def* def;
};

class SpeedState : public NodeState<CQAiSpeedStateDef> {
 public:
  using NodeState::NodeState;
  // Needs a pilot, and finishes in a single update: the new cruise speed is in place before the
  // successor starts.
  void Update(float) override {
    CQAiPilot* pilot = Pilot();
    pilot->cruiseSpeed = def->value;
    pilot->SetAdvanced(1);
    order->SwitchState(def->Next());
  }
};

// Both waits read the clock on entry and reset the controls once.
template <typename Def>
class WaitState : public NodeState<Def> {
 public:
  // The clock is read at construction, so an interval counts from entry into the state and not
  // from its first update.
  WaitState(CQAiOrder* order, Def* def) : NodeState<Def>(order, def), entered(AiWorld().Clock()) {
    if (CQAiPilot* pilot = this->Pilot()) pilot->Controls()->Reset();
  }
  void Update(float) override {
    if (AiWorld().Clock() > Until()) this->order->SwitchState(this->def->Next());
  }

 private:
  float Until() const;
  float entered;
};

template <>
float WaitState<CQAiWaitIntervalStateDef>::Until() const {
  // Entered at 100 with 5 seconds, the state leaves on the first update whose clock is above 105.
  return entered + def->seconds;
}

template <>
float WaitState<CQAiWaitTimeStateDef>::Until() const {
  // The entry time plays no part, so a state entered after this time leaves on its first update.
  return def->time;
}

template <typename Def>
class PassOnState : public NodeState<Def> {
 public:
  using NodeState<Def>::NodeState;
  // The entry condition is not tested again here; a valve that changes after entry does not hold
  // the order back.
  void Update(float) override { AiPassOn(this, this->def); }
};

class SoundState : public NodeState<CQAiSoundStateDef> {
 public:
  using NodeState::NodeState;
  void Update(float) override {
    CQAiPilot* pilot = Pilot();
    QVec3 at;
    // Without a sound, a vehicle or a position the sound is skipped, but the order still moves on.
    if (def->sound && pilot->Vehicle() && AiWorld().VehiclePosition(pilot->Vehicle(), &at))
      AiWorld().PlaySoundAt(def->sound, at);
    pilot->SetAdvanced(1);
    order->SwitchState(def->Next());
  }
};

class GateState : public NodeState<CQAiGateStateDef> {
 public:
  using NodeState::NodeState;
  void Update(float) override {
    Pilot()->SetAdvanced(1);
    order->SwitchState(def->Next());
  }
};

class ValveAssignState : public NodeState<CQAiValveAssignStateDef> {
 public:
  using NodeState::NodeState;
  void Update(float) override {
    // The valve is set before the hand-over, so whatever tests it from then on sees the new value.
    if (def->valve) def->valve->SetValue(def->value);
    AiPassOn(this, def);
  }
};

class McbWaitState : public NodeState<CQAiMcbWaitStateDef> {
 public:
  McbWaitState(CQAiOrder* order, CQAiMcbWaitStateDef* def) : NodeState(order, def) {
    if (CQAiPilot* pilot = Pilot()) pilot->Controls()->Reset();
  }
  void Update(float) override {
    // Time is tested first, so link 0 wins when the time has run out and the valve also matches.
    // Without a valve only the timeout ends the wait.
    if (AiWorld().Clock() > def->time)
      order->SwitchState(AiStateDefOf(def->Link(0)));
    else if (def->valve && def->valve->GetValue() == def->number)
      order->SwitchState(AiStateDefOf(def->Link(1)));
  }
};

class FaceState : public NodeState<CQAiFaceStateDef> {
 public:
  using NodeState::NodeState;
  // Steers a little each update until AiSteer answers exactly 0, which counts as facing the
  // successor, and only then passes on. Without a vehicle the sums use the origin and a heading
  // along negative z.
  void Update(float) override {
    CQAiPilot* pilot = Pilot();
    CQVehicle* vehicle = pilot->Vehicle();
    QVec3 at{0, 0, 0}, forward{0, 0, -1};
    if (vehicle) {
      AiWorld().VehiclePosition(vehicle, &at);
      AiWorld().VehicleForward(vehicle, &forward);
    }
    AiDirection d;
    d.Set(at, *def->Next()->PositionOrDefault());
    // The previous turn goes back into the steering, so lastTurn has to survive from one update to
    // the next.
    const float turn = AiSteer(forward, d.direction, nullptr, nullptr, lastTurn, AiTurnLimitsNormal);
    lastTurn = turn;
    if (turn == 0.0f) {
      AiPassOn(this, def);
      return;
    }
    QVec3 local{0, 0, 0};
    if (vehicle) AiWorld().VehicleLocalVelocity(vehicle, &local);
    // Still moving forward: stop before turning on the spot.
    if (local.z < -1.0f) lastTurn = 0.0f;
    CQController* controls = pilot->Controls();
    controls->SetThrottle(0.0f);
    controls->SetTurn(lastTurn);
  }

 private:
  float lastTurn = 0.0f;
};

class SwitchState : public NodeState<CQAiSwitchStateDef> {
 public:
  using NodeState::NodeState;
  void Update(float) override {
    CQAiPilot* pilot = Pilot();
    // Actions run in the order they were added, so of two that set the same switch the later one
    // wins. Null entries are skipped.
    for (AiPilotAction action : def->actions)
      if (action) action(pilot);
    pilot->SetAdvanced(1);
    order->SwitchState(def->Next());
  }
};

// A gated successor's score, cut to an integer toward zero.
float wholeScore(float score) { return std::trunc(score); }

}  // namespace

// The route is asked before the advanced flag is set. The plain successor is used only when the
// route gives no step.
void AiPassOn(CQAiState* state, CQAiLinkedStateDef* def) {
  CQAiPilot* pilot = state->Pilot();
  CQAiStateDef* next = AiRouteNext(pilot, def);
  if (!next) next = def->Next();
  if (pilot) pilot->SetAdvanced(1);
  state->Order()->SwitchState(next);
}

CQAiState* CQAiSpeedStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<SpeedState>(buffer, order, this);
}

CQAiState* CQAiWaitIntervalStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<WaitState<CQAiWaitIntervalStateDef>>(buffer, order, this);
}

CQAiState* CQAiWaitTimeStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<WaitState<CQAiWaitTimeStateDef>>(buffer, order, this);
}

// A missing valve keeps the state closed whatever value is expected.
bool CQAiValveStateDef::CanEnter(CQAiPilot*, CQAiStateDef*) { return valve && valve->GetValue() == expected; }

float CQAiValveStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) {
  if (!CanEnter(pilot, from)) return 0.0f;
  // A successor score of 3.7 becomes 3, and 0.9 becomes 0, the same answer as a closed valve
  // gives.
  return wholeScore(CQAiLinkedStateDef::ScoreWithHeading(pilot, from, request));
}

CQAiState* CQAiValveStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<PassOnState<CQAiValveStateDef>>(buffer, order, this);
}

CQAiState* CQAiSoundStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<SoundState>(buffer, order, this);
}

// Keeps its own copy of the text, terminator included. A null text leaves the name null, and
// CanEnter then admits no vehicle.
CQAiGateStateDef::CQAiGateStateDef(const char* text) {
  if (text) {
    const size_t n = std::strlen(text);
    name = new char[n + 1];
    std::memcpy(name, text, n + 1);
  }
}

CQAiGateStateDef::~CQAiGateStateDef() { delete[] name; }

bool CQAiGateStateDef::CanEnter(CQAiPilot* pilot, CQAiStateDef*) {
  CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
  const char* nodeName = vehicle ? AiWorld().VehicleNodeName(vehicle) : nullptr;
  // The whole name must match, upper and lower case included.
  return name && nodeName && std::strcmp(name, nodeName) == 0;
}

float CQAiGateStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) {
  if (!CanEnter(pilot, from)) return 0.0f;
  // Unlike the valve states, the gate passes the successor's score on with its fraction.
  return CQAiLinkedStateDef::ScoreWithHeading(pilot, from, request);
}

CQAiState* CQAiGateStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<GateState>(buffer, order, this);
}

CQAiState* CQAiShuntStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<PassOnState<CQAiShuntStateDef>>(buffer, order, this);
}

bool CQAiValveUnionStateDef::CanEnter(CQAiPilot*, CQAiStateDef*) { return ValveConditionsAnyHold(conditions); }

float CQAiValveUnionStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) {
  if (!CanEnter(pilot, from)) return 0.0f;
  return wholeScore(CQAiLinkedStateDef::ScoreWithHeading(pilot, from, request));
}

CQAiState* CQAiValveUnionStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<PassOnState<CQAiValveUnionStateDef>>(buffer, order, this);
}

CQAiState* CQAiValveAssignStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<ValveAssignState>(buffer, order, this);
}

CQAiMcbWaitStateDef::CQAiMcbWaitStateDef(const char* name, const QVec3& position, const int32_t* linkIndexes,
                                         int32_t linkCount, CQValve* valve, int32_t number, float time)
    : CQAiBranchStateDef(name, position), valve(valve), number(number), time(time) {
  // Order matters, as McbWaitState tells its two exits apart by link number. A null array adds no
  // links.
  if (linkIndexes)
    for (int32_t i = 0; i < linkCount; ++i) AddLinkIndex(linkIndexes[i]);
}

CQAiState* CQAiMcbWaitStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<McbWaitState>(buffer, order, this);
}

CQAiState* CQAiFaceStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<FaceState>(buffer, order, this);
}

CQAiState* CQAiSwitchStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<SwitchState>(buffer, order, this);
}

void AiSetScanAimOn(CQAiPilot* pilot) { pilot->scanAim = 1; }
void AiSetScanAimOff(CQAiPilot* pilot) { pilot->scanAim = 0; }
void AiSetScanHitOn(CQAiPilot* pilot) { pilot->scanHit = 1; }
void AiSetScanHitOff(CQAiPilot* pilot) { pilot->scanHit = 0; }
void AiSetScanTimeOn(CQAiPilot* pilot) { pilot->scanTime = 1; }
void AiSetScanTimeOff(CQAiPilot* pilot) { pilot->scanTime = 0; }

void AiSetCanLeaveOn(CQAiPilot* pilot) {
  pilot->canLeave = 1;
  // This is the largest finite float, a time the mission clock does not get past, so no earlier
  // timed re-enable comes due.
  pilot->canLeaveReenableTime = 3.4028235e38f;
}

void AiSetCanLeaveOff(CQAiPilot* pilot) {
  pilot->canLeave = 0;
  // The same value here keeps an earlier timed re-enable from undoing the switch-off.
  pilot->canLeaveReenableTime = 3.4028235e38f;
}
