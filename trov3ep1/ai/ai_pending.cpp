#include "AiNetwork.h"
#include "AiPilot.h"

uint8_t AiPilotGetFlags(const CQAiPilot*) { return 0; }
void AiPilotSetFlags(CQAiPilot*, uint8_t) {}
bool AiPilotHasCommandMarker(const CQAiPilot*) { return false; }
void AiPilotCreateCommandMarker(CQAiPilot*) {}
void AiPilotDeleteCommandMarker(CQAiPilot*) {}
CQCmdTarget* AiPilotCommandMarker(const CQAiPilot*) { return nullptr; }
void AiPilotOnTargetingReset(CQAiPilot*) {}
bool AiPilotIsActive(CQAiPilot*) { return true; }
bool AiPilotKeepsRunning(CQAiPilot*) { return true; }

int AiWaynetIdBase() { return 0; }

void AiSquadMenuDraw(float) {}
const CQAiRegion* AiRegionFindInside(CQVehicle*) { return nullptr; }
const CQAiRegion* AiRegionFindOutside(CQVehicle*) { return nullptr; }
std::vector<QVec3> AiRegionPoints(const CQAiRegion*) { return {}; }
void AiPilotSetAutoLeaveTime(CQAiPilot*, float) {}
void AiPilotResumeNewestOrder(CQAiPilot*) {}
#include "AiState.h"
bool CanDeployAt(CQAiPilot*, CQAiOrder*) { return false; }
CQBasicVehicleController* AiVehicleControllerCreate(int) { return nullptr; }
void AiVehiclePathTidy(CQBasicVehicleController*) {}

// The station nets of a pilot's program, until programs answer nets by name.
CQAiStateDef* AiPilotProgramNetElement(CQAiPilot*, const char*, int) { return nullptr; }
