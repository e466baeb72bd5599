// Module loading by Windows name and message tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat_core.h"
#include "plat_module.h"
#include "trov_test.h"

namespace {

// A message table written field by field.
class TableWriter {
 public:
  // The ids of a block run on without gaps: texts[0] has the id low, texts[i] the id low + i. A
  // block needs at least one text, or its highest id would come out one below its lowest.
  struct Block {
    uint32_t low;
    std::vector<std::string> texts;  // stored as given, then NUL and padding
  };
  // Writes the block count, then a 12-byte head per block (lowest id, highest id, offset of its
  // entries), then the entries. The offsets are not known until every head is out, so the first
  // pass stores 0 and remembers the place, and the second fills it in as each block's entries
  // begin. Offsets count from the start of the table.
  explicit TableWriter(std::vector<Block> blocks) {
    put32(static_cast<uint32_t>(blocks.size()));
    std::vector<size_t> offsetAt;
    for (const Block& b : blocks) {
      put32(b.low);
      put32(b.low + static_cast<uint32_t>(b.texts.size()) - 1);
      offsetAt.push_back(bytes.size());
      put32(0);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      set32(offsetAt[i], static_cast<uint32_t>(bytes.size()));
      for (const std::string& t : blocks[i].texts) {
        // The length covers the whole entry: 4 bytes of head, the text, its NUL and padding to a
        // multiple of 4. For the 6 characters of "five\r\n", 4 + 6 + 1 + 3 = 14 rounds down to 12,
        // so the NUL and one byte of padding follow the text.
        const size_t length = (4 + t.size() + 1 + 3) & ~size_t{3};
        put16(static_cast<uint16_t>(length));
        put16(0);
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.resize(bytes.size() + length - 4 - t.size(), 0);
      }
    }
  }
  // Splits off bytes by shifting, low byte first, so the table is the same whatever the byte order
  // of the machine.
  void put16(uint16_t v) {
    bytes.push_back(static_cast<unsigned char>(v));
    bytes.push_back(static_cast<unsigned char>(v >> 8));
  }
  void put32(uint32_t v) {
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
  }
  void set32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  std::vector<unsigned char> bytes;
};

// Two blocks: ids 5-7 and 100-101.
std::vector<unsigned char> sampleTable() {
  return TableWriter({{5, {"five\r\n", "six\r\n", "seven\r\n"}}, {100, {"hundred\r\n", "hundred and one\r\n"}}}).bytes;
}

// Offsets within sampleTable(): block heads at 4 and 16, first entry at 28.
constexpr size_t kFirstBlockHigh = 8, kSecondBlockOffset = 24, kFirstEntry = 28;

TEST(PlatMessageTable, FindsTextsByNumber) {
  const std::vector<unsigned char> t = sampleTable();
  const auto size = static_cast<uint32_t>(t.size());
  ASSERT_TRUE(platMessageTableValid(t.data(), size));
  struct Case {
    uint32_t id;
    const char* text;
  };
  for (const Case& c : {Case{5, "five\r\n"}, Case{7, "seven\r\n"}, Case{100, "hundred\r\n"},
                        Case{101, "hundred and one\r\n"}}) {
    uint32_t length = 0;
    const char* text = platMessageTableText(t.data(), size, c.id, &length);
    ASSERT_NE(text, nullptr) << c.id;
    EXPECT_EQ(std::string(text, length), c.text);
  }
  // These ids lie below the first block, in the gap between 7 and 100, and above the last block.
  // The length starts at 9 so that a miss that left it alone would show.
  for (uint32_t missing : {0u, 4u, 8u, 99u, 102u, 0xFFFFFFFFu}) {
    uint32_t length = 9;
    EXPECT_EQ(platMessageTableText(t.data(), size, missing, &length), nullptr) << missing;
    EXPECT_EQ(length, 0u);
  }
}

// Each case spoils a fresh copy of a table that is valid as it stands, so a refusal can only come
// from that one change.
TEST(PlatMessageTable, RejectsMalformedTables) {
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  auto set32 = [](std::vector<unsigned char>& t, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) t[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  // The sample is 104 bytes long. Cutting 6 off takes the last entry's padding, NUL and some text
  // while its length still says 24. The first entry is 12 long, so 8 bytes of 'x' behind its
  // 4-byte head cover text, NUL and padding alike.
  const std::vector<Case> cases = {
      {"shorter than its count", [](auto& t) { t.resize(3); }},
      {"cut inside the last entry", [](auto& t) { t.erase(t.end() - 6, t.end()); }},
      {"block count beyond the table", [&](auto& t) { set32(t, 0, 1000); }},
      {"huge block count", [&](auto& t) { set32(t, 0, 0xFFFFFFFFu); }},
      {"lowest id above highest", [&](auto& t) { set32(t, kFirstBlockHigh, 4); }},
      {"block running past the table", [&](auto& t) { set32(t, kFirstBlockHigh, 0xFFFFFFFFu); }},
      {"offset beyond the table", [&](auto& t) { set32(t, kSecondBlockOffset, 0x7FFFFFF0u); }},
      {"entry shorter than its head", [](auto& t) { t[kFirstEntry] = 3; }},
      {"entry longer than the table", [](auto& t) { t[kFirstEntry] = 0xFF, t[kFirstEntry + 1] = 0xFF; }},
      {"text without terminator", [](auto& t) { std::memset(&t[kFirstEntry + 4], 'x', 8); }},
      {"wide-character text", [](auto& t) { t[kFirstEntry + 2] = 1; }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> t = sampleTable();
    c.spoil(t);
    EXPECT_FALSE(platMessageTableValid(t.data(), static_cast<uint32_t>(t.size()))) << c.what;
  }
  EXPECT_FALSE(platMessageTableValid(nullptr, 100));
  const unsigned char empty[4] = {0, 0, 0, 0};
  EXPECT_TRUE(platMessageTableValid(empty, 4));
}

// Blocks that all point at the same entries could make the check walk the
// table once per block; more entries than the table can hold are refused.
TEST(PlatMessageTable, RejectsBlocksSharingEntries) {
  // An "abc" entry takes 8 bytes, so the 40 of them fill 320 bytes behind a 16-byte head. The
  // shared table puts 20 block heads (4 + 240 bytes) before those same 320 bytes: it claims 800
  // entries in 564 bytes, where even bare 4-byte entry heads would fit only 141 times.
  const std::vector<unsigned char> one = TableWriter({{1, std::vector<std::string>(40, "abc")}}).bytes;
  const uint32_t blocks = 20;
  TableWriter shared({});
  shared.bytes.clear();
  shared.put32(blocks);
  for (uint32_t b = 0; b < blocks; ++b) {
    // The id ranges stay apart (0-39, 100-139 and so on), so the shared offset is the only thing
    // wrong with these blocks.
    shared.put32(b * 100);
    shared.put32(b * 100 + 39);
    shared.put32(4 + 12 * blocks);
  }
  shared.bytes.insert(shared.bytes.end(), one.begin() + 16, one.end());
  EXPECT_TRUE(platMessageTableValid(one.data(), static_cast<uint32_t>(one.size())));
  EXPECT_FALSE(platMessageTableValid(shared.bytes.data(), static_cast<uint32_t>(shared.bytes.size())));
}

TEST(PlatModule, LoadsTheMessageLibraryBesideTheProgram) {
  trovtest::PlatformScope platform;
  PlatModule* module = platModuleLoad("trov3Msg.dll");
  ASSERT_NE(module, nullptr) << platErrorText(platLastError());
  EXPECT_NE(platModuleSymbol(module, "QLocGetID"), nullptr);
  EXPECT_EQ(platModuleSymbol(module, "NoSuchExport"), nullptr);

  uint32_t size = 0;
  const unsigned char* table = platModuleMessageTable(module, &size);
  ASSERT_NE(table, nullptr);
  EXPECT_GT(size, 1668u * 8);
  EXPECT_EQ(platModuleMessageTable(module, nullptr), table);  // checked once, then cached
  uint32_t length = 0;
  const char* back = platModuleMessageText(module, 1, &length);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back, length), "B A C K\r\n");
  EXPECT_EQ(platModuleMessageText(module, 7, &length), nullptr);
  platModuleFree(module);
}

TEST(PlatModule, DllEndingIsAnyCase) {
  trovtest::PlatformScope platform;
  PlatModule* module = platModuleLoad("trov3Msg.DLL");
  ASSERT_NE(module, nullptr);
  platModuleFree(module);
}

TEST(PlatModule, LibraryWithoutATableHasNone) {
  trovtest::PlatformScope platform;
  PlatModule* module = platModuleLoad("SDL2.dll");  // the SDL library the platform is built on
  ASSERT_NE(module, nullptr) << platErrorText(platLastError());
  // Starts at 7 so that the call is seen to clear it.
  uint32_t size = 7;
  EXPECT_EQ(platModuleMessageTable(module, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(platModuleMessageText(module, 1, nullptr), nullptr);
  platModuleFree(module);
}

TEST(PlatModule, MissingLibraryKeepsTheLoadersReason) {
  trovtest::PlatformScope platform;
  EXPECT_EQ(platModuleLoad("trovNoSuchLib.dll"), nullptr);
  const std::string reason = platErrorText(platLastError());
  EXPECT_NE(reason.find("libtrovNoSuchLib.so"), std::string::npos) << reason;
  EXPECT_EQ(platModuleLoad(nullptr), nullptr);
  EXPECT_EQ(platModuleLoad(""), nullptr);
  // A folder in the name counts: the library that loads by its bare name is not found when asked
  // for in an empty folder.
  trovtest::TempDir dir;
  EXPECT_EQ(platModuleLoad((dir.str() + "/trov3Msg.dll").c_str()), nullptr);
}

TEST(PlatModule, LibraryThatIsNotOneReportsWhy) {
  trovtest::PlatformScope platform;
  trovtest::TempDir dir;
  // The lib prefix and .so ending go on the last part of the path, so broken.dll in this folder
  // leads here. The file exists, so the load fails on its content and not on the search.
  dir.write("libbroken.so", "this is not a shared object");
  EXPECT_EQ(platModuleLoad((dir.str() + "/broken.dll").c_str()), nullptr);
  EXPECT_NE(platErrorText(platLastError()).find("libbroken.so"), std::string::npos)
      << platErrorText(platLastError());
}

TEST(PlatModule, NullModulesAreHarmless) {
  EXPECT_EQ(platModuleSymbol(nullptr, "QLocGetID"), nullptr);
  EXPECT_EQ(platModuleMessageTable(nullptr, nullptr), nullptr);
  platModuleFree(nullptr);
}

TEST(PlatModule, ModulesLeftOpenCountAsLeaks) {
  trovtest::PlatformScope platform;
  PlatModule* module = platModuleLoad("trov3Msg.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(platform.end(), 1);
  platModuleFree(module);
}

}  // namespace
