// The follow cameras on a real Trov: the chase distance lags the Trov's
// speed but never falls below 0.9 of its setting; the cockpit view goes
// inside the torso while the Trov lies fallen.
#include <algorithm>

#include "Camera.h"
#include "CameraManager.h"
#include "walker_support.h"

namespace {

using walkertest::WalkerTest;

// Builds a camera manager around a camera node that is placed in the test's own world, and drops
// it again after each test.
class FollowCamera : public WalkerTest {
 protected:
  void TearDown() override {
    // The manager works on a node in the test world, so it goes before the base fixture takes its
    // own things down.
    manager.reset();
    WalkerTest::TearDown();
  }
  // Returns null before any manager exists when no Trov can be made, so a test must assert the
  // result before it uses manager.
  CQTrov* followed(gwNode* world) {
    CQTrov* t = make();
    if (!t) return nullptr;
    const QVec3 at{kCentreX, 0.0f, kCentreZ};
    t->SetPlacement(&at, 0.0f);
    settle(t, 2);
    gwNode* cam = gwCameraNew();
    gwCameraSetWorld(cam, world);
    manager = std::make_unique<CQCameraManager>(cam);
    return t;
  }
  std::unique_ptr<CQCameraManager> manager;
};

TEST_F(FollowCamera, TheChaseDistanceLagsButKeepsNinetyPercentOfItsSetting) {
  gwNode* w = ground(0.0f);
  CQTrov* t = followed(w);
  ASSERT_NE(t, nullptr);
  CQCamera* tether = t->GetCamera(kCameraTether);
  ASSERT_NE(tether, nullptr);
  CQFollowCamera* follow = tether->AsFollowCamera();
  ASSERT_NE(follow, nullptr);
  manager->SetTarget(t, tether);
  t->localVelocity.z = -20.0f;  // 20 forward
  // Five seconds in steps of 0.1 let the lagging distance grow past the camera's setting.
  for (int i = 0; i < 50; ++i) manager->Update(0.1f);
  const float moving = manager->currentDistance;
  EXPECT_GT(moving, follow->dist);
  t->localVelocity.z = 0.0f;
  float lowest = moving;
  manager->Update(0.1f);
  EXPECT_GT(manager->currentDistance, 0.95f * moving);  // lags: barely shorter after a frame
  for (int i = 0; i < 600; ++i) {
    manager->Update(0.1f);
    // The minimum is kept over the whole minute, so a brief dip below the limit fails even if the
    // distance recovers.
    lowest = std::min(lowest, manager->currentDistance);
  }
  EXPECT_LT(manager->currentDistance, moving);
  EXPECT_GE(lowest, 0.9f * follow->dist - 1e-4f);
}

TEST_F(FollowCamera, TheCockpitViewGoesInsideWhileFallen) {
  gwNode* w = ground(0.0f);
  CQTrov* t = followed(w);
  ASSERT_NE(t, nullptr);
  CQCamera* cockpit = t->GetCamera(kCameraAttach);
  ASSERT_NE(cockpit, nullptr);
  struct Case {
    int state;
    bool inside;
  } cases[] = {{1, false}, {12, true}, {13, true}};
  for (const Case& c : cases) {
    t->state = c.state;
    // Clearing the target first makes each case attach anew under its own state.
    manager->SetTarget(nullptr, nullptr);
    manager->SetTarget(t, cockpit);
    EXPECT_EQ(cockpit->AsFollowCamera()->inside, c.inside) << c.state;
    // The count is tested first because a free camera node has no parent to read.
    const bool underTorso = manager->node->parentCount > 0 && manager->node->parents[0] == t->torso->node;
    EXPECT_EQ(underTorso, c.inside) << c.state;
  }
  manager->SetTarget(nullptr, nullptr);
  EXPECT_EQ(manager->node->parentCount, 0);
}

}  // namespace
