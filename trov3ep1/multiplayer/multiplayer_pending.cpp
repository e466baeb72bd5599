// Placeholder until the lobby's lab check is built.
#include "MultiplayerStates.h"

void MpHostDialogCheckLabVehicle() {}
