/*
 * Keeps a filled rectangle as a 16-bit picture with an alpha plane, both held in the panel's own
 * buffers, and draws it by one of two paths. Place and Resize set the rectangle and its corners;
 * once Resize has made the picture, a change of fill or opacity rewrites it through Refill. Draw
 * covers the software renderer and full opacity, DrawTranslucent covers the rest as a blended
 * quad, so a given state of the panel is drawn by just one of them.
 */
#include "HudPanel.h"

#include <cmath>

#include "qvid.h"

uint16_t HudPanelDefaultColour() { return qVidPackColor(0, 64, 0); }
float HudPanelDefaultAlpha() { return qTwoDIsHardware() ? 0.6f : 1.0f; }

CQHudPanel::CQHudPanel() : CQTwoDBitmap(false) {
  fill = HudPanelDefaultColour();
  opacity = static_cast<uint8_t>(HudPanelDefaultAlpha() * 255.0f);
}

CQHudPanel::~CQHudPanel() {
  // The picture record is the panel's own; the bitmap must not release it.
  if (image == &record_) {
    qTwoDFreeImageTiles(&record_);
    image = nullptr;
  }
  owned = 0;
}

void CQHudPanel::Corners() {
  const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
  const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
  corners[0] = {l, t, 0.9f};
  corners[1] = {l, b, 0.9f};
  corners[2] = {r, b, 0.9f};
  corners[3] = {r, t, 0.9f};
}

// Until Resize has made the picture its size counts as zero, so SetRect calls this first and lets
// Resize set the right and bottom edges.
void CQHudPanel::Place(int px, int py) {
  CQTwoDBitmap::SetPosition(px, py);
  const int w = made_ ? record_.width : 0, h = made_ ? record_.height : 0;
  rect = {px, py, px + w, py + h};
  Corners();
}

void CQHudPanel::Refill() {
  std::fill(pixels_.begin(), pixels_.end(), fill);
  std::fill(alpha_.begin(), alpha_.end(), opacity);
  record_.flags = Opaque() ? kHudPanelOpaqueFlags : kHudPanelTranslucentFlags;
  record_.alpha = Opaque() ? nullptr : alpha_.data();
  qTwoDMarkImageTiles(&record_);
}

void CQHudPanel::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  Corners();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Going from 100 by 20 to 50 by 40 keeps 2000 pixels of one colour, so nothing needs refilling.
  if (made_ && count == pixels_.size()) {
    // Same pixel count: the buffers hold, only the size changes.
    record_.width = static_cast<int16_t>(width);
    record_.height = static_cast<int16_t>(height);
    record_.pitch = width;
    qTwoDFreeImageTiles(&record_);
    return;
  }
  made_ = true;
  pixels_.assign(count, fill);
  alpha_.assign(count, opacity);
  record_.pixelCount = static_cast<int32_t>(count);
  record_.width = static_cast<int16_t>(width);
  record_.height = static_cast<int16_t>(height);
  record_.pitch = width;
  // The assign above may move the buffer, so the pointer is taken again; Refill does the same for
  // the alpha plane.
  record_.pixels = pixels_.data();
  qTwoDFreeImageTiles(&record_);
  image = &record_;
  owned = 0;
  Refill();
}

void CQHudPanel::SetRect(const QVidRect& r) {
  Place(r.left, r.top);
  Resize(r.right - r.left, r.bottom - r.top);
}

void CQHudPanel::SetFill(uint16_t packed) {
  fill = packed;
  if (made_) Refill();
}

void CQHudPanel::SetColour(int red, int green, int blue) { SetFill(qVidPackColor(red, green, blue)); }

void CQHudPanel::SetAlpha(float value) {
  // 0.6 gives 153; a value above 1 is not clamped but keeps its low byte.
  SetAlphaByte(static_cast<uint8_t>(static_cast<int>(std::floor(value * 255.0f)) & 0xFF));
}

void CQHudPanel::SetAlphaByte(uint8_t value) {
  opacity = value;
  if (made_) Refill();
}

void CQHudPanel::Draw(float seconds) {
  if (!qTwoDIsHardware() || opacity == 255) CQTwoDBitmap::Update(seconds);
}

void CQHudPanel::DrawTranslucent(float) {
  if (IsHidden() || !qTwoDIsHardware() || opacity == 255) return;
  qVidClearDepth(&rect);
  qVidBeginScene();
  DrawQuad();
  qVidD3DFlushTransparent();
  qVidEndScene();
}

void CQHudPanel::DrawQuad() {
  if (!qTwoDIsHardware() || opacity == 255) {
    CQTwoDBitmap::Draw();
    return;
  }
  if (!qVidWorkVertices) return;
  // Clockwise from the top right, as the flat-polygon hook expects.
  const QVec3 order[4] = {corners[3], corners[2], corners[1], corners[0]};
  for (int i = 0; i < 4; ++i) {
    QVidTLVertex& v = qVidWorkVertices[i];
    v = QVidTLVertex{};
    v.x = order[i].x;
    v.y = order[i].y;
    v.z = order[i].z;
    // The vertices are already in screen pixels, so no perspective division applies.
    v.rhw = 1.0f;
  }
  qVidVertexArray = qVidWorkVertices;
  if (qVidHookTable.flatPoly) qVidHookTable.flatPoly(fill, opacity, 4, 0);
}
