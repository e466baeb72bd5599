// Entities: node binding with helper nodes, motion, zone checks and the
// rotating, budgeted per-frame pass.
#include "qent.h"

#include <algorithm>
#include <cstring>

#include "gmod.h"
#include "qerr.h"

namespace {

const QVec3 kZero{0, 0, 0};

// The first descendant of that name, or a new object3d child of the node.
gwNode* helperNode(gwNode* node, const char* name, const char* what) {
  // A descendant that already bears the name is reused, so binding the same node again adds no
  // second helper.
  gwNode* helper = gwNodeFindDescendant(node, name);
  if (!helper) {
    helper = gwObject3DNew();
    if (helper) {
      gwNodeSetName(helper, name);
      if (gwNodeAddChild(node, helper) != kGwOk) {
        // A helper that could not be attached has no parent to own it, so it is freed here and the
        // caller gets null after the report below.
        gwNodeFreeClass(helper);
        helper = nullptr;
      }
    }
  }
  if (!helper) qErrReportf(kQErrLevel, __FILE__, __LINE__, "Could not create a %s node for node \"%s\"", what, node->name);
  return helper;
}

// Forward is the negated third row of the matrix; heading is the same with y dropped and the
// length brought back to 1. A third row of (0, 0.6, 0.8) gives forward (0, -0.6, -0.8) and heading
// (0, 0, -1). Without a matrix both are zero.
void directionsOf(const QMatrix* m, QVec3* forward, QVec3* heading) {
  if (!m) {
    if (forward) *forward = kZero;
    if (heading) *heading = kZero;
    return;
  }
  if (forward) *forward = QVec3{-m->m[6], -m->m[7], -m->m[8]};
  if (heading) {
    *heading = QVec3{-m->m[6], 0, -m->m[8]};
    qVecNormalize(heading);
  }
}

// The world position in a node's cached world matrix, rebuilt when stale.
float* cachedWorldPosition(gwNode* node) {
  if (!node || node->classType != kGwClassObject3D || !node->classData) return nullptr;
  auto* o = static_cast<gwObject3DData*>(node->classData);
  // A node without the single-parent flag is recomputed on each call, whatever its stale flag
  // says. The push and pop around the rebuild keep the caller's top matrix.
  if ((o->flags & kGwObjCacheStale) || !(node->flags & kGwNodeSingleParent)) {
    QMatrix m;
    qMtxPush(&m);
    qMtxLoadIdentity();
    gwNodeBuildNodeToAncestorMatrix(node, 1);
    o->cached = *qMtxGetTop();
    qMtxPop();
  }
  return &o->cached.m[9];
}

void buildHelper(gwNode* helper) {
  if (!helper) return;
  qMtxLoadIdentity();
  gwNodeBuildNodeToAncestorMatrix(helper, 3);
}

}  // namespace

// ---- CQEntityNode ------------------------------------------------------------------------------

CQEntityNode::CQEntityNode(gwNode* n) {
  if (n) CQEntityNode::SetNode(n);
}

// Only drops the pointers; the node and its helpers stay in the scene graph.
CQEntityNode::~CQEntityNode() { CQEntityNode::SetNode(nullptr); }

gwNode* CQEntityNode::SetNode(gwNode* n, const char* name, const char* centroidName, const char* targetName) {
  node = n;
  if (!n) {
    matrix = nullptr;
    target = nullptr;
    centroid = nullptr;
    return nullptr;
  }
  if (!centroidName) centroidName = "centroid";
  if (!targetName) targetName = "target";
  matrix = gwObject3DGetMatrix(n);
  // The report does not stop the binding: helpers are still made, and the null matrix makes
  // ApplyMatrix and Integrate return early.
  if (!matrix) qErrReportf(kQErrLevel, __FILE__, __LINE__, "Node \"%s\" is not an object3d", n->name);
  if (name) gwNodeSetName(n, name);
  centroid = helperNode(n, centroidName, "centroid");
  target = helperNode(n, targetName, "target");
  return RefreshIfLinked();
}

void CQEntityNode::GetVelocity(QVec3* out) {
  if (out) *out = *GetVelocityPtr();
}

const QVec3* CQEntityNode::GetVelocityPtr() { return &kZero; }

void CQEntityNode::GetForward(QVec3* out) { directionsOf(matrix, out, nullptr); }

void CQEntityNode::GetHeading(QVec3* out) { directionsOf(matrix, nullptr, out); }

void CQEntityNode::SetPosition(const QVec3* p) {
  if (!node || !p) return;
  gwObject3DTranslate(node, p->x, p->y, p->z);
  RefreshIfLinked();
}

void CQEntityNode::Refresh() { ApplyMatrix(); }

void* CQEntityNode::InterfaceA() { return nullptr; }
void* CQEntityNode::InterfaceB() { return nullptr; }
void* CQEntityNode::InterfaceC() { return nullptr; }
void* CQEntityNode::InterfaceD() { return nullptr; }

void CQEntityNode::SetName(const char* name) {
  if (node && name) gwNodeSetName(node, name);
}

void CQEntityNode::UpdateHelperMatrices() {
  QMatrix m;
  qMtxPush(&m);
  buildHelper(target);
  buildHelper(centroid);
  qMtxPop();
}

void CQEntityNode::UpdateDirections() { directionsOf(matrix, &forward, &heading); }

// Integrate writes the new rotation straight into matrix, so this hands the values to the node
// through its setter and then rebuilds the helpers, whose world matrices depend on it.
void CQEntityNode::ApplyMatrix() {
  if (!node || !matrix) return;
  gwObject3DSetMatrix(node, matrix->m);
  UpdateHelperMatrices();
}

// A node with no parent yet is left unrefreshed, so whoever links it later has to call Refresh.
gwNode* CQEntityNode::RefreshIfLinked() {
  if (node && node->parentCount > 0) Refresh();
  return node;
}

float* CQEntityNode::GetWorldPosition() { return cachedWorldPosition(node); }

float* CQEntityNode::GetTargetPosition() { return cachedWorldPosition(target); }

void CQEntityNode::SetTargetNode(gwNode* n) {
  target = n;
  UpdateHelperMatrices();
}

// ---- CQEntity ------------------------------------------------------------------------------------

CQEntity::CQEntity(gwNode* n) : CQEntityNode(nullptr) {
  if (n) {
    // The base is built with null and the node bound here, because a virtual call from the base
    // constructor would reach the base's Refresh and leave forward and heading at zero. An entity
    // made without a node is not registered.
    CQEntityNode::SetNode(n);
    qEntRegister(this);
  }
}

CQEntity::~CQEntity() {
  if (node) CQEntityNode::SetNode(nullptr);
  qEntUnregister(this);
}

const QVec3* CQEntity::GetVelocityPtr() { return &velocity; }

void CQEntity::GetForward(QVec3* out) {
  if (out) *out = forward;
}

void CQEntity::GetHeading(QVec3* out) {
  if (out) *out = heading;
}

void CQEntity::Refresh() {
  ApplyMatrix();
  UpdateDirections();
}

void* CQEntity::InterfaceA() { return this; }
void* CQEntity::InterfaceB() { return this; }

int CQEntity::PrepareForDeletion() { return 1; }
void CQEntity::PreUpdate(int32_t) {}
void CQEntity::PostUpdate(int32_t) {}

void CQEntity::Integrate(float dt) {
  // Without a node's matrix there is nothing to move (a node that is not an
  // object3d was reported when it was bound).
  if (!node || !matrix) return;
  // The exponential of half the rotation vector is the quaternion of the full turn: 2 rad/s over
  // 0.1 s gives h = 0.05, a half vector of 0.1 and a turn of 0.2 rad.
  const float h = dt * 0.5f;
  QVec3 half{angularVelocity.x * h, angularVelocity.y * h, angularVelocity.z * h};
  QQuat q;
  qQuatExp(&half, &q);
  qQuatMultiply(&q, &orientation, &orientation);
  qQuatNormalize(&orientation, &orientation);
  // velocity is derived from localVelocity with the new orientation each time, so a value written
  // to velocity alone is lost here.
  qQuatRotate(&orientation, &localVelocity, &velocity);
  gwObject3DAddTranslate(node, dt * velocity.x, dt * velocity.y, dt * velocity.z);
  qQuatToMatrix(&orientation, matrix->m);
  RefreshIfLinked();
}

void CQEntity::CheckZone(gwNode* world, const QIdSet* ids) {
  if (!node) return;
  const float* p = GetWorldPosition();
  if (!p) return;
  const int32_t switching = gModZoneSwitching;
  // Zone switching is off during the query and then gets its former value back. The node's own
  // altitude surface is off too, so the entity does not serve as its own ground; afterwards it is
  // set to 1 whatever it was.
  gModZoneSwitching = 0;
  gwDIResult result;
  std::memset(&result, 0, sizeof result);
  gwNodeSetAltitudeSurface(node, 0);
  gwDIQueryGround(world, p[0], p[1] + 10.0f, p[2], &result);
  gwNodeSetAltitudeSurface(node, 1);
  gModZoneSwitching = switching;
  int i = 0;
  while (i < result.count && result.hits[i].material && result.hits[i].material->surfaceType == 1) ++i;
  // Also covers an empty result. The entity then keeps its former zone and mask.
  if (i >= result.count) {
    qErrReportf(kQErrLevel, __FILE__, __LINE__, "No ground intersections for node \"%s\", zone information invalid.",
                node->name);
    return;
  }
  const QIdSet& found = result.hits[i].zone;
  int id = -1;
  if (ids) id = gModIdSetFirstCommon(&found, ids);
  // With no set given, or no id shared with it, the first id of the ground's zone is taken.
  if (id == -1) id = found.ids[0];
  SetZone(&found, id);
}

void CQEntity::SetZoneID(int id) {
  if (node) gwNodeSetMask(node, id);
}

void CQEntity::SetZone(const QIdSet* z, int id) {
  if (z) zone = *z;
  SetZoneID(id);
}

// ---- the entity list -----------------------------------------------------------------------------

CQEntityList::CQEntityList() { entities.reserve(64); }

void CQEntityList::Add(CQEntity* entity) {
  // An entity added during a pass is not in pending, so its first update comes with the next pass.
  entities.push_back(entity);
  start = 0;
  if (!running) cursor = entities.front();
}

void CQEntityList::Remove(CQEntity* entity) {
  auto it = std::find(entities.begin(), entities.end(), entity);
  if (it == entities.end()) return;
  entities.erase(it);
  start = 0;
  if (running) {
    // The pass goes on with the entities it has not updated yet.
    auto p = std::find(pending.begin() + static_cast<std::ptrdiff_t>(pendingAt), pending.end(), entity);
    // Blanked and not erased, since UpdateAll is stepping through pending by index.
    if (p != pending.end()) *p = nullptr;
    if (cursor == entity) cursor = nullptr;
  } else {
    cursor = entities.empty() ? nullptr : entities.front();
  }
}

void CQEntityList::BroadcastSlot13(int32_t value) {
  for (size_t i = 0; i < entities.size(); ++i) entities[i]->PreUpdate(value);
}

void CQEntityList::BroadcastSlot15(int32_t value) {
  for (size_t i = 0; i < entities.size(); ++i) entities[i]->PostUpdate(value);
}

void CQEntityList::UpdateAll(float dt) {
  if (running) return;
  running = true;
  // A budget of 0 or more refills the counter each pass. A negative one spreads the work over
  // passes: with -3 the counter runs -3, -2, -1, -3, and IsUpdateDue answers true during a pass
  // only at -1, one pass in three.
  if (budget >= 0) {
    counter = budget;
  } else if (++counter >= 0) {
    counter = budget;
  }
  if (!entities.empty()) {
    if (start >= entities.size()) start = 0;
    // The order is copied before the first update, so adding or removing entities does not disturb
    // the loop. With A, B, C and start 1 the order is B, C, A.
    pending.assign(entities.begin() + static_cast<std::ptrdiff_t>(start), entities.end());
    pending.insert(pending.end(), entities.begin(), entities.begin() + static_cast<std::ptrdiff_t>(start));
    for (pendingAt = 0; pendingAt < pending.size(); ++pendingAt) {
      CQEntity* e = pending[pendingAt];
      if (!e) continue;
      cursor = e;
      // e is not read after this call, since an override of Integrate may have deleted the entity.
      if (e->updateFlag) e->Integrate(dt);
    }
    pending.clear();
    pendingAt = 0;
    // StepBudget may have moved start to the last entity that used budget, so the next pass begins
    // right after it: with five entities, a budget of 2 and the first two stepping, start goes
    // from 1 to 2.
    if (!entities.empty()) start = (start + 1) % entities.size();
  }
  cursor = entities.empty() ? nullptr : entities[start];
  running = false;
}

bool CQEntityList::IsUpdateDue() const {
  if (!running) return true;
  if (budget > 0) return counter > 0;
  return counter == -1;
}

void CQEntityList::StepBudget() {
  if (!running) return;
  bool step = false;
  if (budget > 0 && counter > 0) {
    --counter;
    step = true;
  } else if (budget <= 0 && counter == -1) {
    counter = 0;
    step = true;
  }
  if (step && cursor) {
    auto it = std::find(entities.begin(), entities.end(), cursor);
    if (it != entities.end()) start = static_cast<size_t>(it - entities.begin());
  }
}

CQEntityList& qEntList() {
  static CQEntityList list;
  return list;
}

void qEntRegister(CQEntity* entity) {
  if (entity) qEntList().Add(entity);
}

void qEntUnregister(CQEntity* entity) { qEntList().Remove(entity); }

CQEntity* qEntFindByName(const char* name) {
  if (!name) return nullptr;
  for (CQEntity* e : qEntList().entities)
    if (e->node && std::strcmp(e->node->name, name) == 0) return e;
  return nullptr;
}

void qEntDeleteAll() {
  CQEntityList& list = qEntList();
  // The whole list is prepared before the first deletion, so PrepareForDeletion can still reach
  // the other entities; its result is not used.
  for (size_t i = 0; i < list.entities.size(); ++i) list.entities[i]->PrepareForDeletion();
  while (!list.entities.empty()) {
    CQEntity* e = list.entities.front();
    delete e;
    // An entity whose destructor left it registered still leaves the list.
    if (!list.entities.empty() && list.entities.front() == e) list.Remove(e);
  }
}
