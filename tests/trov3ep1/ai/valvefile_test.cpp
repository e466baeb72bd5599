// The valve file: record parsing, building valves and their actions, logic
// values, delayed updates, team masks and cycles that must end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "../vehicles/objects_support.h"
#include "AiReport.h"
#include "ValveFile.h"
#include "valve_support.h"
#include "qent.h"
#include "qrdr.h"

namespace {

// The caller must pass the tree on: load gives it to the valve file through AdoptTree, while a
// test that keeps it frees it with qRdrFree.
QRdrNode* parse(const std::string& text) { return qRdrParseMemory("test", text.data(), text.size()); }

// Counts its calls and keeps the value the valve had at each.
struct Probe : CQValveAction {
  // Only the pointer is kept, so the test's vector has to outlive the last change of the valve.
  explicit Probe(std::vector<int32_t>* seen) : seen(seen) {}
  void OnValveChanged(CQValve* valve) override { seen->push_back(valve->GetValue()); }
  std::vector<int32_t>* seen;
};

using valvetest::AiController;

class Valves : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    AiDataSetReportSink(&collect, this);
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it is taken away before the rest is torn down
    // and the fixture dies.
    AiDataSetReportSink(nullptr, nullptr);
    ValveDeleteAll();
    ValveFile().Unload();
    qEntDeleteAll();
    scenetest::SceneTest::TearDown();
  }
  static void collect(const char* text, void* user) { static_cast<Valves*>(user)->reports.push_back(text); }
  void load(const std::string& records) {
    // The outer parentheses matter: a record file takes records only from a single top-level list,
    // so bare name and record pairs would count as none.
    ValveFile().AdoptTree(parse("(" + records + ")"));
    ValveFileLoad();
  }
  // A vehicle of that name whose controller carries AI parameters.
  AiController* vehicle(const char* name, bool trov = false) {
    auto* v = new objtest::Vehicle(0, trov);
    v->Bind(name);
    auto* c = new AiController(v);
    // The fixture owns the controller, as the vehicle gets only a raw pointer. Fixture members die
    // after TearDown, so the controller is still there when qEntDeleteAll runs.
    controllers.emplace_back(c);
    v->controller = c;
    vehicles.push_back(v);
    return c;
  }
  std::vector<std::string> reports;
  std::vector<std::unique_ptr<AiController>> controllers;
  std::vector<objtest::Vehicle*> vehicles;
};

TEST_F(Valves, ValueIsSetWithoutRunningListeners) {
  std::vector<int32_t> seen;
  // The probe is attached before the load, so it would catch a notification if the file's starting
  // value were set through the listeners.
  CQValve::GetOrCreate("gate")->AddAction(new Probe(&seen));
  load("gate (value 3)");
  EXPECT_EQ(CQValve::Find("gate")->GetValue(), 3);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(ValveFile().IsLoaded());  // released after the load
}

TEST_F(Valves, AllZeroCreatesItsListedValvesAndItsActionsSeeTheNewValue) {
  load("alarm (all_zero namelist (door_a door_b))");
  CQValve* alarm = CQValve::Find("alarm");
  CQValve* a = CQValve::Find("door_a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(CQValve::Find("door_b"), nullptr);
  EXPECT_EQ(a->GetValue(), 0);
  EXPECT_EQ(alarm->GetValue(), 1);
  std::vector<int32_t> seen;
  alarm->AddAction(new Probe(&seen));
  a->SetValue(5);
  // Both doors start at 0, which makes alarm 1. Setting door_a to 5 turns it to 0, and the probe
  // runs once and already reads the new 0.
  EXPECT_EQ(seen, std::vector<int32_t>{0});
  alarm->SetValue(9);  // a logic value ignores sets
  EXPECT_EQ(alarm->GetValue(), 0);
  EXPECT_TRUE(reports.empty());
}

// The listed valves are new and therefore 0, so any_zero gives 1 and the two nonzero words give 0.
// In the first case all_nonzero would give 0, so the 1 shows that any_zero won. The words may
// stand before or after namelist.
TEST_F(Valves, LogicWordsAndTheirEmptyListValues) {
  struct Case {
    const char* record;
    int32_t value;
  } cases[] = {{"(any_zero all_nonzero namelist (x y))", 1}, {"(namelist (x y) all_nonzero)", 0},
               {"(any_nonzero namelist (x))", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Without this the next case would redefine "logic" and be refused as a conflicting
    // definition.
    ValveDeleteAll();
    load(std::string("logic ") + c.record);
    EXPECT_EQ(CQValve::Find("logic")->GetValue(), c.value);
  }
  // Two words: the first in the order any_nonzero, any_zero, all_nonzero, all_zero.
  EXPECT_NE(dynamic_cast<CQValveAnyNonzero*>(CQValve::Find("logic")->value), nullptr);
  ValveDeleteAll();
  load("logic (any_zero all_nonzero namelist (x))");
  EXPECT_NE(dynamic_cast<CQValveAnyZero*>(CQValve::Find("logic")->value), nullptr);
  // A file can't produce these, since a logic word without names is refused, so the values are
  // built directly. Over an empty list the "any" forms answer 0 and the "all" forms 1.
  const std::vector<CQValve*> none;
  CQValveAnyNonzero anyNonzero(none);
  CQValveAnyZero anyZero(none);
  CQValveAllNonzero allNonzero(none);
  CQValveAllZero allZero(none);
  EXPECT_EQ(anyNonzero.Get(), 0);
  EXPECT_EQ(anyZero.Get(), 0);
  EXPECT_EQ(allNonzero.Get(), 1);
  EXPECT_EQ(allZero.Get(), 1);
}

TEST_F(Valves, NamelistMismatchesAndASecondLogicDefinitionAreReported) {
  // The second "l" is refused as a whole, so the first definition stands. "e" has a logic word but
  // no names; "n" has names but no logic word, and still gets its plain value 2.
  load("l (any_zero namelist (a)) l (all_zero namelist (b) update other) e (all_zero) n (namelist (a) value 2)");
  const std::vector<std::string> expected = {
      "Conflicting definition for valve \"l\"",
      "Failed to create valve \"l\"",
      "Expected non empty namelist for valve \"e\"",
      "Expected no namelist for valve \"n\"",
  };
  EXPECT_EQ(reports, expected);
  EXPECT_NE(dynamic_cast<CQValveAnyZero*>(CQValve::Find("l")->value), nullptr);
  EXPECT_EQ(CQValve::Find("b"), nullptr);  // the refused record built nothing
  EXPECT_EQ(CQValve::Find("other"), nullptr);
  EXPECT_EQ(CQValve::Find("n")->GetValue(), 2);
}

TEST_F(Valves, BadTagsAndMissingTargetsAreReportedAndTheRestIsBuilt) {
  // Malformed tags are reported first, then the actions that can't be built. Only "gate_open" is
  // reported of the two animations, because the "_once" form replaces the plain one. In destroy,
  // the number 7 stands where a name is needed.
  load("v (value x sound (beep) animation_once (gate_open 2) animation (other 1) scan_aim (ghost 1 4) "
       "leaveNetRange (ghost 30 1) destroy (7 1) missionreset 1 missioncomplete 2 update probe)");
  const std::vector<std::string> expected = {
      "valve \"v\": tag value needs an integer",
      "valve \"v\": tag sound needs a name and a trigger",
      "valve \"v\": tag destroy needs an entity name and a trigger",
      "Failed to get animation \"gate_open\" for valve \"v\"",
      "Failed to create scan aim on vehicle \"ghost\" for valve \"v\"",
      "Failed to create leaveNetRange on \"ghost\" for valve \"v\"",
      "Failed to create mission reset for valve \"v\"",
      "valve \"v\": missioncomplete does not complete the mission",
  };
  EXPECT_EQ(reports, expected);
  std::vector<int32_t> seen;
  CQValve::Find("probe")->AddAction(new Probe(&seen));
  // An update runs the target's actions without passing the value on: v becomes 6, yet the probe
  // still reads 0 from its own valve. A delayed update, tested below, does carry the value.
  CQValve::Find("v")->SetValue(6);
  EXPECT_EQ(seen, std::vector<int32_t>{0});  // the update was still built
}

TEST_F(Valves, SwitchAndSetActionsChangeTheNamedVehiclesParameters) {
  AiController* grunt = vehicle("grunt");
  grunt->params.block.scanOnAim = 0;
  grunt->params.block.mayLeaveNet = 1;
  // Each group gives the vehicle, the new setting and the trigger, the valve value at which it is
  // applied. Value 3 matches no trigger and so changes nothing.
  load("v (scan_aim (grunt 1 4) canleave (grunt 0 4) retreat_time (grunt 1 5) leaveNetRange (grunt 30 4) "
       "attack_radius (grunt 12.5 4) attack_strategy (grunt 3 5))");
  EXPECT_TRUE(reports.empty()) << reports.front();
  CQValve* v = CQValve::Find("v");
  v->SetValue(3);
  EXPECT_EQ(grunt->params.block.scanOnAim, 0);
  v->SetValue(4);
  EXPECT_EQ(grunt->params.block.scanOnAim, 1);
  EXPECT_EQ(grunt->params.block.mayLeaveNet, 0);
  // The range is stored squared, 30 * 30 = 900, while the attack radius below stays as written.
  EXPECT_FLOAT_EQ(grunt->params.block.leaveNetRange, 900.0f);
  EXPECT_FLOAT_EQ(grunt->params.block.attackRadius, 12.5f);
  v->SetValue(5);
  EXPECT_EQ(grunt->params.block.mayLeaveNet, 1);
  EXPECT_EQ(grunt->params.block.attackStrategy, 3);
}

TEST_F(Valves, NameActionsFindTheirTargetWhenTheyFire) {
  // No vehicle has this name yet and nothing is reported, unlike scan_aim, which looks for its
  // vehicle during the load and reports a missing one.
  load("v (destroy (tank 1) setteam (tank 34 2) shutdown (tank 1 3) teleport (tank (1 2 3) 90 4))");
  EXPECT_TRUE(reports.empty());
  CQValve* v = CQValve::Find("v");
  v->SetValue(1);  // no tank yet: nothing happens
  vehicle("tank");
  objtest::Vehicle* tank = vehicles.back();
  // The valve already stands at 1; going through 0 makes the next set a real change.
  v->SetValue(0);
  v->SetValue(1);
  EXPECT_EQ(tank->destroyed, 1);
  // Set by hand so that the test can see setteam mark the relations as out of date.
  teamRelationsCurrent = true;
  v->SetValue(2);
  EXPECT_EQ(tank->teamMask, 0x6u);
  EXPECT_FALSE(teamRelationsCurrent);
  v->SetValue(3);  // not a Trov: no shutdown, no fault
  v->SetValue(4);
}

// Each group of five bits names one mask bit, taken from the low end until nothing is left. 34 is
// 1 * 32 + 2, so bits 2 and 1 give 0x6. All ones give six groups of 31 and a last group of 3,
// hence bits 31 and 3. Bit 0 is left out of both friends and enemies, so team 0 has no friends;
// enemies are the remaining bits outside the mask.
TEST(ValveTeams, MasksFromFiveBitGroups) {
  struct Case {
    uint32_t team, mask, friends, enemies;
  } cases[] = {
      {34, 0x6u, 0x6u, ~0x6u & ~1u},
      {0, 0x1u, 0x0u, 0xFFFFFFFEu},
      {1, 0x2u, 0x2u, ~0x3u},
      {0xFFFFFFFFu, 0x80000000u | 0x8u, 0x80000008u, ~0x80000009u},  // a negative team ends too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    uint32_t mask, friends, enemies;
    ValveTeamMasks(c.team, &mask, &friends, &enemies);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(friends, c.friends);
    EXPECT_EQ(enemies, c.enemies);
  }
}

TEST_F(Valves, SoundOnceDropsItsSoundAfterTheFirstFiring) {
  char fakeSound = 0;  // never played: sound is off in the tests
  auto* sound = reinterpret_cast<QSound*>(&fakeSound);
  CQValve* v = CQValve::GetOrCreate("v");
  auto* once = new CQValveSoundOnceAction(sound, 2);
  auto* always = new CQValveSoundAction(sound, 2);
  v->AddAction(once);
  v->AddAction(always);
  // 1 is not the trigger, so the one-time action must still hold its sound.
  v->SetValue(1);
  EXPECT_EQ(once->sound, sound);
  v->SetValue(2);
  EXPECT_EQ(once->sound, nullptr);
  EXPECT_EQ(always->sound, sound);
  // The parse: the "_once" form wins over the plain one.
  CQValveRecord record;
  QRdrNode* tree = parse("(s (sound (a 1) sound_once (b 2)))");
  // list[1] is the outer list of the text, and its list[2] is the record that follows the name
  // "s".
  ASSERT_TRUE(record.Parse(&tree->value.list[1].value.list[2], "s"));
  EXPECT_EQ(record.soundName, "b");
  EXPECT_EQ(record.soundTrigger, 2);
  EXPECT_EQ(record.soundOnce, 1);
  // This tree was never adopted by a file, so the test frees it.
  qRdrFree(tree);
}

TEST_F(Valves, DelayedUpdateIsDueAfterItsDelayAndRunsOnce) {
  load("a (delayupdate (b 2.0))");
  CQValve* a = CQValve::Find("a");
  CQValve* b = CQValve::Find("b");
  std::vector<int32_t> seen;
  b->AddAction(new Probe(&seen));
  // The update falls due at 0 + 2.0 and runs only once the time is past that: the tick at exactly
  // 2.0 leaves b alone, the one at 2.01 gives it a's 7.
  a->SetValue(7);  // mission time 0
  ASSERT_TRUE(ValveHasPendingActions());
  ValveTickPendingActionsAt(1.0f);
  ValveTickPendingActionsAt(2.0f);
  EXPECT_EQ(b->GetValue(), 0);
  ValveTickPendingActionsAt(2.01f);
  EXPECT_EQ(b->GetValue(), 7);
  EXPECT_EQ(seen, std::vector<int32_t>{7});
  EXPECT_FALSE(ValveHasPendingActions());
  ValveTickPendingActionsAt(5.0f);
  EXPECT_EQ(seen.size(), 1u);
}

// Much of the check is that the test ends at all: a cycle followed without a stop would recurse or
// loop forever.
TEST_F(Valves, CyclicFilesLoadAndRun) {
  // Update and logic cycles, and a delay cycle whose updates start new delays
  // while the pending list is being ticked.
  load("a (update b) b (update a) l1 (any_nonzero namelist (l2)) l2 (any_nonzero namelist (l1) update a) "
       "p (delayupdate (q 1.0)) q (delayupdate (p 1.0))");
  EXPECT_TRUE(reports.empty()) << reports.front();
  std::vector<int32_t> seen;
  CQValve::Find("a")->AddAction(new Probe(&seen));
  CQValve::Find("a")->SetValue(1);
  // Notify runs the listeners without setting a value, which a logic valve would ignore anyway.
  CQValve::Find("l1")->Notify();
  EXPECT_FALSE(seen.empty());
  // l1 and l2 list each other: asked again while computing, a value answers 0.
  EXPECT_EQ(CQValve::Find("l1")->GetValue(), 0);
  EXPECT_EQ(CQValve::Find("l2")->GetValue(), 0);
  CQValve* p = CQValve::Find("p");
  p->SetValue(3);
  for (float t = 1.5f; t < 10.0f; t += 1.0f) ValveTickPendingActionsAt(t);
  EXPECT_EQ(CQValve::Find("q")->GetValue(), 3);
  EXPECT_EQ(p->GetValue(), 3);
}

TEST_F(Valves, UpdatesStartedWhileTickingWaitForTheNextTick) {
  // r and its inverse feed each other with updates already due: each tick
  // flips r once instead of looping inside one tick.
  load("inv (all_zero namelist (r) delayupdate (r -1.0))");
  CQValve* r = CQValve::Find("r");
  r->SetValue(1);
  std::vector<int32_t> values;
  // Setting r to 1 made inv 0 and queued that 0 for r. The first tick sets r to 0, so inv becomes
  // 1 and queues a 1 for the second tick, and so on. The delay of -1.0 makes each update due even
  // at time 0.
  for (int tick = 0; tick < 4; ++tick) {
    ValveTickPendingActionsAt(0.0f);
    values.push_back(r->GetValue());
  }
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 0, 1}));
  // The last tick's change of r has queued one more update, so the list doesn't run dry.
  EXPECT_TRUE(ValveHasPendingActions());
}

}  // namespace
