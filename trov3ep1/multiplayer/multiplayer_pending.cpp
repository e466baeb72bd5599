// Placeholder until the multiplayer screens are built: no state.
#include "MultiplayerStates.h"

CQState* CreateMultiplayerState() { return nullptr; }

bool MultiplayerInMissionStarted() { return false; }
int MultiplayerRemotePlayerCount() { return 0; }
float MultiplayerGameClock() { return 0.0f; }
const char* MpLocalPlayerName() { return ""; }
void MpStop() {}
void MpStart() {}
CQState* MultiExitStateObject() { return nullptr; }
bool MpGameIsBaseTarget(CQMultiplayerGame*, int) { return false; }
void MpOnBaseDestroyed(int) {}
