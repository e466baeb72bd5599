// qinterppack: the interpreter's script package ("interp.qbd") from loose
// scene scripts, compiled with the interpreter's own tokenizer.
//
//   qinterppack [-C FOLDER] PACKAGE SCRIPT...
//
// Each SCRIPT is named as scripts name it ("scripts\world1.gs") and read
// from FOLDER (default: the current folder); its modification time is the
// entry's time stamp, so the interpreter can tell when the loose file
// changed. Every script is read and compiled before anything is written; the
// package is written beside its final name and renamed into place.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "qinterp_parse.h"
#include "toolkit.h"

using toolkit::kExitBadInput;
using toolkit::kExitUsage;
using toolkit::kExitWriteFailed;

namespace fs = std::filesystem;

namespace {

void usage() { std::fprintf(stderr, "usage: qinterppack [-C FOLDER] PACKAGE SCRIPT...\n"); }

// A script's path as named, turned into one of this file system.
fs::path onDisk(const fs::path& folder, std::string named) {
  std::replace(named.begin(), named.end(), '\\', '/');
  return folder / named;
}

bool readAll(const fs::path& path, std::string* out, std::string* why) {
  std::vector<uint8_t> bytes;
  if (!toolkit::readInput(path.string(), &bytes, why)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  fs::path folder = ".";
  int at = 1;
  if (at < argc && std::string(argv[at]) == "-C") {
    if (at + 1 >= argc) {
      std::fprintf(stderr, "qinterppack: -C needs a folder\n");
      usage();
      return kExitUsage;
    }
    folder = argv[at + 1];
    at += 2;
  }
  if (argc - at < 2) {
    usage();
    return kExitUsage;
  }
  const std::string package = argv[at++];
  if (package.empty() || package[0] == '-') {
    std::fprintf(stderr, "qinterppack: bad package name \"%s\"\n", package.c_str());
    usage();
    return kExitUsage;
  }

  std::vector<InterpPackageScript> scripts;
  for (; at < argc; ++at) {
    const std::string named = argv[at];
    if (named.size() >= static_cast<size_t>(kInterpPackagePathBytes)) {
      std::fprintf(stderr, "qinterppack: script name longer than %d characters: %s\n", kInterpPackagePathBytes - 1,
                   named.c_str());
      return kExitBadInput;
    }
    for (const InterpPackageScript& s : scripts)
      if (strcasecmp(s.path.c_str(), named.c_str()) == 0) {
        std::fprintf(stderr, "qinterppack: script named twice: %s\n", named.c_str());
        return kExitBadInput;
      }
    const fs::path file = onDisk(folder, named);
    if (toolkit::sameFile(file.string(), package)) {
      std::fprintf(stderr, "qinterppack: the package would replace the script %s\n", file.c_str());
      return kExitUsage;
    }
    std::string text, why;
    struct stat st {};
    if (!readAll(file, &text, &why) || stat(file.c_str(), &st) != 0) {
      std::fprintf(stderr, "qinterppack: cannot read %s: %s\n", file.c_str(), why.c_str());
      return kExitBadInput;
    }
    InterpPackageScript s;
    s.path = named;
    s.stamp = static_cast<uint32_t>(st.st_mtime);
    int badLine = 0;
    if (!qInterpCompileScript(text, &s.compiled, &badLine)) {
      std::fprintf(stderr, "qinterppack: %s:%d: line longer than %d characters or with more than %d words\n",
                   file.c_str(), badLine, kInterpLineChars, kInterpMaxWords);
      return kExitBadInput;
    }
    scripts.push_back(std::move(s));
  }
  std::string bytes;
  if (!qInterpBuildPackage(scripts, &bytes)) {
    std::fprintf(stderr, "qinterppack: the scripts do not fit one package\n");
    return kExitBadInput;
  }

  std::string why;
  if (!toolkit::writeReplacing(package, bytes.data(), bytes.size(), &why)) {
    std::fprintf(stderr, "qinterppack: cannot write %s: %s\n", package.c_str(), why.c_str());
    return kExitWriteFailed;
  }
  std::printf("%s: %d scripts, %d bytes\n", package.c_str(), static_cast<int>(scripts.size()),
              static_cast<int>(bytes.size()));
  return 0;
}

int main(int argc, char** argv) { return toolkit::runGuarded("qinterppack", run, argc, argv); }
