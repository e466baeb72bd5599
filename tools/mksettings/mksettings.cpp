// mksettings: writes values into a settings file, such as the machine
// settings "machine.reg" that an installed game finds beside its program.
//
//   mksettings FILE KEY NAME=TYPE:VALUE... [KEY NAME=TYPE:VALUE...]...
//
// An argument without "=" starts a key; each value after it is written in the
// settings file's own value forms (the store reads the same by hand):
//   NAME=dword:N          N decimal, 0x-hex, or eight hex digits; at most 0xFFFFFFFF
//   NAME=hex:AA,BB,...    bytes (nothing after the colon: no bytes)
//   NAME=string:TEXT      text, stored with its terminator (also NAME="TEXT")
// Values already in the file stay unless named again. Nothing is written
// unless every argument is understood.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_settings.h"
#include "toolkit.h"

namespace {

struct Item {
  std::string key;
  std::string name;
  PlatValueType type;
  std::vector<uint8_t> data;
};

void usage() {
  std::fprintf(stderr,
               "usage: mksettings FILE KEY NAME=TYPE:VALUE... [KEY NAME=TYPE:VALUE...]...\n"
               "  TYPE:VALUE is dword:N (decimal, 0x-hex or eight hex digits), hex:AA,BB,... or string:TEXT\n");
}

bool parseItem(const std::string& key, const char* arg, Item* item) {
  const char* eq = std::strchr(arg, '=');
  if (eq == arg) return false;
  item->key = key;
  item->name.assign(arg, eq);
  return platSettingsParseValue(eq + 1, &item->type, &item->data);
}

int body(int argc, char** argv) {
  if (argc < 4) {
    usage();
    return toolkit::kExitUsage;
  }
  std::vector<Item> items;
  std::string key;
  for (int i = 2; i < argc; ++i) {
    if (!std::strchr(argv[i], '=')) {
      key = argv[i];
      continue;
    }
    Item item;
    if (key.empty() || !parseItem(key, argv[i], &item)) {
      std::fprintf(stderr, "mksettings: cannot understand \"%s\"%s\n", argv[i],
                   key.empty() ? " (no key before it)" : "");
      usage();
      return toolkit::kExitUsage;
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) {
    usage();
    return toolkit::kExitUsage;
  }
  platSettingsSetHiveFile(PlatHive::Machine, argv[1]);
  // Every value goes in before any key is closed: the first close writes the
  // whole file, so a refused value leaves the file untouched.
  std::vector<PlatKey*> keys;
  for (const Item& it : items) {
    PlatKey* k = nullptr;
    PlatStatus s = platSettingsOpen(PlatHive::Machine, it.key.c_str(), true, &k);
    if (s != PlatStatus::Ok) {
      std::fprintf(stderr, "mksettings: cannot write %s: %s\n", argv[1], platStatusName(s));
      return toolkit::kExitWriteFailed;
    }
    keys.push_back(k);
    s = platSettingsWrite(k, it.name.c_str(), it.type, it.data.data(), static_cast<uint32_t>(it.data.size()));
    if (s != PlatStatus::Ok) {
      std::fprintf(stderr, "mksettings: value \"%s\" refused: %s\n", it.name.c_str(), platStatusName(s));
      return toolkit::kExitUsage;
    }
  }
  int result = 0;
  for (PlatKey* k : keys) {
    PlatStatus s = platSettingsClose(k);
    if (s != PlatStatus::Ok && result == 0) {
      std::fprintf(stderr, "mksettings: cannot write %s: %s\n", argv[1], platStatusName(s));
      result = toolkit::kExitWriteFailed;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("mksettings", body, argc, argv); }
