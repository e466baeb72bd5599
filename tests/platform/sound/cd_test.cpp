// CD audio over a folder of WAVE tracks: the track list, lengths, play to a
// track or the end of the disc, the notifications and the volume.
#include <gtest/gtest.h>

#include <vector>

#include "plat_cd.h"
#include "plat_sound.h"
#include "plat_sound_test.h"
#include "trov_test.h"
#include "wave_support.h"

namespace {

// Runs the CD calls against a folder posing as a disc: a track list and WAVE files go under
// data/cd, the test clock moves playback on, and results come back as statuses, positions, mixed
// samples and queued messages. A test that plays writes the disc before opening it. Checks on
// notifications drain the message queue, so each sees only what was posted since the drain before.
struct Note {
  uintptr_t flags;
  intptr_t device;
};

class PlatCd : public trovtest::HeadlessTest {
 protected:
  // Tracks 1 and 3 last 1 s and 0.5 s of 44,100 Hz mono; 2 is data.
  void writeDisc() {
    trovtest::WaveSpec spec;
    spec.rate = 44100;
    tree.write("data/cd/one.wav", trovtest::makeWave(spec, trovtest::constantSamples(spec, 44100, 1000)));
    // The levels differ, 1000 against 2000, so one mixed sample tells which track is sounding.
    tree.write("data/cd/three.wav", trovtest::makeWave(spec, trovtest::constantSamples(spec, 22050, 2000)));
    tree.write("data/cd/tracks.lst", "# test disc\n1 audio one.wav\n2 data\n3 audio three.wav\n");
  }
  // Takes messages off the queue until the peek finds none and drops those that are not CD
  // notifications, so a second call returns only newer ones.
  std::vector<Note> notes() {
    std::vector<Note> out;
    PlatMsg m;
    while (platMsgPeek(&m, true))
      if (m.id == kPlatMsgCdNotify) out.push_back(Note{m.wparam, m.lparam});
    return out;
  }
};

TEST_F(PlatCd, NoTrackListMeansNoDisc) {
  uint32_t id = 0;
  EXPECT_EQ(platCdOpen(nullptr, &id), PlatStatus::NoDevice);
  EXPECT_FALSE(platCdIsOpen());
  tree.write("data/cd/tracks.lst", "# nothing\n");
  EXPECT_EQ(platCdOpen(nullptr, &id), PlatStatus::NoDevice);
  // A list that names tracks but jumps from 1 to 3 gives BadFormat, unlike a missing list or one
  // with only a comment, which give NoDevice.
  tree.write("data/cd/tracks.lst", "1 audio a.wav\n3 audio b.wav\n");
  EXPECT_EQ(platCdOpen(nullptr, &id), PlatStatus::BadFormat);
  EXPECT_EQ(platCdTrackCount(), 0);
  EXPECT_EQ(platCdPlay(PlatCdPos{1, 0, 0, 0}, 0, true), PlatStatus::NoDevice);
}

TEST_F(PlatCd, TracksAndLengthsComeFromTheFiles) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(platCdOpen(nullptr, &id), PlatStatus::Busy);
  EXPECT_TRUE(platCdMediaPresent());
  EXPECT_EQ(platCdTrackCount(), 3);
  EXPECT_EQ(platCdLengthMs(1), 1000u);
  EXPECT_EQ(platCdLengthMs(2), 0u);
  EXPECT_EQ(platCdLengthMs(3), 500u);
  // Track 0 asks for the whole disc: 1000 + 0 + 500 ms.
  EXPECT_EQ(platCdLengthMs(0), 1500u);
  EXPECT_FALSE(platCdIsAudioTrack(2));
  platCdClose();
  EXPECT_FALSE(platCdIsOpen());
}

TEST_F(PlatCd, PlayToTheNextTrackNotifiesSuccessAtItsEnd) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  // The end track is exclusive: playing up to 2 covers track 1 alone.
  ASSERT_EQ(platCdPlay(PlatCdPos{1, 0, 0, 0}, 2, true), PlatStatus::Ok);
  // Discards sound captured so far, so the later read holds only what the next clock step mixes.
  platTestCapturedSound(nullptr);
  platTestAdvanceClock(500);
  std::vector<int16_t> out;
  platTestCapturedSound(&out);
  EXPECT_EQ(out[100], 1000);
  PlatCdPos at{};
  ASSERT_EQ(platCdPosition(&at), PlatStatus::Ok);
  EXPECT_EQ(at.track, 1);
  EXPECT_EQ(at.second, 0);
  // CD positions count 75 frames to the second: 0.5 * 75 = 37.5, cut down to 37.
  EXPECT_EQ(at.frame, 37);  // 0.5 s
  EXPECT_TRUE(notes().empty());
  // Now 1100 ms in, past the 1000 ms end of track 1.
  platTestAdvanceClock(600);
  std::vector<Note> n = notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].flags, kPlatCdNotifySuccessful);
  EXPECT_EQ(n[0].device, static_cast<intptr_t>(id));
  EXPECT_FALSE(platCdIsPlaying());
  platCdClose();
}

TEST_F(PlatCd, PlayToTheEndOfTheDiscSkipsDataTracks) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  ASSERT_EQ(platCdPlay(PlatCdPos{1, 0, 0, 0}, 0, true), PlatStatus::Ok);
  // Track 1 takes 1000 ms and the data track no time, so this lands 200 ms into track 3 with the
  // play still pending.
  platTestAdvanceClock(1200);
  EXPECT_TRUE(notes().empty());
  PlatCdPos at{};
  platCdPosition(&at);
  EXPECT_EQ(at.track, 3);
  platTestCapturedSound(nullptr);
  platTestAdvanceClock(100);
  std::vector<int16_t> out;
  platTestCapturedSound(&out);
  EXPECT_EQ(out[0], 2000);
  // The total is 1600 ms, beyond the 1500 ms of audio.
  platTestAdvanceClock(300);
  std::vector<Note> n = notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].flags, kPlatCdNotifySuccessful);
  platCdClose();
}

TEST_F(PlatCd, PendingNotificationsEndSupersededAbortedOrFailed) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  const struct {
    const char* what;
    PlatStatus (*cut)();
    uintptr_t flags;
  } cases[] = {
      {"a new play", [] { return platCdPlay(PlatCdPos{3, 0, 0, 0}, 0, false); }, kPlatCdNotifySuperseded},
      {"stop", [] { return platCdStop(); }, kPlatCdNotifyAborted},
      {"pause", [] { return platCdPause(); }, kPlatCdNotifyAborted},
      {"seek", [] { return platCdSeek(3); }, kPlatCdNotifyAborted},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(platCdPlay(PlatCdPos{1, 0, 0, 0}, 2, true), PlatStatus::Ok) << c.what;
    platTestAdvanceClock(100);
    ASSERT_EQ(c.cut(), PlatStatus::Ok) << c.what;
    std::vector<Note> n = notes();
    ASSERT_EQ(n.size(), 1u) << c.what;
    EXPECT_EQ(n[0].flags, c.flags) << c.what;
    // Ends the unnotified play the first case leaves running; it must post nothing, or the next
    // pass would count two notes.
    platCdStop();
  }
  // Starting on a data track fails at once, yet still posts a failure notification.
  EXPECT_EQ(platCdPlay(PlatCdPos{2, 0, 0, 0}, 0, true), PlatStatus::Unsupported);
  std::vector<Note> n = notes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].flags, kPlatCdNotifyFailure);
  EXPECT_EQ(platCdPlay(PlatCdPos{4, 0, 0, 0}, 0, true), PlatStatus::NotFound);
  platCdClose();
}

TEST_F(PlatCd, PauseKeepsThePositionForAPlayFromIt) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  ASSERT_EQ(platCdPlay(PlatCdPos{1, 0, 0, 0}, 0, false), PlatStatus::Ok);
  platTestAdvanceClock(400);
  ASSERT_EQ(platCdPause(), PlatStatus::Ok);
  platTestAdvanceClock(1000);
  PlatCdPos at{};
  platCdPosition(&at);
  EXPECT_EQ(at.track, 1);
  EXPECT_EQ(at.frame, 30);  // 0.4 s
  // Resumes at frame 30, which is 400 ms: 550 ms more gives 950, still track 1, and another 150
  // gives 1100, in track 3.
  ASSERT_EQ(platCdPlay(at, 0, true), PlatStatus::Ok);
  platTestAdvanceClock(550);
  platCdPosition(&at);
  EXPECT_EQ(at.track, 1);
  platTestAdvanceClock(150);
  platCdPosition(&at);
  EXPECT_EQ(at.track, 3);
  platCdClose();
}

TEST_F(PlatCd, VolumeIsLinearPerSideAndOutlivesTheDevice) {
  writeDisc();
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  uint16_t l = 0, r = 0;
  ASSERT_EQ(platCdGetVolume(&l, &r), PlatStatus::Ok);
  EXPECT_EQ(l, 65535);
  EXPECT_EQ(r, 65535);
  ASSERT_EQ(platCdSetVolume(32768, 0), PlatStatus::Ok);
  platCdPlay(PlatCdPos{1, 0, 0, 0}, 0, false);
  platTestCapturedSound(nullptr);
  platTestAdvanceClock(10);
  std::vector<int16_t> out;
  platTestCapturedSound(&out);
  // Left comes first in each pair: 1000 * 32768 / 65535 is about 500, and the right side is
  // silent.
  EXPECT_EQ(out[0], 500);
  EXPECT_EQ(out[1], 0);
  platCdClose();
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  platCdGetVolume(&l, &r);
  EXPECT_EQ(l, 32768);
  platCdClose();
}

}  // namespace
