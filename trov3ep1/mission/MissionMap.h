// Mission maps: the map images of each mission area placed in the world by an
// offset and a scale. "maps.qrd" is read once at start; a mission loads the
// images of its own maps on demand and converts between world positions and
// map pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"
#include "qtwod.h"

struct gwDIHit;

class CQMissionMap : public CQTwoDBitmap {
 public:
  CQMissionMap();
  ~CQMissionMap() override;
  void Update(float seconds) override;

  // Takes the image of the bitmap name from the image library when none is
  // set, and makes the clip rectangle from its size.
  void LoadImage();
  void ReleaseMapImage();
  // Pixel of a world position; true when both lie in 0..640.
  bool WorldToMap(const QVec3* position, int32_t pixel[2]) const;
  // World position on the ground under a map pixel; false without a world or
  // ground there (the height is then 0).
  bool MapToWorld(float mapX, float mapY, QVec3* position, gwDIHit* hit) const;

  char* bitmapName = nullptr;
  char* mapName = nullptr;
  QVec3 offset{0, 0, 0};
  float metresPerPixel = 0.0f;
  float pixelsPerMetre = 0.0f;
  QVidRect* clip = nullptr;  // owned; made when the image loads
};

// The last pixel inside a map, in both directions.
constexpr int32_t kMapPixelLimit = 640;

// Reads the map descriptions once; true when loaded (also when already).
bool MapLoadAll(const char* fileName);
// The same from a tree already read (the file's root).
bool MapLoadTree(QRdrNode* root);
void MapFreeAll();
const std::vector<CQMissionMap*>& MapList();
void MapLoadImages(const char* pattern);
// The first map whose name contains pattern (any map for null) and whose image loaded.
CQMissionMap* MapFind(const char* pattern);
CQMissionMap* MapSelectLarge(const char* pattern);
int MapReleaseImages();
