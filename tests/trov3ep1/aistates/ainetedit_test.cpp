// Net programs: loading nodes, the behaviour program of a net (main states,
// chains of parameter states, link-parameter records, valve values,
// precedence), loading twice, rebuilding under running pilots, regions and
// the named-region list.
#include <gtest/gtest.h>

#include "AiJump.h"
#include "Waynet.h"
#include "ai_fixture.h"
#include "net_fixture.h"

using namespace aitest;

namespace {

// Elements are handed out as the general element type; this turns one into the state definition
// behind it.
CQAiStateDef* def(CQAiProgram* p, int32_t i) { return AiStateDefOf(p->GetElement(i)); }

template <typename T>
T* as(CQAiProgram* p, int32_t i) {
  // The result is null when the state is of another class, so a test has to assert on the pointer
  // before using it.
  return dynamic_cast<T*>(def(p, i));
}

CQAiProgram* build(const char* name) {
  // The edit object is destroyed when this function returns, while the program it built lives on.
  // Tests that need the problem list or a rebuild keep the edit object themselves.
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData(name, true));
  return edit->GetProgram();
}

// A controller that answers for the program its pilot runs.
class PilotControls : public CQController {
 public:
  // The return value tells the rebuild whether this pilot ran the old program; only a controller
  // that answers true is given the new one. Each question is recorded, whatever the answer.
  bool DropProgram(CQAiProgram* p) override {
    dropped.push_back(p);
    return p == running;
  }
  bool SetProgram(CQAiProgram* p) override {
    running = p;
    ++set;
    return true;
  }
  CQAiProgram* running = nullptr;
  std::vector<CQAiProgram*> dropped;
  int set = 0;
};

}  // namespace

TEST(NetProgram, SpeedOnTheWayFromAToB) {
  NetScope scope;
  CQAiNodeParams a = Node(0, 0, 0, {1});
  a.speedMode = 1;
  a.speed = 0.4f;
  AddNet("triangle", 106, {a, Node(1, 50, 0, {2}), Node(2, 25, 40, {0})});
  CQAiProgram* p = build("triangle");
  ASSERT_NE(p, nullptr);
  // States are laid out node by node, each main state followed by the parameter states of its
  // links. A's speed state therefore takes element 1 and pushes B to 2 and C to 3.
  ASSERT_EQ(p->GetElementCount(), 4) << "three main states and one speed state";
  auto* A = as<CQAiBranchStateDef>(p, 0);
  auto* speed = as<CQAiSpeedStateDef>(p, 1);
  auto* B = as<CQAiBranchStateDef>(p, 2);
  auto* C = as<CQAiBranchStateDef>(p, 3);
  ASSERT_TRUE(A && speed && B && C);
  EXPECT_STREQ(A->Name(), "node_00");
  EXPECT_EQ(speed->value, 0.4f);
  // The link from A to B doesn't lead to B directly: it enters the chain of parameter states,
  // whose last state leads to B. Links without parameters, such as B to C, join the main states at
  // once.
  EXPECT_EQ(A->Link(0), speed);
  EXPECT_EQ(speed->Next(), B);
  EXPECT_EQ(B->Link(0), C);
  EXPECT_EQ(C->Link(0), A);
  EXPECT_EQ(p->GetId(), 0) << "registered under the header's number";
}

TEST(NetProgram, LinkRecordsJoinTheirChainAfterTheNodesOwnStates) {
  NetScope scope;
  CQAiNodeParams a = Node(0, 0, 0, {1, 2});
  a.speedMode = 1;
  // The record names the link from 0 to 1, so its wait belongs to that link alone and the link
  // from 0 to 2 must not get it.
  CQAiNodeParams r = LinkRecord(3, {0, 1});
  r.waitIntervalMode = 1;
  r.waitInterval = 2.5f;
  AddNet("records", 106, {a, Node(1, 50, 0), Node(2, 0, 50), r});
  CQAiProgram* p = build("records");
  ASSERT_NE(p, nullptr);
  // A, speed, wait (A -> B), speed (A -> C), B, C.
  ASSERT_EQ(p->GetElementCount(), 6);
  auto* A = as<CQAiBranchStateDef>(p, 0);
  auto* B = as<CQAiBranchStateDef>(p, 4);
  auto* C = as<CQAiBranchStateDef>(p, 5);
  auto* toB = as<CQAiSpeedStateDef>(p, 1);
  auto* wait = as<CQAiWaitIntervalStateDef>(p, 2);
  auto* toC = as<CQAiSpeedStateDef>(p, 3);
  ASSERT_TRUE(A && B && C && toB && wait && toC);
  EXPECT_EQ(A->Link(0), toB);
  EXPECT_EQ(toB->Next(), wait);
  EXPECT_EQ(wait->seconds, 2.5f);
  EXPECT_EQ(wait->Next(), B);
  // The speed comes from the node and applies to both links, but each link has a speed state of
  // its own, since each of them has to lead on to a different node.
  EXPECT_EQ(A->Link(1), toC);
  EXPECT_EQ(toC->Next(), C);
}

TEST(NetProgram, ValveValuesOpenTheLastLinkAndChainsKeepTheirOrder) {
  NetScope scope;
  ValveScope valves;
  CQValve* v = CQValve::GetOrCreate("sluice");
  CQAiNodeParams a = Node(0, 0, 0, {1, 2, 3});
  a.valveMode = 1;
  a.valve = v;
  a.jump = 1;
  a.jumpValue = 15;
  a.scanAim = 1;
  a.scanAimKind = 1;
  a.scanHit = 1;
  a.gate = "bay";
  AddNet("valves", 106, {a, Node(1, 50, 0), Node(2, 0, 50), Node(3, -50, 0)});
  CQAiProgram* p = build("valves");
  ASSERT_NE(p, nullptr);
  // The layout is A, then three chains of four states, then the three other nodes: 1 + 12 + 3 =
  // 16. The nodes linked to start at element 13.
  ASSERT_EQ(p->GetElementCount(), 1 + 3 * 4 + 3);
  auto* A = as<CQAiBranchStateDef>(p, 0);
  // All links wait on the same valve. The last one expects 1 and those before it 0, so the value
  // decides which way is open.
  const int32_t expected[] = {0, 0, 1};
  for (int32_t k = 0; k < 3; ++k) {
    auto* valve = dynamic_cast<CQAiValveStateDef*>(AiStateDefOf(A->Link(k)));
    ASSERT_NE(valve, nullptr) << k;
    EXPECT_EQ(valve->valve, v);
    EXPECT_EQ(valve->expected, expected[k]) << k;
    auto* scan = dynamic_cast<CQAiSwitchStateDef*>(valve->Next());
    ASSERT_NE(scan, nullptr);
    // Both scan settings share one switch state, with the aim action first. The aim has its kind
    // set to 1 and is switched on, the hit has none set and is switched off.
    EXPECT_EQ(scan->actions, (std::vector<AiPilotAction>{AiSetScanAimOn, AiSetScanHitOff}));
    auto* jump = dynamic_cast<CQAiJumpStateDef*>(scan->Next());
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->clearance, 15.0f);
    auto* gate = dynamic_cast<CQAiGateStateDef*>(jump->Next());
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate->GateName(), "bay");
    // Link k ends at the main state of node k + 1, which is element 13 + k.
    EXPECT_EQ(gate->Next(), def(p, 13 + k));
  }
}

// A node can carry several tags but gets one main state. Each case but the last two sets two
// competing tags and checks which one wins; those two show a lone tag and none at all.
TEST(NetProgram, MainStatePrecedence) {
  NetScope scope;
  struct Case {
    const char* what;
    void (*tag)(CQAiNodeParams&);
    bool (*is)(CQAiStateDef*);
  } cases[] = {
      {"terminus over deploy",
       [](CQAiNodeParams& n) {
         // The check also asks for a missing name, since a terminus doesn't carry the node name
         // that a plain branch does.
         n.terminus = 1;
         n.deploySet = 1;
       },
       [](CQAiStateDef* d) { return dynamic_cast<CQAiTerminusStateDef*>(d) != nullptr && !d->Name(); }},
      {"terminus over valve assignment",
       [](CQAiNodeParams& n) {
         n.terminus = 1;
         n.valveAssign = CQValveCondition{CQValve::GetOrCreate("gate_open"), 4};
       },
       [](CQAiStateDef* d) { return dynamic_cast<CQAiTerminusStateDef*>(d) != nullptr && !d->AsValveAssign(); }},
      {"valve assignment over deploy",
       [](CQAiNodeParams& n) {
         n.valveAssign = CQValveCondition{CQValve::GetOrCreate("gate_open"), 4};
         n.deploySet = 1;
       },
       [](CQAiStateDef* d) {
         CQAiValveAssignNodeDef* v = d->AsValveAssign();
         // The next node is the first link's main state (node 1 follows the
         // assignment's own parameter state).
         return v && v->value == 4 && std::string(v->ValveName()) == "gate_open" && v->next &&
                v->next->Position() && v->next->Position()->x == 10.0f;
       }},
      {"via over deploy",
       [](CQAiNodeParams& n) {
         n.viaFence = "north";
         n.deploySet = 1;
       },
       [](CQAiStateDef* d) { return d->AsViaStateDef() != nullptr; }},
      {"deploy over field-base wait",
       [](CQAiNodeParams& n) {
         n.deploySet = 1;
         n.mcbwaitSet = 1;
       },
       [](CQAiStateDef* d) { return dynamic_cast<CQAiDeployStateDef*>(d) != nullptr; }},
      {"field-base wait over backup",
       [](CQAiNodeParams& n) {
         n.mcbwaitSet = 1;
         n.backup = 1;
       },
       [](CQAiStateDef* d) { return dynamic_cast<CQAiMcbWaitStateDef*>(d) != nullptr; }},
      {"backup", [](CQAiNodeParams& n) { n.backup = 1; },
       [](CQAiStateDef* d) { return dynamic_cast<CQAiBackupStateDef*>(d) != nullptr; }},
      {"plain branch", [](CQAiNodeParams&) {},
       [](CQAiStateDef* d) {
         // The exact type is compared because a cast to the branch class would also accept any
         // class derived from it.
         return typeid(*d) == typeid(CQAiBranchStateDef) && d->Name() && std::string(d->Name()) == "node_00";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    CQAiNodeParams a = Node(0, 0, 0, {1});
    c.tag(a);
    // A new name for each case keeps one net's data from being mistaken for that of the case
    // before.
    const std::string name = "precedence" + std::to_string(n++);
    AddNet(name, 106, {a, Node(1, 10, 0, {0})});
    CQAiProgram* p = build(name.c_str());
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_TRUE(c.is(def(p, 0))) << c.what;
    // A via fence changes the class of the whole program, not just that of the node's state, and
    // without one the plain program class must be used.
    EXPECT_EQ(dynamic_cast<CQAiViaProgram*>(p) != nullptr, !a.viaFence.empty()) << c.what;
    // The edit object is already gone, so each case frees its own program before the next net is
    // built.
    delete p;
  }
}

TEST(NetProgram, BadLinksBuildNoChainAndAreReported) {
  NetScope scope;
  // Node 0 links a missing node, a link-parameter record, node 1 twice; a
  // record also applies to the 0 -> 1 link.
  CQAiNodeParams a = Node(0, 0, 0, {7, 2, 1, 1});
  a.speedMode = 1;
  CQAiNodeParams r = LinkRecord(2, {0, 1});
  r.shunt = 1;
  AddNet("bad", 106, {a, Node(1, 50, 0, {0}), r});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("bad", true));
  CQAiProgram* p = edit->GetProgram();
  ASSERT_NE(p, nullptr);
  // A, speed + shunt for the one good link, B.
  ASSERT_EQ(p->GetElementCount(), 4);
  // One report each for the missing node 7, for node 2, which is only a record, and for the second
  // link to node 1.
  EXPECT_EQ(edit->Problems().size(), 3u);
  auto* A = as<CQAiBranchStateDef>(p, 0);
  // Refused links leave no empty places behind: the good link was third in the node's list but is
  // link 0 of the state.
  ASSERT_EQ(A->LinkCount(), 1);
  auto* speed = dynamic_cast<CQAiSpeedStateDef*>(AiStateDefOf(A->Link(0)));
  ASSERT_NE(speed, nullptr);
  auto* shunt = dynamic_cast<CQAiShuntStateDef*>(speed->Next());
  ASSERT_NE(shunt, nullptr);
  // The shunt of the record comes after the node's own speed state, and B follows as element 3
  // because the refused links added no states.
  EXPECT_EQ(shunt->Next(), def(p, 3));
}

TEST(NetProgram, DuplicateNodesAreReportedOnceAndTheFirstKept) {
  NetScope scope;
  // The third record repeats number 1 at another place. The first one read wins, so x stays 10 and
  // not 99.
  AddNet("dupes", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {0}), Node(1, 99, 99)});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("dupes", false));
  ASSERT_EQ(edit->Problems().size(), 1u);
  EXPECT_NE(edit->Problems()[0].find("ignoring duplicate node 1"), std::string::npos);
  EXPECT_EQ(AiObjectOf(edit->GetElement(1))->Position()->x, 10.0f);
  EXPECT_EQ(edit->Built(), nullptr) << "built only when asked";
}

TEST(NetProgram, ANetLoadedTwiceIsBuiltOnce) {
  NetScope scope;
  // The net's name follows from its number, padded to two digits, so CreateForNet(5) finds this
  // entry.
  AddNet("net_05", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {0})});
  std::unique_ptr<CQAiNetEdit> first(CQAiNetEdit::CreateForNet(5, true));
  CQAiProgram* program = first->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetId(), 5);
  std::unique_ptr<CQAiNetEdit> second(CQAiNetEdit::CreateForNet(5, true));
  // The second load finds the program registered under number 5 and shares it. The two edit
  // objects stay separate and have ids of their own.
  EXPECT_EQ(second->GetProgram(), program);
  EXPECT_EQ(CQNodeNetwork::FindById(5), program);
  EXPECT_NE(first->GetId(), second->GetId());
}

TEST(NetProgram, NodesDropToTheGround) {
  NetScope scope;
  // Nothing hands this world to the build, so it has to exist before the net is loaded.
  struct Ground : World {
    bool GroundHeight(const QVec3& p, float* h) override {
      *h = p.x > 0 ? 3.0f : -200.0f;
      return true;
    }
  } world;
  AddNet("ground", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {0})});
  CQAiProgram* p = build("ground");
  // Node 0 lies at x = 0, which isn't above 0, and ends at -200; node 1 at x = 10 ends at 3.
  EXPECT_EQ(def(p, 0)->Position()->y, -200.0f) << "no ground within reach";
  EXPECT_EQ(def(p, 1)->Position()->y, 3.0f);
}

TEST(NetProgram, ARebuildMovesItsPilotsToTheNewProgram) {
  NetScope scope;
  AddNet("rebuilt", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {0})});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("rebuilt", true));
  CQAiProgram* old = edit->GetProgram();
  PilotControls runs, other;
  objtest::Vehicle a, b;
  a.controller = &runs;
  b.controller = &other;
  // The rebuild finds pilots through the registered entities, so both vehicles must be registered,
  // with their controllers set, before it starts.
  qEntRegister(&a);
  qEntRegister(&b);
  runs.running = old;
  CQAiProgram* fresh = edit->BuildProgram();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(edit->GetProgram(), fresh);
  // The controller is asked once, about the old program. From here on the old pointer is only
  // compared as an address and must not be followed.
  EXPECT_EQ(runs.dropped, std::vector<CQAiProgram*>{old});
  EXPECT_EQ(runs.set, 1);
  EXPECT_EQ(runs.running, fresh);
  EXPECT_EQ(other.set, 0) << "only the pilots that ran the old program";
  // The new program takes over the number of the old one, so a lookup by number finds it at once.
  EXPECT_EQ(CQNodeNetwork::FindById(0), fresh);
  // The vehicles are locals, so they have to leave the registry before they go out of scope.
  qEntUnregister(&a);
  qEntUnregister(&b);
}

TEST(NetRegion, LoopsBecomeNamedRegionsOnlyInThePersistentRange) {
  NetScope scope;
  std::vector<CQAiNodeParams> square = {Node(0, 0, 0, {1}), Node(1, 0, 10, {2}), Node(2, 10, 10, {3}),
                                        Node(3, 10, 0, {0})};
  AddNet("yard", 108, square, "yard");
  struct Case {
    int32_t number;
    bool built;
  } cases[] = {{10000, true}, {99, false}};
  // The same data is loaded under both numbers, so the number alone decides: 10000 lies in the
  // persistent range and gives a region, 99 doesn't.
  for (const Case& c : cases) {
    std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateForName(c.number, "yard", true));
    CQAiNamedNet* region = edit->AsNamedRegion();
    EXPECT_EQ(region != nullptr, c.built) << c.number;
    // For 99 there is no region to look at, and the checks below would follow a null pointer.
    if (!region) continue;
    EXPECT_EQ(region->GetElementCount(), 4);
    EXPECT_STREQ(region->GetName(), "yard");
    EXPECT_TRUE(region->Contains(QVec3{5, 0, 5}));
    EXPECT_FALSE(region->Contains(QVec3{15, 0, 5}));
    // The region isn't freed by the edit object that built it, so the test deletes it.
    delete region;
  }
}

// Only a walk that gets back to node 0 makes a region. In the third case it goes 0, 1, 2, 1 and
// never returns to 0; in the last, the node just links to itself.
TEST(NetRegion, BrokenLoopsBuildNothing) {
  NetScope scope;
  struct Case {
    const char* what;
    std::vector<CQAiNodeParams> nodes;
    bool reported;
  } cases[] = {
      {"a link to a missing node", {Node(0, 0, 0, {1}), Node(1, 0, 10, {5})}, true},
      {"an open chain", {Node(0, 0, 0, {1}), Node(1, 0, 10, {2}), Node(2, 5, 5)}, false},
      {"a loop that misses the start", {Node(0, 0, 0, {1}), Node(1, 0, 10, {2}), Node(2, 5, 5, {1})}, false},
      {"a single node", {Node(0, 0, 0, {0})}, false},
  };
  for (const Case& c : cases) {
    AddNet("broken", 108, c.nodes, "broken");
    // The number is in the persistent range, so it can't be the reason that nothing is built.
    std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateForName(10001, "broken", true));
    EXPECT_EQ(edit->Built(), nullptr) << c.what;
    // Only the link to a missing node is reported; the other shapes fail without a word, so an
    // empty problem list doesn't mean that a region exists.
    EXPECT_EQ(!edit->Problems().empty(), c.reported) << c.what;
  }
}

TEST(NetRegion, NamedRegionsAreListedByTheirExactName) {
  NetScope scope;
  std::vector<CQAiNodeParams> triangle = {Node(0, 0, 0, {1}), Node(1, 0, 10, {2}), Node(2, 10, 0, {0})};
  // The two entries differ in the case of their first letter, but both hold a region named marsh.
  // The lookup under the other spelling below depends on that.
  AddNet("marsh", 108, triangle, "marsh");
  AddNet("Marsh", 108, triangle, "marsh");
  EXPECT_EQ(AiNamedNetGet(nullptr), nullptr);
  CQAiNamedNet* marsh = AiNamedNetGet("marsh");
  ASSERT_NE(marsh, nullptr);
  EXPECT_GE(marsh->GetId(), kNodeNetPersistentIdStart);
  // With the data gone, the next lookup can only succeed through the list of regions already
  // loaded.
  Nets().clear();
  EXPECT_EQ(AiNamedNetGet("marsh"), marsh) << "listed: no file is read";
  EXPECT_EQ(AiNamedNetFind("marsh"), marsh);
  AddNet("Marsh", 108, triangle, "marsh");
  // The data is found under this name, but the region in it is called marsh. Handing it out would
  // break the rule that regions are known by their exact name.
  EXPECT_EQ(AiNamedNetGet("Marsh"), nullptr) << "the region inside is named otherwise";
  EXPECT_EQ(AiNamedNetGet("fen"), nullptr);
  AiNamedNetsClear();
  EXPECT_EQ(AiNamedNetFind("marsh"), nullptr);
}

TEST(NetEdit, NodesAddedRemovedAndSynced) {
  NetScope scope;
  // The numbers skip 3, so a new node has a gap to fill before the end of the net.
  AddNet("edited", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {2}), Node(2, 20, 0, {0}), Node(4, 30, 0)});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("edited", false));
  edit->SetEditing(true);
  CQAiNetNode* added = edit->AddNode(nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->params.index, 3) << "the first free slot";
  EXPECT_EQ(edit->GetElement(3), added);
  EXPECT_TRUE(edit->Modified());

  CQAiObject* two = AiObjectOf(edit->GetElement(2));
  // Removing the node also removes links to it, so node 1, which linked only to node 2, ends up
  // with none. The pointer isn't used again after this call.
  EXPECT_TRUE(edit->RemoveNode(two));
  EXPECT_EQ(edit->GetElement(2), edit->DefaultNode());
  EXPECT_TRUE(AiObjectOf(edit->GetElement(1))->AsNetNode()->params.links.empty()) << "links to it are gone";
  EXPECT_FALSE(edit->RemoveNode(AiObjectOf(edit->GetElement(0)))) << "never element 0";
  // While editing is on, Sync returns 0 and the changes stay marked. Only the call made after
  // editing is switched off clears the mark.
  EXPECT_EQ(edit->Sync(), 0);
  EXPECT_TRUE(edit->Modified());
  edit->SetEditing(false);
  edit->Sync();
  EXPECT_FALSE(edit->Modified());
}

TEST(NetWaynet, OneNavPointPerPositionedNodeWithLinksAsNavIndexes) {
  NetScope scope;
  CQAiNodeParams a = Node(0, 0, 0, {3});
  a.name = "Ossary Gap";
  a.auxname = "gap";
  a.hidden = 1;
  CQAiNodeParams d = Node(3, 30, 5, {0, 9});
  d.autonext = 0;
  // The four records give three nav points, as a link record has no place of its own. Node numbers
  // 0, 1 and 3 become the indexes 0, 1 and 2.
  AddNet("waynet_fens", 107, {a, Node(1, 10, 0, {0}), d, LinkRecord(4, {0, 1})});
  CQWaynet waynet("waynet_fens", 7);
  ASSERT_TRUE(AiNetBuildWaynet(&waynet, "waynet_fens", 7));
  ASSERT_EQ(waynet.Count(), 3);
  CQNavPoint* first = waynet.GetNav(0);
  EXPECT_STREQ(first->name, "Ossary Gap");
  EXPECT_STREQ(first->label, "gap");
  EXPECT_EQ(first->firstLink, 2) << "node 3 is the third nav point";
  EXPECT_EQ(first->hidden, 1);
  EXPECT_EQ(waynet.GetNav(1)->firstLink, 0);
  EXPECT_EQ(waynet.GetNav(2)->position.x, 30.0f);
  EXPECT_EQ(waynet.GetNav(2)->autoAdvance, 0);
  // The lookup also matches the label: gap is the node's auxname, while the name of the point is
  // Ossary Gap.
  EXPECT_EQ(waynet.FindNavByName("gap"), first);

  // Only the version differs in kind here: 106 is refused, while the net above was accepted with
  // 107.
  AddNet("waynet_wrong", 106, {Node(0, 0, 0)});
  CQWaynet other("waynet_wrong", 8);
  EXPECT_FALSE(AiNetBuildWaynet(&other, "waynet_wrong", 8)) << "not a way-net";
  EXPECT_FALSE(AiNetBuildWaynet(&other, "waynet_missing", 8));
}

TEST(NetProgram, ANetThatWouldNeedTooManyStatesBuildsNothing) {
  NetScope scope;
  // A record repeating the 0 -> 1 link 300000 times, each time with six states.
  CQAiNodeParams r = LinkRecord(2, {0});
  r.links.insert(r.links.end(), 300000, 1);
  // Six tags on 300000 links ask for 1800000 parameter states, which has to be refused before they
  // are created.
  r.speedMode = r.waitIntervalMode = r.waitTimeMode = r.jump = r.canleave = r.shunt = 1;
  AddNet("huge", 106, {Node(0, 0, 0, {1}), Node(1, 10, 0, {0}), r});
  std::unique_ptr<CQAiNetEdit> edit(CQAiNetEdit::CreateFromData("huge", true));
  EXPECT_EQ(edit->GetProgram(), nullptr);
  // One report covers the whole net; the repeated links must not add one each.
  ASSERT_EQ(edit->Problems().size(), 1u);
  EXPECT_NE(edit->Problems()[0].find("no program is built"), std::string::npos);
}
