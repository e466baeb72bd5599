// The developer's camera placement dialog: ten numbers of a camera shown in
// edit controls and written back on OK. Its template is not shipped, so only
// the exchange of the values is here.
#pragma once

#include <cstdint>

class CQCamera;

constexpr int kCameraDialogId = 106;
constexpr int kCameraDialogFields = 10;

struct CQCameraDialogField {
  int32_t control;  // edit control id
  float value;
};

class CQCameraPlacementDialog {
 public:
  explicit CQCameraPlacementDialog(CQCamera* camera);
  // Fills the fields from the camera (angles in degrees).
  void Load();
  // OK: the fields go back into the camera (angles into its delta rotation); 1.
  int OnOK();
  // Cancel: the camera is left alone; 0.
  int OnCancel() { return 0; }
  // The field of an edit control; null for another id.
  CQCameraDialogField* Field(int32_t control);

  CQCamera* camera;
  CQCameraDialogField fields[kCameraDialogFields];
};
