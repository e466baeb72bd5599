// The weapon engine's small world with the game's weapon-type extension
// loaded, and a mission clock the tests set.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "../../gameq/qWeapon/weapon_support.h"
#include "WeaponType.h"

namespace gameweapontest {

inline float& clockValue() {
  static float now = 0.0f;
  return now;
}
inline float testClock() { return clockValue(); }

inline std::string fixtureFile() {
  std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/weapons/weapons.qrd");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GameWeaponWorld : public weapontest::WeaponWorld {
 protected:
  void SetUp() override {
    WeaponWorld::SetUp();
    clockValue() = 0.0f;
    WeaponSetClock(testClock);
  }
  void TearDown() override {
    qWepClearAllProjectiles();
    qWepUnloadTypes(FreeWeaponTypeInfo);
    WeaponSetClock(nullptr);
    WeaponWorld::TearDown();
  }
  // Loads weapon text through the game's creation callback; its result.
  int loadGame(const std::string& text) {
    QRdrNode* t = qRdrParseMemory("weapons.qrd", text.data(), text.size());
    EXPECT_NE(t, nullptr) << qRdrLastError();
    return qWepLoadTypesFromTree(parent, t, CreateWeaponTypeInfo);
  }
  static CQWeaponTypeInfo* info(const char* name) { return WeaponTypeInfo(qWepFindType(name)); }
  // Live projectiles of a type.
  static int live(QWepType* type) {
    int n = 0;
    for (auto* p = static_cast<QWepProjectile*>(type->live); p; p = p->link)
      if (p->state != 0) ++n;
    return n;
  }
};

}  // namespace gameweapontest
