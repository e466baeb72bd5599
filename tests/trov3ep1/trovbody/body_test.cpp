// The Trov on the generated walker: construction, parts by zone, speed
// limits and conversions, standing on its skis on flat and sloped ground
// with the feet on the ground, rebuilding and destruction.
#include <cmath>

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
  EXPECT_STREQ(again->GetDisplayName(), "keeper");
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

}  // namespace
