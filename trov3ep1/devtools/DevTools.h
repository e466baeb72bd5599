// What other areas ask of the developer tools.
#pragma once

class CQVehicle;

// Runs the developer vehicle chooser; the chosen vehicle, or null when cancelled.
CQVehicle* VehiclePickDialogRun();
// The developer menu's "Invincible" flag: the player's vehicle takes no
// lasting harm while it is set, and the game is not marked as assisted.
// Placing the vehicle reads it.
bool DevMenuInvincible();
void DevMenuSetInvincible(bool on);

// The debug console's lines: their font and colour, and their draw.
void DevConsoleTextSetup();
void DevConsoleDraw(float seconds);
