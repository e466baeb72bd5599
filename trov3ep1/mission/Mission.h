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

// The mission's fog settings, normal and underwater.
struct QMissionFog {
  int32_t state = 0;  // 0 off, 1 linear, 2 exponential
  float color[3] = {0, 0, 0};
  float nearDist = 0.0f, farDist = 0.0f;
  float altitudeLow = 0.0f, altitudeHigh = 0.0f;
};
// False when the mission has none of that kind.
bool MissionGetFog(int underwater, QMissionFog* out);
// The height fade's four bounds, lowest first; false when none is configured.
bool MissionGetHeightFade(float bounds[4]);
void MissionSetFadeOverlay(float value);
// The exterior overlay: false when the mission has none, else its shown state.
bool MissionExteriorOverlay(bool* shown);
void MissionShowExteriorOverlay(bool show);
// The mobile field base's waynet, built by the waynet code for McbWaynetGet.
class CQMcbWaynet;
// A waynet registered under id with that name; null when it cannot be made.
CQMcbWaynet* McbWaynetCreate(int32_t id, const char* name);
// Deletes it through its own destroy operation.
void McbWaynetDelete(CQMcbWaynet* waynet);
// Loads the waynet's HUD icons.
void McbWaynetLoadHudIcons(CQMcbWaynet* waynet);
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
class CQInventory;
// The items salvaged in the running mission; null without a mission.
CQInventory* MissionGetSalvage();

// What the HUD's objectives page lists: title, groups, result and keys;
// false without a mission.
struct HudObjectivesSource;
bool MissionObjectivesPage(HudObjectivesSource* out);
// Loads the mission object's common database of a kind (6: the vehicle
// lab's) when the scene graph holds none yet; false when nothing was loaded.
bool MissionLoadDatabase(int kind);
// Takes down a database that MissionLoadDatabase loaded (no mission on it):
// the screen that loaded one for itself leaves no scene behind.
void MissionUnloadDatabase();
// What the mission valves may ask of the mission: abort (the failure path the
// player's vehicle death takes) and the valve-completion operation.
void MissionValveAbort();
void MissionValveComplete();
class CQEntity;
// The animation-event hooks forget a departing entity.
void AnimHooksForgetEntity(CQEntity* entity);
