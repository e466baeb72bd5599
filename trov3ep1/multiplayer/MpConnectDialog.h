// The connection panel of the Multiplayer State: the player picks a
// connection, connects, sees the sessions found on it and hosts a new one or
// joins one. A host or join that succeeds leaves the local player in the
// session and switches the state to the lobby panel.
#pragma once

#include <cstdint>
#include <string>

#include "ScreenWidgets.h"
#include "ScrollList.h"

class CQMultiplayerConnectDialog;
class CQMultiplayerState;
class CQNetConnection;
class CQPilot;
struct QNetConnectionInfo;

// What the name fields never take: characters a session or file name cannot hold.
extern const char kMpRefusedChars[];

// The connection kind in use: -1 before a connection, 0 modem, 1 IPX, 2 the
// socket provider, 3 any other.
int MpConnectionKind();
void MpSetConnectionKind(int kind);

// One of the panel's three fields: a click starts its editing and ends the
// others'; Enter in the address field starts the search.
class CQMpConnectField : public CQTextField {
 public:
  CQMpConnectField(CQMultiplayerConnectDialog* dialog, int capacity, bool refuseNameChars);
  void OnClick() override;
  void OnEnter() override;

  CQMultiplayerConnectDialog* dialog;
};

// Checking it connects with the chosen connection; unchecking disconnects.
class CQMpConnectCheck : public CQTwoDCheckBox {
 public:
  explicit CQMpConnectCheck(CQMultiplayerConnectDialog* dialog) : dialog(dialog) {}
  void OnClick() override;

  CQMultiplayerConnectDialog* dialog;
};

class CQMultiplayerConnectDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kCancel = 1, kJoin = 2, kHost = 3, kAnswer = 4, kDial = 5, kFindGame = 6, kSessions = 7 };
  static constexpr int32_t kMsgPlayerCount = 666, kMsgWhosGame = 667, kMsgClickHost = 668, kMsgIpxSearch = 669,
                           kMsgModemInfo1 = 670, kMsgModemInfo2 = 671, kMsgPhoneNumber = 672,
                           kMsgTcpInfo1 = 673, kMsgTcpInfo2 = 674, kMsgIpAddress = 675,
                           kMsgPickConnection = 676, kMsgCheckConnect = 677, kMsgFindGame = 678, kMsgDial = 679,
                           kMsgNetworkProblem = 680, kMsgNameInUse = 681, kMsgNeedSessionName = 682,
                           kMsgStopSearch = 683, kMsgStopCall = 684, kMsgWinsockOld = 3936,
                           kMsgGameProgress = 4025, kMsgGameLocked = 4026, kMsgVersionNew = 4083,
                           kMsgVersionOld = 4084;
  static constexpr float kFirstPoll = 0.5f, kPollInterval = 3.0f, kNoPoll = 10000.0f;
  // Field capacities with the terminator.
  static constexpr int kNameCapacity = 17, kSessionCapacity = 26, kInfoCapacity = 26;
  static constexpr int kLineWidth = 64;

  explicit CQMultiplayerConnectDialog(CQMultiplayerState* owner);
  ~CQMultiplayerConnectDialog() override;

  void SetPilot(CQPilot* pilot);
  // True: connects with the chosen connection; false: resets the panel.
  void Connect(bool on);
  // The enumeration poll, then the dialog's frame.
  void Update(float seconds);
  // The enumeration poll alone (the state runs the frame).
  void Poll(float seconds);
  void OnCommand(int id, int a, int b) override;
  void FillSessions(int count);

  void Reset();
  void Join();
  void Host(bool answer);
  void CallOrSearch();
  // Starts editing one field (null: none) and ends the others'.
  void EditField(CQMpConnectField* field);
  // The re-entry of the panel: an enumeration at the next frame, no connection kind.
  void Reenter();

  bool Loaded() const { return loaded; }
  float PollTimer() const { return pollTimer; }
  bool Idle() const { return idle; }
  CQNetConnection* Connection() const { return connection; }
  int32_t ConnectInfoLabel() const { return infoLabel; }
  int32_t InfoText(int line) const { return infoTexts[line & 1]; }
  // The remembered maximum players of the session joined or hosted.
  uint32_t SessionMaximum() const { return sessionMaximum; }

  CQMultiplayerState* owner;
  bool loaded = false;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines1, lines2;
  CQTextButton cancelButton{kCancel}, joinButton{kJoin}, hostButton{kHost}, answerButton{kAnswer};
  CQTwoDScreenButton dialButton{kDial}, findButton{kFindGame};
  CQScrollList sessionList{kSessions};
  CQMpConnectCheck connectBox{this};
  CQTwoDCheckBox callBox;
  CQCycleButton connectionList{-1};
  CQCycleButton maxPlayersList{-1};
  CQMpConnectField playerName{this, kNameCapacity, true};
  CQMpConnectField sessionName{this, kSessionCapacity, true};
  CQMpConnectField connectInfo{this, kInfoCapacity, false};
  CQTwoDText infoText1, infoText2;

 private:
  void SetInfoTexts(int32_t first, int32_t second);
  void SetInfoLabel(int32_t id);
  void SetSearchCaptions(int32_t id);
  void FillMaxPlayers(int highest);
  static void Enable(CQTwoDButton& button, bool on);
  std::string TrimmedName() const;
  // The connection's kind as the panel sees it (-1 without one).
  int ChosenKind() const;

  CQPilot* pilot = nullptr;
  CQNetConnection* connection = nullptr;
  const QNetConnectionInfo* chosen = nullptr;
  float pollTimer = 0.0f;
  bool idle = true;
  int32_t infoLabel = 0;
  int32_t infoTexts[2] = {0, 0};
  uint32_t sessionMaximum = 0;
};
