// Weapon groups of a vehicle-less owner with their weapons on one muzzle
// node in the weapons' small world; the voice cues they play are recorded.
#pragma once

#include <vector>

#include "TrovLib.h"
#include "WeaponGroups.h"
#include "game_weapon_support.h"

namespace gameweapontest {

inline std::vector<int>& playedCues() {
  static std::vector<int> cues;
  return cues;
}
inline void recordCue(int cue) { playedCues().push_back(cue); }

class WeaponRig : public GameWeaponWorld {
 protected:
  void SetUp() override {
    GameWeaponWorld::SetUp();
    ASSERT_EQ(loadGame(fixtureFile()), 0);
    muzzle = group("muzzle");
    gwObject3DTranslate(muzzle, 50, 2, -10);
    gwNodeSetActive(muzzle, 1);
    ASSERT_EQ(gwNodeAddChild(world, muzzle), 0);
    gwSceneUpdate();
    groups = new CQWeaponGroups(nullptr);
    playedCues().clear();
    WeaponSetCuePlayer(recordCue);
  }
  void TearDown() override {
    delete groups;
    groups = nullptr;
    WeaponSetCuePlayer(nullptr);
    GameWeaponWorld::TearDown();
  }
  // A weapon of the catalogue name on the muzzle in a group, with units of ammunition.
  CQWeapon* add(const char* name, int group = 0, int units = 20) {
    CQWeapon* w = groups->AddWeapon(TrovLibFindWeapon(name), muzzle, nullptr, group);
    EXPECT_NE(w, nullptr) << name;
    if (w && units) WeaponAddAmmo(w, units);
    return w;
  }
  // One frame: the clock moves, the trigger is set and the groups update.
  void step(bool trigger, float dt = 0.05f) {
    clockValue() += dt;
    groups->SetTrigger(trigger);
    groups->Update(dt);
  }
  // Frames until the weapon's refire timer has run out.
  void cool(CQWeapon* w) {
    for (int i = 0; i < 400 && w->refireTimer > 0.0f; ++i) w->Update(0.05f);
  }

  gwNode* muzzle = nullptr;
  CQWeaponGroups* groups = nullptr;
  const QVec3 ahead{50, 2, -60};
  const QVec3 behind{50, 2, 40};
};

}  // namespace gameweapontest
