// Message texts: the built message library through the engine's lookups, and
// the insert formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "plat_module.h"
#include "qloc.h"
#include "trov_test.h"

namespace {

// Checks the message library against the table of texts it is built from, then the formatter that
// fills numbered inserts such as %1 or %2!d!. The first tests load the library through a fixture
// and go from name to number to text. The loaded library is shared state, so tests that load it
// also free it. The formatter tests pass their own texts and arguments directly and need no
// library, and the last tests cover start-up with and without the library file.
struct Message {
  int32_t id;
  const char* name;
  // One letter for each argument in insert order, s for text and i for an integer: "si" means that
  // %1 takes a text and %2 a number.
  const char* signature;
  const char* text;
};

// The table the library is built from: the expected names, numbers and texts.
const Message kMessages[] = {
#define TROV_MSG(id, name, signature, text) {id, #name, signature, text},
#include "../../../trov3Msg/trov3msg_texts.inc"
#undef TROV_MSG
};

constexpr int32_t kBack = 1;            // "B A C K"
constexpr int32_t kOp = 512;            // "OP: %1"
constexpr int32_t kNavMetres = 553;     // "OP: %1 [%2!d!m]"
constexpr int32_t kHeatSinks = 605;     // ten characters
constexpr int32_t kReassignKey = 3880;  // three texts across line breaks
constexpr int32_t kNotAMessage = 7;     // a gap in the numbering

// Turns its arguments into a va_list, the form qLocFormatV takes. The list carries no types, so
// callers must pass exactly what the message's signature says; a std::string would not do here.
int32_t formatThroughList(char* buffer, int32_t size, int32_t id, ...) {
  va_list list;
  va_start(list, id);
  int32_t n = qLocFormatV(buffer, size, id, list);
  va_end(list);
  return n;
}

class QLocTest : public ::testing::Test {
 protected:
  // A failed load ends the test here, before its lookups can fail one by one for the same reason.
  void SetUp() override { ASSERT_EQ(qLocLoadLibrary("trov3Msg.dll"), 1); }
  void TearDown() override { qLocFreeLibrary(); }
  // As a member it is set up before SetUp and taken down after TearDown, so the library is loaded
  // and freed within it.
  trovtest::PlatformScope platform;
};

TEST(QLocTable, HoldsEveryMessageOnceInNumberOrder) {
  ASSERT_EQ(std::size(kMessages), 1668u);
  std::set<std::string> names;
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    // The set drops repeated names, so its final size shows whether all of them differ.
    names.insert(kMessages[i].name);
    if (i) {
      // Strictly rising numbers prove both the order and that no number occurs twice.
      EXPECT_LT(kMessages[i - 1].id, kMessages[i].id);
    }
  }
  EXPECT_EQ(names.size(), 1668u);
  EXPECT_EQ(kMessages[0].id, 1);
  EXPECT_EQ(kMessages[std::size(kMessages) - 1].id, 44529);
}

TEST_F(QLocTest, EveryNameFindsItsNumberAndEveryNumberItsText) {
  for (const Message& m : kMessages) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(qLocGetIdByName(m.name), m.id);
    // The text lies in a buffer that later calls reuse, so it is checked before the next lookup.
    const char* text = qLocText(m.id);
    ASSERT_NE(text, nullptr);
    EXPECT_STRNE(text, "");
  }
}

TEST_F(QLocTest, StoredTextsAreTheSourceTextsWithTheirLineBreak) {
  // Opens the library a second time, past the engine's lookups, to see the texts before their line
  // break is cut. This handle is released separately at the end.
  PlatModule* module = platModuleLoad("trov3Msg.dll");
  ASSERT_NE(module, nullptr);
  for (const Message& m : kMessages) {
    uint32_t length = 0;
    const char* stored = platModuleMessageText(module, static_cast<uint32_t>(m.id), &length);
    // Must stop the test on null, as the next line reads through the pointer.
    ASSERT_NE(stored, nullptr) << m.name;
    EXPECT_EQ(std::string(stored, length), std::string(m.text) + "\r\n") << m.name;
  }
  platModuleFree(module);
}

TEST_F(QLocTest, NamesAreExactAndCaseSensitive) {
  EXPECT_EQ(qLocGetIdByName("MSG_BACK"), kBack);
  EXPECT_EQ(qLocGetIdByName("msg_back"), 0);
  // One letter short and one letter too many: neither a prefix nor a longer name may match.
  EXPECT_EQ(qLocGetIdByName("MSG_BAC"), 0);
  EXPECT_EQ(qLocGetIdByName("MSG_BACKS"), 0);
  EXPECT_EQ(qLocGetIdByName(""), 0);
  EXPECT_EQ(qLocGetIdByName(nullptr), 0);
  EXPECT_EQ(qLocGetIdByName("\xff"), 0);  // after every name in byte order

  std::vector<std::string> names;
  for (const Message& m : kMessages) names.emplace_back(m.name);
  // The first and last names in byte order are the ones a search over sorted names misses when its
  // bounds are off by one.
  std::sort(names.begin(), names.end());
  EXPECT_NE(qLocGetIdByName(names.front().c_str()), 0);
  EXPECT_NE(qLocGetIdByName(names.back().c_str()), 0);
}

TEST_F(QLocTest, TextByNameFallsBackToTheNameItself) {
  EXPECT_STREQ(qLocTextByName("MSG_BACK"), "B A C K");
  const char* plain = "Just a label";
  // Compares pointers, not characters: an unknown name comes back as the very pointer passed in,
  // so it lives only as long as the caller's string.
  EXPECT_EQ(qLocTextByName(plain), plain);
  EXPECT_EQ(qLocTextByName(nullptr), nullptr);
}

TEST_F(QLocTest, SeventeenTextsReuseTheFirstBuffer) {
  const char* first = qLocText(kBack);
  ASSERT_STREQ(first, "B A C K");
  std::set<const char*> buffers{first};
  // With the first call this makes 16 calls and 16 different buffers. A returned text thus stays
  // valid for the next 15 calls, and the one after those overwrites it.
  for (int i = 0; i < 15; ++i) buffers.insert(qLocText(kHeatSinks));
  EXPECT_EQ(buffers.size(), 16u);
  EXPECT_STREQ(first, "B A C K");  // untouched by the 15 calls in between
  const char* seventeenth = qLocText(kHeatSinks);
  EXPECT_EQ(seventeenth, first);
  EXPECT_STREQ(first, "Heat Sinks");
}

TEST_F(QLocTest, FinalLineBreakIsCutButCounted) {
  EXPECT_STREQ(qLocText(kHeatSinks), "Heat Sinks");
  char buffer[64];
  // Ten characters and the two of the line break that was cut: the result is not the length of the
  // text in the buffer.
  EXPECT_EQ(qLocFormat(buffer, sizeof buffer, kHeatSinks), 12);
  EXPECT_STREQ(buffer, "Heat Sinks");
}

TEST_F(QLocTest, UnknownNumbersGiveNothing) {
  EXPECT_EQ(qLocText(kNotAMessage), nullptr);
  EXPECT_EQ(qLocText(0), nullptr);
  EXPECT_EQ(qLocText(-5), nullptr);
  // The old content shows that a failed call empties the buffer and doesn't merely leave it alone.
  char buffer[64] = "old";
  EXPECT_EQ(qLocFormat(buffer, sizeof buffer, kNotAMessage, "x"), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(QLocTest, InsertsAreFilledFromTheArgumentsPassed) {
  char buffer[128];
  EXPECT_EQ(qLocFormat(buffer, sizeof buffer, kOp, "Baker"), 11);
  EXPECT_STREQ(buffer, "OP: Baker");
  // Passes a std::string directly, which qLocFormat accepts because it sees the types of its
  // arguments.
  qLocFormat(buffer, sizeof buffer, kNavMetres, std::string("Able"), 250);
  EXPECT_STREQ(buffer, "OP: Able [250m]");
  qLocFormat(buffer, sizeof buffer, kReassignKey, "F4", "Zoom", "Fire");
  // Only the line break at the very end is cut; those inside the text stay.
  EXPECT_STREQ(buffer, "Key: F4 is currently assigned to Command:\r\n   Zoom\r\nDo you want to reassign it to:\r\n   Fire");
}

TEST_F(QLocTest, MissingOrMistypedArgumentsLeaveTheInsertAsWritten) {
  char buffer[128];
  qLocFormat(buffer, sizeof buffer, kNavMetres, "Able");
  EXPECT_STREQ(buffer, "OP: Able [%2!d!m]");
  // With the two arguments swapped neither insert fits, and both stay as written.
  qLocFormat(buffer, sizeof buffer, kNavMetres, 250, "Able");
  EXPECT_STREQ(buffer, "OP: %1 [%2!d!m]");
  // qLocText takes no arguments and so shows the inserts unfilled.
  EXPECT_STREQ(qLocText(kNavMetres), "OP: %1 [%2!d!m]");
}

TEST_F(QLocTest, ArgumentListIsReadAsTheSignatureSays) {
  EXPECT_STREQ(qLocSignature(kNavMetres), "si");
  EXPECT_STREQ(qLocSignature(kBack), "");
  EXPECT_STREQ(qLocSignature(kNotAMessage), "");
  char buffer[128];
  // 15 characters plus the cut line break make 17.
  EXPECT_EQ(formatThroughList(buffer, sizeof buffer, kNavMetres, "Able", 250), 17);
  EXPECT_STREQ(buffer, "OP: Able [250m]");
  formatThroughList(buffer, sizeof buffer, kBack);
  EXPECT_STREQ(buffer, "B A C K");
}

TEST_F(QLocTest, TextsThatDoNotFitFail) {
  char buffer[16];
  // "OP: Baker" is 9 characters, 11 with its line break, 12 with the terminator.
  EXPECT_EQ(qLocFormat(buffer, 12, kOp, "Baker"), 11);
  EXPECT_STREQ(buffer, "OP: Baker");
  // One byte less than needed fails altogether: the text is not shortened to fit.
  EXPECT_EQ(qLocFormat(buffer, 11, kOp, "Baker"), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(qLocFormat(buffer, 0, kOp, "Baker"), 0);
  EXPECT_EQ(qLocFormat(nullptr, 16, kOp, "Baker"), 0);
}

// Every insert of every text fills from arguments of its signature: the
// library's build check and the formatter agree.
TEST_F(QLocTest, EverySignatureFillsEveryInsert) {
  for (const Message& m : kMessages) {
    std::vector<QLocArg> args;
    for (const char* s = m.signature; *s; ++s) {
      // Builds the arguments from the signature alone: a text for s, a number for any other
      // letter.
      args.push_back(*s == 's' ? qloc_detail::makeArg("T") : qloc_detail::makeArg(7));
    }
    char buffer[512];
    ASSERT_GT(qLocFormatArgs(buffer, sizeof buffer, m.id, args.data(), static_cast<int32_t>(args.size())), 0)
        << m.name;
    std::string out(buffer);
    // Looks for an insert left unfilled, a percent sign followed by 1 to 9. Other percent signs
    // may be part of the text.
    for (size_t at = out.find('%'); at != std::string::npos; at = out.find('%', at + 1))
      EXPECT_FALSE(at + 1 < out.size() && out[at + 1] >= '1' && out[at + 1] <= '9') << m.name << ": " << out;
  }
}

TEST(QLocUnloaded, LookupsGiveNothing) {
  trovtest::PlatformScope platform;
  // Frees whatever an earlier test may have left loaded, so the result does not depend on test
  // order.
  qLocFreeLibrary();
  EXPECT_EQ(qLocGetIdByName("MSG_BACK"), 0);
  EXPECT_EQ(qLocText(kBack), nullptr);
  // Without a library no name is known, so the name itself comes back, as it does for any unknown
  // name.
  EXPECT_STREQ(qLocTextByName("MSG_BACK"), "MSG_BACK");
  char buffer[32];
  EXPECT_EQ(qLocFormat(buffer, sizeof buffer, kOp, "x"), 0);
  EXPECT_EQ(formatThroughList(buffer, sizeof buffer, kOp, "x"), 0);
}

TEST(QLocUnloaded, MissingLibraryFailsToLoad) {
  trovtest::PlatformScope platform;
  EXPECT_EQ(qLocLoadLibrary("trovNoSuchMsg.dll"), 0);
  EXPECT_EQ(qLocGetIdByName("MSG_BACK"), 0);
}

// ---- the formatter on texts of its own -------------------------------------

enum class T { S, I };
// One argument as plain table data: type tells which of the two other fields counts.
struct Given {
  T type;
  const char* text;
  long long integer;
};

struct FormatCase {
  const char* name;
  const char* text;
  std::vector<Given> args;
  const char* expected;
  int reported = -1;  // the length reported when it differs from the text's (a cut line break)
};

// GoogleTest finds this by its name and prints the case name in failures where it would otherwise
// dump the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

QLocArg argOf(const Given& g) {
  // Integers go in as int, which is why the Unsigned case turns -1 into 4294967295, a 32-bit
  // value.
  return g.type == T::S ? qloc_detail::makeArg(g.text) : qloc_detail::makeArg(static_cast<int>(g.integer));
}

class QLocFormatText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(QLocFormatText, Formats) {
  const FormatCase& c = GetParam();
  std::vector<QLocArg> args;
  for (const Given& g : c.args) args.push_back(argOf(g));
  char buffer[256];
  const int32_t n = qLocFormatText(buffer, sizeof buffer, c.text, std::strlen(c.text), args.data(),
                                   static_cast<int32_t>(args.size()));
  // A negative reported means that the result equals the length of the text. LineBreaksKept sets
  // 10: eight characters remain and the cut line break counts two.
  EXPECT_EQ(n, c.reported >= 0 ? c.reported : static_cast<int32_t>(std::strlen(c.expected)));
  EXPECT_STREQ(buffer, c.expected);
}

const Given S(const char* t) { return {T::S, t, 0}; }
const Given I(long long v) { return {T::I, nullptr, v}; }

// An insert number has at most two digits, so "%100" is insert 10 followed by a 0. From
// NoArgumentForInsert on, most cases hold inserts that cannot be filled, by a missing or mistyped
// argument or an unsupported format; these must come out exactly as written, while the rest of the
// text is still formatted.
INSTANTIATE_TEST_SUITE_P(
    Inserts, QLocFormatText,
    ::testing::Values(
        FormatCase{"PlainText", "OP: %1", {S("Able")}, "OP: Able"},
        FormatCase{"TextConversion", "[%1!s!]", {S("Able")}, "[Able]"},
        FormatCase{"TextWidth", "[%1!6s!][%1!-6s!]", {S("ab")}, "[    ab][ab    ]"},
        FormatCase{"Integer", "%1!d! MFBs", {I(3)}, "3 MFBs"},
        FormatCase{"IntegerWidth", "%1!2d! x", {I(5)}, " 5 x"},
        FormatCase{"IntegerFlags", "%1!05d! %1!+d! %1!-3d!|", {I(42)}, "00042 +42 42 |"},
        FormatCase{"Unsigned", "%1!u!", {I(-1)}, "4294967295"},
        FormatCase{"Hex", "%1!x! %1!X! %1!#x!", {I(255)}, "ff FF 0xff"},
        FormatCase{"Character", "[%1!c!][%1!3c!]", {I('A')}, "[A][  A]"},
        FormatCase{"Order", "%2 before %1", {S("one"), S("two")}, "two before one"},
        FormatCase{"Repeated", "%1 and %1", {S("x")}, "x and x"},
        FormatCase{"TwoDigitNumber", "%10!d!", {I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10)}, "10"},
        FormatCase{"ThreeDigitsAreTwoAndADigit", "%100", {I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), S("t")}, "t0"},
        FormatCase{"Percent", "100%% sure", {}, "100% sure"},
        FormatCase{"Escapes", "a%nb%rc%td%.e%!f% g", {}, "a\r\nb\rc\td.e!f g"},
        FormatCase{"EndMark", "shown%0 hidden", {}, "shown"},
        FormatCase{"LineBreaksKept", "one\r\ntwo\r\n", {}, "one\r\ntwo", 10},
        FormatCase{"NoArgumentForInsert", "%1 and %2", {S("x")}, "x and %2"},
        FormatCase{"TextWhereIntegerWanted", "%1!d!", {S("x")}, "%1!d!"},
        FormatCase{"IntegerWherePlainTextWanted", "%1", {I(5)}, "%1"},
        FormatCase{"IntegerWhereTextWanted", "%1!s!", {I(5)}, "%1!s!"},
        FormatCase{"NullText", "[%1]", {S(nullptr)}, "[%1]"},
        FormatCase{"FloatConversion", "%1!f!", {I(5)}, "%1!f!"},
        FormatCase{"Precision", "%1!.2d!", {I(5)}, "%1!.2d!"},
        FormatCase{"LengthModifier", "%1!ld!", {I(5)}, "%1!ld!"},
        FormatCase{"StarWidth", "%1!*d!", {I(5)}, "%1!*d!"},
        FormatCase{"WriteBack", "%1!n!", {I(5)}, "%1!n!"},
        FormatCase{"PointerConversion", "%1!p!", {I(5)}, "%1!p!"},
        FormatCase{"UndefinedFlag", "%1!#d! %1!0c!", {I(5)}, "%1!#d! %1!0c!"},
        FormatCase{"UnclosedFormat", "%1!d rest", {I(5)}, "%1!d rest"},
        FormatCase{"EmptyFormat", "%1!! x", {S("t")}, "%1!! x"},
        FormatCase{"UnknownEscape", "%q%", {}, "%q%"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(QLocFormatWidth, WidthBeyondTheBufferFailsInsteadOfRunningAway) {
  QLocArg arg = qloc_detail::makeArg(5);
  char buffer[64] = "old";
  // The width has more digits than a 64-bit integer can hold, so reading it must not wrap round to
  // a small width that seems to fit.
  const char* huge = "%1!99999999999999999999d!";
  EXPECT_EQ(qLocFormatText(buffer, sizeof buffer, huge, std::strlen(huge), &arg, 1), 0);
  EXPECT_STREQ(buffer, "");
  const char* wide = "%1!200d!";
  EXPECT_EQ(qLocFormatText(buffer, sizeof buffer, wide, std::strlen(wide), &arg, 1), 0);
  char big[512];
  // The same text succeeds once the buffer can hold it, so the failure above came from the buffer
  // size and not from the width as such.
  EXPECT_EQ(qLocFormatText(big, sizeof big, wide, std::strlen(wide), &arg, 1), 200);
  EXPECT_EQ(std::string(big), std::string(199, ' ') + "5");
}

TEST(QLocFormatWidth, ArgumentsKeepTheirOwnWidth) {
  enum class Colour : uint8_t { Red = 2 };
  char buffer[64];
  const char* text = "%1!d! %2!u! %3!x! %4!d!";
  // The values are chosen to break if squeezed into an int: 4000000000 is above its maximum,
  // 0x123456789 needs more than 32 bits, and the enum has a one-byte base that must print as the
  // number 2, not as a character.
  const QLocArg args[] = {qloc_detail::makeArg(-5LL), qloc_detail::makeArg(4000000000u),
                          qloc_detail::makeArg(0x123456789LL), qloc_detail::makeArg(Colour::Red)};
  qLocFormatText(buffer, sizeof buffer, text, std::strlen(text), args, 4);
  EXPECT_STREQ(buffer, "-5 4000000000 123456789 2");
  // The view ends in the middle of "abcdef" with no terminator after the c, so the formatter must
  // go by its length.
  const QLocArg views[] = {qloc_detail::makeArg(std::string_view("abcdef").substr(0, 3))};
  qLocFormatText(buffer, sizeof buffer, "<%1>", 4, views, 1);
  EXPECT_STREQ(buffer, "<abc>");
}

// ---- start-up -------------------------------------------------------------

TEST(QLocStartup, LoadsTheLibrary) {
  trovtest::PlatformScope platform;
  // Gives no result to check; success shows in the lookup that works and in the empty log of
  // message boxes.
  qLocStartupLoad("trov3Msg.dll");
  EXPECT_EQ(qLocGetIdByName("MSG_BACK"), kBack);
  EXPECT_TRUE(platTestBoxLog().empty());
  qLocFreeLibrary();
}

TEST(QLocStartupDeathTest, MissingLibraryShowsWhyAndExitsWithFailure) {
  // This style runs the test program anew for the child process, so the child does not start from
  // a copy of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, which therefore sets up the platform itself. The pattern is
  // matched against the child's error output and wants both the file name that was tried and the
  // name asked for.
  EXPECT_EXIT(
      {
        platTestBegin(PlatTestOptions{});
        qLocStartupLoad("trovNoSuchMsg.dll");
      },
      ::testing::ExitedWithCode(kQLocStartupExitCode),
      "\\[\\] .*libtrovNoSuchMsg\\.so.*trovNoSuchMsg\\.dll");
}

}  // namespace
