// Type-data tests: a chassis definition parsed from text, the vehicle library
// made from the scene archive the test wrote, and a quiet acquire.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TrovData.h"
#include "TrovDefinition.h"
#include "TrovLib.h"
#include "qimg.h"
#include "qrdr.h"
#include "trov_test.h"

namespace typedatatest {

// The chassis's definition replaced by one parsed from text.
inline void defineChassis(int chassis, const std::string& text) {
  ChassisInfo& c = g_trovChassis[chassis];
  delete c.definition;
  c.definition = new CQTrovDefinition(chassis);
  ASSERT_TRUE(c.definition->Parse(qRdrParseMemory("dfn.qrd", text.data(), text.size())));
}

// game/qbd/trovlib.qbd made by the library tool from game/scene.qbd.
inline void makeVehicleLibrary(const trovtest::GameTree& tree) {
  trovtest::TempDir work;
  std::filesystem::create_directories(tree.game() / "qbd");
  const trovtest::ToolRun r = trovtest::runTool(
      "qnodelib", (tree.game() / "scene.qbd").string() + " " + (tree.game() / "qbd" / "trovlib.qbd").string(), work);
  ASSERT_EQ(r.status, 0) << r.err;
}

#ifdef TROV_SKINS_DIR
// The software renderer's skin archive as the build stages it (every
// chassis's skins, texgen's drawing) copied to game/qbd/trovtexS.qbd and
// opened as the texture pool, so the walkers' skins load as in a mission (a
// missing skin texture would draw as the stand-in checkerboard).
inline void makeSkinArchives(const trovtest::GameTree& tree) {
  const std::filesystem::path qbd = tree.game() / "qbd";
  std::filesystem::create_directories(qbd);
  std::error_code ec;
  std::filesystem::copy_file(std::filesystem::path(TROV_SKINS_DIR) / "trovtexS.qbd", qbd / "trovtexS.qbd",
                             std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  qImgAddSearchPath("qbd");
  qImgAddTexturePool("trovtexS", 0, 1);
}
#endif

// Acquire with create, its reports (the library's reads, a failed set-up's
// message box) kept off the test's output.
inline CQTrovData* acquireQuiet(int chassis) {
  testing::internal::CaptureStderr();
  CQTrovData* d = CQTrovData::Acquire(chassis, true);
  testing::internal::GetCapturedStderr();
  return d;
}

}  // namespace typedatatest
