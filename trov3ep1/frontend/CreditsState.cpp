/*
 * Builds the credits from a dialog definition and scrolls them by elapsed time. The state makes a
 * new dialog on each entry and destroys it on exit, and the scroller parses its groups of lines
 * while its button definition is read. Each frame Run turns the elapsed time into a share of one
 * pass and hands it to Place, which moves the lines and shows or hides them. ReadLines must come
 * before Layout and Layout before Place, because Place relies on block-wide offsets and
 * totalHeight.
 */
#include "CreditsState.h"

#include <cstdio>
#include <string>

#include "Detail.h"
#include "FrontEndStates.h"
#include "OptionScreen.h"
#include "TrovApp.h"
#include "plat_core.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

// Items count from 1: element 0 is never handed out, so a list of size 4 yields indices 1 to 3. A
// null node, a non-list or an index outside that range gives null, so lookups can be chained
// without checks in between.
QRdrNode* listItem(QRdrNode* list, int index) {
  if (!list || list->type != kQRdrList || index < 1 || index >= qRdrListSize(list)) return nullptr;
  return &list->value.list[index];
}
int listCount(QRdrNode* list) { return list && list->type == kQRdrList ? qRdrListSize(list) - 1 : 0; }

bool intPair(QRdrNode* list, int32_t* a, int32_t* b) {
  QRdrNode* first = listItem(list, 1);
  QRdrNode* second = listItem(list, 2);
  return first && second && qRdrNodeInt(first, a) && qRdrNodeInt(second, b);
}

}  // namespace

// ---- scroller -----------------------------------------------------------------------

CQCreditsScroller::~CQCreditsScroller() = default;

int CQCreditsScroller::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDButton::ReadButtonDefinition(node, dialog);
  const int32_t ox = dialog ? dialog->originX : 0, oy = dialog ? dialog->originY : 0;
  if (QRdrNode* rect = qRdrFindKey(node, "RECT")) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    // Both corners are read into locals first, so a RECT with a missing or malformed corner leaves
    // the window as it was.
    if (intPair(listItem(rect, 1), &a, &b) && intPair(listItem(rect, 2), &c, &d)) {
      x1 = a + ox;
      y1 = b + oy;
      x2 = c + ox;
      y2 = d + oy;
    }
  }
  float rate = 0.0f;
  const bool given = qRdrKeyFloat(node, "SCROLL_RATE", &rate) != 0;
  if (!given || !(rate > 0.0f)) {
    // Without a usable rate the pass length would divide by zero or run backwards.
    char line[128];
    std::snprintf(line, sizeof line, "credits: SCROLL_RATE %s; %.1f seconds a group used\n",
                  given ? "not above 0" : "missing", static_cast<double>(kDefaultScrollRate));
    platDebugOutput(line);
    rate = kDefaultScrollRate;
  }
  scrollRate = rate;
  groups.clear();
  ReadLines(qRdrFindKey(node, "SCROLLING_TEXT"));
  Layout();
  return r;
}

void CQCreditsScroller::ReadLines(QRdrNode* list) {
  for (int g = 1; g <= listCount(list); ++g) {
    QRdrNode* group = listItem(list, g);
    // A group that is not a list still gets an empty entry here, so it counts in GroupCount and
    // lengthens the pass.
    std::vector<Line>& lines = groups.emplace_back();
    for (int l = 1; l <= listCount(group); ++l) {
      QRdrNode* entry = listItem(group, l);
      if (!entry || entry->type != kQRdrList) continue;
      std::string joined;
      QRdrNode* names = listItem(entry, 1);
      for (int n = 1; n <= listCount(names); ++n) {
        const char* name = nullptr;
        if (!qRdrNodeString(listItem(names, n), &name) || !name) continue;
        const char* text = qLocTextByName(name);
        // Pieces are joined with nothing between them; a name without a localised text appears as
        // itself.
        joined += text ? text : name;
      }
      if (joined.size() > static_cast<size_t>(kLineTextMax)) joined.resize(kLineTextMax);
      Line line;
      line.text = std::make_unique<CQTwoDText>();
      if (const char* font = qRdrGetString(entry, "font"))
        if (CQWinFont* record = qImgWinFontFind(font)) line.text->SetFontRecord(record);
      // Passing the text through %s keeps a percent sign in it from being read as a format.
      line.text->SetTextF("%s", joined.c_str());
      intPair(qRdrFindKey(entry, "offset"), &line.offsetX, &line.offsetY);
      line.text->Hide();
      lines.push_back(std::move(line));
    }
  }
}

void CQCreditsScroller::Layout() {
  int32_t total = 0;
  for (std::vector<Line>& group : groups) {
    int32_t height = 0;
    for (const Line& line : group) height = std::max(height, line.offsetY + line.text->GetHeight());
    // Offsets turn from group-relative to block-relative here, so Layout may run only once per
    // ReadLines. With group heights 40 and 60, a line at 10 in the second group moves to 50 and
    // the total is 100.
    for (Line& line : group) line.offsetY += total;
    total += height;
  }
  totalHeight = total;
}

void CQCreditsScroller::Place(float f) {
  // The top of the block runs from y2 at f = 0 to y1 - totalHeight at f = 1, so it starts just
  // below the window and ends just above it. With y1 = 100, y2 = 400 and a height of 500, f = 0.5
  // gives 0.
  const int32_t yb = static_cast<int32_t>(static_cast<float>(y1 - totalHeight) * f + (1.0f - f) * static_cast<float>(y2));
  for (std::vector<Line>& group : groups) {
    for (Line& line : group) {
      const int32_t top = yb + line.offsetY;
      line.text->SetPosition(x1 + line.offsetX, top);
      // Both comparisons are strict: a line that touches an edge of the window is hidden.
      if (top > y1 && top + line.text->GetHeight() < y2)
        line.text->Show(-1.0f);
      else
        line.text->Hide();
    }
  }
}

void CQCreditsScroller::Update(float seconds) {
  CQTwoDButton::Update(seconds);
  for (std::vector<Line>& group : groups)
    for (Line& line : group) line.text->Update(seconds);
}

// ---- dialog -------------------------------------------------------------------------

CQCreditsDialog::CQCreditsDialog(CQCreditsState* state) : owner(state) {
  const bool still = DetailGetFastMenu() != 0;
  // The credits open over the main menu, whose backdrop runs on here.
  loaded = ScreenLoadOverMenu(this, "dlgCredits.qrd", "CREDITSDIALOG", &backdrop);
  BindPrimitive(&lines, "CREDIT_LINES");
  BindPrimitive(&caption, "CREDIT_TEXT");
  if (still) {
    // The capture comes while these three are still in the dialog. CANCEL and the scroller are
    // bound only afterwards, so they stay live objects.
    DialogCaptureBackdrop(this);
    RemoveObject(&backdrop);
    RemoveObject(&lines);
    RemoveObject(&caption);
  }
  BindButton(&cancel, "CANCEL");
  BindButton(&scroller, "CREDITS_SCREEN");
  InvalidateAll();
  SetAllFlags(0);
  Activate(true);
}

int CQCreditsDialog::Run(float seconds) {
  elapsed += seconds;
  float f = 0.0f;
  const int groups = scroller.GroupCount();
  if (groups > 0) {
    // scrollRate is seconds per group: 6 groups at 10 make a 60-second pass, and 30 seconds
    // elapsed give f = 0.5. The length in pixels plays no part, so taller groups scroll faster.
    f = elapsed / (scroller.scrollRate * static_cast<float>(groups));
    if (f > 1.0f) elapsed = f = 0.0f;
  } else {
    elapsed = 0.0f;
  }
  scroller.Place(f);
  return CQTwoDScreenDialog::Run(seconds);
}

void CQCreditsDialog::OnCommand(int id, int, int) {
  if (id == kCancelId && owner) owner->OnEscape();
}

// ---- state --------------------------------------------------------------------------

CQCreditsState::CQCreditsState() : CQDialogState("Credits State", nullptr) {}

int CQCreditsState::Enter() {
  auto* dialog = new CQCreditsDialog(this);
  dialog->elapsed = 0.0f;
  m_dialog = dialog;
  return CQDialogState::Enter();
}

void CQCreditsState::Exit() {
  DestroyDialog();
  CQDialogState::Exit();
}

void CQCreditsState::OnEscape() { theTrovApp().PopState(1); }

CQState* CreateCreditsState() { return new CQCreditsState(); }
