// The Trov's view, HUD, nav-point and look commands: the ones that work on
// the viewed Trov's HUD and camera and on the mission's waynet.
#include "Camera.h"
#include "CameraManager.h"
#include "GameState.h"
#include "HudRoot.h"
#include "HudText.h"
#include "HudWidgets.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "Trov.h"
#include "TrovController.h"
#include "Waynet.h"

namespace {
enum : int {
  kCmdReticleZoom = 20,
  kCmdZoomLock = 21,
  kCmdViewModeToggle = 22,
  kCmdFreeLook = 23,
  kCmdNavNext = 54,
  kCmdNavPrevious = 55,
  kCmdNavNearest = 56,
  kCmdObjectives = 68,
  kCmdTargetCursor = 80,
  kCmdLookFirst = 106,
  kCmdLookLast = 111,
  kCmdRadarSize = 112,
  kCmdHudToggle = 115,
  kCmdFieldBaseOrder = 123,
  kCmdDamageToggle = 124,
  kCmdTargetDamageToggle = 125,
  kCmdRadarMapToggle = 173,
  kCmdMessagesToggle = 174,
};
// The look direction of the look commands 106-111.
constexpr int kLookOfCommand[6] = {0, 1, 4, 5, 2, 3};
constexpr int kCueZoom = 23;

void look(int direction) {
  CQCameraManager* m = CameraManager();
  if (m && m->current) m->current->SetLook(direction);
}
}  // namespace

// Modes 0 and 1 both go to 2 and any other mode goes back to 0, so toggling twice from mode 1 ends
// in mode 0.
int TrovViewModeAfterToggle(int mode) { return mode == 0 || mode == 1 ? 2 : 0; }
int TrovViewModeAfterFreeLook(int mode) { return mode == 0 ? 1 : mode == 1 ? 0 : mode; }

// Turns what lies under the reticle into the target, provided it is not shut down, passes the
// filter and is already in contacts.
bool CQTrov::TargetUnderReticle(bool sideTest) {
  gwNode* n = HudReticleAimNode();
  CQTargetable* e = n ? CQNodeOwner(n).GetEntity() : nullptr;
  if (!e || e == this || e->IsShutDown()) return false;
  // The side test rejects an entity that shares any team bit: masks 1 and 3 meet in bit 0. Without
  // it a teammate can be picked, subject to the cursor filter.
  if (sideTest ? ((e->teamMask & teamMask) != 0 || e->IsSkippedByZoomTargeting()) : e->IsSkippedByCursorTargeting())
    return false;
  // Only a contact the Trov already knows becomes its target.
  for (CQTargetRef* ref : contacts)
    if (ref && ref->GetTarget() == e) return HasTarget(e);
  return false;
}

// Returns true when the id belongs to this handler, even if nothing could be done for want of a
// HUD, waynet or controller. With active false the first block is left out, so its ids return
// false.
bool CQTrov::HandleViewCommand(int command, bool active) {
  const bool viewed = CameraFollowedVehicle() == this;
  // Null when another vehicle is viewed, so a test of hud below also covers that case.
  CQHud* hud = viewed ? TrovGetHud(this) : nullptr;
  if (active) {
    if (command >= kCmdLookFirst && command <= kCmdLookLast) {
      // Command 108 gives index 2, so look direction 4.
      look(kLookOfCommand[command - kCmdLookFirst]);
      return true;
    }
    switch (command) {
      case kCmdReticleZoom:
        if (viewed) TargetUnderReticle(true);
        return true;
      case kCmdZoomLock:
        if (viewed && hud) {
          HudZoomShow(this, !HudZoomShown(this));
          TrovPlayCue(this, kCueZoom, 1.0f);
          TargetUnderReticle(true);
        }
        return true;
      case kCmdTargetCursor:
        if (viewed) TargetUnderReticle(false);
        return true;
      case kCmdNavNext:
      case kCmdNavPrevious:
      case kCmdNavNearest:
        if (CQWaynet* w = MissionGetWaynet()) {
          if (command == kCmdNavNext) {
            w->NextNav();
          } else if (command == kCmdNavPrevious) {
            w->PreviousNav();
          } else {
            const float* p = GetWorldPosition();
            // Falls back to the origin when the Trov has no position.
            const QVec3 at = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
            w->SelectNearest(&at);
          }
        }
        return true;
      case kCmdFieldBaseOrder:
        if (GameTypeId() != kGameMultiplayer) WaynetOnCommand(MissionGetWaynet(), this);
        return true;
      case kCmdRadarSize:
        if (hud) hud->radar.ToggleSize();
        return true;
      case kCmdRadarMapToggle:
        if (hud) hud->radar.ToggleMap();
        return true;
      case kCmdHudToggle:
        // A false result from Hide is taken to mean that nothing was showing, and Show then
        // completes the toggle.
        if (hud && !IsShutDown() && !hud->Hide()) hud->Show(1);
        return true;
      case kCmdDamageToggle:
        if (hud) hud->ToggleDamageDisplay();
        return true;
      case kCmdTargetDamageToggle:
        if (hud) hud->ToggleEnemyDamageDisplay();
        return true;
      default:
        break;
    }
  }
  CQTrovController* tc = controller ? controller->AsTrovController() : nullptr;
  switch (command) {
    case kCmdViewModeToggle:
      if (tc) tc->SelectView(TrovViewModeAfterToggle(tc->viewMode));
      return true;
    case kCmdFreeLook:
      if (tc && (tc->viewMode == 0 || tc->viewMode == 1)) {
        // Read before SelectView, which may change viewMode; leaving mode 1 also sets look
        // direction 2.
        const bool back = tc->viewMode == 1;
        tc->SelectView(TrovViewModeAfterFreeLook(tc->viewMode));
        if (back) look(2);
      }
      return true;
    case kCmdObjectives:
      if (hud) {
        CQHudObjectives* page = HudObjectivesPage();
        // A page that does not exist yet counts as hidden, so the command asks for it to be shown.
        HudObjectivesShow(!page || page->IsHidden());
      }
      return true;
    case kCmdMessagesToggle:
      HudMessagesToggle();
      return true;
    default:
      return false;
  }
}
