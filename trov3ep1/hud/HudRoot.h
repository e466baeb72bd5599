// The HUD of a Trov type: its widgets as one object group, their placement
// per display mode from "hud.qrd", the per-frame update and draw, and the
// noise ("fuzz") that damage and heat lay over its displays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "HudRadar.h"
#include "qimg.h"
#include "qtwod.h"

class CQTrov;
struct QRdrNode;
struct QTextureEntry;
struct QHwTexture;

// Fuzz channels.
constexpr int kHudFuzzRadar = 0;
constexpr int kHudFuzzMfd = 1;
constexpr int kHudFuzzTarget = 2;
constexpr int kHudFuzzLists = 3;
constexpr int kHudFuzzChannels = 4;
constexpr int kHudFuzzAll = 4;
constexpr int kHudFuzzRandom = 5;

// The layout section for a display mode; null when the mode has none.
const char* HudLayoutSectionName(int vmode);

// The mission timer's text: "%02d:%02d:%02d", a negative clock with its sign
// before two hour digits.
void HudFormatClock(float seconds, char* out, size_t size);

// The noise picture the 3D path lays over a display (nothing with software).
class HudFuzzTexture {
 public:
  HudFuzzTexture();
  ~HudFuzzTexture();
  HudFuzzTexture(const HudFuzzTexture&) = delete;
  HudFuzzTexture& operator=(const HudFuzzTexture&) = delete;

  bool Made() const { return made_; }
  QTextureEntry* Entry() { return entry_.get(); }
  uint16_t colours[3] = {};
  static constexpr int kSize = 256;

 private:
  bool made_ = false;
  std::vector<uint16_t> pixels_;
  std::vector<uint8_t> alpha_;
  QImage image_{};
  std::unique_ptr<QTextureEntry> entry_;
};

// Noise over a screen rectangle; amount 0..0.9 (cut), nothing at 0.
void HudDrawFuzz(float amount, const QVidRect& rect);

// One body zone of the damage silhouette: its five looks and its place.
struct HudDamageImageSet {
  QImage* images[5] = {};  // blue, green, yellow, red, black
  int32_t x = 0, y = 0;
};
constexpr int kHudDamageZones = 8;
struct HudDamageImages {
  bool loaded = false;
  HudDamageImageSet zones[kHudDamageZones];
  QImage* backgrounds[3] = {};  // blue, red, green
  int32_t width = 0, height = 0;
};
// Loads the silhouette images once per run.
void HudLoadDamageImages();
HudDamageImages& HudDamageImageTable();
// Drops the images (at shutdown, and between tests).
void HudFreeDamageImages();

class CQHud : public CQTwoDObjectGroup {
 public:
  explicit CQHud(CQTrov* vehicle);
  ~CQHud() override;

  void UpdateAll(float seconds) override { Draw(seconds); }
  void Broadcast(int value) override { DrawTranslucent(static_cast<float>(value)); }
  void SetActive(int value) override { SetMode(value); }

  void ReadLayout(CQTrov* vehicle);
  void ResetLayout();
  void SetMode(int mode);
  bool Hide();
  void Show(int mode);
  void Update(float seconds);
  void Draw(float seconds);
  void DrawTranslucent(float seconds);
  void DrawDamageFlash(float seconds);
  void AddFuzz(float amount, int channel);
  void AddFuzzUpTo(float amount, int channel, float limit);
  void PulseEffect(float level, int channel);
  void ShowPanels(bool show);
  // The command screen: the flag and the reticle's command image.
  void SetCommandScreen(bool on);
  bool CommandScreen() const { return commandScreen; }
  // The radar shows the mission map large: the command screen picks and
  // marks on it.
  bool LargeMapShown() const;
  // The reticle's screen place; false without widgets.
  bool ReticlePosition(int32_t* x, int32_t* y);
  // What lies under the reticle; null without widgets.
  const struct HudAimHit* ReticleAim();
  // The damage pages of the MFD and of the target display.
  void ToggleDamageDisplay();
  void ToggleEnemyDamageDisplay();

  // What the widgets ask of their HUD.
  QRdrNode* LayoutSection() const { return section_; }
  bool RadarAlertMode() const;
  void PlayCue(int cue);
  void ShowReticle();

  CQTrov* vehicle = nullptr;
  CQHudRadar radar{60.0f};
  CQHudCompass compass;
  CQTwoDText timer{"00:00:00.00", 580, 15};
  // Placements the MFD and the target display take when they are built.
  QVidRect mfdRect{530, 370, 605, 470};
  QVidRect targetRect{10, 370, 85, 470};
  float fuzzRest[kHudFuzzChannels] = {};
  float fuzzLevel[kHudFuzzChannels] = {};
  HudFuzzTexture fuzzTexture;
  // The reticle, gauges, lists, the two displays and the objectives page.
  struct HudWidgetSet* widgets = nullptr;
  bool commandScreen = false;

 private:
  template <typename F>
  void ForChannels(int channel, F apply);
  void ApplySection();
  QRdrNode* tree_ = nullptr;
  QRdrNode* section_ = nullptr;
};

// The x and y of a HUD widget (the squad menu places itself by it).
void HudWidgetGetOrigin(CQTwoDObject* widget, int32_t* x, int32_t* y);

// The HUD's widgets (reticle and zoom, gauges, MFD and target display,
// weapon and equipment lists, objectives page), in HudWidgets.h.
void HudReticleShow(CQHud* hud, bool show);
void HudWidgetsReadLayout(CQHud* hud);
void HudWidgetsUpdate(CQHud* hud, float seconds);
void HudWidgetsDraw(CQHud* hud, float seconds);
void HudWidgetsDrawTranslucent(CQHud* hud, float seconds);
// Fuzz over the target display, the MFD and the lists at the HUD's levels.
void HudWidgetsDrawFuzz(CQHud* hud);
void HudWidgetsShowPanels(CQHud* hud, bool show);
// Toggles the damage page of the MFD (false) or of the target display (true).
void HudWidgetsToggleDamage(CQHud* hud, bool target);
// Frees the HUD's widgets (with the HUD).
void HudWidgetsRelease(CQHud* hud);
