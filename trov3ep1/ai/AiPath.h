// The pilot's path record: it leads the vehicle along a straight path to a
// destination by steering at a point that slides from the start toward the
// destination at the path's speed.
#pragma once

#include "AiRoute.h"
#include "qmath.h"

class CQAiPilot;
class CQVehicle;

struct CQAiPathStep {
  float turn = 0.0f;
  float throttle = 0.0f;
  float remaining = 0.0f;  // horizontal distance to the destination
  bool arrived = false;
};

class CQAiPath {
 public:
  // Starts a path from one point to another at speed (units a second).
  void Aim(const QVec3& from, const QVec3& to, float speed, CQVehicle* vehicle);
  // Slides the steered point toward the destination.
  void Frame(float dt, CQVehicle* vehicle);
  // The turn and throttle that bring a vehicle at position facing forward
  // along the path; arrived once within arrivalRadius of the destination.
  CQAiPathStep Step(const QVec3& position, const QVec3& forward, float arrivalRadius);
  bool Arrived(const QVec3& position, float arrivalRadius) const;
  // Ends the path where it stands: the destination becomes the steered point.
  void Stop();
  // Lifts a point below the ground onto it; whether it moved.
  static bool CorrectReachable(QVec3* point);

  const QVec3& Destination() const { return destination; }
  // The direction of travel (from the start toward the destination).
  QVec3 Travel() const { return {-back.x, 0.0f, -back.z}; }
  QVec3 SteeredPoint() const;
  float Lead() const { return lead; }

  AiTurnLimits tuning = AiTurnLimitsFine;
  float lateral = 0.0f;

 private:
  QVec3 destination{0.0f, 0.0f, 0.0f};
  QVec3 back{0.0f, 0.0f, 0.0f};  // horizontal unit from the destination toward the start
  float lead = 0.0f;             // distance of the steered point from the destination
  float speed = 0.0f;
  float lastTurn = 0.0f;
};
