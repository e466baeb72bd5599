#include "Mission.h"

float MissionGetTime() { return 0.0f; }
gwNode* MissionGetWorld() { return nullptr; }
