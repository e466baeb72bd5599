// A headless test mission: level generated ground with a wall and a ledge,
// the player's Trov under a scripted controller that walks it toward a
// standing enemy Trov and pulls the trigger once in range.
#pragma once

#include <algorithm>
#include <cmath>

#include "../trovbody/walker_support.h"

namespace missiontest {

// The walker's own loadout: a particle cannon and an AC10 with a bin.
inline const char* const kWalkerLoadout =
    "  PPC ((DAMAGE 10.0) (RANGE 540.0) (VELOCITY 300.0) (FIRE_RATE 0.3))\n"
    "  AC10 ((DAMAGE 10.0) (RANGE 450.0) (VELOCITY 200.0) (FIRE_RATE 0.4) (MASS (sphere (12.0 7) ammo 10)))\n";

// Steers toward a point: turns until the point lies ahead, then walks;
// stops and fires inside the firing range.
class ScriptedController : public walkertest::HeldController {
 public:
  int Update(float) override {
    if (!own || !goal) return 1;
    QVec3 at{0, 0, 0}, there{0, 0, 0};
    TrovGetPosition(own, &at);
    TrovGetPosition(goal, &there);
    const QVec3 d{there.x - at.x, 0.0f, there.z - at.z};
    distance = std::sqrt(d.x * d.x + d.z * d.z);
    // The goal in the Trov's own frame (forward is -z).
    QQuat inv = own->orientation;
    inv.x = -inv.x;
    inv.y = -inv.y;
    inv.z = -inv.z;
    QVec3 local{0, 0, 0};
    qQuatRotate(&inv, &d, &local);
    const float bearing = std::atan2(-local.x, -local.z);  // positive: to the left
    turn = std::fabs(bearing) > 0.05f ? std::clamp(bearing * 2.0f, -1.0f, 1.0f) : 0.0f;
    const bool inRange = distance < fireRange;
    throttle = inRange ? 0.0f : (std::fabs(bearing) < 0.6f ? 0.6f : 0.0f);
    firing = inRange && std::fabs(bearing) < 0.2f;
    // A held trigger fires once; a pilot who wants more pulls again.
    own->triggerByte = firing && (!pulse || (++pulls & 1)) ? 1 : 0;
    return 1;
  }
  float GetThrottleTarget() override { return throttle; }
  CQTrov* own = nullptr;
  CQTrov* goal = nullptr;
  float fireRange = 40.0f;
  float distance = 0.0f;
  bool firing = false;
  bool pulse = false;
  int pulls = 0;
};

class MissionTest : public walkertest::WalkerTest {
 protected:
  // The ground, a wall to the side of the course and a ledge beyond the enemy.
  void build() {
    gwNode* w = ground(0.0f);
    // Weapon types first: the Trovs mount theirs when they are made.
    if (armed) walkertest::loadFixtureWeapons(w, extraWeapons);
    const float x = kCentreX, z = kCentreZ;
    const QVec3 wall[4] = {{x + 30, 20, z + 60}, {x + 30, -5, z + 60}, {x + 30, -5, z - 60}, {x + 30, 20, z - 60}};
    addSurface(w, "wall", wall, 0);
    addFloor(w, x - 40, z - 110, x + 40, z - 90, 2.0f, 0);
    player = make("striker");
    enemy = make("target");
    if (!player || !enemy) return;
    const QVec3 start{x, 0.0f, z + 80.0f}, goalAt{x + 10.0f, 0.0f, z - 40.0f};
    player->SetPlacement(&start, 0.0f);
    enemy->SetPlacement(&goalAt, 0.0f);
    auto c = std::make_unique<ScriptedController>();
    script = c.get();
    script->own = player;
    script->goal = enemy;
    player->controller = c.get();
    controllers.push_back(std::move(c));
    settle(player, 3);
    settle(enemy, 3);
    // Shots hit what stands in the world.
    if (armed) {
      gwWorldAddChild(w, player->node);
      gwWorldAddChild(w, enemy->node);
      world = w;
    }
  }
  // Frames of the player's update at 30 per second (the enemy stands).
  void run(int frames) {
    for (int i = 0; i < frames; ++i) player->Update(1.0f / 30.0f);
  }
  void TearDown() override {
    if (world)
      for (CQTrov* t : {player, enemy})
        if (t && t->node) gwWorldRemoveChild(world, t->node);
    trovs.clear();
    if (armed) walkertest::unloadFixtureWeapons();
    WalkerTest::TearDown();
  }
  CQTrov* player = nullptr;
  CQTrov* enemy = nullptr;
  ScriptedController* script = nullptr;
  bool armed = false;
  gwNode* world = nullptr;
  std::string extraWeapons;
};

// The same mission with both Trovs carrying the walker's own loadout.
class ArmedMissionTest : public MissionTest {
 protected:
  void SetUp() override {
    armed = true;
    extraWeapons = kWalkerLoadout;
    MissionTest::SetUp();
  }
};

}  // namespace missiontest
