// The WAVE fuzz corpus, replayed through the fuzz target's own body.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_inputs.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Feeds each stored WAVE seed file to fuzzWave as raw bytes, so an input that once mattered is run
// again with the ordinary tests.
class WaveFuzzSeeds : public trovtest::HeadlessTest {};

TEST_F(WaveFuzzSeeds, ReplayWithoutFindings) {
  fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / "wave";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
  // Directory order is not fixed, so sorting makes each run replay the seeds in the same order.
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 8u);
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzzWave(bytes.data(), bytes.size());
  }
}

}  // namespace
