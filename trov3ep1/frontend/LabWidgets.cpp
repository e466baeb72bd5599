/*
 * Implements the controls of the vehicle lab dialog: flashing buttons, slot icons, the chassis,
 * configuration and weapon group lists, the name editor and the loadout summary. The lists are
 * rebuilt from the current slot, its configuration and the definition's store, and each keeps a
 * row table in step with its items so that a row number leads back to the object behind it. A
 * chosen row arrives in SendCommand, which changes the slot or the weapon and then has the lab or
 * the dialog refill what is shown. Rebuilding also selects rows, so a quiet flag shuts SendCommand
 * off meanwhile. The chassis and configuration lists first close an open name editor and ask about
 * unsaved changes, and put the old selection back if either step is refused.
 */
#include "LabWidgets.h"

#include <cstdio>

#include <algorithm>

#include "GameState.h"
#include "GameType.h"
#include "LabRules.h"
#include "LabState.h"
#include "Pilot.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qloc.h"
#include "qrdr.h"
#include "qsnd.h"

namespace {

// Indexed by the colour argument of LabIconName, so the order has to agree with the kLabIcon
// values.
const char* const kIconColours[] = {"red", "green", "yellow", "grey"};
constexpr int kLabStandaloneType = 5;  // the standalone record's type id

}  // namespace

// Builds the picture name from the chassis's internal name and a colour word. A chassis out of
// range or without a name becomes "nottrov", and a colour outside 0 to 3 becomes the kLabIconGreen
// one: chassis -1 with colour 0 gives "icon_nottrov_red".
std::string LabIconName(int chassis, int colour) {
  const char* internal = chassis >= 0 && chassis < kTrovChassisCount ? TrovLibGetChassisName(chassis) : nullptr;
  if (!internal || !*internal) internal = "nottrov";
  const char* shade = colour >= 0 && colour < 4 ? kIconColours[colour] : kIconColours[kLabIconGreen];
  char name[96];
  std::snprintf(name, sizeof name, "icon_%s_%s", internal, shade);
  return name;
}

QImage* LabIconImageName(int chassis, int colour) { return qImgAcquire(LabIconName(chassis, colour).c_str()); }

// ---- glow buttons ---------------------------------------------------------------------

CQGlowButton::CQGlowButton(int32_t id) : CQTwoDScreenButton(id) {}

// The texts that ReadLabels put into help belong to this button, so they are deleted with it.
CQGlowButton::~CQGlowButton() {
  for (CQTwoDFlashText* text : help) DeleteLabel(text);
  help.clear();
}

int CQGlowButton::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQTwoDScreenButton::ReadButtonDefinition(node, dialog);
  // A slot icon gets its pictures later: it still stands at its POSITION.
  if (!normalImage) SetPosition(baseX, baseY);
  int32_t offset[2] = {0, 0};
  if (qRdrKeyInt2(node, "GLOW_OFFSET", offset)) {
    glowOffsetX = offset[0];
    glowOffsetY = offset[1];
  }
  // The help objects are texts like the button's labels, hidden until the
  // pointer comes.
  if (QRdrNode* h = qRdrFindKey(node, "HELP")) ReadLabels(h, dialog, &help, true);
  // Picks the picture at once from the state just read, without waiting for the first Update.
  ShowLook();
  return r;
}

// Chooses the picture by rank: a running flash comes first, then selection, then the disabled
// state, and otherwise the normal picture. A missing pressed or disabled picture falls through to
// the next case, so a button with only a normal picture still works.
void CQGlowButton::ShowLook() {
  QImage* look = normalImage;
  if (flash)
    look = flashPhase && pressedImage ? pressedImage : normalImage;
  else if (selected && pressedImage)
    look = pressedImage;
  else if (!enabled && disabledImage)
    look = disabledImage;
  if (!look) return;  // a button without pictures keeps what it shows
  // Update comes here on every frame while the button is visible, so the picture is set and
  // redrawn only when it differs.
  if (look != image) {
    SetImage(look);
    Invalidate();
  }
}

void CQGlowButton::RefreshState() {
  CQTwoDScreenButton::RefreshState();
  ShowLook();
}

void CQGlowButton::Update(float seconds) {
  if (flash) {
    flashTimer -= seconds;
    // The overshoot is carried into the next period to keep the rhythm even: at -0.2 of a period
    // the timer goes on with 0.8. After a frame longer than a whole period one addition is not
    // enough, and the timer restarts at a full period instead of flipping on every frame to catch
    // up.
    if (flashTimer < 0.0f) {
      flashPhase = !flashPhase;
      flashTimer += kFlashPeriod;
      if (flashTimer < 0.0f) flashTimer = kFlashPeriod;
    }
  }
  if (!(flags & kQTwoDHidden)) ShowLook();
  CQTwoDScreenButton::Update(seconds);
}

// A disabled or selected button neither flashes nor shows its help. The flash begins on the normal
// picture, so the first change comes one full period after the pointer arrives.
void CQGlowButton::OnMouseEnter() {
  if (!enabled || selected) return;
  CQTwoDScreenButton::OnMouseEnter();
  flash = true;
  flashPhase = false;
  flashTimer = kFlashPeriod;
  for (CQTwoDFlashText* text : help) text->Show(-1.0f);
}

void CQGlowButton::OnMouseLeave() {
  CQTwoDScreenButton::OnMouseLeave();
  for (CQTwoDFlashText* text : help) text->Hide();
  // The flash has to be off before ShowLook, which would otherwise still choose a flash picture.
  flash = false;
  flashPhase = false;
  ShowLook();
}

void CQGlowButton::Hide() {
  CQTwoDScreenButton::Hide();
  for (CQTwoDFlashText* text : help) text->Hide();
  // A button hidden under the pointer must not come back flashing. The phase can stay as it is,
  // because it is read only during a flash and OnMouseEnter resets it.
  flash = false;
}

// Selection ends the flash and the help, since OnMouseEnter no longer starts them for a selected
// button. The glow is one object that several buttons can share: the button switched on moves it
// to itself, while switching off leaves it alone, so the order in which a group is updated does
// not matter.
void CQGlowButton::SetGlow(bool on, CQTwoDObject* glow) {
  selected = on;
  if (on) {
    flash = false;
    for (CQTwoDFlashText* text : help) text->Hide();
    if (glow) {
      glow->SetPosition(x + glowOffsetX, y + glowOffsetY);
      glow->Show(-1.0f);
      glow->Invalidate();
    }
  }
  ShowLook();
}

// ---- vehicle-slot icons ---------------------------------------------------------------

CQLabIcon::CQLabIcon(int32_t id) : CQGlowButton(id) {
  name.SetFlags(kQTwoDOnDemand);
  if (CQWinFont* font = qImgWinFontFind("lab_small_white")) name.SetFontRecord(font);
  name.Hide();
}

CQLabIcon::~CQLabIcon() {
  // SetChassis gave the dialog a pointer to this member label, so it has to be taken out before
  // the label is destroyed.
  if (name.owner) name.owner->RemoveObject(&name);
}

// Puts the name directly under the picture: an icon at y 100 with a picture 40 high has its name
// at y 140. Without any picture the height counts as 0. It has to run again after each move or
// change of picture.
void CQLabIcon::PlaceName() {
  const int h = image ? image->height : normalImage ? normalImage->height : 0;
  name.SetPosition(x, y + h);
}

void CQLabIcon::SetPosition(int px, int py) {
  CQGlowButton::SetPosition(px, py);
  PlaceName();
}

void CQLabIcon::Show(float seconds) {
  CQGlowButton::Show(seconds);
  if (nameOn && chassis != kLabNoChassis) name.Show(-1.0f);
}

void CQLabIcon::Hide() {
  CQGlowButton::Hide();
  name.Hide();
}

// The wish is remembered even while the icon is hidden, so that a later Show brings the name up
// with it. An icon without a chassis shows no name in either case.
void CQLabIcon::ShowName(bool on) {
  nameOn = on;
  if (on && !(flags & kQTwoDHidden) && chassis != kLabNoChassis)
    name.Show(-1.0f);
  else
    name.Hide();
}

// Reloads the pictures only when the chassis changes, but sets the glow on each call, because the
// selection can move while the chassis stays. Ids out of range count as no chassis.
void CQLabIcon::SetChassis(int id, bool on, CQTwoDObject* glow) {
  if (id < 0 || id >= kTrovChassisCount) id = kLabNoChassis;
  // The loaded flag forces the first load even if the id equals the value the icon started with.
  if (!loaded || id != chassis) {
    loaded = true;
    chassis = id;
    ReplaceLook(&normalImage, LabIconImageName(id, kLabIconGreen));
    ReplaceLook(&disabledImage, LabIconImageName(id, kLabIconGrey));
    ReplaceLook(&pressedImage, LabIconImageName(id, kLabIconRed));
    // The shown picture may be one that was just replaced, so it is set anew before anything draws
    // or measures it.
    SetImage(normalImage);
    const char* display = id != kLabNoChassis ? TrovLibGetChassisDisplayName(id) : nullptr;
    name.SetText(display ? display : "");
    if (!name.owner && ownerDialog) ownerDialog->AddObject(&name);
    PlaceName();
    ShowName(nameOn);
  }
  SetGlow(on, glow);
}

// ---- panels and the message area ---------------------------------------------------------

CQLabPanel::~CQLabPanel() {
  // The shown picture can be one of the looks, which are released just below. Dropping the unowned
  // pointer first leaves nothing behind that points to a released picture.
  if (image && !owned) image = nullptr;
  for (QImage*& look : looks) {
    if (look) qImgRelease(look);
    look = nullptr;
  }
}

bool CQLabPanel::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const bool r = CQTwoDBitmap::ReadDefinition(node, dialog);
  const char* keys[4] = {nullptr, "single", "double", "double2"};
  // Index 0 has no key because the styles run from 1 to 3. A key missing from the definition
  // leaves its look null, and SetStyle then keeps the present picture.
  for (int i = 1; i <= 3; ++i) {
    const char* name = qRdrGetString(node, keys[i]);
    if (looks[i]) qImgRelease(looks[i]);
    looks[i] = name ? qImgAcquire(name) : nullptr;
  }
  return r;
}

void CQLabPanel::SetStyle(int value) {
  if (value < 1 || value > 3) return;
  style = value;
  if (looks[value]) {
    // The looks stay acquired by the panel until it is destroyed or read again, so only a picture
    // the bitmap itself owns is released before the switch.
    if (owned) ReleaseImage();
    SetImage(looks[value]);
  }
  Invalidate();
}

bool CQLabMessageArea::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const bool r = CQTwoDFlashText::ReadDefinition(node, dialog);
  if (const char* name = qRdrGetString(node, "SOUND")) sound = qSndFind(name);
  // The area stays out of sight until ShowText has something to say.
  Hide();
  return r;
}

void CQLabMessageArea::ShowText(const char* text) {
  SetText(text ? text : "");
  if (sound) qSndPlay(sound, volume);
  Show(kShowTime);
  Invalidate();
}

// ---- the chassis list -------------------------------------------------------------------------

CQLabChassisList::CQLabChassisList() : CQInventoryList(-1, nullptr, 4) {
  ClearKinds();
  ShowKind(0);
  headers = false;
}

CQLabChassisList::~CQLabChassisList() = default;

// Gives -1 for a row out of range and also for the row that leaves the slot empty, so a caller has
// to check the row number itself if the difference matters.
int CQLabChassisList::ChassisAt(int row) const {
  return row >= 0 && row < static_cast<int>(rowChassis.size()) ? rowChassis[static_cast<size_t>(row)] : -1;
}

// Rebuilds the rows from the chassis in the inventory, sorted, and selects the slot's own chassis
// again. The quiet flag keeps that selection from reaching the lab as a player's choice.
void CQLabChassisList::Refill() {
  quiet = true;
  ClearItems();
  rowChassis.clear();
  CQTrovSlot* slot = LabCurrentSlot();
  CQGameType* record = LabRecord();
  std::vector<int32_t> chassis;
  const int type = record ? record->GetType() : -1;
  // Lancemate slots of campaigns and standalone games may stay empty.
  if ((type == kGameCampaign || type == kLabStandaloneType) && LabStateObject()->CurrentSlot() > 0) chassis.push_back(-1);
  if (inventory)
    for (int i = 0; i < inventory->Count(); ++i)
      if (inventory->Item(i)->GetKind() == kItemChassis) chassis.push_back(inventory->Item(i)->GetIndex());
  // The empty row weighs -1, which puts it ahead of every real chassis when sorting by tonnage;
  // its id of -1 does the same in mode 0.
  auto tons = [](int c) { return c < 0 ? -1.0f : TrovLibGetTonnage(c); };
  const int mode = sortMode;
  // Mode 0 sorts by id and mode 1 by tonnage with the id breaking ties; other modes keep the
  // inventory's order, as the sort is stable. Ids 7 and 3 at 50 tons and 9 at 30 tons come out as
  // 3, 7, 9 in mode 0 and as 9, 3, 7 in mode 1.
  std::stable_sort(chassis.begin(), chassis.end(), [&](int a, int b) {
    if (mode == 0) return a < b;
    if (mode == 1) return tons(a) != tons(b) ? tons(a) < tons(b) : a < b;
    return false;
  });
  // Row 0 is selected when the slot's chassis is not in the list.
  int keep = 0;
  for (size_t i = 0; i < chassis.size(); ++i) {
    const int c = chassis[i];
    rowChassis.push_back(c);
    AddItem(c < 0 ? TrovLibText(573) : TrovLibGetChassisDisplayName(c), c);
    if (slot && c == slot->chassis) keep = static_cast<int>(i);
  }
  if (Count() > 0) Select(keep);
  quiet = false;
}

void CQLabChassisList::SetSortMode(int mode) {
  sortMode = mode;
  Refill();
}

// Moves the selection without telling the lab, which is what undoing a refused choice needs. If
// the id is not listed, the selection stays where it is.
void CQLabChassisList::SelectChassis(int id) {
  quiet = true;
  for (int i = 0; i < Count(); ++i)
    if (ChassisAt(i) == id) Select(i);
  quiet = false;
}

void CQLabChassisList::Layout() {
  CQInventoryList::Layout();
  // The selected item is drawn by the list's own selected row.
  std::vector<CQScrollListRow*> widgets = Rows();
  widgets.push_back(&selectedRow);
  // Labels are made once for each row widget and then reused. The dialog gets only a plain
  // pointer; the tonnage vector owns them.
  while (tonnage.size() < widgets.size()) {
    auto label = std::make_unique<CQTwoDFlashText>();
    label->alignment = 2;
    label->SetFlags(kQTwoDOnDemand);
    label->Hide();
    if (ownerDialog) ownerDialog->AddObject(label.get());
    tonnage.push_back(std::move(label));
  }
  for (size_t i = 0; i < widgets.size(); ++i) {
    CQScrollListRow* row = widgets[i];
    CQTwoDFlashText& label = *tonnage[i];
    const int c = ChassisAt(row->item);
    // A reused label may still show the weight from an earlier layout, so a row that is hidden,
    // unused or the empty choice must hide it explicitly.
    if ((flags & kQTwoDHidden) || row->IsHidden() || row->item < 0 || c < 0) {
      label.Hide();
      continue;
    }
    const bool chosen = row == &selectedRow;
    if (CQWinFont* font = qImgWinFontFind(chosen ? "lab_large_redR" : "lab_large_greenR")) label.SetFontRecord(font);
    label.SetTextF("%.1f", static_cast<double>(TrovLibGetTonnage(c)));
    label.SetPosition(row->GetX() + kTonnageOffset, row->GetY());
    label.Show(-1.0f);
  }
}

void CQLabChassisList::Hide() {
  CQInventoryList::Hide();
  for (auto& label : tonnage) label->Hide();
}

// Code 10 reports a chosen row and b is its number. The name editor is closed first, since it can
// refuse, and then unsaved changes need the answer 1. Only after both does the lab switch chassis;
// a refusal selects the previous chassis again.
void CQLabChassisList::SendCommand(int a, int b) {
  if (quiet || a != 10 || b < 0) return;
  CQLabDialog* dialog = LabDialog();
  CQTrovSlot* slot = LabCurrentSlot();
  const int previous = slot ? slot->chassis : -1;
  auto undo = [&] { SelectChassis(previous); };
  if (dialog && dialog->nameEdit.Open() && !dialog->nameEdit.Commit(false)) return undo();
  const int chassis = ChassisAt(b);
  CQTrovConfig* config = LabCurrentConfig();
  // Choosing the chassis already in the slot must not replace its configuration or ask about
  // changes.
  if (config && chassis == config->chassis) return;
  if (config && config->modified &&
      GameMessageBox(1, 311, 493, TrovLibGetChassisDisplayName(config->chassis), config->Name()) != 1)
    return undo();
  LabPlaySound(0);
  if (CQLabState* lab = LabStateObject()) lab->SetChassis(chassis);
}

// ---- the configuration list ------------------------------------------------------------------

CQLabConfigList::CQLabConfigList() : CQScrollList(-1) {}

int CQLabConfigList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQScrollList::ReadButtonDefinition(node, dialog);
  // The four buttons are looked up in the dialog's definition, not in the list's own node.
  if (dialog) {
    ::BindButton(dialog, dialog->definition, &addButton, "CONFIG_ADD");
    ::BindButton(dialog, dialog->definition, &renameButton, "CONFIG_RENAME");
    ::BindButton(dialog, dialog->definition, &deleteButton, "CONFIG_DELETE");
    ::BindButton(dialog, dialog->definition, &saveButton, "CONFIG_SAVE");
  }
  return r;
}

void CQLabConfigList::Show(float seconds) {
  CQScrollList::Show(seconds);
  for (CQTwoDScreenButton* b : {&addButton, &renameButton, &deleteButton, &saveButton}) b->Show(seconds);
  UpdateButtons();
}

void CQLabConfigList::Hide() {
  CQScrollList::Hide();
  for (CQTwoDScreenButton* b : {&addButton, &renameButton, &deleteButton, &saveButton}) b->Hide();
}

CQTrovConfig* CQLabConfigList::ConfigAt(int row) const {
  return row >= 0 && row < static_cast<int>(rowConfigs.size()) ? rowConfigs[static_cast<size_t>(row)] : nullptr;
}

// Gives the current slot the first configuration that is allowed here and that the inventory can
// supply. SetConfig can still refuse a candidate, in which case the search goes on. If none is
// accepted, the store's first entry is tried without the earlier tests.
void AssignFirstBuildableConfig() {
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovDefinition* def = slot ? TrovLibGetDefinition(slot->chassis) : nullptr;
  if (!def || !def->store || def->store->Count() == 0) return;
  CQInventory* inventory = LabInventory();
  for (int i = 0; i < def->store->Count(); ++i) {
    CQTrovConfig* c = def->store->At(i);
    if (c->flags[0] || (LabStockOnly() && c->user)) continue;
    if (inventory && !inventory->CanSupply(slot->chassis, nullptr, c)) continue;
    if (slot->SetConfig(c, inventory, true)) return;
  }
  slot->SetConfig(def->store->At(0), inventory, true);
}

// Lists the configurations stored for the slot's chassis. The items, rowConfigs and names grow
// together, so one index serves all three; without a slot or a store the list is emptied.
void CQLabConfigList::Rebuild() {
  quiet = true;
  const int keep = selected;
  items.clear();
  rowConfigs.clear();
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovDefinition* def = slot ? TrovLibGetDefinition(slot->chassis) : nullptr;
  if (!slot || !def || !def->store) {
    ClearItems();
    quiet = false;
    UpdateButtons();
    return;
  }
  // Done before the rows are built, because both the supply test and the marked row depend on the
  // slot's configuration.
  if (!slot->config) AssignFirstBuildableConfig();
  CQInventory* inventory = LabInventory();
  std::vector<std::string> names;
  for (int i = 0; i < def->store->Count(); ++i) {
    CQTrovConfig* c = def->store->At(i);
    if (c->flags[0] || (LabStockOnly() && c->user)) continue;
    std::string text = c->name;
    // The note is added only to the displayed text. The bare name goes into names, as the row
    // lookup below compares names and would miss a marked one.
    if (inventory && !inventory->Unlimited() && !inventory->CanSupply(slot->chassis, slot->config, c))
      text += TrovLibText(574);
    names.push_back(c->name);
    rowConfigs.push_back(c);
    items.push_back(Item{text, static_cast<int32_t>(rowConfigs.size()) - 1});
  }
  (void)keep;
  // Only the row carrying the slot configuration's name is marked; an index
  // kept from before a deletion would mark another configuration.
  selected = LabConfigRowFor(names, slot->config);
  // The list may have become shorter than its scroll position: with 3 rows left a first row of 7
  // becomes 2, and with none it becomes 0.
  first = std::clamp(first, 0, std::max(0, Count() - 1));
  Layout();
  quiet = false;
  UpdateButtons();
}

void CQLabConfigList::SelectConfig(const CQTrovConfig* config) {
  quiet = true;
  for (int i = 0; i < Count(); ++i)
    if (ConfigAt(i) == config) Select(i);
  quiet = false;
  // The quiet selection sends no command, so the buttons are brought in line here.
  UpdateButtons();
}

void CQLabConfigList::UpdateButtons() {
  CQTrovConfig* chosen = SelectedConfig();
  addButton.enabled = 0;
  // Only the player's own configurations can be renamed or deleted. Saving depends on the slot's
  // configuration instead of the selected row, and is off in a stock-only lab.
  renameButton.enabled = deleteButton.enabled = chosen && chosen->user ? 1 : 0;
  saveButton.enabled = LabCurrentConfig() && !LabStockOnly() ? 1 : 0;
  for (CQTwoDScreenButton* b : {&addButton, &renameButton, &deleteButton, &saveButton}) b->RefreshState();
}

void CQLabConfigList::SendCommand(int a, int b) {
  if (quiet || a != 10 || b < 0) return;
  CQLabDialog* dialog = LabDialog();
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovConfig* chosen = ConfigAt(b);
  // Marks the row of the configuration still in the slot by setting the index and laying the list
  // out again, so the refused choice does not come back as a new command.
  auto undo = [&] {
    quiet = true;
    selected = LabConfigRowFor([&] {
      std::vector<std::string> n;
      for (CQTrovConfig* c : rowConfigs) n.push_back(c->name);
      return n;
    }(), slot ? slot->config : nullptr);
    Layout();
    quiet = false;
  };
  if (!slot || !chosen) return;
  if (dialog && dialog->nameEdit.Open() && !dialog->nameEdit.Commit(false)) return undo();
  if (slot->config && slot->config->modified &&
      GameMessageBox(1, 311, 493, TrovLibGetChassisDisplayName(slot->config->chassis), slot->config->Name()) != 1)
    return undo();
  LabPlaySound(0);
  slot->SetConfig(chosen, LabInventory(), true);
  if (dialog) dialog->Refresh();
}

// ---- the name editor ----------------------------------------------------------------------------

CQLabNameEdit::CQLabNameEdit() { SetMaxLength(64); }

void CQLabNameEdit::OnEnter() { Commit(false); }
void CQLabNameEdit::OnEscape() { Commit(true); }

// Opens the editor over the selected configuration's row, which is hidden meanwhile and remembered
// so that Commit can show it again. Nothing happens without a selected configuration or without
// row widgets.
void CQLabNameEdit::Begin(CQLabConfigList* from, int editMode) {
  CQTrovConfig* chosen = from ? from->SelectedConfig() : nullptr;
  if (!chosen || from->Rows().empty()) return;
  list = from;
  config = chosen;
  mode = editMode;
  SetText(chosen->Name());
  // The selected item shows in the list's own selected row.
  hiddenRow = from->selectedRow.IsHidden() ? nullptr : &from->selectedRow;
  // If the list's selected row is not showing, the visible ordinary row with the selected item
  // takes its place. If there is none either, the editor opens where it last stood.
  for (CQScrollListRow* row : from->Rows())
    if (!hiddenRow && row->item == from->Selected() && !row->IsHidden()) hiddenRow = row;
  if (hiddenRow) {
    SetPosition(hiddenRow->GetX(), hiddenRow->GetY());
    hiddenRow->Hide();
  }
  Show(-1.0f);
  SetFocus(true);
}

// Returns true once the editor is closed, or if it was not open, and false while it has to stay
// open; callers then give up their own change. A name held by a stock configuration is refused,
// and one held by another of the player's needs the answer 1. Cancelling or an empty text leaves a
// renamed configuration as it was, but drops one that was being named for the first time.
bool CQLabNameEdit::Commit(bool cancel) {
  if (!config) return true;
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovDefinition* def = slot ? TrovLibGetDefinition(slot->chassis) : nullptr;
  CQLabDialog* dialog = LabDialog();
  const std::string text = GetText();
  if (!cancel && !text.empty() && def && def->store) {
    CQTrovConfig* clash = nullptr;
    // Keeping the old name in a rename is no clash, so the store is not searched.
    if (!(mode == kRename && text == config->name))
      for (int i = 0; i < def->store->Count() && !clash; ++i)
        if (def->store->At(i)->name == text) clash = def->store->At(i);
    if (clash && clash != config) {
      if (!clash->user) {
        if (dialog) dialog->messageArea.ShowText(TrovLibText(4018));
        return false;
      }
      // The focus is given up while the question is open and then taken back, since any answer but
      // 1 leaves the player in the editor.
      SetFocus(false);
      const int answer = GameMessageBox(1, 311, 3531);
      SetFocus(true);
      if (answer != 1) return false;
    }
    for (CQTrovConfig* named : {slot->config, config}) {
      if (!named) continue;
      named->name = text;
      named->modified = 0;
      named->UpdateCriticals();
    }
    if (clash && clash != config) {
      def->store->Remove(clash);
      delete clash;
    }
    // Saved last, after the renaming and the removal, so that the store is written in its final
    // state.
    def->store->Save();
  } else if (mode == kNewName && def && def->store) {
    def->store->Remove(config);
    delete config;
  }
  // Cleared before the calls below, so that a Commit reached through one of them returns at once.
  config = nullptr;
  if (hiddenRow) hiddenRow->Show(-1.0f);
  hiddenRow = nullptr;
  Hide();
  SetFocus(false);
  if (dialog) dialog->Refresh();
  return true;
}

// ---- skins, summary, grouping ------------------------------------------------------------------

void CQLabSkinList::Step(int delta) {
  if (current < 0) return CQCycleButton::Step(delta);  // the first item selecting itself
  const int before = current;
  CQCycleButton::Step(delta);
  // A step that ends on the same item does not set the skin again.
  if (current != before)
    if (CQLabState* lab = LabStateObject()) lab->SetSkin(CurrentValue());
}

// Writes one line for each weapon and variant carried, then the heat sinks, then the equipment,
// adding up counts over separate items. Two items of one weapon and variant with counts 1 and 2
// make a single line with 3.
void CQLabLoadoutSummary::Fill(const CQTrovConfig* K) {
  ClearItems();
  if (!K) return;
  char line[256];
  for (int w = 0; w < kTrovWeaponCount; ++w) {
    for (int variant = 1; variant <= 2; ++variant) {
      int count = 0;
      for (int i = 0; i < K->Count(); ++i) {
        const CQInventoryItem* it = K->Item(i);
        if (it->GetKind() == kItemWeapon && it->GetIndex() == w && it->GetVariant() == variant) count += it->count;
      }
      if (count == 0) continue;
      char name[128];
      CQWeaponItem key;
      key.weapon = w;
      key.variant = variant;
      key.GetName(name, sizeof name);
      if (TrovLibWeaponUsesAmmo(w)) {
        // Ammunition is added up by weapon alone: two loads of 20 show as 40 on the line of each
        // variant carried.
        int rounds = 0;
        for (int i = 0; i < K->Count(); ++i)
          if (K->Item(i)->GetKind() == kItemAmmo && K->Item(i)->GetIndex() == w) rounds += K->Item(i)->count;
        qLocFormat(line, sizeof line, 453, count, name, rounds);
      } else {
        std::snprintf(line, sizeof line, "%2d %s", count, name);
      }
      AddItem(line, 0);
    }
  }
  AddItem("", 0);
  qLocFormat(line, sizeof line, 3915, K->sinkCount, TrovLibText(K->sinkDouble ? 464 : 463));
  AddItem(line, 0);
  for (int type = 0; type < kTrovEquipmentCount; ++type) {
    if (type == 1 || type == 2 || type == 9 || type == 10) continue;
    for (int variant = 1; variant <= 2; ++variant) {
      int count = 0;
      for (int i = 0; i < K->Count(); ++i) {
        const CQInventoryItem* it = K->Item(i);
        if (it->GetKind() == kItemEquipment && it->GetIndex() == type && it->GetVariant() == variant) count += it->count;
      }
      if (count == 0) continue;
      char name[128];
      CQEquipmentItem key;
      key.type = type;
      key.variant = variant;
      std::snprintf(line, sizeof line, "%2d %s", count, key.GetName(name, sizeof name));
      AddItem(line, 0);
    }
  }
}

CQLabGroupList::CQLabGroupList(bool isGrouped) : CQScrollList(-1), grouped(isGrouped) {}

CQLabGroupList::~CQLabGroupList() = default;

int CQLabGroupList::ReadButtonDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  const int r = CQScrollList::ReadButtonDefinition(node, dialog);
  if (const char* font = qRdrGetString(node, "STATIC_FONT")) staticFont = qImgWinFontFind(font);
  // Set after the base has read its definition, so that this fixed pitch is the one that holds.
  pitch = kRowPitch;
  return r;
}

// Refills one of the two weapon lists. The ungrouped list takes the weapons with assignment -1,
// the grouped one shows five headers, each followed by its weapons. A header has a null entry in
// rowItems, which is how the other methods tell it from a weapon.
void CQLabGroupList::Fill(CQTrovConfig* K) {
  quiet = true;
  int keepGroup = 0;
  // Read before the items are cleared. The group is remembered instead of the row, because rows
  // shift: with two weapons in group 0 the header of group 1 is row 3, and a third weapon makes it
  // row 4. If no header was selected, group 0 is taken.
  if (grouped && IsHeader(selected)) keepGroup = items[static_cast<size_t>(selected)].value;
  if (keepGroup < 0 || keepGroup > 4) keepGroup = 0;
  ClearItems();
  rowItems.clear();
  auto add = [&](const char* text, int32_t value, CQInventoryItem* item) {
    rowItems.push_back(item);
    items.push_back(Item{text, value});
  };
  char label[128];
  if (K) {
    if (!grouped) {
      for (int i = 0; i < K->Count(); ++i)
        if (K->Item(i)->GetKind() == kItemWeapon && K->Item(i)->assignment == -1)
          add(K->Item(i)->GetLabel(label, sizeof label), 0, K->Item(i));
    } else {
      for (int g = 0; g < 5; ++g) {
        char header[64];
        qLocFormat(header, sizeof header, 587, g + 1);
        add(header, g, nullptr);
        for (int i = 0; i < K->Count(); ++i)
          if (K->Item(i)->GetKind() == kItemWeapon && K->Item(i)->assignment == g)
            add(K->Item(i)->GetLabel(label, sizeof label), g, K->Item(i));
      }
    }
  }
  if (grouped) {
    for (int i = 0; i < Count(); ++i)
      if (IsHeader(i) && items[static_cast<size_t>(i)].value == keepGroup) selected = i;
  }
  Layout();
  quiet = false;
}

// The offset grows with each header passed: with headers at items 0, 3 and 5, rows 0 to 2 stay,
// rows 3 and 4 move down by 5 and row 5 by 10. The shift is added to the row's present position,
// so the base layout has to place the rows afresh first.
void CQLabGroupList::Layout() {
  CQScrollList::Layout();
  // Headers after the first stand 5 pixels lower, in the static font.
  int extra = 0;
  const auto& widgets = Rows();
  while (tags.size() < widgets.size()) {
    auto tag = std::make_unique<Tag>();
    tag->panel.Resize(172, 12);
    tag->panel.SetColour(25, 25, 25);
    tag->panel.SetAlphaByte(255);
    tag->panel.Hide();
    tag->text.alignment = 2;
    tag->text.SetFlags(kQTwoDOnDemand);
    tag->text.Hide();
    if (ownerDialog) {
      ownerDialog->AddObject(&tag->panel);
      ownerDialog->AddObject(&tag->text);
    }
    tags.push_back(std::move(tag));
  }
  for (size_t i = 0; i < widgets.size(); ++i) {
    CQScrollListRow* row = widgets[i];
    Tag& tag = *tags[i];
    auto off = [&] {
      tag.panel.Hide();
      tag.text.Hide();
    };
    if (row->item < 0 || row->IsHidden() || (flags & kQTwoDHidden)) {
      off();
      continue;
    }
    if (IsHeader(row->item)) {
      if (row->item > 0) extra += 5;
      if (staticFont) row->SetFontRecord(staticFont);
    }
    row->SetPosition(row->GetX(), row->GetY() + extra);
    CQInventoryItem* item = rowItems[static_cast<size_t>(row->item)];
    CQTrovConfig* K = LabCurrentConfig();
    // Headers name no zone, so they get no tag.
    if (!item || !K) {
      off();
      continue;
    }
    const char* zone = TrovLibGetZoneDisplayName(item->GetPosition(K->chassis));
    tag.panel.Place(row->GetX(), row->GetY() - 3);
    tag.panel.Show(-1.0f);
    tag.text.SetText(zone ? zone : "");
    // The text is anchored 5 pixels inside the right edge of the 172 wide panel: for a row at x
    // 100 the panel ends at 272 and the anchor is 267.
    tag.text.SetPosition(row->GetX() + 172 - 5, row->GetY() - 3);
    tag.text.Show(-1.0f);
  }
}

void CQLabGroupList::Hide() {
  CQScrollList::Hide();
  for (auto& tag : tags) {
    tag->panel.Hide();
    tag->text.Hide();
  }
}

// Clicking a weapon moves it to the other list. From the ungrouped list it joins the group whose
// header is selected on the grouped side, and from there it goes back to -1.
void CQLabGroupList::SendCommand(int a, int b) {
  if (quiet || a != 10 || b < 0 || b >= Count()) return;
  CQLabDialog* dialog = LabDialog();
  CQInventoryItem* item = rowItems[static_cast<size_t>(b)];
  if (!grouped) {
    if (!item || !dialog) return;
    const int target = dialog->grouped.Selected();
    // If no header is selected on the grouped side, the weapon keeps -1 and stays ungrouped.
    item->assignment = dialog->grouped.IsHeader(target) ? dialog->grouped.items[static_cast<size_t>(target)].value : -1;
  } else if (item) {
    item->assignment = -1;
  } else {
    return;  // a header row: only selected
  }
  LabPlaySound(0);
  LabRefillGroups();
}

// Both lists are refilled together, because a weapon leaving one appears in the other.
void LabRefillGroups() {
  CQLabDialog* dialog = LabDialog();
  if (!dialog) return;
  dialog->ungrouped.Fill(LabCurrentConfig());
  dialog->grouped.Fill(LabCurrentConfig());
}

void CQLabCheckButton::OnClick() {
  if (!enabled) return;
  // The base handles the click before the command goes out, so the dialog receives the value as it
  // stands after the click.
  CQTwoDCheckBox::OnClick();
  if (auto* screen = dynamic_cast<CQTwoDScreenDialog*>(ownerDialog)) screen->OnCommand(commandId, 1, value);
}
