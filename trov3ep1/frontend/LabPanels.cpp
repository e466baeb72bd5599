/*
 * Fills the lab's number panels and its armour panel from a configuration, and turns clicks on
 * their toggles into rule calls. ReadButtonDefinition loads fonts and layout and binds widgets to
 * the dialog, then SetPosition places them and Fill writes the texts and enables the toggles. The
 * endo steel chooser and the armour toggles and buttons do not edit the configuration themselves:
 * they hand the current one to the Lab rule functions and ask the dialog to refresh. Rows are
 * addressed by index, so the order of each constructor's message list has to match the row numbers
 * used in Fill.
 */
#include "LabPanels.h"

#include <cstdio>

#include "LabRules.h"
#include "LabState.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qrdr.h"

namespace {

CQWinFont* fontOf(QRdrNode* node, const char* key) {
  const char* name = qRdrGetString(node, key);
  return name ? qImgWinFontFind(name) : nullptr;
}

// Marks the configuration changed and shows the change everywhere.
void changed(CQTrovConfig* K) {
  K->modified = 1;
  // Comes before the refresh, so that whatever the dialog redraws reads criticals that are already
  // up to date.
  K->UpdateCriticals();
  if (CQLabDialog* d = LabDialog()) d->Refresh();
}

}  // namespace

// ---- data panels ---------------------------------------------------------------------------------

CQLabDataPanel::CQLabDataPanel(std::vector<int32_t> labelMessages) {
  for (int32_t id : labelMessages) {
    // Each row is its own allocation because the dialog is later given raw pointers to the label
    // and value, which must not move when the vector grows.
    auto row = std::make_unique<Row>();
    // An id of 0 makes a row with an empty label, as in the engine panel's last two rows.
    row->label.SetText(id > 0 ? TrovLibText(id) : "");
    row->label.SetFlags(kQTwoDOnDemand);
    row->value.SetFlags(kQTwoDOnDemand);
    row->label.Hide();
    row->value.Hide();
    rows.push_back(std::move(row));
  }
}

CQLabDataPanel::~CQLabDataPanel() = default;

int CQLabDataPanel::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDButton::ReadButtonDefinition(node, dialog);
  labelFont = fontOf(node, "LABEL_FONT");
  valueFont = fontOf(node, "VALUE_FONT");
  alternateFont = fontOf(node, "ALTERNATE_FONT");
  qRdrGetInt(node, "WIDTH", &width);
  int32_t pair[2];
  // A missing key leaves the default from the class in place; the same holds for OFFSET.
  if (qRdrKeyInt2(node, "SPACING", pair)) spacingX = pair[0], spacingY = pair[1];
  if (qRdrKeyInt2(node, "OFFSET", pair)) offsetX = pair[0], offsetY = pair[1];
  for (auto& row : rows) {
    if (labelFont) row->label.SetFontRecord(labelFont);
    if (valueFont) row->value.SetFontRecord(valueFont);
    if (dialog) {
      dialog->AddObject(&row->label);
      dialog->AddObject(&row->value);
    }
  }
  // Read last, since the placement uses the width, spacing and offset read above. The position is
  // relative to the dialog's origin, and the call is virtual, so a derived panel's own SetPosition
  // runs here.
  if (qRdrKeyInt2(node, "POSITION", pair))
    SetPosition((dialog ? dialog->originX : 0) + pair[0], (dialog ? dialog->originY : 0) + pair[1]);
  return r;
}

// With the default offset of 12 and spacing of 14, row 2 lies at y + 12 + 28 = y + 40.
int CQLabDataPanel::RowY(int row) const { return y + offsetY + row * spacingY; }

void CQLabDataPanel::SetPosition(int px, int py) {
  CQTwoDButton::SetPosition(px, py);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The horizontal spacing is added once, not per row: with the defaults a panel at 100 has its
    // labels at 105 and its values at 235.
    const int lx = px + offsetX + spacingX;
    rows[i]->label.SetPosition(lx, RowY(static_cast<int>(i)));
    rows[i]->value.SetPosition(lx + width, RowY(static_cast<int>(i)));
  }
}

void CQLabDataPanel::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  for (auto& row : rows) {
    row->label.Show(seconds);
    row->value.Show(seconds);
  }
}

void CQLabDataPanel::Hide() {
  CQTwoDButton::Hide();
  for (auto& row : rows) {
    row->label.Hide();
    row->value.Hide();
  }
}

// One decimal after a leading space, so 12.34 shows as " 12.3". A row out of range is ignored, as
// in the other setters.
void CQLabDataPanel::SetMass(int row, float value) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", static_cast<double>(value));
  if (row >= 0 && row < static_cast<int>(rows.size())) rows[static_cast<size_t>(row)]->value.SetTextF(" %s", number);
}

void CQLabDataPanel::SetNumber(int row, int value) {
  if (row >= 0 && row < static_cast<int>(rows.size())) rows[static_cast<size_t>(row)]->value.SetTextF("%d", value);
}

void CQLabDataPanel::SetValue(int row, const char* text) {
  if (row >= 0 && row < static_cast<int>(rows.size()))
    rows[static_cast<size_t>(row)]->value.SetTextF("%s", text ? text : "");
}

// An unknown row gives an empty string, never null.
const char* CQLabDataPanel::Value(int row) const {
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)]->value.text : "";
}

// Engine panel: rating, manufacturer, type, tonnage, critical points (rows
// 5 and 6 unused).
CQLabEnginePanel::CQLabEnginePanel() : CQLabDataPanel({575, 576, 578, 579, 584, 0, 0}) {}

int CQLabEnginePanel::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQLabDataPanel::ReadButtonDefinition(node, dialog);
  // The offsets read into dx and dy are not used; SetPosition places the toggles by fixed
  // distances from the value column. Each definition serves two toggles, one for the rating and
  // one for the type.
  int32_t dx = 0, dy = 0;
  ReadWidgetPart(qRdrFindKey(node, "TOGGLE_RIGHT"), dialog, &ratingUp, &dx, &dy);
  ReadWidgetPart(qRdrFindKey(node, "TOGGLE_RIGHT"), dialog, &typeRight, &dx, &dy);
  ReadWidgetPart(qRdrFindKey(node, "TOGGLE_LEFT"), dialog, &ratingDown, &dx, &dy);
  ReadWidgetPart(qRdrFindKey(node, "TOGGLE_LEFT"), dialog, &typeLeft, &dx, &dy);
  for (CQTwoDScreenButton* t : {&ratingUp, &typeRight, &ratingDown, &typeLeft}) {
    t->ownerDialog = dialog;
    // A toggle that already has an owner is not added to the dialog a second time.
    if (dialog && !t->owner) dialog->AddObject(t);
  }
  // The base reader may have placed the panel before the toggles were loaded, or not at all
  // without POSITION, so they are placed again now.
  SetPosition(x, y);
  return r;
}

// The rating toggles sit on row 0 and the type toggles on row 2, either side of the value. With
// the defaults and px 100, vx is 235, the right toggles are at 285 and the left ones at 225.
void CQLabEnginePanel::SetPosition(int px, int py) {
  CQLabDataPanel::SetPosition(px, py);
  const int vx = px + offsetX + spacingX + width;
  ratingUp.SetPosition(vx + 50, RowY(0) + 2);
  ratingDown.SetPosition(vx - 10, RowY(0) + 2);
  typeRight.SetPosition(vx + 50, RowY(2) + 2);
  typeLeft.SetPosition(vx - 10, RowY(2) + 2);
}

void CQLabEnginePanel::Show(float seconds) {
  CQLabDataPanel::Show(seconds);
  for (CQTwoDScreenButton* t : {&ratingUp, &ratingDown, &typeRight, &typeLeft}) t->Show(seconds);
}

void CQLabEnginePanel::Hide() {
  CQLabDataPanel::Hide();
  for (CQTwoDScreenButton* t : {&ratingUp, &ratingDown, &typeRight, &typeLeft}) t->Hide();
}

void CQLabEnginePanel::Fill(CQTrovConfig* K) {
  if (!K) return;
  char text[96];
  SetNumber(0, K->engine.GetRating());
  SetValue(1, K->engine.GetMakerName(text, sizeof text));
  SetValue(2, TrovLibText(K->engine.xl ? 577 : 722));
  SetMass(3, K->engine.GetMass());
  SetNumber(4, K->engine.GetSlots(TrovLibGetTechBase(K->chassis)));
  const CQTrovDefinition* def = TrovLibGetDefinition(K->chassis);
  // Without a definition for the chassis the rating limits fall back to 10 and 400.
  const int high = def ? def->maxRating : 400, low = def ? def->minRating : 10;
  const bool edit = !LabStockOnly();
  // Changing the type needs a user configuration, while the rating toggles depend only on the
  // limits and the stock rule. At a rating equal to the upper limit, up is disabled and down stays
  // enabled.
  typeRight.enabled = typeLeft.enabled = K->user && edit ? 1 : 0;
  ratingUp.enabled = K->engine.GetRating() < high && edit ? 1 : 0;
  ratingDown.enabled = K->engine.GetRating() > low && edit ? 1 : 0;
  for (CQTwoDScreenButton* t : {&ratingUp, &ratingDown, &typeRight, &typeLeft}) t->RefreshState();
}

// Speeds and tonnage.
CQLabTrovDataPanel::CQLabTrovDataPanel() : CQLabDataPanel({583, 582, 602, 603}) {}

int CQLabTrovDataPanel::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQLabDataPanel::ReadButtonDefinition(node, dialog);
  if (dialog) ::BindButton(dialog, dialog->definition, &endoSteel, "ENDOSTEEL");
  // Clearing first keeps a repeated read from piling up items. The order matters: index 0 is the
  // plain structure and index 1 endo steel, which is how Fill selects them.
  endoSteel.Clear();
  endoSteel.AddItem(TrovLibText(722), 0);
  endoSteel.AddItem(TrovLibText(604), 1);
  endoSteel.wrap = true;
  return r;
}

void CQLabTrovDataPanel::Show(float seconds) {
  CQLabDataPanel::Show(seconds);
  endoSteel.Show(seconds);
}

void CQLabTrovDataPanel::Hide() {
  CQLabDataPanel::Hide();
  endoSteel.Hide();
}

void CQLabTrovDataPanel::Fill(CQTrovConfig* K) {
  SetMass(0, LabRunSpeed(K));
  SetMass(1, LabWalkSpeed(K));
  const float total = K ? K->GetTonnage(-1) : 0.0f;
  const float tons = K ? TrovLibGetTonnage(K->chassis) : 0.0f;
  SetMass(2, total);
  SetMass(3, tons);
  // The small tolerance keeps rounding from flagging a full load: 50.00005 against 50 keeps the
  // value font, 50.5 gets the alternate one.
  CQWinFont* font = K && total > tons + 1e-4f ? alternateFont : valueFont;
  if (font) rows[2]->value.SetFontRecord(font);
  if (endoSteel.Count() >= 2) endoSteel.CQCycleButton::Select(K && K->endoSteel ? 1 : 0);
}

void CQLabTrovDataPanel::EndoSteel::Step(int delta) {
  // With nothing selected yet, the step is only the widget's own and must not reach the rules.
  if (current < 0) return CQCycleButton::Step(delta);
  CQTrovConfig* K = LabCurrentConfig();
  if (!K || Count() == 0) return;
  // The second modulo brings negative steps back into range: with 2 items, current 0 and delta -1,
  // the remainder is -1, then -1 + 2 = 1.
  const int target = ((current + delta) % Count() + Count()) % Count();
  const LabOutcome out = LabSetEndoSteel(K, items[static_cast<size_t>(target)].value != 0);
  // A refusal shows its message and returns before the base step, so the chooser stays on the
  // structure the configuration still has.
  if (out.message) {
    if (CQLabDialog* d = LabDialog()) d->messageArea.ShowText(out.text.c_str());
    return;
  }
  CQCycleButton::Step(delta);
  if (out.changed)
    if (CQLabDialog* d = LabDialog()) d->Refresh();
}

// Tonnage by category: engine, heat sinks, jump jets, structure with cockpit
// and gyro, armour, weapons, ammunition, equipment, then total and allowed.
CQLabChassisDataPanel::CQLabChassisDataPanel() : CQLabDataPanel({595, 605, 726, 606, 607, 661, 662, 663, 602, 608}) {}

// Sets the last two rows, total and allowed, apart by an extra half row. With the defaults row 7
// is at y + 110, row 8 at y + 131 instead of y + 124, and row 9 at y + 145.
void CQLabChassisDataPanel::SetPosition(int px, int py) {
  CQLabDataPanel::SetPosition(px, py);
  if (rows.size() < 10) return;
  const int lx = px + offsetX + spacingX;
  const int y8 = RowY(7) + spacingY * 3 / 2, y9 = y8 + spacingY;
  rows[8]->label.SetPosition(lx, y8);
  rows[8]->value.SetPosition(lx + width, y8);
  rows[9]->label.SetPosition(lx, y9);
  rows[9]->value.SetPosition(lx + width, y9);
}

void CQLabChassisDataPanel::Fill(CQTrovConfig* K) {
  const int categories[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 8; ++i) {
    float v = K ? K->GetTonnage(categories[i]) : 0.0f;
    // Category 8 has no row of its own and is added to row 3; category 9 is shown separately in
    // the last row.
    if (K && i == 3) v += K->GetTonnage(8);
    SetMass(i, v);
  }
  SetMass(8, K ? K->GetTonnage(-1) : 0.0f);
  SetMass(9, K ? K->GetTonnage(9) : 0.0f);
}

// ---- armour ------------------------------------------------------------------------------------------

const CQLabArmorPanel::Place CQLabArmorPanel::kLayout[11] = {
    {6, 112, 145, 19}, {0, 112, 160, 20}, {3, 172, 160, -1}, {1, 112, 175, 21}, {4, 172, 175, -1}, {2, 112, 190, 22},
    {5, 172, 190, -1}, {7, 112, 205, 23}, {8, 112, 220, 24}, {9, 112, 235, 25}, {10, 112, 250, 26}};

// A toggle's index is its place in the layout table, not its location: toggles[0] handles location
// 6. A maxLabel of -1 means no label shows that location's maximum.
CQLabArmorPanel::CQLabArmorPanel() {
  for (int i = 0; i < 11; ++i) {
    toggles[i].location = kLayout[i].location;
    toggles[i].maxLabel = kLayout[i].maxLabel;
    toggles[i].panel = this;
  }
}

CQLabArmorPanel::~CQLabArmorPanel() = default;

// Looks only in the normal state's labels and gives null for a missing index, so callers test the
// result.
CQTwoDFlashText* CQLabArmorPanel::Label(int index) {
  auto& list = labels[kNormal];
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

int CQLabArmorPanel::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (dialog) {
    ::BindButton(dialog, dialog->definition, &remove, "ARMOR_REMOVE");
    ::BindButton(dialog, dialog->definition, &distribute, "ARMOR_DISTRIBUTE");
  }
  const int r = CQTwoDButton::ReadButtonDefinition(node, dialog);
  // The toggles are placed relative to x and y, so a panel without a normal image must have its
  // position set before the loop.
  if (!normalImage) SetPosition(baseX, baseY);
  for (int i = 0; i < 11; ++i) {
    if (dialog) ::BindButton(dialog, dialog->definition, &toggles[i], "ARMOR_TOGGLE");
    // All toggles share one definition, so each gets its own place from the table afterwards: a
    // panel at 100, 50 puts the first at 212, 195.
    toggles[i].SetPosition(x + kLayout[i].x, y + kLayout[i].y);
  }
  return r;
}

void CQLabArmorPanel::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  remove.Show(seconds);
  distribute.Show(seconds);
  const bool edit = !LabStockOnly();
  remove.enabled = edit ? 1 : 0;
  remove.RefreshState();
  for (CQLabArmorToggle& t : toggles) {
    t.Show(seconds);
    t.SetEnabled(edit);
  }
}

void CQLabArmorPanel::Hide() {
  CQTwoDButton::Hide();
  remove.Hide();
  distribute.Hide();
  for (CQLabArmorToggle& t : toggles) t.Hide();
}

void CQLabArmorPanel::Fill(CQTrovConfig* K) {
  if (!K) return;
  const int points = LabArmourPoints(K), sum = LabArmourAssigned(K);
  char tons[32], text[96];
  std::snprintf(tons, sizeof tons, "%.1f", static_cast<double>(K->armourTons));
  std::snprintf(text, sizeof text, "%s %s", tons, TrovLibText(3896));
  // The tonnage is the button's second label and is written for all three states, so it does not
  // change when the button is hovered or pressed.
  for (int list : {kNormal, kRollover, kActivate}) {
    auto& l = remove.labels[list];
    if (l.size() >= 2) l[1]->SetText(text);
  }
  if (CQTwoDFlashText* l = Label(4)) {
    qLocFormat(text, sizeof text, 3895, points);
    l->SetText(text);
  }
  if (CQTwoDFlashText* l = Label(6)) {
    // Points still to assign: 160 bought with 150 assigned shows 10.
    qLocFormat(text, sizeof text, 3895, points - sum);
    l->SetText(text);
  }
  // An armourTech of 1 takes precedence over the ferro flag.
  if (CQTwoDFlashText* l = Label(3)) l->SetText(TrovLibText(K->armourTech == 1 ? 4017 : K->ferro ? 437 : 722));
  // Any difference enables the button, including more points assigned than there are.
  distribute.enabled = points != sum ? 1 : 0;
  distribute.RefreshState();
  for (CQLabArmorToggle& t : toggles) {
    char value[16];
    std::snprintf(value, sizeof value, "%d", K->armour[t.location]);
    // A toggle holds a single item, the location's current points. Stepping therefore changes the
    // configuration instead of cycling through items.
    t.Clear();
    t.AddItem(value, K->armour[t.location]);
    if (t.maxLabel >= 0)
      if (CQTwoDFlashText* l = Label(t.maxLabel)) l->SetTextF("%d", LabArmourMax(K->chassis, t.location));
  }
}

void CQLabArmorToggle::Step(int delta) {
  // The first item added selects itself through here: no rule step then.
  if (current < 0) return CQCycleButton::Step(delta);
  CQTrovConfig* K = LabCurrentConfig();
  if (Count() == 0 || !K || LabStockOnly()) return;
  if (LabArmourStep(K, location, delta).changed)
    if (CQLabDialog* d = LabDialog()) d->Refresh();
}

void CQLabArmorPanel::Action::OnClick() {
  // Tested before the base handler, so a disabled button does nothing at all.
  if (!enabled) return;
  CQTwoDScreenButton::OnClick();
  if (which == 0)
    panel->Remove();
  else
    panel->Distribute();
}

void CQLabArmorPanel::Remove() {
  CQTrovConfig* K = LabCurrentConfig();
  // The inventory is required as well, because the removal rule works on it together with the
  // configuration.
  if (!K || !LabInventory() || LabStockOnly()) return;
  if (LabArmourRemove(K, LabInventory()).changed) changed(K);
}

void CQLabArmorPanel::Distribute() {
  CQTrovConfig* K = LabCurrentConfig();
  if (!K) return;
  LabArmourDistribute(K);
  changed(K);
}
