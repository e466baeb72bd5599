// Damage by zone on the generated walker: structure from the configuration,
// armour before structure, opposite torso faces, invincibility, critical
// hits from the seeded generator, a side torso taking its arm, debris.
#include <cmath>

#include "TrovInterp.h"
#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

class Damage : public WalkerTest {};

TEST_F(Damage, StructureComesFromTheConfigurationAndTheChassisColumns) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const int chassis = walkertest::kChassis;
  const CQTrovConfig& c = *t->config;
  struct Case {
    int zone;
    int section;
    int armourPoints;
    int internalPoints;
  } cases[] = {{2, 0, c.GetArmourPoints(7), TrovLibGetInternalArm(chassis)},
               {3, 0, c.GetArmourPoints(8), TrovLibGetInternalArm(chassis)},
               {4, 0, c.GetArmourPoints(9), TrovLibGetInternalLeg(chassis)},
               {6, 0, c.GetArmourPoints(6), 3},
               {1, 0, c.GetArmourPoints(0), TrovLibGetInternalCenterTorso(chassis)},
               {1, 1, c.GetArmourPoints(1), TrovLibGetInternalSideTorso(chassis)},
               {1, 5, c.GetArmourPoints(5), TrovLibGetInternalSideTorso(chassis)},
               {1, 3, c.GetArmourPoints(3), TrovLibGetInternalCenterTorso(chassis)}};
  for (const Case& k : cases) {
    CQTrovPart* p = t->GetPart(k.zone);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->GetArmour(k.section), 1.0f) << k.zone << "/" << k.section;
    EXPECT_FLOAT_EQ(p->GetInternal(k.section), 1.0f) << k.zone << "/" << k.section;
    EXPECT_FLOAT_EQ(p->GetArmourScale(k.section), ArmourScaleOf(k.armourPoints)) << k.zone << "/" << k.section;
    EXPECT_FLOAT_EQ(p->GetInternalScale(k.section), InternalScaleOf(k.internalPoints)) << k.zone << "/" << k.section;
  }
  EXPECT_FLOAT_EQ(ArmourScaleOf(0), 100.0f);
  EXPECT_FLOAT_EQ(InternalScaleOf(0), 1.0f);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(OppositeSection(s), (s + 3) % 6);
}

TEST_F(Damage, InternalStructureNeverFallsBelowTheNewArmour) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovPart& arm = *t->leftArm;
  float lastArmour = 1.0f;
  for (float hit : {0.05f, 0.1f, 0.02f, 0.2f, 0.1f, 0.3f}) {
    arm.TakeDamage(hit, 0);
    EXPECT_LE(arm.GetArmour(0), lastArmour);
    EXPECT_GE(arm.GetInternal(0), arm.GetArmour(0)) << hit;
    lastArmour = arm.GetArmour(0);
  }
  // Intact armour takes the hit at 0.62 of its scale; the structure at
  // 1.2 - armour of its own, never below the new armour.
  CQTrovPart& leg = *t->rightLeg;
  leg.TakeDamage(0.05f, 0);
  EXPECT_FLOAT_EQ(leg.GetArmour(0), 1.0f - leg.GetArmourScale(0) * 0.62f * 0.05f);
  EXPECT_FLOAT_EQ(leg.GetInternal(0),
                  std::max(leg.GetArmour(0), 1.0f - leg.GetInternalScale(0) * 0.2f * 0.05f));
}

TEST_F(Damage, AWeaponHitOnAPartTakesTheConsolesDamageScale) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrov* shooter = make("walker02");
  ASSERT_NE(shooter, nullptr);
  // The class resources set the scale for a game that is not multiplayer.
  EXPECT_FLOAT_EQ(gTrovDamageScale, 0.0062f);
  // Raw damage as a beam deals it in a few frames: scaled, it scratches the
  // armour; unscaled it would take the whole limb at once. A leg takes half.
  struct Case {
    const char* label;
    CQTrovPart* part;
    float factor;
  } cases[] = {{"arm", t->leftArm, 1.0f}, {"leg", t->rightLeg, 0.5f}, {"head", t->head, 1.0f}};
  const float raw = 2.6f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.part, nullptr);
    const float want = 1.0f - c.part->GetArmourScale(0) * 0.62f * raw * 0.0062f * c.factor;
    t->WeaponHit(c.part, raw, shooter);
    EXPECT_FALSE(c.part->IsDestroyed());
    EXPECT_NEAR(c.part->GetArmour(0), want, 1e-5f);
    EXPECT_GE(c.part->GetInternal(0), c.part->GetArmour(0));
    EXPECT_GT(c.part->GetInternal(0), 0.8f);
  }
  EXPECT_EQ(t->lastAttacker, shooter);
  EXPECT_TRUE(t->alive);
}

TEST_F(Damage, ATorsoFaceIsHeldByItsOppositeFace) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovTorsoPart& torso = *t->torso;
  // The right rear face is gone, the left rear one intact: small hits on
  // both front faces until their armour is nearly gone.
  torso.SetArmour(0.0f, 5);
  bool rightBelow = false;
  for (int i = 0; i < 40 && torso.GetArmour(1) > 0.0f; ++i) {
    torso.TakeDamage(0.02f, 1);
    torso.TakeDamage(0.02f, 2);
    EXPECT_GE(torso.GetInternal(1), torso.GetArmour(1)) << i;  // held by section 4
    rightBelow = rightBelow || torso.GetInternal(2) < torso.GetArmour(2);
  }
  EXPECT_TRUE(rightBelow);
}

TEST_F(Damage, AnInvincibleTrovKeepsSomeStructureAndRollsNoCriticals) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->invincible = 1;
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{t->leftArm, t->rightLeg, t->head}) {
    p->SetArmour(0.1f, 0);
    for (int i = 0; i < 50; ++i) p->OnWeaponHit(nullptr, nullptr, 500.0f, nullptr);
    EXPECT_FLOAT_EQ(p->GetInternal(0), 0.01f);
    EXPECT_FALSE(p->IsDestroyed());
  }
  EXPECT_TRUE(t->alive);
}

TEST_F(Damage, ACriticalRollReplacesTheHit) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // Seeds whose first draw rolls a heat-sink critical (below 0.008) and one that rolls none.
  int critical = -1, plain = -1;
  for (int seed = 1; seed < 100000 && (critical < 0 || plain < 0); ++seed) {
    qUtlSeedRand(static_cast<uint32_t>(seed));
    const float r = TrovRandomFraction();
    if (r < 0.008f && critical < 0) critical = seed;
    if (r >= 0.02f && plain < 0) plain = seed;
  }
  ASSERT_GE(critical, 0);
  ASSERT_GE(plain, 0);
  CQTrovPart& arm = *t->rightArm;
  arm.SetArmour(0.1f, 0);
  const int sinks = t->sinks.count;
  qUtlSeedRand(static_cast<uint32_t>(critical));
  arm.OnWeaponHit(nullptr, nullptr, 1.0f, nullptr);
  EXPECT_EQ(t->sinks.count, sinks - 1);
  EXPECT_FLOAT_EQ(arm.GetInternal(0), 1.0f);  // the hit's amount is not applied
  qUtlSeedRand(static_cast<uint32_t>(plain));
  arm.OnWeaponHit(nullptr, nullptr, 1.0f, nullptr);
  EXPECT_EQ(t->sinks.count, sinks - 1);
  EXPECT_LT(arm.GetInternal(0), 1.0f);
  // A weapon whose type never rolls criticals takes the hit instead.
  CQHitWeapon gentle;
  gentle.flags = 2;
  const float before = t->leftArm->GetInternal(0);
  t->leftArm->SetArmour(0.1f, 0);
  qUtlSeedRand(static_cast<uint32_t>(critical));
  t->leftArm->OnWeaponHit(&gentle, nullptr, 1.0f, nullptr);
  EXPECT_EQ(t->sinks.count, sinks - 1);
  EXPECT_LT(t->leftArm->GetInternal(0), before);
}

TEST_F(Damage, CriticalKindsActOnTheirTarget) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  // Structure of the centre torso slows the Trov; on the head it destroys it.
  const float speed = t->maxSpeed;
  EXPECT_TRUE(t->torso->ApplyCritical(4, 0));
  EXPECT_FLOAT_EQ(t->maxSpeed, std::max(5.0f, 0.85f * speed));
  // Heat sinks never go below zero.
  t->sinks.count = 0;
  EXPECT_FALSE(t->head->ApplyCritical(0, 0));
  EXPECT_EQ(t->sinks.count, 0);
  // An ammunition critical on a side section destroys that side and its arm.
  EXPECT_FALSE(t->torso->ApplyCritical(2, 2));
  EXPECT_FLOAT_EQ(t->torso->GetInternal(2), 0.0f);
  EXPECT_TRUE(t->rightArm->IsDestroyed());
  EXPECT_FLOAT_EQ(t->torso->GetInternal(0), 1.0f);
  EXPECT_FALSE(t->leftArm->IsDestroyed());
}

TEST_F(Damage, ASideTorsoTakesItsArmAndLaterHitsMoveToTheCentre) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->torso->SetInternal(0.0f, 1);
  EXPECT_TRUE(t->leftArm->IsDestroyed());
  EXPECT_FLOAT_EQ(t->leftArm->GetArmour(0), 0.0f);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(1), 0.0f);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(4), 0.0f);
  EXPECT_FALSE(t->rightArm->IsDestroyed());
  EXPECT_TRUE(t->alive);
  // A shot through the left front face finds the centre front instead.
  gwNodeUpdateSubtree(t->node);
  const QVec3 torsoAt = worldOf(t->torso->node);
  CQHitRecord hit;
  hit.previous = {torsoAt.x - 1.0f, torsoAt.y, torsoAt.z - 20.0f};
  hit.point = {torsoAt.x - 1.0f, torsoAt.y, torsoAt.z - 1.0f};
  EXPECT_EQ(t->torso->FindHitSection(hit), 0);
  hit.previous.x = hit.point.x = torsoAt.x + 1.0f;
  EXPECT_EQ(t->torso->FindHitSection(hit), 2);
}

TEST_F(Damage, DebrisFliesToItsOwnSide) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  struct Case {
    CQTrovPart* part;
    float sign;
  } cases[] = {{t->leftArm, -1.0f}, {t->rightArm, 1.0f}, {t->leftLeg, -1.0f}};
  for (const Case& c : cases) {
    QMatrix w, l;
    QVec3 v{0, 0, 0};
    const char* name = c.part->node->name;
    const std::string kept = name;
    gwNode* limb = c.part->CopyWreckStub(&w, &l, &v, 1);
    ASSERT_NE(limb, nullptr);
    EXPECT_NEAR(v.x, c.sign * 20.0f, 1e-3f) << kept;
    EXPECT_NEAR(v.y, 2.0f, 1e-3f) << kept;
    // The stub takes the limb's place and name; the limb is debris now.
    EXPECT_NE(c.part->node, limb);
    EXPECT_EQ(kept, c.part->node->name);
    EXPECT_EQ(t->debris.back(), limb);
    EXPECT_EQ(limb->spare, nullptr);  // no longer the Trov's to be hit
    EXPECT_EQ(c.part->node->spare, t->node->spare);
  }
  EXPECT_EQ(t->debris.size(), 3u);
}

TEST_F(Damage, DestroyingATrovZeroesEveryPartAndEndsItsLife) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->invincible = 1;
  t->Destroy();
  EXPECT_EQ(t->invincible, 0);
  EXPECT_EQ(t->salvageable, 0);
  for (int z : {1, 2, 3, 4, 5, 6}) EXPECT_FLOAT_EQ(t->GetPart(z)->GetInternal(0), 0.0f) << z;
  EXPECT_FALSE(t->alive);
  // Further damage does nothing.
  t->leftLeg->TakeDamage(5.0f, 0);
  EXPECT_FLOAT_EQ(t->leftLeg->GetArmour(0), 0.0f);
}

TEST_F(Damage, ADyingTrovFallsByItsSpeedOrCollapsesSideToSide) {
  CQTrov::LoadClassResources();  // the collapse starts to the left
  struct Case {
    bool airborne;
    float speed;
    int effect, motion;
  } cases[] = {{true, 0.0f, 2, 1},   {false, -14.0f, 2, 1}, {false, 14.0f, 3, 2},
               {false, 13.0f, 0, 7}, {false, 0.0f, 0, 8},   {false, -13.0f, 0, 7}};
  for (const Case& c : cases) {
    int motion = -1;
    EXPECT_EQ(TrovDeathChoice(c.airborne, c.speed, &motion), c.effect) << c.speed;
    EXPECT_EQ(motion, c.motion) << c.speed;
  }
  // The torso's death records its choice; a blown-up Trov takes effect 1.
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->torso->Destroy(1, 0);
  EXPECT_EQ(t->deathEffect, 1);
  EXPECT_EQ(t->blownUp, 1);
  EXPECT_STREQ(t->models[0]->name, "deadtrov");
  EXPECT_FALSE(t->alive);
}

TEST_F(Damage, CockpitCuesWithoutSoundsDoNothing) {
  EXPECT_STREQ(kTrovCueNames[0], "trov_missilelock");
  EXPECT_STREQ(kTrovCueNames[29], "trov_traitor");
  for (int i : {-1, 0, 15, 29, 30}) {
    TrovCuePlay(i, 1.0f);
    EXPECT_EQ(TrovCueGet(i), nullptr) << i;
    TrovCueStop(i, true);
  }
}

}  // namespace
