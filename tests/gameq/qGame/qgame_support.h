// A recording state and a test application for the main-loop and stack tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qGameApp.h"
#include "qGameFrame.h"

namespace qgametest {

using Events = std::vector<std::string>;

// Supplies a state that logs its calls and an application whose engine start can be real, skipped
// or made to fail. States sharing one Events list produce a single ordered log of entries such as
// "A.Suspend(4)". Tests set the public result fields before running passes and read the counters
// afterwards.
class RecordingState : public CQState {
 public:
  RecordingState(const char* name, Events* events) : events_(events) { m_name = name; }
  // Nonzero accepts entry; 0 refuses it.
  int enterResult = 1;
  // A nonzero value makes the loop deactivate and quit.
  int updateResult = 0;
  int updates = 0;
  int enters = 0;

  void OnActivate(int active) override { add("OnActivate(" + std::to_string(active) + ")"); }
  void OnEnterRequested() override { add("OnEnterRequested"); }
  int Enter() override {
    ++enters;
    add("Enter");
    return enterResult;
  }
  int Update() override {
    ++updates;
    add("Update");
    return updateResult;
  }
  void OnLeaveRequested() override { add("OnLeaveRequested"); }
  void Exit() override { add("Exit"); }
  void Suspend(int a) override { add("Suspend(" + std::to_string(a) + ")"); }
  void Resume(int a) override { add("Resume(" + std::to_string(a) + ")"); }
  int OnMciNotify(int flags, int device) override {
    add("OnMciNotify(" + std::to_string(flags) + "," + std::to_string(device) + ")");
    // A distinctive value, so a test can tell that the answer came from the state.
    return 5;
  }

 private:
  void add(const std::string& what) { events_->push_back(std::string(Name()) + "." + what); }
  Events* events_;
};

class TestApp : public CQGameApp {
 public:
  using CQGameApp::RunPass;
  ~TestApp() override {
    // The qualified call leaves out the counting override. The flag is false if the engine was
    // already shut down.
    if (engineStarted) CQGameApp::ShutdownEngine();
    if (CQGameFrame* frame = MainFrame()) {
      // The application must not keep a pointer to the frame about to be deleted.
      SetMainWnd(nullptr);
      delete frame;
    }
  }
  CQGameFrame* CreateMainFrame() override {
    auto* frame = new CQGameFrame(nullptr);  // no log name: the test's own streams stay
    EXPECT_TRUE(frame->Create("TestClass", "test", 320, 200, 0, 0));
    return frame;
  }
  int ExitInstance() override {
    ++exits;
    return exitResult;
  }
  void OnIdleWait(int first) override { idleArgs.push_back(first); }
  int InitEngine(PlatWindow* window) override {
    ++engineInits;
    if (failEngine) return 0;
    if (bareEngine) return 1;
    // Set before the real start, so that a start failing halfway is still shut down.
    engineStarted = true;
    return CQGameApp::InitEngine(window);
  }
  void ShutdownEngine() override {
    ++engineShutdowns;
    if (!engineStarted) return;
    // Cleared so that the destructor does not shut the engine down twice.
    engineStarted = false;
    CQGameApp::ShutdownEngine();
  }
  // One pass that must not end the loop.
  void pass() {
    int code = 0;
    // RunPass returns false once the loop should end.
    ASSERT_TRUE(RunPass(&code));
  }

  int exitResult = 7;
  int exits = 0;
  int engineInits = 0;
  int engineShutdowns = 0;
  bool failEngine = false;
  bool bareEngine = false;  // "starts" without starting the engine's modules
  bool engineStarted = false;
  std::vector<int> idleArgs;
};

}  // namespace qgametest
