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
struct CQAiRegion;
const CQAiRegion* AiRegionFindInside(CQVehicle* vehicle);
const CQAiRegion* AiRegionFindOutside(CQVehicle* vehicle);
// The region's outline in world x and z; empty without a region.
std::vector<QVec3> AiRegionPoints(const CQAiRegion* region);

// ---- the least AI pilot the behaviour states run on ----
// The order stack, the switches the node states set and the pieces a route
// search keeps. Targeting, commands, triggers and the vehicle reader belong
// to the AI pilot proper and join this class when it is built.
#include <cstddef>
#include <vector>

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
};
// The world the states read; never null. Null restores the default.
CQAiWorld& AiWorld();
void AiSetWorld(CQAiWorld* world);

// One entry of a pilot's order stack: a program's run object and the running
// state of one of its definitions, each built in place in its own buffer.
class CQAiOrder {
 public:
  static constexpr size_t kStateBytes = 80;
  static constexpr size_t kRunBytes = 32;

  // Builds the program's run object and the state of start (the program's
  // nearest-start state when start is null); null program: the stand program.
  CQAiOrder(CQAiPilot* pilot, CQAiProgram* program, CQAiStateDef* start);
  ~CQAiOrder();
  CQAiOrder(const CQAiOrder&) = delete;
  CQAiOrder& operator=(const CQAiOrder&) = delete;

  // Destroys the current state in place and builds def's state in its
  // buffer. The state that calls this must not touch itself afterwards.
  void SwitchState(CQAiStateDef* def);
  // The run object's tick, then the state's update.
  void Tick(float dt);
  // Marks the order done; the pilot pops it after the tick.
  void Finish() { finished = true; }
  bool IsFinished() const { return finished; }

  CQAiPilot* Pilot() const { return pilot; }
  CQAiProgram* Program() const { return program; }
  CQAiState* State() const { return state; }
  CQAiProgramRun* Run() const { return run; }
  void* StateBuffer() { return stateBuffer; }
  void* RunBuffer() { return runBuffer; }

 private:
  alignas(16) unsigned char stateBuffer[kStateBytes];
  alignas(16) unsigned char runBuffer[kRunBytes];
  CQAiPilot* pilot;
  CQAiProgram* program;
  CQAiState* state = nullptr;
  CQAiProgramRun* run = nullptr;
  bool finished = false;
};

class CQAiPilot {
 public:
  explicit CQAiPilot(CQVehicle* vehicle = nullptr, CQController* controls = nullptr);
  virtual ~CQAiPilot();
  CQAiPilot(const CQAiPilot&) = delete;
  CQAiPilot& operator=(const CQAiPilot&) = delete;

  CQVehicle* Vehicle() const { return vehicle; }
  void SetVehicle(CQVehicle* v) { vehicle = v; }
  // The control interface the states drive; a do-nothing one without a controller.
  CQController* Controls();
  void SetControls(CQController* c) { controls = c; }

  // Orders. The top order is the last one.
  CQAiOrder* TopOrder() const { return orders.empty() ? nullptr : orders.back(); }
  size_t OrderCount() const { return orders.size(); }
  CQAiOrder* PushState(CQAiProgram* program, CQAiStateDef* start);
  CQAiOrder* PushProgram(CQAiProgram* program) { return PushState(program, nullptr); }
  // Pushes program at start (the program's element 0 when start is null).
  CQAiOrder* PushProgramAt(CQAiProgram* program, CQAiStateDef* start);
  void PopOrder();
  void ClearOrders();
  // Removes every order and pushes one that starts program at its chooser state.
  bool SetProgram(CQAiProgram* program);
  // Ticks the top order and pops it when it finished; the order below then resumes.
  void Update(float dt);

  // Starts a route to target inside program; false when none is found.
  bool GoToState(CQAiProgram* program, CQAiStateDef* target);
  CQAiRouteSearch*& Route() { return route; }
  void ReleaseRoute();

  void SetAdvanced(int32_t value) { advanced = value; }
  int32_t Advanced() const { return advanced; }

  float cruiseSpeed = 1.0f;
  QVec3 lastStart{0.0f, 0.0f, 0.0f};
  // Combat switches the scan and can-leave states set.
  uint8_t scanAim = 0;
  uint8_t scanHit = 0;
  uint8_t scanTime = 0;
  uint8_t canLeave = 0;
  float canLeaveReenableTime = 0.0f;

 private:
  CQVehicle* vehicle;
  CQController* controls;
  std::vector<CQAiOrder*> orders;
  CQAiRouteSearch* route = nullptr;
  int32_t advanced = 0;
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
