// dfngen: the definition file of every chassis, from the game's catalogue.
//
//   dfngen WEAPONS.qrd CHASSIS_LISTING OUTDIR
//
// Reads the weapon file through the game's weapon-type reader (the masses
// the configurations are composed with) and the chassis listing the build
// makes from the catalogue, which must agree with the game's own tables.
// Writes OUTDIR/dfn_<chassis>.qrd for every chassis: handling, aim limits,
// skins, the torso's fire points and the first configuration
// MSG_CONFIG_PRIMARY (with two jump jets for the walkers a campaign starts
// with) and its jumping variant MSG_CONFIG_ALTERNATE_A. Every file is made
// and proven as the game reads it before the first is written; each is
// written beside its target and renamed into place.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CampaignStart.h"
#include "TrovLib.h"
#include "datagen.h"
#include "loadout.h"
#include "qrdr.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

void usage() { std::fprintf(stderr, "usage: dfngen WEAPONS.qrd CHASSIS_LISTING OUTDIR\n"); }

int run(int argc, char** argv) {
  if (argc != 4) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string weapons = argv[1], listing = argv[2];
  const fs::path folder = argv[3];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "dfngen: %s is not a folder\n", folder.c_str());
    return toolkit::kExitUsage;
  }
  std::vector<catalogue::ListedChassis> chassis;
  std::string why;
  if (!datagen::readChassisListing(listing, &chassis, &why)) {
    std::fprintf(stderr, "dfngen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  if (chassis.size() != static_cast<size_t>(kTrovChassisCount)) {
    std::fprintf(stderr, "dfngen: %s lists %zu chassis; the game has %d\n", listing.c_str(), chassis.size(),
                 kTrovChassisCount);
    return toolkit::kExitBadInput;
  }
  for (const catalogue::ListedChassis& c : chassis) {
    if (c.id < 0 || c.id >= kTrovChassisCount || c.name != TrovLibGetChassisName(c.id) ||
        std::fabs(c.tons - TrovLibGetTonnage(c.id)) > 0.01f) {
      std::fprintf(stderr, "dfngen: %s: chassis %d %s differs from the game's catalogue; rebuild it\n",
                   listing.c_str(), c.id, c.name.c_str());
      return toolkit::kExitBadInput;
    }
  }
  if (!loadout::loadWeapons(weapons, &why)) {
    std::fprintf(stderr, "dfngen: %s: %s\n", weapons.c_str(), why.c_str());
    loadout::unloadWeapons();
    return toolkit::kExitBadInput;
  }
  struct Made {
    fs::path path;
    std::string text;
  };
  std::vector<Made> made;
  int status = toolkit::kExitOk;
  for (const catalogue::ListedChassis& c : chassis) {
    loadout::Loadout l;
    if (!loadout::compose(c.id, &l, &why)) {
      std::fprintf(stderr, "dfngen: %s: %s\n", c.name.c_str(), why.c_str());
      status = toolkit::kExitBadInput;
      break;
    }
    loadout::Loadout jumping;
    if (!loadout::withJumpJets(c.id, l, &jumping, &why)) {
      std::fprintf(stderr, "dfngen: %s: %s\n", c.name.c_str(), why.c_str());
      status = toolkit::kExitBadInput;
      break;
    }
    // The campaign's lance starts on these walkers' first configurations, and
    // its second and fifth missions ask for jump jets.
    if (std::find(std::begin(kCampaignStartingChassis), std::end(kCampaignStartingChassis), c.id) !=
            std::end(kCampaignStartingChassis) &&
        !loadout::jetsFromArmour(c.id, l, &l, &why)) {
      std::fprintf(stderr, "dfngen: %s: %s\n", c.name.c_str(), why.c_str());
      status = toolkit::kExitBadInput;
      break;
    }
    Made m{folder / ("dfn_" + c.name + ".qrd"), loadout::definitionText(c.id, l, &jumping)};
    std::vector<std::string> problems;
    loadout::checkDefinition(c.id, qRdrParseMemory(m.path.filename().c_str(), m.text.data(), m.text.size()),
                             &problems);
    for (const std::string& p : problems) std::fprintf(stderr, "dfngen: %s: %s\n", c.name.c_str(), p.c_str());
    if (!problems.empty()) {
      status = toolkit::kExitBadInput;
      break;
    }
    made.push_back(std::move(m));
  }
  loadout::unloadWeapons();
  if (status != toolkit::kExitOk) return status;
  for (const Made& m : made) {
    if (!toolkit::writeReplacing(m.path.string(), m.text.data(), m.text.size(), &why)) {
      std::fprintf(stderr, "dfngen: cannot write %s: %s\n", m.path.c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("dfngen", run, argc, argv); }
