// Player settings kept as named, typed values in the settings store (user
// part for scope 1, machine part for scope 0), the installer's options, and
// the system record the detail rules read.
#pragma once

#include <cstddef>
#include <cstdint>

// Setting types: 0 a 32-bit value stored as a dword; 1 a 32-bit value stored
// as bytes; 2 a 64-bit value stored as bytes; 3..7 a block of size bytes.
constexpr int32_t kQSettingDword = 0;
constexpr int32_t kQSettingBinary32 = 1;
constexpr int32_t kQSettingBinary64 = 2;
constexpr int32_t kQSettingBlockFirst = 3;
constexpr int32_t kQSettingBlockLast = 7;

constexpr int32_t kQScopeMachine = 0;
constexpr int32_t kQScopeUser = 1;

// The value comes first: modules keep the pointer a lookup gave them and read
// or write the value through it.
struct QSetting {
  union {
    uint32_t u32;
    int32_t i32;
    float f;
    uint64_t u64;
    void* block;  // types 3..7: an owned, zero-filled block of size bytes
  } value;
  int32_t type;
  int32_t size;
  char* name;
  int32_t scope;  // 1 user, 0 machine, anything else: never read or written
  QSetting* next;
};
static_assert(offsetof(QSetting, value) == 0, "the value is the setting's first field");

struct QSysInfo {
  char vendor[16];
  int32_t processorType;  // family; 0x8000 not GenuineIntel; 0x4000 AuthenticAMD
  int32_t clockMhz;
  int32_t flags;  // kQSysFlagMmx, kQSysFlagHardware3D
  int32_t memoryKB;
  int32_t videoKB;  // not filled here
  int32_t soundKB;
  int32_t reserved[2];
};
constexpr int32_t kQSysFlagMmx = 0x01;
constexpr int32_t kQSysFlagHardware3D = 0x40;

void qSysSetRegistryPath(const char* company, const char* product, const char* version);
// The existing setting of that name when its type and size agree; null when
// they do not, for a block type of size 0, or for an unknown type.
QSetting* qSysAddSetting(const char* name, int32_t type, int32_t size, int32_t scope);
QSetting* qSysFindSetting(const char* name);
// 1 when the user or the machine part could be read (each part is read when
// it exists); 0 when neither exists or the store is not ready.
int qSysReadSettings();
// 1 when every value was written; a machine part that cannot be written does
// not keep the user part from being saved.
int qSysWriteSettings();
void qSysFreeSettings();
int32_t qSysHasInstallOption(int32_t mask);

int qSysDetect(QSysInfo* record);
QSysInfo* qSysGetInfo(QSysInfo* record);
int qSysCpuHasMmx();
int qSysCpuSignatureTest();
void qSysCpuVendor(QSysInfo* record);
int32_t qSysMemoryKB();
