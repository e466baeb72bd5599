// Back end choice, the message queue, windows, message boxes, the clock,
// system facts and the test scope.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "plat_app.h"
#include "plat_core_internal.h"
#include "plat_test.h"

namespace {

// Messages enter one shared queue through platMsgPost, from any thread, and leave it through
// platMsgPeek, which on the main thread first runs tasks handed over by other threads and pumps
// the back end. The caller then gives the message to platMsgDispatch, which passes it to the
// window's frame. The first need for a back end settles whether windows and boxes go to SDL or
// stay in memory. While a test is active, the clock moves only when advanced by hand, boxes answer
// from a script, and platTestEnd counts what was left open.
enum class Backend { Undecided, Headless, Sdl };

// The mutex guards the fields of this struct; platMsgBox and platTestAnswerBoxes also hold it for
// the scripted answers. It is not recursive, so code holding it must not call platMsgPost or run a
// main task.
struct CoreState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PlatMsg> queue;
  // The quit is a flag beside the queue, not an entry in it, so messages posted after
  // platMsgPostQuit are still delivered before it.
  bool quitPending = false;
  int quitCode = 0;
  std::deque<std::function<void()>> mainTasks;
  std::map<std::string, uint32_t> registered;  // lower-case name -> number
  uint32_t nextRegistered = kPlatMsgRegisteredFirst;
  int cursorCount = 0;
  std::string commandLine;
  bool commandLineSet = false;
  std::string debugOutput;
};

// Built on first use, so static initialisers in other files can call in whatever order they run.
CoreState& core() {
  static CoreState* s = new CoreState;  // never destroyed: used from static destructors too
  return *s;
}

Backend gBackend = Backend::Undecided;
// The thread that first touches the platform (static initialisation runs on
// the process's main thread) is the main thread.
std::thread::id mainThreadId() {
  // Fixed by the first call and unchanged afterwards; platIsMainThread compares against it.
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}
// Forces that first call during static initialisation. Without it, a worker thread that happened
// to ask first would be recorded as the main thread.
[[maybe_unused]] const std::thread::id gMainThreadAtStart = mainThreadId();

// Test scope.
struct TestState {
  bool active = false;
  PlatTestOptions options;
  uint32_t clockMs = 0;
  std::deque<int> answers;
  std::vector<PlatTestBox> boxLog;
};
// While active is set, the clock functions read clockMs and platSleep returns at once.
TestState& test() {
  static TestState* s = new TestState;
  return *s;
}

std::vector<PlatTestHooks>& testHooks() {
  static std::vector<PlatTestHooks>* h = new std::vector<PlatTestHooks>;
  return *h;
}

// Unset, empty and "0" all count as off, so TROV_HEADLESS=0 does not force headless mode.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Decides once and caches the result, so later changes to the environment have no effect;
// platTestBegin alone overrides it. SDL is tried only with a display variable present, and a
// failed start falls back to headless.
Backend backend() {
  if (gBackend != Backend::Undecided) return gBackend;
  if (test().active || envSet("TROV_HEADLESS") ||
      (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) {
    gBackend = Backend::Headless;
  } else {
    gBackend = platcore::sdlStartVideo() ? Backend::Sdl : Backend::Headless;
    if (gBackend == Backend::Headless)
      std::fprintf(stderr, "platform: no usable display, running headless\n");
  }
  return gBackend;
}

bool manualClock() { return test().active; }

// The clock moves before the hooks run, so a hook that asks for the time already sees the new
// value.
void advanceManualClock(uint32_t ms) {
  test().clockMs += ms;
  for (const PlatTestHooks& h : testHooks())
    if (h.clockAdvanced) h.clockAdvanced(ms);
}

uint32_t realTickMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and then cut to 32, which gives the wrap at 2^32: at 4294968 s the
  // sum is 4294968000 and the result is 704. Compare ticks by unsigned subtraction, not by size.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Runs tasks in the order they were queued until none is left, including those added meanwhile.
void runMainTasks() {
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only the removal. The task runs after it is released, since a task may
      // well post messages, which takes the same mutex.
      std::lock_guard<std::mutex> lock(core().mutex);
      if (core().mainTasks.empty()) return;
      task = std::move(core().mainTasks.front());
      core().mainTasks.pop_front();
    }
    task();
  }
}

}  // namespace

// ---- back end -----------------------------------------------------------

bool platIsHeadless() { return backend() == Backend::Headless; }

bool platIsMainThread() { return std::this_thread::get_id() == mainThreadId(); }

// ---- queue --------------------------------------------------------------

bool platMsgPeek(PlatMsg* out, bool remove) {
  // Only the main thread runs tasks and pumps events; a peek from another thread just looks at the
  // queue.
  if (platIsMainThread()) {
    runMainTasks();
    if (backend() == Backend::Sdl) platcore::sdlPumpEvents();
    else platcore::runHeadlessPumps();
  }
  // Taken after the pumping, because translated SDL events are posted through platMsgPost, which
  // locks this mutex itself.
  std::lock_guard<std::mutex> lock(core().mutex);
  CoreState& s = core();
  if (!s.queue.empty()) {
    if (out) *out = s.queue.front();
    if (remove) s.queue.pop_front();
    return true;
  }
  if (s.quitPending) {
    // The quit message carries the exit code in wparam and no window, so platMsgDispatch returns 0
    // for it; the loop's owner has to recognise it by its id.
    if (out) *out = PlatMsg{nullptr, kPlatMsgQuit, static_cast<uintptr_t>(s.quitCode), 0, platClockTickMs()};
    // Without remove the flag stays set, and the next peek reports the same quit again.
    if (remove) s.quitPending = false;
    return true;
  }
  return false;
}

void platMsgPost(PlatWindow* window, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    // The message is stamped when posted, not when read. The clock call takes no lock of its own,
    // so it can be made here.
    core().queue.push_back(PlatMsg{window, id, wparam, lparam, platClockTickMs()});
  }
  core().wake.notify_all();
}

void platMsgPostQuit(int code) {
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    core().quitPending = true;
    core().quitCode = code;
  }
  core().wake.notify_all();
}

// Starts with a peek that removes nothing, so waiting input returns at once and a timeout of 0 is
// a plain poll. After that the three modes differ: SDL waits in slices, a test moves its clock,
// and plain headless mode sleeps on the condition variable.
bool platMsgWaitInput(uint32_t timeoutMs) {
  if (platMsgPeek(nullptr, false)) return true;
  if (backend() == Backend::Sdl) {
    // Posted messages from other threads do not wake SDL, so wait in slices.
    uint32_t waited = 0;
    while (waited < timeoutMs) {
      // The last slice is cut to what remains: a timeout of 25 ms is waited as 10, 10 and 5.
      uint32_t slice = std::min<uint32_t>(10, timeoutMs - waited);
      if (platcore::sdlWaitEvent(slice) && platMsgPeek(nullptr, false)) return true;
      // Peeks again even when SDL had nothing, which is how messages and tasks from other threads
      // are noticed within about one slice.
      if (platMsgPeek(nullptr, false)) return true;
      waited += slice;
    }
    return false;
  }
  if (manualClock()) {
    advanceManualClock(timeoutMs);
    // Scripted input that fell due meanwhile counts as having arrived.
    return platMsgPeek(nullptr, false);
  }
  std::unique_lock<std::mutex> lock(core().mutex);
  return core().wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] {
    // A queued main task also ends the wait, so true can come back with no message to read. The
    // task then runs at the main thread's next peek, and the thread that queued it is blocked
    // until then.
    return !core().queue.empty() || core().quitPending || !core().mainTasks.empty();
  });
}

// Names are compared without regard to case: if "Foo" is the first name registered it gets 0xC000,
// "foo" gets the same, and the next new name 0xC001. A null or empty name gives 0, which is not a
// registered number.
uint32_t platMsgRegister(const char* name) {
  if (!name || !*name) return 0;
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::lock_guard<std::mutex> lock(core().mutex);
  auto it = core().registered.find(key);
  if (it != core().registered.end()) return it->second;
  uint32_t id = core().nextRegistered++;
  core().registered.emplace(key, id);
  return id;
}

intptr_t platMsgDispatch(const PlatMsg& msg) {
  if (!msg.window) return 0;
  auto& all = platcore::windows();
  // The pointer is looked up in the window list before it is followed, since the window may have
  // been destroyed after the caller took the message.
  if (std::find(all.begin(), all.end(), msg.window) == all.end()) return 0;  // destroyed since
  PlatFrame* frame = msg.window->frame;
  return frame ? frame->OnMessage(msg) : 0;
}

void platRunOnMainThread(std::function<void()> fn) {
  // Called on the main thread, the function must run directly: a queued task would wait for a peek
  // that this same thread could no longer make.
  if (platIsMainThread()) {
    fn();
    return;
  }
  // The promise is held by shared_ptr because std::function needs a copyable callable and a
  // promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    core().mainTasks.push_back([fn = std::move(fn), done] {
      fn();
      done->set_value();
    });
  }
  core().wake.notify_all();
  // Blocks until the main thread peeks, so the caller must not hold a lock that the main thread
  // needs to get there.
  finished.wait();
}

namespace {
std::vector<platcore::HeadlessPump>& headlessPumps() {
  static std::vector<platcore::HeadlessPump>* p = new std::vector<platcore::HeadlessPump>;
  return *p;
}
}  // namespace

void platcore::addHeadlessPump(HeadlessPump p) { headlessPumps().push_back(p); }

void platcore::runHeadlessPumps() {
  for (HeadlessPump p : headlessPumps()) p();
}

// ---- windows ------------------------------------------------------------

std::vector<PlatWindow*>& platcore::windows() {
  static std::vector<PlatWindow*>* w = new std::vector<PlatWindow*>;
  return *w;
}

PlatWindow* platcore::windowBySdlId(uint32_t id) {
  for (PlatWindow* w : windows())
    if (w->sdl && w->sdlId == id) return w;
  return nullptr;
}

// The returned window belongs to the caller until platWindowDestroy. Sizes of zero or less become
// 640 by 480, each side on its own. When SDL cannot make the window the result is null and nothing
// is added to the list.
PlatWindow* platWindowCreate(PlatFrame* owner, const char* title, int clientW, int clientH, int x,
                             int y) {
  auto* w = new PlatWindow;
  w->frame = owner;
  w->title = title ? title : "";
  w->x = x;
  w->y = y;
  w->w = clientW > 0 ? clientW : 640;
  w->h = clientH > 0 ? clientH : 480;
  if (backend() == Backend::Sdl && !platcore::sdlCreateWindow(w)) {
    delete w;
    return nullptr;
  }
  platcore::windows().push_back(w);
  return w;
}

void platWindowDestroy(PlatWindow* window) {
  auto& all = platcore::windows();
  auto it = std::find(all.begin(), all.end(), window);
  // A null window or one already destroyed is not in the list and is ignored.
  if (it == all.end()) return;
  all.erase(it);
  {
    // Messages still waiting for the window die with it.
    std::lock_guard<std::mutex> lock(core().mutex);
    auto& q = core().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const PlatMsg& m) { return m.window == window; }),
            q.end());
  }
  // Has to come before the delete, as the SDL handle is stored in the window.
  if (window->sdl) platcore::sdlDestroyWindow(window);
  delete window;
}

PlatFrame* platWindowFrame(PlatWindow* window) { return window ? window->frame : nullptr; }

void platWindowSetTitle(PlatWindow* window, const char* title) {
  if (!window) return;
  window->title = title ? title : "";
  if (window->sdl) platcore::sdlSetTitle(window);
}

std::string platWindowTitle(PlatWindow* window) { return window ? window->title : std::string(); }

// The flags are set in both back ends, so the queries below also work headless. Minimising leaves
// visible as it was, and Show does not clear minimised; Restore settles both.
void platWindowShow(PlatWindow* window, PlatShow how) {
  if (!window) return;
  switch (how) {
    case PlatShow::Show: window->visible = true; break;
    case PlatShow::Hide: window->visible = false; break;
    case PlatShow::Minimise: window->minimised = true; break;
    case PlatShow::Restore:
      window->minimised = false;
      window->visible = true;
      break;
  }
  if (window->sdl) platcore::sdlShow(window, how);
}

bool platWindowIsVisible(PlatWindow* window) { return window && window->visible; }
bool platWindowIsMinimised(PlatWindow* window) { return window && window->minimised; }
bool platWindowHasFocus(PlatWindow* window) { return window && window->focus; }

void platWindowToFront(PlatWindow* window) {
  if (window && window->sdl) platcore::sdlRaise(window);
}

PlatRect platWindowClientOnScreen(PlatWindow* window) {
  if (!window) return PlatRect{0, 0, 0, 0};
  // Right and bottom are exclusive: a client area at x 100 that is 640 wide gives left 100 and
  // right 740.
  return PlatRect{window->x, window->y, window->x + window->w, window->y + window->h};
}

PlatRect platDesktopWorkArea() {
  if (backend() == Backend::Sdl) return platcore::sdlDesktopWorkArea();
  return PlatRect{0, 0, 1920, 1080};
}

void platWindowClientToScreen(PlatWindow* window, int* x, int* y) {
  if (!window) return;
  if (x) *x += window->x;
  if (y) *y += window->y;
}

void platWindowScreenToClient(PlatWindow* window, int* x, int* y) {
  if (!window) return;
  if (x) *x -= window->x;
  if (y) *y -= window->y;
}

void platWindowShowPicture(PlatWindow* window, const uint16_t* px, int w, int h, int pitch) {
  // The pitch is in bytes and must hold a full row of two-byte pixels.
  if (!window || !px || w <= 0 || h <= 0 || pitch < w * 2) return;
  // The window keeps its own copy with the row padding removed: for a width of 100 and a pitch of
  // 256, 200 bytes of each row are copied. The caller's buffer is not needed afterwards.
  window->picture.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int row = 0; row < h; ++row)
    std::memcpy(&window->picture[static_cast<size_t>(row) * static_cast<size_t>(w)],
                reinterpret_cast<const unsigned char*>(px) + static_cast<ptrdiff_t>(row) * pitch,
                static_cast<size_t>(w) * 2);
  window->pictureW = w;
  window->pictureH = h;
  if (window->sdl) platcore::sdlShowPicture(window);
}

PlatWindow* platMainWindow() {
  auto& all = platcore::windows();
  return all.empty() ? nullptr : all.front();
}

// ---- message boxes ------------------------------------------------------

std::vector<int> platcore::boxButtons(unsigned type) {
  switch (type & 0xF) {
    case kPlatBoxOkCancel: return {kPlatIdOk, kPlatIdCancel};
    case kPlatBoxAbortRetryIgnore: return {kPlatIdAbort, kPlatIdRetry, kPlatIdIgnore};
    case kPlatBoxYesNoCancel: return {kPlatIdYes, kPlatIdNo, kPlatIdCancel};
    case kPlatBoxYesNo: return {kPlatIdYes, kPlatIdNo};
    case kPlatBoxRetryCancel: return {kPlatIdRetry, kPlatIdCancel};
    default: return {kPlatIdOk};
  }
}

const char* platcore::buttonText(int id) {
  switch (id) {
    case kPlatIdOk: return "OK";
    case kPlatIdCancel: return "Cancel";
    case kPlatIdAbort: return "Abort";
    case kPlatIdRetry: return "Retry";
    case kPlatIdIgnore: return "Ignore";
    case kPlatIdYes: return "Yes";
    case kPlatIdNo: return "No";
  }
  return "?";
}

int platMsgBox(PlatWindow* owner, const char* text, const char* caption, unsigned type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  if (backend() == Backend::Sdl) {
    int answer = 0;
    // The lambda may capture locals by reference because the call returns only after it has run.
    platRunOnMainThread([&] { answer = platcore::sdlMessageBox(owner, text, caption, type); });
    if (answer > 0) return answer;
    // No box could be shown: fall through to the logged form.
  }
  std::vector<int> buttons = platcore::boxButtons(type);
  // The list has at least one entry, since unknown types yield a single OK.
  int answer = buttons.front();
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    TestState& t = test();
    if (t.active && !t.answers.empty()) {
      // A scripted answer is used as given, without a check that the box offers such a button.
      answer = t.answers.front();
      t.answers.pop_front();
    }
    if (t.active) t.boxLog.push_back(PlatTestBox{caption, text, type, answer});
  }
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  return answer;
}

void platBeep(PlatBeep) {}

// Calls must be balanced: from 0, two hides give -2 and it takes two shows to make the cursor
// visible again.
int platCursorShow(bool show) {
  std::lock_guard<std::mutex> lock(core().mutex);
  core().cursorCount += show ? 1 : -1;
  return core().cursorCount;
}

// ---- time ---------------------------------------------------------------

uint32_t platClockTickMs() { return manualClock() ? test().clockMs : realTickMs(); }

uint64_t platClockCounter() {
  // One test millisecond is 1000000 counts, in line with the fixed frequency of 1000000000 per
  // second.
  if (manualClock()) return static_cast<uint64_t>(test().clockMs) * 1000000u;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t platClockFrequency() { return 1000000000u; }

int64_t platClockUnixTime() {
  // A fixed day under a test, so that stamped files and names are reproducible.
  if (manualClock()) return 1767225600 + test().clockMs / 1000;
  return static_cast<int64_t>(::time(nullptr));
}

void platSleep(uint32_t ms) {
  if (manualClock()) {
    advanceManualClock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- system facts -------------------------------------------------------

bool platSocketLayerStartup(uint16_t requested, uint16_t* granted, uint16_t* highest) {
  uint16_t top = test().active ? test().options.socketLayerVersion : 0x0202;
  // The major version sits in the low byte, so raw values do not sort by version. 0x0002 is
  // version 2.0 and ranks 512, above 0x0101 with 257, although its raw number is smaller.
  auto rank = [](uint16_t v) { return (v & 0xFF) * 256 + (v >> 8); };
  if (highest) *highest = top;
  if (rank(requested) < rank(0x0101)) return false;  // older than any version we speak
  // Grants the lower of the two versions: against a top of 0x0202, a request for 0x0002 is granted
  // unchanged and 0x0003 gets 0x0202. The highest version is written even when the request is
  // refused.
  uint16_t g = rank(requested) < rank(top) ? requested : top;
  if (granted) *granted = g;
  return true;
}

void platSocketLayerCleanup() {}

// Joins the arguments with single spaces and no quoting, so an argument containing spaces cannot
// be told apart afterwards.
void platSysSetCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    line += argv[i] ? argv[i] : "";
  }
  std::lock_guard<std::mutex> lock(core().mutex);
  core().commandLine = line;
  core().commandLineSet = true;
}

const char* platSysCommandLine() {
  std::lock_guard<std::mutex> lock(core().mutex);
  if (!core().commandLineSet) {
    // Before main: the kernel's copy, NUL-separated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    // The trailing NULs are gone by now, so those left are separators: "a", NUL, "b", NUL becomes
    // "a b".
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    core().commandLine = raw;
    core().commandLineSet = true;
  }
  // The pointer leads into the stored string and holds only until platSysSetCommandLine replaces
  // it.
  return core().commandLine.c_str();
}

bool platSysProgramVersion(uint16_t words[4]) {
#ifndef TROV_VERSION_MAJOR
// These defaults come as a set: a build that defines the major number must define the other two as
// well.
#define TROV_VERSION_MAJOR 1
#define TROV_VERSION_MINOR 0
#define TROV_VERSION_PATCH 0
#endif
  words[0] = TROV_VERSION_MAJOR;
  words[1] = TROV_VERSION_MINOR;
  words[2] = TROV_VERSION_PATCH;
  words[3] = 0;
  return true;
}

std::string platSysExecutableFolder() {
  char buf[4096];
  // One byte is held back for the terminator, which readlink does not write.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string path(buf);
  size_t slash = path.rfind('/');
  // A slash at position 0 is kept, so "/prog" gives "/" and not an empty string, while
  // "/opt/app/prog" gives "/opt/app".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

void platDebugOutput(const char* text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    // Text is collected only during a test and stays readable after platTestEnd, until the next
    // platTestBegin.
    if (test().active) core().debugOutput += text;
  }
  if (envSet("TROV_DEBUG")) std::fputs(text, stderr);
}

void platExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

// ---- test scope ---------------------------------------------------------

bool platTestRegisterHooks(const PlatTestHooks& hooks) {
  testHooks().push_back(hooks);
  return true;
}

// Resets the clock, answers, logs and queue, then lets the hooks prepare their modules. Registered
// message numbers are kept, so numbers handed out earlier remain valid.
void platTestBegin(const PlatTestOptions& options) {
  TestState& t = test();
  t.active = true;
  t.options = options;
  t.clockMs = options.startTickMs;
  t.answers.clear();
  t.boxLog.clear();
  // Replaces even a back end already chosen, and platTestEnd does not undo it: the process stays
  // headless.
  gBackend = Backend::Headless;
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    core().queue.clear();
    core().quitPending = false;
    core().quitCode = 0;
    core().mainTasks.clear();
    core().cursorCount = 0;
    core().debugOutput.clear();
  }
  for (const PlatTestHooks& h : testHooks())
    if (h.begin) h.begin(options);
}

// Returns how many things were still open, so 0 means the test cleaned up. With hooks reporting 1,
// two windows and one event left, the result is 4.
int platTestEnd() {
  int open = 0;
  // The hooks end in reverse order of registration, and before the windows are destroyed.
  for (auto it = testHooks().rbegin(); it != testHooks().rend(); ++it)
    if (it->end) open += it->end();
  auto& all = platcore::windows();
  // Counted before the loop below empties the list.
  open += static_cast<int>(all.size());
  while (!all.empty()) platWindowDestroy(all.back());
  open += platcore::openThreadCount() + platcore::openEventCount();
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    core().queue.clear();
    core().quitPending = false;
    core().mainTasks.clear();
  }
  test().active = false;
  test().answers.clear();
  return open;
}

bool platTestActive() { return test().active; }
const PlatTestOptions& platTestOptions() { return test().options; }

void platTestAdvanceClock(uint32_t ms) { advanceManualClock(ms); }

void platTestInjectMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) {
  // With no window open this becomes a thread message, which can be peeked but which
  // platMsgDispatch hands to nobody.
  platMsgPost(platMainWindow(), id, wparam, lparam);
}

void platTestCloseWindow() { platMsgPost(platMainWindow(), kPlatMsgClose, 0, 0); }

// Answers are added behind those still waiting, and each box takes one from the front.
void platTestAnswerBoxes(std::initializer_list<int> results) {
  std::lock_guard<std::mutex> lock(core().mutex);
  for (int r : results) test().answers.push_back(r);
}

const std::vector<PlatTestBox>& platTestBoxLog() { return test().boxLog; }

std::string platTestDebugOutput() {
  std::lock_guard<std::mutex> lock(core().mutex);
  return core().debugOutput;
}
