/*
 * Runs the on-screen text that belongs to no single vehicle: one sliding message window, the
 * developer lines with a frame-rate counter, and the loading progress step. Message calls open the
 * window and add lines; HudUpdate moves it and runs its timer, and HudDraw updates it after the
 * followed vehicle's HUD and the developer text. The window exists between HudMessagesCreate and
 * HudMessagesDestroy, and the functions over it test for its absence. The developer objects sit in
 * one static built on first use.
 */
#include "HudText.h"
#include "HudWidgets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "AiPilot.h"
#include "CameraManager.h"
#include "DevTools.h"
#include "FrontEndStates.h"
#include "HudRoot.h"
#include "MultiplayerStates.h"
#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "gmod_idset.h"
#include "qloc.h"
#include "qvid.h"
#include "qwep.h"

namespace {

constexpr int kVisibleLines = 4;

CQHudMessageWindow* gWindow = nullptr;
QVidRect gRenderRect{0, 0, 640, 480};
QVidRect gWindowRect{0, 0, 640, 480};
// Set while the loader thread works on the text objects; HudUpdate, HudRenderZoom and HudDraw test
// it first and return at once.
std::atomic<bool> gLoading{false};

// Text of the frame-rate counter: frames counted over about a second.
class CQHudFrameRate : public CQTwoDText {
 public:
  CQHudFrameRate() : CQTwoDText("fps", 2, 12) {
    clip = QVidRect{2, 12, 62, 27};
    Hide();
  }
  void Update(float seconds) override {
    if (IsHidden()) return;
    elapsed += seconds;
    frames += 1.0f;
    if (elapsed >= 1.0f) {
      // Dividing by the real time corrects for the last frame running past the second: three
      // frames of 0.4 seconds reach 1.2, which gives 2.5. Until the first count is complete the
      // text shows 0.
      fps = frames / elapsed;
      elapsed = 0.0f;
      frames = 0.0f;
    }
    if (MultiplayerInMissionStarted())
      SetTextF("%1f (%d / %d / %d )", fps, 0, 0, MultiplayerRemotePlayerCount());
    else
      SetTextF("%.1f (%d/%d)", fps, VehicleUpdateCounter(), VehicleActiveCount() - 1);
    CQTwoDText::Update(seconds);
  }
  float elapsed = 0.0f, frames = 0.0f, fps = 0.0f;
};

struct DevText {
  CQTwoDObjectGroup group;
  std::unique_ptr<CQTwoDText> lines[kHudDevLines];
  CQHudFrameRate frameRate;
  bool shown = false;
  bool stats = false;
  DevText() {
    for (int i = 0; i < kHudDevLines; ++i) {
      lines[i] = std::make_unique<CQTwoDText>("", 5, 95 + 12 * i);
      lines[i]->Hide();
      group.AddObject(lines[i].get());
    }
  }
  // The group was given bare pointers to the lines, so they leave it before the unique_ptr array
  // frees them.
  ~DevText() {
    for (auto& line : lines) group.RemoveObject(line.get());
  }
};

DevText& dev() {
  static DevText text;
  return text;
}

HudProgressTable gProgress;

// A caller's own format; the result goes in as text.
__attribute__((format(printf, 1, 0))) void addFormatted(const char* format, va_list args) {
  char buffer[kQTwoDTextMax];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  gWindow->AddText(buffer);
}

void setFont(CQTwoDText* text, const char* face) {
  // A missing font leaves the object's previous one.
  if (CQWinFont* font = qImgWinFontFind(face)) text->SetFontRecord(font);
}

}  // namespace

// ---- the window ----

CQHudMessageWindow::CQHudMessageWindow() : CQTwoDTextList(kVisibleLines) {
  backdrop.Hide();
  CQTwoDTextList::Hide();
}

CQHudMessageWindow::~CQHudMessageWindow() = default;

void CQHudMessageWindow::SetPosition(int px, int py) {
  currentX = px;
  currentY = py;
  CQTwoDTextList::SetPosition(px, py);
  backdrop.Place(px - 4, py);
  backdrop.Resize(windowWidth, GetVisibleHeight());
}

// Centres the window, works out its two resting heights and puts it at the closed one. On a 640 by
// 480 screen with a width of 320, x is 160 and hiddenY is 481, just below the screen. An open
// window also jumps there, and Step slides it up again.
void CQHudMessageWindow::Place(int screenWidth, int screenHeight) {
  shownX = hiddenX = (screenWidth - windowWidth) / 2;
  shownY = screenHeight - GetVisibleHeight();
  hiddenY = screenHeight + 1;
  SetPosition(hiddenX, hiddenY);
}

void CQHudMessageWindow::SetOpen(bool on) {
  open = on ? 1 : 0;
  // Closing disarms the timer, so an old count can't flip the window later. Opening leaves the
  // timer as it is.
  if (!on) timer = -1.0f;
}

void CQHudMessageWindow::Show(float seconds) {
  if (seconds > 0.0f) {
    if (IsHidden() || !open) {
      timer = seconds;
      // A hidden window that is still open closes here.
      SetOpen(!open);
    } else if (timer > 0.0f && timer < seconds) {
      // A running timer is only lengthened: with 2 seconds left a request for 5 makes it 5, with 5
      // left a request for 2 changes nothing. A window opened without a timer stays untimed.
      timer = seconds;
    }
  }
  CQTwoDTextList::Show(-1.0f);
}

void CQHudMessageWindow::Step(float seconds) {
  if (timer > 0.0f) {
    timer -= seconds;
    if (timer <= 0.0f) SetOpen(!open);
  }
  // Whole pixels for this frame: 0.1 seconds at a speed of 60 moves 6.
  const int move = static_cast<int>(seconds * slideSpeed);
  if (open) {
    if (IsHidden()) CQTwoDTextList::Show(-1.0f);
    backdrop.Show(-1.0f);
    // y grows downwards, so opening subtracts. The clamp stops a long frame from carrying the
    // window past its resting place.
    if (currentY > shownY) SetPosition(currentX, std::clamp(currentY - move, shownY, hiddenY));
    return;
  }
  if (currentY < hiddenY) SetPosition(currentX, std::clamp(currentY + move, shownY, hiddenY));
  // The lines stay up during the slide and are dropped once the window is fully down. A list that
  // is already hidden is not cleared again, so lines added to it meanwhile are kept.
  if (currentY >= hiddenY) {
    if (!IsHidden()) ClearLines();
    CQTwoDTextList::Hide();
    backdrop.Hide();
  }
}

void CQHudMessageWindow::Update(float seconds) {
  if (IsHidden()) return;
  backdrop.Update(seconds);
  CQTwoDTextList::Update(seconds);
}

// ---- the functions over the one window ----

int HudMessagesCreate() {
  if (gWindow) return 1;
  gWindow = new CQHudMessageWindow();
  setFont(gWindow, "hud_messages");
  gWindow->backdrop.SetFill(HudPanelDefaultColour());
  gWindow->backdrop.SetAlpha(HudPanelDefaultAlpha());
  // Two nulls keep the stored rectangles; the call is here to place the new window for the current
  // screen.
  HudSetViewRects(nullptr, nullptr);
  return 1;
}

void HudMessagesDestroy() {
  delete gWindow;
  gWindow = nullptr;
}

CQHudMessageWindow* HudMessageWindow() { return gWindow; }

// Closes without the slide: the window jumps to its hidden place, and the next Step hides the list
// and the backdrop.
void HudMessagesReset() {
  if (!gWindow) return;
  gWindow->ClearLines();
  gWindow->SetOpen(false);
  gWindow->SetPosition(gWindow->hiddenX, gWindow->hiddenY);
}

void HudMessagesClear() {
  if (gWindow) gWindow->ClearLines();
}

void HudMessagesShow(int flag) { HudMessagesSetOpen(flag); }

void HudMessagesSetOpen(int flag) {
  if (gWindow) gWindow->SetOpen(flag != 0);
}

void HudMessagesToggle() {
  if (gWindow) gWindow->SetOpen(!gWindow->open);
}

void HudMessagePrintTimed(float seconds, const char* format, ...) {
  if (!gWindow || !format) return;
  gWindow->Show(seconds);
  va_list args;
  va_start(args, format);
  addFormatted(format, args);
  va_end(args);
}

void HudMessagePrintPlain(const char* format, ...) {
  if (!gWindow || !format) return;
  va_list args;
  va_start(args, format);
  addFormatted(format, args);
  va_end(args);
}

void HudMessagePrint(float seconds, int32_t id, ...) {
  if (!gWindow) return;
  // Show has already run, so the window opens even when the formatting yields nothing and no line
  // is added.
  gWindow->Show(seconds);
  char buffer[256];
  va_list args;
  va_start(args, id);
  const int32_t n = qLocFormatV(buffer, sizeof buffer, id, args);
  va_end(args);
  // The formatted message may hold a player's chosen name: it is text.
  if (n > 0) gWindow->AddText(buffer);
}

void HudMessagePrintText(float seconds, const char* text) {
  if (!gWindow || !text) return;
  gWindow->Show(seconds);
  gWindow->AddText(text);
}

void HudMessagesGetPosition(int32_t* x, int32_t* y) {
  if (x) *x = gWindow ? gWindow->currentX : 0;
  if (y) *y = gWindow ? gWindow->currentY : 0;
}

// ---- developer text ----

CQTwoDObjectGroup& HudDebugLines() { return dev().group; }

CQTwoDText* HudDebugLine(int line) {
  return line >= 0 && line < kHudDevLines ? dev().lines[line].get() : nullptr;
}

CQTwoDText& HudFrameRateText() { return dev().frameRate; }

void HudDevLineSet(int line, const char* text) {
  if (CQTwoDText* t = HudDebugLine(line)) t->SetText(text ? text : "");
}

int HudTextSetup(const QVidRect* renderRect, const QVidRect* windowRect) {
  DevConsoleTextSetup();
  for (auto& line : dev().lines) setFont(line.get(), "trov_string");
  setFont(&dev().frameRate, "trov_string");
  // The placement must come before the reset, which moves the window to the hiddenX and hiddenY
  // worked out there.
  HudSetViewRects(renderRect, windowRect);
  HudMessagesReset();
  return 1;
}

void HudSetViewRects(const QVidRect* renderRect, const QVidRect* windowRect) {
  if (renderRect) gRenderRect = *renderRect;
  if (windowRect) gWindowRect = *windowRect;
  if (!gWindow) return;
  const QVidRect* screen = qVidGetScreenRect();
  const int w = screen && screen->right > screen->left ? screen->right - screen->left : 640;
  const int h = screen && screen->bottom > screen->top ? screen->bottom - screen->top : 480;
  gWindow->Place(w, h);
}

void HudTextWindowsShow() {
  dev().shown = true;
  dev().group.SetActive(1);
}

void HudTextWindowsHide() {
  dev().shown = false;
  dev().group.SetActive(0);
}

bool HudTextWindowsShown() { return dev().shown; }

bool HudStatsOverlayOn() { return dev().stats; }

void HudStatsOverlay(int command) {
  DevText& d = dev();
  if (command == 0) {
    for (auto& line : d.lines) {
      line->SetText("");
      line->Hide();
    }
    d.stats = false;
    return;
  }
  if (command == 1) {
    d.stats = true;
    return;
  }
  if (command != 2 || !d.stats) return;
  // n is the next free line. Entries that do not apply take no line, so those after them move up.
  int n = 0;
  QIdSet zone{};
  gwCameraGetCurrentZone(&zone);
  switch (zone.count) {
    case 0: d.lines[n++]->SetText("Last Camera zones  none"); break;
    case 1: d.lines[n++]->SetTextF("Last Camera zones  %4d", zone.ids[0]); break;
    case 2: d.lines[n++]->SetTextF("Last Camera zones  %4d %4d", zone.ids[0], zone.ids[1]); break;
    case 3: d.lines[n++]->SetTextF("Last Camera zones  %4d %4d %4d", zone.ids[0], zone.ids[1], zone.ids[2]); break;
    default: break;
  }
  const int32_t models = gModGetModelCount();
  d.lines[n++]->SetTextF("node/m3d/matl: %d/%d, %d/%d, %d/%d", gwNodeGetLiveCount(), gwNodeGetPoolCapacity(),
                         models - gModGetUsedModelCount(), models, gModGetMaterialCount(),
                         gModGetMaterialArraySize());
  int32_t weapons[4] = {};
  qWepGetStats(weapons);
  d.lines[n++]->SetTextF("weapons: %d/%d (%d free) %d owners", weapons[2], weapons[0], weapons[1], weapons[3]);
  int32_t total = 0, freeBytes = 0;
  // The test for a non-zero total also guards the division. With a total of 2097152 and 524288
  // free the line reads 1536.00kb / 2048.00kb (75.00%).
  if (qVidHookTable.textureMemory && qVidHookTable.textureMemory(0, &total, &freeBytes) == 0 && total != 0) {
    const double used = static_cast<double>(total - freeBytes);
    d.lines[n++]->SetTextF("Texture: %.2fkb / %.2fkb (%.2f%%)", used / 1024.0, total / 1024.0, used / total * 100.0);
  }
  for (int i = 0; i < n; ++i) d.lines[i]->Show(-1.0f);
}

bool HudDeveloperCommand(int command) {
  DevText& d = dev();
  if (command == kHudCommandFrameRate) {
    if (d.frameRate.IsHidden())
      d.frameRate.Show(-1.0f);
    else
      d.frameRate.Hide();
    d.group.SetActive(d.frameRate.IsHidden() ? 0 : 1);
    return true;
  }
  if (command == kHudCommandStats) {
    HudStatsOverlay(d.stats ? 0 : 1);
    return true;
  }
  return false;
}

// ---- loading ----

void HudTextLoadBegin() { gLoading.store(true); }
void HudTextLoadEnd() { gLoading.store(false); }
bool HudTextLoading() { return gLoading.load(); }

HudProgressTable& HudLoadProgress() { return gProgress; }

void LoadProgressStep(const char* text) {
  HudProgressTable& t = gProgress;
  if (!t.enabled) return;
  // The table has one more fraction than its 18 steps, so position may rest on count itself. The
  // first call reports fractions[0] and moves to 1; from the nineteenth on, fractions[18] is
  // repeated. A larger count would read past the array.
  const int32_t at = std::clamp(t.position, 0, t.count);
  t.last = t.fractions[at];
  t.position = std::min(at + 1, t.count);
  BriefingProgressLine(text ? text : "");
  BriefingSetProgress(t.last);
}

// ---- per frame ----

namespace {

// Null when the followed vehicle gives no Trov; HudUpdate and HudDraw then still handle the text
// that needs no vehicle.
CQHud* followedHud() {
  CQTrov* trov = TrovFromVehicle(CameraFollowedVehicle());
  return trov ? TrovGetHud(trov) : nullptr;
}

}  // namespace

void HudUpdate(float seconds) {
  // While a load runs, the loader thread owns the window and the lines.
  if (HudTextLoading()) return;
  if (gWindow) gWindow->Step(seconds);
  if (CQHud* hud = followedHud()) hud->Update(seconds);
}

void HudRenderZoom(float seconds) {
  if (HudTextLoading()) return;
  if (CQHud* hud = followedHud()) HudWidgetsRenderZoom(hud, seconds);
}

void HudDraw(float seconds) {
  if (HudTextLoading()) return;
  if (CQHud* hud = followedHud()) hud->Draw(seconds);
  // Fills the lines before the group is updated below, so they hold this frame's figures. It does
  // nothing while the overlay is off.
  HudStatsOverlay(2);
  // The counter is not in the group, so it needs its own call, once per drawn frame.
  dev().frameRate.Update(seconds);
  dev().group.UpdateAll(seconds);
  if (gWindow) gWindow->Update(seconds);
  AiSquadMenuDraw(seconds);
  DevConsoleDraw(seconds);
}
