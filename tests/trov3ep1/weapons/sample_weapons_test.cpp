// The sample data's weapon file read through the game's weapon-type reader:
// its types are catalogue weapons with a mass for both tech bases, three
// beams and a projectile, and each type's heat is its own, not the glow of
// its impact.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "TrovLib.h"
#include "game_weapon_support.h"

namespace {

std::string sampleFile() {
  std::ifstream in(std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/weapons.qrd");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SampleWeapons : public gameweapontest::GameWeaponWorld {};

TEST_F(SampleWeapons, CatalogueTypesWithMassesForBothTechBases) {
  const std::string text = sampleFile();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(loadGame(text), 0);
  struct Case {
    const char* name;
    bool beam;
    float heatPerShot;
  };
  const Case cases[] = {{"ERLaser_Medium", true, 0.06f},
                        {"ERLaser_Large", true, 0.12f},
                        {"PulseLaser_Medium", true, 0.05f},
                        {"SRM4", false, 0.01f}};
  int beams = 0, projectiles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWepType* type = qWepFindType(c.name);
    ASSERT_NE(type, nullptr);
    const int index = TrovLibFindWeapon(c.name);
    ASSERT_GE(index, 0) << "not a catalogue weapon";
    EXPECT_TRUE(TrovLibWeaponHasVariant(index, 1) && TrovLibWeaponHasVariant(index, 2));
    CQWeaponTypeInfo* w = info(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->weaponIndex, index);
    for (int tech : {1, 2}) {
      EXPECT_GT(TrovLibGetWeaponMass(index, tech), 0.0f) << "tech " << tech;
      EXPECT_GT(TrovLibGetWeaponSlots(index, 0, tech), 0) << "tech " << tech;
    }
    // The type's own HEAT, not the impact's glow key of the same name.
    EXPECT_FLOAT_EQ(w->heatPerShot, c.heatPerShot);
    EXPECT_EQ((type->flags & kQWepBeam) != 0, c.beam);
    (c.beam ? beams : projectiles)++;
    EXPECT_EQ(TrovLibWeaponUsesAmmo(index), !c.beam);
    if (!c.beam) {
      EXPECT_GT(TrovLibGetAmmoMass(index), 0.0f);
    }
  }
  EXPECT_EQ(beams, 3);
  EXPECT_EQ(projectiles, 1);
  // The beams glow where they hit.
  EXPECT_NE(qWepFindType("ERLaser_Large")->flags & kQWepHeat, 0u);
}

// A beam's charge is its refire interval times its fire time in units, one
// or more drained a frame: with the interval of a projectile's fire rate
// the charge is a unit or two and the beam lives a frame. Its heat is on the
// heat model's scale (shutdown near 1.0), below what a computer pilot takes
// for one shot, or the pilots never fire it.
TEST_F(SampleWeapons, BeamsBurnForTheirFireTimeAndHeatWithinWhatAPilotFires) {
  ASSERT_EQ(loadGame(sampleFile()), 0);
  constexpr float kFrame = 1.0f / 30.0f;
  constexpr float kPilotShotLimit = 1.5f;
  for (const char* name : {"ERLaser_Medium", "ERLaser_Large", "PulseLaser_Medium", "SRM4"}) {
    SCOPED_TRACE(name);
    QWepType* type = qWepFindType(name);
    CQWeaponTypeInfo* w = info(name);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->heatPerShot, 0.0f);
    EXPECT_LT(w->heatPerShot * (type->flags & kQWepBeam ? 1.0f : 4.0f), 0.2f) << "a shot or a salvo";
    EXPECT_LT(w->heatPerShot, kPilotShotLimit);
    if (!(type->flags & kQWepBeam)) continue;
    const int capacity = static_cast<int>(type->fireInterval * w->fireTime);
    const int perFrame = std::max(1, static_cast<int>(type->fireInterval * kFrame));
    const int frames = (capacity + perFrame - 1) / perFrame;
    EXPECT_NEAR(frames * kFrame, w->fireTime, 3 * kFrame) << capacity << " units, " << perFrame << " a frame";
    EXPECT_GT(w->rechargeRate, 0.0f);
  }
}

TEST_F(SampleWeapons, AnotherVersionLoadsNothing) {
  std::string text = sampleFile();
  const size_t at = text.find("(VERSION 2)");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 11, "(VERSION 3)");
  EXPECT_EQ(loadGame(text), -1);
  EXPECT_EQ(qWepFindType("SRM4"), nullptr);
  EXPECT_FLOAT_EQ(TrovLibGetWeaponMass(TrovLibFindWeapon("SRM4"), 2), 0.0f);
}

}  // namespace
