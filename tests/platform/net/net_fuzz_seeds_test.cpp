// Every seed of the network fuzz corpora, replayed through the targets' own bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net_fuzz_inputs.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Runs every file in a target's corpus folder through that target's body, so a pass means that
// each body returned without a crash or a failed check. The name picks the folder and also labels
// the test.
struct Target {
  const char* name;
  void (*body)(const uint8_t*, size_t);
};
// GoogleTest finds this overload by argument lookup and prints the name instead of raw bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

class NetFuzzSeeds : public trovtest::HeadlessTest, public ::testing::WithParamInterface<Target> {};

TEST_P(NetFuzzSeeds, ReplayWithoutFindings) {
  fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / GetParam().name;
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
  // Directory order is unspecified; sorting keeps the replay order stable.
  std::sort(seeds.begin(), seeds.end());
  // Without this an empty corpus would pass with nothing run.
  ASSERT_FALSE(seeds.empty());
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GetParam().body(bytes.data(), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Corpora, NetFuzzSeeds,
                         ::testing::Values(Target{"net_records", fuzzNetRecords}, Target{"net_lobby", fuzzNetLobby},
                                           Target{"net_pump", fuzzNetPump}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
