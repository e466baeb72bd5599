// The animation event handlers, one per event code. Every record was
// checked when its script was read to be at least as long as its code's
// arguments; what the records index (sounds, lights, sound nodes, effects,
// references, sequences, child slots, definitions, texts) is range-checked
// here before use, since a file may hold any value there.
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "qeff_internal.h"
#include "qimg.h"
#include "qloc.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qvid.h"
#include "qwep.h"

// Runs scripted animation events. qEffAnimInstallEventHandlers fills this table by event code, and
// a handler gets the instance, its sequence and the raw bytes of the record. Fields are read by
// byte offset, nodes are found through qeffRefNode, and cached indices and running values are
// written back, so a record carries state from frame to frame. A handler returns 2 when its event
// is finished, 1 when it needs more frames, and evLoop returns 4 after a rewind. Timed handlers
// take their time from the shared gAnim.remaining, so earlier events decide what later ones get.
QAnimHandler gAnimHandlers[kQAnimEventCodes + 1];

namespace {

constexpr int kRefRoot = -100;
// qeffRefNode does not know this value and returns null for it, so handlers that accept the
// activation target test for it themselves before asking for a node.
constexpr int kRefTarget = -200;

// The record's own length, kept at byte 4. Adding it to the record's offset gives the next event,
// which is how the skip loops below walk a script.
uint32_t sizeOf(const uint8_t* e) { return static_cast<uint32_t>(qEffGet32(e, 4)); }

// A name field of the record, terminated.
struct Name {
  char text[kQAnimNameBytes + 1];
  // The buffer is one byte longer than the widest name, which leaves room for the terminator even
  // when the name fills its whole field.
  Name(const uint8_t* e, int off, int width = kQAnimNameBytes) { qEffGetName(e, off, width, text, sizeof text); }
};

// Steps through a table of 200 values and wraps to the start. The index is shared by all callers
// here, so adding or removing a draw shifts the values later draws receive.
float nextRandom() {
  const float v = gAnim.random[gAnim.randomIndex];
  gAnim.randomIndex = (gAnim.randomIndex + 1) % 200;
  return v;
}

QVec3 worldOrigin(gwNode* n) {
  QVec3 p{};
  gwNodeGetWorldPosition(n, &p);
  return p;
}

QVec3 add(const QVec3& a, const QVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// An offset carried from a node's space to world space; the offset itself
// without a node.
QVec3 carry(gwNode* n, QVec3 offset) {
  if (n) gwNodeLocalToWorld(n, &offset);
  return offset;
}

// The step of a timed event this frame; done when its duration has passed.
struct Step {
  // Seconds of this frame that belong to the event, never negative. It can be shorter than the
  // frame when the event ends partway through.
  float t;
  bool first;
  bool done;
};
// Takes the event's share out of gAnim.remaining and leaves the overshoot for the events that
// follow. With 0.10 s remaining, a duration of 1.0 and sinceLast at 1.04, the step is 0.06 s and
// 0.04 s stays. It must be called once per handler run, since a second call would take time again.
Step timedStep(QAnimSequence* s, float duration) {
  // The status is still kQSeqRunning on the event's first run; later runs of the same event see
  // another status, kQSeqContinuing in evStartChild.
  Step st{gAnim.remaining, s->status == kQSeqRunning, s->sinceLast >= duration};
  if (s->sinceLast > duration) st.t -= s->sinceLast - duration;
  if (st.t < 0) st.t = 0;
  gAnim.remaining -= st.t;
  return st;
}

// The node's own translation, in its parent's space rather than the world's. Null and nodes of
// other classes give zero.
QVec3 at3(gwNode* n) {
  QVec3 p{};
  if (n && n->classType == kGwClassCamera) gwCameraGetTranslate(n, &p.x, &p.y, &p.z);
  if (n && n->classType == kGwClassObject3D) gwObject3DGetTranslate(n, &p.x, &p.y, &p.z);
  return p;
}

bool isMovable(gwNode* n) { return n && (n->classType == kGwClassCamera || n->classType == kGwClassObject3D); }
bool isObject(gwNode* n) { return n && n->classType == kGwClassObject3D; }

void moveBy(gwNode* n, const QVec3& v) {
  if (!n) return;
  if (n->classType == kGwClassCamera) gwCameraAddTranslate(n, v.x, v.y, v.z);
  if (n->classType == kGwClassObject3D) gwObject3DAddTranslate(n, v.x, v.y, v.z);
}
void moveTo(gwNode* n, const QVec3& v) {
  if (!n) return;
  if (n->classType == kGwClassCamera) gwCameraSetTranslate(n, v.x, v.y, v.z);
  if (n->classType == kGwClassObject3D) gwObject3DTranslate(n, v.x, v.y, v.z);
}
void turnBy(gwNode* n, const QVec3& v) {
  if (!n) return;
  if (n->classType == kGwClassCamera) gwCameraAddRotate(n, v.x, v.y, v.z);
  if (n->classType == kGwClassObject3D) gwObject3DAddRotate(n, v.x, v.y, v.z);
}
void turnTo(gwNode* n, const QVec3& v) {
  if (!n) return;
  if (n->classType == kGwClassCamera) gwCameraSetRotate(n, v.x, v.y, v.z);
  if (n->classType == kGwClassObject3D) gwObject3DRotate(n, v.x, v.y, v.z);
}

// A definition by its cached table index, else by name (the index is then
// written back); null when neither finds one.
QAnimDef* cachedDef(uint8_t* e, int nameAt, int indexAt, bool wide) {
  const int32_t idx = wide ? qEffGet32(e, indexAt) : qEffGet16(e, indexAt);
  const Name name(e, nameAt);
  QAnimDef* d = idx >= 1 ? qEffAnimGetDef(idx) : nullptr;
  if (d && qeffValid(d) && std::strcmp(d->name, name.text) == 0) return d;
  d = qEffAnimFindByName(name.text);
  const int32_t found = d ? d->tableIndex : 0;
  if (wide)
    qEffPut32(e, indexAt, static_cast<uint32_t>(found));
  else
    qEffPut16(e, indexAt, found);
  return d;
}

// A sequence of the instance by cached index, else by name.
QAnimSequence* cachedSequence(QAnimDef* d, uint8_t* e) {
  const Name name(e, 12);
  const int32_t idx = qEffGet32(e, 44);
  if (idx >= 0 && static_cast<size_t>(idx) < d->sequences.size() &&
      std::strcmp(d->sequences[idx].name, name.text) == 0)
    return &d->sequences[idx];
  for (size_t i = 0; i < d->sequences.size(); ++i)
    if (std::strcmp(d->sequences[i].name, name.text) == 0) {
      qEffPut32(e, 44, static_cast<uint32_t>(i));
      return &d->sequences[i];
    }
  return nullptr;
}

// A light or sound-node entry by cached index, else found or added by name.
QAnimListEntry* cachedEntry(QAnimDef* d, uint8_t* e, bool light) {
  // A reference to the vector itself, so the range check after the add sees the list's new size.
  auto& list = light ? d->lights : d->soundNodes;
  int32_t idx = qEffGet32(e, 44);
  if (idx <= 0 || static_cast<size_t>(idx) >= list.size()) {
    const Name name(e, 12);
    idx = light ? qEffAnimAddLight(d, name.text) : qEffAnimAddSoundNode(d, name.text);
    qEffPut32(e, 44, static_cast<uint32_t>(idx > 0 ? idx : 0));
  }
  if (idx <= 0 || static_cast<size_t>(idx) >= list.size() || !list[idx].object) return nullptr;
  return &list[idx];
}

// ---- codes ------------------------------------------------------------------------

int evSound(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  const int entry = qEffGet16(e, 12);
  if (entry < 1 || static_cast<size_t>(entry) >= d->sounds.size() || !d->sounds[entry].sound) return 2;
  QSound* sound = d->sounds[entry].sound;
  if (gwNode* n = qeffRefNode(d, qEffGet16(e, 14))) {
    // The offset is added along world axes and does not turn with the node. Without a node the
    // sound is played with no position at all.
    const QVec3 p = add(worldOrigin(n), qEffGetV(e, 16));
    const float at[3] = {p.x, p.y, p.z};
    qSndPlayAt(sound, 1.0f, at, nullptr);
  } else {
    qSndPlay(sound, 1.0f);
  }
  return 2;
}

int evSoundNode(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  QAnimListEntry* entry = cachedEntry(d, e, false);
  if (!entry) return 2;
  gwNode* n = entry->object;
  const uint32_t flags = static_cast<uint32_t>(qEffGet32(e, 48));
  const bool on = qEffGet32(e, 52) != 0;
  gwSoundSetActive(n, on ? 1 : 0);
  // inWorld remembers whether the node was added to the world, so a repeated "on" does not add it
  // twice and an "off" removes only what was added.
  if (on && !entry->inWorld && gAnim.world) {
    gwWorldAddSound(gAnim.world, n);
    entry->inWorld = 1;
  } else if (!on && entry->inWorld) {
    if (gAnim.world) gwWorldRemoveSound(gAnim.world, n);
    entry->inWorld = 0;
  }
  QVec3 p = qEffGetV(e, 60);
  // Flag 2 makes the position relative to a reference, while flag 1 alone uses the stored vector
  // as it is. With neither flag the node stays where it was.
  if (flags & 2) p = qeffRefPoint(d, qEffGet32(e, 56), p);
  if (flags & 3) gwSoundSetTranslate(n, p.x, p.y, p.z);
  return 2;
}

int evEffect(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  const int entry = qEffGet16(e, 12);
  if (entry < 1 || static_cast<size_t>(entry) >= d->effects.size()) return 2;
  const QVec3 p = qeffRefPoint(d, qEffGet16(e, 14), qEffGetV(e, 16));
  // The record's number picks an entry of the instance's effect list, and the index stored in that
  // entry is what the effects side is given.
  qEffSpawn(d->effects[entry].index, &p);
  return 2;
}

// The on/off state and the kind of source are applied on each run. The other settings have their
// own flag bits, so a record can change one of them and leave the rest of the light as earlier
// events set it.
int evLight(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  QAnimListEntry* entry = cachedEntry(d, e, true);
  if (!entry) return 2;
  gwNode* n = entry->object;
  const uint32_t flags = static_cast<uint32_t>(qEffGet32(e, 48));
  const bool on = qEffGet32(e, 52) != 0;
  gwNodeSetActive(n, on ? 1 : 0);
  // The same membership rule as for sound nodes: the flag follows the add and remove calls, so a
  // light switched on twice is in the world once.
  if (on && !entry->inWorld && gAnim.world) {
    gwWorldAddLight(gAnim.world, n);
    entry->inWorld = 1;
  } else if (!on && entry->inWorld) {
    if (gAnim.world) gwWorldRemoveLight(gAnim.world, n);
    entry->inWorld = 0;
  }
  if (qEffGet32(e, 56))
    gwLightSetPointSource(n);
  else
    gwLightSetDirectedSource(n);
  QVec3 p = qEffGetV(e, 88);
  if (flags & 2) p = qeffRefPoint(d, qEffGet32(e, 84), p);
  if (flags & 3) gwLightSetTranslate(n, p.x, p.y, p.z);
  if (flags & 4) {
    const QVec3 o = qEffGetV(e, 100);
    gwLightSetOrientation(n, o.x, o.y, o.z);
  }
  if (flags & 8) gwLightSetRanges(n, qEffGetF(e, 112), qEffGetF(e, 116));
  if (flags & 0x10) {
    const QVec3 c = qEffGetV(e, 120);
    gwLightSetColor(n, c.x, c.y, c.z);
  }
  if (flags & 0x800) {
    const QVec3 c = qEffGetV(e, 132);
    gwLightSetAmbientColor(n, c.x, c.y, c.z);
  }
  if (flags & 0x20) gwLightSetAmbient(n, qEffGetF(e, 144));
  if (flags & 0x40) gwLightSetDiffuse(n, qEffGetF(e, 148));
  if (flags & 0x1000) gwLightSetBicolored(n, qEffGet32(e, 80) != 0);
  if (flags & 0x80) gwLightSetDirectional(n, qEffGet32(e, 60) != 0);
  if (flags & 0x100) gwLightSetSaturated(n, qEffGet32(e, 64) != 0);
  if (flags & 0x200) gwLightSetSubdivide(n, qEffGet32(e, 68) != 0);
  if (flags & 0x2000) gwLightSetLightMap(n, qEffGet32(e, 72) != 0);
  if (flags & 0x400) gwLightSetStatic(n, qEffGet32(e, 76) != 0);
  return 2;
}

int evActive(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  if (gwNode* n = qeffRefNode(d, qEffGet16(e, 16))) gwNodeSetActive(n, qEffGet32(e, 12) ? 1 : 0);
  return 2;
}

int evTranslate(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* target = qeffRefNode(d, qEffGet16(e, 28));
  if (!isMovable(target)) return 2;
  const QVec3 p = qeffRefPoint(d, qEffGet16(e, 30), qEffGetV(e, 16));
  // Bit 1 of the flags adds the point to the present translation; otherwise the point replaces it.
  // Reference 0 names no node, so the stored vector is then used unchanged.
  if (e[12] & 1)
    moveBy(target, p);
  else
    moveTo(target, p);
  return 2;
}

int evScale(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* n = qeffRefNode(d, qEffGet16(e, 24));
  if (isObject(n)) {
    const QVec3 s = qEffGetV(e, 12);
    gwObject3DScale(n, s.x, s.y, s.z);
  }
  return 2;
}

int evRotate(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* target = qeffRefNode(d, qEffGet16(e, 28));
  if (!isMovable(target)) return 2;
  const uint32_t flags = static_cast<uint32_t>(qEffGet32(e, 12));
  const QVec3 a = qEffGetV(e, 16);
  // Flags 2 and 4 set the angles relative to a source node, and only for objects; a camera with
  // these flags falls through to the plain cases below. Flag 2 takes an object source's own
  // rotation and wins over flag 4, which takes its world angles. With no source the base stays
  // zero and the stored angles are used alone.
  if (target->classType == kGwClassObject3D && (flags & 6)) {
    const int src = qEffGet16(e, 30);
    gwNode* source = src == kRefTarget ? d->target : qeffRefNode(d, src);
    QVec3 base{};
    if (source && (flags & 2) && source->classType == kGwClassObject3D)
      gwObject3DGetRotate(source, &base.x, &base.y, &base.z);
    else if (source && (flags & 4))
      gwNodeGetWorldAngles(source, &base);
    turnTo(target, add(base, a));
  } else if (flags & 1) {
    turnBy(target, a);
  } else {
    turnTo(target, a);
  }
  return 2;
}

// Moves, turns, scales and morphs a node over a duration. Translation, rotation and scale are each
// stored as start, end and rate per second, 12 bytes apart: 32, 44 and 56 for translation. The
// step is taken before any node check, so the event lasts its full time even without a node.
int evTransform(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  gwNode* n = qeffRefNode(d, qEffGet32(e, 16));
  const uint8_t flags = e[12];
  const Step st = timedStep(s, qEffGetF(e, 140));
  QModel3D* model = isObject(n) ? n->model : nullptr;
  auto setMorph = [model](float w) {
    if (!model) return;
    if (w > 1) w = 1;
    // A weight this close to zero clears the morph flag as well, so the flag is set only while
    // there is a weight to apply.
    if (w < 0.00001f) {
      model->flags &= ~kQModMorph;
      model->morphWeight = 0;
    } else {
      model->flags |= kQModMorph;
      model->morphWeight = w;
    }
  };
  auto setScale = [n](QVec3 v) {
    if (!isObject(n)) return;
    // Scale components are held at 0.001 or more, so a ramp that runs down to zero or below never
    // gives the node a zero or negative scale.
    v.x = std::fmax(v.x, 0.001f);
    v.y = std::fmax(v.y, 0.001f);
    v.z = std::fmax(v.z, 0.001f);
    gwObject3DScale(n, v.x, v.y, v.z);
  };
  // An event that starts and ends in the same frame goes straight to its end values. Setting these
  // exactly on the last run removes the rounding error gathered by the per-frame steps.
  const int which = st.done ? 1 : 0;  // start values first, end values last
  if (st.first || st.done) {
    if (flags & 1) moveTo(n, qEffGetV(e, 32 + 12 * which));
    if (flags & 2) turnTo(n, qEffGetV(e, 68 + 12 * which));
    if (flags & 4) setScale(qEffGetV(e, 104 + 12 * which));
    if (flags & 8) setMorph(qEffGetF(e, 20 + 4 * which));
  }
  if (st.done) return 2;
  const float t = st.t;
  auto scaled = [t](QVec3 v) { return QVec3{v.x * t, v.y * t, v.z * t}; };
  if (flags & 1) moveBy(n, scaled(qEffGetV(e, 56)));
  if (flags & 2) turnBy(n, scaled(qEffGetV(e, 92)));
  if ((flags & 4) && isObject(n)) {
    QVec3 c{};
    gwObject3DGetScale(n, &c.x, &c.y, &c.z);
    setScale(add(c, scaled(qEffGetV(e, 128))));
  }
  // The weight is read back from the model and stepped on, so it builds on the start value set
  // just above in the first frame.
  if ((flags & 8) && model) setMorph(model->morphWeight + qEffGetF(e, 28) * t);
  return 1;
}

int evOpacity(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* n = qeffRefNode(d, qEffGet16(e, 20));
  if (!isObject(n)) return 2;
  const int sw = qEffGet16(e, 12);
  // Only 0 and 1 switch the opacity setting; another value leaves it as it is, so a record can
  // change the amount without touching the switch.
  if (sw == 0 || sw == 1) gwObject3DSetOpacityIsSet(n, sw);
  if (qEffGet16(e, 14) == 1) gwObject3DSetOpacity(n, qEffGetF(e, 16));
  return 2;
}

int evOpacityFade(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  gwNode* n = qeffRefNode(d, qEffGet32(e, 12));
  const Step st = timedStep(s, qEffGetF(e, 32));
  // The step has already been taken, so an event whose node is missing or is no object still holds
  // the sequence for its full duration and keeps later events on time.
  if (!isObject(n)) return st.done ? 2 : 1;
  auto sw = [n](int v) {
    if (v == 0 || v == 1) gwObject3DSetOpacityIsSet(n, v);
  };
  if (st.done) {
    gwObject3DSetOpacity(n, qEffGetF(e, 24));
    sw(qEffGet16(e, 18));
    return 2;
  }
  if (st.first) {
    sw(qEffGet16(e, 16));
    gwObject3DSetOpacity(n, qEffGetF(e, 20));
  }
  float o = 0;
  gwObject3DGetOpacity(n, &o);
  // Steps the opacity read back from the node by the rate at 28. With a start of 1.0, a rate of
  // -0.5 and a step of 0.1 s the first frame ends at 0.95.
  gwObject3DSetOpacity(n, o + qEffGetF(e, 28) * st.t);
  return 1;
}

int evAddChild(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* parent = qeffRefNode(d, qEffGet16(e, 12));
  gwNode* child = qeffRefNode(d, qEffGet16(e, 14));
  // A node is not made its own child, and the loop below keeps a child already in the list from
  // being added a second time.
  if (!parent || !child || parent == child) return 2;
  for (int i = 0; i < parent->childCount; ++i)
    if (parent->children[i] == child) return 2;
  gwNodeAddChild(parent, child);
  return 2;
}

int evRemoveChild(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* parent = qeffRefNode(d, qEffGet16(e, 12));
  gwNode* child = qeffRefNode(d, qEffGet16(e, 14));
  if (parent && child) gwNodeRemoveChild(parent, child);
  return 2;
}

int evTextureCycle(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* n = qeffRefNode(d, qEffGet16(e, 16));
  if (n && n->model) {
    // The reset comes first so that the number of steps is counted from the reset position and not
    // from wherever earlier events left the cycles.
    gModResetCycles(n->model);
    gModStepCycles(n->model, qEffGet16(e, 18));
  }
  return 2;
}

// An out-of-range slot is ignored, so callers may pass the record's value unchecked. The child
// still runs then, but the instance has no link to it.
void putInSlot(QAnimDef* d, int slot, QAnimDef* child) {
  if (slot >= 0 && static_cast<size_t>(slot) < d->children.size()) d->children[slot].child = child;
}

int evStartBetween(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  QAnimDef* def = cachedDef(e, 16, 48, false);
  if (!def) return 2;
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 12));
  // Works out one end point from its six flag bits. A returned node means the offset stays in that
  // node's space and can follow it; a null node means the offset was already carried to a world
  // point and stays fixed. The record's own offset wins over the activation target's, and the
  // first node bit set wins over the later ones.
  auto pick = [d, f](uint32_t nodeBit, uint32_t fixedBit, uint32_t targetBit, uint32_t fixedTargetBit,
                     uint32_t ownOffsetBit, uint32_t targetOffsetBit, int ref, QVec3 own, gwNode* target,
                     QVec3 targetOffset, QVec3* offset) -> gwNode* {
    *offset = (f & ownOffsetBit) ? own : (f & targetOffsetBit) ? targetOffset : QVec3{};
    if (f & nodeBit) return qeffRefNode(d, ref);
    if (f & fixedBit) {
      *offset = carry(qeffRefNode(d, ref), *offset);
      return nullptr;
    }
    if (f & targetBit) return target;
    if (f & fixedTargetBit) *offset = carry(target, *offset);
    return nullptr;
  };
  QVec3 o1, o2;
  gwNode* n1 = pick(1, 2, 4, 8, 0x10, 0x20, qEffGet16(e, 52), qEffGetV(e, 56), d->target, d->targetOffset, &o1);
  gwNode* n2 =
      pick(0x40, 0x80, 0x100, 0x200, 0x400, 0x800, qEffGet16(e, 54), qEffGetV(e, 68), d->target2, d->target2Offset, &o2);
  putInSlot(d, qEffGet16(e, 50), qEffAnimStartBetween(def, nullptr, n1, &o1, n2, &o2));
  return 2;
}

int evCamera(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  gwNode* c = qeffRefNode(d, qEffGet32(e, 16));
  if (!c || c->classType != kGwClassCamera) return 2;
  const uint8_t f = e[12];
  float a, b;
  if (f & 3) {
    // The clip distances are set as a pair, so both are read first and the unflagged one is
    // written back unchanged. The fields of view and the zooms below follow the same pattern.
    gwCameraGetNearFarClip(c, &a, &b);
    gwCameraSetNearFarClip(c, (f & 1) ? qEffGetF(e, 20) : a, (f & 2) ? qEffGetF(e, 24) : b);
  }
  if (f & 4) gwCameraSetLODMultiplier(c, qEffGetF(e, 28));
  if (f & 0x18) {
    gwCameraGetFOV(c, &a, &b);
    gwCameraSetFOV(c, (f & 8) ? qEffGetF(e, 32) : a, (f & 0x10) ? qEffGetF(e, 36) : b);
  }
  if (f & 0x60) {
    gwCameraGetZoom(c, &a, &b);
    gwCameraSetZoom(c, (f & 0x20) ? qEffGetF(e, 40) : a, (f & 0x40) ? qEffGetF(e, 44) : b);
  }
  return 2;
}

int evEnableSequence(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  QAnimSequence* s = cachedSequence(d, e);
  // Only an armed sequence is started. One that is already running keeps its place, and a finished
  // one stays finished.
  if (s && s->status == kQSeqArmed) s->status = kQSeqRunning;
  return 2;
}

int evEndSequence(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  if (QAnimSequence* s = cachedSequence(d, e)) s->status = kQSeqFinished;
  return 2;
}

// Starts a definition as a child of this instance and, with flag 0x10, waits for it. Flag 1 starts
// it at a point, flag 8 attaches it to the point's node, and otherwise it starts on its root
// alone. The parent's velocity is handed on in the three cases.
int evStartChild(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const int slot = qEffGet16(e, 50);
  const bool wait = (qEffGet16(e, 46) & 0x10) != 0;
  const bool slotOk = slot >= 0 && static_cast<size_t>(slot) < d->children.size();
  // Later runs of a waiting event come here and start nothing. They look at the child in the slot
  // until it is neither running nor held while running, then clear the slot and finish.
  if (s->status == kQSeqContinuing) {
    QAnimDef* child = slotOk ? d->children[slot].child : nullptr;
    if (child && (child->state == kQAnimRunning || child->state == kQAnimHeldRunning)) return 1;
    putInSlot(d, slot, nullptr);
    return 2;
  }
  // Cleared before the early returns below, so a start that fails leaves no earlier child in the
  // slot for a stop event to find.
  putInSlot(d, slot, nullptr);
  QAnimDef* def = cachedDef(e, 12, 48, false);
  if (!def) return 2;
  const int16_t flags = qEffGet16(e, 46);
  const int rootRef = qEffGet16(e, 44);
  gwNode* root = rootRef != 0 ? qeffRefNode(d, rootRef) : nullptr;
  const int pointRef = qEffGet16(e, 52);
  gwNode* pointNode = pointRef == kRefTarget ? d->target : qeffRefNode(d, pointRef);
  QVec3 offset = qEffGetV(e, 56);
  // The activation's own offset is added to the record's. Both are still in the target's space
  // here and are carried to the world together.
  if (pointRef == kRefTarget) offset = add(offset, d->targetOffset);
  const float velocity[3] = {d->velocity.x, d->velocity.y, d->velocity.z};
  QAnimDef* child = nullptr;
  if (flags & 1) {
    if (!pointNode) return 2;
    QVec3 p = offset, angles{};
    if (flags & 4) {
      gwNodeGetWorldPointAndAngles(pointNode, &p, &angles);
      angles = add(angles, qEffGetV(e, 68));
    } else {
      p = carry(pointNode, offset);
    }
    const float at[3] = {p.x, p.y, p.z};
    const float turn[3] = {angles.x, angles.y, angles.z};
    child = qEffAnimStart(def, root, at, turn, velocity);
  } else if (flags & 8) {
    child = qEffAnimStartAttached(def, root, pointNode, &offset, &d->velocity);
  } else {
    child = qEffAnimStartOnNode(def, root, velocity);
  }
  putInSlot(d, slot, child);
  // Waiting is done through the slot, so a child without a valid slot cannot be waited for and the
  // sequence goes on at once.
  return wait && child && slotOk ? 1 : 2;
}

// Looks for the child in three steps: the cached slot, then a search by slot name or child name,
// then a definition of that name. A slot that is found but empty still ends the search, and
// nothing is stopped.
int evStopChild(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  const Name name(e, 12);
  int slot = qEffGet16(e, 44);
  if (slot < 0 || static_cast<size_t>(slot) >= d->children.size()) {
    slot = -1;
    for (size_t i = 0; i < d->children.size(); ++i)
      if (std::strcmp(d->children[i].slotName, name.text) == 0 || std::strcmp(d->children[i].childName, name.text) == 0)
        slot = static_cast<int>(i);
  }
  if (slot >= 0) {
    qEffPut16(e, 44, slot);
    if (d->children[slot].child) qEffAnimStop(d->children[slot].child);
    return 2;
  }
  if (QAnimDef* def = cachedDef(e, 12, 46, false)) qEffAnimStop(def);
  return 2;
}

int evResetByName(QAnimDef*, QAnimSequence*, uint8_t* e) {
  if (QAnimDef* def = cachedDef(e, 12, 44, true)) qEffAnimResume(def, nullptr);
  return 2;
}

int evHoldByName(QAnimDef*, QAnimSequence*, uint8_t* e) {
  if (QAnimDef* def = cachedDef(e, 12, 44, true)) qEffAnimPause(def);
  return 2;
}

int evFog(QAnimDef*, QAnimSequence*, uint8_t* e) {
  gwNode* w = gAnim.world;
  if (!w) return 2;
  const uint8_t f = e[44];
  if (f & 1) gwWorldSetFogState(w, qEffGet32(e, 48));
  if (f & 2) {
    const QVec3 c = qEffGetV(e, 52);
    gwWorldSetFogColor(w, c.x, c.y, c.z);
  }
  if (f & 4) gwWorldSetFogAltitude(w, qEffGetF(e, 64), qEffGetF(e, 68));
  if (f & 8) gwWorldSetFogRange(w, qEffGetF(e, 72), qEffGetF(e, 76));
  return 2;
}

// Counts this pass, then either finishes or rewinds the sequence. The count is raised before the
// test: with a count of 3 the event is reached three times, rewinds on the first two and goes on
// at the third, so the body runs three times. A negative limit, or neither flag set, loops until
// something else ends the sequence.
int evLoop(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 12));
  ++s->loopCount;
  // Added before the rewind below, so that the time limit is held against the sum of the passes
  // and not against one of them.
  s->loopTime += s->clock;
  bool done = false;
  if (f & 1) {
    const int16_t count = qEffGet16(e, 16);
    done = count >= 0 && s->loopCount >= count;
  } else if (f & 2) {
    const float limit = qEffGetF(e, 16);
    done = limit >= 0 && s->loopTime >= limit;
  }
  if (done) return 2;
  // Caps the instance clock when looping back, so it cannot grow without bound in an animation
  // that loops for as long as it lives.
  if (d->clock > 86400.0f) d->clock = 86400.0f;
  qeffRewind(s);
  return 4;
}

// Tests the vertical segment from a point to length above it, or below it for a negative length.
// True when the query returns 0; without a world it is false.
bool verticalHit(const QVec3& from, float length, gwNode* self) {
  if (!gAnim.world) return false;
  int surface = 0;
  // The node's own surface is switched off during the query so that it cannot hit itself, and the
  // saved value is put back afterwards. A return added between the two would leave the node
  // unhittable.
  if (self) {
    gwNodeGetIntersectSurface(self, &surface);
    gwNodeSetIntersectSurface(self, 0);
  }
  gwDIResult result{};
  gwDISetFirstHitOnly(1);
  gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
  const int r = gwDIQuerySegment(gAnim.world, from.x, from.y, from.z, from.x, from.y + length, from.z, &result);
  // The first-hit setting outlasts the call, so it is put back at once for the queries that other
  // code makes.
  gwDISetFirstHitOnly(0);
  if (self) gwNodeSetIntersectSurface(self, surface);
  return r == 0;
}

// Evaluates one test, picked by the first flag that matches in the order below; further flags are
// not combined with it. A test that needs a node, the viewer or the object gives false when that
// is missing.
bool condition(QAnimDef* d, const uint8_t* e) {
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 12));
  const float v = qEffGetF(e, 20);
  gwNode* ref = qeffRefNode(d, qEffGet32(e, 16));
  // An operand of zero would give a segment without length, so 50 is used in its place.
  const float length = v != 0 ? v : 50.0f;
  // The operand is a chance: 0.25 holds for table values up to 0.25. This is the only test that
  // advances the shared random index.
  if (f & 0x1) return nextRandom() <= v;
  if (f & 0x20) return qVidRenderMode == 1;
  if (f & 0x40) return gAnim.cameraOption != 0;
  if (f & 0x2) {
    if (!gAnim.viewerSet || !d->object) return false;
    const QVec3 p = worldOrigin(d->object);
    const float dx = p.x - gAnim.viewer.x, dy = p.y - gAnim.viewer.y, dz = p.z - gAnim.viewer.z;
    // The operand is compared with the squared distance, which saves a root. A script value of 100
    // therefore means within 10 units.
    return dx * dx + dy * dy + dz * dz <= v;
  }
  if (f & 0x8) return gAnim.viewerSet && verticalHit(gAnim.viewer, length, nullptr);
  if (f & 0x10) return ref && verticalHit(worldOrigin(ref), length, ref);
  if (f & 0x2000) return ref && (ref->flags & kGwNodeActive);
  if (f & 0x80) return gAnim.viewerSet && gAnim.viewer.y > v;
  if (f & 0x100) return ref && worldOrigin(ref).y > v;
  // The same four bytes at 20 are read as an integer here, not as the float the other tests use.
  if (f & 0x4) return gAnim.effectsDetail >= qEffGet32(e, 20);
  if (f & 0x600) return false;
  if (f & 0x800) return d->health <= v;
  if (f & 0x1000) return d->health >= v && d->health <= qEffGetF(e, 24);
  return false;
}

// Moves the sequence to the first later event whose code ends the skip (the
// runner then goes on after it); when none is left the sequence ends.
int skipFrom(QAnimDef* d, QAnimSequence* s, uint8_t* e, bool testElseIf) {
  // The search begins at the event after this one. An else-if passes only if its own condition
  // holds, and evIf asks for that test. No depth is counted: the first matching code ends the
  // search.
  uint32_t at = s->current + sizeOf(e);
  uint32_t last = s->current;
  while (at + kQAnimEventHeadBytes <= s->script.size()) {
    uint8_t* x = s->script.data() + at;
    const int code = x[0];
    if (code == 34 || code == 32 || (code == 33 && testElseIf && condition(d, x))) {
      // Stopping on the record itself lets the runner step past it into the branch. If the else
      // record were run instead, evElse would skip the branch that was just chosen.
      s->current = at;
      return 2;
    }
    last = at;
    at += sizeOf(x);
  }
  // With no end found, the last whole record becomes the current one, so stepping past it leaves
  // the script.
  s->current = last;
  return 2;
}

int evIf(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  if (condition(d, e)) return 2;
  return skipFrom(d, s, e, true);
}

// Else and else-if reached after a taken branch: on to the end-if.
int evElse(QAnimDef*, QAnimSequence* s, uint8_t* e) {
  uint32_t at = s->current + sizeOf(e);
  uint32_t last = s->current;
  while (at + kQAnimEventHeadBytes <= s->script.size()) {
    uint8_t* x = s->script.data() + at;
    if (x[0] == 34) {
      s->current = at;
      return 2;
    }
    last = at;
    at += sizeOf(x);
  }
  s->current = last;
  return 2;
}

int evFinished(QAnimDef*, QAnimSequence*, uint8_t*) { return 2; }

int evGameEvent(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  // Passes the record's value to the callback set on the instance. Without a callback the event is
  // simply finished.
  if (d->callback) d->callback(d, d->callbackData, qEffGet32(e, 12));
  return 2;
}

// Changes a light's ranges and colour at rates that themselves change. The running rates live at
// 64, 68 and 96 and are copied from 48, 52 and 72 on the first run, so the script's own values
// stay intact for another start.
int evLightFade(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const Step st = timedStep(s, qEffGetF(e, 108));
  QAnimListEntry* entry = cachedEntry(d, e, true);
  if (st.first) {
    qEffPutF(e, 64, qEffGetF(e, 48));
    qEffPutF(e, 68, qEffGetF(e, 52));
    qEffPutV(e, 96, qEffGetV(e, 72));
  }
  if (entry) {
    gwNode* n = entry->object;
    float nearRange = 0, farRange = 0;
    gwLightGetRanges(n, &nearRange, &farRange);
    nearRange += qEffGetF(e, 64) * st.t;
    farRange += qEffGetF(e, 68) * st.t;
    // Keeps the ranges ordered. A negative near range becomes 1, and a far range not beyond it
    // becomes near plus 1: a near of 4 and a far of 3 give 4 and 5.
    if (nearRange < 0) nearRange = 1.0f;
    if (farRange <= nearRange) farRange = nearRange + 1.0f;
    gwLightSetRanges(n, nearRange, farRange);
    float c[3] = {};
    gwLightGetColor(n, &c[0], &c[1], &c[2]);
    const QVec3 rate = qEffGetV(e, 96);
    const float r[3] = {rate.x, rate.y, rate.z};
    for (int k = 0; k < 3; ++k) c[k] = std::fmin(1.0f, std::fmax(0.0f, c[k] + r[k] * st.t));
    gwLightSetColor(n, c[0], c[1], c[2]);
  }
  // The rates are changed after the light was stepped, so this frame used the old ones. This also
  // happens without a light, which keeps the record's state moving with time.
  qEffPutF(e, 64, qEffGetF(e, 64) + qEffGetF(e, 56) * st.t);
  qEffPutF(e, 68, qEffGetF(e, 68) + qEffGetF(e, 60) * st.t);
  const QVec3 rate = qEffGetV(e, 96), change = qEffGetV(e, 84);
  qEffPutV(e, 96, add(rate, QVec3{change.x * st.t, change.y * st.t, change.z * st.t}));
  return st.done ? 2 : 1;
}

// The camera values of codes 20 and 21 by flag bit: near and far clip, LOD
// multiplier, the two fields of view and the two zooms.
float cameraValue(gwNode* c, int k) {
  float a = 0, b = 0;
  if (k <= 1) gwCameraGetNearFarClip(c, &a, &b);
  if (k == 2) gwCameraGetLODMultiplier(c, &a);
  if (k == 3 || k == 4) gwCameraGetFOV(c, &a, &b);
  if (k >= 5) gwCameraGetZoom(c, &a, &b);
  return (k == 1 || k == 4 || k == 6) ? b : a;
}
// The paired values are read first and the other half is written back, so changing the far clip
// alone keeps the near clip.
void setCameraValue(gwNode* c, int k, float v) {
  float a = 0, b = 0;
  if (k <= 1) {
    gwCameraGetNearFarClip(c, &a, &b);
    gwCameraSetNearFarClip(c, k == 0 ? v : a, k == 1 ? v : b);
  } else if (k == 2) {
    gwCameraSetLODMultiplier(c, v);
  } else if (k <= 4) {
    gwCameraGetFOV(c, &a, &b);
    gwCameraSetFOV(c, k == 3 ? v : a, k == 4 ? v : b);
  } else {
    gwCameraGetZoom(c, &a, &b);
    gwCameraSetZoom(c, k == 5 ? v : a, k == 6 ? v : b);
  }
}

int evCameraOverTime(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const Step st = timedStep(s, qEffGetF(e, 104));
  gwNode* c = qeffRefNode(d, qEffGet32(e, 16));
  if (!c || c->classType != kGwClassCamera) return st.done ? 2 : 1;
  const uint8_t f = e[12];
  for (int k = 0; k < 7; ++k) {
    if (!(f & (1 << k))) continue;
    // Each value has a start, an end and a rate, 12 bytes in total. The first value begins at 20
    // and the seventh at 92, so the last rate ends at 104, where the duration is.
    const int at = 20 + 12 * k;
    if (st.done)
      setCameraValue(c, k, qEffGetF(e, at + 4));
    else if (st.first)
      setCameraValue(c, k, qEffGetF(e, at) + qEffGetF(e, at + 8) * st.t);
    else
      setCameraValue(c, k, cameraValue(c, k) + qEffGetF(e, at + 8) * st.t);
  }
  return st.done ? 2 : 1;
}

int evScreenTint(QAnimDef*, QAnimSequence* s, uint8_t* e) {
  const float duration = qEffGetF(e, 60);
  const Step st = timedStep(s, duration);
  // The ramps are computed from the time since the start and not stepped per frame, so they gather
  // no error. Limiting the time to the duration keeps them from running past their end.
  const float since = std::fmin(s->sinceLast, duration);
  float v[4];
  for (int k = 0; k < 4; ++k) {
    const int at = 12 + 12 * k;
    const float x = st.done ? qEffGetF(e, at + 4) : qEffGetF(e, at) + qEffGetF(e, at + 8) * since;
    v[k] = std::fmin(1.0f, std::fmax(0.0f, x));
  }
  // Adding 0.5 rounds to the nearest step: a channel of 0.5 gives 127.5 and so 128. The clamp
  // above keeps the results within 0 to 255. The fourth ramp goes to the overlay as a separate
  // value.
  const uint16_t colour = qVidPackColor(static_cast<int>(v[0] * 255 + 0.5f), static_cast<int>(v[1] * 255 + 0.5f),
                                        static_cast<int>(v[2] * 255 + 0.5f));
  qTwoDOverlaySet(colour, v[3]);
  return st.done ? 2 : 1;
}

// Motion tracks: keys of channel blocks (translation, rotation, scale).
constexpr int kKeyHead = 12;
constexpr int kChannelBytes = 76;

// Counts the low three flag bits, since only the channels a key has are stored. Flags of 5 mean
// two channels, so that key takes 12 + 2 * 76 = 164 bytes.
int channelsOf(uint32_t flags) { return (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1); }

// Evaluates a translation or scale block at t seconds after its key began. The linear form is the
// base at 0 plus a rate at 16. The cubic form has four coefficients per axis from 28, lowest power
// first, and evaluates them from the highest power inward.
QVec3 channelVector(const uint8_t* b, bool cubic, float t) {
  if (!cubic) {
    const QVec3 base = qEffGetV(b, 0), rate = qEffGetV(b, 16);
    return {base.x + rate.x * t, base.y + rate.y * t, base.z + rate.z * t};
  }
  float out[3];
  for (int axis = 0; axis < 3; ++axis) {
    const int at = 28 + 16 * axis;
    out[axis] = qEffGetF(b, at) + t * (qEffGetF(b, at + 4) + t * (qEffGetF(b, at + 8) + t * qEffGetF(b, at + 12)));
  }
  return {out[0], out[1], out[2]};
}

// Plays a recorded track across frames. The record keeps the time within the current key at 24 and
// that key's byte offset at 28, and both are cleared on the first run. The event has no duration
// of its own and ends when the keys run out.
int evMotionTrack(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const int32_t index = qEffGet32(e, 16);
  if (index < 0 || static_cast<size_t>(index) >= gAnim.image.tracks.size()) return 2;
  const QAnimTrack& track = gAnim.image.tracks[index];
  const std::vector<uint8_t>& keys = track.keys;
  gwNode* n = qeffRefNode(d, qEffGet32(e, 12));
  if (s->status == kQSeqRunning) {
    qEffPutF(e, 24, 0.0f);
    qEffPut32(e, 28, 0);
    qEffPut32(e, 32, 0);
  }
  // The track takes whatever is left of the frame, so the time must be read before the next line
  // sets it to zero.
  float keyTime = qEffGetF(e, 24) + gAnim.remaining;
  gAnim.remaining = 0;
  uint32_t at = static_cast<uint32_t>(qEffGet32(e, 28));
  // Keys are walked with their sizes held against the key data.
  for (int guard = 0; guard < 1 << 16; ++guard) {
    // The offset is held against the size before the subtraction, because both are unsigned and a
    // larger offset would wrap to a huge remainder. A negative stored offset is caught here too.
    if (at > keys.size() || keys.size() - at < kKeyHead) return 2;
    const uint8_t* key = keys.data() + at;
    const uint32_t flags = static_cast<uint32_t>(qEffGet32(key, 0));
    const uint32_t size = kKeyHead + kChannelBytes * channelsOf(flags);
    if (keys.size() - at < size) return 2;
    const float span = qEffGetF(key, 8) - qEffGetF(key, 4);
    // The pose is taken no later than the key's end. A key that is passed within the frame is thus
    // left at its final pose before the next one is applied, and the last key's end pose stays on
    // the node.
    const float t = std::fmin(keyTime, std::fmax(span, 0.0f));
    const uint8_t* block = key + kKeyHead;
    const bool cubic = track.curve != 0;
    if (flags & 1) {
      moveTo(n, channelVector(block, cubic, t));
      block += kChannelBytes;
    }
    if (flags & 2) {
      // Rotation has a single form whatever the track's curve setting: a base quaternion and a
      // turn rate at 16. The rate times t is made into a quaternion and multiplied on before the
      // result is turned into angles.
      QQuat base{qEffGetF(block, 0), qEffGetF(block, 4), qEffGetF(block, 8), qEffGetF(block, 12)};
      QVec3 turn = qEffGetV(block, 16);
      turn = {turn.x * t, turn.y * t, turn.z * t};
      QQuat step, q;
      qQuatExp(&turn, &step);
      qQuatMultiply(&base, &step, &q);
      QVec3 angles;
      qQuatToEuler(&q, &angles);
      turnTo(n, angles);
      block += kChannelBytes;
    }
    if ((flags & 4) && isObject(n)) {
      const QVec3 sc = channelVector(block, cubic, t);
      gwObject3DScale(n, sc.x, sc.y, sc.z);
    }
    // Written as a negated test so that a NaN time also leaves the loop. An infinite time breaks
    // out as well and does not run through the remaining keys.
    if (!(keyTime >= span) || !std::isfinite(keyTime)) break;
    // Carries the excess into the next key. With 0.7 s gathered and a key of 0.5 s, that key is
    // left at its end and the next one is posed at 0.2 s.
    keyTime -= std::fmax(span, 0.0f);
    at += size;
    if (at >= keys.size()) return 2;
  }
  qEffPutF(e, 24, keyTime);
  qEffPut32(e, 28, at);
  return 1;
}

// The end points of a stretch: a node (ref or activation target) and an
// offset (own, activation target's, or captured).
QVec3 stretchPoint(QAnimDef* d, uint8_t* e, bool second, bool first) {
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 12));
  const uint32_t refBit = second ? 0x20 : 1, targetBit = second ? 0x40 : 2, captureBit = second ? 0x80 : 4;
  const uint32_t ownBit = second ? 0x100 : 8, targetOffBit = second ? 0x200 : 0x10;
  const int offAt = second ? 36 : 24;
  gwNode* target = second ? d->target2 : d->target;
  const QVec3 targetOffset = second ? d->target2Offset : d->targetOffset;
  // Capturing happens once: the target's point is carried to the world and stored over the
  // record's own offset. The flags are then changed from capture to own offset, so later frames
  // read the stored point and no longer follow the target.
  if ((f & captureBit) && first) {
    const QVec3 p = carry(target, (f & targetOffBit) ? targetOffset : qEffGetV(e, offAt));
    qEffPutV(e, offAt, p);
    qEffPut32(e, 12, (f & ~(captureBit | targetOffBit)) | ownBit);
    return p;
  }
  // The record's own offset wins over the target's, and a reference node wins over the activation
  // target. With no node at all the offset is taken as a world point.
  const QVec3 off = (f & ownBit) ? qEffGetV(e, offAt) : (f & targetOffBit) ? targetOffset : QVec3{};
  gwNode* n = (f & refBit) ? qeffRefNode(d, qEffGet16(e, second ? 20 : 18)) : (f & targetBit) ? target : nullptr;
  return carry(n, off);
}

int evStretch(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const Step st = timedStep(s, qEffGetF(e, 80));
  gwNode* n = qeffRefNode(d, qEffGet16(e, 16));
  const QVec3 a = stretchPoint(d, e, false, st.first), b = stretchPoint(d, e, true, st.first);
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 12));
  // Finds how far along the line one end lies. Without its flags the default is used, 0 for the
  // near end and 1 for the far one, which spans the whole line. A ramped fraction keeps its
  // running value at +12.
  auto fraction = [&](int at, uint32_t fixed, uint32_t ramped, float none) {
    if (!(f & (fixed | ramped))) return none;
    if (st.first || (f & fixed)) qEffPutF(e, at + 12, qEffGetF(e, at));
    if ((f & ramped) && !st.first) qEffPutF(e, at + 12, qEffGetF(e, at + 12) + qEffGetF(e, at + 8) * st.t);
    if (st.done) qEffPutF(e, at + 12, qEffGetF(e, at + 4));
    return qEffGetF(e, at + 12);
  };
  const float f0 = fraction(48, 0x400, 0x800, 0.0f), f1 = fraction(64, 0x1000, 0x2000, 1.0f);
  const QVec3 span{b.x - a.x, b.y - a.y, b.z - a.z};
  const QVec3 from{a.x + span.x * f0, a.y + span.y * f0, a.z + span.z * f0};
  const QVec3 to{a.x + span.x * f1, a.y + span.y * f1, a.z + span.z * f1};
  const QVec3 dir{to.x - from.x, to.y - from.y, to.z - from.z};
  const float lengthSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
  const float length = lengthSq > 0 ? qMathFastSqrt(lengthSq) : 0.0f;
  if (isObject(n)) {
    moveTo(n, from);
    // Both components are negated because the object's -z axis is the one laid along the stretch;
    // a direction of -z thus gives a heading of zero.
    const float heading = std::atan2(-dir.x, -dir.z);
    const float pitch = std::atan2(dir.y, std::sqrt(dir.x * dir.x + dir.z * dir.z));
    turnTo(n, QVec3{pitch, heading, 0.0f});
    float sx = 1, sy = 1, sz = 1;
    gwObject3DGetScale(n, &sx, &sy, &sz);
    gwObject3DScale(n, sx, sy, length);
  }
  if (!st.done) return 1;
  // After the duration, this flag keeps the event going until the length exceeds the limit at 84,
  // so the stretch can hold for as long as the ends stay near each other.
  if (f & 0x8000) return length > qEffGetF(e, 84) ? 2 : 1;
  return 2;
}

int evText(QAnimDef*, QAnimSequence*, uint8_t* e) {
  const int32_t idx = qEffGet32(e, 12);
  if (idx < 0 || static_cast<size_t>(idx) >= gAnim.image.texts.size()) return 2;
  const QAnimText& text = gAnim.image.texts[idx];
  const char* shown = text.message ? qLocText(text.message) : nullptr;
  // A text without a message number, or one for which no string is found, is shown by its name.
  qTwoDMessageStackPrint(shown ? shown : text.name, 3.0f);
  return 2;
}

// Model parameters: polygon colours from row, value polygons on (flag 1).
void setModelParam(QAnimDef* d, const uint8_t* e, const QVec3* colours, int count) {
  const int32_t ref = qEffGet32(e, 44);
  gwNode* n = qeffRefNode(d, ref);
  if (n) gwNodeSetModelParam(n, e[48] & 1, qEffGet16(e, 112), qEffGet16(e, 114), colours, count);
}

int evModelParam(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  QVec3 data[5];
  for (int k = 0; k < 5; ++k) data[k] = qEffGetV(e, 52 + 12 * k);
  setModelParam(d, e, data, 5);
  return 2;
}

// Steps a single colour by a rate that changes too. The running rate is at 88 and the running
// value at 100. From 0.2 with a rate of 0.5 and a change of 1.0, a step of 0.1 s gives 0.25 and
// leaves the rate at 0.6.
int evModelParamOverTime(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const Step st = timedStep(s, qEffGetF(e, 116));
  if (st.first) {
    qEffPutV(e, 88, qEffGetV(e, 64));
    qEffPutV(e, 100, qEffGetV(e, 52));
  }
  const QVec3 rate = qEffGetV(e, 88), change = qEffGetV(e, 76);
  const QVec3 value = add(qEffGetV(e, 100), QVec3{rate.x * st.t, rate.y * st.t, rate.z * st.t});
  qEffPutV(e, 100, value);
  qEffPutV(e, 88, add(rate, QVec3{change.x * st.t, change.y * st.t, change.z * st.t}));
  setModelParam(d, e, &value, 1);
  return st.done ? 2 : 1;
}

int evModelParamRamp(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const float duration = qEffGetF(e, 116);
  const Step st = timedStep(s, duration);
  // Unlike evModelParamOverTime, the value follows directly from the elapsed time, and the copy
  // written to 88 is not read back here.
  const float since = std::fmin(s->sinceLast, duration);
  const QVec3 start = qEffGetV(e, 52), rate = qEffGetV(e, 76);
  const QVec3 value = add(start, QVec3{rate.x * since, rate.y * since, rate.z * since});
  qEffPutV(e, 88, value);
  setModelParam(d, e, &value, 1);
  return st.done ? 2 : 1;
}

int evScreenEffect(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const float duration = qEffGetF(e, 108);
  const Step st = timedStep(s, duration);
  const float since = std::fmin(s->sinceLast, duration);
  const int flags = qEffGet16(e, 12);
  // Turns two sizes given in scene units into pixel sizes, once, from the viewer's distance at the
  // start. With 2 and 4 units at distance 10 and projection scales of 600 they become 120 and 240.
  // The results replace the ramp at 60, and over 2 s its rate is 60.
  if ((flags & 8) && st.first) {
    float distance = 1.0f;
    if (gAnim.viewerSet && d->object) {
      const QVec3 p = worldOrigin(d->object);
      const float dx = p.x - gAnim.viewer.x, dy = p.y - gAnim.viewer.y, dz = p.z - gAnim.viewer.z;
      distance = qMathFastSqrt(dx * dx + dy * dy + dz * dz);
    }
    const int32_t w = qVidGetRenderBufferWidth(), h = qVidGetRenderBufferHeight();
    // A quarter of the buffer's longer side is the cap, which also bounds the result when the
    // viewer is very close: 1280 by 720 gives 320.
    const float side = static_cast<float>(w > h ? w : h) / 4.0f;
    const float a0 = std::fmin(qEffGetF(e, 52) / distance * qProjection.scaleX, side);
    const float a1 = std::fmin(qEffGetF(e, 56) / distance * qProjection.scaleY, side);
    qEffPutF(e, 60, a0);
    qEffPutF(e, 64, a1);
    qEffPutF(e, 68, duration > 0 ? (a1 - a0) / duration : 0.0f);
  }
  // Six ramps share this layout of start, end and rate. The last run uses the stored end value, so
  // it does not depend on how precise the rate is.
  auto ramp = [&](int at) { return st.done ? qEffGetF(e, at + 4) : qEffGetF(e, at) + qEffGetF(e, at + 8) * since; };
  float x = 0, y = 0;
  const int ref = qEffGet16(e, 14);
  if ((flags & 2) && ref > 0) {
    const QVec3 p = carry(qeffRefNode(d, ref), qEffGetV(e, 16));
    // Takes the world point into camera space with a row-vector product, the translation being in
    // elements 9 to 11. The depth must be known before projecting, since the next test depends on
    // it.
    const float* m = qMtxGetViewMatrix()->m;
    const QVec3 c{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                  p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
    if (c.z <= 0) return st.done ? 2 : 1;  // behind the camera: no effect this frame
    QVec3 screen;
    qProjProjectPoints(&c, &screen, 1);
    x = std::round(screen.x);
    y = std::round(screen.y);
  } else if (flags & 1) {
    x = ramp(28);
    y = ramp(40);
  }
  const int32_t params[5] = {0, static_cast<int32_t>(ramp(60)), static_cast<int32_t>(ramp(72)),
                             static_cast<int32_t>(ramp(84)), static_cast<int32_t>(ramp(96))};
  qTwoDOverlayStartEffect(static_cast<int32_t>(x), static_cast<int32_t>(y), params);
  return st.done ? 2 : 1;
}

// ---- code 10: physics motion ---------------------------------------------------------

QVec3 scaledBy(const QVec3& v, float k) { return {v.x * k, v.y * k, v.z * k}; }
float lengthOf(const QVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A vector in world axes turned into the node's parent's frame.
QVec3 intoParentFrame(gwNode* n, const QVec3& v) {
  if (!n || n->parentCount != 1 || n->parents[0]->classType == kGwClassWorld) return v;
  QMatrix m;
  if (gwNodeGetWorldMatrix(n->parents[0], &m) != 0) return v;
  const float* r = m.m;
  return {v.x * r[0] + v.y * r[1] + v.z * r[2], v.x * r[3] + v.y * r[4] + v.z * r[5],
          v.x * r[6] + v.y * r[7] + v.z * r[8]};
}

// The bounce entry's sequence and sound; the entry falls back to entry 0
// when it has neither.
void bounceEffects(QAnimDef* d, uint8_t* e, uint32_t flags, gwNode* n, int entry, const QVec3& velocity) {
  // The three entries are 40 bytes each: a name, a sequence index at +32, a sound at +34 and a
  // reference speed at +36. The fallback calls itself with entry 0, which cannot fall back again,
  // so it goes one level deep at most.
  const int at = 208 + 40 * entry;
  if (entry != 0 && !e[at] && qEffGet16(e, at + 34) <= 0) return bounceEffects(d, e, flags, n, 0, velocity);
  if ((flags & 0x800) && e[at]) {
    const Name name(e, at);
    int idx = qEffGet16(e, at + 32);
    if (idx < 0 || static_cast<size_t>(idx) >= d->sequences.size() ||
        std::strcmp(d->sequences[idx].name, name.text) != 0) {
      idx = -1;
      for (size_t i = 0; i < d->sequences.size(); ++i)
        if (std::strcmp(d->sequences[i].name, name.text) == 0) idx = static_cast<int>(i);
      qEffPut16(e, at + 32, idx);
    }
    // Only an armed sequence starts, so further bounces do not restart one that is already running
    // or finished.
    if (idx >= 0 && d->sequences[idx].status == kQSeqArmed) d->sequences[idx].status = kQSeqRunning;
  }
  const int sound = qEffGet16(e, at + 34);
  if ((flags & 0x1000) && sound >= 1 && static_cast<size_t>(sound) < d->sounds.size() && d->sounds[sound].sound) {
    float reference = qEffGetF(e, at + 36);
    // A negative reference stands for ten times the gravity. With gravity at -9.8 it is -98, and a
    // speed of 4.9 gives a volume of 0.05; the absolute value removes the sign. A reference of
    // zero plays at full volume and avoids the division.
    if (reference < 0) reference = 10.0f * qEffGetF(e, 24);
    const float volume = reference != 0 ? std::fmin(1.0f, std::fabs(lengthOf(velocity) / reference)) : 1.0f;
    const QVec3 p = worldOrigin(n);
    const float pos[3] = {p.x, p.y, p.z};
    qSndPlayAt(d->sounds[sound].sound, volume, pos, nullptr);
  }
}

// Moves a node by velocity and acceleration, with optional ground contact, turning, scaling and
// morphing. The first run copies the script's values to running ones: velocity at 88, acceleration
// at 100, spin at 132, turn rate at 160 and scale rate at 196. Later runs only step these, so they
// keep the motion between frames.
int evPhysics(QAnimDef* d, QAnimSequence* s, uint8_t* e) {
  const uint32_t flags = static_cast<uint32_t>(qEffGet32(e, 12));
  gwNode* n = qeffRefNode(d, qEffGet16(e, 16));
  const float gravity = qEffGetF(e, 24);
  const bool first = s->status == kQSeqRunning;
  if (first) {
    // Field 328 has two uses: the duration with flag 0x400, and otherwise the time spent falling
    // without ground, which must start at zero.
    if (!(flags & 0x400)) qEffPutF(e, 328, 0.0f);
    if (flags & 0x100) qEffPutV(e, 196, qEffGetV(e, 172));
    if (flags & 0x20) qEffPutV(e, 160, qEffGetV(e, 136));
    QVec3 velocity{}, accel{};
    if (flags & 0x4) {
      velocity = qEffGetV(e, 64);
      accel = qEffGetV(e, 76);
    }
    if (flags & 0x8) {
      // Draws a value between the two stored limits and uses one random number. The four draws
      // below are made in a fixed order, so rearranging them would give other launches.
      auto draw = [e](int at) { return qEffGetF(e, at) + nextRandom() * (qEffGetF(e, at + 4) - qEffGetF(e, at)); };
      // The heading goes from degrees to radians, but the elevation is divided by 90 to run from
      // -1 to 1. A heading of 0 and an elevation of 45 give the direction (0, 0.5, -0.5).
      const float h = draw(32) * 3.14159265f / 180.0f, k = draw(40) / 90.0f;
      const float v = draw(48), a = draw(56);
      const float flat = 1.0f - std::fabs(k);
      const QVec3 dir{flat * -std::sin(h), k, flat * -std::cos(h)};
      velocity = scaledBy(dir, v);
      accel = scaledBy(dir, a);
      qEffPutV(e, 64, velocity);
      qEffPutV(e, 76, accel);
      qEffPutV(e, 112, dir);
    }
    if (flags & 0xC0) qEffPutF(e, 132, qEffGetF(e, 124));
    // Gravity is added to the node's own y here. With flag 0x2000 it is added below instead, after
    // being turned into the parent's frame, so the two cases must stay exclusive to avoid counting
    // it twice.
    if ((flags & 1) && !(flags & 0x2000)) accel.y += gravity;
    if (((flags & 2) && (d->flags & kQAnimHasVelocity)) || (flags & 0x2000)) {
      if ((flags & 2) && (d->flags & kQAnimHasVelocity)) velocity = add(velocity, intoParentFrame(n, d->velocity));
      if (flags & 0x2000) accel = add(accel, intoParentFrame(n, QVec3{0, gravity, 0}));
    }
    qEffPutV(e, 88, velocity);
    qEffPutV(e, 100, accel);
  }
  float t = gAnim.remaining;
  bool done = false;
  if (flags & 0x400) {
    const Step st = timedStep(s, qEffGetF(e, 328));
    t = st.t;
    done = st.done;
  } else {
    gAnim.remaining = 0;
  }
  QVec3 velocity = qEffGetV(e, 88);
  const QVec3 accel = qEffGetV(e, 100);
  // The move uses the velocity from before this frame's acceleration, which is added only after
  // the ground test.
  const QVec3 move = scaledBy(velocity, t);
  bool ended = false;
  if ((flags & 0xC) && isMovable(n)) {
    QVec3 p = at3(n);
    QVec3 next = add(p, move);
    // Ground is looked for only on the way down; a rising node cannot land, and that saves the
    // query.
    if ((flags & 1) && !(flags & 0x4000) && velocity.y < 0) {
      bool hit = false;
      float ground = 0;
      int entry = 0;  // bounce entry by surface: water 1, lava 2
      if (gAnim.world) {
        const QVec3 w = worldOrigin(n);
        int surface = 0;
        gwNodeGetAltitudeSurface(n, &surface);
        gwNodeSetAltitudeSurface(n, 0);
        gwDIResult result{};
        // The query starts 10 units above the node so that ground it has already sunk into is
        // still found. The node's own altitude surface is off meanwhile, or it would land on
        // itself.
        if (gwDIQueryGround(gAnim.world, w.x, w.y + 10.0f, w.z, &result) == 0) {
          for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i)
            if (!hit || std::fabs(result.hits[i].point.y - w.y) < std::fabs(ground + (w.y - p.y) - w.y)) {
              // With the node at world height 12 and own height 2, a hit at 11 gives a ground of
              // 1, which can be compared with next.y.
              ground = result.hits[i].point.y - (w.y - p.y);  // into the node's own space
              const QMaterial* m = result.hits[i].material;
              entry = m && m->surfaceType == 1 ? 1 : m && m->surfaceType == 4 ? 2 : 0;
              hit = true;
            }
        }
        gwNodeSetAltitudeSurface(n, surface);
      }
      if (hit && next.y < ground) {
        const float fall = ground - next.y;
        // While there is sideways speed the node is set above the ground by half the depth it
        // sank: ground 1 and next.y 0.6 give 1.2. Otherwise it is put on the ground exactly.
        next.y = ground + (std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) >= 0.1f ? fall * 0.5f : 0.0f);
        // Compared before the damping below. Once the acceleration outweighs the speed, the
        // contact is the last one and the event ends.
        if (lengthOf(accel) > lengthOf(velocity)) ended = true;
        velocity = scaledBy(velocity, 0.2f);
        bounceEffects(d, e, flags, n, entry, velocity);
      } else if (!hit && !(flags & 0x400)) {
        // An untimed fall needs another way to end. The time with no ground found is added up, and
        // past 15 seconds the event finishes as if it had landed.
        const float without = qEffGetF(e, 328) + t;
        qEffPutF(e, 328, without);
        if (without > 15.0f) {
          ended = true;
          if (lengthOf(accel) <= lengthOf(velocity)) velocity = scaledBy(velocity, 0.2f);
          bounceEffects(d, e, flags, n, 0, velocity);
        }
      }
    }
    moveTo(n, next);
  } else if ((flags & 1) && !(flags & 0x400)) {
    // Nothing to move: no ground will ever be found.
    const float without = qEffGetF(e, 328) + t;
    qEffPutF(e, 328, without);
    if (without > 15.0f) ended = true;
  }
  velocity = add(velocity, scaledBy(accel, t));
  qEffPutV(e, 88, velocity);
  if (flags & 0x20) {
    const QVec3 rate = qEffGetV(e, 160);
    turnBy(n, scaledBy(rate, t));
    qEffPutV(e, 160, add(rate, scaledBy(qEffGetV(e, 148), t)));
  }
  const float spin = qEffGetF(e, 132);
  // Rolls the node by the distance moved this frame, about the horizontal axis across the motion,
  // so it turns faster the faster it travels. Flag 0x80 below turns by time about an axis fixed at
  // launch.
  if (flags & 0x40) turnBy(n, QVec3{move.z * spin, 0, -move.x * spin});
  if (flags & 0x80) {
    const QVec3 launch = qEffGetV(e, 112);
    turnBy(n, QVec3{launch.z * spin * t, 0, -launch.x * spin * t});
    qEffPutF(e, 132, spin + qEffGetF(e, 128) * t);
  }
  if ((flags & 0x100) && isObject(n)) {
    QVec3 sc{};
    gwObject3DGetScale(n, &sc.x, &sc.y, &sc.z);
    const QVec3 rate = qEffGetV(e, 196);
    sc = add(sc, scaledBy(rate, t));
    gwObject3DScale(n, std::fmax(sc.x, 0.001f), std::fmax(sc.y, 0.001f), std::fmax(sc.z, 0.001f));
    qEffPutV(e, 196, add(rate, scaledBy(qEffGetV(e, 184), t)));
  }
  if ((flags & 0x200) && isObject(n) && n->model) {
    float w = std::fmin(1.0f, n->model->morphWeight + qEffGetF(e, 28) * t);
    if (w < 0.00001f) {
      n->model->flags &= ~kQModMorph;
      w = 0;
    } else {
      n->model->flags |= kQModMorph;
    }
    n->model->morphWeight = w;
  }
  // The end is reported only here, after turning, scaling and morphing have had their step, so the
  // last frame is complete in each part.
  return ended || done ? 2 : 1;
}

int evPuffer(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  int32_t idx = qEffGet32(e, 44);
  // The index is resolved by name once and then cached in the record; 0 means unresolved, so a
  // puffer that could not be added is looked for again next time.
  if (idx <= 0 || static_cast<size_t>(idx) >= d->puffers.size()) {
    const Name name(e, 12);
    idx = qEffAnimAddPuffer(d, name.text);
    qEffPut32(e, 44, static_cast<uint32_t>(idx > 0 ? idx : 0));
  }
  if (idx <= 0 || static_cast<size_t>(idx) >= d->puffers.size() || !d->puffers[idx].puffer) return 2;
  QPuffer* p = d->puffers[idx].puffer;
  const uint32_t f = static_cast<uint32_t>(qEffGet32(e, 48));
  if (f & 4) gModPufferSetEnabled(p, qEffGet32(e, 56));
  // The vectors are read up front but applied only under their flags, so a record can adjust a
  // running puffer without resetting the rest.
  const QVec3 v[5] = {qEffGetV(e, 72), qEffGetV(e, 84), qEffGetV(e, 96), qEffGetV(e, 108), qEffGetV(e, 120)};
  if (f & 8) gModPufferSetVelocity(p, &v[0]);
  if (f & 0x10) gModPufferSetVelocityOffset(p, &v[1]);
  if (f & 0x20) gModPufferSetVelocityMin(p, &v[2]);
  if (f & 0x40) gModPufferSetVelocityMax(p, &v[3]);
  if (f & 0x10000) gModPufferSetAcceleration(p, &v[4]);
  if (f & 0x80) gModPufferSetDistanceDriven(p, qEffGet32(e, 132));
  if (f & 0x100) gModPufferSetInterval(p, qEffGetF(e, 136));
  if (f & 0x200) {
    gModPufferSetSizeMin(p, qEffGetF(e, 140));
    gModPufferSetSizeMax(p, qEffGetF(e, 144));
  }
  if (f & 0x400) {
    gModPufferSetLifetimeMin(p, qEffGetF(e, 148));
    gModPufferSetLifetimeMax(p, qEffGetF(e, 152));
  }
  if (f & 0x8000) {
    gModPufferSetStartAgeMin(p, qEffGetF(e, 156));
    gModPufferSetStartAgeMax(p, qEffGetF(e, 160));
  }
  if (f & 0x800) gModPufferSetJitter(p, qEffGetF(e, 164));
  if (f & 0x80000) gModPufferSetNearFade(p, qEffGetF(e, 168), qEffGetF(e, 172));
  if (f & 0x1000) gModPufferSetFarFade(p, qEffGetF(e, 176), qEffGetF(e, 180));
  if (f & 0x20000) gModPufferSetDrag(p, qEffGetF(e, 184));
  if (f & 0x100000) gModPufferSetWindFactor(p, qEffGetF(e, 188));
  if (f & 0x400000) gModPufferSetDepthBias(p, qEffGetF(e, 192));
  if (f & 0x200000) gModPufferSetBurstCount(p, qEffGet32(e, 196));
  if (f & 0x4000) {
    // The old list is cleared first, so the record's textures replace it and do not add to it. The
    // six slots are filled from the front, and an empty name ends them.
    gModPufferClearTextures(p);
    const bool timed = qEffGet32(e, 200) != 0;
    for (int k = 0; k < 6; ++k) {
      const int at = 204 + 36 * k;
      const Name name(e, at + 4);
      if (!name.text[0]) break;
      QTextureEntry* tex = qImgFindTexture(name.text);
      if (!tex) tex = qImgGetDefaultTexture();
      if (timed)
        gModPufferAddTimedTexture(p, qEffGetF(e, at), tex);
      else
        gModPufferAddTexture(p, tex);
    }
  }
  // The key counts were held against the record's size when it was read.
  const int32_t colours = qEffGet32(e, 420);
  if (f & 0x40000) {
    gModPufferClearColorKeys(p);
    for (int k = 0; k < colours; ++k) {
      const int at = 424 + 20 * k;
      gModPufferAddColorKey(p, qEffGetF(e, at), qEffGetF(e, at + 4), qEffGetF(e, at + 8), qEffGetF(e, at + 12),
                            qEffGetF(e, at + 16));
    }
  }
  if (f & 0x2000) {
    // With 3 colour keys the size count is at 424 + 60 = 484 and the first size key at 488, each
    // key taking 8 bytes.
    const int sizesAt = 424 + 20 * colours;
    const int32_t sizes = qEffGet32(e, sizesAt);
    gModPufferClearSizeKeys(p);
    for (int k = 0; k < sizes; ++k) gModPufferAddSizeKey(p, qEffGetF(e, sizesAt + 4 + 8 * k), qEffGetF(e, sizesAt + 8 + 8 * k));
  }
  const int32_t ref = qEffGet32(e, 52);
  QVec3 position = qEffGetV(e, 60);
  if (ref == kRefTarget) position = add(position, d->targetOffset);
  if (f & 2) gModPufferSetNode(p, ref == kRefTarget ? d->target : qeffRefNode(d, ref));
  // A puffer on the activation target gets its position even without flag 1, since otherwise the
  // target's offset added above would be lost.
  if ((f & 1) || ref == kRefTarget) gModPufferSetPosition(p, &position);
  return 2;
}

int evDetonate(QAnimDef* d, QAnimSequence*, uint8_t* e) {
  char name[11];
  // The name field is 10 bytes wide here, shorter than other names, and the reference follows it
  // directly at 22.
  qEffGetName(e, 12, 10, name, sizeof name);
  QWepType* type = qWepFindType(name);
  if (!type) return 2;
  const int ref = qEffGet16(e, 22);
  gwNode* n = ref == kRefTarget ? d->target : qeffRefNode(d, ref);
  // The offset turns with the node, unlike the one for sounds. Without a node it is used as a
  // world point.
  const QVec3 p = carry(n, qEffGetV(e, 24));
  qWepDetonateAt(type, &p);
  return 2;
}

}  // namespace

// Turns a record's reference into a node. Entry 0 of the list is unused, so 0 means no node, and
// values out of range also give null; callers must therefore test the result.
gwNode* qeffRefNode(QAnimDef* d, int32_t ref) {
  if (!d) return nullptr;
  if (ref == kRefRoot) return d->root;
  if (ref < 1 || static_cast<size_t>(ref) >= d->refs.size()) return nullptr;
  return d->refs[ref].node;
}

// The target's offset turns with the target, while the record's offset is added along world axes
// in both cases. Without a node the record's offset is itself the world point.
QVec3 qeffRefPoint(QAnimDef* d, int32_t ref, const QVec3& offset) {
  if (ref == kRefTarget) return add(carry(d->target, d->target ? d->targetOffset : QVec3{}), offset);
  gwNode* n = qeffRefNode(d, ref);
  return n ? add(worldOrigin(n), offset) : offset;
}

void qEffAnimInstallEventHandlers() {
  // Clearing first leaves codes that get no handler, such as 0 and 29, null, so whoever dispatches
  // an event must test the entry. Codes 39 and 40 do have one, which does nothing and lets the
  // script go on.
  for (auto& h : gAnimHandlers) h = nullptr;
  gAnimHandlers[1] = evSound;
  gAnimHandlers[2] = evSoundNode;
  gAnimHandlers[3] = evEffect;
  gAnimHandlers[4] = evLight;
  gAnimHandlers[6] = evActive;
  gAnimHandlers[7] = evTranslate;
  gAnimHandlers[8] = evScale;
  gAnimHandlers[9] = evRotate;
  gAnimHandlers[11] = evTransform;
  gAnimHandlers[13] = evOpacity;
  gAnimHandlers[14] = evOpacityFade;
  gAnimHandlers[15] = evAddChild;
  gAnimHandlers[16] = evRemoveChild;
  gAnimHandlers[17] = evTextureCycle;
  gAnimHandlers[19] = evStartBetween;
  gAnimHandlers[20] = evCamera;
  gAnimHandlers[22] = evEnableSequence;
  gAnimHandlers[23] = evEndSequence;
  gAnimHandlers[24] = evStartChild;
  gAnimHandlers[25] = evStopChild;
  gAnimHandlers[26] = evResetByName;
  gAnimHandlers[27] = evHoldByName;
  gAnimHandlers[28] = evFog;
  gAnimHandlers[30] = evLoop;
  gAnimHandlers[31] = evIf;
  gAnimHandlers[32] = evElse;
  gAnimHandlers[33] = evElse;
  gAnimHandlers[34] = evFinished;
  gAnimHandlers[35] = evGameEvent;
  gAnimHandlers[38] = evText;
  gAnimHandlers[39] = evFinished;
  gAnimHandlers[40] = evFinished;
  gAnimHandlers[41] = evDetonate;
  gAnimHandlers[5] = evLightFade;
  gAnimHandlers[12] = evMotionTrack;
  gAnimHandlers[18] = evStretch;
  gAnimHandlers[21] = evCameraOverTime;
  gAnimHandlers[36] = evScreenTint;
  gAnimHandlers[43] = evModelParam;
  gAnimHandlers[44] = evModelParamOverTime;
  gAnimHandlers[45] = evModelParamRamp;
  gAnimHandlers[37] = evScreenEffect;
  gAnimHandlers[10] = evPhysics;
  gAnimHandlers[42] = evPuffer;
}
