#include "AiNetwork.h"
#include "AiPilot.h"

void AiPilotOnTargetingReset(CQAiPilot*) {}
bool AiPilotIsActive(CQAiPilot*) { return true; }
bool AiPilotKeepsRunning(CQAiPilot*) { return true; }

int AiWaynetIdBase() { return 0; }

const CQAiRegion* AiRegionFindInside(CQVehicle*) { return nullptr; }
const CQAiRegion* AiRegionFindOutside(CQVehicle*) { return nullptr; }
std::vector<QVec3> AiRegionPoints(const CQAiRegion*) { return {}; }
void AiPilotResumeNewestOrder(CQAiPilot*) {}
#include "AiState.h"
bool InOutNetsLoad(const char*) { return false; }
void InOutNetsUnload() {}
bool InOutNetsLoaded() { return false; }

// The station nets of a pilot's program, until programs answer nets by name.
CQAiStateDef* AiPilotProgramNetElement(CQAiPilot*, const char*, int) { return nullptr; }
