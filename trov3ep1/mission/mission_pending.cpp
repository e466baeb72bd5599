#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }

bool MissionGetFog(int, QMissionFog*) { return false; }
bool MissionGetHeightFade(float[4]) { return false; }
void MissionSetFadeOverlay(float) {}
bool MissionExteriorOverlay(bool*) { return false; }
void MissionShowExteriorOverlay(bool) {}
