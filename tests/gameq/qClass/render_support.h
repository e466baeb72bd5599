// Helpers for the node rendering and walk tests: a draw hook that records
// what reaches the model module, and a camera looking along -z.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "gcls.h"
#include "gmod.h"
#include "gmod_cull.h"
#include "gmod_idset.h"
#include "scene_support.h"

namespace rendertest {

// What the draw hook saw for one model.
struct Drawn {
  std::string name;
  uint32_t clip;
  float opacity;
  float tintAmount;
  int forceTransparent;
  float morphWeight;  // -1 without the morph flag
  float scaleX;  // length of the model-to-world matrix's x row
  QVec3 at;  // its translation
};

inline std::vector<Drawn>& drawn() {
  static std::vector<Drawn> list;
  return list;
}

inline int recordDraw(gwNode* node, uint32_t clip) {
  const QMatrix* top = qMtxGetTop();
  const float* m = top->m;
  Drawn d{node->name,
          clip,
          gModRender.opacity,
          gModRender.tintOn ? gModRender.tintAmount : 0.0f,
          gModRender.forceTransparent,
          (node->model->flags & kQModMorph) ? node->model->morphWeight : -1.0f,
          std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]),
          QVec3{m[9], m[10], m[11]}};
  drawn().push_back(d);
  return 0;
}

inline std::vector<std::string> drawnNames() {
  std::vector<std::string> out;
  for (const Drawn& d : drawn()) out.push_back(d.name);
  return out;
}

// The scene on the headless platform with the draw hook recording.
class RenderTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    savedHook_ = gModDrawHook;
    gModDrawHook = recordDraw;
    drawn().clear();
    savedZones_ = gModZoneSwitching;
    savedActive_ = gModActiveIdSet;
  }
  void TearDown() override {
    gModDrawHook = savedHook_;
    gModZoneSwitching = savedZones_;
    gModActiveIdSet = savedActive_;
    gwCameraSetObjectHSETest(1);
    gwCameraSetDynamicLOD(0, 25);
    gwCameraDynamicLODMultiplier = 1.0f;
    gModSetOpacity(1.0f);
    SceneTest::TearDown();
  }

  // A camera at (x, y, z) looking along -z with a 90 by 60 degree view,
  // near 1 and the given far distance, updated and made the culling camera.
  static gwNode* camera(gwNode* world, float x, float y, float z, float farDist) {
    gwNode* c = gwCameraNew();
    gwCameraSetWorld(c, world);
    gwCameraSetFOV(c, static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 3));
    gwCameraSetNearFarClip(c, 1, farDist);
    gwCameraSetTranslate(c, x, y, z);
    gwCameraSetLODMultiplier(c, 1);
    gwCameraUpdate(c);
    gModSetCamera(static_cast<gwCameraData*>(c->classData));
    gwCameraCurrentData = static_cast<gwCameraData*>(c->classData);
    return c;
  }

  // Draws one node as the walk would from a level with the given clip flags.
  static void render(gwNode* node, uint32_t clip = kQModClipAll, int32_t siblings = 2) {
    QMatrix base;
    qMtxPush(&base);
    qMtxLoadIdentity();
    gModClipFlagTop = gModClipFlagStack;
    *gModClipFlagTop = clip;
    gwRenderLODDepth = 0;
    gwRenderRingIndex = 0;
    gwNodeRender(node, siblings);
    qMtxPop();
  }

 private:
  QModDrawHook savedHook_ = nullptr;
  int32_t savedZones_ = 0;
  QIdSet savedActive_{};
};

}  // namespace rendertest
