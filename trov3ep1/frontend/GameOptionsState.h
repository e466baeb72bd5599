// The game options screen: difficulty, camera, the assists and mouse-Y
// inversion, taken from the settings on entry and stored on ACCEPT; from it
// the player opens the graphics and audio options and the controls screen.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "ScreenWidgets.h"

class CQWinFont;

// A cycle button whose text turns to the warning font while a chosen item
// (the one that marks the game as assisted) is selected.
class CQWarningCycleButton : public CQCycleButton {
 public:
  CQWarningCycleButton(int32_t id, int32_t warning) : CQCycleButton(id), warningItem(warning) {}
  void Select(int index) override;
  // Finds the two fonts; called when the items are filled.
  void LookUpFonts();

  CQWinFont* normalFont = nullptr;
  CQWinFont* warningFont = nullptr;
  int32_t warningItem;
};

class CQGameOptionsState;

class CQGameOptionsDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kAccept = 0, kGfxAudio = 1, kControls = 2, kBack = 3 };
  static constexpr float kMouseAccelYDefault = 1.3f;

  explicit CQGameOptionsDialog(CQGameOptionsState* owner);
  void Apply(int store) override;
  void OnCommand(int id, int a, int b) override;

  CQGameOptionsState* owner;
  bool loaded = false;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines, lines1;
  CQTwoDText title;
  CQTextButton accept{kAccept}, back{kBack}, gfxAudio{kGfxAudio}, controls{kControls};
  CQCycleButton difficulty{-1}, camera{-1};
  CQWarningCycleButton invincible{-1, 1}, infiniteAmmo{-1, 1}, heatMgmt{-1, 0};
  CQCycleButton torsoAutoRtn{-1}, throttleConst{-1}, kx2JJets{-1}, invertMouseY{-1};
};

class CQGameOptionsState : public CQDialogState {
 public:
  CQGameOptionsState();
  ~CQGameOptionsState() override;
  int Enter() override;
  void OnEscape() override;

  CQGameOptionsDialog* Options() const { return static_cast<CQGameOptionsDialog*>(m_dialog); }
  CQState* GfxState() const { return m_gfx; }
  CQState* ControlsState() const { return m_controls; }

 private:
  CQState* m_gfx = nullptr;
  CQState* m_controls = nullptr;
};
