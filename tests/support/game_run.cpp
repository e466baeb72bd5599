/*
 * Prepares a game folder and runs the program there as a child process through the shell, handing
 * back its exit code and the text it wrote. The program must be staged before a run, which starts
 * it by relative path from the game folder.
 */
#include "game_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "qrdr.h"
#include "qutl_qar.h"

namespace trovtest {

void stageProgram(const GameTree& tree) {
  for (const char* file : {"trov3ep1", "libtrov3Msg.so"})
    std::filesystem::copy_file(std::filesystem::path(TROV_BIN_DIR) / file, tree.game() / file);
  tree.write("game/machine.reg",
             "[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n\"InstallOptions\"=dword:0x0000FF00\n");
}

bool writeReaderArchive(const GameTree& tree, const char* name, const std::string& text) {
  std::filesystem::create_directories(tree.game() / "qbd");
  // Archives hold reader files in their compiled form.
  QRdrNode* root = qRdrParseMemory(name, text.data(), text.size());
  std::vector<uint8_t> compiled;
  const bool ok = root && qRdrCompile(root, &compiled);
  // The node tree is freed whether or not compiling worked; the compiled bytes live on in the
  // vector.
  qRdrFree(root);
  if (!ok) return false;
  CQArchive archive;
  if (archive.Create("qbd\\reader.qbd") != 1) return false;
  const bool added = archive.AddEntry(name, compiled.data(), static_cast<int32_t>(compiled.size())) == 1;
  // Close stands first so that it runs even when adding the entry failed.
  return archive.Close() == 1 && added;
}

GameRun runGame(const GameTree& tree, const std::string& args, int timeoutSeconds) {
  std::filesystem::create_directories(tree.root() / "run");
  // Paths are quoted but args is not, so it may carry several arguments.
  const std::string command = "cd '" + tree.game().string() + "' && TROV_HEADLESS=1 XDG_CONFIG_HOME='" +
                              tree.config().string() + "' XDG_RUNTIME_DIR='" + (tree.root() / "run").string() +
                              "' TROV_INPUT_SCRIPT='" + (tree.root() / "script.txt").string() + "' timeout " +
                              std::to_string(timeoutSeconds) + " ./trov3ep1 " + args + " >console.txt 2>&1";
  const int status = std::system(command.c_str());
  // The status is in wait form: an exit code of 3 arrives as 768 and must be unpacked.
  return GameRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(tree.game() / "trov3.out"),
                 readFile(tree.game() / "trov3.err"), readFile(tree.game() / "console.txt")};
}

}  // namespace trovtest
