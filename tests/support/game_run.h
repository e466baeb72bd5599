// Starting the game program in a generated tree: the reader archive the
// intro checks, and a headless run driven by an input script.
#pragma once

#include <string>

#include "trov_test.h"

namespace trovtest {

// Copies the program and the message library of the build into game/ and
// writes the machine settings of a software-only install.
void stageProgram(const GameTree& tree);

// Writes game/qbd/reader.qbd holding one reader file (name, text) in its
// compiled form; false when the text does not parse or the archive cannot
// be written.
bool writeReaderArchive(const GameTree& tree, const char* name, const std::string& text);

struct GameRun {
  int status;  // the exit code, -1 when the program did not exit normally
  std::string out, err, console;
};
// Runs game/trov3ep1 headless in the tree, with the input script
// <root>/script.txt when there is one, the settings under <root>/config, and
// the given time limit (status 124 when it ran out).
GameRun runGame(const GameTree& tree, const std::string& args, int timeoutSeconds = 60);

}  // namespace trovtest
