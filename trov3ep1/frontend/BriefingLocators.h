// The marks the briefing's voice-over reveals on the mission map: shrinking
// circles, labelled waypoints, triangles, lines, pictures and texts.
#pragma once

#include <cstdint>
#include <string>

#include "qtwod.h"

struct QSound;

// A text that erases the place it covered before it moves.
class CQBriefingText : public CQTwoDText {
 public:
  CQBriefingText();
  void SetPosition(int x, int y) override;
};

// A circle that shrinks from its start radius to its final radius once
// shown, never erasing what it drew, with a label at its lower right.
class CQBriefingCircle : public CQTwoDCircle {
 public:
  // Pixels a second it shrinks by, and at least one a frame.
  static constexpr float kShrinkRate = 20.0f;

  CQBriefingCircle(int x, int y, int startRadius, int finalRadius, uint16_t colour);
  void RestoreBackground() override {}
  void SetPosition(int x, int y) override;
  void Update(float seconds) override;
  void Show(float seconds) override;
  void Hide() override;

  CQBriefingText label;
  QSound* cueSound = nullptr;
  int32_t finalRadius = 0;

 private:
  void PlaceLabel();
};

// A circle on a nav point of the mission's waynet, labelled "OP: <name>". It
// follows the nav point's place on the mission map, and moves and draws only
// while the map and the scene are there.
class CQBriefingWaypoint : public CQBriefingCircle {
 public:
  CQBriefingWaypoint(const char* navLabel, int startRadius, int finalRadius, uint16_t colour);
  void Update(float seconds) override;
  const std::string& NavLabel() const { return navLabel; }
  // The nav point's place on the map; false without a map, waynet or nav point.
  bool MapPosition(int32_t pixel[2]) const;

 private:
  // Looked up by name each time: the waynet may go before the briefing does.
  std::string navLabel;
};

// The mission's map as the briefing shows it: the large one, else the first.
class CQMissionMap;
CQMissionMap* BriefingMissionMap();

class CQBriefingTriangle : public CQTwoDPolygon {
 public:
  CQBriefingTriangle(int x, int y, float size, uint16_t colour);
  void Update(float seconds) override;
  void Show(float seconds) override;

  QSound* cueSound = nullptr;
};

// A polyline redrawn every frame.
class CQBriefingLine : public CQTwoDPolyline {
 public:
  void Update(float seconds) override;
};

// The largest number of points a line locator holds.
constexpr int kBriefingLinePoints = kQTwoDPolyPoints;
