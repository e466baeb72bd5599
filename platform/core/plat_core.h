// Core platform services: back end, window message queue, windows, message
// boxes, clock, threads and events, system facts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// ---- status -------------------------------------------------------------

enum class PlatStatus : int32_t {
  Ok = 0,
  Failed = -1,
  InvalidArg = -2,
  NotFound = -3,
  AccessDenied = -4,
  Exists = -5,
  NoMemory = -6,
  Unsupported = -7,
  NoDevice = -8,
  Lost = -9,
  Busy = -10,
  InputLost = -11,
  NotAcquired = -12,
  BadFormat = -13,
  NoControl = -14,
  BufferTooSmall = -15,
  SharingViolation = -16,
  TimedOut = -17,
  EndOfData = -18,
};
const char* platStatusName(PlatStatus s);

// The OS error (an errno value) behind the last failing platform call, per thread.
int platLastError();
void platSetLastError(int code);
// Keeps a text of our own for the current thread's last error (a loader's
// message after a failed module load); platErrorText returns it for that code.
void platSetLastErrorText(int code, const std::string& text);
std::string platErrorText(int code);

// ---- back end -----------------------------------------------------------

// True when the in-memory back end is in use (no display, TROV_HEADLESS=1, or a test).
bool platIsHeadless();

// ---- messages -----------------------------------------------------------

struct PlatWindow;  // opaque
class PlatFrame;

struct PlatRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct PlatMsg {
  PlatWindow* window;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
  uint32_t timeMs;
};

// Message numbers are the ones the frame's message map and the states' CD
// notifications are written against.
constexpr uint32_t kPlatMsgCreate = 0x0001;
constexpr uint32_t kPlatMsgDestroy = 0x0002;
constexpr uint32_t kPlatMsgMove = 0x0003;
constexpr uint32_t kPlatMsgSize = 0x0005;
constexpr uint32_t kPlatMsgActivate = 0x0006;
constexpr uint32_t kPlatMsgSetFocus = 0x0007;
constexpr uint32_t kPlatMsgKillFocus = 0x0008;
constexpr uint32_t kPlatMsgPaint = 0x000F;
constexpr uint32_t kPlatMsgClose = 0x0010;
constexpr uint32_t kPlatMsgQuit = 0x0012;
constexpr uint32_t kPlatMsgNcActivate = 0x0086;
constexpr uint32_t kPlatMsgSysKeyDown = 0x0104;
constexpr uint32_t kPlatMsgSysKeyUp = 0x0105;
constexpr uint32_t kPlatMsgDeviceChange = 0x0219;
constexpr uint32_t kPlatMsgCdNotify = 0x03B9;
constexpr uint32_t kPlatMsgUser = 0x0400;
constexpr uint32_t kPlatMsgRegisteredFirst = 0xC000;

// Activation codes (low word of an activate message's first parameter).
constexpr int kPlatInactive = 0;
constexpr int kPlatActive = 1;
constexpr int kPlatClickActive = 2;

// Packing of two 16-bit values into a message parameter.
constexpr intptr_t platMakeLong(int lo, int hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFFu) |
                                                     ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16)));
}
constexpr int platLoWord(uintptr_t v) { return static_cast<int>(v & 0xFFFFu); }
constexpr int platHiWord(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFFu); }
constexpr int platLoWordSigned(uintptr_t v) { return static_cast<int16_t>(v & 0xFFFFu); }
constexpr int platHiWordSigned(uintptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFFu); }

// Looks at (and with remove takes) the oldest waiting message of any window.
// A posted quit is returned only once no other message waits.
bool platMsgPeek(PlatMsg* out, bool remove);
// Posts to a window's queue (a null window: a thread message); any thread.
void platMsgPost(PlatWindow* window, uint32_t id, uintptr_t wparam, intptr_t lparam);
void platMsgPostQuit(int code);
// Waits until a message or input arrives or the time is up; true when something arrived.
// Headless under a test's manual clock the wait advances the clock instead of sleeping.
bool platMsgWaitInput(uint32_t timeoutMs);
// Same name, same number (from 0xC000 on).
uint32_t platMsgRegister(const char* name);
// Hands a message to its window's frame; returns the handler's result (0 without one).
intptr_t platMsgDispatch(const PlatMsg& msg);
// Runs fn on the main thread at its next peek (at once when called there); the caller waits.
void platRunOnMainThread(std::function<void()> fn);
bool platIsMainThread();

// ---- windows ------------------------------------------------------------

enum class PlatShow { Show, Hide, Minimise, Restore };

PlatWindow* platWindowCreate(PlatFrame* owner, const char* title, int clientW, int clientH, int x,
                             int y);
void platWindowDestroy(PlatWindow* window);
PlatFrame* platWindowFrame(PlatWindow* window);
void platWindowSetTitle(PlatWindow* window, const char* title);
std::string platWindowTitle(PlatWindow* window);
void platWindowShow(PlatWindow* window, PlatShow how);
bool platWindowIsVisible(PlatWindow* window);
bool platWindowIsMinimised(PlatWindow* window);
bool platWindowHasFocus(PlatWindow* window);
void platWindowToFront(PlatWindow* window);
PlatRect platWindowClientOnScreen(PlatWindow* window);
PlatRect platDesktopWorkArea();
void platWindowClientToScreen(PlatWindow* window, int* x, int* y);
void platWindowScreenToClient(PlatWindow* window, int* x, int* y);
// Shows a 16-bit 5-6-5 picture in the window while no display mode is up.
void platWindowShowPicture(PlatWindow* window, const uint16_t* px, int w, int h, int pitch);
// The first window created that still exists.
PlatWindow* platMainWindow();

// ---- message boxes ------------------------------------------------------

// Box kinds (low 4 bits of the type), icons and answers keep the numbers that
// dialog files and the game's box helpers carry.
constexpr unsigned kPlatBoxOk = 0;
constexpr unsigned kPlatBoxOkCancel = 1;
constexpr unsigned kPlatBoxAbortRetryIgnore = 2;
constexpr unsigned kPlatBoxYesNoCancel = 3;
constexpr unsigned kPlatBoxYesNo = 4;
constexpr unsigned kPlatBoxRetryCancel = 5;
constexpr unsigned kPlatIconError = 0x10;
constexpr unsigned kPlatIconQuestion = 0x20;
constexpr unsigned kPlatIconWarning = 0x30;
constexpr unsigned kPlatIconInformation = 0x40;
constexpr int kPlatIdOk = 1;
constexpr int kPlatIdCancel = 2;
constexpr int kPlatIdAbort = 3;
constexpr int kPlatIdRetry = 4;
constexpr int kPlatIdIgnore = 5;
constexpr int kPlatIdYes = 6;
constexpr int kPlatIdNo = 7;

// A modal box; result 1..7. Headless: caption and text go to the error
// stream and the answer is the next queued test answer, else the first button.
int platMsgBox(PlatWindow* owner, const char* text, const char* caption, unsigned type);

enum class PlatBeep { Plain, Warning, Error };
void platBeep(PlatBeep kind);

// Display counter of the mouse cursor; it is visible while the counter is >= 0.
int platCursorShow(bool show);

// ---- time ---------------------------------------------------------------

uint32_t platClockTickMs();  // milliseconds, wraps at 2^32
uint64_t platClockCounter();  // high-resolution counter
uint64_t platClockFrequency();  // counts per second
int64_t platClockUnixTime();  // seconds since 1970
void platSleep(uint32_t ms);  // headless under a manual clock: advances it and returns

// ---- threads and events -------------------------------------------------

struct PlatThread;
struct PlatEvent;
enum class PlatPriority { Normal = 0, Highest = 2, TimeCritical = 15 };

PlatThread* platThreadStart(uint32_t (*fn)(void*), void* arg);
// True when the thread ended within ms (0xFFFFFFFF waits for ever); its exit code is stored.
bool platThreadWait(PlatThread* thread, uint32_t ms, uint32_t* exitCode);
void platThreadClose(PlatThread* thread);
// Priorities are recorded and read back; the scheduler is left alone, since
// raising a priority needs privileges this program does not have. Never fails.
void platThreadSetPriority(PlatThread* thread /* null: the calling thread */, PlatPriority p);
PlatPriority platThreadGetPriority(PlatThread* thread /* null: the calling thread */);

PlatEvent* platEventCreate(bool manualReset, bool initiallySet);
void platEventSet(PlatEvent* e);
void platEventReset(PlatEvent* e);
bool platEventWait(PlatEvent* e, uint32_t ms);  // 0 polls; true when signalled
void platEventClose(PlatEvent* e);

// ---- system facts -------------------------------------------------------

// The socket layer's version check: asks for a version (major in the low
// byte, minor in the high byte); on success writes the version granted and the
// highest the layer offers, in the same packing.
bool platSocketLayerStartup(uint16_t requested, uint16_t* granted, uint16_t* highest);
void platSocketLayerCleanup();

const char* platSysCommandLine();
void platSysSetCommandLine(int argc, char** argv);
bool platSysProgramVersion(uint16_t words[4]);
// The folder of the running executable (no trailing slash).
std::string platSysExecutableFolder();
void platDebugOutput(const char* text);
[[noreturn]] void platExit(int code);

// The API level the program runs against: version 0x700, kind 2.
void platSysApiLevel(int* version, int* osKind);
// Single instance per window class: true when another copy of the program
// holds the class's lock (in $XDG_RUNTIME_DIR, else the temporary folder).
// When no other copy runs, this copy takes the lock and from then on answers
// the signals below by posting to its main window: BringToFront as the
// registered message "PlatInstanceToFront", Close as a close message.
enum class PlatSignal { BringToFront, Close };
bool platSysOtherInstance(const char* className);
bool platSysSignalInstance(const char* className, PlatSignal signal);  // false when no copy listens
// The registered message number a bring-to-front signal arrives as.
uint32_t platSysInstanceMessage();
// Gives up the lock and stops answering (at exit; safe to call twice).
void platSysInstanceRelease();
// Whether the screen saver may start while the program runs.
void platSysScreenSaver(bool allowed);
bool platSysScreenSaverAllowed();
