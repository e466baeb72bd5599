// Placeholders until the world rules are built.
#include "GameState.h"

bool GamePlainJumpJets() { return true; }
float GameWorldGravity() { return 0.0f; }
bool GameThrottleConst() { return false; }
const char* GamePlayerName() { return nullptr; }
bool GameAiEnabled() { return true; }
