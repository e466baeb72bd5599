/*
 * Draws the HUD's gauges and its weapon and equipment lists. The gauges are fed through setters,
 * which turn fractions into pixel heights measured from the bottoms that Place works out. The
 * weapon list keeps a pointer to the vehicle state: OnWeaponChange deals the weapons out to rows
 * and places the equipment list, RefreshEntries brings the rows up to date, and Update repeats
 * that while dirty is set. The equipment list is handed the state at each Step instead. Both lists
 * take lights and fonts from one shared table, loaded on first use and dropped by
 * HudFreeListLooks.
 */
#include "HudPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HudDamage.h"
#include "HudReticle.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qvid.h"

namespace {

constexpr int32_t kMsgCoolant = 469, kMsgHeat = 470, kMsgKph = 471;
constexpr int32_t kMsgEquipmentFirst = 454;
// Text colours hold red in the low byte: 0x01 is red 1, 0xA2 green 162, 0x1F blue 31. The bars use
// qVidPackColor's format instead.
constexpr uint32_t kGaugeText = 0x1FA201;  // (1, 162, 31)
constexpr uint32_t kGaugeText2 = 0x184E18;  // (24, 78, 24)
constexpr float kReverseScale = 0.525f;
constexpr float kCoolantSmoothing = 0.1f;
constexpr float kRecyclingShown = 0.87f;
// Text colours when a list font is missing: red, green, yellow, grey.
constexpr uint32_t kFontFallback[4] = {0x0000FF, 0x00FF00, 0x00FFFF, 0x808080};
// These values index gLooks.fonts and kFontFallback alike, so both tables and the font names in
// loadLooks must keep this order.
enum { kFontRed, kFontGreen, kFontYellow, kFontGrey };
enum { kLightGreen, kLightYellow, kLightRed };

HudListLooks gLooks;
bool gLooksLoaded = false;

void loadLooks() {
  if (gLooksLoaded) return;
  // Set before the lookups, so a picture or font that is not found is not looked for again until
  // HudFreeListLooks clears the flag.
  gLooksLoaded = true;
  static const char* const lights[3] = {"hud_light_green", "hud_light_yellow", "hud_light_red"};
  static const char* const fonts[4] = {"wepstring_red", "wepstring_green", "wepstring_yellow", "wepstring_grey"};
  for (int i = 0; i < 3; ++i) gLooks.lights[i] = qImgAcquire(lights[i]);
  for (int i = 0; i < 4; ++i) gLooks.fonts[i] = qImgWinFontFind(fonts[i]);
}

void useFont(CQTwoDText& text, int which) {
  if (CQWinFont* f = gLooks.fonts[which])
    text.SetFontRecord(f);
  else
    text.SetColours(kFontFallback[which], kFontFallback[which]);
}

void showImage(CQTwoDBitmap& b, QImage* im) {
  if (b.image != im) b.Invalidate();
  b.image = im;
  // The picture belongs to the look table or the weapon list, so the bitmap is marked as not
  // owning it.
  b.owned = 0;
}

bool readPair(QRdrNode* sub, const char* key, int32_t out[2]) {
  return sub && qRdrNodeInt2(qRdrFindKey(sub, key), out);
}

// A list's "width" and "position"; positions far off any screen and widths
// below one pixel are ignored.
void readListLayout(QRdrNode* section, const char* name, int32_t* width, int32_t pos[2], bool* moved) {
  QRdrNode* sub = section ? qRdrFindKey(section, name) : nullptr;
  int32_t w = 0;
  // Width and position are judged apart: a width of 0 or 5000 leaves the caller's value, while a
  // good position beside it still counts.
  if (sub && qRdrNodeInt(qRdrFindKey(sub, "width"), &w) && w > 0 && w <= 4096) *width = w;
  int32_t p[2];
  *moved = readPair(sub, "position", p) && std::abs(p[0]) <= 4096 && std::abs(p[1]) <= 4096;
  if (*moved) pos[0] = p[0], pos[1] = p[1];
}

}  // namespace

HudListLooks& HudListLookTable() {
  loadLooks();
  return gLooks;
}

void HudFreeListLooks() {
  for (QImage*& im : gLooks.lights)
    if (im) im = qImgRelease(im), im = nullptr;
  gLooks = HudListLooks{};
  gLooksLoaded = false;
}

void HudFillBar::Draw() const {
  // Top lies below bottom while the throttle is in reverse, so the two are put in order before
  // filling.
  if (shown) HudFillRect(left, std::min(top, bottom), right, std::max(top, bottom), colour);
}

// ---- gauges ----

float& CQHudGauges::SmoothedCoolant() {
  // Static, so the average is shared by all gauges objects, and a newly built one starts from the
  // last value instead of climbing from zero again.
  static float smoothed = 0.0f;
  return smoothed;
}

CQHudGauges::CQHudGauges()
    : speedFrame("hud_speed_frame", 575, 256, false),
      coolantFrame("hud_coolant_frame", 8, 290, false),
      fuelFrame("hud_fuel_frame", 527, 296, false),
      heatBar("hud_heat_bar", 18, 163, false),
      heatMeter("hud_heat_meter", 16, 163, false),
      heatArrow("lab_toggler_green", 10, 150, false) {
  for (CQTwoDText* t : {&coolantLabel, &heatLabel, &speedText}) {
    t->CreateFont("Arial", 8, 300, 0, 0, 0, 0);
    t->SetColours(kGaugeText, kGaugeText2);
  }
  coolantLabel.SetText(qLocText(kMsgCoolant));
  heatLabel.SetText(qLocText(kMsgHeat));
  heatLabel.SetPosition(30, 277);
  fuelBar.colour = qVidPackColor(1, 162, 31);
  coolantBar.colour = qVidPackColor(0, 0, 255);
  speedBar.colour = qVidPackColor(195, 173, 3);
  if (heatBar.image) heatSource = QVidRect{0, 0, heatBar.image->width, heatBar.image->height};
  // The bitmap crops through this pointer, so SetHeat changes what is drawn by rewriting
  // heatSource in place. The destructor clears the pointer before the members go.
  heatBar.source = &heatSource;
  // Must come before the setters below, which measure from the bottoms, arrowBase and heatBottom
  // computed here.
  Place();
  SetThrottleBar(0.0f);
  SetFuel(false, 0.0f);
  SetHeat(0.0f, 0.0f);
  // Passing the average to itself leaves it unchanged and just sets the bar's top.
  SetCoolant(SmoothedCoolant());
}

CQHudGauges::~CQHudGauges() { heatBar.source = nullptr; }

void CQHudGauges::ReadLayout(QRdrNode* section) {
  QRdrNode* sub = section ? qRdrFindKey(section, "GAUGES") : nullptr;
  int32_t p[2];
  auto at = [&](const char* key, CQTwoDObject& o) {
    if (readPair(sub, key, p) && std::abs(p[0]) <= 4096 && std::abs(p[1]) <= 4096) o.SetPosition(p[0], p[1]);
  };
  at("speed_frame", speedFrame);
  at("fuel_frame", fuelFrame);
  at("heat_bar", heatBar);
  at("heat_meter", heatMeter);
  at("heat_arrow", heatArrow);
  at("coolant_frame", coolantFrame);
  at("heat_text", heatLabel);
  Place();
}

// Derives labels and bar edges from the frames' positions, so it has to run again whenever a frame
// moves. It leaves the bar tops alone; they follow at the next call of each setter. A missing
// picture counts as height 0.
void CQHudGauges::Place() {
  const int sx = speedFrame.x, sy = speedFrame.y;
  speedText.SetPosition(sx + 27, sy + 48);
  coolantLabel.SetPosition(coolantFrame.x + 22, coolantFrame.y + 33);
  speedBar.left = sx + 15;
  speedBar.right = sx + 20;
  speedBar.bottom = sy + 5 + kSpeedBarHeight;
  const int coolantH = coolantFrame.image ? coolantFrame.image->height - 8 : 0;
  coolantBar.left = coolantFrame.x + 9;
  coolantBar.right = coolantFrame.x + 14;
  coolantBar.bottom = coolantFrame.y + 7 + coolantH;
  const int fuelH = fuelFrame.image ? fuelFrame.image->height - 8 : 0;
  fuelBar.left = fuelFrame.x + 16;
  fuelBar.right = fuelFrame.x + 21;
  fuelBar.bottom = fuelFrame.y + 5 + fuelH;
  const int meterH = heatMeter.image ? heatMeter.image->height : 0;
  const int arrowH = heatArrow.image ? heatArrow.image->height : 0;
  // Puts the arrow's middle on the meter's last row. With the meter at 163, 100 high, and an arrow
  // 10 high, the base is 163 + 100 - 5 - 1 = 257 and the middle is 262.
  arrowBase = heatMeter.y + meterH - arrowH / 2 - 1;
  heatBottom = heatBar.y + (heatBar.image ? heatBar.image->height : 0);
}

void CQHudGauges::SetSpeed(float metresPerSecond) {
  // Metres per second to kilometres per hour: 10 becomes 36.0.
  speed = metresPerSecond * 3.6f;
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f\n%s", speed, qLocText(kMsgKph));
  speedText.SetText(text);
  speedText.SetColours(kGaugeText, kGaugeText2);
}

void CQHudGauges::SetThrottleBar(float throttle) {
  float t = std::isfinite(throttle) ? std::clamp(throttle, -1.0f, 1.0f) : 0.0f;
  if (t >= 0.0f) {
    speedBar.colour = qVidPackColor(195, 173, 3);
  } else {
    // Full reverse becomes -0.525, so the red bar is at most a little over half as long as the
    // full forward one.
    t *= kReverseScale;
    speedBar.colour = qVidPackColor(255, 0, 0);
  }
  // A negative setting grows the bar downward from its bottom.
  speedBar.top = speedBar.bottom - static_cast<int>(std::ceil(kSpeedBarHeight * t));
}

void CQHudGauges::SetFuel(bool jumpJets, float fuel) {
  const float f = std::isfinite(fuel) ? std::clamp(fuel, 0.0f, 1.0f) : 0.0f;
  if (jumpJets)
    fuelFrame.Show(-1.0f);
  else
    fuelFrame.Hide();
  fuelBar.shown = jumpJets;
  const int h = fuelFrame.image ? fuelFrame.image->height - 8 : 0;
  // The bar's range is 8 pixels less than the frame's picture: a picture 108 high at half fuel
  // gives a bar of 50. Rounding up leaves at least one pixel for any fuel above zero.
  fuelBar.top = fuelBar.bottom - static_cast<int>(std::ceil(static_cast<float>(h) * f));
}

void CQHudGauges::SetHeat(float level, float trend) {
  const float l = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
  // The arrow shows where the heat is heading: level 0.5 with trend 0.2 puts it at 0.7. If the sum
  // is not finite it falls back to the present level.
  const float lt = std::isfinite(level + trend) ? std::clamp(level + trend, 0.0f, 1.0f) : l;
  const int meterH = heatMeter.image ? heatMeter.image->height : 0;
  heatArrow.SetPosition(heatArrow.x, arrowBase - static_cast<int>(std::ceil(static_cast<float>(meterH) * lt)));
  if (!heatBar.image) return;
  const int h = heatBar.image->height;
  const int shown = static_cast<int>(std::ceil(static_cast<float>(h) * l));
  // Shows the lowest part of the picture and moves the bar down to match, so its foot stays on
  // heatBottom. With a height of 100 and level 0.25, rows 75 to 100 are drawn at heatBottom - 25.
  heatSource = QVidRect{0, h - shown, heatBar.image->width, h};
  heatBar.SetPosition(heatBar.x, heatBottom - shown);
}

void CQHudGauges::SetCoolant(float coolant) {
  float& s = SmoothedCoolant();
  // Each call covers a tenth of the remaining distance: from 0 towards 1 it gives 0.1, then 0.19.
  // The speed of the smoothing therefore depends on how often this is called. A reading that is
  // not finite leaves the average as it was.
  if (std::isfinite(coolant)) s += (coolant - s) * kCoolantSmoothing;
  const int h = coolantFrame.image ? coolantFrame.image->height - 8 : 0;
  coolantBar.top = coolantBar.bottom - static_cast<int>(std::ceil(static_cast<float>(h) * std::clamp(s, 0.0f, 1.0f)));
}

void CQHudGauges::Update(float seconds) {
  if (IsHidden()) return;
  speedText.Update(seconds);
  coolantLabel.Update(seconds);
  heatLabel.Update(seconds);
  speedBar.Draw();
  speedFrame.Update(seconds);
  fuelBar.Draw();
  fuelFrame.Update(seconds);
  coolantBar.Draw();
  coolantFrame.Update(seconds);
  // At zero heat the source rectangle is empty and the bar is skipped.
  if (heatSource.bottom > heatSource.top) heatBar.Update(seconds);
  heatMeter.Update(seconds);
  heatArrow.Update(seconds);
}

// ---- weapon entries ----

CQHudWeaponEntry::CQHudWeaponEntry() {
  loadLooks();
  CQWinFont* font = qImgWinFontFind("trov_string");
  for (CQTwoDText* t : {&back, &fill, &ammoText})
    if (font) t->SetFontRecord(font);
  Hide();
}

CQHudWeaponEntry::~CQHudWeaponEntry() {
  light.image = mark.image = nullptr;
  light.owned = mark.owned = 0;
}

const HudWeaponState* CQHudWeaponEntry::Weapon() const {
  if (!vehicle || group < 0 || group >= kHudWeaponGroups) return nullptr;
  // Looked up afresh on each call instead of keeping a weapon pointer, so a list that has shrunk
  // gives null and the row hides at its next Refresh.
  const auto& list = vehicle->groups[group].weapons;
  return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

void CQHudWeaponEntry::SetWeapon(const HudVehicleState* s, int g, int i, QImage* m) {
  vehicle = s;
  group = g;
  index = i;
  if (const HudWeaponState* w = Weapon()) {
    Show(-1.0f);
    back.SetText(w->name.c_str());
    fill.SetText(w->name.c_str());
    // No real state is -1, so the Refresh below is forced to choose the fonts again for the new
    // weapon.
    state = -1;
  } else {
    Hide();
  }
  Refresh(m);
}

void CQHudWeaponEntry::Place(int px, int py, int w) {
  x = px;
  y = py;
  width = w;
  back.SetPosition(px, py);
  fill.SetPosition(px, py);
  ammoText.SetPosition(px + w - 15, py);
  light.SetPosition(px + w - 9, py + 1);
  mark.SetPosition(px - 10, py + 3);
}

bool CQHudWeaponEntry::Refresh(QImage* m) {
  const HudWeaponState* w = Weapon();
  if (!w) {
    Hide();
    return false;
  }
  const float f = std::isfinite(w->recycle) ? std::clamp(w->recycle, 0.0f, 1.0f) : 0.0f;
  destroyed = w->damage >= 1.0f;
  const bool ready = f == 1.0f && !destroyed;
  // True just for the refresh in which the weapon goes from ready to not ready; HasWeaponNode
  // reads it before the next refresh replaces it.
  justFired = full && !ready;
  full = ready;
  // While recycling the fill stops short of the end and jumps to full when ready: recycle 0.5
  // shows 0.435, and 0.99 shows about 0.86.
  value = ready ? f : f * kRecyclingShown;
  // Damage outranks recycling: above 0.8 the light is red even on a ready weapon, and from there
  // down to 0.5 it is yellow.
  const int l = w->damage > 0.8f ? kLightRed : (w->damage > 0.5f || !ready) ? kLightYellow : kLightGreen;
  showImage(light, gLooks.lights[l]);
  selected = !destroyed && vehicle->currentGroup == group && w->ammo != 0;
  showImage(mark, m);
  if (w->ammo != shownAmmo) {
    shownAmmo = w->ammo;
    if (shownAmmo >= 0) ammoText.SetTextF("%3d", shownAmmo);
  }
  // Fonts are set only when this changes. A weapon without ammunition is never selected, so it
  // keeps the yellow font even in the current group.
  const int next = selected ? 0 : destroyed ? 1 : 2;
  if (next != state) {
    state = next;
    switch (state) {
      case 0:
        useFont(back, kFontRed);
        useFont(fill, kFontGreen);
        useFont(ammoText, kFontGreen);
        break;
      case 1:
        for (CQTwoDText* t : {&back, &fill, &ammoText}) useFont(*t, kFontGrey);
        break;
      default:
        for (CQTwoDText* t : {&back, &fill, &ammoText}) useFont(*t, kFontYellow);
        break;
    }
  }
  return !ready;
}

void CQHudWeaponEntry::Update(float seconds) {
  if (IsHidden()) return;
  // The name in the fill font up to the value, in the background font beyond.
  if (back.dirty) back.Render();
  if (fill.dirty) fill.Render();
  const QVidRect& r = back.renderRect;
  // With a name 100 pixels wide and value 0.435 the split falls at 43: the fill text covers the
  // first 43 pixels and the background text the rest, shifted right by the same amount so the
  // letters line up.
  const int split = r.left + static_cast<int>(static_cast<float>(r.right - r.left) * value);
  if (fill.image && split > fill.renderRect.left) {
    QVidRect part = fill.renderRect;
    part.right = std::min(split, part.right);
    qTwoDDrawImage(fill.image, x, y, 0, &part);
  }
  if (back.image && split < r.right) {
    QVidRect part = r;
    part.left = std::max(split, part.left);
    qTwoDDrawImage(back.image, x + (part.left - r.left), y, 0, &part);
  }
  if (shownAmmo >= 0) ammoText.Update(seconds);
  light.Update(seconds);
  if (mark.image) mark.Update(seconds);
}

// ---- weapon list ----

CQHudWeapons::CQHudWeapons() : CQTwoDObject(530, 30) {
  loadLooks();
  outline.colour = qVidPackColor(1, 162, 31);
  outline.Hide();
  backdrop.SetColour(0, 64, 0);
  backdrop.SetAlpha(HudPanelDefaultAlpha());
  selectImage = qImgAcquire("hud_weapon_select");
  chainImage = qImgAcquire("hud_weapon_chain");
  SetPosition(530, 30);
}

CQHudWeapons::~CQHudWeapons() {
  // The marks borrow the two pictures released below, so they let go of them first.
  for (CQHudWeaponEntry& e : entries) e.mark.image = nullptr;
  if (selectImage) qImgRelease(selectImage);
  if (chainImage) qImgRelease(chainImage);
}

void CQHudWeapons::ReadLayout(QRdrNode* section, const HudVehicleState* state) {
  if (!state) {
    vehicle = nullptr;
    return;
  }
  int32_t pos[2] = {x, y};
  bool moved = false;
  readListLayout(section, "WEAPONS", &width, pos, &moved);
  // Comes after the layout is read because it places the rows with the new width. The backdrop and
  // outline follow in Refresh.
  SetPosition(pos[0], pos[1]);
  vehicle = state;
  for (CQHudWeaponEntry& e : entries) e.SetWeapon(nullptr, -1, -1, nullptr);
  Refresh();
}

void CQHudWeapons::SetPosition(int px, int py) {
  x = px;
  y = py;
  for (int i = 0; i < kEntries; ++i) {
    entries[i].Place(px, py + 10 * i, width);
    entries[i].state = -1;
  }
}

// Assigns rows group by group and sizes everything around them. It clears the marks and
// nextWeapon, which RefreshEntries restores, so dirty is left set for the next Update.
void CQHudWeapons::OnWeaponChange() {
  outline.Hide();
  nextWeapon = -1;
  int used = 0;
  if (vehicle) {
    int ly = y;
    for (int g = 0; g < kHudWeaponGroups; ++g) {
      const auto& list = vehicle->groups[g].weapons;
      if (list.empty()) continue;
      // The list has 16 lines; weapons beyond them are left out.
      const int n = std::min(static_cast<int>(list.size()), kEntries - used);
      if (n <= 0) break;
      if (g == vehicle->currentGroup) {
        // Runs from upper right to upper left, lower left and lower right. For three weapons
        // starting at y 30 it spans 32 to 62.
        const int pts[4][2] = {{x + 11, ly + 2}, {x - 11, ly + 2}, {x - 11, ly + 2 + 10 * n}, {x + 11, ly + 2 + 10 * n}};
        for (int i = 0; i < 4; ++i) outline.SetPoint(i, pts[i][0], pts[i][1]);
        outline.pointCount = 4;
        outline.Show(-1.0f);
      }
      for (int i = 0; i < n; ++i) {
        entries[used++].SetWeapon(vehicle, g, i, nullptr);
        ly += 10;
      }
    }
  }
  for (int i = used; i < kEntries; ++i) entries[i].SetWeapon(nullptr, -1, -1, nullptr);
  backdrop.SetRect(QVidRect{x, y, x + width, y + (used ? 10 * used + 3 : 0)});
  // The height passed includes a gap of 6: five weapons make a backdrop of 53, so a stacked
  // equipment list starts 59 below this one.
  if (equipment) equipment->SetPosition(x, y, backdrop.GetRect().bottom - y + 6);
  if (vehicle && reticle) {
    const int g = vehicle->currentGroup;
    bool locks = false;
    if (g >= 0 && g < kHudWeaponGroups)
      for (const HudWeaponState& w : vehicle->groups[g].weapons) locks = locks || w.locks;
    // A lock cannot outlast a switch to a group in which no weapon locks.
    if (!locks) reticle->ResetLock();
  }
  backdrop.Show(-1.0f);
  dirty = true;
}

void CQHudWeapons::Refresh() {
  OnWeaponChange();
  RefreshEntries();
}

void CQHudWeapons::RefreshEntries() {
  dirty = false;
  nextWeapon = -1;
  if (!vehicle) return;
  int firstReady = -1;
  bool afterSelected = false;
  for (int i = 0; i < kEntries; ++i) {
    CQHudWeaponEntry& e = entries[i];
    const HudWeaponState* w = e.Weapon();
    if (e.IsHidden() || !w) continue;
    const bool current = e.group == vehicle->currentGroup;
    const bool isSelected = current && e.index == vehicle->groups[e.group].selected;
    const bool ready = w->canFire && w->damage < 1.0f;
    if (ready && firstReady < 0) firstReady = i;
    if (ready && afterSelected && nextWeapon < 0) nextWeapon = i;
    if (isSelected) afterSelected = true;
    QImage* m = nullptr;
    const int mode = vehicle->fireMode;
    // Mode 0 marks the whole current group, the selected weapon with selectImage and the others
    // with chainImage. Mode 2 marks the whole group with selectImage, and other modes mark just
    // the selected weapon.
    if (current && (mode == 0 || mode == 2 || isSelected)) m = (mode != 0 || isSelected) ? selectImage : chainImage;
    // A row that is not ready keeps the list dirty, so recycling is followed on every drawn frame
    // and the refreshing stops once all rows are ready.
    if (e.Refresh(m)) dirty = true;
  }
  // Wraps round to the top: with rows 0 and 2 ready and row 2 selected, the next is row 0. It
  // stays -1 when no row can fire.
  if (nextWeapon < 0) nextWeapon = firstReady;
}

bool CQHudWeapons::HasWeaponNode(int weapon) const {
  for (const CQHudWeaponEntry& e : entries) {
    const HudWeaponState* w = e.Weapon();
    if (!e.IsHidden() && e.justFired && w && w->index == weapon) return true;
  }
  return false;
}

void CQHudWeapons::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  dirty = true;
  Refresh();
}

void CQHudWeapons::Hide() {
  CQTwoDObject::Hide();
  dirty = false;
}

int CQHudWeapons::ShownEntries() const {
  int n = 0;
  for (const CQHudWeaponEntry& e : entries) n += e.IsHidden() ? 0 : 1;
  return n;
}

void CQHudWeapons::Update(float seconds) {
  if (IsHidden() || !vehicle) return;
  if (dirty) RefreshEntries();
  backdrop.Draw(seconds);
  for (CQHudWeaponEntry& e : entries) e.Update(seconds);
  outline.Update(seconds);
}

// ---- equipment ----

CQHudEquipmentEntry::CQHudEquipmentEntry() {
  loadLooks();
  if (CQWinFont* font = qImgWinFontFind("trov_string")) count.SetFontRecord(font);
  Hide();
}

void CQHudEquipmentEntry::Set(const HudVehicleState* s, int t) {
  if (t < 0 || !s) {
    type = -1;
    Hide();
    return;
  }
  Show(-1.0f);
  // The text is looked up only when the type changes. Hiding resets the type to -1, so a row that
  // comes back sets its text again.
  if (t != type) {
    type = t;
    SetText(qLocText(kMsgEquipmentFirst + t));
    useFont(*this, kFontGreen);
  }
  int l = kLightGreen, font = kFontGreen;
  bool counted = false;
  // Types 0 and 12 follow the vehicle's state, and the others stay green. Type 0 has a count only
  // while amsPresent is set; otherwise it turns to a red light and grey text.
  if (t == 0) {
    if (s->amsPresent) {
      l = s->amsOn ? kLightGreen : kLightYellow;
      font = s->amsOn ? kFontGreen : kFontYellow;
      count.SetTextF("%d", s->amsAmmo);
      counted = true;
    } else {
      l = kLightRed;
      font = kFontGrey;
    }
  } else if (t == 12) {
    const bool engaged = s->mascLevel != 0.0f;
    l = engaged ? kLightGreen : kLightYellow;
    font = engaged ? kFontGreen : kFontYellow;
  }
  useFont(*this, font);
  useFont(count, font);
  if (counted)
    count.Show(-1.0f);
  else
    count.Hide();
  showImage(light, gLooks.lights[l]);
}

void CQHudEquipmentEntry::Place(int px, int py, int w) {
  SetPosition(px, py);
  count.SetPosition(px + w - 15, py);
  light.SetPosition(px + w - 9, py + 1);
}

void CQHudEquipmentEntry::Update(float seconds) {
  if (IsHidden()) return;
  CQTwoDText::Update(seconds);
  count.Update(seconds);
  light.Update(seconds);
}

constexpr int CQHudEquipment::kTypes[8];

CQHudEquipment::CQHudEquipment() : CQTwoDObject(530, 30) {
  backdrop.SetColour(0, 64, 0);
  backdrop.SetAlpha(HudPanelDefaultAlpha());
  SetPosition(530, 30, 0);
}

// Writes one element per piece, in kTypes order, so two pieces of a type take two rows. The
// caller's array must hold kEntries elements, where the listing stops.
int CQHudEquipment::ListedTypes(const HudVehicleState& s, int* types) {
  int n = 0;
  for (int t : kTypes)
    for (int c = 0; c < s.equipment[t] && n < kEntries; ++c) types[n++] = t;
  return n;
}

void CQHudEquipment::ReadLayout(QRdrNode* section, const HudVehicleState* state) {
  int32_t pos[2] = {x, y};
  bool moved = false;
  readListLayout(section, "EQUIPMENT", &width, pos, &moved);
  if (moved) SetPosition(pos[0], pos[1], 0);
  for (CQHudEquipmentEntry& e : entries) e.Set(nullptr, -1);
  backdrop.SetColour(0, 64, 0);
  backdrop.SetAlpha(HudPanelDefaultAlpha());
  int types[kEntries];
  // Sixteen lines in total still fit in one column; with 17 the equipment goes beside the weapons.
  // The choice takes effect at the next SetPosition, which the weapon list makes in
  // OnWeaponChange.
  stacked = !state || state->weaponCount + ListedTypes(*state, types) < 17;
}

void CQHudEquipment::SetPosition(int px, int py, int height) {
  // Beside the weapons, the list stands 15 pixels to their left, level with their top, and the
  // height is ignored.
  const int nx = stacked ? px : px - 15 - width;
  const int ny = stacked ? py + height : py;
  x = nx;
  y = ny;
  backdrop.SetRect(QVidRect{x, y, x + width, y + 11 * shown});
  for (int i = 0; i < kEntries; ++i) entries[i].Place(x, y + 10 * i, width);
}

void CQHudEquipment::Step(const HudVehicleState* state) {
  int types[kEntries];
  shown = state ? ListedTypes(*state, types) : 0;
  for (int i = 0; i < kEntries; ++i) entries[i].Set(state, i < shown ? types[i] : -1);
  if (shown == 0)
    Hide();
  else
    Show(-1.0f);
  // Sized again here because the number of rows may have changed without a move: three rows give
  // 33 pixels.
  backdrop.SetRect(QVidRect{x, y, x + width, y + 11 * shown});
}

void CQHudEquipment::Update(float seconds) {
  if (IsHidden()) return;
  backdrop.Draw(seconds);
  for (CQHudEquipmentEntry& e : entries) e.Update(seconds);
}
