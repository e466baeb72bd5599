// Whole-screen pictures of the lab on the software renderer and again on the
// reference 3D device: the chassis page, the loadout page with the item
// lists and in armour mode, the weapon grouping page, and the file chooser
// over the lab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab_support.h"
#include "golden.h"
#include "qrndr.h"
#include "qvid.h"
#include "shipped_support.h"

namespace {

using namespace labtest;

class LabPictures : public Lab {
 protected:
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) LabStateObject()->Update();
  }
  // The picture of the page against golden/<name>.trg.
  virtual void picture(const std::string& name) { expectGolden(name); }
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
    picture(prefix + "lab_chassis");
    dialog().OnCommand(3, 1, 0);
    if (pickList) dialog().OnCommand(18, 1, 2);
    frames();
    picture(prefix + "lab_loadout");
    dialog().OnCommand(26, 1, 0);
    frames();
    picture(prefix + "lab_armour");
    dialog().OnCommand(4, 1, 0);
    frames();
    picture(prefix + "lab_grouping");
  }
  // The file chooser over the lab, pictured as prefix + "lab_chooser".
  void chooser(const std::string& prefix) {
    start({kSphere});
    tree.write("game/configs/Harbour.t3c", "x");
    tree.write("game/configs/Quillback.t3c", "x");
    frames();
    int seen = 0;
    chooserScript().push_back([&](CQLoadSaveDialog*) { ++seen; });
    chooserScript().push_back([&](CQLoadSaveDialog* d) {
      ++seen;
      picture(prefix + "lab_chooser");
      d->Cancel();
    });
    char name[32] = "";
    EXPECT_FALSE(LoadSaveDialogOpen("configs", "*.t3c", name, sizeof name));
    EXPECT_EQ(seen, 2);
  }
};

TEST_F(LabPictures, Pages) { pages("", true); }

TEST_F(LabPictures, Chooser) { chooser(""); }

// The shipped lab: the chassis page with its lance-slot icons, the loadout
// page with its item lists and in armour mode, and the weapon grouping page.
TEST_F(LabPictures, PagesWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  pages("shipped_", false);
}

// The same lab with the video opened on the reference 3D device, as an
// install for the 3D device runs it: the 2D layer goes through the device as
// textured tiles and the chassis turns in the device's own 3D view.
class LabPicturesOnDevice : public LabPictures {
 protected:
  void SetUp() override {
    LabPictures::SetUp();
    if (HasFatalFailure()) return;
    qVidClose();
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(open(5, 1), 0);
    ASSERT_NE(qVidGetDevice3D(), nullptr);
    qRndrSetClipRect(qVidGetScreenRect());
  }
  // What the screen shows, at half size.
  void picture(const std::string& name) override {
    constexpr int kW = 320, kH = 240;
    int w = 0, h = 0;
    const std::vector<uint16_t> shown = qvidtest::screen(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    std::vector<uint16_t> pixels(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y * kW + x] = shown[static_cast<size_t>(2 * y * w + 2 * x)];
    EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/frontend/golden/" + name + ".trg",
                                      pixels, kW, kH),
              0);
  }
};

TEST_F(LabPicturesOnDevice, Pages) { pages("device_", true); }

TEST_F(LabPicturesOnDevice, Chooser) { chooser("device_"); }

}  // namespace
