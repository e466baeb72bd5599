/*
 * Drives the AI loaders with arbitrary bytes and checks what they build. Most bodies parse the
 * bytes as reader text and hand the tree to a file object, some spending the first byte on a start
 * index or a file kind. The net body instead decodes bytes straight into node records and serves
 * them through an in-memory source. Valves are kept globally, so the bodies that can create them
 * finish with ValveDeleteAll, after the records that point to them are gone or no longer used.
 */
#include "inputs_ai.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AiNetEdit.h"
#include "AiNetFile.h"
#include "AiPilot.h"
#include "AivFile.h"
#include "ReaderFile.h"
#include "Valve.h"
#include "ValveFile.h"
#include "Waynet.h"
#include "fuzz_inputs.h"
#include "qrdr.h"

namespace {

// A record of up to four numbers, parsed from a list of them; anything else
// in the list refuses the record.
struct Numbers : CQFileRecord {
  CQFileRecord* Clone() const override { return new Numbers(*this); }
  // The cast relies on the file holding only Numbers, which NumbersFile ensures through its
  // prototype and ParseRecord. Unused slots are compared as well; that works because parsing
  // resets them to zero.
  bool Equals(const CQFileRecord& other) const override {
    const auto& o = static_cast<const Numbers&>(other);
    for (int i = 0; i < 4; ++i)
      if (v[i] != o.v[i]) return false;
    return n == o.n;
  }
  void CopyFrom(const CQFileRecord& other) override { *this = static_cast<const Numbers&>(other); }
  int32_t n = 0;
  int32_t v[4] = {0, 0, 0, 0};
};

class NumbersFile : public CQRecordFile {
 public:
  explicit NumbersFile(int32_t start) : CQRecordFile("fuzz", 128, start, true, new Numbers) {}
  // Fills the record the caller supplies and returns it, or null to refuse.
  CQFileRecord* ParseRecord(CQFileRecord* into, QRdrNode* node, const char*) override {
    if (!node || node->type != kQRdrList) return nullptr;
    auto* r = static_cast<Numbers*>(into);
    *r = Numbers();
    const int32_t count = qRdrListSize(node) - 1;
    // Items sit at 1 to count. Reading stops after four numbers, so anything behind them is
    // ignored: (1 2 3 4 x) is accepted, while (1 x) is refused.
    for (int32_t i = 1; i <= count && r->n < 4; ++i) {
      const QRdrNode& item = node->value.list[i];
      if (item.type != kQRdrInt) return nullptr;
      r->v[r->n++] = item.value.i;
    }
    return r;
  }
};

}  // namespace

void fuzzAiRecordFile(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // Read as signed, so the start index runs from -128 to 127; a byte of 255 gives -1.
  const int32_t start = static_cast<int8_t>(data[0]);
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data + 1, size - 1);
  NumbersFile file(start);
  // The tree is handed over without a null check, so text that fails to parse is tested too. It is
  // not freed here, as the file takes it on.
  file.AdoptTree(tree);
  const int32_t count = file.GetRecordCount();
  fuzzCheck(count >= 0, "a record count is never negative");
  fuzzCheck(file.GetRecord(count, nullptr) == nullptr, "no record past the count");
  fuzzCheck(file.GetRecord(-1, nullptr) == nullptr, "no record before the first");
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const char* name = nullptr;
    fuzzCheck(file.GetRecord(i, &name) != nullptr, "every counted record has a node");
    if (!name) continue;
    // A copy, so the key does not depend on the file's own text while records are being stored.
    const std::string key = name;
    CQFileRecord* parsed = file.GetRecordByName(key.c_str());
    if (!parsed) continue;
    // Storing what the file holds keeps nothing; a change keeps one entry
    // until the file's record is stored again.
    Numbers same = static_cast<Numbers&>(*parsed);
    const size_t before = file.EditCache().size();
    file.StoreRecord(key.c_str(), &same);
    fuzzCheck(file.EditCache().size() == before, "storing the file's own record keeps nothing");
    Numbers changed = same;
    // Flipping the lowest bit changes the value whatever it was: 6 becomes 7 and 7 becomes 6.
    changed.v[0] ^= 1;
    changed.n = 4;
    file.StoreRecord(key.c_str(), &changed);
    fuzzCheck(file.GetRecordByName(key.c_str()) != nullptr, "an edit is found by name");
    file.StoreRecord(key.c_str(), &same);
    // Three outcomes count as restored: no entry for the key, an entry without a record, or a
    // record equal to the original.
    fuzzCheck(!file.EditCache().count(key) || file.EditCache().at(key) == nullptr ||
                  file.EditCache().at(key)->Equals(same),
              "restoring leaves no stale edit");
  }
  file.Unload();
  fuzzCheck(!file.IsModified(), "unloading drops the edits");
}

// ---- AI nets from arbitrary node records ----

namespace {

// A net source held in memory. It serves the header and records that fuzzAiNets fills in and drops
// whatever is stored to it.
class FuzzNetFile : public CQAiNetSource {
 public:
  void GetHeader(CQAiNetHeader* out) override { *out = header; }
  int32_t RecordCount() override { return static_cast<int32_t>(records.size()); }
  const CQAiNodeParams* Record(int32_t i) override {
    return i >= 0 && i < RecordCount() ? &records[static_cast<size_t>(i)] : nullptr;
  }
  void StoreRecord(const char*, const CQAiNodeParams*) override {}
  void StoreHeader(const CQAiNetHeader&) override {}
  bool HasUnsavedChanges() override { return false; }
  QRdrNode* Tree() override { return nullptr; }
  const char* FileName() override { return "fuzz"; }
  CQAiNetHeader header;
  std::vector<CQAiNodeParams> records;
};

// Points at a local variable of fuzzAiNets, so it must be set back to null before that function
// returns.
const FuzzNetFile* fuzzNet = nullptr;

// Each opening gets its own copy, so a source can be destroyed without touching the records of the
// next one.
CQAiNetSource* openFuzzNet(int32_t, const char*) { return fuzzNet ? new FuzzNetFile(*fuzzNet) : nullptr; }

struct ByteReader {
  const uint8_t* at;
  const uint8_t* end;
  // Gives 0 once the input has run out, so a record cut short is still filled in completely.
  uint8_t Next() { return at < end ? *at++ : 0; }
  int8_t Signed() { return static_cast<int8_t>(Next()); }
};

// Checks that every slot holds a definition and every link stays in the program.
void checkProgram(CQAiProgram* program) {
  const int32_t n = program->GetElementCount();
  auto inProgram = [&](CQAiObject* o) {
    // The shared null definition is a valid target although it takes up no slot in the program.
    if (o == AiNullStateDef()) return true;
    for (int32_t i = 0; i < n; ++i)
      if (program->GetElement(i) == o) return true;
    return false;
  };
  for (int32_t i = 0; i < n; ++i) {
    CQAiStateDef* def = AiStateDefOf(program->GetElement(i));
    fuzzCheck(def != nullptr, "every program slot holds a definition");
    for (int32_t k = 0; k < def->LinkCount(); ++k)
      fuzzCheck(inProgram(def->Link(k)), "every link leads to a definition of the program");
    // Only linked definitions have a successor, hence the cast.
    if (auto* linked = dynamic_cast<CQAiLinkedStateDef*>(def))
      fuzzCheck(inProgram(linked->Next()), "every successor is a definition of the program");
  }
}

}  // namespace

void fuzzAiNets(const uint8_t* data, size_t size) {
  if (size < 2) return;
  ByteReader in{data, data + size};
  static const int32_t versions[] = {106, 107, 108, 105, 3};
  FuzzNetFile net;
  net.header.version = versions[in.Next() % 5];
  net.header.name = "fuzz";
  CQValve* valve = CQValve::GetOrCreate("fuzz_valve");
  static int soundStandIn;
  const int32_t count = in.Next() % 25;
  // The count, 0 to 24, is only an upper limit, because the loop also ends with the input.
  for (int32_t r = 0; r < count && in.at < in.end; ++r) {
    CQAiNodeParams p;
    const uint8_t shape = in.Next();
    p.form = shape & 3;
    // Taken as it comes, so indices may be negative or repeat.
    p.index = in.Signed();
    p.position = {static_cast<float>(in.Signed()), static_cast<float>(in.Signed()) * 0.25f,
                  static_cast<float>(in.Signed())};
    const int32_t links = shape >> 5;
    // The remainder keeps its sign, so targets run from -29 to 29. With at most 24 records, some
    // links lead to nodes that do not exist.
    for (int32_t k = 0; k < links; ++k) p.links.push_back(in.Signed() % 30);
    const uint8_t tags = in.Next(), more = in.Next();
    p.speedMode = tags & 1;
    p.waitIntervalMode = tags & 2;
    p.valveMode = tags & 4;
    // Tied to the same bit as valveMode, so the mode is not set without a valve.
    p.valve = (tags & 4) ? valve : nullptr;
    p.valveHasValue = (tags & 8) != 0;
    p.jump = tags & 16;
    p.scanAim = tags & 32;
    p.scanHitKind = tags & 64;
    p.scanHit = tags & 128;
    if (more & 1) p.gate = "fuzz_gate";
    p.shunt = more & 2;
    if (more & 4) p.valveUnion = std::vector<CQValveCondition>{{valve, 1}};
    if (more & 8) p.valveAssign = CQValveCondition{valve, 2};
    p.terminus = (more & 16) != 0;
    if (more & 32) {
      p.viaFence = "fuzz_fence";
      p.viaNode = in.Signed();
    }
    p.deploySet = (more & 64) != 0;
    p.deployNode = in.Signed();
    p.mcbwaitSet = (more & 128) != 0;
    p.backup = (shape & 4) != 0;
    p.arrangeSet = (shape & 8) != 0;
    p.arrangeRadius = 5.0f;
    p.canleave = shape & 16;
    // Gives a sound pointer that is not null but has only an int behind it, so the net code may
    // test it or pass it on but must not read through it.
    if (tags & 1 && more & 1) p.sound = reinterpret_cast<QSound*>(&soundStandIn);
    net.records.push_back(std::move(p));
  }
  fuzzNet = &net;
  AiNetSetSourceOpener(openFuzzNet);
  if (net.header.version == 107) {
    CQWaynet waynet("fuzz", 9000);
    AiNetBuildWaynet(&waynet, "fuzz", 9000);
    for (int i = 0; i < waynet.Count(); ++i) fuzzCheck(waynet.GetNav(i) != nullptr, "every nav point exists");
  } else {
    // Regions only build in the persistent range.
    const int32_t number = net.header.version == 108 ? kNodeNetPersistentIdStart + 50 : 77;
    auto edit = std::unique_ptr<CQAiNetEdit>(CQAiNetEdit::CreateForName(number, "fuzz", true));
    if (CQAiProgram* program = edit->GetProgram()) {
      checkProgram(program);
      checkProgram(edit->BuildProgram());
    }
    if (CQAiNamedNet* region = edit->AsNamedRegion()) {
      fuzzCheck(region->GetElementCount() >= 2, "a region has two segments or more");
      region->Contains(QVec3{0, 0, 0});
      fuzzCheck(region->Cursor() < region->GetElementCount(), "the cursor stays on a segment");
    }
    // Fetched before the edit is destroyed, because the network can outlive it. One in the
    // persistent range is deleted here by hand; others are left to the purge below.
    CQNodeNetwork* built = edit->Built();
    edit.reset();
    if (built && built->GetId() >= kNodeNetPersistentIdStart) delete built;
  }
  // The opener and the pointer are cleared while net still exists, so no later opening can reach
  // it.
  AiNetSetSourceOpener(nullptr);
  fuzzNet = nullptr;
  NodeNetworkRegistry().PurgeMissionNetworks();
  ValveDeleteAll();
}
// ---- AI net files ----

namespace {
// A missing text counts as plain. Texts with a quote or a backslash are left out of the read-back
// comparison.
bool plainText(const std::optional<std::string>& text) {
  return !text || text->find_first_of("\"\\") == std::string::npos;
}
}  // namespace

void fuzzAiNetFile(const uint8_t* data, size_t size) {
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data, size);
  {
    // The inner block destroys the file and its records before the valves they may point to are
    // deleted.
    CQAiNetFile file("net_01", 1);
    file.AdoptTree(tree);
    file.OnLoaded();
    const int32_t count = file.GetRecordCount();
    for (int32_t i = 0; i < count && i < 64; ++i) {
      const char* name = nullptr;
      auto* record = dynamic_cast<CQAiNodeRecord*>(file.GetRecordAt(i, &name));
      fuzzCheck(record != nullptr, "every counted record parses");
      const CQAiNodeParams p = record->params;
      for (int32_t link : p.links) fuzzCheck(link >= 0, "no negative link is kept");
      std::string text;
      const bool written = AiNetRecordText(file.header, p, name, &text);
      // Version 105 has room for three links: a node with four must be refused there, while other
      // versions must write it.
      fuzzCheck(written == (file.header.version != 105 || p.links.size() <= 3),
                "only an old net's node of more than three links is refused");
      if (!written || p.index < 0 || !plainText(p.name) || !plainText(p.auxname) || !plainText(p.gate) ||
          !plainText(p.viaFence))
        continue;
      bool plainValves = true;
      for (const CQValve* v : {p.valve, p.deployFirstValve, p.deploySecondValve, p.mcbwaitValve})
        plainValves = plainValves && (!v || plainText(std::string(v->GetName())));
      if (!plainValves || p.valveUnion || p.valveAssign) continue;
      // The parentheses turn the record into a list, in which it can be looked up by its node
      // name.
      text = "(" + text + ")";
      QRdrNode* again = qRdrParseMemory("again.qrd", text.data(), text.size());
      fuzzCheck(again != nullptr, "a written record reads back");
      CQAiNodeParams read;
      AiNetNodeParse(&read, qRdrFindKey(again, AiNetNodeNameCopy(p.index).c_str()), "node_x");
      // The form is not compared for version 105; the links are compared for all versions.
      fuzzCheck(read.links == p.links && (file.header.version == 105 || read.form == p.form),
                "a written record reads back with its links and form");
      qRdrFree(again);
    }
    file.IsModified();
  }
  ValveDeleteAll();
}

// ---- AI vehicle, trap and target files, and the valve file ----

void fuzzAiVehicleFiles(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int kind = data[0] % 3;
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data + 1, size - 1);
  if (kind == 0) {
    AivFile().AdoptTree(tree);
    {
      // The records sit in an inner block because the file is unloaded when the last of them is
      // destroyed, which is checked right after it.
      CQAivRecord record;
      CQAivRecord again;
      const int32_t count = AivFile().GetRecordCount();
      for (int32_t i = 0; i < count && i < 64; ++i) {
        const char* name = nullptr;
        fuzzCheck(record.LoadByIndex(i, &name) == &record, "every counted record loads by index");
        if (!name) continue;
        const std::string key = name;
        fuzzCheck(record.triggers.Count() >= 0, "a trigger count is never negative");
        AivFileStoreRecord(key.c_str(), &record);
        // The first call may add the record to the cache. The second finds an equal one there and
        // must return false.
        fuzzCheck(!AivFileStoreRecord(key.c_str(), &record), "storing the same record twice keeps one copy");
        fuzzCheck(again.LoadByName(key.c_str()) == &again, "a stored record loads by name");
        fuzzCheck(std::memcmp(&again.block, &record.block, sizeof record.block) == 0,
                  "the cached record comes back unchanged");
      }
    }
    fuzzCheck(!AivFile().IsLoaded() && AivFile().cache.empty(), "the last record unloads the file and its edits");
  } else {
    CQTargetListFile& file = kind == 1 ? TrapsFile() : TargetsFile();
    file.AdoptTree(tree);
    CQTargetRecord record;
    const int32_t count = file.GetRecordCount();
    for (int32_t i = 0; i < count && i < 64; ++i) {
      const char* name = nullptr;
      QRdrNode* node = file.GetRecord(i, &name);
      fuzzCheck(record.Read(node, name) == &record, "every counted record reads");
      for (const CQTargetHealthTrigger& t : record.healthTriggers) fuzzCheck(t.valve != nullptr, "a trigger has its valve");
    }
    // Unloaded while the record is still in use, so that the name check below reads its text after
    // the tree has gone.
    file.Unload();
    // The texts are the record's own: still readable with the tree gone.
    fuzzCheck(!record.Name() || std::strlen(record.Name()) < (1u << 20), "a name outlives the file");
  }
  ValveDeleteAll();
}

void fuzzValveFile(const uint8_t* data, size_t size) {
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data, size);
  ValveFile().AdoptTree(tree);
  ValveFileLoad();
  fuzzCheck(!ValveFile().IsLoaded(), "the valve file is released after the load");
  const std::vector<CQValve*> valves = ValveList();
  for (size_t i = 0; i < valves.size() && i < 64; ++i) {
    // Switching on and off again sets off actions for both changes, some of which may stay
    // pending.
    valves[i]->SetValue(1);
    valves[i]->SetValue(0);
  }
  // A time far ahead makes delayed updates due, so they run while their valves still exist.
  ValveTickPendingActionsAt(1.0e6f);
  ValveDeleteAll();
  fuzzCheck(!ValveHasPendingActions(), "deleting the valves drops the pending updates");
}
