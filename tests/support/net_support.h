// Peers of one process in a session, for the network tests: each peer keeps
// what it received; the mesh pumps them all on the manual clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plat_net.h"
#include "trov_test.h"

namespace nettest {

extern const PlatGuid kTestApp;

struct Got {
  PlatNetId from, to;
  std::vector<uint8_t> bytes;
};

struct Peer {
  PlatNet* net = nullptr;
  PlatNetId id = 0;
  std::vector<Got> msgs;
  std::vector<PlatNetSysMsg> sys;
  PlatSessionDesc sessionSeen;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16);

  void drain();
  void clear() { msgs.clear(), sys.clear(); }
  bool sawSys(PlatNetSysKind kind, PlatNetId id) const;
  bool completed(uint32_t sendId) const;
  // The 4-byte counters received from a sender, in arrival order.
  std::vector<uint32_t> counters(PlatNetId from) const;
  void sendCounter(PlatNetId to, uint32_t value, bool guaranteed);
};

class Mesh {
 public:
  explicit Mesh(PlatNetProvider provider);
  ~Mesh();
  Peer& host(const char* name, uint32_t flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost,
             uint32_t maxPlayers = 8);
  // A new peer connected to the hub or the host's address.
  Peer& add(const PlatGuid& application = kTestApp);
  PlatNetResult join(Peer& p, const PlatGuid& instance, const char* name);
  PlatNetResult joinFirst(Peer& p, const char* name);  // enumerates, then joins the first session
  void remove(Peer& p);  // leaves with a goodbye
  void retarget(Peer& host);  // new peers look for sessions at this host (after a change of host)
  bool until(const std::function<bool()>& done, int rounds = 3000);
  void settle(int rounds = 30);
  void advance(uint32_t ms);  // moves the clock, pumping as it goes
  void pump();
  // Also run at every pump and wait (the engine's layer, say), told which
  // peer is waiting (null at a pump).
  std::function<void(PlatNet* waiting)> alsoPump;

 private:
  PlatNetProvider provider_;
  std::string address_;
  std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace nettest
