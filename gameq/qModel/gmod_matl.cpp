// Materials: interned records in a block store with used and free lists
// linked by 16-bit indices, texture cycles, the sweeps that free what no
// model uses, the surface type names, and the materials section of the
// scene archive.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "gmod_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_matl";
// These bits belong to the slot and the sweeps, so gModAddMaterial strips them from the template
// it copies.
constexpr uint16_t kSweepBits = kQMatFree | kQMatMarkUsed | kQMatMarkKeep;

// Blocks are not moved once allocated, so a QMaterial pointer holds while the store grows. Each
// slot is on the used or the free list, arraySize counts both kinds, and a head of -1 marks an
// empty list.
struct MaterialStore {
  std::vector<QMaterial*> blocks;
  int32_t arraySize = 0;
  int32_t inUse = 0;
  int32_t usedHead = -1;
  int32_t freeHead = -1;
  QMaterial* cache = nullptr;
  // The next model gModFreeMarkedMaterials will visit; at -1 the next call first clears the
  // referenced bits.
  int32_t sweepCursor = -1;
};
MaterialStore gStore;

const char* const kBuiltinSurfaces[] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};
constexpr int kBuiltinSurfaceCount = 6;

// A surface type is a position in this list, so new names go at the end and the built-in ones keep
// 0 to 5.
std::vector<std::string>& surfaceNames() {
  static std::vector<std::string> names(kBuiltinSurfaces, kBuiltinSurfaces + kBuiltinSurfaceCount);
  return names;
}

// No range check: index must be 0 to arraySize - 1.
QMaterial* at(int32_t index) { return gStore.blocks[index / kQMatBlockSize] + index % kQMatBlockSize; }

// Null, or a pointer from outside the store such as a separate template, gives -1.
int32_t indexOf(const QMaterial* m) {
  if (!m) return -1;
  for (size_t b = 0; b < gStore.blocks.size(); ++b) {
    const QMaterial* first = gStore.blocks[b];
    if (m >= first && m < first + kQMatBlockSize) return static_cast<int32_t>(b) * kQMatBlockSize + static_cast<int32_t>(m - first);
  }
  return -1;
}

// Pushes every slot of a fresh block on the free list in index order.
bool addBlock() {
  if (static_cast<int>(gStore.blocks.size()) >= kQMatMaxBlocks) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Material store full: %d materials", gStore.arraySize);
    return false;
  }
  auto* block = static_cast<QMaterial*>(std::calloc(kQMatBlockSize, sizeof(QMaterial)));
  if (!block) return false;
  const int32_t base = gStore.arraySize;
  gStore.blocks.push_back(block);
  gStore.arraySize += kQMatBlockSize;
  for (int32_t i = 0; i < kQMatBlockSize; ++i) {
    block[i].flags = kQMatFree;
    // The first slot gets a prev of -1, and no older free slot drops off the list, because
    // gModAddMaterial calls this only with an empty free list.
    block[i].prev = static_cast<int16_t>(i == 0 ? gStore.freeHead : base + i - 1);
    block[i].next = static_cast<int16_t>(i == kQMatBlockSize - 1 ? -1 : base + i + 1);
  }
  gStore.freeHead = base;
  return true;
}

// The slot's own links stay as they were, so pushFree must follow to give it new ones.
void unlinkUsed(QMaterial* m, int32_t index) {
  if (m->prev >= 0) at(m->prev)->next = m->next;
  else if (gStore.usedHead == index) gStore.usedHead = m->next;
  if (m->next >= 0) at(m->next)->prev = m->prev;
}

// The slot freed last is handed out first. Assigning the flags drops every other bit, so no mark
// survives into the next use.
void pushFree(QMaterial* m, int32_t index) {
  m->prev = -1;
  m->next = static_cast<int16_t>(gStore.freeHead);
  if (gStore.freeHead >= 0) at(gStore.freeHead)->prev = static_cast<int16_t>(index);
  gStore.freeHead = index;
  m->flags = kQMatFree;
}

void pushUsed(QMaterial* m, int32_t index) {
  m->prev = -1;
  m->next = static_cast<int16_t>(gStore.usedHead);
  if (gStore.usedHead >= 0) at(gStore.usedHead)->prev = static_cast<int16_t>(index);
  gStore.usedHead = index;
}

QMaterialCycle* copyCycle(const QMaterialCycle* src) {
  auto* c = static_cast<QMaterialCycle*>(std::calloc(1, sizeof(QMaterialCycle)));
  if (!c) return nullptr;
  *c = *src;
  // The struct copy brought over src's frame array; dropping that pointer keeps two cycles from
  // owning one array. The textures named in the array are shared.
  c->frames = nullptr;
  if (src->frameCount > 0) {
    c->frames = static_cast<QTextureEntry**>(std::calloc(static_cast<size_t>(src->frameCount), sizeof(QTextureEntry*)));
    if (!c->frames) {
      std::free(c);
      return nullptr;
    }
    if (src->frames) std::memcpy(c->frames, src->frames, static_cast<size_t>(src->frameCount) * sizeof(QTextureEntry*));
  }
  return c;
}

void freeCycle(QMaterialCycle* c) {
  if (!c) return;
  std::free(c->frames);
  std::free(c);
}

// Frees a material whose slot lies at index (list links and counts updated).
void freeAt(QMaterial* m, int32_t index) {
  // The order counts: the cycle is freed while its pointer is still there, and the slot leaves the
  // used list before pushFree overwrites its links.
  if (m == gStore.cache) gStore.cache = nullptr;
  freeCycle(m->cycle);
  unlinkUsed(m, index);
  std::memset(m, 0, offsetof(QMaterial, prev));
  pushFree(m, index);
  --gStore.inUse;
}

// The frame a position selects; a position still negative after the advance
// (a speed below one frame a second) must not leave the frame array.
int32_t frameOf(float position, int32_t frameCount) {
  // The remainder is taken before the conversion: a position run past the
  // int range (a huge speed from a file) still names a frame.
  if (!std::isfinite(position)) return 0;
  // With 4 frames, 9.7 leaves 1.7 and gives frame 1, while -1.5 converts to -1 and becomes 3.
  // frameCount must be above zero.
  int32_t k = static_cast<int32_t>(std::fmod(static_cast<double>(position), static_cast<double>(frameCount)));
  if (k < 0) k += frameCount;
  return k;
}

void showFrame(QMaterial* m, int32_t frame) {
  QMaterialCycle* c = m->cycle;
  if (c && c->frames && frame >= 0 && frame < c->frameCount) m->texture = c->frames[frame];
}

// Calls fn for every layer material of every model in use.
template <typename Fn>
void forEachModelMaterial(int32_t first, int32_t last, Fn fn) {
  for (int32_t i = first; i < last; ++i) {
    if (gModModelIsFree(i) != 0) continue;
    QModel3D* model = gModModelAt(i);
    for (int32_t p = 0; p < model->polygonCount; ++p) {
      QPolygon* poly = &model->polygons[p];
      if (!poly->layerMaterials) continue;
      for (int32_t l = 0; l < poly->layerCount; ++l) {
        // A material used by several layers is passed once for each, so fn must bear repeats.
        if (poly->layerMaterials[l]) fn(poly->layerMaterials[l]);
      }
    }
  }
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// ---- templates and interning ------------------------------------------------

QMaterial* gModMaterialDefaults(QMaterial* t) {
  if (!t) return nullptr;
  t->flags = static_cast<uint16_t>((t->flags & ~(kQMatLevelMask | kQMatTextured | kQMatWritable | kQMatCycled)) | 0xFF);
  t->packedColor = 0x7FFF;
  t->color[0] = t->color[1] = t->color[2] = 255.0f;
  t->texture = nullptr;
  t->paramWord = 0;
  t->params[0] = t->params[1] = 0.5f;
  t->surfaceType = 0;
  t->cycle = nullptr;
  return t;
}

// Returns 0 for a match and 1 for a difference. A match can also write: when just one side has
// surface type 0, it takes the other's type, so an interned material may gain a type for all its
// users.
int gModMaterialsCompare(QMaterial* c, QMaterial* t) {
  if (!c || !t) return 1;
  if (c->texture != t->texture) return 1;
  // The top four bits are taken from c, so they do not count as a difference: 0x80FF and 0x10FF
  // match, 0x80FF and 0x10FE do not.
  const uint16_t tflags = static_cast<uint16_t>((t->flags & 0x0FFF) | (c->flags & 0xF000));
  if (tflags != c->flags || t->packedColor != c->packedColor) return 1;
  if (std::memcmp(c->color, t->color, sizeof c->color) != 0) return 1;
  if (c->paramWord != t->paramWord || std::memcmp(c->params, t->params, sizeof c->params) != 0) return 1;
  if (c->surfaceType == t->surfaceType) return 0;
  if (c->surfaceType != 0 && t->surfaceType != 0) return 1;
  // Exactly one has no type: it takes the other's.
  if (c->surfaceType == 0) c->surfaceType = t->surfaceType;
  else t->surfaceType = c->surfaceType;
  return 0;
}

// Makes a new record without looking for an equal one; gModInternMaterial does that search. A
// block is added only when the free list is empty, and null means no template, a full store or no
// memory.
QMaterial* gModAddMaterial(const QMaterial* t) {
  if (!t) return nullptr;
  if (gStore.freeHead < 0 && !addBlock()) return nullptr;
  if (gStore.freeHead < 0) return nullptr;
  const int32_t index = gStore.freeHead;
  QMaterial* m = at(index);
  gStore.freeHead = m->next;
  if (gStore.freeHead >= 0) at(gStore.freeHead)->prev = -1;
  pushUsed(m, index);
  ++gStore.inUse;
  // The referenced bit keeps a new material through a gModFreeMarkedMaterials pass that has
  // already gone by the model about to use it.
  m->flags = static_cast<uint16_t>((t->flags & ~kSweepBits) | kQMatReferenced);
  m->packedColor = t->packedColor;
  std::memcpy(m->color, t->color, sizeof m->color);
  m->texture = t->texture;
  m->paramWord = t->paramWord;
  std::memcpy(m->params, t->params, sizeof m->params);
  m->surfaceType = t->surfaceType;
  // The material owns its copy of the cycle. If the copy fails, the cycled flag stays with a null
  // cycle, a state gModWriteMaterials allows for.
  m->cycle = (t->flags & kQMatCycled) && t->cycle ? copyCycle(t->cycle) : nullptr;
  return m;
}

// Lets equal templates share one record. The last hit is tried first, then the used list from its
// newest entry, and only then is a record added. t may come back with a surface type filled in by
// gModMaterialsCompare.
QMaterial* gModInternMaterial(QMaterial* t) {
  if (!t) return nullptr;
  QMaterial* c = gStore.cache;
  if (c && !(c->flags & kQMatFree) && gModMaterialsCompare(c, t) == 0) {
    c->flags |= kQMatReferenced;
    return c;
  }
  for (int32_t i = gStore.usedHead; i >= 0; i = at(i)->next) {
    QMaterial* m = at(i);
    if (gModMaterialsCompare(m, t) == 0) {
      m->flags |= kQMatReferenced;
      gStore.cache = m;
      return m;
    }
  }
  QMaterial* m = gModAddMaterial(t);
  if (m) {
    m->flags |= kQMatReferenced;
    gStore.cache = m;
  }
  return m;
}

// Frees m even if it is flagged as kept or referenced, so no polygon layer may still point at it:
// the slot is the next to be handed out. Null, foreign and already free materials are ignored.
void gModFreeMaterial(QMaterial* m) {
  const int32_t index = indexOf(m);
  if (index < 0 || (m->flags & kQMatFree)) return;
  freeAt(m, index);
}

// ---- lookups and counts ---------------------------------------------------------

int32_t gModMaterialIndex(QMaterial* m) {
  const int32_t index = indexOf(m);
  if (index >= 0) m->flags |= kQMatReferenced;
  return index;
}

QMaterial* gModMarkMaterial(int32_t index) {
  if (index < 0 || index >= gStore.arraySize) return nullptr;
  QMaterial* m = at(index);
  m->flags |= kQMatReferenced;
  return m;
}

QMaterial* gModFindTextureMaterial(const QTextureEntry* texture) {
  if (!texture) return nullptr;
  for (int32_t i = gStore.usedHead; i >= 0; i = at(i)->next) {
    QMaterial* m = at(i);
    if (m->texture == texture) {
      m->flags |= kQMatReferenced;
      return m;
    }
  }
  return nullptr;
}

int32_t gModGetMaterialCount() { return gStore.inUse; }
int32_t gModGetMaterialArraySize() { return gStore.arraySize; }
int gModSetMaterialArraySize(int32_t) { return 0; }

// The type is not checked here, but gModReadMaterials refuses a used slot whose type is outside 0
// to kQMatMaxSurfaceTypes - 1, so callers should keep to that range.
int gModSetMaterialSurface(QMaterial* m, int32_t type) {
  if (!m) return 0;
  m->surfaceType = type;
  return 1;
}

// A known name must match in full, ignoring case, and be followed by the end or by white space:
// LAVA 2 gives 4 for lava, while waterfall does not match water. The first match wins.
int32_t gModSurfaceTypeOfName(const char* name) {
  if (!name) return -1;
  const std::vector<std::string>& names = surfaceNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (strncasecmp(name, n.c_str(), n.size()) != 0) continue;
    const char after = name[n.size()];
    if (after == '\0' || isSpace(after)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t gModGetSurfaceTypeCount() { return static_cast<int32_t>(surfaceNames().size()); }

// The pointer can go stale when gModLoadMaterialList adds names or gModFreeAllMaterials cuts the
// list.
const char* gModGetSurfaceTypeName(int32_t type) {
  const std::vector<std::string>& names = surfaceNames();
  return type >= 0 && type < static_cast<int32_t>(names.size()) ? names[type].c_str() : nullptr;
}

// Returns null in every case; the result is the names added to surfaceNames. The second element of
// the root list must itself be a list, and the strings after its first element are the names.
void* gModLoadMaterialList(const char* fileName) {
  if (!fileName) return nullptr;
  QRdrNode* root = qRdrReadFile(fileName, nullptr);
  if (!root) return nullptr;
  if (root->type == kQRdrList && qRdrListSize(root) > 1) {
    QRdrNode* list = &root->value.list[1];
    if (list->type == kQRdrList) {
      std::vector<std::string>& names = surfaceNames();
      for (int32_t i = 1; i < qRdrListSize(list); ++i) {
        const QRdrNode* item = &list->value.list[i];
        if (item->type != kQRdrString || !item->value.s) continue;
        if (static_cast<int>(names.size()) >= kQMatMaxSurfaceTypes) break;
        // Names that already resolve are skipped, so lava keeps its number; fire pit is skipped
        // too, because it resolves to fire.
        if (gModSurfaceTypeOfName(item->value.s) < 0) names.emplace_back(item->value.s);
      }
    }
  }
  qRdrFree(root);
  return nullptr;
}

// ---- cycles ------------------------------------------------------------------

int gModMakeCycledMaterial(QMaterial* m, int32_t frames) {
  if (!m) return 0;
  m->flags |= kQMatTextured | kQMatCycled;
  if (m->cycle && m->cycle->frameCount >= frames) return 0;
  if (frames < 0) frames = 0;
  auto* c = static_cast<QMaterialCycle*>(std::calloc(1, sizeof(QMaterialCycle)));
  QTextureEntry** list = frames > 0 ? static_cast<QTextureEntry**>(std::calloc(static_cast<size_t>(frames), sizeof(QTextureEntry*))) : nullptr;
  if (!c || (frames > 0 && !list)) {
    std::free(c);
    std::free(list);
    qErrReportf(kQErrLevel, kSource, __LINE__, "Cannot make a cycle of %d frames", frames);
    return 0;
  }
  // The old cycle is given up only now that both allocations stand, so a failure leaves it in
  // place.
  freeCycle(m->cycle);
  c->speed = 15.0f;
  c->frameCount = frames;
  c->frames = list;
  QTextureEntry* def = qImgGetDefaultTexture();
  for (int32_t i = 0; i < frames; ++i) list[i] = def;
  m->cycle = c;
  return 1;
}

int gModAddCycleFrame(QMaterial* m, QTextureEntry* texture) {
  if (!m || !(m->flags & kQMatCycled) || !m->cycle || !m->cycle->frames) return 0;
  QMaterialCycle* c = m->cycle;
  // framesAdded is the next frame to fill; a cycle of 3 takes three textures and refuses the
  // fourth.
  if (c->framesAdded < 0 || c->framesAdded >= c->frameCount) return 0;
  c->frames[c->framesAdded++] = texture;
  return 1;
}

int SetCycleTextureLoop(QMaterial* m, uint32_t loop) {
  if (!m) return 0;
  if (!m->cycle) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "SetCycleTextureLoop:  Texture not cycled");
    return 0;
  }
  m->cycle->loop = loop;
  return 1;
}

int SetCycleTextureSpeed(QMaterial* m, float speed) {
  if (!m) return 0;
  if (!m->cycle) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "SetCycleTextureSpeed:  Texture not cycled");
    return 0;
  }
  m->cycle->speed = speed;
  return 1;
}

void gModAdvanceCycle(QMaterial* m) {
  if (!m) return;
  QMaterialCycle* c = m->cycle;
  if (!c) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Material Cycle Pointer is NULL: flag is (%s)",
                (m->flags & kQMatCycled) ? "TRUE" : "FALSE");
    return;
  }
  const uint32_t frame = static_cast<uint32_t>(qVidFrameCount);
  // Polygons may share a material, so the stamp lets it advance once per video frame. The current
  // frame is shown before the position moves on, which makes a new cycle begin with frame 0.
  if (c->stamp == frame) return;
  if (c->frameCount > 0) {
    showFrame(m, frameOf(c->position, c->frameCount));
    c->position += qUtlFrameDelta() * c->speed;
    // With 4 frames, a position that reaches 4.5 goes back to 3, the last frame. A looping cycle
    // runs on and frameOf takes the remainder.
    if (!c->loop && c->position >= static_cast<float>(c->frameCount)) c->position = static_cast<float>(c->frameCount - 1);
    // Backward play: at speed -15 with 4 frames, -0.25 gains 15 * 4 and becomes 59.75, which
    // frameOf turns into frame 3.
    if (c->position < 0) c->position += std::trunc(std::fabs(c->speed)) * static_cast<float>(c->frameCount);
  }
  c->stamp = frame;
}

// ---- sweeps and life cycle ---------------------------------------------------------

int32_t gModMarkUsedMaterials() {
  gStore.sweepCursor = -1;
  forEachModelMaterial(0, gModGetModelCount(), [](QMaterial* m) {
    m->flags = static_cast<uint16_t>((m->flags | kQMatMarkUsed) & ~kQMatMarkKeep);
  });
  int32_t freed = 0;
  for (int32_t i = 0; i < gStore.arraySize; ++i) {
    QMaterial* m = at(i);
    // Free slots must be spared too, or freeAt would count them down a second time. Both marks are
    // cleared here, so kQMatMarkKeep spares a material for one sweep only.
    if (m->flags & (kQMatKept | kQMatFree | kQMatMarkUsed | kQMatMarkKeep)) {
      m->flags &= static_cast<uint16_t>(~(kQMatMarkUsed | kQMatMarkKeep));
    } else {
      freeAt(m, i);
      ++freed;
    }
  }
  return freed;
}

// Spreads a sweep over several calls: each visits up to the given number of models, and the call
// that reaches the end frees what was not referenced. With 100 models and a budget of 30, three
// calls return 0 and the fourth frees.
int32_t gModFreeMarkedMaterials(int32_t models) {
  const int32_t capacity = gModGetModelCount();
  if (gStore.sweepCursor < 0) {
    for (int32_t i = 0; i < gStore.arraySize; ++i) at(i)->flags &= static_cast<uint16_t>(~kQMatReferenced);
    gStore.sweepCursor = 0;
  }
  if (gStore.sweepCursor >= capacity) {
    gStore.sweepCursor = -1;
    return 0;
  }
  int32_t budget = models;
  while (budget > 0 && gStore.sweepCursor < capacity) {
    forEachModelMaterial(gStore.sweepCursor, gStore.sweepCursor + 1, [](QMaterial* m) { m->flags |= kQMatReferenced; });
    ++gStore.sweepCursor;
    --budget;
  }
  if (gStore.sweepCursor < capacity) return 0;
  int32_t freed = 0;
  for (int32_t i = 0; i < gStore.arraySize; ++i) {
    QMaterial* m = at(i);
    // The referenced bit comes from the model walk or from lookups such as gModInternMaterial made
    // meanwhile, so a material given to a model the cursor has passed is kept.
    if (m->flags & (kQMatKept | kQMatReferenced | kQMatFree)) {
      m->flags &= static_cast<uint16_t>(~kQMatReferenced);
    } else {
      freeAt(m, i);
      ++freed;
    }
  }
  // The survivors' bits were just cleared, so the next pass starts at 0 without clearing; doing it
  // again would wipe references made between the calls.
  gStore.sweepCursor = 0;
  return freed;
}

int gModNoOp() { return 0; }

int32_t gModCompact(int prepare, int sweep) {
  if (prepare) gModNoOp();
  return sweep ? gModMarkUsedMaterials() : 0;
}

void gModReleaseMaterialTextures() {
  for (int32_t i = gStore.usedHead; i >= 0; i = at(i)->next) {
    QMaterial* m = at(i);
    if ((m->flags & kQMatTextured) && !(m->flags & kQMatWritable) && m->texture && m->texture->image &&
        qVidHookTable.releaseImageSurface) {
      qVidHookTable.releaseImageSurface(m->texture->image);
    }
  }
}

namespace {
void releaseStore() {
  for (QMaterial* block : gStore.blocks) {
    for (int32_t i = 0; i < kQMatBlockSize; ++i) freeCycle(block[i].cycle);
    std::free(block);
  }
  gStore = MaterialStore{};
}
}  // namespace

void gModResetMaterials() {
  // A store left over from materials made before the first start is freed
  // rather than forgotten.
  releaseStore();
}

void gModFreeAllMaterials() {
  releaseStore();
  surfaceNames().resize(kBuiltinSurfaceCount);
}

// Frees the materials from base upward that no model uses, even those flagged as kept, and drops
// the tail blocks if nothing remains in them. A base returned by gModReadMaterials is a block
// boundary, because the store grows by whole blocks.
void gModTruncateMaterials(int32_t base) {
  if (base < 0 || base >= gStore.arraySize) return;
  std::vector<bool> referenced(static_cast<size_t>(gStore.arraySize), false);
  forEachModelMaterial(0, gModGetModelCount(), [&](QMaterial* m) {
    const int32_t i = indexOf(m);
    if (i >= 0) referenced[static_cast<size_t>(i)] = true;
  });
  bool allFree = true;
  for (int32_t i = base; i < gStore.arraySize; ++i) {
    QMaterial* m = at(i);
    if (m->flags & kQMatFree) continue;
    if (referenced[static_cast<size_t>(i)]) {
      allFree = false;
      continue;
    }
    freeAt(m, i);
  }
  // Whole blocks go when nothing in them is left; the free list keeps its
  // order without their slots.
  if (!allFree || base % kQMatBlockSize != 0) return;
  // Rebuilds the free list in place without the slots from base on: with base B, the order B+5, 3,
  // B+1, 7 becomes 3, 7. Otherwise links would lead into released blocks. The used list needs no
  // change, as no slot from base on is still in use.
  int32_t last = -1;
  for (int32_t i = gStore.freeHead; i >= 0;) {
    QMaterial* m = at(i);
    const int32_t next = m->next;
    if (i < base) {
      m->prev = static_cast<int16_t>(last);
      if (last >= 0)
        at(last)->next = static_cast<int16_t>(i);
      else
        gStore.freeHead = i;
      last = i;
    }
    i = next;
  }
  if (last >= 0)
    at(last)->next = -1;
  else
    gStore.freeHead = -1;
  while (gStore.arraySize > base) {
    std::free(gStore.blocks.back());
    gStore.blocks.pop_back();
    gStore.arraySize -= kQMatBlockSize;
  }
}

// ---- the archive section ----------------------------------------------------------

namespace {

// Flags and packed colour 4, colour 12, texture index 4, parameter word 4, parameters 8, surface
// type 4, spare word 4 and links 4 bytes make 44.
constexpr int32_t kStoredMaterialSize = 44;
constexpr int32_t kStoredCycleSize = 28;

// The writer and the reader must both decide by this, since the cycle records carry no slot
// number.
bool hasCycleData(const QMaterial* m) { return !(m->flags & kQMatFree) && (m->flags & kQMatCycled); }

// A block of slots read from the file before it joins the store.
struct ReadSlots {
  // Owned here until the vector is cleared, so an early return of the reader releases the blocks
  // together with their cycles.
  std::vector<QMaterial*> blocks;
  std::vector<int32_t> textureIndex;
  ~ReadSlots() {
    for (QMaterial* b : blocks) {
      if (!b) continue;
      for (int32_t i = 0; i < kQMatBlockSize; ++i) freeCycle(b[i].cycle);
      std::free(b);
    }
  }
  QMaterial* slot(int32_t i) { return blocks[i / kQMatBlockSize] + i % kQMatBlockSize; }
};

// Every slot on exactly one of the two lists of the file, each list walked
// with consistent back links, the used list as long as the in-use count.
bool listsSound(ReadSlots& s, int32_t n, int32_t inUse, int32_t freeHead, int32_t usedHead) {
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  auto walk = [&](int32_t head, bool wantFree, int32_t* count) {
    int32_t prev = -1;
    *count = 0;
    for (int32_t i = head; i != -1;) {
      // The seen check stops a list that loops and refuses a slot that is on both lists.
      if (i < 0 || i >= n || seen[i]) return false;
      seen[i] = 1;
      QMaterial* m = s.slot(i);
      if (((m->flags & kQMatFree) != 0) != wantFree || m->prev != prev) return false;
      ++*count;
      prev = i;
      i = m->next;
    }
    return true;
  };
  int32_t used = 0, freeCount = 0;
  if (!walk(usedHead, false, &used) || !walk(freeHead, true, &freeCount)) return false;
  return used == inUse && used + freeCount == n;
}

}  // namespace

// Writes the counts and heads, then every slot, free ones included so that indices and links hold,
// then the cycles in slot order. Returns the block size on success and 0 on failure.
int32_t gModWriteMaterials(FILE* file) {
  QModWriter w(file);
  w.i32(gStore.arraySize);
  w.i32(gStore.inUse);
  w.i32(gStore.freeHead);
  w.i32(gStore.usedHead);
  for (int32_t i = 0; i < gStore.arraySize; ++i) {
    const QMaterial* m = at(i);
    w.u16(m->flags);
    w.u16(m->packedColor);
    for (float c : m->color) w.f32(c);
    w.i32((m->flags & kQMatTextured) ? qImgTextureToIndex(m->texture) : -1);
    w.u32(m->paramWord);
    w.f32(m->params[0]);
    w.f32(m->params[1]);
    w.i32(m->surfaceType);
    w.u32(0);
    w.i16(m->prev);
    w.i16(m->next);
  }
  for (int32_t i = 0; i < gStore.arraySize; ++i) {
    const QMaterial* m = at(i);
    if (!hasCycleData(m)) continue;
    // A cycled flag without a cycle record is written as an empty cycle so
    // the reader stays in step.
    QMaterialCycle empty{};
    const QMaterialCycle* c = m->cycle ? m->cycle : &empty;
    w.u32(c->loop);
    w.u32(c->stamp);
    w.f32(c->position);
    w.f32(c->speed);
    w.i32(c->frameCount);
    w.i32(c->framesAdded);
    w.u32(0);
    for (int32_t k = 0; k < c->frameCount; ++k) w.i32(qImgTextureToIndex(c->frames ? c->frames[k] : nullptr));
  }
  if (!w.ok()) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error writing material buffer.");
    return 0;
  }
  return kQMatBlockSize;
}

// Slot i of the file becomes base + i, and base is the return value; -1 means failure. The store
// is not changed until all records have been read and checked, so a bad file leaves it as it was.
int32_t gModReadMaterials(FILE* file) {
  const int32_t base = gStore.arraySize;
  QModReader r(file);
  const int32_t n = r.i32();
  const int32_t inUse = r.i32();
  const int32_t freeHead = r.i32();
  const int32_t usedHead = r.i32();
  if (!r.ok()) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error reading GameQ Material buffer data.");
    return -1;
  }
  if (n == 0) return base;
  auto bad = [](const char* what) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "Error reading GameQ Material buffer data: %s.", what);
    return -1;
  };
  // The count comes from the file: bounded before it is rounded up to blocks.
  if (n < 0 || n > kQMatMaxBlocks * kQMatBlockSize) return bad("material count");
  const int32_t newBlocks = (n + kQMatBlockSize - 1) / kQMatBlockSize;
  if (static_cast<int>(gStore.blocks.size()) + newBlocks > kQMatMaxBlocks) return bad("material count");
  if (!r.fits(n, kStoredMaterialSize)) return bad("short section");

  ReadSlots s;
  for (int32_t b = 0; b < newBlocks; ++b) {
    auto* block = static_cast<QMaterial*>(std::calloc(kQMatBlockSize, sizeof(QMaterial)));
    if (!block) return bad("out of memory");
    s.blocks.push_back(block);
  }
  s.textureIndex.assign(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i) {
    QMaterial* m = s.slot(i);
    m->flags = r.u16();
    m->packedColor = r.u16();
    for (float& c : m->color) c = r.f32();
    s.textureIndex[i] = r.i32();
    m->paramWord = r.u32();
    m->params[0] = r.f32();
    m->params[1] = r.f32();
    m->surfaceType = r.i32();
    r.u32();
    m->prev = r.i16();
    m->next = r.i16();
    if (!(m->flags & kQMatFree) && (m->surfaceType < 0 || m->surfaceType >= kQMatMaxSurfaceTypes)) {
      return bad("surface type");
    }
    if (!(m->flags & kQMatFree) && !(std::isfinite(m->color[0]) && std::isfinite(m->color[1]) && std::isfinite(m->color[2])))
      return bad("colour");
  }
  if (!r.ok()) return bad("short section");

  // The file's own links are taken over only when the store is empty, so only then are they
  // checked; otherwise the slots are linked anew below.
  const bool wasEmpty = gStore.arraySize == 0;
  if (wasEmpty && !listsSound(s, n, inUse, freeHead, usedHead)) return bad("material lists");

  // Textures, colours and cycles of the slots in use.
  for (int32_t i = 0; i < n; ++i) {
    QMaterial* m = s.slot(i);
    m->texture = nullptr;
    m->cycle = nullptr;
    if (m->flags & kQMatFree) {
      std::memset(m, 0, offsetof(QMaterial, prev));
      m->flags = kQMatFree;
      continue;
    }
    if (m->flags & kQMatTextured) m->texture = gClsArchiveResolveTexture(s.textureIndex[i]);
    else {
      float colour[3];  // packed from 0..255; the stored colour stays as read
      for (int k = 0; k < 3; ++k) colour[k] = std::clamp(m->color[k], 0.0f, 255.0f);
      m->packedColor = qVidPackColorVec(colour);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    QMaterial* m = s.slot(i);
    if (!hasCycleData(m)) continue;
    if (!r.fits(1, kStoredCycleSize)) return bad("short section");
    QMaterialCycle c{};
    c.loop = r.u32();
    c.stamp = r.u32();
    c.position = r.f32();
    c.speed = r.f32();
    c.frameCount = r.i32();
    c.framesAdded = r.i32();
    r.u32();
    if (!r.ok()) return bad("short section");
    if (c.frameCount < 0 || c.framesAdded < 0 || c.framesAdded > c.frameCount) return bad("cycle frame count");
    if (!std::isfinite(c.position) || !std::isfinite(c.speed)) return bad("cycle position");
    if (!r.fits(c.frameCount, 4)) return bad("short section");
    if (c.frameCount == 0) continue;
    auto* cycle = static_cast<QMaterialCycle*>(std::calloc(1, sizeof(QMaterialCycle)));
    if (!cycle) return bad("out of memory");
    *cycle = c;
    cycle->frames = static_cast<QTextureEntry**>(std::calloc(static_cast<size_t>(c.frameCount), sizeof(QTextureEntry*)));
    // Attached before the frames are checked, so that ReadSlots frees it on a failure below.
    m->cycle = cycle;
    if (!cycle->frames) return bad("out of memory");
    for (int32_t k = 0; k < c.frameCount; ++k) cycle->frames[k] = gClsArchiveResolveTexture(r.i32());
    if (!r.ok()) return bad("short section");
  }

  // The slots join the store.
  for (QMaterial* b : s.blocks) gStore.blocks.push_back(b);
  // The store owns the blocks now; without this the destructor would free them.
  s.blocks.clear();
  gStore.arraySize += newBlocks * kQMatBlockSize;
  if (wasEmpty) {
    gStore.inUse = inUse;
    gStore.freeHead = freeHead;
    gStore.usedHead = usedHead;
    for (int32_t i = n; i < gStore.arraySize; ++i) pushFree(at(i), i);
  } else {
    // Pushing each slot overwrites the file's links, which counted from 0 and not from base.
    for (int32_t i = base; i < gStore.arraySize; ++i) {
      QMaterial* m = at(i);
      if (i >= base + n || (m->flags & kQMatFree)) {
        pushFree(m, i);
      } else {
        pushUsed(m, i);
        ++gStore.inUse;
      }
    }
  }
  return base;
}
