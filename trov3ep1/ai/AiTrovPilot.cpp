// The AI pilots of Trovs, ground vehicles and turrets.
#include "AiTrovPilot.h"

#include <bit>
#include <cmath>

#include "AttackPlanner.h"
#include "gcls.h"

// ---- Trovs ----

CQAiTrovPilot::CQAiTrovPilot(CQVehicle* v, CQAiNetwork* network, const CQAiParams* record)
    : CQController(v), CQTrovController(), CQAiPilot(network, record, v) {}

int CQAiTrovPilot::ReactToAttacker(CQTargetable* attacker) {
  Planner()->SetPreferredTarget(attacker);
  return 1;
}

// A scan starts at most once per aimScanInterval, however often this is called. With an interval
// of 5, a scan at time 20 blocks further ones up to and including 25.
int CQAiTrovPilot::OnAimedAt() {
  if (busy != 0) return 1;
  if (block.scanOnAim == 0) return 0;
  const float now = AiWorld().Clock();
  if (now <= nextAimScanTime) return 0;
  nextAimScanTime = now + block.aimScanInterval;
  StartScan();
  return 1;
}

void CQAiTrovPilot::OnVehicleDestroyed() {
  // Mission regions keep working for the player once an ally bails out.
  CQPlayerTrovController* player = CQPlayerTrovController::Instance();
  CQAiParams* playerParams = player ? player->GetParameters() : nullptr;
  if (playerParams && !triggers.Empty() && playerParams->block.team == block.team)
    for (const CQAiTrigger& t : triggers.items)
      if (t.region) playerParams->triggers.Add(t);
  CQAiPilot::OnVehicleDestroyed();
}

// ---- ground vehicles and turrets ----

float AiTurretDecay(float dt) {
  if (!(dt > 0.0f)) return 1.0f;  // no time, a negative time or NaN
  const float halvings = dt / 0.125f;
  // Below 2^-126 the shortcut would leave the normal range and wrap.
  if (!(halvings < 126.0f)) return 0.0f;
  const int32_t one = std::bit_cast<int32_t>(1.0f);
  // Adding to the bits of 1.0 lowers the exponent by one for each 2^23, so whole halvings are
  // exact and the rest is linear. A dt of 0.125 gives 0.5; 0.1875 gives 1.5 halvings and 0.375,
  // where the true power is about 0.354.
  return std::bit_cast<float>(one + static_cast<int32_t>(-halvings * 8388608.0f));
}

namespace {

// v in the frame whose axes are the rows of m (no scale assumed).
QVec3 intoFrame(const QMatrix& m, const QVec3& v) {
  // Dot products with the rows rotate v into the frame; the translation is left out, so v is
  // handled as a direction.
  return {v.x * m.m[0] + v.y * m.m[1] + v.z * m.m[2], v.x * m.m[3] + v.y * m.m[4] + v.z * m.m[5],
          v.x * m.m[6] + v.y * m.m[7] + v.z * m.m[8]};
}

}  // namespace

CQAiVehiclePilot::CQAiVehiclePilot(CQVehicle* v, CQAiNetwork* network, const CQAiParams* record)
    : CQController(v), CQAiPilot(network, record, v) {
  path.tuning = AiTurnLimitsVehicle;
}

bool CQAiVehiclePilot::IsInactive() const { return !vehicle || vehicle->flag == 0; }

bool CQAiVehiclePilot::IsAimPointAhead(float limit) {
  const QMatrix* m = turretNode ? gwNodeGetLocalMatrix(turretNode) : nullptr;
  if (!m) return true;
  QVec3 d = intoFrame(*m, aimPoint);
  d.y = 0.0f;
  if (d.x == 0.0f && d.z == 0.0f) return false;
  // Forward is -z, so the aim point counts as ahead when its distance along -z exceeds limit.
  // Height is ignored, and without a turret matrix the answer is true.
  return -d.z > limit;
}

void CQAiVehiclePilot::SetAimPoint(const QVec3& point) {
  QMatrix m{};
  gwNode* node = vehicle ? vehicle->GetNode() : nullptr;
  aimPoint = node && gwNodeGetWorldMatrix(node, &m) == 0 ? intoFrame(m, point) : point;
  aimPointSet = 1;
}

int CQAiVehiclePilot::UpdateControls(float dt) {
  const QMatrix* m = turretNode ? gwNodeGetLocalMatrix(turretNode) : nullptr;
  if (!m) return 1;
  QVec3 aim = aimPoint;
  if (!aimPointSet) {
    aim = {0.0f, 0.0f, -1.0f};
    // Without an aim point the turret swings back to the vehicle's own forward direction.
    if (vehicle) vehicle->GetForward(&aim);
  }
  QVec3 d = intoFrame(*m, aim);
  d.y = 0.0f;
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (length == 0.0f) return 1;
  const float bearing = std::atan2(-d.x / length, -d.z / length);
  // Turns by the share of the bearing that has decayed, so 0.125 s covers half of it whatever the
  // remaining angle. Bearings up to 0.001 radians are left alone to keep the turret from creeping.
  if (std::fabs(bearing) > 0.001f) gwObject3DAddRotate(turretNode, 0.0f, (1.0f - AiTurretDecay(dt)) * bearing, 0.0f);
  return 1;
}
