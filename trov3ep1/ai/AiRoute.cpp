/*
 * Finds the cheapest chain of definitions through a program by depth-first search, then hands it
 * out one step at a time. GoToState plans the route and keeps it on the pilot; AiRouteNext
 * advances it, searches again when the old route no longer holds, and releases it at the end. The
 * fields path, cost and point describe the branch being explored and are restored on the way back.
 * The steering functions further down are separate: they turn a horizontal direction into a turn
 * command from its dot and cross products with the nose.
 */
#include "AiRoute.h"

#include <algorithm>
#include <cmath>

#include "AiPilot.h"
#include "AiProgram.h"

namespace {

constexpr float kNoCost = 3.4028235e38f;
constexpr float kDegree = 3.14159265358979f / 180.0f;

// Angles are stored as cosine and sine so that steering can compare them with dot and cross
// products; 5 degrees gives about 0.996 and 0.087.
AiTurnLimits limits(float toleranceDegrees, float minimumTurn, float cosBehind) {
  return {std::cos(toleranceDegrees * kDegree), std::sin(toleranceDegrees * kDegree), 1.2f, minimumTurn, cosBehind};
}

float distance(const QVec3& a, const QVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

const AiTurnLimits AiTurnLimitsNormal = limits(5.0f, 0.1f, std::cos(175.0f * kDegree));
// With cosBehind 0, a goal more than 90 degrees off the nose already keeps the previous turn; the
// other limits do so only beyond 175 degrees.
const AiTurnLimits AiTurnLimitsJump = limits(1.0f, 0.1f, 0.0f);
const AiTurnLimits AiTurnLimitsFine = limits(2.0f, 0.1f, std::cos(175.0f * kDegree));
const AiTurnLimits AiTurnLimitsVehicle = limits(5.0f, 0.0f, std::cos(175.0f * kDegree));

// The target is not part of path, so best holds only the steps before it. Of two equally cheap
// routes the first found stays.
void CQAiRouteSearch::AcceptPath() {
  if (cost < bestCost) {
    best = path;
    bestCost = cost;
  }
}

bool CQAiRouteSearch::Plan(CQAiPilot* p, CQAiProgram* prog, CQAiStateDef* start, CQAiStateDef* t) {
  pilot = p;
  program = prog;
  target = t;
  return Search(start);
}

bool CQAiRouteSearch::Search(CQAiStateDef* start) {
  found = false;
  best.clear();
  path.clear();
  bestCost = kNoCost;
  if (!pilot || !program || !target || !start || !pilot->Vehicle()) return false;
  if (!AiWorld().VehiclePosition(pilot->Vehicle(), &point)) return false;
  if (!program->SetSearching(true)) return false;
  const QVec3 at = point;
  const QVec3& goal = *target->PositionOrDefault();
  const float dx = goal.x - at.x, dy = goal.y - at.y, dz = goal.z - at.z;
  // Within 10 units of the goal the route is the start alone, so the next step is already the
  // target.
  if (dx * dx + dy * dy + dz * dz < 100.0f) {
    found = true;
    best.push_back(start);
  } else {
    cost = 0.0f;
    Explore(start);
  }
  program->SetSearching(false);
  path.clear();
  return found;
}

void CQAiRouteSearch::Explore(CQAiStateDef* def) {
  if (def == target) {
    found = true;
    AcceptPath();
    return;
  }
  if (def->IsMarked()) return;
  // Cost never falls along a path, so a branch that costs as much as the best route cannot beat
  // it.
  if (!(cost < bestCost)) return;
  // The mark keeps the path free of loops; it is cleared on the way out so that another path may
  // still pass through here.
  def->SetMark(true);
  path.push_back(def);
  const int32_t n = def->LinkCount();
  for (int32_t i = 0; i < n; ++i) {
    CQAiStateDef* f = AiStateDefOf(def->Link(i));
    if (!f || !f->CanEnter(pilot, def)) continue;
    const float savedCost = cost;
    const QVec3 savedPoint = point;
    // A definition without a position adds no cost and leaves point alone, so the next one with a
    // position is measured from the last known place.
    if (const QVec3* p = f->Position()) {
      cost += distance(point, *p);
      point = *p;
    }
    Explore(f);
    cost = savedCost;
    point = savedPoint;
  }
  path.pop_back();
  def->SetMark(false);
}

// The first definition is not checked, because the pilot is leaving it rather than entering it.
bool CQAiRouteSearch::StillValid() {
  if (best.empty()) return false;
  CQAiStateDef* previous = nullptr;
  for (CQAiStateDef* def : best) {
    if (previous && !def->CanEnter(pilot, previous)) return false;
    previous = def;
  }
  return target && target->CanEnter(pilot, best.back());
}

void CQAiRouteSearch::TrimTo(CQAiStateDef* def) {
  auto at = std::find(best.begin(), best.end(), def);
  best.erase(best.begin(), at);
}

CQAiStateDef* CQAiRouteSearch::NextStep(CQAiStateDef* current) {
  TrimTo(current);
  if (!StillValid()) return nullptr;
  return NextStepUnchecked(current);
}

// After the trim, current is at the front and is dropped. With the route A, B and target T,
// leaving A gives B and leaving B gives T.
CQAiStateDef* CQAiRouteSearch::NextStepUnchecked(CQAiStateDef* current) {
  TrimTo(current);
  if (best.empty()) return nullptr;
  best.pop_front();
  return best.empty() ? target : best.front();
}

CQAiStateDef* AiRouteNext(CQAiPilot* pilot, CQAiStateDef* current) {
  if (!pilot) return nullptr;
  CQAiRouteSearch* route = pilot->Route();
  if (!route) return nullptr;
  CQAiStateDef* step = route->NextStep(current);
  // The new search has just passed every step through CanEnter, so the unchecked variant is
  // enough.
  if (!step && route->Search(current)) step = route->NextStepUnchecked(current);
  if (!step || step == route->Target()) pilot->ReleaseRoute();
  return step;
}

bool CQAiPilot::GoToState(CQAiProgram* program, CQAiStateDef* target) {
  CQAiOrder* top = TopOrder();
  if (!top || !program || !target || !top->Run() || top->Run()->Program() != program) return false;
  CQAiStateDef* start = top->State() ? top->State()->Definition() : nullptr;
  // A top order without a definition is popped and the one below supplies the start; the pop stays
  // even when that fails too.
  if (!start) {
    PopOrder();
    top = TopOrder();
    start = top && top->State() ? top->State()->Definition() : nullptr;
    if (!start) return false;
  }
  if (!route) route = new CQAiRouteSearch;
  const bool ok = route->Plan(this, program, start, target);
  if (!ok) ReleaseRoute();
  return ok;
}

void CQAiPilot::ReleaseRoute() {
  delete route;
  route = nullptr;
}

void AiDirection::Set(const QVec3& from, const QVec3& to) {
  direction = {to.x - from.x, 0.0f, to.z - from.z};
  distance = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (distance > 0.0f) {
    direction.x /= distance;
    direction.z /= distance;
  }
}

// Example with a tolerance sine of 0.087, gain 1.2 and minimum 0.1: cross 0.5 gives about 0.5,
// cross 0.1 gives 0.016 and is raised to 0.1, and cross 0.95 is capped at 1.
float AiTurnFromCross(float cross, float s, float g, float m, float dot) {
  if (dot < 0.0f) return cross >= 0.0f ? 1.0f : -1.0f;
  if (cross < -s) {
    const float t = g * (cross + s);
    return t < -1.0f ? -1.0f : std::min(t, -m);
  }
  if (cross > s) {
    const float t = g * (cross - s);
    return t > 1.0f ? 1.0f : std::max(t, m);
  }
  return 0.0f;
}

namespace {

float steer(float dot, float cross, float previousTurn, const AiTurnLimits& limits) {
  // Nearly straight behind, the sign of cross can flip from tick to tick; holding the previous
  // turn keeps the vehicle from swinging to and fro.
  if (dot < limits.cosBehind) return previousTurn != 0.0f ? previousTurn : 1.0f;
  if (dot >= limits.cosTolerance) return 0.0f;
  return AiTurnFromCross(cross, limits.sinTolerance, limits.gain, limits.minimumTurn, dot);
}

}  // namespace

float AiSteer(const QVec3& forward, const QVec3& wanted, float* dotOut, float* crossOut, float previousTurn,
              const AiTurnLimits& limits) {
  const float dot = forward.x * wanted.x + forward.z * wanted.z;
  const float cross = forward.z * wanted.x - wanted.z * forward.x;
  if (dotOut) *dotOut = dot;
  if (crossOut) *crossOut = (dot < limits.cosBehind || dot >= limits.cosTolerance) ? 0.0f : cross;
  return steer(dot, cross, previousTurn, limits);
}

float AiSteerOrReverse(const QVec3& forward, const QVec3& wanted, float* dotOut, float* crossOut,
                       float previousTurn, bool* reverse, const AiTurnLimits& limits) {
  float dot = forward.x * wanted.x + forward.z * wanted.z;
  float cross = forward.z * wanted.x - wanted.z * forward.x;
  const bool back = dot < -0.70710677f;
  if (reverse) *reverse = back;
  // Negating both products equals steering with the forward vector reversed, so the same law
  // serves the tail.
  if (back) {
    dot = -dot;
    cross = -cross;
  }
  if (dotOut) *dotOut = dot;
  if (crossOut) *crossOut = (dot < limits.cosBehind || dot >= limits.cosTolerance) ? 0.0f : cross;
  return steer(dot, cross, previousTurn, limits);
}
