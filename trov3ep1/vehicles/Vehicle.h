// The bases of everything that drives and of every brain: CQVehicle,
// CQController with its threat memory of recent attackers.
#pragma once

#include <cstdint>
#include <vector>

#include "Targetable.h"

class CQController;
class CQTrovController;
class CQAiPilot;
class CQBasicVehicleController;
class CQWeaponGroups;
struct CQInOutRoute;
struct CQAiParams;
class CQCamera;

class CQVehicle : public CQTargetable {
 public:
  CQVehicle();
  ~CQVehicle() override;

  const CQVehicle* AsVehicle() const override { return this; }
  CQVehicle* AsVehicle() override { return this; }
  // Box intersection is on for the frame's queries while the vehicle is active.
  void PreUpdate(int32_t value) override;
  void PostUpdate(int32_t value) override;
  const char* GetDisplayName() override;
  void OnTargetingReset() override;
  bool IsActive() override;
  bool KeepUpdating() override;
  void ForgetObject(CQTargetable* object) override;

  virtual void SetPlacement(const QVec3* position, float heading);
  virtual void DrawHud(int argument);
  virtual void UpdateHud(int argument);
  virtual bool IsTrovKind();
  virtual CQBasicVehicle* AsBasicVehicle() { return nullptr; }
  virtual const CQMobileFieldBase* AsMobileFieldBase() const { return nullptr; }
  virtual CQMobileFieldBase* AsMobileFieldBase() { return nullptr; }
  virtual const QVec3* GetReticulePoint(QVec3* out);
  virtual void HandleCommand(int command);
  virtual void SetCameraFocus();
  virtual void ClearCameraFocus();
  virtual void TakeCamera() = 0;
  virtual CQCamera* GetCamera(int index) = 0;
  virtual CQCamera* GetDefaultCamera() = 0;
  virtual float GetSpeed() = 0;
  virtual float ThrottleToSpeed(float throttle) = 0;
  virtual float SpeedToThrottle(float speed) = 0;
  virtual float TimeToReachSpeed(float speed) = 0;
  virtual float TimeToReachCurrentSpeed() = 0;
  virtual float TimeToReachThrottle(float throttle) = 0;
  virtual float ThrottleReachableIn(float time) = 0;
  virtual float TurnRadius(float speed, float turn) = 0;
  virtual float CurrentTurnRadius() = 0;
  virtual float TurnRadiusAtThrottle(float throttle, float turn) = 0;
  virtual float ThrottleForTurnRadius(float radius, float turn) = 0;
  virtual CQController* GetController();
  virtual bool IsJumping() = 0;
  virtual float GetJumpJetFuel();
  virtual void RefreshTargetNode();
  virtual bool TestAimLimit(float angle) = 0;
  virtual void SetAimTarget(const QVec3* point);
  virtual bool AimAt(const QVec3* point, QVec3* out, int flag);
  virtual bool AimWeaponsAt(const QVec3* point, int flag);
  virtual void CheckKillZone();

  CQWeaponGroups* weaponGroups = nullptr;
  CQInOutRoute* pushRecord = nullptr;
  uint32_t savedBoxIntersect = 0;

 private:
  CQAiPilot* Pilot();
};

// The observer vehicle of the loaded database; null when there is none.
CQTargetable* ObserverVehicle();
// The database load makes the observer; its unload deletes it.
void ObserverCreate();
void ObserverDestroy();
// Frees an entry/exit route record.
void InOutRouteFree(CQInOutRoute* route);

struct CQThreatEntry {
  float damage;
  float lastHit;
  float firstHit;
  CQTargetable* attacker;
};

// Recent attackers with decayed damage; decayed lazily when a hit arrives or
// a query runs.
class CQThreatMemory {
 public:
  CQThreatMemory();
  void Init(float rate, float window);
  bool Decay(CQTargetable* attacker, float amount);
  void Add(int detail1, int detail2, float amount, CQTargetable* attacker);
  bool HitWithin(float seconds);
  CQTargetable* GetLatestAttacker();
  CQTargetable* GetStrongestAttacker();
  CQThreatEntry* Find(CQTargetable* attacker, bool decayFirst);

  // The clock the memory reads; the frame clock's game time unless a test sets one.
  static void SetClock(float (*now)());

  std::vector<CQThreatEntry> entries;
  float decayRate = 0.3f;
  float mergeWindow = 5.0f;
  float lastDecay = 0.0f;
};

// e^(-x) for x >= 0 through the float's bit pattern.
float FastDecayFactor(float x);

// Every concrete controller derives from this virtually.
class CQController {
 public:
  explicit CQController(CQVehicle* vehicle = nullptr);
  virtual ~CQController();
  CQController(const CQController&) = delete;
  CQController& operator=(const CQController&) = delete;

  virtual bool SetProgram(CQAiProgram* program);
  virtual void SetVehicle(CQVehicle* v);
  virtual int Update(float dt);
  virtual void SetTrigger(bool pressed);
  virtual void Reset();
  virtual bool IsReversed();
  virtual float GetThrottle();
  virtual void SetThrottle(float value);
  virtual float GetTurn();
  virtual void SetTurn(float value);
  virtual float GetThrottleTarget();
  virtual float GetTurnTarget();
  virtual void SetJump(float value);
  virtual float GetJump();
  virtual void SetJetForward(float value);
  virtual float GetJetForward();
  virtual void SetJetSideways(float value);
  virtual float GetJetSideways();
  virtual void SetJumpNow(float value);
  virtual void StopAll();
  virtual CQTrovController* AsTrovController();
  virtual CQAiPilot* AsAiPilot();
  virtual const CQBasicVehicleController* AsBasicVehicleController() const;
  virtual CQBasicVehicleController* AsBasicVehicleController();
  virtual void ForgetObject(CQTargetable* object);
  virtual bool DropProgram(CQAiProgram* program);
  virtual bool PushOrder(void* order);
  virtual bool PushOrderFirst(void* order);
  virtual bool IsBrainRunning();
  virtual bool Predicate();
  virtual bool OnObjectRemoved(CQTargetable* object);
  virtual void SetParameters(const CQAiParams* parameters);
  virtual const CQAiParams* GetParameters() const;
  virtual CQAiParams* GetParameters();
  virtual void OnHit(int detail1, int detail2, float damage, CQTargetable* attacker);
  virtual void OnFriendlyFire(CQVehicle* victim);
  virtual float GetAmmoFraction(CQVehicle* v);
  virtual bool WasHitRecently();
  virtual void RunTriggers();
  virtual void OnVehicleDestroyed();
  virtual void ReservedHook();
  virtual void ClearInputs();
  virtual void OnKill(CQTargetable* victim);
  // Every command the vehicle was given reaches its controller last.
  virtual void OnCommand(int) {}

  CQThreatMemory threats;
  CQVehicle* vehicle = nullptr;
};

// Whether the vehicle keeps itself out of the mission's objectives (the
// instant-action "destroy every enemy" list).
bool VehicleExcludedFromObjectives(CQVehicle* vehicle);

// The mobile field-base commander, as the field-base waynet's command uses it.
int MfbCommanderCountAvailable();
// 1 when ready to choose a deployment place.
int MfbCommanderMode();
void MfbCommanderDeploy(CQVehicle* toward);
void MfbCommanderNextStep();
bool MfbCommanderAccepts(CQVehicle* vehicle);
// The commander's spoken cues: 0 choosing a place, 1 none available.
void MfbCommanderPlayCue(int cue);
// The mission load's reset of the commander and its per-frame step.
void MfbCommanderReset();
void MfbCommanderUpdate(float dt);
// What the battle counters read of a vehicle: the chassis of its type (-1
// without one) and the kills it scored in the battle (null when it keeps none).
int VehicleChassisId(CQVehicle* vehicle);
int32_t* VehicleKillCount(CQVehicle* vehicle);
// The vehicle (the mission's observer, say) takes the camera.
void VehicleTakeCamera(CQTargetable* vehicle);
// The count of vehicle updates since the frame-rate line last read it, and
// the number of entries of the active-vehicle list.
int VehicleUpdateCounter();
int VehicleActiveCount();
// ---- the weapon slots of a basic vehicle's brain, as its weapon set-up fills them ----
struct QWepType;
struct QWepLauncher;
constexpr int kBrainWeaponSlots = 10;
constexpr uint32_t kBrainSlotFlag = 0x1;  // the entry's own flag, read by path following
constexpr uint32_t kBrainSlotPaired = 0x2;
constexpr uint32_t kBrainSlotArmed = 0x4;

struct CQBrainWeaponSlot {
  QWepType* type;
  int32_t slot;
  gwNode* node;  // the left node of a pair
  gwNode* rightNode;
  int32_t word0;
  uint32_t flags;
  float ammo;
  int32_t word1;
  int32_t word2;
  float nextFireTime;
  float interval, minRange, maxRange;
  QWepLauncher* launcher;
};

struct CQBrainWeapons {
  CQBrainWeaponSlot slots[kBrainWeaponSlots];
  CQBrainWeaponSlot* current;
  int32_t launcherMode;  // 1: launchers fire eight barrels
  int32_t modelFlag;  // set by the model set-up, cleared by the weapon list
  gwNode* gunNode;  // null when the model has none
  QVec3 muzzlePosition;
  QVec3 muzzleDirection;
};

// The brain's weapon record; null when the brain has none.
CQBrainWeapons* BasicBrainWeapons(CQBasicVehicleController* brain);
// The mission frame's vehicle passes: collisions before the mission update,
// and every vehicle's per-frame step right after it.
void RunCollisionPass();
void VehicleFrame(float seconds);
// ---- the basic ground vehicle, as the contact pass and the mission population use it ----
// (null or not such a vehicle: nothing is done, neutral answers)
struct QRdrNode;
// Plays the vehicle's engine sound at its position (the nearest basic
// vehicle around the followed one).
void BasicVehiclePlayEngineSound(CQBasicVehicle* vehicle);
// A basic vehicle named name on the scene node of that name, else on a clone
// of the type's node, driven by controller when it is a basic vehicle's
// controller (null: its own). Null when neither node exists.
CQBasicVehicle* CreateBasicVehicleDriven(CQController* controller, const char* typeName, const char* name);
// The vehicle behind a basic vehicle pointer.
CQVehicle* BasicVehicleAsVehicle(CQBasicVehicle* vehicle);
// The set-up operation: the type's "common_mode" entry (sounds, motion
// animation), the name and the AI net id.
void BasicVehicleSetCommon(CQBasicVehicle* vehicle, QRdrNode* common, const char* name, int32_t netId);
// Reads the vehicle's dynamics from its type entry; the count of collision
// points goes to collisionPoints when given. False (reported) when the type
// can neither stand nor collide: the vehicle is then not to be kept.
bool BasicVehicleReadDynamics(CQBasicVehicle* vehicle, QRdrNode* dynamics, const char* name, const char* typeName,
                              int32_t* collisionPoints);
// Places the support points and finds the ground zone under the vehicle.
void BasicVehiclePlaceOnGround(CQBasicVehicle* vehicle);
// Installs the vehicles' weapon-hit callback on the vehicle's node tree.
void BasicVehicleInstallHitCallback(CQBasicVehicle* vehicle);
// The mobile field base of that name, driven by controller (null: its own).
CQBasicVehicle* CreateMobileFieldBase(CQController* controller, const char* name);
// Another player's vehicle entered the field-base station of that index (of
// the station network; anything else is ignored): its station animation plays.
void MfbPlayStationFor(CQVehicle* vehicle, int station);
// The per-frame step of the ground vehicles, as the vehicle-dynamics node's
// action.
void VehicleDynamicsAction(gwNode* node);
// A Trov ran into the vehicle at velocity with a strength: true when the
// vehicle's dynamics took the impact (the Trov's collision pass then ends).
bool BasicVehicleTakeImpact(CQBasicVehicle* vehicle, const QVec3& velocity, float strength);
// How much a Trov's shove moves the vehicle's body, per ton.
float BasicVehiclePushFactor(CQBasicVehicle* vehicle);
