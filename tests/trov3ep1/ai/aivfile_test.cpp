// The aiv, traps and targets records: positional elements, tags and their
// reports, scan values, triggers, the edit cache and target records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AiReport.h"
#include "AivFile.h"
#include "Valve.h"
#include "qrdr.h"

namespace {

// The tree has to end up with an owner: either a file takes it through AdoptTree or the test
// releases it with qRdrFree.
QRdrNode* parse(const std::string& text) { return qRdrParseMemory("test", text.data(), text.size()); }

// Installs an aiv file made of one record and collects every report.
class AivRecords : public ::testing::Test {
 protected:
  void SetUp() override { AiDataSetReportSink(&collect, this); }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed, or a later report would write to a dead object.
    AiDataSetReportSink(nullptr, nullptr);
    AivFile().Unload();
    ValveDeleteAll();
  }
  // Static because the sink takes a plain function pointer; the fixture comes back through the
  // user argument given in SetUp.
  static void collect(const char* text, void* user) { static_cast<AivRecords*>(user)->reports.push_back(text); }
  // Adds the outer parentheses, so the text is a flat run of names, each followed by its record.
  void install(const std::string& records) { AivFile().AdoptTree(parse("(" + records + ")")); }
  // The record of that name parsed from the record text.
  void load(CQAivRecord& r, const char* name, const std::string& record) {
    install(std::string(name) + " " + record);
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after a
    // failed load still run.
    ASSERT_EQ(r.LoadByName(name), &r);
  }
  std::vector<std::string> reports;
};

// Without a fourth element the team follows from the record name: player gives 1, stealth gives 0
// and grunt_3 gives 2. A number in that place wins, as in the player record with team 5.
TEST_F(AivRecords, PositionalElementsAndTeamByName) {
  struct Case {
    const char* name;
    const char* record;
    int32_t net;
    float heading;
    int32_t team;
    int32_t skin;  // -2: the default stays
  } cases[] = {
      {"player", "(1 (10 0 20) 90)", 1, 90, 1, -2},
      {"stealth", "(1 (10 0 20) 90)", 1, 90, 0, -2},
      {"grunt_3", "(1 (10 0 20) 90)", 1, 90, 2, -2},
      {"player", "(4 (10 0 20) 180 5)", 4, 180, 5, -2},
      {"grunt_3", "(7 (10 0 20) 45 3 skin 4)", 7, 45, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.record);
    CQAivRecord r;
    load(r, c.name, c.record);
    EXPECT_EQ(r.block.netId, c.net);
    EXPECT_FLOAT_EQ(r.block.startPosition[0], 10.0f);
    EXPECT_FLOAT_EQ(r.block.startPosition[2], 20.0f);
    // The file holds degrees and the block radians, so 90 is kept as about 1.5708.
    EXPECT_NEAR(r.block.heading, c.heading * 0.0174532925f, 1e-5f);
    EXPECT_EQ(r.block.team, c.team);
    EXPECT_EQ(r.block.skin, c.skin == -2 ? kAiParamDefaults.skin : c.skin);
    EXPECT_TRUE(reports.empty());
  }
}

// A bad element costs only its own value: reading goes on, so skin 4 is still found after the
// unusable team.
TEST_F(AivRecords, BadElementsAreReportedAndKeepTheirDefaults) {
  CQAivRecord r;
  load(r, "grunt", "(net (1 2) 90 blue skin 4 params (1 2))");
  EXPECT_EQ(r.block.netId, kAiParamDefaults.netId);
  EXPECT_FLOAT_EQ(r.block.startPosition[0], 0.0f);
  // The word blue is no number, so the team stays at the one chosen by the name grunt.
  EXPECT_EQ(r.block.team, 2);
  EXPECT_EQ(r.block.skin, 4);
  EXPECT_FLOAT_EQ(r.block.activationRange, kAiParamDefaults.activationRange);
  // The reports come in the order of the elements in the record, and the comparison depends on
  // that order.
  const std::vector<std::string> expected = {
      "record \"grunt\": the net id is not an integer",
      "record \"grunt\": the position is not a list of three numbers",
      "record \"grunt\": the team is not an integer",
      "record \"grunt\": tag params needs 9 values, has 2",
  };
  EXPECT_EQ(reports, expected);
  // A record that is no list keeps every default.
  install("grunt 5");
  EXPECT_EQ(r.LoadByName("grunt"), &r);
  // The 4 from the first load is gone, so loading goes back to the defaults even when the record
  // turns out to be unusable.
  EXPECT_EQ(r.block.skin, kAiParamDefaults.skin);
  EXPECT_EQ(reports.back(), "record \"grunt\": not a list");
  // A name the file lacks leaves the record as it was.
  r.block.skin = 9;
  // Unlike a record that is no list, a missing name fails before any reset, so the 9 survives.
  EXPECT_EQ(r.LoadByName("nobody"), nullptr);
  EXPECT_EQ(r.block.skin, 9);
}

// The last two values are added. 1 + 0 gives 1 and chooses kind 0, 1 + 1 gives 2 and chooses kind
// 1, 1 + 2 gives 3 and falls back to 0 with a report, and 2 + 2 gives 4 and chooses nothing.
TEST_F(AivRecords, P5SumsChooseTheScanKind) {
  struct Case {
    const char* values;
    // Here 7 is a marker for "nothing chosen", not a kind that the record is expected to hold.
    int32_t scanKind;
    bool reported;
  } cases[] = {
      {"(1 2 3 1 0)", 0, false}, {"(1 2 3 1 1)", 1, false}, {"(1 2 3 1 2)", 0, true}, {"(1 2 3 2 2)", 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    // The cases share one fixture, so reports from an earlier row would otherwise count against
    // this one.
    reports.clear();
    CQAivRecord r;
    install(std::string("grunt (1 (0 0 0) 0 2 p5 ") + c.values + ")");
    // A scan kind that no sum chooses stays as it was before the read.
    AivFile().cache.clear();
    r.LoadByName("grunt");
    if (c.scanKind == 7) {
      EXPECT_EQ(r.block.scanKind, kAiParamDefaults.scanKind);
    } else {
      EXPECT_EQ(r.block.scanKind, c.scanKind);
    }
    // The third value is stored as it stands, whatever the sum chooses.
    EXPECT_EQ(r.block.p5Value3, 3);
    EXPECT_EQ(!reports.empty(), c.reported);
    if (c.reported) {
      EXPECT_EQ(reports[0], "grunt: p3: setting both scan and jump is not allowed, ignoring jump");
    }
  }
}

// The one tag fills fields that p3, p4 and p5 otherwise set. Its values are mostly distinct, so a
// shifted position shows: the fifth goes to p5Value3, the sixth is squared from 6 to 36, and the
// thirteenth, 0.25, goes to p4Value4.
TEST_F(AivRecords, P8ReplacesTheScanTagsAndConflictsAreReported) {
  const std::string p8 = "p8 (1 2 3 4 5 6 7 8 9 1 1 0.5 0.25 1 0 1 1)";
  CQAivRecord r;
  load(r, "grunt", "(1 (0 0 0) 0 2 " + p8 + ")");
  EXPECT_TRUE(reports.empty());
  EXPECT_FLOAT_EQ(r.block.scanDelayMin, 1);
  EXPECT_FLOAT_EQ(r.block.scanDurationMax, 4);
  EXPECT_EQ(r.block.p5Value3, 5);
  EXPECT_FLOAT_EQ(r.block.scanRange, 36);  // squared
  EXPECT_FLOAT_EQ(r.block.p5Value2, 9);
  EXPECT_FLOAT_EQ(r.block.p4Value4, 0.25f);
  EXPECT_EQ(r.block.scanOnAim, 1);
  EXPECT_EQ(r.block.scanOnHit, 0);
  EXPECT_EQ(r.block.scanKind, 1);
  // With "p5" too: reported, and its sum (which would choose 0) is not applied.
  load(r, "grunt", "(1 (0 0 0) 0 2 p5 (1 2 3 1 0) " + p8 + ")");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "record \"grunt\": tag p8 is incompatible with tags p3, p4, p5, and p7");
  EXPECT_EQ(r.block.scanKind, 1);
}

TEST_F(AivRecords, ScanTimesP7OverP4OverP3) {
  const char* p3 = "p3 (1 2 3 4 30 6)";
  // The scan times are the last four values, with the two delays written maximum first: 20 10 30
  // 40 means a delay of 10 to 20 and a duration of 30 to 40. In p3 the minimum comes first.
  const char* p4 = "p4 (1 0 0.5 0.5 20 10 30 40)";
  const char* p7 = "p7 (1 0 0.5 0.5 200 100 300 400)";
  // Gives the same times as p3 once the swapped delays are read, so there is no conflict to
  // report.
  const char* p7same = "p7 (1 0 0.5 0.5 2 1 3 4)";
  struct Case {
    // The rows show that p7 wins over p4 and p4 over p3, whichever are present. Only p7 against
    // different p3 times is reported; p4 replaces them silently. The short p4 has no times, so the
    // defaults of 5, 15, 10 and 20 stay.
    std::string tags;
    float delayMin, delayMax, durationMin, durationMax;
    bool reported;
  } cases[] = {
      {std::string(p3), 1, 2, 3, 4, false},
      {std::string(p3) + " " + p4, 10, 20, 30, 40, false},
      {std::string(p4), 10, 20, 30, 40, false},
      {std::string(p3) + " " + p7, 100, 200, 300, 400, true},
      {std::string(p3) + " " + p4 + " " + p7, 100, 200, 300, 400, true},
      {std::string(p3) + " " + p7same, 1, 2, 3, 4, false},
      {std::string(p7), 100, 200, 300, 400, false},
      {"p4 (1 0 0.5 0.5)", 5, 15, 10, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    reports.clear();
    CQAivRecord r;
    load(r, "grunt", "(1 (0 0 0) 0 2 " + c.tags + ")");
    EXPECT_FLOAT_EQ(r.block.scanDelayMin, c.delayMin);
    EXPECT_FLOAT_EQ(r.block.scanDelayMax, c.delayMax);
    EXPECT_FLOAT_EQ(r.block.scanDurationMin, c.durationMin);
    EXPECT_FLOAT_EQ(r.block.scanDurationMax, c.durationMax);
    // Either tag alone turns alwaysActive on, even a p4 without times; p3 leaves it at its
    // default.
    const bool p4OrP7 = c.tags.find("p4") != std::string::npos || c.tags.find("p7") != std::string::npos;
    EXPECT_EQ(r.block.alwaysActive, p4OrP7 ? 1 : kAiParamDefaults.alwaysActive);
    // Asserted rather than expected, because reports[0] below must exist.
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reports[0], "grunt: p3 scan parameters are ignored in favor of p7 parameters");
    }
  }
}

TEST_F(AivRecords, VlistEntriesAndTheP4TriggerBecomeTriggers) {
  const std::string entry16 = "(1 1 0.5 0 1 0.2 0 0.9 0 0 1 70 0 80 1 gate_a)";
  const std::string entry17 = "(0 0 0.5 0 0 0.2 0 0.9 1 0 0 70 1 80 0 gate_b 1)";
  // After its first eight values p4 carries a trigger much like a vlist entry, but with no value
  // element before the valve name. The trigger is still built to set its valve.
  const std::string p4 = "p4 (1 0 0.5 0.5 20 10 30 40 1 0 0.3 1 0 0.1 0 0.7 0 0 0 0 1 90 gate_c)";
  CQAivRecord r;
  load(r, "grunt", "(1 (0 0 0) 0 2 " + p4 + " vlist (" + entry16 + " " + entry17 + " (1 2 3)))");
  // One trigger from p4 and two from vlist. The entry with three values is reported, counting from
  // 1, and adds nothing.
  ASSERT_EQ(r.triggers.Count(), 3);
  EXPECT_EQ(reports, std::vector<std::string>{"record \"grunt\": vlist entry 3 needs 16 or 17 values"});
  // The p4 trigger comes first in the list, followed by the vlist entries in file order.
  auto it = r.triggers.items.begin();
  const CQAiTrigger& c = *it++;
  const CQAiTrigger& a = *it++;
  const CQAiTrigger& b = *it;
  EXPECT_STREQ(c.valve->GetName(), "gate_c");
  EXPECT_EQ(c.flags, CQAiTrigger::kEnabled | CQAiTrigger::kValue | CQAiTrigger::kHitRecently | CQAiTrigger::kNear);
  EXPECT_FLOAT_EQ(c.nearRange, 8100);
  EXPECT_FLOAT_EQ(c.controllerHealth, 0.3f);
  EXPECT_STREQ(a.valve->GetName(), "gate_a");
  EXPECT_EQ(a.flags, CQAiTrigger::kEnabled | CQAiTrigger::kValue | CQAiTrigger::kControllerHealth |
                         CQAiTrigger::kVehicleHealth | CQAiTrigger::kSight);
  EXPECT_EQ(a.regionBits, 0);
  EXPECT_FLOAT_EQ(a.sightRange, 4900);  // written plain, kept squared
  EXPECT_FLOAT_EQ(a.nearRange, 6400);
  EXPECT_FLOAT_EQ(a.heat, 0.9f);
  EXPECT_STREQ(b.valve->GetName(), "gate_b");
  EXPECT_EQ(b.flags, CQAiTrigger::kNear);  // not enabled
  EXPECT_EQ(b.regionBits, CQAiTrigger::kInside | CQAiTrigger::kOutside);
  // Reading an entry creates its valve even when the trigger is not enabled.
  EXPECT_NE(CQValve::Find("gate_b"), nullptr);
}

TEST_F(AivRecords, TargetTriStatesPilotSoundTagAndTrov3) {
  CQAivRecord r;
  // Tri-states 9-14 into flag byte 1 bits 2-7, 15 into flag byte 2 bit 0:
  // 1 sets, 0 clears, 2 (or any other number) leaves the bit.
  load(r, "Maelis_Dorr",
       "(1 (0 0 0) 0 2 target (1.5 2.5 3 4 5 6 7 8 1 0 2 9 true off 0) pilot (Vessa can_configure on)"
       " lancemate 7 trov3 5)");
  EXPECT_FLOAT_EQ(r.block.targetValue[0], 1.5f);
  EXPECT_FLOAT_EQ(r.block.targetValue[2], 3.0f);
  EXPECT_FLOAT_EQ(r.block.targetValue[7], 8.0f);
  // Traced through the values 1 0 2 9 true off: bit 2 is set, bit 3 cleared, bits 4 and 5 keep
  // their defaults, bit 6 is set and bit 7 cleared. The low two bits belong to lancemate, so the
  // check masks them out.
  const uint8_t byte1 = static_cast<uint8_t>((kAiParamDefaults.flags[1] & 0x03) | 0x04 | (kAiParamDefaults.flags[1] & 0x30) |
                                             0x40);
  EXPECT_EQ(r.block.flags[1] & 0xFC, byte1 & 0xFC);
  EXPECT_EQ(r.block.flags[1] & 0x03, 2);  // lancemate 7 reads as 2
  EXPECT_EQ(r.block.flags[2] & 0x01, 0);
  EXPECT_STREQ(r.pilotName, "Vessa");
  EXPECT_NE(r.block.flags[0] & kAiCanConfigure, 0);
  // With no sound_tag the tag comes from the record name in lower case. It is not simply the part
  // before the underscore, since corvin_thale gives corv below.
  EXPECT_STREQ(r.soundTag, "maelis");
  EXPECT_EQ(r.hasTrov3Flag, 1);
  // The 5 is reduced to 1, and hasTrov3Flag tells a record that gave the tag from one that did
  // not.
  EXPECT_EQ(r.trov3Flag, 1);
  // The streamed text is evaluated only on failure, when reports[0] exists.
  EXPECT_TRUE(reports.empty()) << reports[0];
  load(r, "corvin_thale", "(1 (0 0 0) 0 2 sound_tag rook)");
  EXPECT_STREQ(r.soundTag, "rook");
  EXPECT_EQ(r.hasTrov3Flag, 0);
  load(r, "corvin_thale", "(1 (0 0 0) 0 2 skin 1)");
  EXPECT_STREQ(r.soundTag, "corv");
}

TEST_F(AivRecords, EditCacheKeepsCopiesUntilTheFileUnloads) {
  install("player (1 (0 0 0) 0) grunt (2 (5 5 5) 90 2 skin 3)");
  {
    CQAivRecord r;
    EXPECT_TRUE(AivFile().IsNameAvailable("medic"));
    ASSERT_NE(r.LoadByName("grunt"), nullptr);
    // Changes this record alone; other loads see the edit after AivFileStoreRecord has put a copy
    // in the cache.
    r.block.skin = 8;
    r.hasTrov3Flag = 1;
    EXPECT_TRUE(AivFileStoreRecord("grunt", &r));
    EXPECT_FALSE(AivFileStoreRecord("grunt", &r));  // equal to the cached copy
    EXPECT_FALSE(AivFileStoreRecord("grunt", nullptr));
    EXPECT_FALSE(AivFile().IsNameAvailable("grunt"));
    EXPECT_TRUE(AivFileStoreRecord("medic", &r));
    CQAivRecord other;
    ASSERT_EQ(other.LoadByName("grunt"), &other);
    EXPECT_EQ(other.block.skin, 8);
    EXPECT_EQ(other.hasTrov3Flag, 1);
    const char* name = nullptr;
    // Loading by index also goes through the cache, so the edited skin comes back here too.
    ASSERT_EQ(other.LoadByIndex(1, &name), &other);
    EXPECT_STREQ(name, "grunt");
    EXPECT_EQ(other.block.skin, 8);
    ASSERT_EQ(other.LoadByIndex(0, &name), &other);
    EXPECT_STREQ(name, "player");
    // No copy of player was stored, so it still comes from the file, with the team its name
    // implies.
    EXPECT_EQ(other.block.team, 1);
    // The stored medic does not extend the index range: only the two records of the file are
    // counted.
    EXPECT_EQ(other.LoadByIndex(2, &name), nullptr);
    // The count goes by record objects, not by loads: other has loaded three times and still
    // counts once.
    EXPECT_EQ(AivFile().UseCount(), 2);
  }
  // The last record gone, the file unloads and the edits go with it.
  EXPECT_FALSE(AivFile().IsLoaded());
  EXPECT_TRUE(AivFile().cache.empty());
}

// ---- traps and targets ----

class TargetRecords : public AivRecords {};

TEST_F(TargetRecords, DefaultsTagsAndHealthTriggers) {
  QRdrNode* tree = parse(
      "(bunker_a (radar on display 1 zoom_select off) bunker_b (3 health 250 translate_to_anim_root destroy_anim "
      "boom target (t_node (1 2 3)) centroid c_node name \"Depot Seven\" height 12 mpoption 2 load_limit 40 "
      "footfall_anim stomp health_below (low 1 50.0 lower 2 25 extra)))");
  TargetsFile().AdoptTree(tree);
  ASSERT_EQ(TargetsFile().GetRecordCount(), 2);
  CQTargetRecord r;
  EXPECT_EQ(r.Read(nullptr, "x"), nullptr);
  const char* name = nullptr;
  EXPECT_EQ(r.Read(TargetsFile().GetRecord(0, &name), name), &r);
  EXPECT_EQ(r.team, 2);
  EXPECT_FLOAT_EQ(r.health, 100.0f);
  EXPECT_EQ(r.mpOption, -1);
  // zoom_select off clears a bit that is on by default, as bunker_b shows, while the reticule bit
  // stays on without being mentioned.
  EXPECT_EQ(r.flags, kTargetOnRadar | kTargetDisplayed | kTargetReticuleSelect);
  EXPECT_EQ(r.Name(), nullptr);
  // Reads into the same object on purpose: the radar and display bits of bunker_a must not remain
  // in the flags checked below.
  r.Read(TargetsFile().GetRecord(1, &name), name);
  TargetsFile().Unload();  // the record's texts are its own
  EXPECT_EQ(r.team, 3);
  EXPECT_FLOAT_EQ(r.health, 250.0f);
  EXPECT_EQ(r.flags, kTargetHealthGiven | kTargetTranslateToAnimRoot | kTargetReticuleSelect | kTargetZoomSelect);
  EXPECT_STREQ(r.DestroyAnim(), "boom");
  EXPECT_STREQ(r.TargetNode(), "t_node");
  EXPECT_FLOAT_EQ(r.targetOffset[2], 3.0f);
  EXPECT_STREQ(r.CentroidNode(), "c_node");
  // A bare node name leaves the offset at zero; the list form used for target gives both the node
  // and its offset.
  EXPECT_FLOAT_EQ(r.centroidOffset[0], 0.0f);
  EXPECT_STREQ(r.Name(), "Depot Seven");
  EXPECT_FLOAT_EQ(r.height, 12.0f);
  EXPECT_EQ(r.mpOption, 2);
  EXPECT_FLOAT_EQ(r.loadLimit, 40.0f);
  EXPECT_STREQ(r.FootfallAnim(), "stomp");
  // The values are taken in threes, as valve, value and threshold, so six of them make two
  // triggers.
  ASSERT_EQ(r.healthTriggers.size(), 2u);  // the seventh value is ignored
  EXPECT_EQ(r.healthTriggers[0].valve, CQValve::Find("low"));
  EXPECT_EQ(r.healthTriggers[0].value, 1);
  EXPECT_FLOAT_EQ(r.healthTriggers[1].threshold, 25.0f);
  EXPECT_TRUE(reports.empty());
  // Reading again starts from the defaults.
  QRdrNode* bare = parse("(x (health_below (5 1 2)))");
  // List items are reached from index 1 here: the outer list is at 1, and the record, its second
  // item after the name x, is at 2.
  r.Read(&bare->value.list[1].value.list[2], "x");
  EXPECT_TRUE(r.healthTriggers.empty());
  EXPECT_EQ(r.Name(), nullptr);
  EXPECT_EQ(reports, std::vector<std::string>{
                         "x: health_below: entry 1 is not a valve name, an integer and a number"});
  // No file adopted this tree, so the test has to free it.
  qRdrFree(bare);
}

}  // namespace
