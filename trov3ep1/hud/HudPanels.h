// The gauges (speed and throttle, coolant, jump-jet fuel, heat with its
// trend arrow), the weapon list and the equipment list of the HUD.
#pragma once

#include <cstdint>

#include "HudPanel.h"
#include "HudState.h"
#include "qtwod.h"

struct QRdrNode;
class CQHudReticle;

// A filled bar: [left, right) x [top, bottom).
struct HudFillBar {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t colour = 0;
  bool shown = true;
  void Draw() const;
};

class CQHudGauges : public CQTwoDObject {
 public:
  CQHudGauges();
  ~CQHudGauges() override;
  // The "GAUGES" keys of a layout section (null keeps the defaults).
  void ReadLayout(QRdrNode* section);
  void Place();
  void SetSpeed(float metresPerSecond);
  void SetThrottleBar(float throttle);
  void SetFuel(bool jumpJets, float fuel);
  void SetHeat(float level, float trend);
  void SetCoolant(float coolant);
  void Update(float seconds) override;  // the draw
  static float& SmoothedCoolant();

  CQTwoDText coolantLabel, heatLabel, speedText;
  HudFillBar speedBar, fuelBar, coolantBar;
  CQTwoDBitmap speedFrame, coolantFrame, fuelFrame, heatBar, heatMeter, heatArrow;
  QVidRect heatSource{};
  int32_t heatBottom = 0, arrowBase = 0;
  float speed = 0.0f;
  bool heatTextMoved = false;
  static constexpr int kSpeedBarHeight = 47;
};

class CQHudWeaponEntry : public CQTwoDObject {
 public:
  CQHudWeaponEntry();
  ~CQHudWeaponEntry() override;
  // Group and position of the weapon in the state's groups; group -1 empties.
  void SetWeapon(const HudVehicleState* state, int group, int index, QImage* mark);
  void SetPosition(int x, int y) override { Place(x, y, width); }
  void Place(int x, int y, int width);
  // Returns true while the weapon is not ready.
  bool Refresh(QImage* mark);
  void Update(float seconds) override;  // the draw
  const HudWeaponState* Weapon() const;

  CQTwoDText back, fill, ammoText;
  CQTwoDBitmap light, mark;
  int32_t shownAmmo = -1;
  int32_t state = -1;  // 0 selected, 1 destroyed, 2 other
  bool selected = false, destroyed = false, justFired = false, full = false;
  float value = 0.0f;
  const HudVehicleState* vehicle = nullptr;
  int32_t group = -1, index = -1;
  int32_t width = 110;
};

class CQHudEquipment;

class CQHudWeapons : public CQTwoDObject {
 public:
  CQHudWeapons();
  ~CQHudWeapons() override;
  void ReadLayout(QRdrNode* section, const HudVehicleState* state);
  void SetPosition(int x, int y) override;
  void OnWeaponChange();
  void Refresh();
  void RefreshEntries();
  void SetDirty() { dirty = true; }
  bool HasWeaponNode(int weapon) const;
  void Show(float seconds) override;
  void Hide() override;
  void Update(float seconds) override;  // the draw
  int ShownEntries() const;

  static constexpr int kEntries = 16;
  const HudVehicleState* vehicle = nullptr;
  CQTwoDPolyline outline;
  CQHudWeaponEntry entries[kEntries];
  CQHudPanel backdrop;
  bool dirty = false;
  int32_t nextWeapon = -1;  // entry index
  int32_t width = 110;
  QImage* selectImage = nullptr;
  QImage* chainImage = nullptr;
  CQHudEquipment* equipment = nullptr;
  CQHudReticle* reticle = nullptr;
};

class CQHudEquipmentEntry : public CQTwoDText {
 public:
  CQHudEquipmentEntry();
  void Set(const HudVehicleState* state, int type);
  void Place(int x, int y, int width);
  void Update(float seconds) override;

  CQTwoDText count;
  CQTwoDBitmap light;
  int32_t type = -1;
};

class CQHudEquipment : public CQTwoDObject {
 public:
  CQHudEquipment();
  void ReadLayout(QRdrNode* section, const HudVehicleState* state);
  void SetPosition(int x, int y) override { SetPosition(x, y, 0); }
  void SetPosition(int x, int y, int height);
  void Step(const HudVehicleState* state);
  void Update(float seconds) override;  // the draw
  // The listed items of the vehicle: types in list order, repeated by count, at most 16.
  static int ListedTypes(const HudVehicleState& state, int* types);

  static constexpr int kEntries = 16;
  static constexpr int kTypes[8] = {0, 12, 3, 8, 14, 6, 7, 4};
  CQHudEquipmentEntry entries[kEntries];
  CQHudPanel backdrop;
  bool stacked = true;
  int32_t width = 110;
  int32_t shown = 0;
};

// The images and fonts the lists share; released with the last HUD.
struct HudListLooks {
  QImage* lights[3] = {};  // green, yellow, red
  CQWinFont* fonts[4] = {};  // red, green, yellow, grey
};
HudListLooks& HudListLookTable();
void HudFreeListLooks();
