#include "fieldbase.h"

#include <cstdio>

#include "gcls.h"
#include "walker.h"

namespace trovgen {

const char* const kFieldBaseArmNames[kFieldBaseArmNodes] = {"arm01",      "arm02",       "arm03",       "arm04",
                                                            "cover_left", "cover_right", "cover_middle"};

namespace {

// Where each arm and cover sits folded (its pivot on the roof), and how far
// it turns (radians about x and z) and moves when unfolded: the front arms
// swing up and out over the sides, the rear ones up and back, the side
// covers tip outward and the middle one rises.
struct Part {
  float x, y, z;         // pivot, folded
  float hx, y0, y1, hz;  // the box about the pivot
  float turnX, turnZ;    // unfolded turn
  float liftY;           // unfolded rise of the pivot
};
const Part kParts[kFieldBaseArmNodes] = {
    {-1.6f, 3.1f, -2.0f, 0.25f, 0.0f, 0.4f, 2.2f, 0.0f, 1.1f, 0.6f},    // arm01: front left
    {1.6f, 3.1f, -2.0f, 0.25f, 0.0f, 0.4f, 2.2f, 0.0f, -1.1f, 0.6f},    // arm02: front right
    {-1.6f, 3.1f, 3.5f, 0.25f, 0.0f, 0.4f, 2.2f, -0.9f, 0.7f, 0.6f},    // arm03: rear left
    {1.6f, 3.1f, 3.5f, 0.25f, 0.0f, 0.4f, 2.2f, -0.9f, -0.7f, 0.6f},    // arm04: rear right
    {-2.2f, 3.0f, 1.0f, 0.8f, 0.0f, 0.15f, 2.0f, 0.0f, 1.3f, 0.0f},     // cover_left
    {2.2f, 3.0f, 1.0f, 0.8f, 0.0f, 0.15f, 2.0f, 0.0f, -1.3f, 0.0f},     // cover_right
    {0.0f, 3.0f, 1.0f, 0.6f, 0.0f, 0.15f, 2.0f, 0.0f, 0.0f, 1.2f},      // cover_middle
};

gwNode* box(const char* name, float x, float y, float z, float x0, float y0, float z0, float x1, float y1, float z1) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  if (x != 0.0f || y != 0.0f || z != 0.0f) gwObject3DTranslate(n, x, y, z);
  gwNodeSetModel(n, BoxModel(x0, y0, z0, x1, y1, z1));
  return n;
}

}  // namespace

gwNode* BuildFieldBase() {
  gwNode* root = gwObject3DNew();
  gwNodeSetName(root, kFieldBaseModel);
  // Hull on its wheels, the cab ahead (toward -z).
  gwObject3DAddChild(root, box("hull", 0.0f, 0.0f, 0.0f, -2.6f, 0.8f, -3.5f, 2.6f, 3.0f, 6.0f));
  gwObject3DAddChild(root, box("cab", 0.0f, 0.0f, 0.0f, -2.2f, 0.8f, -6.5f, 2.2f, 3.6f, -3.5f));
  for (int i = 0; i < 6; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "wheel%02d", i + 1);
    const float x = i % 2 ? 2.6f : -2.6f, z = -4.5f + static_cast<float>(i / 2) * 4.5f;
    gwObject3DAddChild(root, box(name, x, 0.0f, z, -0.35f, 0.0f, -0.8f, 0.35f, 1.6f, 0.8f));
  }
  for (int i = 0; i < kFieldBaseArmNodes; ++i) {
    const Part& p = kParts[i];
    gwObject3DAddChild(root, box(kFieldBaseArmNames[i], p.x, p.y, p.z, -p.hx, p.y0, -p.hz, p.hx, p.y1, p.hz));
  }
  return root;
}

std::string FieldBaseArmsScript() {
  std::string text;
  char line[192];
  for (int f = 0; f < kFieldBaseArmFrames; ++f) {
    // Eased, so the arms start and stop gently.
    const float s = static_cast<float>(f) / static_cast<float>(kFieldBaseArmFrames - 1);
    const float e = s * s * (3.0f - 2.0f * s);
    std::snprintf(line, sizeof line, "Frame %d\n", f);
    text += line;
    for (int i = 0; i < kFieldBaseArmNodes; ++i) {
      const Part& p = kParts[i];
      std::snprintf(line, sizeof line,
                    "Object %s Scaling 1 1 1 Rotation %.6f 0.000000 %.6f Translation %.6f %.6f %.6f\n",
                    kFieldBaseArmNames[i], p.turnX * e, p.turnZ * e, p.x, p.y + p.liftY * e, p.z);
      text += line;
    }
  }
  return text;
}

}  // namespace trovgen
