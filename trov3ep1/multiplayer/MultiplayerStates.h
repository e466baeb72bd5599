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
