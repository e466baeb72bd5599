// Copying node trees by class rules (vehicles, effects and props are copies of
// library trees), the model hand-over between source and copy, subtree
// searches and visitors, and the bounding-sphere helpers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gcls_internal.h"
#include "gmod.h"

namespace {

// The options of the copy under way; saved and restored around each copy so
// that copies may nest.
struct CopyOptions {
  // Zero makes each copied node use its source's own model; nonzero gives it a duplicate from
  // gModCopyModel.
  int copyModels = 0;
  // Handed unread to gModCopyModel, so it matters only while copyModels is nonzero.
  int copyMode = 0;
  // With copyModels on, a model without instance state is shared all the same; with copyModels off
  // this changes nothing.
  int sharePlain = 0;
};
// Outside a copy this holds zeros, so a direct call of gwNodeSwapModel shares the model and
// duplicates nothing.
CopyOptions gOptions;

// The nodes one top-level copy made, so a copy that fails half way can give
// them back instead of leaving them in the pool.
std::vector<gwNode*>* gMade = nullptr;

void reportBase(const char* what, const gwNode* src) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s  Source Node: (address =%x) (desc = %s)", what,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)), src->name);
}

// Records a new node at once, before its base data and children are copied, so a parent stands
// ahead of its children in the list. A null node passes through unrecorded.
gwNode* made(gwNode* node) {
  if (node && gMade) gMade->push_back(node);
  return node;
}

// A node's box pointer refers to one of the arrays inside the node itself. Copying the pointer
// would tie the copy to its source's storage, so the choice is turned into a number that copyBase
// applies to the new node; -1 means the pointer is null or leads elsewhere.
int boxSlot(const gwNode* n) {
  if (n->box == n->modelBox) return 1;
  if (n->box == n->childrenBox) return 2;
  return n->box == n->ownBox ? 0 : -1;
}

// The base data every copied class shares; false after a reported failure.
bool copyBase(gwNode* src, gwNode* dst) {
  // Pairs each flag with the setter that changes it. Every setter is called with 0 as well as 1,
  // so a flag the new node starts with is also turned off when the source lacks it.
  struct Step {
    int (*set)(gwNode*, int);
    uint32_t bit;
    const char* message;
  };
  static const Step kSteps[] = {
      {gwNodeSetActive, kGwNodeActive, "ERROR copying node while setting active field."},
      {gwNodeSetAltitudeSurface, kGwNodeAltitudeSurface, "ERROR copying node while setting altitude surface field."},
      {gwNodeSetIntersectSurface, kGwNodeIntersectSurface, "ERROR copying node while setting intersection field."},
      {gwNodeSetIntersectBBOX, kGwNodeIntersectBox, "ERROR copying node while setting intersect bbox field."},
      {gwNodeSetProximity, kGwNodeProximity, "ERROR copying node while setting proximity flag"},
      {gwNodeSetLandmark, kGwNodeLandmark, "ERROR copying node while setting landmark flag"},
      {gwNodeSetCanModify, kGwNodeCanModify, "ERROR copying node while setting can_modify flag"},
      {gwNodeSetUserFlag, kGwNodeClipTo, "ERROR copying node while setting clip_to flag"},
      {gwNodeClearMaskTest, kGwNodeZoneCheck, "ERROR copying node while setting DI zone check flag"},
      {gwNodeSetOverwrite, kGwNodeOverwrite, "ERROR copying node while setting overwrite flag"},
  };
  if (gwNodeSetName(dst, src->name) != 0) {
    reportBase("ERROR copying node while setting description field.", src);
    return false;
  }
  for (const Step& s : kSteps) {
    if (s.set(dst, (src->flags & s.bit) ? 1 : 0) != 0) {
      reportBase(s.message, src);
      return false;
    }
  }
  // Only the choice of box is carried over here, not the six floats in it. For -1 the copy keeps
  // the box pointer its constructor left.
  switch (boxSlot(src)) {
    case 1:
      dst->box = dst->modelBox;
      break;
    case 2:
      dst->box = dst->childrenBox;
      break;
    case 0:
      dst->box = dst->ownBox;
      break;
    default:
      break;
  }
  // These bits are only added: a game bit already set on the new node stays set even if the source
  // has it clear.
  dst->flags |= src->flags & kGwNodeGameBits;
  dst->ownerKind = src->ownerKind;
  // Unlike the game bits above, these are replaced: the new node's own values are cleared first,
  // then the source's put in.
  const uint32_t kept2 = kGwNode2UserBits | kGwNode2PreRender | kGwNode2PostRender;
  dst->flags2 = (dst->flags2 & ~kept2) | (src->flags2 & kept2);
  // Despite its name the call leaves the source's model in place; whether the copy shares or
  // duplicates it depends on gOptions. A source without a model counts as success.
  if (gwNodeSwapModel(src, dst) != 0) {
    reportBase("ERROR copying node graphics data.", src);
    return false;
  }
  // The owner belongs to the source alone. The message that follows is only a report, and the copy
  // goes on.
  dst->owner = nullptr;
  if (src->owner)
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Source node (%s) has environment data.  Ignoring.", src->name);
  if (gwNodeSetActionPriority(dst, src->actionPriority) != 0) {
    reportBase("ERROR copying node while setting action callback priority field.", src);
    return false;
  }
  if (gwNodeSetActionCallback(dst, src->action) != 0) {
    reportBase("ERROR copying node while setting action callback field", src);
    return false;
  }
  if (gwNodeSetMask(dst, src->zoneId) != 0) {
    reportBase("ERROR copying node while setting zone ID.", src);
    return false;
  }
  return true;
}

// Returns null so that a class copier can report and leave in one statement. The half-made node is
// not freed here: it is in gMade, and copyTree releases it.
gwNode* baseFailed(const gwNode* src) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR copying node base data.");
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "  Source Node: (address =%x) (desc = %s)",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)), src->name);
  return nullptr;
}

gwNode* copyNode(gwNode* src);

// Copies and links each child; under a camera or LOD a child that cannot be
// copied fails the whole copy, under an object3d it is left out.
bool copyChildren(gwNode* src, gwNode* dst, int (*add)(gwNode*, gwNode*), bool skipFailed) {
  // Children are added in the source's order, which the backward searches later in the file depend
  // on for their choice among equal names.
  for (int i = 0; i < src->childCount; ++i) {
    // A shared child comes back as itself, so linking it gives the same node one more parent.
    gwNode* child = copyNode(src->children[i]);
    if (!child) {
      if (skipFailed) continue;
      return false;
    }
    // A failed link ends the copy even when skipFailed is set; that option forgives only a child
    // that could not be copied.
    if (add(dst, child) != 0) return false;
  }
  return true;
}

gwNode* copyCamera(gwNode* src) {
  // The cast is unchecked. copyNode has already matched the class and refused null class data, so
  // the class copiers must be reached through it.
  gwCameraData* s = gclsCamera(src);
  gwNode* dst = made(gwCameraNew());
  if (!copyBase(src, dst)) return baseFailed(src);
  // A camera not yet given a world or window copies as it is.
  if ((s->world && gwCameraSetWorld(dst, s->world)) || (s->window && gwCameraSetWindow(dst, s->window)) ||
      gwCameraSetTranslate(dst, s->position.x, s->position.y, s->position.z) ||
      gwCameraSetRotate(dst, s->rotation.x, s->rotation.y, s->rotation.z) ||
      gwCameraSetNearFarClip(dst, s->nearDist, s->farDist) || gwCameraSetLODMultiplier(dst, s->lodMultiplier) ||
      gwCameraSetFOV(dst, s->baseFov[0], s->baseFov[1]))
    return nullptr;
  return copyChildren(src, dst, gwCameraAddChild, false) ? dst : nullptr;
}

gwNode* copyObject3D(gwNode* src) {
  gwObject3DData* s = gclsObject(src);
  gwNode* dst = made(gwObject3DNew());
  if (!copyBase(src, dst)) return baseFailed(src);
  // The opacity value and the mark that says it is in use are separate, so both are carried over.
  if (gwObject3DSetOpacity(dst, s->opacity) || gwObject3DSetOpacityIsSet(dst, (s->flags & kGwObjOpacity) ? 1 : 0))
    return nullptr;
  // An identity source needs no transform calls, and the copy keeps what gwObject3DNew gave it.
  if (!(s->flags & kGwObjIdentity)) {
    // An explicit matrix is taken whole, because separate angles and scales need not describe it.
    // Otherwise the copy is built from translation, rotation and scale, so that it can go on being
    // changed through them.
    if (s->flags & kGwObjExplicit) {
      if (gwObject3DSetMatrix(dst, s->local.m)) return nullptr;
    } else {
      float x = 0, y = 0, z = 0;
      gwObject3DGetTranslate(src, &x, &y, &z);
      if (gwObject3DTranslate(dst, x, y, z) || gwObject3DRotate(dst, s->rotation.x, s->rotation.y, s->rotation.z) ||
          gwObject3DScale(dst, s->scale.x, s->scale.y, s->scale.z))
        return nullptr;
    }
  }
  return copyChildren(src, dst, gwObject3DAddChild, true) ? dst : nullptr;
}

gwNode* copyLOD(gwNode* src) {
  gwLODData* s = gclsLOD(src);
  gwNode* dst = made(gwLODNew());
  if (!copyBase(src, dst)) return baseFailed(src);
  if (gwLODSetDistanceSwitch(dst, s->distanceSwitch)) return nullptr;
  // The ranges and fades are written straight into the record, the distances still squared, with
  // no root taken and squared again.
  gwLODData* d = gclsLOD(dst);
  d->nearSq = s->nearSq;
  d->farSq = s->farSq;
  d->outer = s->outer;
  std::copy_n(s->fadeLength, 3, d->fadeLength);
  std::copy_n(s->fadeSwitch, 3, d->fadeSwitch);
  std::copy_n(s->fadeTarget, 3, d->fadeTarget);
  d->opacityFadeIn = s->opacityFadeIn;
  d->opacityFadeInSwitch = s->opacityFadeInSwitch;
  d->opacityFadeOut = s->opacityFadeOut;
  d->opacityFadeOutSwitch = s->opacityFadeOutSwitch;
  d->uniformScale = s->uniformScale;
  // The bounds scale is derived, not copied, so this must come after the near distance, outer
  // distance and fade fields are in place. gwLODSetMorph squares the length it is given, hence the
  // root: a stored 400 is passed as about 20 and stored as about 400 again. With morph off, the
  // setter does not store the length.
  if (gwLODComputeScale(dst) ||
      gwLODSetMorph(dst, s->morph, s->morphLengthSq > 0 ? qMathFastSqrt(s->morphLengthSq) : 0))
    return nullptr;
  return copyChildren(src, dst, gwLODAddChild, false) ? dst : nullptr;
}

gwNode* refuse(const char* message) {
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", message);
  return nullptr;
}

gwNode* copyNode(gwNode* src) {
  if (!src) {
    GCLS_NULL_NODE();
    return nullptr;
  }
  // The shared node itself is the result. It never enters gMade, so a failed copy does not free
  // it.
  if (src->flags & kGwNodeShared) return src;
  // A node of class none may lack data and pass this check, but it has no case below and ends in
  // the default error.
  if (!src->classData && src->classType != kGwClassNone) {
    GCLS_NULL_DATA();
    return nullptr;
  }
  switch (src->classType) {
    case kGwClassCamera:
      return copyCamera(src);
    case kGwClassObject3D:
      return copyObject3D(src);
    case kGwClassLOD:
      return copyLOD(src);
    case kGwClassWorld:
      return refuse("ERROR cannot copy world class nodes.");
    case kGwClassLight:
      return refuse("Can't copy light node; Function not yet implemented");
    case kGwClassSound:
      return refuse("Can't copy sound node; Function not yet implemented");
    case kGwClassAnimate:
      return refuse("ERROR copying animate node; Function not implemented yet.");
    case kGwClassSequence:
      return refuse("ERROR copying sequence node; Function not implemented yet.");
    case kGwClassSwitch:
      return refuse("ERROR copying switch node; Function not implemented yet.");
    default:
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR Unrecognized node in copying process: %s", src->name);
      return nullptr;
  }
}

// Each copy collects its nodes in a list of its own, so a failure gives back just what this copy
// made, even when it began inside another.
gwNode* copyTree(gwNode* node, const CopyOptions& options) {
  const CopyOptions saved = gOptions;
  std::vector<gwNode*>* outer = gMade;
  std::vector<gwNode*> nodes;
  gOptions = options;
  gMade = &nodes;
  gwNode* root = copyNode(node);
  // Both globals are restored on success and failure alike; otherwise gMade would point at a local
  // vector that is gone after the return.
  gMade = outer;
  gOptions = saved;
  if (!root) {
    gclsReleaseNodes(nodes);
  } else if (outer) {
    // The enclosing copy takes over these nodes, so that it can release them too if it fails
    // later.
    outer->insert(outer->end(), nodes.begin(), nodes.end());
  }
  return root;
}

}  // namespace

// Gives back nodes made for a tree that could not be finished: links first (a
// shared node linked under one of them only loses that link), then models
// and nodes.
void gclsReleaseNodes(const std::vector<gwNode*>& nodes) {
  // All child links are cut before the first node is freed, so no node in the list is left
  // pointing at a freed one.
  for (gwNode* n : nodes)
    while (n->childCount > 0) gwNodeUnlinkChild(n, n->children[n->childCount - 1]);
  // Backwards through the list, nodes made later go first, children before the parents that were
  // made ahead of them.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    gwNode* n = *it;
    while (n->parentCount > 0) gwNodeUnlinkChild(n->parents[0], n);
    gwNodeSetActionCallback(n, nullptr);
    // The model is detached before its use count is read, so this node no longer counts. A
    // duplicate made for the copy then drops to zero and is freed, while a model the source still
    // uses survives.
    if (QModel3D* model = n->model) {
      gwNodeSetModel(n, nullptr);
      if (gModGetUseCount(model) == 0) gModFreeModel(model);
    }
    gwNodeFreeClass(n);
  }
}

namespace {

void setLighting(gwNode* node, int on, uint32_t* former) {
  if (!node) return;
  // Each model overwrites the same former value, so what remains is the setting of the last model
  // visited, with parents before children. Only the lowest bit of on is used.
  if (node->model) *former = gModSetLightingFlag(node->model, on & 1);
  for (int i = 0; i < node->childCount; ++i) setLighting(node->children[i], on, former);
}

}  // namespace

gwNode* gwNodeCopyTree(gwNode* node, int copyModels, int copyMode) {
  // Keeps the sharePlain choice of a copy already under way; outside one it is 0.
  return copyTree(node, CopyOptions{copyModels, copyMode, gOptions.sharePlain});
}

gwNode* gwNodeCopyTreeEx(gwNode* node, int copyModels, int copyMode, int sharePlainModels) {
  return copyTree(node, CopyOptions{copyModels, copyMode, sharePlainModels});
}

int gwNodeSwapModel(gwNode* source, gwNode* target) {
  if (!source || !target) return GCLS_NULL_NODE();
  QModel3D* model = source->model;
  if (!model) return 0;
  // With copyModels and sharePlain both 1, a model with instance state is duplicated and one
  // without is shared. With copyModels 1 and sharePlain 0, both are duplicated.
  if (!gOptions.copyModels || (gOptions.sharePlain && !gModHasInstanceState(model)))
    return gwNodeSetModel(target, model);
  QModel3D* copy = gModCopyModel(model, gOptions.copyMode, gOptions.sharePlain);
  if (!copy) return 1;
  return gwNodeSetModel(target, copy);
}

gwNode* gwNodeFindSubNode(gwNode* node, const char* name) {
  if (!node || !name) return nullptr;
  if (std::strcmp(node->name, name) == 0) return node;
  // The node itself is tested first, then its children from last to first, so among equal names
  // the one under the later child is found.
  for (int i = node->childCount - 1; i >= 0; --i)
    if (gwNode* found = gwNodeFindSubNode(node->children[i], name)) return found;
  return nullptr;
}

int gwNodeVisitUntil(gwNode* node, int (*visitor)(gwNode*)) {
  if (!node || !visitor) return 0;
  // Only the value 1 stops the walk; any other result, nonzero ones included, lets it go on into
  // the children.
  if (visitor(node) == 1) return 1;
  for (int i = node->childCount - 1; i >= 0; --i)
    if (gwNodeVisitUntil(node->children[i], visitor) == 1) return 1;
  return 0;
}

int gwNodeHasBasicModel(gwNode* node) {
  return node && node->model && node->model->kind == 1 && node->model->flags == 0 ? 1 : 0;
}

uint32_t gwNodeSetLighting(gwNode* node, int on) {
  // Stays 0 when no node in the tree has a model.
  uint32_t former = 0;
  setLighting(node, on, &former);
  return former;
}

void gwBoxSphere(const float* box, QVec3* centre, float* radius) {
  // Half the box's extent on each axis; the radius is the length of that half diagonal. A box from
  // 0,0,0 to 2,4,4 gives halves 1,2,2, centre 1,2,2 and a radius of about 3.
  const float h[3] = {(box[3] - box[0]) / 2, (box[4] - box[1]) / 2, (box[5] - box[2]) / 2};
  *centre = QVec3{box[0] + h[0], box[1] + h[1], box[2] + h[2]};
  *radius = qMathFastSqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
}

void gwPointsSphere(const float* points, QVec3* centre, float* radius) {
  // Takes exactly eight points, 24 floats. The first one seeds both ends of the box, so no
  // artificial starting limits are needed. The sphere encloses the box of the points and may be
  // larger than the tightest one around them.
  float box[6] = {points[0], points[1], points[2], points[0], points[1], points[2]};
  for (int i = 1; i < 8; ++i) {
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], points[3 * i + a]);
      box[3 + a] = std::max(box[3 + a], points[3 * i + a]);
    }
  }
  gwBoxSphere(box, centre, radius);
}
