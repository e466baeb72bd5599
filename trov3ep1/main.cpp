// The engine shell: starts the engine with one plain state that runs until
// its window is closed (headless: for a bounded number of passes). It stands
// where the game program will be, so that the build, the staged tree and the
// run command can be exercised end to end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "plat_core.h"
#include "qGameApp.h"
#include "qGameFrame.h"
#include "qloc.h"
#include "qvid.h"

namespace {

// Passes a headless run makes before it quits on its own.
constexpr int kHeadlessPasses = 300;

FILE* gConsole = nullptr;  // the terminal, kept before the logs take over standard output

void say(const char* text) {
  if (!gConsole) return;
  std::fprintf(gConsole, "%s\n", text);
  std::fflush(gConsole);
}

// One frame of the shell's picture: a dusk sky over dark ground, with a
// scan bar sweeping down so that presented frames can be seen to move.
void drawFrame(qVidBufferDesc& b, int frame) {
  int bar = frame % b.height;
  for (int y = 0; y < b.height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(b.pixels) + static_cast<ptrdiff_t>(y) * b.pitch);
    for (int x = 0; x < b.width; ++x) {
      int sky = y < b.height * 2 / 3;
      int r = sky ? 24 * y / b.height + 4 : 3, g = sky ? 20 * y / b.height + 6 + 6 * x / b.width : 8,
          bl = sky ? 20 - 10 * y / b.height : 4;
      if (y >= bar && y < bar + 3) r = g = bl = 28;
      row[x] = qVidPackColor(r * 255 / 31, g * 255 / 31, bl * 255 / 31);
    }
  }
}

class ShellState : public CQState {
 public:
  ShellState() { m_name = "Shell State"; }
  int Enter() override {
    // A 640 x 480 software-rendered display in the main window.
    video_ = qVidOpen(platMainWindow(), 0, 0, 5) == 0;
    if (!video_) say("trov3ep1: video could not be opened; running without a picture");
    say(platIsHeadless() ? "trov3ep1: engine shell running headless; it quits after 300 passes"
                         : "trov3ep1: engine shell running; close the window to quit");
    return 1;
  }
  int Update() override {
    ++passes;
    if (video_ && qVidLockBackBuffer() == 0) {
      drawFrame(qVidBackBufferDesc, passes * 2);
      qVidUnlockBackBuffer();
      qVidPresent(nullptr, nullptr, 1, 0);
    }
    if (platIsHeadless() && passes >= kHeadlessPasses) return 1;
    platSleep(10);  // a light frame rate for a picture that barely changes
    return 0;
  }
  int passes = 0;

 private:
  bool video_ = false;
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
