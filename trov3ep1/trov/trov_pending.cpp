#include "Trov.h"

bool TrovVelocityEstimate(CQTrov*, CQTargetable*, QVec3*) { return false; }
int TrovEquipmentCount(CQTrov*, int) { return 0; }
bool TrovHudAimPoint(CQTrov*, QVec3*) { return false; }
CQTargetable* TrovPartOwner(CQTrovPart*) { return nullptr; }
