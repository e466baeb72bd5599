/*
 * Holds the built-in definitions and states, the linked and branching definitions, and the
 * weighted choice of a successor. A definition builds its running state in an order's buffer, and
 * ChooseNext lets each link score itself and point a heading request, then draws among them. While
 * a program is built, links can be stored as element indexes, which Resolve must turn into
 * definitions before they count as links. The null definition stands for a missing successor
 * throughout and is recognised by its address.
 */
#include "AiState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AiMoveStates.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "AiRoute.h"
#include "Vehicle.h"
#include "qutl_misc.h"

namespace {

// A vector without a horizontal part stays zero and reports length 0, so callers cannot count on a
// unit result.
void horizontalUnit(QVec3* v, float* length) {
  v->y = 0.0f;
  const float l = std::sqrt(v->x * v->x + v->z * v->z);
  if (length) *length = l;
  if (l > 0.0f) {
    v->x /= l;
    v->z /= l;
  }
}

// The states of the built-in definitions.
class NullState : public CQAiPlainState {
 public:
  using CQAiPlainState::CQAiPlainState;
};

// Leaves the controls as they are, whereas the plain update of the null and idle states resets
// them every tick.
class InertState : public CQAiPlainState {
 public:
  using CQAiPlainState::CQAiPlainState;
  void Update(float) override {}
};

// Moves the order to the program element nearest the vehicle. If the pilot, program, vehicle,
// position or element is missing, the state stays and tries again at the next update.
class NearestStartState : public CQAiPlainState {
 public:
  using CQAiPlainState::CQAiPlainState;
  bool AllowsEngage() override { return false; }
  bool AllowsHitReaction() override { return false; }
  void Update(float) override {
    PlainUpdate();
    CQAiPilot* pilot = Pilot();
    CQAiProgram* program = order->Program();
    QVec3 at;
    if (!pilot || !program || !pilot->Vehicle() || !AiWorld().VehiclePosition(pilot->Vehicle(), &at)) return;
    CQAiStateDef* def = AiStateDefOf(program->FindNearestElement(at));
    if (!def) return;
    pilot->SetAdvanced(1);
    // Nothing touches this state after the switch, since states are built in the order's own
    // buffer and the next one may take its place.
    order->SwitchState(def);
  }
};

// Ends its order at the first update, or at once when the order resumes on it; only the update
// marks the pilot as advanced.
class ReturnState : public CQAiPlainState {
 public:
  using CQAiPlainState::CQAiPlainState;
  void Update(float) override {
    if (CQAiPilot* pilot = Pilot()) pilot->SetAdvanced(1);
    order->Finish();
  }
  void OnResumed() override { order->Finish(); }
};

template <typename S>
class BuiltInDef : public CQAiStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override { return AiBuildState<S>(buffer, order, this); }
  // The built-in definitions are static objects, so the inherited delete must not reach them.
  void DestroySelf() override {}
};

class BuiltInReturnDef : public CQAiReturnStateDef {
 public:
  void DestroySelf() override {}
};

BuiltInDef<NullState> nullDef;
// Shares the null definition's state type but has its own address, so a link to it counts as a
// real successor.
BuiltInDef<NullState> idleDef;
BuiltInDef<InertState> inertDef;
BuiltInDef<NearestStartState> nearestStartDef;
BuiltInReturnDef returnDef;

std::vector<float> scoreScratch;
bool scoreScratchInUse = false;

}  // namespace

// ---- heading request ----

void CQAiHeadingRequest::Set(const QVec3* newFrom, const QVec3& target, int32_t newId) {
  if (newFrom) from = *newFrom;
  direction = {target.x - from.x, 0.0f, target.z - from.z};
  horizontalUnit(&direction, &distance);
  id = newId;
}

void CQAiHeadingRequest::Approach(const QVec3* newFrom, const QVec3& target, const QVec3& fallback, int32_t newId) {
  Set(newFrom, target, newId);
  if (distance >= 1.0f) return;
  direction = fallback;
  float l;
  horizontalUnit(&direction, &l);
  // A fallback that points straight up or down has no horizontal part, so a fixed direction takes
  // over.
  if (l <= 0.0f) direction = {0.0f, 0.0f, -1.0f};
  // Example: a target at the origin, 0.04 away, with fallback (0, 0, -1) gives distance 0.1 and a
  // from point of (0, 0, 0.1).
  distance = std::max(distance, 0.1f);
  from = {target.x - distance * direction.x, target.y, target.z - distance * direction.z};
}

// ---- definitions ----

CQAiStateDef* AiStateDefOf(CQAiObject* object) {
  if (!object) return nullptr;
  CQAiObject* as = object->AsObject();
  return as ? as->AsStateDef() : nullptr;
}

CQAiStateDef* AiStateDefOf(CQNodeElement* element) { return AiStateDefOf(AiObjectOf(element)); }

CQAiObject* CQAiStateDef::Link(int32_t) { return AiNullStateDef(); }

CQNodeElement* CQAiStateDef::NullElement() { return AiNullStateDef(); }

CQAiState* CQAiStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<CQAiPlainState>(buffer, order, this);
}

// Runs the scoring with a throwaway request, for callers that need the number and not the
// direction.
float CQAiStateDef::Score(CQAiPilot* pilot, CQAiStateDef* from) {
  CQAiHeadingRequest request;
  request.Init(from ? *from->PositionOrDefault() : *DefaultPosition());
  return ScoreWithHeading(pilot, from, request);
}

// The score is the same constant whatever the distance, so among such definitions only the
// direction left in request makes a difference to ChooseNext.
float CQAiStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef*, CQAiHeadingRequest& request) {
  QVec3 forward{0.0f, 0.0f, -1.0f};
  if (pilot && pilot->Vehicle()) AiWorld().VehicleForward(pilot->Vehicle(), &forward);
  request.Approach(nullptr, *PositionOrDefault(), forward, 0);
  return AiScoreAny();
}

// An active route decides first, and the draw runs only when the route gives no step. Each link's
// weight is added to a running total, and one random number up to the final total picks the place.
CQAiStateDef* CQAiStateDef::ChooseNext(CQAiPilot* pilot, const QVec3& heading) {
  if (pilot && pilot->Route())
    if (CQAiStateDef* step = AiRouteNext(pilot, this)) return step;

  const int32_t n = LinkCount();
  if (n <= 0) return nullptr;
  CQNodeElement* excluded = NullElement();
  CQAiHeadingRequest request;
  request.Init(*PositionOrDefault());

  if (n == 1) {
    CQAiStateDef* only = AiStateDefOf(Link(0));
    if (!only || only == excluded) return nullptr;
    // A single link is taken on its score alone; heading plays no part and no random number is
    // used.
    return only->ScoreWithHeading(pilot, this, request) > 0.0f ? only : nullptr;
  }

  // A nested choice (a score that chooses in turn) takes its own scratch.
  std::vector<float> own;
  const bool shared = !scoreScratchInUse;
  std::vector<float>& totals = shared ? scoreScratch : own;
  if (shared) scoreScratchInUse = true;
  totals.assign(static_cast<size_t>(n), 0.0f);

  float total = 0.0f;
  int32_t scored = 0;
  CQAiStateDef* choice = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    CQAiStateDef* def = AiStateDefOf(Link(i));
    float weight = 0.0f;
    if (def && def != excluded) {
      const float s = def->ScoreWithHeading(pilot, this, request);
      if (s > 0.0f) {
        const float d = heading.x * request.direction.x + heading.z * request.direction.z;
        // Maps agreement with a unit heading from -1..1 to 0.01..1: straight ahead keeps the full
        // score, sideways 0.505 of it and straight back 0.01, so turning round stays possible but
        // rare.
        weight = ((d + 1.0f) * 0.495f + 0.01f) * s;
      }
    }
    total += weight;
    totals[static_cast<size_t>(i)] = total;
    if (weight != 0.0f) {
      choice = def;
      ++scored;
    }
  }
  // With one weighted link, choice already holds it and no random number is drawn.
  if (scored > 1) {
    const float r = static_cast<float>(qUtlRand()) * total / static_cast<float>(kQUtlRandMax);
    // Example: weights 1, 0 and 3 give totals 1, 1 and 4. A draw of 2 picks place 2, and a draw of
    // exactly 1 picks place 0, because the first total not below the draw wins.
    const auto at = std::lower_bound(totals.begin(), totals.end(), r);
    size_t place = at == totals.end() ? totals.size() - 1 : static_cast<size_t>(at - totals.begin());
    // A draw of 0 lands on the leading links that weigh nothing: never take one.
    while (place + 1 < totals.size() && totals[place] == (place ? totals[place - 1] : 0.0f)) ++place;
    choice = AiStateDefOf(Link(static_cast<int32_t>(place)));
  }
  // Clearing keeps the vector's capacity, so the space reserved at load serves later choices.
  if (shared) {
    scoreScratch.clear();
    scoreScratchInUse = false;
  }
  return choice;
}

std::vector<float>& AiScoreScratch() { return scoreScratch; }

// A call made during a choice does nothing, so the reserve has to come before or after it.
void AiScoreScratchReserve(size_t count) {
  if (!scoreScratchInUse) scoreScratch.reserve(count);
}

// ---- linked ----

CQAiLinkedStateDef::CQAiLinkedStateDef() : next(AiNullStateDef()) {}

int32_t CQAiLinkedStateDef::LinkCount() { return next != AiNullStateDef() ? 1 : 0; }

CQAiObject* CQAiLinkedStateDef::Link(int32_t i) { return i == 0 ? next : AiNullStateDef(); }

int32_t CQAiLinkedStateDef::IndexOfLink(const CQAiObject* element) {
  return element && element == next && next != AiNullStateDef() ? 0 : -1;
}

// Has no position of its own and answers with that of its successor, which may pass the question
// on in turn.
const QVec3* CQAiLinkedStateDef::PositionOrDefault() {
  // Guards a chain that leads back to itself.
  if (next == this || next == AiNullStateDef()) return DefaultPosition();
  return next->PositionOrDefault();
}

// Changes nothing here: next is set only in AcceptLink. A definition that already has a successor
// refuses until it is unlinked.
int32_t CQAiLinkedStateDef::RequestLink(CQAiObject* target) {
  if (!target || next != AiNullStateDef()) return 0;
  return target->OfferLink(this, 0);
}

int32_t CQAiLinkedStateDef::AcceptLink(CQAiObject* element, int32_t) {
  CQAiStateDef* def = AiStateDefOf(element);
  next = def ? def : AiNullStateDef();
  pendingIndex = -1;
  return 1;
}

int32_t CQAiLinkedStateDef::RequestUnlink(CQAiObject* target) {
  if (!target || target != next || next == AiNullStateDef()) return 0;
  return target->OfferUnlink(this, 0);
}

int32_t CQAiLinkedStateDef::AcceptUnlink(CQAiObject*, int32_t) {
  next = AiNullStateDef();
  return 1;
}

int32_t CQAiLinkedStateDef::NotifyLink(CQAiObject* target) {
  if (!target || target != next || next == AiNullStateDef()) return 0;
  return target->OfferNotify(this, 0);
}

void CQAiLinkedStateDef::SetNext(CQAiStateDef* def) {
  next = def ? def : AiNullStateDef();
  pendingIndex = -1;
}

void CQAiLinkedStateDef::SetNextIndex(int32_t index) {
  next = AiNullStateDef();
  pendingIndex = index;
}

void CQAiLinkedStateDef::Resolve(CQAiNetwork* network) {
  if (pendingIndex < 0 || !network) return;
  const int32_t index = pendingIndex;
  // Cleared before the checks, so an index is tried once and a second Resolve does nothing.
  pendingIndex = -1;
  if (index >= network->GetElementCount()) return;
  CQAiStateDef* def = AiStateDefOf(network->GetElement(index));
  // An index that names no definition leaves the null definition.
  if (def && def != AiNullStateDef()) next = def;
}

// The successor scores in place of this definition, so request ends up pointing at the successor.
// A link to itself scores 0, which ends the recursion and keeps ChooseNext from picking it.
float CQAiLinkedStateDef::ScoreWithHeading(CQAiPilot* pilot, CQAiStateDef* from, CQAiHeadingRequest& request) {
  if (next == this) return 0.0f;
  return next->ScoreWithHeading(pilot, from, request);
}

// ---- branch ----

CQAiBranchStateDef::CQAiBranchStateDef(const char* text, const QVec3& p) : position(p) {
  // Keeps its own copy of the name, which the destructor frees; a null text leaves name null.
  if (text) {
    const size_t n = std::strlen(text);
    name = new char[n + 1];
    std::memcpy(name, text, n + 1);
  }
}

CQAiBranchStateDef::~CQAiBranchStateDef() { delete[] name; }

CQAiObject* CQAiBranchStateDef::Link(int32_t i) {
  if (i < 0 || i >= LinkCount()) return AiNullStateDef();
  return links[static_cast<size_t>(i)];
}

int32_t CQAiBranchStateDef::IndexOfLink(const CQAiObject* element) {
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i] == element) return static_cast<int32_t>(i);
  return -1;
}

int32_t CQAiBranchStateDef::RequestLink(CQAiObject* target) {
  CQAiStateDef* def = AiStateDefOf(target);
  if (!def || def == AiNullStateDef()) return 0;
  if (std::find(links.begin(), links.end(), def) != links.end()) return 0;
  // A free place is reused before the list grows, so the other links keep their indexes. With
  // links A, null, B the new link is offered place 1; with A, B it is offered place 2.
  auto freePlace = std::find(links.begin(), links.end(), AiNullStateDef());
  size_t place;
  if (freePlace != links.end()) {
    place = static_cast<size_t>(freePlace - links.begin());
  } else {
    place = links.size();
    // The new place holds the null definition until AcceptLink fills it, and ChooseNext gives such
    // a place no weight.
    links.push_back(AiNullStateDef());
  }
  return target->OfferLink(this, static_cast<int32_t>(place));
}

int32_t CQAiBranchStateDef::AcceptLink(CQAiObject* element, int32_t place) {
  // A place equal to the count is allowed and appends; anything beyond would leave a gap and is
  // refused.
  if (place < 0 || place > LinkCount()) return 0;
  CQAiStateDef* def = AiStateDefOf(element);
  if (!def) def = AiNullStateDef();
  if (place == LinkCount())
    links.push_back(def);
  else
    links[static_cast<size_t>(place)] = def;
  return 1;
}

int32_t CQAiBranchStateDef::RequestUnlink(CQAiObject* target) {
  const int32_t place = IndexOfLink(target);
  if (place < 0 || !target) return 0;
  return target->OfferUnlink(this, place);
}

int32_t CQAiBranchStateDef::AcceptUnlink(CQAiObject*, int32_t place) {
  if (place < 0 || place >= LinkCount()) return 0;
  // The place is emptied rather than erased, because erasing would shift the indexes of the links
  // after it.
  links[static_cast<size_t>(place)] = AiNullStateDef();
  return 1;
}

int32_t CQAiBranchStateDef::NotifyLink(CQAiObject* target) {
  const int32_t place = IndexOfLink(target);
  if (place < 0 || !target) return 0;
  return target->OfferNotify(this, place);
}

// Rebuilds the list from the existing links followed by the pending ones, so free places vanish
// and later links may move down. With links A, null and pending 3, 99 in a network of 10 elements,
// the result is A and the definition of element 3.
void CQAiBranchStateDef::Resolve(CQAiNetwork* network) {
  if (pending.empty() || !network) return;
  std::vector<CQAiStateDef*> kept;
  kept.reserve(links.size() + pending.size());
  for (CQAiStateDef* def : links)
    if (def && def != AiNullStateDef()) kept.push_back(def);
  const int32_t count = network->GetElementCount();
  for (int32_t index : pending) {
    if (index < 0 || index >= count) continue;
    CQAiStateDef* def = AiStateDefOf(network->GetElement(index));
    if (def && def != AiNullStateDef()) kept.push_back(def);
  }
  pending.clear();
  links = std::move(kept);
}

CQAiState* CQAiBranchStateDef::CreateState(void* buffer, CQAiOrder* order) {
  // This state takes its definition before the order, the reverse of the plain states.
  return AiBuildState<CQAiBranchState>(buffer, this, order);
}

// ---- states ----

CQAiPilot* CQAiState::Pilot() const { return order ? order->Pilot() : nullptr; }

void CQAiState::PlainUpdate() {
  CQAiPilot* pilot = Pilot();
  if (!pilot) return;
  CQController* controls = pilot->Controls();
  controls->Reset();
  controls->SetTrigger(false);
}

void CQAiState::Update(float) { PlainUpdate(); }

CQAiState* CQAiReturnStateDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiBuildState<ReturnState>(buffer, order, this);
}

CQAiStateDef* AiNullStateDef() { return &nullDef; }
CQAiStateDef* AiIdleStateDef() { return &idleDef; }
CQAiStateDef* AiInertStateDef() { return &inertDef; }
CQAiStateDef* AiNearestStartStateDef() { return &nearestStartDef; }
CQAiStateDef* AiReturnStateDef() { return &returnDef; }
