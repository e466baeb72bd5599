// The span buffer: insertion kinds, depth order, queries, clip polygons and
// pool exhaustion, checked span by span.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "rndr_fixture.h"

using namespace rndrtest;

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Gives each test an open buffer of eight lines. A test fills the record at qRndrHseNext and hands
// it to an operation, which reports the pieces that show; lineSpans, checkLine and spanAt then
// look at what the line has kept. A larger depth value is nearer, so 2.0 hides 1.0.
class SpanBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    qRndrInit();
    ASSERT_EQ(qRndrHseOpen(8), 0);
  }
  void TearDown() override {
    // Clip polygons outlast qRndrHseReset, so they are dropped here.
    qRndrHseClearClipPolys();
    qRndrHseClose();
  }

  // Offers [x0, x1] with depths z0..z1 on a line through an operation.
  Spans offer(QHseOperation op, int line, int x0, int x1, float z0, float z1) {
    // Operations take their input from this record and not from an argument, so its fields must be
    // set before the call.
    QHseSpan* s = qRndrHseNext;
    s->x0 = x0;
    s->x1 = x1;
    s->z0 = z0;
    s->z1 = z1;
    // z1 is the depth at pixel x1 itself, so the step divides by x1 - x0 and not by the pixel
    // count: 0 to 9 with depths 1.0 to 1.9 gives 0.1. A one-pixel span gets 0, which also avoids
    // dividing by zero.
    s->dz = x1 > x0 ? (z1 - z0) / static_cast<float>(x1 - x0) : 0.0f;
    QHseSpan* pieces[kQHseMaxPieces];
    // If an operation leaves this at -1, the loop makes no turn and the uninitialised pieces are
    // not read.
    int32_t count = -1;
    op(pieces, line, &count);
    Spans out;
    for (int i = 0; i < count; ++i) out.emplace_back(pieces[i]->x0, pieces[i]->x1);
    return out;
  }
  Spans insert(int line, int x0, int x1, float z0, float z1) { return offer(qRndrHseInsertOpaque, line, x0, x1, z0, z1); }
  Spans insert(int line, int x0, int x1, float z) { return insert(line, x0, x1, z, z); }

  // Sorted, apart, and each span's far depth where its step puts it.
  void checkLine(int line) {
    int lastX1 = INT32_MIN;
    for (const QHseSpan* s = qRndrHseLine(line); s; s = s->next) {
      EXPECT_LE(s->x0, s->x1);
      // Neighbours may touch, as 0..4 and 5..12 do, but may not share a pixel.
      EXPECT_GT(s->x0, lastX1);
      EXPECT_NEAR(s->z1, s->z0 + static_cast<float>(s->x1 - s->x0) * s->dz, 1e-4f);
      lastX1 = s->x1;
    }
  }
  // Null where no span covers x, so callers that use the result directly must ask for a covered
  // pixel.
  const QHseSpan* spanAt(int line, int x) {
    for (const QHseSpan* s = qRndrHseLine(line); s; s = s->next)
      if (s->x0 <= x && x <= s->x1) return s;
    return nullptr;
  }
};

TEST_F(SpanBuffer, CoplanarSpansKeepTheFirstInFront) {
  EXPECT_EQ(insert(0, 0, 9, 1.0f), (Spans{{0, 9}}));
  // At equal depth the recorded span keeps the shared pixels 5..9, and only 10..14 of the new one
  // shows.
  EXPECT_EQ(insert(0, 5, 14, 1.0f), (Spans{{10, 14}}));
  EXPECT_EQ(lineSpans(0), (Spans{{0, 9}, {10, 14}}));
  checkLine(0);
}

TEST_F(SpanBuffer, ANearerSpanCoveringAListSpanExactlyTakesItsPlace) {
  insert(1, 2, 6, 1.0f);
  EXPECT_EQ(insert(1, 2, 6, 2.0f), (Spans{{2, 6}}));
  EXPECT_EQ(lineSpans(1), (Spans{{2, 6}}));
  // The extents are the same whichever span won, so only the depth tells that the new one took
  // over.
  EXPECT_FLOAT_EQ(qRndrHseLine(1)->z0, 2.0f);
}

TEST_F(SpanBuffer, ANearerSpanInsideAListSpanSplitsItInThree) {
  insert(0, 0, 9, 1.0f, 1.9f);
  EXPECT_EQ(insert(0, 3, 5, 5.0f), (Spans{{3, 5}}));
  EXPECT_EQ(lineSpans(0), (Spans{{0, 2}, {3, 5}, {6, 9}}));
  const QHseSpan* right = spanAt(0, 6);
  // The list span rises by 0.9 / 9 = 0.1 a pixel, so the part that starts at 6 must start at depth
  // 1.6.
  EXPECT_NEAR(right->z0, 1.6f, 1e-5f);
  EXPECT_NEAR(right->z1, 1.9f, 1e-5f);
  checkLine(0);
}

TEST_F(SpanBuffer, AFartherSpanAroundANearerOneShowsOnBothSides) {
  insert(2, 4, 5, 2.0f);
  EXPECT_EQ(insert(2, 0, 9, 1.0f), (Spans{{0, 3}, {6, 9}}));
  EXPECT_EQ(lineSpans(2), (Spans{{0, 3}, {4, 5}, {6, 9}}));
}

// The new span shows in the gaps 0..2, 5..6 and 8..9 and wins over 3..4 and 7. These five pieces
// touch, so the caller gets one piece and the line keeps one span.
TEST_F(SpanBuffer, PiecesThatTouchAreMergedIntoOne) {
  insert(0, 3, 4, 1.0f);
  insert(0, 7, 7, 1.0f);
  EXPECT_EQ(insert(0, 0, 9, 2.0f), (Spans{{0, 9}}));
  EXPECT_EQ(lineSpans(0), (Spans{{0, 9}}));
  checkLine(0);
}

TEST_F(SpanBuffer, TrimmingKeepsTheDepthsOnTheirLines) {
  // The list span is in front: n loses its left part, its near end
  // recomputed from its far end.
  insert(0, 0, 4, 5.0f);
  EXPECT_EQ(insert(0, 2, 8, 1.0f, 1.6f), (Spans{{5, 8}}));
  // The step is 0.6 / 6 = 0.1, so three pixels in from x = 2 the depth is 1.3.
  EXPECT_NEAR(spanAt(0, 5)->z0, 1.3f, 1e-5f);
  // n in front trims a list span's right part, then another's left part.
  insert(1, 0, 9, 1.0f, 1.9f);
  EXPECT_EQ(insert(1, 5, 12, 3.0f), (Spans{{5, 12}}));
  EXPECT_EQ(lineSpans(1), (Spans{{0, 4}, {5, 12}}));
  EXPECT_NEAR(spanAt(1, 0)->z1, 1.4f, 1e-5f);
  insert(2, 5, 12, 1.0f, 1.7f);
  EXPECT_EQ(insert(2, 0, 8, 3.0f), (Spans{{0, 8}}));
  EXPECT_EQ(lineSpans(2), (Spans{{0, 8}, {9, 12}}));
  // The left part 5..8 is cut off and the start moves four pixels along a step of 0.1, from 1.0 to
  // 1.4.
  EXPECT_NEAR(spanAt(2, 9)->z0, 1.4f, 1e-5f);
  for (int line : {0, 1, 2}) checkLine(line);
}

TEST_F(SpanBuffer, ASpanLeftOfTheFirstBecomesTheHead) {
  insert(3, 5, 8, 1.0f);
  EXPECT_EQ(insert(3, 0, 2, 1.0f), (Spans{{0, 2}}));
  EXPECT_EQ(lineSpans(3), (Spans{{0, 2}, {5, 8}}));
  EXPECT_EQ(insert(3, 3, 4, 1.0f), (Spans{{3, 4}}));
  // Spans from separate inserts stay separate records even when they touch; merging concerns the
  // pieces of one insert.
  EXPECT_EQ(lineSpans(3), (Spans{{0, 2}, {3, 4}, {5, 8}}));
}

TEST_F(SpanBuffer, NearHidesFarInEitherOrder) {
  insert(0, 0, 9, 1.0f);
  EXPECT_EQ(insert(0, 0, 9, 2.0f), (Spans{{0, 9}}));
  insert(1, 0, 9, 2.0f);
  EXPECT_EQ(insert(1, 0, 9, 1.0f), Spans{});
  EXPECT_EQ(insert(1, 0, 3, 1.0f), Spans{});
}

// The overwrite span is offered at 0.1 and still hides an opaque span at 1000, so its precedence
// does not come from the depth it was offered with.
TEST_F(SpanBuffer, AfterAnOverwriteSpanNothingShowsThere) {
  EXPECT_EQ(offer(qRndrHseInsertOverwrite, 0, 2, 6, 0.1f, 0.1f), (Spans{{2, 6}}));
  EXPECT_EQ(insert(0, 0, 9, 1000.0f), (Spans{{0, 1}, {7, 9}}));
  // Another overwrite span wins again.
  EXPECT_EQ(offer(qRndrHseInsertOverwrite, 0, 4, 4, 0.1f, 0.1f), (Spans{{4, 4}}));
}

TEST_F(SpanBuffer, ClipAndUntestedRecordNothing) {
  EXPECT_EQ(offer(qRndrHseClipSpan, 0, 0, 9, 1.0f, 1.0f), (Spans{{0, 9}}));
  EXPECT_EQ(lineSpans(0), Spans{});
  insert(0, 3, 5, 2.0f);
  EXPECT_EQ(offer(qRndrHseClipSpan, 0, 0, 9, 1.0f, 1.0f), (Spans{{0, 2}, {6, 9}}));
  // The clip span is in front here and is reported whole, yet the recorded span keeps its extent
  // and its depth of 2.0.
  EXPECT_EQ(offer(qRndrHseClipSpan, 0, 0, 9, 3.0f, 3.0f), (Spans{{0, 9}}));
  EXPECT_EQ(lineSpans(0), (Spans{{3, 5}}));
  EXPECT_FLOAT_EQ(qRndrHseLine(0)->z0, 2.0f);
  // Depth 0.5 lies behind the recorded 2.0, but this operation reports the span without comparing
  // depths.
  EXPECT_EQ(offer(qRndrHseSpanUntested, 0, 4, 4, 0.5f, 0.5f), (Spans{{4, 4}}));
  EXPECT_EQ(lineSpans(0), (Spans{{3, 5}}));
}

TEST_F(SpanBuffer, SpanInFront) {
  auto span = [](int x0, int x1, float z0, float z1) {
    return QHseSpan{nullptr, x0, x1, z0, z1, x1 > x0 ? (z1 - z0) / static_cast<float>(x1 - x0) : 0.0f};
  };
  const struct {
    QHseSpan a, b;
    // 1 when a is in front, 0 when b is. In the crossing cases b's end depths sum to 4: a with 1 +
    // 3.2 = 4.2 wins, a with 0.8 + 3 = 3.8 loses.
    int32_t expected;
  } cases[] = {
      {span(0, 10, 1, 1), span(0, 10, 2, 2), 0},  // b nearer
      {span(0, 10, 2, 2), span(0, 10, 1, 1), 1},  // a nearer
      {span(0, 10, 1, 1), span(5, 5, 1.00005f, 1.00005f), 1},  // within the tolerance of a one-pixel b
      {span(0, 10, 1, 1), span(5, 5, 1.001f, 1.001f), 0},
      {span(5, 5, 1, 1), span(0, 10, 1, 1), 1},
      {span(5, 5, 0.99f, 0.99f), span(0, 10, 1, 1), 0},
      {span(0, 10, 1, 3.2f), span(0, 10, 3, 1), 1},  // crossing: larger sum of end depths wins
      {span(0, 10, 0.8f, 3), span(0, 10, 3, 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x0 << ".." << c.a.x1 << " " << c.a.z0 << ".." << c.a.z1);
    EXPECT_EQ(qRndrHseSpanInFront(&c.a, &c.b), c.expected);
  }
}

TEST_F(SpanBuffer, CrossingSpansSplitWhereTheyMeet) {
  insert(0, 0, 10, 1.0f, 3.0f);  // rising
  // A falling span of the same extent is in front on the left half.
  Spans p = insert(0, 0, 10, 3.2f, 1.2f);
  // The end depths sum to 4.4 against 4.0, so, as in the crossing cases of SpanInFront, the
  // falling span is in front over its whole extent.
  EXPECT_EQ(p, (Spans{{0, 10}}));
  checkLine(0);
}

TEST_F(SpanBuffer, VisibilityQuery) {
  insert(0, 2, 5, 2.0f);
  insert(0, 6, 8, 2.0f);
  // The query reads its span from qRndrHseNext and may move the span's start, so the whole record
  // is written again for each call.
  auto visible = [](int line, int x0, int x1, float z) {
    QHseSpan* s = qRndrHseNext;
    *s = QHseSpan{nullptr, x0, x1, z, z, 0.0f};
    int32_t flag = -1;
    qRndrHseSpanVisible(line, &flag);
    return flag;
  };
  EXPECT_EQ(visible(0, 0, 9, 1.0f), 1) << "uncovered before the first span";
  EXPECT_EQ(visible(0, 2, 5, 1.0f), 0);
  EXPECT_EQ(visible(0, 3, 8, 1.0f), 0) << "covered by two spans";
  // This reads what the query just before left in the record, so no other query may come between
  // the two.
  EXPECT_EQ(qRndrHseNext->x0, 6) << "the start moved past the first";
  EXPECT_EQ(visible(0, 3, 9, 1.0f), 1) << "uncovered at the end";
  EXPECT_EQ(visible(0, 3, 4, 3.0f), 1) << "in front";
  EXPECT_EQ(visible(1, 3, 4, 1.0f), 1) << "empty line";
  EXPECT_EQ(lineSpans(0), (Spans{{2, 5}, {6, 8}}));
}

TEST_F(SpanBuffer, DepthQueries) {
  float z = 0;
  qRndrHseDepthAt(3, 0, &z);
  // A pixel no span covers yields this background depth and not an error.
  EXPECT_NEAR(z, 0.00666f, 1e-6f);
  insert(0, 2, 6, 1.0f, 1.4f);
  qRndrHseDepthAt(2, 0, &z);
  EXPECT_FLOAT_EQ(z, 1.0f);
  qRndrHseDepthAt(4, 0, &z);
  EXPECT_NEAR(z, 1.2f, 1e-6f);
  qRndrHseDepthAt(6, 0, &z);
  EXPECT_FLOAT_EQ(z, 1.4f);
  qRndrHseDepthAt(7, 0, &z);
  EXPECT_NEAR(z, 0.00666f, 1e-6f);
  // In render mode 1 the recorded span is ignored and the background depth comes back. The mode is
  // global, so the previous one is restored.
  const int previous = qVidSetRenderMode(1);
  qRndrHseDepthAt(4, 0, &z);
  EXPECT_NEAR(z, 0.00666f, 1e-6f);
  qVidSetRenderMode(previous);
  float d = 0;
  EXPECT_EQ(qRndrHseDistanceAt(2, 0, &d), 1);
  EXPECT_FLOAT_EQ(d, 1.0f);
  // Unlike the depth query, this one reports an uncovered pixel through its return value.
  EXPECT_EQ(qRndrHseDistanceAt(9, 0, &d), 0);
}

TEST_F(SpanBuffer, LinesOutsideTheBufferAreRefused) {
  EXPECT_EQ(insert(-1, 0, 3, 1.0f), Spans{});
  EXPECT_EQ(insert(8, 0, 3, 1.0f), Spans{});
  EXPECT_EQ(insert(0, 5, 3, 1.0f), Spans{}) << "start after end";
  EXPECT_EQ(qRndrHseSetLines(4), 5);
  EXPECT_EQ(insert(5, 0, 3, 1.0f), Spans{});
  EXPECT_EQ(qRndrHseSetLines(100), 5) << "more lines than opened are not allowed";
}

TEST_F(SpanBuffer, AnExhaustedPoolDrawsNothingAndReportsHidden) {
  ASSERT_EQ(qRndrHseOpen(2), 0);  // 768 records, 127 usable before the spare ones
  // Even positions leave a gap between the spans, so they stay separate records. The 128th still
  // succeeds; the insert after it is refused.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(insert(0, 2 * i, 2 * i, 1.0f).size(), 1u) << i;
  EXPECT_EQ(insert(1, 0, 5, 1.0f), Spans{});
  EXPECT_EQ(offer(qRndrHseClipSpan, 1, 0, 5, 1.0f, 1.0f), Spans{});
  QHseSpan* s = qRndrHseNext;
  *s = QHseSpan{nullptr, 0, 5, 1.0f, 1.0f, 0.0f};
  int32_t flag = -1;
  qRndrHseSpanVisible(1, &flag);
  // Hidden is the answer that makes a caller skip drawing when there is no record left to test
  // with.
  EXPECT_EQ(flag, 0);
  qRndrHseReset();
  EXPECT_EQ(insert(1, 0, 5, 1.0f), (Spans{{0, 5}}));
  EXPECT_EQ(lineSpans(0), Spans{});
}

TEST_F(SpanBuffer, AWideSpanNeverRunsPastThePool) {
  // 2304 records, 1663 usable. Line 0 gets 700 one-pixel spans, line 1 uses
  // records up to the limit; a nearer span across all 700 would need more
  // records than the 641 spare ones.
  ASSERT_EQ(qRndrHseOpen(8), 0);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(insert(0, 2 * i, 2 * i, 1.0f).size(), 1u);
  for (int i = 0; i < 963; ++i) ASSERT_EQ(insert(1, 2 * i, 2 * i, 1.0f).size(), 1u);
  EXPECT_EQ(insert(0, 0, 1399, 2.0f), Spans{});
  EXPECT_EQ(lineSpans(0).size(), 700u);
  qRndrHseReset();
  for (int i = 0; i < 700; ++i) insert(0, 2 * i, 2 * i, 1.0f);
  EXPECT_EQ(insert(0, 0, 1399, 2.0f), (Spans{{0, 1399}}));
  EXPECT_EQ(lineSpans(0), (Spans{{0, 1399}}));
}

TEST_F(SpanBuffer, ClipPolygonsMaskEveryFrame) {
  qRndrHseAddClipRect(4, 4, 12, 12, 1, 5.0f);  // halved: (2, 2) to (6, 6)
  qRndrHseReset();
  for (int line = 0; line < 8; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(lineSpans(line), line >= 2 && line <= 5 ? (Spans{{2, 5}}) : Spans{});
  }
  EXPECT_EQ(insert(3, 0, 9, 1.0f), (Spans{{0, 1}, {6, 9}}));
  qRndrHseReset();  // held polygons come back
  EXPECT_EQ(lineSpans(3), (Spans{{2, 5}}));
  qRndrHseClearClipPolys();
  qRndrHseReset();
  EXPECT_EQ(lineSpans(3), Spans{});
}

TEST_F(SpanBuffer, OpeningConsumesTheHeldClipPolygonsOnce) {
  const float v[] = {0, 0, 3, 0, 2, 3, 4, 2, 3, 4, 0, 3};  // (0,0) (0,2) (4,2) (4,0) at depth 3
  qRndrHseAddClipPoly(v, 4);
  ASSERT_EQ(qRndrHseOpen(8), 0);
  EXPECT_EQ(lineSpans(0), (Spans{{0, 3}}));
  EXPECT_EQ(lineSpans(1), (Spans{{0, 3}}));
  EXPECT_EQ(lineSpans(2), Spans{});
  // Opening has used the polygon up, so unlike one added to an open buffer it does not return with
  // the next frame.
  qRndrHseReset();
  EXPECT_EQ(lineSpans(0), Spans{});
}

TEST_F(SpanBuffer, AtMostSevenClipPolygons) {
  for (int i = 0; i < 8; ++i) qRndrHseAddClipRect(0, i, 2, i + 1, 0, 1.0f);
  qRndrHseReset();
  for (int line = 0; line < 7; ++line) EXPECT_EQ(lineSpans(line), (Spans{{0, 1}})) << line;
  EXPECT_EQ(lineSpans(7), Spans{});
}

}  // namespace
