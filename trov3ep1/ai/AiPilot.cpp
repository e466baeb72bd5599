// The least AI pilot: its order stack and what the behaviour states read of
// the world.
#include "AiPilot.h"

#include <cmath>

#include "AiProgram.h"
#include "AiRoute.h"
#include "GameState.h"
#include "Mission.h"
#include "Targetable.h"
#include "Trov.h"
#include "Vehicle.h"
#include "gcls.h"
#include "qsnd.h"

namespace {

CQAiWorld defaultWorld;
CQAiWorld* currentWorld = &defaultWorld;

// Answers every control request with nothing, for a pilot without a controller.
CQController& idleControls() {
  static CQController controls;
  return controls;
}

}  // namespace

CQAiWorld& AiWorld() { return *currentWorld; }
void AiSetWorld(CQAiWorld* world) { currentWorld = world ? world : &defaultWorld; }

float CQAiWorld::Clock() { return MissionGetTime(); }
float CQAiWorld::Gravity() { return GameWorldGravity(); }

bool CQAiWorld::VehiclePosition(CQVehicle* vehicle, QVec3* out) {
  const float* p = vehicle ? vehicle->GetTargetableWorldPosition() : nullptr;
  if (!p) return false;
  *out = {p[0], p[1], p[2]};
  return true;
}

void CQAiWorld::VehicleForward(CQVehicle* vehicle, QVec3* out) {
  *out = {0.0f, 0.0f, -1.0f};
  if (vehicle) vehicle->GetForward(out);
}

void CQAiWorld::VehicleLocalVelocity(CQVehicle* vehicle, QVec3* out) {
  *out = {0.0f, 0.0f, 0.0f};
  if (!vehicle) return;
  QVec3 v{0, 0, 0}, f{0, 0, -1};
  vehicle->GetVelocity(&v);
  vehicle->GetForward(&f);
  const float l = std::sqrt(f.x * f.x + f.z * f.z);
  if (l > 0.0f) {
    f.x /= l;
    f.z /= l;
  }
  // An upright vehicle: x to the right of the horizontal forward, z behind.
  *out = {v.x * -f.z + v.z * f.x, v.y, -(v.x * f.x + v.z * f.z)};
}

bool CQAiWorld::VehicleAirborne(CQVehicle* vehicle) { return vehicle && vehicle->IsJumping(); }

const char* CQAiWorld::VehicleNodeName(CQVehicle* vehicle) {
  gwNode* node = vehicle ? vehicle->GetNode() : nullptr;
  return node ? node->name : nullptr;
}

bool CQAiWorld::VehicleIsLancemate(CQVehicle* vehicle) {
  return vehicle && (vehicle->targetFlags & kTargetLancemate);
}

int CQAiWorld::JumpJetCount(CQVehicle* vehicle) { return TrovJumpJetCount(TrovFromVehicle(vehicle)); }
void CQAiWorld::SetJumpJetFuel(CQVehicle* vehicle, float fuel) { TrovSetJumpJetFuel(TrovFromVehicle(vehicle), fuel); }
float CQAiWorld::SpeedOfFraction(CQVehicle* vehicle, float fraction) {
  return TrovSpeedOfFraction(TrovFromVehicle(vehicle), fraction);
}
float CQAiWorld::ScaleByUnitFactor(float value) { return TrovScaleByUnitFactor(value); }
float CQAiWorld::DivideByUnitFactor(float value) { return TrovDivideByUnitFactor(value); }

void CQAiWorld::PlaySoundAt(QSound* sound, const QVec3& position) {
  if (sound) qSndPlayAt(sound, 1.0f, &position.x, nullptr);
}

bool CQAiWorld::HasCurrentPilot() { return GamePlayerVehicle() != nullptr; }
int CQAiWorld::GameType() { return GameTypeId(); }
CQVehicle* CQAiWorld::PlayerVehicle() { return GamePlayerVehicle(); }

bool CQAiWorld::GroundHeight(const QVec3& p, float* height) {
  gwNode* world = MissionGetWorld();
  if (!world) return false;
  gwDIResult result{};
  const float limit = p.y + 10.0f;
  float best = -200.0f;
  bool hit = false;
  if (gwDIQueryGround(world, p.x, limit, p.z, &result) == 0)
    for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i) {
      const float y = result.hits[i].point.y;
      if (y <= limit && (!hit || y > best)) {
        best = y;
        hit = true;
      }
    }
  *height = hit ? best : -200.0f;
  return true;
}

// ---- orders ----

CQAiOrder::CQAiOrder(CQAiPilot* p, CQAiProgram* prog, CQAiStateDef* start)
    : pilot(p), program(prog ? prog : AiStandProgram()) {
  run = program->CreateRun(runBuffer, this);
  SwitchState(start ? start : AiNearestStartStateDef());
}

CQAiOrder::~CQAiOrder() {
  if (state) state->~CQAiState();
  if (run) run->~CQAiProgramRun();
}

void CQAiOrder::SwitchState(CQAiStateDef* def) {
  if (state) state->~CQAiState();
  state = nullptr;
  if (!def) def = AiNullStateDef();
  state = def->CreateState(stateBuffer, this);
}

void CQAiOrder::Tick(float dt) {
  if (run) run->Tick(dt);
  if (state && !finished) state->Update(dt);
}

// ---- pilot ----

CQAiPilot::CQAiPilot(CQVehicle* v, CQController* c) : vehicle(v), controls(c) {}

CQAiPilot::~CQAiPilot() {
  ClearOrders();
  ReleaseRoute();
}

CQController* CQAiPilot::Controls() { return controls ? controls : &idleControls(); }

CQAiOrder* CQAiPilot::PushState(CQAiProgram* program, CQAiStateDef* start) {
  if (CQAiOrder* top = TopOrder())
    if (top->State()) top->State()->OnCovered();
  orders.push_back(new CQAiOrder(this, program, start));
  return orders.back();
}

CQAiOrder* CQAiPilot::PushProgramAt(CQAiProgram* program, CQAiStateDef* start) {
  if (!start && program) start = AiStateDefOf(program->GetElement(0));
  return PushState(program, start);
}

void CQAiPilot::PopOrder() {
  if (orders.empty()) return;
  delete orders.back();
  orders.pop_back();
  if (CQAiOrder* top = TopOrder())
    if (top->State()) top->State()->OnResumed();
}

void CQAiPilot::ClearOrders() {
  while (!orders.empty()) {
    delete orders.back();
    orders.pop_back();
  }
}

bool CQAiPilot::SetProgram(CQAiProgram* program) {
  ClearOrders();
  ReleaseRoute();
  PushState(program, AiProgramChooserStateDef());
  return true;
}

void CQAiPilot::Update(float dt) {
  CQAiOrder* top = TopOrder();
  if (!top) return;
  top->Tick(dt);
  // A resumed order may finish at once (a return state below another).
  while (!orders.empty() && orders.back()->IsFinished()) PopOrder();
}
