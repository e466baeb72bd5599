// Segment clipping against the process-wide clip box, and the video widget
// that shows a movie file as an image.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qrndr_2d.h"
#include "qtwod.h"
#include "qtwod_internal.h"
#include "qutl_path.h"

using namespace qtwod;

namespace {

// Trims line segments in place to one clip box shared by the whole process, and plays a movie clip
// as a 2D object. The box must be set before any clipping. Segments are cut by z as 3D vectors,
// and by x and y as 2D points through one routine that works on either axis. The video object
// opens a clip by name, picks its frame from the elapsed play time and draws it over the restored
// background.
struct ClipBox {
  float minX = 0, minY = 0, minZ = 0;
  float maxX = 0, maxY = 0, maxZ = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
ClipBox gBox;

// Moves p along p..q to z = c.
void moveToZ(QVec3* p, const QVec3* q, float c) {
  // The two z values must differ, which the caller's rejection tests ensure. From z = 2 to z = 10
  // with c = 4, t is 0.25, so x going from 0 to 8 becomes 2.
  const float t = (c - p->z) / (q->z - p->z);
  p->x += t * (q->x - p->x);
  p->y += t * (q->y - p->y);
  // Stored directly so that rounding cannot leave the point just off the plane.
  p->z = c;
}

// One axis of the 2D clip: u is the clipped coordinate, v the other one.
struct Axis {
  float QTwoDPointF::*u;
  float QTwoDPointF::*v;
  float lo, hi;
};

void moveTo(QTwoDPointF* p, const QTwoDPointF* q, const Axis& a, float c) {
  // The other coordinate is moved first because the formula still needs the old u.
  p->*a.v += (q->*a.v - p->*a.v) * (c - p->*a.u) / (q->*a.u - p->*a.u);
  p->*a.u = c;
}

// Flags are set but not cleared, so they add up over several passes and the caller must zero them
// beforehand. A segment wholly beyond one limit sets both flags and leaves the points unchanged.
bool clipAxis(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved, const Axis& a) {
  if ((p->*a.u > a.hi && q->*a.u > a.hi) || (p->*a.u < a.lo && q->*a.u < a.lo)) {
    if (startMoved) *startMoved = 1;
    if (endMoved) *endMoved = 1;
    return false;
  }
  // After the rejection above, q is not beyond the limit that p crosses, so the division in moveTo
  // is not by zero.
  if (p->*a.u < a.lo) {
    moveTo(p, q, a, a.lo);
    if (startMoved) *startMoved = 1;
  } else if (p->*a.u > a.hi) {
    moveTo(p, q, a, a.hi);
    if (startMoved) *startMoved = 1;
  }
  if (q->*a.u < a.lo) {
    moveTo(q, p, a, a.lo);
    if (endMoved) *endMoved = 1;
  } else if (q->*a.u > a.hi) {
    moveTo(q, p, a, a.hi);
    if (endMoved) *endMoved = 1;
  }
  return true;
}

}  // namespace

// A null corner keeps its old values. The corners are not sorted, so minimum must not exceed
// maximum.
void qTwoDSetClipBox(const QVec3* minimum, const QVec3* maximum) {
  if (minimum) {
    gBox.minX = minimum->x;
    gBox.minY = minimum->y;
    gBox.minZ = minimum->z;
  }
  if (maximum) {
    gBox.maxX = maximum->x;
    gBox.maxY = maximum->y;
    gBox.maxZ = maximum->z;
  }
  gBox.left = static_cast<int32_t>(gBox.minX);
  gBox.top = static_cast<int32_t>(gBox.minY);
  gBox.right = static_cast<int32_t>(gBox.maxX);
  gBox.bottom = static_cast<int32_t>(gBox.maxY);
}

void qTwoDGetClipBox(QVec3* minimum, QVec3* maximum) {
  if (minimum) *minimum = QVec3{gBox.minX, gBox.minY, gBox.minZ};
  if (maximum) *maximum = QVec3{gBox.maxX, gBox.maxY, gBox.maxZ};
}

bool qTwoDClipSegmentZ(QVec3* a, QVec3* b) {
  if (!a || !b) return false;
  const float nearZ = gBox.minZ, farZ = gBox.maxZ;
  if (a->z > farZ && b->z > farZ) return false;
  // The negated tests make a NaN depth count as in front of the near plane.
  if (!(a->z >= nearZ) && !(b->z >= nearZ)) return false;
  if (a->z < nearZ) moveToZ(a, b, nearZ);
  if (b->z < nearZ) moveToZ(b, a, nearZ);
  if (b->z > farZ) moveToZ(b, a, farZ);
  if (a->z > farZ) moveToZ(a, b, farZ);
  return true;
}

bool qTwoDClipSegmentX(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved) {
  if (!p || !q) return false;
  return clipAxis(p, q, startMoved, endMoved, Axis{&QTwoDPointF::x, &QTwoDPointF::y, gBox.minX, gBox.maxX});
}

bool qTwoDClipSegmentY(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved) {
  if (!p || !q) return false;
  return clipAxis(p, q, startMoved, endMoved, Axis{&QTwoDPointF::y, &QTwoDPointF::x, gBox.minY, gBox.maxY});
}

// The y pass works on the points already trimmed in x. If it rejects the segment, they stay
// trimmed, so their values should not be used after false.
bool qTwoDClipSegment2D(QTwoDPointF* p, QTwoDPointF* q, int32_t* startMoved, int32_t* endMoved) {
  return qTwoDClipSegmentX(p, q, startMoved, endMoved) && qTwoDClipSegmentY(p, q, startMoved, endMoved);
}

bool qTwoDPointInZRange(const QVec3* p) { return p && gBox.minZ <= p->z && p->z <= gBox.maxZ; }

bool qTwoDPointInXYRange(const QTwoDPointF* p) {
  return p && gBox.minX <= p->x && p->x <= gBox.maxX && gBox.minY <= p->y && p->y <= gBox.maxY;
}

// ---- the video widget ------------------------------------------------------------------

CQMovieClip::CQMovieClip(const char*, int) {}

void CQMovieClip::ShowFrame(int32_t frame) { currentFrame = frame; }

CQTwoDVideo::~CQTwoDVideo() {
  if (movie) {
    movie->Close();
    delete movie;
    movie = nullptr;
  }
}

void CQTwoDVideo::Open(const char* name) {
  if (movie) {
    movie->Close();
    delete movie;
    movie = nullptr;
  }
  std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
  // An empty or null name thus just closes the current clip.
  if (!fileName[0]) return;
  if (!qUtlFileExists(fileName)) {
    const char* found = qUtlFindOnDrives(5, fileName);
    // The object stays without a clip, which the other methods allow for.
    if (!found) return;
    std::snprintf(fileName, sizeof fileName, "%s", found);
  }
  movie = new CQMovieClip(fileName, 0);
  // Needs the new clip, whose image size it uses.
  FitClipRect();
}

// The alpha flag goes on the open clip's image, so call this after Open; earlier, just the key is
// stored.
void CQTwoDVideo::SetKeyColour(uint16_t pixel) {
  if (movie) movie->image.flags |= kQImgFlagAlpha;
  keyColour = pixel;
}

// A clip 320 wide at x = -10 gets left 0 and right 320, and a background 300 wide cuts right to
// 300.
void CQTwoDVideo::FitClipRect() {
  if (!movie) return;
  const int left = std::max(x, 0), top = std::max(y, 0);
  int right = left + movie->image.width, bottom = top + movie->image.height;
  if (background) {
    right = std::min(right, imageWidth(background));
    bottom = std::min(bottom, imageHeight(background));
  }
  clip = QVidRect{left, top, right, bottom};
}

void CQTwoDVideo::Update(float seconds) {
  if (flags & kQTwoDHidden) return;
  // Playback loops: 15 frames a second at 4 seconds is frame 60, which in a clip of 50 frames
  // shows frame 10. The count test also keeps the remainder from dividing by zero.
  if (movie && movie->frameCount > 0)
    movie->ShowFrame(static_cast<int32_t>(movie->frameRate * playTime) % movie->frameCount);
  CQTwoDObject::Update(seconds);
  // Added after the frame is chosen, so playing from time zero begins with frame 0. Time stands
  // still while hidden.
  playTime += seconds;
}

void CQTwoDVideo::Draw() {
  RestoreBackground();
  // A clip that decoded nothing has no pixels to draw.
  if (movie && movie->image.pixels) qTwoDDrawImage(&movie->image, x, y, keyColour, nullptr);
}

void CQTwoDVideo::RestoreBackground() {
  if (background) qRndrBlitImage(background, std::max(x, 0), std::max(y, 0), 0, &clip);
}
