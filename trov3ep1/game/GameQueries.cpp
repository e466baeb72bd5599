// What other areas ask of the current pilot's game record.
#include "CampaignGame.h"
#include "GameState.h"
#include "InstantActionGame.h"
#include "Pilot.h"
#include "TrainingGame.h"

namespace {
template <class Record>
Record* currentRecord() {
  // Without a pilot the pointer is null, and dynamic_cast passes null on, so callers need a single
  // check for no pilot, no record and a record of another kind.
  CQGameType* game = CurrentPilot ? CurrentPilot->GetCurrent() : nullptr;
  return dynamic_cast<Record*>(game);
}
}  // namespace

bool GameCampaignAddPersistentName(const char* name) {
  CQCampaignGame* campaign = currentRecord<CQCampaignGame>();
  // A null name is refused here, so true means the name was really added.
  if (!campaign || !name) return false;
  campaign->AddPersistentName(name);
  return true;
}

bool GameReleaseObjectiveSets() {
  CQTrainingGame* training = currentRecord<CQTrainingGame>();
  if (!training) return false;
  training->ReleaseObjectiveSets();
  return true;
}

int GameInstantActionMode() {
  // Mode 0 stands for no instant-action record.
  const CQInstantActionGame* game = currentRecord<CQInstantActionGame>();
  return game ? game->mode : 0;
}

// The wave the battle stands at.
int GameInstantActionWave() {
  const CQInstantActionGame* game = currentRecord<CQInstantActionGame>();
  return game ? game->wave : 0;
}
