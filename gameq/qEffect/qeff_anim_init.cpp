// The animation table: reading the mission's animation file, binding its
// definitions to the scene's nodes, lights and sound nodes, the lookups the
// game uses, cloning and rebinding instances, and freeing.
#include <cstdio>
#include <cstring>
#include <string>

#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "qeff_internal.h"
#include "qerr.h"
#include "qloc.h"
#include "qsnd.h"
#include "qvid.h"
#include "qwep.h"

// Turns the file named in gAnim.fileName into live definitions in gAnim.image.defs.
// qEffAnimLoadMission drives it: qEffAnimReadFile parses the image and binds entries in file order
// through bindDefinition, then completeDefinition adds runners and weapon callbacks, and resets,
// saved node states and on-load starts follow. The file name and load option must be set before
// that. Index 0 of the table and of the entry lists is not a real entry, so most loops start at 1.
// Clones are bound by name again through qEffAnimRebind, and teardown goes through freeOne, which
// releases scene nodes and callbacks before the memory goes.
QAnimModule gAnim;

namespace {

// Files larger than this are not animation files.
constexpr long kMaxFileBytes = 64L << 20;

// The line reported is this one, whoever calls, so only the text tells these messages apart.
void report(const char* text) { qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text); }

// The state of the root-binding rule across definitions in file order.
struct BindState {
  // The last definition whose root was searched for in the scene list; later ones may reuse its
  // nodes.
  QAnimDef* reference = nullptr;
  // Zero means the reference shares with nobody.
  uint32_t referenceIdentity = 0;
  std::string lastName;
  gwListEntry* lastEntry = nullptr;
  bool noSharing = false;  // a root failed: later definitions share nothing
};

gwListEntry* findAllFrom(gwListEntry* e, const char* name) {
  for (; e; e = e->next)
    if (!e->removed && e->node && std::strcmp(e->node->name, name) == 0) return e;
  return nullptr;
}

// A definition with the same nonzero identity as the reference can share its node; any other takes
// the next node of that name. With scene nodes door, door and definitions of identity 7, 7 and 8
// all rooted at door, the first finds node one, the second reuses it, and the third searches on
// from node one and gets node two.
gwNode* resolveRoot(QAnimDef* d, BindState* s) {
  const bool path = !d->rootPath.empty();
  const char* first = path ? d->rootPath[0].name : d->rootName;
  const uint32_t identity = s->noSharing ? 0 : (path ? d->rootPath[0].identity : d->identity);
  gwNode* node = nullptr;
  QAnimDef* r = s->reference;
  if (identity > 0 && r && identity == s->referenceIdentity) {
    if (std::strcmp(first, r->rootName) == 0) return r->root;
    // Only the first step of the path is shared; the remaining steps are walked again below with
    // this definition's own names.
    if (!r->rootPath.empty() && std::strcmp(first, r->rootPath[0].name) == 0) node = r->rootPath[0].node;
  }
  if (!node) {
    s->reference = d;
    s->referenceIdentity = identity;
    gwListEntry* e = nullptr;
    // Asking for the same name again continues behind the last hit. When nothing follows, the
    // search starts over at the head of the list, so with two matching nodes a third request gets
    // the first one again.
    if (s->lastEntry && s->lastName == first) e = findAllFrom(s->lastEntry->next, first);
    if (!e) e = findAllFrom(gwListFirst(kGwListAll), first);
    s->lastEntry = e;
    s->lastName = first;
    node = e ? e->node : nullptr;
  }
  if (!node) return nullptr;
  if (path) {
    d->rootPath[0].node = node;
    // A missing step makes node null, which ends the walk and is returned as a failed root.
    for (size_t k = 1; k < d->rootPath.size() && node; ++k) {
      node = gwNodeFindDescendant(node, d->rootPath[k].name);
      d->rootPath[k].node = node;
    }
  }
  return node;
}

// Detaches the node from each parent before deleting it. The loop relies on a successful removal
// lowering parentCount; if a removal fails the node is left alive, so no parent is left pointing
// at freed memory.
void deleteNode(gwNode* n) {
  if (!n) return;
  while (n->parentCount > 0)
    if (gwNodeRemoveChild(n->parents[0], n) != 0) return;
  gwNodeDeleteTree(n);
}

gwNode* newLight(const char* name) {
  gwNode* n = gwLightNew();
  if (n) gwNodeSetName(n, name);
  return n;
}

gwNode* newSoundNode(const char* name) {
  gwNode* n = gwSoundNew();
  if (!n) return nullptr;
  gwNodeSetName(n, name);
  gwSoundSetName(n, name);
  return n;
}

// Binds a node entry list (node entries or references) by its parent indices;
// false when a parent index points outside the list or a node is missing.
template <typename T, typename Local>
bool bindEntries(QAnimDef* d, std::vector<T>& list, Local local, bool required) {
  for (size_t i = 1; i < list.size(); ++i) {
    T& e = list[i];
    gwNode* parent = nullptr;
    // Parent index 0 means no parent, which is why real entries start at 1. A parent has to stand
    // before its children in the list, because its node is read here as already bound.
    if (e.parent != 0) {
      if (e.parent >= list.size()) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Animation %s: parent index %d outside its list", d->name,
                    e.parent);
        return false;
      }
      parent = list[e.parent].node;
    }
    e.node = qEffAnimFindEntryNode(d, parent, e.name, local(e));
    if (!e.node) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Animation %s: node %s not found", d->name, e.name);
      // Loading passes required and gives up on the whole file. qEffAnimRebind does not, and there
      // the entry keeps a null node while the rest are still bound.
      if (required) return false;
    }
  }
  return true;
}

// Consecutive kind 3 entries form a path: kind 3 "a", kind 3 "b", kind 2 "c" finds c below b below
// a. A kind 2 entry ends the path, so the next node is searched from the definition again; kind 1
// entries leave it untouched.
void bindPrerequisites(QAnimDef* d) {
  gwNode* path = nullptr;
  for (auto& p : d->prereqs) {
    if (p.kind == 1) {
      // An unknown animation name just leaves a null def; unlike a missing node, it does not drop
      // the list.
      p.def = qEffAnimFindByName(p.animName);
      continue;
    }
    if (p.kind != 2 && p.kind != 3) continue;
    gwNode* found = path ? qEffAnimFindInSubtree(path, p.nodeName)
                         : qEffAnimFindNode(d, p.nodeName, (p.nodeFlags & 2) != 0);
    if (!found) {
      report("ACTIVATION_PREREQUISITE error; couldn't find node.");
      // The list and the required count go together, so the count cannot ask for entries that no
      // longer exist.
      d->prereqs.clear();
      d->prereqsRequired = 0;
      return;
    }
    p.node = found;
    path = p.kind == 3 ? found : nullptr;
  }
}

// Reads the whole file into memory; false with the reason.
bool readWhole(const char* name, std::vector<uint8_t>* out, std::string* why) {
  FILE* f = platFOpen(name, "rb");
  if (!f) {
    *why = std::string("cannot open ") + name;
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // ftell gives -1 on failure, so the sign is tested before the cast to size_t would turn it into
  // a huge size. A file of exactly 64 MB still passes.
  if (size < 0 || size > kMaxFileBytes) {
    std::fclose(f);
    *why = std::string("unusable size of ") + name;
    return false;
  }
  out->resize(static_cast<size_t>(size));
  // An empty file counts as read, with zero bytes; judging it is left to the parser.
  const size_t got = size ? std::fread(out->data(), 1, out->size(), f) : 0;
  std::fclose(f);
  if (got != out->size()) {
    *why = std::string("cannot read ") + name;
    return false;
  }
  return true;
}

// Binds one definition; false ends the load.
bool bindDefinition(QAnimDef* d, BindState* s) {
  d->root = d->object = d->runner = nullptr;
  d->callback = nullptr;
  d->callbackData = nullptr;
  d->target = d->target2 = nullptr;
  d->targetOffset = d->target2Offset = QVec3{};
  d->clock = 0;
  d->velocity = QVec3{};
  d->next = nullptr;
  for (auto& c : d->children) c.child = nullptr;
  for (auto& e : d->effects) e.index = -1;
  d->root = resolveRoot(d, s);
  // A missing root or object costs only this definition: it is marked invalid and true is
  // returned, so the load goes on. The false returns further down end the load of the whole file.
  if (!d->root) {
    report("Error initializing QBD animation");
    s->noSharing = true;
    d->state = ANIM_STATE_INVALID;
    return true;
  }
  // resolveRoot compares later definitions with this name. After a path it is the name of the last
  // node reached, not of the first step.
  qEffCopyName(d->rootName, sizeof d->rootName, d->root->name);
  d->object = qEffAnimFindNode(d, d->objectName, (d->flags & kQAnimLocalObject) != 0);
  if (!d->object) {
    d->state = ANIM_STATE_INVALID;
    return true;
  }
  // Lights and sound nodes are made before the node entries are bound, because qEffAnimFindNode
  // also looks through these two lists and an entry may name one of them.
  for (size_t i = 1; i < d->lights.size(); ++i) {
    d->lights[i].object = newLight(d->lights[i].name);
    if (!d->lights[i].object) return false;
  }
  // A puffer that cannot be made drops the list: the definition runs without.
  for (size_t i = 1; i < d->puffers.size(); ++i) {
    d->puffers[i].puffer = gModPufferNew();
    if (d->puffers[i].puffer) continue;
    for (size_t k = 1; k < i; ++k) gModPufferFree(d->puffers[k].puffer);
    d->puffers.clear();
    break;
  }
  for (size_t i = 1; i < d->soundNodes.size(); ++i) {
    d->soundNodes[i].object = newSoundNode(d->soundNodes[i].name);
    if (!d->soundNodes[i].object) return false;
  }
  if (!bindEntries(d, d->nodes, [](const QAnimNodeEntry& e) { return (e.flags & 2) != 0; }, true)) return false;
  if (!bindEntries(d, d->refs, [](const QAnimNodeRef& e) { return (e.flags & 1) != 0; }, true)) return false;
  // The result is stored as it comes, whereas an unknown effect below ends the load.
  for (size_t i = 1; i < d->sounds.size(); ++i) d->sounds[i].sound = qSndFind(d->sounds[i].name);
  for (size_t i = 1; i < d->effects.size(); ++i) {
    d->effects[i].index = qEffFindEffect(d->effects[i].name);
    if (d->effects[i].index < 0) {
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Animation %s: no effect %s", d->name, d->effects[i].name);
      return false;
    }
  }
  bindPrerequisites(d);
  return true;
}

// The runner is named after the definition with a leading underscore, "_door" for "door", cut to
// kGwNameChars. Its owner field points back at the definition and must be cleared before the
// definition goes, which freeOne does.
gwNode* newRunner(QAnimDef* d) {
  gwNode* n = gwObject3DNew();
  char name[kGwNameChars];
  std::snprintf(name, sizeof name, "_%s", d->name);
  gwNodeSetName(n, name);
  gwNodeSetActionPriority(n, d->priority);
  n->owner = d;
  return n;
}

// The user pointer is the definition given at registration; registering these callbacks with
// anything else would make the cast wrong.
int weaponHit(void* user, QWepType* type, gwDIHit* hit, float damage) {
  return qEffAnimApplyDestroyDamage(static_cast<QAnimDef*>(user), type, hit, damage);
}
float collide(void* user, gwDIHit* hit, float amount) {
  return qEffAnimApplyCollideDamage(static_cast<QAnimDef*>(user), hit, amount);
}

void completeDefinition(QAnimDef* d) {
  if (d->root && gwNodeVisitUntil(d->root, gwNodeHasBasicModel)) d->flags |= kQAnimKeepRotation;
  if (!d->root) {
    d->root = d->object = gwObject3DNew();
    gwNodeSetName(d->root, d->name);
  }
  // Gives the definition its own copy of the tree and moves its bindings there. kQAnimOwnsCopy
  // lets freeOne delete that copy later. If copying fails, the definition stays on the scene's
  // node and keeps the original flag.
  if (d->flags & kQAnimCopyAtLoad) {
    gwNode* copy = gwNodeCopyTree(d->root, 1, 1);
    if (copy) {
      d->flags |= kQAnimOwnsCopy;
      d->flags &= ~kQAnimCopyAtLoad;
      qEffAnimRebind(d, copy);
    }
  }
  if (!d->runner) d->runner = newRunner(d);
  // Registered only after the possible rebind above, which changes d->object; done earlier, the
  // callbacks would sit on the original node instead of the copy.
  if (d->trigger == kQAnimTriggerCollide || d->trigger == kQAnimTriggerBoth)
    qWepSetCollideCallback(d, d->object, collide);
  if (d->trigger == kQAnimTriggerWeapon || d->trigger == kQAnimTriggerBoth)
    qWepSetHitCallback(d, d->object, (d->flags & kQAnimProximity) ? 1 : 0, weaponHit);
}

// No child slot or prerequisite keeps pointing at an instance being freed.
void forgetInstance(QAnimDef* gone) {
  // Walks every table entry and its whole instance chain, so each chain must hold live instances
  // only when this runs.
  for (QAnimDef* head : gAnim.image.defs)
    for (QAnimDef* i = head; i; i = i->next) {
      for (auto& c : i->children)
        if (c.child == gone) c.child = nullptr;
      for (auto& p : i->prereqs)
        if (p.def == gone) p.def = nullptr;
    }
}

// Releases what the definition holds in the scene but not the struct itself. Clones are deleted by
// the caller, while table entries stay with gAnim.image.
void freeOne(QAnimDef* d) {
  if (!d) return;
  if (d->runner) {
    // The callback and owner are cut before the node is deleted, so nothing reached through the
    // runner can lead back to this definition.
    gwNodeSetActionCallback(d->runner, nullptr);
    d->runner->owner = nullptr;
    deleteNode(d->runner);
    d->runner = nullptr;
  }
  // Depends on the numeric order of the trigger modes: 0 to 2 are the ones for which
  // completeDefinition registers callbacks, 3 and 4 register none.
  if (d->state != ANIM_STATE_INVALID && d->trigger <= kQAnimTriggerBoth && d->object)
    qWepRemoveHitCallbacks(d->object);
  for (auto* list : {&d->lights, &d->soundNodes})
    for (auto& e : *list) {
      if (!e.object) continue;
      // A node still listed in the world has to leave that list before it is deleted.
      if (e.inWorld && gAnim.world) {
        if (list == &d->lights)
          gwWorldRemoveLight(gAnim.world, e.object);
        else
          gwWorldRemoveSound(gAnim.world, e.object);
      }
      deleteNode(e.object);
      e.object = nullptr;
    }
  for (auto& e : d->puffers) {
    if (e.puffer) gModPufferFree(e.puffer);
    e.puffer = nullptr;
  }
  // Only a root that was copied for this definition is deleted; a root taken from the scene
  // belongs to the scene and is merely forgotten.
  if ((d->flags & kQAnimOwnsCopy) && d->root) {
    if (gAnim.world && (d->flags & kQAnimPlacedRoot)) gwNodeRemoveChild(gAnim.world, d->root);
    deleteNode(d->root);
  }
  // With these and the earlier pointers null, a second call finds no node left to release.
  d->root = d->object = nullptr;
  d->sequences.clear();
  d->nodes.clear();
  d->refs.clear();
}

}  // namespace

// ---- settings --------------------------------------------------------------------

int qEffAnimSetQbdFileName(const char* name) {
  // Returns the bytes stored including the terminator, so "map.qbd" gives 8. A null or too long
  // name gives 0 and leaves the previous name in place.
  if (!name) return 0;
  const size_t n = std::strlen(name);
  if (n >= sizeof gAnim.fileName) return 0;
  std::memcpy(gAnim.fileName, name, n + 1);
  return static_cast<int>(n) + 1;
}

void qEffAnimSetFrameStamp() { gAnim.debugFrame = qVidFrameCount + 1; }

int qEffAnimSetLoadOption(int on) {
  // The previous value is returned so that a caller can restore it. Zero makes qEffAnimReadFile
  // fail.
  const int was = gAnim.loadOption;
  gAnim.loadOption = on;
  return was;
}

int qEffAnimSetWorld(gwNode* world) {
  gAnim.world = world;
  return 0;
}

// ---- loading ---------------------------------------------------------------------------

int qEffAnimReadFile() {
  // A table read before goes first, with its runner nodes.
  for (QAnimDef* d : gAnim.image.defs) qEffAnimFreeDefinition(d, 1);
  gAnim.image.Clear();
  std::string why;
  std::vector<uint8_t> bytes;
  if (!gAnim.loadOption) why = "animation loading is off";
  else if (!gAnim.fileName[0]) why = "no animation file name";
  // An empty reason is what lets the chain start; it then stops at the first step that fails, with
  // the reason set by that step.
  bool ok = why.empty() && readWhole(gAnim.fileName, &bytes, &why) &&
            qEffAnimParseFile(bytes.data(), bytes.size(), &gAnim.image, &why);
  if (ok && gAnim.image.sceneStamp > 0) gClsArchiveGetTimeStamp();
  // One state serves the whole loop, since root sharing depends on the definitions being bound in
  // file order.
  BindState state;
  auto& defs = gAnim.image.defs;
  for (size_t i = 1; ok && i < defs.size(); ++i) {
    // Skipped before binding, so a definition already marked invalid never becomes the reference
    // for root sharing.
    if (defs[i]->state == ANIM_STATE_INVALID) continue;
    if (!bindDefinition(defs[i], &state)) {
      why = std::string("cannot bind animation ") + defs[i]->name;
      ok = false;
    }
  }
  if (ok)
    for (auto& t : gAnim.image.texts) t.message = qLocGetIdByName(t.name);
  if (!ok) {
    gAnim.lastError = why;
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Animation file %s: %s", gAnim.fileName, why.c_str());
    // The load may have stopped halfway, so definitions not bound yet pass through here too;
    // freeOne tests each pointer before using it. The table ends empty, which leaves the loops of
    // qEffAnimLoadMission nothing to do.
    for (QAnimDef* d : defs) freeOne(d);
    gAnim.image.Clear();
    return -1;
  }
  gAnim.lastError.clear();
  return 0;
}

int qEffAnimLoadMission(const char*) {
  // A failed load counts as loaded too: a second call returns the same -1 without reading again,
  // until qEffAnimFreeAll resets the flag.
  if (gAnim.loaded) return gAnim.loadResult;
  qEffAnimInstallEventHandlers();
  gModPufferTickInit();
  const int result = qEffAnimReadFile();
  auto& defs = gAnim.image.defs;
  auto completes = [](QAnimDef* d) { return d->state != ANIM_STATE_INVALID && d->state != kQAnimHeld; };
  // The passes are separate on purpose of order: all definitions are completed before the first
  // reset, node states are saved after the resets, and on-load animations start only after that,
  // so the saved states do not include their movement.
  for (size_t i = 1; i < defs.size(); ++i)
    if (completes(defs[i])) completeDefinition(defs[i]);
  for (size_t i = 1; i < defs.size(); ++i)
    if ((defs[i]->flags & kQAnimAutoReset) && (defs[i]->state == kQAnimBound || defs[i]->state == kQAnimIdle))
      qEffAnimReset(defs[i], nullptr, 0);
  for (size_t i = 1; i < defs.size(); ++i)
    if (completes(defs[i])) qeffSaveNodeStates(defs[i]);
  for (size_t i = 1; i < defs.size(); ++i)
    if (defs[i]->state == ANIM_STATE_INVALID) report("Corrupt animation loaded");
  for (size_t i = 1; i < defs.size(); ++i)
    if (defs[i]->trigger == kQAnimTriggerOnLoad && defs[i]->state != kQAnimRunning)
      qEffAnimStartOnNode(defs[i], nullptr, nullptr);
  gAnim.loaded = true;
  gAnim.loadResult = result;
  return result;
}

int qEffAnimIsLoaded() { return gAnim.loaded ? 1 : 0; }
int qEffAnimCount() { return static_cast<int>(gAnim.image.defs.size()); }
QAnimDef* qEffAnimGetDef(int index) {
  // Index 0 is accepted here, although the name lookups below skip it.
  if (index < 0 || index >= qEffAnimCount()) return nullptr;
  return gAnim.image.defs[index];
}
const char* qEffAnimLastError() { return gAnim.lastError.c_str(); }

// ---- lookups -----------------------------------------------------------------------------

QAnimDef* qEffAnimFindByName(const char* name) {
  if (!name) return nullptr;
  // Looks at table entries only, not at their instances; with duplicate names the first valid one
  // in file order wins.
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i) {
    QAnimDef* d = gAnim.image.defs[i];
    if (qeffValid(d) && std::strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

// Only the first length characters count, so "door" with 4 matches "door_left", provided that
// definition's root is the given node.
QAnimDef* qEffAnimFindByPrefixOnNode(const char* prefix, int length, gwNode* node) {
  if (!prefix || length <= 0) return nullptr;
  for (size_t i = 1; i < gAnim.image.defs.size(); ++i) {
    QAnimDef* d = gAnim.image.defs[i];
    if (qeffValid(d) && d->root == node && std::strncmp(d->name, prefix, length) == 0) return d;
  }
  return nullptr;
}

// Null starts the walk and the previous result continues it. A definition that is not in the
// table, such as an instance, runs the index past the end and gives null.
QAnimDef* qEffAnimNextWithGameEvents(QAnimDef* def) {
  auto& defs = gAnim.image.defs;
  size_t i = 1;
  if (def) {
    while (i < defs.size() && defs[i] != def) ++i;
    ++i;
  }
  for (; i < defs.size(); ++i)
    if (qeffValid(defs[i]) && (defs[i]->flags & kQAnimGameEvents)) return defs[i];
  return nullptr;
}

void qEffAnimForEachGameEvent(QAnimDef* def, void (*fn)(QAnimDef*, void*, int32_t), void* user) {
  if (!qeffValid(def) || !fn || !(def->flags & kQAnimGameEvents)) return;
  for (auto& s : def->sequences)
    for (size_t at = 0; at + kQAnimEventHeadBytes <= s.script.size();) {
      // Records are chained by the size at offset 4, which includes the 12-byte head: sizes 16 and
      // 12 are visited at offsets 0 and 16, and offset 28 ends the walk. The argument passed on
      // for code 35 is the first field behind the head.
      const uint8_t* e = s.script.data() + at;
      if (e[0] == 35) fn(def, user, qEffGet32(e, 12));
      at += static_cast<uint32_t>(qEffGet32(e, 4));  // checked when read
    }
}

gwNode* qEffAnimGetRootNode(QAnimDef* def) { return qeffValid(def) ? def->root : nullptr; }
gwNode* qEffAnimGetObjectNode(QAnimDef* def) { return qeffValid(def) ? def->object : nullptr; }
const char* qEffAnimGetName(QAnimDef* def) { return qeffValid(def) ? def->name : nullptr; }
QAnimDef* qEffAnimIfValid(QAnimDef* def) { return qeffValid(def) ? def : nullptr; }
// Unlike the getters above, this and the next one check only for null, so an invalid definition
// still reports its number.
float qEffAnimGetHealth(QAnimDef* def) { return def ? def->health : 0.0f; }
float qEffAnimGetMaxHealth(QAnimDef* def) { return def ? def->fullHealth : 0.0f; }

namespace {

int findIn(const std::vector<QAnimListEntry>& list, const char* name, size_t from) {
  if (!name) return -1;
  for (size_t i = from; i < list.size(); ++i)
    if (std::strcmp(list[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// Returns the index of an existing entry or appends one. The first addition to an empty list puts
// a blank entry at 0 and returns 1; at 255 entries it refuses, so the highest index is 254. The
// node is made before the list is touched, so a failure leaves the list unchanged.
int addTo(std::vector<QAnimListEntry>& list, const char* name, gwNode* (*make)(const char*)) {
  const int found = findIn(list, name, 1);
  if (found > 0) return found;
  if (list.size() >= 255) return -1;
  gwNode* object = make ? make(name) : nullptr;
  if (!object) return -1;
  if (list.empty()) list.push_back(QAnimListEntry{});
  QAnimListEntry e{};
  qEffCopyName(e.name, sizeof e.name, name);
  e.object = object;
  list.push_back(e);
  return static_cast<int>(list.size()) - 1;
}

}  // namespace

int qEffAnimFindLightIndex(QAnimDef* def, const char* name) { return def ? findIn(def->lights, name, 0) : -1; }
int qEffAnimFindSoundNodeIndex(QAnimDef* def, const char* name) {
  return def ? findIn(def->soundNodes, name, 0) : -1;
}
int qEffAnimFindPufferIndex(QAnimDef* def, const char* name) { return def ? findIn(def->puffers, name, 1) : -1; }
int qEffAnimAddLight(QAnimDef* def, const char* name) {
  return def && name ? addTo(def->lights, name, newLight) : -1;
}
int qEffAnimAddSoundNode(QAnimDef* def, const char* name) {
  return def && name ? addTo(def->soundNodes, name, newSoundNode) : -1;
}
// Follows the same index rules as addTo, but the entry carries a puffer instead of a node.
int qEffAnimAddPuffer(QAnimDef* def, const char* name) {
  if (!def || !name) return -1;
  const int found = findIn(def->puffers, name, 1);
  if (found > 0) return found;
  if (def->puffers.size() >= 255) return -1;
  QPuffer* p = gModPufferNew();
  if (!p) return -1;
  if (def->puffers.empty()) def->puffers.push_back(QAnimListEntry{});
  QAnimListEntry e{};
  qEffCopyName(e.name, sizeof e.name, name);
  e.puffer = p;
  def->puffers.push_back(e);
  return static_cast<int>(def->puffers.size()) - 1;
}

// Depth first, testing the node itself before its children; among equal names the first in child
// order wins.
gwNode* qEffAnimFindInSubtree(gwNode* node, const char* name) {
  if (!node || !name) return nullptr;
  if (std::strcmp(node->name, name) == 0) return node;
  for (int i = 0; i < node->childCount; ++i)
    if (gwNode* n = qEffAnimFindInSubtree(node->children[i], name)) return n;
  return nullptr;
}

// Searches from near to far, so a definition's own node wins over one of the same name elsewhere:
// object, root, own lights and sound nodes, then the whole scene unless local is set.
gwNode* qEffAnimFindNode(QAnimDef* def, const char* name, int local) {
  if (!def || !name || !name[0]) return nullptr;
  if (gwNode* n = qEffAnimFindInSubtree(def->object, name)) return n;
  if (def->root != def->object)
    if (gwNode* n = qEffAnimFindInSubtree(def->root, name)) return n;
  for (auto* list : {&def->lights, &def->soundNodes})
    for (auto& e : *list)
      if (e.object && std::strcmp(e.name, name) == 0) return e.object;
  if (local) return nullptr;
  return gwListFindByName(kGwListAll, name);
}

gwNode* qEffAnimFindEntryNode(QAnimDef* def, gwNode* parent, const char* name, int local) {
  // With a parent there is no fallback: a name missing below it is not looked for elsewhere.
  if (parent) return qEffAnimFindInSubtree(parent, name);
  return qEffAnimFindNode(def, name, local);
}

int qEffAnimRebind(QAnimDef* def, gwNode* node) {
  if (!qeffValid(def) || !node) return -1;
  // Must be taken before root is overwritten, or an object that was the root itself could no
  // longer be recognised and moved along.
  const bool same = def->object == def->root;
  def->root = node;
  qEffCopyName(def->rootName, sizeof def->rootName, node->name);
  if (same) {
    def->object = node;
    qEffCopyName(def->objectName, sizeof def->objectName, node->name);
  } else {
    def->object = qEffAnimFindInSubtree(node, def->objectName);
    if (!def->object) {
      def->state = ANIM_STATE_INVALID;
      return -1;
    }
  }
  // Missing entries are reported but do not change the result, which is still 0; only a missing
  // object makes the rebind fail.
  bindEntries(def, def->nodes, [](const QAnimNodeEntry& e) { return (e.flags & 2) != 0; }, false);
  bindEntries(def, def->refs, [](const QAnimNodeRef& e) { return (e.flags & 1) != 0; }, false);
  bindPrerequisites(def);
  return 0;
}

QAnimDef* qEffAnimClone(QAnimDef* def, gwNode* root) {
  if (!qeffValid(def)) return nullptr;
  // The vectors are copied in full, so scripts and clocks belong to the clone, but raw pointers
  // still lead to the source's nodes, lights and puffers. They are cleared or replaced below so
  // that freeing the clone does not release the source's.
  QAnimDef* c = new QAnimDef(*def);
  // Both flags describe the source's root, which the clone still points at here. If kQAnimOwnsCopy
  // stayed set, freeOne on a failed clone would delete the source's tree.
  c->flags &= ~(kQAnimPlacedRoot | kQAnimOwnsCopy);
  c->next = nullptr;
  c->rootPath.clear();
  c->runner = nullptr;
  c->callback = nullptr;
  c->callbackData = nullptr;
  c->stopTickPending = false;
  for (auto& s : c->children) s.child = nullptr;
  for (auto* list : {&c->lights, &c->soundNodes})
    for (auto& e : *list) {
      e.inWorld = 0;
      if (e.object) e.object = list == &c->lights ? newLight(e.name) : newSoundNode(e.name);
    }
  // Puffer settings cannot be read back from the emitters: the instance gets
  // fresh puffers of the same names.
  for (auto& e : c->puffers) e.puffer = e.puffer ? gModPufferNew() : nullptr;
  // A root given by the caller stays the caller's. Without one the source's tree is copied, and
  // kQAnimOwnsCopy makes freeOne delete that copy, also when the rebind below fails.
  gwNode* bindTo = root;
  if (!bindTo) {
    bindTo = def->root ? gwNodeCopyTree(def->root, 0, 0) : nullptr;
    if (!bindTo) {
      freeOne(c);
      delete c;
      return nullptr;
    }
    c->flags |= kQAnimOwnsCopy;
  }
  c->state = kQAnimBound;
  if (qEffAnimRebind(c, bindTo) != 0) {
    freeOne(c);
    delete c;
    return nullptr;
  }
  // The clone is returned with next null; linking it into an instance chain is left to the caller.
  c->runner = newRunner(c);
  return c;
}

int qEffAnimFreeDefinition(QAnimDef* def, int withInstances) {
  if (!def) return -1;
  if (withInstances) {
    QAnimDef* i = def->next;
    // The chain is cut off first because forgetInstance walks every chain in the table and would
    // otherwise step into instances already deleted.
    def->next = nullptr;
    while (i) {
      QAnimDef* n = i->next;
      forgetInstance(i);
      freeOne(i);
      delete i;
      i = n;
    }
  }
  // The definition itself is emptied, not deleted; in this code the table is cleared right after
  // by the callers.
  freeOne(def);
  return 0;
}

int qEffAnimFreeClones() {
  for (size_t k = 1; k < gAnim.image.defs.size(); ++k) {
    QAnimDef* prev = gAnim.image.defs[k];
    while (QAnimDef* i = prev->next) {
      // Frees only instances that own their copied tree. prev stays put after an unlink so that
      // the new neighbour is tested as well: a chain of owned A, unowned B, owned C ends up as
      // just B.
      if (i->flags & kQAnimOwnsCopy) {
        prev->next = i->next;
        forgetInstance(i);
        freeOne(i);
        delete i;
      } else {
        prev = i;
      }
    }
  }
  return 0;
}

int qEffAnimFreeAll() {
  for (QAnimDef* d : gAnim.image.defs) qEffAnimFreeDefinition(d, 1);
  gAnim.image.Clear();
  gModPufferStop();
  gAnim.records.clear();
  // Lets the next qEffAnimLoadMission read the file again instead of returning the stored result.
  gAnim.loaded = false;
  gAnim.loadResult = 0;
  return 0;
}

int qEffAnimShutdown() {
  // Both are tested because qEffAnimReadFile called on its own fills the table without setting
  // loaded.
  if (gAnim.loaded || !gAnim.image.defs.empty()) qEffAnimFreeAll();
  return 0;
}

QAnimHitCallback qEffAnimDestroyDamageCallback() { return weaponHit; }
QAnimCollideCallback qEffAnimCollideDamageCallback() { return collide; }
