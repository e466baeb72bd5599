/*
 * Loads, applies, steps and frees a mission's environment, and maps the engine's surface types to
 * terrain kinds. Built-in defaults come first, then the file's "defaults" section, then the
 * mission's own section, so the later source wins. The settings collect in m_env, apart from the
 * jet ceiling and temperatures, which are globals. Lights, wind, weather and camera clip are set
 * while a section is read; the world's fog is set once, after both.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GameType.h"
#include "MissionLoad.h"
#include "MissionServices.h"
#include "TrovInterp.h"
#include "gcls.h"
#include "gmod.h"
#include "qrdr.h"
#include "qtwod.h"
#include "qvid.h"

float gJetCeiling = 150.0f;
float gAmbientTemperature = 20.0f;
// Kept as the reciprocal of gAmbientTemperature (1 / 20 = 0.05); whoever changes one must change
// the other.
float gAmbientInvTemperature = 0.05f;

namespace {

constexpr int32_t kMaxWeatherParticles = 10000;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The position in this list is the terrain kind, so the order must match the kTerrainKinds
// numbering that TerrainOf returns.
const char* const kTerrainNames[kTerrainKinds] = {"default", "water", "grass", "dirt", "mud", "concrete",
                                                  "snow", "trov", "lava", "silt", "noslip"};

bool inDirect3D() { return qVidRenderMode == 1; }

// A missing key, a null tree and a value that is no list all give null, so callers treat a
// malformed section as an absent one.
QRdrNode* sectionOf(QRdrNode* tree, const char* key) {
  QRdrNode* n = tree ? qRdrFindKey(tree, key) : nullptr;
  return n && n->type == kQRdrList ? n : nullptr;
}

}  // namespace

const char* TerrainSurfaceName(int32_t index) {
  return index >= 0 && index < kTerrainKinds ? kTerrainNames[index] : "unknown";
}

// Maps engine surface types to terrain kinds and runs a mission's environment: fog, sun, wind,
// clouds, weather, light fluctuation and height fade. A load resets the built-in defaults, reads
// the "defaults" section, then the mission's own section over it, and finally pushes the result to
// the scene. The settings live in m_env, with jet ceiling and temperature in globals. Each step
// then drives the light fluctuation, and freeing must come before the scene goes, since m_env only
// borrows the sun node.
CQMissionWorld::CQMissionWorld(gwNode* world) : m_world(world) {
  surfaces[0] = 0;
  for (int kind = 1; kind < kTerrainKinds; ++kind) {
    const int32_t type = gModSurfaceTypeOfName(kTerrainNames[kind]);
    // A name the engine does not know, or a type beyond the table, is skipped rather than written
    // out of bounds.
    if (type < 0 || type >= kSurfaceTableSize) continue;
    surfaces[type] = kind;
  }
  gAmbientTemperature = 20.0f;
  gAmbientInvTemperature = 0.05f;
}

CQMissionWorld::~CQMissionWorld() = default;

// Types outside the table count as kind 0, "default".
int32_t CQMissionWorld::TerrainOf(int32_t surfaceType) const {
  return surfaceType >= 0 && surfaceType < kSurfaceTableSize ? surfaces[surfaceType] : 0;
}

bool CQUnload::LoadEnvironment(const char* file, const char* mission) {
  QRdrNode* tree = MissionHost().ReadFile(file);
  if (!tree) {
    // Without the file the defaults hold.
    ApplyEnvironment(nullptr, nullptr);
    return false;
  }
  QRdrNode* defaults = sectionOf(tree, "defaults");
  CQGameType* type = MissionHost().GameType();
  QRdrNode* own = type ? type->GetEnvironmentNode() : nullptr;
  // A node supplied by the game type wins; the file's section named after the mission is only
  // looked up without one.
  if (!own && mission) own = sectionOf(tree, mission);
  ApplyEnvironment(defaults, own);
  // Both sections found in the file point into this tree, so it can go only after ApplyEnvironment
  // has read them.
  qRdrFree(tree);
  return true;
}

// The sun is looked up first because ReadEnvironment ignores a "sun" section while m_env.sun is
// null. Either section may be null and is then skipped.
void CQUnload::ApplyEnvironment(QRdrNode* defaults, QRdrNode* mission) {
  m_env.sun = world ? gwNodeFindDescendant(world, "sunlight") : nullptr;
  // A light the scene hands to the world's light list is no child of it.
  if (world && !m_env.sun) m_env.sun = gwListFindByName(kGwListAll, "sunlight");
  SetEnvironmentDefaults();
  ReadEnvironment(defaults);
  ReadEnvironment(mission);
  EnableEnvironment(true);
  if (m_env.sun && !inDirect3D()) gwNodeSetActive(m_env.sun, 0);
  if (m_env.weather) m_env.weather->camera = camera;
  if (!world) return;
  if (m_env.fogPresent) {
    gwWorldSetFogState(world, 1);
    gwWorldSetFogRange(world, m_env.fogRange[0], m_env.fogRange[1]);
    gwWorldSetFogColor(world, m_env.fogColor[0], m_env.fogColor[1], m_env.fogColor[2]);
    gwWorldSetFogAltitude(world, m_env.fogAltitude[0], m_env.fogAltitude[1]);
    if (m_env.fogNode) gwNodeSetActive(m_env.fogNode, 1);
  } else {
    // With no fog section the world's own fog values are copied back into m_env, while fogPresent
    // stays 0 and MissionGetFog still reports no normal fog.
    gwWorldGetFogRange(world, &m_env.fogRange[0], &m_env.fogRange[1]);
    gwWorldGetFogColor(world, &m_env.fogColor[0], &m_env.fogColor[1], &m_env.fogColor[2]);
    gwWorldGetFogAltitude(world, &m_env.fogAltitude[0], &m_env.fogAltitude[1]);
  }
}

void CQUnload::SetEnvironmentDefaults() {
  m_env.fogPresent = 0;
  m_env.aiHeadlights = 0;
  gJetCeiling = 150.0f;
  gAmbientTemperature = 20.0f;
  gAmbientInvTemperature = 0.05f;
  m_env.underwaterRange[0] = 0.0f;
  m_env.underwaterRange[1] = 250.0f;
  m_env.underwaterAltitude[0] = 0.0f;
  m_env.underwaterAltitude[1] = 100.0f;
  m_env.underwaterColor[0] = 50.0f;
  m_env.underwaterColor[1] = 50.0f;
  m_env.underwaterColor[2] = 80.0f;
  m_env.cloudPresent = 0;
  m_env.fluctuating = 0;
  m_env.heightFadePresent = 0;
}

// Runs once per section over the same m_env, so it writes what a section names and otherwise
// leaves the earlier pass's values standing.
void CQUnload::ReadEnvironment(QRdrNode* section) {
  if (!section) return;
  float clip[2] = {m_env.clip[0], m_env.clip[1]};
  // Starts from the camera's present clip distances, so a section without "nearfar_clip" writes
  // the same values back below.
  if (camera) gwCameraGetNearFarClip(camera, &clip[0], &clip[1]);
  const bool d3d = inDirect3D();

  if (QRdrNode* fog = sectionOf(section, "fog")) {
    m_env.fogPresent = 1;
    // Cleared for each fog section: a mission fog without a "node" key does not inherit the one
    // from the defaults.
    m_env.fogNode = nullptr;
    qRdrKeyFloat2(fog, "range", m_env.fogRange);
    // Read after "range" so that the hardware range replaces it, but only under Direct3D.
    if (d3d) qRdrKeyFloat2(fog, "hwrange", m_env.fogRange);
    qRdrKeyFloat3(fog, "color", m_env.fogColor);
    qRdrKeyFloat2(fog, "altitude", m_env.fogAltitude);
    qRdrGetInt(fog, "state", &m_env.fogState);
    const char* node = nullptr;
    if (qRdrKeyString(fog, "node", &node) && node) m_env.fogNode = gwListFindByName(kGwListAll, node);
  }
  if (QRdrNode* under = sectionOf(section, "underwater")) {
    qRdrKeyFloat2(under, "range", m_env.underwaterRange);
    if (d3d) qRdrKeyFloat2(under, "hwrange", m_env.underwaterRange);
    qRdrKeyFloat3(under, "color", m_env.underwaterColor);
    qRdrKeyFloat2(under, "altitude", m_env.underwaterAltitude);
  }
  qRdrKeyFloat(section, "jet_ceiling", &gJetCeiling);
  int32_t truth = 0;
  if (qRdrKeyBool(section, "ai_headlights", &truth)) m_env.aiHeadlights = truth ? 1 : 0;
  if (QRdrNode* cam = sectionOf(section, "camera")) qRdrKeyFloat2(cam, "nearfar_clip", clip);
  if (QRdrNode* wind = sectionOf(section, "global_wind")) {
    float v = 0.0f;
    if (qRdrKeyFloat(wind, "max_speed", &v)) gModSetWindRandomMaxSpeed(v);
    if (qRdrKeyFloat(wind, "random_accel", &v)) gModSetWindRandomAccel(v);
    // The file gives degrees and the engine call gets radians: 90 becomes about 1.57.
    if (qRdrKeyFloat(wind, "random_angvel", &v)) gModSetWindRandomAngVel(v * kDegToRad);
    float vel[3];
    if (qRdrKeyFloat3(wind, "velocity", vel)) {
      QVec3 w{vel[0], vel[1], vel[2]};
      gModSetWindStaticVelocity(&w);
    }
  }
  if (QRdrNode* sun = sectionOf(section, "sun"); sun && m_env.sun) {
    float v[3];
    if (qRdrKeyFloat3(sun, "orientation", v))
      gwLightSetOrientation(m_env.sun, v[0] * kDegToRad, v[1] * kDegToRad, v[2] * kDegToRad);
    float f = 0.0f;
    if (qRdrKeyFloat(sun, "diffuse", &f)) gwLightSetDiffuse(m_env.sun, f);
    if (qRdrKeyFloat(sun, "ambient", &f)) gwLightSetAmbient(m_env.sun, f);
    // The short circuit makes "color" a fallback, tried only when "diffuse_color" is not there.
    const bool diffuse = qRdrKeyFloat3(sun, "diffuse_color", v) || qRdrKeyFloat3(sun, "color", v);
    if (diffuse) gwLightSetDiffuseColor(m_env.sun, v[0], v[1], v[2]);
    const bool ambient = qRdrKeyFloat3(sun, "ambient_color", v);
    if (ambient) gwLightSetAmbientColor(m_env.sun, v[0], v[1], v[2]);
    // Needs both colours from the same section; one from the defaults and one from the mission do
    // not add up to it.
    if (diffuse && ambient) gwLightSetBicolored(m_env.sun, 1);
  }
  if (QRdrNode* cloud = sectionOf(section, "cloud_cover")) {
    m_env.cloudPresent = 1;
    float depth = 0.0f;
    qRdrKeyFloat(cloud, "top", &m_env.cloudTop);
    qRdrKeyFloat(cloud, "bottom", &m_env.cloudBottom);
    qRdrKeyFloat(cloud, "depth", &depth);
    m_env.cloudDeathPresent = qRdrKeyFloat2(cloud, "death", m_env.cloudDeath) ? 1 : 0;
    qRdrKeyFloat3(cloud, "color", m_env.cloudColor);
    // Cloud colour components are scaled by 255 before packing, so 1.0 becomes 255; the weather
    // colour further down is read as integers and packed unscaled.
    const float c[3] = {m_env.cloudColor[0] * 255.0f, m_env.cloudColor[1] * 255.0f, m_env.cloudColor[2] * 255.0f};
    m_env.cloudPixel = qVidPackColorVec(c);
    const float most = (m_env.cloudTop - m_env.cloudBottom) * 0.9f;
    // Depth is held between 0 and nine tenths of the cloud's thickness. With bottom 100, top 200
    // and depth 30 the limit is 90, the middle 150 and the band 120 to 180; a depth of 120 would
    // be cut to 90.
    m_env.cloudDepthUsed = depth > most ? most : (depth >= 0.0f ? depth : 0.0f);
    const float middle = m_env.cloudBottom + (m_env.cloudTop - m_env.cloudBottom) * 0.5f;
    m_env.cloudBand[0] = middle - m_env.cloudDepthUsed;
    m_env.cloudBand[1] = middle + m_env.cloudDepthUsed;
  }
  if (QRdrNode* fade = sectionOf(section, "height_fade")) ReadHeightFade(fade);
  float temperature = 0.0f;
  if (qRdrKeyFloat(section, "ambient_temperature", &temperature)) {
    // Zero or a negative temperature falls back to 20, which also keeps the division below valid;
    // 40 gives 0.025.
    if (temperature <= 0.0f) temperature = 20.0f;
    gAmbientTemperature = temperature;
    gAmbientInvTemperature = 1.0f / temperature;
  }
  if (QRdrNode* weather = sectionOf(section, "weather")) {
    if (m_env.weather) {
      // A later weather section replaces the earlier effect. It leaves the overlay before it is
      // deleted, so the overlay keeps no pointer to freed memory.
      if (CQTwoDOverlay* o = qTwoDGetOverlay()) o->RemoveObject(m_env.weather);
      delete m_env.weather;
      m_env.weather = nullptr;
      m_env.weatherKind = 0;
    }
    int32_t particles = 100;
    qRdrGetInt(weather, "particles", &particles);
    // The count comes from data: bounded so a wild value cannot exhaust memory.
    if (particles < 0) particles = 0;
    if (particles > kMaxWeatherParticles) particles = kMaxWeatherParticles;
    const char* kind = nullptr;
    qRdrKeyString(weather, "type", &kind);
    if (kind && std::strcmp(kind, "SNOW") == 0) {
      m_env.weather = new CQTwoDSnowFall(particles);
      m_env.weatherKind = 1;
    } else if (kind && std::strcmp(kind, "RAIN") == 0) {
      m_env.weather = new CQTwoDRainFall(particles);
      m_env.weatherKind = 2;
    }
    // With a missing or unknown type no effect exists, and the count is recorded as 0 whatever the
    // file asked for.
    m_env.weatherParticles = m_env.weather ? particles : 0;
    if (CQTwoDSnowFx* w = m_env.weather) {
      int32_t rgb[3];
      if (qRdrKeyInt3(weather, "color", rgb)) w->weatherColour = qVidPackColor(rgb[0], rgb[1], rgb[2]);
      if (QRdrNode* wind = sectionOf(weather, "wind")) {
        qRdrKeyFloat(wind, "vel", &w->windSpeed);
        qRdrKeyFloat(wind, "dir", &w->windHeading);
      }
      qRdrKeyFloat(weather, "gravity", &w->gravity);
      float g[2];
      if (qRdrKeyFloat2(weather, "alpha_gradient", g)) {
        w->nearGradient = g[0];
        w->farGradient = g[1];
      }
      // The overlay gets the effect only once its colour, wind, gravity and gradients are set.
      if (CQTwoDOverlay* o = qTwoDGetOverlay()) o->AddObject(w);
    }
  }
  m_env.clip[0] = clip[0];
  m_env.clip[1] = clip[1];
  if (camera) gwCameraSetNearFarClip(camera, clip[0], clip[1]);
  if (QRdrNode* fl = sectionOf(section, "fluctuate")) {
    m_env.fluctuating = 1;
    // Each "fluctuate" section starts again from these values, not from those of an earlier
    // section.
    m_env.fluctuationPeriod = 5.0f;
    m_env.fluctuationWavelength = 500.0f;
    m_env.fluctuationBase = 0.7f;
    m_env.fluctuationAmplitude = 0.3f;
    qRdrKeyFloat(fl, "period", &m_env.fluctuationPeriod);
    qRdrKeyFloat(fl, "wavelength", &m_env.fluctuationWavelength);
    qRdrKeyFloat(fl, "base", &m_env.fluctuationBase);
    qRdrKeyFloat(fl, "amplitude", &m_env.fluctuationAmplitude);
    gModLightFluctuateSetPeriod(m_env.fluctuationPeriod);
    gModLightFluctuateSetWavelength(m_env.fluctuationWavelength);
    gModLightFluctuateSetBaseAndAmp(m_env.fluctuationBase, m_env.fluctuationAmplitude);
    // An amplitude of zero switches the effect off, which lets a mission cancel a fluctuation set
    // by the defaults.
    if (m_env.fluctuationAmplitude == 0.0f) m_env.fluctuating = 0;
    float heading = 0.0f;
    qRdrKeyFloat(fl, "heading", &heading);
    m_env.headingSin = std::sin(heading * kDegToRad);
    m_env.headingCos = std::cos(heading * kDegToRad);
  }
}

// "height_fade ( low ( a b ) high ( c d ) )": the heights must not fall,
// else the camera's ramps would divide by a negative width; such a fade is
// refused with a report and the mission keeps none.
void CQUnload::ReadHeightFade(QRdrNode* fade) {
  float low[2], high[2];
  // Cleared before any check, so a faulty mission fade also drops a valid one read from the
  // defaults.
  m_env.heightFadePresent = 0;
  if (!qRdrKeyFloat2(fade, "low", low) || !qRdrKeyFloat2(fade, "high", high)) {
    std::fprintf(stderr, "height_fade needs low ( a b ) and high ( c d )\n");
    return;
  }
  const float b[4] = {low[0], low[1], high[0], high[1]};
  for (int i = 0; i < 3; ++i) {
    // Equal neighbours pass, so 0 0 50 50 is accepted. The negated form also refuses NaN, for
    // which every comparison is false.
    if (!(b[i] <= b[i + 1])) {
      std::fprintf(stderr, "height_fade heights must rise: %g %g %g %g\n", b[0], b[1], b[2], b[3]);
      return;
    }
  }
  std::copy(b, b + 4, m_env.heightFade);
  m_env.heightFadePresent = 1;
}

// The sun is lit only under Direct3D, even when switching on; the fluctuation is touched only if a
// section configured it.
void CQUnload::EnableEnvironment(bool on) {
  if (m_env.weather) {
    if (on) m_env.weather->Show(0.0f);
    else m_env.weather->Hide();
  }
  if (m_env.sun) gwNodeSetActive(m_env.sun, on && inDirect3D() ? 1 : 0);
  if (m_env.fluctuating) gModLightFluctuateEnable(on ? 1 : 0);
}

void CQUnload::StepEnvironment(float t) {
  if (!m_env.fluctuating) return;
  QVec3 dir{0.0f, 0.0f, 1.0f};
  MissionServices().CameraForward(&dir);
  float x = dir.x, z = dir.z;
  // Only the horizontal part of the view direction counts. Looking straight up or down gives
  // length 0, so the division is skipped and the drift stays zero.
  const float len = std::sqrt(x * x + z * z);
  if (len > 0.0f) {
    x /= len;
    z /= len;
  }
  // The view direction turned by a quarter: x 0, z 1 gives the pair 1, 0.
  const float drift[2] = {z, -x};
  gModLightFluctuateAdvance(t, drift);
}

// The weather is owned here and deleted; the sun belongs to the scene, so only the pointer is
// dropped.
void CQUnload::FreeEnvironment() {
  if (m_env.weather) {
    if (CQTwoDOverlay* o = qTwoDGetOverlay()) o->RemoveObject(m_env.weather);
    delete m_env.weather;
    m_env.weather = nullptr;
    m_env.weatherKind = 0;
  }
  m_env.sun = nullptr;
  // The engine's fluctuation is stopped before the flag is cleared, as the flag is the only record
  // that it was configured.
  if (m_env.fluctuating) gModLightFluctuateEnable(0);
  m_env.fluctuating = 0;
  m_env.fogPresent = 0;
  m_env.heightFadePresent = 0;
}
