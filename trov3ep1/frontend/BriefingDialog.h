// The briefing screen that runs while the loader thread builds the mission
// (map, voice-over revealing markers, progress bar, the buttons that leave
// it) and the Load State that shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "Briefing.h"
#include "DialogState.h"
#include "Inventory.h"
#include "InventoryList.h"
#include "LabWidgets.h"
#include "qtwod.h"

struct QRdrNode;
class CQFmvScript;
class CQGameType;

// Scan codes the briefing tests each frame.
constexpr int32_t kBriefKeyLaunch = 0x26;  // L
constexpr int32_t kBriefKeyLab = 0x32;  // M
constexpr int32_t kBriefKeySpace = 0x39;
constexpr int32_t kBriefKeySkip = 0x1F;  // S
constexpr int32_t kBriefReallocOk = 7;
constexpr int kBriefLogLines = 25;

class CQBriefingDialog : public CQTwoDScreenDialog {
 public:
  explicit CQBriefingDialog(const char* soundSet);
  ~CQBriefingDialog() override;
  CQBriefingDialog(const CQBriefingDialog&) = delete;
  CQBriefingDialog& operator=(const CQBriefingDialog&) = delete;

  int Run(float seconds) override;
  void OnCommand(int id, int a, int b) override;

  void SetLoaded(bool loaded);
  void ShowReallocation(bool show);
  void FinishAbort();
  void Launch();
  // Every remaining step run with 60 s, the voice stopped, the script ended.
  void SkipVoiceOver();
  // The map of the section's MAP, placed at (0, 0); false without one.
  bool ShowMap(QRdrNode* section);

  CQGlowButton* Button(int i) { return mainButtons[i]; }
  CQBriefingScript& Script() { return script; }
  CQBriefingProgress& Progress() { return progress; }
  float BarValue() const { return progressBar.value; }
  const std::vector<CQTwoDObject*>& Locators() const { return locators; }
  bool Loaded() const { return loaded; }
  bool ButtonsBound() const { return buttonsBound; }

  CQGlowButton* mainButtons[kBriefButtons];
  CQTwoDSlider progressBar;
  CQTwoDTextList progressLog{kBriefLogLines};
  CQTwoDFlashText versionText;
  CQInventory reallocItems;
  CQInventory availableItems;
  CQInventoryList reallocList{0, &reallocItems, 4};
  CQTwoDScreenButton reallocOk{kBriefReallocOk};
  CQTwoDBitmap mapView;
  bool salvageVisited = false;
  bool aborted = false;
  bool loaded = false;
  float targetProgress = 0.0f;

 private:
  void BuildScript(QRdrNode* section);
  // Lines the loader queued, moved into the log before it is drawn.
  void DrainProgress();
  CQGameType* Game() const;

  CQBriefingScript script;
  CQBriefingProgress progress;
  std::vector<CQTwoDObject*> locators;  // owned
  bool buttonsBound = false;
  bool reallocBound = false;
  size_t missionLinesSeen = 0;
};

// The briefing while the Load State runs, else null.
extern CQBriefingDialog* gBriefing;

// A map locator from its kind and parameter list (null when none is made).
CQTwoDObject* CreateLocator(const char* kind, QRdrNode* parameters);

class CQLoadState : public CQDialogState {
 public:
  CQLoadState();
  ~CQLoadState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Suspend(int argument) override;
  void Resume(int argument) override;

  // The build frame: sound, paths, Prepare, the briefing, the loader thread.
  void BuildBriefing();
  CQBriefingDialog* Briefing() const { return m_briefing; }

 private:
  void DeleteShow();

  uint8_t m_firstFrame = 0;
  std::string m_soundSet;
  CQFmvScript* m_show = nullptr;
  CQBriefingDialog* m_briefing = nullptr;
};

CQState* LoadStateObject();
