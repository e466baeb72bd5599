// The Direct3D draw hook against recording video hooks: the opaque indexed
// list and the vertices it passes, strip and straddle triangle orders, fog
// states 1 and 2 with the packed fog factor, a group too large for one batch
// handed over in parts, the layer limit, opacity packing, points models,
// halos stepped once per frame, and static lights not baked while the node
// is still moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gcls.h"
#include "gmod_clip.h"
#include "gmod_cull.h"
#include "model_support.h"
#include "qrndr_2d.h"

namespace {

using modtest::ModelTest;

// The view is square with its centre at 8. With a scale of 8, one camera unit at depth 10 spans
// 0.8 pixels, the step behind the expected screen coordinates below.
constexpr int kSize = 16;

// The first nine values are the rotation and the last three the translation, here zero.
QMatrix identity() { return QMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

// One hook call as the test saw it.
struct Call {
  enum Kind { kFlat, kSolid, kLitA, kLitB, kLitC, kBatch, kIndexedTextured, kIndexedUntextured, kPoints };
  explicit Call(Kind k) : kind(k) {}
  Kind kind;
  int32_t count = 0;  // vertices (polygon calls, points) or indices
  int32_t vertexCount = 0;  // indexed calls
  int32_t shadeMode = 0;
  int32_t alpha = 0;
  int32_t primitive = 0;
  // Stays -1 for calls other than kBatch, so a batch that carries no layers (0) can be told from a
  // call that has no layer record at all.
  int32_t layers = -1;
  std::vector<int32_t> layerKinds;
  std::vector<uint32_t> layerAlphas;
  // Copies, because the hooks read shared arrays that the next polygon may overwrite before the
  // test looks at them.
  std::vector<QVidTLVertex> v;
  std::vector<uint16_t> indices;
};
// Global because the hooks are captureless lambdas held as plain function pointers. Calls pile up
// over several draws until a test or frame() clears them.
std::vector<Call> gCalls;

// Records a call whose vertices sit in qVidVertexArray. The primitive type and the layer record
// are globals that hold for this call alone, so they are read here and not after the draw.
void polygonCall(Call::Kind kind, int32_t n, int32_t alpha = 0) {
  Call c(kind);
  c.count = n;
  c.alpha = alpha;
  c.primitive = qVidPrimitiveType;
  c.v.assign(qVidVertexArray, qVidVertexArray + n);
  if (kind == Call::kBatch) {
    // A null record counts as zero layers.
    c.layers = gModBatchLayers ? gModBatchLayers->count : 0;
    for (int32_t l = 0; l < c.layers; ++l) {
      c.layerKinds.push_back(gModBatchLayers->kinds[l]);
      c.layerAlphas.push_back(gModBatchLayers->alphas[l]);
    }
  }
  gCalls.push_back(std::move(c));
}

// The indexed hooks take their vertices from qVidWorkVertices, not qVidVertexArray. Exactly the
// announced number of vertices and indices is copied, so a test can check that no index points
// past the vertices handed over.
void indexedCall(Call::Kind kind, int32_t indices, int32_t vertices, int32_t shade) {
  Call c(kind);
  c.count = indices;
  c.vertexCount = vertices;
  c.shadeMode = shade;
  c.v.assign(qVidWorkVertices, qVidWorkVertices + vertices);
  c.indices.assign(qVidIndexArray, qVidIndexArray + indices);
  gCalls.push_back(std::move(c));
}

// Only the hooks assigned here record. A test that drives the draw into another hook needs a
// recorder for it added first.
QVidHookTable recordingHooks() {
  QVidHookTable h{};
  h.flatPoly = [](uint32_t, int32_t alpha, int32_t n, int32_t) { polygonCall(Call::kFlat, n, alpha); };
  h.opaquePoly = [](int32_t alpha, int32_t n, int32_t) { polygonCall(Call::kSolid, n, alpha); };
  h.litPolyA = [](int32_t n, QTextureEntry*, float, int32_t) { polygonCall(Call::kLitA, n); };
  h.litPolyB = [](int32_t n, QTextureEntry*, float, int32_t) { polygonCall(Call::kLitB, n); };
  h.litPolyC = [](int32_t n, QTextureEntry*, float, int32_t) { polygonCall(Call::kLitC, n); };
  h.drawBatch = [](int32_t n, QTextureEntry*) { polygonCall(Call::kBatch, n); };
  h.indexedTextured = [](int32_t i, int32_t v, QTextureEntry*, int32_t s) {
    indexedCall(Call::kIndexedTextured, i, v, s);
  };
  h.indexedUntextured = [](int32_t i, int32_t v, int32_t s) { indexedCall(Call::kIndexedUntextured, i, v, s); };
  h.points = [](const float* p, int32_t n, int32_t alpha) {
    Call c(Call::kPoints);
    // The points hook has two forms: with p set it draws the single point at p[0..2], and with p
    // null it draws n points from the work vertices. Both end up in v, so tests read them alike.
    c.count = p ? 1 : n;
    c.alpha = alpha;
    if (p) c.v.push_back(QVidTLVertex{p[0], p[1], p[2], 0, 0, 0, 0, 0});
    else c.v.assign(qVidWorkVertices, qVidWorkVertices + n);
    gCalls.push_back(std::move(c));
  };
  h.applyFogColour = [] {};
  return h;
}

// The module started in Direct3D mode on a 16 x 16 view of scale 8 and near
// distance 1, the camera at the origin (camera space (x, y, z) is world
// (x, -y, -z)), with recording hooks in the video table.
class D3DDraw : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The module is stopped before the mode and the hook table change and started again
    // afterwards, so that gModStart runs with both in place.
    gModStop();
    qVidRenderMode = 1;
    savedHooks_ = qVidHookTable;
    qVidHookTable = recordingHooks();
    // A work buffer that already exists is used as it is; ownWork_ stays null then and TearDown
    // leaves the buffer alone.
    if (!qVidWorkBuffer) {
      ownWork_ = static_cast<uint8_t*>(std::calloc(1, kQVidWorkBufferBytes));
      ASSERT_NE(ownWork_, nullptr);
      qVidWorkBuffer = ownWork_;
      // Rounds the address up to a multiple of 32: one ending in 0x10 moves to 0x20, one ending in
      // 0x20 stays. The vertices thus start at most 31 bytes into the block, and free() must get
      // ownWork_, not this address.
      const uintptr_t a = (reinterpret_cast<uintptr_t>(ownWork_) + 31) & ~static_cast<uintptr_t>(31);
      qVidWorkVertices = reinterpret_cast<QVidTLVertex*>(a);
    }
    ASSERT_EQ(gModStart(), 0);
    savedProjection_ = qProjection;
    modtest::smallView(&camera, kSize);
    cameraNode = identity();
    qMtxSetCamera(&cameraNode);
    gModSetFogState(0);
    gModSetOpacity(1.0f);
    // A count of zero empties the light list, so no light of an earlier test shines on this one.
    gModCollectLights(nullptr, nullptr, 0);
    gCalls.clear();
  }
  void TearDown() override {
    // The module shuts down while the recording hooks are still installed; the saved table comes
    // back only after that.
    gModShutdown();
    qVidHookTable = savedHooks_;
    // Both globals go back to null with the block. Otherwise the next SetUp would find a non-null
    // buffer, skip its own allocation and write to freed memory.
    if (ownWork_) {
      std::free(ownWork_);
      qVidWorkBuffer = nullptr;
      qVidWorkVertices = nullptr;
    }
    qProjection = savedProjection_;
    gModCollectLights(nullptr, nullptr, 0);
    gCalls.clear();
    ModelTest::TearDown();
  }

  // A model of the given camera-space vertices and no polygons yet.
  static QModel3D* modelOf(const std::vector<QVec3>& cameraSpace) {
    QModel3D* m = gModNewModel();
    modtest::rawVertices(m, static_cast<int32_t>(cameraSpace.size()));
    for (size_t i = 0; i < cameraSpace.size(); ++i) {
      const QVec3& c = cameraSpace[i];
      // Undoes the camera's axis flip: with the identity camera, camera space is the world with y
      // and z negated, so the camera-space point (1, 2, 10) is stored as (1, -2, -10).
      m->vertices[i] = QVec3{c.x, -c.y, -c.z};
    }
    return m;
  }
  // Call it once the vertices and polygons are in place. The box is an output the tests do not
  // use.
  static void finish(QModel3D* m) {
    float box[6];
    gModComputeBounds(m, box);
  }
  // Each vertex's u names it.
  static std::vector<QTexCoord> tags(int32_t n) {
    // tagsOf reads these numbers back from the recorded vertices, which shows the source vertex
    // and the order of each triangle.
    std::vector<QTexCoord> uv;
    for (int32_t i = 0; i < n; ++i) uv.push_back(QTexCoord{static_cast<float>(i), 0});
    return uv;
  }

  // Draws the model through gModDrawDirect3D at the origin. clip holds the planes to clip against,
  // none by default. Without a node a temporary one is used, whose stamps are lost on return; a
  // test that follows the stamps over several draws must pass its own. The matrix stack has to be
  // empty beforehand, since the last check expects a null top.
  void draw(QModel3D* m, uint32_t clip = 0, gwNode* node = nullptr) {
    gwNode own{};
    if (!node) node = &own;
    node->model = m;
    QMatrix place = identity();
    qMtxPush(&place);
    EXPECT_EQ(gModDrawDirect3D(node, clip), 0);
    qMtxPop();
    EXPECT_EQ(qMtxGetTop(), nullptr) << "the matrix stack is left as it was";
  }

  gwCameraData camera{};
  QMatrix cameraNode{};
  modtest::TestTexture texture;

 private:
  QVidHookTable savedHooks_{};
  QProjection savedProjection_{};
  uint8_t* ownWork_ = nullptr;
};

// A front-facing square of half size h at camera depth z, centred on (x, y).
std::vector<QVec3> square(float x, float y, float z, float h = 1) {
  // The corner order decides the facing: (-,-), (-,+), (+,+), (+,-) in camera space faces the eye.
  // The back-face test lists the same corners the other way round.
  return {{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}};
}

TEST_F(D3DDraw, TwoOpaqueQuadsGoAsOneIndexedListOfTheEightFilledVertices) {
  std::vector<QVec3> v = square(-2, 0, 10);
  for (const QVec3& p : square(2, 0, 10)) v.push_back(p);
  QModel3D* m = modelOf(v);
  QMaterial* mat = modtest::flat(200, 100, 50);
  modtest::rawPolygon(m, {0, 1, 2, 3}, mat);
  // The same material pointer as the first quad puts both in one group, which is what lets them
  // share a list.
  modtest::rawPolygon(m, {4, 5, 6, 7}, mat);
  finish(m);
  draw(m);
  ASSERT_EQ(gCalls.size(), 1u);
  const Call& c = gCalls[0];
  EXPECT_EQ(c.kind, Call::kIndexedUntextured);
  // Each quad is split as a fan from its first vertex, (0, 1, 2) and (0, 2, 3); the second quad
  // repeats the pattern with 4 added.
  EXPECT_EQ(c.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(c.vertexCount, 8) << "the vertices filled, not one more";
  EXPECT_EQ(c.shadeMode, 1);
  // Shared projection: the camera-space corner (-3, -1, 10) lands at (5.6, 7.2).
  EXPECT_FLOAT_EQ(c.v[0].x, 8 - 3 * 0.8f);
  EXPECT_FLOAT_EQ(c.v[0].y, 8 - 0.8f);
  // Depth 10 gives 1 / 10 in both z and rhw.
  EXPECT_FLOAT_EQ(c.v[0].z, 0.1f);
  EXPECT_FLOAT_EQ(c.v[0].rhw, 0.1f);
  // 200, 100 and 50 are 0xC8, 0x64 and 0x32. The mask leaves out the alpha byte.
  EXPECT_EQ(c.v[0].diffuse & 0xFFFFFF, 0xC86432u);
  // The top byte of the specular colour is the fog byte, 255 minus the fogged share, so 0xFF means
  // no fog.
  EXPECT_EQ(c.v[0].specular, 0xFF000000u);
}

TEST_F(D3DDraw, BackFacesAreDroppedAndAWhollyClippedModelDrawsNothing) {
  QModel3D* m = modelOf({{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}});  // turned away
  modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::flat(1, 2, 3));
  finish(m);
  draw(m);
  EXPECT_TRUE(gCalls.empty());
  // At depth 10 the left plane lies at x = -10, and this square spans -41 to -39. The clip bit
  // passed to draw names the plane it has to be tested against.
  QModel3D* off = modelOf(square(-40, 0, 10));  // left of the left plane
  modtest::rawPolygon(off, {0, 1, 2, 3}, modtest::flat(1, 2, 3));
  finish(off);
  draw(off, kQModClipLeft);
  EXPECT_TRUE(gCalls.empty());
}

// The strip vertices each triangle of a call came from, by their u tags.
std::vector<std::vector<int>> tagsOf(const std::vector<Call>& calls) {
  std::vector<std::vector<int>> out;
  for (const Call& c : calls) {
    std::vector<int> t;
    // A u that is not whole belongs to a vertex made by a cut and becomes -1. A cut halfway
    // between tags 1 and 3 would read as 2, so a clipping test has to place its vertices with that
    // in mind.
    for (const QVidTLVertex& v : c.v) t.push_back(v.u == std::floor(v.u) ? static_cast<int>(v.u) : -1);
    out.push_back(t);
  }
  return out;
}

TEST_F(D3DDraw, AStripOfFiveBecomesThreeTrianglesInStripOrderWhenBlended) {
  QModel3D* m = modelOf({{0, 0, 10}, {0, 1, 10}, {1, 0, 10}, {1, 1, 10}, {2, 0, 10}});
  QMaterial* mat = modtest::textured(&texture.entry);
  modtest::rawPolygon(m, {0, 1, 2, 3, 4}, mat, tags(5), true);
  finish(m);
  // Below full opacity the strip can't go out in one piece, and each triangle becomes a call of
  // its own.
  gModSetOpacity(0.5f);
  draw(m);
  ASSERT_EQ(gCalls.size(), 3u);
  // Every second triangle swaps its last two vertices, (1, 3, 2) and not (1, 2, 3), because the
  // winding alternates along a strip. Without the swap that triangle would face away.
  EXPECT_EQ(tagsOf(gCalls), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}));
  for (const Call& c : gCalls) {
    EXPECT_EQ(c.kind, Call::kLitA);
    EXPECT_EQ(c.primitive, 6);
    // 0.5 x 255 = 127.5 packs to the even neighbour.
    EXPECT_EQ(c.v[0].diffuse >> 24, 128u);
  }
}

TEST_F(D3DDraw, AnOpaqueStripIsDrawnAloneAsAStrip) {
  QModel3D* m = modelOf({{0, 0, 10}, {0, 1, 10}, {1, 0, 10}, {1, 1, 10}, {2, 0, 10}});
  modtest::rawPolygon(m, {0, 1, 2, 3, 4}, modtest::textured(&texture.entry), tags(5), true);
  finish(m);
  draw(m);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].kind, Call::kLitA);
  // In Direct3D's numbering 5 is a triangle strip and 6, seen in the blended case above, a
  // triangle fan.
  EXPECT_EQ(gCalls[0].primitive, 5);
  EXPECT_EQ(gCalls[0].count, 5);
}

TEST_F(D3DDraw, APentagonAcrossTheLeftPlaneBecomesAFanWithoutItsOutsideTriangle) {
  // Vertices 0, 3 and 4 lie left of the left plane (x <= -z), 1 and 2 inside.
  QModel3D* m = modelOf({{-20, 0, 10}, {-5, 10, 10}, {0, 0, 10}, {-12, -10, 10}, {-18, -6, 10}});
  modtest::rawPolygon(m, {0, 1, 2, 3, 4}, modtest::textured(&texture.entry), tags(5));
  finish(m);
  gModSetOpacity(0.5f);
  draw(m, kQModClipLeft);
  ASSERT_EQ(gCalls.size(), 2u) << "(2, 0, 1) and (3, 0, 2); (4, 0, 3) is wholly outside";
  const auto t = tagsOf(gCalls);
  // In (2, 0, 1) the first vertex is inside, so it stays first after the cut. The places of the
  // later vertices depend on where the cut points go in, so those are only searched for.
  EXPECT_EQ(t[0][0], 2);
  EXPECT_NE(std::find(t[0].begin(), t[0].end(), 1), t[0].end());
  EXPECT_NE(std::find(t[1].begin(), t[1].end(), 2), t[1].end());
  for (const Call& c : gCalls) {
    // The left plane projects to x = 0; the bound leaves just under half a pixel beyond it.
    for (const QVidTLVertex& v : c.v) EXPECT_GE(v.x, -0.499f) << "cut at the view's left edge";
  }
}

TEST_F(D3DDraw, FogStateOneDropsWhollyFoggedPolygonsAndStateTwoKeepsThem) {
  struct Case {
    const char* name;
    int32_t state;
    float altLow;
    int calls;
    uint32_t fogByte;  // the specular alpha: 255 - fog factor x 255, halves to even
  };
  const Case cases[] = {
      {"state 1, wholly fogged", 1, 5, 0, 0},
      {"state 2, wholly fogged", 2, 5, 1, 0},  // round(0.5) = 0
      {"state 1, half fogged", 1, -1000, 1, 128},  // round(128.0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    QModel3D* m = modelOf(square(0, 0, 10));
    m->flags |= kQModFogged;
    modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::flat(10, 20, 30));
    finish(m);
    gModSetFogState(c.state);
    gModSetFogNear(0.5f);
    gModSetFogFar(1.0f);
    // Every vertex is beyond the far distance: the height alone sets the
    // factor, 1 below the low altitude and (high - y) / (high - low) above.
    gModSetFogAltitudeLow(c.altLow);
    // The square's heights run from -1 to 1. With 5 to 100 they lie below the low altitude, giving
    // factor 1; with -1000 to 1000 they give (1000 - y) / 2000, about 0.5.
    gModSetFogAltitudeHigh(c.altLow < 0 ? 1000 : 100);
    draw(m);
    ASSERT_EQ(static_cast<int>(gCalls.size()), c.calls);
    // With no call recorded there is no vertex to look at, and gCalls[0] below would not exist.
    if (c.calls == 0) continue;
    for (const QVidTLVertex& v : gCalls[0].v) EXPECT_EQ(v.specular >> 24, c.fogByte);
  }
}

TEST_F(D3DDraw, AGroupTooLargeForOneBatchGoesOverInPartsAndIsDrawnWhole) {
  QModel3D* m = modelOf(square(0, 0, 10));
  QMaterial* mat = modtest::flat(1, 2, 3);
  constexpr int kQuads = 3000;  // 12000 vertices, 18000 indices: more than one index list
  for (int i = 0; i < kQuads; ++i) modtest::rawPolygon(m, {0, 1, 2, 3}, mat);
  finish(m);
  draw(m);
  // The exact split is left open. What counts is that each part fits the index list and that the
  // triangles add up to 6000, two per quad, so none is lost or drawn twice at a seam.
  ASSERT_GE(gCalls.size(), 2u);
  int32_t triangles = 0;
  for (const Call& c : gCalls) {
    ASSERT_EQ(c.kind, Call::kIndexedUntextured);
    EXPECT_LE(c.count, kQVidIndexCount);
    triangles += c.count / 3;
    const uint16_t top = *std::max_element(c.indices.begin(), c.indices.end());
    EXPECT_EQ(top + 1, c.vertexCount) << "every vertex passed was filled";
  }
  EXPECT_EQ(triangles, 2 * kQuads);
}

// Gives a quad made with rawPolygon every layer a polygon may have, each
// repeating its first material.
void allLayers(QPolygon* p) {
  // The polygon must be a quad, since each new layer gets four texture coordinates, all zero.
  // Layer 0 keeps the material and coordinates rawPolygon gave it, so the loop starts at 1, and
  // every further layer has a coordinate array of its own.
  p->layerCount = kQModMaxLayers;
  p->layerMaterials = gModGrow(p->layerMaterials, kQModMaxLayers);
  p->layerCoords = gModGrow(p->layerCoords, kQModMaxLayers);
  for (int l = 1; l < kQModMaxLayers; ++l) {
    p->layerMaterials[l] = p->layerMaterials[0];
    p->layerCoords[l] = gModAllocZero<QTexCoord>(4);
  }
}

TEST_F(D3DDraw, ExtraLayersStopAtSeven) {
  QModel3D* m = modelOf(square(0, 0, 10));
  QPolygon* p = modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::textured(&texture.entry));
  allLayers(p);
  finish(m);
  draw(m);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].kind, Call::kBatch);
  // The record counts the layers on top of the base texture and holds at most kQClipMaxLayers,
  // however many the polygon asks for.
  EXPECT_EQ(gCalls[0].layers, kQClipMaxLayers);
}

TEST_F(D3DDraw, PointsModelsDrawTheirPointsOnlyWithAPolygonForTheColour) {
  // The third point, at depth 0.5, lies before the near distance of 1.
  QModel3D* m = modelOf({{0, 0, 10}, {1, 0, 10}, {0, 0, 0.5f}});
  m->kind = kQModKindPoints;
  gModSetHalos(0);  // not consulted here
  draw(m);
  EXPECT_TRUE(gCalls.empty()) << "no polygon, no colour";
  modtest::rawPolygon(m, {0, 1, 2}, modtest::flat(1, 2, 3));
  // No clearing is needed before this draw, as the first one recorded nothing.
  draw(m);
  ASSERT_EQ(gCalls.size(), 2u) << "the point before the near plane is not drawn";
  EXPECT_EQ(gCalls[0].kind, Call::kPoints);
  // The second point has x = 1 at depth 10: 8 + 8 x 1 / 10 = 8.8.
  EXPECT_FLOAT_EQ(gCalls[1].v[0].x, 8.8f);
  // The switch is global, so it is turned back on for the halo tests that follow.
  gModSetHalos(1);
}

// Draws a model that has nothing but one halo. haloModel must come first, as it builds the model
// and starts the clock; each frame() then stands for one displayed frame.
class D3DHalos : public D3DDraw {
 protected:
  // One chase halo of three points across the screen's middle row.
  QModelHalo& haloModel(float period) {
    model = modelOf({});
    model->halos = gModAllocZero<QModelHalo>(1);
    model->haloCount = 1;
    QModelHalo& h = model->halos[0];
    h.kind = 1;
    // The words are untyped, so the float goes in bit for bit. A conversion by value would turn a
    // period of 0.1 into 0.
    h.words1[1] = std::bit_cast<uint32_t>(period);
    h.pointCount = 3;
    h.points = gModAllocZero<QVec3>(3);
    // At depth 16 the x values -8, 0 and 8 land on screen at 4, 8 and 12, which tells the points
    // apart in the checks.
    h.points[0] = QVec3{-8, 0, -16};
    h.points[1] = QVec3{0, 0, -16};
    h.points[2] = QVec3{8, 0, -16};
    h.packedColor = 0x00AA;
    tick(60);  // the clock running: each frame below is 0.06 s
    return h;
  }
  // Advances the frame counter and the clock once, then draws the model `views` times, as when
  // several views show it in the same frame. Clearing first leaves only this frame's calls to
  // check.
  void frame(int views = 1) {
    ++qVidFrameCount;
    tick(60);
    gCalls.clear();
    for (int i = 0; i < views; ++i) draw(model);
  }
  QModel3D* model = nullptr;
};

TEST_F(D3DHalos, TimersStepOncePerFrameAndFullHalosGoInOneCall) {
  haloModel(0.1f);
  frame(2);
  frame(2);  // 0.12 s of frames, not 0.24 s of draws
  // Two calls are the two views of the second frame. After 0.12 s with a period of 0.1 s the chase
  // has moved one step, so point 1 (x = 8) leads and point 0 (x = 4) trails. Stepping once per
  // draw would count 0.24 s and reach point 2.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].kind, Call::kPoints);
  ASSERT_EQ(gCalls[0].count, 2) << "the chase point and the one behind it";
  EXPECT_FLOAT_EQ(gCalls[0].v[0].x, 8);
  EXPECT_FLOAT_EQ(gCalls[0].v[1].x, 4);
  frame(3);
  EXPECT_FLOAT_EQ(gCalls[0].v[0].x, 8) << "0.06 s into point 1";
}

TEST_F(D3DHalos, FadingHalosAreDrawnAtOnceWithTheirAlpha) {
  // The long period keeps the chase at point 0, which has no point behind it yet, so each call
  // holds a single point.
  QModelHalo& h = haloModel(100.0f);
  h.sprite.fadeStart = 1;
  h.sprite.fadeFar = 116;  // 100 units beyond the halo's depth of 16
  frame();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].count, 1);
  // The alpha is the distance left to fadeFar: 116 - 16 = 100.
  EXPECT_EQ(gCalls[0].alpha, 100);
  h.sprite.fadeFar = 10;  // the halo lies beyond it
  frame();
  ASSERT_EQ(gCalls.size(), 1u);
  // Here 10 - 16 is negative and the alpha stops at 0; the call is still made.
  EXPECT_EQ(gCalls[0].alpha, 0);
}

// ---- lighting --------------------------------------------------------------------------

class D3DLit : public D3DDraw {
 protected:
  void SetUp() override {
    D3DDraw::SetUp();
    gfx = 1;
    savedGfx_ = gModGfxFlags;
    // Points into the fixture, so TearDown has to put the old pointer back before the test object
    // goes away.
    gModGfxFlags = &gfx;
  }
  void TearDown() override {
    gModGfxFlags = savedGfx_;
    D3DDraw::TearDown();
  }
  // Makes `light` (as the caller set it) the world's only light.
  void onlyLight() {
    // The two arrays run in parallel, entry by entry, and the node must carry the active flag.
    // Nodes, lights and arrays are all members, so the pointers handed over stay valid through the
    // draws. Call it after the light is filled in.
    lightNode = gwNode{};
    lightNode.flags = kGwNodeActive;
    nodes[0] = &lightNode;
    lights[0] = &light;
    gModCollectLights(nodes, lights, 1);
  }
  // A white light, so the intensities alone scale the material colour. `extra` adds flags such as
  // kGwLightBaked.
  void sun(float diffuse, float ambient, uint32_t extra = 0) {
    light = gwLightData{};
    light.flags = kGwLightDirected | extra;
    light.diffuseIntensity = diffuse;
    light.ambientIntensity = ambient;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    light.viewDirection = QVec3{0, 0, -1};  // toward the eye: facing the squares
    onlyLight();
  }
  // A light-map point light at a camera-space position, reach 2 to 4.
  void lightMapLight(const QVec3& at) {
    light = gwLightData{};
    light.flags = kGwLightPoint | kGwLightLightMap | kGwLightRangeLimited | kGwLightInReach;
    light.viewPosition = at;
    light.range1 = 2;
    light.range2 = 4;
    // These follow from the ranges and must change with them: 2 x 2 = 4, 4 x 4 = 16 and 1 / (4 -
    // 2) = 0.5.
    light.range1Sq = 4;
    light.range2Sq = 16;
    light.inverseSpan = 0.5f;
    light.ambientIntensity = 0.5f;
    light.combined[0] = light.combined[1] = light.combined[2] = 0.5f;
    onlyLight();
  }
  int32_t gfx = 0;
  gwLightData light{};
  gwNode lightNode{};
  gwNode* nodes[1] = {};
  gwLightData* lights[1] = {};

 private:
  int32_t* savedGfx_ = nullptr;
};

TEST_F(D3DLit, ADirectedLightGivesDiffuseTimesFacingPlusAmbient) {
  sun(0.5f, 0.2f);
  QModel3D* m = modelOf(square(0, 0, 10));
  m->flags |= kQModDynamicLight;
  // The squares face the light fully, so the factor is 0.5 x 1 + 0.2 = 0.7. The odd material
  // values leave a fraction of 0.7 each, so plain truncation would give 140, 70, 35 and fail,
  // where rounding gives 141, 71, 36.
  modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::flat(201, 101, 51));
  m->polygons[0].flags &= ~kQPolyNormals;
  finish(m);
  draw(m);
  ASSERT_EQ(gCalls.size(), 1u);
  // 0.7 of the material colour: 140.7, 70.7, 35.7, each rounded from + 0.5.
  EXPECT_EQ(gCalls[0].v[0].diffuse & 0xFFFFFF, 0x8D4724u);
  // Lit vertices may differ in colour and use mode 2, Direct3D's Gouraud shading; the unlit quads
  // above got mode 1, flat.
  EXPECT_EQ(gCalls[0].shadeMode, 2);
}

TEST_F(D3DLit, StaticLightsAreNotBakedWhileTheNodeIsStillMoving) {
  sun(0.5f, 0.2f, kGwLightBaked);
  QModel3D* m = modelOf(square(0, 0, 10));
  m->flags |= kQModDynamicLight;
  modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::flat(200, 100, 50));
  finish(m);
  gwLightMarkChanged();
  gwNode node{};
  // One behind the change stamp marks the node's baked light as out of date, and a move stamp two
  // frames ahead marks the node as moving. The same node serves both draws so that its stamps
  // carry over.
  node.lightingStamp = gwLightGetChangeStamp() - 1;
  node.moveStamp = static_cast<uint32_t>(qVidFrameCount) + 2;
  draw(m, 0, &node);
  EXPECT_EQ(m->polygons[0].scratch[0], 0u) << "not baked while moving";
  // The stamp must stay behind here. Were it brought up to date without a bake, the later draw
  // would see nothing to do.
  EXPECT_LT(node.lightingStamp, gwLightGetChangeStamp());
  // The frame counter now reaches the move stamp, so the node counts as at rest.
  qVidFrameCount += 2;
  draw(m, 0, &node);
  // The baked value, 0.5 + 0.2, is kept as float bits in an integer word.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(m->polygons[0].scratch[0]), 0.7f);
  EXPECT_EQ(node.lightingStamp, gwLightGetChangeStamp());
}

TEST_F(D3DLit, LightMapLightsAddAPoolLayerWhereTheirReachCrossesThePlane) {
  QTextureEntry pool{};
  QTextureEntry* const savedTexture = qVidLightMapTexture;
  const int32_t savedMode = qVidLightMapMode, savedStages = qVidMaxTextureStages,
                savedTextures = qVidMaxSimultaneousTextures;
  qVidLightMapTexture = &pool;
  qVidLightMapMode = 0;
  qVidMaxTextureStages = 3;
  qVidMaxSimultaneousTextures = 2;
  struct Case {
    const char* name;
    QVec3 light;  // camera space; the square lies at depth 10
    int layers;
    uint32_t alpha;
  };
  // The distance to the square's plane is 10 minus the light's depth: 1, 3, 4 and 0.5. Up to 2 the
  // layer has full alpha, then it falls to nothing at 4. In the last case the plane is near, but a
  // light at x = 30 with a reach of 4 can't touch a square that spans -1 to 1.
  const Case cases[] = {
      {"within the near range", {0, 0, 9}, 1, 0xFF000000u},
      {"between the ranges", {0, 0, 7}, 1, 0x80000000u},  // (4 - 3) x 0.5 x 255 = 127.5: to 128
      {"exactly at the far range", {0, 0, 6}, 0, 0},
      {"pool off to one side", {30, 0, 9.5f}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    lightMapLight(c.light);
    QModel3D* m = modelOf(square(0, 0, 10));
    m->flags |= kQModDynamicLight;
    modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::textured(&texture.entry), tags(4));
    finish(m);
    draw(m);
    ASSERT_EQ(gCalls.size(), 1u);
    if (c.layers == 0) {
      // Without a layer the opaque square takes the ordinary indexed path.
      EXPECT_EQ(gCalls[0].kind, Call::kIndexedTextured);
      continue;
    }
    ASSERT_EQ(gCalls[0].kind, Call::kBatch);
    ASSERT_EQ(gCalls[0].layers, c.layers);
    EXPECT_EQ(gCalls[0].layerKinds[0], kQClipLayerLightMap);
    EXPECT_EQ(gCalls[0].layerAlphas[0], c.alpha);
  }
  // A polygon whose own layers already fill the record gets no pool.
  gCalls.clear();
  // The same light as the first case, which did add a layer, so its absence here is due to the
  // full record alone.
  lightMapLight(QVec3{0, 0, 9});
  QModel3D* m = modelOf(square(0, 0, 10));
  m->flags |= kQModDynamicLight;
  QPolygon* p = modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::textured(&texture.entry), tags(4));
  allLayers(p);
  finish(m);
  draw(m);
  ASSERT_EQ(gCalls.size(), 1u);
  ASSERT_EQ(gCalls[0].layers, kQClipMaxLayers);
  EXPECT_EQ(std::count(gCalls[0].layerKinds.begin(), gCalls[0].layerKinds.end(), kQClipLayerLightMap), 0);
  // `pool` is local to this test, so the global must not keep pointing at it.
  qVidLightMapTexture = savedTexture;
  qVidLightMapMode = savedMode;
  qVidMaxTextureStages = savedStages;
  qVidMaxSimultaneousTextures = savedTextures;
}

}  // namespace

namespace {

// A shadow in the camera's list over a square at depth 10 (the camera matrix
// is the identity, so camera space is the layers' world): it reaches down
// from `top`, faces the square and covers x -5..5, z -20..20.
class D3DShadowLayers : public D3DDraw {
 protected:
  void SetUp() override {
    D3DDraw::SetUp();
    // Saved before arm() overwrites them.
    savedList_ = gModShadowCameraList;
    savedCount_ = gModShadowCameraCount;
    savedSwitch_ = gModGetShadows();
    arm();
  }
  // The shadow as described above, listed, with shadows on and the model opaque.
  void arm() {
    // Rebuilds everything from scratch, so a test can call it again to undo whatever it changed in
    // the shadow, the list or the switches.
    shadow = QShadow{};
    shadow.groundHeight = -100;
    shadow.minX = -5;
    shadow.maxX = 5;
    shadow.minZ = -20;
    shadow.maxZ = 20;
    shadow.top = 100;
    // The inverse sizes belong to the bounds above: 1 / (5 + 5) = 0.1 and 1 / (20 + 20) = 0.025.
    shadow.invWidth = 0.1f;
    shadow.invDepth = 0.025f;
    shadow.viewDirection = QVec3{0, 0, -1};
    shadow.texture = &shadowTexture;
    list[0] = &shadow;
    gModShadowCameraList = list;
    gModShadowCameraCount = 1;
    gModSetShadows(1);
    gModSetOpacity(1.0f);
  }
  void TearDown() override {
    gModShadowCameraList = savedList_;
    gModShadowCameraCount = savedCount_;
    gModSetShadows(savedSwitch_);
    D3DDraw::TearDown();
  }
  QModel3D* litSquare() {
    QModel3D* m = modelOf(square(0, 0, 10));
    m->flags |= kQModDynamicLight;
    modtest::rawPolygon(m, {0, 1, 2, 3}, modtest::textured(&texture.entry), tags(4));
    finish(m);
    return m;
  }
  QShadow shadow{};
  QTextureEntry shadowTexture{};
  QShadow* list[1] = {};

 private:
  QShadow** savedList_ = nullptr;
  int32_t savedCount_ = 0;
  int savedSwitch_ = 0;
};

TEST_F(D3DShadowLayers, AShadowOverTheSquareDrawsItAloneWithAShadowLayer) {
  draw(litSquare());
  ASSERT_EQ(gCalls.size(), 1u);
  // An opaque square would otherwise go into an indexed list. The layer needs a batch call of its
  // own.
  ASSERT_EQ(gCalls[0].kind, Call::kBatch);
  ASSERT_EQ(gCalls[0].layers, 1);
  EXPECT_EQ(gCalls[0].layerKinds[0], kQClipLayerShadow);
}

TEST_F(D3DShadowLayers, NoLayerWhereTheShadowCannotFall) {
  struct Case {
    const char* name;
    // Some cases alter the shadow and others a global switch, ignoring the argument; arm() at the
    // top of the loop reverts both kinds.
    void (*change)(QShadow&);
  };
  const Case cases[] = {
      {"shadows switched off", [](QShadow&) { gModSetShadows(0); }},
      {"empty camera list", [](QShadow&) { gModShadowCameraCount = 0; }},
      {"square above the shadow's top", [](QShadow& s) { s.top = -50; }},
      {"square facing away from the light", [](QShadow& s) { s.viewDirection = QVec3{0, 0, 1}; }},
      {"ground bounds beside the square", [](QShadow& s) {
         s.minX = 20;
         s.maxX = 30;
       }},
      {"translucent model", [](QShadow&) { gModSetOpacity(0.5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arm();
    gCalls.clear();
    c.change(shadow);
    draw(litSquare());
    ASSERT_EQ(gCalls.size(), 1u);
    // Only the batch call is ruled out, because the translucent square and the opaque ones leave
    // by different hooks.
    EXPECT_NE(gCalls[0].kind, Call::kBatch);
  }
}

TEST_F(D3DShadowLayers, AnOpaqueStripUnderAShadowBecomesTrianglesEachWithTheLayer) {
  QModel3D* m = modelOf({{0, 0, 10}, {0, 1, 10}, {1, 0, 10}, {1, 1, 10}, {2, 0, 10}});
  m->flags |= kQModDynamicLight;
  modtest::rawPolygon(m, {0, 1, 2, 3, 4}, modtest::textured(&texture.entry), tags(5), true);
  finish(m);
  draw(m);
  // Five strip vertices make 5 - 2 = 3 triangles. Without a shadow the same opaque strip goes out
  // as one call of five vertices.
  ASSERT_EQ(gCalls.size(), 3u);
  for (const Call& c : gCalls) {
    EXPECT_EQ(c.kind, Call::kBatch);
    EXPECT_EQ(c.count, 3);
    ASSERT_EQ(c.layers, 1);
    EXPECT_EQ(c.layerKinds[0], kQClipLayerShadow);
  }
}

}  // namespace
