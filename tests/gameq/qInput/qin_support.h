// A headless platform with the input module open, a 640x480 mouse area and
// one fake joystick, for the input module's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "plat_test.h"
#include "qin.h"
#include "trov_test.h"

namespace qintest {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { begin(PlatTestOptions{.joysticks = 1}); }
  void TearDown() override {
    qInCmdMapDestroyAll();
    qInSetTextCallback(nullptr, nullptr);
    qInShutdown();
    platform.reset();
  }
  void begin(PlatTestOptions options) {
    if (platform) TearDown();
    platform = std::make_unique<trovtest::PlatformScope>(options);
    joy = PlatJoyState{};
    for (uint32_t& p : joy.pov) p = kPlatPovCentred;
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    qInMouseSetArea(640, 480);
    qInMouseSetSpeed(1.3f, 1.3f);
    qInMouseCenter();
  }
  static void key(int scan, bool down) { platTestInjectKey(scan, down); }
  static void tap(int scan) {
    key(scan, true);
    key(scan, false);
  }
  static void joyButton(int button, bool down) {
    joy.buttons[button - 1] = down ? 0x80 : 0;
    platTestInjectJoystick(0, joy);
  }

  static inline PlatJoyState joy{};
  std::unique_ptr<trovtest::PlatformScope> platform;
};

}  // namespace qintest
