// Path lists: order, the default list every search falls back to, joins, and
// the small file helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qutl_path.h"
#include "trov_test.h"

namespace {

// Runs the path list functions on a small tree of folders that the fixture writes before each
// test, and compares either the order of a list's folders or the path that a search returns. The
// default list is shared state: folders given to a list are remembered there as well, so a search
// that misses in its own list can still hit. The fixture therefore frees it after each test, or
// folders from one test would answer searches in the next.
std::vector<std::string> folders(QList* list) {
  std::vector<std::string> out;
  if (!list || !list->head) return out;
  QListNode* node = list->head;
  // The nodes form a ring with no null at the end, so the test comes after the step: the head is
  // taken once, and meeting it again ends the walk.
  do {
    out.push_back(static_cast<const char*>(node->data));
    node = node->next;
  } while (node != list->head);
  return out;
}

class PathList : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    tree.write("game/a/one.qrd", "a");
    tree.write("game/b/one.qrd", "b");
    tree.write("game/x/only.qrd", "x");
    tree.write("data/common/qrdr/data.qrd", "d");
  }
  void TearDown() override {
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_F(PathList, LaterFoldersComeFirstAndDuplicatesAreSkipped) {
  // a goes in, b goes in ahead of it, missing has no folder on disk and the last semicolons
  // enclose nothing, which leaves b, a.
  QList* list = qUtlPathListNew("a;b;missing;;");
  EXPECT_EQ(folders(list), (std::vector<std::string>{"b", "a"}));
  qUtlPathListAdd(list, "a");
  EXPECT_EQ(folders(list), (std::vector<std::string>{"b", "a"}));
  qUtlPathListAdd(list, "x");
  EXPECT_EQ(folders(list), (std::vector<std::string>{"x", "b", "a"}));
  // Only the file part is searched for. Both folders hold one.qrd, so the order decides and b
  // wins.
  EXPECT_STREQ(qUtlPathListFind(list, "..\\anything\\one.qrd"), "b\\one.qrd");
  qUtlPathListFree(list);
}

TEST_F(PathList, AllMissingGivesAnEmptyList) {
  QList* list = qUtlPathListNew("nope;nada");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(qUtlPathListFind(list, "one.qrd"), nullptr);
  qUtlPathListFree(list);
}

TEST_F(PathList, TheDefaultListRemembersEveryFolder) {
  QList* x = qUtlPathListNew("x");
  // Freeing a list takes nothing out of the default list.
  qUtlPathListFree(x);
  EXPECT_EQ(folders(qUtlPathListDefault()), (std::vector<std::string>{"x"}));
  QList* other = qUtlPathListNew("a");
  EXPECT_STREQ(qUtlPathListFind(other, "only.qrd"), "x\\only.qrd");  // found through the default list
  // A null list searches the default list alone, where a now stands before x.
  EXPECT_STREQ(qUtlPathListFind(nullptr, "one.qrd"), "a\\one.qrd");
  qUtlPathListFree(other);
  EXPECT_EQ(qUtlPathListClear(nullptr), 0);
  EXPECT_EQ(qUtlPathListDefault()->count, 0);
  EXPECT_EQ(qUtlPathListFind(nullptr, "only.qrd"), nullptr);
}

TEST_F(PathList, TrailingBackslashIsDroppedFromTheFolderThatWins) {
  QList* list = qUtlPathListNew("..\\data\\common\\qrdr\\");
  const char* found = qUtlPathListFind(list, "c:\\elsewhere\\data.qrd");
  EXPECT_STREQ(found, "..\\data\\common\\qrdr\\data.qrd");
  // Read after the search: the stored folder has lost its backslash, and the join above has just
  // one.
  EXPECT_EQ(folders(list), (std::vector<std::string>{"..\\data\\common\\qrdr"}));
  qUtlPathListFree(list);
}

TEST_F(PathList, OverlongJoinsAreNoHit) {
  QList* list = qUtlPathListNew("a");
  std::string name(2000, 'q');
  EXPECT_EQ(qUtlPathListFind(list, name.c_str()), nullptr);
  qUtlPathListFree(list);
}

TEST_F(PathList, OpenFallsBackToThePathItself) {
  QList* list = qUtlPathListNew("x");
  FILE* f = qUtlPathListOpen(list, "only.qrd", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qUtlFileSize(f), 1);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  f = qUtlPathListOpen(list, "a\\one.qrd", "rb");  // not in the list: opened as given
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Both the search and the attempt on the bare name miss.
  EXPECT_EQ(qUtlPathListOpen(list, "none.qrd", "rb"), nullptr);
  EXPECT_EQ(qUtlFileSize(nullptr), 0);
  qUtlPathListFree(list);
}

TEST_F(PathList, FileHelpers) {
  EXPECT_EQ(qUtlFileExists("a\\one.qrd"), 1);
  EXPECT_EQ(qUtlFileExists("A\\ONE.QRD"), 1);
  EXPECT_EQ(qUtlFileExists("a\\two.qrd"), 0);
  EXPECT_EQ(qUtlFileExists(nullptr), 0);
  EXPECT_STREQ(qUtlPathFilePart("..\\data\\x\\foo.qrd"), "foo.qrd");
  // A drive's colon ends the folder part just as a backslash does.
  EXPECT_STREQ(qUtlPathFilePart("c:foo.qrd"), "foo.qrd");
  EXPECT_STREQ(qUtlPathFilePart("foo"), "foo");
  // C:\ is the game tree's root, a fixed drive.
  EXPECT_STREQ(qUtlFindOnDrives(3, "game\\a\\one.qrd"), "C:\\game\\a\\one.qrd");
  EXPECT_EQ(qUtlFindOnDrives(5, "game\\a\\one.qrd"), nullptr);
  EXPECT_EQ(qUtlFindOnDrives(3, "game\\none"), nullptr);
}

}  // namespace
