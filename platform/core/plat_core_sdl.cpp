// The SDL2 back end of the core: windows, their events as window messages,
// and message boxes.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "plat_app.h"
#include "plat_core_internal.h"
#include "plat_video_internal.h"

namespace {
// SDL events are drained by sdlPumpEvents, offered to the registered handlers first, and, if
// nobody consumes them, turned into messages on the core's queue. Window events also update the
// stored position, size and focus of the PlatWindow, so its fields follow what the desktop does.
// The window functions expect sdlStartVideo to have succeeded and, apart from sdlCreateWindow, a
// window that already has its SDL handle. Message boxes take their button set from the core and
// report 0 when SDL cannot show one.
bool gVideoStarted = false;

std::vector<platcore::SdlEventHandler>& handlers() {
  static std::vector<platcore::SdlEventHandler>* h = new std::vector<platcore::SdlEventHandler>;
  return *h;
}

void translateWindowEvent(const SDL_WindowEvent& e) {
  PlatWindow* w = platcore::windowBySdlId(e.windowID);
  // Events for windows the core does not list, such as one just destroyed, are dropped.
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // The field is set before the messages are posted, so a frame handling them can already
      // query the new state.
      w->focus = true;
      platMsgPost(w, kPlatMsgActivate, static_cast<uintptr_t>(kPlatActive), 0);
      platMsgPost(w, kPlatMsgSetFocus, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      w->focus = false;
      platMsgPost(w, kPlatMsgActivate, static_cast<uintptr_t>(kPlatInactive), 0);
      platMsgPost(w, kPlatMsgKillFocus, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      w->w = e.data1;
      w->h = e.data2;
      // Width goes in the low half and height in the high half: 640 by 480 packs to 480 * 65536 +
      // 640 = 31457920.
      platMsgPost(w, kPlatMsgSize, 0, platMakeLong(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w->minimised = true;
      // A first parameter of 1 marks the minimised case; the size sent is the last one known.
      platMsgPost(w, kPlatMsgSize, 1, platMakeLong(w->w, w->h));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      w->minimised = false;
      platMsgPost(w, kPlatMsgSize, 0, platMakeLong(w->w, w->h));
      break;
    case SDL_WINDOWEVENT_MOVED:
      w->x = e.data1;
      w->y = e.data2;
      // Positions can be negative on a desktop with several screens: -5 is packed as 0xFFFB, so
      // readers need platLoWordSigned and platHiWordSigned.
      platMsgPost(w, kPlatMsgMove, 0, platMakeLong(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      platMsgPost(w, kPlatMsgPaint, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      platMsgPost(w, kPlatMsgClose, 0, 0);
      break;
    default:
      break;
  }
}
}  // namespace

void platcore::addSdlEventHandler(SdlEventHandler h) { handlers().push_back(h); }
const std::vector<platcore::SdlEventHandler>& platcore::sdlEventHandlers() { return handlers(); }

bool platcore::sdlStartVideo() {
  // Repeated calls start SDL once, which keeps the single quit in sdlShutdown balanced.
  if (gVideoStarted) return true;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "platform: SDL video failed to start: %s\n", SDL_GetError());
    return false;
  }
  gVideoStarted = true;
  return true;
}

bool platcore::sdlCreateWindow(PlatWindow* w) {
  // The position 0, 0 asks for a centred window; if just one of the two is 0, both are taken
  // literally.
  int x = w->x == 0 && w->y == 0 ? SDL_WINDOWPOS_CENTERED : w->x;
  int y = w->x == 0 && w->y == 0 ? SDL_WINDOWPOS_CENTERED : w->y;
  // Created hidden, matching the visible flag's initial false; platWindowShow brings it up.
  w->sdl = SDL_CreateWindow(w->title.c_str(), x, y, w->w, w->h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w->sdl) {
    std::fprintf(stderr, "platform: cannot create a window: %s\n", SDL_GetError());
    return false;
  }
  w->sdlId = SDL_GetWindowID(w->sdl);
  // Reads back where the window really went, since a centred one would otherwise keep 0, 0 and
  // spoil the conversions between client and screen coordinates.
  SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
  return true;
}

void platcore::sdlDestroyWindow(PlatWindow* w) {
  SDL_DestroyWindow(w->sdl);
  // Only the SDL side is released here; the PlatWindow itself is deleted by platWindowDestroy.
  w->sdl = nullptr;
}

void platcore::sdlSetTitle(PlatWindow* w) { SDL_SetWindowTitle(w->sdl, w->title.c_str()); }

void platcore::sdlShow(PlatWindow* w, PlatShow how) {
  switch (how) {
    case PlatShow::Show: SDL_ShowWindow(w->sdl); break;
    case PlatShow::Hide: SDL_HideWindow(w->sdl); break;
    case PlatShow::Minimise: SDL_MinimizeWindow(w->sdl); break;
    case PlatShow::Restore:
      // Shown first, because Restore has to bring back a hidden window as well as a minimised one.
      SDL_ShowWindow(w->sdl);
      SDL_RestoreWindow(w->sdl);
      break;
  }
}

void platcore::sdlRaise(PlatWindow* w) { SDL_RaiseWindow(w->sdl); }

void platcore::sdlShowPicture(PlatWindow* w) {
  // Through the display's presenter: a window that has a renderer cannot also
  // hand out its own surface.
  if (w->picture.empty()) return;
  // The copy has no row padding, so its pitch is the width times two bytes.
  platvideo::sdlPresent(w->sdl, platvideo::Picture{w->picture.data(), w->pictureW, w->pictureH, w->pictureW * 2, false});
}

PlatRect platcore::sdlDesktopWorkArea() {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return PlatRect{0, 0, 1024, 768};
  return PlatRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

bool platcore::sdlPumpEvents() {
  bool any = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    any = true;
    bool consumed = false;
    // Handlers are asked in the order they were added, and the first that returns true keeps the
    // event from the rest and from the translation below.
    for (SdlEventHandler h : handlers())
      if (h(e)) {
        consumed = true;
        break;
      }
    if (consumed) continue;
    if (e.type == SDL_WINDOWEVENT) {
      translateWindowEvent(e.window);
    } else if (e.type == SDL_QUIT) {
      // The system asks the program to end: as the user closing the main window.
      if (PlatWindow* main = platMainWindow()) platMsgPost(main, kPlatMsgClose, 0, 0);
    }
  }
  return any;
}

bool platcore::sdlWaitEvent(uint32_t timeoutMs) {
  // With a null event SDL leaves what arrived in its queue, so the pump then finds it along with
  // the others.
  if (!SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs))) return false;
  return sdlPumpEvents();
}

int platcore::sdlMessageBox(PlatWindow* owner, const char* text, const char* caption, unsigned type) {
  std::vector<int> ids = boxButtons(type);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < ids.size(); ++i) {
    Uint32 flags = 0;
    // Return picks the first button and Escape the last. A box with a single button gets both
    // flags.
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == ids.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(SDL_MessageBoxButtonData{flags, ids[i], buttonText(ids[i])});
  }
  // The question icon and unknown icons stay with the information kind, as SDL has no kind for
  // questions.
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  unsigned icon = type & 0xF0;
  if (icon == kPlatIconError) kind = SDL_MESSAGEBOX_ERROR;
  if (icon == kPlatIconWarning) kind = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{kind, owner ? owner->sdl : nullptr, caption, text,
                          static_cast<int>(buttons.size()), buttons.data(), nullptr};
  int answer = 0;
  // 0 is not a button id; platMsgBox takes it as a sign to use the logged form.
  if (SDL_ShowMessageBox(&data, &answer) != 0) return 0;
  // A box closed without a button reports no positive id and counts as its last button: Cancel
  // where that comes last, No for Yes/No.
  return answer > 0 ? answer : ids.back();
}

void platcore::sdlShutdown() {
  if (gVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  gVideoStarted = false;
}
