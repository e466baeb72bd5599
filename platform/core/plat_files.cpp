// Files and paths: the resolver that maps Windows-style paths into the game,
// data and temporary folders, the shared file handle, listing, temporary
// files and the drive list.
#include "plat_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "plat_test.h"

// Turns paths with either slash and an optional drive letter into absolute native paths confined
// to a few folders, then runs opens, renames, listings and the rest on the result. A call goes
// through the resolver, which under one process-wide lock picks a base folder, applies dots,
// matches letter case and checks containment; the system call usually follows after the lock is
// released. The shared state also records open descriptors, listings and temporary streams, so the
// test hooks can close and count leftovers. Roots and the temporary folder are worked out on first
// use and kept until a reset. Failures leave an errno code as the last error.
struct PlatFind {
  std::vector<PlatFindData> entries;
  // Index of the entry platFindNext hands out next; platFindFirst sets it to 1 because it returns
  // entry 0 itself.
  size_t next = 0;
};

namespace {

// A temporary file: an unlinked descriptor behind a stdio stream whose close
// also takes it off the list, so a caller's own fclose and a later
// platTmpFilesRemove never close one stream twice.
struct TmpFile {
  int fd = -1;
  FILE* stream = nullptr;
};

// The names of one folder, usable only while the folder's modification time still equals mtime to
// the nanosecond.
struct FolderCache {
  timespec mtime{};
  std::map<std::string, std::vector<std::string>> byLower;  // lower-case name -> names on disk, byte order
};

// The mutex guards the other fields and is not recursive. Functions that take a FilesState& expect
// the caller to hold it, so they must not call resolve, forgetParent or other helpers that lock it
// themselves.
struct FilesState {
  std::mutex mutex;
  // The five paths below mean something only once this is true. Clearing it makes rootsLocked
  // compute them again, which also puts the working folder back to the game folder.
  bool rootsReady = false;
  std::string root, game, data, cd;  // native, absolute, no trailing slash
  std::string working;
  bool tempTried = false;
  std::string temp;
  // Only a folder made for a test may be deleted with its contents; the per-user one outlives the
  // run.
  bool tempIsTestFolder = false;
  std::map<std::string, FolderCache> cache;
  // Folder plus lower-case name of clashes already logged, so each is reported once until a reset.
  std::set<std::string> warned;
  // A PlatFile is the descriptor number itself; this set tells the ones handed out here from other
  // descriptors of the process.
  std::set<int> handles;
  std::set<PlatFind*> finds;
  std::vector<TmpFile*> tmpFiles;
};

FilesState& state() {
  static FilesState* s = new FilesState;  // never destroyed: static destructors may still log
  return *s;
}

// Independent of the locale: bytes from 0x80 up stay as they are, so accented letters in UTF-8
// names must match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = lowerAscii(c);
  return r;
}

// Empty pieces are dropped: "/a//b/" gives "a" and "b", while "" and "/" give an empty list.
std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Joins only the first count components, so passing i yields the folder that holds comps[i]; a
// count of 0 gives "/".
std::string joinComponents(const std::vector<std::string>& comps, size_t count) {
  std::string r;
  for (size_t i = 0; i < count; ++i) r += "/" + comps[i];
  return r.empty() ? "/" : r;
}

// Lexically normal absolute form: no ".", "..", doubled or trailing slashes.
std::string normalAbsolute(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char buf[4096];
    // A relative path is taken from the process's current folder, or from "/" when that cannot be
    // read.
    abs = std::string(getcwd(buf, sizeof buf) ? buf : "/") + "/" + abs;
  }
  std::vector<std::string> comps;
  for (const std::string& c : splitComponents(abs)) {
    if (c == ".") continue;
    if (c == "..") {
      // Going up from "/" stays there. The step is textual, so "/a/link/.." is "/a" wherever the
      // link points.
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }
  return joinComponents(comps, comps.size());
}

// "/a/b" gives "/a", and both "/a" and "/" give "/". The upward walk in canonicalOf relies on that
// to end.
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Compares whole components: "/x/game" contains itself and "/x/game/a" but not "/x/game2". An
// empty root contains nothing, so a missing temporary folder admits no path.
bool isUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return true;
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The canonical form of a path that need not exist: the deepest existing
// ancestor with its links followed, then the rest as written. Empty when an
// existing part cannot be followed (a dangling or looping link).
std::string canonicalOf(const std::string& path) {
  std::string probe = path;
  struct stat st;
  // lstat sees a dangling link as existing, so the walk stops on it and realpath fails, instead of
  // the link passing for a new plain name. Example: with /g/link pointing to /x and nothing in /x,
  // "/g/link/new/a" stops at "/g/link" and becomes "/x/new/a".
  while (lstat(probe.c_str(), &st) != 0) {
    if (probe == "/") break;
    probe = parentOf(probe);
  }
  char* real = realpath(probe.c_str(), nullptr);
  if (!real) return {};
  std::string r(real);
  std::free(real);
  std::string rest = path.substr(probe == "/" ? 0 : probe.size());
  // The rest already starts with a slash, so adding it to "/" would give "//new".
  if (r == "/" && !rest.empty()) return rest;
  return r + rest;
}

// Control bytes become '?' and the text stops at 200 bytes, so a bad path cannot break up or flood
// the log.
std::string printable(const char* text) {
  std::string r;
  for (const char* p = text; *p && r.size() < 200; ++p)
    r += (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) ? '?' : *p;
  return r;
}

// Logs the path and leaves EACCES, which statusOf turns into AccessDenied; the caller only has to
// return false.
void refuse(const char* path, const char* why) {
  std::fprintf(stderr, "platform: path refused (%s): \"%s\"\n", why, printable(path).c_str());
  platSetLastError(EACCES);
}

// Also clears the note that a folder was tried, so the next tempLocked makes or finds one afresh.
void forgetTestFolder(FilesState& s) {
  if (s.tempIsTestFolder && !s.temp.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(s.temp, ec);
  }
  s.temp.clear();
  s.tempTried = false;
  s.tempIsTestFolder = false;
}

std::string tempBase() {
  const char* t = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, since the result must be absolute.
  std::string base = (t && *t == '/') ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// The temporary folder, made on first use. Outside a test it is shared by
// every run of this user, so an existing one must be ours, a real folder and
// private; otherwise a fresh private folder is used instead.
const std::string& tempLocked(FilesState& s) {
  if (s.tempTried) return s.temp;
  // Set before trying: a failure is remembered, and later calls return the empty string without
  // another attempt or log line.
  s.tempTried = true;
  std::string base = tempBase();
  if (platTestActive()) {
    std::string pattern = base + "/trov3ep1-test-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) {
      s.temp = canonicalOf(buf.data());
      s.tempIsTestFolder = true;
    }
  } else {
    std::string path = base + "/trov3ep1-" + std::to_string(getuid());
    struct stat st;
    bool ok = mkdir(path.c_str(), 0700) == 0;
    // lstat keeps a symbolic link from passing as the folder, and the owner is checked before the
    // mode is touched.
    if (!ok && errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == getuid()) {
      // 077 covers the group and other bits: mode 0755 leaves 055 and is tightened to 0700, while
      // 0700 passes without a chmod.
      ok = (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
    }
    if (!ok) {
      std::string pattern = path + "-XXXXXX";
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      if (mkdtemp(buf.data())) {
        std::fprintf(stderr, "platform: %s is not a private folder of this user; using %s\n",
                     path.c_str(), buf.data());
        path = buf.data();
        ok = true;
      }
    }
    if (ok) s.temp = canonicalOf(path);
  }
  if (s.temp.empty()) std::fprintf(stderr, "platform: no temporary folder could be made in %s\n", base.c_str());
  return s.temp;
}

std::string gGameFolderOverride;  // set by tools that serve any folder

// The folder of an active test wins over the override, and the override over the executable's
// folder. Caller holds the mutex.
void rootsLocked(FilesState& s) {
  if (s.rootsReady) return;
  std::string game;
  if (platTestActive() && platTestOptions().gameFolder) game = platTestOptions().gameFolder;
  else if (!gGameFolderOverride.empty()) game = gGameFolderOverride;
  else game = platSysExecutableFolder();
  game = normalAbsolute(game);
  std::string canon = canonicalOf(game);
  // When a link in the path cannot be followed, the lexical form is kept.
  if (!canon.empty()) game = canon;
  s.game = game;
  // The data folder lies beside the game folder: a game in /opt/t/bin gives root /opt/t, data
  // /opt/t/data and cd /opt/t/data/cd.
  s.root = parentOf(game);
  s.data = (s.root == "/" ? "" : s.root) + "/data";
  s.cd = s.data + "/cd";
  s.working = game;
  s.rootsReady = true;
}

// Called after a change made here, because two changes within one timestamp step can leave the
// folder's mtime equal and the cached names stale.
void forgetFolder(FilesState& s, const std::string& folder) { s.cache.erase(folder); }

// A name in a folder, found regardless of letter case; the name as given when
// nothing matches (a new file keeps its spelling).
std::string findCase(FilesState& s, const std::string& folder, const std::string& name) {
  std::string full = (folder == "/" ? "" : folder) + "/" + name;
  struct stat st;
  // An exact spelling wins at once, without reading the folder, even if other spellings exist
  // beside it.
  if (lstat(full.c_str(), &st) == 0) return name;
  // This also refills st with the folder's own times, which the cache test below compares.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return name;
  auto it = s.cache.find(folder);
  if (it == s.cache.end() || it->second.mtime.tv_sec != st.st_mtim.tv_sec ||
      it->second.mtime.tv_nsec != st.st_mtim.tv_nsec) {
    FolderCache fc;
    // The time was taken before reading the names, so a change made during the reading shows as a
    // newer mtime next time and forces a fresh read.
    fc.mtime = st.st_mtim;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        fc.byLower[lowerAscii(n)].push_back(n);
      }
      closedir(d);
    }
    // readdir gives no fixed order; sorting makes the choice repeatable. Of "map.dat" and
    // "Map.dat" the second wins, as 'M' is 0x4D and 'm' is 0x6D.
    for (auto& kv : fc.byLower) std::sort(kv.second.begin(), kv.second.end());
    it = s.cache.insert_or_assign(folder, std::move(fc)).first;
  }
  auto m = it->second.byLower.find(lowerAscii(name));
  if (m == it->second.byLower.end()) return name;
  // insert reports true only for a key not seen before, which limits the warning to the first
  // time.
  if (m->second.size() > 1 && s.warned.insert(folder + "/" + m->first).second) {
    std::fprintf(stderr, "platform: several names in %s match \"%s\"; using \"%s\"\n", folder.c_str(),
                 printable(name.c_str()).c_str(), m->second.front().c_str());
  }
  return m->second.front();
}

// The resolver. False with the last error set when the path is refused or empty.
bool resolveLocked(FilesState& s, const char* path, std::string* out) {
  if (!path) {
    platSetLastError(EINVAL);
    return false;
  }
  if (!*path) {
    platSetLastError(ENOENT);
    return false;
  }
  rootsLocked(s);
  std::string p(path);
  // From here on both separators are one, so splitting need only look for '/'.
  std::replace(p.begin(), p.end(), '\\', '/');
  bool hasDrive = p.size() >= 2 && p[1] == ':' &&
                  ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    // A colon may stand only right after a drive letter: "C:save" passes, "C:a:b" and "save:x" do
    // not.
    if (c < 0x20 || c == 0x7F || (c == ':' && !(hasDrive && i == 1))) {
      refuse(path, "bad character");
      return false;
    }
  }
  std::string base, rest;
  if (hasDrive) {
    // Clearing bit 0x20 makes an ASCII letter upper case: 'c' is 0x63 and becomes 0x43, 'C'.
    char d = static_cast<char>(p[0] & ~0x20);
    // Drive C is the parent of the game folder and so wider than what is admitted; the containment
    // check below still limits it to the game, data and temporary folders.
    if (d == 'C') base = s.root;
    else if (d == 'D') base = s.cd;
    else if (d == 'T') base = tempLocked(s);
    // Reached for other letters, and for T when no temporary folder could be made.
    if (base.empty()) {
      refuse(path, "no such drive");
      return false;
    }
    // There is no current folder per drive: "C:save" and "C:\save" both start at the drive's root.
    rest = p.substr(2);
  } else if (p[0] == '/') {
    // Root of the working folder's drive.
    const std::string& t = tempLocked(s);
    // A leading slash means the temporary folder while the working folder lies in it, and drive
    // C's root otherwise.
    base = (!t.empty() && isUnder(s.working, t)) ? t : s.root;
    rest = p;
  } else {
    base = s.working;
    rest = p;
  }
  std::vector<std::string> comps = splitComponents(base);
  size_t trusted = comps.size();  // components taken from our own roots need no case search
  for (const std::string& c : splitComponents(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      // Names added after climbing out of the base need the case search again. With base /g/data
      // and "../Save", the count drops from 2 to 1, so "Save" at index 1 is looked up.
      trusted = std::min(trusted, comps.size());
      continue;
    }
    comps.push_back(c);
  }
  // Left to right matters: each name is corrected in place before it becomes part of the folder
  // searched for the next.
  for (size_t i = trusted; i < comps.size(); ++i) {
    std::string folder = joinComponents(comps, i);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;  // the rest keeps its spelling
    comps[i] = findCase(s, folder, comps[i]);
  }
  std::string native = joinComponents(comps, comps.size());
  // Needed for the check on any path, so the first resolve creates the temporary folder even when
  // a game file is asked for.
  const std::string& temp = tempLocked(s);
  // Runs after ".." has been applied, so climbing out of a folder is caught here.
  if (!isUnder(native, s.game) && !isUnder(native, s.data) && !isUnder(native, temp)) {
    refuse(path, "outside the game's folders");
    return false;
  }
  // Again with links followed, so a link inside cannot lead out.
  std::string canon = canonicalOf(native);
  // The roots are followed as well, so a data folder that is itself a link still contains its
  // files. An empty ct matches nothing.
  std::string cg = canonicalOf(s.game), cdata = canonicalOf(s.data), ct = temp.empty() ? "" : canonicalOf(temp);
  if (canon.empty() || !(isUnder(canon, cg) || isUnder(canon, cdata) || isUnder(canon, ct))) {
    refuse(path, "a link leads outside the game's folders");
    return false;
  }
  *out = native;
  // The caller gets the path with its links unfollowed, and the last component need not exist.
  return true;
}

// Must be called without the mutex held. platSetWorkingFolder uses resolveLocked directly because
// it keeps the lock until the new folder is stored.
bool resolve(const char* path, std::string* out) {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return resolveLocked(s, path, out);
}

// Takes a resolved path: the cache is keyed by native folder names in the same form that parentOf
// returns.
void forgetParent(const std::string& native) {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  forgetFolder(s, parentOf(native));
}

// Turns away numbers not handed out here, even valid descriptors of the process such as 0, 1 or 2.
bool knownHandle(PlatFile f) {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.handles.count(f)) return true;
  platSetLastError(EBADF);
  return false;
}

// Called last in the open functions, so their failure paths only have to close the descriptor.
PlatFile addHandle(int fd) {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.handles.insert(fd);
  return fd;
}

PlatStatus statusOf(int e) {
  switch (e) {
    case 0: return PlatStatus::Ok;
    case ENOENT:
    case ENOTDIR: return PlatStatus::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return PlatStatus::AccessDenied;
    case EEXIST:
    case ENOTEMPTY: return PlatStatus::Exists;
    case ENOMEM: return PlatStatus::NoMemory;
    // A non-blocking flock reports this when another opener holds a conflicting lock.
    case EWOULDBLOCK: return PlatStatus::SharingViolation;
    case EINVAL: return PlatStatus::InvalidArg;
    default: return PlatStatus::Failed;
  }
}

// Takes the code by value, so "return fail(errno)" placed right after the failing call keeps it
// from being overwritten.
PlatStatus fail(int e) {
  platSetLastError(e);
  return statusOf(e);
}

// 11644473600 is the number of seconds from 1601 to 1970. A time of 0 s and 500 ns gives
// 116444736000000005; anything under 100 ns is dropped. Either half may be null.
void fileTime(const timespec& t, uint32_t* low, uint32_t* high) {
  // 100 ns units since 1601-01-01.
  uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(t.tv_nsec) / 100u;
  if (low) *low = static_cast<uint32_t>(v);
  if (high) *high = static_cast<uint32_t>(v >> 32);
}

// Matches without recursion, ignoring ASCII case. On a mismatch the latest star swallows one more
// character and matching restarts after it; earlier stars need no second look. "*ab" on "aab"
// fails at the second 'a', restarts there and succeeds. A dot is an ordinary character.
bool matchWild(const char* pat, const char* name) {
  const char* starPat = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pat == '*') {
      starPat = ++pat;
      starName = name;
    } else if (*pat == '?' || (*pat && lowerAscii(*pat) == lowerAscii(*name))) {
      ++pat;
      ++name;
    } else if (starPat) {
      pat = starPat;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  // The name is used up, so after any closing stars the pattern must be too.
  return *pat == '\0';
}

// Temporary-file stream hooks.
ssize_t tmpRead(void* c, char* buf, size_t n) {
  ssize_t r;
  // A signal must not show up as a stream error, so an interrupted read is repeated; 0 means end
  // of file.
  do r = ::read(static_cast<TmpFile*>(c)->fd, buf, n);
  while (r < 0 && errno == EINTR);
  return r;
}

ssize_t tmpWrite(void* c, const char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(static_cast<TmpFile*>(c)->fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // After partial progress the count so far is returned, so stdio knows how much reached the
    // file.
    if (r <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// By the cookie rules pos carries the offset in and must carry the new absolute position out.
int tmpSeek(void* c, off64_t* pos, int whence) {
  off_t r = lseek(static_cast<TmpFile*>(c)->fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}

// Runs inside fclose, whoever calls it, and takes the mutex. Closing a temporary stream while
// holding that mutex would therefore deadlock.
int tmpClose(void* c) {
  TmpFile* t = static_cast<TmpFile*>(c);
  {
    FilesState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find(s.tmpFiles.begin(), s.tmpFiles.end(), t);
    // Not found when closeEverything has already emptied the list; the descriptor and record are
    // still released below.
    if (it != s.tmpFiles.end()) s.tmpFiles.erase(it);
  }
  int r = ::close(t->fd);
  delete t;
  return r;
}

// Closes everything still open; returns how many there were.
int closeEverything() {
  FilesState& s = state();
  std::set<int> handles;
  std::set<PlatFind*> finds;
  std::vector<TmpFile*> tmps;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The lists are taken under the lock but closed outside it, because fclose leads to tmpClose,
    // which locks again.
    handles.swap(s.handles);
    finds.swap(s.finds);
    tmps.swap(s.tmpFiles);
  }
  for (int fd : handles) ::close(fd);
  for (PlatFind* f : finds) delete f;
  std::vector<FILE*> streams;
  for (TmpFile* t : tmps) streams.push_back(t->stream);
  for (FILE* f : streams) std::fclose(f);  // the close hook frees each
  // The sets now hold stale values and serve only for their sizes. Streams from platFOpen are not
  // tracked, so they are neither closed nor counted.
  return static_cast<int>(handles.size() + finds.size() + streams.size());
}

// Forgets folders and caches but leaves open handles, listings and the game folder override alone.
void resetState() {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  forgetTestFolder(s);
  s.rootsReady = false;
  s.cache.clear();
  s.warned.clear();
}

// Leftovers from before the test are closed uncounted, so testEnd reports only what the test left
// open.
void testBegin(const PlatTestOptions&) {
  closeEverything();
  resetState();
}

int testEnd() {
  // Closing comes before the reset, which deletes the test's temporary folder.
  int open = closeEverything();
  resetState();
  return open;
}

// Exists only so that the registration runs during static initialisation.
const bool gHooked = platTestRegisterHooks({testBegin, testEnd});

}  // namespace

// Null or "" returns to the default choice. The reset also drops the working folder, so it goes
// back to the new game folder.
void platFilesSetGameFolder(const char* folder) {
  {
    // This scope ends before resetState, which takes the same mutex.
    std::lock_guard<std::mutex> lock(state().mutex);
    gGameFolderOverride = folder ? folder : "";
  }
  resetState();
}

// ---- handles ------------------------------------------------------------

PlatFile platFileOpenRead(const char* path) {
  std::string native;
  if (!resolve(path, &native)) return kPlatFileInvalid;
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    platSetLastError(errno);
    return kPlatFileInvalid;
  }
  struct stat st;
  // Holds the first failure, so one exit below closes the descriptor and reports the code
  // unaffected by close.
  int e = 0;
  if (fstat(fd, &st) != 0) e = errno;
  else if (S_ISDIR(st.st_mode)) e = EISDIR;
  // Shared read: other readers may come, a no-sharing opener may not.
  else if (flock(fd, LOCK_SH | LOCK_NB) != 0) e = errno == EINTR ? EWOULDBLOCK : errno;
  if (e) {
    ::close(fd);
    platSetLastError(e);
    return kPlatFileInvalid;
  }
  // Advice against reading ahead; the open stands whether or not it is taken.
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return addHandle(fd);
}

// Takes an exclusive lock, so a file already open through this function or platFileOpenRead is
// refused, even within one process, since flock locks belong to each open. The lock is advisory:
// platFOpen neither takes nor checks it.
PlatFile platFileOpen(const char* path, PlatAccess access, PlatDisposition disposition) {
  int mode = access == PlatAccess::Read ? O_RDONLY : access == PlatAccess::Write ? O_WRONLY : O_RDWR;
  // An unlisted value would have ended up as O_RDWR above, so it is turned away before anything is
  // opened.
  if (access != PlatAccess::Read && access != PlatAccess::Write && access != PlatAccess::ReadWrite) {
    platSetLastError(EINVAL);
    return kPlatFileInvalid;
  }
  std::string native;
  if (!resolve(path, &native)) return kPlatFileInvalid;
  // With another disposition the file must already exist; a missing one fails with ENOENT.
  bool create = disposition == PlatDisposition::CreateAlways;
  // Never truncate before the lock is ours: another holder's content must survive a refused open.
  int fd = ::open(native.c_str(), mode | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    platSetLastError(errno);
    return kPlatFileInvalid;
  }
  if (create) forgetParent(native);
  struct stat st;
  int e = 0;
  if (fstat(fd, &st) != 0) e = errno;
  else if (S_ISDIR(st.st_mode)) e = EISDIR;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0) e = errno == EINTR ? EWOULDBLOCK : errno;
  else if (create && st.st_size != 0) {
    if (access != PlatAccess::Read) {
      if (ftruncate(fd, 0) != 0) e = errno;
    } else {
      // A read-only descriptor cannot be truncated, so a second, writable open empties the file
      // while the first keeps the lock.
      int w = ::open(native.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (w < 0) e = errno;
      else ::close(w);
    }
  }
  if (e) {
    ::close(fd);
    platSetLastError(e);
    return kPlatFileInvalid;
  }
  return addHandle(fd);
}

// Reads until n bytes or the end of the file, and a short count at the end is success: asking for
// 100 with 40 left gives true and 40. After an error, got holds what was read before it.
bool platFileRead(PlatFile f, void* buf, uint32_t n, uint32_t* got) {
  if (got) *got = 0;
  if (!knownHandle(f)) return false;
  if (n && !buf) {
    platSetLastError(EINVAL);
    return false;
  }
  uint32_t done = 0;
  while (done < n) {
    ssize_t r = ::read(f, static_cast<char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      platSetLastError(errno);
      if (got) *got = done;
      return false;
    }
    if (r == 0) break;
    done += static_cast<uint32_t>(r);
  }
  if (got) *got = done;
  return true;
}

bool platFileWrite(PlatFile f, const void* buf, uint32_t n, uint32_t* put) {
  if (put) *put = 0;
  if (!knownHandle(f)) return false;
  if (n && !buf) {
    platSetLastError(EINVAL);
    return false;
  }
  uint32_t done = 0;
  while (done < n) {
    ssize_t r = ::write(f, static_cast<const char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // write returning 0 sets no errno and would loop for ever, so it is reported as a full disk.
      platSetLastError(r < 0 ? errno : ENOSPC);
      if (put) *put = done;
      return false;
    }
    done += static_cast<uint32_t>(r);
  }
  if (put) *put = done;
  return true;
}

// Returns the new position from the start of the file, or -1. Values other than Begin and Current
// count from the end.
int64_t platFileSeek(PlatFile f, int64_t offset, PlatSeek from) {
  if (!knownHandle(f)) return -1;
  int whence = from == PlatSeek::Begin ? SEEK_SET : from == PlatSeek::Current ? SEEK_CUR : SEEK_END;
  off_t r = lseek(f, offset, whence);
  if (r < 0) {
    platSetLastError(errno);
    return -1;
  }
  return r;
}

int64_t platFileSize(PlatFile f) {
  if (!knownHandle(f)) return -1;
  struct stat st;
  if (fstat(f, &st) != 0) {
    platSetLastError(errno);
    return -1;
  }
  return st.st_size;
}

bool platFileLastWrite(PlatFile f, uint32_t* low, uint32_t* high) {
  if (!knownHandle(f)) return false;
  struct stat st;
  if (fstat(f, &st) != 0) {
    platSetLastError(errno);
    return false;
  }
  fileTime(st.st_mtim, low, high);
  return true;
}

bool platFileClose(PlatFile f) {
  FilesState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Removed before the close: once closed, the number may be given to another thread's open, and
    // erasing it then would drop that new handle.
    if (!s.handles.erase(f)) {
      platSetLastError(EBADF);
      return false;
    }
  }
  return ::close(f) == 0;
}

// ---- streams ------------------------------------------------------------

namespace {
// Windows' text-mode letter means nothing here; every stream closes on exec.
std::string streamMode(const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m += *p;
  // "rt" becomes "re" and "w+b" becomes "w+be".
  return m + "e";
}
}  // namespace

// The stream belongs to the caller and is not recorded here.
FILE* platFOpen(const char* path, const char* mode) {
  if (!mode || !*mode) {
    platSetLastError(EINVAL);
    return nullptr;
  }
  std::string native;
  if (!resolve(path, &native)) return nullptr;
  FILE* f = std::fopen(native.c_str(), streamMode(mode).c_str());
  if (!f) {
    platSetLastError(errno);
    return nullptr;
  }
  // These modes may have created the file, so the folder's cached names are dropped.
  if (mode[0] == 'w' || mode[0] == 'a') forgetParent(native);
  return f;
}

FILE* platFReopen(const char* path, const char* mode, FILE* stream) {
  if (!stream || !mode || !*mode) {
    platSetLastError(EINVAL);
    return nullptr;
  }
  // Streams without a descriptor, such as those from platTmpFile, are refused here.
  int target = fileno(stream);
  if (target < 0) {
    platSetLastError(EBADF);
    return nullptr;
  }
  // The new file is opened first and put under the stream's descriptor, so a
  // failed reopen leaves the stream (often the error log itself) as it was.
  // What the stream still buffers belongs to the old file: flush it first.
  std::fflush(stream);
  FILE* f = platFOpen(path, mode);
  if (!f) return nullptr;
  // Swaps the file under the same descriptor number, so code that writes to the number directly
  // follows along.
  int r = dup2(fileno(f), target);
  int e = errno;
  // Closes only the extra descriptor; the duplicate keeps the new file open.
  std::fclose(f);
  if (r < 0) {
    platSetLastError(e);
    return nullptr;
  }
  // Error and end-of-file marks belong to the old file, and the seek makes the stream start at the
  // beginning of the new one.
  std::clearerr(stream);
  std::fseek(stream, 0, SEEK_SET);
  return stream;
}

FILE* platTmpFile() {
  FilesState& s = state();
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    folder = tempLocked(s);
  }
  if (folder.empty()) {
    platSetLastError(ENOENT);
    return nullptr;
  }
  std::string pattern = folder + "/trovtmp-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    platSetLastError(errno);
    return nullptr;
  }
  // Without a name the file vanishes when its descriptor closes, even if the process dies.
  unlink(buf.data());
  TmpFile* t = new TmpFile;
  t->fd = fd;
  cookie_io_functions_t io{tmpRead, tmpWrite, tmpSeek, tmpClose};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    t->stream = fopencookie(t, "w+", io);
    if (t->stream) s.tmpFiles.push_back(t);
  }
  // Without a stream tmpClose will never run, so the descriptor and record are released here.
  if (!t->stream) {
    platSetLastError(errno);
    ::close(fd);
    delete t;
    return nullptr;
  }
  return t->stream;
}

// Copies the streams first, since each fclose locks the mutex and removes an entry from the list.
// Pointers that callers still hold are invalid afterwards.
void platTmpFilesRemove() {
  FilesState& s = state();
  std::vector<FILE*> streams;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (TmpFile* t : s.tmpFiles) streams.push_back(t->stream);
  }
  for (FILE* f : streams) std::fclose(f);
}

// ---- paths and folders --------------------------------------------------

bool platPathExists(const char* path) {
  std::string native;
  if (!resolve(path, &native)) return false;
  if (access(native.c_str(), F_OK) != 0) {
    platSetLastError(errno);
    return false;
  }
  return true;
}

bool platPathStat(const char* path, PlatStat* out) {
  std::string native;
  if (!out) {
    platSetLastError(EINVAL);
    return false;
  }
  if (!resolve(path, &native)) return false;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    platSetLastError(errno);
    return false;
  }
  out->size = st.st_size;
  out->mtime = st.st_mtim.tv_sec;
  out->folder = S_ISDIR(st.st_mode);
  return true;
}

PlatStatus platMakeFolder(const char* path) {
  std::string native;
  // The resolver has left its reason as the last error: a refused path gives AccessDenied, an
  // empty one NotFound.
  if (!resolve(path, &native)) return statusOf(platLastError());
  if (mkdir(native.c_str(), 0777) != 0) return fail(errno);
  forgetParent(native);
  return PlatStatus::Ok;
}

PlatStatus platDeleteFile(const char* path) {
  std::string native;
  if (!resolve(path, &native)) return statusOf(platLastError());
  if (unlink(native.c_str()) != 0) return fail(errno);
  forgetParent(native);
  return PlatStatus::Ok;
}

PlatStatus platMoveFile(const char* from, const char* to) {
  std::string src, dst;
  if (!resolve(from, &src) || !resolve(to, &dst)) return statusOf(platLastError());
  // The check for an existing target and the rename are one step; a taken name fails with EEXIST,
  // reported as Exists.
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    // A file system without no-replace renames.
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0) return fail(EEXIST);
    if (rename(src.c_str(), dst.c_str()) != 0) return fail(errno);
  }
  forgetParent(src);
  forgetParent(dst);
  return PlatStatus::Ok;
}

PlatStatus platReplaceFile(const char* from, const char* to) {
  std::string src, dst;
  if (!resolve(from, &src) || !resolve(to, &dst)) return statusOf(platLastError());
  int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // The content must reach the disk before the rename, or a crash could leave the target name on
  // an incomplete file.
  if (fsync(fd) != 0) {
    int e = errno;
    close(fd);
    return fail(e);
  }
  close(fd);
  // Replaces the target in one step, so a reader opens either the old file or the new one.
  if (rename(src.c_str(), dst.c_str()) != 0) return fail(errno);
  std::string folder = dst.substr(0, dst.rfind('/') == std::string::npos ? 0 : dst.rfind('/'));
  int dir = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Makes the rename itself last through a crash. The result is ignored, as the replacement has
    // already happened.
    fsync(dir);
    close(dir);
  }
  forgetParent(src);
  forgetParent(dst);
  return PlatStatus::Ok;
}

// Only the base for relative paths given to this layer changes; the process's own current folder
// stays.
bool platSetWorkingFolder(const char* path) {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string native;
  if (!resolveLocked(s, path, &native)) return false;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    platSetLastError(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    platSetLastError(ENOTDIR);
    return false;
  }
  s.working = native;
  return true;
}

// Empty on failure, with the reason in the last error. A path that does not exist yet still
// resolves.
std::string platPathResolve(const char* path) {
  std::string native;
  return resolve(path, &native) ? native : std::string();
}

const char* platTempFolder() { return "T:\\"; }

std::string platTempFolderNative() {
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return tempLocked(s);
}

int platDriveList(PlatDrive* out, int max) {
  std::string cd;
  {
    FilesState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    rootsLocked(s);
    cd = s.cd;
  }
  PlatDrive all[2];
  int n = 0;
  all[n++] = PlatDrive{"C:\\", 3};
  struct stat st;
  // Looked up on each call, so drive D is listed only while its folder exists.
  if (stat(cd.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) all[n++] = PlatDrive{"D:\\", 5};
  // A null array asks for the number of drives; otherwise at most max are copied, a negative max
  // counting as 0.
  if (!out) return n;
  int count = std::min(n, std::max(max, 0));
  for (int i = 0; i < count; ++i) out[i] = all[i];
  return count;
}

// ---- listing ------------------------------------------------------------

PlatFind* platFindFirst(const char* pattern, PlatFindData* out) {
  if (!pattern || !out) {
    platSetLastError(EINVAL);
    return nullptr;
  }
  std::string p(pattern);
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t slash = p.rfind('/');
  std::string folder, last;
  // Only the folder part goes to the resolver. "saves\*.sav" splits into "saves/" and "*.sav",
  // "D:*.dat" into "D:" and "*.dat", and a bare "*.dat" is looked up in the working folder.
  if (slash != std::string::npos) {
    folder = p.substr(0, slash + 1);
    last = p.substr(slash + 1);
  } else if (p.size() >= 2 && p[1] == ':') {
    folder = p.substr(0, 2);
    last = p.substr(2);
  } else {
    folder = ".";
    last = p;
  }
  if (last.empty()) {
    platSetLastError(ENOENT);
    return nullptr;
  }
  std::string native;
  if (!resolve(folder.c_str(), &native)) return nullptr;
  DIR* d = opendir(native.c_str());
  if (!d) {
    platSetLastError(errno);
    return nullptr;
  }
  bool all = last == "*.*";  // the old wildcard for every name, with or without a dot
  auto find = std::make_unique<PlatFind>();
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // A name that does not fit with its terminator is left out, since a shortened one would not
    // name the file.
    if (name == "." || name == ".." || name.size() >= sizeof(PlatFindData::name)) continue;
    if (!all && !matchWild(last.c_str(), name.c_str())) continue;
    struct stat st;
    // Entries that vanished meanwhile or are dangling links are skipped.
    if (stat((native + "/" + name).c_str(), &st) != 0) continue;
    PlatFindData fd{};
    std::memcpy(fd.name, name.c_str(), name.size() + 1);
    fd.folder = S_ISDIR(st.st_mode);
    fd.size = fd.folder ? 0 : st.st_size;
    fileTime(st.st_mtim, &fd.writeLow, &fd.writeHigh);
    find->entries.push_back(fd);
  }
  closedir(d);
  if (find->entries.empty()) {
    platSetLastError(ENOENT);
    return nullptr;
  }
  // Order ignores ASCII case; names equal that way fall back to byte order, so the result does not
  // depend on readdir.
  std::sort(find->entries.begin(), find->entries.end(), [](const PlatFindData& a, const PlatFindData& b) {
    std::string la = lowerAscii(a.name), lb = lowerAscii(b.name);
    return la != lb ? la < lb : std::strcmp(a.name, b.name) < 0;
  });
  *out = find->entries[0];
  find->next = 1;
  PlatFind* result = find.release();
  FilesState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.finds.insert(result);
  return result;
}

// Works without the lock, so one listing must not be stepped from two threads at once. The end is
// reported as ENOENT.
bool platFindNext(PlatFind* find, PlatFindData* out) {
  if (!find || !out) {
    platSetLastError(EINVAL);
    return false;
  }
  if (find->next >= find->entries.size()) {
    platSetLastError(ENOENT);
    return false;
  }
  *out = find->entries[find->next++];
  return true;
}

void platFindClose(PlatFind* find) {
  if (!find) return;
  FilesState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The pointer is only compared, not followed, so one already freed by an earlier close or by
    // closeEverything is ignored.
    if (!s.finds.erase(find)) return;
  }
  delete find;
}

// ---- splitting ----------------------------------------------------------

namespace {
// max counts the terminator and must be at least 1; a longer part is cut to max - 1 bytes. A null
// dst lets the caller skip a part.
void putPart(char* dst, int max, const char* from, size_t n) {
  if (!dst) return;
  size_t k = std::min(n, static_cast<size_t>(max - 1));
  std::memcpy(dst, from, k);
  dst[k] = '\0';
}
}  // namespace

// "D:\maps\a.b.dat" gives "D:", "\maps\", "a.b" and ".dat"; unless a part is cut, the four joined
// give the path back. A null path yields four empty strings.
void platPathSplit(const char* path, char* drive, char* folder, char* name, char* ext) {
  if (!path) path = "";
  const char* p = path;
  if (p[0] && p[1] == ':') {
    putPart(drive, kPlatMaxDrive, p, 2);
    p += 2;
  } else {
    putPart(drive, kPlatMaxDrive, p, 0);
  }
  // The folder ends at the last separator; the extension starts at the last dot after it.
  const char* lastSep = nullptr;
  const char* lastDot = nullptr;
  for (const char* q = p; *q; ++q) {
    if (*q == '\\' || *q == '/') lastSep = q;
    else if (*q == '.') lastDot = q;
  }
  const char* nameStart = lastSep ? lastSep + 1 : p;
  putPart(folder, kPlatMaxFolder, p, static_cast<size_t>(nameStart - p));
  // A dot inside the folder part does not count: "a.b\c" has the name "c" and no extension.
  if (lastDot && lastDot < nameStart) lastDot = nullptr;
  const char* end = p + std::strlen(p);
  // Without a dot the name runs to the end and the extension is empty; ".cfg" has an empty name
  // and the extension ".cfg".
  const char* nameEnd = lastDot ? lastDot : end;
  putPart(name, kPlatMaxName, nameStart, static_cast<size_t>(nameEnd - nameStart));
  putPart(ext, kPlatMaxExt, nameEnd, static_cast<size_t>(end - nameEnd));
}
