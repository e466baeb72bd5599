// Impacts, splash damage by distance, the deferred splash queue, craters and
// quicksand, impact callbacks and hit-callback records.
#include <gtest/gtest.h>

#include <cmath>

#include "weapon_support.h"

namespace {

using weapontest::seenHits;
using weapontest::WeaponWorld;

// Applies impacts and splash directly and checks the damage, the craters, the callback records on
// nodes and the saved hit counter. Many tests skip the flight: they fill in a projectile and a hit
// by hand and pass both to the impact or splash call. Splash normally waits in a queue until the
// next tick, so a test has to run frame() before it reads seenHits(). The last tests set up saving
// themselves, without the weapon world.
const char* const kFile = R"(
(VERSION 2)
(BALLISTICS (
  BOMB ((DAMAGE 10) (IMPACT_PROXIMITY 20) (RANGE 100))
  FIREBOMB ((DAMAGE 10) (IMPACT_PROXIMITY 20) (CATCHES_FIRE 1))
  DIGGER ((DAMAGE 1) (CRATER (points (6 12) radius (3 5) depth (1 2))))
  SINKER ((DAMAGE 1) (QUICKSAND (points (8 8) radius (4 4) depth (1 1))))
))
)";

class Impacts : public WeaponWorld {
 protected:
  void SetUp() override {
    WeaponWorld::SetUp();
    ASSERT_EQ(load(kFile), 0);
  }
  // A hit on the ground at (x, z).
  gwDIHit groundHit(float x, float z) {
    gwDIHit h{};
    h.normal = QVec3{0, 1, 0};
    h.point = QVec3{x, 0, z};
    h.node = ground;
    return h;
  }
  // Builds a projectile outside the pool. After the zero fill the scales must be set to 1 so that
  // the damage is the type's own, and both positions are the same, so the shot has no step under
  // way.
  static QWepProjectile shot(gwNode* owner, QVec3 at) {
    QWepProjectile p{};
    p.owner = owner;
    p.position = p.nextPosition = at;
    p.damageScale = p.turnScale = 1;
    p.health = -1;
    return p;
  }
  // Returns the first damage recorded for the node, or -1 when it was not hit, which keeps a
  // missing hit apart from a hit that did 0 damage.
  static float damageTo(gwNode* node) {
    for (const auto& h : seenHits())
      if (h.node == node) return h.damage;
    return -1;
  }
};

TEST_F(Impacts, SplashDamageFallsWithTheSquaredGapAndWaitsForTheNextTick) {
  QWepType* bomb = qWepFindType("BOMB");
  // Boxes of half size 1 (enclosing radius sqrt 3) at growing distances.
  const float gaps[] = {0.0f, 5.0f, 12.0f, 19.0f};
  gwNode* nodes[4];
  for (int i = 0; i < 4; ++i) {
    // The gap is measured to the sphere around the box, so its radius is added to get the centre.
    // A gap of 0 puts the centre about 1.73 m away.
    const float d = gaps[i] + std::sqrt(3.0f);
    nodes[i] = target(("t" + std::to_string(i)).c_str(), 50 + d, -50, 1, 2);
    gwObject3DTranslate(nodes[i], 50 + d, -1, -50);  // centred at the bomb's height
    qWepSetHitCallback(nullptr, nodes[i], 1, weapontest::recordHit);
  }
  gwSceneUpdate();
  const QVec3 at{50, 0.5f, -50};
  ASSERT_EQ(qWepDetonateAt(bomb, &at), 1) << "it found the ground under it";
  EXPECT_EQ(qWepSplashQueueCount(), 4) << "splash waits for the tick";
  EXPECT_TRUE(seenHits().empty());
  frame();
  ASSERT_EQ(seenHits().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const float gap = gaps[i];
    // With a proximity of 20 the squared gap is divided by 400: gaps of 0, 5, 12 and 19 give 10,
    // 9.375, 6.4 and 0.975.
    EXPECT_NEAR(damageTo(nodes[i]), 10 * (1 - gap * gap / 400), 0.2f) << i;
  }
  EXPECT_EQ(seenHits()[0].node, nodes[3]) << "the last queued is delivered first";
}

TEST_F(Impacts, TheThirtySecondSplashHitAndFireAreDeliveredAtOnce) {
  QWepType* bomb = qWepFindType("BOMB");
  gwDIResult r{};
  // The result is filled in by hand, so the test controls exactly how many hits arrive and does
  // not depend on a query finding 32 boxes.
  r.count = 32;
  for (int i = 0; i < 32; ++i) {
    r.hits[i] = groundHit(50, -50);
    r.hits[i].node = target("box", 10 + 2.5f * static_cast<float>(i), -20, 1, 2);
    qWepSetHitCallback(nullptr, r.hits[i].node, 1, weapontest::recordHit);
    r.hits[i].distance = 0;
  }
  QWepProjectile p = shot(nullptr, QVec3{50, 1, -50});
  EXPECT_EQ(qWepSplashDamage(bomb, &p, &r, nullptr), 1);
  // The queue takes 31 entries. The hit that no longer fits is delivered during the call, so it
  // arrives before those queued ahead of it.
  EXPECT_EQ(qWepSplashQueueCount(), 31);
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_EQ(seenHits()[0].node, r.hits[31].node);
  frame();
  EXPECT_EQ(seenHits().size(), 32u);
  EXPECT_EQ(qWepSplashQueueCount(), 0);
  // Cleared so that the next count covers the fire weapon alone, which reuses just the first of
  // the 32 hits.
  seenHits().clear();
  QWepType* fire = qWepFindType("FIREBOMB");
  r.count = 1;
  EXPECT_EQ(qWepSplashDamage(fire, &p, &r, nullptr), 1);
  EXPECT_EQ(seenHits().size(), 1u) << "what catches fire burns now";
  EXPECT_EQ(qWepSplashQueueCount(), 0);
}

TEST_F(Impacts, AHitAtTheEdgeOfTheSplashDoesNoDamage) {
  QWepType* bomb = qWepFindType("BOMB");
  gwDIResult r{};
  r.count = 1;
  r.hits[0] = groundHit(50, -50);
  r.hits[0].node = target("edge", 70, -50, 1, 2);
  r.hits[0].distance = 400;  // the squared gap equals the proximity squared
  qWepSetHitCallback(nullptr, r.hits[0].node, 1, weapontest::recordHit);
  QWepProjectile p = shot(nullptr, QVec3{50, 1, -50});
  qWepSplashDamage(bomb, &p, &r, nullptr);
  frame();
  // The damage is 10 * (1 - 400 / 400) = 0, yet the callback still has to be told of the hit.
  ASSERT_EQ(seenHits().size(), 1u);
  EXPECT_EQ(seenHits()[0].damage, 0.0f);
}

TEST_F(Impacts, CratersTakeTheirSizeFromTheRangesAndOnlyModifiableNodesTakeThem) {
  QWepType* digger = qWepFindType("DIGGER");
  EXPECT_EQ(digger->craterMin.points, 6);
  // The span is the maximum less the minimum: 12 - 6 = 6 points and 5 - 3 = 2 of radius. A
  // crater's size is drawn from the minimum upward, so the checks below test bounds and not exact
  // values.
  EXPECT_EQ(digger->craterSpan.points, 6);
  EXPECT_FLOAT_EQ(digger->craterSpan.radius, 2.0f);
  QWepProjectile p = shot(nullptr, QVec3{30, 0, -30});
  gwDIHit h = groundHit(30, -30);
  qWepImpact(digger, &h, &p, nullptr);
  ASSERT_EQ(qDecFeatureCount(), 1);
  QDecCraterSettings c;
  qDecDecodeCrater(qDecFeatureAt(0)->settings, &c);
  EXPECT_GE(c.points, 6);
  EXPECT_LE(c.points, 12);
  EXPECT_GE(c.radius, 3.0f);
  EXPECT_LE(c.radius, 5.0f);
  EXPECT_GE(c.depth, 1.0f);
  EXPECT_LE(c.depth, 2.0f);
  gwNodeSetCanModify(ground, 0);
  // A fresh spot, well away from the first crater, so the unchanged count must come from the
  // node's setting.
  gwDIHit h2 = groundHit(70, -70);
  qWepImpact(digger, &h2, &p, nullptr);
  EXPECT_EQ(qDecFeatureCount(), 1) << "a node that may not be modified keeps its shape";
}

TEST_F(Impacts, AnImpactCallbackCanSuppressTheCrater) {
  QWepType* digger = qWepFindType("DIGGER");
  // The lambda is passed as a plain function and cannot capture a local, so the counter is static.
  // It is set to 0 again because a static keeps its value when the test is repeated in one
  // process.
  static int calls = 0;
  calls = 0;
  qWepTypeSetImpactCallback(digger, [](QWepType*, gwDIHit*, QWepProjectile*) {
    ++calls;
    return 2;
  });
  QWepProjectile p = shot(nullptr, QVec3{30, 0, -30});
  gwDIHit h = groundHit(30, -30);
  qWepImpact(digger, &h, &p, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(qDecFeatureCount(), 0);
}

// Runs as the victim's hit callback while the impact is being handled, and reports a kill at
// another place. It changes a copy, so the caller's hit stays as it was, and finds the ground by
// name because a free function cannot reach the fixture.
int killAndReport(void*, QWepType*, gwDIHit* hit, float) {
  gwDIHit kill = *hit;
  kill.point = QVec3{60, 0, -60};
  kill.node = static_cast<gwNode*>(gwListFindByName(kGwListAll, "ground"));
  qWepReportKill(1, &kill);
  return 0;
}

TEST_F(Impacts, AQuicksandWeaponSinksWhereTheCallbackReportsTheKill) {
  QWepType* sinker = qWepFindType("SINKER");
  EXPECT_TRUE(sinker->flags & kQWepCrater) << "quicksand carries the crater flag too";
  gwNode* victim = target("victim", 40, -40, 1, 2);
  qWepSetHitCallback(nullptr, victim, 1, killAndReport);
  QWepProjectile p = shot(nullptr, QVec3{40, 1, -40});
  // The hit is on the side of the victim's box, at x = 40 - 1 = 39 and facing -x. The point on the
  // ground comes from the callback alone.
  gwDIHit h{};
  h.normal = QVec3{-1, 0, 0};
  h.point = QVec3{39, 1, -40};
  h.node = victim;
  qWepImpact(sinker, &h, &p, nullptr);
  ASSERT_GE(qDecFeatureCount(), 1);
  bool sand = false;
  // Looks through all the features, since the impact may leave more than one and their order does
  // not matter here.
  for (int i = 0; i < qDecFeatureCount(); ++i) sand |= qDecFeatureAt(i)->type == kQDecQuickSand;
  EXPECT_TRUE(sand);
}

// ---- hit-callback records ----------------------------------------------------------

TEST_F(Impacts, ARecordIsSharedByTheSubtreeUntilAChildTakesItsOwn) {
  gwNode* top = group("top");
  gwNode* child = group("child");
  gwNode* leaf = group("leaf");
  gwNodeAddChild(top, child);
  gwNodeAddChild(child, leaf);
  ASSERT_EQ(qWepSetHitCallback(nullptr, top, 1, weapontest::recordHit), 1);
  EXPECT_EQ(qWepSetHitCallback(nullptr, top, 1, weapontest::recordHit), 0) << "installed already";
  EXPECT_TRUE(top->flags & kGwNodeProximity);
  // Descendants hold the same record pointer in spare, but only the node it was installed on
  // counts as having a record.
  EXPECT_EQ(child->spare, top->spare);
  EXPECT_EQ(leaf->spare, top->spare);
  EXPECT_EQ(qWepNodeHasHitRecord(top), 1);
  EXPECT_EQ(qWepNodeHasHitRecord(child), 0);
  // Removing through a node that merely inherits is refused; otherwise a child could take away the
  // callbacks of its whole family.
  EXPECT_EQ(qWepRemoveHitCallbacks(child), 0) << "a child that only inherited cannot remove";
  EXPECT_EQ(child->spare, top->spare);
  ASSERT_EQ(qWepSetHitCallback(nullptr, child, 0, weapontest::recordHit), 1);
  EXPECT_NE(child->spare, top->spare);
  // The leaf follows its nearest ancestor with a record, so it moves over to the child's.
  EXPECT_EQ(leaf->spare, child->spare);
  // Added to the top's record after the child has its own, so it does not reach the leaf: there
  // the answer is 0, while the top gives 3 * 2 = 6.
  EXPECT_EQ(qWepSetCollideCallback(nullptr, top, [](void*, gwDIHit*, float a) { return a * 2; }),
            1);
  gwDIHit h{};
  h.node = leaf;
  EXPECT_EQ(qWepDispatchCollide(nullptr, &h, 3.0f), 0.0f) << "the leaf answers with its own record";
  h.node = top;
  EXPECT_EQ(qWepDispatchCollide(nullptr, &h, 3.0f), 6.0f);
  EXPECT_EQ(qWepRemoveHitCallbacks(child), 1);
  // Removal clears the child and everything sharing its record to null. They do not fall back to
  // the top's record, although that one is still installed.
  EXPECT_EQ(child->spare, nullptr);
  EXPECT_EQ(leaf->spare, nullptr);
  EXPECT_EQ(qWepRemoveHitCallbacks(top), 1);
  EXPECT_EQ(top->spare, nullptr);
}

TEST_F(Impacts, AHitOnAShootableProjectileLowersItsHealthOnly) {
  ASSERT_EQ(load("(VERSION 2) (BALLISTICS (ROCKET ((FLYOUT_HEALTH 5) (VELOCITY 10))))"), 0);
  QWepType* rocket = qWepFindType("ROCKET");
  const QVec3 from{50, 10, -50}, dir{1, 0, 0};
  QWepProjectile* p = qWepLaunch(rocket, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->health, 5.0f);
  EXPECT_TRUE(p->node->flags & kQWepShootableNode);
  gwDIHit h{};
  // The hit is on the projectile's own node, so it takes from the health, 5 - 3 = 2, and no hit
  // callback is involved.
  h.node = p->node;
  EXPECT_EQ(qWepDispatchHit(rocket, nullptr, &from, &h, 3.0f, nullptr), 0);
  EXPECT_EQ(p->health, 2.0f);
  qWepDispatchHit(rocket, nullptr, &from, &h, 3.0f, nullptr);
  EXPECT_EQ(p->health, 0.0f) << "not below 0";
  // Dispatching only lowers the health; it takes the following ticks to detonate the shot and give
  // its record back.
  frame();
  frame();
  frame();
  EXPECT_EQ(stats()[2], 0) << "shot down: it detonated and was retired";
}

TEST_F(Impacts, HitsWithoutAShooterAreCountedAndTheCounterIsSaved) {
  gwNode* t = target("counted", 30, -30);
  qWepSetHitCallback(nullptr, t, 1, weapontest::recordHit);
  gwDIHit h{};
  h.node = t;
  QWepType* bomb = qWepFindType("BOMB");
  for (int i = 0; i < 3; ++i) qWepDispatchHit(bomb, nullptr, nullptr, &h, 1.0f, nullptr);
  EXPECT_EQ(qWepGetHitCount(), 3);
  const std::string path = "weapons.sav";
  ASSERT_EQ(qSaveGame(path.c_str(), 7), 1);
  // A fourth hit after saving moves the counter to 4, so a restore that did nothing could not pass
  // the check for 3.
  qWepDispatchHit(bomb, nullptr, nullptr, &h, 1.0f, nullptr);
  EXPECT_EQ(qWepGetHitCount(), 4);
  ASSERT_EQ(qSaveRestore(path.c_str(), 7), 1);
  EXPECT_EQ(qWepGetHitCount(), 3) << "the restored game has the saved counter";
  CQArchive archive;
  ASSERT_TRUE(archive.Open(path.c_str()));
  EXPECT_GE(archive.FindEntry("Weapons/WeaponData"), 0);
}

class WeaponSave : public trovtest::HeadlessTest {};

TEST_F(WeaponSave, WithSavingOffThereIsNoWeaponsSection) {
  qSaveInit();
  // Switched off before the weapons are initialised, and on again at the end because the setting
  // would otherwise carry over to later tests in the process.
  qWepSetSaveEnabled(0);
  qWepInit();
  ASSERT_EQ(qSaveGame("nosection.sav", 7), 1);
  CQArchive archive;
  ASSERT_TRUE(archive.Open("nosection.sav"));
  EXPECT_LT(archive.FindEntry("Weapons/WeaponData"), 0);
  archive.Close();
  qWepSetSaveEnabled(1);
  qSaveShutdown();
}

TEST_F(WeaponSave, ASavedEntryOfTheWrongSizeChangesNothing) {
  qSaveInit();
  qWepInit();
  QSaveSection* weapons = nullptr;
  for (QSaveSection* s : qSaveManager()->sections)
    if (std::string(s->name) == "Weapons") weapons = s;
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(weapons->order, kQWepSaveKind);
  // Read as a little-endian 32-bit number the four bytes are 9. The short entry starts with 5, so
  // accepting it would move the counter off 9.
  const uint8_t four[4] = {9, 0, 0, 0}, three[3] = {5, 0, 0};
  weapons->load(nullptr, "WeaponData", four, 4, 0);
  EXPECT_EQ(qWepGetHitCount(), 9);
  weapons->load(nullptr, "WeaponData", three, 3, 0);
  weapons->load(nullptr, "Other", four, 4, 0);
  // A null pointer with the right size has to be refused before anything is read through it.
  weapons->load(nullptr, "WeaponData", nullptr, 4, 0);
  EXPECT_EQ(qWepGetHitCount(), 9);
  qSaveShutdown();
}

}  // namespace
