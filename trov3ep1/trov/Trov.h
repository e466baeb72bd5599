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
