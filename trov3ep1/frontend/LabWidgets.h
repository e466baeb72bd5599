// The small widgets of the vehicle lab that other screens share: the page
// icon that glows and flashes under the pointer, and the vehicle-slot icon
// showing a chassis picture in green, grey or red.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qtwod.h"

constexpr int kLabNoChassis = 25;
// Colours of the chassis icon pictures.
enum { kLabIconRed = 0, kLabIconGreen = 1, kLabIconYellow = 2, kLabIconGrey = 3 };

// "icon_<internal name>_<colour>"; "nottrov" stands for no chassis (an id
// outside 0..24).
std::string LabIconName(int chassis, int colour);
// The picture of a chassis in a colour, a new use of the library image (the
// caller releases it); null when there is none.
QImage* LabIconImageName(int chassis, int colour);

// A screen button with a selected look, a glow drawn beside it while
// selected, help objects shown while the pointer rests on it, and a quick
// flash between its normal and selected looks under the pointer.
class CQGlowButton : public CQTwoDScreenButton {
 public:
  static constexpr float kFlashPeriod = 0.08f;

  explicit CQGlowButton(int32_t id);
  ~CQGlowButton() override;

  void Update(float seconds) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Hide() override;
  void RefreshState() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;

  // Selected shows the selected look and puts the glow at the button's
  // place plus GLOW_OFFSET; not selected shows the normal look.
  virtual void SetGlow(bool selected, CQTwoDObject* glow);

  // The look that the button shows now.
  QImage* ShownImage() const { return image; }
  QImage* SelectedImage() const { return pressedImage; }
  bool Selected() const { return selected; }
  bool Flashing() const { return flash; }
  const std::vector<CQTwoDFlashText*>& Help() const { return help; }

  int32_t glowOffsetX = 0, glowOffsetY = 0;
  bool selected = false;
  bool flash = false;
  float flashTimer = kFlashPeriod;
  bool flashPhase = false;  // true while the selected look shows in a flash

 protected:
  void ShowLook();
  std::vector<CQTwoDFlashText*> help;
};

// A vehicle slot: the chassis picture (green normal, grey disabled, red
// selected) with the chassis name under it in "lab_small_white".
class CQLabIcon : public CQGlowButton {
 public:
  explicit CQLabIcon(int32_t id);
  ~CQLabIcon() override;

  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;

  // Loads the chassis's pictures when it differs from the one shown (an id
  // outside 0..24 shows the empty slot), writes its name under the icon,
  // then SetGlow.
  void SetChassis(int chassis, bool selected, CQTwoDObject* glow);
  void ShowName(bool on);

  int Chassis() const { return chassis; }
  CQTwoDFlashText& NameText() { return name; }

  int32_t chassis = kLabNoChassis;
  CQTwoDFlashText name;
  bool nameOn = true;
  bool loaded = false;  // pictures of the shown chassis (or of none) loaded

 private:
  void PlaceName();
};
