#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }

CQMcbWaynet* McbWaynetCreate(int32_t, const char*) { return nullptr; }
void McbWaynetDelete(CQMcbWaynet*) {}
void McbWaynetLoadHudIcons(CQMcbWaynet*) {}
