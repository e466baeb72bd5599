// Placeholders until the multiplayer screens and the in-mission layer are
// built: no state, no remote vehicle, nothing sent.
#include "MultiplayerStates.h"

CQState* CreateMultiplayerState() { return nullptr; }

bool MultiplayerInMissionStarted() { return false; }
int MultiplayerRemotePlayerCount() { return 0; }
float MultiplayerGameClock() { return 0.0f; }
const char* MpLocalPlayerName() { return ""; }
void MpStop() {}
void MpStart() {}
CQState* MultiExitStateObject() { return nullptr; }
std::vector<MpRemoteView> MpRemoteVehicleViews() { return {}; }
bool MpSendScores(const CQMultiplayerGame&) { return false; }
void MpHostDialogOptionsChanged() {}
void MpHostDialogCheckLabVehicle() {}
void MpHostDialogCancel() {}
std::vector<std::string> MpHostDialogRosterLines(bool) { return {}; }
void MultiplayerStateLoad() {}
