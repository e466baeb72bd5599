// Start-up from "declient.qrd", the feature log and its save section, and
// the removal of every feature.
#include <cmath>
#include <cstring>

#include "gmod.h"
#include "plat_core.h"
#include "qdec_internal.h"
#include "qeff.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qutl_qar.h"
#include "qutl_save.h"

// Asked by qDecCreateCrater only, so craters rebuilt from a saved game do not pass through it.
int (*qDecCraterVeto)(QDecCraterSettings*) = nullptr;
// Asked inside qDecCreateQuickSand, which loading also uses, so this one can refuse quicksand from
// a saved game.
int (*qDecQuickSandVeto)(const QDecQuickSandSettings*) = nullptr;

namespace {

constexpr const char* kFeatureName = "QDEC_FEATURE";

// Set while the settings are read whenever a texture was requested, so that qDecInit loads them
// all in one go at the end.
bool gToLoad = false;

// The flags contain the bits of kQDecTextured, so a default crater is textured. The position stays
// zero for the caller to fill in.
QDecCraterSettings craterDefaults() { return QDecCraterSettings{0x100C, 7, kQDecNoMaterial, 0.0f, 4.0f, 20.0f, 0, 0, 0, 0}; }

QDecQuickSandSettings quickDefaults() {
  return QDecQuickSandSettings{0x1008, 7, kQDecNoMaterial, kQDecNoMaterial, 40.0f, 4.0f, 20.0f, 0, 0, 0, 0};
}

// The material showing a texture, made when there is none.
QMaterial* materialForTexture(const char* name) {
  if (!name) return nullptr;
  // An existing material is reused where the texture is known and has one. Otherwise a new one is
  // interned, and the texture is requested only if it was not found.
  QTextureEntry* tex = qImgFindTexture(name);
  QMaterial* m = tex ? gModFindTextureMaterial(tex) : nullptr;
  if (!m) {
    if (!tex) {
      tex = qImgGetTexture(name);
      gToLoad = true;
    }
    QMaterial t{};
    gModMaterialDefaults(&t);
    t.flags |= kQMatTextured;
    t.texture = tex;
    m = gModInternMaterial(&t);
  }
  if (m) m->flags |= 8;
  return m;
}

// The callers store the defaults first, since a value that a getter does not write keeps what it
// held.
void readFeatureKeys(QRdrNode* section, int32_t* points, float* slope, float* depth, float* radius) {
  qRdrGetInt(section, "POINTS", points);
  qRdrGetFloat(section, "SLOPE", slope);
  qRdrGetFloat(section, "DEPTH", depth);
  qRdrGetFloat(section, "RADIUS", radius);
}

// Gives null for a missing list, an index past the end or an item that is no string, so callers
// need no checks of their own. The callers here count items from 1, and a negative index is not
// caught.
const char* stringItem(QRdrNode* list, int i) {
  if (!list || list->type != kQRdrList || i >= qRdrListSize(list)) return nullptr;
  QRdrNode* n = &list->value.list[i];
  return n->type == kQRdrString ? n->value.s : nullptr;
}

void readCrater(QRdrNode* tree) {
  QDecState& s = qdecState();
  QRdrNode* crater = tree ? qRdrFindKey(tree, "CRATER") : nullptr;
  s.crater = craterDefaults();
  if (crater) readFeatureKeys(crater, &s.crater.points, &s.crater.slope, &s.crater.depth, &s.crater.radius);
  // Row 0 exists from here on even without a file, and rows from an earlier start are dropped.
  // qDecInstanceCrater falls back on this row.
  s.table.assign(1, QDecTextureAnim{kQDecNoMaterial, nullptr, nullptr});
  if (crater) {
    s.table[0].crater = materialForTexture(qRdrGetString(crater, "DEFAULT_TEXTURE"));
    s.table[0].anim = qEffAnimFindByName(qRdrGetString(crater, "DEFAULT_ANIM"));
  }
  QRdrNode* pairs = crater ? qRdrFindKey(crater, "TEXTURE_ANIM") : nullptr;
  if (!pairs || pairs->type != kQRdrList) return;
  const int32_t size = qRdrListSize(pairs);
  // Items are taken in pairs from 1: a list of size 5 gives the pairs (1, 2) and (3, 4). With size
  // 4 the last item has no partner and is ignored.
  for (int32_t i = 1; i + 1 < size; i += 2) {
    // A row takes over the default animation unless it names its own, but not the default crater
    // material: without a texture its craters stay untextured.
    QDecTextureAnim row{kQDecNoMaterial, nullptr, s.table[0].anim};
    // Without a ground texture the row keeps kQDecNoMaterial, and no crater matches it, because
    // the search is skipped for that value.
    if (QMaterial* ground = materialForTexture(stringItem(pairs, i))) row.ground = gModMaterialIndex(ground);
    QRdrNode* inner = &pairs->value.list[i + 1];
    row.crater = materialForTexture(stringItem(inner, 1));
    if (const char* anim = stringItem(inner, 2)) row.anim = qEffAnimFindByName(anim);
    s.table.push_back(row);
  }
}

void readQuickSand(QRdrNode* tree) {
  QDecState& s = qdecState();
  QRdrNode* section = tree ? qRdrFindKey(tree, "QUICK_SAND") : nullptr;
  // Stays off unless the section exists, and qDecCreateQuickSand then refuses every request. The
  // section alone decides: with no texture names quicksand is still on, but untextured.
  s.quickSand = false;
  if (!section) return;
  s.quickNames.clear();
  QRdrNode* textures = qRdrFindKey(section, "DEFAULT_TEXTURE");
  if (textures && textures->type == kQRdrList && qRdrListSize(textures) > 1) {
    // The speed's bits are handed on as they stand: written as a float.
    QRdrNode* speed = &textures->value.list[1];
    std::memcpy(&s.quickSpeed, &speed->value, sizeof(float));
    // Item 1 is the speed, so names start at 2. Items that are not strings are skipped and do not
    // count as frames.
    for (int32_t i = 2; i < qRdrListSize(textures); ++i)
      if (const char* name = stringItem(textures, i)) s.quickNames.emplace_back(name);
  }
  s.quick = quickDefaults();
  readFeatureKeys(section, &s.quick.points, &s.quick.slope, &s.quick.depth, &s.quick.radius);
  if (s.quickNames.empty()) {
    qdecTrace("Quick sand will NOT be textured");
  } else {
    QMaterial t{};
    gModMaterialDefaults(&t);
    t.flags |= kQMatTextured;
    // A single name shows that texture, still.
    if (s.quickNames.size() == 1) t.texture = qImgGetTexture(s.quickNames[0].c_str());
    QMaterial* surface = gModAddMaterial(&t);
    // Two or more names make a looping cycle with one frame per name, in the order of the file.
    if (surface && s.quickNames.size() >= 2) {
      gModMakeCycledMaterial(surface, static_cast<int32_t>(s.quickNames.size()));
      SetCycleTextureSpeed(surface, s.quickSpeed);
      SetCycleTextureLoop(surface, 1);
      for (const std::string& n : s.quickNames) gModAddCycleFrame(surface, qImgGetTexture(n.c_str()));
    }
    if (surface) gModSetMaterialSurface(surface, 3);
    QMaterial b{};
    gModMaterialDefaults(&b);
    b.flags |= kQMatTextured;
    // This only looks the texture up, so it has to come after the surface has requested its
    // textures.
    b.texture = qImgFindTexture(s.quickNames[0].c_str());
    QMaterial* bowl = gModAddMaterial(&b);
    if (bowl) gModSetMaterialSurface(bowl, 0);
    s.quickSurface = surface;
    s.quickBowl = bowl;
    gToLoad = true;
  }
  s.quickSand = true;
}

// Empties the records only. Terrain and nodes are put back by qDecRemoveAllFeatures, which needs
// the patched list and so must run first.
void clearLog() {
  QDecState& s = qdecState();
  s.log.clear();
  s.patched.clear();
}

}  // namespace

// The one state shared by the crater, quicksand and start-up code, built on first use.
QDecState& qdecState() {
  static QDecState state;
  return state;
}

void qdecTrace(const char* text) { qTrace(1, "qdec_init.cpp", 0, text); }

// Sets the world, reads both sections and then loads the textures they asked for. A missing
// settings file is no failure: craters get the built-in defaults, and quicksand stays off.
int qDecInit(gwNode* world) {
  if (!world) {
    qdecTrace("Failed to DEClient: world node is NULL.");
    return -1;
  }
  QDecState& s = qdecState();
  s.world = world;
  // Stays null for a node that is not a world, and qdecOutline then refuses every feature.
  s.data = world->classType == kGwClassWorld ? static_cast<gwWorldData*>(world->classData) : nullptr;
  qGeoSetWorld(world);
  gToLoad = false;
  QRdrNode* tree = qRdrReadFile("declient.qrd", nullptr);
  qUtlSeedRand(static_cast<uint32_t>(platClockUnixTime()));
  if (!tree) qdecTrace("Failed to read (declient.qrd), using defaults");
  readCrater(tree);
  // Cleared before the read, because readQuickSand can return without setting them and would
  // otherwise leave the materials of an earlier world.
  s.quickSurface = s.quickBowl = nullptr;
  readQuickSand(tree);
  if (gToLoad) qImgLoadPendingTextures();
  // The tree can go now, as the texture names kept in quickNames are copies.
  qRdrFree(tree);
  if (s.saving) qSaveRegister("qDEClient", qDecSaveFeatures, qDecLoadFeature, 1000, 0);
  return 0;
}

int qDecShutdown() {
  QDecState& s = qdecState();
  clearLog();
  s.quickNames.clear();
  s.table.clear();
  // Features still standing belong to a scene that is freed as a whole; their
  // nodes are not touched here, only the records go.
  for (QDecFeature* f : s.live) {
    qGeoPatchFree(f->patch);
    delete f;
  }
  // With the set empty, a node removed later no longer finds its owner here and leaves the pointer
  // alone.
  s.live.clear();
  s.world = nullptr;
  s.data = nullptr;
  qGeoSetWorld(nullptr);
  return 0;
}

// Read only in qDecInit, so a change has an effect on the next start and does not undo a
// registration already made.
void qDecSetSaving(int on) { qdecState().saving = on != 0; }

int qDecGetCraterDefaults(QDecCraterSettings* out) {
  if (out) *out = qdecState().crater;
  return 0;
}

int qDecGetQuickSandDefaults(QDecQuickSandSettings* out) {
  if (out) *out = qdecState().quick;
  return 0;
}

// The caller's block is left unchanged. The log receives the adjusted copy, so a saved game
// rebuilds the crater that was allowed.
int qDecCreateCrater(const QDecCraterSettings* settings) {
  if (!settings) return -1;
  // The veto sees a copy it may adjust: what it allows is what is made.
  QDecCraterSettings allowed = *settings;
  if (qDecCraterVeto && !qDecCraterVeto(&allowed)) return -1;
  return qDecInstanceCrater(&allowed, 1);
}

// Each callback gets a decoded copy that lives only for the call. It must not create or clear
// features, since that would change the log while it is being walked.
void qDecEnumFeatures(void (*craterFn)(const QDecCraterSettings*), void (*quickSandFn)(const QDecQuickSandSettings*)) {
  for (const QDecFeatureEntry& e : qdecState().log) {
    if (e.type == kQDecCrater && craterFn) {
      QDecCraterSettings c;
      qDecDecodeCrater(e.settings, &c);
      craterFn(&c);
    } else if (e.type == kQDecQuickSand && quickSandFn) {
      QDecQuickSandSettings q;
      qDecDecodeQuickSand(e.settings, &q);
      quickSandFn(&q);
    }
  }
}

int32_t qDecFeatureCount() { return static_cast<int32_t>(qdecState().log.size()); }

// Gives null outside the range. The pointer leads into the log itself and holds only until the log
// next changes.
const QDecFeatureEntry* qDecFeatureAt(int32_t i) {
  const auto& log = qdecState().log;
  return i >= 0 && i < static_cast<int32_t>(log.size()) ? &log[i] : nullptr;
}

int32_t qDecPatchedNodeCount() { return static_cast<int32_t>(qdecState().patched.size()); }

// ---- stored forms ------------------------------------------------------------------------------

namespace {
// Stores the bit pattern, not a converted number: 1.0 has the bits 0x3F800000 and becomes the
// bytes 00 00 80 3F.
void putFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  qUtlPutLE32(p, bits);
}
float getFloat(const uint8_t* p) {
  uint32_t bits = qUtlGetLE32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
}  // namespace

// Writes 40 bytes and leaves the rest of an entry's 44 untouched, so the caller has to clear them.
// The offsets must match those of qDecDecodeCrater.
void qDecEncodeCrater(const QDecCraterSettings* s, uint8_t* out) {
  qUtlPutLE32(out, s->flags);
  qUtlPutLE32(out + 4, static_cast<uint32_t>(s->points));
  qUtlPutLE32(out + 8, static_cast<uint32_t>(s->material));
  putFloat(out + 12, s->slope);
  putFloat(out + 16, s->depth);
  putFloat(out + 20, s->radius);
  putFloat(out + 24, s->x);
  putFloat(out + 28, s->y);
  putFloat(out + 32, s->z);
  qUtlPutLE32(out + 36, s->user);
}

void qDecDecodeCrater(const uint8_t* in, QDecCraterSettings* s) {
  s->flags = qUtlGetLE32(in);
  s->points = static_cast<int32_t>(qUtlGetLE32(in + 4));
  s->material = static_cast<int32_t>(qUtlGetLE32(in + 8));
  s->slope = getFloat(in + 12);
  s->depth = getFloat(in + 16);
  s->radius = getFloat(in + 20);
  s->x = getFloat(in + 24);
  s->y = getFloat(in + 28);
  s->z = getFloat(in + 32);
  s->user = qUtlGetLE32(in + 36);
}

// The second material index moves the floats to offset 16, where a crater's start at 12. The same
// bytes therefore mean different things, and the entry's type must be checked before decoding.
void qDecEncodeQuickSand(const QDecQuickSandSettings* s, uint8_t* out) {
  qUtlPutLE32(out, s->flags);
  qUtlPutLE32(out + 4, static_cast<uint32_t>(s->points));
  qUtlPutLE32(out + 8, static_cast<uint32_t>(s->surfaceMaterial));
  qUtlPutLE32(out + 12, static_cast<uint32_t>(s->bowlMaterial));
  putFloat(out + 16, s->slope);
  putFloat(out + 20, s->depth);
  putFloat(out + 24, s->radius);
  putFloat(out + 28, s->x);
  putFloat(out + 32, s->y);
  putFloat(out + 36, s->z);
  qUtlPutLE32(out + 40, s->user);
}

void qDecDecodeQuickSand(const uint8_t* in, QDecQuickSandSettings* s) {
  s->flags = qUtlGetLE32(in);
  s->points = static_cast<int32_t>(qUtlGetLE32(in + 4));
  s->surfaceMaterial = static_cast<int32_t>(qUtlGetLE32(in + 8));
  s->bowlMaterial = static_cast<int32_t>(qUtlGetLE32(in + 12));
  s->slope = getFloat(in + 16);
  s->depth = getFloat(in + 20);
  s->radius = getFloat(in + 24);
  s->x = getFloat(in + 28);
  s->y = getFloat(in + 32);
  s->z = getFloat(in + 36);
  s->user = qUtlGetLE32(in + 40);
}

// The layout is 4 bytes of type, 44 of settings and 4 of reset, 52 in all. The settings were
// already put in stored byte order when the entry was made, so they are copied as they are.
void qDecEncodeEntry(const QDecFeatureEntry* e, uint8_t* out) {
  qUtlPutLE32(out, e->type);
  std::memcpy(out + 4, e->settings, sizeof e->settings);
  qUtlPutLE32(out + 48, e->reset);
}

// Only the size is checked here. An unknown type is accepted and later ignored by qDecLoadFeature.
// On failure the entry is left unset.
bool qDecDecodeEntry(const void* data, int32_t size, QDecFeatureEntry* e) {
  if (!data || size != kQDecEntryBytes) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  e->type = qUtlGetLE32(in);
  std::memcpy(e->settings, in + 4, sizeof e->settings);
  e->reset = qUtlGetLE32(in + 48);
  return true;
}

// ---- the save section --------------------------------------------------------------------------

int qDecSaveFeatures(QSaveContext* context, int32_t) {
  uint8_t bytes[kQDecEntryBytes];
  // The reset entry goes first and is written even when the log is empty, so loading a game
  // without features still clears those now standing.
  QDecFeatureEntry dummy{};
  dummy.reset = 1;
  qDecEncodeEntry(&dummy, bytes);
  qSaveWriteEntry(context, "Dummy", bytes, kQDecEntryBytes);
  int craters = 0, sands = 0;
  // Entries keep the order in which they were made, while each kind has its own numbering: crater,
  // quicksand, crater becomes Crater0, QSand0, Crater1.
  for (const QDecFeatureEntry& e : qdecState().log) {
    char name[32];
    if (e.type == kQDecCrater)
      std::snprintf(name, sizeof name, "Crater%d", craters++);
    else
      std::snprintf(name, sizeof name, "QSand%d", sands++);
    qDecEncodeEntry(&e, bytes);
    qSaveWriteEntry(context, name, bytes, kQDecEntryBytes);
  }
  return 0;
}

int qDecLoadFeature(QSaveContext*, const char*, const void* data, int32_t size, int32_t) {
  QDecFeatureEntry e;
  // A saved entry is outside input: a wrong size is refused, and every count
  // and material in it is checked where the feature is built.
  if (!qDecDecodeEntry(data, size, &e)) {
    qdecTrace("Feature entry of the wrong size ignored");
    return 0;
  }
  if (e.reset) {
    // Removal comes before clearLog because it walks the patched list that clearLog empties.
    qDecRemoveAllFeatures();
    clearLog();
  } else if (e.type == kQDecCrater) {
    QDecCraterSettings c;
    qDecDecodeCrater(e.settings, &c);
    // Building the feature logs it again, which is how the log fills up after the reset. No
    // animation is played.
    qDecInstanceCrater(&c, 0);
  } else if (e.type == kQDecQuickSand) {
    QDecQuickSandSettings q;
    qDecDecodeQuickSand(e.settings, &q);
    // The result is not passed on: a feature that is refused is left out, and loading goes on with
    // the next entry.
    qDecCreateQuickSand(&q);
  }
  return 0;
}

// ---- removing every feature ------------------------------------------------------------------------

int qDecRemoveAllFeatures() {
  // Puts the terrain's models back first and then removes the feature nodes. The log is left
  // alone, so a caller who wants it empty has to clear it afterwards.
  QDecState& s = qdecState();
  for (gwNode* node : s.patched) {
    gClsReloadModels(node, 1);
    const int16_t* r = node->cellRange;
    // Only a node lying in a single cell resets that cell's count: the range 3, 5, 3, 5 names cell
    // (3, 5), while 3, 5, 4, 5 spans two and is skipped.
    if (r[0] == r[2] && r[1] == r[3] && node->parentCount > 0) {
      if (gwPartitionCell* cell = gwWorldGetCell(node->parents[0], r[0], r[1])) cell->featureCount = 0;
    }
  }
  while (gwNode* node = gwListFindByName(kGwListAll, kFeatureName)) qdecRemoveFeatureNode(node);
  return 0;
}

void qdecRemoveFeatureNode(gwNode* node) {
  QDecState& s = qdecState();
  // Renamed first, so that the search never meets it again even where the
  // node's slot is freed later.
  gwNodeSetName(node, "");
  while (node->parentCount > 0) {
    // Leaves the loop when a parent cannot be detached, as the count would not fall and the loop
    // would not end.
    if (gwNodeRemoveChild(node->parents[0], node) != kGwOk) break;
  }
  // Kept before the node lets go of it, since the pointer is needed to free the model.
  QModel3D* model = node->model;
  gwNodeSetModel(node, nullptr);
  if (model) gModFreeModel(model);
  auto* f = static_cast<QDecFeature*>(node->owner);
  node->owner = nullptr;
  // The count falls only for a live record. One not yet committed is kept even at zero, because
  // the code building it still holds it and frees it through qdecFreeFeature.
  if (f && s.live.count(f) && --f->nodes <= 0 && f->committed) {
    s.live.erase(f);
    qGeoPatchFree(f->patch);
    delete f;
  }
  gwNodeFreeClass(node);
}
