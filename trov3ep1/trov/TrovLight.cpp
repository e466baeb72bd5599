/*
 * Reads a headlight's settings and runs the light made from them: hung under a mount node, faded
 * in and out, and weakened with distance. SetOn sets a target, Fade moves the intensity toward it
 * over time, and UpdateLod derives a distance factor; the product of the two reaches the scene
 * light through ApplyLight. The spotlight keeps a pointer to its CQLightParams and reads it on
 * later updates, so those parameters must stay alive as long as it does. Going dark also takes the
 * spotlight node off its mount.
 */
#include "TrovLight.h"

#include "qrdr.h"

void CQLightParams::Read(QRdrNode* section) {
  if (section) {
    if (QRdrNode* light = qRdrFindKey(section, "light0")) {
      qRdrKeyFloat3(light, "offset", lightOffset);
      qRdrKeyFloat3(light, "color", color);
      qRdrKeyFloat2(light, "range", range);
      qRdrGetFloat(light, "ambient", &ambient);
      qRdrGetFloat(light, "diffuse", &diffuse);
      int32_t flag = 0;
      if (qRdrNodeBool(qRdrFindKey(light, "subdivide"), &flag)) subdivide = flag ? 1 : 0;
    }
    qRdrKeyFloat3(section, "model_offset", flareOffset);
    qRdrKeyFloat2(section, "lodrange", lodRange);
  }
  // The strength is linear in the squared distance, so UpdateLod needs no square root. With the
  // default 150 and 200 the span is 40000 - 22500 = 17500: a distance of 150 gives 1, 200 gives 0
  // and 175 gives about 0.54.
  float nearSq = lodRange[0] * lodRange[0];
  float farSq = lodRange[1] * lodRange[1];
  float span = farSq - nearSq;
  // Equal distances would divide by zero: the light then switches at that distance.
  if (span == 0.0f) span = 1.0f;
  lodA = -1.0f / span;
  lodB = farSq / span;
}

// ---- the headlight ------------------------------------------------------------------------------

#include <algorithm>

#include "Mission.h"
#include "TrovController.h"
#include "TrovLib.h"
#include "gcls.h"
#include "qimg.h"
#include "qvid.h"

namespace {

// A node with several parents answers null, so the callers leave a shared node where it is.
gwNode* singleParent(gwNode* n) { return n && n->parentCount == 1 ? n->parents[0] : nullptr; }

void detachFromParent(gwNode* n) {
  if (gwNode* p = singleParent(n)) gwNodeRemoveChild(p, n);
}

}  // namespace

CQSpotlight* CQSpotlight::Create(gwNode* mount, const CQLightParams* params) {
  if (qVidRenderMode != 1 || !params) return nullptr;
  gwNode* flareNode = TrovLibCopyTree("headlight.flt", 0, 0);
  if (flareNode) qImgLoadPendingTextures();
  return new CQSpotlight(mount, params, flareNode);
}

CQSpotlight::CQSpotlight(gwNode* mount, const CQLightParams* p, gwNode* flareNode)
    : CQSceneNode(gwObject3DNew()), mountHolder(mount), flare(flareNode), params(p) {
  gwNodeSetName(node, "spotlight");
  // Hangs the node on its mount; SetOn(false, false) further down takes it off again, so a new
  // spotlight starts dark.
  SetActive(true);
  light = new CQSceneLight("light0");
  gwNodeSetActive(light->node, 0);
  if (gwNode* world = MissionGetWorld()) gwWorldAddLight(world, light->node);
  gwNodeAddChild(node, light->node);
  gwNode* l = light->node;
  gwLightSetTranslate(l, p->lightOffset[0], p->lightOffset[1], p->lightOffset[2]);
  gwLightSetColor(l, p->color[0], p->color[1], p->color[2]);
  gwLightSetRanges(l, p->range[0], p->range[1]);
  gwLightSetAmbient(l, p->ambient);
  gwLightSetDiffuse(l, p->diffuse);
  gwLightSetPointSource(l);
  gwLightSetSaturated(l, 0);
  gwLightSetSubdivide(l, p->subdivide ? 1 : 0);
  SetOn(false, false);
  if (flare.node) gwObject3DTranslate(flare.node, p->flareOffset[0], p->flareOffset[1], p->flareOffset[2]);
  fadeRate = kFadeRate;
}

CQSpotlight::~CQSpotlight() {
  // Leaves the mount first, so that the mount keeps no child that is deleted below.
  AttachTo(nullptr, nullptr);
  if (light) {
    if (gwNode* world = MissionGetWorld()) gwWorldRemoveLight(world, light->node);
    gwNodeRemoveChild(node, light->node);
    delete light;
  }
  // The flare is in the spotlight's tree only while lit.
  if (flare.node && flare.node->parentCount == 0) gwNodeDeleteTree(flare.node);
  if (node) gwNodeDeleteTree(node);
}

bool CQSpotlight::SetActive(bool active) {
  const bool ok = CQSceneNode::SetActive(active);
  if (active) {
    if (node && node->parentCount == 0 && mountHolder.node) gwNodeAddChild(mountHolder.node, node);
  } else if (node && node->parentCount == 1 && mountHolder.node) {
    gwNodeRemoveChild(mountHolder.node, node);
  }
  return ok;
}

void CQSpotlight::SetOn(bool o, bool deferred) {
  on = o ? 1 : 0;
  target = o ? 1.0f : 0.0f;
  if (!deferred) SetIntensity(target);
}

void CQSpotlight::SetIntensity(float i) {
  if (flare.node) {
    // Only a crossing between zero and non-zero moves the flare, so repeated calls do not add it
    // twice; intensity must keep its old value until this test is done.
    if (intensity == 0.0f && i != 0.0f)
      gwNodeAddChild(node, flare.node);
    else if (intensity != 0.0f && i == 0.0f)
      gwNodeRemoveChild(node, flare.node);
  }
  intensity = i;
  SetActive(i != 0.0f);
  ApplyLight();
}

void CQSpotlight::ApplyLight() {
  if (!light || !light->node || !params) return;
  const float h = intensity * lodFactor;
  gwNodeSetActive(light->node, h != 0.0f ? 1 : 0);
  gwLightSetAmbient(light->node, h * params->ambient);
  gwLightSetDiffuse(light->node, h * params->diffuse);
}

void CQSpotlight::Fade(float dt) {
  if (dt == 0.0f || (!on && intensity == 0.0f)) return;
  if (intensity == target) return;
  // The exact exponential: the fast form of it runs every fade slow.
  float c = target - (target - intensity) * ControlDecay(-fadeRate * dt);
  // An exponential only approaches its target, so the last stretch is cut short: 0.96 becomes 1
  // and 0.04 becomes 0, which also lets the early return above end the fade.
  if (c < kSnapLow) c = 0.0f;
  if (c > kSnapHigh) c = 1.0f;
  SetIntensity(c);
}

void CQSpotlight::UpdateLod(float distanceSq) {
  if (!on || !params) return;
  lodFactor = std::clamp(params->lodA * distanceSq + params->lodB, 0.0f, 1.0f);
  // A steady light takes the new strength now, not at its next fade.
  ApplyLight();
}

void CQSpotlight::AttachTo(gwNode* mount, const float* offset) {
  detachFromParent(node);
  // The mount is remembered even while the spotlight is dark, for SetActive to use when it lights
  // up.
  mountHolder.node = mount;
  if (mount && IsActive()) {
    gwNodeAddChild(mount, node);
    // The offset places the spotlight on its mount; the mount itself (the
    // torso) keeps its own placement.
    gwObject3DTranslate(node, offset ? offset[0] : 0.0f, offset ? offset[1] : 0.0f, offset ? offset[2] : 0.0f);
  }
}

void CQSpotlight::Detach(float dt) {
  savedMount = singleParent(node);
  if (savedMount) gwNodeRemoveChild(savedMount, node);
  Fade(dt);
}

void CQSpotlight::Reattach(float dt) {
  if (savedMount && node && node->parentCount == 0) gwNodeAddChild(savedMount, node);
  savedMount = nullptr;
  Fade(dt);
}
