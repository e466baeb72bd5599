#include "PhaseListener.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct Registry {
  std::vector<CQPhaseListener*> listeners;
};

// A pointer, not an object: listeners register during static construction,
// before any file-scope registry of this file would be guaranteed to exist.
Registry* gRegistry = nullptr;

template <typename Fn>
void fireAll(Fn fn) {
  if (!gRegistry) return;
  // A copy: a listener may leave (or another join) while being told.
  std::vector<CQPhaseListener*> now = gRegistry->listeners;
  for (CQPhaseListener* l : now) {
    if (!gRegistry) return;
    const auto& live = gRegistry->listeners;
    if (std::find(live.begin(), live.end(), l) == live.end()) continue;
    fn(l);
  }
}

}  // namespace

CQPhaseListener::CQPhaseListener() {
  if (!gRegistry) {
    gRegistry = new (std::nothrow) Registry;
    if (!gRegistry) return;  // stays unregistered
  }
  try {
    gRegistry->listeners.push_back(this);
  } catch (const std::bad_alloc&) {
    if (gRegistry->listeners.empty()) {
      delete gRegistry;
      gRegistry = nullptr;
    }
  }
}

CQPhaseListener::~CQPhaseListener() {
  if (!gRegistry) return;
  auto& v = gRegistry->listeners;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (v.empty()) {
    delete gRegistry;
    gRegistry = nullptr;
  }
}

void PhaseFireDatabaseLoaded() { fireAll([](CQPhaseListener* l) { l->OnDatabaseLoaded(); }); }
void PhaseFireMissionEnvironmentLoaded() { fireAll([](CQPhaseListener* l) { l->OnMissionEnvironmentLoaded(); }); }
void PhaseFireMissionLoaded() { fireAll([](CQPhaseListener* l) { l->OnMissionLoaded(); }); }
void PhaseFireMissionStart() { fireAll([](CQPhaseListener* l) { l->OnMissionStart(); }); }
void PhaseFireDatabaseUnload() { fireAll([](CQPhaseListener* l) { l->OnDatabaseUnload(); }); }
void PhaseFireMissionUnload() { fireAll([](CQPhaseListener* l) { l->OnMissionUnload(); }); }

int PhaseListenerCount() { return gRegistry ? static_cast<int>(gRegistry->listeners.size()) : 0; }
bool PhaseRegistryExists() { return gRegistry != nullptr; }
