// The gait generator: its scripts read by the engine's script loader, the
// hip's stride, feet planted without slip, the right foot highest as the
// feet pass, and the command line's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "gait_shapes.h"
#include "si_script.h"
#include "trov_test.h"
#include "walker.h"

namespace {

// Parses a script's text as it is built and keeps the result in ok, since a constructor has no
// return value and gtest's ASSERT macros cannot be used in one. Each test checks ok before it
// reads frames or objects from script.
struct Loaded {
  explicit Loaded(const std::string& text) { ok = script.ParseText(text.data(), text.size()); }
  CQSIScriptObject* object(const char* name) { return script.FindObject(name, true); }
  CQSIScript script;
  bool ok;
};

TEST(GaitMaker, EveryGaitWalksWithoutSlipAtItsNominalSpeed) {
  struct Case {
    float hipHeight, hipWidth, strideScale;
  } geometries[] = {{6.0f, 1.2f, 1.0f}, {2.5f, 0.5f, 1.0f}, {14.0f, 3.0f, 0.7f}};
  for (const Case& c : geometries) {
    gaitgen::LegGeometry g;
    g.hipHeight = c.hipHeight;
    g.hipWidth = c.hipWidth;
    g.strideScale = c.strideScale;
    ASSERT_TRUE(gaitgen::CheckGeometry(g, nullptr));
    for (const gaitgen::GaitShape& shape : gaitgen::GaitShapes(g)) {
      SCOPED_TRACE(std::string(shape.name) + " at hip height " + std::to_string(c.hipHeight));
      Loaded s(gaitgen::GaitText(g, shape));
      ASSERT_TRUE(s.ok);
      ASSERT_EQ(s.script.frameCount, shape.frames);
      // The checks below dereference the hip and both feet, so a missing object has to end the
      // test here.
      for (const char* name : {"lfoot", "rfoot", "hip", "torso", "larm", "rarm", "lhand", "rhand"})
        ASSERT_NE(s.object(name), nullptr) << name;
      CQSIScriptObject* hip = s.object("hip");
      const uint32_t n = shape.frames;
      // The hip's travel is the z distance between its first and last key; fabs makes the check
      // hold whichever way it moves along z.
      const float stride = std::fabs(hip->translation[0].z - hip->translation[n - 1].z);
      EXPECT_NEAR(stride, shape.stride, 1e-4);
      if (shape.stride > 0.0f) {
        EXPECT_GT(stride, 1.0f) << "a stride the game can measure";
      }
      // Relative to the root a planted foot slides back at the nominal speed,
      // which is where the root carries it forward from.
      const float perKey = gaitgen::NominalSpeed(shape) / 30.0f;
      // Counts the key pairs checked over both feet. Without it the slip check would pass on a
      // gait whose feet never stay down. With n = 31 there are 2 * 30 = 60 pairs, and more than 15
      // must be planted.
      int planted = 0;
      for (const char* name : {"lfoot", "rfoot"}) {
        const QVec3* t = s.object(name)->translation;
        // Stops one key early because each step also reads key k + 1. A pair counts only when both
        // its keys lie at exactly zero height, which leaves out the steps where a foot lifts off
        // or touches down.
        for (uint32_t k = 0; k + 1 < n; ++k)
          if (t[k].y == 0.0f && t[k + 1].y == 0.0f) {
            // The difference is signed, so a foot sliding the wrong way fails too. At a nominal
            // speed of 6 the foot must move 6 / 30 = 0.2 in z per key.
            EXPECT_NEAR(t[k + 1].z - t[k].z, perKey, 1e-4) << name << " key " << k;
            ++planted;
          }
      }
      EXPECT_GT(planted, static_cast<int>(n) / 2);
      // Feet that move swing clear of the ground, the right one highest as they pass.
      if (shape.lift > 0.0f && shape.stride > 0.0f) {
        const QVec3* l = s.object("lfoot")->translation;
        const QVec3* r = s.object("rfoot")->translation;
        // Finds the key where the right foot is highest; on a tie the first one stays.
        uint32_t top = 0;
        for (uint32_t k = 1; k < n; ++k)
          if (r[k].y > r[top].y) top = k;
        EXPECT_GT(r[top].y, 0.1f * c.hipHeight);
        // Compares how far each foot is from the root along z, ignoring the side. A stride of 4
        // allows a difference of 0.2.
        EXPECT_LT(std::fabs(std::fabs(l[top].z) - std::fabs(r[top].z)), 0.05f * shape.stride);
        EXPECT_EQ(l[top].y, 0.0f) << "the left foot carries the chassis as they pass";
      }
    }
  }
}

TEST(GaitMaker, OneShotsCarryTheLegObjects) {
  for (const gaitgen::Script& s : gaitgen::MakeScripts(gaitgen::LegGeometry{})) {
    SCOPED_TRACE(s.name);
    Loaded l(s.text);
    ASSERT_TRUE(l.ok);
    // rfind with position 0 can only match at the start, so this is a prefix test: fallf and fallb
    // both count as one-shots.
    const bool oneShot = s.name.rfind("fall", 0) == 0 || s.name.rfind("land", 0) == 0 ||
                         s.name.rfind("getup", 0) == 0 || s.name == "collapser";
    // Checked both ways: one-shots must have these objects and the other scripts must not.
    for (const char* name : {"lthigh", "rthigh", "lcalf", "rcalf"})
      EXPECT_EQ(l.object(name) != nullptr, oneShot) << name;
  }
  // A get-up ends where its fall begins: standing.
  Loaded getup(gaitgen::MakeScripts(gaitgen::LegGeometry{})[10].text);
  ASSERT_TRUE(getup.ok);
  // The script was picked by its index, 10, so this check depends on the order in which
  // MakeScripts returns them.
  CQSIScriptObject* hip = getup.object("hip");
  EXPECT_NEAR(hip->translation[getup.script.frameCount - 1].y, gaitgen::LegGeometry{}.hipHeight, 1e-4);
}

TEST(GaitMaker, WritesEveryScriptOfAChassis) {
  trovtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "out");
  const trovtest::ToolRun r = trovtest::runTool("gaitgen", "strider out --hip-height 7.5 --lift 1.5", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"stand", "step", "walk", "trot", "run", "limp", "fallf", "fallb", "landf", "landb",
                           "getupf", "getupb", "collapser"}) {
    const std::string text = trovtest::readFile(dir.path() / "out" / (std::string("strider_") + name + ".qan"));
    Loaded l(text);
    EXPECT_TRUE(l.ok) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "strider_collapsel.qan"));
}

// The listing form: every chassis's scripts, from the leg geometry of its
// generated walker, so the hip stands at the walker's hip height and the
// feet at its feet; a listing that cannot be read writes nothing.
TEST(GaitMaker, TheListingFormFitsEachChassisItsWalker) {
  trovtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "out");
  // The last four numbers of each line are thigh, calf, foot and hip, and must agree with the
  // cases below.
  dir.write("chassis.txt", "0 strider 50 1 sphere 2.4 2.6 1.2 0.9\n1 nipper 10 0 clan 1.4 1.52 0.7 0.53\n");
  const trovtest::ToolRun r = trovtest::runTool("gaitgen", "--listing chassis.txt out", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  struct Case {
    const char* chassis;
    float thigh, calf, foot, hip;
  } cases[] = {{"strider", 2.4f, 2.6f, 1.2f, 0.9f}, {"nipper", 1.4f, 1.52f, 0.7f, 0.53f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chassis);
    // The expected values come from the walker generator's own shape function, so the two tools
    // are held to each other and not to fixed numbers.
    const trovgen::WalkerShape shape = trovgen::ShapeFromLegs(c.thigh, c.calf, c.foot, c.hip);
    for (const char* name : {"stand", "step", "walk", "trot", "run", "limp", "fallf", "fallb", "landf", "landb",
                             "getupf", "getupb", "collapser"}) {
      Loaded l(trovtest::readFile(dir.path() / "out" / (std::string(c.chassis) + "_" + name + ".qan")));
      ASSERT_TRUE(l.ok) << name;
      // Every script must parse, but only the first key of stand is compared with the walker's
      // measurements.
      if (std::string(name) != "stand") continue;
      EXPECT_NEAR(l.object("hip")->translation[0].y, shape.hipHeight, 1e-3);
      EXPECT_NEAR(l.object("lfoot")->translation[0].x, -shape.hipWidth, 1e-3);
      EXPECT_NEAR(l.object("rfoot")->translation[0].x, shape.hipWidth, 1e-3);
    }
  }
  // Empties the folder of the scripts made above, so that the last check sees only what the
  // failing runs leave.
  std::filesystem::remove_all(dir.path() / "out");
  std::filesystem::create_directories(dir.path() / "out");
  // The line ends after the first of its four leg numbers.
  dir.write("broken.txt", "0 strider 50 1 sphere 2.4\n");
  for (const char* args : {"--listing missing.txt out", "--listing broken.txt out", "--listing chassis.txt nowhere"}) {
    SCOPED_TRACE(args);
    const trovtest::ToolRun bad = trovtest::runTool("gaitgen", args, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.err.empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

// Status 2 goes with a command line that cannot be understood, status 1 with a well-formed one
// whose geometry or folder is refused.
TEST(GaitMaker, RefusesBadArgumentsAndWritesNothing) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"", 2, "usage"},
      {"strider", 2, "usage"},
      {"Strider out", 2, "chassis name"},
      {"strider out --hip-height", 2, "needs a number"},
      {"strider out --hip-height tall", 2, "needs a number"},
      {"strider out --speed 3", 2, "unknown option"},
      {"strider out --hip-height 0.5", 1, "hip height"},
      {"strider out --hip-height 1.5 --hip-width 0.5", 1, "too short"},
      {"strider out --hip-width -1", 1, "hip width"},
      {"strider missing", 1, "not a folder"},
  };
  trovtest::TempDir dir;
  // The folder exists beforehand, so the cases naming it are refused for their other arguments.
  std::filesystem::create_directories(dir.path() / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const trovtest::ToolRun r = trovtest::runTool("gaitgen", c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

}  // namespace
