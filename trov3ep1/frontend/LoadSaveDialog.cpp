/*
 * Runs a modal file chooser over a captured picture of the screen and gives the chosen name back
 * in the caller's buffer. The save and open entry points build a dialog on the stack and call
 * RunModal, which lists the matching files and loops over input, update and drawing until done is
 * set. The name field, the file list and the two buttons all report to the dialog, whose Accept
 * and Cancel set that flag. Display settings are shared with the caller, so RunModal saves them on
 * entry and restores them on exit.
 */
#include "LoadSaveDialog.h"

#include <cstdio>
#include <cstring>

#include "plat_files.h"
#include "qimg.h"
#include "qin.h"
#include "qrndr.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

// Called at the top of each pass of the modal loop when set; it may end the dialog itself.
LoadSaveFrameHook gFrameHook = nullptr;

// A copy that always ends within the caller's buffer.
void copyInto(char* buffer, int length, const char* text) {
  if (!buffer || length <= 0) return;
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text ? text : "");
}

// Cuts at the last dot only, so "a.b.qrd" gives "a.b". A name whose only dot comes first, such as
// ".cfg", stays whole.
std::string withoutExtension(const char* name) {
  std::string s = name ? name : "";
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos && dot > 0) s.resize(dot);
  return s;
}

bool runChooser(const char* folder, const char* pattern, char* buffer, int length, int mode) {
  if (!buffer || length <= 0) return false;
  CQLoadSaveDialog dialog(folder, pattern, buffer, length, mode);
  return dialog.RunModal();
}

}  // namespace

void LoadSaveDialogSetFrameHook(LoadSaveFrameHook hook) { gFrameHook = hook; }

bool LoadSaveDialogSave(const char* folder, const char* pattern, char* buffer, int length) {
  return runChooser(folder, pattern, buffer, length, CQLoadSaveDialog::kSave);
}

bool LoadSaveDialogOpen(const char* folder, const char* pattern, char* buffer, int length) {
  return runChooser(folder, pattern, buffer, length, CQLoadSaveDialog::kOpen);
}

// ---- the name field ---------------------------------------------------------------------

CQFileNameField::CQFileNameField(CQLoadSaveDialog* owner) : dialog(owner) {
  SetMaxLength(kCapacity);
  // Refused characters do nothing when typed.
  for (const char* c = kRefused; *c; ++c) editor.classes[static_cast<unsigned char>(*c)] = kQTwoDCharControl;
}

void CQFileNameField::OnClick() {
  CQTextField::OnClick();
  SetFocus(true);
}

// Enter in the field counts as the accept button; Accept then copies the field's text to the
// caller.
void CQFileNameField::OnEnter() {
  SetFocus(false);
  if (dialog) dialog->Accept();
}

void CQFileNameField::OnEscape() {
  SetFocus(false);
  if (dialog) dialog->Cancel();
}

// ---- the file list ------------------------------------------------------------------------

CQFileList::CQFileList(CQLoadSaveDialog* owner) : CQScrollList(2), dialog(owner) {}

// Command 10 with a valid row puts that row's name into the field; other commands are ignored.
void CQFileList::SendCommand(int a, int b) {
  if (a == 10 && b >= 0 && b < Count() && dialog) dialog->TakeName(items[static_cast<size_t>(b)].text.c_str());
}

// ---- the dialog ------------------------------------------------------------------------------

CQLoadSaveDialog::CQLoadSaveDialog(const char* dir, const char* pat, char* buf, int len, int m)
    : folder(dir ? dir : ""), pattern(pat ? pat : "*"), buffer(buf), length(len), mode(m) {
  // The captured screen lies under everything the file adds.
  backdrop.SetFlags(kQTwoDOnDemand);
  AddObject(&backdrop);
  if (Load("dlgLoadSave.qrd", "LOADSAVE_DIALOG", true)) {
    BindPrimitive(&loadBox, "LOAD_BOX");
    BindButton(&acceptButton, "BTN_ACCEPT");
    BindButton(&cancelButton, "BTN_CANCEL");
    BindButton(&field, "EDITBAR");
    BindButton(&files, "FILELIST");
    // The binds look up their names in the loaded definition, so it is released only after the
    // last of them.
    FreeDefinition();
  }
}

CQLoadSaveDialog::~CQLoadSaveDialog() {
  field.SetFocus(false);
  if (backdrop.image) {
    qImgFree(backdrop.image);
    backdrop.SetImage(nullptr);
  }
}

void CQLoadSaveDialog::OnCommand(int id, int, int) {
  if (id == 0)
    Accept();
  else if (id == 1)
    Cancel();
}

// Setting done doesn't close anything by itself: RunModal sees it at its next test and cleans up
// there.
void CQLoadSaveDialog::Accept() {
  accepted = 1;
  done = 1;
  copyInto(buffer, length, field.GetText());
}

void CQLoadSaveDialog::Cancel() {
  accepted = 0;
  done = 1;
}

// The caller's buffer changes as soon as a row is chosen, so only RunModal's answer tells whether
// the name was accepted.
void CQLoadSaveDialog::TakeName(const char* name) {
  field.SetText(name);
  copyInto(buffer, length, name);
}

void CQLoadSaveDialog::FillList() {
  const std::string search = folder + "\\" + pattern;
  // When saving, a name already in the buffer is offered as the default.
  if (mode == kSave && buffer && buffer[0]) field.SetText(buffer);
  files.ClearItems();
  PlatFindData found{};
  int32_t number = 0;
  if (PlatFind* find = platFindFirst(search.c_str(), &found)) {
    do {
      // In a do loop, continue goes to the condition, so the search still moves on; folders use up
      // no number.
      if (found.folder) continue;
      files.AddItem(withoutExtension(found.name).c_str(), number++);
    } while (platFindNext(find, &found));
    platFindClose(find);
  }
  if (mode == kOpen && files.Count() > 0) files.Select(0);
}

bool CQLoadSaveDialog::RunModal() {
  // The display as the caller had it, put back at the end.
  const int savedSwap = qVidSetBufferSwap(0);
  // A redraw mask of 12 is taken as the sign that double buffering was on.
  const bool savedDouble = qTwoDGetRedrawMask() == 12;
  qTwoDSetDoubleBuffered(false);
  const QRndrTarget savedTarget = qRndrTarget;
  QVidRect* screen = qVidGetScreenRect();
  if (qTwoDIsHardware())
    qRndrSetTarget(qVidGetBackBufferPixels(), screen, qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  else
    qRndrSetTarget(qVidGetRenderBufferPixels(), screen, qVidGetBitsPerPixel(), qVidRenderBufferDesc.pitch);

  // What the screen shows: on the 3D device the back buffer holds no
  // picture between frames, the front buffer does on either path.
  backdrop.SetImage(qVidCaptureBuffer(2));
  backdrop.SetPosition(0, 0);
  backdrop.Show(-1.0f);
  FillList();
  // Input left over from before the dialog opened is dropped, so it can't accept or cancel it.
  qInKbdFlush();
  qInFlush();
  field.SetFocus(true);

  Activate(true);
  InvalidateAll();
  accepted = done = 0;
  frames = 0;
  while (!done) {
    if (gFrameHook) gFrameHook(this);
    // Tested again because the hook may have finished the dialog; no further frame is drawn then.
    if (done) break;
    qInPoll(0);
    // The clock ticks before Run, which is given the time of this frame.
    qUtlClockTick();
    qTwoDBeginDraw();
    Run(qUtlFrameDelta());
    qTwoDEndDraw();
    qTwoDPresent();
    ++frames;
  }

  // Paints the captured picture over the dialog while the dialog's own display settings still
  // hold; the image is freed only afterwards.
  qVidLockBackBuffer();
  DrawBackground();
  backdrop.Draw();
  qVidUnlockBackBuffer();
  Activate(false);
  field.SetFocus(false);
  qVidSetBufferSwap(savedSwap);
  qTwoDSetDoubleBuffered(savedDouble);
  qRndrTarget = savedTarget;  // the whole target as the caller had it, none included
  if (backdrop.image) {
    qImgFree(backdrop.image);
    backdrop.SetImage(nullptr);
  }
  // Keeps the key or click that closed the dialog from reaching the caller's screen.
  qInFlush();
  return accepted != 0;
}
