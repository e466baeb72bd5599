// What other areas ask of a Trov.
#pragma once

#include "qmath.h"

class CQTrov;
class CQTargetable;

// The Trov's own tracked estimate of a target's velocity; false when it has none.
bool TrovVelocityEstimate(CQTrov* trov, CQTargetable* target, QVec3* out);
// The count of equipment items of a type the Trov carries.
int TrovEquipmentCount(CQTrov* trov, int type);
// The world point under the reticle of the Trov type's HUD; false without a HUD.
bool TrovHudAimPoint(CQTrov* trov, QVec3* out);

class CQTrovPart;
// The Trov that owns a body part, as a targetable; null without one.
CQTargetable* TrovPartOwner(CQTrovPart* part);

// ---- what the player's controls read of a Trov (null or not a Trov: neutral) ----
class CQVehicle;
// The vehicle as a Trov; null when it is not one.
CQTrov* TrovFromVehicle(CQVehicle* vehicle);
bool TrovIsShutDown(CQTrov* trov);
// The Trov's state number; 12 and 13 are the two fallen states.
int TrovGetState(CQTrov* trov);
int TrovJumpJetCount(CQTrov* trov);
// The torso part's auto-return flag ("TorsoAutoRtn").
bool TrovTorsoAutoReturn(CQTrov* trov);
void TrovTorsoSetFreeLook(CQTrov* trov, bool on);
void TrovShowCockpit(CQTrov* trov);
// Type data: throttle acceleration and deceleration rates, leg turn response.
float TrovAccelerationRate(CQTrov* trov);
float TrovDecelerationRate(CQTrov* trov);
float TrovTurnResponse(CQTrov* trov);
// Plays a cue of the Trov's type at a volume; the Trov keeps the handle.
void TrovPlayCue(CQTrov* trov, int cue, float volume);
void TrovSetCameraOrientationRate(CQTrov* trov, int camera, float rate);
// A jump-jet value in the Trov's units.
float TrovDivideByUnitFactor(float value);

// ---- what skins, cameras and the headlight ask of a Trov ----
class CQTrovSkin;
struct gwNode;
struct QQuat;
// The Trov's own skin (a copy it owns) and its replacement; the Trov keeps the new one.
CQTrovSkin* TrovGetSkin(CQTrov* trov);
void TrovSetSkin(CQTrov* trov, CQTrovSkin* skin);
// The Trov's model trees: 0 the body, 1 the other model it switches to.
gwNode* TrovGetModelTree(CQTrov* trov, int which);
// Pose and motion in the world.
bool TrovGetPosition(CQTrov* trov, QVec3* out);
bool TrovGetOrientation(CQTrov* trov, QQuat* out);
float TrovGetForwardSpeed(CQTrov* trov);
gwNode* TrovGetNode(CQTrov* trov);
bool TrovIsAlive(CQTrov* trov);
// Torso: its node, its aim rotation (false when it has none), its aim matrix
// (false when it has none), twist and pitch rates, the cockpit frame and look state.
gwNode* TrovTorsoNode(CQTrov* trov);
bool TrovTorsoAimRotation(CQTrov* trov, QQuat* out);
bool TrovTorsoAimMatrix(CQTrov* trov, QQuat* out);
float TrovTorsoTwistRate(CQTrov* trov);
float TrovTorsoPitchRate(CQTrov* trov);
void TrovTorsoShowCockpitFrame(CQTrov* trov, bool show);
void TrovTorsoClearLook(CQTrov* trov);
void TrovTorsoResetAimView(CQTrov* trov);
// The body's motion vector (head bob input).
bool TrovBodyMotion(CQTrov* trov, QVec3* out);
// The Trov is viewed from outside (fixed-angle looks).
void TrovSetViewedFromOutside(CQTrov* trov, bool outside);
void TrovClearWeaponGroupLock(CQTrov* trov);
// The camera manager began or stopped following the Trov.
void TrovSetCameraOn(CQTrov* trov, bool on);
// The Trov's heat-warning state (nonzero while it warns).
int TrovHeatWarning(CQTrov* trov);
// The zone of the Trov's current target that it aims at; -1 for none.
int TrovTargetedZone(CQTrov* trov);
// ---- what the pilot does with its vehicle (null: nothing, neutral answers) ----
class CQTrovConfig;
class CQWeaponGroups;
// The Trov as a vehicle: its team masks, the camera's target.
CQVehicle* TrovAsVehicle(CQTrov* trov);
CQWeaponGroups* TrovWeaponGroups(CQTrov* trov);
void TrovSnapToGround(CQTrov* trov, const QVec3* position, float heading);
void TrovSetInvincible(CQTrov* trov, bool on);
// Sets or clears bits of the Trov's control-flag word.
void TrovSetControlFlags(CQTrov* trov, unsigned bits, bool on);
// One step of the Trov's entity update.
void TrovUpdate(CQTrov* trov, float step);
// Sets the shut-down flag and the HUD state that power-up restores; clears
// the power-down request when asked.
void TrovMarkShutDown(CQTrov* trov, int hudState, bool clearPowerDownRequest);
void TrovSetShutdown(CQTrov* trov, int shutdown);
bool TrovWorldPosition(CQTrov* trov, QVec3* out);
// The forward vector of the Trov's matrix.
bool TrovForward(CQTrov* trov, QVec3* out);
void TrovRebuild(CQTrov* trov, const CQTrovConfig* config);
// The Trov's chassis id; -1 without a Trov.
int TrovChassisId(CQTrov* trov);
// Rebuilds the Trov with another chassis and that chassis's first configuration.
void TrovChangeChassis(CQTrov* trov, int chassis);
void TrovTakeCamera(CQTrov* trov);
void TrovSetLightMode(CQTrov* trov, int mode);
bool TrovTypeHasHud(CQTrov* trov);

// ---- what the HUD reads of a Trov ----
class CQHud;
struct HudRadarScene;
// The HUD of the Trov's type bound to it; null without one.
CQHud* TrovGetHud(CQTrov* trov);
// Fills the radar's view of the world around the Trov; false when it has none.
bool TrovRadarScene(CQTrov* trov, HudRadarScene* out);
// The radar mode the "Toggle Radar mode" command switches (the vehicle's flag 4).
bool TrovRadarAlertMode(CQTrov* trov);
// Health 0..1.
float TrovHealthRatio(CQTrov* trov);
// What the developer lines show of the Trov.
struct QTrovDevInfo {
  const char* name = "";
  bool jumping = false;
  int position[3] = {};
  int velocityM[3] = {}, velocityW[3] = {};
  const char* stateName = "";
  float throttleTarget = 0.0f, throttleSpeed = 0.0f, moveW = 0.0f, moveV = 0.0f;
  float legs[2] = {};
  const char* animations[2] = {"", ""};
  int zoneCount = 0;
  const char* vehicleZones = "";
  const char* cameraZones = "";
};
bool TrovGetDevInfo(CQTrov* trov, QTrovDevInfo* out);

// ---- what the weapons ask of a Trov ----
struct QWepType;
struct gwDIHit;
// The Trov's weapon-hit operation: damage by zone, heat, knock-back; the
// engine's hit-callback result.
int TrovOnWeaponHit(CQTrov* trov, QWepType* weapon, gwDIHit* hit, float damage);

// ---- what the AI pilots ask of a Trov ----
// Sets the jump-jet fuel (0..1); the AI keeps its jets full.
void TrovSetJumpJetFuel(CQTrov* trov, float fuel);
// The ground speed of a throttle fraction.
float TrovSpeedOfFraction(CQTrov* trov, float fraction);
// A jump-jet value from the Trov's units to the world's.
float TrovScaleByUnitFactor(float value);
// ---- the HUD's lock cues and displays ----
struct HudVehicleState;
// Stops a cue of the Trov's type that the Trov plays; whether it still plays.
void TrovStopCue(CQTrov* trov, int cue);
bool TrovCueRunning(CQTrov* trov, int cue);
// Fills what the HUD's displays read of the Trov; false when it has nothing.
bool TrovHudState(CQTrov* trov, HudVehicleState* out);
// The mission's player Trov: made from its type data with the slot's
// configuration under the given name (null when it cannot be made), placed at
// a position and heading (radians), and deleted at the mission's unload.
class CQTrovSlot;
class CQTrovData;
CQTrov* TrovCreatePlayer(CQTrovData* type, const CQTrovSlot* slot, const char* name);
void TrovPlace(CQTrov* trov, const float position[3], float heading);
void TrovDelete(CQTrov* trov);
