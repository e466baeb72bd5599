/*
 * Rests a Trov on two skis that follow the ground, using three points along each ski (0 to 2 left,
 * 3 to 5 right) and point 6 at the centre. Solve runs the frame: it places the points from the
 * Trov's saved matrix, finds the ground under them with one query, moves each point under gravity
 * or lift, then derives pitch and offset for each ski. Height, velocity, push and zone go back to
 * the Trov. The height and water lookups read what the last Solve left, and Solve itself starts
 * from the previous frame's clearances and level flags.
 */
#include "TrovSkis.h"

#include <algorithm>
#include <cmath>

#include "Detail.h"
#include "Trov.h"
#include "TrovParts.h"
#include "gmod.h"
#include "gmod_idset.h"

namespace {

// Shared by all skis: each Solve overwrites it, so results that must last are copied into hits.
gwDIResult gWork[kSkiPoints];

// Surface numbers outside 0 to 10 are treated as kind 0.
int identityTerrain(int surfaceType) { return surfaceType >= 0 && surfaceType <= 10 ? surfaceType : 0; }

// a applied after b: the matrix of p -> a(b(p)).
QMatrix compose(const QMatrix& a, const QMatrix& b) {
  QMatrix out{};
  for (int r = 0; r < 4; ++r) {
    const float* row = &b.m[r * 3];
    for (int c = 0; c < 3; ++c) {
      float v = row[0] * a.m[c] + row[1] * a.m[3 + c] + row[2] * a.m[6 + c];
      // Row 3 is the translation, the only row that also takes a's own translation; the others are
      // pure directions.
      if (r == 3) v += a.m[9 + c];
      out.m[r * 3 + c] = v;
    }
  }
  return out;
}

QVec3 apply(const QMatrix& m, const QVec3& p) {
  return {p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
          p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

gwNode* newNamed(const char* name) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  return n;
}

}  // namespace

int (*CQTrovSkis::terrainOfSurface)(int) = identityTerrain;

gwDIResult* TrovSkiWorkArea() { return gWork; }

CQTrovSkis::CQTrovSkis(CQTrov* trov, float w, float len) : owner(trov), halfSpacing(w), length(len) {
  half = length * 0.5f;
  quarter = half * 0.5f;
  // The length must not be zero, as these factors divide by half of it.
  inverse = 1.0f / half;
  inverseSquared = 1.0f / (half * half);
  base = new CQNodeHandle(newNamed("ski base"));
  if (owner && owner->node) gwNodeAddChild(owner->node, base->node);
  for (int s = 0; s < 2; ++s) {
    skiNodes[s] = new CQNodeHandle(newNamed(s == 0 ? "left ski" : "right ski"));
    base->AddChild(skiNodes[s]->node);
    SetLocalPoints(s, 0.0f);
    SetPose(s, 0.0f, 0.0f);
  }
  local[6] = {0.0f, 0.0f, 0.0f};
  for (auto* n : skiNodes) n->SetActive(false);
  for (gwDIHit& h : hits) h = gwDIHit{};
}

CQTrovSkis::~CQTrovSkis() {
  delete skiNodes[0];
  delete skiNodes[1];
  gwNode* n = base->node;
  // Detached first, so the Trov's node isn't left with a child that has been deleted.
  if (n->parentCount > 0) gwNodeRemoveChild(n->parents[0], n);
  gwNodeDeleteTree(n);
  delete base;
}

void CQTrovSkis::SetLocalPoints(int ski, float middleZ) {
  const float x = ski == 0 ? -halfSpacing : halfSpacing;
  local[ski * 3 + 0] = {x, 0.0f, -half};
  local[ski * 3 + 1] = {x, 0.0f, middleZ};
  local[ski * 3 + 2] = {x, 0.0f, half};
}

void CQTrovSkis::SetPose(int ski, float angle, float offset) {
  skiSin[ski] = std::sin(angle);
  skiCos[ski] = std::cos(angle);
  if (QMatrix* m = gwObject3DGetMatrix(skiNodes[ski]->node)) {
    QMatrix t = *m;
    // Only the rotation about the x axis and the translation are replaced; the rest of the matrix
    // stays.
    t.m[4] = skiCos[ski];
    t.m[5] = skiSin[ski];
    t.m[7] = -skiSin[ski];
    t.m[8] = skiCos[ski];
    t.m[9] = 0.0f;
    t.m[10] = offset;
    t.m[11] = 0.0f;
    gwObject3DSetMatrix(skiNodes[ski]->node, t.m);
  }
  const float gf = ground[ski * 3], gm = ground[ski * 3 + 1], gr = ground[ski * 3 + 2];
  // Turns the three ground heights into curvature, slope and middle height. Heights of 2, 1 and 2
  // with a half length of 10 give 0.01, 0 and 1.
  profile[ski][0] = (gf + gr) * 0.5f * inverseSquared - gm * inverseSquared;
  profile[ski][1] = (gf - gr) * 0.5f * inverse;
  profile[ski][2] = gm;
}

void CQTrovSkis::Reset() {
  for (int s = 0; s < 2; ++s) {
    SetLocalPoints(s, 0.0f);
    SetPose(s, 0.0f, 0.0f);
  }
}

void CQTrovSkis::SetPointSpeeds(float v) { std::fill(std::begin(speed), std::end(speed), v); }

int CQTrovSkis::ChoosePoint(int ski, float z) const {
  const float zm = local[ski * 3 + 1].z;
  // Within a quarter length of the middle point, that point answers. For a length of 40 and a
  // middle at 0, z = 9 gives the middle, 10 the last point and -12 the first.
  if (std::fabs(z - zm) < quarter) return ski * 3 + 1;
  return z >= zm ? ski * 3 + 2 : ski * 3;
}

float CQTrovSkis::GroundHeightAt(int ski, float z, gwDIHit* out) const {
  ski = ski == 0 ? 0 : 1;
  // The hit is that of the nearest point, while the height follows the smooth curve between the
  // points.
  if (out) *out = hits[ChoosePoint(ski, z)];
  return ProfileHeight(ski, z);
}

float CQTrovSkis::HeightAboveSki(int ski, float y, float z, gwDIHit* out) const {
  ski = ski == 0 ? 0 : 1;
  if (out) *out = hits[ChoosePoint(ski, z)];
  const float ym = world[ski * 3 + 1].y, yr = world[ski * 3 + 2].y;
  // Extends the line from the middle point to the last one over the whole ski: with heights 5 and
  // 7 there, y = 10 at the far end is 3 above it.
  return y - (ym + (yr - ym) * z * inverse);
}

bool CQTrovSkis::WaterAt(int ski, float z, float* waterHeight) const {
  const int p = ChoosePoint(ski == 0 ? 0 : 1, z);
  if (waterHeight) *waterHeight = water[p];
  return inWater[p] == 1;
}

bool CQTrovSkis::AdjustFoot(int, QVec3*) const { return true; }

int CQTrovSkis::TerrainOf(const gwDIHit& hit) {
  return hit.material ? terrainOfSurface(hit.material->surfaceType) : 0;
}

bool CQTrovSkis::AllowsSliding(const gwDIHit& hit) {
  if (!hit.material) return true;
  const int kind = TerrainOf(hit);
  return kind != kTerrainNoSlip && kind != kTerrainTrov;
}

// Takes the highest ground no more than step above y. For y = 100 and step = 7, hits at 90, 106
// and 120 give 106, and 120 counts as overhead. If nothing qualifies the lowest hit is used, and
// since water counts for that one, a point over water alone rests on its surface. Without hits the
// point's own height is the ground.
CQSkiGround CQTrovSkis::PickGround(const gwDIResult& result, float y, float step) {
  CQSkiGround g;
  if (result.count == 0) {
    g.height = y;
    return g;
  }
  float best = -250.0f, lowest = 0.0f;
  bool waterFound = false;
  const int count = std::min<int>(result.count, kGwDIMaxHits);
  for (int i = 0; i < count; ++i) {
    const gwDIHit& h = result.hits[i];
    const float e = h.point.y;
    lowest = i == 0 ? e : std::min(lowest, e);
    if (TerrainOf(h) == kTerrainWater) {
      g.water = e;
      waterFound = true;
      continue;
    }
    if (e > best && e <= y + step) {
      best = e;
      g.hit = i;
    }
  }
  g.inWater = waterFound && y <= g.water + step;
  g.height = std::max(best, lowest);
  return g;
}

// Free fall while the point stays above the ground. Otherwise it is put on the ground with the
// speed of that correction, and true means it was thrown up faster than 20: raised by 1 in a short
// frame, it gets about 30. Solve then cancels that speed in the next frame if the Trov isn't
// airborne.
bool CQTrovSkis::IntegratePoint(float dt, float* y, float* v, float g, float gravity) {
  *v -= dt * gravity;
  const float next = *y + dt * *v;
  if (next > g) {
    *y = next;
    return false;
  }
  *v = (g - *y) / std::max(dt, 0.0333f);
  *y = g;
  return *v > 20.0f;
}

bool CQTrovSkis::SlopeSlide(float dt, const gwDIHit& hit, QVec3* push) {
  // A normal with y below 0.84 means a slope steeper than about 33 degrees.
  if (hit.normal.y >= 0.84f || !AllowsSliding(hit)) return false;
  push->x += 20.0f * dt * hit.normal.x;
  push->z += 20.0f * dt * hit.normal.z;
  return true;
}

void CQTrovSkis::SolveSki(int ski, float dt, float zm, const QVec3* pushTarget, QVec3* push) {
  const int f = ski * 3, m = f + 1, r = f + 2;
  const float g0 = ground[f], g1 = ground[m], g2 = ground[r];
  float k, slide = 0.0f;
  // The end that departs more from the middle is left out, so one bump or hole doesn't tilt the
  // ski. Heights 5, 1, 1 take the slope from the last two points and keep it flat; the step of 4
  // exceeds 3.5, so a touching first point pushes the Trov back along its heading.
  if (std::fabs(g0 - g1) - std::fabs(g2 - g1) >= 0.2f) {
    speed[f] = speed[m];
    k = (g2 - g1) / (half - zm);
    if (above[f] <= 0.0f && g0 - g1 > 3.5f) slide = AllowsSliding(hits[f]) && AllowsSliding(hits[m]) ? -0.5f : 0.0f;
  } else {
    k = (g1 - g0) / (zm + half);
    speed[r] = speed[m];
    if (above[r] <= 0.0f && g2 - g1 > 3.5f) slide = AllowsSliding(hits[r]) && AllowsSliding(hits[m]) ? 0.5f : 0.0f;
  }
  const bool isLevel = above[m] > -0.2f && above[m] < 0.2f;
  const float p = -k;
  // Closes a share of 2 * dt of the gap each frame and snaps to the goal once within 0.01.
  pitch[ski] += (p - pitch[ski]) * 2.0f * dt;
  if (std::fabs(p - pitch[ski]) < 0.01f) pitch[ski] = p;
  bool clamped = false;
  if (pitch[ski] > kSkiPitchLimit || pitch[ski] < -kSkiPitchLimit) {
    pitch[ski] = std::clamp(pitch[ski], -kSkiPitchLimit, kSkiPitchLimit);
    clamped = true;
  }
  // Lifts or lowers the ski relative to the centre so it meets its middle point, within -0.8 to
  // 1.0.
  const float h = std::clamp(p * zm + height[m] - height[6], -0.8f, 1.0f);
  offsets_[ski] = h;
  if (pushTarget) {
    if (slide != 0.0f) {
      pushed = 1;
      push->x += slide * owner->heading.x;
      push->y += slide * owner->heading.y;
      push->z += slide * owner->heading.z;
    }
    if (clamped) {
      pushed = 1;
      QVec3 d{world[m].x - world[f].x, 0.0f, world[m].z - world[f].z};
      const float len = std::sqrt(d.x * d.x + d.z * d.z);
      if (len > 0.0f) {
        const float s = p * 0.8f / kSkiPitchLimit / len;
        push->x += d.x * s;
        push->z += d.z * s;
      }
    }
  }
  level[ski] = isLevel ? 1 : 0;
}

bool CQTrovSkis::Solve(float dt) {
  CQTrov* t = owner;
  // The cheap mode: only the centre point is traced, and the six ski points copy it below.
  const bool centreOnly = (t->detailFlags & 16) == 0 || !t->IsActive() ||
                          (DetailGetObjectLOD() == 2 && t->AsRemoteTrov() != nullptr);
  const int first = centreOnly ? 6 : 0;
  // A frame without time moves nothing: the speeds come back as they were.
  float keptSpeeds[kSkiPoints];
  std::copy(std::begin(speed), std::end(speed), keptSpeeds);
  pushed = 0;
  placement = t->savedMatrix;
  float zl = 0.0f, zr = 0.0f;
  t->FootRestZ(&zl, &zr);
  SetLocalPoints(0, zl);
  SetLocalPoints(1, zr);

  world[6] = apply(placement, {0.0f, 0.0f, 0.0f});
  if (!centreOnly) {
    for (int s = 0; s < 2; ++s) {
      const QMatrix* skiMatrix = gwObject3DGetMatrix(skiNodes[s]->node);
      const QMatrix full = skiMatrix ? compose(placement, *skiMatrix) : placement;
      for (int i = 0; i < 3; ++i) world[s * 3 + i] = apply(full, local[s * 3 + i]);
    }
  }

  // One query for every point in use, without finding the Trov itself.
  const float top = placement.m[10] + 1024.0f;
  QVec3 probe[kSkiPoints];
  // The probes start 1024 above the Trov, so ground higher than the point is found too; PickGround
  // then sorts out what is overhead.
  for (int i = first; i < kSkiPoints; ++i) probe[i] = {world[i].x, top, world[i].z};
  for (gwDIResult& r : gWork) r.count = 0;
  if (gwNode* w = CQTrov::worldSource ? CQTrov::worldSource() : nullptr) {
    int surface = 0;
    if (t->node) gwNodeGetAltitudeSurface(t->node, &surface);
    if (t->node) gwNodeSetAltitudeSurface(t->node, 0);
    gwDIQueryGroundPoints(w, probe + first, kSkiPoints - first, top, gWork + first);
    if (t->node) gwNodeSetAltitudeSurface(t->node, surface);
  }

  const float lift = t->jetLift;
  // Both above and level still hold the previous frame's values here.
  bool airborne = lift > 0.0f || (above[6] >= 4.0f && !(level[0] && level[1]));
  float gravity = CQTrov::gravitySource ? CQTrov::gravitySource() : 0.0f;
  if (!airborne) gravity *= 4.0f;
  const float step = airborne && t->overheadContact ? 0.0f : 0.7f * t->height;
  QVec3& push = t->push;

  // Counts down so the centre comes first: the limit at the end of the loop needs its speed from
  // this frame.
  for (int i = 6; i >= first; --i) {
    if (airborne) {
      speed[i] += lift;
    } else if (fastRise[i] && speed[i] > 0.0f) {
      speed[i] = 0.0f;
    }
    const CQSkiGround g = PickGround(gWork[i], world[i].y, step);
    ground[i] = g.height;
    inWater[i] = g.inWater ? 1 : 0;
    water[i] = g.water;
    hits[i] = gWork[i].count > 0 ? gWork[i].hits[g.hit] : gwDIHit{};
    hits[i].point.x = world[i].x;
    hits[i].point.z = world[i].z;
    if (gWork[i].count == 0) hits[i].point.y = g.height;
    height[i] = world[i].y;
    fastRise[i] = IntegratePoint(dt, &height[i], &speed[i], ground[i], gravity) ? 1 : 0;
    above[i] = height[i] - ground[i];
    if (!airborne) {
      if (above[i] < 3.0f) {
        world[i].y = ground[i];
        height[i] = ground[i];
        // The point was pulled down to the ground, so its speed takes in that drop: 1 unit in 0.05
        // seconds subtracts 20.
        if (dt > 0.0f) speed[i] -= above[i] / dt;
        above[i] = 0.0f;
      }
      if (SlopeSlide(dt, hits[i], &push)) pushed = 1;
    }
    if (speed[i] < 0.0f && speed[i] < speed[6]) speed[i] = speed[6];
  }
  if (centreOnly) {
    for (int i = 0; i < 6; ++i) {
      speed[i] = speed[6];
      water[i] = water[6];
      inWater[i] = inWater[6];
      ground[i] = ground[6];
      hits[i] = hits[6];
      above[i] = above[6];
      height[i] = height[6];
      fastRise[i] = fastRise[6];
    }
    if (pushed) {
      push.x *= 3.0f;
      push.y *= 3.0f;
      push.z *= 3.0f;
    }
  }

  // Skis add their push only if one of them was level in the last frame; this is read before
  // SolveSki renews the flags.
  const QVec3* pushTarget = level[0] || level[1] ? &push : nullptr;
  SolveSki(0, dt, zl, pushTarget, &push);
  SolveSki(1, dt, zr, pushTarget, &push);

  // One ski rests and the other hangs over lower ground: the push goes sideways toward the hanging
  // ski.
  if (level[0] != level[1] && std::fabs(above[1] - above[4]) > 1.5f) {
    const float sigma = above[1] - above[4] >= 0.0f ? 1.0f : -1.0f;
    const QVec3 side{-sigma, 0.0f, 0.0f};
    QVec3 turned;
    qQuatRotate(&t->orientation, &side, &turned);
    push.x += turned.x;
    push.y += turned.y;
    push.z += turned.z;
    pushed = 1;
  }

  float vy = speed[6];
  if (!centreOnly) {
    vy = 0.0f;
    for (float s : speed) vy += s;
    // The mean over all seven points.
    vy *= 0.14285715f;
  }
  // The climb slows toward the ceiling: 40 below it allows at most 10 a second, and above it the
  // limit turns negative.
  vy = std::min(vy, (CQTrov::jetCeiling - t->SavedHeight()) / 4.0f);
  const float dy = vy * dt;

  QMatrix& saved = t->savedMatrix;
  if (!airborne) {
    if (pushed) {
      saved.m[9] += dt * push.x;
      saved.m[11] += dt * push.z;
    }
    saved.m[10] = height[6];
  } else if (dy < 0.0f || lift > 0.0f) {
    saved.m[10] += dy;
  } else {
    saved.m[10] = height[6];
    SetPointSpeeds(0.0f);
  }

  QVec3 now{saved.m[9], saved.m[10], saved.m[11]};
  if (const float* wp = t->GetWorldPosition()) now = {wp[0], wp[1], wp[2]};
  // The points move by the same amount as the Trov, so later height lookups agree with its new
  // position.
  const float d = saved.m[10] - now.y;
  if (dt > 0.0f) {
    t->localVelocity.y = d / dt;
    t->velocity.y = d / dt;
    t->savedVelocity.y = d / dt;
  }
  for (QVec3& p : world) p.y += d;

  for (int s = 0; s < 2; ++s) {
    // The pitch is taken as the sine of the ski's angle.
    const float angle = !centreOnly && pitch[s] != 0.0f ? std::asin(pitch[s]) : 0.0f;
    SetPose(s, angle, offsets_[s]);
  }
  if (level[0] && level[1] && !airborne) SetPointSpeeds(0.0f);
  if (dt <= 0.0f) std::copy(std::begin(keptSpeeds), std::end(keptSpeeds), speed);

  const gwDIHit& centre = hits[6];
  if (centre.zone.count > 0) {
    // Prefers a zone the mission also lists, else the hit's first one, which exists because the
    // count was checked.
    const int id = CQTrov::missionZones ? gModIdSetFirstCommon(CQTrov::missionZones, &centre.zone) : -1;
    t->SetZone(&centre.zone, id >= 0 ? id : centre.zone.ids[0]);
  }

  if (lift > 0.0f) return true;
  // True means in the air. Contact needs the centre within 0.2 of the ground or at least one level
  // ski.
  if ((above[6] > -0.2f && above[6] < 0.2f) || level[0] || level[1]) return false;
  return true;
}
