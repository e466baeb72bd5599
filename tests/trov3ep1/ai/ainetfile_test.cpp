// AI net files: the header's version rules and reports, node records of
// both forms and their tags, the header and record writers, handles on the
// shared file objects and whole-file saving with its read-back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AiNetEdit.h"
#include "AiNetFile.h"
#include "AiReport.h"
#include "Valve.h"
#include "qrdr.h"
#include "trov_test.h"

namespace {

// Ties a parsed tree to qRdrFree, so the tree is released on every way out of a test, including an
// ASSERT that returns early.
struct TreeDeleter {
  void operator()(QRdrNode* n) const { qRdrFree(n); }
};
using Tree = std::unique_ptr<QRdrNode, TreeDeleter>;

// The length goes in explicitly. The result can hold null, which is why callers test it before
// reaching into the tree.
Tree parse(const std::string& text) { return Tree(qRdrParseMemory("test", text.data(), text.size())); }

// Collects every report of the AI data files while alive.
struct ReportLog {
  // The log's own address is handed over as the user pointer, so a log must stay where it was
  // built for as long as it is the sink.
  ReportLog() { AiDataSetReportSink(&collect, this); }
  // Clears the sink instead of putting an earlier one back, so only one log should be alive at a
  // time.
  ~ReportLog() { AiDataSetReportSink(nullptr, nullptr); }
  // Static so that it fits the plain function pointer of the sink; the user pointer leads back to
  // the log. Each text is copied into a string and stays readable after the reporter is done with
  // it.
  static void collect(const char* text, void* user) { static_cast<ReportLog*>(user)->texts.push_back(text); }
  std::vector<std::string> texts;
};

// The record list of "(name record)".
CQAiNodeParams parseNode(const std::string& name, const std::string& record) {
  // Wraps the record as a one-entry list: node_03 with ((1)) becomes (node_03 ((1))).
  Tree tree = parse("(" + name + " " + record + ")");
  CQAiNodeParams p;
  // Not an ASSERT, because those return void and this function has to return a value. On a failed
  // parse the caller gets default parameters.
  EXPECT_TRUE(tree);
  // Entry 1 of the root is the named pair and entry 2 of that pair is the record, so the sizes
  // must exceed 1 and 2 before either index is used.
  if (tree && qRdrListSize(tree.get()) > 1 && qRdrListSize(&tree->value.list[1]) > 2)
    AiNetNodeParse(&p, &tree->value.list[1].value.list[2], name.c_str());
  return p;
}

class AiNetFileTest : public ::testing::Test {
 protected:
  // Parsing a tag that names a valve creates it in a table shared by name. Emptying the table here
  // keeps one test's valves out of the next.
  void TearDown() override { ValveDeleteAll(); }
  // Built with the fixture and destroyed after TearDown, so reports are caught during the whole
  // test body.
  ReportLog log;
};

// Runs each header text through the parser and compares version, number, name and the exact
// reports. The row for bridge shows the strictest case: at version 105 with number 7 both the name
// field and the file name must be net_07, so it earns two reports, while west with the right name
// field earns one.
TEST_F(AiNetFileTest, HeaderVersionRulesAndReports) {
  struct Case {
    const char* text;
    const char* file;
    int32_t id;
    // The version after parsing, which can differ from the text: a header without one ends at 106,
    // and 105 with the string "trov3" is raised to 106. With "TROV3" it stays 105, as the string
    // is compared by case.
    int32_t version;
    const char* name;  // null: no name
    // Compared as a whole, so an empty list demands silence and two reports must come in this
    // order.
    std::vector<std::string> reports;
  } cases[] = {
      {"(version (106) name (marsh))", "marsh", 0, 106, "marsh", {}},
      {"(name (marsh))", "marsh", 0, 106, "marsh", {"marsh has no version"}},
      {"(version (104) name (marsh))", "marsh", 0, 104, "marsh", {"marsh has past version: 104 will update on save"}},
      {"(version (109) name (marsh))", "marsh", 0, 109, "marsh", {"marsh has future version: 109"}},
      {"(version (105 \"trov3\") name (marsh))", "marsh", 0, 106, "marsh", {}},
      {"(version (105 \"TROV3\") name (marsh))",
       "marsh",
       0,
       105,
       "marsh",
       {"marsh has incompatible version string: expected trov3 got TROV3"}},
      {"(version (105) name (net_07))", "net_07", 7, 105, "net_07", {}},
      {"(version (105))", "anything", 7, 105, nullptr, {}},
      {"(version (105) name (bridge))",
       "bridge",
       7,
       105,
       "bridge",
       {"bridge.qrd: name field (\"bridge\") must be \"net_07\" for this net version (105)",
        "bridge.qrd: file name must be \"net_07.qrd\" for this net version (105)"}},
      {"(version (105) name (net_07))",
       "west",
       7,
       105,
       "net_07",
       {"west.qrd: file name must be \"net_07.qrd\" for this net version (105)"}},
      {"(version (107))", "ways", 0, 107, nullptr, {"ways.qrd: name field must be present for this net version (107)"}},
      {"(version (108))", "ring", 0, 108, nullptr, {"ring.qrd: name field must be present for this net version (108)"}},
      {"(version (108) name (ring))", "ring", 0, 108, "ring", {}},
      {"(version (106) name (mcbwaynet))",
       "reserved",
       0,
       106,
       nullptr,
       {"reserved: ignoring attempt to assign reserved net name: mcbwaynet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The log spans all rows, so the reports of the row before have to go first.
    log.texts.clear();
    Tree tree = parse(c.text);
    ASSERT_TRUE(tree);
    CQAiNetHeader h;
    // Set before parsing, because the required name is built from it: 7 asks for net_07. Parsing
    // must leave it alone.
    h.number = c.id;
    AiNetHeaderParse(tree.get(), c.file, &h);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.number, c.id);
    // The fallback text makes a missing name show up as a plain mismatch, without reading an empty
    // optional.
    if (c.name)
      EXPECT_EQ(h.name.value_or("<none>"), c.name);
    else
      EXPECT_FALSE(h.name);
    EXPECT_EQ(log.texts, c.reports);
  }
}

TEST_F(AiNetFileTest, ReservedNameKeepsTheHeadersNameAndNetparamsSetThePosition) {
  Tree tree = parse("(version (107) name (mcbwaynet) netparams (pos (1 2.5 -3)))");
  CQAiNetHeader h;
  // Given beforehand so that the reserved name in the text has something it could wrongly
  // overwrite.
  h.name = "lowland";
  AiNetHeaderParse(tree.get(), "lowland", &h);
  EXPECT_EQ(h.name.value_or(""), "lowland");
  EXPECT_EQ(h.hasPosition, 1);
  EXPECT_EQ(h.position.x, 1.0f);
  EXPECT_EQ(h.position.y, 2.5f);
  EXPECT_EQ(h.position.z, -3.0f);
  // "netparams" without a usable position clears it.
  Tree bare = parse("(version (107) name (lowland) netparams (pos (1 2)))");
  // Parses into the same header, which still has hasPosition at 1 from the first text. Two numbers
  // are no position, so the flag must drop to 0 and not merely stay unset.
  AiNetHeaderParse(bare.get(), "lowland", &h);
  EXPECT_EQ(h.hasPosition, 0);
}

// Covers records that open with their link list and those that open with 12, a position and then
// the links. A record that fits neither is reported and its tags are skipped: node_05 has a
// position of two numbers, so its speed stays 1.0 although the text says 2.0.
TEST_F(AiNetFileTest, NodeFormsAndLinks) {
  struct Case {
    const char* name;
    const char* record;
    // 1 when the record opens with the link list, 0 when it opens with 12 and a position.
    int32_t form;
    // Comes from the digits of the node's name, not from the record; node_x has none and gives -1.
    int32_t index;
    // Negative entries are dropped and 0 is kept as a real index, so (0 -7 4 -1) leaves {0, 4}.
    std::vector<int32_t> links;
    float speed;  // a tag, to see whether tags were read
    // One bad tag is reported without losing the rest: node_07 keeps its link 1 while its speed
    // stays at the default 1.0.
    bool reported;
  } cases[] = {
      {"node_03", "((3 -1 5) speed (1 2.0))", 1, 3, {3, 5}, 2.0f, false},
      {"node_12", "(12 (1 2 3) (0 -7 4 -1) speed (1 2.0))", 0, 12, {0, 4}, 2.0f, false},
      {"node_04", "(12 (1 2 3) (-1 -1 -1))", 0, 4, {}, 1.0f, false},
      {"node_05", "(12 (1 2) (1 2) speed (1 2.0))", 1, 5, {}, 1.0f, true},  // bad position: neither form
      {"node_06", "(\"twelve\" (1 2 3) (1))", 1, 6, {}, 1.0f, true},
      {"node_07", "(12 (1 2 3) (1) speed (1 fast))", 0, 7, {1}, 1.0f, true},
      {"node_x", "((1 2))", 1, -1, {1, 2}, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    log.texts.clear();
    CQAiNodeParams p = parseNode(c.name, c.record);
    EXPECT_EQ(p.index, c.index);
    EXPECT_EQ(p.links, c.links);
    EXPECT_EQ(p.speed, c.speed);
    EXPECT_EQ(!log.texts.empty(), c.reported);
    // The form is left unchecked for reported rows; only the other results are held to the table.
    if (!c.reported) {
      EXPECT_EQ(p.form, c.form);
    }
  }
  // Parsing resets: nothing of the previous record remains.
  CQAiNodeParams p = parseNode("node_01", "((1) gate (\"east\") speed (2 3.0))");
  // The fixed text has the entries indexed below, so no size check is made here.
  Tree tree = parse("(node_02 ((4)))");
  AiNetNodeParse(&p, &tree->value.list[1].value.list[2], "node_02");
  // Built from defaults with three fields set, so a gate "east" or a speed of 3.0 left over from
  // the first record would break the equality.
  CQAiNodeParams expected;
  expected.form = 1;
  expected.index = 2;
  expected.links = {4};
  EXPECT_TRUE(p == expected);
}

// The first element is a switch: on and true give 1, off and false give 0, a nonzero number such
// as 7 gives 1, and an unknown word such as maybe gives 0. The second element is read
// independently of how the first one fared.
TEST_F(AiNetFileTest, JumpTakesBooleanWordsInAnyCase) {
  struct Case {
    const char* values;
    int32_t jump;
    // Stays at the default 10.0 when the second element is missing, as in (7), or is not a number,
    // as in (1 high).
    float value;
  } cases[] = {
      {"(0 2.5)", 0, 2.5f},   {"(on 2.5)", 1, 2.5f},   {"(TRUE 4)", 1, 4.0f},   {"(Off 3.0)", 0, 3.0f},
      {"(fAlSe 1.0)", 0, 1.0f}, {"(7)", 1, 10.0f},      {"(maybe 3.0)", 0, 3.0f}, {"(1 high)", 1, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    CQAiNodeParams p = parseNode("node_01", std::string("((1) jump ") + c.values + ")");
    EXPECT_EQ(p.jump, c.jump);
    EXPECT_EQ(p.jumpValue, c.value);
  }
}

// The range is squared on reading and its root is taken on writing: 5.0 is stored as 25.0 and
// comes out again as 5.000. Code that uses the field must compare it with a squared distance.
TEST_F(AiNetFileTest, ViaStoresTheRangeSquaredAndWritesItBack) {
  CQAiNodeParams p = parseNode("node_02", "((1) via (\"north_gate\" 3 5.0))");
  EXPECT_EQ(p.viaFence, "north_gate");
  EXPECT_EQ(p.viaNode, 3);
  EXPECT_EQ(p.viaRadiusSquared, 25.0f);
  CQAiNetHeader h;
  std::string text;
  ASSERT_TRUE(AiNetRecordText(h, p, "node_02", &text));
  EXPECT_NE(text.find("via ( \"north_gate\" 3  5.000 )"), std::string::npos) << text;
  // Each element only when it has its type.
  struct Case {
    const char* values;
    const char* fence;
    // Takes an integer only, so 2.5 leaves it at 0, while the range that follows accepts an
    // integer too: 4 gives 16.0.
    int32_t node;
    // The default 20.0 is already the stored square. Were it a range, it would appear here as 400.
    float squared;
  } cases[] = {
      {"(\"north_gate\" 3 4)", "north_gate", 3, 16.0f},
      {"(\"north_gate\" 2.5 6.0)", "north_gate", 0, 36.0f},
      {"(7 3 \"far\")", "", 3, 20.0f},
      {"(\"north_gate\")", "north_gate", 0, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const CQAiNodeParams q = parseNode("node_02", std::string("((1) via ") + c.values + ")");
    EXPECT_EQ(q.viaFence, c.fence);
    EXPECT_EQ(q.viaNode, c.node);
    EXPECT_EQ(q.viaRadiusSquared, c.squared);
  }
}

TEST_F(AiNetFileTest, FlagsTerminusAndNamesRead) {
  // The Set fields tell that a tag was present, the plain fields what it said: visible (0) gives 1
  // and 0. Any nonzero number counts as 1, so hidden (5) gives 1. The tag terminus needs no value,
  // and backup takes an empty list.
  CQAiNodeParams p =
      parseNode("node_09", "((1) visible (0) hidden (5) static_mfb (0) terminus name (\"Kessa Yard\") backup ( ))");
  EXPECT_EQ(p.visibleSet, 1);
  EXPECT_EQ(p.visible, 0);
  EXPECT_EQ(p.hiddenSet, 1);
  EXPECT_EQ(p.hidden, 1);
  EXPECT_EQ(p.staticMfbSet, 1);
  EXPECT_EQ(p.staticMfb, 0);
  EXPECT_EQ(p.terminus, 1);
  EXPECT_EQ(p.backup, 1);
  EXPECT_EQ(p.name.value_or(""), "Kessa Yard");
  // No auxname was given, so the name fills it as well.
  EXPECT_EQ(p.auxname.value_or(""), "Kessa Yard");
  EXPECT_EQ(parseNode("node_09", "((1))").terminus, 0);
  // The word terminus is a value of gate here, not a tag, so it must not set the flag.
  EXPECT_EQ(parseNode("node_09", "((1) gate (terminus))").terminus, 0);
  // Entries with a zero first element are left out; a missing value is 1.
  CQAiNodeParams u = parseNode("node_09", "((1) valveunion ((1 \"a\" 4) (0 \"b\" 2) (1 \"c\")))");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(u.valveUnion);
  ASSERT_EQ(u.valveUnion->size(), 2u);
  // Asking for the same name gives the same valve object, so comparing pointers is enough.
  EXPECT_EQ((*u.valveUnion)[0].valve, CQValve::GetOrCreate("a"));
  EXPECT_EQ((*u.valveUnion)[0].value, 4);
  // The entry for "b" is gone, not blank, so "c" moves up to index 1.
  EXPECT_EQ((*u.valveUnion)[1].valve, CQValve::GetOrCreate("c"));
  EXPECT_EQ((*u.valveUnion)[1].value, 1);
  // An empty list leaves the optional unset instead of holding an empty vector.
  EXPECT_FALSE(parseNode("node_09", "((1) valveunion ())").valveUnion);
}

// Compares the header text by version. A position is left out at 105, follows the name at 106 and
// comes before the name at 107.
TEST_F(AiNetFileTest, HeaderLinesByVersion) {
  struct Case {
    int32_t version;
    // When false, the writer has to find a name itself: net_04 from number 4 at versions 105 and
    // 106, but the file's name, fens, at 107.
    bool named;
    bool positioned;
    const char* text;
  } cases[] = {
      {105, false, true, "  version ( 105 )    ;;reader file version\n  name ( net_04 )\n"},
      {106, true, true,
       "  version ( 106 )    ;;reader file version\n  name ( marsh )\nnetparams ( pos (    1.0    2.0    3.5 ) )\n"},
      {106, false, false, "  version ( 106 )    ;;reader file version\n  name ( net_04 )\n"},
      {107, false, true,
       "  version ( 107 )    ;;reader file version\nnetparams ( pos (    1.0    2.0    3.5 ) )\n  name ( fens )\n"},
      {108, true, false, "  version ( 108 )    ;;reader file version\n  name ( marsh )\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CQAiNetHeader h;
    h.number = 4;
    h.version = c.version;
    if (c.named) h.name = "marsh";
    h.hasPosition = c.positioned;
    h.position = {1.0f, 2.0f, 3.5f};
    EXPECT_EQ(AiNetHeaderText(h, "fens"), c.text);
  }
}

// Version 105 has exactly three link places. Fewer links are filled up with -1, so {4} becomes 4
// -1 -1, and more than three refuse the record.
TEST_F(AiNetFileTest, OldFormWritesThreeLinksAndRefusesMore) {
  CQAiNetHeader h;
  h.number = 5;
  h.version = 105;
  CQAiNodeParams p;
  p.index = 2;
  p.position = {1.0f, 2.0f, 3.0f};
  p.links = {4};
  p.speed = 3.0f;  // the old form keeps no tags
  std::string text;
  ASSERT_TRUE(AiNetRecordText(h, p, "node_02", &text));
  EXPECT_EQ(text, "  node_02 ( 12 (    1.0    2.0    3.0 ) (   4 -1 -1 ) )\n");
  // The speed was dropped without a report; only too many links make the writer complain.
  EXPECT_TRUE(log.texts.empty());

  p.links = {1, 3, 6, 8};
  // A marker to show that a refused record leaves the caller's text untouched.
  text = "kept";
  EXPECT_FALSE(AiNetRecordText(h, p, "node_02", &text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(log.texts, std::vector<std::string>{"net 5 node_02 has too many connections for a FM style net: 4 > 3"});
}

TEST_F(AiNetFileTest, NewFormWritesOnlyTagsThatDiffer) {
  CQAiNetHeader h;
  CQAiNodeParams p;
  p.index = 1;
  p.position = {0.0f, 0.0f, 0.0f};
  p.links = {2, 3};
  std::string text;
  ASSERT_TRUE(AiNetRecordText(h, p, "node_01", &text));
  EXPECT_EQ(text, "  node_01 ( 12 (    0.0    0.0    0.0 ) (   2  3 ) )\n");

  // Only the value changes and visibleSet is left as it was: differing from the default is enough
  // for the tag to be written.
  p.visible = 0;
  text.clear();
  ASSERT_TRUE(AiNetRecordText(h, p, "node_01", &text));
  // The width of "  node_01 ( 12", so each tag starts a line just past the 12. The closing bracket
  // gets a line of its own at the same indent.
  const std::string indent(14, ' ');
  EXPECT_EQ(text, "  node_01 ( 12 (    0.0    0.0    0.0 ) (   2  3 )\n" + indent + "visible ( 0 )\n" + indent + " )\n");

  CQAiNodeParams links;
  // This form writes neither the 12 nor a position, only the link list.
  links.form = 1;
  links.index = 7;
  links.links = {12};
  text.clear();
  ASSERT_TRUE(AiNetRecordText(h, links, "node_07", &text));
  EXPECT_EQ(text, "  node_07 ( (  12 ) )\n");
}

// A record with every tag the writer knows set away from its default.
CQAiNodeParams everyTag() {
  CQAiNodeParams p;
  p.index = 14;
  p.position = {10.5f, -2.0f, 300.5f};  // positions keep one decimal
  p.links = {1, 2, 15, 40};
  p.name = "Orrin Causeway";
  p.speedMode = 2;
  // Fractions such as 4.5, 0.25 and 7.75 are exact in binary and short in decimal, so a strict
  // equality can hold after the trip through text.
  p.speed = 4.5f;
  p.waitIntervalMode = 1;
  p.waitInterval = 0.25f;
  p.waitTimeMode = 3;
  p.waitTime = 12.0f;
  p.valveMode = 1;
  // Reading the name back finds this same object, provided ValveDeleteAll has not run between
  // writing and reading.
  p.valve = CQValve::GetOrCreate("sluice_open");
  p.valveHasValue = 1;
  p.valveValue = 6;
  p.canleave = 1;
  p.canleaveKind = 0;
  p.jump = 1;
  p.jumpValue = 2.5f;
  p.scanAim = 1;
  p.scanAimKind = 2;
  p.scanTime = 3;
  p.scanTimeKind = 4;
  p.scanHit = 5;
  p.scanHitKind = 6;
  p.hiddenSet = 1;
  p.hidden = 1;
  p.fixedSet = 1;
  // Present with the value 0, as is autonext below: the read-back must tell a tag given as zero
  // from one left out.
  p.fixed = 0;
  p.autonextSet = 1;
  p.autonext = 0;
  p.visibleSet = 1;
  p.visible = 1;
  p.deploySet = 1;
  p.deployFirstValve = CQValve::GetOrCreate("drop_a");
  p.deployFirstNumber = 2;
  p.deploySecondValve = CQValve::GetOrCreate("drop_b");
  p.deploySecondNumber = 3;
  p.deployNode = 9;
  p.mcbwaitSet = 1;
  p.mcbwaitValve = CQValve::GetOrCreate("hold");
  p.mcbwaitNumber = 1;
  p.mcbwaitTime = 7.75f;
  p.arrangeSet = 1;
  p.arrangeRadius = 30.5f;
  p.backup = 1;
  p.gate = "south_fence";
  p.shunt = 1;
  p.valveUnion = std::vector<CQValveCondition>{{CQValve::GetOrCreate("u_one"), 1}, {CQValve::GetOrCreate("u_two"), 3}};
  p.valveAssign = CQValveCondition{CQValve::GetOrCreate("assigned"), 8};
  // Different from the name on purpose, since a record without auxname would take the name for
  // both.
  p.auxname = "orrin_aux";
  p.viaFence = "east_fence";
  p.viaNode = 11;
  // The square of 2.5, which the three decimals of the via tag hold exactly.
  p.viaRadiusSquared = 6.25f;
  p.terminus = 1;
  p.staticMfbSet = 1;
  p.staticMfb = 1;
  return p;
}

TEST_F(AiNetFileTest, EveryTagSurvivesAWriteAndRead) {
  CQAiNetHeader h;
  h.version = 106;
  const CQAiNodeParams written = everyTag();
  std::string text;
  ASSERT_TRUE(AiNetRecordText(h, written, "node_14", &text));
  // Starts with other links and another speed, so whatever the next parse fails to reset or read
  // shows up in the comparison.
  CQAiNodeParams read = parseNode("node_99", "((5 6) speed (1 9.0))");  // parsing resets it
  // Joins header and record in one list, as in a whole file, so the record has to be found by its
  // key among the header's entries.
  Tree tree = parse("(\n" + AiNetHeaderText(h, "fens") + text + ")\n");
  ASSERT_TRUE(tree);
  QRdrNode* key = qRdrFindKey(tree.get(), "node_14");
  ASSERT_TRUE(key);
  AiNetNodeParse(&read, key, "node_14");
  EXPECT_TRUE(read == written) << text;
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.texts.empty()) << log.texts.front();

  // The link-only form with tags too.
  CQAiNodeParams linkOnly = written;
  // Everything else stays as written, so the same tags now have to follow a bare link list.
  linkOnly.form = 1;
  text.clear();
  ASSERT_TRUE(AiNetRecordText(h, linkOnly, "node_14", &text));
  Tree again = parse("(" + text + ")");
  AiNetNodeParse(&read, qRdrFindKey(again.get(), "node_14"), "node_14");
  EXPECT_TRUE(read == linkOnly) << text;
}

// Net files on disk, through handles on the shared file objects.
class AiNetFileOnDisk : public trovtest::HeadlessTest {
 protected:
  // Valves go before the base fixture takes down what it set up.
  void TearDown() override {
    ValveDeleteAll();
    trovtest::HeadlessTest::TearDown();
  }
  ReportLog log;
};

// Two handles with different numbers but one name lead to the same file object. Edits live in that
// object, next to the records as read from disk, and the loaded state lasts as long as a handle
// does.
TEST_F(AiNetFileOnDisk, HandlesShareTheFileAndRecordsStartAtTheFirstNode) {
  tree.write("game/ridge_line.qrd",
             "(version (105 \"trov3\") name (ridge_line) netparams (pos (1 2 3))\n"
             " node_00 ((1) speed (1 2.0)) node_01 (12 (5 0 5) (0 -1)) node_02 ((0 1)))");
  {
    CQAiNetFileRef first(21, "ridge_line");
    CQAiNetFileRef second(33, "ridge_line");
    ASSERT_EQ(first.File(), second.File());
    EXPECT_EQ(first.File()->UseCount(), 2);
    const CQAiNetHeader* h = second.GetHeader();
    ASSERT_TRUE(h);
    // The number of the first handle stands; opening the same name with 33 does not change it.
    EXPECT_EQ(h->number, 21);
    EXPECT_EQ(h->version, 106);
    EXPECT_EQ(h->hasPosition, 1);
    // Counting starts at the first node entry, so version, name and netparams are not records.
    ASSERT_EQ(first.GetRecordCount(), 3);
    const char* name = nullptr;
    const CQAiNodeParams* r = first.GetRecordAt(1, &name);
    ASSERT_TRUE(r);
    EXPECT_STREQ(name, "node_01");
    EXPECT_EQ(r->index, 1);
    EXPECT_EQ(r->links, std::vector<int32_t>{0});
    EXPECT_FALSE(first.IsModified());

    // Records are handed out const, so an edit is made on a copy and stored back whole.
    CQAiNodeParams changed = *first.GetRecordByName("node_00");
    changed.speed = 5.0f;
    first.StoreRecord("node_00", &changed);
    EXPECT_TRUE(second.IsModified());
    EXPECT_EQ(second.GetRecordAt(0, nullptr)->speed, 5.0f);
    // Still 2.0: the record as read is kept apart from the edited one.
    EXPECT_EQ(second.GetFileRecordAt(0, nullptr)->speed, 2.0f);
    // Storing the record as read clears the modified state, so that state follows from the
    // contents and is not a flag that stays up after the first edit.
    first.StoreRecord("node_00", second.GetFileRecordAt(0, nullptr));
    EXPECT_FALSE(first.IsModified());

    CQAiNetHeader moved = *h;
    moved.version = 107;
    first.SetHeader(moved);
    EXPECT_TRUE(first.IsModified());
  }
  // With both handles gone the object can still be found by name but is no longer loaded, even
  // though a header change was pending.
  EXPECT_FALSE(AiNetFileFind("ridge_line")->IsLoaded());
}

TEST_F(AiNetFileOnDisk, MissingFileAnswersDefaultsAndTheAivFolder) {
  const auto aiv = tree.write("game/aiv.qrd", "(player (0))");
  // With no name given, the file name is built from the number 42.
  CQAiNetFileRef ref(42, nullptr);
  EXPECT_EQ(ref.GetFileName(), "net_42.qrd");
  ASSERT_TRUE(ref.GetHeader());
  EXPECT_EQ(ref.GetHeader()->number, 42);
  EXPECT_EQ(ref.GetHeader()->version, 106);
  EXPECT_FALSE(ref.GetHeader()->name);
  EXPECT_EQ(ref.GetRecordCount(), 0);
  // Nothing was edited, yet a file that is not on disk counts as having something to save.
  EXPECT_TRUE(ref.IsModified());
  EXPECT_TRUE(log.texts.empty());
  const char* folder = ref.File()->GetFolder();
  ASSERT_TRUE(folder);
  // Joining an empty part adds a trailing separator, which the folder text is expected to have.
  EXPECT_EQ(std::filesystem::path(folder), std::filesystem::weakly_canonical(aiv.parent_path()) / "");
}

TEST_F(AiNetFileOnDisk, NetProgramsReadTheFileThroughTheOpener) {
  tree.write("game/net_77.qrd", "(version (106) name (net_77) node_00 (12 (0 0 0) (1)) node_01 (12 (4 0 0) (0)))");
  // The caller owns the opened source; the pointer deletes it at the end of the test.
  std::unique_ptr<CQAiNetSource> source(AiNetFileOpen(77, nullptr));
  ASSERT_TRUE(source);
  CQAiNetHeader h;
  source->GetHeader(&h);
  EXPECT_EQ(h.number, 77);
  EXPECT_EQ(h.name.value_or(""), "net_77");
  ASSERT_EQ(source->RecordCount(), 2);
  ASSERT_TRUE(source->Record(1));
  EXPECT_EQ(source->Record(1)->position.x, 4.0f);
  EXPECT_TRUE(source->Tree());
  EXPECT_STREQ(source->FileName(), "net_77.qrd");
  EXPECT_FALSE(source->HasUnsavedChanges());
}

TEST_F(AiNetFileOnDisk, SavingWritesBesideReadsBackAndRefusesLostLinks) {
  const auto path = tree.write("game/shore.qrd", "(version (106) name (shore) node_00 ((1)))");
  CQAiNetFileRef ref(3, "shore");
  CQAiNodeParams wide = everyTag();
  // The index is read from the node's name, so it must match node_01; the 14 set by everyTag would
  // make the comparison below fail.
  wide.index = 1;
  ref.StoreRecord("node_01", &wide);
  std::string error;
  const std::string out = (path.parent_path() / "shore_out.qrd").string();
  ASSERT_TRUE(AiNetFileSave(*ref.File(), out.c_str(), &error)) << error;
  {
    // Checks what reached the disk, not the records in memory.
    const std::string text = trovtest::readFile(out);
    Tree saved(qRdrParseMemory("shore_out", text.data(), text.size()));
    ASSERT_TRUE(saved);
    CQAiNodeParams read;
    AiNetNodeParse(&read, qRdrFindKey(saved.get(), "node_01"), "node_01");
    EXPECT_TRUE(read == wide);
  }
  // The text is written beside the target first, and a successful save must leave no such file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));

  CQAiNetHeader old = *ref.GetHeader();
  // Version 105 holds three links and node_01 has four, so saving now would lose one.
  old.version = 105;
  ref.SetHeader(old);
  const std::string before = trovtest::readFile(out);
  EXPECT_FALSE(AiNetFileSave(*ref.File(), out.c_str(), &error));
  EXPECT_NE(error.find("node_01"), std::string::npos) << error;
  // The refused save must leave the earlier file as it was, byte for byte.
  EXPECT_EQ(trovtest::readFile(out), before);
}

}  // namespace
