/*
 * Fills a panel with one vehicle's picture, label texts, damage diagram and a line beneath its
 * kill count. ShowVehicle drives the rest: it sets the look through ShowChassis, writes or hides
 * the labels and then calls Show. The diagram and the line are separate objects in the dialog, so
 * PlaceExtras has to run again after a change of position or of the kills text. Labels to be kept
 * hidden are remembered in a bit mask that is applied again after each state refresh.
 */
#include "VehiclePanel.h"

#include <string>

#include "Debrief.h"
#include "HudDamage.h"
#include "TrovLib.h"
#include "qrdr.h"
#include "qvid.h"

namespace {
constexpr int kLineGap = 1;
}  // namespace

CQVehiclePanel::CQVehiclePanel(int32_t id) : CQLabIcon(id) {
  nameOn = false;
  killsLine.colour = qVidPackColor(220, 220, 220);
  killsLine.Hide();
}

CQVehiclePanel::~CQVehiclePanel() {
  // The dialog was handed plain pointers to these objects, so both must leave it before the
  // panel's members are destroyed.
  if (killsLine.owner) killsLine.owner->RemoveObject(&killsLine);
  if (htal && htal->owner) htal->owner->RemoveObject(htal.get());
}

int CQVehiclePanel::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQLabIcon::ReadButtonDefinition(node, dialog);
  if (QRdrNode* diagram = node ? qRdrFindKey(node, "HTAL") : nullptr) {
    int32_t height = 0, width = 1, space = 0;
    htalOffset[0] = htalOffset[1] = 0;
    qRdrKeyInt2(diagram, "pos", htalOffset);
    qRdrGetInt(diagram, "height", &height);
    qRdrGetInt(diagram, "width", &width);
    qRdrGetInt(diagram, "space", &space);
    // On a second read the old diagram has to leave its dialog before the assignment below frees
    // it.
    if (htal && htal->owner) htal->owner->RemoveObject(htal.get());
    htal = std::make_unique<CQHtal>(x + htalOffset[0], y + htalOffset[1], height, width, space);
    htal->Hide();
    if (dialog) dialog->AddObject(htal.get());
  }
  // The owner test keeps a repeated read from adding the line twice.
  if (dialog && !killsLine.owner) dialog->AddObject(&killsLine);
  return r;
}

void CQVehiclePanel::PlaceExtras() {
  if (htal) htal->SetRect(x + htalOffset[0], y + htalOffset[1], htal->height, htal->barWidth, htal->gap);
  if (CQTwoDFlashText* kills = Label(kKillsLabel)) {
    // The text's place by its alignment: its position is its left edge,
    // centre or right edge.
    const int left = kills->GetX() - (kills->alignment == 2 ? kills->width : kills->alignment == 1 ? kills->width / 2 : 0);
    // With right alignment, x 100 and width 40 the line runs from 60 to 100; centred it runs from
    // 80 to 120. A text at y 50 that is 10 high puts it at y 61.
    const int lineY = kills->GetY() + kills->GetHeight() + kLineGap;
    killsLine.SetEndpoints(left, lineY, left + kills->width, lineY);
  }
}

void CQVehiclePanel::SetPosition(int px, int py) {
  CQLabIcon::SetPosition(px, py);
  PlaceExtras();
}

void CQVehiclePanel::MoveBy(int dx, int dy) {
  // The labels move before SetPosition, because that ends in PlaceExtras, which takes the line's
  // place from the kills label.
  for (auto& list : labels)
    for (CQTwoDFlashText* label : list) label->SetPosition(label->GetX() + dx, label->GetY() + dy);
  baseX += dx;
  baseY += dy;
  SetPosition(x + dx, y + dy);
}

void CQVehiclePanel::RefreshState() {
  CQLabIcon::RefreshState();
  if (flags & kQTwoDHidden) return;
  const auto& normal = labels[kNormal];
  // Bit i stands for label i, so HideLabel(4) sets 0x10. The bound of 32 keeps the shift within
  // the mask; labels beyond it can't be kept hidden.
  for (size_t i = 0; i < normal.size() && i < 32; ++i)
    if (hiddenLabels & (1u << i)) normal[i]->Hide();
}

void CQVehiclePanel::Show(float seconds) {
  CQLabIcon::Show(seconds);
  if (htal) htal->Show(-1.0f);
  if (lineOn)
    killsLine.Show(-1.0f);
  else
    killsLine.Hide();
}

void CQVehiclePanel::Hide() {
  CQLabIcon::Hide();
  if (htal) htal->Hide();
  killsLine.Hide();
}

CQTwoDFlashText* CQVehiclePanel::Label(int index) const {
  const auto& normal = labels[kNormal];
  return index >= 0 && static_cast<size_t>(index) < normal.size() ? normal[static_cast<size_t>(index)] : nullptr;
}

void CQVehiclePanel::SetLabel(int index, const char* text) {
  CQTwoDFlashText* label = Label(index);
  if (!label) return;
  label->SetText(text ? text : "");
  // Setting a text, even an empty one, ends an earlier HideLabel.
  if (index < 32) hiddenLabels &= ~(1u << index);
  if (!(flags & kQTwoDHidden)) label->Show(-1.0f);
  if (index == kKillsLabel) PlaceExtras();
}

void CQVehiclePanel::HideLabel(int index) {
  if (index >= 0 && index < 32) hiddenLabels |= 1u << index;
  if (CQTwoDFlashText* label = Label(index)) label->Hide();
}

void CQVehiclePanel::ShowChassis(int id, int colour) {
  if (id < 0 || id >= kTrovChassisCount) id = kLabNoChassis;
  chassis = id;
  loaded = true;
  // The one look the panel shows, in the colour asked for.
  ReplaceLook(&normalImage, LabIconImageName(id, colour));
  SetImage(normalImage);
  const char* display = id != kLabNoChassis ? TrovLibGetChassisDisplayName(id) : nullptr;
  NameText().SetText(display ? display : "");
  if (!NameText().owner && ownerDialog) ownerDialog->AddObject(&NameText());
  // The coordinates stay the same; the call repeats the placement for the new picture, PlaceExtras
  // included.
  SetPosition(x, y);
  ShowName(nameOn);
}

void CQVehiclePanel::ShowVehicle(const QDebriefVehicle* v) {
  if (!v) {
    lineOn = false;
    Hide();
    return;
  }
  ShowChassis(v->chassis, kLabIconGreen);
  if (htal && v->hasDamage) {
    htal->UpdateFromZones(&v->damage);
    htal->UpdateFromParts(&v->damage);
  }
  SetLabel(kPilotLabel, v->pilot.c_str());
  HideLabel(kSpareLabel);
  SetLabel(kKillsLabel, std::to_string(v->trovKills + v->vehicleKills).c_str());
  SetLabel(kTrovKillsLabel, std::to_string(v->trovKills).c_str());
  SetLabel(kVehicleKillsLabel, std::to_string(v->vehicleKills).c_str());
  // Must be set before Show, which reads it to show or hide the line.
  lineOn = Label(kKillsLabel) != nullptr;
  Show(-1.0f);
  // Show reveals the diagram whether or not there is damage data, so it is hidden again
  // afterwards.
  if (htal && !v->hasDamage) htal->Hide();
}
