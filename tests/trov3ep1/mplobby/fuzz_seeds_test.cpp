// The lobby's fuzz corpora, replayed through the targets' own bodies.
#include <gtest/gtest.h>

#include "fuzz_replay.h"
#include "inputs_lobby.h"
#include "trov_test.h"

namespace {

// Runs the lobby's two fuzz targets, messages and player or group data, as ordinary parameterised
// tests: each FuzzTarget pairs a corpus name with its body, and replayFuzzCorpus takes the pair
// under the headless fixture.
class LobbyFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<trovtest::FuzzTarget> {};

TEST_P(LobbyFuzzSeeds, ReplayWithoutFindings) { trovtest::replayFuzzCorpus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Corpora, LobbyFuzzSeeds,
                         ::testing::Values(trovtest::FuzzTarget{"lobby_messages", fuzzLobbyMessages},
                                           trovtest::FuzzTarget{"lobby_data", fuzzLobbyData}),
                         trovtest::fuzzTargetName);

}  // namespace
