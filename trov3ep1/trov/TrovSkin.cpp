#include "TrovSkin.h"

#include <cstring>

CQTrovSkinTexture::CQTrovSkinTexture(const char* n, const char* s)
    : name(n ? n : ""), second(s ? s : (n ? n : "")) {}

bool CQTrovSkinTexture::Release() {
  if (--refs > 0) return false;
  delete this;
  return true;
}

CQTrovSkin::CQTrovSkin(const char* n, int capacity) : name(n ? n : "") {
  if (capacity > 0 && capacity < 4096) textures.reserve(static_cast<size_t>(capacity));
}

CQTrovSkin::~CQTrovSkin() {
  for (CQTrovSkinTexture* t : textures) t->Release();
}

CQTrovSkinTexture* CQTrovSkin::AddTexture(const char* n, const char* second) {
  CQTrovSkinTexture* t = new CQTrovSkinTexture(n, second);
  textures.push_back(t);
  return t;
}

CQTrovSkinSet::~CQTrovSkinSet() {
  for (CQTrovSkin* s : skins) delete s;
  delete damage;
}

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
    if (t->Empty()) {
      skin->AddTexture(nullptr, nullptr);
      continue;
    }
    std::string first = t->name + s;
    if (t->second != t->name)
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
