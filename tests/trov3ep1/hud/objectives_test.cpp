// The objectives page: objective texts split at line breaks, status texts,
// the headings and results by game type, the backdrop height, score lines
// holding names as text, the page following changes while open, and pictures
// of a completed mission, a failed one and the score table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Hud.h"
#include "HudObjectives.h"
#include "HudWidgets.h"
#include "Objectives.h"
#include "widget_support.h"

namespace {

// Checks the rows, backdrop and pictures of the objectives page against objectives whose state
// each test sets by hand. A test wraps such objectives in groups, points a HudObjectivesSource at
// them and lets the page build its rows, each written as text, a bar and a status. The source
// holds plain pointers, so the groups have to outlive each build. Most tests call Build directly;
// the one for an open page goes through a provider function that copies the source named by a
// file-level pointer.
class PlainObjective : public CQObjective {
 public:
  PlainObjective(const char* t, bool isDecided = false, bool isFailed = false, bool isVisible = true) {
    SetText(t);
    decided = isDecided;
    failed = isFailed;
    visible = isVisible;
  }
  QObjectiveKind Kind() const override { return QObjectiveKind::KeyPress; }
};

using Rows = std::vector<std::string>;

class HudObjectivesTest : public hudtest::WidgetTest {
 protected:
  // The provider is a function registered outside the fixture, so it is taken out here, even when
  // a test ended early on a failed assertion.
  void TearDown() override {
    HudObjectivesSetProvider(nullptr);
    WidgetTest::TearDown();
  }
  // A group owning its objectives; the description is optional.
  static std::unique_ptr<CQObjectiveList> group(std::vector<CQObjective*> children, const char* description = nullptr) {
    auto g = std::make_unique<CQObjectiveList>();
    g->children = std::move(children);
    if (description) g->SetText(description);
    return g;
  }
  // The common starting point: game type 1, mission 3, no groups attached. Tests change the game
  // type and attach only the groups they need.
  static HudObjectivesSource campaign() {
    HudObjectivesSource s;
    s.gameType = 1;
    s.gameTypeText = "Operation Saltmarsh";
    s.missionIndex = 3;
    s.exitKey = "Ctrl+X";
    s.closeKey = "O";
    return s;
  }
};

// The status goes on the first row that has text, and further rows end in a bare bar. Empty lines
// yield no row, whether leading, trailing or in the middle: "Guard the convoy\n\nat the ford"
// gives two rows, not three. Percent signs come through unchanged, and empty or invisible
// objectives give no rows.
TEST_F(HudObjectivesTest, ObjectiveTextsSplitAtLineBreaks) {
  struct Case {
    const char* text;
    bool decided, failed, visible;
    Rows rows;
  };
  const Case cases[] = {
      {"Destroy the relay", false, false, true, {"Destroy the relay|In Progress"}},
      {"Reach Cinder Gap\nthen hold\nuntil dusk", false, false, true,
       {"Reach Cinder Gap|In Progress", "then hold|", "until dusk|"}},
      {"Guard the convoy\n\nat the ford", true, false, true, {"Guard the convoy|Completed", "at the ford|"}},
      {"Escort the tanker\n", true, true, true, {"Escort the tanker|Failed"}},
      {"\nScout the ridge", false, false, true, {"Scout the ridge|In Progress"}},
      {"100% of %s%n", false, false, true, {"100% of %s%n|In Progress"}},
      {"", false, false, true, {}},
      {"Unseen", false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQHudObjectives page;
    PlainObjective o(c.text, c.decided, c.failed, c.visible);
    // Starts true because AddObjective is expected to clear it for an undecided objective and
    // otherwise leave it alone.
    bool all = true;
    EXPECT_EQ(page.AddObjective(&o, &all), static_cast<int>(c.rows.size()));
    EXPECT_EQ(page.Rows(), c.rows);
    // Holds for the rowless cases too: the empty and the unseen objective are undecided and still
    // turn the flag false. A decided but failed objective leaves it true.
    EXPECT_EQ(all, c.decided);
  }
}

// The game type picks the headings: 1 puts the mission number before the primary heading, 2 drops
// that heading, and 4 prefixes the title and shows the heading without a number. The result block
// appears for a failed mission, or once the primary objectives are decided, including the
// invisible ones.
TEST_F(HudObjectivesTest, HeadingsAndResults) {
  struct Case {
    const char* why;
    int gameType;
    bool primaryDone, hiddenPending, secondary, failed;
    Rows rows;
  };
  const Case cases[] = {
      {"complete campaign", 1, true, false, false, false,
       {"Operation Saltmarsh|", "Mission 3 P R I M A R Y  O B J E C T I V E S|", "Break the siege|Completed", "|",
        "F A I L E D  O B J E C T I V E S|", "|", "           M I S S I O N  C O M P L E T E|", "       Press Ctrl+X To Exit Mission Area|",
        "       Press O To Close Objectives Display|"}},
      {"a hidden pending objective keeps the result off", 1, true, true, false, false,
       {"Operation Saltmarsh|", "Mission 3 P R I M A R Y  O B J E C T I V E S|", "Break the siege|Completed", "|",
        "F A I L E D  O B J E C T I V E S|", "       Press O To Close Objectives Display|"}},
      {"instant action has no primary heading; secondary shown", 2, false, false, true, false,
       {"Operation Saltmarsh|", "Break the siege|In Progress", "S E C O N D A R Y  O B J E C T I V E S|",
        "Salvage the depot|In Progress", "|", "F A I L E D  O B J E C T I V E S|",
        "       Press O To Close Objectives Display|"}},
      // The failed heading stands while the group shows objectives; only those that came true are listed.
      {"failure", 4, false, false, false, true,
       {"T R A I N I N G   Operation Saltmarsh|", "P R I M A R Y  O B J E C T I V E S|", "Break the siege|In Progress",
        "|", "F A I L E D  O B J E C T I V E S|", "Lose the tanker|Failed", "|",
        "           M I S S I O N  F A I L U R E|", "       Press Ctrl+X To Exit Mission Area|",
        "       Press O To Close Objectives Display|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HudObjectivesSource s = campaign();
    s.gameType = c.gameType;
    auto primary = group({new PlainObjective("Break the siege", c.primaryDone)});
    // Invisible and undecided: it adds no row, yet it keeps the completion block away although the
    // one visible primary objective is done.
    if (c.hiddenPending) primary->children.push_back(new PlainObjective("Unseen", false, false, false));
    auto secondary = group({new PlainObjective("Salvage the depot")});
    // Both are undecided unless the case fails. The failed flag alone does not list an objective:
    // "Lose the tanker" appears only when it is also decided, and "Lose the base" never does.
    auto failed = group({new PlainObjective("Lose the tanker", c.failed, true), new PlainObjective("Lose the base")});
    s.primary = primary.get();
    if (c.secondary) s.secondary = secondary.get();
    s.failed = failed.get();
    s.missionFailed = c.failed;
    CQHudObjectives page;
    page.Build(s);
    EXPECT_EQ(page.Rows(), c.rows);
    // The backdrop: one line more than the lines before the close line, the failure counting 4.
    const int before = static_cast<int>(c.rows.size()) - 1 + (c.failed ? 1 : 0);
    EXPECT_EQ(page.backdrop.GetRect().bottom - page.backdrop.GetRect().top, (before + 1) * page.lineHeight);
    EXPECT_EQ(page.backdrop.GetRect().right - page.backdrop.GetRect().left, 320);
  }
}

// Player names can hold printf conversions, so the score rows must come out character for
// character.
TEST_F(HudObjectivesTest, ScoreLinesKeepPlayerNamesAsText) {
  HudObjectivesSource s = campaign();
  s.gameType = 3;
  auto primary = group({new PlainObjective("Hold the hill")});
  auto failed = group({new PlainObjective("Lose", true, true)});
  s.primary = primary.get();
  s.failed = failed.get();
  // The mission has failed and a failed objective has come true, yet the expected rows hold
  // neither a failed heading nor a result block: game type 3 shows scores in their place.
  s.missionFailed = true;
  s.scoreLines = {"%s%s%n%x            4          120        6", "Vexa Thornquill     2          80         3"};
  CQHudObjectives page;
  page.Build(s);
  const Rows want = {"Network Game Scores|",
                     "Player             Rounds     Score      Kills|",
                     "Mission 3 P R I M A R Y  O B J E C T I V E S|",
                     "Hold the hill|In Progress",
                     "%s%s%n%x            4          120        6|",
                     "Vexa Thornquill     2          80         3|",
                     "       Press O To Close Objectives Display|"};
  EXPECT_EQ(page.Rows(), want);
}

// Points at a source on a test's stack, so it may be set only while that source lives. While it is
// null the provider reports that it has nothing.
HudObjectivesSource* gSource = nullptr;
bool testProvider(HudObjectivesSource* out) {
  if (!gSource) return false;
  *out = *gSource;
  return true;
}

// The provider hands out a copy of the source, but the copy points at the same group. A change to
// an objective therefore reaches the page at the next build without touching the source.
TEST_F(HudObjectivesTest, AnOpenPageFollowsObjectiveChanges) {
  CQHud hud(nullptr);
  ASSERT_NE(HudObjectivesPage(), nullptr);
  HudObjectivesSource s = campaign();
  auto primary = group({new PlainObjective("Break the siege")});
  s.primary = primary.get();
  gSource = &s;
  HudObjectivesSetProvider(testProvider);
  HudObjectivesShow(true);
  CQHudObjectives* page = HudObjectivesPage();
  EXPECT_FALSE(page->IsHidden());
  // Row 0 is the operation and row 1 the primary heading, so the first objective is row 2. This
  // text is already there after HudObjectivesShow alone, with no separate build call.
  EXPECT_EQ(page->Rows()[2], "Break the siege|In Progress");
  primary->children[0]->decided = 1;
  HudObjectivesBuild();  // what an objective's status change calls
  EXPECT_FALSE(page->IsHidden());
  EXPECT_EQ(page->Rows()[2], "Break the siege|Completed");
  // No failed group is attached, so no failed heading comes in between: row 3 is the blank line
  // and row 4 the result.
  EXPECT_EQ(page->Rows()[4], "           M I S S I O N  C O M P L E T E|");
  HudObjectivesShow(false);
  EXPECT_TRUE(page->IsHidden());
  // The source and its group are destroyed before hud, being declared after it, so the pointer is
  // cleared while both still exist.
  gSource = nullptr;
}

TEST_F(HudObjectivesTest, PagesPictures) {
  struct Case {
    const char* name;
    int gameType;
    bool done, failed;
  };
  const Case cases[] = {{"objectives_complete", 1, true, false},
                        {"objectives_failure", 1, false, true},
                        {"objectives_scores", 3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearBack();
    HudObjectivesSource s = campaign();
    s.gameType = c.gameType;
    auto primary = group({new PlainObjective("Break the siege\nat Cinder Gap", c.done)}, nullptr);
    auto secondary = group({new PlainObjective("Salvage the depot", true)});
    auto failed = group({new PlainObjective("Lose the tanker", c.failed, true)});
    s.primary = primary.get();
    s.secondary = secondary.get();
    s.failed = failed.get();
    s.missionFailed = c.failed;
    s.scoreLines = {"%n%s Rook            4          120        6", "Vexa Thornquill     2          80         3"};
    CQHudObjectives page;
    page.Show(-1.0f);
    page.Build(s);
    // The backdrop gets its height from the rows, so it can be measured only after Build, and the
    // placement has to follow that.
    const int height = page.backdrop.GetRect().bottom - page.backdrop.GetRect().top;
    page.PlaceAbove(8, height + 4);
    frame([&] { page.Update(0.0f); });
    EXPECT_EQ(golden(c.name, 420, 220), 0);
  }
}

}  // namespace
