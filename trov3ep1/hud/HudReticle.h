// The reticle (what the player aims at, the missile-lock state machine and
// its cues, the aim images) and the zoom window it carries (a magnified view
// of the aim point that opens and closes, square or round).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HudMfd.h"
#include "HudRadar.h"
#include "HudState.h"
#include "qtwod.h"

class CQHud;
struct gwNode;

// The corner mask of one quadrant of a round zoom window (0 top left,
// 1 top right, 2 bottom right, 3 bottom left): the window corner, then six
// points on the quarter of the inscribed ellipse from the horizontal to
// the vertical in steps of pi/10.
// The device path keeps a round window's corners: the render buffer's
// pixels of r outside its inscribed ellipse, saved and put back.
std::vector<uint16_t> HudZoomSaveCorners(const QVidRect& r);
void HudZoomRestoreCorners(const QVidRect& r, const std::vector<uint16_t>& saved);
void HudZoomQuarterMask(const QVidRect& rect, int quadrant, QVec3 out[7]);
// False for nodes the view ray passes through (the class table marks them
// with the no-targeting flag).
bool HudNodeAimable(const gwNode* node);
// Box tests of the contacts' nodes off (so the query tests their polygons)
// or back to what they were; was holds one flag per node.
void HudSetContactBoxTests(const std::vector<gwNode*>& nodes, bool on, std::vector<uint8_t>* was);

class CQHudZoom : public CQHudView {
 public:
  CQHudZoom(int x, int y, int w, int h);
  ~CQHudZoom() override;
  void Toggle();
  void CloseNow();
  void SetRound(bool round);
  void MoveTo(int x, int y);
  void SetRect(int x, int y, int w, int h) override;
  // Opening and closing, the reticle image and range text, the outline.
  void Step(float seconds, int reticleState);
  // The range text for the aimed object; "" name for none.
  void SetRange(const char* name, float range);
  // The render pass: the camera at the main camera aiming at the point,
  // the range text, the vehicle's own node off, the round masks.
  void Render(const HudVehicleState& vehicle, const QVec3& aimPoint, const char* name, float range);
  // The view through the zoom camera, fog starting at mid distance.
  void RenderHook();

  uint8_t round = 0;
  float fraction = 0.0f;
  uint8_t open = 0;
  int32_t fullWidth = 90, fullHeight = 90;
  int32_t centreX = 0, centreY = 0;
  CQTwoDText rangeText;
  CQHudImageCycle image;
  CQTwoDCircle circle;
  CQTwoDPolyline square;
  static constexpr float kOpenRate = 4.8f, kCloseRate = 7.0f;
};

class CQHudReticle : public CQTwoDBitmap {
 public:
  CQHudReticle(const char* lockedName, const char* idleName);
  ~CQHudReticle() override;
  void Bind(CQHud* hud, const HudVehicleState* state);
  void SetOffset(float fx, float fy);
  // Takes the nearest aimable hit; none: the ray's end at the reach.
  void Pick(const std::vector<HudAimHit>& hits, float reach, const QVec3& rayEnd);
  // The view ray through the reticle as the engine's segment query over the
  // vehicle's world; without a world the hits the vehicle gave.
  void Pick();
  // The zoom window's render pass (each frame before the collision pass).
  void RenderZoom(float seconds);
  float GetDistance() const { return distance; }
  const HudAimHit& GetAimPoint() const { return aim; }
  void Update(bool overTarget);
  void ResetLock();
  // The bitmap's own draw stays reachable beside the per-frame one.
  using CQTwoDBitmap::Draw;
  void Draw(float seconds);
  void Update(float seconds) override { Draw(seconds); }
  void Show(float seconds) override;
  void Hide() override;
  void SetImageState(int state);
  // While the command screen is open the reticle shows its command image,
  // frozen against the lock states, and stays up over the large map.
  void SetCommandScreen(bool on);
  bool CommandScreen() const { return commandScreen; }

  // The lock cues: 0 "trov_missilelock", 12 "trov_acquirelock".
  static constexpr int kCueLock = 0, kCueAcquire = 12;
  virtual void PlayCue(int cue);
  virtual void StopCue(int cue);
  virtual bool CueRunning(int cue);

  CQHudZoom zoom{10, 370, 90, 90};
  QVec3 aimPoint{};
  int32_t imageState = 5;
  uint8_t frozen = 0;
  QImage* images[5] = {};  // idle, locked, over, cannot, pointing
  QImage* commandImage = nullptr;
  bool commandScreen = false;
  float distance = 0.0f;
  HudAimHit aim;
  int32_t lockState = 0;
  float lockTimer = 0.6f;
  bool locked = false;
  CQHud* hud = nullptr;
  const HudVehicleState* vehicle = nullptr;
  int32_t screenWidth = 640, screenHeight = 480;
  bool largeMap = false;  // the radar shows its large map
  bool hudHidden = false;
  static constexpr float kLockOn = 0.6f, kLockHold = 3.5f;
};
