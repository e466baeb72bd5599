// Image objects of the 2D layer: bitmaps, flashing bitmaps, and buttons with
// their looks, sounds and labels, check boxes and sliders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qtwod_internal.h"

using namespace qtwod;

namespace {

// Draws pictures and runs the controls built on them. Reading a definition sets a base point,
// loads an image for each state and creates labels, which join the dialog as objects of their own.
// From then on mouse events, Show and Hide change state by swapping the current image and showing
// or hiding label lists. The current image is either owned, with a library use of its own, or
// borrowed, as from a look slot that holds the use; code that changes a slot must keep the two
// apart. Check boxes and sliders run the button's reading first and build on its result.
constexpr int kMaxLabelsPerKey = 64;

}  // namespace

// ---- bitmaps --------------------------------------------------------------------------

CQTwoDBitmap::CQTwoDBitmap(bool c) : centred(c ? 1 : 0) {}

CQTwoDBitmap::CQTwoDBitmap(const char* imageName, int px, int py, bool c) : centred(c ? 1 : 0) {
  // The image comes before the position because centring needs its size.
  LoadImage(imageName);
  SetPosition(px, py);
}

CQTwoDBitmap::CQTwoDBitmap(QImage* img, int px, int py, bool c) : centred(c ? 1 : 0) {
  SetImage(img);
  SetPosition(px, py);
}

CQTwoDBitmap::~CQTwoDBitmap() { ReleaseImage(); }

// A null name keeps the current image. Otherwise an owned image gives up its use first, and a
// failed load leaves image null and owned at 0.
QImage* CQTwoDBitmap::LoadImage(const char* name) {
  if (!name) return image;
  ReleaseImage();
  image = qImgAcquire(name);
  owned = image ? 1 : 0;
  Invalidate();
  return image;
}

QImage* CQTwoDBitmap::SetImage(QImage* img) {
  // The image is borrowed from here on, so ReleaseImage will leave it alone.
  owned = 0;
  image = img;
  Invalidate();
  return img;
}

void CQTwoDBitmap::ReleaseImage() {
  if (owned && image) {
    qImgRelease(image);
    image = nullptr;
  }
  owned = 0;
}

// x and y hold the top left corner even when centred. An image 101 wide placed at 200 gets x = 200
// - 50 = 150, and GetX adds the same 50 back to return 200. An image set later with another size
// keeps the old corner, so the position has to be set again to recentre it.
void CQTwoDBitmap::SetPosition(int px, int py) {
  if (centred && image) {
    x = px - image->width / 2;
    y = py - image->height / 2;
  } else {
    x = px;
    y = py;
  }
  Invalidate();
}

int CQTwoDBitmap::GetX() { return centred && image ? x + image->width / 2 : x; }
int CQTwoDBitmap::GetY() { return centred && image ? y + image->height / 2 : y; }

void CQTwoDBitmap::FitClipRect() { clip = QVidRect{x, y, x + imageWidth(image), y + imageHeight(image)}; }

// Without a BITMAP the name is null and LoadImage keeps the current image; without CENTER the
// centring flag stays as it was.
bool CQTwoDBitmap::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (!node) return false;
  const char* name = stringValue(qRdrFindKey(node, "BITMAP"));
  int32_t c = 0;
  if (qRdrKeyBool(node, "CENTER", &c)) centred = c;
  LoadImage(name);
  return CQTwoDObject::ReadDefinition(node, dialog);
}

void CQTwoDBitmap::Draw() {
  if (!image) return;
  // queued counts the queue entries that still have frames left. While there are some, they
  // replace the normal picture and the background is not restored here.
  if (queued <= 0) {
    RestoreBackground();
    qTwoDDrawImage(image, x, y, 0, source);
    return;
  }
  for (QueuedDraw& q : queue) {
    if (q.framesLeft <= 0) continue;
    qTwoDDrawImage(image, q.x, q.y, 0, &q.source);
    // An entry with framesLeft 2 is drawn by two calls. The second one lowers queued, and once
    // that reaches 0 the next call draws the normal picture again.
    if (--q.framesLeft == 0) --queued;
  }
}

void CQTwoDFlashBitmap::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  if (!flashing) {
    Draw();
    return;
  }
  timer -= seconds;
  // Reports at most one flip per update. With a half period of 0.5, a timer at -0.2 becomes 0.3,
  // so the overshoot is carried over. After a long frame, -0.9 becomes -0.4, which is still
  // negative, so the timer restarts at 0.5 instead of flipping several times to catch up.
  auto step = [this]() {
    if (timer >= 0.0f) return false;
    phase = -phase;
    timer += halfPeriod;
    if (timer < 0.0f) timer = halfPeriod;
    return true;
  };
  switch (mode) {
    // Mode 1 blinks: the image is drawn while phase is 1 and left out while it is -1.
    case 1:
      if (step()) Invalidate();
      if (phase == 1) Draw();
      break;
    // Mode 2 shows two images in turn by exchanging the pointers, so image is the one on show at
    // any moment.
    case 2:
      if (step()) {
        std::swap(image, alternate);
        Invalidate();
      }
      Draw();
      break;
    default:
      Draw();
      break;
  }
}

// ---- buttons ----------------------------------------------------------------------------

CQTwoDButton::CQTwoDButton() : CQTwoDBitmap(false) {
  marker = 1;
  Invalidate();
  flags = kQTwoDOnDemand;
}

// Leaves the caller's list untouched, so the caller must clear it or drop the pointer afterwards.
void CQTwoDButton::DeleteLabel(CQTwoDFlashText* label) {
  if (!label) return;
  if (label->owner) label->owner->RemoveObject(label);
  delete label;
}

void CQTwoDButton::ReleaseLook(QImage* img) {
  if (img) qImgRelease(img);
}

// Takes over the caller's use of img and drops the one the slot held; a null img just empties the
// slot.
void CQTwoDButton::ReplaceLook(QImage** slot, QImage* img) {
  if (*slot) {
    // The image on show may be the one whose use is dropped.
    if (image == *slot && !owned) image = nullptr;
    qImgRelease(*slot);
  }
  *slot = img;
}

CQTwoDButton::~CQTwoDButton() {
  // The labels are linked into the dialog's group: out of it before they go.
  for (auto& list : labels) {
    for (CQTwoDFlashText* label : list) DeleteLabel(label);
    list.clear();
  }
  // Each look slot holds its own use; the current image is one of them,
  // or one handed in with SetImage, which the button then holds.
  QImage* const looks[] = {normalImage, pressedImage, rolloverImage, disabledImage};
  // Has to be worked out before the slots are released: an image that is also a look loses its use
  // in the loop below and must not be released a second time.
  const bool currentIsLook = image && std::find(std::begin(looks), std::end(looks), image) != std::end(looks);
  for (QImage* img : looks) ReleaseLook(img);
  if (image && !owned && !currentIsLook) qImgRelease(image);
  // An owned image stays in place for the base destructor, whose ReleaseImage drops that use.
  if (!owned) image = nullptr;
  normalImage = pressedImage = rolloverImage = disabledImage = nullptr;
}

void CQTwoDButton::ShowList(LabelList list, bool show) {
  for (CQTwoDFlashText* label : labels[list]) {
    if (show)
      label->Show(-1.0f);
    else
      label->Hide();
  }
}

// Passes the mark on to the normal labels, since they are separate objects. SetImage and
// SetPosition end here too, so a new look or place also marks the text.
void CQTwoDButton::Invalidate() {
  CQTwoDObject::Invalidate();
  for (CQTwoDFlashText* label : labels[kNormal]) label->Invalidate();
}

// Puts the button back to its resting look, dropping rollover and pressed states. A hidden button
// is skipped because showing its labels would put text on screen without it; Show calls this
// again.
void CQTwoDButton::RefreshState() {
  if (flags & kQTwoDHidden) return;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  if (enabled) {
    ShowList(kNormal, true);
    ShowList(kDisable, false);
    SetImage(normalImage);
  } else {
    ShowList(kNormal, false);
    ShowList(kDisable, true);
    // A button without a disabled look gets a null image here, so Draw paints nothing and the
    // disabled labels alone represent it.
    SetImage(disabledImage);
  }
  Invalidate();
}

void CQTwoDButton::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  RefreshState();
}

void CQTwoDButton::Hide() {
  CQTwoDObject::Hide();
  // The labels would stay visible if just the button were hidden. The bound 4 covers the label
  // lists and must grow with LabelList.
  for (int i = 0; i < 4; ++i) ShowList(static_cast<LabelList>(i), false);
}

void CQTwoDButton::OnMouseEnter() {
  if (!enabled) return;
  if (rolloverImage) {
    // Without this, OnMouseLeave would set a null normalImage and the picture would vanish after
    // the first rollover.
    if (!normalImage) {
      // The image shown until now becomes the normal look, and the slot holds its use.
      normalImage = image;
      owned = 0;
    }
    SetImage(rolloverImage);
  }
  // The voice is kept so that a click can stop the sound.
  if (rolloverSound) rolloverVoice = qSndPlay(rolloverSound, rolloverVolume);
  if (!labels[kRollover].empty()) {
    ShowList(kNormal, false);
    ShowList(kActivate, false);
    ShowList(kRollover, true);
  } else {
    // With no rollover text the normal labels stay up, so the button does not lose its caption
    // under the mouse.
    ShowList(kNormal, true);
    ShowList(kActivate, false);
  }
}

void CQTwoDButton::OnMouseLeave() {
  if (!enabled) return;
  SetImage(normalImage);
  // Just forgets the voice; the sound is not stopped here, and a later click can no longer stop
  // it.
  rolloverVoice = nullptr;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  ShowList(kNormal, true);
}

void CQTwoDButton::OnClick() {
  if (!enabled) return;
  qInFlush();
  // Without a pressed look the image on show, such as the rollover one, stays.
  if (pressedImage) SetImage(pressedImage);
  if (rolloverVoice) {
    qSndStop(rolloverVoice);
    rolloverVoice = nullptr;
  }
  if (activateSound) activateVoice = qSndPlay(activateSound, activateVolume);
  ShowList(kRollover, false);
  if (!labels[kActivate].empty()) {
    ShowList(kActivate, true);
    ShowList(kNormal, false);
  } else {
    ShowList(kNormal, true);
  }
}

// Finds the horizontal extent from the label's anchor: alignment 1 centres on it, 2 ends at it,
// others start at it. With the anchor at 100 and a width of 31, centring gives 85 to 115, as the
// half is truncated to 15.
void CQTwoDButton::LabelSpan(CQTwoDFlashText* label, int* left, int* right) {
  const int gx = label->GetX();
  label->GetHeight();  // renders when dirty, so the width is current
  const int w = label->width;
  switch (label->alignment) {
    case 1:
      *left = gx - w / 2;
      *right = gx + w / 2;
      break;
    case 2:
      *left = gx - w;
      *right = gx;
      break;
    default:
      *left = gx;
      *right = gx + w;
      break;
  }
}

// Edges count as hits on both sides: an image at x = 10 with width 20 accepts 10 to 30. Normal
// labels count even while rollover labels stand in for them. A disabled button can be hit as well;
// the event handlers are what test enabled.
bool CQTwoDButton::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  if (image && px >= x && px <= x + image->width && py >= y && py <= y + image->height) return true;
  for (CQTwoDFlashText* label : labels[kNormal]) {
    int l = 0, r = 0;
    LabelSpan(label, &l, &r);
    const int top = label->GetY(), bottom = top + label->GetHeight();
    if (py >= top && py <= bottom && px >= l && px <= r) return true;
  }
  return false;
}

// Returns the button's own rectangle, which the next call overwrites, or null when it is disabled
// or has neither image nor normal label.
const QVidRect* CQTwoDButton::GetBounds() {
  if (!enabled) return nullptr;
  std::vector<CQTwoDFlashText*>& normal = labels[kNormal];
  if (image) {
    bounds = QVidRect{x, y, x + image->width, y + image->height};
  } else {
    if (normal.empty()) return nullptr;
    int l = 0, r = 0;
    LabelSpan(normal[0], &l, &r);
    // Zero top and bottom mean not known yet; they are filled in from the first label below.
    bounds = QVidRect{l, 0, l, 0};
  }
  if (!normal.empty()) {
    const int firstHeight = normal[0]->GetHeight();
    if (bounds.top == 0) bounds.top = normal[0]->GetY();
    if (bounds.bottom == 0) bounds.bottom = bounds.top + firstHeight;
    for (CQTwoDFlashText* label : normal) {
      int l = 0, r = 0;
      LabelSpan(label, &l, &r);
      bounds.bottom += label->GetHeight();
      bounds.left = std::min(bounds.left, l);
      bounds.right = std::max(bounds.right, r);
    }
    // The first label was counted twice, once in the starting bottom and once in the loop. Two
    // labels 12 high from y = 50 run 62, then 86 after the loop, then 74, which is the stack of
    // both.
    bounds.bottom -= firstHeight;
  }
  return &bounds;
}

void CQTwoDButton::Finalize() {}

// Appends to out, and each label is also added to the dialog when there is one. The button remains
// responsible for deleting them. baseX and baseY must be set before the call.
void CQTwoDButton::ReadLabels(QRdrNode* value, CQTwoDDialog* dialog, std::vector<CQTwoDFlashText*>* out,
                              bool hidden) {
  if (!isList(value)) return;
  int made = 0;
  auto one = [&](QRdrNode* entry) {
    // Entries that are not lists are skipped, and so are those past the limit for one call.
    if (!isList(entry) || made >= kMaxLabelsPerKey) return;
    auto* label = new CQTwoDFlashText();
    label->SetFlags(kQTwoDOnDemand);
    const char* name = stringItem(entry, 1);
    label->SetText(name ? qLocTextByName(name) : "");
    int32_t dx = 0, dy = 0;
    // The offset is either elements 2 and 3 or an offset key. Thus ("name" 10 4 2) lies 10 right
    // of and 4 below the base point and uses dialog font 2. Half a pair counts as none, hence the
    // resets to zero.
    if (!(intItem(entry, 2, &dx) && intItem(entry, 3, &dy))) {
      dx = dy = 0;
      QRdrNode* offset = qRdrFindKey(entry, "offset");
      if (!(intItem(offset, 1, &dx) && intItem(offset, 2, &dy))) dx = dy = 0;
    }
    label->SetPosition(baseX + dx, baseY + dy);
    int32_t index = -1;
    // A font name takes precedence over the index, even if no such font is found; the label then
    // keeps the font it was created with.
    if (const char* fontName = stringValue(qRdrFindKey(entry, "font"))) {
      if (CQWinFont* font = qImgWinFontFind(fontName)) label->SetFontRecord(font);
    } else if (intItem(entry, 4, &index)) {
      label->ApplyDialogFont(dialog, index);
    }
    if (hidden) label->Hide();
    if (dialog) dialog->AddObject(label);
    out->push_back(label);
    ++made;
  };
  // Tells several entries from a single one: a single entry starts with its text name, a group
  // starts with a list.
  if (isList(item(value, 1))) {
    for (int i = 1; i <= itemCount(value); ++i) one(item(value, i));
  } else {
    one(value);
  }
}

namespace {

// Works on labels already in the list, so it must follow ReadLabels. A missing or zero RATE means
// no flashing, and a missing COLOR gives black.
void applyFlash(QRdrNode* flash, std::vector<CQTwoDFlashText*>& list) {
  if (!isList(flash)) return;
  float rate = 0.0f;
  qRdrKeyFloat(flash, "RATE", &rate);
  if (rate == 0.0f) return;
  const uint32_t colour = rgbOf(qRdrFindKey(flash, "COLOR"));
  for (CQTwoDFlashText* label : list) label->SetFlashColour(colour, rate);
}

// ("sound" volume): the sound by name and its volume (1.0 by default).
void readSound(QRdrNode* value, QSound** sound, float* volume) {
  const char* name = stringValue(value);
  if (!name) return;
  *sound = qSndFind(name);
  *volume = 1.0f;
  // Leaves the default of 1.0 in place when the sound is given as a bare string or without a
  // number.
  floatItem(value, 2, volume);
}

// ("image" offset (dx dy)): a new use of the image and its offset.
QImage* readBitmap(QRdrNode* value, int32_t* dx, int32_t* dy) {
  const char* name = stringValue(value);
  QRdrNode* offset = isList(value) ? qRdrFindKey(value, "offset") : nullptr;
  // A bare string has no offset, and an incomplete pair is zeroed as a whole.
  if (!(intItem(offset, 1, dx) && intItem(offset, 2, dy))) *dx = *dy = 0;
  return name ? qImgAcquire(name) : nullptr;
}

}  // namespace

// Reads one state's image, sound and labels. The looks share a single x and y, so with moves set
// the section's offset repositions the button itself. The labels start hidden until an event shows
// their list.
void CQTwoDButton::ReadSection(QRdrNode* section, CQTwoDDialog* dialog, QImage** look, QSound** sound,
                               float* volume, LabelList list, bool moves) {
  if (!isList(section)) return;
  if (QRdrNode* bitmap = qRdrFindKey(section, "BITMAP")) {
    int32_t dx = 0, dy = 0;
    // A BITMAP without a name gives null and so empties the slot.
    ReplaceLook(look, readBitmap(bitmap, &dx, &dy));
    if (moves) SetPosition(baseX + dx, baseY + dy);
  }
  if (QRdrNode* s = qRdrFindKey(section, "SOUND")) readSound(s, sound, volume);
  if (QRdrNode* l = qRdrFindKey(section, "LABEL")) ReadLabels(l, dialog, &labels[list], true);
  applyFlash(qRdrFindKey(section, "FLASH"), labels[list]);
}

int CQTwoDButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  ownerDialog = dialog;
  Show(-1.0f);
  if (dialog) dialog->AddObject(this);
  const int32_t ox = dialog ? dialog->originX : 0, oy = dialog ? dialog->originY : 0;
  int32_t p[2] = {0, 0};
  QRdrNode* pos = qRdrFindKey(node, "POSITION");
  if (!(intItem(pos, 1, &p[0]) && intItem(pos, 2, &p[1]))) p[0] = p[1] = 0;
  // All offsets in the definition count from this point, so it is set before any bitmap or label
  // is read. With a dialog origin of (100, 50), POSITION (20 10) and a bitmap offset of (4 -2),
  // the base is (120, 60) and the image goes to (124, 58).
  baseX = ox + p[0];
  baseY = oy + p[1];
  if (QRdrNode* bitmap = qRdrFindKey(node, "BITMAP")) {
    int32_t dx = 0, dy = 0;
    const char* name = stringValue(bitmap);
    QRdrNode* offset = isList(bitmap) ? qRdrFindKey(bitmap, "offset") : nullptr;
    if (!(intItem(offset, 1, &dx) && intItem(offset, 2, &dy))) dx = dy = 0;
    if (name) {
      // On a repeated read this drops the old look's use. LoadImage would not, because the
      // button's image is borrowed from the slot.
      ReplaceLook(&normalImage, nullptr);
      LoadImage(name);
      // The normal slot holds the loaded image's use from here on.
      normalImage = image;
      owned = 0;
    }
    SetPosition(baseX + dx, baseY + dy);
  }
  // On a first read no labels exist yet, so a plain button's background area is that of its image,
  // and one with text alone gets none here.
  if (dialog && dialog->composed)
    if (const QVidRect* b = GetBounds()) SetBackground(dialog->composed, b);
  ReadSection(qRdrFindKey(node, "ROLLOVER"), dialog, &rolloverImage, &rolloverSound, &rolloverVolume, kRollover,
              true);
  ReadSection(qRdrFindKey(node, "DISABLE"), dialog, &disabledImage, &disableSound, &disableVolume, kDisable, false);
  ReadSection(qRdrFindKey(node, "ACTIVATE"), dialog, &pressedImage, &activateSound, &activateVolume, kActivate,
              false);
  ReadLabels(qRdrFindKey(node, "LABEL"), dialog, &labels[kNormal], false);
  applyFlash(qRdrFindKey(node, "FLASH"), labels[kNormal]);
  return 1;
}

// ---- check boxes --------------------------------------------------------------------------

CQTwoDCheckBox::~CQTwoDCheckBox() {
  for (CQTwoDFlashText* label : checkLabels) DeleteLabel(label);
  checkLabels.clear();
  checkText = nullptr;
  // uncheckedImage is left out because it borrows the normal slot's use, which the button
  // destructor drops.
  for (QImage** look : {&checkedImage, &disabledCheckedImage, &disabledUncheckedImage}) {
    // Otherwise the button destructor would take the released picture for one handed in with
    // SetImage and release it again.
    if (*look == image && !owned) image = nullptr;
    releaseLibraryImage(*look);
  }
}

// Returns the previous state. A missing look leaves the current image in place.
bool CQTwoDCheckBox::SetChecked(bool on) {
  const bool previous = checked != 0;
  checked = on ? 1 : 0;
  if (!on) {
    if (uncheckedImage) SetImage(uncheckedImage);
    if (checkText) checkText->Hide();
  } else {
    if (checkedImage) SetImage(checkedImage);
    if (checkText) checkText->Show(-1.0f);
  }
  Invalidate();
  return previous;
}

void CQTwoDCheckBox::RefreshState() {
  if (flags & kQTwoDHidden) return;
  ShowList(kRollover, false);
  ShowList(kActivate, false);
  QImage* look = nullptr;
  if (enabled) {
    ShowList(kNormal, true);
    ShowList(kDisable, false);
    look = checked ? checkedImage : uncheckedImage;
  } else {
    ShowList(kNormal, false);
    ShowList(kDisable, true);
    look = checked ? disabledCheckedImage : disabledUncheckedImage;
  }
  // A missing look keeps the current image here, where a plain button would end up with none.
  if (look) SetImage(look);
  Invalidate();
}

void CQTwoDCheckBox::OnClick() {
  if (!enabled) return;
  // The state flips first and the button's click handling runs after it, so a pressed look, if
  // defined, ends up on show.
  SetChecked(!checked);
  CQTwoDButton::OnClick();
}

// A checked box ignores rollover, since the rollover look would replace the checked one and
// leaving would bring back the normal, unchecked look.
void CQTwoDCheckBox::OnMouseEnter() {
  if (enabled && !checked) CQTwoDButton::OnMouseEnter();
}

void CQTwoDCheckBox::OnMouseLeave() {
  if (!enabled || checked) return;
  // Must come before the button's handler, which forgets the voice.
  if (rolloverVoice) qSndStop(rolloverVoice);
  CQTwoDButton::OnMouseLeave();
}

void CQTwoDCheckBox::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  SetChecked(checked != 0);
}

void CQTwoDCheckBox::Hide() {
  CQTwoDButton::Hide();
  // The check text is not in any of the four label lists, so the button's Hide does not reach it.
  if (checkText) checkText->Hide();
}

// Hands out the rectangle stored by ReadButtonDefinition, so a later move is not reflected in it.
const QVidRect* CQTwoDCheckBox::GetBounds() { return &bounds; }

int CQTwoDCheckBox::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  CQTwoDButton::ReadButtonDefinition(node, dialog);
  // Borrowed from the normal look, without a use of its own.
  uncheckedImage = image;
  auto readLook = [&](const char* key, QImage** look, bool labelsToo) {
    QRdrNode* section = qRdrFindKey(node, key);
    if (!isList(section)) return false;
    if (QRdrNode* bitmap = qRdrFindKey(section, "BITMAP")) {
      int32_t dx = 0, dy = 0;
      ReplaceLook(look, readBitmap(bitmap, &dx, &dy));
    }
    if (labelsToo) {
      // ReadLabels appends, so the old size is the index of this section's first label.
      const size_t before = checkLabels.size();
      ReadLabels(qRdrFindKey(section, "TEXT"), dialog, &checkLabels, true);
      if (checkLabels.size() > before) checkText = checkLabels[before];
    }
    return true;
  };
  readLook("CHECKED", &checkedImage, true);
  // Disabling hides the normal labels, so the caption is read a second time into the disabled list
  // to keep it visible.
  if (readLook("DISABLE_UNSEL", &disabledUncheckedImage, true))
    ReadLabels(qRdrFindKey(node, "LABEL"), dialog, &labels[kDisable], true);
  readLook("DISABLE_SEL", &disabledCheckedImage, true);
  if (uncheckedImage) {
    bounds = QVidRect{x, y, x + uncheckedImage->width, y + uncheckedImage->height};
  } else if (!labels[kNormal].empty()) {
    CQTwoDFlashText* first = labels[kNormal][0];
    bounds.left = first->GetX();
    bounds.top = first->GetY();
    bounds.bottom = bounds.top;
    bounds.right = bounds.left;
    for (CQTwoDFlashText* label : labels[kNormal]) {
      // GetHeight comes first because it renders a dirty label, which brings the width used next
      // up to date.
      bounds.bottom += label->GetHeight();
      bounds.right = std::max(bounds.right, bounds.left + label->width);
    }
  }
  return 1;
}

// ---- sliders ------------------------------------------------------------------------------

CQTwoDSlider::~CQTwoDSlider() {
  // Clears the shown image if it is the fill, so that the button destructor does not release it
  // again.
  if (fillImage == image && !owned) image = nullptr;
  releaseLibraryImage(fillImage);
  fullImage = nullptr;
}

// Draws the bar in two pieces, the filled part from one image and the remainder from the other. An
// empty piece is skipped, as the filled one is at value 0.
void CQTwoDSlider::Draw() {
  if (!fullImage || !fillImage) return;
  RestoreBackground();
  if (fillRect.right > fillRect.left && fillRect.bottom > fillRect.top)
    qTwoDDrawImage(fillImage, x + fillX, y + fillY, 0, &fillRect);
  if (restRect.right > restRect.left && restRect.bottom > restRect.top)
    qTwoDDrawImage(fullImage, x + restX, y + restY, 0, &restRect);
}

int CQTwoDSlider::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  CQTwoDButton::ReadButtonDefinition(node, dialog);
  QRdrNode* fill = qRdrFindKey(node, "FILLBITMAP");
  if (const char* name = stringValue(fill)) {
    releaseLibraryImage(fillImage);
    fillImage = qImgAcquire(name);
    Invalidate();
    int32_t dx = 0, dy = 0;
    if (intItem(fill, 2, &dx) && intItem(fill, 3, &dy))
      SetPosition(baseX + dx, baseY + dy);
    else
      SetPosition(baseX, baseY);
    // The button's own image serves as the unfilled bar and is borrowed, so the destructor just
    // clears the pointer.
    fullImage = image;
    Invalidate();
  }
  SetValue(0.0f);
  return 1;
}

void CQTwoDSlider::SetValue(float v) {
  value = v;
  Invalidate();
}

void CQTwoDSliderBar::SetValue(float v) {
  // Written as a negated test so that NaN also becomes 0.
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  value = v;
  Invalidate();
  const int fw = imageWidth(fillImage), fh = imageHeight(fillImage);
  // For a fill image 200 wide and a value of 0.25 the cut is 50: columns 0 to 50 come from the
  // fill, and the rest of the full image is drawn starting 50 to the right. Fractions are
  // truncated.
  const int cut = static_cast<int>(static_cast<float>(fw) * v);
  if (fillImage) {
    fillRect = QVidRect{0, 0, cut, fh};
    fillX = fillY = 0;
  }
  if (fullImage) {
    restRect = QVidRect{cut, 0, fullImage->width, fh};
    restX = cut;
    restY = 0;
  }
}

// The click's distance from the left edge becomes the value: 50 pixels into a bar 200 wide gives
// 0.25. The width is taken before the button's handler runs, as that may switch to a pressed look
// of another size.
void CQTwoDSliderBar::OnClick() {
  if (!enabled) return;
  const int w = imageWidth(image);
  if (ownerDialog && w > 0)
    SetValue(static_cast<float>(ownerDialog->mouse.x - GetX()) / static_cast<float>(w));
  CQTwoDButton::OnClick();
}
