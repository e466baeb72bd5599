/*
 * Lets the player exchange items between the holdings and the salvage left by a mission, in
 * campaign and multiplayer games. The state is one static object that builds a fresh dialog on
 * Enter and destroys it on Exit. A click in either list goes through OnCommand to a move function,
 * which works out an amount, checks the limits and shifts the items between the two inventories.
 * After a move the dialog redraws its panels, lists and totals from those inventories. Accepting
 * pops the state with kResumeFromSalvage.
 */
#include "SalvageState.h"

#include <cmath>
#include <cstdio>

#include "CampaignGame.h"
#include "Detail.h"
#include "GameState.h"
#include "GameType.h"
#include "Inventory.h"
#include "LanceAssign.h"
#include "MissionLoad.h"
#include "MultiplayerGame.h"
#include "Pilot.h"
#include "TrovApp.h"
#include "TrovLib.h"
#include "FrontEndStates.h"
#include "WeaponType.h"
#include "gcls.h"
#include "qloc.h"

namespace {

constexpr int kLabDatabase = 6;
constexpr int32_t kMsgLabTons = 580;
constexpr int32_t kMsgUnitPlural = 355;
constexpr int32_t kMsgUnitSingular = 356;
CQSalvageState gSalvageState;

// These two equipment kinds move in batches, while other equipment moves one piece at a time.
bool isArmour(const CQInventoryItem* item) {
  return item->GetKind() == kItemEquipment && (item->GetIndex() == 1 || item->GetIndex() == 2);
}

CQGameType* game() { return MissionHost().GameType(); }
bool multiplayerGame() {
  CQGameType* g = game();
  return g && g->GetType() == kGameMultiplayer;
}

}  // namespace

CQSalvageState* SalvageStateObject() { return &gSalvageState; }

// In a campaign both limits grow with the lance: three units allow three times kLanceTonsPerUnit.
// Multiplayer sets just the tonnage, from the game's credit. A null game or another type gets the
// default capacity.
QSalvageCapacity SalvageCapacityOf(CQGameType* g) {
  QSalvageCapacity c;
  if (auto* campaign = dynamic_cast<CQCampaignGame*>(g); campaign && g->GetType() == kGameCampaign) {
    c.units = LanceUnitCount(g);
    c.tons = kLanceTonsPerUnit * static_cast<float>(c.units);
  } else if (g && g->GetType() == kGameMultiplayer) {
    c.tons = g->GetTonnageCredit();
  }
  return c;
}

// Batch size for armour, judged by half the count so that large stocks need fewer clicks. A count
// of 19 halves to 9.5 and moves 1, 20 halves to 10 and moves 2, and 100 halves to 50 and moves 20.
int SalvageArmourStep(int count) {
  const float x = static_cast<float>(count) * 0.5f;
  if (x < 10.0f) return 1;
  if (x < 20.0f) return 2;
  if (x < 50.0f) return 10;
  if (x < 200.0f) return 20;
  if (x < 500.0f) return 40;
  return 100;
}

int SalvageMoveAmount(const CQInventoryItem* item, const CQInventory* holdings, bool multiplayer) {
  if (!item || !holdings) return 0;
  switch (item->GetKind()) {
    case kItemChassis:
      // In multiplayer the last chassis cannot be given away; the 0 makes the caller refuse the
      // move.
      return multiplayer && holdings->CountChassis() <= 1 ? 0 : 1;
    case kItemAmmo:
      return ClampAmmoForWeapon(item->GetIndex(), item->count);
    default:
      return isArmour(item) ? SalvageArmourStep(item->count) : 1;
  }
}

int SalvageTakeAmount(const CQInventoryItem* item, const CQInventory* holdings, const QSalvageCapacity& capacity) {
  if (!item || !holdings) return 0;
  const float free = capacity.tons - holdings->GetTotalTonnage();
  switch (item->GetKind()) {
    case kItemChassis:
      return holdings->CountChassis() < capacity.ChassisLimit() ? 1 : 0;
    case kItemAmmo:
      return ClampAmmoForWeapon(item->GetIndex(), item->count);
    default:
      if (!isArmour(item)) return 1;
      // Two pieces of armour per whole free ton, but no more than there are. With 3.7 tons free
      // the limit is 6, so a stock of 4 is taken whole. Holdings already over capacity give 0, not
      // a negative amount.
      return std::min(item->count, 2 * static_cast<int>(std::floor(std::max(free, 0.0f))));
  }
}

bool SalvageMoveToSalvage(CQInventory* holdings, CQInventory* salvage, const CQInventoryItem* item, bool multiplayer) {
  if (!holdings || !salvage || !item) return false;
  const int n = SalvageMoveAmount(item, holdings, multiplayer);
  if (n < 1) return false;
  // The item is removed after the other side has accepted it, so a refused add loses nothing. It
  // belongs to the holdings, so the removal is also its last use here.
  if (salvage->AddItem(item, n)) holdings->RemoveItem(item, n);
  return true;
}

// The whole amount must fit, or nothing is taken. With 58.5 tons held and a capacity of 60, a lot
// of 1.5 tons passes and one of 2 tons is refused.
bool SalvageTakeFromSalvage(CQInventory* holdings, CQInventory* salvage, const CQInventoryItem* item,
                            const QSalvageCapacity& capacity) {
  if (!holdings || !salvage || !item) return false;
  const int n = SalvageTakeAmount(item, holdings, capacity);
  if (n <= 0) return false;
  // Reaching the capacity exactly is allowed.
  if (holdings->GetTotalTonnage() + item->GetMass(n) > capacity.tons) return false;
  if (holdings->AddItem(item, n)) salvage->RemoveItem(item, n);
  return true;
}

// ---- list and dialog -------------------------------------------------------------------

void CQSalvageItemList::OnClick() {
  CQInventoryList::OnClick();
  // The row is copied and the selection cleared before the command runs, because a successful move
  // refills this very list.
  const int row = selected;
  selected = -1;
  if (row >= 0)
    if (auto* dialog = dynamic_cast<CQSalvageDialog*>(owner)) dialog->OnCommand(listId, 0, row);
}

CQSalvageDialog::CQSalvageDialog() {
  // The fast menu is switched off while the dialog is built, and the earlier setting is put back
  // at the end of the constructor.
  const int fastMenu = DetailSetFastMenu(0);
  bound = Load("dlgSalvage.qrd", "SALVAGEDIALOG", true);
  if (bound) {
    BindPrimitive(&background, "BACKGROUND");
    if (BindButton(&salvageList, "MISSION_SALVAGE")) AddObject(&salvageList);
    if (BindButton(&holdingsList, "PLAYER_SALVAGE")) AddObject(&holdingsList);
    if (BindButton(&accept, "ICON_ACCEPT")) AddObject(&accept);
    if (BindButton(&salvageText, "SALVAGE_TEXT")) AddObject(&salvageText);
    // The panels share one definition, ICON_PILOT, and are told apart by command id and by the
    // offset each is moved from that common place. FreeDefinition must therefore wait until the
    // last panel is bound.
    auto place = [this](CQVehiclePanel& panel, const QSalvagePanelPlace& at) {
      panel.commandId = at.id;
      if (!BindButton(&panel, "ICON_PILOT")) return;
      AddObject(&panel);
      panel.MoveBy(at.dx, at.dy);
    };
    for (int i = 0; i < kSalvageLancePanels; ++i) place(lance[i], kSalvageLancePlaces[i]);
    for (int i = 0; i < kSalvageSparePanels; ++i) place(spares[i], kSalvageSparePlaces[i]);
  }
  FreeDefinition();
  Activate(true);
  SetAllFlags(0);
  CQGameType* g = game();
  // Both inventories are borrowed from the pilot or the game, not owned by the dialog. Holdings
  // may be null, and the move functions and refreshes allow for that.
  holdings = CurrentPilot ? CurrentPilot->GetCurrentInventory() : (g ? &g->items : nullptr);
  if (auto* campaign = dynamic_cast<CQCampaignGame*>(g); campaign && g->GetType() == kGameCampaign)
    salvage = &campaign->pendingSalvage;
  else if (auto* mp = dynamic_cast<CQMultiplayerGame*>(g); mp && g->GetType() == kGameMultiplayer)
    salvage = &mp->salvagePool;
  holdingsList.SetInventory(holdings);
  salvageList.SetInventory(salvage);
  Refresh();
  DetailSetFastMenu(fastMenu);
}

CQSalvageDialog::~CQSalvageDialog() {
  // Members are destroyed before the base class, so these are taken out of the dialog while they
  // still exist.
  for (CQTwoDObject* o : {static_cast<CQTwoDObject*>(&salvageList), static_cast<CQTwoDObject*>(&holdingsList),
                          static_cast<CQTwoDObject*>(&accept), static_cast<CQTwoDObject*>(&salvageText)})
    RemoveObject(o);
  for (CQVehiclePanel& p : lance) RemoveObject(&p);
  for (CQVehiclePanel& p : spares) RemoveObject(&p);
}

bool CQSalvageDialog::MoveToSalvage(int row) {
  return SalvageMoveToSalvage(holdings, salvage, holdingsList.ItemAt(row), multiplayerGame());
}

bool CQSalvageDialog::TakeFromSalvage(int row) {
  return SalvageTakeFromSalvage(holdings, salvage, salvageList.ItemAt(row), SalvageCapacityOf(game()));
}

// Row 0 is ignored in both lists. Accepting leaves moved false, so no refresh runs after the pop.
void CQSalvageDialog::OnCommand(int id, int, int b) {
  bool moved = false;
  if (id == kSalvageAccept) {
    CQSalvageState::Pop();
  } else if (id == kSalvageHoldingsList && b >= 1) {
    moved = MoveToSalvage(b);
  } else if (id == kSalvageMissionList && b >= 1) {
    moved = TakeFromSalvage(b);
  }
  if (moved) Refresh();
}

void CQSalvageDialog::Refresh() {
  RefreshPanels();
  for (CQSalvageItemList* list : {&holdingsList, &salvageList}) {
    list->OnMouseLeave();
    list->OnMouseEnter();
    list->Refill();
  }
  RefreshText();
}

void CQSalvageDialog::RefreshPanels() {
  CQGameType* g = game();
  const bool multiplayer = multiplayerGame();
  const int active = g ? g->GetSlotCount() : 0;
  for (int k = 0; k < kSalvageLancePanels; ++k) {
    CQVehiclePanel& panel = lance[k];
    CQTrovSlot* slot = g ? g->GetTrovSlot(k) : nullptr;
    // A slot beyond the active count keeps its chassis but turns grey; a missing slot passes -1.
    panel.ShowChassis(slot ? slot->chassis : -1, slot && k < active ? kLabIconGreen : kLabIconGrey);
    panel.ShowName(slot != nullptr && !multiplayer);
    panel.HideLabel(CQVehiclePanel::kPilotLabel);
    if (multiplayer)
      panel.Hide();
    else
      panel.Show(-1.0f);
  }
  // One grid panel per chassis carried, in list order.
  int filled = 0;
  for (int i = 0; holdings && i < holdings->Count() && filled < kSalvageSparePanels; ++i) {
    const CQInventoryItem* item = holdings->Item(i);
    if (!item || item->GetKind() != kItemChassis) continue;
    const char* name = TrovLibGetChassisDisplayName(item->GetIndex());
    // An item with a count takes that many panels: two of one chassis and three of another fill
    // the first five, if the grid has room.
    for (int n = 0; n < item->count && filled < kSalvageSparePanels; ++n) {
      CQVehiclePanel& panel = spares[filled++];
      panel.ShowChassis(item->GetIndex(), kLabIconGreen);
      panel.ShowName(false);
      panel.SetLabel(CQVehiclePanel::kPilotLabel, name ? name : "");
      panel.Show(-1.0f);
    }
  }
  // Panels left over stand for free chassis places up to the limit. With 2 filled and a limit of
  // 4, the next two show empty and grey, and the rest are hidden.
  const int limit = SalvageCapacityOf(g).ChassisLimit();
  for (int i = filled; i < kSalvageSparePanels; ++i) {
    CQVehiclePanel& panel = spares[i];
    panel.ShowChassis(-1, kLabIconGrey);
    panel.ShowName(false);
    panel.SetLabel(CQVehiclePanel::kPilotLabel, "");
    if (i < limit)
      panel.Show(-1.0f);
    else
      panel.Hide();
  }
}

void CQSalvageDialog::RefreshText() {
  auto& labels = salvageText.labels[CQTwoDButton::kNormal];
  // Gives null when the screen definition has fewer labels, so each use below tests the result
  // first.
  auto label = [&labels](size_t i) { return i < labels.size() ? labels[i] : nullptr; };
  CQGameType* g = game();
  const QSalvageCapacity capacity = SalvageCapacityOf(g);
  const char* tons = qLocText(kMsgLabTons);
  char text[128];
  if (CQTwoDFlashText* l = label(4)) {
    std::snprintf(text, sizeof text, "%.1f %s", capacity.tons, tons ? tons : "");
    l->SetText(text);
  }
  if (CQTwoDFlashText* l = label(3)) {
    std::snprintf(text, sizeof text, "%.1f %s", holdings ? holdings->GetTotalTonnage() : 0.0f, tons ? tons : "");
    l->SetText(text);
  }
  const bool campaign = g && g->GetType() == kGameCampaign;
  if (CQTwoDFlashText* l = label(5)) {
    if (campaign) {
      qLocFormat(text, sizeof text, capacity.units == 1 ? kMsgUnitSingular : kMsgUnitPlural, capacity.units);
      l->SetText(text);
    } else {
      // Nothing here shows this label again, which is enough because each Enter builds a new
      // dialog.
      l->Hide();
    }
  }
  if (CQTwoDFlashText* l = label(2); l && !campaign) l->Hide();
}

// ---- state -----------------------------------------------------------------------------

CQSalvageState::CQSalvageState() : CQDialogState("Salvage State", nullptr) {}

bool CQSalvageState::Push() {
  theTrovApp().PushState(&gSalvageState, 0);
  return true;
}

void CQSalvageState::Pop() { theTrovApp().PopState(kResumeFromSalvage); }

int CQSalvageState::Enter() {
  if (!gClsIsSceneReady()) gUnload.LoadDatabase(kLabDatabase);
  // The old dialog goes first, and the new one reads the inventories of the current pilot and
  // game.
  DestroyDialog();
  m_dialog = new CQSalvageDialog();
  return CQDialogState::Enter();
}

void CQSalvageState::Exit() {
  // The base class exits while the dialog still exists; it is destroyed afterwards.
  CQDialogState::Exit();
  DestroyDialog();
}
CQState* SalvageStateAsState() { return &gSalvageState; }
