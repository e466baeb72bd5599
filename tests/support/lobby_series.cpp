/*
 * Starts a child program with its standard output on a pipe and turns the bytes into lines for a
 * test. readSome does the reading: expect calls it until a line matches, and finish calls it while
 * it waits for the exit. Lines stay in lines_ for transcript, and next_ marks how far expect has
 * searched. code_ leaves kRunning once the child has been reaped.
 */
#include "lobby_series.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <map>

extern char** environ;

namespace lobbyrun {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at zero because poll takes a negative timeout as no limit at all.
int msLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args, const Env& env) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  // A later pair wins, so env replaces inherited names and a name given twice keeps its last
  // value.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into these strings, so both string vectors must be complete before this.
  for (std::string& a : argText) argv.push_back(a.data());
  for (std::string& e : envText) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or read would never report the end of the output.
  close(pipeFds[1]);
  out_ = pipeFds[0];
}

Process::~Process() {
  if (pid_ > 0 && code_ == kRunning) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool Process::readSome(int timeoutMs) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  partial_.append(buf, static_cast<size_t>(n));
  // Reading "ab\ncd" adds the line ab and leaves cd in partial_ until its line feed arrives.
  for (size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1))
    lines_.push_back(partial_.substr(0, nl));
  return true;
}

bool Process::expect(const std::string& prefix, int timeoutMs, std::string* rest) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (; next_ < lines_.size(); ++next_) {
      if (lines_[next_].rfind(prefix, 0) != 0) continue;
      if (rest) *rest = lines_[next_].substr(std::min(lines_[next_].size(), prefix.size()));
      // Steps past the match so that the next call cannot return the same line again.
      ++next_;
      return true;
    }
    if (!readSome(msLeft(end))) return false;
  }
}

int Process::finish(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (code_ == kRunning) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (msLeft(end) == 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      code_ = -1;
      break;
    }
    // Emptying the pipe while waiting keeps a child that prints a lot from blocking on a full pipe
    // and never exiting.
    readSome(20);
  }
  while (readSome(0)) {
  }
  return code_;
}

std::string Process::transcript() const {
  std::string all;
  for (const std::string& l : lines_) all.append(l).append("\n");
  return all + partial_;
}

std::string ownProgram() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace lobbyrun
