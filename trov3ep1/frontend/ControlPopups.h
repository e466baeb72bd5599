// The two popups of the controls screen, each over a still picture of the
// screen it opened from: the axis popup (the source of an axis role, its
// live value, inversion) and the key-map popup (the name to save or load).
// Also the check box the axis popup uses.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "ScreenWidgets.h"
#include "ScrollList.h"

class CQControlsDialog;
struct QImage;

// A check box that reports its clicks to its screen and whose label texts
// end at the positions the dialog file gives.
class CQScreenCheckBox : public CQTwoDCheckBox {
 public:
  CQScreenCheckBox(int32_t id, bool clickable) : commandId(id), clickable(clickable ? 1 : 0) {}
  void OnClick() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  virtual void Notify();

  int32_t commandId;
  uint8_t clickable;
};

class CQAxisPopupState;

class CQAxisPopupDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kOk = 0, kCancel = 1, kSource = 2 };
  static constexpr int kSourceTextMax = 64;

  explicit CQAxisPopupDialog(CQAxisPopupState* owner);
  ~CQAxisPopupDialog() override;
  int Run(float seconds) override;
  void OnCommand(int id, int a, int b) override;

  // The selected source's value now, -1..1 (0 without a joystick state).
  float SourceValue() const;
  void Capture();
  void ReleaseCapture();

  CQAxisPopupState* owner;
  bool loaded = false;
  int32_t role = 0;
  CQTwoDBitmap behind;
  CQTwoDBitmap box;
  CQTextButton ok{kOk}, cancel{kCancel};
  CQCycleButton source{kSource};
  CQTwoDSlider value;
  CQScreenCheckBox invert{-1, true};
  CQTwoDText instructions;
  QImage* captured = nullptr;
};

class CQAxisPopupState : public CQDialogState {
 public:
  CQAxisPopupState();
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CQAxisPopupDialog* Popup() const { return static_cast<CQAxisPopupDialog*>(m_dialog); }

  CQControlsDialog* controls = nullptr;
  int32_t role = 0;
  int32_t source = 0;
};

class CQKeyMapPopupState;

// The key-map name field: at most 20 characters, no path or wildcard characters.
class CQKeyMapField : public CQTextField {
 public:
  void OnClick() override;
  void OnEnter() override;
  void OnEscape() override;
  uint8_t* focusFlag = nullptr;
};

class CQKeyMapList : public CQScrollList {
 public:
  CQKeyMapList() : CQScrollList(-1) {}
  void OnClick() override;
  CQKeyMapField* field = nullptr;
};

class CQKeyMapPopupDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t { kOk = 0, kCancel = 1 };
  static constexpr int kNameMax = 20;

  explicit CQKeyMapPopupDialog(CQKeyMapPopupState* owner);
  ~CQKeyMapPopupDialog() override;
  void OnCommand(int id, int a, int b) override;

  // Lists "keys\*.qrd" in the order the folder gives them.
  void FillFiles();
  void Capture();
  void ReleaseCapture();

  CQKeyMapPopupState* owner;
  bool loaded = false;
  uint8_t save = 0;
  uint8_t editFocus = 0;
  CQTwoDBitmap behind;
  CQTwoDBitmap box;
  CQTextButton ok{kOk}, cancel{kCancel};
  CQKeyMapField field;
  CQKeyMapList files;
  QImage* captured = nullptr;
};

class CQKeyMapPopupState : public CQDialogState {
 public:
  CQKeyMapPopupState();
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CQKeyMapPopupDialog* Popup() const { return static_cast<CQKeyMapPopupDialog*>(m_dialog); }

  CQControlsDialog* controls = nullptr;
  uint8_t save = 0;
};
