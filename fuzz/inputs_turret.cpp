/*
 * Builds a small world of four turret emplacements and a fixed set of weapons, loads the fuzz
 * input as the turret file over it, and runs the turrets for six frames. Each frame aims and
 * updates every turret before the clock, the weapons and the scene move on, with a hit and an
 * event mixed in late. Start-up goes from models and classes through features and weapon types to
 * turrets. The unload takes the turrets first, while their world and weapon types still exist.
 */
#include "inputs_turret.h"

#include <cmath>
#include <cstdio>

#include "Turret.h"
#include "fuzz_inputs.h"
#include "gcls.h"
#include "gmod.h"
#include "qdec.h"
#include "qeff.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"

namespace {

// Known weapons for the input to name: two plain shots, one of them with gravity, a beam and a
// mine. They are fixed text, so a load failure here is never the input's doing.
const char kWeapons[] =
    "(VERSION 2) (BALLISTICS ("
    " Spitter ((DAMAGE 5.0) (RANGE 150.0) (VELOCITY 400.0) (FIRE_RATE 0.5))"
    " Lobber ((DAMAGE 8.0) (RANGE 180.0) (VELOCITY 60.0) (GRAVITY 9.8) (FIRE_RATE 1.0))"
    " Glimmer ((BEAM (TIMED_DAMAGE 1)) (DAMAGE 4.0) (RANGE 120.0) (FIRE_RATE 0.25))"
    " Popper ((DAMAGE 30.0) (RANGE 20.0) (VELOCITY 10.0) (MINE 1) (IMPACT_PROXIMITY 6.0))"
    "))";

gwNode* part(const char* name, gwNode* parent, float x, float y, float z) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, name);
  gwObject3DTranslate(n, x, y, z);
  gwNodeSetActive(n, 1);
  gwNodeAddChild(parent, n);
  return n;
}

bool finite(const QVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void fuzzTurretFile(const uint8_t* data, size_t size) {
  qVidRenderMode = 0;
  gModInit();
  fuzzCheck(gModStart() == 0, "the model module starts");
  gClsInit();
  qDecSetSaving(0);
  gwNode* world = fuzzFeatureWorld();
  gwNode* parent = part("weapons", world, 0, 0, 0);
  fuzzCheck(qDecInit(world) == 0, "the feature client starts");
  qWepSetSaveEnabled(0);
  qWepInit();
  qEffInit();
  qEffAnimSetWorld(world);
  qUtlClockReset();
  // The size leaves out the array's closing zero byte, so the reader gets only the text.
  QRdrNode* types = qRdrParseMemory("weapons.qrd", kWeapons, sizeof kWeapons - 1);
  fuzzCheck(types && qWepLoadTypesFromTree(parent, types, nullptr) == 0, "the weapon types load");
  for (int i = 0; i < 4; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "tur%d", i);
    // The emplacements stand in a row at x = 20, 35, 50 and 65, all at z = -30.
    gwNode* n = part(name, world, 20.0f + 15.0f * static_cast<float>(i), 0, -30);
    part("healthy", n, 0, 0, 0);
    gwNode* base = part("base", n, 0, 0, 0);
    gwNode* gun = part("gun", base, 0, 2, 0);
    part("fp1", gun, -1, 0, -3);
    part("fp2", gun, 1, 0, -3);
    part("flash", gun, 0, 0, -3);
  }
  gwSceneUpdate();
  TurretsSetWorld(world);
  LoadTurretsFromTree(qRdrParseMemory("aiTurrets.qrd", data, size), nullptr);
  fuzzCheck(Turrets().size() <= static_cast<size_t>(kTurretMaxPerMission), "the turrets stay within their limit");
  fuzzCheck(TurretCount() == Turrets().size(), "the counter restarts with the mission's turrets");
  const QVec3 target{50, 3, -80};
  for (int frame = 0; frame < 6; ++frame) {
    for (CQTurret* t : Turrets()) {
      fuzzCheck(t->firePointCount >= 0 && t->firePointCount <= 2, "at most two fire points");
      // The finite tests come first because a NaN or an infinity can come out of arithmetic on
      // values read from the file.
      fuzzCheck(std::isfinite(t->damageScale) && std::isfinite(t->detectionRange) && t->detectionRange >= 0,
                "the health scale and the range are numbers");
      t->frameStep = 0.25f;
      t->Aim(&target);
      fuzzCheck(finite(t->aimDirection), "the aim stays a direction");
      t->Update(0.25f);
      fuzzCheck(t->firePointIndex >= 0 && t->firePointIndex < 2, "the fire point is one of two");
      if (frame == 3) t->OnHit(0.4f);
      // Parity picks the event: turret 2 gets 51 and turret 3 gets 52, so neighbours take
      // different ones in the same frame.
      if (frame == 4) t->HandleEvent(51 + (t->turretIndex & 1));
    }
    qUtlClockTick();
    weapon_tick(qWepTickNode());
    gwSceneUpdate();
    ++qVidFrameCount;
  }
  UnloadTurretsForMission();
  fuzzCheck(Turrets().empty(), "the unload takes every turret");
  TurretsSetWorld(nullptr);
  qWepClearAllProjectiles();
  qEffShutdown();
  qWepUnloadTypes(nullptr);
  qWepResetHitRecords();
  // The save switches are global to the process, so they go back on for whatever runs next.
  qWepSetSaveEnabled(1);
  qDecShutdown();
  gClsSceneFree();
  gModShutdown();
  qDecSetSaving(1);
}
