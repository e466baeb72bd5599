/*
 * Shows a window of rows onto a longer list of items and turns pointer input into selection and
 * scrolling. The rows are a fixed set of text objects reused for whichever items are in view, and
 * a separate row stands in for the selected item. Changes to items, selection or scroll position
 * end in Layout, which refills and places the rows. Update follows the pointer for highlight,
 * arrow rollover and held-arrow repeat. The definition must be read before Finalize, which creates
 * the rows from the size and fonts found there.
 */
#include "ScrollList.h"

#include <algorithm>

#include "qimg.h"
#include "qrdr.h"
#include "ScreenWidgets.h"
#include "qsnd.h"

namespace {

constexpr float kRowFlashRate = 0.01f;
// Repeat timers count down in frame times that do not add up exactly.
constexpr float kTimerSlack = 1e-5f;

CQWinFont* fontByKey(QRdrNode* node, const char* key) {
  const char* name = qRdrGetString(node, key);
  return name ? qImgWinFontFind(name) : nullptr;
}

QSound* soundByKey(QRdrNode* node, const char* key) {
  const char* name = qRdrGetString(node, key);
  return name ? qSndFind(name) : nullptr;
}

// A (BITMAP name OFFSET (dx dy)) node: the bitmap's image and offset.
bool readPart(QRdrNode* node, CQTwoDBitmap* bitmap, int32_t* dx, int32_t* dy) {
  if (!node || node->type != kQRdrList) return false;
  const char* name = qRdrGetString(node, "BITMAP");
  if (!name) return false;
  bitmap->LoadImage(name);
  int32_t offset[2] = {0, 0};
  qRdrKeyInt2(node, "OFFSET", offset);
  *dx = offset[0];
  *dy = offset[1];
  // Stays hidden until needed: Layout shows the bar at the selected row, Update the rollover
  // picture at the highlighted one.
  bitmap->Hide();
  return true;
}

}  // namespace

// ---- row ------------------------------------------------------------------------------

CQScrollListRow::CQScrollListRow(CQScrollList* owner) : list(owner) { halfPeriod = kRowFlashRate; }

void CQScrollListRow::Update(float seconds) {
  CQTwoDFlashText::Update(seconds);
  if (attached) attached->Update(seconds);
}

void CQScrollListRow::OnMouseEnter() {
  if (attached) attached->OnMouseEnter();
}

void CQScrollListRow::OnMouseLeave() {
  if (attached) attached->OnMouseLeave();
}

// ---- arrow ----------------------------------------------------------------------------

void CQScrollListArrow::Step() {
  if (!enabled || IsHidden()) return;
  // Named with its class to reach the base version; a plain OnClick would come back to Step
  // without end.
  CQTwoDButton::OnClick();
  if (!list) return;
  if (direction < 0)
    list->ScrollUp();
  else
    list->ScrollDown();
}

void CQScrollListArrow::OnClick() { Step(); }

// ---- list -----------------------------------------------------------------------------

CQScrollList::CQScrollList(int32_t id)
    : CQTwoDScreenButton(-1), listId(id), selectedRow(this), up(this, -1), down(this, +1) {
  commandId = id;
  selectedRow.Hide();
}

CQScrollList::~CQScrollList() {
  for (CQScrollListRow* row : rows) delete row;
  rows.clear();
}

// Ten items with first at 7 and size 5 give 3 rows. The clamp needs size to be zero or more, which
// reading SIZE ensures.
int CQScrollList::VisibleRows() const { return std::clamp(Count() - first, 0, size); }

int CQScrollList::AddItem(const char* text, int32_t value) {
  items.push_back(Item{text ? text : "", value});
  Layout();
  return Count() - 1;
}

// Drops the selection without the command 10 that Select sends.
void CQScrollList::ClearItems() {
  items.clear();
  // No index into an empty list is kept.
  selected = -1;
  first = 0;
  SetHighlight(-1);
  Layout();
}

int32_t CQScrollList::GetItemValue(int index) const {
  return index >= 0 && index < Count() ? items[index].value : 0;
}

// An index of -1 clears the selection; anything else outside the list is ignored. The window moves
// only as far as needed: with size 5 and first 0, choosing item 7 sets first to 3, showing 3 to 7.
// Command 10 goes out before Layout, so its receiver sees the new selection while the rows still
// show the old one.
void CQScrollList::Select(int index) {
  if (index < -1 || index >= Count()) return;
  selected = index;
  if (index >= 0 && index < first) first = index;
  if (index >= first + size) first = std::max(index - size + 1, 0);
  SendCommand(10, index);
  Layout();
}

bool CQScrollList::SelectByValue(int32_t value) {
  for (int i = 0; i < Count(); ++i) {
    if (items[i].value == value) {
      Select(i);
      return true;
    }
  }
  return false;
}

int CQScrollList::SelectByText(const char* text) {
  if (!text) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (items[i].text == text) {
      Select(i);
      return i;
    }
  }
  return -1;
}

void CQScrollList::Scroll(int delta) {
  // The upper limit is the item count, so a direct call can scroll until no row is left. The
  // arrows stop earlier, as Update turns the down arrow off once the last item is in view, unless
  // ForceArrows holds it on.
  first = std::clamp(first + delta, 0, Count());
  Layout();
}

void CQScrollList::ForceArrows(bool upOn, bool downOn) {
  forceUp = upOn;
  forceDown = downOn;
}

void CQScrollList::SetRowFont(int row, CQWinFont* font) {
  // The row counts from the top of the window, not of the list, so the font stays at that place
  // while items scroll through it. The selected item shows in selectedRow, which this does not
  // touch.
  if (row >= 0 && row < static_cast<int>(rows.size()) && font) rows[row]->SetFontRecord(font);
}

void CQScrollList::CreateRows(int count) {
  count = std::max(count, 0);
  while (static_cast<int>(rows.size()) > count) {
    delete rows.back();
    rows.pop_back();
  }
  while (static_cast<int>(rows.size()) < count) {
    auto* row = new CQScrollListRow(this);
    if (normalFont) row->SetFontRecord(normalFont);
    row->Hide();
    rows.push_back(row);
  }
}

CQScrollListRow* CQScrollList::RowOfItem(int item) {
  if (item < 0) return nullptr;
  // The selected item's ordinary row is hidden while selectedRow stands in for it, so the search
  // below would not find it.
  if (item == selected && !selectedRow.IsHidden()) return &selectedRow;
  for (CQScrollListRow* row : rows)
    if (!row->IsHidden() && row->item == item) return row;
  return nullptr;
}

void CQScrollList::Layout() {
  // Changes made while hidden are not laid out here; Show calls Layout again to catch up.
  if (IsHidden()) return;
  const int rx = x + offsetX, ry = y + offsetY;
  const int shown = VisibleRows();
  int widest = 0, tallest = 0, lastY = ry;
  // Hidden first so that neither the selected row nor the bar stays behind when the selected item
  // has scrolled out of the window.
  selectedRow.Hide();
  if (hasBar) bar.Hide();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    CQScrollListRow* row = rows[i];
    if (i >= shown) {
      row->item = -1;
      row->Hide();
      continue;
    }
    const int item = first + i;
    const int px = rx + spacingX, py = ry + pitch * i;
    row->item = item;
    row->SetText(items[item].text.c_str());
    row->SetPosition(px, py);
    const int h = row->GetHeight();
    widest = std::max(widest, row->width);
    tallest = std::max(tallest, h);
    lastY = py;
    // The ordinary row has been filled and measured like the others, so the selected item still
    // counts towards the list's bounds; only then does selectedRow take its place.
    if (item == selected) {
      row->Hide();
      selectedRow.item = item;
      selectedRow.SetText(items[item].text.c_str());
      selectedRow.SetPosition(px, py);
      selectedRow.Show(-1.0f);
      if (hasBar) {
        bar.SetPosition(px + barOffsetX, py + barOffsetY);
        bar.Show(-1.0f);
      }
    } else {
      row->Show(-1.0f);
    }
  }
  // With no image the hit area comes from the text: as wide as the widest row and down to the last
  // row's bottom. With no rows it shrinks to a single point.
  if (!image) listBounds = QVidRect{rx, ry, rx + widest, lastY + tallest};
  Invalidate();
}

void CQScrollList::PlaceParts() {
  if (hasUp) up.SetPosition(x + upOffsetX, y + upOffsetY);
  if (hasDown) down.SetPosition(x + downOffsetX, y + downOffsetY);
}

void CQScrollList::SetPosition(int px, int py) {
  CQTwoDScreenButton::SetPosition(px, py);
  PlaceParts();
  Layout();
}

const QVidRect* CQScrollList::GetBounds() {
  if (image) return CQTwoDScreenButton::GetBounds();
  return &listBounds;
}

bool CQScrollList::HitTest(int px, int py) {
  if (IsHidden()) return false;
  const QVidRect* r = GetBounds();
  if (r && px >= r->left && px <= r->right && py >= r->top && py <= r->bottom) return true;
  return (hasUp && up.HitTest(px, py)) || (hasDown && down.HitTest(px, py));
}

int CQScrollList::ItemUnderPointer() {
  if (!ownerDialog) return -1;
  const int px = ownerDialog->mouse.x, py = ownerDialog->mouse.y;
  if (!selectedRow.IsHidden() && selectedRow.HitTest(px, py)) return selectedRow.item;
  for (CQScrollListRow* row : rows) {
    if (row->IsHidden()) continue;
    if (row->HitTest(px, py) || (row->attached && row->attached->HitTest(px, py))) return row->item;
  }
  return -1;
}

CQScrollListArrow* CQScrollList::ArrowUnderPointer() {
  if (!ownerDialog) return nullptr;
  const int px = ownerDialog->mouse.x, py = ownerDialog->mouse.y;
  if (hasUp && up.HitTest(px, py)) return &up;
  if (hasDown && down.HitTest(px, py)) return &down;
  return nullptr;
}

void CQScrollList::SetHighlight(int item) {
  // Update calls this every frame, so without this test the rollover sound would restart each time
  // and the lit row's colours would be saved over the originals.
  if (item == highlighted) return;
  if (lit) {
    lit->SetColours(savedColour, savedColour2);
    lit->Invalidate();
    lit = nullptr;
  }
  if (voices[0]) {
    qSndStop(voices[0]);
    voices[0] = nullptr;
  }
  highlighted = -1;
  if (item < 0 || !IsSelectable(item)) return;
  highlighted = item;
  if (rolloverSoundOfRows) voices[0] = qSndPlay(rolloverSoundOfRows, 1.0f);
  if (CQScrollListRow* row = RowOfItem(item); row && rolloverFont) {
    lit = row;
    savedColour = row->colour;
    savedColour2 = row->colour2;
    row->SetColours(rolloverFont->colour, rolloverFont->gradient);
    row->Invalidate();
  }
}

void CQScrollList::OnPress() {
  CQTwoDScreenButton::OnPress();
  // An arrow scrolls once at the press; holding it repeats.
  pressStepped = false;
  if (ItemUnderPointer() < 0)
    if (CQScrollListArrow* arrow = ArrowUnderPointer(); arrow && arrow->enabled && !arrow->IsHidden()) {
      arrow->Step();
      // Tells OnClick that this press has already scrolled, so the release does not scroll a
      // second time.
      pressStepped = true;
    }
}

void CQScrollList::OnClick() {
  const int item = ItemUnderPointer();
  if (item >= 0) {
    // Selection, with its command 10, comes before the click's command 1, so the click's receiver
    // finds the new item selected. A disabled list still selects but sends no click.
    Select(item);
    if (enabled) {
      CQTwoDButton::OnClick();
      SendCommand(1, 0);
    }
  } else if (!repeating && !pressStepped) {
    if (CQScrollListArrow* arrow = ArrowUnderPointer()) arrow->Step();
  }
  pressStepped = false;
}

void CQScrollList::OnMouseEnter() { pointerInside = true; }

void CQScrollList::OnMouseLeave() {
  pointerInside = false;
  SetHighlight(-1);
  // With the timer back at the full delay, a button still held on return has to wait again before
  // the arrow repeats.
  repeating = false;
  repeatTimer = kRepeatDelay;
}

void CQScrollList::Show(float seconds) {
  CQTwoDScreenButton::Show(seconds);
  if (hasUp) up.Show(seconds);
  if (hasDown) down.Show(seconds);
  // Comes after the base call because Layout does nothing while the list is hidden.
  Layout();
}

void CQScrollList::Hide() {
  CQTwoDScreenButton::Hide();
  for (CQScrollListRow* row : rows) row->Hide();
  selectedRow.Hide();
  bar.Hide();
  itemRollover.Hide();
  up.Hide();
  down.Hide();
}

void CQScrollList::Update(float seconds) {
  if (IsHidden()) {
    CQTwoDScreenButton::Update(seconds);
    return;
  }
  // Arrow rollover, one change a frame, the up arrow first.
  CQScrollListArrow* under = ArrowUnderPointer();
  if (arrowHover != 1 && under == &up) {
    if (arrowHover == 2) down.OnMouseLeave();
    arrowHover = 1;
    up.OnMouseEnter();
  } else if (arrowHover == 1 && under != &up) {
    arrowHover = 0;
    up.OnMouseLeave();
  } else if (arrowHover != 2 && under == &down) {
    arrowHover = 2;
    down.OnMouseEnter();
  } else if (arrowHover == 2 && under != &down) {
    arrowHover = 0;
    down.OnMouseLeave();
  }

  const bool held = ownerDialog && (ownerDialog->mouse.left & kQTwoDButtonHeld) != 0;
  // The timer runs from the first delay while the button is held, then from the shorter-lived
  // repeat value set after each step. Releasing, leaving the list or reaching zero away from a
  // usable arrow brings back the first delay.
  if (held && pointerInside && !repeatDisabled) {
    repeatTimer -= seconds;
    if (repeatTimer <= kTimerSlack) {
      repeating = true;
      if (under && under->enabled && !under->IsHidden()) {
        repeatTimer = kRepeatInterval;
        under->Step();
      } else {
        repeating = false;
        repeatTimer = kRepeatDelay;
      }
    }
  } else {
    repeating = false;
    repeatTimer = kRepeatDelay;
  }

  // Asked every frame, after any repeat step, so the highlight also changes when the rows scroll
  // under a resting pointer.
  if (pointerInside) SetHighlight(ItemUnderPointer());

  const int upWas = up.enabled, downWas = down.enabled;
  // Worked out after the scrolling above, so the arrows match the new window. With 10 items, first
  // 3 and 5 rows, 3 + 5 is below 10 and down stays on; at first 5 it goes off.
  up.enabled = forceUp || first > 0 ? 1 : 0;
  down.enabled = forceDown || first + VisibleRows() < Count() ? 1 : 0;
  if (hasUp && up.enabled != upWas) up.RefreshState();
  if (hasDown && down.enabled != downWas) down.RefreshState();

  CQTwoDScreenButton::Update(seconds);
  if (hasBar) bar.Update(seconds);
  if (hasItemRollover) {
    CQScrollListRow* row = highlighted >= 0 ? RowOfItem(highlighted) : nullptr;
    if (row && ShowsRollover(highlighted)) {
      itemRollover.SetPosition(row->x + rolloverOffsetX, row->y + rolloverOffsetY);
      itemRollover.Show(-1.0f);
    } else {
      itemRollover.Hide();
    }
    itemRollover.Update(seconds);
  }
  for (CQScrollListRow* row : rows) row->Update(seconds);
  selectedRow.Update(seconds);
  if (hasUp) up.Update(seconds);
  if (hasDown) down.Update(seconds);
}

int CQScrollList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  // Key lookups reach into the nested BAR and arrow nodes: a BITMAP found
  // there is not the list's own image.
  if (!qRdrFindKeyAt(node, "BITMAP", 1)) {
    ReplaceLook(&normalImage, nullptr);
    CQTwoDBitmap::SetPosition(baseX, baseY);
  }
  normalFont = fontByKey(node, "NORMAL_FONT");
  selectedFont = fontByKey(node, "SELECTED_FONT");
  if (!selectedFont) selectedFont = normalFont;
  int32_t pair[2] = {0, 0};
  if (qRdrKeyInt2(node, "SPACING", pair)) {
    spacingX = pair[0];
    pitch = pair[1];
  }
  if (qRdrKeyInt2(node, "OFFSET", pair)) {
    offsetX = pair[0];
    offsetY = pair[1];
  }
  int32_t rowsWanted = 0;
  // The limits keep the row count usable for VisibleRows; the rows themselves are made later, in
  // Finalize.
  if (qRdrGetInt(node, "SIZE", &rowsWanted)) size = std::clamp(rowsWanted, 0, 100);
  rolloverSoundOfRows = soundByKey(node, "ROLLOVER_SOUND");
  selectSound = soundByKey(node, "SELECT_SOUND");
  hasBar = readPart(qRdrFindKey(node, "BAR"), &bar, &barOffsetX, &barOffsetY);
  hasItemRollover = readPart(qRdrFindKey(node, "ITEMROLLOVER"), &itemRollover, &rolloverOffsetX, &rolloverOffsetY);
  // Without an ITEMROLLOVER part no rollover font is read here, and SetHighlight then leaves the
  // row colours alone.
  if (hasItemRollover) rolloverFont = fontByKey(node, "FONT");
  hasUp = ReadWidgetPart(qRdrFindKey(node, "UP"), dialog, &up, &upOffsetX, &upOffsetY);
  hasDown = ReadWidgetPart(qRdrFindKey(node, "DOWN"), dialog, &down, &downOffsetX, &downOffsetY);
  return r;
}

void CQScrollList::Finalize() {
  CQTwoDScreenButton::Finalize();
  // Rows must exist before Layout can fill them. Only the difference in count is created or
  // deleted, so a repeated call keeps the rows already there.
  CreateRows(size);
  if (selectedFont) selectedRow.SetFontRecord(selectedFont);
  PlaceParts();
  Layout();
}
