// The lobby protocol: what the machines of a session share before a round
// (session user words, player data, team group data and the four lobby
// messages), each record's writer and reader, and what every machine does
// with them. The lobby screen shows this module's state and calls its
// operations; the handlers run inside qNetPump on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qnet.h"

class CQMultiplayerGame;

// Message types of the lobby.
enum : uint16_t {
  kMpMsgScores = 20,
  kMpMsgRoster = 30,
  kMpMsgChat = 31,
  kMpMsgSettings = 32,
};

// Session status (user word 4).
enum : uint32_t { kMpSessionOpen = 1, kMpSessionInGame = 2, kMpSessionLocked = 3 };

// A player's lobby state (kind-1 record, offset 8).
enum : int32_t {
  kMpStateEntered = 0,
  kMpStateInLab = 1,
  kMpStateInSalvage = 2,
  kMpStateInOptions = 3,
  kMpStateNotReady = 4,
  kMpStateReady = 5,
};

constexpr uint32_t kMpLobbyRecordSize = 28, kMpTeamDataSize = 20, kMpSettingsSize = 24;
constexpr size_t kMpChatHistory = 100;  // lines the chat list keeps
constexpr int kMpChatHeaderWidth = 64;  // the "< name to all >" line, terminator included
constexpr float kMpGroupRefreshSeconds = 5.0f;

// ---- records -----------------------------------------------------------------------

// Player data, kind 1: the lobby record.
struct MpLobbyRecord {
  int32_t skin = 0;  // 1 .. 8, 0 none
  int32_t state = kMpStateEntered;
  int32_t roundsWon = 0;
  int32_t rank = 0;
};
std::vector<uint8_t> MpWriteLobbyRecord(const MpLobbyRecord& r);

// What a player's published data says, whatever its kind: present when it has
// at least 8 bytes; the skin from offset 4 (outside 1 .. 8: 0), and for a
// kind-1 record the state (outside 0 .. 5: not ready), rounds won and rank.
struct MpPlayerDataView {
  bool present = false;
  int32_t kind = 0;
  int32_t skin = 0;
  int32_t state = kMpStateNotReady;
  int32_t roundsWon = 0;
  int32_t rank = 0;
};
MpPlayerDataView MpReadPlayerData(const uint8_t* data, size_t size);

// Player data, kind 2: the configuration a player takes into the mission.
struct MpConfigRecord {
  int32_t skinIndex = 0;  // among the chassis's skins
  int32_t chassis = 0;    // 0 .. 24
  std::vector<uint8_t> netRecord;  // starts with its own 16-bit length
};
std::vector<uint8_t> MpWriteConfigRecord(const MpConfigRecord& r);
// False (missing) for another kind, fewer than 12 bytes, a chassis outside
// 0 .. 24, or a network record whose length word is under 2 or runs past the data.
bool MpReadConfigRecord(const uint8_t* data, size_t size, MpConfigRecord* out);

// A team's group data.
struct MpTeamData {
  int32_t skin = 0;  // 1 .. 8
  int32_t side = 0;  // 0 .. 7
  int32_t roundsWon = 0;
};
std::vector<uint8_t> MpWriteTeamData(const MpTeamData& t);
// False for fewer than 20 bytes; a skin outside 1 .. 8 reads as 0, a side
// outside 0 .. 7 as 0.
bool MpReadTeamData(const uint8_t* data, size_t size, MpTeamData* out);

// Message 32: the host's settings.
struct MpSettings {
  uint32_t flags = 0;
  int16_t mapValue = 256;
  int16_t scoreLimit = 5;
  int16_t timeLimit = 10;
  int16_t tonnage = 55;
  int16_t gameKind = 0;
  int16_t rounds = 1;
  int32_t salvageAward = 0;
};
std::vector<uint8_t> MpWriteSettings(const MpSettings& s);
// False unless the bytes are a whole message 32.
bool MpReadSettings(const uint8_t* data, size_t size, MpSettings* out);
// Whether every value is one the lobby's lists offer.
bool MpSettingsAcceptable(const MpSettings& s);

// Message 30: the roster the host launches with.
struct MpRosterEntry {
  DPID player = 0;
  int32_t index = 0;
  int32_t side = 0;
};
std::vector<uint8_t> MpWriteRoster(const std::vector<MpRosterEntry>& entries);
// False unless the count is 0 or more and the size is exactly 8 + 12 x count.
bool MpReadRoster(const uint8_t* data, size_t size, std::vector<MpRosterEntry>* out);

// Message 31: chat. The text is cut where the message could no longer hold it.
std::vector<uint8_t> MpWriteChat(const std::string& text, bool toTeam);
// False under 9 bytes; the text ends at its zero or at the message's end.
bool MpReadChat(const uint8_t* data, size_t size, std::string* text, bool* toTeam);

// Message 20: scores. The lobby keeps its own copy of this pair (the mission's
// messages use the same layout).
struct MpScoreEntry {
  DPID player = 0;
  int32_t kills = 0;
  int32_t suicides = 0;
};
std::vector<uint8_t> MpWriteLobbyScores(const std::vector<MpScoreEntry>& entries);
// False unless the count is 0 or more and the size is exactly 6 + 12 x count.
bool MpReadLobbyScores(const uint8_t* data, size_t size, std::vector<MpScoreEntry>* out);

// ---- the lobby -----------------------------------------------------------------------

// What the lobby screen and the handlers share.
struct MpLobbyState {
  CQMultiplayerGame* game = nullptr;
  MpSettings lists;  // the values the lobby's lists and check boxes show
  bool betweenRounds = false;
  bool optionsLocked = false;
  bool rostersDirty = false;
  bool launchDue = false;
  bool rosterDistributed = false;
  bool kicked = false;
  bool scoresChanged = false;
  bool teamChatShown = false;
  int32_t roundsPlayed = 0;  // rounds of the current series already played
  float nextGroupRefresh = 0.0f;
  bool published = false;  // the local kind-1 record is published
  MpLobbyRecord local;
  std::vector<std::string> chat;  // newest last, at most kMpChatHistory lines
};

// The lobby's state (one per program).
MpLobbyState& MpLobby();
// On entering the lobby: binds the game record and clears the marks.
void MpLobbyEnter(CQMultiplayerGame* game);

// The program's version number as sessions carry it (user word 2).
uint32_t MpLobbyVersionNumber();
// What a hosted session carries: the name, 2 .. 8 players, user word 2 the
// version number, user word 4 open, words 1 and 3 zero.
QNetSessionInfo MpLobbySessionInfo(const char* name, uint32_t maxPlayers);
// Sets user word 4 (host only; nothing when it already has that value).
bool MpLobbySetSessionStatus(uint32_t status);

void MpLobbyRegisterHandlers();
void MpLobbyRemoveHandlers();

// Publishes the local player's kind-1 record; a skin of 0 without teams takes
// the first skin no team uses.
bool MpLobbyPublish(int skin, int roundsWon, int rank);
bool MpLobbySetState(int state);
bool MpLobbySetSkin(int skin);

// Rebuilds the record's players (and, in a team game, teams) from the
// session's players, groups and their data.
void MpLobbyRebuildRosters();

// Host: message 32 from the lobby's lists.
bool MpLobbySendSettings();
// The record's settings from the lobby's lists (every receiver of message 32,
// and the host when its ready box changes).
void MpLobbyApplySettings();

// Host after START, a client once the roster came.
void MpLobbyLaunch();
// Once per frame of the lobby: a due cancel or launch.
void MpLobbyUpdate(float now);

// Sends the trimmed text and shows it locally; false when nothing was sent.
bool MpLobbySendChat(const std::string& text, bool toTeam);

// Teams. Failing group operations leave the records as they were.
DPID MpLobbyCreateTeam(const char* name, int skin, bool join, int side);
bool MpLobbyJoinTeam(DPID team);
// Whether the session still holds the group: the engine's own list learns of
// a group's end only when its message arrives, and destroying a group that is
// gone fails with an error box.
bool MpSessionHasGroup(DPID team);
bool MpLobbyRemoveTeam(DPID team);
// Host between rounds: every team's rounds won into its group data.
void MpLobbyWriteTeamRounds();
// Host at the end of a series: every group emptied and destroyed.
void MpLobbyDestroyTeams();
// Host in a team game while its ready box changes: leaves and rejoins its team
// (at most every 5 s) so that every machine rebuilds its rosters.
bool MpLobbyRefreshHostGroup(float now);

// Host: removes another player; asking to remove oneself shows a box and keeps everyone.
bool MpLobbyKick(DPID player);

// A player name from a lobby as a pilot may be named: the name field's
// refused characters dropped, cut to 16, trimmed, and a plain file name;
// "" when nothing usable is left.
std::string MpLobbyPilotName(const char* name);
// The pilot a lobby-launched game plays as: found or created under the name
// above; null when the name leaves nothing usable (no file is named by it).
class CQPilot;
CQPilot* MpLobbyPilot(const char* lobbyName);

// The handlers (registered by MpLobbyRegisterHandlers).
void MpLobbyOnRosterChange(DPID sender, const NetMessageHeader* m);
void MpLobbyOnPlayerLeft(DPID sender, const NetMessageHeader* m);
void MpLobbyOnKicked(DPID sender, const NetMessageHeader* m);
void MpLobbyOnHostChanged(DPID sender, const NetMessageHeader* m);
void MpLobbyOnChat(DPID sender, const NetMessageHeader* m);
void MpLobbyOnSettings(DPID sender, const NetMessageHeader* m);
void MpLobbyOnRoster(DPID sender, const NetMessageHeader* m);
void MpLobbyOnScores(DPID sender, const NetMessageHeader* m);

// A typed text without the blanks at both ends.
std::string MpTrimmed(const std::string& s);
