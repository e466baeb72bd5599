#include "AiNetwork.h"
#include "AiPilot.h"

uint8_t AiPilotGetFlags(const CQAiPilot*) { return 0; }
void AiPilotSetFlags(CQAiPilot*, uint8_t) {}
bool AiPilotHasCommandMarker(const CQAiPilot*) { return false; }
void AiPilotCreateCommandMarker(CQAiPilot*) {}
void AiPilotDeleteCommandMarker(CQAiPilot*) {}
void AiPilotOnTargetingReset(CQAiPilot*) {}
bool AiPilotIsActive(CQAiPilot*) { return true; }
bool AiPilotKeepsRunning(CQAiPilot*) { return true; }


// Filled in by the AI nets when they land.
void AiPathApproachVector(CQAiPathLink*, const QVec3*, const QVec3*, float) {}

int AiWaynetIdBase() { return 0; }

void AiSquadMenuDraw(float) {}
const CQAiRegion* AiRegionFindInside(CQVehicle*) { return nullptr; }
const CQAiRegion* AiRegionFindOutside(CQVehicle*) { return nullptr; }
std::vector<QVec3> AiRegionPoints(const CQAiRegion*) { return {}; }
#include "InOutNets.h"
#include "ReaderFile.h"
CQAiNetwork* AiPathNetRead(int32_t, QRdrNode*, const char*) { return nullptr; }
void InOutNetsRewind() {}
void InOutNetsBindVias() {}
void AiPilotSetAutoLeaveTime(CQAiPilot*, float) {}
void AiPilotResumeNewestOrder(CQAiPilot*) {}
#include "AiState.h"
#include "AttackPlanner.h"
CQAttackPlanner::CQAttackPlanner() = default;
CQAttackPlanner::~CQAttackPlanner() = default;
void CQAttackPlanner::Bind(CQAiPilot* p) { pilot = p; }
void CQAttackPlanner::HoldFire() {}
void CQAttackPlanner::SetPreferredTarget(CQTargetable*) {}
void CQAttackPlanner::Step(float) {}
void CQAttackPlanner::Forget(CQTargetable*) {}
bool CanDeployAt(CQAiPilot*, CQAiOrder*) { return false; }
bool InOutRouteTarget(CQVehicle*, const QVec3&, const QVec3&, QVec3*, uint8_t) { return false; }
bool InOutRouteTargetFrom(CQVehicle*, const QVec3&, QVec3*) { return false; }
void InOutRouteEnsure(CQVehicle*) {}
bool InOutRouteGate(CQVehicle*, CQAiProgram**, CQAiStateDef**) { return false; }
bool InOutNetsLoad(const char*) { return false; }
void InOutNetsUnload() {}
bool InOutNetsLoaded() { return false; }
