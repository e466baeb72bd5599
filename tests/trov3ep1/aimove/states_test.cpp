// The movement states: face-threat braking, threat choice, jump hysteresis
// and the no-jump rule; escort modes and the swerve; the follow slot; the
// circle's tangent and reversals; the branch's retry.
#include <gtest/gtest.h>

#include <cmath>

#include "move_support.h"

using namespace movetest;

namespace {

// The fake time behind the threat memory. It is a file-level variable because the clock is handed
// over as a plain function with no argument. It runs apart from world.clock, which times the
// states, so a test that moves one leaves the other where it was.
float threatNow;
float threatClock() { return threatNow; }

// The threat memory reads the test's clock for as long as it lives.
struct ThreatClock {
  // Starts from zero so that a time left by an earlier test cannot age this test's entries. Tests
  // create it before their Driver; locals are destroyed in reverse order, so the clock outlasts
  // the pilot's threat memory.
  ThreatClock() {
    threatNow = 0.0f;
    CQThreatMemory::SetClock(threatClock);
  }
  ~ThreatClock() { CQThreatMemory::SetClock(nullptr); }
};

// Gives null when the top order runs some other state. The order itself must exist, which the
// Driver's base hold order ensures until the orders are cleared.
CQAiFaceThreatState* faceThreat(Driver& d) { return dynamic_cast<CQAiFaceThreatState*>(d.pilot.TopOrder()->State()); }

}  // namespace

// The brake values fit (|speed| - 1) / 5 against the motion, limited to 1: 6 gives -1.0, 2 gives
// -0.2 and -3 gives +0.4. At 0.5 there is nothing left to brake, so the same frame goes on to the
// search and ends in step 2.
TEST(FaceThreat, BrakesAgainstTheMotionBeforeItLooksForAThreat) {
  struct Case {
    float speed;
    bool airborne;
    float brake;
    int step;  // after the frame, with an attacker in memory
  } cases[] = {
      {6.0f, false, -1.0f, 0}, {2.0f, false, -0.2f, 0}, {-3.0f, false, 0.4f, 0},
      {0.5f, false, 0.0f, 2},  {6.0f, true, -1.0f, 0},  // airborne: the local velocity's -z
  };
  for (const Case& c : cases) {
    MoveWorld world;
    ThreatClock clock;
    Driver d(world, true);
    objtest::Vehicle attacker;
    // Equal bounds leave no room for chance: the reaction lasts exactly 5 seconds and cannot run
    // out during the single frame.
    d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 5.0f;
    d.pilot.threats.Add(0, 0, 10.0f, &attacker);
    // In the airborne row the ground speed is zero, so the expected brake can come only from the
    // local velocity. Forward is -z, hence a speed of 6 is entered as z = -6.
    d.motion().speed = c.airborne ? 0.0f : c.speed;
    d.body().airborne = c.airborne;
    d.body().localVelocity = {0, 0, c.airborne ? -c.speed : 0.0f};
    d.pilot.PushState(nullptr, AiFaceThreatGroundStateDef());
    d.pilot.Update(0.1f);
    CQAiFaceThreatState* s = faceThreat(d);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(c.airborne ? d.controls.jetForward : d.controls.throttle, c.brake, 1e-5f) << c.speed;
    EXPECT_EQ(s->step, c.step) << c.speed;
    // The attacker is in memory from the start, yet the threat stays null in step 0: the search
    // does not begin while the vehicle is still braking.
    EXPECT_EQ(s->threat, c.step == 2 ? &attacker : nullptr) << c.speed;
  }
}

TEST(FaceThreat, TakesTheFirstEnemyThenARecentAttackerThenAnyContact) {
  struct Case {
    const char* what;
    bool enemyContact;
    float hitAgo;  // seconds since the attacker's hit; below 0: none
    // Index into the want array built at the end of the loop body.
    int want;      // 0 enemy, 1 attacker, 2 the friendly contact
  } cases[] = {
      {"enemy over attacker", true, 0.5f, 0},
      {"recent attacker over a friend", false, 0.5f, 1},
      {"an old hit leaves the friend", false, 1.5f, 2},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    ThreatClock clock;
    Driver d(world);
    objtest::Vehicle enemy, attacker, friendly;
    d.vehicle.enemyMask = 1u << 2;
    d.vehicle.friendMask = 1u << 1;
    enemy.teamMask = 1u << 2;
    friendly.teamMask = 1u << 1;
    // The friend goes in ahead of the enemy, so picking the enemy shows a choice by team and not
    // by place in the contact list.
    d.vehicle.contacts.push_back(new CQTargetRef(nullptr, &friendly));
    if (c.enemyContact) d.vehicle.contacts.push_back(new CQTargetRef(nullptr, &enemy));
    if (c.hitAgo >= 0.0f) {
      // The hit is stamped in the past and the clock then moved to 10. An age of 0.5 is stamped
      // 9.5 and still counts as recent; an age of 1.5 is stamped 8.5 and no longer does.
      threatNow = 10.0f - c.hitAgo;
      d.pilot.threats.Add(0, 0, 10.0f, &attacker);
    }
    threatNow = 10.0f;
    d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 5.0f;
    d.pilot.PushState(nullptr, AiFaceThreatGroundStateDef());
    d.pilot.Update(0.1f);
    CQTargetable* want[] = {&enemy, &attacker, &friendly};
    EXPECT_EQ(faceThreat(d)->threat, want[c.want]) << c.what;
    EXPECT_EQ(d.pilot.faceThreatFound, 1) << c.what;
  }
}

TEST(FaceThreat, JumpsOnlyWithJetsKeepsFuelHysteresisAndHopsLowAtTheCeiling) {
  struct Frame {
    float fuel;
    float height;
    float jump;
  };
  struct Case {
    const char* what;
    bool trov;
    int jets;
    CQAiStateDef* (*def)();
    std::vector<Frame> frames;
  } cases[] = {
      {"jets: 1.0, off below 0.1, back only above 0.6, 0.01 at the ceiling",
       true,
       2,
       AiFaceThreatStateDef,
       {{0.9f, 0, 1.0f}, {0.05f, 0, 0.0f}, {0.5f, 0, 0.0f}, {0.7f, 0, 1.0f}, {0.5f, 0, 1.0f}, {0.5f, 60, 0.01f}}},
      {"a Trov without jets never jumps", true, 0, AiFaceThreatStateDef, {{0.9f, 0, 0.0f}, {0.9f, 60, 0.01f}}},
      {"the ground reaction never jumps", true, 2, AiFaceThreatGroundStateDef, {{0.9f, 0, 0.0f}}},
      {"nor does a vehicle that is no Trov", false, 2, AiFaceThreatStateDef, {{0.9f, 0, 0.0f}}},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world, c.trov);
    d.body().jets = c.jets;
    // A height of 60 lies above this ceiling of 50. The low hop of 0.01 appears there even for the
    // Trov without jets.
    SetRole(d.pilot, CQAiParamRole::JumpCeiling, 50.0f);
    d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 100.0f;
    d.pilot.PushState(nullptr, c.def());
    for (const Frame& f : c.frames) {
      d.body().fuel = f.fuel;
      d.body().position.y = f.height;
      d.pilot.Update(0.1f);
      // The controls start with a jump command of -1, so an expected 0 in the first frame proves
      // that the state wrote it.
      EXPECT_FLOAT_EQ(d.controls.jumpCommand, f.jump) << c.what << " fuel " << f.fuel;
    }
  }
}

// The duration is picked between the two bounds, so the test reads the chosen end time from the
// state and sets world.clock around it.
TEST(FaceThreat, EndsAtItsTimeOrEarlyOnClearAndCountsItself) {
  MoveWorld world;
  ThreatClock clock;
  Driver d(world);
  objtest::Vehicle attacker;
  d.pilot.threats.Add(0, 0, 10.0f, &attacker);
  d.pilot.block.scanDurationMin = 2.0f;
  d.pilot.block.scanDurationMax = 4.0f;
  const size_t base = d.pilot.OrderCount();
  d.pilot.PushState(nullptr, AiFaceThreatStateDef());
  EXPECT_EQ(d.pilot.faceThreatCount, 1);
  const float end = faceThreat(d)->endTime;
  EXPECT_GE(end, 2.0f);
  EXPECT_LE(end, 4.0f);
  // Just before the end the order is still there; at exactly the end time it finishes, so the
  // limit is inclusive.
  world.clock = end - 0.01f;
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.OrderCount(), base + 1);
  world.clock = end;
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.OrderCount(), base) << "finished at its end time";
  EXPECT_EQ(d.pilot.faceThreatCount, 0);

  // With the early-end option, clearing the pilot's flag ends it the next frame.
  world.clock = 0.0f;
  // The Driver clears this flag word, so the first half ran without the option. The clock is back
  // at 0 and the new end time is at least 2, which rules out the time limit as the cause of the
  // ending below.
  d.pilot.block.flags[0] = kAiFaceThreatEndsOnClear;
  d.pilot.PushState(nullptr, AiFaceThreatStateDef());
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.faceThreatFound, 1);
  d.pilot.ClearFaceThreatFlag();
  d.pilot.Update(0.1f);
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.OrderCount(), base);
}

// The count drops as soon as the idle state covers the reaction, not when the reaction finishes.
// Popping the idle state brings it back to the top, and the next update removes it although its
// 100 seconds are not over.
TEST(FaceThreat, ACoveredReactionEndsWhenUncovered) {
  MoveWorld world;
  Driver d(world);
  d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 100.0f;
  const size_t base = d.pilot.OrderCount();
  d.pilot.PushState(nullptr, AiFaceThreatStateDef());
  d.pilot.PushState(nullptr, AiIdleStateDef());
  EXPECT_EQ(d.pilot.faceThreatCount, 0) << "covered, it became a return state";
  d.pilot.PopOrder();
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.OrderCount(), base);
}

TEST(FaceThreat, AThreatThatLeavesTheWorldIsDroppedNotFollowed) {
  MoveWorld world;
  ThreatClock clock;
  Driver d(world);
  // Held by pointer so that the object can really be freed in the middle of the test.
  auto attacker = std::make_unique<objtest::Vehicle>();
  world.body(attacker.get()).position = {0, 0, -50};
  d.pilot.threats.Add(0, 0, 10.0f, attacker.get());
  d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 100.0f;
  d.pilot.PushState(nullptr, AiFaceThreatStateDef());
  d.pilot.Update(0.1f);
  ASSERT_EQ(faceThreat(d)->threat, attacker.get());
  d.vehicle.controller = &d.pilot;
  // The object leaves: every vehicle forgets it, then it is freed.
  d.vehicle.ForgetObject(attacker.get());
  // The memory is a second source of the same pointer. Left filled, it could offer the freed
  // attacker to the next search.
  d.pilot.threats.entries.clear();
  attacker.reset();
  EXPECT_EQ(faceThreat(d)->threat, nullptr);
  d.pilot.Update(0.1f);
  // The vehicle stands still, so braking does not hold it in step 0; with no contact and an empty
  // memory the search stays at step 1, and the turn stays at zero.
  EXPECT_EQ(faceThreat(d)->step, 1) << "it looks for a threat again";
  EXPECT_EQ(d.controls.turn, 0.0f);
}

namespace {

// An escort 1 unit from its owner's side with the owner at the origin.
struct Escort {
  // The two parameters give the distances the tests rely on: 20 becomes a near distance of 18,
  // nine tenths of it, and the squared range of 10000 becomes 100 and then a leave distance of
  // 110, a tenth more.
  explicit Escort(MoveWorld& world) : owner(world), d(world) {
    SetRole(d.pilot, CQAiParamRole::EscortNearDistance, 20.0f);
    SetRole(d.pilot, CQAiParamRole::EscortRangeSquared, 100.0f * 100.0f);
    owner.body().position = {0, 0, 0};
  }
  CQAiEscortState* State() { return dynamic_cast<CQAiEscortState*>(d.pilot.TopOrder()->State()); }
  // Declared before the driver, so it is built first and destroyed last: the driver's destructor
  // clears its orders while the owner's program still exists.
  Owner owner;
  Driver d;
};

}  // namespace

// The vehicle starts 10 units out, inside the near distance of 18, and its heading alone decides
// the mode: 1 reverses from an owner ahead, 2 drives off from an owner behind, 3 drives on past an
// owner at the side.
TEST(Escort, TooCloseBacksOffPullsAwayOrSlidesAndLeavesBeyondTheNearDistance) {
  struct Case {
    const char* what;
    QVec3 forward;  // the owner lies along -z from the vehicle at (0, 0, 10)
    int mode;
    float throttle;
  } cases[] = {
      {"facing the owner", {0, 0, -1}, 1, -1.0f},
      {"owner behind", {0, 0, 1}, 2, 1.0f},
      {"owner beside", {1, 0, 0}, 3, 1.0f},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Escort e(world);
    e.d.body().position = {0, 0, 10};
    e.d.body().forward = c.forward;
    e.owner.Run(e.d, 5);
    ASSERT_NE(e.State(), nullptr) << c.what;
    EXPECT_FLOAT_EQ(e.State()->nearDistance, 18.0f);
    EXPECT_FLOAT_EQ(e.State()->leaveDistance, 110.0f);
    e.d.pilot.Update(0.1f);
    EXPECT_EQ(e.State()->mode, c.mode) << c.what;
    EXPECT_EQ(e.d.controls.throttle, c.throttle) << c.what;
    // At 21 units (beyond P = 20) it goes back to watching and leaves the controls.
    e.d.body().position = {0, 0, 21};
    // A throttle of 7 is a marker that none of the modes sets. Finding it unchanged after the
    // update shows that the watching state did not write the controls.
    e.d.controls.throttle = 7.0f;
    e.d.pilot.Update(0.1f);
    EXPECT_EQ(e.State()->mode, 0) << c.what;
    EXPECT_EQ(e.d.controls.throttle, 7.0f) << c.what;
  }
}

// At (2, 0, 19) the owner is about 19.1 units away, beyond the near distance of 18, so the
// reaction comes from the closing course and not from being too close.
TEST(Escort, SwervesOffACollisionCourseAndKeepsGoingEightFrames) {
  MoveWorld world;
  Escort e(world);
  e.d.body().position = {2, 0, 19};
  e.d.body().forward = {0, 0, -1};
  e.owner.Run(e.d, 5);
  // Closing on the owner, drifting a little to the left of the line.
  e.d.motion().velocity = {-3, 0, -5};
  e.d.pilot.Update(0.1f);
  EXPECT_EQ(e.State()->framesLeft, 8);
  EXPECT_EQ(std::fabs(e.d.controls.turn), 1.0f);
  EXPECT_EQ(e.d.controls.throttle, 1.0f);
  // With the velocity gone there is no collision course to start another swerve. The next eight
  // frames live on the counter alone: full throttle, wheel straight.
  e.d.motion().velocity = {0, 0, 0};
  for (int frame = 0; frame < 8; ++frame) {
    // The marker is set again in each frame, so a throttle of 1 must have been written by that
    // frame's update.
    e.d.controls.throttle = 7.0f;
    e.d.pilot.Update(0.1f);
    EXPECT_EQ(e.d.controls.throttle, 1.0f) << frame;
    EXPECT_EQ(e.d.controls.turn, 0.0f) << frame;
  }
  e.d.controls.throttle = 7.0f;
  e.d.pilot.Update(0.1f);
  EXPECT_EQ(e.d.controls.throttle, 7.0f) << "the swerve is over";
}

// Each pass isolates one cause: 111 units is just past the leave distance of 110 with an active
// owner, while 50 units is well within it with an inactive one.
TEST(Escort, FinishesBeyondTheLeaveDistanceOrWithoutAnActiveOwner) {
  for (int inactive = 0; inactive < 2; ++inactive) {
    MoveWorld world;
    Escort e(world);
    e.d.body().position = {0, 0, inactive ? 50.0f : 111.0f};
    const size_t base = e.d.pilot.OrderCount();
    e.owner.Run(e.d, 5);
    // Cleared only after the order was pushed, so the escort begins normally and ends through its
    // own check in the update.
    if (inactive) e.owner.vehicle.flag = 0;
    e.d.pilot.Update(0.1f);
    EXPECT_EQ(e.d.pilot.OrderCount(), base) << inactive;
  }
}

TEST(Escort, ALancemateEscortsNeitherALancemateNorThePlayer) {
  struct Case {
    const char* what;
    bool lancemate, ownerLancemate, ownerIsPlayer;
    bool escorts;
  } cases[] = {
      {"plain vehicle", false, true, true, true},
      {"lancemate with a plain owner", true, false, false, true},
      {"lancemate with a lancemate owner", true, true, false, false},
      {"lancemate with the player", true, false, true, false},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Escort e(world);
    e.d.body().lancemate = c.lancemate;
    e.owner.body().lancemate = c.ownerLancemate;
    // The player has to be known before the order is pushed: the test reads the result straight
    // after Run, without an update, so the refusal happens at the push.
    world.player = c.ownerIsPlayer ? &e.owner.vehicle : nullptr;
    e.owner.Run(e.d, 5);
    EXPECT_EQ(e.State() != nullptr, c.escorts) << c.what;
  }
}

// The slot is owner - forward x 0.9 x radius, with the owner's height kept. For radius 50 that is
// 45 units back: from z = 10 facing -z it lands at z = 55.
TEST(Follow, TheSlotLiesBehindTheOwnerAtNineTenthsOfTheRadius) {
  struct Case {
    QVec3 owner, forward;
    float radius;
    QVec3 slot;
  } cases[] = {
      {{0, 3, 0}, {1, 0, 0}, 20, {-18, 3, 0}},
      {{10, 0, 10}, {0, 0, -1}, 50, {10, 0, 55}},
  };
  for (const Case& c : cases) {
    const QVec3 s = CQAiFollowState::SlotPoint(c.owner, c.forward, c.radius);
    EXPECT_FLOAT_EQ(s.x, c.slot.x);
    EXPECT_FLOAT_EQ(s.y, c.slot.y);
    EXPECT_FLOAT_EQ(s.z, c.slot.z);
  }
  // The running state plans its track to that slot.
  MoveWorld world;
  Owner owner(world);
  Driver d(world);
  owner.body().position = {0, 0, 0};
  owner.body().forward = {1, 0, 0};
  d.body().position = {-60, 0, 0};
  d.body().forward = {1, 0, 0};
  SetRole(d.pilot, CQAiParamRole::StationRadius, 20.0f);
  owner.Run(d, 8);
  d.pilot.Update(0.1f);
  EXPECT_FLOAT_EQ(d.pilot.track.goal.x, -18.0f);
  EXPECT_FLOAT_EQ(d.pilot.track.goal.z, 0.0f);
  EXPECT_EQ(dynamic_cast<CQAiFollowState*>(d.pilot.TopOrder()->State())->phase, 2);
  // The owner moving 20 units on makes it plan again.
  owner.body().position = {20, 0, 0};
  // Replanning takes two updates. The first notices that the slot has moved from x = -18 to x = 2
  // and enters phase 3; the second gives the track its new goal.
  d.pilot.Update(0.1f);
  EXPECT_EQ(dynamic_cast<CQAiFollowState*>(d.pilot.TopOrder()->State())->phase, 3);
  d.pilot.Update(0.1f);
  EXPECT_FLOAT_EQ(d.pilot.track.goal.x, 2.0f);
}

// Here r is the unit direction towards the owner, t the distance and only the sign of orbit
// counts. The rows fit a tilt of (t - radius) / radius along r before normalising: 40 against 20
// gives +1, so (1, 0, -1) shortened to length one, and 0 against 20 gives -1, which points
// outwards.
TEST(Circle, TheTangentTiltsByTheDistanceFromTheRadius) {
  struct Case {
    const char* what;
    QVec3 r;
    float t, radius, orbit;
    QVec3 c;
  } cases[] = {
      {"on the radius", {1, 0, 0}, 20, 20, 1.0f, {0, 0, -1}},
      {"on the radius, other way", {1, 0, 0}, 20, 20, -3.0f, {0, 0, 1}},
      {"twice out: 45 degrees in", {1, 0, 0}, 40, 20, 1.0f, {0.70710677f, 0, -0.70710677f}},
      {"at the owner: 45 degrees out", {1, 0, 0}, 0, 20, 1.0f, {-0.70710677f, 0, -0.70710677f}},
  };
  for (const Case& c : cases) {
    const QVec3 got = CQAiCircleState::Tangent(c.r, c.t, c.radius, c.orbit);
    EXPECT_NEAR(got.x, c.c.x, 1e-5f) << c.what;
    EXPECT_NEAR(got.z, c.c.z, 1e-5f) << c.what;
  }
}

// One number holds two things: the sign of orbit is the direction of travel and its size is the
// time of the last reversal. The contact at 20 comes 10 seconds after the reversal at 10 and
// changes nothing but the direction. A second one at 20.5 comes too soon and clears mayLeaveNet;
// at 21.5 it does not.
TEST(Circle, ReversesOnResumeAndAtFencesAndTwoFencesWithinASecondEndIt) {
  struct Case {
    float secondContactAfter;
    int mayLeave;
  } cases[] = {{0.5f, 0}, {1.5f, 1}};
  for (const Case& c : cases) {
    MoveWorld world;
    Owner owner(world);
    Driver d(world);
    owner.Run(d, 3);
    auto* s = dynamic_cast<CQAiCircleState*>(d.pilot.TopOrder()->State());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->orbit, 1.0f);
    world.clock = 10.0f;
    s->OnResumed();
    EXPECT_EQ(s->orbit, -10.0f) << "reversed, the time kept";
    world.clock = 20.0f;
    s->OnFenceContact(world.clock);
    EXPECT_EQ(s->orbit, 20.0f);
    EXPECT_EQ(d.pilot.block.mayLeaveNet, 1);
    world.clock += c.secondContactAfter;
    s->OnFenceContact(world.clock);
    EXPECT_EQ(d.pilot.block.mayLeaveNet, c.mayLeave) << c.secondContactAfter;
    EXPECT_EQ(s->orbit, -world.clock);
  }
}

TEST(Circle, SteersAlongTheTangentAtTheCircleSpeed) {
  MoveWorld world;
  Owner owner(world);
  Driver d(world);
  SetRole(d.pilot, CQAiParamRole::StationRadius, 20.0f);
  SetRole(d.pilot, CQAiParamRole::CircleSpeed, 0.4f);
  // Differs from the circle speed on purpose, so a throttle of 0.4 can come only from the
  // CircleSpeed parameter.
  d.pilot.cruiseSpeed = 0.7f;
  owner.body().position = {0, 0, 0};
  // Exactly on the radius, with the owner towards +x. The first direction of travel then gives a
  // tangent along -z, which is the vehicle's heading, so no turn is needed.
  d.body().position = {-20, 0, 0};
  d.body().forward = {0, 0, -1};
  owner.Run(d, 3);
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.controls.turn, 0.0f);
  EXPECT_FLOAT_EQ(d.controls.throttle, 0.4f);
  // Facing away from the tangent: no throttle while it turns.
  d.body().forward = {0, 0, 1};
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.controls.throttle, 0.0f);
  // The tangent lies straight behind, where left and right are equally good, so only the size of
  // the turn is checked.
  EXPECT_EQ(std::fabs(d.controls.turn), 1.0f);
  // An owner that goes inactive ends the circle.
  const size_t count = d.pilot.OrderCount();
  owner.vehicle.flag = 0;
  d.pilot.Update(0.1f);
  EXPECT_EQ(d.pilot.OrderCount(), count - 1);
}

TEST(Branch, WithNoEnterableLinkStopsAndAsksAgainEveryFiveSeconds) {
  MoveWorld world;
  Driver d(world);
  // The node lies where the vehicle stands, so the branch has nothing to drive and comes to
  // choosing a link in its first update.
  auto node = aitest::Branch(0, 0);
  aitest::Scored gate(0, -100, 0.0f);  // scores nothing: no link can be taken
  aitest::Join(node.get(), &gate);
  aitest::Borrowed program(930, nullptr, 0);
  d.body().position = {0, 0, 0};
  d.pilot.lastStart = {0, 0, 0};
  d.pilot.PushProgramAt(&program, node.get());
  // Looks the state up afresh at each call, because an update can replace the state on the top
  // order.
  auto state = [&] { return d.pilot.TopOrder()->State(); };
  ASSERT_NE(dynamic_cast<CQAiBranchState*>(state()), nullptr);
  world.clock = 1.0f;
  d.controls.throttle = 7.0f;
  d.pilot.Update(0.1f);
  auto* branch = dynamic_cast<CQAiBranchState*>(state());
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(branch->phase, 2);
  // The failed choice at time 1 sets the next try to 1 + 5 = 6. The gate becomes enterable before
  // that, but at 5.9 the branch does not look yet.
  EXPECT_EQ(branch->retryTime, 6.0f);
  EXPECT_EQ(d.controls.throttle, 0.0f);
  gate.score = 1.0f;
  world.clock = 5.9f;
  d.pilot.Update(0.1f);
  EXPECT_EQ(state(), branch) << "waits for its retry time";
  world.clock = 6.0f;
  d.pilot.Update(0.1f);
  EXPECT_EQ(state()->Definition(), &gate);
  EXPECT_EQ(d.pilot.lastStart.z, -100.0f);
  // The program, the gate and the node are destroyed before the driver. Its orders refer to them
  // and have to go first, not later in its destructor.
  d.pilot.ClearOrders();
}

TEST(Branch, DrivesToItsNodeFirst) {
  MoveWorld world;
  Driver d(world);
  auto node = aitest::Branch(0, -100);
  aitest::Borrowed program(931, nullptr, 0);
  d.body().position = {0, 0, 0};
  d.body().forward = {0, 0, -1};
  d.pilot.lastStart = {0, 0, 0};
  d.pilot.PushProgramAt(&program, node.get());
  // There is no Sim here to run the track, so it is ticked by hand before the update, in the same
  // order as Sim::Frame does it.
  d.pilot.track.Tick(1.0f, &d.vehicle);
  d.pilot.Update(0.1f);
  auto* branch = dynamic_cast<CQAiBranchState*>(d.pilot.TopOrder()->State());
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(branch->phase, 1);
  EXPECT_GT(d.controls.throttle, 0.0f);
  EXPECT_EQ(d.controls.turn, 0.0f);
  d.pilot.ClearOrders();
}

// A positive turn is to the left. Facing -z, the threat at x = +100 calls for -1 and the lead
// point at x = -100 for +1, so the sign tells which of the two was aimed at.
TEST(FaceThreat, AimsAtTheLeadPointOnlyWhenTheThreatIsTheCurrentTarget) {
  struct Case {
    const char* what;
    bool current;  // the vehicle's current target is the threat
    bool lead;     // a lead point is available
    float turn;
  } cases[] = {
      // The threat stands to the right, its lead point to the left.
      {"current target with a lead point", true, true, 1.0f},
      {"current target without one", true, false, -1.0f},
      {"not the current target", false, true, -1.0f},
  };
  for (const Case& c : cases) {
    MoveWorld world;
    Driver d(world, true);
    objtest::Vehicle enemy;
    d.vehicle.enemyMask = 1u << 2;
    enemy.teamMask = 1u << 2;
    world.body(&enemy).position = {100, 0, 0};
    d.body().forward = {0, 0, -1};
    auto* ref = new CQTargetRef(nullptr, &enemy);
    d.vehicle.contacts.push_back(ref);
    if (c.current) d.vehicle.currentTarget = ref;
    // The world offers a lead point per vehicle without regard to its target. In the last row one
    // is on offer, and the state itself has to pass it over.
    d.motion().lead = c.lead;
    d.motion().leadPoint = {-100, 0, 0};
    d.pilot.block.scanDurationMin = d.pilot.block.scanDurationMax = 5.0f;
    d.pilot.PushState(nullptr, AiFaceThreatStateDef());
    d.pilot.Update(0.1f);
    EXPECT_EQ(d.controls.turn, c.turn) << c.what;
    d.vehicle.currentTarget = nullptr;
  }
}

// Posting only queues the request, so the order on top stays the same until the queue runs its
// pass.
TEST(ViaRequest, RunsTheGatesProgramFromItsViaStateAtTheNextPass) {
  MoveWorld world;
  Driver d(world);
  auto via = aitest::Branch(0, -50);
  aitest::Borrowed program(932, nullptr, 0);
  CQAiOrder* before = d.pilot.TopOrder();
  d.pilot.PostViaRequest(&program, via.get());
  EXPECT_EQ(d.pilot.TopOrder(), before) << "nothing happens at once";
  d.pilot.Queue().RunOrders(0.1f);
  ASSERT_NE(d.pilot.TopOrder(), before);
  EXPECT_EQ(d.pilot.TopOrder()->Program(), &program);
  EXPECT_EQ(d.pilot.TopOrder()->State()->Definition(), via.get());
  // A request without a program or a via state is dropped.
  d.pilot.PostViaRequest(nullptr, via.get());
  // The earlier pass has already emptied the queue, so a count of zero shows that the request
  // without a program was never put in.
  EXPECT_EQ(d.pilot.Queue().ActionCount(), 0u);
  d.pilot.ClearOrders();
}
