// The HUD's widgets as one set: the reticle with its zoom window, the gauges,
// the weapon and equipment lists, the MFD, the target display and the
// objectives page, fed each frame from the vehicle's HUD record.
#pragma once

#include "HudMfd.h"
#include "HudObjectives.h"
#include "HudPanels.h"
#include "HudReticle.h"
#include "HudRoot.h"
#include "HudState.h"

struct HudWidgetSet {
  HudVehicleState state;
  CQHudGauges gauges;
  CQHudWeapons weapons;
  CQHudEquipment equipment;
  CQHudReticle reticle{"ret_on", "ret_off"};
  CQHudMfd mfd;
  CQHudTarget target;
  CQHudObjectives objectives;
  uint32_t targetSerial = 0;
  bool targetPresent = false;
  // The record is filled by the test instead of the vehicle.
  bool stateFromTest = false;
  HudWidgetSet(const QVidRect& mfdRect, const QVidRect& targetRect);
};

// The HUD's widget set, made on first use.
HudWidgetSet* HudWidgetsOf(CQHud* hud);
// The objectives page the mission's calls reach (the last HUD laid out).
CQHudObjectives* HudObjectivesPage();
// Where the page takes what it lists (the mission by default; tests give their own).
using HudObjectivesProvider = bool (*)(HudObjectivesSource* out);
void HudObjectivesSetProvider(HudObjectivesProvider provider);
// Shows or hides the page the mission's calls reach (the objectives command).
void HudObjectivesShow(bool show);
// The zoom window's render pass (nothing while the HUD has no widgets).
void HudWidgetsRenderZoom(CQHud* hud, float seconds);
