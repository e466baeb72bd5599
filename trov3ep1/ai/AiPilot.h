// What the vehicles ask of the AI pilots.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

class CQAiPilot;

// Bits of the pilot's flag byte.
constexpr uint8_t kAiPilotAlwaysLancemate = 0x01;
constexpr uint8_t kAiPilotLancemateWhenFriendlyTrov = 0x02;
constexpr uint8_t kAiPilotTurnedByFriendlyFire = 0x08;

uint8_t AiPilotGetFlags(const CQAiPilot* pilot);
void AiPilotSetFlags(CQAiPilot* pilot, uint8_t flags);
// The name of the pilot's parameter record; null without one.
const char* AiPilotGetName(const CQAiPilot* pilot);
bool AiPilotHasCommandMarker(const CQAiPilot* pilot);
// The pilot's own command marker; null without one.
class CQCmdTarget;
CQCmdTarget* AiPilotCommandMarker(const CQAiPilot* pilot);
// Gives the pilot a new command marker.
void AiPilotCreateCommandMarker(CQAiPilot* pilot);
// Deletes and forgets the pilot's command marker, if any.
void AiPilotDeleteCommandMarker(CQAiPilot* pilot);
// The pilot's targeting reset, active and keep-running operations.
void AiPilotOnTargetingReset(CQAiPilot* pilot);
bool AiPilotIsActive(CQAiPilot* pilot);
bool AiPilotKeepsRunning(CQAiPilot* pilot);

class CQAiProgram;
class CQTargetable;
// Builds the default behaviour program of an object; the mission's program
// registry owns it. Null when it cannot be built.
CQAiProgram* AiDefaultProgramCreate(CQTargetable* object);

struct CQAiParams;
class CQVehicle;
// A parameter block with default parameters and no triggers; null when the AI
// cannot make one.
CQAiParams* AiParamsCreate();
void AiParamsDestroy(CQAiParams* params);
void AiParamsCopy(CQAiParams* to, const CQAiParams* from);
void AiParamsClearTriggers(CQAiParams* params);
void AiParamsRunTriggers(CQAiParams* params, CQVehicle* vehicle);

// A free id of the persistent network range (10000-10099); -1 when every one
// is taken, and the caller then builds nothing.
int AiNetworkFreeId();
// The node-network registry's free id in [low, high), the preferred one when
// free; -1 when none is free.
int AiNetworkFreeId(int low, int high, int preferred);
// The first network id of waynets.
int AiWaynetIdBase();
class CQWaynet;
// Builds the nav points of the AI net `name` into the waynet (one per net
// node) under the network id; false when the net cannot be built.
bool AiNetBuildWaynet(CQWaynet* waynet, const char* name, int id);
// The pilot brain's voice name (null without one) and team number.
const char* AiPilotVoiceName(const CQAiPilot* pilot);
int AiPilotTeam(const CQAiPilot* pilot);
// The squad menu of the pocket commander, drawn after the HUD.
void AiSquadMenuDraw(float seconds);

// Mission regions: the last trigger region of the vehicle's controller whose
// name begins with "reg_inside_" (or "reg_outside_"); null without one.
class CQAiNetwork;
using CQAiRegion = CQAiNetwork;
CQAiRegion* AiRegionFindInside(CQVehicle* vehicle);
CQAiRegion* AiRegionFindOutside(CQVehicle* vehicle);
// The region's outline in world x and z: the start of each of its segments
// in loop order; empty without a region.
std::vector<QVec3> AiRegionPoints(CQAiRegion* region);

// ---- the AI pilot: its orders, its think step and its commands ----
#include <cfloat>
#include <cstddef>
#include <vector>

#include "AiParams.h"
#include "AiPath.h"
#include "AiTrack.h"
#include "Vehicle.h"
#include "qmath.h"

class CQAiState;
class CQAiStateDef;
class CQAiProgramRun;
class CQAiRouteSearch;
class CQController;
struct QSound;

// What the behaviour states read of the world and of the vehicle. The
// default answers go through the game's objects; tests install their own.
class CQAiWorld {
 public:
  virtual ~CQAiWorld() = default;
  // The mission clock, seconds.
  virtual float Clock();
  virtual float Gravity();
  // False when the vehicle has no position.
  virtual bool VehiclePosition(CQVehicle* vehicle, QVec3* out);
  virtual void VehicleForward(CQVehicle* vehicle, QVec3* out);
  // The velocity in the vehicle's own frame (x right, y up, z backward).
  virtual void VehicleLocalVelocity(CQVehicle* vehicle, QVec3* out);
  virtual bool VehicleAirborne(CQVehicle* vehicle);
  // The vehicle's scene node name; null without one.
  virtual const char* VehicleNodeName(CQVehicle* vehicle);
  virtual bool VehicleIsLancemate(CQVehicle* vehicle);
  // Trov answers; 0 or nothing for a vehicle that is not a Trov.
  virtual int JumpJetCount(CQVehicle* vehicle);
  virtual void SetJumpJetFuel(CQVehicle* vehicle, float fuel);
  virtual float SpeedOfFraction(CQVehicle* vehicle, float fraction);
  virtual float ScaleByUnitFactor(float value);
  virtual float DivideByUnitFactor(float value);
  virtual void PlaySoundAt(QSound* sound, const QVec3& position);
  // The current pilot's game: false without a current pilot.
  virtual bool HasCurrentPilot();
  virtual int GameType();
  virtual CQVehicle* PlayerVehicle();
  // The ground under a net node: a vertical query starting 10 units above
  // it; false without a loaded world (the point keeps its height).
  virtual bool GroundHeight(const QVec3& point, float* height);
  // What the movement states read: the distance the vehicle needs to stop
  // from a speed, the throttle acceleration rate of a Trov (false for any
  // other vehicle), jump-jet fuel (0..1), the signed speed, the world
  // velocity, and an object's world position, aim point and forward vector.
  virtual float StoppingDistance(CQVehicle* vehicle, float speed);
  virtual bool ThrottleRate(CQVehicle* vehicle, float* rate);
  virtual float JumpJetFuel(CQVehicle* vehicle);
  virtual float VehicleSpeed(CQVehicle* vehicle);
  virtual void VehicleVelocity(CQVehicle* vehicle, QVec3* out);
  virtual bool ObjectPosition(CQTargetable* object, QVec3* out);
  virtual bool ObjectTargetPosition(CQTargetable* object, QVec3* out);
  virtual void ObjectForward(CQTargetable* object, QVec3* out);
  // The Trov's lead point on its current target; false when there is none.
  virtual bool LeadPoint(CQVehicle* vehicle, QVec3* out);
  // Whether from sees to over the mission's world.
  virtual bool LineOfSight(CQTargetable* from, CQTargetable* to);
  // Whether the vehicle is a Trov whose collision response pushed it this frame.
  virtual bool TrovContactMarked(CQVehicle* vehicle);
  // Puts the vehicle at position facing forward (horizontal).
  virtual void PlaceVehicle(CQVehicle* vehicle, const QVec3& position, const QVec3& forward);
  // A Trov's power: shut down (true) or up; whether it is shut down.
  virtual void SetTrovShutdown(CQVehicle* vehicle, bool on);
  virtual bool TrovIsShutDown(CQVehicle* vehicle);
  // The field base's current nav point; false without its waynet or nav point.
  virtual bool FieldBaseNav(QVec3* out);
};
// The world the states read; never null. Null restores the default.
CQAiWorld& AiWorld();
void AiSetWorld(CQAiWorld* world);

// One entry of a pilot's order queue: a program's run object and the running
// state of one of its definitions, each built in place in its own buffer.
// States keep a pointer to their order, so an order never moves while queued.
class CQAiOrder {
 public:
  static constexpr size_t kStateBytes = 80;
  static constexpr size_t kRunBytes = 32;

  // An empty order bound to pilot; Start gives it a program and a state.
  explicit CQAiOrder(CQAiPilot* pilot);
  // Builds the program's run object and the state of start (the program's
  // nearest-start state when start is null); null program: the stand program.
  CQAiOrder(CQAiPilot* pilot, CQAiProgram* program, CQAiStateDef* start);
  virtual ~CQAiOrder();
  CQAiOrder(const CQAiOrder&) = delete;
  CQAiOrder& operator=(const CQAiOrder&) = delete;

  // Creates the run object, then the state. Null program: the stand program;
  // null definition: the nearest-start state.
  void Start(CQAiProgram* program, CQAiStateDef* start);
  // Destroys the state, then the run object, then starts again.
  int Restart(CQAiProgram* program, CQAiStateDef* start);
  // Destroys the current state in place and builds def's state in its
  // buffer. The state that calls this must not touch itself afterwards.
  int SwitchState(CQAiStateDef* def);
  // The run object's tick, then the state's update.
  virtual void Tick(float dt);
  // Whether pending actions may run while this order is on top.
  virtual bool AllowsCallbacks() const { return callbacksAllowed != 0; }
  // Marks the order done; the queue pops it once the tick has returned, so
  // the state that asked is never destroyed under itself.
  virtual void Finish() { finished = true; }
  bool IsFinished() const { return finished; }
  // Binds the owner on the first call; whether pilot is the bound owner.
  bool BindPilot(CQAiPilot* pilot);

  CQAiPilot* Pilot() const { return pilot; }
  CQAiProgram* Program() const { return program; }
  CQAiState* State() const { return state; }
  CQAiProgramRun* Run() const { return run; }
  void* StateBuffer() { return stateBuffer; }
  void* RunBuffer() { return runBuffer; }

  uint8_t callbacksAllowed = 1;
  uint8_t spare = 0;

 private:
  void Destroy();

  alignas(16) unsigned char stateBuffer[kStateBytes];
  alignas(16) unsigned char runBuffer[kRunBytes];
  CQAiPilot* pilot = nullptr;
  CQAiProgram* program = nullptr;
  CQAiState* state = nullptr;
  CQAiProgramRun* run = nullptr;
  bool finished = false;
};

class CQAiOrderQueue;

// A small deferred step a state schedules between ticks; the queue owns it.
class CQAiAction {
 public:
  virtual ~CQAiAction() = default;
  virtual void Run(CQAiOrderQueue&) {}
};

// Pops the top order and switches the order below to def.
class AiPopAndSwitchAction : public CQAiAction {
 public:
  explicit AiPopAndSwitchAction(CQAiStateDef* def) : def(def) {}
  void Run(CQAiOrderQueue& queue) override;

 private:
  CQAiStateDef* def;
};

// The pilot's stack of orders: the last is the active one, the first the base.
// Whenever a pop leaves it empty, one order of the hold program is pushed, so
// every reader finds an order.
class CQAiOrderQueue {
 public:
  explicit CQAiOrderQueue(CQAiPilot* owner) : owner(owner) {}
  ~CQAiOrderQueue();
  CQAiOrderQueue(const CQAiOrderQueue&) = delete;
  CQAiOrderQueue& operator=(const CQAiOrderQueue&) = delete;

  CQAiOrder* TopOrder() const { return orders.empty() ? nullptr : orders.back(); }
  CQAiOrder* BottomOrder() const { return orders.empty() ? nullptr : orders.front(); }
  size_t Count() const { return orders.size(); }
  // The order at place i from the bottom; null outside the queue.
  CQAiOrder* OrderAt(size_t i) const { return i < orders.size() ? orders[i] : nullptr; }
  // Removes the top order; 1 when an order is left (it was told it resumes),
  // 0 when the pop emptied the queue (the hold order then takes over).
  int PopOrder();
  // Pops when the top order runs program; 1 then, else 0 and nothing changes.
  int PopOrderIfProgram(CQAiProgram* program);
  // Appends a fresh order with no program and no state yet.
  CQAiOrder* PushDefaultOrder();
  int PushProgram(CQAiProgram* program);
  int PushProgramAt(CQAiProgram* program, CQAiStateDef* start);
  // A sub-order of the top order's own program in another state.
  int PushState(CQAiStateDef* start);
  // Pops down to order (it too, when two or more remain), resuming after each
  // pop; never pops the last order.
  void PopOrdersTo(CQAiOrder* order);
  // Pops every order when any of them runs program; then 1, else 0.
  int CancelProgram(CQAiProgram* program);
  // Replaces every order by one running program from its chooser state; a
  // null program changes nothing and answers 0.
  int SetProgram(CQAiProgram* program);
  void AddAction(CQAiAction* action);
  void AddActionFirst(CQAiAction* action);
  size_t ActionCount() const { return actions.size(); }
  // The tick loop: one pending action when the top allows it, then a tick;
  // again while the tick asked for a repeat.
  void RunOrders(float dt);
  void SetRepeat(bool flag) { repeat = flag; }
  bool Repeat() const { return repeat; }
  // Pops orders marked finished, top first.
  void PopFinished();
  // Removes every order without refilling (a full reset or the owner's end).
  void Clear();

 private:
  void Suspend();
  void Refill();

  std::vector<CQAiOrder*> orders;
  std::vector<CQAiAction*> actions;
  CQAiPilot* owner;
  bool repeat = false;
};

class CQAttackPlanner;
class CQAiNetwork;
struct RadioSet;

// The brain of an AI-driven vehicle: it is its own parameter block and a
// controller of its vehicle.
class CQAiPilot : public CQAiParams, public virtual CQController {
 public:
  explicit CQAiPilot(CQVehicle* vehicle = nullptr, CQController* controls = nullptr);
  // A mission pilot: the parameters of record, the program of network (the
  // net of record's netId when null; the stand program when there is none)
  // and a radio set when the team rule gives one.
  CQAiPilot(CQAiNetwork* network, const CQAiParams* record, CQVehicle* vehicle = nullptr);
  ~CQAiPilot() override;
  CQAiPilot(const CQAiPilot&) = delete;
  CQAiPilot& operator=(const CQAiPilot&) = delete;

  CQAiPilot* AsAiPilot() override { return this; }
  CQAiPilot* AsAiPilotAgain() override { return this; }
  CQVehicle* Vehicle() const { return vehicle; }
  void SetVehicle(CQVehicle* v) override { vehicle = v; }
  // The control interface the states drive: the given controller, else this
  // pilot's own (which a family of vehicles fills in).
  CQController* Controls();
  void SetControls(CQController* c) { controls = c; }

  // Orders, forwarded to the queue.
  CQAiOrderQueue& Queue() { return queue; }
  CQAiOrder* TopOrder() const { return queue.TopOrder(); }
  CQAiOrder* BottomOrder() const { return queue.BottomOrder(); }
  size_t OrderCount() const { return queue.Count(); }
  CQAiOrder* PushState(CQAiProgram* program, CQAiStateDef* start);
  CQAiOrder* PushProgram(CQAiProgram* program) { return PushState(program, nullptr); }
  // Pushes program at start (the program's element 0 when start is null).
  CQAiOrder* PushProgramAt(CQAiProgram* program, CQAiStateDef* start);
  void PopOrder() { queue.PopOrder(); }
  void PopOrdersTo(CQAiOrder* order) { queue.PopOrdersTo(order); }
  void SetRepeat(bool flag) { queue.SetRepeat(flag); }
  void ClearOrders() { queue.Clear(); }
  // Removes every order and pushes one that starts program at its chooser state.
  bool SetProgram(CQAiProgram* program) override;
  int CancelProgram(CQAiProgram* program) { return queue.CancelProgram(program); }
  // Ticks the top order and pops the orders that finished; answers 1.
  int Update(float dt) override;

  // Starts a route to target inside program; false when none is found.
  bool GoToState(CQAiProgram* program, CQAiStateDef* target);
  CQAiRouteSearch*& Route() { return route; }
  void ReleaseRoute();

  void SetAdvanced(int32_t value) { advanced = value; }
  int32_t Advanced() const { return advanced; }

  // ---- the think step ----
  // Whether the vehicle runs its own full update this frame.
  bool Think(float dt);
  // The vehicle-side smoothing or aiming of the controls; nothing here.
  virtual int UpdateControls(float) { return 1; }
  // Hands the attacker to the attack planner; 0 here.
  virtual int ReactToAttacker(CQTargetable*) { return 0; }
  bool IsActivated();
  bool CanTakeCommand();
  bool CanInterrupt();
  bool SteeringChecksAllowed();
  bool MayEngage(CQVehicle* vehicle, CQAiProgramRun* run, CQAiState* state);
  int ShouldLeave(CQVehicle* vehicle);
  // Pushes the face-threat state of scanKind.
  void StartScan();
  void ClearAttackMark() { scanMarker = 0; }
  // What the "canleave" and retreat valves do: the switch, and no return of
  // it by time.
  void SetMayLeaveNet(int32_t value) {
    block.mayLeaveNet = value;
    autoLeaveTime = FLT_MAX;
  }
  void EvaluateTriggers(CQAiContactCache* cache = nullptr);
  void HoldPosition();

  // ---- the controller side ----
  void OnHit(int detail1, int detail2, float damage, CQTargetable* attacker) override;
  void ForgetObject(CQTargetable* object) override;
  // A friend this vehicle hit: the planner holds fire and keeps it in mind.
  void OnFriendlyFire(CQVehicle* victim) override;
  bool OnObjectRemoved(CQTargetable* object) override;
  void SetParameters(const CQAiParams* parameters) override;
  const CQAiParams* GetParameters() const override { return this; }
  CQAiParams* GetParameters() override { return this; }
  void RunTriggers() override { EvaluateTriggers(); }
  void OnVehicleDestroyed() override;
  void OnKill(CQTargetable* victim) override;
  void ClearTriggers() override { CQAiParams::ClearTriggers(); }

  // ---- commands (0 when refused) ----
  virtual int RunTargetProgram(CQTargetRef* contact);
  virtual int CancelCommands();
  virtual int StopCommand(CQTargetRef* contact);
  virtual int EngageUnlessAlly(CQTargetRef* contact);
  virtual int EngageIfEnemy(CQTargetRef* contact);
  virtual int RunIfAlly(CQTargetRef* contact);
  virtual int NullOrder(CQTargetRef*) { return 0; }
  virtual int DeployFieldBase();

  // The pocket commander's entry points: the command, then the reply.
  void CommandFollow(CQTargetRef* contact);
  void CommandFollowAgain(CQTargetRef* contact);
  void CommandStop(CQTargetRef* contact);
  void CommandEngageUnlessAlly(CQTargetRef* contact);
  void CommandRunIfAlly(CQTargetRef* contact);
  void CommandRunTargetProgram(CQTargetRef* contact);
  void CommandNull(CQTargetRef* contact);
  void CommandDeployFieldBase(CQTargetRef* contact);
  void CommandCancel(CQTargetRef* contact);
  void CommandEngageEnemy(CQTargetRef* contact);
  void CommandRunIfAllyAgain(CQTargetRef* contact);

  // Plays a radio line ("confirm_order", ...) through the radio set; silent
  // without one.
  virtual void Say(const char* line);

  CQAttackPlanner* Planner() const { return planner; }

  // ---- what the movement states keep in the pilot ----
  // A via request: the program is run from the via state at the next think.
  void PostViaRequest(CQAiProgram* program, CQAiStateDef* via);
  // A reference to an object that the pilot clears when the object is
  // forgotten (it leaves the world); the holder releases it before it goes.
  void HoldReference(CQTargetable** slot);
  void ReleaseReference(CQTargetable** slot);
  void ClearFaceThreatFlag() { faceThreatFound = 0; }

  CQAiTrack track{this};
  int32_t faceThreatCount = 0;
  uint8_t faceThreatFound = 0;
  // The path the movement states steer along.
  CQAiPath path;

  float cruiseSpeed = 1.0f;
  QVec3 lastStart{0.0f, 0.0f, 0.0f};
  // Combat switches the scan and can-leave states set.
  uint8_t scanAim = 0;
  uint8_t scanHit = 0;
  uint8_t scanTime = 0;
  uint8_t canLeave = 0;
  float canLeaveReenableTime = 0.0f;

  float autoLeaveTime = FLT_MAX;
  const QVec3* homePoint = nullptr;
  float leaveDeadline = FLT_MAX;
  float speedFactor = 1.0f;
  int32_t busy = 0;
  float nextScanTime = FLT_MAX;
  uint8_t scanMarker = 0;
  float nextAimScanTime = 0.0f;
  float nextHitScanTime = 0.0f;
  float secondLeaveHealth = 0.0f;
  uint8_t awakeWhileShutDown = 0;
  RadioSet* radio = nullptr;
  // The marker the pocket commander's orders at a ground point aim at; owned.
  CQCmdTarget* commandMarker = nullptr;

 private:
  // Runs command and answers with reply on 1, "disregard_order" on 0.
  void Answer(int result, const char* reply);
  bool TargetIsOther(CQTargetRef* contact);
  void RestAndSmooth(float dt);

  CQController* controls;
  CQAiOrderQueue queue{this};
  CQAttackPlanner* planner = nullptr;
  CQAiRouteSearch* route = nullptr;
  int32_t advanced = 0;
  std::vector<CQTargetable**> heldReferences;
};

// The pilot's track follower starts a track from one point to another at a
// speed (the movement states build the follower).
void AiPilotTrackBegin(CQAiPilot* pilot, const QVec3& from, const QVec3& to, float speed);
// AI thinking runs from the mission's first shown frame until its unload.
void AiThinkEnable();
void AiThinkDisable();
// The pilot's auto-leave time (the net-leaving switches set it).
void AiPilotSetAutoLeaveTime(CQAiPilot* pilot, float seconds);
// After a teleport: hands the position of the state element that the pilot's
// newest order runs to its controller's position operation.
void AiPilotResumeNewestOrder(CQAiPilot* pilot);
bool AiThinkEnabled();
// The count of AI vehicles that thought this frame.
int AiActiveVehicleCount();
void AiActiveVehicleCountReset();
void AiActiveVehicleCountAdd();
// A new AI vehicle controller of the net number; null while none can be made.
class CQBasicVehicleController;
CQBasicVehicleController* AiVehicleControllerCreate(int net);
// A destroyed vehicle's path-following state is tidied (its net and path
// node let go); nothing for a controller that follows no path.
void AiVehiclePathTidy(CQBasicVehicleController* controller);
// A path net about to go: every AI vehicle on it goes inactive and forgets it.
class CQAiPathNet;
void AiVehiclesLetGoOfNet(CQAiPathNet* net);
// Element index of the net named name in the pilot's current program (the
// field bases' station nets); null when the program has no such net or the
// net has no element there.
CQAiStateDef* AiPilotProgramNetElement(CQAiPilot* pilot, const char* name, int index);
