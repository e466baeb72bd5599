// AI nets at run time: node records and headers, node names, the node
// element's link handshake, arranging neighbours, and regions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "ai_fixture.h"
#include "net_fixture.h"

using namespace aitest;

TEST(NodeRecord, DefaultsOfEveryField) {
  CQAiNodeParams p;
  EXPECT_EQ(p.form, 0);
  EXPECT_EQ(p.index, -1);
  EXPECT_EQ(p.speed, 1.0f);
  EXPECT_EQ(p.canleaveKind, 1);
  EXPECT_EQ(p.jumpValue, 10.0f);
  EXPECT_EQ(p.autonext, 1);
  EXPECT_EQ(p.visible, 1);
  EXPECT_EQ(p.viaRadiusSquared, 20.0f);
  // Everything else is zero or empty: compare with a block that sets exactly those.
  CQAiNodeTags zero{};
  // This wipes whatever the braces left, padding included, so the six values set below are the
  // only ones that aren't zero.
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  zero.speed = 1.0f;
  zero.canleaveKind = 1;
  zero.jumpValue = 10.0f;
  zero.autonext = 1;
  zero.visible = 1;
  zero.viaRadiusSquared = 20.0f;
  // The cast selects the comparison of the plain tag block. Strings, links and valve lists aren't
  // part of it and are checked one by one below.
  EXPECT_TRUE(static_cast<const CQAiNodeTags&>(p) == zero);
  EXPECT_EQ(p.Name(), nullptr);
  EXPECT_EQ(p.AuxName(), nullptr);
  EXPECT_EQ(p.Gate(), nullptr);
  EXPECT_TRUE(p.links.empty());
  EXPECT_TRUE(p.viaFence.empty());
  EXPECT_FALSE(p.valveUnion.has_value());
  EXPECT_FALSE(p.valveAssign.has_value());
  EXPECT_EQ(p.ParameterStateCount(), 0);
}

TEST(NodeRecord, EqualityByForm) {
  ValveScope valves;
  CQValve* v1 = CQValve::GetOrCreate("one");
  CQValve* v2 = CQValve::GetOrCreate("two");
  struct Case {
    const char* what;
    // Each change gets the copy and both valves. The lambdas capture nothing, which is what lets
    // them convert to plain function pointers.
    void (*change)(CQAiNodeParams&, CQValve*, CQValve*);
    bool equal;
  } cases[] = {
      {"identical", [](CQAiNodeParams&, CQValve*, CQValve*) {}, true},
      {"wait time differs", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.waitTime = 4; }, false},
      {"valve differs", [](CQAiNodeParams& p, CQValve*, CQValve* b) { p.valve = b; }, false},
      {"position differs", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.position.x = 9; }, false},
      {"name null against empty", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.name.reset(); }, false},
      {"links differ", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.links.push_back(4); }, false},
      {"union value differs", [](CQAiNodeParams& p, CQValve*, CQValve*) { (*p.valveUnion)[0].value = 2; }, false},
      {"assignment differs", [](CQAiNodeParams& p, CQValve* a, CQValve*) { p.valveAssign = CQValveCondition{a, 3}; },
       false},
      {"via fence differs", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.viaFence = "east"; }, false},
      {"gate differs", [](CQAiNodeParams& p, CQValve*, CQValve*) { p.gate = "b"; }, false},
  };
  // Every case starts from a fresh pair that differs in one field at most, so a wrong result
  // points at the comparison of that field.
  for (const Case& c : cases) {
    CQAiNodeParams a = Node(3, 1, 2, {1, 2});
    // The name is set but empty, so the case that resets it in the copy tells a missing name from
    // an empty one.
    a.name = "";
    a.valve = v1;
    a.gate = "a";
    // The union must hold a list here, since one case writes to its first entry without asking
    // whether there is one.
    a.valveUnion = std::vector<CQValveCondition>{{v1, 1}, {v2, 0}};
    CQAiNodeParams b(a);  // a deep copy
    c.change(b, v1, v2);
    EXPECT_EQ(a == b, c.equal) << c.what;
    // The case that appends link 4 to the copy would make this 3 if both records shared one list.
    EXPECT_EQ(a.links.size(), 2u) << "the copy is independent";
  }
  CQAiNodeParams r1 = LinkRecord(5, {0, 1}), r2 = LinkRecord(5, {0, 1});
  r2.position = {7, 7, 7};
  EXPECT_TRUE(r1 == r2) << "link-parameter records compare no position";
  r1.form = r2.form = 2;
  EXPECT_FALSE(r1 == r2) << "an unknown form is never equal";
}

TEST(NodeRecord, ResetRestoresTheDefaults) {
  CQAiNodeParams p = Node(4, 3, 3, {1});
  p.speedMode = 1;
  p.name = "Keldra Ford";
  // An empty list is still a list that is present; Reset has to remove it, not just leave it with
  // no entries.
  p.valveUnion = std::vector<CQValveCondition>{};
  p.Reset();
  EXPECT_TRUE(p == CQAiNodeParams{});
  EXPECT_EQ(p.ParameterStateCount(), 0);
}

TEST(NetHeader, EqualityComparesPositionsOnlyWhenGiven) {
  CQAiNetHeader a, b;
  EXPECT_EQ(a.version, 106);
  // Only one header has this position, but hasPosition is 0 in both, so the difference doesn't
  // count until the flags are set below.
  a.position = {1, 2, 3};
  EXPECT_TRUE(a == b);
  a.hasPosition = b.hasPosition = 1;
  EXPECT_FALSE(a == b);
  b.position = a.position;
  EXPECT_TRUE(a == b);
  a.name = "net_ridge";
  EXPECT_FALSE(a == b);
  const CQAiNetHeader copy = a;
  EXPECT_TRUE(copy == a);
  // Freeing the name of one header must leave the copy's name alone, so the copy needs its own
  // string.
  a.FreeName();
  EXPECT_EQ(a.Name(), nullptr);
  EXPECT_STREQ(copy.Name(), "net_ridge");
}

TEST(NodeName, FormatsIntoItsBufferWithoutOverflow) {
  struct Case {
    int32_t index;
    const char* name;
  } cases[] = {{0, "node_00"}, {7, "node_07"}, {123, "node_123"}, {-1, "node_-1"}, {INT_MIN, "node_-2147483648"}};
  // Numbers are padded to two characters, which -1 already fills. The smallest int gives the
  // longest name, 16 characters and the terminator.
  for (const Case& c : cases) {
    EXPECT_STREQ(AiNetNodeName(c.index), c.name);
    EXPECT_EQ(AiNetNodeNameCopy(c.index), c.name);
  }
  // AiNetNodeName reuses its buffer, so a name that must outlive the next call has to come from
  // the copying variant.
  const std::string kept = AiNetNodeNameCopy(1);
  AiNetNodeName(2);
  EXPECT_EQ(kept, "node_01");
}

namespace {

// Nodes 0, 1, 3 (slot 2 free), loaded without building (inside a NetScope).
struct Loaded {
  explicit Loaded(const char* name = "links") {
    // Only node 0 starts with a link, to node 1. The missing number 2 leaves a gap in the slots,
    // which the tests use to reach the default node.
    AddNet(name, 106, {Node(0, 0, 0, {1}), Node(1, 10, 0), Node(3, 20, 0)});
    net.reset(CQAiNetEdit::CreateFromData(name, false));
  }
  CQAiNetNode* node(int32_t i) { return AiObjectOf(net->GetElement(i))->AsNetNode(); }
  std::unique_ptr<CQAiNetEdit> net;
};

}  // namespace

TEST(NetNode, LinksThroughTheHandshake) {
  NetScope scope;
  Loaded l;
  CQAiNetNode *a = l.node(0), *b = l.node(1), *d = l.node(3);
  ASSERT_NE(a, l.net->DefaultNode());
  // A free slot and a number past the end both give the default node instead of null, so callers
  // must compare with it to learn whether a node exists.
  EXPECT_EQ(l.net->GetElement(2), l.net->DefaultNode());
  EXPECT_EQ(l.net->GetElement(99), l.net->DefaultNode());
  // The list stores node numbers, while Link takes a position in that list and resolves the number
  // found there.
  EXPECT_EQ(a->Link(0), b);
  EXPECT_EQ(a->Link(1), nullptr) << "link i at the link count";
  EXPECT_EQ(a->Link(-1), nullptr);
  EXPECT_EQ(a->NullElement(), l.net->DefaultNode());

  EXPECT_EQ(a->RequestLink(d), 1);
  EXPECT_EQ(a->params.links, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(a->RequestLink(b), 1) << "an existing link is offered again";
  EXPECT_EQ(a->params.links, (std::vector<int32_t>{1, 3}));
  // The result is the position in the list, not the node number: node 3 stands second in {1, 3},
  // so it is 1.
  EXPECT_EQ(a->IndexOfLink(d), 1);
  EXPECT_EQ(a->NotifyLink(d), 1);
  EXPECT_EQ(a->NotifyLink(a), 0);

  // The default node refuses: the entry appended for it goes, the rest stay.
  EXPECT_EQ(a->RequestLink(l.net->DefaultNode()), 0);
  EXPECT_EQ(a->params.links, (std::vector<int32_t>{1, 3}));

  // Removing a link closes the gap in the list, and a second request finds nothing to remove and
  // returns 0.
  EXPECT_EQ(a->RequestUnlink(b), 1);
  EXPECT_EQ(a->params.links, std::vector<int32_t>{3});
  EXPECT_EQ(a->RequestUnlink(b), 0);

  // This net uses the same node numbers, and a no longer links node 1. The refusal must therefore
  // rest on the net the node belongs to, not on its number.
  Loaded other("other links");
  EXPECT_EQ(a->RequestLink(other.node(1)), 0) << "a node of another net";
  EXPECT_EQ(a->params.links, std::vector<int32_t>{3});
}

TEST(NetNode, ChangesReachTheFileOnlyWhileEditing) {
  NetScope scope;
  Loaded l;
  CQAiNetNode* a = l.node(0);
  // The move is made before editing is switched on, so it must not mark the net as modified.
  a->SetPosition(QVec3{5, 5, 5});
  EXPECT_FALSE(l.net->Modified());
  l.net->SetEditing(true);
  a->SetPosition(QVec3{6, 6, 6});
  EXPECT_TRUE(l.net->Modified());
  EXPECT_EQ(a->params.position.x, 6.0f);
  // The default node stands in for every free slot, so it refuses to be moved even while editing.
  EXPECT_EQ(l.net->DefaultNode()->SetPosition(QVec3{1, 1, 1}), 0);
}

TEST(NetNode, ArrangingSnapsNeighboursToBearingsAndTenths) {
  NetScope scope;
  CQAiNodeParams hub = Node(0, 100, 100, {1, 2, 3, 4});
  hub.arrangeSet = 1;
  // The radius is rounded together with the position: 100 + 12.34 = 112.34 becomes 112.3, and 100
  // - 12.34 = 87.66 becomes 87.7.
  hub.arrangeRadius = 12.34f;
  // Roughly north, east, south and west, at odd distances and heights.
  AddNet("arranged", 106,
         {hub, Node(1, 103, 170), Node(2, 190, 95), Node(3, 96, 20), Node(4, 30, 108)});
  // Node 3 gets a height of its own to show that arranging changes x and z but keeps y.
  Nets()["arranged"].records[3].position.y = 7.5f;
  // Arranging happens while loading, even though no program is asked for. Node 1, offset by (3,
  // 70), is about 2.5 degrees off the z axis and snaps onto it.
  std::unique_ptr<CQAiNetEdit> net(CQAiNetEdit::CreateFromData("arranged", false));
  const QVec3 expected[] = {{100, 0, 112.3f}, {112.3f, 0, 100}, {100, 7.5f, 87.7f}, {87.7f, 0, 100}};
  for (int32_t i = 1; i <= 4; ++i) {
    const QVec3* p = AiObjectOf(net->GetElement(i))->Position();
    EXPECT_NEAR(p->x, expected[i - 1].x, 1e-4f) << i;
    EXPECT_EQ(p->y, expected[i - 1].y) << i;
    EXPECT_NEAR(p->z, expected[i - 1].z, 1e-4f) << i;
    EXPECT_NEAR(p->x * 10, std::round(p->x * 10), 1e-3f);
    EXPECT_NEAR(p->z * 10, std::round(p->z * 10), 1e-3f);
  }
}

TEST(Region, ContainsWhateverTheCursor) {
  // A loop around the square (0..10, 0..10), the inside to the right of travel.
  const QVec3 corners[] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
  CQAiNet region(950, 4);
  // The modulo joins the last corner to the first: segment 3 runs from (10, 0, 0) back to (0, 0,
  // 0) and closes the loop.
  for (int i = 0; i < 4; ++i) region.AppendElement(new CQAiNetSegment(&corners[i], &corners[(i + 1) % 4]));
  region.ResetCursor();
  struct Case {
    QVec3 p;
    bool inside;
  } cases[] = {{{5, 0, 5}, true},  {{0, 0, 5}, true},   {{-1, 0, 5}, false}, {{5, 0, 11}, false},
               {{11, 3, 5}, false}, {{5, 99, 1}, true}, {{5, 0, -0.5f}, false}};
  // All 49 ordered pairs are tried, because Contains moves a cursor that the next call starts
  // from. The answer must not depend on the point asked before.
  for (const Case& c : cases)
    for (const Case& before : cases) {
      region.Contains(before.p);  // leaves the cursor anywhere
      EXPECT_EQ(region.Contains(c.p), c.inside) << c.p.x << "," << c.p.z;
      if (c.inside) {
        // A point inside passes every segment, so the cursor goes all the way round and ends at 0.
        // Where it stops for a point outside is left open.
        EXPECT_EQ(region.Cursor(), 0);
      }
    }
  CQAiNet empty(951, 0);
  // With no segment to refuse it, any point counts as inside, however far away.
  EXPECT_TRUE(empty.Contains(QVec3{1e6f, 0, 1e6f}));
}

TEST(Region, AVerticalSegmentTestsTheHeight) {
  const QVec3 low{3, 1, 3}, high{3, 9, 3};
  CQAiNetSegment segment(&low, &high);
  // A segment with no horizontal direction has no side to test, so its normal points up and only
  // the height over its start counts: 0.5 is below 1, 2 is above it.
  EXPECT_EQ(segment.normal.y, 1.0f);
  EXPECT_FALSE(segment.Admits(QVec3{3, 0.5f, 3}));
  EXPECT_TRUE(segment.Admits(QVec3{50, 2, -50}));
  // Null corners count as the origin. The segment then has no length, and its normal points up as
  // for a vertical one.
  CQAiNetSegment origin(nullptr, nullptr);
  EXPECT_EQ(origin.start.x, 0.0f);
  EXPECT_EQ(origin.normal.y, 1.0f);
  EXPECT_EQ(segment.LinkCount(), 0);
  EXPECT_EQ(segment.RequestLink(&origin), 0);
  EXPECT_TRUE(segment.IsBranch());
  EXPECT_EQ(segment.AsNetSegment(), &segment);
}
