/*
 * Keeps one process-wide store: a linked list of settings, the key path they live under, the
 * installer's option word and a system record. Setting the path empties the list, marks the store
 * ready and runs detection, so it comes first; settings are then added, filled by a read and later
 * saved by a write. Values pass straight between the store and the memory that callers hold
 * pointers to. Reads and writes return 0 until a path has been set.
 */
#include "qutl_sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_settings.h"
#include "plat_sys.h"
#include "qvid.h"

namespace {

// ready gates opening the key; qSysFreeSettings drops it together with the key and the list.
struct Store {
  bool ready = false;
  std::string key;  // "SOFTWARE\company\product\version"
  QSetting* settings = nullptr;
  uint32_t installOptions = 0;
  QSysInfo info{};
};
Store gStore;

bool isBlock(int32_t type) { return type >= kQSettingBlockFirst && type <= kQSettingBlockLast; }

// Scalar types ignore the caller's size, so a dword added with size 0 still gets 4; only block
// types keep the size they were given.
int32_t sizeOfType(int32_t type, int32_t size) {
  if (type == kQSettingDword || type == kQSettingBinary32) return 4;
  if (type == kQSettingBinary64) return 8;
  return size;
}

// Scalars live inside the union and blocks behind its pointer, so this picks the address whose
// bytes are transferred.
void* valueOf(QSetting* s) { return isBlock(s->type) ? s->value.block : static_cast<void*>(&s->value); }

bool stored(const QSetting* s) { return s->scope == kQScopeUser || s->scope == kQScopeMachine; }

bool anyOfScope(int32_t scope) {
  for (QSetting* s = gStore.settings; s; s = s->next)
    if (s->scope == scope) return true;
  return false;
}

PlatKey* openKey(PlatHive hive, bool forWrite) {
  PlatKey* key = nullptr;
  if (platSettingsOpen(hive, gStore.key.c_str(), forWrite, &key) != PlatStatus::Ok) return nullptr;
  return key;
}

// The word is zeroed first, so an absent key, a failed read or a length other than 4 bytes leaves
// no options set.
void readInstallOptions() {
  gStore.installOptions = 0;
  if (!gStore.ready) return;
  PlatKey* machine = openKey(PlatHive::Machine, false);
  if (!machine) return;
  uint32_t value = 0, size = sizeof value;
  PlatValueType type;
  uint32_t have = 0;
  if (platSettingsQuery(machine, "InstallOptions", &type, &have) == PlatStatus::Ok && have == 4 &&
      platSettingsRead(machine, "InstallOptions", &value, &size) == PlatStatus::Ok && size == 4)
    gStore.installOptions = value;
  platSettingsClose(machine);
}

// The family is bits 8 to 11 of leaf 1 EAX, without the extended family. AuthenticAMD with EAX
// 0x612 gives 0x8000 | 0x4000 | 6 = 0xC006; GenuineIntel with the same EAX gives 6.
int32_t processorType(const PlatCpuInfo& cpu) {
  if (!cpu.hasCpuid) return 4;  // a processor without CPUID is taken for an 80486
  int32_t type = 0;
  if (std::strcmp(cpu.vendor, "GenuineIntel") != 0) {
    type |= 0x8000;
    if (std::strcmp(cpu.vendor, "AuthenticAMD") == 0) type |= 0x4000;
  }
  // Without leaf 1 there is no family to extract, so 0xFFFF replaces the vendor bits as well.
  if (cpu.maxLeaf < 1) return 0xFFFF;
  return type | static_cast<int32_t>((cpu.leaf1Eax >> 8) & 0xF);
}

int32_t clockMhz(const PlatCpuInfo& cpu) {
  if (std::strcmp(cpu.vendor, "GenuineIntel") != 0 && std::strcmp(cpu.vendor, "AuthenticAMD") != 0) return 0;
  uint32_t features = cpu.hasCpuid ? cpu.leaf1Edx : 0;
  // Bit 4 of EDX reports the time-stamp counter. When it is clear, a low type byte of 3 or more
  // still lets the clock through.
  if (!(features & (1u << 4)) && (processorType(cpu) & 0xFF) < 3) return 0;
  return cpu.mhz > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(cpu.mhz);
}

}  // namespace

void qSysSetRegistryPath(const char* company, const char* product, const char* version) {
  // Frees every setting, so pointers from earlier adds or lookups dangle after this call.
  qSysFreeSettings();
  gStore.key = std::string("SOFTWARE\\") + (company ? company : "") + "\\" + (product ? product : "") + "\\" +
               (version ? version : "");
  gStore.settings = nullptr;
  // Must precede qSysDetect, which reads the install options only from a ready store.
  gStore.ready = true;
  qSysDetect(&gStore.info);
}

QSetting* qSysAddSetting(const char* name, int32_t type, int32_t size, int32_t scope) {
  if (!name || type < kQSettingDword || type > kQSettingBlockLast) return nullptr;
  size = sizeOfType(type, size);
  // A match returns the same object with its value and scope untouched; the scope passed in is
  // ignored.
  if (QSetting* existing = qSysFindSetting(name)) {
    // Another type or size would let the caller write past the value it holds.
    return existing->type == type && existing->size == size ? existing : nullptr;
  }
  // Scalars already have a fixed size here, so this turns away only empty or negative blocks.
  if (size <= 0) return nullptr;
  auto* s = static_cast<QSetting*>(std::calloc(1, sizeof(QSetting)));
  if (!s) return nullptr;
  s->name = static_cast<char*>(std::malloc(std::strlen(name) + 1));
  if (isBlock(type)) s->value.block = std::calloc(1, static_cast<size_t>(size));
  // The setting is not linked yet, and free accepts null, so one path cleans up whichever
  // allocation failed.
  if (!s->name || (isBlock(type) && !s->value.block)) {
    std::free(s->name);
    if (isBlock(type)) std::free(s->value.block);
    std::free(s);
    return nullptr;
  }
  std::strcpy(s->name, name);
  s->type = type;
  s->size = size;
  s->scope = scope;
  s->next = gStore.settings;
  gStore.settings = s;
  return s;
}

QSetting* qSysFindSetting(const char* name) {
  if (!name) return nullptr;
  for (QSetting* s = gStore.settings; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

// Returns 1 once either part opens, even if no value matched.
int qSysReadSettings() {
  if (!gStore.ready) return 0;
  // Each part is read on its own: a missing machine part keeps the user's settings.
  PlatKey* user = openKey(PlatHive::User, false);
  PlatKey* machine = openKey(PlatHive::Machine, false);
  if (!user && !machine) return 0;
  for (QSetting* s = gStore.settings; s; s = s->next) {
    if (!stored(s)) continue;
    PlatKey* key = s->scope == kQScopeUser ? user : machine;
    if (!key) continue;
    PlatValueType type;
    uint32_t size = 0;
    // The length must match exactly: a stored 12-byte block is skipped for a 16-byte setting,
    // which keeps its present value.
    if (platSettingsQuery(key, s->name, &type, &size) != PlatStatus::Ok || size != static_cast<uint32_t>(s->size))
      continue;
    platSettingsRead(key, s->name, valueOf(s), &size);
  }
  if (user) platSettingsClose(user);
  if (machine) platSettingsClose(machine);
  return 1;
}

// Failures are collected rather than ending the loop. With nothing to store, neither key is opened
// and the result is 1.
int qSysWriteSettings() {
  if (!gStore.ready) return 0;
  // A part is opened only when a setting lives there, and one part that
  // cannot be written does not stop the other.
  PlatKey* user = anyOfScope(kQScopeUser) ? openKey(PlatHive::User, true) : nullptr;
  PlatKey* machine = anyOfScope(kQScopeMachine) ? openKey(PlatHive::Machine, true) : nullptr;
  bool ok = true;
  for (QSetting* s = gStore.settings; s; s = s->next) {
    if (!stored(s)) continue;
    PlatKey* key = s->scope == kQScopeUser ? user : machine;
    PlatValueType type = s->type == kQSettingDword ? PlatValueType::Dword : PlatValueType::Binary;
    // Keys were opened for each scope in use, so a null key here means that the open failed.
    if (!key || platSettingsWrite(key, s->name, type, valueOf(s), static_cast<uint32_t>(s->size)) != PlatStatus::Ok)
      ok = false;
  }
  // A failed close also counts as a failed save.
  if (user && platSettingsClose(user) != PlatStatus::Ok) ok = false;
  if (machine && platSettingsClose(machine) != PlatStatus::Ok) ok = false;
  return ok ? 1 : 0;
}

void qSysFreeSettings() {
  QSetting* s = gStore.settings;
  while (s) {
    // The link must be read before its node is freed.
    QSetting* next = s->next;
    if (isBlock(s->type)) std::free(s->value.block);
    std::free(s->name);
    std::free(s);
    s = next;
  }
  gStore.settings = nullptr;
  gStore.key.clear();
  gStore.ready = false;
}

// Returns the matching bits, not 1: options 0x05 with mask 0x06 give 0x04. Nonzero means at least
// one requested bit is set.
int32_t qSysHasInstallOption(int32_t mask) { return static_cast<int32_t>(gStore.installOptions) & mask; }

void qSysCpuVendor(QSysInfo* record) {
  PlatCpuInfo cpu;
  platSysCpu(&cpu);
  // Without CPUID the record's vendor is left alone; qSysDetect has already zeroed it.
  if (cpu.hasCpuid) std::snprintf(record->vendor, sizeof record->vendor, "%s", cpu.vendor);
}

int qSysCpuHasMmx() {
  PlatCpuInfo cpu;
  platSysCpu(&cpu);
  return cpu.hasCpuid && cpu.leaf1Eax != 0 && (cpu.leaf1Edx & (1u << 23)) ? 1 : 0;
}

int qSysCpuSignatureTest() {
  PlatCpuInfo cpu;
  platSysCpu(&cpu);
  // Tests that four bits are set, not equality: signatures 0x634 and 0x673 both pass, while 0x652
  // gives 0x610 and fails.
  return (cpu.leaf1Eax & 0x630) == 0x630 ? 1 : 0;
}

int32_t qSysMemoryKB() {
  uint32_t kb = platSysMemoryKB();
  // Clamps so that a large unsigned count does not turn negative.
  return kb > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(kb);
}

int qSysDetect(QSysInfo* record) {
  readInstallOptions();
  // Clears fields that detection does not fill, and the flags, which are only ORed in below.
  std::memset(record, 0, sizeof *record);
  PlatCpuInfo cpu;
  platSysCpu(&cpu);
  qSysCpuVendor(record);
  record->processorType = processorType(cpu);
  record->clockMhz = clockMhz(cpu);
  if (qSysCpuHasMmx()) record->flags |= kQSysFlagMmx;
  record->memoryKB = qSysMemoryKB();
  // Needs both a counted driver and a bit in the low byte of the install options, so options of
  // 0x100 alone do not set the flag. The count is the one at the time of this call.
  if (qVidGetDriverCount() > 0 && (gStore.installOptions & 0xFF)) record->flags |= kQSysFlagHardware3D;
  uint32_t sound = platSysSoundMemoryKB();
  record->soundKB = sound > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(sound);
  return 0;
}

QSysInfo* qSysGetInfo(QSysInfo* record) {
  // Null gives the shared record itself, which a later qSysSetRegistryPath overwrites; otherwise
  // the caller gets a snapshot.
  if (!record) return &gStore.info;
  *record = gStore.info;
  return record;
}
