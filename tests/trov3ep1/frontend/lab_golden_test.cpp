// Whole-screen pictures of the lab on the software renderer: the chassis
// page, the loadout page with the item lists and in armour mode, the weapon
// grouping page, and the file chooser over the lab.
#include <gtest/gtest.h>

#include <string>

#include "lab_support.h"
#include "shipped_support.h"

namespace {

using namespace labtest;

class LabPictures : public Lab {
 protected:
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) LabStateObject()->Update();
  }
  // A lab with a weapon in group 1 through its four pages, each pictured as
  // prefix + the page's name; pickList also chooses the loadout page's list.
  void pages(const std::string& prefix, bool pickList) {
    inventory.AddWeapon(17, 2);
    start({kSphere, kLight});
    CQTrovConfig* K = LabCurrentConfig();
    ASSERT_NE(K, nullptr);
    K->AddWeapon(17, 2)->SetPosition(1);
    K->Item(K->Count() - 1)->assignment = 1;
    dialog().Refresh();
    frames();
    expectGolden(prefix + "lab_chassis");
    dialog().OnCommand(3, 1, 0);
    if (pickList) dialog().OnCommand(18, 1, 2);
    frames();
    expectGolden(prefix + "lab_loadout");
    dialog().OnCommand(26, 1, 0);
    frames();
    expectGolden(prefix + "lab_armour");
    dialog().OnCommand(4, 1, 0);
    frames();
    expectGolden(prefix + "lab_grouping");
  }
};

TEST_F(LabPictures, Pages) { pages("", true); }

TEST_F(LabPictures, Chooser) {
  start({kSphere});
  tree.write("game/configs/Harbour.t3c", "x");
  tree.write("game/configs/Quillback.t3c", "x");
  frames();
  int seen = 0;
  chooserScript().push_back([&](CQLoadSaveDialog*) { ++seen; });
  chooserScript().push_back([&](CQLoadSaveDialog* d) {
    ++seen;
    expectGolden("lab_chooser");
    d->Cancel();
  });
  char name[32] = "";
  EXPECT_FALSE(LoadSaveDialogOpen("configs", "*.t3c", name, sizeof name));
  EXPECT_EQ(seen, 2);
}

// The shipped lab: the chassis page with its lance-slot icons, the loadout
// page with its item lists and in armour mode, and the weapon grouping page.
TEST_F(LabPictures, PagesWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  pages("shipped_", false);
}

}  // namespace
