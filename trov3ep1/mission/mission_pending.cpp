#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }
void MissionQueueAnnouncerSound(QSound*, int) {}
QSound* MissionDefaultObjectiveSound() { return nullptr; }
void MissionAddSalvage(const CQInventory*) {}
CQWaynet* MissionGetWaynet() { return nullptr; }
void MissionSetWaynet(CQWaynet*) {}
