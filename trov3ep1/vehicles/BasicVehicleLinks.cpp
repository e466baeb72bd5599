// What the mission's population asks of the basic ground vehicles.
#include "AiPathNet.h"
#include "AiVehicleController.h"
#include "BasicController.h"
#include "BasicVehicle.h"
#include "Vehicle.h"
#include "AiPilot.h"
#include "VehicleSim.h"
#include <cmath>
#include "qent.h"

void BasicVehiclePlayEngineSound(CQBasicVehicle* vehicle) {
  if (!vehicle) return;
  QVec3 velocity{0, 0, 0};
  vehicle->GetVelocity(&velocity);
  const float* p = vehicle->Position();
  const QVec3 at = p ? QVec3{p[0], p[1], p[2]} : QVec3{0, 0, 0};
  vehicle->engineSound.Play(&at, &velocity, 0);
}

CQBasicVehicle* CreateBasicVehicleDriven(CQController* controller, const char* typeName, const char* name) {
  CQBasicVehicleController* own = controller ? controller->AsBasicVehicleController() : nullptr;
  return CreateBasicVehicle(own, typeName, name);
}

CQVehicle* BasicVehicleAsVehicle(CQBasicVehicle* vehicle) { return vehicle; }

void BasicVehicleSetCommon(CQBasicVehicle* vehicle, QRdrNode* common, const char*, int32_t netId) {
  if (!vehicle) return;
  vehicle->ReadTypeData(common, nullptr);
  // A vehicle without a pilot of its own follows the path net of its
  // record; the type's entry holds its set-up keys (ranges, health, weapons).
  CQAiVehicleController* ai = vehicle->controller ? vehicle->controller->AsAiVehicleController() : nullptr;
  if (!ai) return;
  ai->netNumber = netId;
  // The controller was made before the record's net was known and bound to
  // none, which left it inactive: the vehicle would never move. Its path net
  // is loaded by now.
  if (ai->IsInactive() && netId > 0) ai->SetProgram(AiPathNetFind(netId));
  ai->ReadSetup(common);
}

bool BasicVehicleReadDynamics(CQBasicVehicle* vehicle, QRdrNode* dynamics, const char* name, const char* typeName,
                              int32_t* collisionPoints) {
  if (!vehicle) return false;
  const bool ok = vehicle->ReadDynamics(dynamics, name, typeName);
  if (collisionPoints && vehicle->controller) *collisionPoints = vehicle->controller->collisionCount;
  return ok;
}

void BasicVehiclePlaceOnGround(CQBasicVehicle* vehicle) {
  if (vehicle) vehicle->PlaceSupportPoints();
}

// The vehicle installs its weapon-hit callback when it is made on its node.
void BasicVehicleInstallHitCallback(CQBasicVehicle*) {}

// The Core State runs the vehicles' step once a frame (VehicleFrame); the
// node's action would run it a second time, so it stays quiet.
void VehicleDynamicsAction(gwNode*) {}

// The frame-rate readout's counts: the vehicles that thought this frame (the
// frame pass resets the count) and the registered entities.
int VehicleUpdateCounter() { return AiActiveVehicleCount(); }
int VehicleActiveCount() { return static_cast<int>(qEntList().Entities().size()); }

bool VehicleExcludedFromObjectives(CQVehicle* vehicle) {
  // What the displays never show (the observer, command markers, hidden
  // targets) is nothing the player could be asked to destroy.
  return vehicle && vehicle->IsHiddenFromDisplays();
}

void VehicleTakeCamera(CQTargetable* object) {
  if (CQVehicle* v = object ? object->AsVehicle() : nullptr) v->TakeCamera();
}

bool BasicVehicleTakeImpact(CQBasicVehicle* vehicle, const QVec3& velocity, float strength) {
  CQBasicVehicleController* c = vehicle ? vehicle->controller : nullptr;
  if (!c || !std::isfinite(strength) || !(strength > 0.0f)) return false;
  const float mass = c->params.mass;
  const float len = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  if (!(mass > 0.0f) || !(len > 0.0f)) return false;
  // The body tilts away from the blow as under a weapon's knock; its motion
  // comes from the shove that follows, so the pass goes on.
  const QVec3 along{velocity.x / len, 0.0f, velocity.z / len};
  ApplyImpulse(vehicle, &along, strength / mass * 0.025f, 0.0f);
  return false;
}

float BasicVehiclePushFactor(CQBasicVehicle* vehicle) {
  // A shove moves a light body more than a heavy one: per ton of the Trov,
  // one over the vehicle's own mass.
  CQBasicVehicleController* c = vehicle ? vehicle->controller : nullptr;
  return c && c->params.mass > 0.0f ? 1.0f / c->params.mass : 0.0f;
}
