// The HUD's backdrop panel: a filled rectangle behind the message window,
// the lists, the objectives page and the camera views; translucent with the
// 3D device, opaque with the software renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "qimg.h"
#include "qmath.h"
#include "qtwod.h"

// Packed from (0, 64, 0).
uint16_t HudPanelDefaultColour();
// 0.6 with the 3D device, 1.0 with the software renderer.
float HudPanelDefaultAlpha();

// Image flags of the panel's picture: opaque 16-bit, or with its alpha plane.
constexpr uint8_t kHudPanelOpaqueFlags = 97;
constexpr uint8_t kHudPanelTranslucentFlags = 99;

class CQHudPanel : public CQTwoDBitmap {
 public:
  CQHudPanel();
  ~CQHudPanel() override;

  void SetPosition(int x, int y) override { Place(x, y); }
  void Update(float seconds) override { Draw(seconds); }
  void OnNotify(int value) override { DrawTranslucent(static_cast<float>(value)); }
  const QVidRect* GetBounds() override { return &rect; }

  void Place(int x, int y);
  void Resize(int width, int height);
  void SetRect(const QVidRect& r);
  const QVidRect& GetRect() const { return rect; }
  void SetFill(uint16_t packed);
  void SetColour(int red, int green, int blue);
  void SetAlpha(float value);
  void SetAlphaByte(uint8_t value);
  // The bitmap's own draw stays reachable beside the per-frame one.
  using CQTwoDBitmap::Draw;
  void Draw(float seconds);
  void DrawTranslucent(float seconds);
  // One flat quad (or the bitmap draw); batching callers wrap it in their own scene.
  void DrawQuad();
  bool Opaque() const { return opacity > 253; }

  QVidRect rect{};
  QVec3 corners[4]{};
  uint16_t fill = 0;
  uint8_t opacity = 255;

 private:
  void Refill();
  void Corners();
  QImage record_{};
  bool made_ = false;
  std::vector<uint16_t> pixels_;
  std::vector<uint8_t> alpha_;
};
