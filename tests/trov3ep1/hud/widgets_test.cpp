// The widgets as part of the HUD: their places from the layout file (bad
// values keep the built-in ones), the damage display commands reaching the
// MFD and the target display, and a frame drawing them all.
#include <gtest/gtest.h>

#include "HudWidgets.h"
#include "widget_support.h"
#include "../vehicles/objects_support.h"

namespace {

const char* kLayout =
    "(V640x480 (GAUGES (speed_frame (500 200) heat_text (40 260) coolant_frame (99999 5))\n"
    "           WEAPONS (width 130 position (400 40))\n"
    "           EQUIPMENT (width 0 position (300 50))))\n";

class HudWidgetsTest : public hudtest::WidgetTest {};

// The HUD binds to a Trov it only hands back to the Trov's own functions.
CQTrov* fixtureTrov() {
  // A vehicle posing as a Trov: the Trov's functions answer it as no Trov.
  static objtest::Vehicle* posing = new objtest::Vehicle(0, true);
  return posing->AsTrov();
}

TEST_F(HudWidgetsTest, PlacesFromTheLayoutFile) {
  tree.write("game/hud.qrd", kLayout);
  CQHud hud(nullptr);
  HudWidgetSet* w = HudWidgetsOf(&hud);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gauges.speedFrame.x, 500);
  EXPECT_EQ(w->gauges.speedText.x, 527);
  EXPECT_EQ(w->gauges.speedText.y, 248);
  EXPECT_EQ(w->gauges.heatLabel.x, 40);
  // A place far off any screen keeps the built-in one.
  EXPECT_EQ(w->gauges.coolantFrame.x, 8);
  EXPECT_EQ(w->gauges.coolantLabel.x, 30);
  // Without a vehicle the weapon list keeps its place and binds nothing.
  EXPECT_EQ(w->weapons.vehicle, nullptr);
  // A width below one pixel keeps the default.
  EXPECT_EQ(w->equipment.width, 110);
}

TEST_F(HudWidgetsTest, DamageCommandsAndAFullFrame) {
  CQHud hud(fixtureTrov());
  HudWidgetSet* w = HudWidgetsOf(&hud);
  w->stateFromTest = true;
  HudVehicleState& s = w->state;
  s.allyMask = 1;
  s.enemyMask = 2;
  HudWeaponState laser;
  laser.name = "Emberlance";
  s.groups[0].weapons = {laser, laser};
  s.weaponCount = 2;
  s.equipment[8] = 1;
  s.target.present = true;
  s.target.trov = true;
  s.target.teamMask = 2;
  s.target.distance = 250.0f;
  s.target.main = HudProjection{0, 320.0f, 200.0f, 180.0f};
  hud.ReadLayout(fixtureTrov());
  EXPECT_EQ(w->mfd.GetMode(), 3);
  hud.ToggleDamageDisplay();
  EXPECT_EQ(w->mfd.GetMode(), 1);
  hud.ToggleEnemyDamageDisplay();
  EXPECT_EQ(w->target.GetMode(), 1);
  EXPECT_EQ(w->weapons.ShownEntries(), 2);
  frame([&] {
    hud.Update(0.05f);
    hud.Draw(0.05f);
  });
  EXPECT_FALSE(w->target.IsHidden());
  EXPECT_FALSE(w->target.bracket[0].IsHidden());
  EXPECT_EQ(w->equipment.shown, 1);
  // The target lost: the display hides at the next update.
  s.target = HudTargetState{};
  frame([&] { hud.Update(0.05f); });
  EXPECT_TRUE(w->target.IsHidden());
  // A new target while the HUD is hidden still reaches the target display.
  hud.Hide();
  s.target.present = true;
  s.target.serial = 7;
  s.target.main = HudProjection{2, 900.0f, 200.0f, 180.0f};
  frame([&] { hud.Update(0.05f); });
  EXPECT_FALSE(w->target.IsHidden());
  EXPECT_EQ(w->target.mark.arrow, 1);
}

}  // namespace
