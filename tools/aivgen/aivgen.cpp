// aivgen: the instant-action battle's vehicle records and the sources of
// their AI nets.
//
//   aivgen CHASSIS_LISTING AIVFILE NETDIR
//
// Writes the records (player, stealth, the lancemates, the enemies) to
// AIVFILE and each patrol net's source "net_NN.qrd" to NETDIR, from which the
// net writer makes the game's net files. Everything is made before anything
// is written; each file is written beside its target and renamed into place.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "battle_layout.h"
#include "datagen.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

int run(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: aivgen CHASSIS_LISTING AIVFILE NETDIR\n");
    return toolkit::kExitUsage;
  }
  const std::string listing = argv[1], aiv = argv[2];
  const fs::path nets = argv[3];
  std::error_code ec;
  if (!fs::is_directory(nets, ec)) {
    std::fprintf(stderr, "aivgen: %s is not a folder\n", nets.string().c_str());
    return toolkit::kExitUsage;
  }
  if (fs::is_directory(aiv, ec)) {
    std::fprintf(stderr, "aivgen: %s is a folder, not a file\n", aiv.c_str());
    return toolkit::kExitUsage;
  }
  // The records never replace the listing they are made from.
  if (toolkit::sameFile(listing, aiv)) {
    std::fprintf(stderr, "aivgen: %s is the chassis listing itself\n", aiv.c_str());
    return toolkit::kExitUsage;
  }
  std::vector<catalogue::ListedChassis> chassis;
  std::string why;
  if (!datagen::readChassisListing(listing, &chassis, &why)) {
    std::fprintf(stderr, "aivgen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  battle::Layout layout;
  if (!battle::MakeLayout(chassis, &layout, &why)) {
    std::fprintf(stderr, "aivgen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  std::vector<std::pair<std::string, std::string>> outputs;
  outputs.emplace_back(aiv, battle::AivText(layout));
  for (const battle::Net& n : layout.nets)
    outputs.emplace_back((nets / (battle::NetName(n.id) + ".qrd")).string(), battle::NetText(n));
  for (const auto& [path, text] : outputs) {
    if (!toolkit::writeReplacing(path, text.data(), text.size(), &why)) {
      std::fprintf(stderr, "aivgen: cannot write %s: %s\n", path.c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("aivgen", run, argc, argv); }
