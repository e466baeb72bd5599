// One copy per window class: a later copy is told another runs and can ask
// it to come to the front or to close; the API level and the screen saver.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plat_app.h"
#include "plat_core.h"
#include "trov_test.h"

namespace {

class Instance : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    saved_ = old ? old : "";
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", tree.root().c_str(), 1);
  }
  void TearDown() override {
    platSysInstanceRelease();
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    HeadlessTest::TearDown();
  }
  // A second copy, as another process: its exit code says what it saw (1:
  // another copy runs) after it sent its signal.
  int secondCopy(PlatSignal signal) {
    pid_t pid = fork();
    if (pid == 0) {
      bool other = platSysOtherInstance("TestClass");
      if (other) platSysSignalInstance("TestClass", signal);
      _exit(other ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits (bounded) for a message of that number on the queue.
  bool received(uint32_t id) {
    for (int i = 0; i < 500; ++i) {
      PlatMsg m;
      while (platMsgPeek(&m, true))
        if (m.id == id) return true;
      usleep(10 * 1000);
    }
    return false;
  }
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(Instance, ASecondCopyBringsTheFirstForwardOrClosesIt) {
  PlatFrame frame;
  ASSERT_TRUE(frame.Create("TestClass", "first", 64, 48, 0, 0));
  EXPECT_FALSE(platSysOtherInstance("TestClass"));  // this copy is the first
  EXPECT_FALSE(platSysOtherInstance("TestClass"));  // and stays so
  EXPECT_EQ(secondCopy(PlatSignal::BringToFront), 1);
  EXPECT_TRUE(received(platSysInstanceMessage()));
  EXPECT_EQ(secondCopy(PlatSignal::Close), 1);
  EXPECT_TRUE(received(kPlatMsgClose));
  // Another class is another program.
  pid_t pid = fork();
  if (pid == 0) _exit(platSysOtherInstance("OtherClass") ? 1 : 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Once released, a new copy is the first again.
  platSysInstanceRelease();
  platSysInstanceRelease();
  EXPECT_EQ(secondCopy(PlatSignal::BringToFront), 0);
}

TEST_F(Instance, NobodyListensWithoutAFirstCopy) {
  EXPECT_FALSE(platSysSignalInstance("LonelyClass", PlatSignal::Close));
}

TEST(SystemFacts, ApiLevelAndScreenSaver) {
  int version = 0, kind = 0;
  platSysApiLevel(&version, &kind);
  EXPECT_EQ(version, 0x700);
  EXPECT_EQ(kind, 2);
  platSysScreenSaver(false);
  EXPECT_FALSE(platSysScreenSaverAllowed());
  platSysScreenSaver(true);
  EXPECT_TRUE(platSysScreenSaverAllowed());
}

}  // namespace
