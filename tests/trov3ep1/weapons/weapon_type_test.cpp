// The game's keys of a weapon type, its impact callbacks, the vehicle-library
// figures read from them, the ammunition clamp and a basic vehicle's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TrovLib.h"
#include "Vehicle.h"
#include "game_weapon_support.h"

namespace {

using gameweapontest::clockValue;
using gameweapontest::GameWeaponWorld;

// These tests load weapon definitions into the world that the shared fixture sets up, either from
// short inline texts or from the fixture file, and look the types up by name. The first group
// checks what the keys leave in each type and its info, and what the vehicle library and the
// brain's slots make of that. The second calls the impact callbacks directly with hand-made hits
// and shots, then inspects the returned bits and the projectiles released. Loading must succeed
// before a lookup, and the splash test also sets the shared clock before each call.
class WeaponKeys : public GameWeaponWorld {};

struct KeyCase {
  const char* label;
  const char* definition;  // of type W; P (range 50) and S exist before it
  // The truecount wins over the count: (count 4 truecount 2) gives 2, while (count 4) alone gives
  // 4. Without a salvo it stays 0.
  int32_t salvoTrueCount;
  // Ammo per ton is counted in salvos, so ammo 10 with a salvo of 4 makes 40 units and each weighs
  // 1/40 = 0.025 ton. With ammo 0 both figures are 0, not the result of a division by zero.
  int32_t unitsPerTon;
  float tonsPerUnit;
  // A burst whose type is found adds that type's range, 100 + 50 = 150. The half range stays at
  // 50, half of the weapon's own 100, while the squared range follows the sum.
  float range;
  float halfRange;
  // Airstrike beats burst and burst beats salvo. A salvo needs both radius and delay to get its
  // callback, and a burst needs a type that exists; an airstrike gets its callback even when its
  // type is unknown.
  QWepImpactCallback callback;
};

TEST_F(WeaponKeys, SalvoMassBurstAndCallbackPrecedence) {
  const KeyCase cases[] = {
      {"salvo without truecount", "(RANGE 100.0) (SALVO (count 4)) (MASS (ammo 10))", 4, 40, 0.025f, 100, 50, nullptr},
      {"salvo truecount", "(RANGE 100.0) (SALVO (count 4 truecount 2)) (MASS (ammo 10))", 2, 20, 0.05f, 100, 50,
       nullptr},
      {"ammunition without salvo", "(RANGE 100.0) (MASS (ammo 10))", 0, 10, 0.1f, 100, 50, nullptr},
      {"no ammunition", "(RANGE 100.0) (MASS (ammo 0))", 0, 0, 0.0f, 100, 50, nullptr},
      {"burst adds its range", "(RANGE 100.0) (BURST (wep P count 3 radius 2.0))", 0, 0, 0, 150, 50,
       BurstImpactCallback},
      {"burst of no type", "(RANGE 100.0) (BURST (wep Nothing count 3))", 0, 0, 0, 100, 50, nullptr},
      {"salvo with radius and delay", "(RANGE 100.0) (SALVO (count 2 radius 3.0 delay 1.0))", 2, 0, 0, 100, 50,
       SalvoImpactCallback},
      {"salvo without delay", "(RANGE 100.0) (SALVO (count 2 radius 3.0))", 2, 0, 0, 100, 50, nullptr},
      {"burst replaces salvo", "(RANGE 100.0) (SALVO (count 2 radius 3.0 delay 1.0)) (BURST (wep P count 1))", 2, 0,
       0, 150, 50, BurstImpactCallback},
      {"airstrike replaces burst", "(RANGE 100.0) (BURST (wep P count 1)) (U_DESIGNATE_AIRSTRIKE S)", 0, 0, 0, 150,
       50, AirstrikeImpactCallback},
      {"airstrike of no type", "(RANGE 100.0) (U_DESIGNATE_AIRSTRIKE Nothing)", 0, 0, 0, 100, 50,
       AirstrikeImpactCallback},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = std::string("(VERSION 2) (BALLISTICS (P ((RANGE 50.0)) S ((RANGE 10.0)) W (") +
                             c.definition + ")))";
    ASSERT_EQ(loadGame(text), 0);
    CQWeaponTypeInfo* w = info("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->salvoTrueCount, c.salvoTrueCount);
    EXPECT_EQ(w->unitsPerTon, c.unitsPerTon);
    EXPECT_FLOAT_EQ(w->tonsPerUnit, c.tonsPerUnit);
    EXPECT_FLOAT_EQ(w->range, c.range);
    EXPECT_FLOAT_EQ(w->rangeSq, c.range * c.range);
    EXPECT_FLOAT_EQ(w->halfRange, c.halfRange);
    EXPECT_EQ(qWepFindType("W")->impactCallback, c.callback);
    // The burst sets the flag and a later airstrike key replaces only the callback, so flag and
    // added range both remain. That case is picked out by its label, which must match the table's
    // text exactly.
    EXPECT_EQ((qWepFindType("W")->flags & kQWepDetonateAtRange) != 0, c.callback == BurstImpactCallback ||
                                                                          std::string(c.label) == "airstrike replaces burst");
    // Each case defines P, S and W again, so the previous set is unloaded first.
    qWepUnloadTypes(FreeWeaponTypeInfo);
  }
}

TEST_F(WeaponKeys, PlainValuesAndTheirForms) {
  // A gives its keys in full and B in shorter or different forms, which shows what an omitted
  // value or key falls back to.
  ASSERT_EQ(loadGame(R"((VERSION 2) (BALLISTICS (
    A ((HEAT (3 1.5)) (SHOW_ON_RADAR (1)) (ZAPS_HUD (2 0.5)) (ISNARC 1) (IMPACT_FORCE 2.0) (RECOIL 0.3)
       (MASS (clan (1.5 2.9) sphere (2.0 3))) (FIRE_RATE 0.25) (U_FIRE_TIME 1.0) (U_RECHARGE_TIME 2.0))
    B ((SHOW_ON_RADAR (1.0)) (ZAPS_HUD (4)) (U_RECHARGE_TIME 0.0))
    LRM10 ((MASS (sphere (5.0 2))))
  )))"),
            0);
  CQWeaponTypeInfo* a = info("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->weaponIndex, -1) << "no catalogue row";
  EXPECT_FLOAT_EQ(a->heatPerShot, 3.0f);
  EXPECT_FLOAT_EQ(a->hitHeat, 1.5f);
  EXPECT_EQ(a->showOnRadar, 1);
  EXPECT_FLOAT_EQ(a->hudFuzzAmount, 2.0f);
  EXPECT_FLOAT_EQ(a->hudFuzzDuration, 0.5f);
  EXPECT_EQ(a->isNarc, 1);
  EXPECT_FLOAT_EQ(a->impactForce, 2.0f);
  EXPECT_FLOAT_EQ(a->recoil, 0.3f);
  EXPECT_FLOAT_EQ(a->tech[kTechClan].tons, 1.5f);
  EXPECT_EQ(a->tech[kTechClan].slots, 2) << "truncated";
  EXPECT_EQ(a->tech[kTechClan].available, 1);
  EXPECT_EQ(a->tech[kTechSphere].slots, 3);
  EXPECT_FLOAT_EQ(a->fireTime, 1.0f);
  // A fire rate of 0.25 a second means an interval of 4 seconds, so the result is 4 x 1 / 2 = 2.
  EXPECT_FLOAT_EQ(a->rechargeRate, 4.0f * 1.0f / 2.0f) << "interval x fire time / recharge time";
  // A has no airstrike key, so this is the value a type starts with.
  EXPECT_EQ(a->airstrikeLockActive, 1);

  CQWeaponTypeInfo* b = info("B");
  EXPECT_EQ(b->showOnRadar, 0) << "only an integer counts";
  EXPECT_FLOAT_EQ(b->hudFuzzAmount, 4.0f);
  EXPECT_FLOAT_EQ(b->hudFuzzDuration, 0.0f);
  // B names no fire time; 0.5 is the default.
  EXPECT_FLOAT_EQ(b->fireTime, 0.5f);
  EXPECT_FLOAT_EQ(b->rechargeRate, 0.0f) << "a recharge time of 0 is refused";
  EXPECT_EQ(b->tech[kTechClan].available, 0);

  EXPECT_EQ(info("LRM10")->weaponIndex, TrovLibFindWeapon("LRM10"));
}

TEST_F(WeaponKeys, TheFixtureFileFeedsTheVehicleLibrary) {
  ASSERT_EQ(loadGame(gameweapontest::fixtureFile()), 0);
  for (const char* name : {"ERLaser_Medium", "PulseLaser_Large", "AC20", "LRM10", "LB10XAC", "TAG"}) {
    SCOPED_TRACE(name);
    QWepType* t = qWepFindType(name);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(WeaponTypeInfo(t), nullptr);
    // The library calls further down take this index, so a name without a catalogue row would make
    // them meaningless.
    EXPECT_GE(WeaponTypeInfo(t)->weaponIndex, 0);
    if (t->flags & kQWepBeam) {
      EXPECT_GE(t->fireInterval * WeaponTypeInfo(t)->fireTime, 1.0f) << "charge capacity";
    }
  }
  EXPECT_NE(qWepFindType("AC20")->gravity, 0.0f);
  EXPECT_EQ(qWepFindType("LRM10")->impactCallback, SalvoImpactCallback);
  EXPECT_EQ(qWepFindType("LB10XAC")->impactCallback, BurstImpactCallback);
  EXPECT_EQ(qWepFindType("TAG")->impactCallback, AirstrikeImpactCallback);
  const int lrm = TrovLibFindWeapon("LRM10"), ac = TrovLibFindWeapon("AC20");
  // The last argument selects one of two sets of figures: 1 gives 2.5 tons and 1 slot, 2 gives 5
  // tons and 2 slots.
  EXPECT_FLOAT_EQ(TrovLibGetWeaponMass(lrm, 1), 2.5f);
  EXPECT_FLOAT_EQ(TrovLibGetWeaponMass(lrm, 2), 5.0f);
  EXPECT_EQ(TrovLibGetWeaponSlots(lrm, 0, 1), 1);
  EXPECT_EQ(TrovLibGetWeaponSlots(lrm, 0, 2), 2);
  EXPECT_FLOAT_EQ(TrovLibGetAmmoMass(lrm), 1.0f / 120.0f) << "12 salvos of 10 per ton";
  EXPECT_FLOAT_EQ(TrovLibGetAmmoMass(ac), 0.2f);
  // The unload has to come last, because the library reads its figures from the loaded types. The
  // index itself outlives them, but the mass then comes back as 0.
  qWepUnloadTypes(FreeWeaponTypeInfo);
  EXPECT_FLOAT_EQ(TrovLibGetWeaponMass(lrm, 1), 0.0f) << "no types, no mass";
}

TEST_F(WeaponKeys, AmmunitionClamp) {
  ASSERT_EQ(loadGame("(VERSION 2) (BALLISTICS (LRM10 ((MASS (ammo 12))) AC20 ()))"), 0);
  FreeWeaponTypeInfo(qWepFindType("AC20"));  // as when its allocation failed
  const int lrm = TrovLibFindWeapon("LRM10"), ac = TrovLibFindWeapon("AC20"), srm = TrovLibFindWeapon("SRM4");
  const struct {
    // LRM10 is held to its 12 units per ton, and AC20, whose info is gone, to 1. SRM4 has no type
    // loaded, so the answer falls in steps with the amount wanted: 151 gives 100, 150 and 21 give
    // 20, and 20 gives 1. The pairs sit on either side of each step to pin down the comparisons.
    int index, wanted, allowed;
  } cases[] = {{lrm, 5, 5}, {lrm, 50, 12}, {ac, 50, 1}, {srm, 151, 100}, {srm, 150, 20}, {srm, 21, 20},
               {srm, 20, 1},  {-1, 500, 100}};
  for (const auto& c : cases) EXPECT_EQ(ClampAmmoForWeapon(c.index, c.wanted), c.allowed) << c.index << " " << c.wanted;
}

class ImpactCallbacks : public GameWeaponWorld {
 protected:
  // The base set-up must run first, as it prepares the world that the load and the hits rely on. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    GameWeaponWorld::SetUp();
    ASSERT_EQ(loadGame(gameweapontest::fixtureFile()), 0);
  }
  gwDIHit groundHit(float x, float z) {
    gwDIHit h{};
    h.normal = QVec3{0, 1, 0};
    h.point = QVec3{x, 0, z};
    h.node = ground;
    return h;
  }
  // Both positions are the same, so the shot rests at the point of impact. The scales need setting
  // to 1 because the zeroed struct would otherwise scale damage and turning to nothing.
  static QWepProjectile shot(QVec3 at, QVec3 direction, float speed) {
    QWepProjectile p{};
    p.position = p.nextPosition = at;
    p.direction = direction;
    p.speed = speed;
    p.damageScale = p.turnScale = 1;
    p.health = -1;
    return p;
  }
};

// The steps build on each other's records, so their order matters. The splash at x 50 holds until
// 0.5 and covers x 51; x 57 is 7 units away, past the radius of 6, and starts its own record
// lasting until 0.7. At 0.61 only the first has expired, so a new one replaces it and the count
// stays at 2.
TEST_F(ImpactCallbacks, SalvoSplashesHoldOffTheirNeighboursUntilTheDelay) {
  QWepType* lrm = qWepFindType("LRM10");  // radius 6, delay 0.5
  const struct {
    float now;
    float x;
    // 0 lets the impact show in full; 7 is returned when a neighbouring splash holds it off.
    int bits;
    size_t pending;
  } steps[] = {
      {0.0f, 50, 0, 1},   // the first impact shows everything
      {0.1f, 51, 7, 1},   // one unit away within the delay: nothing
      {0.2f, 57, 0, 2},   // beyond the radius: a splash of its own
      {0.5f, 50, 7, 2},   // at the expiry itself it still holds
      {0.61f, 50, 0, 2},  // after it: shown again (the first record expired)
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.now);
    clockValue() = s.now;
    gwDIHit h = groundHit(s.x, -50);
    QWepProjectile p = shot(QVec3{s.x, 0, -50}, QVec3{0, 0, -1}, 80);
    EXPECT_EQ(SalvoImpactCallback(lrm, &h, &p), s.bits);
    EXPECT_EQ(WeaponTypeInfo(lrm)->pendingSplashes.size(), s.pending);
  }
}

TEST_F(ImpactCallbacks, BurstReleasesItsSubProjectilesAlongTheFlight) {
  QWepType* lb = qWepFindType("LB10XAC");
  QWepType* pellet = qWepFindType("LB10XAC_Pellet");
  gwDIHit h = groundHit(50, -50);
  QWepProjectile p = shot(QVec3{50, 10, -50}, QVec3{0, 0, -1}, 250);
  EXPECT_EQ(BurstImpactCallback(lb, &h, &p), 0);
  ASSERT_EQ(live(pellet), 10);
  for (auto* q = static_cast<QWepProjectile*>(pellet->live); q; q = q->link) {
    // A sideways offset of 8 over 250 units is a slope of 0.032, which keeps z close to -1 and y
    // inside the 0.04 limit below.
    EXPECT_LT(q->direction.z, -0.99f) << "within 8 units of a 250-unit flight";
    EXPECT_LT(std::fabs(q->direction.y), 0.04f);
  }
}

TEST_F(ImpactCallbacks, AnAirstrikeSendsFourShellsFromBackAndAbove) {
  QWepType* tag = qWepFindType("TAG");
  QWepType* shell = qWepFindType("Arty_Shell");
  gwDIHit h = groundHit(50, -50);
  // Speed 0 is enough here, since the shells' start is worked out from the direction of the shot.
  QWepProjectile p = shot(QVec3{50, 0, -50}, QVec3{0, 0, -1}, 0);
  EXPECT_EQ(AirstrikeImpactCallback(tag, &h, &p), 0);
  EXPECT_FLOAT_EQ(WeaponTypeInfo(tag)->designatedPoint.z, -50.0f);
  ASSERT_EQ(live(shell), 4);
  // Start: 1500 back along the designating shot (+z here) and 400 up.
  for (auto* q = static_cast<QWepProjectile*>(shell->live); q; q = q->link) {
    EXPECT_NEAR(q->launchPoint.x, 50.0f, 50.0f);
    EXPECT_NEAR(q->launchPoint.y, 400.0f, 50.0f);
    // Exactly -50 + 1500 = 1450: the starts scatter sideways and in height, but not along the line
    // of the shot.
    EXPECT_FLOAT_EQ(q->launchPoint.z, 1450.0f);
    EXPECT_LT(q->direction.z, -0.9f);
    // Falling 400 over 1500 gives a y of about -0.26, and a start 50 lower still gives about
    // -0.22.
    EXPECT_LT(q->direction.y, -0.2f);
  }
}

// The brain's slots of a basic vehicle, filled from its "weapons" list.
TEST_F(WeaponKeys, VehicleWeaponSlots) {
  const std::string longName(34, 'K');
  ASSERT_EQ(loadGame("(VERSION 2) (BALLISTICS (LRM10 () AC20 () ERLaser_Medium ((BEAM ())) " + longName + " ()))"), 0);
  gwNode* vehicle = group("truck");
  gwNode* gun = group("gun");
  gwNodeAddChild(vehicle, gun);
  const char* children[] = {"LRM10_L", "LRM10_R", "AC20"};
  gwNode* nodes[3];
  // The nodes start out active, so that hiding the ones outside the current slot can be seen.
  for (int i = 0; i < 3; ++i) {
    nodes[i] = group(children[i]);
    gwNodeSetActive(nodes[i], 1);
    gwNodeAddChild(gun, nodes[i]);
  }
  // An entry reads type, armed, paired, ammunition, interval, least range, greatest range, flag.
  // The figures after the ammunition may be left out, as the last three entries do.
  const std::string text = "(weapons ((LRM10 1 1 24 2.0 10.0 300.0 1) (AC20 1 0 8 3.0 0.0 200.0 0) "
                           "(AC20 0 0 8 3.0 0.0 200.0 0) (Nothing 1 0 5) (ERLaser_Medium 1 0 0) (" +
                           longName + " 1 1 5)))";
  QRdrNode* data = qRdrParseMemory("truck.qrd", text.data(), text.size());
  ASSERT_NE(data, nullptr);
  CQBrainWeapons brain{};
  brain.gunNode = gun;
  // Starts at 1 so that the reader's clearing of it shows.
  brain.modelFlag = 1;
  brain.launcherMode = 1;
  ReadWeaponSlots(&brain, vehicle, data);
  const struct {
    const char* type;
    uint32_t flags;
    float ammo;
    gwNode* node;
    gwNode* right;
  } want[] = {
      {"LRM10", kBrainSlotPaired | kBrainSlotArmed | kBrainSlotFlag, 24, nodes[0], nodes[1]},
      {"AC20", kBrainSlotArmed, 8, nodes[2], nullptr},
      {"AC20", 0, 0, nodes[2], nullptr},  // not armed: no ammunition
      {nullptr, 0, 0, nullptr, nullptr},  // no such type: never armed
      {"ERLaser_Medium", kBrainSlotArmed, 0, nullptr, nullptr},
      {longName.c_str(), kBrainSlotPaired | kBrainSlotArmed, 5, nullptr, nullptr},  // names too long: refused
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const CQBrainWeaponSlot& s = brain.slots[i];
    // The number follows the place in the list, even for entries that are unarmed or name no type.
    EXPECT_EQ(s.slot, i);
    EXPECT_EQ(s.type, want[i].type ? qWepFindType(want[i].type) : nullptr);
    EXPECT_EQ(s.flags, want[i].flags);
    EXPECT_FLOAT_EQ(s.ammo, want[i].ammo);
    // A paired slot takes the nodes named after its type with _L and _R, an unpaired one the node
    // with the bare name. Both AC20 slots therefore share one node, though the second is not
    // armed.
    EXPECT_EQ(s.node, want[i].node);
    EXPECT_EQ(s.rightNode, want[i].right);
    EXPECT_EQ(s.launcher != nullptr, i == 4) << "only the beam gets a launcher";
  }
  EXPECT_FLOAT_EQ(brain.slots[0].interval, 2.0f);
  EXPECT_FLOAT_EQ(brain.slots[0].minRange, 10.0f);
  EXPECT_FLOAT_EQ(brain.slots[0].maxRange, 300.0f);
  ASSERT_NE(brain.slots[4].launcher, nullptr);
  EXPECT_EQ(brain.slots[4].launcher->capacity, 8) << "launcher mode 1";
  // The first slot becomes the current one, which decides the nodes shown below.
  EXPECT_EQ(brain.current, &brain.slots[0]);
  EXPECT_EQ(brain.modelFlag, 0);
  EXPECT_TRUE(nodes[0]->flags & kGwNodeActive) << "the current slot's pair is shown";
  EXPECT_TRUE(nodes[1]->flags & kGwNodeActive);
  EXPECT_FALSE(nodes[2]->flags & kGwNodeActive) << "other slots' nodes are hidden";
  // The launcher was made while the slots were read, and the test releases it itself, as it does
  // the parsed tree.
  qWepFreeLauncher(brain.slots[4].launcher);
  qRdrFree(data);
}

}  // namespace
