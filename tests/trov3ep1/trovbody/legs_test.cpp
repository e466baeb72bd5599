// Hip, legs and feet: the two-bone solution (reach, out of reach, reverse
// knee, a target at the hip joint), one footfall per step, footprints,
// crouching and drops.
#include <cmath>

#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

// By-value wrappers around the pointer-style quaternion calls, so that ankleOf can nest them.
QVec3 rotate(const QQuat& q, const QVec3& v) {
  QVec3 o;
  qQuatRotate(&q, &v, &o);
  return o;
}

QQuat mul(const QQuat& a, const QQuat& b) {
  QQuat o;
  qQuatMultiply(&a, &b, &o);
  return o;
}

// Where the solved bones put the ankle: thigh down by t, calf down by c.
QVec3 ankleOf(const CQTrovLegPart& leg) {
  // Independent forward kinematics: the tests rebuild the ankle from the solved rotations instead
  // of trusting the leg's own angles. With no rotation both bones hang straight down, which puts
  // the ankle at J.y - thighLength - calfLength.
  const QVec3 J = leg.Translation();
  const QVec3 knee = rotate(leg.thighRotation, {0.0f, -leg.thighLength, 0.0f});
  // The calf rotation is relative to the thigh, so it is combined with the thigh's before it turns
  // the shin.
  const QVec3 shin = rotate(mul(leg.thighRotation, leg.calfRotation), {0.0f, -leg.calfLength, 0.0f});
  return {J.x + knee.x + shin.x, J.y + knee.y + shin.y, J.z + knee.z + shin.z};
}

class Legs : public WalkerTest {};

TEST_F(Legs, TheSolutionReachesTheTargetOrStraightensTowardIt) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovLegPart& leg = *t->leftLeg;
  const QVec3 J = leg.Translation();
  struct Case {
    const char* what;
    QVec3 offset;  // from the hip joint, in the leg's plane
    bool reach;
  } cases[] = {{"below, bent", {0.0f, -4.5f, 0.0f}, true},
               {"ahead and below", {0.0f, -4.0f, -2.0f}, true},
               {"behind and below", {0.0f, -5.0f, 1.5f}, true},
               {"out of reach below", {0.0f, -9.0f, 0.0f}, false},
               {"out of reach ahead", {0.0f, -3.0f, -8.0f}, false}};
  for (const Case& c : cases) {
    // Keeping the joint's own x holds the target in the leg's plane, so only y and z need
    // comparing below.
    const QVec3 target{J.x, J.y + c.offset.y, J.z + c.offset.z};
    leg.Solve(&target);
    const QVec3 a = ankleOf(leg);
    if (c.reach) {
      EXPECT_NEAR(a.y, target.y, 1e-4f) << c.what;
      EXPECT_NEAR(a.z, target.z, 1e-4f) << c.what;
      EXPECT_LT(leg.kneeAngle, 0.0f) << c.what;  // the knee bends forward
    } else {
      EXPECT_FLOAT_EQ(leg.kneeAngle, 0.0f) << c.what;
      // Straight along the direction to the target.
      const float d = std::sqrt(c.offset.y * c.offset.y + c.offset.z * c.offset.z);
      // Scales the offset down to the length of the straight leg. For the target 9 below, d is 9
      // and the ankle must end exactly thighLength + calfLength under the joint.
      const float s = (leg.thighLength + leg.calfLength) / d;
      EXPECT_NEAR(a.y, J.y + c.offset.y * s, 1e-4f) << c.what;
      EXPECT_NEAR(a.z, J.z + c.offset.z * s, 1e-4f) << c.what;
    }
  }
}

TEST_F(Legs, AReverseKneeBendsTheOtherWayForTheSameTarget) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovLegPart& leg = *t->rightLeg;
  const QVec3 J = leg.Translation();
  const QVec3 target{J.x, J.y - 4.5f, J.z - 1.0f};
  leg.Solve(&target);
  const float knee = leg.kneeAngle, thigh = leg.thighAngle;
  leg.reverseKnee = 1;
  leg.Solve(&target);
  // The knee's bend depends only on the distance to the target, here sqrt(4.5 * 4.5 + 1) or about
  // 4.61, so reversing the knee flips its sign and keeps its size. The thigh then has to swing the
  // other way for the ankle to meet the same point.
  EXPECT_NEAR(leg.kneeAngle, -knee, 1e-5f);
  EXPECT_LT(leg.thighAngle, thigh);
  const QVec3 a = ankleOf(leg);
  EXPECT_NEAR(a.y, target.y, 1e-4f);
  EXPECT_NEAR(a.z, target.z, 1e-4f);
}

// At zero distance there is no direction to aim the leg along, so the solver must leave the
// rotations alone rather than divide by that distance.
TEST_F(Legs, ATargetAtTheHipJointKeepsTheLastSolution) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovLegPart& leg = *t->leftLeg;
  const QVec3 J = leg.Translation();
  const QVec3 target{J.x, J.y - 4.5f, J.z};
  // A normal solve first gives the rotations known values, against which the degenerate solve can
  // be compared.
  leg.Solve(&target);
  const QQuat thigh = leg.thighRotation, calf = leg.calfRotation;
  leg.Solve(&J);
  for (float v : {leg.thighRotation.w, leg.thighRotation.x, leg.calfRotation.w, leg.calfRotation.x})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(leg.thighRotation.w, thigh.w);
  EXPECT_FLOAT_EQ(leg.calfRotation.x, calf.x);
}

TEST_F(Legs, ReachPlacesTheFootAtTheTargetEvenOutOfReach) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  const QVec3 far{-1.2f, -9.0f, -1.0f};
  // The bones cannot stretch this far, yet Reach reports success and puts the foot on the exact
  // target: the foot's position does not come from the ankle the bones arrive at.
  EXPECT_TRUE(t->leftLeg->Reach(&far, nullptr));
  const QVec3 f = t->GetFoot(0)->Translation();
  EXPECT_FLOAT_EQ(f.x, far.x);
  EXPECT_FLOAT_EQ(f.y, far.y);
  EXPECT_FLOAT_EQ(f.z, far.z);
}

TEST_F(Legs, AStepMakesExactlyOneFootfall) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovFootPart& foot = *t->GetFoot(0);
  CQTrovLegPart& leg = *t->leftLeg;
  const QVec3 rest = foot.rest;
  EXPECT_EQ(foot.footfall, 3);  // down from the start: no footfall yet
  // The counter is compared as a difference, so footfalls counted before the step do not matter.
  const int before = foot.footfalls;
  // Lift by 1.0, come down to 0.24, then settle with small bounces below 0.2.
  const float heights[] = {0.5f, 1.0f, 0.6f, 0.3f, 0.24f, 0.22f, 0.15f, 0.19f, 0.0f, 0.1f, 0.0f};
  std::vector<int> states;
  for (float h : heights) {
    const QVec3 target{rest.x, rest.y + h, rest.z};
    leg.Reach(&target, nullptr);
    // The node tree is brought up to date between moving the leg and updating the foot, so the
    // foot's update sees this height and not the previous one.
    gwNodeUpdateSubtree(t->node);
    leg.UpdateFoot();
    foot.Update(1.0f / 30.0f);
    states.push_back(foot.footfall);
  }
  EXPECT_EQ(foot.footfalls - before, 1);
  // The foot counts as lifted (0) down to 0.3, passes through 2 at 0.24 and is down (3) from 0.22
  // on. The small rises from 0.15 to 0.19 and from 0 to 0.1 must not lift it again, or the bounces
  // would count as further footfalls.
  const std::vector<int> expected{0, 0, 0, 0, 2, 3, 3, 3, 3, 3, 3};
  EXPECT_EQ(states, expected);
}

TEST_F(Legs, FootprintsLieOnTheGroundAndNoneOnAWall) {
  struct Case {
    const char* what;
    QVec3 forward, normal;
    bool made;
    float yaw;
  } cases[] = {{"flat ground, facing -z", {0, 0, -1}, {0, 1, 0}, true, 0.0f},
               {"flat ground, facing +x", {1, 0, 0}, {0, 1, 0}, true, std::atan2(-1.0f, 0.0f)},
               {"a wall face", {0, 0, -1}, {1, 0, 0}, false, 0.0f}};
  for (const Case& c : cases) {
    // The odd starting values show up any angle that a successful call fails to write.
    QVec3 angles{9, 9, 9};
    EXPECT_EQ(FootprintAngles(c.forward, c.normal, &angles), c.made) << c.what;
    if (c.made) {
      EXPECT_FLOAT_EQ(angles.x, 0.0f) << c.what;
      EXPECT_FLOAT_EQ(angles.y, c.yaw) << c.what;
      EXPECT_FLOAT_EQ(angles.z, 0.0f) << c.what;
    }
  }
  // A slope gives a footprint tilted with it.
  QVec3 angles;
  // Two equal components of sqrt(0.5) give a unit normal leaning 45 degrees.
  const float s = std::sqrt(0.5f);
  EXPECT_TRUE(FootprintAngles({0, 0, -1}, {0, s, s}, &angles));
  EXPECT_NE(angles.x, 0.0f);
}

TEST_F(Legs, CrouchAndDropStayWithinTheCrouchDepth) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovHipPart& hip = *t->hip;
  const float depth = t->crouchDepth;
  const QVec3 deep{0.0f, -3.0f * depth, 0.0f};
  hip.SetCrouchTarget(&deep);
  // A request three depths down is clamped when it is set, before any update moves the hip.
  EXPECT_FLOAT_EQ(hip.target.y, -depth);
  // Four seconds of updates are enough for the offset to arrive at the target exactly, not just
  // come near it.
  for (int i = 0; i < 120; ++i) hip.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(hip.offset.y, -depth);
  const QVec3 up{0, 0, 0};
  hip.SetCrouchTarget(&up);
  for (int i = 0; i < 120; ++i) hip.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(hip.offset.y, 0.0f);
  struct Case {
    float fraction, offset;
  } cases[] = {{0.5f, -0.5f}, {2.0f, -1.0f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    // Each case starts from a standing hip, so an earlier drop cannot add to the next. Fractions
    // are held to 0 to 1: 2.0 drops one full depth and -1.0 does not move the hip.
    hip.offset.y = 0.0f;
    hip.Drop(c.fraction);
    EXPECT_FLOAT_EQ(hip.offset.y, c.offset * depth) << c.fraction;
  }
}

TEST_F(Legs, APlantedFootKeepsItsTwistAndRelaxesOrDropsItAfter) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQTrovFootPart& foot = *t->GetFoot(1);
  for (int i = 0; i < 10; ++i) {
    // The rate is given again before each update; ten updates of 0.1 at 0.3 add up to a twist of
    // 0.3.
    foot.SetTwistRate(0.3f);
    foot.Update(0.1f);
  }
  EXPECT_NEAR(foot.twistAngle, 0.3f, 1e-5f);
  // With no new rate the twist shrinks by a factor instead of growing.
  foot.Update(0.1f);
  EXPECT_NEAR(foot.twistAngle, 0.3f * TrovFastExpNeg(0.3f), 1e-5f);
  t->airborne = 1;
  // In the air the twist is dropped at once, without the gradual decay of a planted foot.
  foot.Update(0.1f);
  EXPECT_FLOAT_EQ(foot.twistAngle, 0.0f);
}

TEST_F(Legs, WakesTakeTheSpeedBandAndLiveInTheWorld) {
  struct Case {
    float speed;
    int band;
  } cases[] = {{0.0f, 0}, {0.19f, 0}, {0.2f, 1}, {0.49f, 1}, {0.5f, 2}, {1.0f, 2}};
  // Each limit belongs to the band above it: 0.19 is still band 0, while 0.2 is already band 1.
  for (const Case& c : cases) EXPECT_EQ(WakeSpeedBand(c.speed), c.band) << c.speed;
  // This has to run before standing() sets up the world, since it is the missing world that makes
  // Create return null.
  EXPECT_EQ(CQWakeNode::Create("a", "b", "c"), nullptr);  // no world yet
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  CQWakeNode* wake = t->GetFoot(0)->wake;
  ASSERT_NE(wake, nullptr);
  EXPECT_STREQ(wake->node->name, "wake_node");
  EXPECT_EQ(wake->node->parentCount, 1);
  // Without its animations a band starts nothing but is taken; stop forgets it.
  EXPECT_FALSE(wake->Start(-0.3f));
  EXPECT_EQ(wake->band, 1);
  wake->Stop();
  EXPECT_EQ(wake->band, -1);
}

}  // namespace
