// Skins and damage textures.
#include "TrovSkin.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "Trov.h"
#include "gcls.h"
#include "gmod.h"
#include "qerr.h"
#include "qimg.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "trov3ep1\\trov\\TrovSkin";
constexpr int kReportLevel = 0x200;
constexpr int32_t kSkinTextureGroup = 3;
constexpr int kHoleSlots = 8;
const char* const kHoleNames[kHoleSlots] = {"hole_8x8",   "hole_8x8a",   "hole_8x8b",   "hole_8x8c",
                                            "hole_16x16", "hole_16x16a", "hole_16x16b", "hole_16x16c"};

struct SkinGlobals {
  bool damageTextures = false;
  // Loaded by the first skin set made while damage textures are on, and released with the last
  // set.
  std::vector<QImage*> holes;
  int liveSets = 0;
  // Every live reference, entered by both constructors and removed by the destructor; it serves
  // the live count and owns nothing.
  std::vector<CQTrovSkinTexture*> references;
};
SkinGlobals gSkin;

void loadHoles() {
  // Images that can't be acquired are skipped, so the list may be shorter than kHoleSlots; picks
  // must use its size.
  for (const char* n : kHoleNames)
    if (QImage* image = qImgAcquire(n)) gSkin.holes.push_back(image);
}

void releaseHoles() {
  for (QImage* image : gSkin.holes) qImgRelease(image);
  gSkin.holes.clear();
}

// Texture entries carry base names; references may carry folders and extensions.
bool sameTextureName(const QTextureEntry* entry, const std::string& name) {
  // An empty name matches nothing, which keeps empty skin entries from claiming polygons. The
  // comparison ignores case and stops at the length an entry can hold.
  if (!entry || name.empty()) return false;
  char base[kQImgTextureNameBytes * 4];
  qImgSetBaseName(name.c_str(), base, sizeof base);
  return strncasecmp(entry->name, base, kQImgTextureNameBytes - 1) == 0;
}

// Puts a material with these changes in the polygon's first layer. Materials
// are shared between models, so a change is a new (interned) material, never
// an edit of the one other models draw with.
void setPolygonMaterial(QPolygon* p, QTextureEntry* texture, int32_t surfaceType, bool decals) {
  QMaterial* old = gModPolyMaterial(p);
  // A cycled material's frames are not one texture to swap.
  if (!old || (old->flags & kQMatCycled)) return;
  QMaterial t = *old;
  // Keeps the low twelve flag bits, so 0xF123 becomes 0x0123. The comparison below masks the old
  // flags the same way, or equal materials would look changed.
  t.flags = static_cast<uint16_t>(t.flags & 0x0FFF);
  t.texture = texture;
  t.surfaceType = surfaceType;
  if (decals) t.flags |= kQMatWritable;
  // The copy must not carry the old material's cycle or list links into the new one.
  t.cycle = nullptr;
  t.prev = t.next = -1;
  // Nothing changed, so no new material is interned. Without decals the writable flag isn't taken
  // away, only left as it was.
  if (t.texture == old->texture && t.surfaceType == old->surfaceType && (t.flags == (old->flags & 0x0FFF))) return;
  // If interning yields null the polygon simply keeps its old material.
  if (QMaterial* m = gModInternMaterial(&t)) p->layerMaterials[0] = m;
}

// Visits a node's model before those of its children, depth first. A null tree is accepted, so
// callers may pass a model tree that doesn't exist.
template <typename Fn>
void forEachModel(gwNode* node, Fn&& fn) {
  if (!node) return;
  if (node->model) fn(node->model);
  for (int i = 0; i < node->childCount; ++i) forEachModel(node->children[i], fn);
}

}  // namespace

// ---- texture references ------------------------------------------------------------------------

CQTrovSkinTexture::CQTrovSkinTexture(const char* n, const char* s)
    : name(n ? n : ""), second(s ? s : (n ? n : "")) {
  gSkin.references.push_back(this);
}

// The handle is not copied: the new reference starts unloaded with a count of 1 and owns what it
// loads later. That gives a vehicle a texture of its own to draw holes on. The damage link is
// shared with the source and not owned.
CQTrovSkinTexture::CQTrovSkinTexture(const CQTrovSkinTexture& src)
    : name(src.name), second(src.second), damage(src.damage), ownsHandle(1) {
  gSkin.references.push_back(this);
}

CQTrovSkinTexture::~CQTrovSkinTexture() {
  Unload();
  std::erase(gSkin.references, this);
}

// After a true answer the object is gone and must not be touched.
bool CQTrovSkinTexture::Release() {
  if (--refs > 0) return false;
  delete this;
  return true;
}

bool CQTrovSkinTexture::Load(bool asTexture, bool useSecond) {
  // A handle already present is kept whatever kind was asked for; to change between image and
  // texture, call Unload first.
  if (handle) return true;
  if (name.empty()) return false;
  const std::string& n = useSecond ? second : name;
  if (!asTexture) {
    handle = qImgAcquire(n.c_str());
    image = 1;
  } else {
    // For the second name a texture already in memory is preferred, and only without one is it
    // loaded.
    QTextureEntry* e = useSecond ? qImgFindTexture(n.c_str()) : nullptr;
    if (!e) e = qImgLoadTexture(n.c_str(), kSkinTextureGroup, 0);
    // The default entry stands for every missing texture and is nobody's to free.
    if (e == qImgGetDefaultTexture() && ownsHandle) e = nullptr;
    handle = e;
    image = 0;
  }
  return handle != nullptr;
}

// Frees by the kind recorded in image, and only when the handle is owned; a handle borrowed from a
// model is just forgotten.
void CQTrovSkinTexture::Unload() {
  if (handle && ownsHandle) {
    if (image)
      qImgRelease(static_cast<QImage*>(handle));
    else
      qImgFreeTextureEntry(static_cast<QTextureEntry*>(handle));
  }
  handle = nullptr;
}

// The underskin has to be loaded as an image beforehand. Holes are copied from it into the skin at
// matching places, so the two sizes must agree: a 256 x 256 skin refuses a 128 x 128 underskin. A
// null or empty d leaves the present link alone.
void CQTrovSkinTexture::LinkDamage(CQTrovSkinTexture* d) {
  if (!d || d->name.empty()) return;
  QImage* under = d->Image();
  if (!under) {
    qErrReportf(kReportLevel, kSource, __LINE__, "Failed to link_damage to texture=%s: damage_underskin=%s (%s)",
                name.c_str(), d->name.c_str(), "not-loaded");
    damage = nullptr;
    return;
  }
  const QImage* own = Image();
  // Without an image of its own the reference has no size to compare, and the link is made
  // unchecked.
  if (!own || (own->width == under->width && own->height == under->height)) {
    damage = d;
    return;
  }
  qErrReportf(kReportLevel, kSource, __LINE__, "Damage/Skin size error: skin(%d x %d), damage(%d x %d)", own->width,
              own->height, under->width, under->height);
  damage = nullptr;
}

// ---- skins -------------------------------------------------------------------------------------

CQTrovSkin::CQTrovSkin(const char* n, int cap) : name(n ? n : ""), capacity(cap) {
  // Capacity is only a hint for the reservation; an odd value is ignored and the list still grows
  // as needed.
  if (capacity > 0 && capacity < 4096) textures.reserve(static_cast<size_t>(capacity));
}

CQTrovSkin::~CQTrovSkin() {
  Unload();
  // Drops this skin's one count on each entry; references shared with another skin live on.
  for (CQTrovSkinTexture* t : textures) t->Release();
}

CQTrovSkinTexture* CQTrovSkin::AddTexture(const char* n, const char* second) {
  CQTrovSkinTexture* t = new CQTrovSkinTexture(n, second);
  textures.push_back(t);
  return t;
}

// Either way the skin ends up holding exactly one count, which its destructor gives back: a copy
// is born with 1, a shared reference gets one more.
CQTrovSkinTexture* CQTrovSkin::AddTextureRef(CQTrovSkinTexture* ref, bool copy) {
  if (!ref) return nullptr;
  CQTrovSkinTexture* t = ref;
  if (copy)
    t = new CQTrovSkinTexture(*ref);
  else
    ref->AddRef();
  textures.push_back(t);
  return t;
}

bool CQTrovSkin::Load(bool asTexture, bool useSecond) {
  // A texture that fails to load doesn't stop the others and isn't reported; the answer only says
  // whether the skin has entries.
  for (CQTrovSkinTexture* t : textures) t->Load(asTexture, useSecond);
  loaded = 1;
  return !textures.empty();
}

void CQTrovSkin::Unload() {
  // A skin made by Copy was not loaded as a whole, so this leaves the handles it shares with its
  // source untouched.
  if (!loaded) return;
  for (CQTrovSkinTexture* t : textures) t->Unload();
  loaded = 0;
}

int CQTrovSkin::IndexOf(const CQTrovSkinTexture* ref) const {
  for (size_t i = 0; i < textures.size(); ++i)
    if (textures[i] == ref) return static_cast<int>(i);
  return -1;
}

// Here the names must match exactly, letter case included, unlike the matching against model
// textures.
CQTrovSkinTexture* CQTrovSkin::FindTexture(const char* n, bool useSecond) const {
  if (!n) return nullptr;
  for (CQTrovSkinTexture* t : textures)
    if ((useSecond ? t->second : t->name) == n) return t;
  return nullptr;
}

// Image handles are passed over, because a hit on a model supplies a texture entry and the untyped
// pointer alone can't tell the two apart.
CQTrovSkinTexture* CQTrovSkin::FindByHandle(const void* h) const {
  if (!h) return nullptr;
  for (CQTrovSkinTexture* t : textures)
    if (!t->image && t->handle == h) return t;
  return nullptr;
}

// Entries correspond by position. With damage textures on, three textures and a damage skin naming
// only the first two, entries 0 and 1 become private copies and entry 2 stays shared. The caller
// owns the result; an empty skin gives null.
CQTrovSkin* CQTrovSkin::Copy(const CQTrovSkin* damageSkin) const {
  if (textures.empty()) return nullptr;
  CQTrovSkin* skin = new CQTrovSkin(name.c_str(), capacity);
  for (size_t i = 0; i < textures.size(); ++i) {
    const bool own = gSkin.damageTextures && damageSkin && i < damageSkin->textures.size() &&
                     !damageSkin->textures[i]->Empty();
    skin->AddTextureRef(textures[i], own);
  }
  return skin;
}

// Ties the skin to the textures the model came with. The first polygon that matches a reference
// settles its handle, either the second name's texture or the model's own, and later polygons
// reuse it. FindByHandle then recognizes those textures when the model is hit.
void CQTrovSkin::PrepareModel(gwNode* tree) {
  const int32_t trovSurface = gModSurfaceTypeOfName("trov");
  forEachModel(tree, [&](QModel3D* m) {
    for (int32_t i = 0; i < m->polygonCount; ++i) {
      QPolygon* p = &m->polygons[i];
      QMaterial* mat = gModPolyMaterial(p);
      if (!mat) continue;
      QTextureEntry* texture = mat->texture;
      bool decals = false;
      CQTrovSkinTexture* ref = nullptr;
      if (texture)
        for (CQTrovSkinTexture* t : textures)
          if (sameTextureName(texture, t->name)) {
            ref = t;
            break;
          }
      if (ref) {
        if (!ref->handle) {
          if (!gSkin.damageTextures && ref->HasSecondName() && ref->Load(true, true))
            texture = static_cast<QTextureEntry*>(ref->handle);
          else {
            ref->handle = texture;
            ref->image = 0;
          }
        } else if (!ref->image) {
          texture = static_cast<QTextureEntry*>(ref->handle);
        }
        // The writable flag is asked for only where an underskin is linked, so BuildDamageSkin has
        // to run before this.
        decals = gSkin.damageTextures && ref->damage;
      }
      // A table without a "trov" surface leaves the model's own.
      setPolygonMaterial(p, texture, trovSurface >= 0 ? trovSurface : mat->surfaceType, decals);
    }
    // Done once per model, after all its polygons have their final material.
    gModCompactMaterials(m);
  });
}

// This skin tells which texture a polygon wears, and next supplies the one at the same position: a
// match with entry 2 here takes entry 2 there. A polygon without a match, or beyond the end of
// next, keeps its material.
void CQTrovSkin::ApplyToModel(gwNode* tree, CQTrovSkin* next) {
  if (!next) return;
  forEachModel(tree, [&](QModel3D* m) {
    for (int32_t i = 0; i < m->polygonCount; ++i) {
      QPolygon* p = &m->polygons[i];
      QMaterial* mat = gModPolyMaterial(p);
      if (!mat || !mat->texture) continue;
      int pos = -1;
      // First names are tried over the whole list before any second name, so a first name wins
      // even when an earlier entry has it as its second.
      for (size_t k = 0; k < textures.size() && pos < 0; ++k)
        if (sameTextureName(mat->texture, textures[k]->name)) pos = static_cast<int>(k);
      for (size_t k = 0; k < textures.size() && pos < 0; ++k)
        if (sameTextureName(mat->texture, textures[k]->second)) pos = static_cast<int>(k);
      if (pos < 0 || pos >= next->Count()) continue;
      CQTrovSkinTexture* ref = next->textures[static_cast<size_t>(pos)];
      // Loaded on first need: the first name with damage textures on, the second with them off. If
      // that fails the polygon keeps the old texture.
      if (!ref->handle) ref->Load(true, !gSkin.damageTextures);
      if (!ref->handle || ref->image) continue;
      const bool decals = gSkin.damageTextures && ref->damage;
      setPolygonMaterial(p, static_cast<QTextureEntry*>(ref->handle), mat->surfaceType, decals);
    }
    gModCompactMaterials(m);
  });
}

// ---- skin sets ---------------------------------------------------------------------------------

CQTrovSkinSet::CQTrovSkinSet() {
  // Looks at the setting only at construction, so damage textures must be switched on before the
  // sets are made.
  if (gSkin.damageTextures && gSkin.holes.empty()) loadHoles();
  ++gSkin.liveSets;
}

CQTrovSkinSet::~CQTrovSkinSet() {
  for (CQTrovSkin* s : skins) delete s;
  delete damage;
  if (--gSkin.liveSets == 0) releaseHoles();
}

// The set takes ownership: its destructor deletes the skin, and a second "damage" skin deletes the
// one before it.
void CQTrovSkinSet::Add(CQTrovSkin* skin) {
  if (!skin) return;
  if (skin->name == "damage") {
    delete damage;
    damage = skin;
  } else {
    skins.push_back(skin);
  }
}

CQTrovSkin* CQTrovSkinSet::DeriveSkin(const char* n, const char* suffix) const {
  if (skins.empty()) return nullptr;
  const CQTrovSkin* base = skins[0];
  std::string s = suffix ? suffix : "";
  CQTrovSkin* skin = new CQTrovSkin(n, base->Count());
  for (const CQTrovSkinTexture* t : base->textures) {
    // Empty entries are carried over so positions still line up with skin 0, which Copy and
    // ApplyToModel depend on.
    if (t->Empty()) {
      skin->AddTexture(nullptr, nullptr);
      continue;
    }
    // With the suffix "_b", "hull" becomes "hull_b"; a second name gets the suffix only if the
    // entry really has one of its own. The caller owns the new skin, which is not added to the
    // set.
    std::string first = t->name + s;
    if (t->HasSecondName())
      skin->AddTexture(first.c_str(), (t->second + s).c_str());
    else
      skin->AddTexture(first.c_str(), nullptr);
  }
  return skin;
}

CQTrovSkin* CQTrovSkinSet::FindByName(const char* n) const {
  if (!n) return nullptr;
  for (CQTrovSkin* s : skins)
    if (s->name == n) return s;
  return nullptr;
}

CQTrovSkin* CQTrovSkinSet::BuildDamageSkin() {
  if (!gSkin.damageTextures) return nullptr;
  // Runs once, as loading marks the damage skin. Its entries are loaded as images and linked by
  // position, so skins have to be in the set by then to get their links.
  if (damage && !damage->loaded) {
    damage->Load(false, false);
    for (CQTrovSkin* s : skins)
      for (size_t j = 0; j < s->textures.size(); ++j)
        s->textures[j]->LinkDamage(j < damage->textures.size() ? damage->textures[j] : nullptr);
  }
  return damage;
}

void CQTrovSkinSet::ApplyDefault(gwNode* model) {
  BuildDamageSkin();
  if (!skins.empty()) skins[0]->PrepareModel(model);
}

CQTrovSkin* CQTrovSkinSet::ApplyByIndex(int index, gwNode* model) {
  if (index < 0 || index >= static_cast<int>(skins.size())) return nullptr;
  CQTrovSkin* copy = skins[static_cast<size_t>(index)]->Copy(damage);
  if (!copy) return nullptr;
  // The skin in the set still names what the model wears, so it does the matching while the copy
  // supplies the textures.
  skins[static_cast<size_t>(index)]->ApplyToModel(model, copy);
  return copy;
}

// Both trees are changed before current is deleted, since its names are needed to recognize their
// textures. On null nothing has changed and current is still alive; otherwise current is gone and
// the caller owns the copy.
CQTrovSkin* CQTrovSkinSet::ReplaceSkin(CQTrovSkin* current, const CQTrovSkin* skin, gwNode* treeA, gwNode* treeB) {
  if (!current || !skin) return nullptr;
  CQTrovSkin* copy = skin->Copy(damage);
  if (!copy) return nullptr;
  current->ApplyToModel(treeA, copy);
  current->ApplyToModel(treeB, copy);
  delete current;
  return copy;
}

bool CQTrovSkinSet::SetVehicleSkin(CQTrov* trov, const CQTrovSkin* skin) {
  CQTrovSkin* copy =
      ReplaceSkin(TrovGetSkin(trov), skin, TrovGetModelTree(trov, 0), TrovGetModelTree(trov, 1));
  // On failure the vehicle keeps its old skin, which ReplaceSkin has then not deleted.
  if (!copy) return false;
  TrovSetSkin(trov, copy);
  return true;
}

bool CQTrovSkinSet::ApplyHitDamage(CQTrovSkin* vehicleSkin, const gwDIHit* hit) {
  if (!vehicleSkin || !BuildDamageSkin() || gSkin.holes.empty() || !hit || !hit->material) return false;
  QTextureEntry* texture = hit->material->texture;
  // Only a texture the vehicle's own skin holds can be marked, and only if it has an underskin to
  // show through the hole.
  CQTrovSkinTexture* ref = vehicleSkin->FindByHandle(texture);
  QImage* under = ref && ref->damage ? ref->damage->Image() : nullptr;
  if (!under) return false;
  const int n = static_cast<int>(gSkin.holes.size());
  QImage* hole = gSkin.holes[static_cast<size_t>(TrovSkinHoleIndex(qUtlRand(), n))];
  // Only the low byte of the result counts. A texture already on the graphics hardware is reloaded
  // so the changed pixels show.
  if ((gModApplyCookie(texture, under, hole, hit) & 0xFF) && texture->hwTexture) qVidReloadTexture(texture);
  return false;
}

// ---- globals -----------------------------------------------------------------------------------

void TrovSkinSetDamageTextures(bool on) { gSkin.damageTextures = on; }
bool TrovSkinDamageTextures() { return gSkin.damageTextures; }
int TrovSkinHoleCount() { return static_cast<int>(gSkin.holes.size()); }
QImage* TrovSkinHole(int index) {
  return index >= 0 && index < TrovSkinHoleCount() ? gSkin.holes[static_cast<size_t>(index)] : nullptr;
}

int TrovSkinHoleIndex(int32_t random, int count) {
  if (count <= 0) return 0;
  // Scaling by the size of the range (not its top value) gives every hole
  // the same share, the last one included.
  const int64_t r = std::clamp<int64_t>(random, 0, kQUtlRandMax);
  // With 8 holes a random value of 0 gives 0, and the top value gives 7 because the quotient stays
  // just below 8. The product is formed in 64 bits so it can't overflow.
  return static_cast<int>(r * count / (int64_t{kQUtlRandMax} + 1));
}

int TrovSkinLiveReferences() { return static_cast<int>(gSkin.references.size()); }
int TrovSkinLiveSets() { return gSkin.liveSets; }
