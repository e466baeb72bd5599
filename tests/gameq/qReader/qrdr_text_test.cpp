// The text format: tokens, values, lists, comments, directives and includes,
// and the refusal of broken files with one message naming file and line.
#include <gtest/gtest.h>

#include <string>

#include "qrdr.h"
#include "qutl_path.h"
#include "trov_test.h"

namespace {

// The tree as its canonical dump, or "null" for a refused text.
std::string parse(const std::string& text) {
  QRdrNode* root = qRdrParseMemory("t.qrd", text.data(), text.size());
  if (!root) return "null";
  std::string dump = qRdrDump(root);
  qRdrFree(root);
  return dump;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The dump of the root's items, one level shifted, without the root line.
std::string items(const std::string& text) {
  std::string d = parse(text);
  if (d == "null") return d;
  return d.substr(d.find('\n') + 1);
}

TEST(ReaderText, TreeShapes) {
  EXPECT_EQ(parse(""), "0 list 0\n");
  EXPECT_EQ(parse("(a 1)"), "0 list 1\n1 list 2\n2 string \"a\"\n2 int 1\n");
  EXPECT_EQ(parse("(a 1) (b 2)"), "0 list 2\n1 list 2\n2 string \"a\"\n2 int 1\n1 list 2\n2 string \"b\"\n2 int 2\n");
  EXPECT_EQ(parse("(()) x"), "0 list 2\n1 list 1\n2 list 0\n1 string \"x\"\n");
}

TEST(ReaderText, TokensAndValues) {
  struct Case {
    const char* text;
    const char* items;
  } cases[] = {
      {"12 ", "1 int 12\n"},
      {"-7 +3 ", "1 int -7\n1 int 3\n"},
      {"\"12\" ", "1 string \"12\"\n"},
      {"12.0 1.5 1e3 2. .5 ", "1 float 12\n1 float 1.5\n1 float 1000\n1 float 2\n1 float 0.5\n"},
      {"12a 0x10 1.5f abc - ", "1 string \"12a\"\n1 string \"0x10\"\n1 string \"1.5f\"\n1 string \"abc\"\n1 string \"-\"\n"},
      {"inf nan 0x1p3 ", "1 string \"inf\"\n1 string \"nan\"\n1 string \"0x1p3\"\n"},
      {"99999999999 -99999999999 ", "1 int 2147483647\n1 int -2147483648\n"},
      // The largest float as it is usually written, and the rounding to 32 bits
      // near it: only at or past the halfway point to 2^128 is a value infinite.
      {"3.4028235e38 -3.4028235e38 ", "1 float 3.40282347e+38\n1 float -3.40282347e+38\n"},
      {"3.40282356e38 ", "1 float 3.40282347e+38\n"},
      {"3.40282356779733661637539395458142568448e38 ", "1 float inf\n"},
      {"3.4028236e38 -1e39 ", "1 float inf\n1 float -inf\n"},
      {"1e-46 ", "1 float 0\n"},
      {"\"\" ", "1 string \"\"\n"},
      {"(a\"b c\")", "1 list 1\n2 string \"ab c\"\n"},
      {"(\"a\"b)", "1 list 1\n2 string \"a\"\n"},
      {"\"a (b) ; #c\" ", "1 string \"a (b) ; #c\"\n"},
      {"x ; c\ny ", "1 string \"x\"\n1 string \"y\"\n"},
      {"x;c\ny ", "1 string \"xy\"\n"},
      {"a;\r(b)\n", "1 string \"a\"\n"},  // a carriage return does not end a comment here
      {"\xE9t\xE9 ", "1 string \"\\xE9t\\xE9\"\n"},
      {"#5 a ", "1 string \"a\"\n"},
      {"a#b ", "1 string \"a#b\"\n"},
      // The last token needs nothing after it.
      {"abc", "1 string \"abc\"\n"},
      {"(a) b", "1 list 1\n2 string \"a\"\n1 string \"b\"\n"},
      {"x ;comment at the end", "1 string \"x\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(items(c.text), c.items) << c.text;
}

TEST(ReaderText, TokensOfExactly256CharactersAreKept) {
  std::string token(256, 't');
  EXPECT_EQ(items(token + " "), "1 string \"" + token + "\"\n");
  std::string quoted(255, 'q');
  EXPECT_EQ(items("\"" + quoted + "\" "), "1 string \"" + quoted + "\"\n");
}

TEST(ReaderText, ConditionalBlocks) {
  struct Case {
    const char* text;
    const char* items;
  } cases[] = {
      {"#ifdef X\na\n#else\nb\n#endif\nc\n", "1 string \"b\"\n1 string \"c\"\n"},
      {"#ifdef X\na\n#endif\nc\n", "1 string \"c\"\n"},
      {"#ifdef X\n#ifdef Y\na\n#endif\nb\n#endif\nc\n", "1 string \"c\"\n"},
      {"(x #ifdef X\n(a)\n#endif\n y)", "1 list 2\n2 string \"x\"\n2 string \"y\"\n"},
      {"a\n#ifdef X\nb\n#endif", "1 string \"a\"\n"},  // endif at the very end
      {"#unknown word\nz ", "1 string \"word\"\n1 string \"z\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(items(c.text), c.items) << c.text;
}

struct Broken {
  const char* what;
  std::string text;
  std::string message;  // the whole message: file, line, what
};

TEST(ReaderText, BrokenFilesFailWithOneMessage) {
  const Broken cases[] = {
      {"token too long", "a " + std::string(257, 'x') + " b",
       ("t.qrd(1): token[" + std::string(256, 'x') + "] too long")},
      {"quoted too long", "\n(\"" + std::string(300, 'q') + "\")",
       ("t.qrd(2): token[" + std::string(256, 'q') + "] too long")},
      {"quote without end", "a\n\"open (b)\n(c)", "t.qrd(2): quoted string without its end"},
      {"ifdef without endif", "a\n#ifdef X\nb\n", "t.qrd(2): #ifdef without #endif"},
      {"else without endif", "a\n\n#else\nb\n", "t.qrd(3): #else without #endif"},
      {"stray close", "(a)\n)(b)\n", "t.qrd(2): stray )"},
      {"stray close first", ") (a)", "t.qrd(1): stray )"},
      {"directive word too long", "#" + std::string(300, 'd') + "\n",
       ("t.qrd(1): token[" + std::string(256, 'd') + "] too long")},
      {"include leaves", "(a\n#include ..\\..\\..\\..\\etc\\passwd\n)",
       "t.qrd(2): #include ..\\..\\..\\..\\etc\\passwd leaves the game's folders"},
      {"too deep", std::string(300, '(') + std::string(300, ')'), "t.qrd(1): lists nested deeper than 256"},
      // Unpaired parentheses and quotes name the line where they opened.
      {"open list", "(a (b)", "t.qrd(1): ( without its )"},
      {"open list further down", "(a)\n\n(b\n  (c)\n(d)\n", "t.qrd(3): ( without its )"},
      {"quote hides the )", "(a)\n(b \"c)\n(d)\n", "t.qrd(2): quoted string without its end"},
      {"quote after the open list", "(a\n\n\"b\n", "t.qrd(3): quoted string without its end"},
  };
  trovtest::PlatformScope platform;
  for (const Broken& c : cases) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse(c.text), "null") << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qRdrLastError(), c.message) << c.what;
    // The message once, on standard error only (the platform may add its own line).
    EXPECT_EQ(out, "") << c.what;
    EXPECT_EQ(countOf(err, c.message + "\n"), 1) << c.what << ": " << err;
    // The next file reads as if nothing had happened.
    EXPECT_EQ(parse("(ok 1)"), "0 list 1\n1 list 2\n2 string \"ok\"\n2 int 1\n") << c.what;
    EXPECT_STREQ(qRdrLastError(), "") << c.what;
  }
}

TEST(ReaderText, DeepDirectiveNestingIsBounded) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "#ifdef X\n";
  EXPECT_EQ(parse(text), "null");
  EXPECT_NE(std::string(qRdrLastError()).find("directives nested deeper than 256"), std::string::npos);
}

class ReaderIncludes : public trovtest::HeadlessTest {
 protected:
  void TearDown() override {
    qRdrShutdownPaths();
    qUtlPathListFreeDefault();
    HeadlessTest::TearDown();
  }
};

TEST_F(ReaderIncludes, IncludeSplicesItemsIntoTheList) {
  tree.write("game/inc.qrd", "x (y 2)\n");
  EXPECT_EQ(items("(a\n#include inc.qrd\nb)"),
            "1 list 4\n2 string \"a\"\n2 string \"x\"\n2 list 2\n3 string \"y\"\n3 int 2\n2 string \"b\"\n");
  // Found through the reader's search folders too.
  tree.write("data/common/qrdr/deep.qrd", "deep ");
  qRdrInitPath("..\\data\\common\\qrdr");
  EXPECT_EQ(items("#include somewhere\\DEEP.qrd\n"), "1 string \"deep\"\n");
  // A file that cannot be found is passed over.
  EXPECT_EQ(items("#include none.qrd\nz "), "1 string \"z\"\n");
}

TEST_F(ReaderIncludes, IncludeEndsASkippedBlock) {
  tree.write("game/inc.qrd", "i ");
  EXPECT_EQ(items("#ifdef X\na\n#include inc.qrd\nb\n#endif\nc\n"),
            "1 string \"i\"\n1 string \"b\"\n1 string \"c\"\n");
}

TEST_F(ReaderIncludes, FailureInsideAnIncludedFileNamesThatFile) {
  tree.write("game/bad.qrd", "ok\n\n\"no end");
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("(a\n#include bad.qrd\n)"), "null");
  testing::internal::GetCapturedStderr();
  std::string message = qRdrLastError();
  EXPECT_NE(message.find("bad.qrd(3): quoted string without its end"), std::string::npos) << message;
  tree.write("game/stray.qrd", "x ) y");
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("(a\n#include stray.qrd\n)"), "null");  // closes the including list early
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(qRdrLastError()).find("stray )"), std::string::npos) << qRdrLastError();
  // An included file that opens a list takes the including file's ) for it:
  // the list left open is named by the line of its (.
  tree.write("game/opens.qrd", "(b\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("x\n(a\n#include opens.qrd\n)\n"), "null");
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(qRdrLastError(), "t.qrd(2): ( without its ): the input ends inside its list");
  // Every included file was closed again (the scope checks for open handles).
}

TEST_F(ReaderIncludes, SelfIncludingFilesCannotHang) {
  tree.write("game/self.qrd", "s #include self.qrd\n#include self.qrd\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("#include self.qrd\n"), "null");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(qRdrLastError()).find("more than 1024 #include directives"), std::string::npos);
  // One self-inclusion is bounded by the include stack: 32 files deep.
  tree.write("game/once.qrd", "o #include once.qrd\n");
  std::string once = items("#include once.qrd\n");
  EXPECT_EQ(once, [] {
    std::string s;
    for (int i = 0; i < 31; ++i) s += "1 string \"o\"\n";
    return s;
  }());
}

TEST_F(ReaderIncludes, ReadFileFindsTheFileAndRefusesPathsOutside) {
  tree.write("data/common/qrdr/detail.qrd", "(level 3)");
  tree.write("game/extra/mine.qrd", "(mine 1)");
  qRdrInitPath("..\\data\\common\\qrdr");
  QRdrNode* t = qRdrReadFile("..\\data\\x\\Detail.qrd", nullptr);
  ASSERT_NE(t, nullptr);
  int32_t level = 0;
  EXPECT_EQ(qRdrGetInt(t, "level", &level), 1);
  EXPECT_EQ(level, 3);
  qRdrFree(t);
  t = qRdrReadFile("mine.qrd", "nothing;extra");
  ASSERT_NE(t, nullptr);
  qRdrFree(t);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qRdrReadFile("absent.qrd", nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(qRdrReadFile("..\\..\\..\\..\\..\\etc\\detail.qrd", nullptr), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(qRdrLastError()).find("leaves the game's folders"), std::string::npos);
}

}  // namespace
