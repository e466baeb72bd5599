// Objects told when a mission's database and mission load, play and unload,
// without the mission object knowing who they are.
#pragma once

// Every listener joins one global registry when it is constructed and leaves
// it when destroyed; the registry exists while at least one listener does.
// Each notification's result is read by nobody; the base does nothing and
// answers 1. Registration happens during static construction (no lock);
// notifications 1 to 3, and 5 when a load replaces the database, run on the
// mission loader thread.
class CQPhaseListener {
 public:
  CQPhaseListener();
  virtual ~CQPhaseListener();
  CQPhaseListener(const CQPhaseListener&) = delete;
  CQPhaseListener& operator=(const CQPhaseListener&) = delete;

  virtual int OnDatabaseLoaded() { return 1; }
  virtual int OnMissionEnvironmentLoaded() { return 1; }
  virtual int OnMissionLoaded() { return 1; }
  virtual int OnMissionStart() { return 1; }
  virtual int OnDatabaseUnload() { return 1; }
  virtual int OnMissionUnload() { return 1; }
};

// Each calls its notification on every registered listener in registration
// order; nothing when none is registered.
void PhaseFireDatabaseLoaded();
void PhaseFireMissionEnvironmentLoaded();
void PhaseFireMissionLoaded();
void PhaseFireMissionStart();
void PhaseFireDatabaseUnload();
void PhaseFireMissionUnload();

// How many listeners are registered; false from PhaseRegistryExists when the
// registry has been freed.
int PhaseListenerCount();
bool PhaseRegistryExists();
