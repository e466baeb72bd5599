// The vehicle lab: the state pushed over the briefing (or the multiplayer
// host screen) in which the player edits the loadouts of the current game
// record's vehicle slots, drawing the edited chassis turning in 3D behind
// the lab dialog. Everything added to a configuration comes out of the
// inventory handed in, and everything taken out goes back into it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "LabItemList.h"
#include "LabPanels.h"
#include "LabWidgets.h"
#include "qState.h"

class CQPilot;
class CQInventory;
class CQGameType;
class CQTrovSlot;
class CQTrovConfig;
class CQTrovSkin;
class CQSceneSequence;
class CQSceneWindow;
class CQSceneCamera;
struct gwNode;
struct QSound;

// Pages of the dialog.
enum { kLabPageChassis = 0, kLabPageLoadout = 3, kLabPageGrouping = 4, kLabPageAccept = 6 };
// Key codes of the export and import keys (Ctrl + X, Ctrl + I).
constexpr int32_t kLabExportKey = 557;
constexpr int32_t kLabImportKey = 535;

class CQLabDialog : public CQTwoDScreenDialog {
 public:
  explicit CQLabDialog(int slotCount);
  ~CQLabDialog() override;

  void OnCommand(int id, int a, int b) override;
  void SelectPage(int page);
  void ShowPage(int page, bool on);
  void Refresh();
  // A configuration in the current slot and a lab that is not stock-only.
  bool CanEdit() const;
  // The part buttons checked for the zone (the others cleared).
  void CheckPart(int zone);
  // The slot icons show their chassis, the current one highlighted.
  void ShowSlots();
  void Save();
  void Delete();

  int Page() const { return page; }
  bool Loaded() const { return loaded; }

  int32_t slotCount;
  int32_t page = -1;
  bool loaded = false;

  CQTwoDBitmap background;
  CQLabPanel panelLeft, panelRight, panelCenter;
  CQLabMessageArea messageArea;
  CQTwoDScreenButton currentChassis{-1};
  CQTwoDBitmap iconGlow;
  std::array<CQGlowButton, 7> pageIcons{CQGlowButton(0), CQGlowButton(1), CQGlowButton(2), CQGlowButton(3),
                                        CQGlowButton(4), CQGlowButton(5), CQGlowButton(6)};
  CQTwoDBitmap pilotGlow;
  std::array<CQLabIcon, 4> slotIcons{CQLabIcon(8), CQLabIcon(9), CQLabIcon(10), CQLabIcon(11)};
  std::array<CQLabPartButton, 8> partButtons{CQLabPartButton(6), CQLabPartButton(1), CQLabPartButton(7),
                                             CQLabPartButton(8), CQLabPartButton(4), CQLabPartButton(5),
                                             CQLabPartButton(2), CQLabPartButton(3)};
  CQLabChassisList chassisList;
  CQLabConfigList configList;
  CQLabNameEdit nameEdit;
  CQLabEnginePanel engineTable;
  CQLabGroupList ungrouped{false}, grouped{true};
  CQTwoDScreenButton sortMass{32}, sortName{31};
  CQLabSkinList skinList;
  CQLabLoadoutList loadout;
  CQLabCriticalList critical;
  CQLabArmorPanel armour;
  CQLabTrovDataPanel trovData;
  CQLabChassisDataPanel chassisData;
  CQLabLoadoutSummary summary;

 private:
  void EngineCommand(int id);
};

// The lab's 3D model of one chassis, made on first use in a visit.
class CQLabModelEntry {
 public:
  explicit CQLabModelEntry(int chassis) : chassis(chassis) {}
  ~CQLabModelEntry();
  CQLabModelEntry(const CQLabModelEntry&) = delete;
  CQLabModelEntry& operator=(const CQLabModelEntry&) = delete;

  gwNode* GetModel();
  void SetSkin(int index);

  gwNode* model = nullptr;
  int32_t chassis;
  CQTrovSkin* skin = nullptr;
  int32_t skinIndex = -1;
  bool tried = false;
  int32_t loads = 0;  // times the library model was copied
};

class CQLabState : public CQState {
 public:
  static constexpr int kNoChassis = 25;

  CQLabState();
  ~CQLabState() override;

  // False without a pilot or an inventory; else queues the lab's push.
  static bool Push(CQPilot* pilot, CQInventory* inventory, bool stockOnly);

  int Enter() override;
  int Update() override;
  void Exit() override;

  void Leave();
  void SelectSlot(int slot);
  void SetChassis(int chassis);
  // The skin chosen for the player's own vehicle (slot 0).
  void SetSkin(int index);

  // The 3D world.
  bool BuildWorld();
  void DestroyWorld();
  void HighlightPart(int zone);
  void DrawModel(float seconds);
  // Makes the pending chassis's model current (none for no chassis).
  void TakePendingChassis();

  CQLabDialog* Dialog() const { return dialog.get(); }
  int CurrentSlot() const { return slot; }
  int SlotCount() const { return slotCount; }
  int PendingChassis() const { return pendingChassis; }
  CQLabModelEntry* CurrentEntry() const { return current; }
  CQLabModelEntry* Entry(int chassis) const {
    return chassis >= 0 && chassis < kNoChassis ? entries[static_cast<size_t>(chassis)].get() : nullptr;
  }
  float TurnAngle() const { return turn; }

  std::unique_ptr<CQLabDialog> dialog;
  int32_t slotCount = 0;
  int32_t slot = -1;
  int32_t pendingChassis = kNoChassis;
  QSound* sounds[4] = {nullptr, nullptr, nullptr, nullptr};  // select, move, rollover, error

  // World.
  CQSceneSequence* world = nullptr;
  CQSceneWindow* window = nullptr;
  CQSceneCamera* camera = nullptr;
  bool loadedDatabase = false;
  int savedClear = 1, savedSwap = 0;
  // The mission's clear colour, painted black over while the lab is up.
  uint16_t savedClearColor = 0;
  bool hardware = false;
  float cameraPosition[3] = {0.0f, 5.0f, -11.0f};
  float cameraAngles[3] = {0.02f, 3.1415927f, 0.0f};
  std::vector<std::unique_ptr<CQLabModelEntry>> entries;
  CQLabModelEntry* current = nullptr;
  float turn = 0.0f;
  int32_t highlighted = -1;

 private:
  void ImportConfiguration();
};

// The one Lab State.
CQLabState* LabStateObject();
// What the lab's widgets read while it runs (nulls and false outside it).
CQPilot* LabPilot();
CQInventory* LabInventory();
bool LabStockOnly();
CQGameType* LabRecord();
CQTrovSlot* LabCurrentSlot();
CQTrovConfig* LabCurrentConfig();
CQLabDialog* LabDialog();
// Plays one of the lab's four sounds (0 select, 1 move, 2 rollover, 3 error).
void LabPlaySound(int which);

// Advances a turn angle by seconds at 0.8 radians a second, kept within -pi .. pi.
float LabTurn(float angle, float seconds);
// The tint of each part node for a zone: {node, tinted (factor 0.3) or
// switched on at factor 0}; nodes not listed stay off.
struct LabTint {
  const char* node;
  float factor;
};
std::vector<LabTint> LabHighlightTable(int zone);
