// Threads with exit codes, recorded priorities, and events.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plat_core_internal.h"

// Shared by the handle's holder and the running thread. The mutex guards finished and exitCode;
// exitCode has a meaning only once finished is true.
struct PlatThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  uint32_t exitCode = 0;
  PlatPriority priority = PlatPriority::Normal;
};

struct PlatEvent {
  std::mutex mutex;
  std::condition_variable cv;
  bool manualReset = false;
  bool set = false;
};

namespace {
std::atomic<int> gOpenThreads{0};
std::atomic<int> gOpenEvents{0};
thread_local PlatPriority tPriority = PlatPriority::Normal;
// The running thread's own record, null on threads not made by platThreadStart; it lets the
// priority calls recognise a thread naming itself.
thread_local PlatThread* tSelf = nullptr;
}  // namespace

int platcore::openThreadCount() { return gOpenThreads.load(); }
int platcore::openEventCount() { return gOpenEvents.load(); }

PlatThread* platThreadStart(uint32_t (*fn)(void*), void* arg) {
  if (!fn) return nullptr;
  auto* t = new PlatThread;
  ++gOpenThreads;
  t->thread = std::thread([t, fn, arg] {
    tSelf = t;
    uint32_t code = fn(arg);
    // fn has run without the lock, so waiters can time out meanwhile; the code and the flag change
    // together under it.
    std::lock_guard<std::mutex> lock(t->mutex);
    t->exitCode = code;
    t->finished = true;
    t->done.notify_all();
  });
  return t;
}

// Waits for the finished flag instead of joining, so it can time out and be repeated; 0xFFFFFFFF
// waits without limit. On a timeout *exitCode is left as it was.
bool platThreadWait(PlatThread* t, uint32_t ms, uint32_t* exitCode) {
  if (!t) return false;
  std::unique_lock<std::mutex> lock(t->mutex);
  auto finished = [t] { return t->finished; };
  if (ms == 0xFFFFFFFFu) {
    t->done.wait(lock, finished);
  } else if (!t->done.wait_for(lock, std::chrono::milliseconds(ms), finished)) {
    return false;
  }
  if (exitCode) *exitCode = t->exitCode;
  return true;
}

void platThreadClose(PlatThread* t) {
  if (!t) return;
  bool finished;
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    finished = t->finished;
  }
  if (finished) {
    // finished is set shortly before the thread really ends, so the join must come before the
    // delete of a mutex the thread may still be letting go.
    t->thread.join();
    delete t;
  } else {
    // The thread still runs: let it finish on its own (the handle is gone,
    // as with closing a handle to a running thread). The record stays.
    t->thread.detach();
  }
  --gOpenThreads;
}

void platThreadSetPriority(PlatThread* t, PlatPriority p) {
  // Null or the caller's own handle means the calling thread. The value is only recorded here.
  if (!t || t == tSelf) tPriority = p;
  if (t) t->priority = p;
}

PlatPriority platThreadGetPriority(PlatThread* t) {
  if (!t || t == tSelf) return tPriority;
  return t->priority;
}

PlatEvent* platEventCreate(bool manualReset, bool initiallySet) {
  auto* e = new PlatEvent;
  e->manualReset = manualReset;
  e->set = initiallySet;
  ++gOpenEvents;
  return e;
}

// Sets on an auto-reset event do not add up: two with no waiter still let one wait through.
void platEventSet(PlatEvent* e) {
  if (!e) return;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->set = true;
  if (e->manualReset)
    e->cv.notify_all();
  else
    e->cv.notify_one();
}

void platEventReset(PlatEvent* e) {
  if (!e) return;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->set = false;
}

bool platEventWait(PlatEvent* e, uint32_t ms) {
  if (!e) return false;
  std::unique_lock<std::mutex> lock(e->mutex);
  auto signalled = [e] { return e->set; };
  bool ok;
  if (ms == 0xFFFFFFFFu) {
    e->cv.wait(lock, signalled);
    ok = true;
  } else {
    ok = e->cv.wait_for(lock, std::chrono::milliseconds(ms), signalled);
  }
  // The wait that saw an auto-reset event uses it up while still holding the lock, so one set
  // cannot release two waiters.
  if (ok && !e->manualReset) e->set = false;
  return ok;
}

void platEventClose(PlatEvent* e) {
  if (!e) return;
  delete e;
  --gOpenEvents;
}
