// The settings store: a user hive and a machine hive, each one text file of
// keys and typed values, held in memory and written whole through a temporary
// file and a rename.
#include "plat_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plat_files.h"
#include "plat_test.h"

// Keeps typed settings under named keys in two hives, each loaded from a text file into memory.
// Opening a key places its hive's file, reloads it if it changed on disk and hands out a handle;
// reads and writes through the handle touch memory only, and closing a writable handle saves the
// whole hive if anything in it is unsaved. Each hive has a mutex over its contents, and a separate
// one guards the set of open handles; where both are held, the hive's is taken first. Test hooks
// drop handles and reset both hives around a test.
struct PlatKey;

namespace {

constexpr size_t kMaxLine = 64 * 1024;  // longer lines are refused, on reading and on writing
// Keeps a wrong or runaway file from being pulled into memory: 16 MiB is the most that is read.
constexpr off_t kMaxHiveBytes = 16 * 1024 * 1024;

// The bytes are in the caller's form: a Dword is 4 bytes, lowest first, and a String includes its
// terminator. valueLine relies on both.
struct Value {
  std::string name;
  PlatValueType type;
  std::vector<uint8_t> data;
};

struct Key {
  std::string name;
  std::vector<Value> values;
  std::vector<std::string> kept;  // lines of its part of the file that could not be read
};

// Tells whether a file changed since it was last looked at. Two absent files compare equal, so a
// missing file is not loaded again on every open.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// The mutex guards the other members. placed means that file has been worked out, loaded that keys
// reflect it, and dirty that memory holds changes not yet saved; dirty belongs to the hive, not to
// one key.
struct Hive {
  std::mutex mutex;
  PlatHive which;
  bool overridden = false;
  std::string overrideFile;
  bool placed = false;
  std::string file;  // empty: this hive has no file
  bool loaded = false;
  bool unreadable = false;  // too large or unreadable: neither read nor overwritten
  bool dirty = false;
  FileIdentity seen;
  std::vector<Key> keys;
  std::vector<std::string> keptTop;  // unreadable lines outside any key, kept for the rewrite
};

}  // namespace

// Refers to its key by name rather than by pointer, because a reload or a growing vector moves the
// Key objects. The hive pointer stays good because the store is never destroyed.
struct PlatKey {
  Hive* hive;
  std::string name;
  bool forWrite;
};

namespace {

struct Store {
  Hive user, machine;
  std::mutex keysMutex;
  std::set<PlatKey*> open;
  Store() {
    user.which = PlatHive::User;
    machine.which = PlatHive::Machine;
  }
};

Store& store() {
  static Store* s = new Store;
  return *s;
}

Hive* hiveOf(PlatHive h) {
  if (h == PlatHive::User) return &store().user;
  if (h == PlatHive::Machine) return &store().machine;
  return nullptr;
}

// Folds ASCII letters only, so the result does not depend on the locale; other bytes must match
// exactly.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Key* findKey(Hive& h, const std::string& name) {
  for (Key& k : h.keys)
    if (sameName(k.name, name)) return &k;
  return nullptr;
}

Value* findValue(Key& k, const std::string& name) {
  for (Value& v : k.values)
    if (sameName(v.name, name)) return &v;
  return nullptr;
}

// Adding a key can move all the others, so a Key pointer or reference obtained earlier must not be
// used after this call.
Key& keyFor(Hive& h, const std::string& name) {
  if (Key* k = findKey(h, name)) return *k;
  h.keys.push_back(Key{name, {}, {}});
  return h.keys.back();
}

void setValue(Key& k, const std::string& name, PlatValueType type, std::vector<uint8_t> data) {
  if (Value* v = findValue(k, name)) {  // the first spelling stays
    v->type = type;
    v->data = std::move(data);
  } else {
    k.values.push_back(Value{name, type, std::move(data)});
  }
}

bool hasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// XDG_CONFIG_HOME counts only as an absolute path; then come HOME and the password entry. An empty
// result leaves the user hive without a file, so reads find nothing and opening for writing is
// denied.
std::string userConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/trov3ep1";
  const char* home = std::getenv("HOME");
  std::string h = (home && *home) ? home : "";
  if (h.empty())
    if (passwd* pw = getpwuid(getuid())) h = pw->pw_dir ? pw->pw_dir : "";
  if (h.empty()) return {};
  return h + "/.config/trov3ep1";
}

// Where a hive lives. Under a test only the places the test gave, or a fresh
// temporary folder: never the user's real settings.
std::string placeOf(const Hive& h) {
  if (h.overridden) return h.overrideFile;
  if (platTestActive()) {
    const PlatTestOptions& o = platTestOptions();
    if (h.which == PlatHive::Machine) return o.machineSettingsFile ? o.machineSettingsFile : "";
    if (o.userSettingsFolder) return std::string(o.userSettingsFolder) + "/settings.reg";
    std::string temp = platTempFolderNative();
    return temp.empty() ? "" : temp + "/settings/settings.reg";
  }
  if (h.which == PlatHive::Machine) return platSysExecutableFolder() + "/machine.reg";
  std::string folder = userConfigFolder();
  return folder.empty() ? "" : folder + "/settings.reg";
}

FileIdentity identityOf(const std::string& file) {
  FileIdentity id;
  struct stat st;
  if (!file.empty() && stat(file.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
  }
  return id;
}

// ---- text form ----------------------------------------------------------

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text at s[*pos] (on the opening quote); leaves *pos after the closing quote.
bool parseQuoted(const std::string& s, size_t* pos, std::string* out) {
  size_t i = *pos;
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out->clear();
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') {
      *pos = i;
      return true;
    }
    if (c == '\\') {
      if (i >= s.size() || (s[i] != '\\' && s[i] != '"')) return false;
      c = s[i++];
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return false;
    }
    out->push_back(c);
  }
  return false;
}

// Takes three forms: "0x10" is 16, "10" is decimal 10, and exactly eight hex digits are read as
// hex, so "00000010" is 16 and "12345678" is 0x12345678, not a decimal number.
bool parseDword(const std::string& digits, uint32_t* out) {
  uint64_t v = 0;
  size_t from = 0;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    from = 2;
    base = 16;
  } else if (digits.size() == 8 && std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; })) {
    base = 16;  // the form the store writes
  }
  // At most 8 hex or 10 decimal digits, so the 64-bit sum cannot overflow before the 32-bit check
  // after the loop.
  if (from == digits.size() || digits.size() - from > (base == 16 ? 8u : 10u)) return false;
  for (size_t i = from; i < digits.size(); ++i) {
    int d = hexDigit(digits[i]);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The prefix picks the type; plain text must be quoted or follow "string:", which takes the rest
// as it stands, without escapes. On failure *data may be partly filled and *type already set, so
// callers must use neither.
bool parseValue(const std::string& text, PlatValueType* type, std::vector<uint8_t>* data) {
  data->clear();
  if (text.compare(0, 6, "dword:") == 0) {
    uint32_t v = 0;
    if (!parseDword(text.substr(6), &v)) return false;
    *type = PlatValueType::Dword;
    // Lowest byte first, whatever the host: dword:00000010 becomes 10 00 00 00.
    for (int i = 0; i < 4; ++i) data->push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  if (text.compare(0, 4, "hex:") == 0) {
    *type = PlatValueType::Binary;
    size_t i = 4;
    if (i == text.size()) return true;
    // Pairs of digits with single commas between them: "hex:0a,ff" gives two bytes, while
    // "hex:0a," fails because a pair must follow each comma.
    for (;;) {
      int hi = i < text.size() ? hexDigit(text[i]) : -1;
      int lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
      if (hi < 0 || lo < 0) return false;
      data->push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 2;
      if (i == text.size()) return true;
      if (text[i] != ',') return false;
      ++i;
    }
  }
  if (text.compare(0, 7, "string:") == 0) {
    std::string s = text.substr(7);
    if (hasControl(s)) return false;
    *type = PlatValueType::String;
    data->assign(s.begin(), s.end());
    data->push_back(0);
    return true;
  }
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string s;
    if (!parseQuoted(text, &pos, &s) || pos != text.size()) return false;
    *type = PlatValueType::String;
    data->assign(s.begin(), s.end());
    data->push_back(0);
    return true;
  }
  return false;
}

// Escapes just what parseQuoted unescapes. Control characters pass through unchanged, so they must
// be kept out before a name or text gets here.
std::string quoted(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') r += '\\';
    r += c;
  }
  return r + "\"";
}

// Expects data already checked for its type: four bytes for a Dword and at least the terminator
// for a String, which is cut off before quoting.
std::string valueLine(const std::string& name, PlatValueType type, const std::vector<uint8_t>& data) {
  std::string line = quoted(name) + "=";
  char buf[16];
  if (type == PlatValueType::Dword) {
    uint32_t v = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                 (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    line += buf;
  } else if (type == PlatValueType::Binary) {
    line += "hex:";
    for (size_t i = 0; i < data.size(); ++i) {
      std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", data[i]);
      line += buf;
    }
  } else {
    line += quoted(std::string(data.begin(), data.end() - 1));
  }
  return line;
}

// Reads the hive's text. A line that cannot be understood is reported with
// its number and kept as it stands (in the key it stood in, or ahead of all
// keys), so that a rewrite never drops what someone wrote by hand.
void parseHive(Hive& h, const std::string& text) {
  h.keys.clear();
  h.keptTop.clear();
  Key* current = nullptr;
  std::vector<int> badLines;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Copied before trimming, so that a rejected line is kept with its own spacing.
    const std::string raw = line;
    auto reject = [&] {
      badLines.push_back(lineNo);
      (current ? current->kept : h.keptTop).push_back(raw);
    };
    if (line.size() > kMaxLine) {
      reject();
      continue;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';') continue;
    line.erase(0, start);
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3 || hasControl(line)) {
        // The values under a bad heading are rejected too and follow it into keptTop. Written back
        // ahead of all keys, they are again outside any key on the next read.
        current = nullptr;  // its values would land in the wrong key
        reject();
        continue;
      }
      // Any pointer to the previous key may be stale after keyFor, but current is replaced in the
      // same step.
      current = &keyFor(h, line.substr(1, line.size() - 2));
      continue;
    }
    std::string name;
    size_t at = 0;
    PlatValueType type;
    std::vector<uint8_t> data;
    if (!current || !parseQuoted(line, &at, &name) || name.empty() || at >= line.size() || line[at] != '=' ||
        !parseValue(line.substr(at + 1), &type, &data)) {
      reject();
      continue;
    }
    setValue(*current, name, type, std::move(data));  // a later duplicate wins
  }
  if (badLines.empty()) return;
  std::string numbers;
  for (size_t i = 0; i < badLines.size() && i < 20; ++i) numbers += (i ? ", " : "") + std::to_string(badLines[i]);
  if (badLines.size() > 20) numbers += ", ...";
  std::fprintf(stderr, "settings: %s: %zu unreadable line%s kept as written (line%s %s)\n", h.file.c_str(),
               badLines.size(), badLines.size() == 1 ? "" : "s", badLines.size() == 1 ? "" : "s", numbers.c_str());
}

// The kept top lines must come before the first heading, or the next read would take them as part
// of a key. Each key's kept lines follow its values for the same reason.
std::string hiveText(const Hive& h) {
  std::string text = h.which == PlatHive::User ? "; trov3ep1 settings, user hive\n"
                                               : "; trov3ep1 settings, machine hive\n";
  for (const std::string& line : h.keptTop) text += line + "\n";
  for (const Key& k : h.keys) {
    text += "\n[" + k.name + "]\n";
    for (const Value& v : k.values) text += valueLine(v.name, v.type, v.data) + "\n";
    for (const std::string& line : k.kept) text += line + "\n";
  }
  return text;
}

// ---- files --------------------------------------------------------------

// Loads the hive when first used and again whenever its file changed on disk,
// unless changes of ours wait to be written.
void refresh(Hive& h) {
  if (!h.placed) {
    h.file = placeOf(h);
    h.placed = true;
    h.loaded = false;
  }
  // Taken before the file is opened, so a change made during the read differs from what is
  // remembered and causes another load at the next refresh.
  FileIdentity now = identityOf(h.file);
  // Unsaved changes win over a newer file: reloading here would throw them away.
  if (h.loaded && (h.dirty || now == h.seen)) return;
  h.keys.clear();
  h.keptTop.clear();
  h.unreadable = false;
  h.loaded = true;
  h.seen = now;
  if (!now.exists) return;
  if (now.size > kMaxHiveBytes) {
    std::fprintf(stderr, "settings: %s is too large to be a settings file; left alone\n", h.file.c_str());
    h.unreadable = true;
    return;
  }
  std::string text;
  FILE* f = std::fopen(h.file.c_str(), "rbe");
  bool ok = f != nullptr;
  if (f) {
    char buf[16384];
    size_t n;
    // The size seen earlier may be out of date, so the limit is checked again while reading; a
    // file that grew past it is marked unreadable below.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= static_cast<size_t>(kMaxHiveBytes))
      text.append(buf, n);
    ok = !std::ferror(f) && text.size() <= static_cast<size_t>(kMaxHiveBytes);
    std::fclose(f);
  }
  if (!ok) {
    std::fprintf(stderr, "settings: %s cannot be read; left alone\n", h.file.c_str());
    h.unreadable = true;
    return;
  }
  parseHive(h, text);
}

// Makes missing parents first. The recursion ends at "/" or ".", which are their own parents, and
// EEXIST covers another process making the folder in the meantime.
bool makeFolders(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = folderOf(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether the hive's file could be replaced: its folder must take a new file
// (the user's is made on first write) and an existing file must be writable.
bool writable(Hive& h) {
  if (h.file.empty() || h.unreadable) return false;
  std::string folder = folderOf(h.file);
  if (h.which == PlatHive::User && !makeFolders(folder)) return false;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), W_OK | X_OK) != 0)
    return false;
  // A rename needs rights on the folder only and would replace a read-only file, so the file's own
  // permission is asked for here.
  if (stat(h.file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || access(h.file.c_str(), W_OK) != 0))
    return false;
  return true;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  // write may take only part of the data or be interrupted by a signal, so the loop goes on from
  // the bytes already written.
  while (done < text.size()) {
    ssize_t r = write(fd, text.data() + done, text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// The whole hive to "<file>.tmp", flushed, then renamed over the file and
// the folder flushed: after a crash either the old file or the new one is there.
PlatStatus commit(Hive& h) {
  std::string text = hiveText(h);
  std::string tmp = h.file + ".tmp";
  std::string folder = folderOf(h.file);
  if (h.which == PlatHive::User) makeFolders(folder);
  // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, instead of writing
  // through it. A new user file is readable by its owner only.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                h.which == PlatHive::User ? 0600 : 0644);
  if (fd < 0) {
    int e = errno;
    platSetLastError(e);
    std::fprintf(stderr, "settings: cannot write %s: %s\n", tmp.c_str(), std::strerror(e));
    return (e == EACCES || e == EPERM || e == EROFS || e == EISDIR) ? PlatStatus::AccessDenied : PlatStatus::Failed;
  }
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  // Saved at once, since close may change errno.
  int e = errno;
  ok = (close(fd) == 0) && ok;
  if (ok && rename(tmp.c_str(), h.file.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    platSetLastError(e);
    std::fprintf(stderr, "settings: cannot write %s: %s\n", h.file.c_str(), std::strerror(e));
    return PlatStatus::Failed;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  h.dirty = false;
  // Remembers our own file, so the next refresh does not take this write for an outside change and
  // load it again.
  h.seen = identityOf(h.file);
  return PlatStatus::Ok;
}

// Puts the hive back to its state before first use, unsaved changes included, so the next open
// works out its place anew. Only which is kept.
void resetHive(Hive& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  h.overridden = false;
  h.overrideFile.clear();
  h.placed = false;
  h.file.clear();
  h.loaded = false;
  h.unreadable = false;
  h.dirty = false;
  h.seen = FileIdentity{};
  h.keys.clear();
  h.keptTop.clear();
}

// Frees keys left open (without writing their changes); returns how many.
int dropOpenKeys() {
  // The set is emptied under the lock and the handles are deleted after it is released; a later
  // close of one of them is then refused as unknown.
  std::set<PlatKey*> keys;
  {
    std::lock_guard<std::mutex> lock(store().keysMutex);
    keys.swap(store().open);
  }
  for (PlatKey* k : keys) delete k;
  return static_cast<int>(keys.size());
}

void testBegin(const PlatTestOptions&) {
  dropOpenKeys();
  resetHive(store().user);
  resetHive(store().machine);
}

// Returns how many handles the test left open. Their changes are dropped along with both hives.
int testEnd() {
  int open = dropOpenKeys();
  resetHive(store().user);
  resetHive(store().machine);
  return open;
}

const bool gHooked = platTestRegisterHooks({testBegin, testEnd});

bool validName(const char* name) { return name && *name && !hasControl(name); }

}  // namespace

// A missing key is NotFound for reading but is created for writing, in memory only until a close
// saves it. Opening is also what picks up changes on disk. An unreadable hive gives Failed for
// reading and AccessDenied for writing.
PlatStatus platSettingsOpen(PlatHive hive, const char* keyPath, bool forWrite, PlatKey** out) {
  if (out) *out = nullptr;
  Hive* h = hiveOf(hive);
  if (!h || !out || !validName(keyPath)) return PlatStatus::InvalidArg;
  std::lock_guard<std::mutex> lock(h->mutex);
  refresh(*h);
  Key* k = findKey(*h, keyPath);
  if (!forWrite) {
    if (h->unreadable) return PlatStatus::Failed;
    if (!k) return PlatStatus::NotFound;
  } else {
    if (!writable(*h)) {
      platSetLastError(EACCES);
      return PlatStatus::AccessDenied;
    }
  }
  // Takes the key's stored spelling when it exists, so opening it in other letter case does not
  // rename it.
  auto* key = new PlatKey{h, k ? k->name : std::string(keyPath), forWrite};
  if (!k) {
    keyFor(*h, keyPath);
    h->dirty = true;
  }
  std::lock_guard<std::mutex> keysLock(store().keysMutex);
  store().open.insert(key);
  *out = key;
  return PlatStatus::Ok;
}

// Looks in memory without checking the file again. The key is searched for by name each time, so
// one that vanished in a reload gives NotFound.
PlatStatus platSettingsQuery(PlatKey* key, const char* name, PlatValueType* type, uint32_t* size) {
  if (!key || !validName(name)) return PlatStatus::InvalidArg;
  Hive& h = *key->hive;
  std::lock_guard<std::mutex> lock(h.mutex);
  Key* k = findKey(h, key->name);
  Value* v = k ? findValue(*k, name) : nullptr;
  if (!v) return PlatStatus::NotFound;
  if (type) *type = v->type;
  if (size) *size = static_cast<uint32_t>(v->data.size());
  return PlatStatus::Ok;
}

// *size is the buffer's room on entry and the stored size on return. A String "abc" takes 4 bytes
// with its terminator: room for 3 gives BufferTooSmall and sets *size to 4, and a null buf only
// asks for the size.
PlatStatus platSettingsRead(PlatKey* key, const char* name, void* buf, uint32_t* size) {
  if (!key || !validName(name) || !size) return PlatStatus::InvalidArg;
  Hive& h = *key->hive;
  std::lock_guard<std::mutex> lock(h.mutex);
  Key* k = findKey(h, key->name);
  Value* v = k ? findValue(*k, name) : nullptr;
  if (!v) return PlatStatus::NotFound;
  uint32_t stored = static_cast<uint32_t>(v->data.size());
  if (!buf) {
    *size = stored;
    return PlatStatus::Ok;
  }
  if (*size < stored) {
    *size = stored;
    return PlatStatus::BufferTooSmall;
  }
  if (stored) std::memcpy(buf, v->data.data(), stored);
  *size = stored;
  return PlatStatus::Ok;
}

// Checks everything before taking the lock, then changes memory only; the file is written when a
// writable key of the hive is closed. The line limit counts the text form: a Binary takes three
// characters a byte less one, so under a one-letter name 21843 bytes still fit.
PlatStatus platSettingsWrite(PlatKey* key, const char* name, PlatValueType type, const void* data,
                             uint32_t size) {
  if (!key || !validName(name) || (size && !data)) return PlatStatus::InvalidArg;
  if (!key->forWrite) return PlatStatus::AccessDenied;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  switch (type) {
    case PlatValueType::Dword:
      if (size != 4) return PlatStatus::InvalidArg;
      break;
    case PlatValueType::String:
      // Kept as quoted text: one terminator at the end, no control characters.
      if (size == 0 || bytes[size - 1] != 0) return PlatStatus::InvalidArg;
      for (uint32_t i = 0; i + 1 < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return PlatStatus::InvalidArg;
      break;
    case PlatValueType::Binary:
      break;
    default:
      return PlatStatus::InvalidArg;
  }
  std::vector<uint8_t> value(bytes, bytes + size);
  // Never store what could not be read back.
  if (valueLine(name, type, value).size() > kMaxLine) return PlatStatus::InvalidArg;
  Hive& h = *key->hive;
  std::lock_guard<std::mutex> lock(h.mutex);
  setValue(keyFor(h, key->name), name, type, std::move(value));
  h.dirty = true;
  return PlatStatus::Ok;
}

PlatStatus platSettingsClose(PlatKey* key) {
  if (!key) return PlatStatus::InvalidArg;
  {
    std::lock_guard<std::mutex> keysLock(store().keysMutex);
    // Looks the handle up by address before anything in it is read, so one already closed is
    // refused rather than used. Taking it out here also lets only one of two closing threads go
    // on.
    if (!store().open.erase(key)) return PlatStatus::InvalidArg;
  }
  PlatStatus status = PlatStatus::Ok;
  Hive& h = *key->hive;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // Saves the whole hive, with changes made through other handles still open. Closing a
    // read-only handle writes nothing.
    if (key->forWrite && h.dirty) status = commit(h);  // also retries an earlier failed write
  }
  delete key;
  return status;
}

// Works out the place if need be but does not load the file. Empty when the hive has none.
std::string platSettingsHiveFile(PlatHive hive) {
  Hive* h = hiveOf(hive);
  if (!h) return {};
  std::lock_guard<std::mutex> lock(h->mutex);
  if (!h->placed) {
    h->file = placeOf(*h);
    h->placed = true;
    h->loaded = false;
  }
  return h->file;
}

// Null goes back to the usual place, while an empty text leaves the hive without a file. Changes
// not yet saved are dropped, and the new file is read at the next open.
void platSettingsSetHiveFile(PlatHive hive, const char* file) {
  Hive* h = hiveOf(hive);
  if (!h) return;
  std::lock_guard<std::mutex> lock(h->mutex);
  h->overridden = file != nullptr;
  h->overrideFile = file ? file : "";
  h->placed = false;
  h->loaded = false;
  h->dirty = false;
  h->keys.clear();
  h->keptTop.clear();
}

// Gives other code the same value syntax as the hive files, so both accept the same forms.
bool platSettingsParseValue(const std::string& text, PlatValueType* type, std::vector<uint8_t>* data) {
  return type && data && parseValue(text, type, data);
}
