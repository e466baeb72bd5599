/*
 * Sends input bytes to the multiplayer lobby as messages and as player or group data, and checks
 * the lobby's state after each record sent. Rig forms a loopback session of three players: a host
 * peer, the program's own network layer and another peer. Reader cuts the input into records, a
 * peer sends them, and Rig::pump moves the traffic and the test clock before Rig::holds looks at
 * the result. A body must see ready set before it sends.
 */
#include "inputs_lobby.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "MpLobby.h"
#include "MultiplayerGame.h"
#include "plat_net.h"
#include "plat_test.h"
#include "qnet.h"

namespace {

const PlatGuid kLobbyApp = {{0x6c, 0x6f, 0x62, 0x62, 0x79, 0x66, 0x7a, 0x01, 0, 0, 0, 0, 0, 0, 0, 2}};

void check(bool ok) {
  if (!ok) std::abort();
}

// A host peer, this program's layer joined to it, and one more peer.
struct Rig {
  PlatNet* host = nullptr;
  PlatNet* other = nullptr;
  PlatNetId hostId = 0, otherId = 0;
  CQNetConnection* connection = nullptr;
  QNetConnectionInfo info;
  CQMultiplayerGame game{nullptr};
  bool ready = false;

  // Empties a peer's queue and throws the messages away. The size is set anew for each receive
  // because the call gets it by pointer, and 70000 bytes hold the largest message sent here,
  // 65535.
  static void drain(PlatNet* n) {
    std::vector<uint8_t> buf(70000);
    for (;;) {
      PlatNetId from = 0, to = 0;
      uint32_t size = uint32_t(buf.size());
      if (!n || platNetReceive(n, &from, &to, buf.data(), &size) != kPlatNetOk) return;
    }
  }
  // Services the two ends that are not waiting, so that they can answer the one that is; the
  // waiting end is skipped to keep it from being entered again.
  static void onWait(PlatNet* waiting, void* arg) {
    Rig* r = static_cast<Rig*>(arg);
    if (waiting != r->host) drain(r->host);
    if (waiting != r->other) drain(r->other);
    if (waiting != qNetGetDirectPlay()) qNetPump(-1, 0);
  }
  void pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      drain(host), drain(other);
      qNetPump(-1, 0);
      platTestAdvanceClock(10);
    }
  }
  Rig() {
    // The hook goes in before the calls that may wait on a peer, and the destructor takes it out
    // last.
    platTestNetOnWait(onWait, this);
    check(qNetInit(&kLobbyApp) == 0);
    host = platNetCreate(kLobbyApp);
    check(platNetConnect(host, PlatNetProvider::Loopback, "fuzz-lobby") == kPlatNetOk);
    PlatSessionDesc d;
    d.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
    d.maxPlayers = 8;
    d.name = "Lobby";
    check(platNetHost(host, d) == kPlatNetOk);
    check(platNetCreatePlayer(host, "H", &hostId) == kPlatNetOk);
    for (const QNetConnectionInfo& c : qNetGetConnections())
      if (c.name == "Loopback") info = c;
    connection = qNetCreateConnection(&info);
    connection->SetAddress("fuzz-lobby");
    check(connection->Connect(false));
    int32_t count = 0;
    for (int i = 0; i < 100 && count == 0; ++i) {
      qNetEnumSessions(&count, connection);
      pump(1);
    }
    QNetSessionInfo s{};
    // An early return leaves ready false, which the fuzz bodies then abort on.
    if (count == 0 || qNetJoinSession(&s) != 0 || qNetCreateLocalPlayer("Q") == 0) return;
    other = platNetCreate(kLobbyApp);
    check(platNetConnect(other, PlatNetProvider::Loopback, "fuzz-lobby") == kPlatNetOk);
    std::vector<PlatSessionDesc> found;
    for (int i = 0; i < 50 && found.empty(); ++i) {
      platNetEnumSessions(other, false, &found);
      pump(1);
    }
    if (found.empty()) return;
    PlatNetResult r;
    int rounds = 0;
    while ((r = platNetJoin(other, found[0].instance)) == kPlatNetConnecting && rounds++ < 100) pump(1);
    if (r != kPlatNetOk || platNetCreatePlayer(other, "O", &otherId) != kPlatNetOk) return;
    const NetMessageHeader announce{kQNetMsgHost, 4};
    platNetSend(host, 0, &announce, 4, kPlatNetGuaranteed, nullptr);
    // Two things must arrive: the announcement that makes the host's id known, and word of player
    // O.
    for (int i = 0; i < 100 && (qNetGetHostId() != hostId || !qNetFindPlayer(otherId)); ++i) pump(1);
    ready = qNetGetHostId() == hostId && qNetFindPlayer(otherId) != nullptr;
    MpLobbyEnter(&game);
    MpLobby().lists = MpSettings{};
    MpLobby().optionsLocked = false;
    MpLobbyRegisterHandlers();
    game.AddPlayer(qNetGetLocalPlayer(), "Q");
    game.AddPlayer(hostId, "H");
    game.AddPlayer(otherId, "O");
  }
  ~Rig() {
    // The lobby drops its handlers and its pointer to game first, since game is destroyed when
    // this body ends.
    MpLobbyRemoveHandlers();
    MpLobbyEnter(nullptr);
    if (other) platNetDestroy(other);
    if (host) platNetDestroy(host);
    delete connection;
    qNetShutdown();
    platTestNetOnWait(nullptr, nullptr);
  }
  // What must hold whatever arrived.
  void holds() const {
    const MpLobbyState& l = MpLobby();
    check(l.chat.size() <= kMpChatHistory);
    check(MpSettingsAcceptable(l.lists));
    for (const auto& p : game.players) {
      check(p->index >= 0 && p->index <= 8);
      check(p->skin >= 0 && p->skin <= 8);
      check(p->readyState >= 0 && p->readyState <= 5);
    }
    for (const auto& t : game.teams) {
      check(t->skin >= 0 && t->skin <= 8);
      check(t->side >= 0 && t->side <= 7);
    }
  }
};

// The input as records: [u8 op][u16 length][bytes].
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool next(uint8_t* op, const uint8_t** bytes, size_t* n) {
    if (at + 3 > size) return false;
    *op = data[at];
    // The length is little-endian and is cut to what is left: 05 10 00 is op 5 with 16 bytes, or
    // with 4 if just 4 remain.
    size_t len = size_t(data[at + 1] | data[at + 2] << 8);
    at += 3;
    *n = std::min(len, size - at);
    *bytes = data + at;
    at += *n;
    return true;
  }
};

}  // namespace

void fuzzLobbyMessages(const uint8_t* data, size_t size) {
  Rig rig;
  check(rig.ready);  // the session forms on the hub whatever the input
  const DPID me = qNetGetLocalPlayer();
  static const uint16_t kTypes[] = {kMpMsgSettings, kMpMsgRoster, kMpMsgChat, kMpMsgScores};
  Reader in{data, size};
  uint8_t op;
  const uint8_t* bytes;
  size_t n;
  int sent = 0;
  while (in.next(&op, &bytes, &n) && sent++ < 48) {
    // The type and size words from the op, or (raw) as the input gives them.
    std::vector<uint8_t> m;
    // The low two bits of op pick the type, 4 the sender, 8 raw bytes and 16 an update afterwards:
    // 22 is 16 + 4 + 2, a chat message from the other peer and then an update.
    if (op & 8) {
      m.assign(bytes, bytes + n);
    } else {
      // 65531 bytes and the 4-byte head make 65535, the most the 16-bit size word holds.
      n = std::min<size_t>(n, 65531);
      const uint16_t type = kTypes[op & 3], total = uint16_t(n + 4);
      m = {uint8_t(type), uint8_t(type >> 8), uint8_t(total), uint8_t(total >> 8)};
      m.insert(m.end(), bytes, bytes + n);
    }
    if (m.empty()) continue;
    platNetSend(op & 4 ? rig.other : rig.host, me, m.data(), uint32_t(m.size()), kPlatNetGuaranteed, nullptr);
    rig.pump(2);
    rig.holds();
    if (op & 16) MpLobbyUpdate(0.0f);
  }
  rig.pump(3);
  rig.holds();
}

void fuzzLobbyData(const uint8_t* data, size_t size) {
  Rig rig;
  check(rig.ready);  // the session forms on the hub whatever the input
  PlatNetId group = 0;
  check(platNetCreateGroup(rig.host, "Team", &group) == kPlatNetOk);
  platNetAddToGroup(rig.host, group, rig.hostId);
  rig.game.teamGame = 1;
  Reader in{data, size};
  uint8_t op;
  const uint8_t* bytes;
  size_t n;
  int sent = 0;
  while (in.next(&op, &bytes, &n) && sent++ < 32) {
    n = std::min<size_t>(n, 4096);
    // A peer sets data for what it created: op 0 is the host's player, 2 the other peer's player,
    // and 1 or 3 the group, as the lowest bit wins.
    const PlatNetId target = op & 1 ? group : op & 2 ? rig.otherId : rig.hostId;
    platNetSetData(op & 2 && !(op & 1) ? rig.other : rig.host, target, bytes, uint32_t(n));
    MpConfigRecord config;
    // A record must leave 12 bytes beside its net record, so a 20-byte input may give at most 8.
    if (MpReadConfigRecord(bytes, n, &config)) check(config.netRecord.size() + 12 <= n);
    rig.pump(2);
    MpLobbyRebuildRosters();
    rig.holds();
  }
}
