// The bonus between rounds: the round table file, the tonnage credit, the
// tonnage limit and the salvage pool; a new series.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "MpScores.h"
#include "TrovLib.h"
#include "qrdr.h"
#include "qutl_path.h"
#include "trov_test.h"

namespace {

// A parsed tree, freed with the holder.
struct Tree {
  // root is null when the text cannot be parsed, so a test on uncertain text checks it before use.
  explicit Tree(const std::string& text) : root(qRdrParseMemory("mprounds", text.data(), text.size())) {}
  ~Tree() { qRdrFree(root); }
  // A copy would hold the same root and free it a second time.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  QRdrNode* root;
};

int chassisCount(const CQInventory& inv, const char* name) {
  const int id = TrovLibFindChassis(name);
  int n = 0;
  // Adds up the count of each matching entry, as one entry can stand for several chassis. The kind
  // is tested as well because the index alone does not tell a chassis from another kind of item.
  for (int i = 0; i < inv.Count(); ++i)
    if (inv.Item(i)->GetKind() == kItemChassis && inv.Item(i)->GetIndex() == id) n += inv.Item(i)->count;
  return n;
}

// A round reads its own "roundN" section, or "default" when that section is missing, empty or no
// list. A table counts only as exactly eight numbers; otherwise the built-in one is used,
// recognised here by its first value 70 and last value 15. Salvage is read separately and must be
// a list.
TEST(MpRoundTable, SectionsAndMalformedTables) {
  struct Case {
    const char* what;
    const char* text;
    int round;
    float first, last;
    bool salvage;
  } cases[] = {
      {"no file", nullptr, 1, 70, 15, false},
      {"the round's own section", "round2 (table (1 2 3 4 5 6 7 8)) default (table (9 9 9 9 9 9 9 9))", 2, 1, 8, false},
      {"a missing section: the default", "round2 (table (1 2 3 4 5 6 7 8)) default (table (9 9 9 9 9 9 9 9))", 3, 9, 9,
       false},
      {"an empty section: the default", "round1 () default (table (9 9 9 9 9 9 9 9))", 1, 9, 9, false},
      {"a section that is no list: the default", "round1 4 default (table (9 9 9 9 9 9 9 9))", 1, 9, 9, false},
      {"seven values keep the built-in table", "round1 (table (1 2 3 4 5 6 7))", 1, 70, 15, false},
      {"nine values keep the built-in table", "round1 (table (1 2 3 4 5 6 7 8 9))", 1, 70, 15, false},
      {"a text among the values", "round1 (table (1 2 3 four 5 6 7 8))", 1, 70, 15, false},
      {"a list among the values", "round1 (table (1 2 3 (4) 5 6 7 8))", 1, 70, 15, false},
      {"table is no list", "round1 (table 7)", 1, 70, 15, false},
      {"floats and salvage", "round1 (table (1.5 2 3 4 5 6 7 8.25) salvage (trovs (kestrune)))", 1, 1.5f, 8.25f, true},
      {"salvage that is no list", "round1 (table (1 2 3 4 5 6 7 8) salvage kestrune)", 1, 1, 8, false},
  };
  for (const Case& c : cases) {
    // The first case has no text and passes a null tree, both to the reader and to qRdrFree.
    QRdrNode* tree = c.text ? qRdrParseMemory("mprounds", c.text, std::string(c.text).size()) : nullptr;
    if (c.text) {
      ASSERT_NE(tree, nullptr) << c.what << ": " << qRdrLastError();
    }
    const MpRoundTable t = MpReadRoundTable(tree, c.round);
    EXPECT_FLOAT_EQ(t.table[0], c.first) << c.what;
    EXPECT_FLOAT_EQ(t.table[7], c.last) << c.what;
    EXPECT_EQ(t.salvage != nullptr, c.salvage) << c.what;
    qRdrFree(tree);
  }
}

TEST(MpRoundTable, SampleFileReads) {
  const std::string text = trovtest::readFile(std::string(TROV_SOURCE_DIR) + "/data/common/qrdr/mprounds.qrd");
  ASSERT_FALSE(text.empty());
  Tree tree(text);
  ASSERT_NE(tree.root, nullptr) << qRdrLastError();
  const MpRoundTable second = MpReadRoundTable(tree.root, 2);
  EXPECT_FLOAT_EQ(second.table[0], 80.0f);
  EXPECT_NE(second.salvage, nullptr);
  const MpRoundTable later = MpReadRoundTable(tree.root, 9);
  EXPECT_FLOAT_EQ(later.table[0], 70.0f);
  EXPECT_EQ(later.salvage, nullptr);
}

// Ranks, award, player count: the credit and the new tonnage limit.
TEST(MpRoundBonus, CreditAndTonnage) {
  // The credits below fit table value times award divided by two: rank 0 with award 2 gives 13 * 2
  // / 2 = 13, and an award held at 6 gives 39. The player count decides which bucket a rank reads,
  // so rank 1 is worth 1 among two players but 9 among four.
  const char* table = "default (table (13 11 9 7 5 3 2 1))";
  struct Case {
    const char* what;
    int players, rank, award, limit;
    float credit;
    int newLimit;
  } cases[] = {
      {"award 0: nothing", 2, 0, 0, 90, 0.0f, 90},
      {"two players, rank 0", 2, 0, 2, 90, 13.0f, 100},  // 90 + 13 rounds down to 100
      {"two players, rank 1: the last bucket", 2, 1, 1, 90, 0.5f, 95},
      {"three players, rank 1: bucket 4", 3, 1, 1, 50, 2.5f, 55},
      {"four players, rank 1: bucket 2", 4, 1, 1, 50, 4.5f, 55},
      {"six players, rank 3: bucket 3", 6, 3, 1, 50, 3.5f, 55},
      {"rank beyond the table: bucket 7", 6, 12, 1, 50, 0.5f, 55},
      {"negative rank: bucket 7", 3, -1, 1, 50, 0.5f, 55},
      {"negative award reads the table backwards", 2, 0, -2, 50, 1.0f, 60},
      {"limit 100 plus a bonus stays 100", 2, 0, 4, 100, 26.0f, 100},
      {"a low limit is held at 10", 2, 0, 0, 3, 0.0f, 10},
      {"an award beyond the lobby's range counts as 6", 2, 0, 2000000000, 20, 39.0f, 55},
      {"a limit near the top of the range", 2, 0, 2, INT_MAX, 13.0f, 100},
  };
  for (const Case& c : cases) {
    Tree tree(table);
    CQMultiplayerGame g(nullptr);
    for (int i = 0; i < c.players; ++i) g.AddPlayer(DPID(50 + i), "p");
    // Five rounds keep round index 1 away from the end of the series, where no bonus is paid.
    g.rounds = 5;
    g.salvageAward = c.award;
    g.tonnageLimit = c.limit;
    g.ApplyRoundBonusFrom(tree.root, c.rank, 1);
    EXPECT_FLOAT_EQ(g.tonnageCredit, c.credit) << c.what;
    // The new limit lies on a step of five between 10 and 100. It is not simply the rounded sum:
    // 20 + 39 = 59 ends at 55, while a credit of only 2.5 still lifts 50 to 55.
    EXPECT_EQ(g.tonnageLimit, c.newLimit) << c.what;
  }
}

TEST(MpRoundBonus, SalvageAndHeavyChassis) {
  Tree tree("round2 (table (1 1 1 1 1 1 1 1) salvage (trovs (kestrune graveholt) weapons ((AC5 sphere))))");
  CQMultiplayerGame g(nullptr);
  g.AddPlayer(1, "Tesk Marrow");
  g.AddPlayer(2, "Ilsa Brane");
  g.rounds = 4;
  g.tonnageLimit = 60;
  // Put in before the bonus to show that the weight check covers the whole pool, not just the
  // chassis added by this round.
  g.salvagePool.AddChassis(TrovLibFindChassis("harrowdane"));  // 80 tons, won earlier
  // The round index counts from zero, so 1 reads "round2". Salvage is handed out even though the
  // award of 0 gives no credit.
  g.ApplyRoundBonusFrom(tree.root, 0, 1);  // award 0: no credit, no change of the limit
  EXPECT_FLOAT_EQ(g.tonnageCredit, 0.0f);
  EXPECT_EQ(g.tonnageLimit, 60);
  EXPECT_EQ(chassisCount(g.salvagePool, "kestrune"), 1) << "50 tons: kept";
  EXPECT_EQ(chassisCount(g.salvagePool, "graveholt"), 0) << "heavier than the limit";
  EXPECT_EQ(chassisCount(g.salvagePool, "harrowdane"), 0);
  EXPECT_EQ(g.salvagePool.Count(), 2) << "the chassis and the weapon";

  // The last round of the series pays nothing.
  CQMultiplayerGame last(nullptr);
  last.rounds = 3;
  last.salvageAward = 6;
  // Index 3 is not below the series' 3 rounds, so even the highest award, 6, leaves credit, limit
  // and pool at their starting values.
  last.ApplyRoundBonusFrom(tree.root, 0, 3);
  EXPECT_FLOAT_EQ(last.tonnageCredit, 0.0f);
  EXPECT_EQ(last.tonnageLimit, 90);
  EXPECT_EQ(last.salvagePool.Count(), 0);
}

// The table file found through the reader's search path, or missing.
class MpRoundFile : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The directory exists in both tests, so the missing-file case lacks nothing but the file
    // itself.
    std::filesystem::create_directories(tree.data() / "common" / "qrdr");
    qRdrInitPath("..\\data\\common\\qrdr");
    for (int i = 0; i < 2; ++i) game.AddPlayer(DPID(1 + i), "p");
    game.rounds = 3;
    game.salvageAward = 2;
  }
  void TearDown() override {
    // The reader's paths are dropped before the base class takes down the tree they point into.
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
  CQMultiplayerGame game{nullptr};
};

TEST_F(MpRoundFile, ReadsTheRoundJustPlayed) {
  tree.write("data/common/qrdr/mprounds.qrd",
             "round2 (table (4 1 1 1 1 1 1 1) salvage (trovs (kestrune)))\ndefault (table (2 1 1 1 1 1 1 1))\n");
  game.ApplyRoundBonus(0, 1);  // after the second round
  // First table value 4 with award 2: 4 * 2 / 2 = 4.
  EXPECT_FLOAT_EQ(game.tonnageCredit, 4.0f);
  EXPECT_EQ(chassisCount(game.salvagePool, "kestrune"), 1);
  game.ApplyRoundBonus(0, 0);  // after the first: the default section
  // Credit adds up over the rounds: the default section gives 2 * 2 / 2 = 2 on top of the 4 from
  // before.
  EXPECT_FLOAT_EQ(game.tonnageCredit, 6.0f);
}

TEST_F(MpRoundFile, MissingFileGivesTheBuiltInTable) {
  game.ApplyRoundBonus(0, 0);
  // The built-in table starts with 70, so award 2 gives 70 * 2 / 2.
  EXPECT_FLOAT_EQ(game.tonnageCredit, 70.0f);
  EXPECT_EQ(game.salvagePool.Count(), 0);
}

TEST(MpRoundBonus, NewSeries) {
  CQMultiplayerGame g(nullptr);
  g.tonnageLimit = 65;
  g.items.AddChassis(TrovLibFindChassis("kestrune"));
  g.salvagePool.AddChassis(TrovLibFindChassis("kestrune"));
  // With true the items already owned survive and the credit is 0. With false the items go and the
  // credit becomes the full tonnage limit, 65. The salvage pool is emptied by the first call
  // already.
  g.ResetForNewSeries(true);
  EXPECT_EQ(g.items.Count(), 1);
  EXPECT_EQ(g.salvagePool.Count(), 0);
  EXPECT_FLOAT_EQ(g.GetTonnageCredit(), 0.0f);
  g.ResetForNewSeries(false);
  EXPECT_EQ(g.items.Count(), 0);
  EXPECT_FLOAT_EQ(g.GetTonnageCredit(), 65.0f);
}

}  // namespace
