// The render walk: one frame of the world through a camera. The camera is
// brought up to date with the lights and sounds, the ground under it picks
// the visible zones, the cells of its view footprint are drawn ring by ring
// from its own cell outwards with their nodes and clutter, then the nodes
// spanning several cells, and last the renderer's deferred lists.
#include <algorithm>
#include <cmath>

#include "gcls_internal.h"
#include "gcls_render.h"
#include "gmod.h"
#include "gmod_cull.h"
#include "gmod_idset.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qvid.h"

float gwCameraDynamicLODMultiplier = 1.0f;

namespace {

// Below this a fading clutter instance or quad is not worth drawing; above
// the upper one it is drawn opaque.
constexpr float kFadeCutoff = 0.004f;
constexpr float kFadeOpaque = 0.996f;

struct FrameScope {
  QMatrix base;
  gwNode* world = nullptr;
  gwWindowData* window = nullptr;
};

// Steps 1 to 6 of every frame routine; leaves one matrix level pushed.
void beginFrame(gwNode* camera, gwCameraData* cam, FrameScope* f) {
  qMtxPush(&f->base);
  qMtxLoadIdentity();
  gwCameraCurrentData = cam;
  f->world = cam->world && cam->world->classType == kGwClassWorld && cam->world->classData ? cam->world : nullptr;
  gwNode* win = cam->window;
  f->window = win && win->classType == kGwClassWindow && win->classData ? gclsWindow(win) : nullptr;

  if (gwCameraDynamicLOD) {
    float m = gwCameraDynamicLODMultiplier;
    m += qUtlFrameDelta() > gwCameraDynamicLODTarget ? -kGwDynamicLODStep : kGwDynamicLODStep;
    gwCameraDynamicLODMultiplier = std::clamp(m, kGwDynamicLODMin, 1.0f);
    gwCameraSetLODMultiplier(camera, gwCameraDynamicLODMultiplier);
  }
  // Fog set on the world since its last update reaches the renderer now:
  // otherwise it would wait for some unrelated change to the world's nodes
  // (a child added) and then appear in the middle of play.
  if (f->world) gwWorldUpdate(f->world);
  if (f->world) gwWorldSetRenderLights(f->world, (cam->flags & kGwCameraUnlit) ? 1 : 0);
  gwCameraUpdate(camera);
  gwCameraMoveHorizons(camera);
  gModSetCamera(cam);
  if (f->world) {
    gwWorldUpdateLights(f->world);
    gwWorldUpdateSounds(f->world);
  }
}

// Clear polygons of a window stand for screen areas another view owns.
// Calls fn (points, count) for each one in use when more than one camera
// exists and the window's clear polygons are on.
template <class Fn>
void forEachClearPolygon(const gwWindowData* window, Fn fn) {
  if (!window || !(window->polygonIndex & kGwClearPolygonsOn)) return;
  const uint32_t below = std::min<uint32_t>(window->polygonIndex & 0x7FFFFFFF, kGwClearPolygons);
  for (uint32_t i = 0; i < below; ++i) {
    const gwClearPolygon& p = window->clear[i];
    if (!(p.count & 0x80000000)) continue;
    fn(p.vertices, static_cast<int32_t>(std::min<uint32_t>(p.count & 0x7FFFFFFF, 4)));
  }
}

// The span buffer treats the clear polygons as already drawn.
void prepareSpanBuffer(const gwWindowData* window) {
  if (gwListCount(kGwListCameras) > 1) {
    qRndrHseClearClipPolys();
    forEachClearPolygon(window, [](const QVec3* points, int32_t n) { qRndrHseAddClipPoly(&points[0].x, n); });
  }
  qRndrHseReset();
}

// On the 3D device the clear polygons' areas get the far depth, so that the
// next view draws over them.
void clearPolygonDepths(const gwWindowData* window) {
  if (gwListCount(kGwListCameras) <= 1) return;
  forEachClearPolygon(window, [](const QVec3* points, int32_t n) {
    if (n <= 0) return;
    QVidRect r{static_cast<int32_t>(points[0].x), static_cast<int32_t>(points[0].y),
               static_cast<int32_t>(points[0].x), static_cast<int32_t>(points[0].y)};
    for (int32_t k = 1; k < n; ++k) {
      r.left = std::min(r.left, static_cast<int32_t>(points[k].x));
      r.top = std::min(r.top, static_cast<int32_t>(points[k].y));
      r.right = std::max(r.right, static_cast<int32_t>(points[k].x));
      r.bottom = std::max(r.bottom, static_cast<int32_t>(points[k].y));
    }
    qVidClearDepth(&r);
  });
}

void chooseZones(gwNode* world, gwCameraData* cam) {
  if (gModZoneSwitching == 0) return;
  if (gModZoneSwitching == 1 && cam->fixedZone) {
    gModActiveIdSet = cam->zone;
  } else {
    const int32_t saved = gModZoneSwitching;
    gModZoneSwitching = 0;
    static gwDIResult result;
    result.count = 0;
    if (world) gwDIQueryGroundBelow(world, &cam->worldPosition, &result);
    gModZoneSwitching = saved;
    if (result.count > 0) {
      if (result.hits[0].zone.count > 0) {
        cam->zone = result.hits[0].zone;
        gModActiveIdSet = cam->zone;
      }
    } else {
      gModIdSetReset(&cam->zone);
      gModActiveIdSet = cam->zone;
    }
  }
  gwCameraCurrentZone = cam->zone;
}

// The sphere a cell is culled by: its box sphere, or its square with half
// the diagonal as radius.
void cellSphere(const gwWorldData* w, const gwFootprintCell& e, const gwPartitionCell& cell, QVec3* centre,
                float* radius) {
  if (cell.flags & kGwCellHasBox) {
    *centre = cell.centre;
    *radius = cell.radius;
  } else {
    *centre = QVec3{w->originX + static_cast<float>(e.column) * w->cellWidth + w->halfCellWidth, 0,
                    w->originZ + static_cast<float>(e.row) * w->cellDepth + w->halfCellDepth};
    *radius = -w->negHalfDiagonal;
  }
}

// Flags the lights that reach the cell, so that its models light only by those.
void markLightsInReach(const gwWorldData* w, const QVec3& centre, float radius) {
  for (int32_t i = 0; i < w->lightCount; ++i) {
    const gwNode* n = w->lightNodes[i];
    gwLightData* l = w->lightData[i];
    if (!n || !l || !(n->flags & kGwNodeActive)) continue;
    constexpr uint32_t kRanged = kGwLightPoint | kGwLightRangeLimited;
    if ((l->flags & kRanged) == kRanged) {
      const QVec3 p{l->worldPosition.x - gwCameraWrapOffset.x, l->worldPosition.y - gwCameraWrapOffset.y,
                    l->worldPosition.z - gwCameraWrapOffset.z};
      const float reach = l->range2 + radius;
      if (qVecDistSq(&centre, &p) < reach * reach)
        l->flags |= kGwLightInReach;
      else
        l->flags &= ~kGwLightInReach;
    } else {
      l->flags |= kGwLightInReach;
    }
  }
}


void drawInstance(ClutterInstance& inst, const QVec3& eye, int32_t siblings) {
  gwNode* n = inst.node;
  if ((inst.flags & kClutterDisabled) || !n) return;
  const QVec3 at{inst.placement.m[9], inst.placement.m[10], inst.placement.m[11]};
  const float d2 = qVecDistSq(&eye, &at);
  float alpha = 1;
  if (d2 > inst.fadeStartSq) {
    if (d2 >= inst.fadeEndSq) return;
    alpha = (inst.fadeEndSq - d2) * inst.inverseFadeSpan;
    if (alpha < kFadeCutoff) return;
  }
  const bool pushed = alpha < kFadeOpaque && gclsPushOpacity(alpha);
  gclsPlaceInstance(n, inst.placement);
  n->zoneId = static_cast<uint8_t>(inst.zoneId);
  std::swap(n->userData, inst.own);
  gwNodeRender(n, siblings);
  std::swap(n->userData, inst.own);
  if (pushed) gclsPopOpacity();
}

void drawQuad(gwPartitionCell& cell, int32_t index, const QVec3& eye) {
  if (index < 0 || index >= cell.clutterTreeSize) return;
  const gwClutterTreeNode& q = cell.clutterTree[index];
  if (q.count == 0 && q.firstChild < 0) return;
  bool pushedClip = false;
  if (*gModClipFlagTop != 0) {
    uint32_t clip = *gModClipFlagTop;
    if (gModCullSphere(&q.centre, q.radius, &clip) != 0) return;
    pushedClip = gclsPushClip(clip);
  }
  const float d = std::max(qVecDist(&eye, &q.centre) - q.radius, 0.0f);
  const float dd = d * d;
  if (!(dd > q.fadeStartSq && (dd >= q.fadeEndSq || (q.fadeEndSq - dd) * q.inverseFadeSpan < kFadeCutoff))) {
    if (q.firstChild < 0) {
      for (int32_t i = 0; i < q.count && q.indices; ++i) {
        const int32_t k = q.indices[i];
        if (k >= 0 && k < cell.clutterCount) drawInstance(cell.clutter[k], eye, cell.clutterCount);
      }
    } else {
      for (int32_t c = 0; c < 4; ++c) drawQuad(cell, q.firstChild + c, eye);
    }
  }
  if (pushedClip) gclsPopClip();
}

void drawClutter(gwPartitionCell& cell, const QVec3& eye) {
  if (cell.clutterCount <= 0 || !cell.clutter) return;
  if (!cell.clutterTree) {
    for (int32_t i = 0; i < cell.clutterCount; ++i) drawInstance(cell.clutter[i], eye, cell.clutterCount);
    return;
  }
  drawQuad(cell, 0, eye);
}

// The shadows whose ground bounds overlap the cell become the camera's list
// for the cell's models.
void cullShadows(const gwWorldData* w, const gwFootprintCell& e, const gwPartitionCell& cell) {
  if (cell.flags & kGwCellHasBox) {
    gModShadowCull(cell.box);
  } else {
    const float x = w->originX + static_cast<float>(e.column) * w->cellWidth;
    const float z = w->originZ + static_cast<float>(e.row) * w->cellDepth;
    const float box[6] = {x, 0, z, x + w->cellWidth, 0, z + w->cellDepth};
    gModShadowCull(box);
  }
  gModShadowSelectCulled();
}

bool rangesOverlap(const gwNode* n, const gwFootprint& f) {
  return n->cellRange[0] <= f.lastColumn && n->cellRange[2] >= f.firstColumn && n->cellRange[1] <= f.lastRow &&
         n->cellRange[3] >= f.firstRow;
}

void worldWalk(gwNode* world, gwNode* camera, gwCameraData* cam) {
  gwWorldData* w = gclsWorld(world);
  const gwFootprint& f = gwCameraFootprint;
  const bool cells = gwCameraBuildFootprint(camera) == 0;
  const int32_t fogState = gModGetFogState();
  const float fogNear = fogState ? gModGetFogNear() : 0.0f;
  const bool shadows = gModGetShadows() != 0;
  if (cells) {
    bool builtTree = false, wrappedLast = false;
    for (int32_t ring = 0; ring < kGwFootprintRings; ++ring) {
      gwRenderRingIndex = ring;
      for (int32_t k = 0; k < f.ringCount[ring]; ++k) {
        const gwFootprintCell& e = f.rings[ring][k];
        if (e.wrapped) {
          const QVec3 offset{-e.offsetX, 0, -e.offsetZ};
          gwCameraUpdateWrapped(camera, &offset);
          wrappedLast = true;
        } else if (wrappedLast) {
          gwCameraUpdate(camera);
          wrappedLast = false;
        }
        gwPartitionCell& cell = w->grid[e.row][e.column];
        QVec3 centre;
        float radius = 0;
        cellSphere(w, e, cell, &centre, &radius);
        if (gwCameraObjectHSETest && ring > 0 && !gModIsSphereVisible(&centre, radius)) continue;
        markLightsInReach(w, centre, radius);
        if (fogState)
          gModSetFogState(qVecDist(&cam->worldPosition, &centre) + 1.1f * radius >= fogNear ? fogState : 0);
        if (shadows) cullShadows(w, e, cell);
        *gModClipFlagTop = e.clipFlags;
        for (int32_t i = 0; i < cell.entryCount; ++i) {
          gwNode* n = cell.entries[i].node;
          if (!n || (e.wrapped && !(n->flags & kGwNodeWrapped))) continue;
          gwNodeRender(n, cell.entryCount);
        }
        if (!cell.clutterTree && cell.clutterCount > kGwClutterTreeLeaf && !builtTree) {
          gwWorldBuildClutterTree(world, &cell);
          builtTree = true;
        }
        drawClutter(cell, cam->worldPosition);
      }
    }
    if (wrappedLast) gwCameraUpdate(camera);
  }
  for (int32_t i = 0; i < w->lightCount; ++i)
    if (w->lightData[i]) w->lightData[i]->flags |= kGwLightInReach;
  gModSetFogState(fogState);

  if (shadows) gModShadowSelectCollected();
  *gModClipFlagTop = kQModClipAll;
  for (int i = 0; i < world->childCount; ++i) {
    gwNode* n = world->children[i];
    if ((n->flags & kGwNodeLandmark) || rangesOverlap(n, f)) gwNodeRender(n, 2);
  }
}

gwCameraData* cameraOf(gwNode* camera) {
  if (!camera) {
    GCLS_NULL_NODE();
    return nullptr;
  }
  if (!camera->classData) {
    GCLS_NULL_DATA();
    return nullptr;
  }
  if (camera->classType != kGwClassCamera) {
    GCLS_BAD_CLASS(kGwClassCamera, camera->classType);
    return nullptr;
  }
  return gclsCamera(camera);
}

void callHook(void (*hook)()) {
  if (hook) hook();
}

}  // namespace

int gwCameraRender(gwNode* camera, int overlay, int spanBuffer) {
  gwCameraData* cam = cameraOf(camera);
  if (!cam) return kGwNull;
  FrameScope f;
  beginFrame(camera, cam, &f);
  gwRenderLODDepth = 0;
  if (spanBuffer) prepareSpanBuffer(f.window);
  chooseZones(f.world, cam);
  if (f.world) worldWalk(f.world, camera, cam);
  gModPufferDrawAll();
  qMtxPop();
  qRndrDrawDeferred();
  if (overlay) qTwoDOverlayUpdate(qUtlFrameDelta());
  qRndrDrawDeferredPoly();
  qRndrDrawDeferred();
  if (overlay) qRndrApplyTint();
  return 0;
}

int gwCameraRenderDirect3D(gwNode* camera, int overlay) {
  gwCameraData* cam = cameraOf(camera);
  if (!cam) return kGwNull;
  FrameScope f;
  beginFrame(camera, cam, &f);
  if (gModGetShadows()) {
    gModShadowCollect();
    gModShadowPrepareView();
  }
  gwRenderLODDepth = 0;
  chooseZones(f.world, cam);
  qVidBeginScene();
  if (f.world) worldWalk(f.world, camera, cam);
  gModPufferDrawAll();
  qMtxPop();
  // The transparent bucket is flushed before the overlay draws and again
  // for what the overlay queued; the overwrite bucket goes last.
  callHook(qVidHookTable.flushTransparent);
  if (overlay) qTwoDOverlayUpdate(qUtlFrameDelta());
  callHook(qVidHookTable.flushTransparent);
  callHook(qVidHookTable.flushOverwrite);
  qVidEndScene();
  clearPolygonDepths(f.window);
  return 0;
}

int gwCameraRenderTree(gwNode* camera, gwNode* root, int direct3D) {
  if (!camera || !root || !camera->classData || camera->classType != kGwClassCamera) return 1;
  gwCameraData* cam = gclsCamera(camera);
  FrameScope f;
  beginFrame(camera, cam, &f);
  if (gModGetShadows()) {
    gModShadowCollect();
    gModShadowPrepareView();
    gModShadowSelectCollected();
  }
  gwRenderLODDepth = 0;
  if (!direct3D) prepareSpanBuffer(f.window);
  gModActiveIdSet = cam->zone;
  if (direct3D) qVidBeginScene();
  *gModClipFlagTop = kQModClipAll;
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  if (root->parentCount == 1) gwNodeBuildNodeToAncestorMatrix(root->parents[0], 1);
  gwNodeRender(root, 2);
  qMtxPop();
  if (direct3D) {
    callHook(qVidHookTable.flushTransparent);
    callHook(qVidHookTable.flushOverwrite);
    callHook(qVidHookTable.drawTint);
    qVidEndScene();
  } else {
    qRndrDrawDeferred();
    qRndrDrawDeferredPoly();
  }
  qMtxPop();
  return 0;
}

void gwCameraTestLensFlares(gwCameraData* camera, int32_t first) {
  if (!camera) return;
  qVidBeginScene();
  qRndrCollectFlares(first);
  const int32_t count = qRndrGetFlareCount();
  static gwDIResult result;
  for (int32_t i = 0; i < count; ++i) {
    const QRndrSprite* flare = qRndrGetFlare(i);
    if (!flare) continue;
    const QVec3& eye = camera->worldPosition;
    gwDISetExcludeFlags(static_cast<int>(kGwNodeNoTargeting));
    gwDISetFirstHitOnly(1);
    result.count = 0;
    const int r = camera->world ? gwDIQuerySegment(camera->world, eye.x, eye.y, eye.z, flare->position.x,
                                                   flare->position.y, flare->position.z, &result)
                                : 1;
    gwDISetFirstHitOnly(0);
    gwDISetExcludeFlags(0);
    if (r != 0 || result.count == 0) qRndrDrawFlare(i);
  }
  callHook(qVidHookTable.flushTransparent);
  qVidEndScene();
}
