// The Trov on the generated walker: construction, parts by zone, speed
// limits and conversions, standing on its skis on flat and sloped ground
// with the feet on the ground, rebuilding and destruction.
#include <cmath>

#include "qwep.h"

#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

class TrovBody : public WalkerTest {};

TEST_F(TrovBody, AWalkerIsBuiltWithEveryPartBoundAndItsSkis) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->node, nullptr);
  EXPECT_STREQ(t->node->name, "walker01");
  ASSERT_NE(t->skis, nullptr);
  EXPECT_FLOAT_EQ(t->skis->length, 12.0f);
  EXPECT_NEAR(t->skis->halfSpacing, 1.2f, 1e-5f);
  EXPECT_NEAR(t->hipHeight, 6.5f, 1e-5f);
  EXPECT_NEAR(t->crouchDepth, 1.5f, 1e-5f);
  EXPECT_NEAR(t->GetFoot(0)->sole, 0.7f, 1e-5f);
  EXPECT_NE(t->butt, nullptr);
  // Both model levels carry the weapon-hit record.
  EXPECT_EQ(qWepNodeHasHitRecord(t->node), 1);
  EXPECT_EQ(qWepNodeHasHitRecord(t->models[1]), 1);
  EXPECT_NE(t->models[1]->spare, nullptr);
  // The gaits and their four blends; the limp blend stays empty.
  for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10}) EXPECT_NE(t->motions[i], nullptr) << i;
  EXPECT_EQ(t->motions[11], nullptr);
  // The fire-point markers are gone from both levels.
  EXPECT_EQ(gwNodeFindSubNode(t->models[0], "firepoint00"), nullptr);
  EXPECT_EQ(gwNodeFindSubNode(t->models[1], "firepoint01"), nullptr);
  // Leg geometry from the rest pose: thigh 3, calf 2.8, straight at rest.
  EXPECT_NEAR(t->leftLeg->thighLength, 3.0f, 1e-5f);
  EXPECT_NEAR(t->leftLeg->calfLength, 2.8f, 1e-5f);
}

TEST_F(TrovBody, GetPartAnswersEveryZoneAndNullOutside) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  struct Case {
    int zone;
    CQTrovPart* part;
  } cases[] = {{0, nullptr},
               {1, t->torso},
               {2, t->leftArm},
               {3, t->rightArm},
               {4, t->leftLeg},
               {5, t->rightLeg},
               {6, t->head},
               {7, t->torso},
               {8, t->torso},
               {9, t->leftArm->hand},
               {10, t->rightArm->hand},
               {11, t->leftLeg->calf},
               {12, t->rightLeg->calf},
               {13, t->leftLeg->foot},
               {14, t->rightLeg->foot},
               {15, t->hip},
               {16, nullptr},
               {-1, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(t->GetPart(c.zone), c.part) << c.zone;
  for (int z = 1; z <= 15; ++z) {
    CQTrovPart* p = t->GetPart(z);
    ASSERT_NE(p, nullptr) << z;
    EXPECT_NE(p->node, nullptr) << z;
  }
}

TEST_F(TrovBody, MaximumSpeedIsHeldWithinItsBoundsAndReverseFollows) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  struct Case {
    float asked, held;
  } cases[] = {{1.0f, 5.0f}, {5.0f, 5.0f}, {22.5f, 22.5f}, {60.0f, 60.0f}, {95.0f, 60.0f}};
  for (const Case& c : cases) {
    t->SetMaxSpeed(c.asked, true);
    EXPECT_FLOAT_EQ(t->maxSpeed, c.held) << c.asked;
    EXPECT_FLOAT_EQ(t->maxReverseSpeed, 0.6f * c.held) << c.asked;
  }
}

TEST_F(TrovBody, StandingOnGroundSettlesTheSkisAndPutsTheFeetOnIt) {
  struct Case {
    float degrees;
    float pitch;   // the skis' expected pitch (sine of tilt)
    bool pushed;   // pushed downhill: beyond 35 degrees, and on slopes too steep to stand on
  } cases[] = {{0.0f, 0.0f, false}, {10.0f, 0.17364818f, false}, {25.0f, 0.42261826f, false},
               {30.0f, 0.5f, false}, {34.0f, 0.55919290f, true}, {40.0f, kSkiPitchLimit, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    ground(c.degrees);
    CQTrov* t = make();
    ASSERT_NE(t, nullptr);
    const QVec3 at{kCentreX, groundAt(kCentreX, kCentreZ - 20.0f) + 0.5f, kCentreZ - 20.0f};
    t->SetPlacement(&at, 0.0f);
    float startZ = t->savedMatrix.m[11];
    bool pushed = false;
    for (int i = 0; i < 240; ++i) {
      t->push = {0, 0, 0};
      t->UpdateBody(1.0f / 30.0f);
      pushed = pushed || t->skis->pushed;
    }
    EXPECT_EQ(t->airborne, 0);
    EXPECT_NEAR(t->skis->pitch[0], c.pitch, 1e-3f);
    EXPECT_NEAR(t->skis->pitch[1], c.pitch, 1e-3f);
    EXPECT_EQ(pushed, c.pushed);
    // A sliding Trov takes its height before the frame's push moves it on.
    const float within = c.pushed ? 0.2f : 0.02f;
    const QVec3 centre = worldOf(t->node);
    EXPECT_NEAR(centre.y, groundAt(centre.x, centre.z), within);
    if (c.pushed) {
      EXPECT_GT(centre.z, startZ + 1.0f);  // downhill is +z
    } else {
      EXPECT_NEAR(centre.z, startZ, 1e-4f);
    }
    for (int side = 0; side < 2; ++side) {
      CQTrovFootPart* f = t->GetFoot(side);
      const QVec3 p = worldOf(f->node);
      EXPECT_NEAR(p.y - f->sole, groundAt(p.x, p.z), within) << side;
      // The clearance is measured along the ground's normal.
      EXPECT_NEAR(f->clearance, f->sole * (std::cos(c.degrees * 3.14159265f / 180.0f) - 1.0f), within) << side;
    }
    trovs.clear();
  }
}

TEST_F(TrovBody, SpeedAndTurnConversions) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  t->SetMaxSpeed(20.0f, false);
  t->handling[1] = 1.0f;
  t->handling[4] = 4.0f;
  EXPECT_FLOAT_EQ(t->ThrottleToSpeed(0.5f), 10.0f);
  EXPECT_FLOAT_EQ(t->SpeedToThrottle(5.0f), 0.25f);
  EXPECT_FLOAT_EQ(t->TimeToReachSpeed(8.0f), 2.0f);
  EXPECT_FLOAT_EQ(t->TimeToReachThrottle(0.5f), 2.5f);
  EXPECT_FLOAT_EQ(t->ThrottleReachableIn(2.5f), 0.5f);
  EXPECT_FLOAT_EQ(t->ThrottleReachableIn(100.0f), 1.0f);
  // Radius s / |(1 - |s| 0.8 / V) T u|, and never a division by a zero turn.
  EXPECT_FLOAT_EQ(t->TurnRadius(10.0f, 1.0f), 10.0f / 0.6f);
  EXPECT_FLOAT_EQ(t->TurnRadius(10.0f, 0.0f), 10.0f / 0.0001f);
  EXPECT_FLOAT_EQ(t->TurnRadiusAtThrottle(0.5f, 1.0f), 10.0f / 0.6f);
}

TEST_F(TrovBody, RebuildWithTheSameChassisKeepsConfigurationNameAndAddress) {
  ground(0.0f);
  CQTrov* t = make("keeper");
  ASSERT_NE(t, nullptr);
  CQTrovConfig* config = t->config;
  CQController* controller = t->controller;
  CQTrov* again = CQTrov::Rebuild(t, -1);
  EXPECT_EQ(again, t);
  EXPECT_EQ(again->config, config);
  EXPECT_EQ(again->controller, controller);
  EXPECT_EQ(controller->vehicle, again);
  EXPECT_STREQ(again->name, "keeper");
  EXPECT_STREQ(again->node->name, "keeper");
  EXPECT_STREQ(again->GetDisplayName(), "");  // no pilot, not the player's
  EXPECT_EQ(again->hudAimSuspended, 0);
  ASSERT_NE(again->torso, nullptr);
  EXPECT_FLOAT_EQ(again->torso->GetInternal(0), 1.0f);
  // A chassis whose type data cannot be had leaves the vehicle as it was.
  EXPECT_EQ(CQTrov::Rebuild(t, 24), t);
  EXPECT_EQ(t->Chassis(), walkertest::kChassis);
  EXPECT_EQ(t->config, config);
}

TEST_F(TrovBody, AFailedModelCopyShowsItsMessageAndMakesNoTrov) {
  ground(0.0f);
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQTrovConfig* config = d->GetConfiguration(0);
  gwNode* kept = d->currentModel;
  d->currentModel = nullptr;  // as if the library lost the model
  CQController controller;
  testing::internal::CaptureStderr();
  CQTrov* t = CQTrov::Create(d, &controller, config, "lost");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(platTestDebugOutput().find("Failed to copy Trov Database Tree"), std::string::npos);
  d->currentModel = kept;
  EXPECT_EQ(d->useCount, 1);  // only the test's own use is left
  d->Release();
}

TEST_F(TrovBody, DetailFlagsFollowTheDistanceBands) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  struct Case {
    float distance;
    bool target;
    int32_t flags;  // with no sound budget left
  } cases[] = {{10.0f, false, -2}, {100.0f, false, 28}, {500.0f, false, 16}, {900.0f, false, 0}, {900.0f, true, 16}};
  for (const Case& c : cases) {
    t->OnTargetingReset();
    for (int i = 0; i < 2; ++i) t->ChooseDetail(1.0f, false, false, true);  // spends the budget
    t->ChooseDetail(c.distance * c.distance, false, c.target, true);
    EXPECT_EQ(t->detailFlags, c.flags) << c.distance;
  }
}

TEST_F(TrovBody, WithThePlayerMovingOneOtherTrovAtMostPlaysItsEngine) {
  ground(0.0f);
  CQTrov* player = make("player");
  ASSERT_NE(player, nullptr);
  std::vector<CQTrov*> others;
  for (const char* n : {"a", "b", "c"}) others.push_back(make(n));
  player->controller->SetThrottle(0.5f);
  for (bool low : {false, true}) {
    CQTrov::Tuning().lowDetail = low;
    player->OnTargetingReset();
    player->ChooseDetail(0.0f, true, false, true);
    int withSound = 0;
    for (CQTrov* o : others) {
      o->ChooseDetail(20.0f * 20.0f, false, false, true);
      withSound += (o->detailFlags & kTrovDetailSounds) ? 1 : 0;
    }
    EXPECT_EQ(withSound, low ? 0 : 1) << low;
    EXPECT_EQ(player->detailFlags, low ? 21 : -1);
  }
  CQTrov::Tuning().lowDetail = false;
}

TEST_F(TrovBody, LeadPointsMeetTheTargetOrFail) {
  const QVec3 own{0, 0, 0}, still{0, 0, 0};
  QVec3 out;
  // A target crossing at 10 units per second, 100 away, with 100 per second shots.
  ASSERT_TRUE(TrovLeadPoint({0, 0, -100}, own, {10, 0, 0}, still, 100.0f, &out));
  const float t = std::sqrt(out.x * out.x + out.z * out.z) / 100.0f;
  EXPECT_NEAR(out.x, 10.0f * t, 0.05f);
  EXPECT_NEAR(out.z, -100.0f, 1e-4f);
  // Moving away faster than the projectile: no lead point.
  EXPECT_FALSE(TrovLeadPoint({0, 0, -100}, own, {0, 0, -150}, still, 100.0f, &out));
  // An instant weapon aims at the point itself.
  ASSERT_TRUE(TrovLeadPoint({3, 4, -50}, own, {40, 0, 0}, still, 3.4028235e38f, &out));
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_FLOAT_EQ(out.y, 4.0f);
  EXPECT_FLOAT_EQ(out.z, -50.0f);
  // Without a weapon the Trov has no lead point.
  ground(0.0f);
  CQTrov* trov = make();
  ASSERT_NE(trov, nullptr);
  EXPECT_FALSE(trov->ComputeLeadPoint(&out));
}

TEST_F(TrovBody, MountingReportsRefusedWeaponsAndTakesTheConfiguration) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  // The weapon groups are not there yet: every weapon is refused and reported.
  EXPECT_NE(platTestDebugOutput().find("Failed to add weapon (PPC) firepoint=(0)"), std::string::npos);
  EXPECT_NE(platTestDebugOutput().find("Failed to add weapon (AC10) firepoint=(1)"), std::string::npos);
  EXPECT_EQ(t->selectedGroup, -1);
  EXPECT_EQ(t->sinks.count, t->config->sinkCount);
  EXPECT_GE(t->maxSpeed, 5.0f);
  // A configuration of another chassis is refused and changes nothing.
  CQTrovConfig other(walkertest::kChassis + 1, "other");
  const float speed = t->maxSpeed;
  EXPECT_FALSE(t->MountWeapons(&other));
  EXPECT_FALSE(t->MountWeapons(nullptr));
  EXPECT_FLOAT_EQ(t->maxSpeed, speed);
}

TEST_F(TrovBody, FactoriesRefuseMissingInputs) {
  ground(0.0f);
  CQTrovData* d = data();
  ASSERT_NE(d, nullptr);
  CQController controller;
  EXPECT_EQ(CQTrov::Create(nullptr, &controller, d->GetConfiguration(0), "x"), nullptr);
  EXPECT_EQ(CQTrov::Create(d, nullptr, d->GetConfiguration(0), "x"), nullptr);
  EXPECT_EQ(CQTrov::Create(d, &controller, nullptr, "x"), nullptr);
  EXPECT_EQ(CQTrov::CreateForChassis(walkertest::kChassis, nullptr, 0, "x"), nullptr);
  // A configuration index beyond the chassis's falls back to its first.
  CQTrov* t = CQTrov::CreateForChassis(walkertest::kChassis, &controller, 9, "made");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->config, d->GetConfiguration(0));
  delete t;
  d->Release();
}

TEST_F(TrovBody, HeatSinksAndFade) {
  CQHeatSinks sinks;
  struct Case {
    int count;
    bool isDouble;
    float factor;
  } cases[] = {{10, false, 1.25f}, {10, true, 2.5f}, {4, false, 1.0f}, {0, true, 1.0f}, {20, true, 5.0f}};
  for (const Case& c : cases) {
    sinks.count = c.count;
    sinks.isDouble = c.isDouble ? 1 : 0;
    EXPECT_FLOAT_EQ(sinks.GetDissipationFactor(), c.factor) << c.count;
  }
  sinks.count = 3;
  EXPECT_FALSE(sinks.RemoveSinks(5));
  EXPECT_EQ(sinks.count, 0);

  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->SetFadeOut(true), 1);
  for (int i = 0; i < 20; ++i) t->UpdateFade();
  EXPECT_NEAR(t->fadeOpacity, 0.2f, 1e-4f);  // stops once at or below 0.25
  t->SetFadeOut(false);
  for (int i = 0; i < 20; ++i) t->UpdateFade();
  EXPECT_FLOAT_EQ(t->fadeOpacity, 1.0f);
}

TEST_F(TrovBody, SnappingPutsTheTrovJustAboveTheGroundUnderIt) {
  ground(10.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  const QVec3 at{kCentreX, groundAt(kCentreX, kCentreZ - 5.0f) + 3.0f, kCentreZ - 5.0f};
  EXPECT_EQ(t->SnapToGround(&at, 0.5f), 1);
  const QVec3 p = worldOf(t->node);
  EXPECT_NEAR(p.y, groundAt(p.x, p.z) + 0.01f, 1e-3f);
  EXPECT_NEAR(t->orientation.y, std::sin(0.25f), 1e-5f);
}

TEST_F(TrovBody, MountedEquipmentIsCountedAndTheDesignatorReported) {
  ground(0.0f);
  CQTrov* t = make();
  ASSERT_NE(t, nullptr);
  CQTrovConfig* config = t->config;
  const int tech = TrovLibGetTechBase(walkertest::kChassis);
  config->AddEquipment(0, tech, 1)->SetPosition(1);   // AMS
  config->AddEquipment(8, tech, 1)->SetPosition(7);   // ECM
  config->AddEquipment(13, tech, 1)->SetPosition(8);  // TAG
  if (!config->IsValid(false)) GTEST_SKIP() << "the walker's loadout has no room left";
  ASSERT_TRUE(t->MountWeapons(config));
  EXPECT_EQ(t->equipment[0], 1);
  EXPECT_EQ(t->antiMissileRounds, 100);
  EXPECT_EQ(t->equipment[8], 1);
  EXPECT_EQ(TrovEquipmentCount(t, 8), 1);
  EXPECT_TRUE(t->HasEquipmentOfType(8, 7));
  EXPECT_FALSE(t->HasEquipmentOfType(8, 8));
  EXPECT_NE(platTestDebugOutput().find("Failed to add weapon (TAG) firepoint=(0)"), std::string::npos);
  // Destroying the left torso strips its equipment from the counts.
  t->torso->SetInternal(0.0f, 1);
  EXPECT_EQ(t->equipment[8], 0);
  EXPECT_FALSE(t->HasEquipmentOfType(8, 7));
}

}  // namespace
