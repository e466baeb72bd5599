// The dead list and the wreck step.
#include "TrovDead.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "GameState.h"
#include "GameType.h"
#include "InstantActionGame.h"
#include "Pilot.h"
#include "Trov.h"
#include "gcls.h"
#include "qent.h"
#include "qutl_clock.h"

namespace {
// Times count in seconds from death. The fade takes the last 10 of the 180 seconds, so at 175
// seconds the opacity is (180 - 175) / 10 = 0.5.
constexpr float kInstantRemoval = 180.0f, kInstantFade = 10.0f;
constexpr float kRespawn = 7.1f, kRespawnFade = 1.0f;

std::vector<CQTrov*>& deadList() {
  static std::vector<CQTrov*> list;
  return list;
}

float frameClock() { return qUtlFrameTotal(); }
void deleteTrov(CQTrov* t) { delete t; }
bool never() { return false; }

// Starts with the game's own functions, and DeadTrovSetHooks replaces a null with them again, so
// callers use the pointers unchecked.
QDeadTrovHooks& hooks() {
  static QDeadTrovHooks h{frameClock, GameTypeId, deleteTrov, never, never};
  return h;
}

constexpr int kGameStandalone = 5;

// The wreck faded to f: ground only while more than half there. A living
// Trov is never faded.
void fadeTo(CQTrov* t, float f) {
  if (!t->node) return;
  if (t->alive) {
    gwObject3DSetOpacity(t->node, 1.0f);
    gwObject3DSetOpacityIsSet(t->node, 0);
    gwNodeSetAltitudeSurface(t->node, 0);
    return;
  }
  f = std::clamp(f, 0.0f, 1.0f);
  t->fadeOpacity = f;
  gwObject3DSetOpacityIsSet(t->node, 1);
  gwObject3DSetOpacity(t->node, f);
  // At exactly 0.5 the wreck already stops being ground, so nothing stands on one that is nearly
  // gone.
  gwNodeSetAltitudeSurface(t->node, f > 0.5f ? 1 : 0);
}

void unfade(CQTrov* t) {
  if (!t->node) return;
  t->fadeOpacity = 1.0f;
  gwObject3DSetOpacity(t->node, 1.0f);
  gwObject3DSetOpacityIsSet(t->node, 0);
  gwNodeSetAltitudeSurface(t->node, t->alive ? 0 : 1);
}

// The remove hook deletes the Trov by default, so it comes last: booking the kill and clearing
// other entities' references still need the pointer.
void removeWreck(CQTrov* t) {
  if (t->node) gwNodeSetActive(t->node, 0);
  if (GameTypeId() == kGameInstantAction && CurrentPilot)
    if (auto* game = dynamic_cast<CQInstantActionGame*>(CurrentPilot->GetCurrent())) game->BookKill(t);
  // Nobody keeps the wreck as a contact or target.
  for (CQEntity* e : qEntList().Entities())
    if (auto* other = dynamic_cast<CQTargetable*>(e); other && other != t) other->ForgetObject(t);
  hooks().remove(t);
}

// The wreck slides to a stop where it lies; its last live pose is kept.
void wreckStep(CQTrov* t, float dt) {
  // Knockback is cleared even for a Trov that is alive again; the slide below is for wrecks only.
  t->knockback = {0, 0, 0};
  t->knockbackSize = 0.0f;
  if (t->alive) return;
  // Each axis loses three times its speed per second: at dt 0.02 a speed of 10 becomes 9.4. The
  // cut-off below 0.05 ends a decay that would otherwise never reach zero.
  for (float* v : {&t->localVelocity.x, &t->localVelocity.z}) {
    *v -= *v * 3.0f * dt;
    if (std::fabs(*v) < 0.05f) *v = 0.0f;
  }
  t->angularVelocity = {0, 0, 0};
  t->MovePlacement(dt);
  t->UpdateDebris();
}

// Handles one wreck; true when it leaves the list.
bool handle(CQTrov* t, float dt) {
  // A Trov found alive again leaves the list, unless the respawn hook's answer below replaces
  // this.
  bool done = t->alive != 0;
  const float elapsed = hooks().clock() - t->deathTime;
  // This also copies the wreck's opacity to its debris, before this frame's fade is set, so shed
  // limbs follow the wreck one frame behind.
  wreckStep(t, dt);
  const QWreckStep s =
      TrovWreckStep(hooks().gameType(), elapsed, t->fadeFlags != 0, t->IsPlayer(), hooks().respawns());
  if (s.ownFade) t->UpdateFade();
  if (s.networkTick) t->NetworkTick(dt);
  if (s.fade >= 0.0f) fadeTo(t, s.fade);
  if (s.unfade) unfade(t);
  // While the hook returns false the wreck stays listed and the respawn is tried again next frame.
  if (s.respawn) done = hooks().respawnLocalPlayer();
  if (s.remove) {
    removeWreck(t);
    // The Trov may be deleted by now, so only the flag is used from here on.
    done = true;
  }
  return done;
}
}  // namespace

QWreckStep TrovWreckStep(int gameType, float elapsed, bool fadeFlags, bool localPlayer, bool respawns) {
  QWreckStep s;
  switch (gameType) {
    case kGameCampaign:
    case kGameStandalone:
      s.ownFade = true;
      break;
    case kGameInstantAction: {
      float f = (kInstantRemoval - elapsed) / kInstantFade;
      // Set fade flags cap the opacity at 0.25 at once, which is also below the limit for being
      // ground.
      if (fadeFlags) f = std::min(f, 0.25f);
      if (elapsed > kInstantFade || fadeFlags) s.fade = std::clamp(f, 0.0f, 1.0f);
      if (elapsed > kInstantRemoval) {
        // With -1 the wreck isn't faded again just before its opacity is restored.
        s.fade = -1.0f;
        s.unfade = true;
        s.remove = true;
      }
      break;
    }
    case kGameMultiplayer:
      // A dead player still tells the others where its wreck lies, and a dead
      // host still runs the round.
      s.networkTick = true;
      // Opacity stays 1 until 6.1 seconds, is 0.5 at 6.6 and reaches 0 at 7.1.
      if (respawns && elapsed > 1.0f) s.fade = std::clamp((kRespawn - elapsed) / kRespawnFade, 0.0f, 1.0f);
      if (localPlayer && elapsed > kRespawn) {
        s.fade = -1.0f;
        s.unfade = true;
        s.respawn = true;
      }
      break;
    default:
      break;
  }
  return s;
}

void DeadTrovAdd(CQTrov* t) {
  // Adding a listed wreck twice would restart its death time, and with it the fade.
  if (!t || t->alive || DeadTrovContains(t)) return;
  if (t->node) gwNodeSetAltitudeSurface(t->node, 1);
  t->deathTime = hooks().clock();
  deadList().push_back(t);
}

void DeadTrovUpdateAll(float dt) {
  std::vector<CQTrov*>& list = deadList();
  // A removed wreck is deleted inside its handling: walk a copy.
  const std::vector<CQTrov*> now = list;
  for (CQTrov* t : now) {
    if (!DeadTrovContains(t)) continue;  // deleted by an earlier wreck's removal
    if (handle(t, dt)) DeadTrovForget(t);
  }
}

size_t DeadTrovCount() { return deadList().size(); }
// Compares addresses without touching the Trov, so it also works for a pointer that has been
// deleted.
bool DeadTrovContains(const CQTrov* t) {
  const std::vector<CQTrov*>& l = deadList();
  return std::find(l.begin(), l.end(), t) != l.end();
}
void DeadTrovForget(const CQTrov* t) {
  std::vector<CQTrov*>& l = deadList();
  l.erase(std::remove(l.begin(), l.end(), t), l.end());
}
void DeadTrovClear() { deadList().clear(); }

void DeadTrovSetHooks(const QDeadTrovHooks& h) {
  QDeadTrovHooks& now = hooks();
  now.clock = h.clock ? h.clock : frameClock;
  now.gameType = h.gameType ? h.gameType : GameTypeId;
  now.remove = h.remove ? h.remove : deleteTrov;
  now.respawns = h.respawns ? h.respawns : never;
  now.respawnLocalPlayer = h.respawnLocalPlayer ? h.respawnLocalPlayer : never;
}

// ---- debris ----

void CQTrov::AddDebris(gwNode* n) {
  if (!n) return;
  if (GameTypeId() == kGameInstantAction) {
    gwObject3DSetOpacity(n, 1.0f);
    gwObject3DSetOpacityIsSet(n, 0);
  }
  debris.push_back(n);
}

void CQTrov::UpdateDebris() {
  if (GameTypeId() != kGameInstantAction || !node) return;
  int on = 0;
  float opacity = 1.0f;
  gwObject3DGetOpacityIsSet(node, &on);
  gwObject3DGetOpacity(node, &opacity);
  // The flag is off until the wreck starts to fade; until then the limbs keep their own opacity.
  if (!on) return;
  for (gwNode* d : debris) {
    gwObject3DSetOpacityIsSet(d, 1);
    // An opacity of 0 is not passed on, so a limb keeps the last value above it.
    if (opacity > 0.0f) gwObject3DSetOpacity(d, opacity);
  }
}
