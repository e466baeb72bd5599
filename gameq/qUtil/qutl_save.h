// The saved-game archive: modules register named sections; saving writes a
// header entry and then each section's entries ("section/name") in ascending
// section order; restoring hands every entry back to its section.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qutl_qar.h"

class CQSaveManager;
struct QSaveSection;

struct QSaveContext {
  CQSaveManager* manager;
  QSaveSection* section;
};

// Results of both callbacks are not used.
using QSaveCallback = int (*)(QSaveContext* context, int32_t user);
// data is valid only during the call (the buffer is reused for the next entry).
using QLoadCallback = int (*)(QSaveContext* context, const char* name, const void* data, int32_t size,
                              int32_t user);

struct QSaveSection {
  const char* name;  // not copied: a literal in practice
  QSaveCallback save;
  QLoadCallback load;
  int32_t order;
  int32_t user;
};

constexpr const char* kQSaveHeaderName = "qSaveHeader";
constexpr int kQSaveNameMax = 79;  // "section/name" as built; the archive keeps 64 of them

class CQSaveManager {
 public:
  CQSaveManager() = default;
  ~CQSaveManager();
  CQSaveManager(const CQSaveManager&) = delete;
  CQSaveManager& operator=(const CQSaveManager&) = delete;

  int32_t ReadVersion(const char* path);

  std::vector<QSaveSection*> sections;  // registration order
  CQArchive archive;
  uint8_t* readBuffer = nullptr;
  uint32_t readSize = 0;
  bool writeFailed = false;  // a write of the save in progress failed
};

int qSaveInit();
void qSaveShutdown();
int qSaveRegister(const char* name, QSaveCallback save, QLoadCallback load, int32_t order, int32_t user);
// 1, or 0 when the archive cannot be created or any of its writes failed.
int qSaveGame(const char* path, int32_t version);
int qSaveRestore(const char* path, int32_t version);  // version -1 accepts any
// 1, or 0 when the entry cannot be written (its full name must fit the archive's 64 characters).
int qSaveWriteEntry(QSaveContext* context, const char* name, const void* data, int32_t size);
FILE* qSaveTempFile();
int qSaveWriteTempFile(FILE* file, QSaveContext* context, const char* name);
FILE* qSaveTempFileFromData(const void* data, int32_t size);
void qSaveRemoveTempFiles(FILE* file);
CQSaveManager* qSaveManager();
