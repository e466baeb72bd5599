// Cameras: the six cameras of a Trov type and their keys, placement with its
// smoothing, the obstacle, ground and water checks, the height fade, the
// exterior overlay, the view-mode cycle and locked views.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "CameraDialog.h"
#include "CameraManager.h"
#include "Mission.h"
#include "qrdr.h"
#include "view_support.h"

namespace {

using namespace viewtest;

// Radians per degree.
constexpr float kDeg = 3.14159265f / 180.0f;

// What the mission link's callbacks answer with and what they record. The tests set the answers
// (locked, bounds, hasFade, hasOverlay) and read the rest.
struct LinkLog {
  bool locked = false;
  int fogCalls = 0;
  // -1 until fog is first asked for, then 0 for above water and 1 for below.
  int lastFog = -1;
  bool hasFade = false;
  float bounds[4] = {0, 0, 0, 0};
  // A real fade lies between 0 and 1, so -1 means that none was ever sent.
  float fade = -1.0f;
  bool hasOverlay = false;
  bool overlayShown = false;
  int overlayCalls = 0;
};
// At namespace scope so that the callbacks, which capture nothing, can reach it. SetUp resets it
// for each test.
LinkLog gLog;

// Starts from the default link and replaces only the hooks the tests watch; the others keep their
// default behaviour.
CQCameraMissionLink testLink() {
  CQCameraMissionLink l = CameraDefaultMissionLink();
  l.viewsLocked = [] { return gLog.locked; };
  // The two sets of values differ clearly, so a test can tell from the world's fog range which one
  // was applied.
  l.fog = [](int underwater, QMissionFog* out) {
    ++gLog.fogCalls;
    gLog.lastFog = underwater;
    out->state = 1;
    out->color[0] = underwater ? 0.0f : 200.0f;
    out->color[2] = underwater ? 180.0f : 200.0f;
    out->nearDist = underwater ? 5.0f : 100.0f;
    out->farDist = underwater ? 60.0f : 900.0f;
    return true;
  };
  // The bounds are written either way; the return value says whether a height fade is configured
  // at all.
  l.heightFade = [](float b[4]) {
    for (int i = 0; i < 4; ++i) b[i] = gLog.bounds[i];
    return gLog.hasFade;
  };
  l.setFade = [](float v) { gLog.fade = v; };
  // Gives two answers: the return value says whether the mission has an overlay, the pointer
  // whether it is shown now.
  l.overlay = [](bool* shown) {
    *shown = gLog.overlayShown;
    return gLog.hasOverlay;
  };
  l.showOverlay = [](bool show) {
    // Counted so that a test can see a call that changes nothing.
    ++gLog.overlayCalls;
    gLog.overlayShown = show;
  };
  return l;
}

class Cameras : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Without this, the answers and counts of the previous test would carry over.
    gLog = LinkLog{};
    world = makeWorld();
    gwNode* cam = gwCameraNew();
    gwCameraSetWorld(cam, world);
    manager = std::make_unique<CQCameraManager>(cam);
    manager->link = testLink();
    // Chassis 3 has no chase height of its own, so the tether camera gets the default of 0.5 that
    // the table of defaults expects.
    list.reset(CameraListBuild(3, nullptr));
  }
  void TearDown() override {
    // The manager goes first because its current camera points into the list.
    manager.reset();
    list.reset();
    SceneTest::TearDown();
  }
  // Reads the scene's camera node and not the manager's own position, so a placement that never
  // reaches the scene fails the test.
  QVec3 sceneCamera() const {
    QVec3 p{};
    gwCameraGetTranslate(manager->node, &p.x, &p.y, &p.z);
    return p;
  }
  // The list keeps ownership; the pointer is good until TearDown.
  CQCamera* cam(int id) const { return list->FindById(id); }

  gwNode* world = nullptr;
  std::unique_ptr<CQCameraManager> manager;
  std::unique_ptr<CQCameraList> list;
};

// v must not be zero, as its length is the divisor.
QVec3 norm(QVec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return QVec3{v.x / l, v.y / l, v.z / l};
}

TEST_F(Cameras, ATypeHasSixCamerasWithTheirDefaults) {
  // Rows have to stay in id order, since row i is compared with the camera at index i.
  struct Case {
    int id;
    const char* kind;  // follow, cockpit, fixed
    float dist, deltaX;
    // The tether and quavel directions are stored at unit length, the other positions as written:
    // the McbTether's (0, 0.2, 1) is not normalised.
    QVec3 desired;
    float varyFactor, factor, vary, catchUp;
  } cases[] = {
      {kCameraTether, "follow", 12, -5, norm({0, 0.5f, 0.93f}), 1, 0, 0.5f, 0.4f},
      {kCameraAttach, "cockpit", 0, 0, {0, 2, 0}, 0, 0, 0, 1.0f},
      {kCameraQuavel, "follow", 14, 2, norm({0.36f, -0.12f, 1}), 1, 0, 0.5f, 0.4f},
      {kCameraGodseye, "follow", 120, -81, {0, 1, 0}, 0, 0, 0, 1.0f},
      {kCameraMcbTether, "follow", 30, -9, {0, 0.2f, 1}, 1, 0, 0.2f, 0.2f},
      // No manager's field of view yet is none here: the scene camera's is used.
      {kCameraArea, "fixed", 40, 0, {0, std::tan(manager->FieldOfView() / 2), 1}, 1, 0.1f, 0.1f, 1.0f},
  };
  ASSERT_EQ(list->cameras.size(), 6u);
  EXPECT_EQ(list->GetDefault(), cam(kCameraTether));
  for (size_t i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    CQCamera* k = list->cameras[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(k->id, c.id);  // creation order is id order
    // All six answer as follow cameras, so the two casts below tell the kinds apart; "follow"
    // means that neither cast succeeds.
    ASSERT_NE(k->AsFollowCamera(), nullptr);
    EXPECT_EQ(dynamic_cast<CQCockpitCamera*>(k) != nullptr, std::string(c.kind) == "cockpit");
    EXPECT_EQ(dynamic_cast<CQFixedAngleCamera*>(k) != nullptr, std::string(c.kind) == "fixed");
    EXPECT_FLOAT_EQ(k->dist, c.dist);
    EXPECT_FLOAT_EQ(k->deltaAngles[0], c.deltaX);
    EXPECT_NEAR(k->desiredPos.x, c.desired.x, 1e-5);
    EXPECT_NEAR(k->desiredPos.y, c.desired.y, 1e-5);
    EXPECT_NEAR(k->desiredPos.z, c.desired.z, 1e-5);
    EXPECT_FLOAT_EQ(k->distVaryFactor, c.varyFactor);
    EXPECT_FLOAT_EQ(k->distFactor, c.factor);
    EXPECT_FLOAT_EQ(k->distVary, c.vary);
    EXPECT_FLOAT_EQ(k->distCatchUp, c.catchUp);
    EXPECT_EQ(k->look, kLookFront);
  }
  EXPECT_FLOAT_EQ(cam(kCameraAttach)->orientationRate, 4.0f);
  // The six ids end at 5.
  EXPECT_EQ(list->FindById(6), nullptr);
}

// Checks the height twice: from the function directly, and through the tether camera of a list
// built for that chassis. Chassis without an entry, including -1, get 0.5.
TEST_F(Cameras, ChaseHeightFollowsTheChassis) {
  const struct {
    int chassis;
    float h;
  } cases[] = {{0, 0.7f},   {2, 0.6f},   {22, 0.6f},  {4, 0.55f}, {19, 0.55f}, {10, 0.65f}, {23, 0.65f},
               {11, 0.45f}, {20, 0.45f}, {16, 0.42f}, {24, 0.63f}, {1, 0.5f},  {18, 0.5f},  {-1, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(CameraChaseHeight(c.chassis), c.h) << c.chassis;
    std::unique_ptr<CQCameraList> l(CameraListBuild(c.chassis, nullptr));
    // The stored direction is normalised, so the height itself doesn't appear in it: 0.7 becomes
    // 0.7 / 1.164, about 0.601.
    const QVec3 want = norm({0, c.h, 0.93f});
    EXPECT_NEAR(l->FindById(kCameraTether)->desiredPos.y, want.y, 1e-5) << c.chassis;
  }
  // An unknown chassis name still gets the six cameras.
  CQCameraList* byName = CameraListCreate("no_such_chassis");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->cameras.size(), 6u);
  // A list from CameraListCreate belongs to the caller and is given back through this call.
  CameraListDestroy(byName);
}

// Keys are laid over the defaults one at a time, and a camera without a section keeps all of its
// own. The text names two cameras and leaves the others out.
TEST_F(Cameras, DefinitionKeysOverrideOnlyWhatTheyName) {
  const std::string text =
      "tether (dist 20 dist_vary 0.25 desired_pos (0 1 1) delta_rot (10 0 0) look_limits (left 45 up 30)) "
      "area (dist 50)";
  QRdrNode* section = qRdrParseMemory("camera.qrd", text.data(), text.size());
  ASSERT_NE(section, nullptr);
  std::unique_ptr<CQCameraList> l(CameraListBuild(0, section));
  auto* tether = l->FindById(kCameraTether)->AsFollowCamera();
  EXPECT_FLOAT_EQ(tether->dist, 20);
  // The starting distance follows the key too and doesn't stay at the default of 12.
  EXPECT_FLOAT_EQ(tether->initialDist, 20);
  EXPECT_FLOAT_EQ(tether->distVary, 0.25f);
  EXPECT_FLOAT_EQ(tether->distCatchUp, 0.4f);  // not named: the default stays
  EXPECT_FLOAT_EQ(tether->desiredPos.y, 1);  // taken as given
  EXPECT_FLOAT_EQ(tether->deltaAngles[0], 10);
  // Limits are written in degrees and held in radians.
  EXPECT_NEAR(tether->limitLeft, 45 * kDeg, 1e-6);
  EXPECT_NEAR(tether->limitUp, 30 * kDeg, 1e-6);
  // Limits to the right and down are negative. These two were not named and keep their defaults,
  // about 89 and 15 degrees.
  EXPECT_FLOAT_EQ(tether->limitRight, -1.5533f);
  EXPECT_FLOAT_EQ(tether->limitDown, -0.2618f);
  EXPECT_FLOAT_EQ(l->FindById(kCameraArea)->dist, 50);
  EXPECT_FLOAT_EQ(l->FindById(kCameraGodseye)->dist, 120);
  // A missing section is reported as false.
  EXPECT_FALSE(tether->ReadKeys(nullptr));
  qRdrFree(section);
}

TEST_F(Cameras, PlacementOrbitsAtTheDistanceAndSmoothsTheTurn) {
  manager->current = cam(kCameraGodseye);  // no obstacle check
  const QQuat identity{1, 0, 0, 0};
  const QVec3 target{100, 10, -100};
  // The final true places the camera at once, without smoothing. It lands at the target plus
  // distance times direction: -100 + 10 = -90 in z.
  manager->Place(target, 10, identity, QVec3{0, 0, 1}, identity, true);
  QVec3 p = sceneCamera();
  EXPECT_NEAR(p.x, 100, 1e-4);
  EXPECT_NEAR(p.z, -90, 1e-4);
  // A distance of 0 puts the camera at the desired position from the target.
  manager->Place(target, 0, identity, QVec3{0, 2, 0}, identity, true);
  p = sceneCamera();
  EXPECT_NEAR(p.y, 12, 1e-4);
  EXPECT_NEAR(p.z, -100, 1e-4);
  // A quarter turn at position rate 2: half of it in a quarter second.
  QQuat turned;
  const QVec3 up{0, 1, 0};
  qQuatFromAxisAngle(&up, 90 * kDeg, &turned);
  manager->frameTime = 0.25f;
  // Snaps back to a known start, so that the next call, made without the flag, smooths from there.
  manager->Place(target, 10, identity, QVec3{0, 0, 1}, identity, true);
  manager->Place(target, 10, turned, QVec3{0, 0, 1}, identity);
  p = sceneCamera();
  // Absolute values accept a turn to either side; only its size is checked.
  const float angle = std::atan2(std::fabs(p.x - 100), std::fabs(p.z + 100));
  EXPECT_NEAR(angle, 45 * kDeg, 2 * kDeg);
  // The camera moves along the arc. A straight blend of the two end positions would pass at about
  // 7.07 from the target.
  EXPECT_NEAR(std::hypot(p.x - 100, p.z + 100), 10, 0.1);
}

TEST_F(Cameras, AWallBetweenTrovAndCameraPullsTheChaseCamerasIn) {
  // The wall fills z from -118 to -116, between the target at -128 and the wanted camera place at
  // -128 + 20 = -108.
  solidBox(world, "wall", 100, 0, -118, 160, 40, -116);
  const QQuat identity{1, 0, 0, 0};
  const QVec3 target{128, 10, -128};
  // A camera that checks for obstacles stops one unit before the wall's near face, at -119. The
  // Godseye and McbTether cameras ignore the wall and keep -108.
  const struct {
    int id;
    float z;
  } cases[] = {{kCameraTether, -119}, {kCameraQuavel, -119}, {kCameraArea, -119}, {kCameraGodseye, -108},
               {kCameraMcbTether, -108}};
  for (const auto& c : cases) {
    manager->current = cam(c.id);
    manager->Place(target, 20, identity, QVec3{0, 0, 1}, identity, true);
    EXPECT_NEAR(sceneCamera().z, c.z, 1e-3) << c.id;
  }
}

TEST_F(Cameras, SideProbesPushTheCameraOutOfAWallBesideIt) {
  // A wall just left of where the camera comes to rest.
  solidBox(world, "side", 120, 0, -140, 127.5f, 40, -100);
  // The line from target to camera runs at x = 129, clear of the wall's face at 127.5, so only the
  // side probes can move the camera. It stands 1.5 from the face and is pushed by the missing 0.5.
  manager->current = cam(kCameraTether);
  const QQuat identity{1, 0, 0, 0};
  manager->Place(QVec3{129, 10, -140}, 20, identity, QVec3{0, 0, 1}, identity, true);
  const QVec3 p = sceneCamera();
  // The probe reaches 2 to the side; the camera keeps that far from the wall.
  EXPECT_NEAR(p.x, 129.5f, 1e-3);
  // The push is sideways only; the distance behind the target stays 20.
  EXPECT_NEAR(p.z, -120, 1e-3);
}

TEST_F(Cameras, GroundLiftsEveryCameraButTheCockpit) {
  floorNode(world, "ground", 0, -256, 256, 0, 0);
  // Only a camera below the ground is lifted, and then to 0.5 above it. One at 0.2 is already
  // above and stays, although that is less than 0.5.
  const struct {
    int id;
    float y, expected;
  } cases[] = {{kCameraTether, -3, 0.5f}, {kCameraTether, 0.2f, 0.2f}, {kCameraGodseye, -40, 0.5f},
               {kCameraTether, 5, 5},     {kCameraAttach, -3, -3}};
  for (const auto& c : cases) {
    manager->current = cam(c.id);
    manager->position = QVec3{60, c.y, -60};
    // The scene node is set along with the manager's position, because both are checked and a
    // camera that needs no lift must still show its starting height.
    gwCameraSetTranslate(manager->node, 60, c.y, -60);
    manager->GroundCheck();
    EXPECT_FLOAT_EQ(manager->position.y, c.expected) << c.id << " at " << c.y;
    EXPECT_FLOAT_EQ(sceneCamera().y, c.expected) << c.id << " at " << c.y;
  }
}

TEST_F(Cameras, WaterAboveTheCameraSwitchesToUnderwaterFog) {
  floorNode(world, "bed", 0, -256, 256, 0, 0);
  // The lake's surface lies at 5 over a bed at 0, so every step is above the bed and the ground
  // lift stays out of the way.
  floorNode(world, "lake", 0, -256, 256, 0, 5, gModSurfaceTypeOfName("water"));
  manager->current = cam(kCameraTether);
  // The steps share one manager and depend on their order: each count includes the changes before
  // it. Going from 2 to 3 stays underwater and adds no call.
  const struct {
    float y;
    bool underwater;
    int fogCalls;
  } steps[] = {{7, false, 0}, {2, true, 1}, {3, true, 1}, {8, false, 2}, {1, true, 3}};
  for (const auto& s : steps) {
    manager->position = QVec3{60, s.y, -60};
    manager->GroundCheck();
    EXPECT_EQ(manager->underwater, s.underwater) << s.y;
    EXPECT_EQ(gLog.fogCalls, s.fogCalls) << s.y;  // only a change swaps the fog
    // Before the first change no fog has been requested, and lastFog still holds -1.
    if (s.fogCalls) {
      EXPECT_EQ(gLog.lastFog, s.underwater ? 1 : 0);
    }
  }
  // The last step ends underwater, so the world must hold the underwater range that testLink hands
  // out.
  float near = 0, far = 0;
  gwWorldGetFogRange(world, &near, &far);
  EXPECT_FLOAT_EQ(near, 5);
  EXPECT_FLOAT_EQ(far, 60);
}

TEST_F(Cameras, HeightFadeRisesHoldsAndFalls) {
  manager->position = QVec3{0, 0, 0};
  EXPECT_FLOAT_EQ(manager->HeightFade(), 0.0f);  // none configured
  // With no fade configured the hook isn't called at all, not even with 0.
  EXPECT_FLOAT_EQ(gLog.fade, -1.0f);
  gLog.hasFade = true;
  const float b[4] = {10, 20, 30, 40};
  std::copy(b, b + 4, gLog.bounds);
  // The bounds are the start and end of the rise and the start and end of the fall: at 15 it is
  // (15 - 10) / 10, at 35 it is (40 - 35) / 10, and outside them 0.
  const struct {
    float y, value;
  } cases[] = {{5, 0}, {10, 0}, {15, 0.5f}, {20, 1}, {25, 1}, {30, 1}, {35, 0.5f}, {40, 0}, {45, 0}};
  for (const auto& c : cases) {
    manager->position.y = c.y;
    EXPECT_NEAR(manager->HeightFade(), c.value, 1e-5) << c.y;
  }
  // The loop ended at a height with fade 0, so a fresh call at 15 is needed to see a value arrive.
  manager->position.y = 15;
  manager->HeightFade();
  EXPECT_NEAR(gLog.fade, 0.5f, 1e-5);  // sent to the mission's overlay
}

TEST_F(Cameras, ExteriorOverlayShowsOnlyUnderOpenSky) {
  viewtest::Walker walker(list.get());
  manager->vehicle = &walker;
  gLog.hasOverlay = true;
  manager->position = QVec3{60, 10, -60};
  manager->UpdateOverlay(0);
  EXPECT_TRUE(gLog.overlayShown);
  EXPECT_EQ(gLog.overlayCalls, 1);
  manager->UpdateOverlay(0);
  EXPECT_EQ(gLog.overlayCalls, 1);  // no change, no call
  manager->UpdateOverlay(0.5f);
  EXPECT_FALSE(gLog.overlayShown);  // a height fade hides it
  // The roof covers the camera's x and z from above. The overlay is already hidden by the fade,
  // and with the fade back at 0 the roof alone has to keep it hidden.
  solidBox(world, "roof", 40, 50, -80, 80, 60, -40);
  manager->UpdateOverlay(0);
  EXPECT_FALSE(gLog.overlayShown);
  // The walker is a local and dies before the fixture's manager, which must not keep a pointer to
  // it.
  manager->vehicle = nullptr;
}

TEST_F(Cameras, ViewModeCyclesTetherCockpitAndBack) {
  viewtest::Walker walker(list.get());
  manager->SetTarget(&walker, cam(kCameraTether));
  EXPECT_EQ(CameraFollowedVehicle(), &walker);
  EXPECT_EQ(CameraCurrentType(), kCameraTether);
  // The cycle has three stops, tether, cockpit and quavel; the fourth entry shows that it wraps.
  const int expected[] = {kCameraAttach, kCameraQuavel, kCameraTether, kCameraAttach};
  for (int id : expected) {
    const int before = manager->current->id;
    manager->CycleViewMode();
    EXPECT_EQ(manager->current->id, id);
    // The manager remembers the camera it left at each switch.
    EXPECT_EQ(manager->previousId, before);
  }
  // Drops the walker before it goes out of scope and leaves no current camera, which is reported
  // as type -1.
  manager->SetTarget(nullptr, nullptr);
  manager->CycleViewMode();  // nothing without a camera
  EXPECT_EQ(CameraCurrentType(), -1);
}

TEST_F(Cameras, LockedViewsKeepTheCockpitAndRefuseTheRest) {
  viewtest::Walker walker(list.get());
  manager->SetTarget(&walker, cam(kCameraAttach));
  gLog.locked = true;
  // Cycling would go on to the quavel camera; the lock keeps the cockpit.
  manager->CycleViewMode();
  EXPECT_EQ(manager->current->id, kCameraAttach);
  for (int id : {kCameraTether, kCameraQuavel, kCameraGodseye, kCameraMcbTether, kCameraArea}) {
    manager->SelectCamera(id);
    EXPECT_EQ(manager->current->id, kCameraAttach) << id;
  }
  gLog.locked = false;
  // The same selection works once unlocked, so the refusals above came from the lock and not from
  // the camera.
  manager->SelectCamera(kCameraGodseye);
  EXPECT_EQ(manager->current->id, kCameraGodseye);
  gLog.locked = true;
  manager->SelectCamera(kCameraAttach);  // the cockpit is always allowed
  EXPECT_EQ(manager->current->id, kCameraAttach);
  // A vehicle that is no Trov takes no camera of these.
  objtest::Vehicle tank;
  // Set directly, without SetTarget, so that only the camera's own Accepts check is tested.
  manager->vehicle = &tank;
  EXPECT_FALSE(cam(kCameraAttach)->Accepts(manager.get()));
  manager->SetTarget(nullptr, nullptr);
}

TEST_F(Cameras, ChaseDistanceShrinksSlowlyAndKeepsNinetyPercent) {
  auto* tether = cam(kCameraTether)->AsFollowCamera();
  manager->current = tether;
  // The subject stands in for a vehicle, so speed and position can be set without one.
  CQCameraSubject s;
  s.position = QVec3{128, 10, -128};
  s.speed = 20;
  // Five seconds at speed 20 are enough for the lagged speed to catch up fully.
  for (int i = 0; i < 50; ++i) {
    manager->frameTime = 0.1f;
    tether->UpdateFrom(0.1f, manager.get(), s);
  }
  EXPECT_FLOAT_EQ(tether->laggedSpeed, 20);
  const float moving = manager->currentDistance;
  EXPECT_GT(moving, 12.0f);
  s.speed = 0;
  float lowest = moving;
  // Each step of 0.1 s closes 0.015 of the gap: 20 * 0.985^10 is about 17.2, just over the bound
  // below.
  for (int i = 0; i < 10; ++i) tether->UpdateFrom(0.1f, manager.get(), s);
  // 0.15 of the gap per second: after one second it has barely fallen.
  EXPECT_GT(tether->laggedSpeed, 17.0f);
  // A further minute lets the distance settle, while lowest keeps the smallest value on the way.
  for (int i = 0; i < 600; ++i) {
    tether->UpdateFrom(0.1f, manager.get(), s);
    lowest = std::min(lowest, manager->currentDistance);
  }
  EXPECT_LT(manager->currentDistance, moving);
  // The floor is 0.9 * 12 = 10.8. The two checks together say that the distance reaches it and
  // doesn't go below.
  EXPECT_GE(lowest, 0.9f * 12.0f - 1e-4f);
  EXPECT_NEAR(lowest, 0.9f * 12.0f, 1e-4);
}

TEST_F(Cameras, FixedAngleLooksTurnTheView) {
  auto* area = cam(kCameraArea)->AsFollowCamera();
  // Because this is the z axis, the z of the turned vector is its dot product with straight ahead.
  const QVec3 ahead{0, 0, 1};
  // Left and right both give 0, so the table checks a quarter turn but not its side. Looking up
  // leaves the view as in front; looking down tilts it by 30 degrees.
  const struct {
    int look;
    float dotAhead, y;
  } cases[] = {{kLookLeft, 0, 0}, {kLookRight, 0, 0}, {kLookBack, -1, 0},
               {kLookFront, 1, 0}, {kLookUp, 1, 0},   {kLookDown, std::cos(30 * kDeg), std::sin(30 * kDeg)}};
  for (const auto& c : cases) {
    area->SetLook(c.look);
    QVec3 v;
    qQuatRotate(&area->lookRot, &ahead, &v);
    EXPECT_NEAR(v.z, c.dotAhead, 1e-3) << c.look;
    EXPECT_NEAR(std::fabs(v.y), c.y, 1e-3) << c.look;
    EXPECT_EQ(area->look, c.look);
  }
}

}  // namespace

namespace {

TEST_F(Cameras, PlacementDialogExchangesItsTenValues) {
  CQCamera* tether = cam(kCameraTether);
  // The fields are filled from the camera on construction.
  CQCameraPlacementDialog dialog(tether);
  // Each row gives a control, the camera's value it must show at first and the new value typed
  // into it.
  const struct {
    int control;
    float shown, entered;
  } cases[] = {{1118, 12, 25},   {1017, tether->desiredPos.y, 0.8f}, {1018, tether->desiredPos.z, 0.6f},
               {1119, -5, -12},  {1120, 0, 30},                      {1015, 0, 5},
               {1016, 0, 0.25f}, {1122, 0.4f, 0.9f},                 {1123, 0.5f, 0.7f},
               {1124, 0, 0.05f}};
  for (const auto& c : cases) {
    CQCameraDialogField* f = dialog.Field(c.control);
    ASSERT_NE(f, nullptr) << c.control;
    EXPECT_FLOAT_EQ(f->value, c.shown) << c.control;
    f->value = c.entered;
  }
  EXPECT_EQ(dialog.Field(1000), nullptr);
  // Cancel writes nothing to the camera but keeps the entered values in the fields, so the OK
  // after it can still store them.
  EXPECT_EQ(dialog.OnCancel(), 0);
  EXPECT_FLOAT_EQ(tether->dist, 12);  // nothing written on Cancel
  EXPECT_EQ(dialog.OnOK(), 1);
  EXPECT_FLOAT_EQ(tether->dist, 25);
  EXPECT_FLOAT_EQ(tether->desiredPos.x, 0.25f);
  EXPECT_FLOAT_EQ(tether->desiredPos.y, 0.8f);
  EXPECT_FLOAT_EQ(tether->desiredPos.z, 0.6f);
  EXPECT_FLOAT_EQ(tether->distCatchUp, 0.9f);
  EXPECT_FLOAT_EQ(tether->distVary, 0.7f);
  EXPECT_FLOAT_EQ(tether->distFactor, 0.05f);
  // The angles went into the delta rotation and come back out of a new dialog.
  const QQuat q = tether->deltaRot;
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-4);
  // The default tilt of 5 degrees has w near 0.999, so a value under 0.99 shows that the new
  // angles reached the rotation.
  EXPECT_LT(q.w, 0.99f);
  // A second dialog reads the camera afresh, so it shows what was stored and not what the first
  // one still holds.
  CQCameraPlacementDialog again(tether);
  EXPECT_FLOAT_EQ(again.Field(1119)->value, -12);
  EXPECT_FLOAT_EQ(again.Field(1120)->value, 30);
}

}  // namespace
