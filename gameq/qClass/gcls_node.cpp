// Scene nodes: the record, the pool of never-moving slots, creation and
// destruction, names, model binding, action callbacks, the active switch
// and the plain flag setters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcls_internal.h"
#include "gmod.h"
#include "plat_core.h"
#include "qvid.h"

namespace {

// A slot is a node followed by its pool word.
struct PoolSlot {
  // Must stay the first member: slotOfNode takes a node's address for that of its slot.
  gwNode node;
  uint32_t word;  // bits 0-23 next free index, 0x1000000 from archive, 0x2000000 in use
};

// The table of blocks may move when it grows, but a block stays where it was allocated, so node
// pointers remain good while the pool grows.
PoolSlot** gBlocks = nullptr;
int gBlockCount = 0;
int gCapacity = 0;
int gLiveCount = 0;
int gFreeHead = -1;

const char* const kPoolFailure = "GameQ node resource failure: restarting your game usually solves this.";

// Does no range check; callers keep the index from 0 to gCapacity - 1. With blocks of 100 slots,
// say, index 250 would be slot 50 of block 2.
PoolSlot* slotOfIndex(int index) { return &gBlocks[index / kGwPoolBlockSlots][index % kGwPoolBlockSlots]; }

PoolSlot* slotOfNode(const gwNode* node, int* index) {
  // Compares addresses as integers, since the language does not define an order for pointers into
  // different blocks. A pointer outside the pool, or not at the start of a slot, gives null.
  const auto p = reinterpret_cast<uintptr_t>(node);
  for (int b = 0; b < gBlockCount; ++b) {
    const auto base = reinterpret_cast<uintptr_t>(gBlocks[b]);
    if (p < base || p >= base + sizeof(PoolSlot) * kGwPoolBlockSlots) continue;
    if ((p - base) % sizeof(PoolSlot) != 0) return nullptr;
    const int position = static_cast<int>((p - base) / sizeof(PoolSlot));
    if (index) *index = b * kGwPoolBlockSlots + position;
    return &gBlocks[b][position];
  }
  return nullptr;
}

void setNext(PoolSlot* slot, int next) {
  // Changes the low 24 bits and keeps the flags. An end mark of -1 is cut to 0xFFFFFF, which
  // nextOf turns back into -1, so that value cannot serve as an index.
  slot->word = (slot->word & ~kGwPoolNextMask) | (static_cast<uint32_t>(next) & kGwPoolNextMask);
}

int nextOf(const PoolSlot* slot) {
  const uint32_t next = slot->word & kGwPoolNextMask;
  return next == kGwPoolNextMask ? -1 : static_cast<int>(next);
}

// Everything that still ties a node to others: destroying it would leave
// them pointing at a freed slot.
bool stillLinked(gwNode* node) {
  if (node->parentCount > 0 || node->childCount > 0 || node->model) return true;
  if (!node->classData) return false;
  switch (node->classType) {
    case kGwClassLight:
      return gclsLight(node)->worldCount > 0;
    case kGwClassSound:
      return gclsSound(node)->worldCount > 0;
    case kGwClassWorld: {
      gwWorldData* w = gclsWorld(node);
      if (w->lightCount > 0 || w->soundCount > 0) return true;
      // Cells hold children that are not in the children array, so they are looked at separately.
      for (int32_t r = 0; w->grid && r < w->rows; ++r)
        for (int32_t c = 0; c < w->columns; ++c)
          if (w->grid[r][c].entryCount > 0) return true;
      return false;
    }
    default:
      return false;
  }
}

void releaseClassData(gwNode* node) {
  // What the record owns goes before the record, and the class type is reset last, because it
  // decides which arrays there are. The arrays belong to qfree, the record to std::free. A second
  // call finds null data and frees nothing.
  if (node->classData && node->classType == kGwClassSequence) qfree(gclsSequence(node)->steps);
  if (node->classData && node->classType == kGwClassWorld) gclsWorldReleaseData(gclsWorld(node));
  if (node->classData && node->classType == kGwClassLight) qfree(gclsLight(node)->worlds);
  if (node->classData && node->classType == kGwClassSound) qfree(gclsSound(node)->worlds);
  std::free(node->classData);
  node->classData = nullptr;
  node->classType = kGwClassNone;
}

void returnSlot(PoolSlot* slot, int index) {
  // The wipe clears the in-use and archive bits and also updateEntry, which is how
  // gwListFlushUpdates recognises a queue entry left from the old node. The slot is the next one
  // handed out; gLiveCount is left to the caller.
  std::memset(slot, 0, sizeof *slot);
  setNext(slot, gFreeHead);
  gFreeHead = index;
}

}  // namespace

// ---- shared checks ------------------------------------------------------------

int gclsNullNodeAt(const char* source, int line) {
  qTrace(kQErrLevel, source, line, "Null node pointer.");
  return kGwNull;
}

int gclsNullDataAt(const char* source, int line) {
  qTrace(kQErrLevel, source, line, "Null class data pointer");
  return kGwNull;
}

int gclsBadClassAt(const char* source, int line, uint32_t wanted, uint32_t found) {
  qErrReportf(kQErrLevel, source, line, "Bad Class Found.\n Wanted (%d)\n Found (%d)", static_cast<int>(wanted),
              static_cast<int>(found));
  return kGwWrongClass;
}

uint32_t gclsFrame() { return static_cast<uint32_t>(qVidFrameCount); }

void* gclsAllocData(size_t bytes) {
  // Zeroed memory from std::calloc, to be released with std::free. A failure ends the program, so
  // the result needs no test.
  void* data = std::calloc(1, bytes);
  if (!data) gwFatalAbort(kPoolFailure);
  return data;
}

const char* gwClassName(uint32_t classType) {
  // Indexed by the class number, so the names must keep the order of the class constants. The 12
  // names cover 0 to 11; 12 and above give "unknown".
  static const char* const kNames[] = {"gw_none",   "gw_camera",  "gw_world", "gw_window",
                                       "gw_display", "gw_object3d", "gw_lod",   "gw_seq",
                                       "gw_animate", "gw_light",   "gw_sound", "gw_switch"};
  return classType < sizeof kNames / sizeof kNames[0] ? kNames[classType] : "unknown";
}

// ---- the pool -----------------------------------------------------------------

int gwNodePoolGrow() {
  auto** table = static_cast<PoolSlot**>(qrealloc(gBlocks, static_cast<int32_t>(sizeof(PoolSlot*) * (gBlockCount + 1))));
  if (!table) return 1;
  // Stored before the block is allocated: qrealloc may have released the old table. If the block
  // then fails, the count is unchanged and the extra place stays unused.
  gBlocks = table;
  auto* block = static_cast<PoolSlot*>(std::calloc(kGwPoolBlockSlots, sizeof(PoolSlot)));
  if (!block) return 1;
  const int first = gBlockCount * kGwPoolBlockSlots;
  // Links each slot to the one after it: with 4 slots per block and first at 4, the chain runs 4,
  // 5, 6, 7 and then on to the old head.
  for (int i = 0; i < kGwPoolBlockSlots; ++i)
    setNext(&block[i], i + 1 < kGwPoolBlockSlots ? first + i + 1 : -1);
  // The new chain ends where the old one went on, so no free slot is lost.
  setNext(&block[kGwPoolBlockSlots - 1], gFreeHead);
  gBlocks[gBlockCount++] = block;
  gCapacity += kGwPoolBlockSlots;
  gFreeHead = first;
  return 0;
}

// Releases every block; nodes in them are gone for good. Nodes the mass
// deletion could not detach still own memory of their own.
void gclsPoolRelease() {
  for (int b = 0; b < gBlockCount; ++b) {
    for (int i = 0; i < kGwPoolBlockSlots; ++i) {
      PoolSlot& slot = gBlocks[b][i];
      if (!(slot.word & kGwPoolInUse)) continue;
      qfree(slot.node.children);
      qfree(slot.node.parents);
      std::free(slot.node.userData);
      releaseClassData(&slot.node);
    }
    std::free(gBlocks[b]);
  }
  qfree(gBlocks);
  gBlocks = nullptr;
  gBlockCount = 0;
  gCapacity = 0;
  gLiveCount = 0;
  gFreeHead = -1;
}

// ---- the scene archive reader's part of the pool ------------------------------

int gclsPoolAppendBlocks(int count) {
  // Returns the index of the first new slot, or -1 with the pool back at its old size.
  const int base = gCapacity;
  // gwNodePoolGrow puts its slots in front of the old chain; putting the old head back takes them
  // out again.
  const int savedHead = gFreeHead;
  for (int b = 0; b < count; ++b) {
    if (gwNodePoolGrow() != 0) {
      gFreeHead = savedHead;
      gclsPoolTruncate(base);
      return -1;
    }
  }
  // The new slots are the reader's: none of them is free until it says so.
  gFreeHead = savedHead;
  // With the word at 0 a slot is neither in use nor on the free chain, until gclsPoolMarkRead or
  // gwNodeReturnPoolIndex takes it on.
  for (int i = base; i < gCapacity; ++i) slotOfIndex(i)->word = 0;
  return base;
}

gwNode* gwNodeFromLivePoolIndex(int index) {
  // Unlike gwNodeFromPoolIndex, gives null for a slot that is free.
  return gclsPoolInUse(index) ? &slotOfIndex(index)->node : nullptr;
}

bool gclsPoolInUse(int index) {
  return index >= 0 && index < gCapacity && (slotOfIndex(index)->word & kGwPoolInUse) != 0;
}

void gclsPoolMarkRead(int index) {
  // Overwrites the link bits too, so the slot must not be on the free chain, which would be cut
  // here.
  slotOfIndex(index)->word = kGwPoolFromArchive | kGwPoolInUse;
  ++gLiveCount;
}

void gclsPoolTruncate(int capacity) {
  // Shrinks by whole blocks: a capacity that is no multiple of the block size, or not below the
  // present one, changes nothing.
  if (capacity < 0 || capacity % kGwPoolBlockSlots != 0 || capacity >= gCapacity) return;
  // Frees what live nodes in the dropped blocks own but undoes no links or list entries, so
  // nothing may still refer to these nodes.
  for (int i = capacity; i < gCapacity; ++i) {
    PoolSlot& slot = *slotOfIndex(i);
    if (!(slot.word & kGwPoolInUse)) continue;
    qfree(slot.node.children);
    qfree(slot.node.parents);
    std::free(slot.node.userData);
    releaseClassData(&slot.node);
    --gLiveCount;
  }
  // The free chain loses the slots of the dropped blocks; it is walked
  // before they go.
  std::vector<int> kept;
  for (int i = gFreeHead, steps = 0; i != -1 && steps < gCapacity; i = nextOf(slotOfIndex(i)), ++steps)
    if (i < capacity) kept.push_back(i);
  const int keep = capacity / kGwPoolBlockSlots;
  for (int b = keep; b < gBlockCount; ++b) std::free(gBlocks[b]);
  gBlockCount = keep;
  gCapacity = capacity;
  gFreeHead = -1;
  // Pushed in reverse to keep the old order: from 2, 9, 5 it pushes 5, 9, 2, and 2 is the head
  // again.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    setNext(slotOfIndex(*it), gFreeHead);
    gFreeHead = *it;
  }
}

gwNode* gwNodeNew() {
  // Growing is judged by the free head: if it is still -1 there is no slot, and the program ends.
  if (gFreeHead == -1) gwNodePoolGrow();
  if (gFreeHead == -1) gwFatalAbort(kPoolFailure);
  const int index = gFreeHead;
  PoolSlot* slot = slotOfIndex(index);
  gFreeHead = nextOf(slot);
  std::memset(&slot->node, 0, sizeof slot->node);
  slot->word |= kGwPoolInUse;
  ++gLiveCount;
  gwNode* node = &slot->node;
  gwListPushFront(kGwListAll, node);
  node->flags = kGwNodeNewFlags;
  node->actionPriority = 1;
  node->cellRange[0] = node->cellRange[1] = -1;
  node->cellRange[2] = node->cellRange[3] = 0;
  node->zoneId = 255;
  // Takes 18 bytes with its terminator, so kGwNameChars must not fall below 18.
  std::strcpy(node->name, "Default_node_name");
  // Points into the node's own slot, which holds because slots don't move; a byte copy in another
  // slot would still point here.
  node->box = node->ownBox;
  return node;
}

int gwNodeGetPoolCapacity() { return gCapacity; }
int gwNodeGetLiveCount() { return gLiveCount; }
int gwNodeGetPoolFreeHead() { return gFreeHead; }

int gwNodeGetPoolIndex(const gwNode* node) {
  int index = -1;
  if (!node || !slotOfNode(node, &index)) return -1;
  return index;
}

int gwNodeGetArchiveIndex(const gwNode* node) {
  int index = -1;
  if (!node) return -1;
  // The -1 also stands for a pool node without the archive mark.
  const PoolSlot* slot = slotOfNode(node, &index);
  return slot && (slot->word & kGwPoolFromArchive) ? index : -1;
}

gwNode* gwNodeFromPoolIndex(int index) {
  // Indices come from files, so the upper end is checked as well.
  if (index < 0 || index >= gCapacity) {
    if (index >= gCapacity)
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Node pool index %d outside the pool of %d slots.", index,
                  gCapacity);
    return nullptr;
  }
  return &slotOfIndex(index)->node;
}

int gwNodeReturnPoolIndex(int index) {
  if (index < 0 || index >= gCapacity) return 1;
  // Frees nothing the node owns and leaves gLiveCount alone. The slot must be off the free chain:
  // returning slot 5 twice running would link it to itself.
  returnSlot(slotOfIndex(index), index);
  return 0;
}

int gwNodeSetFromArchive(gwNode* node, int on) {
  if (!node) return GCLS_NULL_NODE();
  PoolSlot* slot = slotOfNode(node, nullptr);
  if (!slot) return 1;
  if (on)
    slot->word |= kGwPoolFromArchive;
  else
    slot->word &= ~kGwPoolFromArchive;
  return 0;
}

// ---- deletion -------------------------------------------------------------------

int gwNodeDestroy(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // The refusal comes before any change, so gwListFlushDeletes can put the node back on its lists.
  if (stillLinked(node)) return 1;
  qfree(node->children);
  qfree(node->parents);
  node->children = node->parents = nullptr;
  releaseClassData(node);
  int index = -1;
  PoolSlot* slot = slotOfNode(node, &index);
  if (!slot) return 1;
  returnSlot(slot, index);
  --gLiveCount;
  return 0;
}

int gwNodeDelete(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // Refused before anything changes: a node taken off its lists and then
  // kept by a refused destroy would be lost in its slot.
  if (stillLinked(node)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__,
                "ERROR deleting node %s: it still has parents, children, a model or world links.", node->name);
    return 1;
  }
  // Cleared first, because gwListRemove keeps a node with a pending change on the queue.
  node->flags &= ~kGwNodeChanged;
  if (node->updateEntry) gclsEntrySetDone(node->updateEntry, 1);
  // With deferral on, the node leaves its lists and a flush is tried. During a walk the flush
  // returns 1, so the node waits until the outermost gclsEndWalk, and 0 is returned although it
  // still exists. With deferral off, its list entries are left to the caller.
  if (gwGetDeferredDelete()) {
    gwListRemoveFromAll(node);
    if (gwListFlushDeletes() != 0) {
      gclsDeferDestroy(node);
      return 0;
    }
  }
  return gwNodeDestroy(node);
}

int gwNodeFree(gwNode* node) { return gwNodeDelete(node); }

int gwNodeFreeClass(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  if (node->parentCount > 0) return 1;
  std::free(node->userData);
  // Nulled because the delete below can still refuse, and the node would live on with a dangling
  // pointer.
  node->userData = nullptr;
  switch (node->classType) {
    case kGwClassWorld:
      return gwWorldFree(node);
    case kGwClassAnimate:
      return gwAnimateFree(node);
    case kGwClassLight:
      return gwLightFree(node);
    case kGwClassSound:
      return gwSoundFree(node);
    case kGwClassCamera:
    case kGwClassWindow:
    case kGwClassDisplay:
    case kGwClassObject3D:
    case kGwClassLOD:
    case kGwClassSequence:
    case kGwClassSwitch:
      return gwNodeFree(node);
    default:
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR: Unrecognized node class type for node: %s\n", node->name);
      return 1;
  }
}

void gwFatalAbort(const char* text) {
  if (!text) text = "";
  // Presenting stops and the screen goes to GDI first, so the message box can be seen.
  qVidSuspendPresent(0);
  qVidFlipToGdi();
  platCursorShow(true);
  platBeep(PlatBeep::Warning);
  platMsgBox(platMainWindow(), text, "This program must Abort.", kPlatBoxOk | kPlatIconError);
  platCursorShow(false);
  qVidSuspendPresent(1);
  std::fprintf(stdout, "%sABORT.  Shutting down...\n", text);
  std::fprintf(stderr, "%sABORT.  Shutting down...\n", text);
  std::fflush(stdout);
  std::fflush(stderr);
  qVidClose();
  // The program could not go on: the exit code says it failed.
  platExit(kGwFatalExitCode);
}

// ---- names and search -------------------------------------------------------------

int gwNodeSetName(gwNode* node, const char* text) {
  if (!node) return GCLS_NULL_NODE();
  if (!text) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "Null name pointer.");
    return 1;
  }
  // strncpy adds no terminator when the text fills the space, so the next line does. A longer name
  // is cut, and a search for its full text will then not match.
  std::strncpy(node->name, text, kGwNameChars - 1);
  node->name[kGwNameChars - 1] = '\0';
  return 0;
}

// Tests the node itself, then goes depth first in child order, and the first match wins. Nodes
// held in a world's cells are not searched.
gwNode* gwNodeFindDescendant(gwNode* node, const char* name) {
  if (!node || !name) return nullptr;
  if (std::strcmp(node->name, name) == 0) return node;
  for (int i = 0; i < node->childCount; ++i)
    if (gwNode* found = gwNodeFindDescendant(node->children[i], name)) return found;
  return nullptr;
}

// ---- model ----------------------------------------------------------------------------

int gwNodeSetModel(gwNode* node, QModel3D* model) {
  if (!node) return GCLS_NULL_NODE();
  // The old model loses a use but is not freed here; dropModel does that.
  if (node->model) gModDropUse(node->model);
  node->model = model;
  if (model) {
    gModAddUse(model);
    gModComputeBounds(model, node->modelBox);
    node->flags |= kGwNodeHasModelBox;
  } else {
    node->flags &= ~kGwNodeHasModelBox;
  }
  gwNodeQueueUpdate(node, kGwNode2ModelChanged);
  return 0;
}

int gwNodeGetModel(gwNode* node, QModel3D** model) {
  if (!node) return GCLS_NULL_NODE();
  if (model) *model = node->model;
  return 0;
}

// ---- update queueing ---------------------------------------------------------------------

void gwNodeQueueUpdate(gwNode* node, uint32_t changedBit) {
  if (!node) return;
  node->flags2 |= changedBit;
  if (!(node->flags & kGwNodeQueued)) {
    // If the node had no change so far, the push enters it as done; the lines below set the flag
    // and make the entry pending. A node already queued gets no second entry, its present one is
    // revived.
    gwListPushFront(kGwListUpdate, node);
    node->flags |= kGwNodeQueued;
  }
  node->flags |= kGwNodeChanged;
  if (node->updateEntry) gclsEntrySetDone(node->updateEntry, 0);
}

// Works as gwNodeQueueUpdate does, but at the back, without a null test and without renewing the
// move stamp.
void gclsQueueUpdateBack(gwNode* node, uint32_t changedBit) {
  node->flags2 |= changedBit;
  if (!(node->flags & kGwNodeQueued)) {
    gwListPushBack(kGwListUpdate, node);
    node->flags |= kGwNodeQueued;
  }
  node->flags |= kGwNodeChanged;
  if (node->updateEntry) gclsEntrySetDone(node->updateEntry, 0);
}

// ---- action callbacks ----------------------------------------------------------------------

namespace {

// A valid priority is also the number of its list, so the action lists must be the first ones.
bool validPriority(int32_t p) { return p >= 0 && p < kGwActionPriorities; }

int setCallback(gwNode* node, gwActionCallback callback, bool atBack) {
  if (!node) return GCLS_NULL_NODE();
  if (!validPriority(node->actionPriority)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR setting action callback; priority = %d", node->actionPriority);
    return 1;
  }
  // The lists change when a callback appears or goes. Replacing one callback by another keeps the
  // node's place, whatever atBack says.
  if (!node->action && callback) {
    if (atBack)
      gwListPushBack(node->actionPriority, node);
    else
      gwListPushFront(node->actionPriority, node);
  } else if (node->action && !callback) {
    gwListRemove(node->actionPriority, node);
  }
  node->action = callback;
  return 0;
}

}  // namespace

int gwNodeSetActionCallback(gwNode* node, gwActionCallback callback) { return setCallback(node, callback, false); }

int gwNodeSetActionCallbackLast(gwNode* node, gwActionCallback callback) { return setCallback(node, callback, true); }

int gwNodeSetActionPriority(gwNode* node, int32_t priority) {
  if (!node) return GCLS_NULL_NODE();
  // A priority out of range, such as -1, leaves the node on no action list, so its callback rests;
  // a valid one later puts it back, at the front.
  if (node->action) {
    if (validPriority(node->actionPriority)) gwListRemove(node->actionPriority, node);
    if (validPriority(priority)) gwListPushFront(priority, node);
  }
  node->actionPriority = priority;
  return 0;
}

// ---- active switch -------------------------------------------------------------------------

namespace {

void setActiveBit(gwNode* node, int on) {
  // Values other than 0 and 1 leave the bit as it is.
  if (on == 1)
    node->flags |= kGwNodeActive;
  else if (on == 0)
    node->flags &= ~kGwNodeActive;
}

}  // namespace

int gwNodeSetActive(gwNode* node, int on) {
  if (!node) return GCLS_NULL_NODE();
  switch (node->classType) {
    case kGwClassCamera:
    case kGwClassWorld:
    case kGwClassObject3D:
    case kGwClassLOD:
      setActiveBit(node, on);
      return 0;
    case kGwClassLight: {
      const bool wasOn = (node->flags & kGwNodeActive) != 0;
      // Compared with the old state, so switching a baked light to what it already is marks no
      // change.
      if (node->classData && (gclsLight(node)->flags & kGwLightBaked) && wasOn != (on != 0)) gwLightMarkChanged();
      setActiveBit(node, on);
      return 0;
    }
    case kGwClassSound:
      gwSoundSetActive(node, on);
      return 0;
    // Windows, displays, sequences, animates and switches end up here too: they are reported and
    // left unchanged.
    default:
      qErrReportf(kQErrLevel, __FILE__, __LINE__,
                  "gwNodeSetActive(): Unrecognized node class type:  node = %s class_type = %d", node->name,
                  static_cast<int>(node->classType));
      return 3;
  }
}

// ---- plain flags -------------------------------------------------------------------------------

namespace {

int setFlag(gwNode* node, uint32_t bit, int on) {
  if (!node) return GCLS_NULL_NODE();
  // A non-zero value other than 1 also counts as on, unlike in setActiveBit. No update is queued.
  if (on)
    node->flags |= bit;
  else
    node->flags &= ~bit;
  return 0;
}

int getFlag(gwNode* node, uint32_t bit, int* on) {
  if (!node) return GCLS_NULL_NODE();
  if (on) *on = (node->flags & bit) ? 1 : 0;
  return 0;
}

int setFlag2(gwNode* node, uint32_t mask, uint32_t shift, int value) {
  if (!node) return GCLS_NULL_NODE();
  // mask is the field in its place, so bits of value outside it are dropped and the neighbours
  // kept; a value of 2 with shift 3 becomes 0x10.
  node->flags2 = (node->flags2 & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
  return 0;
}

int getFlag2(gwNode* node, uint32_t mask, uint32_t shift) {
  if (!node) return GCLS_NULL_NODE();
  return static_cast<int>((node->flags2 & mask) >> shift);
}

}  // namespace

int gwNodeSetAltitudeSurface(gwNode* node, int on) { return setFlag(node, kGwNodeAltitudeSurface, on); }
int gwNodeGetAltitudeSurface(gwNode* node, int* on) { return getFlag(node, kGwNodeAltitudeSurface, on); }
int gwNodeSetIntersectSurface(gwNode* node, int on) { return setFlag(node, kGwNodeIntersectSurface, on); }
int gwNodeGetIntersectSurface(gwNode* node, int* on) { return getFlag(node, kGwNodeIntersectSurface, on); }
int gwNodeSetIntersectBBOX(gwNode* node, int on) { return setFlag(node, kGwNodeIntersectBox, on); }
int gwNodeGetIntersectBBOX(gwNode* node, int* on) { return getFlag(node, kGwNodeIntersectBox, on); }
int gwNodeSetProximity(gwNode* node, int on) { return setFlag(node, kGwNodeProximity, on); }
int gwNodeSetLandmark(gwNode* node, int on) { return setFlag(node, kGwNodeLandmark, on); }
int gwNodeSetCanModify(gwNode* node, int on) { return setFlag(node, kGwNodeCanModify, on); }
// The bit behind this name is kGwNodeClipTo.
int gwNodeSetUserFlag(gwNode* node, int on) { return setFlag(node, kGwNodeClipTo, on); }
int gwNodeSetOverwrite(gwNode* node, int on) { return setFlag(node, kGwNodeOverwrite, on); }

int gwNodeClearMaskTest(gwNode* node, int on) {
  if (!node) return GCLS_NULL_NODE();
  // Acts on 0 alone; another value does not set the bit.
  if (on == 0) node->flags &= ~kGwNodeZoneCheck;
  return 0;
}

int gwNodeSetMask(gwNode* node, int mask) {
  if (!node) return GCLS_NULL_NODE();
  // Keeps the low byte: 256 is stored as 0 and -1 as 255.
  node->zoneId = static_cast<uint8_t>(mask & 0xFF);
  return 0;
}

int gwNodeGetMask(gwNode* node, int* mask) {
  if (!node) return GCLS_NULL_NODE();
  if (mask) *mask = node->zoneId;
  return 0;
}

int gwNodeSetUserBits(gwNode* node, int bits) { return setFlag2(node, kGwNode2UserBits, 3, bits & 3); }
// Tested here so that a null node reads as 0 instead of getFlag2's error code.
int gwNodeGetUserBits(gwNode* node) { return node ? getFlag2(node, kGwNode2UserBits, 3) : 0; }
// Just the lowest bit counts here, so 2 switches off.
int gwNodeSetPreRenderHook(gwNode* node, int on) { return setFlag2(node, kGwNode2PreRender, 5, on & 1); }
int gwNodeSetPostRenderHook(gwNode* node, int on) { return setFlag2(node, kGwNode2PostRender, 6, on & 1); }
int gwNodeSetOverrideAmbient(gwNode* node, int on) { return setFlag2(node, kGwNode2OverrideAmbient, 7, on & 1); }
int gwNodeGetOverrideAmbient(gwNode* node) { return getFlag2(node, kGwNode2OverrideAmbient, 7); }
int gwNodeSetOverrideDiffuse(gwNode* node, int on) { return setFlag2(node, kGwNode2OverrideDiffuse, 8, on & 1); }
int gwNodeGetOverrideDiffuse(gwNode* node) { return getFlag2(node, kGwNode2OverrideDiffuse, 8); }
// Kept in 8 bits: 300 is stored as 44.
int gwNodeSetOverrideAmbientValue(gwNode* node, int value) {
  return setFlag2(node, 0xFFu << kGwNode2AmbientValueShift, kGwNode2AmbientValueShift, value & 0xFF);
}
int gwNodeGetOverrideAmbientValue(gwNode* node) {
  return getFlag2(node, 0xFFu << kGwNode2AmbientValueShift, kGwNode2AmbientValueShift);
}
int gwNodeSetOverrideDiffuseValue(gwNode* node, int value) {
  return setFlag2(node, 0xFFu << kGwNode2DiffuseValueShift, kGwNode2DiffuseValueShift, value & 0xFF);
}
int gwNodeGetOverrideDiffuseValue(gwNode* node) {
  return getFlag2(node, 0xFFu << kGwNode2DiffuseValueShift, kGwNode2DiffuseValueShift);
}
