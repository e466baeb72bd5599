// The engine list: ring links, head handling, node recycling through the pool.
#include <gtest/gtest.h>

#include <vector>

#include "qlist.h"

namespace {

// Walks the ring from the head, checking both directions agree.
std::vector<void*> walk(QList* list) {
  std::vector<void*> out;
  // An empty list has no ring, and the loop below reads the node before it tests anything.
  if (!list->head) return out;
  QListNode* node = list->head;
  // The test comes last because the walk starts and ends at the head. The cap of 1000 ends the
  // walk if broken links never lead back there, and the count check then reports it.
  do {
    EXPECT_EQ(node->next->prev, node);
    EXPECT_EQ(node->prev->next, node);
    out.push_back(node->data);
    node = node->next;
  } while (node != list->head && out.size() < 1000);
  EXPECT_EQ(static_cast<int>(out.size()), list->count);
  return out;
}

// The node pool is shared by all lists and outlives a test, so it is emptied on both sides;
// otherwise the pool counts would depend on which tests ran before.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { qListPoolFree(); }
  void TearDown() override { qListPoolFree(); }
  // The lists hold the addresses of these, while the searches by key and by id compare the values.
  int a = 1, b = 2, c = 3, d = 4;
};

TEST_F(ListTest, PrependAppendAndInsertKeepRingOrder) {
  QList* list = qListNew();
  EXPECT_EQ(qListPrepend(list, &a), 1);
  // A single node is its own neighbour on both sides.
  EXPECT_EQ(list->head->next, list->head);
  EXPECT_EQ(list->head->prev, list->head);
  EXPECT_EQ(qListAppend(list, &b), 2);
  EXPECT_EQ(qListPrepend(list, &c), 3);
  EXPECT_EQ(walk(list), (std::vector<void*>{&c, &a, &b}));
  // Before a middle element, before the head (which then leads), and before
  // something absent (appended).
  EXPECT_EQ(qListInsertBefore(list, &d, &b), 4);
  EXPECT_EQ(walk(list), (std::vector<void*>{&c, &a, &d, &b}));
  int e = 5, f = 6;
  // Inserting before the head must also move head, or the ring order would be right but start at
  // the wrong element.
  EXPECT_EQ(qListInsertBefore(list, &e, &c), 5);
  EXPECT_EQ(list->head->data, &e);
  EXPECT_EQ(qListInsertBefore(list, &f, nullptr), 6);
  EXPECT_EQ(walk(list), (std::vector<void*>{&e, &c, &a, &d, &b, &f}));
  qListFree(list);
}

TEST_F(ListTest, RemoveAndPop) {
  QList* list = qListNew();
  int absent = 9;
  EXPECT_EQ(qListRemove(list, &a), -1);  // empty
  qListAppend(list, &a);
  qListAppend(list, &b);
  qListAppend(list, &c);
  EXPECT_EQ(qListRemove(list, &absent), -1);
  EXPECT_EQ(list->count, 3);
  // Removal returns the number of elements left, and -1 when the element is not in the list.
  EXPECT_EQ(qListRemove(list, &a), 2);  // the head: its successor leads
  EXPECT_EQ(list->head->data, &b);
  EXPECT_EQ(qListRemove(list, &c), 1);
  EXPECT_EQ(walk(list), (std::vector<void*>{&b}));
  // Taking the last element must reset head to null, not leave it on a recycled node.
  EXPECT_EQ(qListPopFirst(list), &b);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(qListPopFirst(list), nullptr);
  qListFree(list);
}

TEST_F(ListTest, AppendThenPopOnEmptyList) {
  QList* list = qListNew();
  EXPECT_EQ(qListAppend(list, &a), 1);
  EXPECT_EQ(qListPopFirst(list), &a);
  EXPECT_EQ(qListCount(list), 0);
  EXPECT_EQ(list->head, nullptr);
  qListFree(list);
}

TEST_F(ListTest, NullListIsAccepted) {
  // Changes to a null list return -1, lookups return null and the count is 0.
  EXPECT_EQ(qListPrepend(nullptr, &a), -1);
  EXPECT_EQ(qListAppend(nullptr, &a), -1);
  EXPECT_EQ(qListInsertBefore(nullptr, &a, &b), -1);
  EXPECT_EQ(qListRemove(nullptr, &a), -1);
  EXPECT_EQ(qListPopFirst(nullptr), nullptr);
  EXPECT_EQ(qListFindNode(nullptr, &a), nullptr);
  EXPECT_EQ(qListFindById(nullptr, 1), nullptr);
  EXPECT_EQ(qListCount(nullptr), 0);
  EXPECT_EQ(qListFree(nullptr), nullptr);
  EXPECT_EQ(qListReleaseNode(nullptr), nullptr);
}

// Never reports a match, so a search runs through the whole list; the key serves as the visit
// counter.
int countingCompare(void* data, void* key) {
  ++*static_cast<int*>(key);
  (void)data;
  return 1;
}

// As with strcmp, 0 means equal.
int equalInt(void* data, void* key) { return *static_cast<int*>(data) == *static_cast<int*>(key) ? 0 : 1; }

TEST_F(ListTest, FindVisitsEachElementOnce) {
  QList* list = qListNew();
  qListAppend(list, &a);
  qListAppend(list, &b);
  qListAppend(list, &c);
  int visits = 0;
  EXPECT_EQ(qListFindIf(list, countingCompare, &visits), nullptr);
  // Three visits for three elements: the search stops on coming back to the head.
  EXPECT_EQ(visits, 3);
  int key = 2;
  EXPECT_EQ(qListFind(list, equalInt, &key), &b);
  EXPECT_EQ(qListFindNode(list, &c)->data, &c);
  // The id is compared with the int at the start of the element, here the value of c.
  EXPECT_EQ(qListFindById(list, 3), &c);
  EXPECT_EQ(qListFindById(list, 7), nullptr);
  qListFree(list);
}

TEST_F(ListTest, PoolRecyclesNodesAsAStack) {
  // The argument says whether an empty pool may allocate a node: 0 gives null, 1 a new node.
  EXPECT_EQ(qListPoolTake(0), nullptr);  // no pool, no growth
  QListNode* grown = qListPoolTake(1);
  ASSERT_NE(grown, nullptr);
  qListPoolPut(grown);
  EXPECT_EQ(qListPoolCount(), 1);
  EXPECT_EQ(qListPoolTake(0), grown);  // last in, first out
  qListPoolPut(grown);

  qListPoolFree();
  qListPoolInit(4);
  EXPECT_EQ(qListPoolCount(), 4);
  qListPoolInit(100);  // an existing pool is left alone
  EXPECT_EQ(qListPoolCount(), 4);

  QList* list = qListNew();
  // Six nodes are needed and the pool holds four, so two are allocated; freeing the list puts all
  // six into the pool.
  for (int i = 0; i < 6; ++i) qListAppend(list, &a);
  EXPECT_EQ(qListPoolCount(), 0);  // four reused, two allocated
  EXPECT_EQ(qListFree(list), nullptr);
  EXPECT_EQ(qListPoolCount(), 6);  // every node went back
  EXPECT_EQ(qListPoolFree(), nullptr);
  EXPECT_EQ(qListPoolCount(), 0);
}

}  // namespace
