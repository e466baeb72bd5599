// Session logic shared by both transports. Every peer links to every other
// (a full mesh) so guaranteed messages keep their order per sender and
// survive a change of host. The host is the name server: it hands out ids,
// keeps the authoritative roster and sends every change to every peer in
// one ordered stream; a peer asks the host for its changes.
//
// Layer records on the wire (little-endian): u8 version, u8 kind, u16
// length, then the body. An application message is u8 version, u8 kind,
// u16 size, u32 recipient, then the message: 8 bytes of our own.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "plat_core.h"
#include "plat_net.h"
#include "plat_net_internal.h"
#include "plat_test.h"

namespace platnet {

// Runs a multiplayer session for one peer: finding, hosting and joining it, sharing players and
// groups, passing messages and surviving lost links. The state lives in PlatNet, and links make
// progress when a call reaches service, which polls the transport and hands each record to
// onRecord. Roster changes made here go through change, those from the wire through onRecord; both
// end in applyOp, which updates the maps and queues system messages for platNetReceive.
// Application messages leave through sendApp, directly or by way of the host. A caller connects a
// transport first, then hosts, or enumerates and joins, and creates its player before sending.
uint32_t Impair::next() {
  // A xorshift step. It maps zero to zero for ever, which is why a seed of 0 is replaced by 1
  // wherever the state is set from one.
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return uint32_t(state >> 11);
}

// The settings are shared by the whole process. The environment is read once, on the first call,
// and the object is never freed.
Impair& impair() {
  static Impair* i = [] {
    Impair* p = new Impair;
    if (const char* env = std::getenv("TROV_NET_IMPAIR")) {
      // "loss,delay,jitter,seed"
      unsigned loss = 0, delay = 0, jitter = 0;
      unsigned long long seed = 1;
      // One number is enough; fields left out keep their defaults. "5" means 5 percent loss, no
      // delay and seed 1.
      if (std::sscanf(env, "%u,%u,%u,%llu", &loss, &delay, &jitter, &seed) >= 1) {
        p->lossPercent = int(std::min(loss, 100u));
        p->delayMs = std::min(delay, 10000u);
        // Jitter may not exceed the delay: "0,50,80" ends up with a jitter of 50.
        p->jitterMs = std::min(jitter, p->delayMs);
        p->state = seed ? seed : 1;
      }
    }
    return p;
  }();
  return *i;
}

bool loopbackAllowed() { return platTestActive(); }

// Writes a length byte and the characters, cut at the first NUL, at the field's limit and at 255,
// whichever comes first. With a limit of 79, a name of 100 characters goes out as 79.
void Writer::str(const std::string& s, size_t most) {
  size_t n = std::min({s.size(), most, size_t(255)});
  n = std::min(n, s.find('\0') == std::string::npos ? n : s.find('\0'));
  u8(uint8_t(n));
  bytes(s.data(), n);
}
// Longer data is cut without notice; platNetSetData refuses such sizes beforehand.
void Writer::blob(const std::vector<uint8_t>& b) {
  size_t n = std::min(b.size(), size_t(kPlatNetMaxMessage));
  u16(uint16_t(n));
  bytes(b.data(), n);
}

// Checks the length before touching anything, so a short record leaves both the target and the
// read position unchanged.
bool Reader::bytes(void* to, size_t n) {
  if (n > n_) return false;
  if (n) std::memcpy(to, p_, n);
  p_ += n;
  n_ -= n;
  return true;
}
bool Reader::u8(uint8_t* v) { return bytes(v, 1); }
// Put together byte by byte, so neither the machine's byte order nor alignment matters: 0x34 0x12
// reads as 0x1234.
bool Reader::u16(uint16_t* v) {
  uint8_t b[2];
  if (!bytes(b, 2)) return false;
  *v = uint16_t(b[0] | b[1] << 8);
  return true;
}
bool Reader::u32(uint32_t* v) {
  uint8_t b[4];
  if (!bytes(b, 4)) return false;
  *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
bool Reader::str(std::string* s, size_t most) {
  uint8_t n;
  if (!u8(&n) || n > left()) return false;
  // Names from peers are cut to their field; a terminator inside ends them.
  std::string t(reinterpret_cast<const char*>(p_), n);
  // The whole encoded string is consumed even when it is cut below. Otherwise the next field would
  // be read from the middle of this one.
  p_ += n;
  n_ -= n;
  t = t.substr(0, std::min(t.find('\0'), most));
  *s = std::move(t);
  return true;
}
// The announced length is checked against what is left before any memory is taken. After a false
// the length may already be consumed, so the record has to be abandoned.
bool Reader::blob(std::vector<uint8_t>* b) {
  uint16_t n;
  if (!u16(&n) || n > left()) return false;
  b->assign(p_, p_ + n);
  p_ += n;
  n_ -= n;
  return true;
}

}  // namespace platnet

using namespace platnet;

namespace {

constexpr uint8_t kWireVersion = 1;
constexpr size_t kNameMost = 79;
// Node ids are multiples of 16. A peer with id 160 has player 160 and may name groups 161 to 175
// without asking the host.
constexpr uint32_t kIdBlock = 16;  // a peer's id and the group ids it may hand out itself
constexpr uint32_t kJoinLimitMs = 10000;
constexpr uint32_t kQueryEveryMs = 1000;
constexpr size_t kMostNodes = 256, kMostGroups = 1024;

// The header length counts everything after the first four bytes, except for kApp, where it counts
// the message alone and not the recipient in front of it.
enum Kind : uint8_t {
  kHello = 1,
  kQueryAnswer = 2,
  kJoinAccept = 3,
  kJoinRefuse = 4,
  kOp = 5,
  kRequest = 6,
  kApp = 7,
  kMeshAck = 8,
  kLinkedAll = 9,
  kRelay = 10,    // to the host: u32 to-peer, u32 number, then an application record
  kRelayed = 11,  // from the host: u32 from-peer, u32 number, then the record
};
constexpr uint32_t kUnnumbered = 0xFFFFFFFF;  // an unguaranteed relayed message
// The top bit tells the two uses of a transport token apart. platNetSend clears it in the ids of
// asynchronous sends, so service can decide by this bit alone.
constexpr uint32_t kRetainToken = 0x80000000;  // transport tokens of kept messages
enum Role : uint8_t { kRoleQuery = 0, kRoleJoin = 1, kRoleMesh = 2 };
// The order matters: hostRequest recognises the changes a peer may not ask for by the range from
// kOpSetSession to kOpHostChanged.
enum Op : uint8_t {
  kOpCreatePlayer = 1,
  kOpDestroyPlayer = 2,
  kOpCreateGroup = 3,
  kOpDestroyGroup = 4,
  kOpAddToGroup = 5,
  kOpRemoveFromGroup = 6,
  kOpSetData = 7,
  kOpSetSession = 8,
  kOpNodeJoined = 9,
  kOpNodeLeft = 10,
  kOpHostChanged = 11,
};

// Stays right when the tick counter wraps: now 5 and then 0xFFFFFFFB give 10. The two times must
// lie less than 2^31 ms apart.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

void writeGuid(Writer& w, const PlatGuid& g) { w.bytes(g.bytes, 16); }
bool readGuid(Reader& r, PlatGuid* g) { return r.bytes(g->bytes, 16); }

// The field order is the wire format and has to match readDesc exactly.
void writeDesc(Writer& w, const PlatSessionDesc& d) {
  w.u32(d.flags);
  writeGuid(w, d.instance);
  writeGuid(w, d.application);
  w.u32(d.maxPlayers);
  w.u32(d.currentPlayers);
  for (uint32_t u : d.user) w.u32(u);
  w.str(d.name, 255);
}
bool readDesc(Reader& r, PlatSessionDesc* d) {
  if (!r.u32(&d->flags) || !readGuid(r, &d->instance) || !readGuid(r, &d->application) ||
      !r.u32(&d->maxPlayers) || !r.u32(&d->currentPlayers))
    return false;
  for (uint32_t& u : d->user)
    if (!r.u32(&u)) return false;
  return r.str(&d->name, 255);
}

// Starts a record; finish() writes its length.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(uint8_t kind) {
    Writer w(&bytes);
    w.u8(kWireVersion);
    w.u8(kind);
    w.u16(0);
  }
  Writer w() { return Writer(&bytes); }
  // Fails when the body exceeds 65535 bytes, leaving the length at zero, so such a record must not
  // be sent. A body of 300 bytes is stored as 0x2C 0x01.
  bool finish() {
    size_t body = bytes.size() - 4;
    if (body > 0xFFFF) return false;
    bytes[2] = uint8_t(body);
    bytes[3] = uint8_t(body >> 8);
    return true;
  }
};

struct Player {
  PlatNetId id;
  std::string shortName, longName;
  std::vector<uint8_t> data;
};
struct Group {
  PlatNetId id;
  std::string name;
  std::vector<uint8_t> data;
  std::vector<PlatNetId> members;
};
// An entry of the inbox. The sender id 0 belongs to no player, so it marks a system message; then
// sys counts and data is empty. The session is filled in for SetSession alone.
struct Incoming {
  PlatNetId from, to;
  std::vector<uint8_t> data;  // from 0: the system message below
  PlatNetSysMsg sys{};
  PlatSessionDesc session;
};

// One other peer as seen from here. Its id is also the id of its player, but the node can exist
// before the player does or after the player has gone.
struct Node {
  Node() = default;
  Node(PlatNetId i, std::string a, LinkId l, bool j) : id(i), address(std::move(a)), link(l), joined(j) {}
  PlatNetId id = 0;
  std::string address;
  LinkId link = 0;  // 0: no link (lost, or not made yet)
  bool joined = false;  // announced by the host
  bool dialled = false;  // this peer opened the link after the join and awaits its answer
  // Messages that came straight from the peer before the host's word of its
  // player: handed on right after it.
  std::deque<Incoming> early;
  size_t earlyBytes = 0;
  // Guaranteed messages to this peer are numbered in sending order; those
  // its link has not acknowledged are kept, so that when the link breaks
  // while both peers still reach the host they go again through the host,
  // which numbers let the peer take once each.
  uint32_t sentSeq = 0;
  // Also the number expected next, since the sender counts from 0. onApp raises it for direct
  // messages, and onRelayed uses it to recognise repeats.
  uint32_t receivedSeq = 0;  // guaranteed messages taken from it
  struct Unacked {
    uint32_t seq, token;
    std::vector<uint8_t> record;
  };
  std::deque<Unacked> unacked;
  bool relay = false;  // the link broke: messages go through the host
};
constexpr size_t kMostEarlyBytes = 4u << 20;

struct Found {
  PlatSessionDesc desc;
  std::vector<PlatNetPlayerInfo> players;
  std::string address;
  uint32_t heardMs;
};

// Idle leads to Hosting, or through Joining to Joined; a failed join returns to Idle. Nothing
// leads out of Lost: connecting, hosting and joining are refused there, and the peer has to be
// destroyed.
enum class State { Idle, Hosting, Joining, Joined, Lost };

}  // namespace

struct PlatNet {
  PlatGuid application;
  std::unique_ptr<Transport> transport;
  PlatNetProvider provider = PlatNetProvider::Internet;
  std::string address;
  State state = State::Idle;
  PlatSessionDesc session;
  PlatNetId self = 0;  // this peer's node id (and its player's id)
  PlatNetId hostNode = 0;
  // Moves up a block at a time and is never lowered during a session, so ids are not handed out
  // twice.
  PlatNetId nextId = 0;  // the host's counter; known to all for a change of host
  // The next number to try in this peer's own block. It does not go back when a group is
  // destroyed.
  PlatNetId nextOwnGroup = 0;
  bool hasPlayer = false;
  std::map<PlatNetId, Node> nodes;  // every other peer of the session
  std::map<PlatNetId, Player> players;
  std::map<PlatNetId, Group> groups;
  std::deque<Incoming> inbox;
  // Kept here because the message handed to the caller holds a pointer to it, which has to stay
  // valid after the inbox entry is gone.
  PlatSessionDesc lastSession;  // what the last SetSession message points at
  // Links not yet tied to a node: queries, joiners, peers saying hello.
  std::map<LinkId, Role> loose;
  std::map<LinkId, PlatNetId> looseNode;
  // Session query.
  bool querying = false;
  uint32_t queryMs = 0;
  std::set<LinkId> queryLinks;
  // Filled by query answers and read by platNetJoin, so a session can be joined after it was found
  // by enumeration and before its entry has aged out.
  std::map<std::string, Found> found;  // by instance bytes
  // Join.
  PlatGuid joinInstance{};
  LinkId joinLink = 0;
  uint32_t joinStartMs = 0;
  PlatNetResult joinResult = kPlatNetConnecting;
  // Peers named in the accept whose mesh acknowledgement is still due. The join goes on when this
  // is empty.
  std::set<PlatNetId> meshWaiting;
  bool acceptSeen = false;
  // Async sends.
  uint32_t nextSendId = 0;
  // waiting counts the targets that have not confirmed yet; the completion message is queued when
  // it reaches zero.
  struct PendingSend {
    int waiting;
    uint32_t startMs;
  };
  std::map<uint32_t, PendingSend> sends;
  uint32_t nextRetain = 0;
  std::map<uint32_t, std::pair<PlatNetId, uint32_t>> retained;  // token -> peer, async send id
  std::vector<uint8_t> scratch;
  // Roster changes from the peer that takes over when the host goes, heard
  // before this peer noticed the host leave: applied once it does.
  PlatNetId heldFrom = 0;
  std::deque<std::vector<uint8_t>> held;  // everything from it since, in order
  size_t heldBytes = 0;
};

namespace {

// Peers created and not yet destroyed. testEnd reports it, which shows the ones a test left open.
int gOpenNets = 0;
std::vector<PlatNet*> gLiveNets;  // for platNetServiceAll
uint64_t gGuidCounter = 0;

std::string guidKey(const PlatGuid& g) { return std::string(reinterpret_cast<const char*>(g.bytes), 16); }

// Tests get the seed from their options, which makes ids repeatable. Otherwise a random value is
// drawn once and kept for the life of the process.
uint64_t seedValue() {
  if (platTestActive()) return platTestOptions().seed;
  static uint64_t s = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd();
  }();
  return s;
}

// The SplitMix64 mixing step: neighbouring inputs give unrelated outputs, and different inputs
// never give the same one.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

PlatGuid newGuid() {
  PlatGuid g;
  // The counter makes each id of a process differ although the seed is the same. The second half
  // is derived from the first and adds no randomness.
  uint64_t a = mix(seedValue() ^ ++gGuidCounter), b = mix(a);
  std::memcpy(g.bytes, &a, 8);
  std::memcpy(g.bytes + 8, &b, 8);
  return g;
}

// The first id a new host hands out: nonzero, seeded, aligned to a block and
// far below the top so blocks never wrap.
PlatNetId firstId() { return PlatNetId((mix(seedValue() ^ 0x51D) % 0x00FFFF00u + 1) * kIdBlock); }

// Rounds down to the owner's id: 167 belongs to the block of 160.
PlatNetId blockOf(PlatNetId id) { return id - id % kIdBlock; }

// The first test matters: before a session both ids are 0 and would otherwise count as equal.
bool isHost(const PlatNet* n) { return n->self && n->self == n->hostNode; }

// Appends a system message addressed to this peer, with names cut to the size of their fields.
// Callers with more to tell fill it in through inbox.back() straight afterwards.
void pushSys(PlatNet* n, PlatNetSysKind kind, PlatNetId id, bool isGroup = false, PlatNetId group = 0,
             const std::string& shortName = {}, const std::string& longName = {}) {
  Incoming in{};
  in.from = 0;
  in.to = n->self;
  in.sys.kind = kind;
  in.sys.isGroup = isGroup;
  in.sys.id = id;
  in.sys.group = group;
  std::snprintf(in.sys.shortName, sizeof in.sys.shortName, "%s", shortName.c_str());
  std::snprintf(in.sys.longName, sizeof in.sys.longName, "%s", longName.c_str());
  n->inbox.push_back(std::move(in));
}

// ---- roster ---------------------------------------------------------------

void removeFromGroups(PlatNet* n, PlatNetId player) {
  for (auto& [gid, g] : n->groups) std::erase(g.members, player);
}

// Link 0 is skipped, so callers need not test for peers without one. Guaranteed traffic uses
// channel 0, the rest channel 1.
void sendTo(PlatNet* n, LinkId link, const std::vector<uint8_t>& bytes, int channel = 0, uint32_t token = 0) {
  if (link) n->transport->send(link, channel, bytes.data(), bytes.size(), token);
}

// Every linked node (joined or still joining).
void broadcast(PlatNet* n, const std::vector<uint8_t>& bytes) {
  for (auto& [id, node] : n->nodes) sendTo(n, node.link, bytes);
}

void dropLink(PlatNet* n, LinkId link);
void sendHello(PlatNet* n, LinkId link, Role role);

// Applies one roster change. origin: the node that asked for it (its own
// change was applied when asked, so it hears no system message of it).
// False when the record is malformed.
bool applyOp(PlatNet* n, Reader& r, bool fromWire) {
  // A change that is already in effect, or that names something unknown, succeeds without doing
  // anything. This is needed because a peer applies its own change at once and then receives it
  // again from the host.
  uint8_t op;
  uint32_t origin;
  if (!r.u8(&op) || !r.u32(&origin)) return false;
  // A change made here was reported when it was made; its echo from the host
  // is not. A peer hears nothing of creating its own player.
  bool quiet = fromWire && origin == n->self;
  switch (op) {
    case kOpCreatePlayer: {
      uint32_t id;
      std::string s, l;
      if (!r.u32(&id) || !r.str(&s, kNameMost) || !r.str(&l, kNameMost) || id == 0) return false;
      // A peer's own creation, coming back from the host, ends here.
      if (n->players.count(id)) return true;
      n->players[id] = Player{id, s, l, {}};
      if (!quiet && id != n->self) pushSys(n, PlatNetSysKind::CreatePlayerOrGroup, id, false, 0, s, l);
      // Messages that overtook the announcement are queued behind it, so the program learns of a
      // player before it sees anything from that player.
      if (auto node = n->nodes.find(id); node != n->nodes.end()) {
        for (Incoming& in : node->second.early) n->inbox.push_back(std::move(in));
        node->second.early.clear();
        node->second.earlyBytes = 0;
      }
      return true;
    }
    case kOpDestroyPlayer: {
      uint32_t id;
      uint8_t kicked;
      if (!r.u32(&id) || !r.u8(&kicked)) return false;
      auto it = n->players.find(id);
      if (it == n->players.end()) return true;
      // Has to come before the erase, because the names are taken from the entry that is about to
      // go.
      pushSys(n, PlatNetSysKind::DestroyPlayerOrGroup, id, false, 0, it->second.shortName, it->second.longName);
      n->players.erase(it);
      removeFromGroups(n, id);
      if (id == n->self) n->hasPlayer = false;
      if (kicked && id == n->self) {
        // Kicked: the links close after this message.
        std::vector<LinkId> links;
        for (auto& [nid, node] : n->nodes)
          if (node.link) links.push_back(node.link);
        for (LinkId l : links) n->transport->close(l);
        n->nodes.clear();
        // The inbox is kept, so the program can still read that its player was removed.
        n->state = State::Lost;
      } else if (kicked) {
        auto node = n->nodes.find(id);
        // The host skips this: platNetDestroyPlayer closes the victim's link itself, after the
        // record has been sent to it.
        if (node != n->nodes.end() && !isHost(n)) {
          if (node->second.link) n->transport->close(node->second.link);
          n->nodes.erase(node);
        }
      }
      return true;
    }
    case kOpCreateGroup: {
      uint32_t id;
      std::string name;
      if (!r.u32(&id) || !r.str(&name, kNameMost) || id == 0) return false;
      // Groups and players share one id space, so an id already used by either is not taken again.
      if (n->groups.count(id) || n->players.count(id)) return true;
      if (n->groups.size() >= kMostGroups) return false;
      n->groups[id] = Group{id, name, {}, {}};
      if (!quiet) pushSys(n, PlatNetSysKind::CreatePlayerOrGroup, id, true, 0, name, name);
      return true;
    }
    case kOpDestroyGroup: {
      uint32_t id;
      if (!r.u32(&id)) return false;
      auto it = n->groups.find(id);
      if (it == n->groups.end()) return true;
      std::string name = it->second.name;
      n->groups.erase(it);
      if (!quiet) pushSys(n, PlatNetSysKind::DestroyPlayerOrGroup, id, true, 0, name, name);
      return true;
    }
    case kOpAddToGroup:
    case kOpRemoveFromGroup: {
      uint32_t g, p;
      if (!r.u32(&g) || !r.u32(&p)) return false;
      auto it = n->groups.find(g);
      if (it == n->groups.end() || !n->players.count(p)) return true;
      auto& m = it->second.members;
      bool in = std::find(m.begin(), m.end(), p) != m.end();
      if (op == kOpAddToGroup && !in) m.push_back(p);
      if (op == kOpRemoveFromGroup && in) std::erase(m, p);
      // Reports real changes only. Adding someone who is a member already compares true with true
      // and stays silent; removing a member compares false with true and is reported.
      if (!quiet && (op == kOpAddToGroup) != in)
        pushSys(n, op == kOpAddToGroup ? PlatNetSysKind::AddToGroup : PlatNetSysKind::RemoveFromGroup, p, false,
                g);
      return true;
    }
    case kOpSetData: {
      uint32_t id;
      std::vector<uint8_t> data;
      if (!r.u32(&id) || !r.blob(&data)) return false;
      bool group = n->groups.count(id) != 0;
      if (group)
        n->groups[id].data = std::move(data);
      else if (n->players.count(id))
        n->players[id].data = std::move(data);
      else
        return true;
      if (!quiet) pushSys(n, PlatNetSysKind::SetData, id, group);
      return true;
    }
    case kOpSetSession: {
      PlatSessionDesc d;
      if (!readDesc(r, &d)) return false;
      // The identity of a session is fixed when it is hosted or joined; an update cannot alter it.
      d.instance = n->session.instance;
      d.application = n->session.application;
      n->session = d;
      if (!quiet) {
        pushSys(n, PlatNetSysKind::SetSession, 0);
        // The message just queued gets its own copy, so a later update does not change what this
        // one reports.
        n->inbox.back().session = d;
      }
      return true;
    }
    case kOpNodeJoined: {
      uint32_t id, next;
      std::string address;
      if (!r.u32(&id) || !r.u32(&next) || !r.str(&address, 255) || id == 0) return false;
      // Each peer follows the host's counter, so whichever takes over can continue above it.
      n->nextId = std::max(n->nextId, next);
      // The host sends this after the roster, on the same ordered channel, so the roster is
      // complete by the time the state becomes Joined.
      if (id == n->self) {
        if (n->state == State::Joining) {
          n->state = State::Joined;
          n->joinResult = kPlatNetOk;
        }
        return true;
      }
      auto it = n->nodes.find(id);
      if (it == n->nodes.end()) {
        if (n->nodes.size() >= kMostNodes) return false;
        it = n->nodes.emplace(id, Node{id, address, 0, false}).first;
      }
      it->second.joined = true;
      // Two peers that joined at the same time never heard of each other in
      // their join: the newer (higher id) links to the older.
      if (!it->second.link && id < n->self && !isHost(n) && !address.empty()) {
        it->second.address = address;
        it->second.link = n->transport->open(address);
        it->second.dialled = true;
        sendHello(n, it->second.link, kRoleMesh);
      }
      return true;
    }
    case kOpNodeLeft: {
      uint32_t id;
      if (!r.u32(&id)) return false;
      auto it = n->nodes.find(id);
      // The host's own departure is not taken from a record. nodeGone deals with it, since a
      // successor has to be chosen then.
      if (it != n->nodes.end() && id != n->hostNode) {
        if (it->second.link) n->transport->close(it->second.link);
        n->nodes.erase(it);
      }
      return true;
    }
    case kOpHostChanged: {
      uint32_t id, next;
      // hostNode has already been set by nodeGone or onRecord when this arrives. The record
      // confirms that choice and brings the counter up to date.
      if (!r.u32(&id) || !r.u32(&next) || id != n->hostNode) return false;
      n->nextId = std::max(n->nextId, next);
      n->hostNode = id;
      return true;
    }
    default:
      return false;
  }
}

// The layout is the same for kOp and kRequest: op, origin, then the fields of the op. This lets
// hostRequest pass on a request's body unchanged.
std::vector<uint8_t> opRecord(PlatNet* n, uint8_t kind, uint8_t op, PlatNetId origin,
                              const std::function<void(Writer&)>& body) {
  Record rec(kind);
  Writer w = rec.w();
  w.u8(op);
  w.u32(origin);
  body(w);
  rec.finish();
  (void)n;
  return rec.bytes;
}

// A change made here: applied at once, then sent (by the host to everyone,
// by another peer to the host, who checks it and sends it on).
void change(PlatNet* n, uint8_t op, const std::function<void(Writer&)>& body) {
  std::vector<uint8_t> rec = opRecord(n, isHost(n) ? kOp : kRequest, op, n->self, body);
  // The change is applied by parsing the very bytes that are sent, past the four-byte header, so
  // cuts and limits act here just as they do at the other peers.
  Reader r(rec.data() + 4, rec.size() - 4);
  applyOp(n, r, false);
  if (isHost(n))
    broadcast(n, rec);
  else if (auto it = n->nodes.find(n->hostNode); it != n->nodes.end())
    sendTo(n, it->second.link, rec);
}

// The host checks a peer's request; a well-formed one it may not make is
// ignored. False when malformed.
bool hostRequest(PlatNet* n, PlatNetId from, const uint8_t* body, size_t size) {
  Reader r(body, size);
  uint8_t op;
  uint32_t origin;
  if (!r.u8(&op) || !r.u32(&origin)) return false;
  Reader args = r;
  // The origin must be the sender itself. A receiver that finds its own id there takes the record
  // for an echo and reports nothing, so a wrong origin would hide a change from someone.
  bool allowed = origin == from;
  switch (op) {
    case kOpCreatePlayer: {
      uint32_t id;
      std::string s, l;
      if (!args.u32(&id) || !args.str(&s, 255) || !args.str(&l, 255)) return false;
      // A peer has at most one player, and its id is the peer's own.
      allowed = allowed && id == from && !n->players.count(id);
      break;
    }
    case kOpDestroyPlayer: {
      uint32_t id;
      uint8_t kicked;
      if (!args.u32(&id) || !args.u8(&kicked)) return false;
      // A peer may withdraw its own player, but the kick flag belongs to the host.
      allowed = allowed && id == from && !kicked;
      break;
    }
    case kOpCreateGroup: {
      uint32_t id;
      std::string name;
      if (!args.u32(&id) || !args.str(&name, 255)) return false;
      // Peer 160 may create groups 161 to 175. The id 160 itself is reserved for its player.
      allowed = allowed && blockOf(id) == from && id != from && !n->groups.count(id);
      break;
    }
    case kOpDestroyGroup:
    case kOpAddToGroup:
    case kOpRemoveFromGroup: {
      uint32_t a, b = 0;
      if (!args.u32(&a) || (op != kOpDestroyGroup && !args.u32(&b))) return false;
      // Groups have no owner: a peer may change or destroy one it did not create, as long as the
      // ids exist.
      allowed = allowed && n->groups.count(a) && (op == kOpDestroyGroup || n->players.count(b));
      break;
    }
    case kOpSetData: {
      uint32_t id;
      std::vector<uint8_t> data;
      if (!args.u32(&id) || !args.blob(&data)) return false;
      allowed = allowed && (id == from || n->groups.count(id));
      break;
    }
    default:
      // A known change reserved for the host is ignored and the sender stays linked. An unknown op
      // returns false and gets it dropped.
      return op >= kOpSetSession && op <= kOpHostChanged;  // host-only changes: ignored
  }
  if (!args.done()) return false;
  if (!allowed) return true;
  // The body goes out as it came, with kOp in place of kRequest. Its origin is still the
  // requester, which therefore hears its own change as a quiet echo.
  std::vector<uint8_t> rec(4 + size);
  std::memcpy(rec.data() + 4, body, size);
  rec[0] = kWireVersion;
  rec[1] = kOp;
  rec[2] = uint8_t(size);
  rec[3] = uint8_t(size >> 8);
  Reader apply(body, size);
  applyOp(n, apply, false);
  broadcast(n, rec);
  return true;
}

// ---- host side of joining ---------------------------------------------------

std::vector<uint8_t> queryAnswer(PlatNet* n) {
  Record rec(kQueryAnswer);
  Writer w = rec.w();
  PlatSessionDesc d = n->session;
  // The live number, whatever the stored description says. It can exceed the length of the list
  // below, which stops at 255.
  d.currentPlayers = uint32_t(n->players.size());
  writeDesc(w, d);
  w.u16(uint16_t(std::min<size_t>(n->players.size(), 255)));
  size_t count = 0;
  for (auto& [id, p] : n->players) {
    // The limit keeps the record within its 16-bit length: 255 entries of at most 164 bytes come
    // to 41820.
    if (count++ == 255) break;
    w.u32(id);
    w.str(p.shortName, kNameMost);
    w.str(p.longName, kNameMost);
  }
  rec.finish();
  return rec.bytes;
}

// The link stays open. A joiner closes it when platNetJoin sees the refusal.
void refuse(PlatNet* n, LinkId link, PlatNetResult why) {
  Record rec(kJoinRefuse);
  rec.w().u32(uint32_t(why));
  rec.finish();
  sendTo(n, link, rec.bytes);
}

void acceptJoin(PlatNet* n, LinkId link, const std::string& address) {
  PlatNetId id = n->nextId;
  // Advanced before the counter is written, so the newcomer learns the value after its own block:
  // with nextId 160 it becomes 160 and is told 176.
  n->nextId += kIdBlock;
  Record rec(kJoinAccept);
  Writer w = rec.w();
  w.u32(id);
  w.u32(n->self);
  w.u32(n->nextId);
  writeDesc(w, n->session);
  std::vector<const Node*> others;
  // Peers that are themselves still joining are left out. The two meet later, when the host
  // announces them and the newer one opens a link.
  for (auto& [nid, node] : n->nodes)
    if (node.joined && node.link) others.push_back(&node);
  w.u16(uint16_t(others.size()));
  for (const Node* o : others) {
    w.u32(o->id);
    w.str(o->address, 255);
  }
  if (!rec.finish()) {
    refuse(n, link, kPlatNetGeneric);
    return;
  }
  n->loose.erase(link);
  // From here on broadcasts reach the newcomer, so a change made after the roster below follows it
  // in order. joined stays false until the newcomer reports that its links are up.
  n->nodes[id] = Node{id, address, link, false};
  // The accept goes first: until it is handled, the joiner does not know this link as its host and
  // would reject the roster records.
  sendTo(n, link, rec.bytes);
  // The roster follows as the changes that made it, in the host's one stream.
  auto replay = [&](uint8_t op, const std::function<void(Writer&)>& body) {
    sendTo(n, link, opRecord(n, kOp, op, n->self, body));
  };
  // Players come before groups, and a group before its members, because applyOp ignores a
  // membership whose group or player is unknown. Data likewise follows the entry it belongs to.
  for (auto& entry : n->players) {
    const PlatNetId pid = entry.first;
    const Player& p = entry.second;
    replay(kOpCreatePlayer, [&](Writer& w) {
      w.u32(pid);
      w.str(p.shortName, kNameMost);
      w.str(p.longName, kNameMost);
    });
    if (!p.data.empty()) replay(kOpSetData, [&](Writer& w) {
        w.u32(pid);
        w.blob(p.data);
      });
  }
  for (auto& entry : n->groups) {
    const PlatNetId gid = entry.first;
    const Group& g = entry.second;
    replay(kOpCreateGroup, [&](Writer& w) {
      w.u32(gid);
      w.str(g.name, kNameMost);
    });
    if (!g.data.empty()) replay(kOpSetData, [&](Writer& w) {
        w.u32(gid);
        w.blob(g.data);
      });
    for (PlatNetId m : g.members) replay(kOpAddToGroup, [&](Writer& w) {
        w.u32(gid);
        w.u32(m);
      });
  }
}

void announceJoined(PlatNet* n, PlatNetId id) {
  auto it = n->nodes.find(id);
  // A repeated report from the same peer stops here, so a node is announced once.
  if (it == n->nodes.end() || it->second.joined) return;
  it->second.joined = true;
  std::string address = it->second.address;
  PlatNetId next = n->nextId;
  std::vector<uint8_t> rec = opRecord(n, kOp, kOpNodeJoined, n->self, [&](Writer& w) {
    w.u32(id);
    w.u32(next);
    w.str(address, 255);
  });
  // The newcomer receives this too; it is what ends its join.
  broadcast(n, rec);
}

// ---- departures and a change of host ----------------------------------------

void loseSession(PlatNet* n) {
  // The test keeps the SessionLost message from being queued twice.
  if (n->state == State::Lost) return;
  for (auto& [id, node] : n->nodes)
    if (node.link) n->transport->close(node.link);
  n->nodes.clear();
  n->state = State::Lost;
  pushSys(n, PlatNetSysKind::SessionLost, 0);
}

// The old host is gone: its player leaves everywhere.
void hostLeft(PlatNet* n, PlatNetId id) {
  auto it = n->nodes.find(id);
  if (it != n->nodes.end()) {
    if (it->second.link) n->transport->close(it->second.link);
    n->nodes.erase(it);
  }
  if (n->players.count(id)) {
    // Each peer removes the old host's player by itself, since nobody is left to announce it.
    // Building a record and applying it gives the same clean-up and system message as an ordinary
    // removal.
    std::vector<uint8_t> rec = opRecord(n, kOp, kOpDestroyPlayer, id, [&](Writer& w) {
      w.u32(id);
      w.u8(0);
    });
    Reader r(rec.data() + 4, rec.size() - 4);
    applyOp(n, r, true);
  }
}

void nodeGone(PlatNet* n, PlatNetId id, bool timedOut);
bool onRecord(PlatNet* n, LinkId link, int channel, const std::vector<uint8_t>& data);
void startRelay(PlatNet* n, Node& node);

// This peer has the lowest linked id: it becomes the name server, handing out
// ids above every one seen.
void takeOver(PlatNet* n) {
  n->hostNode = n->self;
  n->transport->setHosting(true);
  PlatNetId highest = n->self;
  for (auto& [nid, node] : n->nodes) highest = std::max(highest, nid);
  for (auto& [gid, g] : n->groups) highest = std::max(highest, gid);
  for (auto& [pid, p] : n->players) highest = std::max(highest, pid);
  // Goes above every id known here as well as the old counter. A highest id of 165 lies in block
  // 160, so the next block starts at 176.
  n->nextId = std::max(n->nextId, blockOf(highest) + kIdBlock);
  PlatNetId next = n->nextId;
  // Peers reached through the old host are reached directly now, where a link exists.
  for (auto& [nid, node] : n->nodes)
    if (node.link) node.relay = false;
  std::vector<uint8_t> rec = opRecord(n, kOp, kOpHostChanged, n->self, [&](Writer& w) {
    w.u32(n->self);
    w.u32(next);
  });
  // Has to precede the departures below: the others would reject records of a new host that has
  // not announced itself.
  broadcast(n, rec);
  // Peers still joining through the old host, and peers that lost their link
  // to this one, are gone for the new host too.
  std::vector<PlatNetId> gone;
  for (auto& [nid, node] : n->nodes)
    if (!node.link || !node.joined) gone.push_back(nid);
  for (PlatNetId g : gone) nodeGone(n, g, false);
  if (n->hasPlayer) pushSys(n, PlatNetSysKind::Host, n->self);
}

// Handles a link that has closed or is being dropped. What follows depends on the roles: a joiner
// may fail, the host announces the departure, an ordinary peer turns to relaying, and when the
// host itself is gone a successor is chosen or the session ends.
void nodeGone(PlatNet* n, PlatNetId id, bool timedOut) {
  auto it = n->nodes.find(id);
  if (it == n->nodes.end()) return;
  it->second.link = 0;
  bool wasHost = id == n->hostNode;
  if (n->state == State::Joining) {
    // The host and the peers named in the accept are essential to a join. The failure is just
    // recorded; platNetJoin cleans up at its next call.
    if (wasHost || n->meshWaiting.count(id))
      n->joinResult = kPlatNetNoConnection;
    else
      startRelay(n, it->second);  // a link made after the join's own: reached through the host
    return;
  }
  if (timedOut) {
    // When every link went silent together this peer cannot tell everyone
    // leaving from its own network failing.
    bool anyAlive = false;
    for (auto& [nid, node] : n->nodes)
      if (node.link) anyAlive = true;
    // With two peers a timeout on the single link therefore ends the session here, even for the
    // host. After a proper goodbye the host would carry on alone.
    if (!anyAlive) {
      loseSession(n);
      return;
    }
  }
  if (isHost(n)) {
    // The name server tells everyone the peer and its player are gone.
    n->nodes.erase(it);
    if (n->players.count(id))
      change(n, kOpDestroyPlayer, [&](Writer& w) {
        w.u32(id);
        w.u8(0);
      });
    std::vector<uint8_t> rec = opRecord(n, kOp, kOpNodeLeft, n->self, [&](Writer& w) { w.u32(id); });
    broadcast(n, rec);
    return;
  }
  if (!wasHost) {
    // The host announces a departure; until it does, the peer is reached through it.
    if (n->state == State::Joined || n->state == State::Hosting) startRelay(n, it->second);
    return;
  }
  // Without the migration flag a session does not outlive its host.
  if (!(n->session.flags & kPlatSessionMigrateHost)) {
    loseSession(n);
    return;
  }
  hostLeft(n, id);
  PlatNetId lowest = n->self;
  // Each remaining peer applies the same rule to its own links. If host 160 leaves 176, 192 and
  // 208 fully linked, they all settle on 176 without exchanging a word.
  for (auto& [nid, node] : n->nodes)
    if (node.link && node.joined && nid < lowest) lowest = nid;
  n->hostNode = lowest;
  if (lowest == n->self) {
    n->held.clear();
    n->heldFrom = 0;
    takeOver(n);
    return;
  }
  std::deque<std::vector<uint8_t>> held;
  // Emptied before the replay: onRecord puts records aside while the queue of that sender is not
  // empty, and would hold these again.
  held.swap(n->held);
  PlatNetId from = n->heldFrom;
  n->heldFrom = 0;
  n->heldBytes = 0;
  // Records held from anyone but the chosen successor are discarded.
  if (from != lowest) return;
  LinkId link = n->nodes[from].link;
  for (const std::vector<uint8_t>& rec : held)
    if (!onRecord(n, link, 0, rec)) {
      dropLink(n, link);
      return;
    }
}

// ---- records ----------------------------------------------------------------

PlatNetId nodeOfLink(PlatNet* n, LinkId link) {
  for (auto& [id, node] : n->nodes)
    if (node.link == link) return id;
  return 0;
}

void finishJoinIfLinked(PlatNet* n) {
  // Called after the accept and after each acknowledgement. When the session has no other peers
  // nothing is waited for, and the report goes to the host at once.
  if (n->state != State::Joining || !n->acceptSeen || !n->meshWaiting.empty()) return;
  Record rec(kLinkedAll);
  rec.finish();
  sendTo(n, n->nodes[n->hostNode].link, rec.bytes);
}

bool onJoinAccept(PlatNet* n, LinkId link, Reader& r) {
  // One accept, on the link that asked for it. A second would replace this peer's id in the middle
  // of the join.
  if (n->state != State::Joining || link != n->joinLink || n->acceptSeen) return false;
  uint32_t id, host, next;
  PlatSessionDesc d;
  uint16_t count;
  if (!r.u32(&id) || !r.u32(&host) || !r.u32(&next) || !readDesc(r, &d) || !r.u16(&count)) return false;
  if (id == 0 || host == 0 || id == host || count > kMostNodes) return false;
  // The list is read in full before anything is stored, so a malformed accept leaves the state
  // untouched.
  std::vector<Node> others;
  for (uint16_t i = 0; i < count; ++i) {
    Node node{};
    if (!r.u32(&node.id) || !r.str(&node.address, 255) || node.id == 0 || node.id == id || node.id == host)
      return false;
    node.joined = true;
    others.push_back(node);
  }
  if (!r.done()) return false;
  n->acceptSeen = true;
  n->self = id;
  n->hostNode = host;
  n->nextId = next;
  n->nextOwnGroup = id + 1;
  // The session keeps the identity this peer asked to join, whatever the host wrote.
  d.instance = n->joinInstance;
  n->session = d;
  n->nodes[host] = Node{host, n->transport->linkAddress(link), link, true};
  for (Node& o : others) {
    o.link = n->transport->open(o.address);
    // The peer is entered as awaited before its hello goes out; finishJoinIfLinked depends on this
    // set being complete.
    n->meshWaiting.insert(o.id);
    n->nodes[o.id] = o;
    sendHello(n, o.link, kRoleMesh);
  }
  finishJoinIfLinked(n);
  return true;
}

void sendHello(PlatNet* n, LinkId link, Role role) {
  Record rec(kHello);
  Writer w = rec.w();
  w.u8(role);
  writeGuid(w, n->application);
  // A joiner names the session it wants, a mesh link the one it belongs to. A query names none, as
  // it asks for whatever is hosted.
  writeGuid(w, role == kRoleQuery ? PlatGuid{} : role == kRoleJoin ? n->joinInstance : n->session.instance);
  w.u32(n->self);
  w.str(n->transport->localAddress(), 255);
  rec.finish();
  sendTo(n, link, rec.bytes);
}

// Gives a new link its purpose. The role decides whether the peer gets a description of the
// session, a place in it, or a mesh link to this node.
bool onHello(PlatNet* n, LinkId link, Reader& r) {
  uint8_t role;
  PlatGuid app, instance;
  uint32_t node;
  std::string address;
  if (!r.u8(&role) || !readGuid(r, &app) || !readGuid(r, &instance) || !r.u32(&node) || !r.str(&address, 255) ||
      !r.done() || role > kRoleMesh)
    return false;
  // Where the peer listens is where its link comes from, not what it says.
  address = n->transport->linkAddress(link);
  bool inSession = n->state == State::Hosting || n->state == State::Joined || n->state == State::Joining;
  if (role == kRoleQuery) {
    // A peer that is not the host, or that runs another application, stays silent; the query link
    // is left to the one who opened it.
    if (isHost(n) && app == n->session.application) sendTo(n, link, queryAnswer(n));
    return true;
  }
  if (!inSession || !(instance == n->session.instance)) {
    refuse(n, link, kPlatNetNoSessions);
    return true;
  }
  if (role == kRoleJoin) {
    if (!isHost(n) || n->state == State::Joining) {
      refuse(n, link, kPlatNetNoSessions);
      return true;
    }
    // Starts at 1 for this peer and counts linked nodes, including those still joining, so two
    // joiners cannot both get the last place. With a maximum of 4, three links already mean full;
    // a maximum of 0 sets no limit.
    size_t count = 1;
    for (auto& [id, nd] : n->nodes) count += nd.link ? 1 : 0;
    if ((n->session.maxPlayers && count >= n->session.maxPlayers) || count >= kMostNodes) {
      refuse(n, link, kPlatNetNoNewPlayers);
      return true;
    }
    acceptJoin(n, link, address);
    return true;
  }
  // A newcomer linking to this peer: its id must be one the host handed out.
  if (node == 0 || node == n->self || blockOf(node) != node) return false;
  auto it = n->nodes.find(node);
  // A node that has a live link cannot be taken over by a second link claiming the same id.
  if (it != n->nodes.end() && it->second.link && it->second.link != link) return false;
  if (it == n->nodes.end()) {
    if (n->nodes.size() >= kMostNodes) return false;
    // The mesh hello may arrive before the host's announcement, so the node is created with joined
    // false and completed by kOpNodeJoined.
    it = n->nodes.emplace(node, Node{node, address, 0, false}).first;
  }
  it->second.link = link;
  it->second.address = address;
  n->loose.erase(link);
  Record ack(kMeshAck);
  ack.finish();
  sendTo(n, link, ack.bytes);
  return true;
}

bool onQueryAnswer(PlatNet* n, LinkId link, Reader& r) {
  if (!n->queryLinks.count(link)) return false;
  Found f;
  uint16_t count;
  if (!readDesc(r, &f.desc) || !r.u16(&count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    PlatNetPlayerInfo p;
    if (!r.u32(&p.id) || !r.str(&p.shortName, kNameMost) || !r.str(&p.longName, kNameMost)) return false;
    f.players.push_back(std::move(p));
  }
  if (!r.done()) return false;
  // Another application's session is a valid answer, just of no use, so the sender is not treated
  // as faulty.
  if (!(f.desc.application == n->application)) return true;
  f.address = n->transport->linkAddress(link);
  f.heardMs = platClockTickMs();
  // A repeated answer from the same session replaces the old entry and so renews its age.
  n->found[guidKey(f.desc.instance)] = std::move(f);
  n->queryLinks.erase(link);
  n->loose.erase(link);
  // One answer is all a query link is for. The next round opens new ones.
  n->transport->close(link);
  return true;
}

// An application message from a peer; false when malformed.
bool handOn(PlatNet* n, PlatNetId from, uint32_t to, const uint8_t* body, size_t size) {
  if (!n->hasPlayer) return true;  // nothing is for a peer without a player
  bool early = !n->players.count(from);
  bool forUs = to == 0 || to == n->self;
  // Membership is judged by the receiver's own roster. The sender picks its targets by its own
  // copy, and the two may differ for a moment.
  if (auto g = n->groups.find(to); g != n->groups.end())
    forUs = std::find(g->second.members.begin(), g->second.members.end(), n->self) != g->second.members.end();
  if (!forUs) return true;
  Incoming in{};
  in.from = from;
  in.to = to;
  in.data.assign(body, body + size);
  if (early) {
    Node& node = n->nodes[from];
    node.earlyBytes += size;
    // False makes the caller drop the link. The counter is reset once the player has been
    // announced.
    if (node.earlyBytes > kMostEarlyBytes) return false;  // a peer that never creates its player
    node.early.push_back(std::move(in));
    return true;
  }
  n->inbox.push_back(std::move(in));
  return true;
}

// Reads an application record: its recipient and message.
bool readApp(const uint8_t* data, size_t size, uint32_t* to, const uint8_t** body, size_t* bodySize) {
  if (size < 8 || data[0] != kWireVersion || data[1] != kApp) return false;
  size_t length = size_t(data[2] | data[3] << 8);
  if (length != size - 8) return false;
  *to = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
  *body = data + 8;
  *bodySize = length;
  return true;
}

bool onApp(PlatNet* n, PlatNetId from, int channel, const std::vector<uint8_t>& data) {
  uint32_t to;
  const uint8_t* body;
  size_t size;
  if (!readApp(data.data(), data.size(), &to, &body, &size)) return false;
  // Counted even when the message turns out not to be for this peer, because the sender numbers
  // each guaranteed message. Skipping one would put the two counts out of step.
  if (channel == 0) ++n->nodes[from].receivedSeq;
  return handOn(n, from, to, body, size);
}

// The host passes a message on between two peers whose link broke.
bool onRelay(PlatNet* n, PlatNetId from, Reader& r) {
  uint32_t to, seq, appTo;
  const uint8_t* body;
  size_t size;
  if (!isHost(n) || !r.u32(&to) || !r.u32(&seq) || !readApp(r.here(), r.left(), &appTo, &body, &size)) return false;
  auto it = n->nodes.find(to);
  if (to == from) return false;
  if (to == n->self) return seq == kUnnumbered || seq == n->nodes[from].receivedSeq++ ? handOn(n, from, appTo, body, size)
                                                                                     : true;
  // The target may have left while the message was on its way. That is not the sender's fault, so
  // its link is kept.
  if (it == n->nodes.end() || !it->second.link) return true;  // gone meanwhile
  Record rec(kRelayed);
  Writer w = rec.w();
  w.u32(from);
  w.u32(seq);
  w.bytes(r.here(), r.left());
  // A message keeps its kind on the second leg: unnumbered ones go on channel 1, numbered ones on
  // channel 0.
  if (rec.finish()) sendTo(n, it->second.link, rec.bytes, seq == kUnnumbered ? 1 : 0);
  return true;
}

bool onRelayed(PlatNet* n, PlatNetId via, Reader& r) {
  uint32_t from, seq, appTo;
  const uint8_t* body;
  size_t size;
  // Relayed messages are believed from the host alone, since the true sender is just a number in
  // the record.
  if (via != n->hostNode || !r.u32(&from) || !r.u32(&seq) || !readApp(r.here(), r.left(), &appTo, &body, &size))
    return false;
  auto it = n->nodes.find(from);
  if (it == n->nodes.end() || from == n->self) return true;  // gone meanwhile
  if (seq != kUnnumbered) {
    // Taken directly already, before the link broke.
    if (seq < it->second.receivedSeq) return true;
    it->second.receivedSeq = seq + 1;
  }
  return handOn(n, from, appTo, body, size);
}

// Sends an application record to a peer, directly or through the host.
void sendApp(PlatNet* n, Node& node, const std::vector<uint8_t>& rec, bool guaranteed, uint32_t asyncId) {
  // Numbered before the route is chosen, so the count runs on unbroken when a peer moves from its
  // link to the host.
  uint32_t seq = guaranteed ? node.sentSeq++ : kUnnumbered;
  if (node.relay && isHost(n)) node.relay = !node.link;  // the host has no one to go through
  if (node.relay) {
    auto host = n->nodes.find(n->hostNode);
    if (host == n->nodes.end() || !host->second.link) return;
    Record r(kRelay);
    Writer w = r.w();
    w.u32(node.id);
    w.u32(seq);
    w.bytes(rec.data(), rec.size());
    if (r.finish()) sendTo(n, host->second.link, r.bytes, guaranteed ? 0 : 1);
    // A relayed message has no token that would come back as Sent, so for an asynchronous send it
    // counts as finished once it is on its way to the host.
    if (asyncId) {
      auto it = n->sends.find(asyncId);
      if (it != n->sends.end()) --it->second.waiting;
    }
    return;
  }
  if (!guaranteed) {
    n->transport->send(node.link, 1, rec.data(), rec.size(), asyncId);
    return;
  }
  // Tokens run 0x80000001, 0x80000002 and so on, which keeps them apart from asynchronous send
  // ids.
  uint32_t token = kRetainToken | (++n->nextRetain & ~kRetainToken);
  n->retained[token] = {node.id, asyncId};
  // Stores a full copy before sending. The caller's buffer is reused by the next send, and
  // startRelay may need these bytes later.
  node.unacked.push_back(Node::Unacked{seq, token, rec});
  n->transport->send(node.link, 0, rec.data(), rec.size(), token);
}

// A peer's link broke but the host still has it: what the link did not
// acknowledge goes again through the host, and so does what follows.
void startRelay(PlatNet* n, Node& node) {
  // The unacknowledged messages are repeated once, however often the loss of the link is noticed.
  if (node.relay) return;
  node.relay = true;
  std::deque<Node::Unacked> again;
  again.swap(node.unacked);
  auto host = n->nodes.find(n->hostNode);
  for (Node::Unacked& u : again) {
    // Without its entry, a confirmation that still arrives for the old link is ignored by service.
    n->retained.erase(u.token);
    if (host == n->nodes.end() || !host->second.link) continue;
    Record r(kRelay);
    Writer w = r.w();
    w.u32(node.id);
    w.u32(u.seq);
    w.bytes(u.record.data(), u.record.size());
    if (r.finish()) sendTo(n, host->second.link, r.bytes);
  }
}

// One record from a link; false when it is malformed (the sender is dropped).
constexpr size_t kMostHeld = 8192, kMostHeldBytes = 4u << 20;

// Sorts one record to its handler. False means the peer broke the protocol, and callers answer it
// by dropping the link, so situations that arise from mere timing have to return true.
bool onRecord(PlatNet* n, LinkId link, int channel, const std::vector<uint8_t>& data) {
  if (data.size() < 4 || data[0] != kWireVersion) return false;
  uint8_t kind = data[1];
  PlatNetId from = nodeOfLink(n, link);
  // After the next host's early word, its other records wait behind it (its
  // messages come after its announcement, and so are seen after it).
  if (from && from == n->heldFrom && !n->held.empty()) {
    if (channel != 0 && kind == kApp) return true;  // unguaranteed: dropped meanwhile
    n->heldBytes += data.size();
    // Bounds what a peer can make this one store while it waits for the host to go.
    if (n->held.size() >= kMostHeld || n->heldBytes > kMostHeldBytes) return false;
    n->held.push_back(data);
    return true;
  }
  // Application records are taken before the length check because their length field does not
  // count the recipient.
  if (kind == kApp) return from && onApp(n, from, channel, data);
  uint16_t length = uint16_t(data[2] | data[3] << 8);
  if (length != data.size() - 4) return false;
  Reader r(data.data() + 4, length);
  // Relay records may travel on either channel, so they are handled ahead of the test that
  // confines the remaining kinds to channel 0.
  if (kind == kRelay) return from && onRelay(n, from, r);
  if (kind == kRelayed) return from && onRelayed(n, from, r);
  if (channel != 0) return false;
  switch (kind) {
    case kHello:
      // A link that already belongs to a node may not introduce itself again.
      return from == 0 && onHello(n, link, r);
    case kQueryAnswer:
      return onQueryAnswer(n, link, r);
    case kJoinAccept:
      return onJoinAccept(n, link, r);
    case kJoinRefuse: {
      uint32_t why;
      if (link != n->joinLink || n->state != State::Joining || !r.u32(&why) || !r.done()) return false;
      PlatNetResult res = PlatNetResult(why);
      // The code comes from the peer, so just failures are accepted as they are. A success or
      // "still connecting" becomes a general error; otherwise the join could seem to succeed or
      // never end.
      n->joinResult = res < 0 && res != kPlatNetConnecting ? res : kPlatNetGeneric;
      return true;
    }
    case kOp: {
      // Only the host changes the roster; a new host may announce itself
      // before this peer noticed the old one leave.
      if (!from) return false;
      if (from != n->hostNode) {
        bool announce = length >= 9 && data[4] == kOpHostChanged;
        // A peer with a higher id than this one cannot be next, because this peer would come
        // before it. The loop below rules out senders for which a lower linked candidate exists.
        if (!(n->session.flags & kPlatSessionMigrateHost) || !n->nodes[from].joined || from > n->self) return false;
        for (auto& [nid, node] : n->nodes)
          if (nid < from && nid != n->hostNode && node.link && node.joined) return false;
        // While the host's link is up this is the next host speaking early
        // (or a peer lying): hold it, a bounded while, until the host goes.
        auto host = n->nodes.find(n->hostNode);
        if (host != n->nodes.end() && host->second.link) {
          // The first record held must be the announcement itself. Later ones from the same sender
          // are caught at the top of this method.
          if ((n->heldFrom && n->heldFrom != from) || !announce) return false;
          n->heldFrom = from;
          n->held.push_back(data);
          n->heldBytes = data.size();
          return true;
        }
        if (!announce) return false;
        // The old host's link is down already. Its player is removed before the new host's first
        // change applies, so the program sees the events in their natural order.
        if (n->hostNode) hostLeft(n, n->hostNode);
        n->hostNode = from;
      }
      return applyOp(n, r, true) && r.done();
    }
    case kRequest:
      return from && isHost(n) && hostRequest(n, from, r.here(), r.left());
    case kMeshAck:
      if (!from || !r.done()) return false;
      // An acknowledgement for a link opened after the join. No one waits for it, so it must not
      // be looked up among the join's peers.
      if (n->nodes[from].dialled) {
        n->nodes[from].dialled = false;
        return true;
      }
      if (!n->meshWaiting.count(from)) return false;
      n->meshWaiting.erase(from);
      finishJoinIfLinked(n);
      return true;
    case kLinkedAll:
      if (!from || !isHost(n) || !r.done()) return false;
      announceJoined(n, from);
      return true;
    default:
      return false;
  }
}

void dropLink(PlatNet* n, LinkId link) {
  // Looked up before the link is closed, because nodeGone needs the node and clears its link.
  PlatNetId id = nodeOfLink(n, link);
  n->transport->close(link);
  n->loose.erase(link);
  n->queryLinks.erase(link);
  if (link == n->joinLink && n->state == State::Joining) n->joinResult = kPlatNetNoConnection;
  if (id) nodeGone(n, id, false);
}

// A callback run at the start of a service call that may wait. gInWait is set while it runs, so a
// waiting call made from inside it does not start it again.
void (*gOnWait)(PlatNet*, void*) = nullptr;
void* gOnWaitArg = nullptr;
bool gInWait = false;

void service(PlatNet* n, uint32_t waitMs) {
  if (!n->transport) return;
  if (waitMs && gOnWait && !gInWait) {
    gInWait = true;
    gOnWait(n, gOnWaitArg);
    gInWait = false;
  }
  LinkEvent e;
  bool first = true;
  // Waits for the first event at most, then drains what has arrived without waiting further.
  while (n->transport->poll(&e, first ? waitMs : 0)) {
    first = false;
    switch (e.kind) {
      case LinkEvent::Kind::Connected: {
        // Links this peer opened said hello when opened (ahead of anything
        // else sent on them); the others wait for the peer's hello.
        if (!n->queryLinks.count(e.link) && e.link != n->joinLink && !nodeOfLink(n, e.link))
          n->loose[e.link] = kRoleQuery;
        break;
      }
      case LinkEvent::Kind::Disconnected: {
        PlatNetId id = nodeOfLink(n, e.link);
        n->loose.erase(e.link);
        n->queryLinks.erase(e.link);
        if (e.link == n->joinLink && n->state == State::Joining) n->joinResult = kPlatNetNoConnection;
        // A disconnect event on channel 1 stands for a timeout, any other for a deliberate close;
        // nodeGone treats the two differently.
        if (id) nodeGone(n, id, e.channel == 1);
        break;
      }
      case LinkEvent::Kind::Data:
        if (!onRecord(n, e.link, e.channel, e.data)) dropLink(n, e.link);
        break;
      case LinkEvent::Kind::Sent: {
        uint32_t token = e.token;
        if (token & kRetainToken) {
          auto kept = n->retained.find(token);
          // startRelay has forgotten this message already and sent it again through the host.
          if (kept == n->retained.end()) break;
          auto [peer, asyncId] = kept->second;
          n->retained.erase(kept);
          if (auto node = n->nodes.find(peer); node != n->nodes.end())
            std::erase_if(node->second.unacked, [&](const Node::Unacked& u) { return u.token == token; });
          if (!asyncId) break;
          // From here the confirmation counts towards the asynchronous send it was part of, as an
          // unguaranteed one does with its token directly.
          token = asyncId;
        }
        auto it = n->sends.find(token);
        // A send to three peers completes at the third confirmation. The elapsed time runs from
        // the call to platNetSend.
        if (it != n->sends.end() && --it->second.waiting <= 0) {
          pushSys(n, PlatNetSysKind::SendComplete, 0);
          n->inbox.back().sys.sendId = token;
          n->inbox.back().sys.sendResult = kPlatNetOk;
          n->inbox.back().sys.sendMs = platClockTickMs() - it->second.startMs;
          n->sends.erase(it);
        }
        break;
      }
    }
  }
}

// A joining peer does not count: its roster is incomplete, so the interface treats it as outside
// the session.
bool inSession(const PlatNet* n) { return n->state == State::Hosting || n->state == State::Joined; }

}  // namespace

// ---- the interface ------------------------------------------------------------

PlatNet* platNetCreate(const PlatGuid& application) {
  PlatNet* n = new PlatNet;
  n->application = application;
  ++gOpenNets;
  gLiveNets.push_back(n);
  return n;
}

void platNetDestroy(PlatNet* n) {
  if (!n) return;
  // The transport goes first, while the rest of the peer still exists.
  n->transport.reset();  // closes every link with a goodbye
  std::erase(gLiveNets, n);
  delete n;
  --gOpenNets;
}

void platNetServiceAll() {
  // Not from inside a peer's own wait: that peer is already being serviced.
  if (gInWait) return;
  const std::vector<PlatNet*> nets = gLiveNets;  // a service may end a session, never destroy a peer
  for (PlatNet* n : nets) service(n, 0);
}

// Returns how many there are even when max is smaller, so a caller can ask for the number first.
int platNetProviders(PlatNetProviderInfo* out, int max) {
  PlatNetProviderInfo all[] = {{PlatNetProvider::Internet, 2, "Internet"}, {PlatNetProvider::Loopback, 2, "Loopback"}};
  int count = loopbackAllowed() ? 2 : 1;
  for (int i = 0; i < count && i < max; ++i) out[i] = all[i];
  return count;
}

PlatNetResult platNetConnect(PlatNet* n, PlatNetProvider provider, const char* address) {
  if (!n || !address) return kPlatNetInvalidParams;
  // Changing the transport is possible until a session begins. Connecting again while idle
  // replaces the earlier one.
  if (n->state != State::Idle) return kPlatNetAccessDenied;
  std::string error;
  if (provider == PlatNetProvider::Loopback) {
    if (!loopbackAllowed()) return kPlatNetNoConnection;
    n->transport = makeLoopback(address);
  } else if (provider == PlatNetProvider::Internet) {
    n->transport = makeEnet(address, &error);
  } else {
    return kPlatNetInvalidParams;
  }
  if (!n->transport) return kPlatNetNoConnection;
  n->provider = provider;
  n->address = address;
  return kPlatNetOk;
}

// Meant to be called repeatedly. The first call opens the queries and returns "connecting"; later
// ones collect answers and return the current list. Stopping closes the queries but keeps what was
// found, so joining still works.
PlatNetResult platNetEnumSessions(PlatNet* n, bool stop, std::vector<PlatSessionDesc>* out) {
  if (!n || !n->transport) return kPlatNetNoConnection;
  if (stop) {
    for (LinkId l : n->queryLinks) n->transport->close(l);
    n->queryLinks.clear();
    n->querying = false;
    return kPlatNetOk;
  }
  service(n, 10);
  uint32_t now = platClockTickMs();
  bool started = false;
  // Queries are repeated every second. Links of the last round that brought no answer are closed
  // first, so they do not pile up.
  if (!n->querying || since(now, n->queryMs) >= int32_t(kQueryEveryMs)) {
    for (LinkId l : n->queryLinks) n->transport->close(l);
    n->queryLinks.clear();
    for (const std::string& t : n->transport->queryTargets()) {
      LinkId l = n->transport->open(t);
      n->queryLinks.insert(l);
      sendHello(n, l, kRoleQuery);
    }
    started = !n->querying;
    n->querying = true;
    n->queryMs = now;
  }
  for (auto it = n->found.begin(); it != n->found.end();)
    it = since(now, it->second.heardMs) >= int32_t(kPlatNetEnumAgeMs) ? n->found.erase(it) : std::next(it);
  if (started) return kPlatNetConnecting;
  if (out) {
    out->clear();
    for (auto& [k, f] : n->found) out->push_back(f.desc);
  }
  return kPlatNetOk;
}

PlatNetResult platNetHost(PlatNet* n, const PlatSessionDesc& desc) {
  if (!n || !n->transport) return kPlatNetNoConnection;
  if (n->state != State::Idle) return kPlatNetAccessDenied;
  if (n->transport->localAddress().empty()) return kPlatNetCantCreateSession;
  n->session = desc;
  // The identity is set here and overrides whatever the description contained.
  n->session.instance = newGuid();
  n->session.application = n->application;
  n->session.name = desc.name.substr(0, 255);
  n->self = firstId();
  n->hostNode = n->self;
  // If the host gets 160, the first joiner will be 176.
  n->nextId = n->self + kIdBlock;
  n->nextOwnGroup = n->self + 1;
  n->state = State::Hosting;
  n->transport->setHosting(true);
  return kPlatNetOk;
}

// Also polled: the first call starts the join, and further calls advance it until they return
// something other than "connecting". The session must have been found by platNetEnumSessions.
PlatNetResult platNetJoin(PlatNet* n, const PlatGuid& instance) {
  if (!n || !n->transport) return kPlatNetNoConnection;
  if (inSession(n)) return n->session.instance == instance ? kPlatNetOk : kPlatNetAccessDenied;
  if (n->state == State::Lost) return kPlatNetSessionLost;
  if (n->state == State::Idle) {
    auto it = n->found.find(guidKey(instance));
    if (it == n->found.end()) return kPlatNetNoSessions;
    n->joinInstance = instance;
    n->joinResult = kPlatNetConnecting;
    n->joinStartMs = platClockTickMs();
    n->acceptSeen = false;
    // What a previous failed attempt left behind is cleared, or it could block or complete this
    // one.
    n->meshWaiting.clear();
    n->state = State::Joining;
    n->joinLink = n->transport->open(it->second.address);
    sendHello(n, n->joinLink, kRoleJoin);
    return kPlatNetConnecting;
  }
  service(n, 10);
  PlatNetResult r = n->joinResult;
  // The limit covers the whole join, including the links to the other peers, not just the host's
  // answer.
  if (r == kPlatNetConnecting && since(platClockTickMs(), n->joinStartMs) >= int32_t(kJoinLimitMs))
    r = kPlatNetTimeout;
  if (r == kPlatNetOk) {
    n->state = State::Joined;
    return r;
  }
  if (r != kPlatNetConnecting) {
    // A joiner that cannot link to every peer leaves cleanly: nobody keeps it.
    for (auto& [id, node] : n->nodes)
      if (node.link) n->transport->close(node.link);
    if (n->joinLink) n->transport->close(n->joinLink);
    n->nodes.clear();
    n->players.clear();
    n->groups.clear();
    n->inbox.clear();
    n->self = n->hostNode = 0;
    n->joinLink = 0;
    // Back to the state before the join, so it can be tried again on the same transport.
    n->state = State::Idle;
  }
  return r;
}

bool platNetAsyncSupported(PlatNet* n) { return n != nullptr; }

PlatNetResult platNetGetSession(PlatNet* n, PlatSessionDesc* out) {
  if (!n || !out) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  *out = n->session;
  // Counted from the roster; the number stored in the description is not kept up to date.
  out->currentPlayers = uint32_t(n->players.size());
  return kPlatNetOk;
}

PlatNetResult platNetSetSession(PlatNet* n, const PlatSessionDesc& desc) {
  if (!n) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  if (!isHost(n)) return kPlatNetAccessDenied;
  // The new description takes effect here at once, apart from the session's identity, which
  // applyOp keeps.
  change(n, kOpSetSession, [&](Writer& w) { writeDesc(w, desc); });
  return kPlatNetOk;
}

PlatNetResult platNetCreatePlayer(PlatNet* n, const char* name, PlatNetId* id) {
  if (!n || !id) return kPlatNetInvalidParams;
  // Handles waiting records first, so a session lost in the meantime is noticed before the player
  // is created.
  service(n, 0);
  if (!inSession(n)) return kPlatNetNoConnection;
  if (n->hasPlayer) return kPlatNetCantCreatePlayer;
  std::string s = std::string(name ? name : "").substr(0, kNameMost);
  n->hasPlayer = true;
  PlatNetId self = n->self;
  change(n, kOpCreatePlayer, [&](Writer& w) {
    // The same name goes out as both the short and the long one.
    w.u32(self);
    w.str(s, kNameMost);
    w.str(s, kNameMost);
  });
  *id = n->self;
  return kPlatNetOk;
}

PlatNetResult platNetDestroyPlayer(PlatNet* n, PlatNetId id) {
  if (!n) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  if (!n->players.count(id)) return kPlatNetInvalidPlayer;
  // Removes the player alone. The peer stays linked and in the session, and may create a player
  // again.
  if (id == n->self) {
    change(n, kOpDestroyPlayer, [&](Writer& w) {
      w.u32(id);
      w.u8(0);
    });
    n->hasPlayer = false;
    return kPlatNetOk;
  }
  if (!isHost(n)) return kPlatNetAccessDenied;
  // Kick: everyone (the victim too) hears of it, then its links close.
  change(n, kOpDestroyPlayer, [&](Writer& w) {
    w.u32(id);
    w.u8(1);
  });
  if (auto it = n->nodes.find(id); it != n->nodes.end()) {
    if (it->second.link) n->transport->close(it->second.link);
    n->nodes.erase(it);
    // The removal above took away the player; this makes the others forget the node and close
    // their links to it.
    std::vector<uint8_t> rec = opRecord(n, kOp, kOpNodeLeft, n->self, [&](Writer& w) { w.u32(id); });
    broadcast(n, rec);
  }
  return kPlatNetOk;
}

bool platNetIsHost(PlatNet* n, PlatNetId id) { return n && id && inSession(n) && id == n->hostNode; }

PlatNetResult platNetPlayers(PlatNet* n, std::vector<PlatNetPlayerInfo>* out) {
  if (!n || !out) return kPlatNetInvalidParams;
  service(n, 0);
  if (!inSession(n)) return kPlatNetNoConnection;
  out->clear();
  for (auto& [id, p] : n->players) {
    PlatNetPlayerInfo info{id, p.shortName, p.longName, {}};
    for (auto& [gid, g] : n->groups)
      if (std::find(g.members.begin(), g.members.end(), id) != g.members.end()) info.groups.push_back(gid);
    out->push_back(std::move(info));
  }
  return kPlatNetOk;
}

// Answers from the last query of a session that need not be joined. The list is as old as that
// answer.
PlatNetResult platNetSessionPlayers(PlatNet* n, const PlatGuid& instance, std::vector<PlatNetPlayerInfo>* out) {
  if (!n || !out) return kPlatNetInvalidParams;
  auto it = n->found.find(guidKey(instance));
  if (it == n->found.end()) return kPlatNetNoSessions;
  *out = it->second.players;
  return kPlatNetOk;
}

PlatNetResult platNetSetData(PlatNet* n, PlatNetId id, const void* data, uint32_t size) {
  if (!n || (size && !data) || size > kPlatNetMaxMessage) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  bool group = n->groups.count(id) != 0;
  if (!group && !n->players.count(id)) return kPlatNetInvalidPlayer;
  // A player's data may be set by that player or by the host, a group's by any peer.
  if (!group && id != n->self && !isHost(n)) return kPlatNetAccessDenied;
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  change(n, kOpSetData, [&](Writer& w) {
    w.u32(id);
    w.blob(bytes);
  });
  return kPlatNetOk;
}

// Call with a null buffer to learn the size, then again with enough room. Either way size comes
// back as the full length, and nothing is copied while the buffer is too small.
PlatNetResult platNetGetData(PlatNet* n, PlatNetId id, void* buf, uint32_t* size) {
  if (!n || !size) return kPlatNetInvalidParams;
  service(n, 0);
  const std::vector<uint8_t>* d = nullptr;
  if (auto p = n->players.find(id); p != n->players.end()) d = &p->second.data;
  if (auto g = n->groups.find(id); g != n->groups.end()) d = &g->second.data;
  if (!d) return kPlatNetInvalidPlayer;
  if (!buf || *size < d->size()) {
    *size = uint32_t(d->size());
    return kPlatNetBufferTooSmall;
  }
  *size = uint32_t(d->size());
  if (!d->empty()) std::memcpy(buf, d->data(), d->size());
  return kPlatNetOk;
}

PlatNetResult platNetCreateGroup(PlatNet* n, const char* name, PlatNetId* id) {
  if (!n || !id) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  PlatNetId gid;
  // The host draws a whole block from the shared counter, so its groups cannot collide with a
  // later joiner.
  if (isHost(n)) {
    gid = n->nextId;
    n->nextId += kIdBlock;
  } else {
    while (n->nextOwnGroup < n->self + kIdBlock && n->groups.count(n->nextOwnGroup)) ++n->nextOwnGroup;
    // A peer has 15 group ids for the session. They are not reused after a group is destroyed, so
    // the sixteenth creation fails.
    if (n->nextOwnGroup >= n->self + kIdBlock) return kPlatNetCantCreateGroup;
    gid = n->nextOwnGroup++;
  }
  std::string s = std::string(name ? name : "").substr(0, kNameMost);
  change(n, kOpCreateGroup, [&](Writer& w) {
    w.u32(gid);
    w.str(s, kNameMost);
  });
  *id = gid;
  return kPlatNetOk;
}

PlatNetResult platNetDestroyGroup(PlatNet* n, PlatNetId group) {
  if (!n) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  if (!n->groups.count(group)) return kPlatNetInvalidGroup;
  change(n, kOpDestroyGroup, [&](Writer& w) { w.u32(group); });
  return kPlatNetOk;
}

static PlatNetResult membership(PlatNet* n, uint8_t op, PlatNetId group, PlatNetId player) {
  if (!n) return kPlatNetInvalidParams;
  if (!inSession(n)) return kPlatNetNoConnection;
  if (!n->groups.count(group)) return kPlatNetInvalidGroup;
  if (!n->players.count(player)) return kPlatNetInvalidPlayer;
  change(n, op, [&](Writer& w) {
    w.u32(group);
    w.u32(player);
  });
  return kPlatNetOk;
}

PlatNetResult platNetAddToGroup(PlatNet* n, PlatNetId group, PlatNetId player) {
  return membership(n, kOpAddToGroup, group, player);
}
PlatNetResult platNetRemoveFromGroup(PlatNet* n, PlatNetId group, PlatNetId player) {
  return membership(n, kOpRemoveFromGroup, group, player);
}

PlatNetResult platNetGroups(PlatNet* n, std::vector<PlatNetGroupInfo>* out) {
  if (!n || !out) return kPlatNetInvalidParams;
  service(n, 0);
  if (!inSession(n)) return kPlatNetNoConnection;
  out->clear();
  for (auto& [id, g] : n->groups) out->push_back(PlatNetGroupInfo{id, g.name, g.members});
  return kPlatNetOk;
}

PlatNetResult platNetSend(PlatNet* n, PlatNetId to, const void* data, uint32_t size, unsigned flags,
                          uint32_t* sendId) {
  if (!n || !data || size == 0 || size > kPlatNetMaxMessage) return kPlatNetInvalidParams;
  if (n->state == State::Lost) return kPlatNetSessionLost;
  if (!inSession(n)) return kPlatNetNoConnection;
  if (!n->hasPlayer) return kPlatNetInvalidPlayer;
  std::vector<Node*> targets;
  auto add = [&](PlatNetId player) {
    auto it = n->nodes.find(player);
    // Peers whose join has not been announced are passed over.
    if (it == n->nodes.end() || !it->second.joined) return;
    // A peer with no link of its own (one that never linked here) is reached through the host.
    if (!it->second.link) it->second.relay = true;
    targets.push_back(&it->second);
  };
  if (to == 0) {
    for (auto& [id, p] : n->players)
      if (id != n->self) add(id);
  } else if (auto g = n->groups.find(to); g != n->groups.end()) {
    for (PlatNetId m : g->second.members)
      if (m != n->self) add(m);
  } else if (n->players.count(to)) {
    if (to != n->self) add(to);
  } else {
    return kPlatNetInvalidPlayer;
  }
  // The buffer is reused by each send. This works because guaranteed messages are copied in
  // sendApp.
  std::vector<uint8_t>& rec = n->scratch;
  rec.resize(8 + size);
  rec[0] = kWireVersion;
  rec[1] = kApp;
  // Counts the message alone; the recipient in bytes 4 to 7 is not included, and readApp relies on
  // that.
  rec[2] = uint8_t(size);
  rec[3] = uint8_t(size >> 8);
  rec[4] = uint8_t(to);
  rec[5] = uint8_t(to >> 8);
  rec[6] = uint8_t(to >> 16);
  rec[7] = uint8_t(to >> 24);
  std::memcpy(rec.data() + 8, data, size);
  uint32_t token = 0;
  if (flags & kPlatNetAsync) {
    token = ++n->nextSendId & ~kRetainToken;
    // An id of 0 would mean "not asynchronous", so it is skipped when the counter wraps.
    if (!token) token = ++n->nextSendId & ~kRetainToken;
    // The number of targets is entered before anything is sent, since sendApp already counts
    // relayed ones down.
    n->sends[token] = PlatNet::PendingSend{int(targets.size()), platClockTickMs()};
    if (sendId) *sendId = token;
  }
  for (Node* node : targets) sendApp(n, *node, rec, (flags & kPlatNetGuaranteed) != 0, token);
  if (token) {
    auto it = n->sends.find(token);
    // Reached when there was no one to send to, or when each copy went through the host. Then no
    // confirmation will come, and the completion is reported at once.
    if (it != n->sends.end() && it->second.waiting <= 0) {
      n->sends.erase(it);
      pushSys(n, PlatNetSysKind::SendComplete, 0);
      n->inbox.back().sys.sendId = token;
      n->inbox.back().sys.sendResult = kPlatNetOk;
    }
  }
  service(n, 0);
  return token ? kPlatNetPending : kPlatNetOk;
}

// Takes the oldest message from the inbox. The sender 0 announces a system message, whose size is
// that of PlatNetSysMsg. When the buffer is too small, size tells what is needed and the message
// stays in the queue.
PlatNetResult platNetReceive(PlatNet* n, PlatNetId* from, PlatNetId* to, void* buf, uint32_t* size) {
  if (!n || !size) return kPlatNetInvalidParams;
  service(n, 0);
  if (n->inbox.empty()) return kPlatNetNoMessages;
  Incoming& in = n->inbox.front();
  uint32_t need = in.from == 0 ? uint32_t(sizeof(PlatNetSysMsg)) : uint32_t(in.data.size());
  if (!buf || *size < need) {
    *size = need;
    return kPlatNetBufferTooSmall;
  }
  if (from) *from = in.from;
  if (to) *to = in.to;
  *size = need;
  if (in.from == 0) {
    // The pointer handed out refers to this copy, which the next system message overwrites; a
    // caller that needs it longer has to copy it.
    n->lastSession = in.session;
    in.sys.session = &n->lastSession;
    std::memcpy(buf, &in.sys, sizeof in.sys);
  } else {
    std::memcpy(buf, in.data.data(), need);
  }
  n->inbox.pop_front();
  return kPlatNetOk;
}

// ---- test hooks -------------------------------------------------------------------

void platTestNetImpair(int lossPercent, uint32_t delayMs, uint32_t jitterMs, uint64_t seed) {
  // The settings apply to the whole process, not to one peer.
  Impair& i = impair();
  i.lossPercent = std::clamp(lossPercent, 0, 100);
  i.delayMs = delayMs;
  i.jitterMs = std::min(jitterMs, delayMs);
  // As with the environment setting, 0 would stop the generator and becomes 1.
  i.state = seed ? seed : 1;
}

void platTestNetCut(PlatNet* a, PlatNet* b) {
  if (!a || !b || !a->transport || !b->transport) return;
  if (LinkId l = a->transport->linkTo(b->transport->localAddress())) a->transport->cut(l);
}

// Sends bytes straight over the transport, past numbering and record checks, so a test can feed a
// peer malformed data. False when the two are not linked.
bool platTestNetInject(PlatNet* from, PlatNet* to, int channel, const void* data, size_t size) {
  if (!from || !to || !from->transport || !to->transport) return false;
  LinkId l = from->transport->linkTo(to->transport->localAddress());
  if (!l) return false;
  from->transport->send(l, channel, static_cast<const uint8_t*>(data), size, 0);
  return true;
}

void platTestNetOnWait(void (*fn)(PlatNet*, void*), void* arg) {
  gOnWait = fn;
  gOnWaitArg = arg;
}

std::string platTestNetAddress(PlatNet* n) {
  return n && n->transport ? n->transport->localAddress() : std::string();
}

void platTestNetRefuseLinks(PlatNet* n, bool refuse) {
  if (n && n->transport) n->transport->refuseLinks(refuse);
}

// Goes to each linked node and returns how many that were. The bytes are sent as given, without
// counting them as messages.
int platTestNetSendRaw(PlatNet* n, int channel, const void* data, size_t size) {
  if (!n || !n->transport || !data) return 0;
  int count = 0;
  for (auto& [id, node] : n->nodes)
    if (node.link) {
      n->transport->send(node.link, channel, static_cast<const uint8_t*>(data), size, 0);
      ++count;
    }
  service(n, 0);
  return count;
}

uint64_t platTestNetWireBytes(PlatNet* n) { return n && n->transport ? n->transport->wireBytes() : 0; }

std::string platTestNetDescribe(PlatNet* n) {
  if (!n) return {};
  std::string out = "self " + std::to_string(n->self) + " host " + std::to_string(n->hostNode) + " state " +
                    std::to_string(int(n->state)) + " held " + std::to_string(n->held.size()) + "\n";
  for (auto& [id, node] : n->nodes)
    out += "  " + std::to_string(id) + " link " + std::to_string(node.link) + " joined " +
           std::to_string(node.joined) + " relay " + std::to_string(node.relay) + " dialled " +
           std::to_string(node.dialled) + " sent " + std::to_string(node.sentSeq) + " taken " +
           std::to_string(node.receivedSeq) + " unacked " + std::to_string(node.unacked.size()) + " early " +
           std::to_string(node.early.size()) + "\n";
  return out;
}

PlatNetId platTestNetLocalPlayer(PlatNet* n) { return n && n->hasPlayer ? n->self : 0; }

int platTestNetLinkCount(PlatNet* n) {
  if (!n) return 0;
  int c = 0;
  for (auto& [id, node] : n->nodes) c += node.link ? 1 : 0;
  return c;
}

namespace {
void testBegin(const PlatTestOptions&) {
  // Each test starts with default settings, which also discards those taken from the environment.
  impair() = Impair{};
  gOnWait = nullptr;
}
// Returns the number of peers left open and resets it, so one test's leftovers are not charged to
// the next.
int testEnd() {
  int open = gOpenNets;
  gOpenNets = 0;
  gLiveNets.clear();  // a peer a test left open is not serviced after it
  return open;
}
// Initialising this variable registers the hooks at program start; its value is not used.
[[maybe_unused]] const bool gHooked = platTestRegisterHooks({testBegin, testEnd});
}  // namespace
