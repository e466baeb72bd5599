/*
 * Fills the lance's vehicle slots from an inventory and then divides what is left of a campaign's
 * items. AssignLance drives it: the items are gathered, each slot takes its chassis and
 * configuration from them in turn, and the remainder is split by capacity. The split has to come
 * last, because it hands out only what the slots have left in the gathered inventory. In a
 * campaign the gathered inventory is a merged copy, and the holdings and pending salvage are
 * rewritten by the split; in other game types the slots draw on the game's own items directly.
 */
#include "LanceAssign.h"

#include <algorithm>
#include <memory>

#include "CampaignGame.h"
#include "GameState.h"
#include "GameType.h"
#include "Inventory.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"

namespace {

constexpr int kChassisIds = 25;
constexpr int kGameStandalone = 5;

bool isChassis(const CQInventoryItem* item) { return item && item->GetKind() == kItemChassis; }

// n of the item, lowered one at a time while their mass exceeds room.
int countWithin(const CQInventoryItem* item, int n, float room) {
  while (n > 0 && item->GetMass(n) > room) --n;
  return n;
}

}  // namespace

int LanceUnitCount(CQGameType* game) {
  auto* campaign = dynamic_cast<CQCampaignGame*>(game);
  return campaign ? campaign->GetFieldBaseUses() : 0;
}

// Two zero limits mean no limit at all, but if just one is nonzero the other counts as a real
// limit of zero. source is walked by index while from and destination change, so it must be a
// different inventory from both.
void TakeWithinCapacity(CQInventory* from, const CQInventory* source, CQInventory* destination, float tonnage,
                        int chassis) {
  if (!from || !source || !destination) return;
  const bool limited = tonnage != 0.0f || chassis != 0;
  float mass = destination->GetTotalTonnage();
  int held = destination->CountChassis();
  for (int i = 0; i < source->Count(); ++i) {
    const CQInventoryItem* item = source->Item(i);
    int n = std::min(item->count, from->CountOf(item));
    if (n <= 0) continue;
    // Chassis are limited by number, other items by the tons left: with 5 tons of room, three
    // items weighing 6 together and 4 as a pair are cut to two. The result can be zero or
    // negative, which the next test skips.
    if (limited) n = isChassis(item) ? std::min(n, chassis - held) : countWithin(item, n, tonnage - mass);
    if (n <= 0) continue;
    destination->AddItem(item, n);
    from->RemoveItem(item, n);
    mass = destination->GetTotalTonnage();
    held = destination->CountChassis();
  }
}

void SplitByCapacity(int units, CQInventory* all, CQInventory* holdings, CQInventory* pending, CQInventory* overflow) {
  if (!all || !holdings || !pending) return;
  // Two units give 600 tons and 4 chassis.
  const float tonnage = kLanceTonsPerUnit * static_cast<float>(units);
  const int chassis = kLanceChassisPerUnit * units;
  // holdings and pending are read as sources, so the results collect here until both passes are
  // done.
  CQInventory keep, spill;
  TakeWithinCapacity(all, holdings, &keep, tonnage, chassis);
  TakeWithinCapacity(all, pending, &spill, 0.0f, 0);
  holdings->Assign(&keep);
  pending->Assign(&spill);
  // Emptied for reuse: from here on they gather only the items of all that neither list claimed.
  keep.Clear();
  spill.Clear();
  for (int i = 0; i < all->Count(); ++i) {
    const CQInventoryItem* item = all->Item(i);
    const int c = item->count;
    int kept = 0;
    if (isChassis(item)) {
      // keep is merged into holdings only at the end, so both are counted. With a limit of 4, 3 in
      // holdings and none in keep, a stack of 2 splits into 1 kept and 1 spilled.
      kept = std::max(0, std::min(c, chassis - holdings->CountChassis() - keep.CountChassis()));
    } else {
      kept = countWithin(item, c, tonnage - holdings->GetTotalTonnage() - keep.GetTotalTonnage());
    }
    if (kept > 0) keep.AddItem(item, kept);
    if (c - kept > 0) spill.AddItem(item, c - kept);
  }
  if (overflow) overflow->Assign(&spill);
  holdings->AddAll(&keep);
  pending->AddAll(&spill);
}

int LanceFindChassis(const CQInventory* inventory, int wanted) {
  if (!inventory) return -1;
  CQChassisItem key;
  int id = wanted;
  // At most every id once: an id outside the table never comes round again.
  for (int tries = 0; tries <= kChassisIds; ++tries) {
    key.chassis = id;
    if (inventory->CountOf(&key) >= 1) return id;
    // Steps to the next id and wraps: 24 goes to 0, and so does -1. An outside id such as 30
    // continues at 6, and the 26 passes cover it plus all 25 table ids.
    id = ((id % kChassisIds) + kChassisIds + 1) % kChassisIds;
    if (id == wanted) break;
  }
  return -1;
}

// Starts from the wanted configuration, else the slot's own, else its bare chassis. Unless free,
// the search may settle on a later chassis id that the inventory does hold. When no chassis or
// definition is found the slot is emptied and the answer is false.
bool CQTrovSlot::AssignFromInventory(CQInventory* inventory, bool free, const CQTrovConfig* wantedConfig) {
  const CQTrovConfig* taken = wantedConfig ? wantedConfig : config;
  int c = taken ? taken->chassis : chassis;
  if (c == -1) return false;
  if (!free && inventory) c = LanceFindChassis(inventory, c);
  CQTrovDefinition* definition = c == -1 ? nullptr : TrovLibGetDefinition(c);
  if (!definition) {
    chassis = -1;
    delete config;
    config = nullptr;
    return false;
  }
  // A configuration for another chassis can't be used, so the slot goes on as if it had none and
  // gets the first stored one.
  if (taken && taken->chassis != c) {
    SetConfig(nullptr, inventory, true);
    taken = nullptr;
  }
  chassis = c;
  if (!taken) {
    const CQTrovConfig* stock = definition->store ? definition->store->At(0) : nullptr;
    SetConfig(stock, free ? nullptr : inventory, !free);
    // Taken out so that the next slot can't claim the same chassis.
    if (!free && inventory) inventory->RemoveChassis(c);
    return true;
  }
  if (free) {
    if (taken != config) SetConfig(taken, nullptr, false);
    return true;
  }
  // Validated before config is deleted, since taken may be that very object. If nothing comes
  // back, the slot keeps its chassis without a configuration and still answers true.
  std::unique_ptr<CQTrovConfig> checked(CQTrovConfig::Validate(taken->Name(), taken, inventory, false));
  delete config;
  config = nullptr;
  if (checked) SetConfig(checked.get(), inventory, true);
  if (inventory) inventory->RemoveChassis(c);
  return true;
}

CQInventory* GatherAvailableItems(CQGameType* game, CQInventory* available) {
  if (!game) return available;
  auto* campaign = dynamic_cast<CQCampaignGame*>(game);
  if (!campaign || game->GetType() != kGameCampaign || !available) return &game->items;
  available->Clear();
  available->AddAll(&game->items);
  available->AddAll(&campaign->pendingSalvage);
  return available;
}

void SplitCampaignItems(CQGameType* game, CQInventory* available, CQInventory* overflow) {
  auto* campaign = dynamic_cast<CQCampaignGame*>(game);
  if (campaign && game->GetType() == kGameCampaign) {
    SplitByCapacity(LanceUnitCount(game), available, &game->items, &campaign->pendingSalvage, overflow);
  } else if (overflow) {
    overflow->Clear();
  }
}

void AssignLance(CQGameType* game, CQInventory* available, CQInventory* overflow) {
  if (!game || game->GetType() == kGameMultiplayer) return;
  CQInventory* items = GatherAvailableItems(game, available);
  const int type = game->GetType();
  const bool free = type == kGameStandalone || type == kGameInstantAction;
  const int slots = game->GetSlotCount();
  for (int i = 0; i < slots; ++i) {
    if (CQTrovSlot* slot = game->GetTrovSlot(i)) slot->AssignFromInventory(items, free, nullptr);
  }
  SplitCampaignItems(game, available, overflow);
}
