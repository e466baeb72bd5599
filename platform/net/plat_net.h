// Sessions: players, groups, guaranteed and unguaranteed messages, replicated
// player and group data, system messages, session enumeration and lobby
// launch. One PlatNet is one peer; several may live in one process. Nothing
// runs in the background: every call services the peer's links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using PlatNetResult = int32_t;
using PlatNetId = uint32_t;  // 0 = all players / the system

constexpr PlatNetResult kPlatNetOk = 0, kPlatNetPending = int32_t(0x8000000A),
                        kPlatNetGeneric = int32_t(0x80004005),
                        kPlatNetInvalidParams = int32_t(0x80070057),
                        kPlatNetAccessDenied = int32_t(0x8877000A),
                        kPlatNetBufferTooSmall = int32_t(0x8877001E),
                        kPlatNetCantCreateGroup = int32_t(0x88770032),
                        kPlatNetCantCreatePlayer = int32_t(0x8877003C),
                        kPlatNetCantCreateSession = int32_t(0x88770046),
                        kPlatNetInvalidPlayer = int32_t(0x88770096),
                        kPlatNetInvalidGroup = int32_t(0x8877009B),
                        kPlatNetNoConnection = int32_t(0x887700AA),
                        kPlatNetNoMessages = int32_t(0x887700BE),
                        kPlatNetNoSessions = int32_t(0x887700DC),
                        kPlatNetTimeout = int32_t(0x887700F0),
                        kPlatNetSessionLost = int32_t(0x88770136),
                        kPlatNetNoNewPlayers = int32_t(0x8877014A),
                        kPlatNetConnecting = int32_t(0x8877015E),
                        kPlatNetConnectionLost = int32_t(0x88770168),
                        kPlatNetNotLobbied = int32_t(0x8877042E);

constexpr uint32_t kPlatSessionKeepAlive = 0x4, kPlatSessionMigrateHost = 0x40;
constexpr uint32_t kPlatNetMaxMessage = 65535;
constexpr uint16_t kPlatNetDefaultPort = 29470;
constexpr uint32_t kPlatNetDropMs = 10000;  // a peer silent this long is dropped
constexpr uint32_t kPlatNetEnumAgeMs = 5000;  // enumerated sessions heard within this

struct PlatGuid {
  uint8_t bytes[16];
  bool operator==(const PlatGuid&) const = default;
};

struct PlatSessionDesc {
  uint32_t flags = 0;
  PlatGuid instance{}, application{};
  uint32_t maxPlayers = 0, currentPlayers = 0, user[4] = {0, 0, 0, 0};
  std::string name;
};

enum class PlatNetProvider : int { Internet = 0, Loopback = 1 };
struct PlatNetProviderInfo {
  PlatNetProvider provider;
  int kind;  // 2 for the connection screens (the socket provider's kind)
  const char* name;
};

struct PlatNetPlayerInfo {
  PlatNetId id;
  std::string shortName, longName;
  std::vector<PlatNetId> groups;
};
struct PlatNetGroupInfo {
  PlatNetId id;
  std::string name;
  std::vector<PlatNetId> members;
};

enum class PlatNetSysKind : int {
  CreatePlayerOrGroup = 0x0003,
  DestroyPlayerOrGroup = 0x0005,
  AddToGroup = 0x0007,
  RemoveFromGroup = 0x0021,
  SessionLost = 0x0031,
  Host = 0x0101,
  SetData = 0x0102,
  SetName = 0x0103,
  SetSession = 0x0104,
  SendComplete = 0x010D,
};

struct PlatNetSysMsg {
  PlatNetSysKind kind;
  bool isGroup;
  PlatNetId id, group;
  char shortName[80], longName[80];
  const PlatSessionDesc* session;  // SetSession; valid until the next receive
  uint32_t sendId;
  PlatNetResult sendResult;
  uint32_t sendMs;
};

constexpr unsigned kPlatNetGuaranteed = 1, kPlatNetAsync = 2;

struct PlatNet;

PlatNet* platNetCreate(const PlatGuid& application);
void platNetDestroy(PlatNet* net);  // leaves the session (a goodbye to every link)
// Services the links of every peer of the process without taking any message
// out of their queues: a loop that runs no session code for a while (a modal
// box) keeps the links alive with it, so no peer falls silent to the others.
void platNetServiceAll();
// Internet always; Loopback only under the test hooks.
int platNetProviders(PlatNetProviderInfo* out, int max);
// Internet: "host[:port]" ("" = the local network); Loopback: a hub name.
PlatNetResult platNetConnect(PlatNet* net, PlatNetProvider provider, const char* address);
// Connecting until answers can be in; stop ends the query.
PlatNetResult platNetEnumSessions(PlatNet* net, bool stop, std::vector<PlatSessionDesc>* found);
PlatNetResult platNetHost(PlatNet* net, const PlatSessionDesc& desc);
// Connecting while the handshake runs: call again.
PlatNetResult platNetJoin(PlatNet* net, const PlatGuid& instance);
bool platNetAsyncSupported(PlatNet* net);
PlatNetResult platNetGetSession(PlatNet* net, PlatSessionDesc* out);
PlatNetResult platNetSetSession(PlatNet* net, const PlatSessionDesc& desc);  // host only
PlatNetResult platNetCreatePlayer(PlatNet* net, const char* name, PlatNetId* id);
// Self: leave; another: kick (host only).
PlatNetResult platNetDestroyPlayer(PlatNet* net, PlatNetId id);
bool platNetIsHost(PlatNet* net, PlatNetId id);
PlatNetResult platNetPlayers(PlatNet* net, std::vector<PlatNetPlayerInfo>* out);
// The players of an enumerated session, before joining it.
PlatNetResult platNetSessionPlayers(PlatNet* net, const PlatGuid& instance,
                                    std::vector<PlatNetPlayerInfo>* out);
// Replicated, guaranteed; size 0 clears.
PlatNetResult platNetSetData(PlatNet* net, PlatNetId playerOrGroup, const void* data, uint32_t size);
// BufferTooSmall with *size set to what is needed.
PlatNetResult platNetGetData(PlatNet* net, PlatNetId id, void* buf, uint32_t* size);
PlatNetResult platNetCreateGroup(PlatNet* net, const char* name, PlatNetId* id);
PlatNetResult platNetDestroyGroup(PlatNet* net, PlatNetId group);
PlatNetResult platNetAddToGroup(PlatNet* net, PlatNetId group, PlatNetId player);
PlatNetResult platNetRemoveFromGroup(PlatNet* net, PlatNetId group, PlatNetId player);
PlatNetResult platNetGroups(PlatNet* net, std::vector<PlatNetGroupInfo>* out);
// to 0: every player but the sender; size at most 65535. An async send
// answers Pending with a nonzero id, and its completion arrives as SendComplete.
PlatNetResult platNetSend(PlatNet* net, PlatNetId to, const void* data, uint32_t size, unsigned flags,
                          uint32_t* sendId);
// from 0: buf holds a PlatNetSysMsg. NoMessages when none waits.
PlatNetResult platNetReceive(PlatNet* net, PlatNetId* from, PlatNetId* to, void* buf, uint32_t* size);

// Lobby launch: the settings file named by TROV_LOBBY, text of "key value"
// lines ('#' starts a comment):
//   create 0|1            this program hosts (1) or joins (0)
//   provider internet|loopback
//   address <host[:port] or hub>
//   session <name>        maxplayers <n>     user1..user4 <n>
//   player <name>
//   results <path>        where results are appended, inside the game's folders
struct PlatLobbySettings {
  bool createSession = false;
  PlatNetProvider provider = PlatNetProvider::Internet;
  std::string address;
  PlatSessionDesc session;
  std::string playerName;
  std::string resultsPath;  // "" = none
};
constexpr size_t kPlatLobbyMostLine = 512, kPlatLobbyMostFile = 16384;
// False when TROV_LOBBY is not set or its file cannot be read or is bad; in
// the last two cases error (when given) says which file and why.
bool platNetLobbyDetect(PlatLobbySettings* out, std::string* error = nullptr);
// Reads a lobby file's text; false with the reason when a line is bad.
bool platNetLobbyParse(const std::string& text, PlatLobbySettings* out, std::string* error);
// Connects the peer as the settings say: hosts, or joins the session found at
// the address (waiting at most the join limit).
PlatNetResult platNetLobbyConnect(PlatNet* net, const PlatLobbySettings& settings);

struct PlatLobbyResult {
  int32_t index;
  std::string name;
  double score;
  int32_t side;
  uint32_t result;
};
struct PlatLobbyReport {
  PlatGuid game;
  int32_t playerCount;
  uint8_t flags[2];
  std::vector<PlatLobbyResult> players;
};
// Adds the report after the earlier ones in the settings' results file: the
// whole file is written beside it and renamed into place, so a failed write
// loses no earlier report. False when there is none or it cannot be written.
bool platNetLobbyResults(const PlatLobbySettings& settings, const PlatLobbyReport& report);

// Test hooks (used only under platTestBegin, or TROV_NET_IMPAIR for the
// Internet provider): received datagrams are dropped with loss percent and
// delivery is delayed by delay +- jitter ms; guaranteed messages keep their
// order, late unguaranteed ones are dropped.
void platTestNetImpair(int lossPercent, uint32_t delayMs, uint32_t jitterMs, uint64_t seed);
// Silently cuts the link between two peers (no goodbye): both sides drop it
// after the silence limit unless the session routes around it.
void platTestNetCut(PlatNet* a, PlatNet* b);
// Delivers raw bytes to a peer as if the first peer had sent them on its link
// (channel 0 guaranteed, 1 not); false when no such link exists.
bool platTestNetInject(PlatNet* from, PlatNet* to, int channel, const void* data, size_t size);
// Called whenever a peer waits (in a join or a session query) with that peer:
// a test of several peers in one process pumps the others there.
void platTestNetOnWait(void (*fn)(PlatNet* waiting, void* arg), void* arg);
// A peer's own address (a hub entry, or "127.0.0.1:port").
std::string platTestNetAddress(PlatNet* net);
// The peer refuses every new link while set.
void platTestNetRefuseLinks(PlatNet* net, bool refuse);
// Sends raw bytes on every link of a peer (a hostile peer's tool); the number
// of links it went to.
int platTestNetSendRaw(PlatNet* from, int channel, const void* data, size_t size);
// Bytes a peer sent and received on the wire so far (datagram payloads:
// ENet's own headers included, UDP and IP headers not).
uint64_t platTestNetWireBytes(PlatNet* net);
// One line per other peer as this peer sees it (for diagnosing a test).
std::string platTestNetDescribe(PlatNet* net);
// The local player id (0 before one exists) and link count of a peer.
PlatNetId platTestNetLocalPlayer(PlatNet* net);
int platTestNetLinkCount(PlatNet* net);
