// The waynet: stepping over hidden nav points, nearest selection, reaching
// (strictly inside 25 units, objective navs, auto-advance in the same frame),
// the off-screen arrow, the shared HUD images and the field-base command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Waynet.h"
#include "mission_fakes.h"

namespace {

// Drives waynets and their nav points against the fake player, sounds, projection and field-base
// commander that the base fixture offers as "fake". Tests set the player's position or the
// projection result, call one waynet operation, then read the current index, the reached flags or
// the shared arrow. The last test runs the field-base command through its states, where two
// waynets trade the role of the mission's current one. Nav points look up their reach sound on
// construction, so fake sounds must be registered beforehand.
class Waynet : public missiontest::MissionTest {
 protected:
  // A nav point at (x, 0, z).
  CQNavPoint* nav(const char* label, float x, float z, bool hidden = false, bool autoAdvance = false,
                  bool fieldBase = false) {
    QVec3 at{x, 0, z};
    return new CQNavPoint(label, label, &at, nullptr, 0, fieldBase, true, false, autoAdvance, hidden, false);
  }
};

TEST_F(Waynet, StepsOverHiddenNavPointsWithWrap) {
  CQWaynet w("waynet_m1", 3);
  w.NextNav();  // empty: nothing happens
  EXPECT_EQ(w.current, 0);
  w.AddNav(nav("a", 0, 0));
  w.AddNav(nav("b", 0, 0, true));
  w.AddNav(nav("c", 0, 0));
  struct Step {
    bool next;
    int expected;
  };
  // From index 0: next skips hidden 1 to reach 2, next wraps to 0, previous wraps to 2, previous
  // skips 1 to reach 0, and previous wraps to 2 again.
  const Step steps[] = {{true, 2}, {true, 0}, {false, 2}, {false, 0}, {false, 2}};
  for (const Step& s : steps) {
    s.next ? w.NextNav() : w.PreviousNav();
    EXPECT_EQ(w.current, s.expected);
  }
  // Every other nav point hidden: the step comes back to where it started.
  CQWaynet lone("lone", 4);
  lone.AddNav(nav("x", 0, 0));
  lone.AddNav(nav("y", 0, 0, true));
  lone.NextNav();
  EXPECT_EQ(lone.current, 0);
}

TEST_F(Waynet, FindsLabelsIgnoringCaseAndSelectsOnlyValidIndexes) {
  CQWaynet w("w", 0);
  EXPECT_EQ(w.FindNavByName("alpha"), nullptr);
  CQNavPoint* a = nav("Alpha", 10, 20);
  w.AddNav(a);
  w.AddNav(nav("Bravo", 30, 40));
  EXPECT_EQ(w.FindNavByName("ALPHA"), a);
  EXPECT_EQ(w.FindNavByName("charlie"), nullptr);
  EXPECT_TRUE(w.SelectNav(1));
  EXPECT_FALSE(w.SelectNav(2));
  EXPECT_FALSE(w.SelectNav(-1));
  // The two refused indexes, 2 and -1, left the selection where SelectNav(1) had put it.
  EXPECT_EQ(w.current, 1);
  EXPECT_TRUE(w.SelectNavPoint(a));
  EXPECT_EQ(w.current, 0);
  EXPECT_EQ(w.GetNavPosition(1).z, 40.0f);
  // An index outside the list answers a zero position instead of reading past the end.
  EXPECT_EQ(w.GetNavPosition(7).x, 0.0f);
}

TEST_F(Waynet, SelectNearestSkipsHiddenAndKeepsTheEarlierOnTies) {
  CQWaynet w("w", 0);
  w.AddNav(nav("far", 100, 0));
  w.AddNav(nav("hidden", 1, 0, true));
  w.AddNav(nav("tieA", 0, 10));
  w.AddNav(nav("tieB", 0, -10));
  QVec3 here{0, 0, 0};
  // The distances are 100, 1 (hidden, passed over), 10 and 10. A later nav must be strictly nearer
  // to win, so index 2 stays.
  w.SelectNearest(&here);
  EXPECT_EQ(w.current, 2);
}

TEST_F(Waynet, ReachIsStrictlyInsideTwentyFiveUnits) {
  struct Case {
    float distance;
    bool reached;
  };
  for (Case c : {Case{24.9f, true}, Case{25.0f, false}, Case{30.0f, false}}) {
    // A new waynet for each distance, because a nav once reached keeps its flag and would spoil
    // the next case.
    CQWaynet w("w", 0);
    w.AddNav(nav("a", 0, 0));
    fake.playerPosition = QVec3{0, c.distance, 0};  // three dimensions count
    EXPECT_EQ(w.CheckReached(fake.player), c.reached) << c.distance;
    EXPECT_EQ(w.GetNav(0)->reached, c.reached ? 1 : 0);
  }
}

TEST_F(Waynet, AutoAdvanceMovesOnInTheSameFrameAndReachSoundsPlayOnce) {
  // Registered before the nav is built: the constructor looks up "nav" plus the label, here
  // "navgate".
  fake.sounds["navgate"] = missiontest::fakeSound(1);
  CQWaynet w("w", 0);
  CQNavPoint* gate = nav("gate", 0, 0, false, true);
  EXPECT_EQ(gate->reachSound, missiontest::fakeSound(1));
  w.AddNav(gate);
  w.AddNav(nav("next", 500, 0));
  fake.playerPosition = QVec3{5, 0, 0};
  EXPECT_TRUE(w.CheckReached(fake.player));
  EXPECT_EQ(w.current, 1);
  // The gate is selected again with the player still 5 units away, but its reached flag is already
  // set, so no second sound is played.
  w.SelectNav(0);
  w.CheckReached(fake.player);
  EXPECT_EQ(fake.played.size(), 1u);  // only the first time it becomes reached
}

TEST_F(Waynet, ObjectiveNavsAreListedOnceAndMarkedWhenPassed) {
  CQWaynet w("w", 0);
  CQNavPoint* a = nav("a", 1000, 0);
  CQNavPoint* b = nav("b", 0, 0);
  w.AddNav(a);
  w.AddNav(b);
  w.SetObjectiveNav(b, true);
  w.SetObjectiveNav(b, true);
  EXPECT_EQ(w.objectiveNavs.size(), 1u);
  fake.playerPosition = QVec3{3, 0, 0};
  EXPECT_FALSE(w.CheckReached(fake.player));  // the current one (a) is far
  // CheckReached answers for the current nav, yet it also marks objective navs in range, here b at
  // 3 units.
  EXPECT_EQ(b->reached, 1);
  w.SetObjectiveNav(b, false);
  EXPECT_TRUE(w.objectiveNavs.empty());
}

TEST_F(Waynet, ArrowSitsOnTheEdgeItPointsThrough) {
  CQWaynet w("w", 0);
  w.AddNav(nav("a", 0, 0));
  w.AddNav(nav("mfb", 0, 0, false, false, true));
  struct Case {
    uint32_t off;
    QVec3 projected;
    int nav;
    int shown, image, x, y;
  };
  // The bits of off are 1 left, 2 right, 4 up and 8 down, on a 640 by 480 screen. The arrow sits
  // on the edge of its bit, and the other coordinate is clamped: 900 becomes 480, and 700 becomes
  // 640.
  const Case cases[] = {
      {1, {-50, 900, 0}, 0, 1, 0, 0, 480},   // left, y clamped into the screen
      {1 | 4, {-5, -7, 0}, 0, 1, 0, 0, 0},   // beyond a corner: left wins, negative y becomes 0
      {2, {900, 100, 0}, 0, 1, 1, 640, 100}, // right
      {4, {320, -3, 0}, 0, 1, 2, 320, 0},    // up
      {8, {700, 480, 0}, 1, 1, 7, 640, 480}, // down, field-base arrows
      {0, {10, 10, 0}, 0, 0, 0, 0, 0},       // on screen: no arrow
  };
  for (const Case& c : cases) {
    fake.offScreen = c.off;
    fake.projected = c.projected;
    w.SelectNav(c.nav);
    w.DrawCurrentNav(true);
    const QNavArrow& a = NavArrow();
    EXPECT_EQ(a.shown, c.shown) << c.off;
    if (!c.shown) continue;
    EXPECT_EQ(a.image, c.image) << c.off;
    EXPECT_EQ(a.x, c.x) << c.off;
    EXPECT_EQ(a.y, c.y) << c.off;
  }
  // The left bit would bring the arrow up again, so the 0 below comes from the argument false.
  fake.offScreen = 1;
  w.DrawCurrentNav(false);
  EXPECT_EQ(NavArrow().shown, 0);
}

TEST_F(Waynet, HudImagesStayWhileAWaynetHoldsThem) {
  EXPECT_EQ(WaynetHudImageHolders(), 0);
  WaynetHudImagesAcquire();
  WaynetHudImagesAcquire();
  EXPECT_EQ(WaynetHudImageHolders(), 2);
  EXPECT_FALSE(WaynetHudImagesUnload());  // a holder keeps them
  EXPECT_EQ(WaynetHudImageHolders(), 2);
  WaynetHudImagesRelease();
  WaynetHudImagesRelease();
  EXPECT_EQ(WaynetHudImageHolders(), 0);
  WaynetHudImagesRelease();  // never below none
  EXPECT_EQ(WaynetHudImageHolders(), 0);
  EXPECT_TRUE(WaynetHudImagesUnload());
}

TEST_F(Waynet, ReachSoundNamesNeverPassTheirBuffer) {
  std::string label(60, 'q');  // "nav" + 60 = 63 characters: fits
  QVec3 at{0, 0, 0};
  // With the ending null the name takes 64 bytes. One more letter in the label below makes 64
  // characters without the null, and the lookup is skipped.
  CQNavPoint fits("n", label.c_str(), &at, nullptr, 0, false, true, false, false, false, false);
  ASSERT_EQ(fake.soundLookups.size(), 1u);
  EXPECT_EQ(fake.soundLookups[0], "nav" + label);
  label += 'q';
  CQNavPoint tooLong("n", label.c_str(), &at, nullptr, 0, false, true, false, false, false, false);
  EXPECT_EQ(fake.soundLookups.size(), 1u);  // not looked up under a cut name
  EXPECT_EQ(tooLong.reachSound, nullptr);
  CQNavPoint base("n", "b", &at, nullptr, 0, true, true, false, true, false, false);
  EXPECT_EQ(fake.soundLookups.size(), 1u);  // field-base navs have no reach sound
  // autoAdvance was passed as true, but a field-base nav clears it.
  EXPECT_EQ(base.autoAdvance, 0);
  EXPECT_EQ(base.fixed, 1);
  EXPECT_EQ(base.visible, 0);
}

TEST_F(Waynet, FirstLinkIgnoresTrailingUnusedEntries) {
  QVec3 at{0, 0, 0};
  // -1 marks an unused entry. With nothing but unused entries the first link is -1 too.
  const int32_t links[] = {7, 9, -1, -1};
  const int32_t none[] = {-1, -1};
  CQNavPoint a("a", "a", &at, links, 4, false, true, false, false, false, false);
  CQNavPoint b("b", "b", &at, none, 2, false, true, false, false, false, false);
  EXPECT_EQ(a.firstLink, 7);
  EXPECT_EQ(b.firstLink, -1);
}

TEST_F(Waynet, FieldBaseCommandChoosesDeploysAndHandsBack) {
  CQWaynet mission("waynet_m", 1);
  CQNavPoint* home = nav("home", 0, 0);
  mission.AddNav(home);
  mission.AddNav(nav("far", 900, 0));
  mission.SelectNav(1);
  CQMcbWaynet bases("mfb", 2);
  bases.AddNav(nav("siteA", 100, 0, false, false, true));
  CQNavPoint* siteB = nav("siteB", 10, 0, false, false, true);
  bases.AddNav(siteB);
  fake.waynet = &mission;
  // siteB is 2 units away and siteA 88, so choosing a base must select siteB.
  fake.playerPosition = QVec3{12, 0, 0};

  WaynetOnCommand(&bases, fake.player);  // no field bases available
  EXPECT_EQ(bases.state, 0);
  fake.mfbAvailable = 1;
  WaynetOnCommand(&bases, fake.player);  // commander not ready
  EXPECT_EQ(bases.state, 0);
  // The log holds one entry after two commands: the first, without field bases, left no cue.
  EXPECT_EQ(fake.mfbLog, std::vector<std::string>{"cue1"});
  fake.mfbMode = 1;
  WaynetOnCommand(&bases, fake.player);
  // State 1: the field-base waynet is now the current one with its nearest nav selected, and the
  // mission's nav 1 is saved in otherNav for the way back.
  EXPECT_EQ(bases.state, 1);
  EXPECT_EQ(fake.waynet, &bases);
  EXPECT_EQ(bases.CurrentNav(), siteB);
  EXPECT_EQ(bases.remembered, siteB);
  EXPECT_EQ(bases.otherNav, mission.GetNav(1));
  EXPECT_TRUE(bases.CheckReached(fake.player));
  WaynetOnCommand(&bases, fake.player);
  // State 2: the chosen site was appended to the mission waynet as its third nav and selected
  // there, and the mission waynet is current again.
  EXPECT_EQ(bases.state, 2);
  EXPECT_EQ(fake.waynet, &mission);
  ASSERT_EQ(mission.Count(), 3);
  EXPECT_EQ(mission.CurrentNav(), siteB);
  WaynetOnCommand(&bases, fake.player);
  EXPECT_EQ(fake.mfbLog, (std::vector<std::string>{"cue1", "cue0", "deploy", "next"}));

  // Reset: the other waynet gets its saved nav back and drops the chosen one.
  WaynetRelease(&bases);
  EXPECT_EQ(mission.Count(), 2);
  EXPECT_EQ(mission.current, 1);
  EXPECT_EQ(bases.state, 0);
  EXPECT_EQ(bases.other, nullptr);
  WaynetRelease(nullptr);
  WaynetOnCommand(nullptr, fake.player);
  WaynetOnCommand(&mission, fake.player);  // not a field-base waynet
  // Still four entries, so the null waynet and the ordinary one caused no cue or deployment.
  EXPECT_EQ(fake.mfbLog.size(), 4u);
}

}  // namespace
