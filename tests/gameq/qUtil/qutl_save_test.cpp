// Saved games: section order, round trip, version checks, entry names, and
// failure reported when a write fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "qutl_save.h"
#include "file_limit.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Saves and restores games through registered sections whose callbacks note what they are given.
// qSaveGame calls each section's save callback, which adds entries with qSaveWriteEntry;
// qSaveRestore finds the section for each entry and hands the data to its load callback. The
// callbacks are plain functions, so their notes go into the three global vectors, which the
// fixture clears before each test. Sections can be registered only between qSaveInit and
// qSaveShutdown, and a name can be taken once, so a test that wants other callbacks or numbers
// shuts down and starts again.
struct Seen {
  std::string section, name, data;
  int32_t size;
};
std::vector<std::string> gSaved;
std::vector<Seen> gLoaded;
// Addresses to compare, not to read: the buffers belong to the loader and may be gone by the time
// a test looks.
std::vector<const void*> gBuffers;

// user is the last number given to qSaveRegister, so the body shows which registration was called:
// GWWorld with 1 writes GWWorld#1.
int saveSome(QSaveContext* context, int32_t user) {
  gSaved.push_back(context->section->name);
  std::string body = std::string(context->section->name) + "#" + std::to_string(user);
  qSaveWriteEntry(context, "level 2", body.data(), static_cast<int32_t>(body.size()));
  return 0;
}

int loadAny(QSaveContext* context, const char* name, const void* data, int32_t size, int32_t) {
  // Copied with its size, as the data need not end in a zero and the same buffer serves the next
  // entry.
  gLoaded.push_back({context->section->name, name, std::string(static_cast<const char*>(data), size), size});
  gBuffers.push_back(data);
  return 0;
}

class SaveGame : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    gSaved.clear();
    gLoaded.clear();
    gBuffers.clear();
    qSaveInit();
  }
  void TearDown() override {
    qSaveShutdown();
    HeadlessTest::TearDown();
  }
};

// With no sections registered the save still holds its header entry, which is where the version is
// kept.
TEST_F(SaveGame, HeaderOnlySaveKeepsTheVersion) {
  ASSERT_EQ(qSaveGame("empty.sav", 41), 1);
  CQArchive ar;
  ASSERT_EQ(ar.Open("empty.sav"), 1);
  ASSERT_EQ(ar.Count(), 1);
  EXPECT_STREQ(ar.Entry(0)->name, "qSaveHeader");
  EXPECT_EQ(ar.Entry(0)->size, 8);
  ar.Close();
  EXPECT_EQ(qSaveManager()->ReadVersion("empty.sav"), 41);
  EXPECT_EQ(qSaveManager()->ReadVersion("none.sav"), -1);
}

TEST_F(SaveGame, SectionsSaveInOrderAndRestoreByName) {
  // The fourth argument sets the order: AnimActivation with 50 comes before the two with 1000,
  // which here keep the order in which they were registered.
  ASSERT_EQ(qSaveRegister("GWWorld", saveSome, loadAny, 1000, 1), 1);
  ASSERT_EQ(qSaveRegister("AnimActivation", saveSome, loadAny, 50, 2), 1);
  ASSERT_EQ(qSaveRegister("Weapons", saveSome, loadAny, 1000, 3), 1);
  EXPECT_EQ(qSaveRegister("GWWorld", nullptr, nullptr, 1, 9), 0);  // the first registration stays
  ASSERT_EQ(qSaveGame("game.sav", 7), 1);
  EXPECT_EQ(gSaved, (std::vector<std::string>{"AnimActivation", "GWWorld", "Weapons"}));

  EXPECT_EQ(qSaveRestore("game.sav", 8), 0);  // another version: nothing is read
  EXPECT_TRUE(gLoaded.empty());
  ASSERT_EQ(qSaveRestore("game.sav", 7), 1);
  ASSERT_EQ(gLoaded.size(), 3u);
  EXPECT_EQ(gLoaded[0].section, "AnimActivation");
  EXPECT_EQ(gLoaded[0].name, "level");  // the name ends at its first blank
  EXPECT_EQ(gLoaded[0].data, "AnimActivation#2");
  EXPECT_EQ(gLoaded[1].data, "GWWorld#1");
  EXPECT_EQ(gLoaded[2].data, "Weapons#3");
  gLoaded.clear();
  // -1 accepts a save of any version, here 7.
  EXPECT_EQ(qSaveRestore("game.sav", -1), 1);
  EXPECT_EQ(gLoaded.size(), 3u);
  EXPECT_EQ(qSaveRestore("none.sav", -1), 0);
}

int saveTwoSizes(QSaveContext* context, int32_t) {
  std::string big(100, 'b'), small(40, 's');
  qSaveWriteEntry(context, "big", big.data(), 100);
  qSaveWriteEntry(context, "small", small.data(), 40);
  return 0;
}

TEST_F(SaveGame, OneReadBufferServesEveryEntry) {
  ASSERT_EQ(qSaveRegister("Anim", saveTwoSizes, loadAny, 52, 0), 1);
  ASSERT_EQ(qSaveGame("two.sav", 1), 1);
  ASSERT_EQ(qSaveRestore("two.sav", 1), 1);
  ASSERT_EQ(gLoaded.size(), 2u);
  EXPECT_EQ(gLoaded[0].size, 100);
  EXPECT_EQ(gLoaded[1].size, 40);
  EXPECT_EQ(gBuffers[0], gBuffers[1]);
  // The buffer keeps the size of the largest entry, 100, and does not shrink for the 40 bytes that
  // follow.
  EXPECT_EQ(qSaveManager()->readSize, 100u);
}

TEST_F(SaveGame, UnknownSectionsAndNamesWithoutSlashAreHandled) {
  CQArchive ar;
  ASSERT_EQ(ar.Create("odd.sav"), 1);
  // Two little-endian numbers, 8 and 3; the second is the version that the restore below asks for.
  uint8_t header[8] = {8, 0, 0, 0, 3, 0, 0, 0};
  ASSERT_EQ(ar.AddEntry("qSaveHeader", header, 8), 1);
  // No section has this name, so the entry is passed over and the restore still succeeds.
  ASSERT_EQ(ar.AddEntry("Stranger/x", "s", 1), 1);
  // Without a slash the whole name is the section, and the callback gets an empty entry name.
  ASSERT_EQ(ar.AddEntry("GWWorld", "w", 1), 1);
  ASSERT_EQ(ar.Close(), 1);
  ASSERT_EQ(qSaveRegister("GWWorld", nullptr, loadAny, 1000, 0), 1);
  ASSERT_EQ(qSaveRestore("odd.sav", 3), 1);
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0].name, "");
  EXPECT_EQ(gLoaded[0].data, "w");
}

// The registered number serves as the length of the entry's name here.
int saveLongName(QSaveContext* context, int32_t length) {
  std::string name(static_cast<size_t>(length), 'n');
  qSaveWriteEntry(context, name.c_str(), "x", 1);
  return 0;
}

TEST_F(SaveGame, NamesMustFitTheArchive) {
  // "GWWorld/" is 8 characters: 56 more fill the archive's 64.
  ASSERT_EQ(qSaveRegister("GWWorld", saveLongName, loadAny, 1000, 56), 1);
  EXPECT_EQ(qSaveGame("fits.sav", 1), 1);
  ASSERT_EQ(qSaveRestore("fits.sav", 1), 1);
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0].name, std::string(56, 'n'));
  // 8 + 57 = 65 is the first length that does not fit. The callback ignores the result of its
  // write and returns 0, so the failure has to reach qSaveGame through the save context.
  for (int32_t length : {57, 72, 200}) {
    qSaveShutdown();
    qSaveInit();
    ASSERT_EQ(qSaveRegister("GWWorld", saveLongName, loadAny, 1000, length), 1);
    EXPECT_EQ(qSaveGame("long.sav", 1), 0) << length;
  }
}

TEST_F(SaveGame, TempFilesBecomeEntries) {
  // Static, so the lambdas can use it without a capture; with one they would not convert to
  // function pointers.
  static const char* kText = "streamed section";
  auto save = [](QSaveContext* context, int32_t) {
    FILE* f = qSaveTempFile();
    std::fputs(kText, f);
    // The callback does not close the file itself; it passes it on and returns the result as its
    // own.
    return qSaveWriteTempFile(f, context, "stream");
  };
  auto load = [](QSaveContext* context, const char* name, const void* data, int32_t size, int32_t) {
    FILE* f = qSaveTempFileFromData(data, size);
    char buf[64] = {};
    // One byte less than the zeroed buffer is read, which keeps the text terminated.
    std::fread(buf, 1, sizeof buf - 1, f);
    gLoaded.push_back({context->section->name, name, buf, size});
    qSaveRemoveTempFiles(f);
    return 0;
  };
  ASSERT_EQ(qSaveRegister("qDEClient", save, load, 1000, 0), 1);
  ASSERT_EQ(qSaveGame("temp.sav", 2), 1);
  ASSERT_EQ(qSaveRestore("temp.sav", 2), 1);
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0].name, "stream");
  EXPECT_EQ(gLoaded[0].data, kText);
}

TEST_F(SaveGame, NoManagerDoesNothing) {
  qSaveShutdown();
  EXPECT_EQ(qSaveRegister("x", nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(qSaveGame("x.sav", 1), 0);
  EXPECT_EQ(qSaveRestore("x.sav", 1), 0);
  EXPECT_EQ(qSaveTempFile(), nullptr);
  EXPECT_EQ(qSaveTempFileFromData("a", 1), nullptr);
  EXPECT_FALSE(fs::exists(tree.game() / "x.sav"));
}

// The registered number is the entry's size here.
int saveBig(QSaveContext* context, int32_t size) {
  std::string big(static_cast<size_t>(size), 'b');
  qSaveWriteEntry(context, "big", big.data(), size);
  return 0;
}

TEST_F(SaveGame, FailedWritesFailTheSave) {
  ASSERT_EQ(qSaveRegister("GWWorld", saveBig, loadAny, 1000, 3000), 1);
  {
    trovtest::FileSizeLimit limit(2000);  // the section's entry does not fit
    EXPECT_EQ(qSaveGame("big.sav", 1), 0);
  }
  qSaveShutdown();
  qSaveInit();
  // The header's 8 bytes and 1900 more make 1908, below the limit, but two records and the trailer
  // add 2 * 148 + 12 = 308 and reach 2216.
  ASSERT_EQ(qSaveRegister("GWWorld", saveBig, loadAny, 1000, 1900), 1);
  {
    trovtest::FileSizeLimit limit(2000);  // the entries fit, the directory does not
    EXPECT_EQ(qSaveGame("dir.sav", 1), 0);
  }
  EXPECT_EQ(qSaveRestore("dir.sav", -1), 0);
  // The limit has ended with its block, and the same registration now saves: the failure left
  // nothing behind that blocks the next try.
  EXPECT_EQ(qSaveGame("dir.sav", 1), 1);
}

TEST_F(SaveGame, AFailedSaveLeavesThePreviousSaveByteForByte) {
  ASSERT_EQ(qSaveRegister("GWWorld", saveSome, loadAny, 1000, 1), 1);
  ASSERT_EQ(qSaveGame("slot1.sav", 5), 1);
  // The whole file is kept, so that any change by a failed save shows, even one that would still
  // load.
  const std::string good = trovtest::readFile(tree.game() / "slot1.sav");
  ASSERT_FALSE(good.empty());

  qSaveShutdown();
  qSaveInit();
  ASSERT_EQ(qSaveRegister("GWWorld", saveBig, loadAny, 1000, 3000), 1);
  {
    trovtest::FileSizeLimit limit(2000);  // the disk fills during the new save
    EXPECT_EQ(qSaveGame("slot1.sav", 6), 0);
  }
  EXPECT_EQ(trovtest::readFile(tree.game() / "slot1.sav"), good);

  qSaveShutdown();
  qSaveInit();
  // 8 + 70 = 78 characters exceed 64, so this save fails without any shortage of space.
  ASSERT_EQ(qSaveRegister("GWWorld", saveLongName, loadAny, 1000, 70), 1);  // an entry is refused
  EXPECT_EQ(qSaveGame("slot1.sav", 6), 0);
  EXPECT_EQ(trovtest::readFile(tree.game() / "slot1.sav"), good);
  // Nothing half-written is left beside it, and the old save still restores.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.game()), fs::directory_iterator()), 1);
  EXPECT_EQ(qSaveManager()->ReadVersion("slot1.sav"), 5);

  // A save that succeeds replaces it.
  qSaveShutdown();
  qSaveInit();
  ASSERT_EQ(qSaveRegister("GWWorld", saveSome, loadAny, 1000, 2), 1);
  ASSERT_EQ(qSaveGame("slot1.sav", 7), 1);
  EXPECT_EQ(qSaveManager()->ReadVersion("slot1.sav"), 7);
  // Still one file, so the successful save has left no temporary file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.game()), fs::directory_iterator()), 1);
}

}  // namespace
