/*
 * Keeps counted lists of chassis, weapons, ammunition and equipment, formats their texts, and
 * stores them in binary form. The item classes share one base, and their Equals decides which
 * entries merge, which one a removal hits and whether a configuration can be supplied. Data from
 * reader nodes and from other lists comes in through the Add methods and merges, while binary
 * items are appended one by one as read. The list owns its items, so a removal that brings a count
 * to 0 also deletes the item. In an unlimited list, adding or removing a whole vehicle changes
 * nothing.
 */
#include "Inventory.h"

#include <cstdio>
#include <cstring>

#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "qloc.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qutl_qar.h"

// The smallest item record: kind, count, index, position, assignment.
constexpr int64_t kItemRecordMin = 20;

namespace invio {

// A short write counts as a failure, even when the platform call itself succeeds.
bool putBytes(PlatFile f, const void* p, uint32_t n) {
  uint32_t put = 0;
  return platFileWrite(f, p, n, &put) && put == n;
}
bool put32(PlatFile f, int32_t v) {
  uint8_t b[4];
  qUtlPutLE32(b, static_cast<uint32_t>(v));
  return putBytes(f, b, 4);
}
bool put8(PlatFile f, uint8_t v) { return putBytes(f, &v, 1); }
}  // namespace invio

CQInvReader::CQInvReader(PlatFile file) : file_(file), left_(0) {
  int64_t pos = platFileSeek(file, 0, PlatSeek::Current);
  int64_t size = platFileSize(file);
  // An unknown position or size, or a position past the end, gives a budget of 0, so the first
  // field read fails.
  left_ = pos < 0 || size < pos ? 0 : size - pos;
}

CQInvReader::CQInvReader(PlatFile file, int64_t budget) : file_(file), left_(budget < 0 ? 0 : budget) {}

bool CQInvReader::Bytes(void* p, uint32_t n) {
  // A request beyond the budget fails before the file is touched, so the position and the budget
  // stay as they were.
  if (static_cast<int64_t>(n) > left_) return false;
  uint32_t got = 0;
  if (!platFileRead(file_, p, n, &got) || got != n) {
    // After a failed or short read the file position is no longer known to match the budget.
    // Dropping the budget to 0 makes the following field reads fail too.
    left_ = 0;
    return false;
  }
  left_ -= n;
  return true;
}

bool CQInvReader::Get32(int32_t* v) {
  uint8_t b[4];
  if (!Bytes(b, 4)) return false;
  *v = static_cast<int32_t>(qUtlGetLE32(b));
  return true;
}

bool CQInvReader::Get8(uint8_t* v) { return Bytes(v, 1); }

bool CQInvReader::Back4() {
  if (platFileSeek(file_, -4, PlatSeek::Current) < 0) return false;
  // Gives the bytes back to the budget, so this belongs only after a successful read of 4 bytes.
  left_ += 4;
  return true;
}

namespace {

// Null text becomes an empty string and long text is cut to fit. With a size of 0 or less the
// buffer is not written at all.
const char* copyText(char* buf, int size, const char* text) {
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text ? text : "");
  return buf;
}

// "name (n)" when the count is not one (above one for equipment), else the name.
const char* countedLabel(const CQInventoryItem* item, char* buf, int size, bool showWhenAboveOne) {
  char name[128];
  item->GetName(name, sizeof name);
  // A count of 0 shows as "name (0)" in the general case, but as the bare name for equipment.
  bool show = showWhenAboveOne ? item->count > 1 : item->count != 1;
  if (item->unlimited || !show) return copyText(buf, size, name);
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s (%d)", name, item->count);
  return buf;
}

const char* clanName(char* buf, int size, const char* name, int variant) {
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s%s", name, variant == 1 ? " (CLAN)" : "");
  return buf;
}

}  // namespace

// --- Items ---

const char* CQInventoryItem::GetLabel(char* buf, int size) const { return GetName(buf, size); }
const char* CQInventoryItem::GetName(char* buf, int size) const { return copyText(buf, size, "salvage"); }

// Writes five 32-bit fields, 20 bytes in all. Weapons and equipment append their variant after
// these, which makes 24.
bool CQInventoryItem::Write(PlatFile file) const {
  return invio::put32(file, GetKind()) && invio::put32(file, count) && invio::put32(file, GetIndex()) &&
         invio::put32(file, position) && invio::put32(file, assignment);
}

// The kind is not read here: ReadBinary has already consumed it to choose the class. The remaining
// fields must keep the order in which Write puts them.
bool CQInventoryItem::Read(CQInvReader& in) {
  int32_t index = 0;
  if (!in.Get32(&count) || !in.Get32(&index) || !in.Get32(&position) || !in.Get32(&assignment)) return false;
  if (count < 0) return false;  // no add or remove leaves a count below 0
  SetIndex(index);
  return true;
}

CQInventoryItem* CQInventoryItem::Make(int kind) {
  switch (kind) {
    case kItemChassis: return new CQChassisItem();
    case kItemWeapon: return new CQWeaponItem();
    case kItemAmmo: return new CQAmmoItem();
    case kItemEquipment: return new CQEquipmentItem();
    default: return nullptr;
  }
}

const char* CQChassisItem::GetLabel(char* buf, int size) const { return countedLabel(this, buf, size, false); }
const char* CQChassisItem::GetName(char* buf, int size) const {
  return copyText(buf, size, TrovLibGetChassisDisplayName(chassis));
}
bool CQChassisItem::Equals(const CQInventoryItem* other) const {
  return other && other->GetKind() == kItemChassis && other->GetIndex() == chassis;
}

// A negative n stands for the item's own count, so GetMass(-1) is the mass of the whole entry,
// while 0 really means none.
float CQWeaponItem::GetMass(int n) const {
  return TrovLibGetWeaponMass(weapon, variant) * static_cast<float>(n < 0 ? count : n);
}
// For a weapon, position is an index into the chassis's fire points, and the answer is a zone. The
// fire point's own zone is used when it is fixed and not negative, otherwise its fileZone. An
// unknown chassis or an index out of range gives -1.
int CQWeaponItem::GetPosition(int chassis) const {
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  if (!def || position < 0 || position >= static_cast<int>(def->firePoints.size())) return -1;
  const CQTrovFirePoint& fp = def->firePoints[static_cast<size_t>(position)];
  return fp.fixed && fp.zone >= 0 ? fp.zone : fp.fileZone;
}
int CQWeaponItem::GetCriticalSlots() const { return TrovLibGetWeaponSlots(weapon, 0, variant); }
const char* CQWeaponItem::GetLabel(char* buf, int size) const { return countedLabel(this, buf, size, false); }
const char* CQWeaponItem::GetName(char* buf, int size) const {
  return clanName(buf, size, TrovLibGetWeaponDisplayName(weapon), variant);
}
bool CQWeaponItem::Equals(const CQInventoryItem* other) const {
  return other && other->GetKind() == kItemWeapon && other->GetIndex() == weapon && other->GetVariant() == variant;
}
bool CQWeaponItem::Write(PlatFile file) const { return CQInventoryItem::Write(file) && invio::put32(file, variant); }
bool CQWeaponItem::Read(CQInvReader& in) { return CQInventoryItem::Read(in) && in.Get32(&variant); }

float CQAmmoItem::GetMass(int n) const {
  return TrovLibGetAmmoMass(weapon) * static_cast<float>(n < 0 ? count : n);
}
const char* CQAmmoItem::GetLabel(char* buf, int size) const {
  char name[128];
  GetName(name, sizeof name);
  if (unlimited) return copyText(buf, size, name);
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s (%d %s)", name, count, TrovLibText(4087));
  return buf;
}
const char* CQAmmoItem::GetName(char* buf, int size) const {
  return copyText(buf, size, TrovLibGetWeaponDisplayName(weapon));
}
bool CQAmmoItem::Equals(const CQInventoryItem* other) const {
  return other && other->GetKind() == kItemAmmo && other->GetIndex() == weapon;
}

float CQEquipmentItem::GetMass(int n) const {
  return TrovLibGetEquipmentMass(type, variant) * static_cast<float>(n < 0 ? count : n);
}
int CQEquipmentItem::GetCriticalSlots() const {
  // For type 2 the slot count is kept in the item's assignment field; the other types look theirs
  // up.
  return type == 2 ? assignment : TrovLibGetEquipmentSlots(type, variant);
}
const char* CQEquipmentItem::GetLabel(char* buf, int size) const {
  // Types 1 and 2 are counted in half tons, so a count of 5 shows as 2.5. The other types show a
  // plain count, and only above one.
  if (type != 1 && type != 2) return countedLabel(this, buf, size, true);
  char name[128];
  GetName(name, sizeof name);
  if (unlimited) return copyText(buf, size, name);
  char tons[32];
  std::snprintf(tons, sizeof tons, "%.1f", static_cast<double>(count) * 0.5);
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s (%s %s)", name, tons, TrovLibText(3896));
  return buf;
}
const char* CQEquipmentItem::GetName(char* buf, int size) const {
  return clanName(buf, size, TrovLibGetEquipmentName(type), variant);
}
bool CQEquipmentItem::Equals(const CQInventoryItem* other) const {
  if (!other || other->GetKind() != kItemEquipment || other->GetIndex() != type) return false;
  // Variant 3 matches any variant, on either side. The match does not carry over: 1 equals 3 and 3
  // equals 2, yet 1 does not equal 2, so with mixed entries the order of the list decides which
  // one Find returns.
  return other->GetVariant() == variant || variant == 3 || other->GetVariant() == 3;
}
bool CQEquipmentItem::Write(PlatFile file) const { return CQInventoryItem::Write(file) && invio::put32(file, variant); }
bool CQEquipmentItem::Read(CQInvReader& in) {
  if (!CQInventoryItem::Read(in) || !in.Get32(&variant)) return false;
  // Type 1 is held under variant 3 whatever the file says, as AddEquipment does, so that lookups
  // with any variant find it.
  if (type == 1) variant = 3;
  return true;
}

// --- Inventory ---

CQInventory::CQInventory(bool unlimited) : unlimited_(unlimited ? 1 : 0) {}

CQInventory::~CQInventory() {
  for (CQInventoryItem* item : items_) delete item;
}

CQInventoryItem* CQInventory::Append(CQInventoryItem* item) {
  items_.push_back(item);
  return item;
}

// Deletes the item as well, so pointers to it become invalid and later entries move down by one.
void CQInventory::RemoveAt(int i) {
  delete items_[static_cast<size_t>(i)];
  items_.erase(items_.begin() + i);
}

int CQInventory::IndexOfItem(const CQInventoryItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == item) return i;
  return -1;
}

void CQInventory::Clear() {
  for (CQInventoryItem* item : items_) delete item;
  items_.clear();
  // Clearing also ends the unlimited state, which is why FillWithEverything sets the flag only
  // after calling this.
  unlimited_ = 0;
}

// Builds one entry for each chassis, each existing weapon and equipment variant, and the
// ammunition of weapons that use it. Each entry is marked unlimited with a count of 1, which
// RemoveItem then refuses to lower.
void CQInventory::FillWithEverything() {
  Clear();
  unlimited_ = 1;
  auto mark = [](CQInventoryItem* item) {
    if (item) {
      item->count = 1;
      item->unlimited = 1;
    }
    return item;
  };
  for (int c = 0; c < kTrovChassisCount; ++c) mark(AddChassis(c));
  for (int w = 0; w < kTrovWeaponCount; ++w) {
    for (int variant : {2, 1}) {
      if (!TrovLibWeaponHasVariant(w, variant)) continue;
      CQWeaponItem* item = new CQWeaponItem();
      item->weapon = w;
      item->variant = variant;
      mark(Append(item));
    }
    if (TrovLibWeaponUsesAmmo(w)) {
      CQAmmoItem* item = new CQAmmoItem();
      item->weapon = w;
      mark(Append(item));
    }
  }
  CQInventoryItem* armour = Append(new CQEquipmentItem{});
  armour->SetIndex(1);
  armour->SetVariant(3);
  mark(armour);
  for (int t = 0; t < kTrovEquipmentCount; ++t) {
    // Type 1 already has its single entry under variant 3, added above; another one per variant
    // would match it.
    if (t == 1) continue;
    for (int variant : {2, 1}) {
      if (!TrovLibEquipmentHasVariant(t, variant)) continue;
      CQInventoryItem* e = Append(new CQEquipmentItem{});
      e->SetIndex(t);
      e->SetVariant(variant);
      mark(e);
    }
  }
}

// The caller owns the result. A node that yields no items gives null rather than an empty list.
CQInventory* CQInventory::Create(QRdrNode* node) {
  CQInventory* inv = new CQInventory(false);
  inv->ReadFromReader(node);
  if (inv->Count() == 0) {
    delete inv;
    return nullptr;
  }
  return inv;
}

namespace {

// The elements of the list that follows a key at the node's top level first,
// then anywhere below it; null when absent or not a list.
QRdrNode* sectionList(QRdrNode* node, const char* key) {
  QRdrNode* v = qRdrFindKeyAt(node, key, 1);
  if (!v) v = qRdrFindKey(node, key);
  return v && v->type == kQRdrList ? v : nullptr;
}

const char* stringAt(QRdrNode* list, int i) {
  // A missing element or one that is not a string gives null, which the callers pass on to the
  // name lookups.
  if (!list || list->type != kQRdrList || i >= qRdrListSize(list)) return nullptr;
  QRdrNode* n = &list->value.list[i];
  return n->type == kQRdrString ? n->value.s : nullptr;
}

}  // namespace

void CQInventory::ReadFromReader(QRdrNode* node) {
  if (!node) return;
  if (QRdrNode* trovs = sectionList(node, "trovs")) {
    // Element 0 of a section is its key, so the entries start at 1. An entry is either a chassis
    // name alone, or a list with the chassis name at 1 and the configuration name at 2.
    for (int i = 1; i < qRdrListSize(trovs); ++i) {
      QRdrNode* e = &trovs->value.list[i];
      if (e->type == kQRdrString) {
        int id = TrovLibFindChassis(e->value.s);
        if (id >= 0) AddChassis(id);
      } else if (e->type == kQRdrList && qRdrListSize(e) >= 3) {
        const char* chassis = stringAt(e, 1);
        const char* config = stringAt(e, 2);
        int id = TrovLibFindChassis(chassis);
        if (id < 0 || !config) continue;
        TrovLibGetDefinition(id);
        const char* text = qLocTextByName(config);
        // The configuration is looked up under its localised text when there is one, otherwise
        // under the name as written. If no configuration matches, the chassis is not added either.
        AddTrovByName(id, text ? text : config);
      }
    }
  }
  auto pairs = [&](const char* key, auto&& each) {
    QRdrNode* list = sectionList(node, key);
    if (!list) return;
    for (int i = 1; i < qRdrListSize(list); ++i) {
      QRdrNode* e = &list->value.list[i];
      if (e->type != kQRdrList || qRdrListSize(e) < 3) continue;  // fewer than two values
      each(e);
    }
  };
  pairs("equipment", [&](QRdrNode* e) {
    int type = TrovLibFindEquipment(stringAt(e, 1));
    // Each entry adds one unit, so repeated entries of the same type and variant add up.
    if (type >= 0) AddEquipment(type, TrovLibParseTechBase(stringAt(e, 2)), 1);
  });
  pairs("weapons", [&](QRdrNode* e) {
    int w = TrovLibFindWeapon(stringAt(e, 1));
    if (w >= 0) AddWeapon(w, TrovLibParseTechBase(stringAt(e, 2)));
  });
  pairs("ammo", [&](QRdrNode* e) {
    int w = TrovLibFindWeapon(stringAt(e, 1));
    int32_t n = 0;
    if (w >= 0 && qRdrNodeInt(&e->value.list[2], &n) && n != 0) AddAmmo(w, n);
  });
}

CQInventoryItem* CQInventory::Find(const CQInventoryItem* key) const {
  for (CQInventoryItem* item : items_)
    if (item->Equals(key)) return item;
  return nullptr;
}

// Looks for the very object first and only then for an equal one. A key taken from this list
// therefore hits its own entry, even when an equal one stands before it.
CQInventoryItem* CQInventory::Locate(const CQInventoryItem* key) const {
  int i = IndexOfItem(key);
  return i >= 0 ? items_[static_cast<size_t>(i)] : Find(key);
}

int CQInventory::CountOf(const CQInventoryItem* key) const {
  int32_t n = 0;
  // Equal items can stand in several entries, since ReadBinary does not merge, so the counts are
  // summed and held at INT32_MAX.
  for (CQInventoryItem* item : items_)
    if (item->Equals(key)) n = InvClampAdd(n, item->count);
  return n;
}

int CQInventory::CountChassis() const {
  int32_t n = 0;
  for (CQInventoryItem* item : items_)
    if (item->GetKind() == kItemChassis) n = InvClampAdd(n, item->count);
  return n;
}

CQInventoryItem* CQInventory::AddItem(const CQInventoryItem* key, int n) {
  if (!key) return nullptr;
  if (CQInventoryItem* item = Locate(key)) {
    // A negative n lowers the count to 0 at the least, but the entry stays in the list; only
    // RemoveItem drops entries.
    item->count = InvClampAdd(item->count, n);
    item->position = item->GetKind() == kItemWeapon ? 0 : -1;
    return item;
  }
  CQInventoryItem* item = CQInventoryItem::Make(key->GetKind());
  if (!item) return nullptr;
  item->SetIndex(key->GetIndex());
  item->SetVariant(key->GetVariant());
  item->count = n < 0 ? 0 : n;
  // The assignment is taken over only for a new entry; a merge keeps the one already there. The
  // unlimited mark is not copied in either case.
  item->assignment = key->assignment;
  item->position = -1;
  return Append(item);
}

CQInventoryItem* CQInventory::AddAmmo(int weapon, int n) {
  CQAmmoItem key;
  key.weapon = weapon;
  if (CQInventoryItem* item = Find(&key)) {
    item->count = InvClampAdd(item->count, n);
    return item;
  }
  CQAmmoItem* item = new CQAmmoItem();
  item->weapon = weapon;
  item->count = n < 0 ? 0 : n;
  return Append(item);
}

CQInventoryItem* CQInventory::AddEquipment(int type, int variant, int n) {
  CQEquipmentItem key;
  key.type = type;
  // Forces variant 3 for type 1, so all units of that type gather in one entry whatever variant is
  // asked for.
  key.variant = type == 1 ? 3 : variant;
  if (CQInventoryItem* item = Find(&key)) {
    item->count = InvClampAdd(item->count, n);
    return item;
  }
  CQEquipmentItem* item = new CQEquipmentItem();
  item->type = type;
  item->variant = key.variant;
  item->count = n < 0 ? 0 : n;
  return Append(item);
}

CQInventoryItem* CQInventory::AddWeapon(int weapon, int variant) {
  CQWeaponItem key;
  key.weapon = weapon;
  key.variant = variant;
  if (CQInventoryItem* item = Find(&key)) {
    item->count = InvClampAdd(item->count, 1);
    item->position = -1;
    return item;
  }
  CQWeaponItem* item = new CQWeaponItem();
  item->weapon = weapon;
  item->variant = variant;
  item->count = 1;
  return Append(item);
}

// True means that the entry is gone, not that something was taken: removing 2 of 5 leaves 3 and
// answers false, removing 5 or more deletes the entry and answers true. The key may be the entry
// itself, in which case it must not be used after a true result.
bool CQInventory::RemoveItem(const CQInventoryItem* key, int n) {
  if (!key || n <= 0) return false;
  CQInventoryItem* item = Locate(key);
  if (!item || item->unlimited) return false;
  item->count = InvClampAdd(item->count, -n);
  if (item->count > 0) return false;
  RemoveAt(IndexOfItem(item));
  return true;
}

bool CQInventory::RemoveEquipment(int type, int variant) {
  CQEquipmentItem key;
  key.type = type;
  key.variant = variant;
  // When nothing matches, Find gives null and RemoveItem answers false.
  return RemoveItem(Find(&key), 1);
}

CQInventoryItem* CQInventory::AddChassis(int chassis) {
  if (chassis < 0 || chassis >= kTrovChassisCount) return nullptr;
  CQChassisItem key;
  key.chassis = chassis;
  if (CQInventoryItem* item = Find(&key)) {
    item->count = InvClampAdd(item->count, 1);
    return item;
  }
  CQChassisItem* item = new CQChassisItem();
  item->chassis = chassis;
  item->count = 1;
  return Append(item);
}

bool CQInventory::RemoveChassis(int chassis) {
  CQChassisItem key;
  key.chassis = chassis;
  return RemoveItem(Find(&key), 1);
}

void CQInventory::AddConfigItems(const CQInventory* config) {
  if (!config) return;
  for (int i = 0; i < config->Count(); ++i) AddItem(config->Item(i), config->Item(i)->count);
}

void CQInventory::RemoveAll(const CQInventory* config) {
  // Removing a list from itself would delete entries while the loop is still indexing them.
  if (!config || config == this) return;
  for (int i = 0; i < config->Count(); ++i) RemoveItem(config->Item(i), config->Item(i)->count);
}

// A chassis of -1 adds the configuration's items alone. A chassis out of range is skipped by
// AddChassis, but the items are still added.
bool CQInventory::AddTrov(int chassis, const CQInventory* config) {
  if (unlimited_) return true;
  if (chassis != -1) AddChassis(chassis);
  AddConfigItems(config);
  return true;
}

bool CQInventory::AddTrovByName(int chassis, const char* name) {
  if (unlimited_) return true;
  CQTrovDefinition* def = TrovLibGetDefinition(chassis);
  CQTrovConfig* config = def && def->store ? def->store->FindByName(name) : nullptr;
  return config ? AddTrov(chassis, config) : false;
}

bool CQInventory::RemoveTrov(int chassis, const CQInventory* config) {
  if (unlimited_) return true;
  if (chassis != -1) RemoveChassis(chassis);
  RemoveAll(config);
  return true;
}

// Tells whether this list, together with the optional second one, holds everything the
// configuration needs. The chassis must be in this list; the second one is asked only for items.
bool CQInventory::CanSupply(int chassis, const CQInventory* second, const CQInventory* config) const {
  if (!config || unlimited_ || second == config) return true;
  if (chassis != -1) {
    CQChassisItem key;
    key.chassis = chassis;
    if (!Find(&key)) return false;
  }
  for (int i = 0; i < config->Count(); ++i) {
    const CQInventoryItem* item = config->Item(i);
    int have = CountOf(item) + (second ? second->CountOf(item) : 0);
    // Compares totals, not single entries: ammunition listed twice at 100 needs 200 in all. Having
    // 120 here and 80 in the second list is just enough.
    if (have < config->CountOf(item)) return false;
  }
  return true;
}

// Chassis items have a mass of 0, so this is the mass of the contents alone.
float CQInventory::GetTotalTonnage() const {
  float tons = 0.0f;
  for (CQInventoryItem* item : items_) tons += item->GetMass(-1);
  return tons;
}

void CQInventory::AddAll(const CQInventory* other) {
  if (!other || other == this) return;
  for (int i = 0; i < other->Count(); ++i) AddItem(other->Item(i), other->Item(i)->count);
}

void CQInventory::Assign(const CQInventory* other) {
  // Without this test, Clear would delete the items about to be copied. A null source simply
  // leaves the list empty.
  if (other == this) return;
  Clear();
  AddAll(other);
}

bool CQInventory::WriteBinary(PlatFile file) const {
  // An unlimited list is stored as a count of 0, so reading it back adds no items and does not
  // restore the flag.
  if (unlimited_) return invio::put32(file, 0);
  if (!invio::put32(file, Count())) return false;
  for (CQInventoryItem* item : items_)
    if (!item->Write(file)) return false;
  return true;
}

bool CQInventory::ReadBinary(PlatFile file) {
  CQInvReader in(file);
  return ReadBinary(in);
}

bool CQInventory::ReadBinary(CQInvReader& in) {
  int32_t count = 0;
  // Checks the count against the smallest record before looping: with 100 bytes left, at most 5
  // items can follow, so a larger count is refused at once.
  if (!in.Get32(&count) || count < 0 || count > in.Left() / kItemRecordMin) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = -1;
    if (!in.Get32(&kind)) return false;
    // An unknown kind has no known length: stop rather than read garbage.
    CQInventoryItem* item = CQInventoryItem::Make(kind);
    if (!item) return false;
    if (!item->Read(in)) {
      // The item is not in the list yet, so it has to be deleted here.
      delete item;
      return false;
    }
    Append(item);
  }
  return true;
}

void CQInventory::AddSalvageChassis(int chassis, bool legDestroyed) {
  if (chassis == 11) return;
  // With the legs intact the chassis is added without drawing a random number, so the engine's
  // generator advances only in the other case.
  if (!legDestroyed || (qUtlRand() & 1)) AddChassis(chassis);
}
