// The polygon clipper on small polygons whose pieces are known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qgeo_weiler.h"

namespace {

using Poly = std::vector<float>;  // x, y, h per point

// Counterclockwise in x and y, so area() gives it a positive sign.
Poly square(float x0, float y0, float x1, float y1) {
  return {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
}

// Signed shoelace area, positive for a counterclockwise outline. The sums run in double to keep
// small areas from being lost between large products.
float area(const float* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* u = p + 3 * i;
    const float* v = p + 3 * ((i + 1) % n);
    a += double(u[0]) * v[1] - double(v[0]) * u[1];
  }
  return float(a / 2);
}

// An entry's offset counts floats from the start of the points, while its count is in points of
// three floats. Absolute areas are added, so pieces cannot cancel each other whichever way they
// turn.
float listArea(const QWeilerResult& r, const QGeoPolyEntry* list, uint32_t count) {
  float sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += std::fabs(area(r.points + list[i].offset, list[i].count));
  return sum;
}

// The region is what the clipper is built with and the subject is what gets cut by it. The codes
// in the table are 1 for no overlap, 2 for boundaries that meet with shared area, 3 for the
// subject covered by the region and 4 for the region lying within the subject.
struct ClipCase {
  // Also becomes the name of the generated test, so it must be unique and made of letters, digits
  // or underscores.
  const char* name;
  Poly region;
  Poly subject;
  int code;
  float insideArea;
  float outsideArea;
};
// GoogleTest finds this by overload and prints the case's name in failures instead of the struct's
// raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class WeilerCases : public ::testing::TestWithParam<ClipCase> {};

TEST_P(WeilerCases, CodeAndPieceAreas) {
  const ClipCase& c = GetParam();
  QWeilerState* s = weiler_init(c.region.data(), int(c.region.size() / 3), 0);
  ASSERT_NE(s, nullptr);
  // weiler_clip takes the subject through a writable pointer, so the test passes a copy and
  // compares it with the original afterwards.
  Poly subject = c.subject;
  QWeilerResult r{};
  int code = weiler_clip(s, kWeilerInside | kWeilerOutside, subject.data(), int(subject.size() / 3), &r);
  EXPECT_EQ(code, c.code);
  // With code 1 both lists are expected to be empty, even though the subject lies outside; a
  // caller has to read the code to know that the whole subject remains.
  EXPECT_NEAR(listArea(r, r.inside, uint32_t(r.insideCount)), c.insideArea, 1e-3);
  EXPECT_NEAR(listArea(r, r.outside, r.outsideCount), c.outsideArea, 1e-3);
  EXPECT_EQ(subject, c.subject) << "the subject comes back as it was given";
  weiler_free_result(&r);
  weiler_free(s);
}

// The areas can be checked by hand. In CrossingCorner the squares share 5 x 5 = 25 of the
// subject's 100, leaving 75. In SubjectVertexOnEdgeFromInside the triangle has area 50, and the
// tip beyond x = 10 is 5 x 5 / 2 = 12.5, leaving 37.5. SharedCornerInside has nothing outside and
// still expects 2, because the boundaries run along each other; Identical expects 3.
INSTANTIATE_TEST_SUITE_P(
    Table, WeilerCases,
    ::testing::Values(
        ClipCase{"Disjoint", square(0, 0, 10, 10), square(20, 0, 30, 10), 1, 0, 0},
        ClipCase{"BoxesTouchOnly", square(0, 0, 10, 10), square(10, 2, 20, 8), 1, 0, 0},
        ClipCase{"Identical", square(0, 0, 10, 10), square(0, 0, 10, 10), 3, 100, 0},
        ClipCase{"SubjectInside", square(0, 0, 10, 10), square(2, 2, 4, 4), 3, 4, 0},
        ClipCase{"RegionInsideIsAHole", square(2, 2, 4, 4), square(0, 0, 10, 10), 4, 4, 96},
        ClipCase{"CrossingRightEdge", square(0, 0, 10, 10), square(5, 2, 15, 8), 2, 30, 30},
        ClipCase{"CrossingCorner", square(0, 0, 10, 10), square(5, 5, 15, 15), 2, 25, 75},
        ClipCase{"CrossingThrough", square(0, 0, 10, 10), square(-5, 2, 15, 8), 2, 60, 60},
        ClipCase{"SubjectVertexTouchesEdge", Poly{0, 0, 0, 10, 0, 0, 0, 10, 0}, square(5, 5, 10, 10), 1, 0, 0},
        ClipCase{"SharedVertexOnly", square(0, 0, 10, 10), Poly{10, 10, 0, 20, 5, 0, 5, 20, 0}, 1, 0, 0},
        ClipCase{"EdgeThroughRegionVertex", square(0, 0, 10, 10), Poly{5, 5, 0, 15, 5, 0, 5, 15, 0}, 2, 25, 25},
        ClipCase{"SubjectEdgeOnRegionEdge", square(0, 0, 10, 10), square(5, 0, 15, 10), 2, 50, 50},
        ClipCase{"SubjectVertexOnEdgeFromInside", square(0, 0, 10, 10), Poly{5, 0, 0, 15, 5, 0, 5, 10, 0}, 2, 37.5f,
                 12.5f},
        ClipCase{"RegionVertexOnEdgeFromOutside", Poly{5, 10, 0, 7, 14, 0, 3, 14, 0},
                 Poly{0, 0, 0, 10, 0, 0, 10, 20, 0, 9, 20, 0, 9, 10, 0, 0, 10, 0}, 1, 0, 0},
        ClipCase{"CollinearEdgeFromOutside", square(0, 0, 10, 10),
                 Poly{10, 2, 0, 20, 2, 0, 20, 12, 0, 5, 12, 0, 5, 11, 0, 10, 11, 0}, 1, 0, 0},
        ClipCase{"SharedCornerInside", square(0, 0, 10, 10), Poly{10, 10, 0, 5, 10, 0, 5, 5, 0, 10, 5, 0}, 2, 25, 0},
        ClipCase{"SharedVertexCrossing", square(0, 0, 10, 10), Poly{10, 10, 0, 4, 4, 0, 16, 4, 0}, 2, 18, 18},
        // Edges along a region edge from inside, the subject turning inside
        // or outside where the shared stretch ends; and onto it from outside.
        ClipCase{"AlongAnEdgeFromInsideTurningIn", square(0, 0, 10, 10),
                 Poly{2, 5, 0, 2, 0, 0, 6, 0, 0, 9, 3, 0, 9, 5, 0}, 2, 30.5f, 0},
        ClipCase{"AlongAnEdgeFromInsideTurningOut", square(0, 0, 10, 10),
                 Poly{2, 5, 0, 2, 0, 0, 6, 0, 0, 9, -3, 0, 9, 5, 0}, 2, 35, 4.5f},
        ClipCase{"OntoAnEdgeSlantedAndOffItOutside", square(0, 0, 10, 10),
                 Poly{4, 3, 0, 6, 0, 0, 8, 0, 0, 9, -3, 0, 12, 3, 0}, 2, 15, 7.5f},
        ClipCase{"AlongAnEdgeFromOutsideTurningIn", square(0, 0, 10, 10),
                 Poly{4, -3, 0, 4, 0, 0, 8, 0, 0, 9, 3, 0, 3, 3, 0}, 2, 15.75f, 0.75f}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(Weiler, HoleIsAKeyholeOfBothBoundaries) {
  Poly region = square(2, 2, 4, 4);
  Poly subject = square(0, 0, 10, 10);
  QWeilerState* s = weiler_init(region.data(), 4, 0);
  QWeilerResult r{};
  ASSERT_EQ(weiler_clip(s, kWeilerInside | kWeilerOutside, subject.data(), 4, &r), kWeilerRegionInside);
  ASSERT_EQ(r.outsideCount, 1u);
  // Ten points: four from each boundary, plus one repeat at each end of the cut, where the outline
  // passes a second time.
  EXPECT_EQ(r.outside[0].count, 4 + 4 + 2);
  // The cut runs from the subject's rightmost-highest corner to the region's.
  const float* p = r.points + r.outside[0].offset;
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 10);
  // Points 0 to 4 go round the subject and back to (10, 10); point 5 is the first on the region.
  EXPECT_EQ(p[3 * 5], 4);
  EXPECT_EQ(p[3 * 5 + 1], 4);
  // The signed area is 100 - 4: the hole is walked against the subject's direction, and the two
  // passes along the cut cancel out.
  EXPECT_NEAR(area(p, r.outside[0].count), 96, 1e-3);
  weiler_free_result(&r);
  weiler_free(s);
}

TEST(Weiler, FarCoordinatesComeBackInWorldValues) {
  // At 100000 neighbouring floats are about 0.008 apart, and products of two such coordinates
  // about 1000 apart, far more than the area of 30 shared here. Working on the raw values in float
  // would lose the shape.
  const float o = 100000;
  Poly region = square(o, o, o + 10, o + 10);
  Poly subject = square(o + 5, o + 2, o + 15, o + 8);
  QWeilerState* s = weiler_init(region.data(), 4, 0);
  QWeilerResult r{};
  ASSERT_EQ(weiler_clip(s, kWeilerInside, subject.data(), 4, &r), kWeilerCrossed);
  ASSERT_EQ(r.insideCount, 1);
  for (int i = 0; i < r.inside[0].count; ++i) {
    const float* q = r.points + r.inside[0].offset + 3 * i;
    // No tolerance on either side: the ends of the overlap, o + 5 and o + 10, must come back
    // exactly or from within.
    EXPECT_GE(q[0], o + 5);
    EXPECT_LE(q[0], o + 10);
  }
  weiler_free_result(&r);
  weiler_free(s);
}

TEST(Weiler, HeightsLieOnTheSubjectsPlane) {
  Poly region = square(0, 0, 10, 10);
  // h = x: a sloped subject.
  Poly subject{5, 2, 5, 15, 2, 15, 15, 8, 15, 5, 8, 5};
  QWeilerState* s = weiler_init(region.data(), 4, 0);
  QWeilerResult r{};
  ASSERT_EQ(weiler_clip(s, kWeilerInside | kWeilerOutside, subject.data(), 4, &r), kWeilerCrossed);
  // The region's heights are 0, so a crossing that took its height from the region would fail. On
  // the edge from x = 5 to x = 15 the cut at x = 10 must get height 10.
  for (uint32_t i = 0; i < r.pointCount; ++i) EXPECT_NEAR(r.points[3 * i + 2], r.points[3 * i], 1e-4);
  weiler_free_result(&r);
  weiler_free(s);
}

TEST(Weiler, PlaneSelectorSwapsTheHeightIn) {
  // Plane 2 clips in (x, h): the region and subject are squares there.
  Poly region{0, 7, 0, 10, 7, 0, 10, 7, 10, 0, 7, 10};
  // The overlap in x and h is 5..10 by 2..8. The region lies at y = 7 and the subject at y = 1, so
  // the y of a result point tells whose plane it was put on.
  Poly subject{5, 1, 2, 15, 1, 2, 15, 1, 8, 5, 1, 8};
  QWeilerState* s = weiler_init(region.data(), 4, 2);
  QWeilerResult r{};
  ASSERT_EQ(weiler_clip(s, kWeilerInside, subject.data(), 4, &r), kWeilerCrossed);
  ASSERT_EQ(r.insideCount, 1);
  for (int i = 0; i < r.inside[0].count; ++i) {
    const float* q = r.points + r.inside[0].offset + 3 * i;
    EXPECT_FLOAT_EQ(q[1], 1) << "the swapped coordinate carries the subject's plane";
    EXPECT_GE(q[2], 2);
    EXPECT_LE(q[2], 8);
  }
  weiler_free_result(&r);
  weiler_free(s);
}

TEST(Weiler, NearPointsOfTheRegionAreDropped) {
  // The third point is about 0.007 from the second, so it merges with it and four of the five
  // remain.
  Poly region{0, 0, 0, 10, 0, 0, 10.005f, 0.005f, 0, 10, 10, 0, 0, 10, 0};
  QWeilerState* s = weiler_init(region.data(), 5, 0);
  EXPECT_EQ(weiler_region_count(s), 4);
  weiler_free(s);
}

TEST(Weiler, BadArgumentsAndOversizedPairsAreRefused) {
  EXPECT_EQ(weiler_init(nullptr, 4, 0), nullptr);
  Poly region = square(0, 0, 10, 10);
  EXPECT_EQ(weiler_init(region.data(), 0, 0), nullptr);
  QWeilerState* s = weiler_init(region.data(), 4, 0);
  QWeilerResult r{};
  Poly subject = square(5, 2, 15, 8);
  // Bad input to weiler_clip is reported by code, while weiler_init reports it with a null state.
  // The same state is used again after each refusal.
  EXPECT_EQ(weiler_clip(s, kWeilerInside, subject.data(), 0, &r), kWeilerError);
  EXPECT_EQ(weiler_clip(s, kWeilerInside, nullptr, 4, &r), kWeilerError);
  EXPECT_EQ(weiler_clip(nullptr, kWeilerInside, subject.data(), 4, &r), kWeilerError);
  // A circle of 400 points against a square needs 400 x 5 side values.
  Poly big;
  for (int i = 0; i < 400; ++i) {
    float a = float(i) * 6.2831853f / 400;
    // The circle spans x 4..16 and so really crosses the square; the refusal comes from the number
    // of points and not from the shapes being apart.
    big.insert(big.end(), {10 + 6 * std::cos(a), 5 + 6 * std::sin(a), 0});
  }
  EXPECT_EQ(weiler_clip(s, kWeilerInside, big.data(), 400, &r), kWeilerError);
  // A refused clip leaves the zeroed result without points, so there is nothing to release before
  // the state goes.
  EXPECT_EQ(r.points, nullptr);
  weiler_free(s);
}

}  // namespace
