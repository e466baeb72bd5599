/*
 * Builds a reusable OK/Cancel box and runs it over a game that keeps going. Open takes mouse
 * button 1 away from its command and Close gives it back, so every way of shutting the box has to
 * pass through Close, as both answers and the destructor do. The free functions at the end accept
 * a null box.
 */
#include "MessageDialog.h"

#include "DialogState.h"
#include "FrontEndStates.h"
#include "MultiplayerStates.h"
#include "TrovApp.h"
#include "qin.h"
#include "qloc.h"

namespace {

constexpr int32_t kMouseButton1 = 1;

}  // namespace

// The box is built closed and waits for Open; buttons other than OK and Cancel are hidden.
CQMessageDialog::CQMessageDialog() : CQTwoDMessageBox("dlgMessage.qrd", "MESSAGEBOX", true) {
  for (int i = 0; i < kButtons; ++i) {
    if (i == kOk || i == kCancel)
      buttons[i].Show(-1.0f);
    else
      buttons[i].Hide();
  }
  frontBitmap.Hide();
  const char* question = qLocText(kMsgConfirmQuit);
  const char* title = qLocText(kMsgGameName);
  messageText.SetText(question ? question : "");
  titleText.SetText(title ? title : "");
  // The game goes on under the box: its cursor must not hold the mouse.
  dialogCursor.SetCapture(false);
  Activate(false);
}

CQMessageDialog::~CQMessageDialog() { Close(); }

void CQMessageDialog::Open() {
  if (active) return;
  Activate(true);
  const int32_t command = qInCmdForMouseButton(kMouseButton1);
  // With no command on the button, savedCommand stays 0 and Close binds nothing.
  if (command) {
    savedCommand = command;
    // Read before the command is bound to 0, as Close needs this value to restore it.
    savedButton = qInCmdGetMouseButton(command);
    qInCmdBindMouseButton(0, command);
  }
}

void CQMessageDialog::Close() {
  if (!active) return;
  if (savedCommand) qInCmdBindMouseButton(savedButton, savedCommand);
  savedCommand = 0;
  savedButton = 0;
  Activate(false);
}

void CQMessageDialog::RunFrame(float seconds) {
  if (!active) return;
  qTwoDBeginDraw();
  CQTwoDMessageBox::RunFrame(seconds);
  qTwoDEndDraw();
}

// Multiplayer and the network are shut down before the fade to the exit state starts.
void CQMessageDialog::OnOk() {
  MpStop();
  theTrovApp().EnableNetwork(0);
  // The same fade as every other way out of a mission: from the front buffer, to black.
  gFadeState.Start(MultiExitStateObject(), 0, 1, 2, kFadeSeconds, 0, 0, 0);
  CQTwoDMessageBox::OnOk();
  Close();
}

void CQMessageDialog::OnCancelButton() {
  CQTwoDMessageBox::OnCancelButton();
  Close();
}

// ---- the Core State's calls ----------------------------------------------------------

CQMessageDialog* MessageDialogCreate() { return new CQMessageDialog(); }
void MessageDialogOpen(CQMessageDialog* box) {
  if (box) box->Open();
}
void MessageDialogRun(CQMessageDialog* box, float seconds) {
  if (box) box->RunFrame(seconds);
}
bool MessageDialogIsOpen(const CQMessageDialog* box) { return box && box->IsOpen(); }
void MessageDialogDelete(CQMessageDialog* box) { delete box; }
