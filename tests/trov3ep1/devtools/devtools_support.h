// The developer tools on a headless display: video, the message library,
// a reader search path into the test's data folder, and a scripted modal run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../hud/hud_support.h"
#include "ToolDialog.h"
#include "qlist.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qutl_path.h"

namespace devtest {

// What each frame of a modal run does; the run ends by its own buttons.
inline std::function<void(CQToolDialog*, int)>& modalScript() {
  static std::function<void(CQToolDialog*, int)> script;
  return script;
}
inline void runScript(CQToolDialog* dialog, int frame) {
  if (modalScript())
    modalScript()(dialog, frame);
  else
    dialog->OnCancel();
}

class DevToolsTest : public hudtest::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    qListPoolInit(0);
    // A search folder counts only when it exists.
    std::filesystem::create_directories(missionFolder());
    qRdrSetPath("..\\data\\mission1");
    ToolDialogSetMouseSource(&twodtest::scriptedMouse);
    ToolDialogSetModalHook(&runScript);
    modalScript() = nullptr;
  }
  void TearDown() override {
    modalScript() = nullptr;
    ToolDialogSetModalHook(nullptr);
    ToolDialogSetMouseSource(nullptr);
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    // A picture locks the back buffer and leaves the renderer aimed at it;
    // the buffer goes with this test's display, so the next test must not
    // draw into it.
    qRndrSetTarget(nullptr, nullptr, 0, 0);
    HudTest::TearDown();
  }
  std::filesystem::path missionFolder() const { return tree.data() / "mission1"; }
};

}  // namespace devtest
