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

struct QSound;
class CQInventory;
// Queues an announcer sound on the mission (higher priority first).
void MissionQueueAnnouncerSound(QSound* sound, int priority);
// The mission's default objective-progress sound; null without one.
QSound* MissionDefaultObjectiveSound();
// Adds a copy of the items to the mission's salvage list.
void MissionAddSalvage(const CQInventory* items);

class CQWaynet;
// The mission's active waynet; null outside a mission.
CQWaynet* MissionGetWaynet();
// Makes a waynet the mission's active one (the field-base waynet while the
// player chooses a deployment place).
void MissionSetWaynet(CQWaynet* waynet);
