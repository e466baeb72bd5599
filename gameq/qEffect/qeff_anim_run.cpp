// The animation run time: activation and the four starts, instance chains,
// the runner tick with its gates, running a sequence's script, stopping,
// finishing, resetting, holding and restarting.
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "qeff_internal.h"
#include "qerr.h"
#include "qutl_clock.h"
#include "qwep.h"

namespace {

// Errors raised through here carry this function's own file and line, so the text has to tell the
// cases apart.
void report(const char* text) { qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text); }

// A held run still counts as running: holding changes the state but leaves the runner's callback
// in place.
bool isRunning(const QAnimDef* d) { return d->state == kQAnimRunning || d->state == kQAnimHeldRunning; }

// A null position or angles leaves that part of the transform as it is. Nodes that are neither
// cameras nor 3D objects are not moved.
void placeRoot(gwNode* n, const QVec3* position, const QVec3* angles) {
  if (!n) return;
  if (n->classType == kGwClassCamera) {
    if (position) gwCameraSetTranslate(n, position->x, position->y, position->z);
    if (angles) gwCameraSetRotate(n, angles->x, angles->y, angles->z);
  } else if (n->classType == kGwClassObject3D) {
    if (position) gwObject3DTranslate(n, position->x, position->y, position->z);
    if (angles) gwObject3DRotate(n, angles->x, angles->y, angles->z);
  }
}

// Mandatory entries must hold one by one, while optional ones are counted against prereqsRequired.
// With three optional entries, prereqsRequired at 2 and one of them met, held is 1 and the start
// is refused.
bool prerequisitesHold(QAnimDef* d) {
  int held = 0;
  for (auto& p : d->prereqs) {
    bool ok;
    if (p.kind == 1) {
      // The lookup result is kept in the entry, so the name is searched until it is found once. A
      // name that finds nothing fails the whole check, even for an optional entry.
      if (!p.def) p.def = qEffAnimFindByName(p.animName);
      if (!p.def) return false;
      // Any state other than bound or idle satisfies this, so a stopped or held definition counts
      // as well as a running one.
      ok = p.def->state != kQAnimBound && p.def->state != kQAnimIdle;
    } else if (p.kind == 2) {
      // The node's active flag must equal bit 0 of nodeFlags, so an entry can ask for an inactive
      // node too. A missing node fails.
      ok = p.node && ((p.node->flags & kGwNodeActive) != 0) == ((p.nodeFlags & 1) != 0);
    } else {
      continue;
    }
    if (!p.optional && !ok) return false;
    if (p.optional && ok) ++held;
  }
  return held >= d->prereqsRequired;
}

// Hands out waits from 1 to 10 in rotation, so definitions that fail their gates together are not
// all tested again on the same frame. When stagger is 10 the caller waits ten ticks and the next
// one gets 1.
void restartCountdown(QAnimDef* d) {
  d->gateCountdown = gAnim.stagger;
  if (++gAnim.stagger > 10) gAnim.stagger = 1;
}

// The id 255 matches everything, whether it is the object's zone or an entry in the active list.
// Element 0 of the list is its count, capped at the three ids that can be stored.
bool zoneIn(uint8_t zone) {
  if (zone == 255) return true;
  const int count = gAnim.zones[0] > 3 ? 3 : gAnim.zones[0];
  for (int i = 1; i <= count; ++i)
    if (gAnim.zones[i] == zone || gAnim.zones[i] == 255) return true;
  return false;
}

// Whether a gated definition may run this frame.
bool gatePasses(QAnimDef* d) {
  const uint32_t gates = d->flags & (kQAnimRangeGated | kQAnimVisibilityGated | kQAnimZoneGated);
  if (!gates) return true;
  // Each waiting tick is used up here without testing the gates. A countdown of 3 skips three
  // ticks and the gates are tested on the fourth.
  if (d->gateCountdown) {
    --d->gateCountdown;
    return false;
  }
  if (gates & kQAnimRangeGated) {
    // Until a view point has been set, range-gated definitions do not run. No countdown is
    // started, so they are tested again on the very next tick.
    if (!gAnim.viewerSet) return false;
    QVec3 p{};
    gwNodeGetWorldPosition(d->object, &p);
    const float dx = p.x - gAnim.viewer.x, dy = p.y - gAnim.viewer.y, dz = p.z - gAnim.viewer.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    // The limits are compared with the squared distance, which avoids a square root. An object 30
    // units away gives 900. The lower limit is inclusive and the upper one exclusive, and the
    // negated form also rejects a NaN.
    if (sq < d->rangeMin || !(sq < d->rangeMax)) {
      restartCountdown(d);
      return false;
    }
  }
  if (gates & kQAnimZoneGated) {
    if (!gAnim.zonesSet) return false;
    if (!d->object || !zoneIn(d->object->zoneId)) {
      restartCountdown(d);
      return false;
    }
  }
  if (gates & kQAnimVisibilityGated) {
    if (!d->object || !(d->object->flags & kGwNodeDrawn)) {
      restartCountdown(d);
      return false;
    }
    // Passing the gate uses up the drawn flag, so it must be set again before the next tick can
    // pass. Left set, a node drawn once would keep the gate open. This gate comes last so that a
    // failure in the others does not consume the flag.
    d->object->flags &= ~kGwNodeDrawn;
  }
  return true;
}

// Advances one instance by a frame. A tick refused by the gates adds nothing to the clock, so the
// animation freezes and later goes on from where it was. Sequences in other states, such as armed
// ones, are passed over until something sets them running.
void runnerTick(gwNode* node) {
  QAnimDef* d = static_cast<QAnimDef*>(node->owner);
  if (!d || !gatePasses(d)) return;
  const float dt = qeffFrameTime();
  d->clock += dt;
  bool unfinished = false;
  for (auto& s : d->sequences) {
    if (s.status == kQSeqRunning || s.status == kQSeqContinuing) {
      // Set again for each sequence, because qEffAnimRunSequence takes its time step from this
      // shared field rather than from an argument.
      gAnim.remaining = dt;
      if (qEffAnimRunSequence(d, &s) < 0 && d->state != ANIM_STATE_INVALID) {
        report("Corrupt animation");
        d->state = ANIM_STATE_INVALID;
      }
    }
    // A retest ends this tick's work for the sequence but must keep the instance alive, so it goes
    // back to running for the next tick.
    if (s.status == kQSeqRetest) {
      s.status = kQSeqRunning;
      unfinished = true;
    } else if (s.status == kQSeqRunning || s.status == kQSeqContinuing) {
      unfinished = true;
    }
  }
  // A handler may have stopped the instance during this tick, which changes the node's action.
  // Without that test a stop delay just begun would be started over by a second stop.
  if (!unfinished && d->state != ANIM_STATE_INVALID && node->action == runnerTick) qEffAnimStop(d);
}

// Waits out the stop delay that qEffAnimStop began by zeroing the clock, then resets with the
// nodes restored. The reset replaces this callback, so it fires once per stop.
void stopDelayTick(gwNode* node) {
  QAnimDef* d = static_cast<QAnimDef*>(node->owner);
  if (!d) return;
  d->clock += qeffFrameTime();
  if (d->clock > d->stopDelay) qEffAnimResetAndRecord(d, nullptr);
}

// Continues a reset script that qEffAnimReset could not complete in its first pass. qEffAnimFinish
// is put off until the script is done, because it detaches the root and clears the runner's
// callback.
void resetTick(gwNode* node) {
  QAnimDef* d = static_cast<QAnimDef*>(node->owner);
  if (!d) return;
  const float dt = qeffFrameTime();
  d->clock += dt;
  if (d->reset.status == kQSeqRunning || d->reset.status == kQSeqContinuing) {
    gAnim.remaining = dt;
    if (qEffAnimRunSequence(d, &d->reset) < 0) {
      report("Corrupt animation");
      d->state = ANIM_STATE_INVALID;
      return;
    }
  }
  if (d->reset.status != kQSeqRunning && d->reset.status != kQSeqContinuing) qEffAnimFinish(d);
}

// Creates the runner node on first use and keeps it for later runs. The ticks find their
// definition through the node's owner, so that is set on every call.
gwNode* ensureRunner(QAnimDef* d) {
  if (!d->runner) {
    d->runner = gwObject3DNew();
    char name[kGwNameChars];
    std::snprintf(name, sizeof name, "_%s", d->name);
    gwNodeSetName(d->runner, name);
    gwNodeSetActionPriority(d->runner, d->priority);
  }
  d->runner->owner = d;
  return d->runner;
}

QAnimDef* lastOf(QAnimDef* d) {
  while (d->next) d = d->next;
  return d;
}

// Activation shared by the starts; the instance that runs, or null.
QAnimDef* activate(QAnimDef* def, gwNode* root) {
  if (!def || def->state == kQAnimHeld || def->state == ANIM_STATE_INVALID || def->state == kQAnimHeldRunning)
    return nullptr;
  // A stopDelay within 0.1 of -99 marks a definition that will not start again while it is running
  // or stopped. A reset that finishes leaves it idle, and it can then start once more.
  if ((def->state == kQAnimRunning || def->state == kQAnimStopped) && std::fabs(def->stopDelay + 99.0f) < 0.1f)
    return nullptr;
  QAnimDef* inst = def;
  bool cloned = false;
  if (def->state == kQAnimRunning) {
    // When the root was placed in the world by a start, the same root argument may be used many
    // times over: the first instance in the chain that is not running is taken, or the last one is
    // cloned.
    if (def->flags & kQAnimPlacedRoot) {
      QAnimDef* i = def;
      while (i->state == kQAnimRunning && i->next) i = i->next;
      if (i->state == kQAnimRunning) {
        QAnimDef* c = qEffAnimClone(i, root);
        if (!c) return nullptr;
        i->next = c;
        inst = c;
        cloned = true;
      } else {
        inst = i;
      }
    } else {
      if (!root) return nullptr;
      QAnimDef* free = nullptr;
      for (QAnimDef* i = def; i; i = i->next) {
        // One root carries at most one running instance of this chain, so a second start on it is
        // refused.
        if (i->state == kQAnimRunning && i->root == root) return nullptr;
        if (i->state != kQAnimRunning && qeffValid(i) && i->state != kQAnimHeld && i->state != kQAnimHeldRunning)
          free = i;
      }
      if (free) {
        inst = free;
      } else {
        QAnimDef* c = qEffAnimClone(lastOf(def), root);
        if (!c) return nullptr;
        lastOf(def)->next = c;
        inst = c;
        cloned = true;
      }
    }
  }
  // A clone was already made for this root, so only a reused instance has to be rebound.
  if (root && !cloned && root != inst->root && qEffAnimRebind(inst, root) != 0) return nullptr;
  if (!prerequisitesHold(inst)) return nullptr;
  if (inst->flags & kQAnimAutoReset) qEffAnimReset(inst, nullptr, cloned && (def->flags & kQAnimPlacedRoot) ? 1 : 0);
  gwNode* top = gwNodeGetRoot(inst->root);
  // A root whose topmost node is neither the world nor a camera is not in the scene yet, so it is
  // added. The flag records that, and qEffAnimFinish uses it to take out only roots that were put
  // in here.
  if (top && top != gAnim.world && top->classType != kGwClassCamera && top->classType != kGwClassWorld) {
    if (!gAnim.world || gwWorldAddChild(gAnim.world, inst->root) != 0) return nullptr;
    inst->flags |= kQAnimPlacedRoot;
  } else {
    inst->flags &= ~kQAnimPlacedRoot;
  }
  inst->clock = 0;
  // Must come before the sequences run, or the saved states would already contain the animation's
  // own changes.
  if (!(inst->flags & kQAnimNoSaveAtStart)) qeffSaveNodeStates(inst);
  for (auto& s : inst->sequences) {
    s.loopCount = 0;
    s.loopTime = 0;
    qeffRewind(&s);
  }
  gwNodeSetActionCallback(ensureRunner(inst), runnerTick);
  inst->state = kQAnimRunning;
  return inst;
}

// The vector is stored as given, but the flag is set only if some axis exceeds 0.01 in size. A
// velocity of (0.005, 0, 0) is therefore kept yet not flagged.
void setVelocity(QAnimDef* d, const QVec3* v) {
  d->velocity = v ? *v : QVec3{};
  const bool any = v && (std::fabs(v->x) > 0.01f || std::fabs(v->y) > 0.01f || std::fabs(v->z) > 0.01f);
  if (any)
    d->flags |= kQAnimHasVelocity;
  else
    d->flags &= ~kQAnimHasVelocity;
}

// Ends a run for a reset of the same root: the runner stops ticking and the
// game hears of the stop; the reset that follows finishes it.
void stopForReset(QAnimDef* d) {
  if (d->runner) gwNodeSetActionCallback(d->runner, nullptr);
  // A stop with a delay has told the game already.
  if (d->callback && !d->stopTickPending) d->callback(d, d->callbackData, 0);
  d->stopTickPending = false;
}

}  // namespace

// Puts the normal tick back on the runner without touching state, clock or sequences.
void qEffAnimResumeRunner(QAnimDef* d) {
  if (!d) return;
  gwNodeSetActionCallback(ensureRunner(d), runnerTick);
}

float qeffFrameTime() { return qUtlFrameDelta(); }

// Goes back to the first event and the status the sequence began with, so an armed sequence waits
// again instead of running.
void qeffRewind(QAnimSequence* s) {
  s->clock = 0;
  s->sinceLast = 0;
  s->status = s->initialStatus;
  s->current = 0;
}

// Missing vectors count as zero, so a placed root goes to the origin when no position is given. A
// root that already belonged to the scene is not moved. The record names the definition passed in,
// not the instance chosen from its chain.
QAnimDef* qEffAnimStart(QAnimDef* def, gwNode* root, const float* position, const float* rotation,
                        const float* velocity) {
  QAnimDef* inst = activate(def, root);
  if (!inst) return nullptr;
  const QVec3 p = position ? QVec3{position[0], position[1], position[2]} : QVec3{};
  const QVec3 r = rotation ? QVec3{rotation[0], rotation[1], rotation[2]} : QVec3{};
  const QVec3 v = velocity ? QVec3{velocity[0], velocity[1], velocity[2]} : QVec3{};
  if (inst->flags & kQAnimPlacedRoot) placeRoot(inst->root, &p, (inst->flags & kQAnimKeepRotation) ? nullptr : &r);
  setVelocity(inst, &v);
  // An instance may be reused after an attached start, so its old targets have to be cleared.
  inst->target = inst->target2 = nullptr;
  qeffMakeRecord(1, def, root ? root : inst->root, &p, &r, &v, nullptr, nullptr);
  return inst;
}

QAnimDef* qEffAnimStartOnNode(QAnimDef* def, gwNode* root, const float* velocity) {
  QAnimDef* inst = activate(def, root);
  if (!inst) return nullptr;
  const QVec3 zero{};
  const QVec3 v = velocity ? QVec3{velocity[0], velocity[1], velocity[2]} : QVec3{};
  if (inst->flags & kQAnimPlacedRoot) placeRoot(inst->root, &zero, (inst->flags & kQAnimKeepRotation) ? nullptr : &zero);
  setVelocity(inst, &v);
  inst->target = inst->target2 = nullptr;
  qeffMakeRecord(2, def, root ? root : inst->root, &v, nullptr, nullptr, nullptr, nullptr);
  return inst;
}

QAnimDef* qEffAnimStartAttached(QAnimDef* def, gwNode* root, gwNode* target, const QVec3* offset,
                                const QVec3* velocity) {
  QAnimDef* inst = activate(def, root);
  if (!inst) return nullptr;
  const QVec3 zero{};
  if (inst->flags & kQAnimPlacedRoot) placeRoot(inst->root, &zero, (inst->flags & kQAnimKeepRotation) ? nullptr : &zero);
  setVelocity(inst, velocity);
  inst->target = target;
  inst->targetOffset = offset ? *offset : zero;
  inst->target2 = nullptr;
  inst->target2Offset = zero;
  // The record takes the values after defaults were applied, so a null offset or velocity is
  // recorded as zero.
  qeffMakeRecord(3, def, root ? root : inst->root, &inst->targetOffset, &inst->velocity, nullptr, target, nullptr);
  return inst;
}

QAnimDef* qEffAnimStartBetween(QAnimDef* def, gwNode* root, gwNode* first, const QVec3* firstOffset,
                               gwNode* second, const QVec3* secondOffset) {
  QAnimDef* inst = activate(def, root);
  if (!inst) return nullptr;
  const QVec3 zero{};
  if (inst->flags & kQAnimPlacedRoot) placeRoot(inst->root, &zero, (inst->flags & kQAnimKeepRotation) ? nullptr : &zero);
  inst->target = first;
  inst->targetOffset = firstOffset ? *firstOffset : zero;
  inst->target2 = second;
  inst->target2Offset = secondOffset ? *secondOffset : zero;
  qeffMakeRecord(4, def, root ? root : inst->root, &inst->targetOffset, &inst->target2Offset, nullptr, first,
                 second);
  return inst;
}

// With a delay of zero or more the stop ends in a full reset; with a negative one the instance is
// just finished and left stopped or held. Stopping something that is not running succeeds and does
// nothing.
int qEffAnimStop(QAnimDef* inst) {
  if (!inst) return -1;
  if (!isRunning(inst) || !inst->runner) return 0;
  if (inst->stopDelay >= 0) {
    // An immediate stop puts the clock just past the delay. For a delay of 2 the clock becomes
    // 2.01, so the reset runs now. Otherwise it starts at 0 and stopDelayTick counts up to 2. A
    // delay of 0 also resets at once.
    inst->clock = gAnim.immediateStop ? inst->stopDelay + 0.01f : 0.0f;
    const bool later = inst->stopDelay > inst->clock;
    if (later) gwNodeSetActionCallback(inst->runner, stopDelayTick);
    // Tells stopForReset that the callback on the next line has already reported this stop. It has
    // to be set before the reset, or the game would hear of it twice.
    inst->stopTickPending = true;
    if (inst->callback) inst->callback(inst, inst->callbackData, 0);
    if (!later) qEffAnimResetAndRecord(inst, nullptr);
    return 0;
  }
  // Read before finishing, since qEffAnimFinish overwrites the state with idle or held.
  const bool held = inst->state == kQAnimHeldRunning;
  qEffAnimFinish(inst);
  if (inst->state != ANIM_STATE_INVALID) inst->state = held ? kQAnimHeld : kQAnimStopped;
  if (inst->callback) inst->callback(inst, inst->callbackData, 0);
  return 0;
}

// A zero argument keeps the current immediate setting instead of turning it off. The old value is
// put back at the end. The definition loops start at index 1.
int qEffAnimStopAll(int immediate) {
  const int was = gAnim.immediateStop;
  if (immediate) gAnim.immediateStop = 1;
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i)
    for (QAnimDef* d = gAnim.image.defs[i]; d; d = d->next) qEffAnimStop(d);
  gAnim.immediateStop = was;
  return 0;
}

int qEffAnimRefersToNode(QAnimDef* d, gwNode* node) {
  if (!d || !node) return 0;
  if (d->root == node || d->object == node || d->target == node || d->target2 == node) return 1;
  for (auto& e : d->nodes)
    if (e.node == node) return 1;
  for (auto& e : d->refs)
    if (e.node == node) return 1;
  return 0;
}

int qEffAnimStopAllOnNode(gwNode* node, int immediate, int clearBindings) {
  if (!node) return -1;
  const int was = gAnim.immediateStop;
  if (immediate) gAnim.immediateStop = 1;
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i)
    for (QAnimDef* d = gAnim.image.defs[i]; d; d = d->next) {
      if (!qEffAnimRefersToNode(d, node)) continue;
      qEffAnimStop(d);
      // Clears after the stop, because the reset inside it may still restore states through these
      // entries. Every node entry of the definition is cleared, not just the matching one.
      if (clearBindings) {
        for (auto& e : d->nodes) e.node = nullptr;
        for (auto& e : d->refs) e.node = nullptr;
      }
    }
  gAnim.immediateStop = was;
  return 0;
}

// Stops everything without delays, then resets what was left stopped or held. With rearm set, a
// second pass resets the auto-reset definitions and starts those triggered on load.
int qEffAnimRestartAll(int rearm) {
  qEffAnimStopAll(1);
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i)
    for (QAnimDef* d = gAnim.image.defs[i]; d; d = d->next)
      if (qeffValid(d) && (d->state == kQAnimStopped || d->state == kQAnimHeld)) qEffAnimResume(d, nullptr);
  if (!rearm) return 0;
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i)
    for (QAnimDef* d = gAnim.image.defs[i]; d; d = d->next) {
      if (!qeffValid(d) || isRunning(d)) continue;
      if (d->flags & kQAnimAutoReset) qEffAnimReset(d, nullptr, 1);
      if (d->trigger == kQAnimTriggerOnLoad) qEffAnimStartOnNode(d, nullptr, nullptr);
    }
  return 0;
}

// Common end of every run. The root leaves the world first, and if that fails nothing else is
// undone and -1 is returned. Clearing the placed flag keeps a second call from removing the root
// again.
int qEffAnimFinish(QAnimDef* d) {
  if (!qeffValid(d)) return -1;
  if (d->flags & kQAnimPlacedRoot) {
    if (gAnim.world && d->root && gwWorldRemoveChild(gAnim.world, d->root) != 0) return -1;
    d->flags &= ~kQAnimPlacedRoot;
  }
  for (auto& e : d->lights) {
    if (!e.object) continue;
    gwNodeSetActive(e.object, 0);
    if (e.inWorld && gAnim.world) gwWorldRemoveLight(gAnim.world, e.object);
    e.inWorld = 0;
  }
  for (auto& e : d->puffers)
    if (e.puffer) gModPufferSetEnabled(e.puffer, 0);
  for (auto& e : d->soundNodes) {
    if (!e.object) continue;
    gwSoundSetActive(e.object, 0);
    if (e.inWorld && gAnim.world) gwWorldRemoveSound(gAnim.world, e.object);
    e.inWorld = 0;
  }
  // Links to children are dropped whether or not the child is stopped, so a child without
  // stopWithParent plays on by itself.
  for (auto& c : d->children) {
    if (c.stopWithParent && c.child) qEffAnimStop(c.child);
    c.child = nullptr;
  }
  if (d->runner) gwNodeSetActionCallback(d->runner, nullptr);
  d->stopTickPending = false;
  // A hold outlives the end of the run; qEffAnimResume lifts it.
  if (d->state == kQAnimHeldRunning || d->state == kQAnimHeld)
    d->state = kQAnimHeld;
  else
    d->state = kQAnimIdle;
  d->health = d->fullHealth;
  return 0;
}

// Returns 0 when the reset is complete or when its script still has work left for later ticks. A
// new root may lead to a rebound or cloned instance instead of the one passed in.
int qEffAnimReset(QAnimDef* def, gwNode* newRoot, int restore) {
  if (!qeffValid(def)) return -1;
  QAnimDef* d = def;
  if (newRoot && newRoot != d->root) {
    while (isRunning(d) && d->next) d = d->next;
    if (isRunning(d)) {
      QAnimDef* c = qEffAnimClone(d, newRoot);
      if (!c) return -1;
      d->next = c;
      d = c;
    } else if (qEffAnimRebind(d, newRoot) != 0) {
      return -1;
    }
    // Marked as bound so that the idle test below does not skip the reset for the new root.
    d->state = kQAnimBound;
  } else if (isRunning(d)) {
    stopForReset(d);
  }
  if (restore)
    d->flags |= kQAnimTransient;
  else
    d->flags &= ~kQAnimTransient;
  // An idle definition has already been finished, so there is nothing to undo. The transient flag
  // is updated before this exit.
  if (d->state == kQAnimIdle) return 0;
  if ((d->flags & kQAnimTransient) && (d->flags & kQAnimRestoreNodes)) qeffRestoreNodeStates(d);
  if (d->hasReset && !d->reset.script.empty()) {
    qeffRewind(&d->reset);
    // The first pass adds no time, so just the events already due run here. Later ones are left to
    // resetTick, which supplies frame time.
    gAnim.remaining = 0;
    if (qEffAnimRunSequence(d, &d->reset) < 0) {
      report("Corrupt animation");
      d->state = ANIM_STATE_INVALID;
      return -1;
    }
    if (d->reset.status == kQSeqRunning || d->reset.status == kQSeqContinuing) {
      gwNodeSetActionCallback(ensureRunner(d), resetTick);
      return 0;
    }
  }
  return qEffAnimFinish(d);
}

int qEffAnimResume(QAnimDef* def, gwNode* newRoot) {
  if (!qeffValid(def)) return -1;
  // The hold has to be lifted before the reset, because qEffAnimFinish keeps a held state held.
  if (def->state == kQAnimHeldRunning) def->state = kQAnimRunning;
  if (def->state == kQAnimHeld) def->state = kQAnimStopped;
  const int r = qEffAnimReset(def, newRoot, 1);
  qeffMakeRecord(5, def, newRoot ? newRoot : def->root, nullptr, nullptr, nullptr, nullptr, nullptr);
  return r;
}

int qEffAnimResetAndRecord(QAnimDef* def, gwNode* newRoot) {
  const int r = qEffAnimReset(def, newRoot, 1);
  if (def) qeffMakeRecord(5, def, newRoot ? newRoot : def->root, nullptr, nullptr, nullptr, nullptr, nullptr);
  return r;
}

// Holding does not freeze a run: runnerTick keeps playing it, but activate refuses new starts and
// a stop leaves it held.
int qEffAnimPause(QAnimDef* def) {
  if (!qeffValid(def)) return -1;
  def->state = def->state == kQAnimRunning ? kQAnimHeldRunning : kQAnimHeld;
  return 0;
}

QAnimDef* qEffAnimSetCallback(QAnimDef* inst, QAnimCallback fn, void* user) {
  if (!inst) return nullptr;
  inst->callback = fn;
  inst->callbackData = user;
  return inst;
}
QAnimCallback qEffAnimGetCallback(QAnimDef* inst) { return inst ? inst->callback : nullptr; }
void* qEffAnimGetCallbackData(QAnimDef* inst) { return inst ? inst->callbackData : nullptr; }

void qEffAnimSetViewPoint(const QVec3* position) {
  if (!position) return;
  gAnim.viewer = *position;
  gAnim.viewerSet = true;
}

// The first byte is a count and up to three ids follow. An id of 255 makes the call return its
// position and leaves the stored list alone: {2, 5, 255, 0} returns 2.
int qEffAnimSetActiveZones(const uint8_t* ids) {
  if (!ids || ids[0] == 0) return 0;
  const int count = ids[0] > 3 ? 3 : ids[0];
  for (int i = 1; i <= count; ++i)
    if (ids[i] == 255) return i;
  // Four bytes are copied whatever the count says, so the caller's array must be that long. A
  // count above 3 is stored as is, and zoneIn caps it again.
  std::memcpy(gAnim.zones, ids, 4);
  gAnim.zonesSet = true;
  return 1;
}

// Like the two setters after it, returns the previous value so that a caller can put it back.
int qEffAnimSetOption(int value) {
  const int was = gAnim.cameraOption;
  gAnim.cameraOption = value;
  return was;
}
int qEffAnimSetEffectsDetail(int value) {
  const int was = gAnim.effectsDetail;
  gAnim.effectsDetail = value;
  return was;
}
int qEffAnimSetImmediateStop(int value) {
  const int was = gAnim.immediateStop;
  gAnim.immediateStop = value;
  return was;
}
int qEffAnimGetImmediateStop() { return gAnim.immediateStop; }

// Runs events from the current offset until one is not due, one needs more ticks or the script
// ends. Byte 0 of an event is its code, byte 1 the clock it is timed by, offset 4 its length and
// offset 8 its start time. A negative result means the script is unusable, and callers mark the
// definition invalid.
int qEffAnimRunSequence(QAnimDef* d, QAnimSequence* s) {
  if (s->script.empty()) {
    // A sequence without events has nothing to do: it is finished, not corrupt.
    s->status = kQSeqFinished;
    return 0;
  }
  const float rem = gAnim.remaining;
  if (s->status == kQSeqContinuing || s->current > 0) {
    s->clock += rem;
    s->sinceLast += rem;
  }
  for (;;) {
    if (s->current + kQAnimEventHeadBytes > s->script.size()) {
      // Past the last event (a restored offset can point there).
      if (s->initialStatus == kQSeqArmed)
        qeffRewind(s);
      else
        s->status = kQSeqFinished;
      return 0;
    }
    uint8_t* e = s->script.data() + s->current;
    // A continuing event has passed its time test already, so its handler is called again
    // directly.
    if (s->status != kQSeqContinuing) {
      float base;
      switch (e[1]) {
        case 1: base = d->clock; break;
        case 2: base = s->clock; break;
        case 3: base = s->sinceLast; break;
        default:
          report("Invalid Start Time");
          return -1;
      }
      // Not due yet: offset and status stay, and a later tick tests again. For an event timed by
      // sinceLast at 0.5 with frames of 0.25, the values tested are 0, 0.25 and 0.5, and it runs
      // on the third.
      if (base < qEffGetF(e, 8)) return 0;
      s->sinceLast = gAnim.remaining;
      if (s->current == 0) s->clock = gAnim.remaining;
    }
    const int code = e[0];
    if (code < 1 || code > kQAnimEventCodes || !gAnimHandlers[code]) {
      report("Invalid Sequence Event");
      return -1;
    }
    const uint32_t at = s->current;
    const uint8_t before = s->status;
    const int r = gAnimHandlers[code](d, s, e);
    if (r < 0) return -1;
    // An event that ended its own sequence (code 23 naming it) ends it here.
    if (r == kQSeqFinished && s->status == kQSeqFinished && before != kQSeqFinished) return 0;
    s->status = static_cast<uint8_t>(r);
    // Any result but finished stops the pass here without stepping over the event, and the result
    // becomes the sequence's status.
    if (r != kQSeqFinished) return 0;
    s->sinceLast = 0;
    // The handler may have moved the sequence (if, else); the size was
    // checked when the script was read.
    const uint32_t from = s->current >= at ? s->current : at;
    // Steps over the event the handler moved to, or over the current one if it did not move
    // forward. From 40, a handler that moves to 100, where the event is 24 bytes long, leads to
    // 124.
    s->current = from + static_cast<uint32_t>(qEffGet32(s->script.data() + from, 4));
    if (s->current < s->script.size()) {
      s->status = kQSeqRunning;
      // Goes on within the same pass, so several events that are due run in one tick.
      continue;
    }
    // An armed sequence returns to waiting and can be set off again. Others keep the finished
    // status set above.
    if (s->initialStatus == kQSeqArmed) qeffRewind(s);
    return 0;
  }
}

// Each call plays the damage script from its beginning, directly within the hit instead of through
// the runner.
void qeffRunDamageSequence(QAnimDef* d) {
  if (!d->hasDamage || d->damage.script.empty()) return;
  gAnim.remaining = qeffFrameTime();
  d->clock = 0;
  qeffRewind(&d->damage);
  if (qEffAnimRunSequence(d, &d->damage) < 0) {
    report("Corrupt animation");
    d->state = ANIM_STATE_INVALID;
  }
}

void qeffSaveNodeStates(QAnimDef* d) {
  for (size_t i = 1; i < d->nodes.size(); ++i) {
    QAnimNodeEntry& e = d->nodes[i];
    if (!e.node) continue;
    // Bit 0 of the entry's flags keeps whether the node was active, and the other bits are
    // preserved.
    e.flags = static_cast<uint16_t>((e.flags & ~1u) | ((e.node->flags & kGwNodeActive) ? 1u : 0u));
    if (e.node->classType != kGwClassObject3D) continue;
    const gwObject3DData* o = static_cast<const gwObject3DData*>(e.node->classData);
    const bool matrix = o && (o->flags & kGwObjExplicit);
    // Bit 2 tells which form the saved values have: an explicit matrix, or translation, rotation
    // and scale with three values each. Restoring must read them back in the same form.
    e.flags = static_cast<uint16_t>((e.flags & ~4u) | (matrix ? 4u : 0u));
    if (matrix) {
      std::memcpy(e.saved, gwObject3DGetMatrix(e.node)->m, sizeof e.saved);
    } else {
      gwObject3DGetTranslate(e.node, &e.saved[0], &e.saved[1], &e.saved[2]);
      gwObject3DGetRotate(e.node, &e.saved[3], &e.saved[4], &e.saved[5]);
      gwObject3DGetScale(e.node, &e.saved[6], &e.saved[7], &e.saved[8]);
    }
  }
}

// Relies on an earlier qeffSaveNodeStates for its values. Morphing is not saved, so it is simply
// switched off.
void qeffRestoreNodeStates(QAnimDef* d) {
  for (size_t i = 1; i < d->nodes.size(); ++i) {
    QAnimNodeEntry& e = d->nodes[i];
    if (!e.node) continue;
    gwNodeSetActive(e.node, (e.flags & 1) ? 1 : 0);
    if (e.node->classType != kGwClassObject3D) continue;
    if (e.flags & 4) {
      gwObject3DSetMatrix(e.node, e.saved);
    } else {
      gwObject3DTranslate(e.node, e.saved[0], e.saved[1], e.saved[2]);
      gwObject3DRotate(e.node, e.saved[3], e.saved[4], e.saved[5]);
      gwObject3DScale(e.node, e.saved[6], e.saved[7], e.saved[8]);
    }
    if (e.node->model) {
      e.node->model->flags &= ~kQModMorph;
      e.node->model->morphWeight = 0;
    }
  }
}

float qEffAnimApplyCollideDamage(QAnimDef* d, gwDIHit*, float amount) {
  if (!d) return 0;
  if (d->trigger != kQAnimTriggerCollide && d->trigger != kQAnimTriggerBoth) return d->health;
  if (amount > d->threshold) {
    // The threshold is taken off each hit. With health 50 and threshold 10, a hit of 25 leaves 35,
    // while a hit of exactly 10 does nothing.
    d->health -= amount - d->threshold;
    qeffRunDamageSequence(d);
    if (d->health <= 0) qEffAnimStartOnNode(d, nullptr, nullptr);
  }
  return d->health;
}

int qEffAnimApplyDestroyDamage(QAnimDef* d, QWepType*, gwDIHit* hit, float damage) {
  if (!d || (d->trigger != kQAnimTriggerWeapon && d->trigger != kQAnimTriggerBoth)) return 0;
  if (damage > d->threshold) {
    d->health -= damage - d->threshold;
    qeffRunDamageSequence(d);
  }
  // Health is tested even when the hit did not pass the threshold, so a weak hit still reports the
  // ratio. Health 35 of 50 reports 0.7, and a full health of zero reports 0 instead of dividing.
  if (d->health > 0) {
    qWepReportHealthRatio(d->fullHealth > 0 ? d->health / d->fullHealth : 0.0f);
  } else {
    qEffAnimStartOnNode(d, nullptr, nullptr);
    qWepReportKill(1, hit);
  }
  return 0;
}
