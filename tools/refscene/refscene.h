// The reference scene: a fixed world built from the engine's own calls, so
// that the time a frame takes means something from build to build. A
// terrain of 64 x 64 partition cells, each a textured, lit grid of 8 x 8
// quads with gentle height; 400 objects of 100 to 500 polygons with two
// levels of detail; the sun and 8 point lights; fog; and a camera flying a
// fixed path 10 to 20 m above the ground, far clip 1500 m. Textures are
// made in code. Deterministic: fixed seeds, no threads. It draws through the
// software renderer or, headless, through the platform's reference 3D device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct gwNode;

namespace refscene {

struct Options {
  int32_t width = 640, height = 480;
  int32_t cells = 64;  // per side
  int32_t objects = 400;
  bool device3D = false;  // the 3D device's path instead of the software renderer
  bool pointSampling = false;  // 3D device: point-sampled textures, as the software renderer samples
};

// "software" or "3d" as a path; false for anything else.
bool parsePath(const char* text, bool* device3D);

class Scene {
 public:
  // Starts the renderer, the model module and the scene graph on a 565
  // target of the given size and builds the world. On the 3D device's path
  // the video module is opened headless on the smallest display mode that
  // holds the picture (ok() is false when none does or it cannot open).
  explicit Scene(const Options& options);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Places the camera at step `frame` of a path of `frames` steps.
  void placeCamera(int32_t frame, int32_t frames);
  // Places the camera at an explicit pose (position, pitch and yaw).
  void placeCamera(float x, float y, float z, float pitch, float yaw);
  // Clears its picture to the sky and draws one frame into it (whatever the
  // renderer's target was before); advances the frame count.
  void render();

  bool ok() const { return ok_; }
  const std::vector<uint16_t>& pixels() const { return pixels_; }
  int32_t width() const { return options_.width; }
  int32_t height() const { return options_.height; }
  gwNode* world() const { return world_; }
  gwNode* camera() const { return camera_; }
  // Ground height of the terrain function.
  static float groundHeight(float x, float z);

 private:
  struct Textures;
  struct Device;
  void clearToSky();
  bool openDevice();
  Options options_;
  std::vector<uint16_t> pixels_;
  std::unique_ptr<Textures> textures_;
  std::unique_ptr<Device> device_;
  bool ok_ = true;
  gwNode* world_ = nullptr;
  gwNode* camera_ = nullptr;
  gwNode* window_ = nullptr;
};

// A 24-bit BMP of a 565 picture; false when the file cannot be written.
bool writeBmp(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width, int32_t height);

}  // namespace refscene
