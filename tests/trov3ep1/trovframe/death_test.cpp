// Death, kill credit, heat death and power-down on the generated walker.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "Detail.h"
#include "TrovLib.h"

namespace {

class DeathTest : public walkertest::WalkerTest {};

TEST_F(DeathTest, DeathCreditsTheLastAttackerOnce) {
  CQTrov* victim = standing();
  ASSERT_NE(victim, nullptr);
  CQTrov* killer = make("walker02");
  ASSERT_NE(killer, nullptr);
  victim->lastAttacker = killer;
  victim->Die();
  victim->Die();
  EXPECT_EQ(victim->state, 10);
  EXPECT_EQ(victim->GetHealthRatio(), 0.0f);
  EXPECT_EQ(killer->kills[0], 1);
  EXPECT_EQ(killer->kills[3], TrovKillScore(TrovLibGetWeightClass(victim->Chassis()), false));
  // Killing oneself scores nothing.
  killer->CreditKill(killer);
  EXPECT_EQ(killer->kills[0], 1);
}

TEST_F(DeathTest, CriticalHeatBlowsTheTrovUpWithNoCredit) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  t->lastAttacker = other;
  DetailSetHeatMgmt(1);
  ASSERT_FALSE(t->torso->IsDestroyed());
  t->heat = 2.0f;
  t->AddHeat(0.5f);
  t->UpdateHeat(1.0f / 30.0f);
  EXPECT_TRUE(t->torso->IsDestroyed());
  EXPECT_EQ(t->heat, 0.0f);
  EXPECT_EQ(t->lastAttacker, nullptr);
  EXPECT_EQ(other->kills[0], 0);
}

TEST_F(DeathTest, InvincibleTrovSurvivesHeat) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->invincible = 1;
  DetailSetHeatMgmt(1);
  t->heat = 2.0f;
  t->AddHeat(0.5f);
  t->UpdateHeat(1.0f / 30.0f);
  EXPECT_FALSE(t->torso->IsDestroyed());
}

TEST_F(DeathTest, ShutdownWaitsForStandAndPowersUp) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->state = 5;
  t->SetShutdown(true);
  EXPECT_TRUE(t->IsShutDown());
  t->UpdatePowerDown();
  EXPECT_FALSE(t->shutDown);
  t->state = 1;
  t->UpdatePowerDown();
  EXPECT_TRUE(t->shutDown);
  t->SetShutdown(false);
  EXPECT_FALSE(t->IsShutDown());
  // Not while airborne.
  t->airborne = 1;
  t->SetShutdown(true);
  EXPECT_FALSE(t->IsShutDown());
}

TEST_F(DeathTest, HealthRatioWeighsTheParts) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->GetHealthRatio(), 1.0f);
  t->leftArm->SetInternal(0.5f, 0);
  t->NoteHealthChanged();
  EXPECT_NEAR(t->GetHealthRatio(), 0.9f, 1e-5f);
}

}  // namespace

namespace {

class SpreadTest : public walkertest::WalkerTest {};

TEST_F(SpreadTest, HitOutsideThePartsSpreadsRearTorsoAtAFifth) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrov* other = make("walker02");
  ASSERT_NE(other, nullptr);
  t->WeaponHit(nullptr, 100.0f, other);
  EXPECT_EQ(t->lastAttacker, other);
  const float front = 1.0f - t->torso->GetArmour(0);
  const float rear = 1.0f - t->torso->GetArmour(3);
  ASSERT_GT(front, 0.0f);
  EXPECT_NEAR(rear / front, 0.2f * t->torso->GetArmourScale(3) / t->torso->GetArmourScale(0), 1e-3f);
  EXPECT_LT(t->leftLeg->GetArmour(0), 1.0f);
  EXPECT_LT(t->rightArm->GetArmour(0), 1.0f);
  // A Trov's own blow on itself does not spread; a dead Trov takes nothing.
  const float before = t->torso->GetArmour(0);
  t->WeaponHit(nullptr, 100.0f, t);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), before);
  t->Die();
  t->WeaponHit(nullptr, 100.0f, other);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), before);
}

}  // namespace
