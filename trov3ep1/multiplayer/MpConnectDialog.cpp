/*
 * Runs the panel where a player picks a network connection, then hosts a session or finds and
 * joins one. Connect creates the connection and enables the buttons for its kind; Update then
 * polls for sessions and fills the list, and Join or Host ends by showing the lobby panel. The
 * dialog owns the connection object, and Reset deletes it together with the choice, so code that
 * runs after a Reset must not use either. Poll timing and the idle flag are shared by the polling
 * and the call or search button.
 */
#include "MpConnectDialog.h"

#include <cstdio>
#include <cstring>

#include "MpLobby.h"
#include "MultiplayerState.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovUtil.h"
#include "plat_net.h"
#include "qloc.h"
#include "qnet.h"
#include "qutl_misc.h"

const char kMpRefusedChars[] = ":|\\<>/?\"*";

namespace {

// -1 means no kind. Connect sets it and Reenter clears it; Reset leaves it alone, so the kind is
// still known once the lobby panel is shown.
int gConnectionKind = -1;

constexpr int kModem = 0, kIpx = 1, kSocket = 2;
constexpr int kMostPlayers = 8, kFewestPlayers = 2;

void setMessageText(CQTwoDText& text, int32_t id) {
  const char* t = qLocText(id);
  text.SetText(t ? t : "");
}

void setCaption(CQTwoDButton& button, int32_t id) {
  const char* t = qLocText(id);
  for (CQTwoDFlashText* label : button.labels[CQTwoDButton::kNormal])
    if (label) label->SetText(t ? t : "");
}

}  // namespace

int MpConnectionKind() { return gConnectionKind; }
void MpSetConnectionKind(int kind) { gConnectionKind = kind; }

// ---- the fields and the connect box ------------------------------------------------------

CQMpConnectField::CQMpConnectField(CQMultiplayerConnectDialog* owner, int capacity, bool refuseNameChars)
    : dialog(owner) {
  SetMaxLength(capacity);
  // The refused characters are classed as control characters in this field's own editor only. The
  // cast to unsigned char keeps the table index from being negative.
  if (refuseNameChars)
    for (const char* c = kMpRefusedChars; *c; ++c) editor.classes[static_cast<unsigned char>(*c)] = kQTwoDCharControl;
}

void CQMpConnectField::OnClick() {
  CQTextField::OnClick();
  if (dialog) dialog->EditField(this);
}

void CQMpConnectField::OnEnter() {
  // Only Enter in the address or phone field starts a call or search; in the two name fields it
  // does nothing here.
  if (dialog && this == &dialog->connectInfo) dialog->CallOrSearch();
}

void CQMpConnectCheck::OnClick() {
  if (!enabled) return;
  CQTwoDCheckBox::OnClick();
  // checked is read after the base handler has run. Connect may clear the box again when the
  // connection cannot be made.
  if (dialog) dialog->Connect(checked != 0);
}

// ---- the panel ---------------------------------------------------------------------------

CQMultiplayerConnectDialog::CQMultiplayerConnectDialog(CQMultiplayerState* state) : owner(state) {
  // When the definition does not load, loaded stays false and nothing is bound, but the reset and
  // activation below still run.
  if (Load("dialog.qrd", "MULTIPLAYER_DIALOG", true)) {
    loaded = true;
    BindPrimitive(&backdrop, "BACKGROUND");
    BindPrimitive(&lines1, "LINES1");
    BindPrimitive(&lines2, "LINES2");
    BindPrimitive(&infoText1, "INFO_TEXT1");
    BindPrimitive(&infoText2, "INFO_TEXT2");
    BindButton(&cancelButton, "CANCEL_BUTTON");
    BindButton(&joinButton, "JOIN_BUTTON");
    BindButton(&hostButton, "HOST_BUTTON");
    BindButton(&answerButton, "ANSWER_BUTTON");
    BindButton(&dialButton, "DIAL_BUTTON");
    BindButton(&findButton, "FIND_GAME_BUTTON");
    BindButton(&sessionList, "SESSION_LIST");
    BindButton(&connectBox, "CONNECT_CHECKBOX");
    BindButton(&callBox, "CALL_BUTTON");
    BindButton(&connectionList, "CONNECTION_LIST");
    BindButton(&playerName, "PLAYER_NAME");
    BindButton(&maxPlayersList, "MAX_PLAYERS_LIST");
    BindButton(&sessionName, "NEW_SESSION_NAME");
    BindButton(&connectInfo, "CONNECT_INFO_EDIT");
    FreeDefinition();
  }
  Reset();
  Activate(true);
}

CQMultiplayerConnectDialog::~CQMultiplayerConnectDialog() {
  EditField(nullptr);
  delete connection;
  connection = nullptr;
}

void CQMultiplayerConnectDialog::Enable(CQTwoDButton& button, bool on) {
  button.enabled = on ? 1 : 0;
  button.RefreshState();
}

void CQMultiplayerConnectDialog::SetInfoTexts(int32_t first, int32_t second) {
  infoTexts[0] = first;
  infoTexts[1] = second;
  setMessageText(infoText1, first);
  setMessageText(infoText2, second);
}

// The field's first label shows its text; a second one is its caption.
void CQMultiplayerConnectDialog::SetInfoLabel(int32_t id) {
  // The id is recorded even when the field has no caption label to show it; id 0 clears the
  // caption.
  infoLabel = id;
  auto& list = connectInfo.labels[CQTwoDButton::kNormal];
  if (list.size() < 2 || !list[1]) return;
  const char* t = id ? qLocText(id) : "";
  list[1]->SetText(t ? t : "");
}

void CQMultiplayerConnectDialog::SetSearchCaptions(int32_t id) {
  setCaption(findButton, id);
  // Both buttons start and stop the same action, so a stop text goes on both. Only the idle text
  // differs, with the dial button getting its own.
  setCaption(dialButton, id == kMsgFindGame ? kMsgDial : id);
}

void CQMultiplayerConnectDialog::FillMaxPlayers(int highest) {
  maxPlayersList.Clear();
  // Each item carries its number as its value: a highest of 8 gives 2 to 8 with 8 selected, and a
  // highest of 2 leaves a single entry.
  for (int n = kFewestPlayers; n <= highest; ++n) maxPlayersList.AddItem(std::to_string(n).c_str(), n);
  maxPlayersList.SelectByValue(highest);
}

std::string CQMultiplayerConnectDialog::TrimmedName() const { return MpTrimmed(playerName.GetText()); }

void CQMultiplayerConnectDialog::EditField(CQMpConnectField* field) {
  // The other fields lose the focus before the given one gets it, so at most one of the three is
  // edited; null ends editing in all of them.
  for (CQMpConnectField* f : {&playerName, &sessionName, &connectInfo})
    if (f != field) f->SetFocus(false);
  if (field) field->SetFocus(true);
}

void CQMultiplayerConnectDialog::SetPilot(CQPilot* p) {
  pilot = p;
  connectionList.Clear();
  const std::vector<QNetConnectionInfo>& list = qNetGetConnections();
  for (size_t i = 0; i < list.size(); ++i)
    // Only the socket provider is offered.
    if (list[i].kind == kSocket) connectionList.AddItem(list[i].text.c_str(), static_cast<int32_t>(i));
  if (connectionList.Count() > 0) connectionList.Select(0);
  const char* name = p ? p->Name() : "";
  playerName.SetText(name);
  char buffer[kSessionCapacity];
  // A text that cannot be formatted gives an empty session name, which Host refuses until the
  // player types one.
  if (qLocFormat(buffer, sizeof buffer, kMsgWhosGame, name) <= 0) buffer[0] = '\0';
  sessionName.SetText(buffer);
  FillMaxPlayers(kMostPlayers);
  Reset();
}

// Returns the panel to its unconnected state and deletes the connection. pollTimer is not touched,
// so callers that need a certain value set it themselves.
void CQMultiplayerConnectDialog::Reset() {
  EditField(nullptr);
  sessionList.ClearItems();
  connectBox.SetChecked(false);
  // The chosen connection stays in view while it cannot change.
  connectionList.SetTogglesEnabled(true, true);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&hostButton, &answerButton, &dialButton, &findButton,
                                                               &joinButton, &connectInfo})
    Enable(*b, false);
  connectInfo.SetText("");
  SetInfoLabel(0);
  SetInfoTexts(kMsgPickConnection, kMsgCheckConnect);
  FillMaxPlayers(kMostPlayers);
  SetSearchCaptions(kMsgFindGame);
  idle = true;
  delete connection;
  connection = nullptr;
  chosen = nullptr;
}

void CQMultiplayerConnectDialog::Reenter() {
  // With no time left on the timer, the next Poll asks for sessions at once if there is a
  // connection.
  pollTimer = 0.0f;
  MpSetConnectionKind(-1);
}

int CQMultiplayerConnectDialog::ChosenKind() const { return chosen ? chosen->kind : -1; }

void CQMultiplayerConnectDialog::Connect(bool on) {
  if (!on) {
    Reset();
    return;
  }
  const std::vector<QNetConnectionInfo>& list = qNetGetConnections();
  // Without a selected row the index becomes -1, which the range test below turns into an unticked
  // box.
  const int32_t index = connectionList.Current() >= 0 ? connectionList.CurrentValue() : -1;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    connectBox.SetChecked(false);
    return;
  }
  delete connection;
  // Points into the network module's list rather than to a copy, so it is valid only while that
  // list is not rebuilt.
  chosen = &list[static_cast<size_t>(index)];
  connection = qNetCreateConnection(chosen);
  if (!connection) {
    Reset();
    return;
  }
  connectBox.SetChecked(true);
  connectionList.SetTogglesEnabled(false, false);
  sessionList.ClearItems();
  switch (chosen->kind) {
    // Nothing is connected yet: a modem waits for the dial or answer button. A call joins two
    // machines, so the player list is cut to 2.
    case kModem:
      Enable(answerButton, true);
      Enable(connectInfo, true);
      SetInfoLabel(kMsgPhoneNumber);
      Enable(dialButton, true);
      SetInfoTexts(kMsgModemInfo1, kMsgModemInfo2);
      FillMaxPlayers(kFewestPlayers);
      idle = true;
      MpSetConnectionKind(kModem);
      break;
    case kIpx:
      // IPX needs no address, so it connects right here and hosting is possible at once. Joining
      // waits until a session is picked.
      if (!connection->Connect(false)) {
        Reset();
        return;
      }
      SetInfoTexts(kMsgIpxSearch, kMsgClickHost);
      Enable(hostButton, true);
      Enable(joinButton, false);
      pollTimer = kFirstPoll;
      MpSetConnectionKind(kIpx);
      break;
    case kSocket: {
      int32_t major = 2, minor = 0;
      if (!qUtlCheckWinsock(&major, &minor)) {
        Reset();
        const char* caption = qLocText(kMsgNetworkProblem);
        char text[256];
        // Shows what major and minor hold after the check, joined as "major.minor".
        if (qLocFormat(text, sizeof text, kMsgWinsockOld, (std::to_string(major) + "." + std::to_string(minor))) <= 0)
          text[0] = '\0';
        GameMessageBoxText(0, caption ? caption : "", text);
        return;
      }
      Enable(hostButton, true);
      Enable(connectInfo, true);
      SetInfoLabel(kMsgIpAddress);
      Enable(findButton, true);
      SetInfoTexts(kMsgTcpInfo1, kMsgTcpInfo2);
      idle = true;
      MpSetConnectionKind(kSocket);
      break;
    }
    default:
      // A kind this panel cannot handle drops the connection again but is still recorded, as 3.
      Reset();
      MpSetConnectionKind(3);
      break;
  }
}

void CQMultiplayerConnectDialog::Update(float seconds) {
  Poll(seconds);
  Run(seconds);
}

void CQMultiplayerConnectDialog::Poll(float seconds) {
  if (connection) {
    pollTimer -= seconds;
    if (pollTimer <= 0.0f) {
      int32_t count = 0;
      const int32_t result = qNetEnumSessions(&count, connection);
      // While the connection is still being made the timer stays at 0, so the next Update asks
      // again; any other result waits a full interval.
      pollTimer = result == kPlatNetConnecting ? 0.0f : kPollInterval;
      // 0 means success and a lost connection resets the panel. Other results leave the listed
      // sessions as they are.
      if (result == 0)
        FillSessions(count);
      else if (result == kPlatNetNoConnection)
        Reset();
    }
  }
}

// Rebuilds the list on each successful poll, carrying the selection over by session name, because
// a session's index may change between polls.
void CQMultiplayerConnectDialog::FillSessions(int count) {
  std::string remembered;
  if (sessionList.Selected() >= 0 && sessionList.Selected() < sessionList.Count()) {
    remembered = sessionList.items[static_cast<size_t>(sessionList.Selected())].text;
    // Only the text before '<' is compared. If a row reads "Duel <2/8>" and later "Duel <3/8>",
    // both are cut to "Duel " and the selection survives the new player count.
    const size_t cut = remembered.find('<');
    if (cut != std::string::npos) remembered.resize(cut);
  }
  sessionList.ClearItems();
  int reselect = -1;
  bool lockedMatch = false;
  for (int i = 0; i < count; ++i) {
    QNetSessionInfo info{};
    // Skipped sessions make rows and session indexes differ, so each row stores its session index
    // as its value.
    if (!qNetGetSessionInfo(i, &info)) continue;
    uint32_t current = 0, maximum = 0;
    qNetGetSessionPlayerCounts(i, &current, &maximum);
    const char* name = qNetGetSessionName(i);
    char line[kLineWidth];
    int32_t n = 0;
    if (info.user[3] == kMpSessionInGame)
      n = qLocFormat(line, sizeof line, kMsgGameProgress, name);
    else if (info.user[3] == kMpSessionLocked)
      n = qLocFormat(line, sizeof line, kMsgGameLocked, name);
    else
      n = qLocFormat(line, sizeof line, kMsgPlayerCount, name, current, maximum);
    if (n <= 0) line[0] = '\0';
    const int row = sessionList.AddItem(line, i);
    std::string shown = line;
    const size_t cut = shown.find('<');
    if (cut != std::string::npos) shown.resize(cut);
    // With equal names the first row wins. The locked state is taken from the new data, so a
    // session locked since the last poll can no longer be joined.
    if (!remembered.empty() && shown == remembered && reselect < 0) {
      reselect = row;
      lockedMatch = info.user[3] == kMpSessionLocked;
    }
  }
  // Without the session picked before, nothing is picked and nothing can be joined.
  Enable(joinButton, reselect >= 0 && !lockedMatch);
  if (reselect >= 0) sessionList.Select(reselect);
}

void CQMultiplayerConnectDialog::OnCommand(int id, int a, int b) {
  switch (id) {
    case kCancel:
      Reset();
      if (owner) owner->Leave();
      break;
    case kJoin: Join(); break;
    case kHost: Host(false); break;
    case kAnswer: Host(true); break;
    case kDial:
    case kFindGame: CallOrSearch(); break;
    case kSessions: {
      // (10, row) reports a new selection.
      if (a != 10) break;
      // Switched off first, so an invalid row or a failed lookup leaves the button disabled.
      Enable(joinButton, false);
      QNetSessionInfo info{};
      if (b >= 0 && b < sessionList.Count() && qNetGetSessionInfo(sessionList.GetItemValue(b), &info))
        Enable(joinButton, info.user[3] != kMpSessionLocked);
      break;
    }
    default: break;
  }
}

void CQMultiplayerConnectDialog::Join() {
  EditField(nullptr);
  const int row = sessionList.Selected();
  if (row < 0 || row >= sessionList.Count()) return;
  const int index = sessionList.GetItemValue(row);
  QNetSessionInfo info{};
  // The session is read again rather than trusting the button, since it may have vanished or been
  // locked since it was picked.
  if (!qNetGetSessionInfo(index, &info) || info.user[3] == kMpSessionLocked) return;
  const std::string name = TrimmedName();
  // The players are listed before the name is tested; keep this order so that the test covers the
  // session about to be joined.
  qNetEnumSessionPlayers(index);
  if (name.empty() || qNetPlayerNameExists(name.c_str())) {
    // An empty name cannot stand beside the others either.
    GameMessageBox(0, kMsgNetworkProblem, kMsgNameInUse);
    return;
  }
  if (qNetJoinSession(&info) != 0) {
    // After a failed join the next Poll refreshes the list without waiting.
    pollTimer = 0.0f;
    return;
  }
  const uint32_t ours = MpLobbyVersionNumber();
  // Any difference in version ends the attempt, after the join has already succeeded, so the state
  // is left instead of only this panel being reset.
  if (info.user[1] != ours) {
    // The text names the host's version as it is: newer or older than ours.
    GameMessageBox(0, kMsgNetworkProblem, info.user[1] > ours ? kMsgVersionNew : kMsgVersionOld);
    if (owner) owner->Leave();
    return;
  }
  // Here 0 is the failure, whereas qNetJoinSession and qNetHostSession answer 0 on success.
  if (qNetCreateLocalPlayer(name.c_str()) == 0) return;
  Reset();
  sessionMaximum = info.maxPlayers;
  if (owner) owner->ShowPanel(CQMultiplayerState::kLobbyPanel, true);
}

void CQMultiplayerConnectDialog::Host(bool answer) {
  EditField(nullptr);
  if (!connection) return;
  const std::string session = MpTrimmed(sessionName.GetText());
  if (session.empty()) {
    GameMessageBox(0, kMsgNetworkProblem, kMsgNeedSessionName);
    return;
  }
  // Without a selected entry the maximum is 8 players.
  const uint32_t maximum =
      static_cast<uint32_t>(maxPlayersList.Current() >= 0 ? maxPlayersList.CurrentValue() : kMostPlayers);
  QNetSessionInfo info = MpLobbySessionInfo(session.c_str(), maximum);
  sessionMaximum = info.maxPlayers;
  // Connecting differs by kind: a failed modem hangs up and resets the panel, a failed socket
  // keeps it as it is for another try, and IPX was already connected in Connect.
  const int kind = ChosenKind();
  if (kind == kModem) {
    if (!connection->Connect(true)) {
      pollTimer = kNoPoll;
      connection->Disconnect();
      Reset();
      return;
    }
  } else if (kind == kSocket) {
    if (!connection->Connect(true)) return;
  }
  (void)answer;  // answering is hosting on a modem that waits for the call
  if (qNetHostSession(&info) != 0) return;
  const std::string name = TrimmedName();
  if (name.empty() || qNetCreateLocalPlayer(name.c_str()) == 0) return;
  Reset();
  if (owner) owner->ShowPanel(CQMultiplayerState::kLobbyPanel, true);
}

// One button starts and stops: while idle it connects as a client, and otherwise it disconnects
// and resets. IPX is left out because its search begins in Connect.
void CQMultiplayerConnectDialog::CallOrSearch() {
  if (!connection) return;
  // Copied because Reset clears the choice, while the code below still tests the kind after a
  // Reset.
  const int kind = ChosenKind();
  if (kind != kModem && kind != kSocket) return;
  if (!idle) {
    pollTimer = kNoPoll;
    connection->Disconnect();
    Reset();
    return;
  }
  EditField(nullptr);
  // The captions and the idle flag change before connecting, so a socket whose first attempt fails
  // still counts as searching and the next click stops it.
  SetSearchCaptions(kind == kModem ? kMsgStopCall : kMsgStopSearch);
  idle = false;
  if (kind == kModem)
    connection->SetPhoneNumber(connectInfo.GetText());
  else
    // An empty address searches the local network.
    connection->SetAddress(connectInfo.GetText());
  if (!connection->Connect(false)) {
    if (kind == kModem) {
      pollTimer = kNoPoll;
      connection->Disconnect();
      Reset();
    }
    // Only a modem gives up when the connect fails; a socket goes on and lets Poll ask for
    // sessions after the first interval.
    pollTimer = kind == kModem ? pollTimer : kFirstPoll;
    return;
  }
  pollTimer = kFirstPoll;
}
