// Node networks: the registry's id search, the purge at mission unload,
// element lookups and the one-thread check.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "qmath.h"
#include "qnodenet.h"

namespace {

struct Element : CQNodeElement {
  explicit Element(const char* n = nullptr, CQNodeElement* null = nullptr) : name(n), null(null) {}
  CQNodeElement* NullElement() override { return null; }
  const QVec3* Position() override { return &position; }
  const char* Name() override { return name; }
  const char* name;
  CQNodeElement* null;
  QVec3 position{1, 2, 3};
};

struct Net : CQNodeNetwork {
  explicit Net(int32_t id, int* deaths = nullptr) : CQNodeNetwork(id), deaths(deaths) {}
  ~Net() override {
    if (deaths) ++*deaths;
  }
  void Push(CQNodeElement* e) { elements.push_back(e); }
  int* deaths;
};

std::vector<int32_t> registeredIds() {
  std::vector<int32_t> ids;
  for (CQNodeNetwork* n : NodeNetworkRegistry().Networks()) ids.push_back(n->GetId());
  return ids;
}

// Every test starts and ends with an empty registry.
class NodeNetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(NodeNetworkRegistry().Networks().empty()); }
  void TearDown() override { nets.clear(); }
  void Register(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) nets.push_back(std::make_unique<Net>(id));
  }
  std::vector<std::unique_ptr<Net>> nets;
};

struct FreeIdCase {
  const char* what;
  std::vector<int32_t> taken;
  int32_t lo, hi, preferred, expected;
};

TEST_F(NodeNetTest, FindFreeIdSearchesFromThePreferredIdAndWraps) {
  std::vector<int32_t> upper, all;
  for (int32_t id = 450; id < 500; ++id) upper.push_back(id);
  for (int32_t id = 1; id < 100; ++id) all.push_back(id);
  const FreeIdCase cases[] = {
      {"negative preferred starts at lo", {300, 301}, 300, 400, -1, 302},
      {"wraps past hi - 1 to lo", upper, 400, 500, 450, 400},
      {"free id outside the range as is", {}, 400, 500, 7, 7},
      {"taken id outside the range searches from lo", {7, 400}, 400, 500, 7, 401},
      {"preferred inside the range", {420}, 400, 500, 421, 421},
      {"preferred taken inside the range", {420, 421}, 400, 500, 420, 422},
      {"last id taken wraps", {499}, 400, 500, 499, 400},
      {"every id taken", all, 1, 100, 1, -1},
      {"persistent range", {10000, 10001}, 10000, 10100, 10000, 10002},
  };
  for (const FreeIdCase& c : cases) {
    SCOPED_TRACE(c.what);
    Register(c.taken);
    EXPECT_EQ(CQNodeNetwork::FindFreeId(c.lo, c.hi, c.preferred), c.expected);
    nets.clear();
  }
}

TEST_F(NodeNetTest, FindByIdAnswersTheFirstRegisteredAndForgetsDeletedNetworks) {
  Register({5, 6, 5});
  EXPECT_EQ(CQNodeNetwork::FindById(5), nets[0].get());
  EXPECT_EQ(CQNodeNetwork::FindById(6), nets[1].get());
  EXPECT_EQ(CQNodeNetwork::FindById(7), nullptr);
  nets.erase(nets.begin());
  EXPECT_EQ(CQNodeNetwork::FindById(5), nets[1].get());
  EXPECT_EQ(registeredIds(), (std::vector<int32_t>{6, 5}));
}

TEST_F(NodeNetTest, PurgeDeletesMissionNetworksAndKeepsPersistentOnesInOrder) {
  int deaths = 0;
  auto* a = new Net(5, &deaths);
  auto* b = new Net(kNodeNetPersistentIdStart, &deaths);
  auto* c = new Net(420, &deaths);
  auto* d = new Net(10003, &deaths);
  auto* e = new Net(kNodeNetPersistentIdStart - 1, &deaths);
  (void)a, (void)c, (void)e;
  NodeNetworkRegistry().PurgeMissionNetworks();
  EXPECT_EQ(deaths, 3);
  EXPECT_FALSE(NodeNetworkRegistry().IsPurging());
  EXPECT_EQ(registeredIds(), (std::vector<int32_t>{10000, 10003}));
  // The survivors still unregister themselves.
  delete b;
  delete d;
  EXPECT_TRUE(NodeNetworkRegistry().Networks().empty());
}

TEST_F(NodeNetTest, OutOfRangeLookupsAnswerTheDefaultElementsNullElementOrNull) {
  Element nullElement("null");
  Element first("first", &nullElement);
  Element second("A");
  Net withDefault(1);
  withDefault.Push(&first);
  withDefault.Push(&second);
  Net empty(2);
  Net nullFirst(3);
  nullFirst.Push(nullptr);
  nullFirst.Push(&second);

  struct Case {
    Net* net;
    int32_t index;
    CQNodeElement* expected;
  } cases[] = {
      {&withDefault, 0, &first},       {&withDefault, 1, &second},   {&withDefault, -1, &nullElement},
      {&withDefault, 2, &nullElement}, {&empty, 0, nullptr},         {&empty, -1, nullptr},
      {&nullFirst, 5, nullptr},        {&nullFirst, 1, &second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "net " << c.net->GetId() << " index " << c.index);
    EXPECT_EQ(c.net->GetElement(c.index), c.expected);
  }
  EXPECT_EQ(withDefault.GetReferencePosition(), &first.position);
  EXPECT_EQ(empty.GetReferencePosition(), nullptr);
  EXPECT_EQ(empty.GetElementCount(), 0);
}

TEST_F(NodeNetTest, ElementSearchesByNameAndPointer) {
  Element unnamed;
  Element upper("A");
  Element again("A");
  Element other("b");
  Net net(1);
  for (Element* e : {&unnamed, &upper, &again}) net.Push(e);
  EXPECT_EQ(net.FindElementByName("A"), &upper);
  EXPECT_EQ(net.FindElementByName("a"), nullptr);
  EXPECT_EQ(net.FindElementByName(nullptr), nullptr);
  EXPECT_EQ(net.IndexOfElement(&again), 2);
  EXPECT_EQ(net.IndexOfElement(&other), -1);
  EXPECT_EQ(net.GetName(), nullptr);
  EXPECT_EQ(net.ExtraQuery(5), 0);
}

#ifndef NDEBUG
std::atomic<int> clashes{0};
void countClash(const char*) { ++clashes; }
#endif

TEST(OneThreadCheck, ReportsASecondThreadWhileTheFirstIsInside) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is compiled in debug builds only";
#else
  QOneThreadCheck check("test state");
  QOneThreadCheck::SetClashHandler(countClash);
  clashes = 0;
  {
    // Nesting on one thread, then a handover to another thread: no clash.
    QOneThreadScope outer(check);
    QOneThreadScope inner(check);
  }
  std::thread([&] { QOneThreadScope scope(check); }).join();
  EXPECT_EQ(clashes.load(), 0);

  std::promise<void> entered, release;
  std::thread holder([&] {
    QOneThreadScope scope(check);
    entered.set_value();
    release.get_future().wait();
  });
  entered.get_future().wait();
  {
    QOneThreadScope clash(check);
  }
  release.set_value();
  holder.join();
  EXPECT_EQ(clashes.load(), 1);
  // The holder's leave freed the check for anyone.
  {
    QOneThreadScope after(check);
  }
  EXPECT_EQ(clashes.load(), 1);
  QOneThreadCheck::SetClashHandler(nullptr);
#endif
}

}  // namespace
