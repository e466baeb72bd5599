/*
 * Runs the program as a stack of states fed by a queue of requests. Begin starts the engine and
 * queues the first state; Run repeats RunPass, which pumps window messages, ticks the clock and
 * the network, then either carries out one request or updates the top state. The push, pop and
 * replace calls only queue and notify, so a state can ask for its own removal inside Update and
 * still finish normally. The running flag, switched by the frame's activation events, decides
 * whether a pass works or waits. An exception that escapes a pass ends the program with a message
 * box.
 */
#include "qGameApp.h"

#include <cstdio>
#include <new>

#include "gcls.h"
#include "gmod.h"
#include "qeff.h"
#include "qerr.h"
#include "qGameFrame.h"
#include "qimg.h"
#include "qin.h"
#include "qlist.h"
#include "qnet.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qsnd.h"
#include "qtwod.h"
#include "qutl_clock.h"
#include "qutl_misc.h"
#include "qutl_qar.h"
#include "qwep.h"

namespace {
const char* const kSource = "gameq\\qGame\\qGameApp";

const char* passed(bool ok) { return ok ? "PASSED" : "FAILED"; }
}  // namespace

CQGameApp::CQGameApp() = default;

CQGameApp::~CQGameApp() {
  // The frame keeps a plain pointer back to the application, so it is cleared here; the frame's
  // activation and CD handlers test it for null.
  if (CQGameFrame* frame = MainFrame()) frame->m_application = nullptr;
  m_requests.clear();
}

CQGameFrame* CQGameApp::MainFrame() const { return static_cast<CQGameFrame*>(MainWnd()); }

CQState* CQGameApp::StackEntry(int index) const {
  return index >= 0 && index < kQStateStackSize ? m_stack[index] : nullptr;
}

// ---- start-up and shut-down ---------------------------------------------

bool CQGameApp::InitInstance() {
  CQGameFrame* frame = CreateMainFrame();
  SetMainWnd(frame);
  if (!frame) return false;
  // Linked before the window is shown, so an activation event raised by showing it already finds
  // the application.
  frame->m_application = this;
  platWindowShow(frame->Window(), PlatShow::Show);
  platMsgPost(frame->Window(), kPlatMsgPaint, 0, 0);
  return true;
}

int CQGameApp::Begin() {
  PlatWindow* window = MainWnd() ? MainWnd()->Window() : nullptr;
  if (!InitEngine(window)) {
    ShutdownEngine();
    return PlatApp::ExitInstance();
  }
  m_running = 1;
  // This only queues: the first running pass enters the initial state and puts it into slot 0. A
  // null initial state is dropped at that point.
  ReplaceState(m_initialState, 0);
  return 1;
}

// Success is nonzero for qSndInit, exactly 1 for qTwoD_Init and 0 for the others, hence the
// differing comparisons. A failure is only printed and the result is 1 either way, so Begin's
// shut-down branch needs an override that returns 0.
int CQGameApp::InitEngine(PlatWindow* window) {
  qListPoolInit(0);
  qRdrInitPath(nullptr);
  std::printf("gModInit:  %s\n", passed(gModInit() == 0));
  std::printf("gClsInit:  %s\n", passed(gClsInit() == 0));
  std::printf("qEffInit:  %s\n", passed(qEffInit() == 0));
  std::printf("qRndrInit: %s\n", passed(qRndrInit() == 0));
  std::printf("qSndInit:  %s\n", passed(qSndInit(window) != 0));
  std::printf("qUtlInit:  %s\n", passed(qUtlInit() == 0));
  std::printf("qWepInit:  %s\n", passed(qWepInit() == 0));
  std::printf("qTwoD_Init:  %s\n", passed(qTwoD_Init() == 1));
  std::printf("qImgInit:  %s\n", passed(qImgInit(nullptr, 1) == 0));
  // The program has no instance handle of its own on this platform.
  std::printf("qInInit:  %s\n", passed(qInInit(window, nullptr) == 0));
  std::fflush(stdout);
  qUtlClockReset();
  qUtlSetVideoActive(1);
  return 1;
}

// The list pool and the reader paths, set up first, are released last; input, set up last, goes
// first.
void CQGameApp::ShutdownEngine() {
  qInShutdown();
  qImgShutdown();
  qUtlShutdown();
  qRndrShutdown();
  qEffShutdown();
  qWepShutdown();
  gClsShutdown();
  gModShutdown();
  qSndClose();
  qRdrShutdownPaths();
  qListPoolFree();
}

// ---- activation and notifications ---------------------------------------

int CQGameApp::Activate() {
  int previous = m_running;
  m_running = 1;
  return previous;
}

int CQGameApp::Deactivate() {
  int previous = m_running;
  m_running = 0;
  return previous;
}

int CQGameApp::OnMciNotify(int flags, int device) {
  CQState* current = CurrentState();
  qSndCdOnNotify(flags, device);
  return current ? current->OnMciNotify(flags, device) : 0;
}

void CQGameApp::OnIdleWait(int) {}

// ---- the state stack ----------------------------------------------------

CQState* CQGameApp::CurrentState() const {
  // The index is -1 until the first request is carried out, so an empty stack gives null instead
  // of a read before the array.
  if (m_topIndex < 0 || m_topIndex >= kQStateStackSize) return nullptr;
  return m_stack[m_topIndex];
}

// Returns the state on top now, not the one the queue will lead to: two pushes in a row return the
// same state. A null state is queued too, but dropped when its turn comes.
CQState* CQGameApp::PushState(CQState* state, int argument) {
  CQState* current = CurrentState();
  m_requests.push_back(Request{kRequestPush, state, argument});
  if (state) state->OnEnterRequested();
  return current;
}

CQState* CQGameApp::PopState(int argument) {
  CQState* current = CurrentState();
  m_requests.push_back(Request{kRequestPop, nullptr, argument});
  if (current) current->OnLeaveRequested();
  return current;
}

CQState* CQGameApp::ReplaceState(CQState* state, int argument) {
  CQState* current = CurrentState();
  m_requests.push_back(Request{kRequestReplace, state, argument});
  if (current) current->OnLeaveRequested();
  if (state) state->OnEnterRequested();
  return current;
}

void CQGameApp::ProcessRequest(const Request& request, CQState* current) {
  switch (request.kind) {
    case kRequestPop: {
      if (current) current->Exit();
      if (m_topIndex >= 0 && m_topIndex < kQStateStackSize) m_stack[m_topIndex] = nullptr;
      --m_topIndex;
      // Popping the only state also ends here: the index returns to 0 over an emptied slot, so
      // CurrentState gives null and nothing is resumed.
      if (m_topIndex < 0) {
        qTrace(kQErrLevel, kSource, 263, "Stack Depth Underflow");
        m_topIndex = 0;
      }
      if (CQState* top = CurrentState()) top->Resume(request.argument);
      break;
    }
    case kRequestPush: {
      if (!request.state) break;
      if (current) current->Suspend(request.argument);
      // A refused push leaves the covered state suspended; it simply stays on top.
      if (!request.state->Enter()) break;
      // The index moves only after Enter has accepted, so during Enter the covered state still
      // counts as current.
      ++m_topIndex;
      if (m_topIndex > kQStateStackSize - 1) {
        qTrace(kQErrLevel, kSource, 240, "Stack Depth Overflow");
        m_topIndex = kQStateStackSize - 1;
      }
      m_stack[m_topIndex] = request.state;
      break;
    }
    case kRequestReplace: {
      if (!request.state) break;
      if (current) current->Exit();
      // The first replace finds the index at -1 and is moved to slot 0; otherwise the depth stays
      // the same.
      if (m_topIndex < 0) m_topIndex = 0;
      if (m_topIndex > kQStateStackSize - 1) m_topIndex = kQStateStackSize - 1;
      // The old state has already exited, so a refusal enters it again and the slot keeps it.
      if (request.state->Enter())
        m_stack[m_topIndex] = request.state;
      else if (current)
        current->Enter();
      break;
    }
    default:
      break;
  }
}

// ---- the main loop ------------------------------------------------------

namespace {

[[noreturn]] void fatalBox(const QAppFatalText& box) {
  platMsgBox(nullptr, box.text, box.caption, kPlatBoxOk | kPlatIconError);
  platExit(kQAppFatalExitCode);
}

}  // namespace

bool CQGameApp::RunPass(int* exitCode) {
  while (platMsgPeek(nullptr, false)) {
    if (!PumpMessage()) {
      *exitCode = ExitInstance();
      return false;
    }
  }
  qUtlClockTick();
  qNetPump(-1, 0);
  CQState* current = CurrentState();
  // A running pass does one request or one update, not both: with two requests waiting, the next
  // update comes in the third pass at the earliest. While the program is not running, requests
  // stay queued.
  if (m_running) {
    if (!m_requests.empty()) {
      Request request = m_requests.front();
      m_requests.pop_front();
      ProcessRequest(request, current);
    } else if (current && current->Update()) {
      Deactivate();
      platMsgPostQuit(0);
    }
    m_idleArgument = 1;
  }
  // Tested again rather than as an else, because an Update that asked to quit has just cleared the
  // flag. The posted quit message then makes the pass return without waiting, and the next pass
  // pumps it.
  if (!m_running) {
    if (platMsgPeek(nullptr, false)) return true;
    // The argument is 1 on the first idle pass after a running one and 0 on those that follow.
    OnIdleWait(m_idleArgument);
    platMsgWaitInput(m_idleWait);
    m_idleArgument = 0;
  }
  return true;
}

int CQGameApp::Run() {
  platThreadSetPriority(nullptr, PlatPriority::Highest);
  m_idleArgument = 1;
  for (;;) {
    int exitCode = 0;
    try {
      if (!RunPass(&exitCode)) return exitCode;
    } catch (const PlatException& e) {
      // The program cannot go on; it ends with a failure code after the box.
      fatalBox(qAppExceptionText(e));
    } catch (const std::bad_alloc&) {
      // The library's allocation failure is the framework's memory exception here.
      fatalBox(qAppExceptionText(PlatMemoryException()));
    } catch (...) {
      // Any other exception (the standard library's, or a thrown value of any
      // type) is a general error: never std::terminate without a word.
      fatalBox(qAppExceptionText(PlatException()));
    }
  }
}

int qAppPumpPending() {
  PlatApp* app = PlatApp::Current();
  if (!app) return 1;
  while (platMsgPeek(nullptr, false)) {
    if (!app->PumpMessage()) platExit(app->ExitInstance());
  }
  return 1;
}

// ---- framework exceptions -----------------------------------------------

const char* qAppFileErrorText(int cause) {
  static const char* const kTexts[] = {
      "",
      "",
      "The file could not be located",
      "All or part of the path is invalid",
      "The permitted number of open files was exceeded.",
      "The file could not be accessed.",
      "There was an attempt to use an invalid file handle.",
      "The current working directory cannot be removed.",
      "There are no more directory entries.",
      "There was an error trying to set the file pointer.",
      "There was a hardware error.",
      "SHARE.EXE was not loaded, or a shared region was locked.",
      "There was an attempt to lock a region that was already locked.",
      "The disk is full.",
      "The end of file was reached.",
  };
  // Causes 2 to 14 have a text, 13 being the full disk; 0 and 1 give an empty one, and -1 or 15
  // ends here.
  if (cause < 0 || cause > 14) return "Unknown error";
  return kTexts[cause];
}

// Both fields point at string literals, so the result outlives the exception, which may be a
// temporary.
QAppFatalText qAppExceptionText(const PlatException& e) {
  if (dynamic_cast<const PlatMemoryException*>(&e))
    return {"Memory Error", "Fatal out-of-memory error, Freeing some disk space may help"};
  if (auto* file = dynamic_cast<const PlatFileException*>(&e))
    return {"File Error", qAppFileErrorText(file->cause)};
  return {"General Error", "Fatal error, please contact tech support"};
}
