// The application object and the frame window.
#include "plat_app.h"

#include <cerrno>

namespace {
// Runs the program's message loop and routes window messages to virtual handlers. The application
// registers itself here on construction, so an object must exist before platAppMain is called,
// which otherwise returns 1. Control then goes through InitInstance to Run, which pumps until the
// quit message supplies the exit code. Destroying the main window is what posts that quit message,
// linking the frame to the end of the loop. A separate function translates errno values into file
// cause codes.
PlatApp* gCurrentApp = nullptr;
}

// ---- application --------------------------------------------------------

PlatApp::PlatApp() { gCurrentApp = this; }

// Clears the pointer only if it still refers to this object, since an application constructed
// later will have replaced it.
PlatApp::~PlatApp() {
  if (gCurrentApp == this) gCurrentApp = nullptr;
}

PlatApp* PlatApp::Current() { return gCurrentApp; }

bool PlatApp::InitInstance() { return true; }

// The peek leaves the message queued, so PumpMessage is the one place that removes it. Waiting
// between peeks keeps an idle loop from spinning.
int PlatApp::Run() {
  for (;;) {
    while (!platMsgPeek(nullptr, false)) platMsgWaitInput(100);
    if (!PumpMessage()) return ExitInstance();
  }
}

int PlatApp::ExitInstance() { return quitCode_; }

bool PlatApp::PreTranslateMessage(const PlatMsg&) { return false; }

bool PlatApp::PumpMessage() {
  PlatMsg msg;
  // Callers look before they pump; with nothing waiting there is nothing to do.
  if (!platMsgPeek(&msg, true)) return true;
  // Quit is handled before PreTranslateMessage, so an override cannot swallow it.
  if (msg.id == kPlatMsgQuit) {
    quitCode_ = static_cast<int>(msg.wparam);
    return false;
  }
  if (!PreTranslateMessage(msg)) platMsgDispatch(msg);
  return true;
}

int platAppMain(int argc, char** argv) {
  platSysSetCommandLine(argc, argv);
  PlatApp* app = PlatApp::Current();
  if (!app) return 1;
  // Run is skipped when initialisation fails, but ExitInstance still supplies the exit code.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

// ---- frame --------------------------------------------------------------

PlatFrame::PlatFrame() = default;

PlatFrame::~PlatFrame() {
  // The handlers of a derived frame are gone by now, so the window goes
  // without an OnDestroy.
  if (window_) platWindowDestroy(window_);
  window_ = nullptr;
}

// The class name is ignored, and a frame that already has a window refuses a second one. window_
// is set before the create message, so OnCreate can use Window().
bool PlatFrame::Create(const char*, const char* title, int clientW, int clientH, int x, int y) {
  if (window_) return false;
  window_ = platWindowCreate(this, title, clientW, clientH, x, y);
  if (!window_) return false;
  PlatMsg create{window_, kPlatMsgCreate, 0, 0, platClockTickMs()};
  // A refused creation removes the window directly, without OnDestroy.
  if (OnMessage(create) == -1) {
    platWindowDestroy(window_);
    window_ = nullptr;
    return false;
  }
  return true;
}

intptr_t PlatFrame::OnMessage(const PlatMsg& msg) {
  switch (msg.id) {
    case kPlatMsgCreate:
      return OnCreate();
    case kPlatMsgDestroy:
      OnDestroy();
      return 0;
    case kPlatMsgClose:
      OnClose();
      return 0;
    case kPlatMsgPaint:
      OnPaint();
      return 0;
    case kPlatMsgSize:
      OnSize(static_cast<int>(msg.wparam), platLoWord(static_cast<uintptr_t>(msg.lparam)),
             platHiWord(static_cast<uintptr_t>(msg.lparam)));
      return 0;
    case kPlatMsgMove:
      // Positions are unpacked as signed halves, unlike the sizes above: a window at x = -8 would
      // otherwise arrive as 65528.
      OnMove(platLoWordSigned(static_cast<uintptr_t>(msg.lparam)),
             platHiWordSigned(static_cast<uintptr_t>(msg.lparam)));
      return 0;
    case kPlatMsgActivate:
      OnActivate(platLoWord(msg.wparam), platHiWord(msg.wparam) != 0);
      return 0;
    case kPlatMsgSetFocus:
      OnSetFocus();
      return 0;
    case kPlatMsgKillFocus:
      OnKillFocus();
      return 0;
    case kPlatMsgCdNotify:
      return OnCdNotify(static_cast<uint32_t>(msg.wparam), static_cast<uint32_t>(msg.lparam));
    case kPlatMsgDeviceChange:
      OnDeviceChange(static_cast<uint32_t>(msg.wparam), static_cast<uint32_t>(msg.lparam));
      return 0;
    default:
      // Registered messages have ids known only at run time, so they are matched by range instead
      // of by a case.
      if (msg.id >= kPlatMsgRegisteredFirst && msg.id <= 0xFFFF)
        return OnRegistered(msg.id, msg.wparam, msg.lparam);
      return Default(msg);
  }
}

int PlatFrame::OnCreate() { return 0; }
void PlatFrame::OnDestroy() {}
void PlatFrame::OnClose() { DestroyWindow(); }
void PlatFrame::OnPaint() {}
void PlatFrame::OnSize(int, int, int) {}
void PlatFrame::OnMove(int, int) {}
void PlatFrame::OnActivate(int, bool) {}
void PlatFrame::OnSetFocus() {}
void PlatFrame::OnKillFocus() {}
intptr_t PlatFrame::OnCdNotify(uint32_t, uint32_t) { return 0; }
void PlatFrame::OnDeviceChange(uint32_t, uint32_t) {}
intptr_t PlatFrame::OnRegistered(uint32_t, uintptr_t, intptr_t) { return 0; }

intptr_t PlatFrame::Default(const PlatMsg&) { return 0; }

// OnDestroy runs while the window still exists and Window() still returns it. Without a window the
// call does nothing, so repeated calls post no second quit.
void PlatFrame::DestroyWindow() {
  if (!window_) return;
  PlatWindow* window = window_;
  OnMessage(PlatMsg{window, kPlatMsgDestroy, 0, 0, platClockTickMs()});
  platWindowDestroy(window);
  window_ = nullptr;
  PlatApp* app = PlatApp::Current();
  if (app && app->MainWnd() == this) platMsgPostQuit(0);
}

// ---- exceptions ---------------------------------------------------------

int platFileCause(int osError) {
  switch (osError) {
    case 0: return kPlatFileCauseNone;
    case ENOENT: return kPlatFileCauseNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPlatFileCauseBadPath;
    case EMFILE:
    case ENFILE: return kPlatFileCauseTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kPlatFileCauseAccessDenied;
    case EBADF: return kPlatFileCauseInvalidFile;
    case EBUSY: return kPlatFileCauseRemoveCurrentDir;
    case ESPIPE:
    case EOVERFLOW: return kPlatFileCauseBadSeek;
    case EIO: return kPlatFileCauseHardIO;
    case ETXTBSY:
    // EAGAIN has the same value on Linux, where listing both would be a duplicate case.
    case EWOULDBLOCK: return kPlatFileCauseSharingViolation;
    case EDEADLK:
    case ENOLCK: return kPlatFileCauseLockViolation;
    case ENOSPC:
    case EDQUOT: return kPlatFileCauseDiskFull;
    // Codes without a closer match become the generic cause, 1.
    default: return kPlatFileCauseGeneric;
  }
}
