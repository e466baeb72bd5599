// The message library: the name table behind QLocGetID and the message table
// the program formats its texts from, both built from trov3msg_texts.inc.
// Every text is checked against its insert signature while this file compiles.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#define TROV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Row {
  int32_t id;
  std::string_view name;
  std::string_view signature;
  std::string_view text;
};

constexpr Row kRows[] = {
#define TROV_MSG(id, name, signature, text) {id, #name, signature, text},
#include "trov3msg_texts.inc"
#undef TROV_MSG
};
constexpr size_t kRowCount = std::size(kRows);
static_assert(kRowCount == 1668, "the library holds 1668 messages");

// A text must fit the program's 512-byte text buffers with its CR LF.
constexpr size_t kMaxTextLength = 500;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An integer or text conversion of an insert's !format!: optional flags and
// width, then one of d i u x X c (integer) or s (text). Anything else the
// program's formatter keeps as written, so it has no place in our texts.
constexpr char formatKind(std::string_view format) {
  size_t i = 0;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
  while (i < format.size() && isDigit(format[i])) ++i;
  if (i + 1 != format.size()) return 0;
  switch (format[i]) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': return 'i';
    case 's': return 's';
  }
  return 0;
}

// True when every insert of the text is one the signature provides, with the
// signature's type, every signature entry is used, and the text holds only
// printable ANSI characters and CR LF line breaks.
constexpr bool textFitsSignature(std::string_view signature, std::string_view text) {
  if (signature.size() > 99 || text.empty() || text.size() > kMaxTextLength) return false;
  for (char s : signature)
    if (s != 's' && s != 'i') return false;
  bool used[99] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '%') continue;
    if (++i >= text.size()) return false;
    if (text[i] == '%') continue;
    if (!isDigit(text[i]) || text[i] == '0') return false;
    size_t number = static_cast<size_t>(text[i] - '0');
    if (i + 1 < text.size() && isDigit(text[i + 1])) number = number * 10 + static_cast<size_t>(text[++i] - '0');
    char kind = 's';
    if (i + 1 < text.size() && text[i + 1] == '!') {
      size_t close = text.find('!', i + 2);
      if (close == std::string_view::npos) return false;
      kind = formatKind(text.substr(i + 2, close - i - 2));
      if (!kind) return false;
      i = close;
    }
    if (number > signature.size() || signature[number - 1] != kind) return false;
    used[number - 1] = true;
  }
  for (size_t n = 0; n < signature.size(); ++n)
    if (!used[n]) return false;
  return true;
}

#define TROV_MSG(id, name, signature, text) \
  static_assert(textFitsSignature(signature, text), #name ": the text does not fit its insert signature");
#include "trov3msg_texts.inc"
#undef TROV_MSG

constexpr bool idsAscend() {
  for (size_t i = 1; i < kRowCount; ++i)
    if (kRows[i - 1].id >= kRows[i].id || kRows[i - 1].id <= 0) return false;
  return true;
}
static_assert(idsAscend(), "message numbers must be positive, unique and in ascending order");

constexpr bool namesUnique() {
  std::array<std::string_view, kRowCount> names{};
  for (size_t i = 0; i < kRowCount; ++i) names[i] = kRows[i].name;
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}
static_assert(namesUnique(), "message names must be unique");

// ---- the message table ----------------------------------------------------
// u32 block count; per block {u32 lowest id, u32 highest id, u32 offset of its
// first entry}; per message {u16 entry length including this head, padded to
// 4; u16 flags, 0 for ANSI; text with CR LF and NUL}. Little-endian.

constexpr uint32_t entrySize(std::string_view text) {
  return static_cast<uint32_t>((4 + text.size() + 3 + 3) & ~size_t{3});
}

constexpr uint32_t blockCount() {
  uint32_t blocks = 0;
  for (size_t i = 0; i < kRowCount; ++i)
    if (i == 0 || kRows[i].id != kRows[i - 1].id + 1) ++blocks;
  return blocks;
}

constexpr uint32_t tableSize() {
  uint32_t size = 4 + 12 * blockCount();
  for (const Row& row : kRows) size += entrySize(row.text);
  return size;
}

constexpr void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr void put32(unsigned char* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

constexpr auto buildTable() {
  std::array<unsigned char, tableSize()> table{};
  const uint32_t blocks = blockCount();
  put32(table.data(), blocks);
  uint32_t block = 0;
  uint32_t offset = 4 + 12 * blocks;
  for (size_t i = 0; i < kRowCount;) {
    size_t end = i + 1;
    while (end < kRowCount && kRows[end].id == kRows[end - 1].id + 1) ++end;
    unsigned char* head = table.data() + 4 + 12 * block++;
    put32(head, static_cast<uint32_t>(kRows[i].id));
    put32(head + 4, static_cast<uint32_t>(kRows[end - 1].id));
    put32(head + 8, offset);
    for (; i < end; ++i) {
      const std::string_view text = kRows[i].text;
      unsigned char* entry = table.data() + offset;
      put16(entry, entrySize(text));
      put16(entry + 2, 0);
      for (size_t k = 0; k < text.size(); ++k) entry[4 + k] = static_cast<unsigned char>(text[k]);
      entry[4 + text.size()] = '\r';
      entry[5 + text.size()] = '\n';
      offset += entrySize(text);
    }
  }
  return table;
}

constexpr auto kTable = buildTable();
static_assert(entrySize(std::string_view(nullptr, 0)) + kMaxTextLength <= 0xFFFF);

// ---- the name table ---------------------------------------------------------

struct QLocEntry {
  const char* name;
  int32_t id;
};

// Stored in number order, sorted by name when the library loads.
QLocEntry gNames[] = {
#define TROV_MSG(id, name, signature, text) {#name, id},
#include "trov3msg_texts.inc"
#undef TROV_MSG
};

bool nameLess(const QLocEntry& a, const QLocEntry& b) { return std::strcmp(a.name, b.name) < 0; }

// strcmp orders by unsigned bytes, as the lookup expects; sorting an already
// sorted table changes nothing.
struct SortAtLoad {
  SortAtLoad() { std::sort(std::begin(gNames), std::end(gNames), nameLess); }
} gSortAtLoad;

}  // namespace

// The number of the message with exactly this name, 0 when there is none.
TROV_EXPORT int32_t QLocGetID(const char* name) {
  if (!name) return 0;
  const QLocEntry key{name, 0};
  const QLocEntry* it = std::lower_bound(std::begin(gNames), std::end(gNames), key, nameLess);
  if (it == std::end(gNames) || std::strcmp(it->name, name) != 0) return 0;
  return it->id;
}

// The message table for a language: 0 (the library's own) or US English, the
// only one it holds.
TROV_EXPORT const unsigned char* platMessageTableData(unsigned language, unsigned* size) {
  const bool ours = language == 0 || language == 1033;
  if (size) *size = ours ? static_cast<unsigned>(kTable.size()) : 0;
  return ours ? kTable.data() : nullptr;
}
