// The game's own screen widgets, shared by every front-end screen: the text
// button with its ripple, the scrolling title strip, the scrolling screen
// backdrop and its still capture, the labelled edit field and the cycle
// button. They report to their screen through OnCommand (id, 1, 0) for a click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qtwod.h"

class CQState;
class CQWinFont;

// The ripple that runs over the screen while the pointer rests on a text
// button: the renderer's circular ripple distortion around the centre.
class CQButtonRipple : public CQTwoDObject {
 public:
  void Draw() override;

  int32_t innerRadius = 0, outerRadius = 0;
  int32_t amplitude = 0;
  float wavelength = 12.0f;
  float phase = 0.0f;
};

class CQTextButton : public CQTwoDScreenButton {
 public:
  explicit CQTextButton(int32_t id);
  ~CQTextButton() override;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  const QVidRect* GetBounds() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool HitTest(int x, int y) override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Finalize() override;

  // On: the button's picture is part of the screen's still background, so
  // the button draws no image; labels, hit square and ripple still work.
  virtual void SetStatic(bool on);
  virtual void ResetRippleShape();
  virtual void StartRipple();

  bool IsStatic() const { return keptImage != nullptr; }
  bool RippleActive() const { return rippleActive; }

  uint8_t readingDefinition = 0;
  QImage* keptImage = nullptr;
  CQButtonRipple ripple;
  bool rippleActive = false;
  float rippleSpeed = 120.0f;
  float rippleAmplitude = 7.0f;
  float rippleWavelength = 12.0f;
  float ripplePhase = 0.0f;
  int32_t rippleRadius = 20;
  int32_t maxRadius = 200;
  float hitRadius = 20.0f;

 private:
  // The image the centre comes from: the kept one in static mode.
  QImage* CentreImage() const;
  bool m_static = false;
};

// A bitmap that scrolls leftwards and comes back in from the right.
class CQTickerBitmap : public CQTwoDBitmap {
 public:
  CQTickerBitmap();
  void Update(float seconds) override;

  float speed = 50.0f;
  float carry = 0.0f;
};

// The BACKGROUND of a screen: a tiled image scrolling diagonally, drawn as
// up to four pieces cut from the image around its wrap edges.
class CQDialogBackdrop : public CQTwoDBitmap {
 public:
  struct Piece {
    bool draw = false;
    int32_t x = 0, y = 0;
    QVidRect source{};
  };

  CQDialogBackdrop();
  void Update(float seconds) override;
  void Draw() override;

  // Takes the other backdrop's image, view and animation, so a sub-screen's
  // background runs on from where the main menu's was.
  void Assign(const CQDialogBackdrop& other);
  void SetAnimated(bool on);
  bool Animated() const { return animated; }
  const QVidRect& View() const { return view; }
  const Piece& PieceAt(int index) const { return pieces[index]; }

  float speedX = 22.0f, speedY = 22.0f;
  float carryX = 0.0f, carryY = 0.0f;
  bool animated = false;
  QVidRect view{};
  Piece pieces[4];

 private:
  void CutPieces();
  int32_t m_width = 639, m_height = 479;
};

// Reads a button that belongs to another widget (a toggle, a list arrow):
// its definition, its POSITION kept as an offset from the owner widget, and
// out of the dialog's objects, since the owner draws and hit-tests it.
// False when the node is missing.
bool ReadWidgetPart(QRdrNode* node, CQTwoDDialog* dialog, CQTwoDButton* part, int32_t* dx, int32_t* dy);

// Draws the dialog once and keeps the picture as its still background, shown
// through the dialog's capture bitmap.
void DialogCaptureBackdrop(CQTwoDScreenDialog* dialog);

// An edit box whose first label follows it.
class CQTextField : public CQTwoDEditBox {
 public:
  CQTextField() = default;
  void SetPosition(int x, int y) override;
  const QVidRect* GetBounds() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Finalize() override;

  uint8_t readingDefinition = 0;
  int32_t labelOffsetX = 0, labelOffsetY = 0;
};

// A value chooser: a list of {text, value} items stepped through with a left
// and a right toggle; the first label shows the current item.
class CQCycleButton : public CQTwoDScreenButton {
 public:
  struct Item {
    std::string text;
    int32_t value;
  };

  explicit CQCycleButton(int32_t id);
  ~CQCycleButton() override;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  void OnClick() override;
  bool HitTest(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void Finalize() override;

  int AddItem(const char* text, int32_t value);
  void Clear();
  int SelectByValue(int32_t value);
  virtual void SetEnabled(bool on);
  virtual void SetToggleMode(bool leftEnabled, bool bodyStepsForward, bool rightEnabled);
  virtual void SetTogglesEnabled(bool left, bool right);
  virtual void SetFont(CQWinFont* font);
  virtual void Select(int index);
  virtual void Step(int delta);

  int Current() const { return current; }
  int Count() const { return static_cast<int>(items.size()); }
  int32_t CurrentValue() const { return current >= 0 ? items[current].value : 0; }

  int32_t cycleId;
  std::vector<Item> items;
  int32_t current = -1;
  bool wrap = true;
  bool bodyStepsForward = false;
  CQTwoDButton leftToggle, rightToggle;
  bool hasLeft = false, hasRight = false;
  int32_t leftOffsetX = 0, leftOffsetY = 0, rightOffsetX = 0, rightOffsetY = 0;
  int32_t hover = 0;  // 0 none, 1 right toggle, 2 left toggle

 private:
  void PlaceToggles();
  CQTwoDFlashText* FirstLabel();
  bool PointerOn(CQTwoDButton& toggle, bool present);
};
