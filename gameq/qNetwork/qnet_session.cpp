// Sessions and connections: the two alternating session lists, hosting and
// joining, the open session's settings, and the connection objects the
// connection screen drives.
#include <cstring>

#include "plat_core.h"
#include "qerr.h"
#include "qloc.h"
#include "qnet.h"
#include "qnet_internal.h"

namespace {
// Keeps the sessions found by enumeration and the one currently open, and turns connection objects
// into platform connect, host, join and enumerate calls. The usual path is to list the
// connections, create an object from one entry, connect it, enumerate, then join by index; hosting
// needs no enumeration. Results live in the shared state, where index -1 means the open session
// and other indexes refer to the current list. The two lists take turns, so a failed enumeration
// can fall back to the previous one. Capabilities are read again after each successful host or
// join, because they decide whether asynchronous sending stays on.
const char* const kSource = "gameq\\qNetwork\\qnet_session";

// Identifiers of the providers and of the address elements, ours alone.
const PlatGuid kProviderInternet = {
    {0x51, 0x8c, 0x02, 0x7d, 0x6e, 0x3a, 0x41, 0x90, 0xb3, 0x5d, 0x12, 0xe4, 0x07, 0x9a, 0xc1, 0x20}};
const PlatGuid kProviderLoopback = {
    {0x51, 0x8c, 0x02, 0x7d, 0x6e, 0x3a, 0x41, 0x90, 0xb3, 0x5d, 0x12, 0xe4, 0x07, 0x9a, 0xc1, 0x21}};
const PlatGuid kElementProvider = {
    {0xa0, 0x11, 0x4e, 0x2b, 0x90, 0x6d, 0x47, 0x35, 0x8c, 0x3e, 0x55, 0x01, 0xd7, 0x62, 0x0b, 0x01}};
const PlatGuid kElementInternet = {
    {0xa0, 0x11, 0x4e, 0x2b, 0x90, 0x6d, 0x47, 0x35, 0x8c, 0x3e, 0x55, 0x01, 0xd7, 0x62, 0x0b, 0x02}};
const PlatGuid kElementModem = {
    {0xa0, 0x11, 0x4e, 0x2b, 0x90, 0x6d, 0x47, 0x35, 0x8c, 0x3e, 0x55, 0x01, 0xd7, 0x62, 0x0b, 0x03}};
const PlatGuid kElementPhone = {
    {0xa0, 0x11, 0x4e, 0x2b, 0x90, 0x6d, 0x47, 0x35, 0x8c, 0x3e, 0x55, 0x01, 0xd7, 0x62, 0x0b, 0x04}};

// An empty session name becomes "Unknown" only in this copy; the stored description keeps the
// empty name. With withName false, info->name keeps what the caller had there.
void fillInfo(QNetSessionInfo* info, const PlatSessionDesc& d, bool withName) {
  for (int i = 0; i < 4; ++i) info->user[i] = d.user[i];
  info->maxPlayers = d.maxPlayers;
  info->currentPlayers = d.currentPlayers;
  if (withName) qnet::copyName(info->name, sizeof info->name, d.name.empty() ? "Unknown" : d.name.c_str());
}

// Retries an open that answers "connecting", at most the open limit.
PlatNetResult openJoin(PlatNet* dp, const PlatGuid& instance) {
  // At least one attempt is made, and the limit is checked only between attempts. Subtracting the
  // unsigned ticks before the signed comparison keeps the elapsed time right when the counter
  // wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  uint32_t start = platClockTickMs();
  PlatNetResult r;
  while ((r = platNetJoin(dp, instance)) == kPlatNetConnecting)
    if (int32_t(platClockTickMs() - start) >= int32_t(kQNetOpenLimitMs)) return kPlatNetTimeout;
  return r;
}

void readCaps() {
  qnet::State& s = qnet::state();
  s.caps = QNetCaps{};
  if (s.dp && platNetAsyncSupported(s.dp)) s.caps.flags |= kQNetCapsAsyncSupported;
  // This can only turn asynchronous sending off. The wish for it is set by qNetCreateConnection,
  // and once cleared here it stays off until another connection is created.
  s.asyncSend = s.asyncSend && (s.caps.flags & kQNetCapsAsyncSupported);
}

}  // namespace

namespace qnet {

// Null as long as no list has been chosen, which is the state clearSessions restores. Callers must
// test for it or set the index first.
std::vector<std::unique_ptr<QNetSessionDesc>>* currentList() {
  State& s = state();
  return s.currentList < 0 ? nullptr : &s.lists[s.currentList];
}

// The state keeps ownership of the result. A pointer into a list survives additions to that list,
// but not its clearing, and a pointer to the current session ends when that session is replaced.
QNetSessionDesc* sessionAt(int index) {
  State& s = state();
  if (index == -1) return s.current.get();
  auto* list = currentList();
  if (!list || index < 0 || size_t(index) >= list->size()) return nullptr;
  return (*list)[size_t(index)].get();
}

// The open session in s.current is a separate object and is left alone.
void clearSessions() {
  State& s = state();
  s.lists[0].clear();
  s.lists[1].clear();
  s.currentList = -1;
}

// The first data byte holds the provider number that qNetEnumConnections stored. A null info,
// empty data or any other value means Internet.
PlatNetProvider providerOf(const QNetConnectionInfo* info) {
  return info && !info->data.empty() && info->data[0] == uint8_t(PlatNetProvider::Loopback)
             ? PlatNetProvider::Loopback
             : PlatNetProvider::Internet;
}

}  // namespace qnet

using namespace qnet;

// ---- sessions -----------------------------------------------------------------------

int32_t qNetEnumSessions(int32_t* count, CQNetConnection* connection) {
  if (!state().connectionInitialised || !connection) {
    if (count) *count = 0;
    return kQNetFail;
  }
  return connection->EnumSessions(count);
}

int qNetSessionCount() {
  auto* list = currentList();
  return list ? int(list->size()) : 0;
}

bool qNetGetSessionInfo(int index, QNetSessionInfo* info) {
  QNetSessionDesc* d = sessionAt(index);
  if (!d || !info) return false;
  fillInfo(info, d->desc, true);
  return true;
}

const char* qNetGetSessionName(int index) {
  QNetSessionDesc* d = sessionAt(index);
  return d ? d->desc.name.c_str() : "";
}

// When the index finds no session, neither output is written, so callers should set their own
// defaults first.
void qNetGetSessionPlayerCounts(int index, uint32_t* current, uint32_t* maximum) {
  QNetSessionDesc* d = sessionAt(index);
  if (!d) return;
  if (current) *current = d->desc.currentPlayers;
  if (maximum) *maximum = d->desc.maxPlayers;
}

char* qNetGetSessionNameBuffer() { return state().nameBuffer; }

int32_t qNetHostSession(QNetSessionInfo* info) {
  State& s = state();
  if (!s.active || !s.dp || !info) return kQNetFail;
  // The name is cut to the shared buffer first and the description is filled from that buffer, so
  // both hold the same text. qNetSetSessionSettings later takes the name from there too.
  copyName(s.nameBuffer, sizeof s.nameBuffer, info->name);
  auto d = std::make_unique<QNetSessionDesc>();
  d->desc.flags = kQNetSessionFlags;
  d->desc.application = s.application ? *s.application : PlatGuid{};
  d->desc.maxPlayers = info->maxPlayers;
  for (int i = 0; i < 4; ++i) d->desc.user[i] = info->user[i];
  d->desc.name = s.nameBuffer;
  PlatNetResult r = platNetHost(s.dp, d->desc);
  if (r != kPlatNetOk) {
    qNetReportError(r, kSource, __LINE__);
    s.current.reset();
    return kQNetFail;
  }
  // Reads the description back from the platform before it is copied, so the current session and
  // the list entry both start from the same result.
  platNetGetSession(s.dp, &d->desc);
  readCaps();
  // currentList() returns null while the index is negative, and the push below dereferences it.
  if (s.currentList < 0) s.currentList = 0;
  // Two separate copies are kept, so clearing or refilling the lists cannot take the open session
  // away.
  s.current = std::make_unique<QNetSessionDesc>(*d);
  currentList()->push_back(std::move(d));
  return 0;
}

int32_t qNetJoinSession(QNetSessionInfo* info) {
  State& s = state();
  if (!info || !s.dp) return kQNetFail;
  QNetSessionDesc* d = sessionAt(info->index);
  if (!d) return kQNetFail;
  // A copy is needed because index -1 makes d point at s.current, which is destroyed below when
  // the new object replaces it.
  PlatSessionDesc desc = d->desc;
  PlatNetResult r = openJoin(s.dp, desc.instance);
  // Only negative results count as failure here, and the code itself is returned, unlike the plain
  // kQNetFail for bad arguments.
  if (r < 0) {
    qNetReportError(r, kSource, __LINE__);
    qNetPostText(qNetErrorText(r));
    return r;
  }
  s.current = std::make_unique<QNetSessionDesc>();
  s.current->desc = desc;
  platNetGetSession(s.dp, &s.current->desc);
  fillInfo(info, s.current->desc, true);
  copyName(s.nameBuffer, sizeof s.nameBuffer, s.current->desc.name.c_str());
  // The capabilities are read, but a join whose open succeeded has succeeded.
  readCaps();
  return 0;
}

bool qNetGetSessionSettings(QNetSessionInfo* info) {
  State& s = state();
  if (!s.current || !info) return false;
  // The name is not filled in; info->name stays as the caller left it.
  fillInfo(info, s.current->desc, false);
  return true;
}

bool qNetSetSessionSettings(const QNetSessionInfo* info) {
  State& s = state();
  if (!qNetIsHost() || !s.current || !s.dp || !info) return false;
  for (int i = 0; i < 4; ++i) s.current->desc.user[i] = info->user[i];
  s.current->desc.maxPlayers = info->maxPlayers;
  // The name comes from the shared buffer and info->name is ignored, so a new name must be written
  // through qNetGetSessionNameBuffer before this call.
  s.current->desc.name = s.nameBuffer;
  return platNetSetSession(s.dp, s.current->desc) == kPlatNetOk;
}

bool qNetRefreshSessionDesc() {
  State& s = state();
  if (!s.dp || !s.current) return false;
  // Reading into a local first means a failed call leaves the stored description unchanged.
  PlatSessionDesc d;
  if (platNetGetSession(s.dp, &d) != kPlatNetOk) return false;
  s.current->desc = d;
  return true;
}

// ---- connections ------------------------------------------------------------------------

int qNetEnumConnections() {
  State& s = state();
  if (!s.dp) return 0;
  s.connections.clear();
  PlatNetProviderInfo providers[4];
  int n = platNetProviders(providers, 4);
  // Both bounds matter: n may be smaller than the array, and the second test guards against a
  // count larger than its four entries.
  for (int i = 0; i < n && i < 4; ++i) {
    if (providers[i].kind != 2) continue;
    QNetConnectionInfo c;
    c.provider = providers[i].provider == PlatNetProvider::Loopback ? kProviderLoopback : kProviderInternet;
    c.kind = 2;
    const char* text = qLocText(qLocGetIdByName("MSG_QNET_TCPIPCONNECTION"));
    c.text = text ? text : "Unknown Connection";
    c.name = providers[i].name;
    // This byte is what providerOf reads later to choose the provider when connecting.
    c.data = {uint8_t(providers[i].provider)};
    c.flags = 0;
    s.connections.push_back(std::move(c));
  }
  return int(s.connections.size());
}

// Each call enumerates again, and the returned reference is to the shared vector. Pointers to its
// earlier entries end when the vector is cleared.
const std::vector<QNetConnectionInfo>& qNetGetConnections() {
  qNetEnumConnections();
  return state().connections;
}

// The caller owns the returned object. It keeps the info pointer rather than a copy and reads it
// again when connecting, so the info must outlive it. Asynchronous sending is reset first, so a
// null info or an unknown kind leaves it off.
CQNetConnection* qNetCreateConnection(const QNetConnectionInfo* info) {
  State& s = state();
  s.asyncSend = false;
  if (!info) return nullptr;
  switch (info->kind) {
    case 0:
      return new CQNetModemConnection(info);
    case 1:
      s.asyncSend = true;
      return new CQNetIpxConnection(info);
    case 2:
      s.asyncSend = true;
      return new CQNetTcpIpConnection(info);
    case 3:
      return new CQNetPlainConnection(info);
    default:
      return nullptr;
  }
}

CQNetConnection::CQNetConnection(const QNetConnectionInfo* info, uint32_t enumFlags)
    : m_enumFlags(enumFlags), m_info(info) {}

// The derived part is already gone at this point, so only the base class's own stop logic can run.
CQNetConnection::~CQNetConnection() { StopEnumSessions(); }

bool CQNetConnection::BuildAddress() {
  const QNetAddressElement* elements = GetAddressElements();
  int count = GetAddressElementCount();
  if (!elements || count == 0) return false;
  // The address is the text of the host element.
  for (int i = 0; i < count; ++i)
    if (elements[i].type == kElementInternet && elements[i].data && elements[i].size) {
      // The element size includes the terminator, so one is taken off: "lobby" has size 6 and five
      // characters are copied.
      m_address.assign(static_cast<const char*>(elements[i].data), elements[i].size - 1);
      m_addressBuilt = true;
      return true;
    }
  return false;
}

bool CQNetConnection::Connect(bool useEnumerated) {
  State& s = state();
  if (m_connected) return true;
  // The address is checked before recreatePeer, so a missing host fails without disturbing the
  // present peer. With useEnumerated the check is skipped and an empty address is passed on.
  if (!useEnumerated && !BuildAddress()) return false;
  if (!recreatePeer()) return false;
  std::string address = useEnumerated ? std::string() : m_address;
  PlatNetResult r = platNetConnect(s.dp, providerOf(m_info), address.c_str());
  if (r != kPlatNetOk) {
    qNetReportError(r, kSource, __LINE__);
    return false;
  }
  m_connected = 1;
  // This shared flag, not m_connected, is what lets qNetEnumSessions through.
  s.connectionInitialised = true;
  return true;
}

bool CQNetConnection::Disconnect() {
  State& s = state();
  // Must come before m_connected is cleared, since StopEnumSessions does nothing on an unconnected
  // object.
  StopEnumSessions();
  s.connectionInitialised = false;
  m_connected = 0;
  m_address.clear();
  m_addressBuilt = false;
  return recreatePeer();
}

int32_t CQNetConnection::EnumSessions(int32_t* count) {
  State& s = state();
  if (!m_connected || !s.dp) {
    if (count) *count = 0;
    return kQNetFail;
  }
  // With no list yet, previous is 1 and list 0 is filled; the next call fills list 1, then list 0
  // again. Only the older list is cleared, so entries of the last good one outlast the following
  // call but not the one after it.
  int previous = s.currentList < 0 ? 1 : s.currentList;
  s.currentList = 1 - previous;
  auto& list = s.lists[s.currentList];
  list.clear();
  std::vector<PlatSessionDesc> found;
  PlatNetResult r = platNetEnumSessions(s.dp, false, &found);
  if (r != kPlatNetOk) {
    // The sessions of the last enumeration that worked stay visible.
    s.currentList = previous;
    // A "connecting" answer is passed back without a message, and the count reported is that of
    // the list still visible.
    if (r != kPlatNetConnecting) qNetPostText(qNetErrorText(r));
    if (count) *count = int32_t(s.lists[previous].size());
    return r;
  }
  for (const PlatSessionDesc& d : found) {
    auto desc = std::make_unique<QNetSessionDesc>();
    desc->desc = d;
    list.push_back(std::move(desc));
  }
  if (count) *count = int32_t(list.size());
  return 0;
}

// True only when the platform accepted the stop; an unconnected object or one without the
// asynchronous flag returns false without calling it.
bool CQNetConnection::StopEnumSessions() {
  State& s = state();
  if (!m_connected || !(m_enumFlags & kQNetEnumAsync) || !s.dp) return false;
  return platNetEnumSessions(s.dp, true, nullptr) == kPlatNetOk;
}

// No IPX network exists here: the provider cannot start.
bool CQNetIpxConnection::Connect(bool) {
  if (m_connected) return true;
  if (!recreatePeer()) return false;
  qNetPostText(qNetErrorText(int32_t(0x80004001)));
  return false;
}

void CQNetTcpIpConnection::SetAddress(const char* text) {
  // Kept apart from the text so that null, meaning no host was given, differs from an empty
  // string; BuildAddress refuses only the former.
  m_hasHost = text != nullptr;
  m_host = text ? std::string(text).substr(0, 255) : std::string();
}

const QNetAddressElement* CQNetTcpIpConnection::GetAddressElements() {
  m_elements[0] = {kElementProvider, 16, m_info ? m_info->provider.bytes : nullptr};
  // The elements point into m_host and m_info without copying, so they hold only until the host
  // text changes. The size counts the terminator, which BuildAddress removes.
  m_elements[1] = {kElementInternet, uint32_t(m_host.size() + 1), m_host.c_str()};
  return m_elements;
}

bool CQNetTcpIpConnection::BuildAddress() {
  if (!m_hasHost) return false;
  return CQNetConnection::BuildAddress();
}

// The argument is ignored. FindModem is asked first, so without a modem the peer is never
// recreated and no address is built.
bool CQNetModemConnection::Connect(bool) {
  if (!FindModem()) return false;
  return CQNetConnection::Connect(false);
}

void CQNetModemConnection::SetModemName(const char* text) {
  m_hasModem = text != nullptr;
  m_modem = text ? std::string(text).substr(0, 255) : std::string();
}

void CQNetModemConnection::SetPhoneNumber(const char* text) { m_phone = text ? std::string(text).substr(0, 255) : ""; }

const QNetAddressElement* CQNetModemConnection::GetAddressElements() {
  m_elements[0] = {kElementProvider, 16, m_info ? m_info->provider.bytes : nullptr};
  m_elements[1] = {kElementModem, uint32_t(m_modem.size() + 1), m_modem.c_str()};
  m_elements[2] = {kElementPhone, uint32_t(m_phone.size() + 1), m_phone.c_str()};
  return m_elements;
}

bool CQNetModemConnection::BuildAddress() {
  if (!m_hasModem) return false;
  return CQNetConnection::BuildAddress();
}

// No modem is ever present here.
bool CQNetModemConnection::FindModem() { return false; }
