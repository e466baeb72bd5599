// The HUD's camera views over a small world: the MFD's own-vehicle view, the
// target display's view, the zoom window's render pass with its round
// masks and fog change, and the reticle's view ray through the engine's
// segment query. Set TROV_UPDATE_GOLDEN=1 to write the golden images anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HudMfd.h"
#include "HudReticle.h"
#include "HudState.h"
#include "SceneNode.h"
#include "gcls.h"
#include "qtwod.h"
#include "golden.h"
#include "qrndr.h"
#include "qvid.h"
#include "refscene.h"
#include "trov_test.h"

namespace {

constexpr int kW = 160, kH = 120;

class HudViews : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    refscene::Options o;
    o.width = kW;
    o.height = kH;
    o.cells = 8;
    o.objects = 12;
    o.device3D = device;
    scene = std::make_unique<refscene::Scene>(o);
    ASSERT_TRUE(scene->ok());
    tower = gwListFindByName(kGwListAll, "tower3");
    ASSERT_NE(tower, nullptr);
    QMatrix m{};
    ASSERT_EQ(gwNodeGetWorldMatrix(tower, &m), 0);
    towerAt = QVec3{m.m[9], m.m[10], m.m[11]};
    // The main camera 60 m south of the tower, looking at its middle (it stands about 13 m).
    eye = QVec3{towerAt.x, towerAt.y + 6.0f, towerAt.z + 60.0f};
    look(QVec3{towerAt.x, towerAt.y + 6.0f, towerAt.z});
    state.world = scene->world();
    state.mainCamera = scene->camera();
  }
  void TearDown() override {
    scene.reset();
    HeadlessTest::TearDown();
  }
  void look(const QVec3& at) {
    QVec3 angles{};
    qVecAnglesTo(&angles, &eye, &at);
    scene->placeCamera(eye.x, eye.y, eye.z, angles.x, angles.y);
  }
  std::vector<uint16_t> pixels() const { return scene->pixels(); }
  static int golden(const std::string& name, const std::vector<uint16_t>& px) {
    return trovtest::compareGolden(std::string(HUD_VIEWS_GOLDEN_DIR) + "/" + name + ".trg", px, kW, kH);
  }
  static int changed(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, const QVidRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += a[static_cast<size_t>(y * kW + x)] != b[static_cast<size_t>(y * kW + x)];
    return n;
  }
  // Pixels that changed outside the rectangle.
  static int changedOutside(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, const QVidRect& r) {
    return changed(a, b, QVidRect{0, 0, kW, kH}) - changed(a, b, r);
  }

  bool device = false;  // through the reference 3D device instead of the software renderer
  std::unique_ptr<refscene::Scene> scene;
  gwNode* tower = nullptr;
  QVec3 towerAt{}, eye{};
  HudVehicleState state;
};

// ---- placement ----

TEST(HudViewPlacement, OwnCameraStandsBehindByChassis) {
  // A vehicle at (10, 2, -30) turned half round: local +z points to world -z.
  QMatrix turned{{-1, 0, 0, 0, 1, 0, 0, 0, -1, 10, 2, -30}};
  struct Case {
    int chassis;
    float height, y, z;
  } const cases[] = {{17, 4.0f, 7.0f, -16.0f}, {11, 2.0f, 4.5f, -25.5f}, {5, 8.0f, 12.0f, -17.0f}};
  for (const Case& c : cases) {
    const QVec3 e = HudMfdCameraEye(turned, c.chassis, c.height);
    EXPECT_FLOAT_EQ(e.x, 10.0f) << c.chassis;
    EXPECT_FLOAT_EQ(e.y, c.y) << c.chassis;
    EXPECT_FLOAT_EQ(e.z, c.z) << c.chassis;
  }
}

TEST(HudViewPlacement, TargetCameraLooksAlongTheLineOfSight) {
  QVec3 eye{}, at{};
  HudTargetCameraPlace(QVec3{0, 0, 0}, QVec3{100, 10, 0}, QVec3{1, 0, 0}, 5.0f, &eye, &at);
  EXPECT_FLOAT_EQ(eye.x, 94.0f);  // 1.2 x size back along the direction
  EXPECT_FLOAT_EQ(eye.y, 10.0f);
  EXPECT_FLOAT_EQ(at.x - eye.x, 100.0f);  // the vehicle's line of sight
  EXPECT_FLOAT_EQ(at.y - eye.y, 10.0f);
}

TEST(HudViewPlacement, QuarterMasksRunFromTheCornerAlongTheEllipse) {
  const QVidRect r{20, 10, 80, 50};  // centre (50, 30), half sizes 30 and 20
  const float corners[4][2] = {{20, 10}, {80, 10}, {80, 50}, {20, 50}};
  for (int q = 0; q < 4; ++q) {
    QVec3 fan[7];
    HudZoomQuarterMask(r, q, fan);
    EXPECT_FLOAT_EQ(fan[0].x, corners[q][0]) << q;
    EXPECT_FLOAT_EQ(fan[0].y, corners[q][1]) << q;
    EXPECT_NEAR(fan[1].y, 30.0f, 1e-4) << q;  // starts on the horizontal
    EXPECT_NEAR(fan[6].x, 50.0f, 1e-4) << q;  // ends on the vertical
    for (int i = 1; i < 7; ++i) {
      const float ex = (fan[i].x - 50.0f) / 30.0f, ey = (fan[i].y - 30.0f) / 20.0f;
      EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-4) << q << " " << i;
      // On the corner's side of the centre.
      EXPECT_GE((fan[i].x - 50.0f) * (corners[q][0] - 50.0f), -1e-3f);
      EXPECT_GE((fan[i].y - 30.0f) * (corners[q][1] - 30.0f), -1e-3f);
    }
  }
}

// ---- the MFD and the target display ----

TEST_F(HudViews, MfdShowsTheOwnVehicleInsideItsRectangle) {
  scene->render();
  const std::vector<uint16_t> before = pixels();
  CQHudMfdView view(90, 60, 64, 48);
  view.SetRect(90, 60, 64, 48);
  gwNode* cockpit = gwObject3DNew();
  gwObject3DAddChild(tower, cockpit);
  gwSceneUpdate();
  state.node = tower;
  state.modelHeight = 12.0f;
  state.chassisId = 5;
  state.cockpit = cockpit;
  ASSERT_TRUE(cockpit->flags & kGwNodeActive);
  view.RenderOwnVehicle(state);
  const std::vector<uint16_t> after = pixels();
  EXPECT_GT(changed(before, after, view.rect), 64 * 48 / 10);  // the tower drawn in the window
  EXPECT_EQ(changedOutside(before, after, view.rect), 0);
  EXPECT_TRUE(cockpit->flags & kGwNodeActive);  // hidden only while it drew
  EXPECT_EQ(golden("mfd_own_vehicle", after), 0);

  // Hidden, the view renders nothing.
  scene->render();
  const std::vector<uint16_t> again = pixels();
  view.Hide();
  view.RenderOwnVehicle(state);
  EXPECT_EQ(changed(again, pixels(), QVidRect{0, 0, kW, kH}), 0);
}

TEST_F(HudViews, AViewOutlivesItsScene) {
  // The HUD outlives a mission's scene: its views take a new camera in the
  // next one and never touch the freed one.
  auto view = std::make_unique<CQHudMfdView>(90, 60, 64, 48);
  state.node = tower;
  state.modelHeight = 12.0f;
  view->RenderOwnVehicle(state);
  ASSERT_NE(view->camera, nullptr);
  scene.reset();
  refscene::Options o;
  o.width = kW;
  o.height = kH;
  o.cells = 8;
  o.objects = 12;
  scene = std::make_unique<refscene::Scene>(o);
  ASSERT_TRUE(scene->ok());
  scene->render();
  const std::vector<uint16_t> before = pixels();
  state.world = scene->world();
  state.node = gwListFindByName(kGwListAll, "tower3");
  view->RenderOwnVehicle(state);
  EXPECT_GT(changed(before, pixels(), view->rect), 64 * 48 / 10);
  EXPECT_TRUE(view->CameraInScene());
  scene.reset();
  view.reset();  // after its scene: nothing to free
}

TEST_F(HudViews, TargetDisplayShowsTheTarget) {
  scene->render();
  const std::vector<uint16_t> before = pixels();
  // The own vehicle 30 m south-west of the tower and level with its middle.
  gwNode* own = gwObject3DNew();
  gwObject3DTranslate(own, towerAt.x - 18.0f, towerAt.y + 6.0f, towerAt.z + 24.0f);
  gwWorldAddChild(scene->world(), own);
  gwSceneUpdate();
  state.node = own;
  HudTargetState& t = state.target;
  t.present = true;
  t.node = tower;
  t.size = 12.0f;
  t.direction = QVec3{0.6f, 0.0f, -0.8f};  // from the vehicle toward the tower
  t.distance = 30.0f;
  CQHudTarget target(4, 64, 64, 48);
  target.Bind(nullptr, &state);
  target.SetTarget(true);
  target.SetMode(1);
  ASSERT_EQ(target.GetMode(), 1);
  target.Step(0.0f);
  ASSERT_NE(target.view.camera, nullptr);
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  gwCameraGetTranslate(target.view.camera->node, &cx, &cy, &cz);
  EXPECT_NEAR(cx, towerAt.x - 0.6f * 14.4f, 1e-3f);  // 1.2 x size behind the target
  EXPECT_NEAR(cz, towerAt.z + 0.8f * 14.4f, 1e-3f);
  target.DrawTranslucent(0.0f);
  const std::vector<uint16_t> after = pixels();
  EXPECT_GT(changed(before, after, target.view.rect), 64 * 48 / 10);
  EXPECT_EQ(changedOutside(before, after, target.view.rect), 0);
  EXPECT_EQ(golden("target_view", after), 0);

  // A dead target blanks the display: nothing renders.
  scene->render();
  const std::vector<uint16_t> again = pixels();
  t.dead = true;
  target.DrawTranslucent(0.0f);
  EXPECT_EQ(changed(again, pixels(), QVidRect{0, 0, kW, kH}), 0);
}

// ---- the zoom window ----

class HudZoomRender : public HudViews {
 protected:
  // The zoom window open over the middle of the picture, aimed at the tower.
  std::vector<uint16_t> renderZoom(bool round, gwNode* own = nullptr) {
    scene->render();
    before = grab();
    CQHudZoom zoom(0, 0, 60, 60);
    zoom.SetRound(round);
    zoom.Toggle();
    zoom.fraction = 1.0f;
    zoom.MoveTo(kW / 2, kH / 2);
    rect = zoom.rect;
    state.node = own;
    zoom.Render(state, QVec3{towerAt.x, towerAt.y + 6.0f, towerAt.z}, "", 60.0f);
    cameraName = zoom.cameraName;
    return grab();
  }
  // The picture as it stands now.
  virtual std::vector<uint16_t> grab() { return pixels(); }
  std::vector<uint16_t> before;
  QVidRect rect{};
  std::string cameraName;
};

TEST_F(HudZoomRender, SquareFillsItsWindow) {
  const std::vector<uint16_t> after = renderZoom(false);
  EXPECT_EQ(cameraName, "zoomcam");
  EXPECT_EQ(rect.right - rect.left, 60);
  EXPECT_EQ(changedOutside(before, after, rect), 0);
  // The magnified tower fills the window's middle.
  EXPECT_GT(changed(before, after, QVidRect{rect.left + 20, rect.top + 20, rect.right - 20, rect.bottom - 20}), 300);
  // Corners draw too.
  EXPECT_GT(changed(before, after, QVidRect{rect.left, rect.top, rect.left + 6, rect.top + 6}) +
                changed(before, after, QVidRect{rect.right - 6, rect.bottom - 6, rect.right, rect.bottom}),
            0);
  EXPECT_EQ(golden("zoom_square_scene", after), 0);
}

TEST_F(HudZoomRender, RoundLeavesTheCornersAlone) {
  const std::vector<uint16_t> after = renderZoom(true);
  EXPECT_EQ(changedOutside(before, after, rect), 0);
  const int s = 6;  // well outside the inscribed circle
  for (const QVidRect& c : {QVidRect{rect.left, rect.top, rect.left + s, rect.top + s},
                            QVidRect{rect.right - s, rect.top, rect.right, rect.top + s},
                            QVidRect{rect.right - s, rect.bottom - s, rect.right, rect.bottom},
                            QVidRect{rect.left, rect.bottom - s, rect.left + s, rect.bottom}})
    EXPECT_EQ(changed(before, after, c), 0) << c.left << "," << c.top;
  EXPECT_GT(changed(before, after, QVidRect{rect.left + 20, rect.top + 20, rect.right - 20, rect.bottom - 20}), 300);
  EXPECT_EQ(golden("zoom_round_scene", after), 0);
  // The span buffer holds no mask afterwards: a full frame draws every corner again.
  scene->render();
  EXPECT_EQ(changed(pixels(), before, QVidRect{0, 0, kW, kH}), 0);
}

// The same round window through the 3D device: the corner masks go into its
// depth buffer.
class HudZoomDevice : public HudZoomRender {
 protected:
  void SetUp() override {
    device = true;
    HudZoomRender::SetUp();
    qVidRenderMode = 1;
    wasHardware = qTwoDSetHardware(true);
  }
  void TearDown() override {
    qTwoDSetHardware(wasHardware);
    HudZoomRender::TearDown();
  }
  // The device's render buffer, where the picture and then the window draw.
  std::vector<uint16_t> grab() override {
    std::vector<uint16_t> px(static_cast<size_t>(kW * kH));
    EXPECT_EQ(qVidLockRenderBuffer(), 0);
    const auto* base = reinterpret_cast<const uint8_t*>(qVidRenderBufferDesc.pixels);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&px[static_cast<size_t>(y * kW)], base + static_cast<ptrdiff_t>(y) * qVidRenderBufferDesc.pitch,
                  kW * sizeof(uint16_t));
    qVidUnlockRenderBuffer();
    return px;
  }
  bool wasHardware = false;
};

TEST_F(HudZoomDevice, RoundLeavesTheCornersAlone) {
  ASSERT_TRUE(qTwoDIsHardware());
  const std::vector<uint16_t> square = renderZoom(false);
  const QVidRect squareRect = rect;
  const std::vector<uint16_t> after = renderZoom(true);
  ASSERT_EQ(rect.left, squareRect.left);
  EXPECT_EQ(changedOutside(before, after, rect), 0);
  const int s = 6;
  int squareCorners = 0;
  for (const QVidRect& c : {QVidRect{rect.left, rect.top, rect.left + s, rect.top + s},
                            QVidRect{rect.right - s, rect.top, rect.right, rect.top + s},
                            QVidRect{rect.right - s, rect.bottom - s, rect.right, rect.bottom},
                            QVidRect{rect.left, rect.bottom - s, rect.left + s, rect.bottom}}) {
    EXPECT_EQ(changed(before, after, c), 0) << c.left << "," << c.top;
    squareCorners += changed(before, square, c);
  }
  EXPECT_GT(squareCorners, 0) << "the square window draws its corners";
  EXPECT_GT(changed(before, after, QVidRect{rect.left + 20, rect.top + 20, rect.right - 20, rect.bottom - 20}), 300);
}

TEST_F(HudZoomRender, FogAndTheOwnNodeComeBack) {
  float n0 = 0.0f, f0 = 0.0f;
  ASSERT_EQ(gwWorldGetFogRange(scene->world(), &n0, &f0), 0);
  gwNode* own = gwObject3DNew();
  gwWorldAddChild(scene->world(), own);
  gwSceneUpdate();
  ASSERT_TRUE(own->flags & kGwNodeActive);
  renderZoom(false, own);
  float n1 = 0.0f, f1 = 0.0f;
  ASSERT_EQ(gwWorldGetFogRange(scene->world(), &n1, &f1), 0);
  EXPECT_FLOAT_EQ(n1, n0);
  EXPECT_FLOAT_EQ(f1, f0);
  EXPECT_TRUE(own->flags & kGwNodeActive);
}

TEST_F(HudZoomRender, ClosedWindowRendersNothing) {
  scene->render();
  const std::vector<uint16_t> b = pixels();
  CQHudZoom zoom(0, 0, 60, 60);
  zoom.MoveTo(kW / 2, kH / 2);
  zoom.Render(state, towerAt, "", 60.0f);
  EXPECT_EQ(changed(b, pixels(), QVidRect{0, 0, kW, kH}), 0);
  EXPECT_EQ(zoom.camera, nullptr);  // never made while closed
}

// ---- the view ray ----

class HudAimRay : public HudViews {
 protected:
  // The reticle at the tower (screen centre) or at the sky above it.
  void aim(CQHudReticle* r, float fy) {
    r->screenWidth = kW;
    r->screenHeight = kH;
    r->Bind(nullptr, &state);
    r->SetOffset(0.0f, fy);
    r->Pick();
  }
  static bool under(gwNode* node, gwNode* root) {
    for (gwNode* n = node; n; n = n->parentCount > 0 ? n->parents[0] : nullptr)
      if (n == root) return true;
    return false;
  }
};

TEST_F(HudAimRay, TheRayFindsWhatTheReticleCovers) {
  state.weaponRange = 800.0f;  // beyond the far clip: the reach follows it
  struct Case {
    const char* what;
    float fy;
    bool hit;
  } const cases[] = {{"tower", 0.0f, true}, {"sky", -0.9f, false}};
  for (const Case& c : cases) {
    CQHudReticle r("ret_on", "ret_off");
    aim(&r, c.fy);
    if (c.hit) {
      EXPECT_TRUE(under(r.GetAimPoint().node, tower)) << c.what;
      EXPECT_NEAR(r.GetDistance(), 60.0f, 8.0f) << c.what;  // about the tower's near side
      EXPECT_NEAR(r.aimPoint.z, towerAt.z, 8.0f) << c.what;
    } else {
      EXPECT_EQ(r.GetAimPoint().node, nullptr) << c.what;
      float n = 0.0f, f = 0.0f;
      gwCameraGetNearFarClip(scene->camera(), &n, &f);
      EXPECT_FLOAT_EQ(r.GetDistance(), std::max(f, 800.0f)) << c.what;
    }
  }
}

TEST_F(HudAimRay, NodesMarkedNotAimableAreSeenThrough) {
  CQHudReticle r("ret_on", "ret_off");
  aim(&r, 0.0f);
  gwNode* hit = r.GetAimPoint().node;
  ASSERT_NE(hit, nullptr);
  const float nearDistance = r.GetDistance();
  hit->flags |= kGwNodeNoTargeting;
  aim(&r, 0.0f);
  EXPECT_NE(r.GetAimPoint().node, hit);
  EXPECT_GT(r.GetDistance(), nearDistance);
  hit->flags &= ~kGwNodeNoTargeting;
}

TEST_F(HudAimRay, ContactBoxTestsAndTheOwnNodeAreRestored) {
  gwNode* contact = tower;
  gwNodeSetIntersectBBOX(contact, 1);
  gwNode* own = gwObject3DNew();
  gwWorldAddChild(scene->world(), own);
  gwNodeSetIntersectSurface(own, 1);
  gwSceneUpdate();
  state.node = own;
  state.contactNodes = {contact, nullptr};
  CQHudReticle r("ret_on", "ret_off");
  aim(&r, 0.0f);
  EXPECT_TRUE(contact->flags & kGwNodeIntersectBox);
  int surface = 0;
  gwNodeGetIntersectSurface(own, &surface);
  EXPECT_EQ(surface, 1);
  EXPECT_NE(r.GetAimPoint().node, own);
}

}  // namespace
