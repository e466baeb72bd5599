// The AI pilot: its order queue, its think step, its commands, and what the
// behaviour states read of the world.
#include "AiPilot.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AiDeploy.h"
#include "AiProgram.h"
#include "AiNetwork.h"
#include "AiRoute.h"
#include "AiState.h"
#include "AttackPlanner.h"
#include "VoiceCue.h"
#include "qnodenet.h"
#include "GameState.h"
#include "Mission.h"
#include "Targetable.h"
#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"
#include "qsnd.h"

namespace {

CQAiWorld defaultWorld;
// AiSetWorld puts the default world back when it is given null, so this pointer is never null and
// AiWorld may dereference it unchecked.
CQAiWorld* currentWorld = &defaultWorld;

// Until AiThinkEnable is called, Think only resets and updates the controls. No order, trigger or
// planner step runs.
bool thinkEnabled = false;
int activeVehicles = 0;

}  // namespace

CQAiWorld& AiWorld() { return *currentWorld; }
// Only the pointer is kept, so a world set here must outlive its use, or null must be passed
// before it goes.
void AiSetWorld(CQAiWorld* world) { currentWorld = world ? world : &defaultWorld; }

float CQAiWorld::Clock() { return MissionGetTime(); }
bool CQAiWorld::LineOfSight(CQTargetable* from, CQTargetable* to) {
  return from && to && from->HasLineOfSight(to, nullptr);
}
float CQAiWorld::Gravity() { return GameWorldGravity(); }

// On failure out keeps its old value. HoldPosition relies on this: it fills in the start position
// first and lets a successful call replace it.
bool CQAiWorld::VehiclePosition(CQVehicle* vehicle, QVec3* out) {
  const float* p = vehicle ? vehicle->GetTargetableWorldPosition() : nullptr;
  if (!p) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}

void CQAiWorld::VehicleForward(CQVehicle* vehicle, QVec3* out) {
  *out = {0.0f, 0.0f, -1.0f};
  if (vehicle) vehicle->GetForward(out);
}

// Example: with forward (0, 0, -1) and velocity (3, 0, -10) the result is (3, 0, -10), so driving
// ahead gives a negative z and sliding to the right a positive x.
void CQAiWorld::VehicleLocalVelocity(CQVehicle* vehicle, QVec3* out) {
  *out = {0.0f, 0.0f, 0.0f};
  if (!vehicle) return;
  QVec3 v{0, 0, 0}, f{0, 0, -1};
  vehicle->GetVelocity(&v);
  vehicle->GetForward(&f);
  const float l = std::sqrt(f.x * f.x + f.z * f.z);
  // Only the horizontal part of forward is scaled to length 1, so pitch does not shrink the
  // result. A vehicle facing straight up or down has no horizontal part; x and z then come out as
  // 0 and only y remains.
  if (l > 0.0f) {
    f.x /= l;
    f.z /= l;
  }
  // An upright vehicle: x to the right of the horizontal forward, z behind.
  *out = {v.x * -f.z + v.z * f.x, v.y, -(v.x * f.x + v.z * f.z)};
}

bool CQAiWorld::VehicleAirborne(CQVehicle* vehicle) { return vehicle && vehicle->IsJumping(); }

const char* CQAiWorld::VehicleNodeName(CQVehicle* vehicle) {
  gwNode* node = vehicle ? vehicle->GetNode() : nullptr;
  return node ? node->name : nullptr;
}

bool CQAiWorld::VehicleIsLancemate(CQVehicle* vehicle) {
  return vehicle && (vehicle->targetFlags & kTargetLancemate);
}

int CQAiWorld::JumpJetCount(CQVehicle* vehicle) { return TrovJumpJetCount(TrovFromVehicle(vehicle)); }
void CQAiWorld::SetJumpJetFuel(CQVehicle* vehicle, float fuel) { TrovSetJumpJetFuel(TrovFromVehicle(vehicle), fuel); }
float CQAiWorld::SpeedOfFraction(CQVehicle* vehicle, float fraction) {
  return TrovSpeedOfFraction(TrovFromVehicle(vehicle), fraction);
}
float CQAiWorld::ScaleByUnitFactor(float value) { return TrovScaleByUnitFactor(value); }
float CQAiWorld::DivideByUnitFactor(float value) { return TrovDivideByUnitFactor(value); }

void CQAiWorld::PlaySoundAt(QSound* sound, const QVec3& position) {
  if (sound) qSndPlayAt(sound, 1.0f, &position.x, nullptr);
}

bool CQAiWorld::HasCurrentPilot() { return GamePlayerVehicle() != nullptr; }
int CQAiWorld::GameType() { return GameTypeId(); }
CQVehicle* CQAiWorld::PlayerVehicle() { return GamePlayerVehicle(); }

// Finds the highest ground hit that is no more than 10 above p. For p.y = 50 the limit is 60, so
// hits at 62, 48 and 30 give 48. Without a world it returns false and leaves height alone; with a
// world but no usable hit it returns true and -200.
bool CQAiWorld::GroundHeight(const QVec3& p, float* height) {
  gwNode* world = MissionGetWorld();
  if (!world) return false;
  gwDIResult result{};
  const float limit = p.y + 10.0f;
  float best = -200.0f;
  bool hit = false;
  if (gwDIQueryGround(world, p.x, limit, p.z, &result) == 0)
    for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i) {
      const float y = result.hits[i].point.y;
      // The test of hit lets the first usable hit count even when it lies below -200, the starting
      // value of best. Comparing with best alone would drop it.
      if (y <= limit && (!hit || y > best)) {
        best = y;
        hit = true;
      }
    }
  *height = hit ? best : -200.0f;
  return true;
}

float CQAiWorld::StoppingDistance(CQVehicle* vehicle, float speed) {
  // A Trov stops at its deceleration rate; any other vehicle is taken to
  // stop within a second.
  CQTrov* trov = TrovFromVehicle(vehicle);
  const float rate = trov ? TrovDecelerationRate(trov) : 0.0f;
  return rate > 0.0f ? speed / rate : speed;
}

// Returns false and leaves rate untouched for anything that is not a Trov, so the caller must test
// the result before reading rate.
bool CQAiWorld::ThrottleRate(CQVehicle* vehicle, float* rate) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  if (!trov) return false;
  *rate = TrovAccelerationRate(trov);
  return true;
}

float CQAiWorld::JumpJetFuel(CQVehicle* vehicle) { return vehicle ? vehicle->GetJumpJetFuel() : 0.0f; }
float CQAiWorld::VehicleSpeed(CQVehicle* vehicle) { return vehicle ? vehicle->GetSpeed() : 0.0f; }

void CQAiWorld::VehicleVelocity(CQVehicle* vehicle, QVec3* out) {
  *out = {0.0f, 0.0f, 0.0f};
  if (vehicle) vehicle->GetVelocity(out);
}

bool CQAiWorld::ObjectPosition(CQTargetable* object, QVec3* out) {
  if (CQVehicle* v = object ? object->AsVehicle() : nullptr) return VehiclePosition(v, out);
  const float* p = object ? object->GetTargetableWorldPosition() : nullptr;
  if (!p) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}

// An object without a target position falls back to its plain position, so false means that
// neither was available.
bool CQAiWorld::ObjectTargetPosition(CQTargetable* object, QVec3* out) {
  const float* p = object ? object->GetTargetPosition() : nullptr;
  if (!p) return ObjectPosition(object, out);
  *out = {p[0], p[1], p[2]};
  return true;
}

// A null object leaves the zero vector here, unlike VehicleForward, which falls back to (0, 0,
// -1). Callers that normalise the result must allow for length 0.
void CQAiWorld::ObjectForward(CQTargetable* object, QVec3* out) {
  if (CQVehicle* v = object ? object->AsVehicle() : nullptr) {
    VehicleForward(v, out);
    return;
  }
  *out = {0.0f, 0.0f, 0.0f};
  if (object) object->GetForward(out);
}

bool CQAiWorld::LeadPoint(CQVehicle* vehicle, QVec3* out) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  return trov && trov->ComputeLeadPoint(out);
}

// ---- orders ----

CQAiOrder::CQAiOrder(CQAiPilot* p) : pilot(p) {}

CQAiOrder::CQAiOrder(CQAiPilot* p, CQAiProgram* prog, CQAiStateDef* start) : pilot(p) { Start(prog, start); }

CQAiOrder::~CQAiOrder() { Destroy(); }

// The run and the state are built inside the order's own buffers, so their destructors are called
// directly and nothing is deleted. They go in the reverse of the order in which Start makes them,
// and the nulled pointers make a second call harmless.
void CQAiOrder::Destroy() {
  if (state) state->~CQAiState();
  state = nullptr;
  if (run) run->~CQAiProgramRun();
  run = nullptr;
}

// Builds into the buffers without destroying what is there, so it may only be called on an order
// with no run or state, as the constructor and Restart do. The run is made first, so it is already
// set when CreateState receives the order.
void CQAiOrder::Start(CQAiProgram* prog, CQAiStateDef* start) {
  program = prog ? prog : AiStandProgram();
  run = program->CreateRun(runBuffer, this);
  SwitchState(start ? start : AiNearestStartStateDef());
}

int CQAiOrder::Restart(CQAiProgram* prog, CQAiStateDef* start) {
  Destroy();
  // A finished order does not update its state and is dropped by PopFinished, so the flag must be
  // cleared before the order is used again.
  finished = false;
  Start(prog, start);
  return 1;
}

// The old state must be destroyed first because the new one is built in the same buffer. A state
// that calls this from its own Update no longer exists when the call returns and must not touch
// its members afterwards.
int CQAiOrder::SwitchState(CQAiStateDef* def) {
  if (state) state->~CQAiState();
  state = nullptr;
  if (!def) def = AiNullStateDef();
  state = def->CreateState(stateBuffer, this);
  return 1;
}

void CQAiOrder::Tick(float dt) {
  if (run) run->Tick(dt);
  // The run ticks first and may finish the order; finished is tested after that, so the state is
  // not updated once more.
  if (state && !finished) state->Update(dt);
}

// The first pilot to bind keeps the order. Later calls succeed only for that same pilot and never
// replace it.
bool CQAiOrder::BindPilot(CQAiPilot* p) {
  if (!pilot) pilot = p;
  return pilot == p;
}

// ---- the queue ----

void AiPopAndSwitchAction::Run(CQAiOrderQueue& queue) {
  // PopOrder refills an emptied queue, so def is switched into either the order that was covered
  // or a fresh hold order.
  queue.PopOrder();
  if (CQAiOrder* top = queue.TopOrder()) top->SwitchState(def);
}

CQAiOrderQueue::~CQAiOrderQueue() {
  // The queue owns the actions added to it. Those still waiting are deleted without being run.
  for (CQAiAction* a : actions) delete a;
  actions.clear();
  Clear();
}

// Deletes from the newest order down without calling OnResumed on those below, and leaves the
// queue empty. The caller has to refill it or push an order.
void CQAiOrderQueue::Clear() {
  while (!orders.empty()) {
    delete orders.back();
    orders.pop_back();
  }
}

void CQAiOrderQueue::Suspend() {
  if (CQAiOrder* top = TopOrder())
    if (top->State()) top->State()->OnCovered();
}

void CQAiOrderQueue::Refill() {
  if (!orders.empty()) return;
  orders.push_back(new CQAiOrder(owner, AiHoldProgram(), nullptr));
}

// Returns 1 when an order below was resumed and 0 when the queue ran empty and got a hold order
// instead. With orders A, B the first call deletes B, resumes A and returns 1; the second deletes
// A, refills and returns 0.
int CQAiOrderQueue::PopOrder() {
  if (orders.empty()) {
    Refill();
    return 0;
  }
  delete orders.back();
  orders.pop_back();
  if (CQAiOrder* top = TopOrder()) {
    if (top->State()) top->State()->OnResumed();
    return 1;
  }
  Refill();
  return 0;
}

int CQAiOrderQueue::PopOrderIfProgram(CQAiProgram* program) {
  CQAiOrder* top = TopOrder();
  if (!program || !top || top->Program() != program) return 0;
  PopOrder();
  return 1;
}

// The new order has no program or state until Restart is called on it. The order below is not told
// that it is covered; PushProgramAt does that beforehand.
CQAiOrder* CQAiOrderQueue::PushDefaultOrder() {
  orders.push_back(new CQAiOrder(owner));
  return orders.back();
}

int CQAiOrderQueue::PushProgramAt(CQAiProgram* program, CQAiStateDef* start) {
  // Must come before the push, since Suspend speaks to the top order and would otherwise reach the
  // new one.
  Suspend();
  CQAiOrder* order = PushDefaultOrder();
  return order->Restart(program, start);
}

int CQAiOrderQueue::PushProgram(CQAiProgram* program) { return PushProgramAt(program, nullptr); }

// Stacks a second order running the same program as the top one, entered at start. When it is
// popped, the earlier order resumes in the state it was in.
int CQAiOrderQueue::PushState(CQAiStateDef* start) {
  CQAiOrder* top = TopOrder();
  return PushProgramAt(top ? top->Program() : nullptr, start);
}

// Pops down to and including order, but never the bottom order. With A, B, C, D and order C, D
// goes in the loop and C after it, leaving A and B. With order A, or one not in the queue, only A
// is left.
void CQAiOrderQueue::PopOrdersTo(CQAiOrder* order) {
  while (orders.size() > 1 && TopOrder() != order) PopOrder();
  if (orders.size() > 1 && TopOrder() == order) PopOrder();
}

// The program is looked for at every depth, but a match discards the whole queue, not just the
// orders that run it, and leaves one hold order. A return of 0 means nothing was changed.
int CQAiOrderQueue::CancelProgram(CQAiProgram* program) {
  if (!program) return 0;
  bool runs = false;
  for (CQAiOrder* o : orders) runs = runs || o->Program() == program;
  if (!runs) return 0;
  Clear();
  Refill();
  return 1;
}

int CQAiOrderQueue::SetProgram(CQAiProgram* program) {
  if (!program) return 0;
  Clear();
  PushDefaultOrder()->Restart(program, AiProgramChooserStateDef());
  return 1;
}

void CQAiOrderQueue::AddAction(CQAiAction* action) {
  if (action) actions.push_back(action);
}

// Takes ownership like AddAction, but the action runs ahead of those already waiting.
void CQAiOrderQueue::AddActionFirst(CQAiAction* action) {
  if (action) actions.insert(actions.begin(), action);
}

void CQAiOrderQueue::PopFinished() {
  // A resumed order may finish at once (a return state below another).
  while (!orders.empty() && orders.back()->IsFinished()) PopOrder();
}

void CQAiOrderQueue::RunOrders(float dt) {
  Refill();
  do {
    // At most one action runs in each pass, and actions wait in the list for as long as the top
    // order refuses callbacks.
    if (!actions.empty() && TopOrder()->AllowsCallbacks()) {
      CQAiAction* action = actions.front();
      // Taken off the list before it runs, because the action may itself add actions and shift the
      // front of the list.
      actions.erase(actions.begin());
      action->Run(*this);
      delete action;
    }
    // Cleared just before the tick, so a request made while the order ticks or finished orders are
    // popped gives another pass in the same frame, with the full dt again. One made by the action
    // above is lost.
    repeat = false;
    TopOrder()->Tick(dt);
    PopFinished();
  } while (repeat);
}

// ---- pilot ----

// The shared controller base is built by the most derived class, which may
// not pass the vehicle on: each constructor stores it again.
CQAiPilot::CQAiPilot(CQVehicle* v, CQController* c) : CQController(v), controls(c) {
  vehicle = v;
  planner = new CQAttackPlanner();
  planner->Bind(this);
}

CQAiPilot::CQAiPilot(CQAiNetwork* network, const CQAiParams* record, CQVehicle* v)
    : CQController(v), controls(nullptr) {
  vehicle = v;
  // Has to come before the network look-up, which reads block.netId.
  if (record) InitCopy(*record);
  planner = new CQAttackPlanner();
  planner->Bind(this);
  if (!network)
    network = dynamic_cast<CQAiNetwork*>(CQNodeNetwork::FindById(block.netId));
  CQAiProgram* program = network ? network->GetProgram() : nullptr;
  SetProgram(program ? program : AiStandProgram());
  if (soundTag) RadioSetAcquire(&radio, this);
}

CQAiPilot::~CQAiPilot() {
  AiPilotDeleteCommandMarker(this);
  RadioSetRelease(&radio);
  ReleaseRoute();
  // Destroys the orders while the planner and the pilot's members still exist. Left to the queue's
  // own destructor, they would go only after the planner had been deleted.
  queue.Clear();
  delete planner;
}

CQController* CQAiPilot::Controls() { return controls ? controls : static_cast<CQController*>(this); }

CQAiOrder* CQAiPilot::PushState(CQAiProgram* program, CQAiStateDef* start) {
  queue.PushProgramAt(program, start);
  return queue.TopOrder();
}

CQAiOrder* CQAiPilot::PushProgramAt(CQAiProgram* program, CQAiStateDef* start) {
  // Without a start, the program is entered at its element 0. Passing null on to the queue would
  // choose the nearest start state instead.
  if (!start && program) start = AiStateDefOf(program->GetElement(0));
  return PushState(program, start);
}

bool CQAiPilot::SetProgram(CQAiProgram* program) {
  ReleaseRoute();
  if (!program) program = AiStandProgram();
  return queue.SetProgram(program) != 0;
}

// Ticks the top order only. Queued actions, triggers, scans and the planner are left to Think.
int CQAiPilot::Update(float dt) {
  CQAiOrder* top = TopOrder();
  if (!top) return 1;
  top->Tick(dt);
  queue.PopFinished();
  return 1;
}

// ---- think ----

void AiThinkEnable() { thinkEnabled = true; }
void AiThinkDisable() { thinkEnabled = false; }
bool AiThinkEnabled() { return thinkEnabled; }
int AiActiveVehicleCount() { return activeVehicles; }
void AiActiveVehicleCountReset() { activeVehicles = 0; }
void AiActiveVehicleCountAdd() { ++activeVehicles; }

namespace {

CQTargetRef* proximityContact(CQVehicle* v) { return v && !v->contacts.empty() ? v->contacts.front() : nullptr; }

// The test goes one way: the team of t against the friend mask of v. Swapping the arguments can
// give another answer.
bool sharesAlly(const CQVehicle* v, const CQTargetable* t) { return v && t && (t->teamMask & v->friendMask) != 0; }

}  // namespace

void CQAiPilot::RestAndSmooth(float dt) {
  Controls()->Reset();
  UpdateControls(dt);
}

bool CQAiPilot::IsActivated() {
  if (block.alwaysActive == 1) return true;
  CQTargetRef* c = block.activateOnContact == 1 ? proximityContact(vehicle) : AiNearestEnemyContact(vehicle);
  // The range is compared with a squared distance, so it must hold a square: 90000 for a radius of
  // 300. The same goes for leashRange and leaveNetRange below.
  return c && c->distanceSquared < block.activationRange;
}

// The pilot's parameters, the run and the state can each refuse. A missing order, run or state
// counts as consent, whereas CanInterrupt needs a state that agrees.
bool CQAiPilot::CanTakeCommand() {
  if (!(block.flags[2] & kAiAcceptsCommands)) return false;
  CQAiOrder* top = TopOrder();
  if (!top) return true;
  if (top->Run() && !top->Run()->AcceptsCommands()) return false;
  return !top->State() || top->State()->AcceptsCommands();
}

bool CQAiPilot::CanInterrupt() {
  CQAiOrder* top = TopOrder();
  return top && top->State() && top->State()->AllowsHitReaction();
}

bool CQAiPilot::SteeringChecksAllowed() {
  CQAiOrder* top = TopOrder();
  if (!top) return true;
  if (top->Run() && !top->Run()->AllowsTrackSlack()) return false;
  return !top->State() || top->State()->AllowsTrackSlack();
}

int CQAiPilot::ShouldLeave(CQVehicle* v) {
  // A pilot without leave permission gets 1 before any condition is looked at, so 1 does not prove
  // that a leave condition was met.
  if (block.mayLeaveNet != 1) return 1;
  const uint8_t bits = block.flags[0];
  if ((bits & kAiLeaveOutsideLeash) && homePoint && v) {
    // If no position can be had, the leash test is skipped and the remaining conditions still
    // decide.
    QVec3 p;
    if (AiWorld().VehiclePosition(v, &p)) {
      const float dx = p.x - homePoint->x, dy = p.y - homePoint->y, dz = p.z - homePoint->z;
      if (dx * dx + dy * dy + dz * dz > block.leashRange) return 1;
    }
  }
  const float health = v ? v->GetHealthRatio() : 1.0f;
  if ((bits & kAiLeaveBelowHealth) && health < block.leaveHealth) return 1;
  if ((bits & kAiLeaveAfterDeadline) && AiWorld().Clock() >= leaveDeadline) return 1;
  if ((bits & kAiLeaveBelowSecondHealth) && health < secondLeaveHealth) return 1;
  return 0;
}

bool CQAiPilot::MayEngage(CQVehicle* v, CQAiProgramRun* run, CQAiState* state) {
  if (block.mayLeaveNet != 1) return false;
  if (run && !run->AllowsEngage()) return false;
  if (state && !state->AllowsEngage()) return false;
  return ShouldLeave(v) == 0;
}

void CQAiPilot::StartScan() {
  // Any other scan kind starts nothing and leaves scanMarker and nextScanTime as they were.
  if (block.scanKind != 0 && block.scanKind != 1) return;
  queue.PushState(block.scanKind == 0 ? AiFaceThreatGroundStateDef() : AiFaceThreatStateDef());
  scanMarker = 1;
  // FLT_MAX stands for "no time drawn yet": Think draws a new random time when it finds this
  // value.
  nextScanTime = FLT_MAX;
}

void CQAiPilot::EvaluateTriggers(CQAiContactCache* cache) {
  CQAiContactCache own;
  if (vehicle) triggers.Evaluate(this, vehicle, cache ? cache : &own);
}

void CQAiPilot::HoldPosition() {
  QVec3 at{block.startPosition[0], block.startPosition[1], block.startPosition[2]};
  if (vehicle) AiWorld().VehiclePosition(vehicle, &at);
  lastStart = at;
  float speed = vehicle ? AiWorld().SpeedOfFraction(vehicle, speedFactor) : 0.0f;
  // Keeps a zero speed, as for a pilot without a vehicle, from reaching the path and the track.
  if (speed == 0.0f) speed = 1.0f;
  AiPilotTrackBegin(this, at, at, speed);
}

// Returns false only for a dormant pilot that no nearby vehicle can see; its controls are then
// neither reset nor updated. Every other way out returns true, even when the pilot merely rests.
bool CQAiPilot::Think(float dt) {
  // 1: nothing thinks outside the running mission.
  if (!thinkEnabled) {
    RestAndSmooth(dt);
    return true;
  }
  // 2-3: a shut-down vehicle rests unless the pilot stays awake.
  const bool shutDown = vehicle && vehicle->IsShutDown();
  // The path and the track advance before the shut-down and dormancy exits, so they also move on
  // in frames in which the pilot only rests.
  path.Frame(dt, vehicle);
  track.Tick(dt, vehicle);
  if (shutDown && !awakeWhileShutDown) {
    RestAndSmooth(dt);
    return true;
  }
  const float now = AiWorld().Clock();
  // 4: leave permission coming back by time.
  if (block.p6Value3 != 0 && now > autoLeaveTime) {
    block.mayLeaveNet = 1;
    // Makes this a one-shot: the clock cannot pass FLT_MAX, so nothing happens here again until a
    // new time is set.
    autoLeaveTime = FLT_MAX;
  }
  // 5: dormancy, unless a vehicle near us can see us.
  CQAiContactCache contacts;
  if (block.alwaysActive == 0) {
    CQTargetRef* proximity = proximityContact(vehicle);
    CQTargetRef* activation;
    if (block.activateOnContact == 1) {
      activation = proximity;
    } else {
      activation = AiNearestEnemyContact(vehicle);
      // Marked valid even when no enemy was found, so that the later steps do not repeat the
      // search.
      contacts.valid = true;
      contacts.contact = activation;
    }
    // Only a contact that is too far away makes the pilot dormant. With a range of 250000, one at
    // distance 600 (360000 squared) does. Having no contact at all lets the think step go on.
    if (activation && activation->distanceSquared >= block.activationRange) {
      CQTargetable* near = proximity ? proximity->GetTarget() : nullptr;
      CQVehicle* seer = near ? near->AsVehicle() : nullptr;
      if (seer && proximity->distanceSquared < seer->effectiveSensorRangeSq) {
        RestAndSmooth(dt);
        return true;
      }
      return false;
    }
  }
  // 6
  ++activeVehicles;
  // 7: ammunition cues.
  if (radio && vehicle && vehicle->weaponGroups) {
    const float ammo = GetAmmoFraction(vehicle);
    if (ammo < 0.1f)
      Say("out_of_ammo");
    else if (ammo < 0.25f)
      Say("low_ammo");
  }
  // 8
  EvaluateTriggers(&contacts);
  // 9: hit-triggered scan.
  // One face-threat reaction at a time: the next hit starts one only after it ended.
  if (busy == 0 && faceThreatCount == 0 && block.scanOnHit != 0 && now > nextHitScanTime && WasHitRecently() &&
      CanInterrupt()) {
    nextHitScanTime = now + block.hitScanInterval;
    planner->HoldFire();
    // The attacker is dealt with before StartScan puts the face-threat order on top. The interval
    // counts from this hit, even if the scan kind starts no scan.
    ReactToAttacker(threats.GetLatestAttacker());
    StartScan();
  }
  // 10: engagement, else 11: the time-triggered scan.
  CQAiOrder* top = TopOrder();
  bool engaged = false;
  if (MayEngage(vehicle, top->Run(), top->State())) {
    CQTargetRef* contact = vehicle ? vehicle->currentTarget : nullptr;
    // The vehicle's current target takes precedence; the nearest enemy is only a fallback and
    // reuses the contact found during the dormancy test if there was one.
    if (!contact) {
      if (!contacts.valid) {
        contacts.contact = AiNearestEnemyContact(vehicle);
        contacts.valid = true;
      }
      contact = contacts.contact;
    }
    CQTargetable* target = contact ? contact->GetTarget() : nullptr;
    if (target && target->AsVehicle() && contact->distanceSquared < block.leaveNetRange) {
      // The program to run comes from the target, not from this pilot: an engagement enters the
      // target's default program at its dispatch element.
      CQAiProgram* program = target->GetDefaultProgram();
      CQAiDefaultProgram* attack = program ? program->AsDefaultProgram() : nullptr;
      CQAiStateDef* entry = attack ? attack->DispatchElement() : nullptr;
      if (program && entry) PushProgramAt(program, entry);
      nextScanTime = FLT_MAX;
      engaged = true;
    }
  }
  if (!engaged && busy == 0 && block.scanOnTime != 0 && CanInterrupt()) {
    // Works over several frames: one draws the time, a later one starts the scan. The mask limits
    // r to 0..32767 to match the divisor, so delays of 10 and 20 with r = 16383 give about 15 from
    // now.
    if (nextScanTime == FLT_MAX) {
      const float r = static_cast<float>(std::rand() & 0x7fff);
      nextScanTime = now + block.scanDelayMin + r * (block.scanDelayMax - block.scanDelayMin) / 32767.0f;
    } else if (now > nextScanTime) {
      StartScan();
      // StartScan returns early for an unknown scan kind without resetting the time, so it is
      // reset here and a new delay is drawn.
      nextScanTime = FLT_MAX;
    }
  }
  // 12
  queue.RunOrders(dt);
  UpdateControls(dt);
  // Runs after the orders and controls of this frame. A pilot kept awake in a shut-down vehicle
  // still runs its orders but does not step the planner.
  if (!shutDown) planner->Step(dt);
  return true;
}

// ---- the controller side ----

void CQAiPilot::OnHit(int detail1, int detail2, float damage, CQTargetable* attacker) {
  if (attacker && attacker != vehicle && vehicle) {
    if (sharesAlly(vehicle, attacker)) {
      CQVehicle* player = AiWorld().PlayerVehicle();
      if (player && attacker == player) {
        Say("friendly_fire");
        // Sustained fire from the player: more than 10 damage over more than
        // 3 s, the last hit within 7 s.
        if (CQThreatEntry* e = threats.Find(player, true)) {
          const float now = AiWorld().Clock();
          // Example: first hit at 100, last at 104, now 105 and 12 damage pass all three tests (1
          // < 7, 5 > 3, 12 > 10).
          if (now - e->lastHit < 7.0f && now - e->firstHit > 3.0f && e->damage > 10.0f) TurnFriendlyTrovsOf(player);
        }
      }
    } else if (CQTargetRef* near = proximityContact(vehicle)) {
      // The distance is squared, so 500 is a radius of about 22 units.
      if (near->distanceSquared > 500.0f) Say("call_help");
    }
  }
  // Called last, so the threat entry above is read before the base class handles this hit. Hits
  // without an attacker, or by the vehicle itself, skip the radio lines but still arrive here.
  CQController::OnHit(detail1, detail2, damage, attacker);
}

void CQAiPilot::ForgetObject(CQTargetable* object) {
  planner->ForgetObject(object);
  if (!object) return;
  // Matching slots are nulled but stay registered, so their owners can set them again and must
  // still release them.
  for (CQTargetable** slot : heldReferences)
    if (*slot == object) *slot = nullptr;
}

// Stores the address of the caller's pointer, which must stay valid until ReleaseReference is
// called. A slot held twice needs two releases.
void CQAiPilot::HoldReference(CQTargetable** slot) {
  if (slot) heldReferences.push_back(slot);
}

void CQAiPilot::ReleaseReference(CQTargetable** slot) {
  for (size_t i = heldReferences.size(); i-- > 0;)
    if (heldReferences[i] == slot) {
      heldReferences.erase(heldReferences.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

namespace {

// Runs a gate's program from its via state, on top of the orders.
class ViaRequest : public CQAiAction {
 public:
  ViaRequest(CQAiProgram* program, CQAiStateDef* via) : program(program), via(via) {}
  void Run(CQAiOrderQueue& queue) override { queue.PushProgramAt(program, via); }

 private:
  CQAiProgram* program;
  CQAiStateDef* via;
};

}  // namespace

// The program is not pushed at once. It waits as an action until RunOrders finds a top order that
// allows callbacks.
void CQAiPilot::PostViaRequest(CQAiProgram* program, CQAiStateDef* via) {
  if (program && via) queue.AddAction(new ViaRequest(program, via));
}

void CQAiPilot::OnFriendlyFire(CQVehicle* victim) { planner->OnFriendlyFire(victim); }

// Losing the current target clears it, holds fire and returns true. Otherwise the result is false
// only when the object is a vehicle with an AI pilot of its own.
bool CQAiPilot::OnObjectRemoved(CQTargetable* object) {
  if (object && vehicle && vehicle->currentTarget && vehicle->currentTarget->GetTarget() == object) {
    vehicle->SetTarget(nullptr);
    planner->HoldFire();
    return true;
  }
  CQVehicle* v = object ? object->AsVehicle() : nullptr;
  CQController* c = v ? v->GetController() : nullptr;
  return !(c && c->AsAiPilot());
}

void CQAiPilot::SetParameters(const CQAiParams* parameters) {
  if (parameters) Assign(*parameters);
}

void CQAiPilot::OnVehicleDestroyed() {
  CQController::OnVehicleDestroyed();
  Say("ejecting");
}

void CQAiPilot::OnKill(CQTargetable* victim) {
  CQController::OnKill(victim);
  if (victim && vehicle && !sharesAlly(vehicle, victim)) Say("last_shot");
}

// A pilot without a radio stays silent, as does a line whose name is not in the table. The index
// of the name is also the index of the cue in radio->lines.
void CQAiPilot::Say(const char* line) {
  if (!radio || !line) return;
  for (int i = 0; i < kRadioLines; ++i)
    if (const char* name = RadioLineName(i))
      if (std::strcmp(name, line) == 0) {
        VoiceCuePlay(radio->lines[i], 1.0f);
        return;
      }
}

// ---- commands ----

int CQAiPilot::RunTargetProgram(CQTargetRef* contact) {
  CQTargetable* target = contact ? contact->GetTarget() : nullptr;
  CQAiProgram* program = target ? target->GetDefaultProgram() : nullptr;
  if (!CanTakeCommand() || !program) return 0;
  // Drops the earlier command first, so commands replace one another instead of piling up: patrol,
  // follow A becomes patrol, then patrol, follow B.
  CancelCommands();
  CQAiDefaultProgram* d = program->AsDefaultProgram();
  PushProgramAt(program, d ? d->StartElement() : nullptr);
  planner->commandedTarget = nullptr;
  return 1;
}

int CQAiPilot::CancelCommands() {
  if (!CanTakeCommand()) return 0;
  // Everything above the bottom order is popped, so the pilot falls back to the order it had
  // before any command.
  queue.PopOrdersTo(BottomOrder());
  planner->commandedTarget = nullptr;
  return 1;
}

int CQAiPilot::StopCommand(CQTargetRef*) {
  if (!CanTakeCommand()) return 0;
  CancelCommands();
  const int result = queue.PushProgram(AiStopProgram());
  if (result == 1) planner->commandedTarget = nullptr;
  return result;
}

int CQAiPilot::EngageUnlessAlly(CQTargetRef* contact) {
  CQTargetable* target = contact ? contact->GetTarget() : nullptr;
  if (!target || sharesAlly(vehicle, target)) return 0;
  const int result = RunTargetProgram(contact);
  // Has to follow RunTargetProgram, which clears commandedTarget on success.
  if (result == 1) planner->commandedTarget = target;
  return result;
}

int CQAiPilot::EngageIfEnemy(CQTargetRef* contact) {
  CQTargetable* target = contact ? contact->GetTarget() : nullptr;
  // Stricter than EngageUnlessAlly: a target in neither the friend nor the enemy mask is refused
  // here but accepted there.
  if (!target || !vehicle || !(target->teamMask & vehicle->enemyMask)) return 0;
  return EngageUnlessAlly(contact);
}

int CQAiPilot::RunIfAlly(CQTargetRef* contact) {
  CQTargetable* target = contact ? contact->GetTarget() : nullptr;
  return sharesAlly(vehicle, target) ? RunTargetProgram(contact) : 0;
}

int CQAiPilot::DeployFieldBase() {
  if (!CanTakeCommand() || MfbCommanderCountAvailable() <= 0 || !vehicle || !MfbCommanderAccepts(vehicle))
    return 0;
  if (!CanDeployAt(this, TopOrder())) return 0;
  // Cleared only after all checks have passed, so a refused deployment leaves the commanded target
  // in place.
  planner->commandedTarget = nullptr;
  return AiPushFieldBaseDeploy(this) ? 1 : 0;
}

bool CQAiPilot::TargetIsOther(CQTargetRef* contact) {
  // A contact whose target is null passes this test; RunTargetProgram and the ally and enemy
  // checks then refuse it with 0.
  return vehicle && contact && contact->GetTarget() != vehicle;
}

// Results other than 0 and 1 get no spoken answer.
void CQAiPilot::Answer(int result, const char* reply) {
  if (result == 1)
    Say(reply);
  else if (result == 0)
    Say("disregard_order");
}

void CQAiPilot::CommandFollow(CQTargetRef* c) { Answer(TargetIsOther(c) ? RunTargetProgram(c) : 0, "follow"); }
void CQAiPilot::CommandFollowAgain(CQTargetRef* c) { Answer(TargetIsOther(c) ? RunTargetProgram(c) : 0, "follow"); }
void CQAiPilot::CommandStop(CQTargetRef* c) { Answer(StopCommand(c), "stop"); }
void CQAiPilot::CommandEngageUnlessAlly(CQTargetRef* c) {
  Answer(TargetIsOther(c) ? EngageUnlessAlly(c) : 0, "confirm_order");
}
void CQAiPilot::CommandRunIfAlly(CQTargetRef* c) { Answer(TargetIsOther(c) ? RunIfAlly(c) : 0, "confirm_order"); }
void CQAiPilot::CommandRunTargetProgram(CQTargetRef* c) {
  Answer(TargetIsOther(c) ? RunTargetProgram(c) : 0, "confirm_order");
}
void CQAiPilot::CommandNull(CQTargetRef* c) { Answer(TargetIsOther(c) ? NullOrder(c) : 0, "confirm_order"); }
void CQAiPilot::CommandDeployFieldBase(CQTargetRef*) { Answer(DeployFieldBase(), "confirm_refit"); }
void CQAiPilot::CommandCancel(CQTargetRef*) { Answer(CancelCommands(), "disengages_order"); }
void CQAiPilot::CommandEngageEnemy(CQTargetRef* c) {
  Answer(TargetIsOther(c) ? EngageIfEnemy(c) : 0, "confirm_order");
}
void CQAiPilot::CommandRunIfAllyAgain(CQTargetRef* c) {
  Answer(TargetIsOther(c) ? RunIfAlly(c) : 0, "confirm_order");
}

void AiPilotTrackBegin(CQAiPilot* pilot, const QVec3& from, const QVec3& to, float speed) {
  if (!pilot) return;
  // The path and the track must be given the same leg and speed, so start a leg through this
  // function rather than setting one of them alone.
  pilot->path.Aim(from, to, speed, pilot->Vehicle());
  pilot->track.Begin(from, to, speed, pilot->Vehicle());
}

const char* AiPilotGetName(const CQAiPilot* pilot) { return pilot ? pilot->pilotName : nullptr; }
const char* AiPilotVoiceName(const CQAiPilot* pilot) { return pilot ? pilot->soundTag : nullptr; }
int AiPilotTeam(const CQAiPilot* pilot) { return pilot ? pilot->block.team : 0; }

// The lancemate and friendly-fire bits live in the first flag byte of the
// pilot's parameter block.
uint8_t AiPilotGetFlags(const CQAiPilot* pilot) {
  const CQAiParams* params = pilot ? pilot->GetParameters() : nullptr;
  return params ? params->block.flags[0] : 0;
}

void AiPilotSetFlags(CQAiPilot* pilot, uint8_t flags) {
  // Replaces the whole byte. To change one bit, read the byte with AiPilotGetFlags, alter it and
  // write it back, or the other flags are lost.
  if (CQAiParams* params = pilot ? pilot->GetParameters() : nullptr) params->block.flags[0] = flags;
}

void AiPilotSetAutoLeaveTime(CQAiPilot* pilot, float seconds) {
  // Think compares this with the world clock, so it is a point in mission time and not a delay
  // from now.
  if (pilot) pilot->autoLeaveTime = seconds;
}

// Neither restarts nor resumes the order. It only moves the steering origin, and leaves that alone
// when the state's definition has no position.
void AiPilotResumeNewestOrder(CQAiPilot* pilot) {
  CQAiOrder* order = pilot ? pilot->TopOrder() : nullptr;
  CQAiState* state = order ? order->State() : nullptr;
  CQAiStateDef* def = state ? state->Definition() : nullptr;
  const QVec3* at = def ? def->Position() : nullptr;
  // The node steps aim from the steering origin: after a teleport it is the
  // element the order runs, not the place the vehicle left.
  if (at) pilot->lastStart = *at;
}

CQAiStateDef* AiPilotProgramNetElement(CQAiPilot* pilot, const char* name, int index) {
  CQAiOrder* order = pilot && name ? pilot->TopOrder() : nullptr;
  CQAiProgram* program = order ? order->Program() : nullptr;
  if (!program || index < 0) return nullptr;
  // A station's net in a field base's program is the node named like the
  // station; its links lead to the places of the bases, one each.
  CQAiStateDef* station = AiStateDefOf(program->FindElementByName(name));
  if (!station || station == AiNullStateDef() || index >= station->LinkCount()) return nullptr;
  CQAiStateDef* place = AiStateDefOf(station->Link(index));
  // An unset link yields the shared null element, which is turned into a null pointer here so that
  // callers have one value to test for.
  return place == AiNullStateDef() ? nullptr : place;
}
