// What the behaviour programs ask of the entry/exit nets.
#pragma once

// Drops every via link of the fences (before programs are rebuilt).
void InOutNetsRewind();
// Attaches the via states of every registered behaviour program to the fences.
void InOutNetsBindVias();

// For a ground vehicle's collision pass, its entry/exit route record: true
// when the vehicle came from a forbidden side, its position was recorded, it
// was queried this frame and its allowed frame lies within the last five
// frames; then normal is the record's result point and contact its last
// allowed position. False otherwise (and without a record).
struct CQInOutRoute;
struct QVec3;
bool InOutRouteBounce(const CQInOutRoute* route, QVec3* normal, QVec3* contact);
