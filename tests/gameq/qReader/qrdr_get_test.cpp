// Key lookups and typed getters: which value a key finds, which types each
// getter takes, and that a refusal leaves the caller's default alone.
#include <gtest/gtest.h>

#include <string>

#include "qrdr.h"

namespace {

// Parses small texts and checks what lookups and typed getters make of them. Tree owns the parsed
// root and frees it at the end of its scope, so nodes found through it must not be used after
// that. A getter finds the key's value, converts it if the type allows, and reports success as 1
// or a non-null string. Outputs are loaded beforehand with values such as -1, -5 or 9 that the
// expected result does not use, so a refusal that wrote anything would show.
struct Tree {
  explicit Tree(const std::string& text) : root(qRdrParseMemory("t.qrd", text.data(), text.size())) {}
  ~Tree() { qRdrFree(root); }
  QRdrNode* root;
};

// Keeps only the first line of the dump, so a list shows as its item count, as in "0 list 2",
// without its items. The level is 0 because the dump starts at the found node.
std::string valueDump(QRdrNode* node) {
  if (!node) return "none";
  std::string d = qRdrDump(node);
  return d.substr(0, d.find('\n'));
}

// A key is any matching string, not just the first item of a list, and its value is the element
// after it. In (name b c) the b in second place therefore matches and gives c, before (b 7) is
// reached. Lists are entered as they are met, so (a (b 5)) gives 5 ahead of the later (b 6).
TEST(ReaderLookup, FindKeyWalksDepthFirstInDocumentOrder) {
  struct Case {
    const char* text;
    const char* key;
    const char* found;
  } cases[] = {
      {"(a (b 5)) (b 6)", "b", "0 int 5"},
      {"(name b c) (b 7)", "b", "0 string \"c\""},
      {"(x 1) (y (2 3))", "y", "0 list 2"},
      {"(x 1)", "z", "none"},
      {"(x 1)", "X", "none"},  // exact case
      // A key that ends its list has no value; the search goes on.
      {"(a b) (b 9)", "b", "0 int 9"},
      {"(k) (k)", "k", "none"},
  };
  for (const Case& c : cases) {
    Tree t(c.text);
    EXPECT_EQ(valueDump(qRdrFindKey(t.root, c.key)), c.found) << c.text;
  }
  EXPECT_EQ(qRdrFindKey(nullptr, "a"), nullptr);
}

TEST(ReaderLookup, FindKeyAtStaysOnOneLevel) {
  Tree t("a (b 5) b 6 c");
  // Level 1 is the root's own items. The b inside (b 5) lies on level 2 and is passed over, so the
  // b followed by 6 is found.
  EXPECT_EQ(valueDump(qRdrFindKeyAt(t.root, "b", 1)), "0 int 6");
  EXPECT_EQ(valueDump(qRdrFindKeyAt(t.root, "a", 2)), "none");
  EXPECT_EQ(valueDump(qRdrFindKeyAt(t.root, "c", 1)), "none");  // last element
  EXPECT_STREQ(qRdrGetStringAt(t.root, "a", 1), "b");  // a's value is the list (b 5): its first item
  Tree u("(k v) k w");
  EXPECT_STREQ(qRdrGetStringAt(u.root, "k", 1), "w");
  EXPECT_STREQ(qRdrGetString(u.root, "k"), "v");
}

TEST(ReaderGetters, NumbersAndDefaults) {
  Tree t("(i 3) (f 3.5) (s text) (li (7 8)) (lf (2.5)) (ls (word 1)) (big 300) (neg -129)");
  float f = -1;
  int32_t i = -1;
  // An int is accepted where a float is asked for, but not the other way round: qRdrGetInt refuses
  // 3.5 below.
  EXPECT_EQ(qRdrGetFloat(t.root, "i", &f), 1);
  EXPECT_EQ(f, 3.0f);
  // When the value is a list, its first item is used.
  EXPECT_EQ(qRdrGetFloat(t.root, "lf", &f), 1);
  EXPECT_EQ(f, 2.5f);
  f = -1;
  EXPECT_EQ(qRdrGetFloat(t.root, "s", &f), 0);
  EXPECT_EQ(f, -1);
  EXPECT_EQ(qRdrGetInt(t.root, "f", &i), 0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(qRdrGetInt(t.root, "li", &i), 1);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(qRdrGetLong(t.root, "i", &i), 1);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(qRdrGetInt(t.root, "missing", &i), 0);
  int8_t b = 0;
  EXPECT_EQ(qRdrGetInt8(t.root, "big", &b), 1);
  EXPECT_EQ(b, 44);  // the low 8 bits of 300
  int16_t h = 0;
  EXPECT_EQ(qRdrGetInt16(t.root, "neg", &h), 1);
  EXPECT_EQ(h, -129);
  EXPECT_STREQ(qRdrGetString(t.root, "s"), "text");
  EXPECT_STREQ(qRdrGetString(t.root, "ls"), "word");
  EXPECT_EQ(qRdrGetString(t.root, "i"), nullptr);
  EXPECT_EQ(qRdrGetFloat(nullptr, "i", &f), 0);
  EXPECT_EQ(qRdrGetString(nullptr, "s"), nullptr);
}

// The number 0 succeeds with a null text, so a file can switch a default text off, while any other
// number is refused and the default stays.
TEST(ReaderGetters, NodeStringTakesZeroAsNoText) {
  Tree t("(s abc) (z 0) (five 5) (l (0))");
  const char* text = "default";
  EXPECT_EQ(qRdrKeyString(t.root, "s", &text), 1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(qRdrKeyString(t.root, "z", &text), 1);
  EXPECT_EQ(text, nullptr);
  // The call before succeeded and left null here, so the default has to be restored before the
  // refusal is tested.
  text = "default";
  EXPECT_EQ(qRdrKeyString(t.root, "five", &text), 0);
  EXPECT_STREQ(text, "default");
  EXPECT_EQ(qRdrKeyString(t.root, "l", &text), 1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(qRdrNodeString(qRdrFindKey(t.root, "s"), nullptr), 0);
}

// As a boolean any nonzero int is 1. As a tri-state 0 and 1 stand for themselves and other ints
// become 2, so 7 gives 1 and 2. Default and none are words for tri-state 0 only, and a float such
// as 1.0 is refused by both. Words match in any case.
TEST(ReaderGetters, BooleansAndTriStates) {
  struct Case {
    const char* value;
    int boolResult, boolValue;
    int triResult, triValue;
  } cases[] = {
      {"1", 1, 1, 1, 1},           {"0", 1, 0, 1, 0},          {"7", 1, 1, 1, 2},
      {"-1", 1, 1, 1, 2},          {"2", 1, 1, 1, 2},          {"ON", 1, 1, 1, 1},
      {"True", 1, 1, 1, 1},        {"off", 1, 0, 1, 0},        {"FALSE", 1, 0, 1, 0},
      {"yes", 0, -5, 0, -5},       {"Default", 0, -5, 1, 0},   {"none", 0, -5, 1, 0},
      {"1.0", 0, -5, 0, -5},       {"(on x)", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Tree t(std::string("(k ") + c.value + ")");
    int32_t v = -5;
    EXPECT_EQ(qRdrKeyBool(t.root, "k", &v), c.boolResult) << c.value;
    EXPECT_EQ(v, c.boolValue) << c.value;
    v = -5;
    EXPECT_EQ(qRdrNodeTriState(qRdrFindKey(t.root, "k"), &v), c.triResult) << c.value;
    EXPECT_EQ(v, c.triValue) << c.value;
    // A null output is allowed here and the result is still reported, unlike qRdrNodeString, which
    // returns 0 for it.
    EXPECT_EQ(qRdrNodeBool(qRdrFindKey(t.root, "k"), nullptr), c.boolResult) << c.value;
  }
  Tree t("(a on) (b 0) (c 5) (d maybe)");
  uint8_t flag = 9;
  EXPECT_EQ(qRdrKeyBool8(t.root, "a", &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(qRdrKeyBool8(t.root, "b", &flag), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(qRdrKeyBool8(t.root, "c", &flag), 1);
  EXPECT_EQ(flag, 1);
  flag = 9;
  EXPECT_EQ(qRdrKeyBool8(t.root, "d", &flag), 0);
  EXPECT_EQ(flag, 9);
}

TEST(ReaderGetters, SmallVectors) {
  Tree t("(v3 (1 2.5 x)) (v2 (1.9 -1.9)) (short (1 2)) (one 4)");
  float f[3] = {-1, -1, -1};
  EXPECT_EQ(qRdrKeyFloat3(t.root, "v3", f), 1);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 2.5f);
  EXPECT_EQ(f[2], -1.0f);  // a text leaves its component alone
  float g[3] = {-1, -1, -1};
  // Two items are too few for three components, and the call refuses without having stored the
  // first one.
  EXPECT_EQ(qRdrKeyFloat3(t.root, "short", g), 0);
  EXPECT_EQ(g[0], -1.0f);
  EXPECT_EQ(qRdrKeyFloat2(t.root, "short", g), 1);
  EXPECT_EQ(g[1], 2.0f);
  EXPECT_EQ(qRdrKeyFloat2(t.root, "one", g), 0);  // not a list
  int32_t i[3] = {-9, -9, -9};
  // Unlike qRdrGetInt, the vector getters take floats and cut them towards zero: 1.9 gives 1 and
  // -1.9 gives -1, not -2.
  EXPECT_EQ(qRdrKeyInt2(t.root, "v2", i), 1);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], -1);
  // 2.5 is cut to 2, and the text x leaves the third component at -9, yet the call still succeeds.
  EXPECT_EQ(qRdrKeyInt3(t.root, "v3", i), 1);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], 2);
  EXPECT_EQ(i[2], -9);
  EXPECT_EQ(qRdrKeyInt3(t.root, "v2", i), 0);
  float k = 0;
  EXPECT_EQ(qRdrKeyFloat(t.root, "one", &k), 1);
  EXPECT_EQ(k, 4.0f);
}

}  // namespace
