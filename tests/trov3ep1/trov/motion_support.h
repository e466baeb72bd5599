// Motion tests: a headless game tree whose "anims" folder holds the scripts
// the gait generator makes for a chassis, on the script search path.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gait_shapes.h"
#include "qlist.h"
#include "qutl_path.h"
#include "si_script.h"
#include "trov_test.h"

namespace motiontest {

// Writes a chassis's generated scripts (all, or all but the named ones) into
// game/anims of the tree.
inline void writeScripts(const trovtest::GameTree& tree, const std::string& chassis,
                         const gaitgen::LegGeometry& geometry = {}, const std::vector<std::string>& without = {}) {
  for (const gaitgen::Script& s : gaitgen::MakeScripts(geometry)) {
    bool skip = false;
    for (const std::string& w : without) skip = skip || w == s.name;
    if (!skip) tree.write("game/anims/" + chassis + "_" + s.name + ".qan", s.text);
  }
}

class MotionTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    writeScripts(tree, "pacer");
    qSIScriptPaths = qUtlPathListNew("anims");
  }
  void TearDown() override {
    if (qSIScriptPaths) qSIScriptPaths = qUtlPathListFree(qSIScriptPaths);
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
  // The generated shape of a gait by name.
  static gaitgen::GaitShape shape(const std::string& name) {
    for (const gaitgen::GaitShape& s : gaitgen::GaitShapes(gaitgen::LegGeometry{}))
      if (name == s.name) return s;
    return gaitgen::GaitShape{};
  }
};

}  // namespace motiontest
