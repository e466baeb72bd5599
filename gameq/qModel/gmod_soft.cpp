// The software draw hook: places a model in camera space (facades turned to
// the eye, points models as sprites), draws its halos and takes each polygon
// through facing, shading, near clipping, projection, the small-polygon
// test, screen clipping and the depth bias of its priority into the
// software renderer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "gmod_cull.h"
#include "gmod_internal.h"
#include "qimg.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qutl_clock.h"
#include "qvid.h"

// Draws a model for the software renderer, and its points and halos for Direct3D too.
// gModDrawSoftware puts the model's matrix in place, works out its shade flags, transforms its
// vertices into gModXformVertices and sends each polygon through drawPolygon. Textured and
// coloured polygons are shaded separately, but both end in place, which clips them and sets the
// depth scale before they are queued. The working arrays are global and reused by every polygon,
// so one model must be finished before the next begins; shadow rendering overwrites
// gModXformVertices as well.
QVec3 gModSoftPositions[kQClipMaxVertices];
alignas(32) QClipAttr gModSoftAttributes[kQClipMaxVertices];
// The polygon's first three screen points, taken before screen clipping so that cut corners do not
// replace them.
QVec3 gModSoftPlane[3];

namespace {

constexpr float kVisible = 0.003921569f;  // 1/255

// Camera-space normal of the current polygon, not normalised and turned to the viewer for the back
// of a two-sided one. The polygon record points here.
QVec3 gFaceNormal;
QRndrVertexLight gVertexLights[kQClipMaxVertices];

// Screen positions of the current model's transformed vertices. A model
// that neither plane cuts has every vertex in front of the eye: its vertices
// are projected together, once, before its polygons are drawn.
QVec3 gProjected[kQModMaxVertices];

// The sun shade's set, registered on first use while a model is drawn; -2
// until then. The record does not change within one model.
int32_t gSunShadeSet = -2;

int32_t sunShadeSet() {
  // gModDrawSoftware puts -2 back before a model's polygons, so the shade is registered again for
  // each model that needs it.
  if (gSunShadeSet == -2) gSunShadeSet = qImgAddPaletteShade(&gModSunShade);
  return gSunShadeSet;
}

// Twice the signed screen area of a polygon from its vertices' projections.
float doubledArea(const QVec3* s, int32_t n) {
  float sum = 0.0f;
  // j trails i by one and starts at the last vertex, which closes the outline. The square (0,0),
  // (2,0), (2,2), (0,2) sums to 8, twice its area of 4; the opposite order gives -8, so callers
  // take the absolute value.
  for (int32_t i = 0, j = n - 1; i < n; j = i++) sum += s[i].y * s[j].x - s[j].y * s[i].x;
  return sum;
}

// The same of the points s[index[0..n-1]].
float doubledArea(const QVec3* s, const int32_t* index, int32_t n) {
  float sum = 0.0f;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) sum += s[index[i]].y * s[index[j]].x - s[index[j]].y * s[index[i]].x;
  return sum;
}

QVec3 sub(const QVec3& a, const QVec3& b) { return QVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
QVec3 cross(const QVec3& a, const QVec3& b) {
  return QVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// c through a matrix's rotation rows (no translation).
QVec3 rotated(const QVec3& c, const QMatrix& m) {
  // Points are row vectors: m[0..8] hold the rotation and m[9..11] the translation, which callers
  // add where they need it.
  return QVec3{c.x * m.m[0] + c.y * m.m[3] + c.z * m.m[6], c.x * m.m[1] + c.y * m.m[4] + c.z * m.m[7],
               c.x * m.m[2] + c.y * m.m[5] + c.z * m.m[8]};
}

QVec3 toWorld(const QVec3& p) { return gModCameraToWorld(p); }
bool onScreen(const QVec3& s) { return gModInClipRect(s); }

constexpr int32_t kFetchAhead = kQModFetchAhead;
void prefetchArrays(const QPolygon* p) { gModPrefetchPolygonArrays(p); }
void prefetchContents(const QPolygon* p) { gModPrefetchPolygonContents(p); }

using namespace qmodhalo;

// ---- vertices ------------------------------------------------------------------------

int32_t vertexCountOf(const QModel3D* m) { return gModDrawnVertexCount(m); }

void transformVertices(const QModel3D* m) { gModTransformModelVertices(m); }

}  // namespace

// The clamp keeps every vertex loop within the fixed arrays of kQModMaxVertices. drawPolygon
// checks its indices against this same count, so an index it accepts refers to a vertex that was
// transformed.
int32_t gModDrawnVertexCount(const QModel3D* m) {
  return m->vertices ? std::clamp(m->vertexCount, 0, kQModMaxVertices) : 0;
}

// Fills gModXformVertices and returns how many entries are valid; at 0 the buffer keeps its old
// contents. The matrix must be set up before the call.
int32_t gModTransformModelVertices(const QModel3D* m) {
  const int32_t n = vertexCountOf(m);
  if (n == 0) return 0;
  const int32_t k = m->morphs ? std::clamp(m->morphCount, 0, n) : 0;
  if ((m->flags & kQModMorph) && m->morphWeight != 0.0f && k != 0) {
    // The first k vertices are blended with their morph offsets and the rest copied unchanged,
    // then the whole buffer is transformed in place. The model's own vertices stay untouched.
    qVecArrayAddScaled(gModXformVertices, m->vertices, m->morphs, static_cast<uint32_t>(k), m->morphWeight);
    std::copy(m->vertices + k, m->vertices + n, gModXformVertices + k);
    gModTransformPoints(gModXformVertices, gModXformVertices, n);
  } else {
    gModTransformPoints(m->vertices, gModXformVertices, n);
  }
  return n;
}

// ---- model placement -------------------------------------------------------------------

void gModPlaceFacade(QModel3D* m) {
  QMatrix* prev = qMtxGetPrevious();
  const bool aboutCentroid = (m->flags & kQModFacadeCentroid) && prev;
  QVec3 c{0, 0, 0}, shift{0, 0, 0};
  if (aboutCentroid) {
    gModModelCentroid(m, &c);
    shift = rotated(c, *prev);
    prev->m[9] += shift.x;
    prev->m[10] += shift.y;
    prev->m[11] += shift.z;
  }
  switch (m->facadeMode) {
    case 0: qMtxBillboardYaw(gModView.camera ? gModView.camera->worldAngles.y : 0.0f); break;
    case 1: qMtxBillboardAlign(); break;
    case 2: qMtxBillboardEuler(); break;
    case 3: qMtxBillboardQuat(); break;
    default: qMtxLoadViewConcat(); break;  // no facade of that mode: drawn as it stands
  }
  if (aboutCentroid) {
    // The previous matrix was only borrowed, so the same shift is taken off again before anyone
    // else uses it.
    prev->m[9] -= shift.x;
    prev->m[10] -= shift.y;
    prev->m[11] -= shift.z;
    QMatrix& top = *qMtxGetTop();
    const QVec3 turned = rotated(c, top);
    // With the turned centroid subtracted, a point p maps to (p - c) turned, plus the shifted
    // origin. The centroid therefore stays where it was and the model turns around it.
    top.m[9] -= turned.x;
    top.m[10] -= turned.y;
    top.m[11] -= turned.z;
  }
}

namespace {

void buildFacade(QModel3D* m) { gModPlaceFacade(m); }

// A points model: one sprite per vertex in the colour of its first polygon.
void drawPoints(QModel3D* m) {
  // The halo switch turns points models off too.
  if (!gModRender.halos) return;
  // Without a polygon there is no colour to draw the points in.
  const QMaterial* mat = m->polygonCount > 0 && m->polygons ? gModPolyMaterial(&m->polygons[0]) : nullptr;
  if (!mat) return;
  qMtxLoadViewConcat();
  transformVertices(m);
  const int32_t colour = mat->packedColor;
  const int32_t n = vertexCountOf(m);
  const bool direct3D = qVidRenderMode != 0;
  if (!direct3D) {
    // The depth settings persist between draws, so a bias left by an earlier polygon or halo would
    // shift the points.
    qRndrDepthOffset = 0.0f;
    qRndrDepthScale = 1.0f;
  }
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& p = gModXformVertices[i];
    // Written so that a NaN depth is dropped as well as a point at or before the near distance; it
    // must come before the projection.
    if (!(p.z > gModView.nearDist)) continue;
    QVec3 s;
    if (direct3D) {
      qProjProjectPointsPersp(&p, &s, 1);
      if (onScreen(s)) qVidD3DDrawPoints(&s.x, colour, 255);
      continue;
    }
    qProjProjectPoints(&p, &s, 1);
    if (!onScreen(s)) continue;
    // The sprite queue takes a world position along with the screen point, so the camera-space
    // point is turned back.
    const QVec3 world = toWorld(p);
    qRndrQueueSprite(&world, &s, colour, nullptr);
  }
}

// Steps and draws the model's halos. With halos switched off it returns before stepping, so their
// animation stands still.
void drawHalos(QModel3D* m) {
  if (!gModRender.halos || !m->halos) return;
  for (int32_t h = 0; h < m->haloCount; ++h) {
    QModelHalo& halo = m->halos[h];
    qRndrDepthOffset = 0.0f;
    // An offset of 0 leaves the scale at 1.
    qRndrDepthScale = static_cast<float>(haloDepthOffset(halo)) * gModRender.inverseZTolerance + 1.0f;
    gModStepHalo(&halo);
    if (!halo.points || halo.pointCount <= 0) continue;
    const uint32_t second = haloState(halo) >> 16;
    if (halo.kind == 0) {
      gModDrawHalo(&halo.points[0], halo.packedColor, &halo);
    } else if (halo.kind == 1) {
      // For kind 1 the low half of the state is the lit point and the high half the colour of the
      // point behind it. Point 0 has none behind it, so it is drawn alone.
      const int32_t at = static_cast<int32_t>(haloState(halo) & 0xFFFF);
      if (at >= halo.pointCount) continue;
      gModDrawHalo(&halo.points[at], halo.packedColor, &halo);
      if (at > 0) gModDrawHalo(&halo.points[at - 1], second, &halo);
    }
  }
}

// ---- polygons ------------------------------------------------------------------------------

using Clipper = int (*)(QClipPolygon*, int32_t*);

// The attribute array is shared, so levels of the previous polygon would otherwise show through
// wherever shading writes none.
void clearLevels(int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    gModSoftAttributes[i].word[kQClipWordShadow] = 0.0f;
    gModSoftAttributes[i].word[kQClipWordLevel] = 0.0f;
  }
}

// The steps every polygon ends with: near clip, projection, the small-area
// test, the plane record, screen clip and the depth bias. False drops it.
bool place(uint32_t clip, int32_t front, int32_t* count, Clipper nearClip, Clipper screenClip, int32_t priority) {
  QClipPolygon& rec = gModSoftPolygon;
  // Clipping can change the vertex count, so callers must use *count afterwards and not the number
  // they started with.
  if ((clip & (kQModClipNear | kQModClipFar)) && !nearClip(&rec, count)) return false;
  qRndrWinding = front;
  const int32_t n = *count;
  QVec3* s = gModSoftScreenPoints;
  // Unclipped polygons were projected and area-tested before shading.
  if (clip & (kQModClipNear | kQModClipFar)) {
    qProjProjectPoints(rec.positions, s, n);
    // Near clipping produces new vertices, so the area is measured again here. The negated test
    // also drops an area that is NaN.
    if (!(std::fabs(doubledArea(s, n)) >= gModView.minDoubledArea)) return false;
  }
  std::copy(s, s + 3, gModSoftPlane);
  if ((clip & kQModClipEdges) && !screenClip(&rec, count)) return false;
  qRndrDepthOffset = 0.0f;
  // Priority 0 gives a scale of 1; other priorities move it away from 1 by inverseZTolerance per
  // step.
  qRndrDepthScale = static_cast<float>(priority) * gModRender.inverseZTolerance + 1.0f;
  rec.vertexCount = *count;
  return true;
}

// Copies colour and level out of the clip attributes. Call it after place, since clipping rewrites
// the attributes and may add vertices.
const QRndrVertexLight* vertexLights(int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const QClipAttr& a = gModSoftAttributes[i];
    gVertexLights[i] = QRndrVertexLight{{a.word[0], a.word[1], a.word[2]}, a.word[kQClipWordLevel]};
  }
  return gVertexLights;
}

const float* texCoords() { return &gModSoftTexCoords[0].u; }

// Chooses the fog or light shading of a textured polygon, then clips and queues it. The resulting
// mode decides both the clippers and the draw call: with no mode, the plain texture path is used
// and no vertex levels are carried.
void drawTextured(const QModel3D* m, QPolygon* poly, QMaterial* mat, int32_t shade, uint32_t clip, int32_t front,
                  int32_t count) {
  // The cycle moves on before the texture is read, so the new frame is the one drawn.
  if (mat->flags & kQMatCycled) gModAdvanceCycle(mat);
  QTextureEntry* entry = mat->texture;
  if (!entry || !entry->image) return;
  const QImage* image = entry->image;
  const bool alphaPlane = image->alpha != nullptr;
  const bool palettised = image->paletteCount > 0;

  int32_t mode = kQModShadeModeNone, perVertex = 0;
  if (!alphaPlane || gModRender.paletteShading) {
    // An image with an alpha plane gets no per-vertex shading. Without palette shading it is
    // neither fogged nor lit here.
    const int32_t allowed = alphaPlane ? 0 : 1;
    clearLevels(count);
    if ((shade & kQModShadeFog) && gModFogPolygonVertices(count, poly->vertexIndices, &perVertex)) {
      perVertex = perVertex && allowed;
      // The mode stays at none here, because the fog set alone carries the shade and the polygon
      // can take the cheaper path without levels.
      if (gModRender.paletteShading && !perVertex && palettised) {
        // Uniform fog on a palette texture: one shade level for the polygon.
        qRndrSetFogShadeSet(sunShadeSet(), gModSoftAttributes[0].word[kQClipWordLevel]);
      } else {
        qRndrSetLightShadeSet(sunShadeSet());
        mode = kQModShadeModeFog;
        qRndrSelectFogShade();
      }
    } else if (shade & (kQModShadeLights | kQModShadeTint)) {
      int32_t flags = allowed | ((m->flags & kQModBackLit) ? 0x80 : 0);
      if (gModLightPolygonSoftware(&gFaceNormal, count, &mode, &flags, palettised ? image->palette : nullptr,
                                   shade & (kQModShadeLights | kQModShadeTint))) {
        perVertex = allowed;
        mode = kQModShadeModeLights;
      }
    }
  }

  const QTexCoord* uv = poly->layerCoords ? poly->layerCoords[0] : nullptr;
  // A polygon without coordinates gets zeros, so none are left over from the previous one.
  for (int32_t i = 0; i < count; ++i) gModSoftTexCoords[i] = uv ? uv[i] : QTexCoord{0, 0};

  const bool levels = mode != kQModShadeModeNone;
  // When levels are in use the clippers must interpolate them too, or vertices made by clipping
  // would have no shade of their own.
  if (!place(clip, front, &count, levels ? gModClipNearUVLevel : gModClipNearUV,
             levels ? gModClipScreenLevel : gModClipScreen, poly->priority))
    return;
  const int32_t forced = gModRender.forceTransparent;
  if (!levels) {
    qRndrQueueOverwritePoly(gModSoftScreenPoints, gModSoftPolygon.positions, gModSoftPlane, texCoords(), count, entry,
                            gModRender.opacity, forced);
  } else {
    qRndrDrawPoly(gModSoftScreenPoints, gModSoftPolygon.positions, gModSoftPlane, texCoords(), vertexLights(count), 0,
                  count, entry, perVertex, forced);
  }
}

// Shades one packed colour instead of a texture. Uniform fog and light change the colour itself;
// per-vertex fog leaves it alone and travels as levels through the clippers.
void drawColoured(const QModel3D* m, QPolygon* poly, const QMaterial* mat, int32_t shade, uint32_t clip,
                  int32_t front, int32_t count) {
  int32_t colour = mat->packedColor;
  int32_t perVertex = 0;
  // Only opaque polygons are fogged or lit.
  if (gModRender.opacity >= 1.0f) {
    clearLevels(count);
    if ((shade & kQModShadeFog) && gModFogPolygonVertices(count, poly->vertexIndices, &perVertex)) {
      qRndrSelectFogShade();
      if (!perVertex) {
        float scale = 255.0f;
        qRndrGetColorScale(&scale);
        const float level = gModSoftAttributes[0].word[kQClipWordLevel];
        // The level is capped at the last step of the scale: with a scale of 64, a level of 70
        // becomes 63.
        qRndrShadePixel(&colour, scale - 1.0f < level ? static_cast<int32_t>(scale) - 1 : static_cast<int32_t>(level));
      }
    } else if (shade & (kQModShadeLights | kQModShadeTint)) {
      gModLightFlatPolygonSoftware(&gFaceNormal, 3, &colour, gModSoftAttributes[0].word[kQClipWordLevel],
                                   (m->flags & kQModBackLit) ? 1 : 0, shade & (kQModShadeLights | kQModShadeTint));
    }
  }
  if (!place(clip, front, &count, perVertex ? gModClipNearLevel : gModClipNear,
             perVertex ? gModClipScreenLevel : gModClipScreen, poly->priority))
    return;
  // The material's own level scaled by the model's opacity and truncated: level 20 at opacity 0.5
  // gives 10.
  const int32_t alpha = static_cast<int32_t>(static_cast<float>(mat->flags & kQMatLevelMask) * gModRender.opacity);
  const int32_t forced = gModRender.forceTransparent;
  if (perVertex) {
    qRndrQueueAlphaPoly(gModSoftScreenPoints, gModSoftPlane, colour, alpha, vertexLights(count), count, forced);
  } else {
    qRndrQueueTransparentPoly(gModSoftScreenPoints, gModSoftPlane, colour, alpha, count, forced);
  }
}

// Each polygon starts from no fog or light shade. Most polygons of a frame
// are rejected before they would need one, so the reset is made only for
// those that go on to be drawn, and once after a model whose last polygon
// was rejected: the renderer's state after the model is the same.
void resetShades() {
  qRndrSetFogShade(nullptr, 0.0f);
  qRndrSetLightShade(nullptr);
}

// False when the polygon was rejected before any drawing (and before the reset).
bool drawPolygon(const QModel3D* m, QPolygon* poly, int32_t shade, uint32_t clip) {
  const int32_t count = gModPolyVertexCount(poly);
  // The working arrays hold kQClipMaxVertices entries, and the facing test reads three vertices.
  if (count < 3 || count > kQClipMaxVertices || !poly->vertexIndices) return false;
  const int32_t* index = poly->vertexIndices;
  const int32_t known = vertexCountOf(m);
  for (int32_t k = 0; k < count; ++k) {
    if (static_cast<uint32_t>(index[k]) >= static_cast<uint32_t>(known)) return false;  // also below 0
  }

  const QVec3& a = gModXformVertices[index[0]];
  const QVec3& b = gModXformVertices[index[1]];
  // The eye is at the origin, so the sign of d tells which side of the polygon faces it. Vertices
  // (0,0,10), (0,1,10), (1,0,10) give the normal (0,0,-1) and d = -10: front. The normal keeps its
  // length, so d grows with the size of the polygon when compared with the tolerance.
  QVec3 normal = cross(sub(gModXformVertices[index[2]], b), sub(a, b));
  const float d = dot(normal, a);
  const float tolerance = gModRender.backFaceTolerance;
  int32_t front;
  if (d < -tolerance) {
    front = 1;
  } else if ((poly->flags & kQPolyTwoSided) && d > tolerance) {
    // Seen from behind, the normal is flipped so that lighting works on the visible side.
    normal = QVec3{-normal.x, -normal.y, -normal.z};
    front = 0;
  } else {
    return false;
  }

  QMaterial* mat = gModPolyMaterial(poly);
  if (!mat) return false;
  const bool textured = (mat->flags & kQMatTextured) != 0;
  // Without near clipping the screen points are the vertices' own
  // projections, so a polygon too small to see is dropped here, before any
  // shading work is spent on it.
  if (!(clip & (kQModClipNear | kQModClipFar))) {
    if (!(std::fabs(doubledArea(gProjected, index, count)) >= gModView.minDoubledArea)) {
      // What the polygon would have left behind on its way to the area test:
      // a stepped cycle and, when it got that far, its winding.
      if (textured) {
        if (mat->flags & kQMatCycled) gModAdvanceCycle(mat);
        if (!mat->texture || !mat->texture->image) return false;
      }
      qRndrWinding = front;
      return false;
    }
    // place does not project an unclipped polygon, so its screen points must be filled in here.
    for (int32_t k = 0; k < count; ++k) gModSoftScreenPoints[k] = gProjected[index[k]];
  }

  resetShades();
  QClipPolygon& rec = gModSoftPolygon;
  rec = QClipPolygon{};
  rec.polygon = poly;
  rec.positions = gModSoftPositions;
  rec.faceNormal = &gFaceNormal;
  rec.attributes = gModSoftAttributes;
  rec.vertexCount = count;
  // Clipping works on copies; the transformed vertices stay intact for the other polygons that
  // share them.
  for (int32_t k = 0; k < count; ++k) gModSoftPositions[k] = gModXformVertices[index[k]];
  gFaceNormal = normal;

  if (textured) drawTextured(m, poly, mat, shade, clip, front, count);
  else drawColoured(m, poly, mat, shade, clip, front, count);
  // True also when a later step dropped the polygon, because the reset had already been made.
  return true;
}

}  // namespace

QVec3 gModCameraToWorld(const QVec3& p) {
  const QMatrix& m = *qMtxGetCameraMatrix();
  const QVec3 r = rotated(p, m);
  return QVec3{r.x + m.m[9], r.y + m.m[10], r.z + m.m[11]};
}

// The edges count as inside, and a NaN coordinate as outside.
bool gModInClipRect(const QVec3& s) {
  const QModViewState& v = gModView;
  return s.x >= v.clipLeft && s.x <= v.clipRight && s.y >= v.clipTop && s.y <= v.clipBottom;
}

// ---- halos ---------------------------------------------------------------------------------

void gModStepHalo(QModelHalo* halo) {
  // Advances a halo's animation by the frame time: kind 0 swaps its two colours, kind 1 moves on
  // to the next point. Other kinds are stamped but otherwise unchanged.
  if (!halo) return;
  // A model drawn by several views in one frame steps once.
  const uint32_t stamp = static_cast<uint32_t>(qVidFrameCount) + 1u;
  if (haloStamp(*halo) == stamp) return;
  haloStamp(*halo) = stamp;
  const float period = haloPeriod(*halo);
  float timer = wordFloat(haloTimer(*halo));
  if (halo->kind == 0) {
    if (haloBlink(*halo) != 1) return;
    timer += qUtlFrameDelta();
    if (timer > period) {
      // The shown colour and the waiting one in the state's high half change places. Colour 0x001F
      // with state 0xF8000000 becomes 0xF800 with state 0x001F0000; the low half is kept.
      const uint32_t shown = halo->packedColor & 0xFFFF;
      halo->packedColor = haloState(*halo) >> 16;
      haloState(*halo) = (haloState(*halo) & 0xFFFF) | shown << 16;
      // The timer restarts from zero and drops any excess, so a long frame makes one swap, not
      // several.
      timer = 0.0f;
    }
  } else if (halo->kind == 1) {
    timer += qUtlFrameDelta();
    if (timer > period) {
      uint32_t at = (haloState(*halo) & 0xFFFF) + 1;
      // After the last point the light returns to the first: with 4 points, 3 is followed by 0.
      if (static_cast<int64_t>(at) >= halo->pointCount) at = 0;
      haloState(*halo) = (haloState(*halo) & 0xFFFF0000u) | (at & 0xFFFF);
      timer = 0.0f;
    }
  } else {
    return;
  }
  haloTimer(*halo) = floatWord(timer);
}

// Queues one halo sprite at a model-space point, or passes it on when the render mode is not
// software. In software the result is 0 whether or not a sprite was queued.
int gModDrawHalo(const QVec3* point, uint32_t colour, QModelHalo* halo) {
  if (qVidRenderMode != 0) return gModDrawHaloDirect3D(point, colour, halo);
  if (!point || !halo) return 0;
  QVec3 p;
  gModTransformPoints(point, &p, 1);
  if (!(p.z > gModView.nearDist)) return 0;
  QVec3 s;
  qProjProjectPoints(&p, &s, 1);
  if (!onScreen(s)) return 0;
  const QVec3 world = toWorld(p);
  qRndrQueueSprite(&world, &s, static_cast<int32_t>(colour & 0xFFFF), &halo->sprite);
  return 0;
}

// ---- per model ----------------------------------------------------------------------------------

void gModModelCentroid(const QModel3D* model, QVec3* out) {
  if (!out) return;
  *out = QVec3{0, 0, 0};
  if (!model || !model->polygons || model->polygonCount <= 0) return;
  const int32_t known = vertexCountOf(model);
  const bool morph = (model->flags & kQModMorph) && model->morphs;
  double x = 0, y = 0, z = 0;
  int64_t refs = 0;
  for (int32_t i = 0; i < model->polygonCount; ++i) {
    const QPolygon& p = model->polygons[i];
    if (!p.vertexIndices) continue;
    for (int32_t k = 0; k < gModPolyVertexCount(&p); ++k) {
      const int32_t at = p.vertexIndices[k];
      if (at < 0 || at >= known) continue;
      QVec3 v = model->vertices[at];
      // Morphing is included, so the centre follows the shape as it is currently drawn.
      if (morph && at < model->morphCount) qVecAddScaled(&v, &model->morphs[at], model->morphWeight, &v);
      x += v.x;
      y += v.y;
      z += v.z;
      ++refs;
    }
  }
  if (refs == 0) return;
  *out = QVec3{static_cast<float>(x / refs), static_cast<float>(y / refs), static_cast<float>(z / refs)};
}

// Decides which of fog, lights and tint apply to the whole model, testing its bounding sphere. The
// model's matrix must be in place, since the centre is transformed with it.
int32_t gModModelShadeFlags(QModel3D* model) {
  if (!model) return 0;
  QVec3 centre;
  gModTransformPoints(&model->centre, &centre, 1);
  int32_t flags = 0;
  const QModFogState& fog = gModFog;
  // State 2 fogs every model; any other non-zero state fogs those that carry kQModFogged.
  if (fog.state != 0 && (fog.state == 2 || (model->flags & kQModFogged)) &&
      gModFogFactor(&centre, model->radius) > kVisible)
    flags |= kQModShadeFog;

  const QModLightTable& t = gModLightTable;
  int32_t sources = 0;
  if (gModGfxFlags && (*gModGfxFlags & 1) && t.anyLights && (model->flags & kQModDynamicLight)) {
    sources = gModSelectLightsSoftware(&centre, model->radius);
    if (sources > 0) flags |= kQModShadeLights;
  }
  if (gModRender.tintOn) {
    flags |= kQModShadeTint;
    ++sources;
  }
  if (sources > 1) {
    // One colour for the polygons that several sources light.
    float sum[3] = {0, 0, 0};
    float weight = 0.0f;
    if (flags & kQModShadeLights) {
      for (int32_t i = 0; i < t.count; ++i) {
        const QModLightEntry& e = t.entries[i];
        if (!e.reaches) continue;
        if (gModRender.paletteShading && (e.light->flags & kGwLightDirected)) continue;
        // A mean weighted by intensity: lights of intensity 1 and 3 with red 200 and 100 give (200
        // + 300) / 4 = 125. A total weight of zero leaves black and avoids the division.
        for (int c = 0; c < 3; ++c) sum[c] += e.intensity * e.light->color[c];
        weight += e.intensity;
      }
    }
    if (flags & kQModShadeTint) {
      for (int c = 0; c < 3; ++c) sum[c] += gModRender.tintColor[c];
      weight += gModRender.tintAmount;
    }
    float colour[3] = {0, 0, 0};
    if (weight != 0.0f) {
      for (int c = 0; c < 3; ++c) colour[c] = sum[c] / weight;
    }
    qRndrSetAmbientShade(colour);
  }
  return flags;
}

// Places, shades and draws one node's model. The matrix has to be loaded first, because the shade
// flags and vertex transform depend on it; the transform and projection must precede the polygon
// loop, which reads their results. Returns 0 in every case.
int gModDrawSoftware(gwNode* node, uint32_t clipFlags) {
  if (!node || !node->model) return 0;
  QModel3D* m = node->model;
  QModModelLevel level;
  if (!level.ok()) return 0;

  if (m->kind == kQModKindPoints) {
    drawPoints(m);
  } else {
    if (m->kind == kQModKindFacade) buildFacade(m);
    else qMtxLoadViewConcat();
    int32_t shade = 0;
    if (m->polygonCount > 0 && m->polygons) {
      shade = gModModelShadeFlags(m);
      transformVertices(m);
      if (!(clipFlags & (kQModClipNear | kQModClipFar))) qProjProjectPoints(gModXformVertices, gProjected, vertexCountOf(m));
      gModFogForgetVertices();
      gSunShadeSet = -2;
    }
    drawHalos(m);
    gModView.clipFlags = clipFlags;
    if (m->polygons) {
      const int32_t n = m->polygonCount;
      // Starts as true so that a model with no polygons to visit causes no reset.
      bool drawnLast = true;
      for (int32_t i = 0; i < n; ++i) {
        // The arrays are fetched a full distance ahead and their contents at half of it, so the
        // pointers have had time to arrive before they are followed.
        if (i + kFetchAhead < n) prefetchArrays(&m->polygons[i + kFetchAhead]);
        if (i + kFetchAhead / 2 < n) prefetchContents(&m->polygons[i + kFetchAhead / 2]);
        drawnLast = drawPolygon(m, &m->polygons[i], shade, clipFlags);
      }
      if (!drawnLast) resetShades();
    }
  }
  return 0;
}
