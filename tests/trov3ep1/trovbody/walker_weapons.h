// Walker tests with the weapons' fixture types loaded into the test's world
// and the weapon engine stepped one frame at a time.
#pragma once

#include <string>

#include "walker_support.h"

namespace walkertest {

class WalkerWeaponsTest : public WalkerTest {
 protected:
  void TearDown() override {
    trovs.clear();
    unloadFixtureWeapons();
    WalkerTest::TearDown();
  }
  // The fixture's weapon types, with extra types added to its ballistics list.
  static void loadWeapons(gwNode* world, const std::string& extra = "") { loadFixtureWeapons(world, extra); }
  // One frame of 33 ms for the weapon engine.
  static void tick() { weaponFrame(); }
};

}  // namespace walkertest
