// The vehicle library's fuzz bodies.
#include "inputs_trov.h"

#include <fstream>
#include <memory>
#include <string>

#include "Inventory.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "fuzz_inputs.h"
#include "plat_files.h"
#include "qrdr.h"

namespace {

void check(bool ok, const char* rule) { fuzzCheck(ok, rule); }

// Writes the input as a file in the game folder and opens it for reading.
PlatFile openInput(const uint8_t* data, size_t size, const char* name) {
  // The names are fixed, so each input replaces the file of the one before it.
  std::string path = platPathResolve(name);
  check(!path.empty(), "the input file's name resolves");
  {
    // Closed at the end of the block, so the data is written out before the file is opened for
    // reading. The caller has to close the handle returned.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PlatFile f = platFileOpenRead(name);
  check(f != kPlatFileInvalid, "the input file opens");
  return f;
}

// Compares item by item in list order, so the same items in another order count as different. The
// counts are compared first, which keeps the index valid for both lists.
bool sameItems(const CQInventory& a, const CQInventory& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const CQInventoryItem* x = a.Item(i);
    const CQInventoryItem* y = b.Item(i);
    if (x->GetKind() != y->GetKind() || x->GetIndex() != y->GetIndex() || x->GetVariant() != y->GetVariant() ||
        x->count != y->count || x->position != y->position || x->assignment != y->assignment)
      return false;
  }
  return true;
}

void checkConfig(const CQTrovConfig& c) {
  check(c.chassis >= 0 && c.chassis < kTrovChassisCount, "a read configuration has a known chassis");
  check(c.engine.row >= 0 && c.engine.row < kTrovEngineRows, "its engine row is in the table");
  check(c.IsValid(false), "it obeys the rules");
  check(c.name.size() <= static_cast<size_t>(kTrovConfigNameMax), "its name is bounded");
}

}  // namespace

void fuzzTrovConfig(const uint8_t* data, size_t size) {
  PlatFile f = openInput(data, size, "config.bin");
  // Starts with chassis -1, outside the range checkConfig allows, so a Read that accepts the file
  // without setting a chassis is noticed.
  auto c = std::make_unique<CQTrovConfig>(-1, "");
  bool ok = c->Read(f);
  platFileClose(f);
  if (!ok) return;
  checkConfig(*c);
  // Compares the checksum the configuration carries with one worked out afresh from what was read.
  check(c->checksum == c->ComputeChecksum(), "an accepted configuration's checksum matches");
  PlatFile out = platFileOpen("again.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
  check(c->Write(out) > 0, "it writes");
  // The file is closed before it is opened again, so that the reader sees everything that was
  // written.
  platFileClose(out);
  PlatFile in = platFileOpenRead("again.bin");
  auto back = std::make_unique<CQTrovConfig>(-1, "");
  check(back->Read(in), "what it writes reads back");
  platFileClose(in);
  // The items, chassis and name are compared; the engine row is not.
  check(sameItems(*c, *back) && back->chassis == c->chassis && back->name == c->name, "and reads back the same");
}

void fuzzInventory(const uint8_t* data, size_t size) {
  PlatFile f = openInput(data, size, "inventory.bin");
  CQInventory inv;
  bool ok = inv.ReadBinary(f);
  platFileClose(f);
  // Stands before the test of ok because a refused file may still leave items behind. Each record
  // takes 20 bytes, so 59 bytes allow at most 2 items.
  check(inv.Count() <= static_cast<int>(size / 20), "no more items than whole records");
  if (!ok) return;
  PlatFile out = platFileOpen("again.bin", PlatAccess::Write, PlatDisposition::CreateAlways);
  check(inv.WriteBinary(out), "it writes");
  platFileClose(out);
  PlatFile in = platFileOpenRead("again.bin");
  CQInventory back;
  check(back.ReadBinary(in), "what it writes reads back");
  platFileClose(in);
  check(sameItems(inv, back), "and reads back the same");
  char label[64];
  // The labels are not looked at; the calls only run the formatter for each item that an accepted
  // file can hold.
  for (int i = 0; i < inv.Count(); ++i) inv.Item(i)->GetLabel(label, sizeof label);
}

void fuzzTrovNetRecord(const uint8_t* data, size_t size) {
  // The caller owns the configuration, and a refused record gives null.
  std::unique_ptr<CQTrovConfig> c(CQTrovConfig::CreateFromNetRecord(data, size));
  if (!c) return;
  check(c->chassis >= 0 && c->chassis < kTrovChassisCount, "an accepted record has a known chassis");
  check(c->engine.row >= 0 && c->engine.row < kTrovEngineRows, "its engine row is in the table");
  std::vector<uint8_t> rec = c->BuildNetRecord();
  // The second configuration comes from the record just built, not from the input, so it tests
  // that BuildNetRecord writes only what CreateFromNetRecord takes.
  std::unique_ptr<CQTrovConfig> again(CQTrovConfig::CreateFromNetRecord(rec.data(), rec.size()));
  check(again != nullptr, "a built record is accepted");
  // An upper bound only: items may be lost on the way through the record, but none may be added.
  check(again->Count() <= c->Count(), "with no more items");
  c->ComputeChecksum();
}

void fuzzTrovExport(const uint8_t* data, size_t size) {
  PlatFile f = openInput(data, size, "export.t3c");
  // ReadExport makes a new configuration that is owned here, and gives null when it refuses the
  // file.
  std::unique_ptr<CQTrovConfig> c(CQTrovConfig::ReadExport(f));
  platFileClose(f);
  if (!c) return;
  checkConfig(*c);
  check(c->checksum == c->ComputeChecksum(), "an accepted export's checksum matches");
}

void fuzzTrovDefinition(const uint8_t* data, size_t size) {
  QRdrNode* tree = qRdrParseMemory("dfn_fuzz.qrd", data, size);
  if (!tree) return;
  // The definition is made for chassis 4, the number each stored configuration is compared with
  // below.
  auto def = std::make_unique<CQTrovDefinition>(4);
  check(def->Parse(tree), "a tree parses");
  // Both store and skins may be null after a successful parse, so each is tested before use.
  if (def->store) {
    for (int i = 0; i < def->store->Count(); ++i) {
      const CQTrovConfig* c = def->store->At(i);
      check(c->chassis == 4, "stored configurations belong to the chassis");
      check(c->IsValid(false), "stored configurations obey the rules");
      if (c->user) continue;  // saved by an earlier input: positions of another file
      int weapons = 0;
      for (int k = 0; k < c->Count(); ++k) {
        const CQInventoryItem* it = c->Item(k);
        if (it->GetKind() != kItemWeapon) continue;
        ++weapons;
        // The value -1 passes beside the real indexes: with 3 fire points, -1 to 2 are allowed.
        check(it->position >= -1 && it->position < static_cast<int>(def->firePoints.size()),
              "a weapon names a fire point of the list");
        check(it->assignment >= 0 && it->assignment <= 4, "a weapon group is 0-4");
      }
      // Only weapons count towards the limit; items of other kinds were skipped above.
      check(weapons <= 16, "at most 16 weapons");
    }
  }
  // The damage skin is held apart from the list and counts as one more, so 3 skins with a damage
  // skin need at least 4 bytes of input.
  if (def->skins) check(def->skins->skins.size() + (def->skins->damage ? 1 : 0) <= size, "no more skins than bytes");
}
