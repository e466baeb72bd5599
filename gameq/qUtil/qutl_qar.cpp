/*
 * Builds and reads archives through one open file and a directory held in memory, and supplies the
 * CRC and string helpers. After Create, the two adding methods append data to the file while
 * ListEntry records it in memory; Close, which the destructor also calls, writes the directory and
 * trailer. Open works backwards from the trailer to load the directory, and entry data is read on
 * demand. All of this moves one shared file position, so each method seeks before it touches data.
 */
#include "qutl_qar.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qerr.h"
#include "qutl_path.h"

namespace {

constexpr const char* kSource = "gameq\\qUtil\\qutl_qar";

uint32_t gCrcTable[256];
// Lets the table be filled exactly once, even when several threads ask for their first CRC
// together.
std::once_flag gCrcOnce;

char* copyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Copies text into a field of kQArchiveNameBytes (+1) bytes: NUL-padded, cut
// at 64 characters; the extra byte keeps it terminated in memory.
void setField(char* field, const char* text) {
  std::memset(field, 0, kQArchiveNameBytes + 1);
  if (text) std::strncpy(field, text, kQArchiveNameBytes);
}

// A short write counts as failure, even when the platform call itself reports success.
bool writeAll(PlatFile file, const void* data, uint32_t n) {
  uint32_t put = 0;
  return platFileWrite(file, data, n, &put) && put == n;
}

bool readAll(PlatFile file, void* data, uint32_t n) {
  uint32_t got = 0;
  return platFileRead(file, data, n, &got) && got == n;
}

// Builds the on-disk record field by field, since the struct in memory has longer text fields and
// possible padding. The offsets add up as 8 + 64 = 72 for the flags, 76 for the comment, 76 + 64 =
// 140 for the time, and 148 in all. decodeEntry must mirror every change made here.
void encodeEntry(uint8_t* p, const QArchiveEntry& e) {
  std::memset(p, 0, kQArchiveEntryBytes);
  qUtlPutLE32(p + 0, static_cast<uint32_t>(e.offset));
  qUtlPutLE32(p + 4, static_cast<uint32_t>(e.size));
  std::memcpy(p + 8, e.name, kQArchiveNameBytes);
  qUtlPutLE32(p + 72, static_cast<uint32_t>(e.flags));
  std::memcpy(p + 76, e.comment, kQArchiveNameBytes);
  qUtlPutLE32(p + 140, e.time.low);
  qUtlPutLE32(p + 144, e.time.high);
}

void decodeEntry(const uint8_t* p, QArchiveEntry* e) {
  e->offset = static_cast<int32_t>(qUtlGetLE32(p + 0));
  e->size = static_cast<int32_t>(qUtlGetLE32(p + 4));
  std::memcpy(e->name, p + 8, kQArchiveNameBytes);
  // A stored name may fill all 64 bytes, so the terminator has to be added here.
  e->name[kQArchiveNameBytes] = '\0';
  e->flags = static_cast<int32_t>(qUtlGetLE32(p + 72));
  std::memcpy(e->comment, p + 76, kQArchiveNameBytes);
  e->comment[kQArchiveNameBytes] = '\0';
  e->time.low = qUtlGetLE32(p + 140);
  e->time.high = qUtlGetLE32(p + 144);
}

}  // namespace

// ---- CRC-32 ---------------------------------------------------------------

void qUtlCrcInitTable() {
  std::call_once(gCrcOnce, [] {
    for (uint32_t a = 0; a < 256; ++a) {
      uint32_t c = a << 24;
      // Feeds the eight bits of the index through the polynomial, top bit first. For index 1 the
      // bit reaches the top after seven shifts, and the eighth replaces it with the polynomial, so
      // entry 1 is 0x04C11DB7.
      for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      gCrcTable[a] = c;
    }
  });
}

// Continues from the value in *crc and stores the result back, so data fed in several pieces gives
// the same sum as in one call. The caller sets *crc to 0 before the first piece.
uint32_t qUtlCrc32(uint32_t* crc, const void* data, int32_t length) {
  qUtlCrcInitTable();
  uint32_t c = *crc;
  const auto* p = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < length; ++i) c = (c << 8) ^ gCrcTable[(c >> 24) ^ p[i]];
  *crc = c;
  return c;
}

// ---- strings --------------------------------------------------------------

int32_t qUtlWriteString(PlatFile file, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Leaves room for the 4 length bytes in the int32 result.
  if (n > static_cast<size_t>(INT32_MAX - 4)) return -1;
  uint8_t head[4];
  qUtlPutLE32(head, static_cast<uint32_t>(n));
  if (!writeAll(file, head, 4)) return -1;
  if (n > 0 && !writeAll(file, text, static_cast<uint32_t>(n))) return -1;
  return static_cast<int32_t>(4 + n);
}

// On success the caller owns the text and releases it with free; a stored length of 0 still yields
// an allocated empty string. On failure the file position may already have moved past the length.
int32_t qUtlReadString(PlatFile file, char** out) {
  *out = nullptr;
  uint8_t head[4];
  if (!readAll(file, head, 4)) return -1;
  int32_t n = static_cast<int32_t>(qUtlGetLE32(head));
  if (n < 0) return -1;
  // A length from the file is never trusted beyond what the file still holds.
  int64_t pos = platFileSeek(file, 0, PlatSeek::Current);
  int64_t size = platFileSize(file);
  if (pos < 0 || size < 0 || n > size - pos) return -1;
  // The extra zeroed byte terminates the text, as the file stores no terminator.
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1));
  if (!text) return -1;
  if (n > 0 && !readAll(file, text, static_cast<uint32_t>(n))) {
    std::free(text);
    return -1;
  }
  *out = text;
  return 4 + n;
}

// ---- the archive ----------------------------------------------------------

CQArchive::CQArchive()
    : fileName_(nullptr), file_(kPlatFileInvalid), dirty_(0), count_(0), capacity_(0),
      directory_(nullptr), checksum_(0) {}

CQArchive::~CQArchive() { Close(); }

// Drops everything without writing the directory, and leaves the object as newly constructed,
// ready for another Create or Open. Unwritten entries are lost, so Close calls WriteDirectory
// first.
void CQArchive::Reset() {
  if (file_ != kPlatFileInvalid) platFileClose(file_);
  file_ = kPlatFileInvalid;
  std::free(directory_);
  directory_ = nullptr;
  std::free(fileName_);
  fileName_ = nullptr;
  dirty_ = 0;
  count_ = capacity_ = 0;
  checksum_ = 0;
}

// Finishes an archive that is still open before starting the new one, and empties a file that
// already exists. The directory is not marked as changed until an entry is listed.
int CQArchive::Create(const char* file) {
  if (file_ != kPlatFileInvalid) Close();
  if (!file) return 0;
  PlatFile f = platFileOpen(file, PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  if (f == kPlatFileInvalid) {
    int err = platLastError();
    qErrReportf(kQErrLevel, kSource, __LINE__, "GetLastError(0x%08x): %s", static_cast<unsigned>(err),
                platErrorText(err).c_str());
    return 0;
  }
  file_ = f;
  fileName_ = copyText(file);
  return 1;
}

int CQArchive::Open(const char* file) {
  // An archive that is already open is kept, and the name passed in is not looked at; Close must
  // come first to switch files.
  if (file_ != kPlatFileInvalid) return 1;
  if (!file) return 0;
  PlatFile f = platFileOpenRead(file);
  if (f == kPlatFileInvalid) {
    int err = platLastError();
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s), GetLastError(0x%08x): %s", file,
                static_cast<unsigned>(err), platErrorText(err).c_str());
    return 0;
  }
  file_ = f;
  fileName_ = copyText(file);
  if (!ReadDirectory()) {
    // A file that is not a valid archive is let go at once, so that the object
    // is empty again and a later Open really tries.
    Reset();
    return 0;
  }
  return 1;
}

// Loads the directory from the end of the file, checking each number before it is used. With a
// file of 1000 bytes and 2 entries, 12 bytes of trailer leave 988, the directory takes 296, and
// the data must end by 692. On failure the caller resets the object.
int CQArchive::ReadDirectory() {
  const char* name = fileName_ ? fileName_ : "";
  int64_t size = platFileSize(file_);
  if (size < kQArchiveTrailerBytes) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): too small for an archive", name);
    return 0;
  }
  uint8_t trailer[kQArchiveTrailerBytes];
  if (platFileSeek(file_, size - kQArchiveTrailerBytes, PlatSeek::Begin) < 0 ||
      !readAll(file_, trailer, kQArchiveTrailerBytes)) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): cannot read the trailer", name);
    return 0;
  }
  int32_t version = static_cast<int32_t>(qUtlGetLE32(trailer));
  int32_t count = static_cast<int32_t>(qUtlGetLE32(trailer + 4));
  uint32_t checksum = qUtlGetLE32(trailer + 8);
  if (version != kQArchiveVersion) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): archive version %d, not %d", name, version,
                kQArchiveVersion);
    return 0;
  }
  int64_t room = size - kQArchiveTrailerBytes;
  // Dividing the room, instead of multiplying the count, bounds the count before it decides how
  // much memory is allocated.
  if (count < 0 || count > room / kQArchiveEntryBytes) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): entry count %d does not fit the file", name,
                count);
    return 0;
  }
  int64_t dataEnd = room - static_cast<int64_t>(count) * kQArchiveEntryBytes;
  std::vector<uint8_t> raw(static_cast<size_t>(count) * kQArchiveEntryBytes);
  if (count > 0 && (platFileSeek(file_, dataEnd, PlatSeek::Begin) < 0 ||
                    !readAll(file_, raw.data(), static_cast<uint32_t>(raw.size())))) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): cannot read the directory", name);
    return 0;
  }
  Reserve(count);
  // Reserve reports nothing, so a failed allocation shows only in the capacity.
  if (count > 0 && capacity_ < count) return 0;
  for (int32_t i = 0; i < count; ++i) {
    QArchiveEntry e;
    decodeEntry(raw.data() + static_cast<size_t>(i) * kQArchiveEntryBytes, &e);
    // The sum is made in 64 bits, since two large int32 values could overflow. Entries may touch
    // the end of the data but not reach into the directory.
    if (e.offset < 0 || e.size < 0 || static_cast<int64_t>(e.offset) + e.size > dataEnd) {
      qErrReportf(kQErrLevel, kSource, __LINE__,
                  "file(%s): entry %d (offset %d, size %d) lies outside the data", name, i, e.offset,
                  e.size);
      return 0;
    }
    directory_[i] = e;
  }
  if (platFileSeek(file_, 0, PlatSeek::Begin) < 0) return 0;
  // The count is set last, so a directory that fails halfway never shows any entries.
  count_ = count;
  checksum_ = checksum;
  return 1;
}

// Reads every entry back from the file in directory order to form the checksum, then appends all
// records and the trailer in one write. The handle therefore needs read access as well as write
// access.
int CQArchive::WriteDirectory() {
  bool ok = true;
  uint32_t crc = 0;
  std::vector<uint8_t> chunk;
  for (int32_t i = 0; i < count_ && ok; ++i) {
    uint32_t n = static_cast<uint32_t>(directory_[i].size);
    chunk.resize(n);
    ok = ReadEntry(i, chunk.data(), &n) == kQArchiveOk;
    if (ok) qUtlCrc32(&crc, chunk.data(), static_cast<int32_t>(n));
  }
  std::vector<uint8_t> raw(static_cast<size_t>(count_) * kQArchiveEntryBytes + kQArchiveTrailerBytes);
  for (int32_t i = 0; i < count_; ++i)
    encodeEntry(raw.data() + static_cast<size_t>(i) * kQArchiveEntryBytes, directory_[i]);
  uint8_t* trailer = raw.data() + static_cast<size_t>(count_) * kQArchiveEntryBytes;
  qUtlPutLE32(trailer, kQArchiveVersion);
  qUtlPutLE32(trailer + 4, static_cast<uint32_t>(count_));
  qUtlPutLE32(trailer + 8, crc);
  // Reading the entries back has moved the file position, so it must return to the end before the
  // directory is written.
  if (ok) ok = platFileSeek(file_, 0, PlatSeek::End) >= 0;
  if (ok) ok = writeAll(file_, raw.data(), static_cast<uint32_t>(raw.size()));
  if (!ok) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): cannot write the directory",
                fileName_ ? fileName_ : "");
    return 0;
  }
  checksum_ = crc;
  dirty_ = 0;
  return 1;
}

int CQArchive::Close() {
  int ok = 1;
  // The directory must be written before Reset, which frees it and closes the file.
  if (dirty_ && file_ != kPlatFileInvalid) ok = WriteDirectory();
  Reset();
  return ok;
}

// Makes index n usable, so the capacity ends up above n, not merely equal to it. Adding one entry
// at a time grows it 1, 2, 4, 8. When the limit is reached or memory runs out, the old directory
// stays intact, and callers must compare capacity_ themselves.
void CQArchive::Reserve(int n) {
  if (n < capacity_) return;
  int64_t want = static_cast<int64_t>(capacity_) * 2;
  if (want < static_cast<int64_t>(n) + 1) want = static_cast<int64_t>(n) + 1;
  if (want > INT32_MAX / kQArchiveEntryBytes) return;
  auto* grown = static_cast<QArchiveEntry*>(
      std::realloc(directory_, static_cast<size_t>(want) * sizeof(QArchiveEntry)));
  if (!grown) return;
  directory_ = grown;
  capacity_ = static_cast<int32_t>(want);
}

int CQArchive::AddEntry(const char* name, const void* data, int32_t size, const char* comment,
                        const QFileTime* time) {
  if (file_ == kPlatFileInvalid || size < 0 || (size > 0 && !data)) return 0;
  // Room is made before any data is written, so an entry that cannot be listed leaves the file
  // untouched.
  Reserve(count_);
  if (count_ >= capacity_) return 0;
  // After a partial write the next entry starts behind the leftover bytes. They belong to no
  // entry, so reads and the checksum pass over them.
  int64_t offset = platFileSeek(file_, 0, PlatSeek::End);
  // Offsets and sizes are 32-bit fields.
  if (offset < 0 || offset + size > INT32_MAX) return 0;
  if (size > 0 && !writeAll(file_, data, static_cast<uint32_t>(size))) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): cannot write entry %s",
                fileName_ ? fileName_ : "", name ? name : "");
    return 0;
  }
  return ListEntry(name, offset, size, comment, time);
}

int CQArchive::ListEntry(const char* name, int64_t offset, int32_t size, const char* comment,
                         const QFileTime* time) {
  // The caller must already have made room for index count_; nothing is checked here.
  QArchiveEntry& e = directory_[count_];
  std::memset(&e, 0, sizeof e);
  e.offset = static_cast<int32_t>(offset);
  e.size = size;
  setField(e.name, name);
  setField(e.comment, nullptr);
  if (comment) {
    e.flags = kQArchiveFlagComment;
    setField(e.comment, comment);
    // A time is kept only together with a comment; without one the field stays zero.
    if (time) e.time = *time;
  }
  ++count_;
  dirty_ = 1;
  return 1;
}

int CQArchive::AddEntryFrom(const char* name, QArchiveWriter writer, void* user, const char* comment,
                            const QFileTime* time) {
  if (file_ == kPlatFileInvalid || !writer) return 0;
  Reserve(count_);
  if (count_ >= capacity_) return 0;
  int64_t offset = platFileSeek(file_, 0, PlatSeek::End);
  if (offset < 0) return 0;
  int32_t written = writer(file_, user);
  // The callback's count must be what really reached the file.
  int64_t end = platFileSize(file_);
  // A writer that reports 10 bytes while the file grew by 12 is refused, since the listed size
  // would not cover its data.
  if (written < 0 || end < 0 || end - offset != written || end > INT32_MAX) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "file(%s): cannot write entry %s",
                fileName_ ? fileName_ : "", name ? name : "");
    return 0;
  }
  // Without a time of its own the entry takes the file's.
  QFileTime stamp{0, 0};
  // ListEntry copies the time, so pointing at this local value is enough.
  if (comment && !time && platFileLastWrite(file_, &stamp.low, &stamp.high)) time = &stamp;
  return ListEntry(name, offset, written, comment, time);
}

// Ignores letter case and returns the first match, so an earlier entry hides a later one of the
// same name.
int CQArchive::FindEntry(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < count_; ++i)
    if (strcasecmp(directory_[i].name, name) == 0) return i;
  return -1;
}

// Returns the archive's own handle, placed at the entry's data. The caller must not close it, and
// must finish reading before another call on the archive moves the position.
PlatFile CQArchive::SeekEntry(int index, int32_t* size) {
  if (index < 0 || index >= count_) return kPlatFileInvalid;
  if (size) *size = directory_[index].size;
  if (platFileSeek(file_, directory_[index].offset, PlatSeek::Begin) < 0) return kPlatFileInvalid;
  return file_;
}

// *size holds the buffer's room on entry and the entry's size on return, also when the buffer is
// too small. Passing 0 therefore asks for the size; an empty entry succeeds without touching the
// file.
int CQArchive::ReadEntry(int index, void* buffer, uint32_t* size) {
  if (index < 0 || index >= count_) return kQArchiveBadIndex;
  uint32_t need = static_cast<uint32_t>(directory_[index].size);
  if (*size < need) {
    *size = need;
    return kQArchiveBufferSmall;
  }
  *size = need;
  if (!buffer || need == 0) return kQArchiveOk;
  if (platFileSeek(file_, directory_[index].offset, PlatSeek::Begin) < 0 || !readAll(file_, buffer, need))
    return kQArchiveReadFailed;
  return kQArchiveOk;
}

uint32_t CQArchive::ComputeChecksum() {
  uint32_t crc = 0;
  std::vector<uint8_t> scratch;
  for (int32_t i = 0; i < count_; ++i) {
    uint32_t n = static_cast<uint32_t>(directory_[i].size);
    if (scratch.size() < n) scratch.resize(n);
    // An entry that cannot be read is left out of the sum. The order must match WriteDirectory's,
    // as the CRC depends on it.
    if (ReadEntry(i, scratch.data(), &n) != kQArchiveOk) continue;
    qUtlCrc32(&crc, scratch.data(), static_cast<int32_t>(n));
  }
  return crc;
}

// Compares with the sum loaded by Open; for an archive being built, checksum_ is still 0.
int CQArchive::VerifyChecksum() { return ComputeChecksum() == checksum_ ? 1 : 0; }

int qUtlVerifyArchiveFile(const char* file) {
  CQArchive archive;
  if (!archive.Open(file)) return 0;
  int ok = archive.VerifyChecksum();
  archive.Close();
  return ok;
}

// ---- the module -----------------------------------------------------------

int qUtlInit() {
  qUtlCrcInitTable();
  return 0;
}

int qUtlShutdown() {
  qUtlPathListFreeDefault();
  return 0;
}
