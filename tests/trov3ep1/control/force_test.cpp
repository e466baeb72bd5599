// The game's force feedback through the headless platform's log: which set
// plays for which event, gains and directions as sent, absent sets, and the
// object made only for a joystick with force feedback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ForceFeedback.h"
#include "force_project.h"
#include "control_support.h"

namespace {

using Log = std::vector<PlatTestForceEvent>;

// Each test drives gForceFeedback and compares what reached the joystick with an expected list.
// The fixture remembers how much of the platform's log it has already handed out, so successive
// checks in one test see only the events of their own step.
class Force : public ctltest::ControlTest {
 protected:
  void SetUp() override { startWith(kProject, true); }
  // The force object was started last, after the platform, so it goes first, before the base class
  // cleans up.
  void TearDown() override {
    ForceFeedbackShutdown();
    ControlTest::TearDown();
  }
  // Restarts everything with another project or joystick. SetUp has already made a force object,
  // so that one is shut down first, and the project must be written before the engine start that
  // uses it. The seen position is not reset here, so call this before the first take().
  void startWith(const std::string& project, bool force) {
    ForceFeedbackShutdown();
    tree.write("game/force_eff.ifr", project);
    begin(PlatTestOptions{.joysticks = 1, .joystickForce = force});
    ForceFeedbackEngineStart();
  }
  // The log since the last call.
  Log take() {
    const Log& all = platTestForceLog();
    // Copies only the entries from seen onward. The copy stays valid while later calls add to the
    // platform's log.
    Log out(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    return out;
  }
  // What a one-shot play sends for effect 0 of a name: stop, then gain, then start. Stopping first
  // lets an effect that is still running begin again, and the gain is in place before the start.
  static Log oneShot(const char* name, int gain) { return {{name, 0, "stop", 0}, {name, 0, "gain", gain}, {name, 0, "start", 1}}; }
  size_t seen = 0;
};

TEST_F(Force, MadeAtEngineStartOnlyForAForceJoystick) {
  ASSERT_NE(gForceFeedback, nullptr);
  // Walks the whole enum range, so a set whose name kProject lacks is reported by its number.
  for (int s = 0; s < CQForceFeedback::kSetCount; ++s)
    EXPECT_TRUE(gForceFeedback->GetSet(static_cast<CQForceFeedback::Set>(s))->IsPresent()) << s;
  EXPECT_EQ(gForceFeedback->GetSet(CQForceFeedback::kDeadDance)->Count(), 3);
  // A joystick is still attached here but reports no force feedback, and that alone leaves the
  // pointer null.
  startWith(kProject, false);
  EXPECT_EQ(gForceFeedback, nullptr);
  // A broken project: the object exists without sets and does nothing.
  startWith(std::string(kProject) + "effect \"x\" wobble duration=1 magnitude=1\n", true);
  ASSERT_NE(gForceFeedback, nullptr);
  gForceFeedback->PlayFall();
  gForceFeedback->StopAll();
  EXPECT_TRUE(platTestForceLog().empty());
}

TEST_F(Force, WeaponIndicesPickTheirSetAndGain) {
  struct Case {
    int32_t index;
    const char* name;
    int gain;
  };
  // Each of the two names appears at three gains: Recoil at 6000, 4000 and 10000, laser buzz at
  // 5000, 8000 and 10000. The index therefore decides the strength as well as the set.
  const Case cases[] = {{0, "Recoil", 6000},      {3, "Recoil", 6000},      {19, "Recoil", 6000},
                        {40, "Recoil", 6000},     {41, "Recoil", 4000},     {43, "Recoil", 4000},
                        {9, "Recoil", 10000},     {11, "Recoil", 10000},    {23, "Recoil", 10000},
                        {51, "Recoil", 10000},    {4, "laser buzz", 5000},  {16, "laser buzz", 5000},
                        {35, "laser buzz", 5000}, {5, "laser buzz", 8000},  {36, "laser buzz", 8000},
                        {7, "laser buzz", 10000}, {18, "laser buzz", 10000}, {37, "laser buzz", 10000}};
  for (const Case& c : cases) {
    gForceFeedback->PlayForEvent(c.index);
    EXPECT_EQ(take(), oneShot(c.name, c.gain)) << c.index;
  }
  // Indices below, between and above the mapped ones. They must not even send the leading stop,
  // which would cut off an effect already playing.
  for (int32_t ignored : {-1, 6, 8, 10, 22, 44, 45, 46, 47, 48, 52, 55, 1000}) {
    gForceFeedback->PlayForEvent(ignored);
    EXPECT_TRUE(take().empty()) << ignored;
  }
}

TEST_F(Force, SpinFootfallAndLandingGains) {
  // The input is held to 0..1, scaled to 80 percent, cut to a whole percent and sent in
  // hundredths. So 1.5 counts as 1 and gives 8000, while 0.999 gives 79.92, cut to 79 and sent as
  // 7900, not 7992.
  const std::pair<float, int> spins[] = {{1.5f, 8000}, {-0.5f, 0}, {0.5f, 4000}, {0.999f, 7900}};
  for (auto [s, gain] : spins) {
    gForceFeedback->PlaySpin(s);
    EXPECT_EQ(take(), oneShot("Spin Move", gain)) << s;
  }
  // These two scale to the full 100 percent: 0.37 becomes 37 percent, sent as 3700, and 2.0 is
  // capped at 10000.
  gForceFeedback->PlayFootfall(0.37f);
  EXPECT_EQ(take(), oneShot("footfall", 3700));
  gForceFeedback->PlayLanding(2.0f);
  EXPECT_EQ(take(), oneShot("impact land", 10000));
}

TEST_F(Force, ImpactDirections) {
  struct Case {
    QVec3 v;
    float strength;
    int gain, direction;
  };
  // Directions go out in hundredths of a degree: a vector along +x gives 270 degrees, sent as
  // 27000, and -x gives 9000. Strength is limited to 0..1, so 2.0 gives 10000 and -1.0 gives 0,
  // though the effect is still started.
  const Case cases[] = {{{1, 0, 0}, 0.5f, 5000, 27000},
                        {{-1, 0, 0}, 1.0f, 10000, 9000},
                        {{0, 0, -1}, 2.0f, 10000, 18000},
                        {{0, 0, 1}, -1.0f, 0, 36000}};  // straight ahead: a full turn
  for (const Case& c : cases) {
    gForceFeedback->PlayImpact(c.v, c.strength);
    const Log expected = {{"impact force", 0, "stop", 0},
                          {"impact force", 0, "gain", c.gain},
                          {"impact force", 0, "direction", c.direction},
                          {"impact force", 0, "start", 1}};
    EXPECT_EQ(take(), expected) << c.v.x << " " << c.v.z;
  }
}

TEST_F(Force, FallIsNotStoppedFirst) {
  gForceFeedback->PlayFall();
  // Gain and direction are fixed here, since PlayFall takes no arguments, and the list has no stop
  // entry before them.
  const Log expected = {{"i_fall", 0, "gain", 10000}, {"i_fall", 0, "direction", 0}, {"i_fall", 0, "start", 1}};
  EXPECT_EQ(take(), expected);
}

TEST_F(Force, ANameWithThreeEffects) {
  CQForceEffect* dance = gForceFeedback->GetSet(CQForceFeedback::kDeadDance);
  gForceFeedback->SetDeadDance(true);
  // All three effects are stopped before the first is started, rather than each being stopped and
  // started in turn.
  const Log onLog = {{"dead dance", 0, "stop", 0}, {"dead dance", 1, "stop", 0}, {"dead dance", 2, "stop", 0},
                     {"dead dance", 0, "start", 1}, {"dead dance", 1, "start", 1}, {"dead dance", 2, "start", 1}};
  EXPECT_EQ(take(), onLog);
  // Gain and direction reach the first effect only, each with its own value alone.
  EXPECT_TRUE(dance->SetGain(150));
  // Out-of-range degrees are clamped, not wrapped: 400 becomes 360 and is sent as 36000, where
  // wrapping would give 4000, and -5 becomes 0. The gain of 150 percent is cut to 100 in the same
  // way.
  EXPECT_TRUE(dance->SetDirection(400));
  EXPECT_TRUE(dance->SetDirection(-5));
  const Log changes = {{"dead dance", 0, "gain", 10000},
                       {"dead dance", 0, "direction", 36000},
                       {"dead dance", 0, "direction", 0}};
  EXPECT_EQ(take(), changes);
}

TEST_F(Force, ContinuousSetsAndStopAll) {
  gForceFeedback->SetWater(false);  // never started: stopped anyway, nothing starts
  EXPECT_EQ(take(), (Log{{"water", 0, "stop", 0}}));
  gForceFeedback->SetJets(true);
  gForceFeedback->SetSpring(true);
  gForceFeedback->SetDeadSpring(false);
  EXPECT_EQ(take(), (Log{{"jets1", 0, "stop", 0},
                         {"jets1", 0, "start", 1},
                         {"Spring", 0, "stop", 0},
                         {"Spring", 0, "start", 1},
                         {"dead spring", 0, "stop", 0}}));
  gForceFeedback->StopAll();
  std::vector<std::string> order;
  // StopAll also stops sets that were never started. Counting effect 0 alone makes the three
  // effects of dead dance appear as one name, so the list shows the order of the sets.
  for (const PlatTestForceEvent& e : take()) {
    EXPECT_EQ(e.what, "stop");
    if (e.index == 0) order.push_back(e.name);
  }
  const std::vector<std::string> expected = {"Recoil", "Spin Move", "laser buzz", "impact force",
                                             "footfall", "jets1", "Spring", "dead spring",
                                             "dead dance", "water", "impact land", "i_fall"};
  EXPECT_EQ(order, expected);
}

TEST_F(Force, AMissingNameLeavesOnlyThatSetAbsent) {
  startWith("effect \"Recoil\" constant duration=120 magnitude=9000\n", true);
  ASSERT_NE(gForceFeedback, nullptr);
  EXPECT_FALSE(gForceFeedback->GetSet(CQForceFeedback::kSpring)->IsPresent());
  EXPECT_FALSE(gForceFeedback->GetSet(CQForceFeedback::kSpring)->Start());
  // Starting an absent set logs nothing: the take() below finds only the Recoil entries. Their
  // gain is 6000, chosen by the event index, not the 9000 magnitude written in the project.
  gForceFeedback->SetSpring(true);
  gForceFeedback->PlayForEvent(0);
  EXPECT_EQ(take(), oneShot("Recoil", 6000));
}

}  // namespace
