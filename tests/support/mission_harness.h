// A mission run the way the briefing drives one: a pilot's game type,
// Prepare, the loader thread pumped until it signals, Launch, then the Core
// State's frames, over the fixture database of mission_fixture.h written at
// test time. Header only: the game's tests include it, the shared support
// library stays free of the game.
#pragma once

#include <gtest/gtest.h>

#include "mission_fixture.h"
#include "trov_test.h"

namespace missionharness {

class MissionRun : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    writeFixture(tree.root());
    ASSERT_TRUE(engine.Open());
  }
  void TearDown() override {
    engine.Close();
    HeadlessTest::TearDown();
  }
  bool LoadOnLoaderThread() { return engine.LoadOnLoaderThread(); }
  // Launches and shows the mission's first frame, then plays frames of ms on
  // the manual clock.
  bool LaunchAndPlay(int frames, uint32_t ms) {
    if (!engine.Launch(&core)) return false;
    for (int i = 0; i < frames; ++i) {
      platTestAdvanceClock(ms);
      qUtlClockTick();
      if (core.Frame()) return false;
    }
    return true;
  }

  FixtureEngine engine;
  FixtureHost& host = engine.host;
  CQCoreState core;
};

}  // namespace missionharness
