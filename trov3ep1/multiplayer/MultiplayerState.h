// The two states that carry a player through multiplayer: the Multiplayer
// State shows one of three panels (connection, lobby, new team) and hands
// over to the Load State; the Multi-Exit State unloads a finished round and
// returns to the main menu, which enters the Multiplayer State again.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "MpNewTeamDialog.h"

class CQMultiplayerConnectDialog;
class CQTwoDScreenDialog;

class CQMultiplayerState : public CQDialogState {
 public:
  enum Panel : int32_t { kNoPanel = 0, kConnectPanel = 1, kLobbyPanel = 2, kTeamPanel = 3 };
  // Resume arguments: the pilot screen accepted or was left; back from the
  // lab (4 and 7) or from salvage.
  enum : int32_t { kPilotChosen = 2, kPilotLeft = 3, kFromLab = 4, kFromSalvage = 6, kFromLabStock = 7 };

  CQMultiplayerState();
  ~CQMultiplayerState() override;

  int Enter() override;
  int Update() override;
  void Resume(int argument) override;
  // Escape does not leave the multiplayer screens.
  void OnEscape() override {}

  // Requests a panel; the switch happens at the next update, with the
  // panel's own entry when reenter is set.
  void ShowPanel(int panel, bool reenter);
  // Gives way to the Load State.
  void Launch();
  // Leaves multiplayer: pops with 1 (a lobby-launched game goes to the Exit
  // State instead) and switches the network off.
  void Leave();

  int RequestedPanel() const { return m_requested; }
  int ShownPanel() const { return m_shown; }
  bool Reentry() const { return m_reenter; }
  CQMultiplayerConnectDialog* ConnectPanel() const { return m_connect; }
  CQTwoDScreenDialog* LobbyPanel() const { return m_lobby; }
  CQMultiplayerNewTeamDialog* TeamPanel() const { return m_team; }

  // The mode the new-team panel opens in (set by the lobby before it asks for the panel).
  MpTeamBoxMode teamBoxMode;

 private:
  void Rebuild();

  CQMultiplayerConnectDialog* m_connect = nullptr;
  CQTwoDScreenDialog* m_lobby = nullptr;
  CQMultiplayerNewTeamDialog* m_team = nullptr;
  int32_t m_requested = kConnectPanel;
  uint8_t m_reenter = 0;
  int32_t m_shown = kNoPanel;
  bool m_afterRound = false;
};

class CQMultiExitState : public CQState {
 public:
  CQMultiExitState() { m_name = "Multi-Exit State"; }
  int Enter() override;
};

// The Multiplayer State while the main menu owns it (null otherwise).
CQMultiplayerState* MultiplayerStateObject();

// Round-status announcements by round state (1 .. 6; null for the others).
const char* MpRoundStatusText(int state);
// Seconds between the latest round-ending status and the end of the round.
constexpr float kMpRoundEndDelay = 3.0f;
// Seconds the HUD message window stays open for an announcement.
constexpr float kMpAnnounceSeconds = 5.0f;
