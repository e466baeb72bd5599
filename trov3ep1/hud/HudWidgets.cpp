/*
 * Builds the widget set of a CQHud, feeds it the vehicle's state and draws it.
 * HudWidgetsReadLayout places the widgets and binds them to the set's one state record;
 * HudWidgetsUpdate refills that record and hands its values on; HudWidgetsDraw and the translucent
 * and fuzz passes then put the result on screen. HudWidgetsOf creates a missing set, while the
 * functions that take a vehicle do without one. The objectives page is reached through gPage,
 * which points into the set built or laid out last, or is null after that set's release.
 */
#include "HudWidgets.h"

#include <algorithm>
#include <cmath>

#include "GameState.h"
#include "HudText.h"
#include "Mission.h"
#include "MultiplayerStates.h"
#include "Detail.h"
#include "Trov.h"

namespace {

CQHudObjectives* gPage = nullptr;
HudObjectivesProvider gProvider = MissionObjectivesPage;

CQHud* hudOf(CQVehicle* vehicle) {
  CQTrov* trov = TrovFromVehicle(vehicle);
  return trov ? TrovGetHud(trov) : nullptr;
}

void newTarget(void* context) { static_cast<CQHudReticle*>(context)->ResetLock(); }

}  // namespace

// Turns the corner rectangles into place and size (530, 370, 605, 470 gives 75 by 100) and links
// members by address. The links hold because the linked widgets live in the same set, so a set
// must not be copied or moved.
HudWidgetSet::HudWidgetSet(const QVidRect& m, const QVidRect& t)
    : mfd(m.left, m.top, m.right - m.left, m.bottom - m.top, true),
      target(t.left, t.top, t.right - t.left, t.bottom - t.top) {
  weapons.equipment = &equipment;
  weapons.reticle = &reticle;
  target.onNewTarget = newTarget;
  target.newTargetContext = &reticle;
}

HudWidgetSet* HudWidgetsOf(CQHud* hud) {
  if (!hud) return nullptr;
  if (!hud->widgets) {
    hud->widgets = new HudWidgetSet(hud->mfdRect, hud->targetRect);
    gPage = &hud->widgets->objectives;
  }
  return hud->widgets;
}

CQHudObjectives* HudObjectivesPage() { return gPage; }

void HudWidgetsRelease(CQHud* hud) {
  if (!hud || !hud->widgets) return;
  // Another HUD may own the page by now, and its pointer must survive this release.
  if (gPage == &hud->widgets->objectives) gPage = nullptr;
  delete hud->widgets;
  hud->widgets = nullptr;
}

void HudWidgetsReadLayout(CQHud* hud) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  gPage = &w->objectives;
  if (!w->stateFromTest) {
    // The record is overwritten in place, as the widgets are bound to its address. Clearing it
    // first leaves defaults when there is no vehicle; a state set by a test is kept.
    w->state = HudVehicleState{};
    if (hud->vehicle) TrovHudState(hud->vehicle, &w->state);
  }
  QRdrNode* section = hud->LayoutSection();
  w->gauges.ReadLayout(section);
  const QVidRect& m = hud->mfdRect;
  const QVidRect& t = hud->targetRect;
  w->mfd.SetRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
  w->target.SetRect(t.left, t.top, t.right - t.left, t.bottom - t.top);
  // Once the layout has placed the displays their bars are a little wider.
  w->mfd.bars.SetRect(m.left, m.top + 14, m.bottom - m.top - 15, 6, 4);
  // With the default targetRect of 10, 370, 85, 470 the bars start at 10, 384, and the third value
  // is 100 - 15 = 85.
  w->target.bars.SetRect(t.left, t.top + 14, t.bottom - t.top - 15, 6, 4);
  // Without a vehicle or a test state the record holds no real data, so the lists get null
  // instead.
  w->equipment.ReadLayout(section, hud->vehicle || w->stateFromTest ? &w->state : nullptr);
  w->weapons.ReadLayout(section, hud->vehicle || w->stateFromTest ? &w->state : nullptr);
  w->reticle.Bind(hud, &w->state);
  w->reticle.zoom.SetRound(w->state.techBase == 2);
  w->mfd.Bind(hud, &w->state);
  w->target.Bind(hud, &w->state);
  // Remembers the target handed over here, so that HudWidgetsUpdate calls SetTarget only when it
  // changes.
  w->targetSerial = w->state.target.serial;
  w->targetPresent = w->state.target.present;
  w->target.SetTarget(w->state.target.present);
  // In a multiplayer game the title shows when there are no remote players, otherwise when
  // DetailGetInvincible is non-zero.
  w->mfd.titleShown = GameTypeId() == kGameMultiplayer ? MultiplayerRemotePlayerCount() == 0
                                                       : DetailGetInvincible() != 0;
}

void HudWidgetsUpdate(CQHud* hud, float seconds) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  HudVehicleState& s = w->state;
  if (!w->stateFromTest && hud->vehicle) TrovHudState(hud->vehicle, &s);
  // The serial catches a change from one target straight to another, where present stays true.
  if (s.target.present != w->targetPresent || s.target.serial != w->targetSerial) {
    w->targetPresent = s.target.present;
    w->targetSerial = s.target.serial;
    w->target.SetTarget(s.target.present);
  }
  CQHudReticle& r = w->reticle;
  r.largeMap = !hud->radar.IsHidden() && hud->radar.mapMode && hud->radar.sizeMode == 1;
  r.hudHidden = hud->active == 0;
  w->target.zoomShown = !r.zoom.IsHidden() && r.zoom.fraction > 0.0f;
  w->target.zoomRound = r.zoom.round != 0;
  w->target.zoomRect = r.zoom.rect;
  w->target.targetComputer = s.targetComputer;
  // With the HUD inactive the gauges, the pick and the lists are not fed, but both displays still
  // step below.
  if (hud->active) {
    w->gauges.SetSpeed(std::fabs(s.speed));  // reverse driving shows as a positive speed
    w->gauges.SetThrottleBar(s.throttle);
    w->gauges.SetFuel(s.jumpJets, s.fuel);
    w->gauges.SetHeat(s.heat, s.heatTrend);
    w->gauges.SetCoolant(s.coolant);
    r.SetOffset(s.aimOffset[0], s.aimOffset[1]);
    r.Pick();
    w->target.UpdateInfo();
    if (!w->weapons.IsHidden()) w->equipment.Step(&s);
    int32_t mx = 0, my = 0;
    // The objectives page is stepped with the message window's current place, which is 0, 0 when
    // there is no window.
    HudMessagesGetPosition(&mx, &my);
    w->objectives.Step(mx, my);
  }
  w->mfd.Step(seconds);
  w->target.Step(seconds);
}

void HudWidgetsDraw(CQHud* hud, float seconds) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  if (hud->active) {
    w->gauges.Update(seconds);
    w->weapons.Update(seconds);
    w->equipment.Update(seconds);
    w->mfd.Update(seconds);
    w->target.Update(seconds);
    w->objectives.Update(seconds);
  }
  // The reticle is handled outside the active test; hudHidden, set in HudWidgetsUpdate, tells it
  // that the HUD is off.
  CQHudReticle& r = w->reticle;
  r.Update(w->target.HitTest(r.GetX(), r.GetY()));
  const HudAimHit& aim = r.GetAimPoint();
  // For the vehicle's current target the range comes from the state record, for anything else from
  // the reticle itself.
  r.zoom.SetRange(aim.name.c_str(), aim.isTarget && w->state.target.present ? w->state.target.distance
                                                                           : r.GetDistance());
  r.Draw(seconds);
}

void HudWidgetsRenderZoom(CQHud* hud, float seconds) {
  HudWidgetSet* w = hud ? hud->widgets : nullptr;
  if (w) w->reticle.RenderZoom(seconds);
}

// The 3D path draws the translucent backdrops in their own pass (the
// software path drew them opaque with their widgets).
void HudWidgetsDrawTranslucent(CQHud* hud, float seconds) {
  HudWidgetSet* w = hud ? hud->widgets : nullptr;
  if (!w || !hud->active) return;
  if (!w->weapons.IsHidden() && w->weapons.vehicle) w->weapons.backdrop.DrawTranslucent(seconds);
  if (!w->equipment.IsHidden()) w->equipment.backdrop.DrawTranslucent(seconds);
  if (!w->objectives.IsHidden()) w->objectives.backdrop.DrawTranslucent(seconds);
  if (!w->mfd.IsHidden() && w->mfd.GetMode() == 1) w->mfd.view.backdrop.DrawTranslucent(seconds);
  if (!w->target.IsHidden() && w->target.GetMode() == 1) w->target.view.backdrop.DrawTranslucent(seconds);
  w->mfd.DrawTranslucent(seconds);
  w->target.DrawTranslucent(seconds);
}

void HudWidgetsDrawFuzz(CQHud* hud) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  QVidRect r;
  if (w->target.GetViewRect(&r)) HudDrawFuzz(hud->fuzzLevel[kHudFuzzTarget], r);
  if (w->mfd.GetViewRect(&r)) HudDrawFuzz(hud->fuzzLevel[kHudFuzzMfd], r);
  if (!w->weapons.IsHidden()) HudDrawFuzz(hud->fuzzLevel[kHudFuzzLists], w->weapons.backdrop.GetRect());
}

void HudWidgetsShowPanels(CQHud* hud, bool show) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  // The casts give four different classes one element type. The target display, the reticle and
  // the objectives page are left as they are.
  for (CQTwoDObject* o : {static_cast<CQTwoDObject*>(&w->gauges), static_cast<CQTwoDObject*>(&w->weapons),
                          static_cast<CQTwoDObject*>(&w->equipment), static_cast<CQTwoDObject*>(&w->mfd)}) {
    if (show)
      o->Show(-1.0f);
    else
      o->Hide();
  }
}

void HudWidgetsToggleDamage(CQHud* hud, bool target) {
  HudWidgetSet* w = HudWidgetsOf(hud);
  if (!w) return;
  if (target)
    w->target.ToggleMode();
  else
    w->mfd.ToggleMode();
}

void CQHud::SetCommandScreen(bool on) {
  commandScreen = on;
  if (HudWidgetSet* w = HudWidgetsOf(this)) w->reticle.SetCommandScreen(on);
}

bool CQHud::LargeMapShown() const { return !radar.IsHidden() && radar.mapMode && radar.sizeMode == 1 && radar.map; }

bool CQHud::ReticlePosition(int32_t* x, int32_t* y) {
  HudWidgetSet* w = widgets;
  if (!w) return false;
  HudWidgetGetOrigin(&w->reticle, x, y);
  return true;
}

// Points into the widget set, so it must not be kept past HudWidgetsRelease.
const HudAimHit* CQHud::ReticleAim() { return widgets ? &widgets->reticle.GetAimPoint() : nullptr; }

void HudReticleShow(CQHud* hud, bool show) {
  HudWidgetSet* w = hud ? hud->widgets : nullptr;
  if (!w) return;
  if (show)
    w->reticle.Show(-1.0f);
  else
    w->reticle.Hide();
}

bool HudZoomLocked(CQVehicle* vehicle) {
  CQHud* hud = hudOf(vehicle);
  return hud && hud->widgets && hud->widgets->reticle.zoom.open;
}

bool HudZoomShown(CQVehicle* vehicle) {
  CQHud* hud = hudOf(vehicle);
  return hud && hud->widgets && !hud->widgets->reticle.zoom.IsHidden();
}

void HudZoomShow(CQVehicle* vehicle, bool show) {
  CQHud* hud = hudOf(vehicle);
  if (!hud || !hud->widgets) return;
  CQHudZoom& zoom = hud->widgets->reticle.zoom;
  // Toggle is called only on a difference, so repeated calls with the same value do not flip the
  // zoom back.
  if (show != static_cast<bool>(zoom.open)) zoom.Toggle();
}

void HudRefreshWeaponDisplay(CQVehicle* vehicle) {
  CQHud* hud = hudOf(vehicle);
  if (hud && hud->widgets) hud->widgets->weapons.Refresh();
}

bool HudReticleAimPoint(CQVehicle* vehicle, QVec3* out) {
  CQHud* hud = hudOf(vehicle);
  // True means that the widgets exist, not that the ray hit something; on false, out is untouched.
  if (!hud || !hud->widgets || !out) return false;
  *out = hud->widgets->reticle.GetAimPoint().point;
  return true;
}

bool HudHighlightedWeapon(CQVehicle* vehicle, int* group, int* position) {
  CQHud* hud = hudOf(vehicle);
  if (!hud || !hud->widgets) return false;
  const CQHudWeapons& list = hud->widgets->weapons;
  const int e = list.nextWeapon;
  // A nextWeapon outside the entries, or an entry with a negative group or index, counts as no
  // highlighted weapon; group and position then keep their values.
  if (e < 0 || e >= CQHudWeapons::kEntries) return false;
  const CQHudWeaponEntry& entry = list.entries[e];
  if (entry.group < 0 || entry.index < 0) return false;
  if (group) *group = entry.group;
  if (position) *position = entry.index;
  return true;
}

void HudObjectivesSetProvider(HudObjectivesProvider provider) {
  gProvider = provider ? provider : MissionObjectivesPage;
}

// Every objective change rebuilds the page, shown or not, so an open page
// follows the mission.
void HudObjectivesBuild() {
  if (!gPage) return;
  HudObjectivesSource source;
  // When the provider returns false the page keeps what it had.
  if (gProvider(&source)) gPage->Build(source);
}

void HudObjectivesShow(bool show) {
  if (!gPage) return;
  if (!show) {
    gPage->Hide();
    return;
  }
  // Building comes before showing, so the page does not open with old content.
  HudObjectivesBuild();
  gPage->Show(-1.0f);
}

gwNode* HudReticleAimNode() {
  // Goes by the player's vehicle, whichever one the camera follows.
  CQHud* hud = hudOf(GamePlayerVehicle());
  return hud && hud->widgets ? hud->widgets->reticle.GetAimPoint().node : nullptr;
}

bool HudWeaponsHasWeaponNode(int weapon) {
  CQHud* hud = hudOf(GamePlayerVehicle());
  return hud && hud->widgets && hud->widgets->weapons.HasWeaponNode(weapon);
}
