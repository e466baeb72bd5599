// What a Trov does with a command id: the active pass while it runs, the
// view and target commands whatever its state, then the controller's hook.
#include <algorithm>

#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "Targetable.h"
#include "Trov.h"
#include "TrovParts.h"
#include "TrovPocket.h"
#include "Weapon.h"
#include "WeaponGroups.h"

namespace {
// The ranges 44-48, 49-53 and 97-104 must stay contiguous, since the handler subtracts the first
// id to get a group number or a table index: command 46 gives group 2, and 99 gives index 2 and so
// zone 7.
enum : int {
  kCmdCenterTorso = 6,
  kCmdCenterLegs = 7,
  kCmdCrouch = 19,
  kCmdWeaponNext = 37,
  kCmdWeaponPrev = 38,
  kCmdHighlightedWeapon = 39,
  kCmdFireMode = 40,
  kCmdGroupNext = 42,
  kCmdGroupPrev = 43,
  kCmdGroupFirst = 44,
  kCmdGroupLast = 48,
  kCmdMoveFirst = 49,
  kCmdMoveLast = 53,
  kCmdAlphaStrike = 57,
  kCmdAmsToggle = 58,
  kCmdJettison = 59,
  kCmdHeadlight = 60,
  kCmdEject = 63,
  kCmdShutdown = 64,
  kCmdShutdownOverride = 65,
  kCmdCoolantFlush = 66,
  kCmdGetUp = 69,
  kCmdTargetNone = 81,
  kCmdAwaitOrders = 91,
  kCmdAwaitOrdersCancel = 92,
  kCmdTargetHead = 97,
  kCmdTargetRightLeg = 104,
  kCmdRadarRange = 113,
  kCmdMasc = 118,
  kCmdChatTeam = 126,
  kCmdChatAll = 127,
};
// The aimed zone of the target-zone commands 97-104.
constexpr int kZoneOfCommand[8] = {6, 1, 7, 8, 2, 3, 11, 12};
constexpr int kEquipC3 = 6, kEquipTargeting = 14;
// The cockpit cue of jettisoned ammunition.
constexpr int kCueAmmoJettison = 16;
}  // namespace

// Control passes through three stages: the command is tried as an active or view command, then as
// a squad order, and last it clears the target on 81 and goes on to the controller. A later stage
// runs even when an earlier one has already acted on the command.
void CQTrov::HandleCommand(int command) {
  if (IsActive()) {
    if (command >= kCmdGroupFirst && command <= kCmdGroupLast) {
      WeaponGroupsSelectGroup(weaponGroups, command - kCmdGroupFirst);
    } else if (command >= kCmdMoveFirst && command <= kCmdMoveLast) {
      const int group = std::clamp(command - kCmdMoveFirst, 0, 4);
      if (CQWeapon* w = WeaponGroupsCurrentWeaponObject(weaponGroups)) {
        // The weapon is fetched before the move because selecting the group may change which
        // weapon is current. It is made current again once its new group is selected; if that
        // selection fails, this step is left out.
        WeaponMoveToGroup(w, group);
        if (WeaponGroupsSelectGroup(weaponGroups, group)) WeaponGroupsSetCurrentWeapon(weaponGroups, w);
      }
    } else if (command >= kCmdTargetHead && command <= kCmdTargetRightLeg) {
      SetAimedZone(kZoneOfCommand[command - kCmdTargetHead]);
    } else {
      switch (command) {
        case kCmdCenterTorso:
          if (torso) torso->Recentre(1);
          break;
        case kCmdCenterLegs:
          if (torso) torso->Recentre(2);
          break;
        case kCmdCrouch:
          if (!IsShutDown()) SetCrouch(!crouching);
          break;
        case kCmdWeaponNext:
        case kCmdWeaponPrev:
          WeaponGroupsStepWeapon(weaponGroups, command == kCmdWeaponNext ? 1 : -1);
          if (IsPlayer()) HudRefreshWeaponDisplay(this);
          break;
        case kCmdHighlightedWeapon:
          SelectHighlightedWeapon();
          break;
        case kCmdFireMode:
          WeaponGroupsCycleFireMode(weaponGroups);
          break;
        case kCmdGroupNext:
          WeaponGroupsStepGroup(weaponGroups, 1);
          break;
        case kCmdGroupPrev:
          WeaponGroupsStepGroup(weaponGroups, -1);
          break;
        case kCmdAlphaStrike:
          if (!IsShutDown()) WeaponGroupsAlphaStrike(weaponGroups, 0.2f);
          break;
        case kCmdAmsToggle:
          amsActive = amsActive ? 0 : 1;
          break;
        case kCmdJettison:
          if (WeaponGroupsJettisonAmmo(weaponGroups)) TrovCuePlay(kCueAmmoJettison, 1.0f);
          break;
        case kCmdHeadlight:
          ToggleHeadlight();
          break;
        case kCmdEject:
          // Set before Eject so that code run by the ejection or by the loss of the head finds
          // this Trov as its own last attacker, not an earlier opponent.
          lastAttacker = this;
          Eject();
          if (head) head->Destroy(0, 0);
          break;
        case kCmdShutdown:
          SetShutdown(!IsShutDown());
          break;
        case kCmdShutdownOverride:
          SetShutdownOverride(true);
          break;
        case kCmdCoolantFlush:
          FlushCoolant();
          break;
        case kCmdGetUp:
          TryGetUp();
          break;
        case kCmdAwaitOrders:
          LockCommandedLancemate();
          break;
        case kCmdAwaitOrdersCancel:
          UnlockCommandedLancemate();
          break;
        case kCmdRadarRange:
          CycleSensorRange();
          break;
        case kCmdMasc:
          // Both conditions must hold, so a legLoss of 0 already blocks the start.
          if (equipment[kTrovEquipMasc] > 0 && legLoss < 0) StartMasc();
          break;
        case kCmdChatTeam:
          OpenChatWindow(false);
          break;
        case kCmdChatAll:
          OpenChatWindow(true);
          break;
        default:
          // The result is not used: an id that is unknown there too still reaches the controller
          // below.
          HandleViewCommand(command, true);
          break;
      }
    }
  } else {
    HandleViewCommand(command, false);
  }
  // The squad order keys go to the pocket commander, never in a multiplayer game.
  const int32_t pocket = PocketActionOfCommand(command);
  // The action returns the controller to use from here on, which may differ from the one passed
  // in, so the OnCommand call below goes to the new one. IsActive is asked again because the
  // command above may have changed the state.
  if (pocket >= 0 && IsActive() && GameTypeId() != kGameMultiplayer)
    if (CQTrovController* c = controller ? controller->AsTrovController() : nullptr)
      controller = PocketCommanderAction(c, pocket);
  if (command == kCmdTargetNone) SetTarget(nullptr);
  if (controller) controller->OnCommand(command);
}

void CQTrov::SelectHighlightedWeapon() {
  // The -1 start values fail the range test below if the HUD leaves them unset.
  int group = -1, position = -1;
  if (CameraFollowedVehicle() != this || !weaponGroups || !HudHighlightedWeapon(this, &group, &position)) return;
  if (group < 0 || group >= kWeaponGroupCount || !weaponGroups->groups[group]) return;
  // The list shows the group's weapons in order, leaving out empty slots.
  const CQWeaponGroup* g = weaponGroups->groups[group];
  CQWeapon* chosen = nullptr;
  int seen = 0;
  // The && counts a slot in seen only if it holds a weapon. With slots A, empty, B and position 1,
  // A raises seen to 1, the empty slot is passed over and B is chosen.
  for (uint32_t i = 0; i < g->count && i < static_cast<uint32_t>(kWeaponsMax) && !chosen; ++i)
    if (g->weapons[i] && seen++ == position) chosen = g->weapons[i];
  if (!chosen || !WeaponGroupsSelectGroup(weaponGroups, group)) return;
  WeaponGroupsSetCurrentWeapon(weaponGroups, chosen);
}

// Doubles the range up to the limit, then starts over at 500 in a second mode. From 500 without
// the range equipment the presses give 1000, then 500 with radarAlternate set, then 500 with it
// cleared; with the equipment, 2000 comes after 1000.
void CQTrov::CycleSensorRange() {
  if (radarAlternate) {
    radarAlternate = 0;
    SetSensorRange(500.0f);
    return;
  }
  const float limit = equipment[kEquipC3] > 0 ? 2000.0f : 1000.0f;
  if (sensorRange < limit) {
    SetSensorRange(std::min(sensorRange * 2.0f, limit));
  } else {
    SetSensorRange(500.0f);
    radarAlternate = 1;
  }
}

// Asking for the zone already aimed at clears the aim, so a second press works as a toggle. A
// missing target, a target that is no Trov, a destroyed part or lacking equipment also gives -1.
void CQTrov::SetAimedZone(int zone) {
  CQTargetable* target = currentTarget ? currentTarget->GetTarget() : nullptr;
  CQTrov* t = target ? target->AsTrov() : nullptr;
  CQTrovPart* part = t ? t->GetPart(zone) : nullptr;
  const bool ok = equipment[kEquipTargeting] >= 1 && part && !part->IsDestroyed() && zone != aimedZone;
  aimedZone = ok ? zone : -1;
}

bool TrovRadarAlertMode(CQTrov* trov) {
  CQTrov* t = TrovChecked(trov);
  return t && t->radarAlternate;
}
