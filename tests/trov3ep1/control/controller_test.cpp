// The Trov controllers driven headless: keys, mouse and joystick injected into
// the platform, frames stepped by hand, the Trov, camera, HUD and game read
// through a fake world.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TrovController.h"
#include "control_support.h"
#include "plat_test.h"

namespace {

// Drives the player's Trov controller one frame at a time and checks what it does to its own
// state, the vehicle and the world. A test injects keys, mouse or joystick into the platform, then
// a frame polls the input module and updates the controller with a chosen time step. The vehicle
// records the commands it receives, while the fake world answers the controller's questions from
// settable fields and records its actions. The world must be set before the controller is obtained
// and stay set until the controller is destroyed.
class TestVehicle : public CQVehicle {
 public:
  void Destroy() override {}
  void TakeCamera() override {}
  CQCamera* GetCamera(int) override { return nullptr; }
  CQCamera* GetDefaultCamera() override { return nullptr; }
  float GetSpeed() override { return 0; }
  float ThrottleToSpeed(float) override { return 0; }
  float SpeedToThrottle(float) override { return 0; }
  float TimeToReachSpeed(float) override { return 0; }
  float TimeToReachCurrentSpeed() override { return 0; }
  float TimeToReachThrottle(float) override { return 0; }
  float ThrottleReachableIn(float) override { return 0; }
  float TurnRadius(float, float) override { return 0; }
  float CurrentTurnRadius() override { return 0; }
  float TurnRadiusAtThrottle(float, float) override { return 0; }
  float ThrottleForTurnRadius(float, float) override { return 0; }
  bool IsJumping() override { return jumping; }
  bool TestAimLimit(float) override { return true; }
  void HandleCommand(int command) override { commands.push_back(command); }
  bool jumping = false;
  std::vector<int> commands;
};

// Queries return plain fields that a test sets beforehand, and actions leave a flag, a counter or
// a list to check afterwards. The defaults describe a standing, powered vehicle with a jump jet,
// looking ahead.
class FakeWorld : public CQControlWorld {
 public:
  bool IsTrov(CQVehicle*) override { return true; }
  bool IsShutDown(CQVehicle*) override { return shutDown; }
  int State(CQVehicle*) override { return state; }
  int JumpJetCount(CQVehicle*) override { return jets; }
  bool TorsoAutoReturn(CQVehicle*) override { return autoReturn; }
  void SetTorsoFreeLook(CQVehicle*, bool on) override { freeLook = on; }
  void ShowCockpit(CQVehicle*) override { ++cockpit; }
  // The fixed rates make results computable by hand: the smoothing test uses 0.5 here, and the
  // turn test uses the response of 2.
  float AccelerationRate(CQVehicle*) override { return 0.5f; }
  float DecelerationRate(CQVehicle*) override { return 1.0f; }
  float TurnResponse(CQVehicle*) override { return 2.0f; }
  void PlayCue(CQVehicle*, int cue, float) override { cues.push_back(cue); }
  void SetCameraOrientationRate(CQVehicle*, int, float rate) override { orientationRate = rate; }
  // The jump test relies on this divisor together with the gravity of 30, which gives a starting
  // jump of 30 / 38.
  float DivideByUnitFactor(float v) override { return v / 38.0f; }
  CQVehicle* FollowedVehicle() override { return followed; }
  int LookDirection() override { return look; }
  int CurrentCameraType() override { return cameraType; }
  bool CurrentCameraIsFollow() override { return true; }
  void SetCurrentCameraTorsoRelative(bool) override { ++torsoRelative; }
  bool HasHud(CQVehicle*) override { return true; }
  bool ZoomLocked(CQVehicle*) override { return zoomLocked; }
  bool ZoomShown(CQVehicle*) override { return zoomShown; }
  // Writes the flag that ZoomShown reads, so the controller sees its own change on the next frame
  // and need not repeat it.
  void ShowZoom(CQVehicle*, bool show) override { zoomShown = show; }
  void RunTriggers(CQAiParams*, CQVehicle*) override { ++triggerRuns; }
  bool PlainJumpJets() override { return plainJets; }
  float WorldGravity() override { return 30.0f; }
  bool ThrottleConst() override { return throttleConst; }

  bool shutDown = false, autoReturn = true, freeLook = false, zoomLocked = false, zoomShown = false;
  bool plainJets = false, throttleConst = false;
  int state = 0, jets = 1, cockpit = 0, look = 2, cameraType = 0, torsoRelative = 0, triggerRuns = 0;
  float orientationRate = 0;
  std::vector<int> cues;
  CQVehicle* followed = nullptr;
};

// These codes rely on the default bindings: kUp is command 24, kJ is 12, kComma is 8, kDigit5 is
// 31 and kLeft is 2.
constexpr int kUp = 0xC8, kJ = 0x24, kZ = 0x2C, kComma = 0x33, kC = 0x2E, kDigit5 = 0x06, kLeft = 0xCB;

class Controllers : public ctltest::ControlTest {
 protected:
  // The base set-up comes first because it opens the platform and input module that the controller
  // and the injected joystick need.
  void SetUp() override {
    ControlTest::SetUp();
    ControlSetWorld(&world);
    world.followed = &trov;
    player = CQPlayerTrovController::Get(kControlKeyboard | kControlMouse);
    player->SetVehicle(&trov);
    player->SetMode(kControlKeyboard | kControlMouse);  // as the Trov's control mode does
    joy = PlatJoyState{};
    // A zeroed hat would mean pushed forward, not released, so each one is centred explicitly.
    for (uint32_t& p : joy.pov) p = kPlatPovCentred;
    platTestInjectJoystick(0, joy);
    // Consumes the initial joystick state, so a test's first frame sees only its own changes.
    frame(0.02f);
  }
  // Runs in the reverse order of SetUp: the controller goes while its world and the input module
  // still exist.
  void TearDown() override {
    CQPlayerTrovController::Destroy();
    ControlSetWorld(nullptr);
    ControlTest::TearDown();
  }
  // Polling has to come before the update, otherwise the controller would act on the previous
  // frame's input.
  void frame(float dt) {
    qInPoll(1);
    player->Update(dt);
  }
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  static void key(int scan, bool down) { platTestInjectKey(scan, down); }
  // The whole joystick state is injected each time, so joy is kept between calls to leave the hat
  // and other axes as they were.
  void lever(int32_t z) {
    joy.z = z;
    platTestInjectJoystick(0, joy);
  }
  void hat(uint32_t pov) {
    joy.pov[0] = pov;
    platTestInjectJoystick(0, joy);
  }

  FakeWorld world;
  TestVehicle trov;
  CQPlayerTrovController* player = nullptr;
  PlatJoyState joy{};
};

TEST_F(Controllers, SetThrottleClampsAndSetsTheDirection) {
  player->SetThrottle(1.7f);
  EXPECT_EQ(player->GetThrottleTarget(), 1.0f);
  EXPECT_FALSE(player->IsReversed());
  player->SetThrottle(-0.3f);
  EXPECT_TRUE(player->IsReversed());
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), -0.3f);
  player->SetThrottle(0.0f);
  // Zero has no sign to follow, so the direction set by the -0.3 above remains.
  EXPECT_TRUE(player->IsReversed());
}

TEST_F(Controllers, TenFramesOfThrottleUpGiveAQuarterWhateverTheFrameTime) {
  // The key works per frame and not per second. Ten frames add 0.25, or 0.025 each, whether they
  // last 0.1 or 1 second in all.
  for (float dt : {0.01f, 0.1f}) {
    player->SetThrottle(0.0f);
    key(kUp, true);
    frames(10, dt);
    key(kUp, false);
    EXPECT_NEAR(player->GetThrottleTarget(), 0.25f, 1e-5f) << dt;
  }
}

TEST_F(Controllers, ThrottleTargetDecaysUnlessHeld) {
  player->SetThrottle(1.0f);
  float t = 0.0f;
  // The exact comparison with 0 works because the decay ends at zero itself. The time limit ends
  // the loop if it never gets there.
  while (player->GetThrottleTarget() != 0.0f && t < 10.0f) {
    frame(0.01f);
    t += 0.01f;
  }
  EXPECT_NEAR(t, 4.3f, 0.1f);
  // A preset holds it.
  player->HandleCommand(36);
  // 500 frames of 0.02 s are 10 seconds, more than twice the 4.3 seconds a full throttle takes to
  // decay.
  frames(500, 0.02f);
  EXPECT_EQ(player->GetThrottleTarget(), 1.0f);
  // So does the constant-throttle option.
  player->SetThrottle(0.4f);
  // Cleared by hand so that only the constant-throttle option can be what holds the target.
  player->presetActive = false;
  world.throttleConst = true;
  frames(500, 0.02f);
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), 0.4f);
}

TEST_F(Controllers, SmoothedThrottleSnapsAndTurnDoublesWithTheJoystick) {
  // Keeps the target at 0.5 during the frame, so only the smoothing is measured.
  world.throttleConst = true;
  player->SetThrottle(0.5f);
  frame(0.1f);
  // ControlDecay gives the share of the gap that remains after the step, here for acceleration
  // rate 0.5 over 0.1 s. Starting from 0, the throttle covers the other 1 - h of the way to 0.5.
  const float h = ControlDecay(0.5f * 0.1f);
  EXPECT_NEAR(player->GetThrottle(), 0.5f * (1 - h), 1e-6f);
  // Only 0.005 short of the target, close enough for the next update to land on exactly 0.5.
  player->throttle = 0.495f;
  player->throttleTarget = 0.5f;
  // The qualified call runs the base class update alone, so no input is read that could change the
  // target set above.
  player->CQTrovController::Update(0.001f);
  EXPECT_EQ(player->GetThrottle(), 0.5f);
  // Turn response 2, doubled by the joystick flag.
  player->modeFlags = kControlKeyboard | kControlJoystick;
  key(kLeft, true);
  frame(0.1f);
  // 2.0 × 0.1 s × 2 = 0.4 with the joystick flag. Without it, the frame below gives 0.2 from a
  // turn reset to 0.
  EXPECT_NEAR(player->GetTurn(), 0.4f, 1e-6f);
  player->modeFlags = kControlKeyboard;
  player->turn = 0.0f;
  frame(0.1f);
  EXPECT_NEAR(player->GetTurn(), 0.2f, 1e-6f);
  key(kLeft, false);
}

TEST_F(Controllers, JumpStartsAtGravityOverTheUnitFactor) {
  key(kJ, true);
  frame(0.05f);
  const float start = 30.0f / 38.0f;
  // The start is about 0.789, and the first frame already closes 0.05 × 7 = 0.35 of the gap to 1,
  // which gives about 0.863.
  EXPECT_NEAR(player->GetJump(), start + 0.05f * 7.0f * (1.0f - start), 1e-6f);
  key(kJ, false);
  frame(0.02f);  // the poll that sees the release still counts it
  const float before = player->GetJump();
  frame(0.02f);
  // After the release a frame removes 0.02 × 9 = 0.18 of the value.
  EXPECT_NEAR(player->GetJump(), before - 0.02f * 9.0f * before, 1e-6f);
  // Without jump jets nothing happens.
  frames(50, 0.05f);
  world.jets = 0;
  key(kJ, true);
  frame(0.05f);
  // The 50 frames above let the old jump fade out. A new one would start near 0.79, so staying
  // under 0.01 shows that the key did nothing.
  EXPECT_LT(player->GetJump(), 0.01f);
  key(kJ, false);
}

TEST_F(Controllers, APresetHoldsAgainstAStillLeverAndYieldsToAMovingOne) {
  player->SetMode(kControlKeyboard | kControlJoystick);
  lever(0);  // centred: throttle 0.5; the first reading engages the lever
  frame(0.02f);
  EXPECT_TRUE(player->throttleAxisEngaged);
  EXPECT_NEAR(player->GetThrottleTarget(), 0.5f, 0.01f);
  player->HandleCommand(33);  // CMD_THROTTLE7
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), 0.7f);
  frames(20, 0.02f);
  // The lever still reads 0.5, but it has not moved, so it does not replace the preset.
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), 0.7f);
  lever(-32767);  // pushed fully forward
  frame(0.02f);
  // The lever's raw value runs negative when pushed forward, and the throttle row's negative slope
  // turns that into more throttle: 0.5 at the centre, 1.0 at the end.
  EXPECT_NEAR(player->GetThrottleTarget(), 1.0f, 0.01f);
}

TEST_F(Controllers, PresetsAndReverse) {
  player->HandleCommand(35);  // CMD_THROTTLE9
  // The presets from 28 to 36 give (id - 26) / 10, so 35 is 0.9, while 27 is stop.
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), 0.9f);
  player->HandleCommand(26);
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), -0.9f);
  EXPECT_TRUE(player->IsReversed());
  player->HandleCommand(27);  // stop keeps the direction
  EXPECT_EQ(player->GetThrottleTarget(), 0.0f);
  player->HandleCommand(26);  // zero target: only toggles
  EXPECT_FALSE(player->IsReversed());
  player->HandleCommand(26);
  player->HandleCommand(28);
  // The toggle just above reversed the direction again, so the 0.2 preset is applied as -0.2.
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), -0.2f);
  EXPECT_TRUE(player->presetActive);
  // Fallen or shut down: ignored.
  world.state = 12;
  player->HandleCommand(36);
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), -0.2f);
}

TEST_F(Controllers, MouseViewModes) {
  player->SetMode(kControlMouse | kControlKeyboard);
  ASSERT_EQ(gAxisTable.rows[kAxisTwist].source, kAxisSourceMouseX);
  const float dt = 0.02f;
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    player->viewMode = mode;
    // The last two values are the cursor position, x 0.3 and y -0.2. The first two are its change.
    player->cursor = {0.1f, 0.1f, 0.3f, -0.2f};
    platTestInjectMouse(40, -20, 0, 0);
    qInPoll(1);
    // A copy is needed because mode 3 moves the mouse during ReadAxes, which changes what the
    // pointer shows.
    const QInMouseState m = *qInGetMouseState();
    // ReadAxes is called without a full update, so the inputs are zeroed by hand and hold this one
    // reading only.
    player->inTwist = player->inPitch = player->inLookTwist = player->inLookPitch = 0;
    player->ReadAxes(dt);
    // Dividing by the frame time turns a mouse distance into a rate. With dt 0.02 the factors are
    // -13 and -8, and free look multiplies them by 1.5.
    const float k1 = -0.26f / dt, k2 = -0.16f / dt;
    switch (mode) {
      case 0:
        EXPECT_FLOAT_EQ(player->inTwist, m.ndx * k1);
        EXPECT_FLOAT_EQ(player->inPitch, m.ndy * k2);
        EXPECT_EQ(player->cursor.x, 0.0f);
        break;
      case 1:
        EXPECT_FLOAT_EQ(player->inLookTwist, m.ndx * k1 * 1.5f);
        EXPECT_FLOAT_EQ(player->inLookPitch, m.ndy * k2 * 1.5f);
        EXPECT_EQ(player->inTwist, 0.0f);
        break;
      case 2:
        EXPECT_FLOAT_EQ(player->cursor.x, m.nx);
        // The change is the old position minus the new one, counted from the x of 0.3 set above.
        EXPECT_FLOAT_EQ(player->cursor.dx, 0.3f - m.nx);
        EXPECT_FLOAT_EQ(player->cursor.y, m.ny);
        EXPECT_EQ(player->inTwist, 0.0f);
        break;
      case 3:
        EXPECT_FLOAT_EQ(player->inTwist, m.ndx * k1);
        EXPECT_FLOAT_EQ(player->cursor.x, 0.3f);
        EXPECT_NEAR(qInGetMouseState()->nx, 0.3f, 0.01f);  // the mouse put at the cursor
        break;
    }
    if (mode == 0) {
      // Makes sure the injected movement arrived, since comparing zero with zero would prove
      // nothing.
      EXPECT_NE(m.ndx, 0.0f);
    }
  }
}

TEST_F(Controllers, HatLooksAndReturnsToTheFront) {
  struct Case {
    uint32_t pov;
    int look;
    int command;
  };
  // The hat angle is in hundredths of a degree. Pushing it towards a new side sends that side's
  // command, and pushing it towards the side already in view sends 110. The diagonals 4500 and
  // 13500 count as 107 and 31500 as 106, while 33000 is already 109.
  const Case cases[] = {{0, 2, 109},     {0, 4, 110},     {9000, 2, 107},  {9000, 0, 110},
                        {18000, 2, 108}, {18000, 5, 110}, {27000, 2, 106}, {27000, 1, 110},
                        {33000, 2, 109}, {4500, 2, 107},  {13500, 2, 107}, {31500, 2, 106}};
  for (const Case& c : cases) {
    // Commands are sent when the hat changes, so it is centred between cases to make each push a
    // new one.
    hat(kPlatPovCentred);
    frame(0.02f);
    trov.commands.clear();
    world.look = c.look;
    hat(c.pov);
    frame(0.02f);
    frame(0.02f);  // an unchanged hat does nothing more
    EXPECT_EQ(trov.commands, std::vector<int>{c.command}) << c.pov << " look " << c.look;
  }
  // Free-look view mode ignores the hat.
  hat(kPlatPovCentred);
  frame(0.02f);
  trov.commands.clear();
  player->viewMode = 1;
  hat(9000);
  frame(0.02f);
  EXPECT_TRUE(trov.commands.empty());
}

TEST_F(Controllers, SelectViewWithAJoystickEndsInModeZero) {
  player->SetMode(kControlKeyboard | kControlJoystick);
  player->SelectView(2);
  // While the joystick flag is set, the mouse cursor modes 2 and 3 are not kept.
  EXPECT_EQ(player->viewMode, 0);
  player->SelectView(3);
  EXPECT_EQ(player->viewMode, 0);
  player->SetMode(kControlMouse);
  player->SelectView(2);
  EXPECT_EQ(player->viewMode, 2);
  // Camera type 1 is the free-look camera that view mode 1 requires.
  world.cameraType = 1;
  player->SelectView(1);
  EXPECT_EQ(player->viewMode, 1);
  EXPECT_TRUE(world.freeLook);
  EXPECT_EQ(world.orientationRate, 8.0f);
  world.cameraType = 0;  // not the free-look camera: mode 2 instead
  player->SelectView(1);
  EXPECT_EQ(player->viewMode, 2);
  EXPECT_FALSE(world.freeLook);
  EXPECT_EQ(world.orientationRate, 6.0f);
}

TEST_F(Controllers, CommandsReachThePlayerAndTheFollowedVehicle) {
  key(kDigit5, true);  // CMD_THROTTLE5
  key(kC, true);  // CMD_CROUCH
  frame(0.02f);
  key(kDigit5, false);
  key(kC, false);
  EXPECT_FLOAT_EQ(player->GetThrottleTarget(), 0.5f);
  // Command 31 appears here although the player has already acted on it: the vehicle receives
  // dispatched commands as well.
  EXPECT_EQ(trov.commands, (std::vector<int>{31, 19}));
  // Held commands are polled, not dispatched.
  trov.commands.clear();
  key(kComma, true);
  frame(0.02f);
  key(kComma, false);
  EXPECT_TRUE(trov.commands.empty());
  // The comma key is command 8, a held command. The update polls it and moves the twist instead of
  // dispatching it.
  EXPECT_GT(player->twist, 0.0f);
  // Another followed vehicle gets the commands; none skips that step.
  TestVehicle other;
  world.followed = &other;
  TrovCommandDispatch(19);
  EXPECT_EQ(other.commands, std::vector<int>{19});
  world.followed = nullptr;
  TrovCommandDispatch(19);
  EXPECT_EQ(other.commands.size(), 1u);
}

TEST_F(Controllers, ZoomWindowFollowsTheHeldKeyWithItsCue) {
  key(kZ, true);
  frames(3, 0.02f);
  EXPECT_TRUE(world.zoomShown);
  key(kZ, false);
  frames(2, 0.02f);
  EXPECT_FALSE(world.zoomShown);
  // Three frames open and two closed give only two cues, one for each change of the window.
  EXPECT_EQ(world.cues, (std::vector<int>{23, 23}));
  world.zoomLocked = true;
  key(kZ, true);
  frames(2, 0.02f);
  key(kZ, false);
  EXPECT_FALSE(world.zoomShown);
}

TEST_F(Controllers, ShutDownClearsInputsAndSkipsReading) {
  player->SetThrottle(0.8f);
  frame(0.1f);
  world.shutDown = true;
  // The count must not move during the shut-down frame, which shows that the triggers are skipped
  // along with the input.
  const int runs = world.triggerRuns;
  frame(0.1f);
  EXPECT_EQ(player->GetThrottleTarget(), 0.0f);
  // The smoothed throttle drops to zero in the same frame and does not ease down.
  EXPECT_EQ(player->GetThrottle(), 0.0f);
  EXPECT_EQ(world.triggerRuns, runs);
}

TEST_F(Controllers, GetReusesTheInstanceAndReleaseKeepsIt) {
  player->reversed = true;
  CQPlayerTrovController::Release();
  // Release resets the direction but does not delete the object, so the pointer stays valid and
  // the next Get returns it.
  EXPECT_FALSE(player->IsReversed());
  EXPECT_EQ(CQPlayerTrovController::Get(kControlMouse | kControlKeyboard), player);
  EXPECT_EQ(player->modeFlags, 3);
  EXPECT_FALSE(player->IsOwnedByVehicle());
  EXPECT_EQ(qInGetCmdMap()->GetHandler(19), TrovCommandDispatch);
  EXPECT_EQ(qInGetCmdMap()->GetHandler(24), nullptr);  // held
  EXPECT_EQ(qInGetCmdMap()->GetHandler(105), nullptr);  // handled elsewhere
  int bound = 0;
  for (int id = 0; id < kCommandCount; ++id) bound += qInGetCmdMap()->GetHandler(id) == TrovCommandDispatch;
  // The map keeps handlers only for commands with a key: the 89 of the 103 the table defines.
  EXPECT_EQ(bound, 89);
}

}  // namespace

namespace {

// Without a joystick attached, a layout that names joystick axes reads no
// input from them: the Trov neither walks off on a centred lever nor turns.
class NoJoystick : public Controllers {
 protected:
  // Calls the base set-up directly and skips the one in Controllers, which would inject a
  // joystick. begin() closes the platform that was opened with one joystick before opening it with
  // none. The inherited TearDown still destroys the controller and clears the world.
  void SetUp() override {
    ctltest::ControlTest::SetUp();
    begin(PlatTestOptions{.joysticks = 0});
    ControlSetWorld(&world);
    world.followed = &trov;
    player = CQPlayerTrovController::Get(kControlKeyboard | kControlJoystick);
    player->SetVehicle(&trov);
    player->SetMode(kControlKeyboard | kControlJoystick);
  }
};

TEST_F(NoJoystick, JoystickAxesReadNothing) {
  ASSERT_EQ(qInHasJoystick(), 0);
  // The layout must still name a lever, otherwise the zero readings below would not test anything.
  ASSERT_NE(gAxisTable.rows[kAxisThrottle].source, kAxisSourceNone) << "the joystick layout names a lever";
  // Two seconds of frames. A centred lever that was read would set the throttle to 0.5, as it does
  // with a joystick attached.
  frames(60, 1.0f / 30.0f);
  EXPECT_EQ(player->GetThrottleTarget(), 0.0f);
  EXPECT_EQ(player->GetTurnTarget(), 0.0f);
  // The keys still drive.
  key(kUp, true);
  frames(10, 1.0f / 30.0f);
  key(kUp, false);
  EXPECT_GT(player->GetThrottleTarget(), 0.0f);
}

}  // namespace
