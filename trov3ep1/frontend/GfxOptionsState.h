// The graphics and audio options screen: 3D device, resolution, texture
// memory, lighting, shadows, detail, effects, sound quality and the two
// volumes, offered as far as the device and the installation allow.
#pragma once

#include <cstdint>

#include "DialogState.h"
#include "ScreenWidgets.h"

class CQGameOptionsState;
class CQGfxOptionsDialog;

// A volume slider: takes the value under the pointer and tells its screen.
class CQVolumeSlider : public CQTwoDSliderBar {
 public:
  explicit CQVolumeSlider(int32_t id) : commandId(id) {}
  void OnClick() override;
  const QVidRect* GetBounds() override;
  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;

  int32_t commandId;
  bool readingDefinition = false;
};

// The resolution and texture buttons: their items depend on the device.
class CQResolutionButton : public CQCycleButton {
 public:
  CQResolutionButton(int32_t id, CQGfxOptionsDialog* owner) : CQCycleButton(id), dialog(owner) {}
  void FillResolutions(int device);
  CQGfxOptionsDialog* dialog;
};

class CQTextureButton : public CQCycleButton {
 public:
  CQTextureButton(int32_t id, CQGfxOptionsDialog* owner) : CQCycleButton(id), dialog(owner) {}
  void FillTextures(int device);
  CQGfxOptionsDialog* dialog;
};

class CQGfxOptionsState;

class CQGfxOptionsDialog : public CQTwoDScreenDialog {
 public:
  enum Command : int32_t {
    kAccept = 0,
    kBack,
    kMusic,
    kEffects,
    kDevice,
    kResolution,
    kTextures,
    kOther,
  };
  static constexpr int kDevices = 5;  // -1 (software) to 3
  static constexpr int kDefaultMode = 5;  // 640 x 480
  static constexpr int kDefaultTexture = 6;  // 2 MB

  explicit CQGfxOptionsDialog(CQGfxOptionsState* owner);
  void Apply(int store) override;
  void OnCommand(int id, int a, int b) override;

  void RefreshForDevice(int device);
  // The remembered entries of a device from -1 to 3; null for others.
  int32_t* RememberedMode(int device);
  int32_t* RememberedTexture(int device);

  CQGfxOptionsState* owner;
  bool loaded = false;
  int32_t deviceAtEntry = -1;
  int32_t rememberedMode[kDevices];
  int32_t rememberedTexture[kDevices];

  CQDialogBackdrop backdrop;
  CQTwoDBitmap lines, lines1;
  CQTwoDText title;
  CQTextButton accept{kAccept}, back{kBack};
  CQVolumeSlider music{kMusic}, effects{kEffects};
  CQCycleButton videoDevice{kDevice};
  CQResolutionButton resolution{kResolution, this};
  CQTextureButton textures{kTextures, this};
  CQCycleButton lighting{kOther}, shadows{kOther}, selfShadows{kOther}, objectDetail{kOther},
      specialEffects{kOther}, soundQuality{kOther};

 private:
  void FillLighting();
  void StoreLighting();
};

class CQGfxOptionsState : public CQDialogState {
 public:
  explicit CQGfxOptionsState(CQGameOptionsState* parent);
  int Enter() override;
  void OnEscape() override;
  CQGfxOptionsDialog* Options() const { return static_cast<CQGfxOptionsDialog*>(m_dialog); }

  CQGameOptionsState* parent;
  float savedSoundVolume = 0.0f, savedCdVolume = 0.0f;
};
