// Objectives: what a mission asks of the player. The mission data gives four
// groups (primary, secondary, final, fail) of objectives of 19 kinds; the
// mission update tests them every frame, and a decided objective prints its
// text, queues its sound, awards salvage, records a persistent name and sets
// its valve.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

struct QRdrNode;
struct QSound;
struct gwNode;
class CQNavPoint;
class CQInventory;
class CQValve;
class CQTargetable;
class CQObjectiveList;

// Salvage given when a node's ACTIVE flag matches when the objective is decided.
struct CQConditionalSalvage {
  gwNode* node = nullptr;
  uint8_t wantedActive = 0;
  CQInventory* items = nullptr;  // owned
};

// The kinds, in the order of their names (ObjectiveKindName).
enum class QObjectiveKind {
  DestroyEntity,
  NodeChange,
  ReachArea,
  ReachVelocity,
  AimAtObject,
  TargetObject,
  TimeLimit,
  ValveChange,
  ViewObject,
  FaceObject,
  HeatWarning,
  UserCommand,
  JoystickPress,
  KeyPress,
  MousePress,
  List,
  WeaponFire,
  WeaponSelect,
  WeaponGroupSelect,
  Sets,
};
constexpr int kObjectiveKinds = 19;
// The data's name of a kind ("destroy_entity" ...); null for Sets.
const char* ObjectiveKindName(QObjectiveKind kind);

class CQObjective {
 public:
  CQObjective() = default;
  CQObjective(const CQObjective&) = delete;
  CQObjective& operator=(const CQObjective&) = delete;
  virtual ~CQObjective();
  // Evaluates and answers the decided flag; the base answers it as it is.
  virtual bool Test();
  virtual QObjectiveKind Kind() const = 0;
  virtual CQObjectiveList* AsList() { return nullptr; }

  // Records the outcome; a decided objective announces it (see the .cpp).
  void SetStatus(bool decided, bool success);
  // The text, or with a nav point "text  OP: name"; in one shared 64-character
  // buffer that the next call overwrites.
  const char* GetDisplayText(bool withNav);
  // Replaces the text with a copy; null clears it.
  void SetText(const char* text);

  CQNavPoint* nav = nullptr;
  uint8_t decided = 0;
  uint8_t failed = 0;
  char* text = nullptr;
  CQInventory* salvage = nullptr;
  std::vector<CQConditionalSalvage> conditionalSalvage;
  QSound* sound = nullptr;
  QSound* failSound = nullptr;
  CQValve* valve = nullptr;
  int32_t valveValue = 0;
  char* persist = nullptr;
  uint8_t visible = 1;
  uint8_t silent = 0;

 protected:
  // One evaluation of an undecided leaf: success when the condition holds.
  bool TestLeaf(bool holds);
};

class CQObjectiveList : public CQObjective {
 public:
  ~CQObjectiveList() override;
  bool Test() override { return Evaluate(false); }
  QObjectiveKind Kind() const override { return QObjectiveKind::List; }
  CQObjectiveList* AsList() override { return this; }
  // Fail children first, then the children against the goal count; a
  // simultaneous list that is not yet complete takes its children back to
  // undecided, so every goal must hold in the same frame.
  bool Evaluate(bool playProgressSound);

  uint8_t allRequired = 1;
  uint8_t simultaneous = 0;
  int32_t goalCount = 0;  // 0: every child
  int32_t bestCount = 0;
  std::vector<CQObjective*> children;  // owned, file order
  std::vector<CQObjective*> failChildren;  // owned
};

// Kinds that name a targetable object. The object is looked up by name at
// each test, so one deleted meanwhile is never touched.
class CQEntityObjective : public CQObjective {
 public:
  ~CQEntityObjective() override;
  virtual void ResolveTarget();

  char* targetName = nullptr;
  CQTargetable* target = nullptr;
  int32_t value = 0;  // destroy: the expected enabled value; target_object: the zone (-1 any)
  uint8_t everFound = 0;
  uint8_t missingLogged = 0;
};

// Reads one objective from a key and its value (pair[0], pair[1]); null for
// a kind that is not known or whose required parameters are missing.
CQObjective* ObjectiveRead(QRdrNode* pair);
// Reads the group under key in node into group (an existing group is
// extended; a new one takes defaultText). A group left without objectives is
// dropped.
void ObjectiveGroupRead(const char* key, const char* defaultText, QRdrNode* node, CQObjectiveList** group);
// Reads a mission's objectives; true when the groups hold at least one.
// desc receives a new copy of the top-level description (free with free()).
bool ObjectivesRead(QRdrNode* node, char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                    CQObjectiveList** finalGroup, CQObjectiveList** fail);
// Adds "protect the mobile field bases" to the fail group (campaign play).
void ObjectivesAddFieldBaseGroup(const char* failText, CQObjectiveList** fail);
// The instant-action objective: destroy every enemy vehicle of the mission.
void ObjectivesInstantAction(CQObjectiveList** primary, CQObjectiveList** secondary);
// Frees the groups (or leaves them to the training record's sets) and nulls the outputs.
void ObjectivesRelease(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                       CQObjectiveList** finalGroup, CQObjectiveList** fail);
void ObjectivesFree(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary,
                    CQObjectiveList** finalGroup, CQObjectiveList** fail);
// False when primary, final or fail is decided and not visible.
bool ObjectiveGroupsVisible(CQObjectiveList* primary, CQObjectiveList* secondary, CQObjectiveList* finalGroup,
                            CQObjectiveList* fail);

// One training lesson's objectives.
struct CQObjectiveSet {
  char* text = nullptr;
  CQObjectiveList* primary = nullptr;
  CQObjectiveList* secondary = nullptr;
  CQObjectiveList* finalGroup = nullptr;
  CQObjectiveList* fail = nullptr;
};

// The objective sets of a training record, one current at a time.
class CQObjectiveSets : public CQObjective {
 public:
  ~CQObjectiveSets() override;
  QObjectiveKind Kind() const override { return QObjectiveKind::Sets; }
  // Takes the set's parts; answers its index.
  int Add(const CQObjectiveSet& set);
  void Clear();
  int Select(int index);
  int GetCurrent(char** text, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** finalGroup,
                 CQObjectiveList** fail);
  int Next(char** text, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** finalGroup,
           CQObjectiveList** fail);
  int Count() const { return static_cast<int>(sets.size()); }

  std::vector<CQObjectiveSet> sets;
  int current = -1;
};
