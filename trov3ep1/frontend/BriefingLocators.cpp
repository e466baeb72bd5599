/*
 * Builds the marks a briefing section lists and animates them over the map. CreateLocator picks a
 * maker by kind; the maker reads the entry's parameter list, fills in defaults where it has them
 * and gives null when something required is missing. Marks start hidden, apart from the texts that
 * describe the mission, and the briefing script reveals them in step with the voice. Once shown,
 * circles shrink frame by frame, and waypoints also look up their nav point again on each update.
 */
#include "BriefingLocators.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BriefingDialog.h"
#include "GameType.h"
#include "MissionLoad.h"
#include "MissionMap.h"
#include "Waynet.h"
#include "gcls.h"
#include "qerr.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qvid.h"

namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 480;
const QVidRect kScreen{0, 0, kScreenWidth, kScreenHeight};
const char* const kDefaultFont = "brief_grey";
constexpr int32_t kMsgOp = 512;

void reportFailure(const char* kind) {
  char message[160];
  std::snprintf(message, sizeof message, "Failed to create locator (%s)", kind ? kind : "");
  qTrace(0, __FILE__, __LINE__, message);
}

// The value after key in the entry's own list.
QRdrNode* own(QRdrNode* list, const char* key) {
  // The parameter readers below go through this check, so a null or non-list entry simply reads as
  // one with no keys.
  return list && list->type == kQRdrList ? qRdrFindKeyAt(list, key, 1) : nullptr;
}

// A missing key leaves out as it was, which is why callers can fill in defaults first and ignore
// the result. Where the value is required, the result must be tested.
bool int2(QRdrNode* list, const char* key, int32_t out[2]) {
  QRdrNode* v = own(list, key);
  return v && qRdrNodeInt2(v, out);
}

uint16_t colourOf(QRdrNode* list) {
  int32_t rgb[3] = {255, 255, 255};
  if (QRdrNode* v = own(list, "color")) {
    // Read into a separate array so that a failed read keeps the default white rather than part of
    // a colour.
    int32_t read[3];
    if (qRdrNodeInt3(v, read)) std::copy(read, read + 3, rgb);
  }
  return qVidPackColor(rgb[0], rgb[1], rgb[2]);
}

QSound* soundOf(QRdrNode* list) {
  const char* name = nullptr;
  QRdrNode* v = own(list, "sound");
  return v && qRdrNodeString(v, &name) && name ? qSndFind(name) : nullptr;
}

void setFont(CQTwoDText* text, QRdrNode* list) {
  const char* name = kDefaultFont;
  if (QRdrNode* v = own(list, "font")) qRdrNodeString(v, &name);
  // If the font is not found, the text keeps the one it has.
  if (CQWinFont* font = qImgWinFontFind(name ? name : kDefaultFont)) text->SetFontRecord(font);
}

// The text kinds: a label at `at` (required), shown at once unless hidden.
CQTwoDObject* makeText(QRdrNode* list, const char* text, bool visible) {
  int32_t at[2];
  if (!int2(list, "at", at)) return nullptr;
  auto* label = new CQBriefingText;
  setFont(label, list);
  label->SetTextF("%s", text ? text : "");
  label->SetPosition(at[0], at[1]);
  if (visible) label->Show(-1.0f);
  return label;
}

CQTwoDObject* makeCircle(QRdrNode* list) {
  // The defaults put the circle at the centre of the 640 by 480 screen. The radius pair is start,
  // then final: 30 and 8 shrink from 30 to 8.
  int32_t at[2] = {320, 240}, radius[2] = {10, 3};
  int2(list, "at", at);
  int2(list, "radius", radius);
  auto* circle = new CQBriefingCircle(at[0], at[1], radius[0], radius[1], colourOf(list));
  circle->cueSound = soundOf(list);
  return circle;
}

CQTwoDObject* makeTriangle(QRdrNode* list) {
  int32_t at[2] = {320, 240}, height[2] = {10, 3};
  int2(list, "at", at);
  int2(list, "height", height);
  auto* triangle = new CQBriefingTriangle(at[0], at[1], static_cast<float>(height[0]), colourOf(list));
  triangle->cueSound = soundOf(list);
  return triangle;
}

CQTwoDObject* makeLine(QRdrNode* list) {
  QRdrNode* points = own(list, "points");
  if (!points || points->type != kQRdrList) return nullptr;
  auto* line = new CQBriefingLine;
  line->Hide();
  const int32_t count = qRdrListSize(points) - 1;
  int dropped = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t xy[2];
    if (!qRdrNodeInt2(&points->value.list[i + 1], xy)) continue;
    // The line holds a fixed number of points; the rest are reported.
    if (line->pointCount >= kBriefingLinePoints) {
      ++dropped;
      continue;
    }
    // Setting the point at index pointCount appends it. A node that does not parse was passed over
    // above, so it leaves no gap and is not counted as dropped.
    line->SetPoint(line->pointCount, xy[0], xy[1]);
  }
  if (dropped) {
    char message[120];
    std::snprintf(message, sizeof message, "Line locator: %d points beyond %d left out", dropped, kBriefingLinePoints);
    qTrace(0, __FILE__, __LINE__, message);
  }
  line->colour = colourOf(list);
  return line;
}

CQTwoDObject* makeWaypoint(QRdrNode* list) {
  const char* label = nullptr;
  QRdrNode* v = own(list, "label");
  if (!v || !qRdrNodeString(v, &label) || !label) return nullptr;
  // The dialog builds its locators before the loader thread starts, so the waynet must already be
  // available here, or the waypoint is not made.
  CQWaynet* waynet = gUnload.GetWaynet();
  if (!waynet || !waynet->FindNavByName(label)) return nullptr;
  int32_t radius[2] = {10, 3};
  int2(list, "radius", radius);
  auto* waypoint = new CQBriefingWaypoint(label, radius[0], radius[1], colourOf(list));
  setFont(&waypoint->label, list);
  return waypoint;
}

CQTwoDObject* makeBitmap(QRdrNode* list) {
  int32_t at[2];
  const char* image = nullptr;
  QRdrNode* v = own(list, "image");
  if (!int2(list, "at", at) || !v || !qRdrNodeString(v, &image) || !image) return nullptr;
  auto* bitmap = new CQTwoDBitmap(image, at[0], at[1], false);
  bitmap->Hide();
  return bitmap;
}

}  // namespace

// ---- text ---------------------------------------------------------------------------------

CQBriefingText::CQBriefingText() : CQTwoDText("", 0, 0) { Hide(); }

void CQBriefingText::SetPosition(int nx, int ny) {
  // Measured at the old position and restored before the base class moves the text. Done
  // afterwards, x and y would name the new place and the old pixels would stay. A 40 by 12 text at
  // (100, 50) clears (100, 50) to (140, 62).
  const QVidRect covered{x, y, x + width, y + GetHeight()};
  SetClipRect(&covered);
  RestoreBackground();
  CQTwoDText::SetPosition(nx, ny);
}

// ---- circle -------------------------------------------------------------------------------

CQBriefingCircle::CQBriefingCircle(int px, int py, int startRadius, int final, uint16_t c)
    : CQTwoDCircle(px, py, startRadius, c, &kScreen), finalRadius(final) {
  CQTwoDCircle::Hide();
  PlaceLabel();
}

// The label sits at the lower right corner of the circle's bounding square, so it has to be placed
// again after each change of radius or position. Radius 10 at (320, 240) gives (330, 250).
void CQBriefingCircle::PlaceLabel() { label.SetPosition(x + radius, y + radius); }

void CQBriefingCircle::SetPosition(int px, int py) {
  CQTwoDCircle::SetPosition(px, py);
  Invalidate();
  radiusSquared = radius * radius;
  PlaceLabel();
}

void CQBriefingCircle::Update(float seconds) {
  if (IsHidden()) return;
  // Taken before the radius shrinks, so it covers the circle at its larger size. The extra 1 takes
  // in the outermost pixel, as the right and bottom edges are exclusive.
  const QVidRect area{x - radius, y - radius, x + radius + 1, y + radius + 1};
  SetClipRect(&area);
  if (radius > finalRadius) {
    // A frame of 0.25 s takes off 5 pixels. At 60 frames a second the rate gives less than one
    // pixel, so the minimum of 1 applies and radius 10 reaches 3 in seven frames. Without the
    // minimum, the cast would cut the step to 0 and the circle would never shrink.
    radius -= static_cast<int32_t>(std::max(kShrinkRate * seconds, 1.0f));
    radiusSquared = radius * radius;
    PlaceLabel();
  }
  // Catches a step that went too far: radius 4 less 5 is -1, which is put back to a final 3. A
  // start radius below the final one also jumps straight to it.
  if (radius < finalRadius) {
    radius = finalRadius;
    radiusSquared = radius * radius;
    PlaceLabel();
  }
  CQTwoDCircle::Update(seconds);
  Invalidate();
  label.Update(seconds);
}

void CQBriefingCircle::Show(float seconds) {
  if (cueSound) qSndPlay(cueSound, 1.0f);
  CQTwoDCircle::Show(seconds);
}

void CQBriefingCircle::Hide() { CQTwoDCircle::Hide(); }

// ---- waypoint -----------------------------------------------------------------------------

CQMissionMap* BriefingMissionMap() {
  if (CQMissionMap* large = MapFind("large")) return large;
  return MapFind(nullptr);
}

CQBriefingWaypoint::CQBriefingWaypoint(const char* nav, int startRadius, int final, uint16_t c)
    : CQBriefingCircle(0, 0, 0, final, c), navLabel(nav ? nav : "") {
  // The base was built with radius 0, so the start radius is set here, and its square with it, as
  // the two must always agree.
  radius = startRadius;
  radiusSquared = radius * radius;
  char text[256] = "";
  qLocFormat(text, sizeof text, kMsgOp, qLocTextByName(navLabel.c_str()));
  label.SetText(text);
  label.Show(-1.0f);
  int32_t at[2];
  // Calls the plain circle's version because the label is placed once at the end. If the position
  // is not known yet, the mark stays at (0, 0) until an update finds it.
  if (MapPosition(at)) CQTwoDCircle::SetPosition(at[0], at[1]);
  Invalidate();
  label.SetPosition(x + startRadius, y + startRadius);
}

// Writes pixel only on success; after false the caller's array must not be read.
bool CQBriefingWaypoint::MapPosition(int32_t pixel[2]) const {
  CQMissionMap* map = BriefingMissionMap();
  CQWaynet* waynet = gUnload.GetWaynet();
  CQNavPoint* nav = waynet ? waynet->FindNavByName(navLabel.c_str()) : nullptr;
  if (!map || !nav) return false;
  map->WorldToMap(&nav->position, pixel);
  return true;
}

void CQBriefingWaypoint::Update(float seconds) {
  if (IsHidden() || !gClsIsSceneReady()) return;
  int32_t at[2];
  if (!MapPosition(at)) return;
  // Moved before the shrink step, so the clip area there is worked out around the new place.
  SetPosition(at[0], at[1]);
  CQBriefingCircle::Update(seconds);
}

// ---- triangle and line ------------------------------------------------------------------

CQBriefingTriangle::CQBriefingTriangle(int px, int py, float s, uint16_t c) : CQTwoDPolygon(px, py, s, c) {
  SetSize(s);
  Hide();
}

void CQBriefingTriangle::Update(float seconds) {
  if (IsHidden()) return;
  const int s = static_cast<int>(size);
  // Reaches size pixels each way, cut to a whole number: size 10 at (320, 240) gives (310, 230) to
  // (331, 251).
  const QVidRect area{x - s, y - s, x + s + 1, y + s + 1};
  SetClipRect(&area);
  CQTwoDPolygon::Update(seconds);
  Invalidate();
}

void CQBriefingTriangle::Show(float seconds) {
  if (cueSound) qSndPlay(cueSound, 1.0f);
  CQTwoDPolygon::Show(seconds);
}

void CQBriefingLine::Update(float seconds) {
  CQTwoDPolyline::Update(seconds);
  Invalidate();
}

// ---- the factory --------------------------------------------------------------------------

CQTwoDObject* CreateLocator(const char* kind, QRdrNode* parameters) {
  CQTwoDObject* made = nullptr;
  CQGameType* game = MissionHost().GameType();
  // A null kind stops at this empty branch, so strcmp never receives it, and it ends in the
  // failure report like an unknown kind.
  if (!kind) {
  } else if (std::strcmp(kind, "circle") == 0) {
    made = makeCircle(parameters);
  } else if (std::strcmp(kind, "text") == 0) {
    const char* name = nullptr;
    QRdrNode* v = own(parameters, "string");
    // The parameter names a localised text rather than holding the words. Without it the label is
    // still made, but empty.
    const char* text = v && qRdrNodeString(v, &name) && name ? qLocTextByName(name) : "";
    made = makeText(parameters, text, false);
  } else if (std::strcmp(kind, "game_type") == 0) {
    // The texts about the mission pass true and are visible from the start, while a "text" entry
    // waits for its show step.
    made = makeText(parameters, game ? game->GetModeName() : "", true);
  } else if (std::strcmp(kind, "db_name") == 0) {
    made = makeText(parameters, game ? game->GetDatabaseName() : "", true);
  } else if (std::strcmp(kind, "scenario_name") == 0) {
    made = makeText(parameters, game ? game->GetMissionTitle() : "", true);
  } else if (std::strcmp(kind, "scenario_desc") == 0) {
    made = makeText(parameters, game ? game->GetMissionDescription() : "", true);
  } else if (std::strcmp(kind, "waypoint") == 0) {
    made = makeWaypoint(parameters);
  } else if (std::strcmp(kind, "bitmap") == 0) {
    made = makeBitmap(parameters);
  } else if (std::strcmp(kind, "triangle") == 0) {
    made = makeTriangle(parameters);
  } else if (std::strcmp(kind, "line") == 0) {
    made = makeLine(parameters);
  }
  // The single place where failures are reported, so a maker only has to return null. The dialog
  // then skips the entry and goes on with the next.
  if (!made) reportFailure(kind);
  return made;
}
