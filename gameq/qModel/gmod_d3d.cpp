// The Direct3D draw hook: takes a model one material group at a time,
// builds a batch of polygon records, fogs and lights them per vertex, turns
// strips and straddling polygons into triangles where clipping, blending or
// extra layers need it, clips, projects and packs screen vertices and hands
// the batch to the video layer: opaque records as one indexed triangle list,
// the rest polygon by polygon. Halos and points models go as points.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcls.h"
#include "gmod.h"
#include "gmod_clip.h"
#include "gmod_cull.h"
#include "gmod_internal.h"
#include "qimg.h"
#include "qrndr_2d.h"
#include "qvid.h"

// Draws a node's model through the video layer's hook table. gModDrawDirect3D prepares matrices,
// halos, fog, lights and transformed vertices once per model; drawGroup then turns each material's
// polygons into records, and drawPart lights, splits, clips, packs and submits them whenever a
// part is full or the group ends. Records own no data: they point into shared stores and the video
// work buffer, whose fill positions are kept in gFill, so resetFill must precede the first record
// of each part. Without the buffers from gModAllocBatchBuffers only halos and points models are
// drawn.
QClipPolygon* gModBatchRecords = nullptr;
int32_t gModBatchRecordCount = 0;

namespace {

using namespace qmodhalo;

constexpr float kVisible = 0.003921569f;  // 1/255
constexpr int32_t kRecordCapacity = 1024;
constexpr int32_t kStoreVertices = 16384;
constexpr uint32_t kFlagBlend = 0x8;
constexpr uint32_t kFlagColours = 0x10;
// Covers three bits, among them 0x20, set for fog that varies over a record, and kFlagBack. A
// record with any of them is treated as having its own colour at each vertex.
constexpr uint32_t kFlagLit = 0xE0;
constexpr uint32_t kFlagBack = 0x80;
constexpr uint32_t kFlagConverted = 0x100;
constexpr uint32_t kFlagSubdivide = 0x200;
constexpr uint32_t kFlagLightMap = 0x400;
constexpr uint32_t kClipSides = kQModClipEdges | kQModClipNear;

QClipLayers* gLayerRecords = nullptr;
QVec3 gPositions[kStoreVertices];
QVec3 gNormals[kStoreVertices];
alignas(32) QClipAttr gAttributes[kStoreVertices];
// Per model vertex: the screen vertex that already holds its projection in
// the part in hand.
const QVidTLVertex* gProjected[kQModMaxVertices];
// Where the next full-strength halo vertex goes in the work buffer.
QVidTLVertex* gHaloCursor = nullptr;

// Fill cursors of the part of a group being built.
struct Fill {
  QVec3* positions;
  QVec3* normals;
  QClipAttr* attributes;
  QVidTLVertex* vertices;
  // Next free slot in gModFaceNormals; the layers field is the same for gLayerRecords.
  int32_t faces;
  int32_t layers;
  int32_t counter;  // screen vertices used
  int32_t strips;
};
Fill gFill;
int32_t gReservedIndices = 0;  // the most the part's index list may need

QVec3 sub(const QVec3& a, const QVec3& b) { return QVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
QVec3 cross(const QVec3& a, const QVec3& b) {
  return QVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Screen vertices the work buffer holds after its aligned start.
int32_t workVertexCapacity() {
  if (!qVidWorkBuffer || !qVidWorkVertices) return 0;
  const auto bytes = qVidWorkBuffer + kQVidWorkBufferBytes - reinterpret_cast<uint8_t*>(qVidWorkVertices);
  return bytes > 0 ? static_cast<int32_t>(bytes / static_cast<int64_t>(sizeof(QVidTLVertex))) : 0;
}

// Screen vertices one part may use: every store and the device's
// indexed-draw limit.
int32_t partVertexLimit() { return std::min({kStoreVertices, workVertexCapacity(), kPlatMaxIndexedVertices}); }

// The most one polygon of n vertices may take once made into triangles and
// clipped. Without clipping it keeps its n vertices, or, as a strip, adds
// its n - 2 triangles. With clipping it may become n - 2 triangles, and each
// of them (or the polygon itself) may be moved twice by the clippers (near:
// one vertex more, the four edges: up to five more).
struct Reserve {
  int32_t vertices, records, indices;
};
// For a strip of 6 without clipping this gives 6 + 12 = 18 vertices, 1 + 4 = 5 records and 12 + 12
// = 24 indices. A plain quad with clipping gives 4 + 6 + 24 + 8 + 6 = 48 vertices, 3 records and
// 144 indices.
Reserve reserveFor(int32_t n, bool strip, uint32_t clip) {
  Reserve r{n, 1, 3 * (n - 2)};
  if (strip) {
    r.vertices += 3 * (n - 2);
    r.records += n - 2;
    r.indices += 3 * (n - 2);
  }
  if (clip & (kQModClipEdges | kQModClipNear)) {
    r.vertices += 3 * (n - 2) + 12 * (n - 2) + 2 * n + 6;
    r.records += n - 2;
    r.indices = 3 * r.vertices;
  }
  return r;
}

int32_t roundEven(float v) { return static_cast<int32_t>(std::lrint(v)); }
// The clamp follows the rounding, so 300 becomes 255 and a negative value 0, and a channel cannot
// spill into its neighbour when the colour is packed.
uint32_t channel(float v) { return static_cast<uint32_t>(std::clamp(roundEven(v + 0.5f), 0, 255)); }

bool textured(const QMaterial* m) { return (m->flags & kQMatTextured) != 0; }
bool alphaImage(const QMaterial* m) {
  return textured(m) && m->texture && m->texture->image && m->texture->image->alpha != nullptr;
}

// The colour a vertex of a record gets from its material: the material's
// own (untextured) or the polygon's stored vertex colour (textured).
const float* baseColour(const QMaterial* mat, const QClipAttr& a) {
  // For a textured material the result points into the attribute passed in, so that attribute must
  // outlive its use.
  return textured(mat) ? &a.word[kQClipWordStored] : mat->color;
}

// ---- model set-up ----------------------------------------------------------------------

// The points of a points model, in its first polygon's colour.
void drawPoints(QModel3D* m) {
  const QMaterial* mat = m->polygonCount > 0 && m->polygons ? gModPolyMaterial(&m->polygons[0]) : nullptr;
  // Without a polygon there is no colour: nothing is drawn.
  if (!mat) return;
  qMtxLoadViewConcat();
  gModTransformModelVertices(m);
  const int32_t n = gModDrawnVertexCount(m);
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& p = gModXformVertices[i];
    // Tested before the projection, which divides by depth; the negated form drops NaN as well.
    if (!(p.z > gModView.nearDist)) continue;
    QVec3 s;
    qProjProjectPointsPersp(&p, &s, 1);
    if (gModInClipRect(s) && qVidHookTable.points) qVidHookTable.points(&s.x, mat->packedColor, 255);
  }
}

// Composes the top for the model; a points model is drawn here and gives 0.
int setupModel(QModel3D* m) {
  if (m->kind == kQModKindPoints) {
    drawPoints(m);
    return 0;
  }
  if (m->kind == kQModKindFacade) gModPlaceFacade(m);
  else qMtxLoadViewConcat();
  return 1;
}

void drawHalos(QModel3D* m) {
  if (!m->halos || m->haloCount <= 0) return;
  // Full-strength halos are gathered at the start of the work buffer and sent by one call at the
  // end. That call must come before the first record is built, because resetFill starts filling at
  // the same place.
  gHaloCursor = qVidWorkVertices;
  int32_t appended = 0;
  for (int32_t h = 0; h < m->haloCount; ++h) {
    QModelHalo& halo = m->halos[h];
    gModStepHalo(&halo);
    if (!halo.points || halo.pointCount <= 0) continue;
    // The state word holds two things: the current point in its low 16 bits and the second colour
    // in the upper 16.
    const uint32_t second = haloState(halo) >> 16;
    if (halo.kind == 0) {
      appended += gModDrawHaloDirect3D(&halo.points[0], halo.packedColor, &halo);
    } else if (halo.kind == 1) {
      const int32_t at = static_cast<int32_t>(haloState(halo) & 0xFFFF);
      if (at >= halo.pointCount) continue;
      appended += gModDrawHaloDirect3D(&halo.points[at], halo.packedColor, &halo);
      // The point before the current one is drawn in the second colour. With at = 3, points 3 and
      // 2 are drawn; with at = 0 there is none before it.
      if (at > 0) appended += gModDrawHaloDirect3D(&halo.points[at - 1], second, &halo);
    }
  }
  // Only halos left in the buffer count as appended; those that were sent at once returned 0.
  if (appended > 0 && qVidHookTable.points) qVidHookTable.points(nullptr, appended, 0);
  gHaloCursor = nullptr;
}

// ---- records -----------------------------------------------------------------------------

struct Group {
  QModel3D* model;
  QMaterial* material;
  int32_t shade;
  uint32_t clip;
  bool backFaces;  // back-face testing on
  bool baked;
  bool subdivide;
  bool lightMaps;
  bool shadowsOnModel;
  bool shadows;  // shadows for the group in hand
  bool transparent;
  QTextureEntry* entry;
  int32_t records;
};

void resetFill() {
  gFill = Fill{gPositions, gNormals, gAttributes, qVidWorkVertices, 0, 0, 0, 0};
  gModBatchRecordCount = 0;
  gReservedIndices = 0;
}

// Room for the worst a polygon can grow to in the part in hand.
bool roomFor(const QPolygon* p, uint32_t clip) {
  // The count is clamped so that a malformed polygon still gives a usable estimate; buildRecord
  // drops it afterwards.
  const int32_t n = std::clamp(gModPolyVertexCount(p), 3, kQClipMaxVertices);
  const Reserve r = reserveFor(n, (p->flags & kQPolyStrip) != 0, clip);
  const int32_t used = static_cast<int32_t>(gFill.vertices - qVidWorkVertices);
  if (used + r.vertices > partVertexLimit() || gModBatchRecordCount + r.records > kRecordCapacity ||
      gFill.faces + r.records > kRecordCapacity || gFill.layers + r.records > kRecordCapacity ||
      gReservedIndices + r.indices > kQVidIndexCount)
    return false;
  gReservedIndices += r.indices;
  return true;
}

// The face normal of a, b, c: (c - b) x (a - b).
QVec3 faceNormalOf(const QVec3& a, const QVec3& b, const QVec3& c) { return cross(sub(c, b), sub(a, b)); }

// Builds the record of one polygon; false when it is dropped.
bool buildRecord(Group& g, QPolygon* poly) {
  // Nothing is claimed until the last reason to drop the polygon has passed. The cursors and the
  // record count move only after that, so a dropped polygon's slots are simply written over by the
  // next one.
  const int32_t n = gModPolyVertexCount(poly);
  if (n < 3 || n > kQClipMaxVertices || !poly->vertexIndices) return false;
  const int32_t* index = poly->vertexIndices;
  const int32_t known = gModDrawnVertexCount(g.model);
  for (int32_t k = 0; k < n; ++k) {
    // As an unsigned value a negative index becomes huge, so one comparison catches both ends of
    // the range.
    if (static_cast<uint32_t>(index[k]) >= static_cast<uint32_t>(known)) return false;
  }
  const bool strip = (poly->flags & kQPolyStrip) != 0;
  QVec3* pos = gFill.positions;
  for (int32_t k = 0; k < n; ++k) pos[k] = gModXformVertices[index[k]];

  QVec3* face = &gModFaceNormals[gFill.faces];
  if (g.backFaces && !strip) {
    QVec3 normal = faceNormalOf(pos[0], pos[1], pos[2]);
    // The eye is the origin of camera space, so the sign of d tells which side is seen. With a
    // tolerance of 0.01, d = -3 is kept, d = 3 is kept with its normal reversed only if the
    // polygon is two-sided, and d = 0.005, nearly edge-on, is dropped.
    const float d = dot(normal, pos[0]);
    const float tolerance = gModRender.backFaceTolerance;
    if (d < -tolerance) {
    } else if ((poly->flags & kQPolyTwoSided) && d > tolerance) {
      normal = QVec3{-normal.x, -normal.y, -normal.z};
    } else {
      return false;
    }
    *face = normal;
  } else if (!strip) {
    // Kept facing the eye: the lighting still needs the polygon's own normal.
    *face = faceNormalOf(pos[0], pos[1], pos[2]);
  }

  uint32_t code = 0;
  if (g.clip != 0 && !gModPolygonOutcodes(n, index, &code)) return false;

  QClipPolygon& rec = gModBatchRecords[gModBatchRecordCount];
  rec = QClipPolygon{};
  rec.polygon = poly;
  rec.attributes = gFill.attributes;
  rec.vertexCount = n;
  rec.clipCode = code;
  QClipAttr* attr = gFill.attributes;
  // The first three words start as a light factor of 1 and the last three as a stored colour of
  // 255, which stays when the polygon brings no colours of its own.
  for (int32_t k = 0; k < n; ++k) attr[k] = QClipAttr{{1, 1, 1, 0, 0, 255, 255, 255}};
  if (g.shade & kQModShadeFog) {
    bool any = false;
    for (int32_t k = 0; k < n; ++k) {
      attr[k].word[kQClipWordBlend] = gModVertexFog[index[k]];
      if (attr[k].word[kQClipWordBlend] > kVisible) any = true;
    }
    if (any) {
      rec.flags |= kFlagBlend;
      gModSendDeviceFogColor(gModFog.color);
      const float first = attr[0].word[kQClipWordBlend];
      bool varies = false;
      for (int32_t k = 1; k < n; ++k) {
        if (std::fabs(attr[k].word[kQClipWordBlend] - first) > kVisible) varies = true;
      }
      // This bit belongs to kFlagLit, so later steps give each vertex its own colour and choose
      // the clippers and hooks that go with it.
      if (varies) rec.flags |= 0x20;
      // Wholly in fog: nothing of it shows, unless every model is fogged.
      if (!varies && gModFog.state != 2 && first == 1.0f) return false;
    }
  }
  rec.hwVertices = gFill.vertices;
  rec.positions = pos;
  rec.firstHwVertex = gFill.counter;
  QVidTLVertex* hw = gFill.vertices;
  for (int32_t k = 0; k < n; ++k) hw[k] = QVidTLVertex{};
  if (textured(g.material)) {
    if (g.material->flags & kQMatCycled) gModAdvanceCycle(g.material);
    const QTexCoord* uv = poly->layerCoords && poly->layerCount > 0 ? poly->layerCoords[0] : nullptr;
    for (int32_t k = 0; k < n; ++k) {
      if (uv) {
        hw[k].u = uv[k].u;
        hw[k].v = uv[k].v;
      }
      if (poly->colors) {
        attr[k].word[5] = poly->colors[k].x;
        attr[k].word[6] = poly->colors[k].y;
        attr[k].word[7] = poly->colors[k].z;
      }
    }
  }
  if (gModRender.vertexShading && (poly->flags & kQPolyNormals) && poly->normalIndices && g.model->normals) {
    const int32_t normals = std::clamp(g.model->normalCount, 0, kQModMaxVertices);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t at = poly->normalIndices[k];
      // An index outside the normals gives a zero normal instead of a read past the transformed
      // ones. The clamp above matches the number gModDrawDirect3D transforms.
      gFill.normals[k] = static_cast<uint32_t>(at) < static_cast<uint32_t>(normals) ? gModXformNormals[at]
                                                                                     : QVec3{0, 0, 0};
    }
    rec.normals = gFill.normals;
    gFill.normals += n;
  }
  if (poly->layerCount > 1 && poly->layerMaterials) {
    // Layer 0 is the group's own material, whose coordinates already went into the screen
    // vertices, so the extra layers are read from l + 1.
    QClipLayers& L = gLayerRecords[gFill.layers++];
    // Only so many extra layers fit a record; the rest are not drawn.
    L.count = std::min(poly->layerCount - 1, kQClipMaxLayers);
    for (int32_t l = 0; l < L.count; ++l) {
      const QMaterial* lm = poly->layerMaterials[l + 1];
      L.textures[l] = lm && lm->texture ? lm->texture->hwTexture : nullptr;
      L.kinds[l] = kQClipLayerMaterial;
      L.alphas[l] = 255;
      const QTexCoord* uv = poly->layerCoords ? poly->layerCoords[l + 1] : nullptr;
      for (int32_t k = 0; k < n; ++k) L.coords[l][k] = uv ? uv[k] : QTexCoord{0, 0};
    }
    rec.layers = &L;
  }
  gFill.attributes += n;
  gFill.vertices += n;
  gFill.positions += n;
  gFill.counter += n;
  // A strip has no single face normal; its triangles get theirs in convertStrip. The strip count
  // lets drawPart skip that pass when there are none.
  if (!strip) {
    rec.faceNormal = face;
    ++gFill.faces;
  } else {
    ++gFill.strips;
  }
  ++gModBatchRecordCount;
  return true;
}

// Appends the triangle a, b, c (vertex positions within rec) made from rec.
void appendTriangle(const QClipPolygon& rec, const int32_t (&at)[3], const QVec3& normal, uint32_t flags) {
  // The vertices are copied, not shared, because the index list in drawPart takes a record's
  // vertices to lie one after another from firstHwVertex. The record array does not move, so rec
  // stays valid while the new record is added behind it.
  QClipPolygon& t = gModBatchRecords[gModBatchRecordCount++];
  t = QClipPolygon{};
  t.polygon = rec.polygon;
  t.positions = gFill.positions;
  t.hwVertices = gFill.vertices;
  t.attributes = gFill.attributes;
  for (int i = 0; i < 3; ++i) {
    t.positions[i] = rec.positions[at[i]];
    t.hwVertices[i] = rec.hwVertices[at[i]];
    t.attributes[i] = rec.attributes[at[i]];
  }
  if (rec.normals) {
    t.normals = gFill.normals;
    for (int i = 0; i < 3; ++i) t.normals[i] = rec.normals[at[i]];
    gFill.normals += 3;
  }
  if (rec.layers) {
    QClipLayers& L = gLayerRecords[gFill.layers++];
    const QClipLayers& from = *rec.layers;
    L.count = from.count;
    for (int32_t l = 0; l < from.count; ++l) {
      L.textures[l] = from.textures[l];
      L.kinds[l] = from.kinds[l];
      L.alphas[l] = from.alphas[l];
      for (int i = 0; i < 3; ++i) {
        L.coords[l][i] = from.coords[l][at[i]];
        std::memcpy(L.colors[l][i], from.colors[l][at[i]], sizeof L.colors[l][i]);
      }
    }
    t.layers = &L;
  }
  gModFaceNormals[gFill.faces] = normal;
  t.faceNormal = &gModFaceNormals[gFill.faces++];
  t.vertexCount = 3;
  t.firstHwVertex = gFill.counter;
  t.flags = flags;
  // Lighting has already run when polygons are split, so its result must be handed on with the
  // flags.
  std::memcpy(t.lightColor, rec.lightColor, sizeof t.lightColor);
  // The parent's code is taken over whole and may name planes that this triangle does not cross.
  t.clipCode = rec.clipCode;
  gFill.positions += 3;
  gFill.vertices += 3;
  gFill.attributes += 3;
  gFill.counter += 3;
}

// A triangle of model vertices stays unless all three share an outside plane.
bool triangleInside(const QClipPolygon& rec, const int32_t (&model)[3]) {
  uint32_t code = 0;
  return rec.clipCode == 0 || gModPolygonOutcodes(3, model, &code) != 0;
}

// Strip vertices k - 2, (k - 1) | 1, k & ~1: every triangle keeps the strip's winding.
void convertStrip(QClipPolygon& rec) {
  const int32_t n = rec.vertexCount;
  const int32_t* index = rec.polygon->vertexIndices;
  // Set before the triangles are added so that they inherit it. They still refer to the strip's
  // polygon, and this flag is what tells them from a strip that was left whole.
  rec.flags |= kFlagConverted;
  for (int32_t k = 2; k < n; ++k) {
    // Gives (0, 1, 2) for k = 2, (1, 3, 2) for k = 3 and (2, 3, 4) for k = 4.
    const int32_t at[3] = {k - 2, (k - 1) | 1, k & ~1};
    if (at[0] == at[1] || at[1] == at[2] || at[0] == at[2]) continue;
    const QVec3 normal = faceNormalOf(rec.positions[at[0]], rec.positions[at[1]], rec.positions[at[2]]);
    // Strip triangles are never drawn from behind.
    if (!(dot(normal, rec.positions[at[0]]) < -gModRender.backFaceTolerance)) continue;
    const int32_t model[3] = {index[at[0]], index[at[1]], index[at[2]]};
    if (!triangleInside(rec, model)) continue;
    appendTriangle(rec, at, normal, rec.flags);
  }
  // A count of 0 marks the record as replaced or finished, and the later passes skip it.
  rec.vertexCount = 0;
}

// The fan (k, 0, k - 1) of a polygon that straddles a plane.
void convertStraddling(QClipPolygon& rec) {
  const int32_t n = rec.vertexCount;
  const int32_t* index = rec.polygon->vertexIndices;
  const QVec3 normal = rec.faceNormal ? *rec.faceNormal : QVec3{0, 0, 0};
  for (int32_t k = 2; k < n; ++k) {
    // A quad becomes (2, 0, 1) and (3, 0, 2), both in the polygon's own turning order, so its
    // normal can serve each of them.
    const int32_t at[3] = {k, 0, k - 1};
    const int32_t model[3] = {index[at[0]], index[at[1]], index[at[2]]};
    if (!triangleInside(rec, model)) continue;
    appendTriangle(rec, at, normal, rec.flags);
  }
  rec.vertexCount = 0;
}

using Clipper = int (*)(QClipPolygon*, int32_t*);

// The clipper is chosen by what the vertices carry. For a textured record colours matter here only
// if they differ per vertex, since drawPart fills in uniform ones after clipping.
Clipper nearClipper(const Group& g, const QClipPolygon& rec) {
  const uint32_t f = rec.flags;
  if (!textured(g.material)) return (f & 0x18) ? gModClipNearHWColour : gModClipNearHW;
  if ((f & 0x18) && (f & kFlagLit)) return rec.layers ? gModClipNearHWLayersColour : gModClipNearHWTexturedColour;
  return rec.layers ? gModClipNearHWLayers : gModClipNearHWTextured;
}

Clipper screenClipper(const Group& g, const QClipPolygon& rec) {
  const uint32_t f = rec.flags;
  if (!textured(g.material)) return (f & 0x18) ? gModClipScreenHWColour : gModClipScreenHW;
  if (rec.layers) return gModClipScreenHWLayers;
  return (f & kFlagLit) ? gModClipScreenHWTexturedColour : gModClipScreenHWTextured;
}

bool unconvertedStrip(const QClipPolygon& rec) {
  return (rec.polygon->flags & kQPolyStrip) && !(rec.flags & kFlagConverted);
}

void project(QVidTLVertex& v, const QVec3& p) {
  QVec3 s;
  qProjProjectPointsPersp(&p, &s, 1);
  v.x = s.x;
  v.y = s.y;
  v.z = s.z;
}

void lightRecords(Group& g) {
  gModSortLightsDirect3D();
  const QMaterial* mat = g.material;
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    const int32_t n = rec.vertexCount;
    if (n <= 0) continue;
    if (g.lightMaps && gModHasLightMapLight(&rec)) rec.flags |= kFlagLightMap;
    if (g.subdivide && gModNeedsSubdivision(&rec)) rec.flags |= kFlagSubdivide;
    if (g.shade & (kQModShadeLights | kQModShadeTint)) {
      if (g.model->flags & kQModBackLit) rec.flags |= kFlagBack;
      const float* statics = nullptr;
      // Baked light is passed only for one-sided polygons; a two-sided one goes without it even in
      // a baked model.
      if (g.baked && !(rec.polygon->flags & kQPolyTwoSided) && rec.polygon->scratch)
        statics = reinterpret_cast<const float*>(rec.polygon->scratch);
      if (gModLightPolygonDirect3D(&rec, n, statics, g.shade)) {
        // Saved before the material colour is multiplied in: for an evenly lit record drawPart
        // later multiplies this pure light factor with the base colour of every vertex, those made
        // by clipping included.
        std::memcpy(rec.lightColor, rec.attributes[0].word, sizeof rec.lightColor);
        for (int32_t k = 0; k < n; ++k) {
          QClipAttr& a = rec.attributes[k];
          const float* base = baseColour(mat, a);
          // A light of 0.5 on a base of 200 gives 100; 1.5 on 200 gives 300 and is held at 255.
          for (int c = 0; c < 3; ++c) a.word[c] = std::clamp(a.word[c] * base[c], 0.0f, 255.0f);
        }
      }
      // The bit is needed only during the lighting call. Left set, it would make the record look
      // lit per vertex, as it is part of kFlagLit.
      rec.flags &= ~kFlagBack;
    }
    if ((rec.flags & kFlagBlend) && !(rec.flags & kFlagColours)) {
      // Fogged but unlit: a light factor of 1 lets the colour pass in drawPart give the plain base
      // colour.
      rec.lightColor[0] = rec.lightColor[1] = rec.lightColor[2] = 1.0f;
      for (int32_t k = 0; k < n; ++k) {
        QClipAttr& a = rec.attributes[k];
        if (textured(mat)) std::memcpy(a.word, &a.word[kQClipWordStored], 3 * sizeof(float));
        else if (k == 0 || (rec.flags & kFlagLit)) std::memcpy(a.word, mat->color, 3 * sizeof(float));
      }
    }
  }
}

// Steps 6 to 16 of a group: the records of the part in hand to the device.
void drawPart(Group& g) {
  QModel3D* m = g.model;
  const QMaterial* mat = g.material;
  const uint32_t clip = g.clip;
  QClipBatch& batch = gModClipBatch;

  if (g.shade != 0) lightRecords(g);

  // Strips into triangles where something needs single triangles.
  const bool splitAll = g.shadows || g.transparent || gModRender.opacity < 1.0f || alphaImage(mat);
  bool stripsExamined = false;
  if (gFill.strips > 0 && ((clip & kQModClipNear) || splitAll || g.subdivide || g.lightMaps)) {
    stripsExamined = true;
    // The count is taken before the loop because convertStrip adds records; the new triangles need
    // no second look.
    const int32_t records = gModBatchRecordCount;
    for (int32_t r = 0; r < records; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      if (rec.vertexCount <= 0 || !(rec.polygon->flags & kQPolyStrip)) continue;
      const bool near = (clip & kQModClipNear) && (g.subdivide || g.lightMaps || rec.clipCode);
      const bool own = ((rec.flags & kFlagLightMap) && g.lightMaps) || ((rec.flags & kFlagSubdivide) && g.subdivide);
      if (splitAll || near || own) convertStrip(rec);
    }
  }
  // Straddling polygons into triangles.
  if (clip & kClipSides) {
    const int32_t records = gModBatchRecordCount;
    for (int32_t r = 0; r < records; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      // Triangles need no splitting, and a code of 0 means that the polygon crosses no plane.
      if (rec.vertexCount > 3 && rec.clipCode != 0 && !(rec.polygon->flags & kQPolyStrip)) convertStraddling(rec);
    }
  }

  // Shadows and light pools as extra layers, taken from the part's layer
  // records: a record holds at most one, so the part's record room covers them.
  if (g.shadows || g.lightMaps) {
    // Done after splitting and before clipping, so that the extra layers belong to the final
    // triangles and are cut together with them. The helpers advance the cursor, and it is emptied
    // afterwards so that nothing keeps pointing into this part's store.
    gModLayerCursor = QClipLayerCursor{gLayerRecords + gFill.layers, gLayerRecords + kRecordCapacity};
    if (g.shadows) gModAddShadowLayers(gModBatchRecords, gModBatchRecordCount);
    if (g.lightMaps) gModAddLightMapLayers(gModBatchRecords, gModBatchRecordCount, textured(mat) ? 1 : 0);
    gFill.layers = static_cast<int32_t>(gModLayerCursor.next - gLayerRecords);
    gModLayerCursor = QClipLayerCursor{};
  }

  batch = QClipBatch{gFill.positions, gPositions + kStoreVertices, gFill.vertices,
                     qVidWorkVertices + partVertexLimit(), gFill.attributes, gAttributes + kStoreVertices,
                     gFill.counter};

  // Near clipping and projection.
  if (!(clip & kClipSides) && !stripsExamined) {
    // This shortcut projects each model vertex once and copies the result to its other uses. It
    // relies on a record's vertices still matching its polygon's index list, which splitting and
    // clipping break, so those cases take the branch below. The table is cleared for each part
    // because its pointers lead into a work buffer that is refilled.
    std::fill_n(gProjected, gModDrawnVertexCount(m), nullptr);
    for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      const int32_t* index = rec.polygon->vertexIndices;
      for (int32_t k = 0; k < rec.vertexCount; ++k) {
        QVidTLVertex& v = rec.hwVertices[k];
        const QVidTLVertex* known = gProjected[index[k]];
        if (known) {
          v.x = known->x;
          v.y = known->y;
          v.z = known->z;
        } else {
          project(v, rec.positions[k]);
          gProjected[index[k]] = &v;
        }
      }
    }
  } else {
    for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      if (rec.vertexCount <= 0) continue;
      // Near clipping has to come before the projection, which divides by depth. If the clipper
      // reports nothing left, the record is not projected.
      if ((clip & kQModClipNear) && (rec.clipCode & kQModClipNear) &&
          !nearClipper(g, rec)(&rec, &rec.vertexCount))
        continue;
      for (int32_t k = 0; k < rec.vertexCount; ++k) project(rec.hwVertices[k], rec.positions[k]);
    }
  }

  // The screen edges.
  if (clip & kQModClipEdges) {
    // Runs after the projection because these clippers work on screen vertices.
    for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      if (rec.vertexCount <= 0 || !(rec.clipCode & kQModClipEdges) || unconvertedStrip(rec)) continue;
      screenClipper(g, rec)(&rec, &rec.vertexCount);
    }
  }

  // Colours of the records the lighting left uniform.
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    if (rec.vertexCount <= 0) continue;
    // Three cases: without light or fog the base colour is copied, with even light it is
    // multiplied by lightColor, and with light per vertex the words were finished in lightRecords.
    // This must follow the clipping, which can change the number of vertices.
    if (!(rec.flags & 0x18)) {
      rec.lightColor[0] = rec.lightColor[1] = rec.lightColor[2] = 1.0f;
      for (int32_t k = 0; k < rec.vertexCount; ++k) {
        QClipAttr& a = rec.attributes[k];
        std::memcpy(a.word, baseColour(mat, a), 3 * sizeof(float));
      }
    } else if (!(rec.flags & kFlagLit)) {
      for (int32_t k = 0; k < rec.vertexCount; ++k) {
        QClipAttr& a = rec.attributes[k];
        const float* base = baseColour(mat, a);
        for (int c = 0; c < 3; ++c) a.word[c] = rec.lightColor[c] * base[c];
      }
    }
  }

  if (g.subdivide) {
    for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
      QClipPolygon& rec = gModBatchRecords[r];
      // A nonzero result means that the record has been drawn already, so it is emptied to keep it
      // from being drawn twice.
      if (rec.vertexCount > 0 && (rec.flags & kFlagSubdivide) && gModDrawSubdividedDirect3D(&rec)) rec.vertexCount = 0;
    }
  }

  // Depth bias and packing.
  const bool isTextured = textured(mat);
  const float opacity = gModRender.opacity;
  const uint32_t alpha = opacity < 1.0f ? static_cast<uint32_t>(std::clamp(roundEven(opacity * 255.0f), 0, 255)) : 255;
  int32_t shadeMode = isTextured ? 2 : 1;
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    const int32_t n = rec.vertexCount;
    if (n <= 0) continue;
    if (rec.polygon->priority != 0) {
      // The bias is a factor on depth: priority 2 with an inverse tolerance of 0.001 gives 1.002.
      // It is applied before rhw is copied from z, so both carry it.
      const float scale = static_cast<float>(rec.polygon->priority) * gModRender.inverseZTolerance + 1.0f;
      for (int32_t k = 0; k < n; ++k) rec.hwVertices[k].z *= scale;
    }
    for (int32_t k = 0; k < n; ++k) {
      QVidTLVertex& v = rec.hwVertices[k];
      v.specular = 0xFF000000u;
      if (rec.flags & kFlagBlend) {
        // The top byte of specular is the fog term, with 255 for no fog. A factor of 0.25 gives
        // 255.5 - 63.75 = 191.75, stored as 192; a factor of 1 gives 0.
        const float fog = 255.5f - 255.0f * rec.attributes[k].word[kQClipWordBlend];
        v.specular = static_cast<uint32_t>(std::clamp(roundEven(fog), 0, 255)) << 24;
      }
      v.rhw = v.z;
    }
    if (rec.flags & kFlagColours) {
      gModPackVertexColours(&rec);
      shadeMode = 2;
    } else if (!isTextured) {
      const uint32_t rgb = qVidColorVecToRGB(mat->color);
      for (int32_t k = 0; k < n; ++k) rec.hwVertices[k].diffuse = rgb;
      shadeMode = 1;
    } else {
      for (int32_t k = 0; k < n; ++k) {
        const QClipAttr& a = rec.attributes[k];
        rec.hwVertices[k].diffuse = alpha << 24 | channel(a.word[0]) << 16 | channel(a.word[1]) << 8 | channel(a.word[2]);
      }
      shadeMode = 2;
    }
  }

  // Hand-over: what must go alone, then the opaque rest as one list.
  const QVidHookTable& hooks = qVidHookTable;
  const int32_t forced = gModRender.forceTransparent;
  // The material's level bits scaled by the opacity and cut to a whole number: level 100 at
  // opacity 0.5 gives 50. The untextured hooks take it as a separate argument.
  const int32_t flatAlpha = static_cast<int32_t>(static_cast<float>(mat->flags & kQMatLevelMask) * opacity);
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    const int32_t n = rec.vertexCount;
    const bool strip = unconvertedStrip(rec);
    // The indexed list shares one texture entry and is cut into fans, so layered records and whole
    // strips cannot go into it.
    if (n <= 0 || !(g.transparent || rec.layers || strip)) continue;
    // buildRecord tests outlines for their facing but not strips, so a whole strip is sent with a
    // cull mode of its own.
    qVidSetCullMode(strip ? 2 : 1);
    qVidPrimitiveType = strip ? 5 : 6;
    qVidVertexArray = rec.hwVertices;
    qVidDrawFlags = 0x18;
    if (isTextured) {
      if (rec.layers) {
        gModBatchLayers = rec.layers;
        if (hooks.drawBatch) hooks.drawBatch(n, g.entry);
        // Set only for the one call, because the layers belong to this part and their store is
        // reused.
        gModBatchLayers = nullptr;
      } else {
        auto hook = (rec.flags & kFlagLit) ? hooks.litPolyC : (rec.flags & 0x18) ? hooks.litPolyB : hooks.litPolyA;
        if (hook) hook(n, g.entry, opacity, forced);
      }
    } else if (rec.flags & 0x18) {
      if (hooks.opaquePoly) hooks.opaquePoly(flatAlpha, n, forced);
    } else if (hooks.flatPoly) {
      hooks.flatPoly(mat->packedColor, flatAlpha, n, forced);
    }
    rec.vertexCount = 0;
  }
  // Every record of a transparent group went out alone above, so nothing is left for the list.
  if (g.transparent) return;
  int32_t indices = 0;
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    const QClipPolygon& rec = gModBatchRecords[r];
    // Each record is cut as a fan from its first vertex. A quad starting at vertex 20 gives (20,
    // 21, 22) and (20, 22, 23); records emptied earlier give nothing.
    for (int32_t k = 2; k < rec.vertexCount && indices + 3 <= kQVidIndexCount; ++k) {
      qVidIndexArray[indices++] = static_cast<uint16_t>(rec.firstHwVertex);
      qVidIndexArray[indices++] = static_cast<uint16_t>(rec.firstHwVertex + k - 1);
      qVidIndexArray[indices++] = static_cast<uint16_t>(rec.firstHwVertex + k);
    }
  }
  if (indices == 0) return;
  qVidSetCullMode(1);
  qVidPrimitiveType = 6;
  // The vertices the list may reach: those filled, clippers' moves included.
  const int32_t filled = batch.nextVertex;
  if (isTextured) {
    if (hooks.indexedTextured) hooks.indexedTextured(indices, filled, g.entry, shadeMode);
  } else if (hooks.indexedUntextured) {
    hooks.indexedUntextured(indices, filled, shadeMode);
  }
}

void drawGroup(Group& g, const QModelMaterialGroup& group) {
  if (!group.first || group.polygonCount == 0) return;
  QMaterial* mat = gModPolyMaterial(group.first);
  // Level bits of zero or an opacity of zero would show nothing, so the group is skipped before
  // any record is built.
  if (!mat || (mat->flags & kQMatLevelMask) == 0 || gModRender.opacity == 0.0f) return;
  g.material = mat;
  g.entry = textured(mat) ? mat->texture : nullptr;
  g.transparent = gModRender.forceTransparent || gModRender.opacity < 1.0f || alphaImage(mat);
  const bool plainImage = textured(mat) && mat->texture && mat->texture->image && !mat->texture->image->alpha;
  // The model's settings are kept here and put back at the end, since they are narrowed for this
  // group: subdivision, light pools and shadows apply only to a textured material whose image has
  // no alpha.
  const bool subdividing = g.subdivide;
  const bool lightMapsPossible = g.lightMaps;
  g.subdivide = subdividing && g.shade != 0 && plainImage;
  g.lightMaps = lightMapsPossible && plainImage;
  g.shadows = g.shadowsOnModel && gModShadowCameraCount > 0 && gModShadowCameraList && plainImage;

  resetFill();
  QPolygon* end = group.first + group.polygonCount;
  QPolygon* modelEnd = g.model->polygons + g.model->polygonCount;
  // The group's count is cut to the model's polygon array so that a wrong count cannot lead past
  // its end.
  if (end > modelEnd) end = modelEnd;
  for (QPolygon* p = group.first; p < end; ++p) {
    // The arrays are fetched further ahead than the contents, so a polygon has had its first fetch
    // by the time its second one follows.
    if (p + kQModFetchAhead < end) gModPrefetchPolygonArrays(p + kQModFetchAhead);
    if (p + kQModFetchAhead / 2 < end) gModPrefetchPolygonContents(p + kQModFetchAhead / 2);
    // A group too large for the stores goes over in parts, each drawn whole.
    if (!roomFor(p, g.clip)) {
      if (gModBatchRecordCount > 0) drawPart(g);
      resetFill();
      // The reset cleared the running total of reserved indices, so this polygon must be counted
      // again for the new part.
      roomFor(p, g.clip);
    }
    buildRecord(g, p);
  }
  if (gModBatchRecordCount > 0) drawPart(g);
  resetFill();
  g.subdivide = subdividing;
  g.lightMaps = lightMapsPossible;
  g.shadows = false;
}

// Some light that reaches the model subdivides and is a point source.
bool subdividingLights() {
  const QModLightTable& t = gModLightTable;
  for (int32_t i = 0; i < t.count; ++i) {
    const QModLightEntry& e = t.entries[i];
    if (e.reaches && e.light && (e.light->flags & kGwLightPoint) && (e.light->flags & kGwLightSubdivide)) return true;
  }
  return false;
}

}  // namespace

// ---- entry points -------------------------------------------------------------------------

int gModAllocBatchBuffers() {
  // Freeing first lets the call be repeated without leaking. If one of the two allocations fails,
  // both are given up and the result is -1, so the pair is either complete or null.
  gModFreeBatchBuffers();
  gModBatchRecords = gModAllocZero<QClipPolygon>(kRecordCapacity);
  gLayerRecords = gModAllocZero<QClipLayers>(kRecordCapacity);
  if (!gModBatchRecords || !gLayerRecords) {
    gModFreeBatchBuffers();
    return -1;
  }
  return 0;
}

void gModFreeBatchBuffers() {
  qModFree(gModBatchRecords);
  qModFree(gLayerRecords);
  // Null pointers make gModDrawDirect3D stop before its polygons, and leave nothing to free twice.
  gModBatchRecords = nullptr;
  gLayerRecords = nullptr;
  gModBatchRecordCount = 0;
}

void gModPackVertexColours(QClipPolygon* rec) {
  if (!rec || !rec->hwVertices || !rec->attributes) return;
  const float opacity = gModRender.opacity;
  // An opacity of 0.5 gives 127.5, which the default rounding takes to the even 128. The colour
  // words must already hold light times base colour.
  const uint32_t alpha =
      opacity >= 1.0f ? 255u : static_cast<uint32_t>(std::clamp(roundEven(opacity * 255.0f), 0, 255));
  for (int32_t k = 0; k < rec->vertexCount; ++k) {
    const QClipAttr& a = rec->attributes[k];
    rec->hwVertices[k].diffuse = alpha << 24 | channel(a.word[0]) << 16 | channel(a.word[1]) << 8 | channel(a.word[2]);
  }
}

int gModDrawHaloDirect3D(const QVec3* point, uint32_t colour, QModelHalo* halo) {
  if (!point || !halo) return 0;
  QVec3 p;
  // Uses the matrix on top of the stack, so the model must have been placed before its halos are
  // drawn.
  gModTransformPoints(point, &p, 1);
  if (!(p.z > gModView.nearDist)) return 0;
  // Without a cursor (a halo drawn outside a model) or with the work buffer
  // full, the halo goes at once.
  QVidTLVertex scratch{};
  const bool room = gHaloCursor && gHaloCursor < qVidWorkVertices + workVertexCapacity();
  // The slot at the cursor may be written even when the halo is then clipped or sent at once. The
  // cursor stays put in those cases, so the next halo overwrites it.
  QVidTLVertex& v = room ? *gHaloCursor : scratch;
  QVec3 s;
  qProjProjectPointsPersp(&p, &s, 1);
  v = QVidTLVertex{s.x, s.y, s.z, s.z, 0, 0xFF000000u, 0, 0};
  if (!gModInClipRect(s)) return 0;
  const int16_t offset = haloDepthOffset(*halo);
  if (offset != 0) v.z *= static_cast<float>(offset) * gModRender.inverseZTolerance + 1.0f;
  const float fadeEnd = halo->sprite.fadeFar;
  const float z = p.z;
  bool full = fadeEnd == 0.0f;
  int32_t alpha = 0;
  // A fadeFar of 0 means no fading. Otherwise alpha is the distance left to fadeFar: with fadeFar
  // 1000 and fadeStart 500, z = 900 gives 100, while z = 700 gives 300, which counts as full. The
  // bound keeps the cast within the int range.
  if (!full && z < fadeEnd) {
    const float left = fadeEnd - z;
    alpha = left > 2147483520.0f ? 255 : static_cast<int32_t>(left);
    full = z <= halo->sprite.fadeStart || alpha > 254;
  }
  int result = 0;
  // Only full-strength halos can wait in the buffer, because the later call covers them all at
  // once; a fading one is sent now with its own alpha.
  if (full && room) {
    v.rhw = v.z;
    v.diffuse = qVidUnpackColor(static_cast<uint16_t>(colour), 255);
    v.specular = 0xFF000000u;
    ++gHaloCursor;
    result = 1;
  } else if (qVidHookTable.points) {
    const float at[3] = {v.x, v.y, v.z};
    qVidHookTable.points(at, static_cast<int32_t>(colour), full ? 255 : alpha);
  }
  // Reached by each halo inside the clip rectangle, whether it was buffered, sent at once or faded
  // to 0.
  if (halo->sprite.lensFlare != 0) {
    const QVec3 world = gModCameraToWorld(p);
    QVec3 screen{v.x, v.y, v.z};
    qRndrQueueSprite(&world, &screen, static_cast<int32_t>(colour & 0xFFFF), &halo->sprite);
  }
  return result;
}

int gModDrawDirect3D(gwNode* node, uint32_t clip) {
  if (!node || !node->model) return 0;
  QModel3D* m = node->model;
  QModModelLevel level;
  if (!level.ok()) return 0;
  if (!setupModel(m)) return 0;
  drawHalos(m);
  // Checked after the halos, so a model without polygons still shows them.
  if (m->polygonCount <= 0 || !m->polygons || !gModBatchRecords || !gLayerRecords || !qVidWorkVertices) return 0;
  gModView.clipFlags = clip;

  Group g{};
  g.model = m;
  g.clip = clip;
  QVec3 centre;
  gModTransformPoints(&m->centre, &centre, 1);
  const QModFogState& fog = gModFog;
  // State 2 fogs every model, other nonzero states only flagged ones. The sphere's factor is a
  // cheap first test that spares clear models the work per vertex.
  if (fog.state != 0 && (fog.state == 2 || (m->flags & kQModFogged)) && gModFogFactor(&centre, m->radius) > kVisible)
    g.shade |= kQModShadeFog;
  // The selection comes last in the condition, so it runs only for a model that can be lit at all.
  if (gModGfxFlags && (*gModGfxFlags & 1) && gModLightTable.count > 0 && (m->flags & kQModDynamicLight) &&
      gModSelectLightsDirect3D(&centre, m->radius) > 0)
    g.shade |= kQModShadeLights;
  if (gModRender.tintOn) g.shade |= kQModShadeTint;

  // Must come before the outcodes and the fog, since both read the transformed vertices.
  gModTransformModelVertices(m);
  const int32_t n = gModDrawnVertexCount(m);
  if (clip != 0 && !gModVertexOutcodes(gModXformVertices, n, gModVertexCodes)) return 0;
  // When no vertex is fogged the bit is taken back, and buildRecord then leaves the fog factors
  // alone.
  if ((g.shade & kQModShadeFog) && !gModFogVertices(n)) g.shade &= ~kQModShadeFog;
  if (gModRender.vertexShading && m->normals && m->normalCount > 0) {
    const int32_t normals = std::min(m->normalCount, kQModMaxVertices);
    qMtxRotatePointsTo(m->normals, gModXformNormals, static_cast<uint32_t>(normals));
    // Brings the rotated normals back to unit length whatever scale the matrix carries.
    for (int32_t i = 0; i < normals; ++i) qVecNormalize(&gModXformNormals[i]);
  }

  g.shadowsOnModel = gModRender.opacity >= 1.0f && (m->flags & kQModDynamicLight) && gModRender.shadows;
  if (gModRender.opacity >= 1.0f && (m->flags & kQModDynamicLight) &&
      reinterpret_cast<uintptr_t>(node->spare) < 2) {
    // Light pools are drawn as an extra layer over the base texture, so the device must take two
    // textures at once.
    g.lightMaps = qVidLightMapTexture && qVidLightMapMode != -1 && qVidMaxTextureStages >= 2 &&
                  qVidMaxSimultaneousTextures >= 2;
    g.subdivide = subdividingLights();
  }

  // Static lights are baked once per lighting change, and not while the
  // node is still moving.
  if (gModBakeAllowed == 1 && m->kind == kQModKindOrdinary && m->useCount <= 1 && (g.shade & kQModShadeLights)) {
    if (node->lightingStamp < gwLightGetChangeStamp()) {
      // While the node's move stamp lies ahead of the frame count nothing is baked, and the lights
      // are worked out in full for this draw.
      if (static_cast<uint32_t>(qVidFrameCount) >= node->moveStamp) {
        gModBakeStaticLights(m);
        gwLightStampModel(node);
        g.baked = true;
      }
    } else {
      g.baked = true;
    }
  }
  // Facades of mode 1 or below keep all their polygons, whichever way they face.
  g.backFaces = !(m->kind == kQModKindFacade && m->facadeMode <= 1);

  if (m->groups && m->groupCount > 0) {
    for (int32_t i = 0; i < m->groupCount; ++i) drawGroup(g, m->groups[i]);
  } else {
    // A model without a group table: its polygons are one group per run of a material.
    int32_t i = 0;
    // Materials A, A, B, A make three groups, because only neighbours are joined. A run has at
    // least one polygon, so the loop always moves on.
    while (i < m->polygonCount) {
      int32_t j = i + 1;
      const QMaterial* first = gModPolyMaterial(&m->polygons[i]);
      while (j < m->polygonCount && gModPolyMaterial(&m->polygons[j]) == first) ++j;
      const QModelMaterialGroup group{gModPolyMaterial(&m->polygons[i]), static_cast<uint32_t>(j - i),
                                      &m->polygons[i]};
      drawGroup(g, group);
      i = j;
    }
  }
  // Records sent alone may have left strip settings behind, so the state for outlines is restored
  // for whatever is drawn next.
  qVidSetCullMode(1);
  qVidPrimitiveType = 6;
  return 0;
}
