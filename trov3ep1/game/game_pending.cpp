// Placeholders until the world rules and the multiplayer options are built.
#include "GameState.h"

bool GameUnlimitedSensors() { return false; }

bool GamePlainJumpJets() { return true; }
float GameWorldGravity() { return 0.0f; }
bool GameThrottleConst() { return false; }
bool GameLocksExternalViews() { return false; }
const char* GamePlayerName() { return nullptr; }
bool GameAiEnabled() { return true; }
