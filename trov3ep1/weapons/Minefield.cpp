// The minefield of the current mission.
#include "Minefield.h"

#include <cstring>

#include "Mission.h"
#include "gcls.h"
#include "qerr.h"
#include "qrdr.h"
#include "qwep.h"

namespace {

// Loads a mission's mines from a parsed file and sets them off when a position comes near. One
// global state holds the mines, their common weapon type and trigger radius, and the scratch
// records for an explosion. Loading fills it, MinefieldCheck compares a position with each armed
// mine and explodes those in range, and a mine that has gone off stays in the list disarmed.
// Loading appends, so MinefieldClear must run first if the old mines are to go.
constexpr float kDefaultRadius = 20.0f;

struct MinefieldState {
  std::vector<CQMine> mines;
  QWepType* type = nullptr;
  float radius = kDefaultRadius;
  // Kept equal to radius squared, so the check needs no square root; both must change together.
  float radiusSq = kDefaultRadius * kDefaultRadius;
  gwNode* world = nullptr;
  // The record through which an explosion is handed to the weapon engine.
  QWepProjectile shot{};
  gwDIHit hit{};
};

MinefieldState g_field;

// Items count from 1, because the list size includes slot 0. Returns null for a wrong type or an
// index out of range.
QRdrNode* item(QRdrNode* list, int32_t i) {
  if (!list || list->type != kQRdrList || !list->value.list || i < 1 || i >= qRdrListSize(list)) return nullptr;
  return &list->value.list[i];
}

// The size includes slot 0, so a list of three coordinates reports 4.
bool isListOf(QRdrNode* n, int32_t items) {
  return n && n->type == kQRdrList && n->value.list && qRdrListSize(n) == items + 1;
}

// The highest ground under the point, searched from 50 units above it.
bool groundUnder(const QVec3& at, float* height) {
  gwNode* world = g_field.world ? g_field.world : MissionGetWorld();
  gwDIResult r{};
  if (!world || gwDIQueryGround(world, at.x, at.y + 50.0f, at.z, &r) != 0 || r.count == 0) return false;
  // The reported count may exceed the hits that are stored, so the scan is capped.
  const int n = r.count < kGwDIMaxHits ? r.count : kGwDIMaxHits;
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (r.hits[i].point.y > r.hits[best].point.y) best = i;
  // The whole hit is kept, since explode passes it on to qWepImpact.
  g_field.hit = r.hits[best];
  *height = r.hits[best].point.y;
  return true;
}

void explode(CQMine& mine) {
  float ground = 0;
  // Without ground under it the mine goes off unseen: no impact and no splash
  // anywhere else.
  if (g_field.type && groundUnder(mine.position, &ground)) {
    QWepProjectile& shot = g_field.shot;
    // The record is shared by successive explosions, so it is reset in full before each one.
    shot = QWepProjectile{};
    shot.position = shot.nextPosition = shot.launchPoint = QVec3{mine.position.x, ground, mine.position.z};
    shot.damageScale = shot.turnScale = shot.followFactor = 1.0f;
    shot.health = -1;
    shot.idSet = QIdSet{4, {kQIdAny, kQIdAny, kQIdAny}};
    g_field.hit.point = shot.position;
    qWepImpact(g_field.type, &g_field.hit, &shot, nullptr);
    if (g_field.type->impactProximity > 0) {
      gwDIResult splash{};
      if (qWepSplashQuery(g_field.type, &shot, 1, &splash)) qWepSplashDamage(g_field.type, &shot, &splash, nullptr);
    }
  }
  // Disarmed whether or not ground was found, so a mine gets a single attempt.
  mine.armed = 0;
}

}  // namespace

bool MinefieldLoadTree(QRdrNode* tree, const char* missionName) {
  if (!tree) return true;
  QRdrNode* weapon = qRdrFindKey(tree, "weapon");
  QRdrNode* name = isListOf(weapon, 1) ? item(weapon, 1) : nullptr;
  QWepType* type = name && name->type == kQRdrString ? qWepFindType(name->value.s) : nullptr;
  // This return comes before any change to the field, so a bad weapon entry leaves the earlier
  // type, radius and mines in force.
  if (!type) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "landmines: \"weapon\" names no weapon type; no mines laid");
    return false;
  }
  g_field.type = type;
  QRdrNode* radius = qRdrFindKey(tree, "radius");
  QRdrNode* r = isListOf(radius, 1) ? item(radius, 1) : nullptr;
  // A missing or non-float radius falls back to the default of 20.
  g_field.radius = r && r->type == kQRdrFloat ? r->value.f : kDefaultRadius;
  g_field.radiusSq = g_field.radius * g_field.radius;
  QRdrNode* list = missionName ? qRdrFindKey(tree, missionName) : nullptr;
  if (list && list->type == kQRdrList && list->value.list) {
    const int32_t n = qRdrListSize(list);
    for (int32_t i = 1; i < n; ++i) {
      QRdrNode* p = item(list, i);
      // A malformed entry is skipped without a report, and the rest are still laid.
      if (!isListOf(p, 3)) continue;
      QRdrNode* v = p->value.list;
      if (v[1].type != kQRdrFloat || v[2].type != kQRdrFloat || v[3].type != kQRdrFloat) continue;
      g_field.mines.push_back(CQMine{1, QVec3{v[1].value.f, v[2].value.f, v[3].value.f}});
    }
  }
  return true;
}

bool MinefieldLoad(const char* fileName, const char* missionName) {
  QRdrNode* tree = fileName ? qRdrReadFile(fileName, nullptr) : nullptr;
  if (!tree) return true;
  const bool ok = MinefieldLoadTree(tree, missionName);
  // The tree can go now because the mine positions were copied out of it.
  qRdrFree(tree);
  return ok;
}

bool MinefieldCheck(const QVec3* position) {
  if (!position) return false;
  bool any = false;
  for (CQMine& mine : g_field.mines) {
    if (!mine.armed) continue;
    const float dx = mine.position.x - position->x, dy = mine.position.y - position->y,
                dz = mine.position.z - position->z;
    // The comparison is strict. With radius 20, an offset of (12, 0, 16) gives exactly 400 and
    // does not trigger, while (12, 0, 15) gives 369 and does.
    if (dx * dx + dy * dy + dz * dz < g_field.radiusSq) {
      explode(mine);
      any = true;
    }
  }
  return any;
}

void MinefieldClear() {
  // Only the mines go; weapon type, radius and world keep their values.
  g_field.mines.clear();
}

const std::vector<CQMine>& MinefieldMines() { return g_field.mines; }
QWepType* MinefieldWeaponType() { return g_field.type; }
float MinefieldRadius() { return g_field.radius; }
void MinefieldSetWorld(gwNode* world) { g_field.world = world; }
