// The sound maker: its WAVE files read back by the sound module's own
// sample reader, with their format, length and cue points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qsnd.h"
#include "trov_test.h"

namespace {

// The caller owns the result and hands it to qSndFreeSample. Each test keeps its bytes in scope
// until after that call, so it does not matter here whether the sample points into them.
QSndSample* read(const std::string& bytes) { return qSndReadSampleMemory("t.wav", bytes.data(), bytes.size()); }

// Joins two little-endian bytes into one signed sample: FF 7F gives 0x7FFF, 32767, and 00 80 gives
// 0x8000, which the cast turns into -32768. The index counts samples, not bytes, so it must stay
// below dataSize / 2.
int16_t sampleAt(const QSndSample* s, size_t i) {
  const uint8_t* d = s->data;
  return static_cast<int16_t>(d[2 * i] | d[2 * i + 1] << 8);
}

TEST(SoundMaker, EveryKindReadsBackAsMono16Bit) {
  struct Case {
    const char* kind;
    int rate;
    double minSeconds, maxSeconds;
  } cases[] = {{"click", 22050, 0.02, 0.05}, {"blip", 22050, 0.05, 0.2}, {"confirm", 11025, 0.2, 0.3},
               {"deny", 22050, 0.2, 0.3},    {"hum", 22050, 1.9, 2.1},  {"sweep", 44100, 0.9, 1.1}};
  trovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const trovtest::ToolRun r =
        trovtest::runTool("qsndgen", std::string("s.wav ") + c.kind + " --rate " + std::to_string(c.rate), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = trovtest::readFile(dir.path() / "s.wav");
    QSndSample* s = read(bytes);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->loaded);
    EXPECT_EQ(s->format.channels, 1);
    EXPECT_EQ(s->format.bits, 16);
    EXPECT_EQ(s->format.rate, static_cast<uint32_t>(c.rate));
    // Two bytes a sample on one channel: 22050 bytes at a rate of 22050 are 11025 samples, half a
    // second.
    const double seconds = s->dataSize / 2.0 / c.rate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    EXPECT_EQ(s->cueCount, 0u);
    int peak = 0;
    for (size_t i = 0; i < s->dataSize / 2; ++i) peak = std::max(peak, std::abs(int{sampleAt(s, i)}));
    EXPECT_GT(peak, 3000) << "audible";
    qSndFreeSample(s);
  }
}

TEST(SoundMaker, CuePointsAndTheSeamlessLoop) {
  trovtest::TempDir dir;
  ASSERT_EQ(trovtest::runTool("qsndgen", "h.wav hum --cue 11025 --cue 22050", dir).status, 0);
  const std::string bytes = trovtest::readFile(dir.path() / "h.wav");
  QSndSample* s = read(bytes);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->cueCount, 2u);
  EXPECT_EQ(qSndSampleCuePosition(s, 0), 11025u);
  EXPECT_EQ(qSndSampleCuePosition(s, 1), 22050u);
  // The loop's last sample leads into its first as any two neighbours do.
  const size_t n = s->dataSize / 2;
  // The largest jump between neighbours is the measure for the jump from the last sample back to
  // the first; a larger one there would be heard as a click on each pass.
  int step = 0;
  for (size_t i = 1; i < n; ++i) step = std::max(step, std::abs(sampleAt(s, i) - sampleAt(s, i - 1)));
  EXPECT_LE(std::abs(sampleAt(s, 0) - sampleAt(s, n - 1)), step);
  qSndFreeSample(s);
  // The same arguments give the same file.
  ASSERT_EQ(trovtest::runTool("qsndgen", "h2.wav hum --cue 11025 --cue 22050", dir).status, 0);
  // The output name differs on purpose, so equal bytes also show that the name has no part in
  // them.
  EXPECT_EQ(trovtest::readFile(dir.path() / "h2.wav"), bytes);
}

TEST(SoundMaker, BadArgumentsWriteNothing) {
  trovtest::TempDir dir;
  // At 22050 a click lasts at most 0.05 s, about 1100 samples, so a cue at 100000 lies far past
  // its end.
  for (const char* args : {"", "s.wav", "s.wav roar", "s.wav blip --rate 100", "s.wav blip --cue",
                           "s.wav click --cue 100000", "s.wav blip --loud"}) {
    EXPECT_EQ(trovtest::runTool("qsndgen", args, dir).status, 2) << args;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "s.wav")) << args;
  }
}

}  // namespace
