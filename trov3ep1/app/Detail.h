// The game's settings: every option is one engine setting with one getter and
// one setter; the defaults come from the hardware rules of "detail.qrd" and
// stored values replace them. Options that depend on the renderer exist as a
// "_SW" and a "_HW" pair; the renderer selector (HWCardFlag) picks the one
// the getters and setters use.
#pragma once

#include <cstdint>

struct QRdrNode;
struct QSetting;
struct gwNode;

// ---- hardware rules ---------------------------------------------------------

// The hardware variables the rules compare against.
struct QDetailBlock {
  int32_t cpuClass;
  int32_t cpuMhz;
  int32_t videoKB;
  int32_t ramKB;
  int32_t hwAccel;
};
// The block DetailInit fills (tests set it directly).
QDetailBlock& DetailHardware();

// 1 on success; 0 when a file is named and cannot be read. A null name uses
// no rules. Creates every setting, applies rule defaults, then stored values.
int DetailInit(const char* fileName);
int DetailEvalRules(QRdrNode* tree, const char* key, int def);
int DetailKeywordValue(const char* name);
int DetailRuleValue(const QRdrNode* node);
bool DetailCompare(const char* op, int32_t variable, int32_t number);
bool DetailRuleMatches(const QRdrNode* condition);
// The value of a hardware variable by name; 0 for any other name.
int32_t DetailVariable(const char* name);
// Malformed rules seen by the last DetailEvalRules calls since DetailInit
// began (each is reported once on the error stream and skipped).
int DetailMalformedRules();
void DetailApplyAll();
void DetailShutdown();
// Drops the setting records (before the settings are freed); reads give the defaults.
void DetailForgetSettings();

// The engine setting of a name, or null when it was not created.
QSetting* DetailSetting(const char* name);

// ---- the renderer selector and the device --------------------------------------

int DetailGetHWCardFlag();
void DetailSetHWCardFlag(int on);
int DetailGetHWCardDev();
void DetailSetHWCardDev(int device);
// 0 software, 1 hardware: which of a "_SW"/"_HW" pair is used.
int DetailRendererSelector();
void DetailSetRendererSelector(int hardware);

// ---- options stored per renderer ---------------------------------------------------

int DetailGetTextureMemory();
void DetailSetTextureMemory(int choice);
int DetailGetGfxFlags();
void DetailSetGfxFlags(int flags);
int DetailGetObjectLOD();
void DetailSetObjectLOD(int level);
int DetailGetEffectsLevel();
void DetailSetEffectsLevel(int level);
int DetailGetShadowParts();
void DetailSetShadowParts(int on);

// The light-map mode the graphics flags chose (-1, 0, 1 or 2).
int DetailLightMapMode();

// ---- plain options ---------------------------------------------------------------

int DetailGetSoundLOD();
void DetailSetSoundLOD(int level);
int DetailGetShadow();
void DetailSetShadow(int value);
int DetailGetGameOptions();
float DetailGetMouseAccelX();
void DetailSetMouseAccelX(float v);
float DetailGetMouseAccelY();
void DetailSetMouseAccelY(float v);
float DetailGetJoyAccelX();
void DetailSetJoyAccelX(float v);
float DetailGetJoyAccelY();
void DetailSetJoyAccelY(float v);
int DetailGetGameIntensity();
void DetailSetGameIntensity(int level);
int DetailGetMouseMode();
void DetailSetMouseMode(int mode);
float DetailGetSoundVolume();
void DetailSetSoundVolume(float v);
float DetailGetCDVolume();
void DetailSetCDVolume(float v);
int DetailGetVStride();
int DetailGetVMode();
void DetailSetVMode(int mode);
int DetailGetInGameVMode();
void DetailSetInGameVMode(int mode);
const char* DetailGetActiveCtlCfg();
void DetailSetActiveCtlCfg(const char* name);

// The difficulty values the game intensity chose.
struct QDetailIntensity {
  const char* name;
  float aiInterval, aiAim, damage;
  int32_t noDamageFlash, noHeatEffect;
};
const QDetailIntensity& DetailIntensity();

// ---- game option bits ----------------------------------------------------------

int DetailGetCameraMode();
void DetailSetCameraMode(int mode);
int DetailGetInvincible();
void DetailSetInvincible(int on);
int DetailGetInfiniteAmmo();
void DetailSetInfiniteAmmo(int on);
int DetailGetHeatMgmt();
void DetailSetHeatMgmt(int on);
int DetailGetTorsoAutoRtn();
void DetailSetTorsoAutoRtn(int on);
int DetailGetThrottleConst();
void DetailSetThrottleConst(int on);
int DetailGetUseJoystick();
void DetailSetUseJoystick(int on);
int DetailGetKX2JJets();
void DetailSetKX2JJets(int on);
int DetailGetFastMenu();
int DetailSetFastMenu(int on);  // the previous value

// ---- screen rectangles ----------------------------------------------------------------

struct QScreenRect {
  int32_t left, top, right, bottom, width, height, lastColumn, lastRow, depth;
  int32_t node;  // unused slot of the stored record; the bound node is kept beside it
};
static_assert(sizeof(QScreenRect) == 40, "the screen rectangle record is 40 bytes");
struct QPoint {
  int32_t x, y;
};

void ScreenRectSetOrigin(QScreenRect* rect, int32_t x, int32_t y);
void ScreenRectSetSize(QScreenRect* rect, int32_t w, int32_t h);
void ScreenRectClampPoint(const QScreenRect* rect, QPoint* point);
void DisplayToRenderPoint(QPoint* point);
void RenderToWindowPoint(QPoint* point);

void DetailSetCameraNode(gwNode* node);
gwNode* DetailGetCameraNode();
void DetailSetRenderNode(gwNode* node);
void DetailSetRenderOrigin(int32_t x, int32_t y);
void DetailSetRenderSize(int32_t w, int32_t h);
const QScreenRect* DetailGetRenderRect();
void DetailSetDisplayNode(gwNode* node);
void DetailSetDisplayOrigin(int32_t x, int32_t y);
void DetailSetDisplaySize(int32_t w, int32_t h);
const QScreenRect* DetailGetDisplayRect();
int32_t DetailGetDisplayWidth();
int32_t DetailGetDisplayHeight();
void DetailSetDisplayDepth(int32_t bits);
int32_t DetailGetDisplayDepth();
const QScreenRect* DetailGetWindowRect();
int32_t DetailGetWindowHeight();
void DetailSetWindowOrigin(int32_t x, int32_t y);
void DetailSetWindowSize(int32_t w, int32_t h);
void DetailSetPixelDouble(int on);
int DetailGetPixelDouble();

// No clutter is loaded while "-noclutter" was given (DetailSetNoClutter) or
// the object detail level is 2; re-applying a lower level keeps the option.
int DetailGetNoClutter();
void DetailSetNoClutter(int on);
