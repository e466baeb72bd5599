// Sessions between netpeer processes over 127.0.0.1: lossy, delayed links
// carry every guaranteed message in order, the lowest id takes over when the
// host is killed, and a hostile peer is thrown out while the others lose
// nothing. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// POSIX leaves the declaration of environ to the program. Peer walks this list to build the
// environment of the process it starts.
extern char** environ;

namespace {

// One netpeer process whose output lines the test reads.
class Peer {
 public:
  // Starts netpeer with its standard output tied to a pipe that read() empties. Standard error is
  // not redirected, so the child's messages there still reach the test log.
  Peer(const std::vector<std::string>& args, const std::string& impair) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = std::string(TROV_BIN_DIR) + "/netpeer";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so that vector must not change between here and
    // posix_spawn. envp leans on env in the same way.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // Inherited TROV_NET_ variables are dropped, so the caller's shell cannot alter a run. With an
    // empty impair the child gets no TROV_NET_IMPAIR at all.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TROV_NET_", 0) != 0) env.push_back(*e);
    if (!impair.empty()) env.push_back("TROV_NET_IMPAIR=" + impair);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the pipe would show no end of output after the child
    // exits. Closing it here also keeps processes started later from inheriting it.
    close(fds[1]);
    fd_ = fds[0];
  }
  ~Peer() {
    // A status_ of 0 or more means the process has been reaped and its pid may already belong to
    // another one, so it must not be signalled again.
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Waits for a line starting with prefix; the rest of it, or false at the
  // time limit or the end of the output.
  bool line(const std::string& prefix, int limitMs, std::string* rest = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      // The search starts at the first line, so a line that arrived before an earlier match is
      // still found. Checks with a limit of 0 rely on this, since they look at lines already read
      // and take nothing new from the pipe.
      for (size_t i = seen_; i < lines_.size(); ++i)
        if (lines_[i].rfind(prefix, 0) == 0) {
          if (rest) *rest = lines_[i].substr(prefix.size());
          return true;
        }
      seen_ = 0;
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !read(left)) return false;
    }
  }
  // Waits for the process to end; its exit code, or -1 (killed at the limit).
  int finish(int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (status_ < 0) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        // An ordinary exit gives its code, 0 to 255; death by a signal is reported as 128.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        break;
      }
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // No exit code can be 999, so this marks the process as reaped and stops the destructor
        // from signalling it.
        status_ = 999;
        return -1;
      }
      // Serves as the pause between two checks and empties the pipe, because a child blocked on a
      // full pipe would not exit.
      read(20);
    }
    // What the process wrote before it ended is already in the pipe, so collecting it needs no
    // waiting.
    while (read(0)) {
    }
    return status_;
  }
  // SIGKILL cannot be caught, so the process gets no chance to say goodbye and its partners must
  // notice the loss themselves. 137 is 128 plus signal 9.
  void killNow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    status_ = 137;
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : lines_) all += l + "\n";
    return all;
  }

 private:
  // True means bytes arrived, not that a line is complete: "rea" followed by "dy x" and a newline
  // yields one line after the second call.
  bool read(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    partial_.append(buf, size_t(n));
    size_t nl;
    while ((nl = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  size_t seen_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

constexpr int kLimitMs = 90000;  // generous: other builds share the machine

TEST(NetPeers, ThreeLossyPeersDeliverEveryMessageInOrderAndOutliveTheirHost) {
  // The seed-like last field is appended per process, so the three settings differ in it alone.
  const std::string impair = "10,60,40,";
  Peer host({"host", "--players", "3", "--count", "2000", "--after", "200", "--seconds", "75"}, impair + "11");
  std::string address;
  ASSERT_TRUE(host.line("ready ", kLimitMs, &address)) << host.output();
  Peer a({"join", address, "--players", "3", "--count", "2000", "--after", "200", "--seconds", "75"}, impair + "12");
  Peer b({"join", address, "--players", "3", "--count", "2000", "--after", "200", "--seconds", "75"}, impair + "13");
  std::string hostId, aId, bId;
  ASSERT_TRUE(host.line("id ", kLimitMs, &hostId));
  ASSERT_TRUE(a.line("id ", kLimitMs, &aId)) << a.output();
  ASSERT_TRUE(b.line("id ", kLimitMs, &bId)) << b.output();
  // All three must finish phase 1 before the host is killed, so a message lost earlier cannot be
  // blamed on the change of host.
  for (Peer* p : {&host, &a, &b}) ASSERT_TRUE(p->line("phase1 ok", kLimitMs)) << p->output();
  EXPECT_TRUE(a.line("msg13 " + hostId, 0));
  EXPECT_TRUE(b.line("msg13 " + hostId, 0));

  host.killNow();
  // Ids are compared as numbers; as text, "10" would sort before "9".
  Peer& lowest = std::stoul(aId) < std::stoul(bId) ? a : b;
  Peer& other = &lowest == &a ? b : a;
  const std::string& lowestId = &lowest == &a ? aId : bId;
  ASSERT_TRUE(lowest.line("becamehost", kLimitMs)) << lowest.output();
  ASSERT_TRUE(other.line("msg13 " + lowestId, kLimitMs)) << other.output();
  for (Peer* p : {&a, &b}) {
    EXPECT_TRUE(p->line("phase2 ok", kLimitMs)) << p->output();
    EXPECT_EQ(p->finish(kLimitMs), 0) << p->output();
  }
  // finish() has read the output to its end, so a limit of 0 searches everything this peer
  // printed.
  EXPECT_FALSE(other.line("becamehost", 0));
}

TEST(NetPeers, AHostilePeerIsThrownOutAndTheOthersLoseNothing) {
  Peer host({"host", "--players", "3", "--count", "500", "--after", "0", "--seconds", "75"}, "");
  std::string address;
  ASSERT_TRUE(host.line("ready ", kLimitMs, &address)) << host.output();
  Peer hostile({"hostile", address, "--seconds", "75", "--seed", "5"}, "");
  Peer a({"join", address, "--players", "3", "--count", "500", "--after", "0", "--seconds", "75"}, "");
  Peer b({"join", address, "--players", "3", "--count", "500", "--after", "0", "--seconds", "75"}, "");
  // The hostile peer has to report the drop and still exit with 0 by itself. Only then are the
  // other three checked.
  EXPECT_TRUE(hostile.line("dropped", kLimitMs)) << hostile.output();
  EXPECT_EQ(hostile.finish(kLimitMs), 0) << hostile.output();
  for (Peer* p : {&host, &a, &b}) {
    EXPECT_TRUE(p->line("phase1 ok", kLimitMs)) << p->output();
    EXPECT_EQ(p->finish(kLimitMs), 0) << p->output();
  }
}

TEST(NetPeers, BadArgumentsGetAMessageAndExitCode2) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"fly"}, {"join"}, {"join", "10.1.2.3:5"}, {"host", "--count"}, {"host", "--players", "0"}}) {
    // Should a bad argument list be accepted and the process keep running, finish() kills it at
    // the limit and returns -1, which fails the check.
    Peer p(args, "");
    EXPECT_EQ(p.finish(kLimitMs), 2);
  }
}

}  // namespace
