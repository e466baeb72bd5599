/*
 * Decides which edits to a vehicle configuration are allowed and carries them out, moving items
 * between the configuration and the inventory. An edit is tested against the chassis tonnage, the
 * free critical slots or fixed counts. A successful one then goes through markChanged, which flags
 * the configuration as modified and recounts its slots so that the next test reads current
 * numbers. The edits that can answer with text return a LabOutcome, which is empty when nothing
 * happened, changed on success, or carries a message when refused. The functions keep no state of
 * their own between calls.
 */
#include "LabRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TrovDefinition.h"
#include "WeaponType.h"
#include "qloc.h"
#include "qutl_misc.h"

namespace {

// Tenths have no exact binary form, so a sum that should equal the tonnage can land just above it.
// The mass tests accept an excess up to this amount.
constexpr float kMassSlack = 1e-4f;  // masses are sums of halves and tenths

bool isArmour(int type) { return type == 1 || type == 2; }
bool isSink(int type) { return type == 9 || type == 10; }
bool isEquipment(const CQInventoryItem* item, int type) {
  return item && item->GetKind() == kItemEquipment && item->GetIndex() == type;
}
// Armour tech base of an armour item: standard armour has none of its own.
int armourTechOf(const CQInventoryItem* item) { return item->GetIndex() == 2 ? item->GetVariant() : 3; }

std::string tons1(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", static_cast<double>(v));
  return b;
}

// Builds the answer for a refused edit. changed keeps its default of false, and the text is
// formatted here with its arguments, so the caller can show it as it is.
template <typename... Args>
LabOutcome refusal(int32_t id, const Args&... args) {
  LabOutcome out;
  out.message = id;
  char text[256] = {};
  qLocFormat(text, sizeof text, id, args...);
  out.text = text;
  return out;
}

// Call this after an edit, not before. The flag stops LabConfigRowFor from matching the
// configuration to a saved name, and the recount takes in what the edit did to the slots.
void markChanged(CQTrovConfig* K) {
  K->modified = 1;
  K->UpdateCriticals();
}

LabOutcome changed() {
  LabOutcome out;
  out.changed = true;
  return out;
}

float chassisTons(const CQTrovConfig* K) { return TrovLibGetTonnage(K->chassis); }

// K's armour item (the kind and tech base it carries); null without armour.
CQInventoryItem* armourItemOf(const CQTrovConfig* K) {
  // The first armour item found stands for all the armour. LabAddItem keeps this workable by
  // replacing the carried kind instead of adding a second kind beside it.
  for (int i = 0; i < K->Count(); ++i)
    if (K->Item(i)->GetKind() == kItemEquipment && isArmour(K->Item(i)->GetIndex())) return K->Item(i);
  return nullptr;
}

int maxChassisArmour(int chassis) {
  int sum = 0;
  // Locations 0 to 2 are left out because each shares its maximum with one of 3 to 5 (see
  // LabArmourPair). Counting them would count those maxima twice.
  for (int loc = 3; loc <= 10; ++loc) sum += LabArmourMax(chassis, loc);
  return sum;
}

}  // namespace

// ---- adding items ----------------------------------------------------------------------

bool LabIsMissileLauncher(int w) { return (w >= 23 && w <= 30) || (w >= 38 && w <= 43) || (w >= 45 && w <= 48); }

// The zone field counts only on a fixed point and only when it is not negative; otherwise fileZone
// applies. Go through this function wherever a fire point is matched to a zone, so that LabCanAdd
// and LabPickHardpoint agree.
int LabFirePointZone(const CQTrovFirePoint& fp) { return fp.fixed && fp.zone >= 0 ? fp.zone : fp.fileZone; }

int LabPickHardpoint(const CQTrovDefinition* def, int zone, int weapon) {
  if (!def) return -1;
  std::vector<int> candidates;
  for (size_t i = 0; i < def->firePoints.size(); ++i)
    if (LabFirePointZone(def->firePoints[i]) == zone) candidates.push_back(static_cast<int>(i));
  if (candidates.empty()) return -1;
  if (LabIsMissileLauncher(weapon)) {
    int best = candidates[0];
    for (int c : candidates)
      if (def->firePoints[static_cast<size_t>(c)].radius > def->firePoints[static_cast<size_t>(best)].radius) best = c;
    return best;
  }
  // The empty case has returned above, so n is at least 1 and the remainder is a valid index. With
  // 3 candidates a draw of 10 gives 10 % 3 = 1, the second one.
  const int n = static_cast<int>(candidates.size());
  return candidates[static_cast<size_t>(qUtlRand() % n)];
}

bool LabCanAdd(const CQTrovConfig* K, const CQInventoryItem* item, int zone, bool armourMode, bool stockOnly) {
  if (stockOnly || !K || !item) return false;
  const float tons = chassisTons(K);
  const float total = K->GetTonnage(-1);
  const int kind = item->GetKind();
  const int type = item->GetIndex();
  if (!armourMode) {
    // Ammunition is weighed as one ton here, whatever number of units LabUnitsToAdd will hand over
    // for it.
    const float mass = kind == kItemAmmo ? 1.0f : item->GetMass(1);
    if (total + mass > tons + kMassSlack) return false;
    if ((kind == kItemWeapon || isEquipment(item, 13)) && K->CountWeapons() >= 16) return false;
  } else {
    if (kind != kItemEquipment || !isArmour(type)) return false;
    const int tech = armourTechOf(item);
    const CQInventoryItem* carried = armourItemOf(K);
    // More of the carried kind raises the armour by half a ton. Changing the kind converts the
    // tonnage already carried, so h stays 0 and only the points are worked out anew.
    const float h = carried && carried->GetIndex() == type && K->armourTech == tech ? 0.5f : 0.0f;
    if (ArmourPointsFromTons(tech, K->armourTons + h, type == 2) > static_cast<float>(maxChassisArmour(K->chassis)))
      return false;
    if (total + h > tons + kMassSlack) return false;
    // Slots already held by ferro-fibrous armour count as room, because the new armour would use
    // them again. With 0 slots free and 14 held, 0 + 14 >= 14 still accepts another half ton.
    if (type == 2) return K->GetFreeCriticals() + K->GetFerroSlots() >= (tech == 1 ? 7 : 14);
    return true;
  }
  if (kind == kItemEquipment) {
    // Armour mode has returned by now, so these count limits apply to ordinary equipment only.
    const int count = K->CountEquipment(type, 3);
    switch (type) {
      // Up to five units fit: with four aboard count > 4 is false and a fifth goes in, while a
      // sixth finds count at 5.
      case 0: case 3: if (count > 4) return false; break;
      case 4: case 8: case 12: case 13: case 14: if (count > 0) return false; break;
      // Types 6 and 7 exclude each other as well as a second unit of their own type.
      case 6: case 7: if (K->CountEquipment(6, 3) > 0 || K->CountEquipment(7, 3) > 0) return false; break;
      default: break;
    }
  }
  // Without a zone the answer rests on mass and counts alone. The tests below need a place to look
  // at.
  if (zone == -1) return true;
  // Type 11 is the jump jet, which is kept out of the arms (2 and 3) and the head (6).
  if (isEquipment(item, 11) && (zone == 2 || zone == 3 || zone == 6)) return false;
  // One unit of type 5 is allowed in each zone, so only those already in this zone matter.
  if (isEquipment(item, 5)) {
    for (int i = 0; i < K->Count(); ++i)
      if (isEquipment(K->Item(i), 5) && K->Item(i)->GetPosition(K->chassis) == zone) return false;
  }
  const int slots = item->GetCriticalSlots();
  // Ferro-fibrous and endo-steel slots are not tied to a zone, so a zone can show room while the
  // vehicle as a whole has none left. Both counts must cover the item.
  if (slots > K->GetFreeCriticalsAt(zone) || slots > K->GetFreeCriticals()) return false;
  if (kind == kItemWeapon) {
    const CQTrovDefinition* def = TrovLibGetDefinition(K->chassis);
    if (!def) return false;
    return std::any_of(def->firePoints.begin(), def->firePoints.end(),
                       [zone](const CQTrovFirePoint& fp) { return LabFirePointZone(fp) == zone; });
  }
  return true;
}

int LabUnitsToAdd(const CQInventory* inventory, const CQInventoryItem* item) {
  if (!item || item->GetKind() != kItemAmmo) return 1;
  // An unlimited stock is given as a number large enough for the weapon's own allowance to decide
  // the result. A limited stock passes what it really holds.
  const int have = !inventory || inventory->Unlimited() || item->unlimited ? 100000 : inventory->CountOf(item);
  return ClampAmmoForWeapon(item->GetIndex(), have);
}

LabOutcome LabAddItem(CQTrovConfig* K, CQInventory* inventory, const CQInventoryItem* item, int zone,
                      bool armourMode, bool stockOnly) {
  // The rules are tested again here, so a caller need not have asked LabCanAdd first. An item that
  // fails gives an empty outcome without a message.
  if (!K || !inventory || !LabCanAdd(K, item, zone, armourMode, stockOnly)) return {};
  const int kind = item->GetKind();
  const int type = item->GetIndex();
  const int variant = item->GetVariant();
  if (kind == kItemEquipment && isArmour(type)) {
    const int tech = armourTechOf(item);
    CQInventoryItem* carried = armourItemOf(K);
    if (carried && carried->GetIndex() == type && K->armourTech == tech) {
      K->AddEquipment(type, variant, 1);
      inventory->RemoveItem(item, 1);
    } else if (carried) {
      // The whole armour tonnage changes kind, as far as the inventory has the new one.
      const int o = carried->count;
      // The old armour goes back in full and up to the same number of units of the new kind comes
      // out. With 20 units carried (10 tons) and 12 of the new kind in stock, take is 12 and the
      // vehicle ends with 6 tons.
      const bool unlimitedNew = item->unlimited != 0 || inventory->Unlimited();
      CQEquipmentItem old;
      old.type = carried->GetIndex();
      old.variant = carried->GetVariant();
      inventory->AddItem(&old, o);
      K->RemoveItem(carried, o);
      const int take = unlimitedNew ? o : std::min(o, inventory->CountOf(item));
      CQEquipmentItem fresh;
      fresh.type = type;
      fresh.variant = variant;
      K->AddEquipment(type, variant, take);
      if (take > 0) inventory->RemoveItem(&fresh, take);
      markChanged(K);
      // Fewer tons or another points rate can leave more points assigned than the new armour
      // gives. Only then are the player's own settings replaced by a fresh distribution.
      if (LabArmourAssigned(K) > LabArmourPoints(K)) K->DistributeArmour(K->chassis);
      return changed();
    } else {
      K->AddEquipment(type, variant, 1);
      inventory->RemoveItem(item, 1);
    }
    markChanged(K);
    return changed();
  }
  if (kind == kItemEquipment && isSink(type)) {
    // Heat sinks must agree in both type and variant. LabCanAdd does not test this or the jump jet
    // limit below, so an item it accepts can still be refused here with a message.
    for (int i = 0; i < K->Count(); ++i) {
      const CQInventoryItem* sink = K->Item(i);
      if (sink->GetKind() == kItemEquipment && isSink(sink->GetIndex()) &&
          (sink->GetIndex() != type || sink->GetVariant() != variant))
        return refusal(3842);
    }
  }
  if (isEquipment(item, 11) && K->CountJumpJets() >= K->GetJumpJetLimit())
    return refusal(4033, TrovLibGetChassisDisplayName(K->chassis), K->GetJumpJetLimit());
  // The position stored for a weapon is the index of a fire point in the definition, while for
  // other items it is the zone itself.
  int mount = zone;
  if (kind == kItemWeapon) {
    mount = LabPickHardpoint(TrovLibGetDefinition(K->chassis), zone, type);
    if (mount < 0) return {};
  }
  const int n = LabUnitsToAdd(inventory, item);
  CQInventoryItem* added = kind == kItemAmmo ? K->AddAmmo(type, n) : K->AddItem(item, n);
  if (!added) return {};
  added->SetPosition(mount);
  // The mark describes a stock in the inventory. Aboard the vehicle the item stands for the n
  // units just added.
  added->unlimited = 0;
  if (kind == kItemWeapon) added->assignment = -1;  // a new weapon starts ungrouped
  inventory->RemoveItem(item, n);  // last: the item may be the inventory's own and go
  markChanged(K);
  return changed();
}

bool LabRemoveItem(CQTrovConfig* K, CQInventory* inventory, const CQInventoryItem* item) {
  if (!K || !inventory || !item) return false;
  bool own = false;
  // The item must be one of K's own, compared by address. An equal item from elsewhere would
  // otherwise be added to the inventory without having left the vehicle.
  for (int i = 0; i < K->Count() && !own; ++i) own = K->Item(i) == item;
  if (!own) return false;
  // The inventory takes the item first. If it refuses, K has not been touched and nothing is lost.
  if (!inventory->AddItem(item, item->count)) return false;
  K->RemoveItem(item, item->count);
  markChanged(K);
  return true;
}

// ---- critical slots ----------------------------------------------------------------------

const int kLabZoneOrder[8] = {6, 1, 7, 8, 2, 3, 4, 5};

int LabZoneTotal(int zone) { return TrovCriticalSlotsAt(zone); }

int LabStepZone(int zone, int delta) {
  const int* at = std::find(std::begin(kLabZoneOrder), std::end(kLabZoneOrder), zone);
  // A zone that is not in the list, such as -1 for none, leads to the head in either direction.
  if (at == std::end(kLabZoneOrder)) return kLabZoneOrder[0];
  int i = static_cast<int>(at - std::begin(kLabZoneOrder));
  // Steps follow the place in the list, not the zone number: one step down from zone 8 (place 3)
  // gives zone 2 (place 4).
  i = delta > 0 ? std::min(i + 1, 7) : std::max(i - 1, 0);
  return kLabZoneOrder[i];
}

// Item rows hold pointers to K's own items, so a list built here must not be used after an item
// has been removed from K.
std::vector<LabCriticalRow> LabCriticalRows(CQTrovConfig* K) {
  std::vector<LabCriticalRow> rows;
  if (!K) return rows;
  // The recount comes first because the counts by zone and the reserved slots are read from K
  // below.
  const int free = K->UpdateCriticals();
  const bool full = free == 0;
  const int side = TrovLibGetTechBase(K->chassis) == 1 ? 2 : 3;
  int ferroLeft = K->GetFerroSlots(), endoLeft = K->GetEndoSteelSlots();
  auto fixed = [&](int zone, int message, int slots) {
    rows.push_back({kLabFixedRow, TrovLibText(message), slots, zone, nullptr});
  };
  for (int zone : kLabZoneOrder) {
    LabCriticalRow header{kLabZoneRow, TrovLibGetZoneDisplayName(zone), 0, zone, nullptr};
    header.total = LabZoneTotal(zone);
    // When the vehicle has no free slot, gaps in a zone are taken by reserved slots, so its header
    // shows it as full. A zone of 12 with 4 gaps then reads 12 used, not 8.
    header.used = free > 0 ? header.total - K->GetFreeCriticalsAt(zone) : header.total;
    rows.push_back(header);
    switch (zone) {
      case 6: fixed(zone, 590, 2); fixed(zone, 591, 2); fixed(zone, 592, 1); break;
      case 1: {
        // This row includes the engine's own name, which the fixed helper has no way to insert.
        char name[96], text[160] = {};
        qLocFormat(text, sizeof text, 593, K->engine.GetDisplayName(name, sizeof name));
        rows.push_back({kLabFixedRow, text, 6, zone, nullptr});
        fixed(zone, 594, 4);
        break;
      }
      case 7: case 8: if (K->engine.xl) fixed(zone, 595, side); break;
      case 2: case 3: fixed(zone, 597, 1); fixed(zone, 598, 1); break;
      default: fixed(zone, 725, 1); fixed(zone, 599, 1); fixed(zone, 600, 1); fixed(zone, 601, 1); break;
    }
    if (full) {
      // Reserved slots are dealt into the gaps zone by zone until they run out. With 5
      // ferro-fibrous and 14 endo-steel slots left and 7 gaps, this zone shows 5 and 2, and 12
      // endo-steel slots pass on to later zones.
      int room = std::max(0, K->GetFreeCriticalsAt(zone));
      const int ff = std::min(ferroLeft, room);
      if (ff > 0) rows.push_back({kLabReservedRow, TrovLibText(456), ff, zone, nullptr});
      ferroLeft -= ff;
      room -= ff;
      const int endo = std::min(endoLeft, room);
      if (endo > 0) rows.push_back({kLabReservedRow, "Endo-Steel Internals", endo, zone, nullptr});
      endoLeft -= endo;
    }
    for (int i = 0; i < K->Count(); ++i) {
      CQInventoryItem* it = K->Item(i);
      if (it->GetKind() == kItemChassis || it->GetPosition(K->chassis) != zone) continue;
      char name[128];
      // Every item shows the slots the configuration counts for it (heat
      // sinks outside a group included).
      rows.push_back({kLabItemRow, it->GetName(name, sizeof name), it->GetCriticalSlots(), zone, it});
    }
  }
  return rows;
}

// ---- armour ----------------------------------------------------------------------------------

int LabArmourMax(int chassis, int location) {
  // Apart from the flat 9 of location 6, an internal structure of 16 allows 32 points. Where
  // LabArmourPair names a partner, the two locations share that figure.
  return location == 6 ? 9 : 2 * TrovLibGetInternalStructure(chassis, location);
}

// Pairs lie three apart: 1 gives 4 and 4 gives 1, while 6 and above have no partner.
int LabArmourPair(int location) {
  if (location >= 0 && location <= 2) return location + 3;
  if (location >= 3 && location <= 5) return location - 3;
  return -1;
}

// The cast drops any part of a point, so 35.8 counts as 35 when compared with the whole points
// assigned.
int LabArmourPoints(const CQTrovConfig* K) {
  return K ? static_cast<int>(ArmourPointsFromTons(K->armourTech, K->armourTons, K->ferro != 0)) : 0;
}

int LabArmourAssigned(const CQTrovConfig* K) {
  int sum = 0;
  if (K)
    for (int v : K->armour) sum += v;
  return sum;
}

LabOutcome LabArmourStep(CQTrovConfig* K, int location, int direction) {
  if (!K || location < 0 || location >= kTrovArmourLocations) return {};
  int& d = K->armour[location];
  // A decrease leaves the paired location alone; the point becomes unassigned and can be placed
  // elsewhere.
  if (direction < 0) {
    if (d <= 0) return {};
    --d;
    markChanged(K);
    return changed();
  }
  const int pair = LabArmourPair(location);
  const int h = pair >= 0 ? K->armour[pair] : 0;
  const int max = LabArmourMax(K->chassis, location);
  // An unassigned point is used first, as long as the shared maximum has room. With a maximum of
  // 40, 30 points here and 10 on the partner, this fails and the branch below moves one, giving 31
  // and 9.
  if (d + h < max && LabArmourPoints(K) != LabArmourAssigned(K)) {
    ++d;
  } else if (pair >= 0 && h > 0) {
    --K->armour[pair];  // a point moves between front and rear
    ++d;
  } else {
    return {};  // nothing moved: nothing to mark
  }
  markChanged(K);
  return changed();
}

LabOutcome LabArmourRemove(CQTrovConfig* K, CQInventory* inventory) {
  if (!K || !inventory) return {};
  CQInventoryItem* carried = armourItemOf(K);
  if (!carried) return {};
  CQEquipmentItem key;
  key.type = carried->GetIndex();
  key.variant = carried->GetVariant();
  inventory->AddItem(&key, 1);
  K->RemoveItem(carried, 1);
  // The comparison comes after the half ton has gone, so that it sees the reduced armour.
  if (LabArmourPoints(K) < LabArmourAssigned(K)) K->DistributeArmour(K->chassis);
  markChanged(K);
  return changed();
}

void LabArmourDistribute(CQTrovConfig* K) {
  if (!K) return;
  K->DistributeArmour(K->chassis);
  markChanged(K);
}

// ---- engine, internals, speeds -----------------------------------------------------------------

LabOutcome LabEngineUp(CQTrovConfig* K) {
  if (!K) return {};
  const int before = K->engine.GetRating();
  K->engine.StepUp();
  // An unchanged rating means the engine was already at the end of its range.
  if (K->engine.GetRating() == before) return {};
  // The larger engine is fitted first and weighed in place. A total of 51.5 on a 50 ton chassis
  // gives an excess of 1.5, and the step is taken back before the refusal.
  const float excess = K->GetTonnage(-1) - chassisTons(K);
  if (excess > kMassSlack) {
    K->engine.StepDown();
    return refusal(3534, tons1(excess));
  }
  markChanged(K);
  return changed();
}

LabOutcome LabEngineDown(CQTrovConfig* K) {
  if (!K) return {};
  const int before = K->engine.GetRating();
  K->engine.StepDown();
  // Only the end of the range stops a step down; no mass test is made.
  if (K->engine.GetRating() == before) return {};
  markChanged(K);
  return changed();
}

LabOutcome LabEngineToggleType(CQTrovConfig* K) {
  if (!K) return {};
  if (K->engine.xl) {
    CQTrovEngine standard = K->engine;
    standard.xl = 0;
    // The standard engine is weighed on a copy, so a refusal leaves K as it was. At 50 tons on a
    // 50 ton chassis, replacing 6 tons of engine with 12 is refused with an excess of 6.
    const float excess = K->GetTonnage(-1) - K->engine.GetMass() + standard.GetMass() - chassisTons(K);
    if (excess > kMassSlack) return refusal(3534, tons1(excess));
    K->engine.xl = 0;
  } else {
    K->UpdateCriticals();
    const int side = TrovLibGetTechBase(K->chassis) == 1 ? 2 : 3;
    // Each side torso (7 and 8) must hold its own share, and the vehicle as a whole must have both
    // shares free: 2 and 4 slots for tech base 1, otherwise 3 and 6.
    if (K->GetFreeCriticalsAt(7) < side || K->GetFreeCriticalsAt(8) < side) return refusal(3535, side);
    if (K->GetFreeCriticals() < 2 * side) return refusal(3536, 2 * side);
    K->engine.xl = 1;
  }
  markChanged(K);
  return changed();
}

LabOutcome LabSetEndoSteel(CQTrovConfig* K, bool on) {
  if (!K || (K->endoSteel != 0) == on) return {};
  if (!on) {
    const float tons = chassisTons(K);
    // The present internals come off and a tenth of the chassis tonnage goes on. For 50 tons with
    // a total of 49 and internals of 2.5, 49 - 2.5 + 5 - 50 leaves 1.5 too many.
    const float excess = K->GetTonnage(-1) - K->GetTonnage(3) + tons * 0.1f - tons;
    if (excess > kMassSlack) return refusal(3538, tons1(excess));
  } else {
    K->UpdateCriticals();
    // Only the total is tested, because endo-steel slots may lie in any zone.
    const int need = TrovLibGetTechBase(K->chassis) == 1 ? 7 : 14;
    const int have = K->GetFreeCriticals();
    if (have < need) return refusal(3537, need, have);
  }
  K->endoSteel = on ? 1 : 0;
  markChanged(K);
  return changed();
}

float LabWalkSpeed(const CQTrovConfig* K) {
  if (!K) return 0.0f;
  // A rating of 300 in a 75 ton chassis gives 4 * 10.8 = 43.2. Very slow vehicles are shown at the
  // floor of 13.5 below.
  const float walk = static_cast<float>(K->engine.GetRating()) / chassisTons(K) * 10.8f;
  return std::max(13.5f, walk);
}

float LabRunSpeed(const CQTrovConfig* K) {
  if (!K) return 0.0f;
  // Running is one and a half times the walking figure before any floor is applied: 43.2 becomes
  // 64.8. The floor here is its own, 18.
  const float run = static_cast<float>(K->engine.GetRating()) / chassisTons(K) * 10.8f * 1.5f;
  return std::max(18.0f, run);
}

// ---- configuration list and import -------------------------------------------------------------

int LabConfigRowFor(const std::vector<std::string>& names, const CQTrovConfig* slotConfig) {
  if (!slotConfig || slotConfig->modified) return -1;
  int row = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == slotConfig->name) row = static_cast<int>(i);
  return row;
}

std::string LabImportName(const CQTrovConfigStore* store, const std::string& name) {
  auto fits = [](std::string base, const std::string& suffix) {
    // The name is shortened, never the number, since the number is what makes the result unique.
    // Were the limit 20, a suffix of five digits would leave 15 characters of the name. The suffix
    // must stay shorter than the limit, as this subtraction is unsigned.
    const size_t room = static_cast<size_t>(kTrovConfigNameMax) - suffix.size();
    if (base.size() > room) base.resize(room);
    return base + suffix;
  };
  std::string base = fits(name, "");
  if (!store || !store->FindByName(base.c_str())) return base;
  // A random number first, as players know it; counted numbers only when
  // the random ones keep clashing.
  for (int tries = 0; tries < 64; ++tries) {
    std::string candidate = fits(name, std::to_string(qUtlRand()));
    if (!store->FindByName(candidate.c_str())) return candidate;
  }
  // The count goes up until a name is free, which must happen because a store holds a finite
  // number of names.
  for (int n = 1;; ++n) {
    std::string candidate = fits(name, std::to_string(n));
    if (!store->FindByName(candidate.c_str())) return candidate;
  }
}
