// What other areas ask of the HUD.
#pragma once

// Developer text lines, 0 to 24.
constexpr int kHudDevLines = 25;
void HudDevLineSet(int line, const char* text);
// A formatted line in the HUD message window.
void HudMessagePrintPlain(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CQVehicle;
// Whether the vehicle shows a HUD, and its zoom window.
bool HudPresent(CQVehicle* vehicle);
bool HudZoomLocked(CQVehicle* vehicle);
bool HudZoomShown(CQVehicle* vehicle);
// Shows the zoom window with no time limit, or hides it.
void HudZoomShow(CQVehicle* vehicle, bool show);
// Lays the vehicle's HUD out anew (after its vehicle was rebuilt).
void HudResetLayout(CQVehicle* vehicle);
