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
#include "gmod_clip.h"
#include "gmod_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qrndr.h"
#include "qvid.h"

// Collects a render's active lights into one table, marks those that reach a model, and shades
// polygons with them on a software path and a Direct3D path. The marks live in the shared table,
// so the order is collect, select, then light; Direct3D also sorts the selected entries into lists
// before lighting. A drifting sine field scales the sunlight by ground position. Two further parts
// stand beside this: a one-time pass that darkens stored vertex colours blocked from the sun, and
// a subdivider that cuts polygons near certain point lights into a mesh of individually lit
// triangles.
QModLightTable gModLightTable = [] {
  QModLightTable t{};
  t.sunIndex = -1;
  return t;
}();
// Both shade records are refilled by gModCollectLights, and only while qVidRenderMode is 0. The
// software lighting hands the second one to the renderer.
gModShadeRecord gModSunShade{};
gModShadeRecord gModLightShade{};

namespace {

constexpr const char* kSource = "gameq\\qModel\\gmod_light";
constexpr int kWarningLevel = 0x200;
constexpr float kVisible = 0.003921569f;  // 1/255: less is no light at all
// Just above kVisible on purpose: a directed source raised to this floor still passes the
// visibility test in vertexValue, so a face turned away gets a shadow value instead of being
// skipped.
constexpr float kSunFacingFloor = 0.004021569f;
constexpr float kNoAmbient = 0.00001f;
constexpr int kMaxVerts = kQClipMaxVertices;
constexpr int32_t kTintLight = -2;  // "the last counting light" was the tint

bool isDirected(const gwLightData* l) { return (l->flags & kGwLightDirected) != 0; }
// A spot carries both the directional and the point flag. Code that tests the point flag alone
// therefore also matches spots, and the directed flag overrides both.
bool isSpot(const gwLightData* l) {
  return (l->flags & kGwLightDirectional) && (l->flags & kGwLightPoint) && !isDirected(l);
}
bool isRanged(const gwLightData* l) { return (l->flags & kGwLightRangeLimited) != 0; }

float dot(const QVec3& a, const QVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Strength by distance: full within the inner range, none from the outer one.
float attenuation(const gwLightData* l, float d) {
  // Linear between the ranges: with range1 10, range2 30 and inverseSpan 0.05, a distance of 15
  // gives 0.75. Testing range1 first means equal ranges end in one of the two early returns.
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
// Indexed like the light table and overwritten for each polygon. vertexValue reads it, so measure
// must have run for the same entry and the same positions first.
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
    // A directed source has no position to measure from. Its distance is the vertex's own distance
    // from the camera-space origin, so its ranges describe a fade away from the eye.
    QVec3 d = directed ? pos[v]
                       : QVec3{l->viewPosition.x - pos[v].x, l->viewPosition.y - pos[v].y,
                               l->viewPosition.z - pos[v].z};
    const float sq = dot(d, d);
    // Comparing squares spares the root for vertices out of reach. A full entry was found wholly
    // inside the inner range at selection, so no vertex needs the test.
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
    // A vertex exactly at the light keeps a zero vector rather than dividing by zero. A spot then
    // sees a zero cone term there.
    if (len > 0.0f) d = QVec3{d.x / len, d.y / len, d.z / len};
    r.toLight[v] = d;
  }
  return any;
}

// The modulation factor at a camera-space vertex: the field at its world x and z.
float modulationAt(const QVec3& p) {
  // Only the world x and z are needed. Subtracting the wrap offset ties the field to the ground,
  // so the shade pattern does not jump when the camera's wrap offset changes. A camera matrix must
  // be in force.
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

  // Plain point lights keep this 1, so the face's direction does not matter to them. Spots and
  // directed sources replace it with the facing term.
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
  // Nothing direct and next to no ambient: the caller leaves its sums as they are.
  if (!diffuse && a <= kNoAmbient) return false;

  const float d = directed && sunAmbientOnly ? 0.0f : l->diffuseIntensity;
  float intensity = diffuse ? s * d + a : a;
  // The cap at 1 is applied before the ambient floor, so an ambient above 1 survives it. The
  // callers clamp their sums later.
  intensity = std::max(std::min(intensity, 1.0f), a);

  if (directed) {
    // Darkness is one minus the light received. With ambient 0.3, diffuse 0.6, facing 0.5 and a
    // field factor of 1, intensity is 0.6 and the shadow value 0.4. The ambient-only case leaves
    // the drifting field out.
    float value = sunAmbientOnly ? 1.0f - intensity : 1.0f - intensity * modulationAt(position);
    if (!e.full) {
      const float most = 1.0f - a;
      // Past the inner range the value slides toward the ambient-only darkness. Continuing the
      // example, the limit is 0.7, and an attenuation of 0.5 gives 0.4 + 0.3 * 0.5 = 0.55.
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
  // Stays black when the index is neither the tint marker nor a table entry, as with the initial
  // -1.
  float colour[3] = {0, 0, 0};
  if (which == kTintLight) {
    std::memcpy(colour, gModRender.tintColor, sizeof colour);
  } else if (which >= 0) {
    std::memcpy(colour, gModLightTable.entries[which].light->color, sizeof colour);
  }
  qRndrSetLightShadeColor(colour);
  qRndrSelectLightShade();
}

// The upper bound matters as much as the pointers: the callers' per-vertex arrays and gReach hold
// kMaxVerts elements.
bool usable(int32_t n) { return n >= 1 && n <= kMaxVerts && gModSoftPolygon.positions && gModSoftPolygon.attributes; }

// ---- the modulation field ------------------------------------------------------------

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The factor at a point is base + amplitude * sine(x) * sine(z), each angle being frequency times
// the coordinate plus a phase that moves with time. A default-built value is the reset state, with
// the field off.
struct Fluctuation {
  int32_t on = 0;
  float phaseSpeed = 1.2566371f;  // a period of 5 s
  float frequency = 0.03695991f;  // a wavelength of 170 m
  float base = 0.8f;
  float amplitude = 0.2f;
  float phaseX = 0.0f, phaseZ = 0.0f;
};
Fluctuation gFluct;

// One full turn in 128 steps, so entry 32 is the peak and an index can be wrapped with a simple
// mask.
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
  // Takes the nearest entry without interpolating: a quarter turn, 1.5708, gives index 32. Masking
  // the unsigned value also wraps negative angles, -1 becoming 127. The bound above keeps the
  // rounding inside 64 bits.
  const int64_t n = std::llround(t);
  return gSine.v[static_cast<uint64_t>(n) & 127u];
}

}  // namespace

// ---- collection and selection ------------------------------------------------------------

void gModCollectLights(gwNode** nodes, gwLightData** lights, int32_t count) {
  QModLightTable& t = gModLightTable;
  t.nodes = nodes;
  t.lights = lights;
  // Keeps the number the caller passed, even when the arrays are null or some lights are left out;
  // count holds what was really taken.
  t.given = count;
  t.count = 0;
  t.sunIndex = -1;
  // Null arrays act as an empty list. The function still carries on, so the table is cleared and
  // the shade records get their no-sun values.
  if (!nodes || !lights) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    gwNode* node = nodes[i];
    gwLightData* light = lights[i];
    if (!node || !light || !(node->flags & kGwNodeActive)) continue;
    // The table is full, so this light and the rest of the list are dropped after one warning.
    if (t.count >= MAX_LIGHTS) {
      qErrReportf(kWarningLevel, kSource, __LINE__, "Not enough MAX_LIGHTS: %d; requesting more.", MAX_LIGHTS);
      break;
    }
    QModLightEntry& e = t.entries[t.count];
    // Entries start with reaches and full at 0, so a light adds nothing to a model until a
    // selection has run.
    e = QModLightEntry{light, node, 0, 0, 0.0f};
    // With several directed lights the last one collected is the sun.
    if (isDirected(light)) t.sunIndex = t.count;
    ++t.count;
  }
  t.anyLights = t.count > 0;
  if (qVidRenderMode != 0) return;

  const float* fog = gModFog.color;
  if (t.sunIndex >= 0) {
    const gwLightData* sun = t.entries[t.sunIndex].light;
    // The value 1 minus ambient is the same limit that vertexValue fades a directed source to. An
    // ambient of 0.3 gives 0.7.
    gModSunShade = gModShadeRecord{{sun->color[0], sun->color[1], sun->color[2]},
                                   {fog[0], fog[1], fog[2]},
                                   1.0f - sun->ambientIntensity,
                                   1.0f};
    gModLightShade = gModShadeRecord{{sun->color[0], sun->color[1], sun->color[2]},
                                     {sun->color[0], sun->color[1], sun->color[2]},
                                     0.0f,
                                     1.0f};
  } else {
    // With no sun the first record uses the fog colour at both ends, and the second is black.
    gModSunShade = gModShadeRecord{{fog[0], fog[1], fog[2]}, {fog[0], fog[1], fog[2]}, 0.0f, 1.0f};
    gModLightShade = gModShadeRecord{{0, 0, 0}, {0, 0, 0}, 0.0f, 1.0f};
  }
}

// Entries keep their contents; a count of zero is what hides them from the loops here. The lists
// made by gModSortLightsDirect3D are rebuilt by the next sort, not by this call.
void gModResetLights() {
  gModLightTable.count = 0;
  gModLightTable.anyLights = 0;
  gModLightTable.sunIndex = -1;
}

gwNode* gModGetDirectedLight() {
  const QModLightTable& t = gModLightTable;
  return t.sunIndex >= 0 && t.sunIndex < t.count ? t.entries[t.sunIndex].node : nullptr;
}

// Marks each entry for a model's bounding sphere, given in camera space, and returns how many
// reach it. The marks hold until the next selection, so the model's polygons must be lit before
// another model is selected.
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
    // Unranged lights skip the in-reach flag as well as the distance test.
    if (!isRanged(l)) {
      e.full = e.reaches = 1;
      ++reached;
      continue;
    }
    if (!(l->flags & kGwLightInReach)) continue;
    float d;
    if (isDirected(l)) {
      // The sun's fade follows the depth of the model's centre, whereas measure later uses each
      // vertex's full distance from the eye.
      d = centre->z;
      t.sunIndex = i;
    } else {
      d = qVecDist(&l->viewPosition, centre);
    }
    gSelectDistance[i] = d;
    // A ranged sun is kept even beyond its outer range, since its shadow value there is the
    // ambient-only darkness and not zero.
    if (d - radius < l->range2 || isDirected(l)) {
      e.reaches = 1;
      ++reached;
      // Full means the whole sphere is inside the inner range. A centre at 20 with radius 5 and
      // range1 30 gives 25 < 30, so per-vertex attenuation can be skipped.
      e.full = d + radius < l->range1 ? 1 : 0;
      if (isDirected(l) && !e.full) sunPartlyFaded = true;
    }
  }
  // A second pass is needed because the sun may stand after other lights in the table, and its
  // fade state decides whether those are kept.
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
    // Attenuation is taken at the sphere's nearest point, so the intensity is an upper estimate
    // for the model rather than its value at the centre.
    const float f = e.full || !isRanged(l) ? 1.0f : attenuation(l, gSelectDistance[i] - radius);
    e.intensity = f * (l->ambientIntensity + l->diffuseIntensity);
  }
  return reached;
}

// ---- vertex lighting, software ---------------------------------------------------------------

int gModLightPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* shadeMode, int32_t* shadeFlags,
                             const uint16_t* palette, int32_t mode) {
  // Lighting runs in three steps: sum light and shadow per vertex, decide how the shadow is shown,
  // then add the levels to the attributes and choose the shade colour. Positions and attributes
  // come from gModSoftPolygon, which must be set first. Zero means that no light level was added.
  if (!usable(vertexCount)) return 0;
  const int32_t n = vertexCount;
  const QVec3* pos = gModSoftPolygon.positions;
  QClipAttr* attr = gModSoftPolygon.attributes;
  const QModLightTable& t = gModLightTable;
  const bool fogged = shadeMode && *shadeMode == kQModShadeModeFog;
  const int32_t flagsIn = shadeFlags ? *shadeFlags : 0;
  // Bit 0x80 limits directed sources to their ambient part, which also switches off the cloud
  // field for them.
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
    // Every light taken is measured before any is evaluated. The loop must not stop at the first
    // hit, because the next one reads gReach for all of them.
    bool anyInReach = false;
    for (int32_t i = 0; i < t.count; ++i) {
      if (takes(i) && measure(i, pos, n)) anyInReach = true;
    }
    // A tint still has to be applied when no vertex is within reach of a light.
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
      // The total runs over the whole polygon, so several very faint vertices together can make a
      // light count. Its values stay in the sums either way.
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
    // The tint is even across the polygon and counts as one more light, so together with a real
    // light it leads to the mixed shade below.
    for (int32_t v = 0; v < n; ++v) light[v] += gModRender.tintAmount;
    ++lights;
    lastLight = kTintLight;
  }
  if (!lights && !shadowCounted) return 0;

  if (shadowCounted) {
    bool varies = false;
    for (int32_t v = 0; v < n; ++v) {
      // Several directed sources may add up to more than 1. Clamping before the comparison keeps
      // excess darkness from passing as variation.
      shadow[v] = std::clamp(shadow[v], 0.0f, 1.0f);
      if (std::fabs(shadow[v] - shadow[0]) > kVisible) varies = true;
    }
    // Palette shading keeps darkness apart from light instead of adding both into one level.
    if (gModRender.paletteShading && palette) {
      // A shadow that varies takes over the level word and returns at once, so the light sums
      // gathered above are not used. Bit 0x40 tells the drawing that levels differ between
      // vertices.
      if (varies && (flagsIn & ~0x80)) {
        for (int32_t v = 0; v < n; ++v) attr[v].word[kQClipWordLevel] = 255.0f * shadow[v];
        qRndrSetLightShade(&gModLightShade);
        if (shadeFlags) *shadeFlags |= 0x40;
        return 1;
      }
      // An even shadow needs one number, kept at the first vertex and passed on as the fog shade:
      // 0.4 becomes 102. The light levels are still handled below.
      attr[0].word[kQClipWordShadow] = 255.0f * shadow[0];
      qRndrSetFogShade(&gModLightShade, 255.0f * shadow[0]);
    } else if (!(mode & kQModShadeTint)) {
      // Here darkness joins the light sum as one more source. When it is the only one, the sun's
      // index is passed on so that its colour is selected.
      if (lights == 0) lastLight = lastShadow;
      ++lights;
      for (int32_t v = 0; v < n; ++v) light[v] += shadow[v];
      qRndrSetFogShade(nullptr, 0.0f);
    }
  }
  // Reached with only an even palette shadow. The fog shade is already set, and the zero reports
  // that no level was added.
  if (!lights) return 0;
  if (shadeFlags && !(*shadeFlags & 0x40)) {
    // Comparing with the first vertex is enough to tell a flat polygon from one that needs
    // interpolated levels.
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
      // Adds to the level already stored, so the caller's starting value matters. A light of 0.5
      // adds 127.5.
      attr[v].word[kQClipWordLevel] += 255.0f * light[v];
      result = 1;
    }
  }
  if (result) {
    // One shade colour serves the whole polygon, so a mixture of lights falls back on the ambient
    // shade, while a single light can show its own colour.
    if ((fogged && lights >= 1) || lights >= 2) qRndrSelectAmbientShade();
    else selectLightColour(lastLight);
  }
  return result;
}

int gModLightFlatPolygonSoftware(const QVec3* faceNormal, int32_t vertexCount, int32_t* colour, float minimumLevel,
                                 int32_t sunAmbientOnly, int32_t mode) {
  // Works out one level for the whole polygon and shades the caller's colour in place. The vertex
  // attributes are not written, though they must exist for the shared precondition.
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

  // A positive minimum is a floor for the level and also forces the ambient shade, whichever
  // lights were counted.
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
  // The level indexes 0 to scale - 1. With a scale of 64, a level of 0.5 gives 31.5, cut to 31.
  qRndrShadePixel(colour, static_cast<int32_t>(std::clamp(largest, 0.0f, 1.0f) * (scale - 1.0f)));
  return 1;
}

// ---- Direct3D lighting -------------------------------------------------------------------------

int32_t gModSelectLightsDirect3D(const QVec3* centre, float radius) {
  // Simpler than the software choice: intensity stays 0, the sun's place is not changed, and no
  // light is dropped for the palette. The marks feed gModSortLightsDirect3D and the polygon
  // lighting.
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
      // With full set, the point loop later skips distance and attenuation for every vertex.
      e.full = d + radius < l->range1 ? 1 : 0;
    }
  }
  return reached;
}

void gModSortLightsDirect3D() {
  // Must follow the selection and come before the polygon lighting, which walks these lists and
  // not the table. The pointers lead into the table, so collecting again makes them stale.
  QModLightTable& t = gModLightTable;
  int32_t directed = 0, point = 0, spot = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    QModLightEntry& e = t.entries[i];
    if (!e.reaches) continue;
    const gwLightData* l = e.light;
    // The order of tests matters: spots also carry the point flag. Point lights with neither
    // ambient nor diffuse intensity are left out.
    if (isDirected(l)) t.directed[directed++] = &e;
    else if (isSpot(l)) t.spot[spot++] = &e;
    else if (l->ambientIntensity != 0.0f || l->diffuseIntensity != 0.0f) t.point[point++] = &e;
  }
  // The lighting loops run up to a null pointer, so each list needs its terminator even when it is
  // empty.
  t.directed[directed] = t.point[point] = t.spot[spot] = nullptr;
  for (int32_t r = 0; r < gModBatchRecordCount; ++r) {
    QClipPolygon& rec = gModBatchRecords[r];
    if (!rec.attributes) continue;
    for (int32_t k = 0; k < rec.vertexCount; ++k) {
      QClipAttr& a = rec.attributes[k];
      // Colours start at white because the sun and the baked values are added as differences from
      // 1.
      a.word[0] = a.word[1] = a.word[2] = 1.0f;
      // Records with bit 0x8 already use their blend word, so it is kept. Saturated lights are
      // skipped for them later.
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
  // Cross product of the two edges that meet at the second vertex. It is not of unit length, and
  // three vertices in a line give zero.
  const QVec3 a = p[0], b = p[1], c = p[2];
  const QVec3 u{c.x - b.x, c.y - b.y, c.z - b.z}, v{a.x - b.x, a.y - b.y, a.z - b.z};
  return QVec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

}  // namespace

// Writes one brightness per vertex into the polygon's scratch words, where 1 means unchanged, the
// form gModLightPolygonDirect3D expects of its static values. The model's vertices, and its
// normals where used, must already be transformed, and a selection must have run.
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
    // Skipped polygons keep whatever their scratch words held before.
    if ((poly.flags & kQPolyTwoSided) || !poly.scratch || !poly.vertexIndices || n < 3 || n > kMaxVerts) continue;
    QVec3 pos[kMaxVerts], nrm[kMaxVerts];
    bool sound = true;
    for (int32_t v = 0; v < n; ++v) {
      const int32_t at = poly.vertexIndices[v];
      // The unsigned comparison rejects negative indices too. One bad index drops the whole
      // polygon, since the face normal and every value depend on its positions.
      if (static_cast<uint32_t>(at) >= static_cast<uint32_t>(known)) sound = false;
      else pos[v] = gModXformVertices[at];
    }
    if (!sound) continue;
    // Normals are used only if each index is valid; otherwise the whole polygon falls back to its
    // face normal rather than mixing the two.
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
          // A back-lit model takes the sun's ambient part alone, whichever way its faces point.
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
          // The direct part needs both a face turned to the spot and a vertex on its forward side.
          // Otherwise the ambient part remains.
          intensity = facing && s > 0.0f ? s * l->diffuseIntensity + l->ambientIntensity : l->ambientIntensity;
        }
        value[v] += e.full ? intensity : intensity * attenuation(l, d);
      }
    }
    for (int32_t v = 0; v < n; ++v) {
      // A sun replaces the starting 1 instead of adding to it. Ambient 0.3, diffuse 0.6 and facing
      // 0.5 give 1 + 0.6 - 1 = 0.6, a darkened vertex. Without a sun the baked lights brighten
      // from 1.
      const float f = sun ? value[v] - 1.0f : value[v];
      // The scratch words are not floats, so the bits are copied over unchanged.
      std::memcpy(&poly.scratch[v], &f, sizeof f);
    }
  }
}

// Adds baked, directed, point and spot light to the colour words, gathers saturated light and tint
// in the blend word, then sets flags for what changed. The colour words must start at white and
// the sorted lists must be current. Returns 1 when the polygon needs the changed colours or the
// blend.
int gModLightPolygonDirect3D(QClipPolygon* polygon, int32_t vertexCount, const float* staticValues, int32_t mode) {
  if (!polygon || !polygon->attributes || !polygon->positions || vertexCount < 1 || vertexCount > kMaxVerts) return 0;
  const int32_t n = vertexCount;
  QClipAttr* attr = polygon->attributes;
  const QVec3* pos = polygon->positions;
  const QModLightTable& t = gModLightTable;
  // A copy, because flags are set further down while the decisions here depend on how the polygon
  // arrived.
  const uint32_t entryFlags = polygon->flags;
  const bool backLit = (entryFlags & 0x80) != 0;
  // Without the field (or on a sun-ambient-only polygon) every vertex has 1.
  const bool modulated = !backLit && gFluct.on;
  auto modulation = [&](int32_t v) { return modulated ? modulationAt(pos[v]) : 1.0f; };
  // The total sums absolute amounts, so a sun that darkens, and therefore adds negative values,
  // still counts.
  auto add = [&](int32_t v, const float* colour, float scale, float* total) {
    for (int c = 0; c < 3; ++c) {
      attr[v].word[c] += colour[c] * scale;
      *total += std::fabs(colour[c] * scale);
    }
  };

  bool staticChanged = false;
  if ((mode & kQModShadeLights) && staticValues) {
    for (int32_t v = 0; v < n; ++v) {
      // A baked 0.6 under a field factor of 0.9 gives 0.54 - 1 = -0.46, which takes a white vertex
      // to 0.54.
      const float delta = staticValues[v] * modulation(v) - 1.0f;
      if (delta != 0.0f) staticChanged = true;
      for (int c = 0; c < 3; ++c) attr[v].word[c] += delta;
    }
  }
  QVec3 face = polygon->faceNormal ? *polygon->faceNormal : QVec3{0, 0, 0};
  // Point lights ignore the normal, so it is normalized only when a directed light or a spot will
  // use it.
  if (t.directed[0] || t.spot[0]) qVecNormalize(&face);
  auto normalAt = [&](int32_t v) { return polygon->normals ? polygon->normals[v] : face; };

  bool counted = false, saturated = false;
  const gwLightData* saturation = nullptr;
  const float one[3] = {1.0f, 1.0f, 1.0f};
  for (QModLightEntry* const* it = t.directed; *it; ++it) {
    const gwLightData* l = (*it)->light;
    // Baked lights are already part of the static values and would be counted twice.
    if (staticValues && (l->flags & kGwLightBaked)) continue;
    float total = 0.0f;
    for (int32_t v = 0; v < n; ++v) {
      const float c = backLit ? 0.0f : std::max(0.0f, dot(normalAt(v), l->viewDirection));
      const float m = modulation(v);
      float add3[3];
      for (int k = 0; k < 3; ++k) {
        // Subtracting 1 turns the starting white into the sun's own light: an intensity of 0.6
        // with colour 1 and factor 1 adds -0.4 and leaves 0.6.
        add3[k] = (l->flags & kGwLightBicolored) ? m * l->ambient[k] + m * c * l->diffuse[k] - 1.0f
                                                  : (c * l->diffuseIntensity + l->ambientIntensity) * m * l->color[k] - 1.0f;
      }
      add(v, add3, 1.0f, &total);
    }
    if (total > kVisible) counted = true;
  }

  // Some lights are left to other means on certain polygons. Baked lights sit in the static
  // values, and bit 0x400 marks polygons for which gModAddLightMapLayers adds the light-map lights
  // as texture layers.
  auto skipped = [&](const gwLightData* l) {
    return ((l->flags & kGwLightSaturated) && (entryFlags & 0x8)) || (staticValues && (l->flags & kGwLightBaked)) ||
           ((l->flags & kGwLightLightMap) && (entryFlags & 0x400)) ||
           ((l->flags & kGwLightSubdivide) && (entryFlags & 0x200));
  };
  auto countLight = [&](const gwLightData* l, float total) {
    if (total <= kVisible) return;
    counted = true;
    if (l->flags & kGwLightSaturated) {
      // The last saturated light that counts supplies the one blend colour the polygon can have.
      saturated = true;
      saturation = l;
    }
  };
  for (QModLightEntry* const* it = t.point; *it; ++it) {
    const QModLightEntry& e = **it;
    const gwLightData* l = e.light;
    if (skipped(l)) continue;
    const bool bicolored = (l->flags & kGwLightBicolored) != 0;
    // A bicolored light uses its combined colour at strength 1. Others scale their single colour
    // by both intensities.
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
      // Saturated light does not multiply the surface colour. It raises the blend weight toward
      // the light's colour, which is sent to the device at the end.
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
    // A spot behind the face can add only ambient light, so without any it is skipped before the
    // vertex loop.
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
      // The direct part needs the vertex on the spot's forward side and the surface turned toward
      // it. If either fails, ambient remains.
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
    // The saturation pointer stays as it was, so the tint colour is used only when no saturated
    // light counted.
    saturated = true;
  }
  // Nothing changed the words noticeably, so the flags stay as they were.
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
    // Bit 0x10 says the colours differ from white, and 0x40 that they also differ between
    // vertices. 0x50 sets both.
    if (varies) polygon->flags |= 0x50;
  }
  if (saturated) {
    bool any = false;
    for (int32_t v = 0; v < n; ++v) {
      float& w = attr[v].word[kQClipWordBlend];
      // Several lights and the tint may sum past 1, the full blend. If every vertex ends near
      // zero, the blend is cancelled.
      w = std::clamp(w, 0.0f, 1.0f);
      if (w > kVisible) any = true;
    }
    saturated = any;
    // Bit 0x20 marks a blend that varies. The test is skipped when 0x20 or 0x40 is already set.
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
    // A polygon that arrived with bit 0x8 sends its colour as the shade colour and applies the fog
    // colour. For the others the light's colour becomes the device's fog colour.
    if (entryFlags & 0x8) {
      qVidSetShadeColor(colour);
      qVidApplyFogColor();
    } else {
      gModSendDeviceFogColor(colour);
    }
  }
  return result;
}

// Checks the same two flags as the light-map layers but no distances, so 1 means a layer is
// possible, not that this polygon will get one. The record is not consulted.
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

// The zero test follows the division because the infinite result is simply discarded. An unusable
// period switches the field off and keeps the earlier speed; 5 seconds gives about 1.2566 radians
// per second.
void gModLightFluctuateSetPeriod(float period) {
  const float speed = kTwoPi / period;
  if (period == 0.0f || !std::isfinite(speed)) {
    gFluct.on = 0;
    return;
  }
  gFluct.phaseSpeed = speed;
}

// Follows the period's rule: a wavelength with no finite frequency turns the field off and leaves
// the stored frequency alone. 170 gives about 0.037 radians per unit.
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
  // Keeps base plus or minus amplitude within 0 to 1, so the field cannot brighten or go negative.
  // Base 0.8 with amplitude 0.5 is cut to 0.2, giving factors from 0.6 to 1.
  amplitude = std::min(std::min(std::fabs(amplitude), base), 1.0f - base);
  gFluct.base = base;
  gFluct.amplitude = amplitude;
  return base;
}

void gModLightFluctuateAdvance(float dt, const float* drift) {
  if (!drift) return;
  // The remainder keeps the phase within one turn either way, so precision does not fade as time
  // adds up. The drift's two elements move the pattern along x and z.
  gFluct.phaseX = std::fmod(gFluct.phaseX + gFluct.phaseSpeed * drift[0] * dt, kTwoPi);
  gFluct.phaseZ = std::fmod(gFluct.phaseZ + gFluct.phaseSpeed * drift[1] * dt, kTwoPi);
}

float gModLightFluctuateAt(float x, float z) {
  // A factor of 1 leaves sunlight unchanged, so callers need not check whether the field is on.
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

// Set by gModPreLightWorld and read for every vertex. Calling gModPreLightWorldTree directly
// reuses the last offset, which is zero at first.
QVec3 gSunOffset{0, 0, 0};
// Set only while the tree is walked. The segment queries need it, and gModPreLightModel does
// nothing without it.
gwNode* gPreLitWorld = nullptr;

bool preLightable(const gwNode* n) {
  return n && (n->flags & kGwNodeActive) && (n->flags & kGwNodeIntersectSurface);
}

}  // namespace

// Returns 1 when the sunlight or the world cannot be found under its fixed name, and 0 after a
// finished walk.
int gModPreLightWorld() {
  gwNode* sun = gwListFindByName(kGwListLights, "sunlight");
  if (!sun || sun->classType != kGwClassLight || !sun->classData) return 1;
  const QVec3& d = static_cast<const gwLightData*>(sun->classData)->worldDirection;
  // Points against the light's direction: light falling along (0, -1, 0) gives the offset (0,
  // 1000, 0).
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
  // An identity level makes the vertex transform yield world coordinates, which the segment
  // queries work in.
  qMtxPush(&m);
  qMtxLoadIdentity();
  // One blocker is enough to put a vertex in shadow, so the queries may stop at the first. The
  // mode is set back to 0 after the walk.
  gwDISetFirstHitOnly(1);
  if (w->grid) {
    for (int32_t row = 0; row < w->rows; ++row) {
      if (!w->grid[row]) continue;
      for (int32_t column = 0; column < w->columns; ++column) {
        const gwPartitionCell& cell = w->grid[row][column];
        // A node listed in more than one cell is visited again, but the flag on its model prevents
        // a second darkening.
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
    // Every child is processed, not one chosen by distance, so no level of detail is left without
    // its shadows.
    for (int i = 0; i < node->childCount; ++i) gModPreLightNode(node->children[i]);
  }
}

void gModPreLightObject3D(gwNode* node) {
  if (!node || node->classType != kGwClassObject3D || !node->classData) return;
  const gwObject3DData* o = static_cast<const gwObject3DData*>(node->classData);
  QMatrix m;
  const bool placed = !(o->flags & kGwObjIdentity);
  // The stack keeps a pointer to this local matrix, so the pop at the end must match the push
  // before the function returns. Children are handled in between because they inherit this
  // placement.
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
  // Uses the matrix-stack top, so a model shared by several nodes is darkened according to the
  // placement that is visited first.
  const int32_t n = gModTransformModelVertices(model);
  // The queries below use the shared vertex buffers themselves.
  std::vector<QVec3> world(gModXformVertices, gModXformVertices + n);
  std::vector<uint8_t> shadowed(static_cast<size_t>(n), 0);
  static gwDIResult result;
  for (int32_t i = 0; i < n; ++i) {
    const QVec3& v = world[static_cast<size_t>(i)];
    // The result record is reused for each vertex, so an old hit must not carry over.
    result.count = 0;
    const int r = gwDIQuerySegment(gPreLitWorld, v.x, v.y, v.z, v.x + gSunOffset.x, v.y + gSunOffset.y,
                                   v.z + gSunOffset.z, &result);
    // A query that fails counts as unblocked, leaving the vertex at its stored brightness.
    shadowed[static_cast<size_t>(i)] = r == 0 && result.count > 0;
  }
  for (int32_t k = 0; k < model->polygonCount; ++k) {
    QPolygon& p = model->polygons[k];
    if (!p.colors || !p.vertexIndices) continue;
    for (int32_t j = 0; j < gModPolyVertexCount(&p); ++j) {
      const int32_t at = p.vertexIndices[j];
      if (at < 0 || at >= n || !shadowed[static_cast<size_t>(at)]) continue;
      // Colours belong to polygon corners and shadows to shared vertices, so each corner looks up
      // its vertex. A channel of 200 becomes 40.
      p.colors[j].x *= kShadowedShare;
      p.colors[j].y *= kShadowedShare;
      p.colors[j].z *= kShadowedShare;
    }
  }
  // Set even when no vertex was in shadow, so the queries are not repeated for this model.
  model->flags |= kQModPreLit;
}

// ============================================================================
// Light subdivision (Direct3D path)
// ============================================================================
// A polygon near a small subdividing point light is cut into a fan about its
// centroid, and the triangles that straddle a light's attenuation band are
// bisected on their longest edge, neighbours with them, so that no vertex
// lies on another triangle's edge; every vertex is lit with a squared falloff.

namespace {

constexpr float kThirds = 0.3333333f;
// Both limits concern squared distances, as they are compared with squared centroid distances.
constexpr float kMinThreshold = 30.0f;
constexpr float kThresholdShare = 0.2f;
constexpr uint32_t kPolyFogged = kQClipFlagBlend;
constexpr uint32_t kPolyLitColour = 0x10;
constexpr uint32_t kPolyLightMapped = 0x400;

gwLightData* gSubdivLights[kQSubdivMaxLights];
int32_t gSubdivLightCount = 0;
// One mesh at a time: the next subdivided polygon overwrites the vertices, triangles and counts.
gModSubdivVertex gSubdivV[kQSubdivMaxVertices];
gModSubdivTriangle gSubdivT[kQSubdivMaxTriangles];
int32_t gSubdivVCount = 0, gSubdivTCount = 0;
int32_t gSubdivVLimit = kQSubdivMaxVertices, gSubdivTLimit = kQSubdivMaxTriangles;

// Refills the list that gModLightSubdivVertex reads, so the last call decides which lights affect
// new vertices. Lights past kQSubdivMaxLights are dropped.
int32_t collectSubdivLights(const QClipPolygon* rec) {
  gSubdivLightCount = 0;
  const QModLightTable& t = gModLightTable;
  for (int32_t i = 0; i < t.count && gSubdivLightCount < kQSubdivMaxLights; ++i) {
    gwLightData* l = t.entries[i].light;
    if (!t.entries[i].reaches || !l) continue;
    if (!(l->flags & kGwLightPoint) || !(l->flags & kGwLightSubdivide)) continue;
    if ((l->flags & kGwLightLightMap) && (rec->flags & kPolyLightMapped)) continue;
    gSubdivLights[gSubdivLightCount++] = l;
  }
  return gSubdivLightCount;
}

// Centroid of the first n positions and the largest squared distance from it.
QVec3 centroidOf(const QVec3* p, int32_t n, float* radiusSq) {
  QVec3 c{0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    c.x += p[i].x;
    c.y += p[i].y;
    c.z += p[i].z;
  }
  const float k = 1.0f / static_cast<float>(n);
  c = QVec3{c.x * k, c.y * k, c.z * k};
  float r = 0;
  for (int32_t i = 0; i < n; ++i) r = std::max(r, qVecDistSq(&p[i], &c));
  *radiusSq = r;
  return c;
}

// Compares squares to learn whether the light's outer sphere overlaps the polygon's bounding
// sphere, without a root.
bool lightNear(const gwLightData* l, const QVec3& c, float radius) {
  const float reach = radius + l->range2;
  return qVecDistSq(&l->viewPosition, &c) < reach * reach;
}

void average(gModSubdivVertex* out, const gModSubdivVertex& a, const gModSubdivVertex& b) {
  auto mid = [](float x, float y) { return 0.5f * (x + y); };
  // The midpoint is taken in camera space. Its screen position is projected after the splitting,
  // because perspective does not keep midpoints.
  out->position = QVec3{mid(a.position.x, b.position.x), mid(a.position.y, b.position.y),
                        mid(a.position.z, b.position.z)};
  out->uv = QTexCoord{mid(a.uv.u, b.uv.u), mid(a.uv.v, b.uv.v)};
  for (int k = 0; k < kQSubdivMaxLayers; ++k) {
    out->layerUV[k] = QTexCoord{mid(a.layerUV[k].u, b.layerUV[k].u), mid(a.layerUV[k].v, b.layerUV[k].v)};
    for (int c = 0; c < 3; ++c) out->layerColor[k][c] = mid(a.layerColor[k][c], b.layerColor[k][c]);
  }
  out->white = mid(a.white, b.white);
  for (int c = 0; c < 3; ++c) {
    out->base[c] = mid(a.base[c], b.base[c]);
    out->material[c] = mid(a.material[c], b.material[c]);
  }
  out->boundary = 0;
}

// The edge of triangle u running from vertex a to vertex b, or -1.
int32_t edgeFrom(const gModSubdivTriangle& u, int32_t a, int32_t b) {
  // Neighbours of the same winding run their shared edge in opposite directions, so callers look
  // for it with the ends swapped.
  for (int32_t e = 0; e < 3; ++e)
    if (u.v[e] == a && u.v[(e + 1) % 3] == b) return e;
  return -1;
}

void repoint(int32_t triangle, int32_t from, int32_t to) {
  if (triangle < 0) return;
  for (int32_t& n : gSubdivT[triangle].neighbour)
    if (n == from) n = to;
}

// Cuts triangle t's edge e at vertex m: t keeps the half at the edge's start,
// the new triangle (returned) the half at its end; the neighbour across the
// edge is left to the caller.
int32_t halve(int32_t t, int32_t e, int32_t m) {
  // Neighbour k lies across the edge from vertex k to the next. Cutting {a, b, o} at m leaves {a,
  // m, o} here and {m, b, o} in the new triangle, with the cut edge first in both.
  gModSubdivTriangle& tri = gSubdivT[t];
  const int32_t a = tri.v[e], b = tri.v[(e + 1) % 3], o = tri.v[(e + 2) % 3];
  const int32_t acrossBO = tri.neighbour[(e + 1) % 3], acrossOA = tri.neighbour[(e + 2) % 3];
  // Takes the slot without checking, so the caller must have made sure there is room.
  const int32_t t2 = gSubdivTCount++;
  gSubdivT[t2] = gModSubdivTriangle{{m, b, o}, {-1, acrossBO, t}, 1, 0};
  // The triangle beyond the edge from b to o now borders the new half and must point to it.
  repoint(acrossBO, t, t2);
  tri.v[0] = a;
  tri.v[1] = m;
  tri.v[2] = o;
  tri.neighbour[0] = -1;
  tri.neighbour[1] = t2;
  tri.neighbour[2] = acrossOA;
  return t2;
}

void litChannel(gModSubdivVertex* v, const gwLightData* l, float f) {
  for (int c = 0; c < 3; ++c) {
    const float add = (l->flags & kGwLightBicolored)
                          ? f * v->material[c] * l->combined[c]
                          : f * (l->ambientIntensity + l->diffuseIntensity) * v->material[c] * l->color[c];
    v->lit[c] += add;
  }
}

uint32_t packLit(const float* lit) {
  // Rounds and clamps each channel: (255, 127.6, 0) packs to 0xFFFF8000.
  auto ch = [](float x) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(x)), 0, 255)); };
  return 0xFF000000u | ch(lit[0]) << 16 | ch(lit[1]) << 8 | ch(lit[2]);
}

}  // namespace

// Lowers the limits of the mesh buffers, so a full buffer can be tried out. A negative value
// restores the real size, and larger ones are cut to it.
void gModSubdivTestLimit(int32_t vertices, int32_t triangles) {
  gSubdivVLimit = vertices < 0 ? kQSubdivMaxVertices : std::min(vertices, kQSubdivMaxVertices);
  gSubdivTLimit = triangles < 0 ? kQSubdivMaxTriangles : std::min(triangles, kQSubdivMaxTriangles);
}

const gModSubdivVertex* gModSubdivVertices(int32_t* count) {
  if (count) *count = gSubdivVCount;
  return gSubdivV;
}

const gModSubdivTriangle* gModSubdivTriangles(int32_t* count) {
  if (count) *count = gSubdivTCount;
  return gSubdivT;
}

void gModLightSubdivVertex(gModSubdivVertex* v) {
  if (!v) return;
  // Starting again from the base colour means a vertex can be lit repeatedly without piling up
  // light.
  for (int c = 0; c < 3; ++c) v->lit[c] = v->base[c];
  for (int32_t i = 0; i < gSubdivLightCount; ++i) {
    const gwLightData* l = gSubdivLights[i];
    const float d2 = qVecDistSq(&v->position, &l->viewPosition);
    if (!(d2 < l->range2Sq)) continue;
    float f = 1;
    if (d2 > l->range1Sq) {
      const float span = l->range2 - l->range1;
      const float k = span > 0 ? 1.0f / span : 0.0f;
      const float g = (l->range2 - std::sqrt(d2)) * k;
      // Squaring makes the light fall off faster than in the other lighting here. With ranges 10
      // and 20, a distance of 15 gives 0.5 and then 0.25.
      f = g * g;
    }
    litChannel(v, l, f);
  }
}

int gModNeedsSubdivision(const QClipPolygon* rec) {
  // Collecting the lights here replaces the shared list, which gModDrawSubdividedDirect3D fills
  // again for itself.
  if (!rec || !rec->positions || rec->vertexCount < 3 || collectSubdivLights(rec) == 0) return 0;
  const int32_t n = std::min(rec->vertexCount, kQClipMaxVertices);
  float r2 = 0;
  const QVec3 c = centroidOf(rec->positions, n, &r2);
  const float radius = std::sqrt(r2);
  for (int32_t i = 0; i < gSubdivLightCount; ++i)
    if (lightNear(gSubdivLights[i], c, radius)) return 1;
  return 0;
}

int gModSubdivSplitEdge(QClipPolygon*, int32_t t, int32_t e) {
  if (t < 0 || t >= gSubdivTCount || e < 0 || e > 2) return 0;
  // Read before the cut, which clears this link.
  const int32_t across = gSubdivT[t].neighbour[e];
  // One vertex and one triangle per side of the edge, or nothing at all.
  if (gSubdivVCount + 1 > gSubdivVLimit || gSubdivTCount + (across >= 0 ? 2 : 1) > gSubdivTLimit) return 0;
  const int32_t a = gSubdivT[t].v[e], b = gSubdivT[t].v[(e + 1) % 3];
  const int32_t m = gSubdivVCount++;
  average(&gSubdivV[m], gSubdivV[a], gSubdivV[b]);
  // Lights the midpoint afresh instead of averaging its ends. This is how the light's shape shows
  // inside a large polygon.
  gModLightSubdivVertex(&gSubdivV[m]);
  const int32_t t2 = halve(t, e, m);  // t = {a, m, o}, t2 = {m, b, o}
  const int32_t ue = across >= 0 ? edgeFrom(gSubdivT[across], b, a) : -1;
  if (ue < 0) {
    // On the incoming polygon's edge (or a mesh that lost its pairing).
    gSubdivV[m].boundary = 1;
    // Drops the one-sided link, so a later cut of that triangle does not try to pair with this
    // one.
    if (across >= 0) repoint(across, t, -1);
    return 1;
  }
  // The neighbour is cut at the same vertex: u = {b, m, p}, u2 = {m, a, p}.
  const int32_t u2 = halve(across, ue, m);
  // Joins the four halves crosswise: the two that share the edge from a to m, then the two that
  // share m to b. With both sides using the same vertex no gap can open.
  gSubdivT[t].neighbour[0] = u2;
  gSubdivT[u2].neighbour[0] = t;
  gSubdivT[t2].neighbour[0] = across;
  gSubdivT[across].neighbour[0] = t2;
  return 1;
}

// Builds a fan about the centroid, refines it, and draws each triangle through the video hooks.
// Returns 0, having drawn nothing, when the input, the buffers or the lights rule it out, so the
// caller can draw the polygon normally.
int gModDrawSubdividedDirect3D(QClipPolygon* rec) {
  if (!rec || !rec->hwVertices || !rec->attributes || rec->vertexCount < 3) return 0;
  const int32_t n = rec->vertexCount;
  const QClipLayers* layers = rec->layers && rec->layers->count > 0 ? rec->layers : nullptr;
  const int32_t layerCount = layers ? std::min({layers->count, kQClipMaxLayers, kQSubdivMaxLayers}) : 0;
  if (n > kQClipMaxVertices || n + 1 > gSubdivVLimit || n > gSubdivTLimit) return 0;
  if (collectSubdivLights(rec) == 0) return 0;

  QVec3 screen[kQClipMaxVertices], camera[kQClipMaxVertices];
  // The screen depth, not the reciprocal w: that is packed after this step.
  for (int32_t i = 0; i < n; ++i) screen[i] = QVec3{rec->hwVertices[i].x, rec->hwVertices[i].y, rec->hwVertices[i].z};
  // Recovers camera positions from the clipped screen vertices, so the mesh matches what would be
  // drawn and distances to lights can be measured.
  qProjScreenToCameraPersp(screen, camera, n);
  float radiusSq = 0;
  const QVec3 c = centroidOf(camera, n, &radiusSq);
  const float radius = std::sqrt(radiusSq);

  int32_t kept = 0;
  float smallest = 0;
  for (int32_t i = 0; i < gSubdivLightCount; ++i) {
    gwLightData* l = gSubdivLights[i];
    if (!lightNear(l, c, radius)) continue;
    if (kept == 0 || l->range2 < smallest) smallest = l->range2;
    // Packs the nearby lights to the front of the same array. The write index cannot pass the read
    // index, so no unread entry is lost.
    gSubdivLights[kept++] = l;
  }
  gSubdivLightCount = kept;
  if (kept == 0) return 0;
  // Sets how small triangles may become, in squared units: a smallest outer range of 20 gives 80,
  // while a range of 10 gives 20 and is raised to 30.
  const float threshold = std::max(kThresholdShare * smallest * smallest, kMinThreshold);

  gSubdivVCount = n + 1;
  gModSubdivVertex& centre = gSubdivV[n];
  // Cleared first because the loop below sums every corner into it before the division by their
  // number.
  centre = gModSubdivVertex{};
  const bool litColour = (rec->flags & kPolyLitColour) != 0;
  for (int32_t i = 0; i < n; ++i) {
    gModSubdivVertex& v = gSubdivV[i];
    v = gModSubdivVertex{};
    const QVidTLVertex& hw = rec->hwVertices[i];
    const QClipAttr& at = rec->attributes[i];
    v.position = camera[i];
    v.screen = screen[i];
    v.uv = QTexCoord{hw.u, hw.v};
    v.white = at.word[kQClipWordBlend];
    for (int k = 0; k < 3; ++k) {
      v.material[k] = at.word[kQClipWordStored + k];
      // Starts from the lit colour where earlier lighting changed it. The material keeps the
      // stored colour, which the subdividing lights are multiplied by.
      v.base[k] = litColour ? at.word[kQClipWordRed + k] : v.material[k];
    }
    for (int32_t l = 0; l < layerCount; ++l) {
      v.layerUV[l] = layers->coords[l][i];
      if (layers->kinds[l] == kQClipLayerLightMap) std::memcpy(v.layerColor[l], layers->colors[l][i], sizeof v.layerColor[l]);
      centre.layerUV[l].u += v.layerUV[l].u;
      centre.layerUV[l].v += v.layerUV[l].v;
      for (int k = 0; k < 3; ++k) centre.layerColor[l][k] += v.layerColor[l][k];
    }
    gModLightSubdivVertex(&v);
    centre.uv.u += v.uv.u;
    centre.uv.v += v.uv.v;
    centre.white += v.white;
    for (int k = 0; k < 3; ++k) {
      centre.base[k] += v.base[k];
      centre.material[k] += v.material[k];
    }
  }
  const float inv = 1.0f / static_cast<float>(n);
  // The position comes straight from the centroid and was not summed in the loop.
  centre.position = c;
  centre.uv = QTexCoord{centre.uv.u * inv, centre.uv.v * inv};
  centre.white *= inv;
  for (int k = 0; k < 3; ++k) {
    centre.base[k] *= inv;
    centre.material[k] *= inv;
  }
  for (int32_t l = 0; l < layerCount; ++l) {
    centre.layerUV[l] = QTexCoord{centre.layerUV[l].u * inv, centre.layerUV[l].v * inv};
    for (int k = 0; k < 3; ++k) centre.layerColor[l][k] *= inv;
  }
  gModLightSubdivVertex(&centre);

  // Triangle i has corners i, the next one and the centre. For a quad, triangle 0 is {0, 1, 4}
  // with neighbours {-1, 1, 3}, where -1 marks the polygon's outer edge.
  gSubdivTCount = n;
  for (int32_t i = 0; i < n; ++i)
    gSubdivT[i] = gModSubdivTriangle{{i, (i + 1) % n, n}, {-1, (i + 1) % n, (i + n - 1) % n}, 1, 0};

  bool full = false;
  for (int pass = 0; pass < kQSubdivPasses && !full; ++pass) {
    // Fixes the range for this pass, so triangles made during it wait for the next one.
    const int32_t existing = gSubdivTCount;
    for (int32_t t = 0; t < existing && !full; ++t) {
      gModSubdivTriangle& tri = gSubdivT[t];
      if (!tri.active) continue;
      const QVec3& p0 = gSubdivV[tri.v[0]].position;
      const QVec3& p1 = gSubdivV[tri.v[1]].position;
      const QVec3& p2 = gSubdivV[tri.v[2]].position;
      const QVec3 ct{(p0.x + p1.x + p2.x) * kThirds, (p0.y + p1.y + p2.y) * kThirds, (p0.z + p1.z + p2.z) * kThirds};
      const float s2 = std::max({qVecDistSq(&p0, &ct), qVecDistSq(&p1, &ct), qVecDistSq(&p2, &ct)});
      if (s2 < threshold) {
        // A retired triangle is no longer tested, yet it can still be cut when a neighbour splits
        // their shared edge.
        tri.active = 0;
        continue;
      }
      const float s = std::sqrt(s2);
      bool straddles = false;
      for (int32_t i = 0; i < gSubdivLightCount && !straddles; ++i) {
        const gwLightData* l = gSubdivLights[i];
        const float d2 = qVecDistSq(&l->viewPosition, &ct);
        const float reach = s + l->range2, inner = l->range1 - s;
        // True when the triangle's circle touches the light but is not wholly inside its
        // full-strength core. With ranges 10 and 20 and a radius of 5, the centre must be more
        // than 5 and less than 25 away.
        straddles = d2 < reach * reach && (inner < 0 || inner * inner < d2);
      }
      if (!straddles) {
        tri.active = 0;
        continue;
      }
      // Squared lengths are enough for a comparison, and a tie keeps the earlier edge.
      const float len[3] = {qVecDistSq(&p0, &p1), qVecDistSq(&p1, &p2), qVecDistSq(&p2, &p0)};
      int32_t longest = 0;
      for (int32_t e = 1; e < 3; ++e)
        if (len[e] > len[longest]) longest = e;
      if (!gModSubdivSplitEdge(rec, t, longest)) full = true;  // what is made so far is drawn
    }
  }

  // New vertices to the screen; every depth biased by the polygon's priority.
  for (int32_t i = n + 1; i < gSubdivVCount; ++i) qProjProjectPointsPersp(&gSubdivV[i].position, &gSubdivV[i].screen, 1);
  // The original corners are not projected again, so they keep the incoming screen positions.
  qProjProjectPointsPersp(&gSubdivV[n].position, &gSubdivV[n].screen, 1);
  const float priority = rec->polygon ? static_cast<float>(rec->polygon->priority) : 0.0f;
  // Priority 0 gives a factor of 1 and leaves the depth unchanged.
  const float bias = 1 + priority * gModRender.inverseZTolerance;
  for (int32_t i = 0; i < gSubdivVCount; ++i) gSubdivV[i].screen.z *= bias;
  // Boundary vertices move one pixel outward so that no crack opens along
  // the neighbouring polygons' unsplit edges.
  const QVec3 mid = gSubdivV[n].screen;
  // Starts after the centre, so neither it nor the original corners move; moving the corners would
  // pull them off the adjoining polygons.
  for (int32_t i = n + 1; i < gSubdivVCount; ++i) {
    gModSubdivVertex& v = gSubdivV[i];
    if (!v.boundary) continue;
    const float dx = v.screen.x - mid.x, dy = v.screen.y - mid.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d == 0) continue;
    // Adds a unit vector pointing away from the centre: an offset of (3, 4) moves the vertex by
    // (0.6, 0.8).
    v.screen.x += dx / d;
    v.screen.y += dy / d;
  }

  const QMaterial* mat = rec->polygon ? gModPolyMaterial(rec->polygon) : nullptr;
  QTextureEntry* texture = mat && (mat->flags & kQMatTextured) ? mat->texture : nullptr;
  const bool fogged = (rec->flags & kPolyFogged) != 0;
  // Room for four: whoever draws next through the same pointer may write a quad.
  static QVidTLVertex tri[4];
  // A layered polygon's triangles carry every layer, each with its own
  // coordinates (and pool colours) at the triangle's three vertices.
  static QClipLayers triLayers;
  if (layers) {
    // Textures, kinds and alphas are the same for the whole polygon, so they are copied once,
    // while coordinates and colours change with each triangle.
    triLayers.count = layerCount;
    for (int32_t l = 0; l < layerCount; ++l) {
      triLayers.textures[l] = layers->textures[l];
      triLayers.kinds[l] = layers->kinds[l];
      triLayers.alphas[l] = layers->alphas[l];
    }
  }
  // The hooks read their vertices and layers through these globals. Both are saved because they
  // are redirected to local scratch below.
  QVidTLVertex* const savedArray = qVidVertexArray;
  const QClipLayers* const savedLayers = gModBatchLayers;
  // Triangles of either winding: the split keeps no order of its own.
  qVidSetCullMode(1);
  qVidPrimitiveType = 6;
  for (int32_t t = 0; t < gSubdivTCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const gModSubdivVertex& v = gSubdivV[gSubdivT[t].v[k]];
      QVidTLVertex& o = tri[k];
      o.x = v.screen.x;
      o.y = v.screen.y;
      o.z = v.screen.z;
      o.rhw = v.screen.z;
      o.diffuse = packLit(v.lit);
      // The blend weight is inverted for the fog byte: 0 gives 255 and 1 gives 0, the extra half
      // rounding to nearest. Unfogged polygons get 255.
      const uint32_t fog = fogged ? static_cast<uint32_t>(std::clamp(255.5f - 255.0f * v.white, 0.0f, 255.0f)) : 255u;
      o.specular = fog << 24;
      o.u = v.uv.u;
      o.v = v.uv.v;
      for (int32_t l = 0; l < layerCount; ++l) {
        triLayers.coords[l][k] = v.layerUV[l];
        std::memcpy(triLayers.colors[l][k], v.layerColor[l], sizeof triLayers.colors[l][k]);
      }
    }
    qVidVertexArray = tri;
    if (layers) {
      gModBatchLayers = &triLayers;
      if (qVidHookTable.drawBatch) qVidHookTable.drawBatch(3, texture);
      // Put back after each triangle, so the global does not stay on the scratch layers.
      gModBatchLayers = savedLayers;
    } else if (texture) {
      // The lit, Gouraud-shaded hook: each vertex keeps its own lit colour.
      if (qVidHookTable.litPolyD)
        qVidHookTable.litPolyD(static_cast<int32_t>(rec->flags), 3, texture, gModRender.opacity,
                               gModRender.forceTransparent);
    } else if (qVidHookTable.opaquePoly) {
      // Opacity becomes a whole alpha: 0.5 gives 127.
      const int32_t alpha = std::clamp(static_cast<int32_t>(gModRender.opacity * 255.0f), 0, 255);
      qVidHookTable.opaquePoly(alpha, 3, gModRender.forceTransparent);
    }
  }
  // The vertex array must return to the caller's buffer, since the scratch triangle holds only the
  // last piece drawn.
  qVidVertexArray = savedArray;
  return 1;
}
