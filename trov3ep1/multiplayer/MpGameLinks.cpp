// What the in-mission messages ask of the multiplayer game record, and the
// scores the record sends through them.
#include <vector>

#include "Mission.h"
#include "MissionLoad.h"
#include "MpMessages.h"
#include "MultiplayerGame.h"
#include "MpRemote.h"
#include "MultiplayerStates.h"

int MpGamePlayerCount(CQMultiplayerGame* game) { return game ? static_cast<int>(game->players.size()) : 0; }

// Only the socket provider is offered.
int MpGameConnectionKind(CQMultiplayerGame* game) { return game ? 2 : 0; }

int MpGameRoundState(CQMultiplayerGame* game) { return game ? game->roundState : 0; }
void MpGameSetRoundState(CQMultiplayerGame* game, int state) {
  if (game) game->roundState = state;
}
float MpGameStateTime(CQMultiplayerGame* game) { return game ? game->stateTime : 0.0f; }
void MpGameSetStateTime(CQMultiplayerGame* game, float time) {
  if (game) game->stateTime = time;
}

// A round with a time limit (below 1000 minutes) counts down on the mission clock.
bool MpGameTimeLeft(CQMultiplayerGame* game, float* seconds) {
  if (!game || game->timeLimit >= 1000.0f) return false;
  if (seconds) *seconds = game->timeLimit * 60.0f - MissionGetTime();
  return true;
}

bool MpGameIsRoundDecided(CQMultiplayerGame* game) { return game && game->IsRoundDecided(); }
int MpGameTimeUpState(CQMultiplayerGame* game) { return game ? game->TimeUpState() : kMpRoundOvertime; }

bool MpGameRoundOver(CQMultiplayerGame* game, float* endTime) {
  if (!game || !game->roundOver) return false;
  if (endTime) *endTime = game->roundEndTime;
  return true;
}

const char* MpGamePlayerName(CQMultiplayerGame* game, DPID player) {
  const CQMpPlayer* p = game ? game->FindPlayer(player) : nullptr;
  return p ? p->name.c_str() : nullptr;
}

DPID MpGameTeamGroup(CQMultiplayerGame* game, DPID player) {
  const CQMpPlayer* p = game ? game->FindPlayer(player) : nullptr;
  return p ? p->teamId : 0;
}

bool MpGameSetKills(CQMultiplayerGame* game, DPID player, int kills) {
  if (!game || !game->FindPlayer(player)) return false;
  game->SetKills(player, kills);
  return true;
}

bool MpGameSetSuicides(CQMultiplayerGame* game, DPID player, int suicides) {
  if (!game || !game->FindPlayer(player)) return false;
  game->SetSuicides(player, suicides);
  return true;
}

void MpGameUpdateScores(CQMultiplayerGame* game, bool withRounds) {
  if (game) game->UpdateScores(withRounds);
}

void MpGameMarkDeparted(CQMultiplayerGame* game, DPID player) {
  CQMpPlayer* p = game ? game->FindPlayer(player) : nullptr;
  if (!p) return;
  p->departed = 1;
  p->roundsWon = 0;
}

DPID MpGameStatusSender(CQMultiplayerGame* game) { return game ? game->statusSender : 0; }

void MpGameDecideRound(CQMultiplayerGame* game, bool apply) {
  if (game) game->DecideRound(apply);
}

bool MpSendScores(const CQMultiplayerGame& game) {
  MpScoresMessage m;
  for (const auto& p : game.players)
    if (p) m.entries.push_back(MpScoreEntry{p->playerId, p->kills, p->suicides});
  if (m.entries.empty()) return false;
  std::vector<uint8_t> bytes(6 + 12 * m.entries.size() + 16);
  const int size = MpWriteScores(m, bytes.data(), static_cast<int>(bytes.size()));
  return size > 0 && MpSend(bytes.data(), static_cast<uint32_t>(size), true, 0) != 0;
}

bool MpGameIsBaseTarget(CQMultiplayerGame* game, int side) { return game && game->IsBaseTarget(side); }

// The other players' vehicles in the mission (the HUD's title and the ending rules ask).
int MultiplayerRemotePlayerCount() { return MpRemoteCount(); }

// The round's clock as the mission keeps it: counting down to the time limit,
// or up from the start in an untimed round (the HUD's timer shows it).
float MultiplayerGameClock() { return gUnload.RoundTimeLeft(); }
