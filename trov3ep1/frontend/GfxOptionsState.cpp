/*
 * Moves the player's graphics and audio choices between the Detail settings and the widgets of one
 * dialog. The state builds the dialog once; each Enter saves the two volumes and calls Apply(0) to
 * load the widgets, and accepting calls Apply(1) to store them. Widgets report through OnCommand:
 * a new device goes to RefreshForDevice, which rebuilds what that device offers, while mode and
 * texture picks go into one remembered slot per device. Slider moves reach the Detail volumes at
 * once, so OnEscape has to put the saved ones back.
 */
#include "GfxOptionsState.h"

#include <algorithm>
#include <string>

#include "Detail.h"
#include "FrontEndStates.h"
#include "GameOptionsState.h"
#include "OptionScreen.h"
#include "TrovApp.h"
#include "TrovStates.h"
#include "TrovUtil.h"
#include "gmod.h"
#include "qloc.h"
#include "qrndr.h"
#include "qutl_sys.h"
#include "qvid.h"

namespace {

constexpr int32_t kMsgLevelLow = 64, kMsgLevelHigh = 56;
constexpr int32_t kMsgSoftwareRender = 77;
constexpr int32_t kMsgTexMem2 = 24, kMsgTexMem4 = 23, kMsgTexMem8 = 21, kMsgTexMemMax = 20;
constexpr int32_t kMsgVideoSettings = 3886, kMsgRebootRequired = 3887;
constexpr int kDeviceNameMax = 63;
constexpr int kShadowCaps = 3;

// Install options: which renderers and which texture and sound sets exist.
constexpr int32_t kInstallHardware = 0x00FF, kInstallSoftware = 0xFF00;
// Each bit lies inside its renderer's mask above: 0x1, 0x2 and 0x4 in 0x00FF, and 0x100, 0x200 and
// 0x400 in 0xFF00.
constexpr int32_t kInstallHw2MB = 0x1, kInstallHw4MB = 0x2, kInstallHw8MB = 0x4;
constexpr int32_t kInstallSw2MB = 0x100, kInstallSw4MB = 0x200, kInstallSwMax = 0x400;
constexpr int32_t kInstallSoundLow = 0x10000, kInstallSoundHigh = 0x40000;

// Graphics flags: lighting on, and the two light-map bits.
constexpr int32_t kFlagLighting = 0x1, kFlagMapA = 0x20000, kFlagMapB = 0x40000;

struct ModeItem {
  int32_t mode, message;
};
// The mode number becomes the item's value and is what gets stored. Mode 4 has no entry, so a
// range that spans it offers 3 and 5 without it.
constexpr ModeItem kModes[] = {{3, 65}, {5, 66}, {6, 67}, {7, 68}, {8, 4058}, {9, 4059}, {10, 4060}};

// The LIGHTING item that shows a flags word.
int32_t lightingItem(int32_t flags) {
  // With lighting off the map bits are ignored. With it on, 0x60001 gives 0, 0x20001 gives 1,
  // 0x40001 gives 2 and plain 0x1 gives 3.
  if (!(flags & kFlagLighting)) return -1;
  const bool a = (flags & kFlagMapA) != 0, b = (flags & kFlagMapB) != 0;
  if (a && b) return 0;
  if (a) return 1;
  if (b) return 2;
  return 3;
}

// Megabytes of video memory of a 3D device; 2 when it cannot tell.
int32_t videoMegabytes(int device) {
  int32_t total = 0, freeBytes = 0;
  const int32_t ok = qVidHookTable.videoMemory ? qVidHookTable.videoMemory(device, &total, &freeBytes) : 0;
  // The shift rounds down to whole megabytes: 8,000,000 bytes count as 7, so FillTextures offers
  // such a device the 4 MB set but not the 8 MB one.
  return ok && total > 0 ? total >> 20 : 2;
}

}  // namespace

// ---- widgets ------------------------------------------------------------------------

void CQVolumeSlider::OnClick() {
  // The base class handles the click first, because OnCommand reads the slider's value straight
  // away.
  CQTwoDSliderBar::OnClick();
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(commandId, 1, 0);
}

const QVidRect* CQVolumeSlider::GetBounds() {
  // No background is taken from the dialog's backdrop while reading.
  if (readingDefinition && !DetailGetFastMenu()) return nullptr;
  return CQTwoDSliderBar::GetBounds();
}

// The flag covers just the base class's read and must drop again before returning; left on,
// GetBounds would keep answering null whenever fast menus are off.
int CQVolumeSlider::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  readingDefinition = true;
  const int r = CQTwoDSliderBar::ReadButtonDefinition(node, dialog);
  readingDefinition = false;
  return r;
}

void CQResolutionButton::FillResolutions(int device) {
  // Both ends start at mode 5, so if the query leaves them alone 640 x 480 is the one mode
  // offered.
  int lowest = 5, highest = 5;
  VideoModeRange(device, &lowest, &highest);
  Clear();
  for (const ModeItem& m : kModes)
    if (m.mode >= lowest && m.mode <= highest) OptionAddMessage(this, m.message, m.mode);
  const int32_t* remembered = dialog ? dialog->RememberedMode(device) : nullptr;
  // A remembered mode outside the device's range moves to the nearer end: 8 on a device that
  // covers 3 to 6 becomes 6. A device without a slot gets the default.
  SelectByValue(std::clamp(remembered ? *remembered : CQGfxOptionsDialog::kDefaultMode, lowest, highest));
}

void CQTextureButton::FillTextures(int device) {
  Clear();
  // A negative device is the software renderer. Its sets depend on the installation alone, as
  // there is no video memory to ask about.
  if (device < 0) {
    if (qSysHasInstallOption(kInstallSw2MB)) OptionAddMessage(this, kMsgTexMem2, 6);
    if (qSysHasInstallOption(kInstallSw4MB)) OptionAddMessage(this, kMsgTexMem4, 5);
    if (qSysHasInstallOption(kInstallSwMax)) OptionAddMessage(this, kMsgTexMemMax, 0);
  } else {
    // Here a set must be both installed and small enough for the card. With all three installed, a
    // 4 MB device gets values 6 and 5 but not 3.
    const int32_t megabytes = videoMegabytes(device);
    if (qSysHasInstallOption(kInstallHw2MB) && megabytes >= 2) OptionAddMessage(this, kMsgTexMem2, 6);
    if (qSysHasInstallOption(kInstallHw4MB) && megabytes >= 4) OptionAddMessage(this, kMsgTexMem4, 5);
    if (qSysHasInstallOption(kInstallHw8MB) && megabytes >= 8) OptionAddMessage(this, kMsgTexMem8, 3);
  }
  const int32_t* remembered = dialog ? dialog->RememberedTexture(device) : nullptr;
  SelectByValue(remembered ? *remembered : CQGfxOptionsDialog::kDefaultTexture);
}

// ---- dialog -------------------------------------------------------------------------

CQGfxOptionsDialog::CQGfxOptionsDialog(CQGfxOptionsState* state) : owner(state) {
  // The arrays have no initialisers of their own, and the Fill calls further down already read
  // them through the Remembered methods.
  std::fill(std::begin(rememberedMode), std::end(rememberedMode), kDefaultMode);
  std::fill(std::begin(rememberedTexture), std::end(rememberedTexture), kDefaultTexture);
  const bool still = DetailGetFastMenu() != 0;
  loaded = OptionScreenLoad(this, "GFX_AUDIO_OPTIONDIALOG", &backdrop);
  BindPrimitive(&lines, "LINES");
  BindPrimitive(&lines1, "LINES1");
  BindPrimitive(&title, "TITLE");
  BindButton(&accept, "ACCEPT");
  BindButton(&back, "BACK");
  // The capture has to sit between binding the fixed art and removing it. Widgets bound below this
  // block come after the captured picture.
  if (still && loaded) {
    DialogCaptureBackdrop(this);
    RemoveObject(&backdrop);
    RemoveObject(&lines);
    RemoveObject(&lines1);
    accept.SetStatic(true);
    back.SetStatic(true);
  }
  BindButton(&shadows, "SHADOWS");
  OptionFillOffOn(&shadows);
  BindButton(&music, "MUSICSLIDER");
  BindButton(&effects, "SFXSLIDER");
  BindButton(&selfShadows, "SELF_SHADOWS");
  OptionFillOffOn(&selfShadows);
  BindButton(&lighting, "LIGHTING");
  BindButton(&videoDevice, "VIDEO_DEVICE");
  if (qSysHasInstallOption(kInstallSoftware)) OptionAddMessage(&videoDevice, kMsgSoftwareRender, -1);
  if (qSysHasInstallOption(kInstallHardware)) {
    for (int i = 0; i < qVidGetDeviceCount(); ++i) {
      const char* name = qVidGetDeviceNameAt(i);
      // The item's value is the device index, as used by the Detail settings; software took -1
      // above. A null name becomes an empty label, and a 70-character one keeps its first 63.
      videoDevice.AddItem(std::string(name ? name : "").substr(0, kDeviceNameMax).c_str(), i);
    }
  }
  BindButton(&resolution, "RESOLUTION");
  // The items must exist before Apply(0) selects among them by value.
  resolution.FillResolutions(DetailGetHWCardDev());
  BindButton(&textures, "TEXTURES");
  textures.FillTextures(DetailGetHWCardDev());
  BindButton(&soundQuality, "SOUND_QUALITY");
  if (qSysHasInstallOption(kInstallSoundHigh)) OptionAddMessage(&soundQuality, kMsgLevelHigh, 0);
  if (qSysHasInstallOption(kInstallSoundLow)) OptionAddMessage(&soundQuality, kMsgLevelLow, 2);
  BindButton(&objectDetail, "OBJECT_DETAIL");
  OptionFillLevels(&objectDetail);
  BindButton(&specialEffects, "SPECIAL_EFFECTS");
  OptionFillLevels(&specialEffects);
  // The definition is released once the last widget is bound by name, so a new widget must be
  // bound above this line.
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);
}

// Software, -1, uses slot 0 and device 3 uses slot 4. Callers write through the pointer.
int32_t* CQGfxOptionsDialog::RememberedMode(int device) {
  return device >= -1 && device <= 3 ? &rememberedMode[device + 1] : nullptr;
}

int32_t* CQGfxOptionsDialog::RememberedTexture(int device) {
  return device >= -1 && device <= 3 ? &rememberedTexture[device + 1] : nullptr;
}

// The values are those lightingItem returns: 0 means both map bits and 3 neither. The list is
// cleared first because it is refilled at every device change.
void CQGfxOptionsDialog::FillLighting() {
  lighting.Clear();
  lighting.AddItem("OFF", -1);
  lighting.AddItem("ON", 0);
  lighting.AddItem("LIGHT MAPS", 3);
  lighting.AddItem("LIGHT MAPS A", 1);
  lighting.AddItem("LIGHT MAPS B", 2);
}

// Shows what a device offers and how it is set up without choosing it: the Detail device is
// switched for the reads only, then put back.
void CQGfxOptionsDialog::RefreshForDevice(int device) {
  resolution.FillResolutions(device);
  textures.FillTextures(device);
  const bool hardware = device >= 0;
  lighting.SetEnabled(hardware);
  selfShadows.SetEnabled(hardware);
  // Asked of the display running now, before the device is switched below.
  shadows.SetEnabled(hardware && qVidHasCaps(kShadowCaps));
  const int previous = DetailGetHWCardDev();
  DetailSetHWCardDev(device);
  FillLighting();
  lighting.SelectByValue(lightingItem(DetailGetGfxFlags()));
  specialEffects.SelectByValue(2 - DetailGetEffectsLevel());
  selfShadows.Select(DetailGetShadowParts() != 0 ? 1 : 0);
  shadows.Select(DetailGetShadow() != 0 ? 1 : 0);
  DetailSetHWCardDev(previous);
  const char* binding = hardware ? "GfxFlags_HW" : "GfxFlags_SW";
  gModBindFlags(binding, DetailGetGfxFlags());
  qRndrBindFlags(binding, DetailGetGfxFlags());
}

void CQGfxOptionsDialog::StoreLighting() {
  int32_t flags = DetailGetGfxFlags();
  if (DetailGetHWCardFlag() && qSysHasInstallOption(kInstallHardware)) {
    switch (lighting.CurrentValue()) {
      case -1:
        // The map bits stay in the word; lightingItem ignores them while lighting is off.
        flags &= ~kFlagLighting;
        break;
      case 0:
        flags |= kFlagLighting | kFlagMapA | kFlagMapB;
        break;
      case 1:
        // One map bit is set and the other cleared, with unrelated flags carried over: 0x60001
        // becomes 0x20001, which lightingItem reads back as 1.
        flags = (flags | kFlagLighting | kFlagMapA) & ~kFlagMapB;
        break;
      case 2:
        flags = (flags | kFlagLighting | kFlagMapB) & ~kFlagMapA;
        break;
      default:
        flags = (flags | kFlagLighting) & ~(kFlagMapA | kFlagMapB);
        break;
    }
    DetailSetGfxFlags(flags);
    DetailSetShadowParts(selfShadows.CurrentValue());
    DetailSetShadow(shadows.CurrentValue());
  } else {
    // Without hardware rendering the widgets are not consulted: lighting and both shadow settings
    // are stored as off.
    DetailSetGfxFlags(flags & ~kFlagLighting);
    DetailSetShadowParts(0);
    DetailSetShadow(0);
  }
}

void CQGfxOptionsDialog::Apply(int store) {
  if (!store) {
    music.SetValue(DetailGetCDVolume());
    effects.SetValue(DetailGetSoundVolume());
    resolution.SelectByValue(DetailGetInGameVMode());
    videoDevice.SelectByValue(DetailGetHWCardDev());
    textures.SelectByValue(DetailGetTextureMemory());
    // The constructor leaves this button empty, so it needs its items before one can be selected.
    FillLighting();
    lighting.SelectByValue(lightingItem(DetailGetGfxFlags()));
    soundQuality.SelectByValue(DetailGetSoundLOD());
    // Items run against the stored level: level 0 selects value 2 and level 2 selects value 0. The
    // store branch subtracts again.
    objectDetail.SelectByValue(2 - DetailGetObjectLOD());
    specialEffects.SelectByValue(2 - DetailGetEffectsLevel());
    selfShadows.Select(DetailGetShadowParts() != 0 ? 1 : 0);
    shadows.Select(DetailGetShadow() != 0 ? 1 : 0);
    deviceAtEntry = videoDevice.CurrentValue();
    if (deviceAtEntry <= 3) {
      // Must precede RefreshForDevice, which refills both buttons from these slots; otherwise the
      // first visit would show the defaults instead of the stored mode and texture.
      if (int32_t* mode = RememberedMode(deviceAtEntry)) *mode = resolution.CurrentValue();
      if (int32_t* texture = RememberedTexture(deviceAtEntry)) *texture = textures.CurrentValue();
    }
    RefreshForDevice(deviceAtEntry);
    return;
  }
  const int32_t device = videoDevice.CurrentValue();
  if (device != deviceAtEntry) {
    if (GameMessageBox(1, kMsgVideoSettings, kMsgRebootRequired) == 1) {
      // The new device needs a fresh start: the game ends with both screens stored.
      DetailSetHWCardDev(device);
      theTrovApp().ReplaceState(TrovStateTable(kStateExit), 0);
      if (owner && owner->parent && owner->parent->Dialog()) owner->parent->Dialog()->Apply(1);
    } else {
      // On refusal the refresh reselects the entry device's remembered mode and texture, so the
      // setters below store those and not the picks made for the refused device.
      DetailSetHWCardDev(deviceAtEntry);
      videoDevice.SelectByValue(deviceAtEntry);
      RefreshForDevice(deviceAtEntry);
    }
  }
  DetailSetCDVolume(music.value);
  DetailSetTextureMemory(textures.CurrentValue());
  DetailSetSoundVolume(effects.value);
  DetailSetSoundLOD(soundQuality.CurrentValue());
  DetailSetObjectLOD(2 - objectDetail.CurrentValue());
  const int32_t level = specialEffects.CurrentValue();
  // A value outside 0 to 2, such as -1, is stored as level 0 rather than as 2 - (-1) = 3.
  DetailSetEffectsLevel(level >= 0 && level <= 2 ? 2 - level : 0);
  DetailSetInGameVMode(resolution.CurrentValue());
  StoreLighting();
}

void CQGfxOptionsDialog::OnCommand(int id, int, int) {
  switch (id) {
    case kDevice:
      RefreshForDevice(videoDevice.CurrentValue());
      break;
    case kResolution:
    case kTextures: {
      const int device = videoDevice.Count() > 0 ? videoDevice.CurrentValue() : 0;
      int32_t* slot = id == kResolution ? RememberedMode(device) : RememberedTexture(device);
      // Kept per device, so switching to another device and back brings the pick back.
      if (slot) *slot = id == kResolution ? resolution.CurrentValue() : textures.CurrentValue();
      break;
    }
    case kMusic:
      DetailSetCDVolume(music.value);
      break;
    case kEffects:
      DetailSetSoundVolume(effects.value);
      break;
    case kAccept:
      // The pop is issued first because Apply(1) may call ReplaceState for the exit. Apply still
      // works on this dialog, so the pop must not destroy it at once.
      theTrovApp().PopState(1);
      Apply(1);
      break;
    case kBack:
      // Goes through the state because that holds the volumes to restore.
      if (owner) owner->OnEscape();
      break;
    default:
      break;
  }
}

// ---- state --------------------------------------------------------------------------

CQGfxOptionsState::CQGfxOptionsState(CQGameOptionsState* parentState)
    : CQDialogState("Gfx and Audio Options State", nullptr), parent(parentState) {
  m_dialog = new CQGfxOptionsDialog(this);
}

int CQGfxOptionsState::Enter() {
  const int r = CQDialogState::Enter();
  // Taken at each entry, before a slider can preview a new volume.
  savedSoundVolume = DetailGetSoundVolume();
  savedCdVolume = DetailGetCDVolume();
  if (m_dialog) m_dialog->Apply(0);
  return r;
}

void CQGfxOptionsState::OnEscape() {
  // Undoes the sliders' previews.
  DetailSetSoundVolume(savedSoundVolume);
  DetailSetCDVolume(savedCdVolume);
  theTrovApp().PopState(1);
}

// A null parent is allowed for: Apply then skips storing the parent's screen.
CQState* CreateGfxOptionsState(CQGameOptionsState* parent) { return new CQGfxOptionsState(parent); }
