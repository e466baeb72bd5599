/*
 * Gives the front-end widgets their motion, hit areas and definition reading on top of the 2D
 * toolkit's bitmaps, buttons and edit boxes. A definition is read first; Finalize then derives
 * what depends on the layout, such as ripple centres and label offsets, and SetPosition uses or
 * renews those values so that the parts follow. Update moves things on by the seconds passed, with
 * pixel fractions carried between frames. The fast menu setting stops the ripple and the ticker
 * and decides whether a backdrop starts out animated. The cycle button runs its toggles itself,
 * from the pointer position held by its owner dialog.
 */
#include "ScreenWidgets.h"

#include <algorithm>
#include <cmath>

#include "Detail.h"
#include "qimg.h"
#include "qrdr.h"
#include "qrndr_2d.h"
#include "qvid.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kStartRadius = 20;
constexpr float kStartAmplitude = 7.0f;
constexpr float kEndAmplitude = 2.0f;
constexpr float kAmplitudeFade = 0.3f;

bool fastMenu() { return DetailGetFastMenu() != 0; }

// The pointer as the owner dialog saw it in its last run.
bool pointerOf(CQTwoDDialog* dialog, int* x, int* y) {
  if (!dialog) return false;
  *x = dialog->mouse.x;
  *y = dialog->mouse.y;
  return true;
}

// Whole pixels of a move; the fraction is kept for the next frame.
int32_t takeWhole(float move, float* carry) {
  // The caller adds the old carry before the call. At 22 pixels a second and 0.01 s frames the
  // moves run 0.22, 0.44, 0.66: two frames give 0, the third gives 1 and carries -0.34. Without
  // the carry such a slow scroll would round to 0 and stand still.
  const float whole = std::round(move);
  *carry = move - whole;
  return static_cast<int32_t>(whole);
}

}  // namespace

// ---- ripple -------------------------------------------------------------------------

void CQButtonRipple::Draw() {
  qRndrRipple(x, y, innerRadius, outerRadius, amplitude, wavelength, phase, nullptr);
}

// ---- text button ---------------------------------------------------------------------

CQTextButton::CQTextButton(int32_t id) : CQTwoDScreenButton(id) {}

CQTextButton::~CQTextButton() {
  // The kept image is the normal look's use; the base releases it from there.
  if (m_static) {
    normalImage = keptImage;
    keptImage = nullptr;
  }
}

QImage* CQTextButton::CentreImage() const { return m_static ? keptImage : image; }

void CQTextButton::SetPosition(int px, int py) {
  CQTwoDScreenButton::SetPosition(px, py);
  // The ripple holds its own centre, so every move works it out again; Finalize therefore has to
  // bear repeated calls.
  Finalize();
}

void CQTextButton::Update(float seconds) {
  if (rippleActive) Invalidate();
  bool draw = false;
  // The fade is 0.3 a call, whatever the time passed: from 7.0 it takes 17 calls to reach 1.9, and
  // the next call ends the ripple. Radius and phase grow with the seconds instead.
  if (rippleActive && rippleAmplitude > kEndAmplitude) {
    const float step = seconds * rippleSpeed;
    rippleRadius = std::clamp(rippleRadius + static_cast<int32_t>(step), 0, maxRadius);
    ripplePhase += step / rippleWavelength * kPi;
    rippleAmplitude -= kAmplitudeFade;
    draw = true;
  } else if (rippleActive) {
    rippleActive = false;
  }
  CQTwoDScreenButton::Update(seconds);
  if (draw) {
    ripple.amplitude = static_cast<int32_t>(rippleAmplitude);
    ripple.outerRadius = rippleRadius;
    // The ring is three wavelengths wide: radius 100 at wavelength 12 gives an inner radius of 64.
    // Below radius 36 the inner value is negative.
    ripple.innerRadius = static_cast<int32_t>(static_cast<float>(rippleRadius) - 3.0f * rippleWavelength);
    ripple.wavelength = rippleWavelength;
    ripple.phase = ripplePhase;
    ripple.Draw();
  }
}

const QVidRect* CQTextButton::GetBounds() {
  // Null means there is nothing to hit: the button is disabled, or its definition is still being
  // read.
  if (!enabled || readingDefinition) return nullptr;
  QImage* img = CentreImage();
  int cx = x, cy = y;
  if (img) {
    cx = x + img->width / 2;
    cy = y + img->height / 2;
  }
  // The square is measured from the image's centre, not its edges: a 60 by 60 image at 100, 100
  // with hitRadius 20 gives 110 to 150 both ways.
  bounds = QVidRect{static_cast<int32_t>(static_cast<float>(cx) - hitRadius),
                    static_cast<int32_t>(static_cast<float>(cy) - hitRadius),
                    static_cast<int32_t>(static_cast<float>(cx) + hitRadius),
                    static_cast<int32_t>(static_cast<float>(cy) + hitRadius)};
  std::vector<CQTwoDFlashText*>& normal = labels[kNormal];
  for (size_t i = 0; i < normal.size(); ++i) {
    CQTwoDFlashText* label = normal[i];
    int l = 0, r = 0;
    LabelSpan(label, &l, &r);
    bounds.left = std::min(bounds.left, l);
    bounds.right = std::max(bounds.right, r);
    // Without an image the first label sets top and bottom. Later labels count as lines stacked
    // below, each adding its height: labels 12 high starting at 50 give 50 to 62 for one and 50 to
    // 74 for two.
    if (i == 0 && !img) {
      bounds.top = label->GetY();
      bounds.bottom = bounds.top + label->GetHeight();
    } else if (i > 0) {
      bounds.bottom += label->GetHeight();
    }
  }
  return &bounds;
}

bool CQTextButton::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  const QVidRect* r = GetBounds();
  return r && px >= r->left && px <= r->right && py >= r->top && py <= r->bottom;
}

void CQTextButton::StartRipple() {
  rippleRadius = kStartRadius;
  ripplePhase = 0.0f;
  rippleAmplitude = kStartAmplitude;
  // In fast menu mode the values above are reset but the ripple stays off, so Update draws none.
  rippleActive = !fastMenu();
}

void CQTextButton::OnMouseEnter() {
  StartRipple();
  CQTwoDScreenButton::OnMouseEnter();
}

void CQTextButton::OnMouseLeave() {
  rippleActive = false;
  CQTwoDScreenButton::OnMouseLeave();
}

int CQTextButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  // Raised around the base's reading so that GetBounds answers null meanwhile. It must be lowered
  // again, or the button could not be hit afterwards.
  readingDefinition = 1;
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  float radius = 0.0f;
  if (qRdrKeyFloat(node, "RADIUS", &radius)) hitRadius = radius;
  int32_t most = 0;
  if (qRdrGetInt(node, "MAXRADIUS", &most)) maxRadius = most;
  readingDefinition = 0;
  return r;
}

void CQTextButton::ResetRippleShape() {
  QImage* img = CentreImage();
  // Without an image the button's own x, y serve as the centre. Since SetPosition ends up here
  // too, a wavelength or speed set by hand lasts only until the next move.
  ripple.x = x + (img ? img->width / 2 : 0);
  ripple.y = y + (img ? img->height / 2 : 0);
  rippleWavelength = 12.0f;
  rippleSpeed = 120.0f;
}

void CQTextButton::Finalize() { ResetRippleShape(); }

void CQTextButton::SetStatic(bool on) {
  // A second switch to static would find both image pointers null and overwrite keptImage, losing
  // the picture.
  if (on == m_static) return;
  if (on) {
    keptImage = normalImage ? normalImage : image;
    if (!normalImage && image && owned) {
      // A loaded image not yet in the normal slot: the slot takes its use.
      owned = 0;
    }
    normalImage = nullptr;
    image = nullptr;
    m_static = true;
  } else {
    normalImage = keptImage;
    keptImage = nullptr;
    m_static = false;
    SetImage(normalImage);
  }
  Invalidate();
}

// ---- ticker -------------------------------------------------------------------------

CQTickerBitmap::CQTickerBitmap() : CQTwoDBitmap(false) {}

void CQTickerBitmap::Update(float seconds) {
  if (!fastMenu()) {
    const int32_t step = takeWhole(seconds * speed + carry, &carry);
    int nx = x - step;
    // Wraps once the strip has left the screen: one 100 wide stays at x -99 and at -100 restarts
    // from the display's right edge. With no image the width counts as 0.
    if (nx + (image ? image->width : 0) < 1) nx = DetailGetDisplayWidth();
    CQTwoDBitmap::SetPosition(nx, y);
  }
  CQTwoDBitmap::Update(seconds);
}

// ---- backdrop -----------------------------------------------------------------------

CQDialogBackdrop::CQDialogBackdrop() : CQTwoDBitmap(false) {
  const int32_t w = DetailGetDisplayWidth(), h = DetailGetDisplayHeight();
  if (w > 0 && h > 0) {
    m_width = w;
    m_height = h - 1;
  }
  view = QVidRect{0, 0, m_width, m_height};
  animated = !fastMenu();
}

// Cuts the view, held in image pixels, where it passes the image's right or bottom edge. With
// image and view both 640 wide, a left of 600 gives piece 0 columns 600 to 640 at x 0, and piece 1
// columns 0 to 600 at x 40. One wrap per axis is covered, so the image must be at least as large
// as the view.
void CQDialogBackdrop::CutPieces() {
  const int iw = image ? image->width : 0, ih = image ? image->height : 0;
  for (Piece& p : pieces) p.draw = false;
  const QVidRect p0{view.left, view.top, std::min(view.right, iw), std::min(view.bottom, ih)};
  const int w0 = std::max(p0.right - p0.left, 0), h0 = std::max(p0.bottom - p0.top, 0);
  pieces[0] = Piece{true, 0, 0, p0};
  const int beyondRight = view.right - iw, beyondBottom = view.bottom - ih;
  if (beyondRight > 0 && h0 > 0) pieces[1] = Piece{true, w0, 0, QVidRect{0, view.top, beyondRight, p0.bottom}};
  if (beyondRight > 0 && beyondBottom > 0) pieces[2] = Piece{true, w0, h0, QVidRect{0, 0, beyondRight, beyondBottom}};
  if (beyondBottom > 0 && w0 > 0) pieces[3] = Piece{true, 0, h0, QVidRect{view.left, 0, p0.right, beyondBottom}};
}

void CQDialogBackdrop::Update(float seconds) {
  const int32_t dx = takeWhole(seconds * speedX + carryX, &carryX);
  const int32_t dy = takeWhole(seconds * speedY + carryY, &carryY);
  if (animated && image && image->width > 0 && image->height > 0) {
    view.left += dx;
    view.right += dx;
    view.top += dy;
    view.bottom += dy;
    // Going back by one image size shows the same pixels: a left of 650 on a 640 wide image
    // becomes 10. The far edge is rebuilt to keep the view's size. Only forward movement wraps, so
    // the speeds are expected to be zero or more.
    if (view.left >= image->width) {
      view.left -= image->width;
      view.right = view.left + m_width;
    }
    if (view.top >= image->height) {
      view.top -= image->height;
      view.bottom = view.top + m_height;
    }
    // Draw clears each piece's flag as it goes, so the pieces are cut anew for every frame; a
    // second Draw without an Update between would show none.
    CutPieces();
    Invalidate();
  }
  CQTwoDBitmap::Update(seconds);
}

void CQDialogBackdrop::Draw() {
  if (!animated) {
    CQTwoDBitmap::Draw();
    return;
  }
  if (!image) return;
  for (Piece& p : pieces) {
    if (!p.draw) continue;
    if (p.source.right > p.source.left && p.source.bottom > p.source.top)
      qTwoDDrawImage(image, p.x, p.y, 0, &p.source);
    p.draw = false;
  }
}

void CQDialogBackdrop::Assign(const CQDialogBackdrop& other) {
  // Speeds and pieces are not taken over; the next Update cuts pieces for the adopted view. The
  // carries are, so the scroll keeps its fraction.
  ReleaseImage();
  SetImage(other.image);
  animated = other.animated;
  view = other.view;
  carryX = other.carryX;
  carryY = other.carryY;
  CQTwoDBitmap::SetPosition(other.x, other.y);
}

void CQDialogBackdrop::SetAnimated(bool on) {
  animated = on;
  // Switching off returns to the image's corner, since Draw then takes the plain bitmap path and
  // ignores the view. Switching on continues from the view as it stands.
  if (!on) {
    view = QVidRect{0, 0, m_width, m_height};
    CQTwoDBitmap::SetPosition(0, 0);
  }
  Invalidate();
}

// ---- still capture ---------------------------------------------------------------------

void DialogCaptureBackdrop(CQTwoDScreenDialog* dialog) {
  if (!dialog) return;
  // The cursor is taken off for this one frame so that the still does not contain it.
  CQTwoDObject* cursor = dialog->cursor;
  dialog->Activate(true);
  dialog->SetCursor(nullptr);
  qTwoDBeginDraw();
  dialog->Run(0.0f);
  qTwoDEndDraw();
  dialog->SetCursor(cursor);
  // On the 3D device the dialog was drawn into the render buffer, not the back buffer.
  QImage* still = qVidCaptureBuffer(qVidRenderMode == 1 ? 0 : 1);
  dialog->Activate(false);
  qVidLockBackBuffer();
  dialog->DrawBackground();
  qVidUnlockBackBuffer();
  if (!still) return;
  dialog->SetBackgroundImage(still);  // the dialog owns it from here
  CQTwoDBitmap& capture = dialog->bitmaps[0];
  capture.SetImage(still);
  capture.SetPosition(0, 0);
  // The owner test keeps a repeated capture from adding the bitmap to the dialog twice.
  if (!capture.owner) dialog->AddObject(&capture);
}

bool ReadWidgetPart(QRdrNode* node, CQTwoDDialog* dialog, CQTwoDButton* part, int32_t* dx, int32_t* dy) {
  if (!node || node->type != kQRdrList || !part) return false;
  part->ReadButtonDefinition(node, dialog);
  part->Finalize();
  int32_t offset[2] = {0, 0};
  qRdrKeyInt2(node, "POSITION", offset);
  *dx = offset[0];
  *dy = offset[1];
  if (part->owner) part->owner->RemoveObject(part);
  return true;
}

// ---- text field ------------------------------------------------------------------------

void CQTextField::SetPosition(int px, int py) {
  CQTwoDEditBox::SetPosition(px, py);
  if (!labels[kNormal].empty()) labels[kNormal][0]->SetPosition(px + labelOffsetX, py + labelOffsetY);
}

const QVidRect* CQTextField::GetBounds() {
  if (readingDefinition && !fastMenu()) return nullptr;
  return CQTwoDEditBox::GetBounds();
}

int CQTextField::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  readingDefinition = 1;
  const int r = CQTwoDEditBox::ReadButtonDefinition(node, dialog);
  readingDefinition = 0;
  return r;
}

void CQTextField::Finalize() {
  CQTwoDEditBox::Finalize();
  if (labels[kNormal].empty()) return;
  // A label at x 80 beside a box at 100 gives -20, so moving the box to 200 puts the label at 180.
  labelOffsetX = labels[kNormal][0]->GetX() - x;
  labelOffsetY = labels[kNormal][0]->GetY() - y;
}

// ---- cycle button ------------------------------------------------------------------------

CQCycleButton::CQCycleButton(int32_t id) : CQTwoDScreenButton(-1), cycleId(id) {}

CQCycleButton::~CQCycleButton() = default;

CQTwoDFlashText* CQCycleButton::FirstLabel() { return labels[kNormal].empty() ? nullptr : labels[kNormal][0]; }

int CQCycleButton::AddItem(const char* text, int32_t value) {
  items.push_back(Item{text ? text : "", value});
  // With nothing chosen, current is -1 and this steps by 1 to item 0, so the first item added
  // shows at once. Later ones leave the choice alone.
  if (current < 0) Step(-current);
  return Count() - 1;
}

void CQCycleButton::Clear() {
  items.clear();
  if (CQTwoDFlashText* label = FirstLabel()) label->SetText("");
  current = -1;
}

void CQCycleButton::Select(int index) {
  current = std::clamp(index, -1, Count() - 1);
  if (CQTwoDFlashText* label = FirstLabel()) label->SetText(current >= 0 ? items[current].text.c_str() : "");
  Invalidate();
}

// Wraps by one list length: with 4 items, +1 from 3 gives 0 and -1 from 0 gives 3. Without wrap
// the choice stops at the ends. In an empty list Select's clamp turns any result into -1, which
// means no choice.
void CQCycleButton::Step(int delta) {
  int index = current + delta;
  const int count = Count();
  if (index < 0) {
    if (!wrap) index = 0;
    else if (count > 0) index += count;
  } else if (index >= count) {
    index = wrap ? index - count : count - 1;
  }
  Select(index);
}

int CQCycleButton::SelectByValue(int32_t value) {
  for (int i = 0; i < Count(); ++i) {
    if (items[i].value == value) {
      Select(i);
      return i;
    }
  }
  return -1;
}

bool CQCycleButton::PointerOn(CQTwoDButton& toggle, bool present) {
  int px = 0, py = 0;
  return present && pointerOf(ownerDialog, &px, &py) && toggle.HitTest(px, py);
}

void CQCycleButton::OnClick() {
  if (hasLeft && leftToggle.enabled && PointerOn(leftToggle, hasLeft)) {
    leftToggle.OnClick();
    Step(-1);
  } else if (hasRight && rightToggle.enabled && PointerOn(rightToggle, hasRight)) {
    rightToggle.OnClick();
    Step(+1);
  } else if (bodyStepsForward) {
    if (hasRight) rightToggle.OnClick();
    Step(+1);
  }
  // Sent after the step, so the screen can read the new choice, and sent even when nothing
  // stepped.
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(cycleId, 1, 0);
}

bool CQCycleButton::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  // ReadWidgetPart took the toggles out of the dialog, so the button has to answer for their area
  // as well.
  if (CQTwoDScreenButton::HitTest(px, py)) return true;
  return (hasLeft && leftToggle.HitTest(px, py)) || (hasRight && rightToggle.HitTest(px, py));
}

void CQCycleButton::Update(float seconds) {
  const bool onRight = PointerOn(rightToggle, hasRight);
  const bool onLeft = PointerOn(leftToggle, hasLeft);
  // One change a frame, the right toggle first.
  if (hover != 1 && onRight) {
    if (hover == 2) leftToggle.OnMouseLeave();
    hover = 1;
    rightToggle.OnMouseEnter();
  } else if (hover == 1 && !onRight) {
    hover = 0;
    rightToggle.OnMouseLeave();
  } else if (hover != 2 && onLeft) {
    hover = 2;
    leftToggle.OnMouseEnter();
  } else if (hover == 2 && !onLeft) {
    hover = 0;
    leftToggle.OnMouseLeave();
  }
  CQTwoDScreenButton::Update(seconds);
  if (hasLeft) leftToggle.Update(seconds);
  if (hasRight) rightToggle.Update(seconds);
}

void CQCycleButton::PlaceToggles() {
  if (hasLeft) leftToggle.SetPosition(x + leftOffsetX, y + leftOffsetY);
  if (hasRight) rightToggle.SetPosition(x + rightOffsetX, y + rightOffsetY);
}

void CQCycleButton::SetPosition(int px, int py) {
  // Taken before the base call changes x and y; the label then shifts by the same distance and
  // keeps its place on the button.
  const int dx = px - x, dy = py - y;
  CQTwoDScreenButton::SetPosition(px, py);
  if (CQTwoDFlashText* label = FirstLabel()) label->SetPosition(label->GetX() + dx, label->GetY() + dy);
  PlaceToggles();
}

void CQCycleButton::Show(float seconds) {
  CQTwoDScreenButton::Show(seconds);
  if (hasLeft) leftToggle.Show(seconds);
  if (hasRight) rightToggle.Show(seconds);
}

void CQCycleButton::Hide() {
  CQTwoDScreenButton::Hide();
  leftToggle.Hide();
  rightToggle.Hide();
}

void CQCycleButton::SetEnabled(bool on) {
  enabled = on ? 1 : 0;
  // Overrides what SetTogglesEnabled or SetToggleMode set before, so a separate toggle state has
  // to be set after this call.
  leftToggle.enabled = rightToggle.enabled = enabled;
  RefreshState();
  if (hasLeft) leftToggle.RefreshState();
  if (hasRight) rightToggle.RefreshState();
}

void CQCycleButton::SetToggleMode(bool leftEnabled, bool bodySteps, bool rightEnabled) {
  bodyStepsForward = bodySteps;
  SetTogglesEnabled(leftEnabled, rightEnabled);
}

void CQCycleButton::SetTogglesEnabled(bool left, bool right) {
  leftToggle.enabled = left ? 1 : 0;
  rightToggle.enabled = right ? 1 : 0;
  if (hasLeft) leftToggle.RefreshState();
  if (hasRight) rightToggle.RefreshState();
}

void CQCycleButton::SetFont(CQWinFont* font) {
  if (CQTwoDFlashText* label = FirstLabel(); label && font) label->SetFontRecord(font);
}

int CQCycleButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  // Key lookups reach into the toggle nodes: a BITMAP found there is not the
  // button's own image.
  if (!qRdrFindKeyAt(node, "BITMAP", 1)) {
    ReplaceLook(&normalImage, nullptr);
    CQTwoDBitmap::SetPosition(baseX, baseY);
  }
  // A toggle without a node leaves its flag false, which keeps it out of placing, updates and hit
  // tests.
  hasLeft = ReadWidgetPart(qRdrFindKey(node, "TOGGLE_LEFT"), dialog, &leftToggle, &leftOffsetX, &leftOffsetY);
  hasRight = ReadWidgetPart(qRdrFindKey(node, "TOGGLE_RIGHT"), dialog, &rightToggle, &rightOffsetX, &rightOffsetY);
  PlaceToggles();
  return r;
}

void CQCycleButton::Finalize() {
  CQTwoDScreenButton::Finalize();
  leftToggle.SetBackground(nullptr, nullptr);
  rightToggle.SetBackground(nullptr, nullptr);
  flags &= kQTwoDHidden;
  leftToggle.flags &= kQTwoDHidden;
  rightToggle.flags &= kQTwoDHidden;
}
