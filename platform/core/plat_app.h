// Stand-ins for the application framework the engine builds on: the
// application object, the frame window with its message handlers, and the
// framework's exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "plat_core.h"

class PlatFrame;

// One per process; the engine's application derives from it.
class PlatApp {
 public:
  PlatApp();
  virtual ~PlatApp();
  PlatApp(const PlatApp&) = delete;
  PlatApp& operator=(const PlatApp&) = delete;

  virtual bool InitInstance();  // false ends the program
  virtual int Run();  // default: pump until quit, then ExitInstance()
  virtual int ExitInstance();  // the process exit code (default: the quit code)
  virtual bool PreTranslateMessage(const PlatMsg& msg);  // true swallows the message

  // Takes one message, pre-translates and dispatches it; false when it was the quit.
  bool PumpMessage();
  int QuitCode() const { return quitCode_; }

  PlatFrame* MainWnd() const { return mainWnd_; }
  void SetMainWnd(PlatFrame* frame) { mainWnd_ = frame; }

  static PlatApp* Current();

 private:
  PlatFrame* mainWnd_ = nullptr;
  int quitCode_ = 0;
};

// main(): keeps the command line, runs InitInstance (ExitInstance when it
// fails) and Run, and returns the exit code.
int platAppMain(int argc, char** argv);

// A top-level window with virtual handlers.
class PlatFrame {
 public:
  PlatFrame();
  virtual ~PlatFrame();
  PlatFrame(const PlatFrame&) = delete;
  PlatFrame& operator=(const PlatFrame&) = delete;

  // Creates the window and delivers OnCreate before returning; false when
  // OnCreate refused (-1) or the window could not be made.
  bool Create(const char* className, const char* title, int clientW, int clientH, int x, int y);
  PlatWindow* Window() const { return window_; }

  virtual intptr_t OnMessage(const PlatMsg& msg);  // dispatches to the handlers below
  virtual int OnCreate();
  virtual void OnDestroy();
  virtual void OnClose();  // default: destroys the window
  virtual void OnPaint();
  virtual void OnSize(int kind, int w, int h);
  virtual void OnMove(int x, int y);
  virtual void OnActivate(int state, bool minimised);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual intptr_t OnCdNotify(uint32_t flags, uint32_t device);
  virtual void OnDeviceChange(uint32_t event, uint32_t type);
  virtual intptr_t OnRegistered(uint32_t id, uintptr_t w, intptr_t l);

  // The default handling of a message (nothing, result 0).
  intptr_t Default(const PlatMsg& msg);
  // Delivers OnDestroy and removes the window; destroying the application's
  // main window posts the quit message with code 0.
  void DestroyWindow();

 private:
  PlatWindow* window_ = nullptr;
};

// The framework's exceptions, caught around each pass of the main loop.
struct PlatException {
  virtual ~PlatException() = default;
};
struct PlatMemoryException : PlatException {};
struct PlatFileException : PlatException {
  PlatFileException(int c = 1, std::string f = {}) : cause(c), file(std::move(f)) {}
  int cause;  // 0..14
  std::string file;
};

// File-exception cause codes.
enum PlatFileCause {
  kPlatFileCauseNone = 0,
  kPlatFileCauseGeneric = 1,
  kPlatFileCauseNotFound = 2,
  kPlatFileCauseBadPath = 3,
  kPlatFileCauseTooManyOpen = 4,
  kPlatFileCauseAccessDenied = 5,
  kPlatFileCauseInvalidFile = 6,
  kPlatFileCauseRemoveCurrentDir = 7,
  kPlatFileCauseDirectoryFull = 8,
  kPlatFileCauseBadSeek = 9,
  kPlatFileCauseHardIO = 10,
  kPlatFileCauseSharingViolation = 11,
  kPlatFileCauseLockViolation = 12,
  kPlatFileCauseDiskFull = 13,
  kPlatFileCauseEndOfFile = 14,
};
// errno -> cause code 0..14.
int platFileCause(int osError);
