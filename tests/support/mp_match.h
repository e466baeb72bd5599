// Processes of a multiplayer match: programs of the build started as child
// processes whose printed lines the test reads as they come, with a deadline,
// and which it may kill mid-run. Free of the game: any process-level test
// (the match, the lobby runs) can use it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace mpmatch {

using Env = std::vector<std::pair<std::string, std::string>>;

class Child {
 public:
  // Starts program with the arguments and, added to this process's
  // environment, env; its standard error goes to errPath ("" keeps ours).
  Child(const std::string& program, const std::vector<std::string>& args, const Env& env,
        const std::string& errPath = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // The next printed line, waiting at most timeoutMs; false when the program
  // ended or the time ran out.
  bool readLine(std::string* line, int timeoutMs);
  // Reads until a line beginning with prefix (its remainder in rest, without
  // the blank after the prefix); false when none came in time.
  bool waitFor(const std::string& prefix, std::string* rest, int timeoutMs);
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }
  // The remainder of the last line read that began with prefix; "" when none.
  std::string last(const std::string& prefix) const;
  // Ends it at once, as a crash would.
  void kill();
  // Its exit code once it ended (reading what it still prints), -1 when it
  // ended abnormally or did not end within timeoutMs (then it is killed).
  int wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -2;
  std::string pending_;
  std::vector<std::string> lines_;
  bool fill(int timeoutMs);
};

// This program's own path, for tests that run a part of themselves as a child.
std::string selfProgram();

}  // namespace mpmatch
