// The axis sources and the axis table's lines: which value each source
// reads, the dead zone, which sources may be offered and which role uses one.
#include <gtest/gtest.h>

#include <memory>

#include "AxisSources.h"
#include "TrovCommands.h"
#include "plat_test.h"
#include "qin.h"
#include "trov_test.h"

namespace {

class AxisSources : public testing::Test {
 protected:
  void SetUp() override {
    // One joystick with X, Y, Z, Rz and both sliders; the input module gives
    // its axes the range -1000..1000.
    platform = std::make_unique<trovtest::PlatformScope>(
        PlatTestOptions{.joysticks = 1, .joystickAxisMask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40 | 0x80});
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    table = gAxisTable;
  }
  void TearDown() override {
    gAxisTable = table;
    qInShutdown();
    platform.reset();
  }
  std::unique_ptr<trovtest::PlatformScope> platform;
  QAxisTable table{};
};

TEST_F(AxisSources, EachSourceReadsItsOwnValue) {
  QInJoyState joy{};
  joy.x = 500;
  joy.y = -250;
  joy.z = 1000;
  joy.rx = -1000;
  joy.ry = 100;
  joy.rz = 0;
  joy.slider[0] = 3000;
  joy.slider[1] = -7;
  for (int a = 0; a < 8; ++a) joy.velocity[a] = 10 * (a + 1);
  QInMouseState mouse{};
  mouse.nx = 0.25f;
  mouse.ny = -0.5f;
  mouse.nz = 0.75f;
  mouse.ndx = 1.5f;
  mouse.ndy = -2.0f;
  mouse.ndz = 4.0f;
  struct Case {
    int32_t source;
    float value, raw;
  };
  const Case cases[] = {
      {0, 0.0f, 0.0f},      {1, 0.5f, 10.0f},   {2, -0.25f, 20.0f},  {3, 1.0f, 30.0f},
      {4, -1.0f, 40.0f},    {5, 0.1f, 50.0f},   {6, 0.0f, 60.0f},    {7, 3000.0f, 70.0f},  // sliders unscaled
      {8, -7.0f, 80.0f},    {9, 0.25f, 1.5f},   {10, -0.5f, -2.0f},  {11, 0.75f, 4.0f},
      {12, 0.0f, 0.0f},     {-1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_FLOAT_EQ(AxisSourceValue(c.source, &joy, &mouse), c.value);
    EXPECT_FLOAT_EQ(AxisSourceRawValue(c.source, &joy, &mouse), c.raw);
    // Without the state a source needs, it reads 0.
    const bool joystick = c.source >= 1 && c.source <= 8;
    EXPECT_FLOAT_EQ(AxisSourceValue(c.source, joystick ? nullptr : &joy, joystick ? &mouse : nullptr), 0.0f);
    EXPECT_FLOAT_EQ(AxisSourceRawValue(c.source, joystick ? nullptr : &joy, joystick ? &mouse : nullptr), 0.0f);
  }
}

TEST_F(AxisSources, RowLineWithStrictDeadZone) {
  struct Case {
    QAxisRow row;
    int32_t z;  // joystick Z
    float value, raw;
  };
  const Case cases[] = {
      {{3, -0.5f, 0.5f, 0.05f}, -1000, 1.0f, 0.5f},
      {{3, -0.5f, 0.5f, 0.05f}, 1000, 0.0f, 0.5f},
      {{3, -0.5f, 0.5f, 0.05f}, 950, 0.0f, 0.5f},  // 0.025 lies inside the dead zone
      {{0, 1.0f, 0.3f, 0.05f}, 1000, 0.3f, 0.3f},  // no source: the intercept
      {{0, 1.0f, 0.01f, 0.05f}, 1000, 0.0f, 0.01f},
      {{0, 1.0f, 0.25f, 0.25f}, 0, 0.25f, 0.25f},    // exactly at the dead zone is outside it
      {{0, 1.0f, -0.25f, 0.25f}, 0, -0.25f, -0.25f},
  };
  QInJoyState joy{};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row.source << " " << c.z << " " << c.row.intercept);
    joy.z = c.z;
    gAxisTable.rows[kAxisThrottle] = c.row;
    EXPECT_NEAR(AxisMapValue(kAxisThrottle, &joy, nullptr), c.value, 1e-6f);
    EXPECT_NEAR(AxisMapValueRaw(kAxisThrottle, &joy, nullptr), c.raw, 1e-6f);
  }
  EXPECT_EQ(AxisMapValue(4, &joy, nullptr), 0.0f);
  EXPECT_EQ(AxisMapValue(-1, &joy, nullptr), 0.0f);
}

TEST_F(AxisSources, OnlyReportedJoystickAxesAndTheMouseAreOffered) {
  const bool expected[13] = {false, true, true, true, false, false, true, false, false, true, true, true, false};
  for (int32_t s = 0; s <= 12; ++s) EXPECT_EQ(AxisSourceAvailable(s), expected[s]) << s;
  EXPECT_FALSE(AxisSourceAvailable(-3));
}

TEST_F(AxisSources, RoleOfSourceAndNames) {
  gAxisTable.rows[0] = {3, 1, 0, 0};
  gAxisTable.rows[1] = {0, 1, 0, 0};
  gAxisTable.rows[2] = {10, 1, 0, 0};
  gAxisTable.rows[3] = {0, 1, 0, 0};
  EXPECT_EQ(AxisRoleOfSource(3), 0);
  EXPECT_EQ(AxisRoleOfSource(0), 1);  // the first role without an axis
  EXPECT_EQ(AxisRoleOfSource(10), 2);
  EXPECT_EQ(AxisRoleOfSource(9), kAxisRoleNone);
  EXPECT_EQ(kAxisRoleNone, 4);
  const char* names[13] = {"", "X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1", "X", "Y", "Z", ""};
  for (int32_t s = 0; s <= 12; ++s) EXPECT_STREQ(AxisSourceText(s), names[s]) << s;
}

}  // namespace
