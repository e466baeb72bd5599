// The pilot's track follower: a moving aim point (the rabbit) that runs along
// a straight track toward the current goal, keeps within reach of the vehicle
// and steps aside to pass nearby vehicles; and the drive operations that turn
// the vehicle toward it. Coordinates are horizontal: along is the distance
// from the goal along the track, lateral the signed distance across it.
#pragma once

#include <cstdint>

#include "AiRoute.h"
#include "qmath.h"

class CQAiOrder;
class CQAiPilot;
class CQVehicle;

class CQAiTrack {
 public:
  explicit CQAiTrack(CQAiPilot* pilot = nullptr) : pilot(pilot) {}
  virtual ~CQAiTrack() = default;

  // Starts a new track from one point to the goal; the rabbit starts level
  // with the vehicle (first track) or with the old rabbit when either lies
  // within 50 units of the new track.
  virtual void Begin(const QVec3& from, const QVec3& goal, float speed, CQVehicle* vehicle);
  // Runs the rabbit toward the goal, eases its lateral offset, keeps it
  // within reach of the vehicle and shifts it past nearby vehicles.
  virtual void Tick(float dt, CQVehicle* vehicle);

  QVec3 RabbitPoint() const;
  QVec3 TrackEndPoint() const;
  void TrackCoordinates(const QVec3& point, float* alongOut, float* lateralOut) const;
  void Errors(const QVec3& point, float* alongOut, float* lateralOut) const;
  void Advance(float a);
  void Shift(float a, float l);
  // The vehicle's distance off the track (lateral error plus what lies
  // beyond either end).
  float OffTrack() const;
  bool IsNearTrack() const;
  bool RabbitArrived() const { return along <= minimumAlong; }
  // The rabbit's lateral shift that passes the vehicle at point; 0 when
  // nothing changes.
  float PassShift(const QVec3& point) const;

  QVec3 goal{0.0f, 0.0f, 0.0f};
  float direction[2] = {0.0f, 0.0f};  // x, z: from the goal back toward the start
  float minimumAlong = 0.0f;
  float length = 0.0f;
  float along = 0.0f;
  float lateral = 0.0f;
  float wantedLateral = 0.0f;
  float speed = 0.0f;
  float lateralRate = 2.0f;
  float alongError = 0.0f;
  float lateralError = 0.0f;
  float offTrackLimit = 10.0f;
  float facingCosine = 0.70710677f;  // cos 45 degrees
  float reach = 30.0f;
  uint8_t keepUp = 1;
  float lateralPenalty = 2.0f;
  float leadScale = 1.0f;
  uint8_t passSwitch = 1;
  float passWindow = 40.0f;
  float passWidth = 15.0f;
  // The movers' tuning values.
  float alongDeadBand = 1.0f;
  float lateralDeadBand = 1.0f;
  float throttleCone = 0.98480775f;  // cos 10 degrees
  float reverseCone = -0.70710677f;  // cos 135 degrees
  float reverseRange = 80.0f;
  float alongGain = 1.0f / 19.0f;
  float lateralGain = 1.0f / 79.0f;
  float minThrottle = 0.1f;
  float stoppedThrottle = 0.1f;
  AiTurnLimits turnLimits = AiTurnLimitsFine;
  int32_t tracksBegun = 0;
  CQAiPilot* pilot;
};

// What a movement state drives with this frame.
struct CQAiDriveContext {
  // False when the order has no pilot or the pilot no vehicle.
  bool Init(CQAiOrder* order);

  CQAiPilot* pilot = nullptr;
  CQVehicle* vehicle = nullptr;
  QVec3 position{0.0f, 0.0f, 0.0f};
  bool hasPosition = false;
  QVec3 forward{0.0f, 0.0f, -1.0f};
  CQAiTrack* track = nullptr;
};

struct AiDriveError {
  float along = 0.0f;
  float lateral = 0.0f;
  float sum = 0.0f;
};

AiDriveError AiDriveErrors(const CQAiDriveContext& context);
// Steers toward the rabbit (or along the track once close, or around a fence
// when off the track) and sets a throttle in proportion to the errors.
void AiDriveOnTrack(const AiDriveError& errors, float errorSum, float slowDown, const CQAiDriveContext& context,
                    float* turnOut, float* throttleOut, float gain, float alongDeadBand, float lateralDeadBand);
