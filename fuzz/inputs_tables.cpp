/*
 * Puts the input through the settings store and the message table reader. The settings body writes
 * the bytes to a temporary hive file, changes one value, and then compares the file and the probed
 * values before and after a reload. The table body looks up ids in and around each block and
 * formats each text it finds. The settings store keeps its hive path between calls, so the path is
 * set before the first access and put back to null at the end.
 */
#include "inputs_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "plat_files.h"
#include "plat_module.h"
#include "plat_settings.h"
#include "qloc.h"

namespace {

void check(bool ok, const char* rule) { fuzzCheck(ok, rule); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the probed keys hold, as text, for comparing two reads of one file.
std::string probe() {
  static const char* const keys[] = {"K", "k", "SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0", "a"};
  static const char* const names[] = {"a", "b", "V", "Good", "RunDir", "Fuzz"};
  // Missing keys and values leave marks in the text as well, so one that appears or disappears
  // between two probes changes the result.
  std::string seen;
  for (const char* key : keys) {
    PlatKey* k = nullptr;
    if (platSettingsOpen(PlatHive::User, key, false, &k) != PlatStatus::Ok) {
      seen += "-\n";
      continue;
    }
    for (const char* name : names) {
      PlatValueType type = PlatValueType::Dword;
      uint32_t size = 0;
      if (platSettingsQuery(k, name, &type, &size) != PlatStatus::Ok) {
        seen += "none\n";
        continue;
      }
      std::vector<uint8_t> value(size);
      // Goes in as the room available and comes back as the bytes read, which must equal the
      // queried size.
      uint32_t got = size;
      check(platSettingsRead(k, name, value.data(), &got) == PlatStatus::Ok && got == size,
            "a value reads in the size its query gave");
      check(type != PlatValueType::Dword || size == 4, "a dword has four bytes");
      // An empty text still holds its terminator, so size 0 is refused.
      check(type != PlatValueType::String || (size > 0 && value[size - 1] == 0), "a text ends in its terminator");
      seen += std::to_string(static_cast<int>(type)) + ":" + std::string(value.begin(), value.end()) + "\n";
    }
    platSettingsClose(k);
  }
  return seen;
}

// Writes one value into key K (committing the whole hive); false when the
// hive refused (a file too large or unreadable is left alone).
bool writeOne() {
  PlatKey* k = nullptr;
  if (platSettingsOpen(PlatHive::User, "K", true, &k) != PlatStatus::Ok) return false;
  uint32_t v = 1;
  check(platSettingsWrite(k, "Fuzz", PlatValueType::Dword, &v, 4) == PlatStatus::Ok, "a dword is taken");
  // The write above only changes the key; the commit happens on closing, so a refused file shows
  // in this answer.
  return platSettingsClose(k) == PlatStatus::Ok;
}

}  // namespace

void fuzzSettings(const uint8_t* data, size_t size) {
  std::string file = platTempFolderNative() + "/fuzz.reg";
  // "/fuzz.reg" has 9 characters, so a longer path proves that the folder part is not empty.
  check(file.size() > 9, "the temporary folder exists");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platSettingsSetHiveFile(PlatHive::User, file.c_str());
  if (writeOne()) {
    // Taken after the first write, since that write may change the input's form; only later writes
    // have to match.
    const std::string first = readAll(file);
    const std::string values = probe();
    // Read back from the file just written: the same values, and a second
    // write gives the same file (unreadable lines are kept, not lost or doubled).
    platSettingsSetHiveFile(PlatHive::User, file.c_str());
    // Setting the same path again makes the store read the file anew, so this compares file
    // content and not values left in memory.
    check(probe() == values, "a written file reads back the same values");
    check(writeOne(), "a file this store wrote can be written again");
    check(readAll(file) == first, "writing a file read back changes nothing");
  } else {
    probe();
  }
  platSettingsSetHiveFile(PlatHive::User, nullptr);
  std::remove(file.c_str());
  // The whole input also goes to the line parser as a single line, line breaks and zero bytes
  // included.
  std::string line(reinterpret_cast<const char*>(data), size);
  PlatValueType type;
  std::vector<uint8_t> value;
  if (platSettingsParseValue(line, &type, &value))
    check(type != PlatValueType::Dword || value.size() == 4, "a parsed dword has four bytes");
}

void fuzzMessageTable(const uint8_t* data, size_t size) {
  // A copy of the exact size, so that any read past the table is caught.
  auto* table = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  check(table != nullptr, "memory");
  if (size) std::memcpy(table, data, size);
  const uint32_t n = static_cast<uint32_t>(size);
  const bool valid = platMessageTableValid(table, n);
  // Reads the low byte first, so 01 02 00 00 gives 513. The caller must make sure that four bytes
  // exist at the offset.
  auto read32 = [&](size_t at) {
    return static_cast<uint32_t>(table[at]) | static_cast<uint32_t>(table[at + 1]) << 8 |
           static_cast<uint32_t>(table[at + 2]) << 16 | static_cast<uint32_t>(table[at + 3]) << 24;
  };
  auto lookUp = [&](uint32_t id, bool mustExist) {
    // Starts at a value no text can have, so the zero expected for an absent text must have been
    // written by the lookup.
    uint32_t length = 0xFFFFFFFFu;
    const char* text = platMessageTableText(table, n, id, &length);
    check(!mustExist || text, "a valid table gives every id of its blocks");
    if (!text) {
      check(length == 0, "an absent text has no length");
      return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The first 4 bytes hold the block count, so no text starts there. The strict comparison
    // leaves room for the terminator: in a 100-byte table, a text at 90 may have length 9 but not
    // 10.
    check(p >= table + 4 && p + length < table + n && p[length] == 0, "a text and its terminator lie in the table");
    char out[512];
    // One text and one negative number, so inserts of both kinds are formatted.
    const QLocArg args[2] = {qloc_detail::makeArg("insert"), qloc_detail::makeArg(-7)};
    int32_t r = qLocFormatText(out, sizeof out, text, length, args, 2);
    check(r >= 0 && r < static_cast<int32_t>(sizeof out) && std::strlen(out) < sizeof out, "a formatted text fits");
  };
  lookUp(0, false);
  lookUp(0xFFFFFFFFu, false);
  const uint32_t blocks = n >= 4 ? read32(0) : 0;
  uint32_t budget = 4096;  // ids looked up, so that one input stays quick
  // The count comes from the input, so each block is also tested against the size: block 0 needs
  // 16 bytes, block 1 needs 28.
  for (uint32_t b = 0; b < blocks && 4 + 12 * (static_cast<size_t>(b) + 1) <= size && budget > 0; ++b) {
    const uint32_t low = read32(4 + 12 * b), high = read32(4 + 12 * b + 4);
    // The neighbours need not be absent, as another block may hold them. Low 0 wraps to 0xFFFFFFFF
    // and high 0xFFFFFFFF wraps to 0, both ids a lookup must take.
    lookUp(low - 1, false);
    lookUp(high + 1, false);
    // The 64-bit counter lets a block ending at 0xFFFFFFFF finish, where a 32-bit one would wrap
    // to 0 and go on. A block with low above high is skipped, and the budget is shared by all
    // blocks.
    for (uint64_t id = low; id <= high && budget > 0; ++id, --budget) lookUp(static_cast<uint32_t>(id), valid);
  }
  std::free(table);
}
