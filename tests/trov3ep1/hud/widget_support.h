// The pictures the HUD's displays, lists and reticle load, drawn plainly so
// that goldens show which one was used, and a fixture that adds them.
#pragma once

#include <string>
#include <vector>

#include "HudState.h"
#include "hud_support.h"

namespace hudtest {

// Builds each picture in memory as flat colour or a simple pattern, so tests need no image files
// and a pixel in a golden traces back to one name. Colours are 16-bit 5-6-5 values: 0xF800 is red,
// 0x07E0 green, 0x001F blue.
inline std::vector<imgtest::Item> widgetImages() {
  std::vector<imgtest::Item> items;
  struct Zone {
    const char* word;
    int w, h;
  };
  const Zone zones[] = {{"head", 15, 12}, {"ltorso", 12, 30}, {"rtorso", 12, 30}, {"ctorso", 15, 25},
                        {"larm", 12, 32}, {"rarm", 12, 32},   {"lleg", 14, 26},   {"rleg", 14, 26}};
  const std::pair<const char*, uint16_t> looks[] = {
      {"_blue", 0x001F}, {"_grn", 0x07E0}, {"_yel", 0xFFE0}, {"_red", 0xF800}, {"_blk", 0x2104}};
  // Eight zones times five looks give 40 pictures, named like "dmg_head_blue". The looks of a zone
  // share its size, so only the colour tells them apart.
  for (const Zone& z : zones)
    for (const auto& l : looks) items.push_back({std::string("dmg_") + z.word + l.first, imgtest::solid(z.w, z.h, l.second)});
  // Darker shades than the zone pictures, so zones stand out when drawn on top.
  items.push_back({"dmg_bg_blue", imgtest::solid(75, 70, 0x0008)});
  items.push_back({"dmg_bg_red", imgtest::solid(75, 70, 0x4000)});
  items.push_back({"dmg_bg_grn", imgtest::solid(75, 70, 0x0200)});
  const std::pair<const char*, uint16_t> kinds[] = {{"en", 0xF800}, {"ally", 0x001F}, {"othere", 0x07E0}};
  const char* sides[] = {"left", "right", "up", "down"};
  for (const auto& k : kinds)
    for (int s = 0; s < 4; ++s)
      items.push_back({std::string("hud_") + k.first + "arrow_" + sides[s],
                       imgtest::image16(s < 2 ? 8 : 12, s < 2 ? 12 : 8, [&, s](int x, int y) {
                         // Every third diagonal is white, shifted by s. Left and right share a
                         // size, as do up and down, so the shift separates them: pixel (0, 0) is
                         // white for left and coloured for right.
                         return static_cast<uint16_t>((x + y + s) % 3 ? k.second : kWhite);
                       })});
  items.push_back({"ret_on", imgtest::solid(9, 9, 0xF800)});
  items.push_back({"ret_off", imgtest::solid(9, 9, 0x07E0)});
  items.push_back({"ret_over", imgtest::solid(9, 9, 0xFFE0)});
  items.push_back({"ret_cant", imgtest::solid(9, 9, kGrey)});
  items.push_back({"ret_cmd", imgtest::solid(9, 9, kCyan)});
  // Same colours as the ret_ pictures for off, on, over and cant; the size, 5 against 9 pixels,
  // tells the two sets apart.
  items.push_back({"hud_zoomoff", imgtest::solid(5, 5, 0x07E0)});
  items.push_back({"hud_zoomon", imgtest::solid(5, 5, 0xF800)});
  items.push_back({"hud_zoomover", imgtest::solid(5, 5, 0xFFE0)});
  items.push_back({"hud_zoomcant", imgtest::solid(5, 5, kGrey)});
  // Frames keyed on black, so the bars inside them show.
  auto frame = [](int w, int h) {
    QImage* im = imgtest::image16(w, h, [w, h](int x, int y) {
      return static_cast<uint16_t>(x == 0 || y == 0 || x == w - 1 || y == h - 1 ? 0x0400 : 0);
    });
    // Added to the flags already set, so those stay.
    qImgSetFlags(im, im->flags | kQImgFlagAlpha);
    return im;
  };
  items.push_back({"hud_speed_frame", frame(26, 58)});
  items.push_back({"hud_coolant_frame", frame(22, 80)});
  items.push_back({"hud_fuel_frame", frame(28, 60)});
  // Red above row 50 and green below, so a golden shows which part of the bar was drawn.
  items.push_back({"hud_heat_bar", imgtest::image16(8, 100, [](int, int y) {
                     return static_cast<uint16_t>(y < 50 ? 0xF800 : 0x07E0);
                   })});
  items.push_back({"hud_heat_meter", frame(12, 100)});
  items.push_back({"lab_toggler_green", imgtest::solid(8, 8, kCyan)});
  items.push_back({"hud_weapon_select", imgtest::solid(6, 5, kOrange)});
  items.push_back({"hud_weapon_chain", imgtest::solid(6, 5, kBlue)});
  return items;
}

class WidgetTest : public HudTest {
 protected:
  std::vector<imgtest::Item> moreImages() override { return widgetImages(); }
  void SetUp() override {
    HudTest::SetUp();
    // Keeps modes remembered in one test from reaching the next.
    HudResetRememberedModes();
  }
  // A frame: the drawing between begin and end.
  template <typename F>
  void frame(F draw) {
    qTwoDBeginDraw();
    // A failed ASSERT inside a lambda leaves only the lambda, so the drawing is still ended.
    draw();
    qTwoDEndDraw();
  }
};

// A Trov's damage: its zones at the levels, armour values as a medium Trov.
inline HudDamageState damageAt(std::initializer_list<float> zones) {
  HudDamageState d;
  int i = 0;
  // Levels fill the zones in order, and zones not given keep their defaults. The list must not be
  // longer than the zones array.
  for (float z : zones) d.zones[i++] = z;
  // If kHudArmourSlots grows, the slots without a value here become 0.
  const float armour[kHudArmourSlots] = {40, 30, 30, 16, 12, 12, 12, 24, 24, 30, 30};
  for (int k = 0; k < kHudArmourSlots; ++k) d.armour[k] = armour[k];
  return d;
}

}  // namespace hudtest
