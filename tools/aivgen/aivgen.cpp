// aivgen: an instant-action mission's vehicle records and the sources of
// their AI nets.
//
//   aivgen CHASSIS_LISTING AIVFILE NETDIR [--database cN] [--mission iaN|mpN]
//
// --database picks the map whose ground the records stand on (default c1),
// --mission the kind: ia1 battle (default), ia2 attack, ia3 defence; a
// campaign mission m1-m10, fought on its own operation's map, which also
// writes its "objectives.qrd" and "valves.qrd" beside AIVFILE (and, where
// the fixed defences stand, "aiTurrets.qrd" and "targets.qrd"); or the
// multiplayer maps mp1 and mp2, whose spawn records need no nets and whose
// objectives and base targets go to "objectives.qrd" and "targets.qrd"
// beside AIVFILE, with the field-base station network's source in NETDIR. No
// objectives file: instant action arms a destroy objective for each enemy
// of the roster the player chose, so a file naming every record would keep
// a battle with fewer enemies open for ever.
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
#include "campaign_layout.h"
#include "datagen.h"
#include "mp_layout.h"
#include "site_files.h"
#include "toolkit.h"
#include "world_shape.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: aivgen CHASSIS_LISTING AIVFILE NETDIR [--database cN] [--mission iaN|mN|mpN]\n";

// Every file once all are made, each beside its target and renamed over it.
int writeAll(const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::string why;
  for (const auto& [path, text] : outputs) {
    if (!toolkit::writeReplacing(path, text.data(), text.size(), &why)) {
      std::fprintf(stderr, "aivgen: cannot write %s: %s\n", path.c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

int run(int argc, char** argv) {
  int database = 1, mission = battle::kBattle, campaignMission = 0, map = 0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--database" && a != "--mission") {
      args.push_back(argv[i]);
      continue;
    }
    const char* value = i + 1 < argc ? argv[++i] : nullptr;
    if (a == "--mission") map = mpmap::MapOfName(value);
    int& target = a == "--database" ? database : mission;
    target = a == "--database" ? worldshape::databaseOfName(value) : map ? battle::kBattle : battle::MissionOfName(value);
    if (a == "--mission" && target == 0 && (campaignMission = campaign::MissionOfName(value)) != 0)
      target = battle::kBattle;
    if (target == 0) {
      std::fprintf(stderr, "aivgen: %s wants %s\n", a.c_str(),
                   a == "--database" ? "c1 to c4" : "ia1, ia2, ia3, m1 to m10, mp1 or mp2");
      return toolkit::kExitUsage;
    }
  }
  if (args.size() != 4) {
    std::fprintf(stderr, "%s", kUsage);
    return toolkit::kExitUsage;
  }
  argv = args.data();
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
  std::vector<std::pair<std::string, std::string>> outputs;
  if (campaignMission != 0) {
    campaign::Mission m;
    if (!campaign::MakeMission(chassis, campaignMission, &m, &why)) {
      std::fprintf(stderr, "aivgen: %s: %s\n", listing.c_str(), why.c_str());
      return toolkit::kExitBadInput;
    }
    const fs::path folder = fs::path(aiv).parent_path();
    outputs.emplace_back(aiv, campaign::AivText(m, campaignMission));
    outputs.emplace_back((folder / "objectives.qrd").string(), campaign::ObjectivesText(m, campaignMission));
    outputs.emplace_back((folder / "valves.qrd").string(), campaign::ValvesText(campaignMission));
    if (sites::MissionHasDefences(campaignMission)) {
      outputs.emplace_back((folder / "aiTurrets.qrd").string(), sites::TurretsText(campaignMission));
      outputs.emplace_back((folder / "targets.qrd").string(), sites::CampaignTargetsText(campaignMission));
    }
    for (const battle::Net& n : m.layout.nets)
      outputs.emplace_back((nets / (battle::NetName(n.id) + ".qrd")).string(), battle::NetText(n));
    return writeAll(outputs);
  }
  if (map) {
    if (fs::path(aiv).filename() == "objectives.qrd") {
      std::fprintf(stderr, "aivgen: %s would be overwritten by the objectives beside it\n", aiv.c_str());
      return toolkit::kExitUsage;
    }
    outputs.emplace_back(aiv, mpmap::AivText(mpmap::Spawns(database, map), database, map));
    outputs.emplace_back((fs::path(aiv).parent_path() / "objectives.qrd").string(), mpmap::ObjectivesText(map));
    outputs.emplace_back((fs::path(aiv).parent_path() / "targets.qrd").string(), sites::BaseTargetsText(map));
    outputs.emplace_back((nets / (battle::NetName(sites::kStationNet) + ".qrd")).string(),
                         sites::StationNetText(database));
    return writeAll(outputs);
  }
  battle::Layout layout;
  const auto kind = static_cast<battle::Mission>(mission);
  if (!battle::MakeLayout(chassis, &layout, &why, database, kind)) {
    std::fprintf(stderr, "aivgen: %s: %s\n", listing.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  outputs.emplace_back(aiv, battle::AivText(layout, database, kind));
  for (const battle::Net& n : layout.nets)
    outputs.emplace_back((nets / (battle::NetName(n.id) + ".qrd")).string(), battle::NetText(n));
  return writeAll(outputs);
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("aivgen", run, argc, argv); }
