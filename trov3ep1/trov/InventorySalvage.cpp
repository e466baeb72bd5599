// What a wreck leaves to salvage: its chassis, its weapons with the
// ammunition still in them, and the equipment of its standing parts.
#include "Inventory.h"
#include "Trov.h"
#include "TrovConfig.h"
#include "TrovLib.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "WeaponGroups.h"
#include "qutl_misc.h"

namespace {

constexpr int kDesignatorWeapon = 44;  // the target designator never goes to salvage
constexpr int kSinkSingle = 9, kSinkDouble = 10;

// The variant a Trov's configuration mounts the weapon at its fire point with.
int configuredVariant(const CQWeapon* w, int fallback) {
  // Both the weapon index and the fire point must match, so two weapons of one type at different
  // points keep their own variants. A weapon without an owning Trov, a configuration or a matching
  // item gets the fallback.
  CQTrov* trov = w->owner ? w->owner->OwnerTrov() : nullptr;
  const CQTrovConfig* cfg = trov ? trov->config : nullptr;
  for (int i = 0; cfg && i < cfg->Count(); ++i) {
    const CQInventoryItem* item = cfg->Item(i);
    if (item->GetKind() == kItemWeapon && item->GetIndex() == w->weaponIndex && item->position == w->firePointIndex)
      return item->GetVariant();
  }
  return fallback;
}

}  // namespace

void CQInventory::AddSalvageWeapons(CQWeaponGroups* groups, int defaultVariant) {
  for (uint32_t i = 0; groups && i < groups->count; ++i) {
    CQWeapon* w = groups->weapons[i];
    const int index = w->weaponIndex;
    if (index < 0 || index == kDesignatorWeapon) continue;
    int variant = configuredVariant(w, defaultVariant);
    // A variant this weapon does not have is swapped for its counterpart: 1 becomes 2, and
    // anything else becomes 1. With neither known, the weapon is left out.
    if (!TrovLibWeaponHasVariant(index, variant)) variant = variant == 1 ? 2 : 1;
    if (!TrovLibWeaponHasVariant(index, variant)) continue;
    AddWeapon(index, variant);
    // The rounds are moved, not copied: the counter drops to zero, so no later pass can add them
    // again.
    if (!w->IsBeam() && w->counter && !w->counter->unlimited && w->counter->count != 0) {
      AddAmmo(index, w->counter->count);
      w->counter->SetCount(0);
    }
  }
}

bool CQInventory::AddSalvageWeaponsRandom(CQVehicle* vehicle) {
  if (!vehicle || !(qUtlRand() & 1)) return true;
  AddSalvageWeapons(vehicle->weaponGroups, 1);
  return false;
}

void CQInventory::AddSalvageOf(CQTrov* trov) {
  if (!trov || !trov->data || trov->Chassis() == 11) return;
  if (trov->salvageable) {
    const bool legDestroyed =
        (trov->leftLeg && trov->leftLeg->IsDestroyed()) || (trov->rightLeg && trov->rightLeg->IsDestroyed());
    AddSalvageChassis(trov->Chassis(), legDestroyed);
  }
  const CQTrovConfig* cfg = trov->config;
  AddSalvageWeapons(trov->weaponGroups, cfg ? cfg->sinkTech : 1);
  for (int i = 0; cfg && i < cfg->Count(); ++i) {
    const CQInventoryItem* item = cfg->Item(i);
    if (item->GetKind() != kItemEquipment) continue;
    // Sinks are skipped here because they are added from the Trov's live count below and would
    // otherwise count twice.
    if (item->GetIndex() == kSinkSingle || item->GetIndex() == kSinkDouble) continue;
    // An item without a position, or at one with no part, is kept; a destroyed part is what loses
    // it.
    CQTrovPart* part = item->position >= 0 ? trov->GetPart(item->position) : nullptr;
    if (part && part->IsDestroyed()) continue;
    AddItem(item, item->count);
  }
  // Only the sinks beyond ten are salvage: a Trov with 14 gives 4, and one with ten or fewer gives
  // none.
  if (trov->sinks.count > 10)
    AddEquipment(trov->sinks.isDouble ? kSinkDouble : kSinkSingle, cfg ? cfg->sinkTech : 1, trov->sinks.count - 10);
}
