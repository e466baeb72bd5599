// A Trov's heat: how fast it sheds heat, the warning and shutdown states with
// the override, cook-offs and heat death; and the rules of damage, kill
// scores, stability and the field base's armour repair.
#pragma once

#include <cstdint>

// What the heat model reads each frame besides the heat itself.
struct QTrovHeatInputs {
  bool shutDown = false;    // shut down or a shutdown requested
  bool jumping = false, masc = false, onLava = false;
  bool inWater = false;     // the water stands above the Trov's feet
  float throttle = 0.0f;    // the controller's smoothed throttle
  float ambientTemperature = 0.0f;  // the world's key; 0 when missing
  float dissipationFactor = 1.0f;   // the heat sinks'
  bool managed = true;      // heat management on, or a multiplayer game
};

// What one heat step asks the Trov to do.
enum : uint32_t {
  kTrovHeatWarn = 1u << 0,          // play the heat warning
  kTrovHeatShutdownWarn = 1u << 1,  // play the shutdown warning
  kTrovHeatShutDown = 1u << 2,      // power down
  kTrovHeatPowerUp = 1u << 3,       // power up again
  kTrovHeatSecondWarn = 1u << 4,    // the second heat warning
  kTrovHeatCookOff = 1u << 5,       // an ammunition bin cooks off
  kTrovHeatDeath = 1u << 6,         // dies of heat
  kTrovHeatCritical = 1u << 7,      // the death blows the Trov up
  kTrovHeatStopWarnings = 1u << 8,
  kTrovHeatOverrideOn = 1u << 9,    // the override was just set
};

// The heat state of one Trov: W the warning state, S the shutdown state, O
// the override, T1-T3 the timers on the game clock.
struct CQTrovHeat {
  float heat = 0.0f, pending = 0.0f, rate = 0.02f, coolant = 1.0f;
  int warning = 0, shutdownState = 0;
  bool override_ = false, heatShutdown = false;
  float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;

  // The dissipation rate of this frame.
  static float Rate(const QTrovHeatInputs& in);
  // One frame: sheds and adds heat, then runs the states; `draw` gives
  // uniform numbers in 0..1. Returns what the Trov must do (kTrovHeat*).
  uint32_t Step(float dt, float clock, const QTrovHeatInputs& in, float (*draw)());
  // One unit of coolant removes up to two of heat.
  void FlushCoolant();
  // Whether the override was taken (only while warning).
  bool SetOverride(bool on);

 private:
  uint32_t RunStates(float clock, bool shutDown, float (*draw)());
};

// The kill score of a Trov victim by weight class (0 light .. 3 assault);
// a victim of the chassis with plain effects always scores 100.
int TrovKillScore(int weightClass, bool plainChassis);

// The knockback thresholds of a Trov, kept in their construction ratios
// (T100 = 0.8 b x 40, T10 = 0.8 b x 10) when a gyro critical scales b.
struct CQTrovStability {
  float base = 0.47f;
  float heavy = 15.04f, light = 3.76f;
  void Scale(float factor);
  float Threshold(float tonnage) const;
};

// The half-tons of armour a campaign repair takes from the stock for the
// missing points, and the armour fraction it restores: no more than the
// half-tons taken pay for.
struct QTrovArmourRepair {
  int halfTons = 0;
  int pointsRestored = 0;
};
QTrovArmourRepair TrovArmourRepair(int missingPoints, float pointsPerTon, int halfTonsInStock);
// Restored points spread over parts by what each lacks (lacking[i] points);
// writes each part's share into out.
void TrovSpreadRepair(const int* lacking, int count, int points, int* out);

// The rounds a repair adds to a bin missing `missing` of them: all when free;
// in a campaign what the stock's ammunition of the weapon allows (all from an
// unlimited item, none without one), taken from the stock.
class CQInventory;
int TrovAmmoTopUp(int missing, bool campaign, CQInventory* stock, int weaponIndex);
