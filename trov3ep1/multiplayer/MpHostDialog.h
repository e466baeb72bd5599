// The lobby panel of the Multiplayer State, as the other panels and the state
// reach it. Until the lobby panel is built these do nothing.
#pragma once

class CQMultiplayerGame;
class CQMultiplayerState;
class CQPilot;
class CQTwoDScreenDialog;

// The lobby panel the state shows; null while it is not built.
CQTwoDScreenDialog* MpCreateLobbyPanel(CQMultiplayerState* owner);
// Its entry when it is shown with re-entry (after a round: the scores).
void MpLobbyPanelEnter(CQTwoDScreenDialog* lobby, bool afterRound);
void MpLobbyPanelSetPilot(CQTwoDScreenDialog* lobby, CQPilot* pilot, CQMultiplayerGame* game);
void MpLobbyPanelReturnFromLab(CQTwoDScreenDialog* lobby);
void MpLobbyPanelReturnFromSalvage(CQTwoDScreenDialog* lobby);
// The lobby's chat entry takes the keyboard.
void MpLobbyPanelFocusChat(CQTwoDScreenDialog* lobby);
