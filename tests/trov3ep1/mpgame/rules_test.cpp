// The multiplayer record's rules: sort keys, ranks, round decisions, kill
// bookkeeping, sides, spawn points and the scoreboard text.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AivFile.h"
#include "GameState.h"
#include "MpScores.h"
#include "Pilot.h"
#include "qrdr.h"

namespace {

// Tests the rules a multiplayer record applies to its players and teams, largely without a session
// or a running mission. Kills, suicides and rounds won are packed into one sort key per score
// line; sorting, ranking, round decisions and the scoreboard all build on those keys. The usual
// order is UpdateScores, SortLines, then RankScores, while the decision calls refresh the scores
// themselves. Later parts cover side masks, spawn points, series control and lobby values, often
// with tables of cases that each get a fresh record.
constexpr DPID kAsh = 101, kBrin = 102, kCade = 103, kDove = 104;
constexpr DPID kRedTeam = 900, kBlueTeam = 901;

std::string spaces(size_t n) { return std::string(n, ' '); }

// A record with players (id, name, kills, suicides, rounds won) and no teams.
struct PlayerRow {
  DPID id;
  const char* name;
  int kills, suicides, rounds;
};

class MpRules : public ::testing::Test {
 protected:
  CQMultiplayerGame game{nullptr};

  // Writes the fields directly, so the player's score line stays behind until UpdateScores or a
  // call that refreshes it runs. The returned pointer belongs to the record.
  CQMpPlayer* add(const PlayerRow& r) {
    CQMpPlayer* p = game.AddPlayer(r.id, r.name);
    p->kills = r.kills;
    p->suicides = r.suicides;
    p->roundsWon = r.rounds;
    return p;
  }
  // Two teams: red (side 1, attacks) with Ash and Brin, blue (side 2) with Cade and Dove.
  void twoTeams() {
    game.teamGame = 1;
    CQMpTeam* red = game.AddTeam(kRedTeam, "Ember Guard");
    red->side = 1;
    red->skin = 3;
    CQMpTeam* blue = game.AddTeam(kBlueTeam, "Slate Wardens");
    blue->side = 2;
    blue->skin = 5;
    // The order of adding matters: Cade comes third and gets player index 3, which
    // SeriesOverDropsTheTeams expects as the side once the teams are gone.
    for (DPID id : {kAsh, kBrin}) game.AddPlayer(id, "x")->teamId = kRedTeam;
    for (DPID id : {kCade, kDove}) game.AddPlayer(id, "x")->teamId = kBlueTeam;
  }
  std::vector<uint32_t> sortedKeys() {
    std::vector<uint32_t> keys;
    for (const auto& l : game.scoreLines) keys.push_back(l->sortKey);
    return keys;
  }
};

// Key layout without teams: index in bits 1 to 3, score in bits 4 to 15, rounds won from bit 28.
// The first row has score 5 - 2 = 3. Wider values are masked so they cannot spill into a
// neighbouring field: index 9 becomes 1, and 17 rounds become 1.
TEST_F(MpRules, PlayerSortKeysBitByBit) {
  struct Case {
    int index, kills, suicides, rounds;
    bool withRounds;
    uint32_t key;
  } cases[] = {
      {3, 5, 2, 2, true, (3u << 1) | (3u << 4) | (2u << 28)},
      {3, 5, 2, 2, false, (3u << 1) | (3u << 4)},
      {9, 1, 0, 0, true, (1u << 1) | (1u << 4)},  // index & 7
      {2, 0x1005, 0, 0, true, (2u << 1) | (5u << 4)},  // score & 0xFFF
      {4, 1, 6, 17, true, (4u << 1) | (1u << 28)},  // score never below 0; rounds & 0xF
  };
  for (const Case& c : cases) {
    CQMultiplayerGame g(nullptr);
    CQMpPlayer* p = g.AddPlayer(kAsh, "Ash");
    p->index = c.index;
    p->kills = c.kills;
    p->suicides = c.suicides;
    p->roundsWon = c.rounds;
    g.UpdateScores(c.withRounds);
    EXPECT_EQ(p->scoreLine->sortKey, c.key) << "index " << c.index << " kills " << c.kills;
    // The line keeps the full score. For 0x1005 kills that is 4101, although the key carries only
    // its low twelve bits, 5.
    EXPECT_EQ(p->scoreLine->score, c.kills > c.suicides ? c.kills - c.suicides : 0);
  }
}

TEST_F(MpRules, TeamSortKeysAndTeamLinesAboveTheirMembers) {
  twoTeams();
  game.FindTeam(kRedTeam)->roundsWon = 2;
  game.SetKills(kAsh, 1);
  game.SetKills(kBrin, 2);
  game.SetKills(kCade, 9);  // outscores both red members, but blue's total is lower
  game.SetKills(kDove, 0);
  game.SetSuicides(kCade, 4);
  game.UpdateScores(true);
  const CQMpTeam* red = game.FindTeam(kRedTeam);
  const CQMpTeam* blue = game.FindTeam(kBlueTeam);
  // A team game puts the side in bits 1 to 3 and the team's score from bit 16, with the line's own
  // score still at bit 4. Red's two rounds in the top bits place it first, although blue's total
  // of 5 is above red's 3.
  EXPECT_EQ(red->scoreLine->sortKey, 1u | (1u << 1) | (3u << 4) | (3u << 16) | (2u << 28));
  EXPECT_EQ(blue->scoreLine->sortKey, 1u | (2u << 1) | (5u << 4) | (5u << 16));
  // Cade holds all of blue's score, so his key equals the team's key except for bit 0. That bit,
  // set on team lines, is what keeps the team above him.
  EXPECT_EQ(game.FindPlayer(kCade)->scoreLine->sortKey, (2u << 1) | (5u << 4) | (5u << 16));
  EXPECT_EQ(game.FindPlayer(kBrin)->scoreLine->sortKey, (1u << 1) | (2u << 4) | (3u << 16) | (2u << 28));
  EXPECT_EQ(red->kills, 3);
  EXPECT_EQ(blue->kills, 9);
  EXPECT_EQ(game.GetScore(kCade), 5) << "a team game answers the team's score";

  game.SortLines();
  std::vector<const CQMpScoreLine*> expected = {red->scoreLine, game.FindPlayer(kBrin)->scoreLine,
                                                game.FindPlayer(kAsh)->scoreLine, blue->scoreLine,
                                                game.FindPlayer(kCade)->scoreLine, game.FindPlayer(kDove)->scoreLine};
  ASSERT_EQ(game.scoreLines.size(), expected.size());
  // Lines are compared by address: sorting moves the owning pointers, so the scoreLine pointers
  // kept by players and teams stay valid.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game.scoreLines[i].get(), expected[i]) << "line " << i;
}

// Tied players share a rank and the next one skips the shared places: kills 4, 4, 2 give ranks 0,
// 0, 2. The player index sits in the low key bits, so comparing whole keys would never find a tie.
TEST_F(MpRules, CompetitionRanksIgnoreTheLowKeyBits) {
  struct Case {
    const char* what;
    std::vector<int> kills;  // players 1.. in order, no suicides
    std::vector<int> ranks;
  } cases[] = {
      {"all different", {5, 3, 1}, {0, 1, 2}},
      {"two lead", {4, 4, 2}, {0, 0, 2}},
      {"tie in the middle", {6, 2, 2, 1}, {0, 1, 1, 3}},
      {"all tied at zero", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    CQMultiplayerGame g(nullptr);
    for (size_t i = 0; i < c.kills.size(); ++i) g.AddPlayer(DPID(10 + i), "p")->kills = c.kills[i];
    // Each step needs the one before: keys are computed, lines are ordered by them, then ranks are
    // given out along the order.
    g.UpdateScores(true);
    g.SortLines();
    g.RankScores();
    for (size_t i = 0; i < c.kills.size(); ++i) EXPECT_EQ(g.GetRank(DPID(10 + i)), c.ranks[i]) << c.what << " player " << i;
  }
}

TEST_F(MpRules, TeamRanksPassToMembers) {
  twoTeams();
  game.SetKills(kCade, 2);
  game.UpdateScores(true);
  game.SortLines();
  game.RankScores();
  EXPECT_EQ(game.FindTeam(kBlueTeam)->rank, 0);
  EXPECT_EQ(game.FindTeam(kRedTeam)->rank, 1);
  // Dove has no kills of his own and still gets rank 0, because a member answers the team's rank.
  EXPECT_EQ(game.GetRank(kDove), 0);
  EXPECT_EQ(game.GetRank(kAsh), 1);
}

TEST_F(MpRules, RoundDecisionByBaseAndTime) {
  struct Case {
    int kind, state, base, mission;
    bool decided;
    int redRounds, blueRounds;  // red attacks (side 1), blue defends (side 2)
  } cases[] = {
      {3, kMpRoundTimeUp, 0, 1, true, 0, 1},        // time up: the defenders hold
      {3, kMpRoundBaseDestroyed, 1, 1, true, 1, 0},  // base 1 on mission 1: attackers
      {4, kMpRoundBaseDestroyed, 1, 2, true, 0, 1},  // base 1 on mission 2: defenders
      {4, kMpRoundBaseDestroyed, 2, 2, true, 1, 0},
      {4, kMpRoundBaseDestroyed, 2, 1, true, 0, 1},
      {4, kMpRoundTimeUp, 0, 1, false, 1, 1},  // no base: by score, tied at 0: both lead
  };
  for (const Case& c : cases) {
    CQMultiplayerGame& g = game;
    // The fixture's record is reused here, so players and teams are rebuilt for each case;
    // otherwise rounds won would carry over into the next one.
    g.ClearPlayers();
    g.ClearTeams();
    twoTeams();
    g.gameKind = c.kind;
    g.roundState = c.state;
    g.destroyedBase = c.base;
    g.missionIndex = c.mission;
    EXPECT_EQ(g.IsRoundDecided(), c.decided) << "kind " << c.kind << " base " << c.base;
    EXPECT_EQ(g.FindTeam(kRedTeam)->roundsWon, 0) << "deciding without applying hands out nothing";
    // The answer and the handing out are separate. In the last case the sides are tied, so the
    // answer is false, yet both get a round.
    EXPECT_EQ(g.DecideRound(true), c.decided);
    EXPECT_EQ(g.FindTeam(kRedTeam)->roundsWon, c.redRounds) << "kind " << c.kind << " base " << c.base;
    EXPECT_EQ(g.FindTeam(kBlueTeam)->roundsWon, c.blueRounds);
    EXPECT_EQ(g.GetRoundsWon(kAsh), c.redRounds);
    EXPECT_EQ(g.GetRoundsWon(kDove), c.blueRounds);
  }
}

TEST_F(MpRules, RoundDecisionByScore) {
  add({kAsh, "Ash", 4, 0, 0});
  add({kBrin, "Brin", 4, 0, 0});
  add({kCade, "Cade", 1, 0, 0});
  // No UpdateScores was called, so the decision must bring the keys up to date by itself.
  EXPECT_FALSE(game.IsRoundDecided()) << "two players tied on the best key";

  // A departed leader no longer counts as one, and gets no round.
  game.FindPlayer(kBrin)->departed = 1;
  EXPECT_TRUE(game.DecideRound(true));
  EXPECT_EQ(game.GetRoundsWon(kAsh), 1);
  EXPECT_EQ(game.GetRoundsWon(kBrin), 0);
  EXPECT_EQ(game.GetRoundsWon(kCade), 0);
  EXPECT_EQ(game.scoreLines.front().get(), game.FindPlayer(kAsh)->scoreLine) << "sorted again with rounds";
  // Rounds won take the top four key bits, so this reads them back alone and shows that the new
  // round is already in the key.
  EXPECT_EQ(game.FindPlayer(kAsh)->scoreLine->sortKey >> 28, 1u);

  // Both leaders of a tie get a round when it is handed out.
  game.FindPlayer(kBrin)->departed = 0;
  game.SetKills(kBrin, 4);
  // Ash has a round more than Brin by now, yet it is still a tie: the leaders are compared on
  // scores without rounds won.
  EXPECT_FALSE(game.DecideRound(true));
  EXPECT_EQ(game.GetRoundsWon(kAsh), 2);
  EXPECT_EQ(game.GetRoundsWon(kBrin), 1);
}

TEST_F(MpRules, SuicidesNeverAboveKills) {
  struct Case {
    int kills, suicides;
    int answer, after;
  } cases[] = {
      {0, 0, 0, 0},  // no kills: not counted
      {3, 3, 0, 3},  // already even: not counted, score stays 0
      {3, 1, 2, 2},
  };
  for (const Case& c : cases) {
    CQMultiplayerGame g(nullptr);
    CQMpPlayer* p = g.AddPlayer(kAsh, "Ash");
    p->kills = c.kills;
    p->suicides = c.suicides;
    // The answer is the new suicide count, or 0 when the suicide was not booked. With 3 kills and
    // 3 suicides the answer is 0 while the stored count stays 3.
    EXPECT_EQ(g.AddSuicide(kAsh, 1), c.answer);
    EXPECT_EQ(g.GetSuicides(kAsh), c.after);
    EXPECT_GE(g.GetScore(kAsh), 0);
  }
  EXPECT_EQ(game.AddSuicide(kCade, 1), 0) << "unknown player";
}

TEST_F(MpRules, UnknownPlayersAnswerDefaults) {
  EXPECT_EQ(game.GetSide(kAsh), 0);
  EXPECT_EQ(game.GetSkin(kAsh), 0);
  EXPECT_EQ(game.GetRoundsWon(kAsh), 0);
  EXPECT_EQ(game.GetRank(kAsh), 0);
  EXPECT_EQ(game.GetKills(kAsh), -1);
  EXPECT_EQ(game.GetSuicides(kAsh), -1);
  EXPECT_EQ(game.AddKills(kAsh, 1), -1);
  // The setters answer -1 for an unknown id and do not create a player, as the GetScore below
  // still finds nobody.
  EXPECT_EQ(game.SetKills(kAsh, 1), -1);
  EXPECT_EQ(game.SetSuicides(kAsh, 1), -1);
  EXPECT_EQ(game.GetScore(kAsh), -1);
  // An unknown id counts as eliminated. EnemiesRemainAmongRemoteVehicles relies on this for
  // vehicles whose owner has no record.
  EXPECT_TRUE(game.IsEliminated(kAsh));
  EXPECT_EQ(game.AwardRoundToPlayerSide(kAsh), 0);
}

TEST_F(MpRules, PeersSidesIndexesAndSkinsAreRangeChecked) {
  CQMpPlayer* ash = add({kAsh, "Ash", 0, 0, 0});
  // These values can come from other machines. 0 to 8 is accepted, so 9 and negative values are
  // answered as 0 rather than passed on to code that shifts or indexes by them.
  ash->index = 9;
  ash->skin = 9;
  EXPECT_EQ(game.GetSide(kAsh), 0);
  EXPECT_EQ(game.GetSkin(kAsh), 0);
  ash->index = 8;
  ash->skin = 8;
  EXPECT_EQ(game.GetSide(kAsh), 8);
  EXPECT_EQ(game.GetSkin(kAsh), 8);
  ash->index = -3;
  ash->skin = -1;
  EXPECT_EQ(game.GetSide(kAsh), 0);
  EXPECT_EQ(game.GetSkin(kAsh), 0);

  game.teamGame = 1;
  EXPECT_EQ(game.GetSide(kAsh), 0) << "a team game without a team";
  CQMpTeam* red = game.AddTeam(kRedTeam, "Ember Guard");
  ash->teamId = kRedTeam;
  // In a team game side and skin come from the team, so the team's values get the same range check
  // as a player's own.
  red->side = 12;
  red->skin = 40;
  EXPECT_EQ(game.GetSide(kAsh), 0);
  EXPECT_EQ(game.GetSkin(kAsh), 0);
  red->side = 7;
  red->skin = 1;
  EXPECT_EQ(game.GetSide(kAsh), 7);
  EXPECT_EQ(game.GetSkin(kAsh), 1);
}

TEST_F(MpRules, HugeScoresFromPeersDoNotOverflow) {
  // INT_MAX - INT_MIN does not fit an int. The difference must be held at INT_MAX here and at 0
  // for Brin's reverse case, not wrap round.
  add({kAsh, "Ash", INT_MAX, INT_MIN, 0});
  add({kBrin, "Brin", INT_MIN, INT_MAX, 0});
  game.UpdateScores(true);
  EXPECT_EQ(game.FindPlayer(kAsh)->scoreLine->score, INT_MAX);
  EXPECT_EQ(game.FindPlayer(kBrin)->scoreLine->score, 0);
  EXPECT_EQ(game.AddKills(kAsh, 1), INT_MAX);
  EXPECT_EQ(game.GetScore(kAsh), INT_MAX);
}

// The team mask is one bit, 1 << side. Enemies are all bits except the own one and bit 0: for side
// 3 that is everything but 8 and 1, or 0xFFFFFFF6. Sides outside 0 to 8 in the table fall back to
// side 0.
TEST(MpSides, MasksBySide) {
  struct Case {
    int side;
    uint32_t team, friends, enemies;
  } cases[] = {
      {0, 1u, 0u, 0xFFFFFFFEu},  // side 0: no friends, everybody else an enemy
      {1, 2u, 2u, 0xFFFFFFFCu},
      {3, 8u, 8u, 0xFFFFFFF6u},
      {8, 0x100u, 0x100u, 0xFFFFFEFEu},
      {40, 1u, 0u, 0xFFFFFFFEu},  // out of range: as side 0
      {-2, 1u, 0u, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    const MpSideMasks m = MpMasksForSide(c.side);
    EXPECT_EQ(m.team, c.team) << c.side;
    EXPECT_EQ(m.friends, c.friends) << c.side;
    EXPECT_EQ(m.enemies, c.enemies) << c.side;
  }
}

TEST_F(MpRules, EliminationsAndOpponents) {
  add({kAsh, "Ash", 2, 1, 0});
  add({kBrin, "Brin", 3, 0, 0});
  add({kCade, "Cade", 0, 0, 0});
  EXPECT_FALSE(game.SetEliminated(kBrin)) << "respawn on";
  EXPECT_FALSE(game.IsEliminated(kBrin)) << "respawn on never marks anybody";
  game.respawn = 0;
  EXPECT_FALSE(game.SetEliminated(kBrin));
  EXPECT_TRUE(game.SetEliminated(kBrin)) << "answers the previous flag";
  game.ResetEliminations();
  // Without respawn the record counts survival: Ash, not eliminated, goes from 2 kills and 1
  // suicide to 1 and 0, while the eliminated Brin drops from 3 kills to 0.
  EXPECT_EQ(game.GetKills(kAsh), 1);
  EXPECT_EQ(game.GetSuicides(kAsh), 0);
  EXPECT_EQ(game.GetKills(kBrin), 0);
  // Without teams, each of the other two players is an opponent.
  EXPECT_EQ(game.CountOpponents(kAsh), 2);
  EXPECT_EQ(game.AwardRoundToPlayerSide(kAsh), 1);
  EXPECT_EQ(game.GetRoundsWon(kAsh), 1);
}

// ---- kill bookkeeping ----

bool gEnemiesRemain = true;
// Passed to RecordKill in place of a look at real vehicles. The answer is a global shared by the
// tests, so one that sets it to false must set it back.
bool enemiesRemain() { return gEnemiesRemain; }

TEST_F(MpRules, KillsReachTheScoreLimitOrOvertime) {
  add({kAsh, "Ash", 2, 0, 0});
  add({kBrin, "Brin", 3, 0, 0});
  add({kCade, "Cade", 0, 0, 0});
  game.scoreLimit = 3;
  // Ash catches up with Brin at the limit: a tie, so overtime.
  ASSERT_TRUE(game.RecordKill(kCade, kAsh, 50.0f, enemiesRemain));
  EXPECT_EQ(game.roundState, kMpRoundOvertime);
  EXPECT_FLOAT_EQ(game.stateTime, 50.0f);
  // Brin kills himself: Ash now leads alone and wins in overtime.
  ASSERT_TRUE(game.RecordKill(kBrin, kBrin, 61.0f, enemiesRemain));
  EXPECT_EQ(game.GetSuicides(kBrin), 1);
  EXPECT_EQ(game.roundState, kMpRoundWonInOvertime);
  EXPECT_FLOAT_EQ(game.stateTime, 61.0f);
  // Nothing more is booked once the round is decided.
  EXPECT_FALSE(game.RecordKill(kAsh, kCade, 70.0f, enemiesRemain));
  EXPECT_EQ(game.GetKills(kCade), 0);

  CQMultiplayerGame g(nullptr);
  g.AddPlayer(kAsh, "Ash")->kills = 2;
  g.AddPlayer(kBrin, "Brin");
  g.scoreLimit = 3;
  ASSERT_TRUE(g.RecordKill(kBrin, kAsh, 9.0f, enemiesRemain));
  EXPECT_EQ(g.roundState, kMpRoundScoreLimit) << "alone at the limit";
}

TEST_F(MpRules, UnlimitedScoreNeverEndsTheRound) {
  add({kAsh, "Ash", 0, 0, 0});
  add({kBrin, "Brin", 0, 0, 0});
  // INT_MAX stands for no limit, the same value that SetScoreLimitValue stores for settings of
  // 1000 and above.
  game.scoreLimit = INT_MAX;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(game.RecordKill(kBrin, kAsh, float(i), enemiesRemain));
  EXPECT_EQ(game.GetKills(kAsh), 50);
  EXPECT_EQ(game.roundState, kMpRoundRunning);
}

TEST_F(MpRules, SameSideKillsChangeNothing) {
  twoTeams();
  game.gameKind = 1;
  game.scoreLimit = 1;
  // The call is accepted although nothing is booked. With a limit of 1, a counted kill would have
  // ended the round, as the next kill does.
  ASSERT_TRUE(game.RecordKill(kBrin, kAsh, 5.0f, enemiesRemain));
  EXPECT_EQ(game.GetKills(kAsh), 0);
  EXPECT_EQ(game.roundState, kMpRoundRunning);
  ASSERT_TRUE(game.RecordKill(kCade, kAsh, 6.0f, enemiesRemain));
  EXPECT_EQ(game.GetKills(kAsh), 1);
  EXPECT_EQ(game.roundState, kMpRoundScoreLimit);
}

TEST_F(MpRules, LastSideStandingWithoutRespawn) {
  add({kAsh, "Ash", 0, 0, 0});
  add({kBrin, "Brin", 2, 1, 0});
  game.respawn = 0;
  game.scoreLimit = 10;
  gEnemiesRemain = false;
  // The callback now reports no enemies, so this kill ends the round long before the score limit
  // of 10. Kills then show survival instead of the total: Brin's 2 become 0.
  ASSERT_TRUE(game.RecordKill(kBrin, kAsh, 30.0f, enemiesRemain));
  gEnemiesRemain = true;
  EXPECT_EQ(game.roundState, kMpRoundNoEnemies);
  EXPECT_FLOAT_EQ(game.stateTime, 30.0f);
  EXPECT_TRUE(game.IsEliminated(kBrin));
  EXPECT_EQ(game.GetKills(kAsh), 1) << "the survivor";
  EXPECT_EQ(game.GetKills(kBrin), 0);
  EXPECT_EQ(game.GetSuicides(kBrin), 1) << "an eliminated player keeps his suicides";

  // With respawn nobody is eliminated and elimination never ends a round.
  CQMultiplayerGame g(nullptr);
  g.AddPlayer(kAsh, "Ash");
  g.AddPlayer(kBrin, "Brin");
  g.scoreLimit = 10;
  gEnemiesRemain = false;
  // The callback again reports no enemies, but with respawn on the answer must not end the round.
  ASSERT_TRUE(g.RecordKill(kBrin, kAsh, 1.0f, enemiesRemain));
  gEnemiesRemain = true;
  EXPECT_EQ(g.roundState, kMpRoundRunning);
  EXPECT_FALSE(g.IsEliminated(kBrin));
}

TEST_F(MpRules, OnlyTheHostBooksKills) {
  CQPilot pilot("Harl Venner");
  pilot.dirty = 0;
  CurrentPilot = &pilot;
  pilot.SetGameType(kGameMultiplayer);
  // Choosing the multiplayer game type gave the pilot a record, and MpCurrentGame finds it through
  // CurrentPilot.
  CQMultiplayerGame* g = MpCurrentGame();
  ASSERT_EQ(g, pilot.multiplayer.get());
  g->AddPlayer(kAsh, "Ash");
  g->AddPlayer(kBrin, "Brin");
  MpRecordKill(kBrin, kAsh);  // no session here: this machine is no host
  EXPECT_EQ(g->GetKills(kAsh), 0);
  pilot.SetGameType(kGameSandbox);
  EXPECT_EQ(MpCurrentGame(), nullptr);
  // The pilot is a local of this test, so the global must not keep pointing at it.
  CurrentPilot = nullptr;
}

TEST_F(MpRules, EnemiesRemainAmongRemoteVehicles) {
  add({kAsh, "Ash", 0, 0, 0});
  add({kBrin, "Brin", 0, 0, 0});
  add({kCade, "Cade", 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<MpRemoteView> remotes;
    bool localAlive;
    uint32_t localMask;
    bool remain;
  } cases[] = {
      {"no remote vehicle", {}, true, 2u, false},
      {"two remote sides", {{kAsh, 4u, {}}, {kBrin, 8u, {}}}, false, 2u, true},
      {"one remote side, local differs", {{kAsh, 4u, {}}, {kBrin, 4u, {}}}, true, 2u, true},
      {"one remote side, local the same", {{kAsh, 4u, {}}}, true, 4u, false},
      {"local eliminated", {{kAsh, 4u, {}}}, false, 2u, false},
      {"unknown owner counts as eliminated", {{kDove, 8u, {}}, {kAsh, 4u, {}}}, true, 4u, false},
  };
  // Enemies remain when the living vehicles show more than one side mask. The local vehicle joins
  // the comparison only while alive, which is why a single remote side against an eliminated local
  // player gives false.
  for (const Case& c : cases)
    EXPECT_EQ(MpEnemiesRemainAmong(game, c.remotes, c.localAlive, c.localMask), c.remain) << c.what;
  game.respawn = 0;
  // Respawn had to be off first, or the mark would not be set. With Brin's side 8 left out, Ash
  // and the local player share side 4.
  game.SetEliminated(kBrin);
  EXPECT_FALSE(MpEnemiesRemainAmong(game, {{kBrin, 8u, {}}, {kAsh, 4u, {}}}, true, 4u)) << "eliminated remote";
}

TEST_F(MpRules, BasesCountByGameKind) {
  struct Case {
    int kind, mission, base;
    bool counts;
  } cases[] = {
      {0, 1, 1, false}, {1, 1, 2, false}, {3, 1, 1, true}, {3, 1, 2, false},
      {3, 2, 2, true},  {4, 1, 1, true},  {4, 2, 2, true}, {4, 1, 3, false},
  };
  // Kinds 0 and 1 have no base targets. Kind 3 accepts only the base whose number equals the
  // mission's, while kind 4 accepts bases 1 and 2 and refuses 3.
  for (const Case& c : cases) {
    CQMultiplayerGame g(nullptr);
    g.gameKind = c.kind;
    g.missionIndex = c.mission;
    EXPECT_EQ(g.IsBaseTarget(c.base), c.counts) << c.kind << "/" << c.mission << "/" << c.base;
    EXPECT_EQ(g.OnBaseDestroyed(c.base, 12.0f), c.counts);
    EXPECT_EQ(g.roundState, c.counts ? kMpRoundBaseDestroyed : kMpRoundRunning);
    // A base that does not count must leave no trace: the round runs on and no base is noted.
    EXPECT_EQ(g.destroyedBase, c.counts ? c.base : 0);
  }
}

// ---- spawn points ----

TEST_F(MpRules, SpawnBases) {
  twoTeams();
  add({kCade + 50, "Loner", 0, 0, 0});  // no team record
  struct Case {
    int kind, mission;
    DPID player;
    int base;
  } cases[] = {
      {0, 1, kAsh, 24},  {1, 2, kCade, 24}, {3, 1, kAsh, 16}, {3, 2, kAsh, 16},  {3, 1, kCade, 0},
      {3, 2, kCade, 8},  {4, 1, kCade, 0},  {4, 2, kCade, 8}, {4, 1, kAsh, 8},   {4, 2, kAsh, 0},
      {4, 1, kCade + 50, 24},
  };
  game.AddTeam(kBlueTeam + 1, "Cinder Reach")->side = 13;  // a peer's side out of range: a defender
  game.AddPlayer(kDove + 1, "Orrin Vale")->teamId = kBlueTeam + 1;
  // Records come in blocks. Kinds 0 and 1, and a player without a team, start at 24. In kind 3
  // attackers start at 16 on both missions, while defenders start at 0 on mission 1 and at 8 on
  // mission 2. Kind 4 gives attackers the block the defenders do not use, so the two trade places
  // between missions.
  for (const Case& c : cases) {
    game.gameKind = c.kind;
    game.missionIndex = c.mission;
    EXPECT_EQ(game.GetSpawnBase(c.player), c.base) << c.kind << "/" << c.mission << "/" << c.player;
  }
  game.gameKind = 3;
  game.missionIndex = 2;
  EXPECT_EQ(game.GetSpawnBase(kDove + 1), 8);
  game.gameKind = 1;
  // The free-for-all block is 16 records long, from 24 to 39. The side blocks hold 8 each, so the
  // block at 0 ends before the one at 8.
  EXPECT_EQ(game.SpawnRecordCount(), 16);
  game.gameKind = 4;
  EXPECT_EQ(game.SpawnRecordCount(), 8);
}

TEST(MpSpawn, IndexOffset) {
  // Indexes 0 to 7 walk once round the record at ten units along each axis, so players sent to the
  // same record do not stand inside each other. Index 8 repeats the corner of index 6.
  const float dx[9] = {-10, 0, 10, 10, 10, 0, -10, -10, -10};
  const float dz[9] = {10, 10, 10, 0, -10, -10, -10, 0, -10};
  for (int i = 0; i <= 8; ++i) {
    float x = 100.0f, z = 200.0f;
    MpSpawnIndexOffset(i, &x, &z);
    EXPECT_FLOAT_EQ(x, 100.0f + dx[i]) << i;
    EXPECT_FLOAT_EQ(z, 200.0f + dz[i]) << i;
  }
}

TEST(MpSpawn, FarthestRecord) {
  const std::vector<QVec3> records = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {100, 50, 100}};
  struct Case {
    const char* what;
    std::vector<bool> exists;
    std::vector<QVec3> remotes;
    int chosen;
  } cases[] = {
      {"no remote vehicle: the first record", {true, true, true, true}, {}, 0},
      {"no remote vehicle, first missing", {false, true, true, true}, {}, 1},
      {"farthest from its nearest remote", {true, true, true, true}, {{0, 0, 0}, {100, 0, 0}}, 2},
      {"height does not count", {true, true, true, true}, {{0, 900, 0}}, 3},
      {"equal distances: the earlier stays", {true, true, true, false}, {{0, 0, 0}}, 1},
      {"every record occupied: the first existing", {false, true, false, false}, {{100, 0, 0}}, 1},
      {"no record", {false, false, false, false}, {{1, 0, 1}}, -1},
      {"a remote position that is no number is left out", {true, true, false, false}, {{NAN, 0, NAN}, {0, 0, 0}}, 1},
  };
  // Each existing record is rated by the horizontal distance to its nearest remote, and the
  // highest rating wins, the earlier record on a tie. With remotes at (0, 0) and (100, 0), records
  // 2 and 3 are both 100 away from their nearest one, so 2 is chosen.
  for (const Case& c : cases) EXPECT_EQ(MpChooseFarthestSpawn(c.exists, records, c.remotes), c.chosen) << c.what;
}

// ---- the scoreboard ----

TEST_F(MpRules, ScoreboardWithoutTeams) {
  add({kAsh, "Tesk Marrow", 4, 1, 2});
  add({kBrin, "Quorrendale Vastmorrow", 7, 0, 1});  // longer than the name column
  add({kCade, "Ilsa Brane", 0, 0, 2});
  game.UpdateScores(true);
  // The first width is the name column, the second that of score and kills; rounds won take two
  // characters between. "Tesk Marrow" has 11 letters and gets 10 spaces to fill 21, while a
  // 22-character name is cut to 21.
  game.FormatScoreboard(21, 7);
  EXPECT_EQ(game.FindPlayer(kAsh)->scoreLine->text, "Tesk Marrow" + spaces(10) + " 2" + spaces(6) + "3" + spaces(6) + "4");
  EXPECT_EQ(game.FindPlayer(kBrin)->scoreLine->text, "Quorrendale Vastmorro 1" + spaces(6) + "7" + spaces(6) + "7");
  // Despite its name, bestScore holds the most rounds won, here 2, and bestCount how many share
  // it, here Ash and Cade.
  EXPECT_EQ(game.bestScore, 2);
  EXPECT_EQ(game.bestCount, 2);
  EXPECT_EQ(game.SecondBestRounds(), 1);
  EXPECT_EQ(game.scoreLines.front().get(), game.FindPlayer(kAsh)->scoreLine) << "sorted by key";

  game.FormatScoreboard(20, 12);
  EXPECT_EQ(game.FindPlayer(kCade)->scoreLine->text, "Ilsa Brane" + spaces(10) + " 2" + spaces(11) + "0" + spaces(11) + "0");
}

TEST_F(MpRules, ScoreboardWithTeams) {
  twoTeams();
  game.FindPlayer(kAsh)->name = "Ilsa Brane";
  game.SetKills(kAsh, 3);
  game.SetSuicides(kAsh, 1);
  game.FindTeam(kRedTeam)->roundsWon = 1;
  game.UpdateScores(true);
  game.FormatScoreboard(20, 12);
  EXPECT_EQ(game.FindTeam(kRedTeam)->scoreLine->text, "Ember Guard (Rounds Won: 1)");
  EXPECT_EQ(game.FindTeam(kBlueTeam)->scoreLine->text, "Slate Wardens (Rounds Won: 0)");
  // Members are indented by two, and the indent counts towards the name column: 2 + 10 + 8 = 20.
  // The rounds shown are the team's; score and kills are the player's own.
  EXPECT_EQ(game.FindPlayer(kAsh)->scoreLine->text, "  Ilsa Brane" + spaces(8) + " 1" + spaces(11) + "2" + spaces(11) + "3");
  EXPECT_EQ(game.bestScore, 1);
  // Only teams are counted. Red's two members also answer one round won and would otherwise raise
  // this to 3.
  EXPECT_EQ(game.bestCount, 1);
  EXPECT_EQ(game.SecondBestRounds(), 0);
  EXPECT_EQ(game.scoreLines.front().get(), game.FindTeam(kRedTeam)->scoreLine);
}

TEST_F(MpRules, RosterText) {
  game.SetRosterText({"Tesk Marrow", "Ilsa Brane"});
  EXPECT_STREQ(game.GetMissionDescription(), "Tesk Marrow\nIlsa Brane\n");
  // An empty roster must replace the old text, not leave the previous names standing.
  game.SetRosterText({});
  EXPECT_STREQ(game.GetMissionDescription(), "");
}

// ---- series control ----

TEST_F(MpRules, SeriesControl) {
  struct Case {
    const char* what;
    int rounds, played;
    std::vector<int> won;  // rounds won by Ash, Brin, Cade
    bool extended, endedEarly, over;
    int roundsAfter, shown;
  } cases[] = {
      {"rounds remain", 5, 2, {1, 1, 0}, false, false, false, 5, 5},
      {"tie at the end: one more", 3, 3, {1, 1, 1}, true, false, false, 4, 4},
      {"nobody else can win", 5, 3, {3, 0, 0}, false, true, true, 3, 5},
      {"still catchable", 5, 3, {2, 1, 0}, false, false, false, 5, 5},
      {"last round played", 3, 3, {2, 1, 0}, false, false, true, 3, 3},
  };
  for (const Case& c : cases) {
    CQMultiplayerGame g(nullptr);
    g.rounds = c.rounds;
    for (size_t i = 0; i < c.won.size(); ++i) g.AddPlayer(DPID(kAsh + i), "p")->roundsWon = c.won[i];
    // Runs before ControlSeries so that the record's standing, such as bestScore and bestCount,
    // reflects this case's wins.
    g.FormatScoreboard(21, 7);
    // A lead is final when nobody can catch up in the rounds left: with 3 of 5 played, 3 against 0
    // cannot be reached by 2 more wins, but 2 against 1 can. An early end cuts rounds to the
    // number played, while shownRounds keeps the planned 5.
    const MpSeriesStep step = g.ControlSeries(c.played, false);
    EXPECT_EQ(step.extended, c.extended) << c.what;
    EXPECT_EQ(step.endedEarly, c.endedEarly) << c.what;
    EXPECT_EQ(step.over, c.over) << c.what;
    EXPECT_EQ(g.rounds, c.roundsAfter) << c.what;
    EXPECT_EQ(step.shownRounds, c.shown) << c.what;
  }
}

TEST_F(MpRules, SeriesOverDropsTheTeams) {
  twoTeams();
  game.FindTeam(kBlueTeam)->roundsWon = 1;
  game.rounds = 1;
  game.FormatScoreboard(21, 7);
  const MpSeriesStep step = game.ControlSeries(1, true);  // no session: group calls fail quietly
  EXPECT_TRUE(step.over);
  EXPECT_TRUE(game.teams.empty());
  EXPECT_FALSE(game.IsTeamGame());
  EXPECT_EQ(game.scoreLines.size(), 4u) << "the players' lines stay";
  // With the teams gone, GetSide no longer looks at Cade's old team and falls back to his index.
  EXPECT_EQ(game.GetSide(kCade), 3) << "the player index again";
}

}  // namespace

namespace {

// Spawn points read from the mission's aiv records.
class MpSpawnRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text =
        "(remote_24 (1 (0 0 0) 90) remote_25 (1 (100 5 200) 180) remote_27 (1 (400 0 400) 45)"
        " remote_0 (1 (-50 0 -50) 0))";
    // The file object takes over the parsed tree, so the test does not free it; TearDown unloads
    // it instead.
    AivFile().AdoptTree(qRdrParseMemory("aiv", text.data(), text.size()));
    hold = std::make_unique<CQAivRecord>();  // the mission's use keeps the file loaded
    game.AddPlayer(kAsh, "Tesk Marrow")->index = 2;
    game.AddPlayer(kBrin, "Ilsa Brane")->index = 3;
  }
  void TearDown() override {
    // The hold must be released first, since it is what keeps the file loaded.
    hold.reset();
    AivFile().Unload();
  }
  std::unique_ptr<CQAivRecord> hold;
  CQMultiplayerGame game{nullptr};
  QVec3 at{};
  float heading = 0.0f;
};

TEST_F(MpSpawnRecords, MissionStartTakesTheRecordOfTheIndex) {
  // A mission start takes record block start plus index minus one: 24 + 2 - 1 = 25. Index 2 then
  // shifts it by 10 on both axes, from (100, 200) to (110, 210), and the heading turns from 180
  // degrees into radians.
  ASSERT_TRUE(MpFindSpawnPoint(game, kAsh, false, {}, &at, &heading));
  EXPECT_FLOAT_EQ(at.x, 110.0f);  // remote_25, moved by index 2
  EXPECT_FLOAT_EQ(at.y, 5.0f);
  EXPECT_FLOAT_EQ(at.z, 210.0f);
  EXPECT_NEAR(heading, 3.14159265f, 1e-5f);
  EXPECT_FALSE(MpFindSpawnPoint(game, kBrin, false, {}, &at, &heading)) << "remote_26 does not exist";
  EXPECT_FALSE(MpFindSpawnPoint(game, kCade, false, {}, &at, &heading)) << "unknown player";
}

TEST_F(MpSpawnRecords, RespawnTakesTheFarthestRecord) {
  // The remote stands 14 units from remote_27 and about 358 from remote_25, but about 566 from
  // remote_24, so that one wins. Index 3 then adds 10 to x only.
  ASSERT_TRUE(MpFindSpawnPoint(game, kBrin, true, {{390, 0, 410}}, &at, &heading));
  EXPECT_FLOAT_EQ(at.x, 10.0f);  // remote_24, moved by index 3
  EXPECT_FLOAT_EQ(at.z, 0.0f);
  // remote_24 and remote_25 each have a vehicle within 15 units, which leaves remote_27, whose
  // nearest is about 374 away.
  ASSERT_TRUE(MpFindSpawnPoint(game, kBrin, true, {{0, 0, 0}, {90, 0, 190}}, &at, &heading));
  EXPECT_FLOAT_EQ(at.x, 410.0f);  // remote_27
  EXPECT_FLOAT_EQ(at.z, 400.0f);
  ASSERT_TRUE(MpFindSpawnPoint(game, kBrin, true, {}, &at, &heading));
  EXPECT_FLOAT_EQ(at.x, 10.0f) << "no remote vehicle: the first record";

  // Attack/defend: the defenders' records start at 0 on mission 1.
  game.gameKind = 4;
  game.teamGame = 1;
  game.AddTeam(kBlueTeam, "Slate Wardens")->side = 2;
  game.FindPlayer(kBrin)->teamId = kBlueTeam;
  ASSERT_TRUE(MpFindSpawnPoint(game, kBrin, true, {}, &at, &heading));
  // remote_0 lies at x -50, and index 3 adds 10. The earlier calls could not pick it, as it lies
  // outside the block that starts at 24.
  EXPECT_FLOAT_EQ(at.x, -40.0f);
  EXPECT_FLOAT_EQ(at.z, -50.0f);
}

}  // namespace

namespace {

TEST(MpLobbyValues, MapAndScoreLimit) {
  struct MapCase {
    int value;
    bool ok;
    int database, mission;
  } maps[] = {
      {256, true, 0, 1}, {513, true, 1, 2}, {259, true, 3, 1}, {515, true, 3, 2},
      {260, false, 0, 1}, {768, false, 0, 1}, {3, false, 0, 1}, {-256, false, 0, 1},
  };
  // The value is mission * 256 + database: 515 is mission 2, database 3. Mission must be 1 or 2
  // and database 0 to 3, so 260 and 768 are refused and the record keeps its starting values,
  // database 0 and mission 1.
  for (const MapCase& c : maps) {
    CQMultiplayerGame g(nullptr);
    EXPECT_EQ(g.SetMapValue(c.value), c.ok) << c.value;
    EXPECT_EQ(g.GetDatabase(), c.database) << c.value;
    EXPECT_EQ(g.GetMissionIndex(), c.mission) << c.value;
    EXPECT_STREQ(g.GetMissionName(), c.mission == 1 ? "mp1" : "mp2");
  }
  struct LimitCase {
    int value, limit;
  } limits[] = {{5, 5}, {999, 999}, {1000, INT_MAX}, {4000, INT_MAX}, {-7, 0}};
  // 999 is the highest real limit; from 1000 on the setting means unlimited. A negative value is
  // held at 0.
  for (const LimitCase& c : limits) {
    CQMultiplayerGame g(nullptr);
    g.SetScoreLimitValue(c.value);
    EXPECT_EQ(g.scoreLimit, c.limit) << c.value;
  }
}

}  // namespace
