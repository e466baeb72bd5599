// Lights of the model drawing: the active light table collected once per
// world render, the choice of the lights that reach a model, the vertex
// lighting of the software path and the light modulation field that lets
// cloud shade drift over the sunlit ground.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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

// ============================================================================
// Sun pre-lighting ("MakeShadows")
// ============================================================================
// Darkens, once, the stored vertex colours of the world's models wherever the
// way toward the sun is blocked by scene geometry.

namespace {

constexpr float kSunReach = 1000.0f;  // how far toward the sun a vertex looks
constexpr float kShadowedShare = 0.2f;

QVec3 gSunOffset{0, 0, 0};
gwNode* gPreLitWorld = nullptr;

bool preLightable(const gwNode* n) {
  return n && (n->flags & kGwNodeActive) && (n->flags & kGwNodeIntersectSurface);
}

}  // namespace

int gModPreLightWorld() {
  gwNode* sun = gwListFindByName(kGwListLights, "sunlight");
  if (!sun || sun->classType != kGwClassLight || !sun->classData) return 1;
  const QVec3& d = static_cast<const gwLightData*>(sun->classData)->worldDirection;
  gSunOffset = QVec3{-kSunReach * d.x, -kSunReach * d.y, -kSunReach * d.z};
  gwNode* world = gwListFindByName(kGwListWorlds, "world1");
  if (!world) return 1;
  return gModPreLightWorldTree(world);
}

int gModPreLightWorldTree(gwNode* world) {
  if (!world || world->classType != kGwClassWorld || !world->classData) return 1;
  if (gwListCount(kGwListUpdate) > 0) gwListFlushUpdates();
  gwWorldData* w = static_cast<gwWorldData*>(world->classData);
  gPreLitWorld = world;
  QMatrix m;
  qMtxPush(&m);
  qMtxLoadIdentity();
  gwDISetFirstHitOnly(1);
  if (w->grid) {
    for (int32_t row = 0; row < w->rows; ++row) {
      if (!w->grid[row]) continue;
      for (int32_t column = 0; column < w->columns; ++column) {
        const gwPartitionCell& cell = w->grid[row][column];
        for (int32_t i = 0; i < cell.entryCount && cell.entries; ++i) gModPreLightNode(cell.entries[i].node);
      }
    }
  }
  for (int i = 0; i < world->childCount; ++i) gModPreLightNode(world->children[i]);
  gwDISetFirstHitOnly(0);
  qMtxPop();
  gPreLitWorld = nullptr;
  return 0;
}

void gModPreLightNode(gwNode* node) {
  if (!preLightable(node)) return;
  if (node->classType == kGwClassObject3D) {
    gModPreLightObject3D(node);
  } else if (node->classType == kGwClassLOD) {
    for (int i = 0; i < node->childCount; ++i) gModPreLightNode(node->children[i]);
  }
}

void gModPreLightObject3D(gwNode* node) {
  if (!node || node->classType != kGwClassObject3D || !node->classData) return;
  const gwObject3DData* o = static_cast<const gwObject3DData*>(node->classData);
  QMatrix m;
  const bool placed = !(o->flags & kGwObjIdentity);
  if (placed) {
    qMtxPushCopy(&m);
    qMtxMultiply(&o->local, 3);
  }
  if (node->model) gModPreLightModel(node->model);
  for (int i = 0; i < node->childCount; ++i) {
    gwNode* c = node->children[i];
    if (!preLightable(c)) continue;
    if (c->classType == kGwClassObject3D) gModPreLightObject3D(c);
    else if (c->classType == kGwClassLOD) gModPreLightNode(c);
  }
  if (placed) qMtxPop();
}

void gModPreLightModel(QModel3D* model) {
  // A model already pre-lit keeps its colours: a second "MakeShadows", or a
  // model shared by several nodes, must not darken it again.
  if (!model || model->kind != kQModKindOrdinary || model->polygonCount <= 0 || !model->polygons) return;
  if (model->flags & kQModPreLit) return;
  if (!gPreLitWorld) return;
  const int32_t n = gModTransformModelVertices(model);
  // The queries below use the shared vertex buffers themselves.
  std::vector<QVec3> world(gModXformVertices, gModXformVertices + n);
  std::vector<uint8_t> shadowed(static_cast<size_t>(n), 0);
  static gwDIResult result;
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& v = world[static_cast<size_t>(i)];
    result.count = 0;
    const int r = gwDIQuerySegment(gPreLitWorld, v.x, v.y, v.z, v.x + gSunOffset.x, v.y + gSunOffset.y,
                                   v.z + gSunOffset.z, &result);
    shadowed[static_cast<size_t>(i)] = r == 0 && result.count > 0;
  }
  for (int32_t k = 0; k < model->polygonCount; ++k) {
    QPolygon& p = model->polygons[k];
    if (!p.colors || !p.vertexIndices) continue;
    for (int32_t j = 0; j < gModPolyVertexCount(&p); ++j) {
      const int32_t at = p.vertexIndices[j];
      if (at < 0 || at >= n || !shadowed[static_cast<size_t>(at)]) continue;
      p.colors[j].x *= kShadowedShare;
      p.colors[j].y *= kShadowedShare;
      p.colors[j].z *= kShadowedShare;
    }
  }
  model->flags |= kQModPreLit;
}
