// The Trov: the walking combat vehicle built from a chassis's type data, a
// configuration and a controller, with its body parts, skis and weapons;
// and what other areas ask of a Trov.
#pragma once

#include <cstdint>
#include <vector>

#include "TrovCollision.h"
#include "TrovHeat.h"
#include "Vehicle.h"
#include "qmath.h"

class CQTrovData;
class CQTrovConfig;
class CQInventory;
class CQTrovSkis;
class CQTrovSkin;
class CQTrovPart;
struct CQHitRecord;
struct CQHitWeapon;
class CQTrovTorsoPart;
class CQTrovHipPart;
class CQTrovHeadPart;
class CQTrovArmPart;
class CQTrovLegPart;
class CQTrovCalfPart;
class CQTrovFootPart;
class CQTrovBodyMotion;
class CQTrovOneShotMotion;
struct QSndVoice;
struct QIdSet;
struct QWepType;
struct gwDIHit;
class CQWeapon;
class CQEntityNode;

// Detail flag bits of a Trov.
constexpr int32_t kTrovDetailSounds = 1;
constexpr int32_t kTrovDetailFeet = 2;
constexpr int32_t kTrovDetailPivot = 4;
constexpr int32_t kTrovDetailEffects = 8;
constexpr int32_t kTrovDetailGait = 16;
constexpr int32_t kTrovDetailSway = 32;

struct CQHeatSinks {
  int32_t kind = 0;
  int32_t count = 10;
  uint8_t isDouble = 0;
  float GetDissipationFactor() const;
  bool RemoveSinks(int n);
};

// Class-level tuning shared by every Trov.
struct CQTrovClassTuning {
  float rammingScale = 0.0062f;
  float legDamageScale = 0.5f;
  float legLossThreshold = 0.4f;
  float nearSq = 75.0f * 75.0f, middleSq = 250.0f * 250.0f, farSq = 800.0f * 800.0f;
  int lightBudget = 0;
  bool lowDetail = false;
};
constexpr float kTrovLift = 38.0f;

// The cockpit cues: one table of sounds found by name at mission start,
// each slot remembering the voice it last played.
constexpr int kTrovCueCount = 30;
extern const char* const kTrovCueNames[kTrovCueCount];
void TrovCuePlay(int index, float volume);
void TrovCueStop(int index, bool restart);
QSndVoice* TrovCueGet(int index);

// How a Trov dies on its torso's destruction without being blown up:
// airborne or backing fast falls forward (effect 2, motion 1), running
// forward fast falls back (effect 3, motion 2), otherwise it collapses
// (effect 0) to the left and the right in turn (motions 7 and 8).
int TrovDeathChoice(bool airborne, float forwardSpeed, int* motion);

// The point to aim at so that a projectile of speed s from own meets a
// target at P: false when the target outruns the projectile. An instant
// weapon (s = 3.4028235e38) aims at P itself.
bool TrovLeadPoint(const QVec3& P, const QVec3& own, const QVec3& targetVelocity, const QVec3& ownVelocity, float s,
                   QVec3* out);

// Equipment types the frame reads.
constexpr int kTrovEquipMasc = 12;
constexpr int kTrovEquipAntiMissile = 0;
constexpr int kTrovEquipEcm = 8;
// The type sounds of the lock warning and the ejection.
constexpr int kTrovSoundLockWarning = 9;
constexpr int kTrovSoundEject = 10;
// The object detail setting at which only the player is seen to eject.
constexpr int kTrovLowObjectDetail = 2;

// One row of the gait table: the throttle fractions a motion spans.
struct CQGaitTableRow {
  float min = 0.0f;
  float max = 0.0f;
};

// ---- the locomotion rules, free of any Trov so they can be checked alone ----
// The state names the debug display prints (0-13; anything else "unknown").
const char* TrovStateName(int state);
// The speed factor a Trov eases toward: heat above 0.6 slows it (to 0.6 at
// most), deep water and reverse each multiply by 0.6.
float TrovSpeedFactorGoal(float heat, bool inWater, bool reverse);
// What the gait machine picks for an effective throttle K (signed L).
struct QTrovGait {
  int state = 1;
  int motion = 2;  // motion index (blends 8-11)
  float mix = 0.0f;
  float argument = 0.0f;
};
QTrovGait TrovChooseGait(const CQGaitTableRow table[13], float K, float L, bool stand, bool legLost, bool haveLimp,
                         float limpFactor);
// The yaw rate of a turn input u at throttle magnitude a and top turn rate T.
float TrovYawRate(float u, float a, float T);
// The landing's impact of a vertical local velocity; whether it had to be held.
float TrovLandingImpact(float verticalVelocity, bool* held);
// Each leg's damage from a landing impact (0 up to 0.7).
float TrovLandingLegDamage(float impact);
// Whether a queued animation is kept at the head after the one that finished.
bool TrovQueueKeeps(int animation, int state, int justFinished, bool wrecked, bool haveAnimation);
// The state an animation puts the Trov in as it starts; -1 leaves it.
int TrovStateAfterAnimation(int animation, bool wrecked, int state);
// Jump-jet burn per second: tonnage / (count x 100), 0 without jets.
float TrovBurnRate(float tonnage, int jets);
// The knockback a Trov of a tonnage withstands before it falls.
float TrovStabilityThreshold(float tonnage);
// The leg damage factor of the weaker leg's health (0 with both legs whole).
float TrovLegDamageFactor(float weakerLegHealth, bool legLost);
// Damage spread over the body: the front torso sections and each limb take
// d, the rear torso sections a fifth of it.
class CQTrov;
void TrovSpreadDamage(CQTrov* trov, float d);
// The lean a turn asks for: u x |t| x m x the lean angle while turning
// with both legs, else 0.
float TrovLeanGoal(float turn, float throttle, float speedFactor, float leanAngle, bool turning, bool legsWhole);
// One step of the lean toward its goal at factor per second; less than 0.01
// is none.
float TrovLeanStep(float lean, float goal, float factor, float dt);
// The controller's view mode after the view-mode toggle (0 and 1 become 2,
// 2 and 3 become 0) and after the free-look toggle (0 and 1 swap).
int TrovViewModeAfterToggle(int mode);
int TrovViewModeAfterFreeLook(int mode);
// A hit's knock-back: the shot's direction in x-z, normalised, times the
// force; zero when the shot has no horizontal direction.
QVec3 TrovHitKnockback(const QVec3& from, const QVec3& to, float force);
// The camera a fall switches to from the current one (1, the cockpit, goes
// to 2, the chase view); -1 keeps the current camera.
int TrovFallViewCamera(int current);
// Whether the step's phase reached one of its foot marks within a tolerance.
bool TrovFootMarkReached(float phase, float loop, const float marks[2], float tolerance, int* foot);

class CQTrov : public CQVehicle {
 public:
  static CQTrov* Create(CQTrovData* data, CQController* controller, CQTrovConfig* config, const char* name);
  static CQTrov* CreateForChassis(int chassis, CQController* controller, int configIndex, const char* name);
  static CQTrov* Rebuild(CQTrov* vehicle, int chassis);
  static void LoadClassResources();
  static void FreeClassResources();
  static CQTrovClassTuning& Tuning();

  CQTrov(CQTrovData* data, CQController* controller, CQTrovConfig* config, const char* name);
  ~CQTrov() override;

  // Kind tests and the vehicle's operations.
  const CQTrov* AsTrov() const override { return this; }
  CQTrov* AsTrov() override { return this; }
  bool IsTrovKind() override { return true; }
  gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  void GetVelocity(QVec3* out) override;
  const QVec3* GetVelocityPtr() override;
  void SetDamageShading(bool on) override;
  void Destroy() override;
  float GetTonnage() override;
  float GetHeat() override { return heat; }
  bool IsShutDown() override { return shutDown || shutdownRequested; }
  const char* GetDisplayName() override;
  void OnTargetingReset() override;
  void SetPlacement(const QVec3* position, float heading) override;
  void TakeCamera() override;
  // The camera manager began or stopped following the Trov.
  void SetCameraFocus() override;
  void ClearCameraFocus() override;
  CQCamera* GetCamera(int index) override;
  CQCamera* GetDefaultCamera() override;
  float GetSpeed() override;
  float ThrottleToSpeed(float throttle) override;
  float SpeedToThrottle(float speed) override;
  float TimeToReachSpeed(float speed) override;
  float TimeToReachCurrentSpeed() override;
  float TimeToReachThrottle(float throttle) override;
  float ThrottleReachableIn(float time) override;
  float TurnRadius(float speed, float turn) override;
  float CurrentTurnRadius() override;
  float TurnRadiusAtThrottle(float throttle, float turn) override;
  float ThrottleForTurnRadius(float radius, float turn) override;
  CQController* GetController() override { return controller; }
  bool IsJumping() override { return airborne != 0; }
  float GetJumpJetFuel() override { return jetFuel; }
  void RefreshTargetNode() override;
  bool TestAimLimit(float angle) override;
  // Whether the torso can aim at a point (in the Trov's frame or the
  // world's), and the nearest direction it can aim along.
  bool InDirectionRange(const QVec3* local) override;
  bool InDirectionRangeWorld(const QVec3* world) override;
  bool ClampToDirectionRange(const QVec3* local, QVec3* out) override;
  bool ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) override;

  void SetHeadlight(bool on);
  void ToggleHeadlight();
  bool IsTorsoLightOn() const;
  void SetAimSuspended(int flag);

  // The frame's work that belongs to the Trov's update and commands.
  void Update(float dt);
  void HandleCommand(int command) override;

  // The Trov's own operations, after the vehicle's.
  virtual void NetworkTick(float dt);
  virtual int NetworkIdentity();
  // A hit on a part goes through the part's own hit rule (damage scale,
  // section, critical roll), with the weapon's figures, where the shot came
  // from and the direction it pushes, each when known.
  virtual void WeaponHit(CQTrovPart* part, float damage, CQTargetable* attacker, const CQHitWeapon* weapon = nullptr,
                         const CQHitRecord* hit = nullptr, const QVec3* knock = nullptr);
  // Builds and sends (or, for 21 and 22, records) a network message of a kind;
  // the object is the kind's argument (17 the game record, 19 the attacker,
  // 22 the weapon). The send's id for 15, else nonzero when sent; 0 outside a
  // running multiplayer layer.
  virtual int SendNetworkMessage(int kind, int value, void* object = nullptr);
  virtual void ForwardToController();
  virtual void UpdateMovement(float dt);
  void LoseLeg(int leg, bool fall);
  void StartMasc();
  void ChangeJumpJets(int count);
  // Applies a skin of the chassis's skin set; false without one.
  bool ApplySkin(const CQTrovSkin* skin);
  void Die();

  // Construction steps.
  bool CopyModelTree(const char* name);
  bool CreateParts();
  void CreateMotions();
  bool MountWeapons(CQTrovConfig* config);
  void ResetTransform(const QVec3* position);
  int SnapToGround(const QVec3* position, float heading);

  CQTrovPart* GetPart(int zone);
  CQTrovCalfPart* GetCalf(int leg);
  CQTrovFootPart* GetFoot(int leg);
  int Chassis() const;
  void SetMaxSpeed(float speed, bool refresh);
  void ChooseDetail(float distanceSq, bool isPlayer, bool isTarget, bool inCone);
  void SelectModelLod(int level);
  void UpdateFade();
  int SetFadeOut(bool on);
  bool ComputeLeadPoint(QVec3* out);
  bool HasEquipmentOfType(int type, int zone) const;
  void PartDestroyed(CQTrovPart* part);
  void AddHeat(float amount) { pendingHeat += amount; }
  void NoteHealthChanged() { healthDirty = 1; }
  // The body's per-frame motion: skis, hip and legs to the ground, parts.
  void UpdateBody(float dt);
  // The feet's rest z for the skis' middle points (0 for a destroyed foot).
  void FootRestZ(float* left, float* right) const;
  float SavedHeight() const { return savedMatrix.m[10]; }
  bool IsPlayer() const;

  // Where a Trov finds its world, gravity and the mission's zone set.
  static gwNode* (*worldSource)();
  static float (*gravitySource)();
  static float jetCeiling;
  static const QIdSet* missionZones;

  uint8_t shutdownRequested = 0, heatLock = 0, shutDown = 0;
  float targetRefreshTime = -1.0f;
  CQTrovPart* targetPart = nullptr;
  gwNode* aimedRoot = nullptr;
  QVec3 aimedPoint{0, 0, 0};
  int32_t aimedZone = -1;
  QVec3 smoothedAim{0, 0, 0};
  QVec3 push{0, 0, 0};       // the collision response's push of this frame
  uint8_t overheadContact = 0;
  CQController* controller = nullptr;
  std::vector<CQTrovPart*> children;
  CQTrovLegPart* leftLeg = nullptr;
  CQTrovLegPart* rightLeg = nullptr;
  CQTrovArmPart* leftArm = nullptr;
  CQTrovArmPart* rightArm = nullptr;
  CQTrovTorsoPart* torso = nullptr;
  CQTrovHipPart* hip = nullptr;
  CQTrovHeadPart* head = nullptr;
  gwNode* butt = nullptr;
  int32_t equipment[15] = {};
  CQTrovSkin* skin = nullptr;  // the Trov's own copy
  CQTrovConfig* config = nullptr;
  int32_t antiMissileRounds = 0;
  float health = 1.0f;
  uint8_t healthDirty = 1;
  CQTrovSkis* skis = nullptr;
  int32_t motion = 2;
  CQTrovBodyMotion* motions[13] = {};
  // The motion whose keys place the feet in this frame's body update; null
  // leaves them at their rest place.
  CQTrovBodyMotion* poseMotion = nullptr;
  CQTrovOneShotMotion* specials[9] = {};
  float hipHeight = 0.0f, crouchDepth = 0.0f;
  float maxReverseSpeed = 0.0f, maxSpeed = 0.0f;
  float handling[6] = {};
  float speedFactor = 1.0f, damageSpeedFactor = 1.0f;
  float heat = 0.0f, pendingHeat = 0.0f, jetFuel = 1.0f, coolant = 1.0f;
  float mascMarker = 0.0f;  // nonzero while MASC runs
  int32_t state = 1, previousState = 1;
  uint8_t airborne = 0, chassisFlag = 0, salvageable = 1, blownUp = 0, alive = 1;
  int32_t legLoss = -1;
  QSndVoice* voices[25] = {};
  uint8_t invincible = 0, remote = 0;
  int32_t fadeFlags = 0;
  float fadeOpacity = 1.0f;
  int32_t hudAimSuspended = 1;
  CQHeatSinks sinks;
  CQTrovData* data = nullptr;
  int32_t detailFlags = -2;
  int32_t modelLevel = 0;
  gwNode* models[2] = {nullptr, nullptr};
  float frameStep = 0.0f;
  float jetLift = 0.0f;
  float height = 12.0f;
  QQuat savedOrientation{1, 0, 0, 0};
  QVec3 savedVelocity{0, 0, 0};
  QVec3 velocityOut{0, 0, 0};  // what GetVelocityPtr fills
  int32_t deathEffect = -1, deathMotion = -1;  // chosen when the torso dies
  QMatrix savedMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  std::vector<gwNode*> debris;
  char name[32] = {};
  bool modelFailed = false;
  int32_t weaponsMounted = 0;
  int32_t selectedGroup = -1;
  // Bit 0 of the control-flag word is off while the launch's settling step runs.
  uint32_t controlFlags = 0;
  // The HUD state power-up restores.
  int32_t hudBeforeShutdown = 1;
  // The type's cues the Trov plays for its HUD, by type sound index.
  QSndVoice* cueVoices[25] = {};

  // ---- locomotion ----
  void UpdateGait(float dt);
  // Plays the motion at its speed argument; the body moves at the ground
  // share of its top speed (the argument itself unless given).
  void ApplyMotion(float dt, int motionIndex, float argument, float groundShare = -2.0f);
  void UpdateQueuedAnimation(float dt);
  bool StartAnimation(int index, bool force);
  bool StartFall(int kind);
  bool QueueAnimationPair(int index);
  void FallFromImpulse(const QVec3& impulse);
  void FallBySpeed();
  int TryGetUp();
  void SetCrouch(bool on);
  bool UpdateJumpJets(float dt);
  void UpdateGroundContact(float dt);
  void OnLanded();
  int GetPivotLeg() const;
  // A fall seen from the cockpit switches the followed camera outside and
  // back once the Trov is up.
  void EnterFallView();
  void LeaveFallView();
  int32_t fallViewReturn = -1;
  void ClearLimp();
  void UpdateMaxSpeed();
  void SetMasc(bool on);
  // The configuration's engine speed (the top speed before MASC or a limp).
  float EngineSpeed();
  float engineSpeed = 0.0f;
  // Moves the accepted placement by the frame's velocities.
  void MovePlacement(float dt);
  // The entity pass runs the Trov's whole update.
  void Integrate(float dt) override { Update(dt); }
  int32_t triggerByte = 0;
  bool Fallen() const { return state == 12 || state == 13; }
  // Dead, or its head, a leg or its torso destroyed.
  bool Wrecked() const;

  CQGaitTableRow gaitTable[13] = {};
  float mixFactor = 1.0f;          // the speed factor m the gait eases toward
  float fallTimer = 0.0f;
  QVec3 knockback{0, 0, 0};
  float knockbackSize = 0.0f;
  float burnRate = 0.0f;
  int32_t jumpJets = 0;
  int32_t framesInGait = 0;
  uint8_t crouching = 0, thrusting = 0, limping = 0;
  std::vector<int> animationQueue;
  int32_t lastFinished = 0;         // the queued animation that finished last
  bool queueHeadStarted = false;
  QVec3 carriedVelocity{0, 0, 0};
  float age = 0.0f, narcTimer = 0.0f;
  float limpFactor = 0.0f;

  // ---- heat, damage and death ----
  void UpdateHeat(float dt);
  // The viewed Trov's HUD shows heat from 0.8 on as noise.
  void PulseHudHeat();
  void FlushCoolant();
  bool SetShutdownOverride(bool on);
  void SetShutdown(bool on);
  void UpdatePowerDown();
  float GetHealthRatio() override;
  void SetInternalAll(float fraction);
  void SetArmourAll(float fraction);
  void DestroyAll();
  void ZeroPart(int zone);
  void ScaleStability(float factor) { stability.Scale(factor); }
  void CreditKill(CQTargetable* victim) override;
  // The field base's repair: structure, armour (in a campaign only what the
  // pilot's stock pays for), coolant, fuel and anti-missile rounds.
  void RepairAndRearm();
  void RepairAndRearmFrom(bool campaign, CQInventory* stock);
  // Fills every ammunition bin of the weapons: free outside a campaign, in a
  // campaign from the stock's ammunition of the weapon.
  void TopUpAmmunition(bool campaign, CQInventory* stock);
  // The heat-model inputs that come from the world; tests set them.
  QTrovHeatInputs heatInputs;
  CQTrovHeat heatModel;
  CQTrovStability stability;
  CQTargetable* lastAttacker = nullptr;
  // Trovs, other vehicles and turrets destroyed, then the score of each.
  int32_t kills[6] = {};
  uint8_t heatShutdown = 0;
  // The last hit came from the nuke.
  uint8_t hitByNuke = 0;
  // The water over the Trov: the mean surface the skis report under the two
  // feet less the Trov's height (negative when dry).
  float WaterDepth();
  // Whether a foot stands on lava (the left foot is asked first).
  bool FootOnLava();
  // Deeper than 25 in water an active Trov loses a quarter of its health each
  // frame, and is destroyed once less than 0.2 would remain.
  void Drown();

  // ---- commands ----
  // Steps the sensor range: 500, doubling up to 1000 (2000 with a command
  // computer), then 500 in the radar's alternate mode, then 500 again.
  void CycleSensorRange();
  // The viewed Trov takes the weapon its HUD list highlights: that weapon's
  // group is selected and the weapon becomes the group's current one.
  void SelectHighlightedWeapon();
  void SetAimedZone(int zone);
  // The view, HUD, nav-point and look commands; the active pass's ones only
  // while active. True when the command is one of them.
  bool HandleViewCommand(int command, bool active);
  // Makes the entity under the HUD reticle the target when the Trov knows it
  // (not of its side and not skipped by zoom targeting, or, without the side
  // test, not skipped by cursor targeting); false when it did not.
  bool TargetUnderReticle(bool sideTest);
  uint8_t radarAlternate = 0, amsActive = 0;

  // ---- anti-missile system, NARC beacon, lock warning ----
  // One frame of the anti-missile system against the game's player vehicle
  // (null: it stays quiet): an enemy of the player strikes the player side's
  // projectiles, anyone else projectiles hostile to it, the nearest within
  // 150 (|dx| + |dz|), one every 0.6 / (the AMS count) seconds while rounds last.
  void UpdateAntiMissile(CQVehicle* player);
  float amsNextShot = 0.0f;

  // ---- torso lean ----
  // The torso leans into a turn: toward u x |t| x m x the chassis's lean
  // angle at its lean factor per second; true while it leans.
  bool UpdateTorsoSway(float dt);
  float lean = 0.0f;
  QQuat leanRotation{1, 0, 0, 0};  // about the Trov's forward axis

  // ---- ejection and force feedback ----
  // The pilot ejects (not while lying fallen): the type's eject effect at
  // the hip, the hip drops by 0.75 of the crouch depth and the eject sound
  // plays; the player's ejection fails the mission. At low object detail
  // only the player is seen to eject. True when the effect started.
  bool Eject();
  // The force feedback of the player's own Trov; null for any other Trov or
  // without a force-feedback joystick.
  class CQForceFeedback* Feedback();
  uint8_t feedbackWater = 0;  // the wading effect is on
  // Both feet stand in water.
  bool FeetInWater();
  // A shot from `from` striking at `to` with an impact force shoves a
  // standing or moving Trov (states 1-9) that is not invincible; the
  // player's stick feels it.
  void KnockBack(const QVec3& from, const QVec3& to, float force);
  // The beacon a NARC hit plants: 30 seconds unless the Trov carries ECM.
  void SetNarcBeacon(bool on);
  // A weapon locked on this Trov: the viewed Trov hears the lock warning.
  void OnMissileLock(CQWeapon* weapon, CQEntityNode* lockedTarget);

  // ---- wrecks ----
  void AddDebris(gwNode* node);
  void UpdateDebris();
  float deathTime = 0.0f;

  // ---- collisions ----
  CQTrovCollision collision;
  // An impact another player's vehicle reported on this one: the frame it
  // came in and the change of speed it brought (x and z). Answered like a
  // wall within five frames of its arrival, once.
  struct NetImpact {
    bool pending = false;
    uint32_t frame = 0;
    float vx = 0.0f, vz = 0.0f;
  } netImpact;
  // The frames the Trov has run, the clock its network impacts are dated by.
  uint32_t frameCount = 0;
  void NoteNetworkImpact(float vx, float vz) { netImpact = {true, frameCount, vx, vz}; }

  // ---- the target's velocity as the Trov's aim tracks it ----
  // Eases toward the current target's velocity (x and z at 3 per second, y
  // at 0.25), starting from rest whenever the target changes.
  void TrackTargetVelocity(float dt);
  QVec3 trackedVelocity{0, 0, 0};
  CQTargetable* trackedTarget = nullptr;

  // ---- network messages and chat ----
  struct NetShot {
    int32_t slot = 0, trigger = 0;
    uint32_t target = 0;  // the locked target's player, 0 for none
    bool locked = false;
  };
  // Bit z: zone z's structure travels with the next state message.
  uint32_t netDirty = 0;
  // Shots since the last state message, oldest first.
  std::vector<NetShot> netShots;
  uint32_t lastStateId = 0;
  bool stateDelivered = false;
  void OpenChatWindow(bool toAll);
  void CloseChatWindow();
  void DrawChatWindow();
  class CQTrovChatWindow* chatWindow = nullptr;

 private:
  // Every weapon hit on the Trov's nodes reaches its weapon-hit operation.
  static int HitCallback(void* user, QWepType* weapon, gwDIHit* hit, float damage);
};

class CQTrov;
class CQTargetable;

// The Trov behind a pointer other areas hand in; null when it is none.
CQTrov* TrovChecked(CQTrov* trov);

// The Trov's own tracked estimate of a target's velocity; false when it has none.
bool TrovVelocityEstimate(CQTrov* trov, CQTargetable* target, QVec3* out);
// The count of equipment items of a type the Trov carries.
int TrovEquipmentCount(CQTrov* trov, int type);
// The world point under the reticle of the Trov type's HUD; false without a HUD.
bool TrovHudAimPoint(CQTrov* trov, QVec3* out);

class CQTrovPart;
// The Trov that owns a body part, as a targetable; null without one.
CQTargetable* TrovPartOwner(CQTrovPart* part);

// ---- what the player's controls read of a Trov (null or not a Trov: neutral) ----
class CQVehicle;
// The vehicle as a Trov; null when it is not one.
CQTrov* TrovFromVehicle(CQVehicle* vehicle);
bool TrovIsShutDown(CQTrov* trov);
// The Trov's state number; 12 and 13 are the two fallen states.
int TrovGetState(CQTrov* trov);
int TrovJumpJetCount(CQTrov* trov);
// The torso part's auto-return flag ("TorsoAutoRtn").
bool TrovTorsoAutoReturn(CQTrov* trov);
void TrovTorsoSetFreeLook(CQTrov* trov, bool on);
void TrovShowCockpit(CQTrov* trov);
// Type data: throttle acceleration and deceleration rates, leg turn response.
float TrovAccelerationRate(CQTrov* trov);
float TrovDecelerationRate(CQTrov* trov);
float TrovTurnResponse(CQTrov* trov);
// Plays a cue of the Trov's type at a volume; the Trov keeps the handle.
void TrovPlayCue(CQTrov* trov, int cue, float volume);
void TrovSetCameraOrientationRate(CQTrov* trov, int camera, float rate);
// A jump-jet value in the Trov's units.
float TrovDivideByUnitFactor(float value);
float TrovScaleByUnitFactor(float value);

// ---- what skins, cameras and the headlight ask of a Trov ----
class CQTrovSkin;
struct gwNode;
struct QQuat;
// The Trov's own skin (a copy it owns) and its replacement; the Trov keeps the new one.
CQTrovSkin* TrovGetSkin(CQTrov* trov);
void TrovSetSkin(CQTrov* trov, CQTrovSkin* skin);
// The Trov's model trees: 0 the body, 1 the other model it switches to.
gwNode* TrovGetModelTree(CQTrov* trov, int which);
// Pose and motion in the world.
// The vehicle whose shot the weapon engine is delivering (the last attacker
// of what it hits); null when the shooter is no vehicle.
CQTargetable* TrovHitShooter();
bool TrovGetPosition(CQTrov* trov, QVec3* out);
bool TrovGetOrientation(CQTrov* trov, QQuat* out);
float TrovGetForwardSpeed(CQTrov* trov);
gwNode* TrovGetNode(CQTrov* trov);
bool TrovIsAlive(CQTrov* trov);
// Torso: its node, its aim rotation (false when it has none), its aim matrix
// (false when it has none), twist and pitch rates, the cockpit frame and look state.
gwNode* TrovTorsoNode(CQTrov* trov);
bool TrovTorsoAimRotation(CQTrov* trov, QQuat* out);
bool TrovTorsoAimMatrix(CQTrov* trov, QQuat* out);
float TrovTorsoTwistRate(CQTrov* trov);
float TrovTorsoPitchRate(CQTrov* trov);
void TrovTorsoShowCockpitFrame(CQTrov* trov, bool show);
void TrovTorsoClearLook(CQTrov* trov);
void TrovTorsoResetAimView(CQTrov* trov);
// The body's motion vector (head bob input).
bool TrovBodyMotion(CQTrov* trov, QVec3* out);
// The Trov is viewed from outside (fixed-angle looks).
void TrovSetViewedFromOutside(CQTrov* trov, bool outside);
void TrovClearWeaponGroupLock(CQTrov* trov);
// The camera manager began or stopped following the Trov.
void TrovSetCameraOn(CQTrov* trov, bool on);
// The Trov's heat-warning state (nonzero while it warns).
int TrovHeatWarning(CQTrov* trov);
// The zone of the Trov's current target that it aims at; -1 for none.
int TrovTargetedZone(CQTrov* trov);
// ---- what the pilot does with its vehicle (null: nothing, neutral answers) ----
class CQTrovConfig;
class CQWeaponGroups;
// The Trov as a vehicle: its team masks, the camera's target.
CQVehicle* TrovAsVehicle(CQTrov* trov);
CQWeaponGroups* TrovWeaponGroups(CQTrov* trov);
void TrovSnapToGround(CQTrov* trov, const QVec3* position, float heading);
void TrovSetInvincible(CQTrov* trov, bool on);
// Sets or clears bits of the Trov's control-flag word.
void TrovSetControlFlags(CQTrov* trov, unsigned bits, bool on);
// One step of the Trov's entity update.
void TrovUpdate(CQTrov* trov, float step);
// Sets the shut-down flag and the HUD state that power-up restores; clears
// the power-down request when asked.
void TrovMarkShutDown(CQTrov* trov, int hudState, bool clearPowerDownRequest);
void TrovSetShutdown(CQTrov* trov, int shutdown);
bool TrovWorldPosition(CQTrov* trov, QVec3* out);
// The forward vector of the Trov's matrix.
bool TrovForward(CQTrov* trov, QVec3* out);
void TrovRebuild(CQTrov* trov, const CQTrovConfig* config);
// The Trov's chassis id; -1 without a Trov.
int TrovChassisId(CQTrov* trov);
// Rebuilds the Trov with another chassis and that chassis's first configuration.
void TrovChangeChassis(CQTrov* trov, int chassis);
void TrovTakeCamera(CQTrov* trov);
void TrovSetLightMode(CQTrov* trov, int mode);
bool TrovTypeHasHud(CQTrov* trov);

// ---- what the HUD reads of a Trov ----
class CQHud;
struct HudRadarScene;
// The HUD of the Trov's type bound to it; null without one.
CQHud* TrovGetHud(CQTrov* trov);
// Fills the radar's view of the world around the Trov; false when it has none.
bool TrovRadarScene(CQTrov* trov, HudRadarScene* out);
// The radar mode the "Toggle Radar mode" command switches (the vehicle's flag 4).
bool TrovRadarAlertMode(CQTrov* trov);
// Health 0..1.
float TrovHealthRatio(CQTrov* trov);
// What the developer lines show of the Trov.
struct QTrovDevInfo {
  const char* name = "";
  bool jumping = false;
  int position[3] = {};
  int velocityM[3] = {}, velocityW[3] = {};
  const char* stateName = "";
  float throttleTarget = 0.0f, throttleSpeed = 0.0f, moveW = 0.0f, moveV = 0.0f;
  float legs[2] = {};
  const char* animations[2] = {"", ""};
  int zoneCount = 0;
  const char* vehicleZones = "";
  const char* cameraZones = "";
};
bool TrovGetDevInfo(CQTrov* trov, QTrovDevInfo* out);

// ---- what the weapons ask of a Trov ----
struct QWepType;
struct gwDIHit;
// The Trov's weapon-hit operation: damage by zone, heat, knock-back; the
// engine's hit-callback result.
int TrovOnWeaponHit(CQTrov* trov, QWepType* weapon, gwDIHit* hit, float damage);
// The weapon's name is the nuke's (message 773).
bool TrovWeaponIsNuke(const QWepType* weapon);
constexpr int kMsgNukeWeapon = 773;

// ---- what the AI pilots ask of a Trov ----
// Sets the jump-jet fuel (0..1); the AI keeps its jets full.
void TrovSetJumpJetFuel(CQTrov* trov, float fuel);
// The ground speed of a throttle fraction.
float TrovSpeedOfFraction(CQTrov* trov, float fraction);
// A jump-jet value from the Trov's units to the world's.
float TrovScaleByUnitFactor(float value);
// ---- the HUD's lock cues and displays ----
struct HudVehicleState;
// Stops a cue of the Trov's type that the Trov plays; whether it still plays.
void TrovStopCue(CQTrov* trov, int cue);
bool TrovCueRunning(CQTrov* trov, int cue);
// Fills what the HUD's displays read of the Trov; false when it has nothing.
bool TrovHudState(CQTrov* trov, HudVehicleState* out);
struct HudDamageState;
// The parts of TrovHudState: the weapon list, a Trov's damage diagram, the target.
void TrovHudWeapons(CQTrov* trov, HudVehicleState* out);
void TrovHudDamage(CQTrov* trov, HudDamageState* out);
void TrovHudTarget(CQTrov* trov, HudVehicleState* out);
// The mission's player Trov: made from its type data with the slot's
// configuration (the type's first one when the slot has none) and the player
// controller under the given name (null when it cannot be made), placed at a
// position and heading (radians), and deleted at the mission's unload. The
// creation takes over the caller's use of the type data, also when it fails.
class CQTrovSlot;
class CQTrovData;
CQTrov* TrovCreatePlayer(CQTrovData* type, const CQTrovSlot* slot, const char* name);
void TrovPlace(CQTrov* trov, const float position[3], float heading);
// Links a Trov not yet in the mission's world into it, so that it is drawn,
// filed in the world's cells as it moves and found by the world's queries.
void TrovJoinWorld(CQTrov* trov);
void TrovDelete(CQTrov* trov);
