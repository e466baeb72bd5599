// Game objects that can be seen, targeted, shot at or commanded: teams with
// friend and enemy masks, target references, the current target and its
// remembered companions, target cycling, line of sight, lead aim, sensor
// ranges, the named-target registry and deferred call lists.
#pragma once

#include <cstdint>
#include <vector>

#include "qent.h"

struct gwNode;
class CQTargetable;
class CQVehicle;
class CQTurret;
class CQTrov;
class CQRemoteTrov;
class CQNamedTarget;
class CQTarget;
class CQTrap;
class CQCmdTarget;
class CQBasicVehicle;
class CQMobileFieldBase;
class CQWeapon;
class CQAiProgram;
struct QImage;

// targetFlags bits.
constexpr uint8_t kTargetLongRangeRadar = 0x04;
constexpr uint8_t kTargetLancemate = 0x10;
constexpr uint8_t kTargetLancemateLocked = 0x20;

// Teams of note.
constexpr int kTeamNeutral = 0;
constexpr int kTeamPlayerSide = 1;
constexpr int kTeamOpposingSide = 2;
constexpr int kTeamMarkerEnemy = 29;
constexpr int kTeamMarkerFriend = 30;
constexpr int kTeamTurnedTrovs = 31;

constexpr float kMaxSensorRange = 1000.0f;
constexpr float kUnlimitedSensorRange = 50000.0f;

// A reference from one object to another, twelve 32-bit words where stored.
struct CQTargetRef {
  CQTargetRef() = default;
  CQTargetRef(CQTargetable* source, CQEntity* target);

  CQTargetable* GetTarget() const;
  CQTrov* GetTargetTrov() const;
  CQRemoteTrov* GetTargetRemoteTrov() const;
  // The distance, computed on first request; fills direction too.
  float GetDistance();
  float GetTargetRadius() const;

  CQTargetable* source = nullptr;
  CQEntity* targetEntity = nullptr;
  CQEntity* target = nullptr;
  float distanceSquared = 0.0f;
  QVec3 delta{0, 0, 0};
  float distance = -1.0f;
  QVec3 direction{0, 0, 0};
  uint32_t refFlags = 1;  // bit 0: target cycling may choose it
};

// Kinds for TargetKindMatches and the cycling commands.
constexpr int kKindFriend = 0;
constexpr int kKindEnemy = 1;
constexpr int kKindNeither = 2;

class CQTargetable : public CQEntity {
 public:
  CQTargetable();
  ~CQTargetable() override;

  // Entity slots.
  gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  void* InterfaceC() override { return this; }  // AsTargetable
  void* InterfaceD() override { return this; }
  CQEntity* AsEntity() { return this; }
  CQTargetable* AsTargetable() { return this; }

  virtual QImage* GetHudIcon(int kind);
  virtual const CQVehicle* AsVehicle() const { return nullptr; }
  virtual CQVehicle* AsVehicle() { return nullptr; }
  virtual const CQTurret* AsTurret() const { return nullptr; }
  virtual CQTurret* AsTurret() { return nullptr; }
  virtual const CQTrov* AsTrov() const { return nullptr; }
  virtual CQTrov* AsTrov() { return nullptr; }
  virtual const CQRemoteTrov* AsRemoteTrov() const { return nullptr; }
  virtual CQRemoteTrov* AsRemoteTrov() { return nullptr; }
  virtual const CQNamedTarget* AsNamedTarget() const { return nullptr; }
  virtual CQNamedTarget* AsNamedTarget() { return nullptr; }
  virtual void SetDamageShading(bool on);
  virtual void SetHighlight(bool on);
  virtual void Destroy();
  virtual void HandleEvent(int code);
  virtual void OnEvent56();
  virtual void OnEvent0();
  virtual void CreditKill(CQTargetable* victim);
  virtual float GetTonnage();
  virtual bool ComputeAimPoint(CQTargetRef* ref, CQWeapon* weapon, QVec3* out);
  virtual bool InDirectionRange(const QVec3* local);
  virtual bool InDirectionRangeWorld(const QVec3* world);
  virtual bool ClampToDirectionRange(const QVec3* local, QVec3* out);
  virtual bool ClampToDirectionRangeWorld(const QVec3* world, QVec3* out);
  virtual float GetHealthRatio();
  virtual float GetHeat();
  virtual bool IsShutDown();
  virtual const char* GetDisplayName();
  virtual bool IsHiddenFromDisplays();
  virtual bool IsSkippedByZoomTargeting();
  virtual bool IsSkippedByCursorTargeting();
  virtual bool IsExcludedFromCollisions();
  virtual void OnSensorRangeChanged();
  virtual const float* GetTargetableWorldPosition();
  virtual bool SetTarget(CQTargetRef* ref, bool quiet = false);
  virtual gwNode* GetBoundNode();
  virtual void OnTargetingReset();
  virtual bool IsActive();
  virtual bool KeepUpdating();
  virtual void ForgetObject(CQTargetable* object);
  virtual CQAiProgram* GetDefaultProgram();

  // Makes the contact with that entity the current target (the nearest one
  // when several); false, with the target cleared, when there is none.
  bool HasTarget(CQEntity* entity);
  // Deletes every reference the contact pass made for this object.
  void ClearContacts();
  // Holders are registered by their owners and must be removed before the
  // pointer they name goes away.
  void AddRefHolder(CQTargetRef** holder);
  void RemoveRefHolder(CQTargetRef** holder);

  CQTargetable* SetTeams(uint32_t spec);
  CQTargetable* AddFriendTeam(int n);
  CQTargetable* RemoveFriendTeam(int n);
  CQTargetable* AddEnemyTeam(int n);
  CQTargetable* RemoveEnemyTeam(int n);
  bool IsFriend(const CQTargetable* other) const;
  bool IsEnemy(const CQTargetable* other) const;
  bool TargetKindMatches(int kind, const CQTargetable* other) const;

  CQTargetRef* FindFirstTarget(int kind);
  void CycleNextOfKind(int kind);
  void CycleNextNotOfKind(int kind);
  void CycleNextLancemate();
  void CyclePrevOfKind(int kind);
  void CyclePrevNotOfKind(int kind);
  void CyclePrevLancemate();
  void SelectClosestOfKind(int kind);
  void SelectClosestNotOfKind(int kind);
  void SelectClosestLancemate();
  void TargetNearestVisibleEnemy();
  // Line of sight over the mission's world.
  bool HasLineOfSight(CQTargetable* other, const QVec3* point);
  bool LineOfSightInWorld(gwNode* world, CQTargetable* other, const QVec3* point);
  void SetSensorRange(float range);
  void SetEffectiveSensorRange(float range);
  void LockCommandedLancemate();
  void UnlockCommandedLancemate();
  CQTargetRef* GetLockedTarget();

  float radius = 10.0f;
  CQTargetRef* currentTarget = nullptr;
  CQTargetRef* lastAllyTarget = nullptr;
  CQTargetRef* lastEnemyTarget = nullptr;
  CQTargetRef* commandedLancemate = nullptr;
  CQTargetRef* ownedContactRef[2] = {nullptr, nullptr};
  CQTargetRef* contactRef[2] = {nullptr, nullptr};
  // The contact pass's names for those pairs: [0] the nearest of the player's
  // squad, [1] the player alone. The owned one is made when the object does
  // not see that member itself.
  CQTargetRef*& ownedSquadRef = ownedContactRef[0];
  CQTargetRef*& nearestSquadRef = contactRef[0];
  CQTargetRef*& ownedPlayerRef = ownedContactRef[1];
  CQTargetRef*& playerRef = contactRef[1];
  std::vector<int32_t> words{0, 0};
  float sensorRange = kMaxSensorRange;
  float effectiveSensorRange = kMaxSensorRange;
  float effectiveSensorRangeSq = kMaxSensorRange * kMaxSensorRange;
  std::vector<CQTargetRef*> contacts;  // owned, nearest first
  CQTargetRef* passRef = nullptr;
  // The nearest contact when nearer than 8 units (the contact pass keeps it).
  CQTargetRef*& closeContact = passRef;
  // Pointers that other code keeps to this object's references; the contact
  // pass re-points them at the fresh reference to the same target each frame
  // and clears those whose target it does not see again.
  std::vector<CQTargetRef**> refHolders;
  uint8_t targetFlags = 0;
  uint32_t teamMask = 1;
  uint32_t friendMask = 0;
  uint32_t enemyMask = 0xFFFFFFFEu;
  void* shadow = nullptr;  // owned by the shadow code of the classes that cast one
  CQAiProgram* defaultProgram = nullptr;
  // The vehicles this object destroyed in the battle; instant action reads
  // and clears it when it books the battle's kills.
  int32_t killCount = 0;

 private:
  enum class Family { Of, NotOf, Lancemate };
  bool Matches(Family family, int kind, const CQTargetRef* ref) const;
  bool RememberedJump(Family family, int kind, bool previous);
  void Cycle(Family family, int kind, bool previous);
  void SelectClosest(Family family, int kind);
};

// Packed team lists: up to six team numbers in 5-bit groups, the first lowest.
uint32_t TeamMaskOfSpec(uint32_t spec);
uint32_t PackTeamMask(uint32_t mask);
int TeamOfSide(int side);
int SideOfTeamWord(const char* word);

// Cleared by every change of team masks; set by SortVehiclesForTargeting.
extern bool teamRelationsCurrent;
// The player's friendly Trovs inside the entity list: [first, end).
extern size_t friendlyTrovFirst, friendlyTrovEnd;

// Whether a comes before b in the targeting order of the entity list.
bool TargetingOrderBefore(CQEntity* a, CQEntity* b, CQTargetable* player, CQTargetable* observer);
// Sorts the list in that order and sets the friendly-Trov range.
void SortEntitiesForTargeting(std::vector<CQEntity*>& list, CQTargetable* player, CQTargetable* observer);
void SortVehiclesForTargeting();
void UpdateLancemateTeams(CQTargetable* object, CQTargetable* player);
void TurnFriendlyTrovs();
// The same for a given player vehicle.
void TurnFriendlyTrovsOf(CQTargetable* player);
CQTargetable* FindTargetableByName(const char* name);

// The lead solver: the smallest positive flight time t with |d + v t| = s t.
// The root is the engine's fast approximation; false when no positive time exists.
bool SolveLeadTime(const QVec3& d, const QVec3& v, float s, float* t);
// Moves point (the target's) by the lead for a projectile of speed s fired
// from fire at a target moving at v relative to the shooter; false when no
// positive flight time exists (the point is then unchanged).
bool LeadAimPoint(const QVec3& fire, const QVec3& v, float s, QVec3* point);
// The effective sensor range for a requested range.
float EffectiveSensorRangeFor(float range, bool playerOrRemoteTrov, int gameType, bool unlimitedSensors);

// Named targets: registered on construction, freed together at mission unload.
class CQNamedTarget : public CQTargetable {
 public:
  explicit CQNamedTarget(gwNode* node = nullptr);
  ~CQNamedTarget() override;
  gwNode* SetNode(gwNode* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  const CQNamedTarget* AsNamedTarget() const override { return this; }
  CQNamedTarget* AsNamedTarget() override { return this; }
  const float* GetTargetableWorldPosition() override;
  virtual const CQTarget* AsTarget() const { return nullptr; }
  virtual CQTarget* AsTarget() { return nullptr; }
  virtual const CQTrap* AsTrap() const { return nullptr; }
  virtual CQTrap* AsTrap() { return nullptr; }
  virtual const CQCmdTarget* AsCmdTarget() const { return nullptr; }
  virtual CQCmdTarget* AsCmdTarget() { return nullptr; }
};

const std::vector<CQNamedTarget*>& NamedTargets();
void FreeAllNamedTargets();

// Objects whose Run is called once each as the list drains.
class CQDeferredCall {
 public:
  virtual ~CQDeferredCall() = default;
  virtual void Run() = 0;
};

class CQDeferredCallList {
 public:
  CQDeferredCallList() = default;
  CQDeferredCallList(const CQDeferredCallList&) = delete;
  CQDeferredCallList& operator=(const CQDeferredCallList&) = delete;
  // Frees the cells without calling anything.
  ~CQDeferredCallList() = default;
  void Add(CQDeferredCall* call) { calls.push_back(call); }
  // Each call leaves the list before it runs, so a call may add more.
  void Drain();
  size_t Count() const { return calls.size(); }

 private:
  std::vector<CQDeferredCall*> calls;
};

// The six file-scope lists; loading drains three, the start of play one.
CQDeferredCallList& DeferredCallList(int i);
constexpr int kDeferredCallLists = 6;
