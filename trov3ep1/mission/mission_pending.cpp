#include "Mission.h"


bool MissionGetHeightFade(float[4]) { return false; }
void MissionSetFadeOverlay(float) {}
bool MissionExteriorOverlay(bool*) { return false; }
void MissionShowExteriorOverlay(bool) {}
CQMcbWaynet* McbWaynetCreate(int32_t, const char*) { return nullptr; }
void McbWaynetDelete(CQMcbWaynet*) {}
void McbWaynetLoadHudIcons(CQMcbWaynet*) {}

void AnimHooksForgetEntity(CQEntity*) {}
