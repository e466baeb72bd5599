/*
 * Holds the detail, control, sound and screen options as named settings and passes changes on to
 * the engine. DetailInit probes the machine, creates each setting with a default picked by the
 * rules of a detail file, then reads the stored values over them. Options kept per renderer have
 * two slots, and the selector in the shared state decides which one a getter or setter touches, so
 * it must be right before such a call. The screen rectangles and the camera, window and display
 * nodes are kept here too, and a rectangle change is sent on to its node. DetailInit comes first
 * and DetailShutdown last; in between, DetailApplyAll sends the current values out again.
 */
#include "Detail.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CameraManager.h"
#include "TrovCommands.h"
#include "TrovShade.h"
#include "TrovData.h"
#include "TrovUtil.h"
#include "gcls.h"
#include "gmod.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qutl_sys.h"
#include "qvid.h"

namespace {

constexpr int32_t kInteger = kQSettingDword;
constexpr int32_t kFloat = kQSettingBinary32;
constexpr int32_t kString = 3;
constexpr int32_t kRecord = 7;
constexpr int32_t kUser = kQScopeUser;
constexpr int32_t kRunTime = 2;

// Size of the control layout name's field, terminator included, so a name keeps at most 259
// characters.
constexpr int kCtlConfigBytes = 260;
constexpr float kPi = 3.14159265f;
// 0.75 rad (about 43 degrees) high; 1 rad wide on a 4:3 screen.
constexpr float kDefaultVerticalFov = 0.75f;

// Game option bits.
constexpr int kBitCameraAttach = 1 << 0;
constexpr int kBitInvincible = 1 << 1;
constexpr int kBitInfiniteAmmo = 1 << 2;
constexpr int kBitHeatMgmt = 1 << 3;
constexpr int kBitTorsoAutoRtn = 1 << 4;
constexpr int kBitThrottleConst = 1 << 5;
constexpr int kBitUseJoystick = 1 << 6;
constexpr int kBitKX2JJets = 1 << 7;
// Together with kBitCameraAttach this encodes the three camera modes: attach set means mode 1,
// else this bit set means mode 2, else mode 0.
constexpr int kBitCameraMode2 = 1 << 8;
constexpr int kBitFastMenu = 1 << 9;

// Pointers into the settings system, which owns the records. One that could not be created stays
// null, and the access helpers below then give a default and drop writes. In the two-element
// arrays index 0 is the software renderer's slot and index 1 the hardware renderer's.
struct Settings {
  QSetting* hwCardFlag = nullptr;
  QSetting* hwCardDev = nullptr;
  QSetting* textureMemory[2] = {};
  QSetting* gfxFlags[2] = {};
  QSetting* soundLOD = nullptr;
  QSetting* objectLOD[2] = {};
  QSetting* effectsLevel[2] = {};
  QSetting* shadowParts[2] = {};
  QSetting* shadow = nullptr;
  QSetting* gameOptions = nullptr;
  QSetting* mouseAccelX = nullptr;
  QSetting* mouseAccelY = nullptr;
  QSetting* joyAccelX = nullptr;
  QSetting* joyAccelY = nullptr;
  QSetting* gameIntensity = nullptr;
  QSetting* mouseMode = nullptr;
  QSetting* soundVolume = nullptr;
  QSetting* cdVolume = nullptr;
  QSetting* vStride = nullptr;
  QSetting* camera = nullptr;
  QSetting* render = nullptr;
  QSetting* display = nullptr;
  QSetting* window = nullptr;
  QSetting* vMode = nullptr;
  QSetting* inGameVMode = nullptr;
  QSetting* activeCtlCfg = nullptr;
  QSetting* cmdMap = nullptr;
};

struct State {
  Settings s;
  QDetailBlock hardware{};
  // Index into the two-element arrays of Settings, so it must stay 0 or 1; its setters reduce any
  // nonzero argument to 1.
  int selector = 0;
  // While set, the render rectangle is half the window in each direction, and the point
  // conversions scale by two.
  int pixelDouble = 0;
  int noClutter = 0;        // from the object detail level
  int noClutterForced = 0;  // from the command line: no detail level undoes it
  // Counts the keys and rules that DetailEvalRules skipped because of their shape, since the last
  // DetailInit.
  int malformed = 0;
  gwNode* cameraNode = nullptr;
  gwNode* renderNode = nullptr;
  gwNode* displayNode = nullptr;
  QDetailIntensity intensity{"medium", 1.0f, 1.0f, 1.0f, 0, 0};
};
State gState;

// Run-time rectangles live in memory when their settings could not be made,
// so the screen set-up never reads through a null setting.
QScreenRect gFallbackRects[3];
// Takes the camera node when the "Camera" setting could not be made; DetailSetCameraNode and
// DetailGetCameraNode choose between the two by the same test.
gwNode* gFallbackCamera = nullptr;

const char* const kSource = "trov3ep1\\app\\Detail";

struct Keyword {
  const char* name;
  int value;
};
// Names a detail file may use in place of numbers; matching is case-sensitive. The values must
// agree with the code that takes them: QVID_800x600x16 is 6, which DetailSetVMode turns into entry
// 1 of its size table, and camTetherZ is 2, the third camera mode.
constexpr Keyword kKeywords[] = {
    {"TRUE", 1},
    {"FALSE", 0},
    {"HIGH", 0},
    {"MEDIUM", 1},
    {"LOW", 2},
    {"CPU_CLASS_8086", 0},
    {"CPU_CLASS_80286", 2},
    {"CPU_CLASS_80386", 3},
    {"CPU_CLASS_80486", 4},
    {"CPU_CLASS_PENTIUM", 5},
    {"CPU_CLASS_PENTIUM_PRO", 6},
    {"CPU_CLASS_PENTIUM_NEWER", 7},
    {"TEXMEM_MAX", 0},
    {"TEXMEM_12MB", 1},
    {"TEXMEM_10MB", 2},
    {"TEXMEM_8MB", 3},
    {"TEXMEM_6MB", 4},
    {"TEXMEM_4MB", 5},
    {"TEXMEM_2MB", 6},
    {"QVID_320x200x16", 2},
    {"QVID_320x240x16", 3},
    {"QVID_640x400x16", 4},
    {"QVID_640x480x16", 5},
    {"QVID_800x600x16", 6},
    {"QVID_1024x768x16", 7},
    {"SOUND_API_DSOUND", 0},
    {"SOUND_API_A3D", 1},
    {"camAttach", 1},
    {"camTether", 0},
    {"camTetherZ", 2},
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 30, "thirty keywords");

// ---- setting access: a setting that could not be made reads its default
// and takes no writes.

int getInt(const QSetting* s, int def) { return s ? s->value.i32 : def; }
void setInt(QSetting* s, int v) {
  if (s) s->value.i32 = v;
}
float getFloat(const QSetting* s, float def) { return s ? s->value.f : def; }
void setFloat(QSetting* s, float v) {
  if (s) s->value.f = v;
}

// The setting's block is used as a QScreenRect in place, so writes through the result change the
// setting itself. The fallback index must be 0 to 2, one for each rectangle.
QScreenRect* rectOf(QSetting* s, int fallback) {
  return s ? static_cast<QScreenRect*>(s->value.block) : &gFallbackRects[fallback];
}
QScreenRect* renderRect() { return rectOf(gState.s.render, 0); }
QScreenRect* displayRect() { return rectOf(gState.s.display, 1); }
QScreenRect* windowRect() { return rectOf(gState.s.window, 2); }

// A failure is reported but does not stop the start-up: the caller stores the null and the helpers
// above cope with it.
QSetting* add(const char* name, int32_t type, int32_t size, int32_t scope) {
  QSetting* s = qSysAddSetting(name, type, size, scope);
  if (!s) std::fprintf(stderr, "%s: the setting \"%s\" could not be created; it is skipped\n", kSource, name);
  return s;
}

// Reduces the masked bit to 0 or 1, so high bits do not leak out as 256 or 512. Without the
// options setting every option reads as off.
int bit(int mask) { return (getInt(gState.s.gameOptions, 0) & mask) ? 1 : 0; }
void setBit(int mask, int on) {
  if (!gState.s.gameOptions) return;
  if (on)
    gState.s.gameOptions->value.i32 |= mask;
  else
    gState.s.gameOptions->value.i32 &= ~mask;
}

bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list; }
// Element 0 of a list is not an entry, so the count leaves it out and item() steps over it. A node
// that is null or no list gives -1, which fails each size test and makes a loop over it run zero
// times.
int32_t listSize(const QRdrNode* n) { return isList(n) ? qRdrListSize(n) - 1 : -1; }
// Does no checking: the caller must have made sure through listSize that entry i exists.
const QRdrNode* item(const QRdrNode* n, int i) { return &n->value.list[i + 1]; }

// Must follow every change of origin or size. The right and bottom edges lie just outside the
// rectangle, the last column and row inside it: left 0 and width 640 give right 640 and last
// column 639.
void recompute(QScreenRect* r) {
  r->right = r->left + r->width;
  r->bottom = r->top + r->height;
  r->lastColumn = r->right - 1;
  r->lastRow = r->bottom - 1;
}

}  // namespace

QDetailBlock& DetailHardware() { return gState.hardware; }
QSetting* DetailSetting(const char* name) { return qSysFindSetting(name); }
int DetailMalformedRules() { return gState.malformed; }
const QDetailIntensity& DetailIntensity() { return gState.intensity; }

// ---- rules -------------------------------------------------------------------

int DetailKeywordValue(const char* name) {
  if (!name) return 0;
  for (const Keyword& k : kKeywords)
    if (std::strcmp(k.name, name) == 0) return k.value;
  // An unknown word gives the same 0 as FALSE, HIGH and TEXMEM_MAX, without any report.
  return 0;
}

int DetailRuleValue(const QRdrNode* node) {
  if (!node) return 0;
  switch (node->type) {
    case kQRdrInt:
      return node->value.i;
    case kQRdrFloat: {
      float f = node->value.f;
      // Truncation toward zero; a value beyond the integer range (or NaN) is 0.
      if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
      // 1.9 becomes 1 and -1.9 becomes -1. The range test above has to come first, because
      // converting a float that does not fit an int is undefined.
      return static_cast<int>(f);
    }
    case kQRdrString:
      return DetailKeywordValue(node->value.s);
    default:
      return 0;
  }
}

bool DetailCompare(const char* op, int32_t variable, int32_t number) {
  if (!op) return false;
  // Widened to 64 bits so that the subtraction for "~=" cannot overflow when the operands lie far
  // apart.
  const int64_t v = variable, n = number;
  if (std::strcmp(op, "==") == 0) return v == n;
  if (std::strcmp(op, "<") == 0) return v < n;
  if (std::strcmp(op, ">") == 0) return v > n;
  if (std::strcmp(op, "<=") == 0) return v <= n;
  if (std::strcmp(op, ">=") == 0) return v >= n;
  if (std::strcmp(op, "!=") == 0) return v != n;
  if (std::strcmp(op, "~=") == 0) {
    // The tolerance is a share of the variable, so at zero or below nothing could lie inside it;
    // even 0 ~= 0 is false.
    if (variable <= 0) return false;
    // Nearly equal means less than two percent of the variable apart. With a variable of 200 the
    // limit is 4, so 203 matches and 205 does not.
    return std::fabs(static_cast<double>(v - n)) < static_cast<double>(variable) * 0.02;
  }
  return false;
}

// An unknown name reads as 0 and does not fail the rule, so a condition such as "less than 5" on a
// misspelt variable holds.
int32_t DetailVariable(const char* name) {
  if (!name) return 0;
  const QDetailBlock& h = gState.hardware;
  if (std::strcmp(name, "CPU_CLASS") == 0) return h.cpuClass;
  if (std::strcmp(name, "CPU_MHZ") == 0) return h.cpuMhz;
  if (std::strcmp(name, "VIDEO_KB") == 0) return h.videoKB;
  if (std::strcmp(name, "RAM_KB") == 0) return h.ramKB;
  if (std::strcmp(name, "HW_ACCEL") == 0) return h.hwAccel;
  return 0;
}

// A condition is either the word DEFAULT, which holds on any machine, or a list of variable,
// operator and number. The number may be a keyword: CPU_CLASS >= CPU_CLASS_PENTIUM compares the
// probed class with 5. Any other shape simply does not match and is not counted as malformed.
bool DetailRuleMatches(const QRdrNode* condition) {
  if (!condition) return false;
  if (condition->type == kQRdrString) return condition->value.s && std::strcmp(condition->value.s, "DEFAULT") == 0;
  if (listSize(condition) != 3) return false;
  const QRdrNode* name = item(condition, 0);
  const QRdrNode* op = item(condition, 1);
  if (op->type != kQRdrString) return false;
  const int32_t variable = name->type == kQRdrString ? DetailVariable(name->value.s) : 0;
  return DetailCompare(op->value.s, variable, DetailRuleValue(item(condition, 2)));
}

// Rules are tried in file order and the first match wins, so a DEFAULT rule hides whatever follows
// it. A null tree, a missing key or no matching rule gives def, which is how DetailInit works
// without a file.
int DetailEvalRules(QRdrNode* tree, const char* key, int def) {
  if (!tree || !key) return def;
  QRdrNode* rules = qRdrFindKey(tree, key);
  if (!rules) return def;
  // The value of a key must be a list of rules, each a list of a condition
  // and a value; anything else is reported and skipped.
  if (!isList(rules)) {
    ++gState.malformed;
    std::fprintf(stderr, "detail.qrd: \"%s\" is not a list of rules; its default is used\n", key);
    return def;
  }
  for (int i = 0; i < listSize(rules); ++i) {
    const QRdrNode* rule = item(rules, i);
    if (listSize(rule) != 2) {
      ++gState.malformed;
      // Rules are numbered from 1 in the message, while i counts from 0.
      std::fprintf(stderr, "detail.qrd: rule %d of \"%s\" is not a condition and a value; skipped\n", i + 1, key);
      continue;
    }
    if (DetailRuleMatches(item(rule, 0))) return DetailRuleValue(item(rule, 1));
  }
  return def;
}

// ---- start-up and shut-down ------------------------------------------------------

int DetailInit(const char* fileName) {
  // Drops the setting pointers, nodes and probe results of an earlier run. The fallback rectangles
  // and camera live outside the state and need their own reset.
  gState = State{};
  for (QScreenRect& r : gFallbackRects) r = QScreenRect{};
  gFallbackCamera = nullptr;
  QRdrNode* tree = nullptr;
  if (fileName) {
    // Read before any setting is created, so a named file that cannot be read returns 0 with
    // nothing to undo. A null name is no failure: the built-in defaults apply.
    tree = qRdrReadFile(fileName, nullptr);
    if (!tree) return 0;
  }
  QSysInfo info{};
  qSysGetInfo(&info);
  // The hardware block must be filled before the first DetailEvalRules, since conditions read it
  // through DetailVariable. Only the low byte of the processor type is kept as the class.
  gState.hardware.cpuClass = info.processorType & 0xFF;
  gState.hardware.cpuMhz = info.clockMhz;
  gState.hardware.videoKB = info.videoKB;
  gState.hardware.ramKB = info.memoryKB;
  gState.hardware.hwAccel = (info.flags & kQSysFlagHardware3D) ? 1 : 0;

  Settings& s = gState.s;
  const int install = qSysHasInstallOption(0xFF);
  s.hwCardFlag = add("HWCardFlag", kInteger, 4, kUser);
  DetailSetHWCardFlag(install);
  s.hwCardDev = add("HWCardDev", kInteger, 4, kUser);
  // This setter also sets the card flag and the selector from the sign of the device: 999 selects
  // hardware, -1 software.
  DetailSetHWCardDev(install ? 999 : -1);

  static const char* const kTexture[2] = {"TextureMemory_SW", "TextureMemory_HW"};
  static const char* const kGfx[2] = {"GfxFlags_SW", "GfxFlags_HW"};
  static const char* const kGlobalLight[2] = {"GlobalLight_SW", "GlobalLight_HW"};
  static const char* const kObjectLOD[2] = {"ObjectLOD_SW", "ObjectLOD_HW"};
  static const char* const kEffects[2] = {"EffectsLevel_SW", "EffectsLevel_HW"};
  static const char* const kShadowParts[2] = {"ShadowParts_SW", "ShadowParts_HW"};
  // The setters write to the slot the selector names, so each pass points it at r first. The loops
  // that follow do the same and leave it at 1.
  for (int r = 0; r < 2; ++r) {
    gState.selector = r;
    s.textureMemory[r] = add(kTexture[r], kInteger, 4, kUser);
    DetailSetTextureMemory(DetailEvalRules(tree, kTexture[r], 0));
  }
  for (int r = 0; r < 2; ++r) {
    gState.selector = r;
    s.gfxFlags[r] = add(kGfx[r], kInteger, 4, kUser);
    // Each rule result counts only as zero or nonzero here. Global light defaults to r, so with
    // MMX and no matching rules the software word is 4+2+1+8 = 15 and the hardware word 31.
    int flags = ((info.flags & kQSysFlagMmx) ? 4 : 0) | (DetailEvalRules(tree, "Transparency", 1) ? 2 : 0) |
                (DetailEvalRules(tree, "Lighting", 1) ? 1 : 0) | (DetailEvalRules(tree, "Perspective", 1) ? 8 : 0) |
                (DetailEvalRules(tree, kGlobalLight[r], r) ? 16 : 0) |
                (DetailEvalRules(tree, "AllVideoBuffer", 0) ? 0x10000 : 0);
    DetailSetGfxFlags(flags);
  }
  s.soundLOD = add("SoundLOD", kInteger, 4, kUser);
  DetailSetSoundLOD(DetailEvalRules(tree, "SoundLOD", 0));
  for (int r = 0; r < 2; ++r) {
    gState.selector = r;
    s.objectLOD[r] = add(kObjectLOD[r], kInteger, 4, kUser);
    DetailSetObjectLOD(DetailEvalRules(tree, kObjectLOD[r], 0));
  }
  for (int r = 0; r < 2; ++r) {
    gState.selector = r;
    s.effectsLevel[r] = add(kEffects[r], kInteger, 4, kUser);
    // With no matching rule the software renderer starts at 1 (MEDIUM) and the hardware renderer
    // at 0 (HIGH).
    DetailSetEffectsLevel(DetailEvalRules(tree, kEffects[r], r == 0 ? 1 : 0));
  }
  for (int r = 0; r < 2; ++r) {
    gState.selector = r;
    s.shadowParts[r] = add(kShadowParts[r], kInteger, 4, kUser);
    DetailSetShadowParts(DetailEvalRules(tree, kShadowParts[r], 0));
  }
  s.shadow = add("Shadow", kInteger, 4, kUser);
  // DetailSetShadow ignores calls while the selector is 0; this one takes effect because the loops
  // above ended with it at 1.
  DetailSetShadow(DetailEvalRules(tree, "Shadow", 1));

  s.gameOptions = add("GameOptions", kInteger, 4, kUser);
  // The setters below change single bits and keep the rest, so the word needs a known start.
  // Camera mode 1, for example, sets its own bit and leaves kBitCameraMode2 alone.
  setInt(s.gameOptions, 0);
  DetailSetCameraMode(DetailEvalRules(tree, "CameraMode", 1));
  DetailSetInvincible(DetailEvalRules(tree, "Invincible", 0));
  DetailSetInfiniteAmmo(DetailEvalRules(tree, "InfiniteAmmo", 0));
  DetailSetHeatMgmt(DetailEvalRules(tree, "HeatMgmt", 1));
  DetailSetTorsoAutoRtn(DetailEvalRules(tree, "TorsoAutoRtn", 0));
  DetailSetThrottleConst(DetailEvalRules(tree, "ThrottleConst", 0));
  DetailSetUseJoystick(DetailEvalRules(tree, "UseJoystick", 1));
  DetailSetKX2JJets(DetailEvalRules(tree, "KX2JJets", 0));
  DetailSetFastMenu(DetailEvalRules(tree, "FastMenu", 0));

  s.mouseAccelX = add("MouseAccelX", kFloat, 4, kUser);
  s.mouseAccelY = add("MouseAccelY", kFloat, 4, kUser);
  s.joyAccelX = add("JoyAccelX", kFloat, 4, kUser);
  s.joyAccelY = add("JoyAccelY", kFloat, 4, kUser);
  DetailSetMouseAccelX(1.3f);
  DetailSetMouseAccelY(1.3f);
  DetailSetJoyAccelX(1.3f);
  DetailSetJoyAccelY(1.3f);
  s.gameIntensity = add("GameIntensity", kInteger, 4, kUser);
  DetailSetGameIntensity(1);
  s.mouseMode = add("MouseMode", kInteger, 4, kUser);
  DetailSetMouseMode(2);
  s.soundVolume = add("SoundVolume", kFloat, 4, kUser);
  DetailSetSoundVolume(0.5f);
  s.cdVolume = add("CDVolume", kFloat, 4, kUser);
  DetailSetCDVolume(0.5f);
  s.vStride = add("VStride", kInteger, 4, kRunTime);
  setInt(s.vStride, 1);

  // The rectangles must exist before DetailSetVMode below fills them; otherwise its sizes would go
  // to the fallback rectangles and be lost once the settings appear.
  s.camera = add("Camera", kRecord, 12, kRunTime);
  s.render = add("Render", kRecord, sizeof(QScreenRect), kRunTime);
  s.display = add("Display", kRecord, sizeof(QScreenRect), kRunTime);
  s.window = add("Window", kRecord, sizeof(QScreenRect), kRunTime);

  s.vMode = add("VMode", kInteger, 4, kRunTime);
  DetailSetVMode(DetailEvalRules(tree, "VMode", 5));
  s.inGameVMode = add("InGameVMode", kInteger, 4, kUser);
  DetailSetInGameVMode(DetailEvalRules(tree, "InGameVMode", 5));
  s.activeCtlCfg = add("ActiveCtlCfg", kString, kCtlConfigBytes, kUser);
  const char* ctl = qLocText(4032);
  DetailSetActiveCtlCfg(ctl ? ctl : "DefaultCtlConfig");
  CommandMapDefine();

  // Looked up only after CommandMapDefine has run.
  s.cmdMap = qSysFindSetting("DefaultCmdMap");
  // Comes after the defaults so that stored values replace them. The setters are not run again
  // here, so effects outside the settings, such as volume or shading, follow the stored values
  // only once DetailApplyAll is called.
  qSysReadSettings();
  // A stored name may fill its whole field: it ends inside it all the same.
  if (s.activeCtlCfg) static_cast<char*>(s.activeCtlCfg->value.block)[kCtlConfigBytes - 1] = '\0';
  // The active key map's bindings and axes replace the stored ones.
  CommandMapReadFile(DetailGetActiveCtlCfg());

  gState.cameraNode = gState.renderNode = gState.displayNode = nullptr;
  qRdrFree(tree);
  return 1;
}

// Setting a value to itself is not idle: many of these setters also drive the engine, the sound or
// the camera. The getters read the slots of the current selector, so choose the renderer before
// calling this.
void DetailApplyAll() {
  DetailSetCameraMode(DetailGetCameraMode());
  DetailSetInvincible(DetailGetInvincible());
  DetailSetInfiniteAmmo(DetailGetInfiniteAmmo());
  DetailSetTorsoAutoRtn(DetailGetTorsoAutoRtn());
  DetailSetThrottleConst(DetailGetThrottleConst());
  DetailSetShadowParts(DetailGetShadowParts());
  DetailSetEffectsLevel(DetailGetEffectsLevel());
  DetailSetObjectLOD(DetailGetObjectLOD());
  DetailSetGfxFlags(DetailGetGfxFlags());
  DetailSetVMode(DetailGetVMode());
  DetailSetUseJoystick(DetailGetUseJoystick());
  DetailSetGameIntensity(DetailGetGameIntensity());
  DetailSetShadow(DetailGetShadow());
  DetailSetSoundVolume(DetailGetSoundVolume());
  DetailSetCDVolume(DetailGetCDVolume());
}

void DetailShutdown() {
  // Writing comes first, while the settings still hold their values and the command map has not
  // been cleared; the pointers are dropped last.
  qSysWriteSettings();
  CommandMapClear();
  DetailForgetSettings();
}

// The settings are freed after this (qSysFreeSettings): reads fall back to
// the defaults instead of following freed records.
void DetailForgetSettings() { gState.s = Settings{}; }

// ---- renderer ------------------------------------------------------------------------

int DetailRendererSelector() { return gState.selector; }
// Switches slots without touching the stored card flag; DetailSetHWCardFlag changes both.
void DetailSetRendererSelector(int hardware) { gState.selector = hardware ? 1 : 0; }

int DetailGetHWCardFlag() { return getInt(gState.s.hwCardFlag, 0); }
void DetailSetHWCardFlag(int on) {
  setInt(gState.s.hwCardFlag, on);
  gState.selector = on ? 1 : 0;
}
int DetailGetHWCardDev() { return getInt(gState.s.hwCardDev, -1); }
void DetailSetHWCardDev(int device) {
  setInt(gState.s.hwCardDev, device);
  DetailSetHWCardFlag(device >= 0 ? 1 : 0);
}

int DetailGetTextureMemory() { return getInt(gState.s.textureMemory[gState.selector], 0); }
void DetailSetTextureMemory(int choice) { setInt(gState.s.textureMemory[gState.selector], choice); }

int DetailGetGfxFlags() { return getInt(gState.s.gfxFlags[gState.selector], 0); }
void DetailSetGfxFlags(int flags) {
  setInt(gState.s.gfxFlags[gState.selector], flags);
  // Only the first list holding a "sunlight" node is used. Bit 16, the global light flag, turns
  // that node on or off.
  for (int list = 0; list < kGwListCount; ++list)
    if (gwNode* sun = gwListFindByName(list, "sunlight")) {
      gwNodeSetActive(sun, (flags & 16) ? 1 : 0);
      break;
    }
  // The engine's light-map mode is what the 3D model drawing and the device
  // back end read; a word of no flags at all leaves it as it was.
  if (flags != 0) {
    // Two bits choose among four modes: neither gives 0, 0x20000 alone 1, 0x40000 alone 2, and
    // both together -1.
    if (flags & 0x20000)
      qVidLightMapMode = (flags & 0x40000) ? -1 : 1;
    else
      qVidLightMapMode = (flags & 0x40000) ? 2 : 0;
  }
}
int DetailLightMapMode() { return qVidLightMapMode; }

int DetailGetObjectLOD() { return getInt(gState.s.objectLOD[gState.selector], 0); }
// Levels 0, 1 and 2 run from high to low detail, with multipliers 1, 0.75 and 0.2; only level 2
// removes clutter and halos. Any other level is stored with multiplier 1 and leaves clutter and
// halos as they were.
void DetailSetObjectLOD(int level) {
  gwNode* camera = DetailGetCameraNode();
  setInt(gState.s.objectLOD[gState.selector], level);
  float multiplier = 1.0f;
  switch (level) {
    case 0:
      gState.noClutter = 0;
      gModSetHalos(1);
      break;
    case 1:
      gState.noClutter = 0;
      gModSetHalos(1);
      multiplier = 0.75f;
      break;
    case 2:
      gState.noClutter = 1;
      gModSetHalos(0);
      multiplier = 0.2f;
      break;
    default:
      break;
  }
  // With no camera node the multiplier reaches only the type data. DetailSetCameraNode does not
  // apply it, so a camera set later gets it at the next call of this method, for example from
  // DetailApplyAll.
  if (camera) gwCameraSetLODMultiplier(camera, multiplier);
  // Type data keep one model level at low detail: no switching distance.
  CQTrovData::SetDetailLevel(level == 2 ? 0.0f : multiplier);
}

int DetailGetEffectsLevel() { return getInt(gState.s.effectsLevel[gState.selector], 0); }
void DetailSetEffectsLevel(int level) { setInt(gState.s.effectsLevel[gState.selector], level); }

int DetailGetShadowParts() { return getInt(gState.s.shadowParts[gState.selector], 0); }
// The choice is stored per renderer but the shading switch is shared, so after a change of
// selector it has to be applied again.
void DetailSetShadowParts(int on) {
  setInt(gState.s.shadowParts[gState.selector], on);
  ShadingSetEnabled(on != 0);
}

int DetailGetSoundLOD() { return getInt(gState.s.soundLOD, 0); }
void DetailSetSoundLOD(int level) { setInt(gState.s.soundLOD, level); }

// The software renderer reports no shadows whatever is stored, and the setter returns early for
// it. A get followed by a set, as in DetailApplyAll, therefore cannot overwrite the hardware
// choice with 0.
int DetailGetShadow() { return gState.selector == 0 ? 0 : getInt(gState.s.shadow, 1); }
void DetailSetShadow(int value) {
  if (gState.selector == 0) return;
  setInt(gState.s.shadow, value);
  if (qVidRenderMode == 1) {
    // Lowers only what is passed to the engine; the setting keeps the player's choice. Before the
    // video is open the capabilities are not asked and the value goes through as it is.
    if (qVidIsOpen() && !qVidHasCaps(3)) value = 0;
    gModSetShadows(value);
  }
}

int DetailGetGameOptions() { return getInt(gState.s.gameOptions, 0); }

float DetailGetMouseAccelX() { return getFloat(gState.s.mouseAccelX, 1.3f); }
void DetailSetMouseAccelX(float v) { setFloat(gState.s.mouseAccelX, v); }
float DetailGetMouseAccelY() { return getFloat(gState.s.mouseAccelY, 1.3f); }
void DetailSetMouseAccelY(float v) { setFloat(gState.s.mouseAccelY, v); }
float DetailGetJoyAccelX() { return getFloat(gState.s.joyAccelX, 1.3f); }
void DetailSetJoyAccelX(float v) { setFloat(gState.s.joyAccelX, v); }
float DetailGetJoyAccelY() { return getFloat(gState.s.joyAccelY, 1.3f); }
void DetailSetJoyAccelY(float v) { setFloat(gState.s.joyAccelY, v); }

int DetailGetGameIntensity() { return getInt(gState.s.gameIntensity, 1); }
void DetailSetGameIntensity(int level) {
  setInt(gState.s.gameIntensity, level);
  static const QDetailIntensity kRows[3] = {
      {"low", 0.5f, 1.2f, 0.7f, 1, 1},
      {"medium", 1.0f, 1.0f, 1.0f, 0, 0},
      {"high", 1.2f, 0.6f, 1.3f, 0, 0},
  };
  // Only the row is limited to the table, the setting keeps the level as given: 7 is stored as 7
  // but uses "high".
  const int row = level < 0 ? 0 : level > 2 ? 2 : level;
  QDetailIntensity values = kRows[row];
  // The file is read again at each call and may replace the built-in row. It is optional: without
  // it the table's numbers stand.
  if (QRdrNode* tree = qRdrReadFile("intensity.qrd", nullptr)) {
    QRdrNode* entry = qRdrFindKey(tree, values.name);
    float f[3];
    int32_t b[2];
    // A missing entry is null, for which listSize gives -1, so it fails this test too.
    if (listSize(entry) == 5) {
      bool ok = true;
      for (int i = 0; i < 3 && ok; ++i) ok = qRdrNodeFloat(const_cast<QRdrNode*>(item(entry, i)), &f[i]) != 0;
      for (int i = 0; i < 2 && ok; ++i) ok = qRdrNodeBool(const_cast<QRdrNode*>(item(entry, 3 + i)), &b[i]) != 0;
      // All five numbers are taken or none: one that does not convert ends the loops and keeps the
      // whole built-in row.
      if (ok) values = QDetailIntensity{kRows[row].name, f[0], f[1], f[2], b[0], b[1]};
    }
    qRdrFree(tree);
  }
  gState.intensity = values;
}

int DetailGetMouseMode() { return getInt(gState.s.mouseMode, 2); }
void DetailSetMouseMode(int mode) { setInt(gState.s.mouseMode, mode); }

float DetailGetSoundVolume() { return getFloat(gState.s.soundVolume, 0.5f); }
void DetailSetSoundVolume(float v) {
  setFloat(gState.s.soundVolume, v);
  qSndSetVolume(v);
}
float DetailGetCDVolume() { return getFloat(gState.s.cdVolume, 0.5f); }
void DetailSetCDVolume(float v) {
  setFloat(gState.s.cdVolume, v);
  // The setting keeps the value as given; only the level sent to the CD is limited. 0.5 becomes
  // 32767, since 32767.5 is truncated.
  const float clamped = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  const int level = static_cast<int>(clamped * 65535.0f);
  CdVolumeSet(level, level);
}

int DetailGetVStride() { return getInt(gState.s.vStride, 1); }

int DetailGetVMode() { return getInt(gState.s.vMode, 5); }
void DetailSetVMode(int mode) {
  setInt(gState.s.vMode, mode);
  QScreenRect* r = renderRect();
  QScreenRect* w = windowRect();
  QScreenRect* d = displayRect();
  ScreenRectSetOrigin(r, 0, 0);
  ScreenRectSetOrigin(w, 0, 0);
  ScreenRectSetOrigin(d, 0, 0);
  d->depth = 16;
  static const int32_t kSizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  // Mode 3 draws at 320x240 and is shown at 640x480, hence the pixel doubling. Modes 5 to 10 use
  // one size for all three rectangles: mode 6 takes entry 1, 800x600. For other modes the origins
  // and depth are reset but sizes and doubling stay as they were.
  if (mode == 3) {
    ScreenRectSetSize(r, 320, 240);
    ScreenRectSetSize(w, 640, 480);
    ScreenRectSetSize(d, 640, 480);
    gState.pixelDouble = 1;
  } else if (mode >= 5 && mode <= 10) {
    const int32_t* size = kSizes[mode - 5];
    ScreenRectSetSize(r, size[0], size[1]);
    ScreenRectSetSize(w, size[0], size[1]);
    ScreenRectSetSize(d, size[0], size[1]);
    gState.pixelDouble = 0;
  }
  // The mouse area follows the display size, not the smaller render size, so mouse points need
  // DisplayToRenderPoint when pixels are doubled.
  qInMouseSetArea(d->width, d->height);
}
int DetailGetInGameVMode() { return getInt(gState.s.inGameVMode, 5); }
void DetailSetInGameVMode(int mode) { setInt(gState.s.inGameVMode, mode); }

const char* DetailGetActiveCtlCfg() {
  return gState.s.activeCtlCfg ? static_cast<const char*>(gState.s.activeCtlCfg->value.block) : "DefaultCtlConfig";
}
void DetailSetActiveCtlCfg(const char* name) {
  if (!gState.s.activeCtlCfg || !name) return;
  // Cuts a longer name to fit the field and ends it with a zero byte.
  std::snprintf(static_cast<char*>(gState.s.activeCtlCfg->value.block), kCtlConfigBytes, "%s", name);
}

// ---- option bits -----------------------------------------------------------------

int DetailGetCameraMode() {
  // The attach bit is tested first because mode 1 may leave kBitCameraMode2 set from an earlier
  // mode 2.
  if (bit(kBitCameraAttach)) return 1;
  return bit(kBitCameraMode2) ? 2 : 0;
}
void DetailSetCameraMode(int mode) {
  switch (mode) {
    case 0:
      setBit(kBitCameraAttach, 0);
      setBit(kBitCameraMode2, 0);
      break;
    case 1:
      setBit(kBitCameraAttach, 1);
      break;
    case 2:
      setBit(kBitCameraAttach, 0);
      setBit(kBitCameraMode2, 1);
      break;
    default:
      // An unknown mode changes neither the bits nor the camera manager.
      return;
  }
  // The camera manager, when there is one, follows the setting.
  CameraApplyMode(mode);
}
int DetailGetInvincible() { return bit(kBitInvincible); }
void DetailSetInvincible(int on) { setBit(kBitInvincible, on); }
int DetailGetInfiniteAmmo() { return bit(kBitInfiniteAmmo); }
void DetailSetInfiniteAmmo(int on) { setBit(kBitInfiniteAmmo, on); }
int DetailGetHeatMgmt() { return bit(kBitHeatMgmt); }
void DetailSetHeatMgmt(int on) { setBit(kBitHeatMgmt, on); }
int DetailGetTorsoAutoRtn() { return bit(kBitTorsoAutoRtn); }
void DetailSetTorsoAutoRtn(int on) { setBit(kBitTorsoAutoRtn, on); }
int DetailGetThrottleConst() { return bit(kBitThrottleConst); }
void DetailSetThrottleConst(int on) { setBit(kBitThrottleConst, on); }
int DetailGetUseJoystick() { return bit(kBitUseJoystick); }
void DetailSetUseJoystick(int on) {
  setBit(kBitUseJoystick, on);
  // Only a layout the program chose follows the option; one the player set stays.
  if (!gAxisTable.automatic) return;
  if (on) AxisApplyJoystickLayout();
  else AxisApplyMouseLayout();
}
int DetailGetKX2JJets() { return bit(kBitKX2JJets); }
void DetailSetKX2JJets(int on) { setBit(kBitKX2JJets, on); }
int DetailGetFastMenu() { return bit(kBitFastMenu); }
int DetailSetFastMenu(int on) {
  // Read before the write, so that the caller gets the earlier state and can put it back.
  int previous = bit(kBitFastMenu);
  setBit(kBitFastMenu, on);
  return previous;
}

// ---- rectangles ---------------------------------------------------------------------

void ScreenRectSetOrigin(QScreenRect* rect, int32_t x, int32_t y) {
  rect->left = x;
  rect->top = y;
  recompute(rect);
}
void ScreenRectSetSize(QScreenRect* rect, int32_t w, int32_t h) {
  rect->width = w;
  rect->height = h;
  recompute(rect);
}
// Limits the point to the last column and row, which still belong to the rectangle. In an empty
// one the last column is left - 1, and since the upper limit is applied second, the point ends
// there.
void ScreenRectClampPoint(const QScreenRect* rect, QPoint* p) {
  if (p->x < rect->left) p->x = rect->left;
  if (p->x > rect->lastColumn) p->x = rect->lastColumn;
  if (p->y < rect->top) p->y = rect->top;
  if (p->y > rect->lastRow) p->y = rect->lastRow;
}
void DisplayToRenderPoint(QPoint* p) {
  if (!gState.pixelDouble) return;
  // With both tops at 0, display point (639, 479) becomes (319, 239), the last pixel of a 320x240
  // render area. Without pixel doubling the point is returned unchanged.
  p->x = p->x / 2;
  p->y = (p->y - displayRect()->top) / 2 + renderRect()->top;
  ScreenRectClampPoint(renderRect(), p);
}
void RenderToWindowPoint(QPoint* p) {
  if (!gState.pixelDouble) return;
  // The reverse of the halving, except that odd positions are lost: (319, 239) gives (638, 478).
  p->x = p->x * 2;
  p->y = (p->y - renderRect()->top) * 2 + windowRect()->top;
  ScreenRectClampPoint(windowRect(), p);
}

void DetailSetCameraNode(gwNode* node) {
  if (gState.s.camera)
    gState.cameraNode = node;
  else
    gFallbackCamera = node;
  // Null has been stored by now, so passing it detaches the camera.
  if (!node) return;
  const QScreenRect* r = renderRect();
  if (r->height <= 0) return;
  float h = 0.0f, v = 0.0f;
  gwCameraGetFOV(node, &h, &v);
  // A database camera stored without a field of view would project the
  // whole world onto nothing: it gets the usual vertical angle instead.
  if (!(v > 0.0f && v < kPi)) v = kDefaultVerticalFov;
  // The horizontal angle is the vertical one times the render rectangle's aspect: 640 * 0.75 / 480
  // = 1 rad. It is worked out only here, so after a change of the render size's shape the camera
  // must be set again.
  gwCameraSetFOV(node, static_cast<float>(r->width) * v / static_cast<float>(r->height), v);
}
gwNode* DetailGetCameraNode() { return gState.s.camera ? gState.cameraNode : gFallbackCamera; }

void DetailSetRenderNode(gwNode* node) {
  gState.renderNode = node;
  // Setting the origin to its present value sends both the size and the origin to the new node, so
  // it matches the rectangle at once.
  DetailSetRenderOrigin(renderRect()->left, renderRect()->top);
}
void DetailSetRenderOrigin(int32_t x, int32_t y) {
  QScreenRect* r = renderRect();
  ScreenRectSetOrigin(r, x, y);
  if (gState.renderNode) {
    gwWindowSetResolution(gState.renderNode, r->width, r->height);
    gwWindowSetOrigin(gState.renderNode, x, y);
  }
}
// The rectangle is updated even when no node is attached; a node set later picks the size up
// through DetailSetRenderNode.
void DetailSetRenderSize(int32_t w, int32_t h) {
  QScreenRect* r = renderRect();
  ScreenRectSetSize(r, w, h);
  if (gState.renderNode) gwWindowSetResolution(gState.renderNode, w, h);
}
const QScreenRect* DetailGetRenderRect() { return renderRect(); }

void DetailSetDisplayNode(gwNode* node) {
  gState.displayNode = node;
  // As for the render node, this passes the stored size and origin to the new display node.
  DetailSetDisplayOrigin(displayRect()->left, displayRect()->top);
}
void DetailSetDisplayOrigin(int32_t x, int32_t y) {
  QScreenRect* d = displayRect();
  ScreenRectSetOrigin(d, x, y);
  if (gState.displayNode) {
    gwDisplaySetResolution(gState.displayNode, d->width, d->height);
    gwDisplaySetOrigin(gState.displayNode, x, y);
  }
}
void DetailSetDisplaySize(int32_t w, int32_t h) {
  QScreenRect* d = displayRect();
  ScreenRectSetSize(d, w, h);
  if (gState.displayNode) gwDisplaySetResolution(gState.displayNode, w, h);
}
const QScreenRect* DetailGetDisplayRect() { return displayRect(); }
int32_t DetailGetDisplayWidth() { return displayRect()->width; }
int32_t DetailGetDisplayHeight() { return displayRect()->height; }
void DetailSetDisplayDepth(int32_t bits) { displayRect()->depth = bits; }
int32_t DetailGetDisplayDepth() { return displayRect()->depth; }
const QScreenRect* DetailGetWindowRect() { return windowRect(); }
int32_t DetailGetWindowHeight() { return windowRect()->height; }
void DetailSetWindowOrigin(int32_t x, int32_t y) { ScreenRectSetOrigin(windowRect(), x, y); }
void DetailSetWindowSize(int32_t w, int32_t h) { ScreenRectSetSize(windowRect(), w, h); }
void DetailSetPixelDouble(int on) { gState.pixelDouble = on ? 1 : 0; }
int DetailGetPixelDouble() { return gState.pixelDouble; }

int DetailGetNoClutter() { return gState.noClutter || gState.noClutterForced ? 1 : 0; }
// DetailInit clears this along with the rest of the state, so it has to be set after that call.
void DetailSetNoClutter(int on) { gState.noClutterForced = on ? 1 : 0; }
