// Game processes of a multi-process lobby run: a program of the build started
// with extra environment, whose printed lines the test reads with deadlines.
// Every wait is bounded; a process still running when its object goes is
// killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace lobbyrun {

class Process {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // program with args; env is added to (and overrides) this process's environment.
  Process(const std::string& program, const std::vector<std::string>& args, const Env& env);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0 && code_ == kRunning; }
  // Reads until a line that begins with prefix arrives (or one already read
  // after the last match did); its remainder in rest. False at the deadline
  // or the end of the output.
  bool expect(const std::string& prefix, int timeoutMs, std::string* rest = nullptr);
  // The exit code, or -1 when it did not end in time (it is then killed) or
  // ended by a signal.
  int finish(int timeoutMs);
  // Everything it printed, for failure messages.
  std::string transcript() const;

 private:
  static constexpr int kRunning = -2;
  bool readSome(int timeoutMs);

  pid_t pid_ = -1;
  int out_ = -1;
  int code_ = kRunning;
  size_t next_ = 0;  // the first line expect has not looked at
  std::string partial_;
  std::vector<std::string> lines_;
};

// This test program's own path (to run one of its tests as a process).
std::string ownProgram();

}  // namespace lobbyrun
