// Log redirection: the files, their header and the temporary-folder fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "plat_files.h"
#include "qutl_log.h"
#include "trov_test.h"

namespace {

// Keeps the test program's own output and error streams and puts them back.
class LogRedirection : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = dup(STDOUT_FILENO);
    savedErr = dup(STDERR_FILENO);
  }
  void TearDown() override {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    HeadlessTest::TearDown();
  }
  int savedOut = -1, savedErr = -1;
};

TEST_F(LogRedirection, NamedFilesInTheWorkingFolderBeginWithTheHeader) {
  qUtlMainWindow = reinterpret_cast<PlatWindow*>(1);
  qUtlRedirectLogs("trov3");
  EXPECT_EQ(qUtlMainWindow, nullptr);
  std::printf("gModInit:  PASSED\n");
  std::fprintf(stderr, "an error line\n");
  std::fflush(stdout);
  std::fflush(stderr);
  EXPECT_EQ(trovtest::readFile((tree.game() / "trov3.out").string()), "File started\n---\ngModInit:  PASSED\n");
  EXPECT_EQ(trovtest::readFile((tree.game() / "trov3.err").string()), "File started\n---\nan error line\n");
}

TEST_F(LogRedirection, RedirectingAgainTruncates) {
  qUtlRedirectLogs("trov3");
  std::printf("first run\n");
  qUtlRedirectLogs("trov3");
  std::fflush(stdout);
  EXPECT_EQ(trovtest::readFile((tree.game() / "trov3.out").string()), "File started\n---\n");
}

TEST_F(LogRedirection, UnopenableNamesFallBackToTheTemporaryFolder) {
  qUtlRedirectLogs("no_such_folder\\trov3");
  std::printf("to the fallback\n");
  std::fflush(stdout);
  std::string out = platPathResolve("T:\\gameq.out");
  std::string err = platPathResolve("T:\\gameq.err");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(trovtest::readFile(out), "File started\n---\nto the fallback\n");
  EXPECT_EQ(trovtest::readFile(err).rfind("File started\n---\n", 0), 0u);
  EXPECT_FALSE(std::ifstream((tree.game() / "trov3.out").string()).good());
}

TEST_F(LogRedirection, LongNamesAreNotCut) {
  std::string name(120, 'n');
  qUtlRedirectLogs(name.c_str());
  std::fflush(stdout);
  EXPECT_EQ(trovtest::readFile((tree.game() / (name + ".out")).string()), "File started\n---\n");
  EXPECT_EQ(trovtest::readFile((tree.game() / (name + ".err")).string()), "File started\n---\n");
}

TEST_F(LogRedirection, NullNameOnlyClearsTheMainWindow) {
  qUtlMainWindow = reinterpret_cast<PlatWindow*>(1);
  qUtlRedirectLogs(nullptr);
  EXPECT_EQ(qUtlMainWindow, nullptr);
  EXPECT_FALSE(std::ifstream((tree.game() / ".out").string()).good());
}

}  // namespace
