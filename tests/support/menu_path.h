// The whole game run in the test's process on the manual clock: the staged
// tree copied into a temporary game tree, an input script playing, pass after
// pass of the application's main loop, and the script's marks handed to the
// test when the clock reaches them (to picture the screen, say).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "trov_test.h"

namespace trovtest {

// Copies <stage>/game and <stage>/data into the tree's game and data folders.
void copyStagedTree(const GameTree& tree, const std::filesystem::path& stage);

// A mark of an input script: a comment line "#@ <ms> <text>". The platform's
// runner skips it as a comment; the test acts on the text at that time.
struct ScriptMark {
  uint32_t atMs;
  std::string text;
};
// The marks in order of time; false with the line's number when a mark line
// is bad or goes back in time.
bool scriptMarks(const std::string& script, std::vector<ScriptMark>* marks, std::string* error);

// The presented picture at half size (every other pixel of every other row),
// the size the screen goldens keep; empty when nothing was presented.
std::vector<uint16_t> halfScreen(int* width, int* height);

struct MenuRunOptions {
  uint32_t frameMs = 33;  // the clock's step for each picture shown, or pass that shows none
  uint32_t limitMs = 60000;  // clock time after which the run stops
  // While it answers true the clock stands still and passes go on (a
  // mission loading on its own thread), at most holdLimitMs of real time.
  std::function<bool()> holdClock;
  uint32_t holdLimitMs = 180000;
  // Called once for each mark as soon as the clock has reached its time:
  // after a picture is shown (inside a modal loop of the game's too) or a pass.
  std::function<void(const std::string&)> onMark;
};

struct MenuRunResult {
  bool ended = false;  // the application left its main loop
  int exitCode = 0;
  uint32_t clockMs = 0;  // clock time the run took
  std::string error;  // a refused script or a hold that never ended
};

// Plays the script from now and runs pass (one pass of the main loop; false
// once the application has ended, with its exit code) until the application
// ends or the limit is reached.
MenuRunResult runWithScript(const std::function<bool(int*)>& pass, const std::string& script,
                            const MenuRunOptions& options);

// The "state: <name>" lines of a program log, in order.
std::vector<std::string> loggedStates(const std::string& log);

}  // namespace trovtest
