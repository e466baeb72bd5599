// A campaign's loss of a field base: the keep factor by the count left, the
// chassis units that survive, the equipment tonnage kept, and the inventory
// moves with their messages, all from a fixed seed.
#include <cmath>
#include <numeric>

#include "Inventory.h"
#include "fieldbase_support.h"
#include "qloc.h"
#include "qutl_misc.h"

namespace {

using mfbtest::FieldBaseTest;

std::vector<QMfbStockEntry> chassisUnits(int full, int inUse) {
  std::vector<QMfbStockEntry> v;
  for (int i = 0; i < full + inUse; ++i) {
    QMfbStockEntry e;
    e.kind = 0;
    e.units = 1;
    e.inUse = i >= full;
    v.push_back(e);
  }
  return v;
}

std::vector<QMfbStockEntry> equipment() {
  // 40 units of 10 tons and 100 units of 1 ton: 500 tons.
  std::vector<QMfbStockEntry> v(3);
  v[0].kind = 1, v[0].units = 40, v[0].unitTons = 10.0f;
  v[1].kind = 2, v[1].units = 100, v[1].unitTons = 1.0f;
  v[2].kind = 0, v[2].units = 2, v[2].unitTons = 0.0f;  // a chassis item never pays
  return v;
}

struct LossCase {
  int n;
  int full, inUse;
  int survivors;  // of the full chassis units
  float keptTonsAtMost;
};

class Loss : public ::testing::TestWithParam<LossCase> {};

TEST_P(Loss, KeepsItsShareOfChassisAndTonnage) {
  const LossCase& c = GetParam();
  qUtlSeedRand(41);
  const auto chassis = chassisUnits(c.full, c.inUse);
  const auto items = equipment();
  const QMfbLoss loss = MfbCampaignLoss(chassis, items, c.n);
  EXPECT_EQ(c.full - static_cast<int>(loss.chassisLost.size()), c.survivors);
  for (int i : loss.chassisLost) EXPECT_FALSE(chassis[static_cast<size_t>(i)].inUse) << "units in use are never lost";
  float lostTons = 0.0f;
  for (const auto& [i, units] : loss.itemsLost) {
    EXPECT_NE(items[static_cast<size_t>(i)].kind, 0);
    EXPECT_LE(units, items[static_cast<size_t>(i)].units);
    lostTons += static_cast<float>(units) * items[static_cast<size_t>(i)].unitTons;
  }
  EXPECT_FLOAT_EQ(lostTons, loss.tonsLost);
  EXPECT_LE(500.0f - loss.tonsLost, c.keptTonsAtMost);
  // The same seed loses the same things.
  qUtlSeedRand(41);
  const QMfbLoss again = MfbCampaignLoss(chassis, items, c.n);
  EXPECT_EQ(again.chassisLost, loss.chassisLost);
  EXPECT_EQ(again.itemsLost, loss.itemsLost);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Loss,
    ::testing::Values(LossCase{3, 6, 2, 4, 350.0f},  // min(4, ceil(0.7 x 8)) survive; 0.7 x 500 tons kept
                      LossCase{3, 3, 0, 3, 350.0f},  // ceil(0.7 x 3) = 3: all three stay
                      LossCase{2, 6, 0, 2, 250.0f},  // min(2, ceil(0.5 x 6)); min(250, 300)
                      LossCase{1, 6, 2, 6, 500.0f},  // the last base costs nothing
                      LossCase{4, 9, 0, 6, 500.0f}));  // factor 1: min(6, 9) survive; all tons kept

TEST(LossFactor, ByCountLeft) {
  const std::pair<int, float> cases[] = {{3, 0.7f}, {2, 0.5f}, {1, 1.0f}, {4, 1.0f}, {0, 1.0f}};
  for (const auto& [n, k] : cases) EXPECT_FLOAT_EQ(MfbKeepFactor(n), k) << n;
}

TEST(LossFactor, TooFewChassisUnitsAreAllKept) {
  qUtlSeedRand(3);
  // Fewer units than n - 1: the chassis are left alone.
  const QMfbLoss loss = MfbCampaignLoss(chassisUnits(1, 0), {}, 3);
  EXPECT_TRUE(loss.chassisLost.empty());
  EXPECT_FLOAT_EQ(loss.tonsLost, 0.0f);
}

TEST(LossFactor, EquipmentThatWeighsNothingEndsTheLossAfterItsTries) {
  std::vector<QMfbStockEntry> items(1);
  items[0].kind = 1, items[0].units = 5, items[0].unitTons = 0.0f;
  qUtlSeedRand(5);
  const QMfbLoss loss = MfbCampaignLoss({}, items, 3);
  EXPECT_TRUE(loss.itemsLost.empty());
}

// A destroyed base in a campaign lowers the count and moves chassis to the
// lost items, reporting each.
TEST_F(FieldBaseTest, DestroyedBaseInACampaignPaysFromTheStock) {
  ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
  host.gameType = kGameCampaign;
  host.campaignCount = 3;
  CQInventory stock, lost;
  for (int i = 0; i < 8; ++i) stock.AddChassis(i % 2);
  host.stock = &stock;
  host.lost = &lost;
  reset();
  threeBases(1);
  qUtlSeedRand(41);
  bases[0]->ApplyDamage(nullptr, nullptr, 1.0e9f);
  EXPECT_EQ(host.campaignCount, 2);
  EXPECT_EQ(stock.CountChassis(), 4) << "min(4, ceil(0.7 x 8)) survive";
  EXPECT_EQ(lost.CountChassis(), 4);
  int chassisLines = 0;
  for (const std::string& line : host.printed)
    if (line.rfind("Chassis Lost: ", 0) == 0) ++chassisLines;
  EXPECT_EQ(chassisLines, 4);
  ASSERT_FALSE(host.printed.empty());
  EXPECT_EQ(host.printed.back(), "Lost 0.00 tons of equipment");
  // Destroyed again: nothing more is paid.
  bases[0]->Destroy();
  EXPECT_EQ(host.campaignCount, 2);
  qLocFreeLibrary();
}

}  // namespace
