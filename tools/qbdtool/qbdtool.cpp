// qbdtool: archives (.qbd) from files, and back.
//
//   qbdtool create ARCHIVE [NAME=]FILE...   entries named NAME, or the file's own name
//   qbdtool list ARCHIVE                    name, size, time of each entry; checks the CRC
//   qbdtool extract ARCHIVE [FOLDER]        every entry into FOLDER (default: .); an entry
//                                           "section/name" goes to FOLDER/section/name
//
// Every input is read and checked before the archive is written; the archive
// is written beside its target and renamed over it only when complete.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qerr.h"
#include "qutl_qar.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

// 100 ns units from 1601 to 1970.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

void usage() {
  std::fprintf(stderr,
               "usage: qbdtool create ARCHIVE [NAME=]FILE...\n"
               "       qbdtool list ARCHIVE\n"
               "       qbdtool extract ARCHIVE [FOLDER]\n");
}

// The archive code reaches files through the platform's resolver, which keeps
// paths inside the game's folders; for this tool every folder is the game's.
struct Platform {
  Platform() { platFilesSetGameFolder("/"); }
  ~Platform() { platFilesSetGameFolder(nullptr); }
};

std::string native(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

QFileTime fileTimeOf(const std::string& path) {
  struct stat st;
  QFileTime t{0, 0};
  if (stat(path.c_str(), &st) == 0) {
    uint64_t v = kUnixEpochAsFileTime + static_cast<uint64_t>(st.st_mtime) * 10000000ull;
    t.low = static_cast<uint32_t>(v);
    t.high = static_cast<uint32_t>(v >> 32);
  }
  return t;
}

std::string timeText(const QArchiveEntry& e) {
  if (e.flags != kQArchiveFlagComment) return "-";
  uint64_t v = (static_cast<uint64_t>(e.time.high) << 32) | e.time.low;
  if (v < kUnixEpochAsFileTime) return "-";
  time_t secs = static_cast<time_t>((v - kUnixEpochAsFileTime) / 10000000ull);
  struct tm tm;
  char buf[32];
  if (!gmtime_r(&secs, &tm) || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm)) return "-";
  return buf;
}

int create(const std::string& archivePath, int argc, char** argv) {
  if (argc == 0) {
    usage();
    return toolkit::kExitUsage;
  }
  struct Item {
    std::string name, file;
    std::vector<uint8_t> data;
    QFileTime time;
  };
  std::vector<Item> items;
  std::set<std::string> seen;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    Item item;
    item.file = eq == std::string::npos ? arg : arg.substr(eq + 1);
    item.name = eq == std::string::npos ? fs::path(arg).filename().string() : arg.substr(0, eq);
    if (item.name.empty() || item.name.size() > static_cast<size_t>(kQArchiveNameBytes)) {
      std::fprintf(stderr, "qbdtool: entry name \"%s\" must have 1 to %d characters\n", item.name.c_str(),
                   kQArchiveNameBytes);
      return toolkit::kExitBadInput;
    }
    std::string folded;
    for (char c : item.name) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (!seen.insert(folded).second) {
      std::fprintf(stderr, "qbdtool: entry name \"%s\" given twice (names ignore case)\n", item.name.c_str());
      return toolkit::kExitBadInput;
    }
    items.push_back(std::move(item));
  }
  // Every input is read before anything is written: a bad one leaves the
  // archive as it was, and the archive can never be packed into itself.
  for (const Item& item : items) {
    if (toolkit::sameFile(item.file, archivePath)) {
      std::fprintf(stderr, "qbdtool: %s is the archive being created\n", item.file.c_str());
      return toolkit::kExitBadInput;
    }
  }
  for (Item& item : items) {
    std::string why;
    if (!toolkit::readInput(item.file, &item.data, &why)) {
      std::fprintf(stderr, "qbdtool: cannot read %s: %s\n", item.file.c_str(), why.c_str());
      return toolkit::kExitBadInput;
    }
    if (item.data.size() > 0x7FFFFFFFu) {
      std::fprintf(stderr, "qbdtool: %s is too large for an archive entry\n", item.file.c_str());
      return toolkit::kExitBadInput;
    }
    item.time = fileTimeOf(item.file);
  }
  toolkit::ReplacingFile out(archivePath);
  std::string why;
  if (!out.Open(&why)) {
    std::fprintf(stderr, "qbdtool: cannot create %s: %s\n", archivePath.c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  Platform platform;
  CQArchive archive;
  if (!archive.Create(native(out.Path()).c_str())) {
    std::fprintf(stderr, "qbdtool: cannot create %s: %s\n", archivePath.c_str(), qErrBuffer);
    return toolkit::kExitWriteFailed;
  }
  for (const Item& item : items) {
    if (!archive.AddEntry(item.name.c_str(), item.data.data(), static_cast<int32_t>(item.data.size()), "",
                          &item.time)) {
      std::fprintf(stderr, "qbdtool: cannot write entry %s to %s\n", item.name.c_str(), archivePath.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  if (!archive.Close()) {
    std::fprintf(stderr, "qbdtool: cannot write the directory of %s\n", archivePath.c_str());
    return toolkit::kExitWriteFailed;
  }
  if (!out.Commit(&why)) {
    std::fprintf(stderr, "qbdtool: cannot write %s: %s\n", archivePath.c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

bool openArchive(CQArchive* archive, const std::string& path) {
  if (archive->Open(native(path).c_str())) return true;
  std::fprintf(stderr, "qbdtool: %s is not a readable archive: %s\n", path.c_str(), qErrBuffer);
  return false;
}

int list(const std::string& archivePath) {
  Platform platform;
  CQArchive archive;
  if (!openArchive(&archive, archivePath)) return toolkit::kExitBadInput;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    std::printf("%-64s %10d  %s\n", e->name, e->size, timeText(*e).c_str());
  }
  uint32_t stored = archive.Checksum(), computed = archive.ComputeChecksum();
  bool ok = stored == computed;
  if (ok) {
    std::printf("%d entries, checksum %08X ok\n", archive.Count(), stored);
  } else {
    // Both, so that the stored one is never taken for a checksum of the data.
    std::printf("%d entries, checksum stored %08X, computed %08X BAD\n", archive.Count(), stored, computed);
    std::fprintf(stderr, "qbdtool: %s: the entries do not match the checksum\n", archivePath.c_str());
  }
  archive.Close();
  return ok ? toolkit::kExitOk : toolkit::kExitBadInput;
}

// Entry names come from the archive. A name is written out only when each of
// its parts (a saved game's entries are "section/name") is a plain file name,
// so that nothing lands outside the target folder.
bool plainPart(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part)
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool entryPath(const char* name, fs::path* out) {
  fs::path path;
  std::string text = name;
  size_t start = 0;
  for (;;) {
    size_t slash = text.find('/', start);
    std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!plainPart(part)) return false;
    path /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  *out = path;
  return true;
}

// Whether path still lies inside folder once links are followed.
bool insideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  fs::path base = fs::canonical(folder, ec);
  if (ec) return false;
  fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
  if (ec) return false;
  auto b = base.begin(), p = parent.begin();
  for (; b != base.end(); ++b, ++p)
    if (p == parent.end() || *p != *b) return false;
  return true;
}

int extract(const std::string& archivePath, const std::string& folder) {
  Platform platform;
  CQArchive archive;
  if (!openArchive(&archive, archivePath)) return toolkit::kExitBadInput;
  int result = toolkit::kExitOk;
  auto worst = [&result](int code) {
    if (code > result) result = code;
  };
  if (!archive.VerifyChecksum()) {
    std::fprintf(stderr, "qbdtool: %s: the entries do not match the checksum\n", archivePath.c_str());
    worst(toolkit::kExitBadInput);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "qbdtool: cannot make the folder %s\n", folder.c_str());
    return toolkit::kExitWriteFailed;
  }
  std::vector<char> data;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    fs::path relative;
    if (!entryPath(e->name, &relative)) {
      std::fprintf(stderr, "qbdtool: entry %d has a name that is not a plain file name; skipped\n", i);
      worst(toolkit::kExitBadInput);
      continue;
    }
    uint32_t size = static_cast<uint32_t>(e->size);
    data.resize(size);
    if (archive.ReadEntry(i, data.data(), &size) != kQArchiveOk) {
      std::fprintf(stderr, "qbdtool: cannot read entry %s\n", e->name);
      worst(toolkit::kExitBadInput);
      continue;
    }
    fs::path out = fs::path(folder) / relative;
    if (!insideFolder(folder, out)) {
      std::fprintf(stderr, "qbdtool: entry %s would leave %s; skipped\n", e->name, folder.c_str());
      worst(toolkit::kExitBadInput);
      continue;
    }
    fs::create_directories(out.parent_path(), ec);
    std::string why;
    if (!toolkit::writeReplacing(out.string(), data.data(), size, &why)) {
      std::fprintf(stderr, "qbdtool: cannot write %s: %s\n", out.string().c_str(), why.c_str());
      worst(toolkit::kExitWriteFailed);
    }
  }
  archive.Close();
  return result;
}

int body(int argc, char** argv) {
  if (argc < 3) {
    usage();
    return toolkit::kExitUsage;
  }
  std::string command = argv[1];
  if (command == "create") return create(argv[2], argc - 3, argv + 3);
  if (command == "list" && argc == 3) return list(argv[2]);
  if (command == "extract" && (argc == 3 || argc == 4)) return extract(argv[2], argc == 4 ? argv[3] : ".");
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qbdtool", body, argc, argv); }
