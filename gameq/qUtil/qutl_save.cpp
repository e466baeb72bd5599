/*
 * Saves and restores the game as an archive in which each registered section writes and reads its
 * own entries, named "section/rest". One manager, made by qSaveInit, owns the sections, the
 * archive and a reusable read buffer, and the other calls do nothing useful before it exists.
 * Saving runs the save callbacks, which hand their data to qSaveWriteEntry; a failure there is
 * remembered in writeFailed and judged once at the end. Restoring walks the entries and passes
 * each to its section's load callback.
 */
#include "qutl_save.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_files.h"

namespace {

CQSaveManager* gManager = nullptr;

// Uses the manager unchecked, so callers must first make sure it exists. Section names match by
// exact letter case.
QSaveSection* findSection(const char* name) {
  for (QSaveSection* s : gManager->sections)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

}  // namespace

CQSaveManager::~CQSaveManager() {
  for (QSaveSection* s : sections) delete s;
  std::free(readBuffer);
}

// Works on an archive of its own, leaving the manager's alone. Returns -1 when the file cannot be
// opened or its header entry is absent or malformed.
int32_t CQSaveManager::ReadVersion(const char* path) {
  CQArchive archive;
  if (!archive.Open(path)) return -1;
  int index = archive.FindEntry(kQSaveHeaderName);
  uint8_t header[8];
  uint32_t size = sizeof header;
  int32_t version = -1;
  // The index test must come first, because Entry returns null for -1.
  if (index >= 0 && archive.Entry(index)->size == 8 && archive.ReadEntry(index, header, &size) == kQArchiveOk &&
      qUtlGetLE32(header) == 8)
    version = static_cast<int32_t>(qUtlGetLE32(header + 4));
  archive.Close();
  return version;
}

CQSaveManager* qSaveManager() { return gManager; }

int qSaveInit() {
  // A repeated call keeps the existing manager and its registered sections.
  if (!gManager) gManager = new CQSaveManager;
  return 0;
}

void qSaveShutdown() {
  delete gManager;
  gManager = nullptr;
}

int qSaveRegister(const char* name, QSaveCallback save, QLoadCallback load, int32_t order, int32_t user) {
  if (!gManager || !name || findSection(name)) return 0;
  gManager->sections.push_back(new QSaveSection{name, save, load, order, user});
  return 1;
}

int qSaveGame(const char* path, int32_t version) {
  if (!gManager || !path) return 0;
  CQArchive& archive = gManager->archive;
  // The new save goes to a file beside the old one and replaces it only when
  // every write succeeded: a full disk or a refused entry keeps the old save.
  std::string temp = std::string(path) + ".tmp";
  if (!archive.Create(temp.c_str())) return 0;
  gManager->writeFailed = false;
  uint8_t header[8];
  // The header is its own length, 8, followed by the version; ReadVersion checks both the entry's
  // size and this field.
  qUtlPutLE32(header, 8);
  qUtlPutLE32(header + 4, static_cast<uint32_t>(version));
  if (!archive.AddEntry(kQSaveHeaderName, header, 8)) gManager->writeFailed = true;
  // A sorted copy leaves the registration list as it is, and the stable sort lets sections of
  // equal order run as they were registered.
  std::vector<QSaveSection*> order = gManager->sections;
  std::stable_sort(order.begin(), order.end(),
                   [](const QSaveSection* a, const QSaveSection* b) { return a->order < b->order; });
  for (QSaveSection* s : order) {
    if (!s->save) continue;
    QSaveContext context{gManager, s};
    s->save(&context, s->user);
  }
  // Closing writes the directory and releases the file, so it has to come before the replacement,
  // and its failure counts like any other.
  if (!archive.Close()) gManager->writeFailed = true;
  if (!gManager->writeFailed && platReplaceFile(temp.c_str(), path) == PlatStatus::Ok) return 1;
  platDeleteFile(temp.c_str());
  return 0;
}

// A version of -1 accepts any save. Entries load in the order they stand in the file; those that
// are unknown or unreadable are skipped, and the result is still 1.
int qSaveRestore(const char* path, int32_t version) {
  if (!gManager) return 0;
  if (version != -1 && gManager->ReadVersion(path) != version) return 0;
  CQArchive& archive = gManager->archive;
  if (!archive.Open(path)) return 0;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* entry = archive.Entry(i);
    if (std::strcmp(entry->name, kQSaveHeaderName) == 0) continue;
    char name[kQSaveNameMax + 1];
    std::snprintf(name, sizeof name, "%s", entry->name);
    // "section/rest": the rest ends at its first blank. A name without a
    // slash is all section and has an empty rest.
    char* rest = std::strchr(name, '/');
    if (rest) {
      *rest++ = '\0';
      // For "world/map 2" the section is "world" and the rest becomes "map".
      rest[std::strcspn(rest, " ")] = '\0';
    } else {
      rest = name + std::strlen(name);
    }
    QSaveSection* section = findSection(name);
    if (!section || !section->load) continue;
    uint32_t size = static_cast<uint32_t>(entry->size);
    // The buffer only grows and is shared by all entries, so a load callback must copy whatever it
    // wants to keep.
    if (size > gManager->readSize) {
      auto* grown = static_cast<uint8_t*>(std::realloc(gManager->readBuffer, size));
      if (!grown) continue;
      gManager->readBuffer = grown;
      gManager->readSize = size;
    }
    // Gives an empty entry a valid address when no buffer has been allocated yet.
    static uint8_t empty;
    uint8_t* data = gManager->readBuffer ? gManager->readBuffer : &empty;
    uint32_t got = gManager->readSize;
    if (archive.ReadEntry(i, data, &got) != kQArchiveOk) continue;
    QSaveContext context{gManager, section};
    section->load(&context, rest, data, static_cast<int32_t>(got), section->user);
  }
  archive.Close();
  return 1;
}

// Called from a save callback while the archive is open. A refused entry marks the whole save as
// failed, even if the callback ignores the result. With section "world" and the slash, 58
// characters remain for the name.
int qSaveWriteEntry(QSaveContext* context, const char* name, const void* data, int32_t size) {
  if (!gManager || !context || !context->section || !name) return 0;
  char full[kQSaveNameMax + 1];
  int n = std::snprintf(full, sizeof full, "%s/%s", context->section->name, name);
  // A name the archive would cut could never find its way back to its section.
  if (n < 0 || n > kQArchiveNameBytes || !gManager->archive.AddEntry(full, data, size)) {
    gManager->writeFailed = true;
    return 0;
  }
  return 1;
}

FILE* qSaveTempFile() { return gManager ? platTmpFile() : nullptr; }

int qSaveWriteTempFile(FILE* file, QSaveContext* context, const char* name) {
  if (!gManager || !file) return 0;
  std::vector<uint8_t> bytes;
  // Buffered output is flushed first, so that the size and the bytes read back are complete.
  bool ok = std::fflush(file) == 0 && std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  // An entry's size is an int32, so a larger file is refused.
  ok = ok && size >= 0 && size <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  int result = 0;
  if (ok) {
    result = qSaveWriteEntry(context, name, bytes.data(), static_cast<int32_t>(bytes.size()));
  } else {
    gManager->writeFailed = true;
  }
  // Removal follows success and failure alike; the caller must treat the stream as gone after this
  // call.
  platTmpFilesRemove();
  return result;
}

FILE* qSaveTempFileFromData(const void* data, int32_t size) {
  if (!gManager || size < 0) return nullptr;
  FILE* file = platTmpFile();
  if (!file) return nullptr;
  // The stream is rewound, so the caller reads from the first byte.
  if ((size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) ||
      std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    // The platform owns its temporary files; this one goes with the next removal.
    return nullptr;
  }
  return file;
}

// The argument is ignored: the removal is not limited to one file.
void qSaveRemoveTempFiles(FILE*) {
  if (gManager) platTmpFilesRemove();
}
