// The multiplayer maps mp1 and mp2 of every operation, made by the record
// maker and read back with the game's own record and objective readers:
// every spawn record a player of any game kind and player number takes is
// there, on the operation's ground inside the arena; the attack and defend
// bases face each other across the pad and change sides on mp2; the
// deathmatch ring puts players that follow in number on opposite sides; the
// map's objectives read; the bases of sides 1 and 2 are its base targets,
// each on its own destroy animation; the one net is the field-base station
// network, a nav point per repair pad on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "AivFile.h"
#include "MultiplayerGame.h"
#include "Objectives.h"
#include "Valve.h"
#include "mission_sites.h"
#include "mp_layout.h"
#include "qrdr.h"
#include "site_files.h"
#include "trov_test.h"
#include "world_shape.h"

namespace fs = std::filesystem;

namespace {

const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

// The operation (1-4) and the map (1-2).
using MapCase = std::tuple<int, int>;

std::string mapName(const ::testing::TestParamInfo<MapCase>& info) {
  return "c" + std::to_string(std::get<0>(info.param)) + "mp" + std::to_string(std::get<1>(info.param));
}

class MultiplayerMap : public ::testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "map");
    const std::string name = mapName(::testing::TestParamInfo<MapCase>(GetParam(), 0));
    const trovtest::ToolRun made = trovtest::runTool(
        "aivgen", "'" + kListing + "' map/aiv.qrd src --database " + name.substr(0, 2) + " --mission " + name.substr(2),
        dir);
    ASSERT_EQ(made.status, 0) << made.err;
    int sources = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "src")) {
      EXPECT_EQ(e.path().filename(), "net_" + std::to_string(sites::kStationNet) + ".qrd")
          << "spawn records run no net; the only one is the station network";
      ++sources;
    }
    EXPECT_EQ(sources, 1);
    const std::string text = trovtest::readFile(dir.path() / "map/aiv.qrd");
    QRdrNode* tree = qRdrParseMemory("aiv.qrd", text.data(), text.size());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(qRdrListSize(tree), 2) << "one top-level list";
    // A record kept for the whole test holds the file's use, as the
    // mission's loader does.
    holder.emplace();
    AivFile().AdoptTree(tree);
  }
  void TearDown() override {
    holder.reset();
    AivFile().Unload();
    ValveDeleteAll();
  }
  // The start position of a record; false when the file has none.
  bool at(const std::string& name, float* x, float* z, float* heading = nullptr) {
    CQAivRecord r;
    if (r.LoadByName(name.c_str()) != &r) return false;
    *x = r.block.startPosition[0];
    *z = r.block.startPosition[2];
    EXPECT_NEAR(r.block.startPosition[1], worldshape::height(*x, *z, std::get<0>(GetParam())), 0.05f) << name;
    if (heading) *heading = r.block.heading;
    return true;
  }
  static float fromPad(float x, float z) { return std::hypot(x - worldshape::kArenaX, z - worldshape::kArenaZ); }
  // The mean z of the eight records of a base.
  float baseZ(int base) {
    float sum = 0.0f, x = 0.0f, z = 0.0f;
    for (int i = 0; i < mpmap::kBaseSize; ++i) {
      EXPECT_TRUE(at("remote_" + std::to_string(base + i), &x, &z));
      sum += z;
    }
    return sum / mpmap::kBaseSize;
  }
  trovtest::TempDir dir;
  std::optional<CQAivRecord> holder;
};

INSTANTIATE_TEST_SUITE_P(Maps, MultiplayerMap,
                         ::testing::Combine(::testing::Range(1, worldshape::kDatabases + 1), ::testing::Values(1, 2)),
                         mapName);

TEST_P(MultiplayerMap, EveryPlayerOfEveryGameKindFindsItsSpawnRecord) {
  CQMultiplayerGame game(nullptr);
  game.missionIndex = std::get<1>(GetParam());
  game.AddTeam(101, "Attackers")->side = 1;
  game.AddTeam(102, "Defenders")->side = 2;
  for (int kind : {0, 1, 3, 4})
    for (DPID team : {DPID{0}, DPID{101}, DPID{102}})
      for (int index = 1; index <= 8; ++index) {
        game.gameKind = kind;
        game.players.clear();
        CQMpPlayer* p = game.AddPlayer(7, "Ostrel");
        ASSERT_NE(p, nullptr);
        p->index = index;
        p->teamId = kind == 0 ? 0 : team;
        const int record = game.GetSpawnBase(7) + index - 1;
        float x = 0, z = 0, heading = 0;
        SCOPED_TRACE("kind " + std::to_string(kind) + " team " + std::to_string(team) + " player " +
                     std::to_string(index));
        ASSERT_TRUE(at("remote_" + std::to_string(record), &x, &z, &heading)) << record;
        EXPECT_LT(fromPad(x, z), worldshape::kArenaRadius - 20.0f) << "inside the arena with the player's offset";
        // Facing the pad, within a quarter turn (headings are kept in radians).
        const float toPad = std::atan2(worldshape::kArenaX - x, -(worldshape::kArenaZ - z));
        EXPECT_LT(std::fabs(std::remainder(heading - toPad, 6.2831853f)), 0.8f);
      }
}

TEST_P(MultiplayerMap, BasesFaceEachOtherAndTheRingSpreadsNeighbours) {
  // The two bases across the pad, swapped on the second map.
  const float first = baseZ(0), second = baseZ(8);
  EXPECT_GT(std::fabs(first - second), 300.0f);
  EXPECT_EQ(first > second, std::get<1>(GetParam()) == 1);
  float x = 0, z = 0, px = 0, pz = 0;
  // Records of one base far enough apart that the players' offsets of up to
  // 10 m never stack two on one spot.
  for (int base : {0, 8, 16})
    for (int i = 1; i < mpmap::kBaseSize; ++i) {
      ASSERT_TRUE(at("remote_" + std::to_string(base + i - 1), &px, &pz));
      ASSERT_TRUE(at("remote_" + std::to_string(base + i), &x, &z));
      EXPECT_GE(std::hypot(x - px, z - pz), 20.0f) << base + i;
    }
  for (int i = 1; i < mpmap::kRingSize; ++i) {
    ASSERT_TRUE(at("remote_" + std::to_string(mpmap::kRingBase + i - 1), &px, &pz));
    ASSERT_TRUE(at("remote_" + std::to_string(mpmap::kRingBase + i), &x, &z));
    EXPECT_GT(std::hypot(x - px, z - pz), 300.0f) << "neighbours in number across the ring";
  }
  EXPECT_FALSE(at("remote_40", &x, &z)) << "forty records";
}

TEST_P(MultiplayerMap, TheObjectivesRead) {
  const std::string text = trovtest::readFile(dir.path() / "map/objectives.qrd");
  QRdrNode* tree = qRdrParseMemory("objectives.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  const std::string map = "mp" + std::to_string(std::get<1>(GetParam()));
  QRdrNode* section = qRdrFindKey(tree, map.c_str());
  ASSERT_NE(section, nullptr);
  char* desc = nullptr;
  CQObjectiveList* groups[4] = {};
  EXPECT_TRUE(ObjectivesRead(section, &desc, &groups[0], &groups[1], &groups[2], &groups[3]));
  EXPECT_NE(groups[0], nullptr) << "a primary group";
  EXPECT_EQ(groups[3], nullptr) << "nothing fails a player of a round";
  ObjectivesFree(&desc, &groups[0], &groups[1], &groups[2], &groups[3]);
  qRdrFree(tree);
}

TEST_P(MultiplayerMap, TheBasesOfBothSidesAreItsBaseTargets) {
  const std::string text = trovtest::readFile(dir.path() / "map/targets.qrd");
  QRdrNode* tree = qRdrParseMemory("targets.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(qRdrListSize(tree), 2) << "one top-level list";
  QRdrNode* list = &tree->value.list[1];
  ASSERT_EQ(qRdrListSize(list), 5) << "two records";
  for (int side = 1; side <= 2; ++side) {
    const char* node = worldshape::kBases[side - 1].node;
    SCOPED_TRACE(node);
    CQTargetRecord r;
    ASSERT_EQ(r.Read(qRdrFindKey(list, node), node), &r);
    EXPECT_EQ(r.mpOption, side);
    EXPECT_EQ(r.DestroyAnim(), std::string(node) + "_destroy");
    EXPECT_TRUE(r.flags & 1) << "its own health";
  }
  qRdrFree(tree);
}

TEST_P(MultiplayerMap, TheStationNetworkPlacesEveryPadOnTheGround) {
  const std::string text =
      trovtest::readFile(dir.path() / "src" / ("net_" + std::to_string(sites::kStationNet) + ".qrd"));
  QRdrNode* tree = qRdrParseMemory("net.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  QRdrNode* net = &tree->value.list[1];
  for (int i = 0; i < worldshape::kStations; ++i) {
    const worldshape::Site& pad = worldshape::kStationSites[i];
    SCOPED_TRACE(pad.node);
    char key[16];
    std::snprintf(key, sizeof key, "node_%02d", i);
    QRdrNode* node = qRdrFindKey(net, key);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(qRdrListSize(node), 4);
    QRdrNode* at = &node->value.list[2];
    ASSERT_EQ(qRdrListSize(at), 4);
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(qRdrNodeFloat(&at->value.list[1], &x) && qRdrNodeFloat(&at->value.list[2], &y) &&
                qRdrNodeFloat(&at->value.list[3], &z));
    EXPECT_FLOAT_EQ(x, pad.x);
    EXPECT_FLOAT_EQ(z, pad.z);
    EXPECT_NEAR(y, worldshape::height(x, z, std::get<0>(GetParam())), 0.05f);
    EXPECT_NE(qRdrFindKey(node, "arrangenodes"), nullptr) << "not one of the field base's nav points";
    QRdrNode* fixed = qRdrFindKey(node, "fixed");
    ASSERT_NE(fixed, nullptr) << "a round has no field base to drive there: the pad must serve as a bay";
    if (fixed->type == kQRdrList) fixed = &fixed->value.list[1];
    EXPECT_EQ(fixed->type, kQRdrInt);
    EXPECT_EQ(fixed->value.i, 1);
    QRdrNode* name = qRdrFindKey(node, "name");
    ASSERT_NE(name, nullptr);
    ASSERT_GE(qRdrListSize(name), 2);
    EXPECT_STREQ(name->value.list[1].value.s, pad.node);
  }
  qRdrFree(tree);
}

}  // namespace
