#include "MainState.h"

#include "TrovApp.h"
#include "TrovStates.h"
#include "qvid.h"

namespace {
CQMainState gMainState;
}  // namespace

CQState* MainStateObject() { return &gMainState; }

CQMainState::CQMainState() : CQDialogState("Main State", nullptr) {}

int CQMainState::Update() {
  CQDialogState::Update();
  // An empty screen, presented like any menu frame.
  if (qVidIsOpen() && qVidLockBackBuffer() == 0) {
    qVidClearBackBuffer(nullptr);
    qVidUnlockBackBuffer();
    qVidPresent(nullptr, nullptr, 1, 0);
    AppLogFirstMenuFrame();
  }
  return 0;
}

void CQMainState::OnEscape() {
  CQTrovApp& app = theTrovApp();
  app.ReplaceState(app.GetState(kStateExit), 0);
}
