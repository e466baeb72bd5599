// The AI vehicle controller: binding to a path net, the ranges, the set-up
// keys and the frame's path following over the controller's own record.
#include "AiVehicleController.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "AiPilot.h"
#include "BasicVehicle.h"
#include "GameState.h"
#include "Mission.h"
#include "NodeOwner.h"
#include "VehicleSim.h"
#include "gcls.h"
#include "qrdr.h"
#include "qutl_misc.h"
#include "qwep.h"

namespace {

float sq(float v) { return v * v; }

// Every AI vehicle controller alive, so that a net going away reaches them.
std::vector<CQAiVehicleController*>& liveControllers() {
  static std::vector<CQAiVehicleController*> list;
  return list;
}

QVec3 worldPositionOf(gwNode* node, const QVec3& fallback) {
  QVec3 p;
  return node && gwNodeGetWorldPosition(node, &p) == 0 ? p : fallback;
}

QVec3 vehiclePosition(CQVehicle* v) {
  const float* p = v ? v->GetWorldPosition() : nullptr;
  return p ? QVec3{p[0], p[1], p[2]} : QVec3{0.0f, 0.0f, 0.0f};
}

// What path following needs of the player's vehicle; line of sight is only
// asked for when the target is near enough for it to matter.
CQAiPathTarget targetOf(CQVehicle* self, CQVehicle* player, const QVec3& selfCentroid, float attackRadius2) {
  CQAiPathTarget t;
  if (!player || player == self) return t;
  t.position = vehiclePosition(player);
  t.centroid = worldPositionOf(player->GetCentroidNode(), t.position);
  const float* aim = player->GetTargetPosition();
  t.aimPoint = aim ? QVec3{aim[0], aim[1], aim[2]} : t.position;
  if (const QVec3* v = player->GetVelocityPtr()) t.velocity = *v;
  t.active = player->IsActive();
  const float dx = t.centroid.x - selfCentroid.x, dy = t.centroid.y - selfCentroid.y,
              dz = t.centroid.z - selfCentroid.z;
  gwNode* world = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr;
  if (t.active && self && dx * dx + dy * dy + dz * dz < attackRadius2)
    t.inSight = self->LineOfSightInWorld(world, player, nullptr);
  return t;
}

}  // namespace

// Path following's view of the controller and its vehicle.
class CQAiVehicleController::Driver : public CQAiPathDriver {
 public:
  explicit Driver(CQAiVehicleController* c) : c(c) {}

  float Now() override { return clockSource ? clockSource() : 0.0f; }
  QVec3 Position() override { return vehiclePosition(c->vehicle); }
  QVec3 Centroid() override {
    return worldPositionOf(c->vehicle ? c->vehicle->GetCentroidNode() : nullptr, Position());
  }
  QVec3 Heading() override { return c->headingVector; }
  QVec3 Velocity() override { return c->velocity; }
  float HealthFraction() override { return c->maxHealth > 0.0f ? c->health / c->maxHealth : 1.0f; }
  bool BouncedOrHitWall() override { return c->bounced != 0; }
  bool ProbeBlocked(const QVec3& from, const QVec3& to) override {
    gwNode* world = CQBasicVehicle::worldSource ? CQBasicVehicle::worldSource() : nullptr;
    CQVehicle* self = c->vehicle;
    if (!world || !self) return false;
    // The vehicle's own hull is not in its way.
    gwNode* own = self->node;
    const uint32_t saved = own ? own->flags : 0;
    if (own) own->flags &= ~(kGwNodeIntersectSurface | kGwNodeIntersectBox);
    gwDIResult result{};
    gwDIQuerySegment(world, from.x, from.y, from.z, to.x, to.y, to.z, &result);
    if (own) own->flags = saved;
    const int count = result.count < kGwDIMaxHits ? result.count : kGwDIMaxHits;
    for (int i = 0; i < count; ++i) {
      const gwDIHit& hit = result.hits[i];
      CQNodeOwner owner(hit.node);
      CQVehicle* other = hit.node ? owner.GetVehicle() : nullptr;
      if (other == self) continue;
      if (other && other->IsActive()) return true;
      // Ceilings and ground are no walls.
      if (!other && hit.normal.y >= -0.9f && hit.normal.y < 0.71f) return true;
    }
    return false;
  }
  void SetThrottle(float value) override { c->throttle = value; }
  // Path following turns by the sign of (toward x heading): positive for a
  // target on the right. The simulation's positive turn raises the heading
  // angle, which swings the nose to the left.
  void SetTurn(float value) override { c->turn = -value; }
  void RequestHeading(const QVec3& d) override { HeadingRequest(*c, d.x, d.z); }
  bool HeadingRequestDone() override { return c->headingRequested == 0; }
  void SetAimPoint(const QVec3& point) override { c->playerPosition = point; }
  CQAiPathWeapon* CurrentWeapon() override { return slot() ? &c->pathWeapon : nullptr; }
  // The weapon groups fire the beam under the trigger the firing flag sets.
  void StartBeam() override {}
  void LockOn(const QVec3& position, const QVec3& velocity) override {
    c->locked = true;
    c->lockPosition = position;
    c->lockVelocity = velocity;
  }
  void ClearLock() override { c->locked = false; }
  int32_t Random(int32_t n) override { return n > 0 ? static_cast<int32_t>(qUtlRand() % n) : 0; }

  CQBrainWeaponSlot* slot() const {
    CQBrainWeaponSlot* s = c->weapons.current;
    return s && s->type ? s : nullptr;
  }
  // The brain's current slot as path following reads it, and back.
  void LoadWeapon() {
    CQBrainWeaponSlot* s = slot();
    if (!s) return;
    CQAiPathWeapon& w = c->pathWeapon;
    w.timer = s->nextFireTime;
    w.refireDelay = s->interval;
    w.minRange2 = sq(s->minRange);
    w.maxRange2 = sq(s->maxRange);
    w.typeFlags = s->type->flags;
  }
  void StoreWeapon() {
    CQBrainWeaponSlot* s = slot();
    if (s) s->nextFireTime = c->pathWeapon.timer;
    c->trigger = s && c->pathWeapon.firing ? 1 : 0;
  }

 private:
  CQAiVehicleController* c;
};

CQVehicle* (*CQAiVehicleController::targetSource)() = GamePlayerVehicle;
float (*CQAiVehicleController::clockSource)() = MissionGetTime;

CQAiVehicleController::CQAiVehicleController(CQVehicle* v, int32_t number)
    : CQController(v), CQBasicVehicleController(v), netNumber(number) {
  liveControllers().push_back(this);
  Activate();
}

CQAiVehicleController::~CQAiVehicleController() {
  std::vector<CQAiVehicleController*>& live = liveControllers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  AiPathStateClear(&path);
}

int CQAiVehicleController::GetPathNodeIndex() { return path.current ? path.current->index : -1; }

void CQAiVehicleController::Activate() {
  CQBasicVehicle* v = BasicVehicle();
  if (!v || !v->node) return;
  CQBasicVehicleController::SetupModel();
  BindToNet(netNumber > 0 ? AiPathNetFind(netNumber) : nullptr);
}

void CQAiVehicleController::BindToNet(CQAiPathNet* net) {
  if (!net) {
    AiPathStateClear(&path);
    state = kBasicStateInactive;
    return;
  }
  state = kBasicStateActive;
  CQAiPathNode* nearest = dynamic_cast<CQAiPathNode*>(net->FindNearestElement(vehiclePosition(vehicle)));
  // The gaps of the element array answer the shared null node: no node.
  if (nearest == AiPathNullNode()) nearest = nullptr;
  AiPathStateBegin(&path, net, nearest);
  if (gwNode* healthy = vehicle && vehicle->node ? gwNodeFindDescendant(vehicle->node, "healthy") : nullptr) {
    gwNodeSetIntersectBBOX(healthy, 1);
    gwNodeSetAltitudeSurface(healthy, 0);
  }
  TakeNetRanges();
}

void CQAiVehicleController::TakeNetRanges() {
  const CQAiPathNet* net = path.net;
  if (!net) return;
  auto squaredOr = [](float value, float fallback) { return value != 0.0f ? sq(value) : fallback; };
  auto valueOr = [](float value, float fallback) { return value != 0.0f ? value : fallback; };
  path.activateRange2 = squaredOr(net->activateRadius, kAiVehicleActivationRange2);
  path.attackRadius2 = squaredOr(net->attackRadius, kAiVehicleAttackRadius2);
  path.attackDwell = valueOr(net->attackDwell, kAiVehicleAttackDwell);
  path.pursuitNear2 = squaredOr(net->pursuitNear, kAiVehiclePursuitNear2);
  path.pursuitFar2 = squaredOr(net->pursuitFar, kAiVehiclePursuitFar2);
  path.notPursuitDwell = valueOr(net->notPursuitDwell, kAiVehicleNotPursuitDwell);
  path.returnRange2 = squaredOr(net->returnRange, kAiVehicleReturnRange2);
  path.dwellEnd = 0.0f;
}

void CQAiVehicleController::ReadSetup(QRdrNode* tree) {
  CQBasicVehicle* v = BasicVehicle();
  if (!v || !v->node) return;
  CQBasicVehicleController::ReadSetup(tree);
  keys = SetupKeys{};
  if (tree) {
    keys.hasActivation = qRdrGetFloat(tree, "activation", &keys.activation) != 0;
    float range[2] = {0.0f, 0.0f};
    // Both values are needed: one alone would leave the other range unset.
    if (qRdrKeyFloat2(tree, "pursuit_range", range)) {
      keys.hasPursuit = true;
      keys.pursuitFirst = range[0];
      keys.pursuitSecond = range[1];
    }
    keys.hasNotPursuitDwell = qRdrGetFloat(tree, "not_pursuit_dwell", &keys.notPursuitDwell) != 0;
    keys.hasReturnRange = qRdrGetFloat(tree, "return_range", &keys.returnRange) != 0;
  }
  ApplySetupKeys();
}

void CQAiVehicleController::ApplySetupKeys() {
  const CQAiPathNet* net = path.net;
  if (IsInactive() || !net) return;
  if (keys.hasActivation && net->activateRadius == 0.0f) path.activateRange2 = sq(keys.activation);
  if (keys.hasPursuit) {
    if (net->pursuitNear == 0.0f) path.pursuitNear2 = sq(keys.pursuitFirst);
    if (net->pursuitFar == 0.0f) path.pursuitFar2 = sq(keys.pursuitSecond);
  }
  if (path.pursuitNear2 > path.pursuitFar2) std::swap(path.pursuitNear2, path.pursuitFar2);
  if (keys.hasNotPursuitDwell && net->notPursuitDwell == 0.0f) path.notPursuitDwell = keys.notPursuitDwell;
  if (keys.hasReturnRange && net->returnRange == 0.0f) path.returnRange2 = sq(keys.returnRange);
}

bool CQAiVehicleController::SetProgram(CQAiPathNet* net) {
  CQBasicVehicle* v = BasicVehicle();
  // A destroyed vehicle stays dead.
  if (!IsInactive() || !v || !v->node || !net || health <= 0.0f) return false;
  netNumber = net->number;
  // The model was set up once already: its fire-point markers are gone and
  // its health is the battle's, so only the binding to the net is redone.
  BindToNet(net);
  ApplySetupKeys();
  if (!IsInactive()) v->flag = 1;
  return true;
}

bool CQAiVehicleController::DropProgram(CQAiPathNet* net) {
  if (IsInactive() || !net || path.net != net) return false;
  AiPathStateClear(&path);
  state = kBasicStateInactive;
  return true;
}

int CQAiVehicleController::Think(float) {
  AiActiveVehicleCountAdd();
  if (IsInactive()) return 1;
  Driver driver(this);
  driver.LoadWeapon();
  const CQAiPathTarget target =
      targetOf(vehicle, targetSource ? targetSource() : nullptr, driver.Centroid(), path.attackRadius2);
  AiPathFollow(&path, &driver, target);
  driver.StoreWeapon();
  return 1;
}

// ---- what the vehicles and the AI call ----

CQBasicVehicleController* AiVehicleControllerCreate(int net) { return new CQAiVehicleController(nullptr, net); }

void AiVehiclesLetGoOfNet(CQAiPathNet* net) {
  if (!net) return;
  for (CQAiVehicleController* c : liveControllers())
    if (c->path.net == net) {
      AiPathStateClear(&c->path);
      c->state = kBasicStateInactive;
    }
}

void AiVehiclePathTidy(CQBasicVehicleController* controller) {
  CQAiVehicleController* ai = controller ? controller->AsAiVehicleController() : nullptr;
  if (ai) AiPathStateClear(&ai->path);
}
