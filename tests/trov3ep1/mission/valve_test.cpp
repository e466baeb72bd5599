// Valves: one per name, notification order, computed holders, the pending
// timed actions on the mission clock, conditions and the "bapon" listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Valve.h"

namespace {

// Checks named valves through free functions that work on shared, program-wide state, so the
// fixture clears that state before and after each test. SetValue asks the valve's value holder for
// its current answer, compares it with the given value and, on a difference, notifies the attached
// actions in order. Pending actions are separate: they wait until ValveTickPendingActionsAt passes
// a time beyond their due time. The small action and holder classes here make these steps visible
// through a log or a counter.
class Valves : public ::testing::Test {
 protected:
  void SetUp() override { ValveDeleteAll(); }  // earlier suites in this program may leave valves
  void TearDown() override { ValveDeleteAll(); }
};

// Records each change it sees.
class Recorder : public CQValveAction {
 public:
  Recorder(std::vector<std::string>* log, const char* tag) : log(log), tag(tag) {}
  // The value is read back from the valve, so the log shows what its holder answers after the
  // change, not the argument given to SetValue.
  void OnValveChanged(CQValve* v) override { log->push_back(tag + ":" + v->GetName() + "=" + std::to_string(v->GetValue())); }
  std::vector<std::string>* log;
  std::string tag;
};

// Sets a valve once the mission time is past its due time, then deletes itself.
class DelayedSet : public CQValveAction {
 public:
  DelayedSet(CQValve* target, int32_t value, float due, int* fired) : target(target), value(value), due(due), fired(fired) {}
  bool Tick(float now) override {
    // Strict comparison: due at 2.0, the action still waits at exactly 2.0 and fires at 2.05.
    if (due >= now) return false;
    target->SetValue(value);
    ++*fired;
    // No member may be touched after this line. The result true goes with an action that no longer
    // exists, false with one still waiting.
    delete this;
    return true;
  }
  CQValve* target;
  int32_t value;
  float due;
  int* fired;
};

// Always one, whatever is set.
class One : public CQValveValue {
 public:
  int32_t Get() override { return 1; }
};

TEST_F(Valves, OneValvePerExactName) {
  CQValve* a = CQValve::GetOrCreate("gate");
  EXPECT_EQ(CQValve::GetOrCreate("gate"), a);
  // Names are compared with case, so this makes a second valve, and "GATE" below matches neither.
  CQValve* b = CQValve::GetOrCreate("Gate");
  EXPECT_NE(a, b);
  EXPECT_EQ(CQValve::GetOrCreate(nullptr), nullptr);
  EXPECT_EQ(CQValve::Find("GATE"), nullptr);
  EXPECT_EQ(CQValve::Find("Gate"), b);
  ASSERT_EQ(ValveList().size(), 2u);
  EXPECT_EQ(ValveList()[0], a);
  EXPECT_EQ(a->GetValue(), 0);
  EXPECT_TRUE(a->value->IsPlain());
}

TEST_F(Valves, SetValueNotifiesEveryActionOnceInAttachmentOrderOnlyOnChange) {
  std::vector<std::string> log;
  CQValve* v = CQValve::GetOrCreate("door");
  ASSERT_TRUE(v->AddAction(new Recorder(&log, "first")));
  ASSERT_TRUE(v->AddAction(new Recorder(&log, "second")));
  ASSERT_TRUE(v->AddAction(new Recorder(&log, "third")));
  ASSERT_NE(v->listener->AsList(), nullptr);
  // SetValue answers the previous value. A new valve holds 0, so setting 0 changes nothing and the
  // log stays empty.
  EXPECT_EQ(v->SetValue(0), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(v->SetValue(5), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first:door=5", "second:door=5", "third:door=5"}));
  EXPECT_EQ(v->SetValue(7), 5);
  EXPECT_EQ(log.size(), 6u);
  EXPECT_FALSE(v->AddAction(nullptr));
}

TEST_F(Valves, ComputedHolderNotifiesWhenTheGivenValueDiffers) {
  std::vector<std::string> log;
  CQValve* v = CQValve::GetOrCreate("logic");
  // The holder is a raw pointer, so the old one must be deleted by hand before it is replaced, or
  // it would leak.
  delete v->value;
  v->value = new One;
  v->AddAction(new Recorder(&log, "r"));
  EXPECT_EQ(v->SetValue(1), 1);
  EXPECT_TRUE(log.empty());
  // The holder still answers 1, which differs from the given 0, so the action runs. Both the
  // returned old value and the logged new one are 1.
  EXPECT_EQ(v->SetValue(0), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"r:logic=1"}));
}

TEST_F(Valves, DelayedActionFiresTheFrameAfterItIsDue) {
  CQValve* target = CQValve::GetOrCreate("later");
  int fired = 0;
  ASSERT_TRUE(ValveAddPendingAction(new DelayedSet(target, 3, 2.0f, &fired)));
  struct Frame {
    float now;
    int fired;
    bool pending;
  } frames[] = {{1.0f, 0, true}, {2.0f, 0, true}, {2.05f, 1, false}, {3.0f, 1, false}};
  for (const Frame& f : frames) {
    ValveTickPendingActionsAt(f.now);
    EXPECT_EQ(fired, f.fired) << f.now;
    EXPECT_EQ(ValveHasPendingActions(), f.pending) << f.now;
  }
  EXPECT_EQ(target->GetValue(), 3);
}

TEST_F(Valves, PendingListDeletesItselfWhenItsLastActionFires) {
  CQValve* target = CQValve::GetOrCreate("t");
  int fired = 0;
  ValveAddPendingAction(new DelayedSet(target, 1, 1.0f, &fired));
  ValveAddPendingAction(new DelayedSet(target, 2, 3.0f, &fired));
  // 1.5 is past the first due time, 1.0, but not the second, 3.0, so one action stays pending.
  ValveTickPendingActionsAt(1.5f);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(ValveHasPendingActions());
  ValveTickPendingActionsAt(3.5f);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(ValveHasPendingActions());
  // A later delayed action starts a new slot content.
  ValveAddPendingAction(new DelayedSet(target, 9, 4.0f, &fired));
  EXPECT_TRUE(ValveHasPendingActions());
  ValveTickPendingActionsAt(4.5f);
  EXPECT_EQ(target->GetValue(), 9);
  // Unfired actions go with the valves.
  ValveAddPendingAction(new DelayedSet(target, 1, 99.0f, &fired));
  ValveAddPendingAction(new DelayedSet(target, 1, 99.0f, &fired));
  ValveDeleteAll();
  EXPECT_FALSE(ValveHasPendingActions());
  EXPECT_TRUE(ValveList().empty());
}

TEST_F(Valves, ConditionListsHoldWhenAnyHolds) {
  CQValve* a = CQValve::GetOrCreate("a");
  CQValve* b = CQValve::GetOrCreate("b");
  // b is left at its initial 0, which is why the condition {b, 0} holds below.
  a->SetValue(2);
  struct Case {
    const char* name;
    std::vector<CQValveCondition> list;
    bool holds;
  } cases[] = {
      {"empty never holds", {}, false},
      {"one that holds", {{a, 2}}, true},
      {"none holds", {{a, 1}, {b, 1}}, false},
      {"the second holds", {{a, 1}, {b, 0}}, true},
      {"no valve", {{nullptr, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValveConditionsAnyHold(c.list), c.holds) << c.name;
}

TEST_F(Valves, BaponIsZeroWithoutAPlayerVehicle) {
  CQPhaseListener& listener = gBaponListener;
  EXPECT_EQ(listener.OnMissionStart(), 1);
  // SetUp removed all valves, so a valve found here was made by the mission start.
  CQValve* v = CQValve::Find("bapon");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetValue(), 0);
  EXPECT_EQ(listener.OnMissionUnload(), 1);
}

}  // namespace
