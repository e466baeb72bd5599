// qrdrc: the reader's data files, text and compiled.
//
//   qrdrc compile [-I FOLDER]... IN.qrd OUT    text form -> compiled form
//   qrdrc dump [-I FOLDER]... FILE             text or compiled file as its tree
//   qrdrc dump ARCHIVE.qbd ENTRY               a compiled entry of an archive
//
// The dump has one node a line: depth, type (int, float, string, list) and
// value; a compiled file and the text it was made from dump the same.
// Includes are looked up beside the input file and in the -I folders.
// The reader prints its own messages (once, on standard error).
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qerr.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_qar.h"
#include "reader_scope.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: qrdrc compile [-I FOLDER]... IN.qrd OUT\n"
               "       qrdrc dump [-I FOLDER]... FILE\n"
               "       qrdrc dump ARCHIVE.qbd ENTRY\n");
}

using Engine = toolkit::ReaderScope;

std::string native(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

// A compiled file begins with a node type 1..4 as a little-endian word.
bool looksCompiled(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] >= 1 && bytes[0] <= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
}

bool endsWithQbd(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".qbd") == 0;
}

// Whether the file is an archive (then only one of its entries can be
// dumped): by its name, or by a directory whose checksum holds, which no
// compiled file matches by chance.
bool isArchive(const std::string& path) {
  if (endsWithQbd(path)) return true;
  CQArchive archive;
  return archive.Open(native(path).c_str()) && archive.VerifyChecksum();
}

QRdrNode* parseText(const std::string& file, const std::vector<std::string>& folders) {
  std::string paths = native(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path().string());
  for (const std::string& f : folders) paths += ";" + native(f);
  qRdrInitPath(paths.c_str());
  QRdrNode* root = qRdrReadFile(native(file).c_str(), nullptr);
  // A read that failed with a message has printed it already.
  if (!root && !*qRdrLastError()) std::fprintf(stderr, "qrdrc: %s cannot be read\n", file.c_str());
  return root;
}

// The tree of a text or compiled file; sets *code on failure.
QRdrNode* readAny(const std::string& file, const std::vector<std::string>& folders, int* code) {
  *code = toolkit::kExitBadInput;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(file, &bytes, &why)) {
    std::fprintf(stderr, "qrdrc: cannot read %s: %s\n", file.c_str(), why.c_str());
    return nullptr;
  }
  if (!looksCompiled(bytes)) return parseText(file, folders);
  return qRdrReadCompiled(file.c_str(), bytes.data(), bytes.size());
}

QRdrNode* readEntry(const std::string& archivePath, const std::string& entry) {
  std::vector<uint8_t> probe;
  std::string why;
  // The archive code reads through the platform's files; a folder or a
  // missing file is named plainly first.
  if (!toolkit::readInput(archivePath, &probe, &why)) {
    std::fprintf(stderr, "qrdrc: cannot read %s: %s\n", archivePath.c_str(), why.c_str());
    return nullptr;
  }
  CQArchive archive;
  if (!archive.Open(native(archivePath).c_str())) {
    std::fprintf(stderr, "qrdrc: %s is not a readable archive: %s\n", archivePath.c_str(), qErrBuffer);
    return nullptr;
  }
  int index = archive.FindEntry(entry.c_str());
  if (index < 0) {
    std::fprintf(stderr, "qrdrc: %s has no entry %s\n", archivePath.c_str(), entry.c_str());
    return nullptr;
  }
  uint32_t size = static_cast<uint32_t>(archive.Entry(index)->size);
  std::vector<char> bytes(size);
  if (archive.ReadEntry(index, bytes.data(), &size) != kQArchiveOk) {
    std::fprintf(stderr, "qrdrc: cannot read entry %s of %s\n", entry.c_str(), archivePath.c_str());
    return nullptr;
  }
  std::string name = archivePath + "(" + entry + ")";
  return qRdrReadCompiled(name.c_str(), bytes.data(), bytes.size());
}

int compile(const std::string& in, const std::string& out, const std::vector<std::string>& folders) {
  Engine engine;
  std::vector<uint8_t> probe;
  std::string why;
  if (!toolkit::readInput(in, &probe, &why)) {
    std::fprintf(stderr, "qrdrc: cannot read %s: %s\n", in.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  QRdrNode* root = parseText(in, folders);
  if (!root) return toolkit::kExitBadInput;
  std::vector<uint8_t> bytes;
  bool ok = qRdrCompile(root, &bytes);
  qRdrFree(root);
  if (!ok) {
    std::fprintf(stderr, "qrdrc: %s: the tree cannot be compiled\n", in.c_str());
    return toolkit::kExitBadInput;
  }
  if (!toolkit::writeReplacing(out, bytes.data(), bytes.size(), &why)) {
    std::fprintf(stderr, "qrdrc: cannot write %s: %s\n", out.c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

int dump(QRdrNode* root) {
  if (!root) return toolkit::kExitBadInput;
  std::string text = qRdrDump(root);
  qRdrFree(root);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qrdrc: cannot write the dump\n");
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

int body(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  std::string command = argv[1];
  std::vector<std::string> folders, args;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-I") == 0) {
      if (++i >= argc) {
        usage();
        return toolkit::kExitUsage;
      }
      folders.push_back(argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (command == "compile" && args.size() == 2) return compile(args[0], args[1], folders);
  if (command == "dump" && args.size() == 1) {
    Engine engine;
    if (isArchive(args[0])) {
      std::fprintf(stderr, "qrdrc: %s is an archive: name the entry to dump\n", args[0].c_str());
      usage();
      return toolkit::kExitUsage;
    }
    int code = toolkit::kExitOk;
    QRdrNode* root = readAny(args[0], folders, &code);
    return root ? dump(root) : code;
  }
  if (command == "dump" && args.size() == 2 && folders.empty()) {
    Engine engine;
    return dump(readEntry(args[0], args[1]));
  }
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qrdrc", body, argc, argv); }
