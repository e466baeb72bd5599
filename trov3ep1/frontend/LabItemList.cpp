/*
 * Shows long lists in the lab through a small pool of row widgets and turns clicks on them into
 * changes of the current configuration. The base list keeps the rows, and its Layout binds widgets
 * to them from the scroll position onwards. The loadout list fills its rows from the inventory and
 * the critical-slot list from the configuration's zones. They meet through the dialog: choosing a
 * zone refills the loadout, because what can be added depends on the zone, and adding or removing
 * an item ends in the dialog's Refresh. Extra columns must be written after Layout, which clears
 * them.
 */
#include "LabItemList.h"

#include <algorithm>
#include <cstdio>

#include "LabRules.h"
#include "LabState.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qtwod_internal.h"

using namespace qtwod;

namespace {

CQWinFont* fontOf(QRdrNode* node, const char* key) {
  const char* name = qRdrGetString(node, key);
  return name ? qImgWinFontFind(name) : nullptr;
}

// All four edges count as inside.
bool inside(int px, int py, const QVidRect& r) { return px >= r.left && px <= r.right && py >= r.top && py <= r.bottom; }

}  // namespace

// ---- row widgets -----------------------------------------------------------------------------

CQLabItemRow::CQLabItemRow(CQLabItemList* owner) : list(owner) {
  SetFlags(kQTwoDOnDemand);
  panel.Resize(kWidth, kHeight);
  panel.SetColour(25, 25, 25);
  Hide();
}

// Moves the row's parts together: the text at px, then count, mass and number at fixed offsets of
// 122, 147 and 172. The line runs from just after the text to 137.
void CQLabItemRow::SetPosition(int px, int py) {
  CQTwoDFlashText::SetPosition(px, py);
  panel.Place(px, py);
  count.SetPosition(px + 122, py);
  mass.SetPosition(px + 147, py);
  number.SetPosition(px + 172, py);
  line.SetEndpoints(px + width + 2, py + 6, px + 137, py + 6);
}

void CQLabItemRow::Update(float seconds) {
  if (!IsHidden()) {
    if (!panel.IsHidden()) panel.Update(seconds);
    if (lineOn) line.Update(seconds);
  }
  CQTwoDFlashText::Update(seconds);
  for (CQTwoDFlashText* t : {&number, &mass, &count}) t->Update(seconds);
}

bool CQLabItemRow::HitTest(int px, int py) {
  if (IsHidden()) return false;
  // The lower edge is left out, so of two rows that touch just one answers for the shared line.
  // The right edge is included.
  return px >= x && px <= x + kWidth && py >= y && py < y + kHeight;
}

void CQLabItemRow::Hide() {
  CQTwoDFlashText::Hide();
  panel.Hide();
  for (CQTwoDFlashText* t : {&number, &mass, &count}) t->Hide();
  lineOn = false;
}

void CQLabItemRow::OnClick() {
  if (list && row >= 0) list->OnRowActivated(row);
}

// Binds the widget to a row of the list. An index outside the list gives a blank row without panel
// or number.
void CQLabItemRow::SetRow(int index) {
  row = index;
  const CQLabItemList::Row* r = list && index >= 0 && index < list->RowCount() ? &list->rows[static_cast<size_t>(index)] : nullptr;
  SetText(r ? r->text.c_str() : "");
  if (r && !r->text.empty()) {
    panel.Resize(kWidth, kHeight);
    panel.SetColour(25, 25, 25);
    panel.Show(-1.0f);
    number.SetTextF("%02d", r->value);
    number.Show(-1.0f);
  } else {
    panel.Hide();
    number.Hide();
  }
  // A reused widget may still show another row's columns. Lists that want mass, count or the line
  // must turn them on again after each Layout.
  mass.Hide();
  count.Hide();
  lineOn = false;
  // Overrides the normal font that Layout sets just before this call; a row without its own font
  // keeps that one.
  if (r && r->font) {
    SetFontRecord(r->font);
    number.SetFontRecord(r->font);
  }
}

void CQLabItemRow::ShowCounts(int used, int total) {
  // Both numbers are padded to two places, so 3 of 12 reads " 3/12".
  number.SetTextF("%2d/%2d", used, total);
  if (fontRecord) number.SetFontRecord(fontRecord);
  number.Show(-1.0f);
  panel.Hide();
  GetHeight();
  // Worked out again because SetPosition used the text width of that moment, and the text or font
  // may have changed since.
  line.SetEndpoints(x + width + 2, y + 6, x + 137, y + 6);
  line.colour = packColour(colour);
  lineOn = true;
}

// ---- the list ---------------------------------------------------------------------------------

CQLabItemList::CQLabItemList(int32_t id) : CQTwoDScreenButton(id) {}

CQLabItemList::~CQLabItemList() = default;

int CQLabItemList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  if (!normalImage) SetPosition(baseX, baseY);
  normalFont = fontOf(node, "NORMAL_FONT");
  selectedFont = fontOf(node, "SELECTED_FONT");
  // Lists without a special font for the selected row draw it like the others.
  if (!selectedFont) selectedFont = normalFont;
  largeFont = fontOf(node, "LARGE_FONT");
  staticFont = fontOf(node, "STATIC_FONT");
  massFont = fontOf(node, "MASS_FONT");
  countFont = fontOf(node, "COUNT_FONT");
  greyFont = fontOf(node, "GREY_FONT");
  if (const char* s = qRdrGetString(node, "ROLLOVER_SOUND")) sounds[0] = qSndFind(s);
  if (const char* s = qRdrGetString(node, "SELECT_SOUND")) sounds[1] = qSndFind(s);
  int32_t pair[2];
  // A missing key leaves the member as it was; the same holds for the pairs below.
  if (qRdrKeyInt2(node, "SPACING", pair)) spacingX = pair[0], spacingY = pair[1];
  if (qRdrKeyInt2(node, "OFFSET", pair)) offsetX = pair[0], offsetY = pair[1];
  if (qRdrKeyInt2(node, "SIZE", pair)) sizeX = pair[0], sizeY = pair[1];
  int32_t height = 0;
  // Zero and negative heights are ignored, as MakeRowWidgets divides by this.
  if (qRdrGetInt(node, "HEIGHT", &height) && height > 0) rowHeight = height;
  if (QRdrNode* b = qRdrFindKey(node, "BAR")) {
    if (const char* name = qRdrGetString(b, "BITMAP")) bar.LoadImage(name);
    if (qRdrKeyInt2(b, "OFFSET", pair)) barX = pair[0], barY = pair[1];
    // Starts hidden; Layout shows it once the selected row is in view.
    bar.Hide();
    if (dialog) dialog->AddObject(&bar);
  }
  if (QRdrNode* ro = qRdrFindKey(node, "ITEMROLLOVER")) {
    if (const char* name = qRdrGetString(ro, "BITMAP")) rollover.LoadImage(name);
    if (qRdrKeyInt2(ro, "OFFSET", pair)) rolloverX = pair[0], rolloverY = pair[1];
    rolloverFont = fontOf(ro, "FONT");
    rollover.Hide();
    if (dialog) dialog->AddObject(&rollover);
  }
  hasUp = ReadWidgetPart(qRdrFindKey(node, "UP"), dialog, &up, &upX, &upY);
  hasDown = ReadWidgetPart(qRdrFindKey(node, "DOWN"), dialog, &down, &downX, &downY);
  // Set again here because SIZE has only now been read, while SetPosition above worked with the
  // earlier size.
  listRect = QVidRect{x, y, x + sizeX, y + sizeY};
  return r;
}

void CQLabItemList::Finalize() {
  CQTwoDScreenButton::Finalize();
  MakeRowWidgets();
  Layout();
}

// Fits the pool to the list's height: a height of 100 with rows of 14 gives 7 widgets. Layout
// calls this each time because the loadout list changes its height with its mode. The list owns
// the widgets; the dialog receives plain pointers.
void CQLabItemList::MakeRowWidgets() {
  const int wanted = rowHeight > 0 ? std::max(0, sizeY / rowHeight) : 0;
  if (static_cast<int>(widgets.size()) == wanted) return;
  widgets.clear();
  for (int i = 0; i < wanted; ++i) {
    auto row = std::make_unique<CQLabItemRow>(this);
    if (ownerDialog) {
      ownerDialog->AddObject(row.get());
    }
    widgets.push_back(std::move(row));
  }
  ++widgetsMade;
}

void CQLabItemList::SetPosition(int px, int py) {
  CQTwoDScreenButton::SetPosition(px, py);
  // Starts the rectangle afresh at the nominal width; Layout may then widen it to cover the rows.
  listRect = QVidRect{px, py, px + sizeX, py + sizeY};
  if (hasUp) up.SetPosition(px + upX, py + upY);
  if (hasDown) down.SetPosition(px + downX, py + downY);
  Layout();
}

// Only stores the row and returns its index. The caller must run Layout for it to appear.
int CQLabItemList::AddRow(const char* text, int32_t value) {
  rows.push_back(Row{text ? text : "", nullptr, value, nullptr, 0});
  return RowCount() - 1;
}

int CQLabItemList::AddItemRow(const CQInventoryItem* item, int32_t value) {
  char text[160] = {};
  char name[128];
  if (item->GetKind() == kItemAmmo)
    qLocFormat(text, sizeof text, 3929, item->GetName(name, sizeof name));
  else
    item->GetName(text, sizeof text);
  // A value of -1 asks for the item's own slot count, which the number column then shows.
  if (value == -1) value = item->GetCriticalSlots();
  rows.push_back(Row{text, item, value, nullptr, 0});
  return RowCount() - 1;
}

int CQLabItemList::AddZoneRow(int zone) {
  const char* name = TrovLibGetZoneDisplayName(zone);
  // The item field carries the zone number here, not an address, so it must never be followed as a
  // pointer.
  rows.push_back(Row{name ? name : "", reinterpret_cast<const void*>(static_cast<intptr_t>(zone)), 0, nullptr, 0});
  return RowCount() - 1;
}

void CQLabItemList::Scroll(int delta) {
  // The position stays between 0 and the row count, whatever the step.
  first = std::clamp(first + delta, 0, RowCount());
  Layout();
}

// Marks the row selected and reports it as command 10 with the row index. The critical-slot list
// replaces this with its own handling.
void CQLabItemList::OnRowActivated(int index) {
  if (index < 0 || index >= RowCount()) return;
  selected = index;
  SendCommand(10, index);
  Layout();
}

void CQLabItemList::Rebuild() {
  rows.clear();
  if (inventory)
    for (int i = 0; i < inventory->Count(); ++i)
      if (!filter || filter(inventory->Item(i))) AddItemRow(inventory->Item(i), -1);
  Layout();
}

// Binds the widgets to the rows from first onwards, hides the spare ones and works out last. Safe
// to repeat, since the bar, rollover and fonts are set afresh each time.
void CQLabItemList::Layout() {
  bar.Hide();
  rollover.Hide();
  MakeRowWidgets();
  const int visible = std::min(static_cast<int>(widgets.size()), std::max(0, RowCount() - first));
  const int bottom = y + offsetY + sizeY;
  int py = y + offsetY;
  int placed = 0;
  int widest = x;
  for (int i = 0; i < visible; ++i) {
    if (py >= bottom) break;
    CQLabItemRow& w = *widgets[static_cast<size_t>(i)];
    const int next = py + spacingY + CQLabItemRow::kHeight;
    // A row may overrun the bottom by up to three pixels: with bottom at 200, a row ending at 203
    // is placed and one ending at 204 is not.
    if (next > bottom + 3) break;
    w.Show(-1.0f);
    if (normalFont) w.SetFontRecord(normalFont);
    // The order of fonts matters: normal first, then the row's own inside SetRow, then the
    // selected font, which beats both.
    w.SetRow(first + i);
    w.SetPosition(x + offsetX + spacingX, py);
    if (first + i == selected) {
      if (selectedFont) w.SetFontRecord(selectedFont);
      bar.SetPosition(w.GetX() + barX, w.GetY() + barY);
      if (!(flags & kQTwoDHidden) && bar.image) bar.Show(-1.0f);
    }
    widest = std::max(widest, w.GetX() + CQLabItemRow::kWidth);
    py = next;
    ++placed;
  }
  // The index after the last placed row: from first 5 with 4 placed it is 9. Update compares it
  // with the row count to enable the down arrow.
  last = first + std::max(0, placed);
  for (size_t i = static_cast<size_t>(placed); i < widgets.size(); ++i) widgets[i]->Hide();
  // The loop above shows widgets even for a hidden list, so they are hidden again here.
  if (flags & kQTwoDHidden)
    for (auto& w : widgets) w->Hide();
  // The width only grows here; SetPosition and SetMode reset it.
  listRect.right = std::max(listRect.right, widest);
  if (hovered && hovered->IsHidden()) hovered = nullptr;
}

CQLabItemRow* CQLabItemList::WidgetAt(int px, int py) {
  for (auto& w : widgets)
    if (w->HitTest(px, py)) return w.get();
  return nullptr;
}

// Gives null for a row that is scrolled out of view.
CQLabItemRow* CQLabItemList::WidgetOfRow(int row) {
  for (auto& w : widgets)
    if (!w->IsHidden() && w->row == row) return w.get();
  return nullptr;
}

void CQLabItemList::PlaySound(int which, float volume) {
  if (which < 0 || which > 1 || !sounds[which]) return;
  // The voice is kept so that a rollover sound can be stopped when the pointer moves on. Slot 0 is
  // rollover, slot 1 select.
  voices[which] = qSndPlay(sounds[which], volume);
}

void CQLabItemList::ClickArrow(int which) {
  if (which == 1 && hasUp && up.enabled) Scroll(-1);
  // The down arrow is disabled once the last row is in view, which keeps clicks from scrolling on
  // into empty space.
  if (which == 2 && hasDown && down.enabled) Scroll(+1);
}

void CQLabItemList::Update(float seconds) {
  CQTwoDScreenButton::Update(seconds);
  if (flags & kQTwoDHidden) return;
  // The conditional yields a temporary, which the reference keeps alive for the whole method.
  // Without an owner it is a default mouse state.
  const QTwoDMouse& m = owner ? static_cast<CQTwoDInputGroup*>(owner)->mouse : QTwoDMouse{};
  int over = 0;
  if (hasUp && up.HitTest(m.x, m.y)) over = 1;
  if (hasDown && down.HitTest(m.x, m.y)) over = 2;
  // Enter and leave are sent only when the pointer changes arrow, not every frame.
  if (over != arrowHover) {
    if (arrowHover == 1) up.OnMouseLeave();
    if (arrowHover == 2) down.OnMouseLeave();
    if (over == 1) up.OnMouseEnter();
    if (over == 2) down.OnMouseEnter();
    arrowHover = over;
  }
  // Held on an arrow: once more after 0.5 seconds, then every 0.15 seconds.
  if (m.left & (kQTwoDButtonPressed | kQTwoDButtonHeld)) {
    repeatTimer -= seconds;
    if (repeatTimer < 0.0f) {
      if (!repeatStarted) {
        // At 0.2 seconds a frame the timer reads 0.3, 0.1, then -0.1, which merely arms the
        // repeat; the fourth frame scrolls and sets the timer to 0.15.
        repeatStarted = true;  // the next frame still below zero repeats
      } else if (over) {
        repeatTimer = kRepeatPeriod;
        ClickArrow(over);
      } else {
        repeatStarted = false;
      }
    }
  } else {
    // Letting go restores the long delay for the next press.
    repeatTimer = kRepeatDelay;
    repeatStarted = false;
  }
  if (hovered && IsItemRow(hovered->row) && rollover.image) {
    rollover.SetPosition(hovered->GetX() + rolloverX, hovered->GetY() + rolloverY);
    rollover.Show(-1.0f);
  } else {
    rollover.Hide();
  }
  for (auto& w : widgets) w->Update(seconds);
  // Taken from the last Layout, so after a scroll the arrows follow on the next Update.
  up.enabled = first > 0 ? 1 : 0;
  down.enabled = last < RowCount() ? 1 : 0;
  if (hasUp) up.Update(seconds);
  if (hasDown) down.Update(seconds);
  // The pointer's row: rollover sound and font follow the row's enabling.
  if (rolloverOn) {
    CQLabItemRow* now = WidgetAt(m.x, m.y);
    if (now != hovered) {
      if (voices[0]) qSndStop(voices[0]);
      voices[0] = nullptr;
      hovered = now;
      // Resets the font of the row just left. The rollover font has to be set after this, or
      // Layout would overwrite it.
      Layout();
      if (now && IsRowEnabled(now->row)) {
        PlaySound(0, 1.0f);
        if (rolloverFont) now->SetFontRecord(rolloverFont);
      }
    }
  }
}

void CQLabItemList::OnClick() {
  const QTwoDMouse& m = owner ? static_cast<CQTwoDInputGroup*>(owner)->mouse : QTwoDMouse{};
  if (CQLabItemRow* row = WidgetAt(m.x, m.y)) {
    // The row acts first, whether or not the button is enabled; only the button's own click and
    // command 1 depend on that.
    row->OnClick();
    if (enabled) {
      CQTwoDButton::OnClick();
      SendCommand(1, 0);
    }
  } else if (hasUp && up.HitTest(m.x, m.y)) {
    up.OnClick();
    ClickArrow(1);
  } else if (hasDown && down.HitTest(m.x, m.y)) {
    down.OnClick();
    ClickArrow(2);
  }
}

void CQLabItemList::OnRightClick() {
  const QTwoDMouse& m = owner ? static_cast<CQTwoDInputGroup*>(owner)->mouse : QTwoDMouse{};
  if (CQLabItemRow* row = WidgetAt(m.x, m.y)) row->OnRightClick();
}

void CQLabItemList::OnMouseEnter() { rolloverOn = true; }

void CQLabItemList::OnMouseLeave() {
  rolloverOn = false;
  hovered = nullptr;
  rollover.Hide();
  if (voices[0]) qSndStop(voices[0]);
  voices[0] = nullptr;
}

// The arrows are tested separately because they may lie outside the row rectangle.
bool CQLabItemList::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  if (inside(px, py, listRect)) return true;
  return (hasUp && up.HitTest(px, py)) || (hasDown && down.HitTest(px, py));
}

const QVidRect* CQLabItemList::GetBounds() { return &listRect; }

void CQLabItemList::Show(float seconds) {
  CQTwoDScreenButton::Show(seconds);
  if (hasUp) up.Show(seconds);
  if (hasDown) down.Show(seconds);
  Layout();
}

void CQLabItemList::Hide() {
  CQTwoDScreenButton::Hide();
  up.Hide();
  down.Hide();
  bar.Hide();
  rollover.Hide();
  for (auto& w : widgets) w->Hide();
}

// ---- the loadout list ----------------------------------------------------------------------------

CQLabLoadoutList::CQLabLoadoutList() : CQLabItemList(-1) {}

int CQLabLoadoutList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQLabItemList::ReadButtonDefinition(node, dialog);
  // The full size is kept because SetMode overwrites sizeX and sizeY, and needs it to return from
  // the short form.
  fullX = sizeX;
  fullY = sizeY;
  int32_t pair[2];
  if (qRdrKeyInt2(node, "SHORT_SIZE", pair)) shortX = pair[0], shortY = pair[1];
  else shortX = sizeX, shortY = sizeY;
  if (dialog) {
    // These companion buttons are looked up in the dialog's definition, not in this list's own
    // node.
    QRdrNode* def = dialog->definition;
    ::BindButton(dialog, def, &selectAmmo, "SELECT_AMMO");
    ::BindButton(dialog, def, &selectEquip, "SELECT_EQUIP");
    ::BindButton(dialog, def, &selectWeapon, "SELECT_WEAPON");
    ::BindButton(dialog, def, &selectArmour, "SELECT_ARMOR");
    ::BindButton(dialog, def, &sortItem, "SORT_ITEM");
    ::BindButton(dialog, def, &sortQty, "SORT_QTY");
    ::BindButton(dialog, def, &sortMass, "SORT_MASS");
    ::BindButton(dialog, def, &sortCrit, "SORT_CRIT");
    ::BindButton(dialog, def, &titles, "ALIST_TITLES");
  }
  return r;
}

void CQLabLoadoutList::Show(float seconds) {
  CQLabItemList::Show(seconds);
  titles.Show(seconds);
  for (CQTwoDButton* b : std::initializer_list<CQTwoDButton*>{&selectAmmo, &selectEquip, &selectWeapon, &selectArmour,
                                                              &sortItem, &sortQty, &sortMass, &sortCrit})
    b->Show(seconds);
  // Comes last, when the list is already shown, because SetMode ticks the right selector and
  // brings up the engine table only for a visible list.
  SetMode(mode, armourMode);
}

void CQLabLoadoutList::Hide() {
  CQLabItemList::Hide();
  titles.Hide();
  for (CQTwoDCheckBox* c : {&selectAmmo, &selectEquip, &selectWeapon, &selectArmour}) {
    c->SetChecked(false);
    c->Hide();
  }
  for (CQTwoDButton* b : {&sortItem, &sortQty, &sortMass, &sortCrit}) b->Hide();
  if (CQLabDialog* d = LabDialog()) d->engineTable.Hide();
}

int CQLabLoadoutList::AddItemRow(const CQInventoryItem* item, int32_t value) {
  const int i = CQLabItemList::AddItemRow(item, value);
  // Given explicitly because SetRow passes just the row's own font to the number column; the
  // normal font set by Layout reaches only the text.
  rows[static_cast<size_t>(i)].font = normalFont;
  return i;
}

const CQInventoryItem* CQLabLoadoutList::ItemAt(int row) const {
  return row >= 0 && row < RowCount() ? static_cast<const CQInventoryItem*>(rows[static_cast<size_t>(row)].item)
                                      : nullptr;
}

// The answer depends on the zone selected in the critical-slot list as well as the item, so it
// goes stale when either changes. Without a dialog the zone is -1.
bool CQLabLoadoutList::CanAdd(int index) {
  CQLabDialog* d = LabDialog();
  const int zone = d ? d->critical.SelectedZone() : -1;
  return LabCanAdd(LabCurrentConfig(), ItemAt(index), zone, armourMode, LabStockOnly());
}

// Switches between weapons (1), ammunition (2) and equipment or armour (3). It changes the size
// and selectors only; the rows follow when Refill runs.
void CQLabLoadoutList::SetMode(int newMode, bool armour) {
  // Refill calls this with unchanged values, and must not lose the scroll position by it.
  if (newMode != mode || armour != armourMode) first = 0;
  mode = newMode;
  armourMode = armour;
  for (CQTwoDCheckBox* c : {&selectAmmo, &selectEquip, &selectWeapon, &selectArmour}) c->SetChecked(false);
  CQTwoDCheckBox* on = mode == 1 ? &selectWeapon : mode == 2 ? &selectAmmo : armour ? &selectArmour : &selectEquip;
  on->SetChecked(true);
  CQLabDialog* d = LabDialog();
  if (mode == 3) {
    sizeX = shortX;
    sizeY = shortY;
  } else {
    sizeX = fullX;
    sizeY = fullY;
  }
  listRect = QVidRect{x, y, x + sizeX, y + sizeY};
  // downY was read for the full height, so only its distance from the lower edge is kept: with
  // fullY 200, downY 205 and a short height of 120, the arrow sits at y + 125.
  if (hasDown) down.SetPosition(x + downX, y + sizeY + (downY - fullY));
  if (d) {
    if (mode == 3 && !armour && !(flags & kQTwoDHidden))
      d->engineTable.Show(-1.0f);
    else
      d->engineTable.Hide();
    d->panelRight.SetStyle(1);
  }
}

void CQLabLoadoutList::SetSortMode(int value) {
  sortMode = value;
  Refill();
}

// Rebuilds the heading counts, the rows and their columns from the current configuration and
// inventory. The order is fixed: size by SetMode, rows, sorting, greying, Layout, then the
// columns.
void CQLabLoadoutList::Refill() {
  CQTrovConfig* K = LabCurrentConfig();
  inventory = LabInventory();
  // Slot counts over the list.
  if (K) {
    // Brings the slot counts up to date before they are read below.
    K->UpdateCriticals();
    char text[128];
    std::vector<std::string> lines;
    qLocFormat(text, sizeof text, 3931, K->GetFreeCriticals());
    lines.push_back(text);
    if (K->GetEndoSteelSlots()) {
      qLocFormat(text, sizeof text, 588, K->GetEndoSteelSlots());
      lines.push_back(text);
    }
    if (K->GetFerroSlots()) {
      qLocFormat(text, sizeof text, 589, K->GetFerroSlots());
      lines.push_back(text);
    }
    auto& labels = titles.labels[CQTwoDButton::kNormal];
    // Lines fill the labels without gaps: with ferro slots but no endo steel, the ferro line takes
    // the second label and the third is hidden.
    for (size_t i = 0; i < labels.size() && i < 3; ++i) {
      if (i < lines.size()) {
        labels[i]->SetText(lines[i].c_str());
        if (!(titles.flags & kQTwoDHidden)) labels[i]->Show(-1.0f);
      } else {
        labels[i]->Hide();
      }
    }
  }
  SetMode(mode, armourMode);
  rows.clear();
  if (inventory) {
    for (int i = 0; i < inventory->Count(); ++i) {
      const CQInventoryItem* it = inventory->Item(i);
      const bool armour = it->GetKind() == kItemEquipment && (it->GetIndex() == 1 || it->GetIndex() == 2);
      // Equipment with index 1 or 2 appears in armour mode only; otherwise the mode number is
      // compared directly with the item's kind.
      if (armourMode ? !armour : (it->GetKind() != mode || armour)) continue;
      AddItemRow(it, -1);
    }
  }
  const int sort = sortMode;
  auto byItem = [](const Row& a, const Row& b) {
    return static_cast<const CQInventoryItem*>(a.item)->GetIndex() < static_cast<const CQInventoryItem*>(b.item)->GetIndex();
  };
  // Sorts upwards by the chosen key and falls back on the item index for ties. Being stable, it
  // keeps items of equal index in inventory order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    auto* ia = static_cast<const CQInventoryItem*>(a.item);
    auto* ib = static_cast<const CQInventoryItem*>(b.item);
    switch (sort) {
      case 1:
        if (ia->GetKind() != kItemAmmo && ib->GetKind() != kItemAmmo && ia->GetMass(1) != ib->GetMass(1))
          return ia->GetMass(1) < ib->GetMass(1);
        return byItem(a, b);
      case 2:
        if (!ia->unlimited && !ib->unlimited && ia->count != ib->count) return ia->count < ib->count;
        return byItem(a, b);
      case 3:
        if (a.value != b.value) return a.value < b.value;
        return byItem(a, b);
      default: return byItem(a, b);
    }
  });
  // Grey marks items that cannot go into the selected zone. It must be set before Layout, where
  // SetRow reads the row's font.
  for (size_t i = 0; i < rows.size(); ++i)
    if (!CanAdd(static_cast<int>(i)) && greyFont) rows[i].font = greyFont;
  Layout();
  // Needs to follow Layout, as SetRow has just hidden mass and count on every widget it placed.
  for (auto& w : widgets) {
    if (w->IsHidden() || w->row < 0) continue;
    const CQInventoryItem* it = ItemAt(w->row);
    const bool on = CanAdd(w->row);
    // Ammunition is always listed at 1.0 here, whatever its item reports.
    w->mass.SetTextF("%.1f", static_cast<double>(it->GetKind() == kItemAmmo ? 1.0f : it->GetMass(1)));
    CQWinFont* font = on ? massFont : countFont;
    if (font) w->mass.SetFontRecord(font);
    w->mass.Show(-1.0f);
    // No count is shown if either the item or the whole inventory is unlimited.
    if (!it->unlimited && !(inventory && inventory->Unlimited())) {
      w->count.SetTextF("%d", it->count);
      if (font) w->count.SetFontRecord(font);
      w->count.Show(-1.0f);
    }
    if (!on && countFont) w->number.SetFontRecord(countFont);
  }
  CQLabDialog* d = LabDialog();
  // A hidden list leaves the shared panels alone. When shown, the armour panel and the
  // critical-slot list with its part buttons take turns.
  if (!d || (flags & kQTwoDHidden)) return;
  if (armourMode) {
    d->critical.Hide();
    for (auto& p : d->partButtons) p.Hide();
    if (CQLabState* lab = LabStateObject()) lab->HighlightPart(-1);
    d->armour.Show(-1.0f);
  } else {
    d->critical.Show(-1.0f);
    for (auto& p : d->partButtons) p.Show(-1.0f);
    d->armour.Hide();
  }
}

void CQLabLoadoutList::AddItem(int index) {
  // Leaving and entering at once drops the hovered row and stops its sound but keeps rollover on,
  // so the next Update looks the row up afresh.
  OnMouseLeave();
  OnMouseEnter();
  CQLabDialog* d = LabDialog();
  if (!d || !d->CanEdit()) return;
  const CQInventoryItem* item = ItemAt(index);
  // Checked again at the moment of adding, since a greyed row is still in the list.
  if (!item || !CanAdd(index)) return;
  const LabOutcome out = LabAddItem(LabCurrentConfig(), LabInventory(), item, d->critical.SelectedZone(), armourMode,
                                    LabStockOnly());
  // Message and change are separate results: a refusal can explain itself without playing the
  // select sound.
  if (out.message) d->messageArea.ShowText(out.text.c_str());
  if (out.changed) PlaySound(1, 1.0f);
  OnMouseLeave();
  OnMouseEnter();
  d->Refresh();
}

// ---- the critical-slot list ------------------------------------------------------------------------

CQLabCriticalList::CQLabCriticalList() : CQLabItemList(-1) {}

// Finds the row that heads a zone by comparing z with the number kept in the item field. Zone rows
// with a value other than 0 are passed over; -1 means no header.
int CQLabCriticalList::HeaderOf(int z) const {
  for (int i = 0; i < RowCount(); ++i)
    if (rows[static_cast<size_t>(i)].kind == kLabZoneRow && rows[static_cast<size_t>(i)].value == 0 &&
        reinterpret_cast<intptr_t>(rows[static_cast<size_t>(i)].item) == z)
      return i;
  return -1;
}

// Without a configuration the answer is -1, yet the zone itself is kept and counts again once
// Rebuild finds one.
int CQLabCriticalList::SelectedZone() const { return config ? zone : -1; }

// Decides whether a row gets the rollover sound and font. Zone rows always do; item rows only in a
// user configuration outside stock-only mode.
bool CQLabCriticalList::IsRowEnabled(int index) {
  if (index < 0 || index >= RowCount()) return false;
  const Row& r = rows[static_cast<size_t>(index)];
  if (r.kind == kLabZoneRow) return true;
  return r.kind == kLabItemRow && config && config->user && !LabStockOnly();
}

bool CQLabCriticalList::IsItemRow(int index) {
  return index >= 0 && index < RowCount() && rows[static_cast<size_t>(index)].kind != kLabZoneRow;
}

void CQLabCriticalList::Rebuild() {
  config = LabCurrentConfig();
  rows.clear();
  // These two run parallel to rows and must be cleared and filled together with it, as Layout
  // indexes all three by the same row number.
  rowUsed.clear();
  rowTotal.clear();
  if (!config) {
    Layout();
    return;
  }
  const bool editable = config->user && !LabStockOnly();
  for (const LabCriticalRow& r : LabCriticalRows(config)) {
    Row row{r.text, nullptr, r.value, nullptr, r.kind};
    if (r.kind == kLabZoneRow) {
      row.item = reinterpret_cast<const void*>(static_cast<intptr_t>(r.zone));
      row.font = r.zone == zone ? selectedFont : largeFont;
    } else if (r.kind == kLabItemRow) {
      row.item = r.item;
      row.font = editable ? normalFont : staticFont;
    } else {
      row.font = staticFont;
    }
    rows.push_back(row);
    rowUsed.push_back(r.used);
    rowTotal.push_back(r.total);
  }
  // Has to wait until all rows are in, because it searches them for the zone's header.
  SelectZone(zone);
  Layout();
}

void CQLabCriticalList::Layout() {
  CQLabItemList::Layout();
  for (auto& w : widgets) {
    if (w->IsHidden() || w->row < 0 || w->row >= RowCount()) continue;
    const Row& r = rows[static_cast<size_t>(w->row)];
    if (r.kind == kLabZoneRow) {
      // Zone rows show used and total slots in place of the plain number that SetRow wrote.
      w->ShowCounts(rowUsed[static_cast<size_t>(w->row)], rowTotal[static_cast<size_t>(w->row)]);
    } else if (r.kind == kLabItemRow && r.item) {
      auto* it = static_cast<const CQInventoryItem*>(r.item);
      CQWinFont* font = LabStockOnly() ? countFont : massFont;
      w->mass.SetTextF("%.1f", static_cast<double>(it->GetMass(-1)));
      if (font) w->mass.SetFontRecord(font);
      w->mass.Show(-1.0f);
      if (!it->unlimited) {
        w->count.SetTextF("%d", it->count);
        if (font) w->count.SetFontRecord(font);
        w->count.Show(-1.0f);
      }
    }
  }
}

void CQLabCriticalList::SelectZone(int z) {
  zone = z;
  // Becomes -1 if the zone has no header, and then no row is marked.
  selected = HeaderOf(z);
  CQLabDialog* d = LabDialog();
  if (CQLabState* lab = LabStateObject()) lab->HighlightPart(z);
  if (d) {
    d->CheckPart(z);
    // The loadout must be redone because which of its items can be added depends on this zone.
    d->loadout.Refill();
  }
  Layout();
}

void CQLabCriticalList::StepZone(int delta) {
  // Stepping acts exactly like a click on the new zone's header, and does nothing if that zone has
  // none.
  const int header = HeaderOf(LabStepZone(zone, delta));
  if (header >= 0) OnRowActivated(header);
}

void CQLabCriticalList::OnRowActivated(int index) {
  if (index < 0 || index >= RowCount()) return;
  const Row& r = rows[static_cast<size_t>(index)];
  CQLabDialog* d = LabDialog();
  if (r.kind == kLabZoneRow) {
    zone = static_cast<int>(reinterpret_cast<intptr_t>(r.item));
    // Scrolls the chosen header to the top. Rebuild then replaces the rows, so r is invalid
    // afterwards and the method must return.
    first = index;
    Rebuild();
    return;
  }
  if (r.kind != kLabItemRow || LabStockOnly()) return;
  // Rows hold const pointers, while removal needs an item it may change.
  auto* item = const_cast<CQInventoryItem*>(static_cast<const CQInventoryItem*>(r.item));
  if (LabRemoveItem(config, LabInventory(), item)) PlaySound(1, 1.0f);
  // Refreshes even when nothing was removed; only the sound depends on success.
  if (d) d->Refresh();
}
