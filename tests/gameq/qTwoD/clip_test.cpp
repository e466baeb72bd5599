// Segment clipping against the clip box, and the video widget with a movie
// that decodes nothing.
#include <cmath>

#include "twod_support.h"

namespace {

// The box is shared state that the clip and range functions read later, so each test sets its own
// before calling them.
void setBox(float x0, float y0, float z0, float x1, float y1, float z1) {
  const QVec3 lo{x0, y0, z0}, hi{x1, y1, z1};
  qTwoDSetClipBox(&lo, &hi);
}

// A visible segment is cut where it crosses the box: (-50, 10) to (50, 30) meets x = 0 halfway, at
// y = 20. A rejected one keeps its end points, yet both moved flags are set.
TEST(SegmentClip, TwoDSegmentsAgainstTheBox) {
  setBox(0, 0, 1, 100, 100, 10);
  struct Case {
    QTwoDPointF p, q;
    bool visible;
    QTwoDPointF wantP, wantQ;
    int32_t startMoved, endMoved;
  } cases[] = {
      {{-50, 10}, {50, 30}, true, {0, 20}, {50, 30}, 1, 0},
      {{20, 20}, {80, 90}, true, {20, 20}, {80, 90}, 0, 0},  // inside: untouched
      {{50, -50}, {50, 150}, true, {50, 0}, {50, 100}, 1, 1},  // clipped in y
      {{150, 0}, {50, 100}, true, {100, 50}, {50, 100}, 1, 0},
      {{-10, 5}, {-1, 500}, false, {-10, 5}, {-1, 500}, 1, 1},  // both before the minimum x
      {{10, 101}, {90, 150}, false, {10, 101}, {90, 150}, 1, 1},  // both beyond the maximum y
      {{-20, 50}, {120, 50}, true, {0, 50}, {100, 50}, 1, 1},
  };
  for (const Case& c : cases) {
    // Clipping changes the points in place, so it works on copies and the case still holds the
    // original values for the messages.
    QTwoDPointF p = c.p, q = c.q;
    int32_t s = 0, e = 0;
    EXPECT_EQ(qTwoDClipSegment2D(&p, &q, &s, &e), c.visible) << c.p.x << "," << c.p.y;
    EXPECT_FLOAT_EQ(p.x, c.wantP.x);
    EXPECT_FLOAT_EQ(p.y, c.wantP.y);
    EXPECT_FLOAT_EQ(q.x, c.wantQ.x);
    EXPECT_FLOAT_EQ(q.y, c.wantQ.y);
    EXPECT_EQ(s, c.startMoved) << c.p.x << "," << c.p.y;
    EXPECT_EQ(e, c.endMoved) << c.p.x << "," << c.p.y;
  }
  // The flags are only ever set.
  QTwoDPointF p{10, 10}, q{20, 20};
  // The segment lies inside the box, so nothing moves; flags that start at 1 must still be 1
  // afterwards.
  int32_t s = 1, e = 1;
  EXPECT_TRUE(qTwoDClipSegment2D(&p, &q, &s, &e));
  EXPECT_EQ(s + e, 2);
}

// Only z decides here, between near 1 and far 10. In the last case x is z / 3 along the whole
// segment, so the cut at 10 gives 10/3 and the cut at 1 gives 1/3.
TEST(SegmentClip, ThreeDSegmentsAgainstNearAndFar) {
  setBox(0, 0, 1, 100, 100, 10);
  struct Case {
    QVec3 a, b;
    bool visible;
    QVec3 wantA, wantB;
  } cases[] = {
      {{0, 0, 0.5f}, {4, 4, 0.9f}, false, {}, {}},  // both before near
      {{0, 0, 11}, {0, 0, 12}, false, {}, {}},  // both beyond far
      {{0, 0, 0}, {10, 20, 2}, true, {5, 10, 1}, {10, 20, 2}},  // a moved to near
      {{0, 0, 5}, {0, 10, 15}, true, {0, 0, 5}, {0, 5, 10}},  // b moved to far
      {{4, 0, 12}, {0, 0, 0}, true, {10.0f / 3, 0, 10}, {1.0f / 3, 0, 1}},  // both moved, b first
  };
  for (const Case& c : cases) {
    QVec3 a = c.a, b = c.b;
    ASSERT_EQ(qTwoDClipSegmentZ(&a, &b), c.visible) << c.a.z << " " << c.b.z;
    // The table gives no expected points for rejected segments, so their end points are not
    // compared.
    if (!c.visible) continue;
    EXPECT_FLOAT_EQ(a.x, c.wantA.x);
    EXPECT_FLOAT_EQ(a.y, c.wantA.y);
    EXPECT_FLOAT_EQ(a.z, c.wantA.z);
    EXPECT_FLOAT_EQ(b.x, c.wantB.x);
    EXPECT_FLOAT_EQ(b.y, c.wantB.y);
    EXPECT_FLOAT_EQ(b.z, c.wantB.z);
  }
  // The limits themselves count as inside: z = 1 and the corner (100, 0) pass, while half a unit
  // beyond the far or right limit fails.
  const QVec3 in{0, 0, 1}, out{0, 0, 10.5f};
  EXPECT_TRUE(qTwoDPointInZRange(&in));
  EXPECT_FALSE(qTwoDPointInZRange(&out));
  const QTwoDPointF corner{100, 0}, past{100.5f, 0};
  EXPECT_TRUE(qTwoDPointInXYRange(&corner));
  EXPECT_FALSE(qTwoDPointInXYRange(&past));
}

class Video : public twodtest::TwoDTest {};

TEST_F(Video, AFileFoundNowhereKeepsNoMovie) {
  CQTwoDVideo v;
  v.Open("nowhere.avi");
  EXPECT_EQ(v.movie, nullptr);
  EXPECT_STREQ(v.fileName, "nowhere.avi");
  // With no movie open, setting the key, updating and drawing must all still work, and the play
  // time goes on counting.
  v.SetKeyColour(0x1234);
  qTwoDBeginDraw();
  v.Update(0.5f);
  v.Draw();
  qTwoDEndDraw();
  EXPECT_FLOAT_EQ(v.playTime, 0.5f);
}

TEST_F(Video, ClipRectangleStartsOnScreenAndIsCutToTheBackground) {
  // The file only has to exist for Open to keep a movie. Its content is no real clip, so the test
  // fills in size, frame count and rate by hand.
  tree.write("game/intro.avi", "not decoded");
  QImage* back = qvidtest::makeImage(640, 480, [](int, int) { return uint16_t{0}; });
  CQTwoDVideo v;
  v.SetPosition(-10, 20);
  v.SetBackground(back, nullptr);
  v.Open("intro.avi");
  ASSERT_NE(v.movie, nullptr);
  v.movie->image.width = 64;
  v.movie->image.height = 48;
  v.FitClipRect();
  // The left edge is moved from -10 to 0 before the width is added, which makes the right edge 64
  // and not 54.
  EXPECT_EQ(v.clip.left, 0);
  EXPECT_EQ(v.clip.top, 20);
  EXPECT_EQ(v.clip.right, 64);
  EXPECT_EQ(v.clip.bottom, 68);
  v.SetPosition(600, 450);
  v.FitClipRect();
  // 600 + 64 and 450 + 48 both pass the 640 by 480 background, so its edges become the limits.
  EXPECT_EQ(v.clip.right, 640);
  EXPECT_EQ(v.clip.bottom, 480);

  // Frames follow the play time at the clip's rate.
  v.movie->frameCount = 4;
  v.movie->frameRate = 10.0f;
  qTwoDBeginDraw();
  for (int i = 0; i < 5; ++i) v.Update(0.1f);
  qTwoDEndDraw();
  EXPECT_EQ(v.movie->currentFrame, 0);  // frame 4 wraps to 0
  v.SetKeyColour(0x1234);
  EXPECT_TRUE(v.movie->image.flags & kQImgFlagAlpha);
  // The test made the background and frees it here; the video only borrows the pointer.
  qImgFree(back);
}

TEST_F(Video, DialogsMakeOneVideoPerEntry) {
  tree.write("game/intro.avi", "not decoded");
  tree.write("game/dlg.qrd", R"((MAIN (BACKGROUND_VIDEOS (("intro.avi" 5 6 (255 0 0)) ("missing.avi")))))");
  CQTwoDDialog dialog;
  ASSERT_TRUE(dialog.Load("dlg.qrd", "MAIN", false));
  EXPECT_NE(dialog.videos[0].movie, nullptr);
  EXPECT_EQ(dialog.videos[0].x, 5);
  EXPECT_EQ(dialog.videos[0].y, 6);
  EXPECT_EQ(dialog.videos[0].keyColour, qVidPackColor(255, 0, 0));
  EXPECT_EQ(dialog.videos[0].background, dialog.captured);
  // An entry whose file is missing still takes its slot, shown and owned by the dialog but without
  // a movie. The unused third slot has no owner.
  EXPECT_EQ(dialog.videos[1].movie, nullptr);
  EXPECT_FALSE(dialog.videos[1].IsHidden());
  EXPECT_EQ(dialog.videos[1].owner, &dialog);
  EXPECT_EQ(dialog.videos[2].owner, nullptr);
}

}  // namespace
