#include "inputs_ai.h"

#include <cstring>
#include <string>
#include <vector>

#include "AivFile.h"
#include "ReaderFile.h"
#include "Valve.h"
#include "ValveFile.h"
#include "fuzz_inputs.h"
#include "qrdr.h"

namespace {

// A record of up to four numbers, parsed from a list of them; anything else
// in the list refuses the record.
struct Numbers : CQFileRecord {
  CQFileRecord* Clone() const override { return new Numbers(*this); }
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
  CQFileRecord* ParseRecord(CQFileRecord* into, QRdrNode* node, const char*) override {
    if (!node || node->type != kQRdrList) return nullptr;
    auto* r = static_cast<Numbers*>(into);
    *r = Numbers();
    const int32_t count = qRdrListSize(node) - 1;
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
  const int32_t start = static_cast<int8_t>(data[0]);
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data + 1, size - 1);
  NumbersFile file(start);
  file.AdoptTree(tree);
  const int32_t count = file.GetRecordCount();
  fuzzCheck(count >= 0, "a record count is never negative");
  fuzzCheck(file.GetRecord(count, nullptr) == nullptr, "no record past the count");
  fuzzCheck(file.GetRecord(-1, nullptr) == nullptr, "no record before the first");
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const char* name = nullptr;
    fuzzCheck(file.GetRecord(i, &name) != nullptr, "every counted record has a node");
    if (!name) continue;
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
    changed.v[0] ^= 1;
    changed.n = 4;
    file.StoreRecord(key.c_str(), &changed);
    fuzzCheck(file.GetRecordByName(key.c_str()) != nullptr, "an edit is found by name");
    file.StoreRecord(key.c_str(), &same);
    fuzzCheck(!file.EditCache().count(key) || file.EditCache().at(key) == nullptr ||
                  file.EditCache().at(key)->Equals(same),
              "restoring leaves no stale edit");
  }
  file.Unload();
  fuzzCheck(!file.IsModified(), "unloading drops the edits");
}

// ---- AI vehicle, trap and target files, and the valve file ----

void fuzzAiVehicleFiles(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int kind = data[0] % 3;
  QRdrNode* tree = qRdrParseMemory("fuzz.qrd", data + 1, size - 1);
  if (kind == 0) {
    AivFile().AdoptTree(tree);
    {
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
    valves[i]->SetValue(1);
    valves[i]->SetValue(0);
  }
  ValveTickPendingActionsAt(1.0e6f);
  ValveDeleteAll();
  fuzzCheck(!ValveHasPendingActions(), "deleting the valves drops the pending updates");
}
