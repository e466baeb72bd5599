// The settings store: typed values that keep their size, the two hives and
// their files, atomic writes, tolerance of damaged files, and mksettings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plat_files.h"
#include "plat_settings.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEngineKey = "SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0";

// The order of the names is whatever the file system gives. Callers compare with a list of one
// name, where that does not matter; a longer list would have to be sorted first.
std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Runs each test against a store whose files lie in a temporary tree. A test that needs a machine
// file sets machine and calls start() again, because the paths are handed over only when the
// platform begins; calling start() with nothing changed plays a second run of the program, which
// can know only what reached the disk.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Ends the platform while the tree and the path strings it was given still exist.
  void TearDown() override { scope.reset(); }

  // Begins the platform (again, as a new run of the program would) over the
  // same files.
  void start() {
    // The old platform has to end before the new one begins. The assignment below would not do
    // that by itself: it builds the new scope first and only then destroys the old one. It also
    // comes before the strings are reassigned, since the old options were given pointers into
    // them.
    scope.reset();
    game = tree.game().string();
    config = tree.config().string();
    PlatTestOptions o;
    o.gameFolder = game.c_str();
    o.userSettingsFolder = config.c_str();
    // The options hold bare pointers, which is why the paths are kept in members and not in
    // locals. An empty machine path is passed as null, which means no machine file at all.
    o.machineSettingsFile = machine.empty() ? nullptr : machine.c_str();
    scope = std::make_unique<trovtest::PlatformScope>(o);
  }

  fs::path userFile() const { return tree.config() / "settings.reg"; }

  // Returns null when the open fails. The check is an EXPECT because an ASSERT can only be used in
  // a function that returns void, so a test that cannot go on with a null key has to assert that
  // itself.
  PlatKey* open(PlatHive hive, const char* key, bool forWrite) {
    PlatKey* k = nullptr;
    EXPECT_EQ(platSettingsOpen(hive, key, forWrite, &k), PlatStatus::Ok) << key;
    return k;
  }

  uint32_t readDword(PlatKey* k, const char* name) {
    // The size goes in as the room in the buffer and comes out as the size of the value, so the
    // check after the read catches a value shorter than a dword.
    uint32_t v = 0, size = 4;
    EXPECT_EQ(platSettingsRead(k, name, &v, &size), PlatStatus::Ok) << name;
    EXPECT_EQ(size, 4u) << name;
    return v;
  }

  // The scope is declared last and so is destroyed first, before the strings and the folders it
  // works on.
  trovtest::GameTree tree;
  std::string game, config, machine;
  std::unique_ptr<trovtest::PlatformScope> scope;
};

TEST_F(Settings, ValuesKeepTheirTypeAndExactSizeAcrossRuns) {
  // 7 and 256 share no factor, so i * 7 cut to a byte runs through all 256 values, and 704 bytes
  // hold each at least twice. The first four are 0, 7, 14 and 21, the 00,07,0e,15 looked for in
  // the file below.
  std::vector<uint8_t> map(704);
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 7);  // zeros and high bytes too
  const char runDir[] = "..\\game \"quoted\"";
  // The top bit is set, so a value that went through a signed number on its way would show.
  uint32_t vmode = 0x80000005;

  PlatKey* k = open(PlatHive::User, kEngineKey, true);
  ASSERT_EQ(platSettingsWrite(k, "VMode", PlatValueType::Dword, &vmode, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsWrite(k, "DefaultCmdMap", PlatValueType::Binary, map.data(), 704), PlatStatus::Ok);
  ASSERT_EQ(platSettingsWrite(k, "RunDir", PlatValueType::String, runDir, sizeof runDir), PlatStatus::Ok);
  // A value of no bytes may come with a null pointer, and it is still a value: the query after the
  // restart finds it with size 0.
  ASSERT_EQ(platSettingsWrite(k, "Empty", PlatValueType::Binary, nullptr, 0), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  EXPECT_EQ(folderEntries(tree.config()), std::vector<std::string>{"settings.reg"});  // no .tmp left

  // The text of the file is checked as well as the values read back. A change of form made in both
  // the writer and the reader would pass the second check, yet leave existing files unreadable.
  std::string text = trovtest::readFile(userFile());
  EXPECT_NE(text.find("[SOFTWARE\\Halcyra\\Trovlancer 3 EP1\\1.0]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"VMode\"=dword:80000005\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"RunDir\"=\"..\\\\game \\\"quoted\\\"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"DefaultCmdMap\"=hex:00,07,0e,15,"), std::string::npos) << text;

  // From here on the values can only come from the file, not from what the first run held in
  // memory.
  start();
  k = open(PlatHive::User, kEngineKey, false);
  ASSERT_NE(k, nullptr);
  PlatValueType type;
  uint32_t size = 0;
  ASSERT_EQ(platSettingsQuery(k, "VMode", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::Dword);
  EXPECT_EQ(readDword(k, "VMode"), vmode);

  ASSERT_EQ(platSettingsQuery(k, "DefaultCmdMap", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::Binary);
  ASSERT_EQ(size, 704u);
  std::vector<uint8_t> back(704);
  // The size still holds the 704 from the query, which is now the room offered.
  ASSERT_EQ(platSettingsRead(k, "DefaultCmdMap", back.data(), &size), PlatStatus::Ok);
  EXPECT_EQ(back, map);

  ASSERT_EQ(platSettingsQuery(k, "RunDir", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::String);
  ASSERT_EQ(size, sizeof runDir);  // with its terminator
  char text2[64];
  ASSERT_EQ(platSettingsRead(k, "RunDir", text2, &size), PlatStatus::Ok);
  EXPECT_STREQ(text2, runDir);

  ASSERT_EQ(platSettingsQuery(k, "Empty", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::Binary);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, SizeProbeThenReadAndTooSmallABuffer) {
  PlatKey* k = open(PlatHive::User, kEngineKey, true);
  const char cfg[] = "keys\\pilot.qrd";
  ASSERT_EQ(platSettingsWrite(k, "ActiveCtlCfg", PlatValueType::String, cfg, sizeof cfg), PlatStatus::Ok);

  uint32_t size = 0;
  // With a null buffer the size passed in does not matter: the call succeeds and only reports the
  // room needed.
  ASSERT_EQ(platSettingsRead(k, "ActiveCtlCfg", nullptr, &size), PlatStatus::Ok);
  EXPECT_EQ(size, sizeof cfg);
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  // The value takes 15 bytes, 14 characters and the terminator, so 4 are too few. The call then
  // puts the needed 15 in size, and a caller can make room and try again.
  size = 4;
  EXPECT_EQ(platSettingsRead(k, "ActiveCtlCfg", buf, &size), PlatStatus::BufferTooSmall);
  EXPECT_EQ(size, sizeof cfg);
  EXPECT_EQ(buf[0], '#');  // nothing written on failure
  // Has to be set anew, since the failed read replaced it with the size of the value.
  size = sizeof buf;
  ASSERT_EQ(platSettingsRead(k, "ActiveCtlCfg", buf, &size), PlatStatus::Ok);
  EXPECT_EQ(size, sizeof cfg);
  EXPECT_STREQ(buf, cfg);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, MissingKeysAndValuesAreNotFound) {
  // Starts as a pointer that is not null, to show that a failed open clears it and does not leave
  // the caller with a stale key.
  PlatKey* k = reinterpret_cast<PlatKey*>(1);
  EXPECT_EQ(platSettingsOpen(PlatHive::User, kEngineKey, false, &k), PlatStatus::NotFound);
  EXPECT_EQ(k, nullptr);

  k = open(PlatHive::User, kEngineKey, true);  // creates the key
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  k = open(PlatHive::User, "software\\HALCYRA\\trovlancer 3 ep1\\1.0", false);  // any letter case
  ASSERT_NE(k, nullptr);
  uint32_t size = 0;
  uint32_t v = 0;
  EXPECT_EQ(platSettingsQuery(k, "Display", nullptr, &size), PlatStatus::NotFound);
  size = 4;
  EXPECT_EQ(platSettingsRead(k, "Display", &v, &size), PlatStatus::NotFound);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);

  // Without a machine file the machine hive has no keys and cannot be written.
  EXPECT_EQ(platSettingsOpen(PlatHive::Machine, kEngineKey, false, &k), PlatStatus::NotFound);
  EXPECT_EQ(platSettingsOpen(PlatHive::Machine, kEngineKey, true, &k), PlatStatus::AccessDenied);
  EXPECT_EQ(k, nullptr);
}

TEST_F(Settings, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
  PlatKey* k = open(PlatHive::User, "Software\\Quavel\\Trovlancer3\\1.0", true);
  uint32_t one = 1, two = 2;
  ASSERT_EQ(platSettingsWrite(k, "SoundVolume", PlatValueType::Dword, &one, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsWrite(k, "SOUNDVOLUME", PlatValueType::Dword, &two, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  // Opens the key made above in another spelling. The header and the value name in the file must
  // both stay as first written, while the value itself is the later one, 2.
  k = open(PlatHive::User, "SOFTWARE\\QUAVEL\\TROVLANCER3\\1.0", true);
  ASSERT_EQ(platSettingsWrite(k, "Other", PlatValueType::Dword, &one, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);

  std::string text = trovtest::readFile(userFile());
  EXPECT_NE(text.find("[Software\\Quavel\\Trovlancer3\\1.0]\n\"SoundVolume\"=dword:00000002\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("QUAVEL"), std::string::npos) << text;
  EXPECT_EQ(text.find("SOUNDVOLUME"), std::string::npos) << text;
}

struct BadWrite {
  const char* what;
  PlatValueType type;
  std::vector<uint8_t> data;
};

TEST_F(Settings, ValuesThatCannotBeKeptAsTheyAreAreRefused) {
  // The string cases fail because the file keeps one value to a line and a string ends at its
  // first NUL. In hex a byte takes two digits and a comma, so 30000 bytes need about 90000
  // characters, while the 20000 further down need about 60000 and are accepted.
  const BadWrite cases[] = {
      {"dword of three bytes", PlatValueType::Dword, {1, 2, 3}},
      {"dword of eight bytes", PlatValueType::Dword, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"string without terminator", PlatValueType::String, {'a', 'b'}},
      {"empty string", PlatValueType::String, {}},
      {"string with a line break", PlatValueType::String, {'a', '\n', 'b', 0}},
      {"string with an inner terminator", PlatValueType::String, {'a', 0, 'b', 0}},
      {"binary too long for one line", PlatValueType::Binary, std::vector<uint8_t>(30000, 0xAB)},
  };
  // All the cases write to the same name, so the one query after the loop shows that none of them
  // left anything behind, not even a cut value.
  PlatKey* k = open(PlatHive::User, kEngineKey, true);
  for (const BadWrite& c : cases)
    EXPECT_EQ(platSettingsWrite(k, "V", c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
              PlatStatus::InvalidArg)
        << c.what;
  uint32_t size = 0;
  EXPECT_EQ(platSettingsQuery(k, "V", nullptr, &size), PlatStatus::NotFound);
  std::vector<uint8_t> big(20000, 0xCD);  // still fits a line
  EXPECT_EQ(platSettingsWrite(k, "Big", PlatValueType::Binary, big.data(), 20000), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);

  k = open(PlatHive::User, kEngineKey, false);
  uint32_t v = 7;
  EXPECT_EQ(platSettingsWrite(k, "V", PlatValueType::Dword, &v, 4), PlatStatus::AccessDenied);  // opened for reading
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, HiveThatCannotBeWrittenIsAccessDenied) {
  tree.write("blocker", "a file where a folder should be");
  fs::create_directories(tree.root() / "isafolder.reg");
  // Three ways in which the file cannot be made: its folder is really a file, its own name is
  // taken by a folder, and its folder does not exist. The refusal comes at the open, before any
  // value is written, so a caller learns of it early.
  const std::string cases[] = {
      (tree.root() / "blocker" / "machine.reg").string(),
      (tree.root() / "isafolder.reg").string(),
      (tree.root() / "missing" / "machine.reg").string(),
  };
  for (const std::string& file : cases) {
    machine = file;
    start();
    PlatKey* k = nullptr;
    EXPECT_EQ(platSettingsOpen(PlatHive::Machine, kEngineKey, true, &k), PlatStatus::AccessDenied) << file;
    EXPECT_EQ(k, nullptr);
  }

  // Permission bits bind everyone but the superuser.
  if (geteuid() != 0) {
    machine = (tree.root() / "ro" / "machine.reg").string();
    fs::create_directories(tree.root() / "ro");
    start();
    PlatKey* k = open(PlatHive::Machine, kEngineKey, true);
    uint32_t opts = 0x00050700;
    ASSERT_EQ(platSettingsWrite(k, "InstallOptions", PlatValueType::Dword, &opts, 4), PlatStatus::Ok);
    ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
    // The file was written while the folder still allowed it. Now the folder takes no new files,
    // which rules out a temporary file beside the old one, and the file itself is read-only as
    // well.
    fs::permissions(tree.root() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(machine, fs::perms::owner_read);
    start();
    EXPECT_EQ(platSettingsOpen(PlatHive::Machine, kEngineKey, true, &k), PlatStatus::AccessDenied);
    k = open(PlatHive::Machine, kEngineKey, false);  // reading still works
    EXPECT_EQ(readDword(k, "InstallOptions"), opts);
    EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
  }
}

TEST_F(Settings, FailedWriteLeavesTheOldFileWholeAndALaterCloseRetries) {
  PlatKey* k = open(PlatHive::User, kEngineKey, true);
  uint32_t v = 1;
  ASSERT_EQ(platSettingsWrite(k, "Display", PlatValueType::Dword, &v, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  std::string before = trovtest::readFile(userFile());

  // The store writes to this name first and then puts the result in place of the real file. A
  // folder of the same name stops the first step, so the old file is never touched.
  fs::create_directory(tree.config() / "settings.reg.tmp");  // the temporary file cannot be made
  k = open(PlatHive::User, kEngineKey, true);
  v = 2;
  ASSERT_EQ(platSettingsWrite(k, "Display", PlatValueType::Dword, &v, 4), PlatStatus::Ok);
  // Catches what the failed write prints, so that it does not clutter the test output; the text
  // itself is not checked.
  testing::internal::CaptureStderr();
  EXPECT_NE(platSettingsClose(k), PlatStatus::Ok);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(trovtest::readFile(userFile()), before);

  fs::remove(tree.config() / "settings.reg.tmp");
  k = open(PlatHive::User, kEngineKey, true);  // the change is still held
  EXPECT_EQ(readDword(k, "Display"), 2u);
  // Nothing was written through this key, yet the close saves the 2 still held from the failed
  // attempt. The restart below proves that it reached the disk.
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  EXPECT_EQ(folderEntries(tree.config()), std::vector<std::string>{"settings.reg"});
  start();
  k = open(PlatHive::User, kEngineKey, false);
  EXPECT_EQ(readDword(k, "Display"), 2u);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, DamagedLinesAreSkippedWithOneWarningThatNamesThem) {
  std::string text =
      "\"Orphan\"=dword:00000001\n"  // before any key
      "; a comment\n"
      "[K]\r\n"
      "\"Good\"=dword:0000002a\r\n"
      "\"Short\"=dword:\n"
      "\"Hex\"=hex:01,zz\n"
      "\"Open\"=\"unterminated\n"
      "\"Esc\"=\"a\\qb\"\n"
      "\"Trail\"=\"x\" junk\n"
      "garbage\n"
      "\"Long\"=hex:" + std::string(70 * 1024, '0') + "\n"
      "  \"Path\"=\"..\\\\data\"  \n"
      "\"Dup\"=dword:00000001\n"
      "\"DUP\"=dword:00000002\n"
      "[Broken\n"
      "\"Lost\"=dword:00000003\n"
      "[L]\n"
      "\"Bytes\"=hex:\n";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the store opens it.
  std::ofstream(userFile(), std::ios::binary) << text;

  // Capturing starts before the open because that is when the file is read and the warning
  // printed.
  testing::internal::CaptureStderr();
  PlatKey* k = open(PlatHive::User, "K", false);
  std::string err = testing::internal::GetCapturedStderr();
  // One line break means one warning for the whole file, however many lines are bad.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("10 unreadable lines kept as written (lines 1, 5, 6, 7, 8, 9, 10, 11, 15, 16)"),
            std::string::npos)
      << err;

  EXPECT_EQ(readDword(k, "Good"), 42u);
  EXPECT_EQ(readDword(k, "Dup"), 2u);  // a later duplicate wins
  char path[16];
  uint32_t size = sizeof path;
  ASSERT_EQ(platSettingsRead(k, "Path", path, &size), PlatStatus::Ok);
  EXPECT_STREQ(path, "..\\data");
  for (const char* name : {"Orphan", "Short", "Hex", "Open", "Esc", "Trail", "Long", "Lost"})
    EXPECT_EQ(platSettingsQuery(k, name, nullptr, &size), PlatStatus::NotFound) << name;
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
  k = open(PlatHive::User, "L", false);
  // An empty hex value is a good value of size 0, unlike the damaged ones above, which are not
  // found at all.
  EXPECT_EQ(platSettingsQuery(k, "Bytes", nullptr, &size), PlatStatus::Ok);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, UnreadableLinesAreKeptWhenTheFileIsWrittenAgain) {
  std::ofstream(userFile(), std::ios::binary) << "\"Orphan\"=dword:00000001\n"
                                                 "[K]\n"
                                                 "\"Good\"=dword:00000002\n"
                                                 "\"Typo\"=dwrod:3\n"
                                                 "[Broken\n"
                                                 "\"Lost\"=dword:00000004\n";
  testing::internal::CaptureStderr();
  PlatKey* k = open(PlatHive::User, "K", true);
  uint32_t v = 5;
  ASSERT_EQ(platSettingsWrite(k, "New", PlatValueType::Dword, &v, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("4 unreadable lines kept as written (lines 1, 4, 5, 6)"), std::string::npos) << err;

  std::string text = trovtest::readFile(userFile());
  for (const char* line : {"\"Orphan\"=dword:00000001\n", "\"Typo\"=dwrod:3\n", "[Broken\n",
                           "\"Lost\"=dword:00000004\n", "\"Good\"=dword:00000002\n", "\"New\"=dword:00000005\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // The bad line stays in its key's part; lines outside any key stay outside all keys.
  EXPECT_LT(text.find("[K]"), text.find("\"Typo\""));
  // Written back behind [K], a line such as "Lost", which is well formed in itself, could become a
  // value of K at the next read. Ahead of the first header it stays without a key.
  EXPECT_LT(text.find("\"Lost\""), text.find("[K]"));

  // Read again: the same values, the same lines reported, nothing gained or lost.
  start();
  testing::internal::CaptureStderr();
  k = open(PlatHive::User, "K", false);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("4 unreadable lines"), std::string::npos) << err;
  EXPECT_EQ(readDword(k, "Good"), 2u);
  EXPECT_EQ(readDword(k, "New"), 5u);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, HandWrittenValueFormsAreTheFormsMksettingsTakes) {
  // The bytes of a dword are listed low byte first. Digits are decimal unless 0x comes before them
  // or they have the eight-digit form the store writes: dword:1 gives 1, but dword:0000002a gives
  // 42.
  struct Case {
    const char* text;
    PlatValueType type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"dword:1", PlatValueType::Dword, {1, 0, 0, 0}},
      {"dword:4294967295", PlatValueType::Dword, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"dword:0x1F", PlatValueType::Dword, {0x1F, 0, 0, 0}},
      {"dword:0000002a", PlatValueType::Dword, {0x2A, 0, 0, 0}},  // the written form: eight hex digits
      {"hex:01,FE", PlatValueType::Binary, {0x01, 0xFE}},
      {"hex:", PlatValueType::Binary, {}},
      {"string:..\\game", PlatValueType::String, {'.', '.', '\\', 'g', 'a', 'm', 'e', 0}},
      {"\"a \\\"b\\\"\"", PlatValueType::String, {'a', ' ', '"', 'b', '"', 0}},
  };
  // 4294967296 is one more than 32 bits can hold, and 0x123456789 has a digit too many. 12a has a
  // hex digit but neither 0x nor eight digits, and a byte in a hex list needs both its digits.
  const char* const bad[] = {"dword:", "dword:-1", "dword:4294967296", "dword:0x", "dword:0x123456789",
                             "dword:12a", "hex:1,2", "float:1", "string:tab\there", "\"open"};
  std::string file;
  for (size_t i = 0; i < std::size(cases); ++i) file += "\"V" + std::to_string(i) + "\"=" + cases[i].text + "\n";
  std::ofstream(userFile(), std::ios::binary) << "[K]\n" << file;
  start();
  PlatKey* k = open(PlatHive::User, "K", false);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<uint8_t> parsed;
    PlatValueType type;
    ASSERT_TRUE(platSettingsParseValue(cases[i].text, &type, &parsed)) << cases[i].text;
    EXPECT_EQ(type, cases[i].type) << cases[i].text;
    EXPECT_EQ(parsed, cases[i].bytes) << cases[i].text;
    // Written by hand in the file, the value reads back.
    std::vector<uint8_t> back(64);
    uint32_t size = static_cast<uint32_t>(back.size());
    std::string name = "V" + std::to_string(i);
    ASSERT_EQ(platSettingsRead(k, name.c_str(), back.data(), &size), PlatStatus::Ok) << cases[i].text;
    // Cuts the 64-byte buffer to what was read, since comparing vectors compares their lengths
    // too.
    back.resize(size);
    EXPECT_EQ(back, cases[i].bytes) << cases[i].text;
  }
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
  for (const char* text : bad) {
    std::vector<uint8_t> parsed;
    PlatValueType type;
    EXPECT_FALSE(platSettingsParseValue(text, &type, &parsed)) << text;
  }
}

TEST_F(Settings, HiveIsReadAgainWhenItsFileChanged) {
  PlatKey* k = open(PlatHive::User, kEngineKey, true);
  uint32_t v = 1;
  ASSERT_EQ(platSettingsWrite(k, "Display", PlatValueType::Dword, &v, 4), PlatStatus::Ok);
  ASSERT_EQ(platSettingsClose(k), PlatStatus::Ok);

  // Changes the file behind the back of the running store. There is no start() after it, so the 9
  // can only come from the store noticing the change at the next open.
  std::ofstream(userFile(), std::ios::binary) << "[" << kEngineKey << "]\n\"Display\"=dword:00000009\n\"New\"=hex:01\n";
  k = open(PlatHive::User, kEngineKey, false);
  EXPECT_EQ(readDword(k, "Display"), 9u);
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
}

TEST_F(Settings, KeysLeftOpenAreCountedAtTheEndOfATest) {
  PlatKey* k = nullptr;
  ASSERT_EQ(platSettingsOpen(PlatHive::User, kEngineKey, true, &k), PlatStatus::Ok);
  // Returns how many handles are still open, here the one key that was never closed.
  EXPECT_EQ(scope->end(), 1);
}

// Does without the fixture, which would always name a settings folder. Home and the config folder
// point at an empty temporary folder, so anything the store put there would be found at the end.
TEST(SettingsPlace, WithoutAFolderATestUsesAFreshTemporaryOneAndNeverTheHome) {
  trovtest::TempDir home;
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because the setenv below may invalidate the pointer from getenv. After that xdg only
  // tells whether the variable was set, and the old value is taken from the copy.
  std::string oldXdg = xdg ? xdg : "";
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  trovtest::GameTree tree;
  std::string game = tree.game().string();
  PlatTestOptions o;
  o.gameFolder = game.c_str();
  std::string file;
  {
    trovtest::PlatformScope scope(o);
    PlatKey* k = nullptr;
    ASSERT_EQ(platSettingsOpen(PlatHive::User, kEngineKey, true, &k), PlatStatus::Ok);
    uint32_t v = 3;
    EXPECT_EQ(platSettingsWrite(k, "Display", PlatValueType::Dword, &v, 4), PlatStatus::Ok);
    EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
    file = platSettingsHiveFile(PlatHive::User);
    // rfind with position 0 can match only at the very start, so this asks whether the path begins
    // with the temporary folder.
    EXPECT_EQ(file.rfind(platTempFolderNative() + "/", 0), 0u) << file;
    EXPECT_TRUE(fs::exists(file));
  }
  EXPECT_FALSE(fs::exists(file));  // went with the test's temporary folder
  EXPECT_TRUE(fs::is_empty(home.path()));
  setenv("HOME", oldHome.c_str(), 1);
  if (xdg) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// ---- mksettings -----------------------------------------------------------

int runTool(const std::vector<std::string>& args) {
  std::string tool = std::string(TROV_BIN_DIR) + "/mksettings";
  // The entries point into tool and args, which outlive the call, and the list ends with the null
  // that execv needs. It is built before the fork, so the child has little left to do but start
  // the tool.
  std::vector<char*> argv;
  argv.push_back(tool.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    // Sends the tool's error messages to nowhere, as many of the calls are meant to fail.
    if (devnull >= 0) dup2(devnull, 2);
    execv(tool.c_str(), argv.data());
    // Reached only if execv failed. _exit leaves at once, without running the exit handlers or
    // flushing the output buffers that the child copied from the test program.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Settings, ToolWritesAMachineFileTheStoreReads) {
  machine = (tree.game() / "machine.reg").string();
  // The arguments are the file, a key, and then values for that key; one without an equals sign
  // starts another key, so Pair and those after it go into Other\Key.
  ASSERT_EQ(runTool({machine, kEngineKey, "InstallOptions=dword:0x00050700", "RunDir=string:..\\game",
                     "Other\\Key", "Pair=hex:01,fe", "Count=dword:12", "Written=dword:0000002a",
                     "Quoted=\"q\""}),
            0);
  start();
  PlatKey* k = open(PlatHive::Machine, kEngineKey, false);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(readDword(k, "InstallOptions"), 0x00050700u);
  char dir[16];
  uint32_t size = sizeof dir;
  ASSERT_EQ(platSettingsRead(k, "RunDir", dir, &size), PlatStatus::Ok);
  // Seven characters and the terminator, which the tool adds itself.
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(dir, "..\\game");
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);
  k = open(PlatHive::Machine, "other\\key", false);
  uint8_t pair[4];
  size = sizeof pair;
  ASSERT_EQ(platSettingsRead(k, "Pair", pair, &size), PlatStatus::Ok);
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(pair[0], 0x01);
  EXPECT_EQ(pair[1], 0xFE);
  EXPECT_EQ(readDword(k, "Count"), 12u);
  EXPECT_EQ(readDword(k, "Written"), 42u);  // the form the store writes
  char q[4];
  size = sizeof q;
  ASSERT_EQ(platSettingsRead(k, "Quoted", q, &size), PlatStatus::Ok);
  EXPECT_STREQ(q, "q");
  EXPECT_EQ(platSettingsClose(k), PlatStatus::Ok);

  // Bad arguments write nothing at all.
  std::string before = trovtest::readFile(machine);
  // In two of these a good value comes before a bad one. The file must not change there either, so
  // the tool has to check every argument before it writes.
  const std::vector<std::vector<std::string>> bad = {
      {machine},
      {machine, kEngineKey},
      {machine, "InstallOptions=dword:1"},  // no key
      {machine, kEngineKey, "A=dword:1", "B=dword:0x100000000"},
      {machine, kEngineKey, "A=dword:-1"},
      {machine, kEngineKey, "A=hex:1,2"},
      {machine, kEngineKey, "A=float:1"},
      {machine, kEngineKey, "A=dword:1", "B=string:two\tparts"},
  };
  for (const auto& args : bad) {
    EXPECT_NE(runTool(args), 0) << args.back();
    EXPECT_EQ(trovtest::readFile(machine), before) << args.back();
  }
  // Here the arguments are good but the folder is missing, and the tool must report that by its
  // exit code.
  EXPECT_NE(runTool({(tree.root() / "missing" / "machine.reg").string(), kEngineKey, "A=dword:1"}), 0);
}

}  // namespace
