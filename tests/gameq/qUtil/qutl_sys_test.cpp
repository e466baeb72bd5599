// Settings in the user and machine parts of the settings store, install
// options, and the system record built from the platform's system facts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "plat_settings.h"
#include "plat_sys.h"
#include "qutl_sys.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Checks stored settings, install options and the system record on a platform started with test
// folders and chosen processor facts. A test calls begin for the platform, then start for the
// registry path, then defines its settings before it writes or reads them. Freeing the settings
// and calling start again plays the next run of the game: what comes back then must have come from
// the store. The setting pointers end with that free, so each run defines them anew. The key
// spells out the path that start's three strings lead to, for tests that look into the store
// directly.
constexpr const char* kKey = "SOFTWARE\\Brightwater\\Kestrel Run\\1.0";

class SysSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    // The settings go first, while the platform they were stored through still exists.
    qSysFreeSettings();
    platform.reset();
  }
  // Starts the platform; machine is the machine part's file ("" for none).
  void begin(const std::string& machine, PlatTestOptions options = {}) {
    // The options hold bare char pointers, so the strings are members that last as long as the
    // platform does.
    game = tree.game().string();
    config = tree.config().string();
    machineFile = machine;
    options.gameFolder = game.c_str();
    options.userSettingsFolder = config.c_str();
    options.machineSettingsFile = machineFile.empty() ? nullptr : machineFile.c_str();
    // The new scope is built before the assignment destroys an old one, so a test that begins
    // twice resets platform in between.
    platform = std::make_unique<trovtest::PlatformScope>(options);
  }
  // A failed ASSERT leaves only this helper; the test that called it goes on, already marked as
  // failed.
  void writeMachine(const char* name, uint32_t value) {
    PlatKey* key = nullptr;
    ASSERT_EQ(platSettingsOpen(PlatHive::Machine, kKey, true, &key), PlatStatus::Ok);
    ASSERT_EQ(platSettingsWrite(key, name, PlatValueType::Dword, &value, 4), PlatStatus::Ok);
    ASSERT_EQ(platSettingsClose(key), PlatStatus::Ok);
  }
  void start() { qSysSetRegistryPath("Brightwater", "Kestrel Run", "1.0"); }
  std::string machineInTree() const { return (tree.root() / "machine.reg").string(); }

  trovtest::GameTree tree;
  std::string game, config, machineFile;
  std::unique_ptr<trovtest::PlatformScope> platform;
};

struct Defined {
  QSetting* vmode;
  QSetting* volume;
  QSetting* stamp;
  QSetting* keys;
  QSetting* machine;
  QSetting* never;
};

// The third argument is the size of a block, 704 bytes for the key map, and is 0 for types with a
// fixed size. Scope 2 belongs to neither part of the store.
Defined define() {
  return {qSysAddSetting("VMode", kQSettingDword, 0, kQScopeUser),
          qSysAddSetting("SoundVolume", kQSettingBinary32, 0, kQScopeUser),
          qSysAddSetting("LastPlayed", kQSettingBinary64, 0, kQScopeUser),
          qSysAddSetting("DefaultCmdMap", 3, 704, kQScopeUser),
          qSysAddSetting("RunDirIndex", kQSettingDword, 0, kQScopeMachine),
          qSysAddSetting("Scratch", kQSettingDword, 0, 2)};
}

TEST_F(SysSettings, RoundTripThroughBothParts) {
  begin(machineInTree());
  start();
  Defined d = define();
  d.vmode->value.u32 = 5;
  d.volume->value.f = 0.75f;
  d.stamp->value.u64 = 0x0123456789ABCDEFull;
  std::memset(d.keys->value.block, 0x5A, 704);
  d.machine->value.u32 = 3;
  d.never->value.u32 = 99;
  ASSERT_EQ(qSysWriteSettings(), 1);
  EXPECT_TRUE(fs::exists(tree.config() / "settings.reg"));
  EXPECT_TRUE(fs::exists(machineInTree()));

  qSysFreeSettings();
  start();
  d = define();
  ASSERT_EQ(qSysReadSettings(), 1);
  EXPECT_EQ(d.vmode->value.u32, 5u);
  EXPECT_EQ(d.volume->value.f, 0.75f);
  EXPECT_EQ(d.stamp->value.u64, 0x0123456789ABCDEFull);
  // The last of the 704 bytes, so a block that was stored or read short would show.
  EXPECT_EQ(static_cast<uint8_t*>(d.keys->value.block)[703], 0x5A);
  EXPECT_EQ(d.machine->value.u32, 3u);
  EXPECT_EQ(d.never->value.u32, 0u);  // scope 2 is never stored
  PlatKey* key = nullptr;
  ASSERT_EQ(platSettingsOpen(PlatHive::User, kKey, false, &key), PlatStatus::Ok);
  PlatValueType type;
  uint32_t size = 0;
  // The store's own types: a Dword setting stays one, while the float is kept as four bytes of
  // binary.
  EXPECT_EQ(platSettingsQuery(key, "VMode", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::Dword);
  EXPECT_EQ(platSettingsQuery(key, "SoundVolume", &type, &size), PlatStatus::Ok);
  EXPECT_EQ(type, PlatValueType::Binary);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(platSettingsQuery(key, "Scratch", &type, &size), PlatStatus::NotFound);
  platSettingsClose(key);
}

TEST_F(SysSettings, StoredValuesOfAnotherSizeAreIgnored) {
  begin(machineInTree());
  start();
  QSetting* wide = qSysAddSetting("Display", kQSettingBinary64, 0, kQScopeUser);
  QSetting* block = qSysAddSetting("Layout", 4, 16, kQScopeUser);
  wide->value.u64 = 0x1111111122222222ull;
  std::memset(block->value.block, 7, 16);
  ASSERT_EQ(qSysWriteSettings(), 1);
  qSysFreeSettings();

  start();  // a later version changed both settings' sizes
  QSetting* narrow = qSysAddSetting("Display", kQSettingDword, 0, kQScopeUser);
  QSetting* bigger = qSysAddSetting("Layout", 4, 32, kQScopeUser);
  // A value other than 0, so that it can be told from one that was cleared. Eight stored bytes do
  // not fit this four-byte setting, and 42 must survive.
  narrow->value.u32 = 42;
  ASSERT_EQ(qSysReadSettings(), 1);
  EXPECT_EQ(narrow->value.u32, 42u);
  // The 16 stored sevens do not fill 32 bytes, so none are copied and the block keeps its zeros.
  EXPECT_EQ(static_cast<uint8_t*>(bigger->value.block)[0], 0);
}

TEST_F(SysSettings, AddSettingRefusesConflictingDefinitions) {
  begin("");
  start();
  QSetting* display = qSysAddSetting("Display", kQSettingDword, 0, kQScopeUser);
  ASSERT_NE(display, nullptr);
  // For a Dword a size of 4 means the same as 0, so this counts as the same definition and returns
  // the existing setting.
  EXPECT_EQ(qSysAddSetting("Display", kQSettingDword, 4, 0), display);  // scope is not updated
  EXPECT_EQ(display->scope, kQScopeUser);
  EXPECT_EQ(qSysAddSetting("Display", kQSettingBinary64, 0, kQScopeUser), nullptr);
  // Four bytes as well, but of another type, which is enough to refuse it.
  EXPECT_EQ(qSysAddSetting("Display", 3, 4, kQScopeUser), nullptr);
  QSetting* block = qSysAddSetting("Block", 5, 10, kQScopeUser);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(qSysAddSetting("Block", 5, 10, kQScopeUser), block);
  EXPECT_EQ(qSysAddSetting("Block", 5, 20, kQScopeUser), nullptr);
  // A block needs at least one byte, and type 8 is refused although 3, 4 and 5 are taken as
  // blocks.
  EXPECT_EQ(qSysAddSetting("Empty", 3, 0, kQScopeUser), nullptr);
  EXPECT_EQ(qSysAddSetting("Odd", 8, 4, kQScopeUser), nullptr);
  EXPECT_EQ(qSysFindSetting("display"), nullptr);  // exact names
  EXPECT_EQ(qSysFindSetting("Block"), block);
}

TEST_F(SysSettings, MissingMachinePartKeepsTheUsersSettings) {
  begin(machineInTree());
  start();
  define().vmode->value.u32 = 8;
  ASSERT_EQ(qSysWriteSettings(), 1);
  qSysFreeSettings();
  // Takes away the machine part alone; the user's settings lie in another file.
  fs::remove(machineInTree());

  start();
  Defined d = define();
  d.machine->value.u32 = 77;
  ASSERT_EQ(qSysReadSettings(), 1);
  EXPECT_EQ(d.vmode->value.u32, 8u);
  EXPECT_EQ(d.machine->value.u32, 77u);  // nothing to read: the default stays
}

TEST_F(SysSettings, UnwritableMachinePartStillSavesTheUsersSettings) {
  // The folder does not exist, so the machine file cannot be created there.
  begin((tree.root() / "no-such-folder" / "machine.reg").string());
  start();
  Defined d = define();
  d.vmode->value.u32 = 6;
  EXPECT_EQ(qSysWriteSettings(), 0);  // the machine setting could not be saved
  qSysFreeSettings();
  start();
  d = define();
  ASSERT_EQ(qSysReadSettings(), 1);
  EXPECT_EQ(d.vmode->value.u32, 6u);
}

TEST_F(SysSettings, NothingStoredReadsNothing) {
  begin("");
  EXPECT_EQ(qSysReadSettings(), 0);  // not ready
  EXPECT_EQ(qSysWriteSettings(), 0);
  start();
  define();
  // Ready this time, but an empty store also gives 0, so 0 does not tell the two cases apart.
  EXPECT_EQ(qSysReadSettings(), 0);
}

TEST_F(SysSettings, InstallOptionsComeFromTheMachinePart) {
  begin(machineInTree());
  start();
  EXPECT_EQ(qSysHasInstallOption(0xFF), 0);
  writeMachine("InstallOptions", 0x00050700);
  // Called again after the write, so that the new value is in effect for the checks below.
  start();
  EXPECT_EQ(qSysHasInstallOption(0xFF), 0);
  // The result is the matching bits and not 1: 0x00050700 & 0x0700 = 0x0700, while & 0xFF gives 0.
  EXPECT_EQ(qSysHasInstallOption(0x0700), 0x0700);
  EXPECT_EQ(qSysHasInstallOption(0x00050000), 0x00050000);
}

TEST_F(SysSettings, SystemRecordFromProcessorFacts) {
  // Bits 8 to 11 of EAX give the family: 0x000906EA gives 6. AuthenticAMD adds 0xC000, so family
  // 15 becomes 0xC00F, and CyrixInstead adds 0x8000 and reports no clock. Bit 23 of EDX,
  // 0x00800000, stands for MMX; it is set in 0x178BFBFF and not in 0x10. In the last row the bit
  // is set but EAX is 0, so the flag stays off.
  struct Case {
    const char* vendor;
    uint32_t eax, edx;
    int32_t type, clock, flags;
  } cases[] = {
      {"GenuineIntel", 0x000906EA, 0x178BFBFF, 6, 3000, kQSysFlagMmx},
      {"AuthenticAMD", 0x00000F4A, 0x178BFBFF, 0xC00F, 3000, kQSysFlagMmx},
      {"AuthenticAMD", 0x00000600, 0x00000010, 0xC006, 3000, 0},
      {"CyrixInstead", 0x00000520, 0x00800010, 0x8005, 0, kQSysFlagMmx},
      {"GenuineIntel", 0x00000000, 0x00800010, 0, 3000, 0},  // MMX needs a signature
  };
  for (const Case& c : cases) {
    PlatTestOptions options;
    options.cpuVendor = c.vendor;
    options.cpuLeaf1Eax = c.eax;
    options.cpuLeaf1Edx = c.edx;
    // 8 * 1048576 KB is 8 GB, which as a count of KB still fits a signed 32-bit field.
    options.memoryKB = 8u << 20;
    begin("", options);
    start();
    QSysInfo info;
    qSysGetInfo(&info);
    EXPECT_STREQ(info.vendor, c.vendor);
    EXPECT_EQ(info.processorType, c.type) << c.vendor << " " << c.eax;
    EXPECT_EQ(info.clockMhz, c.clock) << c.vendor;
    EXPECT_EQ(info.flags, c.flags) << c.vendor << " " << c.eax;
    EXPECT_EQ(info.memoryKB, 8 << 20);
    EXPECT_EQ(info.videoKB, 0);
    EXPECT_EQ(info.soundKB, 0);
    // Null is allowed: the call then returns a record of its own.
    EXPECT_EQ(qSysGetInfo(nullptr)->processorType, c.type);
    EXPECT_EQ(qSysCpuHasMmx(), (c.flags & kQSysFlagMmx) ? 1 : 0);
    // Both go before the next round, whose begin brings other processor facts.
    qSysFreeSettings();
    platform.reset();
  }
}

TEST_F(SysSettings, SignatureTestNeedsAllBitsOf0x630) {
  PlatTestOptions options;
  options.cpuLeaf1Eax = 0x630;
  begin("", options);
  EXPECT_EQ(qSysCpuSignatureTest(), 1);
  platform.reset();
  // 0x620 lacks bit 0x10: 0x620 & 0x630 is 0x620, not 0x630, so a test for any shared bit would
  // wrongly pass.
  options.cpuLeaf1Eax = 0x620;
  begin("", options);
  EXPECT_EQ(qSysCpuSignatureTest(), 0);
}

// Outside a test scope the facts come from the machine itself.
TEST(PlatSys, RealMachineFactsAreFilled) {
  // A scope left over from another test would supply its chosen facts and make the checks below
  // meaningless.
  ASSERT_FALSE(platTestActive());
  EXPECT_GT(platSysMemoryKB(), 0u);
  EXPECT_EQ(platSysSoundMemoryKB(), 0u);
#if defined(__x86_64__) || defined(__i386__)
  PlatCpuInfo cpu;
  platSysCpu(&cpu);
  EXPECT_TRUE(cpu.hasCpuid);
  // CPUID returns the vendor as three registers of four characters, 12 in all.
  EXPECT_EQ(std::strlen(cpu.vendor), 12u);
  EXPECT_GE(cpu.maxLeaf, 1u);
  EXPECT_NE(cpu.leaf1Eax, 0u);
  EXPECT_GT(cpu.mhz, 0u);
#endif
}

}  // namespace
