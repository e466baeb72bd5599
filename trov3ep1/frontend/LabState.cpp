/*
 * Runs the lab as an application state with one dialog on top of a model scene. Push records the
 * pilot, the inventory and the stock-only flag and stacks the state; Enter then builds scene and
 * dialog, Update runs once a frame, and Exit takes everything down and clears what Push recorded.
 * The dialog turns numbered commands into calls on the state, its lists and the lab rules, and
 * Refresh then reads the current slot again to fill the panels. The pilot, record, slot and
 * configuration lookups return null outside the time between Push and Exit, so their callers test
 * for it.
 */
#include "LabState.h"

#include <cstdio>
#include <cstring>

#include "Detail.h"
#include "DialogState.h"
#include "GameState.h"
#include "GameType.h"
#include "LabRules.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovConfig.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "plat_core.h"
#include "qimg.h"
#include "qin.h"
#include "qloc.h"
#include "qsnd.h"
#include "qutl_clock.h"
#include "qvid.h"
#include "qrndr.h"
#include "gcls.h"
#include "gmod.h"

namespace {

// What Push hands in, kept from Push until Exit.
CQPilot* gPilot = nullptr;
// Borrowed, like the pilot: Exit clears the pointer and deletes nothing.
CQInventory* gInventory = nullptr;
bool gStockOnly = false;

// The one state object is built at the first call and lives until the program ends, so its address
// stays valid while the application stacks and removes it.
CQLabState& labState() {
  static CQLabState state;
  return state;
}

// The order is the numbering that LabPlaySound takes: 0 is select and 3 is error.
const char* const kSoundNames[4] = {"trovlab_select", "trovlab_move", "trovlab_rollover", "trovlab_error"};

void showPart(CQTwoDObject& object, bool on) {
  if (on)
    object.Show(-1.0f);
  else
    object.Hide();
}

}  // namespace

CQLabState* LabStateObject() { return &labState(); }
CQPilot* LabPilot() { return gPilot; }
CQInventory* LabInventory() { return gInventory; }
bool LabStockOnly() { return gStockOnly; }
CQGameType* LabRecord() { return gPilot ? gPilot->GetCurrent() : nullptr; }

// Null while no slot is selected (slot is -1), as at the start of Enter and after Exit.
CQTrovSlot* LabCurrentSlot() {
  CQGameType* record = LabRecord();
  const int slot = labState().CurrentSlot();
  return record && slot >= 0 ? record->GetTrovSlot(slot) : nullptr;
}

CQTrovConfig* LabCurrentConfig() {
  CQTrovSlot* slot = LabCurrentSlot();
  return slot ? slot->config : nullptr;
}

CQLabDialog* LabDialog() { return labState().Dialog(); }

void LabPlaySound(int which) {
  // A sound that was not found, or that Exit has cleared, is skipped silently.
  if (which >= 0 && which < 4 && labState().sounds[which]) qSndPlay(labState().sounds[which], 1.0f);
}

// ---- the state ---------------------------------------------------------------------------------------

CQLabState::CQLabState() { m_name = "Lab State"; }

CQLabState::~CQLabState() = default;

bool CQLabState::Push(CQPilot* pilot, CQInventory* inventory, bool stockOnly) {
  if (!pilot || !inventory) return false;
  // These must be set before the state is pushed, because Enter gives up when there is no pilot.
  gPilot = pilot;
  gInventory = inventory;
  gStockOnly = stockOnly;
  theTrovApp().PushState(LabStateObject(), 0);
  // Drops input left over from the previous screen, so that it does not act on the lab.
  qInFlush();
  return true;
}

int CQLabState::Enter() {
  if (!gPilot) return 0;
  LogStateEntered(Name());
  qSndLoadSet("TROVLAB");
  for (int i = 0; i < 4; ++i) sounds[i] = qSndFind(kSoundNames[i]);
  CQGameType* record = LabRecord();
  slotCount = record ? record->GetSlotCount() : 0;
  // With -1 here, SelectSlot(0) below counts as a real change. A 0 left in place would make it
  // return at once and leave the slot unprepared.
  slot = -1;
  pendingChassis = kNoChassis;
  qImgAddSearchPath("..\\data\\common\\images\\lab;qbd");
  // The fast menu setting is switched off while the scene and dialog are built. The value returned
  // is handed back at the end, so the setting outlives the lab unchanged.
  const int fast = DetailSetFastMenu(0);
  const bool built = BuildWorld();
  // The dialog must exist before a slot is selected, since SelectSlot fills the dialog's lists
  // only when there is one.
  dialog = std::make_unique<CQLabDialog>(slotCount);
  SelectSlot(0);
  dialog->SelectPage(kLabPageChassis);
  DetailSetFastMenu(fast);
  return built ? 1 : 0;
}

int CQLabState::Update() {
  qInPoll(0);
  const uint32_t level = static_cast<uint32_t>(theTrovApp().MouseCoopLevel());
  // In a window, when bit 8 is set and bit 4 is not, the pointer position is taken from the system
  // cursor and passed to the input module, so that the two agree.
  if (!theTrovApp().Fullscreen() && (level & 0xC) == 8) {
    int px = 0, py = 0;
    platCursorGetPos(&px, &py);
    qInMouseSetScreenPos(px, py);
  }
  gwSceneUpdate();
  QVidRect* screen = qVidGetScreenRect();
  qRndrSetTarget(qVidGetBackBufferPixels(), screen, qVidGetBitsPerPixel(), qVidGetBackBufferPitch());
  if (hardware) qVidClearRenderBuffer(nullptr);
  // This comes before the dialog runs, so a chassis picked in the dialog reaches the scene in the
  // next frame, not in the middle of this one.
  TakePendingChassis();
  if (dialog) {
    qTwoDBeginDraw();
    // Without hardware rendering the dialog is drawn straight into the back buffer, which has to
    // be locked for exactly that time.
    if (!hardware) qVidLockBackBuffer();
    dialog->Run(qUtlFrameDelta());
    if (!hardware) qVidUnlockBackBuffer();
    qTwoDEndDraw();
  }
  // The depth buffer is cleared between dialog and model, so that nothing drawn for the dialog can
  // hide the model.
  if (hardware) qVidClearDepth(nullptr);
  DrawModel(qUtlFrameDelta());
  qTwoDPresent();
  // Export needs a configuration in the current slot, while import works without one. If both keys
  // go down in the same frame, the export returns first and the import is not done.
  if (CQTrovConfig* config = LabCurrentConfig()) {
    if (qInGetKeyState(kLabExportKey) == 1) {
      config->Export();
      return 0;
    }
  }
  if (qInGetKeyState(kLabImportKey) == 1) ImportConfiguration();
  return 0;
}

void CQLabState::ImportConfiguration() {
  CQTrovConfig* imported = CQTrovConfig::Import();
  if (!imported) return;
  CQTrovDefinition* def = TrovLibGetDefinition(imported->chassis);
  // Until it is added to a store the imported configuration belongs to this function, so it is
  // deleted here when its chassis has no definition or store to take it.
  if (!def || !def->store) {
    delete imported;
    return;
  }
  // The name is settled before the configuration is added, while a match in the store can only be
  // another configuration.
  if (def->store->FindByName(imported->Name())) imported->name = LabImportName(def->store, imported->name);
  def->store->Add(imported);
  if (dialog) dialog->Refresh();
}

void CQLabState::Exit() {
  qSndReleaseSet("TROVLAB");
  // The pointers are dead once the set is released; as nulls they make LabPlaySound do nothing.
  for (QSound*& s : sounds) s = nullptr;
  DestroyWorld();
  // The dialog goes while the inventory pointer its lists were given is still in place; the
  // pointers are cleared after it.
  dialog.reset();
  qVidSetClearEnable(savedClear);
  gPilot = nullptr;
  gInventory = nullptr;
  gStockOnly = false;
  slot = -1;
  qInFlush();
  gModMarkUsedMaterials();  // frees the materials no model uses any more
}

void CQLabState::Leave() {
  // The slots let go of their vehicles before the pop, because the record is found through the
  // pilot, which Exit clears.
  if (CQGameType* record = LabRecord())
    for (int i = 0; i < record->GetSlotCount(); ++i)
      if (CQTrovSlot* s = record->GetTrovSlot(i)) s->SetVehicle(nullptr);
  theTrovApp().PopState(4);
}

void CQLabState::SelectSlot(int index) {
  CQGameType* record = LabRecord();
  CQTrovSlot* next = record ? record->GetTrovSlot(index) : nullptr;
  // Selecting the current slot again does nothing, so its chassis is not added to the inventory
  // twice.
  if (!next || index == slot) return;
  // While a slot is edited its own chassis is in the inventory, so that the
  // chassis list always offers it.
  if (CQTrovSlot* previous = LabCurrentSlot())
    if (previous->chassis >= 0 && gInventory) gInventory->RemoveChassis(previous->chassis);
  // This loan is taken back at the next slot change or, for the last slot, in SelectPage on
  // accept. Any other way of leaving a slot must do the same, or the inventory keeps an extra
  // chassis.
  if (next->chassis >= 0 && gInventory) gInventory->AddChassis(next->chassis);
  // The index changes only now: the lookup above still needed the previous slot, and SetChassis
  // below works on the new one.
  slot = index;
  // The slot already has this chassis, so its configuration is kept and only the model is queued
  // for a change.
  SetChassis(next->chassis);
  if (dialog) {
    dialog->ShowSlots();
    dialog->chassisList.Refill();
    dialog->chassisList.SelectChassis(next->chassis);
    dialog->Refresh();
  }
}

void CQLabState::SetChassis(int chassis) {
  CQTrovSlot* s = LabCurrentSlot();
  if (!s) return;
  if (s->chassis != chassis) {
    // A configuration is made for one chassis, so a change drops it, with the inventory passed
    // along. This happens while the slot still carries the old chassis number.
    s->SetConfig(nullptr, gInventory, true);
    s->chassis = chassis;
    if (dialog) {
      if (slot >= 0 && slot < 4) dialog->slotIcons[static_cast<size_t>(slot)].SetChassis(chassis, true, &dialog->pilotGlow);
      dialog->chassisList.SelectChassis(chassis);
    }
  }
  // Only a request is stored, -1 standing for an empty slot; Update deals with it in
  // TakePendingChassis.
  pendingChassis = chassis >= 0 && chassis < kNoChassis ? chassis : -1;
}

void CQLabState::SetSkin(int index) {
  CQGameType* record = LabRecord();
  // The choice is kept in slot 0 whichever slot is being edited, and Refresh reads it back from
  // there.
  if (CQTrovSlot* first = record ? record->GetTrovSlot(0) : nullptr) first->value = index;
  if (current) current->SetSkin(index);
}

// ---- the dialog ------------------------------------------------------------------------------------------

CQLabDialog::CQLabDialog(int slots) : slotCount(slots) {
  // Controls take their layout from the loaded definition by name. When loading fails they stay
  // unbound, but the setup after this block still runs.
  if (Load("dlgTrovLabII.qrd", "LABMENU", true)) {
    loaded = true;
    BindPrimitive(&background, "TEMP_BACKGROUND");
    BindPrimitive(&panelLeft, "PANEL_LEFT");
    BindPrimitive(&panelRight, "PANEL_RIGHT");
    BindPrimitive(&panelCenter, "PANEL_CENTER");
    BindPrimitive(&messageArea, "MESSAGE_AREA");
    BindButton(&currentChassis, "CURRENT_CHASSIS");
    BindPrimitive(&iconGlow, "ICON_GLOW");
    const char* icons[7] = {"ICON_CHASSIS", "ICON_WEAPONS", "ICON_EQUIPMENT", "ICON_CRITICALS",
                            "ICON_WEAPONGROUP", "ICON_MISSIONDATA", "ICON_ACCEPT"};
    for (int i = 0; i < 7; ++i) BindButton(&pageIcons[static_cast<size_t>(i)], icons[i]);
    BindPrimitive(&pilotGlow, "PILOT_GLOW");
    const char* slotNames[4] = {"ICON_TROV1", "ICON_TROV2", "ICON_TROV3", "ICON_TROV4"};
    for (int i = 0; i < 4; ++i) BindButton(&slotIcons[static_cast<size_t>(i)], slotNames[i]);
    const char* parts[8] = {"PART_HEAD", "PART_TORSO", "PART_LTORSO", "PART_RTORSO",
                            "PART_LLEG", "PART_RLEG", "PART_LARM", "PART_RARM"};
    for (int i = 0; i < 8; ++i) BindButton(&partButtons[static_cast<size_t>(i)], parts[i]);
    chassisList.SetInventory(gInventory);
    BindButton(&chassisList, "CHASSIS_LIST");
    BindButton(&configList, "CONFIG_LIST");
    BindButton(&nameEdit, "CONFIG_EDIT");
    BindButton(&engineTable, "ENGINE_TABLE");
    BindButton(&ungrouped, "WEAPONS_UNGROUPED");
    BindButton(&grouped, "WEAPONS_GROUPED");
    BindButton(&sortMass, "SORT_CHASSISMASS");
    BindButton(&sortName, "SORT_CHASSISNAME");
    BindButton(&skinList, "SKIN_LIST");
    BindButton(&loadout, "UNASSIGNED_LIST");
    BindButton(&critical, "ASSIGNED_LIST");
    BindButton(&armour, "ARMOR_TITLES");
    BindButton(&trovData, "TROV_DATA");
    BindButton(&chassisData, "CHASSIS_DATA");
    BindButton(&summary, "LOADOUT_LIST");
    FreeDefinition();
  }
  // Repeated outside the block so that the list has its inventory even when the definition could
  // not be loaded.
  chassisList.SetInventory(gInventory);
  for (CQTwoDObject* o = first; o; o = o->next) o->SetFlags(0);
  Activate(true);
  nameEdit.Hide();
  engineTable.Hide();
  // All pages start hidden; Enter then opens the first one through SelectPage.
  for (int p = 0; p <= 6; ++p) ShowPage(p, false);
  pageIcons[5].enabled = 0;
  pageIcons[5].RefreshState();
  // The dialog has four slot icons, and those beyond the record's slots are hidden: with two
  // slots, icons 2 and 3 go.
  for (int i = 0; i < 4; ++i)
    if (i >= slotCount) slotIcons[static_cast<size_t>(i)].Hide();
}

// Gives up the focus, so that input is not sent to an edit field that no longer exists.
CQLabDialog::~CQLabDialog() { nameEdit.SetFocus(false); }

bool CQLabDialog::CanEdit() const { return LabCurrentConfig() && !LabStockOnly(); }

void CQLabDialog::CheckPart(int zone) {
  for (CQLabPartButton& b : partButtons) b.SetChecked(b.zone == zone);
}

void CQLabDialog::ShowSlots() {
  CQGameType* record = LabRecord();
  const int current = LabStateObject()->CurrentSlot();
  // One glow serves all the icons. It is hidden first and then offered to each icon, with the flag
  // telling which one is current.
  pilotGlow.Hide();
  for (int i = 0; i < 4 && i < slotCount; ++i) {
    CQTrovSlot* s = record ? record->GetTrovSlot(i) : nullptr;
    slotIcons[static_cast<size_t>(i)].SetChassis(s ? s->chassis : -1, i == current, &pilotGlow);
  }
}

void CQLabDialog::SelectPage(int next) {
  if (next == kLabPageAccept) {
    // Takes back the chassis that SelectSlot lent to the inventory for the slot being edited. It
    // has to happen before Leave, after which the slot may no longer be found.
    if (CQTrovSlot* s = LabCurrentSlot())
      if (s->chassis >= 0 && LabInventory()) LabInventory()->RemoveChassis(s->chassis);
    LabStateObject()->Leave();
    return;
  }
  // The old page is hidden before the new one is shown, because ShowPage also sets controls that
  // pages share. In the other order, hiding the old page would switch off the endo-steel control
  // that the loadout page had just enabled.
  if (page >= 0) ShowPage(page, false);
  ShowPage(next, true);
  page = next;
  Refresh();
}

void CQLabDialog::ShowPage(int which, bool on) {
  // These three lines run for hiding as well as showing, so each page starts from the same state
  // of the shared controls.
  trovData.Show(-1.0f);
  showPart(currentChassis, true);
  trovData.endoSteel.SetEnabled(false);
  CQGameType* record = LabRecord();
  const bool multiplayer = record && record->GetType() == kGameMultiplayer;
  int title = 0;
  switch (which) {
    case kLabPageChassis:
      for (CQTwoDObject* o : std::initializer_list<CQTwoDObject*>{&chassisList, &configList, &chassisData, &summary,
                                                                  &sortName, &sortMass})
        showPart(*o, on);
      showPart(skinList, on && !multiplayer);
      if (on) {
        panelLeft.SetStyle(2);
        panelRight.SetStyle(2);
      }
      title = 396;
      break;
    case kLabPageLoadout:
      showPart(critical, on);
      showPart(loadout, on);
      for (CQLabPartButton& b : partButtons) showPart(b, on);
      armour.Hide();
      trovData.endoSteel.SetEnabled(on && !LabStockOnly());
      // Leaving the page clears the highlighted part on the model, since the buttons that set it
      // are hidden too.
      if (!on) LabStateObject()->HighlightPart(-1);
      if (on) {
        panelLeft.SetStyle(1);
        panelRight.SetStyle(1);
      }
      title = 426;
      break;
    case kLabPageGrouping:
      showPart(ungrouped, on);
      showPart(grouped, on);
      if (on) {
        LabRefillGroups();
        panelLeft.SetStyle(1);
        panelRight.SetStyle(1);
      }
      title = 397;
      break;
    default: break;
  }
  // Only a page being shown sets the title; hiding one leaves the text for the next page to
  // replace.
  if (on && title) {
    auto& labels = currentChassis.labels[CQTwoDButton::kNormal];
    if (!labels.empty()) labels[0]->SetText(TrovLibText(title));
  }
  iconGlow.Hide();
  if (on && which >= 0 && which < 7) {
    for (size_t i = 0; i < pageIcons.size(); ++i) pageIcons[i].SetGlow(static_cast<int>(i) == which, nullptr);
    pageIcons[static_cast<size_t>(which)].SetGlow(true, iconGlow.image ? &iconGlow : nullptr);
  }
}

void CQLabDialog::Refresh() {
  configList.Rebuild();
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovDefinition* def = slot ? TrovLibGetDefinition(slot->chassis) : nullptr;
  skinList.Clear();
  if (def && def->skins) {
    for (size_t i = 0; i < def->skins->skins.size(); ++i)
      skinList.AddItem(def->skins->skins[i]->name.c_str(), static_cast<int32_t>(i));
    CQGameType* record = LabRecord();
    CQTrovSlot* first = record ? record->GetTrovSlot(0) : nullptr;
    const int count = skinList.Count();
    // The stored skin may come from a chassis with more skins, so it is clamped: 7 with three
    // skins selects 2. The base class's Select is named outright, so an override in the list's own
    // class is not run by this refill.
    if (count > 0) skinList.CQCycleButton::Select(first ? std::clamp(first->value, 0, count - 1) : 0);
  }
  skinList.SetEnabled(!nameEdit.Open());
  CQTrovConfig* K = slot ? slot->config : nullptr;
  char text[256] = {};
  auto& labels = currentChassis.labels[CQTwoDButton::kNormal];
  if (K) {
    // The slots are recounted before the panels below read them.
    K->UpdateCriticals();
    const char* chassis = TrovLibGetChassisDisplayName(K->chassis);
    if (K->modified)
      qLocFormat(text, sizeof text, 3533, chassis, K->Name());
    else
      std::snprintf(text, sizeof text, "%s: %s", chassis, K->Name());
  } else {
    std::snprintf(text, sizeof text, "%s", TrovLibText(585));
  }
  if (labels.size() >= 2) labels[1]->SetText(text);
  chassisData.Fill(K);
  trovData.Fill(K);
  summary.Fill(K);
  // Without a configuration these lists are not refilled; the icons that need one are disabled
  // just below.
  if (K) {
    loadout.inventory = LabInventory();
    loadout.Refill();
    critical.Rebuild();
    armour.Fill(K);
    engineTable.Fill(K);
    LabRefillGroups();
  }
  for (size_t i : {3u, 4u}) {
    pageIcons[i].enabled = K ? 1 : 0;
    pageIcons[i].RefreshState();
  }
  for (size_t i : {1u, 2u, 5u}) pageIcons[i].Hide();
  // Every slot's configuration must pass the checks (the checksum aside);
  // a slot without one is valid.
  bool valid = true;
  CQGameType* record = LabRecord();
  for (int i = 0; record && i < record->GetSlotCount() && valid; ++i) {
    CQTrovSlot* s = record->GetTrovSlot(i);
    if (s && s->config && !s->config->IsValid(false)) valid = false;
  }
  // Accept is enabled only while every slot passes, so one bad configuration in another slot also
  // disables the icon.
  pageIcons[6].enabled = valid ? 1 : 0;
  pageIcons[6].RefreshState();
}

void CQLabDialog::OnCommand(int id, int a, int b) {
  (void)a;
  // An open name field has to be committed before any other command runs, and a name that is not
  // accepted cancels the command. Command 16 is let through because Save does the commit itself.
  if (id != 16 && nameEdit.Open() && !nameEdit.Commit(false)) return;
  CQLabState* lab = LabStateObject();
  switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: SelectPage(id); break;
    // Commands 8 to 11 stand for slots 0 to 3, so 10 selects slot 2.
    case 8: case 9: case 10: case 11: lab->SelectSlot(id - 8); break;
    case 14:
      if (LabCurrentConfig()) nameEdit.Begin(&configList, CQLabNameEdit::kRename);
      break;
    case 15: Delete(); break;
    case 16: Save(); break;
    case 18: critical.SelectZone(b); break;
    case 19: case 20: case 21: case 22: EngineCommand(id); break;
    case 23: loadout.SetMode(2, false); loadout.Refill(); break;
    case 24: loadout.SetMode(3, false); loadout.Refill(); break;
    case 25: loadout.SetMode(1, false); loadout.Refill(); break;
    case 26: loadout.SetMode(3, true); loadout.Refill(); break;
    case 27: loadout.SetSortMode(0); break;
    case 28: loadout.SetSortMode(2); break;
    case 29: loadout.SetSortMode(1); break;
    case 30: loadout.SetSortMode(3); break;
    case 31: chassisList.SetSortMode(0); break;
    case 32: chassisList.SetSortMode(1); break;
    default: break;  // 7, 12, 13, 17
  }
}

void CQLabDialog::EngineCommand(int id) {
  if (!CanEdit()) return;
  CQTrovConfig* K = LabCurrentConfig();
  LabOutcome out;
  if (id == 19)
    out = LabEngineUp(K);
  else if (id == 20)
    out = LabEngineDown(K);
  else
    out = LabEngineToggleType(K);
  // A refusal brings a message and no change, a success a change and no message. At the end of the
  // rating range neither is set and nothing happens.
  if (out.message) messageArea.ShowText(out.text.c_str());
  if (out.changed) Refresh();
}

void CQLabDialog::Save() {
  // While a name is being edited, saving means finishing that edit and nothing more.
  if (nameEdit.Open()) {
    nameEdit.Commit(false);
    return;
  }
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovConfig* K = slot ? slot->config : nullptr;
  CQTrovDefinition* def = K ? TrovLibGetDefinition(K->chassis) : nullptr;
  if (!K || !def || !def->store || LabStockOnly()) return;
  // Must be looked up before the copy is added, because afterwards the copy itself would be found.
  const bool existed = def->store->FindByName(K->Name()) != nullptr;
  // The store gets its own copy, so later edits in the slot do not alter what was saved. The user
  // mark is what allows Delete to remove it.
  auto* copy = new CQTrovConfig(*K);
  copy->user = 1;
  def->store->Add(copy);
  configList.Rebuild();
  configList.SelectConfig(copy);
  // When the name was already taken, the field opens on the new entry to ask for another one.
  if (existed) nameEdit.Begin(&configList, CQLabNameEdit::kNewName);
}

void CQLabDialog::Delete() {
  CQTrovConfig* chosen = configList.SelectedConfig();
  CQTrovSlot* slot = LabCurrentSlot();
  CQTrovDefinition* def = slot ? TrovLibGetDefinition(slot->chassis) : nullptr;
  // Only configurations carrying the user mark can be deleted; the others stay whatever is
  // selected.
  if (!chosen || !chosen->user || !def || !def->store) return;
  // The store lets go of the configuration before it is deleted, so that saving does not touch
  // freed memory. The refresh at the end rebuilds the list, which still refers to it until then.
  def->store->Remove(chosen);
  delete chosen;
  def->store->Save();
  Refresh();
}
