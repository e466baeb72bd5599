/*
 * Fills and draws the objectives panel: a text column, a parallel status column and a backdrop
 * behind both. Build copies its source into last, empties both columns, refills them in a fixed
 * order of title, objective groups, result and close hint, then sizes the backdrop from the row
 * count. Show repeats the build on the kept source, so the rows reflect the objectives as they
 * stand then. Every text row Build adds gets a status row, blank if need be, because the columns
 * match by row index alone. Step places the panel using the backdrop's current height.
 */
#include "HudObjectives.h"

#include <algorithm>
#include <cstdio>

#include "Objectives.h"
#include "qimg.h"
#include "qloc.h"

namespace {

constexpr int32_t kMsgScores = 3541, kMsgScoreHeads = 3542;
constexpr int32_t kMsgTraining = 563, kMsgPrimary = 565, kMsgMissionPrimary = 566, kMsgSecondary = 567;
constexpr int32_t kMsgFailedHeading = 568, kMsgFailure = 569, kMsgPressExit = 570, kMsgComplete = 571;
constexpr int32_t kMsgPressClose = 572;
constexpr int32_t kMsgStatusFailed = 4104, kMsgStatusCompleted = 559, kMsgStatusInProgress = 560;
constexpr int kGameInstant = 2, kGameMulti = 3, kGameTraining = 4;

bool groupVisible(CQObjectiveList* g) {
  if (!g) return false;
  for (CQObjective* c : g->children)
    if (c && c->visible) return true;
  return false;
}

// Null for a missing group and for a missing or empty text alike, so callers need one test before
// falling back to a stock heading.
const char* groupDescription(CQObjectiveList* g) { return g && g->text && *g->text ? g->text : nullptr; }

}  // namespace

void CQHudTextColumn::AddText(const char* text, CQWinFont* font) {
  AddLine(text ? text : "");
  if (CQTwoDFlashText* line = GetCurrentLine(); line && font) line->SetFontRecord(font);
  texts.emplace_back(text ? text : "");
  ++added;
}

void CQHudTextColumn::Clear() {
  ClearLines();
  texts.clear();
  added = 0;
}

CQHudObjectives::CQHudObjectives() : CQHudTextColumn(kLines) {
  titleFont = qImgWinFontFind("rtobjective_title");
  completeFont = qImgWinFontFind("rtobjective_complete");
  incompleteFont = qImgWinFontFind("rtobjective_incomplete");
  scoresFont = qImgWinFontFind("rt_mp_scores");
  if (titleFont) {
    SetFontRecord(titleFont);
    status.SetFontRecord(titleFont);
  }
  backdrop.SetFill(HudPanelDefaultColour());
  backdrop.SetAlpha(HudPanelDefaultAlpha());
  CQTwoDText probe("W");
  if (titleFont) probe.SetFontRecord(titleFont);
  // Held to at least 1 because the backdrop height is a multiple of it.
  lineHeight = std::max(probe.GetHeight(), 1);
  CQTwoDObject::Hide();
  status.Hide();
}

CQHudObjectives::~CQHudObjectives() = default;

void CQHudObjectives::Show(float seconds) {
  CQTwoDObject::Show(seconds);
  status.Show(seconds);
  Rebuild();
}

void CQHudObjectives::Hide() {
  CQTwoDObject::Hide();
  status.Hide();
}

void CQHudObjectives::SetPosition(int px, int py) {
  CQTwoDTextList::SetPosition(px, py);
  status.SetPosition(px + kStatusOffset, py);
}

void CQHudObjectives::Step(int32_t windowX, int32_t windowY) {
  if (!IsHidden()) PlaceAbove(windowX, windowY);
}

void CQHudObjectives::PlaceAbove(int px, int py) {
  const QVidRect& b = backdrop.GetRect();
  // The panel grows upwards from py: with a backdrop 200 high and py 400 the top goes to 199. The
  // height comes from the last Build, so a rebuild moves the top at the next Step.
  SetPosition(px, py - (b.bottom - b.top) - 1);
  backdrop.Place(GetX() - 4, GetY());
}

void CQHudObjectives::AddText(const char* text) {
  CQHudTextColumn::AddText(text, columnFont);
  status.AddText("", columnFont);
}

void CQHudObjectives::AddStatusLine(int32_t statusId, const char* text, CQWinFont* font) {
  CQHudTextColumn::AddText(text, font);
  status.AddText(qLocText(statusId), font);
}

// Returns the number of rows added, 0 when nothing is shown. The flag is cleared before the
// visibility test, so an undecided objective that is hidden still holds back the completion
// message. A failed one counts as decided and leaves the flag alone.
int CQHudObjectives::AddObjective(CQObjective* o, bool* allComplete) {
  if (!o) return 0;
  if (allComplete && !o->decided) *allComplete = false;
  const char* shown = o->visible ? o->GetDisplayText(true) : nullptr;
  if (!shown || !*shown) return 0;
  const std::string text = shown;  // the display text lives in a shared buffer
  const int32_t id = o->decided ? (o->failed ? kMsgStatusFailed : kMsgStatusCompleted) : kMsgStatusInProgress;
  CQWinFont* font = o->decided ? completeFont : incompleteFont;
  int lines = 0;
  size_t start = 0;
  // Splits at newlines and drops empty pieces: "A\r\n\nB" gives the rows "A" and "B", with the
  // status beside "A" only. The test allows start to equal the size, where substr still yields an
  // empty piece and the loop then ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!piece.empty()) {
      if (lines == 0) {
        AddStatusLine(id, piece.c_str(), font);
      } else {
        CQHudTextColumn::AddText(piece.c_str(), font);
        status.AddText("", font);
      }
      ++lines;
    }
    start = end + 1;
  }
  return lines;
}

void CQHudObjectives::Rebuild() {
  if (built) Build(last);
}

void CQHudObjectives::Build(const HudObjectivesSource& s) {
  // Rebuild passes last itself, which needs no copy. The groups are kept as pointers, so they must
  // stay alive for as long as Show may rebuild from them.
  if (&s != &last) last = s;
  built = true;
  Clear();
  status.Clear();
  columnFont = titleFont;
  char buf[256];
  // Title.
  if (!last.title.empty()) {
    AddText(last.title.c_str());
  } else {
    switch (last.gameType) {
      case kGameMulti:
        qLocFormat(buf, sizeof buf, kMsgScores);
        columnFont = scoresFont;
        AddText(buf);
        qLocFormat(buf, sizeof buf, kMsgScoreHeads);
        AddText(buf);
        break;
      case kGameTraining:
        qLocFormat(buf, sizeof buf, kMsgTraining, last.gameTypeText.c_str());
        AddText(buf);
        break;
      case 1:
      case kGameInstant:
      case 5: AddText(last.gameTypeText.c_str()); break;
      default: break;
    }
  }
  // Starts true and is only ever cleared, by undecided objectives of the primary and final groups.
  // Secondary and failure objectives pass null and have no say.
  bool allComplete = true;
  bool* flag = &allComplete;
  // Primary.
  if (groupVisible(last.primary)) {
    if (const char* d = groupDescription(last.primary)) {
      // Game type 2 without a description gets no heading, just the objectives.
      AddText(d);
    } else if (last.gameType != kGameInstant) {
      if (last.gameType == kGameTraining)
        qLocFormat(buf, sizeof buf, kMsgPrimary);
      else
        qLocFormat(buf, sizeof buf, kMsgMissionPrimary, static_cast<int>(last.missionIndex));
      AddText(buf);
    }
    for (CQObjective* o : last.primary->children) AddObjective(o, flag);
  }
  // Secondary.
  if (groupVisible(last.secondary)) {
    if (const char* d = groupDescription(last.secondary)) {
      AddText(d);
    } else {
      qLocFormat(buf, sizeof buf, kMsgSecondary);
      AddText(buf);
    }
    for (CQObjective* o : last.secondary->children) AddObjective(o, nullptr);
  }
  // Final.
  if (groupVisible(last.finalGroup)) {
    const char* d = groupDescription(last.finalGroup);
    AddText(d ? d : "");
    for (CQObjective* o : last.finalGroup->children) AddObjective(o, flag);
  }
  // Failed: only the failure conditions that have come true.
  if (last.gameType != kGameMulti && groupVisible(last.failed)) {
    AddText("");
    if (const char* d = groupDescription(last.failed)) {
      AddText(d);
    } else {
      qLocFormat(buf, sizeof buf, kMsgFailedHeading);
      AddText(buf);
    }
    for (CQObjective* o : last.failed->children)
      if (o && o->decided) AddObjective(o, nullptr);
  }
  // Result.
  int extra = 0;
  if (last.gameType == kGameMulti) {
    columnFont = scoresFont;
    // Score lines hold names that players chose: they go in as text.
    for (const std::string& line : last.scoreLines) AddText(line.c_str());
  } else if (last.missionFailed) {
    AddText("");
    qLocFormat(buf, sizeof buf, kMsgFailure);
    AddText(buf);
    // The key name is cut to 40 characters to bound what goes into buf.
    qLocFormat(buf, sizeof buf, kMsgPressExit, last.exitKey.substr(0, 40).c_str());
    AddText(buf);
    extra = 1;
  } else if (allComplete) {
    AddText("");
    qLocFormat(buf, sizeof buf, kMsgComplete);
    AddText(buf);
    qLocFormat(buf, sizeof buf, kMsgPressExit, last.exitKey.substr(0, 40).c_str());
    AddText(buf);
  }
  // Taken before the close hint is added; the + 1 below makes room for that row. With 9 rows so
  // far and a line height of 12 the backdrop is 120 high, or 132 after a failure, where extra adds
  // one more row.
  counted = Added() + extra;
  qLocFormat(buf, sizeof buf, kMsgPressClose, last.closeKey.substr(0, 40).c_str());
  AddText(buf);
  backdrop.Resize(kBackdropWidth, (counted + 1) * lineHeight);
}

void CQHudObjectives::Update(float seconds) {
  if (IsHidden()) return;
  // Drawn first so that both columns lie on top of it.
  backdrop.Draw(seconds);
  CQTwoDTextList::Update(seconds);
  status.Update(seconds);
}

std::vector<std::string> CQHudObjectives::Rows() const {
  std::vector<std::string> rows;
  for (size_t i = 0; i < texts.size(); ++i)
    rows.push_back(texts[i] + "|" + (i < status.texts.size() ? status.texts[i] : std::string()));
  return rows;
}
