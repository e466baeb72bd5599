// The rules of a multiplayer match: scores and their sort keys, ranks, the
// decision of a round, kill bookkeeping on the host, the scoreboard text,
// the bonus between rounds, series control, sides and spawn points.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AivFile.h"
#include "GameState.h"
#include "Hud.h"
#include "Mission.h"
#include "MpScores.h"
#include "Pilot.h"
#include "TrovLib.h"
#include "Vehicle.h"
#include "MpLobby.h"
#include "qnet.h"
#include "qrdr.h"

namespace {

// Kills and suicides may come from a peer's scores message: the sums are
// taken wide and held within what a score can show.
int clampScore(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Floored at zero, so 3 kills and 5 suicides score 0. Both counts are widened before the
// subtraction, which therefore cannot overflow.
int scoreOf(const CQMpPlayer& p) {
  return clampScore(std::max<int64_t>(0, int64_t{p.kills} - int64_t{p.suicides}));
}

// A formatted column cut to its width (never padded beyond what the format gives).
std::string column(const char* format, const char* name, int value, int width) {
  // The format must take a string when name is given and an int when it is null. Its trailing
  // spaces do the padding and the cut does the alignment: 12 with width 5 becomes "12" and three
  // spaces.
  char buf[512];
  if (name)
    std::snprintf(buf, sizeof buf, format, name);
  else
    std::snprintf(buf, sizeof buf, format, value);
  std::string s = buf;
  if (width < 0) width = 0;
  if (s.size() > static_cast<size_t>(width)) s.resize(static_cast<size_t>(width));
  return s;
}

// Keeps the highest value and how many share it. Starting from 0 and 0, the values 2, 1, 2 end as
// best 2, count 2.
void followBest(int value, int32_t* best, int32_t* count) {
  if (value > *best) {
    *best = value;
    *count = 1;
  } else if (value == *best) {
    ++*count;
  }
}

}  // namespace

// ---- sort keys and sides ----

uint32_t MpPlayerKey(int indexOrSide, int score, int teamScore, int roundsWon) {
  // From the top bits down: rounds won (4 bits), team score (12), own score (12), index or side
  // (3), and bit 0 clear. A plain integer comparison thus weighs rounds first. Index 2, score 5,
  // team score 0 and one round give 0x10000054. Fields are masked, so the order holds for scores
  // below 4096 and rounds below 16.
  return (static_cast<uint32_t>(indexOrSide) & 7u) << 1 | (static_cast<uint32_t>(score) & 0xFFFu) << 4 |
         (static_cast<uint32_t>(teamScore) & 0xFFFu) << 16 | (static_cast<uint32_t>(roundsWon) & 0xFu) << 28;
}

// The team's score fills both score fields and bit 0 is set. A team's line therefore sorts above
// its own players: none can outscore the sum, and bit 0 settles equality.
uint32_t MpTeamKey(int side, int score, int roundsWon) { return 1u | MpPlayerKey(side, score, score, roundsWon); }

// A side outside 0 to 8 counts as 0. Side 2 gives 4, 4 and 0xFFFFFFFA; side 0 gives 1, 0 and
// 0xFFFFFFFE, because bit 0 is kept out of the second and third masks.
MpSideMasks MpMasksForSide(int side) {
  if (side < 0 || side > 8) side = 0;
  const uint32_t team = 1u << side;
  return {team, team & ~1u, ~team & ~1u};
}

// ---- scores, ranks and rounds ----

void CQMultiplayerGame::UpdateScores(bool withRounds) {
  if (IsTeamGame()) {
    for (const auto& t : teams) {
      int64_t kills = 0, sum = 0;
      for (const auto& p : players)
        if (p->teamId == t->teamId) {
          kills += p->kills;
          // Adds scores already floored per player, so one member's suicides never eat into
          // another's kills: 3 kills beside 2 suicides sum to 3, not 1.
          sum += scoreOf(*p);
        }
      t->kills = clampScore(kills);
      const int score = clampScore(sum);
      const int rounds = withRounds ? t->roundsWon : 0;
      t->scoreLine->score = score;
      t->scoreLine->sortKey = MpTeamKey(t->Side(), score, rounds);
      // A second pass, because each player's key carries the finished team score.
      for (const auto& p : players)
        if (p->teamId == t->teamId) {
          p->scoreLine->score = scoreOf(*p);
          p->scoreLine->sortKey = MpPlayerKey(t->Side(), scoreOf(*p), score, rounds);
        }
    }
    return;
  }
  for (const auto& p : players) {
    p->scoreLine->score = scoreOf(*p);
    p->scoreLine->sortKey = MpPlayerKey(p->index, scoreOf(*p), 0, withRounds ? p->roundsWon : 0);
  }
}

// Highest key first, lines with equal keys keeping their order. The keys must be current, so
// UpdateScores comes before this.
void CQMultiplayerGame::SortLines() {
  std::stable_sort(scoreLines.begin(), scoreLines.end(),
                   [](const std::unique_ptr<CQMpScoreLine>& a, const std::unique_ptr<CQMpScoreLine>& b) {
                     return a->sortKey > b->sortKey;
                   });
}

// Needs the lines sorted, since it only compares neighbours. Ranks start at 0 and ties share one:
// keys 9, 9, 7 rank 0, 0, 2.
void CQMultiplayerGame::RankScores() {
  const int kind = IsTeamGame() ? 2 : 1;
  int position = 0, rank = 0;
  uint32_t previous = 0;
  for (const auto& line : scoreLines) {
    if (line->kind != kind) continue;
    // Drops the index or side and the team bit, so lines that differ only there are tied.
    const uint32_t key = line->sortKey >> 4;
    if (position == 0 || key != previous) rank = position;
    line->rank = rank;
    previous = key;
    ++position;
  }
  if (!IsTeamGame()) {
    for (const auto& p : players) p->rank = p->scoreLine->rank;
    return;
  }
  for (const auto& t : teams) {
    t->rank = t->scoreLine->rank;
    for (const auto& p : players)
      if (p->teamId == t->teamId) p->rank = t->rank;
  }
}

// Sides are matched by their lowest bit alone: side 0 also awards sides 2 and 4.
void CQMultiplayerGame::AwardRoundToSide(int side) {
  for (const auto& t : teams) {
    if ((t->Side() & 1) != (side & 1)) continue;
    ++t->roundsWon;
    for (const auto& p : players)
      if (p->teamId == t->teamId) ++p->roundsWon;
  }
}

// Asks whether the round would be decided if time ran out now. The state is switched just for the
// question, because DecideRound has a case that holds only at time-up, and is then put back.
int32_t CQMultiplayerGame::TimeUpState() {
  const int32_t was = roundState;
  roundState = kMpRoundTimeUp;
  const bool decided = IsRoundDecided();
  roundState = was;
  return decided ? kMpRoundTimeUp : kMpRoundOvertime;
}

// Base results come before scores. Without apply no round is awarded, but the score case still
// rewrites keys, line order and ranks.
bool CQMultiplayerGame::DecideRound(bool apply) {
  bool decided = false;
  if (gameKind == 3 && roundState == kMpRoundTimeUp && destroyedBase == 0) {
    decided = true;
    if (apply) AwardRoundToSide(0);  // the defenders held
  } else if (gameKind >= 2 && destroyedBase != 0) {
    decided = true;
    if (apply) {
      // Base 1 gives the round to side 1 in mission index 1, any other base to side 1 in mission
      // index 2; in the remaining combinations side 0 takes it.
      const int side = destroyedBase == 1 ? (missionIndex == 1 ? 1 : 0) : (missionIndex == 2 ? 1 : 0);
      AwardRoundToSide(side);
    }
  } else {
    // Rounds stay out of the keys here, so that earlier wins cannot decide this round. Each of the
    // three steps relies on the one before.
    UpdateScores(false);
    SortLines();
    RankScores();
    int leaders = 0;
    if (IsTeamGame()) {
      for (const auto& t : teams)
        if (t->rank == 0) ++leaders;
    } else {
      for (const auto& p : players)
        if (p->rank == 0 && !p->departed) ++leaders;
    }
    // A shared lead leaves the round undecided. The award below does not wait for a decision: with
    // apply, each tied leader gets the round.
    decided = leaders == 1;
    if (apply) {
      if (IsTeamGame()) {
        for (const auto& t : teams) {
          if (t->rank != 0) continue;
          ++t->roundsWon;
          for (const auto& p : players)
            if (p->teamId == t->teamId && !p->departed) ++p->roundsWon;
        }
      } else {
        for (const auto& p : players)
          if (p->rank == 0 && !p->departed) ++p->roundsWon;
      }
    }
  }
  // Puts rounds back into the keys, so the order and ranks left behind are those of the series,
  // with this round's award counted.
  if (apply) {
    UpdateScores(true);
    SortLines();
    RankScores();
  }
  return decided;
}

// ---- the scoreboard ----

void CQMultiplayerGame::FormatScoreboard(int nameWidth, int numberWidth) {
  // Despite the name, bestScore holds rounds won here. ControlSeries and SecondBestRounds work
  // from these two values, so the scoreboard must be formatted before them.
  bestScore = 0;
  bestCount = 0;
  char text[512];
  if (IsTeamGame()) {
    for (const auto& t : teams) {
      std::snprintf(text, sizeof text, "%s (Rounds Won: %d)", t->name.c_str(), static_cast<int>(t->roundsWon));
      t->scoreLine->text = text;
      followBest(t->roundsWon, &bestScore, &bestCount);
      for (const auto& p : players) {
        if (p->teamId != t->teamId) continue;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(p->kills));
        // The rounds column shows the team's wins, not the player's own. The kills come last and
        // are not cut.
        p->scoreLine->text = column("  %s                  ", p->name.c_str(), 0, nameWidth) + " " +
                             column("%d             ", nullptr, t->roundsWon, numberWidth) +
                             column("%d             ", nullptr, scoreOf(*p), numberWidth) + text;
      }
    }
  } else {
    for (const auto& p : players) {
      followBest(p->roundsWon, &bestScore, &bestCount);
      std::snprintf(text, sizeof text, "%d", static_cast<int>(p->kills));
      p->scoreLine->text = column("%s                        ", p->name.c_str(), 0, nameWidth) + " " +
                           column("%d             ", nullptr, p->roundsWon, numberWidth) +
                           column("%d             ", nullptr, scoreOf(*p), numberWidth) + text;
    }
  }
  SortLines();
}

// Skips every value equal to bestScore, so wins of 3, 3, 1 give 1; 0 when nobody else has won a
// round.
int CQMultiplayerGame::SecondBestRounds() const {
  int second = 0;
  auto consider = [&](int value) {
    if (value != bestScore && value > second) second = value;
  };
  if (IsTeamGame())
    for (const auto& t : teams) consider(t->roundsWon);
  else
    for (const auto& p : players) consider(p->roundsWon);
  return second;
}

// ---- the bonus between rounds ----

MpRoundTable MpReadRoundTable(QRdrNode* tree, int round) {
  MpRoundTable out;
  if (!tree || tree->type != kQRdrList) return out;
  char key[32];
  std::snprintf(key, sizeof key, "round%d", round);
  auto usable = [](QRdrNode* n) { return n && n->type == kQRdrList && n->value.list && qRdrListSize(n) > 1; };
  QRdrNode* section = qRdrFindKeyAt(tree, key, 1);
  // A round without a usable section of its own falls back to the default one; without either, the
  // result keeps its initial values.
  if (!usable(section)) section = qRdrFindKeyAt(tree, "default", 1);
  if (!usable(section)) return out;
  QRdrNode* table = qRdrFindKeyAt(section, "table", 1);
  // Nine entries: the key itself and eight numbers. They are copied only when all eight are
  // finite, so a bad entry leaves the whole table at its initial values.
  if (table && table->type == kQRdrList && table->value.list && qRdrListSize(table) == 9) {
    float values[8];
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) {
      QRdrNode* e = &table->value.list[i + 1];
      ok = (e->type == kQRdrFloat || e->type == kQRdrInt) && qRdrNodeFloat(e, &values[i]) && std::isfinite(values[i]);
    }
    if (ok) std::copy(values, values + 8, out.table);
  }
  QRdrNode* salvage = qRdrFindKeyAt(section, "salvage", 1);
  // Points into the tree rather than copying, so the tree must outlive the result.
  if (salvage && salvage->type == kQRdrList && salvage->value.list) out.salvage = salvage;
  return out;
}

void CQMultiplayerGame::ApplyRoundBonus(int rank, int round) {
  // No round follows the last one, so there is nothing to prepare and the file is not read.
  if (round == rounds) return;
  QRdrNode* tree = qRdrReadFile("mprounds.qrd", nullptr);
  ApplyRoundBonusFrom(tree, rank, round);
  qRdrFree(tree);
}

void CQMultiplayerGame::ApplyRoundBonusFrom(QRdrNode* tree, int rank, int round) {
  if (round == rounds) return;
  // The award comes from the pilot file too: only the lobby's range counts.
  const float x = static_cast<float>(std::clamp(salvageAward, -6, 6)) * 0.5f;
  // The table is that of the round about to start.
  const MpRoundTable t = MpReadRoundTable(tree, round + 1);
  const size_t n = players.size();
  // Spreads the ranks over the table's eight places: two players land on 0 and 7, three on 0, 4
  // and 7 (8 is held to 7), four on 0, 2, 4 and 6. A negative rank also takes place 7.
  const int k = n == 2 ? 7 : n == 3 ? 4 : (n == 4 || n == 5) ? 2 : 1;
  const int64_t bucket64 = static_cast<int64_t>(rank) * k;
  const int b = bucket64 < 0 || bucket64 > 7 ? 7 : static_cast<int>(bucket64);
  // A positive award reads the table from the front, a negative one from the back, and the result
  // is never negative. An award of -3 makes v -1.5, which at place 0 is multiplied by entry 7.
  auto value = [&t](int i, float v) -> float {
    if (v == 0.0f) return 0.0f;
    return std::fabs(v * (v > 0.0f ? t.table[i] : t.table[7 - i]));
  };
  tonnageCredit += value(b, x);
  // Added before the pruning below, so new chassis are held to the new limit too.
  if (t.salvage) salvagePool.ReadFromReader(t.salvage);
  // Wide sums: the limit may come from a damaged pilot file and the weights from the table file.
  const float grow = value(0, std::fabs(x));
  int64_t limit = int64_t{tonnageLimit} + (grow < 1000.0f ? static_cast<int64_t>(grow) : 1000);
  // Rounds down to a multiple of 5, below zero as well: 47 becomes 45, -3 becomes -5.
  limit -= ((limit % 5) + 5) % 5;
  tonnageLimit = static_cast<int32_t>(std::clamp<int64_t>(limit, 10, 100));
  // Runs backwards so that a removal does not shift items still to be visited.
  for (int i = salvagePool.Count() - 1; i >= 0; --i) {
    CQInventoryItem* item = salvagePool.Item(i);
    if (item->GetKind() == kItemChassis && TrovLibGetTonnage(item->GetIndex()) > static_cast<float>(tonnageLimit))
      salvagePool.RemoveItem(item, std::max(item->count, 1));
  }
}

// ---- series control ----

MpSeriesStep CQMultiplayerGame::ControlSeries(int roundsPlayed, bool isHost) {
  MpSeriesStep step;
  step.shownRounds = rounds;
  // A shared lead after the last planned round adds one more round.
  if (bestCount >= 2 && roundsPlayed >= rounds) {
    ++rounds;
    step.extended = true;
    step.shownRounds = rounds;
  }
  // Ends early once the leader cannot be caught even to a tie: with 5 rounds, 3 played and wins of
  // 3 against 0, 2 left is less than 3. shownRounds keeps the planned number before rounds is cut.
  if (roundsPlayed < rounds && bestCount == 1 && rounds - roundsPlayed < bestScore - SecondBestRounds()) {
    step.shownRounds = rounds;
    rounds = roundsPlayed;
    step.endedEarly = true;
  }
  if (roundsPlayed < rounds) return step;
  step.over = true;
  if (isHost) {
    for (const auto& t : teams) {
      if (!MpSessionHasGroup(t->teamId)) continue;
      // A player who left has left its group with the session: asking the
      // session to take it out again only fails with an error box.
      for (const auto& p : players) {
        const qNetPlayerRecord* inSession = qNetFindPlayer(p->playerId);
        if (p->teamId == t->teamId && inSession && inSession->group == t->teamId)
          qNetRemovePlayerFromGroup(t->teamId, p->playerId);
      }
      qNetDestroyGroup(t->teamId);
    }
  }
  // Comes after the group clean-up, which still needs the teams and their ids.
  ClearTeams();
  teamGame = 0;
  return step;
}

// ---- the host's bookkeeping ----

bool CQMultiplayerGame::RecordKill(DPID victim, DPID killer, float now, bool (*enemiesRemain)()) {
  // Kills outside these two states change nothing, and the false return keeps MpRecordKill from
  // sending scores.
  if (roundState != kMpRoundRunning && roundState != kMpRoundOvertime) return false;
  auto setState = [&](int32_t state) {
    roundState = state;
    stateTime = now;
  };
  // Marked before enemiesRemain is asked below, so that the check already leaves the victim out.
  SetEliminated(victim);
  if (victim == killer) {
    AddSuicide(victim, 1);
    if (roundState == kMpRoundOvertime && IsRoundDecided()) setState(kMpRoundWonInOvertime);
  } else if (GetSide(victim) != GetSide(killer) && AddKills(killer, 1) >= 0) {
    // Reaching the limit ends the round only with a single leader; a tie goes to overtime instead.
    if (roundState == kMpRoundRunning && GetScore(killer) >= scoreLimit)
      setState(IsRoundDecided() ? kMpRoundScoreLimit : kMpRoundOvertime);
    if (roundState == kMpRoundOvertime && IsRoundDecided()) setState(kMpRoundWonInOvertime);
  }
  // Applies only without respawns and while the round still runs, so a score limit reached by this
  // same kill keeps its state.
  if (!respawn && roundState == kMpRoundRunning && enemiesRemain && !enemiesRemain()) {
    setState(kMpRoundNoEnemies);
    ResetEliminations();
  }
  UpdateScores(true);
  return true;
}

// Only records the result; DecideRound later turns destroyedBase into a winning side. RecordKill
// takes no kills in the state set here.
bool CQMultiplayerGame::OnBaseDestroyed(int baseSide, float now) {
  if (gameKind < 2 || !IsBaseTarget(baseSide)) return false;
  roundState = kMpRoundBaseDestroyed;
  destroyedBase = baseSide;
  stateTime = now;
  return true;
}

// ---- spawn points ----

void MpSpawnIndexOffset(int i, float* x, float* z) {
  // Indexes 0 to 7 form a ring around the point, 10 units out on each axis: 0 is (-10, +10), 1 is
  // (0, +10), 3 is (+10, 0), 7 is (-10, 0).
  if (i >= 2 && i <= 4)
    *x += 10.0f;
  else if (i != 1 && i != 5)
    *x -= 10.0f;
  if (i < 3)
    *z += 10.0f;
  else if (i != 3 && i != 7)
    *z -= 10.0f;
}

// Picks the record whose nearest remote is farthest away: nearest distances of 50 and 80 choose
// the second. Returns -1 when no record exists.
int MpChooseFarthestSpawn(const std::vector<bool>& exists, const std::vector<QVec3>& records,
                          const std::vector<QVec3>& remotes) {
  constexpr float kNoRemote = 1e8f;
  int chosen = -1, first = -1;
  float best = 0.0f;
  const size_t n = std::min(exists.size(), records.size());
  for (size_t i = 0; i < n; ++i) {
    if (!exists[i]) continue;
    if (first < 0) first = static_cast<int>(i);
    float nearest = kNoRemote;
    for (const QVec3& r : remotes) {
      // A remote position that is no number says nothing about where it stands.
      if (!std::isfinite(r.x) || !std::isfinite(r.z)) continue;
      // Height is ignored; only the ground distance counts.
      const float dx = records[i].x - r.x, dz = records[i].z - r.z;
      nearest = std::min(nearest, std::sqrt(dx * dx + dz * dz));
    }
    // Strictly greater, so ties keep the earlier record; with no remotes the first existing one is
    // chosen.
    if (nearest > best) {
      best = nearest;
      chosen = static_cast<int>(i);
    }
  }
  // Every record with a remote vehicle standing on it: the first still serves.
  return chosen >= 0 ? chosen : first;
}

bool MpFindSpawnPoint(const CQMultiplayerGame& game, DPID player, bool respawn, const std::vector<QVec3>& remotes,
                      QVec3* position, float* heading) {
  const CQMpPlayer* p = game.FindPlayer(player);
  if (!p || !position || !heading) return false;
  const int base = game.GetSpawnBase(player);
  // The first placing tries the single record of the player's index, index 1 taking the base
  // record; a respawn weighs all records from the base on.
  const int first = respawn ? 0 : std::clamp(p->index - 1, -1, 1000);  // the index comes from the host's roster
  const int count = respawn ? game.SpawnRecordCount() : 1;
  CQAivRecord record;
  std::vector<bool> exists;
  std::vector<QVec3> places;
  std::vector<float> headings;
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "remote_%d", base + first + i);
    const bool found = record.LoadByName(name) != nullptr;
    // Missing records are stored as well, so that the three lists keep the same indexes.
    exists.push_back(found);
    places.push_back(found ? QVec3{record.block.startPosition[0], record.block.startPosition[1],
                                   record.block.startPosition[2]}
                           : QVec3{});
    headings.push_back(found ? record.block.heading : 0.0f);
  }
  const int chosen = MpChooseFarthestSpawn(exists, places, remotes);
  if (chosen < 0) return false;
  QVec3 at = places[static_cast<size_t>(chosen)];
  // Keeps players who were given the same record from standing on one spot.
  MpSpawnIndexOffset(p->index, &at.x, &at.z);
  *position = at;
  *heading = headings[static_cast<size_t>(chosen)];
  return true;
}

// ---- what the mission calls ----

CQMultiplayerGame* MpCurrentGame() {
  CQGameType* game = CurrentPilot ? CurrentPilot->GetCurrent() : nullptr;
  return dynamic_cast<CQMultiplayerGame*>(game);
}

// True when the vehicles still in play have more than one team mask. Masks 2 and 2 with a living
// local 2 give false, 2 and 4 give true. With no remote left it is false.
bool MpEnemiesRemainAmong(const CQMultiplayerGame& game, const std::vector<MpRemoteView>& remotes, bool localAlive,
                          uint32_t localTeamMask) {
  bool any = false;
  uint32_t mask = 0;
  for (const MpRemoteView& r : remotes) {
    if (game.IsEliminated(r.owner)) continue;
    if (!any) {
      any = true;
      mask = r.teamMask;
    } else if (r.teamMask != mask) {
      return true;
    }
  }
  if (!any) return false;
  return localAlive && localTeamMask != mask;
}

bool MpEnemiesRemain() {
  const CQMultiplayerGame* game = MpCurrentGame();
  if (!game) return false;
  const CQVehicle* local = GamePlayerVehicle();
  // Without a vehicle the local player counts as out.
  const bool alive = local && !game->IsEliminated(qNetGetLocalPlayer());
  return MpEnemiesRemainAmong(*game, MpRemoteVehicleViews(), alive, local ? local->teamMask : 0);
}

void MpRecordKill(DPID victim, DPID killer) {
  CQMultiplayerGame* game = MpCurrentGame();
  if (!game || !qNetIsHost()) return;
  if (!game->RecordKill(victim, killer, MissionGetTime(), MpEnemiesRemain)) return;
  MpSendScores(*game);
  if (HudPresent(GamePlayerVehicle())) HudObjectivesBuild();
}

void MpOnBaseDestroyed(int baseSide) {
  if (CQMultiplayerGame* game = MpCurrentGame()) game->OnBaseDestroyed(baseSide, MissionGetTime());
}
