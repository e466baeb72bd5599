// The instant-action missions' vehicle records and nets, for every operation
// and mission kind: made by the record maker, the nets rewritten by the net
// writer, and all of it read back with the game's own readers: the player's
// and the observer's records first, the enemies of every weight class awake
// over the whole arena and free to leave their nets, the lancemates, every
// net a behaviour program looping over the operation's ground; the kinds
// place the sides as their names say; bad arguments write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AiNetFile.h"
#include "AiNetwork.h"
#include "AiPathNet.h"
#include "AiReport.h"
#include "AivFile.h"
#include "TrovLib.h"
#include "Valve.h"
#include "battle_layout.h"
#include "qrdr.h"
#include "trov_test.h"
#include "world_shape.h"

namespace fs = std::filesystem;

namespace {

// The chassis listing is found relative to the built programs, because each tool runs against a
// temporary folder that has no copy of it.
const std::string kListing = std::string(TROV_BIN_DIR) + "/../catalogue/chassis.txt";

// Keeps a path with spaces together as one argument. A single quote inside s is not escaped, so s
// must not contain one.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The caller disposes of the tree: readNet frees it, while the record tests hand it to
// AivFile().AdoptTree and do not free it themselves.
QRdrNode* parse(const std::string& name, const std::string& text) {
  return qRdrParseMemory(name.c_str(), text.data(), text.size());
}

// One net as the game reads it: header and node records.
struct ReadNet {
  CQAiNetHeader header;
  // Kept in file order. The loop test relies on a node's place here being the number that links
  // use.
  std::vector<CQAiNodeParams> nodes;
};

// Entries of a list start at slot 1, so a list with one entry has size 2. The function returns a
// value, so it can use only the EXPECT checks; on a failed parse it records the failure and
// returns a net without nodes.
ReadNet readNet(const fs::path& file) {
  ReadNet net;
  QRdrNode* tree = parse(file.string(), trovtest::readFile(file));
  EXPECT_NE(tree, nullptr) << file;
  if (!tree) return net;
  // Exactly one top-level list, holding the header and the records.
  EXPECT_EQ(qRdrListSize(tree), 2) << file;
  QRdrNode* body = &tree->value.list[1];
  EXPECT_EQ(body->type, kQRdrList);
  AiNetHeaderParse(body, file.stem().c_str(), &net.header);
  // The body alternates key and value: in "version (106) name (net_05) node_00 (...)" the keys are
  // at 1, 3 and 5. Testing i + 1 keeps a last key without a value from being read past the end.
  for (int i = 1; i + 1 < qRdrListSize(body); i += 2) {
    QRdrNode* key = &body->value.list[i];
    // Only the first five characters are compared, so any node number matches, while the header's
    // keys are passed over; AiNetHeaderParse has already read those.
    if (key->type != kQRdrString || std::strncmp(key->value.s, "node_", 5) != 0) continue;
    CQAiNodeParams node;
    AiNetNodeParse(&node, &body->value.list[i + 1], key->value.s);
    net.nodes.push_back(node);
  }
  qRdrFree(tree);
  return net;
}

// The operation (1-4: c1-c4) and the mission kind.
using MissionCase = std::tuple<int, battle::Mission>;

// Operation 3 with the mission kind of value 2 gives "c3ia2". SetUp cuts this after two characters
// into the --database and --mission arguments, so the operation must stay a single digit.
std::string caseName(const ::testing::TestParamInfo<MissionCase>& info) {
  return "c" + std::to_string(std::get<0>(info.param)) + "ia" + std::to_string(static_cast<int>(std::get<1>(info.param)));
}

// Each test gets a fresh folder: the record maker puts the records in ia1 and the net sources in
// src, then the net writer turns each source into a net beside the records. The game's readers
// keep global state, which TearDown clears for the next case.
class BattleRecords : public ::testing::TestWithParam<MissionCase> {
 protected:
  void SetUp() override {
    // Installed before anything is read, so that complaints from the game's readers land in
    // reports, which the tests expect to stay empty.
    AiDataSetReportSink(&collect, this);
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "ia1");
    // The info object is built by hand only to reuse caseName; its index of 0 is never looked at.
    const std::string name = caseName(::testing::TestParamInfo<MissionCase>(GetParam(), 0));
    const trovtest::ToolRun made =
        trovtest::runTool("aivgen", quoted(kListing) + " ia1/aiv.qrd src --database " + name.substr(0, 2) +
                                        " --mission " + name.substr(2),
                          dir);
    // A fatal failure in SetUp makes the framework skip the test body, so no test reads files that
    // were not made.
    ASSERT_EQ(made.status, 0) << made.err;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path() / "src")) {
      const std::string net = e.path().filename().string();
      const trovtest::ToolRun written =
          trovtest::runTool("ainetwrite", "--version 106 src/" + net + " ia1/" + net, dir);
      ASSERT_EQ(written.status, 0) << written.err;
      // Status 0 is not enough here, as the writer can succeed and still print a warning.
      EXPECT_EQ(written.err, "") << net;
    }
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    AiDataSetReportSink(nullptr, nullptr);
    AivFile().Unload();
    ValveDeleteAll();
  }
  float ground(float x, float z) const { return worldshape::height(x, z, std::get<0>(GetParam())); }
  // The sink takes a plain function and a user pointer, hence a static method that casts the
  // pointer back to the fixture.
  static void collect(const char* text, void* user) { static_cast<BattleRecords*>(user)->reports.push_back(text); }
  trovtest::TempDir dir;
  std::vector<std::string> reports;
};

// Range leaves out its end, so the + 1 brings in the last operation. Every operation is combined
// with all three mission kinds.
INSTANTIATE_TEST_SUITE_P(
    Missions, BattleRecords,
    ::testing::Combine(::testing::Range(1, worldshape::kDatabases + 1),
                                       ::testing::Values(battle::kBattle, battle::kAttack, battle::kDefend)),
    caseName);

TEST_P(BattleRecords, TheRecordsReadAsTheBattleNeedsThem) {
  const std::string text = trovtest::readFile(dir.path() / "ia1/aiv.qrd");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  QRdrNode* tree = parse("aiv.qrd", text);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(qRdrListSize(tree), 2) << "one top-level list";
  // One record kept for the whole read holds the file's use, as the
  // mission's loader does.
  CQAivRecord r;
  // AivFile takes over the tree here, which is why this test never calls qRdrFree on it.
  AivFile().AdoptTree(tree);
  const int32_t count = AivFile().GetRecordCount();
  ASSERT_GE(count, 2 + battle::kEnemies + battle::kAllies);
  std::set<int> classes;
  int enemies = 0, allies = 0;
  std::set<int32_t> nets;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    // A successful load returns the record itself, so comparing with &r is the success check. The
    // same r is overwritten on each pass.
    ASSERT_EQ(r.LoadByIndex(i, &name), &r) << i;
    ASSERT_NE(name, nullptr);
    SCOPED_TRACE(name);
    EXPECT_LE(std::strlen(name), battle::kRecordNameLimit);
    if (i < 2) {
      EXPECT_STREQ(name, i == 0 ? "player" : "stealth");
    }
    const float x = r.block.startPosition[0], y = r.block.startPosition[1], z = r.block.startPosition[2];
    EXPECT_NEAR(y, ground(x, z), 0.05f) << "on the ground";
    EXPECT_LT(std::hypot(x - worldshape::kArenaX, z - worldshape::kArenaZ), worldshape::kArenaRadius);
    // The player's and the observer's records are checked for name and place only; the chassis,
    // net and team rules below are for the vehicles the AI drives.
    if (i < 2) continue;
    ASSERT_GE(r.block.chassisId, 0) << "a chassis of the game";
    // The part of the record's name before its first underscore must be the chassis name: a record
    // strider_2 needs the chassis called strider. A name without an underscore is compared whole.
    EXPECT_EQ(std::string(name).substr(0, std::string(name).find('_')), TrovLibGetChassisName(r.block.chassisId));
    EXPECT_EQ(r.block.mayLeaveNet, 1);
    nets.insert(r.block.netId);
    // Team 2 is the enemy and team 1 the lancemates. The enemy's range must reach twice the
    // arena's radius because two points in a circle can be a full diameter apart.
    if (r.block.team == 2) {
      ++enemies;
      classes.insert(TrovLibGetWeightClass(r.block.chassisId));
      // Activation over the whole arena (the range is kept squared).
      EXPECT_GE(std::sqrt(r.block.activationRange), 2.0f * worldshape::kArenaRadius);
      EXPECT_FLOAT_EQ(r.block.paramsValue7, 200.0f);
      EXPECT_FLOAT_EQ(r.block.paramsValue8, 2.0f);
      EXPECT_FLOAT_EQ(r.block.paramsValue9, 1.0f);
    } else {
      EXPECT_EQ(r.block.team, 1);
      ++allies;
    }
  }
  EXPECT_GE(enemies, 6);
  EXPECT_GE(allies, 3);
  EXPECT_EQ(classes, (std::set<int>{0, 1, 2, 3}));
  // The set drops duplicates, so two vehicles sharing a net would make it smaller than the number
  // of vehicles.
  EXPECT_EQ(nets.size(), static_cast<size_t>(enemies + allies)) << "a net of its own each";
  for (int32_t id : nets) EXPECT_TRUE(fs::exists(dir.path() / "ia1" / (battle::NetName(id) + ".qrd"))) << id;
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_P(BattleRecords, EveryNetIsAProgramLoopingOverGroundNodes) {
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path() / "ia1")) {
    const std::string name = e.path().filename().string();
    // Tests for the prefix at position 0 only; it skips aiv.qrd, which lies in the same folder.
    if (name.rfind("net_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++files;
    EXPECT_EQ(trovtest::readFile(e.path()).back(), '\n');
    const ReadNet net = readNet(e.path());
    EXPECT_EQ(net.header.version, battle::kNetVersion);
    EXPECT_STREQ(net.header.Name(), e.path().stem().c_str());
    ASSERT_GE(net.nodes.size(), 2u);
    ASSERT_LE(net.nodes.size(), 4u);
    // Following the first link from node 0 visits every node once and comes back.
    std::set<int32_t> seen;
    // With three nodes linked 0 to 1 to 2 to 0, three steps insert three new numbers and leave at
    // on 0. A loop that closes early fails the insert, and a link outside the net stops the test
    // before it is used as an index.
    int32_t at = 0;
    for (size_t step = 0; step < net.nodes.size(); ++step) {
      ASSERT_GE(at, 0);
      ASSERT_LT(static_cast<size_t>(at), net.nodes.size());
      const CQAiNodeParams& n = net.nodes[static_cast<size_t>(at)];
      EXPECT_EQ(n.form, 0);
      // The number in the record must equal its place in the file, or following links by vector
      // position would reach the wrong node.
      EXPECT_EQ(n.index, at);
      EXPECT_NEAR(n.position.y, ground(n.position.x, n.position.z), 0.05f);
      EXPECT_TRUE(seen.insert(at).second);
      ASSERT_EQ(n.links.size(), 1u);
      at = n.links[0];
    }
    EXPECT_EQ(at, 0);
  }
  // An exact count, because the loop above would pass without checking anything if the folder held
  // no nets.
  EXPECT_EQ(files, battle::kEnemies + battle::kAllies);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// Where the sides stand says which mission it is: the battle meets across the
// arena, the attack finds the enemies on the pad, the defence brings them
// from the rim onto the pad the player stands on. The objectives destroy
// exactly those enemies.
TEST_P(BattleRecords, TheSidesStandAsTheMissionKindWants) {
  QRdrNode* tree = parse("aiv.qrd", trovtest::readFile(dir.path() / "ia1/aiv.qrd"));
  ASSERT_NE(tree, nullptr);
  CQAivRecord r;
  AivFile().AdoptTree(tree);
  // Distance on the ground plane from the arena's centre, where the pad is; height plays no part.
  auto fromPad = [](float x, float z) { return std::hypot(x - worldshape::kArenaX, z - worldshape::kArenaZ); };
  const char* first = nullptr;
  ASSERT_EQ(r.LoadByIndex(0, &first), &r);
  // The player's position is copied out now because the loop below loads the other records into
  // the same r.
  const float playerZ = r.block.startPosition[2];
  const float player = fromPad(r.block.startPosition[0], playerZ);
  int enemies = 0;
  std::set<std::string> enemyNames;
  for (int32_t i = 2; i < AivFile().GetRecordCount(); ++i) {
    const char* name = nullptr;
    ASSERT_EQ(r.LoadByIndex(i, &name), &r);
    if (r.block.team != 2) continue;
    SCOPED_TRACE(name);
    ++enemies;
    enemyNames.insert(name);
    const float x = r.block.startPosition[0], z = r.block.startPosition[2];
    const ReadNet net = readNet(dir.path() / "ia1" / (battle::NetName(r.block.netId) + ".qrd"));
    // Starts larger than any distance in the arena, so a net without nodes keeps this value and
    // fails the defence's check.
    float nearest = 1e9f;
    for (const CQAiNodeParams& n : net.nodes) nearest = std::min(nearest, fromPad(n.position.x, n.position.z));
    // In the battle, enemies must be over 300 lower in z than the player: with the player at z
    // 500, below 200. In the attack they start close to the pad. In the defence they start far
    // out, but at least one node of their net must come within 40 of the pad.
    switch (std::get<1>(GetParam())) {
      case battle::kBattle:
        EXPECT_LT(z, playerZ - 300.0f) << "across the arena";
        break;
      case battle::kAttack:
        EXPECT_LT(fromPad(x, z), 160.0f) << "guarding the pad";
        break;
      case battle::kDefend:
        EXPECT_GT(fromPad(x, z), 250.0f) << "starting at the rim";
        EXPECT_LT(nearest, 40.0f) << "marching onto the pad";
        break;
    }
  }
  EXPECT_EQ(enemies, battle::kEnemies);
  // No objectives file beside them: instant action arms the roster's.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ia1/objectives.qrd"));
  // The battle has no check of the player's own distance; there only the gap between the sides
  // matters.
  if (std::get<1>(GetParam()) == battle::kAttack) {
    EXPECT_GT(player, 250.0f) << "the attack starts at the rim";
  } else if (std::get<1>(GetParam()) == battle::kDefend) {
    EXPECT_LT(player, 60.0f) << "the defence starts on the pad";
  }
}

TEST(AivGen, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  fs::create_directories(dir.path() / "src");
  // This line gives one number after the shape where the lines of light.txt give four, and the
  // maker must refuse it.
  dir.write("broken.txt", "0 strider 50 1 sphere 2.4\n");
  // Every chassis light: no enemy for the heavier weight classes.
  dir.write("light.txt", "0 a 20 0 sphere 2 2 1 1\n1 b 20 0 sphere 2 2 1 1\n2 c 20 0 sphere 2 2 1 1\n"
                         "3 d 20 0 sphere 2 2 1 1\n4 e 20 0 sphere 2 2 1 1\n5 f 20 0 sphere 2 2 1 1\n");
  // Status 2 is for arguments refused as such, 1 for a listing that is missing, malformed or lacks
  // a needed weight class. The arguments are std::string because the listing's path is joined in
  // at run time.
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"", 2, "usage"},
      {quoted(kListing) + " aiv.qrd", 2, "usage"},
      {quoted(kListing) + " aiv.qrd nowhere", 2, "not a folder"},
      {quoted(kListing) + " src src", 2, "is a folder"},
      {"missing.txt aiv.qrd src", 1, "missing.txt"},
      {"broken.txt aiv.qrd src", 1, "broken.txt"},
      {"light.txt aiv.qrd src", 1, "weight class 1"},
      {"light.txt light.txt src", 2, "the chassis listing itself"},
      {quoted(kListing) + " aiv.qrd src --database c0", 2, "--database wants c1 to c4"},
      {quoted(kListing) + " aiv.qrd src --mission ia4", 2, "--mission wants ia1, ia2, ia3, m1 to m10, mp1 or mp2"},
      {quoted(kListing) + " aiv.qrd src --mission mp3", 2, "--mission wants"},
      {quoted(kListing) + " objectives.qrd src --mission mp1", 2, "overwritten by the objectives"},
      {quoted(kListing) + " aiv.qrd src --mission", 2, "--mission wants"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("aivgen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "aiv.qrd"));
    // An empty src as well as a missing aiv.qrd shows that the maker checks everything before it
    // writes its first file.
    EXPECT_TRUE(fs::is_empty(dir.path() / "src"));
  }
  // One case names light.txt as both listing and output, so its first line is read back to show it
  // was not overwritten.
  std::ifstream listing(dir.path() / "light.txt");
  std::string first;
  std::getline(listing, first);
  EXPECT_EQ(first, "0 a 20 0 sphere 2 2 1 1") << "the listing is left as it was";
}

}  // namespace

namespace {

// The mission's own read: the records and nets found through the reader's
// search path in the staged layout, every net built as the behaviour
// program its AI runs.
class BattleAsTheMissionLoadsIt : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    // The sink goes first: its user pointer is a vector local to the test body, which has ended by
    // now, so a report raised by the calls below would write to a dead object.
    AiDataSetReportSink(nullptr, nullptr);
    AivFile().Unload();
    NodeNetworkRegistry().PurgeMissionNetworks();
    AiPathNetsFreeAll();
    AiNamedNetsClear();
    ValveDeleteAll();
    qRdrShutdownPaths();
    trovtest::HeadlessTest::TearDown();
  }
};

TEST_F(BattleAsTheMissionLoadsIt, EveryAiFindsTheProgramOfItsNet) {
  std::vector<std::string> reports;
  // The lambda captures nothing, so it converts to the plain function the sink wants; the vector
  // travels through the user pointer.
  AiDataSetReportSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                      &reports);
  // The folder has to match the reader path set further down, or the nets and records would not be
  // found.
  const fs::path folder = tree.data() / "c1" / "qrdr" / "aipath" / "ia1";
  fs::create_directories(folder);
  fs::create_directories(tree.root() / "src");
  trovtest::TempDir work;
  const trovtest::ToolRun made = trovtest::runTool(
      "aivgen", quoted(kListing) + " " + quoted((folder / "aiv.qrd").string()) + " " +
                    quoted((tree.root() / "src").string()), work);
  ASSERT_EQ(made.status, 0) << made.err;
  for (const fs::directory_entry& e : fs::directory_iterator(tree.root() / "src")) {
    const trovtest::ToolRun written = trovtest::runTool(
        "ainetwrite", "--version 106 " + quoted(e.path().string()) + " " +
                          quoted((folder / e.path().filename()).string()), work);
    ASSERT_EQ(written.status, 0) << written.err;
  }
  // The order matters: the search path first, then loading the nets, then resolving them into
  // networks, and only then looking them up by the records' net numbers. No tree is adopted here;
  // the record file is found through the path.
  qRdrSetPath("..\\data\\c1\\qrdr\\aipath\\ia1");
  AiPathNetsLoadAll();
  AiNetworksResolveAll();
  CQAivRecord r;
  ASSERT_EQ(r.LoadByName("player"), &r);
  EXPECT_EQ(r.block.team, 1);
  const int32_t count = AivFile().GetRecordCount();
  int programs = 0;
  for (int32_t i = 2; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(r.LoadByIndex(i, &name), &r);
    // The cast gives null both for an unknown number and for a network of another type, so one
    // check covers both.
    auto* net = dynamic_cast<CQAiNetwork*>(CQNodeNetwork::FindById(r.block.netId));
    ASSERT_NE(net, nullptr) << name;
    EXPECT_NE(net->GetProgram(), nullptr) << name;
    ++programs;
  }
  EXPECT_EQ(programs, battle::kEnemies + battle::kAllies);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
