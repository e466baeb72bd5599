// A headless platform rooted in a temporary game tree, with the input module
// open, one fake joystick, the message library and a 176-command map with
// the game's commands defined.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "TrovCommands.h"
#include "plat_test.h"
#include "qin.h"
#include "qloc.h"
#include "trov_test.h"

namespace ctltest {

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override { begin(PlatTestOptions{.joysticks = 1}); }
  void TearDown() override { end(); }
  void begin(PlatTestOptions options) {
    end();
    game = tree.game().string();
    config = tree.config().string();
    options.gameFolder = game.c_str();
    options.userSettingsFolder = config.c_str();
    platform = std::make_unique<trovtest::PlatformScope>(options);
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    qInMouseSetArea(640, 480);
    qInMouseCenter();
    ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1);
    ASSERT_NE(qInCmdMapCreate(kCommandCount, "DefaultCmdMap"), nullptr);
    AxisTableReset();
    ASSERT_EQ(CommandMapDefine(), 1);
  }
  void end() {
    if (!platform) return;
    CommandMapClear();
    qInCmdMapDestroyAll();
    qLocFreeLibrary();
    qInShutdown();
    platform.reset();
  }
  std::string readGameFile(const std::string& relative) const {
    std::ifstream in(tree.game() / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void readText(const std::string& text) { CommandMapReadText("test.qrd", text.data(), text.size()); }

  trovtest::GameTree tree;
  std::string game, config;
  std::unique_ptr<trovtest::PlatformScope> platform;
};

}  // namespace ctltest
