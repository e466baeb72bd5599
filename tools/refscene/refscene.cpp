// The reference scene, built with the engine's own calls.
#include "refscene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "plat_app.h"
#include "plat_test.h"
#include "plat_video_test.h"
#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"

namespace refscene {

namespace {

// Builds a fixed test world of rolling terrain, towers and lamps through the engine's own calls,
// and renders it into a 16-bit 565 pixel buffer. The constructor opens the video device if one is
// asked for, then the renderer and model modules, then makes the textures and the world that uses
// them. Each render draws from wherever the camera was last placed, and both the software and the
// device path leave their picture in the same buffer, which writeBmp can save. Textures and tower
// placement come from fixed seeds, so equal options give the same scene.
constexpr float kCellSize = 100.0f;
constexpr int kQuads = 8;
constexpr double kTerrainCoplanar = 0.25;  // m
constexpr int kTexSize = 64;
constexpr uint16_t kSky = 0x9E9F;  // pale blue in 565

// The project's own 15-bit generator, for placement and texels.
struct Random {
  uint32_t state;
  // Unsigned arithmetic wraps modulo 2^32, and bits 16 to 30 are the result, 0..32767. Seed 11
  // steps to 3548745448 and returns 21381.
  int32_t next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
  // Both ends, 0 and 1, can occur.
  float unit() { return static_cast<float>(next()) / 32767.0f; }
};

// Clamping comes before the shifts, or a channel pushed out of range by noise would spill into its
// neighbour's bits. (94, 144, 74) becomes 11, 36, 9 and packs to 0x5C89.
uint16_t pack565(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace

// Each One points into itself: the entry at its image, the image at its texels, and the material
// at the entry. A One must therefore stay at its address, with its texels unresized, for as long
// as the engine draws with it.
struct Scene::Textures {
  struct One {
    QImage image{};
    QTextureEntry entry{};
    std::vector<uint16_t> texels;
  };
  One grass, rock, wall;
  QMaterial* grassMat = nullptr;
  QMaterial* rockMat = nullptr;
  QMaterial* wallMat = nullptr;

  // Noise over a base colour, with a darker grid for walls.
  static void make(One& t, int r, int g, int b, int spread, bool bricks, uint32_t seed) {
    Random rnd{seed};
    t.texels.resize(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; ++y)
      for (int x = 0; x < kTexSize; ++x) {
        // One offset in -spread..spread goes to all three channels, so the noise changes
        // brightness more than hue. Grass starts with 21381 % 37 - 18 = 14, giving (94, 144, 74).
        const int n = rnd.next() % (2 * spread + 1) - spread;
        int k = 0;
        // A joint row falls every 16 texels and upright joints every 32, shifted by half a brick
        // on odd courses: x = 0 and 32 in the first, 16 and 48 in the second. Both periods divide
        // 64, so the wall tiles without a break.
        if (bricks && (y % 16 == 0 || (x + (y / 16) * 16) % 32 == 0)) k = -60;
        t.texels[static_cast<size_t>(y * kTexSize + x)] = pack565(r + n + k, g + n + k, b + n + k);
      }
    t.image.width = t.image.height = kTexSize;
    t.image.pixelCount = kTexSize * kTexSize;
    // Counted in texels, unlike the render target's pitch, which is given in bytes.
    t.image.pitch = kTexSize;
    t.image.flags = kQImgFlag16Bit;
    t.image.pixels = t.texels.data();
    qRndrSetTextureMetrics(&t.image);
    t.entry.image = &t.image;
  }

  static QMaterial* material(One& t) {
    QMaterial m{};
    gModMaterialDefaults(&m);
    m.flags |= kQMatTextured;
    m.texture = &t.entry;
    return gModInternMaterial(&m);
  }

  Textures() {
    make(grass, 80, 130, 60, 18, false, 11);
    make(rock, 140, 130, 120, 24, false, 23);
    make(wall, 170, 110, 90, 12, true, 37);
    grassMat = material(grass);
    rockMat = material(rock);
    wallMat = material(wall);
  }
};

// A pure function of position, within 24 of zero. Neighbouring cells get matching heights along
// their shared edge, and towers, lamps and the camera use it to find the ground.
float Scene::groundHeight(float x, float z) {
  return 18.0f * std::sin(x * 0.0031f) * std::cos(z * 0.0023f) + 6.0f * std::sin((x + z) * 0.011f);
}

namespace {

const QIdSet kAnyZone{0, {kQIdAny, kQIdAny, kQIdAny}};

// Reads exactly four corners and lays the whole texture once over the quad. Callers order the
// corners so that the first edge crossed with the second points to the visible side: up for
// terrain, outwards for towers. Reversing the order would turn the face round.
void addQuad(QModel3D* m, const QVec3* corners, QMaterial* mat) {
  static const QTexCoord uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const QTexCoord* layers[1] = {uv};
  gModAddPolygon(m, 4, corners, nullptr, layers, 0, nullptr, 1, &mat, 0, 0, 0, &kAnyZone, nullptr);
}

// One terrain cell: 8 x 8 quads following the ground.
gwNode* terrainCell(int column, int row, QMaterial* grass, QMaterial* rock) {
  QModel3D* m = gModNewModel();
  // Rows run towards negative z, as the world's extents do: row 2 covers z = -200 to -300, in
  // quads 12.5 wide.
  const float x0 = static_cast<float>(column) * kCellSize, z0 = -static_cast<float>(row) * kCellSize;
  const float s = kCellSize / kQuads;
  for (int j = 0; j < kQuads; ++j)
    for (int i = 0; i < kQuads; ++i) {
      const float xa = x0 + static_cast<float>(i) * s, xb = xa + s;
      const float za = z0 - static_cast<float>(j) * s, zb = za - s;
      const QVec3 q[4] = {{xa, Scene::groundHeight(xa, za), za},
                          {xb, Scene::groundHeight(xb, za), za},
                          {xb, Scene::groundHeight(xb, zb), zb},
                          {xa, Scene::groundHeight(xa, zb), zb}};
      // Rock lies in diagonal stripes. Because 8 quads leave a remainder of 1 modulo 7, adding
      // column and row carries the stripes unbroken from one cell into the next.
      addQuad(m, q, ((i + j + column + row) % 7 == 0) ? rock : grass);
    }
  gModSetLightingFlag(m, 1);
  gwNode* n = gwObject3DNew();
  char name[32];
  std::snprintf(name, sizeof name, "cell%d_%d", column, row);
  gwNodeSetName(n, name);
  gwNodeSetModel(n, m);
  gwNodeSetAltitudeSurface(n, 1);
  return n;
}

// A tower of segments x rings wall quads around the y axis, standing on y = 0.
QModel3D* tower(int segments, int rings, float radius, float height, QMaterial* mat) {
  QModel3D* m = gModNewModel();
  const float step = 6.2831853f / static_cast<float>(segments);
  for (int k = 0; k < rings; ++k) {
    const float y0 = height * static_cast<float>(k) / static_cast<float>(rings);
    const float y1 = height * static_cast<float>(k + 1) / static_cast<float>(rings);
    const float r0 = radius * (1.0f - 0.3f * static_cast<float>(k) / static_cast<float>(rings));
    const float r1 = radius * (1.0f - 0.3f * static_cast<float>(k + 1) / static_cast<float>(rings));
    for (int i = 0; i < segments; ++i) {
      const float a = step * static_cast<float>(i), b = a + step;
      const QVec3 q[4] = {{r0 * std::sin(a), y0, r0 * std::cos(a)},
                          {r0 * std::sin(b), y0, r0 * std::cos(b)},
                          {r1 * std::sin(b), y1, r1 * std::cos(b)},
                          {r1 * std::sin(a), y1, r1 * std::cos(a)}};
      addQuad(m, q, mat);
    }
  }
  gModSetLightingFlag(m, 1);
  return m;
}

gwNode* modelNode(const char* name, QModel3D* model) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  gwNodeSetModel(n, model);
  return n;
}

gwNode* lodNode(const char* name, float nearDist, float farDist, gwNode* child) {
  gwNode* n = gwLODNew();
  gwNodeSetName(n, name);
  gwLODAddChild(n, child);
  gwLODSetDistanceSwitch(n, 1);
  // The switch distances are kept squared but outer is not: 250 to 1600 is stored as 62500,
  // 2560000 and 1600. The cast holds only because the node came from gwLODNew.
  auto* d = static_cast<gwLODData*>(n->classData);
  d->nearSq = nearDist * nearDist;
  d->farSq = farDist * farDist;
  d->outer = farDist;
  return n;
}

}  // namespace

// Matches exactly, including case. A null text is refused like an unknown word, and *device3D is
// written only on success.
bool parsePath(const char* text, bool* device3D) {
  const std::string t = text ? text : "";
  if (t != "software" && t != "3d") return false;
  *device3D = t == "3d";
  return true;
}

// The video module on the headless platform's reference device.
struct Scene::Device {
  PlatFrame frame;
  // Set only when openDevice started the test platform, so the destructor leaves alone one that
  // was already running.
  bool ownsPlatform = false;
  // Set as soon as qVidOpen succeeds, even if a later check fails, so that the destructor closes
  // the video module.
  bool open = false;
  int mergeBefore = 0;  // the video open turns the model merger on
};

// On failure device_ stays set: the destructor still needs it to undo the steps already taken, and
// render() to know that the software path was not asked for.
bool Scene::openDevice() {
  device_ = std::make_unique<Device>();
  Device& d = *device_;
  // Must be read before qVidOpen, which changes it.
  d.mergeBefore = gModGetMergeEnable();
  if (!platTestActive()) {
    platTestBegin(PlatTestOptions{});
    d.ownsPlatform = true;
  }
  platTestSetVideoOptions(PlatTestVideoOptions{});
  qVidInitGlobals();
  // The display modes the video module knows, smallest first.
  struct Mode {
    int type, width, height;
  };
  static const Mode kModes[] = {{3, 320, 240}, {5, 640, 480}, {6, 800, 600}, {7, 1024, 768}, {9, 1280, 1024}};
  int type = 0;
  // Takes the first mode that holds the picture in both directions: 700 x 500 gets 800 x 600.
  // Anything above 1280 x 1024 leaves type at 0, and the open fails before a window is made.
  for (const Mode& m : kModes) {
    if (options_.width <= m.width && options_.height <= m.height) {
      type = m.type;
      break;
    }
  }
  if (type == 0 || !d.frame.Create("refscene", "refscene", 640, 480, 0, 0) || qVidSelectDevice(0) != 1) return false;
  // Success is 0 here, but 1 for qVidSelectDevice above.
  if (qVidOpen(d.frame.Window(), 1, 1, type) != 0) return false;
  d.open = true;
  if (options_.pointSampling) qVidSetFiltering(0);
  return qVidGetDevice3D() != nullptr;
}

Scene::Scene(const Options& options) : options_(options) {
  pixels_.assign(static_cast<size_t>(options_.width * options_.height), kSky);
  // The same 5-6-5 layout that pack565 writes and writeBmp unpacks.
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qVidRenderMode = 0;
  // Comes before the textures, whose hardware copies are created on the open device. If it fails,
  // the world is still built, but render() yields only sky.
  if (options_.device3D) ok_ = openDevice();
  qRndrInit();
  qRndrBindFlags(nullptr, -1);
  QVidRect rect{0, 0, options_.width, options_.height};
  qRndrSetTarget(pixels_.data(), &rect, 16, options_.width * 2);
  qRndrOpen();
  qRndrHseOpen(options_.height);
  gModInit();
  gModStart();
  gClsInit();
  gwSetDeferredDelete(1);
  textures_ = std::make_unique<Textures>();
  if (device_ && ok_) {
    for (Textures::One* t : {&textures_->grass, &textures_->rock, &textures_->wall}) {
      t->entry.hwTexture = qVidCreateTexture(&t->entry);
      ok_ = ok_ && t->entry.hwTexture;
    }
  }

  const int cells = options_.cells;
  const float size = kCellSize * static_cast<float>(cells);
  world_ = gwWorldNew();
  gwNodeSetName(world_, "refworld");
  gwWorldSetExtents(world_, size, -size);
  gwWorldSetPartition(world_, kCellSize, -kCellSize);
  gwWorldSetPartitionInclusionTolerance(world_, 1.0f, 1.0f);
  // The ground's quads bend by a few centimetres: within this tolerance they
  // stay quads rather than being cut into triangles.
  const double coplanar = gModGetCoplanarTolerance();
  gModSetCoplanarTolerance(kTerrainCoplanar);
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c)
      gwWorldAddChild(world_, terrainCell(c, r, textures_->grassMat, textures_->rockMat));
  // Put back before the towers are built, so the loose tolerance applies to the terrain alone.
  gModSetCoplanarTolerance(coplanar);

  // All towers draw from one sequence, five numbers each. Adding, dropping or reordering a draw
  // changes every tower after it and so the reference picture.
  Random rnd{4242};
  for (int i = 0; i < options_.objects; ++i) {
    const int segments = 10 + rnd.next() % 41;  // 10..50: 100..500 polygons near
    const float radius = 3.0f + 3.0f * rnd.unit();
    const float height = 12.0f + 20.0f * rnd.unit();
    // Keeps tower centres 50 inside the terrain's edge. With a single cell the range shrinks to
    // nothing and all of them stand at (50, -50).
    const float x = 50.0f + (size - 100.0f) * rnd.unit();
    const float z = -50.0f - (size - 100.0f) * rnd.unit();
    char name[32];
    std::snprintf(name, sizeof name, "tower%d", i);
    gwNode* place = gwObject3DNew();
    gwNodeSetName(place, name);
    // The two levels meet at 250, so one takes over where the other ends. A tower of 22 segments
    // has 220 quads near and 5 x 2 = 10 far; the minimum of 4 segments keeps the thinnest ones
    // solid.
    gwNode* hi = lodNode("near", 0, 250, modelNode("hi", tower(segments, 10, radius, height, textures_->wallMat)));
    gwNode* lo = lodNode("far", 250, 1600,
                         modelNode("lo", tower(std::max(segments / 4, 4), 2, radius, height, textures_->wallMat)));
    gwObject3DAddChild(place, hi);
    gwObject3DAddChild(place, lo);
    // Sunk by 1 because the ground is sampled only at the centre; on a slope the downhill side of
    // the base would otherwise hang in the air.
    gwObject3DTranslate(place, x, groundHeight(x, z) - 1.0f, z);
    gwWorldAddChild(world_, place);
  }

  gwNode* sun = gwLightNew();
  gwNodeSetName(sun, "sun");
  gwLightSetDirectedSource(sun);
  gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
  gwLightSetColor(sun, 1.0f, 0.95f, 0.85f);
  gwLightSetAmbient(sun, 0.35f);
  gwLightSetDiffuse(sun, 0.65f);
  gwWorldAddLight(world_, sun);
  for (int i = 0; i < 8; ++i) {
    gwNode* l = gwLightNew();
    char name[32];
    std::snprintf(name, sizeof name, "lamp%d", i);
    gwNodeSetName(l, name);
    gwLightSetPointSource(l);
    // Steps of 0.785, about an eighth of a turn, set the lamps on a circle of radius 600 round the
    // terrain's middle.
    const float x = size * 0.5f + 600.0f * std::sin(static_cast<float>(i) * 0.785f);
    const float z = -size * 0.5f - 600.0f * std::cos(static_cast<float>(i) * 0.785f);
    gwLightSetTranslate(l, x, groundHeight(x, z) + 15.0f, z);
    // The three bits of i pick high or low for red, green and blue, so all eight lamps differ:
    // lamp 5 gets 1.0, 0.5, 1.0.
    gwLightSetColor(l, (i & 1) ? 1.0f : 0.4f, (i & 2) ? 1.0f : 0.5f, (i & 4) ? 1.0f : 0.4f);
    gwLightSetDiffuse(l, 0.5f);
    gwLightSetAmbient(l, 0.1f);
    gwLightSetRanges(l, 40.0f, 120.0f);
    gwWorldAddLight(world_, l);
  }

  gwWorldSetFogColor(world_, 0.62f, 0.82f, 0.98f);
  // The fog ends where the camera's far clip lies, and its colour nearly equals kSky, so distant
  // ground fades into the sky instead of being cut off visibly.
  gwWorldSetFogRange(world_, 700.0f, 1500.0f);
  gwWorldSetFogState(world_, 1);

  window_ = gwWindowNew();
  gwWindowSetResolution(window_, options_.width, options_.height);
  camera_ = gwCameraNew();
  gwNodeSetName(camera_, "refcamera");
  gwCameraSetWorld(camera_, world_);
  gwCameraSetWindow(camera_, window_);
  // The second angle is the first scaled by height over width: 640 x 480 gives 90 and 67.5
  // degrees.
  gwCameraSetFOV(camera_, 1.5708f, 1.5708f * static_cast<float>(options_.height) / static_cast<float>(options_.width));
  gwCameraSetNearFarClip(camera_, 1.0f, 1500.0f);
  gwCameraSetLODMultiplier(camera_, 1.0f);
  gwSceneUpdate();
  gwWorldUpdate(world_);
  placeCamera(0, 1);
}

// The hardware textures go while the video module is still open, the window after the module has
// closed, and the platform last. The texels outlive all these calls, since members are destroyed
// after this body.
Scene::~Scene() {
  gClsSceneFree();
  gModShutdown();
  qRndrHseClose();
  qRndrShutdown();
  if (device_) {
    for (Textures::One* t : {&textures_->grass, &textures_->rock, &textures_->wall}) qVidFreeTexture(t->entry.hwTexture);
    if (device_->open) qVidClose();
    qVidFreeWorkBuffer();
    gModSetMergeEnable(device_->mergeBefore);
    device_->frame.DestroyWindow();
    if (device_->ownsPlatform) platTestEnd();
  }
}

void Scene::placeCamera(float x, float y, float z, float pitch, float yaw) {
  gwCameraSetTranslate(camera_, x, y, z);
  gwCameraSetRotate(camera_, pitch, yaw, 0);
  // render() does not update the scene itself, so each move has to end with this call.
  gwSceneUpdate();
}

void Scene::placeCamera(int32_t frame, int32_t frames) {
  // A slow circle about the middle of the terrain, looking ahead, the height
  // above ground swinging between 10 and 20 m.
  const float size = kCellSize * static_cast<float>(options_.cells);
  // Frame equal to frames lands on frame 0 again, so a run of 0..frames-1 closes its lap without a
  // repeated picture. A frames of zero or less gives the starting point.
  const float t = frames > 0 ? static_cast<float>(frame) / static_cast<float>(frames) : 0.0f;
  const float angle = 6.2831853f * t;
  const float radius = size * 0.3f;
  const float x = size * 0.5f + radius * std::cos(angle);
  const float z = -size * 0.5f + radius * std::sin(angle);
  const float y = groundHeight(x, z) + 15.0f + 5.0f * std::sin(angle * 3.0f);
  // Moving along +angle: the heading (yaw 0 looks along -z) is the tangent.
  const float dx = -std::sin(angle), dz = std::cos(angle);
  // Yaw turns the view to (-sin yaw, -cos yaw), hence both signs. At angle 0 the camera moves
  // along +z and yaw is pi; a quarter lap on it moves along -x and yaw is pi / 2.
  const float yaw = std::atan2(-dx, -dz);
  placeCamera(x, y, z, -0.08f, yaw);
}

void Scene::clearToSky() {
  // One row by hand, the rest copied from it: the copy runs at memory speed.
  const size_t w = static_cast<size_t>(options_.width);
  // A width of zero would keep the copy loop from advancing. The loop also relies on the buffer
  // holding whole rows, as the constructor sizes it.
  if (pixels_.size() < w || w == 0) return;
  std::fill_n(pixels_.begin(), w, kSky);
  for (size_t at = w; at < pixels_.size(); at += w) std::memcpy(&pixels_[at], pixels_.data(), w * sizeof(uint16_t));
}

void Scene::render() {
  // Locking a video buffer points the renderer at that buffer: draw into ours.
  QVidRect rect{0, 0, options_.width, options_.height};
  qRndrSetTarget(pixels_.data(), &rect, 16, options_.width * 2);
  clearToSky();
  gwSceneRunActions();
  if (!device_) {
    gwCameraRender(camera_, 0, 1);
    ++qVidFrameCount;
    return;
  }
  // With a failed device the picture stays plain sky and the frame count does not move.
  if (!ok_) return;
  // The picture is drawn in the render buffer's top-left corner (the
  // window's resolution is the picture's) and copied out.
  qVidSetClearColor(kSky);
  qVidClearRenderBuffer(nullptr);
  qVidClearDepth(nullptr);
  gwCameraRenderDirect3D(camera_, 0);
  // Zero means locked. The copy goes row by row because the buffer's pitch is in bytes and need
  // not equal the picture's width; if the lock fails, the sky from clearToSky remains.
  if (qVidLockRenderBuffer() == 0) {
    const auto* base = reinterpret_cast<const uint8_t*>(qVidRenderBufferDesc.pixels);
    for (int32_t y = 0; y < options_.height; ++y)
      std::memcpy(&pixels_[static_cast<size_t>(y * options_.width)], base + static_cast<ptrdiff_t>(y) * qVidRenderBufferDesc.pitch,
                  static_cast<size_t>(options_.width) * sizeof(uint16_t));
    qVidUnlockRenderBuffer();
  }
  ++qVidFrameCount;
}

// Writes a 24-bit BMP. Pixels must hold at least width x height values; a failed open, write or
// close returns false, and a partly written file may remain.
bool writeBmp(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // BMP rows are padded to a multiple of 4 bytes: 641 pixels take 1923 bytes and are stored in
  // 1924.
  const int32_t row = (width * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(row * height);
  uint8_t h[54] = {};
  auto put32 = [&](int at, uint32_t v) {
    // Lowest byte first, as the format wants, whatever the host's byte order.
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  h[26] = 1;
  h[28] = 24;
  put32(34, dataSize);
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  std::vector<uint8_t> line(static_cast<size_t>(row), 0);
  // A positive height in the header means the bottom row comes first.
  for (int32_t y = height - 1; y >= 0 && ok; --y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t p = pixels[static_cast<size_t>(y * width + x)];
      const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      // Stored as blue, green, red. Scaling by 255 / 31 maps full intensity to 255, where a plain
      // shift would stop at 248. Padding bytes past the last pixel keep their initial zero.
      line[static_cast<size_t>(x * 3)] = static_cast<uint8_t>(b * 255 / 31);
      line[static_cast<size_t>(x * 3 + 1)] = static_cast<uint8_t>(g * 255 / 63);
      line[static_cast<size_t>(x * 3 + 2)] = static_cast<uint8_t>(r * 255 / 31);
    }
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  // The close comes first so that it happens even after a failed write; it also reports errors
  // from data still buffered.
  return std::fclose(f) == 0 && ok;
}

}  // namespace refscene
