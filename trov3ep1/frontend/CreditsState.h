// The credits: names scrolling up through a window of the screen in a loop,
// over the main menu's moving backdrop, until CANCEL or Escape.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DialogState.h"
#include "ScreenWidgets.h"

// The scrolling block of credit lines and the window it shows through.
class CQCreditsScroller : public CQTwoDButton {
 public:
  struct Line {
    std::unique_ptr<CQTwoDText> text;
    int32_t offsetX = 0, offsetY = 0;  // after layout, y from the top of the whole block
  };
  static constexpr float kDefaultScrollRate = 10.0f;
  static constexpr int kLineTextMax = 255;

  CQCreditsScroller() = default;
  ~CQCreditsScroller() override;

  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Update(float seconds) override;

  // Places the block for the share f (0..1) of one pass and shows the lines
  // wholly inside the window.
  void Place(float f);
  int GroupCount() const { return static_cast<int>(groups.size()); }

  std::vector<std::vector<Line>> groups;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t totalHeight = 0;
  float scrollRate = kDefaultScrollRate;

 private:
  void ReadLines(QRdrNode* list);
  void Layout();
};

class CQCreditsState;

class CQCreditsDialog : public CQTwoDScreenDialog {
 public:
  static constexpr int kCancelId = 0;

  explicit CQCreditsDialog(CQCreditsState* owner);
  int Run(float seconds) override;
  void OnCommand(int id, int a, int b) override;

  CQCreditsState* owner;
  float elapsed = 0.0f;
  bool loaded = false;
  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines;
  CQTwoDFlashText caption;
  CQTextButton cancel{kCancelId};
  CQCreditsScroller scroller;
};

class CQCreditsState : public CQDialogState {
 public:
  CQCreditsState();
  int Enter() override;
  void Exit() override;
  void OnEscape() override;
  CQCreditsDialog* Credits() const { return static_cast<CQCreditsDialog*>(m_dialog); }
};
