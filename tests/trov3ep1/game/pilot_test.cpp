// Pilots and the pilot file: the layout of a new file, byte-exact round trips
// of every record, short and damaged files, campaign saves, renaming and the
// pilot list.
#include <gtest/gtest.h>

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
#include "plat_core.h"
#include "plat_test.h"

namespace fs = std::filesystem;
using gametest::Bytes;
using gametest::le32At;

namespace {

// Offsets in the file of a new pilot (no configurations, no standalone lists).
constexpr size_t kTrainingAt = 12;
// Each record opens with 20 bytes, four words for the first slot and one for the item count,
// followed by its own fields. Training adds 8 bytes, so this is 12 + 20 + 8 = 40.
constexpr size_t kMultiplayerAt = kTrainingAt + 20 + 8;
// 40 + 20 + 51 = 111; the 51 shows that the records are not padded to whole words.
constexpr size_t kInstantActionAt = kMultiplayerAt + 20 + 51;
constexpr size_t kSandboxAt = kInstantActionAt + 20 + 112;
// The sandbox record has nothing beyond the common 20 bytes: 243 + 20 = 263.
constexpr size_t kStandaloneAt = kSandboxAt + 20;
// 263 + 20 + 12 = 295. The word just before it is the number of standalone lists. Items or lists
// in an earlier record would move this offset, so it fits new pilots only.
constexpr size_t kCampaignCountAt = kStandaloneAt + 20 + 12;

class PilotFiles : public gametest::GameFiles {};

TEST_F(PilotFiles, NewPilotFileHasTheHeaderAndEveryRecordInOrder) {
  // Creating a pilot writes its file at once; the test reads it without a Save.
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  const std::string b = pilotBytes("Ace");
  ASSERT_GT(b.size(), kCampaignCountAt + 4);
  // Format 1, version 62 and a zero third word. The damaged-file test below changes the first two
  // and expects a refusal.
  EXPECT_EQ(b.substr(0, 12), Bytes().i32(1).i32(62).i32(0).s);
  // Every record begins with the first slot (chassis 5, no configuration) and its items.
  for (size_t at : {kTrainingAt, kMultiplayerAt, kInstantActionAt, kSandboxAt, kStandaloneAt})
    EXPECT_EQ(b.substr(at, 20), Bytes().i32(5).i32(0).i32(0).i32(0).i32(0).s) << at;
  EXPECT_EQ(b.substr(kTrainingAt + 20, 8), Bytes().i32(1).i32(0).s);  // lesson 1, nothing completed
  EXPECT_EQ(le32At(b, kMultiplayerAt + 20 + 24), 0x41200000);  // time limit 10.0
  EXPECT_EQ(le32At(b, kInstantActionAt + 20 + 44), -1);  // the first ally choice
  EXPECT_EQ(le32At(b, kInstantActionAt + 20 + 64), -1);  // the first enemy chassis
  EXPECT_EQ(b.substr(kStandaloneAt + 20, 12), Bytes().i32(0).i32(0).i32(0).s);
  EXPECT_EQ(le32At(b, kCampaignCountAt), 1);
  EXPECT_EQ(le32At(b, kCampaignCountAt + 4), 5);  // the campaign record's first slot
  // The count word takes 4 bytes and the record's item count lies 16 bytes into the record, hence
  // 20.
  EXPECT_GT(le32At(b, kCampaignCountAt + 20), 0);  // the new campaign's items
}

// Puts unusual values into each record, saves, frees the pilot, loads it and saves again. The
// named checks tell which field went wrong; the byte comparison at the end also covers fields that
// no check names.
TEST_F(PilotFiles, EveryRecordRoundTripsByteExact) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  pilot->training->lesson = 3;
  pilot->training->completed[1] = 1;
  pilot->multiplayer->careerKills = 17;
  pilot->multiplayer->rounds = 14;  // stored as 10
  pilot->multiplayer->timeLimit = 12.5f;
  pilot->instantAction->playerKills = 9;
  pilot->instantAction->defendLosses = 2;
  pilot->instantAction->bestWave = 4;
  pilot->instantAction->enemyChassis[5] = 12;
  pilot->sandbox->firstSlot.chassis = 8;
  pilot->standalone->bestReached = 2;
  pilot->standalone->selected = 3;  // kept although no mission list was scanned
  pilot->standalone->missionSlots.push_back(new CQTrovSlotList);
  pilot->standalone->missionSlots[0]->slots.push_back(new CQTrovSlot(4, nullptr, 0));
  pilot->standalone->missionSlots[0]->slots[0]->config = gametest::validConfig("Gallowglass");
  CQCampaignGame* first = pilot->Campaign(0);
  first->pilotScores[2] = 300;
  first->campaignScore = 1200;
  first->flag = 7;
  first->pendingSalvage.AddAmmo(4, 30);
  first->lancemates.slots.push_back(new CQTrovSlot(6, nullptr, 0));
  first->AddPersistentName("bridge_down");
  // An empty name is stored like another one, so two names are expected after loading.
  first->AddPersistentName("");
  // Mission 3 and not 2: a mission 2 record without its saved game is dropped on loading, and the
  // round trip would lose it.
  CQCampaignGame* third = new CQCampaignGame(pilot, 3);
  third->fieldBaseUses = 1;
  third->fieldBaseUsesAtStart = 1;
  // The constructor does not list the record with the pilot; that takes this push_back.
  pilot->campaigns.push_back(third);
  ASSERT_TRUE(pilot->Save());
  const std::string saved = pilotBytes("Ace");
  EXPECT_EQ(le32At(saved, kTrainingAt + 20), 3);

  // PilotFreeAll would keep the current pilot. With the pointer cleared the pilot is gone, and
  // PilotLoad has to build it from the file.
  CurrentPilot = nullptr;
  PilotFreeAll();
  ASSERT_EQ(pilotBytes("Ace"), saved) << "destroying a saved pilot writes the same file";
  CQPilot* back = PilotLoad("Ace");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->training->lesson, 3);
  EXPECT_EQ(back->training->completed[1], 1);
  EXPECT_EQ(back->multiplayer->careerKills, 17);
  EXPECT_EQ(back->multiplayer->rounds, 10);
  EXPECT_FLOAT_EQ(back->multiplayer->timeLimit, 12.5f);
  EXPECT_EQ(back->instantAction->defendLosses, 2);
  EXPECT_EQ(back->instantAction->enemyChassis[5], 12);
  EXPECT_EQ(back->instantAction->extraSlotCount, 0);
  EXPECT_EQ(back->sandbox->firstSlot.chassis, 8);
  EXPECT_EQ(back->standalone->bestReached, 2);
  EXPECT_EQ(back->standalone->selected, 3);
  ASSERT_EQ(back->standalone->missionSlots.size(), 1u);
  ASSERT_NE(back->standalone->missionSlots[0]->At(0)->config, nullptr);
  EXPECT_EQ(back->standalone->missionSlots[0]->At(0)->config->name, "Gallowglass");
  ASSERT_EQ(back->CampaignCount(), 2);
  EXPECT_EQ(back->Campaign(0)->campaignScore, 1200);
  EXPECT_EQ(back->Campaign(0)->pilotScores[2], 300);
  EXPECT_EQ(back->Campaign(0)->flag, 7);
  EXPECT_TRUE(back->Campaign(0)->IsNameListed("bridge_down"));
  EXPECT_EQ(back->Campaign(0)->persistentNames.size(), 2u);
  EXPECT_EQ(back->Campaign(1)->mission, 3);
  // Which campaign is current is settled by loading: it is the first one.
  EXPECT_EQ(back->GetCampaignGame(), back->Campaign(0));
  ASSERT_TRUE(back->Save());
  // Equal although rounds was set to 14: the first save already wrote 10, and 10 was read back.
  EXPECT_EQ(pilotBytes("Ace"), saved);
}

// The file stops after its 12 header bytes. Records that are absent get a new pilot's values, so
// this is no damaged file.
TEST_F(PilotFiles, HeaderOnlyFileLoadsAsANewPilot) {
  writePilot("Bare", Bytes().i32(1).i32(62).i32(0).s);
  CQPilot* pilot = PilotLoad("Bare");
  ASSERT_NE(pilot, nullptr);
  ASSERT_EQ(pilot->CampaignCount(), 1);
  EXPECT_EQ(pilot->Campaign(0)->mission, 1);
  EXPECT_GT(pilot->Campaign(0)->items.Count(), 0) << "the new campaign's items";
  EXPECT_EQ(pilot->training->lesson, 1);
  EXPECT_TRUE(pilot->instantAction->items.Unlimited());
}

TEST_F(PilotFiles, OlderTrainingRecordEndingAfterTheLessonKeepsFlagsClear) {
  // The training record is cut after its lesson: 12 + 20 + 4 = 36 bytes, where a full one ends at
  // 40. The missing completion flags must read as 0, and the later records take their defaults.
  writePilot("Old", Bytes().i32(1).i32(62).i32(0).i32(5).i32(0).i32(0).i32(0).i32(0).i32(2).s);
  CQPilot* pilot = PilotLoad("Old");
  ASSERT_NE(pilot, nullptr);
  EXPECT_EQ(pilot->training->lesson, 2);
  for (uint8_t flag : pilot->training->completed) EXPECT_EQ(flag, 0);
  EXPECT_EQ(pilot->CampaignCount(), 1);
}

// A file that another version wrote, or whose counts run past its end, is
// refused, and neither loading nor creating a pilot of that name replaces it.
TEST_F(PilotFiles, DamagedAndOtherVersionFilesAreRefusedAndKept) {
  CQPilot* pilot = PilotCreate("Model");
  ASSERT_NE(pilot, nullptr);
  // One name of four letters gives the file a known tail, from which the offsets below are counted
  // backwards.
  pilot->Campaign(0)->AddPersistentName("gate");
  ASSERT_TRUE(pilot->Save());
  const std::string good = pilotBytes("Model");
  // The tail is the name count, the name's length and the four bytes of "gate", 12 bytes in all.
  // The word before the name count is the lancemate count.
  const size_t nameCountAt = good.size() - 4 - 4 - 4;
  ASSERT_EQ(le32At(good, nameCountAt), 1);
  // Overwrites one word in a copy of the good file, so each case differs from a loadable file in a
  // single value and keeps its length.
  auto with = [&](size_t at, int32_t v) {
    std::string b = good;
    b.replace(at, 4, Bytes().i32(v).s);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"version 61", with(4, 61)},
      {"format 2", with(0, 2)},
      {"campaign count beyond the file", with(kCampaignCountAt, 1000000)},
      {"negative campaign count", with(kCampaignCountAt, -1)},
      {"item count beyond the file", with(kMultiplayerAt + 16, 0x7fffffff)},
      {"negative item count", with(kTrainingAt + 16, -5)},
      {"standalone list count beyond the file", with(kCampaignCountAt - 4, 1 << 30)},
      {"persistent name count beyond the file", with(nameCountAt, 1000)},
      {"name length beyond the file", with(nameCountAt + 4, 0x10000000)},
      {"negative name length", with(nameCountAt + 4, -4)},
      {"lancemate count beyond the file", with(nameCountAt - 4, 77)},
  };
  for (const Case& c : cases) {
    writePilot("Broken", c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PilotLoad("Broken"), nullptr) << c.what;
    // Creating must not fall back to a fresh pilot when the file is there but cannot be read,
    // because a new pilot's file would replace it.
    EXPECT_EQ(PilotCreate("Broken"), nullptr) << c.what;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Broken"), std::string::npos) << c.what << ": a log line names the file";
    EXPECT_EQ(pilotBytes("Broken"), c.bytes) << c.what;
    // A refused pilot is not left in the list either, so the next case starts again from the file
    // under the same name.
    EXPECT_EQ(PilotFind("Broken"), nullptr) << c.what;
  }
}

TEST_F(PilotFiles, CampaignRecordsThatCannotContinueAreDropped) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  pilot->campaigns.push_back(new CQCampaignGame(pilot, 2));  // continues mission 1's world
  // Unlike mission 2, a mission 3 record needs no saved game to be kept.
  pilot->campaigns.push_back(new CQCampaignGame(pilot, 3));
  ASSERT_TRUE(pilot->Save());
  CurrentPilot = nullptr;
  PilotFreeAll();
  CQPilot* back = PilotLoad("Ace");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->CampaignCount(), 2) << "mission 2 has no saved game";
  // Index 1 was the mission 2 record before; the later record has moved up.
  EXPECT_EQ(back->Campaign(1)->mission, 3);
  // With its saved game there, the record stays.
  back->campaigns.push_back(new CQCampaignGame(back, 2));
  ASSERT_TRUE(back->Save());
  // The name is the pilot's name and the mission in two digits. The content is just a word, so for
  // keeping the record it is enough that the file exists.
  tree.write("game/pilots/games/Ace02.kx3", "saved");
  CurrentPilot = nullptr;
  PilotFreeAll();
  back = PilotLoad("Ace");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->CampaignCount(), 3);
}

// Saving the campaign at mission 2 moves it on to mission 3, where the pilot already has a record
// with score 11. Yes puts the new record, score 99, in that place; another answer keeps the old
// one. Either way the mission 3 record becomes current, and the mission 2 record stays, so the
// count remains 3.
TEST_F(PilotFiles, SaveCampaignAsksOnceBeforeReplacingARecord) {
  struct Case {
    int answer;
    bool replaced;
  } cases[] = {{kPlatIdYes, true}, {7, false}, {1, false}};
  for (const Case& c : cases) {
    CQPilot* pilot = PilotCreate("Ace");
    ASSERT_NE(pilot, nullptr);
    CQCampaignGame* old2 = new CQCampaignGame(pilot, 3);
    old2->campaignScore = 11;
    pilot->campaigns.push_back(old2);
    CQCampaignGame* second = new CQCampaignGame(pilot, 2);
    second->campaignScore = 99;
    pilot->campaigns.push_back(second);
    // Takes an index, not a mission number: 2 is the record pushed last.
    ASSERT_TRUE(pilot->SelectCampaign(2));
    // The log keeps growing over the cases, so one question shows as one entry more than before.
    const size_t boxes = platTestBoxLog().size();
    platTestAnswerBoxes({c.answer});
    // False means that the campaign goes on; true is returned after the last mission. It does not
    // tell whether the record was replaced.
    EXPECT_FALSE(pilot->SaveCampaign(true));
    ASSERT_EQ(platTestBoxLog().size(), boxes + 1) << c.answer;
    EXPECT_EQ(platTestBoxLog().back().text, "Saved game already exists.  Replace existing game?");
    EXPECT_EQ(pilot->CampaignCount(), 3);
    CQCampaignGame* now = pilot->GetCampaignGame();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->mission, 3);
    EXPECT_EQ(now->campaignScore, c.replaced ? 99 : 11) << c.answer;
    EXPECT_EQ(pilot->Campaign(1), now) << "in the old record's place";
    // Without this the next round's PilotCreate would return the listed pilot with its three
    // campaigns.
    PilotDelete("Ace");
  }
}

TEST_F(PilotFiles, SaveCampaignAfterTheLastMissionEndsTheCampaign) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  pilot->Campaign(0)->mission = 10;
  pilot->Campaign(0)->campaignScore = 5;
  // With the file gone, finding it again afterwards proves that SaveCampaign wrote it.
  fs::remove(pilotPath("Ace"));
  EXPECT_TRUE(pilot->SaveCampaign(true));
  // No record for a mission 11 is added.
  EXPECT_EQ(pilot->CampaignCount(), 1);
  EXPECT_EQ(pilot->GetCampaignGame(), pilot->Campaign(0));
  EXPECT_TRUE(fs::exists(pilotPath("Ace"))) << "the pilot file is still written";
  // A new mission record is appended and becomes current without a question.
  pilot->Campaign(0)->mission = 4;
  const size_t boxes = platTestBoxLog().size();
  // Mission 4 gives a record for mission 5. The pilot has none yet, so there is nothing to replace
  // and no box appears.
  EXPECT_FALSE(pilot->SaveCampaign(true));
  EXPECT_EQ(platTestBoxLog().size(), boxes);
  EXPECT_EQ(pilot->CampaignCount(), 2);
  EXPECT_EQ(pilot->GetCampaignGame()->mission, 5);
}

// A rename takes along the pilot file and the saved games of its campaigns, and a refused one
// leaves name and files as they were.
TEST_F(PilotFiles, RenameMovesTheFilesAndRefusesTakenNames) {
  CQPilot* ace = PilotCreate("Ace");
  ASSERT_NE(PilotCreate("Brisk"), nullptr);
  ASSERT_NE(ace, nullptr);
  ace->campaigns.push_back(new CQCampaignGame(ace, 2));
  ASSERT_TRUE(ace->Save());
  tree.write("game/pilots/games/Ace02.kx3", "world");
  // A file without a listed pilot: the name must count as taken because of what is on disk, not
  // just because of the pilot list.
  tree.write("game/pilots/Stray.kx3", "someone else's");
  const std::string before = pilotBytes("Ace");
  struct Refused {
    const char* name;
  } refused[] = {{"Brisk"}, {"Stray"}, {"a/b"}, {"..\\x"}, {""}, {"..."}};
  // Keeps the log lines of the refusals out of the test output; their text is not checked.
  testing::internal::CaptureStderr();
  for (const Refused& r : refused) {
    if (std::string(r.name) == "...") continue;  // a plain (odd) name
    EXPECT_FALSE(ace->Rename(r.name)) << r.name;
    EXPECT_STREQ(ace->Name(), "Ace") << r.name;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(trovtest::readFile(tree.game() / "pilots" / "Stray.kx3"), "someone else's");
  EXPECT_EQ(pilotBytes("Ace"), before);
  EXPECT_TRUE(ace->Rename("Ace"));
  EXPECT_EQ(pilotBytes("Ace"), before) << "renaming to the same name changes nothing";

  EXPECT_TRUE(ace->Rename("Corsair"));
  EXPECT_STREQ(ace->Name(), "Corsair");
  EXPECT_FALSE(fs::exists(pilotPath("Ace")));
  EXPECT_TRUE(fs::exists(pilotPath("Corsair")));
  // The saved game keeps its mission digits and content, and just the pilot's part of its name
  // changes.
  EXPECT_EQ(trovtest::readFile(tree.game() / "pilots" / "games" / "Corsair02.kx3"), "world");
  EXPECT_FALSE(fs::exists(tree.game() / "pilots" / "games" / "Ace02.kx3"));
}

// Long names are shortened to 63 characters, while a name with a path separator, a wildcard, a
// colon or a control character gives an empty string. A space inside the name is allowed.
TEST_F(PilotFiles, NamesAreCutAndMustBePlainFileNames) {
  const std::string longName(100, 'q');
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Ace", "Ace"},   {longName, std::string(63, 'q')}, {"", ""},         {".", ""},
      {"..", ""},       {"a\\b", ""},                     {"a/b", ""},      {"x:y", ""},
      {"who?", ""},     {"st*r", ""},                     {"tab\there", ""}, {"Lance Two", "Lance Two"},
  };
  for (const Case& c : cases) EXPECT_EQ(PilotCleanName(c.in.c_str()), c.out) << c.in;
  EXPECT_EQ(PilotCleanName(nullptr), "");
  // A lobby name of any length makes a pilot whose name and file fit.
  CQPilot* pilot = PilotCreate(longName.c_str());
  ASSERT_NE(pilot, nullptr);
  EXPECT_EQ(std::string(pilot->Name()), std::string(63, 'q'));
  EXPECT_TRUE(fs::exists(pilotPath(std::string(63, 'q'))));
  // The separator makes the cleaned name empty, so creating and loading both give null and no path
  // outside the folder is formed.
  EXPECT_EQ(PilotCreate("../escape"), nullptr);
  EXPECT_EQ(PilotLoad("../escape"), nullptr);
}

TEST_F(PilotFiles, SaveNeverWritesOverAnotherVersionsFile) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  // Version 63, one above the version written here, put in place after the pilot was created. Save
  // therefore has to look at the file on disk and cannot rely on having written it earlier.
  const std::string other = Bytes().i32(1).i32(63).i32(0).i32(42).s;
  writePilot("Ace", other);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pilot->Save());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Ace.kx3"), std::string::npos);
  EXPECT_EQ(pilotBytes("Ace"), other);
  EXPECT_FALSE(fs::exists(tree.game() / "pilots" / "Ace.kx3.new")) << "nothing is left beside it";
  fs::remove(pilotPath("Ace"));
  // The refusal depends on the file alone: once that is gone, the same pilot saves normally.
  EXPECT_TRUE(pilot->Save());
  EXPECT_EQ(le32At(pilotBytes("Ace"), 4), 62);
}

TEST_F(PilotFiles, FindIsCaseSensitive) {
  ASSERT_NE(PilotCreate("Ace"), nullptr);
  EXPECT_NE(PilotFind("Ace"), nullptr);
  EXPECT_EQ(PilotFind("ace"), nullptr);
  EXPECT_EQ(PilotFind(nullptr), nullptr);
  // Compares pointers, so no second pilot may come into being for a listed name.
  EXPECT_EQ(PilotCreate("Ace"), PilotFind("Ace")) << "creating a listed name gives the listed pilot";
}

// Freeing saves ordinary pilots and spares the current one. The default pilot is treated
// differently: unless it is current, its file is deleted too.
TEST_F(PilotFiles, FreeAllKeepsTheCurrentPilotAndDeletesAnIdleDefaultPilot) {
  struct Case {
    const char* current;
    bool defaultKept;
  } cases[] = {{"Ace", false}, {kDefaultPilotName, true}, {nullptr, false}};
  for (const Case& c : cases) {
    CQPilot* ace = PilotCreate("Ace");
    // Yields the default pilot, set to a campaign mission; 12 lies past the last mission and
    // becomes 10.
    CQPilot* fallback = PilotForCampaignMission(12);
    ASSERT_NE(ace, nullptr);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetCampaignGame()->mission, 10) << "clamped";
    // Makes sure that the default pilot's file exists, so that its absence later means it was
    // deleted.
    ASSERT_TRUE(fallback->Save());
    CurrentPilot = c.current ? PilotFind(c.current) : nullptr;
    PilotFreeAll();
    const size_t listed = c.current ? 1u : 0u;
    ASSERT_EQ(PilotList().size(), listed) << (c.current ? c.current : "none");
    if (c.current) {
      EXPECT_EQ(PilotList()[0], CurrentPilot);
    }
    EXPECT_EQ(fs::exists(pilotPath(kDefaultPilotName)), c.defaultKept) << (c.current ? c.current : "none");
    EXPECT_TRUE(fs::exists(pilotPath("Ace"))) << "other pilots are saved, not deleted";
    // Clean-up for the next round: the pilot that was spared is freed now, and the files go last
    // because freeing may write them again. Removing a file that is not there is no error.
    CurrentPilot = nullptr;
    PilotFreeAll();
    fs::remove(pilotPath("Ace"));
    fs::remove(pilotPath(kDefaultPilotName));
  }
}

TEST_F(PilotFiles, ScanLoadsGoodFilesAndLeavesTheOthers) {
  ASSERT_NE(PilotCreate("Ace"), nullptr);
  ASSERT_NE(PilotCreate("Brisk"), nullptr);
  CurrentPilot = nullptr;
  PilotFreeAll();
  // Nothing but a header with version 61. With version 62 the same 12 bytes would load as a new
  // pilot, so the version alone causes the refusal.
  const std::string old = Bytes().i32(1).i32(61).i32(0).s;
  writePilot("Elder", old);
  testing::internal::CaptureStderr();
  PilotScanFolder();
  testing::internal::GetCapturedStderr();
  std::vector<std::string> names;
  // The list must be in this order and without Elder, whose file stays as it was.
  for (CQPilot* p : PilotList()) names.push_back(p->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Ace", "Brisk"}));
  EXPECT_EQ(pilotBytes("Elder"), old);
  EXPECT_TRUE(fs::is_directory(tree.game() / "pilots" / "games"));
}

TEST_F(PilotFiles, DeleteRemovesThePilotItsSavedGamesAndItsFile) {
  CQPilot* ace = PilotCreate("Ace");
  ASSERT_NE(ace, nullptr);
  ace->campaigns.push_back(new CQCampaignGame(ace, 2));
  tree.write("game/pilots/games/Ace02.kx3", "world");
  // Deleting the current pilot must also clear CurrentPilot, which would otherwise point at a
  // freed object.
  CurrentPilot = ace;
  EXPECT_TRUE(PilotDelete("Ace"));
  EXPECT_EQ(CurrentPilot, nullptr);
  EXPECT_TRUE(PilotList().empty());
  EXPECT_FALSE(fs::exists(pilotPath("Ace")));
  EXPECT_FALSE(fs::exists(tree.game() / "pilots" / "games" / "Ace02.kx3"));
  // Deleting a name that no pilot has counts as success.
  EXPECT_TRUE(PilotDelete("Nobody"));
}

TEST_F(PilotFiles, GameTypeSelectorsAndOwnRecords) {
  CQPilot* pilot = PilotCreate("Ace");
  ASSERT_NE(pilot, nullptr);
  for (int selector = 0; selector <= 5; ++selector) {
    CQGameType* record = pilot->SetGameType(selector);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetType(), selector);
    EXPECT_EQ(pilot->GetCurrent(), record);
  }
  EXPECT_EQ(pilot->SetGameType(6), nullptr);
  // The loop ended with selector 5, the standalone record, and the checks below rely on that.
  EXPECT_EQ(pilot->GetCurrent()->GetType(), 5) << "a bad selector changes nothing";
  EXPECT_NE(pilot->GetStandaloneGame(false), nullptr);
  // With false the getter gives its record only while that game type is current, hence null here
  // and a record for standalone above. With true it gives the pilot's own training record in spite
  // of that.
  EXPECT_EQ(pilot->GetTrainingGame(false), nullptr);
  EXPECT_NE(pilot->GetTrainingGame(true), nullptr);
  EXPECT_EQ(pilot->GetCampaignGame(), nullptr);
  // A new pilot has one campaign, so index 1 is out of range and is refused; index 0 then makes
  // the campaign the current game.
  EXPECT_FALSE(pilot->SelectCampaign(1));
  EXPECT_TRUE(pilot->SelectCampaign(0));
  EXPECT_EQ(pilot->GetCurrentMissionIndex(), 0) << "mission 1 lies in database c1";
  // GameTypeId takes no pilot argument, so CurrentPilot has to be set first; 1 is the campaign's
  // selector.
  CurrentPilot = pilot;
  EXPECT_EQ(GameTypeId(), 1);
}

}  // namespace
