#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }

// Placeholders until the objectives are built: nothing is read, no set is kept.
#include "Objectives.h"

bool ObjectivesRead(QRdrNode*, char**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**) {
  return false;
}
void ObjectivesFree(char**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**) {}
int CQObjectiveSets::Add(char*, CQObjectiveList*, CQObjectiveList*, CQObjectiveList*, CQObjectiveList*) { return -1; }
void CQObjectiveSets::Clear() {}
int CQObjectiveSets::Select(int) { return -1; }
int CQObjectiveSets::GetCurrent(char**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**) {
  return -1;
}
int CQObjectiveSets::Next(char**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**, CQObjectiveList**) {
  return -1;
}

// Placeholder until the mission's salvage is built: no salvage list.
CQInventory* MissionGetSalvage() { return nullptr; }
