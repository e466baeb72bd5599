// Particle emitters ("puffers") and the global wind. A puffer emits
// camera-facing sprite particles as time passes or as its node moves,
// spread along the emitter's path with fractional start ages so that trails
// are even at any frame rate; particles fly, relax toward the wind, change
// size and colour by the key tables they were born with and fade with
// distance. The wind is a steady velocity plus a random walk of direction
// and speed on the engine's 15-bit generator.
#include "gmod_puff.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gcls.h"
#include "gmod_cull.h"
#include "gmod_internal.h"
#include "qerr.h"
#include "qimg.h"
#include "qmath.h"
#include "qrndr_2d.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qvid.h"

namespace {

constexpr const char* kSource = "gmod_puff";
constexpr int kTickPriority = 5;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The wind is polar in the x/z plane: angle in radians and speed make the wandering part, which is
// added to steady. Only steady can blow along y. The particles read current alone.
struct Wind {
  QVec3 current{0, 0, 0};
  QVec3 steady{0, 0, 0};
  float angle = 0;
  float speed = 0;
  float maxSpeed = 0;
  float accel = 0;
  float angVel = 0;
};

std::vector<QPuffer*> gPuffers;
std::vector<QPuffParticle*> gParticles;
bool gEnabled = true;
gwNode* gTickNode = nullptr;
Wind gWind;

// The result runs from 0 to 1, and it is exactly 1 when the generator returns kQUtlRandMax.
float random01() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax); }
float between(float lo, float hi) { return lo + random01() * (hi - lo); }

// Each puffer or particle that points at a key block holds one reference. The block goes with the
// last of them, and a null pointer is ignored.
void release(QPuffKeys* keys) {
  if (keys && --keys->refs <= 0) delete keys;
}

// A key change: living particles keep the keys they were born with, later
// ones get a fresh copy.
void dropKeys(QPuffer* p) {
  // Particles still holding the block keep it alive. The null pointer makes gModPufferUpdate build
  // a new block from the puffer's current key lists at the next emission.
  release(p->keys);
  p->keys = nullptr;
}

void freeParticle(QPuffParticle* q) {
  release(q->keys);
  delete q;
}

void freePuffer(QPuffer* p) {
  dropKeys(p);
  delete p;
}

// Angle and speed keep their old values, but with maxSpeed at 0 the next stepWind cuts speed to 0,
// so the wind is then still until new limits are set.
void resetWind() {
  gWind.current = QVec3{0, 0, 0};
  gWind.steady = QVec3{0, 0, 0};
  gWind.maxSpeed = gWind.accel = gWind.angVel = 0;
}

void stepWind(float dt) {
  Wind& w = gWind;
  // The random factor runs from -1 to 1, so the direction wanders either way by at most angVel *
  // dt in one step.
  w.angle += (2 * random01() - 1) * w.angVel * dt;
  if (w.angle < 0) w.angle += kTwoPi;
  else if (w.angle >= kTwoPi) w.angle -= kTwoPi;
  w.speed += (2 * random01() - 1) * w.accel;
  // A negative speed is the same wind blowing the opposite way: -3 at angle 0 becomes 3 at pi.
  // Turning it around keeps speed non-negative, so the single upper limit below is enough.
  if (w.speed < 0) {
    w.angle += std::numbers::pi_v<float>;
    if (w.angle >= kTwoPi) w.angle -= kTwoPi;
    w.speed = -w.speed;
  }
  if (w.speed > w.maxSpeed) w.speed = w.maxSpeed;
  w.current = QVec3{w.steady.x + std::cos(w.angle) * w.speed, w.steady.y, w.steady.z + std::sin(w.angle) * w.speed};
}

void stepParticles(float dt) {
  // Survivors are packed toward the front in place. kept never passes the element being read, so
  // no unread pointer is overwritten, and emission order is preserved.
  size_t kept = 0;
  for (QPuffParticle* q : gParticles) {
    q->age += dt;
    // Position uses the velocity from before this step's acceleration and drag. Swapping these
    // blocks would change every flight path.
    q->position.x += dt * q->velocity.x;
    q->position.y += dt * q->velocity.y;
    q->position.z += dt * q->velocity.z;
    q->velocity.x += dt * q->acceleration.x;
    q->velocity.y += dt * q->acceleration.y;
    q->velocity.z += dt * q->acceleration.z;
    // With zero drag the wind has no hold on the particle, whatever its windFactor is.
    if (q->drag != 0) {
      const float c = qMathExpNeg(q->drag * dt);
      const QVec3 w{gWind.current.x * q->windFactor, gWind.current.y * q->windFactor,
                    gWind.current.z * q->windFactor};
      // c is the share of the difference from the wind that survives the step. With wind 2,
      // velocity 10 and c 0.5 the result is 6. Blending this way approaches the wind without
      // overshooting it, as long as c stays between 0 and 1.
      q->velocity.x = w.x + c * (q->velocity.x - w.x);
      q->velocity.y = w.y + c * (q->velocity.y - w.y);
      q->velocity.z = w.z + c * (q->velocity.z - w.z);
    }
    if (q->age >= q->lifetime) freeParticle(q);
    else gParticles[kept++] = q;
  }
  gParticles.resize(kept);
}

// Multiplies a row vector by the 3x3 part of the matrix. The translation in m[9] to m[11] is left
// out, so this suits directions; gModPufferUpdate adds the translation itself for points.
QVec3 rotate(const QMatrix& m, const QVec3& v) {
  return QVec3{v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6], v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
               v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
}

// f is the share of this frame's path, from p->previous along delta, at which the particle is
// born. p->previous must therefore still hold the last frame's position.
void emit(QPuffer* p, const QMatrix& world, bool attached, const QVec3& delta, float f, float dt) {
  const float lifetime = between(p->lifetimeMin, p->lifetimeMax);
  // A particle born early on the path has already lived for the rest of the frame: with dt 0.1 and
  // f 0.25 it starts 0.075 older.
  const float startAge = between(p->startAgeMin, p->startAgeMax) + (1 - f) * dt;
  // Particles that would be born already expired are dropped before anything is allocated. The
  // negated test also rejects NaN.
  if (!(startAge < lifetime)) return;
  auto* q = new QPuffParticle{};
  q->lifetime = lifetime;
  q->invLifetime = lifetime != 0 ? 1.0f / lifetime : 0.0f;
  q->age = startAge;
  // Jitter is the full width of the scatter, so a value of 2 moves the particle by up to 1 either
  // way on each axis.
  q->position.x = (random01() - 0.5f) * p->jitter + delta.x * f + p->previous.x;
  q->position.y = (random01() - 0.5f) * p->jitter + delta.y * f + p->previous.y;
  q->position.z = (random01() - 0.5f) * p->jitter + delta.z * f + p->previous.z;
  q->size = between(p->sizeMin, p->sizeMax);
  // Only the base velocity turns with the node. The offset and the random range added below stay
  // on the world axes.
  const QVec3 base = attached ? rotate(world, p->velocity) : p->velocity;
  q->velocity.x = base.x + p->velocityOffset.x + between(p->velocityMin.x, p->velocityMax.x);
  q->velocity.y = base.y + p->velocityOffset.y + between(p->velocityMin.y, p->velocityMax.y);
  q->velocity.z = base.z + p->velocityOffset.z + between(p->velocityMin.z, p->velocityMax.z);
  // A timed puffer hands its whole table to the particle, which steps through it as it ages.
  // Otherwise one texture is drawn at random and kept for life. Either way the particle has its
  // own list, so later texture changes on the puffer do not reach it.
  if (p->timedTextures) {
    q->textures = p->textures;
  } else {
    QTextureEntry* t = p->textures.empty() ? qImgGetDefaultTexture()
                                           : p->textures[static_cast<size_t>(qUtlRand()) % p->textures.size()].texture;
    q->textures.push_back(QPuffTexture{0, t});
  }
  q->acceleration = p->acceleration;
  q->nearStart = p->nearStart;
  q->nearEnd = p->nearEnd;
  q->nearInv = p->nearInv;
  q->farStart = p->farStart;
  q->farEnd = p->farEnd;
  q->farInv = p->farInv;
  q->drag = p->drag;
  q->windFactor = p->windFactor;
  q->depthBias = p->depthBias;
  // The block is shared rather than copied, so the count must rise here to match the release in
  // freeParticle.
  q->keys = p->keys;
  if (q->keys) ++q->keys->refs;
  gParticles.push_back(q);
}

// inv turns a distance into a share of the fade range: 2 to 6 gives 0.25. Equal ends give 0
// instead of a division by zero, and drawParticle then switches hard at that distance without
// using inv.
void setFade(float start, float end, float* s, float* e, float* inv) {
  *s = start;
  *e = end;
  *inv = start == end ? end - start : 1.0f / (end - start);
}

// Where t falls in a key table: the cursor key, the next one and the share
// of the way to it (0 at or before the cursor key, or past the last). The
// cursor only moves forward.
struct KeySpan {
  size_t a, b;
  float k;
};
// The table must not be empty and its times must ascend, since nothing here sorts them. The cursor
// belongs to one particle and one table. With times 0, 0.5 and 1, t = 0.75 moves the cursor to key
// 1 and gives k = 0.5.
template <class Key>
KeySpan locate(const std::vector<Key>& keys, size_t* cursor, float t) {
  size_t& c = *cursor;
  while (c + 1 < keys.size() && t >= keys[c + 1].time) ++c;
  // Outside the table the first or last key is held, not extrapolated.
  if (keys[c].time >= t || c + 1 == keys.size()) return KeySpan{c, c, 0};
  const float span = keys[c + 1].time - keys[c].time;
  return KeySpan{c, c + 1, span > 0 ? (t - keys[c].time) / span : 0.0f};
}

float mix(float a, float b, float k) { return a + k * (b - a); }

void drawParticle(QPuffParticle* q, const QMatrix& view) {
  // t is the share of life used up, and all key and texture times are compared with it. A negative
  // start age counts as 0 until it has run out.
  const float t = q->age > 0 ? q->age * q->invLifetime : 0.0f;
  const QPuffKeys* keys = q->keys;
  const bool colourKeys = keys && !keys->colors.empty();
  float k = 1;
  if (keys && !keys->sizes.empty()) {
    // Size keys scale the particle's own random size; they do not replace it. Without them the
    // factor stays 1.
    const KeySpan at = locate(keys->sizes, &q->sizeCursor, t);
    k = mix(keys->sizes[at.a].size, keys->sizes[at.b].size, at.k);
  }

  uint32_t clip = kQModClipNear | kQModClipFar;
  // The radius includes the size key, so a grown particle is not culled too early. Without a
  // camera the test is skipped.
  if (gModView.camera && gModCullSphere(&q->position, k * q->size, &clip) != 0) return;

  const QVec3& w = q->position;
  const QVec3 c{w.x * view.m[0] + w.y * view.m[3] + w.z * view.m[6] + view.m[9],
                w.x * view.m[1] + w.y * view.m[4] + w.z * view.m[7] + view.m[10],
                w.x * view.m[2] + w.y * view.m[5] + w.z * view.m[8] + view.m[11]};
  const float d = c.z;
  float m;
  // The far range is tested first, so it wins where the two ranges overlap. With a far fade from
  // 80 to 100, a depth of 95 gives m = 5 * 0.05 = 0.25.
  if (d >= q->farEnd) return;
  if (d > q->farStart) m = (q->farEnd - d) * q->farInv;
  else if (d <= q->nearStart) return;
  else if (d >= q->nearEnd) m = 1;
  else m = (d - q->nearStart) * q->nearInv;
  if (!(m > 0)) return;

  const QProjection& pr = qProjection;
  // Past the fade tests d is greater than farStart or nearStart, so it is positive as long as
  // neither of those is negative.
  const float invZ = 1.0f / d;
  // The bias changes the depth value alone; screen position and size stay as they were.
  const QVec3 screen{pr.centreX + pr.scaleX * c.x * invZ, pr.centreY + pr.scaleY * c.y * invZ,
                     (1 + q->depthBias * gModRender.inverseZTolerance) * pr.depthFactor * invZ};
  const float size = k * pr.scaleX * q->size * invZ;

  float rgb[3] = {255, 255, 255};
  float e;
  // Colour keys hold red, green and blue on a 0 to 255 scale but alpha on 0 to 1. With keys, alpha
  // comes from the table alone; without them the sprite is white and fades linearly to nothing
  // over its life.
  if (colourKeys) {
    const KeySpan at = locate(keys->colors, &q->colorCursor, t);
    const QPuffColorKey& a = keys->colors[at.a];
    const QPuffColorKey& b = keys->colors[at.b];
    rgb[0] = mix(a.red, b.red, at.k);
    rgb[1] = mix(a.green, b.green, at.k);
    rgb[2] = mix(a.blue, b.blue, at.k);
    e = m * mix(a.alpha, b.alpha, at.k);
  } else {
    e = m * (1 - t);
  }
  // With a key alpha of 0.5 and a distance fade of 0.5, e is 0.25 and alpha rounds from 63.75 to
  // 64.
  const int alpha = std::clamp(static_cast<int>(std::lround(e * 255.0f)), 0, 255);
  auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
  // Alpha sits in the top byte, then red, green and blue. Each value is clamped to 8 bits first,
  // because a larger one would spill into its neighbour.
  const uint32_t packed = static_cast<uint32_t>(alpha) << 24 | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 |
                          channel(rgb[2]);
  // The corner colours the 3D device reads; the software path takes the opacity alone.
  if (qVidRenderMode == 1 && qVidWorkVertices) {
    for (int i = 0; i < 4; ++i) {
      qVidWorkVertices[i].diffuse = packed;
      qVidWorkVertices[i].specular = 0xFF000000u;
    }
    qVidVertexArray = qVidWorkVertices;
  }

  while (q->textureCursor + 1 < q->textures.size() && t >= q->textures[q->textureCursor + 1].start) ++q->textureCursor;
  // The first texture shows even before its own start time. An untimed particle has a single
  // entry, so its cursor stays at 0.
  QTextureEntry* texture = q->textures.empty() ? qImgGetDefaultTexture() : q->textures[q->textureCursor].texture;
  qRndrDrawSprite(&screen, size, texture, e, colourKeys ? 1 : 0);
}

}  // namespace

// ---- life cycle ----------------------------------------------------------------------------

void gModPufferStart(int createTick) {
  gEnabled = true;
  // Repeated calls keep the existing node. If allocation fails the pointer stays null, so a later
  // call tries again. With createTick 0 no node is made and something else has to call
  // gModPufferTick.
  if (createTick && !gTickNode) {
    gTickNode = gwObject3DNew();
    if (gTickNode) {
      gwNodeSetActionCallback(gTickNode, gModPufferTick);
      gwNodeSetActionPriority(gTickNode, kTickPriority);
    } else {
      qErrReportf(kQErrLevel, kSource, __LINE__, "Error allocating puffer tickNode");
    }
  }
  resetWind();
}

void gModPufferTickInit() { gModPufferStart(gEnabled ? 1 : 0); }

void gModPufferStop() {
  if (gTickNode) {
    // The callback is detached before the node is freed, and the null pointer lets gModPufferStart
    // create a new one.
    gwNodeSetActionCallback(gTickNode, nullptr);
    gwNodeFreeClass(gTickNode);
    gTickNode = nullptr;
  }
  // Every pointer handed out by gModPufferNew is dead after this. Key blocks still used by
  // particles outlive the puffers and go with the particle loop below.
  for (QPuffer* p : gPuffers) freePuffer(p);
  gPuffers.clear();
  for (QPuffParticle* q : gParticles) freeParticle(q);
  gParticles.clear();
}

gwNode* gModPufferTickNode() { return gTickNode; }

QPuffer* gModPufferNew() {
  if (!gEnabled) return nullptr;
  auto* p = new QPuffer{};
  // The list owns the puffer; callers give it back through gModPufferFree.
  gPuffers.push_back(p);
  return p;
}

int32_t gModPufferFree(QPuffer* puffer) {
  if (!puffer) return 0;
  // Only a pointer found in the list is deleted. The return value is the number of puffers left,
  // so 0 can mean that the last one went, or that the pointer was null or unknown. Living
  // particles fly on, as they hold no link to their puffer.
  const auto end = std::remove(gPuffers.begin(), gPuffers.end(), puffer);
  if (end == gPuffers.end()) return 0;
  gPuffers.erase(end, gPuffers.end());
  freePuffer(puffer);
  return static_cast<int32_t>(gPuffers.size());
}

// ---- setters ----------------------------------------------------------------------------------

void gModPufferSetEnabled(QPuffer* p, int on) {
  if (!p) return;
  // The accumulator is left alone, so time or distance saved up before the pause still counts
  // after it.
  p->enabled = on ? 1 : 0;
  // A re-enabled puffer must not emit along the jump from where it stopped.
  if (!on) p->hasPrevious = 0;
}
void gModPufferSetNode(QPuffer* p, gwNode* node) {
  // The node is only referenced, not owned. From now on position is read as an offset in the
  // node's frame, or as a world position when node is null.
  if (p) p->node = node;
}
void gModPufferSetPosition(QPuffer* p, const QVec3* v) {
  if (p && v) p->position = *v;
}
void gModPufferSetVelocity(QPuffer* p, const QVec3* v) {
  if (p && v) p->velocity = *v;
}
void gModPufferSetVelocityOffset(QPuffer* p, const QVec3* v) {
  if (p && v) p->velocityOffset = *v;
}
void gModPufferSetVelocityMin(QPuffer* p, const QVec3* v) {
  if (p && v) p->velocityMin = *v;
}
void gModPufferSetVelocityMax(QPuffer* p, const QVec3* v) {
  if (p && v) p->velocityMax = *v;
}
void gModPufferSetAcceleration(QPuffer* p, const QVec3* v) {
  if (p && v) p->acceleration = *v;
}
void gModPufferSetDistanceDriven(QPuffer* p, int on) {
  // This switches the unit of interval and of the accumulator between distance and time.
  if (p) p->distanceDriven = on ? 1 : 0;
}
void gModPufferSetInterval(QPuffer* p, float interval) {
  // Zero is ignored to keep invInterval finite. The two fields must change together, since
  // gModPufferUpdate counts with one and spends with the other.
  if (!p || interval == 0) return;
  p->interval = interval;
  p->invInterval = 1.0f / interval;
}
void gModPufferSetSizeMin(QPuffer* p, float v) {
  if (p) p->sizeMin = v;
}
void gModPufferSetSizeMax(QPuffer* p, float v) {
  if (p) p->sizeMax = v;
}
void gModPufferSetLifetimeMin(QPuffer* p, float v) {
  if (p) p->lifetimeMin = v;
}
void gModPufferSetLifetimeMax(QPuffer* p, float v) {
  if (p) p->lifetimeMax = v;
}
void gModPufferSetStartAgeMin(QPuffer* p, float v) {
  if (p) p->startAgeMin = v;
}
void gModPufferSetStartAgeMax(QPuffer* p, float v) {
  if (p) p->startAgeMax = v;
}
void gModPufferSetJitter(QPuffer* p, float v) {
  if (p) p->jitter = v;
}
void gModPufferSetDrag(QPuffer* p, float v) {
  if (p) p->drag = v;
}
void gModPufferSetWindFactor(QPuffer* p, float v) {
  if (p) p->windFactor = v;
}
void gModPufferSetDepthBias(QPuffer* p, float v) {
  if (p) p->depthBias = v;
}
void gModPufferSetBurstCount(QPuffer* p, int32_t count) {
  // This is the number of particles per interval, all sharing the same point on the path before
  // jitter. With 0 the intervals are still used up but nothing appears.
  if (p) p->burstCount = count;
}
void gModPufferSetNearFade(QPuffer* p, float start, float end) {
  if (p) setFade(start, end, &p->nearStart, &p->nearEnd, &p->nearInv);
}
void gModPufferSetFarFade(QPuffer* p, float start, float end) {
  if (p) setFade(start, end, &p->farStart, &p->farEnd, &p->farInv);
}
void gModPufferClearTextures(QPuffer* p) {
  if (!p) return;
  p->textures.clear();
  p->timedTextures = 0;
}
void gModPufferAddTexture(QPuffer* p, QTextureEntry* texture) {
  if (!p) return;
  p->textures.push_back(QPuffTexture{0, texture});
  // The mode covers the whole list, so the last add call decides whether particles pick one
  // texture or step through all of them.
  p->timedTextures = 0;
}
void gModPufferAddTimedTexture(QPuffer* p, float startTime, QTextureEntry* texture) {
  if (!p) return;
  // startTime is a share of life from 0 to 1, not seconds. Entries must be added in ascending
  // order because the draw cursor only moves forward.
  p->textures.push_back(QPuffTexture{startTime, texture});
  p->timedTextures = 1;
}
void gModPufferClearColorKeys(QPuffer* p) {
  if (!p) return;
  p->colorKeys.clear();
  dropKeys(p);
}
void gModPufferAddColorKey(QPuffer* p, float red, float green, float blue, float alpha, float time) {
  if (!p) return;
  // Keys are used in the order added, so times must ascend. Note that time comes last here but
  // first in gModPufferAddSizeKey.
  p->colorKeys.push_back(QPuffColorKey{red, green, blue, alpha, time});
  dropKeys(p);
}
void gModPufferClearSizeKeys(QPuffer* p) {
  if (!p) return;
  p->sizeKeys.clear();
  dropKeys(p);
}
void gModPufferAddSizeKey(QPuffer* p, float time, float size) {
  if (!p) return;
  p->sizeKeys.push_back(QPuffSizeKey{time, size});
  dropKeys(p);
}

// ---- wind ----------------------------------------------------------------------------------------

void gModSetWindStaticVelocity(const QVec3* v) {
  // This reaches the particles and gModGetWindVelocity only with the next stepWind, which rebuilds
  // current.
  if (v) gWind.steady = *v;
}
void gModSetWindRandomMaxSpeed(float speed) { gWind.maxSpeed = speed; }
void gModSetWindRandomAccel(float value) { gWind.accel = value; }
void gModSetWindRandomAngVel(float value) { gWind.angVel = value; }
void gModGetWindVelocity(QVec3* out) {
  if (out) *out = gWind.current;
}

// ---- per frame ----------------------------------------------------------------------------------

void gModPufferUpdate(QPuffer* p, float dt) {
  if (!p || !p->enabled) return;
  QMatrix world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const bool attached = p->node != nullptr;
  QVec3 current = p->position;
  if (attached) {
    // If the world matrix cannot be had, identity stands in and the emitter sits at its plain
    // position.
    if (gwNodeGetWorldMatrix(p->node, &world) != 0) world = QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    const QVec3 r = rotate(world, p->position);
    current = QVec3{r.x + world.m[9], r.y + world.m[10], r.z + world.m[11]};
  }
  // The first update after creation or re-enabling only records the position, because there is no
  // path to spread particles along yet.
  if (p->hasPrevious) {
    const QVec3 delta{current.x - p->previous.x, current.y - p->previous.y, current.z - p->previous.z};
    const float moved = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // A jump (a teleported node) spends nothing, by time or by distance:
    // otherwise a time-driven emitter would lay a trail along it.
    const float advance = moved > kQPuffJump ? 0.0f : (p->distanceDriven ? moved : dt);
    p->accumulator += advance;
    const int64_t n = static_cast<int64_t>(p->accumulator * p->invInterval);
    // The key block is built only when something will be emitted, so a run of key changes costs
    // one copy. The initial count of 1 is the puffer's own reference.
    if (n > 0 && !p->keys) {
      p->keys = new QPuffKeys{p->colorKeys, p->sizeKeys, 1};
    }
    for (int64_t l = 1; l <= n; ++l) {
      // The steps are spread over the whole accumulator, remainder included. With interval 2, a
      // remainder of 1 and 4 units moved, the accumulator is 5, n is 2, and the particles land at
      // 0.4 and 0.8 of the path.
      const float f = static_cast<float>(l) * p->interval / p->accumulator;
      for (int32_t b = 0; b < p->burstCount; ++b) emit(p, world, attached, delta, f, dt);
    }
    // Only whole intervals are spent. The rest, 1 in that example, carries over so the average
    // rate does not depend on frame length.
    p->accumulator -= static_cast<float>(n) * p->interval;
  }
  // This must follow the emission loop, since emit measures from the old position.
  p->previous = current;
  p->hasPrevious = 1;
}

void gModPufferTick(gwNode*) {
  const float dt = qUtlFrameDelta();
  stepWind(dt);
  // The list may not change under the loop: updates only add particles.
  for (QPuffer* p : gPuffers) gModPufferUpdate(p, dt);
  // Running after the updates, this also moves and ages the particles born this frame. Running
  // after stepWind, it applies drag toward this frame's wind.
  stepParticles(dt);
}

void gModPufferDrawAll() {
  if (gParticles.empty() || !gEnabled) return;
  const QMatrix* v = qMtxGetViewMatrix();
  if (!v) return;
  const QMatrix view = *v;
  // Particles are drawn in emission order, with no sorting by depth. Drawing also advances their
  // key cursors; after skipped frames the cursors simply catch up.
  for (QPuffParticle* q : gParticles) drawParticle(q, view);
}

int32_t gModPufferCount() { return static_cast<int32_t>(gPuffers.size()); }
int32_t gModPufferParticleCount() { return static_cast<int32_t>(gParticles.size()); }
// An index or pointer holds only until the next tick, because stepParticles frees expired
// particles and closes the gaps. An index out of range gives null.
const QPuffParticle* gModPufferParticleAt(int32_t index) {
  return index >= 0 && index < gModPufferParticleCount() ? gParticles[static_cast<size_t>(index)] : nullptr;
}
