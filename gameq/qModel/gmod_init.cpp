// The model module's life cycle and the render state the draw callbacks
// read: camera and viewport, switches and per-node overrides, fog, texture
// scrolling and the write-texture table with which hits stamp marks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "gmod_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qrndr.h"
#include "qutl_clock.h"
#include "qutl_sys.h"
#include "qvid.h"

// Keeps the state the drawing code reads and offers the calls that set it. gModInit fills in the
// defaults, then gModStart picks the draw routine for the video mode and allocates the buffers
// that gModStop releases. gModSetCamera derives the view and clip edges that gModProjectPoint
// clamps to, so a camera has to be set before points are projected. Most setters write straight
// into the shared view, render and fog state, and some pass the value on to the video layer in
// Direct3D mode. Stamping combines the selected write texture, the stamp coordinates and the hit's
// material.
QModDrawHook gModDrawHook = nullptr;
int32_t* gModGfxFlags = nullptr;
QModViewState gModView{};
QModRenderState gModRender{};
const QClipLayers* gModBatchLayers = nullptr;
int32_t gModMultiTexture = 0;
int32_t gModDebugDraw = 0;
QModFogState gModFog{};
int32_t gModBakeAllowed = 0;
uint32_t gModClipFlagStack[kQModClipStackDepth];
uint32_t* gModClipFlagTop = gModClipFlagStack;
QVec3* gModFaceNormals = nullptr;
QVec3 gModXformVertices[kQModMaxVertices];
QVec3 gModXformNormals[kQModMaxVertices];

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_init";

bool gInitialised = false;
bool gStarted = false;
// Storage for gModGfxFlags when no named setting is found; -1 means every bit is set.
int32_t gFallbackFlags = -1;

// The selected index stays within 0 to 2 because gModSetWriteTextureType ignores other values.
// Once a map has been set, enabled stays 1 until gModInit clears the table.
struct WriteTextures {
  QTextureEntry* slots[3];
  int32_t selected;
  int32_t enabled;
  float stampU, stampV;
};
WriteTextures gWrite{};

// Any nonzero render mode counts as Direct3D; 0 is the software renderer.
bool direct3D() { return qVidRenderMode != 0; }

// Used by gModStop and by both failure paths of gModStart. The pointer is cleared so that nothing
// later reads or releases the freed block again.
void freeBuffers() {
  qModFree(gModFaceNormals);
  gModFaceNormals = nullptr;
  gModFreeBatchBuffers();
}

}  // namespace

bool gModIsStarted() { return gStarted; }

// ---- life cycle ------------------------------------------------------------------

int gModInit() {
  // The software routine is the default; gModStart replaces it in Direct3D mode, so it has to run
  // after this.
  gModDrawHook = gModDrawSoftware;
  // While the module is started the pointer is kept, or the block that gModStop must free would be
  // lost.
  if (!gStarted) gModFaceNormals = nullptr;
  gModClipFlagTop = gModClipFlagStack;

  gModView = QModViewState{};
  // A 320 by 200 view stands in until gModSetCamera supplies the real edges.
  gModView.viewRight = 320;
  gModView.viewBottom = 200;
  gModView.lastColumn = 319;
  gModView.lastRow = 199;
  gModView.minDoubledArea = 4.0f;

  gModRender = QModRenderState{};
  gModRender.backFaceTolerance = 0.005f;
  gModRender.inverseZTolerance = direct3D() ? 0.02f : 0.01f;
  if (direct3D()) qVidHwInvDepthTolerance = gModRender.inverseZTolerance;
  gModRender.halos = 1;
  gModRender.opacity = 1.0f;
  gModRender.texWorldScale[0] = gModRender.texWorldScale[1] = 0.2f;

  // The derived fields must agree with the distances and heights: 1 / (700 - 500) is 0.005 and 1 /
  // (300 - 200) is 0.01. Green is left at 0 by the line above.
  gModFog = QModFogState{};
  gModFog.state = 1;
  gModFog.linear = 1;
  gModFog.color[0] = 1.0f;
  gModFog.color[2] = 1.0f;
  gModFog.nearDist = 500.0f;
  gModFog.nearSq = 500.0f * 500.0f;
  gModFog.farDist = 700.0f;
  gModFog.farSq = 700.0f * 700.0f;
  gModFog.invRange = 0.005f;
  gModFog.altHigh = 300.0f;
  gModFog.altLow = 200.0f;
  gModFog.invHeight = 0.01f;
  gModFog.density = 2.0f;

  gWrite = WriteTextures{};
  // Leaves gModGfxFlags pointing at valid storage, with all flags on if the setting does not
  // exist.
  gModBindFlags("GfxFlags_SW", -1);
  gModIdSetReset(&gModActiveIdSet);
  gModResetLights();
  gModBakeAllowed = 1;
  gInitialised = true;
  return 0;
}

// With gInitialised cleared, the next gModStart runs gModInit again and returns to the defaults.
int gModShutdown() {
  gModStop();
  gInitialised = false;
  return 0;
}

// Returns 0 when started, also if it already was, and -1 when an allocation fails. A failure frees
// what was allocated and leaves gStarted false, so the call can be repeated.
int gModStart() {
  if (!gInitialised) gModInit();
  if (gStarted) return 0;
  gModResetMaterials();
  if (direct3D()) {
    gModDrawHook = gModDrawDirect3D;
    gModRender.paletteShading = 0;
    if (gModAllocBatchBuffers() != 0) {
      qErrReportf(kQErrLevel, kSource, __LINE__, "gModStart: cannot allocate the drawing buffers");
      freeBuffers();
      return -1;
    }
  } else {
    gModRender.paletteShading = 1;
  }
  gModFaceNormals = gModAllocZero<QVec3>(kQModMaxVertices);
  if (!gModFaceNormals) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "gModStart: cannot allocate the drawing buffers");
    freeBuffers();
    return -1;
  }
  gModFreeModelStore();
  gModClipFlagTop = gModClipFlagStack;
  gStarted = true;
  return 0;
}

// Does not test gStarted, so it also runs when gModShutdown is called on a module that was not
// started. gInitialised stays set, so a later gModStart keeps the current settings.
int gModStop() {
  gModFreeAllMaterials();
  gModFreeModelStore();
  freeBuffers();
  gStarted = false;
  return 0;
}

// Points gModGfxFlags at the setting's own value, so later changes to the setting are seen without
// another call. The value argument counts only when the name is null or unknown; a setting that is
// found keeps what it holds.
int gModBindFlags(const char* name, int32_t value) {
  QSetting* setting = name ? qSysFindSetting(name) : nullptr;
  if (setting) {
    gModGfxFlags = &setting->value.i32;
  } else {
    gFallbackFlags = value;
    gModGfxFlags = &gFallbackFlags;
  }
  return 0;
}

// ---- view ----------------------------------------------------------------------------

int gModSetCamera(gwCameraData* camera) {
  // A null camera leaves the whole view as it was.
  if (!camera) return 5;
  gModView.camera = camera;
  gModView.nearDist = camera->nearDist;
  gModView.farDist = camera->farDist;
  int32_t ox = 0, oy = 0, w = 0, h = 0;
  if (gwWindowGetOrigin(camera->window, &ox, &oy) != 0) ox = oy = 0;
  // Without a window resolution the view covers the back buffer; a failed origin query above means
  // 0, 0.
  if (gwWindowGetResolution(camera->window, &w, &h) != 0) {
    w = qVidGetBackBufferWidth();
    h = qVidGetBackBufferHeight();
  }
  const float x = static_cast<float>(ox), y = static_cast<float>(oy);
  const float right = static_cast<float>(ox + w), bottom = static_cast<float>(oy + h);
  QModViewState& v = gModView;
  if (direct3D()) {
    v.viewLeft = x;
    v.viewTop = y;
    v.viewRight = v.lastColumn = right + 0.001f;
    v.viewBottom = v.lastRow = bottom + 0.001f;
  } else {
    // Half-pixel offsets: pixel centres sit on whole coordinates.
    v.viewLeft = x + 0.5f - 0.999f;
    v.viewTop = y + 0.5f - 0.999f;
    // For a window 640 wide at x 0, viewLeft is -0.499, viewRight 641.499 and lastColumn 640.499.
    v.viewRight = right + 1.499f;
    v.viewBottom = bottom + 1.499f;
    v.lastColumn = right + 0.5f - 0.001f;
    v.lastRow = bottom + 0.5f - 0.001f;
  }
  // The clip edges are the same in both modes. The far ones stop 0.001 short, so in a window 640
  // wide a clamped x is 639.999 and still truncates to column 639.
  v.clipLeft = x;
  v.clipTop = y;
  v.clipRight = right - 0.001f;
  v.clipBottom = bottom - 0.001f;
  // The projection takes the origin and half the size. It is updated together with the clip edges
  // because gModProjectPoint needs both to describe the same camera.
  qProjSetViewport(x, y, static_cast<float>(w) / 2, static_cast<float>(h) / 2, camera->projFactors[0],
                   camera->projFactors[1], camera->nearDist, camera->farDist);
  qProjSetCameraRange(camera->fov[0], camera->fov[1]);
  if (direct3D()) qVidSetViewport(v.viewLeft, v.viewTop, v.viewRight, v.viewBottom);
  return 0;
}

// Either pointer may be null; otherwise it must have room for three floats: x, y and depth.
void gModGetViewport(float* first, float* second) {
  if (first) {
    first[0] = gModView.viewLeft;
    first[1] = gModView.viewTop;
    first[2] = gModView.nearDist;
  }
  if (second) {
    second[0] = gModView.viewRight;
    second[1] = gModView.viewBottom;
    second[2] = gModView.farDist;
  }
}

// Returns 0 for a point inside the view, else a sum of 1 left, 2 right, 4 above and 8 below, with
// the screen position moved to the edge. A point beyond the top left corner gives 5.
uint32_t gModProjectPoint(const QVec3* point, QVec3* screen) {
  const float* m = qMtxGetViewMatrix()->m;
  QVec3 c{point->x * m[0] + point->y * m[3] + point->z * m[6] + m[9],
          point->x * m[1] + point->y * m[4] + point->z * m[7] + m[10],
          point->x * m[2] + point->y * m[5] + point->z * m[8] + m[11]};
  const QModViewState& v = gModView;
  if (c.z > v.nearDist) {
    qProjProjectPoints(&c, screen, 1);
    uint32_t code = 0;
    if (screen->x < v.clipLeft) {
      screen->x = v.clipLeft;
      code = 1;
    } else if (screen->x > v.clipRight) {
      screen->x = v.clipRight;
      code = 2;
    }
    if (screen->y < v.clipTop) {
      screen->y = v.clipTop;
      code += 4;
    } else if (!(screen->y < v.clipBottom)) {
      // The negated test also sends a y equal to the edge, or one that is not a number, this way.
      // In a window 200 high the edge is 199.999 and the point lands at 198.999.
      screen->y = v.clipBottom - 1;
      code += 8;
    }
    return code;
  }
  // At or behind the near plane: the point lands on the bottom edge, its x
  // squeezed onto the screen's width.
  c.z = c.z < -v.nearDist ? -c.z : v.nearDist;
  // With a near distance of 10, a depth of -50 has become 50 and one of -3 has become 10, so the
  // projection does not divide by a depth close to 0.
  qProjProjectPoints(&c, screen, 1);
  screen->y = v.clipBottom;
  const float x = std::clamp(screen->x, -5000.0f, 5000.0f);
  // Maps -5000 to 5000 onto the width: with clipLeft 0 and lastColumn 640, x -5000 gives 0, 0
  // gives 320 and 5000 gives 640.
  screen->x = (v.clipLeft + x + 5000.0f) / (10000.0f / (v.lastColumn - v.clipLeft));
  return 8;
}

// The input is copied first and transformed in place, so in and out may be the same or overlap.
// With no matrix or an identity on top, the copy is the result.
void gModTransformPoints(const QVec3* in, QVec3* out, int32_t count) {
  if (count <= 0) return;
  if (in != out) std::memmove(out, in, sizeof(QVec3) * static_cast<size_t>(count));
  if (qMtxGetTop() && !qMtxIsIdentity()) qMtxTransformPoints(out, static_cast<uint32_t>(count));
}

// ---- switches and overrides ------------------------------------------------------------

float gModSetBackFaceTolerance(float value) { return gModRender.backFaceTolerance = value; }
float gModGetBackFaceTolerance() { return gModRender.backFaceTolerance; }

// Returns the render mode, not the tolerance. The video layer's copy has to follow in Direct3D
// mode.
int gModSetInverseZTolerance(float value) {
  gModRender.inverseZTolerance = value;
  if (direct3D()) qVidHwInvDepthTolerance = value;
  return qVidRenderMode;
}

// Direct3D mode ignores the request and returns the render mode, so a nonzero result does not
// prove that shading is on.
int gModSetPaletteShading(int on) {
  if (direct3D()) return qVidRenderMode;
  gModRender.paletteShading = on;
  return on;
}

int gModSetVertexShading(int on) { return gModRender.vertexShading = on; }
int gModSetHalos(int on) { return gModRender.halos = on; }
int gModSetShadows(int on) { return gModRender.shadows = on; }
int gModGetShadows() { return gModRender.shadows; }
int gModSetForceTransparent(int on) { return gModRender.forceTransparent = on; }
float gModSetOpacity(float opacity) { return gModRender.opacity = opacity; }

// A null colour keeps the previous one and changes just the amount.
void gModSetTint(const float* color, float amount) {
  if (color) std::memcpy(gModRender.tintColor, color, sizeof gModRender.tintColor);
  gModRender.tintAmount = amount;
  // Amounts up to one step of an 8-bit channel count as off: 0.003 is off, 0.004 is on.
  gModRender.tintOn = amount > 1.0f / 255.0f;
}

float gModSetTextureWorldScale(float u, float v) {
  gModRender.texWorldScale[0] = u;
  gModRender.texWorldScale[1] = v;
  return u;
}

float gModSetTextureWorldBase(float u, float v) {
  gModRender.texWorldBase[0] = u;
  gModRender.texWorldBase[1] = v;
  return u;
}

// ---- fog --------------------------------------------------------------------------------

int32_t gModSetFogState(int32_t state) {
  // Fog for every model is left only by switching fog off.
  if (!(gModFog.state == 2 && state != 0)) gModFog.state = state;
  // Returns the requested state, which can differ from the one in force: asking for 1 while the
  // state is 2 returns 1 and leaves 2.
  return state;
}

int32_t gModGetFogState() { return gModFog.state; }

namespace {

// The inverse spans of the fog's distance and height bands; a band of no
// width keeps the last one.
void refreshRange() {
  // Moving near to 700 while far is still 700 skips the division; the next change of far then
  // computes the span afresh.
  if (gModFog.farDist - gModFog.nearDist != 0) gModFog.invRange = 1.0f / (gModFog.farDist - gModFog.nearDist);
}
void refreshHeight() {
  if (gModFog.altHigh - gModFog.altLow != 0) gModFog.invHeight = 1.0f / (gModFog.altHigh - gModFog.altLow);
}

}  // namespace

// The square and the inverse span are derived here, so writing nearDist directly would leave them
// stale.
float gModSetFogNear(float distance) {
  gModFog.nearDist = distance;
  gModFog.nearSq = distance * distance;
  refreshRange();
  return distance;
}

float gModGetFogNear() { return gModFog.nearDist; }

float gModSetFogFar(float distance) {
  gModFog.farDist = distance;
  gModFog.farSq = distance * distance;
  refreshRange();
  return distance;
}

float gModSetFogAltitudeHigh(float height) {
  gModFog.altHigh = height;
  refreshHeight();
  return height;
}

float gModSetFogAltitudeLow(float height) {
  gModFog.altLow = height;
  refreshHeight();
  return height;
}

float gModSetFogDensity(float value) { return gModFog.density = value; }
int32_t gModSetFogLinear(int32_t on) { return gModFog.linear = on; }

void gModSetFogColor(const float* color) {
  if (!color) return;
  std::memcpy(gModFog.color, color, sizeof gModFog.color);
  if (direct3D()) gModSendDeviceFogColor(color);
}

// Scales the channels by 255 and calls the hook only if one differs from the colour in force,
// which avoids needless device updates.
void gModSendDeviceFogColor(const float* colour) {
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    qVidFogColorSetup[i] = colour[i] * 255.0f;
    if (qVidFogColorSetup[i] != qVidFogColorInForce[i]) changed = true;
  }
  if (changed) {
    std::memcpy(qVidFogColorInForce, qVidFogColorSetup, sizeof qVidFogColorInForce);
    if (qVidHookTable.applyFogColour) qVidHookTable.applyFogColour();
  }
}

void gModApplyFogColor() { qRndrSetFogColor(gModFog.color); }

// ---- texture scrolling -----------------------------------------------------------------

int gModSetTextureScroll(QModel3D* model, int on, float uSpeed, float vSpeed) {
  if (!model) {
    qErrReportf(kQErrLevel, kSource, __LINE__, "ERROR setting model texture scroll data; Null ptr.");
    return 1;
  }
  // Only bit 0 of on is looked at, so 2 clears the flag. The speeds are stored either way.
  if (on & 1) model->flags |= kQModScroll;
  else model->flags &= ~kQModScroll;
  model->uScrollSpeed = uSpeed;
  model->vScrollSpeed = vSpeed;
  return 0;
}

// Moves the first coordinate layer of each textured polygon by speed times frame delta. The frame
// stamp limits this to once per frame, so drawing a model several times does not speed up its
// scrolling.
int gModScrollTexture(QModel3D* model) {
  if (!model) return -1;
  const uint32_t frame = static_cast<uint32_t>(qVidFrameCount);
  if (model->scrollStamp == frame) return 0;
  model->scrollStamp = frame;
  const float du = qUtlFrameDelta() * model->uScrollSpeed;
  const float dv = qUtlFrameDelta() * model->vScrollSpeed;
  if (du == 0 && dv == 0) return 0;
  for (int32_t i = 0; i < model->polygonCount; ++i) {
    QPolygon* p = &model->polygons[i];
    const QMaterial* mat = gModPolyMaterial(p);
    if (!mat || !(mat->flags & kQMatTextured) || !p->layerCoords || !p->layerCoords[0]) continue;
    QTexCoord* c = p->layerCoords[0];
    const int32_t n = gModPolyVertexCount(p);
    // The slide keeps the centre of the coordinates within one unit of 0.
    auto slide = [&](float d, float QTexCoord::*axis) {
      if (d == 0) return;
      float lo = c[0].*axis, hi = c[0].*axis;
      for (int32_t k = 1; k < n; ++k) {
        lo = std::min(lo, c[k].*axis);
        hi = std::max(hi, c[k].*axis);
      }
      // Whole units are dropped, which a repeating texture does not show. With a centre of 1.0 and
      // d 0.25, trunc(1.25) is 1, so s is -0.75 and the centre moves to 0.25. All vertices get the
      // same s, which keeps the polygon's span.
      const float s = d - std::trunc(d + (lo + hi) / 2);
      for (int32_t k = 0; k < n; ++k) c[k].*axis += s;
    };
    slide(du, &QTexCoord::u);
    slide(dv, &QTexCoord::v);
  }
  return 0;
}

// ---- write textures and stamping -------------------------------------------------------

int32_t gModSetWriteTextureType(int32_t slot) {
  // An index outside the table leaves the selection alone, though it is still returned.
  if (slot >= 0 && slot < 3) gWrite.selected = slot;
  return slot;
}

// Fills the slot chosen by gModSetWriteTextureType, so that call comes first. Only the pointer is
// kept, and even a null entry turns writing on.
QTextureEntry* gModSetWriteTextureMap(QTextureEntry* entry) {
  gWrite.slots[gWrite.selected] = entry;
  gWrite.enabled = 1;
  return entry;
}

int gModIsWriteTextureOn() { return gWrite.enabled; }

void gModSetStampCoords(float u, float v) {
  gWrite.stampU = u;
  gWrite.stampV = v;
}

void gModGetStampCoords(float* u, float* v) {
  if (u) *u = gWrite.stampU;
  if (v) *v = gWrite.stampV;
}

// Checks all three slots, not just the selected one. Null is refused first because it would match
// an empty slot.
int gModIsWriteTexture(const QTextureEntry* entry) {
  if (!entry) return 0;
  for (QTextureEntry* s : gWrite.slots) {
    if (s == entry) return 1;
  }
  return 0;
}

namespace {

// Source span and target offset along one axis.
struct Placement {
  // The source span runs from from up to but not including to; offset is where it starts in the
  // target.
  int32_t from, to, offset;
};

Placement place(int32_t sw, int32_t tw, float coord) {
  if (tw < sw) {
    // The middle of the source; an odd difference would leave one column
    // more than the target holds.
    const int32_t cut = (sw - tw) >> 1;
    // A source of 8 on a target of 5 gives cut 1 and the span 1 to 6, exactly 5 columns. The
    // coordinate plays no part here.
    return {cut, std::min(sw - cut, cut + tw), 0};
  }
  int32_t at = static_cast<int32_t>(static_cast<float>(tw) * coord) - (sw >> 1);
  // Keeps the stamp whole at the borders. For a source of 16 on a target of 64, coordinate 0.5
  // starts at 24, 0 gives -8 and becomes 0, and 1 gives 56 and becomes 48.
  at = std::clamp(at, 0, tw - sw);
  return {0, sw, at};
}

float wrap(float c) {
  // Stepping by one never ends for a value too large to change by it.
  if (!std::isfinite(c)) return 0;
  if (std::fabs(c) > 65536.0f) c = std::fmod(c, 1.0f);
  while (c > 1.01f) c -= 1.0f;
  while (c < -0.01f) c += 1.0f;
  return c;
}

// Either sign of a palette counts. Stamping refuses such images because it handles pixels as
// 16-bit colours.
bool hasPalette(const QImage* image) { return image->paletteCount != 0 || image->palette; }

}  // namespace

// Returns 1 once the stamp has been applied, even if every source pixel was transparent, and 0
// when a condition is not met.
int gModStampTexture(const gwDIHit* hit) {
  if (!gWrite.enabled || !hit || !hit->material) return 0;
  QMaterial* mat = hit->material;
  if (!(mat->flags & kQMatTextured) || !(mat->flags & kQMatWritable) || (mat->flags & kQMatCycled)) return 0;
  const float u = wrap(gWrite.stampU), v = wrap(gWrite.stampV);
  QTextureEntry* sourceEntry = gWrite.slots[gWrite.selected];
  QTextureEntry* targetEntry = mat->texture;
  QImage* src = sourceEntry ? sourceEntry->image : nullptr;
  QImage* dst = targetEntry ? targetEntry->image : nullptr;
  if (!src || !dst || hasPalette(src) || hasPalette(dst) || !src->pixels) return 0;
  const Placement px = place(src->width, dst->width, u);
  const Placement py = place(src->height, dst->height, v);

  uint16_t* target = nullptr;
  int32_t pitch = 0;
  QHwTexture* hw = targetEntry->hwTexture;
  if (hw) {
    void* pixels = nullptr;
    int32_t bytes = 0;
    if (!qVidHookTable.lockTexture || !qVidHookTable.lockTexture(hw, &pixels, &bytes) || !pixels) return 0;
    target = static_cast<uint16_t*>(pixels);
    // The lock reports its pitch in bytes, while rows are stepped in 16-bit pixels.
    pitch = bytes / 2;
  } else {
    target = static_cast<uint16_t*>(dst->pixels);
    pitch = dst->pitch > 0 ? dst->pitch : dst->width;
  }
  if (!target) return 0;

  int rBits, gBits, bBits;
  qVidGetColorBits(&rBits, &gBits, &bBits);
  // Six green bits mean a 5-6-5 layout; anything else is handled as 5-5-5.
  const bool wideGreen = gBits == 6;
  // Alphas this low cannot raise a channel: 31 * 7 >> 8 and 63 * 3 >> 8 are both 0.
  const int skipBelow = wideGreen ? 3 : 7;
  const auto* source = static_cast<const uint16_t*>(src->pixels);
  // Pixel rows are the pitch apart (a surface may pad them); the alpha
  // plane's rows are the width long.
  const int32_t srcPitch = src->pitch > 0 ? src->pitch : src->width;
  for (int32_t sy = py.from; sy < py.to; ++sy) {
    uint16_t* row = target + static_cast<ptrdiff_t>(py.offset + sy - py.from) * pitch + px.offset;
    for (int32_t sx = px.from; sx < px.to; ++sx) {
      const int32_t at = sy * src->width + sx;
      const uint16_t s = source[static_cast<ptrdiff_t>(sy) * srcPitch + sx];
      uint16_t& t = row[sx - px.from];
      if (!src->alpha) {
        // Without an alpha plane, pixel value 0 is the transparent one.
        if (s != 0) t = s;
        continue;
      }
      const int a = src->alpha[at];
      if (a <= skipBelow) continue;
      // Blending cannot reach the full source colour, as 31 * 255 >> 8 is 30, so nearly opaque
      // pixels are copied.
      if (a >= 252) {
        t = s;
        continue;
      }
      // The result stays between the two channel values, so it cannot spill into a neighbouring
      // channel: 10 towards 20 at alpha 128 gives 15.
      auto blend = [a](int tc, int sc) { return tc + (((sc - tc) * a) >> 8); };
      int r, g, b;
      if (wideGreen) {
        r = blend(t >> 11, s >> 11);
        g = blend((t >> 5) & 0x3F, (s >> 5) & 0x3F);
        b = blend(t & 0x1F, s & 0x1F);
        t = static_cast<uint16_t>(r << 11 | g << 5 | b);
      } else {
        r = blend((t >> 10) & 0x1F, (s >> 10) & 0x1F);
        g = blend((t >> 5) & 0x1F, (s >> 5) & 0x1F);
        b = blend(t & 0x1F, s & 0x1F);
        t = static_cast<uint16_t>(r << 10 | g << 5 | b);
      }
    }
  }
  // The surface is unlocked before the reload hook gets the entry; both hooks are optional.
  if (hw) {
    if (qVidHookTable.unlockTexture) qVidHookTable.unlockTexture(hw);
    if (qVidHookTable.reloadTexture) qVidHookTable.reloadTexture(targetEntry);
  }
  return 1;
}
