// The loopback transport: peers of one process meet in a named hub, and
// datagrams travel through per-peer queues on the platform clock. The hub is
// where the test impairment drops and delays them.
#include <algorithm>
#include <deque>
#include <map>

#include "plat_core.h"
#include "plat_net_internal.h"

namespace platnet {
namespace {

// Carries link events between peer objects by calling straight from one into the other. A peer
// enters its hub when it is built; open writes a matching Link into both peers, and send puts a
// Data event with a due time into the other peer's pending_ queue. Events come out only when their
// owner polls, and polling is also what times out a cut link. Links name the other peer by number
// and the pointer is looked up at each use, so a destroyed peer is just not found. No lock is
// taken, so calls on the peers must not overlap.
class LoopbackPeer;

// Holds plain pointers that each peer enters and removes itself. nextPeer only grows, so no number
// comes back while the hub lives; the last peer to leave erases the hub and numbering restarts at
// 1.
struct Hub {
  std::map<uint32_t, LoopbackPeer*> peers;
  uint32_t nextPeer = 1;
};

std::map<std::string, Hub>& hubs() {
  static std::map<std::string, Hub>* h = new std::map<std::string, Hub>;
  return *h;
}

// Signed difference of two wrapping clock values.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

class LoopbackPeer : public Transport {
 public:
  explicit LoopbackPeer(const std::string& hub) : hubName_(hub) {
    Hub& h = hubs()[hub];
    number_ = h.nextPeer++;
    h.peers[number_] = this;
  }
  ~LoopbackPeer() override {
    for (auto& [id, l] : links_) goodbye(l);
    Hub& h = hubs()[hubName_];
    h.peers.erase(number_);
    if (h.peers.empty()) hubs().erase(hubName_);
  }

  std::string localAddress() const override { return hubName_ + "#" + std::to_string(number_); }

  LinkId open(const std::string& address) override {
    LinkId mine = nextLink_++;
    LoopbackPeer* other = find(address);
    if (!other || other == this || other->refuse_) {
      // A failed open still answers with an id; that id never gets a Link, only this event.
      queue(LinkEvent{LinkEvent::Kind::Disconnected, mine, 0, {}, 0}, platClockTickMs());
      return mine;
    }
    LinkId theirs = other->nextLink_++;
    // Each Link stores the id the other side uses, since a queued event must carry the receiver's
    // own link id.
    links_[mine] = Link{other->number_, theirs, false, 0, 0, 0, address};
    other->links_[theirs] = Link{number_, mine, false, 0, 0, 0, localAddress()};
    uint32_t now = platClockTickMs();
    other->queue(LinkEvent{LinkEvent::Kind::Connected, theirs, 0, {}, 0}, now);
    queue(LinkEvent{LinkEvent::Kind::Connected, mine, 0, {}, 0}, now);
    return mine;
  }

  void send(LinkId link, int channel, const uint8_t* data, size_t size, uint32_t token) override {
    auto it = links_.find(link);
    if (it == links_.end()) return;
    Link& l = it->second;
    uint32_t due = platClockTickMs();
    wire_ += size;
    if (!l.cut) {
      LinkEvent e{LinkEvent::Kind::Data, l.remoteLink, channel, std::vector<uint8_t>(data, data + size), 0};
      // The Sent event falls due together with the data, with no time added for a way back; an
      // unguaranteed packet that is lost gets one too.
      due = deliverTo(l, std::move(e), channel, true);
    }
    // Nothing on a cut link is ever acknowledged.
    if (token && !l.cut) queue(LinkEvent{LinkEvent::Kind::Sent, link, channel, {}, token}, due);
  }

  void close(LinkId link) override {
    auto it = links_.find(link);
    if (it == links_.end()) return;
    Link l = it->second;
    links_.erase(it);
    goodbye(l);
    dropQueued(link);
  }

  bool poll(LinkEvent* out, uint32_t waitMs) override {
    if (pollOnce(out)) return true;
    if (waitMs == 0) return false;
    platSleep(waitMs);  // under the manual clock this moves time
    return pollOnce(out);
  }

  std::string linkAddress(LinkId link) const override {
    auto it = links_.find(link);
    return it == links_.end() ? std::string() : it->second.address;
  }

  std::vector<std::string> queryTargets() const override {
    std::vector<std::string> out;
    auto h = hubs().find(hubName_);
    if (h == hubs().end()) return out;
    for (auto& [n, p] : h->second.peers)
      if (p != this && p->hosting_) out.push_back(p->localAddress());
    return out;
  }
  void setHosting(bool hosting) override { hosting_ = hosting; }
  bool isLoopback() const override { return true; }
  void refuseLinks(bool refuse) override { refuse_ = refuse; }
  uint64_t wireBytes() const override { return wire_; }

  void cut(LinkId link) override {
    auto it = links_.find(link);
    if (it == links_.end()) return;
    // No event tells of the cut; each side notes the time and finds the timeout in its own poll.
    cutAt(link);
    if (LoopbackPeer* r = remote(it->second)) r->cutAt(it->second.remoteLink);
  }

  LinkId linkTo(const std::string& address) const override {
    for (auto& [id, l] : links_)
      if (l.address == address) return id;
    return 0;
  }

 private:
  struct Link {
    uint32_t remotePeer;
    LinkId remoteLink;
    bool cut;
    uint32_t cutTime;
    uint32_t lastGuaranteedDue, lastUnguaranteedDue;
    std::string address;
  };
  struct Pending {
    uint32_t due;
    LinkEvent event;
  };

  LoopbackPeer* find(const std::string& address) const {
    auto h = hubs().find(hubName_);
    if (h == hubs().end()) return nullptr;
    for (auto& [n, p] : h->second.peers)
      if (p->localAddress() == address) return p;
    return nullptr;
  }
  LoopbackPeer* remote(const Link& l) const {
    auto h = hubs().find(hubName_);
    if (h == hubs().end()) return nullptr;
    auto p = h->second.peers.find(l.remotePeer);
    return p == h->second.peers.end() ? nullptr : p->second;
  }
  void cutAt(LinkId link) {
    auto it = links_.find(link);
    // A second cut keeps the first time, so the limit is not started anew.
    if (it == links_.end() || it->second.cut) return;
    it->second.cut = true;
    it->second.cutTime = platClockTickMs();
  }

  // Hands an event to the other side of a link, through the impairment;
  // answers when it is due there.
  uint32_t deliverTo(Link& l, LinkEvent e, int channel, bool impaired) {
    LoopbackPeer* r = remote(l);
    uint32_t now = platClockTickMs();
    if (!r) return now;
    uint32_t due = now;
    Impair& imp = impair();
    if (impaired && imp.active()) {
      due = now + imp.delay();
      if (channel == 0) {
        // A lost guaranteed datagram is sent again: it only arrives later.
        while (imp.lose()) due += 200;
        // Keeps the order: if the last packet is due at 1300 and this one would be at 1120, it
        // moves to 1300 and comes out second, as pollOnce scans from the oldest entry.
        if (since(due, l.lastGuaranteedDue) < 0) due = l.lastGuaranteedDue;
        l.lastGuaranteedDue = due;
      } else {
        if (imp.lose()) return due;
        if (since(due, l.lastUnguaranteedDue) < 0) return due;  // late: sequenced away
        l.lastUnguaranteedDue = due;
      }
    }
    r->queue(std::move(e), due);
    return due;
  }

  // The other side learns of the close after what was already on its way.
  void goodbye(const Link& l) {
    LoopbackPeer* r = remote(l);
    if (!r) return;
    if (l.cut) {
      // A cut link carries no goodbye; the other side is marked cut as well and runs into its own
      // timeout.
      r->cutAt(l.remoteLink);
      return;
    }
    uint32_t now = platClockTickMs();
    // An unguaranteed packet due after this finds the link erased and is skipped.
    uint32_t due = since(l.lastGuaranteedDue, now) > 0 ? l.lastGuaranteedDue : now;
    r->queue(LinkEvent{LinkEvent::Kind::Disconnected, l.remoteLink, 0, {}, 0}, due);
  }

  void queue(LinkEvent e, uint32_t due) { pending_.push_back(Pending{due, std::move(e)}); }

  void dropQueued(LinkId link) {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [link](const Pending& p) { return p.event.link == link; }),
                   pending_.end());
  }

  bool pollOnce(LinkEvent* out) {
    uint32_t now = platClockTickMs();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      // The queue is in sending order, not by due time, so a delayed entry must not hold up the
      // ones behind it.
      if (since(now, it->due) < 0) continue;
      *out = std::move(it->event);
      pending_.erase(it);
      wire_ += out->data.size();
      // Reported without looking in links_, because a refused open queues this for an id that has
      // no entry there.
      if (out->kind == LinkEvent::Kind::Disconnected) {
        links_.erase(out->link);
        return true;
      }
      // The erase has ended the iterator, so the search starts over; out may hold the skipped
      // event when the answer is false.
      if (!links_.count(out->link)) return pollOnce(out);  // for a link closed meanwhile
      return true;
    }
    // Links silent past the limit after a cut are dropped on this side.
    for (auto it = links_.begin(); it != links_.end(); ++it) {
      // Reached only when nothing is due, so data that fell due before the timeout is given out
      // first.
      if (it->second.cut && since(now, it->second.cutTime) >= int32_t(kDropMs)) {
        LinkId id = it->first;
        links_.erase(it);
        dropQueued(id);
        *out = LinkEvent{LinkEvent::Kind::Disconnected, id, 1, {}, 0};  // timed out
        return true;
      }
    }
    return false;
  }

  static constexpr uint32_t kDropMs = 10000;
  std::string hubName_;
  uint32_t number_ = 0;
  LinkId nextLink_ = 1;
  bool hosting_ = false;
  bool refuse_ = false;
  uint64_t wire_ = 0;
  std::map<LinkId, Link> links_;
  std::deque<Pending> pending_;
};

}  // namespace

std::unique_ptr<Transport> makeLoopback(const std::string& hub) { return std::make_unique<LoopbackPeer>(hub); }

}  // namespace platnet
