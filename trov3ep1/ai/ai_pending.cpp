#include "AiPilot.h"

uint8_t AiPilotGetFlags(const CQAiPilot*) { return 0; }
void AiPilotSetFlags(CQAiPilot*, uint8_t) {}
const char* AiPilotGetName(const CQAiPilot*) { return nullptr; }
bool AiPilotHasCommandMarker(const CQAiPilot*) { return false; }
void AiPilotCreateCommandMarker(CQAiPilot*) {}
void AiPilotDeleteCommandMarker(CQAiPilot*) {}
void AiPilotOnTargetingReset(CQAiPilot*) {}
bool AiPilotIsActive(CQAiPilot*) { return true; }
bool AiPilotKeepsRunning(CQAiPilot*) { return true; }
CQAiProgram* AiDefaultProgramCreate(CQTargetable*) { return nullptr; }

CQAiParams* AiParamsCreate() { return nullptr; }
void AiParamsDestroy(CQAiParams*) {}
void AiParamsCopy(CQAiParams*, const CQAiParams*) {}
void AiParamsClearTriggers(CQAiParams*) {}
void AiParamsRunTriggers(CQAiParams*, CQVehicle*) {}

void AiSquadMenuDraw(float) {}
const CQAiRegion* AiRegionFindInside(CQVehicle*) { return nullptr; }
const CQAiRegion* AiRegionFindOutside(CQVehicle*) { return nullptr; }
std::vector<QVec3> AiRegionPoints(const CQAiRegion*) { return {}; }
