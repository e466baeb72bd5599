// Reader files: their names, shared loading by use count, records by index
// and name, and the edit cache that keeps only differences from the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReaderFile.h"
#include "qerr.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

// A record holding one integer, parsed from a record node "(n)".
struct NumberRecord : CQFileRecord {
  explicit NumberRecord(int32_t v = 0) : value(v) {}
  CQFileRecord* Clone() const override { return new NumberRecord(value); }
  // The cast is unchecked, so both sides must be NumberRecords. That holds as long as records of
  // one file are compared only with each other.
  bool Equals(const CQFileRecord& other) const override {
    return value == static_cast<const NumberRecord&>(other).value;
  }
  void CopyFrom(const CQFileRecord& other) override { value = static_cast<const NumberRecord&>(other).value; }
  int32_t value;
};

class NumberFile : public CQRecordFile {
 public:
  explicit NumberFile(const char* name, int32_t recordStart = 0, bool quiet = true)
      : CQRecordFile(name, 128, recordStart, quiet, new NumberRecord) {}
  CQFileRecord* ParseRecord(CQFileRecord* into, QRdrNode* node, const char*) override {
    // The elements of a list start at index 1, so "(5)" keeps its integer in list[1] and "()"
    // fails the size test. Anything but a list with a leading integer yields null instead of a
    // record.
    if (!node || node->type != kQRdrList || qRdrListSize(node) < 2 || node->value.list[1].type != kQRdrInt)
      return nullptr;
    static_cast<NumberRecord*>(into)->value = node->value.list[1].value.i;
    return into;
  }
  void OnLoaded() override { ++loads; }
  int loads = 0;
};

// -999 stands for a null record; the tests store only small positive values, so the two can't be
// confused.
int32_t valueOf(const CQFileRecord* record) {
  return record ? static_cast<const NumberRecord*>(record)->value : -999;
}

QRdrNode* parse(const std::string& text) { return qRdrParseMemory("test", text.data(), text.size()); }

// Only the last suffix is cut, so "a.b.txt" becomes "a.b.qrd", and dots in the folder part don't
// count as one. The match is case-sensitive: "aiv.QRD" gets the wrong-suffix report, while an
// exact ".qrd" is merely called ignored.
TEST(ReaderFileName, SuffixIsReplacedByQrdAndReported) {
  struct Case {
    const char* name;
    const char* fileName;
    const char* report;  // "" when nothing is reported
  } cases[] = {
      {"aiv", "aiv.qrd", ""},
      {"aiv.qrd", "aiv.qrd", "aiv.qrd: suffix is ignored"},
      {"aiv.txt", "aiv.qrd", "aiv.txt: suffix should be \".qrd\" or nothing"},
      {"aiv.QRD", "aiv.qrd", "aiv.QRD: suffix should be \".qrd\" or nothing"},
      {"..\\data\\aiv", "..\\data\\aiv.qrd", ""},
      {"a.b.txt", "a.b.qrd", "a.b.txt: suffix should be \".qrd\" or nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or a report left by the case before would show up where none is
    // expected.
    qErrBuffer[0] = '\0';
    // The file is quiet, yet suffix reports still arrive; being quiet silences the failed read, as
    // the loading tests show.
    CQReaderFile file(c.name, 128, 0, true);
    EXPECT_STREQ(file.FileName(), c.fileName);
    EXPECT_STREQ(qErrBuffer, c.report);
  }
}

class ReaderFileLoading : public trovtest::HeadlessTest {};

// Acquire answers 1 for the call that loads and Release 1 for the call that unloads; the calls in
// between answer 0. The fifth step releases a file without users: the count stays at 0 instead of
// going negative, so the next Acquire loads again.
TEST_F(ReaderFileLoading, FirstUserLoadsAndLastUserUnloads) {
  tree.write("game/aiv.qrd", "(a (1) b (2))");
  NumberFile file("aiv");
  struct Step {
    bool acquire;
    int answer;
    bool loaded;
    int32_t users;
  } steps[] = {
      {true, 1, true, 1}, {true, 0, true, 2}, {false, 0, true, 1}, {false, 1, false, 0},
      {false, 0, false, 0}, {true, 1, true, 1}, {false, 1, false, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++);
    EXPECT_EQ(s.acquire ? file.Acquire() : file.Release(), s.answer);
    EXPECT_EQ(file.IsLoaded(), s.loaded);
    EXPECT_EQ(file.UseCount(), s.users);
  }
  // Steps 0 and 5 each take the count from 0 to 1 and load; the Acquire in step 1 shares the
  // loaded file.
  EXPECT_EQ(file.loads, 2);
  // The last step unloaded the file, but the folder it was found in is still known, with a
  // trailing slash.
  ASSERT_NE(file.GetFolder(), nullptr);
  EXPECT_EQ(std::string(file.GetFolder()), tree.game().string() + "/");
}

// A count held in a signed byte would wrap after 127. With 200 users, 199 releases must leave one
// user and the file loaded, and only the 200th unloads it.
TEST_F(ReaderFileLoading, UsersBeyondTheHundredAndTwentyEighthAreCounted) {
  tree.write("game/aiv.qrd", "(a (1))");
  NumberFile file("aiv");
  for (int i = 0; i < 200; ++i) file.Acquire();
  for (int i = 0; i < 199; ++i) ASSERT_EQ(file.Release(), 0);
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_EQ(file.GetRecordCount(), 1);
  EXPECT_EQ(file.Release(), 1);
  EXPECT_FALSE(file.IsLoaded());
}

// A failed Acquire answers 0, just like one that shares a loaded file, so a caller has to ask
// IsLoaded to tell them apart. Lookups on the unloaded file answer null or 0.
TEST_F(ReaderFileLoading, AnUnreadableFileStaysUnloadedAndIsReportedUnlessQuiet) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "loud");
    qErrBuffer[0] = '\0';
    NumberFile file("missing", 0, quiet);
    EXPECT_EQ(file.Acquire(), 0);
    EXPECT_FALSE(file.IsLoaded());
    EXPECT_EQ(file.GetRecordCount(), 0);
    EXPECT_EQ(file.GetRecordByName("a"), nullptr);
    EXPECT_EQ(file.GetFolder(), nullptr);
    EXPECT_STREQ(qErrBuffer, quiet ? "" : "Couldn't read missing.qrd");
    EXPECT_EQ(file.Release(), 0);
  }
}

// recordStart skips that many leading elements: with 1, "(hdr a (1) b (2))" has "a" at index 0. A
// start past the end, as in "(hdr)" with 5, gives a count of 0, not a negative one.
TEST(ReaderFileRecords, RecordsComeOnlyFromOneTopLevelList) {
  struct Case {
    const char* text;
    int32_t recordStart;
    int32_t count;
    int32_t index;             // a record to look at
    const char* name;          // its name, null when out of range
  } cases[] = {
      {"(a (1) b (2))", 0, 2, 1, "b"},
      {"(a (1) b (2))", 0, 2, 0, "a"},
      {"(a (1) b (2))", 0, 2, 2, nullptr},
      {"(a (1) b (2))", 0, 2, -1, nullptr},
      {"(a (1)) (b (2))", 0, 0, 0, nullptr},
      {"a (1)", 0, 0, 0, nullptr},
      {"(a (1) b)", 0, 1, 1, nullptr},  // a name without its record
      {"(hdr a (1) b (2))", 1, 2, 0, "a"},
      {"(hdr)", 5, 0, 0, nullptr},
      {"()", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NumberFile file("t", c.recordStart);
    // An adopted tree serves records at once, without an Acquire or a file on disk.
    file.AdoptTree(parse(c.text));
    EXPECT_EQ(file.GetRecordCount(), c.count);
    const char* name = "unset";
    QRdrNode* node = file.GetRecord(c.index, &name);
    if (!c.name) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(node->type, kQRdrList);
  }
}

class EditCache : public ::testing::Test {
 protected:
  void SetUp() override { file.AdoptTree(parse("(a (1) b (2))")); }
  // Lists the cached names, marking a null entry, which stands for a deleted record, as "b=null".
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [name, record] : file.EditCache()) out.push_back(name + (record ? "" : "=null"));
    return out;
  }
  NumberFile file{"t"};
};

TEST_F(EditCache, KeepsOnlyDifferencesFromTheFile) {
  struct Step {
    const char* name;
    int32_t value;  // -1 stores null
    std::vector<std::string> cache;
    int32_t standing;  // what GetRecordByName answers afterwards (-999 null)
  } steps[] = {
      {"a", 1, {}, 1},                         // equal to the file's record: nothing kept
      {"a", 5, {"a"}, 5},                      // an edit
      {"a", 6, {"a"}, 6},                      // the edit changes
      {"a", 1, {}, 1},                         // back to the file's record
      {"b", -1, {"b=null"}, -999},             // deleted from the file
      {"b", 2, {}, 2},                         // restored
      {"z", 9, {"b", "z"}, 9},                 // (after the b edit below) a new record
      {"z", -1, {"b"}, -999},                  // a new record deleted: no trace left
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.name << " <- " << s.value);
    // The step before restored "b", so it is edited again here. The new record "z" then has to
    // come and go without disturbing an unrelated edit.
    if (std::string(s.name) == "z" && s.value == 9) file.StoreRecord("b", std::make_unique<NumberRecord>(3).get());
    NumberRecord record(s.value);
    file.StoreRecord(s.name, s.value < 0 ? nullptr : &record);
    EXPECT_EQ(names(), s.cache);
    EXPECT_EQ(file.IsModified(), !s.cache.empty());
    // Checked before the lookup below, so it shows that StoreRecord itself leaves the standing
    // record in LastRecord.
    EXPECT_EQ(valueOf(file.LastRecord()), s.standing);
    EXPECT_EQ(valueOf(file.GetRecordByName(s.name)), s.standing);
  }
}

TEST_F(EditCache, IndexLookupsSeeEditsAndUnloadDropsThem) {
  NumberRecord seven(7);
  file.StoreRecord("b", &seven);
  file.StoreRecord("a", nullptr);
  const char* name = nullptr;
  // A deleted record keeps its index and still reports its name, so the records after it don't
  // move up.
  EXPECT_EQ(file.GetRecordAt(0, &name), nullptr);  // deleted
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(valueOf(file.GetRecordAt(1, &name)), 7);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(file.GetRecordAt(2, &name), nullptr);
  // The cache holds its own copies.
  seven.value = 8;
  EXPECT_EQ(valueOf(file.GetRecordByName("b")), 7);
  // Unload answers 1 for an adopted tree too, though nobody acquired the file.
  EXPECT_EQ(file.Unload(), 1);
  EXPECT_TRUE(file.EditCache().empty());
  EXPECT_FALSE(file.IsModified());
}

}  // namespace
