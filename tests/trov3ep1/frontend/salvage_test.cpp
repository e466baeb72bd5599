// The salvage screen's moves: amounts per item kind, the armour steps, the
// spare-chassis limit and the capacity (reached exactly is allowed); the
// screen's ten vehicle panels, its tonnage lines, row clicks and its way in
// and out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CampaignGame.h"
#include "GameState.h"
#include "Inventory.h"
#include "MultiplayerGame.h"
#include "SalvageState.h"
#include "TrovLib.h"
#include "flow_support.h"
#include "gcls.h"
#include "qloc.h"

namespace {

// The variant is fixed at 0, so every item built here is the same kind of armour. The tests use it
// both as the item handed to AddItem, which gets the number of units separately, and as the key
// for Find and CountOf.
CQEquipmentItem armour(int count) {
  CQEquipmentItem e;
  e.type = 1;
  e.variant = 0;
  e.count = count;
  return e;
}

TEST(Salvage, ArmourStepsByHalfTons) {
  // Each threshold is tried from both sides: the step changes at 20, 40, 100, 400 and 1000 units,
  // and the lower bound belongs to the larger step, so 39 still moves 2 while 40 moves 10.
  struct Case {
    int count, step;
  } cases[] = {{1, 1}, {19, 1}, {20, 2}, {25, 2}, {39, 2}, {40, 10}, {99, 10}, {100, 20},
               {399, 20}, {400, 40}, {999, 40}, {1000, 100}};
  for (const Case& c : cases) EXPECT_EQ(SalvageArmourStep(c.count), c.step) << c.count;
}

TEST(Salvage, MovingToTheSalvage) {
  // Only a multiplayer holding is kept from running out of chassis: with one held the move is
  // refused, with two it leaves one behind. Other games may give up their last.
  struct Case {
    const char* what;
    int heldChassis;
    bool multiplayer;
    bool moved;
  } cases[] = {
      {"a chassis", 2, false, true},
      {"the last chassis in multiplayer", 1, true, false},
      {"one of two chassis in multiplayer", 2, true, true},
      {"the last chassis elsewhere", 1, false, true},
  };
  for (const Case& c : cases) {
    CQInventory holdings, salvage;
    for (int i = 0; i < c.heldChassis; ++i) holdings.AddChassis(3);
    CQChassisItem key;
    key.chassis = 3;
    EXPECT_EQ(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&key), c.multiplayer), c.moved) << c.what;
    // A refused move must leave both inventories as they were, so the counts are checked in the
    // refused case too.
    EXPECT_EQ(salvage.CountChassis(), c.moved ? 1 : 0) << c.what;
    EXPECT_EQ(holdings.CountChassis(), c.heldChassis - (c.moved ? 1 : 0)) << c.what;
  }
  // 25 units of armour move 2 at a time.
  CQInventory holdings, salvage;
  // 25 lies in the 20 to 39 band, whose step is 2, so one move leaves 23. The key's own count of 1
  // plays no part in the step.
  CQEquipmentItem a = armour(1);
  holdings.AddItem(&a, 25);
  ASSERT_TRUE(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&a), false));
  EXPECT_EQ(salvage.CountOf(&a), 2);
  EXPECT_EQ(holdings.CountOf(&a), 23);
  // A null item, which is no selection, is refused and moves nothing.
  EXPECT_FALSE(SalvageMoveToSalvage(&holdings, &salvage, nullptr, false));
}

TEST(Salvage, TakingFromTheSalvageWithinTheCapacity) {
  // The chassis limit: 2 units hold at most 4 spare chassis.
  QSalvageCapacity two;
  two.units = 2;
  two.tons = 600.0f;
  CQInventory holdings, salvage;
  for (int i = 0; i < 4; ++i) holdings.AddChassis(3);
  salvage.AddChassis(5);
  CQChassisItem key;
  key.chassis = 5;
  // Four chassis are already held and two units allow 2 * 2 = 4, so a fifth is refused.
  EXPECT_FALSE(SalvageTakeFromSalvage(&holdings, &salvage, salvage.Find(&key), two));
  CQChassisItem three;
  three.chassis = 3;
  // Giving one chassis back brings the holdings down to 3, so the take refused above now succeeds
  // and ends on the limit of 4 exactly.
  ASSERT_TRUE(SalvageMoveToSalvage(&holdings, &salvage, holdings.Find(&three), false));
  EXPECT_TRUE(SalvageTakeFromSalvage(&holdings, &salvage, salvage.Find(&key), two));
  EXPECT_EQ(holdings.CountChassis(), 4);

  // Armour: the whole tons free in half-ton steps, and exact capacity allowed.
  struct Case {
    // Free tonnage is cut down to whole tons before it is turned into units of half a ton: 7.6
    // becomes 7, hence 14 units. At 20 tons there is room for 40, but the salvage holds only 6.
    // One call takes all that fits, not the smaller step used when moving the other way.
    float capacity;
    int inSalvage, taken;
  } cases[] = {
      {7.6f, 30, 14},  // 7 whole tons free: 14 half tons
      {7.0f, 30, 14},  // reaching the capacity exactly
      {0.4f, 30, 0},  // no whole ton free
      {20.0f, 6, 6},  // all of it
  };
  for (const Case& c : cases) {
    QSalvageCapacity cap;
    cap.tons = c.capacity;
    CQInventory held, pool;
    CQEquipmentItem a = armour(1);
    pool.AddItem(&a, c.inSalvage);
    const bool moved = SalvageTakeFromSalvage(&held, &pool, pool.Find(&a), cap);
    EXPECT_EQ(moved, c.taken > 0) << c.capacity;
    EXPECT_EQ(held.CountOf(&a), c.taken) << c.capacity;
    EXPECT_LE(held.GetTotalTonnage(), c.capacity);
  }
}

TEST(Salvage, CapacityOfTheGameType) {
  CQCampaignGame campaign(nullptr, 1);
  // A campaign's capacity grows with its field base uses: 3 * 300 tons and 3 * 2 chassis. The
  // plain game type gets three units but no tonnage, and multiplayer takes its tonnage straight
  // from the credit.
  campaign.fieldBaseUses = 3;
  const QSalvageCapacity c = SalvageCapacityOf(&campaign);
  EXPECT_FLOAT_EQ(c.tons, 900.0f);
  EXPECT_EQ(c.ChassisLimit(), 6);
  CQGameType other(nullptr);
  EXPECT_FLOAT_EQ(SalvageCapacityOf(&other).tons, 0.0f);
  EXPECT_EQ(SalvageCapacityOf(&other).units, 3);
  CQMultiplayerGame mp(nullptr);
  mp.tonnageCredit = 275.5f;
  EXPECT_FLOAT_EQ(SalvageCapacityOf(&mp).tons, 275.5f) << "the round's tonnage credit";
  EXPECT_EQ(SalvageCapacityOf(&mp).units, 3);
}

class SalvageScreen : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    tree.write("game/dlgSalvage.qrd", flowtest::flowFixture("dlgSalvage.qrd"));
    game.type = kGameCampaign;
  }
  static std::string text(CQTwoDFlashText* label) { return label ? label->GetText() : "<none>"; }
  // An index past the end and a hidden label give the same answer. Only the labels of the button's
  // normal state are looked at.
  static std::string salvageLine(CQSalvageDialog& d, size_t i) {
    auto& labels = d.salvageText.labels[CQTwoDButton::kNormal];
    return i < labels.size() && !labels[i]->IsHidden() ? labels[i]->GetText() : "<hidden>";
  }
};

TEST_F(SalvageScreen, TenPanelsAtTheirPlacesFromOneDefinition) {
  CQSalvageDialog d;
  ASSERT_TRUE(d.bound);
  // Offsets are from the definition's own place at (100, 200). The fourth spare, at 120 and 110,
  // therefore lands on (220, 310) with its label at 340. Command ids 4 to 7 occur in both the
  // lance and the spares, so an id alone does not tell which panel is meant.
  struct Case {
    CQVehiclePanel* panel;
    QSalvagePanelPlace at;
  } cases[] = {
      {&d.lance[0], {4, 0, -70}},   {&d.lance[1], {5, 60, -70}},  {&d.lance[2], {6, 120, -70}},
      {&d.lance[3], {7, 180, -70}}, {&d.spares[0], {4, 0, 30}},   {&d.spares[1], {7, 120, 30}},
      {&d.spares[2], {5, 0, 110}},  {&d.spares[3], {8, 120, 110}}, {&d.spares[4], {6, 0, 190}},
      {&d.spares[5], {9, 120, 190}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.panel->commandId, c.at.id);
    EXPECT_EQ(c.panel->GetX(), 100 + c.at.dx) << c.at.id;
    EXPECT_EQ(c.panel->GetY(), 200 + c.at.dy) << c.at.id;
    // The label moves with its panel.
    ASSERT_NE(c.panel->Label(0), nullptr);
    EXPECT_EQ(c.panel->Label(0)->GetY(), 200 + c.at.dy + 30) << c.at.id;
  }
}

TEST_F(SalvageScreen, TheGridFillsRowByRowUpToTheChassisLimit) {
  struct Case {
    int units;
    int chassisHeld;
    const char* shown;  // per grid place in fill order: c chassis, e empty slot, - hidden
    const char* unitLine;
    const char* capacity;
  } cases[] = {
      {1, 1, "ce----", "1 MFB", "300.0 tons"},
      {2, 3, "ccce--", "2 MFBs", "600.0 tons"},
      {3, 7, "cccccc", "3 MFBs", "900.0 tons"},  // more chassis than places
  };
  for (const Case& c : cases) {
    game.fieldBaseUses = c.units;
    // The game outlives each case, so chassis from the previous one must go before the dialog is
    // built, since the grid is checked straight after construction.
    game.items.Clear();
    if (c.chassisHeld > 0) game.items.AddChassis(3);
    // The first chassis differs from the rest, which lets place 0 show that the fill begins there.
    // With 7 held and three units, the six places are full and the seventh is not shown.
    for (int i = 1; i < c.chassisHeld; ++i) game.items.AddChassis(7);
    CQSalvageDialog d;
    for (int i = 0; i < kSalvageSparePanels; ++i) {
      const char want = c.shown[i];
      const CQVehiclePanel& p = d.spares[i];
      EXPECT_EQ(!p.IsHidden(), want != '-') << c.units << " place " << i;
      // Hidden places must report no chassis too, just as the empty visible ones do.
      EXPECT_EQ(p.Chassis(), want == 'c' ? (i == 0 ? 3 : 7) : kLabNoChassis) << c.units << " place " << i;
      if (want == 'e') {
        EXPECT_EQ(text(p.Label(0)), "") << c.units << " place " << i;
      }
    }
    EXPECT_EQ(text(d.spares[0].Label(0)), TrovLibGetChassisDisplayName(3));
    EXPECT_EQ(salvageLine(d, 5), c.unitLine) << c.units;
    EXPECT_EQ(salvageLine(d, 4), c.capacity) << c.units;
    for (const CQVehiclePanel& p : d.lance) {
      EXPECT_FALSE(p.IsHidden());
      EXPECT_TRUE(p.Label(0)->IsHidden()) << "the lance row shows no label";
    }
  }
}

TEST_F(SalvageScreen, OtherGameTypesHideTheUnitLines) {
  // Without a campaign there are no field bases to count, so the unit lines go, while the capacity
  // line stays and reads zero.
  game.type = kGameInstantAction;
  CQSalvageDialog d;
  EXPECT_EQ(salvageLine(d, 5), "<hidden>");
  EXPECT_EQ(salvageLine(d, 2), "<hidden>");
  EXPECT_EQ(salvageLine(d, 4), "0.0 tons");
  // Three units of any other type: six empty places.
  for (const CQVehiclePanel& p : d.spares) {
    EXPECT_FALSE(p.IsHidden());
    EXPECT_EQ(p.Chassis(), kLabNoChassis);
  }
}

TEST_F(SalvageScreen, ARowClickMovesAndRefreshes) {
  // Two units leave room for four chassis, so the limit does not stop the take below.
  game.fieldBaseUses = 2;
  game.items.AddChassis(3);
  game.pendingSalvage.AddChassis(7);
  CQSalvageDialog d;
  EXPECT_EQ(d.spares[1].Chassis(), kLabNoChassis);
  // Row 0 is the chassis header; row 1 the chassis.
  d.OnCommand(kSalvageMissionList, 0, 0);
  EXPECT_EQ(game.items.CountChassis(), 1) << "a header row moves nothing";
  d.OnCommand(kSalvageMissionList, 0, 1);
  EXPECT_EQ(game.items.CountChassis(), 2);
  EXPECT_EQ(game.pendingSalvage.CountChassis(), 0);
  EXPECT_EQ(d.spares[1].Chassis(), 7) << "the grid shows the chassis taken";
  // Row 1 is again a chassis because the holdings list also starts with a header. The click goes
  // the other way, from holdings to salvage.
  d.OnCommand(kSalvageHoldingsList, 0, 1);
  EXPECT_EQ(game.items.CountChassis(), 1);
  EXPECT_EQ(game.pendingSalvage.CountChassis(), 1);
}

TEST_F(SalvageScreen, PushedAndPoppedWithSix) {
  // Push only queues a request; the dialog exists once Step has carried it out. Accepting likewise
  // queues the pop, and the dialog is gone only after the next Step.
  ASSERT_TRUE(CQSalvageState::Push());
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Push:Salvage State"}));
  stack->Step();
  ASSERT_NE(SalvageStateObject()->Salvage(), nullptr);
  SalvageStateObject()->Salvage()->OnCommand(kSalvageAccept, 1, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:6"}));
  stack->Step();
  EXPECT_EQ(SalvageStateObject()->Salvage(), nullptr);
}

// A host that records the database scripts it is asked to run, and builds nothing.
class ScriptLog : public flowtest::FlowHost {
 public:
  void StartTextures(const QTextureBudget&, bool) override {}
  void StartScene() override {}
  void FreeScene() override {}
  bool RunScript(const char* name) override {
    // A null name is logged as an empty string, because building a std::string from a null pointer
    // is undefined.
    scripts.emplace_back(name ? name : "");
    // Reporting failure also shows that the screen opens when the script could not be run.
    return false;
  }
  std::vector<std::string> scripts;
};

TEST_F(SalvageScreen, EnteredWithoutASceneItLoadsTheLabDatabase) {
  for (bool sceneReady : {false, true}) {
    ScriptLog log;
    log.game = &game;
    MissionHostInstall(&log);
    // The scene has to be ready before the state is entered, as that is when the script is asked
    // for.
    if (sceneReady) gClsSceneInit();
    ASSERT_TRUE(CQSalvageState::Push());
    stack->Step();
    EXPECT_NE(SalvageStateObject()->Salvage(), nullptr) << "the screen opens either way";
    EXPECT_EQ(log.scripts, sceneReady ? std::vector<std::string>{} : std::vector<std::string>{"lab.gs"});
    // The state is unwound while its scene and host still exist. The fixture's host then goes back
    // in, because the log dies at the end of this pass.
    stack->Unwind();
    gClsSceneFree();
    MissionHostInstall(&host);
  }
}

TEST_F(SalvageScreen, AMultiplayerGameTradesWithItsPoolAndHidesTheLance) {
  CQMultiplayerGame mp(nullptr);
  mp.tonnageCredit = 300.0f;
  mp.items.AddChassis(3);
  mp.salvagePool.AddChassis(7);
  host.game = &mp;
  {
    CQSalvageDialog d;
    // The dialog points at the game's own pool, not a copy, so the inner scope ends it before the
    // game is swapped back.
    EXPECT_EQ(d.salvage, &mp.salvagePool);
    for (const CQVehiclePanel& p : d.lance) EXPECT_TRUE(p.IsHidden());
    d.OnCommand(kSalvageHoldingsList, 0, 1);
    // This refusal is tried first, while one chassis is held; after the take below, two would be
    // held and the move allowed.
    EXPECT_EQ(mp.items.CountChassis(), 1) << "the last chassis stays";
    d.OnCommand(kSalvageMissionList, 0, 1);
    EXPECT_EQ(mp.items.CountChassis(), 2);
    EXPECT_EQ(mp.salvagePool.CountChassis(), 0);
  }
  // The multiplayer game is local to this test, so the host must not keep pointing at it during
  // teardown.
  host.game = &game;
}

}  // namespace
