// Basic vehicles: every vehicle that is not a Trov (tanks, hovercraft,
// trucks, the observer, the mobile field base). The controller carries the
// simulation; the vehicle binds it to a scene node, plays the engine sound,
// runs the speed effect, takes damage and answers the HUD, cameras and AI.
#pragma once

#include <cstdint>
#include <vector>

#include "BasicController.h"
#include "Vehicle.h"

struct QSound;
struct QSndVoice;
struct QAnimDef;
struct QImage;
struct QWepType;
struct gwDIHit;
class CQCameraList;

// ---- the engine sounds, shared between vehicles of one sound ----

class CQEngineSoundHandle;

struct CQEngineSoundEntry {
  CQEngineSoundHandle* owner = nullptr;
  QSound* sound = nullptr;
  QSndVoice* voice = nullptr;
};

class CQEngineSoundList {
 public:
  static constexpr int kCapacity = 64;
  CQEngineSoundList() { entries.reserve(kCapacity); }
  // The entry of that sound, added when missing and room is left; null when
  // the list is full (reported).
  CQEngineSoundEntry* FindOrAdd(const char* name);
  // Releases every held voice and empties the list.
  void ReleaseAll();
  // The entries keep their addresses: the list never grows past its reserve.
  std::vector<CQEngineSoundEntry> entries;
  // Raised by ReleaseAll, so handles from before it let go of their entries.
  uint32_t generation = 0;
};

CQEngineSoundList& EngineSounds();
// Mission unload: every engine sound's voice is released and stopped.
void ReleaseAllEngineSounds();
// Where silenced engine voices keep playing, out of anyone's hearing.
const QVec3& EngineSoundFarPoint();

class CQEngineSoundHandle {
 public:
  CQEngineSoundHandle() = default;
  ~CQEngineSoundHandle() { Detach(); }
  CQEngineSoundHandle(const CQEngineSoundHandle&) = delete;
  CQEngineSoundHandle& operator=(const CQEngineSoundHandle&) = delete;

  void Attach(const char* name);
  // Silences and forgets the entry.
  void Detach();
  void Play(const QVec3* position, const QVec3* velocity, int flag);
  void Silence();
  bool Owns();
  // The entry, or null once the list was released since the handle attached.
  CQEngineSoundEntry* Current();

  CQEngineSoundEntry* entry = nullptr;
  uint32_t generation = 0;
};

// ---- the speed-triggered effect ----

struct CQSpeedEffect {
  void SetEffect(const char* name);
  void Update(gwNode* node, float speed);
  void Stop();
  QAnimDef* definition = nullptr;
  QAnimDef* instance = nullptr;
  float stopTime = 0.0f;
};

// The vehicle HUD icons (ally, enemy, other).
void LoadVehicleHudIcons();
void FreeVehicleHudIcons();
QImage* VehicleHudIcon(int kind);

// The camera list every basic vehicle shares, built with the first one.
CQCameraList* BasicVehicleCameras();
void FreeBasicVehicleCameras();

class CQBasicVehicle : public CQVehicle {
 public:
  CQBasicVehicle(CQBasicVehicleController* controller, gwNode* node);
  ~CQBasicVehicle() override;

  // Where the vehicles find their world and its gravity.
  static gwNode* (*worldSource)();
  static float (*gravitySource)();

  void Integrate(float dt) override { Update(dt); }
  virtual void Update(float dt);
  QImage* GetHudIcon(int kind) override;
  void SetDamageShading(bool on) override;
  void Destroy() override;
  float GetTonnage() override;
  bool InDirectionRange(const QVec3* local) override;
  bool InDirectionRangeWorld(const QVec3* world) override;
  bool ClampToDirectionRange(const QVec3* local, QVec3* out) override;
  bool ClampToDirectionRangeWorld(const QVec3* world, QVec3* out) override;
  float GetHealthRatio() override;
  void OnTargetingReset() override;
  void SetPlacement(const QVec3* position, float heading) override;
  void DrawHud(int argument) override;
  CQBasicVehicle* AsBasicVehicle() override { return this; }
  void TakeCamera() override;
  CQCamera* GetCamera(int index) override;
  CQCamera* GetDefaultCamera() override;
  float GetSpeed() override;
  float ThrottleToSpeed(float throttle) override;
  float SpeedToThrottle(float speed) override;
  float TimeToReachSpeed(float speed) override;
  float TimeToReachCurrentSpeed() override;
  float TimeToReachThrottle(float throttle) override;
  float ThrottleReachableIn(float time) override;
  float TurnRadius(float speed, float turn) override;
  float CurrentTurnRadius() override;
  float TurnRadiusAtThrottle(float throttle, float turn) override;
  float ThrottleForTurnRadius(float radius, float turn) override;
  CQController* GetController() override { return controller; }
  bool IsJumping() override { return false; }
  bool TestAimLimit(float angle) override;
  void SetAimTarget(const QVec3* point) override;

  // The type entry's engine sound and motion animation, then the controller's
  // set-up keys (ReadSetup of the setup tree, when there is one).
  virtual void ReadTypeData(QRdrNode* typeEntry, QRdrNode* setup);
  virtual void* GetNetworkSession() { return nullptr; }
  // A weapon hit (weapon and hit may be null): 1 when the damage destroyed
  // the vehicle without a weapon, else 0.
  virtual int ApplyDamage(QWepType* weapon, gwDIHit* hit, float damage);

  // Fills the controller's tuning; false (reported) when the type can
  // neither stand nor collide, and the vehicle should then be deleted.
  bool ReadDynamics(QRdrNode* dynamics, const char* name, const char* typeName);
  // Once after creation: reset, collision points at the vehicle, ground zone.
  void PlaceSupportPoints();
  // Rebuilds the node from the record's angles and position.
  void RefreshPlacement();
  const float* Position();

  CQBasicVehicleController* controller = nullptr;
  CQEngineSoundHandle engineSound;
  CQSpeedEffect speedEffect;
  QAnimDef* motionAnim = nullptr;

 private:
  static int HitCallback(void* user, QWepType* weapon, gwDIHit* hit, float damage);
};

// The node of that name (an object3d of the scene), else a copy of the type's
// node under the new name added to the world; then a vehicle on it. Null
// without either node or when the copy fails.
CQBasicVehicle* CreateBasicVehicle(CQBasicVehicleController* controller, const char* typeName, const char* name);

// The zone of the highest ground at most 4.0 above the vehicle.
void FindGroundZone(CQBasicVehicle* vehicle);
