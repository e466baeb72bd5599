// Shared libraries by their Windows name (dlopen), and the message tables
// that message libraries export.
#include "plat_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plat_core.h"
#include "plat_test.h"

// Opens shared objects under Windows-style names and looks up message texts in the tables they
// export. A load wraps the loader's handle in a heap object and enters it in a mutex-guarded set;
// freeing takes it out, and the test hooks compare the set with an earlier snapshot to count
// modules left open. The message table is fetched and checked once, at the first request, and the
// outcome is kept until the module is freed. Table and text pointers are not copies, so they must
// not be used after that.
struct PlatModule {
  void* handle = nullptr;
  std::once_flag tableChecked;
  const unsigned char* table = nullptr;
  uint32_t tableSize = 0;
};

namespace {

// Open modules, and those already open when the test scope began (they are
// not this scope's leaks).
std::mutex gMutex;
// Allocated on first use and never destroyed, so the set is usable during static initialisation
// and at exit.
std::set<PlatModule*>& openModules() {
  static std::set<PlatModule*>* s = new std::set<PlatModule*>;
  return *s;
}
std::set<PlatModule*>& openAtTestBegin() {
  static std::set<PlatModule*>* s = new std::set<PlatModule*>;
  return *s;
}

void testBegin(const PlatTestOptions&) {
  std::lock_guard<std::mutex> lock(gMutex);
  openAtTestBegin() = openModules();
}

// Counted, not closed: the engine may still hold the handle.
int testEnd() {
  std::lock_guard<std::mutex> lock(gMutex);
  int left = 0;
  for (PlatModule* m : openModules())
    if (!openAtTestBegin().count(m)) ++left;
  return left;
}

const bool gHooked = platTestRegisterHooks(PlatTestHooks{testBegin, testEnd});

bool endsWithDll(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".dll";
}

// dlerror forgets its message once it has returned it, so it is called a single time and the text
// is copied at once.
std::string dlText() {
  const char* e = dlerror();
  return e ? e : "unknown loader error";
}

PlatModule* adopt(void* handle) {
  auto* m = new PlatModule;
  m->handle = handle;
  std::lock_guard<std::mutex> lock(gMutex);
  openModules().insert(m);
  return m;
}

// Built byte by byte, so the address needs no alignment and the host's byte order does not matter:
// bytes 10 27 give 0x2710.
uint32_t read16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t read32(const unsigned char* p) { return read16(p) | (read16(p + 2) << 16); }

}  // namespace

// Tries the folder first: "trov3Msg.dll" becomes libtrov3Msg.so, then trov3Msg.so, beside the
// executable. Letter case is kept as given, except that the ".dll" ending matches in any case.
PlatModule* platModuleLoad(const char* name) {
  (void)gHooked;
  if (!name || !*name) {
    platSetLastErrorText(EINVAL, "no module name given");
    return nullptr;
  }
  std::string given(name);
  size_t slash = given.rfind('/');
  std::string folder = slash == std::string::npos ? platSysExecutableFolder() : given.substr(0, slash);
  std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  const bool dll = endsWithDll(base);
  std::string stem = dll ? base.substr(0, base.size() - 4) : base;

  std::vector<std::string> candidates = {folder + "/lib" + stem + ".so", folder + "/" + stem + ".so"};
  if (!dll) candidates.push_back(folder + "/" + base);
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // A library that is there but does not load is the real reason to report.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      platSetLastErrorText(ENOEXEC, dlText());
      return nullptr;
    }
    return adopt(handle);
  }
  // A name that came with a folder means that folder only; it never falls through to the system's
  // search.
  if (slash != std::string::npos) {
    platSetLastErrorText(ENOENT, given + ": no such library");
    return nullptr;
  }
  // The system's search: the Linux name of a Windows one, else the name as given.
  std::string system = dll ? "lib" + stem + ".so" : given;
  void* handle = dlopen(system.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    platSetLastErrorText(ENOENT, dlText());
    return nullptr;
  }
  return adopt(handle);
}

void* platModuleSymbol(PlatModule* module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  // Drops any older loader message, so that dlText below reports this lookup.
  dlerror();
  void* address = dlsym(module->handle, symbol);
  if (!address) platSetLastErrorText(ENOENT, dlText());
  return address;
}

void platModuleFree(PlatModule* module) {
  if (!module) return;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    openModules().erase(module);
    // The snapshot must forget the module too: a later module allocated at the same address would
    // otherwise pass for an old one and escape the leak count.
    openAtTestBegin().erase(module);
  }
  dlclose(module->handle);
  delete module;
}

const unsigned char* platModuleMessageTable(PlatModule* module, uint32_t* size) {
  if (size) *size = 0;
  if (!module) return nullptr;
  // Concurrent first callers wait here for one check. A missing or malformed table leaves null and
  // size 0, and is not tried again.
  std::call_once(module->tableChecked, [module] {
    auto accessor = reinterpret_cast<PlatMessageTableAccessor>(dlsym(module->handle, kPlatMessageTableSymbol));
    if (!accessor) return;
    unsigned bytes = 0;
    const unsigned char* table = accessor(0, &bytes);
    if (!platMessageTableValid(table, bytes)) return;
    module->table = table;
    module->tableSize = bytes;
  });
  if (size) *size = module->tableSize;
  return module->table;
}

const char* platModuleMessageText(PlatModule* module, uint32_t id, uint32_t* length) {
  uint32_t size = 0;
  const unsigned char* table = platModuleMessageTable(module, &size);
  if (!table) {
    if (length) *length = 0;
    return nullptr;
  }
  return platMessageTableText(table, size, id, length);
}

bool platMessageTableValid(const unsigned char* table, uint32_t size) {
  if (!table || size < 4) return false;
  const uint64_t blocks = read32(table);
  // Dividing the size avoids an overflow in blocks * 12. A table of 28 bytes has room for (28 - 4)
  // / 12 = 2 block heads.
  if (blocks > (size - 4) / 12) return false;
  // Each entry takes at least a head and a terminator, so a sound table holds
  // no more entries than this; more means blocks that overlap or run wild.
  uint64_t entriesLeft = size / 5;
  for (uint64_t b = 0; b < blocks; ++b) {
    const unsigned char* head = table + 4 + 12 * b;
    const uint64_t low = read32(head), high = read32(head + 4);
    uint64_t pos = read32(head + 8);
    // The 64-bit sum keeps ids 0 to 0xFFFFFFFF from wrapping to a count of 0, and the limit stops
    // such a range before the loop below walks it.
    if (low > high || high - low + 1 > entriesLeft) return false;
    entriesLeft -= high - low + 1;
    for (uint64_t id = low; id <= high; ++id) {
      if (pos + 4 > size) return false;
      const uint32_t length = read16(table + pos), flags = read16(table + pos + 2);
      // The shortest entry is 5 bytes: the 4-byte head and a lone terminator.
      if (flags != 0 || length < 5 || pos + length > size) return false;
      if (!std::memchr(table + pos + 4, 0, length - 4)) return false;
      pos += length;
    }
  }
  return true;
}

const char* platMessageTableText(const unsigned char* table, uint32_t size, uint32_t id,
                                 uint32_t* length) {
  if (length) *length = 0;
  if (!table || size < 4) return nullptr;
  const uint64_t blocks = read32(table);
  for (uint64_t b = 0; b < blocks && 4 + 12 * (b + 1) <= size; ++b) {
    const unsigned char* head = table + 4 + 12 * b;
    const uint32_t low = read32(head), high = read32(head + 4);
    if (id < low || id > high) continue;
    uint64_t pos = read32(head + 8);
    // Entries vary in length, so the walk starts at the block's lowest id: id 12 in a block from
    // 10 skips two entries. A step of at least 4 bytes keeps it moving even on a zero length.
    for (uint32_t step = low; step < id && pos + 4 <= size; ++step) pos += std::max<uint32_t>(read16(table + pos), 4);
    if (pos + 4 > size) return nullptr;
    const uint32_t entry = read16(table + pos);
    if (entry < 5 || pos + entry > size) return nullptr;
    const char* text = reinterpret_cast<const char*>(table + pos + 4);
    const void* end = std::memchr(text, 0, entry - 4);
    if (!end) return nullptr;
    if (length) *length = static_cast<uint32_t>(static_cast<const char*>(end) - text);
    return text;
  }
  return nullptr;
}
