// What the rest of the game asks of the entry/exit nets: the point to steer
// to instead of a goal behind a fence, fences switched by animation events,
// the gates (via states) of behaviour programs, the mission's groups and the
// developer walls.
#pragma once

#include <cstdint>

#include "qmath.h"

class CQVehicle;
class CQInOutGroup;
struct CQInOutRoute;
struct CQInOutSelector;
struct gwNode;
struct QAnimDef;

// Drops every via link of the fences (before programs are rebuilt).
void InOutNetsRewind();
// Attaches the via states of every registered behaviour program to the fences.
void InOutNetsBindVias();

// True when the straight way from -> to needs a detour; the point to steer
// to goes to out with to's height (out may be to itself). The answer is
// recorded in the vehicle's route record (its push record, made on first
// use). mode is kept with the query and changes nothing. Gates are open to
// Trovs with jump jets.
bool InOutRouteTarget(CQVehicle* vehicle, const QVec3* from, const QVec3* to, QVec3* out, uint8_t mode);
// The same from the vehicle's world position, mode 0.
bool InOutRouteTargetFrom(CQVehicle* vehicle, const QVec3* to, QVec3* out);
// The vehicle's route record, made when it has none; null without a vehicle.
CQInOutRoute* InOutRouteOf(CQVehicle* vehicle);

// Animation events 57 to 60 switch the current group's fences named after
// the animation's root node (the definition's own name without a root):
// 57 yellow, 59 cyan, 60 blue, any other code red fences on, the others of
// that name off.
void InOutNetsAnimEvent(QAnimDef* definition, int32_t code);
// The same by fence name.
void InOutNetsAnimEventNamed(const char* name, int32_t code);

// Builds every group from the scene's "inout" group (after the world
// database loads) and removes that group from the scene.
void InOutNetsBuild();
// The same from a world and a selector (null world: no groups).
void InOutNetsBuildFrom(gwNode* world, const CQInOutSelector& selector);
// Deletes every group (database unload).
void InOutNetsFreeAll();
// Makes group index of the built groups current (null when none); the
// mission load picks the selector's index.
void InOutNetsSelectGroup(int32_t index);
// The groups and the current one; tests install their own (owned from then on).
int32_t InOutNetsGroupCount();
CQInOutGroup* InOutNetsGroup(int32_t index);
CQInOutGroup* InOutNetsCurrentGroup();
void InOutNetsAdoptGroups(CQInOutGroup** groups, int32_t count);

// Developer walls: Select builds the display of the current group when name
// is not null and removes it when null; Clear removes it; Empty answers
// whether none exists.
void InOutNetsSelect(const char* name);
void InOutNetsClear();
bool InOutNetsEmpty();

// ---- the same for the movement states and the ground vehicles ----
class CQAiProgram;
class CQAiStateDef;
// By reference: the movement states' form of the two queries above.
bool InOutRouteTarget(CQVehicle* vehicle, const QVec3& from, const QVec3& to, QVec3* out, uint8_t mode);
bool InOutRouteTargetFrom(CQVehicle* vehicle, const QVec3& to, QVec3* out);
// Gives the vehicle its route record when it has none yet.
void InOutRouteEnsure(CQVehicle* vehicle);
// When the vehicle's latest answer stands at a gate: the gate's program and
// via state, and true; false otherwise.
bool InOutRouteGate(CQVehicle* vehicle, CQAiProgram** program, CQAiStateDef** via);
// For a ground vehicle's collision pass, its entry/exit route record: true
// when the vehicle came from a forbidden side, its position was recorded, it
// was queried this frame and its allowed frame lies within the last five
// frames; then normal is the record's result point and contact its last
// allowed position. False otherwise (and without a record).
bool InOutRouteBounce(const CQInOutRoute* route, QVec3* normal, QVec3* contact);

// ---- the entry/exit nets as a set, by name ----
// Loads the entry/exit nets of that name (the developer tools use "ionet");
// false when none can be loaded.
bool InOutNetsLoad(const char* name);
void InOutNetsUnload();
bool InOutNetsLoaded();
