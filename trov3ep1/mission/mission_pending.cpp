#include "Mission.h"


bool MissionGetHeightFade(float[4]) { return false; }
void MissionSetFadeOverlay(float) {}
bool MissionExteriorOverlay(bool*) { return false; }
void MissionShowExteriorOverlay(bool) {}
bool MissionObjectivesPage(HudObjectivesSource*) { return false; }

void AnimHooksForgetEntity(CQEntity*) {}
