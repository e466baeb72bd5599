// The heat model on a manual clock, and the damage, score, stability and
// repair rules beside it.
#include <gtest/gtest.h>

#include "TrovHeat.h"

namespace {

// These replace the random draw in Step. A low draw keeps the chance of heat death from coming
// true, a high one lets it happen.
float never() { return 0.0f; }
float always() { return 0.99f; }

// Step reports events as bits and leaves acting on them to its caller, so this harness keeps the
// shutdown state and hands it back on the next frame.
struct Clocked {
  CQTrovHeat h;
  QTrovHeatInputs in;
  float clock = 10.0f;
  bool shutDown = false;
  uint32_t seen = 0;
  // -1 means not seen yet; the clock starts at 10, so a recorded time is above zero.
  float shutAt = -1.0f, upAt = -1.0f, warnAt = -1.0f;
  // The heat is held where the test puts it: nothing sheds it.
  Clocked() { in.dissipationFactor = 0.0f; }
  // Frames of 0.1 s with the heat held at a value.
  void hold(float heat, float seconds, float (*draw)() = never) {
    // The small slack stops rounding in the summed 0.1 steps from adding an extra frame.
    for (float s = 0.0f; s < seconds - 1e-4f; s += 0.1f) {
      clock += 0.1f;
      // Set again before each step, so whatever Step did to the heat last frame is lost.
      h.heat = heat;
      in.shutDown = shutDown;
      const uint32_t out = h.Step(0.1f, clock, in, draw);
      seen |= out;
      if ((out & kTrovHeatWarn) && warnAt < 0) warnAt = clock;
      if (out & kTrovHeatShutDown) {
        shutDown = true;
        shutAt = clock;
      }
      if (out & kTrovHeatPowerUp) {
        shutDown = false;
        upAt = clock;
      }
    }
  }
};

TEST(HeatModel, WarningShutdownFourSecondsLaterAndPowerUpAtFourTenths) {
  Clocked c;
  c.hold(0.75f, 1.0f);
  EXPECT_TRUE(c.seen & kTrovHeatWarn);
  EXPECT_FALSE(c.seen & kTrovHeatShutdownWarn);
  // Taken before the first frame at 0.96, which ends 0.1 s later; hence the + 0.1 in the check
  // below, whose tolerance allows for a whole frame.
  const float warnStart = c.clock;
  c.hold(0.96f, 0.1f);
  EXPECT_TRUE(c.seen & kTrovHeatShutdownWarn);
  c.hold(0.96f, 3.8f);
  EXPECT_LT(c.shutAt, 0.0f);
  c.hold(0.96f, 0.5f);
  ASSERT_GT(c.shutAt, 0.0f);
  EXPECT_NEAR(c.shutAt - (warnStart + 0.1f), 4.0f, 0.15f);
  // Cooling but not yet at 0.4: it stays down.
  c.hold(0.5f, 5.0f);
  EXPECT_LT(c.upAt, 0.0f);
  c.hold(0.4f, 0.2f);
  EXPECT_GT(c.upAt, 0.0f);
}

TEST(HeatModel, OverrideHoldsOffShutdownUntilOnePointFive) {
  Clocked c;
  c.hold(0.75f, 0.5f);
  // The override is accepted only while a warning runs, so the heat is held at 0.75 first.
  ASSERT_TRUE(c.h.SetOverride(true));
  c.hold(1.2f, 12.0f);
  EXPECT_LT(c.shutAt, 0.0f);
  EXPECT_TRUE(c.seen & kTrovHeatSecondWarn);
  EXPECT_TRUE(c.seen & kTrovHeatCookOff);
  EXPECT_FALSE(c.seen & kTrovHeatDeath);
  // A single frame at 1.5 is enough, override or not.
  c.hold(1.5f, 0.1f);
  EXPECT_GT(c.shutAt, 0.0f);
  // No override outside a warning.
  CQTrovHeat cold;
  EXPECT_FALSE(cold.SetOverride(true));
}

TEST(HeatModel, OverriddenTrovRisksHeatDeath) {
  Clocked c;
  c.hold(0.75f, 0.5f);
  ASSERT_TRUE(c.h.SetOverride(true));
  c.hold(1.2f, 16.0f, always);
  EXPECT_TRUE(c.seen & kTrovHeatDeath);
  EXPECT_FALSE(c.seen & kTrovHeatCritical);
}

TEST(HeatModel, TwoUnitsOfHeatKillAtOnce) {
  Clocked c;
  c.hold(2.0f, 0.1f);
  EXPECT_TRUE(c.seen & kTrovHeatDeath);
  EXPECT_TRUE(c.seen & kTrovHeatCritical);
  // The harness put 2.0 in before the step, so the zero is Step's own doing.
  EXPECT_EQ(c.h.heat, 0.0f);
}

// The factors multiply: water gives 8 and full throttle 0.6, together 4.8. Half throttle still
// costs nothing.
TEST(HeatModel, DissipationFactors) {
  struct Case {
    bool shutDown, water;
    float throttle, rate;
  } cases[] = {{false, false, 0.0f, 1.0f}, {false, false, 0.5f, 1.0f}, {false, false, 1.0f, 0.6f},
               {false, true, 0.0f, 8.0f},  {true, false, 0.0f, 3.0f},  {false, true, 1.0f, 4.8f}};
  for (const Case& c : cases) {
    QTrovHeatInputs in;
    in.ambientTemperature = 1.0f;
    in.shutDown = c.shutDown;
    in.inWater = c.water;
    in.throttle = c.throttle;
    EXPECT_NEAR(CQTrovHeat::Rate(in), c.rate, 1e-5f);
  }
  QTrovHeatInputs missing;
  EXPECT_NEAR(CQTrovHeat::Rate(missing), 0.05f, 1e-6f);
}

TEST(HeatModel, UnmanagedHeatStaysZeroAndNeverWarns) {
  CQTrovHeat h;
  QTrovHeatInputs in;
  in.managed = false;
  uint32_t seen = 0;
  for (int i = 0; i < 50; ++i) {
    // Heat is offered on every frame, 25 units in all, and none of it may reach the total.
    h.pending = 0.5f;
    seen |= h.Step(0.1f, static_cast<float>(i), in, never);
  }
  EXPECT_EQ(h.heat, 0.0f);
  EXPECT_EQ(seen, 0u);
}

// Only the coolant needed is spent: 1.5 of heat takes 0.75 and leaves 0.25. Half a unit removes
// 1.0 and runs out, and a cold Trov spends none.
TEST(HeatModel, CoolantFlushRemovesTwiceItsAmount) {
  struct Case {
    float heat, coolant, heatAfter, coolantAfter;
  } cases[] = {{1.5f, 1.0f, 0.0f, 0.25f}, {1.5f, 0.5f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    CQTrovHeat h;
    h.heat = c.heat;
    h.coolant = c.coolant;
    h.FlushCoolant();
    EXPECT_FLOAT_EQ(h.heat, c.heatAfter);
    EXPECT_FLOAT_EQ(h.coolant, c.coolantAfter);
  }
}

TEST(KillScore, ByWeightClass) {
  EXPECT_EQ(TrovKillScore(0, false), 300);
  EXPECT_EQ(TrovKillScore(1, false), 400);
  EXPECT_EQ(TrovKillScore(2, false), 500);
  EXPECT_EQ(TrovKillScore(3, false), 700);
  // Classes above 3 score as class 3.
  EXPECT_EQ(TrovKillScore(9, false), 700);
  EXPECT_EQ(TrovKillScore(1, true), 100);
}

TEST(Stability, GyroCriticalLowersBothThresholdsAlike) {
  CQTrovStability s;
  EXPECT_NEAR(s.Threshold(10.0f), 3.76f, 1e-5f);
  EXPECT_NEAR(s.Threshold(100.0f), 15.04f, 1e-4f);
  // Both limits take the same factor, so their ratio stays at 4.
  s.Scale(0.85f);
  EXPECT_NEAR(s.light, 3.76f * 0.85f, 1e-4f);
  EXPECT_NEAR(s.heavy, 15.04f * 0.85f, 1e-4f);
  EXPECT_NEAR(s.heavy / s.light, 4.0f, 1e-4f);
}

// Stock counts half tons: 32 points at 16 per ton are 2 tons, so 4 of them, while 2 pay for 16
// points.
TEST(ArmourRepair, RestoresOnlyWhatTheStockPaysFor) {
  struct Case {
    int missing;
    float perTon;
    int stock, halfTons, restored;
  } cases[] = {
      {32, 16.0f, 10, 4, 32},  // enough stock: all of it
      {32, 16.0f, 2, 2, 16},   // half the stock: half the points
      {32, 16.0f, 0, 0, 0},    // nothing in stock: nothing restored
      {0, 16.0f, 10, 0, 0},
  };
  for (const Case& c : cases) {
    const QTrovArmourRepair r = TrovArmourRepair(c.missing, c.perTon, c.stock);
    EXPECT_EQ(r.halfTons, c.halfTons) << c.missing << " " << c.stock;
    EXPECT_EQ(r.pointsRestored, c.restored) << c.missing << " " << c.stock;
  }
  const int lacking[3] = {30, 10, 0};
  int out[3];
  // Points are shared by what each part lacks: 30 of 40 gets 15 of the 20. With 7 the shares are
  // 5.25 and 1.75, so only the exact sum and a part's limit are checked.
  TrovSpreadRepair(lacking, 3, 20, out);
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[2], 0);
  TrovSpreadRepair(lacking, 3, 7, out);
  EXPECT_EQ(out[0] + out[1] + out[2], 7);
  EXPECT_LE(out[1], 10);
}

}  // namespace
