// The objectives fuzz corpus replayed through the fuzz body.
#include "fuzz_replay.h"
#include "inputs_mission.h"
#include "trov_test.h"

namespace {

// Runs one suite over the objectives corpus: its single FuzzTarget pairs the corpus name with
// fuzzObjectives, and replayFuzzCorpus receives that pair through GetParam.
class ObjectiveFuzzSeeds : public trovtest::HeadlessTest,
                           public ::testing::WithParamInterface<trovtest::FuzzTarget> {};

TEST_P(ObjectiveFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Corpora, ObjectiveFuzzSeeds,
                         ::testing::Values(trovtest::FuzzTarget{"objectives", fuzzObjectives}),
                         trovtest::fuzzTargetName);

}  // namespace
