// The end-of-frame draw lists: see-through polygons (drawn back to front),
// overwrite polygons (drawn after everything, in front of it), points and
// the lens flares made from them, and the textured screen squares.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gmod.h"
#include "qerr.h"
#include "qimg.h"
#include "qrndr_2d.h"
#include "qvid.h"

namespace {

// Gathers what is drawn at the end of a frame in fixed arrays, then draws and empties them. The
// polygon calls draw opaque work at once and copy see-through or overwrite polygons into gTrans or
// gOver, together with the winding and depth state of that moment, which restore puts back before
// drawing. qRndrDrawDeferred sorts gTrans by depth, while qRndrDrawOverwriteList keeps queue
// order. Points are queued, culled, searched for flares and drawn, in that order, because flares
// are pointers into the point array. Texture and halo pointers are kept as given, so their targets
// must last until the lists are drawn.
QRndrOverwritePoly gOver[MAX_OVERWRITE_POLYS];
int32_t gOverCount = 0;
QRndrTransparentPoly gTrans[MAX_TRANSPARENT_POLYS];
int32_t gTransCount = 0;
// The sort moves these indices rather than the entries, which hold up to 64 vertices.
int32_t gOrder[MAX_TRANSPARENT_POLYS];

QRndrSprite gSprites[kQRndrMaxSprites];
int32_t gSpriteCount = 0;
// Points into gSprites. qRndrCullSprites moves records about, so flares must be collected after
// it.
QRndrSprite* gFlares[kQRndrMaxFlares];
int32_t gFlareCount = 0;
QTextureEntry* gFlareTex[4] = {};
bool gFlaresOn = false;

// Asked when a polygon is queued and again when it is drawn. The answer decides which member of
// the entry's alpha is used, so a texture's flag must not change in between.
bool seeThrough(const QTextureEntry* t) { return t && t->image && (t->image->flags & kQImgFlagAlpha); }

void trace(const char* format, int32_t need) {
  char text[96];
  std::snprintf(text, sizeof text, format, need);
  qTrace(kQErrLevel, __FILE__, __LINE__, text);
}

// An entry holds at most 64 vertices; larger polygons never enter a list.
bool fits(int32_t count) {
  if (count >= 3 && count <= kQRndrListVertices) return true;
  trace(" Polygon of %d vertices left out of the draw lists\n", count);
  return false;
}

// A missing plane becomes three zero points, for which planeThrough finds no area and gives zero
// everywhere.
void copyPlane(QVec3 dst[3], const QVec3* src) {
  if (src) std::copy(src, src + 3, dst);
  else std::fill(dst, dst + 3, QVec3{0, 0, 0});
}

void copyUv(float dst[6], const float* uv) {
  if (uv) std::copy(uv, uv + 6, dst);
  else std::fill(dst, dst + 6, 0.0f);
}

// A textured entry's geometry: its vertices, camera-space points (when
// given), depth plane and texture coordinates.
template <typename Entry>
void storeTextured(Entry* e, const QVec3* vertices, const QVec3* camera, const QVec3* plane, const float* uv,
                   int32_t count) {
  // The caller must have checked count against kQRndrListVertices, as the copy has no limit of its
  // own.
  std::copy(vertices, vertices + count, e->vertices);
  copyPlane(e->camera, camera);
  // Recorded apart because copyPlane stores zeros for a missing camera triangle, and texPlanes
  // would take those as points near the eye. This must come after stampEntry, which clears it.
  e->hasCamera = camera ? 1 : 0;
  copyPlane(e->plane, plane);
  copyUv(e->uv, uv);
}

// A new list entry takes the polygon state the caller set.
template <typename Entry>
Entry* stampEntry(Entry* e) {
  // Slots are reused from frame to frame, so fields that some callers leave alone are reset here.
  // A null texture is what marks a flat polygon in qRndrDrawDeferred.
  e->winding = qRndrWinding;
  e->depthOffset = qRndrDepthOffset;
  e->depthScale = qRndrDepthScale;
  e->hasCamera = 0;
  e->texture = nullptr;
  e->shade = -1;
  return e;
}

QRndrOverwritePoly* newOverwrite() {
  if (gOverCount >= MAX_OVERWRITE_POLYS) {
    trace(" Not enough MAX_OVERWRITE_POLYS: need %d\n", gOverCount + 1);
    return nullptr;
  }
  // The entry counts from this moment, so callers check the polygon first and then fill in the
  // rest without leaving early.
  return stampEntry(&gOver[gOverCount++]);
}

QRndrTransparentPoly* newTransparent(bool report) {
  if (gTransCount >= MAX_TRANSPARENT_POLYS) {
    if (report) trace(" Not enough MAX_TRANSPARENT_POLYS: need %d\n", gTransCount + 1);
    return nullptr;
  }
  return stampEntry(&gTrans[gTransCount++]);
}

template <class E>
void restore(const E& e) {
  // The values stay in force after the draw; whoever draws next has to set its own.
  qRndrWinding = e.winding;
  qRndrDepthOffset = e.depthOffset;
  qRndrDepthScale = e.depthScale;
}

void fogFan(QTextureEntry* tex, const QVec3* v, const QVec3* camera, const QVec3* plane, const float* uv,
            const float* fog, int32_t count, int32_t shade) {
  // Fog is a plane through three vertices, so the polygon is cut into a fan: five vertices give
  // 0-1-2, 0-2-3 and 0-3-4. Triangle 0 makes perspectiveTextured work out the texture planes and
  // the others reuse them, so they must be drawn in order with nothing fogged in between.
  for (int32_t i = 0; i + 2 < count; ++i) {
    const QVec3 tri[3] = {v[0], v[i + 1], v[i + 2]};
    const float f[3] = {fog[0], fog[i + 1], fog[i + 2]};
    qRndrTexFogTriangle(tex, tri, camera, plane, uv, f, 3, i, shade);
  }
}

}  // namespace

// ---- polygons -----------------------------------------------------------------------

void qRndrQueueTransparentPoly(const QVec3* vertices, const QVec3* plane, int32_t colour, int32_t alpha,
                               int32_t count, int32_t overwrite) {
  if (!vertices) return;
  if (overwrite) {
    if (!fits(count)) return;
    QRndrOverwritePoly* e = newOverwrite();
    if (!e) return;
    e->kind = 0;
    std::copy(vertices, vertices + count, e->vertices);
    copyPlane(e->plane, plane);
    // The scale depends on the kind: 0 to 255 for kinds 0 and 2, an opacity from 0 to 1 for kind
    // 1.
    e->alpha = static_cast<float>(alpha);
    e->colour = colour;
    e->count = count;
  } else if (alpha < 255) {
    if (!fits(count)) return;
    QRndrTransparentPoly* e = newTransparent(true);
    if (!e) return;
    std::copy(vertices, vertices + count, e->vertices);
    copyPlane(e->plane, plane);
    copyUv(e->uv, nullptr);
    e->count = count;
    e->alpha.i = alpha;
    e->colour = colour;
  } else {
    // Opaque polygons need no sorting, since the span buffer settles which pieces are visible.
    qRndrFlatPoly(vertices, plane, count, static_cast<uint16_t>(colour));
  }
}

void qRndrQueueAlphaPoly(const QVec3* vertices, const QVec3* plane, int32_t colour, int32_t alpha,
                         const QRndrVertexLight* lights, int32_t count, int32_t overwrite) {
  if (alpha < 255) {
    qRndrQueueTransparentPoly(vertices, plane, colour, alpha, count, overwrite);
    return;
  }
  if (!vertices || !lights) return;
  for (int32_t i = 0; i + 2 < count; ++i) {
    const QVec3 tri[3] = {vertices[0], vertices[i + 1], vertices[i + 2]};
    const float fog[3] = {lights[0].fog, lights[i + 1].fog, lights[i + 2].fog};
    qRndrFlatFogTriangle(tri, plane, fog, 3, static_cast<uint16_t>(colour), i);
  }
}

void qRndrQueueOverwritePoly(const QVec3* vertices, const QVec3* camera, const QVec3* plane, const float* uv,
                             int32_t count, QTextureEntry* texture, float opacity, int32_t overwrite) {
  if (!vertices || !texture) return;
  // Taken now because the global may have changed by the time the list is drawn.
  const int32_t shade = qRndrFogShadeIndex;
  if (overwrite) {
    if (!fits(count)) return;
    QRndrOverwritePoly* e = newOverwrite();
    if (!e) return;
    e->kind = 1;
    storeTextured(e, vertices, camera, plane, uv, count);
    e->alpha = opacity;
    e->count = count;
    e->texture = texture;
    e->shade = shade;
    return;
  }
  const bool through = seeThrough(texture);
  if (!through && opacity >= 1.0f) {
    qRndrTexPoly(texture, vertices, camera, plane, uv, count, shade);
    return;
  }
  // The same limits as fits, but without its message.
  if (count < 3 || count > kQRndrListVertices) return;
  QRndrTransparentPoly* e = newTransparent(false);
  if (!e) return;
  e->texture = texture;
  e->count = count;
  storeTextured(e, vertices, camera, plane, uv, count);
  // Keyed textures keep the opacity as a float, others as 0 to 255, where 0.5 becomes 127.
  // qRndrDrawDeferred picks the member by the same seeThrough test.
  if (through) e->alpha.f = opacity;
  else e->alpha.i = static_cast<int32_t>(opacity * 255.0f);
  e->colour = 0;
  e->shade = shade;
}

void qRndrDrawPoly(const QVec3* vertices, const QVec3* camera, const QVec3* plane, const float* uv,
                   const QRndrVertexLight* lights, int32_t alpha, int32_t count, QTextureEntry* texture,
                   int32_t noShade, int32_t overwrite) {
  if (!vertices || !lights || !texture) return;
  int32_t shade = qRndrFogShadeIndex;
  // With no shade chosen, a palettised texture looks for the shade set of the light colour. Sets
  // have 32 levels and the first vertex's fog picks one in steps of 8: set 2 with fog 100 gives 2
  // * 32 + 12 = 76. Without a matching set the shade stays -1.
  if (shade == -1 && !noShade && texture->image && texture->image->paletteCount > 0) {
    const int s = qImgFindPaletteShadeByColor(qRndrLightSet.colour);
    if (s >= 0) shade = s * 32 + std::clamp(static_cast<int32_t>(lights[0].fog * 0.125f), 0, 31);
  }
  if (overwrite) {
    if (!fits(count)) return;
    QRndrOverwritePoly* e = newOverwrite();
    if (!e) return;
    e->kind = 2;
    storeTextured(e, vertices, camera, plane, uv, count);
    e->alpha = static_cast<float>(alpha);
    e->count = count;
    e->texture = texture;
    for (int32_t i = 0; i < count; ++i) e->fog[i] = lights[i].fog;
    e->shade = shade;
    return;
  }
  if (seeThrough(texture)) {
    if (!fits(count)) return;
    QRndrTransparentPoly* e = newTransparent(true);
    if (!e) return;
    e->texture = texture;
    e->count = count;
    storeTextured(e, vertices, camera, plane, uv, count);
    // Exactly 1 sends the entry to the keyed routine without opacity.
    e->alpha.f = 1.0f;
    e->colour = 0;
    e->shade = shade;
    return;
  }
  float fog[kQRndrListVertices];
  // The local array has room for 64 values, so a longer polygon is drawn as the fan of its first
  // 64 vertices.
  const int32_t n = std::min(count, kQRndrListVertices);
  for (int32_t i = 0; i < n; ++i) fog[i] = lights[i].fog;
  fogFan(texture, vertices, camera, plane, uv, fog, n, shade);
}

void qRndrDrawDeferred() {
  const int32_t n = gTransCount;
  // Starting from the reverse order makes the stable sort draw the later of two equally deep
  // polygons first.
  for (int32_t i = 0; i < n; ++i) gOrder[i] = n - 1 - i;
  // Farthest first: the smallest inverse depth of the first plane point.
  std::stable_sort(gOrder, gOrder + n, [](int32_t a, int32_t b) { return gTrans[a].plane[0].z < gTrans[b].plane[0].z; });
  for (int32_t i = 0; i < n; ++i) {
    QRndrTransparentPoly& e = gTrans[gOrder[i]];
    restore(e);
    const QVec3* camera = e.hasCamera ? e.camera : nullptr;
    if (!e.texture) {
      qRndrFlatAlphaPoly(e.vertices, e.plane, e.count, e.alpha.i, static_cast<uint16_t>(e.colour));
    } else if (seeThrough(e.texture)) {
      if (e.alpha.f >= 1.0f)
        qRndrKeyedTexPoly(e.texture, e.vertices, e.plane, e.uv, e.count, e.shade);
      else
        qRndrKeyedTexAlphaPoly(e.texture, e.vertices, e.plane, e.uv, e.count, e.alpha.f, e.shade);
    } else {
      qRndrTranslucentTexPoly(e.texture, e.vertices, camera, e.plane, e.uv, e.count, e.alpha.i, e.shade);
    }
  }
  gTransCount = 0;
}

void qRndrDrawOverwriteList() {
  // Opaque and fogged spans go through the insert routine, keyed and blended ones through the clip
  // routine, so both are exchanged for the whole list.
  qRndrHseInsertFn = qRndrHseInsertOverwrite;
  qRndrHseClipFn = qRndrHseSpanUntested;
  // No sorting here: entries are drawn in the order they were queued.
  for (int32_t i = 0; i < gOverCount; ++i) {
    QRndrOverwritePoly& e = gOver[i];
    restore(e);
    const QVec3* camera = e.hasCamera ? e.camera : nullptr;
    if (e.kind == 0) {
      if (e.alpha < 255.0f)
        qRndrFlatAlphaPoly(e.vertices, e.plane, e.count, static_cast<int32_t>(e.alpha), static_cast<uint16_t>(e.colour));
      else
        qRndrFlatPoly(e.vertices, e.plane, e.count, static_cast<uint16_t>(e.colour));
    } else if (e.kind == 1) {
      const bool through = seeThrough(e.texture);
      if (!through && e.alpha >= 1.0f)
        qRndrTexPoly(e.texture, e.vertices, camera, e.plane, e.uv, e.count, e.shade);
      else if (through && e.alpha >= 1.0f)
        qRndrKeyedTexPoly(e.texture, e.vertices, e.plane, e.uv, e.count, e.shade);
      else if (through)
        qRndrKeyedTexAlphaPoly(e.texture, e.vertices, e.plane, e.uv, e.count, e.alpha, e.shade);
      else
        qRndrTranslucentTexPoly(e.texture, e.vertices, camera, e.plane, e.uv, e.count,
                                static_cast<int32_t>(e.alpha * 255.0f), e.shade);
    } else {
      if (seeThrough(e.texture))
        qRndrKeyedTexPoly(e.texture, e.vertices, e.plane, e.uv, e.count, e.shade);
      else
        fogFan(e.texture, e.vertices, camera, e.plane, e.uv, e.fog, e.count, e.shade);
    }
  }
  gOverCount = 0;
  // Must be put back, or polygons drawn later would still go through the overwrite routines.
  qRndrHseInsertFn = qRndrHseInsertOpaque;
  qRndrHseClipFn = qRndrHseClipSpan;
}

void qRndrDrawDeferredPoly() { qRndrDrawOverwriteList(); }

int32_t qRndrGetTransparentCount() { return gTransCount; }
int32_t qRndrGetOverwriteCount() { return gOverCount; }
// The pointer leads into the list itself, and its entry is reused once the list has been drawn or
// reset.
const QRndrTransparentPoly* qRndrGetTransparent(int32_t index) {
  return index >= 0 && index < gTransCount ? &gTrans[index] : nullptr;
}
const QRndrOverwritePoly* qRndrGetOverwrite(int32_t index) {
  return index >= 0 && index < gOverCount ? &gOver[index] : nullptr;
}

void qRndrResetDrawLists() {
  gTransCount = 0;
  gOverCount = 0;
  gSpriteCount = 0;
  gFlareCount = 0;
}

// ---- points and flares -------------------------------------------------------------------

void qRndrQueueSprite(const QVec3* position, QVec3* screen, int32_t colour, const QRndrHalo* halo) {
  if (!screen || gSpriteCount >= kQRndrMaxSprites) return;
  // The scaled depth is also written back to the caller's point, so queueing the same point twice
  // scales it twice: 0.01 with scale 2 and offset 0.001 becomes 0.021, then 0.043.
  if (qVidRenderMode == 0) screen->z = screen->z * qRndrDepthScale + qRndrDepthOffset;
  QRndrSprite& s = gSprites[gSpriteCount++];
  s.position = position ? *position : QVec3{0, 0, 0};
  s.x = screen->x;
  s.y = screen->y;
  s.depth = screen->z;
  s.colour = colour;
  s.halo = halo;
}

int32_t qRndrGetSpriteCount() { return gSpriteCount; }
const QRndrSprite* qRndrGetSprite(int32_t index) {
  return index >= 0 && index < gSpriteCount ? &gSprites[index] : nullptr;
}
void qRndrClearSprites() { gSpriteCount = 0; }

void qRndrScalePoints(float factor) {
  for (int32_t i = 0; i < gSpriteCount; ++i) {
    gSprites[i].x *= factor;
    gSprites[i].y *= factor;
  }
}

void qRndrCullSprites(int32_t first) {
  int32_t i = std::max(first, 0);
  while (i < gSpriteCount) {
    const QVec3 p{gSprites[i].x, gSprites[i].y, gSprites[i].depth};
    if (qRndrPointVisible(&p)) {
      ++i;
    } else {
      // The last sprite fills the gap and i stays, so the moved one is tested next. The order of
      // the points is not kept.
      gSprites[i] = gSprites[--gSpriteCount];
    }
  }
}

namespace {
// Zero depth is left out because qRndrDrawFlare divides by it.
bool flareCandidate(const QRndrSprite& s) { return s.halo && s.halo->lensFlare && s.depth != 0.0f; }
}  // namespace

void qRndrCollectFlares(int32_t first) {
  // Adds to the flares already collected, whereas qRndrCountFlares starts a new list.
  for (int32_t i = std::max(first, 0); i < gSpriteCount && gFlareCount < kQRndrMaxFlares; ++i)
    if (flareCandidate(gSprites[i])) gFlares[gFlareCount++] = &gSprites[i];
}

int32_t qRndrCountFlares(int32_t first) {
  gFlareCount = 0;
  // Limiting the sprite index also keeps the flare count within gFlares; sprites at or beyond that
  // index are not looked at.
  for (int32_t i = std::max(first, 0); i < gSpriteCount && i < kQRndrMaxFlares; ++i)
    if (flareCandidate(gSprites[i])) gFlares[gFlareCount++] = &gSprites[i];
  return gFlareCount;
}

int32_t qRndrGetFlareCount() { return gFlareCount; }
const QRndrSprite* qRndrGetFlare(int32_t index) {
  return index >= 0 && index < gFlareCount ? gFlares[index] : nullptr;
}

void qRndrDrawSprites(float scale, int32_t rowOffset) {
  for (int32_t i = 0; i < gSpriteCount; ++i) qRndrDrawPointSprite(&gSprites[i], scale, rowOffset);
  // The records themselves stay, so collected flares can still be drawn until new points are
  // queued over them.
  gSpriteCount = 0;
  qRndrClearTint();
}

void qRndrSetFlareParam(int32_t index, QTextureEntry* texture) {
  if (index < 0 || index > 3) return;
  gFlareTex[index] = texture;
  // One missing texture switches the flares off altogether, as a flare uses all four.
  gFlaresOn = gFlareTex[0] && gFlareTex[1] && gFlareTex[2] && gFlareTex[3];
}

int32_t qRndrFlaresEnabled() { return gFlaresOn ? 1 : 0; }

void qRndrDrawFlare(int32_t index) {
  const QRndrSprite* p = qRndrGetFlare(index);
  if (!gFlaresOn || !p || !p->halo || p->depth == 0.0f) return;
  const QRndrHalo& h = *p->halo;
  // Depth is stored as an inverse, so the division gives a distance.
  const float d = (qVidRenderMode == 1 ? qProjection.depthFactor : 1.0f) / p->depth;
  if (d >= h.flareFar) return;
  // Full strength up to flareNear, then a straight fade: with near 100 and far 500, distance 200
  // gives 300 / 400 = 0.75. The return above ensures d is below flareFar, so the divisor is
  // positive here.
  const float k = d < h.flareNear ? 1.0f : (h.flareFar - d) / (h.flareFar - h.flareNear);
  const QVec3 at{p->x, p->y, p->depth};
  qRndrDrawFlareElements(&at, k);
}

void qRndrDrawFlares() {
  if (!gFlaresOn) return;
  for (int32_t i = 0; i < gFlareCount; ++i) qRndrDrawFlare(i);
  gFlareCount = 0;
}

void qRndrDrawFlareElements(const QVec3* point, float intensity) {
  if (!point) return;
  const QModViewState& v = gModView;
  // The elements lie on the line from the light through the view centre. With the centre at x 320
  // and the light at 420 they stand at 420, 370, 330 and, mirrored, 220.
  const float cx = (v.clipLeft + v.lastColumn) / 2, cy = (v.clipTop + v.lastRow) / 2;
  const float ox = point->x - cx, oy = point->y - cy;
  // A sixteenth of the view width at full intensity: a width of 640 gives half sizes of 40, 40, 20
  // and 60.
  const float s = (v.lastColumn - v.clipLeft) * intensity * 0.0625f;
  // For the software renderer this is an inverse depth, so 10 lies at a distance of a tenth, in
  // front of nearly everything.
  const float z = qVidRenderMode == 1 ? 0.99f : 10.0f;
  const QVec3 at[4] = {{point->x, point->y, z}, {cx + 0.5f * ox, cy + 0.5f * oy, z}, {cx + 0.1f * ox, cy + 0.1f * oy, z},
                       {cx - ox, cy - oy, z}};
  const float sizes[4] = {s, s, 0.5f * s, 1.5f * s};
  for (int i = 0; i < 4; ++i) qRndrDrawSprite(&at[i], sizes[i], gFlareTex[i], 0.5f, 0);
}

void qRndrDrawSprite(const QVec3* point, float halfSize, QTextureEntry* texture, float alpha, int32_t lit) {
  // Half sizes under one pixel are dropped, which also keeps perPixel finite.
  if (!point || !texture || halfSize < 1.0f) return;
  const QModViewState& v = gModView;
  float x0 = point->x - halfSize, x1 = point->x + halfSize, y0 = point->y - halfSize, y1 = point->y + halfSize;
  if (x1 < v.clipLeft || x0 > v.clipRight || y1 < v.clipTop || y0 > v.clipBottom) return;
  // Sides crossing the clip rectangle move onto it, their texture
  // coordinates with them (u 0..1 left to right, v 1..0 top to bottom).
  const float perPixel = 0.5f / halfSize;
  float u0 = 0, u1 = 1, v0 = 1, v1 = 0;
  if (x0 < v.clipLeft) {
    // A half size of 20 makes 0.025 per pixel, so cutting 10 pixels off the left moves u0 from 0
    // to 0.25.
    u0 += (v.clipLeft - x0) * perPixel;
    x0 = v.clipLeft;
  }
  if (x1 > v.clipRight) {
    u1 -= (x1 - v.clipRight) * perPixel;
    x1 = v.clipRight;
  }
  if (y0 < v.clipTop) {
    // v falls from top to bottom, so cutting the top lowers v0 and cutting the bottom raises v1.
    v0 -= (v.clipTop - y0) * perPixel;
    y0 = v.clipTop;
  }
  if (y1 > v.clipBottom) {
    v1 += (y1 - v.clipBottom) * perPixel;
    y1 = v.clipBottom;
  }
  const float z = point->z;
  const QVec3 corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  if (qVidRenderMode != 1) {
    // The queue call copies these globals into the entry, so they are set before it; they keep
    // these values afterwards.
    qRndrFogShadeIndex = -1;
    qRndrLightShadeSet = -1;
    qRndrDepthOffset = 0.0f;
    qRndrDepthScale = 1.0f;
    // The corners run clockwise on the screen, whatever the last polygon drawn left.
    qRndrWinding = 0;
    // The corners also serve as the depth plane. A sprite with alpha below 1 or a see-through
    // texture ends up in the transparent list and appears when qRndrDrawDeferred runs, so it has
    // to be queued before that.
    qRndrQueueOverwritePoly(corners, nullptr, corners, uv, 4, texture, alpha, 0);
    return;
  }
  QVidTLVertex* out = qVidVertexArray ? qVidVertexArray : qVidWorkVertices;
  if (!out) return;
  for (int i = 0; i < 4; ++i) {
    out[i].x = corners[i].x;
    out[i].y = corners[i].y;
    out[i].z = z;
    out[i].rhw = z;
    // For a lit sprite the colours already in the vertex array are used, so the caller must have
    // filled them in.
    if (!lit) {
      out[i].diffuse = 0xFFFFFFFFu;
      out[i].specular = 0xFF000000u;
    }
    out[i].u = uv[2 * i];
    out[i].v = uv[2 * i + 1];
  }
  // The drawing hooks are not handed the vertices, so the array just filled is left here as the
  // current one.
  qVidVertexArray = out;
  if (lit) {
    if (qVidHookTable.litPolyA) qVidHookTable.litPolyA(4, texture, alpha, 0);
  } else if (qVidHookTable.texturedPoly) {
    qVidHookTable.texturedPoly(4, texture, alpha, 0);
  }
}
