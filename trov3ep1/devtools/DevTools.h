// What other areas ask of the developer tools.
#pragma once

class CQVehicle;

// Runs the developer vehicle chooser; the chosen vehicle, or null when cancelled.
CQVehicle* VehiclePickDialogRun();
// The developer menu's "Invincible" flag.
bool DevMenuInvincible();
