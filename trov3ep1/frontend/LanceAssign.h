// Filling the lance's vehicle slots from what the force carries, and the
// split of a campaign's items between the holdings (within the force's
// capacity) and the pending salvage once a mission has loaded.
#pragma once

class CQGameType;
class CQInventory;
class CQTrovConfig;
class CQTrovSlot;

// Capacity of one mobile field base: tons and spare chassis.
constexpr float kLanceTonsPerUnit = 300.0f;
constexpr int kLanceChassisPerUnit = 2;

// The campaign record's unit count (its mobile field bases); 0 without a
// campaign record.
int LanceUnitCount(CQGameType* game);

// Moves items that appear in source out of from into destination. With a
// nonzero tonnage or chassis limit, destination stays within both.
void TakeWithinCapacity(CQInventory* from, const CQInventory* source, CQInventory* destination, float tonnage,
                        int chassis);

// Splits all between holdings (what was held first, then the rest in list
// order, within units x 300 t and units x 2 chassis) and pending (every
// pending item, then what did not fit). overflow (may be null) gets only
// what newly failed to fit. all ends empty of what was moved.
void SplitByCapacity(int units, CQInventory* all, CQInventory* holdings, CQInventory* pending,
                     CQInventory* overflow);

// The first chassis id from wanted on (wanted, wanted + 1, ... modulo the
// chassis count) of which the inventory holds one; -1 once every id was
// tried. An id outside the table is tried first as it is.
int LanceFindChassis(const CQInventory* inventory, int wanted);

// For a campaign: available := holdings + pending salvage (answered); for
// other game types the game type's own items.
CQInventory* GatherAvailableItems(CQGameType* game, CQInventory* available);
// Once a mission has loaded: every slot assigned from the available items
// (free for instant action and standalone), then the campaign split. Nothing
// in multiplayer.
void AssignLance(CQGameType* game, CQInventory* available, CQInventory* overflow);
// For a campaign, SplitByCapacity of available into its holdings and pending
// salvage with overflow; for other game types overflow is cleared.
void SplitCampaignItems(CQGameType* game, CQInventory* available, CQInventory* overflow);
