// The player's launch into a loaded mission, the per-frame mission step, the
// end of a mission (success, failure, replay) and its unload; their code is
// part of the mission object declared in MissionLoad.h.
#pragma once

#include "MissionLoad.h"

// Asks the application to go back to the main menu (re-entered from a mission).
void MissionStateReturnToMenu();
