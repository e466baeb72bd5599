// The multiplayer screens' states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmath.h"
#include "qnet.h"

class CQState;

// The Multiplayer State the main menu owns; null while it is not built.
CQState* CreateMultiplayerState();

// The in-mission multiplayer layer has started; the number of remote
// players; the multiplayer game type's clock in seconds.
bool MultiplayerInMissionStarted();
int MultiplayerRemotePlayerCount();
float MultiplayerGameClock();
// The local player's name in the running session; in a game a lobby launched,
// before the player exists, the lobby's name for it ("" without either).
const char* MpLocalPlayerName();
// Starts the game's multiplayer layer for the mission about to launch.
void MpStart();
// Stops the game's multiplayer layer (leaves the running session's game).
void MpStop();
// The state a multiplayer game leaves through; null while it is not built.
CQState* MultiExitStateObject();

// What the multiplayer rules ask of the in-mission layer.
class CQMultiplayerGame;
// A remote player's vehicle as the rules see it.
struct MpRemoteView {
  DPID owner = 0;
  uint32_t teamMask = 0;
  QVec3 position{};
};
// The remote players' vehicles, in the order of the remote list.
std::vector<MpRemoteView> MpRemoteVehicleViews();
// Sends the record's scores (message 20) to every player; false when nothing was sent.
bool MpSendScores(const CQMultiplayerGame& game);
// The round status a host sent (or the host's own), and the end of a round.
using DPID = uint32_t;
struct MpRoundStatusMessage;
void MpOnRoundStatus(DPID sender, const MpRoundStatusMessage& m);
void MpEndRound();
class CQMultiplayerGame;
// Whether the game counts bases of that side (destructible base targets).
bool MpGameIsBaseTarget(CQMultiplayerGame* game, int side);
// A side's base target was destroyed.
void MpOnBaseDestroyed(int side);

// What the lobby protocol asks of the lobby screen and the Multiplayer State.
// The lobby's option controls show MpLobby().lists (settings received, or a new host).
void MpHostDialogOptionsChanged();
// The local vehicle slot checked against the tonnage limit and the stock option.
void MpHostDialogCheckLabVehicle();
// The lobby's cancel command.
void MpHostDialogCancel();
// The lines of the lobby's team list (teams true) or player list, as shown.
std::vector<std::string> MpHostDialogRosterLines(bool teams);
// The Multiplayer State gives way to the Load State.
void MultiplayerStateLoad();
// Around every line the lobby's chat history takes: before it is stored,
// and after (dropped: the oldest line gave way).
void MpHostDialogChatArriving();
void MpHostDialogChatAdded(bool dropped);
