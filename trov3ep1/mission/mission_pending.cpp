#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }

bool MissionGetFog(int, QMissionFog*) { return false; }
bool MissionGetHeightFade(float[4]) { return false; }
void MissionSetFadeOverlay(float) {}
bool MissionExteriorOverlay(bool*) { return false; }
void MissionShowExteriorOverlay(bool) {}
CQMcbWaynet* McbWaynetCreate(int32_t, const char*) { return nullptr; }
void McbWaynetDelete(CQMcbWaynet*) {}
void McbWaynetLoadHudIcons(CQMcbWaynet*) {}
void MissionQueueAnnouncerSound(QSound*, int) {}
QSound* MissionDefaultObjectiveSound() { return nullptr; }
void MissionAddSalvage(const CQInventory*) {}
CQWaynet* MissionGetWaynet() { return nullptr; }
void MissionSetWaynet(CQWaynet*) {}
CQInventory* MissionGetSalvage() { return nullptr; }

// Filled in by the mission pipeline.
void MissionValveAbort() {}
void MissionValveComplete() {}
