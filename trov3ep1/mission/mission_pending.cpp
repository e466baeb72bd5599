#include "Mission.h"


CQMcbWaynet* McbWaynetCreate(int32_t, const char*) { return nullptr; }
void McbWaynetDelete(CQMcbWaynet*) {}
void McbWaynetLoadHudIcons(CQMcbWaynet*) {}
bool MissionObjectivesPage(HudObjectivesSource*) { return false; }

void AnimHooksForgetEntity(CQEntity*) {}
