// Window, display, light and object3d nodes: their class data, creators and
// setters, light placement and the baked-light rule, object3d transforms.
#include <algorithm>
#include <cstdio>

#include "gcls_internal.h"
#include "gmod.h"
#include "qrndr.h"
#include "qvid.h"

namespace {


// Creators fill in defaults and put window, display and light nodes on their global lists; an
// object3d instead joins the update list through its first transform reset. Setters reach the
// class data through DATA_OR_RETURN or LIGHT_OR_RETURN and hand back a status, 0 for success.
// Light setters keep the products of colour and intensity ready, raise the changed flag where
// placement or shading is affected, and report changes that touch baked lighting. Object3d setters
// store their value and end in transformTail, which queues the node. World and view values of a
// light are worked out later, in gwLightUpdate, and cached object3d matrices in the walks such as
// gwObject3DShadowPass.
const QVec3 kUnitScale{1, 1, 1};

// ---- lights ----

bool bakedRule(const gwLightData* d) {
  // The colour test is exact: a static light of (1, 1, 1) with none of the four excluded flags is
  // baked, while (1, 1, 0.99) is not.
  return (d->flags & kGwLightStatic) && !(d->flags & kGwLightBicolored) &&
         !(d->flags & (kGwLightSaturated | kGwLightSubdivide | kGwLightLightMap)) && d->color[0] == 1.0f &&
         d->color[1] == 1.0f && d->color[2] == 1.0f;
}

// Recomputes the baked flag; a change means the static lighting changed.
void recomputeBaked(gwLightData* d) {
  // The old state must be read before the flag is rewritten, since only a flip is reported. That
  // is enough for colour changes: a baked light is pure white, so any other colour flips the flag.
  const bool was = d->flags & kGwLightBaked;
  const bool now = bakedRule(d);
  if (now)
    d->flags |= kGwLightBaked;
  else
    d->flags &= ~kGwLightBaked;
  if (was != now) gwLightMarkChanged();
}

// For changes that play no part in bakedRule, such as moving the light or altering its intensity:
// the flag stays as it is, but what was baked from the light is out of date.
void markIfBaked(const gwLightData* d) {
  if (d->flags & kGwLightBaked) gwLightMarkChanged();
}

// Looks at the lowest bit of on only, so 1 and 3 set the bit while 0 and 2 clear it. Callers that
// want any nonzero value to count as on must turn it into 1 first, as the opacity and tint
// switches do.
void setBit(uint32_t* flags, uint32_t bit, int on) {
  if (on & 1)
    *flags |= bit;
  else
    *flags &= ~bit;
}

// Must run after diffuse or ambient has been rewritten, because combined is a stored sum and does
// not follow them by itself.
void sumCombined(gwLightData* d) {
  for (int i = 0; i < 3; ++i) d->combined[i] = d->diffuse[i] + d->ambient[i];
}

// The renderer takes the colour as its light shade colour and clamps the
// light's own colour to 0..1 in place.
void handShadeColor(gwLightData* d) { qRndrSetLightShadeColor(d->color); }

// Points are row vectors: elements 0 to 8 hold the three axis rows and 9 to 11 the translation.
// With identity axes and a translation of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
QVec3 transformPoint(const QMatrix& m, const QVec3& p) {
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

// Leaves out elements 9 to 11, so a direction is turned and scaled by the matrix but never shifted
// by its translation.
QVec3 rotateVector(const QMatrix& m, const QVec3& v) {
  return QVec3{v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6], v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
               v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
}

// ---- object3d ----

// Every transform setter ends here: the local matrix must be rebuilt and
// the node queued for its update.
void transformTail(gwNode* node, gwObject3DData* o) {
  o->flags |= kGwObjTransformChanged;
  gwNodeMarkMatricesStale(node);
  // The queued flag stands for membership of the update list, so a node moved several times before
  // the next flush is pushed once and afterwards only has its move stamp renewed.
  if (node->flags & kGwNodeQueued) {
    gclsRenewMoveStamp(node);
  } else {
    gwListPushFront(kGwListUpdate, node);
    node->flags |= kGwNodeQueued;
  }
  node->flags |= kGwNodeChanged;
  // A node tied to an update entry has that entry set back to not done, so that the new transform
  // is not taken as already handled.
  if (node->updateEntry) gclsEntrySetDone(node->updateEntry, 0);
}

bool anyNonZero(const QVec3& v) { return v.x != 0 || v.y != 0 || v.z != 0; }

}  // namespace

// ============================================================================
// Window
// ============================================================================

gwNode* gwWindowNew() {
  gwNode* node = gwNodeNew();
  auto* d = static_cast<gwWindowData*>(gclsAllocData(sizeof(gwWindowData)));
  d->width = d->height = 1;
  // -1 marks that no buffer has been chosen yet; gwWindowSetBuffer replaces it.
  d->buffer = -1;
  int32_t bits = 0;
  // The render target's pixels, size and pitch are copied once, at creation. The bit depth is
  // asked for because the call returns it, but it is not kept.
  d->targetPixels = qRndrGetTarget(&d->targetWidth, &d->targetHeight, &bits, &d->targetPitch);
  node->classType = kGwClassWindow;
  node->classData = d;
  gwListPushFront(kGwListWindows, node);
  std::printf("Window (new %p) buffer: %p (%d x %d x %d)\n", static_cast<void*>(d),
              static_cast<void*>(d->targetPixels), d->targetWidth, d->targetHeight, d->targetPitch);
  return node;
}

int gwWindowSetResolution(gwNode* window, int32_t w, int32_t h) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  d->width = w;
  d->height = h;
  return 0;
}

// Either output pointer may be null when the caller wants just one of the two values;
// gwWindowGetOrigin works the same way.
int gwWindowGetResolution(gwNode* window, int32_t* w, int32_t* h) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  if (w) *w = d->width;
  if (h) *h = d->height;
  return 0;
}

int gwWindowSetOrigin(gwNode* window, int32_t x, int32_t y) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  d->originX = x;
  d->originY = y;
  return 0;
}

int gwWindowGetOrigin(gwNode* window, int32_t* x, int32_t* y) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  if (x) *x = d->originX;
  if (y) *y = d->originY;
  return 0;
}

int gwWindowSetBuffer(gwNode* window, int32_t buffer) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  d->buffer = buffer;
  return 0;
}

int gwWindowSetClearPolygon(gwNode* window, int on) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  // Only the exact value 1 switches the polygons on. The switch shares polygonIndex with the index
  // of the polygon being filled, so just that one bit is changed and the index survives.
  if (on == 1)
    d->polygonIndex |= kGwClearPolygonsOn;
  else
    d->polygonIndex &= ~kGwClearPolygonsOn;
  return 0;
}

// Appends to the polygon that is open now; gwWindowCloseClearPolygon must be called to move on to
// the next one. Fails with 1, leaving everything unchanged, when all polygons are used or the open
// one already has four vertices.
int gwWindowAddClearPolygonVertex(gwNode* window, const float* vertex) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  // The on bit has to be masked off before the number can serve as an array index; the vertex
  // count below carries the same bit and is treated alike.
  const uint32_t index = d->polygonIndex & ~kGwClearPolygonsOn;
  if (index >= kGwClearPolygons) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "ERROR adding window clear polygon vertex.  Clear polygon buffer is full.");
    return 1;
  }
  gwClearPolygon& poly = d->clear[index];
  const uint32_t count = poly.count & ~kGwClearPolygonsOn;
  if (count >= 4) {
    qTrace(kQErrLevel, __FILE__, __LINE__,
           "ERROR adding window clear polygon vertex.  Clear polygon vertex buffer is full.");
    return 1;
  }
  // Clear polygons lie on the far plane; the given depth does not matter.
  poly.vertices[count] = QVec3{vertex[0], vertex[1], 100.0f};
  // With two vertices stored, the third goes into slot 2 and the count becomes 3 with the on bit
  // set again.
  poly.count = (count + 1) | kGwClearPolygonsOn;
  return 0;
}

int gwWindowCloseClearPolygon(gwNode* window) {
  DATA_OR_RETURN(gwWindowData, d, window, kGwClassWindow);
  const uint32_t index = d->polygonIndex & ~kGwClearPolygonsOn;
  if (index >= kGwClearPolygons) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "ERROR closing window clear polygon.  Clear polygon buffer is full.");
    return 1;
  }
  const gwClearPolygon& poly = d->clear[index];
  // The vertices are passed as a plain run of floats starting at the first x, with the on bit
  // stripped from the count so that the renderer gets the true number.
  qRndrHseAddClipPoly(&poly.vertices[0].x, static_cast<int32_t>(poly.count & ~kGwClearPolygonsOn));
  // Advancing the index opens the next polygon and also switches clear polygons on, even if
  // gwWindowSetClearPolygon had turned them off.
  d->polygonIndex = (index + 1) | kGwClearPolygonsOn;
  return static_cast<int>(index);
}

int gwWindowRemoveChild(gwNode* window, gwNode* child) { return gwNodeUnlinkChild(window, child); }

// ============================================================================
// Display
// ============================================================================

gwNode* gwDisplayNew() {
  gwNode* node = gwNodeNew();
  auto* d = static_cast<gwDisplayData*>(gclsAllocData(sizeof(gwDisplayData)));
  d->width = d->height = 1;
  d->clearColor[0] = 0.392f;
  d->clearColor[1] = 0.392f;
  d->clearColor[2] = 1.0f;
  node->classType = kGwClassDisplay;
  node->classData = d;
  gwListPushFront(kGwListDisplays, node);
  return node;
}

int gwDisplaySetResolution(gwNode* display, int32_t w, int32_t h) {
  DATA_OR_RETURN(gwDisplayData, d, display, kGwClassDisplay);
  d->width = w;
  d->height = h;
  return 0;
}

int gwDisplaySetOrigin(gwNode* display, int32_t x, int32_t y) {
  DATA_OR_RETURN(gwDisplayData, d, display, kGwClassDisplay);
  d->originX = x;
  d->originY = y;
  return 0;
}

int gwDisplaySetClearColor(gwNode* display, float r, float g, float b) {
  DATA_OR_RETURN(gwDisplayData, d, display, kGwClassDisplay);
  d->clearColor[0] = r;
  d->clearColor[1] = g;
  d->clearColor[2] = b;
  // The packer takes 0..255 components; the display keeps 0..1.
  const float scaled[3] = {r * 255.0f, g * 255.0f, b * 255.0f};
  // This call names no display, so the latest colour set on any display is the one in force. A
  // blue of 1.0 is packed as 255 while the node keeps 1.0.
  qVidSetClearColor(qVidPackColorVec(scaled));
  return 0;
}

// Returns 0 whatever the unlinking reports, unlike gwWindowRemoveChild, which passes the result
// on.
int gwDisplayRemoveChild(gwNode* display, gwNode* child) {
  gwNodeUnlinkChild(display, child);
  return 0;
}

// ============================================================================
// Light
// ============================================================================

namespace {

// Checks that the node and its data exist but not the class type, so callers must pass a light
// node. A null return comes with the error code in status.
gwLightData* lightData(gwNode* light, int* status) {
  if (!light) {
    *status = GCLS_NULL_NODE();
    return nullptr;
  }
  if (!light->classData) {
    *status = GCLS_NULL_DATA();
    return nullptr;
  }
  *status = 0;
  return gclsLight(light);
}

}  // namespace

// Declares status_ and d in the calling function, so it can stand there once and must come before
// any use of d.
#define LIGHT_OR_RETURN(light)   \
  int status_ = 0;               \
  gwLightData* d = lightData(light, &status_); \
  if (!d) return status_

gwNode* gwLightNew() {
  gwNode* node = gwNodeNew();
  auto* d = static_cast<gwLightData*>(gclsAllocData(sizeof(gwLightData)));
  d->worldDirection = QVec3{0, 1, 0};
  // With no diffuse and full ambient intensity, white gives diffuse 0, ambient 1 and so combined
  // 1, matching the values stored below.
  d->diffuseIntensity = 0;
  d->ambientIntensity = 1.0f;
  for (int i = 0; i < 3; ++i) {
    d->color[i] = d->ambientColor[i] = 1.0f;
    d->diffuse[i] = 0;
    d->ambient[i] = d->combined[i] = 1.0f;
  }
  d->flags = kGwLightNewFlags;
  d->range1 = 32;
  d->range2 = 64;
  // These three derive from the ranges 32 and 64: their squares, and 1 / (64 - 32) = 0.03125. They
  // have to change together with the ranges, as gwLightSetRanges does.
  d->range1Sq = 1024;
  d->range2Sq = 4096;
  d->inverseSpan = 0.03125f;
  node->classType = kGwClassLight;
  node->classData = d;
  // Lowest corner first, then highest: the box runs from (1, 1, -2) to (2, 2, -1). node->box
  // points into the node's own storage, so there is no separate allocation for it.
  const float box[6] = {1, 1, -2, 2, 2, -1};
  std::copy(box, box + 6, node->ownBox);
  node->box = node->ownBox;
  node->flags |= kGwNodeHasBox | kGwNodeActive;
  gwListPushFront(kGwListLights, node);
  return node;
}

int gwLightFree(gwNode* light) {
  LIGHT_OR_RETURN(light);
  // A light still attached to world nodes is refused with 1 before anything is released, so the
  // caller can detach it and try again.
  if (d->worldCount > 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "ERROR deleting light; Light attached to %d world nodes",
                d->worldCount);
    return 1;
  }
  qfree(d->worlds);
  d->worlds = nullptr;
  // The flags are read while the light's data is still there, before the node is deleted; losing a
  // baked light changes the static lighting.
  markIfBaked(d);
  return gwNodeDelete(light);
}

int gwLightRemoveChild(gwNode* light, gwNode* child) { return gwNodeUnlinkChild(light, child); }

// Sets the base colour and both of its products. Intensities are kept, so red 0.5 at a diffuse
// intensity of 2 gives a diffuse red of 1.
int gwLightSetColor(gwNode* light, float r, float g, float b) {
  LIGHT_OR_RETURN(light);
  const float c[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    d->color[i] = c[i];
    d->diffuse[i] = c[i] * d->diffuseIntensity;
    d->ambient[i] = c[i] * d->ambientIntensity;
  }
  sumCombined(d);
  d->flags |= kGwLightChanged;
  recomputeBaked(d);
  // Comes last because the renderer clamps color in place. For red 2 at a diffuse intensity of 0.5
  // the diffuse red is 1.0, worked out from the 2, while the stored colour ends up as 1.
  handShadeColor(d);
  return 0;
}

// Leaves the ambient part alone, so the light can have a diffuse tone that differs from its
// ambient one.
int gwLightSetDiffuseColor(gwNode* light, float r, float g, float b) {
  LIGHT_OR_RETURN(light);
  const float c[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    d->color[i] = c[i];
    d->diffuse[i] = c[i] * d->diffuseIntensity;
  }
  sumCombined(d);
  d->flags |= kGwLightChanged;
  recomputeBaked(d);
  handShadeColor(d);
  return 0;
}

int gwLightSetAmbientColor(gwNode* light, float r, float g, float b) {
  LIGHT_OR_RETURN(light);
  const float c[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    d->ambientColor[i] = c[i];
    d->ambient[i] = c[i] * d->ambientIntensity;
  }
  d->flags |= kGwLightChanged;
  recomputeBaked(d);
  return 0;
}

// Scales the stored base colour, which the renderer may already have clamped to 0..1. Intensity is
// not part of the baked rule, so the flag needs no new test.
int gwLightSetDiffuse(gwNode* light, float intensity) {
  LIGHT_OR_RETURN(light);
  d->diffuseIntensity = intensity;
  for (int i = 0; i < 3; ++i) d->diffuse[i] = d->color[i] * intensity;
  sumCombined(d);
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

int gwLightSetAmbient(gwNode* light, float intensity) {
  LIGHT_OR_RETURN(light);
  d->ambientIntensity = intensity;
  for (int i = 0; i < 3; ++i) d->ambient[i] = d->ambientColor[i] * intensity;
  sumCombined(d);
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

int gwLightGetColor(gwNode* light, float* r, float* g, float* b) {
  LIGHT_OR_RETURN(light);
  *r = d->color[0];
  *g = d->color[1];
  *b = d->color[2];
  return 0;
}

int gwLightSetDirectional(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  const uint32_t before = d->flags & kGwLightDirectional;
  setBit(&d->flags, kGwLightDirectional, on);
  // Only a real change of the bit is reported, so setting the same state again does not mark the
  // static lighting as changed.
  if ((d->flags & kGwLightDirectional) != before) markIfBaked(d);
  d->flags |= kGwLightChanged;
  return 0;
}

// Directed and point source replace each other here: setting one clears the other. Static lighting
// is marked only if the light was not directed before.
int gwLightSetDirectedSource(gwNode* light) {
  LIGHT_OR_RETURN(light);
  const bool was = d->flags & kGwLightDirected;
  d->flags = (d->flags | kGwLightDirected) & ~kGwLightPoint;
  if (!was) markIfBaked(d);
  d->flags |= kGwLightChanged;
  return 0;
}

int gwLightSetPointSource(gwNode* light) {
  LIGHT_OR_RETURN(light);
  const bool was = d->flags & kGwLightPoint;
  d->flags = (d->flags | kGwLightPoint) & ~kGwLightDirected;
  if (!was) markIfBaked(d);
  d->flags |= kGwLightChanged;
  return 0;
}

int gwLightSetBicolored(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  setBit(&d->flags, kGwLightBicolored, on);
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

int gwLightSetSaturated(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  setBit(&d->flags, kGwLightSaturated, on);
  d->flags |= kGwLightChanged;
  recomputeBaked(d);
  return 0;
}

int gwLightSetSubdivide(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  setBit(&d->flags, kGwLightSubdivide, on);
  recomputeBaked(d);
  return 0;
}

int gwLightSetLightMap(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  setBit(&d->flags, kGwLightLightMap, on);
  recomputeBaked(d);
  return 0;
}

int gwLightSetStatic(gwNode* light, int on) {
  LIGHT_OR_RETURN(light);
  setBit(&d->flags, kGwLightStatic, on);
  recomputeBaked(d);
  return 0;
}

// Sets the light's own position, not its world position; that follows when gwLightUpdate next runs
// on the active light.
int gwLightSetTranslate(gwNode* light, float x, float y, float z) {
  LIGHT_OR_RETURN(light);
  d->position = QVec3{x, y, z};
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

int gwLightSetOrientation(gwNode* light, float x, float y, float z) {
  LIGHT_OR_RETURN(light);
  d->orientation = QVec3{x, y, z};
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

// Accepts the ranges in either order: (64, 32) is stored as 32 and 64.
int gwLightSetRanges(gwNode* light, float r1, float r2) {
  LIGHT_OR_RETURN(light);
  d->range1 = std::min(r1, r2);
  d->range2 = std::max(r1, r2);
  if (r1 == r2) {
    qTrace(kQErrLevel, __FILE__, __LINE__, "gwLightSetRanges(r1, r2) r1 & r2 can't be equal");
    // Equal ranges would make the span zero and the division below meaningless, so the outer one
    // is moved out: (20, 20) becomes 20 and 30, with an inverse span of 0.1.
    d->range2 = d->range1 + 10;
  }
  d->range1Sq = d->range1 * d->range1;
  d->range2Sq = d->range2 * d->range2;
  d->inverseSpan = 1 / (d->range2 - d->range1);
  d->flags |= kGwLightChanged;
  markIfBaked(d);
  return 0;
}

int gwLightGetRanges(gwNode* light, float* r1, float* r2) {
  LIGHT_OR_RETURN(light);
  *r1 = d->range1;
  *r2 = d->range2;
  return 0;
}

// Fills the placement in data, which need not be the light's own. The directional and directed
// flags are read from data too, so a caller with its own copy must set them beforehand.
int gwLightGetWorldPlacement(gwNode* light, gwLightData* data) {
  if (!light) return GCLS_NULL_NODE();
  if (!data) return GCLS_NULL_DATA();
  QMatrix m;
  const int r = gclsWorldMatrixOf(light, &m);
  if (data->flags & (kGwLightDirectional | kGwLightDirected)) {
    const QVec3 origin = transformPoint(m, QVec3{0, 0, 0});
    // A light faces along its local negative z. Two transformed points, the origin and one unit
    // ahead, give the line from which the angles are taken; roll about that line has no meaning
    // and is set to 0.
    const QVec3 ahead = transformPoint(m, QVec3{0, 0, -1});
    data->worldPosition = origin;
    qVecAnglesTo(&data->worldAngles, &origin, &ahead);
    data->worldAngles.z = 0;
  } else {
    data->worldPosition = QVec3{m.m[9], m.m[10], m.m[11]};
  }
  // The negated third axis row is the local (0, 0, -1) turned into the world: an identity matrix
  // gives (0, 0, -1). It is not normalised, so a scaled parent changes its length.
  data->worldDirection = QVec3{-m.m[6], -m.m[7], -m.m[8]};
  return r;
}

int gwLightUpdate(gwNode* light) {
  LIGHT_OR_RETURN(light);
  // An inactive light returns 0 with its changed flag still up, so the change is not lost while it
  // is off.
  if (!(light->flags & kGwNodeActive)) return 0;
  // World values come first, because the view-space values below are computed from them.
  gwLightGetWorldPlacement(light, d);
  QMatrix view;
  // The view matrix is loaded on a pushed level so the caller's top is untouched after the pop. v
  // refers to that level and must not be used beyond it.
  qMtxPush(&view);
  qMtxLoadView();
  const QMatrix& v = *qMtxGetTop();
  if (d->flags & (kGwLightDirectional | kGwLightDirected)) {
    const QVec3 r = rotateVector(v, d->worldDirection);
    // Reversed, so it points back towards the light: with an identity view, a light shining along
    // (0, 0, -1) gets (0, 0, 1).
    d->viewDirection = QVec3{-r.x, -r.y, -r.z};
  }
  // A spot light is both directed and a point source: it needs both.
  if (d->flags & kGwLightPoint) {
    d->pointPosition = d->worldPosition;
    d->viewPosition = transformPoint(v, d->worldPosition);
  }
  qMtxPop();
  d->flags &= ~kGwLightChanged;
  return 0;
}

// ============================================================================
// Object3d
// ============================================================================

gwNode* gwObject3DNew() {
  gwNode* node = gwNodeNew();
  node->classType = kGwClassObject3D;
  node->classData = gclsAllocData(sizeof(gwObject3DData));
  // Needs the class type and data already in place. It also puts the new node on the update list
  // through transformTail.
  gwObject3DResetTransform(node);
  return node;
}

// Clears the translation as well, since that lives in the local matrix, and drops an explicit
// matrix. This is where the identity flag is raised again; the other setters only take it away.
int gwObject3DResetTransform(gwNode* node) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->rotation = QVec3{0, 0, 0};
  o->scale = kUnitScale;
  o->local = gclsIdentity();
  o->flags = (o->flags & ~kGwObjExplicit) | kGwObjTransformChanged | kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

int gwObject3DAddChild(gwNode* node, gwNode* child) { return gwNodeLinkChild(node, child); }
int gwObject3DRemoveChild(gwNode* node, gwNode* child) { return gwNodeUnlinkChild(node, child); }

int gwObject3DRotate(gwNode* node, float x, float y, float z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->flags &= ~kGwObjExplicit;
  o->rotation = QVec3{x, y, z};
  // Angles of zero leave the flag as it is, since scale or translation may still differ from
  // identity. A flag left cleared costs a matrix level in a walk; one left set would make the walk
  // skip the transform.
  if (anyNonZero(o->rotation)) o->flags &= ~kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

int gwObject3DAddRotate(gwNode* node, float dx, float dy, float dz) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->flags &= ~kGwObjExplicit;
  o->rotation = QVec3{o->rotation.x + dx, o->rotation.y + dy, o->rotation.z + dz};
  if (anyNonZero(o->rotation)) o->flags &= ~kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

int gwObject3DScale(gwNode* node, float x, float y, float z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->flags &= ~kGwObjExplicit;
  o->scale = QVec3{x, y, z};
  if (x != 1 || y != 1 || z != 1) o->flags &= ~kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

// Writes straight into the local matrix, as there is no separate position field. The explicit flag
// is left alone, so a matrix from gwObject3DSetMatrix can be moved and keep its axes.
int gwObject3DTranslate(gwNode* node, float x, float y, float z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->local.m[9] = x;
  o->local.m[10] = y;
  o->local.m[11] = z;
  if (x != 0 || y != 0 || z != 0) o->flags &= ~kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

int gwObject3DAddTranslate(gwNode* node, float dx, float dy, float dz) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->local.m[9] += dx;
  o->local.m[10] += dy;
  o->local.m[11] += dz;
  // The sum is tested, not the step: from x = 0, adding 5 clears the identity flag, and adding -5
  // afterwards leaves it cleared.
  if (o->local.m[9] != 0 || o->local.m[10] != 0 || o->local.m[11] != 0) o->flags &= ~kGwObjIdentity;
  transformTail(node, o);
  return 0;
}

int gwObject3DSetMatrix(gwNode* node, const float* m) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  // The pointer from gwObject3DGetMatrix may be passed back after editing in place; the copy is
  // then skipped, but the flags and queueing below still happen. Otherwise m must hold 12 floats,
  // axis rows first, then translation.
  if (m != o->local.m) std::copy(m, m + 12, o->local.m);
  o->flags = (o->flags & ~kGwObjIdentity) | kGwObjExplicit;
  transformTail(node, o);
  return 0;
}

int gwObject3DGetRotate(gwNode* node, float* x, float* y, float* z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  *x = o->rotation.x;
  *y = o->rotation.y;
  *z = o->rotation.z;
  return 0;
}

int gwObject3DGetScale(gwNode* node, float* x, float* y, float* z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  *x = o->scale.x;
  *y = o->scale.y;
  *z = o->scale.z;
  return 0;
}

int gwObject3DGetTranslate(gwNode* node, float* x, float* y, float* z) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  *x = o->local.m[9];
  *y = o->local.m[10];
  *z = o->local.m[11];
  return 0;
}

// Returns the live local matrix, or null if the node does not qualify. Writing through it queues
// nothing, so edits should be finished with gwObject3DSetMatrix.
QMatrix* gwObject3DGetMatrix(gwNode* node) {
  int status = 0;
  gwObject3DData* o = gclsClassData<gwObject3DData>(node, kGwClassObject3D, &status);
  return o ? &o->local : nullptr;
}

int gwObject3DSetOpacity(gwNode* node, float value) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->opacity = value;
  return 0;
}

int gwObject3DGetOpacity(gwNode* node, float* value) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  *value = o->opacity;
  return 0;
}

int gwObject3DSetOpacityIsSet(gwNode* node, int on) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  // The opacity value and the flag that it is set are independent: storing a value does not raise
  // the flag, and clearing the flag keeps the value.
  setBit(&o->flags, kGwObjOpacity, on ? 1 : 0);
  return 0;
}

int gwObject3DGetOpacityIsSet(gwNode* node, int* on) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  *on = (o->flags & kGwObjOpacity) ? 1 : 0;
  return 0;
}

int gwObject3DSetTintOn(gwNode* node, int on) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  setBit(&o->flags, kGwObjTint, on ? 1 : 0);
  return 0;
}

// A null color changes the factor alone. Values are limited to 0..1, so a factor of 1.5 is stored
// as 1; the tint is switched on separately by gwObject3DSetTintOn.
int gwObject3DSetTint(gwNode* node, const float* color, float factor) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  o->tintFactor = std::clamp(factor, 0.0f, 1.0f);
  if (color)
    for (int i = 0; i < 3; ++i) o->tintColor[i] = std::clamp(color[i], 0.0f, 1.0f);
  return 0;
}

int gwObject3DShadowPass(gwNode* node) {
  DATA_OR_RETURN(gwObject3DData, o, node, kGwClassObject3D);
  if (!(node->flags & kGwNodeActive)) return 0;
  node->flags &= ~kGwNodeVisit;
  bool pushed = false;
  // An identity node pushes no level, so its model and children draw with the parent's matrix;
  // pushed keeps the final pop in step with that.
  if (!(o->flags & kGwObjIdentity)) {
    const bool single = node->flags & kGwNodeSingleParent;
    // A node with several parents has a different world matrix under each, so it is composed on
    // every visit. With a single parent the result stays in cached and is reused until it is
    // marked stale.
    if (!single || (o->flags & kGwObjCacheStale)) {
      qMtxPushCopy(&o->cached);
      qMtxMultiply(&o->local, 3);
      if (single) o->flags &= ~kGwObjCacheStale;
    } else {
      qMtxPush(&o->cached);
    }
    pushed = true;
  }
  node->flags |= kGwNodeDrawn;
  if (node->model) gModShadowRenderModel(node->model);
  // The children are drawn while this node's matrix is still on top of the stack, which is why the
  // pop waits until after the loop.
  for (int i = 0; i < node->childCount; ++i) gModShadowRenderNode(node->children[i]);
  if (pushed) qMtxPop();
  return 0;
}
