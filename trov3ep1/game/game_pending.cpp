#include "GameState.h"

CQVehicle* GamePlayerVehicle() { return nullptr; }
int GameTypeId() { return 0; }
bool GameUnlimitedSensors() { return false; }
