// The radar (sensor circle, view cone, contacts, nav point, projectiles,
// mines, region outlines, and the mission map in map mode), the image cycle
// its warning light uses, and the compass tape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qimg.h"
#include "qmath.h"
#include "qtwod.h"

class CQHud;

// A mission map as the radar draws it: its picture at a screen place, and
// the scale and origin that turn world x and z into its pixels.
struct HudRadarMap {
  std::string name;
  QImage* image = nullptr;
  int32_t left = 0, top = 0;
  float pixelsPerMetre = 1.0f;
  float originX = 0.0f, originZ = 0.0f;
  bool flip = false;
  // Screen position of a world point; false when it falls off the map.
  bool WorldToMap(const QVec3& p, int32_t* x, int32_t* y) const;
  // The world x and z under a screen point of the map (y left as it is);
  // false off the picture or without a scale.
  bool MapToWorld(int32_t x, int32_t y, QVec3* p) const;
  QVidRect Rect() const;
};

struct HudRadarContact {
  QVec3 position{};
  float distance = 0.0f;  // the contact record's distance to the vehicle
  uint32_t teamMask = 0;
  bool visible = true;
  bool currentTarget = false;
  bool trov = false;
  int32_t c3Slaves = 0;
  float sensorRange = 0.0f;  // of that vehicle
  QImage* icons[3] = {};  // ally, enemy, other
};

struct HudRadarProjectile {
  QVec3 position{};
  bool hostile = false;
};

struct HudRadarMine {
  QVec3 position{};
  bool active = true;
};

struct HudRadarNav {
  bool present = false;
  QVec3 position{};
  std::string name;
  uint8_t flag = 0;
  QImage* icons[2] = {};
};

// What the radar reads of its vehicle and the world each frame.
struct HudRadarScene {
  QVec3 position{};
  QQuat orientation{1, 0, 0, 0};
  float sensorRange = 1000.0f;
  uint32_t allyMask = 0, enemyMask = 0;
  uint8_t threatBits = 0;  // bit 0 red, bit 1 yellow
  int32_t c3Computers = 0;
  std::vector<HudRadarContact> contacts;
  std::vector<HudRadarProjectile> projectiles;
  std::vector<HudRadarMine> mines;
  HudRadarNav nav;
  std::vector<HudRadarMap> maps;  // the mission's maps
  std::vector<QVec3> insideRegion, outsideRegion;  // in world x and z
};

// An image shown from a list: by index, or stepping with a period.
class CQHudImageCycle : public CQTwoDBitmap {
 public:
  CQHudImageCycle(const char* const* names, int count, int x, int y);
  ~CQHudImageCycle() override;
  void SetIndex(int i);
  void Update(float seconds) override;

  std::vector<QImage*> images;
  int32_t index = -1;
  float period = 0.0f;
  float elapsed = 0.0f;
};

// How far a radar size change moves a frame: a tenth of the distance in whole
// pixels, never below one pixel so that a short way also arrives.
int HudRadarStepFor(int difference);
// One frame's move from current toward target by at most step.
int HudRadarMoveToward(int current, int target, int step);

class CQHudRadar : public CQTwoDNoisyCircle {
 public:
  explicit CQHudRadar(float viewAngleDegrees);
  ~CQHudRadar() override;

  void Bind(CQHud* hud);
  void SetScreenSize(int width, int height);
  void SetAlertColour(bool on);
  void ToggleSize();
  void SetSizeMode(int mode);
  void ToggleMap();
  void SelectMap();
  void Show(float seconds) override;
  void Hide() override;
  void SetHeading(const QVec3* direction);
  void SetMapHeading(const QVec3* direction);
  void SetFuzz(float amount);
  void InitMissionRegions();
  void Update(float seconds) override;

  // The world the radar draws; the HUD fills it from its vehicle, tests give their own.
  HudRadarScene scene;
  const HudRadarMap* map = nullptr;  // the current map in map mode
  bool hudShown = true;  // the HUD's mode
  int32_t screenWidth = 640, screenHeight = 480;

  uint8_t colourMode = 0;
  int16_t sizeMode = 0;
  uint8_t mapMode = 0;
  uint8_t redraw = 1;
  int32_t sizeX[2] = {55, 320}, sizeY[2] = {55, 240}, sizeRadius[2] = {50, 180};
  int32_t targetRadius = 50, targetX = 55, targetY = 55;
  int32_t stepRadius = 0, stepX = 0, stepY = 0;
  QVec3 heading{0, 0, -1}, mapHeading{0, 0, -1};
  float halfAngle = 0.0f, halfCos = 1.0f, halfSin = 0.0f;
  CQTwoDNoisyLine coneLeft, coneRight, headingLine;
  CQTwoDText rangeText, navText;
  CQHudImageCycle light;
  CQHud* hud = nullptr;
  // Cue numbers the size change plays on the vehicle.
  static constexpr int kCueLarge = 16, kCueSmall = 17;

 private:
  void PlaceNavText();
  void DrawRegions(float scale);
  void DrawRegion(const std::vector<QVec3>& points, uint16_t colour, float scale);
  void DrawContacts(float scale, float jitter);
  void DrawNav(float scale, float jitter);
  void DrawProjectiles(float scale, float jitter);
  void DrawMines(float scale, float jitter);
  bool Place(const QVec3& world, float distance, float scale, bool hold, int32_t* px, int32_t* py);
  QVec3 ToVehicleFrame(const QVec3& offset) const;
  QVec3 Jitter(QVec3 p, float jitter) const;
  QVidRect clipBox{};
  bool clipOn = false;
};

class CQHudCompass : public CQTwoDObject {
 public:
  CQHudCompass();
  void ReadLayout(CQHud* hud);
  void SetHeading(float radians);
  void Update(float seconds) override;
  void OnNotify(int value) override;

  static constexpr float kPixelsPerRadian = 206.90143f;
  static constexpr int kTapeOffset = 184;
  CQTwoDBitmap tape, frame;
  int32_t halfWindow = 0;
  int32_t tapeHeight = 0;
  QVidRect window{};
  bool mapFlipped = false;  // the mission's map is flipped
};
