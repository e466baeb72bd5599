// What the behaviour programs ask of the entry/exit nets.
#pragma once

// Drops every via link of the fences (before programs are rebuilt).
void InOutNetsRewind();
// Attaches the via states of every registered behaviour program to the fences.
void InOutNetsBindVias();

// ---- what the movement states ask of the fences ----
#include <cstdint>

#include "qmath.h"

class CQAiProgram;
class CQAiStateDef;
class CQVehicle;

// True when the straight way from -> to crosses a fence: out then holds the
// point to steer to instead (at the height of to). The answer is kept in the
// vehicle's route record.
bool InOutRouteTarget(CQVehicle* vehicle, const QVec3& from, const QVec3& to, QVec3* out, uint8_t mode);
// The same from the vehicle's world position, mode 0; to and out may be one buffer.
bool InOutRouteTargetFrom(CQVehicle* vehicle, const QVec3& to, QVec3* out);
// Gives the vehicle its route record when it has none yet.
void InOutRouteEnsure(CQVehicle* vehicle);
// When the vehicle's latest answer stands at a gate: the gate's program and
// via state, and true; false otherwise.
bool InOutRouteGate(CQVehicle* vehicle, CQAiProgram** program, CQAiStateDef** via);

// ---- the entry/exit nets as a set, by name ----
// Loads the entry/exit nets of that name (the developer tools use "ionet");
// false when none can be loaded.
bool InOutNetsLoad(const char* name);
void InOutNetsUnload();
bool InOutNetsLoaded();
