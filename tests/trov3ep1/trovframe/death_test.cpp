// Death, kill credit, heat death and power-down on the generated walker.
#include <gtest/gtest.h>

#include "../trovbody/walker_support.h"
#include "Detail.h"
#include "Inventory.h"
#include "TrovConfig.h"
#include "TrovLib.h"

namespace {

// Follows a Trov through death, overheating, power-down, spread damage and repair by setting its
// fields directly, calling one step and reading the outcome. Kill credit runs from the victim's
// lastAttacker to that Trov's kills array, so tests that expect credit, or expect none, set
// lastAttacker first. Armour and internal structure are read as fractions where 1.0 is whole; the
// repair tests turn the fractions into points through each part's armour scale to compare them
// with what the stock can pay for.
class DeathTest : public walkertest::WalkerTest {};

TEST_F(DeathTest, DeathCreditsTheLastAttackerOnce) {
  CQTrov* victim = standing();
  ASSERT_NE(victim, nullptr);
  CQTrov* killer = make("walker02");
  ASSERT_NE(killer, nullptr);
  victim->lastAttacker = killer;
  victim->Die();
  // The second call must leave the kill count at 1, since a dead Trov earns its killer nothing
  // more.
  victim->Die();
  EXPECT_EQ(victim->state, 10);
  EXPECT_EQ(victim->GetHealthRatio(), 0.0f);
  EXPECT_EQ(killer->kills[0], 1);
  // Slot 3 accumulates a score that depends on the victim's weight class, while slot 0 counts
  // kills.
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
  // An attacker is on record, so the zero kill count below shows that the heat death dropped the
  // credit, not that nobody was there to receive it.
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
  // The heat steps match those of the test above, so the flag alone accounts for the torso
  // surviving.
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
  // In state 5 the request is only noted: IsShutDown answers true at once, but the shutDown field
  // stays false until UpdatePowerDown runs with the Trov in state 1.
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
  // Losing half of one arm's internal structure lowers the ratio from 1.0 to 0.9, so the arm
  // counts for a fifth of the whole.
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
  // The null hit names no part, which is what makes the damage spread over the body.
  t->WeaponHit(nullptr, 100.0f, other);
  EXPECT_EQ(t->lastAttacker, other);
  const float front = 1.0f - t->torso->GetArmour(0);
  const float rear = 1.0f - t->torso->GetArmour(3);
  // Guards the division below and proves that the front took damage at all.
  ASSERT_GT(front, 0.0f);
  // Armour is kept as a fraction, and the same points cost a larger fraction where the scale is
  // larger. The fifth therefore has to be corrected by the ratio of the two scales; with equal
  // scales, a front loss of 0.10 goes with a rear loss of 0.02.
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

namespace {

class RepairTest : public walkertest::WalkerTest {
 protected:
  // The armour points the Trov has, as the repair counts them.
  static float armourPoints(CQTrov* t) {
    // Dividing a fraction by its scale and multiplying by 100 gives points. The torso has six
    // sections, so eleven areas are summed in all.
    float sum = 0.0f;
    for (CQTrovPart* p : {static_cast<CQTrovPart*>(t->leftLeg), static_cast<CQTrovPart*>(t->rightLeg),
                          static_cast<CQTrovPart*>(t->leftArm), static_cast<CQTrovPart*>(t->rightArm),
                          static_cast<CQTrovPart*>(t->head)})
      sum += 100.0f * p->GetArmour(0) / p->GetArmourScale(0);
    for (int s = 0; s < 6; ++s) sum += 100.0f * t->torso->GetArmour(s) / t->torso->GetArmourScale(s);
    return sum;
  }
};

TEST_F(RepairTest, CampaignRepairRestoresOnlyWhatTheStockPaysFor) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->SetArmourAll(0.5f);
  const float damaged = armourPoints(t);
  CQInventory stock;
  // The stock has to hold the armour type and technology that the Trov wears.
  const int type = t->config->ferro ? 2 : 1;
  stock.AddEquipment(type, t->config->armourTech, 1);  // one half-ton
  t->RepairAndRearmFrom(true, &stock);
  const float perTon = 16.0f * (t->config->ferro ? (t->config->armourTech == 1 ? 1.2f : 1.12f) : 1.0f);
  // One half-ton restores at most its points (rounding per part aside).
  EXPECT_GT(armourPoints(t), damaged);
  // Plain armour gives 16 points a ton, so the half-ton pays for 8. The extra 11 allows one point
  // of rounding for each of the eleven areas.
  EXPECT_LE(armourPoints(t) - damaged, perTon * 0.5f + 11.0f);
  EXPECT_EQ(stock.Count(), 0);  // the half-ton was taken
  EXPECT_FLOAT_EQ(t->coolant, 1.0f);
  // Outside a campaign the armour is simply restored.
  t->RepairAndRearmFrom(false, nullptr);
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), 1.0f);
  EXPECT_FLOAT_EQ(t->leftLeg->GetInternal(0), 1.0f);
}

TEST_F(RepairTest, CampaignRepairWithoutStockRestoresNoArmour) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->SetArmourAll(0.5f);
  CQInventory stock;
  t->RepairAndRearmFrom(true, &stock);
  // An empty stock pays for nothing, so the armour stays exactly at the 0.5 set above.
  EXPECT_FLOAT_EQ(t->torso->GetArmour(0), 0.5f);
  EXPECT_FLOAT_EQ(t->head->GetArmour(0), 0.5f);
}

}  // namespace
