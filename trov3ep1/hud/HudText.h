// The HUD's text that belongs to no vehicle: the message window at the foot
// of the screen, the developer lines, the frame-rate counter, the statistics
// overlay, the loading progress step, and the two per-frame entry points.
#pragma once

#include <cstdint>

#include "Hud.h"
#include "HudPanel.h"
#include "qtwod.h"

// The message window: a four-line list that slides up when opened and down
// when closed, on a backdrop panel.
class CQHudMessageWindow : public CQTwoDTextList {
 public:
  CQHudMessageWindow();
  ~CQHudMessageWindow() override;

  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  void Show(float seconds) override;

  // Timing and sliding, once a frame.
  void Step(float seconds);
  void SetOpen(bool on);
  // Adds the text as one line as it stands.
  void AddText(const char* text) { AddLine(text); }
  // Places the window for a screen of this size.
  void Place(int screenWidth, int screenHeight);

  float timer = -1.0f;
  float slideSpeed = 60.0f;
  int32_t windowWidth = 320;
  uint8_t open = 0;
  int32_t shownX = 0, shownY = 0, hiddenX = 0, hiddenY = 0, currentX = 0, currentY = 0;
  CQHudPanel backdrop;
};

// ---- the one message window ----
int HudMessagesCreate();
void HudMessagesDestroy();
// Null before HudMessagesCreate and after HudMessagesDestroy.
CQHudMessageWindow* HudMessageWindow();
void HudMessagesReset();
void HudMessagesClear();
void HudMessagesShow(int flag);
void HudMessagesSetOpen(int flag);
void HudMessagesToggle();
// Shows the window for the seconds, then adds one printf-style line.
void HudMessagePrintTimed(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Shows the window, then adds the message text with its inserts as one line of
// plain text; nothing when the message cannot be formatted.
void HudMessagePrint(float seconds, int32_t id, ...);
void HudMessagesGetPosition(int32_t* x, int32_t* y);

// ---- developer text ----
// The 25 developer lines and the frame-rate text.
CQTwoDObjectGroup& HudDebugLines();
CQTwoDText* HudDebugLine(int line);
CQTwoDText& HudFrameRateText();
// Sets up the text objects' fonts and places the message window; 1.
int HudTextSetup(const QVidRect* renderRect, const QVidRect* windowRect);
// Null keeps the rectangle held before.
void HudSetViewRects(const QVidRect* renderRect, const QVidRect* windowRect);
void HudTextWindowsShow();
void HudTextWindowsHide();
bool HudTextWindowsShown();
// 0 off (lines emptied and hidden), 1 on, 2 fill the lines (each frame).
void HudStatsOverlay(int command);
bool HudStatsOverlayOn();
// The developer commands of the key handler: 138 the frame-rate counter,
// 139 the statistics overlay. False for any other command.
constexpr int kHudCommandFrameRate = 138;
constexpr int kHudCommandStats = 139;
bool HudDeveloperCommand(int command);

// ---- loading ----
// The mission loader hands the text objects to its thread with Begin, before
// the thread starts, and takes them back with End once it has seen the load
// event; in between the per-frame entry points leave them alone.
void HudTextLoadBegin();
void HudTextLoadEnd();
bool HudTextLoading();

// The loading progress table: off unless enabled; 18 steps.
struct HudProgressTable {
  bool enabled = false;
  int32_t count = 18;
  int32_t position = 0;
  float last = 0.0f;
  float fractions[19] = {};
};
HudProgressTable& HudLoadProgress();
void LoadProgressStep(const char* text);

// ---- per frame ----
void HudUpdate(float seconds);
void HudDraw(float seconds);
