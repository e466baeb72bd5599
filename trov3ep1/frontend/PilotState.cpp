/*
 * Runs the screen on which the player settles on a pilot before a game. The state builds the
 * dialog once and on entry gives it the requested mode and resets it, unless a network connection
 * already yields a usable name, in which case it accepts at once. The dialog fills one list with
 * pilots and a second with what the chosen one holds in that mode. List rows come back through
 * SendCommand to OnPilotRow and OnGameRow, and the name fields pass Enter and Escape to the
 * dialog. Accept and Cancel set CurrentPilot before they pop the state.
 */
#include "PilotState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CampaignGame.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "InstantActionGame.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "OptionScreen.h"
#include "Pilot.h"
#include "StandaloneGame.h"
#include "TrainingGame.h"
#include "TrovApp.h"
#include "TrovUtil.h"
#include "qin.h"
#include "qloc.h"
#include "qnet.h"

// Shared by the name fields and PilotFieldName, so a typed name and a network name are held to the
// same set.
const char kPilotRefusedChars[] = ":|\\<>/?\"*\t";

namespace {

constexpr int32_t kDeleteKey = 0xD3;
constexpr int32_t kCtrlR = kQInCtrl | 0x13;
constexpr int32_t kMsgWarning = 480, kMsgOkToDelete = 3878;
constexpr int kOkCancel = 1, kAnswerOk = 1;

// Instant-action counters in the order the list shows them; 0 is a blank row.
constexpr int32_t kMsgPlayerKills = 388, kMsgLancemateKills = 389, kMsgEnemyKills = 390, kMsgAttackWins = 391,
                  kMsgAttackLosses = 392, kMsgDefendWins = 393, kMsgDefendLosses = 394,
                  kMsgProgressionWaves = 3511;

bool ownConnected() { return qNetIsConnected(); }
const char* ownLocalName() { return MpLocalPlayerName(); }
// While these are null, Enter uses ownConnected and ownLocalName instead.
CQPilotState::ConnectedProbe gConnected = nullptr;
CQPilotState::NameSource gLocalName = nullptr;

CQPilotState* gPilotScreen = nullptr;

}  // namespace

// Refused characters do not count toward the 15, so "a:b" gives "ab" and later characters move up
// into the room. A null name gives an empty string.
std::string PilotFieldName(const char* name) {
  std::string out;
  for (const char* p = name; p && *p && static_cast<int>(out.size()) < kPilotFieldBuffer - 1; ++p)
    if (!std::strchr(kPilotRefusedChars, *p)) out.push_back(*p);
  return out;
}

// ---- name field -------------------------------------------------------------------------

CQPilotNameField::CQPilotNameField(CQPilotDialog* owner) : dialog(owner) {
  SetMaxLength(kPilotFieldBuffer);
  // An end character that does nothing is a character the field ignores.
  editor.SetEndChars(kPilotRefusedChars);
  SetFocus(false);
}

void CQPilotNameField::OnClick() {
  CQTextField::OnClick();
  // Only the new pilot's field starts on a click, and not over a rename.
  if (dialog && this == &dialog->editBar && !dialog->renameBar.Editing()) StartEditing();
}

// Both fields share this class, so the address tells them apart: editBar creates a pilot, the
// other field ends a rename.
void CQPilotNameField::OnEnter() {
  if (!dialog) return;
  if (this == &dialog->editBar)
    dialog->NewPilotEnter();
  else
    dialog->EndRename(true);
}

void CQPilotNameField::OnEscape() {
  if (!dialog) return;
  if (this == &dialog->editBar)
    dialog->NewPilotEscape();
  else
    dialog->EndRename(false);
}

void CQPilotNameField::StartEditing() {
  editing = true;
  SetFocus(true);
  Invalidate();
}

// Neither applies nor clears the text; NewPilotEnter relies on this and reads the name after
// stopping.
void CQPilotNameField::StopEditing() {
  editing = false;
  SetFocus(false);
  Invalidate();
}

// ---- lists ------------------------------------------------------------------------------

void CQPilotList::OnClick() {
  if (dialog && ItemUnderPointer() >= 0) dialog->FinishEditing();
  CQScrollList::OnClick();
}

void CQPilotList::SendCommand(int a, int b) {
  if (dialog && a == 10) dialog->OnPilotRow(b);
}

void CQPilotGameList::OnClick() {
  // Only campaign saves and standalone missions are picked here.
  const int m = dialog ? dialog->RequestedMode() : -1;
  // Clicks that hit no row still go to the base class. Without a dialog the mode is -1, so row
  // clicks are dropped too.
  if (m != kPilotModeCampaign && m != kPilotModeStandalone && ItemUnderPointer() >= 0) return;
  CQScrollList::OnClick();
}

void CQPilotGameList::SendCommand(int a, int b) {
  if (dialog && a == 10) dialog->OnGameRow(b);
}

// A training list shows a single lesson, so its arrows change the lesson and refill the list
// instead of scrolling it.
void CQPilotGameList::ScrollUp() {
  if (dialog && dialog->RequestedMode() == kPilotModeTraining)
    dialog->StepTrainingLevel(-1);
  else
    CQScrollList::ScrollUp();
}

void CQPilotGameList::ScrollDown() {
  if (dialog && dialog->RequestedMode() == kPilotModeTraining)
    dialog->StepTrainingLevel(+1);
  else
    CQScrollList::ScrollDown();
}

// ---- dialog -----------------------------------------------------------------------------

CQPilotDialog::CQPilotDialog(CQPilotState* state) : owner(state) {
  const bool still = DetailGetFastMenu() != 0;
  loaded = ScreenLoadOverMenu(this, "dialog.qrd", "PILOTDIALOG", &backdrop);
  if (loaded) {
    BindPrimitive(&lines, "LINES");
    BindPrimitive(&lines2, "LINES2");
    BindButton(&cancel, "CANCEL");
    BindButton(&accept, "ACCEPT");
    if (still) {
      // The capture comes before the backdrop and lines are removed, and before the lists and name
      // fields are bound, so the order of these steps matters.
      DialogCaptureBackdrop(this);
      RemoveObject(&backdrop);
      RemoveObject(&lines);
      RemoveObject(&lines2);
      cancel.SetStatic(true);
      accept.SetStatic(true);
    }
    BindButton(&pilotList, "PILOTLIST");
    BindButton(&gameList, "GAMELIST");
    BindButton(&editBar, "EDITBAR");
    BindButton(&renameBar, "RENAMEBAR");
    BindButton(&deleteButton, "DELETE");
    BindButton(&renameButton, "RENAME");
    FreeDefinition();
  }
  SetAllFlags(0);
  renameBar.Hide();
  Activate(true);
  selectedPilot = nullptr;
  // The scan must precede the refill, which reads PilotList(). The refill passes false here so
  // that an empty list does not start the name field before the screen is entered; Reset passes
  // true.
  PilotScanFolder();
  RefillPilots(false, nullptr);
}

CQPilotDialog::~CQPilotDialog() {
  editBar.SetFocus(false);
  renameBar.SetFocus(false);
  // Pilots live from the scan in the constructor until this call, so pointers taken from
  // PilotList() must not be used after the dialog is gone.
  PilotFreeAll();
  selectedPilot = nullptr;
}

void CQPilotDialog::SetRequestedMode(int m) {
  mode = m;
  gameList.Show(-1.0f);
  RefillGames();
}

void CQPilotDialog::Reset() {
  renameBar.Hide();
  editBar.StopEditing();
  renameBar.StopEditing();
  // With no current pilot this is null, and RefillPilots then falls back to the first row.
  selectedPilot = CurrentPilot;
  RefillPilots(true, nullptr);
}

// Rebuilds the pilot list and picks a row by pointer: the pilot passed in, else the one already
// selected, else row 0. After a deletion, for example, both are null, so nothing matches and row 0
// is taken. An empty list clears selectedPilot and, if focus is set, starts the new pilot's field.
void CQPilotDialog::RefillPilots(bool focus, CQPilot* select) {
  pilotList.ClearItems();
  for (CQPilot* p : PilotList()) pilotList.AddItem(p->Name(), 0);
  CQPilot* wanted = select ? select : selectedPilot;
  int row = -1;
  const std::vector<CQPilot*>& pilots = PilotList();
  for (size_t i = 0; i < pilots.size(); ++i)
    if (pilots[i] == wanted) row = static_cast<int>(i);
  if (row < 0 && !pilots.empty()) row = 0;
  if (row >= 0)
    pilotList.Select(row);
  else
    selectedPilot = nullptr;
  if (selectedPilot && mode == kPilotModeTraining) {
    gameList.Show(-1.0f);
    RefillGames();
  }
  if (pilots.empty() && focus) editBar.StartEditing();
}

// Looks the pilot up by the row's text, so the list must show names exactly as PilotFind knows
// them. Any half-typed new name is cleared, since the player has chosen an existing pilot.
void CQPilotDialog::OnPilotRow(int index) {
  if (index < 0 || index >= pilotList.Count()) return;
  selectedPilot = PilotFind(pilotList.items[static_cast<size_t>(index)].text.c_str());
  gameList.ClearItems();
  if (selectedPilot && (mode != kPilotModeCampaign || selectedPilot->CampaignCount() > 0))
    selectedPilot->SetGameType(mode);
  RefillGames();
  editBar.SetText("");
}

void CQPilotDialog::SetGameTitle(const char* text) {
  const auto& labels = gameList.labels[CQTwoDButton::kNormal];
  if (!labels.empty()) labels.front()->SetText(text ? text : "");
}

void CQPilotDialog::AddGameRow(const char* text, int32_t value) { gameList.AddItem(text ? text : "", value); }

// Rebuilds the second list for the selected pilot and mode. A row's value is the save index in a
// campaign, the mission index in standalone, the message of the mark in training, and otherwise 0.
// While m_refilling is set, OnGameRow ignores rows, so filling the list cannot change the pilot's
// own selection.
void CQPilotDialog::RefillGames() {
  m_refilling = true;
  gameList.ClearItems();
  gameList.ForceArrows(false, false);
  gameList.Show(-1.0f);
  gameList.Layout();
  CQPilot* pilot = selectedPilot;
  // Leaves the list empty, and the game type untouched, for a pilot without campaign saves. The
  // flag has to be lowered on this early way out as well, or later row picks would be ignored.
  if (!pilot || (mode == kPilotModeCampaign && pilot->CampaignCount() == 0)) {
    m_refilling = false;
    return;
  }
  pilot->SetGameType(mode);
  char line[512];
  switch (mode) {
    case kPilotModeCampaign: {
      SetGameTitle(qLocText(kMsgSavedGames));
      for (int i = 0; i < pilot->CampaignCount(); ++i) AddGameRow(pilot->Campaign(i)->text.c_str(), i);
      gameList.Layout();
      // The last record is the one a new game continues.
      m_refilling = false;
      // The flag is already down here, so a row reported by this selection can reach
      // SelectCampaign.
      if (gameList.Count() > 0) gameList.Select(gameList.Count() - 1);
      return;
    }
    case kPilotModeInstantAction: {
      SetGameTitle(qLocText(kMsgInstantAction));
      if (CQInstantActionGame* ia = pilot->GetInstantActionGame(true)) {
        const struct {
          int32_t message;
          int32_t value;
        } rows[] = {{kMsgPlayerKills, ia->playerKills}, {kMsgLancemateKills, ia->lancemateKills},
                    {kMsgEnemyKills, ia->enemyKills},   {0, 0},
                    {kMsgAttackWins, ia->attackWins},   {kMsgAttackLosses, ia->attackLosses},
                    {kMsgDefendWins, ia->defendWins},   {kMsgDefendLosses, ia->defendLosses},
                    {0, 0},                             {kMsgProgressionWaves, ia->bestWave}};
        for (const auto& r : rows) {
          if (!r.message) {
            AddGameRow(" ", 0);
            continue;
          }
          qLocFormat(line, sizeof line, r.message, r.value);
          AddGameRow(line, 0);
        }
      }
      break;
    }
    case kPilotModeMultiplayer: {
      SetGameTitle(qLocText(kMsgMultiplayer));
      if (CQMultiplayerGame* mp = pilot->GetMultiplayerGame(true)) {
        AddGameRow("Pilot Statistics", 0);
        AddGameRow(" ", 0);
        std::snprintf(line, sizeof line, "Total Kills: %d", mp->careerKills);
        AddGameRow(line, 0);
        std::snprintf(line, sizeof line, "Total Shots: %d", mp->shotsFired);
        AddGameRow(line, 0);
        // Guards the division for a pilot who has not fired yet. With 25 kills in 2000 shots the
        // row reads 12.50.
        if (mp->shotsFired != 0) {
          std::snprintf(line, sizeof line, "Kills per 1k Shots: %6.2f",
                        static_cast<double>(mp->careerKills) * 1000.0 / static_cast<double>(mp->shotsFired));
          AddGameRow(line, 0);
        }
      }
      break;
    }
    case kPilotModeTraining: {
      gameList.ForceArrows(true, true);
      SetGameTitle("T R A I N I N G");
      if (CQTrainingGame* t = pilot->GetTrainingGame(true)) {
        // Lessons count from 1 and the array from 0, so lesson 1 reads completed[0]. The clamp
        // keeps a stored value outside the range from indexing past either end.
        const int lesson = std::clamp(t->lesson, 1, kTrainingLessons);
        const int32_t mark = t->completed[lesson - 1] ? kMsgPass : kMsgIncomplete;
        AddGameRow(t->GetLessonTitle(), 0);
        AddGameRow("", 0);
        // The row carries the message of its mark and shows its text.
        AddGameRow(qLocText(mark), mark);
        AddGameRow("", 0);
        AddGameRow(t->GetLessonDescription(), 0);
      }
      break;
    }
    case kPilotModeStandalone: {
      SetGameTitle(qLocText(kMsgStandalone));
      if (CQStandaloneGame* s = pilot->GetStandaloneGame(true)) {
        const std::vector<StandaloneMission*>& missions = StandaloneMissionList();
        // The pilot's count may exceed the missions loaded: 12 available with 10 in the list gives
        // 10 rows.
        const int open = std::min(s->GetAvailableCount(), static_cast<int>(missions.size()));
        for (int i = 0; i < open; ++i) AddGameRow(missions[static_cast<size_t>(i)]->title.c_str(), i);
        gameList.Layout();
        m_refilling = false;
        // A stored choice outside the open missions is replaced by mission 0, both in the game
        // record and in the list.
        if (s->selected >= 0 && s->selected < gameList.Count()) {
          gameList.Select(s->selected);
        } else {
          s->SelectMission(0);
          if (gameList.Count() > 0) gameList.Select(0);
        }
        return;
      }
      break;
    }
    default:
      break;
  }
  gameList.Layout();
  m_refilling = false;
}

void CQPilotDialog::OnGameRow(int index) {
  if (m_refilling || !selectedPilot || index < 0 || index >= gameList.Count()) return;
  // Selection goes by the row's value, not its position. Modes other than campaign and standalone
  // have nothing to select, so their rows do nothing.
  const int32_t value = gameList.GetItemValue(index);
  if (mode == kPilotModeCampaign) {
    selectedPilot->SelectCampaign(value);
  } else if (mode == kPilotModeStandalone) {
    if (CQStandaloneGame* s = selectedPilot->GetStandaloneGame(true)) s->SelectMission(value);
  }
}

void CQPilotDialog::StepTrainingLevel(int delta) {
  if (!selectedPilot) return;
  CQTrainingGame* t = selectedPilot->GetTrainingGame(true);
  if (!t) return;
  // Stops at both ends without wrapping: a step of -1 from lesson 1 gives 0, which is clamped back
  // to 1.
  t->lesson = std::clamp(t->lesson + delta, 1, kTrainingLessons);
  RefillGames();
}

void CQPilotDialog::FinishEditing() {
  if (renameBar.Editing())
    EndRename(true);
  else if (editBar.Editing())
    NewPilotEnter();
}

// An empty name just ends the editing. If PilotCreate returns null, RefillPilots keeps the pilot
// that was selected before.
void CQPilotDialog::NewPilotEnter() {
  editBar.StopEditing();
  const std::string name = editBar.GetText();
  if (name.empty()) return;
  CQPilot* created = PilotCreate(name.c_str());
  RefillPilots(true, created);
}

// With no pilots and nothing typed there is nothing to go back to, so Escape leaves the screen.
// StopEditing has to come before Cancel, which does nothing while a field edits.
void CQPilotDialog::NewPilotEscape() {
  if (PilotList().empty() && editBar.GetText()[0] == '\0') {
    editBar.StopEditing();
    qInFlush();
    Cancel();
    return;
  }
  editBar.SetText("");
  RefillPilots(true, nullptr);
  // Comes after the refill, because an empty pilot list makes RefillPilots start this field again.
  editBar.StopEditing();
  qInFlush();
}

// Puts the rename field exactly over the selected row, hidden for the purpose, and starts it with
// that row's text.
void CQPilotDialog::StartRename() {
  if (!selectedPilot || pilotList.Selected() < 0) return;
  CQScrollListRow& row = pilotList.selectedRow;
  row.Hide();
  row.Invalidate();
  renameBar.SetPosition(row.x, row.y);
  renameBar.SetText(pilotList.items[static_cast<size_t>(pilotList.Selected())].text.c_str());
  renameBar.Show(-1.0f);
  renameBar.StartEditing();
}

// Applying an empty name returns with the field still open, so Cancel and the shortcut keys stay
// blocked until a name is entered or Escape drops the rename. The list is refilled afterwards
// because its rows hold the old name.
void CQPilotDialog::EndRename(bool apply) {
  const std::string name = renameBar.GetText();
  if (apply && name.empty()) return;  // an empty name is never given
  if (apply && selectedPilot) selectedPilot->Rename(name.c_str());
  renameBar.Hide();
  renameBar.StopEditing();
  pilotList.Layout();
  RefillPilots(true, nullptr);
  if (!apply) qInFlush();
}

void CQPilotDialog::AskDelete() {
  if (!selectedPilot || selectedPilot->Name()[0] == '\0') return;
  // A copy, because the name is needed for the deletion after selectedPilot has been cleared.
  const std::string name = selectedPilot->Name();
  // The pointer stays off the screen while the question is up.
  const bool cursorShown = !dialogCursor.IsHidden();
  dialogCursor.Hide();
  const int answer = GameMessageBox(kOkCancel, kMsgWarning, kMsgOkToDelete, name.c_str());
  if (cursorShown) dialogCursor.Show(-1.0f);
  if (answer != kAnswerOk) return;
  // Both pointers are dropped before the pilot is deleted, so neither can be left pointing at it.
  // The refill then falls back to the first remaining row.
  if (selectedPilot == CurrentPilot) CurrentPilot = nullptr;
  selectedPilot = nullptr;
  PilotDelete(name.c_str());
  RefillPilots(true, nullptr);
}

// Escape at the state level also ends up here, and the guard keeps it from closing the screen
// under a running edit.
void CQPilotDialog::Cancel() {
  if (Editing()) return;
  CurrentPilot = nullptr;
  theTrovApp().PopState(kPilotCancelled);
}

void CQPilotDialog::Accept() {
  if (!selectedPilot) return;
  CurrentPilot = selectedPilot;
  theTrovApp().PopState(kPilotAccepted);
}

void CQPilotDialog::CheckKeys() {
  // While a field edits, Delete and Ctrl+R belong to the text and must not raise a question or
  // start a rename.
  if (Editing()) return;
  if (qInGetKeyState(kDeleteKey) & 1)
    AskDelete();
  else if (qInGetKeyState(kCtrlR) & 1)
    StartRename();
}

// Cancel, accept and delete first finish a running edit, so a typed name is applied before the
// command acts. Rename is skipped during an edit instead, since starting it again would overwrite
// what was typed.
void CQPilotDialog::OnCommand(int id, int, int) {
  switch (id) {
    case kCancel:
      FinishEditing();
      Cancel();
      break;
    case kAccept:
      FinishEditing();
      Accept();
      break;
    case kDelete:
      FinishEditing();
      AskDelete();
      break;
    case kRename:
      if (!Editing()) StartRename();
      break;
    default:
      break;
  }
  InvalidateAll();
}

// ---- state ------------------------------------------------------------------------------

void CQPilotState::SetNetworkSource(ConnectedProbe connected, NameSource localName) {
  gConnected = connected;
  gLocalName = localName;
}

CQPilotState::CQPilotState() : CQDialogState("Pilot State", nullptr) {
  m_dialog = new CQPilotDialog(this);
  gPilotScreen = this;
}

CQPilotState::~CQPilotState() {
  // The dialog frees the pilots; the base deletes it.
  DestroyDialog();
  // The test keeps an older state from wiping the pointer of one constructed after it.
  if (gPilotScreen == this) gPilotScreen = nullptr;
}

void CQPilotState::SetRequestedMode(int mode) {
  // Kept in the state as well, because Enter hands the mode to the dialog again on each push.
  m_mode = mode;
  if (CQPilotDialog* d = Screen()) d->SetRequestedMode(mode);
}

int CQPilotState::Enter() {
  const bool connected = (gConnected ? gConnected : ownConnected)();
  if (connected) {
    if (!CurrentPilot) {
      // The session's name takes the same rules as a typed one, so it can
      // never name a file outside the pilots folder.
      const std::string name = PilotFieldName((gLocalName ? gLocalName : ownLocalName)());
      if (!name.empty()) CurrentPilot = PilotCreate(name.c_str());
    }
    if (CurrentPilot) {
      // The pop is requested first, yet the base Enter still runs and supplies the return value.
      theTrovApp().PopState(kPilotAccepted);
      return CQDialogState::Enter();
    }
    // No usable name: the player picks one on the screen.
  }
  if (CQPilotDialog* d = Screen()) {
    d->SetRequestedMode(m_mode);
    d->Reset();
  }
  return CQDialogState::Enter();
}

int CQPilotState::Update() {
  const int result = CQDialogState::Update();
  if (CQPilotDialog* d = Screen()) d->CheckKeys();
  return result;
}

void CQPilotState::OnEscape() {
  if (CQPilotDialog* d = Screen()) d->Cancel();
}

CQPilotState* PilotStateObject() { return gPilotScreen; }

CQState* CreatePilotState() { return new CQPilotState(); }
