// Golden images of the reference scene at 64 x 48: views along the camera
// path, a steep view that clips the terrain at the near plane, and close
// and distant views of a tower that pick its two levels of detail. Set
// TROV_UPDATE_GOLDEN=1 to write the images anew (see golden/README.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gcls.h"
#include "refscene.h"
#include "trov_test.h"

#ifdef TROV_GOLDEN_DIR

namespace {

constexpr int kW = 64, kH = 48;

// Golden file: "TRG1", width and height (16-bit), then the 565 pixels, all little-endian.
std::vector<uint16_t> readGolden(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *ok = b.size() == 8 + kW * kH * 2 && b[0] == 'T' && b[1] == 'R' && b[2] == 'G' && b[3] == '1' &&
        (b[4] | b[5] << 8) == kW && (b[6] | b[7] << 8) == kH;
  std::vector<uint16_t> px;
  if (!*ok) return px;
  for (size_t i = 8; i + 1 < b.size(); i += 2) px.push_back(static_cast<uint16_t>(b[i] | b[i + 1] << 8));
  return px;
}

void writeGolden(const std::string& path, const std::vector<uint16_t>& px) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t head[8] = {'T', 'R', 'G', '1', kW & 255, kW >> 8, kH & 255, kH >> 8};
  out.write(reinterpret_cast<const char*>(head), 8);
  for (uint16_t p : px) {
    const char two[2] = {static_cast<char>(p & 255), static_cast<char>(p >> 8)};
    out.write(two, 2);
  }
}

struct View {
  const char* name;
  bool onPath;
  int frame, frames;  // on the path
  float x, y, z, pitch, yaw;  // else
};

class Golden : public trovtest::HeadlessTest {};

TEST_F(Golden, ReferenceSceneViews) {
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  refscene::Scene scene(o);
  gwNode* tower = gwListFindByName(kGwListAll, "tower0");
  ASSERT_NE(tower, nullptr);
  float tx = 0, ty = 0, tz = 0;
  gwObject3DGetTranslate(tower, &tx, &ty, &tz);
  const float side = tz < -3200 ? 1.0f : -1.0f;  // yaw 0 looks along -z
  const float yaw = side > 0 ? 0.0f : 3.14159265f;
  const View views[] = {
      {"path0", true, 0, 4, 0, 0, 0, 0, 0},
      {"path1", true, 1, 4, 0, 0, 0, 0, 0},
      {"steep", false, 0, 0, 3200, refscene::Scene::groundHeight(3200, -3200) + 3, -3200, -1.2f, 0.5f},
      // The tower from 40 m (near model) and, zoomed in, from 300 m (far
      // model), seen from the side of the world's middle.
      {"tower_near", false, 0, 0, tx, ty + 10, tz + 40 * side, 0, yaw},
      {"tower_far", false, 0, 0, tx, ty + 10, tz + 300 * side, 0, yaw},
  };
  const bool update = std::getenv("TROV_UPDATE_GOLDEN") != nullptr;
  for (const View& v : views) {
    if (v.onPath)
      scene.placeCamera(v.frame, v.frames);
    else
      scene.placeCamera(v.x, v.y, v.z, v.pitch, v.yaw);
    const float zoom = std::string(v.name) == "tower_far" ? 6.0f : 1.0f;
    gwCameraSetZoom(scene.camera(), zoom, zoom);
    scene.render();
    const std::string path = std::string(TROV_GOLDEN_DIR) + "/" + v.name + ".trg";
    if (update) {
      writeGolden(path, scene.pixels());
      continue;
    }
    bool ok = false;
    const std::vector<uint16_t> want = readGolden(path, &ok);
    ASSERT_TRUE(ok) << "missing or bad golden image " << path;
    int differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != scene.pixels()[i];
    EXPECT_EQ(differ, 0) << v.name;
  }
}

}  // namespace

#endif
