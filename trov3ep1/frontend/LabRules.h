// The vehicle rules of the lab, apart from its widgets: what may be added to
// a configuration and how, the rows of the critical-slot list, armour steps,
// engine and internal-structure changes, the top speeds shown, and the
// naming of imported configurations. The lab's lists and panels call these
// and show the messages they return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TrovConfig.h"

class CQTrovDefinition;
class CQTrovFirePoint;
class CQTrovConfigStore;

// What a rule change did: whether the configuration changed, and a message
// to show (number 0 for none) with its text formatted.
struct LabOutcome {
  bool changed = false;
  int32_t message = 0;
  std::string text;
};

// ---- adding items ----------------------------------------------------------------------

// Whether one unit of the item may go into K in zone (-1: none selected).
// Armour mode lists armour only (equipment types 1 and 2).
bool LabCanAdd(const CQTrovConfig* K, const CQInventoryItem* item, int zone, bool armourMode, bool stockOnly);
// Missile launchers: weapon table indices 23-30, 38-43 and 45-48.
bool LabIsMissileLauncher(int weapon);
// The zone a fire point belongs to.
int LabFirePointZone(const CQTrovFirePoint& point);
// The fire point of the definition for a weapon in zone: missile launchers
// the greatest radius (first of equal ones), others uniform through the
// engine's 15-bit generator; -1 when the zone has none.
int LabPickHardpoint(const CQTrovDefinition* definition, int zone, int weapon);
// The units one activation adds: 1, or for ammunition the weapon's allowance
// limited by what the inventory holds.
int LabUnitsToAdd(const CQInventory* inventory, const CQInventoryItem* item);
// Adds the item to K in zone, taking it out of the inventory. Refusals leave
// K and the inventory unchanged; heat sinks of another kind and jump jets
// past the limit answer with their message.
LabOutcome LabAddItem(CQTrovConfig* K, CQInventory* inventory, const CQInventoryItem* item, int zone,
                      bool armourMode, bool stockOnly);
// Puts the whole item back into the inventory and takes it out of K.
bool LabRemoveItem(CQTrovConfig* K, CQInventory* inventory, const CQInventoryItem* item);

// ---- critical slots ----------------------------------------------------------------------

enum LabCriticalRowKind { kLabZoneRow = 0, kLabFixedRow = 1, kLabReservedRow = 2, kLabItemRow = 3 };

struct LabCriticalRow {
  int kind;
  std::string text;
  int32_t value;                 // slots (item and fixed rows), 0 for zone headers
  int32_t zone;                  // the zone the row stands under
  CQInventoryItem* item;         // item rows only
  int32_t used = 0, total = 0;   // zone headers: the pair shown
};

// The zones in list order: head, centre torso, left and right torso, arms, legs.
extern const int kLabZoneOrder[8];
int LabZoneTotal(int zone);
// Recounts K's slots and lists its zones, fixed rows, reserved rows (only
// when no slot is free: ferro-fibrous first, then endo-steel) and items.
std::vector<LabCriticalRow> LabCriticalRows(CQTrovConfig* K);
// The zone after (delta > 0) or before the given one in list order; the
// ends stay where they are.
int LabStepZone(int zone, int delta);

// ---- armour ----------------------------------------------------------------------------------

int LabArmourMax(int chassis, int location);
// The location sharing a maximum with this one (front and rear of a torso); -1 for none.
int LabArmourPair(int location);
int LabArmourPoints(const CQTrovConfig* K);
int LabArmourAssigned(const CQTrovConfig* K);
// One toggle step at a location (direction < 0 decreases). Changed is false
// when the values stay as they were; such a step marks nothing modified.
LabOutcome LabArmourStep(CQTrovConfig* K, int location, int direction);
// Half a ton of armour back into the inventory, redistributing when the
// points assigned pass what is left.
LabOutcome LabArmourRemove(CQTrovConfig* K, CQInventory* inventory);
void LabArmourDistribute(CQTrovConfig* K);

// ---- engine, internals, speeds -----------------------------------------------------------------

// Rating up: refused with 3534 ("Need to free up %1 tons") when the total
// passes the tonnage.
LabOutcome LabEngineUp(CQTrovConfig* K);
LabOutcome LabEngineDown(CQTrovConfig* K);
// Standard and extra light: 3534 for too much mass, 3535 or 3536 for too few
// free slots.
LabOutcome LabEngineToggleType(CQTrovConfig* K);
// Endo-steel on or off: 3538 when standard internals are too heavy, 3537
// when too few slots are free.
LabOutcome LabSetEndoSteel(CQTrovConfig* K, bool on);
float LabRunSpeed(const CQTrovConfig* K);
float LabWalkSpeed(const CQTrovConfig* K);

// ---- configuration list and import -------------------------------------------------------------

// The row to select among the shown names: the last one equal to the slot
// configuration's name; -1 when none carries it, or when the configuration
// is modified or missing.
int LabConfigRowFor(const std::vector<std::string>& names, const CQTrovConfig* slotConfig);
// A free name for an import: the name itself when the store has none of it,
// else the name followed by a number, cut so that it stays within the
// longest name a configuration file may hold.
std::string LabImportName(const CQTrovConfigStore* store, const std::string& name);
