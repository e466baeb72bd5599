// qanimtool: writes a mission's animation file from its text description.
//
//   qanimtool build IN.qrd OUT     description -> animation file
//   qanimtool dump FILE            animation file -> description (standard output)
//
// The description is a reader-format file (see qanim_text.h for its keys).
// build checks every event record as the engine's loader does, reads the
// bytes it made back through the loader's reader and writes the file only
// when they describe the same definitions; the file is written beside OUT
// and renamed into place. dump prints a description that builds the same
// bytes again.
//
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plat_files.h"
#include "qanim_text.h"
#include "qlist.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

void usage() { std::fprintf(stderr, "usage: qanimtool build IN.qrd OUT\n       qanimtool dump FILE\n"); }

// The reader reaches files through the platform's resolver; for this tool
// every folder is the game's.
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

int build(const std::string& in, const std::string& out) {
  std::vector<uint8_t> text;
  std::string why;
  if (!toolkit::readInput(in, &text, &why)) {
    std::fprintf(stderr, "qanimtool: cannot read %s: %s\n", in.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  Engine engine;
  QAnimFileImage image;
  if (!qAnimFromText(std::string(text.begin(), text.end()), &image, &why)) {
    std::fprintf(stderr, "qanimtool: %s: %s\n", in.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  std::vector<uint8_t> bytes, again;
  qEffAnimWriteFile(image, &bytes);
  // The round trip through the engine's reader.
  QAnimFileImage read;
  if (!qEffAnimParseFile(bytes.data(), bytes.size(), &read, &why)) {
    std::fprintf(stderr, "qanimtool: %s: the file made does not read back: %s\n", in.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  qEffAnimWriteFile(read, &again);
  if (again != bytes) {
    std::fprintf(stderr, "qanimtool: %s: the file made reads back differently\n", in.c_str());
    return toolkit::kExitBadInput;
  }
  if (!toolkit::writeReplacing(out, bytes.data(), bytes.size(), &why)) {
    std::fprintf(stderr, "qanimtool: cannot write %s: %s\n", out.c_str(), why.c_str());
    return toolkit::kExitWriteFailed;
  }
  return toolkit::kExitOk;
}

int dump(const std::string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(file, &bytes, &why)) {
    std::fprintf(stderr, "qanimtool: cannot read %s: %s\n", file.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  QAnimFileImage image;
  if (!qEffAnimParseFile(bytes.data(), bytes.size(), &image, &why)) {
    std::fprintf(stderr, "qanimtool: %s: %s\n", file.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  const std::string text = qAnimToText(image);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? toolkit::kExitOk : toolkit::kExitWriteFailed;
}

int run(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "build" && argc == 4) {
    if (toolkit::sameFile(argv[2], argv[3])) {
      std::fprintf(stderr, "qanimtool: the output would replace the description\n");
      return toolkit::kExitUsage;
    }
    return build(argv[2], argv[3]);
  }
  if (verb == "dump" && argc == 3) return dump(argv[2]);
  usage();
  return toolkit::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("qanimtool", run, argc, argv); }
