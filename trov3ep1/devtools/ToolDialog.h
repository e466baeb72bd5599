// The developer dialogs: a small dialog layer drawn inside the game's own 2D
// layer. A dialog is a table of controls on one grid, addressed by control
// id; values move between the controls and the dialog's fields through
// UpdateData; control events reach OnCommand with a notification code.
// Modal runs loop like the message box; modeless dialogs are drawn after the
// HUD and take input while the pointer is over them or one of their edits
// has the focus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qin.h"

// Control kinds.
enum class ToolKind : uint8_t {
  kText,       // a label
  kFloatEdit,  // an edit holding a float, with a range
  kIntEdit,    // an edit holding an integer, with a range
  kTextEdit,   // an edit holding text
  kCombo,      // a drop-down list with item data and typed text
  kList,       // a list box with item data
  kCheck,      // a two-state check box
  kCheck3,     // a three-state check box (0 off, 1 on, 2 undecided)
  kRadio,      // a radio button; radios of one group share the group number
  kButton,     // a push button
  kTab,        // a tab strip; each item is a page
  kTree,       // a tree: items with a depth, shown indented
  kSlider,     // a horizontal slider with an integer range
};

// Notification codes OnCommand receives.
enum ToolNotify : int32_t {
  kToolClicked = 0,     // button, check, radio
  kToolChanged = 1,     // an edit's (or a combo's typed) text changed
  kToolSelChange = 2,   // a list, combo, tab or tree selection changed
  kToolDblClick = 3,    // a list line double-clicked
  kToolKillFocus = 4,   // an edit or combo lost the focus
  kToolDropDown = 5,    // a combo opened its list
  kToolCloseUp = 6,     // a combo closed its list
  kToolScroll = 7,      // a slider moved
};

// One row of a dialog's layout table. Positions and sizes are in grid cells
// (kToolCellW x kToolCellH pixels); page 0 is on every page of the tab.
struct ToolControlDef {
  ToolKind kind;
  int32_t id;
  int16_t col, row, cols;
  const char* text;  // label, button caption, or initial text
  float low = 0.0f, high = 0.0f;  // edit and slider range; low == high: none
  int16_t group = 0;  // radio group
  int16_t page = 0;   // tab page (1..n), 0 always shown
};

constexpr int kToolCellW = 8;
constexpr int kToolCellH = 14;
constexpr int32_t kToolIdOk = 1;
constexpr int32_t kToolIdCancel = 2;

struct ToolItem {
  std::string text;
  intptr_t data = 0;
  int depth = 0;  // tree items only
};

struct ToolControl {
  ToolControlDef def;
  std::string text;  // edit text, combo typed text, label
  int32_t check = 0;  // checks and radios
  std::vector<ToolItem> items;
  int32_t selected = -1;
  int32_t position = 0;  // slider
  bool dropped = false;  // combo list open
  bool enabled = true;
  bool visible = true;
};

class CQToolDialog;

// Moves values between a dialog's controls and its fields, both ways.
class CQToolExchange {
 public:
  CQToolExchange(CQToolDialog* dialog, bool save) : dialog_(dialog), save_(save) {}
  bool Saving() const { return save_; }
  bool Failed() const { return failed_ >= 0; }
  int32_t FailedId() const { return failed_; }
  // Edits: text to value when saving (a value outside the control's range, or
  // text that is not a number, fails the exchange), value to text otherwise.
  void Float(int32_t id, float* value);
  void Int(int32_t id, int32_t* value);
  void Text(int32_t id, std::string* value);
  void Check(int32_t id, int32_t* value);
  // The index of the checked radio of the group the first id starts (-1 none).
  void Radio(int32_t firstId, int32_t* index);
  // The selected index of a list, combo, tab or tree.
  void Selection(int32_t id, int32_t* index);
  void Slider(int32_t id, int32_t* position);

 private:
  ToolControl* control(int32_t id);
  CQToolDialog* dialog_;
  bool save_;
  int32_t failed_ = -1;
};

class CQToolDialog {
 public:
  // The template id names the dialog; its layout table comes with it.
  CQToolDialog(int32_t templateId, const ToolControlDef* layout, int count, const char* title, int cols, int rows);
  virtual ~CQToolDialog();
  CQToolDialog(const CQToolDialog&) = delete;
  CQToolDialog& operator=(const CQToolDialog&) = delete;

  // Modeless: shown and run with the other modeless dialogs until OnOK or
  // OnCancel; false when it is already open.
  bool Create();
  // Modal: runs until a button ends it; the end code (kToolIdOk, kToolIdCancel, ...).
  int DoModal();
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DestroyWindow();
  virtual void OnCommand(int32_t id, int32_t code);
  virtual void DoDataExchange(CQToolExchange* exchange);
  virtual void OnDestroy() {}
  // Save: controls to fields. False when a value failed its check.
  bool UpdateData(bool save);
  void EndDialog(int result);

  // ---- controls ----
  ToolControl* Control(int32_t id);
  void SetText(int32_t id, const char* text);
  const char* GetText(int32_t id);
  int AddItem(int32_t id, const char* text, intptr_t data, int depth = 0);
  int InsertItem(int32_t id, int index, const char* text, intptr_t data);
  void DeleteItem(int32_t id, int index);
  int FindItem(int32_t id, const char* text);
  void SetSelection(int32_t id, int index);
  int GetSelection(int32_t id);
  intptr_t ItemData(int32_t id, int index);
  void SetCheck(int32_t id, int32_t state);
  int32_t GetCheck(int32_t id);
  void SetSliderPos(int32_t id, int32_t position);
  int32_t GetSliderPos(int32_t id);
  void SetFocus(int32_t id);
  int32_t Focus() const { return focus_; }
  int32_t Page() const { return page_; }

  // ---- input, as the pointer and keyboard give it ----
  // A press and release at (x, y) in screen pixels; double for a double click.
  void PointerClick(int x, int y, bool twice = false);
  // A slider drag to (x, y).
  void PointerDrag(int32_t id, int x);
  // A character for the focused control (8 backspace, 13 Enter, 27 Escape, 9 Tab).
  void Char(int ch);
  // Types a whole text into a control (focus, replace, change notification).
  void Type(int32_t id, const char* text);
  // A click on the control's centre (a list line or combo item by index when
  // item is not negative).
  void Click(int32_t id, int item = -1, bool twice = false);
  // Where a control lies on screen.
  bool ControlRect(int32_t id, int* x, int* y, int* w, int* h);
  bool Contains(int x, int y) const;

  // One frame: the pointer's state, then drawing.
  void Frame(const QInMouseState& mouse);
  void Draw();

  int32_t templateId;
  bool modeless = false;
  bool open = false;
  int result = 0;
  int x = 40, y = 40;  // top left, pixels

 protected:
  std::vector<ToolControl> controls_;
  std::string title_;
  int cols_, rows_;
  int32_t focus_ = 0;
  int32_t page_ = 1;
  bool ending_ = false;
  int32_t lastButtons_ = 0;

 private:
  void ClickControl(ToolControl& c, int px, int py, bool twice);
  void RectOf(const ToolControl& c, int* px, int* py, int* pw, int* ph) const;
  void LoseFocus();
  bool Shown(const ToolControl& c) const;
  int ItemRowAt(const ToolControl& c, int py) const;
};

// Modeless dialogs: drawn and fed the pointer after the HUD.
void ToolDialogsFrame();
int ToolDialogsOpenCount();
// Where the dialogs read the pointer; null restores the input module's copy.
using ToolMouseSource = int (*)(QInMouseState* out);
ToolMouseSource ToolDialogSetMouseSource(ToolMouseSource source);
// The pointer as the dialogs and the game editor read it.
int ToolDialogReadMouse(QInMouseState* out);
// A hook each modal frame calls before drawing, so tests can act inside a run.
using ToolModalHook = void (*)(CQToolDialog* dialog, int frame);
ToolModalHook ToolDialogSetModalHook(ToolModalHook hook);
// The mouse cursor of the developer dialogs: shown while any is open.
bool ToolDialogCursorShown();
