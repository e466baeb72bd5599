// The sound module's tests: a headless platform with a game tree, the
// module's settings, WAVE files and a "sounds.qrd" written in the test, and
// a manual frame clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_sound_test.h"
#include "qlist.h"
#include "qrdr.h"
#include "qsnd.h"
#include "qsnd_internal.h"
#include "qutl_clock.h"
#include "qutl_path.h"
#include "qutl_sys.h"
#include "trov_test.h"
#include "wave_support.h"

namespace sndtest {

class SoundTest : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    qListPoolInit(0);
    qsndTestForget();
    lod = qSysAddSetting("SoundLOD", kQSettingDword, 4, kQScopeUser);
    mute = qSysAddSetting("MuteSound", kQSettingDword, 4, kQScopeUser);
    volume = qSysAddSetting("SoundVolume", kQSettingBinary32, 4, kQScopeUser);
    cdAudio = qSysAddSetting("CDAudio", kQSettingDword, 4, kQScopeUser);
    lod->value.i32 = 0;
    mute->value.i32 = 0;
    volume->value.f = 1.0f;
    cdAudio->value.i32 = 1;
    ASSERT_EQ(qSndInit(nullptr), 1);
    qSndUseArchives(1);
    qUtlClockReset();
  }
  void TearDown() override {
    qsndTestForget();
    qSysFreeSettings();
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }

  // A constant 16-bit mono sound of the given length at 22,050 Hz.
  std::string constantWave(double seconds, int32_t level = 16000, std::vector<uint32_t> cues = {}) {
    trovtest::WaveSpec spec;
    spec.cues = std::move(cues);
    return trovtest::makeWave(spec, trovtest::constantSamples(spec, static_cast<size_t>(seconds * 22050), level));
  }
  void writeSound(const std::string& name, const std::string& bytes) { tree.write("game/sounds/" + name, bytes); }
  // Writes sounds.qrd and opens the module with it.
  void open(const std::string& qrd, QSndOpenHook hook = nullptr) {
    tree.write("game/sounds.qrd", qrd);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", hook), 1) << qRdrLastError();
  }
  // One frame of ms on the manual clock: the mixer runs, the frame clock
  // ticks and the module updates.
  void frame(uint32_t ms, int processQueue = 1) {
    platTestAdvanceClock(ms);
    qUtlClockTick();
    qSndUpdate(0, processQueue);
  }
  QSndSound* sound(const char* name) { return qsndSoundOf(qSndFind(name)); }
  std::vector<int16_t> mixed(uint32_t ms) { return trovtest::mixedOver(ms); }

  QSetting* lod = nullptr;
  QSetting* mute = nullptr;
  QSetting* volume = nullptr;
  QSetting* cdAudio = nullptr;
};

}  // namespace sndtest
