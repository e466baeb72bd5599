// The texture archive writer: the tools build archives with it, and tests
// build their fixtures with it.
#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qimg.h"

namespace {

// Writes a texture archive as a header, a directory of fixed-size entries, the shared palettes and
// then the image streams. qImgWriteArchive checks the items, sorts them by lower-cased name and
// renders each image through a temporary file into memory, which gives the offsets for the
// directory. Nothing reaches the output file until every stream has been made, so a rejected item
// leaves it untouched. Integers go through le32, which stores the low byte first whatever the
// host's byte order.
void le32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

int qImgWriteArchive(FILE* file, const QImgArchiveItem* items, int32_t count, const uint16_t* const* palettes,
                     int32_t paletteCount) {
  if (!file || count < 0 || paletteCount < 0 || (count > 0 && !items)) return 0;
  struct Named {
    std::string name;
    const QImgArchiveItem* item;
  };
  std::vector<Named> sorted;
  for (int32_t i = 0; i < count; ++i) {
    std::string n = items[i].name ? items[i].name : "";
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name must be shorter than its field, which leaves room for a terminating zero.
    if (n.empty() || n.size() >= kQImgArchiveNameBytes || !items[i].image) return 0;
    // An index of -1 means that the image uses no shared palette.
    if (items[i].paletteIndex < -1 || items[i].paletteIndex >= paletteCount) return 0;
    sorted.push_back(Named{n, &items[i]});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
  // Sorting puts equal names side by side, so comparing neighbours finds every duplicate,
  // including names that differ only in case.
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].name == sorted[i - 1].name) return 0;

  // The streams go after the directory and palettes; write them to memory
  // first to learn their offsets.
  const int64_t dataStart = kQImgArchiveHeaderBytes + int64_t{kQImgArchiveEntryBytes} * count + int64_t{512} * paletteCount;
  // The zero fill also pads each name field, since only the name's own characters are copied in.
  std::vector<uint8_t> header(static_cast<size_t>(dataStart), 0);
  std::memcpy(header.data(), "QTEX", 4);
  le32(header.data() + 4, kQImgArchiveVersion);
  le32(header.data() + 8, paletteCount);
  le32(header.data() + 12, count);
  std::vector<uint8_t> data;
  for (size_t i = 0; i < sorted.size(); ++i) {
    FILE* mem = platTmpFile();
    if (!mem) return 0;
    // The flag is set on a copy, so the caller's image keeps its own flags.
    QImage copy = *sorted[i].item->image;
    if (sorted[i].item->paletteIndex >= 0) copy.flags |= kQImgFlagSharedPalette;
    const bool ok = qImgWrite(mem, &copy) == 1;
    // The position after writing is the stream's length, so it must be taken before the rewind.
    const long size = std::ftell(mem);
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    std::rewind(mem);
    const bool read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), mem) == bytes.size();
    std::fclose(mem);
    if (!ok || !read) return 0;
    uint8_t* e = header.data() + kQImgArchiveHeaderBytes + i * kQImgArchiveEntryBytes;
    std::memcpy(e, sorted[i].name.c_str(), sorted[i].name.size());
    // Offsets count from the archive's first byte. With dataStart at 1000 and a first stream of
    // 300 bytes, the second entry gets 1300.
    le32(e + 32, static_cast<int32_t>(dataStart + static_cast<int64_t>(data.size())));
    le32(e + 36, sorted[i].item->paletteIndex);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  for (int32_t p = 0; p < paletteCount; ++p) {
    // Palettes follow the last directory entry, each taking 512 bytes: 256 colours of two bytes,
    // low byte first.
    uint8_t* out = header.data() + kQImgArchiveHeaderBytes + static_cast<size_t>(count) * kQImgArchiveEntryBytes + 512 * p;
    for (int c = 0; c < 256; ++c) {
      out[2 * c] = static_cast<uint8_t>(palettes[p][c]);
      out[2 * c + 1] = static_cast<uint8_t>(palettes[p][c] >> 8);
    }
  }
  return std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                 (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size())
             ? 1
             : 0;
}
