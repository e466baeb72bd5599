// Vector primitives of the 2D layer: polylines (optionally clipped to a
// rectangle or to the disc inscribed in it), the triangle marker, circles,
// lines (solid, dashed, clipped), jittered circles and lines that look like
// an unstable signal, points and filled polygons. Each draws with the
// software renderer's 2D routines, or with screen vertices through the 3D
// device's line, point and polygon hooks on the hardware path.
#include <algorithm>
#include <cmath>

#include "gmod.h"
#include "qrdr.h"
#include "qrndr.h"
#include "qrndr_2d.h"
#include "qtwod.h"
#include "qtwod_internal.h"
#include "qvid.h"

using namespace qtwod;

namespace {

// Circles that are given no rectangle of their own take a copy of this one. Later changes do not
// reach circles that already exist.
QVidRect gDefaultRect{0, 0, 0, 0};

constexpr float kScreenDepth = 0.9999f;
constexpr int kBatch = 64;

QRndrRect toRndr(const QVidRect& r) { return QRndrRect{r.left, r.top, r.right, r.bottom}; }

// All four edges count as inside, and a null rectangle lets everything through: with left 0 and
// right 10, both 0 and 10 pass.
bool inside(const QVidRect* r, float px, float py) {
  return !r || (r->left <= px && px <= r->right && r->top <= py && py <= r->bottom);
}

QVidTLVertex screenVertex(float px, float py) {
  return QVidTLVertex{px, py, kScreenDepth, kScreenDepth, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f};
}

// Up to kBatch vertices in the 3D device's work buffer; false without one.
bool putVertices(const float (*pts)[2], int n) {
  // Only a missing buffer or an empty list is refused here; callers must keep n within the
  // buffer's size.
  if (!qVidWorkVertices || n <= 0) return false;
  for (int i = 0; i < n; ++i) qVidWorkVertices[i] = screenVertex(pts[i][0], pts[i][1]);
  return true;
}

void drawPointHw(float px, float py, uint16_t colour) {
  // The vertex is a local one, so single points can be drawn even when there is no work buffer.
  QVidTLVertex v = screenVertex(px, py);
  qVidD3DDrawPoints(&v.x, colour, 255);
}

// The points (a, b) of one octant of a circle of radius r, in batches.
template <typename Fn>
void octantBatches(int r, Fn&& fn) {
  int pts[kBatch][2];
  int n = 0;
  // This is the midpoint walk, where d tells whether b has to shrink. For r 3 it gives (0, 3), (1,
  // 3) and (2, 2), then a passes b and it stops. A negative radius gives no points, and radius 0
  // gives just (0, 0).
  int a = 0, b = r, d = 1 - r;
  while (a <= b) {
    pts[n][0] = a;
    pts[n][1] = b;
    // A full batch is handed on at once, so pts cannot overflow at large radii. The rest goes out
    // after the loop, and fn is never called with an empty batch.
    if (++n == kBatch) {
      fn(pts, n);
      n = 0;
    }
    if (d >= 0) {
      b -= 1;
      d -= 2 * b;
    }
    d += 2 * a + 3;
    a += 1;
  }
  if (n) fn(pts, n);
}

// Each batch eight times, for (+-a, +-b) and (+-b, +-a) about the centre.
template <typename Fn>
void eightWays(int cx, int cy, const int (*pts)[2], int n, Fn&& fn) {
  static constexpr int kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  float out[kBatch][2];
  // Points stay in walk order, so each of the eight calls hands fn one unbroken arc that can be
  // drawn as joined lines. Points on an axis or a diagonal come up in more than one arc.
  for (int swap = 0; swap < 2; ++swap) {
    for (const auto& s : kSigns) {
      for (int i = 0; i < n; ++i) {
        const int a = swap ? pts[i][1] : pts[i][0], b = swap ? pts[i][0] : pts[i][1];
        out[i][0] = static_cast<float>(cx + s[0] * a);
        out[i][1] = static_cast<float>(cy + s[1] * b);
      }
      fn(out, n);
    }
  }
}

void circleBatchHw(const float (*pts)[2], int n, uint16_t colour, const QVidRect* clip) {
  // The batch must hold at least one point, as the bounding box starts from the first.
  float l = pts[0][0], r = l, t = pts[0][1], b = t;
  for (int i = 1; i < n; ++i) {
    l = std::min(l, pts[i][0]);
    r = std::max(r, pts[i][0]);
    t = std::min(t, pts[i][1]);
    b = std::max(b, pts[i][1]);
  }
  // When two opposite corners of the box are inside the clip, so is the whole batch, and it goes
  // out as one run of lines. Otherwise the points are tested and plotted one by one.
  if (inside(clip, l, t) && inside(clip, r, b)) {
    if (putVertices(pts, n)) qVidD3DDrawLines(colour, 255, n);
    return;
  }
  for (int i = 0; i < n; ++i)
    if (inside(clip, pts[i][0], pts[i][1])) drawPointHw(pts[i][0], pts[i][1], colour);
}

// A random value of 0 gives -amplitude and 32767 gives +amplitude, so the shift goes both ways
// about the true position.
float jitter(float amplitude) { return (2.0f * static_cast<float>(qRndrRand()) / 32767.0f - 1.0f) * amplitude; }

}  // namespace

// ---- the routines ----------------------------------------------------------------------

void qTwoDSetDefaultRect(const QVidRect* rect) { gDefaultRect = rect ? *rect : QVidRect{0, 0, 0, 0}; }

void qTwoDDrawLine(int x1, int y1, int x2, int y2, uint16_t colour) {
  if (!qTwoDIsHardware()) {
    qRndrLine(x1, y1, x2, y2, colour);
    return;
  }
  const float pts[2][2] = {{static_cast<float>(x1), static_cast<float>(y1)}, {static_cast<float>(x2), static_cast<float>(y2)}};
  if (putVertices(pts, 2)) qVidD3DDrawLines(colour, 255, 2);
}

void qTwoDDrawCircle(int cx, int cy, int radius, uint16_t colour, const QVidRect* clip) {
  if (!qTwoDIsHardware()) {
    const QRndrRect r = clip ? toRndr(*clip) : QRndrRect{};
    qRndrCircle(cx, cy, radius, colour, clip ? &r : nullptr);
    return;
  }
  // The octant is walked once, mirrored batch by batch, and each mirrored arc is clipped on its
  // own.
  octantBatches(radius, [&](const int (*pts)[2], int n) {
    eightWays(cx, cy, pts, n, [&](const float (*out)[2], int m) { circleBatchHw(out, m, colour, clip); });
  });
}

void qTwoDDrawNoisyCircle(int cx, int cy, int radius, uint16_t colour, float noise, const QVidRect* clip) {
  if (!qTwoDIsHardware()) {
    const QRndrRect r = clip ? toRndr(*clip) : QRndrRect{};
    qRndrNoisyCircle(cx, cy, radius, colour, noise, clip ? &r : nullptr);
    return;
  }
  // One unit of noise shifts points by up to a tenth of the radius: radius 50 with noise 1 gives 5
  // pixels either way.
  const float amplitude = static_cast<float>(radius) * noise * 0.1f;
  octantBatches(radius, [&](const int (*pts)[2], int n) {
    eightWays(cx, cy, pts, n, [&](const float (*out)[2], int m) {
      // Without noise the points are still in order, so the arc can be drawn as joined lines.
      // Shifted points are plotted singly.
      if (amplitude == 0.0f) {
        circleBatchHw(out, m, colour, clip);
        return;
      }
      for (int i = 0; i < m; ++i) {
        const float jx = out[i][0] + jitter(amplitude), jy = out[i][1] + jitter(amplitude);
        if (inside(clip, out[i][0], out[i][1])) drawPointHw(jx, jy, colour);
      }
    });
  });
}

void qTwoDDrawJitterLine(int x1, int y1, int x2, int y2, uint16_t colour, float noise, const QVidRect* clip) {
  if (!qTwoDIsHardware()) {
    const QRndrRect r = clip ? toRndr(*clip) : QRndrRect{};
    qRndrLineJitter(x1, y1, x2, y2, colour, noise, clip ? &r : nullptr);
    return;
  }
  // The plain line takes no clip, so a clipped line is walked point by point even when its noise
  // is 0.
  if (!clip && noise == 0.0f) {
    qTwoDDrawLine(x1, y1, x2, y2, colour);
    return;
  }
  const float fx = static_cast<float>(x2 - x1), fy = static_cast<float>(y2 - y1);
  // The shift grows with the line's length: a line of 50 pixels with noise 1 moves its points by
  // up to about 5.
  const float amplitude = noise * qRndrApproxSqrt(fx * fx + fy * fy) * 0.1f;
  // A Bresenham walk along the major axis, one point per pixel, both ends included.
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const int steps = std::max(dx, dy);
  int px = x1, py = y1, err = 0;
  // For a line from (0, 0) to (4, 2) the walk visits (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
  // When both ends coincide, steps is 0 and one point is drawn.
  for (int i = 0; i <= steps; ++i) {
    const float jx = static_cast<float>(px) + jitter(amplitude), jy = static_cast<float>(py) + jitter(amplitude);
    // The shifted position is the one tested, so no point is plotted outside the clip.
    if (inside(clip, jx, jy)) drawPointHw(jx, jy, colour);
    if (dx >= dy) {
      px += sx;
      err += dy;
      if (2 * err >= dx) {
        py += sy;
        err -= dx;
      }
    } else {
      py += sy;
      err += dx;
      if (2 * err >= dy) {
        px += sx;
        err -= dy;
      }
    }
  }
}

// ---- polylines --------------------------------------------------------------------------

CQTwoDPolyline::CQTwoDPolyline() { Invalidate(); }

void CQTwoDPolyline::SetPoint(int index, int px, int py) {
  // An index outside the table is ignored. A valid one raises pointCount to cover it, so points
  // should be set without gaps.
  if (index < 0 || index >= kQTwoDPolyPoints) return;
  points[index][0] = px;
  points[index][1] = py;
  pointCount = std::max(pointCount, index + 1);
  // The object's position follows the first point.
  if (index == 0) SetPosition(px, py);
  Invalidate();
}

bool qTwoDClipSegmentToDisc(const QVidRect& rect, int32_t p0[2], int32_t p1[2]) {
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  // The radius comes from the width alone, so the rectangle is expected to be square.
  const double r = (rect.right - rect.left) / 2.0;
  const double x0 = p0[0], y0 = p0[1], dx = p1[0] - x0, dy = p1[1] - y0;
  const double a = dx * dx + dy * dy;
  // The line meets the rim where a*t*t + 2*b*t + v = 0, with t running from 0 at p0 to 1 at p1. A
  // positive v means p0 lies outside. For a 100 by 100 rectangle at the origin and a segment from
  // (-50, 50) to (50, 50), t0 is 0.5 and t1 is 1.5, so the kept part runs from (0, 50) to (50,
  // 50).
  const double v = (x0 - cx) * (x0 - cx) + (y0 - cy) * (y0 - cy) - r * r;
  const double b = dx * (x0 - cx) + dy * (y0 - cy);
  // A segment of zero length has a equal to 0 and must not reach the divisions below. Such a point
  // is kept if it is inside the disc and rejected if not.
  const bool crossings = a > 0 && b * b - v * a >= 0;
  double t0 = 0, t1 = 0;
  if (crossings) {
    const double root = std::sqrt(b * b - v * a);
    t0 = (-b - root) / a;
    t1 = (root - b) / a;
  }
  double start = 0.0;
  if (v > 0) {
    if (!crossings) return false;
    if (t0 > 0 && t0 < 1) start = t0;
    else if (t1 > 0 && t1 < 1) start = t1;
    else return false;
  }
  const double v1 = (p1[0] - cx) * (p1[0] - cx) + (p1[1] - cy) * (p1[1] - cy) - r * r;
  double end = 1.0;
  if (v1 > 0) {
    if (!crossings) return false;
    // If the start was moved to t0, this test fails and the exit is taken from t1. With a start
    // inside the disc, t0 lies behind it and t1 is the exit as well.
    if (t0 > start && t0 < 1) end = t0;
    else if (t1 > start && t1 < 1) end = t1;
    else return false;
  }
  const int32_t sx = static_cast<int32_t>(x0 + start * dx), sy = static_cast<int32_t>(y0 + start * dy);
  const int32_t ex = static_cast<int32_t>(x0 + end * dx), ey = static_cast<int32_t>(y0 + end * dy);
  // The caller's points are changed only on success; every rejection above leaves them as they
  // were.
  p0[0] = sx;
  p0[1] = sy;
  p1[0] = ex;
  p1[1] = ey;
  return true;
}

void CQTwoDPolyline::Draw() {
  RestoreBackground();
  if (pointCount <= 0) return;
  if (clipToDisc && clipRect) {
    for (int i = 0; i + 1 < pointCount; ++i) {
      // Clipping works on copies, so the stored points survive for the next draw.
      int32_t p0[2] = {points[i][0], points[i][1]}, p1[2] = {points[i + 1][0], points[i + 1][1]};
      if (qTwoDClipSegmentToDisc(*clipRect, p0, p1)) qTwoDDrawLine(p0[0], p0[1], p1[0], p1[1], colour);
    }
    return;
  }
  if (qTwoDIsHardware()) {
    float pts[kQTwoDPolyPoints][2];
    for (int i = 0; i < pointCount; ++i) {
      pts[i][0] = static_cast<float>(points[i][0]);
      pts[i][1] = static_cast<float>(points[i][1]);
    }
    if (putVertices(pts, pointCount)) qVidD3DDrawLines(colour, 255, pointCount);
    return;
  }
  if (clipRect) {
    const QRndrRect r = toRndr(*clipRect);
    // The software routine takes the number of segments, which is one less than the number of
    // points.
    qRndrPolyline(&points[0][0], pointCount - 1, &r, colour);
    return;
  }
  for (int i = 0; i + 1 < pointCount; ++i)
    qTwoDDrawLine(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], colour);
}

// ---- the triangle marker -------------------------------------------------------------------

namespace {
// An equilateral triangle of side 1 about its centroid, with the apex up because y grows
// downwards. The apex is 1/sqrt(3) from the centre and the base half of that.
constexpr QVec3 kUnitCorners[3] = {{0.0f, -0.57735f, 0.0f}, {-0.5f, 0.288675f, 0.0f}, {0.5f, 0.288675f, 0.0f}};
}

CQTwoDPolygon::CQTwoDPolygon() {
  for (int i = 0; i < 3; ++i) corners[i] = kUnitCorners[i];
}

CQTwoDPolygon::CQTwoDPolygon(int px, int py, float height, uint16_t c) {
  centre = QVec3{static_cast<float>(px), static_cast<float>(py), 0.0f};
  // The factor 2/sqrt(3) turns a height into a side length: height 26 gives a side of about 30.
  size = height * 1.154701f;
  colour = c;
  shapeDirty = 3;
  BuildShape();
}

void CQTwoDPolygon::BuildShape() {
  // Bit 2 means the size changed and the corners must be scaled again. Bit 1 stands for a move,
  // which needs only the points below.
  if (shapeDirty & 2)
    for (int i = 0; i < 3; ++i) corners[i] = QVec3{kUnitCorners[i].x * size, kUnitCorners[i].y * size, 0.0f};
  static constexpr int kOrder[4] = {0, 1, 2, 0};
  // The first corner is repeated to close the outline. Centre (100, 100) with size 30 gives the
  // apex (100, 82) and the base corners (85, 108) and (115, 108).
  for (int i = 0; i < 4; ++i) {
    points[i][0] = static_cast<int32_t>(centre.x + corners[kOrder[i]].x);
    points[i][1] = static_cast<int32_t>(centre.y + corners[kOrder[i]].y);
  }
  pointCount = 4;
  shapeDirty = 0;
}

void CQTwoDPolygon::SetCentre(float px, float py, float pz) {
  centre = QVec3{px, py, pz};
  // The points are not moved here; Update or HitTest rebuilds them when it finds the shape dirty.
  shapeDirty |= 1;
  Invalidate();
}

void CQTwoDPolygon::SetSize(float s) {
  size = s;
  shapeDirty |= 2;
  Invalidate();
}

void CQTwoDPolygon::SetPosition(int px, int py) {
  SetCentre(static_cast<float>(px), static_cast<float>(py), centre.z);
}

int CQTwoDPolygon::GetX() { return static_cast<int>(centre.x); }
int CQTwoDPolygon::GetY() { return static_cast<int>(centre.y); }

void CQTwoDPolygon::Update(float seconds) {
  if (shapeDirty) BuildShape();
  CQTwoDPolyline::Update(seconds);
}

bool CQTwoDPolygon::HitTest(int px, int py) {
  if (flags & kQTwoDHidden) return false;
  // The test reads points, so a pending move or resize has to be applied first.
  if (shapeDirty) BuildShape();
  // Each side slopes by 1/sqrt(3), so 10 rows below the apex the triangle reaches 5.77 pixels to
  // either side. The apex row itself is outside and the base row inside.
  const int apex = points[0][1];
  return apex < py && py <= points[1][1] &&
         std::fabs(static_cast<float>(px) - centre.x) <= static_cast<float>(py - apex) * 0.577351f;
}

// ---- circles ---------------------------------------------------------------------------------

CQTwoDCircle::CQTwoDCircle() : clipRect(gDefaultRect) {}

CQTwoDCircle::CQTwoDCircle(int px, int py, int r, uint16_t c, const QVidRect* rect)
    : CQTwoDObject(px, py), colour(c), clipped(rect ? 1 : 0), clipRect(rect ? *rect : gDefaultRect) {
  SetRadius(r);
}

void CQTwoDCircle::SetRadius(int r) {
  radius = r;
  // HitTest compares with the square, so the radius should be changed through here to keep the two
  // in step.
  radiusSquared = r * r;
  Invalidate();
}

// The rectangle is copied. The clipped flag, set in the constructor from its rect argument, is not
// touched here and decides whether drawing uses it.
void CQTwoDCircle::SetArea(const QVidRect* area) { clipRect = area ? *area : gDefaultRect; }

bool CQTwoDCircle::HitTest(int px, int py) {
  const int dx = px - x, dy = py - y;
  // The rim is outside: with radius 5, an offset of (3, 4) gives 25 < 25 and misses.
  return dx * dx + dy * dy < radiusSquared;
}

void CQTwoDCircle::Draw() {
  RestoreBackground();
  qTwoDDrawCircle(x, y, radius, colour, clipped ? &clipRect : nullptr);
}

CQTwoDNoisyCircle::CQTwoDNoisyCircle(int px, int py, int r, uint16_t c, const QVidRect* rect)
    : CQTwoDCircle(px, py, r, c, rect) {}

void CQTwoDNoisyCircle::Draw() {
  RestoreBackground();
  qTwoDDrawNoisyCircle(x, y, radius, colour, noise, clipped ? &clipRect : nullptr);
}

// ---- lines --------------------------------------------------------------------------------------

CQTwoDLine::CQTwoDLine(int x1, int y1, int x2, int y2, uint16_t c) : CQTwoDObject(x1, y1), endX(x2), endY(y2), colour(c) {}

void CQTwoDLine::SetEndpoints(int x1, int y1, int x2, int y2) {
  SetPosition(x1, y1);
  endX = x2;
  endY = y2;
}

bool CQTwoDLine::ReadDefinition(QRdrNode* node, CQTwoDDialog* dialog) {
  if (!node) return false;
  if (QRdrNode* c = qRdrFindKey(node, "COLOR"); isList(c)) colour = packColour(rgbOf(c));
  int32_t p[2];
  QRdrNode* rel = qRdrFindKey(node, "ENDP_REL");
  // An end point counts only if both numbers can be read. ENDP_ABS is looked at second, so it wins
  // when both keys are present.
  if (intItem(rel, 1, &p[0]) && intItem(rel, 2, &p[1])) {
    endX = x + p[0];
    endY = y + p[1];
  }
  QRdrNode* abs = qRdrFindKey(node, "ENDP_ABS");
  if (intItem(abs, 1, &p[0]) && intItem(abs, 2, &p[1])) {
    endX = p[0];
    endY = p[1];
  }
  return CQTwoDObject::ReadDefinition(node, dialog);
}

namespace {

void solidOrDashed(int x1, int y1, int x2, int y2, uint16_t colour, int dash) {
  // A dash length below 2 means a solid line.
  if (dash < 2) qTwoDDrawLine(x1, y1, x2, y2, colour);
  else qRndrDashedLine(x1, y1, x2, y2, colour, dash);
}

}  // namespace

void CQTwoDLine::Draw() {
  RestoreBackground();
  if (!clipped) {
    solidOrDashed(x, y, endX, endY, colour, dash);
    return;
  }
  float first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
  if (clipRect) {
    // The current box is saved so it can be put back after the clip. Its depths are carried into
    // the temporary box, which changes only the x and y limits.
    gModGetViewport(first, second);
    const QVec3 lo{static_cast<float>(clipRect->left), static_cast<float>(clipRect->top), first[2]};
    const QVec3 hi{static_cast<float>(clipRect->right), static_cast<float>(clipRect->bottom), second[2]};
    qTwoDSetClipBox(&lo, &hi);
  }
  // The clip moves these copies and not the line's own end points, so the line is whole again when
  // the rectangle changes.
  QTwoDPointF p{static_cast<float>(x), static_cast<float>(y)}, q{static_cast<float>(endX), static_cast<float>(endY)};
  int32_t startMoved = 0, endMoved = 0;
  if (qTwoDClipSegment2D(&p, &q, &startMoved, &endMoved))
    solidOrDashed(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(q.x), static_cast<int>(q.y), colour, dash);
  // Only a box this line set is put back: a clipped line without a rectangle
  // leaves the caller's box alone.
  if (clipRect) {
    const QVec3 lo{first[0], first[1], first[2]}, hi{second[0], second[1], second[2]};
    qTwoDSetClipBox(&lo, &hi);
  }
}

CQTwoDNoisyLine::CQTwoDNoisyLine(int x1, int y1, int x2, int y2, uint16_t c) : CQTwoDLine(x1, y1, x2, y2, c) {}

void CQTwoDNoisyLine::Draw() {
  // Without noise the base class draws the line, which also honours the dash length.
  if (noise == 0.0f) {
    CQTwoDLine::Draw();
    return;
  }
  RestoreBackground();
  qTwoDDrawJitterLine(x, y, endX, endY, colour, noise, clipped ? clipRect : nullptr);
}

// ---- points and filled polygons ------------------------------------------------------------------

CQTwoDPoint::CQTwoDPoint(int px, int py, uint16_t c) : CQTwoDObject(px, py), colour(c) {}

void CQTwoDPoint::Draw() {
  if (qTwoDIsHardware()) {
    drawPointHw(static_cast<float>(x), static_cast<float>(y), colour);
    return;
  }
  RestoreBackground();
  qRndrPlot(x, y, colour);
}

CQTwoDFloatPolyline::CQTwoDFloatPolyline() { Invalidate(); }

void CQTwoDFloatPolyline::SetPoint(int index, float px, float py) {
  if (index < 0 || index >= kQTwoDPolyPoints) return;
  points[index] = QVec3{px, py, 0.0f};
  pointCount = std::max(pointCount, index + 1);
  // The position loses the fraction, while the stored point keeps it.
  if (index == 0) SetPosition(static_cast<int>(px), static_cast<int>(py));
  Invalidate();
}

void CQTwoDFloatPolyline::Draw() {
  RestoreBackground();
  if (pointCount <= 0) return;
  if (qTwoDIsHardware()) {
    if (!qVidWorkVertices) return;
    // At most kBatch points are sent; further ones are left out.
    const int n = std::min(pointCount, kBatch);
    for (int i = 0; i < n; ++i) qVidWorkVertices[i] = screenVertex(points[i].x, points[i].y);
    qVidD3DQueueFlatPoly(colour, 255, n, 0);
    return;
  }
  if (pointCount >= 3) {
    const QVec3 &p0 = points[0], &p1 = points[1], &p2 = points[2];
    // The renderer reads the winding from a global, so it must be set before the fill. The sign
    // comes from the turn between the first two edges: (0, 0), (10, 0), (10, 10) compares 0 > 100
    // and gives 0. Fewer than three points leave the global unchanged.
    qRndrWinding = (p1.y - p0.y) * (p2.x - p1.x) > (p2.y - p1.y) * (p1.x - p0.x) ? 1 : 0;
  }
  qRndrFlatFill(points, pointCount, colour);
}
