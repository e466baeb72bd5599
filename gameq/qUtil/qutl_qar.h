// Archive files (.qbd): named entries, then a directory of 148-byte records,
// then a 12-byte trailer {version 2, count, CRC-32 of all entry data}. Also
// the engine's CRC-32, the length-prefixed strings that many binary formats
// use, and the utility module's start and end.
#pragma once

#include <cstdint>
#include <cstring>

#include "plat_files.h"

// A Windows file time: 100 ns units since 1601, low word first.
struct QFileTime {
  uint32_t low;
  uint32_t high;
};

constexpr int kQArchiveVersion = 2;
constexpr int kQArchiveEntryBytes = 148;
constexpr int kQArchiveTrailerBytes = 12;
constexpr int kQArchiveNameBytes = 64;  // stored field; a 64-character name has no terminator there
constexpr int32_t kQArchiveFlagComment = 2;

// ReadEntry results.
constexpr int kQArchiveOk = 0;
constexpr int kQArchiveBadIndex = 65537;
constexpr int kQArchiveBufferSmall = 65538;
constexpr int kQArchiveReadFailed = 65539;  // the data could not be read in full

// One directory entry in memory. The name and comment fields are one byte
// longer than on disk so that they are always terminated.
struct QArchiveEntry {
  int32_t offset;
  int32_t size;
  char name[kQArchiveNameBytes + 1];
  int32_t flags;
  char comment[kQArchiveNameBytes + 1];
  QFileTime time;
};

// Writes an entry's data at the file's current position (its end); returns the
// number of bytes written, or a negative number when writing failed.
using QArchiveWriter = int32_t (*)(PlatFile file, void* user);

class CQArchive {
 public:
  CQArchive();
  ~CQArchive();
  CQArchive(const CQArchive&) = delete;
  CQArchive& operator=(const CQArchive&) = delete;

  int Create(const char* file);
  int Open(const char* file);
  int Close();  // 1, or 0 when the directory or trailer could not be written
  // 1, or 0 when the data could not be written in full (the entry is then not listed).
  int AddEntry(const char* name, const void* data, int32_t size, const char* comment = nullptr,
               const QFileTime* time = nullptr);
  int AddEntryFrom(const char* name, QArchiveWriter writer, void* user, const char* comment = nullptr,
                   const QFileTime* time = nullptr);
  int FindEntry(const char* name) const;
  PlatFile SeekEntry(int index, int32_t* size);
  int ReadEntry(int index, void* buffer, uint32_t* size);
  void Reserve(int n);
  uint32_t ComputeChecksum();
  int VerifyChecksum();

  int Count() const { return count_; }
  const QArchiveEntry* Entry(int index) const {
    return index >= 0 && index < count_ ? &directory_[index] : nullptr;
  }
  const char* FileName() const { return fileName_; }
  PlatFile Handle() const { return file_; }
  uint32_t Checksum() const { return checksum_; }

 private:
  // Lists an entry whose data is already in the file.
  int ListEntry(const char* name, int64_t offset, int32_t size, const char* comment, const QFileTime* time);
  int ReadDirectory();
  int WriteDirectory();
  void Reset();

  char* fileName_;
  PlatFile file_;
  uint8_t dirty_;
  int32_t count_;
  int32_t capacity_;
  QArchiveEntry* directory_;
  uint32_t checksum_;
};

int qUtlVerifyArchiveFile(const char* file);

// int32 length, then the text without its terminator. Write: bytes written
// (4 + length), or -1 when the write failed. Read: bytes read; -1 (and a null
// text) when the length is negative, runs past the end of the file, or the
// read fails.
int32_t qUtlWriteString(PlatFile file, const char* text);
int32_t qUtlReadString(PlatFile file, char** out);

// CRC-32, polynomial 0x04C11DB7, most significant bit first, start 0, no final xor.
void qUtlCrcInitTable();
uint32_t qUtlCrc32(uint32_t* crc, const void* data, int32_t length);

// Little-endian field helpers for the archive's and other files' records.
inline void qUtlPutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t qUtlGetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void qUtlPutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t qUtlGetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// A float's bits, little-endian.
inline void qUtlPutLEFloat(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  qUtlPutLE32(p, v);
}
inline float qUtlGetLEFloat(const uint8_t* p) {
  const uint32_t v = qUtlGetLE32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

int qUtlInit();
int qUtlShutdown();
