// qbdtool: archives (.qbd) from files, and back.
//
//   qbdtool create ARCHIVE [NAME=]FILE...   entries named NAME, or the file's own name
//   qbdtool list ARCHIVE                    name, size, time of each entry; checks the CRC
//   qbdtool extract ARCHIVE [FOLDER]        every entry into FOLDER (default: .)
//
// Exit code 0 on success, 1 on any bad input or failed write, 2 on bad usage.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qerr.h"
#include "qutl_qar.h"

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

bool readFile(const std::string& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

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
  struct Item {
    std::string name, file;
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
      return 1;
    }
    std::string folded;
    for (char c : item.name) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (!seen.insert(folded).second) {
      std::fprintf(stderr, "qbdtool: entry name \"%s\" given twice (names ignore case)\n", item.name.c_str());
      return 1;
    }
    items.push_back(item);
  }
  Platform platform;
  CQArchive archive;
  if (!archive.Create(native(archivePath).c_str())) {
    std::fprintf(stderr, "qbdtool: cannot create %s: %s\n", archivePath.c_str(), qErrBuffer);
    return 1;
  }
  for (const Item& item : items) {
    std::vector<char> data;
    if (!readFile(item.file, &data)) {
      std::fprintf(stderr, "qbdtool: cannot read %s\n", item.file.c_str());
      archive.Close();
      fs::remove(archivePath);
      return 1;
    }
    if (data.size() > 0x7FFFFFFFu) {
      std::fprintf(stderr, "qbdtool: %s is too large for an archive entry\n", item.file.c_str());
      archive.Close();
      fs::remove(archivePath);
      return 1;
    }
    QFileTime t = fileTimeOf(item.file);
    if (!archive.AddEntry(item.name.c_str(), data.data(), static_cast<int32_t>(data.size()), "", &t)) {
      std::fprintf(stderr, "qbdtool: cannot write entry %s to %s\n", item.name.c_str(), archivePath.c_str());
      archive.Close();
      fs::remove(archivePath);
      return 1;
    }
  }
  if (!archive.Close()) {
    std::fprintf(stderr, "qbdtool: cannot write the directory of %s\n", archivePath.c_str());
    fs::remove(archivePath);
    return 1;
  }
  return 0;
}

bool openArchive(CQArchive* archive, const std::string& path) {
  if (archive->Open(native(path).c_str())) return true;
  std::fprintf(stderr, "qbdtool: %s is not a readable archive: %s\n", path.c_str(), qErrBuffer);
  return false;
}

int list(const std::string& archivePath) {
  Platform platform;
  CQArchive archive;
  if (!openArchive(&archive, archivePath)) return 1;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    std::printf("%-64s %10d  %s\n", e->name, e->size, timeText(*e).c_str());
  }
  bool ok = archive.VerifyChecksum();
  std::printf("%d entries, checksum %08X %s\n", archive.Count(), archive.Checksum(), ok ? "ok" : "BAD");
  archive.Close();
  if (!ok) std::fprintf(stderr, "qbdtool: %s: the entries do not match the checksum\n", archivePath.c_str());
  return ok ? 0 : 1;
}

// Entry names come from the archive: only plain names are written out.
bool plainName(const char* name) {
  if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

int extract(const std::string& archivePath, const std::string& folder) {
  Platform platform;
  CQArchive archive;
  if (!openArchive(&archive, archivePath)) return 1;
  int result = 0;
  if (!archive.VerifyChecksum()) {
    std::fprintf(stderr, "qbdtool: %s: the entries do not match the checksum\n", archivePath.c_str());
    result = 1;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<char> data;
  for (int i = 0; i < archive.Count(); ++i) {
    const QArchiveEntry* e = archive.Entry(i);
    if (!plainName(e->name)) {
      std::fprintf(stderr, "qbdtool: entry %d has a name that is not a plain file name; skipped\n", i);
      result = 1;
      continue;
    }
    uint32_t size = static_cast<uint32_t>(e->size);
    data.resize(size);
    if (archive.ReadEntry(i, data.data(), &size) != kQArchiveOk) {
      std::fprintf(stderr, "qbdtool: cannot read entry %s\n", e->name);
      result = 1;
      continue;
    }
    fs::path out = fs::path(folder) / e->name;
    std::ofstream file(out, std::ios::binary);
    file.write(data.data(), static_cast<std::streamsize>(size));
    file.close();
    if (!file) {
      std::fprintf(stderr, "qbdtool: cannot write %s\n", out.string().c_str());
      result = 1;
    }
  }
  archive.Close();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    usage();
    return 2;
  }
  std::string command = argv[1];
  if (command == "create" && argc >= 3) return create(argv[2], argc - 3, argv + 3);
  if (command == "list" && argc == 3) return list(argv[2]);
  if (command == "extract" && (argc == 3 || argc == 4)) return extract(argv[2], argc == 4 ? argv[3] : ".");
  usage();
  return 2;
}
