// A pilot for the headless battle: every frame it looks at the battle and
// presses keys and the mouse through the platform's test hooks, with the
// keys the built-in bindings give the commands. It walks, turns toward the
// nearest enemy, fires at it once it faces it, and after the objectives
// report success presses the key of the mission-complete command. Header
// only: the game's tests include it, the shared support library stays free
// of the game.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <set>
#include <vector>

#include "GameState.h"
#include "MissionLoad.h"
#include "MissionServices.h"
#include "Targetable.h"
#include "Trov.h"
#include "TrovParts.h"
#include "Vehicle.h"
#include "Weapon.h"
#include "WeaponGroups.h"
#include "gcls.h"
#include "plat_test.h"
#include "qin.h"

namespace battletest {

// The program sends its standard streams to log files in the game folder;
// a test or a timed run puts its own back with restore (or at the end).
class KeptStreams {
 public:
  KeptStreams() : out_(dup(1)), err_(dup(2)) {}
  ~KeptStreams() { restore(); }
  KeptStreams(const KeptStreams&) = delete;
  KeptStreams& operator=(const KeptStreams&) = delete;
  void restore() {
    if (out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
    out_ = err_ = -1;
  }

 private:
  int out_, err_;
};

// Scan codes of the modifier keys a binding may carry.
constexpr int kScanCtrl = 0x1D, kScanShift = 0x2A, kScanAlt = 0x38;

// Commands of the built-in key map the driver uses.
constexpr int32_t kCmdTurnLeft = 2, kCmdTurnRight = 3, kCmdPitchUp = 4, kCmdPitchDown = 5, kCmdThrottleStop = 27,
                  kCmdThrottleFull = 36,
                  kCmdTrigger = 62, kCmdCoolantFlush = 66, kCmdTargetNearestEnemy = 75, kCmdMissionComplete = 121;

// What a frame of the driver saw and did.
struct DriverFrame {
  int enemiesLeft = -1;  // -1 before the player's vehicle exists
  float bearing = 0.0f;  // radians to the nearest enemy, positive to the right
  float elevation = 0.0f;  // radians the torso must still rise to aim at it
  float distance = 0.0f;
  bool firing = false;
  bool walking = false;
};

class BattleDriver {
 public:
  struct Tuning {
    int quietFrames = 45;  // the fade-in: nothing pressed
    int walkFrames = 90;   // then straight ahead before the hunt
    float facing = 0.12f;  // radians: fire only when the enemy is this close ahead
    float bodyHalfWidth = 0.8f;  // metres of the enemy's body either side of the aim line
    float minTurnSlack = 0.004f;  // radians of bearing left alone however far the enemy
    float aimHeight = 0.7f;  // where on the enemy's height the weapons aim
    float pitchSlack = 0.01f;  // radians of elevation left alone
    float closeTo = 160.0f;  // stop walking nearer than this
    float fireRange = 450.0f;
    int retargetEvery = 15;  // frames between presses of the nearest-enemy key
    float hotHeat = 0.55f;  // heat at which the trigger rests...
    float coolHeat = 0.2f;  // ...until it has fallen to this
    float flushHeat = 0.8f;  // heat at which the coolant is flushed
    int flushEvery = 30;  // frames between two flushes
    int triggerEvery = 6;  // the trigger is let go one frame in this many: each pull takes the next ready weapon
    int successFrames = 60;  // after success, frames before the mission-complete key
  };
  BattleDriver() = default;
  explicit BattleDriver(const Tuning& tuning) : m_tune(tuning) {}

  // Presses and releases for one frame; call before the frame's pass.
  DriverFrame Step() {
    ++m_frame;
    DriverFrame out;
    std::set<int> held;
    unsigned buttons = 0;
    CQVehicle* player = GamePlayerVehicle();
    if (!player || m_frame <= m_tune.quietFrames) {
      apply(held, 0);
      return out;
    }
    const bool succeeded = gUnload.Loaded() && gUnload.ObjectivesClosed() && !gUnload.Ending();
    if (succeeded) {
      ++m_sinceSuccess;
      hold(&held, kCmdThrottleStop);
      // One press of the mission-complete key; held over two frames so the
      // poll sees it go down.
      if (m_sinceSuccess >= m_tune.successFrames && m_sinceSuccess < m_tune.successFrames + 2)
        hold(&held, kCmdMissionComplete);
      out.enemiesLeft = 0;
      apply(held, 0);
      return out;
    }
    QVec3 at{0, 0, 0}, forward{0, 0, -1};
    CQTrov* trov = TrovFromVehicle(player);
    if (trov) {
      TrovWorldPosition(trov, &at);
      TrovForward(trov, &forward);
    }
    const std::vector<CQVehicle*> enemies = Enemies(player);
    out.enemiesLeft = static_cast<int>(enemies.size());
    if (m_frame <= m_tune.quietFrames + m_tune.walkFrames || enemies.empty()) {
      hold(&held, kCmdThrottleFull);
      out.walking = true;
      apply(held, 0);
      return out;
    }
    // The nearest enemy, in the player's own frame: forward, and right of it.
    CQVehicle* nearest = nullptr;
    float best = 0.0f, bearing = 0.0f, distance = 0.0f;
    for (CQVehicle* e : enemies) {
      const float* p = e->GetTargetableWorldPosition();
      if (!p) continue;
      const float dx = p[0] - at.x, dz = p[2] - at.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (nearest && d >= best) continue;
      nearest = e;
      best = d;
      distance = d;
      const float ahead = dx * forward.x + dz * forward.z;
      const float right = -dx * forward.z + dz * forward.x;
      bearing = std::atan2(right, ahead);
    }
    out.bearing = bearing;
    out.distance = distance;
    // The beams leave along the torso: it pitches toward the enemy's upper body.
    out.elevation = ElevationTo(trov, nearest, distance);
    if (out.elevation > m_tune.pitchSlack)
      hold(&held, kCmdPitchUp);
    else if (out.elevation < -m_tune.pitchSlack)
      hold(&held, kCmdPitchDown);
    // The legs turn until the beams meet the enemy's body, however far it is.
    const float turnSlack = std::clamp(std::atan2(m_tune.bodyHalfWidth, distance), m_tune.minTurnSlack,
                                       m_tune.facing * 0.5f);
    if (bearing > turnSlack)
      hold(&held, kCmdTurnRight);
    else if (bearing < -turnSlack)
      hold(&held, kCmdTurnLeft);
    out.walking = distance > m_tune.closeTo;
    hold(&held, out.walking ? kCmdThrottleFull : kCmdThrottleStop);
    // A key pressed with a modifier takes a frame of its own: a plain key that
    // goes up while a modifier is down is released under the combined code,
    // and its own state would stay active until it is pressed again.
    if (m_frame % m_tune.retargetEvery == 0) {
      held.clear();
      hold(&held, kCmdTargetNearestEnemy);
    }
    // A pilot watches the heat gauge: past the hot mark the trigger rests
    // until the Trov has cooled, so the reactor never shuts it down.
    const float heat = trov ? trov->GetHeat() : 0.0f;
    if (heat >= m_tune.hotHeat) m_cooling = true;
    if (heat <= m_tune.coolHeat) m_cooling = false;
    // The enemies' beams heat the Trov too: near the shutdown mark the
    // coolant is flushed, one press at a time.
    if (heat >= m_tune.flushHeat && m_frame - m_lastFlush >= m_tune.flushEvery) {
      m_lastFlush = m_frame;
      hold(&held, kCmdCoolantFlush);
    }
    if (std::fabs(bearing) < m_tune.facing && distance < m_tune.fireRange && !m_cooling) {
      out.firing = true;
      if (m_frame % m_tune.triggerEvery != 0) buttons |= MouseBit(kCmdTrigger);
    }
    apply(held, buttons);
    return out;
  }

  // The enemies of the player's vehicle still in the battle.
  static std::vector<CQVehicle*> Enemies(CQVehicle* player) {
    std::vector<CQVehicle*> out;
    CQMissionServices& s = MissionServices();
    const uint32_t enemyMask = s.VehicleEnemyMask(player);
    for (CQVehicle* v : s.MissionVehicles()) {
      if (v == player || !(s.VehicleTeamMask(v) & enemyMask) || !s.TargetableEnabled(v)) continue;
      if (CQTrov* t = TrovFromVehicle(v); t && !t->alive) continue;
      out.push_back(v);
    }
    return out;
  }

  // How far (radians) the torso's aim must still rise to point from the
  // first weapon's muzzle at the aimed height of the target; 0 when unknown.
  float ElevationTo(CQTrov* trov, CQVehicle* target, float distance) const {
    if (!trov || !trov->torso || !target || !target->GetNode() || distance <= 0.0f) return 0.0f;
    CQWeaponGroups* groups = trov->weaponGroups;
    QVec3 muzzle{0, 0, 0};
    if (!groups || groups->count == 0 || !groups->weapons[0]->GetMuzzlePosition(&muzzle)) return 0.0f;
    float box[6];
    if (gwNodeGetTransformedBox(target->GetNode(), box) != 0) return 0.0f;
    const float aimY = box[1] + (box[4] - box[1]) * m_tune.aimHeight;
    const float want = std::atan2(aimY - muzzle.y, distance);
    return want - trov->torso->pitch;
  }

  // Lets every key and button go.
  void ReleaseAll() { apply({}, 0); }
  int Frame() const { return m_frame; }

 private:
  // The binding's key and its modifiers, all to be down this frame.
  static void hold(std::set<int>* held, int32_t command) {
    const int32_t code = qInCmdGetKey1(command);
    if (code <= 0) return;
    if (code & kQInCtrl) held->insert(kScanCtrl);
    if (code & kQInShift) held->insert(kScanShift);
    if (code & kQInAlt) held->insert(kScanAlt);
    held->insert(code & 0xFF);
  }
  // The mouse button bound to a command as a button bit (0 for none).
  static unsigned MouseBit(int32_t command) {
    const int32_t button = qInCmdGetMouseButton(command);
    return button >= 1 && button <= kQInMouseButtons ? 1u << (button - 1) : 0u;
  }
  static bool isModifier(int scan) { return scan == kScanCtrl || scan == kScanShift || scan == kScanAlt; }
  // Keys go up before their modifiers and down after them, as fingers do,
  // so a combination reads as one.
  void apply(const std::set<int>& held, unsigned buttons) {
    for (bool modifiers : {false, true})
      for (int scan : m_down)
        if (isModifier(scan) == modifiers && !held.count(scan)) platTestInjectKey(scan, false);
    for (bool modifiers : {true, false})
      for (int scan : held)
        if (isModifier(scan) == modifiers && !m_down.count(scan)) platTestInjectKey(scan, true);
    m_down = held;
    platTestInjectMouse(0, 0, 0, buttons);
  }

  Tuning m_tune;
  int m_frame = 0;
  int m_sinceSuccess = 0;
  bool m_cooling = false;
  int m_lastFlush = -1000;
  std::set<int> m_down;
};

}  // namespace battletest
