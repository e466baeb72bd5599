// Near-plane and screen-edge clippers with their carried attributes, the
// frustum outcodes and the small-polygon setting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gmod.h"
#include "gmod_clip.h"
#include "gmod_cull.h"
#include "qmath.h"
#include "qvid.h"

namespace {

// A polygon work record with arrays of its own.
struct Poly {
  // Everything starts at zero, and the tests use that: a value still 0 in entry 3 after a triangle
  // has grown shows that the clipper did not carry that attribute.
  QVec3 pos[kQClipMaxVertices]{};
  QClipAttr attr[kQClipMaxVertices]{};
  QVidTLVertex hw[kQClipMaxVertices]{};
  QClipLayers layers{};
  QClipPolygon rec{};

  Poly() {
    // The record refers to the arrays of this object. Clippers may redirect these pointers to the
    // batch, so tests compare them with pos, hw and attr to see whether the polygon moved. Layers
    // are not attached here; a test that needs them sets rec.layers itself.
    rec.positions = pos;
    rec.attributes = attr;
    rec.hwVertices = hw;
  }
  // A copied record would still point at the arrays of the object it came from, so copying is
  // ruled out.
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;
  // Returns a reference into the record because the clippers take the record and a pointer to the
  // count, and the tests pass the record's own count for it.
  int32_t& count() { return rec.vertexCount; }
};

// Saves and restores the module state the clippers read and write; near
// distance 1, screen rectangle (0, 0) to (100, 100).
class Clip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clippers work on module-wide variables, so whatever a test may change is saved before
    // the first assignment below.
    savedView_ = gModView;
    savedProj_ = qProjection;
    savedBatch_ = gModClipBatch;
    savedSoft_ = gModSoftPolygon;
    std::memcpy(savedPoints_, gModSoftScreenPoints, sizeof savedPoints_);
    std::memcpy(savedCoords_, gModSoftTexCoords, sizeof savedCoords_);
    // Only the fields the clippers' tests depend on are set; the rest of the view keeps its
    // earlier values. Outcode tests add the projection factors and the clip flags.
    gModView.nearDist = 1;
    gModView.farDist = 100;
    gModView.viewLeft = 0;
    gModView.viewTop = 0;
    gModView.lastColumn = 100;
    gModView.lastRow = 100;
    // An empty batch has no room, so a test in which a Direct3D polygon grows has to call
    // batchWithRoom first.
    gModClipBatch = QClipBatch{};
  }
  void TearDown() override {
    // Restoring also takes the batch pointers out of the module before the fixture's vectors,
    // which they may point into, are destroyed.
    gModView = savedView_;
    qProjection = savedProj_;
    gModClipBatch = savedBatch_;
    gModSoftPolygon = savedSoft_;
    std::memcpy(gModSoftScreenPoints, savedPoints_, sizeof savedPoints_);
    std::memcpy(gModSoftTexCoords, savedCoords_, sizeof savedCoords_);
  }

  // Batch stores for polygons that grow, the vertex counter at `next`.
  void batchWithRoom(int32_t room, int32_t next) {
    // Assigning may reallocate the vectors, so cursors from an earlier call are invalid until the
    // batch is set again below.
    batchPos.assign(static_cast<size_t>(room), QVec3{});
    batchHw.assign(static_cast<size_t>(room), QVidTLVertex{});
    batchAttr.assign(static_cast<size_t>(room), QClipAttr{});
    // Each store is given as a cursor and an end one past its last entry; the room left is the
    // difference. The vertex counter is separate and may start anywhere, which lets tests tell it
    // from a position in the vectors.
    gModClipBatch = QClipBatch{batchPos.data(),  batchPos.data() + room,  batchHw.data(), batchHw.data() + room,
                               batchAttr.data(), batchAttr.data() + room, next};
  }

  // The batch keeps raw pointers into these vectors, so they are members that outlive the calls in
  // a test.
  std::vector<QVec3> batchPos;
  std::vector<QVidTLVertex> batchHw;
  std::vector<QClipAttr> batchAttr;

 private:
  QModViewState savedView_{};
  QProjection savedProj_{};
  QClipBatch savedBatch_{};
  QClipPolygon savedSoft_{};
  QVec3 savedPoints_[kQClipMaxVertices]{};
  QTexCoord savedCoords_[kQClipMaxVertices]{};
};

// The tolerance of 1e-5 allows for rounding in the interpolation; where a coordinate must be
// exact, the test adds its own equality check.
void expectVec(const QVec3& got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got.x, x, 1e-5f) << what;
  EXPECT_NEAR(got.y, y, 1e-5f) << what;
  EXPECT_NEAR(got.z, z, 1e-5f) << what;
}

// ---- near plane ---------------------------------------------------------------------------

using NearClip = Clip;

// Triangle A, B, C at depths 2, 2, -2: it becomes (point on C-A, A, B, point
// on B-C), both new points at z = 1 a quarter of the way from the inside
// vertex toward C.
struct NearEntry {
  const char* name;
  int (*fn)(QClipPolygon*, int32_t*);
  uint32_t flags;
  // These say which attributes the entry point is expected to interpolate. A false one is checked
  // as well: the old value must still stand at its old index.
  bool level, uv, blend;
};

TEST_F(NearClip, SoftwareEntryPointsCarryTheirAttributes) {
  const NearEntry entries[] = {
      {"gModClipNear", gModClipNear, 0, false, false, false},
      {"gModClipNearLevel", gModClipNearLevel, 0, true, false, false},
      {"gModClipNearUV", gModClipNearUV, 0, false, true, false},
      {"gModClipNearUVLevel", gModClipNearUVLevel, 0, true, true, false},
      {"gModClipNearUVLevel with blend", gModClipNearUVLevel, kQClipFlagBlend, true, true, true},
  };
  for (const NearEntry& e : entries) {
    // A new record for each entry point, since the one before has rewritten its vertices.
    Poly p;
    p.pos[0] = {0, 0, 2};
    p.pos[1] = {1, 0, 2};
    p.pos[2] = {0, 1, -2};
    // A quarter of the way toward C, the levels are 100 - 25 = 75 from A and 200 - 50 = 150 from
    // B. The blend amounts are 0.2 + 0.2 = 0.4 and 0.6 + 0.1 = 0.7.
    const float level[3] = {100, 200, 0}, blend[3] = {0.2f, 0.6f, 1.0f};
    for (int i = 0; i < 3; ++i) {
      p.attr[i].word[kQClipWordLevel] = level[i];
      p.attr[i].word[kQClipWordBlend] = blend[i];
    }
    // Texture coordinates of the software path are shared by all polygons and must be filled again
    // for each entry. Index 3 is not refilled, so the entries that expect it to be 0 stand in the
    // table before those that write it.
    gModSoftTexCoords[0] = {0, 0};
    gModSoftTexCoords[1] = {1, 0};
    gModSoftTexCoords[2] = {0.5f, 1};
    p.rec.flags = e.flags;
    p.count() = 3;

    ASSERT_EQ(e.fn(&p.rec, &p.count()), 1) << e.name;
    ASSERT_EQ(p.count(), 4) << e.name;
    expectVec(p.pos[0], 0, 0.25f, 1, e.name);
    expectVec(p.pos[1], 0, 0, 2, e.name);
    expectVec(p.pos[2], 1, 0, 2, e.name);
    expectVec(p.pos[3], 0.75f, 0.25f, 1, e.name);
    // Exact equality, stricter than expectVec: rounding must not leave a new point slightly in
    // front of or behind the plane.
    EXPECT_EQ(p.pos[0].z, 1.0f) << "exactly on the near plane";

    if (e.level) {
      EXPECT_FLOAT_EQ(p.attr[0].word[kQClipWordLevel], 75) << e.name;
      EXPECT_FLOAT_EQ(p.attr[1].word[kQClipWordLevel], 100) << e.name;
      EXPECT_FLOAT_EQ(p.attr[3].word[kQClipWordLevel], 150) << e.name;
    } else {
      // Vertex 0 is now the new point, yet the level there is still A's 100, because this entry
      // point leaves the attributes alone.
      EXPECT_EQ(p.attr[0].word[kQClipWordLevel], 100) << e.name << ": levels are not carried";
    }
    if (e.uv) {
      // From A (0, 0) toward C (0.5, 1) a quarter gives (0.125, 0.25); from B (1, 0) it gives
      // (0.875, 0.25). A itself has moved to index 1 and B to index 2.
      EXPECT_FLOAT_EQ(gModSoftTexCoords[0].u, 0.125f) << e.name;
      EXPECT_FLOAT_EQ(gModSoftTexCoords[0].v, 0.25f) << e.name;
      EXPECT_FLOAT_EQ(gModSoftTexCoords[2].u, 1.0f) << e.name;
      EXPECT_FLOAT_EQ(gModSoftTexCoords[3].u, 0.875f) << e.name;
      EXPECT_FLOAT_EQ(gModSoftTexCoords[3].v, 0.25f) << e.name;
    } else {
      EXPECT_EQ(gModSoftTexCoords[0].u, 0.0f) << e.name << ": texture coordinates are not carried";
      EXPECT_EQ(gModSoftTexCoords[3].u, 0.0f) << e.name;
    }
    if (e.blend) {
      EXPECT_FLOAT_EQ(p.attr[0].word[kQClipWordBlend], 0.4f) << e.name;
      EXPECT_FLOAT_EQ(p.attr[3].word[kQClipWordBlend], 0.7f) << e.name;
    } else {
      EXPECT_EQ(p.attr[3].word[kQClipWordBlend], 0.0f) << e.name << ": the blend amount is not carried";
    }
  }
}

TEST_F(NearClip, WhollyBehindOrWhollyInFront) {
  Poly behind;
  // Depths 0.5, -3 and 0.999 all lie short of the near distance 1. A positive depth is therefore
  // not enough to be kept, and a rejected polygon has its count set to 0 along with the result.
  behind.pos[0] = {0, 0, 0.5f};
  behind.pos[1] = {1, 0, -3};
  behind.pos[2] = {0, 1, 0.999f};
  behind.count() = 3;
  EXPECT_EQ(gModClipNear(&behind.rec, &behind.count()), 0);
  EXPECT_EQ(behind.count(), 0);

  // A vertex exactly on the plane is inside; nothing is added.
  Poly front;
  // Depth 1 equals the near distance. Were it treated as outside, the triangle would be cut and
  // gain vertices of its own position.
  front.pos[0] = {0, 0, 1};
  front.pos[1] = {1, 0, 2};
  front.pos[2] = {0, 1, 5};
  front.count() = 3;
  EXPECT_EQ(gModClipNear(&front.rec, &front.count()), 1);
  ASSERT_EQ(front.count(), 3);
  expectVec(front.pos[0], 0, 0, 1, "first");
  expectVec(front.pos[1], 1, 0, 2, "second");
  expectVec(front.pos[2], 0, 1, 5, "third");
}

// Direct3D: u, v in the hardware vertices, colour, blend amount and stored
// colour in the attributes.
void fillHardwareTriangle(Poly& p) {
  // The same geometry as in the software test, so the new points again lie a quarter of the way
  // toward C.
  p.pos[0] = {0, 0, 2};
  p.pos[1] = {1, 0, 2};
  p.pos[2] = {0, 1, -2};
  // Word 1 gets half of red, which shows that the words after red are interpolated too: 75 and
  // 37.5 on the side C-A. The stored value there is 40 + 80 / 4 = 60.
  const float red[3] = {100, 200, 0}, blend[3] = {0, 0.4f, 0.8f}, stored[3] = {40, 80, 120};
  for (int i = 0; i < 3; ++i) {
    p.attr[i].word[kQClipWordRed] = red[i];
    p.attr[i].word[1] = red[i] / 2;
    p.attr[i].word[kQClipWordBlend] = blend[i];
    p.attr[i].word[kQClipWordStored + 2] = stored[i];
  }
  p.hw[0].u = 0, p.hw[0].v = 0;
  p.hw[1].u = 1, p.hw[1].v = 0;
  p.hw[2].u = 0.5f, p.hw[2].v = 1;
  p.count() = 3;
}

TEST_F(NearClip, GrownHardwarePolygonMovesToTheBatchCursors) {
  batchWithRoom(16, 7);
  Poly p;
  fillHardwareTriangle(p);
  // Differs from the batch counter 7, so the test can tell whether the first vertex index was
  // replaced.
  p.rec.firstHwVertex = 2;
  ASSERT_EQ(gModClipNearHWTexturedColour(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  // A triangle that becomes a quadrilateral no longer fits its three places in the vertex run, so
  // the whole polygon is written at the batch cursors and the record is pointed there.
  EXPECT_EQ(p.rec.positions, batchPos.data());
  EXPECT_EQ(p.rec.hwVertices, batchHw.data());
  EXPECT_EQ(p.rec.attributes, batchAttr.data());
  EXPECT_EQ(p.rec.firstHwVertex, 7);
  EXPECT_EQ(gModClipBatch.positions, batchPos.data() + 4);
  EXPECT_EQ(gModClipBatch.vertices, batchHw.data() + 4);
  EXPECT_EQ(gModClipBatch.attributes, batchAttr.data() + 4);
  // Four vertices were taken: the three cursors move by four entries and the counter goes from 7
  // to 11, so the next polygon that grows starts behind this one.
  EXPECT_EQ(gModClipBatch.nextVertex, 11);

  expectVec(batchPos[0], 0, 0.25f, 1, "point on C-A");
  expectVec(batchPos[3], 0.75f, 0.25f, 1, "point on B-C");
  EXPECT_FLOAT_EQ(batchHw[0].u, 0.125f);
  EXPECT_FLOAT_EQ(batchHw[0].v, 0.25f);
  EXPECT_FLOAT_EQ(batchHw[3].u, 0.875f);
  EXPECT_FLOAT_EQ(batchAttr[0].word[kQClipWordRed], 75);
  EXPECT_FLOAT_EQ(batchAttr[0].word[1], 37.5f);
  EXPECT_FLOAT_EQ(batchAttr[3].word[kQClipWordRed], 150);
  EXPECT_FLOAT_EQ(batchAttr[0].word[kQClipWordBlend], 0.2f);
  EXPECT_FLOAT_EQ(batchAttr[3].word[kQClipWordBlend], 0.5f);
  EXPECT_FLOAT_EQ(batchAttr[0].word[kQClipWordStored + 2], 60);
  // B is not on the plane and is copied as it was, with its stored value 80, since the whole
  // polygon has to be present in its new place.
  EXPECT_FLOAT_EQ(batchAttr[2].word[kQClipWordStored + 2], 80);
  EXPECT_EQ(p.pos[0].z, 2.0f) << "the abandoned entries are not written";
}

TEST_F(NearClip, HardwarePolygonThatDoesNotGrowKeepsItsPlace) {
  batchWithRoom(16, 7);
  Poly p;
  fillHardwareTriangle(p);
  // With B and C behind, one inside vertex remains and two new points are added: 3 - 2 + 2 = 3.
  // The count does not rise, so the existing places suffice.
  p.pos[1].z = -2;  // two vertices behind: still a triangle
  p.rec.firstHwVertex = 2;
  ASSERT_EQ(gModClipNearHW(&p.rec, &p.count()), 1);
  EXPECT_EQ(p.count(), 3);
  EXPECT_EQ(p.rec.positions, p.pos);
  EXPECT_EQ(p.rec.hwVertices, p.hw);
  EXPECT_EQ(p.rec.firstHwVertex, 2);
  // Room in the batch is used only for growth; moving the cursors here would waste entries.
  EXPECT_EQ(gModClipBatch.vertices, batchHw.data());
  EXPECT_EQ(gModClipBatch.nextVertex, 7);
  expectVec(p.pos[0], 0, 0.25f, 1, "point on C-A");
  expectVec(p.pos[1], 0, 0, 2, "A");
  // A quarter of the way from A (0, 0, 2) to the changed B (1, 0, -2).
  expectVec(p.pos[2], 0.25f, 0, 1, "point on A-B");
}

TEST_F(NearClip, GrownPolygonWithoutRoomInTheBatchIsDropped) {
  // One entry short: the triangle would grow to four vertices.
  batchWithRoom(3, 7);
  Poly p;
  fillHardwareTriangle(p);
  // Without room the polygon is given up as if it were invisible, with result 0 and count 0, and
  // the cursors stay where they were. Nothing may be written past the end of the stores.
  EXPECT_EQ(gModClipNearHWColour(&p.rec, &p.count()), 0);
  EXPECT_EQ(p.count(), 0);
  EXPECT_EQ(gModClipBatch.vertices, batchHw.data());
  EXPECT_EQ(gModClipBatch.nextVertex, 7);
}

TEST_F(NearClip, LayersCarryCoordinatesAndLightMapColours) {
  batchWithRoom(16, 0);
  Poly p;
  fillHardwareTriangle(p);
  // The clipper finds the layers through the record. Their arrays belong to the layer object and
  // are updated there, even though the vertices themselves move to the batch.
  p.rec.layers = &p.layers;
  p.layers.count = 2;
  p.layers.kinds[0] = kQClipLayerMaterial;
  p.layers.kinds[1] = kQClipLayerLightMap;
  // A quarter toward C gives 0 + 0.5 = 0.5 from A and 4 - 0.5 = 3.5 from B. Light-map colours are
  // ten times as large, hence 5 and 35.
  const float u[3] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    p.layers.coords[0][i] = {u[i], 0};
    p.layers.coords[1][i] = {0, u[i]};
    // The material layer gets a colour of 9 on the three old vertices, so the 0 found in entry 3
    // afterwards can only mean that this kind of layer is passed over.
    p.layers.colors[0][i][0] = 9;
    p.layers.colors[1][i][0] = u[i] * 10;
  }
  ASSERT_EQ(gModClipNearHWLayersColour(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  // C + 0.75 (A - C) and B + 0.25 (C - B).
  EXPECT_FLOAT_EQ(p.layers.coords[0][0].u, 0.5f);
  EXPECT_FLOAT_EQ(p.layers.coords[0][3].u, 3.5f);
  EXPECT_FLOAT_EQ(p.layers.coords[1][0].v, 0.5f);
  EXPECT_FLOAT_EQ(p.layers.coords[0][1].u, 0.0f);
  EXPECT_FLOAT_EQ(p.layers.colors[1][0][0], 5.0f);
  EXPECT_FLOAT_EQ(p.layers.colors[1][3][0], 35.0f);
  EXPECT_FLOAT_EQ(p.layers.colors[0][3][0], 0.0f) << "a material layer's colours are not carried";
}

// ---- the scratch limit ---------------------------------------------------------------------

// An n-gon around the view axis, depth 2, with vertex 0 pushed behind the near
// plane (or off the screen's left edge): clipping adds one vertex.
void ngonCrossingNear(Poly& p, int n) {
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    // Cutting off a single vertex removes one and adds two, so n becomes n + 1, the smallest
    // growth there is. It lets the tests stand directly on the limit.
    p.pos[i] = {std::cos(a), std::sin(a), i == 0 ? -2.0f : 2.0f};
  }
  p.count() = n;
}

void ngonCrossingLeft(int n) {
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    // The circle of radius 45 around (50, 50) stays between 5 and 95, inside the screen. Vertex 0
    // alone is then moved to x = -20.
    gModSoftScreenPoints[i] = {50 - 45 * std::cos(a), 50 + 45 * std::sin(a), 0.5f};
  }
  gModSoftScreenPoints[0].x = -20;
}

TEST_F(NearClip, PolygonsBeyondTheScratchAreRefused) {
  // Room for 256 vertices rules out a full batch as the reason for a refusal, leaving the scratch
  // limit.
  batchWithRoom(256, 0);
  struct Case {
    int vertices;
    int result, count;
  };
  // 63 grows to 64 and fits; 64 would grow to 65.
  const Case cases[] = {{63, 1, 64}, {64, 0, 0}};
  for (const Case& c : cases) {
    Poly p;
    ngonCrossingNear(p, c.vertices);
    EXPECT_EQ(gModClipNear(&p.rec, &p.count()), c.result) << c.vertices << " vertices, software";
    EXPECT_EQ(p.count(), c.count) << c.vertices << " vertices, software";
    // The Direct3D entry must stop at the same size as the software one, so both run on an equal
    // polygon of their own.
    Poly h;
    ngonCrossingNear(h, c.vertices);
    EXPECT_EQ(gModClipNearHWTextured(&h.rec, &h.count()), c.result) << c.vertices << " vertices, Direct3D";
    EXPECT_EQ(h.count(), c.count) << c.vertices << " vertices, Direct3D";
  }

  // More vertices than the arrays hold: refused before anything is read.
  std::vector<QVec3> many(1023, QVec3{0, 0, 5});
  // The attribute and vertex pointers stay null, and the points are in front of the plane. The
  // polygon would need no clipping, so the count alone has to cause the refusal.
  QClipPolygon big{};
  big.positions = many.data();
  big.vertexCount = 1023;
  EXPECT_EQ(gModClipNear(&big, &big.vertexCount), 0);
  EXPECT_EQ(big.vertexCount, 0);
  // The smallest count over the limit, to catch a comparison that is off by one; 1023 would not
  // reveal it.
  big.vertexCount = kQClipMaxVertices + 1;
  EXPECT_EQ(gModClipNearHW(&big, &big.vertexCount), 0);
  EXPECT_EQ(big.vertexCount, 0);
}

TEST_F(NearClip, ScreenClippersRefuseToGrowPastTheScratch) {
  const int results[][2] = {{63, 1}, {64, 0}};
  for (const auto& r : results) {
    Poly p;
    // The software screen clipper reads its points from the shared array, so the record supplies
    // just the count and the attributes.
    ngonCrossingLeft(r[0]);
    p.count() = r[0];
    EXPECT_EQ(gModClipScreen(&p.rec, &p.count()), r[1]) << r[0] << " vertices";
    EXPECT_EQ(p.count(), r[1] ? r[0] + 1 : 0) << r[0] << " vertices";
  }
  batchWithRoom(256, 0);
  Poly h;
  ngonCrossingLeft(64);
  // The Direct3D clipper reads screen positions from the hardware vertices, so the same n-gon is
  // copied over from the shared array.
  for (int i = 0; i < 64; ++i) {
    h.hw[i].x = gModSoftScreenPoints[i].x;
    h.hw[i].y = gModSoftScreenPoints[i].y;
    h.hw[i].z = 0.5f;
  }
  h.count() = 64;
  // Without this bit the left edge would not be examined at all and the polygon would pass
  // unclipped.
  h.rec.clipCode = kQModClipLeft;
  EXPECT_EQ(gModClipScreenHWLayers(&h.rec, &h.count()), 0);
  EXPECT_EQ(h.count(), 0);
}

// ---- screen edges, software ---------------------------------------------------------------

using ScreenClip = Clip;

TEST_F(ScreenClip, RightEdgeIsOutsideAndLeftEdgeInside) {
  Poly p;
  // The whole triangle lies on the line x = 100. The visible range is half open, 0 <= x < 100, so
  // it is dropped here, while the same shape on x = 0 is kept untouched.
  gModSoftScreenPoints[0] = {100, 10, 0.5f};
  gModSoftScreenPoints[1] = {100, 20, 0.5f};
  gModSoftScreenPoints[2] = {100, 30, 0.5f};
  p.count() = 3;
  EXPECT_EQ(gModClipScreen(&p.rec, &p.count()), 0);
  EXPECT_EQ(p.count(), 0);

  gModSoftScreenPoints[0] = {0, 10, 0.5f};
  gModSoftScreenPoints[1] = {0, 20, 0.5f};
  gModSoftScreenPoints[2] = {0, 30, 0.5f};
  p.count() = 3;
  EXPECT_EQ(gModClipScreen(&p.rec, &p.count()), 1);
  EXPECT_EQ(p.count(), 3);
  expectVec(gModSoftScreenPoints[2], 0, 30, 0.5f, "untouched");
}

// Half off the left edge, its left side at depth 2 (1/z = 0.5), its right
// side at depth 10 (1/z = 0.1): at the edge, halfway across the screen, the
// level is 1/6 of the way from the left side's to the right side's, not half.
TEST_F(ScreenClip, LevelsFollowThePerspectiveWeights) {
  Poly p;
  // The third component is 1/z, not depth. It runs linearly across the screen and is (0.5 + 0.1) /
  // 2 = 0.3 at the edge, whereas a level has to be weighted by it.
  gModSoftScreenPoints[0] = {-10, 10, 0.5f};
  gModSoftScreenPoints[1] = {10, 10, 0.1f};
  gModSoftScreenPoints[2] = {10, 20, 0.1f};
  gModSoftScreenPoints[3] = {-10, 20, 0.5f};
  // At the cut the level is (0 * 0.5 + 100 * 0.1) / 2 divided by 0.3, which is 5 / 0.3 = 16.67, or
  // 100 / 6. A plain average would give 50.
  const float level[4] = {0, 100, 100, 0};
  for (int i = 0; i < 4; ++i) {
    p.attr[i].word[kQClipWordLevel] = level[i];
  }
  p.count() = 4;
  ASSERT_EQ(gModClipScreenLevel(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  expectVec(gModSoftScreenPoints[0], 0, 10, 0.3f, "on the top side");
  expectVec(gModSoftScreenPoints[1], 10, 10, 0.1f, "kept");
  expectVec(gModSoftScreenPoints[3], 0, 20, 0.3f, "on the bottom side");
  EXPECT_NEAR(p.attr[0].word[kQClipWordLevel], 100.0f / 6, 1e-3f);
  EXPECT_NEAR(p.attr[3].word[kQClipWordLevel], 100.0f / 6, 1e-3f);
  EXPECT_EQ(p.attr[1].word[kQClipWordLevel], 100);

  // Without levels only the points change.
  Poly q;
  // The first call has rewritten the shared points, so they are filled again before the second
  // one.
  gModSoftScreenPoints[0] = {-10, 10, 0.5f};
  gModSoftScreenPoints[1] = {10, 10, 0.1f};
  gModSoftScreenPoints[2] = {10, 20, 0.1f};
  gModSoftScreenPoints[3] = {-10, 20, 0.5f};
  // An arbitrary mark. Vertex 0 is replaced by a new point, and the mark must still be there
  // because this entry point does not touch the attributes.
  q.attr[0].word[kQClipWordLevel] = 33;
  q.count() = 4;
  ASSERT_EQ(gModClipScreen(&q.rec, &q.count()), 1);
  expectVec(gModSoftScreenPoints[0], 0, 10, 0.3f, "on the top side");
  EXPECT_EQ(q.attr[0].word[kQClipWordLevel], 33);
}

// A square reaching past all four edges goes through all four stages and
// comes back as the screen rectangle, in the polygon's own array.
TEST_F(ScreenClip, AllFourEdges) {
  Poly p;
  // No corner is inside the screen, though the square covers it. Rejecting a polygon for having no
  // vertex inside would therefore be wrong; it has to be cut edge by edge.
  gModSoftScreenPoints[0] = {-50, -50, 0.5f};
  gModSoftScreenPoints[1] = {150, -50, 0.5f};
  gModSoftScreenPoints[2] = {150, 150, 0.5f};
  gModSoftScreenPoints[3] = {-50, 150, 0.5f};
  p.count() = 4;
  ASSERT_EQ(gModClipScreen(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  // The winding is kept but the start has shifted: the input began at the top left, the result
  // begins one corner earlier at the bottom left. The expectations follow that order.
  expectVec(gModSoftScreenPoints[0], 0, 100, 0.5f, "bottom left");
  expectVec(gModSoftScreenPoints[1], 0, 0, 0.5f, "top left");
  expectVec(gModSoftScreenPoints[2], 100, 0, 0.5f, "top right");
  expectVec(gModSoftScreenPoints[3], 100, 100, 0.5f, "bottom right");
}

TEST_F(ScreenClip, InsidePolygonComesBackUnchanged) {
  Poly p;
  gModSoftScreenPoints[0] = {1, 1, 0.5f};
  gModSoftScreenPoints[1] = {99, 1, 0.5f};
  // 99.5 is close to the bottom edge but inside it, so a clipper that works on whole pixels would
  // disturb this point.
  gModSoftScreenPoints[2] = {50, 99.5f, 0.5f};
  p.count() = 3;
  EXPECT_EQ(gModClipScreenLevel(&p.rec, &p.count()), 1);
  EXPECT_EQ(p.count(), 3);
  expectVec(gModSoftScreenPoints[2], 50, 99.5f, 0.5f, "untouched");
}

// ---- screen edges, Direct3D ---------------------------------------------------------------

using ScreenClipHW = Clip;

TEST_F(ScreenClipHW, OnlyTheEdgesOfTheClipCodeAreClipped) {
  Poly p;
  // This vertex is plainly left of the screen. It must survive because the clip code, not the
  // coordinates, decides which edges are examined.
  p.hw[0] = {-10, 10, 0.5f, 0, 0, 0, 0, 0};
  p.hw[1] = {10, 10, 0.5f, 0, 0, 0, 0, 0};
  p.hw[2] = {10, 20, 0.5f, 0, 0, 0, 0, 0};
  p.count() = 3;
  // Near and far bits are set to show that they do not trigger a screen edge: the clipper has to
  // pick out its own four.
  p.rec.clipCode = kQModClipNear | kQModClipFar;
  EXPECT_EQ(gModClipScreenHW(&p.rec, &p.count()), 1);
  EXPECT_EQ(p.count(), 3);
  EXPECT_EQ(p.hw[0].x, -10.0f);
}

// Triangle A (-10, 10), B (10, 10), C (10, 20): A at stored depth 0.5, B and
// C at 0.1. Cut at x = 0 halfway along C-A and A-B, so the weights are 1/6 and
// 5/6 toward the deeper and the nearer end.
TEST_F(ScreenClipHW, GrownPolygonMovesWithPerspectiveAttributes) {
  batchWithRoom(16, 5);
  Poly p;
  // The last two initialisers are u and v, and the third is the stored depth used as the
  // perspective weight.
  p.hw[0] = {-10, 10, 0.5f, 0, 0, 0, 0, 0};
  p.hw[1] = {10, 10, 0.1f, 0, 0, 0, 1, 0};
  p.hw[2] = {10, 20, 0.1f, 0, 0, 0, 1, 1};
  // A has the odd value in each list, so a result tells how much of A is in it: blend 5/6 means
  // A's weight is 5/6, while red and stored, 0 at A, come out at 1/6 of the far value.
  const float red[3] = {0, 100, 100}, blend[3] = {1, 0, 0}, stored[3] = {0, 255, 255};
  for (int i = 0; i < 3; ++i) {
    p.attr[i].word[kQClipWordRed] = red[i];
    p.attr[i].word[kQClipWordBlend] = blend[i];
    p.attr[i].word[kQClipWordStored] = stored[i];
  }
  p.count() = 3;
  p.rec.firstHwVertex = 1;
  // The left bit causes the cut; the near bit beside it must be ignored.
  p.rec.clipCode = kQModClipLeft | kQModClipNear;
  ASSERT_EQ(gModClipScreenHWTexturedColour(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  EXPECT_EQ(p.rec.hwVertices, batchHw.data());
  EXPECT_EQ(p.rec.attributes, batchAttr.data());
  // Screen clipping works on the hardware vertices and attributes, so the camera-space positions
  // keep their place even though the rest of the polygon moves.
  EXPECT_EQ(p.rec.positions, p.pos) << "positions stay";
  EXPECT_EQ(p.rec.firstHwVertex, 5);
  EXPECT_EQ(gModClipBatch.nextVertex, 9);

  const QVidTLVertex* v = batchHw.data();
  const QClipAttr* a = batchAttr.data();
  // On C-A, then on A-B, then B and C.
  EXPECT_FLOAT_EQ(v[0].x, 0);
  EXPECT_FLOAT_EQ(v[0].y, 15);
  // The weight of C at the midpoint is 0.1 * 0.5 / 0.3 = 1/6 and that of A is 0.5 * 0.5 / 0.3 =
  // 5/6.
  EXPECT_FLOAT_EQ(v[0].z, 0.3f);
  EXPECT_NEAR(v[0].u, 1.0f / 6, 1e-5f);
  EXPECT_NEAR(v[0].v, 1.0f / 6, 1e-5f);
  EXPECT_NEAR(a[0].word[kQClipWordRed], 100.0f / 6, 1e-3f);
  EXPECT_NEAR(a[0].word[kQClipWordBlend], 5.0f / 6, 1e-5f);
  EXPECT_NEAR(a[0].word[kQClipWordStored], 255.0f / 6, 1e-3f);
  EXPECT_FLOAT_EQ(v[1].x, 0);
  EXPECT_FLOAT_EQ(v[1].y, 10);
  EXPECT_NEAR(v[1].u, 1.0f / 6, 1e-5f);
  // A and B both have v = 0, so their side yields 0 whatever the weights are. The u value of the
  // same point does depend on them.
  EXPECT_NEAR(v[1].v, 0, 1e-6f);
  EXPECT_FLOAT_EQ(v[2].x, 10);
  EXPECT_FLOAT_EQ(v[2].u, 1);
  EXPECT_FLOAT_EQ(v[3].y, 20);
  EXPECT_FLOAT_EQ(a[3].word[kQClipWordStored], 255);
}

// A square past all four edges at one depth, with a material layer and a
// light-map layer: four stages alternate between the two scratch sets and the
// result comes back into the polygon.
TEST_F(ScreenClipHW, AllFourEdgesWithLayers) {
  batchWithRoom(16, 0);
  Poly p;
  const float xs[4] = {-50, 150, 150, -50}, ys[4] = {-50, -50, 150, 150};
  p.rec.layers = &p.layers;
  p.layers.count = 2;
  p.layers.kinds[0] = kQClipLayerMaterial;
  p.layers.kinds[1] = kQClipLayerLightMap;
  for (int i = 0; i < 4; ++i) {
    // Depth is the same everywhere, so the perspective weights cancel and the attributes stay
    // linear in x and y. Expected values can then be computed from the final position: at x = 100,
    // u is 150 / 200 = 0.75.
    p.hw[i] = {xs[i], ys[i], 0.5f, 0, 0, 0, (xs[i] + 50) / 200, (ys[i] + 50) / 200};
    p.layers.coords[0][i] = {(xs[i] + 50) / 100, 0};
    p.layers.coords[1][i] = {0, (ys[i] + 50) / 100};
    p.layers.colors[1][i][2] = xs[i] + 50;
  }
  p.count() = 4;
  p.rec.clipCode = kQModClipEdges;
  ASSERT_EQ(gModClipScreenHWLayers(&p.rec, &p.count()), 1);
  ASSERT_EQ(p.count(), 4);
  // A square cut by four edges is a square again. Growth is judged by the final count, not by what
  // a single stage produced.
  EXPECT_EQ(p.rec.hwVertices, p.hw) << "no growth, no move";
  // The same corner order as in the software test: bottom left, top left, top right, bottom right.
  const float wantX[4] = {0, 0, 100, 100}, wantY[4] = {100, 0, 0, 100};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.hw[i].x, wantX[i]) << i;
    EXPECT_FLOAT_EQ(p.hw[i].y, wantY[i]) << i;
    EXPECT_FLOAT_EQ(p.hw[i].z, 0.5f) << i;
    EXPECT_NEAR(p.hw[i].u, (wantX[i] + 50) / 200, 1e-6f) << i;
    EXPECT_NEAR(p.hw[i].v, (wantY[i] + 50) / 200, 1e-6f) << i;
    EXPECT_NEAR(p.layers.coords[0][i].u, (wantX[i] + 50) / 100, 1e-6f) << i;
    EXPECT_NEAR(p.layers.coords[1][i].v, (wantY[i] + 50) / 100, 1e-6f) << i;
    EXPECT_NEAR(p.layers.colors[1][i][2], wantX[i] + 50, 1e-4f) << i;
  }
}

// ---- outcodes -----------------------------------------------------------------------------

class Outcodes : public Clip {
 protected:
  void SetUp() override {
    Clip::SetUp();
    // With both factors at 1, the side planes tested here run through x = z and y = z, so the
    // outcodes can be checked by comparing coordinates with the depth.
    qProjection.factorX = 1;
    qProjection.factorY = 1;
  }
};

TEST_F(Outcodes, BitsOfEachActivePlane) {
  gModView.clipFlags = kQModClipAll;
  // Equality counts as outside on the right, where x = z = 10, and at the far distance, where z =
  // 100. The last point is beyond two planes and must get both bits.
  const QVec3 points[] = {{0, 0, 10},    {10, 0, 10},   {-20, 0, 10},  {0, -20, 10},
                          {0, 20, 10},   {0, 0, 0.5f},  {0, 0, 100},   {30, 30, 10}};
  const uint32_t want[] = {0, kQModClipRight, kQModClipLeft, kQModClipTop, kQModClipBottom, kQModClipNear,
                           kQModClipFar, kQModClipRight | kQModClipBottom};
  uint32_t codes[8];
  // Filling with ones shows that a code is written for each point, including the 0 of a point
  // inside.
  std::memset(codes, 0xFF, sizeof codes);
  EXPECT_EQ(gModVertexOutcodes(points, 8, codes), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(codes[i], want[i]) << "point " << i;

  // Point 1 is still right of the view, but that plane is not asked for, so its code has to be
  // overwritten with 0.
  gModView.clipFlags = kQModClipLeft;  // only the asked planes
  EXPECT_EQ(gModVertexOutcodes(points, 8, codes), 1);
  EXPECT_EQ(codes[1], 0u);
  EXPECT_EQ(codes[2], kQModClipLeft);
}

TEST_F(Outcodes, EveryPointOutsideOnePlaneRejectsTheModel) {
  const QVec3 behind[] = {{0, 0, 0.5f}, {5, 5, -3}, {-2, 1, 0.99f}};
  // All three have y >= z, the first by equality, so they share the bottom bit. Their depths of
  // 10, 10 and 5 are in front of the near plane, which the last check uses to show that an
  // inactive plane cannot reject them.
  const QVec3 below[] = {{0, 10, 10}, {5, 20, 10}, {-2, 30, 5}};
  uint32_t codes[3];
  gModView.clipFlags = kQModClipNear;
  EXPECT_EQ(gModVertexOutcodes(behind, 3, codes), 0);
  gModView.clipFlags = kQModClipBottom;
  EXPECT_EQ(gModVertexOutcodes(below, 3, codes), 0);
  EXPECT_EQ(gModVertexOutcodes(below, 0, codes), 0) << "no points: nothing inside";
  gModView.clipFlags = kQModClipNear;
  EXPECT_EQ(gModVertexOutcodes(below, 3, codes), 1);
}

TEST_F(Outcodes, PolygonCodeFromItsVertices) {
  uint32_t saved[8];
  // The code table is shared by the module and is not among what the fixture saves, so this test
  // keeps and restores the part it overwrites.
  std::memcpy(saved, gModVertexCodes, sizeof saved);
  const uint32_t codes[6] = {0x01, 0x03, 0x05, 0x00, 0x02, 0x30};
  std::memcpy(gModVertexCodes, codes, sizeof codes);
  // The code is the OR of the vertices' codes, and the result is 0 when their AND is nonzero. For
  // 0x01, 0x03 and 0x05 the OR is 0x07 and the AND is 0x01: rejected. For 0x01, 0x02 and 0x00 the
  // AND is 0, so the polygon may be visible.
  struct Case {
    std::vector<int32_t> indices;
    uint32_t code;
    int result;
  };
  const Case cases[] = {
      {{0, 1, 2}, 0x07, 0},  // all outside the left plane
      {{0, 4, 3}, 0x03, 1},
      {{3, 3, 3}, 0x00, 1},
      {{5, 5}, 0x30, 0},
      {{}, 0x00, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects shows that the code is stored even for a polygon without
    // vertices, which gives 0 and is rejected.
    uint32_t code = 0xDEAD;
    EXPECT_EQ(gModPolygonOutcodes(static_cast<int32_t>(c.indices.size()), c.indices.data(), &code), c.result);
    EXPECT_EQ(code, c.code);
  }
  std::memcpy(gModVertexCodes, saved, sizeof saved);
}

TEST_F(Clip, SmallPolygonReject) {
  gModSetSmallPolygonReject(3);
  // The setting is kept doubled, 2 * 3 = 6, matching a doubled area and saving a halving in the
  // comparison. The getter has to undo this and return 3.
  EXPECT_EQ(gModView.minDoubledArea, 6.0f);
  EXPECT_EQ(gModGetSmallPolygonReject(), 3.0f);
}

}  // namespace
