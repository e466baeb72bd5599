// Walker tests with the weapons' fixture types loaded into the test's world
// and the weapon engine stepped one frame at a time.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "WeaponType.h"
#include "qrdr.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qwep.h"
#include "walker_support.h"

namespace walkertest {

class WalkerWeaponsTest : public WalkerTest {
 protected:
  void TearDown() override {
    trovs.clear();
    qWepClearAllProjectiles();
    qWepUnloadTypes(FreeWeaponTypeInfo);
    qWepResetHitRecords();
    WalkerTest::TearDown();
  }
  // The fixture's weapon types, with extra types added to its ballistics list.
  void loadWeapons(gwNode* world, const std::string& extra = "") {
    std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/weapons/weapons.qrd");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (!extra.empty()) text.insert(text.rfind("))"), extra);
    gwNode* parent = gwObject3DNew();
    gwNodeSetName(parent, "weapons");
    gwNodeSetActive(parent, 1);
    ASSERT_EQ(gwNodeAddChild(world, parent), 0);
    qWepInit();
    QRdrNode* t = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(qWepLoadTypesFromTree(parent, t, CreateWeaponTypeInfo), 0);
  }
  // One frame of 33 ms for the weapon engine.
  static void tick() {
    platTestAdvanceClock(33);
    qUtlClockTick();
    weapon_tick(qWepTickNode());
    gwSceneUpdate();
    ++qVidFrameCount;
  }
};

}  // namespace walkertest
