// Gauges, weapon list and equipment list: the throttle bar in both
// directions, coolant smoothing, the weapon list holding at most its 16
// lines, entry states, marks by fire mode, the equipment list stacking, and
// pictures of the gauges and of both lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HudPanels.h"
#include "HudReticle.h"
#include "widget_support.h"

namespace {

// Checks the gauges, weapon list and equipment list by feeding them hand-made vehicle states and
// reading their fields or the drawn pixels. The weapon() helper makes one weapon, and armed()
// spreads four over two groups. The lists take a state through ReadLayout, and RefreshEntries or
// Step picks up later changes to it. The lists keep looking at the state they were given, so it
// has to outlive them in a test.
class HudPanelsTest : public hudtest::WidgetTest {
 protected:
  HudWeaponState weapon(const char* name, int index, float recycle = 1.0f, float damage = 0.0f, int ammo = -1) {
    HudWeaponState w;
    w.name = name;
    w.index = index;
    w.recycle = recycle;
    w.damage = damage;
    w.ammo = ammo;
    // Works out readiness once, from the values passed in. The default ammo of -1 passes, 0 does
    // not, and a weapon at recycle 0.5 is not ready. A test that changes damage later has to set
    // canFire itself.
    w.canFire = recycle >= 1.0f && damage < 1.0f && ammo != 0;
    return w;
  }
  // Two groups: a laser pair and a missile rack in group 0, an autocannon in group 1.
  HudVehicleState armed() {
    HudVehicleState s;
    s.groups[0].weapons = {weapon("Emberlance", 1), weapon("Emberlance", 2, 0.5f), weapon("Stormcaller 10", 3, 1.0f, 0.0f, 24)};
    // Damage 0.6 is below 1, so this weapon can still fire; it serves as the damaged but working
    // line in the other group.
    s.groups[1].weapons = {weapon("Bastion AC", 4, 1.0f, 0.6f, 40)};
    s.weaponCount = 4;
    return s;
  }
};

TEST_F(HudPanelsTest, ThrottleBarBothWays) {
  CQHudGauges g;
  // The bar is anchored here, and only its top moves: above this line for forward throttle, below
  // it for reverse.
  const int bottom = g.speedBar.bottom;
  struct Case {
    float throttle;
    int top;
    bool red;
  };
  // Reverse draws 0.525 of the height below the bottom, in red.
  const Case cases[] = {{0.0f, bottom, false},           {1.0f, bottom - 47, false}, {2.0f, bottom - 47, false},
                        {0.5f, bottom - 24, false},      {-1.0f, bottom + 24, true}, {-3.0f, bottom + 24, true},
                        {-0.5f, bottom + 12, true},      {std::nanf(""), bottom, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throttle);
    g.SetThrottleBar(c.throttle);
    EXPECT_EQ(g.speedBar.top, c.top);
    EXPECT_EQ(g.speedBar.colour, c.red ? qVidPackColor(255, 0, 0) : qVidPackColor(195, 173, 3));
  }
  // The speed goes in as metres per second and is shown in km/h: 10 x 3.6 = 36.0.
  g.SetSpeed(10.0f);
  EXPECT_STREQ(g.speedText.GetText(), "36.0\nKPH");
}

TEST_F(HudPanelsTest, CoolantFallsByATenthOfTheRemainder) {
  CQHudGauges g;
  // The smoothed value belongs to the class and not to g, so it is set here rather than relying on
  // what an earlier gauge left.
  CQHudGauges::SmoothedCoolant() = 1.0f;
  float expected = 1.0f;
  for (int frame = 0; frame < 5; ++frame) {
    g.SetCoolant(0.0f);
    expected *= 0.9f;
    EXPECT_NEAR(CQHudGauges::SmoothedCoolant(), expected, 1e-5);
  }
  // The bar follows the smoothed value: 72 pixels high at full.
  EXPECT_EQ(g.coolantBar.bottom - g.coolantBar.top, static_cast<int>(std::ceil(72.0f * expected)));
}

// The limit counts lines over all groups, whether they come from one group of 20 or five groups of
// 6. The backdrop has 10 pixels a line plus 3: 43 for 4 lines, 163 for 16, and 0 rather than 3 for
// an empty list.
TEST_F(HudPanelsTest, WeaponListHoldsAtMostSixteenLines) {
  struct Case {
    int perGroup[kHudWeaponGroups];
    int lines;
  };
  const Case cases[] = {{{3, 1, 0, 0, 0}, 4}, {{4, 4, 4, 4, 0}, 16}, {{6, 6, 6, 6, 6}, 16}, {{20, 0, 0, 0, 0}, 16},
                        {{0, 0, 0, 0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    HudVehicleState s;
    // Multiplying the group by 100 keeps the weapon indices apart, as no group here has more than
    // 20 weapons.
    for (int g = 0; g < kHudWeaponGroups; ++g)
      for (int i = 0; i < c.perGroup[g]; ++i) s.groups[g].weapons.push_back(weapon("Emberlance", g * 100 + i));
    CQHudWeapons list;
    list.ReadLayout(nullptr, &s);
    EXPECT_EQ(list.ShownEntries(), c.lines);
    EXPECT_EQ(list.backdrop.GetRect().bottom - list.backdrop.GetRect().top, c.lines ? 10 * c.lines + 3 : 0);
  }
}

// Follows the same entries through three states: as first read, with one weapon destroyed, and
// just after a shot. The steps build on each other, so their order matters.
TEST_F(HudPanelsTest, EntryStatesAndRecycleFill) {
  HudVehicleState s = armed();
  CQHudWeapons list;
  list.ReadLayout(nullptr, &s);
  struct Case {
    int entry;
    float value;
    int light;  // 0 green, 1 yellow, 2 red
    bool selected, destroyed;
  };
  const HudListLooks& looks = HudListLookTable();
  // Entry 1 is at recycle 0.5, which shows as 0.5 x 0.87 = 0.435. Entry 3 has a full bar but a
  // yellow light, since its damage of 0.6 is above half.
  const Case cases[] = {{0, 1.0f, 0, true, false},         // ready, in the current group
                        {1, 0.5f * 0.87f, 1, true, false},  // recycling never shows more than 87 %
                        {2, 1.0f, 0, true, false},
                        {3, 1.0f, 1, false, false}};        // damaged above half, other group
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const CQHudWeaponEntry& e = list.entries[c.entry];
    EXPECT_NEAR(e.value, c.value, 1e-5);
    EXPECT_EQ(e.light.image, looks.lights[c.light]);
    EXPECT_EQ(e.selected, c.selected);
    EXPECT_EQ(e.destroyed, c.destroyed);
  }
  // The list stays dirty while a weapon recycles; the next weapon is the first ready after the selected one.
  EXPECT_TRUE(list.dirty);
  // This is a position in the list, not a weapon index: entry 1 is still recycling, so entry 2 is
  // next, and that entry holds the weapon with index 3.
  EXPECT_EQ(list.nextWeapon, 2);
  // A destroyed weapon: grey, red light, never ready.
  s.groups[0].weapons[2].damage = 1.0f;
  // Set by hand because the helper worked it out before the damage changed.
  s.groups[0].weapons[2].canFire = false;
  list.RefreshEntries();
  EXPECT_TRUE(list.entries[2].destroyed);
  EXPECT_FALSE(list.entries[2].selected);
  EXPECT_EQ(list.entries[2].light.image, looks.lights[2]);
  // The recycle value is still 1.0, but a weapon that can't fire stops at 0.87 of the bar, so it
  // never looks ready.
  EXPECT_NEAR(list.entries[2].value, 0.87f, 1e-5);
  // A shot: the bar was full and is not any more.
  s.groups[0].weapons[0].recycle = 0.1f;
  list.RefreshEntries();
  // Needs the earlier refreshes: entry 0 stood at 1.0 there, and the drop to a partly filled bar
  // is what marks the shot.
  EXPECT_TRUE(list.entries[0].justFired);
  EXPECT_TRUE(list.HasWeaponNode(1));
  EXPECT_FALSE(list.HasWeaponNode(4));
}

// Mode 0 puts the select mark on the first line and the chain mark on the rest of the group, mode
// 1 marks the first line alone, and mode 2 puts the select mark on all three. The line of the
// other group stays unmarked in each mode.
TEST_F(HudPanelsTest, MarksByFireMode) {
  struct Case {
    int fireMode;
    // Marks of the current group's three lines: 0 none, 1 select, 2 chain.
    int marks[3];
  };
  const Case cases[] = {{0, {1, 2, 2}}, {1, {1, 0, 0}}, {2, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fireMode);
    HudVehicleState s = armed();
    s.fireMode = c.fireMode;
    CQHudWeapons list;
    list.ReadLayout(nullptr, &s);
    for (int i = 0; i < 3; ++i) {
      QImage* want = c.marks[i] == 1 ? list.selectImage : c.marks[i] == 2 ? list.chainImage : nullptr;
      EXPECT_EQ(list.entries[i].mark.image, want) << i;
    }
    EXPECT_EQ(list.entries[3].mark.image, nullptr);
  }
}

TEST_F(HudPanelsTest, EquipmentStacksUnderTheWeaponsUpTo16Lines) {
  struct Case {
    int weapons;
    int items;
    bool stacked;
  };
  // 12 weapons and 5 items make 17: the equipment goes to the left of the weapons.
  const Case cases[] = {{12, 5, false}, {12, 4, true}, {0, 16, true}, {4, 13, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weapons << " + " << c.items);
    HudVehicleState s;
    // Spreads the weapons over the groups, 12 becoming 3, 3, 2, 2 and 2; the decision to stack
    // depends on the total.
    for (int i = 0; i < c.weapons; ++i) s.groups[i % kHudWeaponGroups].weapons.push_back(weapon("Emberlance", i));
    s.weaponCount = c.weapons;
    s.equipment[8] = c.items;  // ECM
    CQHudEquipment equipment;
    CQHudWeapons list;
    // The two lists are linked before either reads the state. The equipment is read first, then
    // the weapons, and Step comes last, once the weapon list has the position and backdrop that
    // the checks compare against.
    list.equipment = &equipment;
    equipment.ReadLayout(nullptr, &s);
    list.ReadLayout(nullptr, &s);
    equipment.Step(&s);
    EXPECT_EQ(equipment.stacked, c.stacked);
    if (c.stacked) {
      EXPECT_EQ(equipment.x, list.x);
      EXPECT_EQ(equipment.y, list.backdrop.GetRect().bottom + 6);
    } else {
      EXPECT_EQ(equipment.x, list.x - 15 - equipment.width);
      EXPECT_EQ(equipment.y, list.y);
    }
    EXPECT_EQ(equipment.shown, std::min(c.items, 16));
  }
}

// Lines follow a fixed display order, not the slot number: 12 comes before 8 and 8 before 4. A
// count of 2 gives two lines of the same type, so four types make five entries.
TEST_F(HudPanelsTest, EquipmentOrderAndLooks) {
  HudVehicleState s;
  s.equipment[4] = 1;   // BAP
  s.equipment[0] = 1;   // AMS
  s.equipment[12] = 1;  // MASC
  s.equipment[8] = 2;   // ECM
  int types[16];
  ASSERT_EQ(CQHudEquipment::ListedTypes(s, types), 5);
  const int order[] = {0, 12, 8, 8, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(types[i], order[i]);
  CQHudEquipment equipment;
  const HudListLooks& looks = HudListLookTable();
  struct Case {
    bool amsPresent, amsOn;
    float masc;
    int amsLight, mascLight;
  };
  // AMS is green when on, yellow when present but off, and red when absent. MASC is green with a
  // level above 0 and yellow at 0.
  const Case cases[] = {{true, true, 0.0f, 0, 1}, {true, false, 0.5f, 1, 0}, {false, false, 0.0f, 2, 1}};
  for (const Case& c : cases) {
    s.amsPresent = c.amsPresent;
    s.amsOn = c.amsOn;
    s.amsAmmo = 120;
    s.mascLevel = c.masc;
    // No ReadLayout comes before this, so Step alone has to fill the entries from the state.
    equipment.Step(&s);
    EXPECT_EQ(equipment.entries[0].light.image, looks.lights[c.amsLight]);
    EXPECT_EQ(equipment.entries[0].count.IsHidden(), !c.amsPresent);
    EXPECT_EQ(equipment.entries[1].light.image, looks.lights[c.mascLight]);
    EXPECT_EQ(equipment.entries[2].light.image, looks.lights[0]);
  }
  EXPECT_STREQ(equipment.entries[0].GetText(), "AMS");
  // The last case has no AMS and hides the count, but its text is still set.
  EXPECT_STREQ(equipment.entries[0].count.GetText(), "120");
  EXPECT_STREQ(equipment.entries[2].GetText(), "ECM");
}

TEST_F(HudPanelsTest, GaugesPicture) {
  CQHudGauges g;
  // Only the 200 x 150 pixels at the top left are compared, so the parts are moved in there from
  // their normal places.
  g.speedFrame.SetPosition(100, 10);
  g.coolantFrame.SetPosition(10, 60);
  g.fuelFrame.SetPosition(150, 60);
  g.heatBar.SetPosition(50, 20);
  g.heatMeter.SetPosition(48, 20);
  g.heatArrow.SetPosition(38, 20);
  g.heatLabel.SetPosition(40, 130);
  g.Place();
  // Starts at the value that SetCoolant is given below, so there is no remainder to smooth and the
  // bar stands at exactly 0.6.
  CQHudGauges::SmoothedCoolant() = 0.6f;
  g.SetSpeed(12.5f);
  g.SetThrottleBar(-0.8f);
  g.SetFuel(true, 0.4f);
  g.SetHeat(0.7f, 0.1f);
  g.SetCoolant(0.6f);
  frame([&] { g.Update(0.0f); });
  EXPECT_EQ(golden("gauges", 200, 150), 0);
}

TEST_F(HudPanelsTest, WeaponAndEquipmentListsPicture) {
  HudVehicleState s = armed();
  s.fireMode = 0;
  s.equipment[0] = 1;
  s.equipment[8] = 1;
  s.equipment[14] = 1;
  s.amsPresent = true;
  s.amsAmmo = 96;
  s.weaponCount = 4;
  // With damage at 1.0 and no ammo, this adds a destroyed line to the picture. Five weapons and
  // three items make 8 lines, well within 16, so the equipment is drawn under the weapons.
  s.groups[1].weapons.push_back(weapon("Ruinhammer", 5, 0.2f, 1.0f, 0));
  CQHudEquipment equipment;
  CQHudWeapons list;
  list.equipment = &equipment;
  list.SetPosition(20, 10);
  equipment.ReadLayout(nullptr, &s);
  list.ReadLayout(nullptr, &s);
  equipment.Step(&s);
  frame([&] {
    list.Update(0.0f);
    equipment.Update(0.0f);
  });
  EXPECT_EQ(golden("weapon_lists", 140, 110), 0);
}

}  // namespace
