// The network layer's core: start and stop, send, the receive pump, the
// handler registry, system messages, player and group records, lobby launch,
// results and error texts.
#include <algorithm>
#include <cstring>

#include "plat_core.h"
#include "qerr.h"
#include "qloc.h"
#include "qnet.h"
#include "qnet_internal.h"

namespace {
// Runs one peer and mirrors its players, groups and session in the shared State. qNetInit or
// qNetConnectLobby creates the peer; from then on qNetPump is the way in for received traffic. It
// passes system messages to qNetOnSystemMessage, which updates the records, and passes player
// messages to qNetDispatch, which calls the registered handlers. Record changes, errors and texts
// reach the game through that same registry as small local messages. Both ways of starting empty
// the registry, so handlers have to be added afterwards.
const char* const kSource = "gameq\\qNetwork\\qnet_dplay";
}

const PlatGuid kQNetGameApplication = {
    {0x3b, 0x9d, 0x61, 0x0e, 0x52, 0xa7, 0x4c, 0x1f, 0x8e, 0x20, 0x7c, 0x45, 0xd1, 0x93, 0x0a, 0x6b}};
const PlatGuid kQNetLobbyResultGame = {
    {0xc4, 0x27, 0x8a, 0x13, 0x9e, 0x05, 0x4b, 0xd2, 0xa1, 0x6f, 0x30, 0x88, 0x5e, 0x17, 0xb2, 0x49}};

namespace qnet {

// Allocated on first use and not deleted, so the state can still be reached while static objects
// are being destroyed at exit.
State& state() {
  static State* s = new State;
  return *s;
}

// Cuts the text to size - 1 bytes and terminates it: an 80-byte field keeps at most 79. A null
// source gives an empty string, and a size of 0 writes nothing.
void copyName(char* to, size_t size, const char* from) {
  if (!size) return;
  size_t n = from ? strnlen(from, size - 1) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = '\0';
}

// The old peer is destroyed before the new one is made, so a pointer taken earlier from
// qNetGetDirectPlay is stale after this. On failure dp is left null, which the other calls test
// for.
bool recreatePeer() {
  State& s = state();
  if (s.dp) platNetDestroy(s.dp);
  s.dp = platNetCreate(s.application ? *s.application : PlatGuid{});
  return s.dp != nullptr;
}

// The layer's own handler of message 13: the sender becomes host, but only
// when the session says it is (a peer cannot name itself host).
void onHostMessage(DPID sender, const NetMessageHeader*) {
  State& s = state();
  if (!s.dp || !platNetIsHost(s.dp, sender)) return;
  s.hostId = sender;
  if (s.local && s.local->id == sender) s.local->host = 1;
}

}  // namespace qnet

using namespace qnet;

namespace {

// The walking counter is left alone: a handler may lead here in the middle of qNetDispatch, which
// still has to count it down.
void resetRegistry() {
  State& s = state();
  s.handlers.clear();
  s.handlersDirty = false;
}

void freeRecords() {
  State& s = state();
  s.players.clear();
  s.groups.clear();
}

// Reads a little-endian word byte by byte, so the address needs no alignment and the host's byte
// order does not matter: bytes 0x2C 0x01 give 0x012C, 300.
uint16_t wordAt(const void* p, int offset) {
  const uint8_t* b = static_cast<const uint8_t*>(p) + offset;
  return uint16_t(b[0] | b[1] << 8);
}

// Tells the local handlers of an event with a bare 4-byte header; nothing goes over the network.
// The sender argument carries the id of the player or group concerned. The header lives on this
// stack frame, so handlers must not keep the pointer.
void dispatchInternal(uint16_t type, DPID sender) {
  NetMessageHeader h{type, 4};
  qNetDispatch(sender, &h);
}

// Sent guaranteed, since a peer that missed it would not learn the host from this message.
// qNetSend refuses without a local player, so nothing goes out before one exists.
void sendHostAnnouncement(DPID to) {
  NetMessageHeader h{kQNetMsgHost, 4};
  qNetSend(&h, sizeof h, 1, to);
}

// Shows the error to the game as a text message through the handlers; unlike qNetReportError it
// writes no report.
void postError(int32_t code) { qNetPostText(qNetErrorText(code)); }

// The list holds owning pointers, so a returned record keeps its address while the list grows,
// until the record itself is removed. A local record parked in localOwned is not found here.
qNetPlayerRecord* recordOf(DPID id) {
  for (auto& p : state().players)
    if (p->id == id) return p.get();
  return nullptr;
}

QNetGroupRecord* groupOf(DPID id) {
  for (auto& g : state().groups)
    if (g->id == id) return g.get();
  return nullptr;
}

std::unique_ptr<qNetPlayerRecord> newRecord(DPID id, const char* shortName, const char* longName) {
  auto r = std::make_unique<qNetPlayerRecord>();
  r->host = 0;
  r->id = id;
  r->event = nullptr;
  copyName(r->shortName, sizeof r->shortName, shortName);
  copyName(r->longName, sizeof r->longName, longName);
  r->group = 0;
  return r;
}

// Takes a player's record out of the list; the local record lives on.
void takeOut(DPID id) {
  State& s = state();
  for (auto it = s.players.begin(); it != s.players.end(); ++it) {
    if ((*it)->id != id) continue;
    if (it->get() == s.local) s.localOwned = std::move(*it);
    s.players.erase(it);
    return;
  }
}

}  // namespace

// ---- start, stop, send, pump ------------------------------------------------------

int32_t qNetInit(const PlatGuid* application) {
  State& s = state();
  uint16_t granted = 0, highest = 0;
  // The layer needs at least socket version 1.1 (minor in the high byte).
  if (!platSocketLayerStartup(0x0202, &granted, &highest)) return kQNetFail;
  // The major version is in the low byte, so the bytes are swapped before comparing. Version 1.0
  // arrives as 0x0001 and becomes 256, below 257, and is refused; 2.0 arrives as 0x0002 and
  // becomes 512, and passes.
  if ((granted & 0xFF) * 256 + (granted >> 8) < 0x0101) {
    platSocketLayerCleanup();
    return kQNetFail;
  }
  s.application = application;
  if (!recreatePeer()) {
    // The socket startup has to be undone here, because active is set only further down and
    // qNetShutdown returns at once while it is false.
    platSocketLayerCleanup();
    return kQNetFail;
  }
  s.active = true;
  s.connectionInitialised = false;
  s.current.reset();
  s.lobbyDetected = false;
  s.lobby.reset();
  s.local = nullptr;
  s.localOwned.reset();
  s.hostId = 0;
  resetRegistry();
  s.currentList = 0;
  qNetAddHandler(kQNetMsgHost, onHostMessage, 2);
  return 0;
}

int qNetShutdown() {
  State& s = state();
  if (!s.active) return 0;
  // The last pump hands on what is still waiting and releases the receive buffer. It must come
  // before the lines below, since it needs the handlers, the peer and the active flag.
  qNetPump(0, 1);
  resetRegistry();
  // The player is taken out of the session while the peer still exists; the records are freed only
  // after its id has been used.
  if (s.local && s.dp) platNetDestroyPlayer(s.dp, s.local->id);
  clearSessions();
  s.connections.clear();
  freeRecords();
  if (s.dp) platNetDestroy(s.dp);
  s.dp = nullptr;
  platSocketLayerCleanup();
  s.active = false;
  s.application = nullptr;
  s.connectionInitialised = false;
  s.current.reset();
  s.lobbyDetected = false;
  s.lobby.reset();
  s.results.reset();
  s.local = nullptr;
  s.localOwned.reset();
  s.hostId = 0;
  s.asyncSend = false;
  return 0;
}

// Being started is not enough: a connection must have been initialised or lobby settings be held.
// qNetPump receives nothing while this is false.
bool qNetIsConnected() {
  State& s = state();
  return s.active && (s.connectionInitialised || s.lobby.has_value());
}

uint32_t qNetSend(const void* message, uint32_t size, uint8_t guaranteed, DPID to) {
  State& s = state();
  if (!s.active || !s.dp || !s.local || !message) return 0;
  unsigned flags = kPlatNetAsync | (guaranteed ? kPlatNetGuaranteed : 0);
  uint32_t id = 0;
  PlatNetResult r = platNetSend(s.dp, to, message, size, flags, &id);
  // An asynchronous send normally answers pending, so that counts as success, but only with a
  // nonzero id, because 0 is this method's failure value.
  if ((r >= 0 || r == kPlatNetPending) && id) return id;
  // A send that succeeded without an id is reported as kQNetFail: passing on its code of 0 would
  // make qNetReportError treat it as no error.
  qNetReportError(r >= 0 ? kQNetFail : r, kSource, __LINE__);
  return 0;
}

// Receives until nothing waits, an error occurs or n messages were handed on. Each one lowers n
// and the loop stops at exactly 0: n = 3 stops after three, while 0 or -1 moves away from 0 and
// drains the queue. Rejected messages count neither in n nor in the result.
int qNetPump(int n, int freeBuffer) {
  State& s = state();
  if (!qNetIsConnected()) return 0;
  int count = 0;
  // The peer is tested on each turn because a handler can shut the layer down, which sets dp to
  // null.
  while (s.dp) {
    DPID from = 0, to = 0;
    uint32_t size = s.receiveSize;
    PlatNetResult r = platNetReceive(s.dp, &from, &to, s.receive, &size);
    if (r == kPlatNetBufferTooSmall) {
      // A too-small answer puts the needed size in size. With no buffer yet and a 300-byte message
      // waiting, the buffer grows from 0 to 300 and the same message is asked for again. A size
      // that is no larger than the buffer would repeat forever, so it ends the loop.
      if (size > kQNetMostReceive || size <= s.receiveSize) break;  // never past the largest message
      // The result goes to a separate variable so that a failed allocation does not overwrite the
      // pointer to the existing buffer.
      uint8_t* grown = static_cast<uint8_t*>(qrealloc(s.receive, int32_t(size)));
      if (!grown) break;
      qErrReportf(kQNetBufferNoteLevel, kSource, __LINE__, "Receiving buffer size increased from %d to %d",
                  int(s.receiveSize), int(size));
      s.receive = grown;
      s.receiveSize = size;
      continue;
    }
    if (r < 0) break;
    // Sender 0 marks a system message. It is copied out of the buffer first, because a handler may
    // pump again and overwrite the buffer while the message is still in use.
    if (from == 0) {
      PlatNetSysMsg m;
      std::memcpy(&m, s.receive, sizeof m);
      ++count;
      --n;
      qNetOnSystemMessage(&m);
    } else {
      // Handlers trust the size word: a message must hold a header and say
      // its own length.
      if (size < sizeof(NetMessageHeader) || wordAt(s.receive, 2) != size) continue;
      // Only the host announces itself.
      if (wordAt(s.receive, 0) == kQNetMsgHost && !platNetIsHost(s.dp, from)) continue;
      ++count;
      --n;
      // The handler reads straight from the receive buffer, so the message holds only until the
      // next receive; what is needed longer must be copied.
      qNetDispatch(from, reinterpret_cast<const NetMessageHeader*>(s.receive));
    }
    if (n == 0) break;
  }
  if (freeBuffer && s.receive) {
    qfree(s.receive);
    s.receive = nullptr;
    s.receiveSize = 0;
  }
  return count;
}

PlatNet* qNetGetDirectPlay() { return state().dp; }

uint32_t qNetReceiveBufferSize() { return state().receiveSize; }

// ---- registry -------------------------------------------------------------------------

int qNetAddHandler(uint16_t type, QNetHandlerFunc callback, uint32_t flags) {
  state().handlers.push_back(QNetHandlerEntry{type, callback, flags});
  return 1;
}

// Blanks each entry that matches both type and callback, so one call undoes repeated
// registrations. The answer is 1 whether or not one was found.
int qNetRemoveHandler(uint16_t type, QNetHandlerFunc callback) {
  State& s = state();
  for (QNetHandlerEntry& e : s.handlers)
    if (e.type == type && e.callback == callback) {
      // A walk under way skips the entry; it is taken out once no walk runs.
      e.callback = nullptr;
      s.handlersDirty = true;
    }
  if (s.walking == 0 && s.handlersDirty) {
    std::erase_if(s.handlers, [](const QNetHandlerEntry& e) { return e.callback == nullptr; });
    s.handlersDirty = false;
  }
  return 1;
}

// Calls the matching handlers in the order they were added. Walks can nest, as a handler may
// dispatch again; walking counts them, and only the outermost erases blanked entries, so no index
// shifts under an outer walk.
void qNetDispatch(DPID sender, const NetMessageHeader* message) {
  if (!message) return;
  State& s = state();
  uint16_t type = wordAt(message, 0);
  // Entries added during the walk wait for the next message.
  size_t end = s.handlers.size();
  ++s.walking;
  // The second bound matters when a handler causes the registry to be cleared, leaving fewer
  // entries than end.
  for (size_t i = 0; i < end && i < s.handlers.size(); ++i) {
    // Copied, not referenced: a callback that adds a handler may make the vector move its storage.
    QNetHandlerEntry e = s.handlers[i];
    if (e.callback && e.type == type) e.callback(sender, message);
  }
  if (--s.walking == 0 && s.handlersDirty) {
    std::erase_if(s.handlers, [](const QNetHandlerEntry& e) { return e.callback == nullptr; });
    s.handlersDirty = false;
  }
}

// Brings the records up to date and tells the handlers. The order differs by event: a new player
// is recorded before the handlers hear of it, so they can look it up, and a leaving player is
// removed only afterwards, so its name can still be read. A destroyed group is already gone when
// its message is dispatched.
int qNetOnSystemMessage(const PlatNetSysMsg* m) {
  State& s = state();
  if (!m) return 0;
  switch (m->kind) {
    case PlatNetSysKind::CreatePlayerOrGroup:
      if (!m->isGroup) {
        // The player may already be known from qNetEnumPlayers; then no new-player message is
        // sent, but the created message below still is.
        if (!recordOf(m->id)) {
          auto r = newRecord(m->id, m->shortName, m->longName);
          qNetRefreshPlayerCaps(r.get(), true);
          s.players.push_back(std::move(r));
          dispatchInternal(kQNetMsgNewPlayer, m->id);
        }
        // A newcomer learns who hosts; the others already know.
        if (qNetIsHost()) sendHostAnnouncement(m->id);
      } else if (!groupOf(m->id)) {
        auto g = std::make_unique<QNetGroupRecord>();
        copyName(g->name, sizeof g->name, m->shortName);
        g->id = m->id;
        s.groups.push_back(std::move(g));
      }
      dispatchInternal(kQNetMsgCreated, m->id);
      break;
    case PlatNetSysKind::DestroyPlayerOrGroup:
      if (!m->isGroup) {
        bool local = s.local && s.local->id == m->id;
        dispatchInternal(local ? kQNetMsgLocalDestroyed : kQNetMsgPlayerLeft, m->id);
        takeOut(m->id);
      } else if (groupOf(m->id)) {
        // Members are detached first, so that no record keeps the id of a group that has no
        // record.
        for (auto& p : s.players)
          if (p->group == m->id) p->group = 0;
        std::erase_if(s.groups, [&](const auto& g) { return g->id == m->id; });
        dispatchInternal(kQNetMsgGroupDestroyed, m->id);
      }
      break;
    case PlatNetSysKind::AddToGroup:
      // A record holds a single group, so a later addition replaces the earlier one.
      if (qNetPlayerRecord* r = recordOf(m->id)) r->group = m->group;
      dispatchInternal(kQNetMsgAddedToGroup, m->id);
      break;
    case PlatNetSysKind::RemoveFromGroup: {
      if (qNetPlayerRecord* r = recordOf(m->id)) r->group = 0;
      // The header is the first member, so a handler can cast the message pointer back to
      // QNetSysRefMessage to reach m.
      QNetSysRefMessage ref{{kQNetMsgRemovedFromGroup, 8}, m};
      qNetDispatch(m->id, &ref.header);
      break;
    }
    case PlatNetSysKind::SessionLost:
      postError(kPlatNetSessionLost);
      break;
    case PlatNetSysKind::Host: {
      if (s.local) s.local->host = 1;
      sendHostAnnouncement(0);
      // The same host message is dispatched locally, because hostId is set by onHostMessage and
      // not here. That handler asks the peer to confirm the host before it accepts the id.
      dispatchInternal(kQNetMsgHost, s.local ? s.local->id : 0);
      break;
    }
    case PlatNetSysKind::SetData:
      dispatchInternal(m->isGroup ? kQNetMsgGroupData : kQNetMsgPlayerData, m->id);
      break;
    case PlatNetSysKind::SetName:
      dispatchInternal(kQNetMsgNameChanged, m->id);
      break;
    case PlatNetSysKind::SetSession:
      if (m->session) {
        if (!s.current) s.current = std::make_unique<QNetSessionDesc>();
        s.current->desc = *m->session;
      }
      break;
    case PlatNetSysKind::SendComplete: {
      QNetSysRefMessage ref{{kQNetMsgSendComplete, 8}, m};
      qNetDispatch(s.local ? s.local->id : 0, &ref.header);
      break;
    }
  }
  return 0;
}

// ---- players and groups ----------------------------------------------------------------

QNetCaps qNetRefreshPlayerCaps(qNetPlayerRecord* record, bool refresh) {
  State& s = state();
  if (!record) return QNetCaps{};
  if (refresh) {
    record->caps = QNetCaps{};
    if (s.dp) {
      record->caps.flags = platNetAsyncSupported(s.dp) ? kQNetCapsAsyncSupported : 0;
      if (platNetIsHost(s.dp, record->id)) record->caps.flags |= kQNetCapsIsHost;
    }
  }
  record->host = (record->caps.flags & kQNetCapsIsHost) ? 1 : 0;
  return record->caps;
}

DPID qNetCreateLocalPlayer(const char* name) {
  State& s = state();
  if (!s.dp) return 0;
  const char* n = name ? name : "noname";
  auto r = newRecord(0, n, n);
  qNetEnumPlayers();
  qNetEnumGroups();
  // Must follow the two calls above, as it only links player and group records that exist.
  qNetEnumGroupMembers();
  PlatNetId id = 0;
  PlatNetResult res = platNetCreatePlayer(s.dp, r->shortName, &id);
  if (res != kPlatNetOk) {
    postError(res);
    return 0;
  }
  r->id = id;
  // The record passes from r to localOwned to the list, but only its ownership moves; the address
  // in s.local stays the same.
  s.local = r.get();
  qNetRefreshPlayerCaps(r.get(), true);
  s.localOwned = std::move(r);
  qNetPump(-1, 0);
  if (s.localOwned) s.players.push_back(std::move(s.localOwned));
  if (s.local->caps.flags & kQNetCapsIsHost) {
    s.hostId = s.local->id;
    s.local->host = 1;
    sendHostAnnouncement(0);
  }
  return s.local->id;
}

// Only asks the peer. The record leaves the list when the destroy message arrives through
// qNetPump, and s.local is not cleared by it.
bool qNetDestroyLocalPlayer() {
  State& s = state();
  if (!s.local || !s.dp) return false;
  return qNetReportError(platNetDestroyPlayer(s.dp, s.local->id), kSource, __LINE__);
}

bool qNetDestroyPlayer(DPID id) {
  State& s = state();
  return s.dp && platNetDestroyPlayer(s.dp, id) == kPlatNetOk;
}

DPID qNetGetLocalPlayer() { return state().local ? state().local->id : 0; }
// Compares with hostId, not with the record's host field, so it is false until the host's id has
// been learned.
bool qNetIsHost() { return state().local && state().local->id == state().hostId; }
DPID qNetGetHostId() { return state().hostId; }
qNetPlayerRecord* qNetFindPlayer(DPID id) { return recordOf(id); }

const char* qNetGetPlayerName(DPID id) {
  qNetPlayerRecord* r = recordOf(id);
  return r ? r->shortName : nullptr;
}

bool qNetPlayerNameExists(const char* text) {
  if (!text) return false;
  for (auto& p : state().players)
    if (std::strcmp(p->shortName, text) == 0) return true;
  return false;
}

bool qNetGroupNameExists(const char* text) {
  if (!text) return false;
  for (auto& g : state().groups)
    if (std::strcmp(g->name, text) == 0) return true;
  return false;
}

int qNetForEachPlayer(QNetPlayerFunc fn) {
  State& s = state();
  int count = 0;
  // Walks by index and reads the size again each time, so a callback may add records during the
  // walk.
  for (size_t i = 0; i < s.players.size(); ++i, ++count) {
    qNetPlayerRecord* p = s.players[i].get();
    if (fn) fn(p->id, p->group, p->id == s.hostId, p->shortName);
  }
  return count;
}

int qNetForEachGroup(QNetGroupFunc fn) {
  State& s = state();
  int count = 0;
  for (size_t i = 0; i < s.groups.size(); ++i, ++count)
    if (fn) fn(s.groups[i]->id, 0, 0, s.groups[i].get());
  return count;
}

// Adds the players that have no record yet and leaves existing records alone. The answer is the
// length of the peer's list, not the number added: with five listed and three known, two are added
// and 5 is returned. No new-player message is sent for these.
int qNetEnumPlayers() {
  State& s = state();
  if (!s.dp) return 0;
  std::vector<PlatNetPlayerInfo> list;
  PlatNetResult r = platNetPlayers(s.dp, &list);
  if (r != kPlatNetOk) {
    qNetReportError(r, kSource, __LINE__);
    return 0;
  }
  for (const PlatNetPlayerInfo& p : list) {
    // The local id is tested separately because its record may be in localOwned and not in the
    // list.
    if (recordOf(p.id) || (s.local && s.local->id == p.id)) continue;
    auto rec = newRecord(p.id, p.shortName.c_str(), p.longName.c_str());
    qNetRefreshPlayerCaps(rec.get(), true);
    s.players.push_back(std::move(rec));
  }
  return int(list.size());
}

// Replaces the records with the players of a listed session. Both lists are emptied first, even if
// the index turns out to be invalid. The capabilities are not asked for, so the host field stays
// 0.
int qNetEnumSessionPlayers(int index) {
  State& s = state();
  freeRecords();
  QNetSessionDesc* d = sessionAt(index);
  if (!d || !s.dp) return 0;
  std::vector<PlatNetPlayerInfo> list;
  PlatNetResult r = platNetSessionPlayers(s.dp, d->desc.instance, &list);
  if (r != kPlatNetOk) {
    qNetReportError(r, kSource, __LINE__);
    return 0;
  }
  for (const PlatNetPlayerInfo& p : list) s.players.push_back(newRecord(p.id, p.shortName.c_str(), p.longName.c_str()));
  return int(list.size());
}

// Unlike qNetEnumPlayers this rebuilds the list from nothing, so a failed query leaves it empty.
int qNetEnumGroups() {
  State& s = state();
  if (!s.dp) return 0;
  s.groups.clear();
  std::vector<PlatNetGroupInfo> list;
  if (platNetGroups(s.dp, &list) != kPlatNetOk) return 0;
  for (const PlatNetGroupInfo& g : list) {
    if (groupOf(g.id)) continue;
    auto rec = std::make_unique<QNetGroupRecord>();
    copyName(rec->name, sizeof rec->name, g.name.c_str());
    rec->id = g.id;
    s.groups.push_back(std::move(rec));
  }
  return int(s.groups.size());
}

int qNetEnumGroupMembers() {
  State& s = state();
  if (!s.dp) return 0;
  std::vector<PlatNetGroupInfo> list;
  if (platNetGroups(s.dp, &list) != kPlatNetOk) return 0;
  for (auto& g : s.groups) {
    auto it = std::find_if(list.begin(), list.end(), [&](const PlatNetGroupInfo& i) { return i.id == g->id; });
    // A recorded group the peer no longer lists ends the work with 0; groups handled before it
    // keep their links.
    if (it == list.end()) return 0;
    for (PlatNetId m : it->members)
      if (qNetPlayerRecord* r = recordOf(m)) r->group = g->id;
  }
  return 1;
}

DPID qNetCreateGroup(const char* name) {
  State& s = state();
  if (!s.dp) return 0;
  PlatNetId id = 0;
  char cut[80];
  copyName(cut, sizeof cut, name);
  PlatNetResult r = platNetCreateGroup(s.dp, cut, &id);
  if (r != kPlatNetOk) {
    postError(r);
    return 0;
  }
  // The record is made at once so the caller can use it; when the created message arrives later,
  // it finds the group and adds no second one.
  if (!groupOf(id)) {
    auto g = std::make_unique<QNetGroupRecord>();
    copyName(g->name, sizeof g->name, cut);
    g->id = id;
    s.groups.push_back(std::move(g));
  }
  return id;
}

// The player's record is not changed here; its group is set when the AddToGroup message is pumped.
// Removal, by contrast, clears the record directly.
int qNetAddPlayerToGroup(DPID group, DPID player) {
  State& s = state();
  if (!s.dp) return 0;
  PlatNetResult r = platNetAddToGroup(s.dp, group, player);
  if (r != kPlatNetOk) {
    postError(r);
    return 0;
  }
  return 1;
}

bool qNetRemovePlayerFromGroup(DPID group, DPID player) {
  State& s = state();
  if (!s.dp) return false;
  PlatNetResult r = platNetRemoveFromGroup(s.dp, group, player);
  if (r != kPlatNetOk) {
    postError(r);
    return false;
  }
  if (qNetPlayerRecord* rec = recordOf(player)) rec->group = 0;
  return true;
}

// The record and its members' links remain until the destroy message has been handled.
bool qNetDestroyGroup(DPID group) {
  State& s = state();
  if (!s.dp) return false;
  PlatNetResult r = platNetDestroyGroup(s.dp, group);
  if (r != kPlatNetOk) postError(r);
  return r == kPlatNetOk;
}

bool qNetSetPlayerData(DPID id, const void* data, uint32_t size) {
  State& s = state();
  return s.dp && platNetSetData(s.dp, id, data, data ? size : 0) == kPlatNetOk;
}

// On entry size is the room in the buffer and is passed on to the peer by pointer. Any failure, a
// buffer too small included, is also posted as text.
bool qNetGetPlayerData(DPID id, void* buffer, uint32_t* size) {
  State& s = state();
  if (!s.dp || !size) return false;
  PlatNetResult r = platNetGetData(s.dp, id, buffer, size);
  if (r != kPlatNetOk) postError(r);
  return r == kPlatNetOk;
}

uint32_t qNetGetPlayerDataSize(DPID id) {
  State& s = state();
  if (!s.dp) return 0;
  uint32_t size = 0;
  PlatNetResult r = platNetGetData(s.dp, id, nullptr, &size);
  // With no buffer given, "too small" is the expected answer and carries the size needed, so it is
  // not an error here.
  return r == kPlatNetBufferTooSmall || r == kPlatNetOk ? size : 0;
}

bool qNetSetGroupData(DPID id, const void* data, uint32_t size) {
  State& s = state();
  if (!s.dp) return false;
  PlatNetResult r = platNetSetData(s.dp, id, data, data ? size : 0);
  if (r != kPlatNetOk) postError(r);
  return r == kPlatNetOk;
}

bool qNetGetGroupData(DPID id, void* buffer, uint32_t size) {
  State& s = state();
  if (!s.dp) return false;
  PlatNetResult r = platNetGetData(s.dp, id, buffer, &size);
  if (r != kPlatNetOk) postError(r);
  return r == kPlatNetOk;
}

// ---- lobby and results ----------------------------------------------------------------------

bool qNetDetectLobby() {
  State& s = state();
  s.lobbyDetected = false;
  PlatLobbySettings settings;
  if (!platNetLobbyDetect(&settings, &s.lobbyError)) return false;
  s.lobbyDetected = true;
  s.lobby = settings;
  return true;
}

bool qNetConnectLobby(const PlatGuid* application) {
  State& s = state();
  s.active = true;
  s.application = application;
  s.current.reset();
  s.local = nullptr;
  s.localOwned.reset();
  s.asyncSend = false;
  if (!s.lobby) {
    PlatLobbySettings settings;
    if (!platNetLobbyDetect(&settings)) {
      s.active = false;
      return false;
    }
    s.lobby = settings;
  }
  s.current = std::make_unique<QNetSessionDesc>();
  s.current->desc = s.lobby->session;
  copyName(s.nameBuffer, sizeof s.nameBuffer, s.lobby->session.name.c_str());
  // Has to be set before platNetLobbyConnect, which is handed these settings. The copy in current
  // was taken earlier and is refreshed from the peer after connecting.
  if (s.lobby->createSession) s.lobby->session.flags = kQNetSessionFlags;
  if (s.currentList < 0) s.currentList = 0;
  if (!recreatePeer() || platNetLobbyConnect(s.dp, *s.lobby) != kPlatNetOk) {
    platMsgBox(nullptr, "Failed to connect to the lobby.", "Network Error", 0);
    return false;
  }
  platNetGetSession(s.dp, &s.current->desc);
  s.asyncSend = platNetAsyncSupported(s.dp);
  if (!s.asyncSend) platMsgBox(nullptr, "NOT Using Asynchronous Sends.", "Network Notice", 0);
  // Drops the handlers registered so far, so the game must add its own after this call.
  resetRegistry();
  qNetAddHandler(kQNetMsgHost, onHostMessage, 2);
  return true;
}

const char* qNetLobbyError() { return state().lobbyError.c_str(); }

// The name belongs to the stored lobby settings; copy it if it must outlast a new detection or a
// shutdown.
const char* qNetGetLobbyConnection() {
  State& s = state();
  return s.lobby ? s.lobby->playerName.c_str() : nullptr;
}

// Starts a report and discards one that was not submitted, even when the arguments are refused.
// Players are added next, then qNetResultsSubmit sends it.
bool qNetResultsBegin(const PlatGuid* game, int32_t playerCount, uint8_t flag1, uint8_t flag2) {
  State& s = state();
  s.results.reset();
  if (!game || playerCount < 0) return false;
  PlatLobbyReport r;
  r.game = *game;
  r.playerCount = playerCount;
  r.flags[0] = flag1;
  r.flags[1] = flag2;
  s.results = r;
  return true;
}

bool qNetResultsAddPlayer(const QNetResultRecord& record) {
  State& s = state();
  if (!s.results) return false;
  if (s.results->players.size() >= 1024) return false;
  // The name is copied and cut to 79 bytes, so the caller's text need not live until the report is
  // submitted.
  PlatLobbyResult p{record.index, record.name ? std::string(record.name).substr(0, 79) : std::string(),
                    record.score, record.side, record.result};
  s.results->players.push_back(std::move(p));
  return true;
}

bool qNetResultsSubmit() {
  State& s = state();
  if (!s.results) return false;
  bool ok = s.lobby && platNetLobbyResults(*s.lobby, *s.results);
  // The report is dropped whether or not it was delivered; another try must start at
  // qNetResultsBegin.
  s.results.reset();
  return ok;
}

// ---- errors and texts ---------------------------------------------------------------------------

namespace {

struct ErrorName {
  uint32_t code;
  const char* name;  // a message name (MSG_...) or the code's own name
};

// Adds a decimal error number to the DirectPlay base: dp(250) is 0x887700FA.
constexpr uint32_t dp(uint32_t n) { return 0x88770000u + n; }

const ErrorName kErrorNames[] = {
    {0x80004001u, "MSG_DPERR_UNSUPPORTED"},
    {0x80004002u, "MSG_DPERR_NOINTERFACE"},
    {0x80004005u, "MSG_DPERR_GENERIC"},
    {0x8007000Eu, "MSG_DPERR_OUTOFMEMORY"},
    {0x80070057u, "MSG_DPERR_INVALIDPARAMS"},
    {0x8000000Au, "DPERR_PENDING"},
    {dp(5), "DPERR_ALREADYINITIALIZED"},
    {dp(10), "MSG_DPERR_ACCESSDENIED"},
    {dp(20), "DPERR_ACTIVEPLAYERS"},
    {dp(30), "DPERR_BUFFERTOOSMALL"},
    {dp(40), "MSG_DPERR_CANTADDPLAYER"},
    {dp(50), "MSG_DPERR_CANTCREATEGROUP"},
    {dp(60), "MSG_DPERR_CANTCREATEPLAYER"},
    {dp(70), "MSG_DPERR_CANTCREATESESSION"},
    {dp(80), "DPERR_CAPSNOTAVAILABLEYET"},
    {dp(90), "DPERR_EXCEPTION"},
    {dp(120), "DPERR_INVALIDFLAGS"},
    {dp(130), "DPERR_INVALIDOBJECT"},
    {dp(150), "MSG_DPERR_INVALIDPLAYER"},
    {dp(155), "MSG_DPERR_INVALIDGROUP"},
    {dp(160), "DPERR_NOCAPS"},
    {dp(170), "MSG_DPERR_NOCONNECTION"},
    {dp(190), "MSG_DPERR_NOMESSAGES"},
    {dp(200), "DPERR_NONAMESERVERFOUND"},
    {dp(210), "MSG_DPERR_NOPLAYERS"},
    {dp(220), "MSG_DPERR_NOSESSIONS"},
    {dp(230), "DPERR_SENDTOOBIG"},
    {dp(240), "MSG_DPERR_TIMEOUT"},
    {dp(250), "MSG_DPERR_UNAVAILABLE"},
    {dp(270), "MSG_DPERR_BUSY"},
    {dp(280), "DPERR_USERCANCEL"},
    {dp(290), "DPERR_CANNOTCREATESERVER"},
    {dp(300), "MSG_DPERR_PLAYERLOST"},
    {dp(310), "MSG_DPERR_SESSIONLOST"},
    {dp(320), "MSG_DPERR_UNINITIALIZED"},
    {dp(330), "MSG_DPERR_NONEWPLAYERS"},
    {dp(340), "MSG_DPERR_INVALIDPASSWORD"},
    {dp(350), "DPERR_CONNECTING"},
    {dp(360), "MSG_DPERR_CONNECTIONLOST"},
    {dp(370), "DPERR_UNKNOWNMESSAGE"},
    {dp(380), "DPERR_CANCELFAILED"},
    {dp(390), "DPERR_INVALIDPRIORITY"},
    {dp(400), "DPERR_NOTHANDLED"},
    {dp(410), "DPERR_CANCELLED"},
    {dp(420), "DPERR_ABORTED"},
    {dp(1000), "DPERR_BUFFERTOOLARGE"},
    {dp(1010), "DPERR_CANTCREATEPROCESS"},
    {dp(1020), "DPERR_APPNOTSTARTED"},
    {dp(1030), "DPERR_INVALIDINTERFACE"},
    {dp(1040), "DPERR_NOSERVICEPROVIDER"},
    {dp(1050), "DPERR_UNKNOWNAPPLICATION"},
    {dp(1070), "DPERR_NOTLOBBIED"},
    {dp(1080), "DPERR_SERVICEPROVIDERLOADED"},
    {dp(1090), "DPERR_ALREADYREGISTERED"},
    {dp(1100), "DPERR_NOTREGISTERED"},
    {dp(2000), "DPERR_AUTHENTICATIONFAILED"},
    {dp(2010), "DPERR_CANTLOADSSPI"},
    {dp(2020), "DPERR_ENCRYPTIONFAILED"},
    {dp(2030), "DPERR_SIGNFAILED"},
    {dp(2040), "DPERR_CANTLOADSECURITYPACKAGE"},
    {dp(2050), "DPERR_ENCRYPTIONNOTSUPPORTED"},
    {dp(2060), "DPERR_CANTLOADCAPI"},
    {dp(2070), "DPERR_NOTLOGGEDIN"},
    {dp(2080), "DPERR_LOGONDENIED"},
};

}  // namespace

// Searches the table from the top and answers the localised text. Zero is handled first and gives
// a fixed string; a code not in the table gets the text for an unknown error.
const char* qNetErrorText(int32_t code) {
  if (code == 0) return "DP_OK";
  for (const ErrorName& e : kErrorNames)
    if (e.code == uint32_t(code)) return qLocTextByName(e.name);
  return qLocTextByName("MSG_DPERR_UNKNOWN");
}

// True for code 0, otherwise it reports and gives false, so a caller can return its result
// directly as success or failure.
bool qNetReportError(int32_t code, const char* source, int line) {
  if (code == 0) return true;
  qErrReportf(kQNetReportLevel, source, line, "DirectPlay Error (0x%08x)[%s]", unsigned(code), qNetErrorText(code));
  return false;
}

// Builds a text message of a 4-byte header, the text and a zero byte, and dispatches it locally.
// "Hi" gives size 7: bytes 12, 0, 7, 0, the two letters and 0. Null text gives size 5. The block
// is freed on return, so handlers must copy the text.
int qNetPostText(const char* text) {
  State& s = state();
  // The limit keeps the size within 16 bits: 65530 + 5 = 65535. Longer text is cut.
  size_t len = text ? strnlen(text, 65530) : 0;
  std::vector<uint8_t> block(len + 5, 0);
  uint16_t size = uint16_t(len + 5);
  block[0] = uint8_t(kQNetMsgText);
  block[1] = 0;
  block[2] = uint8_t(size);
  block[3] = uint8_t(size >> 8);
  if (len) std::memcpy(block.data() + 4, text, len);
  qNetDispatch(s.local ? s.local->id : 0, reinterpret_cast<const NetMessageHeader*>(block.data()));
  return 0;
}
