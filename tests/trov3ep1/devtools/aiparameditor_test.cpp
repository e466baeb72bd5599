// The AI parameter editor: loading a vehicle (a missing record made from
// its pilot), storing in editing units (only on change, overrides of 2 keep
// the pilot's value, team masks), the team radios, triggers and regions
// typed in, pages by tab, pause, and one editor at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../aistates/net_fixture.h"
#include "../vehicles/objects_support.h"
#include "AiParamEditor.h"
#include "AiPilot.h"
#include "AivFile.h"
#include "GameEditor.h"
#include "HudText.h"
#include "MissionServices.h"
#include "Valve.h"
#include "devtools_support.h"
#include "plat_test.h"
#include "qin.h"
#include "qrdr.h"

namespace {

// Gives the editor its vehicles from two plain fields, so a test can change the mission by
// assigning to them.
class Services : public CQMissionServices {
 public:
  CQVehicle* PlayerVehicle() override { return player; }
  std::vector<CQVehicle*> MissionVehicles() override { return vehicles; }
  CQVehicle* player = nullptr;
  std::vector<CQVehicle*> vehicles;
};

class Quiet : public CQNetEditorEnv {
 public:
  // Keeps the text and answers at once with 1, so no test waits for a user and each can check
  // whether a message was raised.
  int MessageBox(const char* text, const char*, int) override {
    messages.push_back(text);
    return 1;
  }
  gwNode* Camera() override { return nullptr; }
  gwNode* World() override { return nullptr; }
  bool AimPoint(QVec3*) override { return false; }
  void RenderCamera() override {}
  float FarClip() override { return 0; }
  void SetFarClip(float) override {}
  int32_t FogState() override { return 0; }
  void SetFogState(int32_t) override {}
  std::vector<std::string> messages;
};

// Global because recordPause is a free function with no fixture to write to. SetUp clears it so
// that one test's pauses do not count in the next.
std::vector<bool> gPauses;
void recordPause(bool on) { gPauses.push_back(on); }

// An AI vehicle: the vehicle, its controls and its pilot, named by the pilot.
struct AiVehicle {
  // The pilot is built from the addresses of its sibling members, and the vehicle points back to
  // it. A copied or moved AiVehicle would still point into the old one, which is why the fixture
  // holds these through unique_ptr.
  explicit AiVehicle(const char* name) : pilot(&vehicle, &controls) {
    vehicle.controller = &pilot;
    pilot.SetPilotName(name);
  }
  // The member order matters: vehicle and controls are built before the pilot that is given their
  // addresses, and destroyed after it.
  objtest::Vehicle vehicle;
  CQController controls;
  CQAiPilot pilot;
};

// Two AI vehicles cover both ways of loading: brask_1 has a record in the AIV file, tollen_2 has
// none and gets one from its pilot. The tests change controls on the editor's pages, then compare
// the editor's params, the file's record and the pilot's live block.
class ParamEditor : public devtest::DevToolsTest {
 protected:
  void SetUp() override {
    DevToolsTest::SetUp();
    MissionServicesInstall(&services);
    NetEditorSetEnv(&quiet);
    AiParamEditorSetPauseHook(recordPause);
    gPauses.clear();
    player.friendMask = 0x2;   // team 1
    player.enemyMask = 0x14;   // teams 2 and 4
    services.player = &player;
    // The file knows the first vehicle only.
    const std::string text = "(brask_1 (3 (10 0 20) 90 2 params (30 0 40 50 60 5 0 0 0)))";
    // The record is parsed from memory and handed to the AIV file object, so the tests need no
    // such file on disk.
    AivFile().AdoptTree(qRdrParseMemory("aiv", text.data(), text.size()));
    first = std::make_unique<AiVehicle>("brask_1");
    second = std::make_unique<AiVehicle>("tollen_2");
    second->pilot.block.activationRange = 2.0f;  // no exact square of a float root
    second->pilot.block.team = 4;
    services.vehicles = {&first->vehicle, &second->vehicle};
  }
  void TearDown() override {
    // The editor closes while its vehicles, services and hooks are still in place. The hooks are
    // then removed before the vehicles they lead to are destroyed, and the file and valves go
    // last.
    AiParamEditorClose();
    AiParamEditorSetPauseHook(nullptr);
    NetEditorSetEnv(nullptr);
    MissionServicesInstall(nullptr);
    second.reset();
    first.reset();
    AivFile().Unload();
    ValveDeleteAll();
    DevToolsTest::TearDown();
  }
  // Reads a record as the AIV file now holds it, in stored units, apart from the editor's own
  // params. A missing name fails the test but still returns a default record, so later checks go
  // on with that.
  CQAivRecord fileRecord(const char* name) {
    CQAivRecord r;
    EXPECT_NE(r.LoadByName(name), nullptr) << name;
    return r;
  }
  // Opening already loads vehicle 0, so a selection is made just for another index.
  CQAiParamEditor* open(int vehicle = 0) {
    CQAiParamEditor* e = AiParamEditorOpen();
    EXPECT_NE(e, nullptr);
    if (vehicle != 0) {
      e->SetSelection(kAiParamVehicles, vehicle);
      // SetSelection alone moves the list's selection; the command is what makes the editor load
      // the vehicle, as a user's choice would. The tests switch tabs with the same pair of calls.
      e->OnCommand(kAiParamVehicles, kToolSelChange);
    }
    return e;
  }

  Services services;
  Quiet quiet;
  objtest::Vehicle player;
  std::unique_ptr<AiVehicle> first, second;
};

TEST_F(ParamEditor, OneEditorAtATimeAndItsPagesInOrder) {
  CQAiParamEditor* e = open();
  // A second open hands back the editor already there instead of making another.
  EXPECT_EQ(AiParamEditorOpen(), e);
  ToolControl* tab = e->Control(kAiParamMainTab);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->items.size(), 7u);
  EXPECT_EQ(e->mainPage, 167);
  ASSERT_EQ(e->Control(kAiParamVehicles)->items.size(), 2u);
  EXPECT_EQ(e->Control(kAiParamVehicles)->items[1].text, "tollen_2");

  // The attack page brings its own tab with it; leaving hides both.
  e->SetSelection(kAiParamMainTab, 2);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  EXPECT_EQ(e->mainPage, 168);
  EXPECT_EQ(e->attackPage, 174);
  EXPECT_TRUE(e->Page(174)->Showing());
  EXPECT_FALSE(e->Page(167)->Showing());
  e->SetSelection(kAiParamMainTab, 6);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  EXPECT_FALSE(e->Page(168)->Showing());
  EXPECT_FALSE(e->Page(174)->Showing());
  EXPECT_TRUE(e->Page(172)->Showing());

  // Pause, and the game runs again when the window goes.
  e->Click(kAiParamPause);
  e->OnOK();
  EXPECT_EQ(AiParamEditorCurrent(), nullptr);
  // At least two calls are asked for rather than exactly two; what counts is that the first one
  // pauses and the last one lets the game run.
  ASSERT_GE(gPauses.size(), 2u);
  EXPECT_TRUE(gPauses.front());
  EXPECT_FALSE(gPauses.back());
}

TEST_F(ParamEditor, LoadingShowsEditingUnitsAndMakesAMissingRecordFromThePilot) {
  CQAiParamEditor* e = open();
  // The params here are in editing units: the record's range is kept squared, as 900, and shown as
  // 30.
  EXPECT_FLOAT_EQ(e->params.block.activationRange, 30.0f);  // stored squared
  // The tolerance is for the trip from degrees to radians and back, which need not return exactly
  // 90.
  EXPECT_NEAR(e->params.block.heading, 90.0f, 1e-3f);        // stored in radians
  EXPECT_EQ(std::string(e->Page(167)->GetText(1209)), "30");

  // Asked before the selection to show that the record does not exist yet; choosing the vehicle is
  // what creates it.
  CQAivRecord none;
  EXPECT_EQ(none.LoadByName("tollen_2"), nullptr);
  e->SetSelection(kAiParamVehicles, 1);
  e->OnCommand(kAiParamVehicles, kToolSelChange);
  CQAivRecord made = fileRecord("tollen_2");
  // An exact comparison on purpose. The record must take the pilot's 2.0 as it is, not the square
  // of the rounded root the editor shows.
  EXPECT_EQ(made.block.activationRange, 2.0f);
  EXPECT_EQ(made.block.team, 4);
  EXPECT_EQ(e->current, 1);
  // No live override is pending after a load, so applying at once leaves these settings of the
  // pilot alone.
  for (int32_t o : e->overrides) EXPECT_EQ(o, kAiParamKeep);
}

// A store has two destinations, the file's record and the live pilot, and each must change only
// when an edit concerns it. The rows cover no edit, an edit for both, one for the pilot alone and
// one for the file alone.
TEST_F(ParamEditor, StoreWritesTheFileAndThePilotOnlyOnChange) {
  struct Case {
    const char* what;
    int32_t id;        // the control changed (0: none)
    const char* text;  // typed into an edit; null: a check state
    int32_t check;
    bool fileChanges, pilotChanges;
  } cases[] = {
      {"nothing changed", 0, nullptr, 0, false, false},
      {"a range typed in", 1209, "7", 0, true, true},
      {"only the live scan-on-aim override", 1263, nullptr, 1, false, true},
      {"scan on aim with the override kept", 1261, nullptr, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing may carry over from the row before. The cached records are dropped and the pilot's
    // edited fields reset before opening, so the record is made afresh from known values.
    AivFile().cache.clear();
    second->pilot.block.activationRange = 2.0f;
    second->pilot.block.scanOnAim = 0;
    CQAiParamEditor* e = open(1);
    // Taken after open(1), because opening is what makes the record. The pilot's block is copied
    // at the same point, so the comparisons see only what Apply did.
    const CQAivRecord before = fileRecord("tollen_2");
    const CQAiParamBlock pilotBefore = second->pilot.block;
    const int page = c.id == 1209 ? 0 : 4;  // 167 or 170
    e->SetSelection(kAiParamMainTab, page);
    e->OnCommand(kAiParamMainTab, kToolSelChange);
    CQAiParamPage* shown = e->Page(c.id == 1209 ? 167 : 170);
    if (c.text) shown->SetText(c.id, c.text);
    if (!c.text && c.id) shown->SetCheck(c.id, c.check);
    e->OnCommand(kAiParamApply, kToolClicked);

    const CQAivRecord after = fileRecord("tollen_2");
    // Compares the whole block byte by byte, so a change in a field the row never touched, even in
    // the last bit of a float, fails too.
    EXPECT_EQ(std::memcmp(&after.block, &before.block, sizeof after.block) != 0, c.fileChanges);
    EXPECT_EQ(std::memcmp(&second->pilot.block, &pilotBefore, sizeof pilotBefore) != 0, c.pilotChanges);
    if (c.id == 1209) {
      // The typed 7 is a distance, and both places receive its square, 49.
      EXPECT_FLOAT_EQ(after.block.activationRange, 49.0f);
      EXPECT_FLOAT_EQ(second->pilot.block.activationRange, 49.0f);
    }
    // The override box sets the running pilot's value to 1 while the record keeps its own.
    if (c.id == 1263) {
      EXPECT_EQ(second->pilot.block.scanOnAim, 1);
    }
    // The reverse: the plain box writes 1 to the record, and because the override still says keep,
    // the pilot stays at 0.
    if (c.id == 1261) {
      EXPECT_EQ(after.block.scanOnAim, 1);
      EXPECT_EQ(second->pilot.block.scanOnAim, 0);
    }
    // An override lasts for one store, so a second Apply would not force the same value on the
    // pilot again.
    for (int32_t o : e->overrides) EXPECT_EQ(o, kAiParamKeep);
    // Without this the next open would return this same editor instead of loading the reset
    // vehicle.
    AiParamEditorClose();
  }
}

TEST_F(ParamEditor, StoringSetsThePilotsTeamMasks) {
  CQAiParamEditor* e = open(1);
  e->SetSelection(kAiParamMainTab, 1);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  e->Page(166)->SetText(1111, "3");
  e->OnCommand(kAiParamApply, kToolClicked);
  // Team 3 is bit 3, so the team and friend masks are both 0x8. The enemy mask is every bit except
  // bit 3 and bit 0, hence ~0x9: team 0 is never an enemy.
  EXPECT_EQ(second->vehicle.teamMask, 0x8u);
  EXPECT_EQ(second->vehicle.friendMask, 0x8u);
  EXPECT_EQ(second->vehicle.enemyMask, ~0x9u);
}

TEST_F(ParamEditor, TeamRadiosFollowThePlayersMasks) {
  CQAiParamEditor* e = open();
  struct Case {
    int32_t team, radio;
  } byTeam[] = {{1, 0}, {2, 1}, {4, 1}, {3, 2}, {0, 2}, {-1, 2}, {40, 2}};
  for (const Case& c : byTeam) EXPECT_EQ(e->RadioForTeam(c.team), c.radio) << c.team;
  // The way back picks the lowest team that fits: 1 from the friend mask, 2 rather than 4 from the
  // enemy mask, and 0 as the first team in neither.
  EXPECT_EQ(e->TeamForRadio(0), 1);
  EXPECT_EQ(e->TeamForRadio(1), 2);
  EXPECT_EQ(e->TeamForRadio(2), 0);
  player.friendMask = 0xFFFFFFFFu;
  EXPECT_EQ(e->TeamForRadio(1), 2);  // still the enemy mask's lowest
  EXPECT_EQ(e->TeamForRadio(2), -1);  // no team in neither mask

  // Clicking "enemy" on the vehicle page sets the team.
  player.friendMask = 0x2;
  e->SetSelection(kAiParamMainTab, 1);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  // The radio button's click goes to the page, which must pass it on to the editor: team 2 is the
  // lowest enemy team, and teamChoice holds the radio's position.
  e->Page(166)->OnCommand(1198, kToolClicked);
  EXPECT_EQ(e->params.block.team, 2);
  EXPECT_EQ(e->teamChoice, 1);
}

TEST_F(ParamEditor, TypedTriggerKeysMakeValvesAndZeroClears) {
  CQAiParamEditor* e = open();
  e->SetSelection(kAiParamMainTab, 6);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  CQAiParamPage* page = e->Page(172);
  // Later counts are compared with this one, so the test does not depend on how many triggers the
  // loaded record has.
  const int triggers = e->params.triggers.Count();

  page->Type(1176, "gate_vorr");
  // Typing changes just the text; the key is taken when the control loses focus.
  page->OnCommand(1176, kToolKillFocus);
  EXPECT_NE(CQValve::Find("gate_vorr"), nullptr);
  EXPECT_EQ(e->triggerKey, "gate_vorr");
  EXPECT_EQ(e->params.triggers.Count(), triggers + 1);
  ASSERT_NE(e->params.triggers.FindByValveName("gate_vorr"), nullptr);
  EXPECT_GE(page->GetSelection(1176), 0);
  // The new trigger's near range shows as a plain distance.
  EXPECT_FLOAT_EQ(e->CurrentTrigger()->nearRange, 60.0f);

  // Chosen again: no second trigger.
  page->OnCommand(1176, kToolKillFocus);
  EXPECT_EQ(e->params.triggers.Count(), triggers + 1);

  struct Case {
    const char* typed;
    bool message;
  } clears[] = {{"0", false}, {"bad\"name", true}, {"", false}};
  for (const Case& c : clears) {
    quiet.messages.clear();
    page->Type(1176, c.typed);
    page->OnCommand(1176, kToolKillFocus);
    EXPECT_EQ(e->triggerKey, "") << c.typed;
    EXPECT_EQ(page->GetSelection(1176), -1) << c.typed;
    EXPECT_EQ(e->CurrentTrigger(), &e->defaultTrigger);
    EXPECT_EQ(e->params.triggers.Count(), triggers + 1) << c.typed;
    EXPECT_EQ(quiet.messages.empty(), !c.message) << c.typed;
  }
  // "0" is a request to clear, so no valve by that name may be created on the way.
  EXPECT_EQ(CQValve::Find("0"), nullptr);
}

TEST_F(ParamEditor, TriggerChecksEditTheCurrentTriggersFlags) {
  CQAiParamEditor* e = open();
  e->SetSelection(kAiParamMainTab, 6);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  CQAiParamPage* page = e->Page(172);
  page->Type(1176, "alarm_kesh");
  page->OnCommand(1176, kToolKillFocus);
  // The checks are set while alarm_kesh is current, so they go to that trigger's flags. The exact
  // comparison below also fails if any other flag is left set.
  page->SetCheck(1256, 1);
  page->SetCheck(1180, 1);
  page->SetText(1192, "0.4");
  page->SetCheck(1179, 1);
  page->SetCheck(1178, 0);
  // Moves the controls' values into the trigger; the Set calls before it changed the controls
  // alone.
  page->UpdateData(true);
  CQAiTrigger* t = e->params.triggers.FindByValveName("alarm_kesh");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, CQAiTrigger::kEnabled | CQAiTrigger::kVehicleHealth | CQAiTrigger::kValue);
  EXPECT_FLOAT_EQ(t->vehicleHealth, 0.4f);
  e->OnCommand(kAiParamApply, kToolClicked);
  CQAivRecord stored = fileRecord("brask_1");
  ASSERT_NE(stored.triggers.FindByValveName("alarm_kesh"), nullptr);
  // The editor holds the near range as 60 and the store squares it: 60 * 60 = 3600.
  EXPECT_FLOAT_EQ(stored.triggers.FindByValveName("alarm_kesh")->nearRange, 3600.0f);  // squared again
}

}  // namespace

namespace {

TEST_F(ParamEditor, PictureOfTheScanningPage) {
  CQAiParamEditor* e = open(1);
  e->SetSelection(kAiParamMainTab, 4);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  CQAiParamPage* page = e->Page(170);
  ASSERT_TRUE(page->Showing());
  page->SetCheck(1263, 1);  // a live override set, the other two undecided
  page->x = 10;
  page->y = 10;
  // Fills the back buffer with one known colour, so pixels the page leaves alone are the same in
  // every run.
  clearBack(0x2104);
  qTwoDBeginDraw();
  page->Draw();
  qTwoDEndDraw();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/devtools/golden/param_page_scan.trg",
                                    region(500, 160), 500, 160),
            0);
}

}  // namespace

// ---- through the console, with injected keys and pointer ----

namespace {

// Adds real input and the HUD messages to the editor fixture, so a test can reach the parameter
// editor through the console's menu instead of calling AiParamEditorOpen().
class ParamEditorConsole : public ParamEditor {
 protected:
  void SetUp() override {
    ParamEditor::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    qInMouseSetArea(640, 480);
    ASSERT_EQ(HudMessagesCreate(), 1);
  }
  void TearDown() override {
    // Reached with the console still open, since the test never leaves it. It is left while
    // messages and input still exist; the parameter editor is closed afterwards by the base class.
    if (GameEditorActive()) GameEditorExit(0, 0, 0);
    HudMessagesDestroy();
    qInCmdMapDestroyAll();
    qInShutdown();
    ParamEditor::TearDown();
  }
};

TEST_F(ParamEditorConsole, EditVehiclesScanOverrideChangesThePilotNotTheFile) {
  // Set before the editor makes tollen_2's record from the pilot, so that record starts with 0 as
  // well and the last check means something.
  second->pilot.block.scanOnAim = 0;
  qInCmdMapCreate(176, "TestCmdMap");
  GameEditorEnter();
  twodtest::mouseScript().clear();
  twodtest::queueMouse({twodtest::mouseAt(12, kEditorOriginY + kEditorLineStep * 2 + 3)});
  // Key 57 is the console's select key. It has to be down in the poll just before the update to
  // count as a click.
  platTestInjectKey(57, true);
  qInPoll(0);
  GameEditorUpdate();  // " EDIT VEHICLES"
  platTestInjectKey(57, false);
  qInPoll(0);
  CQAiParamEditor* e = AiParamEditorCurrent();
  ASSERT_NE(e, nullptr);

  e->Click(kAiParamVehicles, 1);  // "tollen_2"
  ASSERT_EQ(e->current, 1);
  const CQAivRecord before = fileRecord("tollen_2");
  e->Click(kAiParamMainTab, 4);  // "Scanning"
  ASSERT_TRUE(e->Page(170)->Showing());
  // The live override of scan on aim: undecided, clear, set.
  e->Page(170)->Click(1263);
  e->Page(170)->Click(1263);
  ASSERT_EQ(e->Page(170)->GetCheck(1263), 1);
  e->Click(kAiParamApply);
  EXPECT_EQ(second->pilot.block.scanOnAim, 1);
  const CQAivRecord after = fileRecord("tollen_2");
  // Same result as the store test, this time from a click on each control: the pilot takes the
  // override and the record stays identical.
  EXPECT_EQ(std::memcmp(&after.block, &before.block, sizeof after.block), 0);
  EXPECT_EQ(after.block.scanOnAim, 0);
}

}  // namespace

namespace {

TEST_F(ParamEditor, TypedRegionsLoadTheNamedNetAndZeroClears) {
  // Declared first so that the net added below lasts as long as the test body does.
  aitest::NetScope nets;
  aitest::AddNet("reg_inside_quarry", 108,
                 {aitest::Node(0, 0, 0, {1}), aitest::Node(1, 0, 10, {2}), aitest::Node(2, 10, 0, {0})},
                 "reg_inside_quarry");
  CQAiParamEditor* e = open();
  e->SetSelection(kAiParamMainTab, 6);
  e->OnCommand(kAiParamMainTab, kToolSelChange);
  CQAiParamPage* page = e->Page(172);
  page->Type(1176, "beacon_osk");
  page->OnCommand(1176, kToolKillFocus);
  // Typing a key first gives the page a trigger of its own; otherwise the regions would be set on
  // the default trigger.
  ASSERT_NE(e->CurrentTrigger(), &e->defaultTrigger);

  struct Case {
    const char* typed;
    bool region;
  } cases[] = {
      {"reg_inside_quarry", true},   // loaded from its file and listed
      {"reg_inside_quarry", true},   // now chosen from the list
      {"0", false},                  // clears
      {"no_such_net", false},        // nothing to load: cleared too
      {"bad\x01name", false},
  };
  for (const Case& c : cases) {
    page->Type(1177, c.typed);
    page->OnCommand(1177, kToolKillFocus);
    EXPECT_EQ(e->CurrentTrigger()->region != nullptr, c.region) << c.typed;
    EXPECT_EQ(page->GetSelection(1177) >= 0, c.region) << c.typed;
    if (c.region) {
      // Both ways must give the one registered net, so choosing it again does not load a second
      // copy.
      EXPECT_EQ(e->CurrentTrigger()->region, AiNamedNetFind("reg_inside_quarry"));
    }
  }
  // Closed here and not left to TearDown, because the local nets scope ends with this body, and
  // the editor should not outlast a net its trigger points to.
  AiParamEditorClose();
}

}  // namespace
