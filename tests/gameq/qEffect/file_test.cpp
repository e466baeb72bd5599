// The animation file: the writer's round trip, binding to the scene, and
// malformed files refused as failed loads without a crash or a hang.
#include <cstring>
#include <functional>

#include "anim_support.h"

namespace animtest {
namespace {

// Indices inside the lists count from 1, because slot 0 of the definitions, nodes and refs is
// reserved: parent 1 of "Hinge" means "Panel". The values differ from one another, so a field that
// lands in the wrong place changes a checked number.
const char* kFull = R"(
STAMP 3 RECORDS 2
ANIMATIONS (
  ( NAME "door" ROOT "Door" IDENTITY 5 OBJECT "Panel" FLAGS 65568 TRIGGER 3 PRIORITY 2
    RANGE (1.0 400.0) STOPDELAY 2.5 HEALTH (100.0 90.0) THRESHOLD 8.0
    NODES ( ("Panel" 0 0) ) REFS ( ("Panel" 1 0) ("Hinge" 0 1) )
    LIGHTS ("Lamp") SOUNDNODES ("Hum") SOUNDS ("creak")
    PREREQS ( (1 1 "other") (2 0 1 "Panel") ) REQUIRED 1
    CHILDREN ( ("slot" "other" 1) )
    RESET ( (6 1 0.0 (i32 12 1) (i16 16 1)) )
    SEQUENCES ( (NAME "open" INITIAL 3 EVENTS ( (7 2 0.5 (f 16 1.0 2.0 3.0) (i16 28 1)) (34 1 0.0 (size 40)) )) )
  )
  ( NAME "other" PATH ( ("Door" 0) ("Panel" 0) ) OBJECT "Panel" )
)
TRACKS ( (CURVE 1 A "first" B "second" KEYS (1 0.0 2.0)) )
TEXTS ("MSG_ONE" "MSG_TWO")
)";

// Goes from description to bytes, to image, back to bytes, and last through a generated
// description to bytes once more. Comparing whole byte vectors also covers the fields that have no
// check of their own here.
TEST(AnimFile, DescriptionWritesAFileThatReadsBackTheSame) {
  const std::vector<uint8_t> bytes = fileOf(kFull);
  QAnimFileImage read;
  std::string why;
  ASSERT_TRUE(qEffAnimParseFile(bytes.data(), bytes.size(), &read, &why)) << why;
  // Two definitions are described and three come back, since entry 0 is reserved; "door" is
  // therefore 1 and "other" is 2. The same extra entry turns one node into two and two refs into
  // three.
  ASSERT_EQ(read.defs.size(), 3u);
  const QAnimDef* d = read.defs[1];
  EXPECT_STREQ(d->name, "door");
  EXPECT_STREQ(d->objectName, "Panel");
  EXPECT_EQ(d->identity, 5u);
  EXPECT_EQ(d->flags, 65568u);
  EXPECT_EQ(d->priority, 2);
  EXPECT_FLOAT_EQ(d->rangeMax, 400.0f);
  EXPECT_FLOAT_EQ(d->stopDelay, 2.5f);
  EXPECT_EQ(d->nodes.size(), 2u);
  EXPECT_EQ(d->refs.size(), 3u);
  EXPECT_EQ(d->refs[2].parent, 1);
  EXPECT_EQ(d->prereqs.size(), 2u);
  EXPECT_EQ(d->prereqsRequired, 1);
  EXPECT_TRUE(d->hasReset);
  ASSERT_EQ(d->sequences.size(), 1u);
  EXPECT_EQ(d->sequences[0].initialStatus, kQSeqArmed);
  // Event 7 takes 32 bytes although its last described field, the i16 at 28, ends at 30. Event 34
  // has no fields and takes the 40 bytes of its explicit size.
  EXPECT_EQ(d->sequences[0].script.size(), 32u + 40u);
  EXPECT_EQ(read.defs[2]->rootPath.size(), 2u);
  EXPECT_EQ(read.tracks.size(), 1u);
  // The three key values 1, 0.0 and 2.0 are stored as four bytes each, 12 in all.
  EXPECT_EQ(read.tracks[0].keys.size(), 12u);
  EXPECT_EQ(read.texts.size(), 2u);
  std::vector<uint8_t> again;
  qEffAnimWriteFile(read, &again);
  EXPECT_EQ(again, bytes);
  // The description of the file builds the same bytes.
  EXPECT_EQ(fileOf(qAnimToText(read)), bytes);
}

TEST(AnimFile, DescriptionErrorsAreNamed) {
  struct Case {
    const char* text;
    // Searched for inside the message, so the rest of the wording may change as long as this word
    // stays.
    const char* why;
  } cases[] = {
      {"VERSION 49", "VERSION"},
      {"ANIMATIONS ( ( ROOT \"x\" ) )", "NAME"},
      {"ANIMATIONS ( ( NAME \"a234567890123456789012345678901234\" ) )", "longer"},
      {"ANIMATIONS ( ( NAME \"a\" SEQUENCES ( (NAME \"s\" EVENTS ( (6 1 0.0 (size 4)) )) ) ) )", "size"},
      {"ANIMATIONS ( ( NAME \"a\" SEQUENCES ( (NAME \"s\" EVENTS ( (6 1 0.0 (q 12 1)) )) ) ) )", "unknown field"},
      {"ANIMATIONS ( ( NAME \"a\" NODES ( (\"n\" 0 5) ) ) )", "parent"},
  };
  // The long name has 34 characters, while a name field holds 31 and its terminator. Size 4 is
  // smaller than the 12 bytes that precede an event's first argument. Parent 5 points beyond a
  // list that describes a single node.
  for (const Case& c : cases) {
    QAnimFileImage image;
    std::string why;
    EXPECT_FALSE(qAnimFromText(c.text, &image, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

// Byte surgery on a written file.
struct Surgery {
  // A copy of its own, so that a cut may overwrite or shorten the bytes without touching the next
  // case.
  std::vector<uint8_t> bytes;
  // The offset of the first (only) script: after the header, the records,
  // the table, entry 0 and definition 1 with its sequence record.
  size_t script() const { return 16 + 0 + 108 + 268 + 268 + 64; }
  // Adds no range check: the offset must leave four bytes before the end of the vector.
  void put32(size_t at, uint32_t v) { qEffPut32(bytes.data(), static_cast<int>(at), v); }
};

class AnimLoad : public AnimTest {};

TEST_F(AnimLoad, MalformedFilesFailTheirLoadAndKeepNothing) {
  node("Door");
  // Both events are 18 bytes, as the last field is an i16 at 16. The script starts at 16 + 108 +
  // 268 + 268 + 64 = 724 and its second event at 742. script() relies on a file like this one,
  // with no skipped records and no other lists ahead of the script.
  const std::string text = oneSequence("(6 1 0.0 (i32 12 1) (i16 16 -100)) (6 1 0.5 (i32 12 0) (i16 16 -100))");
  const std::vector<uint8_t> good = fileOf(text);
  struct Case {
    const char* what;
    // An event's size is the 32-bit value at its offset 4. Zero would keep a walk over the script
    // at the same event for ever; 0xFFFFFFF0 is -16 when taken as signed; 19 on the second event
    // is one byte more than the 18 that are left.
    std::function<void(Surgery&)> cut;
  } cases[] = {
      {"bad magic", [](Surgery& s) { s.put32(0, 0x08170617); }},
      {"version 49", [](Surgery& s) { s.put32(4, 49); }},
      {"version 51", [](Surgery& s) { s.put32(4, 51); }},
      {"skipped records beyond the file", [](Surgery& s) { s.put32(12, 0x7FFFFFFF); }},
      {"negative definition count", [](Surgery& s) { qEffPut16(s.bytes.data(), 16 + 10, -3); }},
      {"definition count beyond the file", [](Surgery& s) { qEffPut16(s.bytes.data(), 16 + 10, 30000); }},
      {"negative track count", [](Surgery& s) { s.put32(16 + 16, 0xFFFFFFFF); }},
      {"text count beyond the file", [](Surgery& s) { s.put32(16 + 24, 1000); }},
      {"zero-size event", [](Surgery& s) { s.put32(s.script() + 4, 0); }},
      {"event shorter than its arguments", [](Surgery& s) { s.put32(s.script() + 4, 12); }},
      {"event past its script", [](Surgery& s) { s.put32(s.script() + 18 + 4, 19); }},
      {"oversized event", [](Surgery& s) { s.put32(s.script() + 4, 0xFFFFFFF0); }},
      {"script size beyond the file", [](Surgery& s) { s.put32(s.script() - 4, 100000); }},
      {"negative script size", [](Surgery& s) { s.put32(s.script() - 4, 0xFFFFFFFE); }},
      {"node entry count beyond the file", [](Surgery& s) { s.bytes[16 + 108 + 268 + 217] = 200; }},
      {"definition state outside 0..6", [](Surgery& s) { s.bytes[16 + 108 + 268 + 160] = 9; }},
      {"truncated", [](Surgery& s) { s.bytes.resize(s.bytes.size() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surgery s{good};
    c.cut(s);
    QAnimFileImage image;
    std::string why;
    EXPECT_FALSE(qEffAnimParseFile(s.bytes.data(), s.bytes.size(), &image, &why));
    EXPECT_FALSE(why.empty());
    // A failed load still counts as loaded, but not even the reserved entry 0 remains, so the
    // count is 0 and not 1.
    EXPECT_EQ(loadBytes(s.bytes), -1);
    EXPECT_EQ(qEffAnimIsLoaded(), 1);
    EXPECT_EQ(qEffAnimCount(), 0);
    // Loaded (failed): a second load reports the same failure without reading.
    EXPECT_EQ(qEffAnimLoadMission(), -1);
    frame(2);
    // Clears the remembered failure; otherwise the next load would answer -1 without looking at
    // its own bytes.
    qEffAnimFreeAll();
  }
  // Every shorter prefix of a good file fails as well.
  for (size_t n = 0; n < good.size(); ++n) {
    QAnimFileImage image;
    std::string why;
    // ASSERT ends the test at the first accepted prefix and prints its length. Starting at 0
    // covers empty input too.
    ASSERT_FALSE(qEffAnimParseFile(good.data(), n, &image, &why)) << n;
  }
  EXPECT_EQ(loadBytes(good), 0);
  // The reserved entry and one definition: the failed loads before it left nothing behind.
  EXPECT_EQ(qEffAnimCount(), 2);
}

TEST_F(AnimLoad, UnterminatedNamesAreCutAtTheirField) {
  node("Door");
  std::vector<uint8_t> bytes = fileOf(oneSequence("(34 1 0.0)"));
  // Byte 392, after the header, the table and entry 0. The name is the first field of a
  // definition.
  const size_t def1 = 16 + 108 + 268;
  std::memset(bytes.data() + def1, 'n', 32);  // the name fills its field
  QAnimFileImage image;
  std::string why;
  ASSERT_TRUE(qEffAnimParseFile(bytes.data(), bytes.size(), &image, &why)) << why;
  // The last of the 32 bytes has to become the terminator, which leaves 31 characters.
  EXPECT_EQ(std::strlen(image.defs[1]->name), 31u);
}

TEST_F(AnimLoad, SwitchOffNoNameOrNoFileFail) {
  // The result counts the terminator: 127 + 1 = 128. A name of 128 characters would need 129 bytes
  // and is refused with 0.
  EXPECT_EQ(qEffAnimSetQbdFileName(std::string(127, 'a').c_str()), 128);
  EXPECT_EQ(qEffAnimSetQbdFileName(std::string(128, 'a').c_str()), 0);
  EXPECT_EQ(qEffAnimLoadMission(), -1);  // no such file
  qEffAnimFreeAll();
  node("Door");
  writeBytes(fileOf(oneSequence("(34 1 0.0)")));
  // The same file loads with the option at 1 further down, so this failure comes from the switch
  // alone.
  qEffAnimSetLoadOption(0);
  EXPECT_EQ(qEffAnimLoadMission(), -1);
  qEffAnimFreeAll();
  qEffAnimSetLoadOption(1);
  EXPECT_EQ(qEffAnimLoadMission(), 0);
  EXPECT_NE(qEffAnimFindByName("door"), nullptr);
  EXPECT_EQ(qEffAnimFindByName("Door"), nullptr);  // names are case-sensitive
}

// Three identities compete for two nodes of one name: 7 takes one and shares it between "a" and
// "b", 8 takes the other, and 9 finds none left.
TEST_F(AnimLoad, RootsBindByNameAndIdentity) {
  gwNode* first = node("Crate");
  gwNode* second = node("Crate");
  ASSERT_EQ(load(R"(ANIMATIONS (
      ( NAME "a" ROOT "Crate" IDENTITY 7 OBJECT "Crate" )
      ( NAME "b" ROOT "Crate" IDENTITY 7 OBJECT "Crate" )
      ( NAME "c" ROOT "Crate" IDENTITY 8 OBJECT "Crate" )
      ( NAME "d" ROOT "Crate" IDENTITY 9 OBJECT "Crate" ) ))"),
            0);
  gwNode* roots[4];
  int i = 0;
  for (const char* n : {"a", "b", "c", "d"}) roots[i++] = qEffAnimGetRootNode(qEffAnimFindByName(n));
  // The same identity shares a node; new identities take the next node of the name in turn.
  EXPECT_EQ(roots[0], roots[1]);
  // Either order of the two nodes is accepted; what matters is that different identities get
  // different nodes while there are enough.
  EXPECT_NE(roots[0], roots[2]);
  EXPECT_TRUE((roots[0] == first && roots[2] == second) || (roots[0] == second && roots[2] == first));
  EXPECT_EQ(roots[3], roots[0]);  // no third node: the match starts again
}

TEST_F(AnimLoad, MissingNodesInvalidateOrFail) {
  node("Door");
  // No object node: the definition is invalid and skipped by lookups.
  ASSERT_EQ(load("ANIMATIONS ( ( NAME \"a\" ROOT \"Door\" OBJECT \"Nowhere\" ) ( NAME \"b\" ROOT \"Door\" OBJECT \"Door\" ) )"), 0);
  EXPECT_EQ(qEffAnimFindByName("a"), nullptr);
  // Lookup by index still reaches the invalid definition that the lookup by name passes over.
  EXPECT_EQ(qEffAnimGetDef(1)->state, ANIM_STATE_INVALID);
  EXPECT_NE(qEffAnimFindByName("b"), nullptr);
  qEffAnimFreeAll();
  // A node entry that cannot be found ends the load.
  EXPECT_EQ(load("ANIMATIONS ( ( NAME \"a\" ROOT \"Door\" OBJECT \"Door\" NODES ( (\"Ghost\" 0 0) ) ) )"), -1);
  EXPECT_EQ(qEffAnimCount(), 0);
  qEffAnimFreeAll();
  // So does an effect name without an effect.
  EXPECT_EQ(load("ANIMATIONS ( ( NAME \"a\" ROOT \"Door\" OBJECT \"Door\" EFFECTS (\"spark\") ) )"), -1);
}

TEST_F(AnimLoad, ReadingAgainReplacesTheRunningTable) {
  gwNode* door = node("Door");
  // The endless loop adds 1 to x in each frame. Two frames give 2; a runner that outlived the
  // second read would bring it to 4.
  ASSERT_EQ(load(oneSequence("(7 1 0.0 (u8 12 1) (f 16 1.0 0.0 0.0) (i16 28 -100)) (30 1 0.0 (i32 12 1) (i16 16 -1))")), 0);
  ASSERT_NE(qEffAnimStartOnNode(qEffAnimFindByName("door"), nullptr, nullptr), nullptr);
  frame(2);
  EXPECT_EQ(qEffAnimReadFile(), 0);
  frame(2);  // the old runners are gone with their definitions
  EXPECT_FLOAT_EQ(at(door).x, 2.0f);
  EXPECT_EQ(qEffAnimFindByName("door")->state, kQAnimBound);
}

TEST_F(AnimLoad, LightsAndSoundNodesAreMadeAndFound) {
  node("Door");
  ASSERT_EQ(load(oneSequence("(34 1 0.0)", "LIGHTS (\"Lamp\") SOUNDNODES (\"Hum\")")), 0);
  QAnimDef* d = qEffAnimFindByName("door");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(qEffAnimFindLightIndex(d, "Lamp"), 1);
  EXPECT_EQ(qEffAnimFindSoundNodeIndex(d, "Hum"), 1);
  EXPECT_EQ(qEffAnimFindNode(d, "Lamp", 1), d->lights[1].object);
  // Adding a name that is already listed returns its index and makes no second entry; a new name
  // gets the next index, 2.
  EXPECT_EQ(qEffAnimAddLight(d, "Lamp"), 1);
  EXPECT_EQ(qEffAnimAddLight(d, "Spot"), 2);
  EXPECT_EQ(qEffAnimFindPufferIndex(d, "Smoke"), -1);
  EXPECT_EQ(qEffAnimAddPuffer(d, "Smoke"), 1);
  EXPECT_EQ(qEffAnimFindPufferIndex(d, "Smoke"), 1);
  while (d->lights.size() < 255) d->lights.push_back(QAnimListEntry{});
  // The list is full at 255 entries, the reserved one included, so the new name is refused.
  EXPECT_EQ(qEffAnimAddLight(d, "Full"), -1);
  // Keeps entry 0, "Lamp" and "Spot", and drops the blank filler entries before teardown.
  d->lights.resize(3);
}

}  // namespace
}  // namespace animtest
