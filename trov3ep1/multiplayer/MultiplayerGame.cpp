// The multiplayer record's texts and its part of the pilot file.
#include "MultiplayerGame.h"

#include <cstdio>

#include "Pilot.h"
#include "qloc.h"

namespace {
constexpr int kMsgModeName = 269;
constexpr int kMsgFirstOperation = 800;
constexpr int kMsgUnknown = 3445;
constexpr int32_t kStoredRoundsMax = 10;
}  // namespace

CQMultiplayerGame::CQMultiplayerGame(CQPilot* pilot) : CQGameType(pilot) {}

const char* CQMultiplayerGame::GetModeName() { return qLocText(kMsgModeName); }

const char* CQMultiplayerGame::GetMissionTitle() {
  if (databaseId < 0 || databaseId > 3) return qLocText(kMsgUnknown);
  return qLocText(kMsgFirstOperation + databaseId * 2 + (missionIndex == 1 ? 0 : 1));
}

const char* CQMultiplayerGame::GetMissionName() {
  static char name[32];
  std::snprintf(name, sizeof name, "mp%d", static_cast<int>(missionIndex));
  return name;
}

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
  return !p->Damaged();
}
