// Vehicle path nets: reading the net's keys and nodes, the list of nets, and
// path following (link choice, blocked vehicles, pursuit ranges, return,
// ambush, stranded nodes, fire control).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AiNetEdit.h"
#include "AiPathNet.h"
#include "qerr.h"
#include "qrdr.h"

namespace {

// Owns the parsed tree and frees it when it goes out of scope. Keep a Tree where it was made: a
// copy would free the same root a second time.
struct Tree {
  explicit Tree(const std::string& text) : root(qRdrParseMemory("pathnet", text.data(), text.size())) {}
  ~Tree() { qRdrFree(root); }
  QRdrNode* root;
};

// Reads text as path net number; the net stays in the list until the fixture ends.
class PathNets : public ::testing::Test {
 protected:
  // The list of nets outlives a single test, so it is emptied here; otherwise a net number from
  // one test could be found by the next.
  void TearDown() override { AiPathNetsFreeAll(); }
  // The tree is freed when read returns, yet tests go on to use the net's name, nodes and links,
  // so a net must not depend on the tree it came from. The name "fallback" applies when the text
  // has no name key. A failed parse is reported with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  CQAiPathNet* read(const std::string& text, int32_t number = 7) {
    Tree tree(text);
    EXPECT_NE(tree.root, nullptr) << text;
    return static_cast<CQAiPathNet*>(AiPathNetRead(number, tree.root, "fallback"));
  }
};

// Lower-case and upper-case type words are both accepted. An unknown word such as XX, like a
// missing key, gives the patrol type. None of the texts has a path_width, so the 10 expected for
// each one is the default.
TEST_F(PathNets, KeysAndTypes) {
  struct Case {
    const char* keys;
    int32_t type;
    const char* name;
  };
  const Case cases[] = {
      {"type ( st )", kAiPathNetPatrol, "fallback"},
      {"type ( HIDE ) name ( \"Marsh Gate\" )", kAiPathNetHide, "Marsh Gate"},
      {"type ( fire )", kAiPathNetFire, "fallback"},
      {"type ( XX )", kAiPathNetPatrol, "fallback"},
      {"", kAiPathNetPatrol, "fallback"},
  };
  for (const Case& c : cases) {
    CQAiPathNet* net = read(std::string("( ") + c.keys + " node_00 ( 12 ( 0 0 0 ) ( -1 ) ) )");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->netType, c.type) << c.keys;
    EXPECT_STREQ(net->GetName(), c.name) << c.keys;
    EXPECT_FLOAT_EQ(net->pathWidth, 10.0f);
    // Each round reads under number 7 again, so the list is emptied first. After this call net
    // points to freed memory and must not be used.
    AiPathNetsFreeAll();
  }
}

// The pair ( 60 80 ) puts 80 in pursuitFar and 60 in pursuitNear. The text has no nodes, and that
// still gives a valid net, with a null firstNode.
TEST_F(PathNets, RangesKeepTheLargerPursuitRangeAsFar) {
  CQAiPathNet* net = read(
      "( path_width ( 6 ) activate_rad ( 300 ) attack_rad ( 250 ) attack_dwell ( 12 ) pursuit_range ( 60 80 )"
      " not_pursuit_dwell ( 4 ) return_range ( 400 ) )");
  ASSERT_NE(net, nullptr);
  EXPECT_FLOAT_EQ(net->pathWidth, 6.0f);
  EXPECT_FLOAT_EQ(net->activateRadius, 300.0f);
  EXPECT_FLOAT_EQ(net->attackRadius, 250.0f);
  EXPECT_FLOAT_EQ(net->attackDwell, 12.0f);
  EXPECT_FLOAT_EQ(net->pursuitFar, 80.0f);
  EXPECT_FLOAT_EQ(net->pursuitNear, 60.0f);
  EXPECT_FLOAT_EQ(net->notPursuitDwell, 4.0f);
  EXPECT_FLOAT_EQ(net->returnRange, 400.0f);
  EXPECT_EQ(net->firstNode, nullptr);
}

// Links name nodes by the number in their key, not by their place in the text, and node 0 may
// refer to node 2 before it has been read. A dropped link keeps its slot: in ( 0 -1 0 ) the second
// 0 stays at index 2.
TEST_F(PathNets, NodesLinkByIndexAndBadLinksAreDropped) {
  CQAiPathNet* net = read(
      "( path_width ( 10 )"
      " node_00 ( 5 ( 0 0 0 ) ( 2 42 ) )"
      " node_02 ( 6 ( 100 0 0 ) ( 0 -1 0 ) )"
      " node_98 ( 7 ( 0 0 3 ) ( ) ) )");
  ASSERT_NE(net, nullptr);
  CQAiPathNode* a = net->FindNode(0);
  CQAiPathNode* b = net->FindNode(2);
  CQAiPathNode* c = net->FindNode(98);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->value, 5);
  EXPECT_EQ(a->LinkedNode(0), b);
  EXPECT_EQ(a->LinkedNode(1), nullptr);  // node 42 does not exist
  EXPECT_EQ(a->LinkedNode(2), nullptr);
  EXPECT_EQ(a->linkRecords[1], nullptr);
  EXPECT_EQ(b->LinkedNode(0), a);
  EXPECT_EQ(b->LinkedNode(2), a);
  EXPECT_FLOAT_EQ(b->position.x, 100.0f);
  // The link record: unit direction and reach (distance less the path width).
  ASSERT_NE(a->linkRecords[0], nullptr);
  EXPECT_FLOAT_EQ(AiPathLinkDirection(*a->linkRecords[0]).x, 1.0f);
  // Nodes 0 and 2 lie 100 apart along x and the path width is 10, so the reach is 100 - 10 = 90.
  EXPECT_FLOAT_EQ(AiPathLinkReach(*a->linkRecords[0]), 90.0f);
  // Element slots by node number; gaps and out-of-range give the null node.
  EXPECT_EQ(net->GetElementCount(), 99);
  // The element count is the highest node number plus one, 98 + 1 = 99, although the net has three
  // nodes. Slot 1 is therefore a gap inside the range, while 500 is past its end.
  EXPECT_EQ(net->GetElement(0), a);
  EXPECT_EQ(net->GetElement(1), AiPathNullNode());
  EXPECT_EQ(net->GetElement(500), AiPathNullNode());
  // For the same dropped link, Link gives the null node where LinkedNode gives nullptr, so callers
  // must test each result in its own way.
  EXPECT_EQ(a->Link(1), AiPathNullNode());
  // Node 2 links to node 0 at both index 0 and index 2, and the search reports the later one.
  EXPECT_EQ(b->IndexOfLink(a), 2);
  // Slot 1 of this node is empty, but looking up the null node must still give -1 and not that
  // slot.
  EXPECT_EQ(b->IndexOfLink(AiPathNullNode()), -1);
  // A node without links is reported.
  EXPECT_EQ(net->unlinkedNodes, 1);
  EXPECT_NE(std::strstr(qErrBuffer, "node 98 has no links"), nullptr) << qErrBuffer;
}

// Two nets may share a number, here 12, and a search then gives the one read first. Reading from a
// null tree gives no net.
TEST_F(PathNets, ListFindsFirstOfANumberAndFreesAll) {
  CQAiPathNet* first = read("( name ( \"Quarry\" ) )", 12);
  read("( name ( \"Ridge\" ) )", 13);
  read("( name ( \"Quarry again\" ) )", 12);
  EXPECT_EQ(AiPathNetFind(12), first);
  EXPECT_STREQ(AiPathNetFind(13)->GetName(), "Ridge");
  EXPECT_EQ(AiPathNetFind(14), nullptr);
  // A net deleted on its own leaves the list whole.
  delete AiPathNetFind(13);
  EXPECT_EQ(AiPathNetFind(13), nullptr);
  // With 13 gone the list runs 12, 12, so the first net must now point straight to the second net
  // numbered 12.
  EXPECT_EQ(AiPathNetFirst()->nextNet->number, 12);
  AiPathNetsFreeAll();
  EXPECT_EQ(AiPathNetFirst(), nullptr);
  EXPECT_EQ(AiPathNetRead(3, nullptr, "x"), nullptr);
}

using ReaderTree = Tree;

// A version-105 file for net 4 only; every other number has no file.
class PathNetSource : public CQAiNetSource {
 public:
  PathNetSource() : tree("( name ( \"Tarn Circuit\" ) node_00 ( 0 ( 0 0 0 ) ( 1 ) ) node_01 ( 0 ( 0 0 50 ) ( 0 ) ) )") {
    record.index = 0;
  }
  void GetHeader(CQAiNetHeader* out) override {
    out->number = 4;
    out->version = 105;
  }
  int32_t RecordCount() override { return 1; }
  // The single record has index 0; any other index gives null.
  const CQAiNodeParams* Record(int32_t i) override { return i == 0 ? &record : nullptr; }
  void StoreRecord(const char*, const CQAiNodeParams*) override {}
  void StoreHeader(const CQAiNetHeader&) override {}
  bool HasUnsavedChanges() override { return false; }
  // The root still belongs to this source, so it is valid only while the source lives.
  QRdrNode* Tree() override { return tree.root; }
  const char* FileName() override { return "net_04"; }

  // Makes a new source on each call for number 4. Nothing in this class keeps the pointer, so it
  // is handed over to the caller.
  static CQAiNetSource* Open(int32_t number, const char*) { return number == 4 ? new PathNetSource : nullptr; }

 private:
  ReaderTree tree;
  CQAiNodeParams record;
};

TEST_F(PathNets, LoadingAllNetsReadsThePathNetsAmongThem) {
  AiNetSetSourceOpener(PathNetSource::Open);
  AiPathNetsLoadAll();
  // The opener is global, so it is taken out right after loading to keep later tests from opening
  // this source.
  AiNetSetSourceOpener(nullptr);
  CQAiPathNet* net = AiPathNetFind(4);
  ASSERT_NE(net, nullptr);
  EXPECT_STREQ(net->GetName(), "Tarn Circuit");
  EXPECT_EQ(net->FindNode(1)->LinkedNode(0), net->FindNode(0));
  for (int32_t n : {1, 3, 5, 99}) EXPECT_EQ(AiPathNetFind(n), nullptr) << n;
  FreeAiPathNetsAndMarkers();
  EXPECT_EQ(AiPathNetFirst(), nullptr);
}

// ---- path following ----

struct FakeDriver : CQAiPathDriver {
  // The fake driver answers queries from plain fields that a test sets beforehand, and stores or
  // counts the commands it receives so that the test can check them afterwards.
  float Now() override { return now; }
  QVec3 Position() override { return position; }
  QVec3 Centroid() override { return position; }
  QVec3 Heading() override { return heading; }
  QVec3 Velocity() override { return velocity; }
  float HealthFraction() override { return health; }
  bool BouncedOrHitWall() override { return bounced; }
  bool ProbeBlocked(const QVec3&, const QVec3&) override { return probeBlocked; }
  void SetThrottle(float v) override { throttle = v; }
  void SetTurn(float v) override { turn = v; }
  void RequestHeading(const QVec3& d) override {
    requested = true;
    requestDirection = d;
  }
  bool HeadingRequestDone() override { return headingDone; }
  void SetAimPoint(const QVec3& p) override { aim = p; }
  CQAiPathWeapon* CurrentWeapon() override { return hasWeapon ? &weapon : nullptr; }
  void StartBeam() override { ++beams; }
  void LockOn(const QVec3&, const QVec3&) override { ++locks; }
  void ClearLock() override { ++clears; }
  // Returns the chosen draw whatever the argument, so a test has to pick a value that suits the
  // number of choices.
  int32_t Random(int32_t) override { return random; }

  float now = 10.0f;
  QVec3 position{0, 0, 0};
  QVec3 heading{0, 0, 1};
  QVec3 velocity{0, 0, 0};
  float health = 1.0f;
  bool bounced = false, probeBlocked = false, headingDone = false, requested = false, hasWeapon = true;
  QVec3 requestDirection{0, 0, 0};
  QVec3 aim{0, 0, 0};
  // 99 lies outside the -1 to 1 expected of throttle and turn, so a value that was never written
  // shows up.
  float throttle = 99.0f, turn = 99.0f;
  CQAiPathWeapon weapon;
  int beams = 0, locks = 0, clears = 0;
  int32_t random = 0;
};

// A hub (node 0 at the origin) with three spokes 100 units out, each linked
// back to the hub; the spokes run ahead (+z), right (+x) and left (-x).
const char* kHubNet =
    "( type ( %s ) attack_rad ( 200 ) attack_dwell ( 20 ) pursuit_range ( 40 120 ) not_pursuit_dwell ( 5 )"
    " return_range ( 500 )"
    " node_00 ( 0 ( 0 0 0 ) ( 1 2 3 ) )"
    " node_01 ( 0 ( 0 0 100 ) ( 0 ) )"
    " node_02 ( 0 ( 100 0 0 ) ( 0 ) )"
    " node_03 ( 0 ( -100 0 0 ) ( 0 ) ) )";

class PathFollow : public PathNets {
 protected:
  // Puts the type word into the hub text. snprintf cuts off what does not fit, so the buffer has
  // to grow along with the template.
  CQAiPathNet* hub(const char* type = "ST") {
    char text[512];
    std::snprintf(text, sizeof text, kHubNet, type);
    return read(text);
  }
  void TearDown() override {
    // The state points to nodes of the net, so it is cleared before the base class frees the nets.
    AiPathStateClear(&state);
    PathNets::TearDown();
  }
  CQAiPathState state;
  FakeDriver driver;
  CQAiPathTarget target;  // far away and inactive unless a test moves it
};

// The nine runs pair each spoke with each draw from 0 to 2. One call has to notice the arrival at
// the hub, make it the current node and choose an exit other than the spoke the vehicle came from.
// At a spoke, going back is allowed because there is no other link.
TEST_F(PathFollow, ThreeLinksNeverLeadBack) {
  CQAiPathNet* net = hub();
  // Arriving at the hub from each spoke, with every draw of the random source.
  for (int32_t from = 1; from <= 3; ++from) {
    for (int32_t draw = 0; draw < 3; ++draw) {
      AiPathStateBegin(&state, net, net->FindNode(from));
      driver.random = draw;
      driver.position = {0, 0, 5};  // within 10 of the hub
      driver.heading = {0, 0, -1};
      AiPathFollow(&state, &driver, target);
      ASSERT_EQ(state.current, net->FindNode(0)) << from;
      CQAiPathNode* exit = state.current->LinkedNode(state.link);
      ASSERT_NE(exit, nullptr);
      EXPECT_NE(exit, net->FindNode(from)) << "from " << from << " draw " << draw;
    }
  }
  // A spoke's single link leads back to the hub.
  AiPathStateBegin(&state, net, net->FindNode(0));
  state.link = 0;
  driver.position = {0, 0, 95};
  driver.heading = {0, 0, 1};
  AiPathFollow(&state, &driver, target);
  EXPECT_EQ(state.current, net->FindNode(1));
  EXPECT_EQ(state.current->LinkedNode(state.link), net->FindNode(0));
}

// The expected throttle is 1 less the size of the sine between heading and direction, but at least
// 0.25 while the node is ahead. Heading (0, 0, 1) gives a sine of 0.707 and so a throttle of
// 0.293. In the fourth row the sine is about 0.80, and 1 - 0.80 = 0.20 is raised to 0.25.
TEST_F(PathFollow, PatrolSteersTowardTheNodeAhead) {
  CQAiPathNet* net = hub();
  const float r = std::sqrt(0.5f);
  struct Case {
    QVec3 heading;
    float throttle, turn;
  };
  // The node lies at 45 degrees, direction (r, 0, r).
  const Case cases[] = {
      {{r, 0, r}, 1.0f, 0.0f},       // straight ahead: full throttle
      {{0, 0, 1}, 1.0f - r, -r},     // off by 45 degrees: slower, turning toward it
      {{1, 0, 0}, 1.0f - r, r},      // the other side
      {{0.99f, 0, -0.141f}, 0.25f, 0.0f},  // nearly abeam: throttle at least 0.25
      {{-r, 0, -r}, 0.0f, 1.0f},     // behind: turn on the spot (+1 for a sine of 0)
  };
  for (const Case& c : cases) {
    AiPathStateBegin(&state, net, net->FindNode(0));
    // Overrides the link chosen at the start. Index 1 of the hub is node 2, about 141 away, so the
    // vehicle does not arrive during the call.
    state.link = 1;  // toward (100, 0, 0)
    driver.position = {0, 0, -100};
    driver.heading = c.heading;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.current, net->FindNode(0));
    EXPECT_NEAR(driver.throttle, c.throttle, 1e-5f) << c.heading.x << " " << c.heading.z;
    // The turn in the 0.25 row is only a filler, so it is not compared.
    if (c.throttle != 0.25f) {
      EXPECT_NEAR(driver.turn, c.turn, 1e-5f) << c.heading.x << " " << c.heading.z;
    }
  }
}

// A bounce and a blocked probe must have the same effect. The vehicle is still 60 from the hub,
// yet the hub becomes its current node and it turns toward the node after that.
TEST_F(PathFollow, BlockedVehicleTurnsOnTheSpotThenDrivesOn) {
  CQAiPathNet* net = hub();
  struct Case {
    bool bounced, probe;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    AiPathStateBegin(&state, net, net->FindNode(1));  // link 0: to the hub
    // A fresh driver clears the heading request and its done flag left by the previous case.
    driver = FakeDriver{};
    driver.position = {0, 0, 60};
    driver.heading = {0, 0, -1};
    driver.velocity = {0, 0, -8};
    driver.bounced = c.bounced;
    driver.probeBlocked = c.probe;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, kAiPathWait);
    EXPECT_EQ(state.current, net->FindNode(0));  // advanced to the next node
    EXPECT_EQ(driver.throttle, 0.0f);
    EXPECT_EQ(driver.turn, 0.0f);
    ASSERT_TRUE(driver.requested);
    CQAiPathNode* next = state.current->LinkedNode(state.link);
    ASSERT_NE(next, nullptr);
    const QVec3 d = driver.requestDirection;
    // The direction is measured from the vehicle, not from the hub. If the next node is node 2, dx
    // = 100, dz = -60 and the length is about 116.6, which gives (0.857, -0.514).
    const float dx = next->position.x - driver.position.x, dz = next->position.z - driver.position.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    EXPECT_NEAR(d.x, dx / len, 1e-5f);
    EXPECT_NEAR(d.z, dz / len, 1e-5f);
    // Waiting for the turn: no steering input, no throttle change.
    driver.bounced = driver.probeBlocked = false;
    driver.throttle = 0.0f;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, kAiPathWait);
    EXPECT_EQ(driver.turn, 0.0f);
    EXPECT_EQ(driver.throttle, 0.0f);
    driver.headingDone = true;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, kAiPathPatrol);
  }
}

// With the hub's pursuit range of 40 to 120, a pursuer drives at full throttle beyond 120, coasts
// in between and reverses below 40. The rows at 121 and 39 lie just past the two limits.
TEST_F(PathFollow, PursuitThrottleByRange) {
  CQAiPathNet* net = hub();
  struct Case {
    float distance;  // target straight ahead
    float throttle;
  };
  const Case cases[] = {{200.0f, 1.0f}, {121.0f, 1.0f}, {80.0f, 0.0f}, {39.0f, -1.0f}, {5.0f, -1.0f}};
  for (const Case& c : cases) {
    AiPathStateBegin(&state, net, net->FindNode(0));
    state.state = kAiPathPursue;
    // Both times lie 100 ahead of now, so neither falls due during the call and only the distance
    // decides the throttle.
    state.dwellEnd = driver.now + 100.0f;
    state.tempNodeTime = driver.now + 100.0f;
    target.active = true;
    target.position = {0, 0, c.distance};
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, kAiPathPursue) << c.distance;
    EXPECT_FLOAT_EQ(driver.throttle, c.throttle) << c.distance;
    EXPECT_NEAR(driver.turn, 0.0f, 1e-6f);
  }
  // A target behind: throttle 0, full turn.
  target.position = {10, 0, -50};
  AiPathFollow(&state, &driver, target);
  EXPECT_FLOAT_EQ(driver.throttle, 0.0f);
  EXPECT_FLOAT_EQ(std::fabs(driver.turn), 1.0f);
}

// The limit itself does not count: at 0.8 the pursuit goes on, at 0.79 it ends. The return also
// starts the not_pursuit_dwell of 5, so dwellEnd is 10 + 5 = 15.
TEST_F(PathFollow, PursuerReturnsBelowFourFifthsHealth) {
  CQAiPathNet* net = hub();
  struct Case {
    float health;
    bool returns;
  };
  for (const Case c : {Case{1.0f, false}, Case{0.8f, false}, Case{0.79f, true}}) {
    AiPathStateBegin(&state, net, net->FindNode(0));
    state.state = kAiPathPursue;
    state.dwellEnd = driver.now + 100.0f;
    state.tempNodeTime = driver.now + 100.0f;
    driver.position = {0, 0, 150};  // 150 from the hub: far enough for a return node
    driver.health = c.health;
    target.active = true;
    target.position = {0, 0, 300};
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, c.returns ? kAiPathPatrol : kAiPathPursue) << c.health;
    if (c.returns) {
      EXPECT_FLOAT_EQ(state.dwellEnd, driver.now + 5.0f);
      // A temporary node leads back to the net.
      ASSERT_TRUE(state.current->IsTemporary());
      EXPECT_EQ(state.current->LinkedNode(0), net->FindNode(0));
      // This call has a side effect: it replaces the temporary node in the state with the net node
      // it leads to. The temporary node must therefore be checked before it.
      EXPECT_EQ(AiPathCurrentNode(&state), net->FindNode(0));
      EXPECT_FALSE(state.current->IsTemporary());
    }
  }
}

// The vehicle waits at z = 100 with an attack radius of 200. A target at 400 is 300 away and too
// far; one at 250 is 150 away and starts the pursuit once it is in sight. The rows share one
// state, so the row that leaves the ambush has to come last.
TEST_F(PathFollow, AmbushWaitsFacingThenPursues) {
  CQAiPathNet* net = hub("HIDE");
  AiPathStateBegin(&state, net, net->FindNode(1));
  ASSERT_EQ(state.state, kAiPathFace);
  driver.position = {0, 0, 100};
  target.active = true;
  struct Case {
    QVec3 at;
    bool inSight;
    int32_t state;
  };
  const Case cases[] = {
      {{0, 0, 400}, true, kAiPathFace},   // beyond the attack radius
      {{0, 0, 250}, false, kAiPathFace},  // near, but out of sight
      {{0, 0, 250}, true, kAiPathPursue},
  };
  for (const Case& c : cases) {
    target.position = target.centroid = target.aimPoint = c.at;
    target.inSight = c.inSight;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(state.state, c.state);
    if (c.state == kAiPathFace) {
      EXPECT_EQ(driver.throttle, 0.0f);
    }
  }
  // The attack_dwell of 20 counts from the start of the pursuit: 10 + 20 = 30.
  EXPECT_FLOAT_EQ(state.dwellEnd, driver.now + 20.0f);
  EXPECT_FLOAT_EQ(driver.weapon.timer, driver.now);
  // Without a weapon nobody pursues.
  AiPathStateBegin(&state, net, net->FindNode(1));
  // The target is still in range and in sight from the last row, so the missing weapon is the only
  // thing that holds the vehicle back.
  driver.hasWeapon = false;
  AiPathFollow(&state, &driver, target);
  EXPECT_EQ(state.state, kAiPathFace);
}

TEST_F(PathFollow, NodeWithoutLinksStopsTheVehicle) {
  CQAiPathNet* net = read(
      "( node_00 ( 0 ( 0 0 0 ) ( 1 ) )"
      " node_01 ( 0 ( 0 0 100 ) ( ) ) )");
  AiPathStateBegin(&state, net, net->FindNode(0));
  driver.position = {0, 0, 95};
  AiPathFollow(&state, &driver, target);
  EXPECT_EQ(state.current, net->FindNode(1));
  EXPECT_TRUE(state.stranded);
  for (int frame = 0; frame < 3; ++frame) {
    // Setting 99 before every frame proves that the stop is written each time and not just left
    // over. The bounce in frame 1 must not move the vehicle on to another node.
    driver.throttle = driver.turn = 99.0f;
    driver.bounced = frame == 1;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(driver.throttle, 0.0f);
    EXPECT_EQ(driver.turn, 0.0f);
    EXPECT_EQ(state.current, net->FindNode(1));
  }
}

// A shot needs the target ahead and in range, and the weapon kind then selects exactly one of
// beam, lock or clearing the lock. The last row is 50 away and so in range, but its facing of 30 /
// 50 = 0.6 is too low to fire.
TEST_F(PathFollow, FireControlByFacingRangeAndWeaponKind) {
  CQAiPathNet* net = hub("FIRE");
  struct Case {
    uint32_t flags;
    QVec3 at;
    bool fires;
    int beams, locks, clears;
  };
  const Case cases[] = {
      {kAiPathWeaponBeam, {0, 0, 50}, true, 1, 0, 0},
      {kAiPathWeaponLockOn, {0, 0, 50}, true, 0, 1, 0},
      {0, {0, 0, 50}, true, 0, 0, 1},
      {0, {0, 0, 500}, false, 0, 0, 0},  // beyond the maximum range
      {0, {0, 0, 5}, false, 0, 0, 0},    // inside the minimum range
      {0, {40, 0, 30}, false, 0, 0, 0},  // facing 0.6
  };
  for (const Case& c : cases) {
    AiPathStateBegin(&state, net, net->FindNode(0));
    ASSERT_EQ(state.state, kAiPathStandFire);
    driver = FakeDriver{};
    driver.weapon.typeFlags = c.flags;
    // A timer of 0 lies before now, 10, so the refire delay cannot be what holds back a shot.
    driver.weapon.timer = 0.0f;
    driver.weapon.refireDelay = 2.0f;
    // The range limits are stored as squares, here for distances of 10 and 100.
    driver.weapon.minRange2 = 10.0f * 10.0f;
    driver.weapon.maxRange2 = 100.0f * 100.0f;
    target.active = true;
    target.position = c.at;
    driver.throttle = 0.5f;
    AiPathFollow(&state, &driver, target);
    EXPECT_EQ(driver.weapon.firing, c.fires) << c.flags << " " << c.at.z;
    EXPECT_EQ(driver.beams, c.beams);
    EXPECT_EQ(driver.locks, c.locks);
    EXPECT_EQ(driver.clears, c.clears);
    EXPECT_EQ(driver.throttle, 0.5f);  // standing fire leaves the throttle alone
    if (c.fires) {
      EXPECT_FLOAT_EQ(driver.weapon.timer, driver.now + 2.0f);
    }
  }
  // A beam stops when the target turns away, and waits its refire delay.
  driver.weapon.typeFlags = kAiPathWeaponBeam;
  driver.weapon.firing = true;
  driver.weapon.timer = driver.now + 1.0f;
  target.position = {0, 0, -50};
  AiPathFollow(&state, &driver, target);
  EXPECT_FALSE(driver.weapon.firing);
  // The delay counts from the moment the beam stops, 10 + 2 = 12, and replaces the 11 set before.
  EXPECT_FLOAT_EQ(driver.weapon.timer, driver.now + 2.0f);
}

}  // namespace
