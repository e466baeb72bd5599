// The definition maker and its checker: every chassis gets a definition the
// game reads with its first configuration valid under the real weapon
// masses; the checker passes them and fails on one broken file per fault;
// bad arguments write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "../../gameq/qClass/scene_support.h"
#include "CampaignStart.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "loadout.h"
#include "trov_test.h"
#include "walker_names.h"

namespace fs = std::filesystem;

namespace {

const std::string kWeapons = std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/weapons.qrd";
const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Makes every definition into root/data/common/qrdr/trovs.
trovtest::ToolRun make(const trovtest::TempDir& dir, const fs::path& root) {
  fs::create_directories(root / "game");
  fs::create_directories(root / "data/common/qrdr/trovs");
  return trovtest::runTool("dfngen", quoted(kWeapons) + " " + quoted(kListing) + " " +
                                         quoted((root / "data/common/qrdr/trovs").string()),
                           dir);
}

trovtest::ToolRun check(const trovtest::TempDir& dir, const fs::path& root, const std::string& weapons = kWeapons) {
  return trovtest::runTool("loadoutcheck", "--game " + quoted((root / "game").string()) + " " + quoted(weapons), dir);
}

// Every definition made into the test's game tree, with the weapons loaded.
class DefinitionsAsTheGameReadsThem : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    trovtest::HeadlessTest::SetUp();
    const trovtest::ToolRun r = make(dir, tree.root());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(loadout::loadWeapons(kWeapons, &why)) << why;
  }
  void TearDown() override {
    TrovLibUnload();
    loadout::unloadWeapons();
    trovtest::HeadlessTest::TearDown();
  }
  trovtest::TempDir dir;
  std::string why;
};

TEST_F(DefinitionsAsTheGameReadsThem, EveryChassisHasAValidPrimaryConfiguration) {
  for (int c = 0; c < kTrovChassisCount; ++c) {
    const std::string name = TrovLibGetChassisName(c);
    SCOPED_TRACE(name);
    CQTrovDefinition* def = TrovLibGetDefinition(c);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->store, nullptr);
    ASSERT_GE(def->store->Count(), 1);
    const CQTrovConfig* primary = def->store->At(0);
    EXPECT_EQ(primary->name, "MSG_CONFIG_PRIMARY");  // no message library here
    EXPECT_TRUE(primary->IsValid(false));
    EXPECT_TRUE(def->lastArmourReport.empty()) << def->lastArmourReport;
    EXPECT_LE(primary->GetTonnage(-1), TrovLibGetTonnage(c));
    // Most of the tonnage is used: a walker that fights.
    EXPECT_GE(primary->GetTonnage(-1), TrovLibGetTonnage(c) * 0.85f);
    EXPECT_GT(primary->GetTonnage(5), 0.0f);  // weapons with their real masses
    EXPECT_GT(primary->armourTons, 0.0f);
    ASSERT_EQ(def->firePoints.size(), static_cast<size_t>(walker::kFirePoints));
    for (const CQTrovFirePoint& fp : def->firePoints) {
      EXPECT_TRUE(walker::isFirePointName(fp.name)) << fp.name;
      EXPECT_EQ(fp.fileZone, TrovLibFindZone("torso"));
    }
    ASSERT_NE(def->skins, nullptr);
    const CQTrovSkin* standard = def->skins->FindByName("standard");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->textures[0]->name, name + "_hull");
    // Skin k of the set is team livery k, derived from the standard skin.
    ASSERT_EQ(def->skins->skins.size(), static_cast<size_t>(walker::kTeamSkins + 1));
    EXPECT_EQ(def->skins->skins[0], standard);
    for (int k = 1; k <= walker::kTeamSkins; ++k) {
      const CQTrovSkin* team = def->skins->skins[static_cast<size_t>(k)];
      EXPECT_EQ(team->name, walker::teamSkinName(k));  // no message library here
      ASSERT_EQ(team->textures.size(), 2u);
      EXPECT_EQ(team->textures[0]->name, walker::teamSkin(name, k)[0]);
      EXPECT_EQ(team->textures[1]->name, walker::teamSkin(name, k)[1]);
    }
    ASSERT_NE(def->skins->damage, nullptr);
  }
}

// A new campaign's lance goes out on its starting walkers' first
// configurations, and missions 2 and 5 ask for jump jets: those jump, on the
// armour's mass, with the weapons and heat sinks of a first configuration
// (their fights and heat stay); every other first configuration has none,
// and every jumping variant keeps its two.
TEST_F(DefinitionsAsTheGameReadsThem, TheCampaignsStartingWalkersJumpOnTheirFirstConfiguration) {
  for (size_t i = 0; i < std::size(kCampaignStartingChassis); ++i)
    EXPECT_STREQ(TrovLibGetChassisName(kCampaignStartingChassis[i]), kCampaignStartingWalkers[i]);
  for (int c = 0; c < kTrovChassisCount; ++c) {
    SCOPED_TRACE(TrovLibGetChassisName(c));
    const bool starting = std::find(std::begin(kCampaignStartingChassis), std::end(kCampaignStartingChassis), c) !=
                          std::end(kCampaignStartingChassis);
    CQTrovDefinition* def = TrovLibGetDefinition(c);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->store, nullptr);
    ASSERT_EQ(def->store->Count(), 2);
    const CQTrovConfig* primary = def->store->At(0);
    EXPECT_EQ(primary->CountJumpJets(), starting ? 2 : 0);
    EXPECT_EQ(def->store->At(1)->CountJumpJets(), 2);
    loadout::Loadout composed;
    ASSERT_TRUE(loadout::compose(c, &composed, &why)) << why;
    EXPECT_EQ(primary->CountWeapons(), static_cast<int>(composed.mounts.size()));
    EXPECT_EQ(primary->CountHeatSinks(), composed.sinks);
    if (starting) {
      EXPECT_LT(primary->armourTons, composed.armourTons);
      EXPECT_TRUE(primary->IsValid(false));
      EXPECT_LE(primary->GetTonnage(-1), TrovLibGetTonnage(c) + 0.01f);
    } else {
      EXPECT_FLOAT_EQ(primary->armourTons, composed.armourTons);
    }
  }
}

TEST(LoadoutCheck, PassesTheMadeFilesAndFailsOnEachFault) {
  struct Case {
    const char* label;
    const char* file;     // chassis file to break
    const char* from;     // text replaced
    const char* to;
    const char* problem;  // expected in the report
  };
  const Case cases[] = {
      {"armour over its tonnage", "graveholt", "armor (mass ", "armor (mass 1", "discarded as invalid"},
      {"fire point on another part", "kestrune", "firepoint01 (part torso", "firepoint01 (part larm",
       "does not name a node of its part"},
      {"fire point of no walker node", "tallowick", "firepoint04 (part", "gunport (part", "no fire-point node"},
      {"first configuration renamed", "zirrik", "MSG_CONFIG_PRIMARY", "MSG_CONFIG_OTHER", "not MSG_CONFIG_PRIMARY"},
      {"weapon on an undeclared fire point", "brenmoor", "(ERLaser_Medium firepoint01", "(ERLaser_Medium turret",
       "undeclared fire point turret"},
      {"head armour above its limit", "ulmaroth", " head 9 ", " head 12 ", "above its limit"},
      {"a weapon the file has no mass for", "corrowan", "(ERLaser_Medium firepoint01", "(Laser_Small firepoint01",
       "has no mass"},
  };
  trovtest::TempDir dir;
  const fs::path root = dir.path() / "tree";
  ASSERT_EQ(make(dir, root).status, 0);
  const trovtest::ToolRun clean = check(dir, root);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const fs::path trovs = root / "data/common/qrdr/trovs";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = trovs / (std::string("dfn_") + c.file + ".qrd");
    const std::string good = trovtest::readFile(file);
    std::string bad = good;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, std::string(c.from).size(), c.to);
    dir.write("tree/data/common/qrdr/trovs/" + file.filename().string(), bad);
    const trovtest::ToolRun r = check(dir, root);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("dfn_") + c.file + ".qrd: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 definition file failed"), std::string::npos) << r.err;
    dir.write("tree/data/common/qrdr/trovs/" + file.filename().string(), good);
  }
  // A missing definition, and a weapon file of another version (no masses).
  fs::remove(trovs / "dfn_pellquill.qrd");
  const trovtest::ToolRun missing = check(dir, root);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("dfn_pellquill.qrd: missing"), std::string::npos) << missing.err;
  std::string weapons = trovtest::readFile(kWeapons);
  weapons.replace(weapons.find("(VERSION 2)"), 11, "(VERSION 3)");
  const trovtest::ToolRun version = check(dir, root, dir.write("v3.qrd", weapons).string());
  EXPECT_EQ(version.status, 1);
  EXPECT_NE(version.err.find("v3.qrd"), std::string::npos) << version.err;
}

// With the walkers' model library in the game folder, the checker finds
// each fire point's node held by its part in the chassis's model.
class LoadoutCheckModels : public scenetest::SceneTest {
 protected:
  // One walker per chassis: root, two levels, hip, torso with the fire-point
  // nodes and the arms; kestrune's third fire point on its left arm, zirrik
  // without its fourth, and no model for pellquill.
  void writeLibrary() {
    gwNode* world = gwWorldNew();
    gwNodeSetName(world, "yard");
    gwWorldSetExtents(world, 100, -100);
    gwWorldSetPartition(world, 50, -50);
    std::string names;
    for (int c = 0; c < kTrovChassisCount; ++c) {
      const std::string chassis = TrovLibGetChassisName(c);
      if (chassis == "pellquill") continue;
      const std::string root = "trov_" + chassis + ".flt";
      gwNode* top = boxNode(root.c_str(), 0, 0, 0, 1, 1, 1);
      gwNode* body = group("body");
      gwNode* frame = group("frame");
      gwNode* hip = group("hip");
      gwNode* torso = group("torso");
      gwNode* larm = group("larm");
      gwNodeAddChild(top, body);
      gwNodeAddChild(body, frame);
      gwNodeAddChild(frame, hip);
      gwNodeAddChild(hip, torso);
      gwNodeAddChild(torso, larm);
      for (int i = 1; i <= walker::kFirePoints; ++i) {
        if (chassis == "zirrik" && i == 4) continue;
        gwNodeAddChild(chassis == "kestrune" && i == 3 ? larm : torso, group(walker::firePointName(i).c_str()));
      }
      gwWorldAddChild(world, top);
      names += " " + root;
    }
    gwSceneUpdate();
    ASSERT_EQ(gClsWriteArchive("scene.qbd"), 0);
    fs::create_directories(tree.game() / "qbd");
    trovtest::TempDir work;
    const trovtest::ToolRun r = trovtest::runTool(
        "qnodelib", quoted((tree.game() / "scene.qbd").string()) + " " +
                        quoted((tree.game() / "qbd" / "trovlib.qbd").string()) + names,
        work);
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(LoadoutCheckModels, FirePointNodesAreHeldByTheirPart) {
  ASSERT_NO_FATAL_FAILURE(writeLibrary());
  trovtest::TempDir dir;
  ASSERT_EQ(make(dir, tree.root()).status, 0);
  const trovtest::ToolRun r = check(dir, tree.root());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dfn_kestrune.qrd: the model's node firepoint03 is held by larm, not by its part torso"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("dfn_zirrik.qrd: the model has no node firepoint04"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("dfn_pellquill.qrd: no model trov_pellquill.flt in qbd/trovlib.qbd"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("3 definition files failed"), std::string::npos) << r.err;
}

// The walkers the build makes for every chassis carry each definition's
// fire points on their torso: the checker passes the whole set.
TEST(DfnGen, TheGeneratedWalkersPassTheModelCheck) {
  trovtest::TempDir dir;
  const fs::path root = dir.path() / "tree";
  ASSERT_EQ(make(dir, root).status, 0);
  fs::create_directories(root / "game" / "qbd");
  const trovtest::ToolRun walkers = trovtest::runTool("trovgen", "--listing " + quoted(kListing) + " walkers.qbd", dir);
  ASSERT_EQ(walkers.status, 0) << walkers.err;
  const trovtest::ToolRun library =
      trovtest::runTool("qnodelib", "walkers.qbd " + quoted((root / "game/qbd/trovlib.qbd").string()), dir);
  ASSERT_EQ(library.status, 0) << library.err;
  const trovtest::ToolRun r = check(dir, root);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(DfnGen, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const fs::path kept = dir.write("out/dfn_graveholt.qrd", "old\n");
  std::string v3 = trovtest::readFile(kWeapons);
  v3.replace(v3.find("(VERSION 2)"), 11, "(VERSION 3)");
  const std::string v3File = dir.write("v3.qrd", v3).string();
  const std::string outArg = quoted(out.string());
  // A listing out of step with the game's own tables.
  std::string listing = trovtest::readFile(kListing);
  listing.replace(listing.find("graveholt"), 9, "gravehold");
  const std::string staleListing = dir.write("stale.txt", listing).string();
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "usage"},
      {quoted(kWeapons) + " " + quoted(kListing), 2, "usage"},
      {quoted(kWeapons) + " " + quoted(kListing) + " " + quoted(kept.string()), 2, "not a folder"},
      {"nothing.qrd " + quoted(kListing) + " " + outArg, 1, "nothing.qrd"},
      {quoted(v3File) + " " + quoted(kListing) + " " + outArg, 1, "VERSION"},
      {quoted(kWeapons) + " " + quoted(kWeapons) + " " + outArg, 1, "weapons.qrd"},
      {quoted(kWeapons) + " " + quoted(staleListing) + " " + outArg, 1, "chassis 0 gravehold differs from the game's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("dfngen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(trovtest::readFile(kept), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  EXPECT_EQ(trovtest::runTool("loadoutcheck", "--game", dir).status, 2);
}

}  // namespace
