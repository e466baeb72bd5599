/*
 * Runs the on-screen game editor, a column of text lines that works as a mouse menu.
 * GameEditorEnter pushes a key map, hides the HUD text windows and shows the main menu;
 * GameEditorExit pops the map and restores the windows, so the two calls must pair. In between,
 * GameEditorUpdate finds the line under the mouse, highlights it and runs its command on a click.
 * The mode and current menu are globals, while one shared CQEditorOverlay holds the lines.
 */
#include "GameEditor.h"

#include <algorithm>
#include <cstring>

#include "AiParamEditor.h"
#include "HudText.h"
#include "MissionServices.h"
#include "NetEditor.h"
#include "ToolDialog.h"
#include "Vehicle.h"
#include "qin.h"

namespace {

bool gActive = false;
int gMode = 0;
const GameEditorMenu* gMenu = nullptr;
bool gHudWindowsWereShown = false;

void editVehicles(int, int, int) { AiParamEditorOpen(); }
void editWeapons(int, int, int) {}

const GameEditorMenu kMainMenu = {8,
                                  {{"PICK A COMMAND", nullptr},
                                   {" EDIT AI NETS", NetEditorChooseAndOpen},
                                   {" EDIT VEHICLES", editVehicles},
                                   {" EDIT WEAPONS", editWeapons},
                                   {"", nullptr},
                                   {"", nullptr},
                                   {"", nullptr},
                                   {" EXIT GAME EDIT", GameEditorExit}}};

void restoreColours(CQFontTextLine* line, uint32_t a, uint32_t b) {
  // SetColours marks the text for rendering only when a colour changes.
  line->SetColours(a, b);
}

}  // namespace

// Line i sits at y + kEditorLineStep * i, the spacing that LineAt divides by to find a row. The
// colours of a fresh line become the normal pair.
CQEditorOverlay::CQEditorOverlay(int x, int y) : CQTwoDObject(x, y), originX(x), originY(y), homeX(x), homeY(y) {
  for (int i = 0; i < kEditorLines; ++i) {
    lines[i] = new CQFontTextLine("", x, y + kEditorLineStep * i);
    group.AddObject(lines[i]);
  }
  normal = lines[0]->colour;
  normal2 = lines[0]->colour2;
}

CQEditorOverlay::~CQEditorOverlay() {
  for (CQFontTextLine*& line : lines) {
    // The line must leave the group before it is deleted, or the group would keep a dangling
    // pointer.
    group.RemoveObject(line);
    delete line;
    line = nullptr;
  }
}

void CQEditorOverlay::SetupFont() {
  for (CQFontTextLine* line : lines) line->ApplyFont();
  // Applying the font may change the colours, so the pair that Hover and SetMenu restore is taken
  // again.
  normal = lines[0]->colour;
  normal2 = lines[0]->colour2;
}

void CQEditorOverlay::GetExtent(QVidRect* out) {
  if (out) *out = QVidRect{originX, originY, right, bottom};
}

void CQEditorOverlay::UpdateGroup(float seconds) { group.UpdateAll(seconds); }
void CQEditorOverlay::BroadcastGroup(int value) { group.Broadcast(value); }
void CQEditorOverlay::SetGroupActive(int value) { group.SetActive(value); }

// Clears every line first, so a shorter menu leaves no text of a longer one behind. A null menu
// leaves all lines blank and the extent empty, with right at originX and bottom at originY.
void CQEditorOverlay::SetMenu(const GameEditorMenu* menu) {
  for (CQFontTextLine* line : lines) line->SetText("");
  int widest = 0;
  const int count = menu ? std::clamp(menu->count, 0, kEditorLines) : 0;
  for (int i = 0; i < count; ++i) {
    CQFontTextLine* line = lines[i];
    line->Show(-1.0f);
    // The line may still carry the highlight from the previous menu.
    restoreColours(line, normal, normal2);
    char text[kEditorTextMax];
    // The record's text is terminated within its 20 bytes; a longer one is cut.
    std::memcpy(text, menu->items[i].text, sizeof text);
    text[kEditorTextMax - 1] = '\0';
    line->SetText(text);
    QVidRect extent{};
    line->GetExtent(&extent);
    widest = std::max(widest, static_cast<int>(extent.right - extent.left));
  }
  right = originX + widest;
  bottom = originY + kEditorLineStep * count;
  hovered = -1;
}

// Hidden, blank and missed lines all give -1, so the empty menu items cannot be hovered or
// clicked.
int CQEditorOverlay::LineAt(int mx, int my) {
  // Toward zero, the rows just above the console count as line 0; its hit test decides.
  const int candidate = (my - originY) / kEditorLineStep;
  if (candidate < 0 || candidate > kEditorLines - 1) return -1;
  CQFontTextLine* line = lines[candidate];
  if (line->IsHidden() || !line->GetText()[0] || !line->HitTest(mx, my)) return -1;
  return candidate;
}

void CQEditorOverlay::Hover(int line) {
  if (line == hovered) return;
  if (hovered >= 0) restoreColours(lines[hovered], normal, normal2);
  hovered = line;
  if (hovered > 0) lines[hovered]->SetColours(kEditorHighlight, kEditorHighlight);
}

CQEditorOverlay& EditorOverlay() {
  static CQEditorOverlay overlay(kEditorOriginX, kEditorOriginY);
  return overlay;
}

const GameEditorMenu& GameEditorMainMenu() { return kMainMenu; }
bool GameEditorActive() { return gActive; }
int GameEditorMode() { return gMode; }
const GameEditorMenu* GameEditorCurrentMenu() { return gMenu; }

void GameEditorShowMenu(int mode, const GameEditorMenu* menu, const char*) {
  // The heading text is kept for callers that name the menu; the console shows the menu's own line 0.
  gMode = mode;
  gMenu = menu;
  EditorOverlay().SetMenu(menu);
}

void GameEditorShowMainMenu() { GameEditorShowMenu(0, &kMainMenu, "FRAYMARK GAME EDITOR"); }

void GameEditorEnter() {
  gActive = true;
  // The editor's bindings live in a map of their own, so popping it on exit removes them together.
  // If no map is returned, entry goes on without them.
  if (CQCmdMap* map = qInCmdMapPush(nullptr)) {
    map->BindKey1(57, kCmdEditorSelect);
    map->BindMouseButton(1, kCmdEditorSelect);
    map->BindKey1(kQInShift | 57, kCmdEditorAlternate);
    map->BindMouseButton(2, kCmdEditorAlternate);
  }
  if (CQVehicle* player = MissionServices().PlayerVehicle()) player->TakeCamera();
  // Must be read before the windows are hidden, since GameEditorExit shows them again only if they
  // were up.
  gHudWindowsWereShown = HudTextWindowsShown();
  HudTextWindowsHide();
  EditorOverlay().SetGroupActive(1);
  GameEditorShowMainMenu();
}

void GameEditorExit(int, int, int) {
  qInCmdMapPop();
  EditorOverlay().SetGroupActive(0);
  if (gHudWindowsWereShown) HudTextWindowsShow();
  gActive = false;
}

void GameEditorUpdate() {
  if (gActive) {
    CQEditorOverlay& console = EditorOverlay();
    QInMouseState m{};
    ToolDialogReadMouse(&m);
    const int candidate = console.LineAt(m.x, m.y);
    console.Hover(candidate);
    // Pressed in this poll (a second press within it counts too).
    const bool click = candidate >= 0 && (qInCmdIsActive(kCmdEditorSelect) & 1);
    // The click is already stored, so flushing does not lose it, and the press is not left over
    // for whatever the command opens.
    if (click && candidate != 0) qInFlush();
    console.UpdateGroup(0.0f);
    if (gMode >= 1 && gMode <= 3) NetEditorFrameUpdate(0.1f);
    // The menu is read after the net editor's update, and the count check keeps the index inside
    // it. Items with a null command ignore the click.
    if (click && gMenu && candidate < gMenu->count) {
      if (GameEditorCommand command = gMenu->items[candidate].command) command(candidate, m.x, m.y);
    }
  }
  // Runs with the editor closed too. After a click on the exit entry, gActive is already false
  // here in the same call.
  NetEditorUpdateHosts(gActive);
}
