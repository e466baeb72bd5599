// The controls configuration screen: every command of a group with its two
// keys, joystick button and mouse button (or the axis an axis command
// drives), waiting for the input to bind, the stock layouts, and the named
// key maps in the folder "keys".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DialogState.h"
#include "ScreenWidgets.h"

class CQControlsDialog;
class CQAxisPopupState;
class CQKeyMapPopupState;

// One column of the command list: rows {text, command id} that stay in step
// with the other four columns. Checked while it waits for input.
class CQControlsColumn : public CQTwoDListBox {
 public:
  CQControlsColumn(CQControlsDialog* owner, int column) : dialog(owner), column(column) {}
  void OnClick() override;
  void OnRightClick() override;
  // The column answers inside its list area (ACTIVE_RECT), which has no picture.
  bool HitTest(int x, int y) override;
  void SelectItem(int index) override;

  void ClearRows();
  void AddRow(const char* text, int32_t value);
  int RowCount() const { return static_cast<int>(rows.size()); }
  int32_t RowValue(int row) const;
  const char* RowText(int row) const;
  // Selects without telling the dialog (it is the dialog that selects).
  void SelectQuietly(int row);

  CQControlsDialog* dialog;
  int column;

 private:
  struct Row {
    std::string text;
    int32_t value;
    QTwoDListItem item;
  };
  std::vector<std::unique_ptr<Row>> rows;
  bool quiet = false;
};

class CQControlsDialog : public CQTwoDScreenDialog {
 public:
  enum Column { kCommandColumn, kKey1Column, kKey2Column, kJoyColumn, kMouseColumn, kColumns };
  enum WaitMode { kIdle = 0, kWaitKey1 = 1, kWaitKey2 = 2, kWaitJoystick = 3, kWaitMouse = 4 };
  enum Command : int32_t {
    kAccept = 0,
    kCancel,
    kResetMouse,
    kResetJoystick,
    kAssignAxis,
    kNextCommand,
    kPreviousCommand,
    kExport,
    kImport,
    kGroup,
  };
  static constexpr int kMouseLockoutFrames = 10;
  static constexpr int kNameMax = 40;

  explicit CQControlsDialog(CQDialogState* owner);
  ~CQControlsDialog() override;

  int Run(float seconds) override;
  void Apply(int) override {}
  void OnCommand(int id, int a, int b) override;

  void FillLists(int group);
  void SelectCommand(int row);
  bool AssignKey1(int32_t key, int row);
  bool AssignKey2(int32_t key, int row);
  bool AssignJoyButton(int32_t button, int row);
  bool AssignMouseButton(int32_t button, int row);
  void AssignAxis(int32_t source, float slope, float intercept);
  // Saves the key map under the name in "keys", or loads it from there; a
  // map that cannot be read changes nothing and answers false.
  bool SaveOrLoadKeyMap(const char* name, bool save);
  void UpdateFileName();

  // What the columns report.
  void ColumnClicked(int column, int row);
  void ColumnRightClicked(int column);

  int Selected() const { return columns[kCommandColumn].selected; }
  int32_t SelectedCommand() const;
  // The axis role of the selected command, -1 when it drives no axis.
  int32_t SelectedRole() const;
  static int MouseColumnLockout();
  static void SetMouseColumnLockout(int frames);

  CQAxisPopupState* AxisPopup() const { return axisPopup.get(); }
  CQKeyMapPopupState* KeyMapPopup() const { return keyMapPopup.get(); }

  CQDialogState* owner;
  bool loaded = false;
  int32_t waitMode = kIdle;
  bool modified = false;
  int32_t group = 0;
  float axisRange[8][2] = {};

  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines;
  CQTwoDFlashText titles[6];
  CQTextButton accept{kAccept}, cancel{kCancel}, resetMouse{kResetMouse}, resetJoystick{kResetJoystick},
      assignAxis{kAssignAxis};
  CQTwoDText currentFileName;
  CQControlsColumn columns[kColumns];
  CQCycleButton groupButton{kGroup};
  CQTwoDScreenButton nextCommand{kNextCommand}, previousCommand{kPreviousCommand}, exportButton{kExport},
      importButton{kImport};
  CQTwoDText description;
  CQTickerBitmap optionText;

 private:
  bool ConfirmKey(int32_t key, int32_t holder, int32_t command);
  bool AssignKey(int32_t key, int row, bool first);
  bool AssignButton(int32_t button, int row, bool joystick);
  void RemoveAxis(bool joystick);
  void Changed();
  void UncheckOthers(int column);
  void EndWait(int column);
  void OpenAxisPopup(int32_t source);
  void OpenKeyMapPopup(bool save);
  void Reset(bool joystick);
  void RunJoystickWait();
  std::unique_ptr<CQAxisPopupState> axisPopup;
  std::unique_ptr<CQKeyMapPopupState> keyMapPopup;
};

class CQControlsState : public CQDialogState {
 public:
  CQControlsState();
  int Enter() override;
  void OnEscape() override;
  CQControlsDialog* Controls() const { return static_cast<CQControlsDialog*>(m_dialog); }
};
