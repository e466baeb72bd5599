// The engine's application: the state stack, the request queue, the main
// loop and the engine's start-up and shut-down. A game derives from it and
// makes exactly one instance.
#pragma once

#include <cstdint>
#include <deque>

#include "plat_app.h"
#include "qState.h"

class CQGameFrame;

constexpr int kQStateStackSize = 16;

class CQGameApp : public PlatApp {
 public:
  enum RequestKind { kRequestPop = 1, kRequestPush = 2, kRequestReplace = 3 };
  struct Request {
    int32_t kind;
    CQState* state;
    int32_t argument;
  };

  CQGameApp();
  ~CQGameApp() override;

  // Framework operations.
  bool InitInstance() override;
  int Run() override;

  // Operations a game may replace.
  virtual int Activate();
  virtual int Deactivate();
  virtual int InitEngine(PlatWindow* window);
  virtual void ShutdownEngine();
  virtual int OnMciNotify(int flags, int device);
  virtual void OnIdleWait(int first);
  virtual CQGameFrame* CreateMainFrame() = 0;

  int Begin();
  CQGameFrame* MainFrame() const;

  // The state stack. The three requests only queue; the main loop carries
  // out one per pass. Each returns the state current when it was called.
  CQState* CurrentState() const;
  CQState* PushState(CQState* state, int argument);
  CQState* PopState(int argument);
  CQState* ReplaceState(CQState* state, int argument);

  // Read-only views for the game and for tests.
  int TopIndex() const { return m_topIndex; }
  int Running() const { return m_running; }
  CQState* StackEntry(int index) const;
  size_t PendingRequests() const { return m_requests.size(); }
  CQState* InitialState() const { return m_initialState; }
  void SetInitialState(CQState* state) { m_initialState = state; }

 protected:
  // Carries out one request; current is the state current at the start of the pass.
  void ProcessRequest(const Request& request, CQState* current);
  // One pass of the main loop; false when the quit message ended the loop.
  bool RunPass(int* exitCode);

  CQState* m_initialState = nullptr;
  int32_t m_topIndex = -1;
  int32_t m_running = 0;
  CQState* m_stack[kQStateStackSize] = {};
  uint32_t m_idleWait = 100;
  std::deque<Request> m_requests;

 private:
  int m_idleArgument = 1;
};

// Dispatches every waiting window message (a modal loop's pump); the quit
// message ends the program with the application's exit code. Returns 1.
int qAppPumpPending();

// The box shown for a framework exception that escapes a pass: caption and text.
struct QAppFatalText {
  const char* caption;
  const char* text;
};
QAppFatalText qAppExceptionText(const PlatException& e);
const char* qAppFileErrorText(int cause);

// The exit code of a program ended by an escaped framework exception.
constexpr int kQAppFatalExitCode = 3;
