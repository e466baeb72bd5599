// The sample sound sets as the game opens them: the staged sound archives
// and sounds.qrd through the sound module, every set the battle loads
// present and each sound it lists found, among them the footsteps of every
// soil of the battle map and the commander's result voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "qrdr.h"
#include "qsnd.h"
#include "qsnd_internal.h"
#include "qutl_sys.h"
#include "sound_set.h"
#include "trov_test.h"
#include "world_shape.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStage = fs::path(TROV_STAGE_DIR);
const fs::path kSounds = fs::path(TROV_SOURCE_DIR) / "data" / "common" / "qrdr" / "sounds.qrd";

struct SoundSet {
  std::string name;
  std::vector<std::string> sounds;
};

// The sets of sounds.qrd and the names each lists, read with the reader.
std::vector<SoundSet> setsOf(const std::string& text) {
  std::vector<SoundSet> out;
  QRdrNode* tree = qRdrParseMemory("sounds.qrd", text.data(), text.size());
  EXPECT_NE(tree, nullptr);
  QRdrNode* sets = tree ? qRdrFindKey(tree, "SETS") : nullptr;
  for (int i = 1; sets && i + 1 < qRdrListSize(sets); i += 2) {
    SoundSet s;
    s.name = sets->value.list[i].value.s;
    QRdrNode* list = &sets->value.list[i + 1];
    for (int k = 1; k < qRdrListSize(list); ++k) s.sounds.push_back(list->value.list[k].value.list[1].value.s);
    out.push_back(s);
  }
  qRdrFree(tree);
  return out;
}

class SampleSoundSets : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    qsndTestForget();
    qSysFreeSettings();
    trovtest::HeadlessTest::TearDown();
  }
};

TEST_F(SampleSoundSets, EverySetTheBattleLoadsOpensWithAllItsSounds) {
  fs::create_directories(tree.game() / "qbd");
  for (const char* level : {"soundsH.qbd", "soundsM.qbd", "soundsL.qbd"})
    fs::copy_file(kStage / "game" / "qbd" / level, tree.game() / "qbd" / level);
  const std::string text = trovtest::readFile(kSounds);
  tree.write("game/sounds.qrd", text);
  ASSERT_NO_FATAL_FAILURE(trovtest::startSoundModule());
  qSndUseArchives(1);  // the sounds come from the staged archives only
  ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr), 1) << qRdrLastError();

  const std::vector<SoundSet> sets = setsOf(text);
  std::vector<std::string> names;
  for (const SoundSet& s : sets) names.push_back(s.name);
  for (const char* wanted : {"MENU", "common", "trov", "c1", "vorsalin", "c1ia1", "brief_c1ia1"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  for (const SoundSet& s : sets) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(qSndLoadSet(s.name.c_str()), 1);
    EXPECT_FALSE(s.sounds.empty());
    for (const std::string& n : s.sounds) EXPECT_NE(qSndFind(n.c_str()), nullptr) << n;
  }
  // Footsteps on every soil of the map, and the mission's result voices.
  std::vector<std::string> needed = {"com_success", "com_failed", "obj_primary", "obj_secondary", "trov_engine",
                                     "soilDefault"};
  for (int k = 0; k < worldshape::kSurfaceKinds; ++k) {
    std::string soil = worldshape::surfaceName(static_cast<worldshape::Surface>(k));
    soil[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(soil[0])));
    needed.push_back("soil" + soil);
  }
  for (const std::string& n : needed) EXPECT_NE(qSndFind(n.c_str()), nullptr) << n;
}

}  // namespace
