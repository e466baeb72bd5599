// The lobby panel of the Multiplayer State: every player of a session sees
// the rules, the teams and players, the scores of the series and the chat;
// the host alone changes and locks the rules, manages teams and players and
// starts the round; everybody picks a skin or team and declares ready.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ScreenWidgets.h"
#include "ScrollList.h"
#include "qnet.h"

class CQMultiplayerGame;
class CQMultiplayerHostDialog;
class CQMultiplayerState;
class CQPilot;
class CQTrovSlot;
class CQTwoDScreenDialog;

// The lobby panel the state shows.
CQTwoDScreenDialog* MpCreateLobbyPanel(CQMultiplayerState* owner);
// Its entry when it is shown with re-entry (after a round: the scores).
void MpLobbyPanelEnter(CQTwoDScreenDialog* lobby, bool afterRound);
void MpLobbyPanelSetPilot(CQTwoDScreenDialog* lobby, CQPilot* pilot, CQMultiplayerGame* game);
// Back from the vehicle lab or salvage: not ready, the chat entry focused.
void MpLobbyPanelReturnFromLab(CQTwoDScreenDialog* lobby);
void MpLobbyPanelReturnFromSalvage(CQTwoDScreenDialog* lobby);
// The lobby's work of a frame before it is drawn.
void MpLobbyPanelTick(CQTwoDScreenDialog* lobby);
// The lobby's chat entry takes the keyboard.
void MpLobbyPanelFocusChat(CQTwoDScreenDialog* lobby);

// The local vehicle slot (the record's first) checked against the rules
// (the tonnage limit and the stock-vehicles option):
// the record's items become every item with only the chassis within the
// tonnage limit; a slot without a chassis, or with one too heavy, takes the
// heaviest allowed chassis (the first on equal tons) with its default
// configuration; with stock vehicles only, a configuration that is not a
// predefined one of its chassis gives way to the default. The slot's chassis.
int MpCheckLabVehicle(CQMultiplayerGame* game, int tonnageLimit, bool stockOnly);

// One player's line of the results a lobby-launched game reports: the result
// is 256 departed, 2 the single best, 8 sharing the best, 4 otherwise, by
// rounds won (the team's in a team game).
struct MpResultLine {
  int32_t index = 0;  // the player number - 1
  std::string name;
  double roundsWon = 0.0;
  int32_t side = 0;  // in a team game; 0 otherwise
  uint32_t result = 4;
};
std::vector<MpResultLine> MpLobbyResults(const CQMultiplayerGame& game);
// Reports the results to the lobby that launched the game; false when nothing was sent.
bool MpLobbyReportResults(const CQMultiplayerGame& game);

// The chat window: 14 visible lines over the lobby's chat history. It follows
// the newest line only while it shows it; the player's scrolling is kept.
class CQMpChatWindow {
 public:
  static constexpr int kLines = 14;
  void Reset() { first = 0; }
  // Around a line stored into a history of size lines (capacity at most).
  void BeforeAdd(size_t size, size_t capacity);
  void AfterAdd(size_t size, bool dropped);
  // One line toward older lines; one toward newer ones.
  void Up();
  void Down(size_t size);
  int First() const { return first; }

 private:
  int first = 0;
  bool following = true;
};

// The chat entry: Enter sends.
class CQMpChatField : public CQTextField {
 public:
  explicit CQMpChatField(CQMultiplayerHostDialog* dialog);
  void OnClick() override;
  void OnEnter() override;

  CQMultiplayerHostDialog* dialog;
};

// A check box that reports its command when clicked.
class CQMpCheck : public CQTwoDCheckBox {
 public:
  CQMpCheck(CQMultiplayerHostDialog* dialog, int32_t id) : dialog(dialog), commandId(id) {}
  void OnClick() override;

  CQMultiplayerHostDialog* dialog;
  int32_t commandId;
};

// A cycle button that reports its command when stepped. Disabled, it still
// shows its value (in the label's inactive font): every player reads the rules.
class CQMpCycle : public CQCycleButton {
 public:
  CQMpCycle(CQMultiplayerHostDialog* dialog, int32_t id) : CQCycleButton(id), dialog(dialog) {}
  void Step(int delta) override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* owner) override;
  void RefreshState() override;

  CQMultiplayerHostDialog* dialog;
  CQWinFont* activeFont = nullptr;
  CQWinFont* inactiveFont = nullptr;
};

class CQMultiplayerHostDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t {
    kStart = 0, kCancel = 1, kChatAll = 2, kChatTeam = 3, kJoinTeam = 4, kRemoveTeam = 5, kKick = 6,
    kNewTeam = 7, kPickSkin = 8, kKick2 = 9, kLab = 10, kSalvage = 11, kOptions = 12, kLock = 13,
    kGameType = 14, kDatabase = 15, kAward = 16, kRounds = 17, kKills = 18, kTime = 19, kWeight = 20,
    kRegen = 21, kMobile = 22, kStock = 23, kAmmo = 24, kSelect = 25, kJets = 26, kRadar = 27, kReady = 28,
    kTeamList = 29, kPlayerList = 30, kChatUp = 31, kChatDown = 32,
  };
  static constexpr int32_t kMsgNetwork = 483, kMsgNetworkProblem = 680, kMsgKills = 690,
                           kMsgUnlimitedKills = 693, kMsgFiveMinutes = 694, kMsgUnlimitedTime = 698,
                           kMsgTons = 699, kMsgNoScores = 701, kMsgInLab = 703, kMsgReady = 704,
                           kMsgCantKickYourself = 705, kMsgWantToLock = 708, kMsgFirstMap = 800,
                           kMsgFirstSkin = 3543, kMsgNoEnd = 4029, kMsgInSalvage = 4193, kMsgInOptions = 4194;
  static constexpr int kChatCapacity = 40;  // 39 characters and the terminator
  static constexpr int kMostTeams = 8, kMostAttackDefendTeams = 2;

  explicit CQMultiplayerHostDialog(CQMultiplayerState* owner);
  ~CQMultiplayerHostDialog() override;

  void SetPilot(CQPilot* pilot, CQMultiplayerGame* game);
  void Enter(bool afterRound);
  void Update(float seconds);
  // The update without the dialog's frame (the state runs it).
  void Tick();
  void OnCommand(int id, int a, int b) override;
  void RebuildRosters();
  void ShowScores(bool report);
  // The vehicle slot against the rules once they are locked or received,
  // except between the rounds of a series.
  void CheckLabVehicle();
  // Back from the vehicle lab or salvage: not ready, the chat entry focused;
  // from salvage the slot takes its vehicle from the record's items.
  void ReturnFromLab();
  void ReturnFromSalvage();
  // The option controls show the lobby's list values.
  void ShowOptions();
  // The lobby's list values from the option controls (host).
  void TakeOptions();
  void RefreshEnabled();
  // Runs the lock rules; true when the rules were locked.
  bool Lock();
  void Ready(bool on);
  void Cancel();
  void SendChat();
  void FocusChat();
  // The chat list shows the window's lines of the history.
  void ShowChat();
  std::vector<std::string> ChatLines() const;

  // The lines of the team list (teams true) or of the player list.
  std::vector<std::string> RosterLines(bool teams) const;
  std::vector<std::string> ScoreLines() const;
  bool Loaded() const { return loaded; }
  bool EveryoneReady() const { return everyoneReady; }
  bool LockPending() const { return lockPending; }

  CQMultiplayerState* owner;
  bool loaded = false;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines1;
  CQTwoDText sessionName, playerName;
  CQTextButton startButton{kStart}, cancelButton{kCancel}, labButton{kLab}, salvageButton{kSalvage},
      optionsButton{kOptions}, lockButton{kLock};
  CQMpCycle gameType{this, kGameType}, database{this, kDatabase}, award{this, kAward}, rounds{this, kRounds},
      kills{this, kKills}, time{this, kTime}, weight{this, kWeight};
  CQMpCheck regen{this, kRegen}, mobile{this, kMobile}, stock{this, kStock}, ammo{this, kAmmo},
      select{this, kSelect}, jets{this, kJets}, radar{this, kRadar}, ready{this, kReady};
  CQTwoDScreenButton joinTeamButton{kJoinTeam}, removeTeamButton{kRemoveTeam}, kickButton{kKick},
      newTeamButton{kNewTeam}, pickSkinButton{kPickSkin}, kick2Button{kKick2};
  CQScrollList teamList{kTeamList}, playerList{kPlayerList}, scoresList{-1};
  CQMpChatField chatEntry{this};
  CQTwoDCheckBox chatTeam;
  CQScrollList chatList{-1};
  CQTwoDScreenButton chatUp{kChatUp}, chatDown{kChatDown};
  CQMpChatWindow chatWindow;
  // While the cycle buttons are refilled their steps change no rule.
  bool filling = false;

 private:
  static void Enable(CQTwoDButton& button, bool on);
  void FillCycles();
  bool IsHost() const;
  bool TeamGame() const;
  // The player a list row stands for (0 for a team row or none).
  DPID RowPlayer(const CQScrollList& list, int row) const;
  DPID RowTeam(int row) const;
  void OnTeamRow(int row);
  void OnPlayerRow(int row);
  std::string StateText(int state) const;
  std::string SkinName(int skin) const;
  void OpenLab();
  void OpenSalvage();

  CQPilot* pilot = nullptr;
  CQMultiplayerGame* game = nullptr;
  bool everyoneReady = false;
  bool lockPending = false;
  bool stockRemembered = true;
  bool extended = false, endedEarly = false;
  int32_t shownRounds = 0;
  // The vehicle slot as it was when salvage opened.
  std::unique_ptr<CQTrovSlot> keptSlot;
  // Row values of the two lists: the player or team id of each row.
  std::vector<uint32_t> teamRowIds, playerRowIds;
  std::vector<bool> teamRowIsTeam;
};
