// The order queue: suspend and resume notifications, the repeat loop,
// popping down to an order, pending actions, and the hold order that refills
// an emptied queue.
#include <gtest/gtest.h>

#include "pilot_support.h"

namespace {

using pilottest::CountingDef;
using pilottest::OneStateProgram;

// The bottom order uses base and the orders pushed above it mostly use upper, so the separate
// counts tell which order was notified. The pilot is handed the address of controls and the
// program that of base, so each is declared after what it points to.
struct Queue : ::testing::Test {
  aitest::World world;
  aitest::Controls controls;
  CQAiPilot pilot{nullptr, &controls};
  CountingDef base, upper;
  OneStateProgram program{&base};

  void SetUp() override { ASSERT_TRUE(pilot.SetProgram(&program)); }
  // Leaves exactly one order, whatever the queue held before. The counts in base and upper are not
  // reset here, so a test that calls this in a loop must clear those it compares.
  void StartBase() {
    pilot.ClearOrders();
    pilot.PushState(&program, &base);
  }
};

TEST_F(Queue, PushAndPopNotifyTheOrderBelowOnceEachAndKeepItsState) {
  StartBase();
  CQAiState* below = pilot.TopOrder()->State();
  pilot.PushState(&program, &upper);
  EXPECT_EQ(base.counts.covered, 1);
  EXPECT_EQ(base.counts.resumed, 0);
  EXPECT_EQ(upper.counts.covered, 0);
  // PopOrder returns 1 here because an order is left below. Popping the last one returns 0, even
  // though a hold order then takes its place.
  EXPECT_EQ(pilot.Queue().PopOrder(), 1);
  EXPECT_EQ(base.counts.covered, 1);
  EXPECT_EQ(base.counts.resumed, 1);
  ASSERT_EQ(pilot.OrderCount(), 1u);
  EXPECT_EQ(pilot.TopOrder()->State(), below);
  EXPECT_EQ(below->Definition(), &base);
}

TEST_F(Queue, PopOrdersToTheBaseResumesAfterEveryPopAndKeepsTheBase) {
  StartBase();
  CQAiOrder* bottom = pilot.BottomOrder();
  for (int i = 0; i < 3; ++i) pilot.PushState(&program, &upper);
  ASSERT_EQ(pilot.OrderCount(), 4u);
  pilot.PopOrdersTo(bottom);
  EXPECT_EQ(pilot.OrderCount(), 1u);
  EXPECT_EQ(pilot.TopOrder(), bottom);
  // Two pops land on upper orders, the third on the base.
  EXPECT_EQ(upper.counts.resumed, 2);
  EXPECT_EQ(base.counts.resumed, 1);
}

// The given order is popped along with those above it, so passing the middle of three leaves one.
// The last order is the exception: it stays whether it is named itself or null is passed.
TEST_F(Queue, PopOrdersToStopsBelowTheGivenOrderAndNeverPopsTheLast) {
  StartBase();
  pilot.PushState(&program, &upper);
  CQAiOrder* middle = pilot.TopOrder();
  pilot.PushState(&program, &upper);
  pilot.PopOrdersTo(middle);
  EXPECT_EQ(pilot.OrderCount(), 1u);  // the middle went too
  EXPECT_EQ(pilot.TopOrder()->State()->Definition(), &base);
  pilot.PopOrdersTo(pilot.TopOrder());
  EXPECT_EQ(pilot.OrderCount(), 1u);
  pilot.PopOrdersTo(nullptr);
  EXPECT_EQ(pilot.OrderCount(), 1u);
}

// One RunOrders call ticks once plus once for each repeat asked for, so repeatFor 5 gives 6 ticks,
// and the flag is clear again on return.
TEST_F(Queue, TheRepeatLoopTicksUntilATickLeavesTheFlagClear) {
  const struct {
    int repeats;
    int ticks;
  } cases[] = {{0, 1}, {1, 2}, {5, 6}};
  for (const auto& c : cases) {
    StartBase();
    base.counts.ticks = 0;
    base.counts.repeatFor = c.repeats;
    pilot.Queue().RunOrders(0.1f);
    EXPECT_EQ(base.counts.ticks, c.ticks) << c.repeats;
    EXPECT_FALSE(pilot.Queue().Repeat());
  }
}

struct Recorder : CQAiAction {
  explicit Recorder(std::vector<int>* log, int id) : log(log), id(id) {}
  void Run(CQAiOrderQueue&) override { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

TEST_F(Queue, OnePendingActionRunsPerPassAndOnlyUnderAnOrderAllowingIt) {
  StartBase();
  std::vector<int> log;
  pilot.Queue().AddAction(new Recorder(&log, 1));
  pilot.Queue().AddAction(new Recorder(&log, 2));
  pilot.Queue().AddActionFirst(new Recorder(&log, 0));
  // An action that may not run is kept, not dropped: the same three are still waiting when the
  // flag is set to 1. The one added with AddActionFirst then runs ahead of the two added earlier.
  pilot.TopOrder()->callbacksAllowed = 0;
  pilot.Queue().RunOrders(0.1f);
  EXPECT_TRUE(log.empty());
  pilot.TopOrder()->callbacksAllowed = 1;
  pilot.Queue().RunOrders(0.1f);
  EXPECT_EQ(log, (std::vector<int>{0}));
  base.counts.repeatFor = 1;  // a second pass in the same frame takes the next
  pilot.Queue().RunOrders(0.1f);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(pilot.Queue().ActionCount(), 0u);
}

// The action runs before the tick in its pass, so the single RunOrders call already ticks the new
// state once. The order count falls to 1 because the base order is reused with a new state rather
// than replaced.
TEST_F(Queue, PopAndSwitchPopsTheTopAndSwitchesTheOrderBelow) {
  StartBase();
  pilot.PushState(&program, &upper);
  CountingDef next;
  pilot.Queue().AddAction(new AiPopAndSwitchAction(&next));
  pilot.Queue().RunOrders(0.1f);
  ASSERT_EQ(pilot.OrderCount(), 1u);
  EXPECT_EQ(pilot.TopOrder()->State()->Definition(), &next);
  EXPECT_EQ(next.counts.ticks, 1);
}

TEST_F(Queue, PopOrderIfProgramLeavesOtherProgramsAlone) {
  StartBase();
  // This program shares its definition with the top order's state, so the refusal below shows that
  // programs are compared, not definitions. The base order has the matching program too, yet the
  // last call pops just the top one.
  OneStateProgram other(&upper);
  pilot.PushState(&program, &upper);
  EXPECT_EQ(pilot.Queue().PopOrderIfProgram(&other), 0);
  EXPECT_EQ(pilot.Queue().PopOrderIfProgram(nullptr), 0);
  EXPECT_EQ(pilot.OrderCount(), 2u);
  EXPECT_EQ(pilot.Queue().PopOrderIfProgram(&program), 1);
  EXPECT_EQ(pilot.OrderCount(), 1u);
}

TEST_F(Queue, AnEmptiedQueueGetsOneHoldOrderBeforeAnythingReadsIt) {
  OneStateProgram other(&upper);
  // The lambdas capture nothing so that they convert to plain function pointers, and therefore
  // take the fixture as an argument.
  const struct {
    const char* what;
    void (*empty)(Queue&);
  } cases[] = {
      {"cancel the base program", [](Queue& t) { EXPECT_EQ(t.pilot.CancelProgram(&t.program), 1); }},
      {"pop the last order", [](Queue& t) { EXPECT_EQ(t.pilot.Queue().PopOrder(), 0); }},
      {"finish the base order",
       [](Queue& t) {
         t.pilot.TopOrder()->Finish();
         t.pilot.Queue().PopFinished();
       }},
  };
  for (const auto& c : cases) {
    StartBase();
    pilot.PushState(&program, &upper);
    pilot.PopOrder();
    c.empty(*this);
    ASSERT_EQ(pilot.OrderCount(), 1u) << c.what;
    EXPECT_EQ(pilot.TopOrder()->Program(), AiHoldProgram()) << c.what;
    EXPECT_EQ(pilot.BottomOrder(), pilot.TopOrder()) << c.what;
    pilot.Queue().RunOrders(0.1f);  // runs the hold state without a fault
    EXPECT_EQ(pilot.CancelProgram(&other), 0) << c.what;
    // SetProgram replaces the hold order instead of stacking on it, so the count stays 1.
    EXPECT_TRUE(pilot.SetProgram(&program)) << c.what;
    ASSERT_EQ(pilot.OrderCount(), 1u) << c.what;
    EXPECT_EQ(pilot.TopOrder()->Program(), &program) << c.what;
  }
}

// The queue's own PushState takes no program and carries on the top order's. States point back to
// their order and callers hold order pointers, so growing the queue by 40 must not relocate the
// existing ones; otherwise those pointers would dangle.
TEST_F(Queue, PushStateKeepsTheTopOrdersProgramAndOrdersNeverMove) {
  StartBase();
  CQAiOrder* bottom = pilot.BottomOrder();
  CQAiState* bottomState = bottom->State();
  for (int i = 0; i < 40; ++i) pilot.Queue().PushState(&upper);
  EXPECT_EQ(pilot.TopOrder()->Program(), &program);
  EXPECT_EQ(pilot.BottomOrder(), bottom);
  EXPECT_EQ(bottom->State(), bottomState);
  EXPECT_EQ(bottomState->Order(), bottom);
}

}  // namespace
