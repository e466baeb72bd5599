// Valves and their actions.
#include "Valve.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "GameState.h"
#include "Mission.h"
#include "Trov.h"
#include "Vehicle.h"
#include "qerr.h"

namespace {

std::vector<CQValve*>& valves() {
  static std::vector<CQValve*> list;
  return list;
}
CQValveAction* pending = nullptr;

// The slot rule shared by a valve's listener and the pending slot.
bool attach(CQValveAction*& slot, CQValveAction* action) {
  if (!action) return false;
  if (!slot) {
    slot = action;
    return true;
  }
  if (CQValveActionList* list = slot->AsList()) {
    list->actions.push_back(action);
    return true;
  }
  auto* list = new (std::nothrow) CQValveActionList;
  if (!list) return false;
  list->actions.push_back(slot);
  list->actions.push_back(action);
  slot = list;
  return true;
}

struct ValveListDeleter {
  // The list is made first, so it is still there when this runs at exit.
  ValveListDeleter() { valves(); }
  ~ValveListDeleter() {
    for (CQValve* v : valves()) delete v;
    valves().clear();
  }
};
// The valves still there when the program exits go with it.
ValveListDeleter atExit;

}  // namespace

bool CQValveAction::Tick(float) { return true; }
void CQValveAction::OnValveChanged(CQValve*) {}

CQValveActionList::~CQValveActionList() {
  for (CQValveAction* a : actions) delete a;
}

bool CQValveActionList::Tick(float now) {
  // Actions added while the list ticks (updates that start new delays) wait
  // for the next tick, so a chain of updates already due cannot run forever.
  const size_t ticking = actions.size();
  size_t kept = 0;
  for (size_t i = 0; i < ticking; ++i) {
    CQValveAction* a = actions[i];
    if (!a->Tick(now)) actions[kept++] = a;
  }
  for (size_t i = ticking; i < actions.size(); ++i) actions[kept++] = actions[i];
  actions.resize(kept);
  if (actions.empty()) {
    delete this;
    return true;
  }
  return false;
}

void CQValveActionList::OnValveChanged(CQValve* valve) {
  for (CQValveAction* a : actions) a->OnValveChanged(valve);
}

CQValve::~CQValve() {
  std::free(name);
  delete value;
  delete listener;
}

CQValve* CQValve::Find(const char* n) {
  if (!n) return nullptr;
  for (CQValve* v : valves())
    if (std::strcmp(v->name, n) == 0) return v;
  return nullptr;
}

CQValve* CQValve::GetOrCreate(const char* n) {
  if (!n) return nullptr;
  if (CQValve* v = Find(n)) return v;
  auto* v = new (std::nothrow) CQValve;
  if (!v) return nullptr;
  v->name = strdup(n);
  v->value = new (std::nothrow) CQValveIntValue;
  if (!v->name || !v->value) {
    delete v;
    return nullptr;
  }
  valves().push_back(v);
  return v;
}

int32_t CQValve::SetValue(int32_t v) {
  const int32_t old = value->Get();
  if (v != old) {
    value->Set(v);
    Notify();
  }
  return old;
}

void CQValve::Notify() {
  if (!listener) return;
  if (notifying) {
    if (!cycleReported)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Valve \"%s\" is notified again by its own actions; ignored", name);
    cycleReported = true;
    return;
  }
  notifying = true;
  listener->OnValveChanged(this);
  notifying = false;
}

bool CQValve::AddAction(CQValveAction* action) { return attach(listener, action); }

const std::vector<CQValve*>& ValveList() { return valves(); }

// The pending slot always holds a list, so an action added while the pending
// actions tick (a timed update whose valve starts another delay) joins the
// list being ticked instead of replacing the slot under it.
bool ValveAddPendingAction(CQValveAction* action) {
  if (!action) return false;
  if (!pending) {
    auto* list = new (std::nothrow) CQValveActionList;
    if (!list) return false;
    pending = list;
  }
  return attach(pending, action);
}

void ValveTickPendingActionsAt(float now) {
  if (pending && pending->Tick(now)) pending = nullptr;
}

void ValveTickPendingActions() { ValveTickPendingActionsAt(MissionGetTime()); }

bool ValveHasPendingActions() { return pending != nullptr; }

void ValveDeleteAll() {
  delete pending;
  pending = nullptr;
  for (CQValve* v : valves()) delete v;
  valves().clear();
}

bool ValveConditionsAnyHold(const std::vector<CQValveCondition>& list) {
  for (const CQValveCondition& c : list)
    if (c.Holds()) return true;
  return false;
}

int CQBaponListener::OnMissionStart() {
  CQVehicle* player = GamePlayerVehicle();
  CQTrov* trov = player ? player->AsTrov() : nullptr;
  const bool bap = trov && TrovEquipmentCount(trov, kEquipmentBap) >= 1;
  if (CQValve* v = CQValve::GetOrCreate("bapon")) v->SetValue(bap ? 1 : 0);
  return 1;
}

CQBaponListener gBaponListener;
