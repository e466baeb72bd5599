// The frame clock and the small utilities.
#include <gtest/gtest.h>

#include "qutl_clock.h"
#include "qutl_misc.h"
#include "trov_test.h"

namespace {

class FrameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    qUtlClockEnableClamp(1);
    qUtlClockSetMinRate(8);
    qUtlClockReset();
  }
  void TearDown() override {
    qUtlClockEnableClamp(1);
    qUtlClockSetMinRate(8);
  }
  void tickAfter(uint32_t ms) {
    platTestAdvanceClock(ms);
    qUtlClockTick();
  }
  trovtest::PlatformScope platform;
};

TEST_F(FrameClock, ResetClearsTimesAndDeltas) {
  tickAfter(300);
  qUtlClockReset();
  EXPECT_EQ(qUtlClock.now, 0.0f);
  EXPECT_EQ(qUtlClock.realDelta, 0.0f);
  EXPECT_EQ(qUtlClock.realTotal, 0.0f);
  EXPECT_EQ(qUtlClock.frameDelta, 0.0f);
  EXPECT_EQ(qUtlClock.frameTotal, 0.0f);
  EXPECT_FLOAT_EQ(qUtlClock.maxDelta, 0.125f);
}

TEST_F(FrameClock, TicksFortyMillisecondsApart) {
  tickAfter(0);
  tickAfter(40);
  EXPECT_FLOAT_EQ(qUtlClock.realDelta, 0.04f);
  EXPECT_FLOAT_EQ(qUtlClock.frameDelta, 0.04f);
  EXPECT_FLOAT_EQ(qUtlClock.now - qUtlClock.last, 0.0f);  // last follows now
}

TEST_F(FrameClock, ASlowPassIsLimitedWhileTheLimitIsOn) {
  tickAfter(500);
  EXPECT_FLOAT_EQ(qUtlClock.realDelta, 0.5f);
  EXPECT_FLOAT_EQ(qUtlClock.frameDelta, 0.125f);
  EXPECT_EQ(qUtlClockEnableClamp(0), 0);
  tickAfter(500);
  EXPECT_FLOAT_EQ(qUtlClock.frameDelta, 0.5f);
  EXPECT_FLOAT_EQ(qUtlClock.realTotal, 1.0f);
  EXPECT_FLOAT_EQ(qUtlClock.frameTotal, 0.625f);
}

TEST_F(FrameClock, MinimumRateSetsTheLimit) {
  EXPECT_FLOAT_EQ(qUtlClockSetMinRate(20), 20.0f);
  EXPECT_FLOAT_EQ(qUtlClock.maxDelta, 0.05f);
  EXPECT_FLOAT_EQ(qUtlClockSetMinRate(0), 20.0f);
  EXPECT_FLOAT_EQ(qUtlClockSetMinRate(-3), 20.0f);
  EXPECT_FLOAT_EQ(qUtlClock.maxDelta, 0.05f);
  tickAfter(100);
  EXPECT_FLOAT_EQ(qUtlClock.frameDelta, 0.05f);
}

TEST_F(FrameClock, KeepsMillisecondResolutionFarFromTheStart) {
  tickAfter(10u * 24 * 3600 * 1000);  // ten days of running
  tickAfter(1);
  EXPECT_FLOAT_EQ(qUtlClock.realDelta, 0.001f);
}

struct HmsCase {
  float seconds;
  int32_t h, m, s;
};

TEST(SmallUtilities, SecondsToHoursMinutesSeconds) {
  const HmsCase cases[] = {
      {3725.9f, 1, 2, 5}, {0.0f, 0, 0, 0}, {59.99f, 0, 0, 59}, {60.0f, 0, 1, 0}, {90061.0f, 25, 1, 1},
  };
  for (const auto& c : cases) {
    int32_t h = -1, m = -1, s = -1;
    qUtlSecondsToHms(c.seconds, &h, &m, &s);
    EXPECT_EQ(h, c.h) << c.seconds;
    EXPECT_EQ(m, c.m) << c.seconds;
    EXPECT_EQ(s, c.s) << c.seconds;
  }
}

TEST(SmallUtilities, VideoActiveFlag) {
  EXPECT_EQ(qUtlSetVideoActive(1), 1);
  EXPECT_EQ(qUtlVideoActive(), 1);
  EXPECT_EQ(qUtlSetVideoActive(0), 0);
  EXPECT_EQ(qUtlVideoActive(), 0);
}

struct WinsockCase {
  uint16_t offered;
  int32_t major, minor;
  int result;
  int32_t outMajor, outMinor;
};

TEST(SmallUtilities, SocketLayerVersionCheck) {
  const WinsockCase cases[] = {
      {0x0202, 2, 0, 1, 2, 0},  // granted as asked: the numbers stay
      {0x0101, 2, 0, 0, 1, 1},  // only 1.1 offered: written back
      {0x0202, 1, 0, 0, 0, 0},  // 1.0 cannot start at all
  };
  for (const auto& c : cases) {
    PlatTestOptions o;
    o.socketLayerVersion = c.offered;
    trovtest::PlatformScope scope(o);
    int32_t major = c.major, minor = c.minor;
    EXPECT_EQ(qUtlCheckWinsock(&major, &minor), c.result);
    EXPECT_EQ(major, c.outMajor);
    EXPECT_EQ(minor, c.outMinor);
  }
}

}  // namespace
