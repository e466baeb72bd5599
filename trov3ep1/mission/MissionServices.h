// What objectives, the waynet, voice cues and maps read of the running game:
// the clock, the player's vehicle and what it aims at, the HUD, input, sounds
// and the camera's projection. The program uses the default services, which
// ask the areas that own each thing; tests install their own to stage a
// mission without a world.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

class CQVehicle;
class CQWaynet;
class CQTargetable;
class CQInventory;
struct QSound;
struct QSndVoice;
struct QImage;
struct gwNode;
struct gwDIHit;

class CQMissionServices {
 public:
  virtual ~CQMissionServices() = default;

  // ---- the mission ----
  // The mission clock in seconds.
  virtual float Clock();
  // The current pilot's vehicle; null when there is none.
  virtual CQVehicle* PlayerVehicle();
  // The type id of the current pilot's game record (GameState.h kinds).
  virtual int GameType();
  // Appends a name to the current campaign record's persistent names; false
  // when no campaign record is current.
  virtual bool CampaignAddPersistentName(const char* name);
  virtual void QueueAnnouncerSound(QSound* sound, int priority);
  virtual QSound* DefaultObjectiveSound();
  // Adds items to the mission's salvage list (the inventory stays the caller's).
  virtual void AddSalvage(const CQInventory* items);
  virtual CQTargetable* FindTargetable(const char* name);
  // The mission's active waynet and its change.
  virtual CQWaynet* Waynet();
  virtual void SetWaynet(CQWaynet* waynet);
  // Every vehicle of the mission that objectives may name (enabled or not).
  virtual std::vector<CQVehicle*> MissionVehicles();
  virtual bool VehicleExcludedFromObjectives(CQVehicle* vehicle);
  virtual uint32_t VehicleEnemyMask(CQVehicle* vehicle);

  // ---- the player's vehicle (null vehicle: false or neutral answers) ----
  virtual bool VehiclePosition(CQVehicle* vehicle, QVec3* out);
  virtual bool VehicleForward(CQVehicle* vehicle, QVec3* out);
  // The vehicle is the camera's followed vehicle and its type shows a HUD.
  virtual bool VehicleShowsHud(CQVehicle* vehicle);
  // The speed the HUD gauges show (speed times 3.6).
  virtual float VehicleHudSpeed(CQVehicle* vehicle);
  virtual int VehicleHeatWarning(CQVehicle* vehicle);
  // The weapon index of the current weapon; -1 without one.
  virtual int VehicleCurrentWeapon(CQVehicle* vehicle);
  // The current weapon group index; -1 without groups.
  virtual int VehicleCurrentGroup(CQVehicle* vehicle);
  // The current target and its targeted zone (-1 for none).
  virtual CQTargetable* VehicleTarget(CQVehicle* vehicle, int* zone);
  // The team mask of the vehicle; 0 without one.
  virtual uint32_t VehicleTeamMask(CQVehicle* vehicle);
  virtual bool TargetablePosition(CQTargetable* object, QVec3* out);
  // The object's enabled flag (0 once disabled or destroyed).
  virtual int TargetableEnabled(CQTargetable* object);
  virtual const char* TargetableDisplayName(CQTargetable* object);

  // ---- the mobile field-base commander ----
  virtual int MfbCountAvailable();
  virtual int MfbMode();
  virtual void MfbDeploy(CQVehicle* toward);
  virtual void MfbNextStep();
  virtual bool MfbAccepts(CQVehicle* vehicle);
  virtual void MfbPlayCue(int cue);

  // ---- HUD and camera ----
  // One line, shown as it is for the given seconds.
  virtual void HudPrint(float seconds, const char* text);
  virtual void HudObjectivesBuild();
  // The node under the HUD reticle; null for none.
  virtual gwNode* HudAimNode();
  virtual bool HudHasWeapon(int weapon);
  virtual bool CameraForward(QVec3* out);
  // Projects a world point through the current camera into screen pixels,
  // clamped to the screen; answers where it lay off screen: bit 1 left, 2
  // right, 4 above, 8 below (0 on screen).
  virtual uint32_t ProjectPoint(const QVec3* point, QVec3* screen);
  virtual void DisplaySize(int* width, int* height);

  // ---- input ----
  virtual int32_t KeyState(int32_t key);
  virtual int32_t JoyButtonState(int32_t button);
  virtual int32_t MouseButtonState(int32_t button);

  // ---- sounds ----
  virtual QSound* FindSound(const char* name);
  virtual QSndVoice* PlaySound(QSound* sound, float volume);
  virtual QSndVoice* PlaySoundAt(QSound* sound, float volume, const QVec3* position);
  // The user data the sound module keeps for a sound (its voice-cue record).
  virtual void* SoundUserData(QSound* sound);

  // ---- images ----
  virtual QImage* AcquireImage(const char* name);
  virtual void ReleaseImage(QImage* image);

  // ---- the world ----
  // The height of the ground below (x, y, z) in the mission's world; false
  // without a world or a hit. hit, when given, receives the first hit.
  virtual bool GroundBelow(float x, float y, float z, gwDIHit* hit);
};

// The services in use; never null.
CQMissionServices& MissionServices();
// Installs services (null restores the defaults); returns the previous ones.
CQMissionServices* MissionServicesInstall(CQMissionServices* services);
