/*
 * Shows the game options, loads them from the settings and writes them back on request. The state
 * builds one dialog and two sub-states in its constructor and keeps them between visits, so Enter
 * calls Apply(0) to refresh the controls each time. ACCEPT stores through Apply(1) and then
 * leaves, BACK leaves without storing, and the other two buttons push the sub-states.
 */
#include "GameOptionsState.h"

#include <cmath>

#include "Detail.h"
#include "FrontEndStates.h"
#include "OptionScreen.h"
#include "TrovApp.h"
#include "TrovUtil.h"
#include "qimg.h"
#include "qloc.h"
#include "qrndr.h"
#include "qutl_sys.h"
#include "qvid.h"

namespace {

constexpr int kMenuVideoMode = 5;  // 640 x 480
constexpr int kPopToMenu = 7;

constexpr int32_t kMsgCamAttach = 28, kMsgCamTether = 27, kMsgCamTetherZ = 3516;

}  // namespace

// ---- warning cycle button -------------------------------------------------------------

void CQWarningCycleButton::LookUpFonts() {
  // Select hands these pointers to SetFont, so the lookup has to happen before the first
  // selection.
  normalFont = qImgWinFontFind("ia_small_green");
  warningFont = qImgWinFontFind("ia_small_red");
}

void CQWarningCycleButton::Select(int index) {
  // The base class goes first because the font depends on current as it leaves it. The warning
  // item differs by button: 1 (on) for invincible and infiniteAmmo, 0 (off) for heatMgmt.
  CQCycleButton::Select(index);
  SetFont(current == warningItem ? warningFont : normalFont);
}

// ---- dialog ---------------------------------------------------------------------------

CQGameOptionsDialog::CQGameOptionsDialog(CQGameOptionsState* state) : owner(state) {
  const bool still = DetailGetFastMenu() != 0;
  loaded = OptionScreenLoad(this, "GAME_OPTION_DIALOG", &backdrop);
  BindPrimitive(&lines, "LINES");
  BindPrimitive(&lines1, "LINES1");
  BindPrimitive(&title, "TITLE");
  CQTextButton* const textButtons[] = {&accept, &back, &gfxAudio, &controls};
  BindButton(&accept, "ACCEPT");
  BindButton(&back, "BACK");
  BindButton(&gfxAudio, "GFX_AUDIO_OPTIONS");
  BindButton(&controls, "CONTROLS_CFG");
  // The capture runs once the fixed parts and the four text buttons are bound, but before the
  // cycle buttons, whose text changes with use, are added.
  if (still && loaded) {
    DialogCaptureBackdrop(this);
    RemoveObject(&backdrop);
    RemoveObject(&lines);
    RemoveObject(&lines1);
    for (CQTextButton* b : textButtons) b->SetStatic(true);
  }

  BindButton(&difficulty, "DIFFICULTY");
  OptionFillLevels(&difficulty);
  BindButton(&camera, "CAMERA");
  // The values 1, 0, 2 do not follow the order of the items, so the camera has to be chosen with
  // SelectByValue and not by index.
  OptionAddMessage(&camera, kMsgCamAttach, 1);
  OptionAddMessage(&camera, kMsgCamTether, 0);
  OptionAddMessage(&camera, kMsgCamTetherZ, 2);
  for (CQWarningCycleButton* b : {&invincible, &infiniteAmmo, &heatMgmt}) b->LookUpFonts();
  const struct {
    CQCycleButton* button;
    const char* name;
  } offOn[] = {{&invincible, "INVINCIBLE"},         {&infiniteAmmo, "INFINITE_AMMO"},
               {&heatMgmt, "HEAT_MGMT"},            {&torsoAutoRtn, "TORSO_AUTO_RTN"},
               {&throttleConst, "THROTTLE_CONST"},  {&kx2JJets, "KX2JJETS"},
               {&invertMouseY, "CMD_INVERT_MOUSE_Y"}};
  for (const auto& b : offOn) {
    BindButton(b.button, b.name);
    OptionFillOffOn(b.button);
  }
  // The definition is released only after the last control has been bound by name; a new bind
  // belongs above this line.
  FreeDefinition();
  SetAllFlags(0);
  Activate(true);
}

void CQGameOptionsDialog::Apply(int store) {
  if (!store) {
    difficulty.SelectByValue(DetailGetGameIntensity());
    camera.SelectByValue(DetailGetCameraMode());
    invincible.Select(DetailGetInvincible() ? 1 : 0);
    infiniteAmmo.Select(DetailGetInfiniteAmmo() ? 1 : 0);
    heatMgmt.Select(DetailGetHeatMgmt() ? 1 : 0);
    torsoAutoRtn.Select(DetailGetTorsoAutoRtn() ? 1 : 0);
    throttleConst.Select(DetailGetThrottleConst() ? 1 : 0);
    kx2JJets.Select(DetailGetKX2JJets() ? 1 : 0);
    // Inversion has no setting of its own: a negative mouse-Y acceleration means inverted.
    invertMouseY.Select(DetailGetMouseAccelY() < 0.0f ? 1 : 0);
    return;
  }
  DetailSetGameIntensity(difficulty.CurrentValue());
  DetailSetCameraMode(camera.CurrentValue());
  DetailSetInvincible(invincible.CurrentValue());
  DetailSetInfiniteAmmo(infiniteAmmo.CurrentValue());
  DetailSetHeatMgmt(heatMgmt.CurrentValue());
  DetailSetTorsoAutoRtn(torsoAutoRtn.CurrentValue());
  DetailSetThrottleConst(throttleConst.CurrentValue());
  DetailSetKX2JJets(kx2JJets.CurrentValue());
  // Only the sign says inverted: a magnitude the player tuned elsewhere is kept.
  float magnitude = std::fabs(DetailGetMouseAccelY());
  // Zero cannot carry a sign, so the default takes its place and inverting gives -1.3. A stored
  // -2.0 with inversion switched off becomes 2.0.
  if (magnitude == 0.0f) magnitude = kMouseAccelYDefault;
  DetailSetMouseAccelY(invertMouseY.CurrentValue() != 0 ? -magnitude : magnitude);
}

void CQGameOptionsDialog::OnCommand(int id, int, int) {
  if (!owner) return;
  switch (id) {
    case kAccept:
      // The order matters: Apply moves the controls into the settings, which are then written out
      // before the screen is left.
      Apply(1);
      qSysWriteSettings();
      owner->OnEscape();
      break;
    case kBack:
      // Edits are simply left in the controls; the Apply(0) of the next Enter overwrites them.
      owner->OnEscape();
      break;
    case kGfxAudio:
      // The creator may have returned null for this screen, in which case the button does nothing.
      if (owner->GfxState()) theTrovApp().PushState(owner->GfxState(), 0);
      break;
    case kControls:
      if (owner->ControlsState()) theTrovApp().PushState(owner->ControlsState(), 0);
      break;
    default:
      break;
  }
}

// ---- state ----------------------------------------------------------------------------

CQGameOptionsState::CQGameOptionsState() : CQDialogState("Game Options State", nullptr) {
  m_dialog = new CQGameOptionsDialog(this);
  m_gfx = CreateGfxOptionsState(this);
  m_controls = CreateControlsState();
}

CQGameOptionsState::~CQGameOptionsState() {
  // The sub-states belong to this object, so they must no longer be on the state stack when it is
  // deleted.
  delete m_gfx;
  delete m_controls;
}

int CQGameOptionsState::Enter() {
  VideoModeSwitch(kMenuVideoMode);
  const int r = CQDialogState::Enter();
  // Loading follows the base class's Enter and leaves its result untouched for the caller.
  if (m_dialog) m_dialog->Apply(0);
  return r;
}

// ACCEPT and BACK also leave through here, so nothing is stored at this point; any saving has to
// be done before the call.
void CQGameOptionsState::OnEscape() { theTrovApp().PopState(kPopToMenu); }

CQState* CreateGameOptionsState() { return new CQGameOptionsState(); }
