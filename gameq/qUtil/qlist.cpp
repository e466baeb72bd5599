/*
 * Keeps circular, doubly linked lists of untyped pointers and recycles their nodes through one
 * process-wide pool, which is itself such a ring. Insertions get a node through qListNewNode, from
 * the pool or else the heap, and link it in; removals unlink it and hand it back through
 * qListPoolPut. gPoolLock guards the pool alone, so a list shared between threads needs its own
 * locking. The pool head is created on first use, which makes qListPoolInit optional.
 */
#include "qlist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

QList* gPool = nullptr;
std::mutex gPoolLock;

QListNode* allocateNode() { return static_cast<QListNode*>(std::calloc(1, sizeof(QListNode))); }

// Unlinks node from list and fixes the head and count.
void unlink(QList* list, QListNode* node) {
  if (node->next == node) {
    list->head = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (list->head == node) list->head = node->next;
  }
  node->next = node->prev = nullptr;
  --list->count;
}

// Links node in front of before; an empty list gets node as its only element.
void linkBefore(QList* list, QListNode* node, QListNode* before) {
  if (!list->head) {
    node->next = node->prev = node;
    list->head = node;
  } else {
    qListLinkNode(before->prev, node, before);
  }
  ++list->count;
}

// The caller must hold gPoolLock, and the node must already be out of its list, since its links
// are overwritten. Moving head to it makes the pool last in, first out.
void putLocked(QListNode* node) {
  if (!gPool) {
    gPool = static_cast<QList*>(std::calloc(1, sizeof(QList)));
    if (!gPool) {
      // Without a pool head the node cannot be kept; give it back to the system.
      std::free(node);
      return;
    }
  }
  node->data = nullptr;
  linkBefore(gPool, node, gPool->head);
  gPool->head = node;
}

// The caller must hold gPoolLock. With grow 0 an empty pool gives null, which ends the draining
// loop in qListPoolFree.
QListNode* takeLocked(int grow) {
  if (!gPool) {
    gPool = static_cast<QList*>(std::calloc(1, sizeof(QList)));
    if (!gPool) return nullptr;
  }
  if (!gPool->head) {
    if (!grow) return nullptr;
    return allocateNode();  // taken at once: adding it and unlinking it again changes nothing
  }
  QListNode* node = gPool->head;
  unlink(gPool, node);
  return node;
}

}  // namespace

void qListPoolInit(int n) {
  std::lock_guard<std::mutex> lock(gPoolLock);
  if (gPool) return;
  gPool = static_cast<QList*>(std::calloc(1, sizeof(QList)));
  if (!gPool) return;
  for (int i = 0; i < n; ++i) {
    QListNode* node = allocateNode();
    if (!node) break;
    // gPoolLock is already held and std::mutex is not recursive, so qListPoolPut cannot be used
    // here.
    putLocked(node);
  }
}

int qListPoolGrow() {
  QListNode* node = allocateNode();
  if (!node) return 0;
  qListPoolPut(node);
  return 1;
}

void qListPoolPut(QListNode* node) {
  if (!node) return;
  std::lock_guard<std::mutex> lock(gPoolLock);
  putLocked(node);
}

QListNode* qListPoolTake(int grow) {
  std::lock_guard<std::mutex> lock(gPoolLock);
  return takeLocked(grow);
}

// Frees the idle nodes only. Nodes still in lists stay valid, and putting one back later starts a
// new pool.
void* qListPoolFree() {
  std::lock_guard<std::mutex> lock(gPoolLock);
  if (!gPool) return nullptr;
  while (QListNode* node = takeLocked(0)) std::free(node);
  std::free(gPool);
  gPool = nullptr;
  return nullptr;
}

int32_t qListPoolCount() {
  std::lock_guard<std::mutex> lock(gPoolLock);
  return gPool ? gPool->count : 0;
}

QList* qListNew() { return static_cast<QList*>(std::calloc(1, sizeof(QList))); }

// Loops on head rather than on the popped value, since an element may hold null data.
QList* qListFree(QList* list) {
  if (!list) return nullptr;
  while (list->head) qListPopFirst(list);
  std::free(list);
  return nullptr;
}

// Leaves count and head to the caller. prev and next may be the same node: in a ring of A alone,
// both links of A then lead to node and both links of node to A.
void qListLinkNode(QListNode* prev, QListNode* node, QListNode* next) {
  prev->next = node;
  next->prev = node;
  node->next = next;
  node->prev = prev;
}

QListNode* qListNewNode(void* data) {
  QListNode* node = qListPoolTake(1);
  if (!node) return nullptr;
  node->data = data;
  node->next = node->prev = nullptr;
  return node;
}

int32_t qListPrepend(QList* list, void* data) {
  if (!list) return -1;
  QListNode* node = qListNewNode(data);
  if (!node) return -1;
  linkBefore(list, node, list->head);
  // The place before head is also the end of the ring, so without this step the call would be an
  // append.
  list->head = node;
  return list->count;
}

int32_t qListAppend(QList* list, void* data) {
  if (!list) return -1;
  QListNode* node = qListNewNode(data);
  if (!node) return -1;
  linkBefore(list, node, list->head);
  return list->count;
}

// Looks for the first element whose pointer equals before; when there is none, the new element
// goes to the end.
int32_t qListInsertBefore(QList* list, void* data, void* before) {
  if (!list) return -1;
  QListNode* at = qListFindNode(list, before);
  QListNode* node = qListNewNode(data);
  if (!node) return -1;
  linkBefore(list, node, at ? at : list->head);
  // Inserting in front of the first element makes the new one first, so a
  // walk from the head meets the elements in the order the caller chose.
  if (at && at == list->head) list->head = node;
  return list->count;
}

QListNode* qListFindNode(QList* list, void* data) {
  if (!list || !list->head) return nullptr;
  QListNode* node = list->head;
  do {
    if (node->data == data) return node;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

// Removes the first match only, so a pointer added twice needs two calls.
int32_t qListRemove(QList* list, void* data) {
  QListNode* node = qListFindNode(list, data);
  if (!node) return -1;
  unlink(list, node);
  qListPoolPut(node);
  return list->count;
}

void* qListReleaseNode(QListNode* node) {
  if (!node) return nullptr;
  // Read before the node goes back, because the pool clears it and another thread may take it at
  // once.
  void* data = node->data;
  qListPoolPut(node);
  return data;
}

void* qListPopFirst(QList* list) {
  if (!list || !list->head) return nullptr;
  QListNode* node = list->head;
  unlink(list, node);
  return qListReleaseNode(node);
}

void* qListFindIf(QList* list, QListCompare compare, void* key) {
  if (!list || !list->head || !compare) return nullptr;
  QListNode* node = list->head;
  do {
    QListNode* next = node->next;
    if (compare(node->data, key) == 0) return node->data;
    node = next;
  } while (node != list->head);
  return nullptr;
}

void* qListFind(QList* list, QListCompare compare, void* key) { return qListFindIf(list, compare, key); }

// Non-null data must point to at least four readable bytes that begin with the id; memcpy reads
// them without assuming alignment.
void* qListFindById(QList* list, int32_t id) {
  if (!list || !list->head) return nullptr;
  QListNode* node = list->head;
  do {
    if (node->data) {
      int32_t first;
      std::memcpy(&first, node->data, sizeof first);
      if (first == id) return node->data;
    }
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

int32_t qListCount(QList* list) { return list ? list->count : 0; }
