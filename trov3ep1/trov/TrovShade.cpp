// Shading of Trovs by occluders.
#include "TrovShade.h"

#include <algorithm>
#include <vector>

#include "Mission.h"
#include "gcls.h"
#include "qvid.h"

namespace {

struct ShadeState {
  gwNode* sun = nullptr;
  bool requested = false;
  bool active = false;
  int32_t counter = 0;  // numbers records in construction order
  int32_t testIndex = 0;
  // The presented frame in which testIndex last moved on; the first record updated in a frame
  // moves it for them all.
  int32_t testFrame = 0;
  int32_t testedFrame = -1;  // the presented frame whose test has run
  int64_t queries = 0;
  // Not owned: a record enters itself on construction and leaves on destruction, so the render
  // hooks find no pointer to a dead one here.
  std::vector<CQTrovOccluder*> live;
  gwNode* (*worldSource)() = nullptr;
};
ShadeState gShade;

gwNode* loadedWorld() { return gShade.worldSource ? gShade.worldSource() : MissionGetWorld(); }

// The world's sun: its first directed or directional light.
gwNode* findSun(gwNode* world) {
  // Relies on the short circuit: classData is cast only after the node is known to be a world, and
  // the same holds for the lights below.
  if (!world || world->classType != kGwClassWorld || !world->classData) return nullptr;
  const auto* w = static_cast<const gwWorldData*>(world->classData);
  for (int32_t i = 0; i < w->lightCount; ++i) {
    gwNode* n = w->lightNodes ? w->lightNodes[i] : nullptr;
    if (!n || n->classType != kGwClassLight || !n->classData) continue;
    const auto* l = static_cast<const gwLightData*>(n->classData);
    if (l->flags & (kGwLightDirectional | kGwLightDirected)) return n;
  }
  return nullptr;
}

gwLightData* sunData() {
  return gShade.sun && gShade.sun->classData ? static_cast<gwLightData*>(gShade.sun->classData) : nullptr;
}

// Without a sun this gives the lit level, so a record that is reset then counts as fully lit.
float sunIntensity() {
  const gwLightData* l = sunData();
  return l ? l->diffuseIntensity : kShadeLitLevel;
}

void setHooks(gwNode* node, int on) {
  if (!node) return;
  gwNodeSetPreRenderHook(node, on);
  gwNodeSetPostRenderHook(node, on);
}

// The segment toward the sun from position, the Trov's own polygons left
// out; true when the Trov's level no longer matches the sun.
bool testOcclusion(CQOccluderFade& fade, gwNode* node, const QVec3& position) {
  gwLightData* sun = sunData();
  gwNode* world = loadedWorld();
  if (!sun || !world) return false;
  int intersect = 0;
  // The Trov's own intersect surface is cleared only for this query and put back below; otherwise
  // the segment could end on the Trov it starts in.
  if (node) {
    gwNodeGetIntersectSurface(node, &intersect);
    gwNodeSetIntersectSurface(node, 0);
  }
  // These settings belong to the query code as a whole and not to this call, so both go back to 0
  // right after the segment.
  gwDISetFirstHitOnly(1);
  gwDISetExcludeFlags(kShadeExcludeFlags);
  gwDIResult result{};
  const QVec3& d = sun->worldDirection;
  // kShadeRayLength is negative, so the segment runs against the light's direction: with a
  // direction of (0, -1, 0) it ends 150 above the start.
  const int status = gwDIQuerySegment(world, position.x, position.y, position.z, position.x + kShadeRayLength * d.x,
                                      position.y + kShadeRayLength * d.y, position.z + kShadeRayLength * d.z, &result);
  ++gShade.queries;
  gwDISetFirstHitOnly(0);
  gwDISetExcludeFlags(0);
  if (node) gwNodeSetIntersectSurface(node, intersect);
  // Any occluder makes the target fully dark; a query that fails counts as lit.
  fade.targetLevel = (status == 0 && result.count > 0) ? 0.0f : kShadeLitLevel;
  // Compares the level as it stands before this frame's fade step. Update keeps the answer in
  // shaded until the record's next turn.
  return sunIntensity() != fade.currentLevel;
}

CQOccluderFade* fadeOfNode(gwNode* node) {
  for (CQTrovOccluder* r : gShade.live)
    if (r->node == node) return &r->fade;
  return nullptr;
}

}  // namespace

// ---- fade state --------------------------------------------------------------------------------

void CQOccluderFade::Reset(gwNode* node) {
  targetLevel = currentLevel = sunIntensity();
  setHooks(node, 0);
}

// ---- per-Trov record ---------------------------------------------------------------------------

CQTrovOccluder::CQTrovOccluder(CQTrov* t, CQTrovParts* p) : trov(t), parts(p), index(gShade.counter++) {
  fade.Reset(nullptr);
  gShade.live.push_back(this);
}

CQTrovOccluder::~CQTrovOccluder() {
  setHooks(node, 0);
  std::erase(gShade.live, this);
  // The last record of a mission gone: the next mission's Trovs are numbered
  // from 0 again, so its turn of tests is as short as its count of Trovs.
  if (gShade.live.empty()) {
    // Restarting the numbers is possible only here: with a record still alive, a new one could be
    // given an index already in use.
    gShade.counter = 0;
    gShade.testIndex = 0;
  }
}

void CQTrovOccluder::Bind(gwNode* n) {
  // The hooks must leave the old node before it is forgotten, as nothing else here remembers it.
  if (node && node != n) setHooks(node, 0);
  node = n;
  centroid = n ? gwNodeFindDescendant(n, "centroid") : nullptr;
  if (!centroid) centroid = n;
  fade.Reset(node);
  shaded = 0;
}

void CQTrovOccluder::Reset() {
  fade.Reset(node);
  shaded = 0;
}

void CQTrovOccluder::Update(float dt) {
  if (!gShade.sun) return;
  // The first record updated in a new frame advances the turn. With three records the index runs
  // 0, 1, 2, 0, so each is tested every third frame. The index of a destroyed record stays in the
  // cycle, and its frame passes without a test.
  if (qVidFrameCount != gShade.testFrame) {
    // One record per presented frame; the turn wraps after the highest index.
    gShade.testIndex = gShade.testIndex + 1 >= gShade.counter ? 0 : gShade.testIndex + 1;
    gShade.testFrame = qVidFrameCount;
  }
  // A Trov updated twice in one presented frame is still tested once.
  if (gShade.testIndex == index && centroid && gShade.testedFrame != qVidFrameCount) {
    gShade.testedFrame = qVidFrameCount;
    QVec3 position{};
    gwNodeGetWorldPosition(centroid, &position);
    shaded = testOcclusion(fade, node, position) ? 1 : 0;
  }
  // The fade runs every frame, not just on the record's turn. At 0.05 seconds a frame the level
  // moves by 0.05, so going from 1 to 0 takes a second; min and max stop it exactly on the target.
  const float step = kShadeFadeSpeed * dt;
  if (fade.currentLevel < fade.targetLevel)
    fade.currentLevel = std::min(fade.currentLevel + step, fade.targetLevel);
  else if (fade.currentLevel > fade.targetLevel)
    fade.currentLevel = std::max(fade.currentLevel - step, fade.targetLevel);
  setHooks(node, shaded ? 1 : 0);
}

// ---- switching ---------------------------------------------------------------------------------

void ShadingSetEnabled(bool on) {
  gShade.requested = on;
  // Before mission time runs the wish is only stored; ShadingResume applies it later.
  if (MissionGetTime() > 0.0f) ShadingEnable(on);
}

bool ShadingEnable(bool on) {
  // Switching on in a world without a suitable light ends the same way as switching off.
  gShade.sun = on ? findSun(loadedWorld()) : nullptr;
  if (gShade.sun) {
    gwSetPreRenderHook(ShadingPreRender);
    gwSetPostRenderHook(ShadingPostRender);
    gShade.testFrame = 0;
    gShade.testedFrame = -1;
  } else {
    gwSetPreRenderHook(nullptr);
    gwSetPostRenderHook(nullptr);
  }
  gShade.active = gShade.sun != nullptr;
  // Must follow the choice of the sun, because each reset reads its intensity.
  for (CQTrovOccluder* r : gShade.live) r->Reset();
  return gShade.active;
}

bool ShadingResume() { return ShadingEnable(gShade.requested); }
bool ShadingRequested() { return gShade.requested; }
bool ShadingActive() { return gShade.active; }
gwNode* ShadingSunLight() { return gShade.sun; }
int64_t ShadingQueryCount() { return gShade.queries; }
int32_t ShadingRecordCounter() { return gShade.counter; }
void ShadingSetWorldSource(gwNode* (*world)()) { gShade.worldSource = world; }

// ---- render hooks ------------------------------------------------------------------------------

void ShadingPreRender(gwNode* node) {
  CQOccluderFade* fade = fadeOfNode(node);
  if (fade && gShade.sun) {
    // Saved for each drawing, so a change of the sun between frames is kept and not overwritten
    // with an old value.
    fade->savedIntensity = sunIntensity();
    gwLightSetDiffuse(gShade.sun, fade->currentLevel);
  }
  // Set for nodes without a record too, which pairs with the unconditional release in
  // ShadingPostRender.
  gwLightSetChangeLock(1);
}

void ShadingPostRender(gwNode* node) {
  CQOccluderFade* fade = fadeOfNode(node);
  if (fade && gShade.sun) gwLightSetDiffuse(gShade.sun, fade->savedIntensity);
  gwLightSetChangeLock(0);
}
