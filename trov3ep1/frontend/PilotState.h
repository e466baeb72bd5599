// The pilot screen: the player picks, creates, renames or deletes a pilot
// before a game, beside a second list that shows what the chosen pilot has
// in the mode asked for (saved campaigns, instant-action counters,
// multiplayer statistics, the training lesson, the standalone missions).
// Accepting pops with 2 and leaves the pilot current; cancelling pops with 3
// and leaves none.
#pragma once

#include <cstdint>
#include <string>

#include "DialogState.h"
#include "ScreenWidgets.h"
#include "ScrollList.h"

class CQPilot;
class CQPilotDialog;
class CQPilotState;

// Game modes the screen is asked for (the pilot's game-type selectors).
enum PilotMode : int32_t {
  kPilotModeCampaign = 1,
  kPilotModeInstantAction = 2,
  kPilotModeMultiplayer = 3,
  kPilotModeTraining = 4,
  kPilotModeStandalone = 5,
};

// Pop arguments of the screen.
constexpr int kPilotAccepted = 2;
constexpr int kPilotCancelled = 3;

// Room for 15 typed characters and the terminator.
constexpr int kPilotFieldBuffer = 16;
// What the name fields never take: characters a file name cannot hold, and tab.
extern const char kPilotRefusedChars[];

// A name as the name fields would take it: refused characters dropped, cut to
// 15 characters.
std::string PilotFieldName(const char* name);

// A name field of the screen; Enter and Escape go to the dialog.
class CQPilotNameField : public CQTextField {
 public:
  explicit CQPilotNameField(CQPilotDialog* dialog);
  void OnClick() override;
  void OnEnter() override;
  void OnEscape() override;

  void StartEditing();
  void StopEditing();
  bool Editing() const { return editing; }

  CQPilotDialog* dialog;
  bool editing = false;
};

// The list of pilots: a row picked by the player finishes any editing first.
class CQPilotList : public CQScrollList {
 public:
  explicit CQPilotList(CQPilotDialog* dialog) : CQScrollList(-1), dialog(dialog) {}
  void OnClick() override;
  void SendCommand(int a, int b) override;

  CQPilotDialog* dialog;
};

// The mode-dependent list; in training its arrows step the lesson.
class CQPilotGameList : public CQScrollList {
 public:
  explicit CQPilotGameList(CQPilotDialog* dialog) : CQScrollList(-1), dialog(dialog) {}
  void OnClick() override;
  void SendCommand(int a, int b) override;
  void ScrollUp() override;
  void ScrollDown() override;

  CQPilotDialog* dialog;
};

class CQPilotDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kCancel = 23, kAccept = 24, kDelete = 25, kRename = 26 };
  // Game-list titles.
  static constexpr int32_t kMsgSavedGames = 636, kMsgInstantAction = 633, kMsgMultiplayer = 637,
                           kMsgStandalone = 4135, kMsgIncomplete = 640, kMsgPass = 641;

  explicit CQPilotDialog(CQPilotState* owner);
  ~CQPilotDialog() override;

  void OnCommand(int id, int a, int b) override;

  void SetRequestedMode(int mode);
  int RequestedMode() const { return mode; }
  // The screen as each push shows it: no field editing, the current pilot selected.
  void Reset();
  void RefillPilots(bool focus, CQPilot* select);
  void RefillGames();
  void OnPilotRow(int index);
  void OnGameRow(int index);
  void StepTrainingLevel(int delta);
  // Applies a running rename or the new pilot's name; the caller goes on.
  void FinishEditing();
  bool Editing() const { return editBar.Editing() || renameBar.Editing(); }
  void StartRename();
  void EndRename(bool apply);
  void NewPilotEnter();
  void NewPilotEscape();
  void AskDelete();
  void Cancel();
  void Accept();
  // Delete and Ctrl+R, tested after each run while no field edits.
  void CheckKeys();
  CQPilot* SelectedPilot() const { return selectedPilot; }
  bool Loaded() const { return loaded; }

  CQPilotState* owner;
  bool loaded = false;
  int32_t mode = -1;
  CQPilot* selectedPilot = nullptr;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines, lines2;
  CQTextButton cancel{kCancel}, accept{kAccept};
  CQTwoDScreenButton deleteButton{kDelete}, renameButton{kRename};
  CQPilotList pilotList{this};
  CQPilotGameList gameList{this};
  CQPilotNameField editBar{this}, renameBar{this};

 private:
  void SetGameTitle(const char* text);
  void AddGameRow(const char* text, int32_t value);
  bool m_refilling = false;
};

class CQPilotState : public CQDialogState {
 public:
  CQPilotState();
  ~CQPilotState() override;

  int Enter() override;
  int Update() override;
  void OnEscape() override;

  void SetRequestedMode(int mode);
  int RequestedMode() const { return m_mode; }
  CQPilotDialog* Screen() const { return static_cast<CQPilotDialog*>(m_dialog); }

  // Where the screen learns of a network connection and the local player's
  // name; null puts back the program's own. Tests hand in their own.
  using ConnectedProbe = bool (*)();
  using NameSource = const char* (*)();
  static void SetNetworkSource(ConnectedProbe connected, NameSource localName);

 private:
  int32_t m_mode = -1;
};

// The Pilot State while the main menu owns it (null otherwise).
CQPilotState* PilotStateObject();
