// The turret file's fuzz corpus replayed through the fuzz body.
#include "fuzz_replay.h"
#include "inputs_turret.h"
#include "trov_test.h"

namespace {

class TurretFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<trovtest::FuzzTarget> {};

TEST_P(TurretFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Corpora, TurretFuzzSeeds,
                         ::testing::Values(trovtest::FuzzTarget{"turret_file", fuzzTurretFile}),
                         trovtest::fuzzTargetName);

}  // namespace
