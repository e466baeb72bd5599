// The hardware rules of "detail.qrd": keywords, values, comparisons, rule
// forms, and malformed rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Detail.h"
#include "qrdr.h"

namespace {

struct Tree {
  explicit Tree(const std::string& text) : root(qRdrParseMemory("detail.qrd", text.data(), text.size())) {}
  ~Tree() { qRdrFree(root); }
  QRdrNode* root;
};

TEST(DetailKeywords, EveryRowAndTheMisses) {
  struct Row {
    const char* name;
    int value;
  };
  const Row rows[] = {
      {"TRUE", 1},           {"FALSE", 0},          {"HIGH", 0},
      {"MEDIUM", 1},         {"LOW", 2},            {"CPU_CLASS_8086", 0},
      {"CPU_CLASS_80286", 2}, {"CPU_CLASS_80386", 3}, {"CPU_CLASS_80486", 4},
      {"CPU_CLASS_PENTIUM", 5}, {"CPU_CLASS_PENTIUM_PRO", 6}, {"CPU_CLASS_PENTIUM_NEWER", 7},
      {"TEXMEM_MAX", 0},     {"TEXMEM_12MB", 1},    {"TEXMEM_10MB", 2},
      {"TEXMEM_8MB", 3},     {"TEXMEM_6MB", 4},     {"TEXMEM_4MB", 5},
      {"TEXMEM_2MB", 6},     {"QVID_320x200x16", 2}, {"QVID_320x240x16", 3},
      {"QVID_640x400x16", 4}, {"QVID_640x480x16", 5}, {"QVID_800x600x16", 6},
      {"QVID_1024x768x16", 7}, {"SOUND_API_DSOUND", 0}, {"SOUND_API_A3D", 1},
      {"camAttach", 1},      {"camTether", 0},      {"camTetherZ", 2},
      // Exact and case-sensitive: anything else is 0.
      {"camtetherz", 0},     {"true", 0},           {"TEXMEM_8MB ", 0},
      {"", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(DetailKeywordValue(r.name), r.value) << r.name;
  EXPECT_EQ(DetailKeywordValue(nullptr), 0);
}

TEST(DetailRuleValue, IntegersFloatsKeywordsAndOthers) {
  Tree t("(7 2.9 -2.9 camTetherZ camtetherz (1 2) 3e9)");
  QRdrNode* items = t.root->value.list[1].value.list;  // the file's one list
  EXPECT_EQ(DetailRuleValue(&items[1]), 7);
  EXPECT_EQ(DetailRuleValue(&items[2]), 2);
  EXPECT_EQ(DetailRuleValue(&items[3]), -2);
  EXPECT_EQ(DetailRuleValue(&items[4]), 2);
  EXPECT_EQ(DetailRuleValue(&items[5]), 0);
  EXPECT_EQ(DetailRuleValue(&items[6]), 0);  // a list is no value
  EXPECT_EQ(DetailRuleValue(&items[7]), 0);  // beyond the integer range
  EXPECT_EQ(DetailRuleValue(nullptr), 0);
}

TEST(DetailCompare, EveryOperator) {
  struct Case {
    const char* op;
    int variable, number;
    bool result;
  };
  const Case cases[] = {
      {"==", 5, 5, true},     {"==", 5, 6, false},    {"<", 4, 5, true},      {"<", 5, 5, false},
      {">", 6, 5, true},      {">", 5, 5, false},     {"<=", 5, 5, true},     {"<=", 6, 5, false},
      {">=", 5, 5, true},     {">=", 4, 5, false},    {"!=", 4, 5, true},     {"!=", 5, 5, false},
      // Within 2 % of the variable: 65536 is 1024 from 64512, below 1290.24.
      {"~=", 64512, 65536, true}, {"~=", 60000, 65536, false}, {"~=", 0, 0, false}, {"~=", -5, -5, false},
      {"=", 5, 5, false},     {"", 5, 5, false},      {"=>", 5, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetailCompare(c.op, c.variable, c.number), c.result) << c.variable << ' ' << c.op << ' ' << c.number;
  EXPECT_FALSE(DetailCompare(nullptr, 1, 1));
}

class DetailRules : public ::testing::Test {
 protected:
  void SetUp() override { DetailHardware() = QDetailBlock{6, 300, 0, 65536, 0}; }
};

TEST_F(DetailRules, FirstMatchingRuleGivesTheValue) {
  Tree t(
      "(TextureMemory_SW (((CPU_MHZ >= 266) TEXMEM_8MB) (DEFAULT TEXMEM_4MB)))");
  EXPECT_EQ(DetailEvalRules(t.root, "TextureMemory_SW", 9), 3);
  DetailHardware().cpuMhz = 233;
  EXPECT_EQ(DetailEvalRules(t.root, "TextureMemory_SW", 9), 5);
  EXPECT_EQ(DetailEvalRules(t.root, "Missing", 9), 9);
  EXPECT_EQ(DetailEvalRules(nullptr, "TextureMemory_SW", 9), 9);
}

TEST_F(DetailRules, ConditionForms) {
  struct Case {
    const char* rules;
    int expected;
  };
  const Case cases[] = {
      {"(((RAM_KB ~= 65536) 1) (DEFAULT 2))", 1},
      {"(((VIDEO_KB > 0) 1) (DEFAULT 2))", 2},          // video memory reads 0
      {"(((CPU_CLASS == CPU_CLASS_PENTIUM_PRO) 4))", 4},  // a keyword as the number
      {"(((HW_ACCEL == 0) 7))", 7},
      {"(((NOT_A_VARIABLE == 0) 8))", 8},                // unknown names read 0
      {"(((CPU_MHZ >= 299.9) 1) (DEFAULT 2))", 1},       // the float number is truncated
      {"(((CPU_MHZ ?? 1) 1) (DEFAULT 2))", 2},           // an unknown operator never matches
      {"(((CPU_MHZ >=) 1) (DEFAULT 2))", 2},             // two elements never match
      {"((5 1) (DEFAULT 2))", 2},                        // a number is no condition
      {"((default 1))", 9},                              // DEFAULT is exact
      {"((DEFAULT 2.9))", 2},
      {"((DEFAULT camTetherZ))", 2},
      {"((DEFAULT camtetherz))", 0},
  };
  for (const Case& c : cases) {
    Tree t(std::string("(Key ") + c.rules + ")");
    EXPECT_EQ(DetailEvalRules(t.root, "Key", 9), c.expected) << c.rules;
  }
}

TEST_F(DetailRules, MalformedRulesAreReportedAndSkipped) {
  struct Case {
    const char* rules;
    int expected;
  };
  // A rule that is not a pair, or a key whose value is not a list of rules,
  // must not be read past its end.
  const Case cases[] = {
      {"((DEFAULT) (DEFAULT 4))", 4},
      {"(() (DEFAULT 4))", 4},
      {"(DEFAULT (DEFAULT 4))", 4},
      {"((DEFAULT 1 2) (DEFAULT 4))", 4},
      {"5", 9},
      {"((DEFAULT))", 9},
  };
  for (const Case& c : cases) {
    Tree t(std::string("(Key ") + c.rules + ")");
    const int before = DetailMalformedRules();
    EXPECT_EQ(DetailEvalRules(t.root, "Key", 9), c.expected) << c.rules;
    EXPECT_EQ(DetailMalformedRules(), before + 1) << c.rules;
  }
}

}  // namespace
