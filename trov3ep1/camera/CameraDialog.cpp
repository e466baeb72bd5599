// The camera placement dialog's exchange of values.
#include "CameraDialog.h"

#include "Camera.h"

namespace {

// Edit controls in the order of the fields.
constexpr int32_t kControls[kCameraDialogFields] = {1118, 1017, 1018, 1119, 1120, 1015, 1016, 1122, 1123, 1124};

}  // namespace

// The fields get their control ids and zeros before Load runs, so a dialog without a camera shows
// 0 everywhere.
CQCameraPlacementDialog::CQCameraPlacementDialog(CQCamera* c) : camera(c) {
  for (int i = 0; i < kCameraDialogFields; ++i) fields[i] = CQCameraDialogField{kControls[i], 0.0f};
  Load();
}

// The pointer leads into the dialog's own array, so a value changed through it is what OnOK writes
// back.
CQCameraDialogField* CQCameraPlacementDialog::Field(int32_t control) {
  for (CQCameraDialogField& f : fields)
    if (f.control == control) return &f;
  return nullptr;
}

void CQCameraPlacementDialog::Load() {
  if (!camera) return;
  float ax = 0, ay = 0, az = 0;
  camera->GetDeltaAngles(&ax, &ay, &az);
  // The order must match kControls and the indices in OnOK. The x of desiredPos sits at index 6,
  // apart from y and z at 1 and 2.
  const float values[kCameraDialogFields] = {camera->dist,         camera->desiredPos.y, camera->desiredPos.z, ax, ay, az,
                                             camera->desiredPos.x, camera->distCatchUp,  camera->distVary,
                                             camera->distFactor};
  for (int i = 0; i < kCameraDialogFields; ++i) fields[i].value = values[i];
}

int CQCameraPlacementDialog::OnOK() {
  if (!camera) return 1;
  camera->dist = fields[0].value;
  // Puts x, y and z together again from indices 6, 1 and 2.
  camera->desiredPos = QVec3{fields[6].value, fields[1].value, fields[2].value};
  camera->SetDeltaAngles(fields[3].value, fields[4].value, fields[5].value);
  camera->distCatchUp = fields[7].value;
  camera->distVary = fields[8].value;
  camera->distFactor = fields[9].value;
  return 1;
}
