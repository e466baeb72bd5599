// The sixteen node lists: removal marks and batched compaction (so that a
// walk can call out to code that deletes nodes), the deferred deletion
// queue, the update-queue flush, name searches, tree and mass deletion, and
// the module's life cycle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gcls_internal.h"
#include "gmod.h"
#include "qutl_save.h"

// The world save section lives with the world.
int gclsWorldSave(QSaveContext* context, int32_t user);
int gclsWorldLoad(QSaveContext* context, const char* name, const void* data, int32_t size, int32_t user);

namespace {

gwNodeList gLists[kGwListCount];
// Entries marked removed (on the update queue: done) per list, so that a
// compaction can stop once it has met them all.
int32_t gMarked[kGwListCount];
gwListEntry* gSpare = nullptr;  // free chain, linked through next
gwListEntry* gDeferred = nullptr;  // nodes waiting to be destroyed, newest first

// While this is 0, gwNodeDelete destroys a node at once and leaves its list entries to the caller,
// as gwListDeleteAll wants.
int gDeferredDelete = 1;
// False while a walk is open: gwListFlushDeletes then refuses to run, so the entry the walk stands
// on stays linked and gwNodeDelete defers the destruction.
bool gCompactionAllowed = true;
int gWorldSaving = 1;
int gSceneReady = 0;

// Search state of the three iterators.
std::string gSearchText;
gwListEntry* gSearchCursor = nullptr;

// Each of the sixteen list numbers stands here once; a list left out would never be compacted.
constexpr int kFlushOrder[kGwListCount] = {6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 11, 12};

bool validList(int list) { return list >= 0 && list < kGwListCount; }

// Hands out a zeroed entry, so callers set just the links that are not null. Failure ends in
// gwFatalAbort, which is why they don't test for null.
gwListEntry* takeEntry() {
  gwListEntry* e = gSpare;
  if (e) {
    gSpare = e->next;
    std::memset(e, 0, sizeof *e);
    return e;
  }
  e = static_cast<gwListEntry*>(std::calloc(1, sizeof *e));
  if (!e) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  return e;
}

// The entry must be off its list by now, since next is reused for the free chain.
void spareEntry(gwListEntry* e) {
  e->node = nullptr;
  e->prev = nullptr;
  e->next = gSpare;
  gSpare = e;
}

void unlink(gwNodeList& list, gwListEntry* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    list.head = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    list.tail = e->prev;
}

// Marks without unlinking, so a walk standing on the entry can still follow next. The count rises
// on the first mark alone; counting an entry twice would keep compact from reaching zero and
// stopping early.
void markRemoved(int list, gwListEntry* e) {
  e->node = nullptr;
  if (!e->removed) {
    e->removed = 1;
    ++gMarked[list];
  }
  gLists[list].dirty = 1;
}

// What a new update-queue entry does: the node is queued, its entry pending
// when it changed, and every non-world ancestor follows it onto the queue.
void enqueued(gwNode* node, gwListEntry* e) {
  // Set before the parents are visited: an ancestor reached by two paths is queued once, because
  // the second path finds it flagged.
  node->flags |= kGwNodeQueued;
  node->updateEntry = e;
  // gwNodeQueueUpdate pushes before it sets kGwNodeChanged, so a fresh node enters as done (count
  // 0 to 1) and gclsEntrySetDone then makes it pending (count back to 0). An ancestor without a
  // change of its own stays done.
  e->removed = (node->flags & kGwNodeChanged) ? 0 : 1;
  if (e->removed) ++gMarked[kGwListUpdate];
  for (int i = 0; i < node->parentCount; ++i) {
    gwNode* parent = node->parents[i];
    if (!(parent->flags & kGwNodeQueued) && !gclsIsWorld(parent)) gwListPushBack(kGwListUpdate, parent);
  }
}

// Stops once the last marked entry has been met: with 2 marks, at entries 3 and 7 of 500, entries
// 8 to 500 are not visited. No walk may be open, because the entries go back to the free chain.
void compact(int list) {
  gwNodeList& l = gLists[list];
  for (gwListEntry* e = l.head; e && gMarked[list] > 0;) {
    gwListEntry* next = e->next;
    if (e->removed || !e->node) {
      // markRemoved leaves no node in the entry while gclsEntrySetDone keeps it, so a node found
      // here on the update queue belongs to an entry that is done, not taken off.
      gwNode* n = e->node;
      if (list == kGwListUpdate && n && n->updateEntry == e && (n->flags & kGwNodeChanged)) {
        // Changed again since it was marked: it stays, pending.
        e->removed = 0;
        --gMarked[list];
        e = next;
        continue;
      }
      if (list == kGwListUpdate && n && n->updateEntry == e) {
        // The node must forget the entry before it is recycled, and losing the queued flag lets
        // gwNodeQueueUpdate put it on the queue again.
        n->updateEntry = nullptr;
        n->flags &= ~kGwNodeQueued;
      }
      if (e->removed) --gMarked[list];
      unlink(l, e);
      spareEntry(e);
    }
    e = next;
  }
  l.dirty = 0;
}

int listOfEntry(const gwListEntry* first) {
  for (int l = 0; l < kGwListCount; ++l)
    if (gLists[l].head == first) return l;
  for (int l = 0; l < kGwListCount; ++l)
    for (const gwListEntry* e = gLists[l].head; e; e = e->next)
      if (e == first) return l;
  return -1;
}

void releaseChain(gwListEntry* e) {
  while (e) {
    gwListEntry* next = e->next;
    std::free(e);
    e = next;
  }
}

// Removes a class's children through its remove routine; the first failure
// ends it.
int removeAllChildren(gwNode* node) {
  // Takes the first child over and over, so it relies on a successful remove lowering childCount.
  // After a failure the children already removed stay removed.
  while (node->childCount > 0) {
    const int r = gwNodeRemoveChild(node, node->children[0]);
    if (r) return r;
  }
  return 0;
}

int removeFromAllParents(gwNode* node) {
  while (node->parentCount > 0) {
    const int r = gwNodeRemoveChild(node->parents[0], node);
    if (r) return r;
  }
  return 0;
}

// Unbinds the node's model and frees it once no node uses it.
int dropModel(gwNode* node) {
  // Kept in a local because gwNodeSetModel clears node->model. That call also queues an update,
  // which gwNodeDelete later takes back by clearing the changed flag and marking the entry done.
  QModel3D* model = node->model;
  if (!model) return 0;
  int r = gwNodeSetModel(node, nullptr);
  if (r) return r;
  // Read after the unbinding, so this node's own use is no longer counted and a model shared with
  // other nodes is kept.
  if (gModGetUseCount(model) == 0) {
    r = gModFreeModel(model);
    if (r) return r;
  }
  return 0;
}

// Lengths must be equal and a star stands for exactly one digit: "tree_**" matches "tree_07" but
// neither "tree_7" nor "tree_ab".
bool patternMatches(const char* name, const std::string& pattern) {
  if (std::strlen(name) != pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (name[i] < '0' || name[i] > '9') return false;
    } else if (pattern[i] != name[i]) {
      return false;
    }
  }
  return true;
}

enum class Match { Prefix, Name, Pattern };

// Works in two steps. A call with text stores it, sets the cursor to the list's head and returns
// null; calls with null text then return one hit at a time, and null at the end. The list argument
// counts just in the first call. The three iterators share the cursor, so a new search ends the
// one in progress.
gwNode* iterate(const char* text, int list, Match how) {
  if (text) {
    gSearchText = text;
    gSearchCursor = validList(list) ? gLists[list].head : nullptr;
    return nullptr;
  }
  while (gSearchCursor) {
    gwListEntry* e = gSearchCursor;
    gSearchCursor = e->next;
    gwNode* n = e->node;
    if (!n) continue;
    bool hit = false;
    switch (how) {
      case Match::Prefix:
        hit = std::strncmp(n->name, gSearchText.c_str(), gSearchText.size()) == 0;
        break;
      case Match::Name:
        hit = gSearchText == n->name;
        break;
      case Match::Pattern:
        hit = patternMatches(n->name, gSearchText);
        break;
    }
    if (hit) return n;
  }
  return nullptr;
}

}  // namespace

// ---- shared with the other files --------------------------------------------------

bool gclsCompactionAllowed() { return gCompactionAllowed; }

bool gclsBeginWalk() {
  // A walk inside another gets false here and hands it back at its end, so its flush is refused
  // and the deletions wait for the outermost walk.
  const bool previous = gCompactionAllowed;
  gCompactionAllowed = false;
  return previous;
}

void gclsEndWalk(bool previous) {
  // Restored first, because the flush refuses to run while the flag is false.
  gCompactionAllowed = previous;
  gwListFlushDeletes();
}

void gclsDeferDestroy(gwNode* node) {
  gwListEntry* e = takeEntry();
  e->node = node;
  e->next = gDeferred;
  gDeferred = e;
}

void gclsEntrySetDone(gwListEntry* entry, int done) {
  // The node stays in the entry, unlike in markRemoved, so compact can see that it changed again.
  // The early return keeps the count equal to the number of marks; done must be 0 or 1, as it is
  // compared with the mark itself.
  if (!entry || entry->removed == done) return;
  entry->removed = done;
  gMarked[kGwListUpdate] += done ? 1 : -1;
}

int gclsClassList(uint32_t classType) {
  switch (classType) {
    case kGwClassCamera:
      return kGwListCameras;
    case kGwClassWorld:
      return kGwListWorlds;
    case kGwClassWindow:
      return kGwListWindows;
    case kGwClassDisplay:
      return kGwListDisplays;
    case kGwClassSequence:
      return kGwListSequences;
    case kGwClassAnimate:
      return kGwListAnimates;
    case kGwClassLight:
      return kGwListLights;
    case kGwClassSound:
      return kGwListSounds;
    default:
      return -1;
  }
}

void gclsRelist(gwNode* node) {
  // Undoes gwListRemoveFromAll for a node whose destruction failed, apart from the update queue.
  // The node returns to the front of the general and class lists but to the back of its action
  // list.
  gwListPushFront(kGwListAll, node);
  const int classList = gclsClassList(node->classType);
  if (classList >= 0) gwListPushFront(classList, node);
  if (node->action && node->actionPriority >= 0 && node->actionPriority < kGwActionPriorities)
    gwListPushBack(node->actionPriority, node);
}

void gclsRenewMoveStamp(gwNode* node) {
  if (gclsFrame() >= node->moveStamp) gwNodeResetTimestamps(node);
}

// ---- adding and removing ------------------------------------------------------------

int gwListPushFront(int list, gwNode* node) {
  if (!validList(list)) return 1;
  if (!node) return GCLS_NULL_NODE();
  // gwListPushBack skips this, so ancestors queued by enqueued keep their stamps.
  if (list == kGwListUpdate) gclsRenewMoveStamp(node);
  gwListEntry* e = takeEntry();
  e->node = node;
  gwNodeList& l = gLists[list];
  e->next = l.head;
  if (l.head)
    l.head->prev = e;
  else
    l.tail = e;
  l.head = e;
  // Called after linking, because it may push parents onto this same list.
  if (list == kGwListUpdate) enqueued(node, e);
  return 0;
}

int gwListPushBack(int list, gwNode* node) {
  if (!validList(list)) return 1;
  if (!node) return GCLS_NULL_NODE();
  gwListEntry* e = takeEntry();
  e->node = node;
  gwNodeList& l = gLists[list];
  e->prev = l.tail;
  if (l.tail)
    l.tail->next = e;
  else
    l.head = e;
  l.tail = e;
  if (list == kGwListUpdate) enqueued(node, e);
  return 0;
}

int gwListRemove(int list, gwNode* node) {
  if (!validList(list)) return 1;
  // An empty list gives 1, but a node not found in a list with entries gives 0.
  if (!gLists[list].head) return 1;
  if (list == kGwListUpdate && node && node->updateEntry) {
    // A node with a pending change stays queued and 0 is still returned; gwNodeDelete therefore
    // clears kGwNodeChanged before it takes the node off.
    if (node->flags & kGwNodeChanged) return 0;
    gwListEntry* e = node->updateEntry;
    node->updateEntry = nullptr;
    node->flags &= ~kGwNodeQueued;
    markRemoved(list, e);
    return 0;
  }
  for (gwListEntry* e = gLists[list].head; e; e = e->next) {
    if (e->node == node && !e->removed) {
      markRemoved(list, e);
      return 0;
    }
  }
  return 0;
}

int gwListRemoveFromAll(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // The lists are chosen by class type, action and priority, so these must still be what they were
  // when the node was listed.
  const int classList = gclsClassList(node->classType);
  if (classList >= 0) {
    gwListRemove(classList, node);
  } else if (node->classType != kGwClassObject3D && node->classType != kGwClassLOD &&
             node->classType != kGwClassSwitch) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: Line %d: Unknown class type while deleting node from lists.\n",
                __FILE__, __LINE__);
  }
  if (node->flags & kGwNodeQueued) gwListRemove(kGwListUpdate, node);
  if (node->action && node->actionPriority >= 0 && node->actionPriority < kGwActionPriorities)
    gwListRemove(node->actionPriority, node);
  gwListRemove(kGwListAll, node);
  return 0;
}

// ---- flushing ------------------------------------------------------------------------

int gwListFlushDeletes() {
  // The 1 tells gwNodeDelete that a walk is open and the node must be deferred.
  if (!gCompactionAllowed) return 1;
  for (int list : kFlushOrder)
    if (gLists[list].dirty) compact(list);
  while (gDeferred) {
    gwListEntry* e = gDeferred;
    gDeferred = e->next;
    gwNode* node = e->node;
    spareEntry(e);
    if (node && gwNodeDestroy(node) != 0) {
      // Linked again since it was deleted: it goes back on its lists
      // instead of being lost in its slot.
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR destroying deferred node %s; it is still linked.",
                  node->name);
      gclsRelist(node);
    }
  }
  return 0;
}

int gwListFlushUpdates() {
  // Takes one pending entry at a time and restarts from the head, so entries pushed to the front
  // meanwhile are met too. gwNodeUpdateUpward has to leave the entry done, or the same one would
  // be picked for ever. Finished entries stay linked until a compaction.
  gwListEntry* e = gLists[kGwListUpdate].head;
  while (e) {
    gwNode* node = e->node;
    if (node && node->updateEntry != e) {
      // An entry left naming a slot that was destroyed and handed out again.
      markRemoved(kGwListUpdate, e);
      node = nullptr;
    }
    if (node) node->flags |= kGwNodeQueued;
    if (!e->removed && node) {
      node->flags |= kGwNodeChanged;
      gwNodeUpdateUpward(node);
    }
    e = gLists[kGwListUpdate].head;
    while (e && (e->removed || !e->node)) e = e->next;
  }
  return 0;
}

// ---- walks ----------------------------------------------------------------------------

int gwListRunCallbacks(gwListEntry* first) {
  const int list = listOfEntry(first);
  const bool previous = gclsBeginWalk();
  // next is read after the callback: a node the callback adds at the back of this list is reached
  // in the same walk, one added at the front is not.
  for (gwListEntry* e = first; e; e = e->next) {
    if (e->removed) continue;
    gwNode* node = e->node;
    if (!node || !node->action) {
      if (list >= 0) markRemoved(list, e);
      continue;
    }
    if (node->flags & kGwNodeActive) node->action(node);
  }
  gclsEndWalk(previous);
  return 0;
}

int gwSceneAdvanceSequences() {
  // Sequences are handed on whether active or not; the animates below need the active flag.
  const bool previous = gclsBeginWalk();
  for (gwListEntry* e = gLists[kGwListSequences].head; e; e = e->next)
    if (!e->removed && e->node) gwSequenceAdvance(e->node);
  gclsEndWalk(previous);
  return 0;
}

int gwSceneAdvanceAnimates() {
  const bool previous = gclsBeginWalk();
  for (gwListEntry* e = gLists[kGwListAnimates].head; e; e = e->next)
    if (!e->removed && e->node && (e->node->flags & kGwNodeActive)) gwAnimateAdvance(e->node);
  gclsEndWalk(previous);
  return 0;
}

int gwSetDeferredDelete(int on) {
  const int previous = gDeferredDelete;
  gDeferredDelete = on;
  return previous;
}

int gwGetDeferredDelete() { return gDeferredDelete; }

// ---- reading the lists -----------------------------------------------------------------

int gwListCount(int list) {
  if (!validList(list)) return 0;
  int n = 0;
  // Marked entries that still await compaction are counted too.
  for (const gwListEntry* e = gLists[list].head; e; e = e->next) ++n;
  return n;
}

int gwListPrint(int list) {
  if (!validList(list)) return 1;
  int i = 0;
  for (const gwListEntry* e = gLists[list].head; e; e = e->next, ++i)
    if (e->node) std::printf("Node %d desc: %s\n", i, e->node->name);
  return 0;
}

gwListEntry* gwListFirst(int list) { return validList(list) ? gLists[list].head : nullptr; }

gwNode* gwListFindByName(int list, const char* name) {
  if (!name || !validList(list)) return nullptr;
  for (const gwListEntry* e = gLists[list].head; e; e = e->next)
    if (e->node && std::strcmp(e->node->name, name) == 0) return e->node;
  return nullptr;
}

gwNode* gwListMatchPrefix(const char* text, int list) { return iterate(text, list, Match::Prefix); }
gwNode* gwListMatchName(const char* text, int list) { return iterate(text, list, Match::Name); }
gwNode* gwListMatchPattern(const char* text, int list) { return iterate(text, list, Match::Pattern); }

// ---- deleting ---------------------------------------------------------------------------

int _gwListDeleteANode(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // The model goes first because gwNodeDelete refuses a node that still has one.
  int r = dropModel(node);
  if (r) return r;
  switch (node->classType) {
    case kGwClassCamera:
    case kGwClassWindow:
    case kGwClassDisplay:
    case kGwClassSequence:
    case kGwClassSwitch:
      if ((r = removeAllChildren(node))) return r;
      // These classes are not pulled out of their parents: with one left the answer is 1, and a
      // later pass of gwListDeleteAll can try again.
      return node->parentCount > 0 ? 1 : gwNodeFree(node);
    case kGwClassObject3D:
    case kGwClassLOD:
      if ((r = removeAllChildren(node))) return r;
      if ((r = removeFromAllParents(node))) return r;
      return gwNodeFree(node);
    case kGwClassAnimate:
      if ((r = removeAllChildren(node))) return r;
      return node->parentCount > 0 ? 1 : gwAnimateFree(node);
    case kGwClassLight:
      if ((r = removeAllChildren(node))) return r;
      if ((r = removeFromAllParents(node))) return r;
      if (node->parentCount > 0 || (node->classData && gclsLight(node)->worldCount > 0)) return 1;
      return gwLightFree(node);
    case kGwClassSound:
      if ((r = removeAllChildren(node))) return r;
      if ((r = removeFromAllParents(node))) return r;
      if (node->parentCount > 0 || (node->classData && gclsSound(node)->worldCount > 0)) return 1;
      return gwSoundFree(node);
    case kGwClassWorld: {
      gwWorldData* w = gclsWorld(node);
      if (w) {
        while (w->lightCount > 0)
          if ((r = gwWorldRemoveLight(node, w->lightNodes[0]))) return r;
        qfree(w->lightNodes);
        qfree(w->lightData);
        // Cleared because a failure further down returns with the world still alive, and a second
        // try would free the arrays again.
        w->lightNodes = nullptr;
        w->lightData = nullptr;
        while (w->soundCount > 0)
          if ((r = gwWorldRemoveSound(node, w->soundNodes[0]))) return r;
        qfree(w->soundNodes);
        qfree(w->soundData);
        w->soundNodes = nullptr;
        w->soundData = nullptr;
      }
      if ((r = removeAllChildren(node))) return r;
      for (int32_t row = 0; w && w->grid && row < w->rows; ++row)
        for (int32_t col = 0; col < w->columns; ++col)
          while (w->grid[row][col].entryCount > 0)
            if ((r = gwWorldRemoveChild(node, w->grid[row][col].entries[0].node))) return r;
      return node->parentCount > 0 ? 1 : gwWorldFree(node);
    }
    default:
      // gwListDeleteAll sets the switch to 0, so its repeated passes don't repeat this message.
      if (gDeferredDelete)
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR: Unrecognized node class type for node: %s\n", node->name);
      return 3;
  }
}

int gwListDeleteAll() {
  const int previous = gDeferredDelete;
  gDeferredDelete = 0;
  gwListFlushDeletes();
  // A node held back by a parent or world can go in a later pass, once that holder is gone; the
  // loop ends after a pass that deletes nothing.
  bool progress = true;
  while (progress) {
    progress = false;
    for (gwListEntry* e = gLists[kGwListAll].head; e; e = e->next) {
      if (!e->node) continue;
      if (_gwListDeleteANode(e->node) == 0) {
        // With deferral off the destroy leaves the lists alone, so the entry is marked here;
        // otherwise the next pass would read the wiped slot.
        markRemoved(kGwListAll, e);
        progress = true;
      }
    }
  }
  gwListFreeAll();
  gDeferredDelete = previous;
  return 0;
}

int gwListFreeAll() {
  // Nodes that outlive the release must not keep pointing at their entries.
  for (gwListEntry* e = gLists[kGwListUpdate].head; e; e = e->next) {
    gwNode* n = e->node;
    // Compared because the slot may since have been reused by a node with another entry.
    if (n && n->updateEntry == e) {
      n->updateEntry = nullptr;
      n->flags &= ~kGwNodeQueued;
    }
  }
  for (int l = 0; l < kGwListCount; ++l) {
    releaseChain(gLists[l].head);
    gLists[l] = gwNodeList{};
    gMarked[l] = 0;
  }
  releaseChain(gSpare);
  releaseChain(gDeferred);
  gSpare = gDeferred = nullptr;
  gSearchCursor = nullptr;
  gCompactionAllowed = true;
  return 0;
}

int gwNodeDeleteTree(gwNode* node) {
  if (!node || node->parentCount > 0) return 1;
  bool failed = false;
  // The nodes a world holds in its cells are its children as much as those
  // in its children array.
  if (gclsIsWorld(node) && node->classData) {
    gwWorldData* w = gclsWorld(node);
    for (int32_t row = 0; !failed && w->grid && row < w->rows; ++row) {
      for (int32_t col = 0; !failed && col < w->columns; ++col) {
        gwPartitionCell& cell = w->grid[row][col];
        while (!failed && cell.entryCount > 0) {
          gwNode* child = cell.entries[0].node;
          // A child that still has another parent is detached but not deleted.
          if (gwWorldRemoveChild(node, child) != 0 || (child->parentCount == 0 && gwNodeDeleteTree(child) != 0))
            failed = true;
        }
      }
    }
  }
  while (!failed && node->childCount > 0) {
    gwNode* child = node->children[0];
    // After a failure the node's own release is still tried; for a class that goes straight to
    // gwNodeFree, the children left make it return 1.
    if (gwNodeRemoveChild(node, child) != 0) break;
    if (child->parentCount == 0 && gwNodeDeleteTree(child) != 0) break;
  }
  if (node->model) {
    const int r = dropModel(node);
    if (r) return r;
  }
  return gwNodeFreeClass(node);
}

int gwNodeSetModelParam(gwNode* node, int recursive, int32_t first, int32_t count, const QVec3* colors,
                        int32_t colorCount) {
  if (!node) return 1;
  // count polygons from first; none or fewer means up to the last polygon.
  const int32_t last = count > 0 ? first + count - 1 : -1;
  if (node->model) gModSetPolygonColors(node->model, first, last, colors, colorCount);
  if (recursive)
    for (int i = 0; i < node->childCount; ++i)
      gwNodeSetModelParam(node->children[i], recursive, first, count, colors, colorCount);
  return 0;
}

// Follows the children array alone; nodes held in a world's cells are not reached.
int gwNodeMakeUniqueMaterials(gwNode* node, int recursive, int mode) {
  if (!node) return 1;
  if (node->model) gModRelinkMaterials(node->model, mode);
  if (recursive)
    for (int i = 0; i < node->childCount; ++i) gwNodeMakeUniqueMaterials(node->children[i], recursive, mode);
  return 0;
}

// ---- module life cycle ---------------------------------------------------------------------

int gClsInit() {
  gwLightSetChangeLock(0);
  gclsResetChangeStamp();
  return 0;
}

int gClsShutdown() { return gClsSceneFree(); }

int gClsSceneInit() {
  gwSetPreRenderHook(nullptr);
  gwSetPostRenderHook(nullptr);
  // The switch is read at this moment, so a later gClsSetWorldSaving counts from the next scene
  // start.
  if (gWorldSaving) qSaveRegister("GWWorld", gclsWorldSave, gclsWorldLoad, 1000, 0);
  gSceneReady = 1;
  return 0;
}

int gClsSceneFree() {
  // The lists go before the pool, because gwListFreeAll still reads nodes through the update
  // queue's entries.
  gwListDeleteAll();
  if (gwNodeGetPoolCapacity() > 0) gclsPoolRelease();
  gwSetPreRenderHook(nullptr);
  gwSetPostRenderHook(nullptr);
  gClsArchiveFreeStack();
  gSceneReady = 0;
  return 0;
}

int gClsIsSceneReady() { return gSceneReady; }

int gClsSetWorldSaving(int on) {
  gWorldSaving = on;
  return 0;
}
