#include "AiNetwork.h"
#include "AiPilot.h"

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
CQBasicVehicleController* AiVehicleControllerCreate(int) { return nullptr; }
void AiVehiclePathTidy(CQBasicVehicleController*) {}
bool InOutNetsLoad(const char*) { return false; }
void InOutNetsUnload() {}
bool InOutNetsLoaded() { return false; }
