// The object base (redraw bits, display time, hit test), groups and the mouse
// dispatch of an input group.
#include <string>
#include <vector>

#include "twod_support.h"

namespace {

// Records its draws, restores and mouse events.
class Probe : public CQTwoDObject {
 public:
  explicit Probe(QVidRect b = {0, 0, -1, -1}) : box(b) {}
  void Draw() override { ++draws; }
  void RestoreBackground() override { ++restores; }
  // The default box runs from 0 to -1, so a Probe built without a box reports no bounds and cannot
  // be hit.
  const QVidRect* GetBounds() override { return box.right >= box.left ? &box : nullptr; }
  void OnClick() override { log += "click "; }
  void OnRightClick() override { log += "right "; }
  void OnHover() override { log += "hover "; }
  void OnMouseEnter() override { log += "enter "; }
  void OnMouseLeave() override { log += "leave "; }
  void OnPress() override { log += "press "; }
  void OnCancel() override { log += "cancel "; }
  void OnDrag(int, int) override { log += "drag "; }
  void OnRelease() override { log += "release "; }
  // Counted instead of logged, because it comes every frame and would otherwise clutter every
  // expected event string.
  void AfterInput(CQTwoDInputGroup*, bool) override { ++after; }
  QVidRect box;
  int draws = 0, restores = 0, after = 0;
  std::string log;
};

TEST(TwoDObject, OnDemandObjectsDrawOncePerBufferOfTheRedrawMask) {
  for (bool doubled : {true, false}) {
    qTwoDSetDoubleBuffered(doubled);
    Probe p;
    p.flags = kQTwoDOnDemand;
    p.Invalidate();
    // Three updates are one more than the two draws expected at most, so a redraw bit that failed
    // to clear would show up as an extra draw.
    for (int i = 0; i < 3; ++i) p.Update(0.1f);
    EXPECT_EQ(p.draws, doubled ? 2 : 1);
    // Hidden, the same bits restore instead of drawing.
    p.Hide();
    p.Invalidate();
    for (int i = 0; i < 3; ++i) p.Update(0.1f);
    EXPECT_EQ(p.restores, doubled ? 2 : 1);
    // The counter was not reset, so the same number as before means the hidden updates added no
    // draw.
    EXPECT_EQ(p.draws, doubled ? 2 : 1);
  }
  // The switch is global and the loop leaves it off, so it goes back on for the tests that follow.
  qTwoDSetDoubleBuffered(true);
  // Without the on-demand flag no Invalidate is needed: five updates give five draws.
  Probe always;
  for (int i = 0; i < 5; ++i) always.Update(0.1f);
  EXPECT_EQ(always.draws, 5);
}

TEST(TwoDObject, DisplayTimeRunsOnlyWhileShown) {
  Probe p;
  p.Show(2.0f);
  // Three steps of 0.5 use 1.5 of the 2.0 seconds, so the object is still shown. The fourth step
  // uses up the rest and hides it.
  for (int i = 0; i < 3; ++i) p.Update(0.5f);
  EXPECT_FALSE(p.IsHidden());
  p.Update(0.5f);
  EXPECT_TRUE(p.IsHidden());
  // Hidden: the time does not run; shown again with -1 the old time resumes.
  Probe q;
  q.Show(1.0f);
  q.Hide();
  // The step is far longer than the 1.0 second left, so any ageing while hidden would be visible
  // in displayTime.
  q.Update(5.0f);
  EXPECT_FLOAT_EQ(q.displayTime, 1.0f);
  // A negative time passed to Show keeps the stored 1.0 second and the timed flag, and marks the
  // object for redraw.
  q.Show(-1.0f);
  EXPECT_TRUE(q.flags & kQTwoDTimed);
  EXPECT_TRUE(q.flags & kQTwoDDirtyNow);
  Probe r;
  // Here the negative value hides the object, unlike the -1 given to Show above.
  r.SetDisplayTime(-1.0f);
  EXPECT_TRUE(r.IsHidden());
  // A flag word from outside keeps the hidden bit.
  r.SetFlags(0);
  EXPECT_TRUE(r.IsHidden());
}

TEST(TwoDObject, HitTestIsInclusiveAndNeedsBounds) {
  // The base class supplies no bounds, so even the origin misses.
  CQTwoDObject base;
  EXPECT_FALSE(base.HitTest(0, 0));
  Probe p({10, 10, 20, 20});
  EXPECT_TRUE(p.HitTest(10, 10));
  // The right and bottom edges belong to the box: 20 hits, while 21 is the first column outside.
  EXPECT_TRUE(p.HitTest(20, 20));
  EXPECT_FALSE(p.HitTest(21, 15));
  p.Hide();
  EXPECT_FALSE(p.HitTest(15, 15));
}

TEST(TwoDGroup, AddingTwiceIsRefusedAndRemovalKeepsTheEnds) {
  // The groups are declared before the probes and so are destroyed after them. Object a, which
  // ends up in the second group, can then still unlink itself from a living list.
  CQTwoDObjectGroup g, other;
  Probe a, b, c;
  EXPECT_EQ(g.AddObject(&a), 1);
  EXPECT_EQ(g.AddObject(&b), 1);
  EXPECT_EQ(g.AddObject(&b), 0);  // would make b its own successor
  EXPECT_EQ(g.AddObject(&a), 0);
  EXPECT_EQ(other.AddObject(&a), 0);  // one group at a time
  EXPECT_EQ(g.AddObject(nullptr), 0);
  EXPECT_EQ(g.AddObject(&c), 1);
  EXPECT_EQ(g.Count(), 3);
  // Removing the tail has to move last back to b and clear b.next, which pointed at c. Otherwise
  // the next append would hang on to an object that is no longer in the list.
  EXPECT_TRUE(g.RemoveObject(&c));
  EXPECT_EQ(g.last, &b);
  EXPECT_EQ(b.next, nullptr);
  // An object that is no longer a member is refused, and the list stays as it is.
  EXPECT_FALSE(g.RemoveObject(&c));
  EXPECT_TRUE(g.RemoveObject(&a));
  EXPECT_TRUE(g.RemoveObject(&b));
  EXPECT_EQ(g.first, nullptr);
  EXPECT_EQ(g.last, nullptr);
  // Removal also released a from its owner, so the group that refused it earlier now accepts it.
  EXPECT_EQ(other.AddObject(&a), 1);
}

TEST(TwoDGroup, ObjectsAndGroupsUnlinkWhenDestroyed) {
  CQTwoDObjectGroup g;
  Probe keep;
  g.AddObject(&keep);
  {
    // This probe dies at the closing brace while still linked, so its destructor must take it out
    // of the list and move last back to keep.
    Probe gone;
    g.AddObject(&gone);
  }
  EXPECT_EQ(g.Count(), 1);
  EXPECT_EQ(g.last, &keep);
  // UpdateAll does nothing for an inactive group, so the walk over the remaining list has to be
  // enabled first.
  g.active = 1;
  g.UpdateAll(0.1f);
  EXPECT_EQ(keep.draws, 1);
  Probe outlives;
  {
    // The reverse order: the group dies first and must clear the owner of its members, or outlives
    // would later try to leave a group that no longer exists.
    CQTwoDObjectGroup brief;
    brief.AddObject(&outlives);
  }
  EXPECT_EQ(outlives.owner, nullptr);
}

TEST(TwoDGroup, InactiveGroupsTouchNothing) {
  // The group is never activated, so update, broadcast and input run all return without reaching
  // the probe. Even AfterInput, which an active group sends every frame, stays at zero.
  CQTwoDInputGroup g(1, 1);
  Probe p({0, 0, 10, 10});
  g.AddObject(&p);
  g.UpdateAll(0.1f);
  g.Broadcast(3);
  EXPECT_EQ(g.Run(0.1f), 0);
  EXPECT_EQ(p.draws, 0);
  EXPECT_EQ(p.after, 0);
}

TEST(TwoDObject, ShowActionShowsAndHidesItsObject) {
  Probe p;
  p.Hide();
  CQTwoDShowAction action(&p);
  EXPECT_TRUE(action.Start());
  EXPECT_FALSE(p.IsHidden());
  // Start shows the object without a time limit, so only Stop ends the display. Step changes
  // nothing.
  EXPECT_FALSE(p.flags & kQTwoDTimed);
  action.Step();
  EXPECT_FALSE(p.IsHidden());
  action.Stop();
  EXPECT_TRUE(p.IsHidden());
  // An action without an object still reports a successful start, and Stop has nothing to hide.
  CQTwoDShowAction none;
  EXPECT_TRUE(none.Start());
  none.Stop();
}

TEST(TwoDMath, FloorPowerOfTwo) {
  // Each pair is an input and the largest power of two not above it, such as 300 and 256. Zero is
  // the exception and gives 1.
  const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {16, 16}, {17, 16}, {255, 128}, {256, 256}, {300, 256}};
  for (const auto& c : cases) EXPECT_EQ(qTwoDFloorPow2(c[0]), c[1]) << c[0];
}

TEST(TwoDTiles, WideImageLosesA256StripThenPowerOfTwoPieces) {
  std::vector<QTwoDTileRect> tiles;
  qTwoDSplitTiles(QVidRect{0, 0, 300, 100}, &tiles);
  ASSERT_GE(tiles.size(), 4u);
  // The strip is 256 wide and its 100 rows split into 64, then 32, then a last 4 that need the
  // minimum tile height of 16. A tile of 256 by 16 would be longer than 8 to 1, so that last row
  // becomes two tiles of 128.
  const QVidRect first[] = {{0, 0, 256, 64}, {0, 64, 256, 96}, {0, 96, 128, 112}, {128, 96, 256, 112}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tiles[i].tile.left, first[i].left) << i;
    EXPECT_EQ(tiles[i].tile.top, first[i].top) << i;
    EXPECT_EQ(tiles[i].tile.right, first[i].right) << i;
    EXPECT_EQ(tiles[i].tile.bottom, first[i].bottom) << i;
  }
  EXPECT_EQ(tiles[2].inside.bottom, 100);  // the last 4 rows
  tiles.clear();
  // A single pixel still takes a whole 16 by 16 tile, and inside marks the one column and row that
  // hold image.
  qTwoDSplitTiles(QVidRect{0, 0, 1, 1}, &tiles);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].tile.right, 16);
  EXPECT_EQ(tiles[0].tile.bottom, 16);
  EXPECT_EQ(tiles[0].inside.right, 1);
  tiles.clear();
  // An empty width yields no tiles at all, whatever the height.
  qTwoDSplitTiles(QVidRect{0, 0, 0, 40}, &tiles);
  EXPECT_TRUE(tiles.empty());
}

TEST(TwoDTiles, EveryTileIsAPowerOfTwoAndTheInsidePartsCoverTheImageOnce) {
  // Several sizes lie just past a tile limit, such as 513 = 2 x 256 + 1 and 257 = 256 + 1, which
  // leaves a remainder of one pixel to cover.
  const int sizes[][2] = {{300, 100}, {640, 480}, {1000, 17}, {513, 3}, {17, 700}, {256, 256}, {31, 257}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::vector<QTwoDTileRect> tiles;
    qTwoDSplitTiles(QVidRect{0, 0, w, h}, &tiles);
    std::vector<int> cover(static_cast<size_t>(w) * h, 0);
    for (const QTwoDTileRect& piece : tiles) {
      const QVidRect& t = piece.tile;
      const QVidRect& in = piece.inside;
      ASSERT_TRUE(in.left >= t.left && in.right <= t.right && in.top >= t.top && in.bottom <= t.bottom);
      const int tw = t.right - t.left, th = t.bottom - t.top;
      // A number equals its own floor power of two only if it is a power of two.
      ASSERT_EQ(qTwoDFloorPow2(tw), tw);
      ASSERT_EQ(qTwoDFloorPow2(th), th);
      ASSERT_TRUE(tw >= 16 && tw <= 256 && th >= 16 && th <= 256);
      // The longer side is at most eight times the shorter: 128 by 16 passes, 256 by 16 does not.
      ASSERT_LE(tw, 8 * th);
      ASSERT_LE(th, 8 * tw);
      for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x) ++cover[static_cast<size_t>(y) * w + x];
    }
    // A count of 0 would be a gap between tiles and 2 an overlap.
    for (int c : cover) ASSERT_EQ(c, 1);
  }
}

// ---- mouse dispatch ---------------------------------------------------------------------

class Dispatch : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    group.AddObject(&probe);
    group.SetActive(1);
  }
  // Runs one frame a state and returns what the probe heard.
  std::string run(std::initializer_list<QInMouseState> states) {
    // Only the log is cleared. The probe's inputState carries over, so a later run continues from
    // where the last one left the mouse.
    probe.log.clear();
    for (const QInMouseState& m : states) {
      // One state is queued for one frame and the script is emptied afterwards, so each bar in the
      // log closes the events of exactly one state.
      twodtest::queueMouse({m});
      frame(group);
      twodtest::mouseScript().clear();
      probe.log += "| ";
    }
    return probe.log;
  }
  CQTwoDInputGroup group{1, 1};
  Probe probe{{100, 100, 150, 120}};
};

using twodtest::mouseAt;
constexpr int kDown = kQTwoDButtonPressed, kHeld = kQTwoDButtonHeld, kUp = kQTwoDButtonReleased;

TEST_F(Dispatch, SequencesDeliverTheirEvents) {
  struct Case {
    const char* name;
    std::vector<QInMouseState> states;
    const char* heard;
  };
  // The frame that enters gives no hover yet; hover starts with the next one. A button held while
  // moving in drags without a press, and its release inside then gives a click but no release
  // event.
  const Case cases[] = {
      {"hover", {mouseAt(10, 10), mouseAt(110, 110), mouseAt(111, 110), mouseAt(10, 10)},
       "| enter | hover | leave | "},
      {"click inside", {mouseAt(110, 110, kDown), mouseAt(110, 110, kHeld), mouseAt(110, 110, kUp)},
       "enter press drag | hover drag | hover click release | "},
      {"release outside", {mouseAt(110, 110, kDown), mouseAt(200, 200, kHeld), mouseAt(200, 200, kUp)},
       "enter press drag | drag leave | | "},
      {"press outside, release inside", {mouseAt(10, 10, kDown), mouseAt(110, 110, kHeld), mouseAt(110, 110, kUp)},
       "| enter drag | hover click | "},
      {"right release cancels", {mouseAt(110, 110, kDown), mouseAt(110, 110, 0, kUp)},
       "enter press drag | cancel hover right | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case that releases outside leaves the pressed bit set. Without this reset the next case,
    // which starts with a press outside, would begin with a cancel.
    probe.inputState = 0;
    std::string heard;
    probe.log.clear();
    for (const QInMouseState& m : c.states) {
      twodtest::queueMouse({m});
      frame(group);
      twodtest::mouseScript().clear();
      probe.log += "| ";
    }
    EXPECT_EQ(probe.log, c.heard);
    // Every object hears AfterInput every frame.
    EXPECT_GE(probe.after, static_cast<int>(c.states.size()));
  }
}

TEST_F(Dispatch, PressedBitStaysAfterAReleaseOutsideUntilAPressOutside) {
  run({mouseAt(110, 110, kDown), mouseAt(200, 200, kUp)});
  EXPECT_TRUE(probe.inputState & kQTwoDPressed);
  // The late cancel comes from the new press outside, which also clears the bit.
  EXPECT_EQ(run({mouseAt(200, 200, kDown)}), "cancel | ");
  EXPECT_FALSE(probe.inputState & kQTwoDPressed);
}

// A screen whose buttons report their commands.
class Screen : public CQTwoDScreenDialog {
 public:
  // Packs the three arguments into one number: id 7 with a = 1 and b = 0 becomes 710.
  void OnCommand(int id, int a, int b) override { commands.push_back(id * 100 + a * 10 + b); }
  std::vector<int> commands;
};

TEST_F(Dispatch, ScreenButtonsSendTheirCommandUnlessTheScreenHasTheFlag) {
  writeImages({{"btn", imgtest::solid(40, 20, 0x07E0)}});
  // The picture is 40 by 20 and sits at (50, 60), so the clicks at (60, 70) fall inside it.
  tree.write("game/screen.qrd", "(SCREEN (BUTTONS (GO (POSITION (50 60) BITMAP (\"btn\")))))");
  Screen screen;
  ASSERT_TRUE(screen.Load("screen.qrd", "SCREEN", true));
  CQTwoDScreenButton go(7);
  ASSERT_TRUE(screen.BindButton(&go, "GO"));
  screen.Activate(true);
  // Three states for three frames: press, release, and one frame with no button.
  twodtest::queueMouse({mouseAt(60, 70, kDown), mouseAt(60, 70, kUp), mouseAt(60, 70)});
  for (int i = 0; i < 3; ++i) frame(screen);
  EXPECT_EQ(screen.commands, std::vector<int>{710});
  screen.SetFlag(1);
  twodtest::mouseScript().clear();
  twodtest::queueMouse({mouseAt(60, 70, kDown), mouseAt(60, 70, kUp), mouseAt(60, 70)});
  for (int i = 0; i < 3; ++i) frame(screen);
  // The second click added nothing, so the one command is still that of the first click.
  EXPECT_EQ(screen.commands.size(), 1u);
  EXPECT_FALSE(screen.BindButton(&go, "MISSING"));
}

}  // namespace
