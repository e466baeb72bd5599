// The teleport command, its dialog and "location.qrd" (read pair by pair,
// rewritten beside itself with a backup), and the placement dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Teleport.h"
#include "Waynet.h"
#include "devtools_support.h"
#include "plat_test.h"

namespace {

enum : int32_t { kEditX = 1009, kEditY = 1010, kEditZ = 1011, kEditYaw = 1012, kCombo = 1073, kDelete = 3 };

// Each entry is a quoted name followed by ( ( x y z ) yaw ), with the yaw in degrees. Tests also
// compare against this text to show that a file was left alone byte for byte.
const char* const kFile =
    "(\n"
    "  \"gate\" ( ( 10 0 20 ) 90.0 )\n"
    "  \"hill\" ( ( 1.5 2.5 3.5 ) -45.0 )\n"
    ")\n";

// What the place callback received last; done tells a real placement from the zeroed start values.
struct Placed {
  bool done = false;
  QVec3 position{};
  float heading = 0;
};
Placed gPlaced;
CQWaynet* gNet = nullptr;

// The tests need only a vehicle pointer that is not null, so the address of gPlaced serves as one.
// The callbacks here never look through it.
CQVehicle* viewed() { return reinterpret_cast<CQVehicle*>(&gPlaced); }
CQVehicle* none() { return nullptr; }
// A fixed position that appears in no entry of kFile, so the values of "Current Location" are easy
// to tell from those read from the file.
bool position(CQVehicle*, QVec3* out) {
  *out = QVec3{7, 8, 9};
  return true;
}
CQWaynet* waynet() { return gNet; }
void place(CQVehicle*, const QVec3* p, float heading) {
  gPlaced = Placed{true, *p, heading};
}

// Fixture that replaces the game with the four callbacks above and resets their records before
// each test. The tests work on files in a temporary mission folder.
class Teleport : public devtest::DevToolsTest {
 protected:
  void SetUp() override {
    DevToolsTest::SetUp();
    gPlaced = Placed{};
    gNet = nullptr;
    TeleportWorld world{viewed, position, waynet, place};
    TeleportSetWorld(&world);
  }
  void TearDown() override {
    TeleportSetWorld(nullptr);
    DevToolsTest::TearDown();
  }
  std::string file(const char* name) const { return trovtest::readFile(missionFolder() / name); }
  bool exists(const char* name) const { return std::filesystem::exists(missionFolder() / name); }
  // The entry lines of a written file.
  std::vector<std::string> entries(const char* name) const {
    std::vector<std::string> out;
    const std::string all = file(name);
    size_t at = 0;
    // An entry is a line that starts with a quote in its first column, so the indented header
    // comments are skipped. The search resumes at the newline ending the entry, because that same
    // newline can introduce the next one.
    while ((at = all.find("\n\"", at)) != std::string::npos) {
      const size_t end = all.find('\n', at + 1);
      out.push_back(all.substr(at + 1, end - at - 1));
      at = end;
    }
    return out;
  }
};

// A name is stored between quotes on one line, so quotes, control characters and DEL are refused,
// as is an empty name. Blanks are fine. The longest name accepted has 59 characters; 60 is too
// many.
TEST_F(Teleport, NamesTheFileCanHold) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"ridge", true},  {"two words", true}, {"", false},         {"say \"hi\"", false},
      {"tab\there", false}, {"bell\x07", false}, {"del\x7f", false},
      {"a23456789012345678901234567890123456789012345678901234567890", false},  // 60
      {"a2345678901234567890123456789012345678901234567890123456789", true},    // 59
  };
  for (const Case& c : cases) EXPECT_EQ(TeleportNameValid(c.name), c.ok) << c.name;
}

// Reading goes on past bad entries. A repeated name is kept twice; "flat" is dropped for having
// two coordinates, 17 for not being a string, and "dangling" for having no partner. A missing yaw
// reads as 0.
TEST_F(Teleport, FileIsReadPairByPair) {
  const auto path = tree.write("data/mission1/location.qrd",
                               "(\n"
                               "  \"gate\" ( ( 10 0 20 ) 90.0 )\n"
                               "  \"gate\" ( ( 5 5 5 ) 30 )\n"
                               "  \"flat\" ( ( 1 2 ) 0 )\n"
                               "  17 ( ( 1 2 3 ) 0 )\n"
                               "  \"noyaw\" ( ( 4 5 6 ) )\n"
                               "  \"dangling\"\n"
                               ")\n");
  std::vector<TeleportLocation> list;
  ASSERT_TRUE(LocationFileRead("..\\data\\mission1\\location.qrd", &list));
  struct Want {
    const char* name;
    float x, y, z, yaw;
  } want[] = {{"gate", 10, 0, 20, 90}, {"gate", 5, 5, 5, 30}, {"noyaw", 4, 5, 6, 0}};
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_STREQ(list[i].name, want[i].name);
    EXPECT_FLOAT_EQ(list[i].x, want[i].x);
    EXPECT_FLOAT_EQ(list[i].y, want[i].y);
    EXPECT_FLOAT_EQ(list[i].z, want[i].z);
    EXPECT_FLOAT_EQ(list[i].yaw, want[i].yaw);
    // Entries from the file carry the save mark, which is what makes a later rewrite include them.
    EXPECT_EQ(list[i].save, 1);
  }
  std::vector<TeleportLocation> none;
  // A missing file and a null path both give false, which is not the same as a readable file
  // without entries.
  EXPECT_FALSE(LocationFileRead("..\\data\\mission1\\absent.qrd", &none));
  EXPECT_FALSE(LocationFileRead(nullptr, &none));
}

TEST_F(Teleport, RewriteKeepsABackupAndLosesNothingOnFailure) {
  tree.write("data/mission1/location.qrd", kFile);
  std::vector<TeleportLocation> list;
  ASSERT_TRUE(LocationFileRead("..\\data\\mission1\\location.qrd", &list));
  ASSERT_EQ(list.size(), 2u);
  // Of the three entries only "hill" may be written: "gate" is marked deleted, and "nav" is added
  // without the save mark.
  list[0].deleted = 1;
  TeleportLocation unsaved;
  std::snprintf(unsaved.name, sizeof unsaved.name, "nav");
  list.push_back(unsaved);
  ASSERT_TRUE(LocationFileWrite("..\\data\\mission1\\", list));
  EXPECT_EQ(file("location.bak"), kFile);
  const std::string text = file("location.qrd");
  // rfind from position 0 matches only at the very start, so this is a prefix test. It stops
  // before the date, which changes from run to run.
  EXPECT_EQ(text.rfind("(\n  ;; LOCATION.QRD stores teleport data for this mission.\n  ;; Last updated ", 0), 0u);
  ASSERT_EQ(entries("location.qrd"),
            std::vector<std::string>{"\"hill\" ( (      1.5      2.5      3.5 )    -45.0 )  ;; position/yaw"});
  EXPECT_EQ(text.substr(text.size() - 2), ")\n");
  EXPECT_FALSE(exists("location.qrd.new"));

  // The new file cannot be made: the old one stays, the backup as it was.
  std::filesystem::create_directories(missionFolder() / "location.qrd.new");
  // A directory now has the name of the temporary file, so it cannot be opened for writing. The
  // list passed is empty: if the old file were touched before that failure, its entries would be
  // lost.
  const std::string before = file("location.qrd");
  EXPECT_FALSE(LocationFileWrite("..\\data\\mission1\\", std::vector<TeleportLocation>{}));
  EXPECT_EQ(file("location.qrd"), before);
  EXPECT_EQ(file("location.bak"), kFile);
}

// The dialog opens on the current position, here x 7. Picking "gate" copies its numbers to the
// edits, and OK uses the edits. The yaw is shown in degrees but handed on in radians, so 90
// arrives as 1.5707963.
TEST_F(Teleport, ChoosingAnEntryFillsTheEditsAndOkPlacesTheVehicle) {
  tree.write("data/mission1/location.qrd", kFile);
  devtest::modalScript() = [](CQToolDialog* d, int) {
    EXPECT_STREQ(d->GetText(kCombo), "Current Location");
    EXPECT_STREQ(d->GetText(kEditX), "7");
    d->Click(kCombo, d->FindItem(kCombo, "gate"));
    EXPECT_STREQ(d->GetText(kEditX), "10");
    EXPECT_STREQ(d->GetText(kEditY), "0");
    EXPECT_STREQ(d->GetText(kEditZ), "20");
    EXPECT_STREQ(d->GetText(kEditYaw), "90");
    d->Click(kToolIdOk);
  };
  TeleportCommand();
  ASSERT_TRUE(gPlaced.done);
  EXPECT_FLOAT_EQ(gPlaced.position.x, 10);
  EXPECT_FLOAT_EQ(gPlaced.position.z, 20);
  EXPECT_NEAR(gPlaced.heading, 1.5707963f, 1e-6);
  EXPECT_FALSE(exists("location.bak"));  // nothing changed, nothing written
}

TEST_F(Teleport, CancelNeverRewrites) {
  tree.write("data/mission1/location.qrd", kFile);
  devtest::modalScript() = [](CQToolDialog* d, int) {
    d->Type(kEditX, "123");
    // A new name is still in the combo box when Cancel is clicked. Cancel must neither place the
    // vehicle nor write the file.
    d->Type(kCombo, "ridge");
    d->Click(kToolIdCancel);
  };
  TeleportCommand();
  EXPECT_FALSE(gPlaced.done);
  EXPECT_EQ(file("location.qrd"), kFile);
  EXPECT_FALSE(exists("location.bak"));
}

TEST_F(Teleport, ANewNameIsWrittenAfterTheOldEntries) {
  tree.write("data/mission1/location.qrd", kFile);
  devtest::modalScript() = [](CQToolDialog* d, int) {
    d->Type(kEditX, "1");
    d->Type(kEditY, "2");
    d->Type(kEditZ, "3");
    d->Type(kEditYaw, "45");
    d->Type(kCombo, "ridge");
    d->Click(kToolIdOk);  // leaving the combo box adds the name
  };
  TeleportCommand();
  EXPECT_TRUE(gPlaced.done);
  EXPECT_EQ(file("location.bak"), kFile);
  // A rewrite keeps the order and lays out every entry anew in fixed columns with one decimal, so
  // "gate" looks different from kFile although its values are the same.
  EXPECT_EQ(entries("location.qrd"),
            (std::vector<std::string>{
                "\"gate\" ( (     10.0      0.0     20.0 )     90.0 )  ;; position/yaw",
                "\"hill\" ( (      1.5      2.5      3.5 )    -45.0 )  ;; position/yaw",
                "\"ridge\" ( (      1.0      2.0      3.0 )     45.0 )  ;; position/yaw",
            }));
}

TEST_F(Teleport, TypedNamesThatCannotBeKeptAreRefused) {
  struct Case {
    const char* typed;
    size_t boxes;  // messages shown
  } cases[] = {{"", 1}, {"say \"hi\"", 1}, {"gate", 0}};
  // The empty name and the one with quotes each bring up one message. "gate" is already in the
  // list, so it passes silently and is not added again. In no case does the file change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    tree.write("data/mission1/location.qrd", kFile);
    std::filesystem::remove(missionFolder() / "location.bak");
    const size_t shown = platTestBoxLog().size();
    // The script runs once per frame. The first frame types the name and clicks an edit, as
    // leaving the combo box is what triggers the check; a later frame closes the dialog with
    // Escape, character 27.
    devtest::modalScript() = [&](CQToolDialog* d, int frame) {
      if (frame == 0) {
        d->Type(kCombo, c.typed);
        d->Click(kEditX);
        return;
      }
      d->Char(27);
    };
    TeleportCommand();
    // The box log keeps growing over all cases, so only the difference is compared.
    EXPECT_EQ(platTestBoxLog().size() - shown, c.boxes);
    EXPECT_EQ(file("location.qrd"), kFile);
  }
  EXPECT_EQ(platTestBoxLog().front().caption, "Teleport");
}

// Answers 6 and 7 are the Yes and No of a Windows message box. "Current Location" can be removed
// from the list, but it is not in the file, so OK then writes nothing. Only deleting "gate" with
// Yes leads to a rewrite.
TEST_F(Teleport, DeletingOnlyChangesTheFileForFileEntries) {
  struct Case {
    const char* name;
    int answer;
    bool rewritten;
    std::vector<std::string> kept;
  } cases[] = {
      {"Current Location", 6, false, {}},
      {"gate", 7, false, {}},
      {"gate", 6, true, {"\"hill\" ( (      1.5      2.5      3.5 )    -45.0 )  ;; position/yaw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("data/mission1/location.qrd", kFile);
    // The backup is made only by a rewrite, so with the old one removed its presence afterwards
    // shows whether the file was written.
    std::filesystem::remove(missionFolder() / "location.bak");
    platTestAnswerBoxes({c.answer});
    devtest::modalScript() = [&](CQToolDialog* d, int) {
      d->Click(kCombo, d->FindItem(kCombo, c.name));
      d->Click(kDelete);
      EXPECT_EQ(d->FindItem(kCombo, c.name) < 0, c.answer == 6);
      d->Click(kToolIdOk);
    };
    TeleportCommand();
    EXPECT_EQ(exists("location.bak"), c.rewritten);
    if (c.rewritten) {
      EXPECT_EQ(entries("location.qrd"), c.kept);
    }
  }
  EXPECT_EQ(platTestBoxLog().back().text, "Delete Location gate?");
}

// A missing file gives a message, and a missing vehicle ends the command silently even with the
// file in place. The script fails the test if a dialog opens in either case.
TEST_F(Teleport, WithoutTheFileOrAVehicleNothingRuns) {
  devtest::modalScript() = [](CQToolDialog*, int) { ADD_FAILURE() << "no dialog expected"; };
  const size_t shown = platTestBoxLog().size();
  TeleportCommand();
  ASSERT_EQ(platTestBoxLog().size(), shown + 1);
  EXPECT_EQ(platTestBoxLog().back().text, "Cannot find location.qrd!");
  tree.write("data/mission1/location.qrd", kFile);
  TeleportWorld world{none, position, waynet, place};
  TeleportSetWorld(&world);
  TeleportCommand();
  EXPECT_EQ(platTestBoxLog().size(), shown + 1);
}

TEST_F(Teleport, PictureOfTheDialogWithItsListOpen) {
  std::vector<TeleportLocation> list(3);
  std::snprintf(list[0].name, sizeof list[0].name, "Current Location");
  std::snprintf(list[1].name, sizeof list[1].name, "gate");
  std::snprintf(list[2].name, sizeof list[2].name, "hill");
  CQTeleportDialog d(&list);
  d.x = 10;
  d.y = 10;
  ASSERT_TRUE(d.Create());
  // A click without an item index opens the list; with one, as in the other tests, it picks that
  // entry.
  d.Click(kCombo);
  ASSERT_TRUE(d.Control(kCombo)->dropped);
  // Fills the background with a known colour, so that pixels the dialog does not cover compare
  // equal as well.
  clearBack(0x2104);
  qTwoDBeginDraw();
  d.Draw();
  qTwoDEndDraw();
  EXPECT_EQ(trovtest::compareGolden(std::string(TROV_SOURCE_DIR) + "/tests/trov3ep1/devtools/golden/teleport_list.trg",
                                    region(350, 140), 350, 140),
            0);
  d.DestroyWindow();
}

// ---- placement ----

TEST_F(Teleport, PlacementTypeListIsBuiltOncePerRun) {
  // The names are shared by all dialogs of the run, so a list left by an earlier test has to go
  // first. The reset at the end does the same for later tests.
  CQPlacementDialog::ResetTypeNames();
  tree.write("data/mission1/vehicle.qrd", "( \"skiff\" ( 1 ) \"hauler\" ( 2 ) )\n");
  CQPlacementDialog first(0);
  const std::vector<std::string> names = CQPlacementDialog::TypeNames();
  ASSERT_GE(names.size(), 2u);
  // Names from the mission's file come last and in file order; others may stand before them.
  EXPECT_EQ(names[names.size() - 2], "skiff");
  EXPECT_EQ(names.back(), "hauler");
  ASSERT_TRUE(first.Create());
  EXPECT_EQ(first.Control(1086)->items.front().text, "None");
  EXPECT_EQ(first.GetSelection(1086), 0);
  first.DestroyWindow();
  EXPECT_EQ(first.typeName, "");
  // A later mission's file is not read again.
  tree.write("data/mission1/vehicle.qrd", "( \"other\" ( 1 ) )\n");
  CQPlacementDialog second(0);
  EXPECT_EQ(CQPlacementDialog::TypeNames(), names);
  ASSERT_TRUE(second.Create());
  // Entry 0 is "None", which shifts each name down by one. Index names.size() is therefore the
  // last name, "hauler".
  second.Click(1086, static_cast<int>(names.size()));
  second.DestroyWindow();
  EXPECT_EQ(second.typeName, "hauler");
  CQPlacementDialog::ResetTypeNames();
}

// Bit n of a mask stands for team n: 0x6 makes 1 and 2 friends, 0x18 makes 3 and 4 enemies. A
// radio button picks the lowest team of its kind, so 1041 gives 1, 1042 gives 3 and 1043, for
// neither, gives 0. With no such team the result is -1, as when all 32 bits are friends.
TEST_F(Teleport, PlacementTeamRules) {
  struct Case {
    uint32_t friends, enemies;
    int32_t radio;  // clicked: 1041..1043
    int32_t team;
  } radios[] = {
      {0x6, 0x18, 1041, 1}, {0x6, 0x18, 1042, 3}, {0x6, 0x18, 1043, 0},
      {0x0, 0x0, 1042, -1}, {0xFFFFFFFFu, 0, 1043, -1},
  };
  for (const Case& c : radios) {
    CQPlacementDialog d(0);
    d.friendMask = c.friends;
    d.enemyMask = c.enemies;
    ASSERT_TRUE(d.Create());
    d.Click(c.radio);
    EXPECT_EQ(d.team, c.team);
    EXPECT_STREQ(d.GetText(1111), std::to_string(c.team).c_str());
    d.DestroyWindow();
  }
  struct Typed {
    const char* team;
    int32_t checked;
  } typed[] = {{"2", 1041}, {"4", 1042}, {"0", 1043}, {"40", 1043}};
  // The reverse direction: a typed team selects its radio button. Team 40 lies beyond the 32 bits
  // of the masks and counts as neither friend nor enemy.
  for (const Typed& t : typed) {
    CQPlacementDialog d(0);
    d.friendMask = 0x6;
    d.enemyMask = 0x18;
    ASSERT_TRUE(d.Create());
    d.Type(1111, t.team);
    // The typed number takes effect only when the edit loses the focus, hence the click on another
    // control.
    d.Click(1086);  // leaving the team edit
    EXPECT_EQ(d.GetCheck(t.checked), 1) << t.team;
    d.DestroyWindow();
  }
}

// The edit takes degrees, while the heading field holds radians after OK: 180 becomes 3.14159265.
TEST_F(Teleport, PlacementHeadingComesBackInRadians) {
  CQPlacementDialog d(0);
  devtest::modalScript() = [](CQToolDialog* dialog, int) {
    dialog->Type(1203, "180");
    dialog->Click(kToolIdOk);
  };
  EXPECT_EQ(d.Run(), kToolIdOk);
  EXPECT_NEAR(d.heading, 3.14159265f, 1e-5);
}

}  // namespace
