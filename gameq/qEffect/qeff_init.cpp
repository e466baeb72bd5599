// The effects module's life cycle and the timed effects of "effects.qrd":
// template nodes copied on demand, placed, grown, shrunk and retired, their
// instances kept on an idle list for reuse by effect index.
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "qeff_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include <cstdio>

namespace {

// Both limits are squared distances, to be compared without a square root: 56.25 is 7.5 units and
// 1600 is 40 units.
constexpr float kNearLimit = 56.25f;
constexpr float kFullSizeLimit = 1600.0f;

// Serves both as a definition from the file and as a spawned instance, which begins as a copy of
// its definition. The shared index ties an idle instance to its effect.
struct QEffect {
  int32_t index = -1;
  std::string nodeName;
  std::string name;
  uint8_t flags = 0;  // 1 an allocated instance, 2 owns a copied node tree
  gwNode* node = nullptr;
  QModel3D* model = nullptr;
  float growthTime = 0.3f, growthRate = 6.0f, shrinkRate = 3.75f, lifetime = 1.0f;
  float time = 0;
  float scale = 5;
};

struct EffectModule {
  bool loaded = false;
  std::vector<QEffect> defs;
  QRdrNode* tree = nullptr;
  gwNode* world = nullptr;
  gwNode* reference = nullptr;
  // Each instance is on one of these two lists and is owned by it. retire moves it from live to
  // idle, qEffSpawn takes it back, and unloading frees both.
  std::vector<QEffect*> idle;
  std::vector<QEffect*> live;
  int32_t made = 0, reused = 0, spawns = 0;
};

EffectModule gEff;

QModel3D* firstModel(gwNode* n) {
  if (!n) return nullptr;
  if (n->model) return n->model;
  for (int i = 0; i < n->childCount; ++i)
    if (QModel3D* m = firstModel(n->children[i])) return m;
  return nullptr;
}

void freeInstance(QEffect* e) {
  // A definition's node belongs to the scene, so just a copied tree is deleted. Owner and callback
  // go first, so nothing reaches the instance through its node afterwards.
  if ((e->flags & 2) && e->node) {
    e->node->owner = nullptr;
    gwNodeSetActionCallback(e->node, nullptr);
    while (e->node->parentCount > 0)
      if (gwNodeRemoveChild(e->node->parents[0], e->node) != 0) break;
    gwNodeDeleteTree(e->node);
  }
  delete e;
}

// The node is kept, detached and inactive, so the next spawn of this effect can skip the tree
// copy.
void retire(QEffect* e) {
  gwNode* n = e->node;
  n->owner = nullptr;
  gwNodeSetActionCallback(n, nullptr);
  gwNodeSetActive(n, 0);
  if (n->parentCount > 0) gwNodeRemoveChild(n->parents[0], n);
  for (size_t i = 0; i < gEff.live.size(); ++i)
    if (gEff.live[i] == e) {
      gEff.live.erase(gEff.live.begin() + static_cast<long>(i));
      break;
    }
  gEff.idle.push_back(e);
}

void instanceTick(gwNode* n) {
  QEffect* e = static_cast<QEffect*>(n->owner);
  if (!e) return;
  const float dt = qeffFrameTime();
  e->time += dt;
  if (e->time >= e->lifetime) {
    retire(e);
    // The instance is idle from here on and must not be scaled any more.
    return;
  }
  if (e->time < e->growthTime) {
    // At full size the scale starts at 5, grows at 6 per second for 0.3 seconds to about 6.8, then
    // shrinks at 3.75 per second to about 4.2 when the lifetime of 1 second ends.
    e->scale += e->growthRate * dt;
  } else {
    e->scale -= e->shrinkRate * dt;
    // Small distance-reduced effects can run out of size before their time is up. The floor keeps
    // the scale from reaching zero or turning negative.
    if (e->scale < 0.01f) e->scale = 0.01f;
  }
  gwObject3DScale(n, e->scale, e->scale, e->scale);
}

}  // namespace

int qEffInit() {
  gEff.loaded = false;
  gEff.defs.clear();
  gEff.made = gEff.reused = gEff.spawns = 0;
  qeffAnimModuleInit();
  return 0;
}

int qEffShutdown() {
  qEffUnloadEffects();
  return qEffAnimShutdown();
}

int qEffLoadEffects(gwNode* world, gwNode* reference, const char* fileName) {
  // A second call succeeds without reading anything. After a failed read the flag is still false,
  // so the load can be tried again.
  if (gEff.loaded) return 0;
  gEff.world = world;
  gEff.reference = reference;
  gEff.tree = fileName ? qRdrReadFile(fileName, nullptr) : nullptr;
  if (!gEff.tree) {
    std::fprintf(stderr, "%s(%d): Failed to read %s\n", __FILE__, __LINE__, fileName ? fileName : "(null)");
    return -1;
  }
  QRdrNode* list = qRdrFindKey(gEff.tree, "EFFECTS");
  // Element 0 of the list is its key, so the entries start at element 1 and the count is one less
  // than the size.
  const int32_t count = list && list->type == kQRdrList ? qRdrListSize(list) - 1 : 0;
  for (int32_t i = 0; i < count; ++i) {
    QRdrNode* entry = &list->value.list[i + 1];
    QEffect def;
    if (entry->type != kQRdrList || qRdrListSize(entry) < 2) {
      // Unusable entries still take a place, so an effect's index stays its position in the file.
      // Their own index remains -1, which qEffSpawn refuses.
      gEff.defs.push_back(def);
      continue;
    }
    const char* nodeName = nullptr;
    qRdrNodeString(&entry->value.list[1], &nodeName);
    def.nodeName = nodeName ? nodeName : "";
    const char* name = qRdrGetStringAt(entry, "NAME", 2);
    def.name = name ? name : "";
    gwNode* node = nodeName ? gwListFindByName(kGwListAll, nodeName) : nullptr;
    if (!node) {
      std::fprintf(stderr, "%s(%d): Failed to find node (%s) for (%s)\n", __FILE__, __LINE__, def.nodeName.c_str(),
               def.name.c_str());
      gEff.defs.push_back(def);
      continue;
    }
    def.node = node;
    def.model = firstModel(node);
    if (!def.model) qErrReportf(kQErrLevel, __FILE__, __LINE__, "Effect %s has no model", def.name.c_str());
    gwNodeSetAltitudeSurface(node, 0);
    gwNodeSetIntersectSurface(node, 0);
    // The scene node is just a template for copies, so it is switched off and taken out of
    // altitude and intersection tests.
    gwNodeSetActive(node, 0);
    def.index = i;
    if (def.model) {
      gModSetModelKind(def.model, 1);
      QRdrNode* maps = qRdrFindKeyAt(entry, "MAPS", 2);
      const int32_t frames = maps && maps->type == kQRdrList ? qRdrListSize(maps) - 1 : 0;
      float speed = 0;
      qRdrNodeFloat(qRdrFindKeyAt(entry, "SPEED", 2), &speed);
      const char* looping = qRdrGetStringAt(entry, "LOOPING", 2);
      gModSetCycleTexture(def.model, frames);
      gModSetCycleSpeed(def.model, speed);
      gModSetCycleLoop(def.model, looping && std::strcmp(looping, "ON") == 0 ? 1 : 0);
      for (int32_t k = 0; k < frames; ++k) {
        const char* tex = nullptr;
        if (qRdrNodeString(&maps->value.list[k + 1], &tex) && tex) gModAddCycleTexture(def.model, qImgGetTexture(tex));
      }
    }
    gEff.defs.push_back(def);
  }
  gEff.loaded = true;
  return 0;
}

int qEffUnloadEffects() {
  for (QEffect* e : gEff.live) freeInstance(e);
  for (QEffect* e : gEff.idle) freeInstance(e);
  gEff.live.clear();
  gEff.idle.clear();
  gEff.tree = qRdrFree(gEff.tree);
  gEff.defs.clear();
  gEff.loaded = false;
  gEff.made = gEff.reused = gEff.spawns = 0;
  return 0;
}

int qEffFindEffect(const char* name) {
  if (!name) return -1;
  // The first match wins. An entry whose node was not found can still be returned, and spawning it
  // does nothing.
  for (size_t i = 0; i < gEff.defs.size(); ++i)
    if (gEff.defs[i].name == name) return static_cast<int>(i);
  return -1;
}

void qEffGetCounters(int32_t* made, int32_t* reused, int32_t* spawns) {
  if (made) *made = gEff.made;
  if (reused) *reused = gEff.reused;
  if (spawns) *spawns = gEff.spawns;
}

void qEffSpawn(int index, const QVec3* position) {
  if (!gEff.loaded || index < 0 || static_cast<size_t>(index) >= gEff.defs.size() || !position) return;
  const QEffect& def = gEff.defs[index];
  if (def.index < 0 || !def.node) return;
  QEffect* e = nullptr;
  for (size_t i = 0; i < gEff.idle.size(); ++i)
    if (gEff.idle[i]->index == def.index) {
      e = gEff.idle[i];
      gEff.idle.erase(gEff.idle.begin() + static_cast<long>(i));
      ++gEff.reused;
      break;
    }
  if (!e) {
    gwNode* copy = gwNodeCopyTree(def.node, 1, 1);
    QModel3D* model = firstModel(copy);
    if (!copy || !model) {
      if (copy) gwNodeDeleteTree(copy);
      return;
    }
    // The copy brings over index and names. Flags, node and model are then replaced, so the
    // instance owns its own tree and not the template.
    e = new QEffect(def);
    e->flags = 1 | 2;
    e->node = copy;
    e->model = model;
    ++gEff.made;
  }
  // A reused instance still has the values of its last run, so all of them are set back before the
  // distance is applied.
  e->scale = 5;
  e->growthTime = 0.3f;
  e->growthRate = 6.0f;
  e->shrinkRate = 3.75f;
  e->lifetime = 1.0f;
  e->time = 0;
  // Without a reference node the distance is measured from the origin.
  QVec3 ref{};
  if (gEff.reference) gwNodeGetWorldPosition(gEff.reference, &ref);
  const float dx = position->x - ref.x, dy = position->y - ref.y, dz = position->z - ref.z;
  const float d = dx * dx + dy * dy + dz * dz;
  gEff.live.push_back(e);
  if (d < kNearLimit) {
    e->scale = 0;
    e->growthTime = 0;
    e->lifetime = 0;
  } else {
    if (d < kFullSizeLimit) {
      // Size and growth fade with squared distance: at 20 units the factor is 400 / 1600, so the
      // scale starts at 1.25 and grows at 1.5 per second. The shrink rate stays as it is.
      e->scale *= d / kFullSizeLimit;
      e->growthRate *= d / kFullSizeLimit;
    }
    gwObject3DScale(e->node, e->scale, e->scale, e->scale);
    gwObject3DTranslate(e->node, position->x, position->y, position->z);
    gModResetCycles(e->model);
    if (gEff.world) gwWorldAddChild(gEff.world, e->node);
    ++gEff.spawns;
  }
  gwNodeSetActive(e->node, 1);
  // instanceTick finds its instance through owner, so this is set before the callback.
  e->node->owner = e;
  gwNodeSetActionCallback(e->node, instanceTick);
}

// ---- the animation module's state ------------------------------------------------------

void qeffAnimModuleInit() {
  if (gAnim.loaded || !gAnim.image.defs.empty()) qEffAnimFreeAll();
  // The save setting is the one option carried through a new init. It has to be set before this
  // call for the sections to be registered.
  const int saveEnabled = gAnim.saveEnabled;
  gAnim.world = nullptr;
  gAnim.loadOption = 1;
  gAnim.viewerSet = false;
  gAnim.zonesSet = false;
  gAnim.immediateStop = 0;
  gAnim.effectsDetail = 2;
  gAnim.cameraOption = 1;
  gAnim.stagger = 0;
  gAnim.records.clear();
  gAnim.recordLocal = 1;
  gAnim.recordForward = 1;
  gAnim.forward = nullptr;
  gAnim.randomIndex = 0;
  std::minstd_rand gen(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // The remainder runs from 0 to 32766, so the table holds values from 0 up to just under 1. The
  // clock seed makes the table differ between runs.
  for (float& r : gAnim.random) r = static_cast<float>(gen() % 32767) / 32767.0f;
  if (saveEnabled) qeffRegisterSaveSections();
}
