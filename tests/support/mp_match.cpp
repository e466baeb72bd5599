/*
 * Runs a child program with its output on a pipe and hands that output over line by line. fill
 * moves bytes into pending_, readLine cuts lines from it and records them in lines_, and waitFor
 * and wait both read through readLine. fd_ falls to -1 at the end of the output, while status_
 * stays -2 until the child is reaped. Lines that waitFor passes over are consumed, and remain only
 * in lines_.
 */
#include "mp_match.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace mpmatch {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would then wait without limit.
int msLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args, const Env& env,
             const std::string& errPath) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // Once copied to descriptor 1 the original goes, so no spare write end in the child holds the
  // pipe open.
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  if (!errPath.empty()) posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Our environment with the given names replaced or added.
  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The = is part of the match, so replacing PATH leaves an entry such as PATH_EXTRA=1 alone.
    for (const auto& [name, value] : env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  // A failed start leaves pid_ and fd_ at -1, so readLine gives false and wait gives -1.
  if (pid <= 0) {
    close(pipeFds[0]);
    return;
  }
  pid_ = pid;
  fd_ = pipeFds[0];
}

Child::~Child() {
  if (pid_ > 0 && status_ == -2) {
    // A killed child stays a zombie until it is reaped, which wait does.
    kill();
    wait(5000);
  }
  if (fd_ >= 0) close(fd_);
}

bool Child::fill(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Child::readLine(std::string* line, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t at = pending_.find('\n');
    if (at != std::string::npos) {
      *line = pending_.substr(0, at);
      pending_.erase(0, at + 1);
      lines_.push_back(*line);
      return true;
    }
    if (fd_ < 0 || !fill(msLeft(end))) {
      if (fd_ < 0 && !pending_.empty()) {  // a last line without its line feed
        *line = pending_;
        pending_.clear();
        lines_.push_back(*line);
        return true;
      }
      // With time left, a fill that brought nothing, such as an interrupted poll, is tried again.
      if (fd_ < 0 || msLeft(end) == 0) return false;
    }
  }
}

bool Child::waitFor(const std::string& prefix, std::string* rest, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (readLine(&line, msLeft(end))) {
    if (line.rfind(prefix, 0) == 0) {
      // With the prefix PORT, the line "PORT 4000" gives 4000; the character after the prefix is
      // dropped whatever it is.
      if (rest) *rest = line.size() > prefix.size() ? line.substr(prefix.size() + 1) : std::string();
      return true;
    }
  }
  return false;
}

std::string Child::last(const std::string& prefix) const {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    if (it->rfind(prefix, 0) == 0) return it->size() > prefix.size() ? it->substr(prefix.size() + 1) : std::string();
  return std::string();
}

void Child::kill() {
  if (pid_ > 0 && status_ == -2) ::kill(pid_, SIGKILL);
}

int Child::wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (status_ == -2) {
    // Reads on so that the child cannot block on a full pipe before it exits.
    while (readLine(&line, 20)) {
    }
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    if (msLeft(end) == 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      status_ = -1;
      break;
    }
  }
  // Output written just before the exit may still be in the pipe; this brings it into lines_.
  while (readLine(&line, 0)) {
  }
  return status_;
}

// Throws a filesystem error when the link cannot be read.
std::string selfProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace mpmatch
