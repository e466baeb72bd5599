// The damage diagram: the silhouette whose zones take the colour of their
// health, the eleven armour bars, and the small routine that moves a list
// of 2D objects.
#pragma once

#include <cstdint>

#include "HudRoot.h"
#include "qtwod.h"

// What the diagram reads of a Trov. The silhouette's eight levels, in light
// order: head, torso left, torso right, torso centre, left arm, right arm,
// left leg, right leg. The eleven armour slots: 0-5 the torso sections (0
// centre, 1 left, 2 right, 3-5 the rear of 0-2), 6 head, 7 left arm, 8 right
// arm, 9 left leg, 10 right leg; `armour` holds the configuration's values,
// `armourLeft` the 0..1 ratio each part keeps.
constexpr int kHudArmourSlots = 11;
struct HudDamageState {
  float zones[kHudDamageZones] = {1, 1, 1, 1, 1, 1, 1, 1};
  float armour[kHudArmourSlots] = {};
  float armourLeft[kHudArmourSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// A filled screen rectangle (right and bottom exclusive); nothing when empty.
void HudFillRect(int left, int top, int right, int bottom, uint16_t colour);

class CQHudDamageLight : public CQTwoDFlashBitmap {
 public:
  CQHudDamageLight();
  void Bind(const HudDamageImageSet* set);
  void SetPosition(int x, int y) override;
  void SetLevel(float level);
  // The look shown: 0 blue .. 4 black.
  int Look() const { return look_; }

 private:
  const HudDamageImageSet* set_ = nullptr;
  int look_ = 0;
};

class CQHudDamageView : public CQTwoDObject {
 public:
  // The own-vehicle variant (seen from behind) or the target variant (from the front).
  CQHudDamageView(int x, int y, bool target);
  void Bind(const HudDamageState* state);
  void SetPosition(int x, int y) override;
  void Refresh();
  void Update(float seconds) override;
  const QVidRect& GetRect() const { return rect; }
  void SetBackdrop(int which);  // 0 blue, 1 red, 2 green

  CQTwoDBitmap backdrop;
  CQHudDamageLight lights[kHudDamageZones];
  const HudDamageState* bound = nullptr;
  QVidRect rect{};
  int32_t backgroundIndex = 0;
};

class CQHtalBar : public CQTwoDObject {
 public:
  void SetBar(int x, int y, int width, int fullHeight, bool alternate);
  void SetLevel(float level);
  void Draw() override;

  int32_t barX = 0, barY = 0, barWidth = 0, fullHeight = 0;
  int32_t filled = 0;
  uint16_t green = 0, red = 0;
};

class CQHtal : public CQTwoDObject {
 public:
  CQHtal(int x, int y, int height, int barWidth, int gap);
  void SetRect(int x, int y, int height, int barWidth, int gap);
  // Lays the bars out for the Trov's armour values; the right end + 1, or 0
  // without a Trov.
  int UpdateFromZones(const HudDamageState* state);
  void UpdateFromParts(const HudDamageState* state);
  void Update(float seconds) override;
  QVidRect Rect() const { return QVidRect{x0, y0, right + 1, y0 + height}; }

  static constexpr int kBars = 11;
  CQHtalBar bars[kBars];
  int32_t x0 = 0, y0 = 0, right = 0, height = 0, barWidth = 5, gap = 5;
  float scale = 0.0f, largest = 0.0f;
  CQTwoDText labels[4];
  CQTwoDLine top{0, 0, 0, 0, 0};
};

// What WidgetListMove did last.
struct HudListMove {
  bool relative = false;
  int32_t a = 0, b = 0;
};
// Moves the objects of [first, last) by (a, b), or places each at (a, b).
void WidgetListMove(HudListMove* result, CQTwoDObject* const* first, CQTwoDObject* const* last, bool relative,
                    int a, int b);
