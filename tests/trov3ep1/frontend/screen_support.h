// What the option and credits screen tests share: the application with its
// request queue in view, a fixture dialog file copied into the game tree, and
// the requests described as text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../gameq/qTwoD/twod_support.h"
#include "Detail.h"
#include "TrovApp.h"
#include "TrovCommands.h"
#include "trov_test.h"
#include "golden.h"
#include "plat_input.h"
#include "plat_test.h"
#include "qin.h"
#include "qloc.h"
#include "qutl_sys.h"

namespace screentest {

class TestApp : public CQTrovApp {
 public:
  const std::deque<Request>& Requests() const { return m_requests; }
  void ClearRequests() { m_requests.clear(); }
  // "Push:<name>", "Pop:<argument>" or "Replace:<name>" for each request.
  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (const Request& r : m_requests) {
      const std::string name = r.state && r.state->Name() ? r.state->Name() : "(none)";
      if (r.kind == kRequestPush)
        out.push_back("Push:" + name);
      else if (r.kind == kRequestReplace)
        out.push_back("Replace:" + name);
      else
        out.push_back("Pop:" + std::to_string(r.argument));
    }
    return out;
  }
};

inline std::string fixture(const std::string& name) {
  return trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/options/" + name);
}

// A headless 640 x 480 screen with input, the application, the settings (the
// store in the test's temporary folder) and moving menus.
class ScreenTest : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    app = std::make_unique<TestApp>();
    qSysSetRegistryPath("Halcyra", "Trovlancer 3 EP1", "1.0");
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetDisplaySize(640, 480);
    DetailSetFastMenu(0);
    DetailSetVMode(5);
  }
  void TearDown() override {
    app.reset();
    DetailShutdown();
    qInShutdown();
    TwoDTest::TearDown();
  }
  // The pictures of the option screens' fixture file, and the file.
  void writeOptionScreens() {
    writeImages({{"op_back", imgtest::solid(640, 480, 0x0008)},
                 {"op_lines", imgtest::solid(600, 2, 0x7BEF)},
                 {"op_btn", imgtest::solid(40, 20, 0x07E0)},
                 {"op_box", imgtest::solid(320, 200, 0x39E7)},
                 {"op_slider", imgtest::solid(100, 10, 0x001F)},
                 {"op_fill", imgtest::solid(100, 10, 0xF800)},
                 {"op_check", imgtest::solid(12, 12, 0xFFFF)},
                 {"op_field", imgtest::solid(160, 18, 0x0000)}});
    tree.write("game/dlgOptions.qrd", fixture("dlgOptions.qrd"));
  }
  // The back buffer at half size against golden/<name>.trg.
  void expectGolden(const std::string& name) {
    constexpr int kW = 320, kH = 240;
    std::vector<uint16_t> pixels(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y * kW + x] = back(2 * x, 2 * y);
    EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/frontend/golden/" + name + ".trg",
                                      pixels, kW, kH),
              0);
  }
  // One frame of the group with a click (left or right) at the point.
  void click(CQTwoDInputGroup& group, int x, int y, bool right = false) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, right ? 0 : kQTwoDButtonReleased, right ? kQTwoDButtonReleased : 0),
                          twodtest::mouseAt(x, y)});
    frame(group);
  }
  std::unique_ptr<TestApp> app;
};

// The same with one fake joystick (X, Y, Z and Rz; no sliders), the message
// library and the game's command map and stock axis table.
class ControlsScreenTest : public ScreenTest {
 protected:
  PlatTestOptions options() const override {
    PlatTestOptions o = ScreenTest::options();
    o.joysticks = 1;
    o.joystickAxisMask = 0x1 | 0x2 | 0x4 | 0x20;
    return o;
  }
  void SetUp() override {
    ScreenTest::SetUp();
    qInMouseSetArea(640, 480);
    ASSERT_NE(qInCmdMapCreate(kCommandCount, "DefaultCmdMap"), nullptr);
    AxisTableReset();
    ASSERT_EQ(CommandMapDefine(), 1);
  }
  void TearDown() override {
    CommandMapClear();
    qInCmdMapDestroyAll();
    ScreenTest::TearDown();
  }
  // The joystick's raw position (-32768..32767 on each axis), then a poll.
  void joystick(int32_t x, int32_t y, int32_t z, int32_t rz, int button = 0) {
    PlatJoyState raw{};
    raw.x = x;
    raw.y = y;
    raw.z = z;
    raw.rz = rz;
    if (button) raw.buttons[button - 1] = 0x80;
    platTestInjectJoystick(0, raw);
    qInPoll(0);
  }
};

// One state update with the keys pressed in it, then one with them released.
template <class State>
void pressKeys(State* state, std::initializer_list<int> keys) {
  for (int k : keys) platTestInjectKey(k, true);
  state->Update();
  for (int k : keys) platTestInjectKey(k, false);
  state->Update();
}

}  // namespace screentest
