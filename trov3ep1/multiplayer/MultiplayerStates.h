// The multiplayer screens' states.
#pragma once

class CQState;

// The Multiplayer State the main menu owns; null while it is not built.
CQState* CreateMultiplayerState();
