// Hooks that let scripted world animations drive game objects and mission
// valves: one record per hooked animation naming the object that receives its
// game-callback events and the valve its valve events set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PhaseListener.h"

struct QAnimDef;
class CQTargetable;
class CQValve;
class CQVehicle;

class CQAnimEventHook {
 public:
  // The entity hears every event first; then teleport, valve and fence events.
  void OnEvent(QAnimDef* animation, int32_t id);

  CQTargetable* entity = nullptr;
  CQValve* valve = nullptr;
};

// Owns every hook record. A database unload deletes them all; a mission
// unload only forgets their entities and valves (the animations keep
// pointing at the records).
class CQAnimHookList : public CQPhaseListener {
 public:
  int OnDatabaseUnload() override;
  int OnMissionUnload() override;

  bool Contains(const CQAnimEventHook* hook) const;
  CQAnimEventHook* Append(std::unique_ptr<CQAnimEventHook> hook);
  size_t Count() const { return hooks.size(); }
  CQAnimEventHook* At(size_t i) const { return i < hooks.size() ? hooks[i].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<CQAnimEventHook>> hooks;
};

CQAnimHookList& AnimHookList();

// Event ids the hooks give meaning to.
constexpr int32_t kAnimEventBind = 0;
constexpr int32_t kAnimEventTeleport = 17;
constexpr int32_t kAnimEventValveFirst = 42;  // 42..49: valve of the root or an ancestor, even ids 0, odd 1
constexpr int32_t kAnimEventValveLast = 49;
constexpr int32_t kAnimEventWake = 50;
constexpr int32_t kAnimEventSleep = 51;
constexpr int32_t kAnimEventDestroy = 52;
constexpr int32_t kAnimEventBindDestroyed = 56;
constexpr int32_t kAnimEventFenceFirst = 57;
constexpr int32_t kAnimEventFenceLast = 60;

// Mission load: hooks every animation that holds game-callback events.
void InstallAnimEventHooks();
// Hooks a turret's or target's animation to that entity; false when the
// animation carries another callback or its record has another entity.
bool InstallTurretAnimHooks(CQTargetable* entity, QAnimDef* animation);
void AnimHooksForgetEntity(CQTargetable* entity);
// The engine's game-callback entry for hooked animations.
void AnimEventCallback(QAnimDef* animation, void* record, int32_t id);
// Places the vehicle at the node "viaNode" (its position added when
// relative), heading by the node's turn about the vertical axis. Without the
// node nothing moves and the fault is reported; false then.
bool AnimEventTeleportPlayer(CQVehicle* vehicle, bool relative);
