// The quit box of a multiplayer mission. A multiplayer game cannot pause, so
// Escape opens this box over the running game instead of the pause screen:
// OK leaves the game through the multiplayer exit, Cancel closes the box.
// While it is open, the command of mouse button 1 is unbound, so the click
// that answers the box does not also reach the game.
#pragma once

#include <cstdint>

#include "qtwod.h"

class CQMessageDialog : public CQTwoDMessageBox {
 public:
  static constexpr int32_t kMsgConfirmQuit = 3553, kMsgGameName = 5;
  static constexpr float kFadeSeconds = 2.0f;

  CQMessageDialog();
  ~CQMessageDialog() override;

  void Open();
  void Close();
  // One frame of drawing and input; nothing while the box is closed.
  void RunFrame(float seconds);
  bool IsOpen() const { return active != 0; }

  void OnOk() override;
  void OnCancelButton() override;

  int32_t savedCommand = 0;  // the command mouse button 1 had when the box opened
  int32_t savedButton = 0;
};
