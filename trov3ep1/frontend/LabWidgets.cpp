#include "LabWidgets.h"

#include <cstdio>

#include "TrovLib.h"
#include "qimg.h"
#include "qrdr.h"

namespace {

const char* const kIconColours[] = {"red", "green", "yellow", "grey"};

}  // namespace

std::string LabIconName(int chassis, int colour) {
  const char* internal = chassis >= 0 && chassis < kTrovChassisCount ? TrovLibGetChassisName(chassis) : nullptr;
  if (!internal || !*internal) internal = "nottrov";
  const char* shade = colour >= 0 && colour < 4 ? kIconColours[colour] : kIconColours[kLabIconGreen];
  char name[96];
  std::snprintf(name, sizeof name, "icon_%s_%s", internal, shade);
  return name;
}

QImage* LabIconImageName(int chassis, int colour) { return qImgAcquire(LabIconName(chassis, colour).c_str()); }

// ---- glow buttons ---------------------------------------------------------------------

CQGlowButton::CQGlowButton(int32_t id) : CQTwoDScreenButton(id) {}

CQGlowButton::~CQGlowButton() {
  for (CQTwoDFlashText* text : help) DeleteLabel(text);
  help.clear();
}

int CQGlowButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  // A slot icon gets its pictures later: it still stands at its POSITION.
  if (!normalImage) SetPosition(baseX, baseY);
  int32_t offset[2] = {0, 0};
  if (qRdrKeyInt2(node, "GLOW_OFFSET", offset)) {
    glowOffsetX = offset[0];
    glowOffsetY = offset[1];
  }
  // The help objects are texts like the button's labels, hidden until the
  // pointer comes.
  if (QRdrNode* h = qRdrFindKey(node, "HELP")) ReadLabels(h, dialog, &help, true);
  ShowLook();
  return r;
}

void CQGlowButton::ShowLook() {
  QImage* look = normalImage;
  if (flash)
    look = flashPhase && pressedImage ? pressedImage : normalImage;
  else if (selected && pressedImage)
    look = pressedImage;
  else if (!enabled && disabledImage)
    look = disabledImage;
  if (!look) return;  // a button without pictures keeps what it shows
  if (look != image) {
    SetImage(look);
    Invalidate();
  }
}

void CQGlowButton::RefreshState() {
  CQTwoDScreenButton::RefreshState();
  ShowLook();
}

void CQGlowButton::Update(float seconds) {
  if (flash) {
    flashTimer -= seconds;
    if (flashTimer < 0.0f) {
      flashPhase = !flashPhase;
      flashTimer += kFlashPeriod;
      if (flashTimer < 0.0f) flashTimer = kFlashPeriod;
    }
  }
  if (!(flags & kQTwoDHidden)) ShowLook();
  CQTwoDScreenButton::Update(seconds);
}

void CQGlowButton::OnMouseEnter() {
  if (!enabled || selected) return;
  CQTwoDScreenButton::OnMouseEnter();
  flash = true;
  flashPhase = false;
  flashTimer = kFlashPeriod;
  for (CQTwoDFlashText* text : help) text->Show(-1.0f);
}

void CQGlowButton::OnMouseLeave() {
  CQTwoDScreenButton::OnMouseLeave();
  for (CQTwoDFlashText* text : help) text->Hide();
  flash = false;
  flashPhase = false;
  ShowLook();
}

void CQGlowButton::Hide() {
  CQTwoDScreenButton::Hide();
  for (CQTwoDFlashText* text : help) text->Hide();
  flash = false;
}

void CQGlowButton::SetGlow(bool on, CQTwoDObject* glow) {
  selected = on;
  if (on) {
    flash = false;
    for (CQTwoDFlashText* text : help) text->Hide();
    if (glow) {
      glow->SetPosition(x + glowOffsetX, y + glowOffsetY);
      glow->Show(-1.0f);
      glow->Invalidate();
    }
  }
  ShowLook();
}

// ---- vehicle-slot icons ---------------------------------------------------------------

CQLabIcon::CQLabIcon(int32_t id) : CQGlowButton(id) {
  name.SetFlags(kQTwoDOnDemand);
  if (CQWinFont* font = qImgWinFontFind("lab_small_white")) name.SetFontRecord(font);
  name.Hide();
}

CQLabIcon::~CQLabIcon() {
  if (name.owner) name.owner->RemoveObject(&name);
}

void CQLabIcon::PlaceName() {
  const int h = image ? image->height : normalImage ? normalImage->height : 0;
  name.SetPosition(x, y + h);
}

void CQLabIcon::SetPosition(int px, int py) {
  CQGlowButton::SetPosition(px, py);
  PlaceName();
}

void CQLabIcon::Show(float seconds) {
  CQGlowButton::Show(seconds);
  if (nameOn && chassis != kLabNoChassis) name.Show(-1.0f);
}

void CQLabIcon::Hide() {
  CQGlowButton::Hide();
  name.Hide();
}

void CQLabIcon::ShowName(bool on) {
  nameOn = on;
  if (on && !(flags & kQTwoDHidden) && chassis != kLabNoChassis)
    name.Show(-1.0f);
  else
    name.Hide();
}

void CQLabIcon::SetChassis(int id, bool on, CQTwoDObject* glow) {
  if (id < 0 || id >= kTrovChassisCount) id = kLabNoChassis;
  if (!loaded || id != chassis) {
    loaded = true;
    chassis = id;
    ReplaceLook(&normalImage, LabIconImageName(id, kLabIconGreen));
    ReplaceLook(&disabledImage, LabIconImageName(id, kLabIconGrey));
    ReplaceLook(&pressedImage, LabIconImageName(id, kLabIconRed));
    SetImage(normalImage);
    const char* display = id != kLabNoChassis ? TrovLibGetChassisDisplayName(id) : nullptr;
    name.SetText(display ? display : "");
    if (!name.owner && ownerDialog) ownerDialog->AddObject(&name);
    PlaceName();
    ShowName(nameOn);
  }
  SetGlow(on, glow);
}
