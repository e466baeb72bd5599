// Mobile field bases: up to three ground vehicles that repair and re-arm the
// player's Trov at a repair station, driven by one global commander that runs
// the call, the wait, the deploy, the repair and the retract as a queue of
// states, and the same service at fixed repair bays where an animation plays.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "BasicVehicle.h"
#include "qmath.h"

struct QSound;
struct QAnimDef;
class CQWaynet;
class CQNavPoint;
class CQValve;
class CQInventory;
class CQSIScript;
class CQMfbCommander;
class CQMobileFieldBase;

constexpr float kMfbStationRadius2 = 42.25f;
constexpr float kMfbTooClose2 = 5000.0f;
constexpr float kMfbDeployRadius = 15.4f;
constexpr float kMfbApproachRadius = 45.4f;
constexpr float kMfbArmSpeed = 0.2f;
constexpr float kMfbMoverThrottle = 0.25f;
constexpr float kMfbArrival = 0.2f;
constexpr float kMfbRepairTime = 12.0f;
constexpr int kMfbCueDelayFrames = 5;
constexpr float kMfbCueHold = 5.0f;
constexpr float kMfbTooCloseRepeat = 5.0f;
constexpr float kMfbBaseRadius = 16.0f;
constexpr int kMfbMaxBases = 3;
constexpr int kMfbArmNodes = 7;

// The commander's cue sounds, in the order they are found.
enum QMfbCue {
  kMfbCueFriendlyFire,
  kMfbCueUnderAttack,
  kMfbCueLostVehicle,
  kMfbCueOccupied,
  kMfbCuePosWait,
  kMfbCuePosCancel,
  kMfbCueContact,
  kMfbCueWaiting,
  kMfbCueDeploy,
  kMfbCueAbort,
  kMfbCueComplete,
  kMfbCueCount
};
const char* MfbCueName(int cue);

// What the field bases reach of the game around them; tests replace it.
class CQMfbHost {
 public:
  virtual ~CQMfbHost() = default;
  virtual float MissionTime();
  virtual int32_t PresentedFrames();
  virtual int GameType();
  // The campaign's field-base count; -1 outside a campaign.
  virtual int CampaignBaseCount();
  virtual void SetCampaignBaseCount(int count);
  // The campaign's salvage inventory and its lost items; null outside one.
  virtual CQInventory* CampaignStock();
  virtual CQInventory* CampaignLost();
  virtual float PlayerSideDamageFactor();
  virtual CQWaynet* Stations();
  virtual void ReleaseStations();
  virtual QSound* FindCue(const char* name);
  virtual void PlayCue(QSound* sound, int cue);
  virtual void Print(const char* text);
  virtual CQVehicle* PlayerVehicle();
  virtual CQVehicle* FollowedVehicle();
  virtual int CurrentCamera();
  virtual void SelectCamera(int index);
  virtual void SelectPreviousCamera();
  virtual bool IsShutDown(CQVehicle* vehicle);
  virtual bool IsRemote(CQVehicle* vehicle);
  virtual bool Position(CQTargetable* object, QVec3* out);
  virtual void PlaceAt(CQVehicle* vehicle, const QVec3& position);
  virtual void Repair(CQVehicle* vehicle);
  // Holds the Trov powered down (the heat shutdown in force) or lets it go.
  virtual void HoldShutdown(CQVehicle* vehicle, bool on);
  virtual void PowerUp(CQVehicle* vehicle);
  // The nearest Trov among the vehicle's contacts within the squared
  // distance; null when none.
  virtual CQTargetable* NearbyTrov(CQVehicle* vehicle, float distance2);
  // Starts the bay animation of the station; false when it has none.
  virtual bool StartBayAnimation(const char* station, bool notifyDone);
  virtual void SendMfbCommand(int stationIndex);
  // Sends the base's AI pilot to element i of the net named like the station.
  virtual void SendBaseToStation(CQMobileFieldBase* base, int i, const char* station);
};
CQMfbHost& MfbHost();
// Null restores the game's own.
void MfbSetHost(CQMfbHost* host);

// One step of a state queue; the commander's states and the movers share it.
class CQMfbState {
 public:
  virtual ~CQMfbState() = default;
  virtual void Enter() {}
  virtual bool Update(float) { return false; }
  virtual void Advance(float) {}
  virtual void Exit() {}
  virtual CQVehicle* Notify(CQVehicle* vehicle) { return vehicle; }
  virtual void Abort() {}
  virtual bool IsDone() { return done != 0; }
  uint8_t done = 0;
};

// A list of states of which the front one runs.
struct CQMfbQueue {
  std::list<CQMfbState*> states;
  uint8_t enterPending = 0;
  void Run(float dt);
  CQMfbState* Front() const { return states.empty() ? nullptr : states.front(); }
  void Remove(CQMfbState* state);
};

class CQMfbMover : public CQMfbState {
 public:
  CQMfbMover(CQMobileFieldBase* base, bool deploy);
  void Enter() override;
  bool Update(float dt) override;
  void Advance(float dt) override;
  void Abort() override;
  bool IsDone() override;
  bool Arrived(float x) const { return deploy ? x > -kMfbArrival : x < kMfbArrival; }

  CQMobileFieldBase* base;
  uint8_t deploy;
  uint8_t arrived = 0;
  float sign;
  float remaining = 0.0f;
};

class CQMobileFieldBase : public CQBasicVehicle {
 public:
  CQMobileFieldBase(CQBasicVehicleController* controller, gwNode* node);
  ~CQMobileFieldBase() override;

  void Update(float dt) override;
  void Destroy() override;
  void ReadTypeData(QRdrNode* typeEntry, QRdrNode* setup) override;
  int ApplyDamage(QWepType* weapon, gwDIHit* hit, float damage) override;
  const CQMobileFieldBase* AsMobileFieldBase() const override { return this; }
  CQMobileFieldBase* AsMobileFieldBase() override { return this; }

  // Switched off: inactive, silent, hidden.
  void SwitchOff();
  // Moves the arms one step toward their target; true when they moved.
  bool StepArms(float dt);
  void StartEffect();
  void StopEffect();
  float DistanceTo(const QVec3& point);

  CQMfbQueue moveQueue;
  gwNode* armNodes[kMfbArmNodes] = {};
  CQSIScript* armsScript = nullptr;
  float armPosition = 0.0f;  // 0 folded, 1 unfolded
  float armTarget = 0.0f;
  QAnimDef* effect = nullptr;
  const QVec3* deployPoint = nullptr;
  const QVec3* approachPoint = nullptr;
  QVec3 stationPosition{0, 0, 0};
};

// The global commander's state machine.
class CQMfbCommander {
 public:
  CQMfbCommander();
  ~CQMfbCommander();
  CQMfbCommander(const CQMfbCommander&) = delete;
  CQMfbCommander& operator=(const CQMfbCommander&) = delete;

  void Reset();
  void Update(float dt);
  bool RegisterBase(CQMobileFieldBase* base);
  // A base that goes away is forgotten by the registry.
  void ForgetBase(CQMobileFieldBase* base);
  int CountActive() const;
  int CountAvailable() const;
  CQVehicle* Notify(CQVehicle* vehicle);
  void AbortCurrent();
  bool OfferVehicle(CQVehicle* vehicle);
  bool CanServe(CQVehicle* vehicle, CQNavPoint* station);
  bool Serve(CQVehicle* vehicle, CQNavPoint* station);
  // The bay animation finished.
  int BayDone(int status);
  // 1 while the commander waits for a call.
  int Mode() const { return contact; }

  // Plays the cue when the hold time has passed.
  void PlayCue(int cue);
  void PlayCueNow(int cue);
  // Removes states from the front until target leads; the old front exits
  // and target enters.
  void UnwindTo(CQMfbState* target);
  void Append(CQMfbState* state);
  void ComputePoints(const QVec3& at);
  void SetValve(CQValve* valve, int value);
  // Creates and queues one mover per registered base.
  void StartMovers(bool deploy);
  void EndMovers();
  bool MoversDone() const;
  CQMfbState* Front() const { return queue.Front(); }
  int FrontIndex() const;  // 1..8 for S1..S8, 0 with none

  CQMfbQueue queue;
  int32_t baseCount = 0;
  CQMobileFieldBase* bases[kMfbMaxBases] = {};
  CQValve* baseValves[kMfbMaxBases] = {};
  QVec3 deployPoints[kMfbMaxBases] = {};
  QVec3 approachPoints[kMfbMaxBases] = {};
  CQVehicle* vehicle = nullptr;
  int32_t busy = 0;
  CQNavPoint* station = nullptr;
  int32_t savedCamera = -1;
  CQValve* deployValve = nullptr;
  CQValve* stationValve = nullptr;
  QSound* cues[kMfbCueCount] = {};
  uint8_t contact = 0;
  uint8_t bayRunning = 0;
  float tooCloseTime = -1.0e30f;
  std::vector<std::unique_ptr<CQMfbMover>> movers;
  std::unique_ptr<CQMfbState> states[8];
};

CQMfbCommander& MfbCommander();
// The service's globals, read by the AI pilots.
extern float gMfbNextCueTime;
extern uint8_t gMfbCalled;
extern uint8_t gMfbPlayerWaiting;

// The base's mission vehicle on a copy of the "mobilehq" model named name.
CQBasicVehicle* CreateMobileFieldBase(CQController* controller, const char* name);
// A field-base order from another player: serve that vehicle at that station.
void MfbServeRemote(CQVehicle* vehicle, int stationIndex);
// The bay animation's completion.
int MfbBayDone(int status);

// A campaign's loss of a field base: keep factor by the count left.
float MfbKeepFactor(int count);
// One inventory entry as the loss sees it.
struct QMfbStockEntry {
  int kind = 0;  // 0 chassis, 2 ammunition, others equipment
  int units = 0;
  bool inUse = false;
  float unitTons = 0.0f;
};
struct QMfbLoss {
  std::vector<int> chassisLost;  // indices of lost chassis entries
  std::vector<std::pair<int, int>> itemsLost;  // entry index, units lost
  float tonsLost = 0.0f;
};
// The chassis and equipment lost from the entries with count n (before the
// loss), drawing on the engine's random generator.
QMfbLoss MfbCampaignLoss(const std::vector<QMfbStockEntry>& chassis, const std::vector<QMfbStockEntry>& items,
                         int n);
