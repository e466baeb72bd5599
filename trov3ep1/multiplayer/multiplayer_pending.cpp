// Placeholders until the multiplayer screens and the in-mission layer are
// built: no state, no remote vehicle, nothing sent.
#include "MultiplayerStates.h"

CQState* CreateMultiplayerState() { return nullptr; }

bool MultiplayerInMissionStarted() { return false; }
float MultiplayerGameClock() { return 0.0f; }
const char* MpLocalPlayerName() { return ""; }
CQState* MultiExitStateObject() { return nullptr; }


// The round's end and status, until the multiplayer states are built.
void MpOnRoundStatus(DPID, const MpRoundStatusMessage&) {}
void MpEndRound() {}

void MpHostDialogOptionsChanged() {}
void MpHostDialogCheckLabVehicle() {}
void MpHostDialogCancel() {}
std::vector<std::string> MpHostDialogRosterLines(bool) { return {}; }
void MultiplayerStateLoad() {}

// The field-base order, until the in-mission messages carry it.
#include "MpMessages.h"
void MpSendMfbCommand(int) {}
