// Placeholders until these screens are built: no state.
#include "FrontEndStates.h"

CQState* CreateActionState() { return nullptr; }
CQState* CreatePilotState() { return nullptr; }
CQState* CreateCampaignState() { return nullptr; }
CQState* CreateTrainingState() { return nullptr; }
CQState* CreateStandaloneState() { return nullptr; }

void BriefingProgressLine(const char*) {}
void BriefingSetProgress(float) {}
