// Game-type records: vehicle slots and their form, the base answers, the
// campaign chain and its saved games, instant-action slots, waves and kills,
// the standalone mission list, training lessons, sandbox and multiplayer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CampaignGame.h"
#include "GameState.h"
#include "InstantActionGame.h"
#include "MultiplayerGame.h"
#include "Pilot.h"
#include "SandboxGame.h"
#include "StandaloneGame.h"
#include "TrainingGame.h"
#include "TrovConfig.h"
#include "game_support.h"
#include "qutl_qar.h"

namespace fs = std::filesystem;
using gametest::Bytes;
using gametest::le32At;

namespace {

// Drives the game-type records through a pilot that owns them, in a temporary game tree, and
// compares their answers and their file bytes with literal values. The two helpers are the route
// for file forms: one lends the pilot an open file and returns what a record wrote, the other
// feeds bytes, damaged ones included, to a reader. Records find the file through the pilot, so it
// must be open around each read or write. The mission list and the current pilot are shared beyond
// a single test, so the tests that fill them also empty them.
class Records : public gametest::GameFiles {
 protected:
  // Writes with a pilot's file open on "form.bin"; returns the bytes written.
  template <typename F>
  std::string written(CQPilot& pilot, F write) {
    // CreateAlways empties an earlier form.bin, so the bytes returned come from this write alone
    // even when a test calls the helper several times. The file is closed before it is read back,
    // so that nothing is still held in the open handle.
    pilot.file = platFileOpen("form.bin", PlatAccess::ReadWrite, PlatDisposition::CreateAlways);
    EXPECT_TRUE(write());
    pilot.CloseFile();
    return trovtest::readFile(tree.game() / "form.bin");
  }
  template <typename F>
  void readBack(CQPilot& pilot, const std::string& bytes, F read) {
    // The bytes come in as a plain string, so a test can alter a good form before it is read. A
    // reader expected to fail is wrapped in a negated lambda, because this helper expects true.
    tree.write("game/form.bin", bytes);
    pilot.file = platFileOpenRead("form.bin");
    EXPECT_TRUE(read());
    pilot.CloseFile();
  }
};

// The fixed part is four little-endian 32-bit numbers: chassis, missionVehicle, value and a flag
// that is 1 when a configuration follows. Without one the form ends after 16 bytes.
TEST_F(Records, SlotFormIsSixteenBytesPlusTheConfiguration) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQTrovSlot plain(5, nullptr, 0);
  plain.missionVehicle = 3;
  plain.value = 6;
  EXPECT_EQ(written(pilot, [&] { return plain.Write(&pilot); }), Bytes().i32(5).i32(3).i32(6).i32(0).s);

  // An empty slot with a configuration still keeps both.
  CQTrovSlot odd(-1, gametest::validConfig("Kestrel"), 2);
  const std::string bytes = written(pilot, [&] { return odd.Write(&pilot); });
  EXPECT_EQ(bytes.substr(0, 16), Bytes().i32(-1).i32(0).i32(2).i32(1).s);
  EXPECT_EQ(le32At(bytes, 16), -1) << "the configuration's marker";
  // The target starts with chassis 7, so a read that left the old value in place would show up
  // against the expected -1.
  CQTrovSlot back(7, nullptr, 0);
  readBack(pilot, bytes, [&] { return back.Read(&pilot); });
  EXPECT_EQ(back.chassis, -1);
  EXPECT_EQ(back.value, 2);
  ASSERT_NE(back.config, nullptr);
  EXPECT_EQ(back.config->name, "Kestrel");
  EXPECT_EQ(back.config->chassis, 4);
}

TEST_F(Records, SlotListCountsAreCheckedAgainstTheFile) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQTrovSlotList list;
  list.slots.push_back(new CQTrovSlot(2, nullptr, 0));
  list.slots.push_back(new CQTrovSlot(3, nullptr, 1));
  const std::string bytes = written(pilot, [&] { return list.Write(&pilot); });
  // A 4-byte count and two slots without configurations at 16 bytes each make 36 bytes.
  ASSERT_EQ(bytes.size(), 4u + 2 * 16);
  CQTrovSlotList back;
  readBack(pilot, bytes, [&] { return back.Read(&pilot); });
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(1)->chassis, 3);
  // The file holds two slots. A count of 3 is one too many, -1 is negative, and 0x7fffffff times
  // 16 bytes would overflow 32 bits. Each must fail, mark the pilot as damaged and leave the list
  // empty, not partly filled.
  for (int32_t count : {3, -1, 0x7fffffff}) {
    std::string damaged = bytes;
    damaged.replace(0, 4, Bytes().i32(count).s);
    CQTrovSlotList none;
    testing::internal::CaptureStderr();
    readBack(pilot, damaged, [&] { return !none.Read(&pilot); });
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pilot.Damaged()) << count;
    EXPECT_EQ(none.Count(), 0) << count;
  }
}

TEST_F(Records, SetConfigRefusesAnotherChassisAndCopyKeepsTheFlag) {
  CQTrovSlot slot(4, nullptr, 0);
  std::unique_ptr<CQTrovConfig> other(new CQTrovConfig(9, "Wrong"));
  // A configuration fits only a slot of its own chassis: 9 against 4 is refused and the slot stays
  // as it was. The unique_ptr keeps ownership on the test's side whether the call succeeds or not.
  EXPECT_FALSE(slot.SetConfig(other.get(), nullptr, false));
  EXPECT_EQ(slot.config, nullptr);
  std::unique_ptr<CQTrovConfig> mine(gametest::validConfig("Kestrel"));
  mine->flags[0] = 1;
  EXPECT_TRUE(slot.SetConfig(mine.get(), nullptr, false));
  ASSERT_NE(slot.config, nullptr);
  EXPECT_NE(slot.config, mine.get()) << "the slot holds its own copy";
  // Handing the slot its own configuration must work too. The copy has to be made before the old
  // one is released, or the source would be gone while it is being read.
  EXPECT_TRUE(slot.SetConfig(slot.config, nullptr, false));
  slot.missionVehicle = 4;
  std::unique_ptr<CQTrovSlot> copy(slot.Clone());
  EXPECT_EQ(copy->chassis, 4);
  EXPECT_EQ(copy->missionVehicle, 4);
  ASSERT_NE(copy->config, nullptr);
  EXPECT_EQ(copy->config->flags[0], 1);
  // The old configuration goes back into a limited inventory.
  CQInventory stock;
  // A null configuration clears the slot. With the last argument true, the removed one is booked
  // into the given inventory, which then counts one chassis.
  EXPECT_TRUE(slot.SetConfig(nullptr, &stock, true));
  EXPECT_EQ(slot.config, nullptr);
  EXPECT_EQ(stock.CountChassis(), 1);
}

TEST_F(Records, BaseAnswers) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQGameType base(&pilot);
  // The base record has exactly one slot, its own firstSlot, so index 0 gives that member's
  // address and index 1 gives null.
  EXPECT_EQ(base.GetTrovSlot(0), &base.firstSlot);
  EXPECT_EQ(base.GetTrovSlot(1), nullptr);
  EXPECT_EQ(base.GetSlotCount(), 1);
  EXPECT_EQ(base.GetType(), -1);
  EXPECT_STREQ(base.GetDatabaseName(), "none");
  EXPECT_STREQ(base.GetMissionName(), "default");
  // The path is put together from the database name and the mission name: "none" gives the folder
  // and "default" follows "reader" in the file name.
  EXPECT_EQ(GameMissionArchivePath(&base), "qbd\\none\\readerdefault.qbd");
  EXPECT_TRUE(base.OpenMissionArchive()) << "true although the archive is missing";
  EXPECT_EQ(base.firstSlot.chassis, 5);
  EXPECT_EQ(base.GetFieldBaseUses(), 3);
  char* desc = nullptr;
  CQObjectiveList* groups[4] = {};
  EXPECT_FALSE(base.ReadObjectives(&desc, &groups[0], &groups[1], &groups[2], &groups[3]));
}

// Database n is named c(n+1), and missions outside 1 to 10 get -1 and "none". The unload flag is
// true where a mission's database differs from that of the mission before: 4 to 5 goes from c2
// back to c1 and unloads, 6 to 7 stays in c3 and does not. Mission 11 has no database and gives
// false.
TEST_F(Records, CampaignMissionTable) {
  struct Case {
    int mission;
    int database;
    const char* name;
    bool unload;
  } cases[] = {{0, -1, "none", false}, {1, 0, "c1", true},  {2, 0, "c1", false}, {3, 1, "c2", true},
               {4, 1, "c2", false},    {5, 0, "c1", true},  {6, 2, "c3", true},  {7, 2, "c3", false},
               {8, 1, "c2", true},     {9, 3, "c4", true},  {10, 3, "c4", false}, {11, -1, "none", false}};
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  for (const Case& c : cases) {
    CQCampaignGame record(&pilot, c.mission);
    EXPECT_EQ(record.GetDatabase(), c.database) << c.mission;
    EXPECT_STREQ(record.GetDatabaseName(), c.name) << c.mission;
    EXPECT_EQ(CQCampaignGame::UnloadFlagForMission(c.mission), c.unload) << c.mission;
    EXPECT_EQ(record.GetMissionName(), "m" + std::to_string(c.mission));
  }
  CQCampaignGame record(&pilot, 3);
  // The mission number is padded to two digits, so mission 3 becomes Ace03.
  EXPECT_STREQ(record.GetSaveFileName(), "pilots\\games\\Ace03.kx3");
  EXPECT_STREQ(record.GetMissionTitle(), "Mission 3");
  record.fieldBaseUses = 2;
  EXPECT_FLOAT_EQ(record.GetFieldBaseRepair(), 600.0f);
  for (int i = 0; i < 3; ++i) record.lancemates.slots.push_back(new CQTrovSlot(i, nullptr, 0));
  // The lancemate count limits GetSlotCount, giving the player plus 2, but not the lookup. Index 3
  // still reaches the third lancemate in the list, and only index 4 runs past its end.
  record.SetLancemateCount(2);
  EXPECT_EQ(record.GetSlotCount(), 3);
  EXPECT_EQ(record.GetTrovSlot(3), record.lancemates.At(2));
  EXPECT_EQ(record.GetTrovSlot(4), nullptr);
}

TEST_F(Records, CampaignChainWritesSavedGamesExactlyForContinuedWorlds) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  // Saved games are written to pilots\games, so the folder is made before the first mission
  // change.
  fs::create_directories(tree.game() / "pilots" / "games");
  CQCampaignGame* first = pilot->Campaign(0);
  first->lancemates.slots.push_back(new CQTrovSlot(12, nullptr, 0));
  first->campaignScore = 40;
  // With false, NextMission only takes note of the lance for the launch. The true call further
  // down ends the mission and returns a new record, which the caller owns.
  first->NextMission(false);  // launch: nothing in the lance but chassis 5
  EXPECT_EQ(first->lanceAtLaunch.CountChassis(), 1);
  first->carriedSalvage.AddAmmo(9, 50);  // the salvage of the player's own losses
  // Taken after the launch, this count is the common base for both records. The new one gains one
  // entry, the salvage, and the old one gains one entry, the chassis that had been launched.
  const int itemsBefore = first->items.Count();

  std::unique_ptr<CQGameType> second(first->NextMission(true));
  ASSERT_NE(second, nullptr);
  auto* two = static_cast<CQCampaignGame*>(second.get());
  EXPECT_EQ(two->mission, 2);
  // The loaded world passes from the old record to the new one, so only one of the two claims it
  // at a time.
  EXPECT_TRUE(two->IsWorldLoaded());
  EXPECT_FALSE(first->IsWorldLoaded());
  EXPECT_EQ(two->campaignScore, 40);
  EXPECT_EQ(two->lancemates.Count(), 1);
  EXPECT_EQ(two->items.Count(), itemsBefore + 1) << "the carried salvage; the lance goes along in the slots";
  // Missions 1 and 2 share database c1, so the world continues and has to be saved under the
  // number of the mission about to start.
  EXPECT_TRUE(fs::exists(tree.game() / "pilots" / "games" / "Ace02.kx3"));
  // The old record is committed: ready to replay its mission as it started.
  EXPECT_EQ(first->lanceAtLaunch.Count(), 0);
  EXPECT_EQ(first->carriedSalvage.Count(), 0);
  EXPECT_EQ(first->items.Count(), itemsBefore + 1) << "the lance's chassis is given back";
  EXPECT_TRUE(two->CanContinue());
  EXPECT_FALSE(two->RestoreSavedGame()) << "its world is still loaded";
  // Restoring is refused while the record still counts its world as loaded. Clearing the flag by
  // hand stands for a later session, in which the saved game is needed.
  two->worldLoaded = 0;
  EXPECT_TRUE(two->RestoreSavedGame());

  std::unique_ptr<CQGameType> third(two->NextMission(true));
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(fs::exists(tree.game() / "pilots" / "games" / "Ace03.kx3")) << "mission 3 opens its own database";

  // Mission 4 continues the world of mission 3 and depends on Ace04.kx3, which this test never
  // writes. Mission 5 opens its database afresh and can start without a saved game.
  CQCampaignGame four(pilot, 4);
  EXPECT_FALSE(four.CanContinue()) << "its saved game is missing";
  CQCampaignGame five(pilot, 5);
  EXPECT_TRUE(five.CanContinue());
  CQCampaignGame ten(pilot, 10);
  // Mission 10 ends the chain, so winning it gives no further record.
  EXPECT_EQ(ten.NextMission(true), nullptr);
}

TEST_F(Records, CampaignRecordReadFromAFileHoldsCommittedItems) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  // The record is written in the middle of a mission: a lance is out, gains and salvage are
  // pending, and the field base uses have dropped from 2 to 0.
  CQCampaignGame record(&pilot, 6);
  record.lanceAtLaunch.AddChassis(3);
  record.missionGains.AddAmmo(2, 10);
  record.carriedSalvage.AddAmmo(3, 10);
  record.fieldBaseUses = 0;
  record.fieldBaseUsesAtStart = 2;
  const std::string bytes = written(pilot, [&] { return record.WriteToFile(); });
  tree.write("game/form.bin", bytes);
  pilot.file = platFileOpenRead("form.bin");
  // This constructor reads the record from the pilot's open file, so the file has to be opened
  // before the object is declared and closed only afterwards.
  CQCampaignGame back(&pilot);
  pilot.CloseFile();
  EXPECT_FALSE(pilot.Damaged());
  EXPECT_EQ(back.mission, 6);
  EXPECT_EQ(back.lanceAtLaunch.Count(), 0);
  EXPECT_EQ(back.carriedSalvage.Count(), 0);
  EXPECT_EQ(back.missionGains.Count(), 0);
  // Three entries went in through the pending lists, but items ends up with two, one of them the
  // launched chassis. All three pending lists are empty after the read.
  EXPECT_EQ(back.items.CountChassis(), 1);
  EXPECT_EQ(back.items.Count(), 2);
  // The count at the mission's start wins over the current one: 0 was written as current and 2 as
  // the start value, and 2 comes back.
  EXPECT_EQ(back.fieldBaseUses, 2);
}

TEST_F(Records, InstantActionSlotsAndUsedCount) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQInstantActionGame& ia = *pilot.instantAction;
  EXPECT_STREQ(ia.GetModeName(), "I N S T A N T   A C T I O N");
  const bool allies[] = {true, true, false, false, false, false};
  for (int i = 0; i < 6; ++i) ASSERT_NE(ia.AddSlot(10 + i, allies[i], nullptr, i), nullptr);
  EXPECT_EQ(ia.GetSlotCount(), 7);
  // Used slots are the player and the allies that follow without a gap. Two allies ahead of four
  // enemies give 3, so indices 0 to 2 are used and 3 is not.
  EXPECT_EQ(ia.GetUsedSlotCount(), 3);
  EXPECT_TRUE(ia.IsSlotUsed(0));
  EXPECT_TRUE(ia.IsSlotUsed(2));
  EXPECT_FALSE(ia.IsSlotUsed(3));
  ia.RemoveUnusedSlots();
  EXPECT_EQ(ia.extraSlotCount, 2);
  EXPECT_EQ(ia.GetUsedSlotCount(), 3);
  EXPECT_EQ(ia.GetTrovSlot(2)->chassis, 11);
  // Allies after an enemy move down in order.
  ia.SetExtraSlotCount(0);
  const bool mixed[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) ia.AddSlot(20 + i, mixed[i], nullptr, 0);
  // Here an enemy comes first, so the run of allies ends at once and only the player counts,
  // although two allies stand further back. RemoveUnusedSlots still keeps both.
  EXPECT_EQ(ia.GetUsedSlotCount(), 1);
  ia.RemoveUnusedSlots();
  ASSERT_EQ(ia.extraSlotCount, 2);
  EXPECT_EQ(ia.GetTrovSlot(1)->chassis, 21);
  EXPECT_EQ(ia.GetTrovSlot(2)->chassis, 23);
  ia.SetExtraSlotCount(0);
  // The extra slots are filled up to the limit. One more AddSlot must give null without adding
  // anything.
  for (int i = 0; i < kInstantActionExtraSlots; ++i) ASSERT_NE(ia.AddSlot(1, true, nullptr, 0), nullptr);
  EXPECT_EQ(ia.AddSlot(1, true, nullptr, 0), nullptr);
  EXPECT_EQ(ia.GetTrovSlot(11), nullptr);
}

TEST_F(Records, InstantActionProgressionFallsBackToDefault) {
  // Each inner list is a wave of chassis and configuration pairs. The default key has four waves:
  // two Nomads, an unknown name, an empty wave and one Nomad, so the last index is 3. The empty
  // wave still takes up its index.
  writeReader("ia_progression.qrd",
              "c1 ( ( (\"Nomad\" 1) ) )\n"
              "default ( ( (\"Nomad\" 3) (\"Nomad\" 4) ) ( (\"Unheard\" 2) ) ( ) ( (\"Nomad\" 5) ) )\n");
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQInstantActionGame& ia = *pilot.instantAction;
  ia.SetMode(2);
  ia.SetScenario(4, 1);  // c4b: no key of its own
  ASSERT_EQ(ia.GetLastWaveIndex(), 3);
  EXPECT_EQ(ia.GetWaveSize(0), 2);
  EXPECT_EQ(ia.GetWaveConfig(0, 1), 4);
  EXPECT_EQ(ia.GetWaveChassis(1, 0), -1) << "an unknown chassis";
  EXPECT_EQ(ia.GetWaveSize(2), 0);
  // Indices outside the table are answered, not refused: -1 for a chassis and 0 for a
  // configuration.
  EXPECT_EQ(ia.GetWaveChassis(9, 0), -1);
  EXPECT_EQ(ia.GetWaveConfig(0, 7), 0);
  EXPECT_STREQ(ia.GetMissionName(), "ia1");
  ia.SetDatabase(0);
  EXPECT_EQ(ia.GetLastWaveIndex(), 0) << "c1 has its own waves";
  ia.SetDatabase(4);
  ia.bestWave = 2;
  EXPECT_EQ(ia.GetWaveLimit(), 2);
  // The wave member counts from 1, while the GetWave calls count from 0. With four waves, 4 is the
  // last one still being fought and 5 means that it was won. Mode 1 does not end this way, even at
  // wave 5.
  ia.wave = 4;
  EXPECT_FALSE(ia.IsProgressionOver());
  ia.wave = 5;  // the fourth wave won
  EXPECT_TRUE(ia.IsProgressionOver());
  ia.mode = 1;
  EXPECT_FALSE(ia.IsProgressionOver());
}

TEST_F(Records, InstantActionBooksKillsBySide) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQInstantActionGame& ia = *pilot.instantAction;
  struct Case {
    int chassis;
    int32_t kills;
    bool player, lancemate;
    // The expected totals run on from case to case, since one record takes all five bookings. The
    // player flag decides before the lancemate flag: the first case sets both and only playerKills
    // rises.
    int32_t playerKills, lancemateKills, enemyKills;
  } cases[] = {
      {4, 2, true, true, 2, 0, 0},  {4, 3, false, true, 2, 3, 0}, {4, 1, false, false, 2, 3, 1},
      {-1, 5, true, true, 2, 3, 1}, {4, 0, true, true, 2, 3, 1},
  };
  for (const Case& c : cases) {
    int32_t kills = c.kills;
    ia.BookKills(c.chassis, &kills, c.player, c.lancemate);
    EXPECT_EQ(ia.playerKills, c.playerKills);
    EXPECT_EQ(ia.lancemateKills, c.lancemateKills);
    EXPECT_EQ(ia.enemyKills, c.enemyKills);
    // Booked kills are set to zero in the caller's counter, so a second call cannot book them
    // again. With chassis -1 nothing is booked and the counter keeps its 5.
    EXPECT_EQ(kills, c.chassis == -1 ? c.kills : 0);
  }
  // A null argument must be accepted quietly.
  ia.BookKill(nullptr);
}

// A standalone mission archive "qbd\c<folder>\readersa<mission>.qbd" holding sainfo.qrd.
void writeMission(const trovtest::GameTree& tree, int folder, int mission, const std::string& info) {
  fs::create_directories(tree.game() / "qbd" / ("c" + std::to_string(folder)));
  // The text is parsed and compiled first, because the archive entry holds the compiled form. A
  // failed ASSERT leaves only this helper, not the test that called it.
  QRdrNode* root = qRdrParseMemory("sainfo.qrd", info.data(), info.size());
  ASSERT_NE(root, nullptr) << info;
  std::vector<uint8_t> compiled;
  ASSERT_TRUE(qRdrCompile(root, &compiled));
  qRdrFree(root);
  CQArchive archive;
  std::string path = "qbd\\c" + std::to_string(folder) + "\\readersa" + std::to_string(mission) + ".qbd";
  ASSERT_EQ(archive.Create(path.c_str()), 1);
  ASSERT_EQ(archive.AddEntry("sainfo.qrd", compiled.data(), static_cast<int32_t>(compiled.size())), 1);
  ASSERT_EQ(archive.Close(), 1);
}

TEST_F(Records, StandaloneScanKeepsNumberedMissionsInOrder) {
  writeMission(tree, 2, 3, "db_name \"Harbour Run\" order 20");
  writeMission(tree, 2, 0, "db_name \"Zero\" order 1");
  writeMission(tree, 5, 1, "db_name \"Ridge Watch\" db_verbose \"Hold the ridge.\" order 10");
  writeMission(tree, 6, 2, "order 5");  // no name: skipped
  // Two of the four archives are kept: mission number 0 and the entry without a name drop out. The
  // order value sorts the rest, so Ridge Watch with 10 comes before Harbour Run with 20, although
  // its folder number is higher.
  ASSERT_EQ(StandaloneMissionScan(), 2);
  auto& list = StandaloneMissionList();
  EXPECT_EQ(list[0]->title, "Ridge Watch");
  EXPECT_EQ(list[0]->description, "Hold the ridge.");
  EXPECT_STREQ(list[0]->DatabaseName(), "c4b");
  EXPECT_EQ(list[1]->title, "Harbour Run");
  EXPECT_EQ(list[1]->path, "qbd\\c2\\readersa3.qbd");

  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQStandaloneGame& sa = *pilot.standalone;
  // SelectMission returns true when it had to correct the index. With two missions 9 becomes 1 and
  // -2 becomes 0, while 1 is taken as it is and gives false.
  EXPECT_FALSE(sa.SelectMission(1));
  EXPECT_EQ(sa.GetDatabase(), 1);
  EXPECT_STREQ(sa.GetDatabaseName(), "c2");
  EXPECT_STREQ(sa.GetMissionName(), "sa3");
  EXPECT_STREQ(sa.GetMissionTitle(), "Harbour Run");
  EXPECT_TRUE(sa.SelectMission(9));
  EXPECT_EQ(sa.selected, 1);
  EXPECT_TRUE(sa.SelectMission(-2));
  EXPECT_EQ(sa.selected, 0);
  // Selecting mission 1 did not unlock it. The available count is bestReached plus one, and only
  // CompleteMission raises that.
  EXPECT_EQ(sa.GetAvailableCount(), 1);

  // Winning the last mission keeps it selected.
  EXPECT_FALSE(sa.CompleteMission());
  EXPECT_EQ(sa.selected, 1);
  EXPECT_TRUE(sa.CompleteMission());
  EXPECT_EQ(sa.selected, 1);
  EXPECT_EQ(sa.bestReached, 1);
  EXPECT_EQ(sa.GetAvailableCount(), 2);
  pilot.dirty = 0;
  // The scanned list is reached through free functions and does not belong to the pilot, so it
  // must be freed here or it would still be there for the next test.
  StandaloneMissionFree();
}

TEST_F(Records, StandaloneMissionOpensItsSectionsAndSlots) {
  writeMission(tree, 1, 4,
               "db_name \"Quarry\" objectives ( primary ( ) ) briefing ( \"b\" ) environment ( \"e\" ) "
               "salvage ( ammo ( ( \"Nomad\" 5 ) ) )");
  ASSERT_EQ(StandaloneMissionScan(), 1);
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQStandaloneGame& sa = *pilot.standalone;
  // Before the archive is opened, the record answers with the player's slot alone. The section
  // nodes are checked only after the open call.
  EXPECT_EQ(sa.GetSlotCount(), 1);
  ASSERT_TRUE(sa.OpenMissionArchive());
  EXPECT_NE(sa.GetObjectivesNode(), nullptr);
  EXPECT_NE(sa.GetBriefingNode(), nullptr);
  EXPECT_NE(sa.GetEnvironmentNode(), nullptr);
  ASSERT_EQ(sa.missionSlots.size(), 1u);
  CQTrovSlot* player = sa.GetTrovSlot(0);
  ASSERT_NE(player, nullptr) << "an empty list gets an empty slot";
  EXPECT_EQ(player->chassis, -1);
  EXPECT_EQ(sa.GetTrovSlot(1), nullptr);
  sa.SetLancemateCount(1);
  // SetSlotConfig counts lancemates from 0, while GetTrovSlot has the player at 0, so lancemate 0
  // is read back at index 1. The test does not delete the slots it passes in.
  sa.SetSlotConfig(0, new CQTrovSlot(6, nullptr, 0), nullptr);
  ASSERT_EQ(sa.slots->Count(), 2);
  EXPECT_EQ(sa.GetTrovSlot(1)->chassis, 6);
  CQTrovSlot* update = new CQTrovSlot(6, nullptr, 0);
  update->missionVehicle = 8;
  // A second call for the same lancemate updates the existing entry, so missionVehicle 8 appears
  // at index 1 until ClearEntryFlags sets it back to 0.
  sa.SetSlotConfig(0, update, nullptr);
  EXPECT_EQ(sa.GetTrovSlot(1)->missionVehicle, 8);
  sa.ClearEntryFlags();
  EXPECT_EQ(sa.GetTrovSlot(1)->missionVehicle, 0);
  sa.OnMissionUnload();
  EXPECT_EQ(sa.GetObjectivesNode(), nullptr);
  qRdrCloseArchives(1);
  StandaloneMissionFree();
}

TEST_F(Records, TrainingLessonsAndItsRecordForm) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQTrainingGame& t = *pilot.training;
  EXPECT_STREQ(t.GetModeName(), "T R A I N I N G");
  // The lesson is limited to 1 to 4 when it is read: -3 gives the first title and 7 the fourth.
  struct Case {
    int lesson;
    const char* title;
  } cases[] = {{-3, "Training 1: Piloting"}, {1, "Training 1: Piloting"}, {2, "Training 2: Basic Combat"},
               {3, "Training 3: Advanced Combat"}, {4, "Training 4: Command and Control"},
               {7, "Training 4: Command and Control"}};
  for (const Case& c : cases) {
    t.lesson = c.lesson;
    EXPECT_STREQ(t.GetLessonTitle(), c.title) << c.lesson;
  }
  // The loop left lesson at 7, so this is the description of the last lesson.
  EXPECT_NE(std::string(t.GetLessonDescription()).find("field base"), std::string::npos);
  EXPECT_EQ(t.GetMissionTitle(), nullptr);
  EXPECT_EQ(t.GetDatabase(), 5);
  EXPECT_STREQ(t.GetDatabaseName(), "t1");
  EXPECT_STREQ(t.GetMissionName(), "default");
  t.lesson = 2;
  t.completed[0] = 1;
  t.completed[3] = 1;
  const std::string bytes = written(pilot, [&] { return t.WriteToFile(); });
  // The first 16 bytes are the slot form without a configuration. Then come an item count of 0,
  // the lesson as 2 and one byte for each of the four completed flags.
  EXPECT_EQ(bytes.substr(16), Bytes().i32(0).i32(2).u8(1).u8(0).u8(0).u8(1).s) << "no items: unlimited";
  char* desc = nullptr;
  CQObjectiveList* groups[4] = {};
  EXPECT_FALSE(t.ReadObjectives(&desc, &groups[0], &groups[1], &groups[2], &groups[3])) << "no objectives file";
}

// The lesson's objectives come in three forms: one plain group set, a list of
// alternative sets, or numbered successive sets; the record's sets own them.
TEST_F(Records, TrainingObjectiveForms) {
  struct Case {
    const char* file;
    // The number of sets the record should own: 0 for a plain set that it does not keep, and -1
    // when reading must fail.
    int sets;
  } cases[] = {
      {"default ( primary ( time_limit (10) ) )\n", 0},
      {"default_set ( ( primary ( time_limit (10) ) ) ( primary ( time_limit (20) ) )"
       " ( primary ( time_limit (30) ) ) )\n",
       3},
      {"default1 ( primary ( time_limit (10) ) )\ndefault2 ( primary ( time_limit (20) ) )\n", 2},
      {"default3 ( primary ( time_limit (10) ) )\n", -1},  // numbering starts at 1
  };
  for (const Case& c : cases) {
    writeReader("objectives.qrd", c.file);
    CQPilot pilot("Ace");
    pilot.dirty = 0;
    CQTrainingGame& t = *pilot.training;
    char* desc = nullptr;
    CQObjectiveList* groups[4] = {};
    const bool read = t.ReadObjectives(&desc, &groups[0], &groups[1], &groups[2], &groups[3]);
    EXPECT_EQ(read, c.sets >= 0) << c.file;
    if (!read) continue;
    ASSERT_NE(groups[0], nullptr) << c.file;
    EXPECT_EQ(groups[1], nullptr) << c.file;
    EXPECT_EQ(t.sets.Count(), c.sets) << c.file;
    std::vector<CQObjectiveList*> seen{groups[0]};
    // A plain set belongs to the caller; the sets own the others.
    if (c.sets == 0) ObjectivesFree(&desc, &groups[0], &groups[1], &groups[2], &groups[3]);
    while (t.NextObjectiveSet(&desc, &groups[0], &groups[1], &groups[2], &groups[3])) {
      // Stops the test if NextObjectiveSet never returns false, since the largest case has three
      // sets.
      ASSERT_LT(seen.size(), 8u);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), groups[0]), 0) << "each set has its own groups";
      seen.push_back(groups[0]);
    }
    // ReadObjectives hands out the first set itself, so three sets mean one from that call and two
    // from NextObjectiveSet. A plain set gives one in all.
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.sets > 0 ? c.sets : 1)) << c.file;
    t.ReleaseObjectiveSets();
  }
}

// Other areas ask the current pilot's record through a few plain questions;
// each answers only for its own kind of record.
TEST_F(Records, QuestionsAboutTheCurrentRecordAnswerByItsKind) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  // Mode and wave are set before the instant-action record is selected, so the zeros expected for
  // the other selectors show that the answer depends on the current record and not on stored
  // values.
  pilot.instantAction->mode = 2;
  pilot.instantAction->wave = 3;
  EXPECT_FALSE(GameCampaignAddPersistentName("Gate")) << "no current pilot";
  CurrentPilot = &pilot;
  struct Case {
    int selector;
    bool campaign, training;
    int mode, wave;
  } cases[] = {{0, false, false, 0, 0}, {1, true, false, 0, 0}, {2, false, false, 2, 3},
               {3, false, false, 0, 0}, {4, false, true, 0, 0}, {5, false, false, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(pilot.SetGameType(c.selector), nullptr);
    EXPECT_EQ(GameCampaignAddPersistentName("Gate"), c.campaign) << c.selector;
    EXPECT_EQ(GameReleaseObjectiveSets(), c.training) << c.selector;
    EXPECT_EQ(GameInstantActionMode(), c.mode) << c.selector;
    EXPECT_EQ(GameInstantActionWave(), c.wave) << c.selector;
  }
  // The name was offered once for each selector, but only the campaign record took it, so it is
  // listed exactly once.
  EXPECT_EQ(pilot.campaigns.back()->persistentNames, std::vector<std::string>{"Gate"});
  // The global pointer must not outlive the local pilot it points to.
  CurrentPilot = nullptr;
}

TEST_F(Records, SandboxAndMultiplayerRecords) {
  CQPilot pilot("Ace");
  pilot.dirty = 0;
  CQSandboxGame& s = *pilot.sandbox;
  EXPECT_EQ(s.GetType(), 0);
  EXPECT_EQ(s.GetDatabase(), 7);
  EXPECT_STREQ(s.GetDatabaseName(), "dev1");
  s.SetDatabase(6);
  EXPECT_STREQ(s.GetDatabaseName(), "lab");
  // Every kept slot is counted and reachable by its index.
  EXPECT_EQ(s.GetSlotCount(), 4);
  ASSERT_NE(s.GetTrovSlot(1), nullptr);
  EXPECT_EQ(s.GetTrovSlot(1)->chassis, 5);
  EXPECT_NE(s.GetTrovSlot(2), nullptr);
  ASSERT_NE(s.GetTrovSlot(3), nullptr);
  EXPECT_NE(s.GetTrovSlot(3), s.GetTrovSlot(2));
  EXPECT_EQ(s.GetTrovSlot(4), nullptr);
  EXPECT_EQ(s.GetTrovSlot(-1), nullptr);
  // The base form is the 16-byte slot with chassis 5 and an item count of 0, 20 bytes together.
  // The sandbox record adds nothing to it.
  EXPECT_EQ(written(pilot, [&] { return s.WriteToFile(); }), Bytes().i32(5).i32(0).i32(0).i32(0).i32(0).s);

  CQMultiplayerGame& mp = *pilot.multiplayer;
  EXPECT_EQ(mp.GetType(), 3);
  EXPECT_STREQ(mp.GetMissionName(), "mp1");
  EXPECT_TRUE(mp.AllowsJumpJetOption());
  mp.careerKills = 8;
  mp.shotsFired = 300;
  const std::string bytes = written(pilot, [&] { return mp.WriteToFile(); });
  // The multiplayer part follows the 20 base bytes and takes 51. shotsFired at offset 47 fills its
  // last four bytes, with the tonnage limit directly before it at 43.
  ASSERT_EQ(bytes.size(), 20u + 51u);
  EXPECT_EQ(le32At(bytes, 20), 8);
  EXPECT_EQ(le32At(bytes, 20 + 47), 300);
  EXPECT_EQ(le32At(bytes, 20 + 43), 90) << "tonnage limit";
}

}  // namespace
