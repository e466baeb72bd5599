/*
 * Shows the commands of one group in five parallel columns and changes their bindings. A click on
 * a column selects the row and sets waitMode; Run then polls the input each frame and passes what
 * it gets to the Assign methods, which change the live command map and gAxisTable at once, set
 * modified and rebuild the lists. Axis choices and map names come back from the two popup states
 * through AssignAxis and SaveOrLoadKeyMap. Because edits are live, Accept has nothing to copy,
 * while Cancel has to restore the stock bindings and read the active map again.
 */
#include "ControlsState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "AxisSources.h"
#include "ControlPopups.h"
#include "Detail.h"
#include "FrontEndStates.h"
#include "MainState.h"
#include "OptionScreen.h"
#include "TrovApp.h"
#include "TrovCommands.h"
#include "TrovUtil.h"
#include "plat_core.h"
#include "plat_files.h"
#include "qin.h"
#include "qloc.h"
#include "qrndr.h"
#include "qvid.h"

namespace {

// Ends a wait without binding, so this key cannot itself be bound here.
constexpr int32_t kEscapeKey = 1;
constexpr int kPathMax = 260;

constexpr int32_t kMsgReassignKey = 3879, kMsgOkToReassignKey = 3880;
constexpr int32_t kMsgReassignJoyButton = 3881, kMsgOkToReassignButton = 3882, kMsgReassignMouseButton = 3883;
constexpr int32_t kMsgJoyAxis = 3932, kMsgMouseAxis = 3933;
constexpr int32_t kMsgCurrentConfig = 4014;
constexpr int32_t kMsgSaveChanges = 4020, kMsgSaveBeforeAccept = 4021;
constexpr int32_t kMsgReassignAxis = 4022, kMsgReassignAxisQuery = 4023;
constexpr int32_t kMsgDefaultCtlConfig = 4032;
// A command's description is the message this far after its name: name 3000 would have its
// description at 3256.
constexpr int32_t kDescriptionOffset = 256;

// Frames for which the mouse column ignores clicks. Run counts it down only while idle and lets it
// pass below zero, so tests must ask for > 0, not for nonzero.
int gMouseColumnLockout = 0;

const char* const kColumnNames[CQControlsDialog::kColumns] = {"CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN",
                                                              "CMD_JOY_BTN", "CMD_MOUSE_BTN"};

bool joystickSource(int32_t s) { return s >= 1 && s <= kAxisSourceSlider1; }
bool mouseSource(int32_t s) { return s >= kAxisSourceMouseX; }

// A command's name from the command map, cut to the screen's 40 characters.
std::string commandName(int32_t command) {
  char name[CQControlsDialog::kNameMax + 1] = "";
  qInCmdGetName(command, name, sizeof name);
  return name;
}

std::string keyName(int32_t key) {
  char name[CQControlsDialog::kNameMax + 1] = "";
  const char* text = qInCmdGetKeyDisplayName(key, name, sizeof name);
  return text ? text : "";
}

std::string joyButtonName(int32_t button) {
  char name[CQControlsDialog::kNameMax + 1] = "";
  const char* text = qInCmdGetJoyButtonName(button, name, sizeof name);
  return text ? text : "";
}

std::string mouseButtonName(int32_t button) {
  char name[CQControlsDialog::kNameMax + 1] = "";
  const char* text = qInCmdGetMouseButtonName(button, name, sizeof name);
  return text ? text : "";
}

// "Joystick X axis" or "Mouse Y axis"; at most 64 characters.
std::string sourceText(int32_t source) {
  char text[65] = "";
  // No source gives an empty text.
  if (source != kAxisSourceNone)
    qLocFormat(text, sizeof text, mouseSource(source) ? kMsgMouseAxis : kMsgJoyAxis, AxisSourceText(source));
  return text;
}

}  // namespace

// ---- column -------------------------------------------------------------------------

void CQControlsColumn::ClearRows() {
  rows.clear();
  // The items point into the rows, so the two lists must be emptied together.
  items.clear();
}

void CQControlsColumn::AddRow(const char* text, int32_t value) {
  // Each row lives in its own allocation because item.text points into row->text and items holds
  // the address of row->item. Rows stored directly in the vector would move when it grows and
  // leave both pointers dangling.
  auto row = std::make_unique<Row>();
  row->text = text ? text : "";
  row->value = value;
  row->item.text = row->text.c_str();
  items.push_back(&row->item);
  rows.push_back(std::move(row));
}

int32_t CQControlsColumn::RowValue(int row) const {
  // Outside the list the answer is 0, which the dialog takes as no command.
  return row >= 0 && row < RowCount() ? rows[static_cast<size_t>(row)]->value : 0;
}

const char* CQControlsColumn::RowText(int row) const {
  return row >= 0 && row < RowCount() ? rows[static_cast<size_t>(row)]->text.c_str() : "";
}

void CQControlsColumn::SelectQuietly(int row) {
  // SelectCommand selects the row in all five columns. Without this flag each selection would call
  // ColumnClicked, which calls SelectCommand again, and would also start waits that nobody asked
  // for.
  quiet = true;
  SelectItem(row);
  quiet = false;
}

void CQControlsColumn::SelectItem(int index) {
  CQTwoDListBox::SelectItem(index);
  if (!quiet && dialog) dialog->ColumnClicked(column, index);
}

void CQControlsColumn::OnClick() {
  // Reports the row already selected, so clicking it again can still start a wait.
  if (enabled && dialog) dialog->ColumnClicked(column, selected);
}

bool CQControlsColumn::HitTest(int px, int py) {
  if (IsHidden()) return false;
  // The edges count as inside. Elsewhere the base class decides.
  if (px >= bounds.left && px <= bounds.right && py >= bounds.top && py <= bounds.bottom) return true;
  return CQTwoDListBox::HitTest(px, py);
}

void CQControlsColumn::OnRightClick() {
  if (enabled && dialog) dialog->ColumnRightClicked(column);
}

// ---- dialog -------------------------------------------------------------------------

int CQControlsDialog::MouseColumnLockout() { return gMouseColumnLockout; }
void CQControlsDialog::SetMouseColumnLockout(int frames) { gMouseColumnLockout = frames; }

CQControlsDialog::CQControlsDialog(CQDialogState* state)
    : owner(state),
      columns{CQControlsColumn(this, kCommandColumn), CQControlsColumn(this, kKey1Column),
              CQControlsColumn(this, kKey2Column), CQControlsColumn(this, kJoyColumn),
              CQControlsColumn(this, kMouseColumn)} {
  waitMode = kIdle;
  qInFlush();
  CommandMarkAxisCommands();
  const bool still = DetailGetFastMenu() != 0;
  loaded = OptionScreenLoad(this, "CTL_CFG_DIALOG", &backdrop);
  BindPrimitive(&lines, "LINES");
  for (int i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "TITLE_TEXT%d", i + 1);
    BindPrimitive(&titles[i], name);
  }
  CQTextButton* const textButtons[] = {&accept, &cancel, &resetMouse, &resetJoystick, &assignAxis};
  BindButton(&accept, "ACCEPT");
  BindButton(&cancel, "CANCEL");
  BindButton(&resetMouse, "CMD_RESET_TO_MOUSE_BTN");
  BindButton(&resetJoystick, "CMD_RESET_TO_JSTICK_BTN");
  BindButton(&assignAxis, "CMD_ASSIGN_AXIS_BTN");
  // With the fast menu, the parts that do not change are drawn once into the backdrop. This has to
  // happen here, after they are bound and before the lists and other changing parts are, or those
  // would be frozen into the picture. The lines and titles are then removed, as the picture
  // already shows them.
  if (still && loaded) {
    DialogCaptureBackdrop(this);
    RemoveObject(&lines);
    for (CQTwoDFlashText& t : titles) RemoveObject(&t);
    for (CQTextButton* b : textButtons) b->SetStatic(true);
  }
  BindPrimitive(&currentFileName, "CURRENT_FILENAME");
  for (int c = 0; c < kColumns; ++c) BindButton(&columns[c], kColumnNames[c]);
  BindButton(&groupButton, "CMD_SET_BTN");
  for (int32_t g = 0; g < CommandGroupCount(); ++g) groupButton.AddItem(CommandGroupName(g), g);
  BindButton(&nextCommand, "CMD_NEXT_CMD_BTN");
  BindButton(&previousCommand, "CMD_PREV_CMD_BTN");
  BindButton(&exportButton, "CMD_EXPORT_BTN");
  BindButton(&importButton, "CMD_IMPORT_BTN");
  BindPrimitive(&description, "CMD_DESCRIPTION");
  BindPrimitive(&optionText, "OPTIONTEXT");
  FreeDefinition();

  axisPopup = std::make_unique<CQAxisPopupState>();
  axisPopup->controls = this;
  keyMapPopup = std::make_unique<CQKeyMapPopupState>();
  keyMapPopup->controls = this;

  SetAllFlags(0);
  Activate(true);
  // Needs the columns and the description bound, since it fills the rows and selects the first.
  FillLists(0);
  groupButton.Select(0);
  modified = false;
  UpdateFileName();
}

// Defined here and not in the header, because the unique_ptr members need the complete popup state
// types to delete them.
CQControlsDialog::~CQControlsDialog() = default;

int32_t CQControlsDialog::SelectedCommand() const { return columns[kCommandColumn].RowValue(Selected()); }

int32_t CQControlsDialog::SelectedRole() const {
  const int32_t command = SelectedCommand();
  // Rejects 0 and out-of-range ids before they index the command table.
  if (command <= 0 || command >= kCommandCount || !gCommandTable[command].isAxis) return -1;
  return gCommandTable[command].axisRow;
}

void CQControlsDialog::UpdateFileName() {
  const char* title = qLocText(kMsgCurrentConfig);
  currentFileName.SetTextF("%s: %s %s", title ? title : "", KeyMapName(DetailGetActiveCtlCfg()).c_str(),
                           modified ? "*" : "");
}

void CQControlsDialog::FillLists(int shown) {
  group = shown;
  for (CQControlsColumn& c : columns) c.ClearRows();
  // Every shown command adds one row to each column, so a row number means the same command in all
  // five. A command without a name adds none.
  for (int32_t position = 0; position < CommandGroupSize(shown); ++position) {
    const int32_t c = CommandGroupCommand(shown, position);
    if (commandName(c).empty()) continue;
    const CommandInfo& info = gCommandTable[c];
    const char* text = qLocText(info.messageId);
    std::string joy = joyButtonName(qInCmdGetJoyButton(c));
    std::string mouse = mouseButtonName(qInCmdGetMouseButton(c));
    // An axis command shows its axis in place of a button name, in the column of the device that
    // drives it; the other device's column keeps its button.
    if (info.isAxis) {
      const int32_t s = gAxisTable.rows[info.axisRow].source;
      if (mouseSource(s))
        mouse = sourceText(s);
      else if (joystickSource(s))
        joy = sourceText(s);
    }
    columns[kCommandColumn].AddRow(text ? text : "", c);
    columns[kKey1Column].AddRow(keyName(qInCmdGetKey1(c)).c_str(), c);
    columns[kKey2Column].AddRow(keyName(qInCmdGetKey2(c)).c_str(), c);
    columns[kJoyColumn].AddRow(joy.c_str(), c);
    columns[kMouseColumn].AddRow(mouse.c_str(), c);
  }
  // Always ends on row 0. Callers that want to keep the selection must note it before the call and
  // select it again after.
  SelectCommand(0);
}

void CQControlsDialog::SelectCommand(int row) {
  // Moving to another row drops a wait in progress, so that input meant for the old command is not
  // bound to the new one. Selecting the same row leaves the wait alone.
  if (row != Selected()) {
    waitMode = kIdle;
    qInFlush();
    for (int c = kKey1Column; c < kColumns; ++c) columns[c].SetChecked(false);
  }
  for (CQControlsColumn& c : columns) c.SelectQuietly(row);
  const int count = columns[kCommandColumn].RowCount();
  // On row 0 of an empty list both buttons go off: row is 0, and 0 < -1 is false.
  previousCommand.enabled = row != 0 ? 1 : 0;
  nextCommand.enabled = row < count - 1 ? 1 : 0;
  assignAxis.enabled = SelectedRole() >= 0 ? 1 : 0;
  for (CQTwoDButton* b : {static_cast<CQTwoDButton*>(&previousCommand), static_cast<CQTwoDButton*>(&nextCommand),
                          static_cast<CQTwoDButton*>(&assignAxis)})
    b->RefreshState();
  const int32_t command = SelectedCommand();
  const char* text = command > 0 ? qLocText(gCommandTable[command].messageId + kDescriptionOffset) : nullptr;
  description.SetText(text ? text : "");
}

void CQControlsDialog::UncheckOthers(int column) {
  // Starts after the command column, which never waits for input.
  for (int c = kKey1Column; c < kColumns; ++c)
    if (c != column) columns[c].SetChecked(false);
}

void CQControlsDialog::EndWait(int column) {
  waitMode = kIdle;
  qInFlush();
  columns[column].SetChecked(false);
}

void CQControlsDialog::ColumnClicked(int column, int row) {
  if (column == kMouseColumn && gMouseColumnLockout > 0) return;
  // Must come before waitMode is set, since a change of row puts it back to idle.
  SelectCommand(row);
  switch (column) {
    case kKey1Column:
    case kKey2Column:
      waitMode = column == kKey1Column ? kWaitKey1 : kWaitKey2;
      break;
    case kJoyColumn: {
      waitMode = kWaitJoystick;
      // Each axis starts with its present reading as both minimum and maximum, so only movement
      // after the click counts, not where a throttle happens to rest. Source s uses entry s - 1,
      // and axisRange has room for eight.
      const QInJoyState* joy = AxisJoystickState();
      for (int32_t s = 1; s <= kAxisSourceSlider1; ++s)
        axisRange[s - 1][0] = axisRange[s - 1][1] = AxisSourceValue(s, joy, nullptr);
      break;
    }
    case kMouseColumn:
      waitMode = kWaitMouse;
      break;
    default:
      // The command column only selects; it skips the flush and the check mark.
      return;
  }
  // Drops input from before the click, which would otherwise be taken as the new binding on the
  // next frame.
  qInFlush();
  columns[column].SetChecked(true);
}

void CQControlsDialog::ColumnRightClicked(int column) {
  // A right click clears a binding. The column passes no row, so the selected one is used, and 0
  // stands for no key or button.
  const int row = Selected();
  switch (column) {
    case kKey1Column:
      AssignKey1(0, row);
      break;
    case kKey2Column:
      AssignKey2(0, row);
      break;
    case kJoyColumn:
      AssignJoyButton(0, row);
      RemoveAxis(true);
      break;
    case kMouseColumn:
      if (gMouseColumnLockout > 0) return;
      AssignMouseButton(0, row);
      RemoveAxis(false);
      break;
    default:
      break;
  }
}

int CQControlsDialog::Run(float seconds) {
  const int result = CQTwoDScreenDialog::Run(seconds);
  switch (waitMode) {
    case kIdle:
      --gMouseColumnLockout;
      break;
    case kWaitKey1:
    case kWaitKey2: {
      const int column = waitMode == kWaitKey1 ? kKey1Column : kKey2Column;
      UncheckOthers(column);
      // Escape also goes through AssignKey, which ends the wait without binding. The column is
      // unchecked whether the key was bound, refused or escaped.
      if (const int32_t key = qInGetLastKey(0)) {
        if (column == kKey1Column)
          AssignKey1(key, Selected());
        else
          AssignKey2(key, Selected());
        columns[column].SetChecked(false);
      }
      break;
    }
    case kWaitJoystick:
      RunJoystickWait();
      break;
    case kWaitMouse:
      UncheckOthers(kMouseColumn);
      if (qInGetLastKey(0) == kEscapeKey) {
        EndWait(kMouseColumn);
      } else if (const int32_t button = qInWaitMouseButton(0)) {
        AssignMouseButton(button, Selected());
        columns[kMouseColumn].SetChecked(false);
        // For the next ten idle frames clicks on the mouse column are ignored, so the press that
        // was just bound does not start another wait.
        gMouseColumnLockout = kMouseLockoutFrames;
      }
      break;
    default:
      break;
  }
  return result;
}

void CQControlsDialog::RunJoystickWait() {
  UncheckOthers(kJoyColumn);
  const QInJoyState* joy = AxisJoystickState();
  for (int32_t s = 1; s <= kAxisSourceSlider1; ++s) {
    // The range only grows during the wait. From rest at 0, a push to 0.9 is not enough; a swing
    // back to -0.2 makes it 1.1 and opens the popup. Axes are looked at before Escape and buttons,
    // and the lowest source number wins.
    const float v = AxisSourceValue(s, joy, nullptr);
    float* range = axisRange[s - 1];
    range[0] = std::min(range[0], v);
    range[1] = std::max(range[1], v);
    // Swept through more than half its travel: the player means this axis.
    if (range[1] - range[0] > 1.0f) {
      OpenAxisPopup(s);
      EndWait(kJoyColumn);
      return;
    }
  }
  if (qInGetLastKey(0) == kEscapeKey) {
    EndWait(kJoyColumn);
  } else if (const int32_t button = qInWaitJoyButton(0)) {
    AssignJoyButton(button, Selected());
    columns[kJoyColumn].SetChecked(false);
  }
}

bool CQControlsDialog::ConfirmKey(int32_t key, int32_t holder, int32_t command) {
  // Clearing a slot, or giving a command a key it already holds, needs no question.
  if (key == 0 || holder == command) return true;
  return GameMessageBox(1, kMsgReassignKey, kMsgOkToReassignKey, keyName(key).c_str(), commandName(holder).c_str(),
                        commandName(command).c_str()) == 1;
}

bool CQControlsDialog::AssignKey(int32_t key, int row, bool first) {
  // The wait ends before any message box opens, so no later frame goes on polling for this
  // binding.
  waitMode = kIdle;
  qInFlush();
  if (key == kEscapeKey) return true;
  const int32_t c = CommandGroupCommand(group, row);
  if (key != 0) {
    // A key can sit in either of the two slots, and each slot has its own lookup. Found in the
    // other slot, it is unbound there explicitly, as the bind below works on this slot only. If a
    // command's second key is K and K is chosen as its first, it moves over without a question.
    const int32_t same = first ? qInCmdForKey1(key) : qInCmdForKey2(key);
    const int32_t other = first ? qInCmdForKey2(key) : qInCmdForKey1(key);
    if (same) {
      // False means that the player refused; nothing has been changed by then.
      if (!ConfirmKey(key, same, c)) return false;
    } else if (other) {
      if (!ConfirmKey(key, other, c)) return false;
      if (first)
        qInCmdBindKey2(key, 0);
      else
        qInCmdBindKey1(key, 0);
    }
  }
  // With key 0 this empties the command's slot.
  if (first)
    qInCmdBindKey1(key, c);
  else
    qInCmdBindKey2(key, c);
  Changed();
  FillLists(group);
  SelectCommand(row);
  return true;
}

bool CQControlsDialog::AssignKey1(int32_t key, int row) { return AssignKey(key, row, true); }
bool CQControlsDialog::AssignKey2(int32_t key, int row) { return AssignKey(key, row, false); }

bool CQControlsDialog::AssignButton(int32_t button, int row, bool joystick) {
  waitMode = kIdle;
  qInFlush();
  const int32_t c = CommandGroupCommand(group, row);
  // Button 0 clears, so it has no holder and nothing is asked.
  const int32_t holder = button == 0 ? 0 : joystick ? qInCmdForJoyButton(button) : qInCmdForMouseButton(button);
  if (holder) {
    const std::string name = joystick ? joyButtonName(button) : mouseButtonName(button);
    if (GameMessageBox(1, joystick ? kMsgReassignJoyButton : kMsgReassignMouseButton, kMsgOkToReassignButton,
                       name.c_str(), commandName(holder).c_str(), commandName(c).c_str()) != 1)
      return false;
    if (joystick)
      qInCmdBindJoyButton(button, 0);
    else
      qInCmdBindMouseButton(button, 0);
  }
  // The column can show a button or an axis, so an axis on the same device gives way to the
  // button.
  RemoveAxis(joystick);
  if (joystick)
    qInCmdBindJoyButton(button, c);
  else
    qInCmdBindMouseButton(button, c);
  Changed();
  FillLists(group);
  SelectCommand(row);
  return true;
}

bool CQControlsDialog::AssignJoyButton(int32_t button, int row) { return AssignButton(button, row, true); }
bool CQControlsDialog::AssignMouseButton(int32_t button, int row) { return AssignButton(button, row, false); }

void CQControlsDialog::RemoveAxis(bool joystick) {
  const int32_t role = SelectedRole();
  if (role >= 0) {
    QAxisRow& row = gAxisTable.rows[role];
    // Only a source of the given device is dropped: clearing the joystick column leaves an axis
    // driven by the mouse as it is.
    if (joystick ? joystickSource(row.source) : mouseSource(row.source)) {
      row.source = kAxisSourceNone;
      // The table no longer matches a stock layout; Reset and Cancel turn this on again after
      // applying one.
      gAxisTable.automatic = false;
    }
  }
  const int selected = Selected();
  Changed();
  FillLists(group);
  SelectCommand(selected);
}

void CQControlsDialog::AssignAxis(int32_t source, float slope, float intercept) {
  // SelectedRole answers -1 for a command without an axis, which cannot index the table, so role 0
  // is used.
  const int32_t role = std::max(SelectedRole(), 0);
  const int32_t other = AxisRoleOfSource(source);
  // A source drives one role at a time. If another role has it, the player is asked; on refusal
  // the table stays as it was, otherwise the old role is left without a source.
  if (source != kAxisSourceNone && other != kAxisRoleNone && other != role) {
    if (GameMessageBox(1, kMsgReassignAxis, kMsgReassignAxisQuery, sourceText(source).c_str(), AxisRowName(other),
                       AxisRowName(role)) != 1)
      return;
    gAxisTable.rows[other].source = kAxisSourceNone;
  }
  gAxisTable.rows[role] = QAxisRow{source, slope, intercept, 0.0f};
  gAxisTable.automatic = false;
  // Kept because FillLists goes back to row 0.
  const int selected = Selected();
  Changed();
  FillLists(group);
  SelectCommand(selected);
}

void CQControlsDialog::Changed() {
  modified = true;
  UpdateFileName();
}

bool CQControlsDialog::SaveOrLoadKeyMap(const char* name, bool save) {
  if (!name || !name[0]) return false;
  char path[kPathMax];
  // The name "fly" becomes "keys\fly.qrd". Longer results are cut to fit path.
  std::snprintf(path, sizeof path, "%s\\%s.qrd", "keys", name);
  platMakeFolder("keys");
  if (save) {
    CommandMapWriteFile(path);
  } else if (!CommandMapReadFile(path)) {
    // A map that cannot be read must not pass for the active one.
    char line[kPathMax + 64];
    std::snprintf(line, sizeof line, "controls: key map %s could not be read; bindings kept\n", path);
    platDebugOutput(line);
    // Leaves before the active name and the modified mark change, so the title still shows the
    // earlier map.
    return false;
  }
  DetailSetActiveCtlCfg(path);
  modified = false;
  UpdateFileName();
  const int selected = std::max(Selected(), 0);
  FillLists(group);
  // The new map may show fewer rows: with row 12 selected and 9 rows left, row 8 is selected, and
  // with none, row 0.
  SelectCommand(std::min(selected, std::max(columns[kCommandColumn].RowCount() - 1, 0)));
  return true;
}

void CQControlsDialog::OpenAxisPopup(int32_t source) {
  axisPopup->controls = this;
  // The popup reads role and source in its Enter, so both are set before the state is pushed.
  axisPopup->role = std::max(SelectedRole(), 0);
  axisPopup->source = source;
  theTrovApp().PushState(axisPopup.get(), 0);
}

void CQControlsDialog::OpenKeyMapPopup(bool save) {
  keyMapPopup->controls = this;
  keyMapPopup->save = save ? 1 : 0;
  theTrovApp().PushState(keyMapPopup.get(), 0);
}

void CQControlsDialog::Reset(bool joystick) {
  // The stock map and layout are in place before the save, which then writes them under the
  // default name, makes that the active map, clears modified and refreshes the lists. The player's
  // earlier map file stays untouched unless it has that same name.
  CommandMapDefine();
  qInCmdRebuild();
  if (joystick)
    AxisApplyJoystickLayout();
  else
    AxisApplyMouseLayout();
  gAxisTable.automatic = true;
  const char* name = qLocText(kMsgDefaultCtlConfig);
  SaveOrLoadKeyMap(name ? name : "DefaultCtlConfig", true);
  DetailSetUseJoystick(joystick ? 1 : 0);
}

void CQControlsDialog::OnCommand(int id, int, int) {
  switch (id) {
    case kNextCommand:
    case kPreviousCommand: {
      int row = Selected() + (id == kNextCommand ? 1 : -1);
      // At either end of the list the selection stays where it is.
      if (row < 0 || row >= columns[kCommandColumn].RowCount()) row = Selected();
      SelectCommand(row);
      break;
    }
    case kGroup:
      FillLists(groupButton.CurrentValue());
      UpdateFileName();
      break;
    case kAssignAxis:
      if (assignAxis.enabled) OpenAxisPopup(kAxisSourceNone);
      break;
    case kExport:
    case kImport:
      OpenKeyMapPopup(id == kExport);
      break;
    case kResetMouse:
    case kResetJoystick:
      Reset(id == kResetJoystick);
      break;
    case kAccept:
      // Agreeing to save opens the popup and leaves this screen up; once the map is saved,
      // modified is off and the next Accept closes it. Refusing keeps the changed bindings in use
      // without writing them to a file.
      if (modified && GameMessageBox(1, kMsgSaveChanges, kMsgSaveBeforeAccept) == 1) {
        OpenKeyMapPopup(true);
        break;
      }
      qInCmdRebuild();
      if (owner) owner->OnEscape();
      break;
    case kCancel:
      // Without changes there is nothing to undo. Otherwise the stock bindings are set first and
      // the active map is read over them, which also refreshes the lists and clears modified.
      if (modified) {
        CommandMapDefine();
        qInCmdRebuild();
        if (qInHasJoystick())
          AxisApplyJoystickLayout();
        else
          AxisApplyMouseLayout();
        gAxisTable.automatic = true;
        SaveOrLoadKeyMap(KeyMapName(DetailGetActiveCtlCfg()).c_str(), false);
      }
      if (owner) owner->OnEscape();
      break;
    default:
      break;
  }
}

// ---- state --------------------------------------------------------------------------

CQControlsState::CQControlsState() : CQDialogState("Controls Configure State", nullptr) {
  m_dialog = new CQControlsDialog(this);
}

int CQControlsState::Enter() {
  const int r = CQDialogState::Enter();
  if (m_dialog) m_dialog->Apply(0);
  return r;
}

void CQControlsState::OnEscape() { theTrovApp().PopState(1); }

// Each call builds a new state together with its dialog, whose constructor already loads the
// screen and fills the lists.
CQState* CreateControlsState() { return new CQControlsState(); }
