// The AI net fuzz corpus, replayed through the fuzz body.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "inputs_ai.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Replays each stored AI net file as raw bytes through fuzzAiNets, the fuzz body. A trace carries
// the seed's file name, so a failed check tells which input caused it.
class AiNetFuzzSeeds : public trovtest::HeadlessTest {};

TEST_F(AiNetFuzzSeeds, NetSeedsReplayWithoutFindings) {
  const fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / "ai_nets";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the replay order the same between runs.
  std::sort(seeds.begin(), seeds.end());
  // An empty folder would otherwise pass without replaying anything.
  ASSERT_FALSE(seeds.empty());
  testing::internal::CaptureStderr();
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzzAiNets(bytes.data(), bytes.size());
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
