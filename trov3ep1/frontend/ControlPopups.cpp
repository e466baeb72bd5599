/*
 * Runs the two dialogs that open over the controls screen and hand their results back to it. Each
 * state prepares its dialog and takes a picture of the front buffer in Enter, before the base
 * Enter runs, and gives the picture back in Exit. While the axis popup is up, Run shows the
 * selected source live, and OK passes source, direction and offset to AssignAxis. In the key-map
 * popup a name is typed or picked from the list, and OK passes it to SaveOrLoadKeyMap. Both reach
 * the screen through the state's controls pointer; without it, OK only closes the popup.
 */
#include "ControlPopups.h"

#include <algorithm>
#include <string>

#include "AxisSources.h"
#include "ControlsState.h"
#include "Detail.h"
#include "OptionScreen.h"
#include "TrovApp.h"
#include "plat_files.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qvid.h"

namespace {

constexpr int kFrontBuffer = 2;
constexpr int32_t kMsgJoyAxis = 3932, kMsgMouseAxis = 3933;
// Characters a key-map name may not hold: they would leave the folder or
// not make a file name.
constexpr char kNameEndChars[] = ":|\\<>/?\"*";

// The still picture of the screen the popup opens over, shown behind it.
QImage* captureInto(CQTwoDBitmap* behind) {
  QImage* image = qVidCaptureBuffer(kFrontBuffer);
  behind->SetImage(image);
  behind->SetPosition(0, 0);
  return image;
}

void releaseCapture(CQTwoDBitmap* behind, QImage** captured) {
  // The bitmap lets go of the picture before it is freed, so it never points at freed memory.
  // Clearing the pointer makes a second call harmless, as when the destructor follows Exit.
  behind->SetImage(nullptr);
  if (*captured) qImgFree(*captured);
  *captured = nullptr;
}

}  // namespace

// ---- check box ----------------------------------------------------------------------

void CQScreenCheckBox::OnClick() {
  if (!enabled || !clickable) return;
  // The base class handles the click first, so the screen is told only after the box has dealt
  // with it.
  CQTwoDCheckBox::OnClick();
  Notify();
}

void CQScreenCheckBox::Notify() {
  // An owner that is not a screen dialog is skipped. The axis popup's invert box sends -1, which
  // matches no command there; its state is read when needed instead.
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(commandId, 1, 0);
}

int CQScreenCheckBox::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDCheckBox::ReadButtonDefinition(node, dialog);
  // Label texts end where the file places them, so they sit left of the box.
  for (LabelList list : {kNormal, kRollover, kDisable}) {
    for (CQTwoDFlashText* label : labels[list]) {
      label->GetHeight();  // renders a word-wrapped text, giving its width
      // A label placed at x 200 with a width of 60 moves to 140, so that it ends at 200.
      label->SetPosition(label->GetX() - label->width, label->GetY());
    }
  }
  return r;
}

// ---- axis popup ---------------------------------------------------------------------

CQAxisPopupDialog::CQAxisPopupDialog(CQAxisPopupState* state) : owner(state) {
  AddObject(&behind);
  loaded = Load("dlgOptions.qrd", "ASSIGN_AXIS_POPUP", true);
  BindPrimitive(&box, "ASSIGN_BOX");
  BindButton(&ok, "MB_OK");
  BindButton(&cancel, "MB_CANCEL");
  BindButton(&source, "CMD_AXIS_CYCLE_BTN");
  for (int32_t s = 0; s <= kAxisSourceMouseZ; ++s) {
    // Sources that are not available get no item, so an item's position can differ from its source
    // number. The number is stored as the item's value, and CurrentValue and SelectByValue work
    // with that.
    if (!AxisSourceAvailable(s)) continue;
    char text[kSourceTextMax + 1] = "";
    qLocFormat(text, sizeof text, s >= kAxisSourceMouseX ? kMsgMouseAxis : kMsgJoyAxis, AxisSourceText(s));
    source.AddItem(text, s);
  }
  BindButton(&value, "AXIS_VALUE");
  BindButton(&invert, "INVERT_CHECKBOX");
  BindPrimitive(&instructions, "INSTRUCTIONS");
  instructions.Show(-1.0f);
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);
}

CQAxisPopupDialog::~CQAxisPopupDialog() { ReleaseCapture(); }

void CQAxisPopupDialog::Capture() {
  // Frees an earlier picture first; overwriting the pointer would leak it.
  ReleaseCapture();
  captured = captureInto(&behind);
}

void CQAxisPopupDialog::ReleaseCapture() { releaseCapture(&behind, &captured); }

float CQAxisPopupDialog::SourceValue() const {
  return AxisSourceValue(source.CurrentValue(), AxisJoystickState(), nullptr);
}

int CQAxisPopupDialog::Run(float seconds) {
  if (AxisJoystickState()) {
    // Maps -1..1 onto the slider's 0..1: a reading of -0.5 gives 0.25, or 0.75 when inverted.
    float x = (SourceValue() + 1.0f) * 0.5f;
    if (invert.checked) x = 1.0f - x;
    value.SetValue(std::clamp(x, 0.0f, 1.0f));
    value.enabled = 1;
  } else {
    value.enabled = 0;
  }
  value.RefreshState();
  return CQTwoDScreenDialog::Run(seconds);
}

void CQAxisPopupDialog::OnCommand(int id, int, int) {
  if (!owner) return;
  if (id == kOk) {
    const float d = invert.checked ? -1.0f : 1.0f;
    // The axis reads 0 where it stands now.
    const float c = SourceValue();
    // The intercept cancels the present reading: at c = 0.25 with inversion, d is -1 and the
    // intercept 0.25, so -1 * 0.25 + 0.25 = 0. The popup closes even if the player then refuses to
    // take the source from another role.
    if (owner->controls) owner->controls->AssignAxis(source.CurrentValue(), d, -(c * d));
    owner->OnEscape();
  } else if (id == kCancel) {
    owner->OnEscape();
  }
}

CQAxisPopupState::CQAxisPopupState() : CQDialogState("Assign Axis Popup State", nullptr) {
  m_dialog = new CQAxisPopupDialog(this);
}

int CQAxisPopupState::Enter() {
  // Paired with qInJoyDisable in Exit, so each Enter needs its Exit.
  qInJoyEnable();
  CQAxisPopupDialog* d = Popup();
  d->role = std::clamp(role, 0, kAxisRows - 1);
  const QAxisRow& row = gAxisTable.rows[d->role];
  // A source found by moving the joystick wins; opened from the button, the popup starts with the
  // role's present source. A negative slope is how the table records inversion.
  d->source.SelectByValue(source != kAxisSourceNone ? source : row.source);
  d->invert.SetChecked(row.slope < 0.0f);
  d->Capture();
  return CQDialogState::Enter();
}

void CQAxisPopupState::Exit() {
  CQDialogState::Exit();
  Popup()->ReleaseCapture();
  qInJoyDisable();
}

void CQAxisPopupState::OnEscape() { theTrovApp().PopState(1); }

// ---- key-map popup ------------------------------------------------------------------

void CQKeyMapField::OnClick() {
  if (focusFlag) *focusFlag = 1;
  SetFocus(true);
}

void CQKeyMapField::OnEnter() {
  // Enter and Escape both only end the editing; neither one closes the popup from here.
  if (focusFlag) *focusFlag = 0;
  SetFocus(false);
}

void CQKeyMapField::OnEscape() { OnEnter(); }

void CQKeyMapList::OnClick() {
  // The base click comes first because it settles which row Selected() returns. With no row
  // selected the name field is emptied.
  CQScrollList::OnClick();
  if (field) field->SetText(Selected() >= 0 ? items[static_cast<size_t>(Selected())].text.c_str() : "");
}

CQKeyMapPopupDialog::CQKeyMapPopupDialog(CQKeyMapPopupState* state) : owner(state) {
  AddObject(&behind);
  loaded = Load("dlgOptions.qrd", "LOAD_SAVE_POPUP", true);
  BindPrimitive(&box, "LOAD_BOX");
  BindButton(&ok, "MB_OK");
  BindButton(&cancel, "MB_CANCEL");
  BindButton(&field, "EDITBAR");
  field.SetMaxLength(kNameMax);
  field.editor.SetEndChars(kNameEndChars);
  field.focusFlag = &editFocus;
  BindButton(&files, "FILELIST");
  files.field = &field;
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);
}

CQKeyMapPopupDialog::~CQKeyMapPopupDialog() { ReleaseCapture(); }

void CQKeyMapPopupDialog::Capture() {
  ReleaseCapture();
  captured = captureInto(&behind);
}

void CQKeyMapPopupDialog::ReleaseCapture() { releaseCapture(&behind, &captured); }

void CQKeyMapPopupDialog::FillFiles() {
  files.ClearItems();
  files.Layout();
  PlatFindData found{};
  PlatFind* find = platFindFirst("keys\\*.qrd", &found);
  int32_t number = 0;
  // A null handle means there was nothing to find, so the loop is skipped and there is nothing to
  // close. Folders do not use up a number.
  for (bool more = find != nullptr; more; more = platFindNext(find, &found))
    if (!found.folder) files.AddItem(KeyMapName(found.name).c_str(), number++);
  if (find) platFindClose(find);
}

void CQKeyMapPopupDialog::OnCommand(int id, int, int) {
  if (!owner) return;
  if (id == kOk) {
    // The result is not looked at: the popup closes also when the name is empty or the map cannot
    // be read.
    if (owner->controls) owner->controls->SaveOrLoadKeyMap(field.GetText(), save != 0);
    owner->OnEscape();
  } else if (id == kCancel) {
    owner->OnEscape();
  }
}

CQKeyMapPopupState::CQKeyMapPopupState() : CQDialogState("Assign Axis Popup State", nullptr) {
  m_dialog = new CQKeyMapPopupDialog(this);
}

int CQKeyMapPopupState::Enter() {
  CQKeyMapPopupDialog* d = Popup();
  d->save = save;
  d->Capture();
  // The active map's name is offered first, so OK without typing saves or loads that one.
  d->field.SetText(KeyMapName(DetailGetActiveCtlCfg()).c_str());
  d->FillFiles();
  return CQDialogState::Enter();
}

void CQKeyMapPopupState::Exit() {
  CQDialogState::Exit();
  Popup()->ReleaseCapture();
}

void CQKeyMapPopupState::OnEscape() { theTrovApp().PopState(1); }
