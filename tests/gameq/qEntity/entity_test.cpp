// Entities: binding with helper nodes, motion, and the rotating budgeted pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../qClass/scene_support.h"
#include "plat_core.h"
#include "qent.h"

namespace {

using scenetest::SceneTest;

// Each piece of spreadable work costs this much of the manual clock.
constexpr uint32_t kWorkMs = 5;

// Names in the order of the calls: updated gets one for every Integrate, worked just for those
// that were allowed a piece of work in the pass.
struct Log {
  std::vector<std::string> updated;
  std::vector<std::string> worked;
};

// Stands in for an entity with costly work. It asks the list whether work is due, spends time on
// the manual clock and then reports the piece with StepBudget; without that report the list could
// not count it against the budget.
class Worker : public CQEntity {
 public:
  Worker(const char* name, Log* log) : CQEntity(makeNode(name)), log_(log) {}
  void Integrate(float dt) override {
    // Logged before the callback runs, so the entry is there even when the callback changes the
    // list.
    log_->updated.push_back(node->name);
    if (onUpdate) onUpdate(this);
    if (works && qEntList().IsUpdateDue()) {
      platTestAdvanceClock(kWorkMs);
      log_->worked.push_back(node->name);
      qEntList().StepBudget();
    }
    CQEntity::Integrate(dt);
  }
  // A plain function pointer cannot carry captures, so what a callback needs travels in the worker
  // itself, as victim does.
  void (*onUpdate)(Worker*) = nullptr;
  bool works = true;
  Worker* victim = nullptr;

 private:
  static gwNode* makeNode(const char* name) {
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, name);
    return n;
  }
  Log* log_;
};

class EntityTest : public SceneTest {
 protected:
  void TearDown() override {
    // The list is global, so entities made with new in a test are cleared through it, before the
    // scene they are bound to is torn down. Budget and counter go back too, or the next test would
    // start its passes elsewhere.
    qEntDeleteAll();
    qEntList().budget = 64;
    qEntList().counter = 0;
    SceneTest::TearDown();
  }
  Log log;
};

TEST_F(EntityTest, BindingAddsMissingHelperNodes) {
  gwNode* n = gwObject3DNew();
  gwNodeSetName(n, "hauler");
  auto* e = new CQEntity(n);
  ASSERT_EQ(n->childCount, 2);
  EXPECT_EQ(scenetest::childNames(n), (std::vector<std::string>{"centroid", "target"}));
  EXPECT_EQ(e->GetCentroidNode(), n->children[0]);
  EXPECT_EQ(e->GetTargetNode(), n->children[1]);
  EXPECT_EQ(qEntList().Entities().size(), 1u);
  // A node that already has them keeps them.
  gwNode* m = gwObject3DNew();
  gwNode* c = gwObject3DNew();
  gwNodeSetName(c, "centroid");
  gwNodeAddChild(m, c);
  auto* f = new CQEntity(m);
  EXPECT_EQ(f->GetCentroidNode(), c);
  // One child was there and the count is 2, so just the missing target was added and no second
  // centroid.
  EXPECT_EQ(m->childCount, 2);
}

TEST_F(EntityTest, PassesStartOneFurtherEachTime) {
  // Work is switched off because a finished piece also decides where the next pass starts, which
  // would hide the plain step of one. Four passes over three entities show the wrap back to A.
  for (const char* n : {"A", "B", "C"}) (new Worker(n, &log))->works = false;
  std::vector<std::string> firsts;
  for (int i = 0; i < 4; ++i) {
    log.updated.clear();
    qEntList().UpdateAll(0.01f);
    ASSERT_EQ(log.updated.size(), 3u);
    firsts.push_back(log.updated.front());
  }
  EXPECT_EQ(firsts, (std::vector<std::string>{"A", "B", "C", "A"}));
}

// All five entities are updated in a pass, but a budget of 2 lets two of them work. After A and B
// the next pass starts at C, and the third does E and wraps round to A, so nobody is starved.
TEST_F(EntityTest, WorkStaysWithinTheBudgetOfEachPass) {
  for (const char* n : {"A", "B", "C", "D", "E"}) new Worker(n, &log);
  qEntList().budget = 2;
  std::vector<std::vector<std::string>> work;
  for (int pass = 0; pass < 3; ++pass) {
    log.worked.clear();
    const uint32_t before = platClockTickMs();
    qEntList().UpdateAll(0.01f);
    // Two pieces at 5 ms each allow at most 10 ms on the manual clock per pass.
    EXPECT_LE(platClockTickMs() - before, 2 * kWorkMs) << "pass " << pass;
    work.push_back(log.worked);
  }
  // Each pass starts after the entity that did the last piece of work.
  EXPECT_EQ(work[0], (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(work[1], (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(work[2], (std::vector<std::string>{"E", "A"}));
  EXPECT_TRUE(qEntList().IsUpdateDue()) << "outside a pass work is always due";
}

TEST_F(EntityTest, ANegativeBudgetAllowsOnePieceEveryFewPasses) {
  new Worker("A", &log);
  new Worker("B", &log);
  // With -3 one piece is allowed in every third pass, which gives the counts 0, 0, 1 twice over
  // six passes. The sum does not depend on which worker gets it.
  qEntList().budget = -3;
  std::vector<size_t> pieces;
  for (int pass = 0; pass < 6; ++pass) {
    log.worked.clear();
    qEntList().UpdateAll(0.01f);
    pieces.push_back(log.worked.size());
  }
  EXPECT_EQ(pieces, (std::vector<size_t>{0, 0, 1, 0, 0, 1}));
}

// Deleting A shifts the later entities down by one while the pass is running. An index left as it
// was would then jump over C, so the pass has to correct its position.
TEST_F(EntityTest, DeletionsDuringThePassSkipAndRepeatNothing) {
  std::vector<Worker*> w;
  for (const char* n : {"A", "B", "C", "D", "E"}) w.push_back(new Worker(n, &log));
  // B deletes D (not yet updated) and A (already updated); D deletes nobody.
  w[1]->victim = w[3];
  w[1]->onUpdate = [](Worker* self) {
    Worker* first = static_cast<Worker*>(qEntFindByName("A"));
    delete self->victim;
    delete first;
  };
  qEntList().UpdateAll(0.01f);
  EXPECT_EQ(log.updated, (std::vector<std::string>{"A", "B", "C", "E"}));
  EXPECT_EQ(qEntList().Entities().size(), 3u);
  log.updated.clear();
  // Has to be cleared before the next pass: D is already gone, and the callback would delete it a
  // second time.
  w[1]->onUpdate = nullptr;
  qEntList().UpdateAll(0.01f);
  ASSERT_EQ(log.updated.size(), 3u);
  // An entity that leaves the list during its own update.
  log.updated.clear();
  w[2]->onUpdate = [](Worker* self) {
    self->onUpdate = nullptr;
    // Remove takes the entity off the list without destroying it. The rest of Worker::Integrate
    // still runs on it afterwards, so deleting it here would not do.
    qEntList().Remove(self);
  };
  qEntList().UpdateAll(0.01f);
  EXPECT_EQ(log.updated.size(), 3u);
  // No longer on the list, so the clean-up in TearDown would not reach it.
  delete w[2];
}

TEST_F(EntityTest, IntegrateMovesAlongTheEntitysOwnAxes) {
  gwNode* parent = gwObject3DNew();
  gwNode* n = gwObject3DNew();
  gwNodeAddChild(parent, n);
  auto* e = new CQEntity(n);
  e->localVelocity = QVec3{1, 0, 0};
  e->Integrate(0.5f);
  float x, y, z;
  gwObject3DGetTranslate(n, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0);
  EXPECT_FLOAT_EQ(z, 0);
  // Half a turn a second about y for one second: now moving along -x.
  e->angularVelocity = QVec3{0, 3.14159265f, 0};
  e->Integrate(1.0f);
  gwObject3DGetTranslate(n, &x, &y, &z);
  EXPECT_NEAR(x, -0.5f, 1e-2);
  EXPECT_NEAR(e->velocity.x, -1.0f, 1e-2);
  QVec3 f;
  e->GetForward(&f);
  EXPECT_NEAR(f.z, 1.0f, 1e-2) << "forward recomputed from the turned matrix";
}

// A light node has no matrix to move. Both the pass and a direct call must leave the entity alone
// instead of using the null pointer.
TEST_F(EntityTest, AnEntityWithoutAMatrixIsNotIntegrated) {
  gwNode* light = gwLightNew();
  auto* e = new CQEntity(light);
  EXPECT_EQ(e->matrix, nullptr);
  e->localVelocity = QVec3{1, 0, 0};
  qEntList().UpdateAll(1.0f);
  e->Integrate(1.0f);
  EXPECT_FLOAT_EQ(e->velocity.x, 0);
}

TEST_F(EntityTest, FindByNameUsesTheNodesCurrentName) {
  auto* a = new Worker("scout", &log);
  EXPECT_EQ(qEntFindByName("scout"), a);
  // The lookup must read the name from the node, since a name cached at binding would still find
  // "scout".
  a->SetName("ranger");
  EXPECT_EQ(qEntFindByName("scout"), nullptr);
  EXPECT_EQ(qEntFindByName("ranger"), a);
}

TEST_F(EntityTest, RemovingFromTheMiddleKeepsTheOrder) {
  new Worker("A", &log);
  Worker* b = new Worker("B", &log);
  new Worker("C", &log);
  new Worker("D", &log);
  delete b;
  std::vector<std::string> order;
  for (CQEntity* e : qEntList().Entities()) order.push_back(e->node->name);
  // Filling the gap with the last entity would give A, D, C and upset the rotation of the passes,
  // which relies on list order.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "D"}));
}

// Ground of one square over -50..50 with the given zone and surface type.
gwNode* zonedWorld(uint8_t zone, int32_t surface) {
  // The world spans 200 by 200 around the centre in cells of 100, two each way, so the ground
  // square reaches into all four cells.
  gwNode* w = gwWorldNew();
  gwWorldSetExtents(w, 200, -200);
  gwWorldSetOrigin(w, -100, 100);
  gwWorldSetPartition(w, 100, -100);
  QMaterial t{};
  gModMaterialDefaults(&t);
  // Set after the defaults, which would otherwise overwrite it.
  t.surfaceType = surface;
  QMaterial* mat = gModInternMaterial(&t);
  QModel3D* m = gModNewModel();
  const QVec3 pos[4] = {{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}};
  QIdSet ids{1, {zone, 255, 255}};
  gModAddPolygon(m, 4, pos, nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &ids, nullptr);
  gwNode* ground = gwObject3DNew();
  gwNodeSetModel(ground, m);
  gwNodeAddChild(w, ground);
  gwSceneUpdate();
  return w;
}

TEST_F(EntityTest, CheckZoneTakesTheZoneOfTheGroundBelow) {
  gwNode* w = zonedWorld(5, 0);
  gwNode* n = gwObject3DNew();
  gwObject3DTranslate(n, 3, 2, 4);
  gwNodeAddChild(w, n);
  // Needed again because the node was added after the update inside zonedWorld.
  gwSceneUpdate();
  auto* e = new CQEntity(n);
  // The node hovers at y = 2 over the square at y = 0, and the check stores the polygon's zone in
  // both the entity and its node.
  e->CheckZone(w, nullptr);
  EXPECT_EQ(e->zone.count, 1);
  EXPECT_EQ(e->zone.ids[0], 5);
  EXPECT_EQ(n->zoneId, 5);
  EXPECT_TRUE(n->flags & kGwNodeAltitudeSurface) << "always set again afterwards";
}

TEST_F(EntityTest, CheckZoneOverWaterOnlyKeepsTheZone) {
  gwNode* w = zonedWorld(9, 1);
  gwNode* n = gwObject3DNew();
  gwObject3DTranslate(n, 3, 2, 4);
  gwNodeAddChild(w, n);
  gwSceneUpdate();
  auto* e = new CQEntity(n);
  // Gives the node a zone of its own first, so that keeping 2 can be told from taking the ground's
  // 9. The set stays empty, as the count of 0 shows.
  e->SetZone(nullptr, 2);
  e->CheckZone(w, nullptr);
  EXPECT_EQ(e->zone.count, 0);
  EXPECT_EQ(n->zoneId, 2);
}

}  // namespace
