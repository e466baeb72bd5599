// The reticle and its zoom window: the lock sequence with its cues and
// times, ECM doubling the lock-on time, aiming at open sky, the nearest
// aimable hit, the zoom window's opening and closing, the large map closing
// it, and pictures of the square and the round window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Detail.h"
#include "HudReticle.h"
#include "widget_support.h"

namespace {

// A reticle that keeps the cues it was asked to play and stop.
class CueReticle : public CQHudReticle {
 public:
  CueReticle() : CQHudReticle("ret_on", "ret_off") {}
  void PlayCue(int cue) override {
    log += "+" + std::to_string(cue);
    running[cue == kCueLock ? 0 : 1] = true;
  }
  void StopCue(int cue) override {
    if (running[cue == kCueLock ? 0 : 1]) log += "-" + std::to_string(cue);
    running[cue == kCueLock ? 0 : 1] = false;
  }
  bool CueRunning(int cue) override { return running[cue == kCueLock ? 0 : 1]; }
  std::string Take() {
    std::string s = log;
    log.clear();
    return s;
  }
  std::string log;
  bool running[2] = {};
};

class HudReticleTest : public hudtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    DetailSetDisplayOrigin(0, 0);
    DetailSetDisplaySize(640, 480);
    DetailSetWindowOrigin(0, 0);
    DetailSetWindowSize(640, 480);
  }
  // A vehicle whose selected group holds a ready missile rack reaching 500 m,
  // and an enemy Trov 300 m away.
  HudVehicleState armed() {
    HudVehicleState s;
    s.enemyMask = 2;
    s.weaponRange = 500.0f;
    HudWeaponState rack;
    rack.name = "Stormcaller 10";
    rack.locks = true;
    s.groups[0].weapons.push_back(rack);
    s.target.present = true;
    s.target.trov = true;
    s.target.teamMask = 2;
    s.target.distance = 300.0f;
    return s;
  }
  void aimAtTarget(CueReticle& r) {
    HudAimHit hit;
    hit.node = reinterpret_cast<gwNode*>(&r);
    hit.distance = 300.0f;
    hit.vehicle = true;
    hit.vehicleActive = true;
    hit.isTarget = true;
    r.Pick({hit}, 800.0f, QVec3{0, 0, -800});
  }
};

TEST_F(HudReticleTest, LockSequenceCuesAndTimes) {
  HudVehicleState s = armed();
  CueReticle r;
  r.Bind(nullptr, &s);
  aimAtTarget(r);
  struct Step {
    bool over;
    float after;  // seconds drawn after the update
    int state;
    const char* cues;
    int image;
    float timer;  // after the update, before the draw
  };
  const Step steps[] = {
      {true, 0.3f, 1, "+12", 2, 0.6f},    // acquiring: the over image on an active vehicle
      {true, 0.3f, 2, "", 2, 0.3f},       // locking
      {true, 0.0f, 3, "-12+0", 1, 3.5f},  // locked once the time has run down
      {true, 1.0f, 3, "", 1, 3.5f},       // held while on the target
      {false, 2.4f, 3, "", 1, 2.5f},      // off the target the lock holds 3.5 s
      {false, 0.2f, 3, "", 1, 0.1f},
      {false, 0.0f, 4, "-0", 2, 0.0f},    // then lost; the cues stop
      {false, 0.0f, 0, "", 2, 0.0f},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& st = steps[i];
    r.Update(st.over);
    EXPECT_EQ(r.lockState, st.state);
    EXPECT_EQ(r.Take(), st.cues);
    EXPECT_EQ(r.imageState, st.image);
    EXPECT_NEAR(r.lockTimer, st.timer, 1e-4);
    frame([&] { r.Draw(st.after); });
  }
}

TEST_F(HudReticleTest, NoLockWithoutAReason) {
  struct Case {
    const char* why;
    void (*change)(HudVehicleState&);
  };
  const Case cases[] = {
      {"ecm doubles the lock-on time", [](HudVehicleState& s) { s.target.ecm = 1; }},
      {"out of range", [](HudVehicleState& s) { s.target.distance = 600.0f; }},
      {"no locking weapon", [](HudVehicleState& s) { s.groups[0].weapons[0].locks = false; }},
      {"shut down", [](HudVehicleState& s) { s.target.shutDown = true; }},
      {"chassis 11", [](HudVehicleState& s) { s.target.chassisId = 11; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HudVehicleState s = armed();
    c.change(s);
    CueReticle r;
    r.Bind(nullptr, &s);
    aimAtTarget(r);
    r.Update(true);
    if (s.target.ecm) {
      EXPECT_EQ(r.lockState, 1);
      EXPECT_FLOAT_EQ(r.lockTimer, 1.2f);
    } else {
      EXPECT_EQ(r.lockState, s.target.distance >= s.weaponRange ? 4 : 0);
      EXPECT_EQ(r.Take(), "");
    }
  }
}

TEST_F(HudReticleTest, TheCommandScreenShowsTheCommandImageEvenOverTheLargeMap) {
  HudVehicleState s = armed();
  CueReticle r;
  r.Bind(nullptr, &s);
  r.SetPosition(320, 240);
  aimAtTarget(r);
  r.Update(true);
  ASSERT_EQ(r.imageState, 2);
  QImage* over = r.image;
  r.SetCommandScreen(true);
  EXPECT_TRUE(r.CommandScreen());
  ASSERT_NE(r.commandImage, nullptr);
  EXPECT_EQ(r.image, r.commandImage);
  // The lock states go on underneath without changing the picture.
  r.Update(true);
  EXPECT_EQ(r.lockState, 2);
  EXPECT_EQ(r.image, r.commandImage);
  // Over the large map the reticle stays up: the screen picks on the map.
  r.largeMap = true;
  clearBack();
  frame([&] { r.Draw(0.02f); });
  EXPECT_FALSE(r.IsHidden());
  EXPECT_EQ(back(320, 240), hudtest::kCyan);
  r.largeMap = false;
  r.SetCommandScreen(false);
  EXPECT_FALSE(r.CommandScreen());
  EXPECT_EQ(r.image, over);
  EXPECT_EQ(r.frozen, 0);
}

TEST_F(HudReticleTest, OpenSkyShowsCannotUnlessLocking) {
  HudVehicleState s = armed();
  CueReticle r;
  r.Bind(nullptr, &s);
  // No hit: the aim point is the ray's end and the distance the reach.
  r.Pick({}, 800.0f, QVec3{0, 0, -800});
  EXPECT_EQ(r.GetAimPoint().node, nullptr);
  EXPECT_FLOAT_EQ(r.GetDistance(), 800.0f);
  EXPECT_FLOAT_EQ(r.aimPoint.z, -800.0f);
  r.Update(false);
  EXPECT_EQ(r.imageState, 3);
  EXPECT_EQ(r.image, r.images[3]);
  // Over the target's hit area while aiming past it: acquiring, then locking shows "ret_over".
  r.Update(true);
  r.Update(true);
  EXPECT_EQ(r.lockState, 2);
  EXPECT_EQ(r.imageState, 2);
  // The freeze flag keeps the image while the state moves on.
  r.frozen = 1;
  r.lockState = 0;
  r.Update(false);
  EXPECT_EQ(r.imageState, 3);
  EXPECT_EQ(r.image, r.images[2]);
}

TEST_F(HudReticleTest, NearestAimableHitIsTaken) {
  CueReticle r;
  HudAimHit glass, wall, tower;
  glass.distance = 50.0f;
  glass.aimable = false;
  wall.distance = 120.0f;
  wall.name = "wall";
  tower.distance = 90.0f;
  tower.name = "tower";
  r.Pick({glass, wall, tower}, 800.0f, QVec3{});
  EXPECT_EQ(r.GetAimPoint().name, "tower");
  EXPECT_FLOAT_EQ(r.GetDistance(), 90.0f);
  r.Pick({glass}, 800.0f, QVec3{});
  EXPECT_FLOAT_EQ(r.GetDistance(), 800.0f);
}

TEST_F(HudReticleTest, ZoomOpensAndClosesAtItsRates) {
  CueReticle r;
  r.SetOffset(0.0f, 0.0f);
  r.zoom.Toggle();
  const float opening[] = {0.24f, 0.48f, 0.72f, 0.96f, 1.0f, 1.0f};
  for (float f : opening) {
    frame([&] { r.Draw(0.05f); });
    EXPECT_NEAR(r.zoom.fraction, f, 1e-5);
  }
  EXPECT_EQ(r.zoom.rect.right - r.zoom.rect.left, 90);
  r.zoom.Toggle();
  const float closing[] = {0.65f, 0.3f, 0.0f};
  for (float f : closing) {
    frame([&] { r.Draw(0.05f); });
    EXPECT_NEAR(r.zoom.fraction, f, 1e-5);
  }
  // Half open: the window is half the size, centred on the reticle.
  r.zoom.Toggle();
  frame([&] { r.Draw(0.5f / 4.8f); });
  EXPECT_EQ(r.zoom.rect.right - r.zoom.rect.left, 45);
  EXPECT_NEAR((r.zoom.rect.left + r.zoom.rect.right) / 2, 320, 1);
  // The large map closes it at once and hides the reticle.
  r.largeMap = true;
  frame([&] { r.Draw(0.05f); });
  EXPECT_TRUE(r.zoom.IsHidden());
  EXPECT_FLOAT_EQ(r.zoom.fraction, 0.0f);
  EXPECT_TRUE(r.IsHidden());
}

TEST_F(HudReticleTest, SquareAndRoundZoomPictures) {
  for (bool round : {false, true}) {
    SCOPED_TRACE(round);
    clearBack();
    HudVehicleState s = armed();
    CueReticle r;
    r.screenWidth = 160;
    r.screenHeight = 160;
    r.Bind(nullptr, &s);
    r.zoom.SetRound(round);
    r.SetOffset(0.0f, -0.25f);
    r.zoom.Toggle();
    aimAtTarget(r);
    r.Update(true);
    r.zoom.SetRange(round ? "" : "Grimhollow", 300.0f);
    for (int i = 0; i < 6; ++i) frame([&] { r.Draw(0.05f); });
    clearBack();
    frame([&] { r.Draw(0.0f); });
    EXPECT_STREQ(r.zoom.rangeText.GetText(), round ? "[range = 300.0m]" : "Grimhollow [range=300.0m]");
    EXPECT_EQ(golden(round ? "zoom_round" : "zoom_square", 200, 160), 0);
  }
}

}  // namespace
