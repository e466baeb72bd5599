// The image module's start and stop, its search path, and the library that
// shares named images among their users by use count.
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

#include "qerr.h"
#include "qimg.h"
#include "qimg_internal.h"
#include "qutl_path.h"
#include "qutl_sys.h"
#include "qvid.h"

namespace {

// The entry owns its copy of the name and one image, and useCount is the number of acquires not
// yet released. Entries move when the vector grows or shrinks, so a LibEntry pointer must not be
// kept across either.
struct LibEntry {
  char* name;
  QImage* image;
  int32_t useCount;
};

std::vector<LibEntry>* gLibrary = nullptr;
QList* gSearchPath = nullptr;
int32_t gOwnTextureMemory = 0;
// Points at the live setting or at the zero above, so it can be read without a null test and
// follows later changes of the setting.
int32_t* gTextureMemory = &gOwnTextureMemory;

LibEntry* findByImage(const QImage* image) {
  if (!gLibrary || !image) return nullptr;
  for (LibEntry& e : *gLibrary)
    if (e.image == image) return &e;
  return nullptr;
}

}  // namespace

std::recursive_mutex& qimg::sharedLock() {
  // Recursive because its holders call one another: qImgAcquire keeps it while qImgLoad takes it
  // again.
  static std::recursive_mutex lock;
  return lock;
}

void qimg::repointLibraryPalettes(const uint16_t* from, uint16_t* to, int32_t entries) {
  if (!gLibrary) return;
  for (LibEntry& e : *gLibrary)
    if (e.image && e.image->palette == from) {
      e.image->palette = to;
      e.image->paletteEntries = entries;
    }
}

int qImgInit(const char* fontFile, int textureMemory) {
  qimg::resetTextureState();
  const char* name = qVidRenderMode == 1 ? "TextureMemory_HW" : "TextureMemory_SW";
  QSetting* setting = qSysFindSetting(name);
  gOwnTextureMemory = 0;
  gTextureMemory = setting ? &setting->value.i32 : &gOwnTextureMemory;
  // The image archives must be listed before the fonts load, because the font strips are looked up
  // in them.
  qImgOpenImagePool(textureMemory);
  if (fontFile) qImgLoadFonts(fontFile);
  return 0;
}

int qImgShutdown() {
  // The image pools close last, since library images and font strips may borrow palettes from
  // them.
  qImgFreeTextures();
  qImgFreeFonts();
  qImgLibraryFree();
  qImgClosePools();
  return 0;
}

int32_t qImgGetTextureMemorySetting() { return *gTextureMemory; }

int qImgStartTextures(int flag) {
  qImgOpenTexturePool(flag);
  return 1;
}

int qImgFreeTextures() {
  qImgSetSoilTexture(nullptr);
  qImgFreeTextureDirectory();
  if (gSearchPath) gSearchPath = qUtlPathListFree(gSearchPath);
  return 1;
}

int qImgAddSearchPath(const char* folders) {
  if (!folders) return 0;
  if (!gSearchPath)
    gSearchPath = qUtlPathListNew(folders);
  else
    qUtlPathListAdd(gSearchPath, folders);
  return 0;
}

QList* qImgGetSearchPath() { return gSearchPath; }

// ---- the library ----------------------------------------------------------------------

QImage* qImgAcquire(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (!name) return nullptr;
  if (!gLibrary) gLibrary = new std::vector<LibEntry>;
  // Names match exactly, case included. A failed load adds no entry, so the next request for that
  // name tries again.
  for (LibEntry& e : *gLibrary)
    if (std::strcmp(e.name, name) == 0) {
      ++e.useCount;
      return e.image;
    }
  QImage* image = qImgLoad(name, 0);
  if (!image) return nullptr;
  char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
  if (!copy) {
    qImgFreeUnlessDefault(image);
    return nullptr;
  }
  std::strcpy(copy, name);
  gLibrary->push_back(LibEntry{copy, image, 1});
  return image;
}

QImage* qImgRelease(QImage* image) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (!gLibrary) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "qImgRelease: no image library");
    return nullptr;
  }
  LibEntry* e = findByImage(image);
  // An image the library does not know is taken as the caller's own and freed outright.
  if (!e) {
    qImgFreeUnlessDefault(image);
    return nullptr;
  }
  // The result is null on each path, so a caller can clear its pointer with the same statement.
  if (--e->useCount > 0) return nullptr;
  std::free(e->name);
  qImgFreeUnlessDefault(e->image);
  // Erasing comes after both frees, because it shifts later entries over the one e points at.
  gLibrary->erase(gLibrary->begin() + (e - gLibrary->data()));
  return nullptr;
}

void qImgLibraryFree() {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (!gLibrary) return;
  // Images go whatever their use count, so no user may still hold one.
  for (LibEntry& e : *gLibrary) {
    std::free(e.name);
    qImgFreeUnlessDefault(e.image);
  }
  delete gLibrary;
  gLibrary = nullptr;
}

int32_t qImgLibraryUseCount(const QImage* image) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  const LibEntry* e = findByImage(image);
  return e ? e->useCount : 0;
}
