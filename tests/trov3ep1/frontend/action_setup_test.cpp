// The instant-action set-up driven headless: its controls and their
// placement, free-choice enemies and their configurations, read-only wave
// rows, choices kept across a scenario step, the commands, the return with
// the last choices, the fallback over missing mission files, and ACCEPT's
// record read back from the pilot file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActionState.h"
#include "FrontEndStates.h"
#include "InstantActionGame.h"
#include "PilotState.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "entry_support.h"
#include "shipped_support.h"
#include "qimg.h"
#include "qloc.h"

namespace {

// Works the instant-action screen through its dialog object and checks the controls, the pilot's
// record and the requests that the stack collects as text. SetUp loads two small fonts, writes a
// definition for one chassis into the test's file tree and creates the pilot whose record the
// tests fill in. make() builds the state and its dialog; restored() also loads the record's
// choices into the lists, so a test that wants stored choices shown must set them before that
// call. Tests then step lists or send commands, and ACCEPT carries the choices back to the record
// and the pilot's file.
constexpr char kFonts[] =
    "WINDOWS_FONTS (\"ia_green\" (face \"Sans\" height -12 weight 400 color (0 200 0))"
    " \"ia_grey\" (face \"Sans\" height -12 weight 400 color (120 120 120)))";

// Chassis 4's configurations: Standard, Plain (hidden) and Light.
constexpr char kDefinition[] =
    "configurations ( Standard (engine (rating 200)) Plain (hidden true) Light (engine (rating 150)) )";
// SetUp writes a definition for this chassis alone; the tests use chassis 1, 2 and 3 as ones
// without configurations.
constexpr int kChassis = 4;
// These are places in the definition, not in the shown list. With Plain hidden the list is
// Standard, Light, yet Light keeps the value 2 although it stands second.
constexpr int kStandard = 0, kPlain = 1, kLight = 2;

std::vector<std::string> texts(const CQCycleButton& c) {
  std::vector<std::string> out;
  for (const auto& item : c.items) out.push_back(item.text);
  return out;
}

class ActionSetup : public entrytest::EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // The size leaves out the terminating zero of the array.
    fonts = qRdrParseMemory("fonts", kFonts, sizeof kFonts - 1);
    ASSERT_NE(fonts, nullptr);
    qImgWinFontsFree();
    qImgWinFontsLoad(qRdrFindKey(fonts, "WINDOWS_FONTS"));
    // The file name is built from the library's own name for the chassis, so the file must be in
    // place before a dialog asks for the configurations.
    tree.write("data/common/qrdr/trovs/dfn_" + std::string(TrovLibGetChassisName(kChassis)) + ".qrd", kDefinition);
    CurrentPilot = PilotCreate("Hale");
    ASSERT_NE(CurrentPilot, nullptr);
    // The record belongs to the pilot, so tests change it in place and don't free it.
    record = CurrentPilot->GetInstantActionGame(true);
  }
  void TearDown() override {
    // The stack is unwound while the state still exists, and the font tree is freed only after the
    // fonts loaded from it.
    stack->Unwind();
    state.reset();
    TrovLibUnload();
    qImgWinFontsFree();
    qRdrFree(fonts);
    EntryTest::TearDown();
  }
  CQActionDialog* make() {
    // The new state is created before reset deletes the old one, so both exist for a moment. After
    // a second call, use only the dialog returned by that call.
    state.reset(static_cast<CQActionState*>(CreateActionState()));
    return state->Screen();
  }
  // The dialog as a return from a mission shows it: restored from the record.
  CQActionDialog* restored() {
    CQActionDialog* d = make();
    d->Restore();
    return d;
  }
  QRdrNode* fonts = nullptr;
  CQInstantActionGame* record = nullptr;
  std::unique_ptr<CQActionState> state;
};

TEST_F(ActionSetup, ControlsAreFilledAndRepeatedOnesPlacedByOffset) {
  CQActionDialog* d = make();
  ASSERT_TRUE(d->loaded);
  EXPECT_EQ(texts(d->databaseList).front(), qLocText(3635));
  ASSERT_EQ(d->databaseList.Count(), 4);
  // Operation values count from 0 and scenario values from 1, so a scenario's value is not its
  // place in the list.
  EXPECT_EQ(d->databaseList.items[3].value, 3);
  ASSERT_EQ(d->scenarioList.Count(), 5);
  EXPECT_EQ(d->scenarioList.items[0].value, 1);
  EXPECT_EQ(texts(d->scenarioList)[4], qLocText(648));
  EXPECT_EQ(texts(d->scenarioDesc)[0], qLocText(643));
  // Row i is placed at a fixed step from row 0: 24 for allies, 40 for enemies, with the
  // configuration 18 below its enemy. For the last enemy row that gives 300 and 318.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d->allies[i].y, 100 + 24 * i) << i;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d->enemies[i].y, 100 + 40 * i) << i;
    EXPECT_EQ(d->enemyConfigs[i].y, 118 + 40 * i) << i;
    EXPECT_TRUE(d->enemyConfigs[i].IsHidden()) << i;
  }
  // The arrows move with their row: for row 3 the y is 100 + 3 x 24 = 172.
  EXPECT_EQ(d->allies[3].leftToggle.x, 40 - 16);
  EXPECT_EQ(d->allies[3].leftToggle.y, 100 + 72);
  EXPECT_EQ(d->allies[0].activeFont, qImgWinFontFind("ia_green"));
  EXPECT_EQ(d->allies[0].inactiveFont, qImgWinFontFind("ia_grey"));
}

TEST_F(ActionSetup, FreeChoiceRowsRestoreTheirConfigurations) {
  record->selection2 = 1;
  // The first two fields go into the record; the others are what the row must show. A chosen
  // hidden configuration is listed under the text 3445 and not under its own name.
  struct Row {
    int chassis, config;  // stored
    int shownChassis;
    bool configShown;
    std::vector<std::string> configs;
    int selectedConfig;
  };
  const Row rows[6] = {
      {kChassis, kPlain, kChassis, true, {"Standard", qLocText(3445), "Light"}, kPlain},  // hidden but chosen
      {kChassis, 7, kChassis, true, {"Standard", "Light"}, kStandard},  // beyond the store: the first
      {kChassis, kLight, kChassis, true, {"Standard", "Light"}, kLight},
      {3, 0, 3, false, {}, 0},  // no definition: no configurations
      {-1, 0, -1, false, {}, 0},
      {kChassis, -1, kChassis, false, {}, 0},  // no configuration wanted
  };
  for (int i = 0; i < 6; ++i) {
    record->enemyChassis[i] = rows[i].chassis;
    record->enemyConfigs[i] = rows[i].config;
  }
  CQActionDialog* d = restored();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d->enemies[i].CurrentValue(), rows[i].shownChassis);
    EXPECT_EQ(d->enemies[i].Count(), 26);
    EXPECT_TRUE(d->enemies[i].rightToggle.enabled);
    EXPECT_EQ(d->enemyConfigs[i].IsHidden(), !rows[i].configShown);
    // The rest of a row without a configuration list is left unchecked.
    if (!rows[i].configShown) continue;
    EXPECT_EQ(texts(d->enemyConfigs[i]), rows[i].configs);
    EXPECT_EQ(d->enemyConfigs[i].CurrentValue(), rows[i].selectedConfig);
  }
  EXPECT_EQ(d->enemies[4].items[0].text, qLocText(654));
  // Item 0 is the entry without a chassis, so chassis c stands at index c + 1: chassis 4 is
  // items[5].
  EXPECT_EQ(d->enemies[0].items[kChassis + 1].text,
            std::string("Enemy: ") + TrovLibGetChassisDisplayName(kChassis));

  // Stepping a row's chassis starts its configuration at the first.
  d->enemies[2].Step(+1);
  // One step up and one back ends on the same chassis, but the stored Light is not applied again:
  // the list was refilled on the way.
  d->enemies[2].Step(-1);
  EXPECT_EQ(d->enemyConfigs[2].CurrentValue(), kStandard);
}

TEST_F(ActionSetup, WithoutStoredEnemiesTheFirstRowTakesTheFirstChassis) {
  CQActionDialog* d = restored();
  // An empty row has the value -1, so 0 here is a real chassis. The battle thus has an enemy even
  // when none was stored.
  EXPECT_EQ(d->enemies[0].CurrentValue(), 0);
  EXPECT_EQ(d->enemies[1].CurrentValue(), -1);
  EXPECT_EQ(d->allies[1].CurrentValue(), -1);
  EXPECT_EQ(d->allies[2].CurrentValue(), -1);
}

TEST_F(ActionSetup, ProgressionRowsShowTheWaveReadOnly) {
  // Each inner pair is a chassis and its configuration. The middle wave has three pairs, so rows 0
  // to 2 are shown and rows 3 to 5 hidden.
  record->waves = {{{kChassis, kLight}, {-1, 0}}, {{kChassis, kPlain}, {kChassis, kStandard}, {2, 0}}, {{1, 0}}};
  record->selection2 = 3;  // battle progression
  record->startWave = 0;
  record->bestWave = 1;  // reached: shown rather than the stored start
  CQActionDialog* d = restored();
  ASSERT_TRUE(d->Progression());
  EXPECT_EQ(texts(d->enemyWave), (std::vector<std::string>{"Wave 1", "Wave 2", "Wave 3"}));
  // The value is the wave's index, while its text counts from 1: value 1 reads "Wave 2".
  EXPECT_EQ(d->enemyWave.CurrentValue(), 1);
  EXPECT_FALSE(d->enemyWave.IsHidden());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d->enemies[i].IsHidden(), i >= 3);
    if (i >= 3) continue;
    // A read-only row holds just the wave's own chassis and has both arrows disabled.
    EXPECT_EQ(d->enemies[i].Count(), 1);
    EXPECT_FALSE(d->enemies[i].leftToggle.enabled);
    EXPECT_FALSE(d->enemies[i].rightToggle.enabled);
  }
  EXPECT_EQ(d->enemies[0].CurrentValue(), kChassis);
  EXPECT_EQ(texts(d->enemyConfigs[0]), (std::vector<std::string>{"Standard", qLocText(3445), "Light"}));
  EXPECT_EQ(d->enemyConfigs[0].CurrentValue(), kPlain);
  EXPECT_FALSE(d->enemyConfigs[0].rightToggle.enabled);
  EXPECT_TRUE(d->enemyConfigs[2].IsHidden());  // chassis without a definition
  // Stepping the wave shows it.
  d->enemyWave.Step(+1);
  // The step leads to index 2, the wave with the single pair {1, 0}, so the second row disappears.
  EXPECT_EQ(d->enemies[0].CurrentValue(), 1);
  EXPECT_TRUE(d->enemies[1].IsHidden());
}

TEST_F(ActionSetup, ScenarioStepKeepsTheChoicesAndMovesTheDescription) {
  record->selection2 = 1;
  CQActionDialog* d = restored();
  d->enemies[3].SelectByValue(kChassis);
  // The arguments are the row, its chassis and the wanted configuration; this puts Light into row
  // 3.
  d->FillConfig(3, kChassis, kLight);
  d->allies[2].SelectByValue(7);
  d->scenarioList.Step(+1);
  EXPECT_EQ(d->scenarioList.CurrentValue(), 2);
  EXPECT_EQ(d->scenarioDesc.CurrentValue(), 2);
  EXPECT_EQ(record->mode, 1);
  // The step writes the rows to the record, so the choices survive the refilling of the lists for
  // the new scenario.
  EXPECT_EQ(record->enemyChassis[3], kChassis);
  EXPECT_EQ(record->allyChoices[2], 7);
  // The new scenario's rows show the kept choices.
  EXPECT_EQ(d->enemies[3].CurrentValue(), kChassis);
  EXPECT_EQ(d->enemyConfigs[3].CurrentValue(), kLight);
  // Stepping the operation sets the record's database.
  d->databaseList.Step(+1);
  EXPECT_EQ(record->database, 1);
}

TEST_F(ActionSetup, CommandsAndResumes) {
  CQActionDialog* d = make();
  d->OnCommand(CQActionDialog::kCancel, 1, 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  stack->ClearRequests();
  state->OnEscape();
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:1"});
  stack->ClearRequests();
  // In battle progression a click on the operation refills the wave list.
  record->selection2 = 3;
  d->Restore();
  // The waves are set after Restore, so a count of 2 can come only from the click on the
  // operation.
  record->waves = {{{kChassis, 0}}, {{kChassis, 0}}};
  record->bestWave = 1;
  d->OnCommand(CQActionDialog::kDatabaseList, 1, 0);
  EXPECT_EQ(d->enemyWave.Count(), 2);
  // Of the arguments tried, only 3 leaves the screen; 2 and 4 must request nothing.
  const struct {
    int argument;
    std::vector<std::string> requests;
  } resumes[] = {{2, {}}, {3, {"Pop:1"}}, {4, {}}};
  for (const auto& r : resumes) {
    SCOPED_TRACE(r.argument);
    stack->ClearRequests();
    state->Resume(r.argument);
    EXPECT_EQ(stack->Described(), r.requests);
  }
}

TEST_F(ActionSetup, EnterAsksForThePilotUnlessReturningFromABattle) {
  // Enter pushes the pilot screen and sets its mode, so that state has to exist before the call.
  std::unique_ptr<CQPilotState> pilots(static_cast<CQPilotState*>(CreatePilotState()));
  make();
  state->Enter();
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Push:Pilot State"});
  EXPECT_EQ(pilots->RequestedMode(), kPilotModeInstantAction);
  state->Exit();
  stack->ClearRequests();

  // Back from a battle: the last choices, no pilot screen.
  record->selection1 = 2;
  record->selection2 = 4;
  record->allyChoices[1] = 15;
  stack->SetInstantActionPending(0, 1);
  state->Enter();
  EXPECT_TRUE(stack->Described().empty());
  // The mark set by SetInstantActionPending is used up: the follow-up reads 0 once Enter has acted
  // on it.
  EXPECT_EQ(stack->InstantActionFollowUp(), 0);
  EXPECT_EQ(CurrentPilot->GetCurrent(), record);
  EXPECT_EQ(state->Screen()->databaseList.CurrentValue(), 2);
  EXPECT_EQ(state->Screen()->scenarioList.CurrentValue(), 4);
  EXPECT_EQ(state->Screen()->scenarioDesc.CurrentValue(), 4);
  EXPECT_EQ(state->Screen()->allies[1].CurrentValue(), 15);
  state->Exit();
  stack->ClearRequests();
  // The action state goes before the pilot state. Left alone, the order would be reversed: the
  // local pointer ends with the test body and the fixture's state only in TearDown.
  state.reset();
  pilots.reset();
  CurrentPilot = PilotFind("Hale");
}

TEST_F(ActionSetup, AcceptFallsBackOverMissingMissionFiles) {
  // Scenario 5 runs with either the ia3 folder or the readeria3.qbd file. With only ia2 present it
  // drops to 4, and with nothing present both 5 and 3 end at 1.
  struct Case {
    std::vector<std::string> present;  // relative to the game tree
    int chosen, launched;
  } cases[] = {
      {{"data/c2/qrdr/aipath/ia2/"}, 5, 4},
      {{}, 5, 1},
      {{}, 3, 1},
      {{"game/qbd/c2/readeria3.qbd"}, 5, 5},
      {{"data/c2/qrdr/aipath/ia3/"}, 5, 5},
      {{"data/c2/qrdr/aipath/ia2/"}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Both places are emptied, so files made for the previous case can't satisfy this one.
    std::filesystem::remove_all(tree.data() / "c2");
    std::filesystem::remove_all(tree.game() / "qbd" / "c2");
    for (const std::string& p : c.present) {
      // A trailing slash stands for a folder; any other entry becomes a small file.
      if (p.back() == '/')
        std::filesystem::create_directories(tree.root() / p);
      else
        tree.write(p, "x");
    }
    record->selection1 = 1;  // operation 2: database "c2"
    record->selection2 = c.chosen;
    CQActionDialog* d = restored();
    stack->ClearRequests();
    d->OnCommand(CQActionDialog::kAccept, 1, 0);
    EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:0", "Replace:Load State"}));
    // The fallback rewrites selection2 itself, and the mode, mission and name must come from the
    // row of the scenario launched, not of the one chosen.
    EXPECT_EQ(record->selection2, c.launched);
    EXPECT_EQ(record->mode, kActionScenarioTable[c.launched].mode);
    EXPECT_EQ(record->mission, kActionScenarioTable[c.launched].mission);
    EXPECT_EQ(record->scenarioName, qLocText(kActionScenarioTable[c.launched].name));
    EXPECT_EQ(record->database, 1);
  }
}

TEST_F(ActionSetup, AcceptWritesTheRecordAndThePilotFile) {
  record->selection1 = 0;
  record->selection2 = 1;
  // Three new slots are expected below, so adding to the old count instead of starting again would
  // give 6.
  record->extraSlotCount = 3;  // left from an earlier battle
  CQActionDialog* d = restored();
  d->databaseList.SelectByValue(3);
  d->allies[0].SelectByValue(kChassis);
  d->allies[1].SelectByValue(15);
  d->allies[3].SelectByValue(6);
  d->enemies[0].SelectByValue(kChassis);
  d->FillConfig(0, kChassis, kLight);
  d->enemies[1].SelectByValue(2);
  d->FillConfig(1, 2, 0);
  // The other enemy rows are emptied so that the slot count rests only on the choices made here.
  for (int i = 2; i < 6; ++i) d->enemies[i].SelectByValue(-1);
  d->OnCommand(CQActionDialog::kAccept, 1, 0);
  EXPECT_EQ(stack->Described(), (std::vector<std::string>{"Pop:0", "Replace:Load State"}));

  EXPECT_EQ(record->fieldBase, 1);
  EXPECT_EQ(record->firstSlot.chassis, kChassis);
  // Empty rows are skipped, so a slot's index is not its row's. Ally row 0 fills firstSlot, ally
  // row 3 becomes slot 0, and enemy rows 0 and 1 become slots 1 and 2. The 15 in ally row 1 takes
  // no slot.
  ASSERT_EQ(record->extraSlotCount, 3);  // one lancemate, two enemies
  EXPECT_EQ(record->allied[0], 1);
  EXPECT_EQ(record->extraSlots[0]->chassis, 6);
  EXPECT_EQ(record->allied[1], 0);
  EXPECT_EQ(record->extraSlots[1]->chassis, kChassis);
  ASSERT_NE(record->extraSlots[1]->config, nullptr);
  EXPECT_EQ(record->extraSlots[1]->config->name, "Light");
  EXPECT_EQ(record->extraSlots[2]->chassis, 2);
  // Chassis 2 has no definition here, so its slot carries a null configuration, which readers of
  // the slots must expect.
  EXPECT_EQ(record->extraSlots[2]->config, nullptr);
  EXPECT_EQ(record->wave, 1);
  EXPECT_EQ(record->wavesWon, 0);
  EXPECT_EQ(record->mission, 1);
  EXPECT_EQ(record->scenarioText, qLocText(643));

  // The choices come back from the file.
  CQPilot fresh("Hale");
  ASSERT_TRUE(fresh.OpenFile());
  ASSERT_TRUE(fresh.ReadBody());
  fresh.CloseFile();
  fresh.dirty = 0;
  const CQInstantActionGame* read = fresh.GetInstantActionGame(true);
  EXPECT_EQ(read->selection1, 3);
  EXPECT_EQ(read->selection2, 1);
  // Unlike the slots, the choices are stored by row, so the gaps at rows 2 and 4 come back as -1.
  EXPECT_EQ((std::vector<int>(read->allyChoices, read->allyChoices + 5)),
            (std::vector<int>{kChassis, 15, -1, 6, -1}));
  EXPECT_EQ((std::vector<int>(read->enemyChassis, read->enemyChassis + 6)),
            (std::vector<int>{kChassis, 2, -1, -1, -1, -1}));
  EXPECT_EQ(read->enemyConfigs[0], kLight);
  EXPECT_EQ(read->firstSlot.chassis, kChassis);
}

TEST_F(ActionSetup, ProgressionAcceptStartsAtTheChosenWave) {
  record->waves = {{{kChassis, 0}}, {{kChassis, 0}}, {{kChassis, 0}}};
  record->bestWave = 2;
  record->selection2 = 3;
  record->enemyChassis[0] = 9;  // kept as it was: the rows show a wave
  // Without this folder the missing files would make ACCEPT fall back from scenario 3 to 1, and no
  // wave would be started.
  std::filesystem::create_directories(tree.data() / "c1" / "qrdr" / "aipath" / "ia1");
  CQActionDialog* d = restored();
  d->enemyWave.SelectByValue(1);
  d->OnCommand(CQActionDialog::kAccept, 1, 0);
  // The chosen index 1 is kept in startWave, while wave counts from 1 and becomes 2. The choice
  // lies below the best wave 2, so it must win over the restored one.
  EXPECT_EQ(record->wave, 2);
  EXPECT_EQ(record->startWave, 1);
  // In battle progression the enemy rows only display a wave, so they fill no slots.
  EXPECT_EQ(record->extraSlotCount, 0);
  EXPECT_EQ(record->enemyChassis[0], 9);
}

}  // namespace

namespace {

TEST_F(ActionSetup, PictureOfFreeChoiceAndProgression) {
  const struct {
    int scenario;
    const char* golden;
  } cases[] = {{1, "action_free_choice"}, {3, "action_progression"}};
  // One record serves both pictures: free choice draws the stored enemy rows, and progression
  // draws the wave at index 1, the best one reached.
  record->waves = {{{kChassis, kLight}, {-1, 0}}, {{kChassis, kStandard}, {kChassis, kLight}, {2, 0}}};
  record->bestWave = 1;
  record->enemyChassis[0] = kChassis;
  record->enemyConfigs[0] = kLight;
  record->enemyChassis[1] = 7;
  record->allyChoices[1] = 15;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    record->selection2 = c.scenario;
    CQActionDialog* d = restored();
    d->InvalidateAll();
    // The back picture is cleared so that nothing drawn for the previous case can show in this
    // one. The comparison is made after the second frame.
    clearBack();
    frame(*d);
    frame(*d);
    expectGolden(c.golden);
  }
}

TEST_F(ActionSetup, PictureWithTheShippedFiles) {
  // The shipped files are set up before the dialog is built, and the object lives until the
  // picture has been compared.
  shippedtest::ShippedData shipped(tree);
  ASSERT_TRUE(shipped.fontsLoaded);
  record->enemyChassis[0] = kChassis;
  record->enemyConfigs[0] = kLight;
  record->selection2 = 1;
  CQActionDialog* d = restored();
  d->InvalidateAll();
  clearBack();
  frame(*d);
  frame(*d);
  expectGolden("shipped_action");
}

}  // namespace
