/*
 * Answers the questions of objectives, maps and voice cues by forwarding each to the module that
 * owns the data, adding null checks and neutral answers where a vehicle, object or world may be
 * absent. Callers reach it through MissionServices(), which follows one global pointer, so an
 * installed subclass takes over for all of them at once. The defaults hold no state of their own:
 * each call asks the owning module again. Methods that fill an output report success separately,
 * and the caller has to check that before using the output.
 */
#include "MissionServices.h"

#include "CameraManager.h"
#include "GameState.h"
#include "Hud.h"
#include "Mission.h"
#include "Targetable.h"
#include "Trov.h"
#include "Vehicle.h"
#include "Weapon.h"
#include "gcls.h"
#include "gmod.h"
#include "qin.h"
#include "qent.h"
#include "qimg.h"
#include "qsnd.h"
#include "qvid.h"

float CQMissionServices::Clock() { return MissionGetTime(); }
CQVehicle* CQMissionServices::PlayerVehicle() { return GamePlayerVehicle(); }
int CQMissionServices::GameType() { return GameTypeId(); }
bool CQMissionServices::CampaignAddPersistentName(const char* name) { return GameCampaignAddPersistentName(name); }
void CQMissionServices::QueueAnnouncerSound(QSound* sound, int priority) {
  MissionQueueAnnouncerSound(sound, priority);
}
QSound* CQMissionServices::DefaultObjectiveSound() { return MissionDefaultObjectiveSound(); }
void CQMissionServices::AddSalvage(const CQInventory* items) { MissionAddSalvage(items); }
CQTargetable* CQMissionServices::FindTargetable(const char* name) { return FindTargetableByName(name); }
CQWaynet* CQMissionServices::Waynet() { return MissionGetWaynet(); }
void CQMissionServices::SetWaynet(CQWaynet* waynet) { MissionSetWaynet(waynet); }

// Builds a new list on each call by asking every entity for its targetable side and that for its
// vehicle; null at either step drops the entity. The pointers are borrowed, so the list is a
// snapshot that should not outlive the entities.
std::vector<CQVehicle*> CQMissionServices::MissionVehicles() {
  std::vector<CQVehicle*> out;
  for (CQEntity* e : qEntList().Entities()) {
    auto* t = e ? static_cast<CQTargetable*>(e->InterfaceC()) : nullptr;
    if (CQVehicle* v = t ? t->AsVehicle() : nullptr) out.push_back(v);
  }
  return out;
}

bool CQMissionServices::VehicleExcludedFromObjectives(CQVehicle* vehicle) {
  // The leading :: picks the free function; without it the name would resolve to this method,
  // which would call itself without end.
  return ::VehicleExcludedFromObjectives(vehicle);
}
uint32_t CQMissionServices::VehicleEnemyMask(CQVehicle* vehicle) { return vehicle ? vehicle->enemyMask : 0; }

bool CQMissionServices::VehiclePosition(CQVehicle* vehicle, QVec3* out) {
  // A null vehicle and a vehicle without a position both end in false, with out left unwritten.
  const float* p = vehicle ? vehicle->GetWorldPosition() : nullptr;
  if (!p) return false;
  *out = QVec3{p[0], p[1], p[2]};
  return true;
}

bool CQMissionServices::VehicleForward(CQVehicle* vehicle, QVec3* out) {
  if (!vehicle) return false;
  vehicle->GetForward(out);
  return true;
}

bool CQMissionServices::VehicleShowsHud(CQVehicle* vehicle) {
  // The null test comes first, so a null vehicle cannot match a camera that follows nothing.
  return vehicle && CameraFollowedVehicle() == vehicle && HudPresent(vehicle);
}

// A speed of 10 is answered as 36; a null vehicle reads as standing still.
float CQMissionServices::VehicleHudSpeed(CQVehicle* vehicle) { return vehicle ? vehicle->GetSpeed() * 3.6f : 0.0f; }
int CQMissionServices::VehicleHeatWarning(CQVehicle* vehicle) { return TrovHeatWarning(TrovFromVehicle(vehicle)); }
int CQMissionServices::VehicleCurrentWeapon(CQVehicle* vehicle) {
  // -1 covers both a null vehicle and one without weapon groups, so index 0 stays a real weapon.
  return vehicle && vehicle->weaponGroups ? WeaponGroupsCurrentWeapon(vehicle->weaponGroups) : -1;
}
int CQMissionServices::VehicleCurrentGroup(CQVehicle* vehicle) {
  return vehicle && vehicle->weaponGroups ? WeaponGroupsCurrentGroup(vehicle->weaponGroups) : -1;
}

// The zone is set to -1 before the checks, so a caller that gets null never reads an unset value;
// zone itself must not be null. The object comes from the vehicle's current target, the zone from
// the Trov belonging to the same vehicle.
CQTargetable* CQMissionServices::VehicleTarget(CQVehicle* vehicle, int* zone) {
  *zone = -1;
  if (!vehicle || !vehicle->currentTarget) return nullptr;
  *zone = TrovTargetedZone(TrovFromVehicle(vehicle));
  return vehicle->currentTarget->GetTarget();
}

uint32_t CQMissionServices::VehicleTeamMask(CQVehicle* vehicle) { return vehicle ? vehicle->teamMask : 0; }

bool CQMissionServices::TargetablePosition(CQTargetable* object, QVec3* out) {
  const float* p = object ? object->GetTargetableWorldPosition() : nullptr;
  if (!p) return false;
  *out = QVec3{p[0], p[1], p[2]};
  return true;
}

int CQMissionServices::TargetableEnabled(CQTargetable* object) { return object ? object->flag : 0; }
const char* CQMissionServices::TargetableDisplayName(CQTargetable* object) {
  return object ? object->GetDisplayName() : nullptr;
}

int CQMissionServices::MfbCountAvailable() { return MfbCommanderCountAvailable(); }
int CQMissionServices::MfbMode() { return MfbCommanderMode(); }
void CQMissionServices::MfbDeploy(CQVehicle* toward) { MfbCommanderDeploy(toward); }
void CQMissionServices::MfbNextStep() { MfbCommanderNextStep(); }
bool CQMissionServices::MfbAccepts(CQVehicle* vehicle) { return MfbCommanderAccepts(vehicle); }
void CQMissionServices::MfbPlayCue(int cue) { MfbCommanderPlayCue(cue); }

void CQMissionServices::HudPrint(float seconds, const char* text) { HudMessagePrintText(seconds, text); }
// Qualified with :: for the same reason as VehicleExcludedFromObjectives: the method and the free
// function share a name.
void CQMissionServices::HudObjectivesBuild() { ::HudObjectivesBuild(); }
gwNode* CQMissionServices::HudAimNode() { return HudReticleAimNode(); }
bool CQMissionServices::HudHasWeapon(int weapon) { return HudWeaponsHasWeaponNode(weapon); }
bool CQMissionServices::CameraForward(QVec3* out) { return CameraCurrentForward(out); }
uint32_t CQMissionServices::ProjectPoint(const QVec3* point, QVec3* screen) { return gModProjectPoint(point, screen); }
void CQMissionServices::DisplaySize(int* width, int* height) {
  *width = qVidGetRenderBufferWidth();
  *height = qVidGetRenderBufferHeight();
}

int32_t CQMissionServices::KeyState(int32_t key) { return qInGetKeyState(key); }
int32_t CQMissionServices::JoyButtonState(int32_t button) { return qInJoyButtonState(button); }
int32_t CQMissionServices::MouseButtonState(int32_t button) { return qInMouseButtonState(button); }

QSound* CQMissionServices::FindSound(const char* name) { return qSndFind(name); }
QSndVoice* CQMissionServices::PlaySound(QSound* sound, float volume) { return qSndPlay(sound, volume); }
QSndVoice* CQMissionServices::PlaySoundAt(QSound* sound, float volume, const QVec3* position) {
  // Passes the address of x as the start of a float array, which relies on QVec3 keeping x, y and
  // z next to each other. A null position is handed on as null.
  return qSndPlayAt(sound, volume, position ? &position->x : nullptr, nullptr);
}

void* CQMissionServices::SoundUserData(QSound* sound) { return sound ? qSndGetUserData(sound) : nullptr; }
// Each image acquired here is handed back through ReleaseImage, as CQMissionMap does when it drops
// its image.
QImage* CQMissionServices::AcquireImage(const char* name) { return qImgAcquire(name); }
void CQMissionServices::ReleaseImage(QImage* image) { qImgRelease(image); }

bool CQMissionServices::GroundBelow(float x, float y, float z, gwDIHit* hit) {
  gwNode* world = MissionGetWorld();
  if (!world) return false;
  gwDIResult result{};
  // Zero from the query means success, but it can still carry no hits, so the count is tested
  // before hits[0] is read. A caller that only wants to know whether ground exists may pass a null
  // hit.
  if (gwDIQueryGround(world, x, y, z, &result) != 0 || result.count == 0) return false;
  if (hit) *hit = result.hits[0];
  return true;
}

namespace {
CQMissionServices gDefaultServices;
// Starts at the defaults and is never set to null, which is why MissionServices() can dereference
// it unchecked.
CQMissionServices* gServices = &gDefaultServices;
}  // namespace

CQMissionServices& MissionServices() { return *gServices; }

// Ownership is not taken, so the installed object must outlive its use here. Passing the returned
// pointer back later restores the earlier services. Swapping while maps hold images sends their
// release to the new services rather than to those that acquired them.
CQMissionServices* MissionServicesInstall(CQMissionServices* services) {
  CQMissionServices* previous = gServices;
  gServices = services ? services : &gDefaultServices;
  return previous;
}
