// The texture directory (at most 4096 named entries), the texture and image
// archives it loads from, mip chains, the scene archive's texture section and
// the palette shades that extend every palette by 32 fog or light levels.
#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "gmod.h"
#include "qerr.h"
#include "qimg.h"
#include "qimg_internal.h"
#include "qrndr.h"
#include "qutl_path.h"
#include "qvid.h"

namespace {

// One directory record of an archive. The offset is counted from the start of the file; palette is
// -1 for an image with its own colours, otherwise an index into the pool's palettes.
struct ArchiveEntry {
  char name[kQImgArchiveNameBytes + 1];  // always terminated here
  int32_t offset;
  int32_t palette;
};

// An archive and how far it has been opened. It starts as a base name, gets a real path on first
// use, and reads its directory once. The file may then be closed and reopened while the directory
// and palettes stay in memory.
struct Pool {
  // Holds the base name until resolve() puts the found path in its place, and is empty if none was
  // found.
  char fileName[128];
  FILE* file = nullptr;
  uint8_t header[kQImgArchiveHeaderBytes] = {};
  std::vector<ArchiveEntry>* entries = nullptr;  // null until the directory is read
  std::vector<uint16_t*> palettes;  // shaded, in this archive's order
  std::vector<int32_t> paletteEntries;  // the entries each of them holds
  int64_t fileSize = 0;
  // The highest numbered variant to try; 0 asks for the plain name first.
  int32_t level = 0;
  int32_t rFlag = 0;
  bool unresolved = true;
  bool failed = false;
};

constexpr int kTexturePools = 0;
constexpr int kImagePools = 1;

// Entries do not move, so mip links and the soil pointer can address them directly. gCount marks
// the end of the used range, inside which freed slots may lie.
QTextureEntry gDir[kQImgMaxTextures];
int32_t gCount = 0;
int32_t gGroup = 0;
// Lives outside gDir, so it takes no slot and has no index: qImgTextureToIndex gives -1 for it.
QTextureEntry gDefault;
QTextureEntry* gSoil = nullptr;
std::vector<Pool*> gPools[2];
// Which pool list is searched first. Each thread keeps its own: the mission
// loader's texture loads and the main thread's library images must not turn
// each other's searches to the wrong list.
thread_local int gCurrentList = kTexturePools;
bool gArchivesOn = true;
// A record's position here is its shade number and fixes where its levels lie in each palette, so
// records are appended and not removed one by one.
std::vector<QImgShadeRecord> gShades;

// Copies at most size - 1 characters and terminates.
void copyName(char* out, size_t size, const char* from) {
  size_t n = from ? strnlen(from, size - 1) : 0;
  if (n) std::memcpy(out, from, n);
  out[n] = '\0';
}

QTextureEntry* defaultEntry() {
  if (gDefault.state != kQTexLoaded) {
    gDefault.image = qImgGetDefaultImage();
    copyName(gDefault.name, sizeof gDefault.name, "DEFAULT_TEXTURE");
    gDefault.state = kQTexLoaded;
  }
  return &gDefault;
}

// The directory's key of a name: its base name as stored in an entry.
void keyOf(const char* name, char key[kQImgTextureNameBytes]) {
  // Storing and searching both go through this function, so a name too long for an entry is cut
  // the same way each time and still matches.
  char base[256];
  qImgSetBaseName(name, base, sizeof base);
  copyName(key, kQImgTextureNameBytes, base);
}

void freeHardware(QTextureEntry* e) {
  // The handle is dropped even when there is no hook to free it, so the entry does not keep a
  // stale one.
  if (e->hwTexture && qVidHookTable.freeTexture) qVidHookTable.freeTexture(e->hwTexture);
  e->hwTexture = nullptr;
}

// ---- pixel format helpers ------------------------------------------------------------

struct Channel {
  uint32_t mask;
  int shift;
  float scale;  // 1 / max
};

// Splits the display's masks into shift and scale. A green mask of 0x07E0 gives shift 5 and scale
// 1/63. An empty mask gives scale 0, which avoids a division by zero.
void channels(Channel out[3]) {
  uint32_t masks[3];
  qVidGetColorMasks(&masks[0], &masks[1], &masks[2]);
  for (int i = 0; i < 3; ++i) {
    uint32_t m = masks[i];
    int shift = 0;
    while (m && !(m & 1)) {
      m >>= 1;
      ++shift;
    }
    out[i] = Channel{masks[i], shift, m ? 1.0f / static_cast<float>(m) : 0.0f};
  }
}

bool greenIs5() {
  int r = 0, g = 0, b = 0;
  qVidGetColorBits(&r, &g, &b);
  return g == 5;
}

// ---- palette shades -----------------------------------------------------------------

size_t shadedEntries(size_t records) { return 256 + kQImgShadeLevels * 256 * records; }

// Writes a record's levels at their fixed place. Level 3 of record 1 starts at entry 256 + (32 +
// 3) * 256 = 9216.
void shadeRecordInto(uint16_t* palette, int32_t count, size_t record) {
  for (int l = 0; l < kQImgShadeLevels; ++l)
    qImgShadePalette(&gShades[record], palette, count, l, palette + 256 + (kQImgShadeLevels * record + l) * 256);
}

// Grows a palette to hold every record's levels and computes those of the
// records from `first` on; null when it cannot grow (the old block stays).
uint16_t* growPalette(uint16_t* palette, int32_t count, size_t first) {
  // The size depends on gShades, so a new record must be in the list before this is called. Once
  // it succeeds the old pointer is dead, and each holder of it has to be given the new one.
  auto* grown = static_cast<uint16_t*>(std::realloc(palette, static_cast<size_t>(qimg::shadedPaletteEntries(count)) * 2));
  if (!grown) return nullptr;
  // A level is 256 entries wide; shading more colours than that would run into the next level.
  count = std::min<int32_t>(count, 256);
  for (size_t r = first; r < gShades.size(); ++r) shadeRecordInto(grown, count, r);
  return grown;
}

// Covers the three places where images borrowing an archive palette are held: the directory, the
// library and the fonts.
void repoint(const uint16_t* from, uint16_t* to, int32_t entries) {
  for (int32_t i = 0; i < gCount; ++i)
    if (gDir[i].image && gDir[i].image->palette == from) {
      gDir[i].image->palette = to;
      gDir[i].image->paletteEntries = entries;
    }
  qimg::repointLibraryPalettes(from, to, entries);
  qimg::repointFontPalettes(from, to, entries);
}

// ---- archives ---------------------------------------------------------------------

int32_t le32(const uint8_t* p) {
  // The bytes are widened to unsigned before shifting, as a high top byte would not fit a signed
  // int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void closeFile(Pool* p) {
  if (p->file) std::fclose(p->file);
  p->file = nullptr;
}

void freePool(Pool* p) {
  closeFile(p);
  delete p->entries;
  // Images that borrow these palettes must be gone, or must not use their colours again, once this
  // has run.
  for (uint16_t* pal : p->palettes) std::free(pal);
  delete p;
}

bool tryFile(Pool* p, const char* name) {
  const char* found = qUtlPathListFind(qImgGetSearchPath(), name);
  if (!found) return false;
  copyName(p->fileName, sizeof p->fileName, found);
  return true;
}

bool tryLevel(Pool* p, const char* base, int n) {
  char name[160];
  // With base "texture", n = 8 and rFlag set, this tries "rtexture8.qbd" and then "texture8.qbd".
  // For n = 0 the number is left out: "texture.qbd".
  if (n == 0)
    std::snprintf(name, sizeof name, "%s.%s", base, "qbd");
  else
    std::snprintf(name, sizeof name, "%s%d.%s", base, n, "qbd");
  if (p->rFlag) {
    char r[168];
    std::snprintf(r, sizeof r, "r%s", name);
    if (tryFile(p, r)) return true;
  }
  return tryFile(p, name);
}

void resolve(Pool* p) {
  // Cleared before the search, so the search is made once even when it finds nothing.
  p->unresolved = false;
  char base[128];
  // The base is copied because a hit overwrites fileName.
  copyName(base, sizeof base, p->fileName);
  int level = p->level;
  // Level 0 tries the plain name and then counts down from 8. Another level counts down from
  // itself, so 12 tries 12, 11 and so on to the plain name.
  if (level == 0) {
    if (tryLevel(p, base, 0)) return;
    level = 8;
  }
  for (int n = level; n >= 0; --n)
    if (tryLevel(p, base, n)) return;
  p->fileName[0] = '\0';
  p->failed = true;
}

bool readDirectory(Pool* p) {
  uint8_t* h = p->header;
  // Reads the header, then the entry records, then the palettes of 512 bytes each, in file order.
  // The pool is filled in only at the end, so a failure part-way leaves its directory null.
  if (std::fread(h, 1, kQImgArchiveHeaderBytes, p->file) != kQImgArchiveHeaderBytes || le32(h + 4) != 1) return false;
  const int32_t paletteCount = le32(h + 8), entryCount = le32(h + 12);
  // Counts come from the file: the file must hold what they promise.
  if (paletteCount < 0 || entryCount < 0) return false;
  // Summed in 64 bits, so large counts cannot wrap round to a size that seems to fit.
  const int64_t need = kQImgArchiveHeaderBytes + int64_t{kQImgArchiveEntryBytes} * entryCount + int64_t{512} * paletteCount;
  if (need > p->fileSize) return false;
  auto* entries = new std::vector<ArchiveEntry>(static_cast<size_t>(entryCount));
  std::vector<uint8_t> raw(static_cast<size_t>(entryCount) * kQImgArchiveEntryBytes);
  if (!raw.empty() && std::fread(raw.data(), 1, raw.size(), p->file) != raw.size()) {
    delete entries;
    return false;
  }
  for (int32_t i = 0; i < entryCount; ++i) {
    const uint8_t* r = raw.data() + static_cast<size_t>(i) * kQImgArchiveEntryBytes;
    ArchiveEntry& e = (*entries)[static_cast<size_t>(i)];
    std::memcpy(e.name, r, kQImgArchiveNameBytes);
    e.name[kQImgArchiveNameBytes] = '\0';
    e.offset = le32(r + 32);
    e.palette = le32(r + 36);
  }
  std::vector<uint16_t*> palettes;
  std::vector<int32_t> paletteEntries;
  const bool to555 = greenIs5();
  for (int32_t i = 0; i < paletteCount; ++i) {
    uint8_t bytes[512];
    auto* pal = static_cast<uint16_t*>(std::calloc(256, 2));
    if (!pal || std::fread(bytes, 1, sizeof bytes, p->file) != sizeof bytes) {
      std::free(pal);
      for (uint16_t* q : palettes) std::free(q);
      delete entries;
      return false;
    }
    for (int c = 0; c < 256; ++c) {
      uint16_t v = static_cast<uint16_t>(bytes[2 * c] | bytes[2 * c + 1] << 8);
      // Colours take the display's format before the shades are made, since shading picks the
      // channels apart with the display's masks.
      pal[c] = to555 ? static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)) : v;
    }
    // Shades registered before this archive was opened are computed now; those added later reach
    // it through qImgAddPaletteShade.
    if (!gShades.empty()) {
      uint16_t* grown = growPalette(pal, 256, 0);
      if (!grown) {
        std::free(pal);
        for (uint16_t* q : palettes) std::free(q);
        delete entries;
        return false;
      }
      pal = grown;
    }
    palettes.push_back(pal);
    paletteEntries.push_back(qimg::shadedPaletteEntries(256));
  }
  p->entries = entries;
  p->palettes = std::move(palettes);
  p->paletteEntries = std::move(paletteEntries);
  return true;
}

// True means the file is open and its directory is in memory, as lookup needs. Nothing is opened
// until a search or a group load asks for it.
bool openPool(Pool* p) {
  if (!gArchivesOn) return false;
  if (p->unresolved) resolve(p);
  if (p->file) return true;
  if (p->failed) return false;
  p->file = qUtlPathListOpen(qImgGetSearchPath(), p->fileName, "rb");
  // This failure is not marked in the pool, so the next search tries to open the file again. A bad
  // directory, further down, is marked and ends the attempts.
  if (!p->file) return false;
  // The directory survives closeFile, so a reopened archive goes straight back into use.
  if (p->entries) return true;
  p->fileSize = qUtlFileSize(p->file);
  if (!readDirectory(p)) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Bad texture archive %s", p->fileName);
    closeFile(p);
    p->failed = true;
    return false;
  }
  return true;
}

int compareName(const char* entryName, const char* key) {
  return std::strncmp(entryName, key, kQImgArchiveNameBytes);
}

QImage* lookup(Pool* p, const char* name) {
  if (!p->entries) return nullptr;
  char key[kQImgArchiveNameBytes + 1];
  copyName(key, sizeof key, name);
  // The binary search relies on the archive's names being in lower case and in ascending byte
  // order; the key is lowered to match.
  for (char* c = key; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  const std::vector<ArchiveEntry>& e = *p->entries;
  size_t lo = 0, hi = e.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = compareName(e[mid].name, key);
    if (c == 0) {
      const ArchiveEntry& hit = e[mid];
      const bool shared = hit.palette != -1;
      // The offset must leave room for a whole stream header, and a palette index other than -1
      // must exist, before the file position is moved.
      if (hit.offset < 0 || hit.offset > p->fileSize - kQImgStreamHeaderBytes ||
          (shared && (hit.palette < 0 || static_cast<size_t>(hit.palette) >= p->palettes.size())) ||
          std::fseek(p->file, hit.offset, SEEK_SET) != 0) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Bad texture archive entry %s in %s", key, p->fileName);
        return nullptr;
      }
      QImage* image = qImgRead(p->file);
      if (!image) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Bad image %s in %s", key, p->fileName);
        return nullptr;
      }
      // A shared palette and the stream's shared-palette flag go together;
      // either one alone would leave indices without colours.
      if (shared != ((image->flags & kQImgFlagSharedPalette) != 0)) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "Bad palette of %s in %s", key, p->fileName);
        qImgFree(image);
        return nullptr;
      }
      if (shared) {
        // Borrowed, not owned: the shared flag keeps qImgFreeData from freeing it, and the pool
        // must outlast the use of the colours.
        image->palette = p->palettes[static_cast<size_t>(hit.palette)];
        image->paletteEntries = p->paletteEntries[static_cast<size_t>(hit.palette)];
      }
      return image;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

QImage* searchList(int list, const char* name) {
  // Pools are searched in the order they were added and the first usable image wins. A pool that
  // cannot open or holds a bad entry is passed over.
  for (Pool* p : gPools[list]) {
    if (!openPool(p)) continue;
    if (QImage* image = lookup(p, name)) return image;
  }
  return nullptr;
}

void addPool(int list, const char* baseName, int32_t level, int32_t rFlag) {
  // Only records the name; the file is looked for at the first search, so a search path added in
  // the meantime still counts.
  Pool* p = new Pool;
  copyName(p->fileName, sizeof p->fileName, baseName);
  p->level = level;
  p->rFlag = rFlag;
  gPools[list].push_back(p);
}

void freePools(int list) {
  for (Pool* p : gPools[list]) freePool(p);
  gPools[list].clear();
}

// Empties the entries from first on, the directory ending there.
void clearEntriesFrom(int32_t first) {
  for (int32_t i = first; i < gCount; ++i) {
    QTextureEntry* e = &gDir[i];
    // Unloaded entries are included because they may still hold a hardware texture after their
    // image has gone.
    if (e->state == kQTexLoaded || e->state == kQTexUnloaded) {
      e->image = qImgFreeUnlessDefault(e->image);
      freeHardware(e);
    }
  }
  // Clears from the first dropped entry to the end of the array, not just to the old count.
  std::memset(gDir + first, 0, sizeof gDir - sizeof gDir[0] * static_cast<size_t>(first));
  gCount = first;
}

void clearEntries() { clearEntriesFrom(0); }

}  // namespace

void qimg::resetTextureState() {
  gGroup = 0;
  // Resets the search order of the calling thread only, because the variable is thread-local.
  gCurrentList = kTexturePools;
  gArchivesOn = true;
  defaultEntry();
}

// ---- names -------------------------------------------------------------------------

void qImgSetExtension(char* path, size_t size, const char* extension) {
  if (!path || size == 0) return;
  // The search for the dot starts at the first separator, so the dots of a leading ".." are not
  // taken for an extension: "..\data\rock.tga" with "qbd" becomes "..\data\rock.qbd". A null
  // extension cuts the name at the dot.
  const char* from = std::strchr(path, '\\');
  if (!from) from = std::strchr(path, '/');
  if (!from) from = path;
  char* dot = std::strchr(path + (from - path), '.');
  if (dot) {
    if (extension)
      std::snprintf(dot + 1, size - static_cast<size_t>(dot + 1 - path), "%s", extension);
    else
      *dot = '\0';
  } else if (extension) {
    // Appended only when the whole extension fits.
    const size_t n = std::strlen(path);
    if (n + 1 + std::strlen(extension) < size) std::snprintf(path + n, size - n, ".%s", extension);
  }
}

void qImgSetBaseName(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  if (!name) {
    out[0] = '\0';
    return;
  }
  const char* from = std::strrchr(name, '\\');
  if (!from) from = std::strrchr(name, '/');
  if (!from) from = name;
  copyName(out, size, from);
  qImgSetExtension(out, size, nullptr);
}

// ---- the directory -----------------------------------------------------------------

QTextureEntry* qImgGetDefaultTexture() { return defaultEntry(); }
int32_t qImgGetTextureCount() { return gCount; }
void qImgSetTextureGroup(int32_t group) { gGroup = group; }
int32_t qImgGetTextureGroup() { return gGroup; }
QTextureEntry* qImgGetSoilTexture() { return gSoil; }
void qImgSetSoilTexture(QTextureEntry* entry) { gSoil = entry; }

QTextureEntry* qImgNewTextureEntry() {
  // Freed slots are used again before the range grows. The caller must set the state before asking
  // for another entry, or a reused slot would be handed out twice.
  for (int32_t i = 0; i < gCount; ++i)
    if (gDir[i].state == kQTexFree) return &gDir[i];
  if (gCount >= kQImgMaxTextures) return nullptr;
  QTextureEntry* e = &gDir[gCount++];
  std::memset(e, 0, sizeof *e);
  return e;
}

QTextureEntry* qImgFindTexture(const char* name) {
  if (!name) return nullptr;
  char key[kQImgTextureNameBytes];
  keyOf(name, key);
  for (int32_t i = 0; i < gCount; ++i)
    if (gDir[i].state != kQTexFree && strcasecmp(gDir[i].name, key) == 0) return &gDir[i];
  return nullptr;
}

// Only registers the name. The entry stays pending, without an image of its own, until its group
// is loaded, and later requests for the name get the same entry. A null name or a full directory
// gives the default texture.
QTextureEntry* qImgGetTexture(const char* name) {
  if (!name) return defaultEntry();
  if (QTextureEntry* found = qImgFindTexture(name)) return found;
  QTextureEntry* e = qImgNewTextureEntry();
  if (!e) return defaultEntry();
  keyOf(name, e->name);
  e->state = kQTexPending;
  e->group = gGroup;
  return e;
}

// Loads at once and does not look for an existing entry, so two calls with one name make two
// entries.
QTextureEntry* qImgLoadTexture(const char* name, int32_t group, int freePixels) {
  QTextureEntry* e = qImgNewTextureEntry();
  if (!e) return defaultEntry();
  keyOf(name, e->name);
  e->state = kQTexPending;
  e->group = group;
  qImgLoadTextureEntry(e, 0, freePixels);
  return e;
}

int32_t qImgTextureToIndex(const QTextureEntry* entry) {
  if (!entry) return -1;
  // Checked against the whole array rather than gCount. The default texture and foreign pointers
  // give -1, which the written directory uses for "no next level".
  if (entry >= gDir && entry < gDir + kQImgMaxTextures) return static_cast<int32_t>(entry - gDir);
  return -1;
}

QTextureEntry* qImgTextureFromIndex(int32_t index) {
  // Indices come from scene and model archives.
  if (index < 0 || index >= gCount) return nullptr;
  return &gDir[index];
}

// Links the levels "rock_1", "rock_2" and so on behind "rock", up to 9, and ends at the first one
// missing. The caller clears entry->nextMip first, so a texture without levels ends there.
int qImgLoadMipChain(QTextureEntry* entry) {
  QTextureEntry* prev = entry;
  const size_t len = std::strlen(entry->name);
  for (char level = '1'; level <= '9'; ++level) {
    // A level name must fit an entry name, or it could never be found again.
    if (len + 2 >= kQImgTextureNameBytes) break;
    char name[kQImgTextureNameBytes];
    std::memcpy(name, entry->name, len);
    name[len] = '_';
    name[len + 1] = level;
    name[len + 2] = '\0';
    QTextureEntry* found = qImgFindTexture(name);
    QImage* image = nullptr;
    // A level that is already in the directory and not pending is linked with the image it has. A
    // pending one is loaded into its own slot below.
    if (found && found->state != kQTexPending) {
      image = found->image;
      // A level whose pixels have been let go cannot serve, so the chain ends before it.
      if (!image || !image->pixels) {
        qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s: Mip file %s used externally.  Mip chain broken.",
                    entry->name, name);
        break;
      }
    } else {
      // Only the current list is searched. The search for the base image left that list selected,
      // so levels are not mixed in from the other kind of archive.
      image = qImgLoad(name, 1);
      if (!image) break;
      if (!found) {
        found = qImgNewTextureEntry();
        if (!found) {
          // No room for the level: the chain ends where the directory does.
          qImgFree(image);
          break;
        }
        copyName(found->name, sizeof found->name, name);
        found->group = gGroup;
      }
      found->image = image;
      found->state = kQTexLoaded;
      found->nextMip = nullptr;
    }
    prev->nextMip = found;
    prev = found;
  }
  return 1;
}

int qImgLoadTextureEntry(QTextureEntry* entry, int, int freePixels) {
  // Entries already loaded are refused, which keeps their image from being overwritten without
  // being freed.
  if (!entry || (entry->state != kQTexPending && entry->state != kQTexUnloaded)) return 0;
  QImage* image = qImgLoad(entry->name, 0);
  // A missing image is replaced by the default one, so a loaded entry has something to draw.
  entry->image = image ? image : qImgGetDefaultImage();
  entry->nextMip = nullptr;
  // The levels are linked before the hooks run, so a hook given the entry can already follow
  // nextMip.
  qImgLoadMipChain(entry);
  // Software rendering and write textures work from the pixels in memory, so no hardware texture
  // is made and nothing is freed.
  if (qVidRenderMode == 0 || gModIsWriteTexture(entry)) {
    qRndrSetTextureMetrics(entry->image);
  } else {
    // An unloaded entry that kept its hardware texture is refilled; one without a handle gets a
    // new texture.
    if (entry->state == kQTexUnloaded && entry->hwTexture && qVidHookTable.reloadTexture)
      qVidHookTable.reloadTexture(entry);
    if (!entry->hwTexture && qVidHookTable.createTexture) {
      QHwTexture* t = qVidHookTable.createTexture(entry);
      if (t) entry->hwTexture = t;
      // This frees only what the image owns. The built-in default image has no ownership flags and
      // keeps its pixels.
      if (freePixels) qImgFreeData(entry->image);
    }
  }
  entry->state = kQTexLoaded;
  return 1;
}

int qImgLoadTextureGroup(int32_t group) {
  {
    std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
    // Opened up front so the archives' files stay open over the whole loop instead of being
    // reopened for each texture; they are closed again at the end.
    for (Pool* p : gPools[kTexturePools]) openPool(p);
  }
  // Loading may append mip levels, so gCount is read anew on each pass. Those levels are already
  // loaded and are skipped. Group -1 takes every group.
  for (int32_t i = 0; i < gCount; ++i) {
    QTextureEntry* e = &gDir[i];
    if ((group == -1 || e->group == group) && (e->state == kQTexPending || e->state == kQTexUnloaded))
      qImgLoadTextureEntry(e, 0, 1);
  }
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  for (Pool* p : gPools[kTexturePools]) closeFile(p);
  return 1;
}

int qImgLoadPendingTextures() {
  qImgLoadTextureGroup(0);
  return 0;
}

void qImgUnloadMipChain(QTextureEntry* entry) {
  // Drops the images but keeps names, links and hardware handles, so qImgLoadTextureEntry can
  // bring the entries back. The walk ends at the first entry that is not loaded.
  for (QTextureEntry* e = entry; e && e->state == kQTexLoaded; e = e->nextMip) {
    e->image = qImgFreeUnlessDefault(e->image);
    e->state = kQTexUnloaded;
  }
}

void qImgFreeTextureEntry(QTextureEntry* entry) {
  if (!entry || entry == &gDefault) return;
  if (entry->state == kQTexLoaded) {
    entry->image = qImgFreeUnlessDefault(entry->image);
    freeHardware(entry);
  }
  // Makes the slot available to qImgNewTextureEntry. The mip levels behind the entry are separate
  // entries and are not freed here.
  if (entry->state == kQTexLoaded || entry->state == kQTexPending) entry->state = kQTexFree;
}

void qImgFreeTextureDirectory() {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  // The entries go before the texture pools because their images may borrow the pools' palettes.
  clearEntries();
  gGroup = 0;
  if (qVidHookTable.noOperation) qVidHookTable.noOperation();
  if (qVidRenderMode == 1) freeHardware(&gDefault);
  // Shade numbers handed out earlier mean nothing after this; numbering starts again from 0.
  gShades.clear();
  freePools(kTexturePools);
  // Image archives keep their directories and palettes: library images still
  // point at those palettes after a mission has gone.
  for (Pool* p : gPools[kImagePools]) closeFile(p);
}

void qImgTruncateTextureDirectory(int32_t count) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (count < 0 || count >= gCount) return;
  // Nothing kept may point at an entry that goes.
  auto goes = [&](const QTextureEntry* e) {
    for (int32_t i = count; e && i < gCount; ++i)
      if (e == &gDir[i]) return true;
    return false;
  };
  // Links are cut while the entries they point at are still in place, and before gCount changes,
  // since goes() tests against it.
  for (int32_t i = 0; i < count; ++i)
    if (goes(gDir[i].nextMip)) gDir[i].nextMip = nullptr;
  if (goes(gSoil)) gSoil = nullptr;
  clearEntriesFrom(count);
}

int32_t qImgWriteTextureDirectory(FILE* file) {
  if (gCount == 0) return 0;
  // Each record holds zeros up to byte 12, then the name, then state at 32, group at 36 and the
  // next level's index at 40, low byte first.
  std::vector<uint8_t> out(static_cast<size_t>(gCount) * kQImgDirectoryEntryBytes, 0);
  for (int32_t i = 0; i < gCount; ++i) {
    uint8_t* r = out.data() + static_cast<size_t>(i) * kQImgDirectoryEntryBytes;
    std::memcpy(r + 12, gDir[i].name, kQImgTextureNameBytes);
    const int32_t words[3] = {gDir[i].state, gDir[i].group, qImgTextureToIndex(gDir[i].nextMip)};
    for (int w = 0; w < 3; ++w)
      for (int b = 0; b < 4; ++b) r[32 + 4 * w + b] = static_cast<uint8_t>(static_cast<uint32_t>(words[w]) >> (8 * b));
  }
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error writing texture directory.");
    // A failed write gives 0, the same result as an empty directory.
    return 0;
  }
  return gCount;
}

int32_t qImgReadTextureDirectory(int32_t count, FILE* file) {
  if (count == 0) return 0;
  if (count < 0 || count > kQImgMaxTextures) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Too many textures for texture array size.");
    return -1;
  }
  std::vector<uint8_t> in(static_cast<size_t>(count) * kQImgDirectoryEntryBytes);
  if (!file || std::fread(in.data(), 1, in.size(), file) != in.size()) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Error reading GameQ Texture directory data.");
    return -1;
  }
  // Old entries are cleared only after the whole block has been read, so a bad count or a short
  // file leaves the directory as it was.
  clearEntries();
  for (int32_t i = 0; i < count; ++i) {
    QTextureEntry* e = &gDir[i];
    // Only the name is taken from the record. The stored state, group and link describe an earlier
    // run, so each entry starts pending in the current group and its levels are linked when it
    // loads.
    std::memcpy(e->name, in.data() + static_cast<size_t>(i) * kQImgDirectoryEntryBytes + 12, kQImgTextureNameBytes);
    e->name[kQImgTextureNameBytes - 1] = '\0';
    e->state = kQTexPending;
    e->group = gGroup;
  }
  gCount = count;
  return count;
}

// ---- pools --------------------------------------------------------------------------

void qImgAddTexturePool(const char* baseName, int32_t level, int32_t rFlag) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  addPool(kTexturePools, baseName, level, rFlag);
}

void qImgAddImagePool(const char* baseName, int32_t level, int32_t rFlag) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  addPool(kImagePools, baseName, level, rFlag);
}

int qImgOpenImagePool(int flag) {
  if (flag) qImgAddImagePool("image", 0, 1);
  return 1;
}

int qImgOpenTexturePool(int flag) {
  clearEntries();
  // The default texture is not a directory entry and survives clearEntries, so its hardware
  // texture is made once and kept.
  if (qVidRenderMode == 1 && !gDefault.hwTexture && qVidHookTable.createTexture) {
    QHwTexture* t = qVidHookTable.createTexture(defaultEntry());
    if (t) gDefault.hwTexture = t;
  }
  if (flag) {
    int32_t level = 0, rFlag = 0, total = 0, freeBytes = 0;
    if (qVidRenderMode == 1 && qVidHookTable.textureMemory && qVidHookTable.textureMemory(-1, &total, &freeBytes)) {
      // Shifting by 20 turns bytes into megabytes: 16,777,216 gives level 16, and resolve() then
      // tries variant 16 and counts down.
      level = total >> 20;
      rFlag = 1;
    } else {
      static const int32_t kLevels[7] = {0, 12, 10, 8, 6, 4, 2};
      const int32_t setting = qImgGetTextureMemorySetting();
      // Setting 1 asks for variant 12, 3 for 8 and 6 for 2. A value outside 1 to 6 gives 0, the
      // plain name first.
      level = setting >= 1 && setting <= 6 ? kLevels[setting] : 0;
    }
    qImgAddTexturePool("texture", level, rFlag);
  }
  return 1;
}

void qImgEnableArchives(int on) { gArchivesOn = on != 0; }

QImage* qImgLoad(const char* name, int thisListOnly) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (!name || !gArchivesOn) return nullptr;
  if (QImage* image = searchList(gCurrentList, name)) return image;
  if (thisListOnly) return nullptr;
  // The switch stays after the call, so a run of loads from one kind of archive finds its list
  // first next time. It also stays when both lists miss.
  gCurrentList = 1 - gCurrentList;
  return searchList(gCurrentList, name);
}

void qImgClosePools() {
  // Library images and font strips that borrow these palettes should be freed first, as
  // qImgShutdown does.
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  freePools(kImagePools);
}

const char* qImgPoolFileName(int list, int index) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  if (list < 0 || list > 1 || index < 0 || static_cast<size_t>(index) >= gPools[list].size()) return "";
  const Pool* p = gPools[list][static_cast<size_t>(index)];
  // The pointer leads into the pool and is good only as long as the pool exists. An empty string
  // means not yet resolved, not found or unreadable.
  return p->unresolved || p->failed ? "" : p->fileName;
}

// ---- shades -------------------------------------------------------------------------

void qImgShadePalette(const QImgShadeRecord* record, const uint16_t* palette, int32_t count, int32_t level,
                      uint16_t* out) {
  Channel ch[3];
  channels(ch);
  // Runs from 0 at level 0 to 1 at level 31.
  const float d = static_cast<float>(level) / 31.0f;
  for (int32_t i = 0; i < count; ++i) {
    float rgb[3];
    for (int k = 0; k < 3; ++k) {
      const float c = static_cast<float>((palette[i] & ch[k].mask) >> ch[k].shift) * ch[k].scale;
      // Moves the colour towards a by weightA * (1 - d) and towards b by weightB * d. With weightA
      // 0 and weightB 1, level 0 leaves the colour alone and level 31 gives b exactly.
      const float v = c + record->weightB * d * (record->b[k] - c) + record->weightA * (1.0f - d) * (record->a[k] - c);
      rgb[k] = v * 255.0f;
    }
    out[i] = qVidPackColorVec(rgb);
  }
}

int qImgFindPaletteShade(const QImgShadeRecord* record) {
  for (size_t i = 0; i < gShades.size(); ++i) {
    const QImgShadeRecord& s = gShades[i];
    // The floats are compared exactly, so a caller has to pass the same values again to find its
    // record.
    if (std::equal(s.a, s.a + 3, record->a) && std::equal(s.b, s.b + 3, record->b) && s.weightA == record->weightA &&
        s.weightB == record->weightB)
      return static_cast<int>(i);
  }
  return -1;
}

int qImgFindPaletteShadeByColor(const float colour[3]) {
  // Matches a record that fades fully to this colour and has no a side. The a colour must be zero
  // as well, though its weight of 0 keeps it out of the result.
  QImgShadeRecord r{{0, 0, 0}, {colour[0], colour[1], colour[2]}, 0.0f, 1.0f};
  return qImgFindPaletteShade(&r);
}

int qImgGetPaletteShadeCount() { return static_cast<int>(gShades.size()); }

int qImgAddPaletteShade(const QImgShadeRecord* record) {
  std::lock_guard<std::recursive_mutex> guard(qimg::sharedLock());
  int found = qImgFindPaletteShade(record);
  if (found >= 0) return found;
  // Added first because growPalette takes both the new size and the record from this list.
  gShades.push_back(*record);
  const size_t first = gShades.size() - 1;
  for (int32_t i = 0; i < gCount; ++i) {
    QImage* image = gDir[i].image;
    // Shared palettes are skipped because reallocating one through a single image would leave its
    // other users with a dead pointer. They are grown once each, through their pools, below.
    if (gDir[i].state != kQTexLoaded || !image || image == qImgGetDefaultImage() || image->paletteCount == 0 ||
        (image->flags & kQImgFlagSharedPalette) || !image->palette)
      continue;
    if (uint16_t* grown = growPalette(image->palette, image->paletteCount, first)) {
      image->palette = grown;
      image->paletteEntries = qimg::shadedPaletteEntries(image->paletteCount);
    }
  }
  for (auto& list : gPools)
    for (Pool* p : list)
      for (size_t k = 0; k < p->palettes.size(); ++k) {
        uint16_t* grown = growPalette(p->palettes[k], 256, first);
        // A palette that cannot grow keeps its old block and its old entry count, which shows that
        // the new record's levels are not in it.
        if (!grown) continue;
        p->paletteEntries[k] = qimg::shadedPaletteEntries(256);
        // Needs the old address to find the borrowers, so it runs before the pool's own pointer is
        // replaced.
        repoint(p->palettes[k], grown, p->paletteEntries[k]);
        p->palettes[k] = grown;
      }
  return static_cast<int>(first);
}

int32_t qimg::shadedPaletteEntries(int32_t count) {
  // A block never shrinks below the colours it was read with.
  return std::max(static_cast<int32_t>(shadedEntries(gShades.size())), count);
}

uint16_t* qImgExtendPalette(uint16_t* palette, int32_t count) {
  // Without shades the block comes back unchanged, so for a real palette null means that it could
  // not grow.
  if (gShades.empty() || !palette) return palette;
  return growPalette(palette, count, 0);
}
