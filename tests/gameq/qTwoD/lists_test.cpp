// Draw lists: deferring, sorting, limits, the overwrite pass, points, culling
// and lens flares.
#include "draw_support.h"
#include "gmod.h"

using namespace drawtest;

namespace {

// A rectangle as a polygon at one inverse depth, left side first after the
// top vertex (the renderer's default winding).
struct Quad {
  // z carries the inverse depth, so a larger value is nearer. The corners run top left, bottom
  // left, bottom right, top right, and the texture coordinates in the tests follow that order.
  QVec3 v[4];
  Quad(float l, float t, float r, float b, float w) : v{{l, t, w}, {l, b, w}, {r, b, w}, {r, t, w}} {}
};

// Enlarges the target to 64 x 48 and points the view's clip rectangle at it, since the polygon
// tests need both to agree. Textures handed to the renderer are owned here: queued entries and
// flare slots refer to them by pointer, so they must outlive the drawing and be forgotten before
// the next test.
class Lists : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    start(6, 64, 48);
    QModViewState& v = gModView;
    v.clipLeft = 0;
    v.clipTop = 0;
    // Slightly under the width, so that a coordinate clipped to the right side, 63.999, still
    // falls in column 63.
    v.clipRight = static_cast<float>(width) - 0.001f;
    v.clipBottom = static_cast<float>(height) - 0.001f;
    v.lastColumn = static_cast<float>(width) - 0.001f;
    v.lastRow = static_cast<float>(height) - 0.001f;
  }
  void TearDown() override {
    for (QTextureEntry& e : entries) qImgFree(e.image);
    // The lists and the four flare slots may still point at entries whose images were just freed.
    // They are emptied before the base fixture shuts the renderer down.
    qRndrResetDrawLists();
    for (int i = 0; i < 4; ++i) qRndrSetFlareParam(i, nullptr);
    DrawTest::TearDown();
  }
  // A texture entry of an 8 x 8 image; see-through ones are keyed.
  QTextureEntry* texture(bool seeThrough, uint16_t colour) {
    // The left four columns of a see-through image are 0, the keyed colour, and the other four
    // carry the given colour.
    QImage* img = image16(8, 8, [&](int x, int) { return seeThrough && x < 4 ? 0 : colour; });
    if (seeThrough) img->flags |= kQImgFlagAlpha;
    qRndrSetTextureMetrics(img);
    entries.push_back(QTextureEntry{img, nullptr, nullptr, "t", kQTexLoaded, 0, nullptr});
    // Points into the vector, so it stays valid while the vector does not reallocate.
    return &entries.back();
  }
  std::vector<QTextureEntry> entries = std::vector<QTextureEntry>();
  // Must run before the first call of texture. Growing the vector would move the entries and leave
  // earlier pointers, including those in the draw lists, dangling. The reserve covers 16 textures.
  void SetUpEntries() { entries.reserve(16); }
};

TEST_F(Lists, FlatPolygonsDeferUnlessOpaque) {
  Quad q(2, 2, 8, 8, 0.5f);
  // Opacity 255 with a last argument of 0 is drawn straight away. That argument chooses the list:
  // 0 for transparent, 1 for overwrite.
  qRndrQueueTransparentPoly(q.v, q.v, 0xF800, 255, 4, 0);
  EXPECT_EQ(at(4, 4), 0xF800);
  EXPECT_EQ(qRndrGetTransparentCount(), 0);
  // Clears the spans the first polygon left at the same depth, so that the second is judged on its
  // own.
  qRndrHseReset();
  fill(kBack);
  qRndrQueueTransparentPoly(q.v, q.v, 0xF800, 254, 4, 0);
  EXPECT_EQ(at(4, 4), kBack);
  EXPECT_EQ(qRndrGetTransparentCount(), 1);
  qRndrDrawDeferred();
  EXPECT_EQ(qRndrGetTransparentCount(), 0);
  EXPECT_NE(at(4, 4), kBack);
}

TEST_F(Lists, TranslucentPolygonsAreDrawnFarthestFirst) {
  Quad nearQ(2, 2, 8, 8, 0.8f), farQ(2, 2, 8, 8, 0.2f);
  // The reference image, drawn directly in the right order. Blending at half strength depends on
  // order: the colour laid down last keeps about half its strength, the one beneath about a
  // quarter.
  qRndrFlatAlphaPoly(farQ.v, farQ.v, 4, 128, 0x07E0);
  qRndrFlatAlphaPoly(nearQ.v, nearQ.v, 4, 128, 0xF800);
  const uint16_t want = at(4, 4);
  fill(kBack);
  qRndrHseReset();
  // Queued nearest first, so a match with the reference requires the deferred pass to sort.
  qRndrQueueTransparentPoly(nearQ.v, nearQ.v, 0xF800, 128, 4, 0);
  qRndrQueueTransparentPoly(farQ.v, farQ.v, 0x07E0, 128, 4, 0);
  qRndrDrawDeferred();
  EXPECT_EQ(at(4, 4), want);
}

TEST_F(Lists, FullListsDropNewEntries) {
  Quad q(2, 2, 8, 8, 0.5f);
  // One more than fits; the last is dropped and the count stays at the limit.
  for (int i = 0; i < MAX_TRANSPARENT_POLYS + 1; ++i) qRndrQueueTransparentPoly(q.v, q.v, 0xF800, 100, 4, 0);
  EXPECT_EQ(qRndrGetTransparentCount(), MAX_TRANSPARENT_POLYS);
  // The overwrite list has its own limit and still takes entries while the transparent list is
  // full.
  for (int i = 0; i < MAX_OVERWRITE_POLYS; ++i) qRndrQueueTransparentPoly(q.v, q.v, 0xF800, 100, 4, 1);
  EXPECT_EQ(qRndrGetOverwriteCount(), MAX_OVERWRITE_POLYS);
  qRndrQueueTransparentPoly(q.v, q.v, 0xF800, 100, 4, 1);
  EXPECT_EQ(qRndrGetOverwriteCount(), MAX_OVERWRITE_POLYS);
  qRndrResetDrawLists();
  // More than 64 vertices never enter a list.
  std::vector<QVec3> many(65, QVec3{3, 3, 0.5f});
  qRndrQueueTransparentPoly(many.data(), many.data(), 0xF800, 100, 65, 0);
  qRndrQueueTransparentPoly(many.data(), many.data(), 0xF800, 100, 65, 1);
  EXPECT_EQ(qRndrGetTransparentCount(), 0);
  EXPECT_EQ(qRndrGetOverwriteCount(), 0);
}

TEST_F(Lists, OverwritePolygonsCoverNearerOnes) {
  Quad nearQ(2, 2, 8, 8, 0.9f), farQ(4, 4, 10, 10, 0.1f);
  qRndrQueueTransparentPoly(nearQ.v, nearQ.v, 0xF800, 255, 4, 0);
  // With the overwrite flag even opacity 255 waits in a list, so the near polygon still shows at
  // (5, 5).
  qRndrQueueTransparentPoly(farQ.v, farQ.v, 0x07E0, 255, 4, 1);
  EXPECT_EQ(at(5, 5), 0xF800);
  EXPECT_EQ(qRndrGetOverwriteCount(), 1);
  // Saved because the pass must hand back the depth offset and the opaque insert function. Later
  // polygons would otherwise be inserted under the wrong rules.
  const float depthOffset = qRndrDepthOffset;
  qRndrDrawOverwriteList();
  // Both squares cover (5, 5), and the far one wins there despite its inverse depth of 0.1 against
  // 0.9. Only the near one covers (3, 3).
  EXPECT_EQ(at(5, 5), 0x07E0);
  EXPECT_EQ(at(3, 3), 0xF800);
  EXPECT_EQ(qRndrGetOverwriteCount(), 0);
  EXPECT_EQ(qRndrDepthOffset, depthOffset);
  EXPECT_EQ(qRndrHseInsertFn, qRndrHseInsertOpaque);
}

TEST_F(Lists, SeeThroughFoggedTextureWaitsForTheTransparentPass) {
  SetUpEntries();
  QTextureEntry* t = texture(true, 0x001F);
  Quad q(2, 2, 10, 10, 0.5f);
  // Three u, v pairs serve four vertices: top left, bottom left and bottom right.
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  QRndrVertexLight lights[4] = {};
  qRndrDrawPoly(q.v, nullptr, q.v, uv, lights, 255, 4, t, 1, 0);
  ASSERT_EQ(qRndrGetTransparentCount(), 1);
  EXPECT_EQ(qRndrGetTransparent(0)->alpha.f, 1.0f);
  EXPECT_TRUE(drawn().empty());
  qRndrDrawDeferred();
  EXPECT_FALSE(drawn().empty());
  // An opaque texture is drawn at once.
  fill(kBack);
  qRndrHseReset();
  qRndrDrawPoly(q.v, nullptr, q.v, uv, lights, 255, 4, texture(false, 0x001F), 1, 0);
  EXPECT_EQ(qRndrGetTransparentCount(), 0);
  EXPECT_EQ(at(5, 5), 0x001F);
}

TEST_F(Lists, EntriesKeepTheirDepthStateAndOpacity) {
  SetUpEntries();
  QTextureEntry* solid = texture(false, 0x001F);
  QTextureEntry* keyed = texture(true, 0x001F);
  Quad q(2, 2, 6, 6, 0.5f);
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  qRndrDepthOffset = 0.25f;
  qRndrQueueOverwritePoly(q.v, nullptr, q.v, uv, 4, solid, 0.5f, 0);
  qRndrQueueOverwritePoly(q.v, nullptr, q.v, uv, 4, keyed, 0.5f, 0);
  // Changed between queueing and drawing, to show that an entry carries the offset it was queued
  // with.
  qRndrDepthOffset = 0.0f;
  ASSERT_EQ(qRndrGetTransparentCount(), 2);
  // Opacity is stored in two forms. An opaque texture keeps an integer, 0.5 x 255 = 127.5 cut to
  // 127, while a keyed one keeps the fraction. Reading the other member of alpha would give a
  // meaningless number.
  EXPECT_EQ(qRndrGetTransparent(0)->alpha.i, 127);
  EXPECT_EQ(qRndrGetTransparent(1)->alpha.f, 0.5f);
  EXPECT_EQ(qRndrGetTransparent(0)->depthOffset, 0.25f);
  qRndrDrawDeferred();
  EXPECT_EQ(qRndrDepthOffset, 0.25f);  // left as the last entry set it
  // The offset is global, so it is put back for the tests that follow.
  qRndrDepthOffset = 0.0f;
}

TEST_F(Lists, PointsQueueScaleAndCull) {
  qRndrDepthScale = 2.0f;
  qRndrDepthOffset = 0.1f;
  QVec3 screen{1, 10, 0.2f};
  qRndrQueueSprite(nullptr, &screen, 0xFFFF, nullptr);
  // 0.2 x 2 + 0.1 = 0.5.
  EXPECT_FLOAT_EQ(screen.z, 0.5f);  // the caller's vector too
  qRndrDepthScale = 1.0f;
  qRndrDepthOffset = 0.0f;
  QVec3 b{12, 3, 0.5f}, hidden{5, 5, 0.1f};
  qRndrQueueSprite(nullptr, &b, 0xFFFF, nullptr);
  qRndrQueueSprite(nullptr, &hidden, 0xFFFF, nullptr);
  Quad wall(2, 2, 8, 8, 0.9f);
  // Puts the wall into the span buffer, which the culling compares points with. The point at (5,
  // 5) lies behind it, 0.1 against 0.9.
  qRndrFlatPoly(wall.v, wall.v, 4, 0x0000);
  qRndrCullSprites(0);
  // Three points were queued; the two left keep their order.
  ASSERT_EQ(qRndrGetSpriteCount(), 2);
  EXPECT_EQ(qRndrGetSprite(0)->x, 1.0f);
  EXPECT_EQ(qRndrGetSprite(1)->x, 12.0f);
  qRndrScalePoints(0.5f);
  EXPECT_EQ(qRndrGetSprite(1)->x, 6.0f);
  // Wipes the wall, so that drawn() counts just the points.
  fill(kBack);
  qRndrSetTint(0x0000, 0.0, nullptr);
  // Undoes the halving: the point stored at x = 6 is drawn at 6 x 2 = 12. Drawing also empties the
  // list.
  qRndrDrawSprites(2.0f, 0);
  EXPECT_EQ(at(12, 3), 0xFFFF);
  EXPECT_EQ(at(1, 10), 0xFFFF);
  EXPECT_EQ(drawn().size(), 2u);
  EXPECT_EQ(qRndrGetSpriteCount(), 0);
  EXPECT_EQ(qRndrTintState.armed, 0);
  for (int i = 0; i < kQRndrMaxSprites + 5; ++i) qRndrQueueSprite(nullptr, &b, 0, nullptr);
  EXPECT_EQ(qRndrGetSpriteCount(), kQRndrMaxSprites);
}

TEST_F(Lists, FlaresNeedAllFourTexturesAndShrinkWithDistance) {
  SetUpEntries();
  const QRndrHalo halo{0, 0, 0, 1, 0, 2.0f, 10.0f};
  QVec3 p{6, 6, 1.0f / 6.0f};  // 6 away: intensity (10 - 6) / (10 - 2) = 0.5
  qRndrQueueSprite(nullptr, &p, 0xFFFF, &halo);
  QVec3 plain{1, 1, 0.5f};
  qRndrQueueSprite(nullptr, &plain, 0xFFFF, nullptr);
  // Takes over the point that has a halo; the plain one is passed by.
  qRndrCollectFlares(0);
  ASSERT_EQ(qRndrGetFlareCount(), 1);
  for (int i = 0; i < 3; ++i) qRndrSetFlareParam(i, texture(true, 0x07E0));
  EXPECT_EQ(qRndrFlaresEnabled(), 0);
  // With three of the four textures set nothing is drawn, and the collected flare stays for a
  // later call.
  qRndrDrawFlares();
  EXPECT_EQ(qRndrGetTransparentCount(), 0);
  EXPECT_EQ(qRndrGetFlareCount(), 1);  // kept
  qRndrSetFlareParam(3, texture(true, 0x07E0));
  qRndrSetFlareParam(7, nullptr);  // ignored
  EXPECT_EQ(qRndrFlaresEnabled(), 1);
  qRndrDrawFlares();
  EXPECT_EQ(qRndrGetFlareCount(), 0);
  // See-through squares, the first at the point with half size
  // (right - left) x 0.5 x 0.0625 = 2; the third, half as large, is below a
  // pixel and left out.
  ASSERT_EQ(qRndrGetTransparentCount(), 3);
  const QRndrTransparentPoly* first = qRndrGetTransparent(0);
  // 63.999 x 0.5 x 0.0625 is just under 2, so the first square runs from about x = 4 to x = 8.
  const float s = (static_cast<float>(width) - 0.001f) * 0.5f * 0.0625f;
  EXPECT_NEAR(first->vertices[0].x, 6.0f - s, 1e-4);
  EXPECT_NEAR(first->vertices[2].x, 6.0f + s, 1e-4);
  EXPECT_FLOAT_EQ(first->vertices[0].z, 10.0f);
  EXPECT_FLOAT_EQ(first->alpha.f, 0.5f);
  qRndrResetDrawLists();
  // The Direct3D count takes points below index 64 only.
  for (int i = 0; i < 70; ++i) qRndrQueueSprite(nullptr, &p, 0xFFFF, &halo);
  // Counting starts at index 60 and stops before 64, which leaves points 60 to 63.
  EXPECT_EQ(qRndrCountFlares(60), 4);
  EXPECT_EQ(qRndrGetFlare(0), qRndrGetSprite(60));
  EXPECT_EQ(qRndrGetFlare(4), nullptr);
}

TEST_F(Lists, ScreenSquaresClipTheirTextureCoordinates) {
  SetUpEntries();
  QTextureEntry* t = texture(true, 0x07E0);
  const QVec3 p{0, 6, 0.5f};
  qRndrDrawSprite(&p, 4.0f, t, 1.0f, 0);
  ASSERT_EQ(qRndrGetTransparentCount(), 1);
  const QRndrTransparentPoly* e = qRndrGetTransparent(0);
  // Unclipped, the square would start at x = -4. Moving that side by 4 pixels moves u by 4 x 0.5 /
  // 4 = 0.5.
  EXPECT_FLOAT_EQ(e->vertices[0].x, 0.0f);  // the left side moved onto the clip rectangle
  EXPECT_FLOAT_EQ(e->uv[0], 0.5f);          // u moved by 0.5 / r per pixel
  EXPECT_FLOAT_EQ(e->uv[1], 1.0f);          // v runs 1 at the top
  qRndrDrawSprite(&p, 0.5f, t, 1.0f, 0);    // below one pixel: nothing
  const QVec3 off{-20, 6, 0.5f};
  // Its right side is at -20 + 4 = -16, still left of the clip rectangle.
  qRndrDrawSprite(&off, 4.0f, t, 1.0f, 0);  // wholly outside
  EXPECT_EQ(qRndrGetTransparentCount(), 1);
}

}  // namespace
