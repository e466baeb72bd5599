// qrdrc: the reader's data files, text and compiled.
//
//   qrdrc compile [-I FOLDER]... IN.qrd OUT    text form -> compiled form
//   qrdrc dump [-I FOLDER]... FILE             text or compiled file as its tree
//   qrdrc dump ARCHIVE.qbd ENTRY               a compiled entry of an archive
//
// The dump has one node a line: depth, type (int, float, string, list) and
// value; a compiled file and the text it was made from dump the same.
// Includes are looked up beside the input file and in the -I folders.
// Exit code 0 on success, 1 on bad input or a failed write, 2 on bad usage.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qerr.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_qar.h"

namespace fs = std::filesystem;

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: qrdrc compile [-I FOLDER]... IN.qrd OUT\n"
               "       qrdrc dump [-I FOLDER]... FILE\n"
               "       qrdrc dump ARCHIVE.qbd ENTRY\n");
}

// The reader reaches files through the platform's resolver, which keeps
// paths inside the game's folders; for this tool every folder is the game's.
struct Engine {
  Engine() {
    platFilesSetGameFolder("/");
    qListPoolInit(0);
  }
  ~Engine() {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    qListPoolFree();
    platFilesSetGameFolder(nullptr);
  }
};

std::string native(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

bool readFile(const std::string& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A compiled file begins with a node type 1..4 as a little-endian word.
bool looksCompiled(const std::vector<char>& bytes) {
  return bytes.size() >= 4 && bytes[0] >= 1 && bytes[0] <= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
}

QRdrNode* parseText(const std::string& file, const std::vector<std::string>& folders) {
  std::string paths = native(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path().string());
  for (const std::string& f : folders) paths += ";" + native(f);
  qRdrInitPath(paths.c_str());
  QRdrNode* root = qRdrReadFile(native(file).c_str(), nullptr);
  if (!root) {
    const char* why = qRdrLastError();
    if (*why) {
      std::fprintf(stderr, "qrdrc: %s\n", why);
    } else {
      std::fprintf(stderr, "qrdrc: %s: cannot be read, or its parentheses do not pair up\n", file.c_str());
    }
  }
  return root;
}

QRdrNode* readAny(const std::string& file, const std::vector<std::string>& folders) {
  std::vector<char> bytes;
  if (!readFile(file, &bytes)) {
    std::fprintf(stderr, "qrdrc: cannot read %s\n", file.c_str());
    return nullptr;
  }
  if (!looksCompiled(bytes)) return parseText(file, folders);
  QRdrNode* root = qRdrReadCompiled(file.c_str(), bytes.data(), bytes.size());
  if (!root) std::fprintf(stderr, "qrdrc: %s\n", qRdrLastError());
  return root;
}

QRdrNode* readEntry(const std::string& archivePath, const std::string& entry) {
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
  QRdrNode* root = qRdrReadCompiled(name.c_str(), bytes.data(), bytes.size());
  if (!root) std::fprintf(stderr, "qrdrc: %s\n", qRdrLastError());
  return root;
}

int compile(const std::string& in, const std::string& out, const std::vector<std::string>& folders) {
  Engine engine;
  QRdrNode* root = parseText(in, folders);
  if (!root) return 1;
  std::vector<uint8_t> bytes;
  bool ok = qRdrCompile(root, &bytes);
  qRdrFree(root);
  if (!ok) {
    std::fprintf(stderr, "qrdrc: %s: the tree cannot be compiled\n", in.c_str());
    return 1;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "qrdrc: cannot write %s\n", out.c_str());
    std::error_code ec;
    fs::remove(out, ec);
    return 1;
  }
  return 0;
}

int dump(QRdrNode* root) {
  if (!root) return 1;
  std::string text = qRdrDump(root);
  qRdrFree(root);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string command = argv[1];
  std::vector<std::string> folders, args;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-I") == 0) {
      if (++i >= argc) {
        usage();
        return 2;
      }
      folders.push_back(argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (command == "compile" && args.size() == 2) return compile(args[0], args[1], folders);
  if (command == "dump" && args.size() == 1) {
    Engine engine;
    return dump(readAny(args[0], folders));
  }
  if (command == "dump" && args.size() == 2 && folders.empty()) {
    Engine engine;
    return dump(readEntry(args[0], args[1]));
  }
  usage();
  return 2;
}
