// The engine shell: starts the engine with one state that flies a camera
// through the reference scene until the window is closed or Escape is pressed
// (headless: for a bounded number of passes, or until a scripted Escape). It stands where the game program will be, so
// that the build, the staged tree and the run command are exercised end to end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "plat_core.h"
#include "qGameApp.h"
#include "qGameFrame.h"
#include "qin.h"
#include "qloc.h"
#include "qvid.h"
#include "refscene.h"

namespace {

// Passes a headless run makes before it quits on its own.
constexpr int kHeadlessPasses = 300;

FILE* gConsole = nullptr;  // the terminal, kept before the logs take over standard output

void say(const char* text) {
  if (!gConsole) return;
  std::fprintf(gConsole, "%s\n", text);
  std::fflush(gConsole);
}

// Frames of the camera's round trip over the reference scene.
constexpr int kPathFrames = 1200;

constexpr int32_t kEscape = 1;  // scan code

class ShellState : public CQState {
 public:
  ShellState() { m_name = "Shell State"; }
  int Enter() override {
    // A 640 x 480 software-rendered display in the main window.
    video_ = qVidOpen(platMainWindow(), 0, 0, 5) == 0;
    if (!video_) say("trov3ep1: video could not be opened; running without a picture");
    scene_ = std::make_unique<refscene::Scene>(refscene::Options{640, 480, 64, 400});
    say(platIsHeadless() ? "trov3ep1: engine shell running headless; it quits after 300 passes"
                         : "trov3ep1: engine shell running; press Escape or close the window to quit");
    return 1;
  }
  int Update() override {
    ++passes;
    qInPoll(0);
    if (qInGetKeyState(kEscape) & 1) return 1;
    scene_->placeCamera(passes % kPathFrames, kPathFrames);
    scene_->render();
    if (video_ && qVidLockBackBuffer() == 0) {
      copyToBackBuffer();
      qVidUnlockBackBuffer();
      qVidPresent(nullptr, nullptr, 1, 0);
    }
    if (platIsHeadless() && passes >= kHeadlessPasses) return 1;
    return 0;
  }
  // The scene's modules go before the engine shuts down.
  void Exit() override { scene_.reset(); }
  void release() { scene_.reset(); }
  int passes = 0;

 private:
  void copyToBackBuffer() {
    qVidBufferDesc& b = qVidBackBufferDesc;
    const int w = std::min<int>(b.width, scene_->width()), h = std::min<int>(b.height, scene_->height());
    for (int y = 0; y < h; ++y)
      std::memcpy(reinterpret_cast<uint8_t*>(b.pixels) + static_cast<ptrdiff_t>(y) * b.pitch,
                  scene_->pixels().data() + static_cast<size_t>(y) * static_cast<size_t>(scene_->width()),
                  static_cast<size_t>(w) * 2);
  }
  bool video_ = false;
  std::unique_ptr<refscene::Scene> scene_;
};

class ShellApp : public CQGameApp {
 public:
  // The message library is loaded before any window exists; without it the
  // program cannot say anything, so it ends with the loader's reason.
  ShellApp() { qLocStartupLoad("trov3Msg.dll"); }
  ~ShellApp() override {
    CQGameFrame* frame = MainFrame();
    SetMainWnd(nullptr);
    delete frame;
    qLocFreeLibrary();
  }
  CQGameFrame* CreateMainFrame() override {
    auto* frame = new CQGameFrame("trov3");
    if (!frame->Create("Trov3Ep1Class", qAppCompanyName().c_str(), 640, 480, 0, 0)) {
      delete frame;
      return nullptr;
    }
    const char* title = qLocText(5);
    platWindowSetTitle(frame->Window(), title ? title : "Trovlancer 3");
    return frame;
  }
  bool InitInstance() override {
    if (!CQGameApp::InitInstance()) {
      say("trov3ep1: cannot create the main window");
      return false;
    }
    SetInitialState(&state_);
    // The shell leaves the cursor free, so the window can be closed with it.
    qInSetMouseCoopLevel(kPlatMouseNonExclusive | kPlatMouseForeground);
    return Begin() == 1;
  }
  int ExitInstance() override {
    int code = CQGameApp::ExitInstance();
    char line[160];
    std::snprintf(line, sizeof line, "trov3ep1: engine shell finished after %d passes (logs: trov3.out, trov3.err)",
                  state_.passes);
    say(line);
    state_.release();
    ShutdownEngine();
    return code;
  }

 private:
  ShellState state_;
};

ShellApp theApp;

}  // namespace

int main(int argc, char** argv) {
  int fd = dup(STDOUT_FILENO);
  if (fd >= 0) gConsole = fdopen(fd, "w");
  return platAppMain(argc, argv);
}
