// Single instance per window class, the API level and the screen saver.
//
// The first copy holds an advisory lock on "<class>.lock" and listens on the
// datagram socket "<class>.sock" beside it; a second copy finds the lock taken
// and sends its signal through the socket. The lock dies with the process, so
// a crashed copy never blocks the next start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "plat_core.h"
#include "plat_test.h"

namespace {

struct Instance {
  std::mutex mutex;
  int lockFd = -1;
  pid_t owner = 0;  // the process that took the lock (a forked child is another copy)
  int socketFd = -1;
  std::string socketPath;
  std::thread listener;
  std::atomic<bool> stop{false};
  ~Instance() {
    if (owner == getpid()) release();
  }
  void release() {
    stop = true;
    if (listener.joinable()) listener.join();
    if (socketFd >= 0) {
      close(socketFd);
      unlink(socketPath.c_str());
    }
    socketFd = -1;
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
  }
};
Instance& instance() {
  static Instance i;
  return i;
}

std::atomic<bool> gScreenSaverAllowed{true};

const uint32_t gToFrontMessage = platMsgRegister("PlatInstanceToFront");

// Only letters, digits and a few marks of the class name reach the file names.
std::string basePath(const char* className) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = dir && *dir ? dir : (std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string name = "trov3ep1-";
  for (const char* p = className ? className : ""; *p; ++p) {
    char c = *p;
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  }
  if (!dir || !*dir) name += "-" + std::to_string(getuid());
  return folder + "/" + name;
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void listenForSignals(int fd) {
  Instance& in = instance();
  while (!in.stop.load()) {
    char word[16];
    ssize_t n = recv(fd, word, sizeof word - 1, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;
    }
    word[n] = '\0';
    PlatWindow* main = platMainWindow();
    if (!main) continue;
    if (std::strcmp(word, "front") == 0) platMsgPost(main, gToFrontMessage, 0, 0);
    if (std::strcmp(word, "close") == 0) platMsgPost(main, kPlatMsgClose, 0, 0);
  }
}

}  // namespace

void platSysApiLevel(int* version, int* osKind) {
  if (version) *version = 0x700;
  if (osKind) *osKind = 2;
}

uint32_t platSysInstanceMessage() { return gToFrontMessage; }

bool platSysOtherInstance(const char* className) {
  Instance& in = instance();
  std::lock_guard<std::mutex> lock(in.mutex);
  if (in.lockFd >= 0 && in.owner == getpid()) return false;  // this copy is the one
  const std::string base = basePath(className);
  int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;  // without a lock file nothing can be told: run alone
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return errno == EWOULDBLOCK;
  }
  in.lockFd = fd;
  in.owner = getpid();
  // The lock is ours: a socket left by a crashed copy is stale.
  in.socketPath = base + ".sock";
  unlink(in.socketPath.c_str());
  sockaddr_un addr;
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && fillAddress(in.socketPath, &addr) &&
      bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    timeval tv{0, 200 * 1000};  // the listener looks at its stop flag this often
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    in.socketFd = s;
    in.stop = false;
    in.listener = std::thread(listenForSignals, s);
  } else if (s >= 0) {
    close(s);
  }
  return false;
}

bool platSysSignalInstance(const char* className, PlatSignal signal) {
  sockaddr_un addr;
  if (!fillAddress(basePath(className) + ".sock", &addr)) return false;
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const char* word = signal == PlatSignal::Close ? "close" : "front";
  bool ok = sendto(s, word, std::strlen(word), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) >= 0;
  close(s);
  return ok;
}

void platSysInstanceRelease() {
  Instance& in = instance();
  std::lock_guard<std::mutex> lock(in.mutex);
  if (in.owner == getpid()) in.release();
}

void platSysScreenSaver(bool allowed) {
  gScreenSaverAllowed = allowed;
  if (platIsHeadless() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (allowed)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

bool platSysScreenSaverAllowed() { return gScreenSaverAllowed.load(); }
