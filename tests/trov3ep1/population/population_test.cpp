// The mission population: what each vehicle record makes, the names it
// accepts, the gravities, the records loop with its listed-only records,
// and the instant-action roster's skins, candidates and waves. The makers
// of Trovs and ground vehicles are replaced by recorders, so no vehicle
// library is needed; what a record made shows in what the makers were asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../gameq/qClass/scene_support.h"
#include "AiProgram.h"
#include "AivFile.h"
#include "CampaignGame.h"
#include "InstantActionGame.h"
#include "MissionLoad.h"
#include "Pilot.h"
#include "Player.h"
#include "TrovLib.h"
#include "qrdr.h"

namespace {

// The caller owns the returned tree: a test that keeps it must call qRdrFree, while install()
// hands it on to AivFile().
QRdrNode* parse(const std::string& text) { return qRdrParseMemory("test", text.data(), text.size()); }

// One call to a replaced maker. Ground vehicles store -1 as chassis, and piloted records only
// whether a controller pointer was passed.
struct Made {
  std::string kind;  // "trov", "basic", "base"
  std::string type;
  std::string name;
  int chassis;
  bool piloted;
};

// The fixture swaps in global state: the report sink, the population factory and the recorders
// behind it. Since the recorders return null, even a record that is accepted ends in a "failed to
// create" report, so tests look at made for what was asked and at reports for what was said.
class Population : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    // The recorders capture nothing and reach the running fixture through this static pointer, so
    // it has to be set before a maker can be called.
    self = this;
    PopulationSetReportSink(&collect, this);
    QPopulationFactory& f = PopulationFactory();
    // A null name is stored as an empty string, because std::string cannot be built from a null
    // pointer.
    f.trov = [](int chassis, CQController* c, int, const char* name) -> CQTrov* {
      self->made.push_back({"trov", "", name ? name : "", chassis, c != nullptr});
      return nullptr;
    };
    f.basic = [](CQController* c, const char* type, const char* name) -> CQBasicVehicle* {
      self->made.push_back({"basic", type, name, -1, c != nullptr});
      return nullptr;
    };
    f.fieldBase = [](CQController* c, const char* name) -> CQBasicVehicle* {
      self->made.push_back({"base", "mobilehq", name, -1, c != nullptr});
      return nullptr;
    };
    // Random draws return randomValue, so a test decides the outcome by setting it before the
    // call.
    f.random = [] { return self->randomValue; };
  }
  // The sink and the factory are reset first because they lead back to this fixture. The base
  // class is torn down last, after the node, the records, the program and the pilot are gone.
  void TearDown() override {
    PopulationSetReportSink(nullptr, nullptr);
    PopulationFactoryReset();
    FreeVehicleDynamicsNode();
    AivFile().Unload();
    delete program;
    if (pilot) {
      pilot->dirty = 0;
      // The global is cleared before the delete so that it never points at a destroyed pilot.
      CurrentPilot = nullptr;
      delete pilot;
    }
    scenetest::SceneTest::TearDown();
  }
  static void collect(const char* text, void* user) { static_cast<Population*>(user)->reports.push_back(text); }
  // Compares whole lines, not parts of them, so the caller must give the complete text, including
  // the chassis number in parentheses.
  bool reported(const std::string& text) const {
    for (const std::string& r : reports)
      if (r == text) return true;
    return false;
  }
  // The outer parentheses turn the name and value pairs into one list. AivFile() takes the tree
  // over, so it is not freed here.
  void install(const std::string& records) { AivFile().AdoptTree(parse("(" + records + ")")); }
  // A net whose program the records of net 7 run.
  void withProgram() { program = new CQAiProgram(7); }
  // Meant for one call per test, as TearDown deletes only the pilot stored last. The tests pass 1
  // for the campaign and 2 for instant action.
  CQPilot* usePilot(int gameType) {
    pilot = new CQPilot("Wren Calloway");
    CurrentPilot = pilot;
    pilot->SetGameType(gameType);
    return pilot;
  }
  // Two chassis whose weight classes differ by 1 to 3.
  static bool twoClasses(int* light, int* other) {
    // Takes the first fitting pair in counting order. The difference is absolute, so the chassis
    // stored in light may be the heavier one. Both outputs stay untouched when no pair fits.
    for (int a = 0; a <= 24; ++a)
      for (int b = 0; b <= 24; ++b) {
        const int d = std::abs(TrovLibGetWeightClass(a) - TrovLibGetWeightClass(b));
        if (d >= 1 && d <= 3) {
          *light = a;
          *other = b;
          return true;
        }
      }
    return false;
  }

  static Population* self;
  std::vector<std::string> reports;
  std::vector<Made> made;
  CQAiProgram* program = nullptr;
  CQPilot* pilot = nullptr;
  int randomValue = 0;
};
Population* Population::self = nullptr;

// ---- one record ------------------------------------------------------------------------------------

TEST_F(Population, RecordOutcomesByNameSuffixAndType) {
  QRdrNode* types = parse("(tank ( 1 2 3 ) mobilehq ( 1 ) mobilehqx ( 1 ) Player ( 1 ))");
  struct Case {
    const char* name;
    // When false, a null entry is passed even if the type is in the tree, which is how the second
    // tank_trov2 row ends with nothing made.
    bool typeNode;
    const char* kind;  // nullptr: nothing made
    const char* type;
  } cases[] = {
      {"player", true, nullptr, nullptr},
      {"stealth", true, nullptr, nullptr},
      {"Player", true, "basic", "Player"},      // the comparison is exact
      {"tank_trov2", true, "basic", "tank"},     // a "trov" suffix without a program: its own controller
      {"tank_trov2", false, nullptr, nullptr},  // but only with a type entry
      {"tank_Trov2", true, "basic", "tank"},
      {"tank", false, nullptr, nullptr},
      {"mobilehq", true, "base", "mobilehq"},
      {"mobilehq_2", true, "base", "mobilehq"},
      {"mobilehqx_1", true, "basic", "mobilehqx"},  // a longer type name is a plain vehicle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.clear();
    QVehicleRecordName n;
    ASSERT_TRUE(SplitVehicleRecordName(c.name, &n));
    CQAivRecord record;
    // The lookup uses the part before the underscore: mobilehq_2 finds the mobilehq entry, while
    // mobilehqx_1 finds its own.
    QRdrNode* entry = c.typeNode ? qRdrFindKey(types, n.type.c_str()) : nullptr;
    // A name without an underscore passes a null suffix, which is not the same as the empty suffix
    // of a name such as "tank_".
    EXPECT_EQ(CreateAiVehicleFromRecord(entry, &record, n.type.c_str(), n.full.c_str(),
                                        n.hasSuffix ? n.suffix.c_str() : nullptr),
              0);  // the recorders make nothing
    if (!c.kind) {
      EXPECT_TRUE(made.empty());
      continue;
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, c.kind);
    EXPECT_EQ(made[0].type, c.type);
    EXPECT_EQ(made[0].name, c.name);
    // No program exists in this test, so the maker gets a null controller, even for the names with
    // a "trov" suffix.
    EXPECT_FALSE(made[0].piloted);
    // The report quotes the type after splitting but the name in full, for example type "tank"
    // with name "tank_trov2".
    const std::string failure = std::string("failed to create basic vehicle: type \"") + c.type + "\", name \"" +
                                c.name + "\"";
    EXPECT_TRUE(reported(failure)) << failure;
  }
  qRdrFree(types);
}

// The same record is tried twice, first with no program on its net and then with one. Only the
// second try reaches the Trov maker. The type is a name from the chassis table, so no type entry
// is passed.
TEST_F(Population, AChassisRecordMakesATrovWithAPilotOnlyWithAProgram) {
  const std::string chassis = TrovLibGetChassisName(3);
  const std::string name = chassis + "_north";
  CQAivRecord record;
  // Has to equal the net number given to CQAiProgram in withProgram(), otherwise the second half
  // would find no program either.
  record.block.netId = 7;
  EXPECT_EQ(CreateAiVehicleFromRecord(nullptr, &record, chassis.c_str(), name.c_str(), "north"), 0);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(reported("no trov net 7 found for " + name + " (3)"));
  EXPECT_TRUE(reported("ignoring " + name + " (3)"));
  withProgram();
  reports.clear();
  // The result is still 0 because the recorder returns null; the difference from the first try
  // shows in made and in the report.
  EXPECT_EQ(CreateAiVehicleFromRecord(nullptr, &record, chassis.c_str(), name.c_str(), "north"), 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].kind, "trov");
  EXPECT_EQ(made[0].chassis, 3);
  EXPECT_TRUE(made[0].piloted);
  EXPECT_TRUE(reported("failed to create trov for " + name + " (3)"));
  // With a program, a ground vehicle record gets a pilot of its own.
  made.clear();
  QRdrNode* types = parse("(tank ( 1 ))");
  EXPECT_EQ(CreatePilotedBasicVehicle(qRdrFindKey(types, "tank"), "tank", "tank_3", &record), 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].piloted);
  EXPECT_EQ(CreatePilotedBasicVehicle(nullptr, "tank", "tank_3", &record), 0);
  EXPECT_EQ(CreateAiTrov("x", "x", 3, nullptr, program), nullptr);
  qRdrFree(types);
}

// The longest accepted name has 35 characters: "hauler_" is 7, so 28 more letters fit and 29 do
// not. The split is at the first underscore, so "tank_a_b" gives type "tank" and suffix "a_b".
TEST_F(Population, NamesAreHeldWholeUpToWhatANodeCarries) {
  struct Case {
    std::string name;
    bool accepted;
    // A null type or suffix in a row means that the part is not compared, not that it is expected
    // to be missing.
    const char* type;
    const char* suffix;
  } cases[] = {
      {"tank", true, "tank", nullptr},
      {"tank_", true, "tank", ""},
      {"tank_a_b", true, "tank", "a_b"},
      {std::string(19, 'k'), true, nullptr, nullptr},
      {"hauler_" + std::string(28, 'q'), true, "hauler", nullptr},  // 35 characters
      {"hauler_" + std::string(29, 'q'), false, nullptr, nullptr},
      {std::string(300, 'z'), false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Traced by length, since the long names are runs of a single letter.
    SCOPED_TRACE(c.name.size());
    QVehicleRecordName n;
    EXPECT_EQ(SplitVehicleRecordName(c.name.c_str(), &n), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(n.full, c.name);
    if (c.type) {
      EXPECT_EQ(n.type, c.type);
    }
    // The search for an underscore covers the hauler row, which has a suffix but leaves it unnamed
    // in the table. "tank_" counts as having a suffix too, an empty one.
    EXPECT_EQ(n.hasSuffix, c.suffix != nullptr || c.name.find('_') != std::string::npos);
    if (c.suffix) {
      EXPECT_EQ(n.suffix, c.suffix);
    }
  }
  EXPECT_FALSE(SplitVehicleRecordName(nullptr, nullptr));
}

// Water defaults to a third and quicksand to a sixth of the normal gravity in force, so a normal
// of 30 gives 10 and 5. A file that sets only water to 9 keeps 60 and 10 for the others. A value
// that is not a number falls back to the default of 60.
TEST_F(Population, GravitiesFromThePlayerFile) {
  struct Case {
    const char* text;  // nullptr: no file
    float normal, water, quicksand;
  } cases[] = {
      {nullptr, 60.0f, 60.0f * 0.33333334f, 60.0f * 0.16666667f},
      {"(nom_gravity (30))", 30.0f, 30.0f * 0.33333334f, 30.0f * 0.16666667f},
      {"(nom_gravity (30) wat_gravity (4) qsd_gravity (2.5))", 30.0f, 4.0f, 2.5f},
      {"(wat_gravity (9))", 60.0f, 9.0f, 60.0f * 0.16666667f},
      {"(nom_gravity (\"heavy\"))", 60.0f, 60.0f * 0.33333334f, 60.0f * 0.16666667f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "none");
    QRdrNode* tree = c.text ? parse(c.text) : nullptr;
    // Each read starts from the defaults again: the fourth row expects 60 although the rows before
    // it set 30.
    ReadMissionGravities(tree);
    // The tree is freed before the checks, so the gravities must not depend on it after the read.
    qRdrFree(tree);
    EXPECT_FLOAT_EQ(MissionGravities().normal, c.normal);
    EXPECT_FLOAT_EQ(MissionGravities().water, c.water);
    EXPECT_FLOAT_EQ(MissionGravities().quicksand, c.quicksand);
  }
}

// ---- the records loop ------------------------------------------------------------------------------

TEST_F(Population, SetUpVisitsEveryRecordButPlayerStealthAndOverlongNames) {
  // No program is made here, so each chassis record that the loop visits leaves a "no trov net 7"
  // report, which serves as proof of the visit.
  const std::string c = TrovLibGetChassisName(2);
  // The 40 letters alone exceed the limit of 35, whatever the length of the chassis name.
  const std::string longName = c + "_" + std::string(40, 'w');
  // "Player" is not a chassis name; its chassis 2 comes from the p12 list, and the report shows it
  // as "(2)".
  install("player (1 (0 0 0) 0 1) stealth (1 (0 0 0) 0 0) Player (7 (0 0 0) 0 2 p12 (" + c +
          " 0 0)) " + c + "_a (7 (5 0 5) 0 2) " + longName + " (7 (0 0 0) 0 2) " + c + "_b (7 (9 0 9) 0 2)");
  EXPECT_EQ(SetUpPlayer(true), 0);
  EXPECT_NE(VehicleDynamicsNode(), nullptr);
  for (const std::string& n : {std::string("Player"), c + "_a", c + "_b"})
    EXPECT_TRUE(reported("no trov net 7 found for " + n + " (2)")) << n;
  // These checks search for part of a line, so that any report about a skipped record is caught,
  // whatever its wording after the name.
  for (const std::string& r : reports) {
    EXPECT_EQ(r.find("for player "), std::string::npos) << r;
    EXPECT_EQ(r.find("for stealth "), std::string::npos) << r;
    EXPECT_EQ(r.find("no trov net 7 found for " + c + "_www"), std::string::npos) << r;
  }
  bool longReported = false;
  for (const std::string& r : reports) longReported = longReported || r.find("is longer than 35") != std::string::npos;
  EXPECT_TRUE(longReported);
  // With AI off only the gravities and the node are set up.
  reports.clear();
  EXPECT_EQ(SetUpPlayer(false), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Population, MissionLoadingSetsUpThePopulationAndUnloadingFreesItsNode) {
  install("player (1 (0 0 0) 0 1) " + std::string(TrovLibGetChassisName(1)) + "_e (7 (0 0 0) 0 2)");
  MissionHost().LoadPopulation();
  EXPECT_NE(VehicleDynamicsNode(), nullptr);
  // The report proves that loading through the mission host ran the records loop, not just the
  // node's creation.
  EXPECT_TRUE(reported(std::string("no trov net 7 found for ") + TrovLibGetChassisName(1) + "_e (1)"));
  MissionHost().FreePopulation();
  EXPECT_EQ(VehicleDynamicsNode(), nullptr);
}

// The two records differ only in name. The 1 after the chassis in the p12 list makes them
// listed-only; records with 0 there are visited without any list.
TEST_F(Population, ListedOnlyRecordsNeedTheCampaignsName) {
  const std::string c = TrovLibGetChassisName(4);
  install("player (1 (0 0 0) 0 1) " + c + "_listed (7 (0 0 0) 0 2 p12 (" + c + " 1 0)) " + c +
          "_quiet (7 (0 0 0) 0 2 p12 (" + c + " 1 0))");
  usePilot(1);
  // The list holds the full record name, suffix included, not just the chassis.
  pilot->GetCampaignGame()->AddPersistentName((c + "_listed").c_str());
  SetUpPlayer(true);
  EXPECT_TRUE(reported("no trov net 7 found for " + c + "_listed (4)"));
  EXPECT_FALSE(reported("no trov net 7 found for " + c + "_quiet (4)"));
  EXPECT_EQ(pilot->GetCampaignGame()->lancemateCount, 0);
  // Instant action builds its own roster: the loop does not run.
  reports.clear();
  pilot->SetGameType(2);
  SetUpPlayer(true);
  EXPECT_TRUE(reports.empty());
}

// ---- launch ---------------------------------------------------------------------------------------

TEST_F(Population, LaunchSlotsMakeTrovsOrPassTheirDutiesToThePlayer) {
  EXPECT_EQ(AssignPlayerSlot(), 0);  // no game-type record
  usePilot(1);
  CQCampaignGame* campaign = pilot->GetCampaignGame();
  withProgram();
  // A slot's missionVehicle counts the records from 0 with "player" first, so 1 means scout_1 and
  // 2 means scout_2.
  install("player (7 (0 0 0) 0 1) scout_1 (7 (0 0 0) 0 1) scout_2 (7 (0 0 0) 0 1)");
  // Chassis -1 marks a slot without a Trov, whose record's duties go to the player.
  auto* duties = new CQTrovSlot(-1, nullptr, 0);
  duties->missionVehicle = 1;
  auto* trov = new CQTrovSlot(5, nullptr, 0);
  trov->missionVehicle = 2;
  campaign->SetSlot(0, duties);
  campaign->SetSlot(1, trov);
  campaign->SetLancemateCount(2);
  // The result is 1 although the player has no vehicle and the recorder made none.
  EXPECT_EQ(AssignPlayerSlot(), 1);
  // Without a vehicle the player cannot take over the first record.
  EXPECT_TRUE(reported("Player does not exist so cannot assume duties of scout_1"));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].name, "scout_2");
  // The chassis comes from the slot; the scout_2 record names none.
  EXPECT_EQ(made[0].chassis, 5);
  EXPECT_TRUE(made[0].piloted);
  // Without a "player" record nothing is made.
  install("scout_1 (7 (0 0 0) 0 1)");
  made.clear();
  EXPECT_EQ(AssignPlayerSlot(), 0);
  EXPECT_TRUE(made.empty());
}

// ---- the instant-action roster ---------------------------------------------------------------------

TEST_F(Population, RosterSkinsFollowThePlayersSlot) {
  // The slot's value is clamped to 0 through 7 and written back, and allies use it as it is.
  // Enemies take the value one below, wrapping from 0 to 7: 9 becomes 7 and gives enemies 6, while
  // -2 becomes 0 and gives them 7.
  struct Case {
    int value, allied, enemy, written;
  } cases[] = {{0, 0, 7, 0}, {3, 3, 2, 3}, {7, 7, 6, 7}, {9, 7, 6, 7}, {-2, 0, 7, 0}};
  for (const Case& c : cases) {
    CQTrovSlot slot(1, nullptr, c.value);
    int allied = -1, enemy = -1;
    RosterSkinIndices(&slot, &allied, &enemy);
    EXPECT_EQ(allied, c.allied) << c.value;
    EXPECT_EQ(enemy, c.enemy) << c.value;
    EXPECT_EQ(slot.value, c.written) << c.value;
  }
}

TEST_F(Population, RosterWithoutRecordsBeyondTheFirstTwoCreatesNothing) {
  EXPECT_FALSE(CreateInstantActionRoster(true));  // no instant-action record
  usePilot(2);
  CQInstantActionGame* game = pilot->GetInstantActionGame(false);
  // The second argument tells allies from enemies: chassis 1 joins as an ally, chassis 6 as an
  // enemy.
  game->AddSlot(1, true, nullptr, 0);
  game->AddSlot(6, false, nullptr, 0);
  withProgram();
  install("player (7 (0 0 0) 0 1) start_b (7 (0 0 0) 0 2)");
  // Returns true even though no slot got a vehicle; each failure is told only by its report.
  EXPECT_TRUE(CreateInstantActionRoster(true));
  EXPECT_TRUE(made.empty());
  for (int chassis : {1, 6})
    EXPECT_TRUE(reported(std::string("InstantAction: Unable to Create [") + TrovLibGetChassisName(chassis) + "]"));
  EXPECT_EQ(game->GetTrovSlot(1)->vehicle, nullptr);
}

TEST_F(Population, RosterCandidatesByWeightClassThenChoice) {
  int slotChassis = 0, otherChassis = 0;
  // The classes must differ, so that records of the other chassis are a worse match for the slot
  // than those of its own.
  ASSERT_TRUE(twoClasses(&slotChassis, &otherChassis));
  const std::string same = TrovLibGetChassisName(slotChassis), other = TrovLibGetChassisName(otherChassis);
  usePilot(2);
  CQInstantActionGame* game = pilot->GetInstantActionGame(false);
  game->AddSlot(slotChassis, false, nullptr, 0);
  withProgram();
  auto records = [&](bool withSame) {
    // "player" and "spare" fill the first two places, which the roster does not use. mobilehq_9
    // names the slot's own chassis and would win every row by weight class, so the results also
    // show that it is passed over.
    return "player (7 (0 0 0) 0 1) spare (7 (0 0 0) 0 1) far_one (7 (900 0 0) 0 2 p12 (" + other +
           " 0 0)) near_one (7 (100 0 0) 0 2 p12 (" + other + " 0 0))" +
           (withSame ? " same_one (7 (50 0 0) 0 2 p12 (" + same + " 0 0))" : std::string()) +
           " mobilehq_9 (7 (0 0 0) 0 2 p12 (" + same + " 0 0))";
  };
  struct Case {
    bool withSame, initial;
    int random;
    const char* chosen;
  } cases[] = {
      {true, true, 5, "same_one"},    // the nearest weight class wins over any draw
      {false, true, 0, "far_one"},    // then the draw picks among the next class
      {false, true, 3, "near_one"},
      {false, false, 0, "far_one"},   // later waves take the farthest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    install(records(c.withSame));
    made.clear();
    randomValue = c.random;
    EXPECT_TRUE(CreateInstantActionRoster(c.initial));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, c.chosen);
    // The record gives the place and name only: the chassis is the slot's, even when the record
    // lists the other one.
    EXPECT_EQ(made[0].chassis, slotChassis);
    EXPECT_TRUE(made[0].piloted);
    AivFile().Unload();
  }
}

// Waves count from 1, and numbers out of range go to the nearest end: 9 plays the last wave and 0
// the first. The entry with chassis -1 is left out, so the first wave has one enemy. The rows
// share one game, so going from wave 9 to 0 must also drop the surplus slots.
TEST_F(Population, ProgressionReplacesTheEnemySlotsByTheWave) {
  usePilot(2);
  CQInstantActionGame* game = pilot->GetInstantActionGame(false);
  game->mode = 2;
  game->AddSlot(6, false, nullptr, 0);
  game->AddSlot(1, true, nullptr, 0);
  game->AddSlot(7, false, nullptr, 0);
  game->waves = {{{2, 0}, {-1, 0}}, {{3, 0}, {4, 0}, {5, 99}}};
  struct Case {
    int wave;
    std::vector<int> enemies;
  } cases[] = {{1, {2}}, {2, {3, 4, 5}}, {9, {3, 4, 5}}, {0, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    game->wave = c.wave;
    EXPECT_TRUE(CreateInstantActionRoster(false));
    ASSERT_EQ(game->extraSlotCount, static_cast<int>(c.enemies.size()) + 1);
    // The ally, added between two enemies, moves to the front and keeps its chassis. Slots count
    // from 1 here but the allied array from 0, so slot 1 belongs to allied[0].
    EXPECT_EQ(game->GetTrovSlot(1)->chassis, 1);
    EXPECT_EQ(game->allied[0], 1);
    for (size_t i = 0; i < c.enemies.size(); ++i) {
      EXPECT_EQ(game->GetTrovSlot(static_cast<int>(i) + 2)->chassis, c.enemies[i]);
      EXPECT_EQ(game->allied[i + 1], 0);
    }
  }
}

}  // namespace
