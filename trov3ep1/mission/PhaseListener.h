// Objects told when a mission's database and mission load, play and unload.
#pragma once

// Each notification's result is read by nobody; the base does nothing and
// answers 1. The registry that calls them comes with the mission pipeline.
class CQPhaseListener {
 public:
  CQPhaseListener() = default;
  virtual ~CQPhaseListener() = default;
  virtual int OnDatabaseLoaded() { return 1; }
  virtual int OnMissionEnvironmentLoaded() { return 1; }
  virtual int OnMissionLoaded() { return 1; }
  virtual int OnMissionStart() { return 1; }
  virtual int OnDatabaseUnload() { return 1; }
  virtual int OnMissionUnload() { return 1; }
};
