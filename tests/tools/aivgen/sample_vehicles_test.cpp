// The sample vehicle types: the observer's "stealth" entry and the tank,
// each read as the game's vehicle creation reads it (the entry's common
// values, then its dynamics list as the fourth element) into the ground
// vehicles' dynamics block: support and collision points from the file,
// every tuning key taken as a float.
#include <gtest/gtest.h>

#include <string>

#include "VehicleDynamics.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

const std::string kVehicles = std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/vehicle.qrd";

TEST(SampleVehicleTypes, EveryEntryGivesTheDynamicsTheGameNeeds) {
  const std::string text = trovtest::readFile(kVehicles);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  QRdrNode* tree = qRdrParseMemory("vehicle.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  struct Case {
    const char* type;
    int32_t mode;
    float maxSpeed, mass;
  } cases[] = {{"stealth", kDynModeBasic, 40.0f, 1.0f}, {"tank", kDynModeTrack, 16.0f, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QRdrNode* entry = qRdrFindKey(tree, c.type);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->type, kQRdrList);
    ASSERT_GE(qRdrListSize(entry), 5);
    EXPECT_NE(qRdrFindKey(entry, "common_mode"), nullptr);
    QRdrNode* dynamics = &entry->value.list[4];
    ASSERT_EQ(dynamics->type, kQRdrList);
    CQDynamicsBlock block;
    int32_t collisions = 0;
    ASSERT_TRUE(ReadDynamicsBlock(&block, nullptr, dynamics, c.type, c.type, &collisions));
    EXPECT_EQ(block.supportCount, kDynSupportPoints);
    EXPECT_EQ(collisions, kDynCollisionPoints);
    EXPECT_EQ(block.mode, c.mode);
    EXPECT_FLOAT_EQ(block.maxSpeed, c.maxSpeed);
    EXPECT_FLOAT_EQ(block.mass, c.mass);
    EXPECT_FLOAT_EQ(block.inverseMass, 1.0f / c.mass);
    // No tuning key of the entry is left as an integer.
    for (int i = 1; i < qRdrListSize(dynamics); ++i) EXPECT_NE(dynamics->value.list[i].type, kQRdrInt) << i;
  }
  // The first two top-level entries are the observer's, then the tank.
  ASSERT_GE(qRdrListSize(tree), 5);
  EXPECT_STREQ(tree->value.list[1].value.s, "stealth");
  qRdrFree(tree);
}

}  // namespace
