// The Weiler-Atherton polygon clipper: compares a clip region with a subject
// polygon in a plane and hands back the subject's parts inside and outside
// the region and the region's parts outside the subject.
#pragma once

#include <cstdint>

// One polygon of a list: its vertex count and the offset of its first
// coordinate in the shared point array (vertex index x 3).
struct QGeoPolyEntry {
  int32_t count;
  int32_t offset;
};

struct QWeilerNode;

// A crossing of the two boundaries.
struct QWeilerCrossing {
  float x, y, h;
  // Region in, region copy in, region out, region copy out, subject in,
  // subject copy in, subject out, subject copy out.
  QWeilerNode* links[8];
  uint32_t type;
};

// The lists and the points are owned by the result: weiler_free_result.
struct QWeilerResult {
  int32_t insideCount;
  QGeoPolyEntry* inside;
  uint32_t outsideCount;
  QGeoPolyEntry* outside;
  uint32_t regionOnlyCount;
  QGeoPolyEntry* regionOnly;
  uint32_t pointCount;
  float* points;  // three floats a point
};

// Mode bits.
constexpr int kWeilerInside = 0x1;
constexpr int kWeilerOutside = 0x2;
constexpr int kWeilerRegionOnly = 0x4;

// Results of weiler_clip.
constexpr int kWeilerError = 0;
constexpr int kWeilerNoOverlap = 1;
constexpr int kWeilerCrossed = 2;
constexpr int kWeilerSubjectInside = 3;
constexpr int kWeilerRegionInside = 4;

// Either table holds a point of one polygon against every edge of the other;
// pairs that need more than this many values are refused.
constexpr int kWeilerSideTableSize = 1280;

struct QWeilerState;

// region: n points of three floats; plane 0 keeps (x, y), 1 swaps x with the
// height, 2 swaps y with it. Null for a bad region.
QWeilerState* weiler_init(const float* region, int n, int plane);
// The subject's points may be changed in place (pass a scratch copy).
int weiler_clip(QWeilerState* state, int mode, float* subject, int n, QWeilerResult* result);
void weiler_free(QWeilerState* state);
void weiler_free_result(QWeilerResult* result);
// The region's points as the state holds them (after dropping near points),
// for tests and callers that want to know the count.
int weiler_region_count(const QWeilerState* state);
