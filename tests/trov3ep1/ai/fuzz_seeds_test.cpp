// The AI record file fuzz corpus, replayed through the fuzz body.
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

// Runs recorded inputs through the fuzz bodies as ordinary tests, one corpus folder per test. The
// bodies return nothing and no result is checked, so a seed passes simply by returning without a
// crash or abort.
class AiFuzzSeeds : public trovtest::HeadlessTest {
 protected:
  // Feeds every seed of the corpus folder to the fuzz body.
  void replay(const char* folder, void (*body)(const uint8_t*, size_t)) {
    const fs::path corpus = fs::path(TROV_FIXTURES_DIR) / "fuzz" / folder;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    std::vector<fs::path> seeds;
    for (const auto& e : fs::directory_iterator(corpus)) seeds.push_back(e.path());
    // directory_iterator gives no fixed order; sorting makes each run replay the seeds in the same
    // sequence.
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    // Keeps what the bodies print to stderr while the seeds run out of the test log; the captured
    // text is dropped after the loop.
    testing::internal::CaptureStderr();
    for (const fs::path& seed : seeds) {
      SCOPED_TRACE(seed.filename().string());
      std::ifstream in(seed, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      body(bytes.data(), bytes.size());
    }
    testing::internal::GetCapturedStderr();
  }
};

TEST_F(AiFuzzSeeds, RecordFileSeedsReplayWithoutFindings) { replay("ai_records", fuzzAiRecordFile); }

TEST_F(AiFuzzSeeds, NetFileSeedsReplayWithoutFindings) { replay("ai_net_files", fuzzAiNetFile); }

}  // namespace
