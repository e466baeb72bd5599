// The path net fuzz corpus, replayed through the fuzz body.
#include <gtest/gtest.h>

#include "fuzz_replay.h"
#include "inputs_pathnet.h"
#include "trov_test.h"

namespace {

class PathNetFuzzSeeds : public trovtest::HeadlessTest {};

TEST_F(PathNetFuzzSeeds, SeedsReplayWithoutFindings) { trovtest::replayFuzzCorpus({"path_net", fuzzPathNet}); }

}  // namespace
