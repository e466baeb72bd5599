// The campaign missions' records, objectives and valves as the record maker
// writes them, read back with the game's readers: the player's and the
// observer's records first, the squad the player fits out (on its jumping
// configuration in missions 2 and 5), the squad mate, the force free to
// leave its nets; objectives naming those records and valves the objectives
// set and wait for. The middle missions field the fixed defences: both
// turrets with every part and weapon, and the power station on its destroy
// animation, whose fall sets the mission's valve and, in one mission of each
// operation, is a secondary objective.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "AiReport.h"
#include "AivFile.h"
#include "Valve.h"
#include "battle_layout.h"
#include "campaign_layout.h"
#include "mission_sites.h"
#include "qrdr.h"
#include "site_files.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

// Returns a tree the caller must free with qRdrFree or hand to AivFile. The text can go when the
// function returns, but a failed parse gives null, which the tests check before use.
QRdrNode* readTree(const fs::path& file) {
  const std::string text = trovtest::readFile(file);
  return qRdrParseMemory(file.filename().c_str(), text.data(), text.size());
}

// Every string of a list and its nested lists.
void stringsOf(QRdrNode* list, std::set<std::string>* out) {
  // Null and anything that is not a list are ignored. This lets the function call itself on every
  // element, and lets callers pass the result of a key lookup that found nothing.
  if (!list || list->type != kQRdrList) return;
  for (int i = 1; i < qRdrListSize(list); ++i) {
    QRdrNode* e = &list->value.list[i];
    // Keys are strings as well, so the set mixes keywords with names, and callers must pick out
    // the words they care about.
    if (e->type == kQRdrString) out->insert(e->value.s);
    stringsOf(e, out);
  }
}

// The parameter is the mission number. One run of the record maker per test fills m with the
// records and their companion files and src with the net sources, which these tests check only for
// existence.
class CampaignRecords : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Set before any reading, so that whatever the readers complain about is kept for the checks
    // at the end of the tests.
    AiDataSetReportSink(&collect, this);
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "m");
    const trovtest::ToolRun made = trovtest::runTool(
        "aivgen", "'" + kListing + "' m/aiv.qrd src --mission m" + std::to_string(GetParam()), dir);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  void TearDown() override {
    // Removed first, since the sink points at this fixture and must not outlive it.
    AiDataSetReportSink(nullptr, nullptr);
    AivFile().Unload();
    ValveDeleteAll();
  }
  static void collect(const char* text, void* user) { static_cast<CampaignRecords*>(user)->reports.push_back(text); }
  trovtest::TempDir dir;
  std::vector<std::string> reports;
};

TEST_P(CampaignRecords, RecordsObjectivesAndValvesHoldTogether) {
  const std::string key = "m" + std::to_string(GetParam());
  QRdrNode* tree = readTree(dir.path() / "m/aiv.qrd");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(qRdrListSize(tree), 2) << "one top-level list";
  // Declared before the tree is adopted and kept for the whole read, so that one record holds the
  // file's use throughout.
  CQAivRecord r;
  AivFile().AdoptTree(tree);
  const int32_t count = AivFile().GetRecordCount();
  std::set<std::string> names, enemies;
  int squad = 0, mates = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(r.LoadByIndex(i, &name), &r);
    SCOPED_TRACE(name);
    names.insert(name);
    // Only the name is checked for the first two records; they are left out of the squad, mate and
    // enemy counts.
    if (i < 2) {
      EXPECT_STREQ(name, i == 0 ? "player" : "stealth");
      continue;
    }
    EXPECT_GE(r.block.chassisId, 0);
    EXPECT_EQ(r.block.mayLeaveNet, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "src" / (battle::NetName(r.block.netId) + ".qrd")));
    // Team 2 is the enemy. Among the rest, the flag that allows configuring marks the squad the
    // player fits out, and a vehicle without it counts as the squad mate, of which there must be
    // exactly one.
    if (r.block.team == 2) {
      enemies.insert(name);
    } else if (r.block.flags[0] & kAiCanConfigure) {
      ++squad;
      // Missions that need jump jets must select the jumping configuration; in the others the
      // value has to be 0.
      EXPECT_EQ(r.block.p10Value2, campaign::NeedsJumpJets(GetParam()) ? campaign::kJumpConfig : 0);
    } else {
      ++mates;
    }
  }
  EXPECT_EQ(squad, campaign::kSquad);
  EXPECT_EQ(mates, 1);
  EXPECT_GE(enemies.size(), 4u);

  QRdrNode* objectives = readTree(dir.path() / "m/objectives.qrd");
  ASSERT_NE(objectives, nullptr);
  QRdrNode* section = qRdrFindKeyAt(objectives, key.c_str(), 1);
  ASSERT_NE(section, nullptr);
  std::set<std::string> destroyed;
  // All four groups must be present in the mission's section, though a group need not have a
  // destroy_entity entry. The names from all of them go into one set.
  for (const char* group : {"primary", "secondary", "final", "fail"}) {
    QRdrNode* g = qRdrFindKey(section, group);
    ASSERT_NE(g, nullptr) << group;
    std::set<std::string> words;
    stringsOf(qRdrFindKey(g, "destroy_entity"), &words);
    // The collected words may include keywords, so only those that are also record names count as
    // destroyed.
    for (const std::string& w : words)
      if (names.count(w)) destroyed.insert(w);
  }
  // Every enemy is an objective; the fail group names the squad mate.
  for (const std::string& e : enemies) EXPECT_TRUE(destroyed.count(e)) << e;
  // The loop above has already found every enemy in the set, so the one extra name is the only
  // other record allowed: with 4 enemies the size must be 5.
  EXPECT_EQ(destroyed.size(), enemies.size() + 1);
  std::set<std::string> used;
  // The strings are copied into the set before the tree is freed, as they are still needed for the
  // valves below.
  stringsOf(section, &used);
  qRdrFree(objectives);

  QRdrNode* valves = readTree(dir.path() / "m/valves.qrd");
  ASSERT_NE(valves, nullptr);
  ASSERT_EQ(qRdrListSize(valves), 2) << "one top-level list";
  QRdrNode* list = &valves->value.list[1];
  // Valve names and their values alternate, so the names are at slots 1, 3, 5 and so on. Each name
  // must occur somewhere in this mission's objectives; the reverse is not checked here.
  for (int i = 1; i + 1 < qRdrListSize(list); i += 2) {
    ASSERT_EQ(list->value.list[i].type, kQRdrString);
    EXPECT_TRUE(used.count(list->value.list[i].value.s)) << list->value.list[i].value.s << ": no objective uses it";
  }
  qRdrFree(valves);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_P(CampaignRecords, TheFixedDefencesStandInTheMiddleMissions) {
  const int mission = GetParam();
  const bool defended = sites::MissionHasDefences(mission);
  // Comparing for equality checks both ways: the files must exist in a defended mission and must
  // be absent in the others.
  ASSERT_EQ(fs::exists(dir.path() / "m/aiTurrets.qrd"), defended);
  ASSERT_EQ(fs::exists(dir.path() / "m/targets.qrd"), defended);
  std::set<std::string> secondary;
  QRdrNode* objectives = readTree(dir.path() / "m/objectives.qrd");
  ASSERT_NE(objectives, nullptr);
  stringsOf(qRdrFindKey(qRdrFindKey(objectives, ("m" + std::to_string(mission)).c_str()), "secondary"), &secondary);
  qRdrFree(objectives);
  // Checked before the early return below, so missions without defences are also held to it.
  EXPECT_EQ(secondary.count(worldshape::kPowerHouse.node) == 1, sites::StationIsSecondary(mission));
  if (!defended) return;

  QRdrNode* turrets = readTree(dir.path() / "m/aiTurrets.qrd");
  ASSERT_NE(turrets, nullptr);
  QRdrNode* list = qRdrFindKey(turrets, "TURRET");
  ASSERT_NE(list, nullptr);
  // Size 3 means two entries, as slot 0 is not one: the node name prefix and the record that
  // serves every turret matching it.
  ASSERT_EQ(qRdrListSize(list), 3) << "one prefix and its record";
  ASSERT_EQ(list->value.list[1].type, kQRdrString);
  // Finding the prefix at position 0 means the node's name begins with it. A turret placed under
  // another name would be left without a record.
  for (const worldshape::Site& t : worldshape::kTurrets)
    EXPECT_EQ(std::string(t.node).rfind(list->value.list[1].value.s, 0), 0u) << t.node << " is not matched";
  QRdrNode* record = &list->value.list[2];
  std::set<std::string> parts;
  stringsOf(qRdrFindKey(record, "PARTS"), &parts);
  // Comparing whole sets catches a missing part as well as one the turret does not have.
  EXPECT_EQ(parts, std::set<std::string>(std::begin(worldshape::kTurretParts), std::end(worldshape::kTurretParts)));
  std::set<std::string> weapon;
  stringsOf(qRdrFindKey(record, "WEAPON"), &weapon);
  EXPECT_TRUE(weapon.count("SRM4"));
  qRdrFree(turrets);

  QRdrNode* targets = readTree(dir.path() / "m/targets.qrd");
  ASSERT_NE(targets, nullptr);
  ASSERT_EQ(qRdrListSize(targets), 2) << "one top-level list";
  // Read returns the record itself on success, so the comparison with &station is the success
  // check.
  CQTargetRecord station;
  ASSERT_EQ(station.Read(qRdrFindKey(&targets->value.list[1], worldshape::kPowerHouse.node), worldshape::kPowerHouse.node),
            &station);
  EXPECT_EQ(station.DestroyAnim(), std::string(worldshape::kPowerHouse.node) + "_destroy");
  EXPECT_FLOAT_EQ(station.health, 300.0f);
  // No side's base: the base targets of the multiplayer maps carry 1 or 2 here.
  EXPECT_EQ(station.mpOption, -1);
  // Exactly one trigger, which sets the valve named after the mission, such as m4_power for
  // mission 4, to 1. The size and the pointer are asserted first because the lines after them use
  // both.
  ASSERT_EQ(station.healthTriggers.size(), 1u);
  ASSERT_NE(station.healthTriggers[0].valve, nullptr);
  EXPECT_STREQ(station.healthTriggers[0].valve->GetName(), ("m" + std::to_string(mission) + "_power").c_str());
  EXPECT_EQ(station.healthTriggers[0].value, 1);
  qRdrFree(targets);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// Range leaves out its end, so + 1 includes the last mission. The lambda names the cases m1, m2
// and so on, like the keys in the objectives file.
INSTANTIATE_TEST_SUITE_P(Missions, CampaignRecords, ::testing::Range(1, campaign::kMissions + 1),
                         [](const ::testing::TestParamInfo<int>& i) { return "m" + std::to_string(i.param); });

}  // namespace
