// Pictures of a launched mission: frames of 33 ms on the manual clock, then
// the front buffer against a golden image of the mission tests' folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CoreState.h"
#include "golden.h"
#include "plat_test.h"
#include "plat_video_test.h"
#include "qutl_clock.h"

namespace missiontest {

struct FrameShot {
  int frames;  // played before the picture
  const char* golden;
};

inline void expectFrameShots(CQCoreState& core, std::initializer_list<FrameShot> shots) {
  for (const FrameShot& s : shots) {
    for (int i = 0; i < s.frames; ++i) {
      platTestAdvanceClock(33);
      qUtlClockTick();
      ASSERT_FALSE(core.Frame());
    }
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(platTestFrontBuffer(&px, &w, &h));
    EXPECT_EQ(trovtest::compareGolden(std::string(TROV_MISSION_GOLDEN_DIR) + "/" + s.golden, px, w, h), 0) << s.golden;
  }
}

}  // namespace missiontest
