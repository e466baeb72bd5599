// The world save record's fuzz corpus replayed through the fuzz body; and
// the disabled test that writes it (run it with
// --gtest_also_run_disabled_tests to make it anew).
#include <cmath>
#include <cstring>
#include <string>

#include "engine_loaders.h"
#include "fuzz_replay.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "trov_test.h"

using trovtest::FuzzTarget;

namespace {

class SceneFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<FuzzTarget> {
 protected:
  void TearDown() override {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_P(SceneFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Corpora, SceneFuzzSeeds, ::testing::Values(FuzzTarget{"world_save", fuzzWorldSave}),
                         trovtest::fuzzTargetName);

// A record: fog state, colour, near and far, altitude high and low, density.
std::string record(uint32_t state, const float (&values)[8]) {
  std::string s(36, '\0');
  std::memcpy(s.data(), &state, 4);
  std::memcpy(s.data() + 4, values, 32);
  return s;
}

TEST(SceneSeedWriter, DISABLED_WriteCorpora) {
  using trovtest::writeFuzzSeed;
  writeFuzzSeed("world_save", "dunes.rec", std::string(1, '\0') + record(2, {0.75f, 0.5f, 0.25f, 20, 400, 90, 1, 0.125f}));
  writeFuzzSeed("world_save", "marsh_bright.rec", std::string(1, '\1') + record(1, {4, -2, 0.5f, 400, 20, 1, 90, 0}));
  const float nan = std::nanf("");
  writeFuzzSeed("world_save", "nan_fog.rec", std::string(1, '\0') + record(1, {nan, 2e38f, -nan, nan, nan, nan, nan, nan}));
  writeFuzzSeed("world_save", "nowhere.rec", std::string(1, '\2') + record(0, {0, 0, 0, 0, 0, 0, 0, 0}));
  writeFuzzSeed("world_save", "short.rec", std::string(1, '\0') + record(7, {1, 1, 1, 1, 1, 1, 1, 1}).substr(0, 20));
}

}  // namespace
