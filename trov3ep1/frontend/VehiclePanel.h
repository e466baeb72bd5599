// The display-only vehicle panel of the debriefing and the salvage screen: a
// chassis picture with its labels, an optional damage diagram and a line
// under the kill counts. It takes no clicks and shows no hover.
#pragma once

#include <cstdint>
#include <memory>

#include "LabWidgets.h"
#include "qtwod.h"

class CQHtal;
struct QDebriefVehicle;

class CQVehiclePanel : public CQLabIcon {
 public:
  // Kill-count labels and the label the line is drawn under.
  enum { kPilotLabel = 0, kSpareLabel = 4, kKillsLabel = 5, kTrovKillsLabel = 6, kVehicleKillsLabel = 7 };

  explicit CQVehiclePanel(int32_t id = -1);
  ~CQVehiclePanel() override;

  int ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) override;
  void OnClick() override {}
  void OnMouseEnter() override {}
  void OnMouseLeave() override {}
  bool HitTest(int, int) override { return false; }
  void SetPosition(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  void RefreshState() override;

  // Moves the panel with its labels, diagram and line by (dx, dy).
  void MoveBy(int dx, int dy);
  // Shows a vehicle (its picture, diagram, pilot and kills); null hides the panel.
  void ShowVehicle(const QDebriefVehicle* vehicle);
  // The chassis picture in a colour (kLabIconGreen or kLabIconGrey); an id
  // outside 0..24 shows the empty slot.
  void ShowChassis(int chassis, int colour);
  // A normal label's text; nothing when the panel has no such label.
  CQTwoDFlashText* Label(int index) const;
  void SetLabel(int index, const char* text);
  void HideLabel(int index);

  CQHtal* Diagram() const { return htal.get(); }
  const CQTwoDLine& KillsLine() const { return killsLine; }

 private:
  void PlaceExtras();

  std::unique_ptr<CQHtal> htal;
  int32_t htalOffset[2] = {0, 0};
  CQTwoDLine killsLine{0, 0, 0, 0, 0};
  bool lineOn = false;
  uint32_t hiddenLabels = 0;  // normal labels kept hidden, a bit each
};
