// A Trov's heat model and the damage, score and repair rules beside it.
#include "TrovHeat.h"

#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "Detail.h"
#include "Hud.h"
#include "HudRoot.h"
#include "ForceFeedback.h"
#include "Inventory.h"
#include "Mission.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "TrovConfig.h"
#include "GameState.h"
#include "Trov.h"
#include "TrovAnim.h"
#include "TrovData.h"
#include "TrovLib.h"
#include "NodeOwner.h"
#include "TrovParts.h"
#include "WeaponGroups.h"
#include "WeaponType.h"
#include "qloc.h"
#include "qsnd.h"
#include "qutl_misc.h"
#include "qwep.h"
#include <cstring>

float CQTrovHeat::Rate(const QTrovHeatInputs& in) {
  // The factors multiply. At ambient temperature 2, full throttle, dry and running, with a
  // dissipation factor of 1, the rate is 1 x 0.5 x 0.6 = 0.3; shut down in the same place it would
  // be three times that.
  float r = in.shutDown ? 3.0f : 1.0f;
  if (in.inWater) r *= 8.0f;
  // A hotter world slows cooling. The fixed 0.05 stands in for a missing temperature, which would
  // otherwise divide by zero.
  r *= in.ambientTemperature > 0.0f ? 1.0f / in.ambientTemperature : 0.05f;
  const float k = 1.6f - std::fabs(in.throttle);
  // Throttle costs cooling only beyond 0.6 in either direction; at full throttle 0.6 of the rate
  // is left.
  if (k < 1.0f) r *= k;
  return r * in.dissipationFactor;
}

uint32_t CQTrovHeat::Step(float dt, float clock, const QTrovHeatInputs& in, float (*draw)()) {
  if (in.jumping) pending += 0.05f * dt;
  if (in.masc) pending += 0.05f * dt;
  if (in.onLava) pending += 0.05f;
  rate = Rate(in);
  if (!in.managed) {
    // The states still run below with zero heat, so that warnings already under way can wind down.
    heat = 0.0f;
  } else {
    // Cooling is clamped at 0 before the new heat goes in, so spare cooling cannot swallow it:
    // heat 0.01, cooling 0.03 and pending 0.1 end at 0.1, not 0.08. The upper bound of 2 is also
    // the value at which RunStates declares the critical death, so it must stay reachable.
    heat = std::clamp(heat - dt * rate, 0.0f, 2.0f);
    heat = std::clamp(heat + pending, 0.0f, 2.0f);
  }
  const uint32_t out = RunStates(clock, in.shutDown, draw);
  pending = 0.0f;
  return out;
}

uint32_t CQTrovHeat::RunStates(float clock, bool shutDown, float (*draw)()) {
  uint32_t out = 0;
  // The warning state.
  int w = warning + (shutDown ? 4 : 0);
  // The override does not outlast its cause: cooling below 0.4 or shutting down drops it.
  if (shutDown || heat < 0.4f) override_ = false;
  if (w == 0 && heat > 0.7f && clock > t2) {
    out |= kTrovHeatWarn;
    w = 1;
  }
  // A plain if, not an else, so a fresh warning moves from 0 through 1 to 2 within one step.
  // Raised at clock 10, it reaches state 3 after 12 and then waits for the heat to fall below 0.7.
  if (w == 1) {
    t2 = clock + 2.0f;
    w = 2;
  } else if (w == 2) {
    if (clock > t2) w = 3;
  } else if (w == 3) {
    if (heat < 0.7f) {
      // Holds back the next warning for two seconds, so heat hovering around 0.7 does not restart
      // it at once.
      t2 = clock + 2.0f;
      out |= kTrovHeatStopWarnings;
      w = 0;
    }
  } else if (w == 4) {
    // The shutdown offset of 4 was added to a warning state of 0: nothing was playing, so there is
    // nothing to stop. Higher values mean a warning was active and must be silenced.
    w = 0;
  } else if (w > 4) {
    t2 = clock + 2.0f;
    out |= kTrovHeatStopWarnings;
    w = 0;
  }
  warning = w;
  // The second pass runs only when state 1 times out into state 2, so the shutdown falls in the
  // same step as the timeout.
  for (int pass = 0; pass < 2; ++pass) {
    bool critical = false, forced = false, down = shutDown;
    if (heat >= 2.0f) {
      out |= kTrovHeatStopWarnings;
      t1 = 0.0f;
      // Clearing the flag makes state 4 take its death branch even for a Trov that is already shut
      // down.
      down = false;
      shutdownState = 4;
      critical = true;
    } else if (!down && heat >= 1.5f) {
      out |= kTrovHeatStopWarnings;
      shutdownState = 2;
      // From 1.5 upwards the shutdown happens even with the override set, because state 2 tests
      // this flag as well.
      forced = true;
    }
    bool again = false;
    switch (shutdownState) {
      case 0:
        if (!down && heat > 0.95f && clock > t3) {
          // Gives four seconds to cool down or override: a warning at clock 20 leads to state 2
          // after 24. The same time also blocks a repeated warning.
          t3 = t1 = clock + 4.0f;
          out |= kTrovHeatShutdownWarn;
          shutdownState = 1;
        }
        break;
      case 1:
        if (down) {
          shutdownState = 0;
        } else if (heat <= 0.9f) {
          // Cancelling at 0.9 while the warning starts above 0.95 leaves a gap that keeps the
          // state from flickering at one threshold.
          heatShutdown = false;
          override_ = false;
          shutdownState = 0;
        } else if (clock > t1) {
          // State 3 reads this timer: it is the shortest wait before powering up again or, with
          // the override, before the second warning.
          t1 = clock + 3.0f;
          shutdownState = 2;
          again = true;
        }
        break;
      case 2:
        // With the override taken nothing powers down, yet the state still moves on to 3, whose
        // running branch leads to the second warning and the cook-offs.
        if (!override_ || forced) {
          t3 = clock + 4.0f;
          out |= kTrovHeatShutDown;
          heatShutdown = true;
          shutDown = true;
        }
        shutdownState = 3;
        break;
      case 3:
        if (down) {
          // Power comes back only after both the cooling to 0.4 and the timer; this is the one
          // place that raises kTrovHeatPowerUp.
          if (heat <= 0.4f && clock > t1) {
            heatShutdown = false;
            out |= kTrovHeatPowerUp;
            shutdownState = 0;
          }
        } else if (heat <= 0.9f) {
          heatShutdown = false;
          out |= kTrovHeatStopWarnings;
          shutdownState = 0;
        } else if (clock > t1) {
          // The wait before the cook-off is random, from 0.1 to 3 seconds: a draw of 0.5 gives
          // 1.55. Without a draw function it is 0.1.
          t1 = clock + 0.1f + 2.9f * (draw ? draw() : 0.0f);
          out |= kTrovHeatSecondWarn;
          shutdownState = 4;
        }
        break;
      case 4:
        if (down) {
          // Shutting down during the countdown ends it. State 0 raises no power-up, so the Trov is
          // not restarted by the heat states afterwards.
          heatShutdown = false;
          out |= kTrovHeatStopWarnings;
          shutdownState = 0;
        } else if (clock > t1 || critical) {
          // Critical heat kills without drawing a number. Otherwise a draw of 0.8 or more, about
          // one in five, is death and the rest are cook-offs; without a draw function it is a
          // cook-off.
          if (critical || (draw && draw() >= 0.8f)) {
            out |= kTrovHeatDeath | (critical ? kTrovHeatCritical : 0u);
            heatShutdown = false;
            heat = 0.0f;
          } else {
            out |= kTrovHeatCookOff;
          }
          // Back to state 3 for another three seconds, so cook-offs repeat for as long as the heat
          // stays above 0.9 and the Trov keeps running.
          t1 = clock + 3.0f;
          shutdownState = 3;
        }
        break;
      default:
        shutdownState = 0;
    }
    if (!again) break;
  }
  return out;
}

void CQTrovHeat::FlushCoolant() {
  if (coolant <= 0.0f || heat <= 0.0f) return;
  // Coolant is turned into the heat it can remove and the unused part is turned back: coolant 1
  // against heat 1.2 leaves no heat and 0.4 of coolant, while coolant 0.25 lowers 1.2 to 0.7 and
  // is used up.
  const float b = 2.0f * coolant;
  const float m = std::min(heat, b);
  heat -= m;
  coolant = (b - m) / 2.0f;
}

bool CQTrovHeat::SetOverride(bool on) {
  if (!on) {
    override_ = false;
    return false;
  }
  // RunStates keeps the warning state within this range while a warning is active, so a cool Trov
  // cannot take the override in advance.
  if (warning < 1 || warning > 3) return false;
  override_ = true;
  return true;
}

int TrovKillScore(int weightClass, bool plainChassis) {
  if (plainChassis) return 100;
  static const int kPoints[4] = {30, 40, 50, 70};
  // The clamp keeps an unexpected class inside the table; class 2 scores 500.
  return 10 * kPoints[std::clamp(weightClass, 0, 3)];
}

void CQTrovStability::Scale(float factor) {
  // The factor applies to the current base, so repeated calls compound. Halving 0.47 gives 0.235,
  // with thresholds of 7.52 and 1.88.
  base *= factor;
  const float b8 = 0.8f * base;
  heavy = b8 * 40.0f;
  light = b8 * 10.0f;
}

float CQTrovStability::Threshold(float tonnage) const {
  // Linear in weight, from the light threshold at 10 tons to the heavy one at 100: 55 tons gives
  // 3.76 + 11.28 x 0.5 = 9.4. Lighter Trovs count as 10 tons.
  return light + (heavy - light) * (std::max(tonnage, 10.0f) - 10.0f) / 90.0f;
}

QTrovArmourRepair TrovArmourRepair(int missingPoints, float pointsPerTon, int halfTonsInStock) {
  QTrovArmourRepair r;
  if (missingPoints <= 0 || !(pointsPerTon > 0.0f)) return r;
  // Rounds to the nearest half-ton. At 16 points per ton, 40 missing points want 5 half-tons; a
  // stock of 3 restores 24 points. A lack of 3 points rounds to no half-tons, so nothing is taken
  // or restored.
  const int wanted = static_cast<int>(std::floor(2.0f * static_cast<float>(missingPoints) / pointsPerTon + 0.5f));
  r.halfTons = std::clamp(wanted, 0, std::max(halfTonsInStock, 0));
  // What the stock paid for, never more than was missing.
  r.pointsRestored = wanted > 0 && r.halfTons >= wanted
                         ? missingPoints
                         : std::min(missingPoints, static_cast<int>(static_cast<float>(r.halfTons) * pointsPerTon * 0.5f));
  return r;
}

void TrovSpreadRepair(const int* lacking, int count, int points, int* out) {
  long total = 0;
  for (int i = 0; i < count; ++i) total += std::max(lacking[i], 0);
  int given = 0;
  for (int i = 0; i < count; ++i) {
    const int l = std::max(lacking[i], 0);
    // Shares round down: 7 points over lacks of 5, 3 and 2 give 3, 2 and 1. The point left over
    // goes to the first part, which still lacks the most. A negative lack counts as zero.
    out[i] = total > 0 ? static_cast<int>(static_cast<long>(points) * l / total) : 0;
    given += out[i];
  }
  // Points lost to rounding go to the parts that lack the most.
  for (int left = std::min(points, static_cast<int>(total)) - given; left > 0;) {
    int best = -1;
    for (int i = 0; i < count; ++i)
      if (out[i] < std::max(lacking[i], 0) && (best < 0 || lacking[i] - out[i] > lacking[best] - out[best])) best = i;
    // Ends the loop when no part can take another point.
    if (best < 0) break;
    ++out[best];
    --left;
  }
}

// ---- the Trov ----

namespace {
float heatDraw() { return static_cast<float>(qUtlRand()) / static_cast<float>(kQUtlRandMax); }
}  // namespace

void CQTrov::UpdateHeat(float dt) {
  if (remote) {
    // A remote Trov runs none of the heat states here, nor the drowning check.
    heat = pendingHeat = 0.0f;
    return;
  }
  // Works on a copy, so that conditions true for this frame do not stick in heatInputs.
  QTrovHeatInputs in = heatInputs;
  const float depth = WaterDepth();
  if (depth > 25.0f && IsActive() && state != 10 && alive) Drown();
  in.inWater = in.inWater || depth > 0.0f;
  in.onLava = in.onLava || FootOnLava();
  in.ambientTemperature = gAmbientTemperature;
  in.shutDown = IsShutDown();
  in.jumping = thrusting != 0;
  in.masc = mascMarker != 0.0f;
  in.throttle = controller ? controller->GetThrottle() : 0.0f;
  in.dissipationFactor = sinks.GetDissipationFactor();
  // Multiplayer games manage heat whatever the player's setting says.
  in.managed = DetailGetHeatMgmt() == 1 || GameTypeId() == kGameMultiplayer;
  // The Trov's own fields are the master and the model gets them before each step, so a heat
  // written only into the model would be lost here. Coolant is not copied back because Step leaves
  // it alone.
  heatModel.heat = heat;
  heatModel.pending = pendingHeat;
  heatModel.coolant = coolant;
  const uint32_t out = heatModel.Step(dt, age, in, heatDraw);
  heat = heatModel.heat;
  PulseHudHeat();
  pendingHeat = 0.0f;
  heatShutdown = heatModel.heatShutdown ? 1 : 0;
  if (out & kTrovHeatShutDown) {
    // This is a request; UpdatePowerDown completes it once the Trov stands still enough in a
    // fitting state.
    shutdownRequested = 1;
    if (controller) controller->StopAll();
  }
  if (out & kTrovHeatPowerUp) SetShutdown(false);
  if (out & kTrovHeatDeath) {
    // An invincible Trov survives, and its heat is already zero because RunStates cleared it with
    // the death flag.
    if (invincible) return;
    lastAttacker = nullptr;  // no one is credited with a heat death
    if ((out & kTrovHeatCritical) && GameTypeId() != kGameMultiplayer && torso)
      torso->Destroy(1, 1);
    else
      ZeroPart(1);
    heat = 0.0f;
  }
}

void CQTrov::PulseHudHeat() {
  // A hot Trov's HUD flickers, unless the game's intensity spares the player.
  if (heat < 0.8f || DetailIntensity().noHeatEffect || CameraFollowedVehicle() != this) return;
  // The strength grows from 0 at heat 0.8 to 1 at 1.0 and 6 at 2.0. The vehicle test keeps one
  // Trov's heat off a HUD that shows another.
  if (CQHud* hud = TrovGetHud(this); hud && hud->vehicle == this) hud->PulseEffect((heat - 0.8f) * 5.0f, kHudFuzzRandom);
}

void CQTrov::FlushCoolant() {
  // Both values are refreshed first, since the Trov's heat may have changed after the last step,
  // and both are written back.
  heatModel.heat = heat;
  heatModel.coolant = coolant;
  heatModel.FlushCoolant();
  heat = heatModel.heat;
  coolant = heatModel.coolant;
}

bool CQTrov::SetShutdownOverride(bool on) { return heatModel.SetOverride(on); }

void CQTrov::SetShutdown(bool on) {
  if (on) {
    // Refused in the air and during a heat shutdown, which the heat states end by themselves.
    if (heatModel.heatShutdown || airborne) return;
    shutdownRequested = 1;
    if (controller) controller->StopAll();
    return;
  }
  // Unlike powering down, this takes effect at once, and it also cancels a request that has not
  // been carried out yet.
  if (!shutDown && !shutdownRequested) return;
  if (controller) controller->StopAll();
  shutDown = shutdownRequested = 0;
}

void CQTrov::UpdatePowerDown() {
  if (!shutdownRequested) return;
  if (state == 10) {
    shutdownRequested = 0;
    return;
  }
  // The request waits through other states and through flight, so it may stay pending for many
  // frames. State 10, the dead one, discards it.
  if ((state == 1 || state == 12 || state == 13) && !airborne) {
    shutDown = 1;
    shutdownRequested = 0;
    localVelocity = {0, 0, 0};
  }
}

float CQTrov::GetHealthRatio() {
  // The ratio is cached, so code that changes internals, invincibility or the alive state must set
  // healthDirty or an old value is returned.
  if (!healthDirty) return health;
  if (state == 10 || !alive) {
    health = 0.0f;
  } else if (invincible) {
    health = 1.0f;
  } else {
    float h = 1.0f;
    const auto term = [&h](CQTrovPart* p, int section, float w) {
      // The weight sets how far a lost section can pull the ratio down: a leg at 0.4 gives 1 - 0.6
      // x 0.5 = 0.7, while a lost head makes the whole product 0. A null part leaves the product
      // unchanged.
      if (p) h *= 1.0f - (1.0f - std::clamp(p->GetInternal(section), 0.0f, 1.0f)) * w;
    };
    term(head, 0, 1.0f);
    term(leftLeg, 0, 0.5f);
    term(rightLeg, 0, 0.5f);
    term(leftArm, 0, 0.2f);
    term(rightArm, 0, 0.2f);
    term(torso, 0, 1.0f);
    term(torso, 1, 0.5f);
    term(torso, 2, 0.5f);
    health = h;
  }
  healthDirty = 0;
  return health;
}

void CQTrov::SetInternalAll(float f) {
  if (torso)
    for (int s = 0; s < 3; ++s) torso->SetInternal(f, s);
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{head, leftLeg, rightLeg, leftArm, rightArm})
    if (p) p->SetInternal(f, 0);
  healthDirty = 1;
}

void CQTrov::SetArmourAll(float f) {
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{leftLeg, rightLeg, leftArm, rightArm})
    if (p) p->SetArmour(f, 0);
  if (torso)
    for (int s = 0; s < 6; ++s) torso->SetArmour(f, s);
  if (head) head->SetArmour(f, 0);
  healthDirty = 1;
}

void CQTrov::DestroyAll() {
  invincible = 0;
  SetInternalAll(0.0f);
  SetArmourAll(0.0f);
  salvageable = 0;
}

void CQTrov::ZeroPart(int zone) {
  // Clears section 0 alone, and does nothing for a zone without a part.
  if (CQTrovPart* p = GetPart(zone)) {
    p->SetInternal(0.0f, 0);
    p->SetArmour(0.0f, 0);
    healthDirty = 1;
  }
}

void CQTrov::CreditKill(CQTargetable* victim) {
  if (!victim) return;
  // The controller hears of a self-kill too; the counters below do not.
  if (controller) controller->OnKill(victim);
  if (victim == this) return;
  if (victim->AsVehicle()) ++killCount;
  // Trovs are tested before other vehicles, so that they do not get the flat 75. Slots 0 to 2
  // count the kills and slots 3 to 5 hold the matching points.
  if (CQTrov* t = victim->AsTrov()) {
    aimedZone = -1;
    kills[0] += 1;
    kills[3] += TrovKillScore(TrovLibGetWeightClass(t->Chassis()), Chassis() == kTrovChassisWithPlainEffects);
  } else if (victim->AsTurret()) {
    kills[2] += 1;
    kills[5] += 200;
  } else if (victim->AsVehicle()) {
    kills[1] += 1;
    kills[4] += 75;
  }
}

void CQTrov::Die() {
  // Makes a second call harmless: without it the kill would be credited and announced again.
  if (state == 10) return;
  if (lastAttacker) lastAttacker->CreditKill(this);
  // The other players hear of the player's death and who caused it.
  if (IsPlayer()) SendNetworkMessage(19, 0, lastAttacker);
  if (CQForceFeedback* ff = Feedback()) {
    ff->StopAll();
    ff->SetDeadDance(true);
    ff->SetDeadSpring(true);
  }
  previousState = state;
  state = 10;
  alive = 0;
  healthDirty = 1;
  angularVelocity = velocity = localVelocity = {0, 0, 0};
  // The wreck fires nothing, lights nothing and is seen from outside.
  if (weaponGroups) weaponGroups->DestroyAll();
  if (torso) torso->SetHeadlight(false);
  const bool viewed = CameraFollowedVehicle() == this;
  if (viewed && CameraCurrentIndex() == 1) CameraSelect(2);
  // Iterates by reference so that the stored pointers are cleared; a copy would leave stopped
  // voices behind in the array.
  for (QSndVoice*& v : voices) {
    if (v) qSndStop(v);
    v = nullptr;
  }
  if (controller) controller->OnVehicleDestroyed();
  for (int leg = 0; leg < 2; ++leg)
    if (CQTrovFootPart* f = GetFoot(leg)) f->StopWake();
  if (CQHud* hud = viewed ? TrovGetHud(this) : nullptr) {
    HudZoomShow(this, false);
    hud->SetMode(0);
  }
  // A get-up under way plays backward: the Trov sinks back down.
  if (!animationQueue.empty()) {
    const int a = animationQueue.front();
    if ((a == kTrovOneShotGetUpF || a == kTrovOneShotGetUpB) && specials[a]) specials[a]->PlayReverse();
  }
  if (IsPlayer()) {
    MissionValveAbort();  // the mission's failure path
    // The nuke leaves nothing of the player's armour.
    if (hitByNuke) SetArmourAll(0.0f);
  }
}

void CQTrov::WeaponHit(CQTrovPart* part, float damage, CQTargetable* attacker, const CQHitWeapon* weapon,
                       const CQHitRecord* hit, const QVec3* knock) {
  if (state == 10 || !alive || !IsActive()) return;
  // Recorded before the damage is dealt, so that Die credits this attacker if the hit kills. A hit
  // without an attacker keeps the earlier one.
  if (attacker) lastAttacker = attacker;
  if (controller) controller->OnHit(0, 0, damage, attacker);
  if (part) {
    part->OnWeaponHit(weapon, hit, damage, knock);
  } else if (attacker != this) {
    // A hit on the Trov's own nodes outside its parts spreads over the body.
    float d = damage * 0.143f * Tuning().rammingScale;
    if (IsPlayer()) d *= DetailIntensity().damage;
    TrovSpreadDamage(this, d);
  }
  healthDirty = 1;
  RefreshTargetNode();
}

void TrovSpreadDamage(CQTrov* t, float d) {
  if (t->torso) {
    // With d at 10, torso sections 0 to 2 and each limb take 10 and sections 3 to 5 take 2. The
    // head is spared.
    for (int s = 0; s < 3; ++s) t->torso->TakeDamage(d, s);
    for (int s = 3; s < 6; ++s) t->torso->TakeDamage(0.2f * d, s);
  }
  for (CQTrovPart* p : std::initializer_list<CQTrovPart*>{t->leftLeg, t->rightLeg, t->leftArm, t->rightArm})
    if (p) p->TakeDamage(d, 0);
}

bool TrovWeaponIsNuke(const QWepType* weapon) {
  const char* nuke = qLocText(kMsgNukeWeapon);
  // The nuke is recognised by its localised name, so the weapon's name and the message text must
  // come from the same language.
  return weapon && weapon->name && nuke && std::strcmp(weapon->name, nuke) == 0;
}

int TrovOnWeaponHit(CQTrov* trov, QWepType* weapon, gwDIHit* hit, float damage) {
  CQTrov* t = TrovChecked(trov);
  if (!t || t->state == 10 || !t->alive || !t->IsActive()) return 0;
  // Whoever fired is the last attacker: the kill is theirs.
  gwNode* shooter = qWepGetHitShooter();
  CQTargetable* attacker = shooter ? CQNodeOwner(shooter).GetEntity() : nullptr;
  const CQWeaponTypeInfo* info = weapon ? WeaponTypeInfo(weapon) : nullptr;
  float heatGain = info ? info->hitHeat : 0.0f;
  // A beam hits on every frame, so its heat is scaled by the frame time; other weapons add theirs
  // once per hit.
  if (weapon && (weapon->flags & kQWepBeam)) heatGain *= t->frameStep;
  // A NARC round plants its beacon and does no harm.
  if (info && info->isNarc) {
    if (attacker) t->lastAttacker = attacker;
    if (t->controller) t->controller->OnHit(0, 0, damage, attacker);
    t->SetNarcBeacon(true);
    return 0;
  }
  const bool nuke = TrovWeaponIsNuke(weapon);
  CQNodeOwner owner(hit ? hit->node : nullptr);
  CQTrovPart* part = owner.GetTrovPart();
  // The nuke's blast shoves the Trov wherever it struck. Only a hit that
  // knocks the Trov back shakes its torso: a beam (no impact force) touches
  // it every frame, and a shake on each would wrench the torso ever further.
  const bool knocked = (part || nuke) && info && !t->remote && !t->invincible && info->impactForce > 0.0f &&
                       t->state >= 1 && t->state <= 9;
  if (knocked) {
    const QVec3* shot = qWepGetHitPosition();  // where the shot came from, then where it struck
    // Runs before the damage, while the state can still be within the range KnockBack accepts.
    if (shot) t->KnockBack(shot[0], shot[1], info->impactForce);
  }
  // Describes the latest hit only, and is set before the damage because Die reads it to strip the
  // player's armour.
  t->hitByNuke = nuke ? 1 : 0;
  if (part || owner.GetTrov() == t) {
    // The part's rule wants the weapon's figures, the impact and where the
    // shot came from (its torso section), and the push's direction.
    CQHitWeapon figures;
    if (weapon) figures.flags = weapon->flags;
    if (info) {
      figures.impactForce = info->impactForce;
      figures.hudFuzz = info->hudFuzzAmount;
      figures.hudFuzzTime = info->hudFuzzDuration;
    }
    CQHitRecord record;
    QVec3 push{0, 0, 0};
    const QVec3* knock = nullptr;
    // The impact point fills both ends first, so the record is still usable when no shot position
    // is known.
    if (hit) record.point = record.previous = hit->point;
    if (const QVec3* shot = qWepGetHitPosition()) {
      record.previous = shot[0];
      // Force 1 makes this a pure direction of unit length; KnockBack has already applied the real
      // force.
      push = TrovHitKnockback(shot[0], shot[1], 1.0f);
      if (knocked && (push.x != 0.0f || push.z != 0.0f)) knock = &push;
    }
    t->WeaponHit(part, damage, attacker, weapon ? &figures : nullptr, hit ? &record : nullptr, knock);
    t->AddHeat(heatGain);
  } else {
    // The struck node belongs to neither a part nor this Trov, so the hit is only credited and
    // reported, without damage or heat.
    if (attacker) t->lastAttacker = attacker;
    if (t->controller) t->controller->OnHit(0, 0, damage, attacker);
  }
  return 0;
}

// ---- repair at the field base ----

void CQTrov::RepairAndRearm() {
  CQInventory* stock = GameTypeId() == kGameCampaign && CurrentPilot ? CurrentPilot->GetCurrentInventory() : nullptr;
  RepairAndRearmFrom(GameTypeId() == kGameCampaign, stock);
}

void CQTrov::RepairAndRearmFrom(bool campaign, CQInventory* stock) {
  SetInternalAll(1.0f);
  TopUpAmmunition(campaign, stock);
  if (!campaign) {
    SetArmourAll(1.0f);
  } else {
    // The armour the stock pays for, spread over the parts by what each lacks.
    struct Slot {
      CQTrovPart* part;
      int section;
    };
    Slot slots[11] = {{leftLeg, 0}, {rightLeg, 0}, {leftArm, 0}, {rightArm, 0}, {head, 0}};
    int n = 5;
    for (int s = 0; s < 6; ++s) slots[n++] = {torso, s};
    int lacking[11] = {};
    int current = 0;
    for (int i = 0; i < n; ++i) {
      CQTrovPart* p = slots[i].part;
      const float scale = p ? p->GetArmourScale(slots[i].section) : 0.0f;
      // Skipped slots keep a lack of 0 and get no points; the test also prevents a division by
      // zero below.
      if (!p || !(scale > 0.0f)) continue;
      const float a = std::clamp(p->GetArmour(slots[i].section), 0.0f, 1.0f);
      // Turns the armour fraction into points: a fraction of 0.5 at scale 5 is 10 points held and
      // 10 lacking.
      current += static_cast<int>(std::floor(100.0f * a / scale));
      lacking[i] = static_cast<int>(std::floor(100.0f * (1.0f - a) / scale));
    }
    const bool ferro = config && config->ferro;
    const int tech = config ? config->armourTech : 3;
    // Without a configuration the full armour equals the current one, so nothing is missing and no
    // stock is used.
    const int full = config ? static_cast<int>(ArmourPointsFromTons(tech, config->armourTons, ferro)) : current;
    const float perTon = 16.0f * (ferro ? (tech == 1 ? 1.2f : 1.12f) : 1.0f);
    CQEquipmentItem key;
    key.type = ferro ? 2 : 1;
    // Type 1 armour is stocked under variant 3 whatever the Trov's tech; only type 2 is looked up
    // by tech.
    key.variant = key.type == 1 ? 3 : tech;
    CQInventoryItem* item = stock ? stock->Locate(&key) : nullptr;
    // An unlimited item counts as a number too large to run out, and the removal below skips it.
    const int inStock = !item ? 0 : item->unlimited ? 1 << 30 : item->count;
    const QTrovArmourRepair r = TrovArmourRepair(full - current, perTon, inStock);
    if (r.halfTons > 0 && item && !item->unlimited) stock->RemoveItem(&key, r.halfTons);
    int give[11] = {};
    TrovSpreadRepair(lacking, n, r.pointsRestored, give);
    for (int i = 0; i < n; ++i) {
      CQTrovPart* p = slots[i].part;
      if (!p || give[i] <= 0) continue;
      const int sec = slots[i].section;
      // The reverse of the conversion above: 10 points at scale 5 add 0.5. The cap at 1 matters
      // because the points come from the total tonnage and may exceed what the parts lack.
      const float a = p->GetArmour(sec) + static_cast<float>(give[i]) * p->GetArmourScale(sec) / 100.0f;
      p->SetArmour(std::min(a, 1.0f), sec);
    }
  }
  coolant = 1.0f;
  // The model's copy is set as well, so both agree before the next heat step.
  heatModel.coolant = 1.0f;
  jetFuel = jumpJets > 0 ? 1.0f : 0.0f;
  antiMissileRounds = 100 * equipment[0];
  ClearLimp();
  healthDirty = 1;
}
