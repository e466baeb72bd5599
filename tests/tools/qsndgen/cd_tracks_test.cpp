// The staged stand-in disc: the platform's CD audio reads its track list,
// track 1 is the data track and every other track is a made WAVE file with a
// length; the tracks sounds.qrd picks by name are audio tracks of the disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plat_cd.h"
#include "qrdr.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

class StagedDisc : public trovtest::HeadlessTest {};

TEST_F(StagedDisc, PlaysAsCdAudioWithTrackOneForData) {
  const fs::path disc = fs::path(TROV_STAGE_DIR) / "data" / "cd";
  fs::create_directories(tree.data() / "cd");
  for (const auto& e : fs::directory_iterator(disc)) fs::copy_file(e.path(), tree.data() / "cd" / e.path().filename());
  uint32_t id = 0;
  ASSERT_EQ(platCdOpen(nullptr, &id), PlatStatus::Ok);
  const int tracks = platCdTrackCount();
  EXPECT_GE(tracks, 6);  // more than five: the battle picks among tracks 2 and up
  EXPECT_EQ(platCdLengthMs(1), 0u);
  for (int t = 2; t <= tracks; ++t) EXPECT_GT(platCdLengthMs(t), 500u) << t;
  EXPECT_EQ(platCdPlay(PlatCdPos{2, 0, 0, 0}, 0, false), PlatStatus::Ok);
  platCdStop();

  const std::string text = trovtest::readFile(fs::path(TROV_SOURCE_DIR) / "data/common/qrdr/sounds.qrd");
  QRdrNode* tree = qRdrParseMemory("sounds.qrd", text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  QRdrNode* lists = qRdrFindKey(tree, "CD_TRACKS");
  ASSERT_NE(lists, nullptr);
  ASSERT_GE(qRdrListSize(lists), 2);
  for (int i = 1; i < qRdrListSize(lists); ++i) {
    QRdrNode* e = &lists->value.list[i];
    ASSERT_EQ(qRdrListSize(e), 3);
    ASSERT_EQ(e->value.list[2].type, kQRdrInt);
    const int track = e->value.list[2].value.i;
    EXPECT_TRUE(track >= 2 && track <= tracks) << e->value.list[1].value.s;
  }
  qRdrFree(tree);
  platCdClose();
}

}  // namespace
