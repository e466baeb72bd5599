// Placeholders until the multiplayer screens and the in-mission layer are
// built: no state, no remote vehicle, nothing sent.
#include "MultiplayerStates.h"

// The field-base order, until the in-mission messages carry it.
#include "MpMessages.h"
void MpSendMfbCommand(int) {}
