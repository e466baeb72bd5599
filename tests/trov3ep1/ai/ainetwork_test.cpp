// AI networks: names, the nearest element, the finishing passes, detaching
// an element, and the link handshake of three-link path elements.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AiNetwork.h"
#include "AiPilot.h"
#include "Waynet.h"
#include "gcls.h"

namespace {

// Records what the passes ask of it.
struct Node : CQAiObject {
  // Without a log the node stays silent, and without a point it answers a null position. The tag
  // is kept as a bare pointer, so it has to outlive the node, as a literal does.
  explicit Node(std::vector<std::string>* log = nullptr, const char* tag = "", const QVec3* at = nullptr)
      : log(log), tag(tag) {
    if (at) {
      position = *at;
      hasPosition = true;
    }
  }
  const QVec3* Position() override { return hasPosition ? &position : nullptr; }
  // The network puts the answer into the element's slot, so returning a replacement swaps the
  // element for the later passes.
  CQAiObject* ResolveElement() override {
    note("resolve");
    return replacement ? replacement : this;
  }
  void Bind(CQAiNetwork* n) override {
    note("bind");
    boundTo = n;
  }
  void SettleLinks() override { note("settle"); }
  CQAiObject* FinishElement() override {
    note("finish");
    return this;
  }
  void note(const char* what) {
    if (log) log->push_back(std::string(what) + " " + tag);
  }
  std::vector<std::string>* log;
  const char* tag;
  QVec3 position{0, 0, 0};
  bool hasPosition = false;
  CQAiObject* replacement = nullptr;
  CQAiNetwork* boundTo = nullptr;
};

struct Net : CQAiNetwork {
  explicit Net(int32_t id) : CQAiNetwork(id) {}
  Net* With(CQNodeElement* e) {
    // The elements remain the test's own objects; returning the net lets calls be chained.
    AppendElement(e);
    return this;
  }
};

// A node network that is not an AI network, there to show that the passes leave it out.
struct PlainNet : CQNodeNetwork {
  explicit PlainNet(int32_t id) : CQNodeNetwork(id) {}
};

TEST(AiNetName, PadsToTwoDigitsAndSharesOneBuffer) {
  struct Case {
    int32_t id;
    // Padding is to two characters and a minus sign counts as one: 7 becomes 07, -1 stays as it is
    // and 123 is not cut.
    const char* name;
  } cases[] = {{7, "net_07"}, {0, "net_00"}, {42, "net_42"}, {123, "net_123"}, {-1, "net_-1"},
               {-2147483647 - 1, "net_-2147483648"}};
  for (const Case& c : cases) EXPECT_STREQ(AiNetName(c.id), c.name);
  // Only the pointer is kept, so the next call changes the text under it. A caller that needs the
  // name for longer must copy it.
  const char* first = AiNetName(7);
  AiNetName(123);
  EXPECT_STREQ(first, "net_123");
  Net net(5);
  EXPECT_STREQ(net.GetName(), "net_05");
}

TEST(AiNetwork, NearestElementPrefersTheLowerIndexOnTiesAndFallsBackToElementZero) {
  // Seen from the origin, a and b are both 10 away, c is 4 away and far is 100. From (90, 0, 0),
  // far is 10 away and a is 80.
  const QVec3 a{10, 0, 0}, b{-10, 0, 0}, c{0, 0, 4}, far{100, 0, 0};
  Node zero(nullptr, "0", &far), first(nullptr, "1", &a), second(nullptr, "2", &b), third(nullptr, "3", &c);
  Node unplaced0, unplaced1;
  struct Case {
    const char* what;
    std::vector<CQNodeElement*> elements;
    QVec3 point;
    CQAiObject* expected;
  } cases[] = {
      {"equal distances: the lower index", {&zero, &first, &second}, {0, 0, 0}, &first},
      {"strictly nearer wins", {&zero, &first, &second, &third}, {0, 0, 0}, &third},
      {"element 0 counts too", {&zero, &first}, {90, 0, 0}, &zero},
      {"no positions: element 0", {&unplaced0, &unplaced1}, {0, 0, 0}, &unplaced0},
      {"no elements: null", {}, {0, 0, 0}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh network for each row, so elements do not pile up from one row to the next.
    Net net(1);
    for (CQNodeElement* e : k.elements) net.With(e);
    EXPECT_EQ(net.FindNearestElement(k.point), k.expected);
  }
}

TEST(AiNetwork, ResolveAndFinishRunTheirPassesInOrderOverAiNetworksOnly) {
  std::vector<std::string> log;
  Node a(&log, "a"), b(&log, "b"), stand(&log, "stand-in");
  a.replacement = &stand;
  Net net(1);
  net.With(&a)->With(&b);
  PlainNet plain(2);
  // Each pass covers all elements before the next begins: resolve, bind, then settle. By the time
  // an element settles its links, the others have been replaced and bound.
  AiNetworksResolveAll();
  EXPECT_EQ(log, (std::vector<std::string>{"resolve a", "resolve b", "bind stand-in", "bind b", "settle stand-in",
                                           "settle b"}));
  EXPECT_EQ(net.GetElement(0), &stand);
  EXPECT_EQ(stand.boundTo, &net);
  log.clear();
  // Finishing can change elements too, so links are settled once more after every element is
  // finished.
  AiNetworksFinishAll();
  EXPECT_EQ(log, (std::vector<std::string>{"finish stand-in", "finish b", "settle stand-in", "settle b"}));
}

TEST(PathLinks, HandshakeLinksBothSidesAndAFourthLinkIsRefused) {
  CQAiPathParams hub({0, 0, 0});
  CQAiPathParams a({1, 0, 0}), b({2, 0, 0}), c({3, 0, 0}), d({4, 0, 0});
  // Each accepted offer fills the hub's next slot and the other's first.
  CQAiPathParams* others[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // One offer fills both sides, so the other element does not have to offer in return.
    EXPECT_EQ(hub.OfferLink(others[i]), 1);
    EXPECT_EQ(hub.Link(i), others[i]);
    EXPECT_EQ(others[i]->Link(0), &hub);
    EXPECT_NE(hub.LinkRecord(i), nullptr);
    EXPECT_NE(others[i]->LinkRecord(0), nullptr);
  }
  // Full from either side: the hub's offer and d's request both fail.
  EXPECT_EQ(hub.OfferLink(&d), 0);
  EXPECT_EQ(d.OfferLink(&hub), 0);
  EXPECT_EQ(d.Link(0), nullptr);
  // A refused link leaves nothing half made: neither the link nor its record is set on the side
  // that still had room.
  EXPECT_EQ(d.LinkRecord(0), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hub.Link(i), others[i]);
  EXPECT_EQ(hub.IndexOfLink(&b), 1);
  EXPECT_EQ(hub.IndexOfLink(&d), -1);

  // Answers 1 for an element that is already linked and 0 for a stranger; it makes no new link.
  EXPECT_EQ(hub.RefreshLink(&b, 0), 1);
  EXPECT_EQ(hub.RefreshLink(&d, 0), 0);

  // A freed slot is reused by the next link.
  b.UnlinkOne(&hub);
  // Both sides are told to drop the link. The hub's middle slot is then empty while slots 0 and 2
  // keep theirs.
  hub.UnlinkOne(&b);
  EXPECT_EQ(hub.Link(1), nullptr);
  // The same offer that failed while the hub was full; it now lands in slot 1, not behind the last
  // one.
  EXPECT_EQ(d.OfferLink(&hub), 1);
  EXPECT_EQ(hub.Link(1), &d);

  hub.UnlinkAll();
  // Only the hub was asked, yet its partners must forget it too. b is not listed because it was
  // unlinked earlier.
  for (CQAiPathParams* p : {&a, &c, &d}) EXPECT_EQ(p->IndexOfLink(&hub), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hub.Link(i), nullptr);
}

TEST(PathLinks, TheNullElementTakesNoLinks) {
  // The second argument makes the null element, which refuses links whether it offers them or is
  // offered them.
  CQAiPathParams none({0, 0, 0}, true), a({1, 0, 0});
  EXPECT_EQ(none.OfferLink(&a), 0);
  EXPECT_EQ(a.OfferLink(&none), 0);
  EXPECT_EQ(a.OfferLink(nullptr), 0);
  EXPECT_EQ(none.LinkRequest(&a, 0), 0);
  EXPECT_EQ(a.Link(0), nullptr);
  EXPECT_EQ(none.RefreshLink(&a, 0), 0);
}

TEST(DetachElement, UndoesEveryLinkOfTheElementOrAnswersZero) {
  CQAiPathParams defaultElement({0, 0, 0}, true);
  CQAiPathParams a({1, 0, 0}), b({2, 0, 0}), c({3, 0, 0}), outsider({9, 0, 0});
  Net net(1);
  net.With(&defaultElement)->With(&a)->With(&b)->With(&c);
  // The order fixes the slots: a holds b and c, while b holds a in slot 0 and c in slot 1.
  ASSERT_EQ(a.OfferLink(&b), 1);
  ASSERT_EQ(a.OfferLink(&c), 1);
  ASSERT_EQ(b.OfferLink(&c), 1);

  Net single(2);
  single.With(&defaultElement);
  struct Case {
    const char* what;
    Net* net;
    CQAiObject* element;
  } refused[] = {
      {"no element", &net, nullptr},
      {"element 0", &net, &defaultElement},
      {"a network of one element", &single, &defaultElement},
      {"an element of another network", &net, &outsider},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.net->DetachElement(k.element), 0);
    // A refusal must change nothing, so the links of a are checked again after each row.
    EXPECT_EQ(a.Link(0), &b);
    EXPECT_EQ(a.Link(1), &c);
  }

  EXPECT_EQ(net.DetachElement(&a), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Link(i), nullptr);
  EXPECT_EQ(b.IndexOfLink(&a), -1);
  EXPECT_EQ(c.IndexOfLink(&a), -1);
  EXPECT_EQ(b.IndexOfLink(&c), 1);  // links between the others stay
  // The detached element keeps its place in the network, so the indexes of the others do not
  // shift.
  EXPECT_EQ(net.GetElementCount(), 4);
}

TEST(SegmentQuery, AnswersNullWithoutBothPositionsAResultOrAWorld) {
  const QVec3 p{1, 2, 3};
  Node placed(nullptr, "p", &p), other(nullptr, "o", &p), unplaced;
  gwDIResult result{};
  struct Case {
    const char* what;
    CQAiObject* from;
    CQAiObject* to;
    gwDIResult* result;
  } cases[] = {
      {"no other element", nullptr, &placed, &result},
      {"other without a position", &unplaced, &placed, &result},
      {"this without a position", &placed, &unplaced, &result},
      {"no result record", &other, &placed, nullptr},
      {"no world loaded", &other, &placed, &result},
  };
  // The query runs on the second element towards the first. In the last row everything passed in
  // is usable, so the null comes from there being no world.
  for (const Case& c : cases) EXPECT_EQ(c.to->QuerySegmentTo(c.from, c.result), nullptr) << c.what;
}

TEST(AiNetworkFreeId, AnswersAPersistentIdAndMinusOneWhenAllAreTaken) {
  EXPECT_EQ(AiNetworkFreeId(), kNodeNetPersistentIdStart);
  std::vector<std::unique_ptr<Net>> nets;
  // Takes every persistent id but the last. The vector keeps the networks alive, since an id is
  // taken only while its network exists.
  for (int32_t id = kNodeNetPersistentIdStart; id < kNodeNetPersistentIdEnd - 1; ++id)
    nets.push_back(std::make_unique<Net>(id));
  EXPECT_EQ(AiNetworkFreeId(), kNodeNetPersistentIdEnd - 1);
  nets.push_back(std::make_unique<Net>(kNodeNetPersistentIdEnd - 1));
  EXPECT_EQ(AiNetworkFreeId(), -1);
  // Without a free id no waynet is built.
  EXPECT_EQ(McbWaynetGet(), nullptr);
}

TEST(McbWaynet, OneWaynetUnderAPersistentIdUntilItIsDestroyed) {
  CQMcbWaynet* first = McbWaynetGet();
  ASSERT_NE(first, nullptr);
  // A second call answers the existing waynet and builds no other.
  EXPECT_EQ(McbWaynetGet(), first);
  EXPECT_STREQ(first->name, "mcbwaynet");
  EXPECT_GE(first->id, kNodeNetPersistentIdStart);
  EXPECT_LT(first->id, kNodeNetPersistentIdEnd);
  EXPECT_EQ(first->AsFieldBase(), first);
  McbWaynetDestroy();
  CQMcbWaynet* second = McbWaynetGet();
  ASSERT_NE(second, nullptr);
  EXPECT_GE(second->id, kNodeNetPersistentIdStart);
  // Gives the id back, so a test that expects the first persistent id to be free does not depend
  // on the order of the tests.
  McbWaynetDestroy();
  // Waynets take their own ids, clear of the nets, programs and persistent ones.
  EXPECT_GE(AiWaynetIdBase(), 100);
  // The hundred ids from the base must end by 300: a base of 200 would just fit.
  EXPECT_LE(AiWaynetIdBase() + 100, 300);
}

}  // namespace
