// Scene wrappers: adopting and creating nodes, the camera's own window and
// world wrappers, the window's rectangles, lights and the green filter.
#include <gtest/gtest.h>

#include "../../gameq/qClass/scene_support.h"
#include "SceneNode.h"
#include "qtwod.h"

namespace {

using Scene = scenetest::SceneTest;

// With null wrappers given, each camera wrapper builds its own around the window and world nodes
// already set on the camera. Two wrappers of one camera therefore share nodes but not wrapper
// objects.
TEST_F(Scene, CameraAdoptedAloneWrapsItsOwnWindowAndWorld) {
  gwNode* cam = gwCameraNew();
  gwNode* win = gwWindowNew();
  gwNode* world = gwWorldNew();
  gwWindowSetOrigin(win, 10, 20);
  gwWindowSetResolution(win, 320, 200);
  gwCameraSetWindow(cam, win);
  gwCameraSetWorld(cam, world);
  CQSceneCamera a(cam, nullptr, nullptr);
  CQSceneCamera b(cam, nullptr, nullptr);
  ASSERT_NE(a.window, nullptr);
  ASSERT_NE(a.world, nullptr);
  EXPECT_EQ(a.window->node, win);
  EXPECT_EQ(a.world->node, world);
  EXPECT_NE(a.window, b.window);
  EXPECT_NE(a.world, b.world);
  EXPECT_EQ(a.window->rect[0], 10);
  // The rectangle holds edges, not sizes: the bottom is origin 20 plus height 200.
  EXPECT_EQ(a.window->rect[3], 220);
  EXPECT_EQ(a.window->scaled, 0);
  EXPECT_EQ(a.overlayOn, 0);
  auto* data = static_cast<gwCameraData*>(cam->classData);
  // The wrapper's zone record names no zone, which leaves the camera unrestricted.
  EXPECT_EQ(data->fixedZone, 0);
}

TEST_F(Scene, CameraCreatedByNameTakesTheGivenWrappers) {
  // Declared before the camera, so both are destroyed after it.
  CQSceneWindow window("view");
  CQSceneSequence world("sky");
  CQSceneCamera cam("eye", &window, &world);
  ASSERT_NE(cam.node, nullptr);
  EXPECT_STREQ(cam.node->name, "eye");
  EXPECT_STREQ(window.node->name, "view");
  EXPECT_STREQ(world.node->name, "sky");
  EXPECT_EQ(gwCameraGetWindow(cam.node), window.node);
  EXPECT_EQ(gwCameraGetWorld(cam.node), world.node);
  cam.Render();
}

// A new window has empty rectangles and scale 1. SetRects divides the current size by the
// reference, 640 / 320 = 2, and the inverse is 240 / 480 = 0.5.
TEST_F(Scene, WindowsByNameAreEmptyAndUnscaledAndRectanglesScale) {
  CQSceneWindow w("w");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.rect[i], 0);
    EXPECT_EQ(w.reference[i], 0);
  }
  EXPECT_EQ(w.scaled, 0);
  EXPECT_EQ(w.scaleX, 1.0f);
  const int32_t current[4] = {0, 0, 640, 480}, ref[4] = {0, 0, 320, 240};
  w.SetRects(current, ref);
  EXPECT_EQ(w.scaled, 1);
  EXPECT_EQ(w.scaleX, 2.0f);
  EXPECT_EQ(w.inverseScaleY, 0.5f);
  int32_t width = 0, height = 0;
  // SetRects also passes the current size on to the window node.
  gwWindowGetResolution(w.node, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(Scene, NodesAddChildrenAndSwitchActiveAndLightsJoinWorlds) {
  CQSceneSequence world("world");
  // A wrapper without a node refuses every operation by returning false.
  CQSceneNode none;
  EXPECT_FALSE(none.IsActive());
  EXPECT_FALSE(none.SetActive(true));
  EXPECT_FALSE(none.AddChild(gwObject3DNew()));
  CQSceneNode wrapper(gwObject3DNew());
  EXPECT_TRUE(wrapper.SetActive(false));
  EXPECT_FALSE(wrapper.IsActive());
  EXPECT_TRUE(wrapper.SetActive(true));
  EXPECT_TRUE(wrapper.IsActive());
  gwNode* child = gwObject3DNew();
  EXPECT_TRUE(wrapper.AddChild(child));
  EXPECT_EQ(wrapper.node->childCount, 1);
  {
    // The light leaves the world before this scope destroys it.
    CQSceneLight light("lamp");
    // A light created by name owns its node; an adopted one, below, does not.
    EXPECT_EQ(light.owned, 1);
    EXPECT_TRUE(world.AddLight(&light));
    EXPECT_TRUE(world.RemoveLight(&light));
  }
  CQSceneLight adopted(gwLightNew());
  EXPECT_EQ(adopted.owned, 0);
}

TEST_F(Scene, OverlaySwitchesTheGreenFilterInTheScreenOverlay) {
  CQSceneCamera cam("eye", nullptr, nullptr);
  CQTwoDObject* filter = SceneGreenFilterOverlay();
  // Counted first, because the screen overlay may already hold other objects.
  const int before = qTwoDGetOverlay()->Count();
  cam.SetOverlay(1);
  EXPECT_EQ(cam.overlayOn, 1);
  EXPECT_EQ(filter->owner, qTwoDGetOverlay());
  // Switching on twice must not add the filter a second time.
  cam.SetOverlay(1);
  EXPECT_EQ(qTwoDGetOverlay()->Count(), before + 1);
  cam.SetOverlay(0);
  // Switching off takes the filter out of the overlay and clears its owner.
  EXPECT_EQ(filter->owner, nullptr);
  EXPECT_EQ(qTwoDGetOverlay()->Count(), before);
}

}  // namespace
