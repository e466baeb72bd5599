// Intersection tests against hand-made polygons and models.
#include <gtest/gtest.h>

#include <cmath>

#include "gcls.h"
#include "model_support.h"

namespace {

using modtest::flat;
using modtest::ModelTest;
using modtest::Poly;

constexpr QVec3 kUp{0, 1, 0};

// The tolerance applies to each axis separately, not to the distance between the points.
bool near(const QVec3& a, const QVec3& b, float tol = 1e-4f) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// A unit square facing up, at height y: x and z from 0 to 1.
const QVec3 kSquare[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};

TEST(PolygonHits, VerticalLine) {
  gwDIHit hit{};
  struct Case {
    const char* name;
    float x, z;
    int result;
  } cases[] = {{"inside", 0.5f, 0.25f, 1}, {"on an edge", 0, 0.5f, 1}, {"on a corner", 1, 1, 1},
               {"outside", 1.01f, 0.5f, 0}, {"just outside", -0.001f, 0.5f, 0}};
  // Points on the outline count as inside, while 0.001 beyond it is already a miss.
  for (const Case& c : cases) EXPECT_EQ(gModDIPolyPoint(&hit, c.x, c.z, kSquare, 4), c.result) << c.name;

  // A slope rising along x: height by the plane, unit normal.
  const QVec3 slope[3] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
  // The three vertices lie on the plane y = x, so the height at x = 0.5 is 0.5. The point is
  // inside the triangle because x + z = 0.7 stays below 1.
  ASSERT_EQ(gModDIPolyPoint(&hit, 0.5f, 0.2f, slope, 3), 1);
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-5f);
  // The cross product of the slope's edges is (-1, 1, 0), of length 1.41, so this holds only if
  // the normal is scaled to unit length.
  EXPECT_NEAR(std::sqrt(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y + hit.normal.z * hit.normal.z), 1.0f, 1e-5f);
  // A vertical wall: the first vertex's height.
  const QVec3 wall[4] = {{0, 3, 0}, {0, 5, 0}, {1, 5, 0}, {1, 3, 0}};
  // Seen from above the wall is just a line from x = 0 to 1, and its plane gives no single height
  // there. The first vertex, at y = 3, supplies the answer.
  ASSERT_EQ(gModDIPolyPoint(&hit, 0.5f, 0, wall, 4), 1);
  EXPECT_EQ(hit.point.y, 3.0f);
}

TEST(PolygonHits, SegmentCrossesOnlyFromTheFrontOfOneSidedPolygons) {
  gwDIHit hit{};
  const QVec3 above{0.5f, 2, 0.5f}, below{0.5f, -2, 0.5f}, onPlane{0.5f, 0, 0.5f};
  // The vertex order decides the front: the edges (0, 0, 1) and (1, 0, 1) from the first corner
  // have a cross product pointing up. The last argument is 0 for a one-sided polygon and 1 for a
  // two-sided one.
  ASSERT_EQ(gModDIPolySegment(&hit, &above, &below, kSquare, 4, 0), 1);
  EXPECT_TRUE(near(hit.point, onPlane));
  EXPECT_TRUE(near(hit.normal, kUp));
  EXPECT_EQ(gModDIPolySegment(&hit, &below, &above, kSquare, 4, 0), 0);
  ASSERT_EQ(gModDIPolySegment(&hit, &below, &above, kSquare, 4, 1), 1);
  EXPECT_TRUE(near(hit.point, onPlane));
  // Ending exactly on the plane is no crossing of a one-sided polygon.
  EXPECT_EQ(gModDIPolySegment(&hit, &above, &onPlane, kSquare, 4, 0), 0);
  // Crossing the plane beside the polygon.
  const QVec3 a{3, 2, 0.5f}, b{3, -2, 0.5f};
  // This segment does cross the plane y = 0, but at x = 3, so only the test against the outline
  // can turn it down.
  EXPECT_EQ(gModDIPolySegment(&hit, &a, &b, kSquare, 4, 0), 0);
  // Not reaching the plane.
  const QVec3 high{0.5f, 1, 0.5f};
  EXPECT_EQ(gModDIPolySegment(&hit, &above, &high, kSquare, 4, 0), 0);
}

TEST(PolygonHits, SegmentAgainstWallsOfEveryFacing) {
  // The projection drops the dominant axis whatever its sign.
  struct Case {
    const char* name;
    QVec3 v[4];
    QVec3 from, to;
  } cases[] = {
      {"facing +x", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {1, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}},
      {"facing -x", {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {-1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
      {"facing +z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}},
      {"facing -z", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}},
      {"facing -y", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    gwDIHit hit{};
    // Each case runs from the front to the back of its wall, so the segment as given hits and the
    // same one reversed must not.
    EXPECT_EQ(gModDIPolySegment(&hit, &c.from, &c.to, c.v, 4, 0), 1) << c.name;
    EXPECT_EQ(gModDIPolySegment(&hit, &c.to, &c.from, c.v, 4, 0), 0) << c.name;
    // Beside the wall: no hit.
    const QVec3 off{c.from.x + 5 * (c.from.x == 0.5f), c.from.y + 5, c.from.z};
    const QVec3 offTo{c.to.x + 5 * (c.to.x == 0.5f), c.to.y + 5, c.to.z};
    EXPECT_EQ(gModDIPolySegment(&hit, &off, &offTo, c.v, 4, 0), 0) << c.name;
  }
}

TEST(PolygonHits, TextureCoordinatesAtTheHit) {
  // Clearing the stamp coordinates first makes sure that the values read back below come from this
  // call.
  gModSetStampCoords(0, 0);
  gwDIHit hit{};
  // Three coordinates serve a polygon of four vertices, because three corners fix the whole
  // mapping. Here u follows x and v follows z, so the hit at x = 0.75, z = 0.25 gives exactly
  // those values, even though it lies outside the triangle of the first three corners.
  const QTexCoord uv[3] = {{0, 0}, {0, 1}, {1, 1}};
  const QVec3 from{0.75f, 1, 0.25f}, to{0.75f, -1, 0.25f};
  float out[2] = {-1, -1};
  // The coordinates come back in two ways: in out, and as the global stamp coordinates.
  ASSERT_EQ(gModDIPolySegmentUV(&hit, &from, &to, kSquare, uv, out, 4, 0), 1);
  EXPECT_NEAR(out[0], 0.75f, 1e-5f);
  EXPECT_NEAR(out[1], 0.25f, 1e-5f);
  float u, v;
  gModGetStampCoords(&u, &v);
  EXPECT_NEAR(u, 0.75f, 1e-5f);
  EXPECT_NEAR(v, 0.25f, 1e-5f);
}

TEST(PolygonHits, BoxFacesFaceOutward) {
  // Corners of the box from (0, 0, 0) to (2, 1, 3).
  const float box[6] = {0, 0, 0, 2, 1, 3};
  QMatrix identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  QVec3 corners[8];
  // The six floats are the lowest and the highest corner. The transform spreads them into the
  // eight corners that the box tests take, and the identity leaves them in place.
  qMtxTransformBox(&identity, box, corners);
  struct Case {
    const char* name;
    QVec3 from, to, point, normal;
  } cases[] = {
      {"from the left", {-1, 0.5f, 1}, {1, 0.5f, 1}, {0, 0.5f, 1}, {-1, 0, 0}},
      {"from the right", {3, 0.5f, 1}, {1, 0.5f, 1}, {2, 0.5f, 1}, {1, 0, 0}},
      {"from above", {1, 2, 1}, {1, 0.5f, 1}, {1, 1, 1}, {0, 1, 0}},
      {"from below", {1, -1, 1}, {1, 0.5f, 1}, {1, 0, 1}, {0, -1, 0}},
      {"from the front", {1, 0.5f, 4}, {1, 0.5f, 1}, {1, 0.5f, 3}, {0, 0, 1}},
      {"from the back", {1, 0.5f, -1}, {1, 0.5f, 1}, {1, 0.5f, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    gwDIHit hit{};
    // This pointer only serves as a value other than null, so that the check below can tell that a
    // box hit clears the material. The test never follows it.
    hit.material = reinterpret_cast<QMaterial*>(&hit);
    // Every segment ends at (1, 0.5, 1) inside the box, so it enters through exactly one face, and
    // the normal points back towards its start.
    ASSERT_EQ(gModDIBoxSegment(corners, &hit, &c.from, &c.to), 1) << c.name;
    EXPECT_TRUE(near(hit.point, c.point)) << c.name;
    EXPECT_TRUE(near(hit.normal, c.normal)) << c.name;
    EXPECT_EQ(hit.material, nullptr);
    // Leaving the box crosses no face.
    EXPECT_EQ(gModDIBoxSegment(corners, &hit, &c.to, &c.from), 0) << c.name;
  }

  gwDIResult results[2]{};
  // Points are taken in pairs, each pair one segment. The first enters from the left; the second
  // lies wholly inside the box and crosses no face, so its result stays empty.
  const QVec3 pairs[4] = {{-1, 0.5f, 1}, {1, 0.5f, 1}, {1, 0.5f, 1}, {1, 0.2f, 2}};
  const int32_t active[2] = {1, 1};
  gwNode owner{};
  gwNode* node = &owner;
  EXPECT_EQ(gModDIBoxSegments(node, results, pairs, active, 2, corners), 1);
  EXPECT_EQ(results[0].count, 1);
  EXPECT_EQ(results[0].hits[0].node, node);
  EXPECT_EQ(results[1].count, 0);
}

TEST(PolygonHits, ConvexRegion) {
  const QVec3 square[4] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
  // The region is kept between calls: the point test receives no polygon, so it answers for
  // whichever one was set up last.
  ASSERT_EQ(gModDIPointInPolygonInit(square, 4), 1);
  // Only x and z count, as the point at height 9 is accepted by a square lying at height 0.
  const QVec3 in{2, 9, 2}, edge{0, 0, 2}, out{5, 0, 2};
  EXPECT_EQ(gModDIPointInPolygon(&in, 0), 1);
  // The second argument is a margin kept inward from the edges. The point is 2 away from all four
  // sides, so a margin of 1.5 accepts it and 2.5 does not; with no margin a point on an edge is
  // still inside.
  EXPECT_EQ(gModDIPointInPolygon(&in, 1.5f), 1);
  EXPECT_EQ(gModDIPointInPolygon(&in, 2.5f), 0);
  EXPECT_EQ(gModDIPointInPolygon(&edge, 0), 1);
  EXPECT_EQ(gModDIPointInPolygon(&out, 0), 0);
  // More than 64 points: refused, and the region holds everything.
  QVec3 many[65] = {};
  EXPECT_EQ(gModDIPointInPolygonInit(many, 65), 0);
  EXPECT_EQ(gModDIPointInPolygon(&out, 0), 1);
  // An empty region is accepted, unlike the oversized one, but it too holds every point.
  EXPECT_EQ(gModDIPointInPolygonInit(nullptr, 0), 1);
  EXPECT_EQ(gModDIPointInPolygon(&out, 0), 1);
}

TEST(PolygonHits, TriplesNear) {
  const float a[3] = {10, 20, 30};
  struct Case {
    float b[3];
    int nearResult;
  } cases[] = {{{10, 20, 30}, 1}, {{12, 18, 30}, 1}, {{12.01f, 20, 30}, 0}, {{10, 20, 27.5f}, 0}};
  // Each component is compared by itself and may differ by up to 2: (12, 18, 30) passes although
  // it is about 2.8 away in a straight line, while 2.01 on one axis alone fails. The second
  // function is the exact opposite of the first.
  for (const Case& c : cases) {
    EXPECT_EQ(gModDITriplesNear(a, c.b), c.nearResult);
    EXPECT_EQ(gModDITriplesApart(a, c.b), 1 - c.nearResult);
  }
}

// Each test starts with a model without polygons and two separate materials. The tests compare
// material pointers to tell which polygon answered.
class ModelHits : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ground = flat(1, 1, 1);
    roof = flat(2, 2, 2);
    model = gModNewModel();
  }
  QMaterial* ground = nullptr;
  QMaterial* roof = nullptr;
  QModel3D* model = nullptr;
};

TEST_F(ModelHits, GroundUnderAPoint) {
  Poly floor = modtest::groundSquare(0, 1, 0, ground);
  // The polygon's id comes back as the zone of the hit, which is how a caller learns what it
  // stands on.
  floor.id = QIdSet{1, {7, kQIdAny, kQIdAny}};
  floor.add(model);
  modtest::groundSquare(0, 1, 5, roof).add(model);
  gwDIHit hit{};
  const QVec3 between{0.5f, 2, 0.5f}, over{0.5f, 9, 0.5f}, under{0.5f, -1, 0.5f}, aside{3, 9, 3};
  // The roof at height 5 is above the point at height 2, so it cannot be the ground under it.
  ASSERT_EQ(gModDIModelPoint(model, &hit, &between), 1);
  EXPECT_EQ(hit.point.y, 0.0f);
  EXPECT_EQ(hit.material, ground);
  EXPECT_EQ(hit.zone.ids[0], 7);
  EXPECT_EQ(model->lastHit, 0);
  // The first polygon that lies low enough answers, the last hit tried first.
  ASSERT_EQ(gModDIModelPoint(model, &hit, &over), 1);
  EXPECT_EQ(hit.material, ground);
  // lastHit is the index of the polygon that answered last and decides where the next search
  // starts. Setting it by hand makes the roof, polygon 1, the first candidate.
  model->lastHit = 1;
  ASSERT_EQ(gModDIModelPoint(model, &hit, &over), 1);
  EXPECT_EQ(hit.material, roof);
  EXPECT_EQ(hit.point.y, 5.0f);
  // The roof is tried first now, but lies above: the floor answers.
  ASSERT_EQ(gModDIModelPoint(model, &hit, &between), 1);
  EXPECT_EQ(hit.material, ground);
  EXPECT_EQ(model->lastHit, 0);
  // A point below both squares finds nothing, since the search only looks downwards.
  EXPECT_EQ(gModDIModelPoint(model, &hit, &under), 0);
  EXPECT_EQ(gModDIModelPoint(model, &hit, &aside), 0);
  QModel3D* empty = gModNewModel();
  EXPECT_EQ(gModDIModelPoint(empty, &hit, &over), 0);
}

TEST_F(ModelHits, ASharedEdgeGoesToThePolygonTriedFirst) {
  modtest::groundSquare(0, 1, 0, ground).add(model);
  Poly next{{{1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}}};
  next.mats = {roof};
  next.add(model);
  // The edge x = 1 belongs to both squares, and points on an outline count as inside, so only the
  // order of testing separates them.
  const QVec3 onEdge{1, 1, 0.5f};
  gwDIHit hit{};
  ASSERT_EQ(gModDIModelPoint(model, &hit, &onEdge), 1);
  EXPECT_EQ(hit.material, ground);
  model->lastHit = 1;
  ASSERT_EQ(gModDIModelPoint(model, &hit, &onEdge), 1);
  EXPECT_EQ(hit.material, roof);
}

TEST_F(ModelHits, ThePlacementOfTheModelCounts) {
  modtest::groundSquare(0, 1, 0, ground).add(model);
  // A model point (x, y, z) goes to (z + 10, y + 3, -x). The unit square therefore covers x from
  // 10 to 11 and z from -1 to 0 at height 3.
  QMatrix place{{0, 0, -1, 0, 1, 0, 1, 0, 0, 10, 3, 0}};  // a quarter turn about y, moved
  // The model is tested under the matrix on top of the stack, so each push needs its pop or the
  // placement would leak into later tests.
  qMtxPush(&place);
  gwDIHit hit{};
  const QVec3 from{10.5f, 8, -0.5f}, to{10.5f, -8, -0.5f};
  ASSERT_EQ(gModDIModelSegment(model, &hit, &from, &to), 1);
  // Hit point and normal come back in the same space as the segment, not in the model's own.
  EXPECT_TRUE(near(hit.point, QVec3{10.5f, 3, -0.5f}));
  EXPECT_TRUE(near(hit.normal, kUp));
  const QVec3 point{10.5f, 5, -0.5f};
  ASSERT_EQ(gModDIModelPoint(model, &hit, &point), 1);
  EXPECT_NEAR(hit.point.y, 3.0f, 1e-5f);
  // With z = 0.5 the point would be over the square only if the quarter turn went the other way.
  const QVec3 wrongSide{10.5f, 5, 0.5f};
  EXPECT_EQ(gModDIModelPoint(model, &hit, &wrongSide), 0);
  qMtxPop();
  // A matrix that cannot be inverted hits nothing.
  QMatrix flat0{{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}};
  qMtxPush(&flat0);
  EXPECT_EQ(gModDIModelSegment(model, &hit, &from, &to), 0);
  qMtxPop();
}

TEST_F(ModelHits, MorphedVerticesAreTested) {
  modtest::groundSquare(0, 1, 0, ground).add(model);
  gModSetMorphVertices(model, 2, nullptr, 0, 0);
  model->morphWeight = 0.5f;
  gwDIHit hit{};
  const QVec3 point{0.5f, 5, 0.5f};
  ASSERT_EQ(gModDIModelPoint(model, &hit, &point), 1);
  // At a weight of 0.5 the floor is found at height 1 instead of 0, so the test uses the blended
  // vertices and not the stored ones.
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-5f);
  // Clearing the flag is enough to bring back the unmorphed floor, although morphWeight is still
  // 0.5.
  model->flags &= ~kQModMorph;
  ASSERT_EQ(gModDIModelPoint(model, &hit, &point), 1);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f);
}

TEST_F(ModelHits, SegmentsThroughAModel) {
  Poly wall{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};  // faces -z
  wall.mats = {ground};
  wall.add(model);
  // The copy is made after the wall was added and then moved to z = 2, so the model holds two
  // parallel walls, one-sided at index 0 and two-sided at index 1.
  Poly back = wall;
  back.twoSided = true;
  back.pos = {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}};
  back.mats = {roof};
  back.add(model);
  gwDIHit hit{};
  const QVec3 a{0.5f, 0.5f, -1}, b{0.5f, 0.5f, 3};
  // This segment crosses both walls, and the one at index 0 is tried first and answers. Its normal
  // points back towards the start of the segment.
  ASSERT_EQ(gModDIModelSegment(model, &hit, &a, &b), 1);
  EXPECT_EQ(hit.material, ground);
  EXPECT_TRUE(near(hit.normal, QVec3{0, 0, -1}));
  ASSERT_EQ(gModDIModelSegment(model, &hit, &b, &a), 1);  // the one-sided wall is passed from behind
  EXPECT_EQ(hit.material, roof);
  EXPECT_EQ(model->lastHit, 1);
}

TEST_F(ModelHits, StripsAreTestedTriangleByTriangle) {
  // A strip of five entries over the x axis, all its triangles facing up.
  model->vertices = gModGrow(model->vertices, 5);
  const QVec3 v[5] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}};
  for (int i = 0; i < 5; ++i) model->vertices[i] = v[i];
  model->vertexCount = 5;
  // The entries form the triangles 0-1-2, 1-2-3 and 2-3-4. Taken in plain order the middle one
  // would face down, so its winding has to be turned round for all three to face up.
  modtest::rawPolygon(model, {0, 1, 2, 3, 4}, ground, {}, true);
  gwDIHit hit{};
  // Each x and z pair falls inside a different triangle of the strip, in order.
  const float xs[] = {0.25f, 0.75f, 1.25f};
  const float zs[] = {0.25f, 0.75f, 0.25f};
  for (int t = 0; t < 3; ++t) {
    const QVec3 from{xs[t], 1, zs[t]}, to{xs[t], -1, zs[t]};
    EXPECT_EQ(gModDIModelSegment(model, &hit, &from, &to), 1) << t;
    EXPECT_TRUE(near(hit.normal, kUp)) << t;
    EXPECT_EQ(gModDIModelSegment(model, &hit, &to, &from), 0) << t;
    const QVec3 p{xs[t], 1, zs[t]};
    EXPECT_EQ(gModDIModelPoint(model, &hit, &p), 1) << t;
  }
  // The last triangle ends at the line x + z = 2, and this point has 2.5. It lies within the
  // strip's bounding rectangle but outside its triangles.
  const QVec3 beyond{1.75f, 1, 0.75f}, beyondTo{1.75f, -1, 0.75f};
  EXPECT_EQ(gModDIModelSegment(model, &hit, &beyond, &beyondTo), 0);
}

TEST_F(ModelHits, SeveralPointsAndSegments) {
  modtest::groundSquare(0, 1, 0, ground).add(model);
  modtest::groundSquare(0, 1, 4, roof).add(model);
  const QVec3 points[3] = {{0.5f, 9, 0.5f}, {0.25f, 9, 0.75f}, {5, 9, 5}};
  const int32_t active[3] = {1, 1, 1};
  gwDIResult results[3]{};
  gwNode owner{};
  gwNode* node = &owner;
  // The 2.0 is the greatest height accepted for ground. It takes in the floor at 0 and leaves out
  // the roof at 4, even though both points are above the roof.
  gModDIModelPoints(node, model, points, active, 3, 2.0f, results);
  // The roof lies above the limit, the third point beside everything.
  EXPECT_EQ(results[0].count, 1);
  EXPECT_EQ(results[1].count, 1);
  EXPECT_EQ(results[2].count, 0);
  EXPECT_EQ(results[0].hits[0].material, ground);
  EXPECT_EQ(results[0].hits[0].node, node);
  EXPECT_EQ(results[0].hits[0].point.y, 0.0f);

  // Two points inside one polygon are served by it alone.
  const int32_t two[3] = {1, 1, 0};
  gwDIResult again[3]{};
  // With the limit at 10 the roof would qualify as well, yet each count stays at 1: the search
  // ends once a single polygon has served all active points.
  gModDIModelPoints(node, model, points, two, 3, 10.0f, again);
  EXPECT_EQ(again[0].count, 1);
  EXPECT_EQ(again[1].count, 1);
  EXPECT_EQ(again[2].count, 0);

  // The first pair runs from 9 down to -1 and crosses both roof and floor. The second starts at 2,
  // below the roof, and crosses only the floor.
  const QVec3 segs[4] = {{0.5f, 9, 0.5f}, {0.5f, -1, 0.5f}, {0.5f, 2, 0.5f}, {0.5f, -1, 0.5f}};
  const int32_t both[2] = {1, 1};
  // The floor, tried first, serves both pairs: nothing else is tested.
  gwDIResult hits[2]{};
  gModDIModelSegments(node, model, segs, both, 2, hits);
  EXPECT_EQ(hits[0].count, 1);
  EXPECT_EQ(hits[1].count, 1);
  // The roof first serves only one pair, so the floor is tested as well.
  model->lastHit = 1;
  gwDIResult more[2]{};
  gModDIModelSegments(node, model, segs, both, 2, more);
  // Hits are stored in the order the polygons were tested, so the first pair holds the roof and
  // then the floor. The search ends on the floor, which is what lastHit keeps.
  EXPECT_EQ(more[0].count, 2);
  EXPECT_EQ(more[0].hits[0].material, roof);
  EXPECT_EQ(more[1].count, 1);
  EXPECT_EQ(more[1].hits[0].material, ground);
  EXPECT_EQ(model->lastHit, 0);
}

TEST_F(ModelHits, MultiPointTestsSkipWallsAndFullResults) {
  const QVec3 wall[4] = {{0, 0, 0}, {0, 5, 0}, {1, 5, 0}, {1, 0, 0}};
  const QVec3 p[1] = {{0.5f, 9, 0}};
  const int32_t on[1] = {1};
  gwDIResult r[1]{};
  // The point is straight above the wall, yet a vertical polygon gives no ground here, whereas the
  // single-point test answers with the first vertex's height.
  EXPECT_EQ(gModDIPolyPoints(nullptr, r, p, on, 1, 100, wall, 4, nullptr), 0);
  EXPECT_EQ(r[0].count, 0);
  // A result that already holds kGwDIMaxHits takes no more: the polygon under the point is passed
  // over and the count does not move.
  r[0].count = kGwDIMaxHits;
  const QVec3 q[1] = {{0.5f, 9, 0.5f}};
  EXPECT_EQ(gModDIPolyPoints(nullptr, r, q, on, 1, 100, kSquare, 4, nullptr), 0);
  EXPECT_EQ(r[0].count, kGwDIMaxHits);
}

TEST_F(ModelHits, WritableTexturesRecordTheStampCoordinates) {
  QTextureEntry tex{};
  Poly p = modtest::groundSquare(0, 1, 0, modtest::textured(&tex, kQMatWritable));
  // u follows x and v follows z across the square, so the hit at x = 0.25, z = 0.5 must give u =
  // 0.25 and v = 0.5.
  p.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  p.add(model);
  gModSetStampCoords(0, 0);
  gwDIHit hit{};
  const QVec3 from{0.25f, 1, 0.5f}, to{0.25f, -1, 0.5f};
  ASSERT_EQ(gModDIModelSegment(model, &hit, &from, &to), 1);
  float u, v;
  gModGetStampCoords(&u, &v);
  EXPECT_NEAR(u, 0.25f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
  // The multi-segment form records them only while stamping is on.
  gModSetStampCoords(0, 0);
  const QVec3 segs[2] = {{0.75f, 1, 0.5f}, {0.75f, -1, 0.5f}};
  const int32_t on[1] = {1};
  gwDIResult r[1]{};
  gModDIModelSegments(nullptr, model, segs, on, 1, r);
  gModGetStampCoords(&u, &v);
  EXPECT_EQ(u, 0.0f);
  // Naming a texture to write to turns stamping on, and the same segment that left the coordinates
  // at zero now records them.
  gModSetWriteTextureMap(&tex);
  // The earlier call stored a hit in this result, so the count goes back to zero before it is used
  // again.
  r[0].count = 0;
  gModDIModelSegments(nullptr, model, segs, on, 1, r);
  gModGetStampCoords(&u, &v);
  EXPECT_NEAR(u, 0.75f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
}

}  // namespace
