// The ground-vehicle simulation: the frame pass over every entity, one
// simulation frame of a basic vehicle (basic and track modes), steering,
// the speed and skid laws, suspension, collisions and bounces, impulses.
#pragma once

#include "BasicController.h"
#include "qmath.h"

class CQBasicVehicle;
struct gwDIHit;
struct gwDIResult;

// The least turn rate turn radii are computed with (a vehicle that cannot
// turn would otherwise have an infinite radius).
constexpr float kMinTurnRate = 0.01f;

// The frame's time and its reciprocal (10000 for a frame without time).
float VehicleFrameTime();
float VehicleFrameRate();
// Sets the frame time as VehicleFrame does (tests step the simulation alone).
void VehicleSetFrameTime(float dt);

// Every entity begins the frame, the player's vehicle updates first, the
// rest update when the list's update is on, then every entity ends the frame.
void VehicleFramePass(float dt);
// Whether the frame pass updates the entity list (a game flag; on by default).
void VehicleSetListUpdate(bool on);

// One simulation frame of the vehicle (nothing when it has no controller).
void SimulateStep(CQBasicVehicle* vehicle);
// The turn rate from the turn input (the controller's Steer).
void SteerTurnRate(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt);
// The AI pilots' direct steering: the rate is the input times the limit.
void SteerDirect(CQVehicleSimRecord& r);
// Forward and side speeds from the throttle (not skidding).
void ApplySpeedLaw(CQVehicleSimRecord& r, const CQDynamicsBlock& p, float dt);
// Heading kept within -2 pi..2 pi.
float WrapHeading(float heading);
// Asks the vehicle to turn toward the direction (x, z).
void HeadingRequest(CQVehicleSimRecord& r, float x, float z);
// A knock: angular strength a tilts, linear strength b pushes.
void ApplyImpulse(CQBasicVehicle* vehicle, const QVec3* direction, float a, float b);
// The index of the highest hit of a ground query at or below top; -1 for none.
int HighestHitBelow(const gwDIResult& result, float top);
// The entity's zone from a ground hit (the first id it shares with the
// mission's zones, else its own first id).
void SetZoneFromHit(CQBasicVehicle* vehicle, const gwDIHit& hit);
// Places the vehicle on the ground at the position with the heading.
void PlaceBasicVehicle(CQBasicVehicle* vehicle, const QVec3* position, float heading);
