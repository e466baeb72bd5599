// What the lab's tests share: a pilot with a small game record, a small
// inventory, three chassis definitions with stock configurations, the
// fixture lab dialog and chooser, and a scripted chooser.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameState.h"
#include "GameType.h"
#include "LabRules.h"
#include "LabState.h"
#include "LoadSaveDialog.h"
#include "Pilot.h"
#include "TrovDefinition.h"
#include "qloc.h"
#include "screen_support.h"

namespace labtest {

// These ids index the global chassis table, and SetUp and TearDown each loop over all three, so a
// new chassis must join both loops. Two share 50 tons so that a tonnage sort has a tie to settle
// by id: 9, then 4, then 7.
inline constexpr int kSphere = 7;  // lanterjack, 50 tons
inline constexpr int kClan = 4;    // kestrune, 50 tons
inline constexpr int kLight = 9;   // shrikeveil, 40 tons

// A game record with a chosen number of slots and type.
class TestRecord : public CQGameType {
 public:
  TestRecord(CQPilot* pilot, std::vector<int> chassis, int type) : CQGameType(pilot), type(type) {
    // One slot per element, so the vector's length sets the slot count and ids may repeat: {7, 7}
    // gives two slots of chassis 7.
    for (int c : chassis) slots.push_back(std::make_unique<CQTrovSlot>(c, nullptr, 0));
  }
  CQTrovSlot* GetTrovSlot(int i) override {
    // An index outside the slots yields null; otherwise the record keeps ownership and the pointer
    // dies with it.
    return i >= 0 && i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)].get() : nullptr;
  }
  int GetSlotCount() override { return static_cast<int>(slots.size()); }
  int GetType() override { return type; }
  std::vector<std::unique_ptr<CQTrovSlot>> slots;
  int type;
};

inline std::string fixtureText(const std::string& name) {
  return trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/lab/" + name);
}

inline std::deque<std::function<void(CQLoadSaveDialog*)>>& chooserScript() {
  // One queue serves the whole program and outlives each test, which is why SetUp empties it.
  static std::deque<std::function<void(CQLoadSaveDialog*)>> steps;
  return steps;
}
inline void runChooser(CQLoadSaveDialog* d) {
  // With no step left nothing would close the chooser, so the test is failed and the dialog
  // cancelled instead of looping on.
  if (chooserScript().empty()) {
    ADD_FAILURE() << "the chooser outlived its script";
    d->Cancel();
    return;
  }
  // The step is copied out first because pop_front destroys the queued one; each hook call uses up
  // one step.
  auto step = chooserScript().front();
  chooserScript().pop_front();
  step(d);
}

class Lab : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    qLocLoadLibrary("trov3Msg.dll");
    std::vector<imgtest::Item> images = {
        {"lab_back", imgtest::solid(640, 480, 0x0841)}, {"lab_panel1", imgtest::solid(190, 380, 0x2104)},
        {"lab_panel2", imgtest::solid(190, 380, 0x3186)}, {"lab_glow", imgtest::solid(30, 30, 0xFFE0)},
        {"lab_icon", imgtest::solid(24, 16, 0x07E0)},     {"lab_icon_sel", imgtest::solid(24, 16, 0xF800)},
        {"lab_icon_off", imgtest::solid(24, 16, 0x8410)}, {"lab_check", imgtest::solid(10, 10, 0xFFFF)},
        {"lab_btn", imgtest::solid(30, 12, 0x001F)},      {"lab_tog", imgtest::solid(8, 8, 0xFFFF)}};
    for (const char* c : {"lanterjack", "kestrune", "shrikeveil", "nottrov"})
      for (const char* shade : {"green", "grey", "red"})
        images.push_back({std::string("icon_") + c + "_" + shade, imgtest::solid(40, 24, 0x07E0)});
    writeImages(images);
    tree.write("game/dlgTrovLabII.qrd", fixtureText("dlgTrovLabII.qrd"));
    tree.write("game/dlgLoadSave.qrd", fixtureText("dlgLoadSave.qrd"));
    std::filesystem::create_directories(tree.game() / "configs");
    for (int chassis : {kSphere, kClan, kLight}) install(chassis);
    pilot = std::make_unique<CQPilot>("Tessa Vanlow");
    pilot->dirty = 0;
    // kClan is installed but not stocked, so a test can still put it in a slot, and one that wants
    // it in the inventory adds it.
    inventory.AddChassis(kSphere);
    inventory.AddChassis(kLight);
    inventory.AddEquipment(1, 3, 40);
    inventory.AddEquipment(8, 2, 2);
    inventory.AddEquipment(11, 2, 6);
    chooserScript().clear();
    LoadSaveDialogSetFrameHook(&runChooser);
  }
  void TearDown() override {
    // The state leaves first, while the record, pilot and inventory it was given still exist.
    if (entered) LabStateObject()->Exit();
    LoadSaveDialogSetFrameHook(nullptr);
    // Cleared before the record is freed, so the pilot never points at a dead record.
    if (pilot) pilot->current = nullptr;
    record.reset();
    pilot.reset();
    for (int chassis : {kSphere, kClan, kLight}) {
      delete g_trovChassis[chassis].definition;
      g_trovChassis[chassis].definition = nullptr;
    }
    qLocFreeLibrary();
    ScreenTest::TearDown();
  }
  // A definition with fire points in the arms and centre torso, and two
  // stock configurations: "Warden" (engine 200, 4 tons of armour) and a hidden one.
  static void install(int chassis) {
    auto* def = new CQTrovDefinition(chassis);
    for (int zone : {1, 2, 3}) {
      CQTrovFirePoint fp;
      fp.fileZone = zone;
      fp.radius = 1.0f;
      def->firePoints.push_back(fp);
    }
    def->store = new CQTrovConfigStore(chassis, 0);
    auto* warden = new CQTrovConfig(chassis, "Warden");
    warden->engine.SetByRating(200);
    warden->AddEquipment(1, 3, 8);
    // Cleared after the edits above, since a modified configuration is labelled "(modified)" and
    // has no selected row.
    warden->modified = 0;
    def->store->Add(warden);
    auto* hidden = new CQTrovConfig(chassis, "Veiled");
    hidden->flags[0] = 1;
    // Hidden entries still count in the store: it starts at 2 although the list shows one row.
    def->store->Add(hidden);
    // The table holds a raw pointer that TearDown deletes; installing a chassis twice in one test
    // would leak the first definition.
    g_trovChassis[chassis].definition = def;
  }
  static CQTrovConfigStore* store(int chassis) { return g_trovChassis[chassis].definition->store; }
  void start(std::vector<int> chassis, int type = kGameCampaign, bool stockOnly = false) {
    // This frees any earlier record, so a test that starts again must first call Exit and clear
    // entered. A failed assertion below returns only from this helper, with entered still false.
    record = std::make_unique<TestRecord>(pilot.get(), chassis, type);
    pilot->current = record.get();
    ASSERT_TRUE(CQLabState::Push(pilot.get(), &inventory, stockOnly));
    ASSERT_EQ(LabStateObject()->Enter(), 1);
    entered = true;
  }
  int chassisCount(int chassis) {
    // A throwaway item with just the chassis set serves as the search key.
    CQChassisItem key;
    key.chassis = chassis;
    return inventory.CountOf(&key);
  }
  CQLabDialog& dialog() { return *LabDialog(); }
  std::string secondLabel() {
    auto& l = dialog().currentChassis.labels[CQTwoDButton::kNormal];
    // The second label holds the chassis and configuration text; with fewer than two labels the
    // result is empty.
    return l.size() >= 2 ? l[1]->GetText() : "";
  }
  std::vector<std::string> configRows() {
    std::vector<std::string> out;
    for (const auto& item : dialog().configList.items) out.push_back(item.text);
    return out;
  }

  std::unique_ptr<CQPilot> pilot;
  std::unique_ptr<TestRecord> record;
  CQInventory inventory;
  // True from a successful Enter until Exit; a test that calls Exit itself must reset it, or
  // TearDown would leave the state twice.
  bool entered = false;
};

}  // namespace labtest
