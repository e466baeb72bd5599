// The engine shell: starts the engine with one plain state that runs until
// its window is closed (headless: for a bounded number of passes). It stands
// where the game program will be, so that the build, the staged tree and the
// run command can be exercised end to end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plat_core.h"
#include "qGameApp.h"
#include "qGameFrame.h"
#include "qloc.h"

namespace {

// Passes a headless run makes before it quits on its own.
constexpr int kHeadlessPasses = 300;

FILE* gConsole = nullptr;  // the terminal, kept before the logs take over standard output

void say(const char* text) {
  if (!gConsole) return;
  std::fprintf(gConsole, "%s\n", text);
  std::fflush(gConsole);
}

// A picture for the window before any video mode exists: a dusk gradient.
std::vector<uint16_t> makeBackdrop(int w, int h) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = 4 + 20 * y / h, g = 8 + 24 * y / h + 8 * x / w, b = 24 - 12 * y / h;
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<uint16_t>((r << 11) | (g << 5) | b);
    }
  return px;
}

class ShellState : public CQState {
 public:
  ShellState() { m_name = "Shell State"; }
  int Enter() override {
    if (PlatWindow* w = platMainWindow()) {
      auto px = makeBackdrop(640, 480);
      platWindowShowPicture(w, px.data(), 640, 480, 640 * 2);
    }
    say(platIsHeadless() ? "trov3ep1: engine shell running headless; it quits after 300 passes"
                         : "trov3ep1: engine shell running; close the window to quit");
    return 1;
  }
  int Update() override {
    ++passes;
    if (platIsHeadless() && passes >= kHeadlessPasses) return 1;
    platSleep(10);  // nothing to draw yet: leave the processor alone
    return 0;
  }
  int passes = 0;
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
    return Begin() == 1;
  }
  int ExitInstance() override {
    int code = CQGameApp::ExitInstance();
    char line[160];
    std::snprintf(line, sizeof line, "trov3ep1: engine shell finished after %d passes (logs: trov3.out, trov3.err)",
                  state_.passes);
    say(line);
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
