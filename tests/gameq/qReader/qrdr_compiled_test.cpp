// The compiled form: equal to the text it was made from, read from archives
// in preference to files on disk, and refused when its counts or lengths do
// not fit the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrdr.h"
#include "qutl_path.h"
#include "qutl_qar.h"
#include "trov_test.h"

namespace {

// Checks the compiled form from two sides: byte buffers handed straight to the reader, and
// archives found through the file lookup. Buffers come either from compileText, which parses a
// text and compiles its tree, or from words, which lays out nodes by hand so that counts and
// lengths can be wrong on purpose. The archive tests write their archives first, then open them
// into the reader's shared registry, where later reads by name find them. That registry and the
// search paths outlive a single call, so the fixture clears them after each test.
std::vector<uint8_t> compileText(const std::string& text) {
  QRdrNode* root = qRdrParseMemory("t.qrd", text.data(), text.size());
  EXPECT_NE(root, nullptr) << text;
  std::vector<uint8_t> out;
  EXPECT_TRUE(qRdrCompile(root, &out));
  qRdrFree(root);
  return out;
}

// Lowest byte first, whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> v;
  for (uint32_t w : ws) put32(&v, w);
  return v;
}

TEST(ReaderCompiled, ReadsBackEqualToTheText) {
  const char* texts[] = {
      "",
      "(a 1) (b 2.5) (c \"with blank\")",
      "(nested (deeper (deepest -7 1e-3 \"\")))",
      "x y z 0 -2147483648 2147483647 3.4e38",
      "(() (()) ((())))",
  };
  for (const char* text : texts) {
    std::string s = text;
    QRdrNode* parsed = qRdrParseMemory("t.qrd", s.data(), s.size());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qRdrCompile(parsed, &bytes));
    QRdrNode* read = qRdrReadCompiled("t.bin", bytes.data(), bytes.size());
    ASSERT_NE(read, nullptr) << text;
    EXPECT_TRUE(qRdrEqual(parsed, read)) << text;
    // Comparing the dumps as well keeps the test from resting on qRdrEqual alone.
    EXPECT_EQ(qRdrDump(parsed), qRdrDump(read)) << text;
    qRdrFree(parsed);
    qRdrFree(read);
  }
}

TEST(ReaderCompiled, LayoutIsTypeThenBody) {
  // A list stores its item count plus one. So 4, 2 is the root with one item, and 4, 3 the inner
  // list with two. 3, 1 is a string of length 1, whose single byte follows without padding or
  // terminator, which leaves the last node, 1, 1 (int 1), unaligned.
  EXPECT_EQ(compileText("(a 1)"), [] {
    std::vector<uint8_t> v = words({4, 2, 4, 3, 3, 1});
    v.push_back('a');
    auto tail = words({1, 1});
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  }());
  // A list with C = 1 is an empty list.
  std::vector<uint8_t> empty = words({4, 1});
  QRdrNode* root = qRdrReadCompiled("e", empty.data(), empty.size());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(qRdrDump(root), "0 list 0\n");
  qRdrFree(root);
}

// The offset in a message is where reading stopped, after the words already taken. In "bad item"
// the root takes bytes 0 to 7 and the int 8 to 15; type 7 and its body word end at 24. Counts and
// lengths are read as signed, so 0xFFFFFFFF is reported as -1. A count is checked against the
// bytes left before any item is read: "items missing" announces two items, which need at least 16
// bytes, but has 8, and so fails at offset 8 already.
TEST(ReaderCompiled, BadCountsAndLengthsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "c(offset 0): the compiled data ends inside a node"},
      {"type only", words({1}), "c(offset 4): the compiled data ends inside a node"},
      {"unknown type", words({9, 0}), "c(offset 8): unknown node type 9"},
      {"negative length", words({3, 0xFFFFFFFFu}), "c(offset 8): string length -1 does not fit the data"},
      {"length past the end", words({3, 5, 0x41414141}), "c(offset 8): string length 5 does not fit the data"},
      {"zero count", words({4, 0}), "c(offset 8): list count 0 does not fit the data"},
      {"negative count", words({4, 0x80000000u}), "c(offset 8): list count -2147483648 does not fit the data"},
      {"huge count", words({4, 0x7FFFFFFF, 1, 1}), "c(offset 8): list count 2147483647 does not fit the data"},
      {"items missing", words({4, 3, 1, 1}), "c(offset 8): list count 3 does not fit the data"},
      {"bad item", words({4, 3, 1, 1, 7, 0}), "c(offset 24): unknown node type 7"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(qRdrReadCompiled("c", c.bytes.data(), c.bytes.size()), nullptr) << c.what;
    // Comparing the whole output also proves that the message is printed once, with nothing around
    // it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + "\n") << c.what;
  }
  std::vector<uint8_t> deep;
  // Each pair 4, 2 is a list with one item, the next pair, so this makes 300 nested lists around
  // one int. All the counts fit the data, which leaves the depth limit as the only reason to
  // refuse.
  for (int i = 0; i < 300; ++i) {
    auto w = words({4, 2});
    deep.insert(deep.end(), w.begin(), w.end());
  }
  auto leaf = words({1, 0});
  deep.insert(deep.end(), leaf.begin(), leaf.end());
  testing::internal::CaptureStderr();
  EXPECT_EQ(qRdrReadCompiled("d", deep.data(), deep.size()), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(qRdrLastError()).find("nested deeper than 256"), std::string::npos);
}

class ReaderArchives : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    qRdrShutdownPaths();
    // The 1 closes the current archive too; with 0 it would stay open.
    qRdrCloseArchives(1);
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the calling test. The archive is closed before
  // the reader opens it.
  void writeArchive(const char* file, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    CQArchive ar;
    ASSERT_EQ(ar.Create(file), 1);
    for (auto& e : entries)
      ASSERT_EQ(ar.AddEntry(e.first.c_str(), e.second.data(), static_cast<int32_t>(e.second.size())), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
};

TEST_F(ReaderArchives, AnArchivedFileWinsOverTheFileOnDisk) {
  tree.write("data/x/foo.qrd", "(where disk)");
  writeArchive("data.qbd", {{"foo.qrd", compileText("(where archive)")}});
  ASSERT_NE(qRdrOpenArchive("data.qbd", 1), nullptr);
  // Archive entries are matched by file name alone, without folder or case: this path finds the
  // entry foo.qrd.
  QRdrNode* t = qRdrReadFile("..\\data\\x\\FOO.QRD", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(qRdrGetString(t, "where"), "archive");
  qRdrFree(t);
  // With no archive open, the same call falls through to the file on disk.
  qRdrCloseArchives(1);
  t = qRdrReadFile("..\\data\\x\\FOO.QRD", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(qRdrGetString(t, "where"), "disk");
  qRdrFree(t);
}

TEST_F(ReaderArchives, AnEntryIsReadNoFurtherThanItsOwnBytes) {
  // The first entry claims a list of two items but holds one; the next
  // entry's bytes would complete it.
  std::vector<uint8_t> shortList = words({4, 3, 1, 5});
  writeArchive("cut.qbd", {{"cut.qrd", shortList}, {"next.qrd", words({1, 6})}});
  ASSERT_NE(qRdrOpenArchive("cut.qbd", 0), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qRdrReadFile("cut.qrd", nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cut.qbd(cut.qrd)(offset 8): list count 3 does not fit the data\n");
  QRdrNode* t = qRdrReadFile("next.qrd", nullptr);  // the archive stays usable
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(qRdrDump(t), "0 int 6\n");
  qRdrFree(t);
}

TEST_F(ReaderArchives, RegistryKeepsArchivesInOrder) {
  writeArchive("a.qbd", {{"same.qrd", compileText("from a")}});
  writeArchive("b.qbd", {{"same.qrd", compileText("from b")}, {"b.qrd", compileText("only b")}});
  writeArchive("c.qbd", {{"c.qrd", compileText("only c")}});
  CQArchive* a = qRdrOpenArchive("a.qbd", 0);
  // The 1 makes b the current archive; opening c with 0 afterwards does not change that.
  CQArchive* b = qRdrOpenArchive("b.qbd", 1);
  CQArchive* c = qRdrOpenArchive("c.qbd", 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(qRdrOpenArchive("missing.qbd", 0), nullptr);
  EXPECT_EQ(qRdrFiles().Archives().size(), 3u);
  // Both a and b hold this name. The archive opened first wins, even though b is the current one.
  QRdrNode* t = qRdrReadFile("same.qrd", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(qRdrDump(t), "0 list 2\n1 string \"from\"\n1 string \"a\"\n");
  qRdrFree(t);
  EXPECT_NE(qRdrFindInArchives("C.QRD"), kPlatFileInvalid);
  EXPECT_EQ(qRdrFindInArchives("none.qrd"), kPlatFileInvalid);

  qRdrCloseArchives(0);  // all but the current one
  ASSERT_EQ(qRdrFiles().Archives().size(), 1u);
  EXPECT_EQ(qRdrFiles().Archives()[0], b);
  EXPECT_EQ(qRdrFiles().Current(), b);
  // Closing the current archive also clears Current, so no pointer to a closed archive is left
  // behind.
  EXPECT_EQ(qRdrCloseArchive(b), 0);
  EXPECT_EQ(qRdrFiles().Current(), nullptr);
  EXPECT_TRUE(qRdrFiles().Archives().empty());
}

TEST_F(ReaderArchives, SearchPathsFollowInitSetAndAdd) {
  tree.write("data/one/f.qrd", "one ");
  tree.write("data/two/f.qrd", "two ");
  tree.write("game/f.qrd", "");  // the file at the path itself wins
  EXPECT_STREQ(qRdrFindFile("f.qrd", nullptr), "f.qrd");
  qRdrInitPath("..\\data\\one");
  qRdrInitPath("..\\data\\two");  // only the first call counts
  // There is no folder x, so the lookup drops it and tries the bare file name in the search
  // folders.
  EXPECT_STREQ(qRdrFindFile("x\\f.qrd", nullptr), "..\\data\\one\\f.qrd");
  // An added folder is searched before those already there, so two now hides one.
  qRdrAddPath("..\\data\\two");
  EXPECT_STREQ(qRdrFindFile("x\\f.qrd", nullptr), "..\\data\\two\\f.qrd");
  qRdrSetPath("..\\data\\one");
  EXPECT_STREQ(qRdrFindFile("x\\f.qrd", nullptr), "..\\data\\one\\f.qrd");
  // Folders passed with the call come before the reader's own.
  EXPECT_STREQ(qRdrFindFile("x\\f.qrd", "..\\data\\two"), "..\\data\\two\\f.qrd");
  qRdrShutdownPaths();
  EXPECT_EQ(qRdrFiles().Paths(), nullptr);
  qRdrInitPath("..\\data\\two");  // allowed again after the shut-down
  // Freeing the default path list does not take away the folder set by qRdrInitPath.
  qUtlPathListFreeDefault();
  EXPECT_STREQ(qRdrFindFile("x\\f.qrd", nullptr), "..\\data\\two\\f.qrd");
}

}  // namespace
