// The AI parameter editor: a modeless developer dialog that tunes the AI
// parameters and triggers of the mission's AI vehicles on tabbed pages and
// applies them to the AI vehicle file and to the live pilot.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AiParams.h"
#include "AivFile.h"
#include "NetEditor.h"
#include "ToolDialog.h"

class CQAiPilot;
class CQVehicle;
class CQAiParamEditor;

constexpr int32_t kAiParamEditorId = 165;
constexpr int32_t kAiParamApply = 12321;
constexpr int32_t kAiParamMainTab = 1236;
constexpr int32_t kAiParamAttackTab = 1175;
constexpr int32_t kAiParamVehicles = 1239;
constexpr int32_t kAiParamPause = 1218;
constexpr int32_t kAiParamRefresh = 1237;
constexpr int kAiParamOverrides = 4;  // mayLeaveNet, scanOnAim, scanOnHit, scanOnTime
constexpr int32_t kAiParamKeep = 2;   // an override that keeps the pilot's value

// One page of a tab: its own controls, fed from and read back into the
// editor's parameters.
class CQAiParamPage : public CQToolDialog {
 public:
  CQAiParamPage(CQAiParamEditor* owner, int32_t pageId, const ToolControlDef* layout, int count, const char* caption,
                int rows);
  void DoDataExchange(CQToolExchange* exchange) override;
  void OnCommand(int32_t id, int32_t code) override;
  // Shown and fed (UpdateData false), or read back and hidden.
  void ShowPage(bool show);
  bool Showing() const { return open; }

  CQAiParamEditor* owner;
  int32_t pageId;
  std::string caption;
};

class CQAiParamEditor : public CQToolDialog {
 public:
  CQAiParamEditor();
  ~CQAiParamEditor() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int32_t id, int32_t code) override;
  void OnDestroy() override;

  void LoadVehicle(int index);
  void StoreVehicle(int index);
  // Refills the lists; the vehicle of the same name is loaded again.
  void Refresh();

  // The team radio from the team, and the team from a radio choice.
  int32_t RadioForTeam(int32_t team) const;
  int32_t TeamForRadio(int32_t choice) const;
  // A trigger key chosen or typed (page 172); see the .cpp.
  void ChooseKey(const char* name);
  void ChooseRegion(const char* name);
  CQAiTrigger* CurrentTrigger();
  // Picks a tab's page (index into its pages).
  void SelectPage(int32_t tab, int index);
  CQAiParamPage* Page(int32_t pageId);
  // What page 166's controls need of the editor.
  void PageCommand(CQAiParamPage* page, int32_t id, int32_t code);
  void followIoNets();

  CQAiParams params;  // editing units
  CQAiParams loaded;  // as loaded, editing units: what was not edited keeps its exact stored value
  CQAivRecord record;
  CQNetEditorHost host;
  std::vector<CQVehicle*> vehicles;
  int32_t current = -1;
  int32_t showNet = 0;
  int32_t ioNetsLoaded = 0;  // check 1282
  int32_t teamChoice = 2;
  std::array<int32_t, kAiParamOverrides> overrides{kAiParamKeep, kAiParamKeep, kAiParamKeep, kAiParamKeep};
  std::string triggerKey;
  CQAiTrigger defaultTrigger;
  int32_t pause = 0;
  std::string pilotName;
  int32_t lancemate = 0;
  std::vector<std::unique_ptr<CQAiParamPage>> pages;
  int32_t mainPage = -1, attackPage = -1;
};

// Command 165 and the console's " EDIT VEHICLES": opens the editor (one at a time).
CQAiParamEditor* AiParamEditorOpen();
// The open editor; null when none.
CQAiParamEditor* AiParamEditorCurrent();
// Closes the open editor (its window goes and the game runs again).
void AiParamEditorClose();
// What the pause check does; the game's application unless a test replaces it.
using AiParamPauseHook = void (*)(bool pause);
AiParamPauseHook AiParamEditorSetPauseHook(AiParamPauseHook hook);
// The name a vehicle goes by in the AI vehicle file (its pilot's name); false for none.
bool AiParamEditorVehicleName(CQVehicle* vehicle, std::string* out);
