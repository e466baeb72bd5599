// The main menu's state. Until the menu screen exists it shows an empty
// screen; Escape leaves the game.
#pragma once

#include "DialogState.h"

class CQMainState : public CQDialogState {
 public:
  CQMainState();
  int Update() override;
  void OnEscape() override;
};

CQState* MainStateObject();
