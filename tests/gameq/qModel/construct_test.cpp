// Model records: the store, polygon construction and its refusals, texture
// coordinates, material groups, copying, bounds and the per-model setters.
#include <gtest/gtest.h>

#include <cmath>

#include "model_support.h"

namespace {

using modtest::flat;
using modtest::ModelTest;
using modtest::Poly;

// Fixture giving each test a started store, one flat material and one empty model, which is the
// first record taken from the store and so has index 0.
class Models : public ModelTest {
 protected:
  // The base set-up has to run first, because gModNewModel returns null while the store is
  // stopped. If the assertion fails here, googletest skips the test body, so the bodies use model
  // without checking it.
  void SetUp() override {
    ModelTest::SetUp();
    mat = flat(100, 100, 100);
    model = gModNewModel();
    ASSERT_NE(model, nullptr);
  }
  // Counts that a refused polygon must leave as they were.
  struct Counts {
    int32_t polygons, vertices, normals, morphs;
    bool operator==(const Counts&) const = default;
  };
  // Taken before and after a refused call and compared as a whole, so a leftover vertex or normal
  // shows up even when no polygon was added.
  Counts counts() const {
    return {model->polygonCount, model->vertexCount, model->normalCount, model->morphCount};
  }
  QMaterial* mat = nullptr;
  QModel3D* model = nullptr;
};

// A regular polygon of n vertices in the x-z plane.
Poly ring(int n, float radius = 10, float y = 0) {
  // The angle runs backwards from the +x axis, which winds the ring so that its right-hand normal
  // points to +y, like the hand-written triangles below. With n = 4 the corners are +x, -z, -x,
  // +z.
  Poly p;
  for (int i = 0; i < n; ++i) {
    const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    p.pos.push_back({radius * std::cos(a), y, radius * std::sin(a)});
  }
  return p;
}

// SetUp took the first record, so the loop starts at 1 and uses up the rest of the block; the next
// call then has to open a second one. gModGetModelCount reports capacity, two whole blocks, while
// gModGetUsedModelCount reports records in use, one block plus one.
TEST_F(Models, NewRecordsComeFromBlocksWithAFreeList) {
  EXPECT_EQ(model->flags, kQModDynamicLight | kQModFogged);
  EXPECT_EQ(gModModelIndex(model), 0);
  EXPECT_EQ(gModGetModelCount(), kQModBlockSize);
  for (int i = 1; i < kQModBlockSize; ++i) gModNewModel();
  QModel3D* next = gModNewModel();
  EXPECT_EQ(gModModelIndex(next), kQModBlockSize);
  EXPECT_EQ(gModGetModelCount(), 2 * kQModBlockSize);
  EXPECT_EQ(gModGetUsedModelCount(), kQModBlockSize + 1);
  EXPECT_EQ(gModModelAt(kQModBlockSize), next);
  EXPECT_EQ(gModModelAt(-1), nullptr);
  EXPECT_EQ(gModModelIndex(nullptr), -1);
  // A freed record is the next one taken.
  QModel3D* third = gModModelAt(3);
  // The freed record sits in the middle of the first block while the second block still has unused
  // records, so getting it back shows that the free list is consulted first.
  EXPECT_EQ(gModFreeModel(third), 0);
  EXPECT_EQ(gModNewModel(), third);
}

// The result codes tell the outcomes apart: 0 for freed, 1 for a record that is still in use or
// already free, 5 for null. A refused free must leave the polygons untouched, while a successful
// one resets their count.
TEST_F(Models, FreeingRefusesBoundModels) {
  modtest::groundSquare(0, 1, 0, mat).add(model);
  gModAddUse(model);
  EXPECT_EQ(gModGetUseCount(model), 1);
  EXPECT_EQ(gModFreeModel(model), 1);
  EXPECT_EQ(model->polygonCount, 1);
  // With the only use dropped the count is back at zero, and the same call that was refused above
  // goes through.
  gModDropUse(model);
  EXPECT_EQ(gModFreeModel(model), 0);
  EXPECT_EQ(model->polygonCount, 0);
  EXPECT_EQ(gModFreeModel(model), 1);  // already free
  EXPECT_EQ(gModFreeModel(nullptr), 5);
  EXPECT_EQ(gModGetUsedModelCount(), 0);
}

TEST_F(Models, NoRecordWhileStopped) {
  gModStop();
  EXPECT_EQ(gModNewModel(), nullptr);
}

// A plain test without the fixture, since the store has to be set up inside the child process that
// is expected to die.
TEST(ModelStoreDeath, ExhaustionAbortsWithAFailureCode) {
  // The threadsafe style runs the test program again for the child instead of just forking, so the
  // child inherits no prepared store.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the limit at one block, the loop asks for one record more than fits: kQModBlockSize calls
  // succeed and the last one aborts. Both the exit code and the text written to stderr have to
  // match.
  EXPECT_EXIT(
      {
        PlatTestOptions options;
        platTestBegin(options);
        gModInit();
        gModStart();
        gModTestLimitModelBlocks(1);
        for (int i = 0; i <= kQModBlockSize; ++i) gModNewModel();
      },
      ::testing::ExitedWithCode(kQModAbortExitCode), "This program must Abort\\..*ABORT\\.  Shutting down");
}

TEST_F(Models, AddsAndRefusesPolygons) {
  // The result is 0 when the polygon went in whole, 1 when it was refused and 2 when it went in as
  // several pieces. A cut polygon of n vertices starts with four, and each further piece takes up
  // to two new ones, so 57 vertices give 27 quads and a closing triangle, 28 pieces.
  struct Case {
    const char* name;
    Poly poly;
    int result;
    int32_t polygonsAdded;
  } cases[] = {
      {"triangle", ring(3), 0, 1},
      {"planar quad", ring(4), 0, 1},
      {"two vertices", ring(2), 1, 0},
      {"57 vertices go in pieces of four", ring(57), 2, 28},
      {"58 vertices", ring(58), 1, 0},
      {"48 vertices stay whole", ring(48), 0, 1},
      {"three points on a line", Poly{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, 1, 0},
      {"bent quad", Poly{{{0, 0, 0}, {0, 0, 1}, {1, 0.1f, 1}, {1, 0, 0}}}, 2, 2},
  };
  for (Case& c : cases) {
    // Starting every case from an emptied record makes the counts below belong to that case alone.
    gModFreeModel(model);
    model = gModNewModel();
    c.poly.mats = {mat};
    EXPECT_EQ(c.poly.add(model), c.result) << c.name;
    EXPECT_EQ(model->polygonCount, c.polygonsAdded) << c.name;
    // A refusal must also take back vertices, not just the polygon, or failed calls would eat into
    // the model's vertex limit.
    if (c.polygonsAdded == 0) {
      EXPECT_EQ(model->vertexCount, 0) << c.name;
    }
  }
}

// The third vertex is raised by 0.1, so the four points share no plane. Both triangles start at
// vertex 0 and meet along the edge from 0 to 2, keeping the original winding.
TEST_F(Models, BentQuadBecomesAFanOfTriangles) {
  Poly p{{{0, 0, 0}, {0, 0, 1}, {1, 0.1f, 1}, {1, 0, 0}}};
  p.mats = {mat};
  ASSERT_EQ(p.add(model), 2);
  EXPECT_EQ(modtest::indicesOf(&model->polygons[0]), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(modtest::indicesOf(&model->polygons[1]), (std::vector<int32_t>{0, 2, 3}));
}

// Counting from 0, piece k holds the indices 0, 2k+1, 2k+2 and 2k+3, so the last one, piece 23,
// ends at 47, 48, 49. The vertex count stays at 50 because neighbouring pieces reuse their common
// vertices.
TEST_F(Models, LongPolygonsShareVertexZero) {
  Poly p = ring(50);
  p.mats = {mat};
  ASSERT_EQ(p.add(model), 2);
  ASSERT_EQ(model->polygonCount, 24);
  EXPECT_EQ(modtest::indicesOf(&model->polygons[0]), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(modtest::indicesOf(&model->polygons[1]), (std::vector<int32_t>{0, 3, 4, 5}));
  EXPECT_EQ(modtest::indicesOf(&model->polygons[23]), (std::vector<int32_t>{0, 47, 48, 49}));
  EXPECT_EQ(model->vertexCount, 50);
  // 51 vertices: the last piece is a triangle.
  gModFreeModel(model);
  model = gModNewModel();
  // One vertex more leaves a single new one for piece 24, which closes with 0, 49, 50.
  Poly odd = ring(51);
  odd.mats = {mat};
  ASSERT_EQ(odd.add(model), 2);
  ASSERT_EQ(model->polygonCount, 25);
  EXPECT_EQ(modtest::indicesOf(&model->polygons[24]), (std::vector<int32_t>{0, 49, 50}));
}

// Removing a vertex has to remove its normal, colour and texture coordinates at the same position.
// If one of these lists kept its entry, later corners would carry their neighbour's data.
TEST_F(Models, ColinearVerticesGoWithAllTheirData) {
  // A square with an extra vertex in the middle of one side, at each place.
  for (int at = 1; at <= 3; ++at) {
    gModFreeModel(model);
    model = gModNewModel();
    std::vector<QVec3> corners = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    Poly p;
    for (int k = 0; k < 4; ++k) {
      if (k == at) {
        const QVec3& a = corners[k - 1];
        const QVec3& b = corners[k];
        p.pos.push_back({(a.x + b.x) / 2, 0, (a.z + b.z) / 2});
        // The extra vertex is marked by a normal with z = 0.5 and a colour starting with 1, where
        // real corners have 0 and 9, so a survivor can be recognised in either list.
        p.normals.push_back({0, 1, 0.5f});
        p.uv.resize(1);
        p.colors.push_back({1, 2, 3});
      }
      p.pos.push_back(corners[k]);
      p.normals.push_back({0, 1, 0});
      p.colors.push_back({9, 9, 9});
    }
    // Coordinates are filled in once the final order is known: vertex k gets u = k/8, so the extra
    // one has at/8, for example 0.25 when at is 2. The values stay below 1, so the shift by whole
    // numbers does not disturb them.
    p.uv = {{}};
    for (size_t k = 0; k < p.pos.size(); ++k) p.uv[0].push_back({static_cast<float>(k) / 8, 0.5f});
    p.mats = {mat};
    // Four real corners plus the extra one: only the extra one goes.
    ASSERT_EQ(p.add(model), 0) << at;
    const QPolygon* q = &model->polygons[0];
    ASSERT_EQ(gModPolyVertexCount(q), 4) << at;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(model->normals[q->normalIndices[k]].z, 0.0f) << at;
      EXPECT_EQ(q->colors[k].x, 9.0f) << at;
      EXPECT_NE(q->layerCoords[0][k].u, static_cast<float>(at) / 8) << at;
    }
  }
}

// Dropping a vertex is not a failure in itself: the first polygon still returns 0, as a triangle.
// Four points on one line have no area whatever is dropped, so that polygon is refused and leaves
// no trace.
TEST_F(Models, ColinearTriangleAfterRemovalIsDiscarded) {
  // Vertex 1 lies between its neighbours: a triangle remains.
  Poly p{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}}};
  p.mats = {mat};
  EXPECT_EQ(p.add(model), 0);
  EXPECT_EQ(gModPolyVertexCount(&model->polygons[0]), 3);
  Poly flatLine{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}};
  flatLine.mats = {mat};
  const auto before = counts();
  EXPECT_EQ(flatLine.add(model), 1);
  EXPECT_TRUE(counts() == before);
}

// The first vertex of b is off by 0.0009 and 0.0005 and still lands on vertex 1, and its last
// lands on vertex 2. Only (1, 0, 1) is new and becomes vertex 3, hence the indices 1, 3, 2.
TEST_F(Models, WeldsCloseVertices) {
  Poly a{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  Poly b{{{0.0009f, 0, 1.0005f}, {1, 0, 1}, {1.0002f, 0, 0}}};
  a.mats = b.mats = {mat};
  a.add(model);
  b.add(model);
  EXPECT_EQ(model->vertexCount, 4);
  EXPECT_EQ(modtest::indicesOf(&model->polygons[1]), (std::vector<int32_t>{1, 3, 2}));
  // Under the tighter tolerance an offset of 0.0009 no longer matches vertex 0, so c brings three
  // new vertices and the count goes from 4 to 7.
  gModSetWeldTolerance(0.0001f);
  Poly c{{{0.0009f, 0, 0}, {0, 0, 5}, {5, 0, 0}}};
  c.mats = {mat};
  c.add(model);
  EXPECT_EQ(model->vertexCount, 7);
}

// The triangles stand 10 units apart so that none of their corners weld, and 307 times 3 makes
// 921. From there a polygon is refused if it needs even one new vertex.
TEST_F(Models, VertexLimitRefusesWholePolygonsAndKeepsNothing) {
  // 307 separate triangles fill 921 vertices.
  for (int i = 0; i < 307; ++i) {
    const float x = static_cast<float>(i) * 10;
    Poly p{{{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}}};
    p.mats = {mat};
    ASSERT_EQ(p.add(model), 0);
  }
  ASSERT_EQ(model->vertexCount, 921);
  const auto before = counts();
  Poly fresh{{{0, 5, 0}, {0, 5, 1}, {1, 5, 0}}};
  fresh.mats = {mat};
  EXPECT_EQ(fresh.add(model), 1);
  EXPECT_TRUE(counts() == before);
  // One new vertex is one too many as well.
  Poly oneNew{{{0, 0, 0}, {0, 0, 1}, {0.5f, 0, 7}}};
  oneNew.mats = {mat};
  EXPECT_EQ(oneNew.add(model), 1);
  EXPECT_TRUE(counts() == before);
  // Long polygons cut into pieces come back out whole.
  Poly longOne = ring(50, 3, 9);
  longOne.mats = {mat};
  EXPECT_EQ(longOne.add(model), 1);
  EXPECT_TRUE(counts() == before);
  // Polygons of existing vertices still fit.
  Poly reuse{{{0, 0, 0}, {0, 0, 1}, {11, 0, 0}}};
  reuse.mats = {mat};
  EXPECT_EQ(reuse.add(model), 0);
  EXPECT_EQ(model->vertexCount, 921);
}

// Every triangle reuses the same three vertices, so the normal count alone reaches 921. The step
// of 0.001 in x keeps the normals of successive triangles distinct.
TEST_F(Models, NormalLimitRefusesToo) {
  for (int i = 0; i < 307; ++i) {
    Poly p{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
    const float s = static_cast<float>(i) * 0.001f;
    p.normals = {{s, 1, 0}, {s, 1, 0.5f}, {s, 1, 0.25f}};
    p.mats = {mat};
    ASSERT_EQ(p.add(model), 0);
  }
  ASSERT_EQ(model->normalCount, 921);
  const auto before = counts();
  Poly p{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  // The three corners share one normal that is not stored yet, and that single addition is enough
  // for a refusal.
  p.normals = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
  p.mats = {mat};
  EXPECT_EQ(p.add(model), 1);
  EXPECT_TRUE(counts() == before);
}

// The whole part of the smallest u and v is subtracted from the entire polygon, so the differences
// between vertices survive. Here the smallest are 2.25 and 5.5, giving a shift of 2 and 5, and
// vertex 1 goes from (3.25, 6.75) to (1.25, 1.75).
TEST_F(Models, TexturedCoordinatesAreShiftedAndQuantised) {
  QTextureEntry tex{};
  QMaterial* t = modtest::textured(&tex);
  Poly p{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  p.uv = {{{2.25f, 5.75f}, {3.25f, 6.75f}, {2.75f, 5.5f}}};
  p.mats = {t};
  ASSERT_EQ(p.add(model), 0);
  const QTexCoord* c = model->polygons[0].layerCoords[0];
  EXPECT_EQ(c[0].u, 0.25f);
  EXPECT_EQ(c[0].v, 0.75f);
  EXPECT_EQ(c[1].u, 1.25f);
  EXPECT_EQ(c[1].v, 1.75f);
  EXPECT_EQ(c[2].u, 0.75f);
  EXPECT_EQ(c[2].v, 0.5f);
  Poly q{{{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}};
  // Textured coordinates are rounded to steps of 1/256: 0.3 times 256 is 76.8, which becomes 77.
  // The quarters used above already lie on that grid.
  q.uv = {{{0.3f, 0}, {0, 0}, {0, 0}}};
  q.mats = {t};
  q.add(model);
  EXPECT_EQ(model->polygons[1].layerCoords[0][0].u, 77.0f / 256.0f);
  // An untextured layer is shifted but not put on the grid.
  Poly r{{{0, 2, 0}, {0, 2, 1}, {1, 2, 0}}};
  r.uv = {{{1.3f, 0}, {1.5f, 0}, {2, 0}}};
  r.mats = {mat};
  r.add(model);
  EXPECT_FLOAT_EQ(model->polygons[2].layerCoords[0][0].u, 0.3f);
}

// The first three corners map x to u and z to v. The fourth lies at x = 0, z = 1, so its given (5,
// 5) is replaced by (0, 1).
TEST_F(Models, TexturedQuadsAreFittedToTheirFirstTriangle) {
  QTextureEntry tex{};
  QMaterial* t = modtest::textured(&tex);
  Poly p{{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}};
  p.uv = {{{0, 0}, {1, 0}, {1, 1}, {5, 5}}};
  p.mats = {t};
  ASSERT_EQ(p.add(model), 0);
  const QTexCoord* c = model->polygons[0].layerCoords[0];
  EXPECT_FLOAT_EQ(c[3].u, 0.0f);
  EXPECT_FLOAT_EQ(c[3].v, 1.0f);
}

// Polygons with a cycled material come first, in a group each; the others follow, grouped in the
// order their materials first appear. Within a group the original order is kept.
TEST_F(Models, CompactingGroupsPolygonsByMaterial) {
  QMaterial* a = flat(1, 0, 0);
  QMaterial* b = flat(2, 0, 0);
  QMaterial* cyc = flat(3, 0, 0);
  gModMakeCycledMaterial(cyc, 2);
  QMaterial* order[] = {a, b, cyc, a, b, cyc, a};
  for (int i = 0; i < 7; ++i) {
    Poly p = modtest::groundSquare(0, 1, static_cast<float>(i), order[i]);
    // The priority serves as a name tag: it travels with the polygon, so the order after
    // compacting can be read back from it.
    p.priority = i;
    p.add(model);
  }
  ASSERT_EQ(gModCompactMaterials(model), 4);
  std::vector<int> priorities;
  for (int i = 0; i < 7; ++i) priorities.push_back(model->polygons[i].priority);
  EXPECT_EQ(priorities, (std::vector<int>{2, 5, 0, 3, 6, 1, 4}));
  struct Want {
    QMaterial* m;
    uint32_t count;
    int first;
  } want[] = {{cyc, 1, 0}, {cyc, 1, 1}, {a, 3, 2}, {b, 2, 5}};
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(model->groups[g].material, want[g].m) << g;
    EXPECT_EQ(model->groups[g].polygonCount, want[g].count) << g;
    EXPECT_EQ(model->groups[g].first, &model->polygons[want[g].first]) << g;
  }
  QModel3D* empty = gModNewModel();
  EXPECT_EQ(gModCompactMaterials(empty), 0);
}

// The materials have equal contents but are separate records, and grouping goes by record, so 1100
// polygons give 1100 groups.
TEST_F(Models, ManyDistinctMaterialsStillGroup) {
  QMaterial t = modtest::flatTemplate(0, 0, 0);
  for (int i = 0; i < 1100; ++i) {
    QModel3D* m = model;
    // The polygons are built by hand, bypassing gModAddPolygon, with just the one layer and
    // material that grouping needs. The array may move when it grows, so the returned pointer has
    // to be stored before the new slot is cleared.
    m->polygons = gModGrow(m->polygons, m->polygonCount + 1);
    std::memset(static_cast<void*>(&m->polygons[m->polygonCount]), 0, sizeof(QPolygon));
    QPolygon* p = &m->polygons[m->polygonCount++];
    p->layerCount = 1;
    p->layerMaterials = gModAllocZero<QMaterial*>(1);
    p->layerMaterials[0] = gModAddMaterial(&t);
  }
  EXPECT_EQ(gModCompactMaterials(model), 1100);
}

// With copyMaterials at 0 both materials are shared. With it at 1 both are copied, unless
// onlyInstance is set as well, in which case the writable one is copied and the plain one stays
// shared.
TEST_F(Models, CopiesShareOrCopyMaterials) {
  QMaterial* plain = flat(1, 1, 1);
  QTextureEntry tex{};
  QMaterial* writable = modtest::textured(&tex, kQMatWritable);
  Poly p = modtest::groundSquare(0, 1, 0, plain);
  p.property = true;
  p.twoSided = true;
  p.add(model);
  p = modtest::groundSquare(0, 1, 1, writable);
  p.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  p.add(model);
  p = modtest::groundSquare(0, 1, 2, plain);
  p.add(model);
  // Compacting brings the two plain polygons together as 0 and 1 and moves the writable one to
  // index 2, the order that the checks below rely on.
  gModCompactMaterials(model);
  model->flags |= kQModMorph;

  struct Case {
    int copyMaterials, onlyInstance;
    bool plainShared, writableShared;
  } cases[] = {{0, 0, true, true}, {1, 0, false, false}, {1, 1, true, false}};
  for (const Case& c : cases) {
    QModel3D* copy = gModCopyModel(model, c.copyMaterials, c.onlyInstance);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->useCount, 0);
    EXPECT_EQ(copy->flags, model->flags & 0x1F);
    ASSERT_EQ(copy->polygonCount, 3);
    EXPECT_EQ(copy->vertexCount, model->vertexCount);
    EXPECT_NE(copy->vertices, model->vertices);
    EXPECT_EQ(gModPolyMaterial(&copy->polygons[0]) == plain, c.plainShared);
    EXPECT_EQ(gModPolyMaterial(&copy->polygons[2]) == writable, c.writableShared);
    // One copy per distinct material within a call.
    EXPECT_EQ(gModPolyMaterial(&copy->polygons[0]), gModPolyMaterial(&copy->polygons[1]));
    EXPECT_EQ(copy->polygons[0].flags, (model->polygons[0].flags & ~kQPolyProperty));
    EXPECT_EQ(copy->polygons[2].layerCoords[0][2].u, 1.0f);
    ASSERT_EQ(copy->groupCount, model->groupCount);
    for (int g = 0; g < copy->groupCount; ++g) {
      // Group pointers must lead into the copy's own polygon array, so they are compared as
      // offsets. Pointers carried over unchanged would still refer to the source model.
      EXPECT_EQ(copy->groups[g].first - copy->polygons, model->groups[g].first - model->polygons);
      EXPECT_EQ(copy->groups[g].material, gModPolyMaterial(copy->groups[g].first));
    }
  }
  EXPECT_EQ(gModCopyModel(nullptr, 0, 0), nullptr);
}

// The box holds the three minima and then the three maxima. Half the extents are 2, 1 and 3, which
// gives the radius checked here, with some slack.
TEST_F(Models, BoundsByKind) {
  Poly p{{{-1, 0, -5}, {-1, 2, 1}, {3, 2, 1}}};
  p.mats = {mat};
  p.add(model);
  float box[6] = {};
  gModComputeBounds(model, box);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-1, 0, -5, 3, 2, 1}));
  EXPECT_FLOAT_EQ(model->centre.y, 1.0f);
  EXPECT_NEAR(model->radius, std::sqrt(4.0f + 1.0f + 9.0f), 0.25f);

  // A facade gets a box centred on the origin. Both horizontal axes take the largest x or z
  // distance, 5, and y takes its own, 2; in mode 2 the height is widened to 5 as well.
  gModSetModelKind(model, kQModKindFacade);
  gModComputeBounds(model, box);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-5, -2, -5, 5, 2, 5}));
  model->facadeMode = 2;
  gModComputeBounds(model, box);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-5, -5, -5, 5, 5, 5}));

  // For points the caller's box is input: it comes back unchanged and the centre is derived from
  // it, (1 + 2) / 2 = 1.5.
  float kept[6] = {1, 1, 1, 2, 2, 2};
  gModSetModelKind(model, kQModKindPoints);
  gModComputeBounds(model, kept);
  EXPECT_EQ(std::vector<float>(kept, kept + 6), (std::vector<float>{1, 1, 1, 2, 2, 2}));
  EXPECT_FLOAT_EQ(model->centre.x, 1.5f);

  // Morph targets widen the box.
  gModSetModelKind(model, kQModKindOrdinary);
  // With no keep list and a minimum use of 0 every vertex is displaced by 10 in y, so the top
  // moves from 2 to 12.
  gModSetMorphVertices(model, 10, nullptr, 0, 0);
  gModComputeBounds(model, box);
  EXPECT_EQ(box[4], 12.0f);
}

// Both models start out sharing mat. The tint gives this model a different material record, so mat
// and the other model keep their colour, and the textured polygon keeps its material.
TEST_F(Models, TintRecoloursOnlyThisModel) {
  QModel3D* other = gModNewModel();
  modtest::groundSquare(0, 1, 0, mat).add(model);
  modtest::groundSquare(0, 1, 0, mat).add(other);
  QTextureEntry tex{};
  Poly withCoords = modtest::groundSquare(0, 1, 1, modtest::textured(&tex));
  withCoords.uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  withCoords.add(model);
  QMaterial* texturedBefore = gModPolyMaterial(&model->polygons[1]);
  ASSERT_EQ(gModSetModelTint(model, 200), 0);
  QMaterial* tinted = gModPolyMaterial(&model->polygons[0]);
  EXPECT_NE(tinted, mat);
  EXPECT_EQ(tinted->color[0], 200.0f);
  EXPECT_EQ(tinted->color[1], 0.0f);
  EXPECT_EQ(tinted->packedColor >> 8, 200);
  EXPECT_EQ(tinted->params[0], 1.0f);
  EXPECT_EQ(mat->color[0], 100.0f);
  EXPECT_EQ(gModPolyMaterial(&other->polygons[0]), mat);
  EXPECT_EQ(gModPolyMaterial(&model->polygons[1]), texturedBefore);
  // Groups hold their own material pointer, which has to follow the replacement made in the
  // polygons.
  EXPECT_EQ(model->groups[0].material, gModPolyMaterial(model->groups[0].first));
}

// With 0, two layers that shared a material still share its replacement; with 1 each layer gets a
// record of its own. The colour is carried over in both steps.
TEST_F(Models, RelinkGivesTheModelItsOwnMaterials) {
  Poly p = modtest::groundSquare(0, 1, 0, mat);
  p.mats = {mat, mat};
  p.uv = {{}, {}};
  p.add(model);
  gModRelinkMaterials(model, 0);
  QPolygon* q = &model->polygons[0];
  EXPECT_NE(q->layerMaterials[0], mat);
  EXPECT_EQ(q->layerMaterials[0], q->layerMaterials[1]);
  gModRelinkMaterials(model, 1);
  EXPECT_NE(q->layerMaterials[0], q->layerMaterials[1]);
  EXPECT_EQ(q->layerMaterials[0]->color[0], 100.0f);
}

TEST_F(Models, InstanceState) {
  modtest::groundSquare(0, 1, 0, mat).add(model);
  EXPECT_EQ(gModHasInstanceState(model), 0);
  EXPECT_EQ(gModHasInstanceState(nullptr), 0);
  // Each flag is cleared again before the next is set, so every one is shown to be enough by
  // itself. It also leaves the flags clean for the writable material tested last.
  for (uint32_t flag : {kQModWorldTextures, kQModMorph, kQModScroll}) {
    model->flags |= flag;
    EXPECT_EQ(gModHasInstanceState(model), 1) << flag;
    model->flags &= ~flag;
  }
  QTextureEntry tex{};
  Poly w = modtest::groundSquare(0, 1, 1, modtest::textured(&tex, kQMatWritable));
  w.add(model);
  EXPECT_EQ(gModHasInstanceState(model), 1);
}

TEST_F(Models, PerModelSetters) {
  for (int i = 0; i < 3; ++i) modtest::groundSquare(0, 1, static_cast<float>(i), mat).add(model);
  gModSetPriority(model, 10);
  EXPECT_EQ(model->polygons[2].priority, 10);
  EXPECT_EQ(gModSetShowBackFace(model, 1), 3);
  EXPECT_TRUE(model->polygons[1].flags & kQPolyTwoSided);
  gModSetShowBackFace(model, 0);
  EXPECT_FALSE(model->polygons[1].flags & kQPolyTwoSided);
  // The return value is the flags as they were before the call, so dynamic light still appears in
  // it although it has just been switched off.
  EXPECT_EQ(gModSetLightingFlag(model, 0), kQModDynamicLight | kQModFogged);
  EXPECT_EQ(model->flags, kQModFogged);

  const QVec3 two[2] = {{1, 1, 1}, {2, 2, 2}};
  // This call hands out colours by vertex: vertex 0 gets the first and vertex 3 the second.
  gModSetPolygonColor(model, 1, two, 2);
  EXPECT_EQ(model->polygons[1].colors[0].x, 1.0f);
  EXPECT_EQ(model->polygons[1].colors[3].x, 2.0f);
  gModSetPolygonColor(model, 5, two, 2);  // past the end: nothing
  // With -1 for both indices the colours are handed out by polygon instead: polygon 0 is filled
  // with the first, and polygon 2 gets the second, so the list does not wrap round.
  gModSetPolygonColors(model, -1, -1, two, 2);
  EXPECT_EQ(model->polygons[0].colors[3].x, 1.0f);
  EXPECT_EQ(model->polygons[2].colors[0].x, 2.0f);
  qModFree(model->polygons[0].colors);
  // The pointer is cleared after the free so that the setter sees a polygon without colours and
  // has to allocate them; one colour then serves for the other vertices too.
  model->polygons[0].colors = nullptr;
  gModSetPolygonColor(model, 0, two, 1);
  ASSERT_NE(model->polygons[0].colors, nullptr);
  EXPECT_EQ(model->polygons[0].colors[2].x, 1.0f);
}

// A vertex is displaced when it is not in the keep list and is used at least as often as the last
// argument says. Here that leaves vertex 1: 0 and 3 are used once, and 2 is listed.
TEST_F(Models, MorphVerticesKeepListedAndLittleUsedOnes) {
  Poly a{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  Poly b{{{0, 0, 1}, {1, 0, 1}, {1, 0, 0}}};
  a.mats = b.mats = {mat};
  a.add(model);
  b.add(model);  // vertices 1 and 2 are used twice
  const int32_t keep[] = {2};
  gModSetMorphVertices(model, 3, keep, 1, 2);
  ASSERT_EQ(model->morphCount, 4);
  EXPECT_TRUE(model->flags & kQModMorph);
  EXPECT_EQ(model->morphWeight, 1.0f);
  EXPECT_EQ(model->morphs[0].y, 0.0f);  // used once
  EXPECT_EQ(model->morphs[1].y, 3.0f);
  EXPECT_EQ(model->morphs[2].y, 0.0f);  // listed
  EXPECT_EQ(model->morphs[3].y, 0.0f);
}

// Vertices are matched by position and displacement together. The repeated call therefore adds
// nothing, while the unmoved target reuses vertices 1 and 2 and needs a new one at the origin.
TEST_F(Models, MorphTargetsMakeTheirOwnVertices) {
  const QVec3 pos[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const QVec3 target[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  QMaterial* mats[1] = {mat};
  ASSERT_EQ(gModAddPolygon(model, 3, pos, nullptr, nullptr, 1, target, 1, mats, 0, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(gModAddPolygon(model, 3, pos, nullptr, nullptr, 1, target, 1, mats, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(model->vertexCount, 3);
  EXPECT_EQ(model->morphCount, 3);
  EXPECT_EQ(model->morphs[0].y, 1.0f);
  const QVec3 still[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  ASSERT_EQ(gModAddPolygon(model, 3, pos, nullptr, nullptr, 1, still, 1, mats, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(model->vertexCount, 4);  // vertex 0 differs by its displacement
}

TEST_F(Models, CyclesThroughAModel) {
  EXPECT_EQ(gModSetCycleTexture(nullptr, 2), -1);
  modtest::groundSquare(0, 1, 0, mat).add(model);
  modtest::groundSquare(0, 1, 1, mat).add(model);
  // The cycle is attached to mat itself, not to a copy, so both polygons run through the same
  // state.
  ASSERT_EQ(gModSetCycleTexture(model, 3), 0);
  ASSERT_NE(mat->cycle, nullptr);
  EXPECT_EQ(model->groupCount, 2);  // cycled polygons are groups of their own
  // The material ends up pointing at these entries, so they have to outlive the stepping below.
  QTextureEntry f[3]{};
  for (QTextureEntry& e : f) EXPECT_EQ(gModAddCycleTexture(model, &e), 1);
  EXPECT_EQ(gModSetCycleLoop(model, 1), 1);
  EXPECT_EQ(gModSetCycleSpeed(model, 6), 1);
  EXPECT_EQ(mat->cycle->speed, 6.0f);
  // At speed 6 a step of 7 moves on by one texture, and the step of -4 afterwards returns to the
  // first one.
  EXPECT_EQ(gModStepCycles(model, 7), 1);
  EXPECT_EQ(mat->texture, &f[1]);
  EXPECT_EQ(mat->cycle->position, 1.0f);
  EXPECT_EQ(gModStepCycles(model, -4), 0);
  EXPECT_EQ(mat->texture, &f[0]);
  gModStepCycles(model, 2);
  gModResetCycles(model);
  EXPECT_EQ(mat->texture, &f[0]);
  EXPECT_EQ(mat->cycle->position, 0.0f);
  // A null model is tolerated here and gives 0, unlike gModSetCycleTexture, which reports it as
  // -1.
  EXPECT_EQ(gModStepCycles(nullptr, 3), 0);
  EXPECT_EQ(gModSetCycleLoop(nullptr, 1), 0);
}

}  // namespace
