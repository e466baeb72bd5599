// Switch, sound, animate, sequence and LOD nodes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcls_internal.h"
#include "gmod.h"
#include "qsnd.h"
#include "qutl_clock.h"

namespace {


// Stops a sound node's voice, gives back its hold and forgets it.
void stopVoice(gwSoundData* d) {
  if (!d->voice) return;
  qSndStop(d->voice);
  // The hold is given back only if it was obtained, and the flag is cleared with it so that a
  // second call cannot release it twice.
  if (d->flags & kGwSoundHeld) {
    qSndReleaseVoice(d->voice);
    d->flags &= ~kGwSoundHeld;
  }
  d->voice = nullptr;
}

void holdVoice(gwSoundData* d) {
  // The flag is set only when the hold succeeds. A null voice, from a sound that could not start,
  // is left alone.
  if (d->voice && qSndHoldVoice(d->voice)) d->flags |= kGwSoundHeld;
}

// Interpolates first and scales afterwards, each axis by itself: from 2 to 4 at f 0.5 with scale 3
// gives 9.
QVec3 lerpScaled(const QVec3& a, const QVec3& b, float f, const QVec3& scale) {
  return QVec3{(a.x + (b.x - a.x) * f) * scale.x, (a.y + (b.y - a.y) * f) * scale.y, (a.z + (b.z - a.z) * f) * scale.z};
}

}  // namespace

// ============================================================================
// Switch
// ============================================================================

int gwSwitchAddChild(gwNode* node, gwNode* child) {
  if (!node) return GCLS_NULL_NODE();
  // The data is checked but not the class, so unlike most operations here this one does not refuse
  // a node of another class.
  if (!node->classData) return GCLS_NULL_DATA();
  return gwNodeLinkChild(node, child);
}

int gwSwitchRemoveChild(gwNode* node, gwNode* child) { return gwNodeUnlinkChild(node, child); }

// ============================================================================
// Sound
// ============================================================================

gwNode* gwSoundNew() {
  gwNode* node = gwNodeNew();
  // The record comes zeroed, so only fields that start at something else are set below; voice,
  // sound and worlds begin null.
  auto* d = static_cast<gwSoundData*>(gclsAllocData(sizeof(gwSoundData)));
  d->flags = kGwSoundChanged;
  d->mode = 1;
  d->ranges[0] = 32;
  d->ranges[1] = 64;
  d->ranges[2] = 4096;
  d->ranges[3] = 0.03125f;
  node->classType = kGwClassSound;
  node->classData = d;
  // Minimum corner 1,1,-2, then maximum corner 2,2,-1: a cube with sides of one unit.
  const float box[6] = {1, 1, -2, 2, 2, -1};
  std::copy(box, box + 6, node->ownBox);
  node->box = node->ownBox;
  node->flags |= kGwNodeHasBox;
  // Must follow the setting of class type and data, since gwSoundSetActive checks both and would
  // otherwise return an error with the node still inactive.
  gwSoundSetActive(node, 1);
  gwListPushFront(kGwListSounds, node);
  return node;
}

int gwSoundFree(gwNode* node) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  // The voice is stopped before the world check, so a refused deletion still silences the sound,
  // though the node stays.
  stopVoice(d);
  if (d->worldCount > 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: Line %d: ERROR deleting sound; Sound attached to %d world nodes.\n",
                __FILE__, __LINE__, d->worldCount);
    return 1;
  }
  qfree(d->worlds);
  d->worlds = nullptr;
  return gwNodeDelete(node);
}

int gwSoundRemoveChild(gwNode* node, gwNode* child) { return gwNodeUnlinkChild(node, child); }

int gwSoundSetName(gwNode* node, const char* name) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  if (!name) return 1;
  // Longer names are cut to kGwNameChars - 1 characters. strncpy writes no terminator in that
  // case, so the next line adds it, and the lookup then uses the cut name.
  std::strncpy(d->name, name, kGwNameChars - 1);
  d->name[kGwNameChars - 1] = '\0';
  d->sound = qSndFind(d->name);
  d->flags |= kGwSoundChanged;
  d->voice = nullptr;
  return 0;
}

int gwSoundSetActive(gwNode* node, int on) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  // Switching on only sets the flag; the voice is started by the next gwSoundUpdate. Values other
  // than 0 and 1 change nothing.
  if (d->voice && on == 0) {
    stopVoice(d);
    node->flags &= ~kGwNodeActive;
  } else if (on == 1) {
    node->flags |= kGwNodeActive;
  } else if (on == 0) {
    node->flags &= ~kGwNodeActive;
  }
  return 0;
}

int gwSoundSetTranslate(gwNode* node, float x, float y, float z) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  d->position = QVec3{x, y, z};
  // The positioned mark makes even a sound without a parent play in 3D.
  d->flags |= kGwSoundChanged | kGwSoundPositioned;
  return 0;
}

int gwSoundGetTranslate(gwNode* node, float* x, float* y, float* z) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  *x = d->position.x;
  *y = d->position.y;
  *z = d->position.z;
  return 0;
}

int gwSoundGetWorldPosition(gwNode* node, gwSoundData* data) {
  if (!node) return GCLS_NULL_NODE();
  if (!data) return GCLS_NULL_DATA();
  QMatrix m;
  // The matrix is written even on failure, as the identity, so the position is then 0,0,0 and the
  // status still reaches the caller.
  const int r = gclsWorldMatrixOf(node, &m);
  data->worldPosition = QVec3{m.m[9], m.m[10], m.m[11]};
  return r;
}

int gwSoundUpdate(gwNode* node) {
  DATA_OR_RETURN(gwSoundData, d, node, kGwClassSound);
  if (!(node->flags & kGwNodeActive)) return 0;
  // The choice between flat and 3D is made only while there is no voice: a sound under a parent,
  // or one given a position, becomes 3D. Nothing in this function clears the mark again.
  if (!d->voice && (gwNodeGetRoot(node) != node || (d->flags & kGwSoundPositioned))) d->flags |= kGwSound3D;
  if (d->flags & kGwSound3D) {
    gwSoundGetWorldPosition(node, d);
    if (d->voice) {
      // A voice that exists is only moved, never started a second time. If starting fails, voice
      // stays null and the next update tries again.
      qSndUpdate3D(d->voice, &d->worldPosition.x, nullptr);
    } else {
      d->voice = qSndPlayAt(d->sound, 1.0f, &d->worldPosition.x, nullptr);
      holdVoice(d);
    }
  } else if (!d->voice) {
    d->voice = qSndPlay(d->sound, 1.0f);
    holdVoice(d);
  }
  d->flags &= ~kGwSoundChanged;
  return 0;
}

// ============================================================================
// Animate
// ============================================================================

int gwAnimateAddChild(gwNode* node, gwNode* child) { return gwNodeLinkChild(node, child); }
int gwAnimateRemoveChild(gwNode* node, gwNode* child) { return gwNodeUnlinkChild(node, child); }
int gwAnimateFree(gwNode* node) { return gwNodeDelete(node); }

int gwAnimateAdvance(gwNode* node) {
  DATA_OR_RETURN(gwAnimateData, a, node, kGwClassAnimate);
  if (!(a->state & kGwAnimRunning)) return 0;
  const float dt = qUtlFrameDelta();
  // A track that ended in the previous advance stops here, one call late, so the pose at time 0 is
  // still applied before running is cleared.
  if (a->trackState == kGwTrackEnded) {
    a->state &= ~kGwAnimRunning;
  } else {
    a->time += dt;
    if (a->time > a->duration) {
      // Mode -1 plays once and returns to the first key. Any other mode repeats without counting.
      if (a->loopMode == -1) {
        a->time = 0;
        a->trackState = kGwTrackEnded;
      } else {
        // The overshoot is kept so that the loop does not drift with the frame rate: with duration
        // 2 and loopStart 0.5, a time of 2.1 becomes 0.6.
        a->time = a->loopStart + (a->time - a->duration);
      }
    } else if (a->loopMode != -1 && a->time > a->loopEnd) {
      a->time = a->loopStart + (a->time - a->loopEnd);
    }
  }
  if (a->keys && a->keyCount > 0) {
    // Keys are spread evenly over the duration. Five keys over 2 seconds at time 0.75 give 4 *
    // 0.75 / 2 = 1.5, halfway between keys 1 and 2. A zero duration gives the first key.
    const float position = a->duration > 0 ? (a->keyCount - 1) * a->time / a->duration : 0;
    const int last = a->keyCount - 1;
    const int i = std::clamp(static_cast<int>(std::floor(position)), 0, last);
    // At the last key both ends are the same key, so nothing is read past the array.
    const int next = std::min(i + 1, last);
    const float f = std::clamp(position - static_cast<float>(i), 0.0f, 1.0f);
    const gwAnimateKey& k0 = a->keys[i];
    const gwAnimateKey& k1 = a->keys[next];
    // Angles are blended as plain numbers, so a turn is not shortened across a full circle.
    a->angles = lerpScaled(k0.angles, k1.angles, f, a->angleScale);
    a->translation = lerpScaled(k0.translation, k1.translation, f, a->translationScale);
    a->scale = lerpScaled(k0.scale, k1.scale, f, a->scaleScale);
  }
  a->flags |= kGwAnimRebuild;
  gwNodeQueueUpdate(node, 0);
  return 0;
}

// ============================================================================
// Sequence
// ============================================================================

gwNode* gwSequenceNew() {
  gwNode* node = gwNodeNew();
  auto* s = static_cast<gwSequenceData*>(gclsAllocData(sizeof(gwSequenceData)));
  // The steps advance by adding direction, so the zero of the fresh record would keep the sequence
  // on one child. The active field does stay zero, and the sequence waits for gwSequenceSetActive.
  s->direction = 1;
  node->classType = kGwClassSequence;
  node->classData = s;
  gwListPushFront(kGwListSequences, node);
  return node;
}

int gwSequenceAddChild(gwNode* seq, gwNode* child, int32_t index, float time) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  if (!child) return GCLS_NULL_NODE();
  // The step goes between existing ones or after the last: any other index
  // would write outside the steps.
  if (index < 0 || index > s->count) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR adding child %s to sequence %s at %d; it has %d children.",
                child->name, seq->name, index, s->count);
    return 1;
  }
  // Linking comes first, so a refused link leaves the step list as it was.
  const int r = gwNodeLinkChild(seq, child);
  if (r) return r;
  auto* steps = static_cast<gwSequenceStep*>(qrealloc(s->steps, static_cast<int32_t>(sizeof(gwSequenceStep) * (s->count + 1))));
  if (!steps) gwFatalAbort("GameQ node resource failure: restarting your game usually solves this.");
  s->steps = steps;
  // Moves from the end so that no step is overwritten before it is copied: inserting at 1 among
  // three moves step 2 to 3, then 1 to 2.
  for (int32_t i = s->count; i > index; --i) s->steps[i] = s->steps[i - 1];
  s->steps[index] = gwSequenceStep{child, time};
  ++s->count;
  return 0;
}

int gwSequenceRemoveChild(gwNode* seq, gwNode* child) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  const int r = gwNodeUnlinkChild(seq, child);
  if (r) return r;
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->steps[i].child != child) continue;
    // Closes the gap and keeps the order. The array is not shrunk; the next gwSequenceAddChild
    // sizes it from count.
    for (int32_t j = i + 1; j < s->count; ++j) s->steps[j - 1] = s->steps[j];
    --s->count;
    break;
  }
  // Keeps current a valid index after the last step went, and makes it 0 when none are left.
  if (s->current >= s->count) s->current = 0;
  return 0;
}

int gwSequenceSetActive(gwNode* seq, int32_t value) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  // Neither elapsed nor current is reset, so a sequence switched on again resumes where it stood.
  s->active = value;
  return 0;
}

int gwSequenceSetRepeat(gwNode* seq, int32_t value) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  // Zero ends the sequence at the first end it reaches; any other value keeps it going.
  s->repeat = value;
  return 0;
}

int gwSequenceSetLoop(gwNode* seq, int32_t value) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  // Nonzero goes round from the last child to the first; zero turns back at each end.
  s->loop = value;
  return 0;
}

int gwSequenceSetPause(gwNode* seq, int32_t value) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  s->pause = value;
  return 0;
}

int gwSequenceAdvance(gwNode* seq) {
  DATA_OR_RETURN(gwSequenceData, s, seq, kGwClassSequence);
  if (s->pause || !s->active || s->count <= 0) return 0;
  s->elapsed += qUtlFrameDelta();
  if (s->current < 0 || s->current >= s->count) s->current = 0;
  // Children shown for no time at all would let the loop below spin for
  // ever; once every child has passed without using time it stops.
  int32_t idle = 0;
  // One long frame may pass several children. With times 1 and 2, loop on and 3.5 elapsed, both
  // are passed and child 0 is left with 0.5 used. An exactly equal time does not move on.
  while (s->elapsed > s->steps[s->current].time) {
    const float time = s->steps[s->current].time;
    idle = time > 0 ? 0 : idle + 1;
    // Twice the count, because a sequence that turns back may need a pass each way to meet every
    // child. Any child with a positive time sets the counter back to 0.
    if (idle > 2 * s->count) {
      s->elapsed = 0;
      break;
    }
    s->elapsed -= time;
    s->current += s->direction;
    bool end = false;
    if (s->current >= s->count) {
      if (s->loop) {
        s->current = 0;
      } else {
        // The turning child is shown again before the way back: three children run 0, 1, 2, 2, 1,
        // 0, 0, 1.
        s->current = s->count - 1;
        s->direction = -s->direction;
      }
      end = true;
    } else if (s->current < 0) {
      if (s->loop) {
        s->current = s->count - 1;
      } else {
        s->current = 0;
        s->direction = -s->direction;
      }
      end = true;
    }
    // Reaching either end counts, so without loop one pass in a single direction is enough to
    // finish.
    if (end && s->repeat == 0) s->active = 0;
  }
  return 0;
}

// ============================================================================
// LOD
// ============================================================================

gwNode* gwLODNew() {
  gwNode* node = gwNodeNew();
  auto* l = static_cast<gwLODData*>(gclsAllocData(sizeof(gwLODData)));
  l->distanceSwitch = 1;
  // The outer distance is kept plain and the far one squared, so the two defaults agree: 1000 *
  // 1000 is 1000000.
  l->outer = 1000;
  l->farSq = 1000000;
  l->uniformScale = 1;
  node->classType = kGwClassLOD;
  node->classData = l;
  return node;
}

int gwLODAddChild(gwNode* lod, gwNode* child) { return gwNodeLinkChild(lod, child); }

int gwLODRemoveChild(gwNode* lod, gwNode* child) {
  // The status of the unlinking is dropped, and callers get 0 even when child was not linked here.
  gwNodeUnlinkChild(lod, child);
  return 0;
}

int gwLODSetDistanceSwitch(gwNode* lod, int on) {
  DATA_OR_RETURN(gwLODData, l, lod, kGwClassLOD);
  l->distanceSwitch = on;
  return 0;
}

int gwLODSetMorph(gwNode* lod, int on, float length) {
  DATA_OR_RETURN(gwLODData, l, lod, kGwClassLOD);
  l->morph = on;
  // Stored squared, so 20 becomes 400. Switching morph off keeps the former length.
  if (on) l->morphLengthSq = length * length;
  return 0;
}

int gwLODComputeScale(gwNode* lod) {
  DATA_OR_RETURN(gwLODData, l, lod, kGwClassLOD);
  const float d = l->nearSq > 0 ? qMathFastSqrt(l->nearSq) : 0;
  // A uniform scale is worked out on the first axis only and copied to the other two at the end.
  const int axes = l->uniformScale ? 1 : 3;
  for (int axis = 0; axis < axes; ++axis) {
    if (!(l->fadeSwitch[axis] > 0.01f)) {
      l->boundsScale[axis] = 0;
      continue;
    }
    // With near 950, outer 1000, length 100 and target 3, the fade begins at 900, so e is 1 + 50 *
    // 2 / 100 = 2, the scale at the near distance, and f is 3, the scale at the outer one.
    const float length = l->fadeLength[axis], target = l->fadeTarget[axis];
    // Without a fade length there is no fade zone to be inside.
    const float e = (length != 0 && d > l->outer - length) ? 1 + (d - (l->outer - length)) * (target - 1) / length : 1;
    const float f = length > 0 ? target : 1;
    // The fade is linear, so its largest scale lies at one of the two ends. Taking the larger
    // covers growing and shrinking fades: a target of 0.5 in the example above gives 0.75 and 0.5,
    // and 0.75 is kept.
    l->boundsScale[axis] = std::max(e, f);
  }
  if (l->uniformScale) l->boundsScale[1] = l->boundsScale[2] = l->boundsScale[0];
  return 0;
}

int gwLODShadowPass(gwNode* lod) {
  DATA_OR_RETURN(gwLODData, l, lod, kGwClassLOD);
  if (!(lod->flags & kGwNodeActive)) return 0;
  lod->flags &= ~kGwNodeVisit;
  // Only a level whose range starts at distance zero goes into the shadow pass, so the farther
  // levels of the same object add nothing. The visit mark has been cleared by then in either case.
  if (l->nearSq > 0) return 0;
  lod->flags |= kGwNodeDrawn;
  if (lod->model) gModShadowRenderModel(lod->model);
  for (int i = 0; i < lod->childCount; ++i) gModShadowRenderNode(lod->children[i]);
  return 0;
}
