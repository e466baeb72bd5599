#include "MultiplayerState.h"

#include "MissionLoad.h"
#include "MpConnectDialog.h"
#include "MpHostDialog.h"
#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "PilotState.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "qnet.h"
#include "qutl_clock.h"

namespace {

constexpr int kPopQuiet = 0, kPopToMenu = 1;

CQMultiplayerState* gMultiplayerState = nullptr;
CQMultiExitState gMultiExitState;

}  // namespace

// ---- the Multiplayer State ---------------------------------------------------------------

CQMultiplayerState::CQMultiplayerState() : CQDialogState("Multiplayer State", nullptr) {
  m_connect = new CQMultiplayerConnectDialog(this);
  m_lobby = MpCreateLobbyPanel(this);
  m_team = new CQMultiplayerNewTeamDialog(this);
  gMultiplayerState = this;
}

CQMultiplayerState::~CQMultiplayerState() {
  // The panels are this state's; the dialog state holds one of them only to show it.
  m_dialog = nullptr;
  delete m_connect;
  delete m_lobby;
  delete m_team;
  if (gMultiplayerState == this) gMultiplayerState = nullptr;
}

CQMultiplayerState* MultiplayerStateObject() { return gMultiplayerState; }

// The in-mission messages' own hooks (their header clashes with the lobby's).
DPID MpLocalPlayer();

// The in-mission hooks name the local player once a round runs; before that
// the session's own answer, and for a lobby launch the lobby's name.
const char* MpLocalPlayerName() {
  if (const DPID local = MpLocalPlayer())
    if (const char* name = qNetGetPlayerName(local)) return name;
  if (const DPID local = qNetGetLocalPlayer())
    if (const char* name = qNetGetPlayerName(local)) return name;
  if (theTrovApp().LobbyLaunched())
    if (const char* name = qNetGetLobbyConnection()) return name;
  return "";
}

int CQMultiplayerState::Enter() {
  m_shown = kNoPanel;
  const bool connected = qNetIsConnected();
  m_requested = connected ? kLobbyPanel : kConnectPanel;
  // A game a lobby launched is connected before its first lobby, with the
  // network not yet switched on: no round lies behind it, and none may be
  // counted or reported.
  const CQTrovApp& app = theTrovApp();
  m_afterRound = connected && !(app.LobbyLaunched() && !app.NetworkOn());
  m_reenter = 1;
  CQDialogState::Enter();
  if (CQPilotState* pilots = PilotStateObject()) {
    pilots->SetRequestedMode(kPilotModeMultiplayer);
    theTrovApp().PushState(pilots, 0);
  }
  return 1;
}

void CQMultiplayerState::ShowPanel(int panel, bool reenter) {
  m_requested = panel;
  m_reenter = reenter ? 1 : 0;
}

int CQMultiplayerState::Update() {
  if (m_shown != m_requested) {
    CQTwoDScreenDialog* next = nullptr;
    switch (m_requested) {
      case kConnectPanel:
        next = m_connect;
        if (m_reenter && m_connect) m_connect->Reenter();
        break;
      case kLobbyPanel:
        next = m_lobby;
        if (m_reenter) MpLobbyPanelEnter(m_lobby, m_afterRound);
        break;
      case kTeamPanel:
        next = m_team;
        if (m_reenter && m_team) m_team->Open(teamBoxMode);
        break;
      default: break;
    }
    if (m_dialog && m_dialog != next) m_dialog->Activate(false);
    m_dialog = next;
    if (m_dialog) {
      m_dialog->Activate(true);
      m_dialog->InvalidateAll();
    }
    m_shown = m_requested;
  }
  // The connection panel polls its sessions before the frame.
  if (m_connect && m_dialog == m_connect) m_connect->Poll(qUtlFrameDelta());
  // The lobby keeps its rosters and the protocol's due work in step.
  if (m_lobby && m_dialog == m_lobby) MpLobbyPanelTick(m_lobby);
  return CQDialogState::Update();
}

void CQMultiplayerState::Rebuild() { CQDialogState::Resume(1); }

void CQMultiplayerState::Resume(int argument) {
  CQTrovApp& app = theTrovApp();
  switch (argument) {
    case kPilotChosen: {
      Rebuild();
      app.EnableNetwork(1);
      if (!CurrentPilot) {
        // A lobby-launched game: the pilot is named after the session's player.
        CurrentPilot = MpLobbyPilot(qNetGetPlayerName(qNetGetLocalPlayer()));
      }
      CQMultiplayerGame* game = nullptr;
      if (CurrentPilot) {
        CurrentPilot->SetGameType(kPilotModeMultiplayer);
        game = CurrentPilot->GetMultiplayerGame(true);
      }
      if (m_connect) m_connect->SetPilot(CurrentPilot);
      MpLobbyPanelSetPilot(m_lobby, CurrentPilot, game);
      break;
    }
    case kPilotLeft:
      CQDialogState::Resume(0);
      Leave();
      break;
    case kFromLab:
    case kFromLabStock:
      Rebuild();
      MpLobbyPanelReturnFromLab(m_lobby);
      break;
    case kFromSalvage:
      Rebuild();
      MpLobbyPanelReturnFromSalvage(m_lobby);
      break;
    default: CQDialogState::Resume(argument); break;
  }
}

void CQMultiplayerState::Leave() {
  CQTrovApp& app = theTrovApp();
  if (app.LobbyLaunched())
    app.ReplaceState(app.GetState(kStateExit), 0);
  else
    app.PopState(kPopToMenu);
  app.EnableNetwork(0);
}

void CQMultiplayerState::Launch() {
  CQTrovApp& app = theTrovApp();
  app.PopState(kPopQuiet);
  app.ReplaceState(app.GetState(kStateLoad), 0);
}

CQState* CreateMultiplayerState() { return new CQMultiplayerState(); }

void MultiplayerStateLoad() {
  if (gMultiplayerState) gMultiplayerState->Launch();
}

// ---- the Multi-Exit State ------------------------------------------------------------------

int CQMultiExitState::Enter() {
  LogStateEntered(Name());
  gUnload.UnloadMission(true);
  CQTrovApp& app = theTrovApp();
  app.ReplaceState(app.GetState(kStateMain), 0);
  return 1;
}

CQState* MultiExitStateObject() { return &gMultiExitState; }

