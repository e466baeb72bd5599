/*
 * Shows a Trov's damage in two forms, a silhouette of coloured zones and a row of armour bars,
 * both fed from a HudDamageState. The silhouette keeps a pointer to the state it is bound to, and
 * Refresh passes each zone level to its light, which picks an image. The bars get the state with
 * each call instead: UpdateFromZones lays them out by configured armour, then UpdateFromParts sets
 * how much is left. That order matters, since laying out marks every bar as full again. A helper
 * moves lists of 2D objects.
 */
#include "HudDamage.h"

#include <algorithm>
#include <cmath>

#include "qimg.h"
#include "qloc.h"
#include "qvid.h"

namespace {

// Seen from behind, left and right trade their image sets: light 1 uses set 2 and light 2 uses set
// 1, while head and torso centre keep their own.
constexpr int kLightFromBehind[kHudDamageZones] = {0, 2, 1, 3, 5, 4, 7, 6};
constexpr int kLightFromFront[kHudDamageZones] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int32_t kLabelMessages[4] = {3899, 3900, 3901, 3902};  // MSG_DAMAGE_H, _T, _A, _L
// Bar order: head, the six torso bars left to right, arms, legs.
constexpr int kBarSlot[CQHtal::kBars] = {6, 1, 4, 0, 3, 2, 5, 7, 8, 9, 10};
// The true entries are bars 2, 4 and 6, which show armour slots 4, 3 and 5, the rear torso
// sections, in darker colours beside their front sections.
constexpr bool kBarAlternate[CQHtal::kBars] = {false, false, true, false, true, false, true,
                                               false, false, false, false};

}  // namespace

void HudFillRect(int left, int top, int right, int bottom, uint16_t colour) {
  // Without this test an empty width would give a line whose end lies left of its start. An empty
  // height needs no test, as the loop then does not run.
  if (right <= left) return;
  for (int y = top; y < bottom; ++y) qTwoDDrawLine(left, y, right - 1, y, colour);
}

// ---- silhouette ----

CQHudDamageLight::CQHudDamageLight() : CQTwoDFlashBitmap(false) { halfPeriod = 0.35f; }

void CQHudDamageLight::Bind(const HudDamageImageSet* set) {
  set_ = set;
  // -1 matches no look, so SetLevel cannot return early and picks an image from the new set.
  look_ = -1;
  SetLevel(1.0f);
}

// Adds the zone's own offset inside the silhouette, so the set must be bound before the light is
// placed.
void CQHudDamageLight::SetPosition(int px, int py) {
  CQTwoDBitmap::SetPosition(px + (set_ ? set_->x : 0), py + (set_ ? set_->y : 0));
}

void CQHudDamageLight::SetLevel(float level) {
  // Only exactly 1 counts as undamaged: 0.85 gives look 1, 0.7 gives 2, 0.4 gives 3, and 0 or less
  // gives 4. NaN fails all the comparisons and also gives 4.
  const int look = level == 1.0f ? 0 : level > 0.7f ? 1 : level > 0.4f ? 2 : level > 0.0f ? 3 : 4;
  if (look == look_) return;
  look_ = look;
  // The set owns its images; a missing one leaves the light blank.
  image = set_ ? set_->images[look] : nullptr;
  owned = 0;
  Invalidate();
}

CQHudDamageView::CQHudDamageView(int px, int py, bool target) : CQTwoDObject(px, py) {
  HudLoadDamageImages();
  const HudDamageImages& table = HudDamageImageTable();
  const int* map = target ? kLightFromFront : kLightFromBehind;
  for (int i = 0; i < kHudDamageZones; ++i) lights[i].Bind(&table.zones[map[i]]);
  SetBackdrop(0);
  SetPosition(px, py);
  Hide();
}

void CQHudDamageView::SetBackdrop(int which) {
  backgroundIndex = std::clamp(which, 0, 2);
  backdrop.image = HudDamageImageTable().backgrounds[backgroundIndex];
  // The image belongs to the shared table, so the bitmap must not own it.
  backdrop.owned = 0;
}

// The pointer is kept, so the state has to outlive the view or be replaced by binding null, which
// also hides the view.
void CQHudDamageView::Bind(const HudDamageState* state) {
  bound = state;
  if (state) {
    Show(-1.0f);
    Refresh();
  } else {
    Hide();
  }
}

void CQHudDamageView::SetPosition(int px, int py) {
  x = px;
  y = py;
  for (CQHudDamageLight& l : lights) l.SetPosition(px, py);
  backdrop.SetPosition(px, py);
  const HudDamageImages& table = HudDamageImageTable();
  rect = QVidRect{px, py, px + table.width, py + table.height};
}

void CQHudDamageView::Refresh() {
  if (!bound) return;
  for (int i = 0; i < kHudDamageZones; ++i) lights[i].SetLevel(bound->zones[i]);
}

void CQHudDamageView::Update(float seconds) {
  if (IsHidden()) return;
  backdrop.Update(seconds);
  for (CQHudDamageLight& l : lights) l.Update(seconds);
}

// ---- bars ----

void CQHtalBar::SetBar(int px, int py, int width, int full, bool alternate) {
  barX = px;
  barY = py;
  barWidth = std::max(width, 0);
  fullHeight = std::max(full, 0);
  filled = fullHeight;
  green = alternate ? qVidPackColor(0, 170, 0) : qVidPackColor(0, 255, 0);
  red = alternate ? qVidPackColor(170, 0, 0) : qVidPackColor(255, 0, 0);
}

void CQHtalBar::SetLevel(float level) {
  // A full height of 50 at level 0.33 gives 16.5, so 16 rows stay green. Levels above 1 are held
  // at the full height, and NaN shows the bar as all lost.
  const float f = std::floor(static_cast<float>(fullHeight) * level);
  filled = std::isnan(f) ? 0 : static_cast<int32_t>(std::clamp(f, 0.0f, static_cast<float>(fullHeight)));
}

void CQHtalBar::Draw() {
  // The green part stands on the bar's top; what was lost shows below it.
  HudFillRect(barX, barY, barX + barWidth, barY + filled, green);
  HudFillRect(barX, barY + filled, barX + barWidth, barY + fullHeight, red);
}

CQHtal::CQHtal(int px, int py, int h, int w, int g) : CQTwoDObject(px, py) {
  CQWinFont* font = qImgWinFontFind("hud_htal");
  for (int i = 0; i < 4; ++i) {
    if (font) labels[i].SetFontRecord(font);
    labels[i].SetText(qLocText(kLabelMessages[i]));
  }
  top.colour = qVidPackColor(1, 162, 31);
  SetRect(px, py, h, w, g);
}

void CQHtal::SetRect(int px, int py, int h, int w, int g) {
  x = x0 = px;
  y = y0 = py;
  height = std::max(h, 0);
  barWidth = std::max(w, 1);
  gap = std::max(g, 0);
}

int CQHtal::UpdateFromZones(const HudDamageState* state) {
  if (!state) return 0;
  // largest never shrinks during the object's life, so a weaker Trov laid out later keeps the
  // scale of the strongest one seen.
  for (float v : state->armour)
    if (std::isfinite(v)) largest = std::max(largest, v);
  // With a height of 40 and a largest value of 80 the scale is 0.5, and an armour of 60 becomes a
  // bar 30 pixels high.
  scale = largest > 0.0f ? static_cast<float>(height) / largest : 0.0f;
  // Torso bars are half as wide as the others. A width of 5 gives g 2, s 2 and m 4: bars 2 pixels
  // wide, one every 4 pixels.
  const int w = barWidth, g = w / 2, s = w < 12 ? 2 : g / 2, m = g + s;
  const int labelY = y0 - labels[0].GetHeight();
  auto bar = [&](int k, int bx, int width) {
    // Negative or non-finite armour becomes a bar of no height.
    const float v = std::isfinite(state->armour[kBarSlot[k]]) ? std::max(state->armour[kBarSlot[k]], 0.0f) : 0.0f;
    bars[k].SetBar(bx, y0, width, static_cast<int>(v * scale), kBarAlternate[k]);
  };
  bar(0, x0, w);
  labels[0].SetPosition(x0, labelY);
  const int x1 = x0 + w + gap;
  bar(1, x1, g);
  bar(2, x1 + m, g);
  bar(3, x1 + 2 * m, g);
  labels[1].SetPosition(x1 + 3 * m, labelY);
  bar(4, x1 + 3 * m, g);
  bar(5, x1 + 4 * m, g);
  bar(6, x1 + 5 * m, g);
  const int x2 = x1 + 5 * m + g + gap;
  bar(7, x2, w);
  labels[2].SetPosition(x2 + g, labelY);
  bar(8, x2 + s + w, w);
  const int x3 = x2 + s + 2 * w + gap;
  bar(9, x3, w);
  labels[3].SetPosition(x3 + g, labelY);
  bar(10, x3 + s + w, w);
  // With x0 0 and both width and gap 5, the groups start at 0, 10, 37 and 54; right is then 66 and
  // the answer 67.
  right = x3 + s + 2 * w;
  top.SetEndpoints(x0, y0, right, y0);
  return right + 1;
}

void CQHtal::UpdateFromParts(const HudDamageState* state) {
  if (!state) return;
  for (int k = 0; k < kBars; ++k) bars[k].SetLevel(state->armourLeft[kBarSlot[k]]);
}

void CQHtal::Update(float) {
  if (IsHidden()) return;
  for (CQHtalBar& b : bars) b.Draw();
  top.Draw();
  for (CQTwoDText& l : labels) l.Draw();
}

void WidgetListMove(HudListMove* result, CQTwoDObject* const* first, CQTwoDObject* const* last, bool relative,
                    int a, int b) {
  // A null first ends the loop at once, and null entries in the list are skipped.
  for (CQTwoDObject* const* o = first; o && o != last; ++o) {
    if (!*o) continue;
    if (relative)
      (*o)->SetPosition((*o)->GetX() + a, (*o)->GetY() + b);
    else
      (*o)->SetPosition(a, b);
  }
  if (result) *result = HudListMove{relative, a, b};
}
