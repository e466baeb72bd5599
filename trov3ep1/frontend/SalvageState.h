// The salvage screen: moves items between the force's holdings and the
// salvage waiting to be taken. A pushed state; it pops with 6.
#pragma once

#include "DialogState.h"
#include "InventoryList.h"
#include "LabWidgets.h"
#include "VehiclePanel.h"
#include "qtwod.h"

class CQInventory;
class CQInventoryItem;
class CQGameType;

constexpr int kResumeFromSalvage = 6;
enum SalvageCommand { kSalvageAccept = 10, kSalvageHoldingsList = 11, kSalvageMissionList = 12 };

// The force's limits: tons it carries and spare chassis (2 a unit).
struct QSalvageCapacity {
  float tons = 0.0f;
  int32_t units = 3;
  int32_t ChassisLimit() const { return units * 2; }
};
QSalvageCapacity SalvageCapacityOf(CQGameType* game);

// How many of an item one click moves; 0 refuses.
int SalvageArmourStep(int count);
int SalvageMoveAmount(const CQInventoryItem* item, const CQInventory* holdings, bool multiplayer);
int SalvageTakeAmount(const CQInventoryItem* item, const CQInventory* holdings, const QSalvageCapacity& capacity);
// The moves themselves; true when the screen should refresh.
bool SalvageMoveToSalvage(CQInventory* holdings, CQInventory* salvage, const CQInventoryItem* item,
                          bool multiplayer);
bool SalvageTakeFromSalvage(CQInventory* holdings, CQInventory* salvage, const CQInventoryItem* item,
                            const QSalvageCapacity& capacity);

// An inventory list whose row clicks are move requests: it keeps no
// selection and tells the dialog (list id, 0, row).
class CQSalvageItemList : public CQInventoryList {
 public:
  explicit CQSalvageItemList(int32_t id) : CQInventoryList(id, nullptr, 4) {}
  void OnClick() override;
};

// The ten vehicle panels, all bound from ICON_PILOT and moved from its place:
// the lance row of four, and the grid of spare chassis in the order it fills.
constexpr int kSalvageLancePanels = 4;
constexpr int kSalvageSparePanels = 6;
struct QSalvagePanelPlace {
  int32_t id;
  int32_t dx, dy;
};
constexpr QSalvagePanelPlace kSalvageLancePlaces[kSalvageLancePanels] = {
    {4, 0, -70}, {5, 60, -70}, {6, 120, -70}, {7, 180, -70}};
constexpr QSalvagePanelPlace kSalvageSparePlaces[kSalvageSparePanels] = {
    {4, 0, 30}, {7, 120, 30}, {5, 0, 110}, {8, 120, 110}, {6, 0, 190}, {9, 120, 190}};

class CQSalvageDialog : public CQTwoDScreenDialog {
 public:
  CQSalvageDialog();
  ~CQSalvageDialog() override;
  CQSalvageDialog(const CQSalvageDialog&) = delete;
  CQSalvageDialog& operator=(const CQSalvageDialog&) = delete;
  void OnCommand(int id, int a, int b) override;
  bool MoveToSalvage(int row);
  bool TakeFromSalvage(int row);
  void Refresh();

 private:
  void RefreshPanels();
  void RefreshText();
 public:

  CQTwoDBitmap background;
  CQSalvageItemList salvageList{kSalvageMissionList};
  CQSalvageItemList holdingsList{kSalvageHoldingsList};
  CQGlowButton accept{kSalvageAccept};
  CQTwoDScreenButton salvageText{-1};
  CQVehiclePanel lance[kSalvageLancePanels];
  CQVehiclePanel spares[kSalvageSparePanels];
  CQInventory* holdings = nullptr;
  CQInventory* salvage = nullptr;
  bool bound = false;
};

class CQSalvageState : public CQDialogState {
 public:
  CQSalvageState();
  int Enter() override;
  void Exit() override;
  void OnEscape() override {}
  CQSalvageDialog* Salvage() const { return static_cast<CQSalvageDialog*>(m_dialog); }

  // Pushes the salvage screen over the current state; false when it cannot.
  static bool Push();
  // Leaves it; the screen below resumes with 6.
  static void Pop();
};

CQSalvageState* SalvageStateObject();
