// Replays a fuzz target's seed corpus (tests/fixtures/fuzz/<name>) through
// the target's own body, so the corpus runs as an ordinary test; and writes
// seed files for the tests that make their corpus.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trovtest {

struct FuzzTarget {
  const char* name;
  void (*body)(const uint8_t*, size_t);
};
inline void PrintTo(const FuzzTarget& target, std::ostream* os) { *os << target.name; }
inline std::string fuzzTargetName(const ::testing::TestParamInfo<FuzzTarget>& info) { return info.param.name; }

inline std::filesystem::path fuzzCorpus(const char* name) {
  return std::filesystem::path(TROV_FIXTURES_DIR) / "fuzz" / name;
}

// Every seed of the corpus, in name order, through the body.
inline void replayFuzzCorpus(const FuzzTarget& target) {
  const std::filesystem::path corpus = fuzzCorpus(target.name);
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  std::vector<std::filesystem::path> seeds;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) seeds.push_back(e.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty());
  testing::internal::CaptureStdout();  // the loaders' messages for the broken seeds
  for (const std::filesystem::path& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.body(bytes.data(), bytes.size());
  }
  testing::internal::GetCapturedStdout();
}

// Writes one seed of a corpus (its folder made).
inline void writeFuzzSeed(const char* corpus, const std::string& name, const std::string& bytes) {
  const std::filesystem::path dir = fuzzCorpus(corpus);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace trovtest
