// The weapon engine's module life cycle and its saved-game section.
#include <cstring>

#include "qerr.h"
#include "qutl_qar.h"
#include "qutl_save.h"
#include "qwep_internal.h"

// The single state object shared by the weapon functions. qWepInit gives it its starting values.
QWepState gWep;

namespace {

constexpr const char* kSection = "Weapons";
constexpr const char* kEntry = "WeaponData";

int saveWeapons(QSaveContext* context, int32_t) {
  uint8_t data[4];
  // A fixed byte order keeps the entry independent of the machine that wrote it.
  qUtlPutLE32(data, static_cast<uint32_t>(gWep.hitCount));
  return qSaveWriteEntry(context, kEntry, data, 4);
}

int loadWeapons(QSaveContext*, const char* name, const void* data, int32_t size, int32_t) {
  // Saves are outside input: only the one entry of exactly four bytes counts.
  if (!name || std::strcmp(name, kEntry) != 0 || !data || size != 4) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "Weapons save entry %s of %d bytes ignored", name ? name : "(null)",
                static_cast<int>(size));
    return 0;
  }
  // Reverses saveWeapons: the four bytes become the hit count again, replacing the current one.
  gWep.hitCount = static_cast<int32_t>(qUtlGetLE32(static_cast<const uint8_t*>(data)));
  return 1;
}

}  // namespace

int qWepSetSaveEnabled(int on) {
  // Takes effect at the next qWepInit, where the section is registered. Clearing it later does not
  // undo a registration.
  gWep.saveEnabled = on;
  return 0;
}

int qWepInit() {
  // These two settings may be chosen before initialisation, so they are carried across it.
  const int32_t saveEnabled = gWep.saveEnabled;
  const int32_t loadFire = gWep.loadFireEffects;
  gWep.splashOn = 1;
  gWep.recording = 1;
  gWep.nextShowImpact = 1;
  gWep.loadFireEffects = loadFire;
  gWep.impactAnimations = 1;
  gWep.parent = nullptr;
  gWep.world = nullptr;
  gWep.tick = nullptr;
  gWep.types.clear();
  gWep.nextLock = nullptr;
  gWep.nextLockTarget = nullptr;
  gWep.maxCraterRadius = 30.0f;
  // Splash still waiting from before is discarded, not delivered.
  gWep.splashCount = 0;
  gWep.followCeiling = 30.0f;
  gWep.poolCreated = 0;
  gWep.pool.clear();
  gWep.freeList = nullptr;
  gWep.glowAll.clear();
  gWep.glowFree.clear();
  gWep.spareModels.clear();
  // Must not be left out: it also clears the shooter, tracked node and hit count, which could
  // refer to an earlier session.
  qwepResetHitState();
  gWep.nextDamageScale = gWep.nextRangeScale = gWep.nextTurnScale = gWep.nextFollowFactor = 1.0f;
  gWep.nextFollow = 0;
  gWep.saveEnabled = saveEnabled;
  if (gWep.saveEnabled) qSaveRegister(kSection, saveWeapons, loadWeapons, kQWepSaveKind, 0);
  return 0;
}

int qWepShutdown() {
  qWepUnloadTypes(nullptr);
  return 0;
}
