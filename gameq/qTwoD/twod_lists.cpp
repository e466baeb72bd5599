// Text lists (a column of flashing-text lines that scrolls as lines are
// added) and list boxes (a check box that shows a scrolling selection out of
// the items its screen supplies).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qtwod.h"
#include "qtwod_internal.h"

using namespace qtwod;

// ---- text lists -----------------------------------------------------------------------

CQTwoDTextList::CQTwoDTextList(int count) : CQTwoDText("", 0, 0) {
  // A negative count gives an empty list. The list owns these lines and deletes them in its
  // destructor.
  for (int i = 0; i < std::max(count, 0); ++i) lines.push_back(new CQTwoDFlashText());
  // The list's own text is not drawn by Update; its height serves as the distance between lines.
  CQTwoDText::SetText("W");
  SetPosition(0, 0);
  ClearLines();
  Show(-1.0f);
}

CQTwoDTextList::~CQTwoDTextList() {
  for (CQTwoDFlashText* line : lines) delete line;
  lines.clear();
}

// Null for an index outside the list, which also covers the current line of an empty list, where
// current is 0.
CQTwoDFlashText* CQTwoDTextList::Line(int index) {
  return index >= 0 && index < LineCount() ? lines[static_cast<size_t>(index)] : nullptr;
}

CQTwoDFlashText* CQTwoDTextList::GetCurrentLine() { return Line(current); }

const char* CQTwoDTextList::GetCurrentLineText() {
  CQTwoDFlashText* line = GetCurrentLine();
  // An empty string stands in for a missing line, so callers can compare the result without a null
  // test.
  return line ? line->GetText() : "";
}

void CQTwoDTextList::SetCurrentLineText(const char* t) {
  if (CQTwoDFlashText* line = GetCurrentLine()) {
    // Cleared lines are hidden, so the line has to be shown again to be seen.
    line->Show(-1.0f);
    line->SetText(t);
  }
}

// An unchanged count clears the whole list. Growing keeps the old texts and makes the first new
// line current: from 3 to 5 lines, current becomes 3. Shrinking drops lines from the end and pulls
// current back: from 5 to 3, a current of 4 becomes 2.
void CQTwoDTextList::SetLineCount(int count) {
  count = std::max(count, 0);
  const int old = LineCount();
  if (count == old) {
    ClearLines();
    return;
  }
  if (count > old) {
    for (int i = old; i < count; ++i) lines.push_back(new CQTwoDFlashText());
    ClearRange(old, count);
  } else {
    for (int i = count; i < old; ++i) delete lines[static_cast<size_t>(i)];
    lines.resize(static_cast<size_t>(count));
    current = std::min(current, std::max(count - 1, 0));
  }
  SetPosition(GetX(), GetY());
}

void CQTwoDTextList::ClearLines() { ClearRange(0, LineCount()); }

void CQTwoDTextList::ClearRange(int first, int last) {
  // A reversed range is treated as empty, but it still moves the current line.
  if (last < first) first = last;
  if (first < 0) first = 0;
  last = std::min(last, LineCount());
  for (int i = first; i < last; ++i) {
    CQTwoDFlashText* line = lines[static_cast<size_t>(i)];
    line->SetText("");
    // Hidden also marks a line as free: NextLine and PushDown test it to decide whether the
    // current line is in use.
    line->Hide();
  }
  // The current line always names a line of the list.
  current = std::min(first, std::max(LineCount() - 1, 0));
}

void CQTwoDTextList::SetPosition(int px, int py) {
  x = px;
  y = py;
  const int h = GetHeight();
  if (!newestFirst) {
    for (int i = 0; i < LineCount(); ++i) lines[static_cast<size_t>(i)]->SetPosition(px, py + i * h);
    return;
  }
  for (int k = 0; k <= current && k < LineCount(); ++k) lines[static_cast<size_t>(current - k)]->SetPosition(px, py + k * h);
}

void CQTwoDTextList::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  if (flags & kQTwoDTimed) {
    displayTime -= seconds;
    // The timer flag is cleared before hiding, so a later Show does not run into the expired time
    // again.
    if (displayTime <= 0.0f) {
      flags &= ~kQTwoDTimed;
      Hide();
      return;
    }
  }
  // NextLine only asks for the new layout; it is done here, once, before the lines are drawn.
  if (relayout) {
    SetPosition(GetX(), GetY());
    relayout = 0;
  }
  for (CQTwoDFlashText* line : lines) line->Update(seconds);
}

void CQTwoDTextList::NextLine() {
  const int count = LineCount();
  if (count == 0) return;
  const int before = current;
  if (!lines[static_cast<size_t>(current)]->IsHidden()) ++current;
  if (current >= count) {
    // With the list full, the texts move up one line and the oldest is lost: A, B, C becomes B, C,
    // C. The caller then overwrites the last line.
    for (int i = 0; i + 1 < count; ++i) lines[static_cast<size_t>(i)]->SetText(lines[static_cast<size_t>(i) + 1]->text);
    current = count - 1;
  }
  // Scrolling a full list leaves current where it was, so the positions still hold and no new
  // layout is needed.
  if (newestFirst && current != before) relayout = 1;
  Invalidate();
}

void CQTwoDTextList::PushDown() {
  const int count = LineCount();
  if (count == 0 || lines[static_cast<size_t>(current)]->IsHidden()) return;
  current = std::min(current + 1, count - 1);
  // Runs from the bottom up, so each text is copied before it is overwritten.
  for (int k = current; k >= 1; --k) lines[static_cast<size_t>(k)]->SetText(lines[static_cast<size_t>(k) - 1]->text);
  lines[static_cast<size_t>(current)]->Show(-1.0f);
  Invalidate();
}

// Hook for derived lists. The argument is true when text has just been put into a line and false
// when NewLine has merely moved on.
void CQTwoDTextList::OnLineAdded(bool) {}

void CQTwoDTextList::NewLine() {
  NextLine();
  OnLineAdded(false);
}

void CQTwoDTextList::AddLine(const char* t) {
  NextLine();
  CQTwoDFlashText* line = GetCurrentLine();
  // Only a list without lines gets here with null; the hook is then not called.
  if (!line) return;
  // The formatted string goes in as it is: a '%' in it is text, not a format.
  line->SetText(t);
  line->Show(-1.0f);
  OnLineAdded(true);
}

void CQTwoDTextList::AddLineAtTop(const char* t) {
  PushDown();
  CQTwoDFlashText* line = Line(0);
  if (!line) return;
  line->SetText(t);
  line->Show(-1.0f);
  OnLineAdded(true);
}

void CQTwoDTextList::SetTextV(const char* format, va_list arguments) {
  // Zeroed so that a null format adds an empty line. Longer text is cut to fit the buffer with its
  // terminator.
  char buffer[kQTwoDTextMax] = {};
  if (format) std::vsnprintf(buffer, sizeof buffer, format, arguments);
  AddLine(buffer);
}

void CQTwoDTextList::SetTextF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetTextV(format, args);
  va_end(args);
}

void CQTwoDTextList::SetMessageV(int32_t id, va_list arguments) {
  char buffer[kQTwoDTextMax] = {};
  // Unlike SetTextV, this adds no line when formatting yields nothing.
  if (qLocFormatV(buffer, sizeof buffer, id, arguments) > 0) AddLine(buffer);
}

void CQTwoDTextList::SetMessageF(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  SetMessageV(id, args);
  va_end(args);
}

void CQTwoDTextList::AddLineAtTopV(const char* format, va_list arguments) {
  char buffer[kQTwoDTextMax] = {};
  if (format) std::vsnprintf(buffer, sizeof buffer, format, arguments);
  AddLineAtTop(buffer);
}

void CQTwoDTextList::AddLineAtTopF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AddLineAtTopV(format, args);
  va_end(args);
}

int32_t CQTwoDTextList::CreateFont(const char* face, int h, int weight, int w, int italic, int charset,
                                   int pitchAndFamily) {
  for (CQTwoDFlashText* line : lines) line->CreateFont(face, h, weight, w, italic, charset, pitchAndFamily);
  // The list takes the same font as its lines, since its own height sets their spacing; it must
  // have it before SetPosition lays them out. Only this call's result is returned.
  const int32_t result = CQTwoDText::CreateFont(face, h, weight, w, italic, charset, pitchAndFamily);
  SetPosition(GetX(), GetY());
  return result;
}

void CQTwoDTextList::SetFontRecord(CQWinFont* record) {
  for (CQTwoDFlashText* line : lines) line->SetFontRecord(record);
  CQTwoDText::SetFontRecord(record);
  SetPosition(GetX(), GetY());
}

void CQTwoDTextList::SetColour(uint32_t c) {
  for (CQTwoDFlashText* line : lines) line->SetColours(c, c);
  SetColours(c, c);
}

// Hidden lines count too, so the height does not change as the list fills.
int CQTwoDTextList::GetVisibleHeight() { return GetHeight() * LineCount(); }

int CQTwoDTextList::GetWidestLine() {
  int widest = 0;
  for (CQTwoDFlashText* line : lines) {
    if (line->IsHidden()) continue;
    // A line's width is only current after rendering, so a changed line is rendered before it is
    // measured.
    if (line->dirty) line->Render();
    widest = std::max(widest, static_cast<int>(line->width));
  }
  return widest;
}

// ---- list lines -------------------------------------------------------------------------

void CQTwoDListLine::Draw() {
  CQTwoDText::Draw();
  // The next restore clears exactly what was drawn.
  clip = QVidRect{x, y, x + width, y + height};
}

const QVidRect* CQTwoDListLine::GetBounds() { return &wrapBox; }

void CQTwoDListLine::OnClick() {
  // Clicking a line selects the item that ShowItem last gave it, and the whole list scrolls around
  // that item.
  if (box) box->SelectItem(index);
}

// ---- list boxes ---------------------------------------------------------------------------

CQTwoDListBox::~CQTwoDListBox() { DeleteLines(); }

void CQTwoDListBox::DeleteLines() {
  for (CQTwoDListLine* line : lines) delete line;  // each leaves its group
  lines.clear();
}

void CQTwoDListBox::SetListSize(int count, int above) {
  DeleteLines();
  count = std::clamp(count, 0, kQTwoDListMaxLines);
  // Keeps the part above the selection within the list, so the loops below stay in range.
  above = std::clamp(above, 0, count);
  for (int j = 0; j < count; ++j) {
    auto* line = new CQTwoDListLine();
    line->box = this;
    lines.push_back(line);
  }
  lineCount = count;
  linesAbove = above;
  // Lines before the split go above the selected line, the rest below it. With 5 lines, 2 above,
  // baseY 100, a gap of 20 and no offsets, the upper lines sit at 60 and 80 and the lower ones at
  // 120, 140 and 160.
  const float bx = static_cast<float>(baseX), by = static_cast<float>(baseY), gap = static_cast<float>(spacing);
  for (int j = 0; j < above; ++j)
    lines[static_cast<size_t>(j)]->SetPosition(static_cast<int>(bx + aboveX),
                                               static_cast<int>(by + aboveY + static_cast<float>(j - above) * gap));
  selectedLine.SetPosition(baseX, baseY);
  for (int j = above; j < count; ++j)
    lines[static_cast<size_t>(j)]->SetPosition(static_cast<int>(bx + belowX),
                                               static_cast<int>(by + belowY + static_cast<float>(j - above + 1) * gap));
}

void CQTwoDListBox::ShowItem(CQTwoDListLine* line, int item) {
  // Item slots may be null; they are treated like positions beyond either end of the items.
  if (item >= 0 && item < static_cast<int>(items.size()) && items[static_cast<size_t>(item)]) {
    line->index = item;
    line->SetText(items[static_cast<size_t>(item)]->text);
    line->Show(-1.0f);
  } else {
    line->Hide();
    // Removes the text drawn earlier, which would otherwise stay on screen after the line is
    // hidden.
    line->RestoreBackground();
  }
  line->Invalidate();
}

void CQTwoDListBox::SelectItem(int index) {
  const int count = static_cast<int>(lines.size());
  // The lines show the neighbours of the selected item. With 5 lines, 2 above and index 5, the
  // upper lines show items 3 and 4 and the lower ones 6, 7 and 8; item 5 itself is in
  // selectedLine.
  for (int j = 0; j < std::min(linesAbove, count); ++j) ShowItem(lines[static_cast<size_t>(j)], index - linesAbove + j);
  if (index >= 0 && index < static_cast<int>(items.size()) && items[static_cast<size_t>(index)]) {
    selectedLine.index = index;
    selectedLine.SetText(items[static_cast<size_t>(index)]->text);
  }
  for (int j = linesAbove; j < count; ++j) ShowItem(lines[static_cast<size_t>(j)], index - linesAbove + j + 1);
  selected = index;
}

int CQTwoDListBox::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  CQTwoDCheckBox::ReadButtonDefinition(node, dialog);
  if (!node) return 1;
  if (QRdrNode* f = qRdrFindKey(node, "SELECTED_FONT")) {
    int32_t index = -1;
    // The font is given either by name, as a font record, or by number, as an entry of the
    // dialog's font table that also brings colour and shadow.
    if (const char* name = stringValue(f)) {
      if (CQWinFont* record = qImgWinFontFind(name)) selectedLine.SetFontRecord(record);
    } else if (qRdrNodeInt(f, &index)) {
      if (const QTwoDDialogFont* entry = dialog ? dialog->Font(index) : nullptr) {
        selectedLine.CreateFont(entry->face, entry->height, entry->weight, 0, 0, 0, 2);
        selectedLine.SetColours(entry->colour, entry->colour);
        selectedLine.shadow = entry->shadow;
        selectedLine.shadowX = selectedLine.shadowY = 1;
      }
    }
  }
  QRdrNode* active = qRdrFindKey(node, "ACTIVE_RECT");
  int32_t r[4];
  // The rectangle changes only if all four numbers are present.
  if (intItem(active, 1, &r[0]) && intItem(active, 2, &r[1]) && intItem(active, 3, &r[2]) && intItem(active, 4, &r[3]))
    bounds = QVidRect{r[0], r[1], r[2], r[3]};
  CQWinFont* listFont = nullptr;
  if (const char* name = stringValue(qRdrFindKey(node, "LIST_FONT"))) listFont = qImgWinFontFind(name);
  int32_t value = 0;
  if (QRdrNode* s = qRdrFindKey(node, "SPACING"); s && qRdrNodeInt(s, &value)) spacing = value;
  QRdrNode* offsets = qRdrFindKey(node, "LIST_OFFSET");
  // Starts from the present offsets, and each pair is taken over only when both its numbers can be
  // read.
  float o[4] = {aboveX, aboveY, belowX, belowY};
  if (floatItem(item(offsets, 1), 1, &o[0]) && floatItem(item(offsets, 1), 2, &o[1])) {
    aboveX = o[0];
    aboveY = o[1];
  }
  if (floatItem(item(offsets, 2), 1, &o[2]) && floatItem(item(offsets, 2), 2, &o[3])) {
    belowX = o[2];
    belowY = o[3];
  }
  QRdrNode* size = qRdrFindKey(node, "LISTSIZE");
  int32_t n = 0, above = 0;
  // Comes after the spacing and offsets, because SetListSize uses them to place the lines. A
  // missing second number puts no lines above the selection.
  if (intItem(size, 1, &n)) {
    intItem(size, 2, &above);
    SetListSize(n, above);
    const QVidRect empty{0, 0, 0, 0};
    for (CQTwoDListLine* line : lines) {
      if (dialog) dialog->AddObject(line);
      line->Show(-1.0f);
      line->SetBackground(dialog ? dialog->composed : nullptr, &empty);
      if (listFont) line->SetFontRecord(listFont);
    }
    // The owner test keeps the selected line from being added twice when a definition is read
    // again.
    if (dialog && !selectedLine.owner) dialog->AddObject(&selectedLine);
    selectedLine.Show(-1.0f);
  }
  if (QRdrNode* w = qRdrFindKey(node, "LISTWIDTH"); w && qRdrNodeInt(w, &value)) {
    // Applies to existing lines, so it has to follow their creation; marking them dirty makes them
    // render at the new width.
    for (CQTwoDListLine* line : lines) {
      line->maxWidth = value;
      line->dirty = 1;
    }
  }
  return 1;
}
