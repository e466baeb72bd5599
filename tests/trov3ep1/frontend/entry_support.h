// What the front-end entry tests share: the application whose queued
// requests a test carries out one at a time, the entry screens' fixture
// dialog file and pictures, a pilot folder and the message library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Pilot.h"
#include "StandaloneGame.h"
#include "TrovApp.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_save.h"
#include "screen_support.h"

namespace entrytest {

// The application with its queue in view, carrying out requests on demand.
class StackApp : public CQTrovApp {
 public:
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
  const std::deque<Request>& Requests() const { return m_requests; }
  void ClearRequests() { m_requests.clear(); }
  // Carries out the first request; false when none is queued.
  bool Step() {
    if (m_requests.empty()) return false;
    const Request r = m_requests.front();
    m_requests.pop_front();
    ProcessRequest(r, CurrentState());
    return true;
  }
  // Carries out requests until the first of kind is next (or none is left).
  void StepUntil(int kind) {
    while (!m_requests.empty() && m_requests.front().kind != kind) Step();
  }
  // Leaves every state on the stack, top first, without resuming the others.
  void Unwind() {
    m_requests.clear();
    while (m_topIndex >= 0) {
      if (CQState* s = m_stack[m_topIndex]) s->Exit();
      m_stack[m_topIndex--] = nullptr;
    }
    m_topIndex = -1;
  }
};

inline std::string fixture(const std::string& name) {
  return trovtest::readFile(std::string(TROV_FIXTURES_DIR) + "/entry/" + name);
}

// A headless 640 x 480 screen with the entry screens' dialog file, pilots and
// the reader's folder.
class EntryTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // One application at a time: this one carries out the requests.
    app.reset();
    DetailShutdown();
    stack = std::make_unique<StackApp>();
    ASSERT_EQ(DetailInit(nullptr), 1);
    DetailSetDisplaySize(640, 480);
    DetailSetFastMenu(0);
    DetailSetVMode(5);
    qInMouseSetArea(640, 480);
    ASSERT_EQ(qSaveInit(), 0);
    std::filesystem::create_directories(tree.data() / "common" / "qrdr");
    qRdrInitPath("..\\data\\common\\qrdr");
    writeImages({{"fe_back", imgtest::solid(640, 480, 0x0010)},
                 {"fe_lines", imgtest::solid(600, 2, 0x7BEF)},
                 {"fe_btn", imgtest::solid(40, 20, 0x07E0)},
                 {"fe_bar", imgtest::solid(180, 18, 0x39E7)},
                 {"fe_arrow", imgtest::solid(12, 12, 0xFFFF)},
                 {"fe_field", imgtest::solid(160, 18, 0x0000)},
                 {"fe_box", imgtest::solid(300, 140, 0x4208)}});
    tree.write("game/dialog.qrd", fixture("dialog.qrd"));
  }
  void TearDown() override {
    stack->Unwind();
    CurrentPilot = nullptr;
    PilotFreeAll();
    StandaloneMissionFree();
    stack.reset();
    qRdrCloseArchives(1);
    qRdrShutdownPaths();
    qSaveShutdown();
    ScreenTest::TearDown();
  }
  // A pilot file made the way the game makes one, then dropped from the list.
  void makePilotFile(const char* name) {
    CQPilot* p = PilotCreate(name);
    ASSERT_NE(p, nullptr);
    std::vector<CQPilot*>& list = PilotList();
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    delete p;
  }
  bool pilotFileExists(const std::string& name) const {
    return std::filesystem::exists(tree.game() / "pilots" / (name + ".kx3"));
  }
  std::unique_ptr<StackApp> stack;
};

}  // namespace entrytest
