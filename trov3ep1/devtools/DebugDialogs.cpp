/*
 * Builds the small developer dialogs on CQToolDialog: a layout table gives each one its controls,
 * and OnCommand turns clicks and selections into a stored result or a direct call. The chassis and
 * vehicle choosers are modal: a Run function builds the dialog on the stack, waits in DoModal and
 * then reads its chosen member. The node dialog is modeless, and gNodeDialog points to it while it
 * is open. The slider pair, texture and vehicle panels act on their input as it arrives.
 */
#include "DebugDialogs.h"

#include <algorithm>

#include "Detail.h"
#include "DevTools.h"
#include "MissionServices.h"
#include "Trov.h"
#include "TrovLib.h"
#include "Vehicle.h"
#include "qin.h"
#include "qvid.h"

namespace {

constexpr int kChassisCount = 25;
enum : int32_t { kChassisList = 1121, kVehicleCombo = 1095, kTextureCombo = 1096, kNodeName = 1300 };

const ToolControlDef kChassisLayout[] = {
    {ToolKind::kList, kChassisList, 0, 0, 24, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 5, 8, "OK"},
    {ToolKind::kButton, kToolIdCancel, 10, 5, 8, "Cancel"},
};

const ToolControlDef kVehicleLayout[] = {
    {ToolKind::kCombo, kVehicleCombo, 0, 0, 24, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 2, 8, "OK"},
    {ToolKind::kButton, kToolIdCancel, 10, 2, 8, "Cancel"},
};

const ToolControlDef kNodeLayout[] = {
    {ToolKind::kText, kNodeName, 0, 0, 30, ""},
    {ToolKind::kButton, kToolIdOk, 0, 1, 8, "Close"},
};

const ToolControlDef kSliderLayout[] = {
    {ToolKind::kSlider, CQSliderPairDialog::kSliderA, 0, 0, 20, nullptr, 0.0f, 100.0f},
    {ToolKind::kSlider, CQSliderPairDialog::kSliderB, 0, 1, 20, nullptr, 0.0f, 100.0f},
    {ToolKind::kButton, kToolIdOk, 0, 2, 8, "OK"},
};

const ToolControlDef kTextureLayout[] = {
    {ToolKind::kCombo, kTextureCombo, 0, 0, 16, nullptr},
    {ToolKind::kButton, kToolIdOk, 0, 2, 8, "OK"},
};

const ToolControlDef kVehicleControlLayout[] = {
    {ToolKind::kButton, CQVehicleControlDialog::kRun, 0, 0, 10, "Run"},
    {ToolKind::kButton, CQVehicleControlDialog::kSetOn, 0, 1, 10, "Set"},
    {ToolKind::kButton, CQVehicleControlDialog::kSetOff, 11, 1, 10, "Clear"},
    {ToolKind::kCheck, CQVehicleControlDialog::kPowerCheck, 0, 2, 10, "Power"},
    {ToolKind::kCombo, CQVehicleControlDialog::kChoice, 0, 3, 16, nullptr},
    {ToolKind::kCheck, CQVehicleControlDialog::kShutdown, 0, 4, 12, "Shut down"},
    {ToolKind::kButton, kToolIdOk, 0, 6, 8, "Close"},
};

// Set only after Create succeeds and cleared by OnDestroy or the destructor, so null means that no
// node dialog is open.
CQNodeDialog* gNodeDialog = nullptr;

}  // namespace

// ---- dialog 156 ----

CQChassisListDialog::CQChassisListDialog()
    : CQToolDialog(156, kChassisLayout, static_cast<int>(std::size(kChassisLayout)), "Chassis", 24, 6) {}

bool CQChassisListDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  // An id without a name gets no row, so the id travels as item data instead of being taken from
  // the line number. If id 3 had no name, id 4 would be the fourth row added.
  for (int id = 0; id < kChassisCount; ++id)
    if (const char* name = TrovLibGetChassisName(id)) AddItem(kChassisList, name, id);
  SetSelection(kChassisList, 0);
  return true;
}

// OK and a double click on a row both take the selected row and end the dialog with the OK id, so
// ChassisListDialogRun has one result to test. Other commands, Cancel included, go on to the base
// class.
void CQChassisListDialog::OnCommand(int32_t id, int32_t code) {
  const bool take = (id == kToolIdOk && code == kToolClicked) || (id == kChassisList && code == kToolDblClick);
  if (take) {
    const int line = GetSelection(kChassisList);
    // No selection gives a negative line, which becomes -1, the same value as a cancel.
    chosen = line >= 0 ? static_cast<int32_t>(ItemData(kChassisList, line)) : -1;
    EndDialog(kToolIdOk);
    return;
  }
  if (id == kToolIdCancel && code == kToolClicked) chosen = -1;
  CQToolDialog::OnCommand(id, code);
}

int ChassisListDialogRun(int) {
  qVidFlipToGdi();
  CQChassisListDialog dialog;
  const int result = dialog.DoModal();
  qInKbdFlush();
  return result == kToolIdOk ? dialog.chosen : -1;
}

// ---- dialog 143 ----

std::vector<CQVehicle*> VehiclePickCandidates() {
  std::vector<CQVehicle*> out;
  for (CQVehicle* v : MissionServices().MissionVehicles()) {
    // Null entries and vehicles without a controller are passed over.
    CQController* brain = v ? v->GetController() : nullptr;
    if (brain && brain->AsAiPilot()) out.push_back(v);
  }
  return out;
}

CQVehiclePickDialog::CQVehiclePickDialog(std::vector<CQVehicle*> vehicles)
    : CQToolDialog(143, kVehicleLayout, static_cast<int>(std::size(kVehicleLayout)), "Vehicles", 24, 3),
      vehicles_(std::move(vehicles)) {}

bool CQVehiclePickDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  for (CQVehicle* v : vehicles_) {
    // The vehicle pointer is the item data, so two vehicles with the same display name stay
    // distinct; a missing name becomes an empty row text.
    const char* name = v->GetDisplayName();
    AddItem(kVehicleCombo, name ? name : "", reinterpret_cast<intptr_t>(v));
  }
  SetSelection(kVehicleCombo, 1);
  return true;
}

// Saves the selection while the combo can still be read, since VehiclePickDialogRun looks at
// chosen after DoModal has returned. It does not ask how the window was closed, so the caller must
// also check for the OK result.
void CQVehiclePickDialog::OnDestroy() {
  const int item = GetSelection(kVehicleCombo);
  chosen = item >= 0 ? reinterpret_cast<CQVehicle*>(ItemData(kVehicleCombo, item)) : nullptr;
}

CQVehicle* VehiclePickDialogRun() {
  CQVehiclePickDialog dialog(VehiclePickCandidates());
  return dialog.DoModal() == kToolIdOk ? dialog.chosen : nullptr;
}

// ---- dialog 180 ----

CQNodeDialog::CQNodeDialog()
    : CQToolDialog(180, kNodeLayout, static_cast<int>(std::size(kNodeLayout)), "Node", 30, 2) {}

CQNodeDialog::~CQNodeDialog() {
  if (gNodeDialog == this) gNodeDialog = nullptr;
}

// Closing the window only clears the global. The object lives on in NodeDialogShow's static
// pointer, which creates its window again on the next use.
void CQNodeDialog::OnDestroy() {
  if (gNodeDialog == this) gNodeDialog = nullptr;
}

void CQNodeDialog::SetNode(CQAiObject* n) { node = n; }

CQNodeDialog* NodeDialogCurrent() { return gNodeDialog; }

// While the dialog is open, a call only replaces its node. If Create fails, the global stays null,
// the node is not stored, and the next call tries again.
void NodeDialogShow(CQAiObject* node) {
  if (!gNodeDialog) {
    // One instance for the run; a closed one is made again on the next use.
    static CQNodeDialog* made = nullptr;
    if (!made) made = new CQNodeDialog();
    if (!made->Create()) return;
    gNodeDialog = made;
  }
  gNodeDialog->SetNode(node);
}

// ---- the slider pair ----

CQSliderPairDialog::CQSliderPairDialog()
    : CQToolDialog(0, kSliderLayout, static_cast<int>(std::size(kSliderLayout)), "Sliders", 20, 3) {}

void CQSliderPairDialog::OnCommand(int32_t id, int32_t code) {
  if (code == kToolScroll && (id == kSliderA || id == kSliderB)) {
    const int32_t a = GetSliderPos(kSliderA), b = GetSliderPos(kSliderB);
    // The slider that moved keeps its position and the other gives way, so the sum lands exactly
    // on kLimit. With A moved to 70 while B is at 50, the sum of 120 is over 100 and B goes to 30.
    if (a + b > kLimit) {
      const int32_t other = id == kSliderA ? kSliderB : kSliderA;
      SetSliderPos(other, kLimit - GetSliderPos(id));
    }
    return;
  }
  CQToolDialog::OnCommand(id, code);
}

// ---- texture memory ----

CQTextureMemoryDialog::CQTextureMemoryDialog()
    : CQToolDialog(0, kTextureLayout, static_cast<int>(std::size(kTextureLayout)), "Texture Memory", 16, 3) {}

bool CQTextureMemoryDialog::OnInitDialog() {
  CQToolDialog::OnInitDialog();
  // The item data is 0 for every row because OnCommand passes on the row's index: MAX is 0 and 2
  // MB is 3. Reordering the names would change which setting a choice stores.
  for (const char* choice : {"MAX", "8 MB", "4 MB", "2 MB"}) AddItem(kTextureCombo, choice, 0);
  return true;
}

void CQTextureMemoryDialog::OnCommand(int32_t id, int32_t code) {
  if (id == kTextureCombo && code == kToolSelChange) {
    DetailSetTextureMemory(GetSelection(kTextureCombo));
    return;
  }
  CQToolDialog::OnCommand(id, code);
}

// ---- vehicle control panel ----

CQVehicleControlDialog::CQVehicleControlDialog(CQVehicle* vehicle, VehicleControlValues* record)
    : CQToolDialog(0, kVehicleControlLayout, static_cast<int>(std::size(kVehicleControlLayout)), "Vehicle", 24, 7),
      vehicle(vehicle),
      record(record) {
  // The panel edits its own copy of the record. With a null record it starts from the struct's
  // defaults and writes nothing back.
  if (record) values = *record;
}

// The parameter value has no entry here, because the Set and Clear buttons write it directly in
// OnCommand.
void CQVehicleControlDialog::DoDataExchange(CQToolExchange* dx) {
  dx->Check(kPowerCheck, &values.power);
  dx->Selection(kChoice, &values.choice);
  dx->Check(kShutdown, &shutdown);
}

void CQVehicleControlDialog::OnActivate(bool active) {
  if (active) {
    qInResume();
    qVidRestoreIconic();
  } else {
    qInSuspend();
  }
}

void CQVehicleControlDialog::OnCommand(int32_t id, int32_t code) {
  // Writes one field of the panel's copy to the record, and only when it differs. The member
  // pointer lets one lambda serve parameter, power and choice.
  auto copy = [this](int32_t VehicleControlValues::*field) {
    if (record && record->*field != values.*field) record->*field = values.*field;
  };
  if (code == kToolDropDown && id == kChoice) {
    comboOpen = true;
    return;
  }
  if (code == kToolCloseUp && id == kChoice) {
    comboOpen = false;
    return;
  }
  if (code != kToolClicked && !(id == kChoice && code == kToolSelChange)) {
    CQToolDialog::OnCommand(id, code);
    return;
  }
  // Brings the checks and the combo into the members before the switch, so each case below copies
  // the state the user has just set.
  UpdateData(true);
  switch (id) {
    case kRun:
      if (!hold && vehicle) ++runs;
      return;
    case kSetOn:
      values.parameter = 1;
      copy(&VehicleControlValues::parameter);
      return;
    case kSetOff:
      values.parameter = 0;
      copy(&VehicleControlValues::parameter);
      return;
    case kPowerCheck:
      copy(&VehicleControlValues::power);
      return;
    case kChoice:
      copy(&VehicleControlValues::choice);
      return;
    case kShutdown:
      if (!vehicle) return;
      // A vehicle that is a trov takes the check's value through TrovSetShutdown; another vehicle
      // gets command 51 when the check is set and 50 when it is clear.
      if (CQTrov* trov = TrovFromVehicle(vehicle))
        TrovSetShutdown(trov, shutdown);
      else
        vehicle->HandleCommand(shutdown ? 51 : 50);
      return;
    default:
      CQToolDialog::OnCommand(id, code);
  }
}
