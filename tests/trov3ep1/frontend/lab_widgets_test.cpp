// The lab's page icons and vehicle-slot icons on a headless screen: the
// picture names by chassis and colour, the looks by state, the glow placed
// by its offset, the flash under the pointer and the help texts.
#include <gtest/gtest.h>

#include <string>

#include "LabWidgets.h"
#include "TrovLib.h"
#include "qimg.h"
#include "screen_support.h"

namespace {

using screentest::ScreenTest;

class LabIcons : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    writeImages({{"g_norm", imgtest::solid(20, 20, 0x07E0)},
                 {"g_sel", imgtest::solid(20, 20, 0xF800)},
                 {"g_dis", imgtest::solid(20, 20, 0x8410)},
                 {"glow", imgtest::solid(30, 30, 0xFFE0)},
                 {"icon_graveholt_green", imgtest::solid(40, 24, 0x07E0)},
                 {"icon_graveholt_grey", imgtest::solid(40, 24, 0x8410)},
                 {"icon_graveholt_red", imgtest::solid(40, 24, 0xF800)},
                 {"icon_kestrune_green", imgtest::solid(40, 24, 0x07E1)},
                 {"icon_kestrune_grey", imgtest::solid(40, 24, 0x8411)},
                 {"icon_kestrune_red", imgtest::solid(40, 24, 0xF801)},
                 {"icon_nottrov_green", imgtest::solid(40, 24, 0x0001)},
                 {"icon_nottrov_grey", imgtest::solid(40, 24, 0x0002)},
                 {"icon_nottrov_red", imgtest::solid(40, 24, 0x0003)}});
    tree.write("game/g.qrd",
               "(G (FONTS ((0 \"Sans\" 12 (255 255 255)))"
               " BUTTONS ("
               "  PAGE (POSITION (100 100) BITMAP (\"g_norm\") ACTIVATE (BITMAP (\"g_sel\"))"
               "        DISABLE (BITMAP (\"g_dis\")) GLOW_OFFSET (-5 -6)"
               "        HELP ((\"MSG_TROVLAB\" 0 30 0) (\"MSG_TROVLAB\" 0 45 0)))"
               "  SLOT (POSITION (300 200) GLOW_OFFSET (-8 -3))"
               " )))");
    ASSERT_TRUE(dialog.Load("g.qrd", "G", true));
    dialog.Activate(true);
    glow.LoadImage("glow");
    glow.Hide();
  }
  QImage* img(const char* name) {
    QImage* i = qImgAcquire(name);
    qImgRelease(i);
    return i;
  }
  CQTwoDScreenDialog dialog;
  CQTwoDBitmap glow;
};

TEST(LabIconNames, ByChassisAndColour) {
  struct Case {
    int chassis, colour;
    const char* name;
  };
  for (const Case c : {Case{0, kLabIconRed, "icon_graveholt_red"}, Case{4, kLabIconGreen, "icon_kestrune_green"},
                       Case{4, kLabIconYellow, "icon_kestrune_yellow"}, Case{0, kLabIconGrey, "icon_graveholt_grey"},
                       Case{-1, kLabIconGrey, "icon_nottrov_grey"}, Case{25, kLabIconRed, "icon_nottrov_red"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LabIconName(c.chassis, c.colour), c.name);
  }
}

TEST_F(LabIcons, IconImageIsANewUseOrNone) {
  QImage* a = LabIconImageName(0, kLabIconRed);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 40);
  EXPECT_EQ(qImgLibraryUseCount(a), 1);
  QImage* b = LabIconImageName(0, kLabIconRed);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qImgLibraryUseCount(a), 2);
  qImgRelease(b);
  qImgRelease(a);
  EXPECT_EQ(LabIconImageName(4, kLabIconYellow), nullptr);  // no yellow picture written
}

TEST_F(LabIcons, GlowButtonLooksGlowAndHelp) {
  CQGlowButton page(3);
  ASSERT_TRUE(dialog.BindButton(&page, "PAGE"));
  EXPECT_EQ(page.glowOffsetX, -5);
  EXPECT_EQ(page.glowOffsetY, -6);
  ASSERT_EQ(page.Help().size(), 2u);
  for (CQTwoDFlashText* h : page.Help()) EXPECT_TRUE(h->IsHidden());
  EXPECT_EQ(page.ShownImage(), img("g_norm"));

  page.SetGlow(true, &glow);
  EXPECT_EQ(page.ShownImage(), img("g_sel"));
  EXPECT_FALSE(glow.IsHidden());
  EXPECT_EQ(glow.GetX(), 95);
  EXPECT_EQ(glow.GetY(), 94);
  // A selected button does not flash under the pointer.
  page.OnMouseEnter();
  EXPECT_FALSE(page.Flashing());
  page.SetGlow(false, &glow);
  EXPECT_EQ(page.ShownImage(), img("g_norm"));

  page.enabled = 0;
  page.RefreshState();
  EXPECT_EQ(page.ShownImage(), img("g_dis"));
  page.OnMouseEnter();  // disabled: no flash, no help
  EXPECT_FALSE(page.Flashing());
  EXPECT_TRUE(page.Help()[0]->IsHidden());
}

TEST_F(LabIcons, GlowButtonFlashesEveryEightHundredthsUnderThePointer) {
  CQGlowButton page(3);
  ASSERT_TRUE(dialog.BindButton(&page, "PAGE"));
  page.OnMouseEnter();
  EXPECT_TRUE(page.Flashing());
  for (CQTwoDFlashText* h : page.Help()) EXPECT_FALSE(h->IsHidden());
  // Manual frame times: (seconds of the frame, look after it).
  struct Step {
    float seconds;
    const char* look;
  };
  for (const Step s : {Step{0.05f, "g_norm"}, Step{0.02f, "g_norm"}, Step{0.02f, "g_sel"}, Step{0.05f, "g_sel"},
                       Step{0.04f, "g_norm"}, Step{0.08f, "g_sel"}}) {
    page.Update(s.seconds);
    EXPECT_EQ(page.ShownImage(), img(s.look)) << s.seconds;
  }
  page.OnMouseLeave();
  EXPECT_FALSE(page.Flashing());
  EXPECT_EQ(page.ShownImage(), img("g_norm"));
  for (CQTwoDFlashText* h : page.Help()) EXPECT_TRUE(h->IsHidden());
}

TEST_F(LabIcons, SlotIconShowsChassisPicturesAndName) {
  CQLabIcon slot(8);
  ASSERT_TRUE(dialog.BindButton(&slot, "SLOT"));
  EXPECT_EQ(slot.Chassis(), kLabNoChassis);

  slot.SetChassis(0, false, &glow);
  EXPECT_EQ(slot.Chassis(), 0);
  EXPECT_EQ(slot.ShownImage(), img("icon_graveholt_green"));
  EXPECT_EQ(slot.disabledImage, img("icon_graveholt_grey"));
  EXPECT_STREQ(slot.NameText().GetText(), TrovLibGetChassisDisplayName(0));
  EXPECT_EQ(slot.NameText().GetY(), slot.GetY() + 24);  // under the picture
  EXPECT_FALSE(slot.NameText().IsHidden());
  QImage* held = qImgAcquire("icon_graveholt_red");  // keeps the picture alive to count its uses
  const int uses = qImgLibraryUseCount(held);

  // The same chassis again loads nothing; selecting shows red and the glow.
  slot.SetChassis(0, true, &glow);
  EXPECT_EQ(qImgLibraryUseCount(held), uses);
  EXPECT_EQ(slot.ShownImage(), held);
  EXPECT_EQ(glow.GetX(), 292);
  EXPECT_EQ(glow.GetY(), 197);

  // Another chassis drops the old pictures.
  slot.SetChassis(4, false, &glow);
  EXPECT_EQ(qImgLibraryUseCount(held), uses - 1);
  qImgRelease(held);
  EXPECT_EQ(slot.ShownImage(), img("icon_kestrune_green"));

  // No chassis: the empty-slot pictures and no name.
  slot.SetChassis(-1, false, &glow);
  EXPECT_EQ(slot.Chassis(), kLabNoChassis);
  EXPECT_EQ(slot.ShownImage(), img("icon_nottrov_green"));
  EXPECT_TRUE(slot.NameText().IsHidden());

  slot.SetChassis(4, false, nullptr);
  slot.ShowName(false);
  EXPECT_TRUE(slot.NameText().IsHidden());
  slot.Hide();
  slot.ShowName(true);
  EXPECT_TRUE(slot.NameText().IsHidden());  // a hidden icon keeps its name hidden
}

}  // namespace

namespace {

// The grouped list chooses its headers but lights only its weapon rows; the
// ungrouped list has no headers and lights every row.
TEST(LabGroupListRollover, OnlyWeaponRowsLightInTheGroupedList) {
  CQWeaponItem item;
  CQInventoryItem* weapon = &item;
  for (bool grouped : {true, false}) {
    CQLabGroupList list(grouped);
    const bool header[] = {true, false, false, true, true, false};
    for (bool h : header) {
      list.items.push_back({"row", 0});
      list.rowItems.push_back(h && grouped ? nullptr : weapon);
    }
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_TRUE(list.IsSelectable(i)) << grouped << " " << i;
      EXPECT_EQ(list.ShowsRollover(i), !(grouped && header[i])) << grouped << " " << i;
    }
    EXPECT_FALSE(list.ShowsRollover(list.Count()));
    list.rowItems.clear();
  }
}

}  // namespace
