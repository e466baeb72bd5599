// Files and paths. Paths from the engine and its data are Windows style
// ("..\data\common\qrdr", any letter case); one resolver maps them to the
// file system and keeps them inside the game, data and temporary folders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "plat_core.h"

using PlatFile = int;
constexpr PlatFile kPlatFileInvalid = -1;

enum class PlatAccess { Read = 1, Write = 2, ReadWrite = 3 };
enum class PlatDisposition { CreateAlways, OpenExisting };
enum class PlatSeek { Begin = 0, Current = 1, End = 2 };

// An existing file, shared read, random access.
PlatFile platFileOpenRead(const char* path);
// Read, write or both; create-always or open-existing; no sharing (a second
// opener fails with SharingViolation).
PlatFile platFileOpen(const char* path, PlatAccess access, PlatDisposition disposition);
bool platFileRead(PlatFile f, void* buf, uint32_t n, uint32_t* got);  // got < n at end of file
bool platFileWrite(PlatFile f, const void* buf, uint32_t n, uint32_t* put);
int64_t platFileSeek(PlatFile f, int64_t offset, PlatSeek from);  // new position, -1 on failure
int64_t platFileSize(PlatFile f);  // -1 on failure
bool platFileLastWrite(PlatFile f, uint32_t* low, uint32_t* high);  // 100 ns units since 1601
bool platFileClose(PlatFile f);

FILE* platFOpen(const char* path, const char* mode);
FILE* platFReopen(const char* path, const char* mode, FILE* stream);
// A temporary file in the temporary folder, gone when closed.
FILE* platTmpFile();
void platTmpFilesRemove();

struct PlatStat {
  int64_t size;
  int64_t mtime;  // unix seconds
  bool folder;
};
bool platPathExists(const char* path);
bool platPathStat(const char* path, PlatStat* out);
PlatStatus platMakeFolder(const char* path);  // Exists when already there
PlatStatus platDeleteFile(const char* path);
PlatStatus platMoveFile(const char* from, const char* to);  // fails when the target exists
// Puts a finished file in place of another at once: flushed to disk, then
// renamed over the target (made when absent), so that either the old file or
// the whole new one is there, never part of either.
PlatStatus platReplaceFile(const char* from, const char* to);

struct PlatFindData {
  char name[256];
  bool folder;
  int64_t size;
  uint32_t writeLow, writeHigh;
};
struct PlatFind;
PlatFind* platFindFirst(const char* pattern, PlatFindData* out);  // "pilots\*.kx3"; null when none
bool platFindNext(PlatFind* find, PlatFindData* out);
void platFindClose(PlatFind* find);

// "T:\": the temporary folder in the engine's own path form.
const char* platTempFolder();
struct PlatDrive {
  char root[4];  // "C:\"
  int type;  // 3 fixed, 5 CD-ROM
};
int platDriveList(PlatDrive* out, int max);
// Splits a path by the old splitter's rules into drive ("C:"), folder (with
// its trailing separator), name and extension (with its dot); any output may be
// null. Outputs are cut to the old buffer sizes below (terminator included).
constexpr int kPlatMaxDrive = 3;
constexpr int kPlatMaxFolder = 256;
constexpr int kPlatMaxName = 256;
constexpr int kPlatMaxExt = 256;
void platPathSplit(const char* path, char* drive, char* folder, char* name, char* ext);
bool platSetWorkingFolder(const char* path);

// The native path a Windows-style path resolves to, or an empty string when
// the path is refused (outside the game's folders, or a bad name).
std::string platPathResolve(const char* path);
// Makes another folder the game folder (its parent the root; null: back to the
// executable's folder). For tools that work on files anywhere: "/" lets every
// path of the machine through the resolver.
void platFilesSetGameFolder(const char* folder);
// The native folder behind "T:\" (created on first use; under a test a fresh
// folder removed at platTestEnd). Empty when it cannot be made.
std::string platTempFolderNative();
