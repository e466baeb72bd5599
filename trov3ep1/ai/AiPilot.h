// What the vehicles ask of the AI pilots.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

class CQAiPilot;

// Bits of the pilot's flag byte.
constexpr uint8_t kAiPilotAlwaysLancemate = 0x01;
constexpr uint8_t kAiPilotLancemateWhenFriendlyTrov = 0x02;
constexpr uint8_t kAiPilotTurnedByFriendlyFire = 0x08;

uint8_t AiPilotGetFlags(const CQAiPilot* pilot);
void AiPilotSetFlags(CQAiPilot* pilot, uint8_t flags);
// The name of the pilot's parameter record; null without one.
const char* AiPilotGetName(const CQAiPilot* pilot);
bool AiPilotHasCommandMarker(const CQAiPilot* pilot);
// Gives the pilot a new command marker.
void AiPilotCreateCommandMarker(CQAiPilot* pilot);
// Deletes and forgets the pilot's command marker, if any.
void AiPilotDeleteCommandMarker(CQAiPilot* pilot);
// The pilot's targeting reset, active and keep-running operations.
void AiPilotOnTargetingReset(CQAiPilot* pilot);
bool AiPilotIsActive(CQAiPilot* pilot);
bool AiPilotKeepsRunning(CQAiPilot* pilot);

class CQAiProgram;
class CQTargetable;
// Builds the default behaviour program of an object; the mission's program
// registry owns it. Null when it cannot be built.
CQAiProgram* AiDefaultProgramCreate(CQTargetable* object);

struct CQAiParams;
class CQVehicle;
// A parameter block with default parameters and no triggers; null when the AI
// cannot make one.
CQAiParams* AiParamsCreate();
void AiParamsDestroy(CQAiParams* params);
void AiParamsCopy(CQAiParams* to, const CQAiParams* from);
void AiParamsClearTriggers(CQAiParams* params);
void AiParamsRunTriggers(CQAiParams* params, CQVehicle* vehicle);

// A free id of the persistent network range (10000-10099); -1 when every one
// is taken, and the caller then builds nothing.
int AiNetworkFreeId();
// The node-network registry's free id in [low, high), the preferred one when
// free; -1 when none is free.
int AiNetworkFreeId(int low, int high, int preferred);
// The first network id of waynets.
int AiWaynetIdBase();
class CQWaynet;
// Builds the nav points of the AI net `name` into the waynet (one per net
// node) under the network id; false when the net cannot be built.
bool AiNetBuildWaynet(CQWaynet* waynet, const char* name, int id);
// The pilot brain's voice name (null without one) and team number.
const char* AiPilotVoiceName(const CQAiPilot* pilot);
int AiPilotTeam(const CQAiPilot* pilot);
// The squad menu of the pocket commander, drawn after the HUD.
void AiSquadMenuDraw(float seconds);

// Mission regions: the last trigger region of the vehicle's controller whose
// name begins with "reg_inside_" (or "reg_outside_"); null without one.
struct CQAiRegion;
const CQAiRegion* AiRegionFindInside(CQVehicle* vehicle);
const CQAiRegion* AiRegionFindOutside(CQVehicle* vehicle);
// The region's outline in world x and z; empty without a region.
std::vector<QVec3> AiRegionPoints(const CQAiRegion* region);

// The pilot's auto-leave time (the net-leaving switches set it).
void AiPilotSetAutoLeaveTime(CQAiPilot* pilot, float seconds);
// After a teleport: hands the position of the state element that the pilot's
// newest order runs to its controller's position operation.
void AiPilotResumeNewestOrder(CQAiPilot* pilot);
