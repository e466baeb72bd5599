// What the vehicles and valves ask of the running mission.
#pragma once

#include <cstdint>

struct gwNode;

// The mission's kill zone: a vehicle whose centroid lies strictly between the
// heights while both flags are set is destroyed. Disabled until the mission sets it.
struct QMissionKillZone {
  uint8_t enabled = 0;
  uint8_t armed = 0;
  float lower = 0.0f;
  float upper = 0.0f;
};
QMissionKillZone& MissionKillZone();

// The mission time in seconds; 0 outside a mission.
float MissionGetTime();
// The mission's world node; null outside a mission.
gwNode* MissionGetWorld();

class CQInventory;
// The items salvaged in the running mission; null without a mission.
CQInventory* MissionGetSalvage();
