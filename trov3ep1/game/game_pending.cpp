// Placeholders until the mission's player vehicle and world rules are built:
// no player vehicle, no world rules.
#include "GameState.h"

CQVehicle* GamePlayerVehicle() { return nullptr; }
bool GameUnlimitedSensors() { return false; }

bool GamePlainJumpJets() { return true; }
float GameWorldGravity() { return 0.0f; }
bool GameThrottleConst() { return false; }
QVoiceCue* VoiceCuePlayAt(QSound*, float, const QVec3*, void*, float) { return nullptr; }
