// The route search that leads a pilot through one behaviour program to a
// chosen definition, and the steering law that turns a wanted horizontal
// direction into a turn command.
#pragma once

#include <cstdint>
#include <list>

#include "AiState.h"

class CQAiProgram;

class CQAiRouteSearch {
 public:
  CQAiRouteSearch() = default;
  virtual ~CQAiRouteSearch() = default;
  CQAiRouteSearch(const CQAiRouteSearch&) = delete;
  CQAiRouteSearch& operator=(const CQAiRouteSearch&) = delete;

  // Keeps the current path when it is strictly cheaper than the best.
  virtual void AcceptPath();

  // Searches from start; true when a route was found.
  bool Plan(CQAiPilot* pilot, CQAiProgram* program, CQAiStateDef* start, CQAiStateDef* target);
  // False when the vehicle has no position or a search already runs over the program.
  bool Search(CQAiStateDef* start);
  void Explore(CQAiStateDef* def);
  // Every step of the route, and the target after the last, can still be entered.
  bool StillValid();
  // Drops the definitions in front of def (all when def is not in the route).
  void TrimTo(CQAiStateDef* def);
  CQAiStateDef* NextStep(CQAiStateDef* current);
  CQAiStateDef* NextStepUnchecked(CQAiStateDef* current);

  const std::list<CQAiStateDef*>& Route() const { return best; }
  float BestCost() const { return bestCost; }
  bool Found() const { return found; }
  CQAiStateDef* Target() const { return target; }
  CQAiPilot* Pilot() const { return pilot; }

 private:
  std::list<CQAiStateDef*> best;
  float bestCost = 3.4028235e38f;
  bool found = false;
  CQAiPilot* pilot = nullptr;
  CQAiProgram* program = nullptr;
  CQAiStateDef* target = nullptr;
  QVec3 point{0.0f, 0.0f, 0.0f};
  std::list<CQAiStateDef*> path;
  float cost = 0.0f;
};

// The pilot's route's next step when leaving current, re-planned from
// current when the route no longer holds; the route is released once it
// gives its target or nothing. Null without a route or when it fails.
CQAiStateDef* AiRouteNext(CQAiPilot* pilot, CQAiStateDef* current);

struct AiTurnLimits {
  float cosTolerance;
  float sinTolerance;
  float gain;
  float minimumTurn;
  float cosBehind;
};

extern const AiTurnLimits AiTurnLimitsNormal;
extern const AiTurnLimits AiTurnLimitsJump;
extern const AiTurnLimits AiTurnLimitsFine;
extern const AiTurnLimits AiTurnLimitsVehicle;

struct AiDirection {
  float distance = 0.0f;
  QVec3 direction{0.0f, 0.0f, 0.0f};
  // The horizontal unit vector from one point to another and its length.
  void Set(const QVec3& from, const QVec3& to);
};

// The turn in [-1, 1] toward wanted: 0 inside the tolerance, proportional
// beyond it, full when the goal is behind; straight behind keeps the
// previous turn (or turns right).
float AiSteer(const QVec3& forward, const QVec3& wanted, float* dotOut, float* crossOut, float previousTurn,
              const AiTurnLimits& limits);
// As AiSteer, steering the tail toward a goal more than 135 degrees off the
// nose (reverse is set then, and the caller drives backwards).
float AiSteerOrReverse(const QVec3& forward, const QVec3& wanted, float* dotOut, float* crossOut,
                       float previousTurn, bool* reverse, const AiTurnLimits& limits);
float AiTurnFromCross(float cross, float sinTolerance, float gain, float minimumTurn, float dot);
