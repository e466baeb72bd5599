/*
 * Turns an inventory into scroll-list rows grouped by kind, with optional headers and a total-mass
 * line. Refill rebuilds everything, passing each item to Offer, which filters it and words its
 * row. Row values tie the list to the shown vector, and ItemAt reads them back for selection and
 * fonts. Changes to the inventory, kinds, filter or mask show only after another Refill.
 */
#include "InventoryList.h"

#include <cstdio>

#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

constexpr int32_t kHeaderMessages[4] = {660, 661, 662, 663};  // Trovs, weapons, ammunition, equipment
// The tonnage line sits this far below the down arrow.
constexpr int kTonnageLineGap = 12;

std::string message(int32_t id) {
  char text[256];
  return qLocFormat(text, sizeof text, id) ? std::string(text) : std::string();
}

}  // namespace

CQInventoryList::CQInventoryList(int32_t id, CQInventory* inv, int kind) : CQScrollList(id), inventory(inv) {
  ShowKind(kind);
  tonnageLine.Hide();
}

int CQInventoryList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQScrollList::ReadButtonDefinition(node, dialog);
  const char* name = qRdrGetString(node, "STATIC_FONT");
  // Without this font Layout leaves the header rows as the base class drew them.
  staticFont = name ? qImgWinFontFind(name) : nullptr;
  return r;
}

void CQInventoryList::Finalize() {
  CQScrollList::Finalize();
  Refill();
  if (normalFont && hasDown) {
    tonnageLine.SetFontRecord(normalFont);
    // Placed once, after the base class has finalised, from where the down arrow then stands.
    tonnageLine.SetPosition(x, down.y + kTonnageLineGap);
  }
  tonnageLine.Hide();
}

void CQInventoryList::Layout() {
  CQScrollList::Layout();
  if (!staticFont || IsHidden()) return;
  for (CQScrollListRow* row : rows) {
    if (row->IsHidden() || row->item < 0) continue;
    // Runs after the base Layout so that these fonts have the last word.
    CQWinFont* want = IsSelectable(row->item) ? normalFont : staticFont;
    if (want) row->SetFont(want, false);
  }
}

void CQInventoryList::Update(float seconds) {
  CQScrollList::Update(seconds);
  const bool shown = showTonnage && !IsHidden();
  if (shown && tonnageLine.IsHidden())
    tonnageLine.Show(-1.0f);
  else if (!shown && !tonnageLine.IsHidden())
    tonnageLine.Hide();
  tonnageLine.Update(seconds);
}

void CQInventoryList::Hide() {
  CQScrollList::Hide();
  tonnageLine.Hide();
}

// Kinds add up: to narrow the list, call ClearKinds first. Numbers outside 0 to 4 change nothing.
void CQInventoryList::ShowKind(int kind) {
  if (kind == 4) {
    for (bool& k : kinds) k = true;
  } else if (kind >= 0 && kind < 4) {
    kinds[kind] = true;
  }
}

void CQInventoryList::ClearKinds() {
  for (bool& k : kinds) k = false;
}

CQInventoryItem* CQInventoryList::ItemAt(int index) const {
  // Value 3 means shown[2]; a header's 0, or a value past the end, gives null.
  int32_t value = GetItemValue(index);
  return value >= 1 && value <= static_cast<int32_t>(shown.size()) ? shown[static_cast<size_t>(value - 1)] : nullptr;
}

CQInventoryItem* CQInventoryList::GetSelectedItem() const { return ItemAt(Selected()); }

bool CQInventoryList::IsSelectable(int index) { return ItemAt(index) != nullptr; }

void CQInventoryList::Offer(CQInventoryItem* item, int kind) {
  if (!kinds[kind] || item->GetKind() != kind) return;
  if (filter && !filter(item)) return;
  // The variant must share a bit with the mask: variant 2 passes mask 3 but not mask 1. Trovs and
  // ammunition skip this test.
  if ((kind == kItemWeapon || kind == kItemEquipment) && (item->GetVariant() & typeMask) == 0) return;
  char name[128];
  item->GetName(name, sizeof name);
  char text[256];
  int32_t ok;
  if (kind == kItemAmmo && item->unlimited)
    ok = qLocFormat(text, sizeof text, 451, name);
  else if (kind == kItemAmmo)
    ok = qLocFormat(text, sizeof text, 452, name, item->count);
  else
    ok = std::snprintf(text, sizeof text, "%s", name) >= 0;
  // If the message cannot be formatted, the row still shows the bare name.
  if (!ok) std::snprintf(text, sizeof text, "%s", name);
  // Pushed before AddItem, so that the new size is already the position plus one.
  shown.push_back(item);
  AddItem(text, static_cast<int32_t>(shown.size()));
}

void CQInventoryList::Refill() {
  // Read before clearing, since ItemAt needs the old rows. The pointer is afterwards only
  // compared, so it does not matter if its item has left the inventory.
  CQInventoryItem* remembered = GetSelectedItem();
  int oldIndex = Selected();
  ClearItems();
  shown.clear();
  tonnageText.clear();
  if (inventory) {
    for (int kind = 0; kind < 4; ++kind) {
      if (!kinds[kind]) continue;
      if (headers) AddItem(message(kHeaderMessages[kind]).c_str(), 0);
      for (int i = 0; i < inventory->Count(); ++i) Offer(inventory->Item(i), kind);
    }
  }
  int back = -1;
  for (int i = 0; remembered && i < Count(); ++i)
    if (ItemAt(i) == remembered) back = i;
  // The same item is preferred wherever it moved to; failing that, the same row number is kept if
  // the list is still long enough.
  if (back >= 0)
    Select(back);
  else if (oldIndex >= 0 && oldIndex < Count())
    Select(oldIndex);
  if (showTonnage && inventory) {
    char tons[32];
    std::snprintf(tons, sizeof tons, "%.2f", static_cast<double>(inventory->GetTotalTonnage()));
    char text[128];
    if (qLocFormat(text, sizeof text, 665, tons)) tonnageText = text;
  }
  // With the line switched off this sets an empty text, replacing the old total.
  tonnageLine.SetText(tonnageText.c_str());
}
