// The Core State: the fade-in on a manual clock, the CD track rule, the
// renderer choice, the first-shown notification and leaving without a pilot.
#include <gtest/gtest.h>

#include "CoreState.h"
#include "Detail.h"
#include "PhaseListener.h"
#include "Valve.h"
#include "mission_support.h"
#include "qvid.h"

namespace {

using namespace missiontest;

TEST(FadeOverlay, FadesInFromBlackOverAboutThreeAndAThirdSeconds) {
  CQFadeOverlay fade;
  // A new overlay counts as already done, so nothing fades until Begin sets progress to 1 and
  // clears done.
  EXPECT_EQ(fade.done, 1);
  fade.Begin(false);
  EXPECT_EQ(fade.progress, 1.0);
  // A manual clock of 0.1 s frames.
  for (int i = 0; i < 33; ++i) fade.Step(0.1f);
  // The fade loses 0.3 a second: 33 frames of 0.1 s take 0.99 off the starting 1 and leave 0.01.
  // One more frame would reach -0.02, so the last step has to stop at exactly 0 and set done.
  EXPECT_EQ(fade.done, 0);
  EXPECT_GT(fade.progress, 0.0);
  EXPECT_NEAR(fade.progress, 0.01, 1e-6);
  EXPECT_NEAR(fade.fadeTint.intensity, fade.progress, 1e-12);
  fade.Step(0.1f);
  EXPECT_EQ(fade.done, 1);
  EXPECT_EQ(fade.progress, 0.0);
  fade.Step(5.0f);  // a done fade stays where it ended
  EXPECT_EQ(fade.progress, 0.0);
}

TEST(FadeOverlay, HalfWayAfterAboutOnePointSevenSeconds) {
  CQFadeOverlay fade;
  fade.Begin(true);
  EXPECT_EQ(fade.direct3D, 1);
  fade.Step(1.0f);
  // 1.6666667 s at 0.3 a second takes off 0.5. The two steps differ in length, so the result has
  // to follow elapsed time and not the number of frames.
  fade.Step(0.6666667f);
  EXPECT_NEAR(fade.progress, 0.5, 1e-6);
}

TEST(CdTracks, ChoiceByTrackCount) {
  struct Case {
    const char* name;
    // The rows without a usable named track fit n % (tracks - 1) + 2, which skips track 1. With
    // few tracks n is the mission: 5 on a disc of 4 gives 5 % 3 + 2 = 4. With many it is the
    // random number: on a disc of 6, 5 gives 2 and 4 gives 6.
    int tracks, wanted, mission, random, mode;
    QCdChoice want;
  } cases[] = {
      {"named track plays in the current mode", 8, 3, 0, 0, 6, {3, 6}},
      {"the last track may be named", 8, 8, 0, 0, 6, {8, 6}},
      {"a track beyond the disc is ignored", 4, 9, 5, 0, 6, {5 % 3 + 2, 6}},
      {"few tracks follow the mission", 4, 0, 5, 0, 3, {4, 6}},
      {"two tracks always play the second", 2, 0, 7, 0, 3, {2, 6}},
      {"many tracks: random, never the data track", 6, 0, 0, 5, 6, {2, 3}},
      {"many tracks: random within the disc", 6, 0, 0, 4, 6, {6, 3}},
      {"one track plays nothing", 1, 0, 0, 0, 6, {0, 6}},
      {"no disc plays nothing", 0, 1, 0, 0, 6, {0, 6}},
  };
  for (const Case& c : cases) {
    QCdChoice got = MissionChooseCdTrack(c.tracks, c.wanted, c.mission, c.random, c.mode);
    EXPECT_EQ(got.track, c.want.track) << c.name;
    EXPECT_EQ(got.mode, c.want.mode) << c.name;
  }
  // The 200 numbers pass through every remainder of 8 many times, so a slip at either end of
  // tracks 2 to 9 would show.
  for (int r = 0; r < 200; ++r) {
    QCdChoice got = MissionChooseCdTrack(9, 0, 0, r, 6);
    EXPECT_GE(got.track, 2);
    EXPECT_LE(got.track, 9);
  }
}

class Core : public MissionObjectTest {};

TEST_F(Core, RendererFollowsPixelDoubling) {
  CQCoreState core;
  // Pixel doubling and qVidRenderMode are global settings, so both are put back at the end for the
  // tests that follow.
  const int saved = DetailGetPixelDouble();
  struct Case {
    int pixelDouble, kind;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& c : cases) {
    DetailSetPixelDouble(c.pixelDouble);
    core.ChooseRenderer();
    ASSERT_NE(core.Renderer(), nullptr);
    EXPECT_EQ(core.Renderer()->Kind(), c.kind);
  }
  // Until the Direct3D frame exists, the software frame stands in.
  const int mode = qVidRenderMode;
  qVidRenderMode = 1;
  DetailSetPixelDouble(0);
  core.ChooseRenderer();
  EXPECT_EQ(core.Renderer()->Kind(), 0);
  qVidRenderMode = mode;
  DetailSetPixelDouble(saved);
}

TEST_F(Core, WithoutAPilotNothingStarts) {
  CQCoreState core;
  EXPECT_EQ(core.Enter(), 1);
  EXPECT_EQ(core.IsInMission(), 0);
  // A null renderer shows that Enter gave up before choosing one.
  EXPECT_EQ(core.Renderer(), nullptr);
}

TEST_F(Core, FirstShowingTellsTheListenersAndSetsTheStartValve) {
  // Nothing registers this listener by hand: constructing it before Resume is enough for it to be
  // told.
  struct Count : CQPhaseListener {
    int OnMissionStart() override { return ++starts; }
    int starts = 0;
  } listener;
  CQCoreState core;
  core.Resume(8);  // back from pause: not a start
  EXPECT_EQ(listener.starts, 0);
  // The same object resumes again, so the return from pause must not have used up its first
  // showing.
  core.Resume(9);
  EXPECT_EQ(listener.starts, 1);
  CQValve* v = CQValve::Find("on_mission_start");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetValue(), 1);
  // Valves are found by name in a shared registry, so they are removed before another test can
  // find this one.
  ValveDeleteAll();
}

}  // namespace
