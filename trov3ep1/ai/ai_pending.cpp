#include "AiNetwork.h"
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


// Filled in by the AI nets when they land.
void AiPathApproachVector(CQAiPathLink*, const QVec3*, const QVec3*, float) {}

int AiWaynetIdBase() { return 0; }
const char* AiPilotVoiceName(const CQAiPilot*) { return nullptr; }
int AiPilotTeam(const CQAiPilot*) { return 0; }

void AiSquadMenuDraw(float) {}
const CQAiRegion* AiRegionFindInside(CQVehicle*) { return nullptr; }
const CQAiRegion* AiRegionFindOutside(CQVehicle*) { return nullptr; }
std::vector<QVec3> AiRegionPoints(const CQAiRegion*) { return {}; }
void AiPilotTrackBegin(CQAiPilot*, const QVec3&, const QVec3&, float) {}
#include "InOutNets.h"
#include "ReaderFile.h"
CQAiNetwork* AiPathNetRead(int32_t, QRdrNode*, const char*) { return nullptr; }
void InOutNetsRewind() {}
void InOutNetsBindVias() {}
void AiThinkEnable() {}
void AiThinkDisable() {}
void AiPilotSetAutoLeaveTime(CQAiPilot*, float) {}
void AiPilotResumeNewestOrder(CQAiPilot*) {}
