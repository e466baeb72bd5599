// sapack: a standalone mission's archive from its sources.
//
//   sapack SOURCES ARCHIVE
//
// SOURCES is a folder holding the mission's reader files as text: at least
// "sainfo.qrd", and any other .qrd the mission reads from its archive. Each
// is read and compiled with the engine's reader and stored under its own
// name. ARCHIVE must be named readersa<M>.qbd (M from 1) in a folder c1 to c4:
// the game looks for standalone missions only there, and an archive
// elsewhere would never be listed, or would load on the wrong database.
//
// sainfo.qrd holds, as top-level keys: db_name (the message name of the
// title; without it the game skips the mission), db_verbose (the message
// name of the description), order (an integer; the list is sorted by it),
// objectives, briefing and environment (sections; without them the mission
// would fall back on shared files), salvage (optional inventory section).
//
// Every input is read and checked before anything is written; the archive is
// written beside its target and renamed over it only when complete, with a
// fixed entry time so that the same sources give the same bytes.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qerr.h"
#include "qrdr.h"
#include "qutl_qar.h"
#include "reader_scope.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFirstFolder = 1, kLastFolder = 4;

void usage() { std::fprintf(stderr, "usage: sapack SOURCES ARCHIVE\n"); }

std::string native(const fs::path& path) { return fs::absolute(path).lexically_normal().string(); }

// The number M of "readersa<M>.qbd", or 0 when the name is not of that form.
int missionNumber(const std::string& name) {
  if (name.size() < 13 || strncasecmp(name.c_str(), "readersa", 8) != 0 ||
      strcasecmp(name.c_str() + name.size() - 4, ".qbd") != 0)
    return 0;
  const std::string digits = name.substr(8, name.size() - 12);
  if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(digits);
}

// The database folder number N of ".../c<N>/", or 0.
int folderNumber(const fs::path& archive) {
  const std::string folder = fs::absolute(archive).lexically_normal().parent_path().filename().string();
  if (folder.size() != 2 || (folder[0] != 'c' && folder[0] != 'C')) return 0;
  const int n = folder[1] - '0';
  return n >= kFirstFolder && n <= kLastFolder ? n : 0;
}

bool isList(QRdrNode* n) { return n && n->type == kQRdrList; }

// The top-level value of key, or null; keys are looked up in the file's own
// list, not in its sections.
QRdrNode* topKey(QRdrNode* root, const char* key) { return qRdrFindKeyAt(root, key, 1); }

// What the game needs of sainfo.qrd; the first fault found, or empty.
std::string checkInfo(QRdrNode* root) {
  QRdrNode* name = topKey(root, "db_name");
  if (!name || name->type != kQRdrString || !*name->value.s)
    return "no db_name with the message name of the title: the game would skip the mission";
  if (QRdrNode* v = topKey(root, "db_verbose"); v && v->type != kQRdrString)
    return "db_verbose is not a message name";
  if (QRdrNode* v = topKey(root, "order"); v && v->type != kQRdrInt) return "order is not an integer";
  for (const char* section : {"objectives", "briefing", "environment"})
    if (!isList(topKey(root, section)))
      return std::string("no ") + section + " section: the mission would fall back on the shared files";
  if (QRdrNode* v = topKey(root, "salvage"); v && !isList(v)) return "salvage is not a section";
  return std::string();
}

struct Entry {
  std::string name;
  std::vector<uint8_t> bytes;
};

int pack(const fs::path& sources, const fs::path& archivePath) {
  std::error_code ec;
  if (!fs::is_directory(sources, ec)) {
    std::fprintf(stderr, "sapack: %s is not a folder\n", sources.string().c_str());
    return toolkit::kExitBadInput;
  }
  const int mission = missionNumber(archivePath.filename().string());
  if (mission == 0) {
    std::fprintf(stderr, "sapack: %s: the archive must be named readersa<M>.qbd with M from 1\n",
                 archivePath.string().c_str());
    return toolkit::kExitUsage;
  }
  if (folderNumber(archivePath) == 0) {
    std::fprintf(stderr, "sapack: %s: the archive must lie in a database folder c1 to c4\n",
                 archivePath.string().c_str());
    return toolkit::kExitUsage;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(sources, ec))
    if (e.path().extension() == ".qrd") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (std::none_of(files.begin(), files.end(), [](const fs::path& p) { return p.filename() == "sainfo.qrd"; })) {
    std::fprintf(stderr, "sapack: %s holds no sainfo.qrd\n", sources.string().c_str());
    return toolkit::kExitBadInput;
  }
  toolkit::ReaderScope reader;
  qRdrInitPath(native(sources).c_str());
  std::vector<Entry> entries;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (name.size() > static_cast<size_t>(kQArchiveNameBytes)) {
      std::fprintf(stderr, "sapack: %s: the name is longer than an archive entry takes\n", name.c_str());
      return toolkit::kExitBadInput;
    }
    std::vector<uint8_t> text;
    std::string why;
    if (!toolkit::readInput(file.string(), &text, &why)) {
      std::fprintf(stderr, "sapack: cannot read %s: %s\n", file.string().c_str(), why.c_str());
      return toolkit::kExitBadInput;
    }
    QRdrNode* root = qRdrParseMemory(name.c_str(), reinterpret_cast<const char*>(text.data()), text.size());
    if (!root) {
      std::fprintf(stderr, "sapack: %s: %s\n", file.string().c_str(), qRdrLastError());
      return toolkit::kExitBadInput;
    }
    const std::string fault = name == "sainfo.qrd" ? checkInfo(root) : std::string();
    Entry entry{name, {}};
    const bool compiled = fault.empty() && qRdrCompile(root, &entry.bytes);
    qRdrFree(root);
    if (!fault.empty()) {
      std::fprintf(stderr, "sapack: %s: %s\n", file.string().c_str(), fault.c_str());
      return toolkit::kExitBadInput;
    }
    if (!compiled) {
      std::fprintf(stderr, "sapack: %s: the tree cannot be compiled\n", file.string().c_str());
      return toolkit::kExitBadInput;
    }
    entries.push_back(std::move(entry));
  }
  toolkit::ReplacingFile out(archivePath.string());
  std::string why;
  if (!out.Open(&why)) {
    std::fprintf(stderr, "sapack: cannot create %s: %s\n", archivePath.string().c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  CQArchive archive;
  if (!archive.Create(native(out.Path()).c_str())) {
    std::fprintf(stderr, "sapack: cannot create %s: %s\n", archivePath.string().c_str(), qErrBuffer);
    return toolkit::kExitWriteFailed;
  }
  const QFileTime fixed{0, 0};
  for (const Entry& e : entries)
    if (!archive.AddEntry(e.name.c_str(), e.bytes.data(), static_cast<int32_t>(e.bytes.size()), "", &fixed)) {
      std::fprintf(stderr, "sapack: cannot write entry %s to %s\n", e.name.c_str(), archivePath.string().c_str());
      return toolkit::kExitWriteFailed;
    }
  if (!archive.Close() || !out.Commit(&why)) {
    std::fprintf(stderr, "sapack: cannot write %s: %s\n", archivePath.string().c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

int body(int argc, char** argv) {
  if (argc != 3) {
    usage();
    return toolkit::kExitUsage;
  }
  return pack(argv[1], argv[2]);
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("sapack", body, argc, argv); }
