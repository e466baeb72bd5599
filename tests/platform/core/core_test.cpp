// The core's queue, windows, message boxes, clock, threads and events on the
// headless back end.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "plat_app.h"
#include "plat_core.h"
#include "plat_test.h"
#include "trov_test.h"

namespace {

using trovtest::PlatformScope;

// Drives the platform core on its headless back end and checks the message queue, frames, boxes,
// clock, threads, events and error texts. Most tests open a PlatformScope first. Messages are
// posted or injected, taken with a peek and dispatched to a frame, whose handlers log what reached
// them. Time is a manual clock, so waiting for input or sleeping moves a number instead of holding
// up the test.
TEST(PlatQueue, QuitWaitsBehindEveryOtherMessage) {
  PlatformScope scope;
  // Posted first yet delivered last. Its 4 comes back in wparam as the exit code.
  platMsgPostQuit(4);
  platMsgPost(nullptr, kPlatMsgUser, 1, 0);
  platMsgPost(nullptr, kPlatMsgUser, 2, 0);
  PlatMsg m;
  ASSERT_TRUE(platMsgPeek(&m, false));
  EXPECT_EQ(m.wparam, 1u);  // looking does not take it
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.wparam, 1u);
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.wparam, 2u);
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.id, kPlatMsgQuit);
  EXPECT_EQ(m.wparam, 4u);
  // Quit is handed out once and then the queue is empty.
  EXPECT_FALSE(platMsgPeek(&m, true));
}

TEST(PlatQueue, WaitForInputAdvancesTheManualClockOnlyWhenNothingWaits) {
  PlatformScope scope({.startTickMs = 500});
  // With an empty queue the wait reports false and adds its whole timeout to the clock: 500 + 100
  // = 600.
  EXPECT_FALSE(platMsgWaitInput(100));
  EXPECT_EQ(platClockTickMs(), 600u);
  platMsgPost(nullptr, kPlatMsgUser, 0, 0);
  // A waiting message ends the wait at once, so the clock stays at 600.
  EXPECT_TRUE(platMsgWaitInput(100));
  EXPECT_EQ(platClockTickMs(), 600u);
}

TEST(PlatQueue, RegisteredMessagesKeepTheirNumberByName) {
  uint32_t a = platMsgRegister("TrovTestMessageA");
  EXPECT_GE(a, kPlatMsgRegisteredFirst);
  // Names are compared without regard to case, so both spellings share one number.
  EXPECT_EQ(platMsgRegister("trovtestmessagea"), a);
  EXPECT_NE(platMsgRegister("TrovTestMessageB"), a);
  // An empty name is not registered, and 0 reports that.
  EXPECT_EQ(platMsgRegister(""), 0u);
}

TEST(PlatQueue, RunOnMainThreadRunsAtTheNextPeek) {
  PlatformScope scope;
  std::atomic<bool> ran{false};
  // The handed-over function runs inside a peek on the main thread, so the loop below has to keep
  // peeking or the flag would never be set. Nothing is read from the messages, which is why the
  // peek gets a null pointer.
  std::thread worker([&] { platRunOnMainThread([&] { ran = true; }); });
  while (!ran) platMsgPeek(nullptr, false);
  worker.join();
  EXPECT_TRUE(ran);
}

// A frame that records what reaches its handlers.
class RecordingFrame : public PlatFrame {
 public:
  std::vector<std::string> seen;
  // What OnCreate returns; -1 makes Create fail.
  int createResult = 0;
  int OnCreate() override {
    seen.push_back("create");
    return createResult;
  }
  void OnDestroy() override { seen.push_back("destroy"); }
  void OnSize(int kind, int w, int h) override {
    seen.push_back("size " + std::to_string(kind) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnMove(int x, int y) override { seen.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void OnActivate(int state, bool minimised) override {
    seen.push_back("activate " + std::to_string(state) + (minimised ? " min" : ""));
  }
  intptr_t OnCdNotify(uint32_t flags, uint32_t device) override {
    seen.push_back("cd " + std::to_string(flags) + " " + std::to_string(device));
    // An arbitrary value, returned so that a test can see it come back through the dispatch.
    return 9;
  }
};

// Empties the queue through the handlers. It stops when nothing waits or at quit, which is taken
// off the queue but not dispatched.
void pumpAll() {
  PlatMsg m;
  while (platMsgPeek(&m, true) && m.id != kPlatMsgQuit) platMsgDispatch(m);
}

TEST(PlatFrame, MessagesReachTheirHandlersWithTheirParametersUnpacked) {
  PlatformScope scope;
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create("C", "title", 640, 480, 0, 0));
  EXPECT_EQ(platMainWindow(), frame.Window());
  platTestInjectMessage(kPlatMsgSize, 0, platMakeLong(800, 600));
  // Each coordinate travels in a 16-bit half, so -10 must be unpacked with its sign and not as
  // 65526.
  platTestInjectMessage(kPlatMsgMove, 0, platMakeLong(-10, 20));
  // The state sits in the low half and the minimised mark in the high half, hence the shift by 16.
  platTestInjectMessage(kPlatMsgActivate, kPlatClickActive | (1 << 16), 0);
  pumpAll();
  // Dispatched by hand because the result of the handler is wanted, and pumpAll throws results
  // away.
  EXPECT_EQ(platMsgDispatch(PlatMsg{frame.Window(), kPlatMsgCdNotify, 1, 3, 0}), 9);
  EXPECT_EQ(frame.seen, (std::vector<std::string>{"create", "size 0 800x600", "move -10,20", "activate 2 min",
                                                  "cd 1 3"}));
  frame.DestroyWindow();
  EXPECT_EQ(frame.Window(), nullptr);
  // OnDestroy has already run by the time DestroyWindow returns.
  EXPECT_EQ(frame.seen.back(), "destroy");
}

TEST(PlatFrame, RefusedCreateLeavesNoWindow) {
  PlatformScope scope;
  RecordingFrame frame;
  // A refusal from OnCreate has to undo the window, including its place as the main window.
  frame.createResult = -1;
  EXPECT_FALSE(frame.Create("C", "t", 10, 10, 0, 0));
  EXPECT_EQ(frame.Window(), nullptr);
  EXPECT_EQ(platMainWindow(), nullptr);
}

TEST(PlatFrame, ClosingTheMainWindowDestroysItAndPostsQuit) {
  PlatformScope scope;
  class App : public PlatApp {
  } app;
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create("C", "t", 10, 10, 0, 0));
  // Only the application's main window posts quit when it is destroyed; the next test leaves this
  // call out and sees no quit.
  app.SetMainWnd(&frame);
  platTestInjectMessage(kPlatMsgUser, 0, 0);
  platTestCloseWindow();
  EXPECT_TRUE(app.PumpMessage());  // the user message
  EXPECT_TRUE(app.PumpMessage());  // close -> destroy -> quit posted
  EXPECT_EQ(frame.Window(), nullptr);
  // Taking the quit message is what makes PumpMessage return false and end a run loop.
  EXPECT_FALSE(app.PumpMessage());
  EXPECT_EQ(app.QuitCode(), 0);
  EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(PlatFrame, MessagesForADestroyedWindowAreDropped) {
  PlatformScope scope;
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create("C", "t", 10, 10, 0, 0));
  // Still queued when its window goes, so destroying the window must also discard what waits for
  // it.
  platTestInjectMessage(kPlatMsgSize, 0, 0);
  frame.DestroyWindow();  // not the application's main window: no quit
  EXPECT_FALSE(platMsgPeek(nullptr, false));
}

TEST(PlatFrame, PreTranslateCanSwallowAMessage) {
  PlatformScope scope;
  class App : public PlatApp {
   public:
    bool PreTranslateMessage(const PlatMsg& m) override { return m.id == kPlatMsgMove; }
  } app;
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create("C", "t", 10, 10, 0, 0));
  platTestInjectMessage(kPlatMsgMove, 0, 0);
  // A swallowed message still counts as pumped, so the result is true although no handler ran.
  EXPECT_TRUE(app.PumpMessage());
  EXPECT_EQ(frame.seen, (std::vector<std::string>{"create"}));
  frame.DestroyWindow();
}

TEST(PlatTestScope, CountsWindowsLeftOpen) {
  // Begin and end are called by hand because the count that end returns is the thing under test.
  platTestBegin({});
  auto* frame = new RecordingFrame;
  ASSERT_TRUE(frame->Create("C", "t", 10, 10, 0, 0));
  EXPECT_EQ(platTestEnd(), 1);
  delete frame;  // its window went with the test scope
}

// ---- message boxes ----------------------------------------------------------

struct BoxCase {
  unsigned type;
  int firstButton;
};

TEST(PlatMsgBox, HeadlessAnswersWithTheFirstButtonUnlessTold) {
  PlatformScope scope;
  // Two of the cases add an icon to the type, which must not change which button comes first.
  const BoxCase cases[] = {
      {kPlatBoxOk, kPlatIdOk},           {kPlatBoxOkCancel, kPlatIdOk},
      {kPlatBoxAbortRetryIgnore, kPlatIdAbort}, {kPlatBoxYesNoCancel, kPlatIdYes},
      {kPlatBoxYesNo | kPlatIconQuestion, kPlatIdYes}, {kPlatBoxRetryCancel | kPlatIconError, kPlatIdRetry},
  };
  for (const auto& c : cases) EXPECT_EQ(platMsgBox(nullptr, "text", "caption", c.type), c.firstButton);
  // Prepared answers are used up in order, one for each box.
  platTestAnswerBoxes({kPlatIdNo, kPlatIdCancel});
  EXPECT_EQ(platMsgBox(nullptr, "Keep going?", "Question", kPlatBoxYesNo), kPlatIdNo);
  EXPECT_EQ(platMsgBox(nullptr, "Again?", "Question", kPlatBoxRetryCancel), kPlatIdCancel);
  const auto& log = platTestBoxLog();
  // Boxes answered by default are logged as well as the two with prepared answers.
  ASSERT_EQ(log.size(), std::size(cases) + 2);
  EXPECT_EQ(log.back().caption, "Question");
  EXPECT_EQ(log.back().text, "Again?");
  EXPECT_EQ(log.back().answer, kPlatIdCancel);
}

// ---- clock, threads, events -------------------------------------------------

TEST(PlatClock, ManualClockMovesOnlyWhenTold) {
  PlatformScope scope({.startTickMs = 1000});
  EXPECT_EQ(platClockTickMs(), 1000u);
  platTestAdvanceClock(40);
  EXPECT_EQ(platClockTickMs(), 1040u);
  // Sleeping moves the manual clock: 1040 + 60 = 1100.
  platSleep(60);
  EXPECT_EQ(platClockTickMs(), 1100u);
  // The counter runs in nanoseconds, a million to each millisecond, which agrees with the
  // frequency of 1000000000 per second.
  EXPECT_EQ(platClockCounter(), 1100u * 1000000u);
  EXPECT_EQ(platClockFrequency(), 1000000000u);
}

// The argument is a number carried in the pointer itself, so nothing has to outlive the thread.
uint32_t returnArg(void* arg) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)); }

TEST(PlatThreads, ExitCodeAndPriorityAreKept) {
  PlatformScope scope;
  PlatThread* t = platThreadStart(returnArg, reinterpret_cast<void*>(uintptr_t{42}));
  ASSERT_NE(t, nullptr);
  uint32_t code = 0;
  ASSERT_TRUE(platThreadWait(t, 0xFFFFFFFFu, &code));
  EXPECT_EQ(code, 42u);
  // The thread has already ended, yet its handle still takes and reports a priority until it is
  // closed.
  platThreadSetPriority(t, PlatPriority::Highest);
  EXPECT_EQ(platThreadGetPriority(t), PlatPriority::Highest);
  platThreadClose(t);
}

TEST(PlatEvents, ManualResetStaysSetAutoResetWakesOnce) {
  PlatformScope scope;
  // The first argument chooses manual reset, the second whether the event starts out set.
  PlatEvent* manual = platEventCreate(true, false);
  PlatEvent* automatic = platEventCreate(false, true);
  EXPECT_FALSE(platEventWait(manual, 0));
  platEventSet(manual);
  EXPECT_TRUE(platEventWait(manual, 0));
  EXPECT_TRUE(platEventWait(manual, 0));
  platEventReset(manual);
  EXPECT_FALSE(platEventWait(manual, 0));
  // The event starts set. This wait uses the signal up, so the next one fails.
  EXPECT_TRUE(platEventWait(automatic, 0));
  EXPECT_FALSE(platEventWait(automatic, 0));
  // A loader thread signalling the main thread.
  PlatThread* t = platThreadStart(
      [](void* e) -> uint32_t {
        platEventSet(static_cast<PlatEvent*>(e));
        return 0;
      },
      manual);
  // The event was reset above, so only the thread can end this wait.
  EXPECT_TRUE(platEventWait(manual, 0xFFFFFFFFu));
  // Wait for the thread before closing the event it uses.
  platThreadWait(t, 0xFFFFFFFFu, nullptr);
  platThreadClose(t);
  platEventClose(manual);
  platEventClose(automatic);
}

TEST(PlatTestScope, CountsEventsLeftOpen) {
  platTestBegin({});
  PlatEvent* e = platEventCreate(true, false);
  EXPECT_EQ(platTestEnd(), 1);
  // Closed after the count was taken; the handle has to remain valid for this.
  platEventClose(e);
}

// ---- system facts -----------------------------------------------------------

struct SocketCase {
  // The low byte is the major version and the high byte the minor one, so 0x0202 is 2.2 and 0x0002
  // is 2.0.
  uint16_t offered, requested;
  bool ok;
  uint16_t granted;
};

TEST(PlatSocketLayer, GrantsTheRequestedVersionUpToTheHighestOffered) {
  const SocketCase cases[] = {
      {0x0202, 0x0002, true, 0x0002},  // 2.0 asked, 2.0 granted
      {0x0202, 0x0202, true, 0x0202},
      {0x0202, 0x0303, true, 0x0202},  // 3.3 asked, 2.2 is the best there is
      {0x0101, 0x0002, true, 0x0101},  // only 1.1 offered
      {0x0202, 0x0001, false, 0},      // 1.0 is older than anything spoken
  };
  for (const auto& c : cases) {
    // A new scope for each case, because the offered version is an option given when the scope
    // opens.
    PlatTestOptions o;
    o.socketLayerVersion = c.offered;
    PlatformScope scope(o);
    uint16_t granted = 0, highest = 0;
    EXPECT_EQ(platSocketLayerStartup(c.requested, &granted, &highest), c.ok);
    if (c.ok) {
      EXPECT_EQ(granted, c.granted);
    }
    // The highest version is reported even when the request is refused.
    EXPECT_EQ(highest, c.offered);
  }
}

TEST(PlatErrors, FileCauseFromOsError) {
  EXPECT_EQ(platFileCause(0), kPlatFileCauseNone);
  EXPECT_EQ(platFileCause(ENOENT), kPlatFileCauseNotFound);
  EXPECT_EQ(platFileCause(EACCES), kPlatFileCauseAccessDenied);
  EXPECT_EQ(platFileCause(ENOSPC), kPlatFileCauseDiskFull);
  EXPECT_EQ(platFileCause(EMFILE), kPlatFileCauseTooManyOpen);
  // A code without a cause of its own falls back to the general one.
  EXPECT_EQ(platFileCause(EINVAL), kPlatFileCauseGeneric);
}

TEST(PlatErrors, LoaderTextReplacesTheSystemTextForItsCode) {
  platSetLastErrorText(ENOENT, "libfoo.so: cannot open shared object file");
  EXPECT_EQ(platLastError(), ENOENT);
  EXPECT_EQ(platErrorText(ENOENT), "libfoo.so: cannot open shared object file");
  // Setting the plain code drops the loader's text, so an old message cannot be shown for a later
  // error with the same number.
  platSetLastError(ENOENT);
  EXPECT_NE(platErrorText(ENOENT), "libfoo.so: cannot open shared object file");
  EXPECT_STREQ(platStatusName(PlatStatus::SharingViolation), "SharingViolation");
}

}  // namespace
