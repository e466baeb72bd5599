// The lobby protocol. Everything a peer sends is checked before it touches
// the record: the host's messages are taken from the host alone, counts must
// match the received size, and values index nothing until they are in range.
#include "MpLobby.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "MissionLoad.h"
#include "MultiplayerGame.h"
#include "MultiplayerStates.h"
#include "Pilot.h"
#include "TrovUtil.h"
#include "plat_core.h"
#include "plat_net.h"
#include "qloc.h"

namespace {

// ---- little-endian fields ----

void put16(std::vector<uint8_t>& b, uint16_t v) {
  // The low byte goes first whatever the machine's own byte order: 0x0120 is stored as 20 01.
  // get16 reads it back the same way, so both ends agree on the layout.
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more never
  // lands in the sign bit of an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t geti32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
int16_t geti16(const uint8_t* p) { return static_cast<int16_t>(get16(p)); }

// The header of a lobby message and the size its layout needs.
bool headerIs(const uint8_t* data, size_t size, uint16_t type, size_t least) {
  // The size test comes before the two reads, so a message too short for its header is refused
  // unread. The second header word must equal the received size exactly, which turns down both cut
  // and padded messages.
  return data && size >= least && size >= 4 && get16(data) == type && get16(data + 2) == size;
}

int32_t skinOrNone(int32_t skin) { return skin >= 1 && skin <= 8 ? skin : 0; }

const uint8_t* bytesOf(const NetMessageHeader* m) { return reinterpret_cast<const uint8_t*>(m); }

// A message the host alone may send, from someone else than this machine.
bool fromHost(DPID sender) { return sender != 0 && sender == qNetGetHostId() && !qNetIsHost(); }

// The flag bits this program understands. settingsWord and MpLobbyOnSettings mask with it, so an
// unknown bit from another machine reaches neither the record nor the next settings message.
constexpr uint32_t kKnownSettings = kMpSetRespawn | kMpSetMobileFieldBases | kMpSetStock | kMpSetUnlimitedAmmo |
                                    kMpSetExternalCameras | kMpSetOptionsLocked | kMpSetJumpJets | kMpSetRadar;

// The settings word of the check boxes, with the lock as the lobby holds it.
uint32_t settingsWord(uint32_t flags, bool locked) {
  // The lock bit in flags is ignored and rebuilt from the second argument. Flags that still carry
  // an old lock bit therefore give an unlocked word when locked is false.
  const uint32_t lock = kMpSetOptionsLocked;
  return (flags & kKnownSettings & ~lock) | (locked ? lock : 0u);
}

template <size_t N>
bool oneOf(int value, const int (&list)[N]) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

struct Handler {
  uint16_t type;
  QNetHandlerFunc fn;
};
// Registering and removing both walk this table, so a type and its function are added and taken
// away as the same pair. The player and group events share one handler because it only marks the
// rosters for a rebuild.
const Handler kHandlers[] = {
    {kQNetMsgNewPlayer, MpLobbyOnRosterChange},   {kQNetMsgCreated, MpLobbyOnRosterChange},
    {kQNetMsgPlayerData, MpLobbyOnRosterChange},  {kQNetMsgGroupData, MpLobbyOnRosterChange},
    {kQNetMsgAddedToGroup, MpLobbyOnRosterChange}, {kQNetMsgGroupDestroyed, MpLobbyOnRosterChange},
    {kQNetMsgRemovedFromGroup, MpLobbyOnRosterChange}, {kQNetMsgPlayerLeft, MpLobbyOnPlayerLeft},
    {kQNetMsgLocalDestroyed, MpLobbyOnKicked},    {kQNetMsgHost, MpLobbyOnHostChanged},
    {kMpMsgChat, MpLobbyOnChat},                  {kMpMsgSettings, MpLobbyOnSettings},
    {kMpMsgRoster, MpLobbyOnRoster},              {kMpMsgScores, MpLobbyOnScores},
};

// Player or group data as the layer holds it (empty when there is none).
std::vector<uint8_t> dataOf(DPID id) {
  // The size is asked for first and may come back different from the second call. Taking the
  // smaller of the two drops unfilled bytes at the end and never grows the buffer past what was
  // allocated.
  uint32_t size = qNetGetPlayerDataSize(id);
  std::vector<uint8_t> b(size);
  if (size == 0 || !qNetGetPlayerData(id, b.data(), &size)) return {};
  b.resize(std::min<size_t>(size, b.size()));
  return b;
}

// Gives 0 both when the layer has no record of the local player and when that player is in no
// group; callers treat the two alike.
DPID localGroup() {
  qNetPlayerRecord* me = qNetFindPlayer(qNetGetLocalPlayer());
  return me ? me->group : 0;
}

// Collectors for the layer's walks (plain function pointers).
struct PlayerSeen {
  DPID id, group;
  bool host;
  std::string name;
};
// The layer's callback has no argument for caller data, so the walk collects into this file-level
// list. It holds useful content only inside players().
std::vector<PlayerSeen> gPlayersSeen;
void collectPlayer(DPID id, DPID group, int host, const char* name) {
  gPlayersSeen.push_back({id, group, host != 0, name ? name : ""});
}
std::vector<std::pair<DPID, std::string>> gGroupsSeen;
void collectGroup(DPID id, int, int, QNetGroupRecord* g) {
  std::string name;
  // The group name is a fixed field, so the length is bounded by the field and a name that fills
  // it without a terminator is still read correctly.
  if (g) name.assign(g->name, strnlen(g->name, sizeof g->name));
  gGroupsSeen.emplace_back(id, name);
}
// Returns a snapshot: callers can remove players or groups while looping over it without
// disturbing the layer's own walk. The list is cleared first because its contents are unspecified
// after the previous move.
std::vector<PlayerSeen> players() {
  gPlayersSeen.clear();
  qNetForEachPlayer(collectPlayer);
  return std::move(gPlayersSeen);
}
std::vector<std::pair<DPID, std::string>> groups() {
  gGroupsSeen.clear();
  qNetForEachGroup(collectGroup);
  return std::move(gGroupsSeen);
}

// Changes one 32-bit field of a team's group data by reading the whole block, patching it and
// sending it back, so the other fields keep their values. The offset must be at most 16 for the
// four bytes to fit: 4 is the skin, 8 the side, 12 the rounds won.
bool writeTeamField(DPID team, size_t offset, int32_t value) {
  std::vector<uint8_t> b = dataOf(team);
  // Missing or short data is filled with zeros up to the full layout; longer data keeps its tail.
  if (b.size() < kMpTeamDataSize) b.resize(kMpTeamDataSize, 0);
  for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
  return qNetSetGroupData(team, b.data(), uint32_t(b.size()));
}

std::string trimmed(const std::string& s) { return MpTrimmed(s); }

void addChatLine(std::string line) {
  std::vector<std::string>& chat = MpLobby().chat;
  // The lobby's chat window keeps its place over the history.
  MpHostDialogChatArriving();
  chat.push_back(std::move(line));
  const bool dropped = chat.size() > kMpChatHistory;
  // Cuts from the front, so the newest lines stay. With 101 lines one is erased, and the dialog is
  // told so that it can match its own list.
  if (dropped) chat.erase(chat.begin(), chat.end() - kMpChatHistory);
  MpHostDialogChatAdded(dropped);
}

}  // namespace

// ---- records ------------------------------------------------------------------------

std::vector<uint8_t> MpWriteLobbyRecord(const MpLobbyRecord& r) {
  std::vector<uint8_t> b;
  // Seven words make 28 bytes: kind 1 at offset 0, skin at 4, state at 8, rounds won at 16 and
  // rank at 20, with zeros at 12 and 24. MpReadPlayerData depends on these offsets.
  put32(b, 1), put32(b, r.skin), put32(b, r.state), put32(b, 0);
  put32(b, r.roundsWon), put32(b, r.rank), put32(b, 0);
  return b;
}

MpPlayerDataView MpReadPlayerData(const uint8_t* data, size_t size) {
  MpPlayerDataView v;
  if (!data || size < 8) return v;
  v.present = true;
  v.kind = geti32(data);
  v.skin = skinOrNone(geti32(data + 4));
  // Kind 2 holds a chassis where kind 1 holds the state, so for other kinds the remaining fields
  // keep their defaults and the player counts as not ready.
  if (v.kind != 1) return v;
  // Each later field has its own size test, so a shorter record still gives what it holds. One of
  // 20 bytes yields state and rounds won, while the rank stays 0.
  if (size >= 12) {
    const int32_t state = geti32(data + 8);
    v.state = state >= kMpStateEntered && state <= kMpStateReady ? state : kMpStateNotReady;
  }
  if (size >= 20) v.roundsWon = std::max(0, geti32(data + 16));
  if (size >= 24) v.rank = geti32(data + 20);
  return v;
}

std::vector<uint8_t> MpWriteConfigRecord(const MpConfigRecord& r) {
  std::vector<uint8_t> b;
  // No length is written for the network record here, because its first two bytes already state it
  // and MpReadConfigRecord finds the end by them.
  put32(b, 2), put32(b, r.skinIndex), put32(b, r.chassis);
  b.insert(b.end(), r.netRecord.begin(), r.netRecord.end());
  return b;
}

bool MpReadConfigRecord(const uint8_t* data, size_t size, MpConfigRecord* out) {
  if (!data || size < 12 || geti32(data) != 2) return false;
  const int32_t chassis = geti32(data + 8);
  if (chassis < 0 || chassis > 24) return false;
  // This cannot wrap, since sizes under 12 were refused above.
  const size_t rest = size - 12;
  if (rest < 2) return false;
  const uint16_t length = get16(data + 12);
  // The length counts its own two bytes, hence the minimum of 2. In a 40-byte record 28 bytes
  // remain; a length word of 20 keeps 20 of them and ignores the other 8, while 30 is refused.
  if (length < 2 || length > rest) return false;
  // Callers may pass null to test a record without copying it. The result is written only after
  // all checks, so a refused record leaves it unchanged.
  if (out) {
    out->skinIndex = geti32(data + 4);
    out->chassis = chassis;
    out->netRecord.assign(data + 12, data + 12 + length);
  }
  return true;
}

std::vector<uint8_t> MpWriteTeamData(const MpTeamData& t) {
  std::vector<uint8_t> b;
  // Five words make 20 bytes, with zeros at offsets 0 and 16. writeTeamField patches single fields
  // by these offsets, so a change of order here must be made there and in MpReadTeamData too.
  put32(b, 0), put32(b, t.skin), put32(b, t.side), put32(b, t.roundsWon), put32(b, 0);
  return b;
}

bool MpReadTeamData(const uint8_t* data, size_t size, MpTeamData* out) {
  if (!data || size < kMpTeamDataSize) return false;
  const int32_t side = geti32(data + 8);
  out->skin = skinOrNone(geti32(data + 4));
  out->side = side >= 0 && side <= 7 ? side : 0;
  out->roundsWon = std::max(0, geti32(data + 12));
  return true;
}

std::vector<uint8_t> MpWriteSettings(const MpSettings& s) {
  std::vector<uint8_t> b;
  // Two header words, the flags, six 16-bit values and the award add up to 4 + 4 + 12 + 4 = 24
  // bytes, the size the header states and the reader insists on.
  put16(b, kMpMsgSettings), put16(b, kMpSettingsSize), put32(b, s.flags);
  for (int16_t v : {s.mapValue, s.scoreLimit, s.timeLimit, s.tonnage, s.gameKind, s.rounds}) put16(b, uint16_t(v));
  put32(b, uint32_t(s.salvageAward));
  return b;
}

bool MpReadSettings(const uint8_t* data, size_t size, MpSettings* out) {
  if (size != kMpSettingsSize || !headerIs(data, size, kMpMsgSettings, kMpSettingsSize)) return false;
  // Only the layout has been checked at this point; the values are taken as sent, and
  // MpSettingsAcceptable must pass them before use.
  out->flags = get32(data + 4);
  out->mapValue = geti16(data + 8);
  out->scoreLimit = geti16(data + 10);
  out->timeLimit = geti16(data + 12);
  out->tonnage = geti16(data + 14);
  out->gameKind = geti16(data + 16);
  out->rounds = geti16(data + 18);
  out->salvageAward = geti32(data + 20);
  return true;
}

bool MpSettingsAcceptable(const MpSettings& s) {
  static const int kScores[] = {1, 2, 5, 10, 20, 40, 50, 60, 80, 1000};
  // 1000 is the entry MpLobbyLaunch treats as no time limit.
  static const int kTimes[] = {5, 10, 20, 30, 1000};
  static const int kKinds[] = {0, 1, 3, 4};
  static const int kAwards[] = {0, 1, 2, 3, 6, -6, -3, -2, -1};
  // The map value packs the database in its low byte and the mission in its high byte. The default
  // 256 is 0x0100: database 0, mission 1.
  const int database = s.mapValue & 0xFF, mission = s.mapValue >> 8;
  // A negative value is refused outright, so the split above counts only for values whose two
  // parts are plain byte numbers.
  if (s.mapValue < 0 || database > 3 || (mission != 1 && mission != 2)) return false;
  if (!oneOf(s.gameKind, kKinds) || s.rounds < 1 || s.rounds > 10) return false;
  if (!oneOf(s.scoreLimit, kScores) || !oneOf(s.timeLimit, kTimes) || !oneOf(s.salvageAward, kAwards)) return false;
  return s.tonnage >= 10 && s.tonnage <= 100 && s.tonnage % 5 == 0;
}

std::vector<uint8_t> MpWriteRoster(const std::vector<MpRosterEntry>& entries) {
  std::vector<uint8_t> b;
  // The size is 8 bytes of header and count plus 12 for each entry, so three players make a
  // 44-byte message.
  put16(b, kMpMsgRoster), put16(b, uint16_t(8 + 12 * entries.size())), put32(b, uint32_t(entries.size()));
  for (const MpRosterEntry& e : entries) put32(b, e.player), put32(b, e.index), put32(b, e.side);
  return b;
}

bool MpReadRoster(const uint8_t* data, size_t size, std::vector<MpRosterEntry>* out) {
  if (!headerIs(data, size, kMpMsgRoster, 8)) return false;
  const int32_t count = geti32(data + 4);
  // The count is compared with the size divided by 12, not multiplied out, so a huge count cannot
  // overflow its way past the test. For 44 bytes only a count of 3 passes, and 45 bytes fail
  // whatever the count.
  if (count < 0 || size_t(count) != (size - 8) / 12 || (size - 8) % 12 != 0) return false;
  // The caller's list is emptied only once the message has passed, so a refused one leaves it as
  // it was.
  out->clear();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 8 + 12 * i;
    out->push_back({get32(e), geti32(e + 4), geti32(e + 8)});
  }
  return true;
}

std::vector<uint8_t> MpWriteChat(const std::string& text, bool toTeam) {
  // The size word has 16 bits, and 12 bytes go to the 8 in front of the text and the 4 zeros
  // behind it.
  const size_t most = 65535 - 12;
  // The text ends at the first of three limits: its own length, the room in the message, or a zero
  // inside it, where the reader would stop anyway.
  const size_t length = std::min({text.size(), most, strnlen(text.c_str(), text.size())});
  std::vector<uint8_t> b;
  put16(b, kMpMsgChat), put16(b, uint16_t(length + 12)), put32(b, toTeam ? 1u : 0u);
  b.insert(b.end(), text.begin(), text.begin() + length);
  // Growing the buffer appends the closing zeros. "hello" gives 8 + 5 + 4 = 17 bytes.
  b.resize(length + 12, 0);
  return b;
}

bool MpReadChat(const uint8_t* data, size_t size, std::string* text, bool* toTeam) {
  // At least 9 bytes means one byte of text area, so the subtraction below is 1 or more. If that
  // byte is zero, the message is valid and its text is empty.
  if (!headerIs(data, size, kMpMsgChat, 9)) return false;
  *toTeam = (get32(data + 4) & 1) != 0;
  const char* p = reinterpret_cast<const char*>(data + 8);
  text->assign(p, strnlen(p, size - 8));
  return true;
}

std::vector<uint8_t> MpWriteLobbyScores(const std::vector<MpScoreEntry>& entries) {
  std::vector<uint8_t> b;
  // The count takes 16 bits here, not 32 as in the roster, so entries start at offset 6. Two
  // entries make 30 bytes. Entries are read byte by byte, so their alignment does not matter.
  put16(b, kMpMsgScores), put16(b, uint16_t(6 + 12 * entries.size())), put16(b, uint16_t(entries.size()));
  for (const MpScoreEntry& e : entries) put32(b, e.player), put32(b, e.kills), put32(b, e.suicides);
  return b;
}

bool MpReadLobbyScores(const uint8_t* data, size_t size, std::vector<MpScoreEntry>* out) {
  if (!headerIs(data, size, kMpMsgScores, 6)) return false;
  const int16_t count = geti16(data + 4);
  if (count < 0 || (size - 6) % 12 != 0 || size_t(count) != (size - 6) / 12) return false;
  out->clear();
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + 12 * i;
    out->push_back({get32(e), geti32(e + 4), geti32(e + 8)});
  }
  return true;
}

// ---- the lobby ------------------------------------------------------------------------

MpLobbyState& MpLobby() {
  static MpLobbyState state;
  return state;
}

// The lists, the options lock, the between-rounds mark and the number of rounds played are left
// alone, so they carry over from one visit to the lobby to the next.
void MpLobbyEnter(CQMultiplayerGame* game) {
  MpLobbyState& l = MpLobby();
  l.game = game;
  l.rostersDirty = true;
  l.launchDue = l.rosterDistributed = l.kicked = l.scoresChanged = false;
  // Until MpLobbyPublish succeeds again, MpLobbySetState refuses, and so does MpLobbySetSkin
  // outside a team game.
  l.published = false;
  l.nextGroupRefresh = 0.0f;
  l.chat.assign(1, "   ");
}

uint32_t MpLobbyVersionNumber() {
  uint16_t w[4] = {1, 0, 0, 0};
  if (!platSysProgramVersion(w)) return 0;
  // Only the last two of the four version words are used: 1, 0, 2, 5 gives 0x00020005. A failed
  // query gives 0.
  return uint32_t(w[2]) << 16 | w[3];
}

QNetSessionInfo MpLobbySessionInfo(const char* name, uint32_t maxPlayers) {
  QNetSessionInfo info{};
  info.index = -1;
  // A request outside the range is moved to its nearest end: 1 becomes 2 and 20 becomes 8.
  info.maxPlayers = std::clamp<uint32_t>(maxPlayers, 2, 8);
  info.user[1] = MpLobbyVersionNumber();
  info.user[3] = kMpSessionOpen;
  std::snprintf(info.name, sizeof info.name, "%s", name ? name : "");
  return info;
}

bool MpLobbySetSessionStatus(uint32_t status) {
  if (!qNetIsHost()) return false;
  QNetSessionInfo info{};
  info.index = -1;
  // The current settings are fetched first, so that the session's name, player limit and other
  // words go back unchanged with the new status.
  if (!qNetGetSessionSettings(&info)) return false;
  if (info.user[3] == status) return true;
  info.user[3] = status;
  return qNetSetSessionSettings(&info);
}

void MpLobbyRegisterHandlers() {
  for (const Handler& h : kHandlers) qNetAddHandler(h.type, h.fn, 2);
}

void MpLobbyRemoveHandlers() {
  // MpLobbyLaunch calls this before the mission loads, so the handlers must be registered again
  // for the next lobby.
  for (const Handler& h : kHandlers) qNetRemoveHandler(h.type, h.fn);
}

bool MpLobbyPublish(int skin, int roundsWon, int rank) {
  MpLobbyState& l = MpLobby();
  const bool teams = l.game && l.game->IsTeamGame();
  skin = skinOrNone(skin);
  // Picks the lowest skin from 1 to 8 that no entry in the game's team list uses: with 1, 2 and 4
  // taken it is 3. With all eight taken, or no game bound, it stays 1. In a team game a skin of 0
  // is published as it is.
  if (skin == 0 && !teams) {
    skin = 1;
    for (int s = 1; s <= 8 && l.game; ++s) {
      bool used = false;
      for (const auto& t : l.game->teams) used = used || t->skin == s;
      if (!used) {
        skin = s;
        break;
      }
    }
  }
  // The record is kept because each publication replaces the whole of the player's data; a later
  // change of state or skin alters one field here and sends everything again.
  l.local = MpLobbyRecord{skin, kMpStateEntered, roundsWon, rank};
  const std::vector<uint8_t> b = MpWriteLobbyRecord(l.local);
  l.published = qNetSetPlayerData(qNetGetLocalPlayer(), b.data(), uint32_t(b.size()));
  return l.published;
}

bool MpLobbySetState(int state) {
  MpLobbyState& l = MpLobby();
  if (!l.published) return false;
  // The range is not tested here; the receiving side reads a state outside its range as not ready.
  l.local.state = state;
  const std::vector<uint8_t> b = MpWriteLobbyRecord(l.local);
  return qNetSetPlayerData(qNetGetLocalPlayer(), b.data(), uint32_t(b.size()));
}

bool MpLobbySetSkin(int skin) {
  MpLobbyState& l = MpLobby();
  skin = skinOrNone(skin);
  if (skin == 0) return false;
  // In a team game the skin belongs to the team, so the change goes into the group data at offset
  // 4 and holds for all its members. Without a team there is nothing to change.
  if (l.game && l.game->IsTeamGame()) {
    const DPID team = localGroup();
    return team != 0 && writeTeamField(team, 4, skin);
  }
  if (!l.published) return false;
  l.local.skin = skin;
  const std::vector<uint8_t> b = MpWriteLobbyRecord(l.local);
  return qNetSetPlayerData(qNetGetLocalPlayer(), b.data(), uint32_t(b.size()));
}

void MpLobbyRebuildRosters() {
  MpLobbyState& l = MpLobby();
  CQMultiplayerGame* game = l.game;
  if (!game) return;
  // Indexes the host distributed survive a rebuild; before that they follow
  // the enumeration order.
  std::map<DPID, int32_t> kept;
  if (l.rosterDistributed)
    for (const auto& p : game->players) kept[p->playerId] = p->index;
  // The old indexes must have been collected by now, since this drops the records they come from.
  game->ClearPlayers();
  int32_t counter = 1;
  for (const PlayerSeen& seen : players()) {
    CQMpPlayer* p = game->AddPlayer(seen.id, seen.name.c_str());
    p->teamId = seen.group;
    p->host = seen.host;
    const std::vector<uint8_t> data = dataOf(seen.id);
    const MpPlayerDataView v = MpReadPlayerData(data.data(), data.size());
    // A player whose data has not arrived is still listed, with skin 1 and not ready.
    p->skin = v.present ? v.skin : 1;
    p->readyState = v.present && v.kind == 1 ? v.state : kMpStateNotReady;
    p->kills = p->suicides = 0;
    // Rounds won and rank count only between the rounds of a series; otherwise what a player still
    // publishes from before is ignored.
    p->roundsWon = l.betweenRounds && v.kind == 1 ? v.roundsWon : 0;
    p->rank = l.betweenRounds && v.kind == 1 ? v.rank : 0;
    auto k = kept.find(seen.id);
    p->index = k != kept.end() ? k->second : counter;
    // The counter moves on for players with a kept index too, so a newcomer's index is its place
    // in the enumeration: third in the walk gets 3.
    ++counter;
  }
  if (game->IsTeamGame()) {
    game->ClearTeams();
    for (const auto& [id, name] : groups()) {
      CQMpTeam* t = game->AddTeam(id, name.c_str());
      const std::vector<uint8_t> data = dataOf(id);
      MpTeamData d;
      // Group data that is missing or too short leaves the team with the values AddTeam gave it.
      if (MpReadTeamData(data.data(), data.size(), &d)) {
        t->skin = d.skin;
        t->side = d.side;
        t->roundsWon = d.roundsWon;
      }
      t->rank = 0;
    }
  }
  l.rostersDirty = false;
}

bool MpLobbySendSettings() {
  MpLobbyState& l = MpLobby();
  if (!qNetIsHost()) return false;
  // Works on a copy, so the lock bit enters the message without changing the lists behind the
  // check boxes.
  MpSettings s = l.lists;
  s.flags = settingsWord(s.flags, l.optionsLocked);
  const std::vector<uint8_t> b = MpWriteSettings(s);
  return qNetSend(b.data(), uint32_t(b.size()), 1, 0) != 0;
}

void MpLobbyApplySettings() {
  MpLobbyState& l = MpLobby();
  if (!l.game) return;
  CQMultiplayerGame& g = *l.game;
  // The lock comes from optionsLocked and not from the lists, so that mark must be up to date
  // before this call. Rounds, game kind and salvage award are not copied here but in
  // MpLobbyLaunch.
  g.settings = settingsWord(l.lists.flags, l.optionsLocked);
  g.mapValue = l.lists.mapValue;
  g.scoreLimitValue = l.lists.scoreLimit;
  g.timeLimitValue = l.lists.timeLimit;
  g.tonnageValue = l.lists.tonnage;
}

void MpLobbyLaunch() {
  MpLobbyState& l = MpLobby();
  if (!l.game) return;
  CQMultiplayerGame& g = *l.game;
  // The host sends the roster first, because its arrival is what makes the clients launch. Clients
  // skip this block and run the rest with the settings they last accepted.
  if (qNetIsHost()) {
    std::vector<MpRosterEntry> roster;
    for (const auto& p : g.players) roster.push_back({p->playerId, p->index, g.GetSide(p->playerId)});
    const std::vector<uint8_t> b = MpWriteRoster(roster);
    qNetSend(b.data(), uint32_t(b.size()), 1, 0);
    l.rosterDistributed = true;
  }
  // 1. The rules into the record.
  const MpSettings& s = l.lists;
  MpLobbyApplySettings();
  g.SetScoreLimitValue(s.scoreLimit);
  // Reads the word MpLobbyApplySettings has just written, so that call must stay ahead of the
  // switches below.
  const uint32_t f = g.settings;
  g.respawn = (f & kMpSetRespawn) != 0;
  g.mobileFieldBases = (f & kMpSetMobileFieldBases) != 0;
  g.stock = (f & kMpSetStock) != 0;
  g.unlimitedAmmo = (f & kMpSetUnlimitedAmmo) != 0;
  g.externalCameras = (f & kMpSetExternalCameras) != 0;
  g.jumpJets = (f & kMpSetJumpJets) != 0;
  g.radar = (f & kMpSetRadar) != 0;
  g.tonnageLimit = s.tonnage;
  g.timeLimit = static_cast<float>(s.timeLimit);
  g.salvageAward = s.salvageAward;
  g.rounds = s.rounds;
  g.gameKind = s.gameKind;
  // 2.
  MpLobbyRemoveHandlers();
  // 3. The round clock counts down only with a time limit.
  if (s.timeLimit < 1000)
    gUnload.SetRoundClock(static_cast<float>(s.timeLimit) * 60.0f, true);
  else
    gUnload.SetRoundClock(0.0f, false);
  // 4. Database and mission from the map value.
  g.databaseId = s.mapValue & 0xFF;
  // A map value of 0x0203 gives database 3 and mission 2.
  g.missionIndex = (s.mapValue >> 8) & 0xFF;
  // 5.
  g.SetRosterText(MpHostDialogRosterLines(g.IsTeamGame()));
  // 6.
  if (g.rounds > 1) g.ResetForNewSeries(l.roundsPlayed > 0);
  // 7.
  MultiplayerStateLoad();
}

// The handlers only set marks, and the work is done here, outside qNetPump, since a launch removes
// the very handlers that asked for it. A kick comes first and returns, so no launch follows in the
// same call.
void MpLobbyUpdate(float) {
  MpLobbyState& l = MpLobby();
  if (l.kicked) {
    // Each mark is cleared before its call, so the same request is not carried out twice.
    l.kicked = false;
    MpHostDialogCancel();
    return;
  }
  if (l.launchDue) {
    l.launchDue = false;
    MpLobbyLaunch();
  }
}

bool MpLobbySendChat(const std::string& text, bool toTeam) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  const std::vector<uint8_t> b = MpWriteChat(t, toTeam);
  bool sent = false;
  if (!toTeam) {
    sent = qNetSend(b.data(), uint32_t(b.size()), 0, 0) != 0;
  } else if (const DPID team = localGroup()) {
    sent = qNetSend(b.data(), uint32_t(b.size()), 0, team) != 0;
  }  // team chat without a team stays on this machine
  // The local echo goes through the receiving handler with the bytes just built, so the sender
  // sees the line as others do. It appears even when the send failed; the return value speaks for
  // the send alone.
  MpLobbyOnChat(qNetGetLocalPlayer(), reinterpret_cast<const NetMessageHeader*>(b.data()));
  return sent;
}

DPID MpLobbyCreateTeam(const char* name, int skin, bool join, int side) {
  MpLobbyState& l = MpLobby();
  const DPID id = qNetCreateGroup(name);
  if (id == 0) return 0;
  MpTeamData d{skinOrNone(skin), side >= 0 && side <= 7 ? side : 0, 0};
  const std::vector<uint8_t> b = MpWriteTeamData(d);
  qNetSetGroupData(id, b.data(), uint32_t(b.size()));
  // The team is entered in the local record at once, without waiting for the next rebuild.
  if (l.game) {
    CQMpTeam* t = l.game->AddTeam(id, name);
    t->skin = d.skin;
    t->side = d.side;
  }
  // Joining comes after the group data is set. The id is returned even when the join fails,
  // because the team exists by then.
  if (join) MpLobbyJoinTeam(id);
  return id;
}

bool MpLobbyJoinTeam(DPID team) {
  MpLobbyState& l = MpLobby();
  const DPID me = qNetGetLocalPlayer();
  if (const DPID current = localGroup()) {
    // Joining the team one is already in succeeds without leaving it, so the other machines see no
    // change.
    if (current == team) return true;
    qNetRemovePlayerFromGroup(current, me);
  }
  if (qNetAddPlayerToGroup(team, me) != 1) return false;
  if (l.game)
    if (CQMpPlayer* p = l.game->FindPlayer(me)) p->teamId = team;
  return true;
}

bool MpSessionHasGroup(DPID team) {
  std::vector<PlatNetGroupInfo> standing;
  PlatNet* net = qNetGetDirectPlay();
  // A failed query counts as no group, so MpLobbyRemoveTeam then destroys nothing and only asks
  // for a rebuild.
  if (!net || platNetGroups(net, &standing) != kPlatNetOk) return false;
  return std::any_of(standing.begin(), standing.end(), [&](const PlatNetGroupInfo& g) { return g.id == team; });
}

bool MpLobbyRemoveTeam(DPID team) {
  if (!qNetIsHost()) return false;
  if (!MpSessionHasGroup(team)) {
    MpLobby().rostersDirty = true;
    return false;
  }
  // Members are taken out before the group is destroyed. The loop runs over a snapshot, so the
  // removals do not disturb it.
  for (const PlayerSeen& p : players())
    if (p.group == team) qNetRemovePlayerFromGroup(team, p.id);
  const bool ok = qNetDestroyGroup(team);
  MpLobby().rostersDirty = true;
  return ok;
}

void MpLobbyWriteTeamRounds() {
  MpLobbyState& l = MpLobby();
  if (!qNetIsHost() || !l.game) return;
  // Only the field at offset 12 is rewritten, so each team keeps the skin and side held in its
  // group data.
  for (const auto& t : l.game->teams) writeTeamField(t->teamId, 12, t->roundsWon);
}

void MpLobbyDestroyTeams() {
  if (!qNetIsHost()) return;
  for (const auto& g : groups()) MpLobbyRemoveTeam(g.first);
}

bool MpLobbyRefreshHostGroup(float now) {
  MpLobbyState& l = MpLobby();
  if (!qNetIsHost() || !l.game || !l.game->IsTeamGame() || now < l.nextGroupRefresh) return false;
  const DPID team = localGroup(), me = qNetGetLocalPlayer();
  if (team == 0) return false;
  // The next time is set before the outcome is known, so a failed rejoin waits as well. After a
  // refresh at 12.0 s, calls before 17.0 s do nothing.
  l.nextGroupRefresh = now + kMpGroupRefreshSeconds;
  qNetRemovePlayerFromGroup(team, me);
  return qNetAddPlayerToGroup(team, me) == 1;
}

bool MpLobbyKick(DPID player) {
  // Tested ahead of the host check, so a client that picks itself gets the box too.
  if (player == qNetGetLocalPlayer()) {
    GameMessageBox(0, 680, 705);
    return false;
  }
  return qNetIsHost() && qNetDestroyPlayer(player);
}

std::string MpLobbyPilotName(const char* name) {
  static const char kRefused[] = ":|\\<>/?\"*";
  std::string kept;
  // The limit counts kept characters only, so refused ones use up none of the 16: "Ace/One"
  // becomes "AceOne". A null name leaves the text empty.
  for (const char* p = name; p && *p && kept.size() < 16; ++p)
    if (!std::strchr(kRefused, *p)) kept.push_back(*p);
  return PilotCleanName(trimmed(kept).c_str());
}

CQPilot* MpLobbyPilot(const char* lobbyName) {
  const std::string name = MpLobbyPilotName(lobbyName);
  return name.empty() ? nullptr : PilotCreate(name.c_str());
}

// ---- handlers ------------------------------------------------------------------------------

void MpLobbyOnRosterChange(DPID, const NetMessageHeader*) { MpLobby().rostersDirty = true; }

void MpLobbyOnPlayerLeft(DPID sender, const NetMessageHeader*) {
  MpLobbyState& l = MpLobby();
  if (l.game) {
    // The player stays in the record, marked as departed and without kills or rounds won, until
    // the next rebuild drops the entry.
    l.game->SetKills(sender, 0);
    if (CQMpPlayer* p = l.game->FindPlayer(sender)) {
      p->departed = 1;
      p->roundsWon = 0;
    }
  }
  l.rostersDirty = true;
}

void MpLobbyOnKicked(DPID sender, const NetMessageHeader*) {
  // The layer reports the local player's own end; the same type sent by a
  // peer is not a kick.
  if (sender == 0 || sender != qNetGetLocalPlayer()) return;
  GameMessageBox(0, 680, 707);
  // Leaving the lobby waits for MpLobbyUpdate, because this runs inside the message pump.
  MpLobby().kicked = true;
}

void MpLobbyOnHostChanged(DPID sender, const NetMessageHeader*) {
  MpLobbyState& l = MpLobby();
  if (qNetIsHost()) MpHostDialogOptionsChanged();
  if (l.game) l.game->statusSender = sender;
  l.rostersDirty = true;
  // A machine that has just become host opens the session again. Between the rounds of a series
  // the status is left as it stands.
  if (!l.betweenRounds && qNetIsHost()) MpLobbySetSessionStatus(kMpSessionOpen);
}

void MpLobbyOnChat(DPID sender, const NetMessageHeader* m) {
  std::string text;
  bool toTeam = false;
  // Chat is accepted from whoever sent it, unlike settings, rosters and scores, which must come
  // from the host.
  if (!m || !MpReadChat(bytesOf(m), m->size, &text, &toTeam)) return;
  const char* name = qNetGetPlayerName(sender);
  // Formatted wide, then cut: a long name still gets its line.
  char line[512];
  if (qLocFormat(line, sizeof line, toTeam ? 3907 : 3908, name ? name : "") <= 0) line[0] = 0;
  line[kMpChatHeaderWidth - 1] = 0;
  // Each message takes two lines, the header and the text, so a history of 100 lines holds about
  // 50 messages.
  addChatLine(line);
  addChatLine(text);
}

void MpLobbyOnSettings(DPID sender, const NetMessageHeader* m) {
  MpLobbyState& l = MpLobby();
  MpSettings s;
  // Sender, layout and values are all checked before the first assignment, so a refused message
  // changes nothing and settings are never half applied.
  if (!m || !fromHost(sender) || !MpReadSettings(bytesOf(m), m->size, &s) || !MpSettingsAcceptable(s)) return;
  // Taken before the overwrite below, so that the last step runs only when the lock goes from off
  // to on and not for each later message with the lock still set.
  const bool wasLocked = l.optionsLocked;
  // 1-2.
  l.lists = s;
  l.lists.flags &= kKnownSettings;
  // Must come before MpLobbyApplySettings, which builds the record's settings word from this mark.
  l.optionsLocked = (s.flags & kMpSetOptionsLocked) != 0;
  MpLobbyApplySettings();
  MpHostDialogOptionsChanged();
  // 3.
  l.rostersDirty = true;
  // 4.
  if (l.optionsLocked && !wasLocked) {
    // Game kind 0 is played without teams, the others with them.
    if (l.game) l.game->teamGame = s.gameKind != 0;
    l.teamChatShown = s.gameKind != 0;
    qNetEnumPlayers();
    MpHostDialogCheckLabVehicle();
  }
}

void MpLobbyOnRoster(DPID sender, const NetMessageHeader* m) {
  MpLobbyState& l = MpLobby();
  std::vector<MpRosterEntry> entries;
  if (!m || !fromHost(sender) || !MpReadRoster(bytesOf(m), m->size, &entries)) return;
  if (l.game)
    for (const MpRosterEntry& e : entries)
      if (CQMpPlayer* p = l.game->FindPlayer(e.player)) p->index = e.index >= 1 && e.index <= 8 ? e.index : 0;
  // From here on a rebuild keeps the indexes the host gave out instead of numbering the players
  // anew.
  l.rosterDistributed = true;
  // Only a mark: MpLobbyUpdate launches after the pump has returned.
  l.launchDue = true;
}

void MpLobbyOnScores(DPID sender, const NetMessageHeader* m) {
  MpLobbyState& l = MpLobby();
  std::vector<MpScoreEntry> entries;
  if (!m || !l.game || !fromHost(sender) || !MpReadLobbyScores(bytesOf(m), m->size, &entries)) return;
  for (const MpScoreEntry& e : entries) {
    // Totals are set, not added, so receiving the same message twice gives the same scores.
    // UpdateScores runs once, after all entries are in.
    l.game->SetKills(e.player, e.kills);
    l.game->SetSuicides(e.player, e.suicides);
  }
  l.game->UpdateScores(true);
  l.scoresChanged = true;
}

std::string MpTrimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t a = s.find_first_not_of(blanks);
  // A text of blanks alone must end here, because there is no first position to cut from. For " hi
  // " the first kept position is 1 and the last 2, which gives a length of 2.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}
