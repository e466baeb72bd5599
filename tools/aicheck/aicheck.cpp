// aicheck: reads a mission's AI data files as the game does and lists every
// report the readers make, one a line, "<file>: <report>".
//
//   aicheck [kind=]file ...
//
// The kind (aiv, traps, targets, valves, net) comes from the file's base
// name ("net_<id>" for nets), or from the kind= prefix. A net's id comes from
// a "net_<id>" base name, else it is 0. Valve records are parsed and checked against each
// other and against the aiv records given in the same run; they are not
// built, since the vehicles, sounds and animations they name exist only in a
// running mission. Exit: 0 no reports, 1 reports or an unreadable file, 2
// a bad command line.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AiNetFile.h"
#include "AiReport.h"
#include "AivFile.h"
#include "Valve.h"
#include "ValveFile.h"
#include "qrdr.h"
#include "toolkit.h"

namespace {

enum class Kind { Aiv, Traps, Targets, Valves, Net, Unknown };

struct Input {
  Kind kind;
  std::string path;
};

Kind kindOfWord(const std::string& word) {
  static const struct {
    const char* word;
    Kind kind;
  } kKinds[] = {{"aiv", Kind::Aiv}, {"traps", Kind::Traps}, {"targets", Kind::Targets}, {"valves", Kind::Valves}, {"net", Kind::Net}};
  for (const auto& k : kKinds)
    if (strcasecmp(word.c_str(), k.word) == 0) return k.kind;
  return Kind::Unknown;
}

Kind kindOfPath(const std::string& path) {
  std::string base = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  if (base.rfind("net_", 0) == 0) return Kind::Net;
  return kindOfWord(base);
}

struct Reports {
  std::string file;
  int count = 0;
};

void print(const char* text, void* user) {
  auto* r = static_cast<Reports*>(user);
  std::printf("%s: %s\n", r->file.c_str(), text);
  ++r->count;
}

void checkAiv(QRdrNode* tree, std::set<std::string>* vehicles) {
  AivFile().AdoptTree(tree);
  CQAivRecord record;
  const int32_t count = AivFile().GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    record.LoadByIndex(i, &name);
    if (name)
      vehicles->insert(name);
    else
      AiDataReportf("record %d has no name", i);
  }
}

void checkTargets(CQTargetListFile& file, QRdrNode* tree) {
  file.AdoptTree(tree);
  CQTargetRecord record;
  const int32_t count = file.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    QRdrNode* node = file.GetRecord(i, &name);
    if (!name) AiDataReportf("record %d has no name", i);
    record.Read(node, name);
  }
  file.Unload();
}

// The file's base name without folder and suffix.
std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return base;
}

// The header and every node as a net program would read them; a version-105
// net is also checked against what its form can hold.
void checkNet(const std::string& path, QRdrNode* tree) {
  const std::string base = baseOf(path);
  int32_t id = 0;
  if (base.rfind("net_", 0) == 0) {
    char* end = nullptr;
    const long n = std::strtol(base.c_str() + 4, &end, 10);
    if (end && !*end && n >= 0 && n < 100000) id = static_cast<int32_t>(n);
  }
  CQAiNetFile file(base.c_str(), id);
  file.AdoptTree(tree);
  file.OnLoaded();
  const int32_t count = file.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    CQFileRecord* record = file.GetRecordAt(i, &name);
    if (!name) {
      AiDataReportf("record %d has no name", i);
      continue;
    }
    std::string text;
    if (auto* node = dynamic_cast<CQAiNodeRecord*>(record)) AiNetRecordText(file.header, node->params, name, &text);
  }
}

// What building the records would refuse, found without building them.
void checkValves(QRdrNode* tree, const std::set<std::string>& vehicles, bool haveVehicles) {
  CQValveFile& file = ValveFile();
  file.AdoptTree(tree);
  std::set<std::string> logicValves;
  const int32_t count = file.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    CQFileRecord* parsed = file.GetRecordAt(i, &name);
    if (!name) {
      AiDataReportf("record %d has no name", i);
      continue;
    }
    if (!parsed) continue;
    const auto& r = *static_cast<CQValveRecord*>(parsed);
    if (r.logic && r.nameList.empty()) AiDataReportf("Expected non empty namelist for valve \"%s\"", name);
    if (r.logic && !r.nameList.empty() && !logicValves.insert(name).second)
      AiDataReportf("Conflicting definition for valve \"%s\"", name);
    if (!r.logic && !r.nameList.empty()) AiDataReportf("Expected no namelist for valve \"%s\"", name);
    if (r.missionReset.set) AiDataReportf("Failed to create mission reset for valve \"%s\"", name);
    if (r.missionComplete.set) AiDataReportf("valve \"%s\": missioncomplete does not complete the mission", name);
    if (!haveVehicles) continue;
    auto vehicle = [&](const std::string& target, const char* tag) {
      if (!vehicles.count(target)) AiDataReportf("valve \"%s\": %s: no aiv record \"%s\"", name, tag, target.c_str());
    };
    for (int s = 0; s < kSwitchTagCount; ++s)
      if (r.switches[s].set && s != kShutdown) vehicle(r.switches[s].name, kValveSwitchTags[s]);
    for (int k = 0; k < kRangeTagCount; ++k)
      if (r.ranges[k].set) vehicle(r.ranges[k].name, "range");
  }
  file.Unload();
}

int body(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: aicheck [kind=]file ...  (kinds: aiv, traps, targets, valves, net)\n");
    return toolkit::kExitUsage;
  }
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    Kind kind = Kind::Unknown;
    const size_t eq = arg.find('=');
    if (eq != std::string::npos && eq > 0) {
      kind = kindOfWord(arg.substr(0, eq));
      if (kind == Kind::Unknown) {
        std::fprintf(stderr, "aicheck: %s: unknown kind \"%s\"\n", argv[i], arg.substr(0, eq).c_str());
        return toolkit::kExitUsage;
      }
      arg.erase(0, eq + 1);
    } else {
      kind = kindOfPath(arg);
      if (kind == Kind::Unknown) {
        std::fprintf(stderr, "aicheck: %s: cannot tell the kind from the name; write kind=%s\n", argv[i], argv[i]);
        return toolkit::kExitUsage;
      }
    }
    inputs.push_back({kind, arg});
  }
  // Every input is read before any is checked.
  std::vector<QRdrNode*> trees;
  bool unreadable = false;
  for (const Input& in : inputs) {
    std::vector<uint8_t> bytes;
    std::string why;
    QRdrNode* tree = nullptr;
    if (!toolkit::readInput(in.path, &bytes, &why)) {
      std::fprintf(stderr, "aicheck: %s: %s\n", in.path.c_str(), why.c_str());
    } else if (!(tree = qRdrParseMemory(in.path.c_str(), bytes.data(), bytes.size()))) {
      std::fprintf(stderr, "aicheck: %s: %s\n", in.path.c_str(), qRdrLastError());
    }
    unreadable = unreadable || !tree;
    trees.push_back(tree);
  }
  if (unreadable) {
    for (QRdrNode* t : trees) qRdrFree(t);
    return toolkit::kExitBadInput;
  }
  Reports reports;
  AiDataSetReportSink(print, &reports);
  std::set<std::string> vehicles;
  bool haveVehicles = false;
  // The aiv files first: the valves are checked against their vehicles.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const bool aiv = inputs[i].kind == Kind::Aiv;
      if (aiv != (pass == 0)) continue;
      reports.file = inputs[i].path;
      switch (inputs[i].kind) {
        case Kind::Aiv:
          checkAiv(trees[i], &vehicles);
          haveVehicles = true;
          break;
        case Kind::Traps:
          checkTargets(TrapsFile(), trees[i]);
          break;
        case Kind::Targets:
          checkTargets(TargetsFile(), trees[i]);
          break;
        case Kind::Valves:
          checkValves(trees[i], vehicles, haveVehicles);
          break;
        case Kind::Net:
          checkNet(inputs[i].path, trees[i]);
          break;
        case Kind::Unknown:
          break;
      }
    }
  }
  AiDataSetReportSink(nullptr, nullptr);
  ValveDeleteAll();
  std::printf("%d report%s\n", reports.count, reports.count == 1 ? "" : "s");
  return reports.count ? toolkit::kExitBadInput : toolkit::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return toolkit::runGuarded("aicheck", body, argc, argv); }
