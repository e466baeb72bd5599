// The instant-action set-up: operation, scenario, the player's Trov, a
// mobile field base, lancemates and either free-choice enemies or (battle
// progression) the starting wave. ACCEPT writes the choices into the pilot's
// instant-action record, saves the pilot file and hands over to the Load
// State.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "ScreenWidgets.h"

class CQActionDialog;
class CQActionState;
class CQInstantActionGame;
class CQWinFont;

// One row of the scenario table.
struct ActionScenario {
  int32_t mission;  // the mission number of the database
  int32_t mode;     // the instant-action mode
  int32_t name, description;  // messages
};
constexpr int kActionScenarios = 6;  // row 0 is never offered
extern const ActionScenario kActionScenarioTable[kActionScenarios];

// A cycle button of this screen: its label font says whether it can be
// changed, and a step is reported to the dialog before and after.
class CQOptionCycle : public CQCycleButton {
 public:
  enum Role : int32_t { kPlain, kDatabase, kScenario, kAlly, kEnemy, kEnemyConfig, kWave };

  CQOptionCycle(int32_t id = -1) : CQCycleButton(id) {}
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Step(int delta) override;

  // Toggles and font follow the item count (changeable with more than one).
  void FollowCount();
  // Toggles off and the inactive font, whatever the count.
  void SetReadOnly();

  CQActionDialog* dialog = nullptr;
  Role role = kPlain;
  int32_t row = 0;
  CQWinFont* activeFont = nullptr;
  CQWinFont* inactiveFont = nullptr;
  int32_t offsetX = 0, offsetY = 0;  // OFFSET of a repeated control
};

class CQActionDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kDatabaseList = 1, kScenarioList = 2, kCancel = 3, kAccept = 4 };
  static constexpr int kAllies = 5, kEnemies = 6, kChassisCount = 25;

  explicit CQActionDialog(CQActionState* owner);
  void OnCommand(int id, int a, int b) override;

  // The record the screen works on: the current pilot's (null without one).
  CQInstantActionGame* Record() const;
  int ScenarioRow() const;
  bool Progression() const;
  void Restore();
  void Refill();
  void FillFreeChoice();
  void FillWaves(int lastWave, int wanted);
  void ShowWave(int wave);
  // index < 0: no configuration wanted (the cycle hides).
  void FillConfig(int row, int chassis, int index);
  void StoreChoices();
  void Launch();

  void BeforeStep(CQOptionCycle* cycle, int delta);
  void AfterStep(CQOptionCycle* cycle, int delta);

  CQActionState* owner;
  bool loaded = false;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines[4], enemyLines;
  CQTwoDScreenButton allyTitle{-1};
  CQTextButton cancel{kCancel}, accept{kAccept};
  CQOptionCycle databaseList{kDatabaseList}, scenarioList{kScenarioList}, scenarioDesc, enemyTitle;
  CQOptionCycle allies[kAllies];
  CQOptionCycle enemies[kEnemies], enemyConfigs[kEnemies];
  CQOptionCycle enemyWave;

 private:
  bool m_stepping = false;
};

class CQActionState : public CQDialogState {
 public:
  CQActionState();
  int Enter() override;
  void Resume(int argument) override;
  void OnEscape() override;

  CQActionDialog* Screen() const { return static_cast<CQActionDialog*>(m_dialog); }
};
