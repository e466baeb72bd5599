/*
 * Turns the polygons under the scene's "inout" node into groups of fences, keeps one group current
 * and answers vehicles' route queries against it. The phase listener sets the order: database load
 * builds the groups and takes the polygons out of the scene, mission load picks the current group,
 * and mission start binds gates once the behaviour programs exist. Mission unload drops the walls
 * and gate links but leaves the groups, which live until database unload. Route answers go into a
 * record hung on the vehicle, where the gate and bounce queries read them later.
 */
#include "InOutNets.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "AiNetEdit.h"
#include "AiPilot.h"
#include "AiProgram.h"
#include "GameType.h"
#include "InOutFence.h"
#include "Mission.h"
#include "PhaseListener.h"
#include "Pilot.h"
#include "Vehicle.h"
#include "gcls.h"
#include "gmod.h"
#include "qeff.h"
#include "qerr.h"
#include "qvid.h"

namespace {

// Owns its groups: they are deleted in InOutNetsFreeAll and nowhere else here.
std::vector<CQInOutGroup*> groups;
// Borrowed from groups, so it must be cleared whenever they are deleted. Null means no group is
// selected.
CQInOutGroup* current = nullptr;
// Root of the developer walls. Non-null is what counts as "loaded" for InOutNetsLoaded.
gwNode* display = nullptr;

// Unlinks node from its parents, then deletes it with its subtree.
void detachAndDelete(gwNode* node) {
  // Takes the first parent again on each pass, because a successful removal shortens the parent
  // list. A world keeps its children through its own call, hence the choice by class.
  while (node && node->parentCount > 0 && node->parents) {
    gwNode* parent = node->parents[0];
    const int r = parent && parent->classType == kGwClassWorld ? gwWorldRemoveChild(parent, node)
                                                              : gwNodeRemoveChild(parent, node);
    // A parent that would not let go still refers to the node, so deleting it now would leave that
    // parent with a dangling child.
    if (r != 0) return;
  }
  if (node) gwNodeDeleteTree(node);
}

// ---- building from the scene ----

// A model's vertices in world space through the node's world matrix.
std::vector<QVec3> worldVertices(gwNode* node, const QModel3D* model) {
  // Needs a non-negative vertexCount and a vertex array; addModel checks both before calling.
  std::vector<QVec3> out(static_cast<size_t>(model->vertexCount));
  QMatrix m{};
  // Without a world matrix the vertices are passed on in model coordinates.
  const bool placed = gwNodeGetWorldMatrix(node, &m) == 0;
  for (int32_t i = 0; i < model->vertexCount; ++i) {
    const QVec3& v = model->vertices[i];
    // Row vector times a matrix whose elements 9 to 11 are the translation: with no rotation and
    // m[9] = 100, a vertex at x = 5 lands at x = 105.
    out[static_cast<size_t>(i)] =
        placed ? QVec3{v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6] + m.m[9], v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7] + m.m[10],
                       v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8] + m.m[11]}
               : v;
  }
  return out;
}

// The highest ground not more than 20 above the vertex, from a query 100 above.
void dropToGround(gwNode* world, QVec3* v) {
  gwDIResult result{};
  // A failed query leaves the vertex at its modelled height, as does one with no acceptable hit.
  if (gwDIQueryGround(world, v->x, v->y + 100.0f, v->z, &result) != 0) return;
  bool hit = false;
  float best = 0.0f;
  for (int i = 0; i < result.count && i < kGwDIMaxHits; ++i) {
    const float y = result.hits[i].point.y;
    // For a vertex at y = 10 and hits at 35, 28 and 4, the 35 is over the limit of 30 and 28 wins
    // over 4. The limit keeps a roof or bridge high above from lifting the fence.
    if (y <= v->y + 20.0f && (!hit || y > best)) {
      best = y;
      hit = true;
    }
  }
  if (hit) v->y = best;
}

// Makes one fence from each usable polygon, so a model with several polygons gives several fences
// of the same node name.
void addModel(CQInOutGroup* group, gwNode* node, gwNode* world) {
  QModel3D* model = node->model;
  if (!model || model->vertexCount < 1 || !model->vertices || !model->polygons) return;
  std::vector<QVec3> vertices = worldVertices(node, model);
  // Done once per vertex before the polygons are read, so polygons that share a vertex also share
  // its ground height.
  if (world)
    for (QVec3& v : vertices) dropToGround(world, &v);
  for (int32_t p = 0; p < model->polygonCount; ++p) {
    const QPolygon& polygon = model->polygons[p];
    const int32_t count = gModPolyVertexCount(&polygon);
    // A fence needs at least three corners in outline order, so strips are passed over.
    if (count < 3 || (polygon.flags & kQPolyStrip) || !polygon.vertexIndices) continue;
    std::vector<QVec3> corners;
    corners.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      const int32_t index = polygon.vertexIndices[k];
      // Stopping here leaves corners shorter than count, and the check after the loop then drops
      // the whole polygon: a bad third index out of four leaves two corners. Skipping just that
      // index would change the fence's shape.
      if (index < 0 || index >= model->vertexCount) break;
      corners.push_back(vertices[static_cast<size_t>(index)]);
    }
    if (static_cast<int32_t>(corners.size()) != count) continue;
    const QMaterial* material = gModPolyMaterial(&polygon);
    // The group owns the fence from here. The count check above rules out the null that
    // InOutFenceBuild gives for too few vertices.
    group->Add(InOutFenceBuild(corners.data(), count, material ? material->color : nullptr, node->name));
  }
}

// Collects fences depth first from node and its subtree. The depth limit ends the recursion even
// if the node graph should loop.
void walk(CQInOutGroup* group, gwNode* node, gwNode* world, int depth) {
  if (!node || depth > 64) return;
  bool children = true;
  switch (node->classType) {
    // These classes add no fence of their own and are only passed through to their children.
    case kGwClassCamera:
    case kGwClassSequence:
    case kGwClassAnimate:
    case kGwClassLight:
    case kGwClassSound:
    case kGwClassSwitch:
      break;
    case kGwClassObject3D:
      // An inactive object takes its whole subtree out with it, not just its own model.
      if (!(node->flags & kGwNodeActive)) return;
      addModel(group, node, world);
      break;
    case kGwClassLOD: {
      if (!(node->flags & kGwNodeActive)) return;
      addModel(group, node, world);
      const auto* lod = static_cast<const gwLODData*>(node->classData);
      // With nearSq above zero the node's own model still counts, but its children are not
      // visited.
      if (lod && lod->nearSq > 0.0f) children = false;
      break;
    }
    default:
      // An unexpected class is reported and its subtree skipped; its siblings are still walked.
      qErrReportf(kQErrLevel, __FILE__, __LINE__, "Unknown class type %d for node %s",
                  static_cast<int>(node->classType), node->name);
      return;
  }
  if (!children || !node->children) return;
  for (int16_t i = 0; i < node->childCount; ++i) walk(group, node->children[i], world, depth + 1);
}

// Asked at database load for the group count and names, and again at mission load for the index to
// select. Without a current pilot the default selector comes back, which is disabled; without a
// current mission the index passed on is 0.
CQInOutSelector currentSelector() {
  CQAiWorld& w = AiWorld();
  if (!w.HasCurrentPilot()) return {};
  int32_t mission = 0;
  if (CurrentPilot && CurrentPilot->GetCurrent()) mission = CurrentPilot->GetCurrent()->GetMissionIndex();
  return InOutSelectorFor(w.GameType(), mission);
}

// ---- the phase listener ----

class InOutPhaseListener : public CQPhaseListener {
 public:
  int OnDatabaseLoaded() override {
    InOutNetsBuild();
    return 1;
  }
  int OnMissionLoaded() override {
    const CQInOutSelector selector = currentSelector();
    // A disabled selector gives -1, which leaves no group current.
    InOutNetsSelectGroup(selector.enabled ? selector.selected : -1);
    MissionHook();
    return 1;
  }
  int OnMissionStart() override {
    // Programs are built by now: their gates join the fences.
    InOutNetsRewind();
    // Must follow the rewind, which drops every link including those just bound.
    InOutNetsBindVias();
    return 1;
  }
  int OnDatabaseUnload() override {
    InOutNetsFreeAll();
    return 1;
  }
  int OnMissionUnload() override {
    // Gate links point into behaviour programs the fences do not own, so they are dropped here
    // along with the walls.
    InOutNetsClear();
    InOutNetsRewind();
    MissionHook();
    return 1;
  }

 private:
  // Mission load and unload have nothing more to do here.
  void MissionHook() {}
};

InOutPhaseListener phaseListener;

// ---- developer walls ----

constexpr int32_t kWallBatchVertices = 1024;

// Starts from the default material so that only the colour has to be set; the channels run from 0
// to 255.
QMaterial* wallMaterial(float r, float g, float b) {
  QMaterial tmpl{};
  gModMaterialDefaults(&tmpl);
  tmpl.color[0] = r;
  tmpl.color[1] = g;
  tmpl.color[2] = b;
  return gModAddMaterial(&tmpl);
}

}  // namespace

// ---- route records ----

void InOutRouteFree(CQInOutRoute* route) { delete route; }

CQInOutRoute* InOutRouteOf(CQVehicle* vehicle) {
  if (!vehicle) return nullptr;
  // Made on first use, so a vehicle that never asks for a route has no record.
  if (!vehicle->pushRecord) vehicle->pushRecord = new CQInOutRoute;
  return vehicle->pushRecord;
}

bool InOutRouteTarget(CQVehicle* vehicle, const QVec3* from, const QVec3* to, QVec3* out, uint8_t mode) {
  if (!from || !to) return false;
  // Copied before anything is written, because out may be the same object as to.
  const QVec3 a = *from, b = *to;
  CQInOutRoute* route = InOutRouteOf(vehicle);
  CQAiWorld& w = AiWorld();
  // Without a vehicle, or if its position is not available, from stands in for the vehicle's
  // position.
  QVec3 position = a;
  if (vehicle) w.VehiclePosition(vehicle, &position);
  const bool vias = vehicle && vehicle->AsTrov() && w.JumpJetCount(vehicle) > 0;
  // Starts as the goal, so out gets a usable point even when there is no detour.
  QVec3 answer = b;
  const bool detour = InOutGroupRoute(current, route, a, b, &answer, mode, vias,
                                      static_cast<uint32_t>(qVidFrameCount), position);
  if (out) *out = answer;
  return detour;
}

bool InOutRouteTargetFrom(CQVehicle* vehicle, const QVec3* to, QVec3* out) {
  if (!vehicle || !to) return false;
  QVec3 position{0.0f, 0.0f, 0.0f};
  // An unknown position means no query at all: out stays as it was and the vehicle's record is not
  // touched.
  if (!AiWorld().VehiclePosition(vehicle, &position)) return false;
  return InOutRouteTarget(vehicle, &position, to, out, 0);
}

// ---- animation events ----

void InOutNetsAnimEventNamed(const char* name, int32_t code) { InOutGroupAnimEvent(current, name, code); }

void InOutNetsAnimEvent(QAnimDef* definition, int32_t code) {
  if (!current || !definition) return;
  const char* name = nullptr;
  if (gwNode* root = qEffAnimGetRootNode(definition)) name = root->name;
  // Also used when there is a root node but it has no name.
  if (!name) name = qEffAnimGetName(definition);
  InOutNetsAnimEventNamed(name, code);
}

// ---- vias ----

void InOutNetsRewind() { InOutGroupRewind(current); }

void InOutNetsBindVias() {
  if (!current) return;
  for (CQNodeNetwork* network : NodeNetworkRegistry().Networks()) {
    // The registry can hold other kinds of network, which have no via states to offer.
    auto* program = dynamic_cast<CQAiProgram*>(network);
    if (!program) continue;
    const int32_t count = program->GetElementCount();
    for (int32_t i = 0; i < count; ++i) {
      CQAiObject* object = program->ObjectAt(i);
      CQAiStateDef* def = object ? object->AsStateDef() : nullptr;
      CQAiViaStateDef* via = def ? def->AsViaStateDef() : nullptr;
      if (via) InOutGroupBindVia(current, program, via, program->GetName());
    }
  }
}

// ---- groups ----

void InOutNetsFreeAll() {
  // The walls go with the world they were added to.
  display = nullptr;
  for (CQInOutGroup* group : groups) delete group;
  groups.clear();
  // Would otherwise point at a group deleted just above.
  current = nullptr;
}

// Frees the old groups first, so list must not contain any group already held here. Nothing is
// current afterwards until a group is selected.
void InOutNetsAdoptGroups(CQInOutGroup** list, int32_t count) {
  InOutNetsFreeAll();
  for (int32_t i = 0; list && i < count; ++i) groups.push_back(list[i]);
}

int32_t InOutNetsGroupCount() { return static_cast<int32_t>(groups.size()); }

CQInOutGroup* InOutNetsGroup(int32_t index) {
  return index >= 0 && index < InOutNetsGroupCount() ? groups[static_cast<size_t>(index)] : nullptr;
}

CQInOutGroup* InOutNetsCurrentGroup() { return current; }

// Any index outside the built groups, such as -1, deselects.
void InOutNetsSelectGroup(int32_t index) { current = InOutNetsGroup(index); }

void InOutNetsBuild() {
  gwNode* world = MissionGetWorld();
  // A world without the node must still lose the previous world's fences.
  if (!world || !gwNodeFindDescendant(world, "inout")) {
    InOutNetsFreeAll();
    return;
  }
  InOutNetsBuildFrom(world, currentSelector());
}

void InOutNetsBuildFrom(gwNode* world, const CQInOutSelector& selector) {
  InOutNetsFreeAll();
  gwNode* inout = world ? gwNodeFindDescendant(world, "inout") : nullptr;
  if (!inout) return;
  if (selector.enabled) {
    // Every group index gets a group, even one no child matches, so the selector's index stays
    // valid and may simply name a group without fences.
    for (int32_t i = 0; i < selector.groupCount; ++i) groups.push_back(new CQInOutGroup);
    for (int16_t c = 0; inout->children && c < inout->childCount; ++c) {
      gwNode* child = inout->children[c];
      const int32_t index = child ? InOutSelectorGroupOf(selector, child->name) : -1;
      // A child that matches no group adds no fences, but it still leaves the scene with the rest.
      if (index < 0 || index >= InOutNetsGroupCount()) continue;
      walk(groups[static_cast<size_t>(index)], child, world, 0);
    }
  }
  // The fences live on as groups; the drawn polygons leave the scene.
  detachAndDelete(inout);
}

// ---- developer walls ----

void InOutNetsSelect(const char* name) {
  if (!name) {
    InOutNetsClear();
    return;
  }
  gwNode* world = MissionGetWorld();
  // Walls already shown are kept, not rebuilt, so a change of fences shows only after a clear and
  // a new select. The text of name plays no part.
  if (!world || display || !current) return;
  display = gwSequenceNew();
  gwNodeSetName(display, "inoutwalls");
  QMaterial* red = wallMaterial(255, 0, 0);
  QMaterial* blue = wallMaterial(0, 0, 255);
  QMaterial* yellow = wallMaterial(255, 255, 0);
  QModel3D* model = nullptr;
  int32_t index = 0;
  // Closes the current batch: the model becomes one child of the display, and the null pointer
  // makes the next fence start a new model.
  auto flush = [&] {
    if (!model) return;
    gwNode* node = gwObject3DNew();
    gwNodeSetModel(node, model);
    gwSequenceAddChild(display, node, index++, 0.0f);
    model = nullptr;
  };
  for (CQInOutFence* fence : current->fences) {
    if (!fence->active) continue;
    // The back tells the start state: blue for classes active at mission start, yellow for those
    // that began inactive and were switched on.
    QMaterial* back = fence->colourClass == kInOutRed || fence->colourClass == kInOutBlue ? blue : yellow;
    const int32_t n = fence->Count();
    // Counts four vertices per edge: at 1000 vertices a fence of 6 edges still fits (1024), one of
    // 7 does not (1028). Batches break only between fences, so one very large fence can exceed the
    // limit by itself.
    if (model && model->vertexCount + 4 * n > kWallBatchVertices) flush();
    if (!model) model = gModNewModel();
    for (int32_t i = 0; i < n; ++i) {
      const QVec3& a = fence->corners[static_cast<size_t>(i)].point;
      const QVec3& b = fence->corners[static_cast<size_t>(fence->Next(i))].point;
      const QVec3 face[4] = {a, b, {b.x, b.y + 10.0f, b.z}, {a.x, a.y + 10.0f, a.z}};
      // The same quad in opposite vertex order faces the other way, so the wall shows from both
      // sides.
      const QVec3 reverse[4] = {face[3], face[2], face[1], face[0]};
      QMaterial* front[1] = {red};
      QMaterial* other[1] = {back};
      gModAddPolygon(model, 4, face, nullptr, nullptr, 0, nullptr, 1, front, 0, 0, 0, nullptr, nullptr);
      gModAddPolygon(model, 4, reverse, nullptr, nullptr, 0, nullptr, 1, other, 0, 0, 0, nullptr, nullptr);
    }
  }
  flush();
  // Added even when no fence was active, so an empty display also counts as loaded.
  gwWorldAddChild(world, display);
}

void InOutNetsClear() {
  if (!display) return;
  detachAndDelete(display);
  display = nullptr;
}

bool InOutNetsEmpty() { return display == nullptr; }

// The developer tools' entry/exit nets by name are the walls of the current group.
bool InOutNetsLoad(const char* name) {
  if (!name) return false;
  // Walls that were already shown also give true; without a world or a current group none are
  // made.
  InOutNetsSelect(name);
  return InOutNetsLoaded();
}

void InOutNetsUnload() { InOutNetsClear(); }

bool InOutNetsLoaded() { return !InOutNetsEmpty(); }

// ---- the movement states' and the ground vehicles' forms ----

bool InOutRouteTarget(CQVehicle* vehicle, const QVec3& from, const QVec3& to, QVec3* out, uint8_t mode) {
  return InOutRouteTarget(vehicle, &from, &to, out, mode);
}

bool InOutRouteTargetFrom(CQVehicle* vehicle, const QVec3& to, QVec3* out) {
  const QVec3 goal = to;  // out may be to itself
  return InOutRouteTargetFrom(vehicle, &goal, out);
}

void InOutRouteEnsure(CQVehicle* vehicle) { InOutRouteOf(vehicle); }

bool InOutRouteGate(CQVehicle* vehicle, CQAiProgram** program, CQAiStateDef** via) {
  // Reads the record directly instead of through InOutRouteOf, so asking does not create one.
  const CQInOutRoute* route = vehicle ? vehicle->pushRecord : nullptr;
  if (!route || !route->atVia || !route->viaLink || !route->viaLink->via) return false;
  if (program) *program = route->viaLink->program;
  if (via) *via = route->viaLink->via;
  return true;
}

bool InOutRouteBounce(const CQInOutRoute* route, QVec3* normal, QVec3* contact) {
  if (!route || !route->fromForbidden || !route->positionRecorded) return false;
  const uint32_t frame = static_cast<uint32_t>(qVidFrameCount);
  // With the current frame at 100, an allowed frame of 95 passes and 94 does not. The subtraction
  // is unsigned, so an allowed frame later than the current one wraps to a huge value and fails
  // too.
  if (route->queryFrame != frame || frame - route->allowedFrame > 5) return false;
  if (normal) *normal = route->resultPoint;
  if (contact) *contact = route->allowedPosition;
  return true;
}
