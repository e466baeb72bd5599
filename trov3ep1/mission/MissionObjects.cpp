// The default host's mission objects: targets, traps and turrets built after
// the mission's environment, the animation hooks over them, and their release.
#include "AnimHooks.h"
#include "GameState.h"
#include "MissionLoad.h"
#include "Target.h"
#include "Turret.h"
#include "Vehicle.h"

void CQMissionHost::LoadMissionObjects() {
  MfbCommanderReset();
  LoadTargetsForMission();
  LoadTrapsForMission();
  if (GameAiEnabled()) LoadTurretsForMission("aiTurrets.qrd", nullptr);
  InstallAnimEventHooks();
}

void CQMissionHost::FreeMissionObjects() {
  UnloadTurretsForMission();
  UnloadTargetsForMission();
  FreeAllNamedTargets();
}
