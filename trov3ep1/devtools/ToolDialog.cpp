/*
 * Runs dialogs drawn inside the game: a layout table becomes controls on a cell grid, which Draw
 * paints and input changes. Pointer and keys end in OnCommand with a control id and a code, and a
 * derived class answers there. Values pass between its members and the controls' texts through
 * DoDataExchange, in the direction the exchange was made for. DoModal runs its own frame loop
 * until EndDialog; Create puts a dialog in a shared list that ToolDialogsFrame serves once per
 * call. They share one text callback, which follows the focus.
 */
#include "ToolDialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "qGameApp.h"
#include "qrndr_2d.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qvid.h"

namespace {

constexpr int kListRows = 5;  // lines a list or tree shows
constexpr int kMargin = 4;
constexpr int kModalFrames = 100000;  // a bound, so a lost dialog never hangs a run
constexpr uint16_t kFace = 0x4208, kEdge = 0xC618, kField = 0x0000, kSelect = 0x001F, kTextColour = 0xFFFF;

ToolMouseSource gMouseSource = nullptr;
ToolModalHook gModalHook = nullptr;
std::vector<CQToolDialog*>& modelessList() {
  static std::vector<CQToolDialog*> list;
  return list;
}
// Counts open dialogs of both kinds: Create and DoModal add one, DestroyWindow takes one away. A
// count, because a modal dialog can open over others that stay open.
int gCursorUsers = 0;

int readMouse(QInMouseState* out) {
  if (gMouseSource) return gMouseSource(out);
  return qInCopyMouseState(out);
}

bool isEdit(ToolKind k) { return k == ToolKind::kFloatEdit || k == ToolKind::kIntEdit || k == ToolKind::kTextEdit; }
bool hasItems(ToolKind k) {
  return k == ToolKind::kCombo || k == ToolKind::kList || k == ToolKind::kTab || k == ToolKind::kTree;
}
int rowsOf(const ToolControl& c) {
  return c.def.kind == ToolKind::kList || c.def.kind == ToolKind::kTree ? kListRows : 1;
}

void fill(int x, int y, int w, int h, uint16_t colour) {
  for (int r = 0; r < h; ++r) qRndrLine(x, y + r, x + w - 1, y + r, colour);
}
void frameRect(int x, int y, int w, int h, uint16_t colour) {
  qRndrLine(x, y, x + w - 1, y, colour);
  qRndrLine(x, y + h - 1, x + w - 1, y + h - 1, colour);
  qRndrLine(x, y, x, y + h - 1, colour);
  qRndrLine(x + w - 1, y, x + w - 1, y + h - 1, colour);
}

// Texts drawn this frame come from a pool, so a text re-renders only when it changes.
class TextPool {
 public:
  // Restarts at slot 0 without freeing, so the nth text of one drawing reuses the nth object of
  // the last.
  void begin() { used_ = 0; }
  void draw(const std::string& s, int x, int y) {
    if (s.empty()) return;
    if (used_ == texts_.size()) texts_.push_back(std::make_unique<CQTwoDText>());
    CQTwoDText* t = texts_[used_++].get();
    t->SetColours(0xFFFFFF, 0xFFFFFF);
    t->SetText(s.c_str());
    t->SetPosition(x, y);
    t->Draw();
  }

 private:
  std::vector<std::unique_ptr<CQTwoDText>> texts_;
  size_t used_ = 0;
};
TextPool& pool() {
  static TextPool p;
  return p;
}

// Six significant digits: 1234.5678 becomes 1234.57, so a value shown and then saved again can
// come back rounded.
std::string formatFloat(float v) {
  char b[48];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

}  // namespace

ToolMouseSource ToolDialogSetMouseSource(ToolMouseSource source) {
  ToolMouseSource old = gMouseSource;
  gMouseSource = source;
  return old;
}
ToolModalHook ToolDialogSetModalHook(ToolModalHook hook) {
  ToolModalHook old = gModalHook;
  gModalHook = hook;
  return old;
}
int ToolDialogReadMouse(QInMouseState* out) { return readMouse(out); }
bool ToolDialogCursorShown() { return gCursorUsers > 0; }
int ToolDialogsOpenCount() { return static_cast<int>(modelessList().size()); }

namespace {
CQToolDialog* gTyping = nullptr;  // the modeless dialog the text callback feeds

void modelessChar(int32_t ch, int32_t, void*) {
  if (gTyping) gTyping->Char(ch);
}

// Typed keys go to a modeless dialog only while one of its controls has the focus.
void routeTyping() {
  // With several focused dialogs the last in the list gets the keys. The callback is touched only
  // when the receiver changes.
  CQToolDialog* focused = nullptr;
  for (CQToolDialog* d : modelessList())
    if (d->Focus() != 0) focused = d;
  if (focused == gTyping) return;
  if (focused)
    qInSetTextCallback(modelessChar, nullptr);
  else
    qInSetTextCallback(nullptr, nullptr);
  gTyping = focused;
}
}  // namespace

void ToolDialogsFrame() {
  routeTyping();
  if (modelessList().empty()) return;
  QInMouseState m{};
  readMouse(&m);
  // A copy: a dialog may close itself while it handles the pointer.
  std::vector<CQToolDialog*> list = modelessList();
  for (CQToolDialog* d : list) {
    // A dialog closed by an earlier one in this pass is skipped; the address is compared, not
    // followed.
    if (std::find(modelessList().begin(), modelessList().end(), d) == modelessList().end()) continue;
    // A focused dialog gets the pointer even outside its frame: a click there must end the edit,
    // and a dropped combo list can hang below the frame.
    if (d->Contains(m.x, m.y) || d->Focus() != 0)
      d->Frame(m);
    else
      d->Draw();
  }
  // The pointer may have moved the focus, so the keys are routed again before the next frame.
  routeTyping();
}

// ---- exchange ----

ToolControl* CQToolExchange::control(int32_t id) {
  // After the first failure no further control is read or written, so FailedId names the first bad
  // one; variables filled before it keep their new values. An unknown id is passed over and is not
  // a failure.
  ToolControl* c = dialog_->Control(id);
  return Failed() ? nullptr : c;
}

// When saving, takes a finite number with nothing but spaces after it: "12.5 " passes, while "",
// "12x", "inf" and "1e999" fail and leave the variable alone.
void CQToolExchange::Float(int32_t id, float* value) {
  ToolControl* c = control(id);
  if (!c || !value) return;
  if (!save_) {
    c->text = formatFloat(*value);
    return;
  }
  const char* s = c->text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  while (end && (*end == ' ')) ++end;
  // Equal low and high mean no limit. With -360 to 360, the text 400 is refused.
  const bool ranged = c->def.low != c->def.high;
  if (end == s || *end || errno || !std::isfinite(v) ||
      (ranged && (v < c->def.low || v > c->def.high))) {
    failed_ = id;
    return;
  }
  *value = static_cast<float>(v);
}

void CQToolExchange::Int(int32_t id, int32_t* value) {
  ToolControl* c = control(id);
  if (!c || !value) return;
  if (!save_) {
    c->text = std::to_string(*value);
    return;
  }
  const char* s = c->text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  const bool ranged = c->def.low != c->def.high;
  // The whole text must be used up, so 12.5 fails at the point. The 32-bit limits matter where
  // long is 64 bits wide: 3000000000 parses there but does not fit.
  if (end == s || *end || errno || v < INT32_MIN || v > INT32_MAX ||
      (ranged && (v < c->def.low || v > c->def.high))) {
    failed_ = id;
    return;
  }
  *value = static_cast<int32_t>(v);
}

void CQToolExchange::Text(int32_t id, std::string* value) {
  ToolControl* c = control(id);
  if (!c || !value) return;
  if (save_)
    *value = c->text;
  else
    c->text = *value;
}

void CQToolExchange::Check(int32_t id, int32_t* value) {
  ToolControl* c = control(id);
  if (!c || !value) return;
  if (save_)
    *value = c->check;
  else
    dialog_->SetCheck(id, *value);
}

// Walks the ids upward from firstId and stops at the first that is no radio of the same group, so
// a group needs consecutive ids. Loading index 1 into ids 1041 to 1043 sets 1042 and clears the
// others; saving gives 1, or -1 when none is set.
void CQToolExchange::Radio(int32_t firstId, int32_t* index) {
  ToolControl* first = control(firstId);
  if (!first || !index) return;
  const int16_t group = first->def.group;
  int n = 0;
  if (save_) *index = -1;
  for (int32_t id = firstId;; ++id, ++n) {
    ToolControl* c = dialog_->Control(id);
    if (!c || c->def.kind != ToolKind::kRadio || c->def.group != group) break;
    if (save_) {
      if (c->check && *index < 0) *index = n;
    } else {
      c->check = n == *index;
    }
  }
}

void CQToolExchange::Selection(int32_t id, int32_t* index) {
  ToolControl* c = control(id);
  if (!c || !index) return;
  if (save_)
    *index = c->selected;
  else
    dialog_->SetSelection(id, *index);
}

void CQToolExchange::Slider(int32_t id, int32_t* position) {
  ToolControl* c = control(id);
  if (!c || !position) return;
  if (save_)
    *position = c->position;
  else
    dialog_->SetSliderPos(id, *position);
}

// ---- the dialog ----

CQToolDialog::CQToolDialog(int32_t templateId, const ToolControlDef* layout, int count, const char* title, int cols,
                           int rows)
    : templateId(templateId), title_(title ? title : ""), cols_(cols), rows_(rows) {
  for (int i = 0; i < count; ++i) {
    ToolControl c{};
    c.def = layout[i];
    if (layout[i].text && (layout[i].kind == ToolKind::kText || layout[i].kind == ToolKind::kButton ||
                           layout[i].kind == ToolKind::kCheck || layout[i].kind == ToolKind::kCheck3 ||
                           layout[i].kind == ToolKind::kRadio))
      c.text = layout[i].text;
    if (layout[i].kind == ToolKind::kTab && layout[i].text) {
      // Tab captions: "first|second|...", one page each.
      std::string all = layout[i].text;
      size_t start = 0;
      // For "Main|Fog" the bar is at 4: the first item is characters 0 to 3, the next starts at 5,
      // and as no bar follows, it takes the rest and ends the loop.
      for (;;) {
        size_t bar = all.find('|', start);
        c.items.push_back(ToolItem{all.substr(start, bar - start), 0, 0});
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      c.selected = 0;
    }
    controls_.push_back(std::move(c));
  }
}

// By now the derived part is gone, so this call reaches the base OnDestroy. A derived class that
// needs its own must close the window earlier.
CQToolDialog::~CQToolDialog() {
  DestroyWindow();
}

// Labels come second, so an id shared by a label and a working control gives the control; among
// equals the first in the layout wins.
ToolControl* CQToolDialog::Control(int32_t id) {
  for (ToolControl& c : controls_)
    if (c.def.id == id && c.def.kind != ToolKind::kText) return &c;
  for (ToolControl& c : controls_)
    if (c.def.id == id) return &c;
  return nullptr;
}

bool CQToolDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

// The dialog is marked open and counted before OnInitDialog, so a refusal can be undone by the
// ordinary DestroyWindow. It joins the list only afterwards, and only if the handler did not close
// it.
bool CQToolDialog::Create() {
  if (open) return false;
  modeless = true;
  open = true;
  ++gCursorUsers;
  if (!OnInitDialog()) {
    DestroyWindow();
    return false;
  }
  if (open) modelessList().push_back(this);
  return open;
}

// Returns the code given to EndDialog, or -1 when the dialog is already open or OnInitDialog
// refuses. Running out of frames counts as Cancel.
int CQToolDialog::DoModal() {
  if (open) return -1;
  modeless = false;
  open = true;
  // Reset before OnInitDialog, so a handler that calls EndDialog there ends the run before its
  // first frame.
  ending_ = false;
  result = 0;
  ++gCursorUsers;
  if (!OnInitDialog()) {
    DestroyWindow();
    return -1;
  }
  const int previousSwap = qVidSetBufferSwap(0);
  // Typed keys reach the focused control while the run lasts.
  qInSetTextCallback(
      [](int32_t ch, int32_t, void* self) { static_cast<CQToolDialog*>(self)->Char(ch); }, this);
  for (int frame = 0; !ending_ && frame < kModalFrames; ++frame) {
    qAppPumpPending();
    qInPoll(0);
    if (gModalHook) gModalHook(this, frame);
    if (ending_) break;
    QInMouseState m{};
    readMouse(&m);
    qTwoDBeginDraw();
    Frame(m);
    qTwoDEndDraw();
    qTwoDPresent();
  }
  // The callback holds a bare pointer to this dialog, so it goes before the window does.
  qInSetTextCallback(nullptr, nullptr);
  gTyping = nullptr;  // a modeless edit gets the keys back on the next frame
  qVidSetBufferSwap(previousSwap);
  if (!ending_) result = kToolIdCancel;
  DestroyWindow();
  qInFlush();
  return result;
}

// Only marks the end: DoModal's loop stops at its next test and destroys the window itself.
void CQToolDialog::EndDialog(int code) {
  result = code;
  ending_ = true;
}

// A refused value keeps the dialog open, with the focus on its control.
void CQToolDialog::OnOK() {
  if (!UpdateData(true)) return;
  if (modeless)
    DestroyWindow();
  else
    EndDialog(kToolIdOk);
}

void CQToolDialog::OnCancel() {
  if (modeless)
    DestroyWindow();
  else
    EndDialog(kToolIdCancel);
}

// A second call does nothing. OnDestroy runs first, while open is still set and the controls keep
// their values, so it must not call DestroyWindow itself. The focus is dropped without a
// kill-focus command.
void CQToolDialog::DestroyWindow() {
  if (!open) return;
  OnDestroy();
  open = false;
  --gCursorUsers;
  focus_ = 0;
  auto& list = modelessList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (gTyping == this) {
    qInSetTextCallback(nullptr, nullptr);
    gTyping = nullptr;
  }
  modeless = false;
}

// An override has to pass on what it does not handle, or OK and Cancel stop working.
void CQToolDialog::OnCommand(int32_t id, int32_t code) {
  if (code != kToolClicked) return;
  if (id == kToolIdOk) OnOK();
  if (id == kToolIdCancel) OnCancel();
}

void CQToolDialog::DoDataExchange(CQToolExchange*) {}

bool CQToolDialog::UpdateData(bool save) {
  CQToolExchange dx(this, save);
  DoDataExchange(&dx);
  if (dx.Failed()) {
    SetFocus(dx.FailedId());
    return false;
  }
  return true;
}

void CQToolDialog::SetText(int32_t id, const char* text) {
  if (ToolControl* c = Control(id)) c->text = text ? text : "";
}
const char* CQToolDialog::GetText(int32_t id) {
  ToolControl* c = Control(id);
  return c ? c->text.c_str() : "";
}

int CQToolDialog::AddItem(int32_t id, const char* text, intptr_t data, int depth) {
  ToolControl* c = Control(id);
  if (!c || !hasItems(c->def.kind)) return -1;
  c->items.push_back(ToolItem{text ? text : "", data, depth});
  return static_cast<int>(c->items.size()) - 1;
}

// An index equal to the item count appends. The selection moves along with its item: with item 2
// selected, inserting at 1 makes it 3.
int CQToolDialog::InsertItem(int32_t id, int index, const char* text, intptr_t data) {
  ToolControl* c = Control(id);
  if (!c || !hasItems(c->def.kind) || index < 0 || index > static_cast<int>(c->items.size())) return -1;
  c->items.insert(c->items.begin() + index, ToolItem{text ? text : "", data, 0});
  if (c->selected >= index) ++c->selected;
  return index;
}

// The selection stays with its item, or becomes -1 if that item goes; a combo's text is left as it
// was.
void CQToolDialog::DeleteItem(int32_t id, int index) {
  ToolControl* c = Control(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return;
  c->items.erase(c->items.begin() + index);
  if (c->selected == index)
    c->selected = -1;
  else if (c->selected > index)
    --c->selected;
}

int CQToolDialog::FindItem(int32_t id, const char* text) {
  ToolControl* c = Control(id);
  if (!c || !text) return -1;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i].text == text) return static_cast<int>(i);
  return -1;
}

// Sends no command; the click handlers send kToolSelChange themselves. An index out of range
// clears the selection but not a combo's text.
void CQToolDialog::SetSelection(int32_t id, int index) {
  ToolControl* c = Control(id);
  if (!c) return;
  if (index < 0 || index >= static_cast<int>(c->items.size())) index = -1;
  c->selected = index;
  if (c->def.kind == ToolKind::kCombo && index >= 0) c->text = c->items[index].text;
  // Tab pages count from 1, because page 0 marks controls shown on each tab.
  if (c->def.kind == ToolKind::kTab && index >= 0) page_ = index + 1;
}

int CQToolDialog::GetSelection(int32_t id) {
  ToolControl* c = Control(id);
  return c ? c->selected : -1;
}

intptr_t CQToolDialog::ItemData(int32_t id, int index) {
  ToolControl* c = Control(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return 0;
  return c->items[index].data;
}

// Setting a radio clears the others of its group; clearing one leaves the group with none set.
void CQToolDialog::SetCheck(int32_t id, int32_t state) {
  ToolControl* c = Control(id);
  if (!c) return;
  const int32_t top = c->def.kind == ToolKind::kCheck3 ? 2 : 1;
  c->check = std::clamp(state, 0, top);
  if (c->def.kind == ToolKind::kRadio && c->check)
    for (ToolControl& o : controls_)
      if (&o != c && o.def.kind == ToolKind::kRadio && o.def.group == c->def.group) o.check = 0;
}

int32_t CQToolDialog::GetCheck(int32_t id) {
  ToolControl* c = Control(id);
  return c ? c->check : 0;
}

void CQToolDialog::SetSliderPos(int32_t id, int32_t position) {
  ToolControl* c = Control(id);
  if (!c) return;
  c->position = std::clamp(position, static_cast<int32_t>(c->def.low), static_cast<int32_t>(c->def.high));
}

int32_t CQToolDialog::GetSliderPos(int32_t id) {
  ToolControl* c = Control(id);
  return c ? c->position : 0;
}

void CQToolDialog::LoseFocus() {
  const int32_t old = focus_;
  if (!old) return;
  // Cleared before the commands go out, so a handler can take the focus back with SetFocus.
  focus_ = 0;
  if (ToolControl* c = Control(old)) {
    if (c->def.kind == ToolKind::kCombo && c->dropped) {
      c->dropped = false;
      OnCommand(old, kToolCloseUp);
    }
    OnCommand(old, kToolKillFocus);
  }
}

// The old control's kill-focus command runs inside this call, so typed values are taken up before
// the caller goes on; the handler may even close the dialog.
void CQToolDialog::SetFocus(int32_t id) {
  if (focus_ == id) return;
  LoseFocus();
  // A kill-focus handler may have taken the focus back (a refused value).
  if (!open || focus_ != 0) return;
  focus_ = id;
}

bool CQToolDialog::Shown(const ToolControl& c) const {
  return c.visible && (c.def.page == 0 || c.def.page == page_);
}

bool CQToolDialog::ControlRect(int32_t id, int* px, int* py, int* pw, int* ph) {
  ToolControl* c = Control(id);
  if (!c) return false;
  RectOf(*c, px, py, pw, ph);
  return true;
}

// The row is raised by one to make room for the title line, and two pixels are taken off the
// height as a gap between rows.
void CQToolDialog::RectOf(const ToolControl& c, int* px, int* py, int* pw, int* ph) const {
  *px = x + kMargin + c.def.col * kToolCellW;
  *py = y + kMargin + (c.def.row + 1) * kToolCellH;
  *pw = c.def.cols * kToolCellW;
  *ph = rowsOf(c) * kToolCellH - 2;
}

bool CQToolDialog::Contains(int px, int py) const {
  return open && px >= x && py >= y && px < x + cols_ * kToolCellW + 2 * kMargin &&
         py < y + (rows_ + 1) * kToolCellH + 2 * kMargin;
}

// Gives -1 above the first item; callers check the row against the item count.
int CQToolDialog::ItemRowAt(const ToolControl& c, int py) const {
  const int top = y + kMargin + (c.def.row + 1) * kToolCellH;
  // A dropped combo lists its items below itself.
  const int first = c.def.kind == ToolKind::kCombo ? top + kToolCellH : top;
  if (py < first) return -1;
  return (py - first) / kToolCellH;
}

void CQToolDialog::ClickControl(ToolControl& c, int px, int py, bool twice) {
  const int32_t id = c.def.id;
  int cx = 0, cy = 0, cw = 0, ch = 0;
  RectOf(c, &cx, &cy, &cw, &ch);
  switch (c.def.kind) {
    case ToolKind::kText:
      return;
    case ToolKind::kFloatEdit:
    case ToolKind::kIntEdit:
    case ToolKind::kTextEdit:
      SetFocus(id);
      return;
    case ToolKind::kButton:
      // The focus is dropped before the command, so an edit's kill-focus handler has run by the
      // time the button acts.
      SetFocus(0);
      OnCommand(id, kToolClicked);
      return;
    case ToolKind::kCheck:
    case ToolKind::kCheck3:
      SetFocus(0);
      c.check = (c.check + 1) % (c.def.kind == ToolKind::kCheck3 ? 3 : 2);
      OnCommand(id, kToolClicked);
      return;
    case ToolKind::kRadio:
      SetFocus(0);
      SetCheck(id, 1);
      OnCommand(id, kToolClicked);
      return;
    case ToolKind::kSlider:
      SetFocus(0);
      PointerDrag(id, px);
      return;
    case ToolKind::kTab: {
      SetFocus(0);
      if (c.items.empty()) return;
      const int each = std::max(1, cw / static_cast<int>(c.items.size()));
      // The division can leave pixels over: 100 wide with 3 tabs gives 33 each, and offset 99
      // gives 3, which is clamped to 2.
      const int index = std::clamp((px - cx) / each, 0, static_cast<int>(c.items.size()) - 1);
      if (index != c.selected) {
        SetSelection(id, index);
        OnCommand(id, kToolSelChange);
      }
      return;
    }
    case ToolKind::kList:
    case ToolKind::kTree: {
      SetFocus(id);
      const int row = ItemRowAt(c, py);
      if (row < 0 || row >= static_cast<int>(c.items.size())) return;
      if (row != c.selected) {
        c.selected = row;
        OnCommand(id, kToolSelChange);
      }
      if (twice) OnCommand(id, kToolDblClick);
      return;
    }
    case ToolKind::kCombo: {
      // A click on the list closes it first, then reports the choice, even of the item already
      // selected. A row outside the items closes it without a choice.
      if (c.dropped && py >= cy + kToolCellH) {
        const int row = ItemRowAt(c, py);
        c.dropped = false;
        OnCommand(id, kToolCloseUp);
        if (row >= 0 && row < static_cast<int>(c.items.size())) {
          SetSelection(id, row);
          OnCommand(id, kToolSelChange);
        }
        return;
      }
      SetFocus(id);
      c.dropped = !c.dropped;
      OnCommand(id, c.dropped ? kToolDropDown : kToolCloseUp);
      return;
    }
  }
}

void CQToolDialog::PointerClick(int px, int py, bool twice) {
  if (!open) return;
  // An open combo list lies over what is below it.
  for (ToolControl& c : controls_) {
    if (c.def.kind != ToolKind::kCombo || !c.dropped || !Shown(c)) continue;
    int cx, cy, cw, ch;
    RectOf(c, &cx, &cy, &cw, &ch);
    const int bottom = cy + kToolCellH * (1 + static_cast<int>(c.items.size()));
    if (px >= cx && px < cx + cw && py >= cy && py < bottom) {
      ClickControl(c, px, py, twice);
      return;
    }
  }
  for (ToolControl& c : controls_) {
    // Hidden and disabled controls are passed over, so a click can reach what lies beneath them. A
    // click that hits nothing drops the focus.
    if (!Shown(c) || !c.enabled) continue;
    int cx, cy, cw, ch;
    RectOf(c, &cx, &cy, &cw, &ch);
    if (px >= cx && px < cx + cw && py >= cy && py < cy + ch) {
      // A click elsewhere closes an open combo list first.
      for (ToolControl& o : controls_)
        if (&o != &c && o.dropped) {
          o.dropped = false;
          OnCommand(o.def.id, kToolCloseUp);
        }
      ClickControl(c, px, py, twice);
      return;
    }
  }
  SetFocus(0);
}

void CQToolDialog::PointerDrag(int32_t id, int px) {
  ToolControl* c = Control(id);
  if (!c || c->def.kind != ToolKind::kSlider) return;
  int cx, cy, cw, ch;
  ControlRect(id, &cx, &cy, &cw, &ch);
  // The last pixel is cw - 1 away, so both ends can be reached: at offset 50 of a width of 101, a
  // range of 0 to 10 gives 5.
  const float t = cw > 1 ? std::clamp(static_cast<float>(px - cx) / static_cast<float>(cw - 1), 0.0f, 1.0f) : 0.0f;
  const int32_t v = static_cast<int32_t>(std::lround(c->def.low + t * (c->def.high - c->def.low)));
  if (v == c->position) return;
  c->position = v;
  OnCommand(id, kToolScroll);
}

// Escape cancels at once. Enter closes an open combo list, or else drops the focus and then acts
// as a click on OK. Tab just drops the focus.
void CQToolDialog::Char(int ch) {
  if (!open) return;
  if (ch == 27) {
    OnCancel();
    return;
  }
  ToolControl* c = focus_ ? Control(focus_) : nullptr;
  if (ch == 13) {
    if (c && c->def.kind == ToolKind::kCombo && c->dropped) {
      c->dropped = false;
      OnCommand(c->def.id, kToolCloseUp);
      return;
    }
    SetFocus(0);
    // Dropping the focus can run a handler that closes the dialog, hence the test.
    if (open) OnCommand(kToolIdOk, kToolClicked);
    return;
  }
  if (ch == 9) {
    SetFocus(0);
    return;
  }
  if (!c || !(isEdit(c->def.kind) || c->def.kind == ToolKind::kCombo)) return;
  if (ch == 8) {
    if (c->text.empty()) return;
    c->text.pop_back();
  } else if (ch >= 32 && ch < 127) {
    if (c->text.size() >= 255) return;
    c->text.push_back(static_cast<char>(ch));
  } else {
    return;
  }
  OnCommand(c->def.id, kToolChanged);
}

void CQToolDialog::Type(int32_t id, const char* text) {
  ToolControl* c = Control(id);
  if (!c || !open) return;
  SetFocus(id);
  c->text = text ? text : "";
  OnCommand(id, kToolChanged);
}

// Aims at the middle of the control or item and goes through PointerClick, so hidden or disabled
// controls and open lists matter as they do for the mouse. Item 2 of a combo lies 3.5 cells below
// the field's top.
void CQToolDialog::Click(int32_t id, int item, bool twice) {
  int cx, cy, cw, ch;
  if (!ControlRect(id, &cx, &cy, &cw, &ch)) return;
  ToolControl* c = Control(id);
  if (item < 0) {
    PointerClick(cx + cw / 2, cy + kToolCellH / 2, twice);
    return;
  }
  if (c->def.kind == ToolKind::kCombo) {
    if (!c->dropped) PointerClick(cx + cw / 2, cy + kToolCellH / 2);
    PointerClick(cx + cw / 2, cy + kToolCellH * (1 + item) + kToolCellH / 2);
  } else if (c->def.kind == ToolKind::kTab && !c->items.empty()) {
    const int each = cw / static_cast<int>(c->items.size());
    PointerClick(cx + each * item + each / 2, cy + kToolCellH / 2);
  } else {
    PointerClick(cx + cw / 2, cy + kToolCellH * item + kToolCellH / 2, twice);
  }
}

void CQToolDialog::Frame(const QInMouseState& mouse) {
  // A press counts on the change from up to down: left values 1, 2, 1 over three frames give one
  // click, since 2 still counts as held. After a 0, the next 1 clicks again.
  const bool down = mouse.left == 1 || mouse.left == 2 || mouse.left == 3 || mouse.left == 5;
  const bool pressed = (mouse.left & 1) && !(lastButtons_ & 1);
  lastButtons_ = down ? 1 : 0;
  if (pressed) PointerClick(mouse.x, mouse.y);
  if (open) Draw();
}

void CQToolDialog::Draw() {
  if (!open) return;
  pool().begin();
  const int w = cols_ * kToolCellW + 2 * kMargin, h = (rows_ + 1) * kToolCellH + 2 * kMargin;
  fill(x, y, w, h, kFace);
  frameRect(x, y, w, h, kEdge);
  fill(x + 1, y + 1, w - 2, kToolCellH, kSelect);
  pool().draw(title_, x + kMargin, y + 1);
  const ToolControl* dropped = nullptr;
  for (const ToolControl& c : controls_) {
    if (!Shown(c)) continue;
    int cx, cy, cw, ch;
    RectOf(c, &cx, &cy, &cw, &ch);
    switch (c.def.kind) {
      case ToolKind::kText:
        pool().draw(c.text, cx, cy);
        break;
      case ToolKind::kFloatEdit:
      case ToolKind::kIntEdit:
      case ToolKind::kTextEdit:
        fill(cx, cy, cw, ch, kField);
        frameRect(cx, cy, cw, ch, focus_ == c.def.id ? kTextColour : kEdge);
        pool().draw(c.text, cx + 2, cy);
        break;
      case ToolKind::kButton:
        frameRect(cx, cy, cw, ch, kEdge);
        pool().draw(c.text, cx + 4, cy);
        break;
      case ToolKind::kCheck:
      case ToolKind::kCheck3:
      case ToolKind::kRadio:
        frameRect(cx, cy + 2, 8, 8, kEdge);
        if (c.check == 1) fill(cx + 2, cy + 4, 4, 4, kTextColour);
        if (c.check == 2) fill(cx + 2, cy + 4, 4, 4, kEdge);
        pool().draw(c.text, cx + 12, cy);
        break;
      case ToolKind::kSlider: {
        qRndrLine(cx, cy + ch / 2, cx + cw - 1, cy + ch / 2, kEdge);
        const float span = c.def.high - c.def.low;
        // An empty range puts the knob at the left end and avoids a division by zero. For 0 to 10
        // at position 5 in a width of 101 it sits 50 pixels in.
        const int knob = span > 0 ? cx + static_cast<int>((c.position - c.def.low) / span * (cw - 1)) : cx;
        fill(knob - 1, cy, 3, ch, kTextColour);
        break;
      }
      case ToolKind::kTab: {
        const int n = std::max(1, static_cast<int>(c.items.size()));
        for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
          const int tx = cx + i * (cw / n);
          if (i == c.selected) fill(tx, cy, cw / n, ch, kSelect);
          frameRect(tx, cy, cw / n, ch, kEdge);
          pool().draw(c.items[i].text, tx + 3, cy);
        }
        break;
      }
      case ToolKind::kList:
      case ToolKind::kTree: {
        fill(cx, cy, cw, ch, kField);
        frameRect(cx, cy, cw, ch, kEdge);
        for (int i = 0; i < std::min(kListRows, static_cast<int>(c.items.size())); ++i) {
          if (i == c.selected) fill(cx + 1, cy + i * kToolCellH, cw - 2, kToolCellH - 1, kSelect);
          pool().draw(c.items[i].text, cx + 2 + c.items[i].depth * kToolCellW, cy + i * kToolCellH);
        }
        break;
      }
      case ToolKind::kCombo:
        fill(cx, cy, cw, ch, kField);
        frameRect(cx, cy, cw, ch, focus_ == c.def.id ? kTextColour : kEdge);
        pool().draw(c.text, cx + 2, cy);
        if (c.dropped) dropped = &c;
        break;
    }
  }
  if (dropped) {
    // Drawn last, over the controls below it.
    int cx, cy, cw, ch;
    RectOf(*dropped, &cx, &cy, &cw, &ch);
    const int n = static_cast<int>(dropped->items.size());
    fill(cx, cy + kToolCellH, cw, n * kToolCellH, kField);
    frameRect(cx, cy + kToolCellH, cw, n * kToolCellH, kEdge);
    for (int i = 0; i < n; ++i) {
      const int iy = cy + kToolCellH * (1 + i);
      if (i == dropped->selected) fill(cx + 1, iy, cw - 2, kToolCellH - 1, kSelect);
      pool().draw(dropped->items[i].text, cx + 2, iy);
    }
  }
}
