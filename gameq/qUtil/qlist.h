// The engine's circular list of untyped data pointers. Its nodes come from one
// shared pool and go back to it, so list traffic allocates only while the pool
// is empty, one node at a time. A list never owns the data it points to.
#pragma once

#include <cstdint>

struct QListNode {
  void* data;
  QListNode* next;
  QListNode* prev;
};

// The nodes form a ring: head->prev is the last node, the last node's next is head.
struct QList {
  int32_t count;
  QListNode* head;  // null when the list is empty
};

using QListCompare = int (*)(void* data, void* key);  // 0 means "this one"

// ---- the pool ----
// The pool is shared by every thread (the mission loader builds reader trees
// while the main thread keeps its own lists), so its take and put lock.
void qListPoolInit(int n);
int qListPoolGrow();  // 1, or 0 when no node could be allocated
void qListPoolPut(QListNode* node);
QListNode* qListPoolTake(int grow);  // null when empty and grow is 0, or when allocation fails
void* qListPoolFree();               // always null
int32_t qListPoolCount();

// ---- lists (every operation accepts a null list) ----
QList* qListNew();  // null when it cannot be allocated
QList* qListFree(QList* list);
void qListLinkNode(QListNode* prev, QListNode* node, QListNode* next);
QListNode* qListNewNode(void* data);  // null when no node could be had
// Insertions return the new count, or -1 for a null list or when no node could be had.
int32_t qListPrepend(QList* list, void* data);
int32_t qListAppend(QList* list, void* data);
int32_t qListInsertBefore(QList* list, void* data, void* before);
QListNode* qListFindNode(QList* list, void* data);
int32_t qListRemove(QList* list, void* data);
void* qListReleaseNode(QListNode* node);
void* qListPopFirst(QList* list);
void* qListFindIf(QList* list, QListCompare compare, void* key);
void* qListFind(QList* list, QListCompare compare, void* key);
void* qListFindById(QList* list, int32_t id);
int32_t qListCount(QList* list);
