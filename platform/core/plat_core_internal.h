// Shared between the core's own files; nothing outside platform/ includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_core.h"

struct SDL_Window;
union SDL_Event;

struct PlatWindow {
  PlatFrame* frame = nullptr;
  std::string title;
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = false;
  bool minimised = false;
  bool focus = false;
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  std::vector<uint16_t> picture;
  int pictureW = 0, pictureH = 0;
};

namespace platcore {

// The SDL back end (plat_core_sdl.cpp). Every function is only called when
// the back end is not headless.
bool sdlStartVideo();
bool sdlCreateWindow(PlatWindow* w);
void sdlDestroyWindow(PlatWindow* w);
void sdlSetTitle(PlatWindow* w);
void sdlShow(PlatWindow* w, PlatShow how);
void sdlRaise(PlatWindow* w);
void sdlShowPicture(PlatWindow* w);
PlatRect sdlDesktopWorkArea();
// Turns waiting SDL events into window messages (and hands input events to
// the handlers below); returns true when any arrived.
bool sdlPumpEvents();
bool sdlWaitEvent(uint32_t timeoutMs);
int sdlMessageBox(PlatWindow* owner, const char* text, const char* caption, unsigned type);
void sdlShutdown();

// Other platform modules (input) see SDL events before the core drops them.
using SdlEventHandler = bool (*)(const SDL_Event& e);  // true: consumed
void addSdlEventHandler(SdlEventHandler h);
const std::vector<SdlEventHandler>& sdlEventHandlers();

// The headless input back end plays its script's due events at every peek.
using HeadlessPump = void (*)();
void addHeadlessPump(HeadlessPump p);
void runHeadlessPumps();

PlatWindow* windowBySdlId(uint32_t id);
std::vector<PlatWindow*>& windows();

// Message boxes: the buttons a box type offers, first one first.
std::vector<int> boxButtons(unsigned type);
const char* buttonText(int id);

// Leak counts for the test scope.
int openThreadCount();
int openEventCount();

}  // namespace platcore
