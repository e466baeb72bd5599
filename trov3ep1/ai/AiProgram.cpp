/*
 * Builds the programs that AI pilots' orders run, each one a node network whose elements are state
 * definitions, and picks where a pilot starts in them. An order asks its program for a run object
 * and a definition for a state, and both are constructed in buffers passed in with the order.
 * After a program change the chooser state pushes the real work as a new order above its own. A
 * default program is tied to one object and fills its own elements, while the stand, hold and stop
 * programs are shared by all pilots.
 */
#include "AiProgram.h"

#include <new>

#include "AiMoveStates.h"
#include "AiPilot.h"
#include "Targetable.h"
#include "Vehicle.h"
#include "qerr.h"

namespace {

int32_t freeProgramId() { return CQNodeNetwork::FindFreeId(kAiProgramIdFirst, kAiProgramIdEnd, kAiProgramIdFirst); }

// The first state after a program change: hands over to the state the pilot
// should start at and stays below it.
class ChooserState : public CQAiPlainState {
 public:
  using CQAiPlainState::CQAiPlainState;
  // A lancemate joins the default program of the player's vehicle, or holds in training; any other
  // vehicle starts its own program at the element nearest to it. A return without a push leaves
  // this order on top, so the choice is tried again on the next tick, for example while there is
  // no player vehicle yet.
  void Update(float) override {
    PlainUpdate();
    CQAiPilot* pilot = Pilot();
    CQVehicle* vehicle = pilot ? pilot->Vehicle() : nullptr;
    if (!vehicle) return;
    CQAiWorld& world = AiWorld();
    if (world.VehicleIsLancemate(vehicle)) {
      if (!world.HasCurrentPilot()) return;
      if (world.GameType() == kAiGameTraining) {
        pilot->PushProgram(AiHoldProgram());
        return;
      }
      CQVehicle* player = world.PlayerVehicle();
      CQAiProgram* program = player ? player->GetDefaultProgram() : nullptr;
      CQAiDefaultProgram* lead = program ? program->AsDefaultProgram() : nullptr;
      if (lead) pilot->PushProgramAt(lead, lead->StartElement());
      return;
    }
    CQAiProgram* program = order->Program();
    QVec3 at;
    if (!program || !world.VehiclePosition(vehicle, &at)) return;
    CQAiStateDef* start = AiStateDefOf(program->FindNearestElement(at));
    pilot->lastStart = at;
    // The new order lies above this one; nothing of this state is touched after.
    pilot->PushState(program, start);
  }
};

class ChooserDef : public CQAiStateDef {
 public:
  CQAiState* CreateState(void* buffer, CQAiOrder* order) override {
    return AiBuildState<ChooserState>(buffer, order, this);
  }
  // The definition is a static object, so the DestroySelf call a program makes on its elements
  // must not free it.
  void DestroySelf() override {}
};

ChooserDef chooserDef;

}  // namespace

CQAiStateDef* AiProgramChooserStateDef() { return &chooserDef; }

CQAiProgram::CQAiProgram(int32_t id, CQAiStateDef* const* definitions, int32_t count) : CQAiNetwork(id) {
  elements.reserve(static_cast<size_t>(count > 0 ? count : 0) + 1);
  // Place 0 is the nearest-start definition, so the caller's definitions begin at place 1: a count
  // of 1 gives two elements.
  elements.push_back(AiNearestStartStateDef());
  if (definitions)
    for (int32_t i = 0; i < count; ++i) elements.push_back(definitions[i]);
}

CQAiProgram::CQAiProgram(CQAiStateDef* const* definitions, int32_t count)
    : CQAiProgram(freeProgramId(), definitions, count) {}

CQAiProgram::CQAiProgram(int32_t id) : CQAiProgram(id, nullptr, 0) {}

CQAiProgram::~CQAiProgram() {
  for (CQNodeElement*& element : elements) {
    if (CQAiStateDef* def = AiStateDefOf(element)) def->DestroySelf();
    element = nullptr;
  }
}

CQAiProgramRun* CQAiProgram::CreateRun(void* buffer, CQAiOrder* order) {
  return AiBuildRun<CQAiProgramRun>(buffer, order, this);
}

bool CQAiProgram::SetSearching(bool flag) {
  if (IsSearching() == flag) return false;
  // Marks are cleared only when a search begins; they stay readable after it ends. A false result
  // means the flag already had that value, so a search already under way keeps its marks.
  if (flag)
    for (CQNodeElement* element : elements)
      if (CQAiStateDef* def = AiStateDefOf(element)) def->SetMark(false);
  flags = static_cast<uint8_t>((flags & ~1u) | (flag ? 1u : 0u));
  return true;
}

void CQAiProgram::ResetSlots(int32_t count) {
  elements.assign(static_cast<size_t>(count > 0 ? count : 0), AiNullStateDef());
}

CQAiProgramRun* CQAiViaProgram::CreateRun(void* buffer, CQAiOrder* order) {
  return AiBuildRun<CQAiViaRun>(buffer, order, this);
}

// The movement states; the elements not built here run the plain update,
// answering their own element.
CQAiState* CQAiDefaultElementDef::CreateState(void* buffer, CQAiOrder* order) {
  return AiDefaultElementState(place, this, buffer, order);
}

CQAiDefaultProgram::CQAiDefaultProgram(CQTargetable* o) : CQAiProgram(freeProgramId()), owner(o) {
  // Replaces the nearest-start element set by the base constructor, so here place 0 is a default
  // element too. A failed allocation leaves its place null.
  elements.assign(kElements, nullptr);
  for (int32_t place = 0; place < kElements; ++place)
    elements[static_cast<size_t>(place)] = new (std::nothrow) CQAiDefaultElementDef(place);
}

const QVec3* CQAiDefaultProgram::GetReferencePosition() {
  const float* p = owner ? owner->GetTargetableWorldPosition() : nullptr;
  if (!p) return nullptr;
  // The result points into this program, so the next call overwrites it.
  ownerPosition = {p[0], p[1], p[2]};
  return &ownerPosition;
}

CQAiProgramRun* CQAiDefaultProgram::CreateRun(void* buffer, CQAiOrder* order) {
  return AiBuildRun<CQAiDefaultRun>(buffer, order, this);
}

CQAiStateDef* CQAiDefaultProgram::DefaultElementAt(int32_t place) {
  CQAiStateDef* def = AiStateDefOf(GetElement(place));
  return def ? def->AsDefaultStateDef() : nullptr;
}

CQAiStateDef* CQAiDefaultProgram::ElementForKind(int32_t kind) {
  // Kinds 1 to 7 skip place 1 (dispatch) and place 5 (escort): kind 3 gives place 4, kind 4 gives
  // place 6. Any other kind gives place 0.
  static const int32_t places[] = {0, 2, 3, 4, 6, 7, 8, 9};
  return DefaultElementAt(kind >= 1 && kind <= 7 ? places[kind] : 0);
}

CQAiStateDef* CQAiDefaultProgram::StartElement() { return DefaultElementAt(0); }

CQAiStateDef* CQAiDefaultProgram::DispatchElement() {
  CQAiStateDef* def = AiStateDefOf(GetElement(1));
  return def ? def->AsDispatchStateDef() : nullptr;
}

CQAiStateDef* CQAiDefaultProgram::EscortElement() {
  CQAiStateDef* def = AiStateDefOf(GetElement(5));
  return def ? def->AsEscortStateDef() : nullptr;
}

namespace {

CQAiProgram* builtIn(CQAiStateDef* second) {
  const int32_t id = CQNodeNetwork::FindFreeId(kNodeNetPersistentIdStart, kNodeNetPersistentIdEnd,
                                               kNodeNetPersistentIdStart);
  CQAiStateDef* defs[] = {second};
  return new CQAiProgram(id, defs, 1);
}

}  // namespace

// Made on first use and kept to the end of the run, so their persistent ids
// stay taken and the mission purge never reaches them.
CQAiProgram* AiStandProgram() {
  static CQAiProgram* program = builtIn(AiNearestStartStateDef());
  return program;
}

CQAiProgram* AiHoldProgram() {
  static CQAiProgram* program = builtIn(AiIdleStateDef());
  return program;
}

CQAiProgram* AiStopProgram() {
  // Has the same elements as the hold program but is a separate object, so the two can be told
  // apart by pointer.
  static CQAiProgram* program = builtIn(AiIdleStateDef());
  return program;
}

CQAiProgram* AiDefaultProgramCreate(CQTargetable* object) {
  // Checked first because the constructor picks its id itself and cannot report that the range is
  // full.
  if (freeProgramId() < 0) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "AiDefaultProgramCreate: no free program id in %d-%d",
                kAiProgramIdFirst, kAiProgramIdEnd - 1);
    return nullptr;
  }
  return new (std::nothrow) CQAiDefaultProgram(object);
}
