// A sound set written into a test's game tree and opened: the sound module
// started with sound on, one short constant WAVE per name, all in set "S".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrdr.h"
#include "qsnd.h"
#include "qsnd_internal.h"
#include "qutl_sys.h"
#include "trov_test.h"
#include "wave_support.h"

namespace trovtest {

// The sound module started afresh with sound on at full volume.
inline void startSoundModule() {
  qsndTestForget();
  qSysAddSetting("SoundLOD", kQSettingDword, 4, kQScopeUser)->value.i32 = 0;
  qSysAddSetting("MuteSound", kQSettingDword, 4, kQScopeUser)->value.i32 = 0;
  qSysAddSetting("SoundVolume", kQSettingBinary32, 4, kQScopeUser)->value.f = 1.0f;
  qSysAddSetting("CDAudio", kQSettingDword, 4, kQScopeUser)->value.i32 = 1;
  ASSERT_EQ(qSndInit(nullptr), 1);
}

inline void openSoundSet(const GameTree& tree, const std::vector<std::string>& names) {
  ASSERT_NO_FATAL_FAILURE(startSoundModule());
  WaveSpec spec;
  const std::string wave = makeWave(spec, constantSamples(spec, 2205, 1000));
  std::string set;
  for (const std::string& n : names) {
    tree.write("game/sounds/" + n + ".wav", wave);
    set += "(\"" + n + "\" \"" + n + ".wav\") ";
  }
  tree.write("game/sounds.qrd", "SOUND_PATH \"sounds\"\nSETS (\"S\" (" + set + "))\n");
  ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr), 1) << qRdrLastError();
  ASSERT_EQ(qSndLoadSet("S"), 1);
}

}  // namespace trovtest
