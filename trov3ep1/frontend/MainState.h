// The main menu and the Main State: the hub every game starts from. The
// state owns the menu dialog while entered and the screen states the menu
// opens; commands come from the menu's buttons and their hot keys.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "ScreenWidgets.h"

class CQMainState;

// Command ids of the menu's buttons. Id 2 opens training: its button is
// optional, and the menu's re-entry after a lesson clicks it.
enum MainMenuCommand : int32_t {
  kMenuInstantAction = 0,
  kMenuMultiplayer = 1,
  kMenuTraining = 2,
  kMenuOptions = 3,
  kMenuStandalone = 4,
  kMenuNewCampaign = 5,
  kMenuCredits = 6,
  kMenuQuit = 7,
};

// A text button with a second picture beside it (AUXBITMAP name dx dy).
class CQMainMenuButton : public CQTextButton {
 public:
  explicit CQMainMenuButton(int32_t id) : CQTextButton(id) {}
  void Update(float seconds) override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void SetStatic(bool on) override;

  CQTwoDBitmap aux;
};

class CQMainMenuDialog : public CQTwoDScreenDialog {
 public:
  static constexpr int kButtons = 8;

  explicit CQMainMenuDialog(CQMainState* owner);
  ~CQMainMenuDialog() override;

  void OnCommand(int id, int a, int b) override;

  // The button of a command id, null for one outside 0..7.
  CQMainMenuButton* Button(int id);
  bool Loaded() const { return loaded; }

  CQMainState* owner;
  CQMainMenuButton buttons[kButtons];
  CQTickerBitmap ticker;
  CQTwoDFlashText versionLine;
  CQDialogBackdrop backdrop;
  bool loaded = false;
};

// The main menu dialog while one exists; the other screens take its backdrop.
extern CQMainMenuDialog* gMainMenuDialog;

class CQMainState : public CQDialogState {
 public:
  CQMainState();
  ~CQMainState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;
  void OnEscape() override;

  // Carries out a menu command (whatever its source).
  void Command(int id);
  CQMainMenuDialog* Menu() const { return static_cast<CQMainMenuDialog*>(m_dialog); }

  // Which creator makes a sub-state (slot in the order of creation: Action,
  // Pilot, Campaign, Training, Standalone, Game Options, Multiplayer,
  // Credits); null puts back the program's own. Tests and tools hand in
  // their own screens through it.
  using SubStateCreator = CQState* (*)();
  static void SetSubStateCreator(int slot, SubStateCreator create);

 private:
  void CreateSubStates();
  void DestroySubStates();
  void Push(CQState* state);
};

CQState* MainStateObject();
