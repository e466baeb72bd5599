// The Trov's per-frame update: controller input, the gait machine and its
// motions, turning, jump jets, landings, falls and getting up.
#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "ForceFeedback.h"
#include "GameState.h"
#include "Trov.h"
#include "TrovAnim.h"
#include "TrovConfig.h"
#include "TrovController.h"
#include "TrovData.h"
#include "TrovDead.h"
#include "TrovParts.h"
#include "TrovSkis.h"
#include "Weapon.h"
#include "qutl_misc.h"

namespace {
// The position in this table is the state number that the rest of the code compares as a plain
// integer, so entries must keep their order. State 14 has no entry and is reported as "unknown".
constexpr const char* kStateNames[14] = {"limp", "stand", "stand_step", "step", "step_walk", "walk", "walk_trot",
                                         "trot", "trot_run",  "run",   "dead",       "falling", "fallenback", "fallenfront"};
enum { kStep = kTrovMotionStep, kWalk = kTrovMotionWalk, kTrot = kTrovMotionTrot, kRun = kTrovMotionRun };
float signOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }
// An empty range gives 1, the fully blended end, instead of dividing by zero.
float ratio(float num, float den) { return den != 0.0f ? std::clamp(num / den, 0.0f, 1.0f) : 1.0f; }
}  // namespace

const char* TrovStateName(int state) { return state >= 0 && state < 14 ? kStateNames[state] : "unknown"; }

// The penalties multiply. Heat 0.9 gives 0.6 / 0.9 = 0.667, wading brings that to 0.4 and
// reversing to 0.24. Heat alone cannot push the factor below 0.6, which it reaches at heat 1.0.
float TrovSpeedFactorGoal(float heat, bool inWater, bool reverse) {
  float d = 1.0f;
  if (heat > 0.6f) d = std::clamp(d * 0.6f / heat, 0.6f, 1.0f);
  if (inWater) d *= 0.6f;
  if (reverse) d *= 0.6f;
  return d;
}

// K is the size of the speed share and L the same share with its sign. Neighbouring gaits overlap
// in the table, and each overlap becomes a blend of the two. The tests run from slow to fast and
// check only an upper bound, so the table's limits must rise in the order they are tested.
QTrovGait TrovChooseGait(const CQGaitTableRow t[13], float K, float L, bool stand, bool legLost, bool haveLimp,
                         float limpFactor) {
  QTrovGait g;
  g.argument = L;
  if (legLost && haveLimp && stand) return g;
  // Limping replaces every gait from the walk upwards. Below the walk's minimum a Trov with a lost
  // leg still uses the step.
  if (legLost && haveLimp && K >= t[kWalk].min) {
    g.state = 0;
    g.motion = 11;
    g.mix = std::min(limpFactor, 0.6f);
    return g;
  }
  if (stand) return g;
  if (K < t[kWalk].min) {
    g.state = 3;
    g.motion = kStep;
    // The sign of L matters here: 0.1 gives 1.25, -0.1 gives 0.75, and stepping with no ground
    // speed plays at 1.0.
    g.argument = (0.4f + L) * 2.5f;
  } else if (K < t[kStep].max) {
    g.state = 4;
    g.motion = 8;
    // With a walk minimum of 0.2 and a step maximum of 0.3, K = 0.25 gives an even mix of 0.5.
    g.mix = ratio(K - t[kWalk].min, t[kStep].max - t[kWalk].min);
  } else if (K < t[kTrot].min) {
    g.state = 5;
    g.motion = kWalk;
  } else if (K < t[kWalk].max) {
    g.state = 6;
    g.motion = 9;
    g.mix = ratio(K - t[kTrot].min, t[kWalk].max - t[kTrot].min);
  } else if (K < t[kRun].min) {
    g.state = 7;
    g.motion = kTrot;
  } else if (K < t[kTrot].max) {
    g.state = 8;
    g.motion = 10;
    g.mix = ratio(K - t[kRun].min, t[kTrot].max - t[kRun].min);
  } else {
    g.state = 9;
    g.motion = kRun;
  }
  return g;
}

// Speed costs turning: at half throttle 0.6 of the handling rate T remains, at full throttle 0.2.
float TrovYawRate(float u, float a, float T) { return u * (1.0f - a * 0.8f) * T; }

// Falling is negative velocity, so -40 gives 0.5 and an upward velocity gives 0. The held flag is
// taken before the clamp, because afterwards a fall faster than 80 could not be told from one at
// exactly 80.
float TrovLandingImpact(float verticalVelocity, bool* held) {
  const float i = -verticalVelocity / 80.0f;
  if (held) *held = i > 1.0f;
  return std::clamp(i, 0.0f, 1.0f);
}

// Impacts up to 0.7 cost nothing; an impact of 0.8 costs 0.004.
float TrovLandingLegDamage(float impact) { return impact > 0.7f ? impact * 0.005f : 0.0f; }

// Decides whether an entry still waiting in the queue makes sense once the animation before it has
// ended. UpdateQueuedAnimation drops entries from the front until one passes.
bool TrovQueueKeeps(int a, int state, int justFinished, bool wrecked, bool haveAnimation) {
  if (!haveAnimation) return false;
  const bool downOrDead = state == 10 || state == 11 || state == 12 || state == 13;
  switch (a) {
    case kTrovOneShotFallF:
    case kTrovOneShotFallB:
    case kTrovOneShotCollapseL:
    case kTrovOneShotCollapseR:
      return !downOrDead;
    // Each landing follows its own fall only, so a Trov on its back never
    // plays the forward landing and ends on its front.
    case kTrovOneShotLandF:
      // The second test matters for a wreck: its fall has already set state 10, yet the landing
      // must still play.
      return state == 11 || justFinished == kTrovOneShotFallF;
    case kTrovOneShotLandB:
      return state == 11 || justFinished == kTrovOneShotFallB;
    case kTrovOneShotGetUpF:
    case kTrovOneShotGetUpB:
      return !wrecked && (state == 12 || state == 13) && justFinished != kTrovOneShotGetUpF &&
             justFinished != kTrovOneShotGetUpB;
    default:
      return false;
  }
}

// UpdateQueuedAnimation applies this when an animation starts, not when it ends, so a Trov counts
// as fallen from the first frame of its landing. The get-ups leave the state alone; standing is
// set only when they finish.
int TrovStateAfterAnimation(int a, bool wrecked, int state) {
  switch (a) {
    case kTrovOneShotFallF:
    case kTrovOneShotFallB:
      return wrecked ? 10 : 11;
    case kTrovOneShotLandF:
      return wrecked ? 10 : 13;
    case kTrovOneShotLandB:
      return wrecked ? 10 : 12;
    case kTrovOneShotCollapseL:
    case kTrovOneShotCollapseR:
      return 10;
    default:
      return state;
  }
}

// The result is the share of a full tank burned per second. 50 tons on 5 jets burn 0.1, which
// empties the tank in ten seconds; more jets make it last longer.
float TrovBurnRate(float tonnage, int jets) { return jets > 0 ? tonnage / (static_cast<float>(jets) * 100.0f) : 0.0f; }

// Rises in a straight line from 3.76 at 10 tons to 15.04 at 100 tons; lighter Trovs count as 10
// tons.
float TrovStabilityThreshold(float tonnage) { return 3.76f + 11.28f * (std::max(tonnage, 10.0f) - 10.0f) / 90.0f; }

// The share of speed lost to a limp. Between the two limits it falls evenly and meets both ends
// without a jump: h = 0.3125 gives 0.65.
float TrovLegDamageFactor(float h, bool legLost) {
  if (!legLost) return 0.0f;
  if (h < 0.125f) return 1.0f;
  if (h >= 0.5f) return 0.3f;
  return 1.0f - (0.7f / 0.375f) * (h - 0.125f);
}

bool TrovFootMarkReached(float phase, float loop, const float marks[2], float tolerance, int* foot) {
  for (int i = 0; i < 2; ++i) {
    float d = std::fabs(phase - marks[i]);
    // The phase wraps, so the distance is also measured across the end of the loop. In a loop of
    // 1.0, phase 0.98 and a mark at 0.01 are 0.03 apart, not 0.97.
    if (loop > 0.0f) d = std::min(d, loop - d);
    if (d <= tolerance) {
      if (foot) *foot = i;
      return true;
    }
  }
  return false;
}

// ---- the Trov ----

bool CQTrov::Wrecked() const {
  // A part that is absent does not count as destroyed.
  const auto gone = [](const CQTrovPart* p) { return p && p->IsDestroyed(); };
  return state == 10 || !alive || gone(head) || gone(torso) || gone(leftLeg) || gone(rightLeg);
}

// Input comes first, then the gait or the queued animation sets the local velocity, turning
// adjusts it, and only then is the placement moved and corrected by collisions. Weapons, heat and
// the network follow the final placement.
void CQTrov::Update(float dt) {
  frameStep = dt;
  ++frameCount;
  // Lift lasts one frame; UpdateJumpJets must grant it anew each time.
  jetLift = 0.0f;
  UpdatePowerDown();
  age += dt;
  // ClearCameraFocus sets state 14 and SetCameraFocus restores the earlier state. Until then only
  // the power-down, the age and the frame count advance.
  if (state == 14) return;
  if (narcTimer > 0.0f) narcTimer -= dt;
  const bool dead = state == 10 || !alive;
  // A dead Trov with animations still queued goes on through the frame, so its fall or collapse
  // plays out before the hand-over.
  if (dead && animationQueue.empty()) {
    // From now on the dead list handles the wreck.
    flag = 0;
    DeadTrovAdd(this);
    return;
  }
  if (!dead && controller && controller->Update(dt) == 0) return;
  // A controller that asks to be swapped (the closing command screen) names its successor.
  if (CQTrovController* c = !dead && controller ? controller->AsTrovController() : nullptr)
    if (c->swapRequest) controller = c->GetReplacement();
  // The yaw rate dies away; only the legs slide a Trov sideways in the air.
  float& w = angularVelocity.y;
  // This decay shows only on frames without turn input, since UpdateMovement overwrites the rate
  // later in the frame. The cut-off at 0.05 ends the tail of the decay.
  w -= w * 3.0f * dt;
  if (std::fabs(w) < 0.05f) w = 0.0f;
  angularVelocity.x = angularVelocity.z = 0.0f;
  // Clearing the sideways speed each grounded frame also keeps the pivot correction in
  // UpdateMovement, which adds to it, from piling up.
  if (!airborne) localVelocity.x = 0.0f;
  if (animationQueue.empty())
    UpdateGait(dt);
  else
    UpdateQueuedAnimation(dt);
  // The queue is tested again because the step above may have emptied it or, through a knockback,
  // queued a fall.
  if (animationQueue.empty() && Fallen() && !IsShutDown()) {
    // The timer starts at 5 seconds when a landing finishes. Once it has run out, getting up is
    // tried each frame until it is queued; a remote Trov does not get up from here.
    fallTimer -= dt;
    if (!remote && fallTimer < 0.0f) TryGetUp();
  }
  // Fuel returns at half the burn rate and only on the ground, so a tank that lasts 10 seconds
  // needs 20 to refill.
  if (thrusting)
    jetFuel -= dt * burnRate;
  else if (!airborne && jetFuel < 1.0f)
    jetFuel += dt * burnRate * 0.5f;
  jetFuel = std::clamp(jetFuel, 0.0f, 1.0f);
  if (!Fallen() && animationQueue.empty()) {
    // Must follow UpdateGait, which sets the forward speed that the pivot correction is added to.
    UpdateMovement(dt);
    UpdateTorsoSway(dt);
  }
  // Stops the Trov after everything above has written its velocities and before the placement uses
  // them.
  if (IsShutDown()) {
    angularVelocity = {0, 0, 0};
    localVelocity = {0, 0, 0};
  }
  MovePlacement(dt);
  // Collisions correct the placement the frame moved to.
  if (!collision.Frame(this, worldSource ? worldSource() : nullptr) && matrix) {
    // MovePlacement advances savedMatrix and copies it into matrix, so a position changed only in
    // matrix would be lost next frame.
    savedMatrix.m[9] = matrix->m[9];
    savedMatrix.m[11] = matrix->m[11];
  }
  // The push of a collision decays; driving against it is slowed.
  if (skis && controller && velocity.x * push.x + velocity.z * push.z < 0.0f)
    controller->SetThrottle(controller->GetThrottle() * 0.6f);
  for (float* c : {&push.x, &push.y, &push.z}) *c += (0.0f - *c) * 4.5f * dt;
  if (std::fabs(push.x) < 0.01f) push.x = 0.0f;
  if (std::fabs(push.z) < 0.01f) push.z = 0.0f;
  TrackTargetVelocity(dt);
  // The brain's trigger reaches the weapon groups here, once a frame.
  if (CQTrovController* c = controller ? controller->AsTrovController() : nullptr) triggerByte = c->trigger ? 1 : 0;
  WeaponGroupsUpdate(weaponGroups, triggerByte, dt);
  UpdateAntiMissile(GamePlayerVehicle());
  UpdateHeat(dt);
  // Knockback fades out.
  if (knockbackSize > 0.0f) {
    // The size shrinks by 6 per second and the vector is scaled to match, which keeps its
    // direction. A size of 3 with a step of 0.05 becomes 2.7, a scale of 0.9.
    const float k = knockbackSize - 6.0f * dt;
    if (k < 0.2f) {
      knockback = {0, 0, 0};
      knockbackSize = 0.0f;
    } else {
      const float s = k / knockbackSize;
      knockback = {knockback.x * s, knockback.y * s, knockback.z * s};
      knockbackSize = k;
    }
  }
  // The player's own Trov tells the other players what it does (a remote
  // player's vehicle follows what they told).
  if (remote || IsPlayer()) NetworkTick(dt);
}

void CQTrov::UpdateMovement(float) {
  if (!controller) return;
  const float u = controller->GetTurn();
  if (u == 0.0f) return;
  const float a = airborne ? 1.0f : std::fabs(controller->GetThrottle());
  // The factor 0.99 leaves the forced throttle just short of the walk's minimum.
  const float walkMin = gaitTable[kWalk].min * 0.99f;
  // A Trov walks while it turns.
  if (a < walkMin) controller->SetThrottle(controller->IsReversed() ? -walkMin : walkMin);
  const float yaw = TrovYawRate(u, a, handling[1]);
  angularVelocity = {0.0f, yaw, 0.0f};
  // Turning about the planted foot keeps that foot where it stands.
  const int pivot = (detailFlags & kTrovDetailPivot) ? GetPivotLeg() : -1;
  if (pivot >= 0) {
    CQTrovFootPart* f = GetFoot(pivot);
    if (f) {
      const QVec3 r = f->Translation();
      // Yaw would swing a foot at r with velocity (yaw * r.z, -yaw * r.x); the body gets the
      // opposite. With yaw 0.5 and the foot at x = 2, z gains 1.0.
      localVelocity.x += -yaw * r.z;
      localVelocity.z += yaw * r.x;
    }
  }
}

// The orientation is turned first, because the local velocity is rotated into the world by the new
// heading. The exponential takes half the angle, as quaternions do, and normalizing stops rounding
// errors from building up. Only x (m[9]) and z (m[11]) are advanced here, not the height.
void CQTrov::MovePlacement(float dt) {
  const float h = dt * 0.5f;
  QVec3 half{angularVelocity.x * h, angularVelocity.y * h, angularVelocity.z * h};
  QQuat q;
  qQuatExp(&half, &q);
  qQuatMultiply(&q, &orientation, &orientation);
  qQuatNormalize(&orientation, &orientation);
  qQuatRotate(&orientation, &localVelocity, &velocity);
  qQuatToMatrix(&orientation, savedMatrix.m);
  savedMatrix.m[9] += dt * velocity.x;
  savedMatrix.m[11] += dt * velocity.z;
  if (matrix) {
    qQuatToMatrix(&orientation, matrix->m);
    matrix->m[9] = savedMatrix.m[9];
    matrix->m[11] = savedMatrix.m[11];
    Refresh();
  }
}

// Only camera 1 is exchanged, for camera 2; -1 means the view stays.
int TrovFallViewCamera(int current) { return current == 1 ? 2 : -1; }

void CQTrov::EnterFallView() {
  if (CameraFollowedVehicle() != this) return;
  const int to = TrovFallViewCamera(CameraCurrentIndex());
  // Leaving early keeps the remembered camera when another fall starts while the fall view is
  // already on.
  if (to < 0) return;
  fallViewReturn = CameraCurrentIndex();
  CameraSelect(to);
}

void CQTrov::LeaveFallView() {
  if (fallViewReturn >= 0 && CameraFollowedVehicle() == this) CameraSelect(fallViewReturn);
  // Forgotten even if the camera has moved to another vehicle, so a later get-up does not switch
  // back to a stale view.
  fallViewReturn = -1;
}

int CQTrov::GetPivotLeg() const {
  if (airborne || !skis) return -1;
  return 0;
}

void CQTrov::UpdateGait(float dt) {
  if (Fallen() || IsShutDown() || !controller) return;
  const bool wading = FeetInWater();
  if (wading != (feedbackWater != 0)) {
    feedbackWater = wading ? 1 : 0;
    if (CQForceFeedback* ff = Feedback()) ff->SetWater(wading);
  }
  const float goal = TrovSpeedFactorGoal(heat, wading, controller->GetThrottle() < 0.0f);
  if (!limping)
    speedFactor += (goal - speedFactor) * 0.6f * dt;
  else
    speedFactor = std::min(gaitTable[kWalk].max, gaitTable[kTrot].min);
  const float t = controller->GetThrottle();
  float K = std::fabs(t) * speedFactor;
  float L = t * speedFactor;
  // Uses the same limit as SetCrouch, so a Trov that speeds up past the step rises by itself.
  if (crouching && K > gaitTable[kStep].max) SetCrouch(false);
  const float target = controller->GetThrottleTarget();
  // Starting to walk waits for a foot of the step to plant.
  if (motion <= kStep && K >= gaitTable[kWalk].min && motions[kStep]) {
    CQTrovBodyMotion* s = motions[kStep];
    const float loop = s->loopTime;
    const float phase = loop > 0.0f ? std::fmod(s->currentTime * std::max(s->Rate(), 0.0f), loop) : 0.0f;
    // The tolerance is 1.25 frames of motion to either side of the mark, so a mark lying between
    // two frames is not missed.
    if (!TrovFootMarkReached(phase, loop, s->stepMarkers, 1.25f * dt * std::max(s->Rate(), 0.0f), nullptr)) {
      // Held just under the walk's minimum, the speed makes TrovChooseGait stay with the step; L
      // keeps its direction.
      K = gaitTable[kWalk].min - 0.0001f;
      L = signOf(L) * K;
    }
  }
  const bool turning = controller->GetTurn() != 0.0f;
  bool stand = !turning && (K <= gaitTable[kStep].min || (target == 0.0f && K <= gaitTable[kWalk].min));
  // Once walking, a Trov whose driver still asks for speed keeps walking.
  if (state > 3 && std::fabs(target) >= gaitTable[kStep].max) stand = false;
  QTrovGait g = TrovChooseGait(gaitTable, K, L, stand, limping != 0, motions[11] != nullptr, limpFactor);
  // With gait animation off, standing and limping also become state 5 with the walk motion;
  // ApplyMotion still takes the ground speed from L.
  if (!(detailFlags & kTrovDetailGait)) g = {5, kWalk, 0.0f, L};
  if (g.state >= 5 && g.state != 0)
    ++framesInGait;
  else
    framesInGait = 0;
  // Motion 11 is the limp blend, which LoseLeg and ClearLimp delete. Recording 8 instead keeps the
  // stored index off that slot.
  const int recorded = g.motion == 11 ? 8 : g.motion;
  // Phases are matched only when the motion changes, so the feet carry on from where they were. A
  // step begun from standing is then set back to its start.
  if (recorded != motion && motions[g.motion] && motions[motion]) motions[g.motion]->MatchPhase(*motions[motion]);
  if (g.motion == kStep && motion == kTrovMotionStand && motions[kStep]) motions[kStep]->SetTime(0.0f);
  if (motions[g.motion]) motions[g.motion]->SetBlend(g.mix);
  previousState = state;
  state = g.state;
  motion = recorded;
  ApplyMotion(dt, g.motion, g.argument, L);
}

void CQTrov::ApplyMotion(float dt, int index, float argument, float groundShare) {
  // A share below -1.5 stands for none given.
  if (groundShare < -1.5f) groundShare = argument;
  // The fall is only queued here; this frame still finishes with the current gait.
  if (!airborne && !remote && knockbackSize >= stability.Threshold(GetTonnage())) {
    FallFromImpulse(knockback);
    knockback = {0, 0, 0};
    knockbackSize = 0.0f;
  }
  CQTrovBodyMotion* m = index >= 0 && index < 13 ? motions[index] : nullptr;
  // The body moves at its share of the top speed. A striding gait plays so
  // that its planted foot moves back exactly that fast (speed 1 covers the
  // gait's nominal ground speed), so the feet stay where they planted; a gait
  // in place plays at its speed argument.
  const float ground = std::fabs(groundShare) * maxSpeed;
  if (m) {
    const bool strides = m->valueB > 1.0f && m->nominalSpeed > 0.0f;
    // With a top speed of 30 and a share of 0.5 the ground speed is 15; a gait with nominal speed
    // 10 then plays at 1.5.
    m->SetSpeed(strides ? ground / m->nominalSpeed : std::fabs(argument));
    m->Advance(dt);
  }
  // Forward is negative z in the Trov's own space, hence the minus sign.
  if (state != 1 && state != 0 && state < 10)
    localVelocity.z = -signOf(groundShare) * ground;
  else if (state == 1)
    localVelocity.z = 0.0f;
  // The order matters: the jets set jetLift, the ground contact reads it, and the body is updated
  // last.
  UpdateJumpJets(dt);
  UpdateGroundContact(dt);
  // With gait animation the motion's keys place the feet; without, they keep their rest pose.
  poseMotion = m && (detailFlags & kTrovDetailGait) ? m : nullptr;
  UpdateBody(dt);
  // Cleared so that UpdateBody, when called for a queued animation, does not pose from an earlier
  // gait.
  poseMotion = nullptr;
}

bool CQTrov::UpdateJumpJets(float dt) {
  if (jumpJets <= 0 || !controller) {
    thrusting = 0;
    return false;
  }
  // Taking off needs more than a quarter tank, but jets already in use may run it dry.
  const float need = airborne || thrusting ? 0.0f : 0.25f;
  const float j = controller->GetJump();
  const bool lift = jetFuel > need && j > 0.0f;
  if (lift) jetLift = j * kTrovLift * dt;
  if (airborne) {
    localVelocity.z = std::clamp(localVelocity.z - controller->GetJetForward() * 5.0f * dt, -maxSpeed, maxSpeed);
    localVelocity.x = std::clamp(localVelocity.x + controller->GetJetSideways() * 5.0f * dt, -40.0f, 40.0f);
  }
  if (lift != (thrusting != 0))
    if (CQForceFeedback* ff = Feedback()) ff->SetJets(lift);
  thrusting = lift ? 1 : 0;
  return thrusting != 0;
}

void CQTrov::UpdateGroundContact(float) {
  // The skis solve the feet on the ground in the body's update; a landing is
  // the step from airborne to grounded.
  const bool was = airborne != 0;
  if (skis && jetLift > 0.0f) airborne = 1;
  if (was && !airborne && Chassis() != kTrovChassisWithPlainEffects) OnLanded();
}

void CQTrov::OnLanded() {
  bool held = false;
  const float i = TrovLandingImpact(localVelocity.y, &held);
  if (CQForceFeedback* ff = Feedback()) ff->PlayLanding(std::clamp(i, 0.0f, 1.0f));
  // The throttle takes over the speed carried through the air: z = -15 at a top speed of 30 gives
  // 0.5.
  if (controller && maxSpeed > 0.0f) controller->SetThrottle(-localVelocity.z / maxSpeed);
  if (flag && !Fallen() && -localVelocity.z > 0.0f) state = 5;
  if (IsPlayer() && (held || std::fabs(localVelocity.x) > 20.0f)) {
    const float chance = std::fabs(localVelocity.x) > 20.0f ? 0.4f : 0.2f;
    if (static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax) < chance) {
      StartFall(localVelocity.z > 0.0f ? kTrovOneShotLandF : kTrovOneShotLandB);
      return;
    }
  }
  const float d = remote ? 0.0f : TrovLandingLegDamage(i);
  if (d > 0.0f)
    for (CQTrovLegPart* leg : {leftLeg, rightLeg})
      if (leg) leg->TakeDamage(d, 0);
}

void CQTrov::ChangeJumpJets(int add) {
  const int limit = config ? config->GetJumpJetLimit() : 0;
  // Only the sign of add counts, one jet per call. Without a config the limit is 0. The burn rate
  // depends on the jet count and must be worked out again here.
  jumpJets = std::clamp(jumpJets + (add > 0 ? 1 : add < 0 ? -1 : 0), 0, std::max(limit, 0));
  const float tons = Chassis() == kTrovChassisWithPlainEffects ? 45.0f : GetTonnage();
  burnRate = TrovBurnRate(tons, jumpJets);
}

bool CQTrov::StartAnimation(int index, bool force) {
  if (index <= 0 || index >= kTrovOneShotSlots || !specials[index]) return false;
  if (state == 10 || !alive || (remote && !force)) return false;
  // Repeating the last queued animation is refused and reported as false.
  if (!animationQueue.empty() && animationQueue.back() == index) return false;
  animationQueue.push_back(index);
  if (IsPlayer()) SendNetworkMessage(23, index);
  return true;
}

bool CQTrov::QueueAnimationPair(int index) {
  if (state >= 10 && state <= 13) return false;
  bool ok = StartAnimation(index, false);
  // Relies on each landing being numbered two after its fall, as StartFall does.
  if (ok && (index == kTrovOneShotFallF || index == kTrovOneShotFallB)) ok = StartAnimation(index + 2, false);
  return ok;
}

bool CQTrov::StartFall(int kind) {
  bool ok = false;
  if (state < 10 || state > 13) {
    const int fall = kind == 3 ? kTrovOneShotFallF : kTrovOneShotFallB;
    ok = StartAnimation(fall, false) && StartAnimation(fall + 2, false);
    if (ok)
      if (CQForceFeedback* ff = Feedback()) ff->PlayFall();
  }
  // Cleared even when no fall was queued, so the same knockback does not trigger another attempt.
  knockback = {0, 0, 0};
  knockbackSize = 0.0f;
  return ok;
}

void CQTrov::FallFromImpulse(const QVec3& p) {
  StartFall(p.x * heading.x + p.z * heading.z > 0.0f ? 4 : 3);
}

void CQTrov::FallBySpeed() { StartFall(localVelocity.z > 0.0f ? 3 : 4); }

int CQTrov::TryGetUp() {
  if (!Fallen() || !flag || IsShutDown()) return state;
  // The get-up is only queued, so the returned state is still the fallen one.
  StartAnimation(state == 12 ? kTrovOneShotGetUpB : kTrovOneShotGetUpF, false);
  return state;
}

void CQTrov::SetCrouch(bool on) {
  if (Chassis() == kTrovChassisWithPlainEffects) return;
  const float t = controller ? std::fabs(controller->GetThrottle()) : 0.0f;
  crouching = on && t < gaitTable[kStep].max ? 1 : 0;
}

void CQTrov::UpdateQueuedAnimation(float dt) {
  if (animationQueue.empty()) return;
  CQTrovOneShotMotion* head0 = specials[animationQueue.front()];
  // Handles the end of the front animation first, then starts or advances the next one in the same
  // call.
  if (head0 && head0->finished) {
    const int a = animationQueue.front();
    if (a == kTrovOneShotLandF || a == kTrovOneShotLandB) {
      fallTimer = 5.0f;
      localVelocity = angularVelocity = velocity = {0, 0, 0};
    } else if ((a == kTrovOneShotGetUpF || a == kTrovOneShotGetUpB) && state != 10) {
      previousState = state;
      state = 1;
      knockback = {0, 0, 0};
      knockbackSize = 0.0f;
      LeaveFallView();
    } else if (controller && a != kTrovOneShotGetUpF && a != kTrovOneShotGetUpB) {
      controller->Reset();
    }
    // Each slot holds one motion that is used again, so it must be rewound before the entry goes.
    head0->Rewind();
    animationQueue.erase(animationQueue.begin());
    lastFinished = a;
    queueHeadStarted = false;
    while (!animationQueue.empty() && !TrovQueueKeeps(animationQueue.front(), state, lastFinished, Wrecked(),
                                                      specials[animationQueue.front()] != nullptr))
      animationQueue.erase(animationQueue.begin());
    if (animationQueue.empty()) return;
  }
  const int a = animationQueue.front();
  CQTrovOneShotMotion* m = specials[a];
  // The state changes once, when an animation reaches the front, not when it is queued.
  if (!queueHeadStarted) {
    queueHeadStarted = true;
    const int next = TrovStateAfterAnimation(a, Wrecked(), state);
    previousState = state;
    state = next;
    const bool falls = a != kTrovOneShotGetUpF && a != kTrovOneShotGetUpB && a != kTrovOneShotLandF &&
                       a != kTrovOneShotLandB;
    if (falls) {
      if (controller) controller->SetThrottle(0.0f);
      EnterFallView();
    }
  }
  // Each frame keeps 0.6 of the carried speed: 10 becomes 6, then 3.6, then 2.16.
  carriedVelocity = {carriedVelocity.x * 0.6f, carriedVelocity.y * 0.6f, carriedVelocity.z * 0.6f};
  if (m) m->Advance(dt);
  localVelocity = carriedVelocity;
  UpdateBody(dt);
}


// ---- leg loss, limping and MASC ----

float CQTrov::EngineSpeed() {
  // The first call records the undamaged top speed, so it has to come before a limp or MASC
  // changes maxSpeed.
  if (engineSpeed <= 0.0f) engineSpeed = maxSpeed;
  return engineSpeed;
}

void CQTrov::LoseLeg(int leg, bool fall) {
  // Only the first lost leg counts; legLoss stays below zero until then.
  if (legLoss >= 0 || invincible) return;
  if (fall) StartFall(controller && controller->GetThrottle() > 0.0f ? 3 : 4);
  const int side = leg == 1 ? kTrovMotionLimpMirrored : kTrovMotionLimp;
  if (motions[side] && motions[kTrovMotionWalk]) {
    legLoss = leg == 1 ? 1 : 0;
    delete motions[11];
    motions[11] = CreateMotionBlend(motions[kTrovMotionWalk], motions[side]);
    limping = motions[11] ? 1 : 0;
  }
  // Comes after legLoss is set, so SetMasc takes its lost-leg branch and does not restore the full
  // engine speed.
  SetMasc(false);
  UpdateMaxSpeed();
}

void CQTrov::ClearLimp() {
  if (legLoss < 0) return;
  delete motions[11];
  motions[11] = nullptr;
  legLoss = -1;
  limping = 0;
  limpFactor = 0.0f;
  SetMaxSpeed(EngineSpeed(), true);
}

void CQTrov::UpdateMaxSpeed() {
  if (legLoss < 0) return;
  const auto health = [](CQTrovLegPart* l) { return l && !l->IsDestroyed() ? l->GetInternal(0) : 0.0f; };
  // The weaker leg decides, and a missing or destroyed one counts as 0, which leaves only
  // limpSpeed.
  limpFactor = TrovLegDamageFactor(std::min(health(leftLeg), health(rightLeg)), true);
  const float walk = data ? data->gaits[kWalk].max : gaitTable[kWalk].max;
  const float trot = data ? data->gaits[kTrot].min : gaitTable[kTrot].min;
  const float limp = data ? data->limpSpeed : 0.0f;
  // With an engine speed of 30, a factor of 0.65 and a gait limit of 0.5 this gives 5.25 plus
  // limpSpeed.
  maxSpeed = EngineSpeed() * (1.0f - limpFactor) * std::min(walk, trot) + limp;
}

void CQTrov::SetMasc(bool on) {
  if (equipment[kTrovEquipMasc] <= 0 || on == (mascMarker != 0.0f)) return;
  if (legLoss >= 0) {
    mascMarker = 0.0f;
    UpdateMaxSpeed();
    return;
  }
  const float engine = EngineSpeed();
  // Keeps the ground speed steady across the switch: full throttle at 30 becomes 0.8 at 37.5.
  const float kept = controller ? controller->GetThrottle() * maxSpeed : 0.0f;
  SetMaxSpeed(on ? engine * 1.25f : engine, true);
  if (controller && maxSpeed > 0.0f) controller->SetThrottle(kept / maxSpeed);
  mascMarker = on ? 0.001f : 0.0f;
}

// Works as a toggle: a second call switches MASC off.
void CQTrov::StartMasc() { SetMasc(mascMarker == 0.0f); }
