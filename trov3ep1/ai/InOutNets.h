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
// For a ground vehicle's collision pass, its entry/exit route record: true
// when the vehicle came from a forbidden side, its position was recorded, it
// was queried this frame and its allowed frame lies within the last five
// frames; then normal is the record's result point and contact its last
// allowed position. False otherwise (and without a record).
struct CQInOutRoute;
struct QVec3;
bool InOutRouteBounce(const CQInOutRoute* route, QVec3* normal, QVec3* contact);
