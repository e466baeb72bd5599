// The AI net editor: move states, linking by pressing, deletes with their
// confirmations, dropping nodes to the ground, the far clip, the chooser's
// "New Net" and its id range, saving, the hosts and the element inspector.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../aistates/net_fixture.h"
#include "AiNetEdit.h"
#include "GameEditor.h"
#include "HudText.h"
#include "plat_test.h"
#include "qin.h"
#include "NetEditor.h"
#include "devtools_support.h"

namespace {

// The game as the editor sees it: answers and records.
class FakeEnv : public CQNetEditorEnv {
 public:
  // Neither a camera node nor a world node exists in these tests, so screen positions rest on the
  // viewport that the fixture's SetUp installs.
  gwNode* Camera() override { return nullptr; }
  gwNode* World() override { return nullptr; }
  // On false *out is left untouched, as with a pointer that hits nothing. Tests switch this with
  // hasAim and choose the point with aim.
  bool AimPoint(QVec3* out) override {
    if (!hasAim) return false;
    *out = aim;
    return true;
  }
  // Each box is logged as "caption: text" with its style at the same index. Queued answers are
  // used up front to back, and once the queue is empty each further box is answered with
  // kNetEditOk, so a test queues only the answers it cares about.
  int MessageBox(const char* text, const char* caption, int style) override {
    messages.push_back(std::string(caption) + ": " + text);
    styles.push_back(style);
    if (answers.empty()) return kNetEditOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  // The queried position is ignored: every query gets the same list of heights. A failed query
  // returns before writing to *out.
  bool GroundHeights(float, float, float, std::vector<float>* out) override {
    if (!groundWorks) return false;
    *out = ground;
    return true;
  }
  // The far clip and the fog state are plain fields here. A test can thus read back what the
  // editor set, and can also change the value behind the editor's back.
  float FarClip() override { return farClip; }
  void SetFarClip(float d) override { farClip = d; }
  int32_t FogState() override { return fog; }
  void SetFogState(int32_t s) override { fog = s; }
  float CameraPitchDown() override { return pitch; }
  QVec3 CameraPosition() override { return camera; }
  void PlaceViewedVehicle(const QVec3& p, float heading) override {
    placed = p;
    placedHeading = heading;
    ++placements;
  }
  void RenderCamera() override {}

  bool hasAim = true;
  QVec3 aim{0, 0, 50};
  std::deque<int> answers;
  std::vector<std::string> messages;
  std::vector<int> styles;
  bool groundWorks = true;
  // Heights of the surfaces above and below a node, handed over exactly in the order the test
  // gives them.
  std::vector<float> ground;
  float farClip = 800.0f;
  // Starts at 1 so that the editor switching it to 0, and putting it back on closing, are both
  // visible.
  int32_t fog = 1;
  float pitch = 0.0f;
  QVec3 camera{0, 0, 0};
  QVec3 placed{0, 0, 0};
  float placedHeading = -1.0f;
  int placements = 0;
};

// A bare network whose only purpose is to occupy an id: while it exists CQNodeNetwork::FindById
// finds it, and "New Net" has to pass over that id.
struct PlainNet : CQNodeNetwork {
  using CQNodeNetwork::CQNodeNetwork;
};

// Fixture for the editor tests. The fake environment is installed before an editor can be created,
// and the main host's editor is closed first in TearDown, while the environment and the nets it
// works on still exist.
class NetEditor : public devtest::DevToolsTest {
 protected:
  void SetUp() override {
    DevToolsTest::SetUp();
    NetEditorSetEnv(&env);
    // A 320 x 240 view without a camera: world points are camera points.
    qProjSetViewport(0, 0, 160, 120, 1, 1, 1, 1000);
    // The clip box covers pixels 0 to 319 by 0 to 239 and depths 1 to 1000. Points built with at()
    // for pixels in that range are therefore inside the view.
    const QVec3 lo{0, 0, 1}, hi{319, 239, 1000};
    qTwoDSetClipBox(&lo, &hi);
    nets = std::make_unique<aitest::NetScope>();
  }
  void TearDown() override {
    // Closing puts fog and far clip back through the environment, so this has to come before
    // NetEditorSetEnv(nullptr).
    NetEditorMainHost().CloseEditor();
    extra.clear();
    nets.reset();
    NetEditorSetEnv(nullptr);
    DevToolsTest::TearDown();
  }
  // A camera-space point that lands on screen pixel (sx, sy) at depth z.
  static QVec3 at(float sx, float sy, float z) { return QVec3{(sx - 160) * z / 160, (sy - 120) * z / 120, z}; }
  // aitest::Node takes only x and z. The position is then overwritten with the full point, as the
  // tests also depend on the height.
  static CQAiNodeParams node(int32_t index, QVec3 p, std::initializer_list<int32_t> links = {}) {
    CQAiNodeParams r = aitest::Node(index, p.x, p.z, links);
    r.position = p;
    return r;
  }
  // An editor on a version-106 fixture net of those nodes.
  CQNetEditor* open(std::vector<CQAiNodeParams> records) {
    // The name and the number must agree: "net_05" is the record that CreateForNet(5, ...) below
    // is meant to load.
    aitest::AddNet("net_05", 106, std::move(records));
    auto* editor = new CQNetEditor(CQAiNetEdit::CreateForNet(5, false), false);
    // The main host takes over the editor from here, and the test never deletes it. The returned
    // pointer goes stale when the host closes or rebuilds the editor, so tests that run a frame
    // update fetch it again from the host.
    NetEditorMainHost().SetEditor(editor);
    return editor;
  }
  // Returns the live marker inside the view's record, not a copy. Flags written through it are
  // what the next Update sees.
  static CQNetViewMarker& marker(CQNetEditor* e, int32_t index) {
    return e->view->RecordOf(e->net->GetElement(index))->marker;
  }
  // Returns a copy, so a position taken before a move can be compared with the one after it.
  static QVec3 positionOf(CQNetEditor* e, int32_t index) { return *e->net->GetElement(index)->Position(); }

  FakeEnv env;
  std::unique_ptr<aitest::NetScope> nets;
  // Networks that keep their ids taken until TearDown clears them.
  std::vector<std::unique_ptr<PlainNet>> extra;
};

TEST_F(NetEditor, FogIsOffWhileAnEditorLivesAndTheFarClipComesBack) {
  CQNetEditor* e = open({node(0, at(100, 100, 50))});
  EXPECT_EQ(env.fog, 0);
  // The clip found on opening is remembered; it is the value that both tilting the camera up and
  // closing the editor return to.
  EXPECT_FLOAT_EQ(e->savedFarClip, 800.0f);

  // Looking straight down at a point 40 below: 1.5 x 40.
  env.pitch = 1.5707963f;
  // The camera is 40 above the aim point, which gives a clip of 60. That differs from the saved
  // 800, so the change cannot be missed.
  env.camera = QVec3{0, 40, 0};
  env.aim = QVec3{0, 0, 0};
  e->Update(0.1f);
  EXPECT_FLOAT_EQ(env.farClip, 60.0f);
  // Just under 70 degrees: the saved clip again.
  env.pitch = 1.2217f;
  // 70 degrees is about 1.22173 radians, so 1.2217 is just short of the limit. The 1.3 used
  // further down is about 74.5 degrees and counts as looking down.
  e->Update(0.1f);
  EXPECT_FLOAT_EQ(env.farClip, 800.0f);
  // Down, but without an aim point, the clip is left as it is.
  env.pitch = 1.3f;
  env.hasAim = false;
  // A value the editor would not produce itself: if it still stands after Update, neither the
  // computed clip nor the saved one was written.
  env.farClip = 123.0f;
  e->Update(0.1f);
  EXPECT_FLOAT_EQ(env.farClip, 123.0f);

  // Set by hand so that closing has something to undo; otherwise the check for 800 could pass
  // without any restore.
  env.farClip = 60.0f;
  NetEditorMainHost().CloseEditor();
  EXPECT_EQ(env.fog, 1);
  EXPECT_FLOAT_EQ(env.farClip, 800.0f);
}

// Walks the move through states 1, 2, 3 and back to 0. State 1 waits for the pointer to leave the
// marker, so the click that began the move cannot also end it. State 2 waits for a click on the
// marker, and in state 3 the node follows the aim point until the next click.
TEST_F(NetEditor, MovingANodeGoesThroughItsThreeStates) {
  CQNetEditor* e = open({node(0, at(100, 100, 50)), node(1, at(200, 100, 50))});
  e->view->selection = {0};
  e->StartMove();
  ASSERT_EQ(e->moveState, 1);
  CQNetViewMarker& m = marker(e, 0);
  const QVec3 start = positionOf(e, 0);
  // Far from the node's start at about (-18.75, -8.33, 50), so following the aim point shows up as
  // a clear change of position.
  env.aim = QVec3{3, 0, 60};

  // One row per Update: the marker flags going in, then the state and behaviour expected
  // afterwards. The rows build on each other and only make sense in this order.
  struct Step {
    bool over, kept;
    int state;
    bool follows;
  } steps[] = {
      {true, false, 1, false},   // still on the marker it was started from
      {false, false, 2, false},  // the pointer left it
      {false, false, 2, false},
      {true, true, 3, false},    // back on it: the kept mark is cleared
      {true, false, 3, true},    // now the node follows the aim point
      {true, true, 0, false},    // clicked again: the move ends
  };
  for (const Step& s : steps) {
    // The whole flag word is replaced before each Update. A kept mark is therefore present only in
    // rows that ask for it, and cannot leak over from the row before.
    m.markerFlags = (s.over ? kNetViewUnderPointer : 0u) | (s.kept ? kNetViewKeptSelected : 0u);
    e->Update(0.1f);
    EXPECT_EQ(e->moveState, s.state);
    if (s.state == 3) {
      // Matters in the fourth row, where the mark was set going in. Left standing, it would read
      // as the ending click on the next Update and finish the move before the node had followed
      // anything.
      EXPECT_EQ(m.markerFlags & kNetViewKeptSelected, 0u);
    }
    if (s.follows) { EXPECT_TRUE(Vec3Equal(positionOf(e, 0), env.aim)); }
  }
  // The node stays where it was dropped: ending the move does not put it back, and the net counts
  // as changed.
  EXPECT_FALSE(Vec3Equal(positionOf(e, 0), start));
  EXPECT_TRUE(e->dirty);
}

TEST_F(NetEditor, MoveNeedsASelectedNodeAndUsesTheFirstOfSeveral) {
  CQNetEditor* e = open({node(0, at(100, 100, 50)), node(1, at(200, 100, 50))});
  // With an empty selection the request ends in a notice and the state stays 0, so later updates
  // move nothing.
  e->StartMove();
  EXPECT_EQ(e->moveState, 0);
  ASSERT_EQ(env.messages.size(), 1u);
  EXPECT_EQ(env.messages[0], "Net Edit: Select a node first");
  EXPECT_EQ(env.styles[0], kNetEditNotice);

  // "First" means first in the selection, not lowest index: with {1, 0} it is node 1 that moves.
  e->view->selection = {1, 0};
  e->StartMove();
  EXPECT_EQ(env.messages.back(), "Net Edit: Using first of 2 selected nodes");
  EXPECT_EQ(e->moveState, 1);
  EXPECT_EQ(e->moving, AiObjectOf(e->net->GetElement(1)));
}

// Pressing a marker only queues it in cursorLinks. The next Update empties the queue, links each
// pressed node to the target, and asks for a rebuild, which the host carries out in its own frame
// update.
TEST_F(NetEditor, PressedNodesLinkToTheSelectedNodeOrToANewOne) {
  struct Case {
    const char* what;
    std::vector<int32_t> selection;
    std::vector<int32_t> pressed;
    int32_t target;  // -1: a new node at the aim point
  } cases[] = {
      {"to the selected node", {0}, {1, 2}, 0},
      {"nothing selected: a new node", {}, {1, 2}, 3},
      {"the selected node itself is skipped", {1}, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQNetEditor* e = open({node(0, at(60, 60, 50)), node(1, at(160, 60, 50)), node(2, at(260, 60, 50))});
    e->view->selection = c.selection;
    for (int32_t p : c.pressed) e->view->MarkerPressed(&marker(e, p));
    // Nothing is filtered at this stage. In the third case the selected node 1 is queued as well,
    // and only Update leaves it out.
    ASSERT_EQ(e->view->cursorLinks.size(), c.pressed.size());
    // Pixel (160, 200) is clear of the three nodes, which lie on row 60, so a node created here
    // cannot be confused with an old one.
    env.aim = at(160, 200, 50);
    e->Update(0.1f);
    EXPECT_TRUE(e->view->cursorLinks.empty());
    EXPECT_TRUE(e->rebuild);
    EXPECT_TRUE(e->dirty);
    CQAiObject* target = AiObjectOf(e->net->GetElement(c.target));
    ASSERT_NE(target, nullptr);
    // Nodes 0 to 2 exist already, so a freshly made node gets index 3 and sits at the aim point.
    if (c.target == 3) { EXPECT_TRUE(Vec3Equal(*target->Position(), env.aim)); }
    for (int32_t p : c.pressed) {
      CQAiObject* element = AiObjectOf(e->net->GetElement(p));
      // Links run from the pressed node to the target, and a node never links to itself. In the
      // third case node 2 links to node 1, while node 1 has no link to itself.
      EXPECT_EQ(element->IndexOfLink(target) >= 0, element != target) << p;
    }
    // The host rebuilds the editor on the same net, dirty still.
    CQAiNetEdit* net = e->net;
    // This replaces the editor object, so e must not be used after it. The net pointer was saved
    // beforehand because the net is carried over to the new editor.
    NetEditorFrameUpdate(0.1f);
    CQNetEditor* again = NetEditorMainHost().editor;
    EXPECT_EQ(again->net, net);
    EXPECT_TRUE(again->dirty);
    EXPECT_FALSE(again->rebuild);
  }
}

// Each row opens a fresh net with a single link from node 0 to node 1, then chooses a node, a line
// or nothing. Answer 1 confirms and 2 cancels; the last row shows that an empty choice gets only a
// notice, whatever is queued.
TEST_F(NetEditor, DeletesAskFirstAndCancelChangesNothing) {
  struct Case {
    const char* what;
    bool selectNode, pressLink;
    int answer;
    const char* asked;
    bool removed;
  } cases[] = {
      {"node, cancelled", true, false, 2, "Net Edit: Confirm node deletion", false},
      {"node, confirmed", true, false, 1, "Net Edit: Confirm node deletion", true},
      {"line, cancelled", false, true, 2, "Net Edit: Confirm line deletion", false},
      {"line, confirmed", false, true, 1, "Net Edit: Confirm line deletion", true},
      {"nothing chosen", false, false, 1, "Net Edit: Select a node or line first", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.messages.clear();
    CQNetEditor* e = open({node(0, at(100, 100, 50), {1}), node(1, at(200, 100, 50))});
    CQAiObject* first = AiObjectOf(e->net->GetElement(0));
    CQAiObject* second = AiObjectOf(e->net->GetElement(1));
    // Makes sure the link was loaded, since otherwise the check for its removal further down would
    // prove nothing.
    ASSERT_GE(first->IndexOfLink(second), 0);
    if (c.selectNode) e->view->selection = {1};
    if (c.pressLink) {
      ASSERT_EQ(e->view->linkRecords.size(), 1u);
      // The view owns the link records and pressedLinks only points at them. The record is put
      // there directly, in place of a pointer press on the line.
      e->view->pressedLinks.push_back(e->view->linkRecords[0].get());
    }
    // Assigned, not appended, so an answer left over from an earlier row cannot decide this one.
    env.answers = {c.answer};
    e->DeleteSelected();
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0], c.asked);
    EXPECT_EQ(e->rebuild, c.removed);
    if (c.selectNode) {
      // GetElement returns the net's default node for an index that holds nothing, so a deleted
      // node is recognised by that and not by null.
      EXPECT_EQ(e->net->GetElement(1) == e->net->DefaultNode(), c.removed);
      EXPECT_EQ(e->dirty, c.answer == 1);
    }
    if (c.pressLink) { EXPECT_EQ(first->IndexOfLink(second) < 0, c.removed); }
  }
}

// A node rests 0.5 above its floor: over 10 that is 10.5. Where the space is too low it takes the
// middle, so 10 and 10.8 give 10.4. From 10.45 the move to 10.5 is only 0.05, within the 0.1 that
// is ignored. A node below every surface goes to the nearest one above, so 5 under 8 becomes 8.5.
TEST_F(NetEditor, NodesDropOntoTheGround) {
  struct Case {
    const char* what;
    float y;
    std::vector<float> ground;
    bool works;
    float expected;
  } cases[] = {
      {"3 above a floor, 10 below a ceiling", 13, {10, 23}, true, 10.5f},
      {"between floor and ceiling 0.8 apart", 10.1f, {10, 10.8f}, true, 10.4f},
      {"computed height within 0.1: stays", 10.45f, {10}, true, 10.45f},
      {"below everything: onto the ceiling", 5, {8, 20}, true, 8.5f},
      {"no ground at all", 5, {}, true, 5},
      {"failed query", 5, {1}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQNetEditor* e = open({node(0, QVec3{4, c.y, 50})});
    env.ground = c.ground;
    // In the last row a height of 1 is on offer but the query reports failure, so the node must
    // stay at 5.
    env.groundWorks = c.works;
    e->DropNodeToGround(AiObjectOf(e->net->GetElement(0)));
    EXPECT_NEAR(positionOf(e, 0).y, c.expected, 1e-5f);
    // The exact comparison works because rows that stay put repeat the same number for y and
    // expected. A drop that moves nothing must not mark the net as changed.
    EXPECT_EQ(e->dirty, c.expected != c.y);
  }
}

TEST_F(NetEditor, ChooserListsNewNetFirstAndNewNetsTakeIdsBelow100) {
  aitest::AddNet("net_01", 106, {});
  aitest::AddNet("net_02", 106, {});
  // This live network takes id 1. The fixtures above are only stored records and do not block a
  // number, which is why the new net may become 2 although "net_02" exists.
  extra.push_back(std::make_unique<PlainNet>(1));
  CQNetChooserDialog chooser;
  // Accepts the dialog at once, so the result shows the default choice: entry 0, with no network
  // behind it.
  devtest::modalScript() = [](CQToolDialog* d, int) { d->OnOK(); };
  ASSERT_EQ(chooser.DoModal(), kToolIdOk);
  ToolControl* combo = chooser.Control(kNetChooserCombo);
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->items.size(), 2u);
  EXPECT_EQ(combo->items[0].text, "New Net");
  EXPECT_EQ(chooser.chosen, 0);
  EXPECT_EQ(chooser.network, nullptr);

  // Without an aim point "New Net" does nothing.
  env.hasAim = false;
  // A new net needs a place for its first node, so without an aim point no editor is opened.
  EXPECT_FALSE(NetEditorOpenChoice(0, nullptr));
  EXPECT_EQ(NetEditorMainHost().editor, nullptr);

  // Id 1 is taken: the new net is 2, its first node at the aim point, moving.
  env.hasAim = true;
  env.aim = at(160, 120, 40);
  ASSERT_TRUE(NetEditorOpenChoice(0, nullptr));
  CQNetEditor* e = NetEditorMainHost().editor;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->net->Header().number, 2);
  EXPECT_TRUE(Vec3Equal(positionOf(e, 0), env.aim));
  // The first node is already being moved when the editor opens, so the user can place it without
  // selecting it.
  EXPECT_EQ(e->moveState, 1);
  EXPECT_EQ(GameEditorMode(), 1);
  EXPECT_EQ(GameEditorCurrentMenu(), &NetEditorMenu());

  // Every id of the range taken: refused with a notice.
  NetEditorMainHost().CloseEditor();
  // Fills 2 to 99; ids already in use are skipped, so none is taken twice.
  for (int32_t id = 2; id < 100; ++id)
    if (!CQNodeNetwork::FindById(id)) extra.push_back(std::make_unique<PlainNet>(id));
  env.messages.clear();
  EXPECT_FALSE(NetEditorOpenChoice(0, nullptr));
  EXPECT_EQ(NetEditorMainHost().editor, nullptr);
  ASSERT_EQ(env.messages.size(), 1u);
}

TEST_F(NetEditor, MenuSavesExitsAndSaysWhenThereIsNothingToSave) {
  const GameEditorMenu& menu = NetEditorMenu();
  // The commands below are called by position, so the count and the texts are checked first. Entry
  // 0 is a heading and has no command.
  ASSERT_EQ(menu.count, 13);
  EXPECT_STREQ(menu.items[0].text, "Pick CMD or Point");
  EXPECT_EQ(menu.items[0].command, nullptr);
  EXPECT_STREQ(menu.items[8].text, " Save Changes");
  EXPECT_STREQ(menu.items[12].text, " Exit Net Editor");

  // No editor is open yet, so saving must end in a message and not touch a net.
  menu.items[8].command(8, 0, 0);
  ASSERT_EQ(env.messages.size(), 1u);
  EXPECT_EQ(env.messages[0], "Net Edit: no network to save");

  aitest::FakeNetFile& file = aitest::AddNet("net_05", 106, {node(0, at(100, 100, 50))});
  (void)file;
  auto* e = new CQNetEditor(CQAiNetEdit::CreateForNet(5, false), false);
  NetEditorMainHost().SetEditor(e);
  // Gives the net a change that is not in the record, then marks it dirty by hand, as changing the
  // net directly does not go through the editor.
  e->net->AddNode(nullptr)->SetPosition(QVec3{1, 2, 3});
  e->dirty = true;
  menu.items[8].command(8, 0, 0);
  EXPECT_FALSE(e->dirty);

  // GOTO Net places the viewed vehicle with heading 0.
  menu.items[1].command(1, 0, 0);
  // The vehicle is placed only if the net has a reference position, so the expected count follows
  // from the net itself.
  EXPECT_EQ(env.placements, e->net->GetReferencePosition() ? 1 : 0);

  menu.items[12].command(12, 0, 0);
  EXPECT_EQ(NetEditorMainHost().editor, nullptr);
  EXPECT_EQ(GameEditorCurrentMenu(), &GameEditorMainMenu());
}

// Without a selected node the request stops at the notice. The node hook returns 0 for null
// arguments even when it is given a name.
TEST_F(NetEditor, AddingAVehicleNeedsANodeAndTheHookDeclines) {
  CQNetEditor* e = open({node(0, at(100, 100, 50))});
  e->AddVehicleToNode();
  ASSERT_EQ(env.messages.size(), 1u);
  EXPECT_EQ(env.messages[0], "CaiEdit: Select a node first");
  EXPECT_EQ(AiNetEditorNodeHook(nullptr, nullptr, 0, "Cinderwolf", nullptr), 0);
}

// A host enters the global list when it is built and leaves it when destroyed. NetEditorFindHost
// searches by net, which lets a second host see that a net is already being edited.
TEST_F(NetEditor, HostsShowANetOnceAndRegisterThemselves) {
  open({node(0, at(100, 100, 50))});
  CQNodeNetwork* edited = NetEditorMainHost().editor->net;
  EXPECT_EQ(NetEditorFindHost(edited), &NetEditorMainHost());
  {
    CQNetEditorHost second;
    EXPECT_EQ(NetEditorHosts().front(), &NetEditorMainHost());
    EXPECT_EQ(NetEditorHosts().back(), &second);
    // The main host already edits the net: the second host opens nothing.
    second.ShowNet(edited);
    EXPECT_EQ(second.editor, nullptr);
  }
  EXPECT_EQ(NetEditorHosts().size(), 1u);
}

TEST_F(NetEditor, ElementInspectorShowsPositionAndLinksBothWays) {
  // The links are 0 to 2, 1 to 0 and 2 to 0. Node 0 is thus reached from 1 and 2 but leads only to
  // 2, so swapping the two lists would be noticed.
  CQNetEditor* e = open({node(0, QVec3{1, 2, 3}, {2}), node(1, QVec3{4, 5, 6}, {0}), node(2, QVec3{7, 8, 9}, {0})});
  const int32_t id = e->net->GetId();
  CQNetElementDialog dialog;
  ASSERT_TRUE(dialog.Create());
  struct Case {
    int32_t net, index;
    bool shown;
    float x;
    std::vector<std::string> from, to;
  } cases[] = {
      {id, 0, true, 1, {"1", "2"}, {"2"}},
      {id, 2, true, 7, {"0"}, {"0"}},
      {id, 9, false, 0, {}, {}},  // no such element: the fields stay
      {-5, 0, false, 0, {}, {}},  // no such net
  };
  for (const Case& c : cases) {
    dialog.Type(CQNetElementDialog::kNetId, std::to_string(c.net).c_str());
    dialog.Type(CQNetElementDialog::kIndex, std::to_string(c.index).c_str());
    // The x field and both lists are cleared before each lookup. A refused lookup must leave them
    // so, and a good one cannot pass on values from the row before.
    dialog.SetText(CQNetElementDialog::kX, "0");
    dialog.Control(CQNetElementDialog::kLinkedFrom)->items.clear();
    dialog.Control(CQNetElementDialog::kLinksTo)->items.clear();
    dialog.OnCommand(CQNetElementDialog::kShow, kToolClicked);
    EXPECT_FLOAT_EQ(dialog.px, c.x);
    std::vector<std::string> from, to;
    for (auto& i : dialog.Control(CQNetElementDialog::kLinkedFrom)->items) from.push_back(i.text);
    for (auto& i : dialog.Control(CQNetElementDialog::kLinksTo)->items) to.push_back(i.text);
    EXPECT_EQ(from, c.from) << c.index;
    EXPECT_EQ(to, c.to) << c.index;
    // The count is that of the whole net, three nodes, whichever element is shown.
    if (c.shown) { EXPECT_EQ(dialog.count, 3); }
  }
  dialog.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(NetEditor, NetDialogIsOneWindowThatBrowsesQrdFiles) {
  for (const char* name : {"net_07.qrd", "ridge.qrd", "notes.txt"}) {
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // dialog lists the folder.
    std::ofstream(missionFolder() / name) << "()\n";
  }
  CQNetEditor* e = open({node(0, at(100, 100, 50))});
  EXPECT_EQ(e->net->ShowDialog(), 1);
  CQNetDialog* dialog = NetDialogCurrent();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->open);
  // The main host edits the net already: the dialog's host opens nothing.
  EXPECT_EQ(dialog->host.editor, nullptr);
  // A second request reuses the open window: the pointer stays the same.
  e->net->ShowDialog();
  EXPECT_EQ(NetDialogCurrent(), dialog);

  dialog->Click(CQNetDialog::kBrowse);
  std::vector<std::string> files;
  for (auto& item : dialog->Control(CQNetDialog::kFiles)->items) files.push_back(item.text);
  // The order in which the folder is listed is not part of the test, so the names are sorted
  // before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"net_07.qrd", "ridge.qrd"}));

  dialog->Click(kToolIdCancel);
  EXPECT_EQ(NetDialogCurrent(), nullptr);
  // Called with the window already gone, which has to be harmless.
  NetDialogClose();
}

}  // namespace

// ---- the whole path through the console, with injected keys and pointer ----

namespace {

// The record behind the net opened last, kept so a test can look at what saving stored in it.
// SetUp clears it so that nothing from an earlier test is found.
aitest::FakeNetFile* gOpened = nullptr;
CQAiNetSource* openCapturing(int32_t number, const char* name) {
  CQAiNetSource* source = aitest::OpenFixture(number, name);
  // The cast relies on OpenFixture handing out FakeNetFile objects.
  gOpened = static_cast<aitest::FakeNetFile*>(source);
  return source;
}

// Adds real input polling, the HUD and the game editor to the fixture, so that a test can work the
// console by key and pointer. Everything is taken down before the base TearDown removes the
// environment.
class NetEditorConsole : public NetEditor {
 protected:
  void SetUp() override {
    NetEditor::SetUp();
    ASSERT_EQ(qInInit(nullptr, nullptr), 0);
    qInMouseSetArea(640, 480);
    ASSERT_EQ(HudMessagesCreate(), 1);
    AiNetSetSourceOpener(openCapturing);
    gOpened = nullptr;
  }
  void TearDown() override {
    // A test that fails halfway may leave the console active; it has to be left while the HUD and
    // input still exist.
    if (GameEditorActive()) GameEditorExit(0, 0, 0);
    HudMessagesDestroy();
    qInCmdMapDestroyAll();
    qInShutdown();
    NetEditor::TearDown();
  }
  // One frame with the pointer at (x, y): Space selects a console line, a
  // pointer button presses what is under it.
  void frame(int x, int y, bool space = false, int button = 0) {
    twodtest::mouseScript().clear();
    twodtest::queueMouse({twodtest::mouseAt(x, y, button)});
    // The key must go down before the poll for this frame's update to see it. It is released and
    // polled again after the update, so the next frame with Space counts as a new press.
    if (space) platTestInjectKey(57, true);
    qInPoll(0);
    GameEditorUpdate();
    if (space) {
      platTestInjectKey(57, false);
      qInPoll(0);
    }
  }
  // Three pixels below the top of the line, so the pointer lies inside it and not on the border
  // with the line above.
  static int lineY(int line) { return kEditorOriginY + kEditorLineStep * line + 3; }
};

// The same steps as the single tests, but driven through frames alone: make a net, grow it by
// linking, save and leave. The order matters, as each step starts from the selection and nodes the
// previous one left.
TEST_F(NetEditorConsole, NewNetNodesPlacedAndLinkedByPressingThenSaved) {
  aitest::AddNet("net_01", 106, {});
  qInCmdMapCreate(176, "TestCmdMap");
  GameEditorEnter();
  devtest::modalScript() = [](CQToolDialog* d, int) {
    d->SetSelection(kNetChooserCombo, 0);
    d->OnOK();
  };
  env.aim = at(160, 120, 40);
  frame(12, lineY(1), true);  // " EDIT AI NETS", "New Net"
  CQNetEditor* e = NetEditorMainHost().editor;
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->net->Header().number, 1);
  EXPECT_EQ(GameEditorCurrentMenu(), &NetEditorMenu());

  // The first frame links the highlighted first node to a node at the aim point.
  env.aim = at(80, 60, 40);
  // The pointer is below the 240 pixel high view and so over no marker. Two frames are run because
  // the first makes the link and asks for a rebuild; the editor is then fetched again from the
  // host.
  frame(300, 300);
  frame(300, 300);
  e = NetEditorMainHost().editor;
  ASSERT_GE(e->net->GetElementCount(), 2);
  CQAiObject* n0 = AiObjectOf(e->net->GetElement(0));
  CQAiObject* n1 = AiObjectOf(e->net->GetElement(1));
  ASSERT_NE(n1, nullptr);
  EXPECT_TRUE(Vec3Equal(*n1->Position(), at(80, 60, 40)));
  EXPECT_GE(n0->IndexOfLink(n1), 0);

  // Pressing node 1 with the pointer, aiming elsewhere: a third node, linked from it.
  env.aim = at(240, 60, 40);
  // Node 1 was placed at at(80, 60, 40), which is (-20, -20, 40) in camera space and lands on
  // pixel (80, 60), so this press hits its marker.
  frame(80, 60, false, kQTwoDButtonPressed);
  frame(80, 60);
  e = NetEditorMainHost().editor;
  ASSERT_EQ(e->net->GetElementCount(), 3);
  CQAiObject* n2 = AiObjectOf(e->net->GetElement(2));
  n1 = AiObjectOf(e->net->GetElement(1));
  EXPECT_TRUE(Vec3Equal(*n2->Position(), at(240, 60, 40)));
  // The link starts at the pressed node 1, not at node 0.
  EXPECT_GE(n1->IndexOfLink(n2), 0);
  frame(80, 60, false, kQTwoDButtonReleased);

  // " Save Changes": the file holds every node.
  ASSERT_NE(gOpened, nullptr);
  // Drops whatever was stored earlier, so the names found below come from this save alone.
  gOpened->stored.clear();
  frame(12, lineY(8), true);
  std::vector<std::string> names;
  for (const auto& s : gOpened->stored)
    if (s.present) names.push_back(s.name);
  std::sort(names.begin(), names.end());
  // A record may be stored more than once in a save; only the set of names matters here.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"node_00", "node_01", "node_02"}));
  EXPECT_FALSE(NetEditorMainHost().editor->dirty);

  frame(12, lineY(12), true);  // " Exit Net Editor"
  EXPECT_EQ(NetEditorMainHost().editor, nullptr);
}

}  // namespace
