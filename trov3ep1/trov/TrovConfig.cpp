/*
 * Builds, edits, measures, checks and stores the equipment setup of a Trov. Edits go through the
 * Add and Remove methods, which change the item list and keep the armour and heat sink fields in
 * step; UpdateCriticals has to run afterwards to renew the free slot counts. The checksum covers
 * the name, the network record and the handling values, so writing computes it first and reading
 * ends by comparing it. The network record can also be turned back into a setup. The store owns
 * the setups of one chassis and moves them to and from an archive.
 */
#include "TrovConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "LoadSaveDialog.h"
#include "plat_core.h"
#include "qutl_qar.h"

namespace {

// Fixed items by critical location: centre torso 10, arms 2, legs 4, head 5.
constexpr int kFixedAt[9] = {0, 10, 2, 2, 4, 4, 5, 0, 0};

bool isArmour(int type) { return type == 1 || type == 2; }
bool isSink(int type) { return type == 9 || type == 10; }

// memcpy moves the bit pattern without a value conversion and without breaking the aliasing rules.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The largest armour a location takes: twice its internal structure, 9 for the head.
int maxArmour(int chassis, int location) { return location == 6 ? 9 : 2 * TrovLibGetInternalStructure(chassis, location); }

}  // namespace

// These location numbers are not the armour ones used by TrovLibGetInternalStructure: there 7 and
// 8 are the arms, here the arms are 2 and 3.
int TrovCriticalSlotsAt(int location) {
  switch (location) {
    case 1: case 2: case 3: case 7: case 8: return 12;
    case 4: case 5: case 6: return 6;
    case -1: return kTrovCriticalTotal;
    default: return 0;
  }
}

// Locations 0-2 use the same structure as 3-5, so each such pair also shares one armour limit in
// DistributeArmour.
int TrovLibGetInternalStructure(int chassis, int location) {
  switch (location) {
    case 0: case 3: return TrovLibGetInternalCenterTorso(chassis);
    case 1: case 2: case 4: case 5: return TrovLibGetInternalSideTorso(chassis);
    case 6: return 3;
    case 7: case 8: return TrovLibGetInternalArm(chassis);
    case 9: case 10: return TrovLibGetInternalLeg(chassis);
    default: return 0;
  }
}

float ArmourPointsFromTons(int armourTech, float tons, bool ferro) {
  // The small excess over 16 keeps float rounding from losing a point in the floor: 10 tons give
  // 160.001, so 160. Ferro armour of the same weight gives 192 with tech 1 and 179 otherwise.
  float f = 16.0001f;
  if (ferro) f = armourTech == 1 ? 16.0001f * 1.2f : 16.0001f * 1.12f;
  return std::floor(f * tons);
}

// --- Construction ---

CQTrovConfig::CQTrovConfig(int chassisId, const char* configName) : CQInventory(false) {
  chassis = chassisId;
  name = configName ? configName : "";
  armourTech = TrovLibGetTechBase(chassisId);
  sinkTech = TrovLibGetTechBase(chassisId);
}

// AddItem rewrites the armour and sink fields as it goes, so the items are copied first and the
// source's own values are laid over them afterwards.
CQTrovConfig::CQTrovConfig(const CQTrovConfig& source) : CQInventory(false) {
  for (int i = 0; i < source.Count(); ++i) {
    const CQInventoryItem* from = source.Item(i);
    CQInventoryItem* item = AddItem(from, from->count);
    if (item) item->SetPosition(from->position);
  }
  armourTons = source.armourTons;
  ferro = source.ferro;
  armourTech = source.armourTech;
  std::memcpy(armour, source.armour, sizeof armour);
  sinkTech = source.sinkTech;
  sinkCount = source.sinkCount;
  sinkDouble = source.sinkDouble;
  chassis = source.chassis;
  name = source.name;
  std::memcpy(handling, source.handling, sizeof handling);
  endoSteel = source.endoSteel;
  engine = source.engine;
  flags[0] = source.flags[0];
  flags[1] = source.flags[1];
  user = 1;
  modified = 0;
  // The free slot counts are not taken over: UpdateCriticals must run before they are read.
  freeTotal = 0;
}

// The caller owns the result, which is null when the data cannot be read or fails the validity
// check. The chassis is -1 until Read supplies the real one.
CQTrovConfig* CQTrovConfig::CreateFromFile(const char* configName, CQInvReader& in) {
  CQTrovConfig* config = new CQTrovConfig(-1, configName);
  if (!config->Read(in)) {
    delete config;
    return nullptr;
  }
  return config;
}

// --- Items ---

CQInventoryItem* CQTrovConfig::AddItem(const CQInventoryItem* key, int n) {
  if (!key) return nullptr;
  modified = 1;
  switch (key->GetKind()) {
    case kItemChassis: return CQInventory::AddItem(key, n);
    case kItemEquipment: {
      // The assignment word goes along (ferro-fibrous armour keeps its slot count in it).
      CQInventoryItem* item = AddEquipment(key->GetIndex(), key->GetVariant(), n);
      if (item) item->assignment = key->assignment;
      return item;
    }
    case kItemWeapon:
    case kItemAmmo: {
      // Ammunition gets an entry of its own here instead of going through AddAmmo, which could
      // merge it into another bin and lose the separate assignment.
      CQInventoryItem* item = CQInventoryItem::Make(key->GetKind());
      item->SetIndex(key->GetIndex());
      item->SetVariant(key->GetVariant());
      item->count = n < 0 ? 0 : n;
      item->assignment = key->assignment;
      return Append(item);
    }
    default: return nullptr;
  }
}

CQInventoryItem* CQTrovConfig::AddAmmo(int weapon, int n) { return AddAmmoBins(weapon, n, TrovLibGetAmmoMass(weapon)); }

CQInventoryItem* CQTrovConfig::AddAmmoBins(int weapon, int n, float perUnit) {
  modified = 1;
  for (int i = 0; i < Count(); ++i) {
    CQInventoryItem* bin = Item(i);
    if (bin->GetKind() != kItemAmmo || bin->GetIndex() != weapon) continue;
    // A bin holds at most one ton (a little slack for the float product).
    if (static_cast<float>(static_cast<int64_t>(bin->count) + n) * perUnit <= 1.0f + 1e-4f) {
      bin->count = InvClampAdd(bin->count, n);
      return bin;
    }
  }
  CQAmmoItem* bin = new CQAmmoItem();
  bin->weapon = weapon;
  bin->count = n < 0 ? 0 : n;
  return Append(bin);
}

// Derives the armour fields from an armour item, whose count is in half tons: 17 gives 8.5 tons.
// Plain armour has no tech of its own and is marked with 3.
void CQTrovConfig::RecomputeArmour(const CQInventoryItem* item) {
  int type = item->GetIndex();
  armourTons = static_cast<float>(item->count) * 0.5f;
  ferro = type == 2 ? 1 : 0;
  armourTech = type == 2 ? item->GetVariant() : 3;
}

// Items are kept in three ways: armour merges into one entry per type and variant, each heat sink
// becomes a separate entry with its own position, and other equipment is appended as one entry
// holding n.
CQInventoryItem* CQTrovConfig::AddEquipment(int type, int variant, int n) {
  modified = 1;
  if (isArmour(type)) {
    CQEquipmentItem key;
    key.type = type;
    // Plain armour is stored under variant 3 whatever the caller passes, so the search below meets
    // the existing entry.
    key.variant = type == 1 ? 3 : variant;
    CQInventoryItem* item = Find(&key);
    if (item) {
      item->count = InvClampAdd(item->count, n);
    } else {
      CQEquipmentItem* made = new CQEquipmentItem();
      made->type = type;
      made->variant = key.variant;
      made->count = n < 0 ? 0 : n;
      item = Append(made);
    }
    RecomputeArmour(item);
    return item;
  }
  if (isSink(type)) {
    CQInventoryItem* last = nullptr;
    for (int i = 0; i < n; ++i) {
      CQEquipmentItem* sink = new CQEquipmentItem();
      sink->type = type;
      sink->variant = variant;
      sink->count = 1;
      last = Append(sink);
    }
    // Ten sinks are counted without being items, so four sink entries give 14.
    sinkCount = CountHeatSinks() + 10;
    sinkTech = variant;
    sinkDouble = type == 10 ? 1 : 0;
    return last;
  }
  CQEquipmentItem* item = new CQEquipmentItem();
  item->type = type;
  item->variant = variant;
  item->count = n < 0 ? 0 : n;
  return Append(item);
}

CQInventoryItem* CQTrovConfig::AddWeapon(int weapon, int variant) {
  modified = 1;
  CQWeaponItem* item = new CQWeaponItem();
  item->weapon = weapon;
  item->variant = variant;
  item->count = 1;
  return Append(item);
}

// Returns true only when the entry itself is gone. Lowering a count and leaving some behind
// returns false, as does a missing item, so false does not mean that nothing changed.
bool CQTrovConfig::RemoveItem(const CQInventoryItem* key, int n) {
  if (!key || n <= 0) return false;
  CQInventoryItem* item = Locate(key);
  if (!item) return false;
  item->count = InvClampAdd(item->count, -static_cast<int64_t>(n));
  if (item->GetKind() == kItemEquipment) {
    if (isSink(item->GetIndex())) sinkCount = std::max(10, InvClampAdd(sinkCount, -static_cast<int64_t>(n)));
    if (isArmour(item->GetIndex())) RecomputeArmour(item);
  }
  if (item->count > 0) return false;
  // The fields are cleared while item is still in the list; RemoveAt comes last because item must
  // not be used after it.
  if (item->GetKind() == kItemEquipment && isArmour(item->GetIndex())) {
    armourTons = 0.0f;
    ferro = 0;
    armourTech = 3;
  }
  RemoveAt(IndexOfItem(item));
  return true;
}

bool CQTrovConfig::RemoveEquipment(int type, int variant) {
  CQEquipmentItem key;
  key.type = type;
  key.variant = variant;
  return RemoveItem(Find(&key), 1);
}

void CQTrovConfig::ClearEquipmentAssignments() {
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->GetKind() == kItemEquipment) Item(i)->assignment = 0;
}

// --- Masses and counts ---

float CQTrovConfig::GetTonnage(int category) const {
  auto sumItems = [this](auto&& pick) {
    float tons = 0.0f;
    for (int i = 0; i < Count(); ++i)
      if (pick(Item(i))) tons += Item(i)->GetMass(-1);
    return tons;
  };
  auto equipment = [](const CQInventoryItem* item, int type) {
    return item->GetKind() == kItemEquipment && item->GetIndex() == type;
  };
  switch (category) {
    case 0: return engine.GetMass();
    case 1: {
      // Only the sinks beyond the first ten weigh anything here; fewer than ten would give a
      // negative mass, which becomes 0.
      float tons = TrovLibGetEquipmentMass(sinkDouble ? 10 : 9, sinkTech) * (static_cast<float>(sinkCount) - 10.0f);
      return tons < 0.0f ? 0.0f : tons;
    }
    case 2: return sumItems([&](const CQInventoryItem* it) { return equipment(it, 11); });
    case 3: {
      float tons = TrovLibGetTonnage(chassis);
      // The frame weighs a tenth of the chassis tonnage. With endo steel that tenth is rounded to
      // a whole number and halved: 55 tons give 5.5, then 6, then 3 instead of 5.5.
      return endoSteel ? std::floor(tons * 0.1f + 0.5f) * 0.5f : tons * 0.1f;
    }
    case 4: return armourTons;
    case 5: return sumItems([](const CQInventoryItem* it) { return it->GetKind() == kItemWeapon; });
    case 6: return sumItems([](const CQInventoryItem* it) { return it->GetKind() == kItemAmmo; });
    case 7:
      return sumItems([](const CQInventoryItem* it) {
        // Heat sinks, type 11 and armour are already in categories 1, 2 and 4 and would otherwise
        // count twice.
        int t = it->GetIndex();
        return it->GetKind() == kItemEquipment && t != 11 && !isSink(t) && !isArmour(t);
      });
    case 8: {
      if (chassis == 11) return 3.0f;
      // The factor just under 0.01 keeps float error from pushing an exact hundred up: a rating of
      // 300 gives 2.9997, so 3, and 6 tons in all, while 305 gives 4 and 7 tons.
      float tons = 3.0f + std::ceil(static_cast<float>(engine.GetRating()) * 0.009999f);
      return chassis == 13 ? tons - 0.5f : tons;
    }
    case 9: return TrovLibGetTonnage(chassis);
    case -1: {
      float tons = 0.0f;
      // Category 9 is the limit to compare with, not a part of the load, so the sum stops at 8.
      for (int c = 0; c <= 8; ++c) tons += GetTonnage(c);
      return tons;
    }
    default: return 0.0f;
  }
}

int CQTrovConfig::CountWeapons() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) {
    const CQInventoryItem* it = Item(i);
    if (it->GetKind() == kItemWeapon || (it->GetKind() == kItemEquipment && it->GetIndex() == 13)) ++n;
  }
  return n;
}

int CQTrovConfig::CountHeatSinks() const { return CountEquipment(9, 3) + CountEquipment(10, 3); }
int CQTrovConfig::CountJumpJets() const { return CountEquipment(11, 3); }

int CQTrovConfig::GetJumpJetLimit() const {
  float tons = TrovLibGetTonnage(chassis);
  return tons <= 40.0f ? 2 : tons <= 65.0f ? 3 : 4;
}

// Counts list entries and ignores their count field, which suits sinks because AddEquipment makes
// one entry for each. Variant 3 matches any variant.
int CQTrovConfig::CountEquipment(int type, int variant) const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) {
    const CQInventoryItem* it = Item(i);
    if (it->GetKind() == kItemEquipment && it->GetIndex() == type && (variant == 3 || it->GetVariant() == variant))
      ++n;
  }
  return n;
}

// --- Critical slots ---

int CQTrovConfig::GetFerroSlots() const { return ferro ? (armourTech == 1 ? 7 : 14) : 0; }
int CQTrovConfig::GetEndoSteelSlots() const { return endoSteel ? (TrovLibGetTechBase(chassis) == 1 ? 7 : 14) : 0; }
// An XL engine takes 6 slots plus 2 or 3 on each side, the same amounts UpdateCriticals subtracts
// at locations 7 and 8.
int CQTrovConfig::GetEngineSlots() const { return engine.xl ? (TrovLibGetTechBase(chassis) == 1 ? 10 : 12) : 6; }

// Recounts the free slots from scratch, so it has to follow any change of items, positions or
// engine kind. Items with a negative position take no slots.
int CQTrovConfig::UpdateCriticals() {
  int64_t total = kTrovCriticalTotal;
  int64_t at[9];
  for (int loc = 0; loc < 9; ++loc) at[loc] = TrovCriticalSlotsAt(loc);
  for (int i = 0; i < Count(); ++i) {
    const CQInventoryItem* it = Item(i);
    int loc = it->GetPosition(chassis);
    if (loc < 0) continue;
    int slots = it->GetCriticalSlots();
    if (loc >= 1 && loc <= 8) at[loc] -= slots;
    total -= slots;
  }
  for (int loc = 1; loc <= 8; ++loc) at[loc] -= kFixedAt[loc];
  total -= kTrovFixedCriticals;
  if (engine.xl) {
    int side = TrovLibGetTechBase(chassis) == 1 ? 2 : 3;
    // Taken from the locations but not from total, because GetFreeCriticals subtracts the engine
    // slots itself.
    at[7] -= side;
    at[8] -= side;
  }
  // Damaged items may claim absurd slot counts: kept within 32 bits.
  auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  for (int loc = 0; loc < 9; ++loc) freeAt[loc] = narrow(at[loc]);
  freeTotal = narrow(total);
  return GetFreeCriticals();
}

// Ferro, endo steel and engine slots are subtracted on reading, so a change of those fields shows
// here without a recount. A negative result means more is mounted than fits.
int CQTrovConfig::GetFreeCriticals() const {
  return freeTotal - GetFerroSlots() - GetEndoSteelSlots() - GetEngineSlots();
}

int CQTrovConfig::GetFreeCriticalsAt(int location) const {
  if (location == -1) return GetFreeCriticals();
  return location >= 0 && location < 9 ? freeAt[location] : 0;
}

int CQTrovConfig::GetUsedCriticalsAt(int location) const {
  return TrovCriticalSlotsAt(location) - GetFreeCriticalsAt(location);
}

// --- Armour ---

int CQTrovConfig::GetArmourPoints(int location) const {
  return location >= 0 && location < kTrovArmourLocations ? armour[location] : 0;
}

// Negative points become 0 and unknown locations are ignored; the upper limit of a location is not
// applied here.
void CQTrovConfig::SetArmourPoints(int location, int points) {
  if (location >= 0 && location < kTrovArmourLocations) armour[location] = points < 0 ? 0 : points;
}

// Fits the points per location to the number the tonnage pays for, roughly keeping the earlier
// proportions. The head is filled first, the others are scaled and capped, and the two walks at
// the end remove the remaining difference one point at a time.
void CQTrovConfig::DistributeArmour(int chassisId) {
  int P = static_cast<int>(ArmourPointsFromTons(armourTech, armourTons, ferro != 0));
  auto sum = [this] {
    int s = 0;
    for (int v : armour) s += v;
    return s;
  };
  // Locations 0-2 are left out because they share the limits of 3-5.
  int M = 0;
  for (int loc = 3; loc <= 10; ++loc) M += maxArmour(chassisId, loc);
  // The layout is left alone when the chassis cannot hold P points or the sum already fits.
  if (M < P || P == sum()) return;
  if (P == 0) {
    for (int& v : armour) v = 0;
    return;
  }
  double r[kTrovArmourLocations];
  for (int i = 0; i < kTrovArmourLocations; ++i) r[i] = static_cast<double>(armour[i]) / P;
  int h = P < 9 ? P : 9;
  armour[6] = h;
  for (int i = 0; i < kTrovArmourLocations; ++i) {
    if (i == 6) continue;
    // With P 100 and a head of 9, a location that had 20 points keeps a share of 0.2: 91 * 0.2 +
    // 0.5 is 18.7, so 18.
    int v = static_cast<int>(std::floor((P - h) * r[i] + 0.5));
    int top = maxArmour(chassisId, i);
    armour[i] = v < 0 ? 0 : v > top ? top : v;
  }
  // Paired locations share one limit: with a limit of 40 and 15 points at location 0, location 3
  // may keep 25.
  for (int i = 3; i <= 5; ++i) {
    int top = maxArmour(chassisId, i) - armour[i - 3];
    if (armour[i] > top) armour[i] = top < 0 ? 0 : top;
  }
  // Each pass over the locations moves the sum by at least one while it can,
  // so the walks end; the guard only stops a walk that cannot.
  for (int i = 0, guard = 0; sum() > P && guard < 64 * kTrovArmourLocations; i = (i + 1) % kTrovArmourLocations, ++guard) {
    if (i == 6) continue;
    if (armour[i] > 0) --armour[i];
  }
  // Points that still fit at a location. For 0-5 the partner three places away is subtracted too,
  // since the pair shares one limit.
  auto room = [&](int i) {
    if (i == 6) return 9 - armour[6];
    int top = maxArmour(chassisId, i) - armour[i];
    if (i <= 5) top -= armour[i < 3 ? i + 3 : i - 3];
    return top;
  };
  for (int i = 0, guard = 0; sum() < P && guard < 4096 * kTrovArmourLocations; i = (i + 1) % kTrovArmourLocations, ++guard)
    if (room(i) > 0) ++armour[i];
}

// --- Validity ---

bool CQTrovConfig::IsValid(bool checkChecksum) const {
  if (checkChecksum && checksum != ComputeChecksum()) return false;
  // The 0.1 allows for rounding in the float sum.
  if (GetTonnage(-1) > TrovLibGetTonnage(chassis) + 0.1f) return false;
  int64_t slots = 0;  // slot words come from files: summed wide
  for (int i = 0; i < Count(); ++i) {
    const CQInventoryItem* it = Item(i);
    int s = it->GetCriticalSlots();
    // An item that needs slots must have been placed; one needing none may stay at -1.
    if (it->GetPosition(chassis) == -1 && s > 0) return false;
    slots += s;
  }
  if (CountJumpJets() > GetJumpJetLimit()) return false;
  if (int64_t{kTrovCriticalTotal} - kTrovFixedCriticals - slots - GetFerroSlots() - GetEndoSteelSlots() - GetEngineSlots() < 0)
    return false;
  int64_t points = 0;
  for (int v : armour) points += v;
  // Unspent armour weight is accepted; more points than the weight pays for are not.
  return points <= static_cast<int64_t>(ArmourPointsFromTons(armourTech, armourTons, ferro != 0));
}

// Makes a copy of source, cut down to what inventory can supply, and with remove set takes those
// parts out of the inventory. The source stays as it is, the caller owns the copy, and null comes
// back just for a null source. Without an inventory the copy keeps its full list.
CQTrovConfig* CQTrovConfig::Validate(const char* newName, const CQTrovConfig* source, CQInventory* inventory,
                                     bool remove) {
  if (!source) return nullptr;
  CQTrovConfig* copy = new CQTrovConfig(*source);
  copy->name = newName ? newName : "";
  copy->modified = 0;
  if (inventory && !inventory->CanSupply(-1, nullptr, copy)) {
    char line[512];
    std::snprintf(line, sizeof line, "Incomplete Configuration (%s:%s)\n", TrovLibGetChassisDisplayName(copy->chassis),
                  copy->Name());
    platDebugOutput(line);
    // Stock is drawn from a scratch list so that two entries wanting the same part cannot both
    // count it: with one in stock and each wanting one, the second sees have 0.
    CQInventory scratch(false);
    scratch.AddAll(inventory);
    for (int i = 0; i < copy->Count(); ++i) {
      CQInventoryItem* item = copy->Item(i);
      int have = scratch.CountOf(item);
      int want = item->count;
      scratch.RemoveItem(scratch.Find(item), want);
      if (have >= want) continue;
      char label[160];
      item->GetLabel(label, sizeof label);
      std::snprintf(line, sizeof line, "  %s have(%d) want(%d) need(%d)\n", label, have, want, want - have);
      platDebugOutput(line);
      int cut = want - have;
      // With have 2 and want 5 the cut is 3 and the count falls to 2.
      item->count = InvClampAdd(item->count, -static_cast<int64_t>(cut));
      if (item->GetKind() == kItemEquipment && isArmour(item->GetIndex())) {
        // Armour counts are half tons, so a cut of 3 takes 1.5 tons off before the points are
        // spread again.
        float tons = copy->armourTons - static_cast<float>(cut) * 0.5f;
        copy->armourTons = tons < 0.0f ? 0.0f : tons;
        copy->DistributeArmour(copy->chassis);
      }
    }
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = copy->Count() - 1; i >= 0; --i)
      if (copy->Item(i)->count == 0) copy->RemoveAt(i);
    copy->sinkTech = source->sinkTech;
    copy->sinkDouble = source->sinkDouble;
    copy->sinkCount = copy->CountHeatSinks() + 10;
  }
  if (remove && inventory) inventory->RemoveTrov(-1, copy);
  // Needed because the copy constructor does not carry the slot counts over.
  copy->UpdateCriticals();
  return copy;
}

// --- Binary form ---

int CQTrovConfig::Write(PlatFile file) {
  // Computed first because it is stored in the middle of the data.
  checksum = ComputeChecksum();
  int64_t start = platFileSeek(file, 0, PlatSeek::Current);
  // The leading -1 marks the versioned form. Old data starts with the name length, which cannot be
  // negative, so Read can tell the two apart.
  bool ok = invio::put32(file, -1) && invio::put32(file, kTrovConfigVersion) &&
            qUtlWriteString(file, name.c_str()) >= 0 && WriteBinary(file) && invio::put32(file, chassis);
  for (int i = 0; ok && i < 6; ++i) ok = invio::put32(file, static_cast<int32_t>(floatBits(handling[i])));
  ok = ok && invio::put8(file, endoSteel) && invio::put32(file, static_cast<int32_t>(checksum)) &&
       invio::put8(file, flags[0]) && invio::put8(file, modified) &&
       invio::put32(file, static_cast<int32_t>(floatBits(armourTons))) && invio::put32(file, armourTech) &&
       invio::put8(file, ferro);
  for (int i = 0; ok && i < kTrovArmourLocations; ++i) ok = invio::put32(file, armour[i]);
  // The five bytes are the row word and the xl byte that ReadBody takes back.
  ok = ok && engine.Write(file) == 5 && invio::put32(file, sinkTech) && invio::put32(file, sinkCount) &&
       invio::put8(file, sinkDouble);
  int64_t end = platFileSeek(file, 0, PlatSeek::Current);
  return ok && start >= 0 && end >= start ? static_cast<int>(end - start) : -1;
}

bool CQTrovConfig::Read(PlatFile file) {
  CQInvReader in(file);
  return Read(in);
}

bool CQTrovConfig::Read(CQInvReader& in) {
  int32_t first = 0;
  if (!in.Get32(&first)) return false;
  bool oldForm = first != -1;
  if (oldForm) {
    // The word just read was the name length, so it is put back for ReadBody.
    if (!in.Back4()) return false;
  } else {
    int32_t version = 0;
    if (!in.Get32(&version) || version != kTrovConfigVersion) return false;
  }
  if (!ReadBody(in, oldForm)) return false;
  return IsValid(true);
}

// Reads the fields in the order Write puts them down, so a change in one needs the same change in
// the other. A failure leaves the object partly filled, which is why the creating functions delete
// it.
bool CQTrovConfig::ReadBody(CQInvReader& in, bool oldForm) {
  int32_t length = 0;
  // The length is held against the name limit and the bytes left before memory is set aside for
  // it.
  if (!in.Get32(&length) || length < 0 || length > kTrovConfigNameMax || length > in.Left()) return false;
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && !in.Bytes(text.data(), static_cast<uint32_t>(length))) return false;
  name = text.c_str();  // a name stops at its first zero byte
  Clear();
  if (!ReadBinary(in)) return false;
  uint32_t bits = 0;
  int32_t word = 0;
  if (!in.Get32(&chassis)) return false;
  for (float& h : handling) {
    if (!in.Get32(&word)) return false;
    h = bitsFloat(static_cast<uint32_t>(word));
  }
  if (!in.Get8(&endoSteel) || !in.Get32(&word)) return false;
  checksum = static_cast<uint32_t>(word);
  if (!in.Get8(&flags[0]) || !in.Get8(&modified) || !in.Get32(&word)) return false;
  bits = static_cast<uint32_t>(word);
  armourTons = bitsFloat(bits);
  if (!in.Get32(&armourTech) || !in.Get8(&ferro)) return false;
  for (int32_t& a : armour)
    if (!in.Get32(&a)) return false;
  int32_t row = 0;
  uint8_t xl = 0;
  if (!in.Get32(&row) || !in.Get8(&xl) || row < 0 || row >= kTrovEngineRows) return false;
  engine.row = row;
  engine.xl = xl ? 1 : 0;
  if (!in.Get32(&sinkTech) || !in.Get32(&sinkCount) || !in.Get8(&sinkDouble)) return false;
  // A NaN would pass the weight limit in IsValid, where a comparison with it is false, so it is
  // refused here.
  if (!std::isfinite(armourTons) || armourTons < 0.0f) return false;
  user = 1;
  if (oldForm) {
    chassis = TrovLibConvertOldChassis(chassis);
    for (int i = 0; i < Count(); ++i) {
      CQInventoryItem* it = Item(i);
      if (it->GetKind() == kItemWeapon || it->GetKind() == kItemAmmo) it->SetIndex(TrovLibConvertOldWeapon(it->GetIndex()));
    }
    // Converting the ids changes the data the checksum is made from, so it is computed again
    // before IsValid compares it.
    checksum = ComputeChecksum();
  }
  return chassis >= 0 && chassis < kTrovChassisCount;
}

uint32_t CQTrovConfig::ComputeChecksum() const {
  uint32_t crc = 0;
  qUtlCrc32(&crc, name.data(), static_cast<int32_t>(name.size()));
  std::vector<uint8_t> record = BuildNetRecord();
  // The buffer has room for the whole list, but skipped kinds leave its tail unused; the low 16
  // bits of the first word give the bytes really filled.
  uint32_t size = qUtlGetLE32(record.data()) & 0xFFFF;
  qUtlCrc32(&crc, record.data(), static_cast<int32_t>(size));
  uint8_t bytes[24];
  for (int i = 0; i < 6; ++i) qUtlPutLE32(bytes + 4 * i, floatBits(handling[i]));
  qUtlCrc32(&crc, bytes, 12);
  for (int i = 3; i < 6; ++i) qUtlCrc32(&crc, bytes + 4 * i, 4);
  return crc;
}

std::vector<uint8_t> CQTrovConfig::BuildNetRecord() const {
  std::vector<uint8_t> record(static_cast<size_t>(kTrovNetHeaderBytes + kTrovNetItemBytes * Count()), 0);
  // Truncated to whole half tons; values no record can hold (from a damaged
  // file) become 0 rather than overflowing the conversion.
  double halves = static_cast<double>(armourTons) * 2.0;
  uint32_t armourBits = halves >= 0.0 && halves < 4294967296.0 ? static_cast<uint32_t>(halves) & 0x3FFFF : 0;
  // From bit 0 up: one bit left 0, user, endo steel, seven bits of engine row, XL, ferro, 18 bits
  // of half tons (8.5 tons are stored as 17) and two of armour tech. CreateFromNetRecord takes
  // them apart with the same shifts.
  uint32_t w1 = (static_cast<uint32_t>(user & 1) << 1) | (static_cast<uint32_t>(endoSteel & 1) << 2) |
                ((static_cast<uint32_t>(engine.row) & 0x7F) << 3) | (static_cast<uint32_t>(engine.xl & 1) << 10) |
                (static_cast<uint32_t>(ferro & 1) << 11) | (armourBits << 12) |
                ((static_cast<uint32_t>(armourTech) & 3) << 30);
  qUtlPutLE32(&record[4], w1);
  for (int i = 0; i < kTrovArmourLocations; ++i) qUtlPutLE32(&record[static_cast<size_t>(8 + 4 * i)], static_cast<uint32_t>(armour[i]));
  size_t at = kTrovNetHeaderBytes;
  for (int i = 0; i < Count(); ++i) {
    const CQInventoryItem* it = Item(i);
    int kind = it->GetKind();
    if (kind < kItemWeapon || kind > kItemEquipment) continue;
    uint32_t variant = kind == kItemAmmo ? 0 : static_cast<uint32_t>(it->GetVariant()) & 3;
    // Three bits of kind, 16 of index, two of variant and 11 of count, so the count field holds at
    // most 2047.
    uint32_t a = static_cast<uint32_t>(kind) | ((static_cast<uint32_t>(it->GetIndex()) & 0xFFFF) << 3) | (variant << 19) |
                 ((static_cast<uint32_t>(it->count) & 0x7FF) << 21);
    qUtlPutLE32(&record[at], a);
    qUtlPutLE32(&record[at + 4], static_cast<uint32_t>(it->assignment));
    qUtlPutLE32(&record[at + 8], static_cast<uint32_t>(it->position));
    at += kTrovNetItemBytes;
  }
  // Written last because the size is known once the skipped kinds are left out.
  uint32_t w0 = (static_cast<uint32_t>(at) & 0xFFFF) | ((static_cast<uint32_t>(chassis) & 0xFFFF) << 16);
  qUtlPutLE32(&record[0], w0);
  return record;
}

// Rebuilds a setup from a record, or returns null when the size is too small, larger than length
// or not a whole number of items, or the chassis is out of range. The caller owns the result,
// whose slot counts still need UpdateCriticals.
CQTrovConfig* CQTrovConfig::CreateFromNetRecord(const uint8_t* record, size_t length) {
  if (!record || length < static_cast<size_t>(kTrovNetHeaderBytes)) return nullptr;
  uint32_t w0 = qUtlGetLE32(record);
  size_t size = w0 & 0xFFFF;
  int chassisId = static_cast<int>(w0 >> 16);
  if (size < static_cast<size_t>(kTrovNetHeaderBytes) || size > length ||
      (size - kTrovNetHeaderBytes) % kTrovNetItemBytes != 0 || chassisId >= kTrovChassisCount)
    return nullptr;
  CQTrovConfig* config = new CQTrovConfig(chassisId, "remote config");
  uint32_t w1 = qUtlGetLE32(record + 4);
  config->user = 1;
  config->endoSteel = (w1 >> 2) & 1;
  int row = static_cast<int>((w1 >> 3) & 0x7F);
  // The seven bits may hold a row past the end of the table, which becomes the last row.
  config->engine.row = row > kTrovEngineRows - 1 ? kTrovEngineRows - 1 : row;
  config->engine.xl = (w1 >> 10) & 1;
  config->ferro = (w1 >> 11) & 1;
  config->armourTons = static_cast<float>((w1 >> 12) & 0x3FFFF) * 0.5f;
  config->armourTech = config->ferro ? static_cast<int32_t>(w1 >> 30) : 3;
  for (int i = 0; i < kTrovArmourLocations; ++i)
    config->armour[i] = static_cast<int32_t>(qUtlGetLE32(record + 8 + 4 * i));
  for (size_t at = kTrovNetHeaderBytes; at < size; at += kTrovNetItemBytes) {
    uint32_t a = qUtlGetLE32(record + at);
    int32_t b = static_cast<int32_t>(qUtlGetLE32(record + at + 4));
    int32_t c = static_cast<int32_t>(qUtlGetLE32(record + at + 8));
    int kind = static_cast<int>(a & 7);
    int index = static_cast<int>((a >> 3) & 0xFFFF);
    int variant = static_cast<int>((a >> 19) & 3);
    int count = static_cast<int>(a >> 21);
    CQInventoryItem* item = nullptr;
    if (kind == kItemWeapon)
      item = config->AddWeapon(index, variant);
    else if (kind == kItemAmmo)
      item = config->AddAmmo(index, count);
    else if (kind == kItemEquipment)
      // Heat sinks become one item each: more than the slots of a whole
      // vehicle can never be mounted, so a record cannot make thousands.
      item = config->AddEquipment(index, variant, isSink(index) && count > kTrovCriticalTotal ? kTrovCriticalTotal : count);
    // No item is made for an unknown kind or for heat sinks with a count of 0.
    if (!item) continue;
    item->assignment = b;
    item->SetPosition(c);
  }
  // The armour item's adds reset the armour fields; the record's own values hold.
  config->armourTons = static_cast<float>((w1 >> 12) & 0x3FFFF) * 0.5f;
  config->ferro = (w1 >> 11) & 1;
  config->armourTech = config->ferro ? static_cast<int32_t>(w1 >> 30) : 3;
  // The adds above have set modified, though nothing was edited.
  config->modified = 0;
  return config;
}

// --- Export files ---

namespace {

// The export name cut to fit; empty when it holds a separator or "..".
std::string exportName(const char* name) {
  if (!name) return {};
  std::string s(name);
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos || s.find(':') != std::string::npos ||
      s.find("..") != std::string::npos)
    return {};
  if (s.size() > static_cast<size_t>(kTrovExportNameMax)) s.resize(static_cast<size_t>(kTrovExportNameMax));
  return s;
}

}  // namespace

// The name goes out twice, once here and once inside Write; ReadExport takes off the first copy
// before calling Read.
bool CQTrovConfig::WriteExport(PlatFile file) { return qUtlWriteString(file, name.c_str()) >= 0 && Write(file) > 0; }

CQTrovConfig* CQTrovConfig::ReadExport(PlatFile file) {
  CQInvReader in(file);
  int32_t length = 0;
  if (!in.Get32(&length) || length < 0 || length > kTrovConfigNameMax || length > in.Left()) return nullptr;
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && !in.Bytes(text.data(), static_cast<uint32_t>(length))) return nullptr;
  CQTrovConfig* config = new CQTrovConfig(-1, text.c_str());
  if (!config->Read(in) || config->checksum != config->ComputeChecksum()) {
    delete config;
    return nullptr;
  }
  return config;
}

bool CQTrovConfig::SaveExportFile(const char* fileName) {
  std::string stem = exportName(fileName);
  if (stem.empty()) return false;
  platMakeFolder("configs");
  std::string path = "configs\\" + stem + ".t3c";
  // Writing to a second file and swapping it in at the end keeps an earlier export in place if
  // writing fails.
  std::string temp = path + ".new";
  PlatFile file = platFileOpen(temp.c_str(), PlatAccess::Write, PlatDisposition::CreateAlways);
  if (file == kPlatFileInvalid) return false;
  bool ok = WriteExport(file);
  // Closing stands first in the && so that it happens even after a failed write.
  ok = platFileClose(file) && ok;
  if (!ok || platReplaceFile(temp.c_str(), path.c_str()) != PlatStatus::Ok) {
    platDeleteFile(temp.c_str());
    return false;
  }
  return true;
}

CQTrovConfig* CQTrovConfig::ImportFile(const char* fileName) {
  std::string stem = exportName(fileName);
  if (stem.empty()) return nullptr;
  std::string path = "configs\\" + stem + ".t3c";
  PlatFile file = platFileOpenRead(path.c_str());
  if (file == kPlatFileInvalid) return nullptr;
  CQTrovConfig* config = ReadExport(file);
  platFileClose(file);
  return config;
}

bool CQTrovConfig::Export() {
  char file[260];
  // The buffer goes into the dialog with a suggested name, and what it holds afterwards is the
  // name SaveExportFile checks and uses.
  std::snprintf(file, sizeof file, "%s_%s", TrovLibGetChassisName(chassis), Name());
  if (!LoadSaveDialogSave("configs", "*.t3c", file, sizeof file)) return false;
  return SaveExportFile(file);
}

CQTrovConfig* CQTrovConfig::Import() {
  char file[260] = "";
  if (!LoadSaveDialogOpen("configs", "*.t3c", file, sizeof file)) return nullptr;
  return ImportFile(file);
}

// --- Store ---

CQTrovConfigStore::CQTrovConfigStore(int chassis, int reserve) : reserve_(reserve), chassis_(chassis) {
  // The reserve is a hint for memory, not a limit on the number of setups; values outside 1-4095
  // allocate nothing here.
  if (reserve > 0 && reserve < 4096) configs_.reserve(static_cast<size_t>(reserve));
}

CQTrovConfigStore::~CQTrovConfigStore() { Clear(); }

static std::string storePath(int chassis) {
  return std::string("configs\\") + TrovLibGetChassisName(chassis) + ".kx3";
}

// Returns false just when the archive cannot be opened. A missing or different version gives true
// with nothing loaded, and an entry that fails to read or belongs to another chassis is passed
// over while the rest load. Setups already in the store are kept, so a second call adds to them.
bool CQTrovConfigStore::Load() {
  CQArchive archive;
  if (!archive.Open(storePath(chassis_).c_str())) return false;
  int version = archive.FindEntry("version");
  int32_t value = 0;
  uint32_t size = 4;
  if (version < 0 || archive.ReadEntry(version, &value, &size) != kQArchiveOk || size != 4 ||
      static_cast<int32_t>(qUtlGetLE32(reinterpret_cast<uint8_t*>(&value))) != kTrovConfigVersion) {
    archive.Close();
    return true;
  }
  for (int i = 0; i < archive.Count(); ++i) {
    if (i == version) continue;
    int32_t bytes = 0;
    PlatFile file = archive.SeekEntry(i, &bytes);
    if (file == kPlatFileInvalid || bytes < 0) continue;
    CQInvReader in(file, bytes);
    CQTrovConfig* config = CQTrovConfig::CreateFromFile(archive.Entry(i)->name, in);
    if (config && config->chassis == chassis_)
      configs_.push_back(config);
    else
      delete config;
  }
  archive.Close();
  return true;
}

namespace {
int32_t writeConfigEntry(PlatFile file, void* user) { return static_cast<CQTrovConfig*>(user)->Write(file); }
}  // namespace

bool CQTrovConfigStore::Save() {
  platMakeFolder("configs");
  std::string path = storePath(chassis_);
  std::string temp = path + ".new";
  // The inner block ends the archive's life before the temporary file is renamed or deleted below.
  bool ok;
  {
    CQArchive archive;
    if (!archive.Create(temp.c_str())) return false;
    uint8_t version[4];
    qUtlPutLE32(version, kTrovConfigVersion);
    ok = archive.AddEntry("version", version, 4) != 0;
    for (CQTrovConfig* config : configs_) {
      if (!ok) break;
      // Setups without the user mark are not written, so a later Load will not bring them back.
      if (!config->user || config->chassis != chassis_) continue;
      ok = archive.AddEntryFrom(config->Name(), writeConfigEntry, config) != 0;
    }
    ok = archive.Close() != 0 && ok;
  }
  if (!ok || platReplaceFile(temp.c_str(), path.c_str()) != PlatStatus::Ok) {
    platDeleteFile(temp.c_str());
    return false;
  }
  return true;
}

CQTrovConfig* CQTrovConfigStore::FindByName(const char* name) const {
  if (!name) return nullptr;
  for (CQTrovConfig* config : configs_)
    if (config->name == name) return config;
  return nullptr;
}

int CQTrovConfigStore::IndexOf(const CQTrovConfig* config) const {
  for (int i = 0; i < Count(); ++i)
    if (configs_[static_cast<size_t>(i)] == config) return i;
  return -1;
}

// On true the store owns the setup and deletes it in Clear; on false it stays with the caller.
bool CQTrovConfigStore::Add(CQTrovConfig* config) {
  if (!config || config->chassis != chassis_) return false;
  configs_.push_back(config);
  return true;
}

// Takes the setup out without deleting it, so ownership passes to the caller. Setups without the
// user mark cannot be removed.
bool CQTrovConfigStore::Remove(CQTrovConfig* config) {
  if (!config || !config->user || IndexOf(config) < 0) return false;
  std::erase(configs_, config);
  return true;
}

// Pointers obtained from FindByName are invalid after this.
void CQTrovConfigStore::Clear() {
  for (CQTrovConfig* config : configs_) delete config;
  configs_.clear();
}

// The upper bound is applied last and wins if the two cross: row 5 with low 8 and high 6 ends at
// 6. Returns whether the row changed.
bool CQTrovConfigStore::ClampRange(CQTrovEngine* engine, int low, int high) {
  if (!engine) return false;
  int row = engine->row;
  if (row < low) row = low;
  if (row > high) row = high;
  bool changed = row != engine->row;
  engine->row = row;
  return changed;
}
