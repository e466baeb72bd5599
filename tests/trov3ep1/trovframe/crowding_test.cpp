// What a Trov does with what crowds it: the push away from a heavy
// neighbour, breakable things in its way or over its head.
#include <gtest/gtest.h>

#include <algorithm>

#include "../trovbody/walker_support.h"
#include "BasicVehicle.h"
#include "NodeOwner.h"
#include "TrovCollision.h"
#include "TrovParts.h"
#include "qwep.h"

namespace {

TEST(CrowdingRules, PushDistanceAndBreakableDamage) {
  struct Push {
    float d, want;
  } const pushes[] = {{0.0f, 9.9f}, {5.0f, 4.4f}, {8.99f, 0.011f}, {9.0f, 0.0f}, {30.0f, 0.0f}, {-1.0f, 0.0f}};
  for (const Push& p : pushes) EXPECT_NEAR(TrovProximityPushDistance(p.d), p.want, 1e-4f) << p.d;
  struct Box {
    float b[6];
    float want;
  } const boxes[] = {
      {{0, 0, 0, 6, 5, 6}, 180.0f / 180.0f * 0.25f},
      {{-3, 2, -3, 3, 7, 3}, 0.25f},
      {{0, 0, 0, 6, 0, 6}, 0.0f},  // flat: nothing to break
      {{0, 0, 0, 12, 5, 6}, 0.5f},
  };
  for (const Box& b : boxes) EXPECT_NEAR(TrovBreakableDamage(b.b), b.want, 1e-5f);
}

TEST(CrowdingRules, LightIsPushedByHeavyNotTheOtherWay) {
  struct Case {
    float own, other;
    bool plain, pushed;
  } const cases[] = {
      {35, 80, false, true}, {80, 35, false, false}, {50, 45, false, true}, {50, 44, false, false},
      {35, 80, true, false},  // the plain chassis pushes nobody
  };
  for (const Case& c : cases) EXPECT_EQ(TrovPushedBy(c.own, c.other, c.plain), c.pushed) << c.own << " " << c.other;
}

class CrowdingTest : public walkertest::WalkerTest {
 protected:
  void TearDown() override {
    qWepResetHitRecords();
    WalkerTest::TearDown();
  }
  // A node of four-cornered faces filed in the world.
  static gwNode* faces(gwNode* w, const QVec3 (*corners)[4], int count) {
    QModel3D* m = gModNewModel();
    QMaterial t{};
    gModMaterialDefaults(&t);
    QMaterial* mat = gModInternMaterial(&t);
    QIdSet zone{0, {kQIdAny, kQIdAny, kQIdAny}};
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(gModAddPolygon(m, 4, corners[i], nullptr, nullptr, 0, nullptr, 1, &mat, 0, 0, 0, &zone, nullptr), 0);
    gwNode* n = gwObject3DNew();
    gwNodeSetName(n, "obstacle");
    gwNodeSetModel(n, m);
    gwSceneUpdate();
    gwWorldAddChild(w, n);
    gwSceneUpdate();
    return n;
  }
  // A slab over x0..x1, z0..z1 between heights y0 and y1 (its underside faces down).
  static gwNode* slab(gwNode* w, float x0, float z0, float x1, float z1, float y0, float y1) {
    const QVec3 sides[2][4] = {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                               {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}};
    return faces(w, sides, 2);
  }
  // A fresh Trov at the centre with its volume built.
  CQTrov* ready() {
    trovs.clear();
    CQTrov* t = standing();
    if (t) t->collision.Frame(t, walkertest::testWorld());
    return t;
  }
  // A face across the way 3 ahead of the centre, halfWidth to each side and up to top.
  static gwNode* across(float halfWidth, float top) {
    const float x = kCentreX, z = kCentreZ, l = x - halfWidth, r = x + halfWidth;
    const QVec3 face[1][4] = {{{r, -5, z - 3}, {r, top, z - 3}, {l, top, z - 3}, {l, -5, z - 3}}};
    return faces(walkertest::testWorld(), face, 1);
  }
  static float answer;
  static float collide(void*, gwDIHit*, float) { return answer; }
  // A frame in which the Trov walks 10 forward (toward -z).
  static bool stride(CQTrov* t, gwNode* w) {
    t->localVelocity = {0, 0, -10};
    t->collision.MovePoints(*t->matrix, true);
    for (QVec3& p : t->collision.previous) p.z += 10.0f;
    return t->collision.Frame(t, w);
  }
};
float CrowdingTest::answer = 0.0f;

TEST_F(CrowdingTest, BreakableInTheWayBlocksOnlyWhenItsCallbackAnswersAboveZero) {
  struct Case {
    float answer;
    bool blocks;
  } const cases[] = {{0.0f, false}, {-1.0f, false}, {5.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CQTrov* t = ready();
    ASSERT_NE(t, nullptr);
    gwNode* w = walkertest::testWorld();
    gwNode* fenceNode = across(20.0f, 30.0f);
    answer = c.answer;
    ASSERT_EQ(qWepSetCollideCallback(nullptr, fenceNode, collide), 1);
    const float before = t->matrix->m[11];
    stride(t, w);
    EXPECT_EQ(t->collision.blockingAnswered, c.blocks);
    EXPECT_EQ(t->matrix->m[11] != before, c.blocks);
    gwNodeRemoveChild(w, fenceNode);
  }
}

TEST_F(CrowdingTest, BreakableOverheadHurtsTheTrovWhichWalksOn) {
  struct Case {
    bool breakable;
    bool ownerActive;
    bool hurt;
  } const cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.breakable << c.ownerActive);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    gwNode* w = walkertest::testWorld();
    // A slab 6 x 5 x 6 over the Trov: v = 0.25.
    const float x = t->matrix->m[9], z = t->matrix->m[11];
    gwNode* s = slab(w, x - 3, z - 3, x + 3, z + 3, 20.0f, 25.0f);
    answer = 0.0f;
    if (c.breakable) {
      ASSERT_EQ(qWepSetCollideCallback(nullptr, s, collide), 1);
    }
    // A living owner keeps its things whole: a Trov standing for one.
    CQTrov* owner = c.ownerActive ? make("walker02") : nullptr;
    if (owner) {
      owner->flag = 1;
      CQNodeOwner(s).SetOwner(owner);
    }
    const float head = t->head->GetArmour(0) + t->head->GetInternal(0);
    const float torso = t->torso->GetArmour(0) + t->torso->GetInternal(0);
    EXPECT_EQ(TrovBreaksOverhead(t, s), c.hurt);
    EXPECT_EQ(t->head->GetArmour(0) + t->head->GetInternal(0) < head, c.hurt);
    EXPECT_EQ(t->torso->GetArmour(0) + t->torso->GetInternal(0) < torso, c.hurt);
    if (owner) CQNodeOwner(s).ClearOwner(owner);
    gwNodeRemoveChild(w, s);
  }
}

// A ground vehicle's simulation that never moves by itself.
class StillVehicleController : public CQBasicVehicleController {
 public:
  explicit StillVehicleController(bool ghost) : ghost(ghost) {}
  bool IgnoresCollisions() override { return ghost; }
  bool IsInactive() override { return false; }
  bool ghost;
};

TEST_F(CrowdingTest, VehicleInTheWayIsAnsweredAndDeflectsTheTrov) {
  struct Case {
    bool ghost;  // the vehicle lets everything through
    float mass;  // the vehicle's own mass; 0 for none
    bool answered;
  } const cases[] = {{false, 0.0f, true}, {true, 20.0f, false}, {false, 20.0f, true}, {false, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ghost << " " << c.mass);
    CQTrov* t = ready();
    ASSERT_NE(t, nullptr);
    gwNode* w = walkertest::testWorld();
    gwNode* hull = across(4.0f, 8.0f);
    auto vehicle = std::make_unique<CQBasicVehicle>(new StillVehicleController(c.ghost), hull);
    ASSERT_EQ(CQNodeOwner(hull).GetBasicVehicle(), vehicle.get());
    vehicle->controller->params.mass = c.mass;
    const QVec3 before = vehicle->controller->velocity;
    const float pitch = vehicle->controller->angles.x;
    const float z0 = t->matrix->m[11];
    t->velocity = {0, 0, -10};
    const bool enemy = !t->IsFriend(vehicle.get());
    stride(t, w);
    EXPECT_EQ(t->collision.vehicleAnswered, c.answered);
    EXPECT_EQ(t->matrix->m[11] != z0, c.answered);
    // The shove gives the body a share of the Trov's speed by tonnage over
    // its mass, never more than the Trov's own speed; a body of no mass stays.
    const float share = c.answered && c.mass > 0.0f ? std::min(t->GetTonnage() * 0.1f / c.mass, 1.0f) : 0.0f;
    EXPECT_NEAR(vehicle->controller->velocity.z, before.z - 10.0f * share, 1e-4f);
    // An enemy's body tilts under the blow.
    EXPECT_EQ(vehicle->controller->angles.x != pitch, c.answered && enemy && c.mass > 0.0f);
    vehicle.reset();
    gwNodeRemoveChild(w, hull);
  }
  FreeBasicVehicleCameras();
}

TEST_F(CrowdingTest, NeighbourWithinNinePushesTheTrovAway) {
  struct Case {
    float apart;
    float moved;  // how far the Trov is pushed along +x
  } const cases[] = {{5.0f, 4.4f}, {8.0f, 1.1f}, {12.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    trovs.clear();
    CQTrov* t = standing();
    ASSERT_NE(t, nullptr);
    CQTrov* other = make("walker02");
    ASSERT_NE(other, nullptr);
    const QVec3 there{kCentreX - c.apart, 0.0f, kCentreZ};
    other->SetPlacement(&there, 0.0f);
    settle(other, 3);
    t->contacts.push_back(new CQTargetRef(t, other));
    gwNode* w = walkertest::testWorld();
    const float x = t->matrix->m[9];
    t->collision.Frame(t, w);
    EXPECT_NEAR(t->matrix->m[9] - x, c.moved, 1e-3f);
    EXPECT_EQ(t->collision.trovAnswered, c.moved > 0.0f);
    // The neighbour is not moved by this Trov's pass.
    EXPECT_NEAR(other->matrix->m[9], kCentreX - c.apart, 1e-4f);
  }
}

TEST_F(CrowdingTest, ContactsOfNoTrovOrOnlyItselfPushNothing) {
  CQTrov* t = standing();
  ASSERT_NE(t, nullptr);
  t->contacts.push_back(new CQTargetRef(t, t));
  t->contacts.push_back(nullptr);
  const float x = t->matrix->m[9];
  EXPECT_FALSE(t->collision.ProximityPush(t));
  EXPECT_FLOAT_EQ(t->matrix->m[9], x);
  t->contacts.pop_back();
}

}  // namespace
