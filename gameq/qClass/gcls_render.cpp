// Node rendering by class: the zone check and render hooks, the sphere test
// with clip flags inherited from above, each class's matrix, the object3d
// overrides (opacity, tint, light overrides, overwrite), LOD selection with
// its scale, opacity and morph fades, and the hand-over of models to the
// model module's draw hook.
#include <algorithm>
#include <cstdio>

#include "gcls_internal.h"
#include "gcls_render.h"
#include "gmod.h"
#include "gmod_cull.h"
#include "gmod_idset.h"

// Above zero, and with gwCameraObjectHSETest set, this makes object3d nodes with siblings take the
// sphere test even when no clip flag is left, and adds a gModIsSphereVisible check before their
// contents are drawn.
int32_t gwRenderRingIndex = 0;
// Index of the gLOD level in use. renderLOD raises it by one around its children and lowers it
// again, so it must be back at its old value when a subtree is done.
int32_t gwRenderLODDepth = 0;

namespace {

void noHook(gwNode*) {}

// Neither hook is ever null: noHook stands in, so gwNodeRender calls them without a check.
gwRenderHook gPreHook = noHook;
gwRenderHook gPostHook = noHook;

constexpr int kOpacityDepth = 64;
// Each level holds the value as it was pushed. Nothing here multiplies it with the level below, so
// a nested value replaces the outer one until it is popped.
float gOpacity[kOpacityDepth];
int32_t gOpacityTop = -1;

struct TintEntry {
  float color[3];
  float amount;
};
constexpr int kTintDepth = 64;
TintEntry gTint[kTintDepth];
int32_t gTintTop = -1;

// One level of LOD nesting. A new level starts as a copy of the one above, so an LOD without a
// distance switch of its own is judged by the distance its ancestor measured.
struct LODEntry {
  QVec3 centre;
  float distanceSq;  // scaled by the camera's LOD factor
};
constexpr int kLODDepth = 32;
LODEntry gLOD[kLODDepth];

// While set, drawContents forces the morph flag and gMorphWeight onto each model it reaches.
bool gMorphOverride = false;
float gMorphWeight = 0;
bool gOverwriteMode = false;
// On while the walk is below a node whose placement was just recomputed: the spheres below are
// then out of date too. Whoever turns it on remembers that in a local bool and turns it off again,
// so nested nodes leave it alone.
bool gRecomputeBounds = false;

const QVec3 kUnitScale{1, 1, 1};

// Copies the colour, so the entry does not depend on the node's record. When the stack is full
// nothing changes and the answer is false; the caller must then not call popTint.
bool pushTint(const float* color, float amount) {
  if (gTintTop + 1 >= kTintDepth) return false;
  TintEntry& e = gTint[++gTintTop];
  std::copy(color, color + 3, e.color);
  e.amount = amount;
  gModSetTint(e.color, amount);
  return true;
}

void popTint() {
  if (gTintTop < 0) return;
  --gTintTop;
  if (gTintTop >= 0)
    gModSetTint(gTint[gTintTop].color, gTint[gTintTop].amount);
  else
    gModSetTint(nullptr, 0);
}

// The node's bounding sphere in world space from its eight box corners,
// taken through its own matrix and the current one.
void recomputeSphere(gwNode* node) {
  // The node's own matrix is not on the stack yet when this runs, so it is concatenated here,
  // local first and then the level inherited from the parents.
  const QMatrix* top = qMtxGetTop();
  QMatrix m = top ? *top : gclsIdentity();
  if (const QMatrix* local = gwNodeGetLocalMatrix(node)) {
    QMatrix r;
    gclsMatrixConcat(*local, m, &r);
    m = r;
  }
  float b[6];
  if (node->flags & kGwNodeHasBox) {
    qMtxTransformBounds(&m, node->box, b);
  } else {
    // Without a box the sphere shrinks to radius 0 at the matrix's translation.
    b[0] = b[3] = m.m[9];
    b[1] = b[4] = m.m[10];
    b[2] = b[5] = m.m[11];
  }
  // The sphere encloses the axis-aligned world box. A box from (0,0,0) to (2,4,4) has half sizes
  // 1, 2, 2, so the centre is (1,2,2) and the radius the root of 9, about 3.
  float half[3], sum = 0;
  for (int i = 0; i < 3; ++i) {
    half[i] = (b[i + 3] - b[i]) / 2;
    sum += half[i] * half[i];
  }
  node->sphereCentre = QVec3{b[0] + half[0], b[1] + half[1], b[2] + half[2]};
  node->sphereRadius = qMathFastSqrt(sum);
}

// Classes whose sphere is tested whenever they are not on a single-parent
// chain, and whose moved bit is cleared only on such a chain.
bool placedClass(uint32_t type) {
  return type == kGwClassCamera || type == kGwClassSound || type == kGwClassLight || type == kGwClassAnimate ||
         type == kGwClassObject3D;
}

// Bounds recomputation for the visibility test. Turns the recompute switch
// on for the subtree when it was off (*took says so). false when the node
// cannot be drawn (an object3d without a box).
bool refreshBounds(gwNode* node, bool* took) {
  const uint32_t type = node->classType;
  const bool single = node->flags & kGwNodeSingleParent;
  const bool grouping = type == kGwClassSequence || type == kGwClassSwitch;
  // A node that is not on a single-parent chain can stand in several places, and its one stored
  // sphere may belong to another of them, so it is recomputed on each test. Sequences and switches
  // are exempt from that last condition.
  const bool due = (node->flags2 & kGwNode2Moved) || gRecomputeBounds || (!grouping && !single);
  if (!due) return true;
  // Leaves before the recompute switch is touched, so *took stays as the caller set it.
  if (type == kGwClassObject3D && !(node->flags & kGwNodeHasBox)) return false;
  recomputeSphere(node);
  // A shared node of any other class keeps its moved bit.
  if (grouping || single) node->flags2 &= ~kGwNode2Moved;
  if (!gRecomputeBounds) {
    gRecomputeBounds = true;
    *took = true;
  }
  return true;
}

// The sphere test with the current clip flags, which it narrows. A landmark
// is not held by the far plane. 0 visible, else the rejecting plane's bit.
uint32_t cullSphere(gwNode* node, uint32_t* clip) {
  const bool landmark = node->flags & kGwNodeLandmark;
  // The far bit is removed before the test, and since the caller passes these flags on, the
  // landmark's children are freed from the far plane as well.
  if (landmark) *clip &= ~kQModClipFar;
  uint32_t r = gModCullSphere(&node->sphereCentre, node->sphereRadius, clip);
  if (landmark && r == kQModClipFar) r = 0;
  return r;
}

// The visibility step of every class but LOD. false: not drawn.
bool visible(gwNode* node, int32_t siblings, uint32_t* clip, bool* took) {
  // The caller must run endBounds(took) even after a false answer: the sphere may be rejected
  // after refreshBounds has already turned the recompute switch on.
  if (!(node->flags & kGwNodeActive)) return false;
  // gwNodeMarkMatricesStale skips children that carry this bit, so clearing it here lets a later
  // change reach the node again.
  node->flags &= ~kGwNodeVisit;
  *clip = *gModClipFlagTop;
  const uint32_t type = node->classType;
  bool need;
  // An only child is normally not tested, since its parent's test already covers it, and with no
  // clip flag left there is no plane to test against. The ring index can still force the test for
  // object3d nodes.
  if (type == kGwClassObject3D && gwCameraObjectHSETest)
    need = (*clip != 0 || gwRenderRingIndex > 0) && siblings > 1;
  else
    need = *clip != 0 && siblings > 1;
  // Shared nodes of these classes are tested regardless of flags and siblings, which also gives
  // them a sphere for their current placement.
  if (placedClass(type) && !(node->flags & kGwNodeSingleParent)) need = true;
  if (need) {
    if (!refreshBounds(node, took)) return false;
    if (cullSphere(node, clip) != 0) return false;
  }
  node->flags |= kGwNodeDrawn;
  return true;
}

void endBounds(bool took) {
  if (took) gRecomputeBounds = false;
}

// The model and the children, under the clip flags the test left.
void drawContents(gwNode* node, uint32_t clip) {
  // The caller must have the node's matrix on the stack already, because both the hook and the
  // children work from the current top.
  if (QModel3D* m = node->model) {
    if (gMorphOverride) {
      m->flags |= kQModMorph;
      m->morphWeight = gMorphWeight;
    }
    if (gModDrawHook) gModDrawHook(node, clip);
  }
  if (node->childCount == 0) return;
  // With the clip stack full the children are skipped, although the model has already gone to the
  // hook.
  if (!gclsPushClip(clip)) return;
  for (int i = 0; i < node->childCount; ++i) gwNodeRender(node->children[i], node->childCount);
  gclsPopClip();
}

// A pushed copy of the current level: true when the level was taken.
bool pushCopy(QMatrix* storage) {
  // The storage itself becomes the stack level, so it must outlive the matching qMtxPop. On a
  // false answer the level is already gone and the caller must not pop.
  qMtxPushCopy(storage);
  return gclsMatrixTaken(storage);
}

// Overwrite nodes draw their subtree see-through over what is there.
bool beginOverwrite(gwNode* node) {
  // Only the outermost overwrite node takes the mode. A nested one gets false, so its endOverwrite
  // does not switch transparency off while the outer subtree is still drawing.
  if (!(node->flags & kGwNodeOverwrite) || gOverwriteMode) return false;
  gOverwriteMode = true;
  gModSetForceTransparent(1);
  return true;
}

void endOverwrite(bool took) {
  if (!took) return;
  gOverwriteMode = false;
  gModSetForceTransparent(0);
}

void renderCamera(gwNode* node, int32_t siblings) {
  uint32_t clip = 0;
  bool took = false;
  if (visible(node, siblings, &clip, &took)) {
    gwCameraData* cam = gclsCamera(node);
    // The camera record supplies the storage, so after the walk worldMatrix holds the placement
    // composed here; renderLOD reads the current camera's worldPosition for its distances.
    if (pushCopy(&cam->worldMatrix)) {
      qMtxFromEuler(&cam->rotation, &cam->position, &kUnitScale);
      bool tookMatrix = false;
      // The matrix was composed anew, so spheres below must follow. If visible() already turned
      // the switch on, tookMatrix stays false and the last endBounds turns it off.
      if (!gRecomputeBounds) gRecomputeBounds = tookMatrix = true;
      drawContents(node, clip);
      endBounds(tookMatrix);
      qMtxPop();
    }
  }
  endBounds(took);
}

void renderLight(gwNode* node, int32_t siblings) {
  uint32_t clip = 0;
  bool took = false;
  if (visible(node, siblings, &clip, &took)) {
    const gwLightData* l = gclsLight(node);
    QMatrix m;
    if (pushCopy(&m)) {
      qMtxFromEuler(&l->orientation, &l->position, &kUnitScale);
      drawContents(node, clip);
      qMtxPop();
    }
  }
  endBounds(took);
}

void renderSound(gwNode* node, int32_t siblings) {
  uint32_t clip = 0;
  bool took = false;
  if (visible(node, siblings, &clip, &took)) {
    const QVec3 p = gclsSound(node)->position;
    QMatrix m;
    if (pushCopy(&m)) {
      qMtxTranslate(p.x, p.y, p.z);
      drawContents(node, clip);
      qMtxPop();
    }
  }
  endBounds(took);
}

void renderAnimate(gwNode* node, int32_t siblings) {
  uint32_t clip = 0;
  bool took = false;
  if (visible(node, siblings, &clip, &took)) {
    gwAnimateData* a = gclsAnimate(node);
    // An animation that is not running adds no transform; boxMatrix treats it the same way, which
    // keeps boxes and drawing in agreement.
    if (a->state & kGwAnimRunning) {
      QMatrix m;
      if (pushCopy(&m)) {
        qMtxMultiply(&a->matrix, 1);
        drawContents(node, clip);
        qMtxPop();
      }
    } else {
      drawContents(node, clip);
    }
  }
  endBounds(took);
}

void renderObject3D(gwNode* node, int32_t siblings) {
  uint32_t clip = 0;
  bool took = false;
  if (!visible(node, siblings, &clip, &took)) {
    endBounds(took);
    return;
  }
  gwObject3DData* o = gclsObject(node);
  bool pushed = false, composed = false;
  // Three ways to place the node: an identity object adds no level, a shared or stale one composes
  // parent and local into its cache, and a fresh single-parent one pushes the cached matrix
  // without any multiplication.
  if (!(o->flags & kGwObjIdentity)) {
    const bool single = node->flags & kGwNodeSingleParent;
    if (!single || (o->flags & kGwObjCacheStale)) {
      if (!pushCopy(&o->cached)) {
        endBounds(took);
        return;
      }
      qMtxMultiply(&o->local, 1);
      // Only a single-parent node may call its cache fresh. A shared one overwrites it for each
      // placement and has to compose it every time.
      if (single) o->flags &= ~kGwObjCacheStale;
      composed = true;
    } else {
      qMtxPush(&o->cached);
      if (!gclsMatrixTaken(&o->cached)) {
        endBounds(took);
        return;
      }
    }
    pushed = true;
  }
  bool tookMatrix = false;
  if (composed && !gRecomputeBounds) gRecomputeBounds = tookMatrix = true;

  const bool tookOverwrite = beginOverwrite(node);
  // Stays false when the stack was full, so the pop below matches a push that really happened.
  const bool pushedOpacity = (o->flags & kGwObjOpacity) && gclsPushOpacity(o->opacity);
  gwNode* sun = nullptr;
  float savedAmbient = 0, savedDiffuse = 0;
  bool setAmbient = false, setDiffuse = false, tookLock = false;
  int savedLock = 0;
  if (node->flags2 & (kGwNode2OverrideAmbient | kGwNode2OverrideDiffuse)) sun = gModGetDirectedLight();
  if (sun && sun->classData) {
    gwLightData* l = gclsLight(sun);
    if (node->flags2 & kGwNode2OverrideAmbient) {
      savedAmbient = l->ambientIntensity;
      // While the lock is on, gwLightMarkChanged leaves the change stamp alone, so a temporary
      // override cannot count as a lighting change through it.
      savedLock = gwLightGetChangeLock();
      gwLightSetChangeLock(1);
      tookLock = true;
      // The intensity is one byte packed into flags2, mapped to 0..1: a stored 51 gives 0.2.
      gwLightSetAmbient(sun, static_cast<float>((node->flags2 >> kGwNode2AmbientValueShift) & 0xFF) / 255.0f);
      setAmbient = true;
    }
    if (node->flags2 & kGwNode2OverrideDiffuse) {
      savedDiffuse = l->diffuseIntensity;
      if (!tookLock) {
        savedLock = gwLightGetChangeLock();
        gwLightSetChangeLock(1);
        tookLock = true;
      }
      gwLightSetDiffuse(sun, static_cast<float>((node->flags2 >> kGwNode2DiffuseValueShift) & 0xFF) / 255.0f);
      setDiffuse = true;
    }
  }
  const bool pushedTint = (o->flags & kGwObjTint) && pushTint(o->tintColor, o->tintFactor);

  const bool draw = !gwCameraObjectHSETest || gwRenderRingIndex <= 0 || siblings == 1 || gOverwriteMode ||
                    (node->model && node->model->haloCount > 0) ||
                    gModIsSphereVisible(&node->sphereCentre, node->sphereRadius);
  if (draw) drawContents(node, clip);

  endOverwrite(tookOverwrite);
  if (pushedOpacity) gclsPopOpacity();
  // The intensities go back while the lock is still held; releasing it first could let the restore
  // itself move the change stamp.
  if (setAmbient) gwLightSetAmbient(sun, savedAmbient);
  if (setDiffuse) gwLightSetDiffuse(sun, savedDiffuse);
  if (tookLock) gwLightSetChangeLock(savedLock);
  if (pushedTint) popTint();
  if (pushed) qMtxPop();
  endBounds(tookMatrix);
  endBounds(took);
}

// Linear fade toward target over the last length of the outer distance.
float scaleFade(float dist, float outer, float length, float target) {
  // Full scale up to outer - length, then a straight line to target. With outer 100, length 20 and
  // target 0.5, distance 90 gives 0.75 and 100 gives 0.5. A length of zero returns before the
  // division.
  if (length <= 0 || dist <= outer - length) return 1;
  return 1 + (dist - (outer - length)) * (target - 1) / length;
}

void renderLOD(gwNode* node, int32_t siblings) {
  if (!(node->flags & kGwNodeActive)) return;
  node->flags &= ~kGwNodeVisit;
  const gwLODData* d = gclsLOD(node);
  const int32_t depth = std::clamp(gwRenderLODDepth, 0, kLODDepth - 1);
  float d2 = gLOD[depth].distanceSq;
  // Without its own distance switch the node is judged by the inherited distance, before any
  // bounds work. The band includes nearSq and excludes farSq, so adjoining bands never both draw.
  if (!d->distanceSwitch && !(d->nearSq <= d2 && d2 < d->farSq)) return;
  bool took = false;
  const bool single = node->flags & kGwNodeSingleParent;
  if ((node->flags2 & kGwNode2Moved) || gRecomputeBounds || !single) {
    recomputeSphere(node);
    if (single) node->flags2 &= ~kGwNode2Moved;
    if (!gRecomputeBounds) gRecomputeBounds = took = true;
  }
  if (d->distanceSwitch) {
    gLOD[depth].centre = node->sphereCentre;
    const gwCameraData* cam = gwCameraCurrentData;
    const float factor = cam ? cam->lodFactor : 1.0f;
    // The factor scales the squared distance: 10 units with a factor of 4 give 400, so the node
    // behaves as if 20 units away. Without a current camera the distance is 0.
    d2 = cam ? qVecDistSq(&cam->worldPosition, &node->sphereCentre) * factor : 0.0f;
    gLOD[depth].distanceSq = d2;
    if (!(d->nearSq <= d2 && d2 < d->farSq)) {
      endBounds(took);
      return;
    }
  }
  const float outer = d->outer;
  // Held at outer so that the fades below end exactly at their targets.
  const float dist = std::min(qMathFastSqrt(d2), outer);

  float scale[3] = {1, 1, 1};
  bool scaled = false;
  for (int axis = 0; axis < 3; ++axis) {
    // The first axis decides for all three; the other axes' switches are not read.
    if (d->uniformScale && axis > 0) {
      scale[axis] = scale[0];
      continue;
    }
    if (d->fadeSwitch[axis] > 0.01f) {
      scale[axis] = scaleFade(dist, outer, d->fadeLength[axis], d->fadeTarget[axis]);
      scaled = true;
    }
  }
  float alpha = 1;
  bool faded = false;
  // Fades to 0 at the outer distance. With outer 100 and a fade of 25, distance 90 gives an alpha
  // of 0.4.
  if (d->opacityFadeOutSwitch > 0.01f) {
    const float m = d->opacityFadeOut;
    if (m > 0 && dist > outer - m) alpha = (outer - dist) / m;
    faded = true;
  }
  // Fades in from the near distance. With nearSq 100 and a fade of 5, distance 12 gives 0.4.
  // Raising the distance to at least r keeps alpha from going negative, and the smaller of both
  // fades wins.
  if (d->opacityFadeInSwitch > 0.01f) {
    const float n = d->opacityFadeIn;
    const float r = qMathFastSqrt(d->nearSq);
    const float raised = std::max(dist, r);
    if (n > 0 && r + n > raised) alpha = std::min(alpha, (raised - r) / n);
    faded = true;
  }

  uint32_t clip = *gModClipFlagTop;
  if (clip != 0 && siblings > 1 && cullSphere(node, &clip) != 0) {
    endBounds(took);
    return;
  }
  node->flags |= kGwNodeDrawn;

  if (gclsPushClip(clip)) {
    if (d->morph) {
      // The weight runs linearly in squared distance. With farSq 400 and morphLengthSq 100 it
      // starts at 300, and d2 of 350 gives 0.5. The second comparison keeps the divisor above
      // zero.
      const float m = d->farSq - d->morphLengthSq;
      gMorphOverride = true;
      gMorphWeight = (d2 <= m || d->farSq <= m) ? 0.0f : (d2 - m) / (d->farSq - m);
    }
    // Children need a level of their own in gLOD; past the last one they are not drawn.
    if (node->childCount > 0 && gwRenderLODDepth + 1 < kLODDepth) {
      gLOD[depth + 1] = gLOD[depth];
      ++gwRenderLODDepth;
      QMatrix scaledMatrix;
      const bool pushedScale = scaled && pushCopy(&scaledMatrix);
      if (pushedScale) qMtxScale(scale[0], scale[1], scale[2]);
      const bool pushedOpacity = faded && gclsPushOpacity(alpha);
      const bool tookOverwrite = beginOverwrite(node);
      for (int i = 0; i < node->childCount; ++i) gwNodeRender(node->children[i], node->childCount);
      endOverwrite(tookOverwrite);
      if (pushedOpacity) gclsPopOpacity();
      if (pushedScale) qMtxPop();
      --gwRenderLODDepth;
    }
    gMorphOverride = false;
    gclsPopClip();
  }
  endBounds(took);
}

// Sequence and switch: the test only inside a tested parent with siblings.
bool groupVisible(gwNode* node, int32_t siblings, uint32_t* clip, bool* took) {
  if (!(node->flags & kGwNodeActive)) return false;
  node->flags &= ~kGwNodeVisit;
  *clip = *gModClipFlagTop;
  if (*clip != 0 && siblings > 1) {
    // The answer can be ignored: refreshBounds only fails for an object3d, and this is called for
    // sequences and switches.
    refreshBounds(node, took);
    if (cullSphere(node, clip) != 0) return false;
  }
  node->flags |= kGwNodeDrawn;
  return true;
}

void renderSequence(gwNode* node, int32_t siblings) {
  const gwSequenceData* s = gclsSequence(node);
  if (!s->active) return;
  uint32_t clip = 0;
  bool took = false;
  if (groupVisible(node, siblings, &clip, &took) && s->current >= 0 && s->current < s->count && s->steps &&
      s->steps[s->current].child && gclsPushClip(clip)) {
    // The sibling count is that of all children, not 1, so the current step's child is still
    // tested on its own.
    gwNodeRender(s->steps[s->current].child, node->childCount);
    gclsPopClip();
  }
  endBounds(took);
}

void renderSwitch(gwNode* node, int32_t siblings) {
  const gwSwitchData* s = static_cast<const gwSwitchData*>(node->classData);
  uint32_t clip = 0;
  bool took = false;
  if (s->state >= 0 && groupVisible(node, siblings, &clip, &took) && gclsPushClip(clip)) {
    const uint32_t mask = s->masks[s->state];
    // The mask has 32 bits and repeats for longer child lists: child 33 follows bit 1.
    for (int i = 0; i < node->childCount; ++i)
      if (mask & (1u << (i % 32))) gwNodeRender(node->children[i], node->childCount);
    gclsPopClip();
  }
  endBounds(took);
}

}  // namespace

bool gclsPushOpacity(float value) {
  if (gOpacityTop + 1 >= kOpacityDepth) return false;
  gOpacity[++gOpacityTop] = value;
  gModSetOpacity(value);
  return true;
}

void gclsPopOpacity() {
  if (gOpacityTop < 0) return;
  --gOpacityTop;
  gModSetOpacity(gOpacityTop >= 0 ? gOpacity[gOpacityTop] : 1.0f);
}

bool gclsPushClip(uint32_t clip) {
  // Keeps the top inside the array: a push is refused once the last slot is in use.
  if (gModClipFlagTop >= gModClipFlagStack + kQModClipStackDepth - 1) return false;
  *++gModClipFlagTop = clip;
  return true;
}

void gclsPopClip() {
  // The bottom level always stays, since the walk reads *gModClipFlagTop without a check.
  if (gModClipFlagTop > gModClipFlagStack) --gModClipFlagTop;
}

// Returns the hook that was set so that the caller can put it back. Null restores the empty hook.
gwRenderHook gwSetPreRenderHook(gwRenderHook hook) {
  const gwRenderHook previous = gPreHook;
  gPreHook = hook ? hook : noHook;
  return previous;
}

gwRenderHook gwSetPostRenderHook(gwRenderHook hook) {
  const gwRenderHook previous = gPostHook;
  gPostHook = hook ? hook : noHook;
  return previous;
}

void gwRenderSetMorphOverride(int on, float weight) {
  gMorphOverride = on != 0;
  gMorphWeight = weight;
}

// Number of levels in use; 0 means that each push has been popped.
int32_t gwRenderOpacityDepth() { return gOpacityTop + 1; }
int32_t gwRenderTintDepth() { return gTintTop + 1; }

// The sibling count comes from the parent and decides whether the class routines may skip the
// sphere test. The hooks run even when the node turns out to be culled, but not when its zone is
// inactive.
void gwNodeRender(gwNode* node, int32_t siblings) {
  if (!node) return;
  if (!gModIdIsActive(node->zoneId)) return;
  if (node->flags2 & kGwNode2PreRender) gPreHook(node);
  if (!node->classData && node->classType != kGwClassNone) {
    // A node whose class record is gone has nothing to draw.
  } else {
    switch (node->classType) {
      case kGwClassCamera:
        renderCamera(node, siblings);
        break;
      case kGwClassObject3D:
        renderObject3D(node, siblings);
        break;
      case kGwClassLOD:
        renderLOD(node, siblings);
        break;
      case kGwClassSequence:
        renderSequence(node, siblings);
        break;
      case kGwClassAnimate:
        renderAnimate(node, siblings);
        break;
      case kGwClassLight:
        renderLight(node, siblings);
        break;
      case kGwClassSound:
        renderSound(node, siblings);
        break;
      case kGwClassSwitch:
        renderSwitch(node, siblings);
        break;
      default:
        std::fprintf(stderr, "Unrecognized node rendering type: %s\n", node->name);
        break;
    }
  }
  if (node->flags2 & kGwNode2PostRender) gPostHook(node);
}
