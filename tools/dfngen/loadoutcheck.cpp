// loadoutcheck: proves every chassis's definition file as the game reads it.
//
//   loadoutcheck --game GAMEFOLDER WEAPONS.qrd
//
// Loads the weapon file through the game's weapon-type reader, then reads
// each chassis's "dfn_<chassis>.qrd" from the game's definition folder
// (..\data\common\qrdr\trovs beside GAMEFOLDER) and checks it: the first
// configuration is MSG_CONFIG_PRIMARY, no configuration is discarded by the
// game's IsValid with the real masses, armour is within the tonnage and each
// location's limit, every fire point names a node of its part and every
// weapon sits on one. When the game folder holds the walkers' model library
// qbd/trovlib.qbd, each chassis's model trov_<chassis>.flt is in it and has
// every fire-point node held by the node of its part. Problems go to stderr as FILE: problem. Nothing is
// written.
//
// Exit codes: toolkit.h (1 a problem or bad input, 2 usage).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TrovDefinition.h"
#include "TrovLib.h"
#include "loadout.h"
#include "plat_files.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

void usage() { std::fprintf(stderr, "usage: loadoutcheck --game GAMEFOLDER WEAPONS.qrd\n"); }

int run(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "--game") {
    usage();
    return toolkit::kExitUsage;
  }
  std::error_code ec;
  if (!fs::is_directory(argv[2], ec)) {
    std::fprintf(stderr, "loadoutcheck: %s is not a folder\n", argv[2]);
    return toolkit::kExitUsage;
  }
  const std::string weapons = fs::absolute(argv[3]).string();
  std::string why;
  if (!loadout::loadWeapons(weapons, &why)) {
    std::fprintf(stderr, "loadoutcheck: %s: %s\n", argv[3], why.c_str());
    loadout::unloadWeapons();
    return toolkit::kExitBadInput;
  }
  const fs::path game = fs::canonical(argv[2]);
  platFilesSetGameFolder(game.c_str());
  int failed = 0;
  const bool models = fs::exists(game / "qbd" / "trovlib.qbd", ec);
  if (models && !TrovLibLoad()) {
    std::fprintf(stderr, "qbd/trovlib.qbd: cannot be opened\n");
    ++failed;
  }
  for (int c = 0; c < kTrovChassisCount; ++c) {
    const std::string file = std::string("dfn_") + TrovLibGetChassisName(c) + ".qrd";
    std::vector<std::string> problems;
    std::vector<loadout::FirePointNode> firePoints;
    QRdrNode* tree = CQTrovDefinition::ReadTree(c);
    if (!tree) problems.push_back("missing or refused by the reader");
    else loadout::checkDefinition(c, tree, &problems, &firePoints);
    if (models) {
      const std::string name = std::string("trov_") + TrovLibGetChassisName(c) + ".flt";
      if (gwNode* model = TrovLibFindTree(name.c_str())) loadout::checkFirePointNodes(model, firePoints, &problems);
      else problems.push_back("no model " + name + " in qbd/trovlib.qbd");
    }
    for (const std::string& p : problems) std::fprintf(stderr, "%s: %s\n", file.c_str(), p.c_str());
    if (!problems.empty()) ++failed;
  }
  if (models) TrovLibUnload();
  loadout::unloadWeapons();
  if (failed) {
    std::fprintf(stderr, "loadoutcheck: %d definition file%s failed\n", failed, failed == 1 ? "" : "s");
    return toolkit::kExitBadInput;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("loadoutcheck", run, argc, argv); }
