// Placeholders until the pilots and game types are built: no pilot to delete,
// no player vehicle, no game type.
#include "GameState.h"
#include "Pilot.h"

void PilotDelete(const char*) {}
CQVehicle* GamePlayerVehicle() { return nullptr; }
int GameTypeId() { return 0; }
bool GameUnlimitedSensors() { return false; }

bool GamePlainJumpJets() { return true; }
float GameWorldGravity() { return 0.0f; }
bool GameThrottleConst() { return false; }
bool GameLocksExternalViews() { return false; }
bool GameCampaignAddPersistentName(const char*) { return false; }
bool GameReleaseObjectiveSets() { return false; }
int GameInstantActionMode() { return 0; }
int GameInstantActionWave() { return 0; }
const char* GamePlayerName() { return nullptr; }
