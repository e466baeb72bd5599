// The default host's mission objects: targets, traps, the valve file, the
// minefield and turrets built after the mission's environment, the animation
// hooks over them, and their release.
#include "AnimHooks.h"
#include "GameState.h"
#include "GameType.h"
#include "Minefield.h"
#include "MissionLoad.h"
#include "Target.h"
#include "Turret.h"
#include "ValveFile.h"
#include "Vehicle.h"

void CQMissionHost::LoadMissionObjects() {
  MfbCommanderReset();
  LoadTargetsForMission();
  LoadTrapsForMission();
  ValveFileLoad();
  // The mines need the database's weapon types, loaded with it.
  CQGameType* type = GameType();
  MinefieldLoad("landmines.qrd", type && type->GetMissionName() ? type->GetMissionName() : "");
  if (GameAiEnabled()) LoadTurretsForMission("aiTurrets.qrd", nullptr);
  InstallAnimEventHooks();
}

void CQMissionHost::FreeMissionObjects() {
  MinefieldClear();
  UnloadTurretsForMission();
  UnloadTargetsForMission();
  FreeAllNamedTargets();
}
