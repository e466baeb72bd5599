// Activation records (kept, forwarded to the game, replayed) and the three
// save sections of the animation module. Records from peers and entries from
// saves are outside input: kinds, names, node indices, counts, offsets and
// scripts are checked before anything is replayed or replaced.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "qeff_internal.h"
#include "qerr.h"
#include "qutl_save.h"

namespace {

// A node block is 4 bytes of pool index, 4 of flags, 48 for the pose and 4 for the morph weight,
// 60 in all. The writer and applyNodeBlocks share this layout, so a change to one field moves
// both.
constexpr int kNodeBlockBytes = 60;
// In an entry head the state byte sits at 84 and the node block count at 85. Bytes 0 to 79 follow
// the activation record, and "Anim" entries put the definition index at 80.
constexpr int kEntryHeadBytes = 88;
constexpr int kRunningHeadBytes = 104;
// 36 bytes of name, 4 of the in-world mark, 12 of position and 4 of parent index make 56. A sound
// adds 4 for its has-position mark, hence 60.
constexpr int kRunningLightBytes = 56;
constexpr int kRunningSoundBytes = 60;
constexpr int32_t kSaveActivation = 50;
constexpr int32_t kSaveRunning = 51;
constexpr int32_t kSaveAnim = 52;

int poolIndex(gwNode* n) { return n ? gwNodeGetPoolIndex(n) : -1; }

// A node named by a pool index from outside: none for -1 and 0, a live node
// for an index above; false for any other value.
bool nodeOfIndex(int32_t index, gwNode** out) {
  *out = nullptr;
  // poolIndex gives -1 for a null node, so a saved "no node" comes back as success with a null
  // result. Callers that need a node must test the pointer as well as the return value.
  if (index == -1 || index == 0) return true;
  *out = gwNodeFromLivePoolIndex(index);
  return *out != nullptr;
}

bool finite3(const uint8_t* p, int off) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(qEffGetF(p, off + 4 * i))) return false;
  return true;
}

// Null nodes pass, since "no node" can be written as -1. A node with index 0 fails, because
// nodeOfIndex would read that 0 back as no node.
bool allIndicesLive(std::initializer_list<gwNode*> nodes) {
  for (gwNode* n : nodes)
    if (n && poolIndex(n) <= 0) return false;
  return true;
}

// The 32-byte name at offset 8 is the link from a record to its definition. The local buffer has
// one byte more than a full name, for the terminator.
QAnimDef* defOfRecord(const uint8_t* r) {
  char name[kQAnimNameBytes + 1];
  qEffGetName(r, 8, 32, name, sizeof name);
  return qEffAnimFindByName(name);
}

// ---- node blocks ---------------------------------------------------------------------

void putNodeBlocks(QAnimDef* d, std::vector<uint8_t>* out) {
  // Node 0 is left out, which is why callers store nodes.size() - 1 as the block count. Each
  // remaining node yields one block, even when it has nothing to save, so count and blocks stay in
  // step.
  for (size_t i = 1; i < d->nodes.size(); ++i) {
    uint8_t b[kNodeBlockBytes] = {};
    gwNode* n = d->nodes[i].node;
    if (n && n->classType == kGwClassObject3D) {
      qEffPut32(b, 0, static_cast<uint32_t>(poolIndex(n)));
      const gwObject3DData* o = static_cast<const gwObject3DData*>(n->classData);
      const bool matrix = o && (o->flags & kGwObjExplicit);
      const bool morph = n->model && (n->model->flags & kQModMorph);
      // Bit 1 is active, bit 2 says the pose is a matrix, bit 4 says the model morphs. An active
      // node with an explicit matrix and no morph gives 3.
      qEffPut32(b, 4, ((n->flags & kGwNodeActive) ? 1u : 0u) | (matrix ? 2u : 0u) | (morph ? 4u : 0u));
      if (matrix) {
        const QMatrix* m = gwObject3DGetMatrix(n);
        for (int k = 0; k < 12; ++k) qEffPutF(b, 8 + 4 * k, m->m[k]);
      } else {
        // Translate, rotate and scale fill bytes 8 to 43, and 44 to 55 stay zero. The loader can
        // therefore test all twelve floats as finite without knowing which pose form was written.
        QVec3 t{}, r{}, s{};
        gwObject3DGetTranslate(n, &t.x, &t.y, &t.z);
        gwObject3DGetRotate(n, &r.x, &r.y, &r.z);
        gwObject3DGetScale(n, &s.x, &s.y, &s.z);
        qEffPutV(b, 8, t);
        qEffPutV(b, 20, r);
        qEffPutV(b, 32, s);
      }
      qEffPutF(b, 56, n->model ? n->model->morphWeight : 0.0f);
    } else {
      // An index of -1 makes applyNodeBlocks skip the block, so a null node or one of another
      // class is left untouched on load.
      qEffPut32(b, 0, static_cast<uint32_t>(-1));
    }
    out->insert(out->end(), b, b + sizeof b);
  }
}

void applyNodeBlocks(const uint8_t* blocks, int count, bool morph) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = blocks + i * kNodeBlockBytes;
    gwNode* n = nullptr;
    // The class is tested again because the live node now at this pool index need not be the one
    // that was saved, and the calls below are meant for object nodes.
    if (!nodeOfIndex(qEffGet32(b, 0), &n) || !n || n->classType != kGwClassObject3D) continue;
    const uint32_t flags = static_cast<uint32_t>(qEffGet32(b, 4));
    gwNodeSetActive(n, (flags & 1) ? 1 : 0);
    bool finite = true;
    for (int k = 0; k < 12; ++k) finite = finite && std::isfinite(qEffGetF(b, 8 + 4 * k));
    // The active state is restored in any case, but the pose just for an active node with finite
    // values. Otherwise the node keeps the pose it has.
    if ((flags & 1) && finite) {
      if (flags & 2) {
        float m[12];
        for (int k = 0; k < 12; ++k) m[k] = qEffGetF(b, 8 + 4 * k);
        gwObject3DSetMatrix(n, m);
      } else {
        const QVec3 t = qEffGetV(b, 8), r = qEffGetV(b, 20), s = qEffGetV(b, 32);
        gwObject3DTranslate(n, t.x, t.y, t.z);
        gwObject3DRotate(n, r.x, r.y, r.z);
        gwObject3DScale(n, s.x, s.y, s.z);
      }
    }
    const float factor = qEffGetF(b, 56);
    // The weight is applied when the caller asks for morphs, the block was saved from a morphing
    // model and the node has a model now. "Anim" entries are loaded with morph off.
    if (morph && (flags & 4) && n->model && std::isfinite(factor)) {
      n->model->flags |= kQModMorph;
      n->model->morphWeight = factor;
    }
  }
}

// The instance of a definition's chain bound to a root (null: none).
QAnimDef* instanceOn(QAnimDef* d, gwNode* root) {
  // Definitions form a chain of instances through next, with the table's own definition at the
  // head. The first instance on the root wins.
  for (QAnimDef* i = d; i; i = i->next)
    if (i->root == root) return i;
  return nullptr;
}

QAnimDef* lastOf(QAnimDef* d) {
  while (d->next) d = d->next;
  return d;
}

bool localFor(const QAnimDef* d) {
  // A definition with the decides flag uses its own on flag, and the global recordLocal setting
  // counts for the others.
  return (d->flags & kQAnimLocalDecides) ? (d->flags & kQAnimLocalOn) != 0 : gAnim.recordLocal != 0;
}

// ---- "AnimActivation" ------------------------------------------------------------------

int saveActivation(QSaveContext* context, int32_t) {
  for (size_t i = 0; i < gAnim.records.size(); ++i) {
    const uint8_t* r = gAnim.records[i].bytes;
    std::vector<uint8_t> entry(kEntryHeadBytes, 0);
    std::memcpy(entry.data(), r, kQAnimRecordBytes);
    QAnimDef* d = defOfRecord(r);
    // Kind 5 carries a state but no node blocks, matching the loader, which returns straight after
    // replaying that kind.
    if (d && qEffGet32(r, 0) != 5) {
      gwNode* root = nullptr;
      nodeOfIndex(qEffGet32(r, 40), &root);
      QAnimDef* on = root ? instanceOn(d, root) : nullptr;
      // The instance bound to the recorded root supplies state and poses. With no root, or no
      // instance on it, the head of the chain stands in.
      QAnimDef* src = on ? on : d;
      entry[84] = src->state;
      if (src->nodes.size() > 1) {
        entry[85] = static_cast<uint8_t>(src->nodes.size() - 1);
        putNodeBlocks(src, &entry);
      }
    } else if (d) {
      entry[84] = d->state;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Activation%04d", static_cast<int>(i));
    qSaveWriteEntry(context, name, entry.data(), static_cast<int32_t>(entry.size()));
  }
  return 0;
}

void keepCopy(const QAnimActivationRecord& r) {
  if (gAnim.records.capacity() == 0) gAnim.records.reserve(1000);
  gAnim.records.push_back(r);
}

int loadActivation(QSaveContext*, const char* name, const void* data, int32_t size, int32_t) {
  // The entry numbered 0 starts a load. It resets what the present records had started, empties
  // the list and clears the replayed mark on every instance, so it has to be handled before the
  // other entries. This happens before the size check, so a short first entry still clears.
  if (std::strcmp(name, "Activation0000") == 0) {
    for (const auto& r : gAnim.records) {
      QAnimDef* d = defOfRecord(r.bytes);
      gwNode* root = nullptr;
      if (d && nodeOfIndex(qEffGet32(r.bytes, 40), &root)) qEffAnimReset(d, root, 1);
    }
    gAnim.records.clear();
    for (size_t i = 1; i < gAnim.image.defs.size(); ++i)
      for (QAnimDef* d = gAnim.image.defs[i]; d; d = d->next) d->flags &= ~kQAnimReplayed;
  }
  if (size < kEntryHeadBytes) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  QAnimActivationRecord rec;
  std::memcpy(rec.bytes, p, kQAnimRecordBytes);
  const int kind = qEffGet32(p, 0);
  const uint8_t saved = p[84];
  const int count = p[85];
  // The blocks must fit behind the head: a count of 3 needs 180 bytes, so an entry of at least
  // 268. Anything shorter is dropped before replay.
  if (static_cast<int64_t>(count) * kNodeBlockBytes > size - kEntryHeadBytes) return 0;
  if (kind == 5) {
    qEffAnimReplayRecord(&rec);
    return 0;
  }
  QAnimDef* d = defOfRecord(p);
  if (!d) return 0;
  gwNode* root = nullptr;
  if (!nodeOfIndex(qEffGet32(p, 40), &root)) return 0;
  QAnimDef* target = d;
  // An index of 0 or more is replayed, with 0 meaning a null root. With -1 nothing is replayed
  // here, and the saved state is then compared with the head definition as it stands.
  if (qEffGet32(p, 40) >= 0) {
    QAnimDef* on = root ? instanceOn(d, root) : nullptr;
    // The instance already on this root is reset first, or the last one of the chain when there is
    // none, so the replay starts from a reset instance.
    qEffAnimReset(on ? on : lastOf(d), root, 1);
    target = qEffAnimReplayRecord(&rec);
    if (!target) return 0;
  }
  // The mark tells loadAnim to leave this instance alone. Without it, the later "Anim" entry could
  // reset what was just replayed.
  target->flags |= kQAnimReplayed;
  // A replay may leave the target in a state other than the saved one, for example running where
  // the save says stopped. The cases below move it to the saved state.
  if (target->state != saved) {
    switch (saved) {
      case kQAnimRunning:
        qEffAnimReset(target, target->root, 1);
        // The second replay may return another instance, so the mark is set again on whichever one
        // it gives.
        if (QAnimDef* again = qEffAnimReplayRecord(&rec)) {
          target = again;
          target->flags |= kQAnimReplayed;
        }
        break;
      case kQAnimStopped:
        qEffAnimStop(target);
        // The state is written by hand after the stop, so it matches the save whatever the stop
        // left behind, but just on a definition that is still valid.
        if (qeffValid(target)) target->state = kQAnimStopped;
        // The record goes back into the list that the first entry emptied, so a later save writes
        // this activation again.
        keepCopy(rec);
        break;
      case kQAnimIdle:
        // A held instance is turned to stopped before the reset. The held-running case and
        // loadAnim use the same order, so keep the three alike.
        if (target->state == kQAnimHeld) target->state = kQAnimStopped;
        qEffAnimReset(target, nullptr, 1);
        keepCopy(rec);
        break;
      case kQAnimHeldRunning:
        if (target->state == kQAnimHeld) {
          target->state = kQAnimStopped;
          qEffAnimReset(target, nullptr, 1);
          qEffAnimReplayRecord(&rec);
        }
        break;
      case kQAnimHeld:
        qEffAnimStop(target);
        if (qeffValid(target)) target->state = kQAnimHeld;
        keepCopy(rec);
        break;
      default:
        break;
    }
  }
  // Poses go on last, because the resets and replays above may move the same nodes.
  applyNodeBlocks(p + kEntryHeadBytes, count, true);
  return 0;
}

// ---- "Anim" -------------------------------------------------------------------------------

int saveAnim(QSaveContext* context, int32_t) {
  // Entry numbers continue after the activation records: with 5 records, definition 3 becomes
  // "Anim0008". The loader ignores this name and finds the definition by the index at byte 80.
  const size_t kept = gAnim.records.size();
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i) {
    QAnimDef* d = gAnim.image.defs[i];
    // Just the table's own definition is written here, not the further instances of its chain.
    // Those come back through activation records or the running section.
    if (!qeffValid(d) || !localFor(d)) continue;
    std::vector<uint8_t> entry(kEntryHeadBytes, 0);
    qEffPutName(entry.data(), 8, 32, d->name);
    qEffPut32(entry.data(), 80, static_cast<uint32_t>(i));
    entry[84] = d->state;
    if (d->nodes.size() > 1) {
      entry[85] = static_cast<uint8_t>(d->nodes.size() - 1);
      putNodeBlocks(d, &entry);
    }
    char name[32];
    std::snprintf(name, sizeof name, "Anim%04d", static_cast<int>(i + kept));
    qSaveWriteEntry(context, name, entry.data(), static_cast<int32_t>(entry.size()));
  }
  return 0;
}

int loadAnim(QSaveContext*, const char*, const void* data, int32_t size, int32_t) {
  if (size < kEntryHeadBytes) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  QAnimDef* d = qEffAnimGetDef(qEffGet32(p, 80));
  char name[kQAnimNameBytes + 1];
  qEffGetName(p, 8, 32, name, sizeof name);
  // Index and name must both agree. If the table has changed since the save, the index may point
  // at another definition, and the entry is then skipped.
  if (!d || d->tableIndex < 1 || !qeffValid(d) || std::strcmp(d->name, name) != 0) return 0;
  const int count = p[85];
  if (static_cast<int64_t>(count) * kNodeBlockBytes > size - kEntryHeadBytes) return 0;
  // An animation already restored by loadActivation or loadRunning is complete, so its "Anim"
  // entry is ignored. This makes the section depend on the other two being loaded before it.
  if (d->flags & kQAnimReplayed) return 0;
  if (p[84] == kQAnimIdle && d->state != kQAnimIdle) {
    if (d->state == kQAnimHeld) d->state = kQAnimStopped;
    qEffAnimReset(d, nullptr, 1);
  }
  // The head is reset whatever its state, further instances when they are running, and marked ones
  // are passed over. The saved poses are applied after this, so the resets cannot undo them.
  for (QAnimDef* i = d; i; i = i->next)
    if ((i == d || i->state == kQAnimRunning) && !(i->flags & kQAnimReplayed)) qEffAnimReset(i, nullptr, 1);
  applyNodeBlocks(p + kEntryHeadBytes, count, false);
  return 0;
}

// ---- "RunningAnim" ------------------------------------------------------------------------

void putRunning(QAnimDef* d, int index, bool self, std::vector<uint8_t>* out) {
  out->assign(kRunningHeadBytes, 0);
  // This pointer is good until the first insert below, which may move the vector's storage. All
  // head fields, the three counts included, are therefore written before any list.
  uint8_t* h = out->data();
  qEffPut32(h, 0, static_cast<uint32_t>(index));
  // A 1 marks the head of the chain, which loadRunning uses to choose between restoring in place
  // and using the end of the chain.
  qEffPut32(h, 4, self ? 1 : 0);
  qEffPutName(h, 8, 32, d->name);
  qEffPut32(h, 40, static_cast<uint32_t>(poolIndex(d->root)));
  qEffPut32(h, 44, static_cast<uint32_t>(poolIndex(d->target)));
  qEffPutV(h, 48, d->targetOffset);
  qEffPut32(h, 60, static_cast<uint32_t>(poolIndex(d->target2)));
  qEffPutV(h, 64, d->target2Offset);
  h[76] = d->state;
  qEffPutF(h, 80, d->clock);
  qEffPutF(h, 84, d->health);
  qEffPutV(h, 88, d->velocity);
  h[100] = static_cast<uint8_t>(d->sequences.size());
  h[101] = static_cast<uint8_t>(d->lights.size());
  h[102] = static_cast<uint8_t>(d->soundNodes.size());
  for (const auto& s : d->sequences) {
    uint8_t r[kQAnimSequenceBytes];
    qEffAnimPutSequence(s, s.current, r);
    out->insert(out->end(), r, r + sizeof r);
    // The script bytes follow their fixed-size sequence head directly. takeSequence learns their
    // length from that head, so the two must stay in this order.
    out->insert(out->end(), s.script.begin(), s.script.end());
  }
  for (const auto& e : d->lights) {
    uint8_t b[kRunningLightBytes] = {};
    qEffPutName(b, 0, 36, e.name);
    qEffPut32(b, 36, static_cast<uint32_t>(e.inWorld));
    QVec3 p{};
    gwNode* parent = nullptr;
    if (e.object) {
      const gwLightData* l = static_cast<const gwLightData*>(e.object->classData);
      if (l) p = l->position;
      parent = e.object->parentCount > 0 ? e.object->parents[0] : nullptr;
    }
    qEffPutV(b, 40, p);
    qEffPut32(b, 52, static_cast<uint32_t>(poolIndex(parent)));
    out->insert(out->end(), b, b + sizeof b);
  }
  for (const auto& e : d->soundNodes) {
    uint8_t b[kRunningSoundBytes] = {};
    qEffPutName(b, 0, 36, e.name);
    qEffPut32(b, 36, static_cast<uint32_t>(e.inWorld));
    QVec3 p{};
    gwNode* parent = nullptr;
    int hasPosition = 0;
    if (e.object) {
      // gwSoundGetTranslate returning 0 is taken as having a position. The mark lets the loader
      // leave a sound unplaced instead of moving it to the origin.
      hasPosition = gwSoundGetTranslate(e.object, &p.x, &p.y, &p.z) == 0 ? 1 : 0;
      parent = e.object->parentCount > 0 ? e.object->parents[0] : nullptr;
    }
    qEffPut32(b, 40, static_cast<uint32_t>(hasPosition));
    qEffPutV(b, 44, p);
    qEffPut32(b, 56, static_cast<uint32_t>(poolIndex(parent)));
    out->insert(out->end(), b, b + sizeof b);
  }
}

int saveRunning(QSaveContext* context, int32_t) {
  if (!gAnim.recordLocal) return 0;
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i) {
    QAnimDef* d = gAnim.image.defs[i];
    // This is the opt-out half of localFor. The global setting is already known to be on here, so
    // a definition is left out just when it decides for itself and says no.
    if ((d->flags & kQAnimLocalDecides) && !(d->flags & kQAnimLocalOn)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "Running%03d", static_cast<int>(i));
    std::vector<uint8_t> bytes;
    for (QAnimDef* inst = d; inst; inst = inst->next) {
      if (inst->state != kQAnimRunning && inst->state != kQAnimHeldRunning) continue;
      putRunning(inst, static_cast<int>(i), inst == d, &bytes);
      // Instances of one definition are written under the same entry name. The loader tells them
      // apart by root and by the head mark, not by name.
      qSaveWriteEntry(context, name, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }
  return 0;
}

// One saved sequence, checked: its script walks cleanly and its current
// event lies on an event boundary of it.
bool takeSequence(const uint8_t* p, int32_t size, int32_t* at, QAnimSequence* s) {
  if (size - *at < kQAnimSequenceBytes) return false;
  uint32_t current = 0;
  int32_t scriptSize = 0;
  qEffAnimGetSequence(p + *at, s, &current, &scriptSize);
  *at += kQAnimSequenceBytes;
  // The length is compared with what remains rather than added to the offset, so a huge saved
  // value cannot overflow the sum.
  if (scriptSize < 0 || scriptSize > size - *at) return false;
  std::string why;
  if (!qEffAnimCheckScript(p + *at, static_cast<size_t>(scriptSize), &why)) return false;
  s->script.assign(p + *at, p + *at + scriptSize);
  *at += scriptSize;
  if (s->status > kQSeqRetest || !std::isfinite(s->clock) || !std::isfinite(s->sinceLast) ||
      !std::isfinite(s->loopTime))
    return false;
  uint32_t walk = 0;
  while (walk < current && walk < s->script.size()) walk += static_cast<uint32_t>(qEffGet32(s->script.data() + walk, 4));
  // Each event holds its length at offset 4. With events of 16, 24 and 12 bytes the walk visits 0,
  // 16, 40 and 52: a current event of 40 or 52 (the end) is accepted, while 30 overshoots to 40
  // and is refused.
  if (walk != current) return false;
  s->current = current;
  return true;
}

// Light or sound data held until the whole entry has been checked. The name has room for 36 bytes
// and a terminator, and parent is a borrowed node that may be null.
struct SavedListEntry {
  char name[37];
  int32_t inWorld;
  int32_t hasPosition;
  QVec3 position;
  gwNode* parent;
};

int loadRunning(QSaveContext*, const char*, const void* data, int32_t size, int32_t) {
  if (size < kRunningHeadBytes) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  QAnimDef* d = qEffAnimGetDef(qEffGet32(p, 0));
  char name[kQAnimNameBytes + 1];
  qEffGetName(p, 8, 32, name, sizeof name);
  if (!d || d->tableIndex < 1 || !qeffValid(d) || std::strcmp(d->name, name) != 0) return 0;
  gwNode *root, *target, *target2;
  if (!nodeOfIndex(qEffGet32(p, 40), &root) || !nodeOfIndex(qEffGet32(p, 44), &target) ||
      !nodeOfIndex(qEffGet32(p, 60), &target2))
    return 0;
  const uint8_t state = p[76];
  if (state > kQAnimHeldRunning || state == ANIM_STATE_INVALID) return 0;
  if (!finite3(p, 48) || !finite3(p, 64) || !finite3(p, 88) || !std::isfinite(qEffGetF(p, 80)) ||
      !std::isfinite(qEffGetF(p, 84)))
    return 0;
  const int seqCount = p[100];
  // The saved sequences replace the definition's own one for one, so a differing count means the
  // entry does not fit and is refused.
  if (static_cast<size_t>(seqCount) != d->sequences.size()) return 0;
  // Everything is read and checked before the definition changes.
  int32_t at = kRunningHeadBytes;
  std::vector<QAnimSequence> sequences(seqCount);
  for (auto& s : sequences)
    if (!takeSequence(p, size, &at, &s)) return 0;
  std::vector<SavedListEntry> lights(p[101]), sounds(p[102]);
  for (auto& e : lights) {
    if (size - at < kRunningLightBytes) return 0;
    qEffGetName(p, at, 36, e.name, sizeof e.name);
    e.inWorld = qEffGet32(p, at + 36);
    e.hasPosition = 1;
    e.position = qEffGetV(p, at + 40);
    if (!finite3(p, at + 40) || !nodeOfIndex(qEffGet32(p, at + 52), &e.parent)) return 0;
    at += kRunningLightBytes;
  }
  for (auto& e : sounds) {
    if (size - at < kRunningSoundBytes) return 0;
    qEffGetName(p, at, 36, e.name, sizeof e.name);
    e.inWorld = qEffGet32(p, at + 36);
    e.hasPosition = qEffGet32(p, at + 40);
    e.position = qEffGetV(p, at + 44);
    if (!finite3(p, at + 44) || !nodeOfIndex(qEffGet32(p, at + 56), &e.parent)) return 0;
    at += kRunningSoundBytes;
  }
  QAnimDef* t = nullptr;
  // A head entry, or one without a root, restores into the instance on that root, else into the
  // head itself. Any other entry uses the last instance, cloned and linked behind it when that one
  // is running, so that a running instance is not overwritten.
  if (qEffGet32(p, 4) == 1 || !root) {
    t = root ? instanceOn(d, root) : d;
    if (!t) t = d;
  } else {
    QAnimDef* last = lastOf(d);
    if (last->state == kQAnimRunning) {
      t = qEffAnimClone(last, root);
      if (!t) return 0;
      last->next = t;
    } else {
      t = last;
    }
  }
  // The chosen instance may still be bound to another root. Rebinding comes before any saved field
  // is stored, so a failure leaves those fields unchanged.
  if (root && t->root != root && qEffAnimRebind(t, root) != 0) return 0;
  t->flags |= kQAnimReplayed;
  t->target = target;
  t->targetOffset = qEffGetV(p, 48);
  t->target2 = target2;
  t->target2Offset = qEffGetV(p, 64);
  t->state = state;
  t->clock = qEffGetF(p, 80);
  t->health = qEffGetF(p, 84);
  t->velocity = qEffGetV(p, 88);
  t->sequences = std::move(sequences);
  auto place = [t](const SavedListEntry& e, bool light) {
    if (!e.inWorld) return;
    const int idx = light ? qEffAnimAddLight(t, e.name) : qEffAnimAddSoundNode(t, e.name);
    auto& list = light ? t->lights : t->soundNodes;
    // Index 0 and below count as no entry. One already in the world is left as it is, so it is not
    // added a second time.
    if (idx <= 0 || static_cast<size_t>(idx) >= list.size() || !list[idx].object || list[idx].inWorld) return;
    gwNode* n = list[idx].object;
    if (light)
      gwNodeSetActive(n, 1);
    else
      gwSoundSetActive(n, 1);
    // The saved parent is used when the node has none, so an existing place in the tree is kept.
    if (n->parentCount == 0 && e.parent) gwNodeAddChild(e.parent, n);
    if (light) gwLightSetTranslate(n, e.position.x, e.position.y, e.position.z);
    if (!light && e.hasPosition) gwSoundSetTranslate(n, e.position.x, e.position.y, e.position.z);
    if (gAnim.world) {
      if (light)
        gwWorldAddLight(gAnim.world, n);
      else
        gwWorldAddSound(gAnim.world, n);
    }
    list[idx].inWorld = 1;
  };
  for (const auto& e : lights) place(e, true);
  for (const auto& e : sounds) place(e, false);
  // The runner is resumed last, once state, clock, sequences, lights and sounds are all in place
  // for it.
  qEffAnimResumeRunner(t);
  return 0;
}

}  // namespace

// ---- records ------------------------------------------------------------------------------

void qeffMakeRecord(int kind, QAnimDef* d, gwNode* root, const QVec3* a, const QVec3* b, const QVec3* c,
                    gwNode* n1, gwNode* n2) {
  if (!d) return;
  // A record is of use later if the definition can be found by name and its nodes by index. An
  // unnamed definition, a placed root or a node without a usable index rules it out by default.
  const bool indices = d->name[0] && !(d->flags & kQAnimPlacedRoot) && allIndicesLive({root, n1, n2});
  // A definition that decides for itself bypasses the index test too. Otherwise kind 3 is kept
  // even with recordLocal off, as long as the indices hold. Forwarding follows the same pattern.
  const bool local = (d->flags & kQAnimLocalDecides) ? (d->flags & kQAnimLocalOn) != 0
                                                      : (kind == 3 || gAnim.recordLocal) && indices;
  const bool forward = (d->flags & kQAnimForwardDecides) ? (d->flags & kQAnimForwardOn) != 0
                                                          : (kind == 3 || gAnim.recordForward) && indices;
  if (!local && !forward) return;
  QAnimActivationRecord r{};
  uint8_t* p = r.bytes;
  qEffPut32(p, 0, static_cast<uint32_t>(kind));
  qEffPutName(p, 8, 32, d->name);
  qEffPut32(p, 40, static_cast<uint32_t>(poolIndex(root)));
  const QVec3 zero{};
  // The vectors and nodes differ by kind and must match the offsets in qEffAnimReplayRecord and
  // the sizes in qEffAnimRecordSize. Missing vectors are written as zeros, and kind 5 has just the
  // common head.
  switch (kind) {
    case 1:
      qEffPutV(p, 44, a ? *a : zero);
      qEffPutV(p, 56, b ? *b : zero);
      qEffPutV(p, 68, c ? *c : zero);
      break;
    case 2:
      qEffPutV(p, 44, a ? *a : zero);
      break;
    case 3:
      qEffPut32(p, 44, static_cast<uint32_t>(poolIndex(n1)));
      qEffPutV(p, 48, a ? *a : zero);
      qEffPutV(p, 60, b ? *b : zero);
      break;
    case 4:
      qEffPut32(p, 44, static_cast<uint32_t>(poolIndex(n1)));
      qEffPutV(p, 48, a ? *a : zero);
      qEffPut32(p, 60, static_cast<uint32_t>(poolIndex(n2)));
      qEffPutV(p, 64, b ? *b : zero);
      break;
    default:
      break;
  }
  // The callback receives a pointer to a local record, so it has to copy whatever it needs after
  // it returns.
  if (forward && gAnim.forward) gAnim.forward(&r);
  if (local) keepCopy(r);
}

QAnimForwardCallback qEffAnimSetForwardCallback(QAnimForwardCallback fn, int32_t) {
  gAnim.forward = fn;
  return fn;
}

int qEffAnimSetRecordLocal(int on) {
  const int was = gAnim.recordLocal;
  gAnim.recordLocal = on;
  return was;
}

int qEffAnimSetRecordForward(int on) {
  const int was = gAnim.recordForward;
  gAnim.recordForward = on;
  return was;
}

int qEffAnimSetSaveEnabled(int on) {
  const int was = gAnim.saveEnabled;
  gAnim.saveEnabled = on;
  return was;
}

// Returns bit 1 for keeping and bit 2 for forwarding, so 3 means both and 0 neither or an unknown
// definition. The kind and node indices play no part here, unlike in qeffMakeRecord.
int qEffAnimRecordMode(const QAnimActivationRecord* record) {
  if (!record) return 0;
  QAnimDef* d = defOfRecord(record->bytes);
  if (!d) return 0;
  const bool local = localFor(d);
  const bool forward = (d->flags & kQAnimForwardDecides) ? (d->flags & kQAnimForwardOn) != 0 : gAnim.recordForward;
  return (forward ? 2 : 0) | (local ? 1 : 0);
}

int qEffAnimRecordSize(const QAnimActivationRecord* record) {
  if (!record) return 0;
  switch (qEffGet32(record->bytes, 0)) {
    // Kind, name and root end at byte 44. One vector makes 56, an index and two vectors 72, two
    // indices and two vectors 76, and three vectors 80.
    case 2: return 56;
    case 3: return 72;
    case 4: return 76;
    default: return 80;
  }
}

int qEffAnimRecordCount() { return static_cast<int>(gAnim.records.size()); }

const QAnimActivationRecord* qEffAnimGetRecord(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gAnim.records.size()) return nullptr;
  // The pointer leads into the vector, so it holds until a record is added beyond the capacity or
  // the list is cleared.
  return &gAnim.records[index];
}

int qEffAnimHasRecord(const QAnimActivationRecord* record) {
  if (!record) return 0;
  for (const auto& r : gAnim.records)
    if (qEffGet32(r.bytes, 40) == qEffGet32(record->bytes, 40) &&
        std::strncmp(reinterpret_cast<const char*>(r.bytes + 8), reinterpret_cast<const char*>(record->bytes + 8),
                     32) == 0)
      return 1;
  return 0;
}

void qEffAnimClearRecords() { gAnim.records.clear(); }

QAnimDef* qEffAnimReplayRecord(const QAnimActivationRecord* record) {
  if (!record) return nullptr;
  const uint8_t* p = record->bytes;
  const int kind = qEffGet32(p, 0);
  if (kind < 1 || kind > 5) return nullptr;
  QAnimDef* d = defOfRecord(p);
  if (!d) return nullptr;
  gwNode* root = nullptr;
  if (!nodeOfIndex(qEffGet32(p, 40), &root)) return nullptr;
  // A root that does not hold the definition's object node would leave the
  // definition invalid for good: such a record is refused instead.
  if (root && root != d->root && d->object != d->root && !qEffAnimFindInSubtree(root, d->objectName)) return nullptr;
  switch (kind) {
    case 1: {
      if (!finite3(p, 44) || !finite3(p, 56) || !finite3(p, 68)) return nullptr;
      const QVec3 a = qEffGetV(p, 44), b = qEffGetV(p, 56), c = qEffGetV(p, 68);
      const float pos[3] = {a.x, a.y, a.z}, rot[3] = {b.x, b.y, b.z}, vel[3] = {c.x, c.y, c.z};
      return qEffAnimStart(d, root, pos, rot, vel);
    }
    case 2: {
      if (!finite3(p, 44)) return nullptr;
      const QVec3 a = qEffGetV(p, 44);
      const float vel[3] = {a.x, a.y, a.z};
      return qEffAnimStartOnNode(d, root, vel);
    }
    case 3: {
      gwNode* target = nullptr;
      if (!nodeOfIndex(qEffGet32(p, 44), &target) || !finite3(p, 48) || !finite3(p, 60)) return nullptr;
      const QVec3 a = qEffGetV(p, 48), b = qEffGetV(p, 60);
      return qEffAnimStartAttached(d, root, target, &a, &b);
    }
    case 4: {
      gwNode *first = nullptr, *second = nullptr;
      if (!nodeOfIndex(qEffGet32(p, 44), &first) || !nodeOfIndex(qEffGet32(p, 60), &second) || !finite3(p, 48) ||
          !finite3(p, 64))
        return nullptr;
      const QVec3 a = qEffGetV(p, 48), b = qEffGetV(p, 64);
      return qEffAnimStartBetween(d, root, first, &a, second, &b);
    }
    // Kind 5 resumes an existing animation and has no started instance to return, so a null result
    // here does not mean the record was refused.
    default:
      qEffAnimResume(d, root);
      return nullptr;
  }
}

void qeffRegisterSaveSections() {
  qSaveInit();  // the manager the sections register with (kept when it exists)
  // loadAnim skips what the first two loaders have marked as replayed, and loadActivation clears
  // those marks, so the order activation, running, anim matters.
  qSaveRegister("AnimActivation", saveActivation, loadActivation, kSaveActivation, 0);
  qSaveRegister("RunningAnim", saveRunning, loadRunning, kSaveRunning, 0);
  qSaveRegister("Anim", saveAnim, loadAnim, kSaveAnim, 0);
}
