// The polygon merger on small meshes whose strips are known, layer folding,
// and the expander.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "model_support.h"

namespace {

using modtest::flat;
using modtest::indicesOf;
using modtest::ModelTest;
using modtest::rawPolygon;
using modtest::rawVertices;
using V = std::vector<int32_t>;

// Every test starts with an empty model of 32 vertices and one shared material, so polygons differ
// only in what the test itself changes.
class PolygonMerger : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    mat = flat(50, 60, 70);
    model = gModNewModel();
    rawVertices(model, 32);
  }
  // Both limits are the largest int32, so only the merger's own rules can hold back a join. The
  // first is the vertex limit of a strip, which a later test lowers to 4.
  void merge() { gModMergePolygons(model, 0x7FFFFFFF, 0x7FFFFFFF); }
  QMaterial* mat = nullptr;
  QModel3D* model = nullptr;
};

// Triangles (0, 1, 2) and (2, 1, 3) with the given coordinates at vertices
// 1 and 2 of the second one (the first has (0, 0) at 1 and (1, 0) at 2).
void twoTriangles(QModel3D* m, QMaterial* mat, QTexCoord b1, QTexCoord b2) {
  // The shared edge runs from 1 to 2 here and from 2 to 1 in the other triangle, which is what two
  // neighbours with the same winding look like.
  rawPolygon(m, {0, 1, 2}, mat, {{0, 1}, {0, 0}, {1, 0}});
  // b2 comes before b1 because the coordinates follow the corners, and this triangle starts at
  // vertex 2.
  rawPolygon(m, {2, 1, 3}, mat, {b2, b1, {1, 1}});
}

TEST_F(PolygonMerger, TwoTrianglesJoinAcrossTheirEdge) {
  twoTriangles(model, mat, {0, 0}, {1, 0});
  merge();
  ASSERT_EQ(model->polygonCount, 1);
  const QPolygon* s = &model->polygons[0];
  EXPECT_TRUE(s->flags & kQPolyStrip);
  // Every second triangle of a strip is turned round: 0 1 2 3 stands for (0, 1, 2) and (2, 1, 3),
  // so both keep their winding.
  EXPECT_EQ(indicesOf(s), (V{0, 1, 2, 3}));
  EXPECT_TRUE(model->flags & kQModMerged);
  EXPECT_EQ(s->layerCoords[0][3].u, 1.0f);
  EXPECT_EQ(s->layerCoords[0][3].v, 1.0f);
  EXPECT_EQ(model->groupCount, 1);
}

TEST_F(PolygonMerger, WholeNumberOffsetsAreTakenUpUnlessTheTextureCannotWrap) {
  // Both shared corners are off by the same (1, 0): -1 against 0 and 0 against 1. A repeating
  // texture looks the same after a whole step, so the second triangle can be moved over to the
  // first.
  twoTriangles(model, mat, {-1, 0}, {0, 0});
  merge();
  ASSERT_EQ(model->polygonCount, 1);
  const QPolygon* s = &model->polygons[0];
  EXPECT_EQ(indicesOf(s), (V{0, 1, 2, 3}));
  EXPECT_EQ(s->layerCoords[0][3].u, 2.0f);  // B's (1, 1) moved by (1, 0)

  struct Case {
    const char* name;
    uint8_t imageFlags;
    uint16_t level;
  } cases[] = {{"alpha plane", kQImgFlagAlpha, 0xFF}, {"16-bit pixels", kQImgFlag16Bit, 0xFF}, {"level below 255", 0, 0x80}};
  for (const Case& c : cases) {
    modtest::TestTexture tex(4, 4, c.imageFlags);
    QMaterial t{};
    gModMaterialDefaults(&t);
    // The default level is replaced, not combined: ORing 0x80 into 0xFF would change nothing. The
    // first two cases keep 0xFF so that the image flag alone prevents the join.
    t.flags = static_cast<uint16_t>((t.flags & ~kQMatLevelMask) | kQMatTextured | c.level);
    t.texture = &tex.entry;
    QMaterial* alpha = gModAddMaterial(&t);
    QModel3D* m = gModNewModel();
    rawVertices(m, 4);
    twoTriangles(m, alpha, {-1, 0}, {0, 0});
    gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(m->polygonCount, 2) << c.name;
    gModFreeModel(m);
  }
}

TEST_F(PolygonMerger, OneMatchingVertexGivesALinkVertex) {
  struct Case {
    const char* name;
    QTexCoord b1, b2;
    // In 0 1 2 1 3 the vertex 1 appears twice, once with each triangle's coordinates. The extra
    // triangle (1, 2, 1) has no area, and (2, 1, 3) still starts at an even place, so its winding
    // holds. The second case does the same starting from the other triangle.
    V strip;
  } cases[] = {
      {"vertex 2 matches", {0.5f, 0.5f}, {1, 0}, {0, 1, 2, 1, 3}},
      {"vertex 1 matches", {0, 0}, {0.5f, 0.5f}, {3, 2, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    QModel3D* m = gModNewModel();
    rawVertices(m, 4);
    twoTriangles(m, mat, c.b1, c.b2);
    gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
    ASSERT_EQ(m->polygonCount, 1) << c.name;
    EXPECT_EQ(indicesOf(&m->polygons[0]), c.strip) << c.name;
    gModFreeModel(m);
  }
  // With a strip limit of four there is no room for the link vertex.
  QModel3D* m = gModNewModel();
  rawVertices(m, 4);
  twoTriangles(m, mat, {0.5f, 0.5f}, {1, 0});
  gModMergePolygons(m, 4, 0x7FFFFFFF);
  // The strip 0 1 2 1 3 needs five vertices, one more than allowed, so both triangles stay as they
  // were.
  EXPECT_EQ(m->polygonCount, 2);
}

TEST_F(PolygonMerger, PiecesSharingAVertexJoinOnlyWithAnEvenPiece) {
  rawPolygon(model, {1, 10, 11, 12}, mat);
  rawPolygon(model, {1, 20, 21}, mat);
  merge();
  ASSERT_EQ(model->polygonCount, 1);
  // The quad becomes the strip 11 12 10 1, and repeating vertex 1 leads into the triangle. That
  // triangle starts at place 4, an even one, so it is not turned round.
  EXPECT_EQ(indicesOf(&model->polygons[0]), (V{11, 12, 10, 1, 1, 20, 21}));

  QModel3D* m = gModNewModel();
  rawVertices(m, 32);
  rawPolygon(m, {1, 10, 11}, mat);
  rawPolygon(m, {1, 20, 21}, mat);
  gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
  // A first piece of three vertices would put the second triangle at place 3, an odd one, and
  // reverse its winding; the join is refused.
  EXPECT_EQ(m->polygonCount, 2);
}

TEST_F(PolygonMerger, DifferencesKeepPolygonsApart) {
  QMaterial* other = flat(1, 2, 3);
  // The unchanged pair would merge, so each case shows one property that must agree. The normal
  // and colour cases change corners 0 and 1, which are vertices 2 and 1, the whole shared edge:
  // with one corner still matching, a link vertex could join the pair.
  struct Case {
    const char* name;
    // The lambdas capture nothing so that they convert to a plain function pointer; the other
    // material therefore comes in as an argument.
    void (*change)(QPolygon* b, QMaterial* other);
  } cases[] = {
      {"priority", [](QPolygon* b, QMaterial*) { b->priority = 3; }},
      {"id set", [](QPolygon* b, QMaterial*) { b->idSet = QIdSet{1, {4, kQIdAny, kQIdAny}}; }},
      {"material", [](QPolygon* b, QMaterial* o) { b->layerMaterials[0] = o; }},
      {"two-sided", [](QPolygon* b, QMaterial*) { b->flags |= kQPolyTwoSided; }},
      {"property bit", [](QPolygon* b, QMaterial*) { b->flags |= kQPolyProperty; }},
      {"normal index", [](QPolygon* b, QMaterial*) { b->normalIndices[0] = b->normalIndices[1] = 5; }},
      {"colour", [](QPolygon* b, QMaterial*) { b->colors[0].x = b->colors[1].x = 250; }},
      {"no coordinates",
       [](QPolygon* b, QMaterial*) {
         // The layer's own array goes first, because the pointer to it is stored in the table
         // freed next.
         qModFree(b->layerCoords[0]);
         qModFree(b->layerCoords);
         b->layerCoords = nullptr;
       }},
      {"no normals",
       [](QPolygon* b, QMaterial*) {
         // The flag and the array must agree: with the flag left set, the polygon would claim
         // normals it no longer has.
         b->flags &= ~kQPolyNormals;
         qModFree(b->normalIndices);
         b->normalIndices = nullptr;
       }},
  };
  for (const Case& c : cases) {
    QModel3D* m = gModNewModel();
    rawVertices(m, 4);
    twoTriangles(m, mat, {0, 0}, {1, 0});
    c.change(&m->polygons[1], other);
    gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(m->polygonCount, 2) << c.name;
    gModFreeModel(m);
  }
}

TEST_F(PolygonMerger, FacadesAndPointModelsAreLeftAlone) {
  twoTriangles(model, mat, {0, 0}, {1, 0});
  for (uint32_t kind : {kQModKindFacade, kQModKindPoints}) {
    model->kind = kind;
    merge();
    EXPECT_EQ(model->polygonCount, 2);
    EXPECT_FALSE(model->flags & kQModMerged);
  }
  model->kind = kQModKindOrdinary;
  merge();
  // The strip was built while the model was ordinary. As a facade it is passed over by the
  // expander too, so the count stays at 1 instead of returning to 2.
  model->kind = kQModKindFacade;
  gModExpandStrips(model);
  EXPECT_EQ(model->polygonCount, 1);
}

TEST_F(PolygonMerger, ExpandingTurnsStripsIntoTriangles) {
  // Five vertices give three triangles, the middle one turned round: (0, 1, 2), (1, 3, 2), (2, 3,
  // 4).
  rawPolygon(model, {0, 1, 2, 3, 4}, mat, {}, true);
  // The repeated 7 makes two triangles without area, (6, 7, 7) and (7, 7, 8), which are dropped.
  // The last one starts at the odd place 3, so 7 8 9 comes out as (7, 9, 8).
  rawPolygon(model, {5, 6, 7, 7, 8, 9}, mat, {}, true);
  rawPolygon(model, {10, 11, 12}, mat, {}, true);
  model->flags |= kQModMerged;
  gModExpandStrips(model);
  std::set<V> triangles;
  for (int i = 0; i < model->polygonCount; ++i) {
    const QPolygon* p = &model->polygons[i];
    EXPECT_FALSE(p->flags & kQPolyStrip);
    EXPECT_EQ(p->layerCount, 1);
    triangles.insert(indicesOf(p));
  }
  // Three, two and one triangles. The count is checked besides the set, which would hide a
  // triangle produced twice.
  EXPECT_EQ(model->polygonCount, 6);
  EXPECT_EQ(triangles, (std::set<V>{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {5, 6, 7}, {7, 9, 8}, {10, 11, 12}}));
  EXPECT_FALSE(model->flags & kQModMerged);
}

TEST_F(PolygonMerger, ExpandingGivesEachLayerItsOwnTriangles) {
  QPolygon* p = rawPolygon(model, {0, 1, 2, 3}, mat, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, true);
  QMaterial* second = flat(9, 9, 9);
  // The layer tables were made for one layer and must both grow before index 1 is written; the
  // layer count is raised only when the second layer is complete.
  p->layerMaterials = gModGrow(p->layerMaterials, 2);
  p->layerMaterials[1] = second;
  p->layerCoords = gModGrow(p->layerCoords, 2);
  p->layerCoords[1] = gModAllocZero<QTexCoord>(4);
  p->layerCoords[1][3] = QTexCoord{0.5f, 0.25f};
  p->layerCount = 2;
  gModExpandStrips(model);
  // Two triangles times two layers: each layer becomes separate polygons with a single layer.
  ASSERT_EQ(model->polygonCount, 4);
  std::map<std::pair<QMaterial*, V>, QTexCoord> seen;
  for (int i = 0; i < model->polygonCount; ++i) {
    const QPolygon* q = &model->polygons[i];
    ASSERT_EQ(q->layerCount, 1);
    // Corner 1 is recorded because in the turned triangle (1, 3, 2) it is vertex 3, the one vertex
    // given coordinates other than zero in the second layer.
    seen[{q->layerMaterials[0], indicesOf(q)}] = q->layerCoords[0][1];
  }
  EXPECT_TRUE(seen.count({mat, V{0, 1, 2}}));
  EXPECT_TRUE(seen.count({second, V{0, 1, 2}}));
  EXPECT_TRUE(seen.count({mat, V{1, 3, 2}}));
  ASSERT_TRUE(seen.count({second, V{1, 3, 2}}));
  EXPECT_EQ((seen[{second, V{1, 3, 2}}].u), 0.5f);
}

TEST_F(PolygonMerger, AnOverlayFoldsIntoItsBaseAsASecondLayer) {
  modtest::TestTexture base(4, 4, 0), over(4, 4, kQImgFlagAlpha);
  QMaterial* baseMat = modtest::textured(&base.entry);
  QMaterial* overMat = modtest::textured(&over.entry);
  rawPolygon(model, {0, 1, 2, 3}, baseMat, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // The overlay lists the same ring starting at vertex 2, with u equal to 0.1 times the vertex
  // number. Folding must turn its coordinates to the base's order, or corner 0 would get 0.2
  // instead of 0.
  QPolygon* o = rawPolygon(model, {2, 3, 0, 1}, overMat, {{0.2f, 0.2f}, {0.3f, 0.3f}, {0.0f, 0.0f}, {0.1f, 0.1f}});
  o->flags &= ~kQPolyNormals;  // the overlay alone would not take part in joins
  merge();
  ASSERT_EQ(model->polygonCount, 1);
  const QPolygon* p = &model->polygons[0];
  ASSERT_EQ(p->layerCount, 2);
  EXPECT_EQ(p->layerMaterials[1], overMat);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(p->layerCoords[1][k].u, 0.1f * static_cast<float>(k)) << k;
}

// Oriented triangles of a model with strips expanded, each rotated so its
// smallest vertex index comes first.
std::multiset<V> orientedTriangles(QModel3D* m) {
  // A multiset, so that a triangle lost or drawn twice also shows in the comparison.
  std::multiset<V> out;
  for (int i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    V t = indicesOf(p);
    if (t.size() != 3 || t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    // Rotation keeps the winding: (2, 1, 3) becomes (1, 3, 2), which still differs from the
    // reversed triangle (1, 2, 3).
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.insert(t);
  }
  return out;
}

TEST_F(PolygonMerger, AGridOfTrianglesKeepsItsSurfaceAndWinding) {
  // A 5 x 4 grid of cells, each two triangles, some cells with their own
  // coordinates so that only part of the mesh can join.
  const int W = 5, H = 4;
  QModel3D* m = gModNewModel();
  rawVertices(m, (W + 1) * (H + 1));
  auto at = [&](int x, int z) { return z * (W + 1) + x; };
  auto uvOf = [](int x, int z) { return QTexCoord{0.25f * static_cast<float>(x), 0.25f * static_cast<float>(z)}; };
  for (int z = 0; z < H; ++z) {
    for (int x = 0; x < W; ++x) {
      const int a = at(x, z), b = at(x + 1, z), c = at(x + 1, z + 1), d = at(x, z + 1);
      // Half a unit is not a whole step, so an edge between a shifted and an unshifted cell does
      // not match. Both triangles of a cell share the shift and can still join along the diagonal.
      const QTexCoord shift = (x + z) % 3 == 0 ? QTexCoord{0.5f, 0} : QTexCoord{0, 0};
      auto uv = [&](int vx, int vz) {
        QTexCoord t = uvOf(vx, vz);
        return QTexCoord{t.u + shift.u, t.v};
      };
      rawPolygon(m, {a, d, c}, mat, {uv(x, z), uv(x, z + 1), uv(x + 1, z + 1)});
      rawPolygon(m, {a, c, b}, mat, {uv(x, z), uv(x + 1, z + 1), uv(x + 1, z)});
    }
  }
  const std::multiset<V> before = orientedTriangles(m);
  gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_LT(m->polygonCount, 2 * W * H);
  // Although the caller sets no limit, a strip never exceeds the merger's own maximum.
  for (int i = 0; i < m->polygonCount; ++i) EXPECT_LE(gModPolyVertexCount(&m->polygons[i]), kQModMaxStripVertices);
  gModExpandStrips(m);
  EXPECT_EQ(orientedTriangles(m), before);
  // Every corner of every triangle keeps its coordinates up to whole units.
  for (int i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    for (int k = 0; k < 3; ++k) {
      const int v = p->vertexIndices[k];
      // The vertex number gives back the grid place: with six vertices per row, vertex 8 is x = 2,
      // z = 1, so (0.5, 0.25) is expected.
      const QTexCoord want = uvOf(v % (W + 1), v / (W + 1));
      const float du = p->layerCoords[0][k].u - want.u, dv = p->layerCoords[0][k].v - want.v;
      // u is doubled because shifted cells are off by a half: an offset of 1.5 gives 3, a whole
      // number. v was never shifted and must be whole as it stands.
      EXPECT_NEAR(du * 2, std::round(du * 2), 1e-4f);
      EXPECT_NEAR(dv, std::round(dv), 1e-4f);
    }
  }
}

TEST_F(PolygonMerger, AGridOfQuadsKeepsItsSurface) {
  // Quads are drawn in whatever zigzag the strip gives them: compare areas
  // and facing rather than triangles.
  const int W = 4, H = 3;
  QModel3D* m = gModNewModel();
  m->vertices = gModGrow(m->vertices, (W + 1) * (H + 1));
  for (int z = 0; z <= H; ++z) {
    // Real positions are needed here, one unit apart, because the test measures area and facing.
    for (int x = 0; x <= W; ++x) m->vertices[z * (W + 1) + x] = QVec3{static_cast<float>(x), 0, static_cast<float>(z)};
  }
  m->vertexCount = (W + 1) * (H + 1);
  m->normals = gModGrow(m->normals, 1);
  m->normals[0] = QVec3{0, 1, 0};
  m->normalCount = 1;
  for (int z = 0; z < H; ++z) {
    for (int x = 0; x < W; ++x) {
      const int a = z * (W + 1) + x;
      // Each quad spans the texture from 0 to 1, so neighbours disagree on their shared edge by
      // exactly one unit, an offset the merger can take up.
      rawPolygon(m, {a, a + W + 1, a + W + 2, a + 1}, mat, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    }
  }
  gModMergePolygons(m, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_LT(m->polygonCount, W * H);
  gModExpandStrips(m);
  float area = 0;
  int triangles = 0;
  for (int i = 0; i < m->polygonCount; ++i) {
    const QPolygon* p = &m->polygons[i];
    ASSERT_EQ(gModPolyVertexCount(p), 3);
    const QVec3 a = m->vertices[p->vertexIndices[0]], b = m->vertices[p->vertexIndices[1]],
                c = m->vertices[p->vertexIndices[2]];
    // The y part of (b - a) x (c - a): every quad faces up.
    const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    // Positions are small whole numbers, so a triangle without area gives exactly 0 and needs no
    // tolerance.
    if (ny == 0) continue;
    EXPECT_GT(ny, 0) << i;
    area += ny / 2;
    ++triangles;
  }
  // Twelve quads make 24 triangles of half a unit each, 12 in all. Count and area together show
  // that no quad was lost or drawn twice.
  EXPECT_EQ(triangles, 2 * W * H);
  EXPECT_FLOAT_EQ(area, static_cast<float>(W * H));
}

TEST_F(PolygonMerger, TheMergeSwitch) {
  gModSetMergeEnable(1);
  EXPECT_EQ(gModGetMergeEnable(), 1);
  gModSetMergeEnable(0);
  EXPECT_EQ(gModGetMergeEnable(), 0);
}

}  // namespace
