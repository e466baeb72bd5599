// The interpreter: words, macros, conditions, variables, script files and
// the package, and the limits that refuse lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interp_support.h"
#include "plat_files.h"
#include "qinterp_parse.h"
#include "trov_test.h"

using interptest::RecordingInterp;
using interptest::printed;
using interptest::saw;

namespace {

// Turns the tokenizer's result into something a test can compare in one go. A count of n becomes n
// strings, and a negative count becomes a single marker string, so a refused line is never
// mistaken for an empty one, which yields an empty vector.
std::vector<std::string> wordsOf(const char* line) {
  std::string copy;
  const char* words[kInterpMaxWords];
  const int n = qInterpTokenize(line, &copy, words);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(words[i]);
  // The loop above does nothing for a negative count, so the marker is the sole element. Any
  // negative value other than kInterpLineTooLong is shown as too many words.
  if (n < 0) out.push_back(n == kInterpLineTooLong ? "<too long>" : "<too many>");
  return out;
}

TEST(InterpWords, SeparatorsCommentsAndLimits) {
  using V = std::vector<std::string>;
  // Each limit is tried on both sides. 1023 characters pass and 1024 fail; 16 words pass and 17
  // fail. Text from the # onwards is not counted: 1020 x's, a # and 20 y's are 1041 characters yet
  // give one word, while 1030 x's before the # are refused. In "a, b ,c" the blank ends b and the
  // comma straight after it ends an empty word.
  struct Case {
    std::string line;
    V words;
  } cases[] = {
      {"a,,b", {"a", "", "b"}},  // two commas: an empty word between
      {"a  b", {"a", "b"}},  // blanks after a separator are skipped
      {"  a\tb\n", {"a", "b"}},
      {"a, b ,c", {"a", "b", "", "c"}},
      {"# only a comment", {}},
      {"Word arg#not a word", {"Word", "arg"}},
      {"a\nb", {"a"}},  // a newline ends the line
      {"", {}},
      {std::string(1023, 'x'), {std::string(1023, 'x')}},
      {std::string(1024, 'x'), {"<too long>"}},
      {std::string(1030, 'x') + "#", {"<too long>"}},
      {std::string(1020, 'x') + "#" + std::string(20, 'y'), {std::string(1020, 'x')}},
      {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                 "13", "14", "15"}},
      {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", {"<too many>"}},
  };
  // The message is cut to 40 characters because some cases are over a thousand long.
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.line.c_str()), c.words) << c.line.substr(0, 40);
}

// A refused line still returns true, so the caller carries on with the next line; in this test
// only a null line and the exact word Quit return false.
TEST(InterpLines, RefusedLinesRunNothingAndCallTheFailureHook) {
  RecordingInterp in;
  // "rec " and 1030 x's make 1034 characters, over the limit of 1023. The next line has rec and 16
  // arguments, which is 17 words, one over.
  EXPECT_TRUE(in.ExecuteLine(("rec " + std::string(1030, 'x')).c_str()));
  EXPECT_TRUE(in.ExecuteLine("rec 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"));
  EXPECT_TRUE(in.ran.empty());
  EXPECT_EQ(in.failed.size(), 2u);
  EXPECT_FALSE(in.ExecuteLine(nullptr));
  EXPECT_FALSE(in.ExecuteLine("Quit"));
  EXPECT_TRUE(in.ExecuteLine("Quitter"));  // Quit must match exactly
}

TEST(InterpMacros, SetExpandAndLimits) {
  RecordingInterp in;
  in.ExecuteLine("set NAME world1");
  // Arguments are expanded one word at a time. An undefined name gives nothing, so %UNDEF%x
  // becomes x, and one word may hold several macros. A percent sign without a partner in its own
  // word stays as typed, which is why "50%" and "%lone" do not pair up across the blank.
  in.ExecuteLine("rec %NAME% %UNDEF%x a%NAME%b%NAME% 50% %lone");
  ASSERT_EQ(in.ran.size(), 1u);
  EXPECT_EQ(in.ran[0], "rec world1 x aworld1bworld1 50% %lone");
  in.ExecuteLine("set NAME world2");  // replaces
  EXPECT_STREQ(in.FindMacro("NAME"), "world2");
  EXPECT_EQ(in.macros.size(), 1u);
  EXPECT_FALSE(in.SetMacro(nullptr, "x"));
  EXPECT_FALSE(in.SetMacro("x", nullptr));

  // A name of 64 characters is no macro name; 63 is.
  const std::string n63(63, 'm'), n64(64, 'm');
  in.SetMacro(n63.c_str(), "ok");
  in.SetMacro(n64.c_str(), "no");
  EXPECT_STREQ(in.ExpandMacros(("%" + n63 + "%").c_str()), "ok");
  EXPECT_STREQ(in.ExpandMacros(("%" + n64 + "%").c_str()), "");

  // Expansions stop at 1023 characters: longer ones are refused.
  in.SetMacro("BIG", std::string(600, 'b').c_str());
  // Two times 600 is 1200 characters, so the result is a null pointer and not a shortened text.
  // HALF, at exactly 1023, still fits.
  const char* twice = in.ExpandMacros("%BIG%%BIG%");
  EXPECT_EQ(twice, nullptr);
  in.SetMacro("HALF", std::string(1023, 'h').c_str());
  ASSERT_NE(in.ExpandMacros("%HALF%"), nullptr);
  EXPECT_EQ(std::string(in.ExpandMacros("%HALF%")).size(), 1023u);
  in.ran.clear();
  in.failed.clear();
  // Only the argument is refused, not the line: the word still reaches the hook, while the failure
  // hook is called once.
  in.ExecuteLine("rec %BIG%%BIG%");
  ASSERT_EQ(in.ran.size(), 1u);
  EXPECT_EQ(in.ran[0], "rec ");  // the refused argument reads as an empty word
  EXPECT_EQ(in.failed.size(), 1u);
}

// Lines are fed one by one to the same interpreter, so the skip state has to carry over between
// ExecuteLine calls.
TEST(InterpConditions, LeftToRightAndUnnestedSkips) {
  RecordingInterp in;
  in.DefineTrue("A");
  in.DefineFalse("B");
  in.DefineFalse("C");
  in.SetMacro("T", "TRUE");  // only exactly "true" is true
  // The first condition tells left to right apart from the usual precedence: A || (B && C) would
  // be true, but (A || B) && C is false. In the UNDEFINED block the inner ifdef is skipped without
  // being counted, so the first endif already ends the skip, "rec ran3" runs, and the last endif
  // is a stray one. In the junk case, A && C is false and the later || A is not reached.
  const char* script[] = {
      "ifdef A || B && C", "rec skipped1", "endif",  // (A or B) and C: false
      "ifdef A || B", "rec ran1", "endif",
      "ifndef B", "rec ran2", "endif",
      "ifdef T", "rec skipped2", "endif",
      "ifdef UNDEFINED", "rec skipped3", "ifdef A", "rec skipped4", "endif", "rec ran3", "endif",
      "ifdef A && C junk || A", "rec skipped5", "endif",  // evaluation stops at junk
      "ifdef", "rec skipped6", "endif",
      "endif", "rec ran4",  // a stray endif does nothing
  };
  for (const char* line : script) in.ExecuteLine(line);
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec ran1", "rec ran2", "rec ran3", "rec ran4"}));
  // The stray endifs must not have pushed the depth below zero, or a later ifdef would start from
  // a wrong count.
  EXPECT_EQ(in.skipDepth, 0);
  EXPECT_EQ(in.IsMacroTrue("A"), 1);
  EXPECT_EQ(in.IsMacroTrue("T"), 0);
  EXPECT_EQ(in.IsMacroTrue("NONE"), 0);
}

// The interpreter works on the address it is given, so the checks read the test's own locals to
// see whether an assignment went through.
TEST(InterpVariables, TypedSetAndPrint) {
  RecordingInterp in;
  int32_t count = 1, flag = 0;
  float gravity = 9.8f;
  char label[] = "north";
  ASSERT_TRUE(in.RegisterVariable("count", kInterpInt, &count));
  ASSERT_TRUE(in.RegisterVariable("flag", kInterpBool, &flag));
  ASSERT_TRUE(in.RegisterVariable("gravity", kInterpFloat, &gravity));
  ASSERT_TRUE(in.RegisterVariable("label", kInterpString, label));
  EXPECT_FALSE(in.RegisterVariable("x", kInterpInt, nullptr));
  in.SetMacro("G", "3.5");
  // "set" and "=" both assign, the value may come from a macro, and ON is accepted for a bool in
  // capitals. The string assignment, the bare "var" and the unknown name change nothing and are
  // answered with a message.
  const char* lines[] = {"var count set 42", "var gravity = %G%", "var flag set ON", "var label set south",
                         "var", "var nothing set 1"};
  for (const char* l : lines) in.ExecuteLine(l);
  EXPECT_EQ(count, 42);
  EXPECT_FLOAT_EQ(gravity, 3.5f);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(label, "north");
  for (const char* want : {"count = (int) 42", "gravity = (float) 3.500000", "flag = (bool) true",
                           "Can't modify string variables (yet!)", "Syntax: var <varname> set <value>",
                           "Can't find variable ( nothing )"})
    EXPECT_TRUE(saw(want)) << want;
  printed().clear();
  in.ExecuteLine("var count add 1");  // another operator: unhandled, nothing printed
  EXPECT_EQ(count, 42);
  in.ExecuteLine("who");
  EXPECT_TRUE(saw("label = (char*)\"north\""));
  // The registration of x with a null address was refused, so it is not among the four.
  EXPECT_TRUE(saw("4 Variables"));
  int32_t other = 7;
  // Registering a name again moves the variable to the new address but ignores the new type:
  // "count" stays an int although kInterpFloat is passed.
  in.RegisterVariable("count", kInterpFloat, &other);  // rebinds, keeps the type
  EXPECT_EQ(in.FindVariable("count")->type, kInterpInt);
  EXPECT_EQ(in.FindVariable("count")->address, &other);
}

TEST(InterpLines, UnknownWordsAndArgumentReaders) {
  RecordingInterp in;
  in.ExecuteLine("Frobnicate one two");
  EXPECT_TRUE(saw("BadCommand (Frobnicate): Frobnicate one two"));
  printed().clear();
  in.ExecuteLine("Isnothing at all");  // a word beginning with I is taken
  EXPECT_TRUE(printed().empty());

  // Reading starts at cursor 1 to step over the command word w, and each reader uses up one word.
  // A default counts only once the words have run out: "off" gives 0 despite the default 1, while
  // the last two calls return their defaults. "12abc" reads as 12, the digits at its start.
  in.Tokenize("w on TRUE off 2.5 -7 12abc");
  in.argCursor = 1;
  EXPECT_EQ(in.NextBoolArg(), 1);
  EXPECT_EQ(in.NextBoolArg(), 1);
  EXPECT_EQ(in.NextBoolArg(1), 0);
  EXPECT_FLOAT_EQ(in.NextFloatArg(), 2.5f);
  EXPECT_EQ(in.NextIntArg(), -7);
  EXPECT_EQ(in.NextIntArg(), 12);
  EXPECT_EQ(in.NextArg(), nullptr);
  EXPECT_EQ(in.NextBoolArg(1), 1);
  EXPECT_FLOAT_EQ(in.NextFloatArg(4.0f), 4.0f);
}

// Files are written below game/ in the fixture's tree, and the tests name them relative to that
// folder.
class InterpFiles : public trovtest::HeadlessTest {
 protected:
  std::string game(const std::string& rel, const std::string& text) {
    tree.write("game/" + rel, text);
    return rel;
  }
};

// Skipping belongs to the interpreter and not to the file. outer.gs ends inside a false ifdef, so
// "rec closed" in the next file is skipped until its endif, and "rec after" runs even without a
// final newline. Quit in inner.gs drops "rec inner2", but outer.gs goes on.
TEST_F(InterpFiles, SourceNestsAndQuitEndsOnlyTheSourcedFile) {
  game("scripts/inner.gs", "rec inner1\nQuit\nrec inner2\n");
  game("scripts/outer.gs", "rec outer1\nsource scripts\\inner.gs\nrec outer2\nifdef OPEN\n");
  game("scripts/close.gs", "rec closed\nendif\nrec after");  // no newline at the end
  RecordingInterp in;
  in.DefineFalse("OPEN");
  EXPECT_TRUE(in.Source("scripts/outer.gs"));
  EXPECT_EQ(in.skipDepth, 1);  // the block opened in outer.gs stays open
  EXPECT_TRUE(in.Source("SCRIPTS\\Close.gs"));
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec outer1", "rec inner1", "rec outer2", "rec after"}));
  // Outer, inner and close were each opened once; the last two Source calls also show that either
  // slash and any letter case find a file.
  EXPECT_EQ(in.looseFilesOpened, 3);
  EXPECT_EQ(in.currentFile, nullptr);
  EXPECT_FALSE(in.Source("scripts/missing.gs"));
}

TEST_F(InterpFiles, ScriptsStayInsideTheGameFolders) {
  const std::filesystem::path outside = tree.root() / "outside.txt";
  tree.write("outside.txt", "rec outside\n");
  tree.write("game/victim.txt", "x");
  RecordingInterp in;
  EXPECT_FALSE(in.Source("../../outside.txt"));
  EXPECT_FALSE(in.Source(outside.string().c_str()));
  in.ExecuteLine(("DeleteFile " + outside.string()).c_str());
  in.ExecuteLine("DeleteFile ..\\..\\outside.txt");
  in.ExecuteLine("mkdir ../../madeoutside");
  EXPECT_TRUE(std::filesystem::exists(outside));
  // Two steps up from game/ is the parent of the tree's root, so that is where the folder would
  // appear. The same holds for scene.qbd below.
  EXPECT_FALSE(std::filesystem::exists(tree.root().parent_path() / "madeoutside"));
  EXPECT_GE(in.failed.size(), 2u);
  in.ExecuteLine("GameQWriteQBDFile ../../scene.qbd");
  EXPECT_FALSE(std::filesystem::exists(tree.root().parent_path() / "scene.qbd"));
  // Inside the game folder both work.
  in.ExecuteLine("mkdir made");
  EXPECT_TRUE(std::filesystem::is_directory(tree.game() / "made"));
  in.ExecuteLine("DeleteFile victim.txt");
  EXPECT_FALSE(std::filesystem::exists(tree.game() / "victim.txt"));
  EXPECT_TRUE(in.ran.empty());
}

// The 1104-character line must be dropped to its end. If reading resumed in the middle of it, the
// leftover x's would show up as further lines, and there would be more than one failure.
TEST_F(InterpFiles, OverlongLinesInFilesAreRefusedAndTheRestRuns) {
  game("long.gs", "rec first\nrec " + std::string(1100, 'x') + "\nrec " + std::string(1019, 'y') + "\nrec last");
  RecordingInterp in;
  EXPECT_TRUE(in.Source("long.gs"));
  ASSERT_EQ(in.ran.size(), 3u);
  EXPECT_EQ(in.ran[0], "rec first");
  EXPECT_EQ(in.ran[1], "rec " + std::string(1019, 'y'));  // 1023 characters, then the newline
  EXPECT_EQ(in.ran[2], "rec last");
  EXPECT_EQ(in.failed.size(), 1u);
}

// Each run records "rec again" before it sources itself, so the number of records equals the
// number of files that were started. Reaching the depth limit is not an error for the outer call,
// which still returns true, and the stack must be unwound.
TEST_F(InterpFiles, SelfSourcingScriptStops) {
  game("loop.gs", "rec again\nsource loop.gs\n");
  RecordingInterp in;
  EXPECT_TRUE(in.Source("loop.gs"));
  EXPECT_EQ(in.ran.size(), static_cast<size_t>(kInterpMaxSourceDepth) + 1);  // the first file and the nested ones
  EXPECT_TRUE(in.fileStack.empty());
}

// Packs the scripts (stamped with their loose files' times) into interp.qbd.
void pack(const trovtest::GameTree& tree, const std::vector<std::pair<std::string, std::string>>& scripts,
          std::vector<uint32_t> stamps = {}) {
  std::vector<InterpPackageScript> list;
  for (size_t i = 0; i < scripts.size(); ++i) {
    InterpPackageScript s;
    s.path = scripts[i].first;
    PlatStat st{};
    // An explicit stamp wins; otherwise the loose file's modification time is used, or 0 if it
    // cannot be read. The loose scripts therefore have to be written before they are packed.
    s.stamp = i < stamps.size() ? stamps[i] : (platPathStat(s.path.c_str(), &st) ? static_cast<uint32_t>(st.mtime) : 0);
    int bad = 0;
    EXPECT_TRUE(qInterpCompileScript(scripts[i].second, &s.compiled, &bad));
    list.push_back(s);
  }
  std::string bytes;
  ASSERT_TRUE(qInterpBuildPackage(list, &bytes));
  tree.write("game/qbd/interp.qbd", bytes);
}

TEST_F(InterpFiles, PackageIsPreferredWhileUpToDate) {
  game("a.gs", "rec loose a\n");
  game("b.gs", "rec loose b\n");
  // The packed text differs from the loose text, so the words that run show which source was used.
  // %M% stays unexpanded in the package: it can become v only because the line before it sets M at
  // run time.
  pack(tree, {{"a.gs", "rec packed a # comment\nset M v\nsource b.gs\nrec %M%\n"}, {"b.gs", "rec packed b\n"}});
  RecordingInterp in;
  EXPECT_TRUE(in.Source("A.GS"));
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec packed a", "rec packed b", "rec v"}));
  EXPECT_EQ(in.looseFilesOpened, 0);

  // A loose script newer than its entry after the package opened: that one
  // script is read loose.
  std::filesystem::last_write_time(tree.game() / "b.gs",
                                   std::filesystem::last_write_time(tree.game() / "b.gs") + std::chrono::hours(1));
  in.ran.clear();
  EXPECT_TRUE(in.Source("a.gs"));
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec packed a", "rec loose b", "rec v"}));
}

TEST_F(InterpFiles, StalePackageIsNotUsedAtAll) {
  game("a.gs", "rec loose a\n");
  game("b.gs", "rec loose b\n");
  // Stamps of 0 make both loose files newer than their entries before the package is first opened.
  // In that case the whole package is rejected, not just single scripts as in the test above.
  pack(tree, {{"a.gs", "rec packed a\n"}, {"b.gs", "rec packed b\n"}}, {0, 0});
  RecordingInterp in;
  EXPECT_TRUE(in.Source("a.gs"));
  EXPECT_EQ(in.ran, (std::vector<std::string>{"rec loose a"}));
  EXPECT_EQ(in.packageFile, nullptr);
}

// Where the damage sits decides the outcome. A bad header or entry is noticed on opening, and the
// loose script runs instead. A bad record is noticed only once the script has been started from
// the package, so the script ends there with nothing run, and Source still returns true.
TEST_F(InterpFiles, DamagedPackagesFallBackOrEndTheScript) {
  game("a.gs", "rec loose a\n");
  pack(tree, {{"a.gs", "rec packed a\nrec packed 2\n"}});
  const std::string good = trovtest::readFile(tree.game() / "qbd/interp.qbd");
  // Returns a copy of the good package with four bytes at one offset replaced, lowest byte first:
  // 5000, which is 0x1388, is stored as 88 13 00 00.
  auto with32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  // With a single script, the first record follows the 12-byte header and one 128-byte entry, at
  // offset 140. The entry's last four bytes, at 136, hold the offset. A record starts with the
  // line length, and the word count comes four bytes later. The first line, "rec packed a", has
  // three words, so a count of 4 fits the slots but not the record.
  const size_t record = 12 + 128;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> ran;
  } cases[] = {
      {"magic", with32(0, 0x08971118), {"rec loose a"}},
      {"version", with32(4, 6), {"rec loose a"}},
      {"entry count past the file", with32(8, 1000000), {"rec loose a"}},
      {"offset past the file", with32(12 + 124, 0xFFFFFF), {"rec loose a"}},
      {"line length over the buffer", with32(record, 5000), {}},
      {"word count over the slots", with32(record + 4, 17), {}},
      {"more words than the record holds", with32(record + 4, 4), {}},
      {"cut in a record", good.substr(0, record + 10), {}},
  };
  for (const Case& c : cases) {
    tree.write("game/qbd/interp.qbd", c.bytes);
    RecordingInterp in;
    EXPECT_TRUE(in.Source("a.gs")) << c.what;
    EXPECT_EQ(in.ran, c.ran) << c.what;
  }
}

}  // namespace

namespace {

TEST(InterpConsole, BindsTheOutputWhileOpen) {
  RecordingInterp in;
  {
    CQInterpConsole console(&in);
    EXPECT_EQ(CQInterpConsole::Current(), &console);
    EXPECT_EQ(in.consoleAttached, 1);
    EXPECT_EQ(in.output, CQInterpConsole::Output);
    EXPECT_TRUE(console.OnEnter());  // an empty input line runs nothing
  }
  EXPECT_EQ(CQInterpConsole::Current(), nullptr);
  EXPECT_EQ(in.consoleAttached, 0);
  // Closing leaves no output function at all; the capture function set by RecordingInterp is not
  // put back.
  EXPECT_EQ(in.output, nullptr);
}

}  // namespace
