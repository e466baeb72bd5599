// The Internet transport: one ENet host per peer over UDP. Channel 0 is
// reliable and ordered, channel 1 unreliable and sequenced. A goodbye carries
// the value 1 so the other side tells it from a time-out. The impairment
// drops received datagrams in ENet's intercept and delays delivery here.
#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "plat_core.h"
#include "plat_net.h"
#include "plat_net_internal.h"
#include "plat_test.h"

namespace platnet {
namespace {

constexpr uint32_t kGoodbye = 1;
constexpr size_t kMostLinks = 64;
constexpr int kFlushMs = 3000;  // the longest a closing peer waits for its links' acknowledgements

// The signed difference keeps its sense when the 32-bit tick wraps: now 0x10 and then 0xFFFFFFF0
// give 32. It holds while the two ticks lie less than 2^31 ms apart.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

// The static runs the initialization once; a failure is remembered and not tried again.
bool enetStarted() {
  static bool ok = enet_initialize() == 0;  // left up for the process's life
  return ok;
}

// TROV_NET_PORT=0 listens at any free port (tests of several processes).
uint16_t gamePort() {
  if (const char* env = std::getenv("TROV_NET_PORT")) {
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    if (end && !*end && v >= 0 && v < 65536) return uint16_t(v);
  }
  return kPlatNetDefaultPort;
}

// "host[:port]" -> an address; false when the text is not one.
bool parseAddress(const std::string& text, ENetAddress* out) {
  std::string host = text;
  uint16_t port = gamePort();
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    char* end = nullptr;
    long v = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (!end || *end || v <= 0 || v > 65535) return false;
    port = uint16_t(v);
  }
  if (host.empty() || host.size() > 255) return false;
  out->port = port;
  return enet_address_set_host(out, host.c_str()) == 0;
}

std::string addressText(const ENetAddress& a) {
  char ip[64] = {};
  if (enet_address_get_host_ip(&a, ip, sizeof ip) != 0) return {};
  return std::string(ip) + ":" + std::to_string(a.port);
}

// Returning 1 tells ENet the datagram is already dealt with, so it vanishes before any
// acknowledgement; a lost reliable message is then resent by its sender like after a real loss.
int ENET_CALLBACK interceptLoss(ENetHost*, ENetEvent*) { return impair().lose() ? 1 : 0; }

class EnetPeer;

// Heap note hung on a packet sent with a token. onFree deletes it, or send() does when ENet did
// not take the packet.
struct SentNote {
  EnetPeer* owner;
  uint32_t token;
};

// Turns ENet events into LinkEvents. handle() queues them in ready_ with a due tick, and poll()
// hands them out one at a time through takeReady(). Links are known by id; the id also sits in the
// ENet peer's data pointer, where 0 means no link of ours.
class EnetPeer : public Transport {
 public:
  EnetPeer(ENetHost* host, const std::string& target) : host_(host), target_(target) {
    host_->intercept = interceptLoss;
  }
  ~EnetPeer() override {
    dying_ = true;
    // Guaranteed messages a link has not acknowledged yet go out ahead of its
    // goodbye, a bounded while: a peer that leaves right after sending loses
    // nothing it sent. Links with nothing outstanding say goodbye at once.
    std::set<ENetPeer*> flushing;
    for (size_t i = 0; i < host_->peerCount; ++i) {
      ENetPeer* p = &host_->peers[i];
      if (p->state == ENET_PEER_STATE_DISCONNECTED) continue;
      bool outstanding =
          !enet_list_empty(&p->sentReliableCommands) || !enet_list_empty(&p->outgoingCommands);
      // A link in DISCONNECT_LATER was closed earlier but still has messages under way, so it is
      // waited for without being told again.
      if (outstanding && (p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECT_LATER)) {
        if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(p, kGoodbye);
        flushing.insert(p);
      } else {
        // ENet raises no event for this call, so such a link must not enter flushing or the loop
        // below would run to its full limit.
        enet_peer_disconnect_now(p, kGoodbye);
      }
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
    ENetEvent e;
    while (!flushing.empty() && std::chrono::steady_clock::now() < end) {
      if (enet_host_service(host_, &e, 5) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) flushing.erase(e.peer);
    }
    // Links that did not finish in time are cut with their remaining messages unsent or
    // unacknowledged.
    for (ENetPeer* p : flushing) enet_peer_disconnect_now(p, kGoodbye);
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }

  std::string localAddress() const override { return addressText(host_->address); }

  // Returns a fresh id even on failure; a bad address or a full table shows up as a queued
  // Disconnected event, so the caller has one path for both outcomes. On success the handshake has
  // only begun, and Connected follows from poll().
  LinkId open(const std::string& address) override {
    LinkId id = nextLink_++;
    ENetAddress a;
    ENetPeer* p = nullptr;
    if (links_.size() < kMostLinks && parseAddress(address, &a)) p = enet_host_connect(host_, &a, 2, 0);
    if (!p) {
      ready_.push_back({platClockTickMs(), LinkEvent{LinkEvent::Kind::Disconnected, id, 0, {}, 0}});
      return id;
    }
    setUp(p, id);
    return id;
  }

  void send(LinkId link, int channel, const uint8_t* data, size_t size, uint32_t token) override {
    auto it = links_.find(link);
    if (it == links_.end()) return;
    if (!connected_.count(link)) {
      // ENet refuses sends before the handshake ends: they wait for it.
      waiting_[link].push_back(Waiting{channel, std::vector<uint8_t>(data, data + size), token});
      return;
    }
    ENetPacket* packet = enet_packet_create(data, size, channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    // A nonzero token comes back as a Sent event once ENet frees the packet, which for a reliable
    // one is normally when it is acknowledged.
    if (token) {
      packet->userData = new SentNote{this, token};
      packet->freeCallback = onFree;
    }
    // ENet leaves a refused packet to the caller, but a reference count above 0 means commands
    // still hold it. The callback is cleared before the destroy so onFree neither reports it as
    // sent nor frees the note twice.
    if (enet_peer_send(it->second, uint8_t(channel == 0 ? 0 : 1), packet) < 0 && packet->referenceCount == 0) {
      // Not sent is not acknowledged.
      delete static_cast<SentNote*>(packet->userData);
      packet->userData = nullptr;
      packet->freeCallback = nullptr;
      enet_packet_destroy(packet);
    }
  }

  void close(LinkId link) override {
    leaving_.erase(link);
    auto it = links_.find(link);
    if (it == links_.end()) return;
    // Later events of this peer now map to id 0, so handle() discards its data and reports no
    // Disconnected for a link this side closed.
    it->second->data = nullptr;
    enet_peer_disconnect_later(it->second, kGoodbye);
    links_.erase(it);
    connected_.erase(link);
    waiting_.erase(link);
  }

  bool poll(LinkEvent* out, uint32_t waitMs) override {
    if (takeReady(out)) return true;
    ENetEvent e;
    uint32_t wait = waitMs;
    while (enet_host_service(host_, &e, wait) > 0) {
      // Only the first service call may block; the rest drain what has already arrived.
      wait = 0;
      handle(e);
      if (takeReady(out)) return true;
    }
    return takeReady(out);
  }

  std::string linkAddress(LinkId link) const override {
    auto it = links_.find(link);
    return it == links_.end() ? std::string() : addressText(it->second->address);
  }

  std::vector<std::string> queryTargets() const override {
    ENetAddress a;
    if (target_.empty() || !parseAddress(target_, &a)) return {};
    return {addressText(a)};
  }
  // Nothing to switch: the ENet host accepts connections from its creation on, subject to refuse_.
  void setHosting(bool) override {}
  void refuseLinks(bool refuse) override { refuse_ = refuse; }
  uint64_t wireBytes() const override { return uint64_t(host_->totalSentData) + host_->totalReceivedData; }

  // Compares text, so the address must be in the numeric "ip:port" form of addressText(). 0 means
  // no such link.
  LinkId linkTo(const std::string& address) const override {
    for (auto& [id, p] : links_)
      if (addressText(p->address) == address) return id;
    return 0;
  }

 private:
  struct Ready {
    uint32_t due;
    LinkEvent event;
  };
  struct Waiting {
    int channel;
    std::vector<uint8_t> bytes;
    uint32_t token;
  };
  // The latest due tick given out on each channel, kept only while the impairment is active.
  struct LinkTimes {
    uint32_t guaranteed = 0, unguaranteed = 0;
  };

  static void ENET_CALLBACK onFree(ENetPacket* packet) {
    SentNote* note = static_cast<SentNote*>(packet->userData);
    if (!note) return;
    // During destruction enet_host_destroy still frees packets and lands here; nobody will poll
    // again, so the tokens are dropped.
    if (!note->owner->dying_) note->owner->sent_.push_back(note->token);
    delete note;
    packet->userData = nullptr;
  }

  void setUp(ENetPeer* p, LinkId id) {
    p->data = reinterpret_cast<void*>(uintptr_t(id));
    // With minimum and maximum equal, the link is dropped after 10000 ms without acknowledgement,
    // however many resends were tried. The 1000 ms ping gives an idle link something to be
    // acknowledged, so silence is noticed there too.
    enet_peer_timeout(p, 0, kPlatNetDropMs, kPlatNetDropMs);
    enet_peer_ping_interval(p, 1000);
    links_[id] = p;
  }

  void handle(const ENetEvent& e) {
    uint32_t now = platClockTickMs();
    LinkId id = LinkId(reinterpret_cast<uintptr_t>(e.peer ? e.peer->data : nullptr));
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // Links made by open() already carry an id; one without is an incoming connection.
        if (!id) {
          if (links_.size() >= kMostLinks || refuse_) {
            // A reset sends nothing, so the refused side gets no goodbye.
            enet_peer_reset(e.peer);
            return;
          }
          id = nextLink_++;
          setUp(e.peer, id);
        }
        // Must come before the replay below, or send() would put the messages back into waiting_.
        connected_.insert(id);
        if (auto w = waiting_.find(id); w != waiting_.end()) {
          std::vector<Waiting> sends;
          sends.swap(w->second);
          waiting_.erase(w);
          for (Waiting& s : sends) send(id, s.channel, s.bytes.data(), s.bytes.size(), s.token);
        }
        ready_.push_back({now, LinkEvent{LinkEvent::Kind::Connected, id, 0, {}, 0}});
        return;
      case ENET_EVENT_TYPE_DISCONNECT: {
        if (!id || !links_.count(id)) return;
        links_.erase(id);
        connected_.erase(id);
        waiting_.erase(id);
        leaving_.insert(id);  // what it sent before it left is still handed on
        // ENet reuses peer slots: a stale id here would make the next incoming connection pass for
        // this old link and skip setUp().
        e.peer->data = nullptr;
        // Disconnected must not overtake delayed guaranteed data: if the last is due at 5200 and
        // the link ends at 5000, the event is due at 5200 and stays behind it in the queue.
        uint32_t due = since(times_[id].guaranteed, now) > 0 ? times_[id].guaranteed : now;
        times_.erase(id);
        ready_.push_back({due, LinkEvent{LinkEvent::Kind::Disconnected, id, e.data == kGoodbye ? 0 : 1, {}, 0}});
        return;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        int channel = e.channelID == 0 ? 0 : 1;
        if (id && links_.count(id)) {
          uint32_t due = now;
          Impair& imp = impair();
          bool keep = true;
          if (imp.active()) {
            // Example: a message at 1000 delayed by 80 is due at 1080; the next, at 1010 with
            // delay 30, would be due at 1040. On channel 0 it is raised to 1080, on channel 1 it
            // is dropped.
            due = now + imp.delay();
            LinkTimes& t = times_[id];
            if (channel == 0) {
              if (since(due, t.guaranteed) < 0) due = t.guaranteed;
              t.guaranteed = due;
            } else if (since(due, t.unguaranteed) < 0) {
              keep = false;  // late: sequenced away
            } else {
              t.unguaranteed = due;
            }
          }
          if (keep)
            ready_.push_back({due, LinkEvent{LinkEvent::Kind::Data, id, channel,
                                             std::vector<uint8_t>(e.packet->data, e.packet->data + e.packet->dataLength),
                                             0}});
        }
        enet_packet_destroy(e.packet);
        return;
      }
      default:
        return;
    }
  }

  // Sent tokens go first, then the earliest queued event that is due. Events not yet due are
  // stepped over, so a delayed link does not hold up the others.
  bool takeReady(LinkEvent* out) {
    if (!sent_.empty()) {
      *out = LinkEvent{LinkEvent::Kind::Sent, 0, 0, {}, sent_.front()};
      sent_.pop_front();
      return true;
    }
    uint32_t now = platClockTickMs();
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
      if (since(now, it->due) < 0) continue;
      // Events of one link keep their order.
      bool blocked = false;
      // An earlier Connected or Disconnected of the same link must be taken first; earlier Data
      // does not block, since the due ticks already order guaranteed messages.
      for (auto b = ready_.begin(); b != it; ++b)
        if (b->event.link == it->event.link && b->event.kind != LinkEvent::Kind::Data) blocked = true;
      if (blocked) continue;
      *out = std::move(it->event);
      ready_.erase(it);
      if (out->kind == LinkEvent::Kind::Disconnected) leaving_.erase(out->link);
      // Data still waiting when this side closed the link is dropped.
      if (out->kind == LinkEvent::Kind::Data && !links_.count(out->link) && !leaving_.count(out->link))
        return takeReady(out);
      return true;
    }
    return false;
  }

  ENetHost* host_;
  std::string target_;
  LinkId nextLink_ = 1;
  bool dying_ = false;
  bool refuse_ = false;
  // The pointers are slots inside host_, which owns them; they die with enet_host_destroy.
  std::map<LinkId, ENetPeer*> links_;
  std::map<LinkId, LinkTimes> times_;
  std::set<LinkId> connected_;
  std::set<LinkId> leaving_;  // closed by the other side; their Disconnected not taken yet
  std::map<LinkId, std::vector<Waiting>> waiting_;
  std::deque<Ready> ready_;
  std::deque<uint32_t> sent_;
};

}  // namespace

// Returns null on failure, with the reason in error when given. The ENet host passes to the
// EnetPeer, whose destructor destroys it.
std::unique_ptr<Transport> makeEnet(const std::string& target, std::string* error) {
  if (!enetStarted()) {
    if (error) *error = "the socket layer did not start";
    return nullptr;
  }
  ENetAddress bind;
  // Tests listen on 127.0.0.1 at a port the system picks; a session on this
  // machine's loopback stays on it; a game listens on the game port, or any
  // free one when another game holds it.
  bool test = platTestActive();
  bind.host = ENET_HOST_ANY;
  if (test || target.rfind("127.", 0) == 0) enet_address_set_host_ip(&bind, "127.0.0.1");
  bind.port = test ? 0 : gamePort();
  ENetHost* host = enet_host_create(&bind, kMostLinks, 2, 0, 0);
  // With port 0 the system had a free choice already, so only a fixed port is worth a second try.
  if (!host && bind.port) {
    bind.port = 0;
    host = enet_host_create(&bind, kMostLinks, 2, 0, 0);
  }
  if (!host) {
    if (error) *error = "no socket could be opened";
    return nullptr;
  }
  return std::make_unique<EnetPeer>(host, target);
}

}  // namespace platnet
