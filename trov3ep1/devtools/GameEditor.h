// The game editor: a 25-line console over the 3D view whose menu lines are
// clicked with the mouse, the menu records, and entering and leaving it.
#pragma once

#include <cstdint>

#include "FontTextLine.h"
#include "qtwod.h"

constexpr int kEditorLines = 25;
constexpr int kEditorOriginX = 5, kEditorOriginY = 95;
constexpr int kEditorLineStep = 12;
constexpr uint32_t kEditorHighlight = 0xFF00;
constexpr int kEditorTextMax = 20;  // with the terminator
constexpr int32_t kCmdGameEditor = 162;
constexpr int32_t kCmdEditorSelect = 163;
constexpr int32_t kCmdEditorAlternate = 164;

using GameEditorCommand = void (*)(int line, int x, int y);

struct GameEditorMenuItem {
  char text[kEditorTextMax];
  GameEditorCommand command;
};

struct GameEditorMenu {
  int32_t count;
  GameEditorMenuItem items[kEditorLines];
};

class CQEditorOverlay : public CQTwoDObject {
 public:
  CQEditorOverlay(int x, int y);
  ~CQEditorOverlay() override;
  CQEditorOverlay(const CQEditorOverlay&) = delete;
  CQEditorOverlay& operator=(const CQEditorOverlay&) = delete;

  void GetExtent(QVidRect* out) override;
  virtual void UpdateGroup(float seconds);
  virtual void BroadcastGroup(int value);
  virtual void SetGroupActive(int value);

  void SetMenu(const GameEditorMenu* menu);
  // Takes the console font and the normal colours from line 0 (once the
  // fonts are loaded).
  void SetupFont();
  // The candidate line under (x, y): -1 outside every shown, non-empty text.
  int LineAt(int x, int y);
  void Hover(int line);

  CQTwoDObjectGroup group;
  CQFontTextLine* lines[kEditorLines] = {};
  int32_t originX, originY, homeX, homeY;
  int32_t right = 0, bottom = 0;
  uint32_t normal = 0xFFFFFF, normal2 = 0xFFFFFF;
  int32_t hovered = -1;
};

// The console, built on first use and kept for the run.
CQEditorOverlay& EditorOverlay();
const GameEditorMenu& GameEditorMainMenu();

void GameEditorShowMenu(int mode, const GameEditorMenu* menu, const char* heading);
void GameEditorShowMainMenu();
// Per-frame hover and click handling; called every frame of a mission.
void GameEditorUpdate();
void GameEditorExit(int line, int x, int y);
// Command 162: the editor comes on over the running mission.
void GameEditorEnter();
bool GameEditorActive();
int GameEditorMode();
const GameEditorMenu* GameEditorCurrentMenu();
