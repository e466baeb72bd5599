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
  std::ifstream in(std::string(TROV_FIXTURES_DIR) + "/options/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
  // One frame of the group with a click (left or right) at the point.
  void click(CQTwoDInputGroup& group, int x, int y, bool right = false) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, right ? 0 : kQTwoDButtonReleased, right ? kQTwoDButtonReleased : 0),
                          twodtest::mouseAt(x, y)});
    frame(group);
  }
  std::unique_ptr<TestApp> app;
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
