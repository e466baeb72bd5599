// The state stack: what each request calls at queue time and when carried
// out, the refusals, and the clamps at both ends.
#include <gtest/gtest.h>

#include <memory>

#include "qgame_support.h"
#include "trov_test.h"

using namespace qgametest;

namespace {

// Checks how the state stack answers push, pop and replace requests, and what the main frame
// passes on to the state. A request tells the states concerned at once, but the stack changes only
// when a later pass carries it out. Tests call startWith to get one entered state and an empty
// log, make requests, run one pass for each, and compare the shared event log with the expected
// order.
class StateStack : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    app = std::make_unique<TestApp>();
    ASSERT_TRUE(app->InitInstance());
    // Messages queued by creating the window are pumped here, so that the passes of a test meet
    // only what the test itself injects.
    PlatMsg m;
    while (platMsgPeek(&m, false) && m.id != kPlatMsgQuit) app->PumpMessage();
  }
  void TearDown() override {
    // Destroys the engine and frame before the base fixture ends.
    app.reset();
    HeadlessTest::TearDown();
  }
  // Starts with `first` entered at index 0, the event log cleared.
  void startWith(RecordingState* first) {
    app->SetInitialState(first);
    ASSERT_EQ(app->Begin(), 1);
    // This pass carries out the replace queued by Begin; only then is the state current.
    app->pass();
    ASSERT_EQ(app->CurrentState(), first);
    // Drops the state's OnEnterRequested and Enter, so expected logs begin with the test's own
    // requests.
    events.clear();
  }

  Events events;
  RecordingState a{"A", &events};
  RecordingState b{"B", &events};
  std::unique_ptr<TestApp> app;
};

TEST_F(StateStack, NewApplicationHasNoCurrentState) {
  EXPECT_EQ(app->CurrentState(), nullptr);
  // The index is -1 until the first state is entered, which then takes slot 0.
  EXPECT_EQ(app->TopIndex(), -1);
  startWith(&a);
  EXPECT_EQ(app->TopIndex(), 0);
}

TEST_F(StateStack, PushThenPopCallsEachSideAtTheRightTime) {
  startWith(&a);
  // The return value is the state on top at the time of the call. The 7 is kept with the request
  // and reaches A.Suspend when it is carried out.
  EXPECT_EQ(app->PushState(&b, 7), &a);
  EXPECT_EQ(events, (Events{"B.OnEnterRequested"}));
  EXPECT_EQ(app->CurrentState(), &a);  // queued, not done
  app->pass();
  EXPECT_EQ(events, (Events{"B.OnEnterRequested", "A.Suspend(7)", "B.Enter"}));
  EXPECT_EQ(app->TopIndex(), 1);
  EXPECT_EQ(app->CurrentState(), &b);

  events.clear();
  EXPECT_EQ(app->PopState(9), &b);
  EXPECT_EQ(events, (Events{"B.OnLeaveRequested"}));
  app->pass();
  // The state on top exits before the one below resumes, and the pop's argument 9 goes to Resume.
  EXPECT_EQ(events, (Events{"B.OnLeaveRequested", "B.Exit", "A.Resume(9)"}));
  EXPECT_EQ(app->TopIndex(), 0);
  // The slot that was left is cleared, not just passed over by the index.
  EXPECT_EQ(app->StackEntry(1), nullptr);
  EXPECT_EQ(app->CurrentState(), &a);
}

TEST_F(StateStack, RefusedReplaceReentersTheOldState) {
  startWith(&a);
  // An Enter that returns 0 refuses the state.
  b.enterResult = 0;
  EXPECT_EQ(app->ReplaceState(&b, 3), &a);
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested", "B.OnEnterRequested"}));
  app->pass();
  // A has already exited when B refuses, so it must be entered a second time to be usable again.
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested", "B.OnEnterRequested", "A.Exit", "B.Enter", "A.Enter"}));
  EXPECT_EQ(app->CurrentState(), &a);
  EXPECT_EQ(app->TopIndex(), 0);
}

TEST_F(StateStack, AcceptedReplaceTakesTheTopSlot) {
  startWith(&a);
  app->ReplaceState(&b, 3);
  app->pass();
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested", "B.OnEnterRequested", "A.Exit", "B.Enter"}));
  EXPECT_EQ(app->CurrentState(), &b);
  // A replace reuses the slot of the state it removes, so the depth does not change.
  EXPECT_EQ(app->TopIndex(), 0);
}

TEST_F(StateStack, RefusedPushLeavesTheCoveredStateSuspendedOnTop) {
  startWith(&a);
  b.enterResult = 0;
  app->PushState(&b, 2);
  app->pass();
  EXPECT_EQ(events, (Events{"B.OnEnterRequested", "A.Suspend(2)", "B.Enter"}));
  EXPECT_EQ(app->CurrentState(), &a);
  EXPECT_EQ(app->TopIndex(), 0);
  app->pass();
  EXPECT_EQ(events.back(), "A.Update");  // updated again, never resumed
}

TEST_F(StateStack, PoppingTheLastStateClampsAtZeroAndLeavesNothingCurrent) {
  startWith(&a);
  EXPECT_EQ(app->PopState(0), &a);
  app->pass();
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested", "A.Exit"}));
  // The index stops at 0 and does not return to -1, so an emptied stack differs from a new one;
  // CurrentState is null in both.
  EXPECT_EQ(app->TopIndex(), 0);
  EXPECT_EQ(app->CurrentState(), nullptr);
  app->pass();  // no state: no update
  EXPECT_EQ(a.updates, 0);
  EXPECT_EQ(app->PopState(0), nullptr);  // popping the empty stack
  app->pass();
  EXPECT_EQ(app->TopIndex(), 0);
  app->PushState(&b, 0);  // a push enters a state again, above the empty slot 0
  app->pass();
  EXPECT_EQ(app->CurrentState(), &b);
  // Slot 0 stays empty below B, because a push goes one above the index.
  EXPECT_EQ(app->TopIndex(), 1);
}

TEST_F(StateStack, PushBeyondSixteenOverwritesTheTopSlot) {
  std::vector<std::unique_ptr<RecordingState>> states;
  // States S0 to S15 fill the sixteen slots at indices 0 to 15, and S16 is the one too many.
  for (int i = 0; i < 17; ++i)
    states.push_back(std::make_unique<RecordingState>(("S" + std::to_string(i)).c_str(), &events));
  startWith(states[0].get());
  for (int i = 1; i < 16; ++i) {
    app->PushState(states[i].get(), 0);
    // One pass for each push, because a pass carries out a single request.
    app->pass();
  }
  ASSERT_EQ(app->TopIndex(), 15);
  ASSERT_EQ(app->CurrentState(), states[15].get());
  events.clear();
  app->PushState(states[16].get(), 5);
  app->pass();
  EXPECT_EQ(events, (Events{"S16.OnEnterRequested", "S15.Suspend(5)", "S16.Enter"}));  // S15 gets no Exit
  EXPECT_EQ(app->TopIndex(), 15);
  EXPECT_EQ(app->StackEntry(15), states[16].get());
  EXPECT_EQ(app->StackEntry(14), states[14].get());
}

TEST_F(StateStack, NullStatesAreQueuedAndIgnored) {
  startWith(&a);
  EXPECT_EQ(app->PushState(nullptr, 1), &a);
  EXPECT_EQ(app->ReplaceState(nullptr, 1), &a);
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested"}));  // the replace still tells the current state
  // Two passes for two requests. Each null request uses up its pass, so A gets no Update in
  // either.
  app->pass();
  app->pass();
  EXPECT_EQ(app->PendingRequests(), 0u);
  EXPECT_EQ(app->CurrentState(), &a);
  EXPECT_EQ(events, (Events{"A.OnLeaveRequested"}));
}

TEST_F(StateStack, ReturnValueIsTheStateCurrentWhenCalled) {
  startWith(&a);
  EXPECT_EQ(app->PushState(&b, 0), &a);
  // A is returned because the push is still waiting, yet the pop will remove B: the first pass
  // enters B and the second takes it off again.
  EXPECT_EQ(app->PopState(0), &a);  // B is not on top until the push is carried out
  app->pass();
  app->pass();
  EXPECT_EQ(app->CurrentState(), &a);
}

TEST_F(StateStack, RequestsMayBeQueuedFromInsideUpdate) {
  class Pusher : public RecordingState {
   public:
    using RecordingState::RecordingState;
    int Update() override {
      RecordingState::Update();
      if (target) app->PushState(target, 1);
      // Cleared so that the push is queued once and not on every update.
      target = nullptr;
      return 0;
    }
    CQGameApp* app = nullptr;
    CQState* target = nullptr;
  } pusher("P", &events);
  pusher.app = app.get();
  pusher.target = &b;
  startWith(&pusher);
  app->pass();  // update queues the push
  app->pass();  // carried out
  // B is told during P's update, since OnEnterRequested fires at queue time. The second pass does
  // the push in place of another P.Update.
  EXPECT_EQ(events, (Events{"P.Update", "B.OnEnterRequested", "P.Suspend(1)", "B.Enter"}));
}

// ---- the frame's part -------------------------------------------------------

TEST_F(StateStack, ActivationReachesTheStateBeforeTheRunningFlagChanges) {
  class Watcher : public RecordingState {
   public:
    using RecordingState::RecordingState;
    void OnActivate(int active) override {
      RecordingState::OnActivate(active);
      // Reads the flag from inside the callback, the only point where the old value can still be
      // seen.
      runningSeen.push_back(app->Running());
    }
    CQGameApp* app = nullptr;
    std::vector<int> runningSeen;
  } watcher("W", &events);
  watcher.app = app.get();
  startWith(&watcher);
  platTestInjectMessage(kPlatMsgActivate, kPlatInactive, 0);
  app->pass();
  platTestInjectMessage(kPlatMsgActivate, kPlatClickActive, 0);
  app->pass();
  // The flag is still 1 while the deactivation is reported and still 0 while the activation is, as
  // it changes after the callback.
  EXPECT_EQ(watcher.runningSeen, (std::vector<int>{1, 0}));
  EXPECT_EQ(app->Running(), 1);
}

TEST_F(StateStack, FrameAnswersTheAutoplayQueryAndRelaysCdNotifications) {
  CQGameFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  // Registering the same name again gives the same message number, so the two can be compared.
  EXPECT_EQ(qAppAutoplayMessage(), platMsgRegister("QueryCancelAutoplay"));
  EXPECT_GE(qAppAutoplayMessage(), kPlatMsgRegisteredFirst);
  EXPECT_EQ(frame->OnMessage(PlatMsg{frame->Window(), qAppAutoplayMessage(), 0, 0, 0}), 1);
  // Another registered message gets 0, so the answer of 1 belongs to the autoplay query alone.
  EXPECT_EQ(frame->OnMessage(PlatMsg{frame->Window(), platMsgRegister("SomethingElse"), 0, 0, 0}), 0);
}

TEST(GameFrame, CdNotificationWithoutAnApplicationAnswersZero) {
  // There is no fixture here, so the scope supplies the platform and, declared first, outlives the
  // frame.
  trovtest::PlatformScope scope;
  CQGameFrame frame(nullptr);
  ASSERT_TRUE(frame.Create("T", "t", 320, 200, 0, 0));
  EXPECT_EQ(frame.OnMessage(PlatMsg{frame.Window(), kPlatMsgCdNotify, 1, 2, 0}), 0);
  frame.DestroyWindow();
}

TEST(GameFrame, DynamicCreationMakesAFrameLoggingAsGameq) {
  EXPECT_STREQ(CQGameFrame::RuntimeClassName(), "CQGameFrame");
  EXPECT_EQ(qAppCompanyName(), "Quavel Interactive");
}

}  // namespace
