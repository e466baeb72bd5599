// The multiplayer record: its texts, rosters, lookups by player and its part
// of the pilot file.
#include "MultiplayerGame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "GameState.h"
#include "MpScores.h"
#include "Pilot.h"
#include "qloc.h"

namespace {
constexpr int kMsgModeName = 269;
constexpr int kMsgFirstOperation = 800;
constexpr int kMsgUnknown = 3445;
// Caps only the stored value: a series with more rounds keeps its real count in memory and reads
// back as 10.
constexpr int32_t kStoredRoundsMax = 10;

// Peers publish sides and skins: only these ranges are used.
constexpr int kPlayerIndexMax = 8;
constexpr int kSkinMax = 8;

// Skin numbers come from other machines, so anything outside 1 .. 8 becomes 0 before a caller can
// use it.
int checkedSkin(int32_t skin) { return skin >= 1 && skin <= kSkinMax ? skin : 0; }

// Counters a peer's scores may have set: sums held within 32 bits.
int32_t wideSum(int64_t a, int64_t b) { return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); }
}  // namespace

CQMultiplayerGame::CQMultiplayerGame(CQPilot* pilot) : CQGameType(pilot), salvagePool(false) {}

CQMultiplayerGame::~CQMultiplayerGame() = default;

const char* CQMultiplayerGame::GetModeName() { return qLocText(kMsgModeName); }

// Each database owns two consecutive messages, mission 1 first: database 2 with mission 2 gives
// 800 + 4 + 1 = 805. The range check matters because databaseId can also come straight from the
// pilot file, which ReadFromFile does not check.
const char* CQMultiplayerGame::GetMissionTitle() {
  if (databaseId < 0 || databaseId > 3) return qLocText(kMsgUnknown);
  return qLocText(kMsgFirstOperation + databaseId * 2 + (missionIndex == 1 ? 0 : 1));
}

const char* CQMultiplayerGame::GetMissionName() {
  // One buffer serves every record, so the returned text lasts only until the next call.
  static char name[32];
  std::snprintf(name, sizeof name, "mp%d", static_cast<int>(missionIndex));
  return name;
}

// The order and width of these fields are the file format. ReadFromFile must list the same fields
// in the same order, and a new field belongs at the end so that shorter files still read.
bool CQMultiplayerGame::WriteToFile() {
  CQPilot* p = owner;
  return CQGameType::WriteToFile() && p->Put32(careerKills) && p->Put32(careerSuicides) && p->Put32(scoreLimit) &&
         p->Put32(gameKind) && p->Put32(salvageAward) && p->Put32(rounds < kStoredRoundsMax ? rounds : kStoredRoundsMax) &&
         p->PutFloat(timeLimit) && p->Put8(respawn) && p->Put8(unlimitedAmmo) && p->Put8(externalCameras) &&
         p->Put8(jumpJets) && p->Put8(radar) && p->Put8(mobileFieldBases) && p->Put32(databaseId) &&
         p->Put32(missionIndex) && p->Put8(stock) && p->Put32(tonnageLimit) && p->Put32(shotsFired);
}

bool CQMultiplayerGame::ReadFromFile() {
  CQPilot* p = owner;
  if (!CQGameType::ReadFromFile()) return false;
  // Each read stops quietly at the end of the file; later fields keep their values.
  (void)(p->Get32(&careerKills) && p->Get32(&careerSuicides) && p->Get32(&scoreLimit) && p->Get32(&gameKind) &&
      p->Get32(&salvageAward) && p->Get32(&rounds) && p->GetFloat(&timeLimit) && p->Get8(&respawn) &&
      p->Get8(&unlimitedAmmo) && p->Get8(&externalCameras) && p->Get8(&jumpJets) && p->Get8(&radar) &&
      p->Get8(&mobileFieldBases) && p->Get32(&databaseId) && p->Get32(&missionIndex) && p->Get8(&stock) &&
      p->Get32(&tonnageLimit) && p->Get32(&shotsFired));
  // The chain's own result is dropped, so a file that ends early still loads; only the pilot's
  // damage flag makes the read fail.
  return !p->Damaged();
}

// ---- the lobby's list values ----

bool CQMultiplayerGame::SetMapValue(int value) {
  // 0x203 (515) gives database 3 and mission 2. The mission part is not masked to a byte, so stray
  // higher bits make it too large and the value is refused.
  const int database = value & 0xFF, mission = value >> 8;
  if (value < 0 || database > 3 || (mission != 1 && mission != 2)) return false;
  mapValue = static_cast<int16_t>(value);
  databaseId = database;
  missionIndex = mission;
  return true;
}

void CQMultiplayerGame::SetScoreLimitValue(int value) {
  // Clamping first keeps the value within 16 bits. An input of 1500 is held as 1000 in
  // scoreLimitValue, while scoreLimit becomes INT32_MAX.
  value = std::clamp(value, 0, 1000);
  scoreLimitValue = static_cast<int16_t>(value);
  scoreLimit = value >= 1000 ? INT32_MAX : value;
}

// ---- rosters ----

CQMpScoreLine* CQMultiplayerGame::newLine(int kind) {
  // Lines are allocated one by one, so the raw pointers held by players and teams stay valid when
  // the vector grows or is reordered.
  scoreLines.push_back(std::make_unique<CQMpScoreLine>());
  scoreLines.back()->kind = kind;
  return scoreLines.back().get();
}

void CQMultiplayerGame::dropLine(CQMpScoreLine* line) {
  std::erase_if(scoreLines, [line](const std::unique_ptr<CQMpScoreLine>& l) { return l.get() == line; });
}

CQMpPlayer* CQMultiplayerGame::AddPlayer(DPID id, const char* name) {
  // A known id keeps its old name; the name passed in is ignored.
  if (CQMpPlayer* known = FindPlayer(id)) return known;
  players.push_back(std::make_unique<CQMpPlayer>());
  CQMpPlayer* p = players.back().get();
  p->playerId = id;
  p->name = name ? name : "";
  // Taken after the push, so the first player gets 1. Without teams this number is also the side,
  // and GetSide answers 0 from the ninth player on.
  p->index = static_cast<int32_t>(players.size());
  p->scoreLine = newLine(1);
  return p;
}

CQMpTeam* CQMultiplayerGame::AddTeam(DPID id, const char* name) {
  if (CQMpTeam* known = FindTeam(id)) return known;
  teams.push_back(std::make_unique<CQMpTeam>());
  CQMpTeam* t = teams.back().get();
  t->teamId = id;
  t->name = name ? name : "";
  t->scoreLine = newLine(2);
  return t;
}

CQMpPlayer* CQMultiplayerGame::FindPlayer(DPID id) const {
  for (const auto& p : players)
    if (p->playerId == id) return p.get();
  return nullptr;
}

CQMpTeam* CQMultiplayerGame::FindTeam(DPID id) const {
  // 0 marks a player without a team, so it must not match a record.
  if (id == 0) return nullptr;
  for (const auto& t : teams)
    if (t->teamId == id) return t.get();
  return nullptr;
}

CQMpTeam* CQMultiplayerGame::TeamOf(const CQMpPlayer* player) const {
  return player ? FindTeam(player->teamId) : nullptr;
}

void CQMultiplayerGame::ClearPlayers() {
  // The lines go first because the only way to find them is through the player records. Team lines
  // stay.
  for (const auto& p : players) dropLine(p->scoreLine);
  players.clear();
}

void CQMultiplayerGame::ClearTeams() {
  // Players keep their teamId, so until the team is added again TeamOf answers null and a team
  // game puts them on side 0.
  for (const auto& t : teams) dropLine(t->scoreLine);
  teams.clear();
}

void CQMultiplayerGame::SetRosterText(const std::vector<std::string>& lines) {
  rosterText.clear();
  for (const std::string& line : lines) rosterText += line + "\n";
}

// ---- lookups and changes by player ----

int CQMultiplayerGame::GetSide(DPID player) const {
  // A result of 0 is ambiguous: unknown player, no team, an index out of range, or a team whose
  // side really is 0.
  const CQMpPlayer* p = FindPlayer(player);
  if (!p) return 0;
  if (IsTeamGame()) {
    const CQMpTeam* t = TeamOf(p);
    return t ? t->Side() : 0;
  }
  return p->index >= 1 && p->index <= kPlayerIndexMax ? p->index : 0;
}

int CQMultiplayerGame::GetSkin(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  if (!p) return 0;
  if (IsTeamGame()) {
    const CQMpTeam* t = TeamOf(p);
    return t ? checkedSkin(t->skin) : 0;
  }
  return checkedSkin(p->skin);
}

int CQMultiplayerGame::GetRoundsWon(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  return p ? p->roundsWon : 0;
}

int CQMultiplayerGame::GetRank(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  return p ? p->rank : 0;
}

int CQMultiplayerGame::GetKills(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  // -1 separates an unknown player from one without kills; rounds won and rank answer 0 in both
  // cases.
  return p ? p->kills : -1;
}

int CQMultiplayerGame::GetSuicides(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  return p ? p->suicides : -1;
}

int CQMultiplayerGame::AddKills(DPID player, int n) {
  CQMpPlayer* p = FindPlayer(player);
  if (!p) return -1;
  // The sum is made in 64 bits and clamped, so a huge count from a peer cannot wrap around.
  p->kills = wideSum(p->kills, n);
  UpdateScores(true);
  return p->kills;
}

int CQMultiplayerGame::SetKills(DPID player, int n) {
  CQMpPlayer* p = FindPlayer(player);
  if (!p) return -1;
  p->kills = n;
  UpdateScores(true);
  return p->kills;
}

int CQMultiplayerGame::AddSuicide(DPID player, int n) {
  CQMpPlayer* p = FindPlayer(player);
  if (!p || p->kills <= p->suicides) return 0;
  // Suicides stop at the kills, which keeps the difference from going below zero: 3 kills, 2
  // suicides and n = 5 give min(7, 3) = 3.
  p->suicides = std::min(wideSum(p->suicides, n), p->kills);
  UpdateScores(true);
  return p->suicides;
}

int CQMultiplayerGame::SetSuicides(DPID player, int n) {
  CQMpPlayer* p = FindPlayer(player);
  if (!p) return -1;
  p->suicides = n;
  UpdateScores(true);
  return p->suicides;
}

int CQMultiplayerGame::GetScore(DPID player) {
  CQMpPlayer* p = FindPlayer(player);
  if (!p) return -1;
  // Without teams the score comes directly from the counters, with the negation in 64 bits because
  // -INT32_MIN does not fit in 32. A team score is read from the team's line, so the lines are
  // refreshed first.
  if (!IsTeamGame())
    return wideSum(p->kills, -int64_t{p->suicides});
  UpdateScores(true);
  const CQMpTeam* t = TeamOf(p);
  return t && t->scoreLine ? t->scoreLine->score : -1;
}

int CQMultiplayerGame::CountOpponents(DPID player) const {
  const int side = GetSide(player);
  int n = 0;
  for (const auto& p : players)
    if (p->playerId != player && GetSide(p->playerId) != side) ++n;
  return n;
}

int CQMultiplayerGame::AwardRoundToPlayerSide(DPID player) {
  if (!FindPlayer(player)) return 0;
  // Winners are matched by side, not by team id, so every player on that side gets the round. Only
  // player records change here; the result is how many were credited.
  const int side = GetSide(player);
  int n = 0;
  for (const auto& p : players)
    if (GetSide(p->playerId) == side) {
      ++p->roundsWon;
      ++n;
    }
  return n;
}

bool CQMultiplayerGame::IsEliminated(DPID player) const {
  const CQMpPlayer* p = FindPlayer(player);
  // An unknown player counts as eliminated, so a stale id cannot pass for a survivor.
  return !p || p->eliminated != 0;
}

bool CQMultiplayerGame::SetEliminated(DPID player) {
  CQMpPlayer* p = FindPlayer(player);
  // With respawn on nobody is eliminated. False therefore means either no change or a first
  // elimination; true means the player was already out.
  if (respawn || !p) return false;
  const bool was = p->eliminated != 0;
  p->eliminated = 1;
  return was;
}

void CQMultiplayerGame::ResetEliminations() {
  // Turns survival into kills: a survivor ends with 1 kill and no suicides, an eliminated player
  // with 0 kills. The flags themselves stay set, and the score lines are not recomputed here.
  for (const auto& p : players) {
    if (p->eliminated) {
      p->kills = 0;
    } else {
      p->kills = 1;
      p->suicides = 0;
    }
  }
}

void CQMultiplayerGame::ResetRoundState() {
  roundState = kMpRoundRunning;
  roundOver = 0;
  stateTime = 0.0f;
  roundEndTime = 0.0f;
  destroyedBase = 0;
  overtimeAnnounced = 0;
}

// ---- bases and spawn points ----

bool CQMultiplayerGame::IsBaseTarget(int baseSide) const {
  if (baseSide != 1 && baseSide != 2) return false;
  if (gameKind == 4) return true;
  // With one base, the mission index names it: in mission 2 only base 2 counts.
  if (gameKind == 3) return baseSide == missionIndex;
  return false;
}

int CQMultiplayerGame::GetSpawnBase(DPID player) const {
  // First records of separate blocks: 0, 8 and 16 start blocks of eight, and 24 starts the sixteen
  // that game kinds 0 and 1 choose among. These steps must agree with SpawnRecordCount.
  constexpr int kFreeForAll = 24, kAttackOne = 16, kFirstSide = 0, kSecondSide = 8;
  if (gameKind != 3 && gameKind != 4) return kFreeForAll;
  const CQMpTeam* t = TeamOf(FindPlayer(player));
  if (!t) return kFreeForAll;
  const bool attacks = (t->Side() & 1) != 0;
  const bool firstMission = missionIndex == 1;
  if (gameKind == 3 && attacks) return kAttackOne;
  // Defenders start at 0 in mission 1 and at 8 in mission 2. Attackers reaching the last line
  // (kind 4) get the opposite block, so the two sides never share one.
  if (!attacks) return firstMission ? kFirstSide : kSecondSide;
  return firstMission ? kSecondSide : kFirstSide;
}

void CQMultiplayerGame::ResetForNewSeries(bool keep) {
  // Items and tonnage credit survive when keep is set; the salvage pool is emptied either way.
  if (!keep) {
    items.Clear();
    tonnageCredit = static_cast<float>(tonnageLimit);
  }
  salvagePool.Clear();
}

// ---- the options the mission reads ----

// The radar option gives the players' vehicles the multiplayer sensor range.
bool GameUnlimitedSensors() {
  const CQMultiplayerGame* game = MpCurrentGame();
  return game && game->radar != 0;
}

// Without the external-cameras option a multiplayer pilot keeps the cockpit view.
bool GameLocksExternalViews() {
  const CQMultiplayerGame* game = MpCurrentGame();
  // Without a multiplayer record the answer is false, so other game types keep their external
  // views.
  return game && game->externalCameras == 0;
}

std::vector<std::string> CQMultiplayerGame::ScoreboardLines(int nameWidth, int numberWidth) {
  // Must run before the formatting, which prints the scores and order set here. The call therefore
  // changes the record, although it reads like a plain query.
  UpdateScores(true);
  FormatScoreboard(nameWidth, numberWidth);
  std::vector<std::string> lines;
  for (const auto& line : scoreLines) lines.push_back(line->text);
  return lines;
}
