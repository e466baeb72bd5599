/*
 * Runs the instant-action setup screen, where the player picks a database, a scenario, allies and
 * enemies, and Launch turns the picks into slots on the pilot's record before moving to the load
 * state. The record is the shared state: Restore and Refill copy it into the cycles, StoreChoices
 * and Launch copy the cycles back. Free-choice scenarios let the enemy rows be changed, while
 * progression shows waves read from the record. Steps of the cycles pass through BeforeStep and
 * AfterStep, which do nothing while m_stepping is set. The state calls Restore once a pilot is
 * settled.
 */
#include "ActionState.h"

#include <algorithm>
#include <cstdio>

#include "Detail.h"
#include "FrontEndStates.h"
#include "InstantActionGame.h"
#include "OptionScreen.h"
#include "Pilot.h"
#include "PilotState.h"
#include "TrovApp.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovStates.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qutl_path.h"

// Row 0 is not offered; it is what ScenarioRow falls back to. The row number is the cycles' item
// value and is kept in selection2, so reordering rows would change what a stored selection means.
const ActionScenario kActionScenarioTable[kActionScenarios] = {
    {0, -1, 639, 639},  {1, 0, 642, 643}, {1, 1, 3503, 3504},
    {1, 2, 644, 645},   {2, 3, 646, 647}, {3, 4, 648, 649},
};

namespace {

constexpr int32_t kProgressionMode = 2;
constexpr int kPopToMenu = 1, kPopQuiet = 0;
constexpr int kResumeRedraw = 4;
constexpr int kDatabases = 4;
// The database names must stay consecutive messages: database d uses 3635 + d, so 3635 to 3638.
constexpr int32_t kMsgOperation1 = 3635;
constexpr int32_t kMsgCommander = 395, kMsgFieldBaseOff = 650, kMsgFieldBaseOn = 651, kMsgLancemateNone = 652,
                  kMsgLancemate = 653, kMsgEnemyNone = 654, kMsgEnemy = 655, kMsgWave = 3512, kMsgUnknown = 3445;
// Launch only tests for something other than -1, but this number is also stored in allyChoices[1]
// and looked up again by Refill, so a new value would not match older records.
constexpr int32_t kFieldBaseValue = 15;

std::string formatted(int32_t message, const char* insert) {
  char line[256];
  qLocFormat(line, sizeof line, message, insert ? insert : "");
  return line;
}

std::string formatted(int32_t message, int32_t insert) {
  char line[256];
  qLocFormat(line, sizeof line, message, insert);
  return line;
}

// A missing text still adds an item, with an empty caption, so the value stays selectable.
void addMessage(CQCycleButton* cycle, int32_t message, int32_t value) {
  const char* text = qLocText(message);
  cycle->AddItem(text ? text : "", value);
}

void fillChassis(CQCycleButton* cycle, int32_t message) {
  for (int c = 0; c < CQActionDialog::kChassisCount; ++c)
    cycle->AddItem(formatted(message, TrovLibGetChassisDisplayName(c)).c_str(), c);
}

// Places element i of a repeated control at the first one's place + i x OFFSET.
void placeRepeated(CQOptionCycle* elements, int count) {
  // Starts at 1 because element 0 already stands where the definition put it; with an OFFSET of 0,
  // 20, element 3 lands 60 below it.
  for (int i = 1; i < count; ++i)
    elements[i].SetPosition(elements[0].x + i * elements[0].offsetX, elements[0].y + i * elements[0].offsetY);
}

// While the screen fills its cycles, their steps are not the player's.
class Filling {
 public:
  // Keeps the flag's earlier value and puts that back at the end, so a nested fill, such as Refill
  // calling FillWaves, does not clear the flag while the outer one is still working.
  explicit Filling(bool* flag) : flag_(flag), was_(*flag) { *flag = true; }
  ~Filling() { *flag_ = was_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool* flag_;
  bool was_;
};

}  // namespace

// ---- option cycle -----------------------------------------------------------------------

int CQOptionCycle::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* owner) {
  const int r = CQCycleButton::ReadButtonDefinition(node, owner);
  // Without an inactive_font the active font serves both states.
  if (QRdrNode* label = qRdrFindKeyAt(node, "LABEL", 1)) {
    const char* active = qRdrGetStringAt(label, "font", 1);
    const char* inactive = qRdrGetStringAt(label, "inactive_font", 1);
    activeFont = active ? qImgWinFontFind(active) : nullptr;
    inactiveFont = inactive ? qImgWinFontFind(inactive) : activeFont;
  }
  int32_t pair[2] = {0, 0};
  if (QRdrNode* offset = qRdrFindKeyAt(node, "OFFSET", 1); offset && qRdrNodeInt2(offset, pair)) {
    offsetX = pair[0];
    offsetY = pair[1];
  }
  return r;
}

// BeforeStep sees the selection being left and AfterStep the new one, so work that needs the old
// scenario must go in the first hook.
void CQOptionCycle::Step(int delta) {
  if (dialog) dialog->BeforeStep(this, delta);
  CQCycleButton::Step(delta);
  if (dialog) dialog->AfterStep(this, delta);
}

// With one item or none there is nothing to step to, so both toggles go off and the font shows it.
void CQOptionCycle::FollowCount() {
  const bool changeable = Count() > 1;
  SetTogglesEnabled(changeable, changeable);
  SetFont(changeable ? activeFont : inactiveFont);
}

void CQOptionCycle::SetReadOnly() {
  SetTogglesEnabled(false, false);
  bodyStepsForward = false;
  SetFont(inactiveFont);
}

// ---- dialog -----------------------------------------------------------------------------

CQActionDialog::CQActionDialog(CQActionState* state) : owner(state) {
  const bool still = DetailGetFastMenu() != 0;
  // The back pointers, roles and rows are what the step hooks use to tell the cycles apart.
  for (CQOptionCycle* c : {&databaseList, &scenarioList, &scenarioDesc, &enemyTitle, &enemyWave}) c->dialog = this;
  databaseList.role = CQOptionCycle::kDatabase;
  scenarioList.role = CQOptionCycle::kScenario;
  enemyWave.role = CQOptionCycle::kWave;
  for (int i = 0; i < kAllies; ++i) {
    allies[i].dialog = this;
    allies[i].role = CQOptionCycle::kAlly;
    allies[i].row = i;
  }
  for (int i = 0; i < kEnemies; ++i) {
    enemies[i].dialog = enemyConfigs[i].dialog = this;
    enemies[i].role = CQOptionCycle::kEnemy;
    enemyConfigs[i].role = CQOptionCycle::kEnemyConfig;
    enemies[i].row = enemyConfigs[i].row = i;
  }

  Filling filling(&m_stepping);
  loaded = ScreenLoadOverMenu(this, "dialog.qrd", "ACTIONDIALOG", &backdrop);
  if (loaded) {
    const char* const lineNames[4] = {"LINES", "LINES1", "LINES2", "LINES3"};
    for (int i = 0; i < 4; ++i) BindPrimitive(&lines[i], lineNames[i]);
    BindButton(&allyTitle, "ALLY_TITLE");
    BindButton(&cancel, "CANCEL");
    BindButton(&accept, "ACCEPT");
    // With the fast menu the fixed parts go into the captured backdrop. The capture has to come
    // before they are removed, and before the cycles are bound, so that changing controls stay out
    // of it.
    if (still) {
      DialogCaptureBackdrop(this);
      RemoveObject(&backdrop);
      for (CQTwoDBitmap& l : lines) RemoveObject(&l);
      RemoveObject(&allyTitle);
      cancel.SetStatic(true);
      accept.SetStatic(true);
    }
    BindButton(&databaseList, "DATABASE_LIST");
    BindButton(&scenarioList, "SCENARIO_LIST");
    BindButton(&scenarioDesc, "SCENARIO_DESC");
    BindButton(&enemyTitle, "ENEMY_TITLE");
    // All allies are bound to the same definition and so start on one spot until placeRepeated
    // spreads them; the enemy rows work the same way.
    for (CQOptionCycle& a : allies) {
      BindButton(&a, "ALLY_LIST");
      a.SetToggleMode(true, true, true);
    }
    placeRepeated(allies, kAllies);
    for (int i = 0; i < kEnemies; ++i) {
      BindButton(&enemies[i], "ENEMY_LIST");
      BindButton(&enemyConfigs[i], "ENEMY_CONFIG_LIST");
    }
    placeRepeated(enemies, kEnemies);
    placeRepeated(enemyConfigs, kEnemies);
    for (CQOptionCycle& c : enemyConfigs) c.Hide();
    BindPrimitive(&enemyLines, "ENEMYLINES");
    BindButton(&enemyWave, "ENEMY_WAVE");
    FreeDefinition();
  }
  for (int d = 0; d < kDatabases; ++d) addMessage(&databaseList, kMsgOperation1 + d, d);
  // Names and descriptions get the same rows in the same order, which lets AfterStep keep them
  // paired by stepping both by the same delta.
  for (int row = 1; row < kActionScenarios; ++row) {
    addMessage(&scenarioList, kActionScenarioTable[row].name, row);
    addMessage(&scenarioDesc, kActionScenarioTable[row].description, row);
  }
  databaseList.SetToggleMode(true, true, true);
  scenarioList.SetToggleMode(true, true, true);
  SetAllFlags(0);
  Activate(true);
}

// Null without a current pilot, so callers test it: the fill methods then show defaults, while
// StoreChoices and Launch do nothing.
CQInstantActionGame* CQActionDialog::Record() const {
  return CurrentPilot ? CurrentPilot->GetInstantActionGame(true) : nullptr;
}

// An out-of-range value gives row 0, whose mode is not progression, so the free-choice layout is
// used.
int CQActionDialog::ScenarioRow() const {
  const int row = scenarioList.CurrentValue();
  return row >= 1 && row < kActionScenarios ? row : 0;
}

bool CQActionDialog::Progression() const { return kActionScenarioTable[ScenarioRow()].mode == kProgressionMode; }

void CQActionDialog::Restore() {
  Filling filling(&m_stepping);
  if (CQInstantActionGame* r = Record()) {
    databaseList.SelectByValue(r->selection1);
    scenarioList.SelectByValue(r->selection2);
    scenarioDesc.SelectByValue(r->selection2);
  }
  Refill();
}

// Builds every row with defaults first, then lays the stored choices over them, so a choice that
// is not stored leaves a usable row.
void CQActionDialog::Refill() {
  Filling filling(&m_stepping);
  CQInstantActionGame* r = Record();
  for (CQOptionCycle& a : allies) a.Clear();
  for (int i = 0; i < kEnemies; ++i) {
    enemies[i].Clear();
    enemyConfigs[i].Clear();
  }

  fillChassis(&allies[0], kMsgCommander);
  if (!r || allies[0].SelectByValue(r->firstSlot.chassis) < 0) allies[0].Select(0);
  // Ally row 1 is the field base switch, not a chassis; the lancemates begin at row 2.
  addMessage(&allies[1], kMsgFieldBaseOff, -1);
  addMessage(&allies[1], kMsgFieldBaseOn, kFieldBaseValue);
  for (int i = 2; i < kAllies; ++i) {
    addMessage(&allies[i], kMsgLancemateNone, -1);
    fillChassis(&allies[i], kMsgLancemate);
    allies[i].Select(0);
  }
  for (CQOptionCycle& a : allies) a.FollowCount();

  if (Progression()) {
    FillWaves(r ? r->GetLastWaveIndex() : -1, r ? r->startWave : 0);
    ShowWave(enemyWave.CurrentValue());
  } else {
    FillFreeChoice();
  }

  if (r) {
    for (int i = 0; i < kAllies; ++i)
      if (r->allyChoices[i] >= 0) allies[i].SelectByValue(r->allyChoices[i]);
    if (Progression()) {
      // Offers the further of the last started and the best wave: with startWave 2 and bestWave 5,
      // value 5 is looked up. The enemy rows still show the earlier wave, hence the second
      // ShowWave.
      enemyWave.SelectByValue(std::max(r->startWave, r->bestWave));
      ShowWave(enemyWave.CurrentValue());
    }
  }
}

void CQActionDialog::FillFreeChoice() {
  Filling filling(&m_stepping);
  CQInstantActionGame* r = Record();
  enemyWave.Clear();
  enemyWave.Hide();
  for (int i = 0; i < kEnemies; ++i) {
    CQOptionCycle& row = enemies[i];
    row.Clear();
    row.Show(-1.0f);
    addMessage(&row, kMsgEnemyNone, -1);
    fillChassis(&row, kMsgEnemy);
    // ShowWave may have left this row read-only in the inactive font, so toggles and font are put
    // back.
    row.SetTogglesEnabled(true, true);
    row.SetFont(row.activeFont);
    const int32_t chassis = r ? r->enemyChassis[i] : -1;
    if (row.SelectByValue(chassis) < 0) row.Select(0);
    FillConfig(i, row.CurrentValue(), r ? r->enemyConfigs[i] : 0);
  }
  // Without a stored first enemy, row 0 opens on chassis 0 instead of none, and its config list,
  // filled for none in the loop, is filled again.
  if (!r || r->enemyChassis[0] < 0) {
    enemies[0].SelectByValue(0);
    FillConfig(0, 0, 0);
  }
}

// Values count from 0 and captions from 1: lastWave 2 gives values 0, 1, 2 shown as 1, 2, 3, and a
// wanted 5 becomes 2. A lastWave of -1 leaves the list empty and must skip the clamp, whose upper
// bound would lie below its lower one.
void CQActionDialog::FillWaves(int lastWave, int wanted) {
  Filling filling(&m_stepping);
  enemyWave.Clear();
  enemyWave.Show(-1.0f);
  for (int w = 0; w <= lastWave; ++w) enemyWave.AddItem(formatted(kMsgWave, w + 1).c_str(), w);
  if (lastWave >= 0) enemyWave.SelectByValue(std::clamp(wanted, 0, lastWave));
  enemyWave.FollowCount();
}

void CQActionDialog::ShowWave(int wave) {
  Filling filling(&m_stepping);
  CQInstantActionGame* r = Record();
  // A null record gives size 0, so every row is hidden and r is not touched further down.
  const int size = r ? std::min(r->GetWaveSize(wave), kEnemies) : 0;
  for (int i = 0; i < kEnemies; ++i) {
    CQOptionCycle& row = enemies[i];
    row.Clear();
    if (i >= size) {
      row.Hide();
      FillConfig(i, -1, -1);
      continue;
    }
    const int chassis = r->GetWaveChassis(wave, i);
    if (chassis < 0)
      addMessage(&row, kMsgEnemyNone, -1);
    else
      row.AddItem(formatted(kMsgEnemy, TrovLibGetChassisDisplayName(chassis)).c_str(), chassis);
    row.Show(-1.0f);
    row.SetReadOnly();
    FillConfig(i, chassis, r->GetWaveConfig(wave, i));
    // Has to follow FillConfig, which ends in FollowCount and would enable the toggles again for a
    // chassis with several configs.
    enemyConfigs[i].SetReadOnly();
  }
}

// Lists the configs of one chassis beside enemy row i. A negative chassis or index, or an empty
// store, hides the cycle instead.
void CQActionDialog::FillConfig(int i, int chassis, int index) {
  if (i < 0 || i >= kEnemies) return;
  Filling filling(&m_stepping);
  CQOptionCycle& cycle = enemyConfigs[i];
  cycle.Clear();
  CQTrovDefinition* definition = chassis >= 0 ? TrovLibGetDefinition(chassis) : nullptr;
  CQTrovConfigStore* store = definition ? definition->store : nullptr;
  if (!store || store->Count() == 0 || index < 0) {
    cycle.Hide();
    return;
  }
  // A stored index the store no longer reaches counts as the first.
  if (index >= store->Count()) index = 0;
  const CQTrovConfig* wanted = store->At(index);
  // Item values are store indexes, not list positions: if entry 1 of three is hidden, the items
  // carry 0 and 2, and Launch can pass the value straight to At.
  for (int j = 0; j < store->Count(); ++j) {
    const CQTrovConfig* c = store->At(j);
    if (c->flags[0]) {
      // Hidden ones are not offered, but a hidden one already chosen stays.
      if (c == wanted) addMessage(&cycle, kMsgUnknown, j);
      continue;
    }
    cycle.AddItem(c->Name(), j);
  }
  if (cycle.SelectByValue(index) < 0) cycle.Select(0);
  cycle.Show(-1.0f);
  cycle.FollowCount();
}

void CQActionDialog::StoreChoices() {
  CQInstantActionGame* r = Record();
  if (!r) return;
  for (int i = 0; i < kAllies; ++i) r->allyChoices[i] = allies[i].CurrentValue();
  for (int i = 0; i < kEnemies; ++i) {
    // A row emptied by ShowWave has no value to read, so it is stored as no enemy, with config 0.
    r->enemyChassis[i] = enemies[i].Count() > 0 ? enemies[i].CurrentValue() : -1;
    r->enemyConfigs[i] = enemyConfigs[i].Count() > 0 ? enemyConfigs[i].CurrentValue() : 0;
  }
}

void CQActionDialog::BeforeStep(CQOptionCycle* cycle, int) {
  if (m_stepping) return;
  // The free choices are kept before the scenario changes what the rows show.
  if (cycle->role == CQOptionCycle::kScenario && ScenarioRow() != 0 && !Progression()) StoreChoices();
}

void CQActionDialog::AfterStep(CQOptionCycle* cycle, int delta) {
  if (m_stepping) return;
  // Raised before scenarioDesc.Step below, so that this step does not come back through the hooks
  // as the player's.
  Filling filling(&m_stepping);
  CQInstantActionGame* r = Record();
  switch (cycle->role) {
    case CQOptionCycle::kDatabase:
      if (r) r->SetDatabase(databaseList.CurrentValue());
      break;
    case CQOptionCycle::kScenario:
      scenarioDesc.Step(delta);
      if (r) r->SetMode(kActionScenarioTable[ScenarioRow()].mode);
      if (Progression()) {
        FillWaves(r ? r->GetWaveLimit() : -1, r ? r->startWave : 0);
        ShowWave(enemyWave.CurrentValue());
      } else {
        FillFreeChoice();
      }
      break;
    case CQOptionCycle::kEnemy:
      // A config index means nothing for another chassis, so a new one starts at its first config.
      FillConfig(cycle->row, cycle->CurrentValue(), 0);
      break;
    case CQOptionCycle::kWave:
      ShowWave(enemyWave.CurrentValue());
      break;
    // Allies and enemy configs need no follow-up; their values are read when the choices are
    // stored or launched.
    default:
      break;
  }
}

void CQActionDialog::Launch() {
  CQInstantActionGame* r = Record();
  if (!r) return;  // nothing to store the battle in
  // Empties the extra slots before the AddSlot calls below, so an earlier battle's units do not
  // pile up.
  r->SetExtraSlotCount(0);

  int row = std::max(ScenarioRow(), 1);
  const int database = databaseList.CurrentValue();
  const char* name = TrovLibGetDatabaseName(database);
  // Either file is enough for a mission to count as present. The loop below steps back until one
  // is: if row 4 lacks mission 3, row 3 with mission 2 is tried next, and row 1 is taken without a
  // test.
  auto missionThere = [name](int mission) {
    char path[260];
    std::snprintf(path, sizeof path, "..\\data\\%s\\qrdr\\aipath\\ia%d", name, mission);
    if (qUtlFileExists(path)) return true;
    std::snprintf(path, sizeof path, ".\\qbd\\%s\\readeria%d.qbd", name, mission);
    return qUtlFileExists(path) != 0;
  };
  while (row > 1 && !missionThere(kActionScenarioTable[row].mission)) --row;
  // This may not be the row on the screen any more, so the mode is read from it from here on, not
  // from Progression().
  const ActionScenario& scenario = kActionScenarioTable[row];

  r->SetMode(scenario.mode);
  r->SetDatabase(database);
  r->SetScenarioName(qLocText(scenario.name));
  r->SetScenarioText(qLocText(scenario.description));

  r->fieldBase = allies[1].CurrentValue() != -1 ? 1 : 0;
  const int32_t own = allies[0].CurrentValue();
  // The configs belong to a chassis, so the slot's config is dropped when the chassis changes and
  // kept when it does not.
  if (r->firstSlot.chassis != own) {
    r->firstSlot.SetConfig(nullptr, nullptr, false);
    r->firstSlot.chassis = own;
  }
  for (int i = 2; i < kAllies; ++i)
    if (allies[i].CurrentValue() != -1) r->AddSlot(allies[i].CurrentValue(), true, nullptr, 0);

  const bool progression = scenario.mode == kProgressionMode;
  // The record's wave counts from 1 while the cycle and startWave count from 0: value 4 gives wave
  // 5 and startWave 4.
  r->wave = progression && enemyWave.Count() > 0 ? enemyWave.CurrentValue() + 1 : 1;
  r->wavesWon = 0;
  if (!progression) {
    for (int i = 0; i < kEnemies; ++i) {
      const int32_t chassis = enemies[i].Count() > 0 ? enemies[i].CurrentValue() : -1;
      if (chassis < 0) continue;
      const CQTrovDefinition* definition = TrovLibGetDefinition(chassis);
      const CQTrovConfig* config =
          definition && definition->store && enemyConfigs[i].Count() > 0
              ? definition->store->At(enemyConfigs[i].CurrentValue())
              : nullptr;
      r->AddSlot(chassis, false, config, 0);
    }
  }

  r->SetScenario(database, scenario.mission);
  r->selection1 = database;
  // Stores the row really launched, so Restore later selects the fallback if one was taken.
  r->selection2 = row;
  for (int i = 0; i < kAllies; ++i) r->allyChoices[i] = allies[i].CurrentValue();
  // Progression keeps only the starting wave, leaving the stored free enemy choices untouched.
  if (progression)
    r->startWave = enemyWave.Count() > 0 ? enemyWave.CurrentValue() : 0;
  else
    StoreChoices();

  CQPilot* pilot = r->Owner();
  // Saving waits until the last write to the record and comes before the screen is left.
  if (pilot) pilot->Save();
  CQTrovApp& app = theTrovApp();
  app.PopState(kPopQuiet);
  app.ReplaceState(app.GetState(kStateLoad), 0);
}

void CQActionDialog::OnCommand(int id, int, int) {
  switch (id) {
    // AfterStep only notes a new database in the record; the waves are rebuilt here.
    case kDatabaseList:
    case kScenarioList:
      // The wave list depends on the database as well.
      if (Progression()) Refill();
      break;
    case kCancel:
      theTrovApp().PopState(kPopToMenu);
      break;
    case kAccept:
      Launch();
      break;
    default:
      break;
  }
  InvalidateAll();
}

// ---- state ------------------------------------------------------------------------------

CQActionState::CQActionState() : CQDialogState("Action State", nullptr) { m_dialog = new CQActionDialog(this); }

// After a mission with a current pilot the choices are restored at once; otherwise the pilot
// screen is pushed and the rows wait for Resume.
int CQActionState::Enter() {
  CQDialogState::Enter();
  if (CQPilotState* pilots = PilotStateObject()) pilots->SetRequestedMode(kPilotModeInstantAction);
  CQTrovApp& app = theTrovApp();
  if (app.InstantActionFollowUp() && CurrentPilot) {
    // Back from an instant-action mission: the last choices, no pilot screen.
    CurrentPilot->SetGameType(kPilotModeInstantAction);
    app.SetInstantActionPending(app.InstantActionPending(), 0);
    if (CQActionDialog* d = Screen()) d->Restore();
  } else if (CQPilotState* pilots = PilotStateObject()) {
    app.PushState(pilots, 0);
  }
  return 1;
}

// The argument tells why the screen is back: an accepted pilot fills the rows before the base
// class resumes, a cancelled one leaves for the menu, and unknown values are ignored.
void CQActionState::Resume(int argument) {
  CQActionDialog* d = Screen();
  if (argument == kPilotAccepted) {
    if (CurrentPilot) CurrentPilot->SetGameType(kPilotModeInstantAction);
    if (d) d->Restore();
    CQDialogState::Resume(1);
  } else if (argument == kPilotCancelled) {
    theTrovApp().PopState(kPopToMenu);
  } else if (argument == kResumeRedraw) {
    CQDialogState::Resume(1);
  }
}

void CQActionState::OnEscape() { theTrovApp().PopState(kPopToMenu); }

CQState* CreateActionState() { return new CQActionState(); }
