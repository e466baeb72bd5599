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
// Redraws the vehicle's weapon display (after a look change).
void HudRefreshWeaponDisplay(CQVehicle* vehicle);

class CQHud;
class CQTrovData;
// The HUD of a Trov type, built on the type's first request; destroyed with the type.
CQHud* HudCreateForType(CQTrovData* type);
void HudDestroy(CQHud* hud);

// One line in the HUD message window shown as it is (never read as a format)
// for the given seconds.
void HudMessagePrintText(float seconds, const char* text);
// Rebuilds the HUD's objectives page.
void HudObjectivesBuild();
struct gwNode;
// The node under the HUD reticle; null for none.
gwNode* HudReticleAimNode();
// Whether the HUD's weapon list has an active entry of the weapon index.
bool HudWeaponsHasWeaponNode(int weapon);
// Lays the vehicle's HUD out anew (after its vehicle was rebuilt).
void HudResetLayout(CQVehicle* vehicle);
// The HUD's per-frame update and its drawing in the 2D pass of a mission frame.
void HudUpdate(float seconds);
void HudDraw(float seconds);
// The zoom window's render pass of the followed HUD; the frame renderers
// call it every frame before the collision pass.
void HudRenderZoom(float seconds);
// Adds the fuzz of a hit to the vehicle's HUD (kind 3 arm, 4 torso) for a time.
void HudAddFuzz(CQVehicle* vehicle, float amount, int kind, float seconds);
// Bit 4 (0x10) of the vehicle's HUD state word: the HUD does not slow the torso.
bool HudStateBit4(CQVehicle* vehicle);
struct QVec3;
// The world point under the reticle of the vehicle's HUD; false without a HUD.
bool HudReticleAimPoint(CQVehicle* vehicle, QVec3* out);
// The weapon the vehicle's weapon list highlights (the next ready one): its
// group and its place in the group; false when none is.
bool HudHighlightedWeapon(CQVehicle* vehicle, int* group, int* position);
