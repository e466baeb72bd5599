// The waynet: the mission's nav points, the places the HUD guides the player
// to. One is current: the world marker "waypoint" stands on it, and an arrow
// at the screen edge points to it while it is off screen. The field-base
// waynet lists the mobile field bases' places for deployment.
//
// The nav points come from the mission's AI net "waynet_<mission>", which the
// AI net builder turns into nav points (AiPilot.h).
#pragma once

#include <cstdint>
#include <vector>

#include "qmath.h"

struct QSound;
struct QImage;
struct gwNode;
class CQVehicle;
class CQTargetable;
class CQMcbWaynet;

class CQNavPoint {
 public:
  // links: the net node's neighbour ids, trailing -1 entries unused.
  CQNavPoint(const char* name, const char* label, const QVec3* position, const int32_t* links, int linkCount,
             bool fieldBase, bool visible, bool fixed, bool autoAdvance, bool hidden, bool stationPlaced);
  ~CQNavPoint();
  CQNavPoint(const CQNavPoint&) = delete;
  CQNavPoint& operator=(const CQNavPoint&) = delete;

  // The first time it becomes reached its reach sound plays.
  void MarkReached(bool on);

  uint8_t fieldBase = 0;
  uint8_t stationPlaced = 0;
  uint8_t fixed = 0;
  uint8_t autoAdvance = 0;
  uint8_t visible = 0;
  uint8_t hidden = 0;
  QSound* reachSound = nullptr;
  int32_t reserved = 0;
  QVec3 position{0, 0, 0};
  char* name = nullptr;  // shown in "OP: %1"
  char* label = nullptr;  // looked up by FindNavByName
  int32_t firstLink = -1;
  uint8_t reached = 0;
};

// Reach distance of a nav point, in world units.
constexpr float kNavReachDistance = 25.0f;

class CQWaynet {
 public:
  CQWaynet(const char* name, int32_t id);
  virtual ~CQWaynet();
  CQWaynet(const CQWaynet&) = delete;
  CQWaynet& operator=(const CQWaynet&) = delete;

  // Finds the marker node (a parentless one joins the mission's world), then
  // selects nav 0.
  virtual bool Resolve();
  // Step to the next or previous nav point that is not hidden, wrapping.
  virtual void NextNav();
  virtual void PreviousNav();
  // The nearest nav point that is not hidden becomes current (ties: the earlier).
  virtual void SelectNearest(const QVec3* position);
  // Marks the nav points the vehicle is within reach of; answers the current
  // nav point's reached flag (an auto-advance nav moves on in the same frame).
  virtual bool CheckReached(CQVehicle* vehicle);
  virtual CQMcbWaynet* AsFieldBase() { return nullptr; }

  CQNavPoint* GetNav(int index) const;
  int Count() const { return static_cast<int>(elements.size()); }
  int IndexOf(const CQNavPoint* nav) const;
  CQNavPoint* CurrentNav() const { return GetNav(current); }
  // First nav point whose label matches ignoring case.
  CQNavPoint* FindNavByName(const char* label) const;
  bool SelectNav(int index);
  void ReselectCurrent() { SelectNav(current); }
  bool SelectNavPoint(CQNavPoint* nav) { return SelectNav(IndexOf(nav)); }
  QVec3 GetNavPosition(int index) const;
  void PlaceMarker();
  void SetObjectiveNav(CQNavPoint* nav, bool on);
  // Appends a nav point; the waynet deletes the ones it owns.
  void AddNav(CQNavPoint* nav, bool owned = true);
  void RemoveLastNav(CQNavPoint* nav);
  // Positions the off-screen arrow for the current nav point (hidden when it
  // is on screen or show is false).
  void DrawCurrentNav(bool show);

  int32_t current = 0;
  int32_t id = 0;
  std::vector<CQNavPoint*> objectiveNavs;
  char* name = nullptr;
  std::vector<CQNavPoint*> elements;
  gwNode* marker = nullptr;

 protected:
  void Step(int direction);
  std::vector<CQNavPoint*> owned_;
  bool holdsHudImages_ = false;
  friend CQWaynet* WaynetCreate(const char* name);
  friend void McbWaynetLoadHudIcons(CQMcbWaynet* waynet);
};

class CQMcbWaynet : public CQWaynet {
 public:
  using CQWaynet::CQWaynet;
  void NextNav() override;
  void PreviousNav() override;
  void SelectNearest(const QVec3* position) override;
  bool CheckReached(CQVehicle*) override { return true; }
  CQMcbWaynet* AsFieldBase() override { return this; }

  int32_t visits = 0;
  CQNavPoint* remembered = nullptr;
  CQNavPoint* chosen = nullptr;
  CQNavPoint* otherNav = nullptr;  // the other waynet's current nav when choosing began
  CQWaynet* other = nullptr;
  int32_t state = 0;  // 0 idle, 1 choosing, 2 chosen
};

// Builds the waynet of the AI net `name` with a free network id, loads the
// HUD images and places the marker; null when the net cannot be built.
CQWaynet* WaynetCreate(const char* name);
// Resets a waynet: hands back or restores the other waynet, switches the
// marker off. Null does nothing.
void WaynetRelease(CQWaynet* waynet);
// The field-base nav command of the vehicle; null does nothing.
void WaynetOnCommand(CQWaynet* waynet, CQVehicle* vehicle);
// True when field bases are available and the commander accepts the object.
bool WaynetObjectiveCheck(CQWaynet* waynet, CQTargetable* object);

// The off-screen arrow: which of the eight images (left, right, up, down;
// +4 for field-base nav points) and where; hidden when shown is 0.
struct QNavArrow {
  int32_t shown = 0;
  int32_t image = 0;
  int32_t x = 0, y = 0;
};
const QNavArrow& NavArrow();
// Draws the arrow unless it is hidden (the HUD calls it each frame).
void NavArrowDraw();

// The HUD images every waynet shares: counted per holding waynet.
constexpr int kNavArrowImages = 8;
void WaynetHudImagesAcquire();
void WaynetHudImagesRelease();
int WaynetHudImageHolders();
QImage* WaynetArrowImage(int index);
// The mission unload's release: frees the images only when no waynet holds
// them; false when a holder keeps them (its destruction frees them).
bool WaynetHudImagesUnload();
