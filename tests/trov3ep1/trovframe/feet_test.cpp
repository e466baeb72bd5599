// A walker walking a straight course: its feet come down onto the ground and
// keep their place while the body moves over them, on level ground and up a
// slope, walking and running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../trovbody/walker_support.h"

namespace {

class DrivingController : public walkertest::HeldController {
 public:
  int Update(float) override { return 1; }
  float GetThrottleTarget() override { return throttle; }
};

class Feet : public walkertest::WalkerTest {};

TEST_F(Feet, PlantedFeetStandOnTheGroundAndKeepTheirPlace) {
  struct Case {
    float degrees, throttle;
    int slowestState;  // the gait it must reach
  } cases[] = {{0.0f, 0.5f, 4}, {0.0f, 1.0f, 5}, {8.0f, 0.5f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.degrees << " degrees, throttle " << c.throttle);
    trovs.clear();
    ground(c.degrees);
    CQTrov* t = make();
    ASSERT_NE(t, nullptr);
    const QVec3 at{kCentreX, groundAt(kCentreX, kCentreZ + 60.0f), kCentreZ + 60.0f};
    t->SetPlacement(&at, 0.0f);
    settle(t, 3);
    DrivingController drive;
    t->controller = &drive;
    t->detailFlags |= kTrovDetailGait | kTrovDetailFeet;
    drive.throttle = c.throttle;
    struct Plant {
      bool on = false;
      QVec3 at{};
      float worstSlip = 0.0f;
      int plants = 0;
    } plant[2];
    for (int frame = 0; frame < 30 * 8; ++frame) {
      t->Update(1.0f / 30.0f);
      if (frame < 90) continue;  // up to speed first
      for (int side = 0; side < 2; ++side) {
        CQTrovFootPart* f = t->GetFoot(side);
        ASSERT_NE(f, nullptr);
        const QVec3 p = worldOf(f->node);
        // A foot is down once its sole is within a centimetre of the ground.
        const bool down = std::fabs(p.y - f->sole - groundAt(p.x, p.z)) < 0.01f;
        Plant& s = plant[side];
        if (down && !s.on) {
          s.on = true;
          s.at = p;
          ++s.plants;
        } else if (down) {
          s.worstSlip = std::max(s.worstSlip, std::hypot(p.x - s.at.x, p.z - s.at.z));
        } else {
          s.on = false;
        }
      }
    }
    EXPECT_GE(t->state, c.slowestState);
    for (int side = 0; side < 2; ++side) {
      EXPECT_GE(plant[side].plants, 3) << "side " << side << ": the foot comes down onto the ground each step";
      EXPECT_LT(plant[side].worstSlip, 0.02f) << "side " << side;
    }
    t->controller = nullptr;
  }
}

}  // namespace
