// Small developer dialogs: the chassis list, the AI vehicle chooser, the
// node dialog, and three panels no command opens (a linked slider pair, the
// texture-memory choice and a vehicle control panel).
#pragma once

#include <cstdint>
#include <vector>

#include "ToolDialog.h"

class CQVehicle;
class CQAiObject;

// Dialog 156: every chassis with a name; the chosen id, -1 when cancelled.
class CQChassisListDialog : public CQToolDialog {
 public:
  CQChassisListDialog();
  bool OnInitDialog() override;
  void OnCommand(int32_t id, int32_t code) override;
  int32_t chosen = -1;
};
int ChassisListDialogRun(int currentChassis);

// Dialog 143: the mission's vehicles with an AI pilot; the second is
// selected at the start. The chosen vehicle is kept when the window closes.
class CQVehiclePickDialog : public CQToolDialog {
 public:
  explicit CQVehiclePickDialog(std::vector<CQVehicle*> vehicles);
  bool OnInitDialog() override;
  void OnDestroy() override;
  CQVehicle* chosen = nullptr;

 private:
  std::vector<CQVehicle*> vehicles_;
};
// The vehicles of the mission whose brain is an AI pilot, in mission order.
std::vector<CQVehicle*> VehiclePickCandidates();

// Dialog 180: one modeless instance, handed the node it shows.
class CQNodeDialog : public CQToolDialog {
 public:
  CQNodeDialog();
  ~CQNodeDialog() override;
  void OnDestroy() override;
  void SetNode(CQAiObject* node);
  CQAiObject* node = nullptr;
};
void NodeDialogShow(CQAiObject* node);
// The open node dialog; null when none.
CQNodeDialog* NodeDialogCurrent();

// Two sliders whose positions may not add up to more than the limit.
class CQSliderPairDialog : public CQToolDialog {
 public:
  static constexpr int32_t kSliderA = 1001, kSliderB = 1002, kLimit = 100;
  CQSliderPairDialog();
  void OnCommand(int32_t id, int32_t code) override;
};

// Combo 1096: a selection stores the texture-memory setting by index.
class CQTextureMemoryDialog : public CQToolDialog {
 public:
  CQTextureMemoryDialog();
  bool OnInitDialog() override;
  void OnCommand(int32_t id, int32_t code) override;
};

// The values a vehicle control panel copies into the vehicle's records.
struct VehicleControlValues {
  int32_t parameter = 0;  // buttons 1251 and 1300 set it to 1 and 0
  int32_t power = 1;      // check 1217
  int32_t choice = 0;     // combo 1233
};

class CQVehicleControlDialog : public CQToolDialog {
 public:
  static constexpr int32_t kRun = 1286, kSetOn = 1251, kSetOff = 1300, kPowerCheck = 1217, kChoice = 1233,
                           kShutdown = 1276;
  CQVehicleControlDialog(CQVehicle* vehicle, VehicleControlValues* record);
  void OnCommand(int32_t id, int32_t code) override;
  void DoDataExchange(CQToolExchange* exchange) override;
  // The window's activation: the game, input and the minimised window follow it.
  void OnActivate(bool active);

  CQVehicle* vehicle;
  VehicleControlValues* record;
  VehicleControlValues values;
  int32_t shutdown = 0;
  int32_t hold = 0;
  bool comboOpen = false;
  int32_t runs = 0;  // body operations run by button 1286
};
