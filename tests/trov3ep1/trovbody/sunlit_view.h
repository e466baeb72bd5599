// A small picture of a world under a low sun, drawn by the software renderer
// from one camera: the frame of the golden images of walkers in the open.
#pragma once

#include <cstdint>
#include <vector>

#include "gcls.h"
#include "qrndr.h"
#include "qvid.h"

namespace walkertest {

class SunlitView {
 public:
  static constexpr uint16_t kSky = 0x867D;
  SunlitView(gwNode* world, int width, int height, float fov)
      : w(width), h(height), pixels(static_cast<size_t>(width * height), kSky), world_(world) {
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrBindFlags(nullptr, -1);
    QVidRect rect{0, 0, width, height};
    qRndrSetTarget(pixels.data(), &rect, 16, width * 2);
    qRndrOpen();
    qRndrHseOpen(height);
    gwNode* sun = gwLightNew();
    gwNodeSetName(sun, "sun");
    gwLightSetDirectedSource(sun);
    gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
    gwLightSetColor(sun, 1.0f, 0.95f, 0.85f);
    gwLightSetAmbient(sun, 0.35f);
    gwLightSetDiffuse(sun, 0.65f);
    gwWorldAddLight(world, sun);
    gwNode* window = gwWindowNew();
    gwWindowSetResolution(window, width, height);
    camera_ = gwCameraNew();
    gwCameraSetWorld(camera_, world);
    gwCameraSetWindow(camera_, window);
    gwCameraSetFOV(camera_, fov, fov * static_cast<float>(height) / static_cast<float>(width));
    gwCameraSetNearFarClip(camera_, 1.0f, 500.0f);
    gwCameraSetLODMultiplier(camera_, 1.0f);
  }
  ~SunlitView() {
    qRndrHseClose();
    qRndrShutdown();
  }
  SunlitView(const SunlitView&) = delete;
  SunlitView& operator=(const SunlitView&) = delete;

  // Draws the world from (x, y, z) turned by pitch and yaw.
  void Shoot(float x, float y, float z, float pitch, float yaw) {
    gwCameraSetTranslate(camera_, x, y, z);
    gwCameraSetRotate(camera_, pitch, yaw, 0.0f);
    gwSceneUpdate();
    gwWorldUpdate(world_);
    gwSceneRunActions();
    gwCameraRender(camera_, 0, 1);
  }

  const int w, h;
  std::vector<uint16_t> pixels;

 private:
  gwNode* world_;
  gwNode* camera_ = nullptr;
};

}  // namespace walkertest
