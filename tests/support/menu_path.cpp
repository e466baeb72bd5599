#include "menu_path.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "plat_core.h"
#include "plat_test.h"
#include "plat_video_test.h"
#include "qimg.h"
#include "qvid.h"

namespace trovtest {

namespace fs = std::filesystem;

void copyStagedTree(const GameTree& tree, const fs::path& stage) {
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::copy(stage / "game", tree.game(), options);
  fs::copy(stage / "data", tree.data(), options);
}

bool scriptMarks(const std::string& script, std::vector<ScriptMark>* marks, std::string* error) {
  marks->clear();
  std::istringstream in(script);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("#@", 0) != 0) continue;
    std::istringstream fields(line.substr(2));
    long long at = -1;
    std::string text;
    if (!(fields >> at)) at = -1;
    std::getline(fields >> std::ws, text);
    if (at < 0 || at > 0x7FFFFFFF || text.empty() || (!marks->empty() && at < marks->back().atMs)) {
      *error = "line " + std::to_string(number) + ": a mark needs a time not before the last one and a text";
      return false;
    }
    marks->push_back({static_cast<uint32_t>(at), text});
  }
  return true;
}

std::vector<uint16_t> halfScreen(int* width, int* height) {
  *width = *height = 0;
  QImage* front = qVidCaptureBuffer(2);
  if (!front) return {};
  std::vector<uint16_t> out;
  if (front->pixels && front->width > 1 && front->height > 1) {
    *width = front->width / 2;
    *height = front->height / 2;
    const int32_t pitch = front->pitch > 0 ? front->pitch : front->width;
    const auto* pixels = static_cast<const uint16_t*>(front->pixels);
    out.resize(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y)
      for (int x = 0; x < *width; ++x)
        out[static_cast<size_t>(y) * static_cast<size_t>(*width) + static_cast<size_t>(x)] =
            pixels[static_cast<size_t>(2 * y) * static_cast<size_t>(pitch) + static_cast<size_t>(2 * x)];
  }
  qImgFree(front);
  return out;
}

namespace {

// The run's time: the clock moves a frame for each picture shown (or for a
// pass that showed none), and marks fire as it reaches them, inside a loop
// of the game's own (a modal box's) as well.
struct Pacer {
  const MenuRunOptions* options;
  std::vector<ScriptMark> marks;
  size_t next = 0;
  uint32_t start = 0;
  bool hold = false;  // the clock stands still

  uint32_t now() const { return platClockTickMs() - start; }
  void fireDue() {
    while (next < marks.size() && marks[next].atMs <= now()) {
      // The mark may run the game a little (it is the test's hand): it comes
      // out of the list first, so it fires once.
      const std::string text = marks[next++].text;
      if (options->onMark) options->onMark(text);
    }
  }
  void frame() {
    if (!hold) platTestAdvanceClock(options->frameMs);
    fireDue();
  }
  static void onPresent(void* user) { static_cast<Pacer*>(user)->frame(); }
};

}  // namespace

MenuRunResult runWithScript(const std::function<bool(int*)>& pass, const std::string& script,
                            const MenuRunOptions& options) {
  MenuRunResult result;
  Pacer pacer{&options, {}, 0, 0, false};
  if (!scriptMarks(script, &pacer.marks, &result.error)) return result;
  if (!platTestPlayInputScript(script, &result.error)) return result;
  pacer.start = platClockTickMs();
  platTestSetPresentHook(Pacer::onPresent, &pacer);
  auto held = std::chrono::steady_clock::duration::zero();
  for (;;) {
    const auto before = std::chrono::steady_clock::now();
    // Another thread at work (a mission loading) holds the clock: passes go
    // on without time passing, as they would on a fast machine.
    pacer.hold = options.holdClock && options.holdClock();
    const uint32_t shown = platTestPresentCount();
    int code = 0;
    if (!pass(&code)) {
      result.ended = true;
      result.exitCode = code;
      break;
    }
    if (platTestPresentCount() == shown) pacer.frame();
    if (pacer.now() >= options.limitMs) break;
    if (pacer.hold) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      held += std::chrono::steady_clock::now() - before;
      if (held > std::chrono::milliseconds(options.holdLimitMs)) {
        result.error = "the clock was held too long";
        break;
      }
    }
  }
  platTestSetPresentHook(nullptr, nullptr);
  result.clockMs = pacer.now();
  return result;
}

std::vector<std::string> loggedStates(const std::string& log) {
  std::vector<std::string> states;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("state: ", 0) == 0) states.push_back(line.substr(7));
  return states;
}

}  // namespace trovtest
