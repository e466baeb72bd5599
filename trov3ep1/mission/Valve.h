// Valves: named mission variables with attached actions, the queue of timed
// actions the mission ticks each frame, and the conditions AI nets test.
#pragma once

#include <cstdint>
#include <vector>

#include "PhaseListener.h"

class CQValve;
class CQValveActionList;

// The holder of a valve's value; computed holders ignore Set.
class CQValveValue {
 public:
  virtual ~CQValveValue() = default;
  virtual int32_t Get() { return 0; }
  virtual void Set(int32_t) {}
  virtual bool IsPlain() { return false; }
};

class CQValveIntValue : public CQValveValue {
 public:
  int32_t Get() override { return value; }
  void Set(int32_t v) override { value = v; }
  bool IsPlain() override { return true; }
  int32_t value = 0;
};

// Something that runs when a valve changes or when its time comes.
class CQValveAction {
 public:
  virtual ~CQValveAction() = default;
  // now: the mission time; true when the action is finished.
  virtual bool Tick(float now);
  virtual void OnValveChanged(CQValve* valve);
  virtual CQValveActionList* AsList() { return nullptr; }
};

// Several actions run in attachment order; the list owns them.
class CQValveActionList : public CQValveAction {
 public:
  ~CQValveActionList() override;
  // Ticks every action and drops the finished ones (they have deleted
  // themselves); an emptied list deletes itself and answers true.
  bool Tick(float now) override;
  void OnValveChanged(CQValve* valve) override;
  CQValveActionList* AsList() override { return this; }

  std::vector<CQValveAction*> actions;
};

class CQValve {
 public:
  CQValve(const CQValve&) = delete;
  CQValve& operator=(const CQValve&) = delete;
  ~CQValve();

  // Null for a null name; names are case-sensitive.
  static CQValve* GetOrCreate(const char* name);
  static CQValve* Find(const char* name);
  // Sets through the holder and notifies when the value differs; returns the previous value.
  int32_t SetValue(int32_t value);
  int32_t GetValue() const { return value->Get(); }
  void Notify();
  bool AddAction(CQValveAction* action);
  const char* GetName() const { return name; }

  char* name = nullptr;
  CQValveValue* value = nullptr;
  CQValveAction* listener = nullptr;
  // Set while the valve's actions run: a notification that comes back to the
  // valve within that chain (update and logic cycles) is dropped.
  bool notifying = false;
  bool cycleReported = false;

 private:
  CQValve() = default;
};

// Every valve in creation order.
const std::vector<CQValve*>& ValveList();
bool ValveAddPendingAction(CQValveAction* action);
// Runs the pending timed actions with the mission time.
void ValveTickPendingActions();
void ValveTickPendingActionsAt(float now);
bool ValveHasPendingActions();
void ValveDeleteAll();

struct CQValveCondition {
  CQValve* valve;
  int32_t value;
  bool Holds() const { return valve && valve->GetValue() == value; }
};
// True when any condition holds; an empty list never holds.
bool ValveConditionsAnyHold(const std::vector<CQValveCondition>& list);

// Sets "bapon" when play starts: 1 when the player's vehicle carries a BAP
// (equipment type 4), else 0.
class CQBaponListener : public CQPhaseListener {
 public:
  int OnMissionStart() override;
};
constexpr int kEquipmentBap = 4;
// The program's one listener of that kind.
extern CQBaponListener gBaponListener;
