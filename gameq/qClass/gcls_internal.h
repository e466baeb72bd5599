// What the scene graph's files share among themselves: the checks every
// operation starts with, the class-data accessors and small box helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "gcls.h"
#include "qerr.h"

// Reports a null node and yields 5 (used as: if (!node) return gclsNullNode(__LINE__);).
int gclsNullNodeAt(const char* source, int line);
int gclsNullDataAt(const char* source, int line);
int gclsBadClassAt(const char* source, int line, uint32_t wanted, uint32_t found);
#define GCLS_NULL_NODE() gclsNullNodeAt(__FILE__, __LINE__)
#define GCLS_NULL_DATA() gclsNullDataAt(__FILE__, __LINE__)
#define GCLS_BAD_CLASS(wanted, found) gclsBadClassAt(__FILE__, __LINE__, (wanted), (found))

// The usual start of a class operation: the node, its data and its class;
// the status of the first check that fails, 0 when all pass.
template <typename T>
T* gclsClassData(gwNode* node, uint32_t classType, int* status) {
  if (!node) {
    *status = GCLS_NULL_NODE();
    return nullptr;
  }
  if (!node->classData) {
    *status = GCLS_NULL_DATA();
    return nullptr;
  }
  if (node->classType != classType) {
    *status = GCLS_BAD_CLASS(classType, node->classType);
    return nullptr;
  }
  *status = 0;
  return static_cast<T*>(node->classData);
}

#define DATA_OR_RETURN(Type, var, node, cls)           \
  int status_ = 0;                                     \
  Type* var = gclsClassData<Type>(node, cls, &status_); \
  if (!var) return status_

// Class data of a node known to be of that class.
inline gwWorldData* gclsWorld(gwNode* n) { return static_cast<gwWorldData*>(n->classData); }
inline gwObject3DData* gclsObject(gwNode* n) { return static_cast<gwObject3DData*>(n->classData); }
inline gwLightData* gclsLight(gwNode* n) { return static_cast<gwLightData*>(n->classData); }
inline gwSoundData* gclsSound(gwNode* n) { return static_cast<gwSoundData*>(n->classData); }
inline gwSequenceData* gclsSequence(gwNode* n) { return static_cast<gwSequenceData*>(n->classData); }
inline gwLODData* gclsLOD(gwNode* n) { return static_cast<gwLODData*>(n->classData); }
inline gwAnimateData* gclsAnimate(gwNode* n) { return static_cast<gwAnimateData*>(n->classData); }
inline gwCameraData* gclsCamera(gwNode* n) { return static_cast<gwCameraData*>(n->classData); }
inline gwWindowData* gclsWindow(gwNode* n) { return static_cast<gwWindowData*>(n->classData); }
inline gwDisplayData* gclsDisplay(gwNode* n) { return static_cast<gwDisplayData*>(n->classData); }

inline bool gclsIsWorld(const gwNode* n) { return n->classType == kGwClassWorld; }

// The presented-frame count, the engine's frame number.
uint32_t gclsFrame();

// Class data allocated zeroed; the program ends through the abort box when
// memory is gone, as for the pool itself.
void* gclsAllocData(size_t bytes);

// Marks an update-queue entry done (1) or pending (0).
void gclsEntrySetDone(gwListEntry* entry, int done);
// Releases every pool block (scene free).
void gclsPoolRelease();

// The list module's part of deletion and walks.
bool gclsCompactionAllowed();
// Holds compaction off for a walk; gclsEndWalk restores the previous state
// and flushes.
bool gclsBeginWalk();
void gclsEndWalk(bool previous);
// Queues a node to be destroyed by the flush that ends the current walk.
void gclsDeferDestroy(gwNode* node);
// Puts a node back on the lists gwListRemoveFromAll took it off.
void gclsRelist(gwNode* node);
// The list a class keeps its nodes on, or -1.
int gclsClassList(uint32_t classType);

// The lighting change stamp back to its start value (module init).
void gclsResetChangeStamp();

// Renews the move stamps of a node's subtree when they are due.
void gclsRenewMoveStamp(gwNode* node);
// Queues at the back (bounds and cell changes ask their parents and worlds
// to update after the node itself).
void gclsQueueUpdateBack(gwNode* node, uint32_t changedBit);

// Adds a parent to a node's parents array (one element more) and clears the
// single-parent mark over its subtree when it now has several.
void gclsAppendParent(gwNode* child, gwNode* parent);
// Removes one parent from the array, the last element taking its place.
// false when the parent is not there.
bool gclsDropParent(gwNode* child, gwNode* parent);

// Box helpers: six floats, minimum x, y, z then maximum x, y, z.
void gclsBoxUnion(const float* a, const float* b, float* out);
// r = a then b (points are row vectors: p a b).
void gclsMatrixConcat(const QMatrix& a, const QMatrix& b, QMatrix* r);
const QMatrix& gclsIdentity();
// After a push of storage: true when the level is the caller's own; a push the
// full stack refused is popped again at once and the answer is false.
bool gclsMatrixTaken(QMatrix* storage);

// The node's box in its parent's space (its box through its local matrix, or
// the point at its local translation, or the origin).
void gclsBoxInParent(gwNode* node, float* out);

// Releases what a world's class data owns (grid, dirty, light and sound
// arrays), not the record itself.
void gclsWorldReleaseData(gwWorldData* w);

// World refiling when a node's bounds changed.
void gclsWorldRefile(gwNode* node);
// Detaches and re-files every node a world holds when its grid is rebuilt.
void gclsWorldTakeNodes(gwNode* world, gwNode*** nodes, int32_t* count);

// The node-to-ancestor matrix through a fresh identity level; the status of
// the build. The matrix is written in every case (the identity on failure).
int gclsWorldMatrixOf(gwNode* node, QMatrix* out);

// A clutter instance's node takes its placement (matrix, sphere) for a query or the drawing.
void gclsPlaceInstance(gwNode* n, const QMatrix& placement);

// The scene archive reader's part of the pool. Appends count blocks whose
// slots are neither free nor in use (the first new index, or -1 when the
// pool cannot grow); a slot read from an archive (in use, counted live);
// whether a slot is in use; drops every block from capacity on (a multiple
// of the block size), releasing what their nodes own.
int gclsPoolAppendBlocks(int count);
void gclsPoolMarkRead(int index);
bool gclsPoolInUse(int index);
void gclsPoolTruncate(int capacity);

// Gives back the nodes made for a tree copy or library tree that could not
// be finished, in the order they were made: their links, models and slots.
void gclsReleaseNodes(const std::vector<gwNode*>& nodes);
