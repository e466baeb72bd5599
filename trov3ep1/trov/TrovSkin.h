// Skins as a chassis definition file lists them: texture references (a name
// and a second name), skins of references, and the chassis's set of skins;
// private texture copies and the hole decals weapon hits punch into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct gwNode;
struct gwDIHit;
struct QImage;
class CQTrov;

// A reference-counted texture reference; every live one is also on one list.
class CQTrovSkinTexture {
 public:
  CQTrovSkinTexture(const char* name, const char* second);
  // A copy: the names and the damage link, no handle yet; it owns what it loads.
  explicit CQTrovSkinTexture(const CQTrovSkinTexture& source);
  CQTrovSkinTexture& operator=(const CQTrovSkinTexture&) = delete;
  // Drops one reference; unloads and deletes the object at 0 and answers true then.
  bool Release();
  void AddRef() { ++refs; }
  bool Empty() const { return name.empty(); }
  bool HasSecondName() const { return second != name; }

  // As a library image or a texture entry (group 3); with useSecond the
  // second name is used and an existing texture entry of that name is taken.
  // True when a handle results; nothing to do when one is loaded.
  bool Load(bool asTexture, bool useSecond);
  // Frees an owned handle; the handle becomes null either way.
  void Unload();
  // Links the damage skin's reference of the same position; mismatches are
  // reported and leave no link.
  void LinkDamage(CQTrovSkinTexture* damageRef);
  QImage* Image() const { return image ? static_cast<QImage*>(handle) : nullptr; }

  void* handle = nullptr;
  uint8_t image = 0;
  std::string name;
  std::string second;  // the name again when none was given
  CQTrovSkinTexture* damage = nullptr;
  uint8_t ownsHandle = 0;
  int refs = 1;

 private:
  ~CQTrovSkinTexture();
};

class CQTrovSkin {
 public:
  CQTrovSkin(const char* name, int capacity);
  // Unloads and releases every reference.
  ~CQTrovSkin();
  CQTrovSkin(const CQTrovSkin&) = delete;
  CQTrovSkin& operator=(const CQTrovSkin&) = delete;

  // Appends a new reference; a null name makes an empty entry.
  CQTrovSkinTexture* AddTexture(const char* name, const char* second);
  // Appends a private copy of the reference, or the reference itself with one more count.
  CQTrovSkinTexture* AddTextureRef(CQTrovSkinTexture* ref, bool copy);
  int Count() const { return static_cast<int>(textures.size()); }

  // Loads every reference; false for an empty skin.
  bool Load(bool asTexture, bool useSecond);
  void Unload();
  int IndexOf(const CQTrovSkinTexture* ref) const;
  CQTrovSkinTexture* FindTexture(const char* name, bool useSecond) const;
  CQTrovSkinTexture* FindByHandle(const void* handle) const;
  // A new skin of this name: a private copy of reference i where damage
  // textures are on and the damage skin names a reference i, shared otherwise.
  // Null for an empty skin.
  CQTrovSkin* Copy(const CQTrovSkin* damageSkin) const;

  // Binds the model tree's textures to this skin (the chassis's base skin).
  void PrepareModel(gwNode* tree);
  // Called on the skin that is on the tree: its textures are replaced by the
  // new skin's references of the same positions.
  void ApplyToModel(gwNode* tree, CQTrovSkin* next);

  std::string name;
  std::vector<CQTrovSkinTexture*> textures;
  uint8_t loaded = 0;
  int capacity = 0;
};

class CQTrovSkinSet {
 public:
  CQTrovSkinSet();
  ~CQTrovSkinSet();
  CQTrovSkinSet(const CQTrovSkinSet&) = delete;
  CQTrovSkinSet& operator=(const CQTrovSkinSet&) = delete;

  // A skin named exactly "damage" becomes the damage skin; others are appended.
  void Add(CQTrovSkin* skin);
  // A skin built from skin 0 with the suffix on every texture name; null
  // without a skin 0.
  CQTrovSkin* DeriveSkin(const char* name, const char* suffix) const;
  CQTrovSkin* FindByName(const char* name) const;

  // The damage skin, loaded and linked on first use; null while damage
  // textures are off.
  CQTrovSkin* BuildDamageSkin();
  void ApplyDefault(gwNode* model);
  // A copy of skin index put on the model in place of that skin; the caller
  // keeps it as the vehicle's skin. Null for an index out of range.
  CQTrovSkin* ApplyByIndex(int index, gwNode* model);
  // A copy of skin replaces current on both trees (either may be null); the
  // old skin is deleted. Null without a current skin or a skin.
  CQTrovSkin* ReplaceSkin(CQTrovSkin* current, const CQTrovSkin* skin, gwNode* treeA, gwNode* treeB);
  // The Trov's skin replaced through ReplaceSkin; false without a current skin or a skin.
  bool SetVehicleSkin(CQTrov* trov, const CQTrovSkin* skin);
  // Punches a hole at the hit into the vehicle skin's copy of the hit
  // texture. Always false (the hit goes on to other handlers).
  bool ApplyHitDamage(CQTrovSkin* vehicleSkin, const gwDIHit* hit);

  std::vector<CQTrovSkin*> skins;
  CQTrovSkin* damage = nullptr;
};

// The damage-texture switch (set when the mission database loads).
void TrovSkinSetDamageTextures(bool on);
bool TrovSkinDamageTextures();
// The hole images loaded (up to eight), and one of them.
int TrovSkinHoleCount();
QImage* TrovSkinHole(int index);
// The hole for a random number 0..32767 among count holes; every hole
// covers an equal share of the range.
int TrovSkinHoleIndex(int32_t random, int count);
// Texture references alive, skin sets alive.
int TrovSkinLiveReferences();
int TrovSkinLiveSets();
