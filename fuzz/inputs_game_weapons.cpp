// The game's weapon keys and the minefield loader: one reader text read as
// "weapons.qrd" through the game's type extension and as "landmines.qrd".
#include <cmath>
#include <cstdint>

#include "Minefield.h"
#include "Projectile.h"
#include "WeaponType.h"
#include "fuzz_inputs.h"
#include "gcls.h"
#include "gmod.h"
#include "qdec.h"
#include "qrdr.h"
#include "qvid.h"
#include "qwep.h"

namespace {

void check(bool ok, const char* rule) { fuzzCheck(ok, rule); }

// Wants the first two pool counts equal and the third zero, which is expected once the projectiles
// are cleared.
bool wholePool() {
  int32_t s[4];
  qWepGetStats(s);
  return s[1] == s[0] && s[2] == 0;
}

void checkExtension(QWepType* t) {
  CQWeaponTypeInfo* info = WeaponTypeInfo(t);
  check(info != nullptr && info->type == t, "every type has its extension");
  check(info->salvoCount >= 0 && info->salvoCount <= kQWepMaxPool, "salvo counts stay within the pool");
  check(info->salvoTrueCount >= 0 && info->salvoTrueCount <= kQWepMaxPool, "salvo units stay within the pool");
  check(info->burstCount >= 0 && info->burstCount <= kQWepMaxPool, "burst counts stay within the pool");
  check(info->unitsPerTon >= 0, "ammunition per ton is not negative");
  check(info->tonsPerUnit >= 0 && info->tonsPerUnit <= 1, "tons per unit lie in 0..1");
  // The lookup by name must give the very same pointer, so a burst type outside the loaded table
  // fails, as does one hidden by another of its name.
  check(!info->burstType || qWepFindType(info->burstType->name) == info->burstType, "a burst type is a loaded type");
  const QWepImpactCallback cb = t->impactCallback;
  check(!cb || cb == SalvoImpactCallback || cb == BurstImpactCallback || cb == AirstrikeImpactCallback,
        "only the game's impact callbacks are installed");
}

// Each type's impact callback once on the ground, then a few frames.
void runImpacts(gwNode* ground) {
  for (int i = 0; i < qWepTypeCount(); ++i) {
    QWepType* t = qWepTypeAt(i);
    if (!t->impactCallback) continue;
    // The hit and the projectile are made by hand: level ground, a downward direction of unit
    // length (0.36 + 0.64 = 1) and both scales at 1.
    gwDIHit hit{};
    hit.normal = QVec3{0, 1, 0};
    hit.point = QVec3{50, 0, -50};
    hit.node = ground;
    QWepProjectile p{};
    p.position = p.nextPosition = hit.point;
    p.direction = QVec3{0.6f, -0.8f, 0};
    p.speed = 50;
    p.damageScale = p.turnScale = 1;
    p.health = -1;
    const int bits = t->impactCallback(t, &hit, &p);
    // Three bits give 1 + 2 + 4 = 7 as the highest answer.
    check(bits >= 0 && bits <= 7, "impact bits are the three suppression bits");
  }
  // Whatever the impacts launched gets three frames to run before the projectiles are cleared and
  // the pool is counted.
  for (int f = 0; f < 3; ++f) {
    ProjectileRegistryTick(nullptr);
    weapon_tick(qWepTickNode());
    gwSceneUpdate();
    ++qVidFrameCount;
  }
  qWepClearAllProjectiles();
  check(wholePool(), "every record is back in the pool");
}

void runMines(const uint8_t* data, size_t size) {
  // Mines from an earlier load are dropped first, or the check that a refused file lays none could
  // fail on them.
  MinefieldClear();
  QRdrNode* tree = qRdrParseMemory("landmines.qrd", data, size);
  if (!tree) return;
  const bool ok = MinefieldLoadTree(tree, "M1");
  // The tree is freed before the result is looked at, so both outcomes release it.
  qRdrFree(tree);
  if (!ok) {
    check(MinefieldMines().empty(), "a refused file lays no mines");
    return;
  }
  const float r = MinefieldRadius();
  for (const CQMine& m : MinefieldMines()) check(m.armed == 1, "loaded mines are armed");
  const size_t n = MinefieldMines().size() < 64 ? MinefieldMines().size() : 64;
  for (size_t i = 0; i < n; ++i) {
    const QVec3 at = MinefieldMines()[i].position;
    MinefieldCheck(&at);
    // The test is on r * r, not r: a radius as small as 1e-30 squares to 0 in float, and then the
    // mine is not required to go off. Positions that are not finite are exempt too, as infinity
    // minus itself is NaN.
    if (r * r > 0 && std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
      check(MinefieldMines()[i].armed == 0, "a mine goes off under a position on it");
  }
  MinefieldClear();
}

}  // namespace

void fuzzGameWeaponKeys(const uint8_t* data, size_t size) {
  qVidRenderMode = 0;
  gModInit();
  check(gModStart() == 0, "the model module starts");
  gClsInit();
  qDecSetSaving(0);
  gwNode* world = fuzzFeatureWorld();
  gwNode* parent = gwObject3DNew();
  gwNodeSetActive(parent, 1);
  gwNodeAddChild(world, parent);
  gwSceneUpdate();
  check(qDecInit(world) == 0, "the feature client starts");
  qWepSetSaveEnabled(0);
  qWepInit();
  MinefieldSetWorld(world);
  QRdrNode* tree = qRdrParseMemory("weapons.qrd", data, size);
  // A text that does not parse, or whose types fail to load, goes straight to the teardown.
  if (tree && qWepLoadTypesFromTree(parent, tree, CreateWeaponTypeInfo) == 0) {
    for (int i = 0; i < qWepTypeCount(); ++i) checkExtension(qWepTypeAt(i));
    runImpacts(gwNodeFindDescendant(world, "ground"));
    runMines(data, size);
  }
  ClearProjectileRegistry();
  qWepUnloadTypes(FreeWeaponTypeInfo);
  for (int i = 0; i < qWepTypeCount(); ++i) check(qWepTypeAt(i)->extension == nullptr, "extensions are freed");
  // The minefield lets go of the world before gClsSceneFree frees the scene.
  MinefieldSetWorld(nullptr);
  qWepResetHitRecords();
  qWepSetSaveEnabled(1);
  qDecShutdown();
  gClsSceneFree();
  gModShutdown();
  qDecSetSaving(1);
}
