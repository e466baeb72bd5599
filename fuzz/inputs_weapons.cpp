// The weapon engine's fuzz bodies: the weapon definition file and the
// "Weapons" save section.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_inputs.h"
#include "gcls.h"
#include "gmod.h"
#include "plat_files.h"
#include "qdec.h"
#include "qrdr.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qvid.h"
#include "qwep.h"

namespace {

void check(bool ok, const char* rule) { fuzzCheck(ok, rule); }

// The feature world with a weapon parent under it.
gwNode* weaponWorld(gwNode** parent) {
  // The parent is made active and the scene updated before the world is returned, so callers can
  // load types under it at once.
  gwNode* world = fuzzFeatureWorld();
  *parent = gwObject3DNew();
  gwNodeSetActive(*parent, 1);
  gwNodeAddChild(world, *parent);
  gwSceneUpdate();
  return world;
}

// True when the pool's second statistic equals its first and the third is 0. It is asked twice,
// after loading and after clearing, so a record lost in flight shows up.
bool wholePool() {
  int32_t s[4];
  qWepGetStats(s);
  return s[1] == s[0] && s[2] == 0;
}

}  // namespace

void fuzzWeaponFile(const uint8_t* data, size_t size) {
  qVidRenderMode = 0;
  gModInit();
  check(gModStart() == 0, "the model module starts");
  gClsInit();
  qDecSetSaving(0);
  gwNode* parent = nullptr;
  gwNode* world = weaponWorld(&parent);
  check(qDecInit(world) == 0, "the feature client starts");
  qWepSetSaveEnabled(0);
  qWepInit();
  QRdrNode* tree = qRdrParseMemory("weapons.qrd", data, size);
  // A refused input skips straight to the teardown, which runs in full either way.
  if (tree && qWepLoadTypesFromTree(parent, tree, nullptr) == 0) {
    int32_t s[4];
    qWepGetStats(s);
    check(s[0] >= 0 && s[0] <= kQWepMaxPool, "the pool stays within its limit");
    check(wholePool(), "a new pool is all free");
    for (int i = 0; i < qWepTypeCount(); ++i) {
      QWepType* t = qWepTypeAt(i);
      check(t->index == i, "types are numbered in order");
      check(qWepFindType(t->name) != nullptr, "every type is found by its name");
      check(t->damageAnimCount >= 0 && t->damageAnimCount <= kQWepMaxDamageAnims, "damage animations fit");
      check(t->fire.soundCount <= kQWepMaxSounds && t->flyout.soundCount <= kQWepMaxSounds, "sounds fit");
      for (int k = 0; k < kQWepSurfaceKinds; ++k)
        check(t->impact[k].soundCount <= kQWepMaxSounds && t->impact[k].bounceCount <= kQWepMaxSounds,
              "impact sounds fit");
      // The span is added to the minimum, so a minimum of 6 with a span of 4 reaches 10 points.
      // Both ends are checked only for types that make craters.
      const int32_t lo = t->craterMin.points, hi = lo + t->craterSpan.points;
      if (t->flags & kQWepCrater)
        check(lo >= kQDecMinRimPoints && hi <= kQDecMaxRimPoints && lo <= hi, "crater rims are ones the builder takes");
      if (t->flags & kQWepBeam) continue;
      // The direction has unit length (0.36 + 0.64 = 1) and points down: from height 5 a straight
      // path meets y = 0 after 6.25 units, at x = 53.75.
      const QVec3 from{50, 5, -50}, dir{0.6f, -0.8f, 0};
      qWepLaunch(t, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
    }
    for (int f = 0; f < 4; ++f) {
      weapon_tick(qWepTickNode());
      gwSceneUpdate();
      ++qVidFrameCount;
    }
    // Shots may still be flying after four ticks, so they are cleared before the pool is counted
    // again.
    qWepClearAllProjectiles();
    check(wholePool(), "every record is back in the pool");
  }
  qWepUnloadTypes(nullptr);
  qWepResetHitRecords();
  qWepSetSaveEnabled(1);
  qDecShutdown();
  gClsSceneFree();
  gModShutdown();
  qDecSetSaving(1);
}

void fuzzWeaponSave(const uint8_t* data, size_t size) {
  const std::string path = platPathResolve("fuzz_weapons.sav");
  check(!path.empty(), "the input file's name resolves");
  {
    // The inner block closes the stream, which flushes the bytes to disk before the restore below
    // opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qSaveInit();
  qWepSetSaveEnabled(1);
  qWepInit();
  // First way in: the whole input is taken as a save file.
  qSaveRestore("fuzz_weapons.sav", -1);
  QSaveSection* weapons = nullptr;
  for (QSaveSection* s : qSaveManager()->sections)
    if (std::strcmp(s->name, "Weapons") == 0) weapons = s;
  check(weapons != nullptr, "the section is registered");
  // Taken after the restore, which may itself have changed the counter.
  const int32_t before = qWepGetHitCount();
  const int32_t n = static_cast<int32_t>(size > 64 ? 64 : size);
  // Second way in: the section's loader is called directly, so the input reaches it without having
  // to form a valid save file first. At most 64 bytes are passed.
  weapons->load(nullptr, "WeaponData", data, n, 0);
  // Bytes 05 00 00 00 must leave the counter at 5, low byte first; the length alone decides
  // whether an entry counts.
  if (n == 4)
    check(qWepGetHitCount() == static_cast<int32_t>(qUtlGetLE32(data)), "a 4-byte entry is the counter");
  else
    check(qWepGetHitCount() == before, "an entry of another size changes nothing");
  qSaveShutdown();
}
