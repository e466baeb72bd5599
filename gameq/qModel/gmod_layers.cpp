// Extra texture layers of the Direct3D drawing: the projected shadows laid
// over the polygons below them, and the pools of light-map lights, each with
// its own texture and per-vertex coordinates (and, for light maps, colours
// and an alpha that falls off with the light's distance from the plane).
#include <algorithm>
#include <cmath>

#include "gcls.h"
#include "gmod.h"
#include "gmod_clip.h"
#include "qimg.h"
#include "qmath.h"
#include "qvid.h"

// Gives clipped polygon records their extra texture layers. One entry point projects shadow
// rectangles onto a polygon's world-space ground positions, the other projects light-map point
// lights as squares onto the polygon's plane in camera space. Both get a layer record through
// layersOf, which draws on the shared cursor below, so the cursor must point at a pool before
// either runs. Both append to the same per-record count, so shadows and light maps compete for the
// kQClipMaxLayers slots and whichever pass runs first is served first.
QClipLayerCursor gModLayerCursor{};

namespace {

constexpr uint32_t kRecordLightMapped = 0x400;
constexpr float kHalf = 0.5f;

// The record's layer record, taking a fresh one from the batch's cursor when
// it has none; null when it cannot take another layer.
QClipLayers* layersOf(QClipPolygon* rec) {
  // Null here means the slots are used up, not that the record has no layers. Callers then stop
  // adding to this polygon.
  if (rec->layers) return rec->layers->count < kQClipMaxLayers ? rec->layers : nullptr;
  QClipLayerCursor& c = gModLayerCursor;
  if (!c.next || c.next >= c.end) return nullptr;
  rec->layers = c.next++;
  // A pool slot may still hold an earlier polygon's layers, so its count must start at zero. The
  // arrays are filled slot by slot as layers are added.
  rec->layers->count = 0;
  return rec->layers;
}

bool full(const QClipPolygon* rec) { return rec->layers && rec->layers->count >= kQClipMaxLayers; }

// Row-vector product: elements 0 to 8 hold the three axes row by row and 9 to 11 the translation.
QVec3 toWorld(const QMatrix& m, const QVec3& p) {
  return QVec3{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Tests each shadow against the polygon, slides the vertices along the shadow's slope to its
// ground height, and turns the resulting x and z into texture coordinates inside the shadow's
// rectangle.
void shadowLayers(QClipPolygon* rec, const QMatrix& camera) {
  const int32_t n = std::min(rec->vertexCount, kQClipMaxVertices);
  QVec3 world[kQClipMaxVertices];
  float lowest = 0;
  for (int32_t i = 0; i < n; ++i) {
    world[i] = toWorld(camera, rec->positions[i]);
    if (i == 0 || world[i].y < lowest) lowest = world[i].y;
  }
  const float ox = gwCameraWrapOffset.x, oz = gwCameraWrapOffset.z;
  // Walks the list from its end, so when the layer slots run out it is the entries at the front
  // that are dropped.
  for (int32_t k = gModShadowCameraCount - 1; k >= 0; --k) {
    const QShadow* s = gModShadowCameraList[k];
    if (!s || lowest > s->top) continue;
    if (!rec->faceNormal || !(dot(*rec->faceNormal, s->viewDirection) > 0)) continue;
    // Bound for the test below. With the wrap offset cancelled, a vertex passes when its offset
    // from the shadow's x and z, projected on the slope, is at most twice slopeLength.
    const float line = 2 * s->slopeLength + (oz + s->z) * s->slopeZ + (ox + s->x) * s->slopeX;
    bool below = false;
    for (int32_t i = 0; i < n && !below; ++i) below = s->slopeX * world[i].x + s->slopeZ * world[i].z <= line;
    float gx[kQClipMaxVertices], gz[kQClipMaxVertices];
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    for (int32_t i = 0; i < n; ++i) {
      gx[i] = world[i].x;
      gz[i] = world[i].z;
      // One vertex within the bound makes every vertex slide. With ground height 10, vertex height
      // 4 and slopeX 0.5, x moves by 6 * 0.5 = 3.
      if (below || world[i].y < s->groundHeight) {
        const float d = s->groundHeight - world[i].y;
        gx[i] += d * s->slopeX;
        gz[i] += d * s->slopeZ;
      }
      minX = i == 0 ? gx[i] : std::min(minX, gx[i]);
      maxX = i == 0 ? gx[i] : std::max(maxX, gx[i]);
      minZ = i == 0 ? gz[i] : std::min(minZ, gz[i]);
      maxZ = i == 0 ? gz[i] : std::max(maxZ, gz[i]);
    }
    const float left = ox + s->minX, near = oz + s->minZ;
    // Rectangles that merely touch do not overlap. The test comes before layersOf so that a missed
    // shadow takes nothing from the pool.
    if (!(left < maxX && near < maxZ && minX < ox + s->maxX && minZ < oz + s->maxZ)) continue;
    QClipLayers* l = layersOf(rec);
    if (!l) return;
    const int32_t at = l->count++;
    for (int32_t i = 0; i < n; ++i) l->coords[at][i] = QTexCoord{(gx[i] - left) * s->invWidth, (gz[i] - near) * s->invDepth};
    l->textures[at] = s->texture ? s->texture->hwTexture : nullptr;
    l->kinds[at] = kQClipLayerShadow;
    if (full(rec)) return;
  }
}

void lightMapLayers(QClipPolygon* rec, QHwTexture* texture, bool textured) {
  const int32_t n = std::min(rec->vertexCount, kQClipMaxVertices);
  if (!rec->faceNormal) return;
  QVec3 normal = *rec->faceNormal;
  qVecNormalize(&normal);
  const QModLightTable& table = gModLightTable;
  for (int32_t e = 0; e < table.count; ++e) {
    const gwLightData* light = table.entries[e].light;
    if (!light || !table.entries[e].reaches) continue;
    if ((light->flags & (kGwLightPoint | kGwLightLightMap)) != (kGwLightPoint | kGwLightLightMap)) continue;
    const QVec3& p = light->viewPosition;
    const QVec3 toFirst{p.x - rec->positions[0].x, p.y - rec->positions[0].y, p.z - rec->positions[0].z};
    const float dist = std::fabs(dot(normal, toFirst));
    if (!(dist < light->range2)) continue;
    // The light's range cuts the plane in a circle of radius sqrt(range2Sq - dist * dist). For
    // range 10 and distance 6 that radius is 8 and the scale 0.0625, so a point 8 units off along
    // an axis lands at 0.5, the edge of the texture.
    const float scale = kHalf / std::sqrt(light->range2Sq - dist * dist);
    QVec3 e1;
    qVec2Perp(&normal, &e1);
    e1 = QVec3{e1.x * scale, e1.y * scale, e1.z * scale};
    const QVec3 e2{normal.y * e1.z - normal.z * e1.y, normal.z * e1.x - normal.x * e1.z,
                   normal.x * e1.y - normal.y * e1.x};
    float a[kQClipMaxVertices], b[kQClipMaxVertices];
    // Each bit says that some vertex lies on the inner side of one edge of the square. A missing
    // bit means the whole polygon is beyond that edge, so the light cannot touch it.
    uint32_t outcode = 0;
    for (int32_t i = 0; i < n; ++i) {
      const QVec3 d{p.x - rec->positions[i].x, p.y - rec->positions[i].y, p.z - rec->positions[i].z};
      a[i] = dot(d, e1);
      b[i] = dot(d, e2);
      if (a[i] >= -kHalf) outcode |= 1;
      if (a[i] <= kHalf) outcode |= 2;
      if (b[i] >= -kHalf) outcode |= 4;
      if (b[i] <= kHalf) outcode |= 8;
    }
    if (outcode != 0xF) continue;
    QClipLayers* l = layersOf(rec);
    if (!l) return;
    const int32_t at = l->count++;
    for (int32_t i = 0; i < n; ++i) {
      l->coords[at][i] = QTexCoord{a[i] + kHalf, b[i] + kHalf};
      for (int c = 0; c < 3; ++c) {
        // The light's colour on the layers' 0..255 scale, through the
        // vertex's own stored colour on a textured polygon.
        const float through = textured && rec->attributes ? rec->attributes[i].word[kQClipWordStored + c] : 255.0f;
        l->colors[at][i][c] = std::clamp(light->combined[c] * through, 0.0f, 255.0f);
      }
    }
    uint32_t alpha = 255;
    // Full alpha up to range1, then a linear fall. With range1 10, range2 20 and distance 18 the
    // value is 2 * 0.1 * 255 = 51, stored in the top byte.
    if (dist > light->range1) {
      const float v = std::nearbyint((light->range2 - dist) * light->inverseSpan * 255.0f);
      alpha = static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
    }
    l->alphas[at] = alpha << 24;
    l->textures[at] = texture;
    l->kinds[at] = kQClipLayerLightMap;
    if (full(rec)) return;
  }
}

}  // namespace

void gModAddShadowLayers(QClipPolygon* records, int32_t count) {
  if (!records || gModShadowCameraCount <= 0 || !gModShadowCameraList) return;
  const QMatrix* camera = qMtxGetCameraMatrix();
  if (!camera) return;
  for (int32_t r = 0; r < count; ++r) {
    QClipPolygon* rec = &records[r];
    // Records that are already full are passed over before any vertex is transformed.
    if (rec->vertexCount <= 0 || !rec->positions || full(rec)) continue;
    shadowLayers(rec, *camera);
  }
}

void gModAddLightMapLayers(QClipPolygon* records, int32_t count, int textured) {
  if (!records) return;
  const QTextureEntry* map = qVidGetLightMapTexture();
  QHwTexture* texture = map ? map->hwTexture : nullptr;
  for (int32_t r = 0; r < count; ++r) {
    QClipPolygon* rec = &records[r];
    if (rec->vertexCount <= 0 || !rec->positions || !(rec->flags & kRecordLightMapped) || full(rec)) continue;
    lightMapLayers(rec, texture, textured != 0);
  }
}
