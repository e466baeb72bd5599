// Skins as a chassis definition file lists them: texture references (a name
// and a second name), skins of references, and the chassis's set of skins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct gwNode;

class CQTrovSkinTexture {
 public:
  CQTrovSkinTexture(const char* name, const char* second);
  // Drops one reference; deletes the object at 0 and answers true then.
  bool Release();
  void AddRef() { ++refs; }
  bool Empty() const { return name.empty(); }

  void* handle = nullptr;
  uint8_t image = 0;
  std::string name;
  std::string second;  // the name again when none was given
  CQTrovSkinTexture* damage = nullptr;
  uint8_t ownsHandle = 0;
  int refs = 1;
};

class CQTrovSkin {
 public:
  CQTrovSkin(const char* name, int capacity);
  ~CQTrovSkin();
  CQTrovSkin(const CQTrovSkin&) = delete;
  CQTrovSkin& operator=(const CQTrovSkin&) = delete;

  // Appends a new reference; a null name makes an empty entry.
  CQTrovSkinTexture* AddTexture(const char* name, const char* second);
  int Count() const { return static_cast<int>(textures.size()); }

  std::string name;
  std::vector<CQTrovSkinTexture*> textures;
  uint8_t loaded = 0;
};

class CQTrovSkinSet {
 public:
  CQTrovSkinSet() = default;
  ~CQTrovSkinSet();
  CQTrovSkinSet(const CQTrovSkinSet&) = delete;
  CQTrovSkinSet& operator=(const CQTrovSkinSet&) = delete;

  // A skin named exactly "damage" becomes the damage skin; others are appended.
  void Add(CQTrovSkin* skin);
  // A skin built from skin 0 with the suffix on every texture name; null
  // without a skin 0.
  CQTrovSkin* DeriveSkin(const char* name, const char* suffix) const;
  CQTrovSkin* FindByName(const char* name) const;
  // Builds the damage skin, then skin 0 prepares the model.
  void ApplyDefault(gwNode* model);
  // A copy of skin index applied to the model in its place; the caller keeps
  // it as the vehicle's skin. Null for an index out of range.
  CQTrovSkin* ApplyByIndex(int index, gwNode* model);

  std::vector<CQTrovSkin*> skins;
  CQTrovSkin* damage = nullptr;
};
