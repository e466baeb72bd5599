/*
 * Turns held commands, joystick and mouse axes into smoothed drive values for one vehicle. Each
 * frame the player controller's Update zeroes its raw inputs, lets ReadAxes fill them, lets held
 * keys override them, and turns them into targets. It then ends in the base Update, which eases
 * throttle, turn and jump toward those targets. One-shot commands arrive separately through
 * TrovCommandDispatch and change the throttle target between frames. Vehicle, camera and HUD
 * queries go through gWorld, which can be swapped with ControlSetWorld.
 */
#include "TrovController.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"
#include "AxisSources.h"
#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "Trov.h"
#include "TrovCommands.h"
#include "qin.h"

// ---- the world the controls read -------------------------------------------------

bool CQControlWorld::IsTrov(CQVehicle* v) { return TrovFromVehicle(v) != nullptr; }
bool CQControlWorld::IsShutDown(CQVehicle* v) { return TrovIsShutDown(TrovFromVehicle(v)); }
int CQControlWorld::State(CQVehicle* v) { return TrovGetState(TrovFromVehicle(v)); }
int CQControlWorld::JumpJetCount(CQVehicle* v) { return TrovJumpJetCount(TrovFromVehicle(v)); }
bool CQControlWorld::IsJumping(CQVehicle* v) { return v && v->IsJumping(); }
bool CQControlWorld::TorsoAutoReturn(CQVehicle* v) { return TrovTorsoAutoReturn(TrovFromVehicle(v)); }
void CQControlWorld::SetTorsoFreeLook(CQVehicle* v, bool on) { TrovTorsoSetFreeLook(TrovFromVehicle(v), on); }
void CQControlWorld::ShowCockpit(CQVehicle* v) { TrovShowCockpit(TrovFromVehicle(v)); }
float CQControlWorld::AccelerationRate(CQVehicle* v) { return TrovAccelerationRate(TrovFromVehicle(v)); }
float CQControlWorld::DecelerationRate(CQVehicle* v) { return TrovDecelerationRate(TrovFromVehicle(v)); }
float CQControlWorld::TurnResponse(CQVehicle* v) { return TrovTurnResponse(TrovFromVehicle(v)); }
void CQControlWorld::PlayCue(CQVehicle* v, int cue, float volume) { TrovPlayCue(TrovFromVehicle(v), cue, volume); }
void CQControlWorld::SetCameraOrientationRate(CQVehicle* v, int camera, float rate) {
  TrovSetCameraOrientationRate(TrovFromVehicle(v), camera, rate);
}
float CQControlWorld::DivideByUnitFactor(float value) { return TrovDivideByUnitFactor(value); }
CQVehicle* CQControlWorld::FollowedVehicle() { return CameraFollowedVehicle(); }
int CQControlWorld::LookDirection() { return CameraLookDirection(); }
int CQControlWorld::CurrentCameraType() { return CameraCurrentType(); }
bool CQControlWorld::CurrentCameraIsFollow() { return CameraCurrentIsFollow(); }
void CQControlWorld::SetCurrentCameraTorsoRelative(bool on) { CameraSetCurrentTorsoRelative(on); }
bool CQControlWorld::HasHud(CQVehicle* v) { return HudPresent(v); }
bool CQControlWorld::ZoomLocked(CQVehicle* v) { return HudZoomLocked(v); }
bool CQControlWorld::ZoomShown(CQVehicle* v) { return HudZoomShown(v); }
void CQControlWorld::ShowZoom(CQVehicle* v, bool show) { HudZoomShow(v, show); }
void CQControlWorld::RunTriggers(CQAiParams* params, CQVehicle* v) { AiParamsRunTriggers(params, v); }
bool CQControlWorld::PlainJumpJets() { return GamePlainJumpJets(); }
float CQControlWorld::WorldGravity() { return GameWorldGravity(); }
bool CQControlWorld::ThrottleConst() { return GameThrottleConst(); }

namespace {

CQControlWorld gDefaultWorld;
CQControlWorld* gWorld = &gDefaultWorld;

constexpr int kStateFallen1 = 12, kStateFallen2 = 13;
constexpr int kCueZoom = 23;

// Held commands polled each frame.
constexpr int32_t kCmdTurnLeft = 2, kCmdTurnRight = 3, kCmdPitchUp = 4, kCmdPitchDn = 5, kCmdTwistLeft = 8,
                  kCmdTwistRight = 9, kCmdJJUp = 12, kCmdJJForward = 13, kCmdJJBackward = 14, kCmdJJLeft = 15,
                  kCmdJJRight = 16, kCmdJJRotLeft = 17, kCmdJJRotRight = 18, kCmdReticuleZoom = 20,
                  kCmdThrottleUp = 24, kCmdThrottleDn = 25, kCmdThrottleRev = 26, kCmdThrottle1 = 27,
                  kCmdThrottle0 = 36, kCmdTrigger1 = 62, kCmdLookLeft = 106, kCmdLookRight = 107, kCmdLookUp = 108,
                  kCmdLookDown = 109, kCmdLookFront = 110;

bool active(int32_t command) { return qInCmdIsActive(command) != 0; }

// Smooths value toward target at rate, snapping once within 0.05.
void approach(float* value, float target, float rate, float dt) {
  *value += (target - *value) * rate * dt;
  // Without the snap the value would only creep toward its target; the player's Update tests jump
  // == 0.0f exactly, so zero has to be reached.
  if (std::fabs(target - *value) < 0.05f) *value = target;
}

bool downOrFallen(CQVehicle* v) {
  const int state = gWorld->State(v);
  return gWorld->IsShutDown(v) || state == kStateFallen1 || state == kStateFallen2;
}

// A row of the axis table over this frame's joystick and mouse.
float axisValue(int32_t row) { return AxisMapValue(row, qInGetJoyState(), qInGetMouseState()); }
float rawValue(int32_t row) { return AxisMapValueRaw(row, qInGetJoyState(), qInGetMouseState()); }

}  // namespace

CQControlWorld* ControlWorld() { return gWorld; }
// Null restores the default world, so gWorld is never null. The pointer is only borrowed and must
// outlive its use here.
void ControlSetWorld(CQControlWorld* world) { gWorld = world ? world : &gDefaultWorld; }

// The share of a gap left after x = rate * time. Shares multiply, so two half-length frames decay
// exactly as much as one whole frame.
float ControlDecay(float x) { return std::exp(-x); }

// ---- CQTrovController --------------------------------------------------------------

CQTrovController::CQTrovController() = default;

// For the throttle only the target drops to zero: the current value eases down in later Updates,
// and reversed keeps its setting.
void CQTrovController::Reset() {
  SetThrottle(0.0f);
  SetTurn(0.0f);
  SetJump(0.0f);
  SetJetForward(0.0f);
  SetJetSideways(0.0f);
}

// The sign picks the direction flag, but zero leaves it alone, so a vehicle that stops in reverse
// takes its next preset in reverse too.
void CQTrovController::SetThrottle(float value) {
  throttleTarget = std::clamp(value, -1.0f, 1.0f);
  if (value > 0.0f) reversed = false;
  else if (value < 0.0f) reversed = true;
}

void CQTrovController::StopAll() {
  jetSideways = jetForward = pitch = turn = 0.0f;
  SetThrottle(0.0f);
  SetTurn(0.0f);
  SetJump(0.0f);
  trigger = false;
  SetTrigger(false);
}

// Clears current values together with their targets, so Update finds no gap to ease across. The
// throttle is left running; ClearInputs stops that as well.
void CQTrovController::ClearSteering() {
  jetSideways = jetForward = twist = pitch = lookTwist = lookPitch = 0.0f;
  turnTarget = turn = jumpTarget = jump = 0.0f;
}

void CQTrovController::ClearInputs() {
  ClearSteering();
  throttleTarget = throttle = 0.0f;
}

int CQTrovController::Update(float dt) {
  CQVehicle* v = vehicle;
  if (gWorld->IsShutDown(v)) {
    ClearInputs();
    return 1;
  }
  if (throttleTarget != throttle) {
    if (std::fabs(throttleTarget - throttle) < 0.009f) {
      throttle = throttleTarget;
    } else {
      // Chosen by magnitude, not direction: going from 0.5 to -0.8 uses the acceleration rate,
      // from 0.8 to -0.5 the deceleration rate.
      const float rate =
          std::fabs(throttle) > std::fabs(throttleTarget) ? gWorld->DecelerationRate(v) : gWorld->AccelerationRate(v);
      // h is the share of the old value that survives the frame. With rate 2 and dt 0.1 it is
      // about 0.82, so a start from 0 toward 1 reaches 0.18.
      const float h = ControlDecay(rate * dt);
      throttle = throttleTarget * (1.0f - h) + throttle * h;
    }
  }
  if (turnTarget != turn) {
    float rate = gWorld->TurnResponse(v);
    if (modeFlags & kControlJoystick) rate *= 2.0f;
    turn += dt * rate * (turnTarget - turn);
    if (std::fabs(turnTarget - turn) < 0.05f) turn = turnTarget;
  }
  if (jumpTarget != jump) approach(&jump, jumpTarget, jumpTarget == 0.0f ? 9.0f : 7.0f, dt);
  return 1;
}

// Only an automatic axis table is replaced, so a layout the player loaded survives a mode change.
// The joystick wins if both flags are set, and with neither the table stays as it is. A held
// throttle preset is released and may decay again.
void CQTrovController::SetMode(int32_t flags) {
  modeFlags = flags;
  presetActive = false;
  if (gAxisTable.automatic) {
    if (flags & kControlJoystick) AxisApplyJoystickLayout();
    else if (flags & kControlMouse) AxisApplyMouseLayout();
  }
  qInJoyEnable();
}

// Switches the view and may fall back to another one: 1 needs the followed vehicle seen through
// camera type 1, and 2 and 3 are refused in joystick mode. View 0 never falls back, so the
// recursion ends there at the latest.
void CQTrovController::SelectView(int32_t mode) {
  CQVehicle* v = vehicle;
  if (viewMode == 0 || viewMode == 1) {
    qInMouseSetNormPos(0.0f, 0.0f);
    // Pairs with the 8.0 set on entering view 1. It also runs on the fallback from 1 to 2, because
    // viewMode is already 1 by then.
    if (viewMode == 1) gWorld->SetCameraOrientationRate(v, 1, 6.0f);
  }
  viewMode = mode;
  const bool followed = v && gWorld->FollowedVehicle() == v;
  switch (mode) {
    case 0:
      gWorld->ShowCockpit(v);
      if (followed && gWorld->CurrentCameraIsFollow()) gWorld->SetCurrentCameraTorsoRelative(true);
      break;
    case 1:
      gWorld->ShowCockpit(v);
      gWorld->SetCameraOrientationRate(v, 1, 8.0f);
      if (!followed || gWorld->CurrentCameraType() != 1) {
        SelectView(2);  // which tells the torso
        return;
      }
      gWorld->SetCurrentCameraTorsoRelative(true);
      break;
    case 2:
    case 3:
      if (modeFlags & kControlJoystick) {
        // The nested call finishes the switch, including the torso setting, so this one must
        // return without repeating it.
        SelectView(0);
        return;
      }
      gWorld->ShowCockpit(v);
      if (followed && gWorld->CurrentCameraIsFollow()) gWorld->SetCurrentCameraTorsoRelative(true);
      break;
    default:
      break;
  }
  gWorld->SetTorsoFreeLook(v, viewMode == 1);
}

// ---- CQPlayerTrovController --------------------------------------------------------

CQPlayerTrovController::CQPlayerTrovController(int32_t flags) : params_(AiParamsCreate()) { modeFlags = flags; }

// Clearing instance_ keeps Instance() from handing out a deleted object and lets a later Get build
// a new one.
CQPlayerTrovController::~CQPlayerTrovController() {
  AiParamsDestroy(params_);
  if (instance_ == this) instance_ = nullptr;
}

// Returns the single player controller, creating it on first use. The first call only stores the
// flags; SetMode, with its axis layout and joystick enabling, runs only when the instance already
// exists.
CQPlayerTrovController* CQPlayerTrovController::Get(int32_t flags) {
  if (instance_) {
    instance_->SetMode(flags);
    return instance_;
  }
  TrovCommandBind();
  instance_ = new CQPlayerTrovController(flags);
  return instance_;
}

// Keeps the instance for reuse, dropping its triggers and reverse setting; Destroy is what deletes
// it.
void CQPlayerTrovController::Release() {
  if (!instance_) return;
  AiParamsClearTriggers(instance_->params_);
  instance_->reversed = false;
}

void CQPlayerTrovController::Destroy() { delete instance_; }

void CQPlayerTrovController::SetParameters(const CQAiParams* parameters) { AiParamsCopy(params_, parameters); }

void CQPlayerTrovController::RunTriggers() { gWorld->RunTriggers(params_, vehicle); }

void CQPlayerTrovController::ClearInputs() {
  CQTrovController::ClearInputs();
  cursor = {};
}

void CQPlayerTrovController::ClearSteering() {
  CQTrovController::ClearSteering();
  cursor = {};
}

// Fills the raw inputs from the mapped axes. A row without a source leaves its input at the zero
// Update has just set. Mouse twist and pitch are handled by view mode, but only if both rows use
// the mouse; any other mix takes the joystick path.
void CQPlayerTrovController::ReadAxes(float dt) {
  const int look = gWorld->LookDirection();
  QAxisRow rows[kAxisRows];
  // Sources are masked in a copy, so the real mapping is still there when a joystick is attached
  // again.
  std::copy(std::begin(gAxisTable.rows), std::end(gAxisTable.rows), rows);
  // A joystick axis reads nothing while no joystick is attached: its centred
  // value would otherwise count as a held half throttle.
  if (!qInHasJoystick())
    for (QAxisRow& r : rows)
      if (r.source < kAxisSourceMouseX) r.source = kAxisSourceNone;
  if (rows[kAxisLR].source) inTurn = axisValue(kAxisLR);
  if (rows[kAxisThrottle].source) inThrottle = reversed ? -axisValue(kAxisThrottle) : axisValue(kAxisThrottle);
  if (rows[kAxisTwist].source >= kAxisSourceMouseX && rows[kAxisPitch].source >= kAxisSourceMouseX) {
    // Dividing by dt turns this frame's mouse travel into a rate, which approach multiplies by dt
    // again. From rest at rate 6, a raw 0.1 adds -0.26 * 6 * 0.1 = -0.156 of twist at any frame
    // length. dt must not be zero.
    const float k1 = -0.26f / dt, k2 = -0.16f / dt;
    switch (viewMode) {
      case 0:
        cursor = {};
        inTwist = rawValue(kAxisTwist) * k1;
        inPitch = rawValue(kAxisPitch) * k2;
        break;
      case 1:
        cursor = {};
        inLookTwist = rawValue(kAxisTwist) * k1 * 1.5f;
        inLookPitch = rawValue(kAxisPitch) * k2 * 1.5f;
        break;
      case 2: {
        const float a = axisValue(kAxisTwist), b = axisValue(kAxisPitch);
        // The delta is old minus new, so it must be taken before x is overwritten: moving from 0.2
        // to 0.5 gives -0.3.
        cursor.dx = cursor.x - a;
        cursor.x = a;
        cursor.dy = cursor.y - b;
        cursor.y = b;
        break;
      }
      case 3:
        inTwist = rawValue(kAxisTwist) * k1;
        inPitch = rawValue(kAxisPitch) * k2;
        // The mouse steers the torso here, so the pointer is put back each frame to where view 2
        // left the cursor.
        qInMouseSetNormPos(cursor.x, cursor.y);
        break;
      default:
        break;
    }
  } else {
    if (rows[kAxisTwist].source) inTwist = std::clamp(axisValue(kAxisTwist), -1.0f, 1.0f);
    if (rows[kAxisPitch].source) inPitch = std::clamp(axisValue(kAxisPitch), -1.0f, 1.0f);
    if (viewMode == 1) {
      inLookTwist = inTwist;
      inLookPitch = inPitch;
      inTwist = inPitch = 0.0f;
    }
    // Axis pitch moves the cursor as a speed: full pitch for 0.1 seconds shifts it by 0.5. Pitch
    // keys have no part in this, since Update reads them later, and in view 1 inPitch is already
    // zero.
    cursor.y = look == 0 || look == 1 ? std::clamp(cursor.y - 5.0f * inPitch * dt, -1.0f, 1.0f) : 0.0f;
  }
  if (!qInHasJoystick()) return;
  // The lever takes over only once it moves.
  if (!throttleAxisEngaged) {
    // lastThrottleAxis still holds the resting position after a key or preset disengages the
    // lever. A lever left at 0.6 therefore reads as no input until its value changes.
    if (inThrottle != lastThrottleAxis) {
      throttleAxisEngaged = true;
      lastThrottleAxis = inThrottle;
    } else {
      inThrottle = 0.0f;
    }
  } else {
    lastThrottleAxis = inThrottle;
  }
  const QInJoyState* s = qInGetJoyState();
  const int32_t hat = s ? static_cast<int32_t>(s->pov[0]) : -1;
  // Acts only when the hat changes, so holding it invokes one command.
  if (hat == lastHat || viewMode == 1) return;
  lastHat = hat;
  // Centred, or no joystick state (-1). lastHat is stored before this return so that pressing the
  // same direction again counts as new.
  if ((hat & 0xFFFF) == 0xFFFF) return;
  int32_t command;
  // The hat angle is in hundredths of a degree clockwise from forward, and diagonals count as
  // right or left. Pressing toward the current look direction returns to the front: 9000 looks
  // right, or front if already looking right.
  if (hat < 4500 || hat > 31500) command = look == 4 ? kCmdLookFront : kCmdLookDown;
  else if (hat <= 13500) command = look == 0 ? kCmdLookFront : kCmdLookRight;
  else if (hat < 22500) command = look == 5 ? kCmdLookFront : kCmdLookUp;
  else command = look == 1 ? kCmdLookFront : kCmdLookLeft;
  qInCmdInvoke(command);
}

// Order matters: axes first, then keys that override them, then clamping, then targets. While the
// vehicle is down or fallen no input is read, but the base Update still runs.
int CQPlayerTrovController::Update(float dt) {
  CQVehicle* v = vehicle;
  if (v && !downOrFallen(v)) {
    RunTriggers();
    inThrottle = inTurn = inPitch = inTwist = inLookPitch = inLookTwist = inJump = inJetSideways = inJetForward = 0;
    const bool hud = gWorld->FollowedVehicle() == v && gWorld->HasHud(v);
    ReadAxes(dt);
    // The step is added to the target once per frame, so about forty frames go from stop to full.
    // Touching these keys takes control from both the lever and a preset.
    if (active(kCmdThrottleUp) || active(kCmdThrottleDn)) {
      inThrottle = active(kCmdThrottleUp) ? 0.025f : -0.025f;
      throttleAxisEngaged = false;
      presetActive = false;
    }
    if (active(kCmdTurnLeft)) inTurn = 1.0f;
    else if (active(kCmdTurnRight)) inTurn = -1.0f;
    if (gWorld->JumpJetCount(v) > 0) {
      if (active(kCmdJJUp)) inJump = 1.0f;
      if (!gWorld->PlainJumpJets()) {
        // Directional jets also lift, so no separate up key is needed. With plain jump jets only
        // the up command counts.
        if (active(kCmdJJForward)) inJump = 1.0f, inJetForward = 1.0f;
        else if (active(kCmdJJBackward)) inJump = 1.0f, inJetForward = -1.0f;
        if (active(kCmdJJLeft)) inJump = 1.0f, inJetSideways = -1.0f;
        else if (active(kCmdJJRight)) inJump = 1.0f, inJetSideways = 1.0f;
        if (gWorld->IsJumping(v)) {
          if (active(kCmdJJRotLeft)) inTurn = 1.0f;
          else if (active(kCmdJJRotRight)) inTurn = -1.0f;
        }
      }
    }
    if (hud && !gWorld->ZoomLocked(v)) {
      const bool want = active(kCmdReticuleZoom);
      // Compares with what is on screen, so the cue plays on a change and not throughout the hold.
      if (want != gWorld->ZoomShown(v)) {
        gWorld->PlayCue(v, kCueZoom, 1.0f);
        gWorld->ShowZoom(v, want);
      }
    }
    const bool autoReturn = gWorld->TorsoAutoReturn(v);
    if (active(kCmdTwistLeft)) inTwist = autoReturn ? 1.0f : 1.5f;
    else if (active(kCmdTwistRight)) inTwist = autoReturn ? -1.0f : -1.5f;
    if (active(kCmdPitchUp)) inPitch = 1.0f;
    else if (active(kCmdPitchDn)) inPitch = -1.0f;
    trigger = active(kCmdTrigger1);
    // ReadAxes leaves throttle and turn unclamped. Twist is not limited here, because the keys ask
    // for up to 1.5 and fast mouse travel may exceed 1.
    inThrottle = std::clamp(inThrottle, -1.0f, 1.0f);
    inTurn = std::clamp(inTurn, -1.0f, 1.0f);
    inJump = std::clamp(inJump, 0.0f, 1.0f);
    throttleDecay = !gWorld->ThrottleConst();
    if (throttleAxisEngaged) {
      // Assigned directly because SetThrottle would update reversed, which ReadAxes uses to sign
      // the lever. A reading of -0.6 in reverse gives 0.6, which would clear the flag and flip the
      // sign every frame.
      throttleTarget = inThrottle;
    } else if (inThrottle == 0.0f && throttleDecay && !presetActive) {
      // Without input the target roughly halves each second, then drops to zero below 0.05.
      // Presets and the constant-throttle option skip this.
      throttleTarget *= ControlDecay(0.7f * dt);
      if (std::fabs(throttleTarget) < 0.05f) throttleTarget = 0.0f;
    } else {
      SetThrottle(throttleTarget + inThrottle);
    }
    SetTurn(inTurn);
    // Runs only as a jump begins, while jump is still exactly zero.
    if (jump == 0.0f && inJump != 0.0f) SetJumpNow(gWorld->DivideByUnitFactor(gWorld->WorldGravity()));
    SetJump(inJump);
    // The base Update eases only throttle, turn and jump, so torso and look values are smoothed
    // here.
    approach(&pitch, inPitch, 6.0f, dt);
    approach(&twist, inTwist, autoReturn ? 1.0f : 6.0f, dt);
    approach(&lookPitch, inLookPitch, 6.0f, dt);
    approach(&lookTwist, inLookTwist, 6.0f, dt);
    jetSideways = inJetSideways;
    jetForward = inJetForward;
  }
  return CQTrovController::Update(dt);
}

void CQPlayerTrovController::HandleCommand(int32_t command) {
  CQVehicle* v = vehicle;
  if (!v || !gWorld->IsTrov(v) || downOrFallen(v)) return;
  static constexpr float kPresets[] = {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
  if (command == kCmdThrottleRev) {
    // Negating a moving throttle flips reversed through its sign. At a standstill there is no sign
    // to use, so the flag is toggled directly.
    if (throttleTarget != 0.0f) SetThrottle(-throttleTarget);
    else reversed = !reversed;
  } else if (command >= kCmdThrottle1 && command <= kCmdThrottle0) {
    // Ids run from 27 to 36, so kCmdThrottle1 is a stop, id 30 gives 0.4 and kCmdThrottle0 is full
    // throttle.
    const float value = kPresets[command - kCmdThrottle1];
    SetThrottle(reversed ? -value : value);
    // Keeps the target from decaying until a throttle key or SetMode clears it; the lever must
    // move before it takes over again.
    presetActive = true;
    throttleAxisEngaged = false;
  }
}

// ---- commands ----------------------------------------------------------------------

void TrovCommandBind() {
  // Inclusive id ranges. Purely held commands such as turning (2, 3) and throttle up and down (24,
  // 25) are absent because Update polls them.
  static constexpr int32_t kRanges[][2] = {{6, 7},     {19, 23},   {26, 60},   {63, 83},   {85, 104},
                                           {106, 113}, {115, 115}, {118, 118}, {123, 127}, {154, 154},
                                           {161, 161}, {169, 169}, {173, 174}};
  for (const auto& r : kRanges)
    for (int32_t id = r[0]; id <= r[1]; ++id) qInCmdSetHandler(id, TrovCommandDispatch);
}

// The player controller goes first and acts only on reverse and presets. The followed vehicle then
// gets the same command, even if it is not the one the player drives. Either may be absent.
void TrovCommandDispatch(int32_t command) {
  if (CQPlayerTrovController* player = CQPlayerTrovController::Instance()) player->HandleCommand(command);
  if (CQVehicle* followed = gWorld->FollowedVehicle()) followed->HandleCommand(command);
}
