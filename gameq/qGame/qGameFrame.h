// The engine's main window. It turns window events into engine calls and,
// when constructed, redirects the logs into files named after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_app.h"

class CQGameApp;

// The frame's first window title.
std::string qAppCompanyName();
// The number of the registered "QueryCancelAutoplay" message.
uint32_t qAppAutoplayMessage();

class CQGameFrame : public PlatFrame {
 public:
  explicit CQGameFrame(const char* name);
  ~CQGameFrame() override;

  // The engine's own dynamic creation makes a frame logging as "gameq".
  static const char* RuntimeClassName() { return "CQGameFrame"; }
  static CQGameFrame* CreateObject();

  CQGameApp* Application() const { return m_application; }

  int OnCreate() override;
  void OnDestroy() override;
  void OnClose() override;
  void OnPaint() override;
  void OnSize(int kind, int w, int h) override;
  void OnMove(int x, int y) override;
  void OnActivate(int state, bool minimised) override;
  intptr_t OnCdNotify(uint32_t flags, uint32_t device) override;
  intptr_t OnRegistered(uint32_t id, uintptr_t w, intptr_t l) override;

  void SyncVideoWindow();

 protected:
  friend class CQGameApp;
  CQGameApp* m_application = nullptr;

  // The picture shown behind the window before a video mode is up (16-bit
  // pixels); empty when the program carries none.
  std::vector<uint16_t> m_bitmap;
  int m_bitmapWidth = 0;
  int m_bitmapHeight = 0;
};
