// Inventories in pilot files: the binary form at the position of a game-type
// record's open pilot file.
#include "GameType.h"
#include "Inventory.h"
#include "Pilot.h"

bool CQInventory::WriteBinaryFor(CQGameType* record) const {
  CQPilot* pilot = record ? record->Owner() : nullptr;
  if (!pilot || pilot->file == kPlatFileInvalid) return false;
  return pilot->NoteWrite(WriteBinary(pilot->file));
}

bool CQInventory::ReadBinaryFor(CQGameType* record) {
  CQPilot* pilot = record ? record->Owner() : nullptr;
  CQInvReader* in = pilot ? pilot->Reader() : nullptr;
  if (!in) return false;
  if (pilot->Damaged()) return false;
  if (in->Left() == 0) return true;
  if (ReadBinary(*in)) return true;
  pilot->MarkDamaged("an item list does not fit the file");
  return false;
}
