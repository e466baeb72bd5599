/*
 * Loads the node records of one net into an element list and turns them into the object the game
 * runs: a path net, a program of states or a region, chosen by the header's version. Way-nets are
 * poured into a waynet handed in by the caller instead. The constructor reads the records,
 * arranges neighbours and then builds, if asked to and if no net exists under the number. A
 * rebuild takes vehicles off the old object before deleting it and gives them the new one. The
 * built object is not deleted with the edit. While editing is on, changed nodes are stored back in
 * the source record by record, and Sync brings the whole source in line.
 */
#include "AiNetEdit.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "AiJump.h"
#include "AiPathNet.h"
#include "AiVehicleController.h"
#include "AiPilot.h"
#include "InOutNets.h"
#include "ReaderFile.h"
#include "Vehicle.h"
#include "Waynet.h"
#include "qent.h"
#include "qerr.h"

namespace {

// Null means that nets are opened through AiNetFileOpen.
AiNetSourceOpener sourceOpener = nullptr;

CQAiNetSource* openSource(int32_t number, const char* name) {
  return sourceOpener ? sourceOpener(number, name) : AiNetFileOpen(number, name);
}

// Node numbers and link counts come from data; a net never has more nodes,
// nor its program more states, than this.
constexpr int32_t kAiNetMaxNodes = 4096;
// Also keeps the running total, counted in 64 bits, within range when it is narrowed to int32_t
// for slot numbers.
constexpr int64_t kAiNetMaxStates = 1 << 20;

// The edit registers under an id from a range of its own, because the object it builds takes the
// net's number.
int32_t ownId(int32_t number, bool build) {
  return CQNodeNetwork::FindFreeId(kAiNetEditIdFirst, kAiNetEditIdEnd, build ? kAiNetEditIdFirst : number);
}

// The format may use up to three integers; unused ones are ignored. Text beyond 159 characters is
// cut off.
std::string formatted(const char* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

void AiNetSetSourceOpener(AiNetSourceOpener opener) { sourceOpener = opener; }

// ---- main states of net nodes ----

CQAiViaStateDef::CQAiViaStateDef(const char* name, const QVec3& position, const char* fenceName, int32_t index,
                                 float radius)
    : CQAiBranchStateDef(name, position), fence(fenceName ? fenceName : ""), targetIndex(index),
      radiusSquared(radius) {}

// The target stays as it was when the index is -1, out of range or leads to the null state, so a
// missing via node is no error here.
void CQAiViaStateDef::Resolve(CQAiNetwork* network) {
  CQAiBranchStateDef::Resolve(network);
  if (network && targetIndex >= 0 && targetIndex < network->GetElementCount()) {
    CQAiStateDef* def = AiStateDefOf(network->GetElement(targetIndex));
    if (def && def != AiNullStateDef()) target = def;
  }
}

// ---- the net program object ----

CQAiNetEdit* CQAiNetEdit::CreateForNet(int32_t number, bool build) { return new CQAiNetEdit(number, nullptr, build); }

// With build set, the number -1 makes the constructor take the number from the source's header.
CQAiNetEdit* CQAiNetEdit::CreateFromData(const char* name, bool build) { return new CQAiNetEdit(-1, name, build); }

CQAiNetEdit* CQAiNetEdit::CreateForName(int32_t number, const char* name, bool build) {
  return new CQAiNetEdit(number, name, build);
}

CQAiNetEdit::CQAiNetEdit(int32_t number, const char* name, bool build)
    : CQAiNetwork(ownId(number, build)), defaultNode(this) {
  header.SetDefaults();
  CQNodeNetwork* existing = CQNodeNetwork::FindById(number);
  // The base constructor has already given this object an id, so the lookup can find the edit
  // itself, which is not a built net.
  if (existing == this) existing = nullptr;
  built = existing;
  // A net that exists or is about to be built keeps the requested number; otherwise the edit's own
  // id stands in for it.
  header.number = (existing || build) ? number : id;
  // The name of an existing net wins over the argument. When both are missing, the source is
  // opened by number with a null name.
  std::string fileName = existing && existing->GetName() ? existing->GetName() : (name ? name : "");
  file = openSource(header.number, fileName.empty() ? nullptr : fileName.c_str());

  int32_t records = 0;
  if (file) {
    // The number stays the one the net is loaded under; a net loaded by
    // name alone takes its file's.
    const int32_t loadedUnder = header.number;
    file->GetHeader(&header);
    if (loadedUnder >= 0) header.number = loadedUnder;
    records = std::max(file->RecordCount(), 0);
  }
  // Free slots point to the default node instead of null. Records name their own slot, so the list
  // may grow later: three records with indexes 0, 1 and 5 start with three slots and end with six,
  // where 2 to 4 stay free.
  elements.assign(static_cast<size_t>(std::min(records, kAiNetMaxNodes)), &defaultNode);
  for (int32_t r = 0; r < records; ++r) {
    const CQAiNodeParams* record = file->Record(r);
    if (!record || record->index < 0) continue;
    const int32_t i = record->index;
    if (i >= kAiNetMaxNodes) {
      Report(formatted("net %d: ignoring node %d beyond the last node number", header.number, i));
      continue;
    }
    if (static_cast<size_t>(i) >= elements.size()) elements.resize(static_cast<size_t>(i) + 1, &defaultNode);
    // The first record of a number wins; later ones are reported and skipped.
    if (elements[static_cast<size_t>(i)] != &defaultNode) {
      Report(formatted("net %d: ignoring duplicate node %d", header.number, i));
      continue;
    }
    elements[static_cast<size_t>(i)] = new CQAiNetNode(*record, this);
  }
  Finish();
  // Arranging moves linked nodes, so it waits until all records have become nodes, and it comes
  // before Build, which copies the positions.
  for (CQNodeElement* element : elements)
    if (element != &defaultNode) AiNetElementArrange(AiObjectOf(element));
  // A net that already exists under the number is left running; it is replaced only when a build
  // method is called later.
  if (!built && build && records > 0) Build();
  // From here on ReportChanged and Sync store nothing until editing is switched on.
  editing = false;
}

CQAiNetEdit::~CQAiNetEdit() {
  for (CQNodeElement*& element : elements) {
    // The default node is a member of this object and may fill many slots, so it must not be
    // deleted.
    if (element != &defaultNode) delete element;
    element = nullptr;
  }
  elements.clear();
  delete file;
}

// An index outside the list answers the default node, so callers test for that node and not for
// null.
CQNodeElement* CQAiNetEdit::GetElement(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= elements.size()) return &defaultNode;
  return elements[static_cast<size_t>(index)];
}

CQAiProgram* CQAiNetEdit::GetProgram() {
  auto* network = dynamic_cast<CQAiNetwork*>(built);
  return network ? network->GetProgram() : nullptr;
}

CQAiNet* CQAiNetEdit::AsRegion() { return dynamic_cast<CQAiNet*>(built); }

CQAiNamedNet* CQAiNetEdit::AsNamedRegion() {
  CQAiNet* region = AsRegion();
  return region ? region->AsNamedRegion() : nullptr;
}

// The text goes through "%s" because it can contain a net name from the data, and a percent sign
// there must not act as a format.
void CQAiNetEdit::Report(const std::string& text) {
  problems.push_back(text);
  qErrReportf(kQErrLevel, __FILE__, __LINE__, "%s", text.c_str());
}

void CQAiNetEdit::Build() {
  switch (header.version) {
    case 105:
      BuildPathNet();
      break;
    case 106:
      BuildProgram();
      break;
    case 107:
      // Way-nets are filled into the mission's waynet (AiNetBuildWaynet).
      break;
    case 108:
      BuildRegion();
      break;
    default:
      break;
  }
}

// Deletes the built object and returns the vehicles that were using it, so that the caller can
// give them the replacement. Vehicles must let go before the delete, or their controllers would
// hold a dangling pointer. For a region there is no program or path net to let go of, so no
// vehicles are searched.
std::vector<CQVehicle*> CQAiNetEdit::DropBuilt() {
  std::vector<CQVehicle*> vehicles;
  if (!built) return vehicles;
  auto* network = dynamic_cast<CQAiNetwork*>(built);
  CQAiProgram* old = network ? network->GetProgram() : nullptr;
  // A path net is no program: the AI vehicles on it let go of it here, or
  // they would keep the deleted net.
  auto* oldPath = dynamic_cast<CQAiPathNet*>(built);
  if (old || oldPath)
    for (CQEntity* entity : qEntList().Entities()) {
      auto* vehicle = dynamic_cast<CQVehicle*>(entity);
      CQController* controller = vehicle ? vehicle->GetController() : nullptr;
      if (!controller) continue;
      CQBasicVehicleController* basic = oldPath ? controller->AsBasicVehicleController() : nullptr;
      CQAiVehicleController* ai = basic ? basic->AsAiVehicleController() : nullptr;
      // A path net is dropped only through an AI vehicle controller, a program through any
      // controller. Only vehicles whose controller answers true are returned.
      if (oldPath ? ai && ai->DropProgram(oldPath) : controller->DropProgram(old)) vehicles.push_back(vehicle);
    }
  delete built;
  built = nullptr;
  return vehicles;
}

void CQAiNetEdit::HandOver(const std::vector<CQVehicle*>& vehicles, CQAiProgram* program) {
  // The controller is fetched again and may be null; such a vehicle is passed over.
  for (CQVehicle* vehicle : vehicles)
    if (CQController* controller = vehicle->GetController()) controller->SetProgram(program);
}

void CQAiNetEdit::BuildPathNet() {
  // Checked before anything is dropped, so a source without a tree leaves the present path net
  // running.
  if (!file || !file->Tree()) return;
  const std::vector<CQVehicle*> vehicles = DropBuilt();
  // Reads the source's tree and not the node elements held here.
  auto* network = AiPathNetRead(header.number, file->Tree(), file->FileName());
  built = network;
  // A result that is not a path net gives null, and the vehicles are then set to no program.
  auto* net = dynamic_cast<CQAiPathNet*>(network);
  for (CQVehicle* vehicle : vehicles) {
    CQController* controller = vehicle->GetController();
    CQBasicVehicleController* basic = controller ? controller->AsBasicVehicleController() : nullptr;
    if (CQAiVehicleController* ai = basic ? basic->AsAiVehicleController() : nullptr) ai->SetProgram(net);
  }
}

namespace {

// A positioned node of the net, or null.
CQAiNetNode* positioned(CQAiNetEdit* net, int32_t slot) {
  CQAiNetNode* node = AiObjectOf(net->GetElement(slot)) ? AiObjectOf(net->GetElement(slot))->AsNetNode() : nullptr;
  // The default node is excluded because GetElement returns it for free and out-of-range slots;
  // form 1 records only carry parameters and have no place of their own.
  if (!node || node == net->DefaultNode() || node->params.form != 0) return nullptr;
  return node;
}

// The parameter states of one node or record for one link, in chain order.
void appendParameterStates(const CQAiNodeParams& x, bool lastLink, std::vector<CQAiLinkedStateDef*>* chain) {
  // The order of the pushes is the order in which the states are chained. A kind added here must
  // also be counted in ParameterStateCount, or BuildProgram reserves too few slots and deletes the
  // surplus states.
  if (x.speedMode) chain->push_back(new CQAiSpeedStateDef(x.speed));
  if (x.waitIntervalMode) chain->push_back(new CQAiWaitIntervalStateDef(x.waitInterval));
  if (x.waitTimeMode) chain->push_back(new CQAiWaitTimeStateDef(x.waitTime));
  // Without a value of its own, the valve gets 1 on the node's last link and 0 on the others:
  // three links give 0, 0, 1.
  if (x.valveMode)
    chain->push_back(new CQAiValveStateDef(x.valve, x.valveHasValue ? x.valveValue : (lastLink ? 1 : 0)));
  if (x.canleave) {
    auto* def = new CQAiSwitchStateDef(1);
    def->AddAction(x.canleaveKind ? AiSetCanLeaveOn : AiSetCanLeaveOff);
    chain->push_back(def);
  }
  if (x.scanAim || x.scanHit || x.scanTime) {
    // One switch state carries up to three scan actions, so this block adds a single state
    // whichever of them are set.
    auto* def = new CQAiSwitchStateDef(3);
    if (x.scanAim) def->AddAction(x.scanAimKind ? AiSetScanAimOn : AiSetScanAimOff);
    if (x.scanHit) def->AddAction(x.scanHitKind ? AiSetScanHitOn : AiSetScanHitOff);
    if (x.scanTime) def->AddAction(x.scanTimeKind ? AiSetScanTimeOn : AiSetScanTimeOff);
    chain->push_back(def);
  }
  if (x.jump) chain->push_back(new CQAiJumpStateDef(x.jumpValue));
  if (x.sound) chain->push_back(new CQAiSoundStateDef(x.sound));
  if (x.gate) chain->push_back(new CQAiGateStateDef(x.Gate()));
  if (x.shunt) chain->push_back(new CQAiShuntStateDef);
  if (x.valveUnion) chain->push_back(new CQAiValveUnionStateDef(*x.valveUnion));
  if (x.valveAssign) chain->push_back(new CQAiValveAssignStateDef(x.valveAssign->valve, x.valveAssign->value));
}

}  // namespace

// A link builds a chain only if it names a positioned node and is the first in the list to name
// it: {3, 5, 3} gives true, true, false. The counting and the building pass both ask here, so they
// agree on which links take up slots.
std::vector<bool> CQAiNetEdit::ChainLinks(CQAiNetNode* node) {
  const std::vector<int32_t>& links = node->params.links;
  std::vector<bool> builds(links.size(), false);
  std::unordered_set<int32_t> seen;
  for (size_t k = 0; k < links.size(); ++k)
    builds[k] = seen.insert(links[k]).second && positioned(this, links[k]) != nullptr;
  return builds;
}

// Works in two passes over the same nodes: the first counts states and gives each positioned node
// a block of slots, the second fills the blocks. Slot numbers are thus known before any state
// exists, and a link can point to a node that is built later.
CQAiProgram* CQAiNetEdit::BuildProgram() {
  if (header.version != 106) return nullptr;
  // Must be noted now, since DropBuilt sets built to null.
  const bool rebuilding = built != nullptr;
  std::vector<CQVehicle*> vehicles;
  if (rebuilding) {
    // Each way out of a rebuild below calls InOutNetsBindVias to go with this rewind.
    InOutNetsRewind();
    vehicles = DropBuilt();
  }

  const int32_t slots = GetElementCount();
  // The link-parameter records that apply from each node: form 1, two links
  // or more, the first naming the node.
  std::vector<std::vector<CQAiNetNode*>> recordsFrom(static_cast<size_t>(slots));
  bool hasVia = false;
  for (int32_t s = 0; s < slots; ++s) {
    CQAiObject* object = AiObjectOf(GetElement(s));
    CQAiNetNode* node = object ? object->AsNetNode() : nullptr;
    if (!node || node == &defaultNode) continue;
    if (!node->params.viaFence.empty()) hasVia = true;
    const std::vector<int32_t>& links = node->params.links;
    // A record with links {2, 5, 6} adds its states to node 2's links to 5 and to 6.
    if (node->params.form == 1 && links.size() >= 2 && links[0] >= 0 && links[0] < slots)
      recordsFrom[static_cast<size_t>(links[0])].push_back(node);
  }

  // Counting pass: each positioned node's block is its main state and the
  // chains of the links that build one, exactly as the building pass fills them.
  auto chainLength = [&](int32_t s, CQAiNetNode* p, size_t k) {
    int64_t n = p->params.ParameterStateCount();
    for (CQAiNetNode* r : recordsFrom[static_cast<size_t>(s)]) {
      const std::vector<int32_t>& rl = r->params.links;
      // A record that names the target twice is applied twice, as in the building pass: links {2,
      // 5, 5} and two states add four to the chain from 2 to 5.
      n += r->params.ParameterStateCount() * static_cast<int64_t>(std::count(rl.begin() + 1, rl.end(),
                                                                             p->params.links[k]));
    }
    return n;
  };
  std::vector<int32_t> first(static_cast<size_t>(slots), -1);
  std::vector<int32_t> blockEnd(static_cast<size_t>(slots), -1);
  int64_t total = 0;
  for (int32_t s = 0; s < slots; ++s) {
    CQAiNetNode* p = positioned(this, s);
    if (!p) continue;
    // The main state comes first in the block, so this is also the slot that links to the node
    // lead to. If node 0 has two links with one parameter state each, it takes slots 0 to 2 and
    // node 1 starts at 3.
    first[static_cast<size_t>(s)] = static_cast<int32_t>(total);
    total += 1;
    const std::vector<bool> builds = ChainLinks(p);
    // Stops once the limit is passed, so link counts from the data cannot drive the total much
    // further.
    for (size_t k = 0; k < p->params.links.size() && total <= kAiNetMaxStates; ++k) {
      if (builds[k]) {
        total += chainLength(s, p, k);
      } else {
        // Such a link is only reported; the rest of the net is still built.
        Report(formatted("net %d: node %d link to %d builds nothing (no such node, a parameter record, or linked "
                         "twice)",
                         header.number, s, p->params.links[k]));
      }
    }
    if (total > kAiNetMaxStates) {
      Report(formatted("net %d: more than %d states; no program is built", header.number,
                       static_cast<int32_t>(kAiNetMaxStates)));
      if (rebuilding) InOutNetsBindVias();
      return nullptr;
    }
    blockEnd[static_cast<size_t>(s)] = static_cast<int32_t>(total);
  }
  const int32_t count = static_cast<int32_t>(total);

  CQAiProgram* program = hasVia ? new CQAiViaProgram(header.number) : new CQAiProgram(header.number);
  program->ResetSlots(count);
  // States wait here until all blocks are filled, then go into the program together.
  std::vector<CQAiStateDef*> placed(static_cast<size_t>(count), nullptr);
  size_t branchMost = 0;
  CQAiWorld& world = AiWorld();

  for (int32_t s = 0; s < slots; ++s) {
    CQAiNetNode* p = positioned(this, s);
    if (!p) continue;
    const CQAiNodeParams& x = p->params;
    const int32_t main = first[static_cast<size_t>(s)];
    int32_t nextFree = main + 1;
    QVec3 position = x.position;
    float ground;
    // The node is put on the ground where the world gives a height; otherwise its stored height
    // stays.
    if (world.GroundHeight(position, &ground)) position.y = ground;

    // Exits, each through its chain of parameter states.
    std::vector<int32_t> exits(x.links.size(), -1);
    const std::vector<bool> builds = ChainLinks(p);
    for (size_t k = 0; k < x.links.size(); ++k) {
      if (!builds[k]) continue;
      const int32_t target = first[static_cast<size_t>(x.links[k])];
      const bool last = k + 1 == x.links.size();
      std::vector<CQAiLinkedStateDef*> chain;
      // The node's own parameter states run before those of the link-parameter records.
      appendParameterStates(x, last, &chain);
      for (CQAiNetNode* r : recordsFrom[static_cast<size_t>(s)])
        for (size_t j = 1; j < r->params.links.size(); ++j)
          if (r->params.links[j] == x.links[k]) appendParameterStates(r->params, last, &chain);
      // Without parameter states, the exit leads straight to the target's main state.
      exits[k] = target;
      int32_t previous = -1;
      for (CQAiLinkedStateDef* def : chain) {
        // Never past the node's block: the counting pass reserved exactly this.
        if (nextFree >= blockEnd[static_cast<size_t>(s)]) {
          delete def;
          continue;
        }
        const int32_t slot = nextFree++;
        placed[static_cast<size_t>(slot)] = def;
        // Each state is first aimed at the target, then the one before it is turned to this slot,
        // so only the last still leads to the target. With target 9 and states in slots 4 and 5,
        // the exit is 4, 4 leads to 5 and 5 leads to 9.
        def->SetNextIndex(target);
        if (previous < 0)
          exits[k] = slot;
        else
          static_cast<CQAiLinkedStateDef*>(placed[static_cast<size_t>(previous)])->SetNextIndex(slot);
        previous = slot;
      }
    }

    const std::string name = AiNetNodeNameCopy(s);
    CQAiBranchStateDef* state = nullptr;
    // The order of these tests decides when a node has several settings: a terminus wins over a
    // valve assignment, then come via fence, deploy, wait and backup.
    if (x.terminus) {
      state = new CQAiTerminusStateDef(position);
    } else if (x.valveAssign) {
      // The next node is the first link's.
      const int32_t link = x.links.empty() ? -1 : x.links[0];
      // An index of -1 is passed on when the link names no positioned node.
      const int32_t to = link >= 0 && link < slots ? first[static_cast<size_t>(link)] : -1;
      state = new CQAiValveAssignNodeDef(name.c_str(), position,
                                         x.valveAssign->valve ? x.valveAssign->valve->GetName() : nullptr,
                                         x.valveAssign->value, to);
    } else if (!x.viaFence.empty()) {
      const int32_t via = x.viaNode >= 0 && x.viaNode < slots ? first[static_cast<size_t>(x.viaNode)] : -1;
      // The radius is handed on as stored, already squared: the default 20 means a distance of
      // about 4.47.
      state = new CQAiViaStateDef(name.c_str(), position, x.viaFence.c_str(), via, x.viaRadiusSquared);
    } else if (x.deploySet) {
      const int32_t to = x.deployNode >= 0 && x.deployNode < slots ? first[static_cast<size_t>(x.deployNode)] : -1;
      state = new CQAiDeployStateDef(name.c_str(), position, x.deployFirstValve, x.deployFirstNumber,
                                     x.deploySecondValve, x.deploySecondNumber, to);
    } else if (x.mcbwaitSet) {
      state = new CQAiMcbWaitStateDef(name.c_str(), position, nullptr, 0, x.mcbwaitValve, x.mcbwaitNumber,
                                      x.mcbwaitTime);
    } else if (x.backup) {
      state = new CQAiBackupStateDef(position);
    } else {
      state = new CQAiBranchStateDef(name.c_str(), position);
    }
    // Trailing exits that lead nowhere are dropped.
    size_t used = exits.size();
    while (used > 0 && exits[used - 1] < 0) --used;
    // Dead exits in the middle are kept as -1, so that later exits keep the position of their
    // link: {4, -1, 7, -1} adds three.
    for (size_t k = 0; k < used; ++k) state->AddLinkIndex(exits[k]);
    branchMost = std::max(branchMost, used);
    placed[static_cast<size_t>(main)] = state;

    // Arranging nodes also become nav points of the waynet, if there is one. The lookup by aux
    // name keeps a rebuild from adding a named point twice.
    if (x.arrangeSet)
      if (CQMcbWaynet* waynet = McbWaynetGet())
        if (!x.AuxName() || !waynet->FindNavByName(x.AuxName()))
          waynet->AddNav(new CQNavPoint(x.Name(), x.AuxName(), &position, nullptr, 0, true, x.visible != 0,
                                        x.fixed != 0, x.autonext != 0, x.hidden != 0, x.staticMfb != 0));
  }

  for (int32_t slot = 0; slot < count; ++slot)
    if (placed[static_cast<size_t>(slot)]) program->SetElement(slot, placed[static_cast<size_t>(slot)]);
  // Resolving turns indexes into pointers to other states, which may lie in later blocks, so it
  // needs the program fully filled.
  for (CQAiStateDef* def : placed)
    if (def) def->Resolve(program);
  // Reserves for the node with the most exits in this program.
  AiScoreScratchReserve(branchMost);
  built = program;

  if (rebuilding) {
    InOutNetsBindVias();
    // Comes last, so that the vehicles receive a program whose states are all placed and resolved.
    HandOver(vehicles, program);
  }
  return program;
}

// Fills the waynet in two passes, because links must be given as nav numbers and may point
// forward. With positioned nodes in slots 0, 2 and 5, the nav numbers are 0, 1 and 2, and a link
// to slot 5 becomes 2.
bool CQAiNetEdit::BuildWaynet(CQWaynet* waynet) {
  if (!waynet || header.version != 107) return false;
  const int32_t slots = GetElementCount();
  // Nav points are numbered in slot order over the positioned nodes.
  std::vector<int32_t> nav(static_cast<size_t>(slots), -1);
  int32_t navCount = 0;
  for (int32_t s = 0; s < slots; ++s)
    if (positioned(this, s)) nav[static_cast<size_t>(s)] = navCount++;
  CQAiWorld& world = AiWorld();
  for (int32_t s = 0; s < slots; ++s) {
    CQAiNetNode* p = positioned(this, s);
    if (!p) continue;
    const CQAiNodeParams& x = p->params;
    QVec3 position = x.position;
    float ground;
    if (world.GroundHeight(position, &ground)) position.y = ground;
    std::vector<int32_t> links;
    // A link to no positioned node becomes -1 instead of being left out, so the other links keep
    // their places.
    for (int32_t target : x.links)
      links.push_back(target >= 0 && target < slots ? nav[static_cast<size_t>(target)] : -1);
    waynet->AddNav(new CQNavPoint(x.Name(), x.AuxName(), &position, links.empty() ? nullptr : links.data(),
                                  static_cast<int>(links.size()), false, x.visible != 0, x.fixed != 0,
                                  x.autonext != 0, x.hidden != 0, x.staticMfb != 0));
  }
  // A net without positioned nodes counts as a failure.
  return navCount > 0;
}

// Walks the first link of each node from the lowest used slot and builds a region only if the walk
// returns there. Other links play no part, nor do nodes off the loop.
void CQAiNetEdit::BuildRegion() {
  const int32_t slots = GetElementCount();
  if (header.number < kNodeNetPersistentIdStart || slots <= 1) return;
  const char* netName = header.Name() ? header.Name() : "";
  // Unlike positioned, this accepts a node of any form.
  auto nodeAt = [&](int32_t s) -> CQAiNetNode* {
    CQAiObject* object = AiObjectOf(GetElement(s));
    CQAiNetNode* node = object ? object->AsNetNode() : nullptr;
    return node == &defaultNode ? nullptr : node;
  };
  int32_t start = 0;
  while (start < slots && !nodeAt(start)) ++start;
  if (start >= slots) return;

  // Follow the first links back to the start.
  std::vector<int32_t> loop;
  int32_t at = start;
  // All used slots lie at start or after it, so a longer walk must be repeating itself. With links
  // 0 to 1, 1 to 2 and 2 to 1, the walk ends after three steps without meeting node 0, and nothing
  // is built.
  const int32_t steps = slots - start;
  bool closed = false;
  while (static_cast<int32_t>(loop.size()) < steps) {
    CQAiNetNode* node = nodeAt(at);
    if (node->params.links.empty() || node->params.links[0] < 0) break;
    const int32_t next = node->params.links[0];
    loop.push_back(at);
    if (next >= slots || !nodeAt(next)) {
      char text[200];
      std::snprintf(text, sizeof text, "region \"%s\" node %d points to nonexistant node %d", netName, at, next);
      Report(text);
      return;
    }
    if (next == start) {
      // A node linked to itself encloses nothing, so a loop needs at least two nodes.
      closed = loop.size() >= 2;
      break;
    }
    at = next;
  }
  if (!closed) return;

  // Waits until the loop is known to be good, so a broken net keeps its present region, and comes
  // before the new region takes the same number.
  DropBuilt();
  auto* region = new CQAiNamedNet(header.Name(), header.number, static_cast<int32_t>(loop.size()));
  for (size_t i = 0; i < loop.size(); ++i) {
    const QVec3* a = &nodeAt(loop[i])->params.position;
    // The remainder joins the last node to the first: with four nodes, the last segment runs from
    // loop[3] to loop[0].
    const QVec3* b = &nodeAt(loop[(i + 1) % loop.size()])->params.position;
    region->AppendElement(new CQAiNetSegment(a, b));
  }
  region->ResetCursor();
  built = region;
}

// Null asks for a new node with default parameters. A given node must have been created for this
// edit, and one already in the list is returned unchanged.
CQAiNetNode* CQAiNetEdit::AddNode(CQAiObject* element) {
  CQAiNetNode* node = nullptr;
  if (!element) {
    node = new CQAiNetNode(this);
  } else {
    node = element->AsNetNode();
    if (!node || node->Owner() != this || node == &defaultNode) return nullptr;
    if (IndexOfElement(node) >= 0) return node;
  }
  // The first free slot is used again before the list grows, so a new node can take the number of
  // a removed one.
  auto slot = std::find(elements.begin(), elements.end(), static_cast<CQNodeElement*>(&defaultNode));
  if (slot == elements.end()) {
    elements.push_back(node);
    slot = elements.end() - 1;
  } else {
    *slot = node;
  }
  node->params.index = static_cast<int32_t>(slot - elements.begin());
  ReportChanged(node, &node->params);
  return node;
}

bool CQAiNetEdit::RemoveNode(CQAiObject* element) {
  CQAiNetNode* node = element ? element->AsNetNode() : nullptr;
  if (!node || node == &defaultNode) return false;
  const int32_t slot = IndexOfElement(node);
  // Detaching comes while the node still holds its slot, because other nodes find the links to
  // drop by its index. If it fails, the node stays and its record is stored again.
  if (slot < 0 || !DetachElement(node)) {
    if (slot >= 0) ReportChanged(node, &node->params);
    return false;
  }
  // The slot is freed, not erased: links are slot indexes, and closing the gap would make them
  // point to the wrong nodes.
  elements[static_cast<size_t>(slot)] = &defaultNode;
  if (editing && file) {
    modified = true;
    // A null record under the node's name takes it out of the source.
    file->StoreRecord(AiNetNodeNameCopy(slot).c_str(), nullptr);
  }
  delete node;
  return true;
}

void CQAiNetEdit::ReportChanged(CQAiNetNode* node, const CQAiNodeParams* record) {
  if (!editing || !file || !node || node == &defaultNode) return;
  const int32_t slot = IndexOfElement(node);
  // The slot decides the record's name; a node that is not in the list falls back on the index in
  // its own parameters.
  const int32_t index = slot >= 0 ? slot : node->params.index;
  modified = true;
  file->StoreRecord(AiNetNodeNameCopy(index).c_str(), record);
}

// Stores the header and all nodes, then removes records that no longer have a node. The answer is
// 0 in every case, so the outcome shows only in modified.
int32_t CQAiNetEdit::Sync() {
  if (!editing || !file) {
    modified = false;
    return 0;
  }
  modified = file->HasUnsavedChanges();
  file->StoreHeader(header);
  for (CQNodeElement* element : elements)
    if (element != &defaultNode)
      if (CQAiNetNode* node = AiObjectOf(element) ? AiObjectOf(element)->AsNetNode() : nullptr)
        ReportChanged(node, &node->params);
  // Runs backwards, so that removing a record does not shift those still to be visited.
  for (int32_t i = file->RecordCount() - 1; i >= 0; --i) {
    const CQAiNodeParams* record = file->Record(i);
    if (!record) continue;
    // Copied out first, since the record belongs to the source that is about to change.
    const int32_t index = record->index;
    if (index < 0 || GetElement(index) == &defaultNode) file->StoreRecord(AiNetNodeNameCopy(index).c_str(), nullptr);
  }
  // ReportChanged set modified for each node, changed or not, so the source's own answer replaces
  // it.
  modified = file->HasUnsavedChanges();
  return 0;
}

bool AiNetBuildWaynet(CQWaynet* waynet, const char* name, int id) {
  if (!waynet || !name) return false;
  // Build is false, so the temporary edit only reads the records, and it is gone again once the
  // waynet is filled.
  CQAiNetEdit edit(id, name, false);
  return edit.BuildWaynet(waynet);
}

int32_t CQAiNetEdit::ShowDialog() {
  NetDialogShow(this);
  return 1;
}
