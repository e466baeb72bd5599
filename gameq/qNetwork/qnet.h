// The network layer: starting and stopping it, sending, the receive pump and
// its handler registry, the session lists, hosting and joining, the records
// of players and groups, connections, lobby launch and error texts. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_net.h"

using DPID = uint32_t;

// The game's application identifier and the identifier its lobby results are
// reported under.
extern const PlatGuid kQNetGameApplication;
extern const PlatGuid kQNetLobbyResultGame;

constexpr int32_t kQNetFail = int32_t(0x80004005);
constexpr uint32_t kQNetSessionFlags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;  // 0x44
constexpr uint32_t kQNetCapsIsHost = 0x2, kQNetCapsAsyncSupported = 0x10000;
constexpr int kQNetReportLevel = 0x400, kQNetBufferNoteLevel = 0x100;
constexpr uint32_t kQNetOpenLimitMs = 10000;  // an open answering "connecting" is retried this long
constexpr uint32_t kQNetMostReceive = 65535;

// The first four bytes of every message (little-endian on the wire).
struct NetMessageHeader {
  uint16_t type;
  uint16_t size;  // of the whole message, header included
};

// Internal message types the layer hands its handlers.
enum : uint16_t {
  kQNetMsgRemovedFromGroup = 2,
  kQNetMsgNewPlayer = 3,
  kQNetMsgCreated = 4,
  kQNetMsgAddedToGroup = 5,
  kQNetMsgPlayerLeft = 6,
  kQNetMsgLocalDestroyed = 7,
  kQNetMsgGroupDestroyed = 8,
  kQNetMsgPlayerData = 9,
  kQNetMsgGroupData = 10,
  kQNetMsgNameChanged = 11,
  kQNetMsgText = 12,
  kQNetMsgHost = 13,
  kQNetMsgSendComplete = 14,
};

// Messages 2 and 14: the header (size 8: a header and a reference) and the
// system message they came from, valid during the call only.
struct QNetSysRefMessage {
  NetMessageHeader header;
  const PlatNetSysMsg* sys;
};

// The record the multiplayer screens hand to and get from the layer; the
// caller zeroes it.
struct QNetSessionInfo {
  uint32_t user[4];
  int32_t index;  // the entry of the current session list (-1: the current session)
  uint32_t maxPlayers;
  uint32_t currentPlayers;
  char name[92];
};
static_assert(sizeof(QNetSessionInfo) == 120);

struct QNetSessionDesc {
  PlatSessionDesc desc;  // owns its name
};

// Capabilities: only the flags word is consulted.
struct QNetCaps {
  uint32_t size = 40;
  uint32_t flags = 0;
  uint32_t rest[8] = {};
};
static_assert(sizeof(QNetCaps) == 40);

using QNetHandlerFunc = void (*)(DPID sender, const NetMessageHeader* message);

struct QNetHandlerEntry {
  uint16_t type;
  QNetHandlerFunc callback;
  uint32_t flags;
};

struct qNetPlayerRecord {
  uint8_t host;
  DPID id;
  QNetCaps caps;
  void* event;  // always none
  char shortName[80];
  char longName[80];
  DPID group;
};

struct QNetGroupRecord {
  char name[80];
  DPID id;
};

// ---- starting, sending, receiving ---------------------------------------------

// 0 when the layer started, kQNetFail when it cannot.
int32_t qNetInit(const PlatGuid* application);
int qNetShutdown();
bool qNetIsConnected();
// Sends from the local player (to 0: every player); always asynchronous:
// answers the send's nonzero id, or 0 for a failure.
uint32_t qNetSend(const void* message, uint32_t size, uint8_t guaranteed, DPID to);
// Hands on up to n received messages (0 or -1: all waiting); how many.
int qNetPump(int n, int freeBuffer);
PlatNet* qNetGetDirectPlay();
uint32_t qNetReceiveBufferSize();

// ---- sessions -------------------------------------------------------------------

class CQNetConnection;
int32_t qNetEnumSessions(int32_t* count, CQNetConnection* connection);
bool qNetGetSessionInfo(int index, QNetSessionInfo* info);
const char* qNetGetSessionName(int index);
void qNetGetSessionPlayerCounts(int index, uint32_t* current, uint32_t* maximum);
char* qNetGetSessionNameBuffer();
int32_t qNetHostSession(QNetSessionInfo* info);
int32_t qNetJoinSession(QNetSessionInfo* info);
bool qNetGetSessionSettings(QNetSessionInfo* info);
bool qNetSetSessionSettings(const QNetSessionInfo* info);
bool qNetRefreshSessionDesc();
int qNetSessionCount();  // entries of the current session list

// ---- handlers, system messages, players and groups ---------------------------------

int qNetAddHandler(uint16_t type, QNetHandlerFunc callback, uint32_t flags);
int qNetRemoveHandler(uint16_t type, QNetHandlerFunc callback);
void qNetDispatch(DPID sender, const NetMessageHeader* message);
int qNetOnSystemMessage(const PlatNetSysMsg* message);

DPID qNetCreateLocalPlayer(const char* name);
bool qNetDestroyLocalPlayer();
bool qNetDestroyPlayer(DPID id);
DPID qNetGetLocalPlayer();
bool qNetIsHost();
DPID qNetGetHostId();
qNetPlayerRecord* qNetFindPlayer(DPID id);
const char* qNetGetPlayerName(DPID id);
bool qNetPlayerNameExists(const char* text);
bool qNetGroupNameExists(const char* text);
using QNetPlayerFunc = void (*)(DPID id, DPID group, int host, const char* name);
using QNetGroupFunc = void (*)(DPID id, int, int, QNetGroupRecord* group);
int qNetForEachPlayer(QNetPlayerFunc fn);
int qNetForEachGroup(QNetGroupFunc fn);
int qNetEnumPlayers();
int qNetEnumSessionPlayers(int index);
int qNetEnumGroups();
int qNetEnumGroupMembers();
DPID qNetCreateGroup(const char* name);
int qNetAddPlayerToGroup(DPID group, DPID player);
bool qNetRemovePlayerFromGroup(DPID group, DPID player);
bool qNetDestroyGroup(DPID group);
bool qNetSetPlayerData(DPID id, const void* data, uint32_t size);
bool qNetGetPlayerData(DPID id, void* buffer, uint32_t* size);
uint32_t qNetGetPlayerDataSize(DPID id);
bool qNetSetGroupData(DPID id, const void* data, uint32_t size);
bool qNetGetGroupData(DPID id, void* buffer, uint32_t size);
QNetCaps qNetRefreshPlayerCaps(qNetPlayerRecord* record, bool refresh);

// ---- connections ---------------------------------------------------------------------

struct QNetConnectionInfo {
  PlatGuid provider;
  int32_t kind;  // 0 modem, 1 IPX, 2 the socket provider; -1 once released
  std::string text;
  std::string name;
  std::vector<uint8_t> data;  // the connection block: the provider and its name
  uint32_t flags;
};

struct QNetAddressElement {
  PlatGuid type;
  uint32_t size;
  const void* data;
};

constexpr uint32_t kQNetEnumAsync = 0x10, kQNetEnumReturnStatus = 0x80, kQNetEnumAll = 0x2;

class CQNetConnection {
 public:
  explicit CQNetConnection(const QNetConnectionInfo* info, uint32_t enumFlags = 0);
  virtual ~CQNetConnection();
  virtual bool Connect(bool useEnumerated);
  virtual bool Disconnect();
  virtual void SetAddress(const char*) {}
  virtual void SetModemName(const char*) {}
  virtual void SetPhoneNumber(const char*) {}
  virtual void SetModemSettings(int, int, int, int, int) {}
  virtual const QNetAddressElement* GetAddressElements() { return nullptr; }
  virtual int GetAddressElementCount() { return 0; }
  virtual bool BuildAddress();

  int32_t EnumSessions(int32_t* count);
  bool StopEnumSessions();
  bool IsConnected() const { return m_connected != 0; }
  uint32_t EnumFlags() const { return m_enumFlags; }
  const std::string& BuiltAddress() const { return m_address; }

 protected:
  uint32_t m_enumFlags;
  std::string m_address;  // the built address ("host[:port]"), empty until built
  bool m_addressBuilt = false;
  const QNetConnectionInfo* m_info;
  uint8_t m_connected = 0;
};

class CQNetPlainConnection : public CQNetConnection {
 public:
  explicit CQNetPlainConnection(const QNetConnectionInfo* info) : CQNetConnection(info, 0) {}
};

class CQNetIpxConnection : public CQNetConnection {
 public:
  explicit CQNetIpxConnection(const QNetConnectionInfo* info)
      : CQNetConnection(info, kQNetEnumAsync | kQNetEnumReturnStatus) {}
  bool Connect(bool useEnumerated) override;
};

class CQNetTcpIpConnection : public CQNetConnection {
 public:
  explicit CQNetTcpIpConnection(const QNetConnectionInfo* info)
      : CQNetConnection(info, kQNetEnumAsync | kQNetEnumReturnStatus) {}
  void SetAddress(const char* text) override;
  const QNetAddressElement* GetAddressElements() override;
  int GetAddressElementCount() override { return 2; }
  bool BuildAddress() override;
  const char* HostAddress() const { return m_hasHost ? m_host.c_str() : nullptr; }

 private:
  std::string m_host;
  bool m_hasHost = false;
  QNetAddressElement m_elements[2] = {};
};

class CQNetModemConnection : public CQNetConnection {
 public:
  explicit CQNetModemConnection(const QNetConnectionInfo* info)
      : CQNetConnection(info, kQNetEnumAll | kQNetEnumReturnStatus) {}
  bool Connect(bool useEnumerated) override;
  void SetModemName(const char* text) override;
  void SetPhoneNumber(const char* text) override;
  const QNetAddressElement* GetAddressElements() override;
  int GetAddressElementCount() override { return 3; }
  bool BuildAddress() override;
  bool FindModem();

 private:
  std::string m_modem, m_phone;
  bool m_hasModem = false;
  QNetAddressElement m_elements[3] = {};
};

int qNetEnumConnections();
const std::vector<QNetConnectionInfo>& qNetGetConnections();
CQNetConnection* qNetCreateConnection(const QNetConnectionInfo* info);

// ---- lobby, results, errors ------------------------------------------------------------

bool qNetDetectLobby();
// Why the last qNetDetectLobby found no usable lobby file though one was
// named ("" when none was named).
const char* qNetLobbyError();
bool qNetConnectLobby(const PlatGuid* application);
const char* qNetGetLobbyConnection();

// One player's line of a results report.
struct QNetResultRecord {
  int32_t index;
  const char* name;
  double score;
  int32_t side;
  uint32_t result;
};
bool qNetResultsBegin(const PlatGuid* game, int32_t playerCount, uint8_t flag1, uint8_t flag2);
bool qNetResultsAddPlayer(const QNetResultRecord& record);
bool qNetResultsSubmit();

const char* qNetErrorText(int32_t code);
bool qNetReportError(int32_t code, const char* source, int line);
int qNetPostText(const char* text);
