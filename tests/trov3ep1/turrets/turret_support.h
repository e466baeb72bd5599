// Mission objects in the weapons' small world: the animation module running
// on the same world, weapon types of our own, turret nodes with their parts,
// vehicles that stand in as targets, and the valves the objects set.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../gameq/qWeapon/weapon_support.h"
#include "../vehicles/objects_support.h"
#include "AnimHooks.h"
#include "Projectile.h"
#include "Target.h"
#include "Turret.h"
#include "Valve.h"
#include "qanim_text.h"
#include "qeff.h"
#include "qrdr.h"

namespace turrettest {

// Our weapon types: a cannon, a ballistic mortar, a beam and a mine.
inline const char* weaponText() {
  return "(VERSION 2) (BALLISTICS ("
         " Spitter ((DAMAGE 5.0) (RANGE 150.0) (VELOCITY 400.0) (FIRE_RATE 0.5))"
         " Lobber ((DAMAGE 8.0) (RANGE 180.0) (VELOCITY 60.0) (GRAVITY 9.8) (FIRE_RATE 1.0))"
         " Glimmer ((BEAM (TIMED_DAMAGE 1)) (DAMAGE 4.0) (RANGE 120.0) (FIRE_RATE 0.25))"
         " Popper ((DAMAGE 30.0) (RANGE 20.0) (VELOCITY 10.0) (MINE 1) (IMPACT_PROXIMITY 6.0))"
         "))";
}

// A vehicle standing in as a target, with its tonnage and the placements it was given.
class Walker : public objtest::Vehicle {
 public:
  explicit Walker(uint32_t spec = kTeamPlayerSide, float tons = 50.0f) : objtest::Vehicle(spec, true), tons(tons) {}
  float GetTonnage() override { return tons; }
  void SetPlacement(const QVec3* at, float heading) override {
    placements.push_back(*at);
    headings.push_back(heading);
  }
  float tons;
  std::vector<QVec3> placements;
  std::vector<float> headings;
};

// Writes the animations of a description as the mission's animation file in
// the game folder and loads it; the load's result.
inline int loadAnimationText(trovtest::GameTree& tree, const std::string& text) {
  QAnimFileImage image;
  std::string why;
  EXPECT_TRUE(qAnimFromText(text, &image, &why)) << why;
  std::vector<uint8_t> bytes;
  qEffAnimWriteFile(image, &bytes);
  tree.write("game/anim.anm", std::string(bytes.begin(), bytes.end()));
  qEffAnimSetQbdFileName("anim.anm");
  return qEffAnimLoadMission("anim.qrd");
}

class MissionObjectsTest : public weapontest::WeaponWorld {
 protected:
  void SetUp() override {
    WeaponWorld::SetUp();
    qEffInit();
    qEffAnimSetWorld(world);
    ASSERT_EQ(load(weaponText()), 0);
    TurretsSetWorld(world);
  }
  void TearDown() override {
    UnloadTurretsForMission();
    TurretsSetWorld(nullptr);
    FreeAllNamedTargets();
    UnloadTargetsForMission();
    AnimHookList().OnDatabaseUnload();
    for (CQTargetable* v : vehicles) delete v;
    vehicles.clear();
    ClearProjectileRegistry();
    ValveDeleteAll();
    qEffShutdown();
    WeaponWorld::TearDown();
  }

  // Loads the animations of a description; the load's result.
  // A second file replaces the first as a new database's would: the hooks
  // go and the module starts again.
  int loadAnims(const std::string& text) {
    if (qEffAnimIsLoaded()) {
      AnimHookList().OnDatabaseUnload();
      qEffShutdown();
      qEffInit();
      qEffAnimSetWorld(world);
    }
    return loadAnimationText(tree, text);
  }

  // An active object3d under the parent (the world when null).
  gwNode* child(const char* name, gwNode* parent = nullptr, float x = 0, float y = 0, float z = 0) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    gwObject3DTranslate(n, x, y, z);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(parent ? parent : world, n), 0);
    return n;
  }

  // A turret emplacement at (x, 0, z): a box 4 wide and 6 high, "healthy",
  // "base" (when withBase) holding "gun" 2 up, fire points "fp1" and "fp2"
  // 1 to either side and 3 ahead of the gun, and "flash".
  gwNode* emplacement(const char* name, float x, float z, bool withBase = true) {
    gwNode* n = boxNode(name, -2, 0, -2, 2, 6, 2, x, 0, z);
    gwNodeSetActive(n, 1);
    EXPECT_EQ(gwNodeAddChild(world, n), 0);
    child("healthy", n);
    gwNode* holder = withBase ? child("base", n) : n;
    gwNode* gun = child("gun", holder, 0, 2, 0);
    child("fp1", gun, -1, 0, -3);
    child("fp2", gun, 1, 0, -3);
    child("flash", gun, 0, 0, -3);
    gwSceneUpdate();
    return n;
  }

  // A turret record in reader text.
  static QRdrNode* record(const std::string& text) {
    QRdrNode* r = qRdrParseMemory("record.qrd", text.data(), text.size());
    EXPECT_NE(r, nullptr) << qRdrLastError();
    return r;
  }

  // A turret built on the node from the record text (owned by the turret list).
  CQTurret* turret(gwNode* n, const std::string& text, QAnimDef* generic = nullptr) {
    QRdrNode* r = record(text);
    // The parsed text is a list around the record's own list.
    QRdrNode* inner = r && r->type == kQRdrList && qRdrListSize(r) == 2 ? &r->value.list[1] : r;
    auto* t = new CQTurret(n, generic, inner);
    qRdrFree(r);
    return t;
  }

  // A vehicle bound to a node at (x, y, z), owned by the test.
  Walker* walker(const char* name, float x, float y, float z, uint32_t team = kTeamPlayerSide, float tons = 50.0f) {
    auto* w = new Walker(team, tons);
    vehicles.push_back(w);
    gwNode* n = child(name, nullptr, x, y, z);
    w->SetNode(n);
    gwSceneUpdate();
    return w;
  }

  // Makes the vehicle the turret's current target.
  static void aimAt(CQTurret* t, CQTargetable* v) {
    auto* ref = new CQTargetRef(t, v);
    t->contacts.push_back(ref);
    t->SetTarget(ref, true);
  }

  // One frame of the turret: the clock moves ms and the turret updates.
  void step(CQTurret* t, uint32_t ms = 100) {
    platTestAdvanceClock(ms);
    qUtlClockTick();
    gwSceneUpdate();
    t->Update(static_cast<float>(ms) / 1000.0f);
    ++qVidFrameCount;
  }

  static int live(const char* type) {
    int n = 0;
    for (auto* p = static_cast<QWepProjectile*>(qWepFindType(type)->live); p; p = p->link)
      if (p->state != 0) ++n;
    return n;
  }

  static QVec3 worldOf(gwNode* n) {
    gwNodeUpdateSubtree(gwNodeGetRoot(n));
    QVec3 p{0, 0, 0};
    gwNodeGetWorldPosition(n, &p);
    return p;
  }

  std::vector<CQTargetable*> vehicles;
};

}  // namespace turrettest
