// The observer vehicle: keyboard control (up beats down, left beats right,
// centring overrides pitch, a lost mouse freezes all), the reticle's place on
// the HUD frame, the readout lines, commands, and updates only while followed.
#include <cstring>
#include <set>

#include "../veh_basic/veh_basic_support.h"
#include "Detail.h"
#include "Observer.h"
#include "qerr.h"
#include "qin.h"

namespace {

std::set<int32_t> gHeld;
int32_t gMouseResult = 0;
float gMouseX = 0.0f, gMouseY = 0.0f;

int32_t heldCommand(int32_t command) { return gHeld.count(command) ? 1 : 0; }
// The position is filled in even when the result is an error. A cursor that reads 0 after a lost
// mouse was therefore zeroed by the controller and not merely copied from here.
int32_t fakeMouse(QInMouseState* out) {
  out->nx = gMouseX;
  out->ny = gMouseY;
  return gMouseResult;
}

class Observer : public vehtest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    newWorld();
    floor(-200, -200, 200, 200, 0.0f);
    // Both pointers are static members, shared by all controllers, so they must be set before the
    // first update and restored in TearDown.
    CQStealthController::commandSource = heldCommand;
    CQStealthController::mouseSource = fakeMouse;
    gHeld.clear();
    gMouseResult = 0;
    gMouseX = gMouseY = 0.0f;
  }
  void TearDown() override {
    ObserverDestroy();
    CQStealthController::commandSource = qInCmdIsActive;
    CQStealthController::mouseSource = qInCopyMouseState;
    VehicleTest::TearDown();
  }
  // The caller doesn't own the result: ObserverDestroy in TearDown ends it.
  CQStealthVehicle* make() {
    ObserverCreate();
    return ObserverStealth();
  }
};

// pitchAngle is the nose angle set before the update, negative for nose down. The last three
// fields are the expected inputs: turn is +1 to the left, and pitch is +1 upward.
struct ControlCase {
  const char* name;
  std::set<int32_t> held;
  float pitchAngle;
  float throttle, turn, pitch;
};

class Control : public Observer, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Control, KeysGiveTheInputs) {
  const ControlCase& c = GetParam();
  CQStealthVehicle* v = make();
  ASSERT_NE(v, nullptr);
  CQStealthController* k = v->stealth;
  // A throttle of 0.4 from before shows that the keys set the value anew: with nothing held it
  // must drop to 0.
  k->SetThrottle(0.4f);
  k->angles.x = c.pitchAngle;
  gHeld = c.held;
  EXPECT_EQ(k->Update(vehtest::kDt), 1);
  EXPECT_FLOAT_EQ(k->GetThrottle(), c.throttle);
  EXPECT_FLOAT_EQ(k->GetTurn(), c.turn);
  EXPECT_FLOAT_EQ(k->pitchAxis, c.pitch);
  EXPECT_FLOAT_EQ(k->pitchAxisShaped, c.pitch) << "keyboard values pass the curve unchanged";
}

// Centring takes its direction from the sign of the angle: -0.1 gives +1 and 0.2 gives -1. Exactly
// 0 counts with the positive side and gives -1. The first two centring cases also hold the
// opposite pitch key, so they fail if that key wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, Control,
    ::testing::Values(
        ControlCase{"NothingHeldStops", {}, 0.0f, 0.0f, 0.0f, 0.0f},
        ControlCase{"UpBeatsDown", {kObsCmdThrottleUp, kObsCmdThrottleDn}, 0.0f, 1.0f, 0.0f, 0.0f},
        ControlCase{"DownAlone", {kObsCmdThrottleDn}, 0.0f, -1.0f, 0.0f, 0.0f},
        ControlCase{"LeftBeatsRight", {kObsCmdTurnLeft, kObsCmdTurnRight}, 0.0f, 0.0f, 1.0f, 0.0f},
        ControlCase{"RightAlone", {kObsCmdTurnRight}, 0.0f, 0.0f, -1.0f, 0.0f},
        ControlCase{"PitchUpBeatsDown", {kObsCmdPitchUp, kObsCmdPitchDn}, 0.0f, 0.0f, 0.0f, 1.0f},
        ControlCase{"CentringAtLevelPitchesDown", {kObsCmdPitchUp, kObsCmdCenterTorso}, 0.0f, 0.0f, 0.0f, -1.0f},
        ControlCase{"CentringNoseDownPitchesUp", {kObsCmdPitchDn, kObsCmdCenterTorso}, -0.1f, 0.0f, 0.0f, 1.0f},
        ControlCase{"CentringNoseUpPitchesDown", {kObsCmdCenterTorso}, 0.2f, 0.0f, 0.0f, -1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Observer, LostMouseFreezesCursorAndControls) {
  CQStealthVehicle* v = make();
  CQStealthController* k = v->stealth;
  gMouseX = 0.5f;
  gMouseY = -0.25f;
  k->Update(vehtest::kDt);
  EXPECT_FLOAT_EQ(k->cursorX, 0.5f);
  EXPECT_FLOAT_EQ(k->cursorY, -0.25f);
  k->SetThrottle(0.7f);
  k->SetTurn(0.3f);
  // The held keys would turn 0.7 and 0.3 into -1 and -1 if they were read. The update still
  // returns 1, so its result doesn't tell a caller that the mouse is lost.
  gMouseResult = kQInErrInputLost;
  gHeld = {kObsCmdThrottleDn, kObsCmdTurnRight};
  EXPECT_EQ(k->Update(vehtest::kDt), 1);
  EXPECT_FLOAT_EQ(k->cursorX, 0.0f);
  EXPECT_FLOAT_EQ(k->cursorY, 0.0f);
  EXPECT_FLOAT_EQ(k->GetThrottle(), 0.7f);
  EXPECT_FLOAT_EQ(k->GetTurn(), 0.3f);
  gMouseResult = 0;
  k->Update(vehtest::kDt);
  EXPECT_FLOAT_EQ(k->GetThrottle(), -1.0f) << "control comes back with the mouse";
}

TEST_F(Observer, ReticleFollowsTheCursorOnTheHudFrame) {
  CQStealthVehicle* v = make();
  CQStealthReticle& r = v->readout->reticle;
  // The offset from the centre (320, 240) is what gets truncated, not the final place. For y =
  // -0.999 the offset -239.76 becomes -239, which gives 1; truncating the sum 0.24 would give 0.
  const struct {
    float x, y;
    int px, py;
  } cases[] = {{1.0f, 1.0f, 640, 480}, {-1.0f, -1.0f, 0, 0}, {0.0f, 0.0f, 320, 240},
               {0.999f, -0.999f, 639, 1}, {-0.5f, 0.25f, 160, 300}};
  for (const auto& c : cases) {
    r.Follow(c.x, c.y);
    EXPECT_EQ(r.x, c.px) << c.x;
    EXPECT_EQ(r.y, c.py) << c.y;
  }
}

TEST_F(Observer, PickThatHitsNothingLeavesThePointOnTheFarPlane) {
  CQStealthVehicle* v = make();
  CQStealthReticle& r = v->readout->reticle;
  // The cursor points at the sky: no ground under the segment.
  r.Follow(0.0f, -1.0f);
  r.Pick();
  // The expected point is worked out here from the reticle's pixel: HUD frame to render frame,
  // then unprojected with 1/1000 as the third coordinate for the far plane.
  QPoint p{r.x, r.y};
  DisplayToRenderPoint(&p);
  const QVec3 screen{static_cast<float>(p.x), static_cast<float>(p.y), 1.0f / 1000.0f};
  QVec3 far{};
  qProjUnprojectPoints(&screen, &far, 1);
  QVec3 got{};
  // Given a place to write, the call fills it and returns that same pointer. Given null, it
  // returns the address of the reticle's own point, with no copy made.
  ASSERT_EQ(v->GetReticulePoint(&got), &got);
  EXPECT_FLOAT_EQ(got.x, far.x);
  EXPECT_FLOAT_EQ(got.y, far.y);
  EXPECT_FLOAT_EQ(got.z, far.z);
  EXPECT_EQ(v->GetReticulePoint(nullptr), &r.reticulePoint);
}

TEST_F(Observer, ModeNamesInTheReadout) {
  const std::pair<int, const char*> cases[] = {{0, "BASIC"}, {1, "FLY"},    {2, "SUB"},    {3, "TRACK"},
                                               {4, "HOVER"}, {5, "AMPHIB"}, {6, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& [mode, name] : cases) EXPECT_STREQ(StealthModeName(mode), name) << mode;
  CQStealthVehicle* v = make();
  // The mode is changed after the vehicle is built, so the line must be made from the controller's
  // current parameters.
  v->controller->params.mode = 6;
  EXPECT_EQ(v->readout->NameLine(), "STEALTH:  Stealth using UNKNOWN dynamics");
  const QVec3 at{12.7f, 0.0f, -3.9f};
  v->SetPlacement(&at, 1.0f);
  // Truncation turns 12.7 into 12 and -3.9 into -3, where rounding down would give -4. The heading
  // of 1 radian reads 57.30. The height is not checked.
  const std::string pos = v->readout->PositionLine();
  EXPECT_EQ(pos.rfind("POS 12 ", 0), 0u) << pos;
  EXPECT_NE(pos.find(" -3 YAW 57.30"), std::string::npos) << "truncated toward zero; degrees: " << pos;
}

TEST_F(Observer, BuiltWithoutItsEntryOnTheBasicDefaultsReportedOnce) {
  qErrBuffer[0] = '\0';
  // The flag is static, so an observer built by an earlier test may already have set it. Without
  // this reset the outcome would depend on the order of the tests.
  CQStealthVehicle::missingEntryReported = false;
  CQStealthVehicle* v = make();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(ObserverVehicle(), v);
  EXPECT_NE(std::strstr(qErrBuffer, "\"stealth\" entry"), nullptr) << qErrBuffer;
  ASSERT_NE(v->node, nullptr);
  EXPECT_STREQ(v->node->name, "Stealth");
  EXPECT_EQ(v->controller->params.mode, kDynModeBasic);
  EXPECT_FLOAT_EQ(v->controller->params.maxSpeed, CQDynamicsBlock{}.maxSpeed);
  EXPECT_FALSE(v->controller->IsInactive());
  EXPECT_TRUE(v->controller->IgnoresCollisions());
  EXPECT_EQ(v->updateFlag, 0) << "the entity pass leaves it alone";
  EXPECT_EQ(v->readout->shown, 1);
  // A second database: the missing entry is not reported again.
  qErrBuffer[0] = '\0';
  ASSERT_NE(make(), nullptr);
  EXPECT_EQ(std::strstr(qErrBuffer, "\"stealth\" entry"), nullptr) << qErrBuffer;
  ObserverDestroy();
  EXPECT_EQ(ObserverVehicle(), nullptr);
}

TEST_F(Observer, CommandsToggleTheReadoutAndMoveToThePlayer) {
  CQStealthVehicle* v = make();
  v->HandleCommand(kObsCmdHudToggle);
  EXPECT_EQ(v->readout->shown, 0);
  v->HandleCommand(kObsCmdHudToggle);
  EXPECT_EQ(v->readout->shown, 1);
  v->ClearCameraFocus();
  EXPECT_EQ(v->readout->shown, 0) << "losing the camera hides it";
  v->SetCameraFocus();
  EXPECT_EQ(v->readout->shown, 0) << "and only the toggle shows it again";
  const float before[3] = {v->Position()[0], v->Position()[1], v->Position()[2]};
  v->HandleCommand(kObsCmdToPlayer);  // no player: stays
  v->HandleCommand(77);
  EXPECT_FLOAT_EQ(v->Position()[0], before[0]);
  EXPECT_FLOAT_EQ(v->Position()[2], before[2]);
}

TEST_F(Observer, MovesOnlyWhileFollowed) {
  CQStealthVehicle* v = make();
  const QVec3 at{0, 0, 0};
  v->SetPlacement(&at, 0.0f);
  const float z0 = v->Position()[2];
  gHeld = {kObsCmdThrottleUp};
  // The same key is held for 30 steps both here and in the Integrate loop below, so the difference
  // in movement comes from which call does the stepping.
  for (int i = 0; i < 30; ++i) VehicleFrame(vehtest::kDt);
  EXPECT_FLOAT_EQ(v->Position()[2], z0) << "the camera follows nothing: no update";
  for (int i = 0; i < 30; ++i) v->Integrate(vehtest::kDt);
  EXPECT_LT(v->Position()[2], z0 - 1.0f) << "driven forward (toward -z) when updated";
}

}  // namespace
