// The main loop's pass order, the engine's start, and the framework exceptions.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "qgame_support.h"
#include "qutl_clock.h"
#include "trov_test.h"

using namespace qgametest;

namespace {

// Runs the game loop against recording states on a manual clock, mostly one pass at a time, and
// checks how escaped exceptions are reported. Begin starts the engine and queues the initial
// replace. A pass then pumps messages, ticks the clock and, while running, either carries out one
// request or updates the current state; an inactive pass idles instead. Both states write to one
// event log, so the order of calls across them can be compared. The exception tests check the
// texts directly and then run a throwing state in a child process.
class MainLoop : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    app = std::make_unique<TestApp>();
    ASSERT_TRUE(app->InitInstance());
    // Nothing is queued by this call; the request for the state comes from Begin.
    app->SetInitialState(&a);
    drainWindowMessages();
  }
  void TearDown() override {
    // The application goes first, because its destructor shuts the engine down and deletes the
    // frame, which must happen before the base fixture is torn down.
    app.reset();
    HeadlessTest::TearDown();
  }
  // The paint that showing the window queued: let one pass take it.
  void drainWindowMessages() {
    // The peek leaves the message in the queue for PumpMessage to take. A quit message stops the
    // loop and stays queued.
    PlatMsg m;
    while (platMsgPeek(&m, false) && m.id != kPlatMsgQuit) app->PumpMessage();
  }

  // Declared before the states, which keep its address and append to it.
  Events events;
  RecordingState a{"A", &events};
  RecordingState b{"B", &events};
  std::unique_ptr<TestApp> app;
};

TEST_F(MainLoop, QuitFoundWhilePumpingEndsRunBeforeTheClockTicks) {
  ASSERT_EQ(app->Begin(), 1);
  // Without this advance a tick would also give a delta of 0, and the check of realDelta below
  // would prove nothing.
  platTestAdvanceClock(40);
  platTestCloseWindow();  // close -> destroy -> quit posted
  // The 7 is TestApp's exitResult, handed back by ExitInstance.
  EXPECT_EQ(app->Run(), 7);
  EXPECT_EQ(app->exits, 1);
  EXPECT_EQ(a.enters, 0);  // the initial replace was never carried out
  EXPECT_EQ(app->PendingRequests(), 1u);
  EXPECT_EQ(qUtlClock.realDelta, 0.0f);  // no tick in the pass that met the quit
  EXPECT_TRUE(platTestBoxLog().empty());
}

TEST_F(MainLoop, CarriesOutOneRequestPerPassAndUpdatesOnlyWhenNoneWaits) {
  ASSERT_EQ(app->Begin(), 1);  // queues Replace(A)
  EXPECT_EQ(app->PushState(&b, 4), nullptr);  // nothing current yet
  // The replace with A from Begin and the push of B wait together; the two passes below take them
  // in that order.
  EXPECT_EQ(app->PendingRequests(), 2u);

  app->pass();
  EXPECT_EQ(app->CurrentState(), &a);
  EXPECT_EQ(a.updates + b.updates, 0);
  app->pass();
  EXPECT_EQ(app->CurrentState(), &b);
  EXPECT_EQ(a.updates + b.updates, 0);
  app->pass();
  EXPECT_EQ(b.updates, 1);
  EXPECT_EQ(a.updates, 0);
  // Both OnEnterRequested calls come from queue time, so they precede A.Enter. The 4 given to
  // PushState arrives in A.Suspend.
  EXPECT_EQ(events, (Events{"A.OnEnterRequested", "B.OnEnterRequested", "A.Enter", "A.Suspend(4)", "B.Enter",
                            "B.Update"}));
}

TEST_F(MainLoop, EveryPassTicksTheClock) {
  ASSERT_EQ(app->Begin(), 1);
  app->pass();
  // The pass before set the starting point, so the next tick measures just these 40 ms, or 0.04
  // seconds.
  platTestAdvanceClock(40);
  app->pass();
  EXPECT_FLOAT_EQ(qUtlClock.realDelta, 0.04f);
  EXPECT_FLOAT_EQ(qUtlClock.frameDelta, 0.04f);
}

TEST_F(MainLoop, InactivePassesKeepRequestsTickAndIdle) {
  ASSERT_EQ(app->Begin(), 1);
  app->pass();  // A entered
  platTestInjectMessage(kPlatMsgActivate, kPlatInactive, 0);
  // The deactivation is still in the message queue here, so the push is requested before the
  // application goes inactive.
  app->PushState(&b, 0);
  uint32_t before = platClockTickMs();

  app->pass();  // pumps the deactivation, then idles
  EXPECT_EQ(app->Running(), 0);
  EXPECT_EQ(app->PendingRequests(), 1u);
  EXPECT_EQ(a.updates, 0);
  app->pass();
  // The tick comes before the idle wait within a pass, so a wait of 100 ms shows up as 0.1 seconds
  // one pass later.
  EXPECT_FLOAT_EQ(qUtlClock.realDelta, 0.1f);  // the idle wait of the pass before
  // The argument is 1 for the first idle pass after activity and 0 for the one that follows.
  EXPECT_EQ(app->idleArgs, (std::vector<int>{1, 0}));
  EXPECT_EQ(platClockTickMs() - before, 200u);  // each idle pass waits 100 ms for input

  platTestInjectMessage(kPlatMsgActivate, kPlatActive, 0);
  // One pass is enough: it pumps the activation and then carries out the push that was kept.
  app->pass();
  EXPECT_EQ(app->CurrentState(), &b);
  EXPECT_EQ(app->PendingRequests(), 0u);
}

TEST_F(MainLoop, NonzeroUpdateDeactivatesAndQuitsWithTheExitResult) {
  a.updateResult = 1;
  ASSERT_EQ(app->Begin(), 1);
  app->pass();  // enter
  app->pass();  // update -> quit posted
  EXPECT_EQ(app->Running(), 0);
  EXPECT_EQ(a.updates, 1);
  int code = 0;
  // This pass meets the quit message and returns false before any update, which is why the update
  // count stays at 1.
  EXPECT_FALSE(app->RunPass(&code));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(a.updates, 1);
}

TEST_F(MainLoop, RunRaisesTheThreadPriority) {
  ASSERT_EQ(app->Begin(), 1);
  // Starting from Normal means that the Highest found afterwards must have been set by Run.
  platThreadSetPriority(nullptr, PlatPriority::Normal);
  // With the quit already queued, Run returns in its first pass.
  platMsgPostQuit(0);
  app->Run();
  EXPECT_EQ(platThreadGetPriority(nullptr), PlatPriority::Highest);
  // Set back so that the raised priority does not carry over to later tests in this process.
  platThreadSetPriority(nullptr, PlatPriority::Normal);
}

TEST_F(MainLoop, BeginWithAFailedEngineShutsDownAndNeverEntersTheInitialState) {
  app->failEngine = true;
  EXPECT_EQ(app->Begin(), 0);  // the framework's own exit result
  // Shutdown is called even though the start failed. TestApp counts the call and returns early,
  // since engineStarted was never set.
  EXPECT_EQ(app->engineShutdowns, 1);
  EXPECT_EQ(app->Running(), 0);
  EXPECT_EQ(app->PendingRequests(), 0u);
  EXPECT_EQ(a.enters, 0);
}

TEST_F(MainLoop, BeginStartsTheEngineAndQueuesTheInitialReplace) {
  ASSERT_EQ(app->Begin(), 1);
  EXPECT_EQ(app->engineInits, 1);
  EXPECT_EQ(app->Running(), 1);
  EXPECT_EQ(events, (Events{"A.OnEnterRequested"}));
}

TEST_F(MainLoop, McIRelayReachesCdAudioAndTheCurrentState) {
  EXPECT_EQ(app->OnMciNotify(1, 2), 0);  // nothing current yet
  ASSERT_EQ(app->Begin(), 1);
  app->pass();
  // The two values arrive as the flags and the device of OnMciNotify.
  platTestInjectMessage(kPlatMsgCdNotify, 1, 9);
  PlatMsg m;
  // The message is taken by hand, not by a pass, so that the result of its dispatch can be
  // checked. The 5 is what RecordingState returns.
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(platMsgDispatch(m), 5);
  EXPECT_EQ(events.back(), "A.OnMciNotify(1,9)");
}

// ---- the framework exceptions ---------------------------------------------

struct FileCauseCase {
  int cause;
  const char* text;
};

TEST(FrameworkExceptions, FileErrorTextByCause) {
  // Causes 0 and 1 give an empty text, while 15 and 20 show that numbers past the last known cause
  // share one fallback.
  const FileCauseCase cases[] = {
      {0, ""},
      {1, ""},
      {2, "The file could not be located"},
      {3, "All or part of the path is invalid"},
      {4, "The permitted number of open files was exceeded."},
      {5, "The file could not be accessed."},
      {6, "There was an attempt to use an invalid file handle."},
      {7, "The current working directory cannot be removed."},
      {8, "There are no more directory entries."},
      {9, "There was an error trying to set the file pointer."},
      {10, "There was a hardware error."},
      {11, "SHARE.EXE was not loaded, or a shared region was locked."},
      {12, "There was an attempt to lock a region that was already locked."},
      {13, "The disk is full."},
      {14, "The end of file was reached."},
      {15, "Unknown error"},
      {20, "Unknown error"},
  };
  for (const auto& c : cases) {
    QAppFatalText t = qAppExceptionText(PlatFileException(c.cause));
    EXPECT_STREQ(t.caption, "File Error");
    EXPECT_STREQ(t.text, c.text) << "cause " << c.cause;
  }
}

TEST(FrameworkExceptions, MemoryAndGeneralTexts) {
  QAppFatalText memory = qAppExceptionText(PlatMemoryException());
  EXPECT_STREQ(memory.caption, "Memory Error");
  EXPECT_STREQ(memory.text, "Fatal out-of-memory error, Freeing some disk space may help");
  QAppFatalText general = qAppExceptionText(PlatException());
  EXPECT_STREQ(general.caption, "General Error");
  EXPECT_STREQ(general.text, "Fatal error, please contact tech support");
}

// Throws from Update, which the loop calls once the state is current, so the exception has to
// travel out through Run. The kinds cover the framework's exceptions, two from the standard
// library and a plain int that has no exception class at all.
class ThrowingState : public CQState {
 public:
  enum Kind { kFile, kMemory, kGeneral, kBadAlloc, kStandard, kForeign };
  explicit ThrowingState(Kind k) : kind(k) { m_name = "Throwing State"; }
  int Update() override {
    switch (kind) {
      // Cause 14 selects the end-of-file text that the death test looks for.
      case kFile: throw PlatFileException(14, "x.qbd");
      case kMemory: throw PlatMemoryException();
      case kGeneral: throw PlatException();
      case kBadAlloc: throw std::bad_alloc();
      case kStandard: throw std::out_of_range("vector index");
      case kForeign: throw 42;
    }
    return 0;
  }
  Kind kind;
};

// Runs the loop over a state whose update throws; never returns.
void runThrowing(ThrowingState::Kind kind) {
  // No fixture runs in the child process, so the platform is started here.
  platTestBegin({});
  TestApp app;
  app.bareEngine = true;  // the process ends inside Run: nothing would shut modules down
  ThrowingState state(kind);
  app.InitInstance();
  app.SetInitialState(&state);
  app.Begin();
  app.Run();
  std::exit(0);  // not reached: the exception ends the program
}

TEST(FrameworkExceptionsDeathTest, AnEscapedExceptionShowsItsBoxAndEndsWithAFailureCode) {
  // In this style the child runs the test binary afresh instead of continuing from a bare fork, so
  // it does not depend on the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's standard error, and the brackets around the caption
  // are escaped because it is a regular expression.
  EXPECT_EXIT(runThrowing(ThrowingState::kFile), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[File Error\\] The end of file was reached\\.");
  EXPECT_EXIT(runThrowing(ThrowingState::kMemory), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[Memory Error\\] Fatal out-of-memory error");
  EXPECT_EXIT(runThrowing(ThrowingState::kGeneral), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[General Error\\] Fatal error, please contact tech support");
  // std::bad_alloc has to end in the same box as the framework's own memory exception.
  EXPECT_EXIT(runThrowing(ThrowingState::kBadAlloc), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[Memory Error\\]");
  // Exceptions from outside the framework end the same way, never in std::terminate.
  EXPECT_EXIT(runThrowing(ThrowingState::kStandard), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[General Error\\] Fatal error, please contact tech support");
  EXPECT_EXIT(runThrowing(ThrowingState::kForeign), testing::ExitedWithCode(kQAppFatalExitCode),
              "\\[General Error\\] Fatal error, please contact tech support");
}

}  // namespace
