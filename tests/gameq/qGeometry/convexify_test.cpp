// Convex pieces and triangulations: their areas add up to the polygon's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qgeo_convexify.h"

namespace {

using Poly = std::vector<float>;

// Checks polygon splitting by comparing signed areas: pieces must add up to the whole, and a
// hole's area must be missing from the sum. The area helper adds cross products of neighbouring
// points, stored as x, y, z triples, and ignores z. Its result is positive for counter-clockwise
// order and negative for clockwise, so it also tells whether a piece kept its direction. Other
// tests cover refused input, the order of cutting and the turning of a triangle.
double area(const float* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* u = p + 3 * i;
    const float* v = p + 3 * ((i + 1) % n);
    a += double(u[0]) * v[1] - double(v[0]) * u[1];
  }
  return a / 2;
}

struct ConvexCase {
  const char* name;
  Poly polygon;
  uint32_t pieces;
  // Corner count of each piece, in the order the result lists them.
  std::vector<int> counts;
};
// Found by GoogleTest through the argument's namespace, so a failure names the case instead of
// dumping its bytes.
void PrintTo(const ConvexCase& c, std::ostream* os) { *os << c.name; }

class ConvexifyCases : public ::testing::TestWithParam<ConvexCase> {};

TEST_P(ConvexifyCases, PiecesCoverThePolygon) {
  const ConvexCase& c = GetParam();
  int n = int(c.polygon.size() / 3);
  QGeoPolyEntry e{n, 0};
  QGeoPolyList list{1, &e};
  QGeoConvexResult* r = convexify(&list, n, c.polygon.data());
  ASSERT_NE(r, nullptr);
  // Must stop the test on a mismatch, because the loop indexes c.counts by piece.
  ASSERT_EQ(r->count, c.pieces);
  double sum = 0;
  for (uint32_t i = 0; i < r->count; ++i) {
    EXPECT_EQ(r->entries[i].count, c.counts[i]);
    // The entry's offset counts floats, not points.
    double a = area(r->points + r->entries[i].offset, r->entries[i].count);
    EXPECT_GT(a, 0) << "piece " << i << " keeps the polygon's turning";
    sum += a;
  }
  EXPECT_NEAR(sum, area(c.polygon.data(), n), 1e-3);
  convexify_free(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvexifyCases,
    ::testing::Values(ConvexCase{"Triangle", {0, 0, 0, 4, 0, 0, 0, 3, 0}, 1, {3}},
                      ConvexCase{"ConvexQuad", {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, 1, {4}},
                      // Q2 is the first reflex corner: (Q0, Q1, Q2) and (Q0, Q2, Q3).
                      ConvexCase{"ReflexAtQ2", {0, 0, 0, 4, 0, 0, 1, 1, 0, 0, 4, 0}, 2, {3, 3}},
                      ConvexCase{"ReflexAtQ1", {0, 0, 0, 2, 1, 0, 4, 0, 0, 4, 4, 0}, 2, {3, 3}},
                      ConvexCase{"Pentagon", {0, 0, 0, 4, 0, 0, 5, 3, 0, 2, 5, 0, -1, 3, 0}, 3, {3, 3, 3}},
                      ConvexCase{"ConcaveHexagon", {0, 0, 0, 6, 0, 0, 6, 6, 0, 3, 2, 0, 0, 6, 0, -1, 3, 0}, 4,
                                 {3, 3, 3, 3}}),
    [](const ::testing::TestParamInfo<ConvexCase>& info) { return std::string(info.param.name); });

TEST(Convexify, SkipsShortPolygonsAndRefusesNoPoints) {
  Poly pts{0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0};
  // The first polygon has two points and is skipped. The second starts at float 6, after two
  // points of three floats.
  QGeoPolyEntry e[2] = {{2, 0}, {3, 6}};
  QGeoPolyList list{2, e};
  QGeoConvexResult* r = convexify(&list, 5, pts.data());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->count, 1u);
  EXPECT_EQ(r->entries[0].count, 3);
  convexify_free(r);
  EXPECT_EQ(convexify(&list, 0, pts.data()), nullptr);
  EXPECT_EQ(convexify(&list, 5, nullptr), nullptr);
}

TEST(Triangulate, SplitsAtTheLowestLeftmostVertexFirst) {
  // Two vertices share the smallest x; the lower one is the split vertex,
  // and with nothing inside its corner the ear there is cut first.
  Poly p{0, 0, 0, 4, 0, 0, 5, 3, 0, 2, 5, 0, 0, 3, 0};
  QGeoTriangles* t = TRIANGULATE(5, p.data(), nullptr);
  ASSERT_NE(t, nullptr);
  // Five corners give 5 - 2 = 3 triangles.
  ASSERT_EQ(t->count, 3);
  // Corners are float offsets, so point 4 appears as 12. The first ear is the split vertex 0
  // between its neighbours 4 and 1.
  EXPECT_EQ(t->corners[0], 4 * 3);
  EXPECT_EQ(t->corners[1], 0 * 3);
  EXPECT_EQ(t->corners[2], 1 * 3);
  triangulate_free(t);
  EXPECT_EQ(TRIANGULATE(2, p.data(), nullptr), nullptr);
}

TEST(TriangulateHole, TrianglesFillThePolygonAroundTheHole) {
  Poly polygon{0, 0, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0};  // height = x
  // The 99s are heights to be overwritten: the call writes the plane's height into this array, so
  // the point (4, 4) ends with z = 4.
  Poly hole{4, 4, 99, 6, 4, 99, 6, 6, 99, 4, 6, 99};
  QGeoHoleTriangles* t = triangulateHole(4, polygon.data(), 4, hole.data());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 8) << "one triangle per polygon point and per hole point";
  double sum = 0;
  // Absolute values are summed, so the check does not depend on the triangles' direction.
  for (int i = 0; i < t->count; ++i) sum += std::fabs(area(t->points + 9 * i, 3));
  // The square covers 10 x 10 = 100 and the hole 2 x 2 = 4, seen from above.
  EXPECT_NEAR(sum, 100 - 4, 1e-3);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(hole[3 * k + 2], hole[3 * k], 1e-4) << "on the polygon's plane";
  triangulate_hole_free(t);
}

TEST(TriangulateHole, RefusesMoreEdgesAtAPointThanItsListHolds) {
  Poly polygon{0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0};
  Poly hole;
  for (int i = 0; i < 31; ++i) {
    // Spaces 31 points evenly around a full circle, well inside the square.
    float a = float(i) * 6.2831853f / 31;
    hole.insert(hole.end(), {50 + 10 * std::cos(a), 50 + 10 * std::sin(a), 0});
  }
  EXPECT_EQ(triangulateHole(4, polygon.data(), 31, hole.data()), nullptr);
}

TEST(Orient, ReversesAClockwiseTriangleWhenAsked) {
  // Runs (0,0), (0,1), (1,0), which is clockwise with a signed area of -0.5.
  Poly t{0, 0, 0, 0, 1, 0, 1, 0, 0};
  // With a last argument of 0 the order is only reported: 0 for clockwise, 1 for
  // counter-clockwise.
  EXPECT_EQ(qGeoOrient(3, t.data(), 0), 0);
  EXPECT_EQ(qGeoOrient(3, t.data(), 1), 1);
  // The second point's x was 0; it is 1 now that (1,0) has moved there.
  EXPECT_EQ(t[3], 1);
  EXPECT_EQ(qGeoOrient(3, t.data(), 0), 1);
}

}  // namespace
