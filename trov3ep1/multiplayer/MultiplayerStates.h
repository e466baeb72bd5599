// The multiplayer screens' states.
#pragma once

class CQState;

// The Multiplayer State the main menu owns; null while it is not built.
CQState* CreateMultiplayerState();

// The in-mission multiplayer layer has started; the number of remote
// players; the multiplayer game type's clock in seconds.
bool MultiplayerInMissionStarted();
int MultiplayerRemotePlayerCount();
float MultiplayerGameClock();
// The local player's name in the running session ("" without one).
const char* MpLocalPlayerName();
// Starts the game's multiplayer layer for the mission about to launch.
void MpStart();
// Stops the game's multiplayer layer (leaves the running session's game).
void MpStop();
// The state a multiplayer game leaves through; null while it is not built.
CQState* MultiExitStateObject();
class CQMultiplayerGame;
// Whether the game counts bases of that side (destructible base targets).
bool MpGameIsBaseTarget(CQMultiplayerGame* game, int side);
// A side's base target was destroyed.
void MpOnBaseDestroyed(int side);
