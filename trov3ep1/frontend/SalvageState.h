// The salvage screen: moves items between the force's holdings and the
// salvage waiting to be taken. A pushed state; it pops with 6.
#pragma once

#include "DialogState.h"
#include "InventoryList.h"
#include "LabWidgets.h"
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

  CQTwoDBitmap background;
  CQSalvageItemList salvageList{kSalvageMissionList};
  CQSalvageItemList holdingsList{kSalvageHoldingsList};
  CQGlowButton accept{kSalvageAccept};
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
