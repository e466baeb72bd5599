// Animation-event hooks: binding animations to their game objects and
// valves at mission load, and carrying their events to them.
#include "AnimHooks.h"

#include <algorithm>

#include "GameState.h"
#include "InOutNets.h"
#include "NodeOwner.h"
#include "Targetable.h"
#include "Valve.h"
#include "Vehicle.h"
#include "gcls.h"
#include "qeff.h"
#include "qerr.h"

// ---- the list ------------------------------------------------------------------------

int CQAnimHookList::OnDatabaseUnload() {
  hooks.clear();
  return 1;
}

int CQAnimHookList::OnMissionUnload() {
  for (auto& h : hooks) {
    h->entity = nullptr;
    h->valve = nullptr;
  }
  return 1;
}

bool CQAnimHookList::Contains(const CQAnimEventHook* hook) const {
  if (!hook) return false;
  return std::any_of(hooks.begin(), hooks.end(), [hook](const auto& h) { return h.get() == hook; });
}

CQAnimEventHook* CQAnimHookList::Append(std::unique_ptr<CQAnimEventHook> hook) {
  hooks.push_back(std::move(hook));
  return hooks.back().get();
}

CQAnimHookList& AnimHookList() {
  static CQAnimHookList list;
  return list;
}

namespace {

// Built with the program so it hears the first database unload.
[[maybe_unused]] CQAnimHookList& gBuiltAtStart = AnimHookList();

// The record an installer works on: the listed record already hooked to the
// animation, a fresh one (held in fresh) for an animation without callback,
// or null for an animation that carries another callback.
CQAnimEventHook* chooseRecord(QAnimDef* animation, std::unique_ptr<CQAnimEventHook>& fresh) {
  const QAnimCallback cb = qEffAnimGetCallback(animation);
  if (cb && cb != AnimEventCallback) return nullptr;
  if (cb) {
    auto* data = static_cast<CQAnimEventHook*>(qEffAnimGetCallbackData(animation));
    if (AnimHookList().Contains(data)) return data;
  }
  fresh = std::make_unique<CQAnimEventHook>();
  return fresh.get();
}

// Puts a fresh record into the list and the record on the animation.
void attach(QAnimDef* animation, CQAnimEventHook* record, std::unique_ptr<CQAnimEventHook>& fresh) {
  if (fresh) record = AnimHookList().Append(std::move(fresh));
  qEffAnimSetCallback(animation, AnimEventCallback, record);
}

// The root, or the ancestor levels up, climbing only through single parents.
gwNode* valveNode(gwNode* root, int levels) {
  gwNode* n = root;
  for (int i = 0; n && i < levels; ++i) n = n->parentCount == 1 ? n->parents[0] : nullptr;
  return n;
}

struct InstallPass {
  CQAnimEventHook* record;
  bool hooked;
};

void installEvent(QAnimDef* animation, void* user, int32_t id) {
  auto* pass = static_cast<InstallPass*>(user);
  CQAnimEventHook* r = pass->record;
  if (id == kAnimEventBind || id == kAnimEventBindDestroyed) {
    CQTargetable* owner = CQNodeOwner(qEffAnimGetRootNode(animation)).GetEntity();
    if (owner && (!r->entity || r->entity == owner)) {
      r->entity = owner;
      pass->hooked = true;
    }
  } else if (id >= kAnimEventValveFirst && id <= kAnimEventValveLast) {
    gwNode* n = valveNode(qEffAnimGetRootNode(animation), (id - kAnimEventValveFirst) / 2);
    CQValve* v = n ? CQValve::GetOrCreate(n->name) : nullptr;
    if (v && (!r->valve || r->valve == v)) {
      r->valve = v;
      pass->hooked = true;
    }
  } else if (id < kAnimEventWake || id > kAnimEventDestroy) {
    pass->hooked = true;
  }
}

}  // namespace

void InstallAnimEventHooks() {
  for (QAnimDef* a = qEffAnimNextWithGameEvents(nullptr); a; a = qEffAnimNextWithGameEvents(a)) {
    std::unique_ptr<CQAnimEventHook> fresh;
    CQAnimEventHook* record = chooseRecord(a, fresh);
    if (!record) continue;
    InstallPass pass{record, false};
    qEffAnimForEachGameEvent(a, installEvent, &pass);
    if (pass.hooked) attach(a, record, fresh);
  }
}

bool InstallTurretAnimHooks(CQTargetable* entity, QAnimDef* animation) {
  if (!animation) return false;
  std::unique_ptr<CQAnimEventHook> fresh;
  CQAnimEventHook* record = chooseRecord(animation, fresh);
  if (!record) return false;
  if (record->entity && record->entity != entity) return false;
  if (!record->entity) record->entity = entity;
  attach(animation, record, fresh);
  return true;
}

void AnimHooksForgetEntity(CQTargetable* entity) {
  if (!entity) return;
  CQAnimHookList& list = AnimHookList();
  for (size_t i = 0; i < list.Count(); ++i)
    if (list.At(i)->entity == entity) list.At(i)->entity = nullptr;
}

void AnimEventCallback(QAnimDef* animation, void* record, int32_t id) {
  if (record) static_cast<CQAnimEventHook*>(record)->OnEvent(animation, id);
}

void CQAnimEventHook::OnEvent(QAnimDef* animation, int32_t id) {
  if (entity) entity->HandleEvent(id);
  if (id == kAnimEventTeleport) {
    AnimEventTeleportPlayer(GamePlayerVehicle(), true);
  } else if (id >= kAnimEventValveFirst && id <= kAnimEventValveLast) {
    if (valve) valve->SetValue((id - kAnimEventValveFirst) & 1);
  } else if (id >= kAnimEventFenceFirst && id <= kAnimEventFenceLast) {
    InOutNetsAnimEvent(animation, id);
  }
}

bool AnimEventTeleportPlayer(CQVehicle* vehicle, bool relative) {
  gwNode* via = gwListFindByName(kGwListAll, "viaNode");
  if (!via) {
    // A mission without the node cannot say where to go: the vehicle stays.
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "teleport event: the mission has no node \"viaNode\"");
    return false;
  }
  if (!vehicle) return false;
  QVec3 at{0, 0, 0}, turn{0, 0, 0};
  gwObject3DGetTranslate(via, &at.x, &at.y, &at.z);
  gwObject3DGetRotate(via, &turn.x, &turn.y, &turn.z);
  if (relative) {
    if (const float* p = vehicle->GetWorldPosition()) {
      at.x += p[0];
      at.y += p[1];
      at.z += p[2];
    }
  }
  vehicle->SetPlacement(&at, turn.y);
  return true;
}
