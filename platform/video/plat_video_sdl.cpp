// The SDL2 back end of the display: the front surface is uploaded to a
// streaming texture of the display format and drawn scaled to the window,
// keeping its aspect ratio. Vsync is off unless TROV_VSYNC=1.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat_core_internal.h"
#include "plat_video_internal.h"

namespace {

struct Presenter {
  uint32_t windowId = 0;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  Uint32 format = 0;
};

std::vector<Presenter>& presenters() {
  static std::vector<Presenter>* p = new std::vector<Presenter>;
  return *p;
}

bool envOn(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

void destroy(Presenter& p) {
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
}

void draw(Presenter& p) {
  if (!p.renderer || !p.texture) return;
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
}

// A window that was exposed or resized is drawn again from its texture.
bool onEvent(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return false;
  if (e.window.event != SDL_WINDOWEVENT_EXPOSED && e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return false;
  for (Presenter& p : presenters())
    if (p.windowId == e.window.windowID && SDL_GetWindowFromID(p.windowId)) draw(p);
  return false;
}

Presenter* presenterFor(SDL_Window* window) {
  static bool hooked = false;
  if (!hooked) {
    platcore::addSdlEventHandler(onEvent);
    hooked = true;
  }
  auto& all = presenters();
  // Forget presenters of windows that are gone (their renderers went with them).
  for (size_t i = 0; i < all.size();) {
    if (!SDL_GetWindowFromID(all[i].windowId))
      all.erase(all.begin() + static_cast<ptrdiff_t>(i));
    else
      ++i;
  }
  uint32_t id = SDL_GetWindowID(window);
  for (Presenter& p : all)
    if (p.windowId == id) return &p;
  Uint32 vsync = envOn("TROV_VSYNC") ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (!r) {
    std::fprintf(stderr, "platform: cannot draw into the window: %s\n", SDL_GetError());
    return nullptr;
  }
  Presenter p;
  p.windowId = id;
  p.renderer = r;
  all.push_back(p);
  return &all.back();
}

}  // namespace

void platvideo::sdlSetMode(PlatWindow* window, bool fullScreen, int w, int h) {
  SDL_Window* win = window->sdl;
  const bool desktop = fullScreen && !envOn("TROV_WINDOWED");
  if (desktop) {
    SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(win, 0);
    SDL_SetWindowSize(win, w, h);
  }
  SDL_ShowWindow(win);
  SDL_RaiseWindow(win);
  if (desktop) {
    // Without a window manager (a bare X server) nobody moves and sizes the
    // window over the display, yet SDL draws for the display's size.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win), &bounds) == 0) {
      SDL_SetWindowPosition(win, bounds.x, bounds.y);
      SDL_SetWindowSize(win, bounds.w, bounds.h);
    }
  }
  presenterFor(win);
}

void platvideo::sdlPresent(SDL_Window* window, const Picture& picture) {
  Presenter* p = presenterFor(window);
  if (!p) return;
  Uint32 format = picture.format555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  if (!p->texture || p->w != picture.width || p->h != picture.height || p->format != format) {
    if (p->texture) SDL_DestroyTexture(p->texture);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    p->texture = SDL_CreateTexture(p->renderer, format, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height);
    if (!p->texture) return;
    p->w = picture.width;
    p->h = picture.height;
    p->format = format;
    SDL_RenderSetLogicalSize(p->renderer, picture.width, picture.height);
  }
  SDL_UpdateTexture(p->texture, nullptr, picture.pixels, picture.pitch);
  draw(*p);
}

void platvideo::sdlRelease(PlatWindow* window, bool fullScreen) {
  SDL_Window* win = window->sdl;
  uint32_t id = SDL_GetWindowID(win);
  auto& all = presenters();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].windowId == id) {
      destroy(all[i]);
      all.erase(all.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  if (fullScreen) SDL_SetWindowFullscreen(win, 0);
}
