// The scroll list of inventory items that the salvage screen, the briefing
// and the lab show: grouped by kind under header rows, with ammunition
// counts and an optional total-tonnage line.
#pragma once

#include <string>
#include <vector>

#include "Inventory.h"
#include "ScrollList.h"

class CQInventoryList : public CQScrollList {
 public:
  using Filter = bool (*)(const CQInventoryItem* item);

  // kind 0..3 shows one kind, 4 all four.
  CQInventoryList(int32_t id, CQInventory* inventory, int kind);

  void SetInventory(CQInventory* inv) { inventory = inv; }
  void ShowKind(int kind);
  void ClearKinds();
  // The item of the selected row; null for none or a header row.
  CQInventoryItem* GetSelectedItem() const;
  // The item a row shows; null for header rows.
  CQInventoryItem* ItemAt(int index) const;
  virtual void Refill();
  bool IsSelectable(int index) override;
  // Rows that cannot be selected (the headers) take STATIC_FONT when the
  // list has one; the others NORMAL_FONT.
  void Layout() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  // Refills, and puts the tonnage line under the down arrow in NORMAL_FONT.
  void Finalize() override;
  // Shows the tonnage line while it is on and the list is shown.
  void Update(float seconds) override;
  void Hide() override;
  // "Total Mass: ..." while the tonnage line is on; empty otherwise.
  const std::string& TonnageText() const { return tonnageText; }

  CQInventory* inventory;
  Filter filter = nullptr;
  bool kinds[4] = {false, false, false, false};
  bool headers = true;
  bool showTonnage = false;
  int32_t typeMask = 3;
  CQWinFont* staticFont = nullptr;
  CQTwoDText tonnageLine;

 private:
  void Offer(CQInventoryItem* item, int kind);
  // Row values are positions in this list plus one; 0 marks a header row.
  std::vector<CQInventoryItem*> shown;
  std::string tonnageText;
};
