// What the HUD's displays read of their vehicle, its target and its weapons
// each frame, in one record the Trov fills (TrovHudState) and tests fill
// directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HudDamage.h"
#include "qmath.h"

struct gwNode;

// A screen position with the projection's out-code: 0 on screen, 1 left,
// 2 right, 4 above, 8 below (corners combine two bits).
struct HudProjection {
  int32_t code = 0;
  float x = 0.0f, y = 0.0f;
  float topY = 0.0f;  // the target's position raised by its height
};

struct HudTargetState {
  bool present = false;  // a live target reference
  uint32_t serial = 0;  // changes when the vehicle takes another target
  bool hasObject = true;  // the reference has a target object
  bool dead = false;
  bool trov = false;
  std::string displayName;
  std::string chassisName, configName;
  bool configNameHidden = false;
  float distance = 0.0f;
  uint32_t teamMask = 0;
  int32_t ecm = 0;
  bool shutDown = false;
  int32_t chassisId = 0;
  bool beaconRunning = false;
  std::string zoneName;  // the body zone aimed at; "" none
  std::string awaitingOrder;  // the unit waiting for an order; "" none
  HudDamageState damage;
  // Projections by the main camera and by the zoom camera.
  HudProjection main, zoom;
  // The aim-lead point on screen, when the vehicle has a target computer and it projects.
  bool leadOnScreen = false;
  float leadX = 0.0f, leadY = 0.0f;
  // The target's scene node, its position, its size and height values and
  // the reference's direction vector (for the target camera); null none.
  gwNode* node = nullptr;
  QVec3 position{};
  QVec3 direction{};
  float size = 0.0f, height = 0.0f;
};

// One line of the weapon list: a weapon of a group.
struct HudWeaponState {
  std::string name;
  int32_t index = -1;  // the weapon's index
  float recycle = 1.0f;  // 0..1, 1 ready
  float damage = 0.0f;  // 0..1, 1 destroyed
  int32_t ammo = -1;  // -1 shows none
  bool canFire = true;  // enabled, timer run out, ammunition left, damage below 1
  bool locks = false;  // locks on and is ready
};

struct HudWeaponGroupState {
  std::vector<HudWeaponState> weapons;
  int32_t selected = 0;  // the group's selected weapon (position in weapons)
};

constexpr int kHudWeaponGroups = 5;
constexpr int kHudEquipmentTypes = 15;

// One hit of the view ray, as the segment query gives it.
struct HudAimHit {
  gwNode* node = nullptr;
  QVec3 point{};
  float distance = 0.0f;  // from the ray's start
  bool aimable = true;  // the node's class is not marked as not aimable
  bool vehicle = false;  // the node belongs to a vehicle
  bool vehicleActive = false;
  int32_t ownerKind = 0;  // the owner kind bits of a node that is no vehicle
  bool isTarget = false;  // the vehicle's current target
  std::string name;  // the aimed object's display name
};

struct HudVehicleState {
  uint32_t allyMask = 0, enemyMask = 0;
  // Gauges.
  float speed = 0.0f, throttle = 0.0f;
  bool jumpJets = false;
  float fuel = 0.0f, heat = 0.0f, heatTrend = 0.0f, coolant = 1.0f;
  // Weapons.
  HudWeaponGroupState groups[kHudWeaponGroups];
  int32_t currentGroup = 0;
  int32_t fireMode = 0;
  float weaponRange = 0.0f;  // of the selected group
  bool hasWeapons = false;
  // Equipment by type, and what the AMS and MASC entries show.
  int32_t equipment[kHudEquipmentTypes] = {};
  bool amsPresent = false, amsOn = false;
  int32_t amsAmmo = 0;
  float mascLevel = 0.0f;
  int32_t weaponCount = 0;
  // The vehicle.
  int32_t chassisId = 0;
  int32_t techBase = 0;
  bool shutDown = false;
  HudDamageState damage;
  HudTargetState target;
  // The reticle's aim: its offset on screen and the hits of its view ray.
  float aimOffset[2] = {};
  std::vector<HudAimHit> aimHits;
  float aimReach = 0.0f;
  QVec3 aimRayEnd{};
  bool targetComputer = false;
  // The scene the camera views and the view ray use; null while the vehicle
  // has no node (the 2D displays work without).
  gwNode* node = nullptr;
  gwNode* world = nullptr;
  gwNode* mainCamera = nullptr;
  float modelHeight = 0.0f;  // the model node's height above the vehicle position
  gwNode* cockpit = nullptr;  // cockpit parts the own view hides; null none
  gwNode* aimMarker = nullptr;  // the vehicle's own aim marker; null none
  std::vector<gwNode*> contactNodes;  // the contacts' nodes
};

// The kind of a target for the vehicle: 0 enemy, 1 ally, 2 other.
int HudTargetKind(const HudVehicleState& vehicle, const HudTargetState& target);
