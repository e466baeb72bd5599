// The pilot screen driven headless: typed names and the characters the
// fields refuse, new pilots, rename, delete and their keys, Escape, accept,
// each mode's game list, the training arrows and the network accept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CampaignGame.h"
#include "FrontEndStates.h"
#include "InstantActionGame.h"
#include "MultiplayerGame.h"
#include "PilotState.h"
#include "TrainingGame.h"
#include "entry_support.h"
#include "shipped_support.h"
#include "plat_test.h"
#include "qloc.h"

namespace {

using entrytest::EntryTest;

// Feeds the characters straight to the field, past the keyboard and the state's Update(). The cast
// keeps codes above 127 from turning negative where char is signed.
void type(CQPilotNameField& field, const std::string& text) {
  for (char c : text) field.OnChar(static_cast<unsigned char>(c), 0);
}
// These are character codes for OnChar(). The key tests below use scan codes instead, where Escape
// is 0x01.
constexpr char kEnter = 13, kEscape = 27, kBackspace = 8;

// The fixture owns the pilot state while the stack holds a bare pointer to it, so the stack must
// be unwound before the state is reset or replaced.
class PilotScreen : public EntryTest {
 protected:
  void TearDown() override {
    // The network source is static and would otherwise carry over into the next test.
    CQPilotState::SetNetworkSource(nullptr, nullptr);
    stack->Unwind();
    state.reset();
    EntryTest::TearDown();
  }
  // Reuses the state if there is one, so a test that needs a new one resets it first. The mode is
  // set before the push because the screen fills its lists for that mode on entry. Requests made
  // during entry are dropped, so a test that checks those must push the state itself.
  CQPilotDialog* open(int mode) {
    if (!state) state.reset(static_cast<CQPilotState*>(CreatePilotState()));
    state->SetRequestedMode(mode);
    stack->PushState(state.get(), 0);
    stack->Step();
    stack->ClearRequests();
    return state->Screen();
  }
  // Reads the rows as shown, which can differ from PilotList() if the screen was not refilled.
  std::vector<std::string> pilotRows() const {
    std::vector<std::string> out;
    for (const auto& item : state->Screen()->pilotList.items) out.push_back(item.text);
    return out;
  }
  std::vector<std::string> gameRows() const {
    std::vector<std::string> out;
    for (const auto& item : state->Screen()->gameList.items) out.push_back(item.text);
    return out;
  }
  std::string gameTitle() const {
    const auto& labels = state->Screen()->gameList.labels[CQTwoDButton::kNormal];
    return labels.empty() ? "" : labels.front()->GetText();
  }
  // A failed ASSERT here ends only this helper. The calling test goes on with whatever row was
  // selected before.
  void selectPilot(const char* name) {
    CQPilotDialog* d = state->Screen();
    const int row = d->pilotList.SelectByText(name);
    ASSERT_GE(row, 0) << name;
  }
  std::unique_ptr<CQPilotState> state;
};

// Refused characters vanish without ending the input, and the length stops at 15. The sixteen
// letters A to P lose the P, and "Kess Varrow 07 extra" is cut right after the space, which stays
// as the fifteenth character.
TEST_F(PilotScreen, NameFieldsDropRefusedCharactersAndStopAtFifteen) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"Orla", "Orla"},
      {"Or:la", "Orla"},
      {"A\tB", "AB"},
      {"x/y\\z*?\"<>|", "xyz"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO"},
      {"Kess Varrow 07 extra", "Kess Varrow 07 "},
  };
  CQPilotDialog* d = open(kPilotModeCampaign);
  for (CQPilotNameField* field : {&d->editBar, &d->renameBar}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      field->SetText("");
      type(*field, c.typed);
      EXPECT_STREQ(field->GetText(), c.kept);
      // PilotFieldName() must give the same result as typing does, because names that are never
      // typed, such as a network session's, go by the same rules.
      EXPECT_EQ(PilotFieldName(c.typed), c.kept);
    }
  }
}

// With no pilot to pick, the screen opens with the name field already editing. Enter writes the
// pilot file, adds the row and selects it, all without a request to the stack.
TEST_F(PilotScreen, WithoutPilotsTheNameFieldEditsAndEnterCreatesOnce) {
  CQPilotDialog* d = open(kPilotModeCampaign);
  ASSERT_TRUE(d->Loaded());
  EXPECT_TRUE(d->editBar.Editing());
  type(d->editBar, "Orla Venn");
  type(d->editBar, std::string(1, kEnter));
  EXPECT_FALSE(d->editBar.Editing());
  EXPECT_TRUE(pilotFileExists("Orla Venn"));
  EXPECT_EQ(pilotRows(), std::vector<std::string>{"Orla Venn"});
  ASSERT_NE(d->SelectedPilot(), nullptr);
  EXPECT_STREQ(d->SelectedPilot()->Name(), "Orla Venn");
  // The same name again finds the pilot.
  d->editBar.StartEditing();
  // The single row expected below also needs the field to start empty again, since leftover text
  // would join the typed name and make a second pilot.
  type(d->editBar, "Orla Venn");
  type(d->editBar, std::string(1, kEnter));
  EXPECT_EQ(PilotList().size(), 1u);
  EXPECT_EQ(pilotRows(), std::vector<std::string>{"Orla Venn"});
  // Enter with an empty name creates nothing.
  d->editBar.StartEditing();
  type(d->editBar, std::string(1, kEnter));
  EXPECT_EQ(PilotList().size(), 1u);
  EXPECT_TRUE(stack->Described().empty());
}

TEST_F(PilotScreen, EscapeCancelsOnlyWhenNothingIsEdited) {
  // No pilots and an empty name: the field's Escape leaves the screen.
  CQPilotDialog* d = open(kPilotModeTraining);
  ASSERT_TRUE(d->editBar.Editing());
  type(d->editBar, std::string(1, kEscape));
  // Pop:3 is the screen's cancel and Pop:2 its accept.
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:3"});
  EXPECT_EQ(CurrentPilot, nullptr);
  stack->Unwind();

  // With pilots, Escape in the field only empties it; the screen stays.
  makePilotFile("Tamsin");
  // A new state is made so that its screen lists the pilot file written just above.
  state.reset();
  d = open(kPilotModeTraining);
  EXPECT_FALSE(d->editBar.Editing());
  d->editBar.StartEditing();
  type(d->editBar, "Dov");
  // The key goes through the platform this time, pressed in one update and released in the next.
  // The field and the state could both react to it, and only the field may.
  platTestInjectKey(0x01, true);
  state->Update();
  platTestInjectKey(0x01, false);
  state->Update();
  EXPECT_FALSE(d->editBar.Editing());
  EXPECT_STREQ(d->editBar.GetText(), "");
  EXPECT_TRUE(stack->Described().empty());
  // The state's Escape while the field edits does nothing; otherwise it cancels.
  d->editBar.StartEditing();
  state->OnEscape();
  EXPECT_TRUE(stack->Described().empty());
  d->editBar.StopEditing();
  // A pilot is set first, so that the null check below proves that cancelling clears it.
  CurrentPilot = d->SelectedPilot();
  screentest::pressKeys(state.get(), {0x01});
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:3"});
  EXPECT_EQ(CurrentPilot, nullptr);
}

TEST_F(PilotScreen, AcceptNeedsASelectedPilot) {
  CQPilotDialog* d = open(kPilotModeStandalone);
  d->OnCommand(CQPilotDialog::kAccept, 1, 0);
  EXPECT_TRUE(stack->Described().empty());
  // A name being typed is finished first, so ACCEPT takes the new pilot.
  d->editBar.StartEditing();
  type(d->editBar, "Ismay");
  // No Enter was typed, so ACCEPT itself has to end the editing, create "Ismay" and select it
  // before it looks for a pilot.
  d->OnCommand(CQPilotDialog::kAccept, 1, 0);
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:2"});
  ASSERT_NE(CurrentPilot, nullptr);
  EXPECT_STREQ(CurrentPilot->Name(), "Ismay");
  // Accepting also makes the record of the requested mode the pilot's current one.
  EXPECT_EQ(CurrentPilot->GetCurrent(), CurrentPilot->GetStandaloneGame(true));
}

TEST_F(PilotScreen, RenameAppliesOnEnterAndCancelsOnEscape) {
  makePilotFile("Ash");
  makePilotFile("Bryn");
  CQPilotDialog* d = open(kPilotModeCampaign);
  EXPECT_EQ(pilotRows(), (std::vector<std::string>{"Ash", "Bryn"}));
  selectPilot("Bryn");
  // Ctrl+R starts renaming over the selected row.
  screentest::pressKeys(state.get(), {0x1D, 0x13});
  ASSERT_TRUE(d->renameBar.Editing());
  EXPECT_FALSE(d->renameBar.IsHidden());
  EXPECT_STREQ(d->renameBar.GetText(), "Bryn");
  // The rename field lies over the selected row, so it has to take that row's height on the
  // screen.
  EXPECT_EQ(d->renameBar.y, d->pilotList.selectedRow.y);
  // Four backspaces remove "Bryn", then the new name and Enter follow. The file moves to the new
  // name as well, so the old one must be gone.
  type(d->renameBar, std::string(4, kBackspace) + "Cato" + kEnter);
  EXPECT_FALSE(d->renameBar.Editing());
  EXPECT_TRUE(d->renameBar.IsHidden());
  EXPECT_EQ(pilotRows(), (std::vector<std::string>{"Ash", "Cato"}));
  EXPECT_TRUE(pilotFileExists("Cato"));
  EXPECT_FALSE(pilotFileExists("Bryn"));

  // RENAME, then Escape: nothing changes.
  d->OnCommand(CQPilotDialog::kRename, 1, 0);
  ASSERT_TRUE(d->renameBar.Editing());
  type(d->renameBar, std::string("Dara") + kEscape);
  EXPECT_FALSE(d->renameBar.Editing());
  EXPECT_EQ(pilotRows(), (std::vector<std::string>{"Ash", "Cato"}));
  // An emptied name is never given: the rename goes on.
  d->OnCommand(CQPilotDialog::kRename, 1, 0);
  // Four backspaces empty "Cato", which is still the selected pilot after the cancelled rename.
  type(d->renameBar, std::string(4, kBackspace) + kEnter);
  EXPECT_TRUE(d->renameBar.Editing());
  EXPECT_EQ(pilotRows(), (std::vector<std::string>{"Ash", "Cato"}));
  // Enter on the empty name left the field open, so Escape is needed to end the rename. It must
  // end only that and not leave the screen.
  type(d->renameBar, std::string(1, kEscape));
  EXPECT_TRUE(stack->Described().empty());
}

TEST_F(PilotScreen, DeleteAsksFirstAndKeysWaitForTheFields) {
  makePilotFile("Ash");
  makePilotFile("Bryn");
  CQPilotDialog* d = open(kPilotModeInstantAction);
  selectPilot("Ash");
  // Boxes are counted from here, as the log may already hold earlier ones.
  const size_t boxes = platTestBoxLog().size();
  // Sets the answer for the coming box ahead of time. Answer 2 keeps the pilot, and answer 1
  // further down deletes it.
  platTestAnswerBoxes({2});
  // 0xD3 is the scan code of Delete, and 0x1D with 0x13 is Ctrl+R.
  screentest::pressKeys(state.get(), {0xD3});
  ASSERT_EQ(platTestBoxLog().size(), boxes + 1);
  EXPECT_NE(platTestBoxLog().back().text.find("Ash"), std::string::npos);
  EXPECT_EQ(platTestBoxLog().back().caption, qLocText(480));
  EXPECT_TRUE(pilotFileExists("Ash"));

  // While a field edits, Delete and Ctrl+R do nothing.
  d->editBar.StartEditing();
  screentest::pressKeys(state.get(), {0xD3});
  screentest::pressKeys(state.get(), {0x1D, 0x13});
  EXPECT_EQ(platTestBoxLog().size(), boxes + 1);
  EXPECT_FALSE(d->renameBar.Editing());
  d->editBar.StopEditing();

  platTestAnswerBoxes({1});
  // Deletes through the button's command, so the key and the button are both covered. The
  // selection must then move to the pilot that is left.
  d->OnCommand(CQPilotDialog::kDelete, 1, 0);
  EXPECT_FALSE(pilotFileExists("Ash"));
  EXPECT_EQ(pilotRows(), std::vector<std::string>{"Bryn"});
  EXPECT_STREQ(d->SelectedPilot()->Name(), "Bryn");
}

TEST_F(PilotScreen, EachModeListsItsRecord) {
  makePilotFile("Hale");
  CQPilot* pilot = nullptr;
  // Reopens the screen in another mode and looks the pilot up again, so that the records changed
  // below belong to the pilot being shown. A failed ASSERT leaves only the lambda.
  auto prepare = [&](int mode) {
    stack->Unwind();
    open(mode);
    pilot = state->Screen()->SelectedPilot();
    ASSERT_NE(pilot, nullptr);
  };
  struct Case {
    int mode;
    std::string title;
    std::vector<std::string> rows;
  };
  // Instant action: its counters, with blank rows between the groups.
  prepare(kPilotModeInstantAction);
  CQInstantActionGame* ia = pilot->GetInstantActionGame(true);
  ia->playerKills = 7, ia->lancemateKills = 2, ia->enemyKills = 5, ia->attackWins = 1, ia->attackLosses = 3,
  ia->defendWins = 4, ia->defendLosses = 0, ia->bestWave = 6;
  // The rows are text made when the list is filled, so counters changed directly show up only
  // after a refill.
  state->Screen()->RefillGames();
  EXPECT_EQ(gameTitle(), qLocText(633));
  // Eight counters and two blank rows make ten: three for kills, a blank at 3, four for wins and
  // losses, a blank at 8, and the waves last.
  ASSERT_EQ(gameRows().size(), 10u);
  EXPECT_EQ(gameRows()[0], "Player    kills: 7");
  EXPECT_EQ(gameRows()[3], " ");
  EXPECT_EQ(gameRows()[8], " ");
  EXPECT_EQ(gameRows()[9], "Progression Waves: 6");
  // A click on a row changes nothing.
  const int before = state->Screen()->gameList.Selected();
  click(*state->Screen(), 345, 125);
  EXPECT_EQ(state->Screen()->gameList.Selected(), before);

  // Multiplayer: kills per thousand shots only with shots.
  prepare(kPilotModeMultiplayer);
  CQMultiplayerGame* mp = pilot->GetMultiplayerGame(true);
  mp->careerKills = 3;
  // With no shots the ratio would divide by zero, so its row is left out.
  mp->shotsFired = 0;
  state->Screen()->RefillGames();
  EXPECT_EQ(gameTitle(), qLocText(637));
  EXPECT_EQ(gameRows(), (std::vector<std::string>{"Pilot Statistics", " ", "Total Kills: 3", "Total Shots: 0"}));
  mp->shotsFired = 400;
  state->Screen()->RefillGames();
  // 3 kills in 400 shots give 3 * 1000 / 400 = 7.50.
  EXPECT_EQ(gameRows().back(), "Kills per 1k Shots:   7.50");

  // Training: the lesson, its mark and its description.
  prepare(kPilotModeTraining);
  CQTrainingGame* t = pilot->GetTrainingGame(true);
  // Lessons count from 1 but the completed marks from 0, so lesson 2 has its mark in completed[1].
  t->lesson = 2;
  t->completed[1] = 1;
  state->Screen()->RefillGames();
  EXPECT_EQ(gameTitle(), "T R A I N I N G");
  ASSERT_EQ(gameRows().size(), 5u);
  EXPECT_EQ(gameRows()[0], t->GetLessonTitle());
  EXPECT_EQ(gameRows()[2], qLocText(641));
  // The row keeps the number of its text as its value: 641 for a completed lesson, 640 for one
  // still open.
  EXPECT_EQ(state->Screen()->gameList.GetItemValue(2), 641);
  EXPECT_EQ(gameRows()[4], t->GetLessonDescription());
  t->completed[1] = 0;
  state->Screen()->RefillGames();
  EXPECT_EQ(state->Screen()->gameList.GetItemValue(2), 640);
}

TEST_F(PilotScreen, CampaignSavesSelectTheLastAndAClickPicksARecord) {
  makePilotFile("Hale");
  CQPilotDialog* d = open(kPilotModeCampaign);
  CQPilot* pilot = d->SelectedPilot();
  ASSERT_NE(pilot, nullptr);
  pilot->Campaign(0)->text = "First run";
  // The pilot already has one campaign, so this one becomes record 1 and the refill selects it as
  // the last.
  pilot->campaigns.push_back(new CQCampaignGame(pilot, 1));
  pilot->Campaign(1)->text = "Second run";
  d->RefillGames();
  EXPECT_EQ(gameTitle(), qLocText(636));
  EXPECT_EQ(gameRows(), (std::vector<std::string>{"First run", "Second run"}));
  EXPECT_EQ(d->gameList.Selected(), 1);
  EXPECT_EQ(pilot->GetCurrent(), pilot->Campaign(1));
  click(*d, 345, 85);  // row 0 of the list at (340, 80)
  EXPECT_EQ(d->gameList.Selected(), 0);
  // Picking a row changes the pilot's current record too, which is the one the game would go on
  // with.
  EXPECT_EQ(pilot->GetCurrent(), pilot->Campaign(0));
}

TEST_F(PilotScreen, StandaloneListsTheMissionsOpenToThePilot) {
  for (const char* title : {"Cinder Gap", "Vault of Oru", "Halden Ridge"}) {
    auto* m = new StandaloneMission();
    m->title = title;
    StandaloneMissionList().push_back(m);
  }
  makePilotFile("Hale");
  CQPilotDialog* d = open(kPilotModeStandalone);
  CQStandaloneGame* s = d->SelectedPilot()->GetStandaloneGame(true);
  // An index into the mission list and not a count, so 1 opens missions 0 and 1 and hides "Halden
  // Ridge".
  s->bestReached = 1;
  s->selected = 1;
  d->RefillGames();
  EXPECT_EQ(gameTitle(), qLocText(4135));
  EXPECT_EQ(gameRows(), (std::vector<std::string>{"Cinder Gap", "Vault of Oru"}));
  EXPECT_EQ(d->gameList.Selected(), 1);
  click(*d, 345, 85);
  // The click is written back to the pilot's record, not only to the list's selection.
  EXPECT_EQ(s->selected, 0);
}

TEST_F(PilotScreen, TrainingArrowsHoldTheLessonWithinOneToFour) {
  makePilotFile("Hale");
  CQPilotDialog* d = open(kPilotModeTraining);
  CQTrainingGame* t = d->SelectedPilot()->GetTrainingGame(true);
  ASSERT_EQ(t->lesson, 1);
  auto arrow = [&](int x, int y) {
    click(*d, x, y);
    frame(*d);
  };
  arrow(605, 65);  // up, at (340 + 260, 80 - 20)
  EXPECT_EQ(t->lesson, 1);
  std::vector<int> seen;
  // Five presses from lesson 1 reach 4 on the third, and the other two change nothing.
  for (int i = 0; i < 5; ++i) {
    arrow(605, 285);  // down
    seen.push_back(t->lesson);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 4, 4}));
  EXPECT_EQ(gameRows()[0], t->GetLessonTitle());
  // One press up gives 3 at once, so the presses beyond the last lesson were not stored up.
  arrow(605, 65);
  EXPECT_EQ(t->lesson, 3);
}

TEST_F(PilotScreen, NetworkAcceptTakesTheSessionNameThroughTheFieldRules) {
  struct Case {
    const char* sessionName;
    const char* pilot;  // null: the screen is shown instead
  } cases[] = {
      {"Velka", "Velka"},
      {"..\\..\\Vel:ka*", "....Velka"},
      {"Quill Harrowmark-Seven", "Quill Harrowmar"},
      {"/\\:", nullptr},
      {"", nullptr},
  };
  // Static because the source takes plain function pointers, and a lambda that captured a local
  // could not be turned into one.
  static const char* name = "";
  CQPilotState::SetNetworkSource(+[] { return true; }, +[] { return name; });
  // The backslashes, colon and star drop out of "..\..\Vel:ka*", which leaves "....Velka", so a
  // session name cannot reach another folder. "Quill Harrowmark-Seven" is cut to 15 characters. A
  // name with nothing left after this counts as none, and the screen is shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionName);
    stack->Unwind();
    // Cleared for each case, because a current pilot would be taken in place of the session name.
    CurrentPilot = nullptr;
    name = c.sessionName;
    state.reset();  // one pilot screen at a time: closing one frees the pilots
    state.reset(static_cast<CQPilotState*>(CreatePilotState()));
    state->SetRequestedMode(kPilotModeMultiplayer);
    stack->PushState(state.get(), 0);
    // The accept happens during entry, so open() is no use here: it would clear the very request
    // being checked.
    stack->Step();
    if (c.pilot) {
      EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:2"});
      ASSERT_NE(CurrentPilot, nullptr);
      EXPECT_STREQ(CurrentPilot->Name(), c.pilot);
      EXPECT_TRUE(pilotFileExists(c.pilot));
    } else {
      EXPECT_TRUE(stack->Described().empty());
      EXPECT_EQ(CurrentPilot, nullptr);
    }
  }
  // A current pilot is taken as it is.
  stack->Unwind();
  CQPilot* kept = PilotCreate("Anselm");
  CurrentPilot = kept;
  name = "Other";
  stack->PushState(state.get(), 0);
  stack->Step();
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:2"});
  // The same object must come back, and the session name "Other" is ignored.
  EXPECT_EQ(CurrentPilot, kept);
}

// The accepted pilot has to outlive the screen because the game goes on with it. "Ash" is freed
// along with the screen, and the list keeps just the current pilot.
TEST_F(PilotScreen, ClosingTheScreenFreesAllButTheCurrentPilot) {
  makePilotFile("Ash");
  makePilotFile("Bryn");
  CQPilotDialog* d = open(kPilotModeCampaign);
  selectPilot("Bryn");
  d->OnCommand(CQPilotDialog::kAccept, 1, 0);
  ASSERT_NE(CurrentPilot, nullptr);
  stack->Unwind();
  state.reset();
  // An ASSERT, since the next line reads the first entry.
  ASSERT_EQ(PilotList().size(), 1u);
  EXPECT_EQ(PilotList()[0], CurrentPilot);
  EXPECT_STREQ(CurrentPilot->Name(), "Bryn");
}

}  // namespace

namespace {

TEST_F(PilotScreen, PictureOfEachMode) {
  for (const char* title : {"Cinder Gap", "Vault of Oru"}) {
    auto* m = new StandaloneMission();
    m->title = title;
    StandaloneMissionList().push_back(m);
  }
  makePilotFile("Ash");
  makePilotFile("Hale");
  const struct {
    int mode;
    const char* golden;
  } modes[] = {{kPilotModeCampaign, "pilot_campaign"},
               {kPilotModeInstantAction, "pilot_instant_action"},
               {kPilotModeMultiplayer, "pilot_multiplayer"},
               {kPilotModeTraining, "pilot_training"},
               {kPilotModeStandalone, "pilot_standalone"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.golden);
    stack->Unwind();
    CQPilotDialog* d = open(m.mode);
    selectPilot("Hale");
    CQPilot* hale = d->SelectedPilot();
    // Each round fills the records of several modes, though the picture shows only the one the
    // screen was opened for.
    hale->Campaign(0)->text = "Operation Brightwater";
    hale->GetInstantActionGame(true)->playerKills = 12;
    hale->GetMultiplayerGame(true)->careerKills = 9;
    hale->GetMultiplayerGame(true)->shotsFired = 2400;
    d->RefillGames();
    // The records were changed behind the screen's back, so everything is marked for redrawing
    // after the refill and before the frames.
    d->InvalidateAll();
    clearBack();
    frame(*d);
    frame(*d);
    expectGolden(m.golden);
  }
}

TEST_F(PilotScreen, PictureWithTheShippedFiles) {
  shippedtest::ShippedData shipped(tree);
  // Without the shipped fonts the picture could not match, so the test stops here.
  ASSERT_TRUE(shipped.fontsLoaded);
  makePilotFile("Ash");
  makePilotFile("Hale");
  CQPilotDialog* d = open(kPilotModeInstantAction);
  selectPilot("Hale");
  d->SelectedPilot()->GetInstantActionGame(true)->playerKills = 12;
  d->RefillGames();
  d->InvalidateAll();
  clearBack();
  frame(*d);
  frame(*d);
  expectGolden("shipped_pilot");
}

}  // namespace

namespace {

TEST_F(PilotScreen, StillMenusKeepTheBackgroundInTheCapture) {
  // Set before the screen opens, because that is when its parts are either attached or left still.
  DetailSetFastMenu(1);
  CQPilotDialog* d = open(kPilotModeCampaign);
  ASSERT_TRUE(d->Loaded());
  // No owner means that the part is not attached to the dialog. The backdrop and lines stay in the
  // captured background, and the two buttons turn static.
  EXPECT_EQ(d->backdrop.owner, nullptr);
  EXPECT_EQ(d->lines.owner, nullptr);
  EXPECT_EQ(d->lines2.owner, nullptr);
  EXPECT_TRUE(d->cancel.IsStatic());
  EXPECT_TRUE(d->accept.IsStatic());
  EXPECT_NE(d->pilotList.owner, nullptr);  // the lists and fields still work
  EXPECT_NE(d->editBar.owner, nullptr);
}

TEST_F(PilotScreen, WithoutItsSectionTheScreenStillCancels) {
  // Replaces the dialog file with one that has no pilot section, so the screen cannot load and its
  // controls stay unattached.
  tree.write("game/dialog.qrd", "(MAINMENU ())\n");
  makePilotFile("Ash");
  CQPilotDialog* d = open(kPilotModeCampaign);
  EXPECT_FALSE(d->Loaded());
  EXPECT_EQ(d->pilotList.owner, nullptr);
  // Escape goes through the state and needs none of the dialog's controls, so the player can still
  // get out.
  screentest::pressKeys(state.get(), {0x01});
  EXPECT_EQ(stack->Described(), std::vector<std::string>{"Pop:3"});
}

}  // namespace
