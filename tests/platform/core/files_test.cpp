// Files and paths: the resolver's mapping and confinement, the shared file
// handle, listing, temporary files, the drive list and the path splitter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_app.h"
#include "plat_files.h"
#include "trov_test.h"

namespace fs = std::filesystem;

namespace {

// Checks the file layer against a real folder tree made for each test. Windows-style paths go
// through the resolver, which matches names regardless of case and yields a native path, or an
// empty string with an error code. Opening, listing, moving and deleting follow the same mapping
// and limits, and the tests compare their effects with what is on disk. Failures are read through
// the last error, so a test must look at it before making another platform call.
int causeOfLastError() { return platFileCause(platLastError()); }

// Sets up a tree with mixed-case names, so that a match in another case is visible in the result.
// Relative paths start in its game folder.
class Files : public trovtest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    tree.write("game/qbd/Reader.qbd", "archive");
    tree.write("data/common/qrdr/Detail.qrd", "detail");
    fs::create_directories(tree.game() / "keys");
    // Two names that differ only in case, for the rule on which of them wins. This needs a file
    // system that tells them apart.
    tree.write("game/Dup.txt", "upper");
    tree.write("game/dup.txt", "lower");
    // Resolved paths are compared as text, so links in the path of the tree itself are removed
    // first.
    root = fs::canonical(tree.root()).string();
  }
  // Where a path below the tree's root is on disk.
  std::string native(const std::string& rel) const { return root + "/" + rel; }
  std::string root;
};

// ---- the resolver -------------------------------------------------------

struct MapCase {
  const char* path;
  const char* expected;  // below the tree's root; "T:" prefix = below the temporary folder
};

TEST_F(Files, ResolverMapsWindowsPathsIntoTheGameFolders) {
  // Having the folder data/cd is what makes drive D: exist.
  tree.write("data/cd/tracks.lst", "1 data\n");
  // Parts found on disk take the spelling they have there, while the rest keep the spelling given:
  // "KEYS\NewMap.qrd" becomes "game/keys/NewMap.qrd". A ".." cancels the part before it even if
  // that folder does not exist, so "nowhere\..\qbd" is still found.
  const MapCase cases[] = {
      {"qbd\\Reader.qbd", "game/qbd/Reader.qbd"},
      {"QBD\\READER.QBD", "game/qbd/Reader.qbd"},
      {"qbd/reader.qbd", "game/qbd/Reader.qbd"},
      {".\\qbd\\.\\reader.qbd", "game/qbd/Reader.qbd"},
      {"keys\\..\\qbd\\reader.qbd", "game/qbd/Reader.qbd"},
      {"nowhere\\..\\qbd", "game/qbd"},
      {"..\\data\\common\\qrdr", "data/common/qrdr"},
      {"..\\DATA\\Common\\QRDR\\detail.QRD", "data/common/qrdr/Detail.qrd"},
      {"keys\\NewMap.qrd", "game/keys/NewMap.qrd"},
      {"KEYS\\NewMap.qrd", "game/keys/NewMap.qrd"},
      {"Missing\\Sub\\File.txt", "game/Missing/Sub/File.txt"},
      {"dup.txt", "game/dup.txt"},  // the exact spelling wins
      {"DUP.TXT", "game/Dup.txt"},  // else the first in byte order
      {"C:\\game\\qbd\\reader.qbd", "game/qbd/Reader.qbd"},
      {"c:/Game/QBD", "game/qbd"},
      {"\\game\\keys", "game/keys"},  // the root of the working folder's drive
      {"D:\\TRACKS.LST", "data/cd/tracks.lst"},
      {"T:\\scratch.bin", "T:/scratch.bin"},
      {"t:scratch.bin", "T:/scratch.bin"},
  };
  std::string temp = platTempFolderNative();
  ASSERT_FALSE(temp.empty());
  for (const MapCase& c : cases) {
    // Skips the two characters of "T:" and joins the rest to the temporary folder, so
    // "T:/scratch.bin" ends in "/scratch.bin" there.
    std::string expected = std::strncmp(c.expected, "T:", 2) == 0 ? temp + (c.expected + 2) : native(c.expected);
    EXPECT_EQ(platPathResolve(c.path), expected) << c.path;
  }
}

TEST_F(Files, ResolverRefusesPathsThatLeaveTheGameFolders) {
  // Covers climbing out with "..", drives that do not exist, native and network roots, a colon
  // inside a name and control characters.
  const char* refused[] = {
      "..",  // the root holding game and data is not itself open
      "..\\config\\settings.reg",
      "..\\..\\etc\\passwd",
      "..\\data\\..\\..\\x",
      "qbd\\..\\..\\..\\x",
      "C:\\",
      "C:\\config",
      "C:\\..\\x",
      "T:\\..\\x",
      "E:\\x",
      "Z:",
      "/etc/passwd",
      "\\\\server\\share\\x",
      "a:b",
      "keys\\a\x01z",
      "name\tx",
      "bad\x7f",
  };
  for (const char* path : refused) {
    // Cleared first, so that the code seen below was set by this call and not by the path before
    // it.
    platSetLastError(0);
    EXPECT_EQ(platPathResolve(path), "") << path;
    EXPECT_EQ(platLastError(), EACCES) << path;
    // Opened for writing with create-always, since a path that got through would then leave a file
    // behind.
    PlatFile f = platFileOpen(path, PlatAccess::Write, PlatDisposition::CreateAlways);
    EXPECT_EQ(f, kPlatFileInvalid) << path;
    EXPECT_EQ(causeOfLastError(), kPlatFileCauseAccessDenied) << path;
    // The handle is the invalid one here, and closing that only returns false.
    platFileClose(f);
  }
  EXPECT_FALSE(fs::exists(tree.config() / "settings.reg"));
  // An empty path names nothing; it is not a refusal.
  EXPECT_EQ(platPathResolve(""), "");
  EXPECT_EQ(platLastError(), ENOENT);
}

TEST_F(Files, RefusedPathWritesOneLineToTheErrorStream) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(platFOpen("..\\config\\x.txt", "w"), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  // One refusal gives one line, even though the path passes through both the stream call and the
  // resolver.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Files, SymbolicLinksCannotLeadOut) {
  // A second temporary folder, beside the tree and not below it.
  trovtest::TempDir outside;
  outside.write("secret.txt", "secret");
  fs::create_directory_symlink(outside.path(), tree.game() / "out");
  fs::create_symlink(outside.path() / "secret.txt", tree.game() / "outfile");
  // The target does not exist. A check that only looked at existing files would miss this link,
  // and create-always would then make planted.txt outside.
  fs::create_symlink(outside.path() / "planted.txt", tree.game() / "dangling");
  fs::create_directory_symlink(tree.data(), tree.game() / "inlink");

  // Includes a link in another case and a new file below a linked folder, where the last part has
  // nothing on disk to check.
  for (const char* path : {"out", "out\\secret.txt", "OUT\\Secret.TXT", "outfile", "dangling", "out\\new.txt"}) {
    EXPECT_EQ(platPathResolve(path), "") << path;
    EXPECT_EQ(platLastError(), EACCES) << path;
    EXPECT_EQ(platFileOpen(path, PlatAccess::Write, PlatDisposition::CreateAlways), kPlatFileInvalid) << path;
  }
  EXPECT_FALSE(fs::exists(outside.path() / "planted.txt"));
  EXPECT_FALSE(fs::exists(outside.path() / "new.txt"));
  // The create-always calls above would have emptied this file if a link had been followed.
  EXPECT_EQ(trovtest::readFile(outside.path() / "secret.txt"), "secret");

  // A link that stays inside is followed.
  PlatFile f = platFileOpenRead("InLink\\common\\qrdr\\detail.qrd");
  // The link and the names behind it are matched regardless of case too.
  ASSERT_NE(f, kPlatFileInvalid);
  char buf[16] = {};
  uint32_t got = 0;
  EXPECT_TRUE(platFileRead(f, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "detail");
  EXPECT_TRUE(platFileClose(f));
}

TEST_F(Files, WorkingFolderMovesOnlyWithinTheRoots) {
  EXPECT_TRUE(platSetWorkingFolder("..\\DATA"));
  // Relative paths now start in the data folder.
  EXPECT_EQ(platPathResolve("common\\qrdr\\detail.qrd"), native("data/common/qrdr/Detail.qrd"));
  EXPECT_EQ(platPathResolve("..\\game\\qbd"), native("game/qbd"));

  EXPECT_FALSE(platSetWorkingFolder("..\\config"));
  EXPECT_EQ(platLastError(), EACCES);
  EXPECT_FALSE(platSetWorkingFolder("missing"));
  // A file cannot be the working folder, even though its path resolves.
  EXPECT_FALSE(platSetWorkingFolder("common\\qrdr\\detail.qrd"));
  EXPECT_EQ(platPathResolve("common"), native("data/common"));  // unchanged by the failures

  ASSERT_TRUE(platSetWorkingFolder("T:\\"));
  // A leading backslash means the root of the working folder's drive, which is now T: and no
  // longer C:.
  EXPECT_EQ(platPathResolve("\\x.bin"), platTempFolderNative() + "/x.bin");
}

// ---- handles ------------------------------------------------------------

TEST_F(Files, HandleWritesSeeksReadsAndReportsSizeAndTime) {
  PlatFile f = platFileOpen("Save.bin", PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  ASSERT_NE(f, kPlatFileInvalid);
  uint32_t n = 0;
  ASSERT_TRUE(platFileWrite(f, "0123456789", 10, &n));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(platFileSize(f), 10);

  char buf[8] = {};
  // Seeking returns the new position counted from the start of the file.
  EXPECT_EQ(platFileSeek(f, 2, PlatSeek::Begin), 2);
  ASSERT_TRUE(platFileRead(f, buf, 3, &n));
  EXPECT_EQ(std::string(buf, n), "234");
  // Reading three bytes from 2 left the position at 5, and one more makes 6.
  EXPECT_EQ(platFileSeek(f, 1, PlatSeek::Current), 6);
  // Two back from the end of ten bytes is 8, so only "89" is left to read.
  EXPECT_EQ(platFileSeek(f, -2, PlatSeek::End), 8);
  ASSERT_TRUE(platFileRead(f, buf, 5, &n));  // short at the end of the file
  EXPECT_EQ(std::string(buf, n), "89");
  // At the end of the file a read succeeds with 0 bytes, so callers must look at the count to know
  // they are done.
  ASSERT_TRUE(platFileRead(f, buf, 5, &n));
  EXPECT_EQ(n, 0u);
  // A position before the start is refused with -1.
  EXPECT_EQ(platFileSeek(f, -1, PlatSeek::Begin), -1);

  uint32_t low = 0, high = 0;
  ASSERT_TRUE(platFileLastWrite(f, &low, &high));
  struct stat st;
  ASSERT_EQ(stat(native("game/Save.bin").c_str(), &st), 0);
  // The time is counted in units of 100 ns from the year 1601. The system's seconds are moved from
  // 1970 by 11644473600, multiplied by ten million, and the nanoseconds divided by 100 are added.
  uint64_t expected = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                      static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  // The two 32-bit halves must be joined in 64 bits, or the shift would lose the high one.
  EXPECT_EQ((static_cast<uint64_t>(high) << 32) | low, expected);

  EXPECT_TRUE(platFileClose(f));
  // A closed handle stays recognisable as closed: closing it again fails, and reading from it
  // gives EBADF.
  EXPECT_FALSE(platFileClose(f));
  EXPECT_FALSE(platFileRead(f, buf, 1, &n));
  EXPECT_EQ(platLastError(), EBADF);
  EXPECT_FALSE(platFileClose(kPlatFileInvalid));

  // Create-always empties an existing file.
  f = platFileOpen("SAVE.BIN", PlatAccess::Write, PlatDisposition::CreateAlways);
  ASSERT_NE(f, kPlatFileInvalid);
  // The name was given in capitals, so this also shows that Save.bin was reused.
  EXPECT_EQ(platFileSize(f), 0);
  EXPECT_TRUE(platFileClose(f));
}

TEST_F(Files, OpenFailuresCarryTheirCause) {
  EXPECT_EQ(platFileOpen("none.bin", PlatAccess::Read, PlatDisposition::OpenExisting), kPlatFileInvalid);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseNotFound);
  EXPECT_EQ(platFileOpenRead("missing\\none.bin"), kPlatFileInvalid);
  // A missing folder on the way has the same cause as a missing file.
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseNotFound);
  EXPECT_EQ(platFileOpenRead("keys"), kPlatFileInvalid);  // a folder is not a file
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseAccessDenied);

  PlatFile r = platFileOpenRead("qbd\\reader.qbd");
  ASSERT_NE(r, kPlatFileInvalid);
  // Starts at 1 so that the check below shows a failed write setting the count to 0.
  uint32_t put = 1;
  EXPECT_FALSE(platFileWrite(r, "x", 1, &put));  // shared read gives no write access
  EXPECT_EQ(put, 0u);
  EXPECT_TRUE(platFileClose(r));
  EXPECT_EQ(trovtest::readFile(tree.game() / "qbd/Reader.qbd"), "archive");
}

TEST_F(Files, NoSharingOpenLocksOutEveryOtherOpener) {
  PlatFile a = platFileOpen("lock.bin", PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
  ASSERT_NE(a, kPlatFileInvalid);
  // The count may be left out by passing null.
  ASSERT_TRUE(platFileWrite(a, "keep", 4, nullptr));

  // A refused create-always must not have emptied the holder's file.
  EXPECT_EQ(platFileOpen("LOCK.BIN", PlatAccess::ReadWrite, PlatDisposition::CreateAlways), kPlatFileInvalid);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseSharingViolation);
  // Emptying the file has to wait until the lock is held; done while opening, it would leave 0
  // bytes here.
  EXPECT_EQ(platFileSize(a), 4);
  EXPECT_EQ(platFileOpen("lock.bin", PlatAccess::Read, PlatDisposition::OpenExisting), kPlatFileInvalid);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseSharingViolation);
  // A reader willing to share is kept out as well, because the holder shares with nobody.
  EXPECT_EQ(platFileOpenRead("lock.bin"), kPlatFileInvalid);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseSharingViolation);
  ASSERT_TRUE(platFileClose(a));

  // Readers share with each other but keep a no-sharing opener out.
  PlatFile r1 = platFileOpenRead("lock.bin");
  PlatFile r2 = platFileOpenRead("lock.bin");
  ASSERT_NE(r1, kPlatFileInvalid);
  ASSERT_NE(r2, kPlatFileInvalid);
  EXPECT_EQ(platFileOpen("lock.bin", PlatAccess::Write, PlatDisposition::OpenExisting), kPlatFileInvalid);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseSharingViolation);
  // Both readers have to close before an opener without sharing gets in.
  EXPECT_TRUE(platFileClose(r1));
  EXPECT_TRUE(platFileClose(r2));
  PlatFile b = platFileOpen("lock.bin", PlatAccess::Write, PlatDisposition::OpenExisting);
  EXPECT_NE(b, kPlatFileInvalid);
  EXPECT_TRUE(platFileClose(b));
  // Opening an existing file for writing leaves its contents in place.
  EXPECT_EQ(trovtest::readFile(tree.game() / "lock.bin"), "keep");
}

// ---- streams and folders ------------------------------------------------

TEST_F(Files, StreamsFoldersDeletesAndMoves) {
  FILE* f = platFOpen("Notes.txt", "wt");
  ASSERT_NE(f, nullptr);
  std::fputs("line\n", f);
  std::fclose(f);
  // Text mode adds no carriage return: "line" and the newline are the 5 bytes that the size check
  // below expects.
  EXPECT_EQ(trovtest::readFile(tree.game() / "Notes.txt"), "line\n");
  EXPECT_EQ(platFOpen("absent.txt", "r"), nullptr);
  EXPECT_EQ(causeOfLastError(), kPlatFileCauseNotFound);

  // Filled in by two calls in turn, so the folder mark must be written for files and folders
  // alike.
  PlatStat st{};
  ASSERT_TRUE(platPathStat("NOTES.TXT", &st));
  EXPECT_EQ(st.size, 5);
  EXPECT_FALSE(st.folder);
  ASSERT_TRUE(platPathStat("keys", &st));
  EXPECT_TRUE(st.folder);
  EXPECT_TRUE(platPathExists("notes.txt"));
  EXPECT_FALSE(platPathExists("nothing.txt"));

  EXPECT_EQ(platMakeFolder("Pilots"), PlatStatus::Ok);
  EXPECT_TRUE(fs::is_directory(tree.game() / "Pilots"));
  // A folder that differs only in case counts as the same one.
  EXPECT_EQ(platMakeFolder("PILOTS"), PlatStatus::Exists);
  EXPECT_EQ(platMakeFolder("a\\b\\c"), PlatStatus::NotFound);  // missing folders are not made on the way
  EXPECT_EQ(platMakeFolder("..\\outside"), PlatStatus::AccessDenied);
  EXPECT_FALSE(fs::exists(tree.root() / "outside"));

  tree.write("game/b.txt", "bee");
  // B.TXT is matched to b.txt on disk before the move, so a name in another case cannot slip past
  // the check.
  EXPECT_EQ(platMoveFile("notes.txt", "B.TXT"), PlatStatus::Exists);  // never replaces
  EXPECT_EQ(trovtest::readFile(tree.game() / "b.txt"), "bee");
  // The folder part takes its spelling from disk, while the new name keeps the one given.
  EXPECT_EQ(platMoveFile("notes.txt", "pilots\\Moved.txt"), PlatStatus::Ok);
  EXPECT_EQ(trovtest::readFile(tree.game() / "Pilots/Moved.txt"), "line\n");
  // The target is checked as strictly as the source, so a move cannot carry a file out.
  EXPECT_EQ(platMoveFile("b.txt", "..\\config\\b.txt"), PlatStatus::AccessDenied);

  EXPECT_EQ(platDeleteFile("PILOTS\\MOVED.TXT"), PlatStatus::Ok);
  EXPECT_EQ(platDeleteFile("pilots\\moved.txt"), PlatStatus::NotFound);
  EXPECT_EQ(platDeleteFile("pilots"), PlatStatus::AccessDenied);  // folders are not files
}

TEST_F(Files, NamesMadeByThePlatformAreFoundAtOnceInAnyCase) {
  EXPECT_EQ(platPathResolve("FRESH.TXT"), native("game/FRESH.TXT"));  // nothing there yet
  FILE* f = platFOpen("Fresh.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The name now has a match on disk, so the result changes from the given spelling to the real
  // one. Whatever the resolver remembers about a folder must follow a create at once, and likewise
  // the delete below.
  EXPECT_EQ(platPathResolve("FRESH.TXT"), native("game/Fresh.txt"));
  ASSERT_EQ(platDeleteFile("fresh.TXT"), PlatStatus::Ok);
  EXPECT_EQ(platPathResolve("FRESH.TXT"), native("game/FRESH.TXT"));
}

TEST_F(Files, ReopenPointsAStreamAtAnotherFileAndAFailureLeavesItAlone) {
  FILE* s = platFOpen("first.log", "w");
  ASSERT_NE(s, nullptr);
  // The standard freopen closes the stream even when the new file cannot be opened. Here a refused
  // path and a missing folder must both leave it writing to first.log.
  EXPECT_EQ(platFReopen("..\\config\\x.err", "w", s), nullptr);
  EXPECT_EQ(platFReopen("missing\\x.err", "w", s), nullptr);
  std::fputs("one", s);
  std::fflush(s);
  // Success gives back the same stream pointer, so code that holds it goes on working.
  EXPECT_EQ(platFReopen("Second.log", "w", s), s);
  std::fputs("two", s);
  std::fclose(s);
  EXPECT_EQ(trovtest::readFile(tree.game() / "first.log"), "one");
  EXPECT_EQ(trovtest::readFile(tree.game() / "Second.log"), "two");
}

// ---- listing ------------------------------------------------------------

struct FindCase {
  const char* pattern;
  std::vector<std::string> names;  // empty: nothing found
};

TEST_F(Files, ListingMatchesWildcardsAndSortsRegardlessOfCase) {
  // Every file holds the same five bytes, which the size check further down relies on.
  for (const char* name : {"b.qrd", "A.QRD", "c.txt", "noext", "a.qrd.bak"}) tree.write(std::string("game/keys/") + name, "12345");
  fs::create_directories(tree.game() / "keys/Sub");
  // Sorted regardless of case, with the folder in its place among the files. In plain byte order
  // "A.QRD" and "Sub" would both come before "a.qrd.bak".
  const std::vector<std::string> all = {"A.QRD", "a.qrd.bak", "b.qrd", "c.txt", "noext", "Sub"};
  // "*.qrd" must match to the end of the name, so "a.qrd.bak" is left out. "*.*" also takes names
  // without a dot, such as "noext". A folder outside the roots lists as empty.
  const FindCase cases[] = {
      {"keys\\*.qrd", {"A.QRD", "b.qrd"}},
      {"KEYS/*.QRD", {"A.QRD", "b.qrd"}},
      {"keys\\?.qrd", {"A.QRD", "b.qrd"}},
      {"keys\\*.*", all},
      {"keys\\*", all},
      {"keys\\C.TXT", {"c.txt"}},
      {"keys\\*.none", {}},
      {"missing\\*.*", {}},
      {"..\\config\\*.*", {}},
  };
  for (const FindCase& c : cases) {
    std::vector<std::string> got;
    PlatFindData d{};
    PlatFind* find = platFindFirst(c.pattern, &d);
    // Nothing found gives a null pointer, and then there is nothing to step through or close.
    if (find) {
      // The first result is already in d, so it is stored before asking for the next.
      do got.push_back(d.name);
      while (platFindNext(find, &d));
      platFindClose(find);
    }
    EXPECT_EQ(got, c.names) << c.pattern;
  }

  PlatFindData d{};
  PlatFind* find = platFindFirst("keys\\*.*", &d);
  ASSERT_NE(find, nullptr);
  do {
    if (std::string(d.name) == "Sub") {
      EXPECT_TRUE(d.folder);
    }
    if (std::string(d.name) == "b.qrd") {
      EXPECT_FALSE(d.folder);
      EXPECT_EQ(d.size, 5);
      // The high half of the write time is not 0 for a present-day file, so this shows the time
      // was filled in.
      EXPECT_NE(d.writeHigh, 0u);
    }
  } while (platFindNext(find, &d));
  platFindClose(find);
}

// ---- temporary files, drives, leaks -------------------------------------

TEST_F(Files, TemporaryFilesLeaveNoNameAndAreAllClosedAtOnce) {
  FILE* kept = platTmpFile();
  FILE* closedByCaller = platTmpFile();
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(closedByCaller, nullptr);
  std::fputs("stream data", kept);
  // C requires a reposition between writing and reading on the same stream.
  std::rewind(kept);
  char buf[32] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, kept), nullptr);
  EXPECT_STREQ(buf, "stream data");
  EXPECT_EQ(std::fseek(kept, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(kept), 11);

  std::string temp = platTempFolderNative();
  // The streams still work while the folder is empty, because an open file outlives its name on
  // this platform.
  EXPECT_TRUE(fs::is_empty(temp));  // unlinked as soon as made
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  // Only the owning user may look into the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::fclose(closedByCaller);  // a later remove must not close it again
  platTmpFilesRemove();
  // Ending returns the number of things left open, and both streams are closed by now.
  EXPECT_EQ(platform->end(), 0);
}

TEST_F(Files, EndOfTestCountsWhatWasLeftOpenAndRemovesTheTemporaryFolder) {
  std::string temp = platTempFolderNative();
  ASSERT_FALSE(temp.empty());
  // The process number in the name keeps test programs running side by side out of each other's
  // folder.
  EXPECT_NE(temp.find(std::to_string(getpid())), std::string::npos);  // this process's own
  PlatFindData d{};
  // The handle is dropped on purpose. With the search and the temporary stream below it makes the
  // 3 that end must count.
  ASSERT_NE(platFileOpenRead("qbd\\reader.qbd"), kPlatFileInvalid);
  ASSERT_NE(platFindFirst("*.txt", &d), nullptr);
  ASSERT_NE(platTmpFile(), nullptr);
  EXPECT_EQ(platform->end(), 3);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(Files, DriveListHasTheCdOnlyWhenItsFolderExists) {
  PlatDrive drives[4] = {};
  // The result is the number of entries filled in, and C: comes first.
  ASSERT_EQ(platDriveList(drives, 4), 1);
  EXPECT_STREQ(drives[0].root, "C:\\");
  EXPECT_EQ(drives[0].type, 3);
  fs::create_directories(tree.data() / "cd");
  ASSERT_EQ(platDriveList(drives, 4), 2);
  EXPECT_STREQ(drives[1].root, "D:\\");
  EXPECT_EQ(drives[1].type, 5);
  // With room for one entry the result is 1, although two drives exist.
  EXPECT_EQ(platDriveList(drives, 1), 1);
  // Without an array the call returns the full number, so a caller can ask how much room is
  // needed.
  EXPECT_EQ(platDriveList(nullptr, 0), 2);
  EXPECT_STREQ(platTempFolder(), "T:\\");
}

// ---- splitting ----------------------------------------------------------

struct SplitCase {
  // The expected parts keep their punctuation: the colon, the closing separator and the dot.
  // Joined together they give the path again.
  const char* path;
  const char* drive;
  const char* folder;
  const char* name;
  const char* ext;
};

TEST(PathSplit, FollowsTheOldSplitterRules) {
  // The folder ends at the last separator of either kind, and the extension starts at the last dot
  // after it. So the dot in "dir.v2\file" belongs to the folder, "d.e.f" splits into "d.e" and
  // ".f", and ".profile" is all extension.
  const SplitCase cases[] = {
      {"C:\\game\\qbd\\reader.qbd", "C:", "\\game\\qbd\\", "reader", ".qbd"},
      {"..\\data\\foo.qrd", "", "..\\data\\", "foo", ".qrd"},
      {"name", "", "", "name", ""},
      {"dir.v2\\file", "", "dir.v2\\", "file", ""},
      {"a/b.c/d.e.f", "", "a/b.c/", "d.e", ".f"},
      {".profile", "", "", "", ".profile"},
      {"C:file.txt", "C:", "", "file", ".txt"},
      {"trailing\\", "", "trailing\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    // Each output has its own size limit, which the splitter relies on the caller to provide.
    char drive[kPlatMaxDrive], folder[kPlatMaxFolder], name[kPlatMaxName], ext[kPlatMaxExt];
    platPathSplit(c.path, drive, folder, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  // Any output may be left out; long parts are cut to the old buffer sizes.
  std::string longName(400, 'x');
  char name[kPlatMaxName];
  // Only the name is asked for. The folder of 300 characters has no buffer to go to but must still
  // be skipped correctly.
  platPathSplit((std::string(300, 'd') + "\\" + longName + ".e").c_str(), nullptr, nullptr, name, nullptr);
  // One place is kept for the closing zero, so 400 characters are cut to the limit less one.
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(kPlatMaxName - 1));
}

}  // namespace
