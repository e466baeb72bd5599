// ainetwrite: reads an AI net file as the game does and writes it in the
// game's own text form: the opening line, the header lines, every node
// record, the closing line. The written text is read back and compared
// before the output is replaced (written beside it and renamed).
//
//   ainetwrite [--version N] [--id N] [--name NAME] in.qrd out.qrd
//
// --version writes the net as that version, --id gives the net id (else
// the digits of a "net_<id>" input name, else 0), --name sets the net's name.
// Reader reports go to standard error, "<in>: <report>". Exit: 0 written,
// 1 unreadable input or a net that cannot be written in its version (a
// version-105 node with more than three links), 2 a bad command line, 3 the
// output could not be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AiNetFile.h"
#include "AiReport.h"
#include "qrdr.h"
#include "toolkit.h"

namespace {

void printReport(const char* text, void* user) {
  std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(user), text);
}

bool parseNumber(const char* text, int32_t lowest, int32_t highest, int32_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end || n < lowest || n > highest) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

int usage(const char* why) {
  std::fprintf(stderr, "ainetwrite: %s\nusage: ainetwrite [--version N] [--id N] [--name NAME] in.qrd out.qrd\n", why);
  return toolkit::kExitUsage;
}

int body(int argc, char** argv) {
  int32_t version = -1, id = -1;
  const char* name = nullptr;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--version") {
      if (!parseNumber(value(), kAiNetVersionOldest, kAiNetVersionNewest, &version))
        return usage("--version needs a version from 105 to 108");
    } else if (arg == "--id") {
      if (!parseNumber(value(), 0, 99999, &id)) return usage("--id needs a number from 0 to 99999");
    } else if (arg == "--name") {
      name = value();
      if (!name || !*name || std::strpbrk(name, " \t\r\n()\";")) return usage("--name needs a single word");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return usage("needs one input and one output");
  const std::string& in = paths[0];
  const std::string& out = paths[1];
  if (toolkit::sameFile(in, out)) return usage("the output must not be the input");

  std::vector<uint8_t> bytes;
  std::string why;
  if (!toolkit::readInput(in, &bytes, &why)) {
    std::fprintf(stderr, "ainetwrite: %s: %s\n", in.c_str(), why.c_str());
    return toolkit::kExitBadInput;
  }
  QRdrNode* tree = qRdrParseMemory(in.c_str(), bytes.data(), bytes.size());
  if (!tree) {
    std::fprintf(stderr, "ainetwrite: %s: %s\n", in.c_str(), qRdrLastError());
    return toolkit::kExitBadInput;
  }
  const std::string base = baseOf(in);
  if (id < 0 && !(base.rfind("net_", 0) == 0 && parseNumber(base.c_str() + 4, 0, 99999, &id))) id = 0;

  AiDataSetReportSink(printReport, const_cast<char*>(in.c_str()));
  // Named after the input, so that the reports name it; a way-net or region
  // without a name takes the output's, the file being named after its net.
  CQAiNetFile file(base.c_str(), id);
  file.AdoptTree(tree);
  file.OnLoaded();
  if (version >= 0) file.header.version = version;
  if (name) file.header.name = name;
  if (!file.header.name && (file.header.version == 107 || file.header.version == 108))
    file.header.name = baseOf(out);
  bool writeFailed = false;
  const bool saved = AiNetFileSave(file, out.c_str(), &why, &writeFailed);
  AiDataSetReportSink(nullptr, nullptr);
  if (!saved) {
    std::fprintf(stderr, "ainetwrite: %s\n", why.c_str());
    return writeFailed ? toolkit::kExitWriteFailed : toolkit::kExitBadInput;
  }
  return toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("ainetwrite", body, argc, argv); }
