// Node hierarchy: linking, the single-parent mark, the three boxes, matrices
// up to the root on the matrix stack, the world-space accessors, the
// per-node update and the per-frame run.
#include <cstring>
#include <vector>

#include "gcls_internal.h"
#include "gmod.h"

namespace {

// Starts at 1 while gwNodeResetTimestamps sets a node's lightingStamp to 0, so a node that was
// reset differs from the current stamp.
int32_t gChangeStamp = 1;
// A plain value, not a counter: nested users must read it, set it and put the old value back, as
// renderObject3D does.
int32_t gChangeLock = 0;

const QVec3 kUnitScale{1, 1, 1};

// Makes room for one more element; the caller stores it and raises its own count. Failure ends in
// gwFatalAbort, so callers use the result unchecked.
gwNode** growArray(gwNode** array, int count) {
  auto** grown = static_cast<gwNode**>(qrealloc(array, static_cast<int32_t>(sizeof(gwNode*) * (count + 1))));
  if (!grown) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  return grown;
}

// Removes element i, the last one taking its place; returns the new array.
gwNode** dropAt(gwNode** array, int count, int i) {
  // The order is not kept: dropping element 1 of A, B, C, D leaves A, D, C. The caller must lower
  // its own count afterwards. The last element frees the block and yields null.
  array[i] = array[count - 1];
  if (count == 1) {
    qfree(array);
    return nullptr;
  }
  auto** shrunk = static_cast<gwNode**>(qrealloc(array, static_cast<int32_t>(sizeof(gwNode*) * (count - 1))));
  return shrunk ? shrunk : array;  // a failed shrink keeps the larger block
}

int indexOf(gwNode* const* array, int count, const gwNode* node) {
  for (int i = 0; i < count; ++i)
    if (array[i] == node) return i;
  return -1;
}

// Stops at a node with several parents and leaves everything below it unmarked, because the mark
// promises one unambiguous path up to the root.
void setSingleParent(gwNode* node) {
  if (node->parentCount > 1) return;
  node->flags |= kGwNodeSingleParent;
  for (int i = 0; i < node->childCount; ++i) setSingleParent(node->children[i]);
}

// Unlike setting, clearing goes through the whole subtree: once one ancestor is shared, nothing
// below it has a single placement.
void clearSingleParent(gwNode* node) {
  node->flags &= ~kGwNodeSingleParent;
  for (int i = 0; i < node->childCount; ++i) clearSingleParent(node->children[i]);
}

void resetStamps(gwNode* node, uint32_t stamp) {
  node->lightingStamp = 0;
  node->moveStamp = stamp;
  for (int i = node->childCount - 1; i >= 0; --i) resetStamps(node->children[i], stamp);
}

// When true, the cached matrix is the node's complete placement up to the root, so callers can use
// it without walking the parents.
bool hasValidCache(gwNode* node) {
  return node->classType == kGwClassObject3D && node->classData && (node->flags & kGwNodeSingleParent) &&
         !(gclsObject(node)->flags & kGwObjCacheStale);
}

// The local matrix used for boxes; wrongClass is set for the classes whose
// boxes cannot be transformed.
const QMatrix* boxMatrix(gwNode* node, bool* wrongClass) {
  *wrongClass = false;
  switch (node->classType) {
    case kGwClassCamera:
      // gwNodeUpdate fills this matrix from the angles and position unless the camera keeps an
      // explicit one, so a changed camera must be updated before its box is transformed.
      return &gclsCamera(node)->explicitMatrix;
    case kGwClassObject3D: {
      gwObject3DData* o = gclsObject(node);
      // Null means that no transform of its own applies, here and for the classes below, and
      // callers then use the box or the stack's top unchanged.
      return (o->flags & kGwObjIdentity) ? nullptr : &o->local;
    }
    case kGwClassAnimate: {
      gwAnimateData* a = gclsAnimate(node);
      return ((node->flags & kGwNodeActive) && (a->state & kGwAnimRunning)) ? &a->matrix : nullptr;
    }
    case kGwClassWorld:
    case kGwClassLOD:
    case kGwClassSequence:
    case kGwClassLight:
    case kGwClassSound:
      return nullptr;
    default:
      *wrongClass = true;
      return nullptr;
  }
}

// The local matrix followed by the stack's top; false when neither applies.
bool boxTransform(const QMatrix* local, QMatrix* out) {
  // An identity top is skipped to save the multiplication. The false answer means that *out is the
  // identity and the box would stay as it is.
  const QMatrix* top = qMtxGetTop();
  const bool topIdentity = !top || qMtxIsIdentity();
  if (local && topIdentity) {
    *out = *local;
  } else if (local) {
    gclsMatrixConcat(*local, *top, out);
  } else if (!topIdentity) {
    *out = *top;
  } else {
    *out = gclsIdentity();
    return false;
  }
  return true;
}

// Shared start of the four box transforms.
int boxTransformStart(gwNode* node, QMatrix* m) {
  if (!node) return GCLS_NULL_NODE();
  if (!node->classData) return GCLS_NULL_DATA();
  bool wrongClass = false;
  const QMatrix* local = boxMatrix(node, &wrongClass);
  // The matrix is filled in before the class and box checks, so the callers still produce a result
  // on a wrong class or a missing box. Only the null answers leave it unset.
  boxTransform(local, m);
  if (wrongClass) return kGwWrongClass;
  return (node->flags & kGwNodeHasBox) ? 0 : 1;
}

void rebuildFromEuler(QMatrix* storage, const QVec3& angles, const QVec3& translation, const QVec3& scale) {
  const QVec3 t = translation;  // the storage may hold it
  // Pushing the storage makes it the level the following calls write to, so after the pop it holds
  // the new matrix and the caller's own level is unchanged.
  qMtxPush(storage);
  qMtxLoadIdentity();
  qMtxFromEuler(&angles, &t, &scale);
  qMtxPop();
}

QVec3 translationOf(const QMatrix& m) { return QVec3{m.m[9], m.m[10], m.m[11]}; }

// Points are row vectors: the nine rotation and scale values form three rows, followed by the
// translation. The point (1,0,0) thus lands on the first row plus the translation.
QVec3 transformPoint(const QMatrix& m, const QVec3& p) {
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

bool isOrigin(const QVec3& p) { return p.x == 0 && p.y == 0 && p.z == 0; }

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

const QMatrix& gclsIdentity() {
  static const QMatrix kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  return kIdentity;
}

// Call this right after a push. If the storage did not become the top, the level is popped here,
// so the caller must leave out its own qMtxPop when the answer is false.
bool gclsMatrixTaken(QMatrix* storage) {
  if (qMtxGetTop() == storage) return true;
  qMtxPop();
  return false;
}

// Applies a first and then b, so a child's local matrix goes left of its parent's.
void gclsMatrixConcat(const QMatrix& a, const QMatrix& b, QMatrix* r) {
  // Built in a temporary so that r may be the same matrix as a or b.
  QMatrix out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
  for (int j = 0; j < 3; ++j) out.m[9 + j] = a.m[9] * b.m[j] + a.m[10] * b.m[3 + j] + a.m[11] * b.m[6 + j] + b.m[9 + j];
  *r = out;
}

// A box is three minima followed by three maxima. out may be one of the inputs, as when
// gwNodeUpdateChildrenBox grows a box in place, since each slot is read before it is written.
void gclsBoxUnion(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) {
    out[i] = a[i] < b[i] ? a[i] : b[i];
    out[i + 3] = a[i + 3] > b[i + 3] ? a[i + 3] : b[i + 3];
  }
}

// Null covers a missing node, a missing record, an identity transform and a class without one;
// callers cannot tell these apart and treat them all as no transform.
const QMatrix* gwNodeGetLocalMatrix(gwNode* node) {
  if (!node || !node->classData) return nullptr;
  bool wrongClass = false;
  return boxMatrix(node, &wrongClass);
}

void gclsBoxInParent(gwNode* node, float* out) {
  const QMatrix* local = gwNodeGetLocalMatrix(node);
  if (node->flags & kGwNodeHasBox) {
    if (local)
      qMtxTransformBounds(local, node->box, out);
    else
      std::memcpy(out, node->box, sizeof(float) * 6);
    return;
  }
  // A node without a box yields a box of zero size at its own position.
  const QVec3 p = local ? translationOf(*local) : QVec3{0, 0, 0};
  out[0] = out[3] = p.x;
  out[1] = out[4] = p.y;
  out[2] = out[5] = p.z;
}

// Sets only the child's side of the link; the parent's children array is the caller's task. A
// second parent takes the single-parent mark from the child's whole subtree.
void gclsAppendParent(gwNode* child, gwNode* parent) {
  child->parents = growArray(child->parents, child->parentCount);
  child->parents[child->parentCount++] = parent;
  if (child->parentCount > 1) clearSingleParent(child);
}

// Removes one link only, so a child linked twice under the same parent keeps the other. False
// means that the parent was not found and nothing changed.
bool gclsDropParent(gwNode* child, gwNode* parent) {
  const int i = indexOf(child->parents, child->parentCount, parent);
  if (i < 0) return false;
  child->parents = dropAt(child->parents, child->parentCount, i);
  --child->parentCount;
  return true;
}

// ---- linking ---------------------------------------------------------------------------

int gwNodeLinkChild(gwNode* parent, gwNode* child) {
  if (!parent || !child) return GCLS_NULL_NODE();
  // The counts are 16-bit: one more would wrap them.
  if (parent->childCount == INT16_MAX || child->parentCount == INT16_MAX) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR linking node %s under %s: too many links.", child->name,
                parent->name);
    return 1;
  }
  // Both arrays change together, because dropping a link later expects to find it on each side.
  // The same child may be linked more than once.
  parent->children = growArray(parent->children, parent->childCount);
  parent->children[parent->childCount++] = child;
  gclsAppendParent(child, parent);
  // The update recomputes the parent's children box, and the stale marks make the child's subtree
  // compose its matrices under the new parent.
  gwNodeQueueUpdate(parent, kGwNode2ChildrenChanged);
  // The single-parent mark is not set by linking; gwNodeMarkSingleParent does that for a chain.
  gwNodeMarkMatricesStale(child);
  return 0;
}

int gwNodeUnlinkChild(gwNode* parent, gwNode* child) {
  if (!parent || !child) return GCLS_NULL_NODE();
  const int i = indexOf(parent->children, parent->childCount, child);
  if (i < 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR deleting child node %s from parent node %s", child->name,
                parent->name);
    return 1;
  }
  parent->children = dropAt(parent->children, parent->childCount, i);
  --parent->childCount;
  gclsDropParent(child, parent);
  if (child->parentCount == 1 && (parent->flags & kGwNodeSingleParent)) setSingleParent(child);
  gwNodeQueueUpdate(parent, kGwNode2ChildrenChanged);
  return 0;
}

// Goes through the class's own routine where there is one, so that class data tied to the children
// can be kept up. The four classes without one use the plain link.
int gwNodeAddChild(gwNode* parent, gwNode* child) {
  if (!parent || !child) return GCLS_NULL_NODE();
  if (parent == child) return 1;
  switch (parent->classType) {
    case kGwClassCamera:
      return gwCameraAddChild(parent, child);
    case kGwClassWorld:
      return gwWorldAddChild(parent, child);
    case kGwClassObject3D:
      return gwObject3DAddChild(parent, child);
    case kGwClassLOD:
      return gwLODAddChild(parent, child);
    case kGwClassAnimate:
      return gwAnimateAddChild(parent, child);
    case kGwClassSwitch:
      return gwSwitchAddChild(parent, child);
    case kGwClassWindow:
    case kGwClassDisplay:
    case kGwClassLight:
    case kGwClassSound:
      return gwNodeLinkChild(parent, child);
    // A sequence is refused here and must be filled through its dedicated function, although
    // gwNodeRemoveChild does serve sequences.
    case kGwClassSequence:
      qErrReportf(kQErrLevel, __FILE__, __LINE__,
                  "%s: Line %d: ERROR: Please use dedicated function gwSequenceAddChild() for node: %s\n", __FILE__,
                  __LINE__, parent->name);
      return 1;
    default:
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: Line %d: ERROR: Unrecognized node class type for node: %s\n",
                  __FILE__, __LINE__, parent->name);
      return 1;
  }
}

// Unlike adding, removal has a dedicated routine for each class, including window, display, light,
// sound and sequence.
int gwNodeRemoveChild(gwNode* parent, gwNode* child) {
  if (!parent || !child) return GCLS_NULL_NODE();
  switch (parent->classType) {
    case kGwClassCamera:
      return gwCameraRemoveChild(parent, child);
    case kGwClassWorld:
      return gwWorldRemoveChild(parent, child);
    case kGwClassWindow:
      return gwWindowRemoveChild(parent, child);
    case kGwClassDisplay:
      return gwDisplayRemoveChild(parent, child);
    case kGwClassObject3D:
      return gwObject3DRemoveChild(parent, child);
    case kGwClassLOD:
      return gwLODRemoveChild(parent, child);
    case kGwClassSequence:
      return gwSequenceRemoveChild(parent, child);
    case kGwClassAnimate:
      return gwAnimateRemoveChild(parent, child);
    case kGwClassLight:
      return gwLightRemoveChild(parent, child);
    case kGwClassSound:
      return gwSoundRemoveChild(parent, child);
    case kGwClassSwitch:
      return gwSwitchRemoveChild(parent, child);
    default:
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: Line %d: ERROR: Unrecognized node class type for node: %s\n",
                  __FILE__, __LINE__, parent->name);
      return 1;
  }
}

// Turning the mark on stops below nodes with several parents, so success does not mean that the
// whole subtree is marked.
int gwNodeMarkSingleParent(gwNode* node, int on) {
  if (!node) return 1;
  if (on)
    setSingleParent(node);
  else
    clearSingleParent(node);
  return 0;
}

int gwNodeMarkMatricesStale(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  if (node->classType == kGwClassObject3D && node->classData) gclsObject(node)->flags |= kGwObjCacheStale;
  node->flags2 |= kGwNode2Moved;
  // The visit bit says that this subtree is already marked, so a child reached over several
  // parents is walked once. Rendering the node or building its matrix clears the bit; until then
  // further changes above skip it.
  node->flags |= kGwNodeVisit;
  for (int i = 0; i < node->childCount; ++i)
    if (!(node->children[i]->flags & kGwNodeVisit)) gwNodeMarkMatricesStale(node->children[i]);
  return 0;
}

// A node without parents is its own root. Null means either a null node or several parents
// somewhere on the way, and only the second is reported.
gwNode* gwNodeGetRoot(gwNode* node) {
  while (node && node->parentCount > 0) {
    if (node->parentCount > 1) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error getting root node; Multiple parents found.\n  Node: %s\n",
                  node->name);
      return nullptr;
    }
    node = node->parents[0];
  }
  return node;
}

// ---- boxes ---------------------------------------------------------------------------------

int gwNodeGetBox(gwNode* node, float* box) {
  if (!node) return GCLS_NULL_NODE();
  if (!node->classData) return GCLS_NULL_DATA();
  // The values are copied even when the status is 1, so the status must be checked before using
  // them. A null box asks for the status alone.
  if (box) std::memcpy(box, node->box, sizeof(float) * 6);
  return (node->flags & kGwNodeHasBox) ? 0 : 1;
}

int gwNodeGetBoxPtr(gwNode* node, float** box) {
  if (!node) return GCLS_NULL_NODE();
  if (!node->classData) return GCLS_NULL_DATA();
  // Points into the node itself. gwNodeUpdateBounds can switch the node between its three boxes,
  // so the pointer should not be kept across an update.
  if (box) *box = node->box;
  return (node->flags & kGwNodeHasBox) ? 0 : 1;
}

// Writes 24 floats, eight corners of three. The stack's current top is part of the transform, so
// the result is in the local parent's space only when the top is the identity.
int gwNodeGetBoxCorners(gwNode* node, float* corners) {
  QMatrix m;
  const int r = boxTransformStart(node, &m);
  if (r == kGwNull) return r;
  QVec3 out[8];
  qMtxTransformBox(&m, node->box, out);
  std::memcpy(corners, out, sizeof out);
  return r;
}

int gwNodeGetBoxFootprint(gwNode* node, float* footprint) {
  QMatrix m;
  const int r = boxTransformStart(node, &m);
  if (r == kGwNull) return r;
  qMtxTransformBoxXZ(&m, node->box, footprint);
  return r;
}

int gwNodeGetBoxExtentXZ(gwNode* node, float* box) {
  QMatrix m;
  const int r = boxTransformStart(node, &m);
  if (r == kGwNull) return r;
  qMtxTransformBoundsXZ(&m, node->box, box);
  return r;
}

int gwNodeGetTransformedBox(gwNode* node, float* box) {
  QMatrix m;
  const int r = boxTransformStart(node, &m);
  if (r == kGwNull) return r;
  qMtxTransformBounds(&m, node->box, box);
  return r;
}

// Refreshes only the model's box and its flag. The box in use follows when gwNodeUpdateBounds
// combines it with the children's.
int gwNodeUpdateModelBox(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  if (node->model) {
    gModComputeBounds(node->model, node->modelBox);
    node->flags |= kGwNodeHasModelBox;
  } else {
    node->flags &= ~kGwNodeHasModelBox;
  }
  return 0;
}

int gwNodeUpdateChildrenBox(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // The flag doubles as the loop's memory: while it is off, the first child box is copied over the
  // old contents, and later ones are united with it.
  node->flags &= ~kGwNodeHasChildrenBox;
  if (gclsIsWorld(node) || node->childCount == 0) return 0;
  for (int i = 0; i < node->childCount; ++i) {
    gwNode* child = node->children[i];
    // A child without a box must not count, or its position would stretch the parent's box as a
    // point.
    if (!(child->flags & kGwNodeHasBox)) continue;
    float box[6];
    gclsBoxInParent(child, box);
    if (node->flags & kGwNodeHasChildrenBox) {
      gclsBoxUnion(node->childrenBox, box, node->childrenBox);
    } else {
      std::memcpy(node->childrenBox, box, sizeof box);
      node->flags |= kGwNodeHasChildrenBox;
    }
  }
  return 0;
}

int gwNodeUpdateBounds(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // A world gets no box of its own, which also ends the spread of updates towards the root.
  if (gclsIsWorld(node)) return 0;
  const bool model = node->flags & kGwNodeHasModelBox;
  const bool children = node->flags & kGwNodeHasChildrenBox;
  // box only points at the source in use; values are combined into ownBox when both exist, so the
  // model and children boxes stay intact for the next update.
  if (model && children) {
    gclsBoxUnion(node->modelBox, node->childrenBox, node->ownBox);
    node->box = node->ownBox;
  } else if (model) {
    node->box = node->modelBox;
  } else if (children) {
    node->box = node->childrenBox;
  } else {
    node->flags &= ~kGwNodeHasBox;
    node->box = node->ownBox;
    return 0;
  }
  node->flags |= kGwNodeHasBox;
  if (node->classType == kGwClassLOD && node->classData) {
    const gwLODData* lod = gclsLOD(node);
    if (lod->boundsScale[0] > 1 || lod->boundsScale[1] > 1 || lod->boundsScale[2] > 1) {
      // Scaled in the own box, so that a later update without a recomputed
      // model or children box does not scale it twice.
      if (node->box != node->ownBox) std::memcpy(node->ownBox, node->box, sizeof node->ownBox);
      node->box = node->ownBox;
      for (int axis = 0; axis < 3; ++axis) {
        // Factors of 1 or less leave the axis alone. Minimum and maximum are both multiplied about
        // the local origin, so -1..3 with a factor of 2 becomes -2..6.
        if (lod->boundsScale[axis] <= 1) continue;
        node->box[axis] *= lod->boundsScale[axis];
        node->box[axis + 3] *= lod->boundsScale[axis];
      }
    }
  }
  // Makes the next visibility test recompute the sphere from the new box.
  node->flags2 |= kGwNode2Moved;
  // Works on a copy, so the loop stays valid even if a call below alters the parent list.
  std::vector<gwNode*> parents(node->parents, node->parents + node->parentCount);
  bool refiled = false;
  for (gwNode* parent : parents) {
    if (gclsIsWorld(parent)) {
      // Refiling takes only the node, so once is enough even with several world parents.
      if (!refiled) gclsWorldRefile(node);
      refiled = true;
    } else {
      gclsQueueUpdateBack(parent, kGwNode2ChildrenChanged);
    }
  }
  return 0;
}

// ---- update ---------------------------------------------------------------------------------

int gwNodeUpdate(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  bool boundsChanged = false;
  bool boundsDone = false;
  int result = 0;
  // The model and children boxes come first because every bounds update further down combines
  // them.
  if (node->flags2 & kGwNode2ModelChanged) {
    gwNodeUpdateModelBox(node);
    boundsChanged = true;
  }
  if (node->flags2 & kGwNode2ChildrenChanged) {
    gwNodeUpdateChildrenBox(node);
    boundsChanged = true;
  }
  node->flags2 &= ~(kGwNode2ModelChanged | kGwNode2ChildrenChanged);
  // The node counts as updated from here on: a class step that walks up from
  // it (a light placing itself) must not update it again.
  node->flags &= ~kGwNodeChanged;
  if (node->classData) {
    switch (node->classType) {
      case kGwClassCamera: {
        gwCameraData* cam = gclsCamera(node);
        // Bit 4 asks for the rebuild and is cleared once it is done; bit 2 keeps the matrix as it
        // was given instead of deriving it from the angles.
        if (cam->flags & 4) {
          if (!(cam->flags & 2)) rebuildFromEuler(&cam->explicitMatrix, cam->rotation, cam->position, kUnitScale);
          gwNodeUpdateBounds(node);
          cam->flags &= ~4u;
          boundsDone = true;
        }
        break;
      }
      case kGwClassWorld:
        gwWorldUpdate(node);
        break;
      case kGwClassObject3D: {
        gwObject3DData* o = gclsObject(node);
        if (o->flags & kGwObjTransformChanged) {
          // The translation is taken from the old local matrix, the one part of it that survives
          // the rebuild.
          if (!(o->flags & kGwObjExplicit)) rebuildFromEuler(&o->local, o->rotation, translationOf(o->local), o->scale);
          // Needed even when the node's own box is the same: the new matrix moves that box within
          // the parents, and this is the call that queues them.
          gwNodeUpdateBounds(node);
          o->flags &= ~kGwObjTransformChanged;
          boundsDone = true;
        }
        break;
      }
      case kGwClassAnimate: {
        gwAnimateData* a = gclsAnimate(node);
        // Changes made while the animation is inactive or stopped stay in flags and are applied by
        // the first update after it runs again.
        if ((node->flags & kGwNodeActive) && (a->state & kGwAnimRunning) && a->flags) {
          if (a->flags & kGwAnimRebuild) {
            rebuildFromEuler(&a->matrix, a->angles, a->translation, a->scale);
            gwNodeUpdateBounds(node);
            boundsDone = true;
          }
          a->flags = 0;
        }
        break;
      }
      case kGwClassLOD:
      case kGwClassSequence:
        break;
      case kGwClassLight:
        gwLightUpdate(node);
        break;
      case kGwClassSound:
        gwSoundUpdate(node);
        break;
      default:
        qErrReportf(kQErrLevel, __FILE__, __LINE__,
                    "gwNodeUpdate(): Unrecognized node class type:\n  node = %s class_type = %d\n", node->name,
                    static_cast<int>(node->classType));
        result = 3;
        break;
    }
  }
  // Skipped when a class step above has already recomputed the bounds, which would otherwise queue
  // the parents a second time.
  if (boundsChanged && !boundsDone) gwNodeUpdateBounds(node);
  node->flags &= ~kGwNodeChanged;
  // Marks the list entry as done instead of removing it; gwNodeUpdateSubtree removes the node from
  // the list.
  if (node->updateEntry) gclsEntrySetDone(node->updateEntry, 1);
  return result;
}

// Children are updated before the node because its children box is made from theirs. Only changed
// children are entered.
int gwNodeUpdateSubtree(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  for (int i = 0; i < node->childCount; ++i)
    if (node->children[i]->flags & kGwNodeChanged) gwNodeUpdateSubtree(node->children[i]);
  gwNodeUpdate(node);
  gwListRemove(kGwListUpdate, node);
  return 0;
}

int gwNodeUpdateUpward(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  if (node->flags & kGwNodeChanged) gwNodeUpdateSubtree(node);
  // Goes up over every parent except worlds, after the node itself, so each level reads finished
  // boxes from below.
  for (int i = 0; i < node->parentCount; ++i)
    if (!gclsIsWorld(node->parents[i])) gwNodeUpdateUpward(node->parents[i]);
  if (gclsCompactionAllowed()) gwListFlushDeletes();
  return 0;
}

int gwSceneRunActions() {
  for (int priority = 0; priority < kGwActionPriorities; ++priority) {
    gwListEntry* first = gwListFirst(priority);
    if (!first) continue;
    gwListRunCallbacks(first);
    // Each priority that has entries is followed by a full update, so actions of the next priority
    // see the results of this one.
    gwSceneUpdate();
  }
  return 0;
}

int gwSceneUpdate() {
  // Sequences and animations advance first, so changes they queue are flushed in the same run.
  gwSceneAdvanceSequences();
  gwSceneAdvanceAnimates();
  gwListFlushUpdates();
  return 0;
}

// ---- matrices --------------------------------------------------------------------------------

int gwNodeBuildNodeToAncestorMatrix(gwNode* node, int mode) {
  // Multiplies the chain onto the stack's top, or replaces the top where a valid cache is found.
  // The caller should start from an identity level, as gclsWorldMatrixOf does, because the top is
  // also stored into the caches on the way.
  if (!node) return GCLS_NULL_NODE();
  if (hasValidCache(node)) {
    qMtxLoad(&gclsObject(node)->cached);
    return 0;
  }
  gwNode* chain[kGwMaxChain];
  int n = 0;
  for (gwNode* p = node; p; p = p->parentCount > 0 ? p->parents[0] : nullptr) {
    // Several parents mean several possible matrices, so the walk refuses. This happens while the
    // chain is collected, with the stack still unchanged.
    if (p->parentCount > 1) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "node has multiple parents; count = %d.\n  node = %s class_type = %d\n",
                  p->parentCount, p->name, static_cast<int>(p->classType));
      return 1;
    }
    if (n == kGwMaxChain) {
      // Refused like a multiple parent, before anything is multiplied.
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "node chain longer than %d nodes.\n  node = %s class_type = %d\n",
                  kGwMaxChain, node->name, static_cast<int>(node->classType));
      return 1;
    }
    chain[n++] = p;
  }
  // Pending updates are applied before anything is multiplied, so the local matrices are current.
  // One upward update from the lowest queued node covers the ancestors too, hence the break.
  for (int i = 0; i < n; ++i) {
    if (!gclsIsWorld(chain[i]) && (chain[i]->flags & kGwNodeQueued)) {
      gwNodeUpdateUpward(chain[i]);
      break;
    }
  }
  // From the root down, so the top holds the parent's complete placement when a node's own matrix
  // is applied.
  for (int i = n - 1; i >= 0; --i) {
    gwNode* p = chain[i];
    p->flags &= ~kGwNodeVisit;
    switch (p->classType) {
      case kGwClassCamera: {
        if (!p->classData) break;
        gwCameraData* cam = gclsCamera(p);
        if (cam->flags & 2)
          qMtxMultiply(&cam->explicitMatrix, 1);
        else
          qMtxFromEuler(&cam->rotation, &cam->position, &kUnitScale);
        break;
      }
      case kGwClassWorld:
      case kGwClassLOD:
      case kGwClassSequence:
        break;
      case kGwClassObject3D: {
        if (!p->classData) break;
        gwObject3DData* o = gclsObject(p);
        const bool single = p->flags & kGwNodeSingleParent;
        const bool stale = o->flags & kGwObjCacheStale;
        if (o->flags & kGwObjIdentity) {
          // An identity object stands exactly where its parent does, so its cache is a copy of the
          // top.
          if (single && stale) {
            o->cached = *qMtxGetTop();
            o->flags &= ~kGwObjCacheStale;
          }
        } else if (!single) {
          qMtxMultiply(&o->local, mode);
        } else if (stale) {
          qMtxMultiply(&o->local, mode);
          o->cached = *qMtxGetTop();
          o->flags &= ~kGwObjCacheStale;
        } else {
          // The cache already contains everything from the root, so it replaces what has been
          // multiplied so far.
          qMtxLoad(&o->cached);
        }
        break;
      }
      case kGwClassAnimate: {
        if (!p->classData) break;
        gwAnimateData* a = gclsAnimate(p);
        if ((p->flags & kGwNodeActive) && (a->state & kGwAnimRunning)) qMtxMultiply(&a->matrix, mode);
        break;
      }
      case kGwClassLight:
        if (p->classData) qMtxFromEuler(&gclsLight(p)->orientation, &gclsLight(p)->position, &kUnitScale);
        break;
      case kGwClassSound:
        if (p->classData) {
          const QVec3& pos = gclsSound(p)->position;
          qMtxTranslate(pos.x, pos.y, pos.z);
        }
        break;
      default:
        qErrReportf(kQErrLevel, __FILE__, __LINE__,
                    "gwNodeBuildNodeToAncestorMatrix(): Unrecognized node class type: node [%s] type [%d]", p->name,
                    static_cast<int>(p->classType));
        return 3;
    }
  }
  return 0;
}

int gclsWorldMatrixOf(gwNode* node, QMatrix* out) {
  QMatrix m;
  // Works on a level of its own, so the caller's current matrix survives. Starting from the
  // identity also keeps the caller's transform out of the object3d caches that the build fills.
  qMtxPush(&m);
  qMtxLoadIdentity();
  const int r = gwNodeBuildNodeToAncestorMatrix(node, 1);
  *out = *qMtxGetTop();
  qMtxPop();
  return r;
}

// The accessors give the identity's values when the chain cannot be built,
// and say so with the build's status.
int gwNodeGetWorldPosition(gwNode* node, QVec3* position) {
  if (!node) return 1;
  // Shortcut that avoids the stack and the walk up the parents.
  if (hasValidCache(node)) {
    *position = translationOf(gclsObject(node)->cached);
    return 0;
  }
  QMatrix m;
  const int r = gclsWorldMatrixOf(node, &m);
  *position = translationOf(m);
  return r;
}

int gwNodeGetWorldAngles(gwNode* node, QVec3* angles) {
  if (!node) return 1;
  QMatrix m;
  const int r = gclsWorldMatrixOf(node, &m);
  qMtxToEuler(m.m, angles);
  return r;
}

int gwNodeGetWorldMatrix(gwNode* node, QMatrix* matrix) {
  if (!node) return 1;
  return gclsWorldMatrixOf(node, matrix);
}

int gwNodeLocalToWorld(gwNode* node, QVec3* point) {
  if (!node) return 1;
  // The origin lands on the node's position, so the cheaper accessor gives the same answer.
  if (isOrigin(*point)) return gwNodeGetWorldPosition(node, point);
  QMatrix m;
  const int r = gclsWorldMatrixOf(node, &m);
  *point = transformPoint(m, *point);
  return r;
}

int gwNodeGetWorldPointAndAngles(gwNode* node, QVec3* point, QVec3* angles) {
  if (!node) return 1;
  QMatrix m;
  const int r = gclsWorldMatrixOf(node, &m);
  const QVec3 position = translationOf(m);
  *point = isOrigin(*point) ? position : transformPoint(m, *point);
  // The angles are read from transformed points: one step along -z gives the direction the node
  // faces, and one along +x gives its tilt.
  const QVec3 ahead = transformPoint(m, QVec3{0, 0, -1});
  const QVec3 side = transformPoint(m, QVec3{1, 0, 0});
  qVecAnglesTo(angles, &position, &ahead);
  // Replaces the z that qVecAnglesTo may have written, so it has to come second.
  angles->z = qVecPitchTo(&position, &side);
  return r;
}

// ---- lighting change stamp ---------------------------------------------------------------------

void gclsResetChangeStamp() { gChangeStamp = 1; }

int gwLightSetChangeLock(int on) {
  gChangeLock = on;
  return 0;
}

int gwLightGetChangeLock() { return gChangeLock; }

int gwLightMarkChanged() {
  // Takes the number of the next frame: a change during frame 41 sets the stamp to 42, and further
  // changes in that frame leave it there.
  if (!gChangeLock) gChangeStamp = static_cast<int32_t>(gclsFrame() + 1);
  return 0;
}

// Records that the node is up to date with the present lighting; it differs again as soon as
// gwLightMarkChanged moves the stamp.
int gwLightStampModel(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  node->lightingStamp = gChangeStamp;
  return 0;
}

int32_t gwLightGetChangeStamp() { return gChangeStamp; }

int gwNodeResetTimestamps(gwNode* node) {
  if (!node) return GCLS_NULL_NODE();
  // Covers the whole subtree with one moveStamp, kGwMoveFrames past the current frame. A child
  // with several parents is simply written more than once with the same values.
  resetStamps(node, gclsFrame() + kGwMoveFrames);
  return 0;
}
