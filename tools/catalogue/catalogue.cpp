// catalogue: makes what the game and the data generators take from the one
// Trov catalogue table (data/catalogue.txt).
//
//   catalogue TABLE [--tables FILE.cpp] [--messages FILE.inc] [--chassis FILE.txt]
//                   [--check-messages TEXTS.inc]
//
// --tables writes the game's tables as C++ source; --messages the chassis and
// engine maker names as message rows; --chassis the chassis listing the data
// generators read; --check-messages fails unless every one of those message
// rows stands in the message library's text file exactly as made here. Every
// input is read and checked before anything is written, and each output is
// written beside its target and renamed into place.
// Exit codes: toolkit.h (1 bad input, 2 usage, 3 failed write).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_table.h"
#include "toolkit.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: catalogue TABLE [--tables FILE.cpp] [--messages FILE.inc] [--chassis FILE.txt]\n"
               "                       [--check-messages TEXTS.inc]\n");
}

bool readText(const std::string& path, std::string* out) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(path, &bytes, &why)) {
    std::fprintf(stderr, "catalogue: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

struct Output {
  std::string path;
  std::string content;
};

int body(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return toolkit::kExitUsage;
  }
  const std::string table = argv[1];
  if (table.empty() || table[0] == '-') {
    std::fprintf(stderr, "catalogue: the first argument is the table, not \"%s\"\n", argv[1]);
    usage();
    return toolkit::kExitUsage;
  }
  std::string tablesPath, messagesPath, chassisPath, checkPath;
  for (int i = 2; i < argc; ++i) {
    std::string* slot = nullptr;
    if (!std::strcmp(argv[i], "--tables"))
      slot = &tablesPath;
    else if (!std::strcmp(argv[i], "--messages"))
      slot = &messagesPath;
    else if (!std::strcmp(argv[i], "--chassis"))
      slot = &chassisPath;
    else if (!std::strcmp(argv[i], "--check-messages"))
      slot = &checkPath;
    if (!slot) {
      std::fprintf(stderr, "catalogue: unknown argument \"%s\"\n", argv[i]);
      usage();
      return toolkit::kExitUsage;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      std::fprintf(stderr, "catalogue: %s needs a file name\n", argv[i]);
      usage();
      return toolkit::kExitUsage;
    }
    if (!slot->empty()) {
      std::fprintf(stderr, "catalogue: %s is given twice\n", argv[i]);
      return toolkit::kExitUsage;
    }
    *slot = argv[++i];
  }
  if (tablesPath.empty() && messagesPath.empty() && chassisPath.empty() && checkPath.empty()) {
    std::fprintf(stderr, "catalogue: nothing to make or check\n");
    usage();
    return toolkit::kExitUsage;
  }
  // An output may replace neither an input nor another output.
  const std::vector<std::string> inputs = {table, checkPath};
  std::vector<std::string> outputs;
  for (const std::string* p : {&tablesPath, &messagesPath, &chassisPath}) {
    if (p->empty()) continue;
    for (const std::string& in : inputs) {
      if (!in.empty() && (in == *p || toolkit::sameFile(in, *p))) {
        std::fprintf(stderr, "catalogue: the output %s is one of the inputs\n", p->c_str());
        return toolkit::kExitUsage;
      }
    }
    for (const std::string& other : outputs) {
      if (other == *p || toolkit::sameFile(other, *p)) {
        std::fprintf(stderr, "catalogue: %s is named for two outputs\n", p->c_str());
        return toolkit::kExitUsage;
      }
    }
    outputs.push_back(*p);
  }

  std::string text, messagesText;
  if (!readText(table, &text)) return toolkit::kExitBadInput;
  if (!checkPath.empty() && !readText(checkPath, &messagesText)) return toolkit::kExitBadInput;
  catalogue::Catalogue c;
  std::string why;
  if (!catalogue::parse(text, &c, &why)) {
    std::fprintf(stderr, "catalogue: %s: %s\n", table.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  const std::vector<catalogue::MessageRow> rows = catalogue::messageRows(c);
  if (!checkPath.empty() && !catalogue::checkMessageRows(rows, messagesText, &why)) {
    std::fprintf(stderr, "catalogue: %s disagrees with the catalogue's names:\n%s", checkPath.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }

  std::vector<Output> made;
  if (!tablesPath.empty()) made.push_back({tablesPath, catalogue::tablesSource(c)});
  if (!messagesPath.empty()) made.push_back({messagesPath, catalogue::formatMessageRows(rows)});
  if (!chassisPath.empty()) made.push_back({chassisPath, catalogue::chassisListing(c)});
  // All are written before any is renamed into place, so a failed write
  // leaves every target as it was.
  std::vector<std::unique_ptr<toolkit::ReplacingFile>> files;
  for (const Output& o : made) {
    auto f = std::make_unique<toolkit::ReplacingFile>(o.path);
    FILE* stream = f->Open(&why) ? f->Stream() : nullptr;
    if (!stream || std::fwrite(o.content.data(), 1, o.content.size(), stream) != o.content.size()) {
      std::fprintf(stderr, "catalogue: cannot write %s: %s\n", o.path.c_str(), stream ? "write failed" : why.c_str());
      return toolkit::kExitWriteFailed;
    }
    files.push_back(std::move(f));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]->Commit(&why)) {
      std::fprintf(stderr, "catalogue: cannot write %s: %s\n", made[i].path.c_str(), why.c_str());
      return toolkit::kExitWriteFailed;
    }
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("catalogue", body, argc, argv); }
