// The definition file, sets by detail level from archives or loose files,
// the sample reader and the release of sets with voices still in use.
#include <cstring>
#include <thread>

#include "qutl_qar.h"
#include "sound_support.h"

namespace {

using sndtest::SoundTest;

// Opens definition files written on the spot, loads and releases sets, and checks the records the
// module builds from them. Opening creates the sets and sounds without samples; qSndLoadSet then
// reads the samples from an archive or loose file and makes the buffers, and qSndFind sees a sound
// only while its set is in use. Sets are counted, so loads and releases must balance before the
// buffers go. The sound and voice records outlive a release, so old pointers work again after a
// reload.
TEST_F(SoundTest, InitTwiceAndMissingDefinitionsLeaveTheModuleClosed) {
  EXPECT_EQ(qSndInit(nullptr), 0);
  EXPECT_EQ(qSndOpen(nullptr, "nowhere.qrd", nullptr), 0);
  EXPECT_EQ(qSndFind("x"), nullptr);
  // A later open with a file succeeds: the failed one did not mark it opened.
  writeSound("a.wav", constantWave(0.1));
  open("SOUND_PATH \"sounds\"\nSETS (\"MENU\" ((\"a\" \"a.wav\")))\n");
  EXPECT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr), 0) << "already open";
  EXPECT_EQ(qSndLoadSet("menu"), 1) << "set names match regardless of case";
  EXPECT_NE(qSndFind("a"), nullptr);
  EXPECT_EQ(qSndFind("A"), nullptr) << "sound names match exactly";
}

TEST_F(SoundTest, SoundEntryKeysAndDefaults) {
  // The unit scales distances as the file is read: RANGE (10 100) becomes 5 and 50, and the
  // default range comes out as 25 and 200.
  qSndSetDistanceUnit(0.5f);
  open(R"(
    DEFAULT_QUEUE_PRIORITY (6)
    SETS ("S" (
      ("plain" "p.wav")
      ("ranged" "r.wav" LOOPED RANGE (10 100))
      ("badprio" "b.wav" QPRIORITY (9))
      ("defprio" "d.wav" QPRIORITY ())
      ("prio" "q.wav" QUEUE 3 QPRIORITY (2) VOLUME 1.5)
      ("quiet" "v.wav" VOLUME -2 FREQUENCY HARDWARE PURGEABLE VOICE 3D A3DDIST 2.5)
      ("fmt" "f.wav" HIGH (44100 16 2) LOW "lowname")
    ))
  )");
  QSndSet* set = qsndFindSet("S");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->sounds.size(), 7u);
  auto get = [&](int i) { return set->sounds[static_cast<size_t>(i)]; };
  EXPECT_EQ(get(0)->flags, 0);
  EXPECT_FLOAT_EQ(get(0)->rangeMin, 25.0f);
  EXPECT_FLOAT_EQ(get(0)->rangeMax, 200.0f);
  EXPECT_FLOAT_EQ(get(0)->volume, 1.0f);
  EXPECT_FLOAT_EQ(get(0)->queueTime, 5.0f);
  // Two bits are set: one for LOOPED, and one that RANGE brings with it.
  EXPECT_EQ(get(1)->flags, 0x5);
  EXPECT_FLOAT_EQ(get(1)->rangeMin, 5.0f);
  EXPECT_FLOAT_EQ(get(1)->rangeMax, 50.0f);
  // 9 is out of range and leaves the priority bits at 0, whereas the empty list in the next entry
  // takes DEFAULT_QUEUE_PRIORITY, 6.
  EXPECT_EQ(get(2)->flags & kQSndPriorityMask, 0);
  EXPECT_EQ((get(3)->flags & kQSndPriorityMask) >> kQSndPriorityShift, 6);
  EXPECT_EQ(get(4)->flags, kQSndQueue | (2 << kQSndPriorityShift));
  EXPECT_FLOAT_EQ(get(4)->queueTime, 3.0f);
  // VOLUME is held to 0..1, so 1.5 becomes 1 and -2 becomes 0.
  EXPECT_FLOAT_EQ(get(4)->volume, 1.0f);
  EXPECT_FLOAT_EQ(get(5)->volume, 0.0f);
  EXPECT_EQ(get(5)->flags, kQSndFrequency | kQSndHardware | kQSndPurgeable | kQSndVoice | kQSnd3D);
  EXPECT_FLOAT_EQ(get(5)->a3dScale, 2.5f);
  EXPECT_EQ(get(6)->formats[0].rate, 44100);
  EXPECT_EQ(get(6)->formats[0].channels, 2);
  EXPECT_STREQ(get(6)->formats[2].name, "lowname");
}

TEST_F(SoundTest, OpenHookGivesEachSoundItsUserDataAndShutdownHandsItBack) {
  static std::vector<std::string> released;
  released.clear();
  writeSound("a.wav", constantWave(0.1));
  open("SETS (\"S\" ((\"a\" \"a.wav\") (\"b\" \"b.wav\")))\n",
       [](QSound* s, QRdrNode*) -> void* { return std::strcmp(qSndGetName(s), "a") == 0 ? s : nullptr; });
  EXPECT_EQ(qsndFindSet("S")->sounds[0]->userData, qsndFindSet("S")->sounds[0]);
  EXPECT_EQ(qSndShutdown([](QSound* s, void*) { released.push_back(qSndGetName(s)); }), 1);
  // The hook returned null for b, so shutdown has nothing to hand back for it.
  EXPECT_EQ(released, std::vector<std::string>{"a"});
  EXPECT_EQ(qSndShutdown(nullptr), 0);
}

TEST_F(SoundTest, IncludeSetsReadsOnlyTheNamedSets) {
  open(R"(
    INCLUDE_SETS ("A")
    SETS ("A" (SUB_SET ("B") ("a1" "a.wav")) "C" (("c1" "c.wav")) "B" (("b1" "b.wav")))
  )");
  ASSERT_NE(qsndFindSet("A"), nullptr);
  EXPECT_EQ(qsndFindSet("A")->sounds.size(), 1u) << "SUB_SET does not hide the sound after it";
  ASSERT_NE(qsndFindSet("B"), nullptr) << "a sub-set is created";
  // B exists because A refers to it, yet stays empty since INCLUDE_SETS does not name it; C is
  // neither included nor referred to and is not created.
  EXPECT_TRUE(qsndFindSet("B")->sounds.empty());
  EXPECT_EQ(qsndFindSet("C"), nullptr);
}

TEST_F(SoundTest, SetsAreCountedAndTakeTheirSubSetsAlong) {
  writeSound("a.wav", constantWave(0.1));
  writeSound("b.wav", constantWave(0.1));
  writeSound("c.wav", constantWave(0.1));
  open(R"(
    SOUND_PATH "sounds"
    SETS ("TOP" (SUB_SET ("X" "Y") ("a" "a.wav")) "X" (("b" "b.wav")) "Y" (("c" "c.wav")))
  )");
  EXPECT_EQ(qSndFind("a"), nullptr) << "not loaded before the set is used";
  EXPECT_EQ(qSndLoadSet("nope"), 0);
  ASSERT_EQ(qSndLoadSet("TOP"), 1);
  ASSERT_EQ(qSndLoadSet("TOP"), 1);
  EXPECT_NE(qSndFind("b"), nullptr) << "found through the sub-set";
  EXPECT_NE(qSndFind("c"), nullptr);
  // TOP was loaded twice but X counts one use: sub-sets are loaded with the first use of their
  // parent and released with its last.
  EXPECT_EQ(qsndFindSet("X")->refs, 1);
  EXPECT_EQ(qSndReleaseSet("TOP"), 0) << "still used once";
  EXPECT_NE(qSndFind("a"), nullptr);
  EXPECT_EQ(qSndReleaseSet("TOP"), 1);
  EXPECT_EQ(qSndFind("a"), nullptr);
  EXPECT_EQ(qSndFind("b"), nullptr);
  EXPECT_EQ(qsndFindSet("Y")->refs, 0);
  EXPECT_EQ(qSndReleaseSet("TOP"), 0);
  EXPECT_EQ(platTestSoundBufferCount(), 0);
}

TEST_F(SoundTest, SubSetsNamingEachOtherStillLoadAndRelease) {
  writeSound("a.wav", constantWave(0.1));
  open("SOUND_PATH \"sounds\"\nSETS (\"P\" (SUB_SET (\"Q\") (\"a\" \"a.wav\")) \"Q\" (SUB_SET (\"P\")))\n");
  // The first use of P loads Q, and the first use of Q loads P again. P then stands at 2 and Q at
  // 1, and the loop stops because P was already in use.
  ASSERT_EQ(qSndLoadSet("P"), 1);
  EXPECT_NE(qSndFind("a"), nullptr);
  EXPECT_EQ(qSndFind("none"), nullptr) << "the search ends";
  // The loop counts P once more through Q: two releases unload it.
  EXPECT_EQ(qSndReleaseSet("P"), 0);
  EXPECT_EQ(qSndReleaseSet("P"), 1);
  EXPECT_EQ(qsndFindSet("Q")->refs, 0);
}

// Builds an archive of WAVE entries in the game folder.
void writeArchive(const char* name, const std::vector<std::pair<std::string, std::string>>& entries) {
  CQArchive a;
  // A failed ASSERT returns from this helper, not from the calling test, which goes on without the
  // archive.
  ASSERT_EQ(a.Create(name), 1);
  for (const auto& [name, bytes] : entries)
    ASSERT_EQ(a.AddEntry(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
  ASSERT_EQ(a.Close(), 1);
}

TEST_F(SoundTest, ArchiveOfAnotherLevelServesAndItsPrimaryFormatApplies) {
  writeArchive("soundsL.qbd", {{"a.wav", constantWave(0.2, 1000)}});
  writeSound("b.wav", constantWave(0.1));
  // Level 1 is asked for but has no archive, so the one for level 2 is taken, and the playback
  // format follows the archive found, not the setting.
  lod->value.i32 = 1;
  open(R"(
    SOUND_PATH "sounds"
    PLAYBACK_FORMAT (HIGH (44100 16 2) MED (22050 16 1) LOW (11025 8 1))
    SETS ("S" (("a" "a.wav") ("b" "b.wav")))
  )");
  ASSERT_EQ(qSndLoadSet("S"), 1);
  QSndSound* a = sound("a");
  ASSERT_NE(a, nullptr) << "from the low archive";
  // 0.2 s x 22050 samples x 2 bytes = 8820.
  EXPECT_EQ(platSoundBufferBytes(a->main.buffer), 8820u);
  EXPECT_NE(sound("b"), nullptr) << "the loose file fills in";
  EXPECT_EQ(qsndState().lastChosen, 2);
  EXPECT_EQ(qsndState().primary.rate, 11025u);
  EXPECT_EQ(qsndState().primary.bits, 8);
}

TEST_F(SoundTest, WithoutArchivesLooseFilesAloneServe) {
  qSndUseArchives(0);
  writeSound("a.wav", constantWave(0.1));
  open("SOUND_PATH \"sounds\"\nSETS (\"S\" ((\"a\" \"a.wav\") (\"gone\" \"gone.wav\")))\n");
  // A missing file does not fail the set; its sound just cannot be found.
  ASSERT_EQ(qSndLoadSet("S"), 1);
  EXPECT_NE(qSndFind("a"), nullptr);
  EXPECT_EQ(qSndFind("gone"), nullptr);
  EXPECT_EQ(qsndState().lastChosen, 0);
  EXPECT_EQ(qsndState().primary.rate, 22050u) << "the built-in primary format";
}

TEST_F(SoundTest, CuePointsGiveTimesAndByteOffsets) {
  writeSound("cue.wav", constantWave(2.0, 100, {11025, 22050}));
  open("SOUND_PATH \"sounds\"\nSETS (\"S\" ((\"cue\" \"cue.wav\")))\n");
  ASSERT_EQ(qSndLoadSet("S"), 1);
  QSndSound* s = sound("cue");
  ASSERT_NE(s, nullptr);
  // Two cue points and the end of the sound, which is added as the last point. A point at sample
  // 11025 is 0.5 s in and, with 2 bytes a sample, at byte 22050.
  ASSERT_EQ(s->pointCount, 3);
  EXPECT_FLOAT_EQ(s->times[0], 0.5f);
  EXPECT_FLOAT_EQ(s->times[1], 1.0f);
  EXPECT_FLOAT_EQ(s->times[2], 2.0f);
  EXPECT_EQ(s->byteOffsets[0], 22050);
  EXPECT_EQ(s->byteOffsets[1], 44100);
}

TEST_F(SoundTest, MalformedWaveFilesLoadOnlyWhatIsSound) {
  trovtest::WaveSpec spec;
  const std::string data = trovtest::waveChunk("data", std::string(200, '\0'));
  // Skips the 8-byte chunk header and keeps 12 bytes of the format, which cuts off the block size
  // and the bits per sample.
  std::string fmt12 = trovtest::waveChunk("fmt ", trovtest::waveFmt(spec).substr(8, 12));
  std::string cue = "cue ";
  // 28 bytes are the 4-byte count and one 24-byte point, so the reader must go by the chunk's size
  // and not by the count.
  trovtest::waveLE32(&cue, 28);
  trovtest::waveLE32(&cue, 50000);  // far more points than the chunk holds
  trovtest::waveLE32(&cue, 1);
  trovtest::waveLE32(&cue, 100);
  cue += std::string(16, '\0');
  std::string cut = trovtest::waveRiff(trovtest::waveFmt(spec) + data);
  // The header still promises 200 bytes of samples while 150 are left.
  cut.resize(cut.size() - 50);  // the data chunk runs past the end
  // Set after fmt12 and cut were built, so those keep the default format size; the format chunks
  // made from here on get 18 bytes.
  spec.fmtBytes = 18;
  const struct {
    const char* file;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"fmt12.wav", trovtest::waveRiff(fmt12 + data), false},
      {"notriff.wav", "RIFX" + std::string(40, '\0'), false},
      {"nodata.wav", trovtest::waveRiff(trovtest::waveFmt(spec)), false},
      {"cut.wav", cut, false},
      {"cue.wav", trovtest::waveRiff(trovtest::waveFmt(spec) + cue + data), true},
      {"fmt18.wav", trovtest::waveRiff(trovtest::waveFmt(spec) + data), true},
      {"empty.wav", "", false},
  };
  std::string sets = "SOUND_PATH \"sounds\"\nSETS (\"S\" (";
  for (const auto& c : cases) {
    writeSound(c.file, c.bytes);
    sets += std::string("(\"") + c.file + "\" \"" + c.file + "\")";
  }
  open(sets + "))\n");
  ASSERT_EQ(qSndLoadSet("S"), 1);
  for (const auto& c : cases) EXPECT_EQ(qSndFind(c.file) != nullptr, c.loads) << c.file;
  QSndSound* s = sound("cue.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pointCount, 2) << "the one point the chunk holds, and the end";
}

TEST_F(SoundTest, ReleasedSetLeavesHeldFadedQueuedAndSnapshotVoicesHarmless) {
  writeSound("a.wav", constantWave(1.0));
  writeSound("q.wav", constantWave(1.0));
  open("SOUND_PATH \"sounds\"\nSETS (\"S\" ((\"a\" \"a.wav\" LOOPED) (\"q\" \"q.wav\" QUEUE 5)))\n");
  ASSERT_EQ(qSndLoadSet("S"), 1);
  QSound* a = qSndFind("a");
  QSndVoice* held = qSndPlay(a, 1.0f);
  QSndVoice* faded = qSndPlay(a, 1.0f);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(faded, nullptr);
  ASSERT_EQ(qSndHoldVoice(held), 1);
  EXPECT_EQ(qSndFade(faded, 0.5f, 0), faded);
  QSndSnapshot* shot = qSndSnapshotPlaying();
  EXPECT_EQ(qSndPlay(qSndFind("q"), 1.0f), nullptr);
  frame(100);
  // The release takes effect despite the hold, the fade, the queue and the snapshot: the buffers
  // go, while the voice records stay for those who still point at them.
  ASSERT_EQ(qSndReleaseSet("S"), 1);
  EXPECT_EQ(qSndIsPlaying(held), 0);
  EXPECT_EQ(qSndStop(held), -1) << "the voice has lost its buffer";
  EXPECT_EQ(qSndUpdate3D(held, nullptr, nullptr), -1);
  // The hold itself survives the loss of the buffer and has to be given back, or the first play
  // after the reload would pass this voice over.
  EXPECT_EQ(qSndReleaseVoice(held), 1);
  EXPECT_TRUE(qsndState().fades.empty());
  EXPECT_TRUE(qsndState().queue.empty());
  EXPECT_EQ(qsndState().queuedVoice, nullptr);
  frame(100);
  // The snapshot still lists voices that have no buffer; stopping and resuming it brings none back
  // and still reports success.
  EXPECT_EQ(qSndStopSnapshot(shot), 1);
  EXPECT_EQ(qSndResumeSnapshot(shot), 1);
  EXPECT_EQ(platTestSoundBufferCount(), 0);
  // Used again, the same records play again.
  ASSERT_EQ(qSndLoadSet("S"), 1);
  EXPECT_EQ(qSndPlay(a, 1.0f), held);
  EXPECT_EQ(qSndPlay(a, 1.0f), faded);
  qSndFreeSnapshot(shot);
}

TEST_F(SoundTest, LoaderThreadLoadsAndReleasesWhileTheMainThreadPlays) {
  writeSound("a.wav", constantWave(0.05));
  writeSound("b.wav", constantWave(0.05));
  open("SOUND_PATH \"sounds\"\nSETS (\"MAIN\" ((\"a\" \"a.wav\")) \"MISSION\" ((\"b\" \"b.wav\")))\n");
  ASSERT_EQ(qSndLoadSet("MAIN"), 1);
  QSound* a = qSndFind("a");
  std::thread loader([] {
    for (int i = 0; i < 200; ++i) {
      qSndLoadSet("MISSION");
      // Just this thread releases MISSION, so b stays loaded between the find and the play.
      if (QSound* b = qSndFind("b")) qSndPlay(b, 1.0f);
      qSndReleaseSet("MISSION");
    }
  });
  for (int i = 0; i < 200; ++i) {
    QSndVoice* v = qSndPlay(a, 1.0f);
    EXPECT_NE(v, nullptr);
    qSndIsPlaying(v);
    // The loader may release the set between these two calls, so the result is left unchecked; the
    // record b points at remains.
    if (QSound* b = qSndFind("b")) qSndPlay(b, 0.5f);
    qSndUpdate(0, 1);
  }
  loader.join();
  EXPECT_EQ(qsndFindSet("MISSION")->refs, 0);
}

}  // namespace
