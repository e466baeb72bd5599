// The 2D layer's primitives on a small software target: the pixels they
// draw, the disc clip of polylines, hit tests, the clipped line and the
// definitions read from a dialog file.
#include <cstring>
#include <set>

#include "draw_support.h"
#include "gmod.h"
#include "qrdr.h"
#include "qtwod.h"

using namespace drawtest;

namespace {

using Pixels = std::set<std::pair<int, int>>;

class Primitive : public DrawTest {
 protected:
  // Returns a set, so comparisons do not depend on the order in which pixels are listed.
  Pixels covered() {
    Pixels p;
    for (auto xy : drawn()) p.insert(xy);
    return p;
  }
  static Pixels rect(int x0, int y0, int x1, int y1) {  // inclusive
    Pixels p;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
  }
};

TEST_F(Primitive, PolylineDrawsEachSegmentAndIgnoresPointsPastTheLast) {
  CQTwoDPolyline p;
  p.colour = 0xFFFF;
  p.SetPoint(0, 1, 1);
  p.SetPoint(1, 5, 1);
  p.SetPoint(2, 5, 4);
  // Indexes 21 and -1 are both ignored: the count stays at 3 and no segment runs to (9, 9).
  p.SetPoint(21, 9, 9);
  p.SetPoint(-1, 9, 9);
  EXPECT_EQ(p.pointCount, 3);
  EXPECT_EQ(p.x, 1);  // point 0 is the position
  p.Draw();
  EXPECT_EQ(covered(), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}));
  EXPECT_TRUE(paddingClean());
}

TEST_F(Primitive, SegmentsClipToTheDiscInscribedInTheRectangle) {
  // The disc has its centre at (50, 50) and radius 50. The corner case lies inside the rectangle,
  // yet its nearest point (10, 0) is about 64 from the centre, so it is not visible.
  const QVidRect box{0, 0, 100, 100};
  struct Case {
    int p0[2], p1[2];
    bool visible;
    int want0[2], want1[2];
  } cases[] = {
      {{-10, 50}, {110, 50}, true, {0, 50}, {100, 50}},  // through the centre, both ends outside
      {{-10, -10}, {-5, -5}, false, {}, {}},  // wholly outside
      {{40, 50}, {60, 50}, true, {40, 50}, {60, 50}},  // wholly inside
      {{50, 50}, {50, 120}, true, {50, 50}, {50, 100}},  // from inside out
      {{50, -20}, {50, 10}, true, {50, 0}, {50, 10}},  // from outside in
      {{0, 0}, {10, 0}, false, {}, {}},  // along a corner outside the disc
  };
  for (const Case& c : cases) {
    // The clip writes the shortened ends back into its arguments, so it works on copies of the
    // table's points.
    int32_t p0[2] = {c.p0[0], c.p0[1]}, p1[2] = {c.p1[0], c.p1[1]};
    ASSERT_EQ(qTwoDClipSegmentToDisc(box, p0, p1), c.visible) << c.p0[0] << "," << c.p0[1];
    // When nothing is visible only the return value counts; the end points are not checked.
    if (!c.visible) continue;
    EXPECT_EQ(p0[0], c.want0[0]);
    EXPECT_EQ(p0[1], c.want0[1]);
    EXPECT_EQ(p1[0], c.want1[0]);
    EXPECT_EQ(p1[1], c.want1[1]);
  }
}

TEST_F(Primitive, DiscClippedPolylineDrawsOnlyInsideTheDisc) {
  const QVidRect box{0, 0, 10, 10};  // centre (5, 5), radius 5
  CQTwoDPolyline p;
  p.colour = 0xFFFF;
  p.clipRect = &box;
  p.clipToDisc = 1;
  // The line crosses the centre row from -3 to 14 and is cut to columns 0 to 10, both ends
  // included.
  p.SetPoint(0, -3, 5);
  p.SetPoint(1, 14, 5);
  p.Draw();
  EXPECT_EQ(covered(), rect(0, 5, 10, 5));
}

TEST_F(Primitive, TriangleAndCircleHitTests) {
  CQTwoDPolygon tri(100, 100, 30.0f, 0xFFFF);
  // The size of 30 is split two to one around the centre: 20 above it and 10 below.
  EXPECT_EQ(tri.points[0][1], 80);  // apex
  EXPECT_EQ(tri.points[1][1], 110);  // base
  EXPECT_EQ(tri.pointCount, 4);
  EXPECT_TRUE(tri.HitTest(100, 95));
  EXPECT_FALSE(tri.HitTest(120, 95));
  EXPECT_FALSE(tri.HitTest(100, 80));  // the apex row itself is outside
  tri.SetPosition(200, 100);  // moves the centre; the shape follows at the next update
  EXPECT_EQ(tri.GetX(), 200);
  // No update has run since the move, so the hit test already works from the new centre.
  EXPECT_TRUE(tri.HitTest(200, 95));
  tri.Hide();
  EXPECT_FALSE(tri.HitTest(200, 95));

  CQTwoDCircle circle(50, 50, 10, 0xFFFF, nullptr);
  // (55, 55) is about 7.1 from the centre and hits. (60, 50) is exactly 10 away, and the edge
  // itself does not count.
  EXPECT_TRUE(circle.HitTest(55, 55));
  EXPECT_FALSE(circle.HitTest(60, 50));
  EXPECT_FALSE(circle.clipped);
}

TEST_F(Primitive, PointAndFilledPolygonPixelsWhicheverWayTheCornersRun) {
  CQTwoDPoint point(3, 4, 0x1234);
  point.Draw();
  EXPECT_EQ(covered(), (Pixels{{3, 4}}));
  EXPECT_EQ(at(3, 4), 0x1234);

  // The same square in both directions, since the fill must not depend on the winding. Corners at
  // 1 and 5 fill pixels 1 to 4: the right and bottom edges are left out.
  const float corners[2][4][2] = {{{1, 1}, {1, 5}, {5, 5}, {5, 1}}, {{1, 1}, {5, 1}, {5, 5}, {1, 5}}};
  for (const auto& order : corners) {
    fill(kBack);
    CQTwoDFloatPolyline poly;
    poly.colour = 0xFFFF;
    for (int i = 0; i < 4; ++i) poly.SetPoint(i, order[i][0], order[i][1]);
    poly.Draw();
    // The second corner's x, 1 or 5, tells in a failure message which order was drawn.
    EXPECT_EQ(covered(), rect(1, 1, 4, 4)) << order[1][0];
  }
}

TEST_F(Primitive, ClippedLineDrawsInsideItsRectangleAndPutsTheViewportBoxBack) {
  const QVidRect box{2, 0, 10, 11};
  CQTwoDLine line(-5, 2, 14, 2, 0xFFFF);
  line.clipped = 1;
  line.clipRect = &box;
  line.Draw();
  // The line runs from -5 to 14, and the rectangle keeps columns 2 to 10.
  EXPECT_EQ(covered(), rect(2, 2, 10, 2));
  float first[3], second[3];
  // Drawing sets the shared clip box to the line's rectangle for a moment. Afterwards it must
  // match the viewport again, or later lines would be clipped to this one's area.
  gModGetViewport(first, second);
  QVec3 lo{}, hi{};
  qTwoDGetClipBox(&lo, &hi);
  EXPECT_EQ(lo.x, first[0]);
  EXPECT_EQ(hi.y, second[1]);

  // Without a rectangle the caller's box clips, and stays as it was.
  fill(kBack);
  const QVec3 boxLo{4, 0, 0}, boxHi{6, 11, 1};
  qTwoDSetClipBox(&boxLo, &boxHi);
  line.clipRect = nullptr;
  line.Draw();
  // The line still has clipped set but no rectangle of its own, so the caller's columns 4 to 6
  // apply.
  EXPECT_EQ(covered(), rect(4, 2, 6, 2));
  qTwoDGetClipBox(&lo, &hi);
  EXPECT_EQ(lo.x, 4.0f);
  EXPECT_EQ(hi.x, 6.0f);
}

TEST_F(Primitive, LineDefinitionReadsItsEndBeforeItsPosition) {
  const char text[] = "(COLOR (255 255 255) ENDP_REL (10 0) POSITION (20 20))";
  QRdrNode* tree = qRdrParseMemory("line", text, std::strlen(text));
  ASSERT_NE(tree, nullptr);
  CQTwoDLine line(0, 0, 0, 0, 0);
  EXPECT_TRUE(line.ReadDefinition(tree, nullptr));
  EXPECT_EQ(line.x, 20);
  EXPECT_EQ(line.y, 20);
  // The relative end was added to the position the line had at that moment, (0, 0). Had (20, 20)
  // been read first, the end would be (30, 20).
  EXPECT_EQ(line.endX, 10);
  EXPECT_EQ(line.endY, 0);
  EXPECT_EQ(line.colour, qVidPackColor(255, 255, 255));
  qRdrFree(tree);
  // A missing definition is reported as a failure.
  EXPECT_FALSE(line.ReadDefinition(nullptr, nullptr));
}

TEST_F(Primitive, CirclesTakeTheDefaultRectangleWhenGivenNone) {
  const QVidRect hud{1, 2, 3, 4};
  qTwoDSetDefaultRect(&hud);
  CQTwoDCircle c;
  EXPECT_EQ(c.clipRect.right, 3);
  const QVidRect mine{5, 6, 7, 8};
  c.SetArea(&mine);
  EXPECT_EQ(c.clipRect.left, 5);
  // Passing null returns to the default rectangle and does not keep the last one set. It also
  // leaves clipping off.
  c.SetArea(nullptr);
  EXPECT_EQ(c.clipRect.bottom, 4);
  EXPECT_FALSE(c.clipped);
  // The default is global, so it is taken back before the next test.
  qTwoDSetDefaultRect(nullptr);
}

}  // namespace
