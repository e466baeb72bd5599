// Placeholder until the multiplayer screens are built: no state.
#include "MultiplayerStates.h"

CQState* CreateMultiplayerState() { return nullptr; }
const char* MpLocalPlayerName() { return ""; }
void MpStop() {}
CQState* MultiExitStateObject() { return nullptr; }
