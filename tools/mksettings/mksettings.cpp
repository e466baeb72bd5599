// mksettings: writes values into a settings file, such as the machine
// settings "machine.reg" that an installed game finds beside its program.
//
//   mksettings FILE KEY NAME=TYPE:VALUE... [KEY NAME=TYPE:VALUE...]...
//
// An argument without "=" starts a key; each value after it is one of
//   NAME=dword:N          N decimal or 0x-hex, at most 0xFFFFFFFF
//   NAME=hex:AA,BB,...    bytes (nothing after the colon: no bytes)
//   NAME=string:TEXT      text, stored with its terminator
// Values already in the file stay unless named again. Nothing is written
// unless every argument is understood.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_settings.h"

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
               "  TYPE:VALUE is dword:N (decimal or 0x-hex), hex:AA,BB,... or string:TEXT\n");
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseDword(const char* text, std::vector<uint8_t>* out) {
  if (!*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  return true;
}

bool parseHex(const char* text, std::vector<uint8_t>* out) {
  if (!*text) return true;
  for (;;) {
    int hi = hexDigit(text[0]);
    int lo = hi < 0 ? -1 : hexDigit(text[1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    text += 2;
    if (!*text) return true;
    if (*text++ != ',') return false;
  }
}

bool parseItem(const std::string& key, const char* arg, Item* item) {
  const char* eq = std::strchr(arg, '=');
  const char* colon = std::strchr(eq + 1, ':');
  if (eq == arg || !colon) return false;
  item->key = key;
  item->name.assign(arg, eq);
  std::string type(eq + 1, colon);
  const char* value = colon + 1;
  if (type == "dword") {
    item->type = PlatValueType::Dword;
    return parseDword(value, &item->data);
  }
  if (type == "hex") {
    item->type = PlatValueType::Binary;
    return parseHex(value, &item->data);
  }
  if (type == "string") {
    item->type = PlatValueType::String;
    item->data.assign(value, value + std::strlen(value));
    item->data.push_back(0);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    usage();
    return 1;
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
      return 1;
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) {
    usage();
    return 1;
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
      return 2;
    }
    keys.push_back(k);
    s = platSettingsWrite(k, it.name.c_str(), it.type, it.data.data(), static_cast<uint32_t>(it.data.size()));
    if (s != PlatStatus::Ok) {
      std::fprintf(stderr, "mksettings: value \"%s\" refused: %s\n", it.name.c_str(), platStatusName(s));
      return 2;
    }
  }
  int result = 0;
  for (PlatKey* k : keys) {
    PlatStatus s = platSettingsClose(k);
    if (s != PlatStatus::Ok && result == 0) {
      std::fprintf(stderr, "mksettings: cannot write %s: %s\n", argv[1], platStatusName(s));
      result = 2;
    }
  }
  return result;
}
