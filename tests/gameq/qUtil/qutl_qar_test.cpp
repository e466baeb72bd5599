// CRC-32, length-prefixed strings and archive files: layout, round trip,
// lookups and the refusal of damaged archives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_limit.h"
#include "qutl_qar.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Checks the CRC, the archive class and the length-prefixed strings by writing real files below
// the game folder and reading them back. Archives are made in two ways: through CQArchive, which
// puts entry data first and adds the directory and trailer on Close, and by rawArchive, which
// builds the same layout by hand so that a single field can be wrong. An archive must be closed
// with success before it can be opened again, since Open relies on the trailer at the end. The CRC
// of a whole string, started at 0, serves as the expected checksum.
uint32_t crcOf(const std::string& s) {
  uint32_t crc = 0;
  return qUtlCrc32(&crc, s.data(), static_cast<int32_t>(s.size()));
}

// The common reflected CRC-32 gives 0xCBF43926 for 123456789, so a library routine for that
// variant cannot replace this one without making existing archives fail their check.
TEST(Crc32, KnownValues) {
  struct Case {
    std::string data;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0x89A1897Fu},
      {"abc", 0x2C17398Cu},
      {std::string(1, '\0'), 0},  // start 0, no final xor: zeros stay zero
  };
  for (const Case& c : cases) EXPECT_EQ(crcOf(c.data), c.crc) << c.data;
}

TEST(Crc32, ContinuesAcrossCalls) {
  uint32_t crc = 0;
  // The running value lives in the caller's variable, so two pieces must give the same result as
  // 123456789 in one call.
  qUtlCrc32(&crc, "1234", 4);
  qUtlCrc32(&crc, "56789", 5);
  EXPECT_EQ(crc, 0x89A1897Fu);
  qUtlCrc32(&crc, "x", 0);  // a length of 0 or less changes nothing
  qUtlCrc32(&crc, "x", -3);
  EXPECT_EQ(crc, 0x89A1897Fu);
}

void put32(std::string* s, uint32_t v) {
  // Low byte first whatever the host's order: 0x89A1897F becomes 7F 89 A1 89.
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

// An archive assembled by hand, so damaged variants can be made.
struct RawEntry {
  // Signed, so that the damaged cases can hold negative values.
  int32_t offset, size;
  std::string name;
};
// Each directory record takes 4 + 4 + 64 + 4 + 72 = 148 bytes and the trailer 12, so ten bytes of
// data with one entry make 170. Version, count and checksum are written as given and not derived
// from the entries, which lets a caller make them disagree.
std::string rawArchive(const std::string& data, const std::vector<RawEntry>& entries, int32_t version,
                       int32_t count, uint32_t checksum) {
  std::string s = data;
  for (const RawEntry& e : entries) {
    put32(&s, static_cast<uint32_t>(e.offset));
    put32(&s, static_cast<uint32_t>(e.size));
    std::string name = e.name;
    // Pads a short name with zeros and cuts a long one, so the record keeps its fixed width.
    name.resize(64, '\0');
    s += name;
    // Flags of 0 mark the comment and time that follow as not valid, so they can stay zero.
    put32(&s, 0);
    s += std::string(64 + 8, '\0');
  }
  put32(&s, static_cast<uint32_t>(version));
  put32(&s, static_cast<uint32_t>(count));
  put32(&s, checksum);
  return s;
}

class Archive : public trovtest::HeadlessTest {
 protected:
  fs::path game(const char* name) const { return tree.game() / name; }
};

TEST_F(Archive, TwoEntriesLayOutAsDocumented) {
  std::string ten(10, 'a'), twenty(20, 'b');
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("two.qbd"), 1);
    EXPECT_EQ(ar.AddEntry("first", ten.data(), 10), 1);
    QFileTime t{0x11223344u, 0x01D00000u};
    EXPECT_EQ(ar.AddEntry("second", twenty.data(), 20, "a comment", &t), 1);
    EXPECT_EQ(ar.Close(), 1);
  }
  std::string bytes = trovtest::readFile(game("two.qbd"));
  // 30 bytes of data, two records of 148 and a trailer of 12 make 338.
  ASSERT_EQ(bytes.size(), 338u);
  auto le = [&](size_t at) {
    uint32_t v;
    // Copied because offsets such as 30 are not aligned for a 32-bit read. The bytes are taken in
    // host order, so these checks expect a little-endian machine.
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // Directory at 30, trailer at 326: version 2, two entries, the CRC of all data.
  EXPECT_EQ(le(30), 0u);
  EXPECT_EQ(le(34), 10u);
  EXPECT_EQ(bytes.substr(38, 6), std::string("first\0", 6));
  // The second record starts at 30 + 148 = 178, and its data begins where the first entry's ten
  // bytes end.
  EXPECT_EQ(le(30 + 148), 10u);
  EXPECT_EQ(le(30 + 148 + 4), 20u);
  EXPECT_EQ(le(30 + 148 + 72), 2u);  // comment and time valid
  EXPECT_EQ(bytes.substr(30 + 148 + 76, 9), "a comment");
  // Inside a record the flags sit at 72, the comment at 76 and the time at 76 + 64 = 140.
  EXPECT_EQ(le(30 + 148 + 140), 0x11223344u);
  EXPECT_EQ(le(30 + 148 + 144), 0x01D00000u);
  EXPECT_EQ(le(326), 2u);
  EXPECT_EQ(le(330), 2u);
  EXPECT_EQ(le(334), crcOf(ten + twenty));
  EXPECT_EQ(le(30 + 72), 0u);  // no comment: flags 0

  CQArchive ar;
  ASSERT_EQ(ar.Open("two.qbd"), 1);
  EXPECT_EQ(ar.Count(), 2);
  EXPECT_EQ(ar.VerifyChecksum(), 1);
  std::string got(20, '\0');
  // Goes in as the room in the buffer; a value below the entry's size would be refused.
  uint32_t size = 20;
  EXPECT_EQ(ar.ReadEntry(1, got.data(), &size), kQArchiveOk);
  EXPECT_EQ(got, twenty);
  int32_t entrySize = 0;
  // The returned handle stands at the start of the entry's data, so a plain read gets it. The
  // handle stays with the archive, whose Close ends its use.
  PlatFile f = ar.SeekEntry(0, &entrySize);
  ASSERT_NE(f, kPlatFileInvalid);
  EXPECT_EQ(entrySize, 10);
  char first[10];
  uint32_t n = 0;
  ASSERT_TRUE(platFileRead(f, first, 10, &n));
  EXPECT_EQ(std::string(first, 10), ten);
  EXPECT_EQ(ar.Close(), 1);
  EXPECT_EQ(qUtlVerifyArchiveFile("two.qbd"), 1);
}

TEST_F(Archive, ReadEntryReportsSizesAndBadIndexes) {
  std::string hundred(100, 'x');
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("one.qbd"), 1);
    ASSERT_EQ(ar.AddEntry("readme", hundred.data(), 100), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
  CQArchive ar;
  ASSERT_EQ(ar.Open("one.qbd"), 1);
  EXPECT_EQ(ar.FindEntry("README"), 0);  // names match ignoring case
  EXPECT_EQ(ar.FindEntry("readme2"), -1);
  uint32_t size = 0;
  // A size of 0 is less than the 100 needed, so the call fails but stores 100. The next call
  // passes that 100 back and succeeds.
  EXPECT_EQ(ar.ReadEntry(0, nullptr, &size), kQArchiveBufferSmall);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(ar.ReadEntry(0, nullptr, &size), kQArchiveOk);  // a null buffer only reports the size
  EXPECT_EQ(ar.ReadEntry(1, nullptr, &size), kQArchiveBadIndex);
  EXPECT_EQ(ar.ReadEntry(-1, nullptr, &size), kQArchiveBadIndex);
  EXPECT_EQ(ar.SeekEntry(-1, nullptr), kPlatFileInvalid);
  EXPECT_EQ(ar.SeekEntry(1, nullptr), kPlatFileInvalid);
}

TEST_F(Archive, LongNamesAreCutTo64AndStayTerminated) {
  std::string seventy(70, 'n');
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("names.qbd"), 1);
    ASSERT_EQ(ar.AddEntry(seventy.c_str(), "x", 1), 1);
    ASSERT_EQ(ar.AddEntry("after", "y", 1), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
  std::string bytes = trovtest::readFile(game("names.qbd"));
  // The data is just x and y, so the directory starts at 2 and the first name 8 bytes later.
  EXPECT_EQ(bytes.substr(2 + 8, 64), std::string(64, 'n'));  // no terminator in the file
  CQArchive ar;
  ASSERT_EQ(ar.Open("names.qbd"), 1);
  // In memory a terminator follows the 64 characters, though the file has no room for one.
  EXPECT_EQ(std::strlen(ar.Entry(0)->name), 64u);
  // The name looked up is not cut to 64, so the full seventy characters no longer match their own
  // entry.
  EXPECT_EQ(ar.FindEntry(seventy.c_str()), -1);
  EXPECT_EQ(ar.FindEntry(std::string(64, 'N').c_str()), 0);
  EXPECT_EQ(ar.FindEntry("after"), 1);
}

TEST_F(Archive, EmptyArchiveIsAnEmptyFileAndDoesNotOpen) {
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("empty.qbd"), 1);
    // With no entries Close writes neither directory nor trailer, yet counts as a success.
    EXPECT_EQ(ar.Close(), 1);
  }
  EXPECT_EQ(fs::file_size(game("empty.qbd")), 0u);
  CQArchive ar;
  EXPECT_EQ(ar.Open("empty.qbd"), 0);

  // A bare trailer of 12 bytes is the smallest file that opens. Its checksum of 0 is the CRC of no
  // data.
  tree.write("game/trailer.qbd", rawArchive("", {}, 2, 0, 0));
  ASSERT_EQ(ar.Open("trailer.qbd"), 1);
  EXPECT_EQ(ar.Count(), 0);
  EXPECT_EQ(ar.VerifyChecksum(), 1);
}

TEST_F(Archive, ChangedDataFailsTheChecksum) {
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("sum.qbd"), 1);
    ASSERT_EQ(ar.AddEntry("a", "hello", 5), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
  EXPECT_EQ(qUtlVerifyArchiveFile("sum.qbd"), 1);
  std::string bytes = trovtest::readFile(game("sum.qbd"));
  // Turns the e of hello into E, one flipped bit. The directory and trailer stay whole, so only
  // the checksum can show the change.
  bytes[1] ^= 0x20;
  tree.write("game/sum.qbd", bytes);
  EXPECT_EQ(qUtlVerifyArchiveFile("sum.qbd"), 0);
  EXPECT_EQ(qUtlVerifyArchiveFile("missing.qbd"), 0);
}

TEST_F(Archive, DamagedArchivesAreRefusedAndLeaveTheObjectEmpty) {
  // The sound archive behind the cases is these ten bytes with one entry at offset 0 and size 10;
  // the cases then break one value at a time.
  const std::string data = "0123456789";
  const uint32_t sum = crcOf(data);
  // Eleven bytes are one short of a trailer. A count of 2 needs 2 * 148 + 12 = 308 bytes where the
  // file has 170, and the huge count times 148 does not fit 32 bits. Size 11 passes the data's end
  // by one. 5 + 0x7FFFFFFF overflows a signed 32-bit sum, so a bounds check that simply adds
  // offset and size could let it through.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"eleven bytes", std::string(11, '\0')},
      {"version 3", rawArchive(data, {{0, 10, "a"}}, 3, 1, sum)},
      {"negative count", rawArchive(data, {{0, 10, "a"}}, 2, -1, sum)},
      {"count past the file", rawArchive(data, {{0, 10, "a"}}, 2, 2, sum)},
      {"huge count", rawArchive(data, {{0, 10, "a"}}, 2, 0x7FFFFFFF, sum)},
      {"negative offset", rawArchive(data, {{-4, 10, "a"}}, 2, 1, sum)},
      {"negative size", rawArchive(data, {{0, -10, "a"}}, 2, 1, sum)},
      {"size past the data", rawArchive(data, {{0, 11, "a"}}, 2, 1, sum)},
      {"offset past the data", rawArchive(data, {{200, 1, "a"}}, 2, 1, sum)},
      {"size overflowing with offset", rawArchive(data, {{5, 0x7FFFFFFF, "a"}}, 2, 1, sum)},
  };
  for (const Case& c : cases) {
    tree.write("game/bad.qbd", c.bytes);
    CQArchive ar;
    EXPECT_EQ(ar.Open("bad.qbd"), 0) << c.what;
    EXPECT_EQ(ar.Handle(), kPlatFileInvalid) << c.what;
    EXPECT_EQ(ar.Count(), 0) << c.what;
    // The object was reset: a later Open of a good file really opens it.
    tree.write("game/good.qbd", rawArchive(data, {{0, 10, "a"}}, 2, 1, sum));
    EXPECT_EQ(ar.Open("good.qbd"), 1) << c.what;
    EXPECT_EQ(ar.Count(), 1) << c.what;
  }
}

TEST_F(Archive, OpenOfAMissingFileFails) {
  CQArchive ar;
  EXPECT_EQ(ar.Open("nothing.qbd"), 0);
  EXPECT_EQ(ar.Handle(), kPlatFileInvalid);
  EXPECT_EQ(ar.Open("..\\..\\..\\etc\\passwd"), 0);  // outside the game's folders
}

TEST_F(Archive, WritesThatFailAreReported) {
  // An archive opened for reading cannot take entries.
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("ro.qbd"), 1);
    ASSERT_EQ(ar.AddEntry("a", "1", 1), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
  CQArchive ar;
  ASSERT_EQ(ar.Open("ro.qbd"), 1);
  EXPECT_EQ(ar.AddEntry("b", "2", 1), 0);
  EXPECT_EQ(ar.Count(), 1);
  EXPECT_EQ(ar.Close(), 1);  // nothing was added, nothing to write

  CQArchive closed;
  // Neither created nor opened, so there is no file to write to.
  EXPECT_EQ(closed.AddEntry("a", "1", 1), 0);
  ASSERT_EQ(closed.Create("args.qbd"), 1);
  // Bad arguments are refused before they count as a failed write: Close still returns 1 below.
  EXPECT_EQ(closed.AddEntry("a", nullptr, 4), 0);
  EXPECT_EQ(closed.AddEntry("a", "1", -1), 0);
  EXPECT_EQ(closed.Close(), 1);
}

TEST_F(Archive, AFullDiskIsReportedAndEntriesWrittenBeforeItStay) {
  std::string kb(1000, 'k');
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("full.qbd"), 1);
    // Holds until the end of the block. Two entries reach 2000, which leaves 500 bytes for the
    // third.
    trovtest::FileSizeLimit limit(2500);
    EXPECT_EQ(ar.AddEntry("one", kb.data(), 1000), 1);
    EXPECT_EQ(ar.AddEntry("two", kb.data(), 1000), 1);
    EXPECT_EQ(ar.AddEntry("three", kb.data(), 1000), 0);  // only part of it fits
    EXPECT_EQ(ar.Count(), 2);
    // The directory and trailer need 2 * 148 + 12 = 308 bytes, which would fit after 2000. The
    // part of the third entry that was written has already filled the file to 2500, and they go
    // after it.
    EXPECT_EQ(ar.Close(), 0);  // neither does the directory
  }
  CQArchive ar;
  EXPECT_EQ(ar.Open("full.qbd"), 0);  // no trailer: not taken for an archive
  {
    CQArchive fits;
    ASSERT_EQ(fits.Create("fits.qbd"), 1);
    // 1000 + 148 + 12 = 1160, well below the limit.
    trovtest::FileSizeLimit limit(2500);
    EXPECT_EQ(fits.AddEntry("one", kb.data(), 1000), 1);
    EXPECT_EQ(fits.Close(), 1);
  }
  EXPECT_EQ(qUtlVerifyArchiveFile("fits.qbd"), 1);
}

// A writer returns the number of bytes it put into the file, or -1 on failure.
int32_t writeFive(PlatFile file, void*) {
  uint32_t put = 0;
  return platFileWrite(file, "12345", 5, &put) ? static_cast<int32_t>(put) : -1;
}
int32_t claimMore(PlatFile file, void*) {
  uint32_t put = 0;
  platFileWrite(file, "12", 2, &put);
  return 9;  // not what reached the file
}

TEST_F(Archive, AddEntryFromTakesTheWritersCount) {
  {
    CQArchive ar;
    ASSERT_EQ(ar.Create("from.qbd"), 1);
    EXPECT_EQ(ar.AddEntryFrom("five", writeFive, nullptr, "c", nullptr), 1);
    // Nine bytes are claimed and two arrived, so no entry is made, but the two bytes stay in the
    // file. The next entry starts at 5 + 2 = 7.
    EXPECT_EQ(ar.AddEntryFrom("liar", claimMore, nullptr), 0);
    EXPECT_EQ(ar.AddEntry("after", "z", 1), 1);
    ASSERT_EQ(ar.Close(), 1);
  }
  CQArchive ar;
  ASSERT_EQ(ar.Open("from.qbd"), 1);
  ASSERT_EQ(ar.Count(), 2);
  EXPECT_EQ(ar.Entry(0)->size, 5);
  EXPECT_EQ(ar.Entry(0)->flags, kQArchiveFlagComment);
  EXPECT_NE(ar.Entry(0)->time.high, 0u);  // the archive file's own time
  EXPECT_EQ(ar.Entry(1)->offset, 7);  // after the two stray bytes
  // The bytes left by the refused writer must not upset the sum.
  EXPECT_EQ(ar.VerifyChecksum(), 1);
}

TEST_F(Archive, ManyEntriesGrowTheDirectory) {
  CQArchive ar;
  ASSERT_EQ(ar.Create("many.qbd"), 1);
  for (int i = 0; i < 300; ++i) {
    std::string name = "e" + std::to_string(i);
    ASSERT_EQ(ar.AddEntry(name.c_str(), name.data(), static_cast<int32_t>(name.size())), 1);
  }
  ASSERT_EQ(ar.Close(), 1);
  // The same object goes from writing to reading, which needs the Close before it.
  ASSERT_EQ(ar.Open("many.qbd"), 1);
  EXPECT_EQ(ar.Count(), 300);
  EXPECT_EQ(ar.FindEntry("e299"), 299);
  EXPECT_EQ(ar.VerifyChecksum(), 1);
}

TEST_F(Archive, StringsRoundTripAndBadLengthsAreRefused) {
  PlatFile f = platFileOpen("s.bin", PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  ASSERT_NE(f, kPlatFileInvalid);
  // Four bytes of length and five of text; no terminator is stored. Null and the empty string both
  // become a length of 0.
  EXPECT_EQ(qUtlWriteString(f, "hello"), 9);
  EXPECT_EQ(qUtlWriteString(f, nullptr), 4);
  EXPECT_EQ(qUtlWriteString(f, ""), 4);
  platFileSeek(f, 0, PlatSeek::Begin);
  char* text = nullptr;
  EXPECT_EQ(qUtlReadString(f, &text), 9);
  EXPECT_STREQ(text, "hello");
  // The string is allocated with malloc's family and belongs to the caller, even when it is empty.
  std::free(text);
  EXPECT_EQ(qUtlReadString(f, &text), 4);
  EXPECT_STREQ(text, "");
  std::free(text);
  EXPECT_EQ(qUtlReadString(f, &text), 4);
  std::free(text);
  EXPECT_EQ(qUtlReadString(f, &text), -1);  // end of file
  // The failed read has replaced the pointer that was freed just above, so a caller may free it
  // again without harm.
  EXPECT_EQ(text, nullptr);
  platFileClose(f);

  struct Case {
    const char* what;
    uint32_t length;
    std::string rest;
  } cases[] = {
      {"negative", 0xFFFFFFFFu, "abc"},
      {"past the end", 4, "abc"},
      {"huge", 0x7FFFFFF0u, "abc"},
  };
  // 0xFFFFFFFF is negative as a signed length, 4 is one more than the three bytes that follow, and
  // the huge length is far past them.
  for (const Case& c : cases) {
    std::string bytes;
    put32(&bytes, c.length);
    bytes += c.rest;
    tree.write("game/bad.bin", bytes);
    PlatFile g = platFileOpenRead("bad.bin");
    ASSERT_NE(g, kPlatFileInvalid);
    // Starts as a non-null value that is never followed, so the null found afterwards must have
    // been stored by the call.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(qUtlReadString(g, &out), -1) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    platFileClose(g);
  }
}

}  // namespace
