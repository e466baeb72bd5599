// Lights of the model drawing: the active light table collected once per
// world render, the choice of the lights that reach a model, the vertex
// lighting of the software path and the light modulation field that lets
// cloud shade drift over the sunlit ground.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "gcls.h"
#include "gmod.h"
#include "gmod_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"

QModLightTable gModLightTable = [] {
  QModLightTable t{};
  t.sunIndex = -1;
  return t;
}();
gModShadeRecord gModSunShade{};
gModShadeRecord gModLightShade{};

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_light";
constexpr int kWarningLevel = 0x200;
constexpr float kVisible = 0.003921569f;  // 1/255: less is no light at all
constexpr float kSunFacingFloor = 0.004021569f;
constexpr float kNoAmbient = 0.00001f;
constexpr int kMaxVerts = kQClipMaxVertices;
constexpr int32_t kTintLight = -2;  // "the last counting light" was the tint

bool isDirected(const gwLightData* l) { return (l->flags & kGwLightDirected) != 0; }
bool isSpot(const gwLightData* l) {
  return (l->flags & kGwLightDirectional) && (l->flags & kGwLightPoint) && !isDirected(l);
}
bool isRanged(const gwLightData* l) { return (l->flags & kGwLightRangeLimited) != 0; }

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Strength by distance: full within the inner range, none from the outer one.
float attenuation(const gwLightData* l, float d) {
  if (d <= l->range1) return 1.0f;
  if (d >= l->range2) return 0.0f;
  return (l->range2 - d) * l->inverseSpan;
}

// The centre distance each entry's selection measured, for its intensity.
float gSelectDistance[MAX_LIGHTS];

// Per polygon, for each entry that reaches the model: the unit vector from
// each vertex toward the light, the distance and whether the vertex is in reach.
struct Reach {
  QVec3 toLight[kMaxVerts];
  float distance[kMaxVerts];
  uint8_t inRange[kMaxVerts];
};
Reach gReach[MAX_LIGHTS];

// Fills gReach[i] for the polygon's n positions; true when some vertex is in reach.
bool measure(int32_t i, const QVec3* pos, int32_t n) {
  const QModLightEntry& e = gModLightTable.entries[i];
  const gwLightData* l = e.light;
  Reach& r = gReach[i];
  const bool directed = isDirected(l);
  const bool spot = isSpot(l);
  bool any = false;
  for (int32_t v = 0; v < n; ++v) {
    QVec3 d = directed ? pos[v]
                       : QVec3{l->viewPosition.x - pos[v].x, l->viewPosition.y - pos[v].y,
                               l->viewPosition.z - pos[v].z};
    const float sq = dot(d, d);
    const bool in = e.full || sq < l->range2Sq;
    r.inRange[v] = in ? 1 : 0;
    r.distance[v] = 0.0f;
    r.toLight[v] = QVec3{0, 0, 0};
    if (!in) continue;
    any = true;
    // A full-strength entry needs no distance, only a spot its direction.
    if (e.full && !spot) continue;
    const float len = sq > 0.0f ? std::sqrt(sq) : 0.0f;
    r.distance[v] = len;
    if (len > 0.0f) d = QVec3{d.x / len, d.y / len, d.z / len};
    r.toLight[v] = d;
  }
  return any;
}

// The modulation factor at a camera-space vertex: the field at its world x and z.
float modulationAt(const QVec3& p) {
  const float* m = qMtxGetCameraMatrix()->m;
  const float x = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9] - gwCameraWrapOffset.x;
  const float z = p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11] - gwCameraWrapOffset.z;
  return gModLightFluctuateAt(x, z);
}

// What entry i gives vertex v: a light value for most lights, a shadow value
// (0 lit .. 1 dark) for a directed source. False when it gives nothing.
bool vertexValue(int32_t i, int32_t v, const QVec3& normal, const QVec3& position, bool sunAmbientOnly,
                 float* out) {
  const QModLightEntry& e = gModLightTable.entries[i];
  const gwLightData* l = e.light;
  const Reach& r = gReach[i];
  const bool directed = isDirected(l);
  const bool spot = isSpot(l);
  const float a = l->ambientIntensity;

  float c = 1.0f;
  if (spot || directed) {
    c = dot(normal, l->viewDirection);
    if (directed) c = std::max(c, kSunFacingFloor);
  }
  bool diffuse = true;
  if (c <= kVisible) {
    c = 0.0f;
    diffuse = false;
  }
  float s = c;
  if (spot) {
    s = dot(r.toLight[v], l->viewDirection);
    if (s < kVisible) s = 0.0f;
  }
  if (!diffuse && a <= kNoAmbient) return false;

  const float d = directed && sunAmbientOnly ? 0.0f : l->diffuseIntensity;
  float intensity = diffuse ? s * d + a : a;
  intensity = std::max(std::min(intensity, 1.0f), a);

  if (directed) {
    float value = sunAmbientOnly ? 1.0f - intensity : 1.0f - intensity * modulationAt(position);
    if (!e.full) {
      const float most = 1.0f - a;
      value += (most - value) * (1.0f - attenuation(l, r.distance[v]));
      value = std::min(value, most);
    }
    *out = value;
    return true;
  }
  *out = e.full ? intensity : intensity * attenuation(l, r.distance[v]);
  return true;
}

QVec3 unitNormal(const QVec3* n) {
  QVec3 u = n ? *n : QVec3{0, 0, 0};
  qVecNormalize(&u);
  return u;
}

// Makes one light's colour (or the tint's) the light shade colour.
void selectLightColour(int32_t which) {
  float colour[3] = {0, 0, 0};
  if (which == kTintLight) {
    std::memcpy(colour, gModRender.tintColor, sizeof colour);
  } else if (which >= 0) {
    std::memcpy(colour, gModLightTable.entries[which].light->color, sizeof colour);
  }
  qRndrSetLightShadeColor(colour);
  qRndrSelectLightShade();
}

bool usable(int32_t n) { return n >= 1 && n <= kMaxVerts && gModSoftPolygon.positions && gModSoftPolygon.attributes; }

// ---- the modulation field ------------------------------------------------------------

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

struct Fluctuation {
  int32_t on = 0;
  float phaseSpeed = 1.2566371f;  // a period of 5 s
  float frequency = 0.03695991f;  // a wavelength of 170 m
  float base = 0.8f;
  float amplitude = 0.2f;
  float phaseX = 0.0f, phaseZ = 0.0f;
};
Fluctuation gFluct;

struct SineTable {
  float v[128];
  SineTable() {
    for (int i = 0; i < 128; ++i) v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 128.0));
  }
};
const SineTable gSine;

float tableSine(float angle) {
  const double t = static_cast<double>(angle) * 20.371832;  // 128 / (2 pi)
  // Far beyond any ground coordinate (or NaN): the table's first entry.
  if (!(std::fabs(t) < 1.0e15)) return gSine.v[0];
  const int64_t n = std::llround(t);
  return gSine.v[static_cast<uint64_t>(n) & 127u];
}

}  // namespace

// ---- collection and selection ------------------------------------------------------------

void gModCollectLights(gwNode** nodes, gwLightData** lights, int32_t count) {
  QModLightTable& t = gModLightTable;
  t.nodes = nodes;
  t.lights = lights;
  t.given = count;
  t.count = 0;
  t.sunIndex = -1;
  if (!nodes || !lights) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    gwNode* node = nodes[i];
    gwLightData* light = lights[i];
    if (!node || !light || !(node->flags & kGwNodeActive)) continue;
    if (t.count >= MAX_LIGHTS) {
      qErrReportf(kWarningLevel, kSource, __LINE__, "Not enough MAX_LIGHTS: %d; requesting more.", MAX_LIGHTS);
      break;
    }
    QModLightEntry& e = t.entries[t.count];
    e = QModLightEntry{light, node, 0, 0, 0.0f};
    if (isDirected(light)) t.sunIndex = t.count;
    ++t.count;
  }
  t.anyLights = t.count > 0;
  if (qVidRenderMode != 0) return;

  const float* fog = gModFog.color;
  if (t.sunIndex >= 0) {
    const gwLightData* sun = t.entries[t.sunIndex].light;
    gModSunShade = gModShadeRecord{{sun->color[0], sun->color[1], sun->color[2]},
                                   {fog[0], fog[1], fog[2]},
                                   1.0f - sun->ambientIntensity,
                                   1.0f};
    gModLightShade = gModShadeRecord{{sun->color[0], sun->color[1], sun->color[2]},
                                     {sun->color[0], sun->color[1], sun->color[2]},
                                     0.0f,
                                     1.0f};
  } else {
    gModSunShade = gModShadeRecord{{fog[0], fog[1], fog[2]}, {fog[0], fog[1], fog[2]}, 0.0f, 1.0f};
    gModLightShade = gModShadeRecord{{0, 0, 0}, {0, 0, 0}, 0.0f, 1.0f};
  }
}

void gModResetLights() {
  gModLightTable.count = 0;
  gModLightTable.anyLights = 0;
  gModLightTable.sunIndex = -1;
}

gwNode* gModGetDirectedLight() {
  const QModLightTable& t = gModLightTable;
  return t.sunIndex >= 0 && t.sunIndex < t.count ? t.entries[t.sunIndex].node : nullptr;
}

int32_t gModSelectLightsSoftware(const QVec3* centre, float radius) {
  QModLightTable& t = gModLightTable;
  if (!centre) return 0;
  int32_t reached = 0;
  bool sunPartlyFaded = false;
  for (int32_t i = 0; i < t.count; ++i) {
    QModLightEntry& e = t.entries[i];
    const gwLightData* l = e.light;
    e.full = e.reaches = 0;
    e.intensity = 0.0f;
    gSelectDistance[i] = 0.0f;
    if (!isRanged(l)) {
      e.full = e.reaches = 1;
      ++reached;
      continue;
    }
    if (!(l->flags & kGwLightInReach)) continue;
    float d;
    if (isDirected(l)) {
      d = centre->z;
      t.sunIndex = i;
    } else {
      d = qVecDist(&l->viewPosition, centre);
    }
    gSelectDistance[i] = d;
    if (d - radius < l->range2 || isDirected(l)) {
      e.reaches = 1;
      ++reached;
      e.full = d + radius < l->range1 ? 1 : 0;
      if (isDirected(l) && !e.full) sunPartlyFaded = true;
    }
  }
  for (int32_t i = 0; i < t.count; ++i) {
    QModLightEntry& e = t.entries[i];
    if (!e.reaches) continue;
    const gwLightData* l = e.light;
    // In the sun's fade band palette shading can show one light only: the sun.
    if (sunPartlyFaded && gModRender.paletteShading && !isDirected(l)) {
      e.reaches = 0;
      --reached;
      continue;
    }
    const float f = e.full || !isRanged(l) ? 1.0f : attenuation(l, gSelectDistance[i] - radius);
    e.intensity = f * (l->ambientIntensity + l->diffuseIntensity);
  }
  return reached;
}

// ---- vertex lighting, software ---------------------------------------------------------------

int gModLightPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* shadeMode, int32_t* shadeFlags,
                             const uint16_t* palette, int32_t mode) {
  if (!usable(vertexCount)) return 0;
  const int32_t n = vertexCount;
  const QVec3* pos = gModSoftPolygon.positions;
  QClipAttr* attr = gModSoftPolygon.attributes;
  const QModLightTable& t = gModLightTable;
  const bool fogged = shadeMode && *shadeMode == kQModShadeModeFog;
  const int32_t flagsIn = shadeFlags ? *shadeFlags : 0;
  const bool sunAmbientOnly = (flagsIn & 0x80) != 0;
  const QVec3 normal = unitNormal(faceNormal);

  // A fogged polygon takes nothing from saturated lights other than the sun.
  auto takes = [&](int32_t i) {
    const QModLightEntry& e = t.entries[i];
    return e.reaches && !(fogged && (e.light->flags & kGwLightSaturated) && !isDirected(e.light));
  };

  float light[kMaxVerts] = {}, shadow[kMaxVerts] = {};
  int32_t lights = 0, lastLight = -1, lastShadow = -1;
  bool shadowCounted = false;
  if (mode & kQModShadeLights) {
    bool anyInReach = false;
    for (int32_t i = 0; i < t.count; ++i) {
      if (takes(i) && measure(i, pos, n)) anyInReach = true;
    }
    if (!anyInReach && !(mode & kQModShadeTint)) return 0;
    for (int32_t i = 0; i < t.count; ++i) {
      if (!takes(i)) continue;
      const bool directed = isDirected(t.entries[i].light);
      float total = 0.0f;
      for (int32_t v = 0; v < n; ++v) {
        float value;
        if (!gReach[i].inRange[v] || !vertexValue(i, v, normal, pos[v], sunAmbientOnly, &value)) continue;
        (directed ? shadow : light)[v] += value;
        total += value;
      }
      if (total <= kVisible) continue;
      if (directed) {
        shadowCounted = true;
        lastShadow = i;
      } else {
        ++lights;
        lastLight = i;
      }
    }
  } else if (!(mode & kQModShadeTint)) {
    return 0;
  }
  if (mode & kQModShadeTint) {
    for (int32_t v = 0; v < n; ++v) light[v] += gModRender.tintAmount;
    ++lights;
    lastLight = kTintLight;
  }
  if (!lights && !shadowCounted) return 0;

  if (shadowCounted) {
    bool varies = false;
    for (int32_t v = 0; v < n; ++v) {
      shadow[v] = std::clamp(shadow[v], 0.0f, 1.0f);
      if (std::fabs(shadow[v] - shadow[0]) > kVisible) varies = true;
    }
    if (gModRender.paletteShading && palette) {
      if (varies && (flagsIn & ~0x80)) {
        for (int32_t v = 0; v < n; ++v) attr[v].word[kQClipWordLevel] = 255.0f * shadow[v];
        qRndrSetLightShade(&gModLightShade);
        if (shadeFlags) *shadeFlags |= 0x40;
        return 1;
      }
      attr[0].word[kQClipWordShadow] = 255.0f * shadow[0];
      qRndrSetFogShade(&gModLightShade, 255.0f * shadow[0]);
    } else if (!(mode & kQModShadeTint)) {
      if (lights == 0) lastLight = lastShadow;
      ++lights;
      for (int32_t v = 0; v < n; ++v) light[v] += shadow[v];
      qRndrSetFogShade(nullptr, 0.0f);
    }
  }
  if (!lights) return 0;
  if (shadeFlags && !(*shadeFlags & 0x40)) {
    for (int32_t v = 1; v < n; ++v) {
      if (std::fabs(light[v] - light[0]) > kVisible) {
        *shadeFlags |= 0x40;
        break;
      }
    }
  }

  int result = 0;
  for (int32_t v = 0; v < n; ++v) {
    light[v] = std::clamp(light[v], 0.0f, 1.0f);
    if (light[v] > kVisible) {
      attr[v].word[kQClipWordLevel] += 255.0f * light[v];
      result = 1;
    }
  }
  if (result) {
    if ((fogged && lights >= 1) || lights >= 2) qRndrSelectAmbientShade();
    else selectLightColour(lastLight);
  }
  return result;
}

int gModLightFlatPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* colour, float minimumLevel,
                                 int32_t sunAmbientOnly, int32_t mode) {
  if (!usable(vertexCount) || !colour) return 0;
  const int32_t n = vertexCount;
  const QVec3* pos = gModSoftPolygon.positions;
  const QModLightTable& t = gModLightTable;
  const QVec3 normal = unitNormal(faceNormal);

  float sum[kMaxVerts] = {};
  float largest = 0.0f;
  int32_t lights = 0, lastLight = -1;
  if (mode & kQModShadeLights) {
    for (int32_t i = 0; i < t.count; ++i) {
      if (!t.entries[i].reaches || !measure(i, pos, n)) continue;
      float total = 0.0f;
      for (int32_t v = 0; v < n; ++v) {
        if (!gReach[i].inRange[v]) continue;
        float value;
        if (vertexValue(i, v, normal, pos[v], sunAmbientOnly != 0, &value)) sum[v] += value;
        total += sum[v];
      }
      if (total > kVisible) {
        ++lights;
        lastLight = i;
      }
      for (int32_t v = 1; v < n; ++v) largest = std::max(largest, sum[v]);
    }
  }
  if (mode & kQModShadeTint) {
    for (int32_t v = 0; v < n; ++v) sum[v] = std::min(sum[v] + gModRender.tintAmount, largest);
    ++lights;
    lastLight = kTintLight;
  }
  if (!lights) return 0;

  if (minimumLevel > 0.0f) {
    largest = std::max(largest, minimumLevel);
    qRndrSelectAmbientShade();
  } else if (lights >= 2) {
    qRndrSelectAmbientShade();
  } else {
    selectLightColour(lastLight);
  }
  float scale = 255.0f;
  qRndrGetColorScale(&scale);
  qRndrShadePixel(colour, static_cast<int32_t>(std::clamp(largest, 0.0f, 1.0f) * (scale - 1.0f)));
  return 1;
}

// ---- Direct3D lighting -------------------------------------------------------------------------

int32_t gModSelectLightsDirect3D(const QVec3* centre, float radius) {
  QModLightTable& t = gModLightTable;
  if (!centre) return 0;
  int32_t reached = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    QModLightEntry& e = t.entries[i];
    const gwLightData* l = e.light;
    e.full = e.reaches = 0;
    e.intensity = 0.0f;
    // The sun and unranged lights reach everything at full strength.
    if (!isRanged(l) || isDirected(l)) {
      e.full = e.reaches = 1;
      ++reached;
      continue;
    }
    if (!(l->flags & kGwLightInReach)) continue;
    const float d = qVecDist(&l->viewPosition, centre);
    if (d - radius < l->range2) {
      e.reaches = 1;
      ++reached;
      e.full = d + radius < l->range1 ? 1 : 0;
    }
  }
  return reached;
}

void gModSortLightsDirect3D() {
  QModLightTable& t = gModLightTable;
  int32_t directed = 0, point = 0, spot = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    QModLightEntry& e = t.entries[i];
    if (!e.reaches) continue;
    const gwLightData* l = e.light;
    if (isDirected(l)) t.directed[directed++] = &e;
    else if (isSpot(l)) t.spot[spot++] = &e;
    else if (l->ambientIntensity != 0.0f || l->diffuseIntensity != 0.0f) t.point[point++] = &e;
  }
  t.directed[directed] = t.point[point] = t.spot[spot] = nullptr;
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    if (!rec.attributes) continue;
    for (int32_t k = 0; k < rec.vertexCount; ++k) {
      QClipAttr& a = rec.attributes[k];
      a.word[0] = a.word[1] = a.word[2] = 1.0f;
      if (!(rec.flags & 0x8)) a.word[kQClipWordBlend] = 0.0f;
    }
  }
}

namespace {

// The unit vector from p toward the light and the distance; a zero vector
// stays zero.
float towardLight(const gwLightData* l, const QVec3& p, QVec3* unit) {
  QVec3 d{l->viewPosition.x - p.x, l->viewPosition.y - p.y, l->viewPosition.z - p.z};
  const float sq = dot(d, d);
  const float len = sq > 0.0f ? std::sqrt(sq) : 0.0f;
  if (len > 0.0f) d = QVec3{d.x / len, d.y / len, d.z / len};
  *unit = d;
  return len;
}

QVec3 faceNormalOf(const QVec3* p) {
  const QVec3 a = p[0], b = p[1], c = p[2];
  const QVec3 u{c.x - b.x, c.y - b.y, c.z - b.z}, v{a.x - b.x, a.y - b.y, a.z - b.z};
  return QVec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

}  // namespace

void gModBakeStaticLights(QModel3D* model) {
  if (!model || !model->polygons) return;
  const QModLightTable& t = gModLightTable;
  const int32_t known = gModDrawnVertexCount(model);
  const bool backLit = (model->flags & kQModBackLit) != 0;
  const int32_t normalCount =
      gModRender.vertexShading && model->normals ? std::clamp(model->normalCount, 0, kQModMaxVertices) : 0;
  for (int32_t p = 0; p < model->polygonCount; ++p) {
    QPolygon& poly = model->polygons[p];
    const int32_t n = gModPolyVertexCount(&poly);
    if ((poly.flags & kQPolyTwoSided) || !poly.scratch || !poly.vertexIndices || n < 3 || n > kMaxVerts) continue;
    QVec3 pos[kMaxVerts], nrm[kMaxVerts];
    bool sound = true;
    for (int32_t v = 0; v < n; ++v) {
      const int32_t at = poly.vertexIndices[v];
      if (static_cast<uint32_t>(at) >= static_cast<uint32_t>(known)) sound = false;
      else pos[v] = gModXformVertices[at];
    }
    if (!sound) continue;
    bool smooth = !backLit && (poly.flags & kQPolyNormals) && poly.normalIndices && normalCount > 0;
    for (int32_t v = 0; smooth && v < n; ++v) {
      const int32_t at = poly.normalIndices[v];
      if (static_cast<uint32_t>(at) >= static_cast<uint32_t>(normalCount)) smooth = false;
      else nrm[v] = gModXformNormals[at];
    }
    const QVec3 rawFace = faceNormalOf(pos);
    const QVec3 face = unitNormal(&rawFace);
    float value[kMaxVerts];
    std::fill_n(value, n, 1.0f);
    bool sun = false;
    for (int32_t i = 0; i < t.count; ++i) {
      const QModLightEntry& e = t.entries[i];
      const gwLightData* l = e.light;
      if (!e.reaches || !(l->flags & kGwLightBaked)) continue;
      if (isDirected(l)) {
        sun = true;
        for (int32_t v = 0; v < n; ++v) {
          const float c = std::max(0.0f, dot(smooth ? nrm[v] : face, l->viewDirection));
          value[v] += backLit ? l->ambientIntensity : c * l->diffuseIntensity + l->ambientIntensity;
        }
        continue;
      }
      const bool spot = isSpot(l);
      for (int32_t v = 0; v < n; ++v) {
        QVec3 u;
        const float d = towardLight(l, pos[v], &u);
        if (!e.full && d >= l->range2) continue;
        float intensity = l->diffuseIntensity + l->ambientIntensity;
        if (spot) {
          const float s = dot(u, l->viewDirection);
          const bool facing = dot(face, l->viewDirection) > kVisible;
          intensity = facing && s > 0.0f ? s * l->diffuseIntensity + l->ambientIntensity : l->ambientIntensity;
        }
        value[v] += e.full ? intensity : intensity * attenuation(l, d);
      }
    }
    for (int32_t v = 0; v < n; ++v) {
      const float f = sun ? value[v] - 1.0f : value[v];
      std::memcpy(&poly.scratch[v], &f, sizeof f);
    }
  }
}

int gModLightPolygonDirect3D(QClipPolygon* polygon, int32_t vertexCount, const float* staticValues, int32_t mode) {
  if (!polygon || !polygon->attributes || !polygon->positions || vertexCount < 1 || vertexCount > kMaxVerts) return 0;
  const int32_t n = vertexCount;
  QClipAttr* attr = polygon->attributes;
  const QVec3* pos = polygon->positions;
  const QModLightTable& t = gModLightTable;
  const uint32_t entryFlags = polygon->flags;
  const bool backLit = (entryFlags & 0x80) != 0;
  // Without the field (or on a sun-ambient-only polygon) every vertex has 1.
  const bool modulated = !backLit && gFluct.on;
  auto modulation = [&](int32_t v) { return modulated ? modulationAt(pos[v]) : 1.0f; };
  auto add = [&](int32_t v, const float* colour, float scale, float* total) {
    for (int c = 0; c < 3; ++c) {
      attr[v].word[c] += colour[c] * scale;
      *total += std::fabs(colour[c] * scale);
    }
  };

  bool staticChanged = false;
  if ((mode & kQModShadeLights) && staticValues) {
    for (int32_t v = 0; v < n; ++v) {
      const float delta = staticValues[v] * modulation(v) - 1.0f;
      if (delta != 0.0f) staticChanged = true;
      for (int c = 0; c < 3; ++c) attr[v].word[c] += delta;
    }
  }
  QVec3 face = polygon->faceNormal ? *polygon->faceNormal : QVec3{0, 0, 0};
  if (t.directed[0] || t.spot[0]) qVecNormalize(&face);
  auto normalAt = [&](int32_t v) { return polygon->normals ? polygon->normals[v] : face; };

  bool counted = false, saturated = false;
  const gwLightData* saturation = nullptr;
  const float one[3] = {1.0f, 1.0f, 1.0f};
  for (QModLightEntry* const* it = t.directed; *it; ++it) {
    const gwLightData* l = (*it)->light;
    if (staticValues && (l->flags & kGwLightBaked)) continue;
    float total = 0.0f;
    for (int32_t v = 0; v < n; ++v) {
      const float c = backLit ? 0.0f : std::max(0.0f, dot(normalAt(v), l->viewDirection));
      const float m = modulation(v);
      float add3[3];
      for (int k = 0; k < 3; ++k) {
        add3[k] = (l->flags & kGwLightBicolored) ? m * l->ambient[k] + m * c * l->diffuse[k] - 1.0f
                                                  : (c * l->diffuseIntensity + l->ambientIntensity) * m * l->color[k] - 1.0f;
      }
      add(v, add3, 1.0f, &total);
    }
    if (total > kVisible) counted = true;
  }

  auto skipped = [&](const gwLightData* l) {
    return ((l->flags & kGwLightSaturated) && (entryFlags & 0x8)) || (staticValues && (l->flags & kGwLightBaked)) ||
           ((l->flags & kGwLightLightMap) && (entryFlags & 0x400)) ||
           ((l->flags & kGwLightSubdivide) && (entryFlags & 0x200));
  };
  auto countLight = [&](const gwLightData* l, float total) {
    if (total <= kVisible) return;
    counted = true;
    if (l->flags & kGwLightSaturated) {
      saturated = true;
      saturation = l;
    }
  };
  for (QModLightEntry* const* it = t.point; *it; ++it) {
    const QModLightEntry& e = **it;
    const gwLightData* l = e.light;
    if (skipped(l)) continue;
    const bool bicolored = (l->flags & kGwLightBicolored) != 0;
    const float i0 = bicolored ? 1.0f : l->ambientIntensity + l->diffuseIntensity;
    const float* colour = bicolored ? l->combined : l->color;
    float total = 0.0f;
    for (int32_t v = 0; v < n; ++v) {
      float intensity = i0;
      if (!e.full) {
        QVec3 u;
        const float d = towardLight(l, pos[v], &u);
        if (d >= l->range2) continue;
        intensity *= attenuation(l, d);
      }
      if (l->flags & kGwLightSaturated) {
        attr[v].word[kQClipWordBlend] += intensity;
        total += std::fabs(intensity);
      } else {
        add(v, colour, intensity, &total);
      }
    }
    countLight(l, total);
  }
  for (QModLightEntry* const* it = t.spot; *it; ++it) {
    const QModLightEntry& e = **it;
    const gwLightData* l = e.light;
    if (skipped(l)) continue;
    const float a = l->ambientIntensity;
    if (!(dot(face, l->viewDirection) > 0.0f) && a == 0.0f) continue;
    const bool sat = (l->flags & kGwLightSaturated) != 0;
    float total = 0.0f;
    for (int32_t v = 0; v < n; ++v) {
      QVec3 u;
      const float d = towardLight(l, pos[v], &u);
      if (d >= l->range2) continue;
      const float att = e.full ? 1.0f : attenuation(l, d);
      const float s = std::max(0.0f, dot(u, l->viewDirection));
      const float c = dot(normalAt(v), l->viewDirection);
      if ((l->flags & kGwLightBicolored) && !sat) {
        float add3[3];
        for (int k = 0; k < 3; ++k) add3[k] = att * l->ambient[k] + s * att * l->diffuse[k];
        add(v, add3, 1.0f, &total);
        continue;
      }
      float intensity = s > 0.0f && c > 0.0f ? s * l->diffuseIntensity + a : a;
      if (intensity == 0.0f) continue;
      intensity *= att;
      if (sat) {
        attr[v].word[kQClipWordBlend] += intensity;
        total += std::fabs(intensity);
      } else {
        add(v, l->color, intensity, &total);
      }
    }
    countLight(l, total);
  }
  if (mode & kQModShadeTint) {
    for (int32_t v = 0; v < n; ++v) attr[v].word[kQClipWordBlend] += gModRender.tintAmount;
    saturated = true;
  }
  if (!counted && !staticChanged && !saturated) return 0;

  int result = 0;
  bool offWhite = false, varies = false;
  for (int32_t v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(attr[v].word[c] - one[c]) > kVisible) offWhite = true;
      if (std::fabs(attr[v].word[c] - attr[0].word[c]) > kVisible) varies = true;
    }
  }
  if (offWhite) {
    polygon->flags |= 0x10;
    result = 1;
    if (varies) polygon->flags |= 0x50;
  }
  if (saturated) {
    bool any = false;
    for (int32_t v = 0; v < n; ++v) {
      float& w = attr[v].word[kQClipWordBlend];
      w = std::clamp(w, 0.0f, 1.0f);
      if (w > kVisible) any = true;
    }
    saturated = any;
    if (!(polygon->flags & 0x60)) {
      for (int32_t v = 1; v < n; ++v) {
        if (std::fabs(attr[v].word[kQClipWordBlend] - attr[0].word[kQClipWordBlend]) > kVisible) {
          polygon->flags |= 0x20;
          break;
        }
      }
    }
  }
  if (saturated) {
    polygon->flags |= 0x18;
    result = 1;
    const float* colour = saturation ? saturation->color : gModRender.tintColor;
    if (entryFlags & 0x8) {
      qVidSetShadeColor(colour);
      qVidApplyFogColor();
    } else {
      gModSendDeviceFogColor(colour);
    }
  }
  return result;
}

int gModHasLightMapLight(const QClipPolygon*) {
  const QModLightTable& t = gModLightTable;
  for (int32_t i = 0; i < t.count; ++i) {
    const QModLightEntry& e = t.entries[i];
    if (e.reaches && e.light && (e.light->flags & kGwLightPoint) && (e.light->flags & kGwLightLightMap)) return 1;
  }
  return 0;
}

// ---- the modulation field ---------------------------------------------------------------------

int32_t gModLightFluctuateEnable(int32_t flag) {
  gFluct.on = flag != 0;
  return flag;
}

void gModLightFluctuateSetPeriod(float period) {
  const float speed = kTwoPi / period;
  if (period == 0.0f || !std::isfinite(speed)) {
    gFluct.on = 0;
    return;
  }
  gFluct.phaseSpeed = speed;
}

void gModLightFluctuateSetWavelength(float wavelength) {
  const float k = kTwoPi / wavelength;
  if (wavelength == 0.0f || !std::isfinite(k)) {
    gFluct.on = 0;
    return;
  }
  gFluct.frequency = k;
}

float gModLightFluctuateSetBaseAndAmp(float base, float amplitude) {
  base = std::clamp(base, 0.0f, 1.0f);
  amplitude = std::min(std::min(std::fabs(amplitude), base), 1.0f - base);
  gFluct.base = base;
  gFluct.amplitude = amplitude;
  return base;
}

void gModLightFluctuateAdvance(float dt, const float* drift) {
  if (!drift) return;
  gFluct.phaseX = std::fmod(gFluct.phaseX + gFluct.phaseSpeed * drift[0] * dt, kTwoPi);
  gFluct.phaseZ = std::fmod(gFluct.phaseZ + gFluct.phaseSpeed * drift[1] * dt, kTwoPi);
}

float gModLightFluctuateAt(float x, float z) {
  if (!gFluct.on) return 1.0f;
  return gFluct.base + gFluct.amplitude * tableSine(gFluct.frequency * x + gFluct.phaseX) *
                           tableSine(gFluct.frequency * z + gFluct.phaseZ);
}

void gModLightFluctuateReset() { gFluct = Fluctuation{}; }
