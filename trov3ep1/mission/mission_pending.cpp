#include "Mission.h"


bool MissionObjectivesPage(HudObjectivesSource*) { return false; }

void AnimHooksForgetEntity(CQEntity*) {}
