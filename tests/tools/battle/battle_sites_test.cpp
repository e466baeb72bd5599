// The fixed defences of a campaign mission loaded from the staged tree by
// the game's loader: mission 5 on c1, whose turrets and power station stand
// on nodes the world maker placed south of the arena. The turrets bind to
// their trees (base, gun, fire points, weapon, destroy animation), the power
// station to its damageable animation; the station destroyed by weapons
// sets its valve and decides its secondary objective; a turret turns
// toward the player's Trov standing in range, fires at it, and falls to
// weapons once its health is gone. A base round on mp1 of c1 with the field
// bases on binds both sides' bases as its base targets and places the field
// base's stations from the scene's template.
#include <algorithm>
#include <cmath>

#include "AiNetwork.h"
#include "FieldBase.h"
#include "FieldBaseStations.h"
#include "GameState.h"
#include "MultiplayerGame.h"
#include "Objectives.h"
#include "Pilot.h"
#include "Target.h"
#include "Turret.h"
#include "TrovController.h"
#include "Trov.h"
#include "Valve.h"
#include "Waynet.h"
#include "battle_fixture.h"
#include "gcls.h"
#include "mission_sites.h"
#include "qeff.h"
#include "qwep.h"

namespace {

using battletest::BattleLoad;

class DefendedMission : public missionharness::FixtureGame {
 public:
  const char* GetMissionName() override { return "m5"; }
  // The mission's own objectives, as the campaign reads them.
  bool ReadObjectives(char** desc, CQObjectiveList** primary, CQObjectiveList** secondary, CQObjectiveList** final,
                      CQObjectiveList** fail) override {
    return CQGameType::ReadObjectives(desc, primary, secondary, final, fail);
  }
};

class DefencesInMission : public BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    defended.typeId = kGameCampaign;
    engine.host.game = &defended;
    // The player's own Trov, for the turrets to aim at.
    CurrentPilot = &pilot;
    engine.host.realVehicle = true;
  }
  void TearDown() override {
    engine.Close();  // the mission and the player's Trov go
    CurrentPilot = nullptr;
    CQPlayerTrovController::Destroy();
    BattleLoad::TearDown();
  }
  void loadAndLaunch() {
    ASSERT_TRUE(engine.LoadOnLoaderThread());
    ASSERT_TRUE(engine.Launch(&core));
  }
  CQTurret* turret(const char* node) {
    for (CQTurret* t : Turrets())
      if (t->GetNode() && std::strcmp(t->GetNode()->name, node) == 0) return t;
    return nullptr;
  }
  // A weapon's hit on the node as the weapons module delivers it.
  static void hitNode(gwNode* node, float damage) {
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(qWepNodeHasHitRecord(node)) << node->name << " has no hit callback: weapons pass through it";
    gwDIHit hit{};
    hit.node = node;
    gwNodeGetWorldPosition(node, &hit.point);
    qWepDispatchHit(nullptr, nullptr, nullptr, &hit, damage, nullptr);
  }
  CQTarget* powerStation() {
    CQTargetable* t = FindTargetableByName(worldshape::kPowerHouse.node);
    return dynamic_cast<CQTarget*>(t);
  }
  DefendedMission defended;
  CQPilot pilot{"Orlen Vasque"};
};

TEST_F(DefencesInMission, TurretsAndThePowerStationBindToTheirNodes) {
  ASSERT_NO_FATAL_FAILURE(loadAndLaunch());
  ASSERT_EQ(Turrets().size(), static_cast<size_t>(worldshape::kTurretSites));
  for (const worldshape::Site& site : worldshape::kTurrets) {
    SCOPED_TRACE(site.node);
    CQTurret* t = turret(site.node);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flag, 1) << "no active healthy node";
    // In the player's zones, so the contact pass updates it.
    EXPECT_TRUE(t->IsActive());
    EXPECT_NE(t->healthyNode, nullptr);
    EXPECT_NE(t->baseNode, nullptr);
    EXPECT_NE(t->gunNode, nullptr);
    EXPECT_EQ(t->firePointCount, 2);
    EXPECT_NE(t->firePointNodes[0], nullptr);
    EXPECT_NE(t->firePointNodes[1], nullptr);
    EXPECT_NE(t->weaponType, nullptr) << "the weapon type is not in the database's weapons";
    // Without a destroy animation weapons could not hurt the turret.
    ASSERT_NE(t->destroyAnim, nullptr);
    EXPECT_STREQ(qEffAnimGetName(t->destroyAnim), "turret_destroy");
    EXPECT_FLOAT_EQ(t->detectionRange, 260.0f);
  }
  CQTarget* station = powerStation();
  ASSERT_NE(station, nullptr);
  ASSERT_NE(station->targetParams.destroyAnim, nullptr) << "the destroy animation is not on the station's node";
  EXPECT_EQ(qEffAnimGetRootNode(station->targetParams.destroyAnim), station->node);
  EXPECT_FLOAT_EQ(station->targetParams.maxHealth, 300.0f);
  EXPECT_EQ(station->targetParams.mpBaseSide, -1);
  EXPECT_FALSE(station->IsHiddenFromDisplays());
  // The multiplayer bases are scenery in a campaign: nothing binds them.
  EXPECT_EQ(FindTargetableByName(worldshape::kBases[0].node), nullptr);
  core.Exit();
  ASSERT_TRUE(gUnload.UnloadMission(true));
}

TEST_F(DefencesInMission, ThePowerStationDestroyedSetsItsValveAndDecidesItsObjective) {
  ASSERT_NO_FATAL_FAILURE(loadAndLaunch());
  CQTarget* station = powerStation();
  ASSERT_NE(station, nullptr);
  CQValve* valve = CQValve::Find("m5_power");
  ASSERT_NE(valve, nullptr);
  ASSERT_NE(gUnload.secondary, nullptr);
  ASSERT_EQ(gUnload.secondary->children.size(), 2u) << "the scout and the power station";
  CQObjective* objective = gUnload.secondary->children[1];
  EXPECT_FALSE(objective->Test());

  // Weapons reach it through the hit callback on its node, which the
  // station took over from its animation. A hit short of its health leaves
  // it standing and the valve shut.
  ASSERT_NO_FATAL_FAILURE(hitNode(station->node, 200.0f));
  EXPECT_EQ(valve->GetValue(), 0);
  EXPECT_TRUE(station->IsActive());
  EXPECT_FALSE(objective->Test());
  EXPECT_FLOAT_EQ(station->targetParams.currentHealth, 100.0f);
  ASSERT_NO_FATAL_FAILURE(hitNode(station->node, 150.0f));
  EXPECT_EQ(valve->GetValue(), 1);
  EXPECT_TRUE(station->isDestroyed);
  EXPECT_TRUE(objective->Test());
  EXPECT_FALSE(objective->failed);
  core.Exit();
  ASSERT_TRUE(gUnload.UnloadMission(true));
}

TEST_F(DefencesInMission, ATurretTurnsTowardThePlayersTrovInRangeFiresAndFallsToWeapons) {
  ASSERT_NO_FATAL_FAILURE(loadAndLaunch());
  CQTrov* player = pilot.GetVehicle();
  ASSERT_NE(player, nullptr);
  // The Trov walks up north of the guns, 150 m from the nearer one.
  const QVec3 near{1024.0f, 0.0f, -750.0f};
  player->SetPlacement(&near, 0.0f);
  // The nearer turret to the player's start.
  CQTurret* t = turret(worldshape::kTurrets[0].node);
  ASSERT_NE(t, nullptr);
  const float rest[3] = {t->aimDirection.x, t->aimDirection.y, t->aimDirection.z};
  const float fired = t->nextFireTime;
  ASSERT_TRUE(playFrames(150));
  EXPECT_TRUE(t->hasTarget) << "the turret found nothing to aim at";
  EXPECT_GT(std::fabs(t->aimDirection.x - rest[0]) + std::fabs(t->aimDirection.z - rest[2]), 0.05f);
  // Its aim swung toward the Trov: in the turret's frame the Trov lies
  // ahead of it (north, -z) and to its right (east, +x).
  EXPECT_GT(t->aimDirection.x, 0.0f);
  EXPECT_LT(t->aimDirection.z, 0.0f);
  EXPECT_GT(t->nextFireTime, fired) << "no shot went out";
  // Shot to pieces: its health gone, it stops.
  ASSERT_NO_FATAL_FAILURE(hitNode(t->GetNode(), 100.0f));
  EXPECT_EQ(t->flag, 1);
  ASSERT_NO_FATAL_FAILURE(hitNode(t->GetNode(), 100.0f));
  EXPECT_EQ(t->flag, 0) << "the turret outlived its health";
  EXPECT_FALSE(t->IsActive());
  core.Exit();
  ASSERT_TRUE(gUnload.UnloadMission(true));
}

class BaseRound : public BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    CurrentPilot = &pilot;
    round = static_cast<CQMultiplayerGame*>(pilot.SetGameType(kGameMultiplayer));
    ASSERT_NE(round, nullptr);
    round->databaseId = 0;
    round->missionIndex = 1;
    round->gameKind = 4;  // both sides' bases are targets
    round->mobileFieldBases = 1;
    engine.host.game = round;
  }
  void TearDown() override {
    engine.Close();
    CurrentPilot = nullptr;
    CQPlayerTrovController::Destroy();
    BattleLoad::TearDown();
  }
  CQPilot pilot{"Orlen Vasque"};
  CQMultiplayerGame* round = nullptr;
};

TEST_F(BaseRound, BindsBothSidesBasesAndPlacesTheStations) {
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  for (int side = 1; side <= 2; ++side) {
    const char* node = worldshape::kBases[side - 1].node;
    SCOPED_TRACE(node);
    auto* base = dynamic_cast<CQTarget*>(FindTargetableByName(node));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->targetParams.mpBaseSide, side);
    ASSERT_NE(base->targetParams.destroyAnim, nullptr);
    // Walkers running into a base leave it whole; weapons wear it down.
    EXPECT_FLOAT_EQ(base->OnCollide(500.0f), 900.0f);
    base->OnHit(300.0f);
    EXPECT_NEAR(base->GetHealthRatio(), 600.0f / 900.0f, 1e-4f);
  }
  CQMcbWaynet* stations = McbWaynetFind();
  ASSERT_NE(stations, nullptr) << "the map's station network made no nav points";
  ASSERT_EQ(stations->Count(), worldshape::kStations);
  for (int i = 0; i < worldshape::kStations; ++i) {
    const std::string name = "mfb_station_0" + std::to_string(4 + i);
    SCOPED_TRACE(name);
    const CQNavPoint* nav = stations->GetNav(i);
    EXPECT_STREQ(nav->label, name.c_str());
    EXPECT_TRUE(nav->fixed) << "a round has no field base: the pad serves as a bay";
    gwNode* pad = gwListFindByName(kGwListAll, name.c_str());
    ASSERT_NE(pad, nullptr);
    float x = 0, y = 0, z = 0;
    gwObject3DGetTranslate(pad, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, nav->position.x);
    EXPECT_FLOAT_EQ(z, nav->position.z);
    // At one of the map's pads (the net's arrangement moves it by little).
    float nearest = 1e9f;
    for (const worldshape::Site& site : worldshape::kStationSites)
      nearest = std::min(nearest, std::hypot(x - site.x, z - site.z));
    EXPECT_LT(nearest, 3.0f);
  }
  // The bay's animation is found by the station's node.
  EXPECT_NE(qEffAnimFindByName("mfb_station_01"), nullptr);
  ASSERT_TRUE(gUnload.UnloadMission(true));
}

// The service at a pad: the player's Trov powered down on a station is
// served by the bay, whose animation (found by the placed station's node)
// runs and, at its end, repairs the Trov and powers it up again.
TEST_F(BaseRound, APlayerPoweredDownOnAPadIsServedByItsBay) {
  CurrentPilot = &pilot;
  engine.host.realVehicle = true;
  ASSERT_TRUE(engine.LoadOnLoaderThread());
  ASSERT_TRUE(engine.Launch(&core));
  CQTrov* player = pilot.GetVehicle();
  ASSERT_NE(player, nullptr);
  CQMcbWaynet* stations = McbWaynetFind();
  ASSERT_NE(stations, nullptr);
  CQNavPoint* pad = stations->GetNav(0);
  player->SetPlacement(&pad->position, 0.0f);
  ASSERT_TRUE(playFrames(10));
  player->SetShutdown(true);
  bool served = false;
  for (int i = 0; i < 60 && !served; ++i) {
    ASSERT_TRUE(playFrames(1));
    served = MfbCommander().bayRunning != 0;
  }
  ASSERT_TRUE(served) << "the bay never served the Trov powered down on it";
  EXPECT_EQ(MfbCommander().station, pad);
  // The bay's animation ends, and the Trov is let go.
  for (int i = 0; i < 300 && MfbCommander().bayRunning; ++i) ASSERT_TRUE(playFrames(1));
  EXPECT_EQ(MfbCommander().bayRunning, 0);
  EXPECT_FALSE(player->IsShutDown()) << "the Trov was not powered up after the service";
  core.Exit();
  ASSERT_TRUE(gUnload.UnloadMission(true));
}

}  // namespace
